// The bordered systems of the radial-basis warpers: conjugate gradients in
// the null space of the constraints, and the eigen decomposition fall-back.
#include "Util.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// Solves K w + P^T c = f together with P w = 0 by two independent routes. SolveSaddlePointCG
// factors P P^T once and then mixes conjugate gradient steps with calls to ProjectOntoNullSpace,
// which keep the iterates within P w = 0. SolveSaddlePointEigen assembles the whole bordered
// matrix, lets EigenJacobi diagonalise it and passes the eigenpairs to SolveEigen. A numerical
// breakdown or missing convergence comes back as false, while mismatched shapes throw from
// UtilAssert.
constexpr double kRelativeTolerance = 1e-16;
constexpr int kMaxSweeps = 60;
constexpr int kMaxPasses = 5;
constexpr double kEigenCut = 1e-6;

double& At(RMatrix& A, int i, int j) {
    return A.data[static_cast<long>(i) * A.cols + j];
}

double At(const RMatrix& A, int i, int j) {
    return A.data[static_cast<long>(i) * A.cols + j];
}

void Rotate(double& a, double& b, double cs, double sn) {
    const double x = a, y = b;
    a = cs * x - sn * y;
    b = sn * x + cs * y;
}

// One Jacobi rotation that zeroes A(i, j), for i < j, and accumulates the rotation in V. It
// touches only the upper triangle, so the lower one goes stale. A(i, j) must not be zero, since
// theta divides by it. With A(i, i) = A(j, j) = 1 and A(i, j) = 2, theta is 0, t is 1 and the
// diagonal becomes -1 and 3.
void RotatePair(RMatrix& A, RMatrix& V, int i, int j) {
    const int n = A.rows;
    const double theta = (At(A, j, j) - At(A, i, i)) / (2 * At(A, i, j));
    const double h = std::hypot(1.0, theta);
    // This is the smaller root, with |t| <= 1. Splitting by sign makes either denominator a sum of
    // magnitudes, so no digits cancel.
    const double t = theta >= 0 ? 1 / (theta + h) : -1 / (h - theta);
    const double cs = 1 / std::hypot(1.0, t);
    const double sn = cs * t;
    for (int m = 0; m < i; ++m)
        Rotate(At(A, m, i), At(A, m, j), cs, sn);
    for (int m = i + 1; m < j; ++m)
        Rotate(At(A, i, m), At(A, m, j), cs, sn);
    for (int m = j + 1; m < n; ++m)
        Rotate(At(A, i, m), At(A, j, m), cs, sn);
    // Both diagonal updates need the old A(i, j), which is why it is cleared after them.
    At(A, i, i) -= t * At(A, i, j);
    At(A, j, j) += t * At(A, i, j);
    At(A, i, j) = 0.0;
    for (int r = 0; r < n; ++r)
        Rotate(At(V, r, i), At(V, r, j), cs, sn);
}

} // namespace

// A must be symmetric and is replaced by the eigenvectors, column k belonging to d(k). Both
// outputs are filled even when the sweeps run out and the result is false.
bool EigenJacobi(RMatrix& A, RVector& d) {
    UtilAssert(A.rows > 0 && A.cols > 0);
    UtilAssert(A.rows == A.cols);
    const int n = A.rows;
    RMatrix V;
    SetIdentity(V, n);
    const double tol = kRelativeTolerance * SymmetricOffDiagonalAbsSum(A);
    bool converged = false;
    for (int z = 0; z < kMaxSweeps; ++z) {
        const double o = SymmetricOffDiagonalAbsSum(A);
        if (o < tol) {
            converged = true;
            break;
        }
        // The mean off-diagonal magnitude is o / (n(n - 1)), which is above this limit, so a sweep
        // with a positive o rotates at least one pair. Dividing by z + 1 lets later sweeps reach
        // smaller entries: for n = 3 and o = 9 the limit is 1 at z = 0 and 0.5 at z = 1.
        const double thetaMin = o / static_cast<double>((z + 1) * n * n);
        for (int i = 0; i < n - 1; ++i)
            for (int j = i + 1; j < n; ++j)
                if (std::fabs(At(A, i, j)) > thetaMin)
                    RotatePair(A, V, i, j);
    }
    // Insertion by decreasing magnitude; a later value goes in front of
    // equal ones.
    d.Resize(n);
    std::vector<int> index;
    std::vector<double> values;
    // Diagonal values 2, -5, 5 end as values 5, -5, 2 with index 2, 1, 0.
    for (int j = 0; j < n; ++j) {
        const double v = At(A, j, j);
        size_t at = 0;
        while (at < values.size() && std::fabs(values[at]) > std::fabs(v))
            ++at;
        values.insert(values.begin() + static_cast<long>(at), v);
        index.insert(index.begin() + static_cast<long>(at), j);
    }
    // The eigenvalues have been copied off the diagonal, so A is free to take the columns of V in
    // sorted order.
    for (int k = 0; k < n; ++k) {
        d(k) = values[static_cast<size_t>(k)];
        for (int r = 0; r < n; ++r)
            At(A, r, k) = At(V, r, index[static_cast<size_t>(k)]);
    }
    return converged;
}

