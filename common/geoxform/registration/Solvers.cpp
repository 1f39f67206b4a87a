// Direct solvers: triangular substitution, Cholesky, Gaussian elimination
// and least squares by modified Gram-Schmidt.
#include "Util.h"

#include <cfloat>
#include <cmath>

namespace {

// Solves dense systems in place: right-hand sides are overwritten by the answer or by what is left
// of them, and factored matrices by their factors or working values. Cholesky systems go through
// FactorCholesky and then SolveCholesky, which chains the two triangular solves, while SolveGauss
// handles general square matrices and SolveLeastSquares rectangular ones. Wrong shapes throw from
// UtilAssert. A pivot or column that is too small or NaN gives false instead, and the arguments
// may then be partly overwritten.
constexpr double kTau = static_cast<double>(FLT_MIN); // breakdown threshold

// NaN counts as below the threshold.
bool Below(double v) {
    return !(v >= kTau);
}

bool NonEmptySquare(const RMatrix& A) {
    return A.rows > 0 && A.cols > 0 && A.rows == A.cols;
}

// Unchecked access by row-major offset, so callers must have verified the shape first.
double At(const RMatrix& A, int i, int j) {
    return A.data[static_cast<long>(i) * A.cols + j];
}

double& At(RMatrix& A, int i, int j) {
    return A.data[static_cast<long>(i) * A.cols + j];
}

} // namespace

// Forward substitution that reads only the diagonal and what lies below it. For L = [2 0; 1 3] and
// b = (4, 11), b(0) becomes 4 / 2 = 2 and b(1) becomes (11 - 2) / 3 = 3.
bool SolveLower(const RMatrix& L, RVector& b) {
    UtilAssert(NonEmptySquare(L));
    UtilAssert(b.size > 0);
    UtilAssert(L.rows == b.size);
    const int n = L.rows;
    for (int i = 0; i < n; ++i) {
        if (Below(std::fabs(At(L, i, i))))
            return false;
        double s = b.data[i];
        for (int k = 0; k < i; ++k)
            s -= At(L, i, k) * b.data[k];
        b.data[i] = s / At(L, i, i);
    }
    return true;
}

// Solves L^T x = b from the last row up. It reads L(k, i) where the transpose would have (i, k),
// so the upper triangle of L may hold anything.
bool SolveLowerTransposed(const RMatrix& L, RVector& b) {
    UtilAssert(NonEmptySquare(L));
    UtilAssert(b.size > 0);
    UtilAssert(L.rows == b.size);
    const int n = L.rows;
    for (int i = n - 1; i >= 0; --i) {
        if (Below(std::fabs(At(L, i, i))))
            return false;
        double s = b.data[i];
        for (int k = i + 1; k < n; ++k)
            s -= At(L, k, i) * b.data[k];
        b.data[i] = s / At(L, i, i);
    }
    return true;
}

// Writes L with A = L L^T over the lower triangle, column by column, and leaves the entries above
// the diagonal as they were. [4 2; 2 5] gives L(0, 0) = 2, L(1, 0) = 1 and L(1, 1) = sqrt(5 - 1) =
// 2.
bool FactorCholesky(RMatrix& A) {
    UtilAssert(NonEmptySquare(A));
    const int n = A.rows;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            for (int j = i; j < n; ++j) {
                double s = At(A, j, i);
                for (int k = 0; k < i; ++k)
                    s -= At(A, i, k) * At(A, j, k);
                At(A, j, i) = s;
            }
        // Tested without fabs: a negative pivot means A is not positive definite and has no real
        // root.
        if (Below(At(A, i, i)))
            return false;
        At(A, i, i) = std::sqrt(At(A, i, i));
        for (int j = i + 1; j < n; ++j)
            At(A, j, i) /= At(A, i, i);
    }
    return true;
}

bool SolveCholesky(const RMatrix& L, RVector& b) {
    UtilAssert(NonEmptySquare(L));
    UtilAssert(b.size > 0);
    UtilAssert(L.rows == b.size);
    // The result can be ignored because the transposed solve tests the same diagonal and returns
    // false for the same entries.
    SolveLower(L, b);
    return SolveLowerTransposed(L, b);
}

// Elimination with row pivoting that destroys A and leaves the solution in b. For A = [0 1; 2 3]
// and b = (1, 5) the rows are swapped, then b(1) = 1 and b(0) = (5 - 3) / 2 = 1.
bool SolveGauss(RMatrix& A, RVector& b) {
    UtilAssert(A.rows > 0 && A.cols > 0);
    UtilAssert(b.size > 0);
    UtilAssert(A.rows == A.cols);
    UtilAssert(A.cols == b.size);
    const int n = A.rows;
    for (int k = 0; k < n - 1; ++k) {
        int p = k;
        double best = std::fabs(At(A, k, k));
        for (int r = k + 1; r < n; ++r)
            if (std::fabs(At(A, r, k)) > best) {
                best = std::fabs(At(A, r, k));
                p = r;
            }
        if (Below(best))
            return false;
        // Columns left of k are not read again, so the swap starts at k. The right-hand side must
        // move with its row.
        if (p != k) {
            for (int j = k; j < n; ++j)
                std::swap(At(A, k, j), At(A, p, j));
            std::swap(b.data[k], b.data[p]);
        }
        // The entries below the pivot are not zeroed, since back substitution reads only the upper
        // triangle.
        for (int i = k + 1; i < n; ++i) {
            const double f = At(A, i, k) / At(A, k, k);
            for (int j = k + 1; j < n; ++j)
                At(A, i, j) -= f * At(A, k, j);
            b.data[i] -= f * b.data[k];
        }
    }
    // The loop stops before the last pivot, so it is tested here. For n = 1 this is the only test.
    if (Below(std::fabs(At(A, n - 1, n - 1))))
        return false;
    b.data[n - 1] /= At(A, n - 1, n - 1);
    for (int i = n - 2; i >= 0; --i) {
        double s = b.data[i];
        for (int j = i + 1; j < n; ++j)
            s -= At(A, i, j) * b.data[j];
        b.data[i] = s / At(A, i, i);
    }
    return true;
}

