// The consistency check and the vector and matrix classes of the
// registration numerics.
#include "Util.h"

#include <geoxform/ProjError.h>

#include <cfloat>
#include <cmath>
#include <cstring>

// Reports a failed condition and throws, and provides the vector and matrix storage and the dense
// operations that the solvers build on. Matrices are stored row by row, so element (i, j) sits at
// data[i * cols + j], and an empty object has null data and zero dimensions. Operations with an
// output parameter size it themselves before filling it. The products also insist that the output
// is not one of their operands, because they write it while still reading those.
void UtilAssert(bool condition) {
    if (condition)
        return;
    Geoxform::ProjAssertFailed("Util", 20);
    throw UtilCheckFailed();
}

namespace {

// The zeros are relied on: the solvers use freshly sized matrices and vectors as zero blocks
// without filling them.
double* Allocate(size_t n) {
    return new double[n](); // zeros
}

} // namespace

RVector::RVector(int n) {
    UtilAssert(n >= 0);
    Resize(n);
}

// Makes a deep copy, so the two objects never share storage. An empty source leaves the default
// null pointer.
RVector::RVector(const RVector& other) {
    if (other.size > 0) {
        data = Allocate(static_cast<size_t>(other.size));
        size = other.size;
        std::memcpy(data, other.data, sizeof(double) * static_cast<size_t>(size));
    }
}

RVector::~RVector() {
    delete[] data;
    data = nullptr;
    size = 0;
}

// Keeps the contents when the size is unchanged and otherwise discards them: going from 3 to 5
// gives five zeros, not three old values and two zeros. Pointers into data are invalid after a
// real change.
void RVector::Resize(int n) {
    UtilAssert(n >= 0);
    if (n == size)
        return;
    delete[] data;
    data = nullptr;
    // Emptied before allocating, so that if new throws the object is still valid and its
    // destructor does not free the old block twice.
    size = 0;
    if (n > 0) {
        data = Allocate(static_cast<size_t>(n));
        size = n;
    }
}

// Reuses the block when the sizes agree. If allocation fails, the old contents are already gone
// and the vector is empty.
RVector& RVector::operator=(const RVector& other) {
    if (this == &other)
        return *this;
    Resize(other.size);
    if (size > 0)
        std::memcpy(data, other.data, sizeof(double) * static_cast<size_t>(size));
    return *this;
}

void RVector::Fill(double value) {
    for (int i = 0; i < size; ++i)
        data[i] = value;
}

// Throws on a bad index. Many of the numeric loops go through data instead, after checking the
// sizes once.
double& RVector::operator()(int i) {
    UtilAssert(i >= 0 && i < size);
    return data[i];
}

double RVector::operator()(int i) const {
    UtilAssert(i >= 0 && i < size);
    return data[i];
}

RMatrix::RMatrix(int r, int c) {
    UtilAssert(r >= 0 && c >= 0);
    Resize(r, c);
}

RMatrix::RMatrix(const RMatrix& other) {
    if (other.rows > 0 && other.cols > 0) {
        const size_t n = static_cast<size_t>(other.rows) * static_cast<size_t>(other.cols);
        data = Allocate(n);
        rows = other.rows;
        cols = other.cols;
        std::memcpy(data, other.data, sizeof(double) * n);
    }
}

RMatrix::~RMatrix() {
    delete[] data;
    data = nullptr;
    rows = cols = 0;
}

// If either dimension is zero the matrix becomes 0 by 0, so testing rows alone is enough to detect
// an empty one. Equal dimensions keep the contents, but going from 2 by 3 to 3 by 2 gives new
// zeros although the element count is the same.
void RMatrix::Resize(int r, int c) {
    UtilAssert(r >= 0);
    UtilAssert(c >= 0);
    if (r > 0 && c > 0 && r == rows && c == cols)
        return;
    // The matrix is already empty and is asked to be empty, so there is nothing to free.
    if (!(r > 0 && c > 0) && rows == 0)
        return;
    delete[] data;
    data = nullptr;
    rows = cols = 0;
    if (r > 0 && c > 0) {
        data = Allocate(static_cast<size_t>(r) * static_cast<size_t>(c));
        rows = r;
        cols = c;
    }
}

// A deep copy with the same reuse and failure behaviour as the vector assignment. An empty source
// empties the target.
RMatrix& RMatrix::operator=(const RMatrix& other) {
    if (this == &other)
        return *this;
    Resize(other.rows, other.cols);
    if (rows > 0)
        std::memcpy(data, other.data, sizeof(double) * static_cast<size_t>(rows) * static_cast<size_t>(cols));
    return *this;
}

void RMatrix::Fill(double value) {
    const long n = static_cast<long>(rows) * cols;
    for (long i = 0; i < n; ++i)
        data[i] = value;
}

double& RMatrix::operator()(int i, int j) {
    UtilAssert(i >= 0 && i < rows);
    UtilAssert(j >= 0 && j < cols);
    return data[static_cast<long>(i) * cols + j];
}