// Replaces b by V D^-1 V^T b, relying on V being orthogonal so that its transpose is its inverse.
// V and d must be a pair as EigenJacobi leaves them.
void SolveEigen(const RMatrix& V, const RVector& d, RVector& b) {
    UtilAssert(V.rows > 0 && V.cols > 0);
    UtilAssert(d.size > 0);
    UtilAssert(b.size > 0);
    UtilAssert(V.rows == V.cols);
    UtilAssert(V.rows == d.size);
    UtilAssert(V.rows == b.size);
    const double cut = kEigenCut * d(0);
    RVector y;
    MultiplyTransposed(V, b, y);
    // A component whose eigenvalue magnitude does not exceed the cut is set to zero instead of
    // being divided.
    for (int i = 0; i < V.rows; ++i)
        y(i) = std::fabs(d(i)) > cut ? y(i) / d(i) : 0.0;
    Multiply(V, y, b);
}

void SolveEigen(const RMatrix& V, const RVector& d, RMatrix& B) {
    UtilAssert(V.rows > 0 && V.cols > 0);
    UtilAssert(d.size > 0);
    UtilAssert(B.rows > 0 && B.cols > 0);
    UtilAssert(V.rows == V.cols);
    UtilAssert(V.rows == d.size);
    UtilAssert(V.rows == B.rows);
    const double cut = kEigenCut * d(0);
    RMatrix Y;
    MultiplyAtB(V, B, Y);
    for (int i = 0; i < V.rows; ++i)
        for (int h = 0; h < Y.cols; ++h)
            At(Y, i, h) = std::fabs(d(i)) > cut ? At(Y, i, h) / d(i) : 0.0;
    Multiply(V, Y, B);
}

// Solves [K P^T; P 0] [w; c] = [f; 0]. With n = 4 and p = 3 the matrix is 7 by 7, w takes entries
// 0 to 3 of the solution and c entries 4 to 6. When the result is false, w and c are untouched.
bool SolveSaddlePointEigen(const RMatrix& K, const RMatrix& P, const RVector& f, RVector& w, RVector& c) {
    UtilAssert(K.rows > 0 && K.cols > 0);
    UtilAssert(P.rows > 0 && P.cols > 0);
    UtilAssert(f.size > 0);
    UtilAssert(K.cols == P.cols);
    UtilAssert(K.rows == f.size);
    UtilAssert(&K != &P);
    UtilAssert(&f != &w && &f != &c && &w != &c);
    const int n = K.rows, p = P.rows;
    RMatrix Z(p, p), M;
    AssembleSymmetricBlocks(K, P, Z, M);
    RVector d;
    if (!EigenJacobi(M, d))
        return false;
    RVector zeros(p), rhs;
    Concatenate(f, zeros, rhs);
    SolveEigen(M, d, rhs);
    w.Resize(n);
    c.Resize(p);
    for (int i = 0; i < n; ++i)
        w(i) = rhs(i);
    for (int i = 0; i < p; ++i)
        c(i) = rhs(n + i);
    return true;
}