namespace {

// Orthogonalises the columns of A in place and builds R; false at a column
// that has nothing left of its own. For each column t, project(t) removes
// the right-hand side's part along the new unit column.
template <class Project> bool GramSchmidt(RMatrix& A, RMatrix& R, Project project) {
    const int m = A.rows, n = A.cols;
    for (int t = 0; t < n; ++t) {
        double s = 0;
        for (int r = 0; r < m; ++r)
            s += At(A, r, t) * At(A, r, t);
        // s is a squared length, so the smallest accepted column length is the square root of
        // kTau, about 1e-19.
        if (Below(s))
            return false;
        At(R, t, t) = std::sqrt(s);
        for (int r = 0; r < m; ++r)
            At(A, r, t) /= At(R, t, t);
        // Later columns are reduced at once, so the next dot products use already reduced columns.
        // This modified form loses less orthogonality than projecting the original columns.
        for (int j = t + 1; j < n; ++j) {
            double d = 0;
            for (int r = 0; r < m; ++r)
                d += At(A, r, t) * At(A, r, j);
            At(R, t, j) = d;
            for (int r = 0; r < m; ++r)
                At(A, r, j) -= d * At(A, r, t);
        }
        project(t);
    }
    return true;
}

// Back substitution with R for one column of coefficients, read and written
// through x(i).
template <class X> void BackSubstitute(const RMatrix& R, X x) {
    const int n = R.rows;
    x(n - 1) /= At(R, n - 1, n - 1);
    for (int i = n - 2; i >= 0; --i) {
        double s = x(i);
        for (int k = i + 1; k < n; ++k)
            s -= At(R, i, k) * x(k);
        x(i) = s / At(R, i, i);
    }
}

// Must pass before BackSubstitute, which divides by the diagonal without testing it.
bool DiagonalUsable(const RMatrix& R) {
    for (int i = R.rows - 1; i >= 0; --i)
        if (Below(std::fabs(At(R, i, i))))
            return false;
    return true;
}

} // namespace

// Minimises |A x - b|. On success A holds orthonormal columns and b the residual. For A = (1, 1)
// and b = (1, 3), R is sqrt(2), x starts as 4 / sqrt(2) and ends as 2, and b becomes (-1, 1).
bool SolveLeastSquares(RMatrix& A, RVector& x, RVector& b) {
    UtilAssert(A.rows > 0 && A.cols > 0);
    UtilAssert(x.size > 0);
    UtilAssert(b.size > 0);
    UtilAssert(A.cols == x.size);
    UtilAssert(A.rows == b.size);
    UtilAssert(&x != &b);
    RMatrix R(A.cols, A.cols);
    const int m = A.rows;
    const bool ok = GramSchmidt(A, R, [&](int t) {
        double d = 0;
        for (int r = 0; r < m; ++r)
            d += At(A, r, t) * b.data[r];
        // x first collects the right-hand side of the triangular system R x = Q^T b, which the
        // back substitution then solves in place.
        x.data[t] = d;
        for (int r = 0; r < m; ++r)
            b.data[r] -= d * At(A, r, t);
    });
    if (!ok || !DiagonalUsable(R))
        return false;
    BackSubstitute(R, [&](int i) -> double& { return x.data[i]; });
    return true;
}

// The columns of B are independent right-hand sides that share one orthogonalisation, and column h
// of X answers column h of B.
bool SolveLeastSquares(RMatrix& A, RMatrix& X, RMatrix& B) {
    UtilAssert(A.rows > 0 && A.cols > 0);
    UtilAssert(X.rows > 0 && X.cols > 0);
    UtilAssert(B.rows > 0 && B.cols > 0);
    UtilAssert(A.cols == X.rows);
    UtilAssert(A.rows == B.rows);
    UtilAssert(X.cols == B.cols);
    UtilAssert(&X != &B);
    RMatrix R(A.cols, A.cols);
    const int m = A.rows;
    const bool ok = GramSchmidt(A, R, [&](int t) {
        for (int h = 0; h < B.cols; ++h) {
            double d = 0;
            for (int r = 0; r < m; ++r)
                d += At(A, r, t) * At(B, r, h);
            At(X, t, h) = d;
            for (int r = 0; r < m; ++r)
                At(B, r, h) -= d * At(A, r, t);
        }
    });
    if (!ok || !DiagonalUsable(R))
        return false;
    for (int h = 0; h < X.cols; ++h)
        BackSubstitute(R, [&](int i) -> double& { return At(X, i, h); });
    return true;
}
