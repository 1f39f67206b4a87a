/*
 * Does the dense linear algebra on plain loops over row-major blocks of doubles. A container owns
 * one heap block and replaces it when its size changes; the free functions read their operands,
 * size the output where they produce one, and write it element by element. Since an output of
 * unchanged size keeps its storage, passing an operand as the output of a product or a transpose
 * overwrites numbers still to be read, so these need a distinct output. Elementwise sums and
 * differences of equal sizes tolerate it, because each element is read before it is written.
 */
#include "Matrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <ostream>

#include <meshcore/GrdReport.h>

#include "Constants.h"

namespace grd {

// ---- CVector ----

CVector::CVector(const CVector& o) {
    // The member initialisers have already made this object empty, so Resize has no old block to
    // free.
    Resize(o.n);
    // An empty vector has a null pointer, which memcpy does not accept even for zero bytes.
    if (n > 0)
        std::memcpy(v, o.v, sizeof(double) * n);
}

CVector& CVector::operator=(const CVector& o) {
    // Self-assignment would give memcpy the same block as source and target, which it does not
    // allow. Between vectors of equal count Resize keeps the block, so repeated assignment
    // allocates nothing.
    if (this != &o) {
        Resize(o.n);
        if (n > 0)
            std::memcpy(v, o.v, sizeof(double) * n);
    }
    return *this;
}

// Leaves pointer and count in agreement, so another call, such as the destructor's, deletes null
// and does nothing.
void CVector::Free() {
    delete[] v;
    v = nullptr;
    n = 0;
}

void CVector::Resize(int count) {
    if (count < 1)
        count = 0;
    if (count == n)
        return;
    // The old block goes before the new one is requested: old elements are not carried over, and
    // if new throws, the vector is left empty instead of pointing at freed memory.
    Free();
    if (count > 0) {
        // The empty parentheses zero the block; without them the doubles would be indeterminate.
        v = new double[count]();
        n = count;
    }
}

void CVector::Fill(double value) {
    std::fill(v, v + n, value);
}

// ---- CMatrix ----

CMatrix::CMatrix(const CMatrix& o) {
    Resize(o.rows, o.cols);
    if (v)
        std::memcpy(v, o.v, sizeof(double) * rows * cols);
}

CMatrix& CMatrix::operator=(const CMatrix& o) {
    if (this != &o) {
        Resize(o.rows, o.cols);
        if (v)
            std::memcpy(v, o.v, sizeof(double) * rows * cols);
    }
    return *this;
}

void CMatrix::Free() {
    delete[] v;
    v = nullptr;
    rows = cols = 0;
}

void CMatrix::Resize(int r, int c) {
    // A shape such as 0 x 5 becomes 0 x 0, so either both dimensions are positive and v is set, or
    // all three are zero. The copy operations rely on this when they test v alone.
    if (r < 1 || c < 1)
        r = c = 0;
    // Shapes are compared, not element counts: going from 2 x 6 to 3 x 4 allocates a new zeroed
    // block although both hold 12 elements.
    if (r == rows && c == cols)
        return;
    Free();
    if (r > 0) {
        // The cast makes the product a size_t; with 32-bit ints 50000 x 50000 = 2,500,000,000
        // would overflow.
        v = new double[static_cast<size_t>(r) * c]();
        rows = r;
        cols = c;
    }
}

void CMatrix::Fill(double value) {
    std::fill(v, v + static_cast<size_t>(rows) * cols, value);
}

// ---- streams ----

std::ostream& operator<<(std::ostream& os, const CVector& x) {
    // Formatted output resets the stream width to 0 after each item, so the caller's width is
    // saved here and set again for each element.
    const auto width = os.width();
    for (int i = 0; i < x.Count(); ++i) {
        os.width(width);
        os << x[i] << '\n';
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const CMatrix& A) {
    // Padding from the width is all that separates the elements of a row: with width 0 the row 1,
    // 2 prints as 12.
    const auto width = os.width();
    for (int i = 0; i < A.Rows(); ++i) {
        for (int j = 0; j < A.Cols(); ++j) {
            os.width(width);
            os << A(i, j);
        }
        os << '\n';
    }
    return os;
}

// ---- parts ----

void GetRow(const CMatrix& A, int i, CVector& out) {
    out.Resize(A.Cols());
    for (int j = 0; j < A.Cols(); ++j)
        out[j] = A(i, j);
}

void GetColumn(const CMatrix& A, int j, CVector& out) {
    out.Resize(A.Rows());
    for (int i = 0; i < A.Rows(); ++i)
        out[i] = A(i, j);
}

void GetDiagonal(const CMatrix& A, CVector& out) {
    // Sized by the rows, so A needs at least as many columns as rows.
    out.Resize(A.Rows());
    for (int i = 0; i < A.Rows(); ++i)
        out[i] = A(i, i);
}

void SetRow(const CVector& v, int i, CMatrix& A) {
    // The matrix sets the bound: v must hold at least A.Cols() elements, and further ones are
    // ignored.
    for (int j = 0; j < A.Cols(); ++j)
        A(i, j) = v[j];
}

void SetColumn(const CVector& v, int j, CMatrix& A) {
    // Here the vector sets the bound: a shorter v leaves the lower part of the column as it was,
    // and a longer one would run past the last row.
    for (int i = 0; i < v.Count(); ++i)
        A(i, j) = v[i];
}

void SetDiagonal(const CVector& v, CMatrix& A) {
    for (int i = 0; i < A.Rows(); ++i)
        A(i, i) = v[i];
}

void Concatenate(const CVector& a, const CVector& b, CVector& out) {
    // out must be neither a nor b: a change of size would discard the operand's elements before
    // they are copied.
    out.Resize(a.Count() + b.Count());
    for (int i = 0; i < a.Count(); ++i)
        out[i] = a[i];
    for (int i = 0; i < b.Count(); ++i)
        out[a.Count() + i] = b[i];
}

namespace {

// Copies M into out with its (0, 0) at (r0, c0).
void Place(const CMatrix& M, int r0, int c0, CMatrix& out) {
    for (int i = 0; i < M.Rows(); ++i)
        for (int j = 0; j < M.Cols(); ++j)
            out(r0 + i, c0 + j) = M(i, j);
}

} // namespace

void BlockMatrix(const CMatrix& A, const CMatrix& B, const CMatrix& C, const CMatrix& D, CMatrix& out) {
    // The blocks tile out exactly when B has A's rows, C has A's columns, and D has C's rows and
    // B's columns. With A 2 x 2, B 2 x 1 and C 1 x 2, out is 3 x 3 and D lands at (2, 2).
    out.Resize(A.Rows() + C.Rows(), A.Cols() + B.Cols());
    Place(A, 0, 0, out);
    Place(B, 0, A.Cols(), out);
    Place(C, A.Rows(), 0, out);
    Place(D, B.Rows(), C.Cols(), out);
}

void BorderedMatrix(const CMatrix& A, const CMatrix& B, const CMatrix& C, CMatrix& out) {
    // A must be square with as many rows as B has columns. With A 3 x 3 and B 1 x 3, out is 4 x 4:
    // B's row fills column 3 of rows 0 to 2, then columns 0 to 2 of row 3, and C goes to (3, 3).
    out.Resize(A.Rows() + B.Rows(), B.Rows() + A.Cols());
    Place(A, 0, 0, out);
    for (int i = 0; i < B.Rows(); ++i)
        for (int j = 0; j < B.Cols(); ++j)
            out(j, A.Cols() + i) = B(i, j);
    Place(B, A.Rows(), 0, out);
    Place(C, B.Cols(), B.Cols(), out);
}

void StackRows(const CMatrix& A, const CMatrix& B, CMatrix& out) {
    out.Resize(A.Rows() + B.Rows(), A.Cols());
    Place(A, 0, 0, out);
    Place(B, A.Rows(), 0, out);
}

// ---- norms ----

double Trace(const CMatrix& A) {
    double s = 0.0;
    for (int i = 0; i < A.Rows(); ++i)
        s += A(i, i);
    return s;
}

double OffDiagonalSum(const CMatrix& A) {
    double s = 0.0;
    // Both loops run to the row count, so A must be square. Magnitudes are summed, so opposite
    // signs do not cancel.
    for (int i = 0; i < A.Rows(); ++i)
        for (int j = 0; j < A.Rows(); ++j)
            if (i != j)
                s += std::fabs(A(i, j));
    return s;
}

// Reads the upper triangle and doubles it; the lower one is taken to mirror it and is not looked
// at.
double SymmetricOffDiagonalSum(const CMatrix& A) {
    double s = 0.0;
    for (int i = 0; i < A.Rows(); ++i)
        for (int j = i + 1; j < A.Rows(); ++j)
            s += std::fabs(A(i, j));
    return 2.0 * s;
}

double Norm1(const CVector& v) {
    double s = 0.0;
    for (int i = 0; i < v.Count(); ++i)
        s += std::fabs(v[i]);
    return s;
}

double NormInf(const CVector& v) {
    double m = 0.0;
    for (int i = 0; i < v.Count(); ++i)
        m = std::max(m, std::fabs(v[i]));
    return m;
}

double Norm2(const CVector& v) {
    double s = 0.0;
    for (int i = 0; i < v.Count(); ++i)
        s += v[i] * v[i];
    // At or below DBL_MIN the squares have lost their precision to underflow, so a vector shorter
    // than about 1.5e-154 has norm 0.
    return s <= DBL_MIN ? 0.0 : std::sqrt(s);
}

// The matrix norm induced by Norm1, as MaxRowSum is the one induced by NormInf. For [1 -2; 3 4]
// the column sums are 4 and 6, giving 6, while the row sums 3 and 7 give 7 there.
double MaxColumnSum(const CMatrix& A) {
    double m = 0.0;
    for (int j = 0; j < A.Cols(); ++j) {
        double s = 0.0;
        for (int i = 0; i < A.Rows(); ++i)
            s += std::fabs(A(i, j));
        m = std::max(m, s);
    }
    return m;
}

double MaxRowSum(const CMatrix& A) {
    double m = 0.0;
    for (int i = 0; i < A.Rows(); ++i) {
        double s = 0.0;
        for (int j = 0; j < A.Cols(); ++j)
            s += std::fabs(A(i, j));
        m = std::max(m, s);
    }
    return m;
}

double FrobeniusNorm(const CMatrix& A) {
    double s = 0.0;
    const double* e = A.Elements();
    for (long k = 0, n = static_cast<long>(A.Rows()) * A.Cols(); k < n; ++k)
        s += e[k] * e[k];
    return std::sqrt(s);
}

void HouseholderVector(CVector& x) {
    const int n = x.Count();
    // Dividing by the largest magnitude keeps the squares below from overflowing; the reflection
    // does not depend on the length of x.
    Scale(1.0 / NormInf(x), x);
    double sigma = 0.0;
    for (int i = 1; i < n; ++i)
        sigma += x[i] * x[i];
    // x already lies along the first axis: beta 0 makes the reflection the identity.
    if (sigma < kNearZero) {
        x[0] = 0.0;
        return;
    }
    const double mu = std::sqrt(x[0] * x[0] + sigma);
    // Both branches equal x[0] - mu. For a positive x[0] that would subtract two nearly equal
    // numbers, so the form without cancellation is used.
    const double v = x[0] <= 0 ? x[0] - mu : -sigma / (x[0] + mu);
    Scale(1.0 / v, x);
    // Written last, since the scaling above also touched x[0]; sigma is still the sum from before
    // that scaling, as the formula needs.
    x[0] = 2.0 * v * v / (v * v + sigma);
}

// ---- arithmetic ----

void Transpose(const CMatrix& A, CMatrix& out) {
    out.Resize(A.Cols(), A.Rows());
    for (int i = 0; i < A.Rows(); ++i)
        for (int j = 0; j < A.Cols(); ++j)
            out(j, i) = A(i, j);
}

void SetZero(CMatrix& A) {
    A.Fill(0.0);
}

void SetIdentity(CMatrix& A, int n) {
    A.Resize(n, n);
    // Resize leaves a matrix that is already n x n untouched, so the old elements must be cleared
    // here.
    A.Fill(0.0);
    for (int i = 0; i < A.Rows(); ++i)
        A(i, i) = 1.0;
}

void Add(const CVector& a, const CVector& b, CVector& out) {
    out.Resize(a.Count());
    for (int i = 0; i < a.Count(); ++i)
        out[i] = a[i] + b[i];
}

void Subtract(const CVector& a, const CVector& b, CVector& out) {
    out.Resize(a.Count());
    for (int i = 0; i < a.Count(); ++i)
        out[i] = a[i] - b[i];
}

void Add(const CMatrix& A, const CMatrix& B, CMatrix& out) {
    out.Resize(A.Rows(), A.Cols());
    for (int i = 0; i < A.Rows(); ++i)
        for (int j = 0; j < A.Cols(); ++j)
            out(i, j) = A(i, j) + B(i, j);
}

void Subtract(const CMatrix& A, const CMatrix& B, CMatrix& out) {
    out.Resize(A.Rows(), A.Cols());
    for (int i = 0; i < A.Rows(); ++i)
        for (int j = 0; j < A.Cols(); ++j)
            out(i, j) = A(i, j) - B(i, j);
}

void ScaleAdd(double s, CVector& x, const CVector& y) {
    // The bound is y's count: elements of x beyond it are not even scaled.
    for (int i = 0; i < y.Count(); ++i)
        x[i] = s * x[i] + y[i];
}

void AddScaled(CVector& x, double s, const CVector& y) {
    for (int i = 0; i < y.Count(); ++i)
        x[i] = x[i] + s * y[i];
}

void Scale(double s, CVector& x) {
    for (int i = 0; i < x.Count(); ++i)
        x[i] *= s;
}

void Scale(double s, CMatrix& A) {
    double* e = A.Elements();
    for (long k = 0, n = static_cast<long>(A.Rows()) * A.Cols(); k < n; ++k)
        e[k] *= s;
}

void Dot(const CVector& a, const CVector& b, double& out) {
    double s = 0.0;
    for (int i = 0; i < a.Count(); ++i)
        s += a[i] * b[i];
    out = s;
}

void Outer(const CVector& a, const CVector& b, CMatrix& out) {
    out.Resize(a.Count(), b.Count());
    for (int i = 0; i < a.Count(); ++i)
        for (int j = 0; j < b.Count(); ++j)
            out(i, j) = b[j] * a[i];
}

// The solvers of every node spend most of their time here. Four rows go
// together so that four independent sums keep the adder busy; each sum still
// adds its terms in increasing column order, so the result is the same to the bit.
void Multiply(const CMatrix& A, const CVector& x, CVector& out) {
    out.Resize(A.Rows());
    const int rows = A.Rows(), cols = A.Cols();
    const double* v = x.Elements();
    // Taken after Resize, which may have replaced the block.
    double* o = out.Elements();
    int i = 0;
    for (; i + 4 <= rows; i += 4) {
        const double *r0 = A.Row(i), *r1 = A.Row(i + 1), *r2 = A.Row(i + 2), *r3 = A.Row(i + 3);
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (int j = 0; j < cols; ++j) {
            const double xj = v[j];
            s0 += r0[j] * xj;
            s1 += r1[j] * xj;
            s2 += r2[j] * xj;
            s3 += r3[j] * xj;
        }
        o[i] = s0, o[i + 1] = s1, o[i + 2] = s2, o[i + 3] = s3;
    }
    // The rows left over from the blocks of four: with 10 rows, rows 8 and 9.
    for (; i < rows; ++i) {
        const double* row = A.Row(i);
        double s = 0.0;
        for (int j = 0; j < cols; ++j)
            s += row[j] * v[j];
        o[i] = s;
    }
}

void MultiplyTransposed(const CMatrix& A, const CVector& x, CVector& out) {
    out.Resize(A.Cols());
    for (int j = 0; j < A.Cols(); ++j) {
        double s = 0.0;
        for (int i = 0; i < A.Rows(); ++i)
            s += A(i, j) * x[i];
        out[j] = s;
    }
}

// Forms each element of A y on the fly, so no work vector is needed. x must match A's rows and y
// its columns.
void BilinearForm(const CVector& x, const CMatrix& A, const CVector& y, double& out) {
    double s = 0.0;
    for (int i = 0; i < x.Count(); ++i) {
        double t = 0.0;
        for (int j = 0; j < A.Cols(); ++j)
            t += A(i, j) * y[j];
        s += x[i] * t;
    }
    out = s;
}

// The roles are swapped against BilinearForm: x runs over the columns of A and y over its rows.
void BilinearFormTransposed(const CVector& x, const CMatrix& A, const CVector& y, double& out) {
    double s = 0.0;
    for (int j = 0; j < x.Count(); ++j) {
        double t = 0.0;
        for (int i = 0; i < A.Rows(); ++i)
            t += A(i, j) * y[i];
        s += x[j] * t;
    }
    out = s;
}

void Multiply(const CMatrix& A, const CMatrix& B, CMatrix& out) {
    out.Resize(A.Rows(), B.Cols());
    for (int i = 0; i < A.Rows(); ++i)
        for (int j = 0; j < B.Cols(); ++j) {
            double s = 0.0;
            for (int k = 0; k < A.Cols(); ++k)
                s += A(i, k) * B(k, j);
            out(i, j) = s;
        }
}

// Gives the product without storing a transpose; A and B must have the same number of rows.
// MultiplyTranspose needs equal column counts instead.
void TransposeMultiply(const CMatrix& A, const CMatrix& B, CMatrix& out) {
    out.Resize(A.Cols(), B.Cols());
    for (int i = 0; i < A.Cols(); ++i)
        for (int j = 0; j < B.Cols(); ++j) {
            double s = 0.0;
            for (int k = 0; k < A.Rows(); ++k)
                s += A(k, i) * B(k, j);
            out(i, j) = s;
        }
}

void MultiplyTranspose(const CMatrix& A, const CMatrix& B, CMatrix& out) {
    out.Resize(A.Rows(), B.Rows());
    for (int i = 0; i < A.Rows(); ++i)
        for (int j = 0; j < B.Rows(); ++j) {
            double s = 0.0;
            for (int k = 0; k < A.Cols(); ++k)
                s += A(i, k) * B(j, k);
            out(i, j) = s;
        }
}

// Needs A.Rows() equal to B.Cols(), the inner dimension once both are transposed.
void TransposeMultiplyTranspose(const CMatrix& A, const CMatrix& B, CMatrix& out) {
    out.Resize(A.Cols(), B.Rows());
    for (int i = 0; i < A.Cols(); ++i)
        for (int j = 0; j < B.Rows(); ++j) {
            double s = 0.0;
            for (int k = 0; k < A.Rows(); ++k)
                s += A(k, i) * B(j, k);
            out(i, j) = s;
        }
}

// ---- reports ----

void Report(const CMatrix& A, const char* title, CGrdReport& r) {
    r.SetTabSpacing(12, 32);
    r.Write("\n");
    r.Heading(2, title);
    r.Printf("nRows = %10d\tnCols = %10d\n", A.Rows(), A.Cols());
    r.ReportLine(40, true);
    for (int i = 0; i < A.Rows(); ++i) {
        for (int j = 0; j < A.Cols(); ++j) {
            // Three decimals: an element of magnitude below 0.0005 shows as zero.
            r.Printf("%10.3lf", A(i, j));
            r.Write("\t");
        }
        r.Write("\n");
    }
    r.ReportLine(40, true);
}

void Report(const CVector& v, const char* title, CGrdReport& r) {
    r.SetTabSpacing(20, 3);
    r.Write("\n");
    r.Heading(2, title);
    r.Printf("nRows = %10d\n", v.Count());
    r.ReportLine(40, true);
    for (int i = 0; i < v.Count(); ++i)
        r.Printf("%15.4E\n", v[i]);
    r.Write("\n");
    r.ReportLine(40, true);
}

void ReportComparison(const CVector& a, const CVector& b, const char* title, CGrdReport& r) {
    r.SetTabSpacing(20, 3);
    r.Write("\n");
    r.Heading(2, title);
    r.Printf("a.nRows = %10d\n", a.Count());
    r.Printf("b.nRows = %10d\n", b.Count());
    r.ReportLine(40, true);
    // Runs to the longer count, so nothing is cut off: with 3 and 5 elements, the last two lines
    // show N/A for a and for the difference.
    for (int i = 0; i < std::max(a.Count(), b.Count()); ++i) {
        if (i < a.Count() && i < b.Count())
            r.Printf("%15.4E\t%15.4E\t%15.4E\n", a[i], b[i], a[i] - b[i]);
        else if (i < a.Count())
            r.Printf("%15.4E\tN/A\tN/A\n", a[i]);
        else
            r.Printf("N/A\t%15.4E\tN/A\n", b[i]);
    }
    r.Write("\n");
    r.ReportLine(40, true);
}

} // namespace grd