double RMatrix::operator()(int i, int j) const {
    UtilAssert(i >= 0 && i < rows);
    UtilAssert(j >= 0 && j < cols);
    return data[static_cast<long>(i) * cols + j];
}

// Writes one element per line. The stream resets its width after each formatted output, so the
// caller's width is saved and applied again to each element.
std::ostream& operator<<(std::ostream& out, const RVector& v) {
    const std::streamsize width = out.width();
    for (int i = 0; i < v.size; ++i) {
        out.width(width);
        out << v.data[i] << std::endl;
    }
    return out;
}

// Writes one row per line, with the caller's width as the only spacing: 1 and 2 print as "   1
// 2" at width 4 but as "12" at width 0.
std::ostream& operator<<(std::ostream& out, const RMatrix& m) {
    const std::streamsize width = out.width();
    for (int i = 0; i < m.rows; ++i) {
        for (int j = 0; j < m.cols; ++j) {
            out.width(width);
            out << m.data[static_cast<long>(i) * m.cols + j];
        }
        out << std::endl;
    }
    return out;
}

namespace {

bool NonEmpty(const RMatrix& A) {
    return A.rows > 0 && A.cols > 0;
}

// Skips the bounds checks of operator(), so the caller's shape checks must cover the indices.
double At(const RMatrix& A, int i, int j) {
    return A.data[static_cast<long>(i) * A.cols + j];
}

double& At(RMatrix& A, int i, int j) {
    return A.data[static_cast<long>(i) * A.cols + j];
}

} // namespace

// Either input may be empty. out must be a separate object, since resizing it discards what it
// held.
void Concatenate(const RVector& a, const RVector& b, RVector& out) {
    out.Resize(a.size + b.size);
    for (int i = 0; i < a.size; ++i)
        out(i) = a(i);
    for (int i = 0; i < b.size; ++i)
        out(a.size + i) = b(i);
}

// Builds [A B^T; B C]. The checks force A and C to be square, but the result is symmetric only if
// both of them are. With A 4 by 4 and B 3 by 4 it is 7 by 7, and B(0, 2) lands at (4, 2) and (2,
// 4).
void AssembleSymmetricBlocks(const RMatrix& A, const RMatrix& B, const RMatrix& C, RMatrix& out) {
    UtilAssert(B.cols == A.rows);
    UtilAssert(A.cols == B.cols);
    UtilAssert(B.rows == C.rows);
    UtilAssert(C.cols == B.rows);
    out.Resize(A.rows + B.rows, A.cols + B.rows);
    for (int i = 0; i < A.rows; ++i)
        for (int j = 0; j < A.cols; ++j)
            out(i, j) = A(i, j);
    for (int i = 0; i < B.rows; ++i)
        for (int j = 0; j < B.cols; ++j) {
            out(A.rows + i, j) = B(i, j);
            out(j, A.cols + i) = B(i, j);
        }
    for (int i = 0; i < C.rows; ++i)
        for (int j = 0; j < C.cols; ++j)
            out(A.rows + i, A.cols + j) = C(i, j);
}

// Puts the rows of B under those of A. An empty matrix has zero columns, so it cannot be stacked
// with a non-empty one.
void StackRows(const RMatrix& A, const RMatrix& B, RMatrix& out) {
    UtilAssert(A.cols == B.cols);
    out.Resize(A.rows + B.rows, A.cols);
    for (int i = 0; i < A.rows; ++i)
        for (int j = 0; j < A.cols; ++j)
            out(i, j) = A(i, j);
    for (int i = 0; i < B.rows; ++i)
        for (int j = 0; j < B.cols; ++j)
            out(A.rows + i, j) = B(i, j);
}

void SetIdentity(RMatrix& A, int n) {
    A.Resize(n, n);
    // Needed because Resize keeps the old values when A already is n by n.
    A.Fill(0.0);
    for (int i = 0; i < n; ++i)
        A(i, i) = 1.0;
}

// Reads only the upper triangle and doubles the sum, which suits EigenJacobi, whose rotations do
// not maintain the lower one. Upper entries 1, -2 and 3 give 12.
double SymmetricOffDiagonalAbsSum(const RMatrix& A) {
    UtilAssert(NonEmpty(A));
    UtilAssert(A.rows == A.cols);
    double s = 0;
    for (int i = 0; i < A.rows; ++i)
        for (int j = i + 1; j < A.cols; ++j)
            s += std::fabs(At(A, i, j));
    return 2 * s;
}

// Largest magnitude, so (3, -7, 2) gives 7. A NaN entry fails the comparison and does not affect
// the result.
double NormInf(const RVector& v) {
    UtilAssert(v.size > 0);
    double m = 0.0;
    for (int i = 0; i < v.size; ++i)
        if (std::fabs(v.data[i]) >= m)
            m = std::fabs(v.data[i]);
    return m;
}