// The m columns of F are separate right-hand sides that share one decomposition.
bool SolveSaddlePointEigen(const RMatrix& K, const RMatrix& P, const RMatrix& F, RMatrix& W, RMatrix& C) {
    UtilAssert(K.rows > 0 && K.cols > 0);
    UtilAssert(P.rows > 0 && P.cols > 0);
    UtilAssert(F.rows > 0 && F.cols > 0);
    UtilAssert(K.cols == P.cols);
    UtilAssert(K.rows == F.rows);
    UtilAssert(&K != &P);
    UtilAssert(&F != &W && &F != &C && &W != &C);
    const int n = K.rows, p = P.rows, m = F.cols;
    RMatrix Z(p, p), M;
    AssembleSymmetricBlocks(K, P, Z, M);
    RVector d;
    if (!EigenJacobi(M, d))
        return false;
    RMatrix zeros(p, m), rhs;
    StackRows(F, zeros, rhs);
    SolveEigen(M, d, rhs);
    W.Resize(n, m);
    C.Resize(p, m);
    for (int i = 0; i < n; ++i)
        for (int h = 0; h < m; ++h)
            W(i, h) = rhs(i, h);
    for (int i = 0; i < p; ++i)
        for (int h = 0; h < m; ++h)
            C(i, h) = rhs(n + i, h);
    return true;
}

// G must hold the Cholesky factor of P P^T. The result is v - P^T c with c = (P P^T)^-1 P v, so P
// v becomes zero. For P = [1 1] and v = (3, 1), c is 4 / 2 = 2 and v becomes (1, -1).
void ProjectOntoNullSpace(const RMatrix& P, const RMatrix& G, RVector& v, RVector& c) {
    UtilAssert(P.rows > 0 && P.cols > 0);
    UtilAssert(P.rows == G.rows);
    UtilAssert(P.cols == v.size);
    UtilAssert(P.rows == c.size);
    UtilAssert(&P != &G);
    UtilAssert(&v != &c);
    Multiply(P, v, c);
    SolveCholesky(G, c);
    for (int i = 0; i < P.cols; ++i) {
        double s = 0;
        for (int j = 0; j < P.rows; ++j)
            s += At(P, j, i) * c.data[j];
        v.data[i] -= s;
    }
}

namespace {

double SumOfSquares(const RVector& v) {
    double s = 0;
    for (int i = 0; i < v.size; ++i)
        s += v.data[i] * v.data[i];
    return s;
}

} // namespace

// On entry w must have its full size and hold a starting guess, which is projected before use.
bool SolveSaddlePointCG(const RMatrix& K, const RMatrix& P, const RVector& f, RVector& w, RVector& c) {
    UtilAssert(K.rows > 0 && K.cols > 0);
    UtilAssert(K.cols == P.cols);
    UtilAssert(f.size == K.rows);
    UtilAssert(P.cols == w.size);
    UtilAssert(P.rows == c.size);
    UtilAssert(&K != &P);
    UtilAssert(&f != &w && &f != &c && &w != &c);
    const int n = P.cols, p = P.rows;
    RVector s(n), r(n), q(n);
    RMatrix G;
    MultiplyABt(P, P, G);
    if (!FactorCholesky(G))
        return false;
    const double scaled = kRelativeTolerance * SumOfSquares(f);
    // The limit applies to squared lengths: with f of squared length 1e4 it is 1e-12, a residual
    // length of 1e-6. The floor keeps it positive when f is zero.
    const double tol = scaled > DBL_EPSILON ? scaled : DBL_EPSILON;
    double rho = 0;
    for (int pass = 1; pass <= kMaxPasses; ++pass) {
        ProjectOntoNullSpace(P, G, w, c);
        Multiply(K, w, q);
        Subtract(f, q, r);
        // Projecting the fresh residual f - K w also yields the multipliers c, so a pass that
        // stops here leaves w and c matching.
        ProjectOntoNullSpace(P, G, r, c);
        rho = SumOfSquares(r);
        if (rho < tol)
            break;
        s = r;
        // The null space has dimension n - p when the rows of P are independent, so exact
        // arithmetic would need no more steps than that.
        for (int step = 0; step < n - p; ++step) {
            Multiply(K, s, q);
            double kappa = 0;
            for (int i = 0; i < n; ++i)
                kappa += s.data[i] * q.data[i];
            // Stops before dividing by a curvature that is tiny or negative along s.
            if (kappa < DBL_EPSILON)
                break;
            const double alpha = rho / kappa;
            AddScaled(w, alpha, s);
            AddScaled(r, -alpha, q);
            // K s generally leaves the null space, so r has to be projected again. This overwrites
            // c with a mere correction, and the next pass computes it anew.
            ProjectOntoNullSpace(P, G, r, c);
            const double rho2 = SumOfSquares(r);
            // Leaves rho at its previous value, so success is judged from the residual the next
            // pass recomputes.
            if (rho2 < tol)
                break;
            ScaleAdd(rho2 / rho, s, r);
            rho = rho2;
        }
    }
    return rho <= tol;
}