double Norm2(const RVector& v) {
    UtilAssert(v.size > 0);
    double s = 0;
    for (int i = 0; i < v.size; ++i)
        s += v.data[i] * v.data[i];
    // A sum no larger than DBL_MIN counts as zero: a single entry of 1e-160 squares to about
    // 1e-320 and yields 0.
    return s > DBL_MIN ? std::sqrt(s) : 0.0;
}

// out may be a or b, since equal sizes keep the storage and each element is read before it is
// written.
void Subtract(const RVector& a, const RVector& b, RVector& out) {
    UtilAssert(a.size > 0);
    UtilAssert(a.size == b.size);
    out.Resize(a.size);
    for (int i = 0; i < a.size; ++i)
        out.data[i] = a.data[i] - b.data[i];
}

// Computes a = x a + b, scaling the target, whereas AddScaled scales the other operand. With a =
// 2, b = 3 and x = 10 this gives 23 and AddScaled gives 32. The conjugate gradient solver uses it
// to form its next search direction.
void ScaleAdd(double x, RVector& a, const RVector& b) {
    UtilAssert(a.size > 0);
    UtilAssert(b.size > 0);
    UtilAssert(a.size == b.size);
    for (int i = 0; i < a.size; ++i)
        a.data[i] = x * a.data[i] + b.data[i];
}

void AddScaled(RVector& a, double x, const RVector& b) {
    UtilAssert(a.size > 0);
    UtilAssert(b.size > 0);
    UtilAssert(a.size == b.size);
    for (int i = 0; i < a.size; ++i)
        a.data[i] = a.data[i] + x * b.data[i];
}

void Scale(double x, RVector& v) {
    UtilAssert(v.size > 0);
    for (int i = 0; i < v.size; ++i)
        v.data[i] *= x;
}

void Multiply(const RMatrix& A, const RVector& v, RVector& out) {
    UtilAssert(NonEmpty(A));
    UtilAssert(v.size > 0);
    UtilAssert(A.cols == v.size);
    UtilAssert(&out != &v);
    out.Resize(A.rows);
    for (int i = 0; i < A.rows; ++i) {
        double s = 0;
        for (int j = 0; j < A.cols; ++j)
            s += At(A, i, j) * v.data[j];
        out.data[i] = s;
    }
}

// Computes A^T v without forming the transpose, so v has one entry per row of A and out one per
// column.
void MultiplyTransposed(const RMatrix& A, const RVector& v, RVector& out) {
    UtilAssert(NonEmpty(A));
    UtilAssert(v.size > 0);
    UtilAssert(A.rows == v.size);
    UtilAssert(&out != &v);
    out.Resize(A.cols);
    for (int i = 0; i < A.cols; ++i) {
        double s = 0;
        for (int j = 0; j < A.rows; ++j)
            s += At(A, j, i) * v.data[j];
        out.data[i] = s;
    }
}

namespace {

// out(i, j) = sum over k of a(i, k) b(k, j), with element readers that
// give the transposes.
template <class GetA, class GetB> void Product(int n, int m, int inner, GetA a, GetB b, RMatrix& out) {
    // Stale contents do not matter, as each entry is assigned below. The callers guarantee
    // matching inner dimensions and a separate out.
    out.Resize(n, m);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            double s = 0;
            for (int k = 0; k < inner; ++k)
                s += a(i, k) * b(k, j);
            At(out, i, j) = s;
        }
}

} // namespace

void Multiply(const RMatrix& A, const RMatrix& B, RMatrix& out) {
    UtilAssert(NonEmpty(A));
    UtilAssert(NonEmpty(B));
    UtilAssert(A.cols == B.rows);
    UtilAssert(&out != &A && &out != &B);
    Product(
        A.rows, B.cols, A.cols, [&](int i, int k) { return At(A, i, k); },
        [&](int k, int j) { return At(B, k, j); }, out);
}

// Computes A^T B by swapping the indices in the reader for A, so the row counts must agree.
void MultiplyAtB(const RMatrix& A, const RMatrix& B, RMatrix& out) {
    UtilAssert(NonEmpty(A) && NonEmpty(B));
    UtilAssert(A.rows == B.rows);
    UtilAssert(&out != &A && &out != &B);
    Product(
        A.cols, B.cols, A.rows, [&](int i, int k) { return At(A, k, i); },
        [&](int k, int j) { return At(B, k, j); }, out);
}

// Computes A B^T, so the column counts must agree. A and B may be the same object: a 3 by 10
// matrix with itself gives the symmetric 3 by 3 matrix that SolveSaddlePointCG factors.
void MultiplyABt(const RMatrix& A, const RMatrix& B, RMatrix& out) {
    UtilAssert(NonEmpty(A) && NonEmpty(B));
    UtilAssert(A.cols == B.cols);
    UtilAssert(&out != &A && &out != &B);
    Product(
        A.rows, B.rows, A.cols, [&](int i, int k) { return At(A, i, k); },
        [&](int k, int j) { return At(B, j, k); }, out);
}
