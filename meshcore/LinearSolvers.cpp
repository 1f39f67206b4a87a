#include "LinearSolvers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Constants.h"
#include "Utility.h"

namespace grd {

namespace {

constexpr int kMaxSweeps = 100;
constexpr double kEigenTolerance = 1e-16;
constexpr double kPseudoInverseCut = 1e-9;
constexpr int kMaxPasses = 8;
constexpr double kConstrainedTolerance = 1e-18;

const char* const kCaptionInitialising = "正在解方程式系统 : 正在初始化 ..................";
const char* const kCaptionPass = "正在解方程式系统 : 第 %d 个循环 ................";
const char* const kCaptionAlternate = "正在解方程式系统 : 正在使用交替的算法 ...........................";

// The largest fraction reported so far, so that a progress bar never runs back.
class MonotoneFraction {
public:
    explicit MonotoneFraction(CProgress* progress) : progress(progress) {}
    // False when the host cancelled.
    bool Report(double f) {
        if (!progress)
            return true;
        if (f == f) // NaN keeps the previous value
            best = std::max(best, std::min(f, 1.0));
        return progress->SetFraction(best);
    }

private:
    CProgress* progress;
    double best = 0.0;
};

// r = b - K x.
void Residual(const CMatrix& K, const CVector& x, const CVector& b, CVector& r) {
    Multiply(K, x, r);
    for (int i = 0; i < r.Count(); ++i)
        r[i] = b[i] - r[i];
}

double SquaredNorm(const CVector& v) {
    double s;
    Dot(v, v, s);
    return s;
}

// Back substitution with the upper triangular R: x_k = (x_k - sum R_kj x_j) / R_kk.
bool BackSubstitute(const CMatrix& R, CVector& x) {
    const int n = R.Rows();
    for (int k = n - 1; k >= 0; --k) {
        if (std::fabs(R(k, k)) < kNearZero)
            return false;
        double s = x[k];
        for (int j = k + 1; j < n; ++j)
            s -= R(k, j) * x[j];
        x[k] = s / R(k, k);
    }
    return true;
}

// Rotates the pair (a, b) by the Jacobi rotation (c, s).
inline void Rotate(double& a, double& b, double c, double s) {
    const double p = a, q = b;
    a = p * c - q * s;
    b = p * s + q * c;
}

// One rotation that zeroes A(p, q), applied to the upper triangle and to V.
void JacobiRotate(CMatrix& A, CMatrix& V, int p, int q) {
    const int n = A.Rows();
    const double apq = A(p, q);
    const double theta = (A(q, q) - A(p, p)) / (2.0 * apq);
    const double h = std::hypot(1.0, theta);
    const double tn = theta < 0 ? -1.0 / (h - theta) : 1.0 / (h + theta);
    const double c = 1.0 / std::hypot(1.0, tn);
    const double s = c * tn;
    for (int r = 0; r < p; ++r)
        Rotate(A(r, p), A(r, q), c, s);
    for (int r = p + 1; r < q; ++r)
        Rotate(A(p, r), A(r, q), c, s);
    for (int r = q + 1; r < n; ++r)
        Rotate(A(p, r), A(q, r), c, s);
    A(p, p) -= tn * apq;
    A(q, q) += tn * apq;
    A(p, q) = 0.0;
    for (int r = 0; r < n; ++r)
        Rotate(V(r, p), V(r, q), c, s);
}

// The diagonal of A sorted by decreasing magnitude into w, with the matching
// columns of V copied into A. A value goes in front of every earlier value of
// equal or smaller magnitude.
void SortEigenpairs(const CMatrix& V, CMatrix& A, CVector& w) {
    const int n = A.Rows();
    std::vector<int> order(n);
    w.Resize(n);
    for (int i = 0; i < n; ++i) {
        const double value = A(i, i);
        int j = i;
        while (j > 0 && std::fabs(w[j - 1]) <= std::fabs(value)) {
            w[j] = w[j - 1];
            order[j] = order[j - 1];
            --j;
        }
        w[j] = value;
        order[j] = i;
    }
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < n; ++k)
            A(r, k) = V(r, order[k]);
}

// Above this many rows the eigenpairs come from a Householder reduction to
// tridiagonal form and implicit QL steps: cyclic Jacobi needs many sweeps of
// n^2 / 2 rotations there (a 2000-row system took over a quarter of an hour),
// while the reduction costs a few n^3 operations once. Smaller systems, the
// local ones of every search, keep the Jacobi rotations.
constexpr int kJacobiRows = 256;
constexpr int kMaxQLIterations = 60;

// Householder reduction of the symmetric A (upper triangle read) to the
// tridiagonal d, e (e[i] couples rows i - 1 and i, e[0] = 0); A becomes the
// orthogonal Q of A = Q T Q^T. Every inner loop runs along a row.
void ReduceToTridiagonal(CMatrix& A, std::vector<double>& d, std::vector<double>& e) {
    const int n = A.Rows();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            A(i, j) = A(j, i);
    d.assign(static_cast<size_t>(n), 0.0);
    e.assign(static_cast<size_t>(n), 0.0);
    std::vector<double> g(static_cast<size_t>(n));
    for (int i = n - 1; i > 0; --i) {
        const int l = i - 1;
        double* ai = A.Row(i);
        double h = 0.0;
        if (l > 0) {
            double scale = 0.0;
            for (int k = 0; k <= l; ++k)
                scale += std::fabs(ai[k]);
            if (scale == 0.0) {
                e[i] = ai[l];
            } else {
                for (int k = 0; k <= l; ++k) {
                    ai[k] /= scale;
                    h += ai[k] * ai[k];
                }
                double f = ai[l];
                const double root = f >= 0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * root;
                h -= f * root;
                ai[l] = f - root;
                // p = A u / h over the leading (l + 1) x (l + 1) block, from its
                // lower triangle a row at a time.
                std::fill(g.begin(), g.begin() + l + 1, 0.0);
                for (int j = 0; j <= l; ++j) {
                    const double* aj = A.Row(j);
                    double sum = aj[j] * ai[j];
                    const double uj = ai[j];
                    for (int k = 0; k < j; ++k) {
                        sum += aj[k] * ai[k];
                        g[k] += aj[k] * uj;
                    }
                    g[j] += sum;
                }
                f = 0.0;
                for (int j = 0; j <= l; ++j) {
                    A(j, i) = ai[j] / h;
                    e[j] = g[j] / h;
                    f += e[j] * ai[j];
                }
                const double hh = f / (h + h);
                for (int j = 0; j <= l; ++j)
                    e[j] -= hh * ai[j];
                for (int j = 0; j <= l; ++j) {
                    double* aj = A.Row(j);
                    const double fj = ai[j], gj = e[j];
                    for (int k = 0; k <= j; ++k)
                        aj[k] -= fj * e[k] + gj * ai[k];
                }
            }
        } else {
            e[i] = ai[l];
        }
        d[i] = h;
    }
    d[0] = 0.0;
    e[0] = 0.0;
    // Q from the stored reflections, row by row.
    for (int i = 0; i < n; ++i) {
        double* ai = A.Row(i);
        if (d[i] != 0.0) {
            std::fill(g.begin(), g.begin() + i, 0.0);
            for (int k = 0; k < i; ++k) {
                const double* ak = A.Row(k);
                const double u = ai[k];
                for (int j = 0; j < i; ++j)
                    g[j] += u * ak[j];
            }
            for (int k = 0; k < i; ++k) {
                double* ak = A.Row(k);
                const double v = ak[i];
                for (int j = 0; j < i; ++j)
                    ak[j] -= g[j] * v;
            }
        }
        d[i] = ai[i];
        ai[i] = 1.0;
        for (int j = 0; j < i; ++j)
            ai[j] = A(j, i) = 0.0;
    }
}

// Implicit QL steps on the tridiagonal d, e with the rows of Z (the
// transposed eigenvectors) rotated along; false when an eigenvalue does not
// settle or on cancel.
bool DiagonaliseTridiagonal(std::vector<double>& d, std::vector<double>& e, CMatrix& Z, CProgress* progress) {
    const int n = static_cast<int>(d.size());
    for (int i = 1; i < n; ++i)
        e[i - 1] = e[i];
    if (n > 0)
        e[n - 1] = 0.0;
    MonotoneFraction fraction(progress);
    for (int l = 0; l < n; ++l) {
        if (!fraction.Report(static_cast<double>(l) / n))
            return false;
        for (int iteration = 0;; ++iteration) {
            int m = l;
            for (; m < n - 1; ++m) {
                const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) <= DBL_EPSILON * dd)
                    break;
            }
            if (m == l)
                break;
            if (iteration == kMaxQLIterations)
                return false;
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = std::hypot(g, 1.0);
            g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
            double s = 1.0, c = 1.0, p = 0.0;
            int i = m - 1;
            for (; i >= l; --i) {
                double f = s * e[i];
                const double b = c * e[i];
                e[i + 1] = r = std::hypot(f, g);
                if (r == 0.0) {
                    d[i + 1] -= p;
                    e[m] = 0.0;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                double* zi = Z.Row(i);
                double* zn = Z.Row(i + 1);
                for (int k = 0; k < n; ++k) {
                    f = zn[k];
                    zn[k] = s * zi[k] + c * f;
                    zi[k] = c * zi[k] - s * f;
                }
            }
            if (r == 0.0 && i >= l)
                continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0;
        }
    }
    return true;
}

// JacobiEigen's result by reduction and QL: the same eigenpairs to rounding,
// sorted and laid out as the rotations leave them.
bool TridiagonalEigen(CMatrix& A, CVector& w, CProgress* progress) {
    const int n = A.Rows();
    std::vector<double> d, e;
    ReduceToTridiagonal(A, d, e);
    CMatrix Z(n, n); // row k: the vector of d[k]
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < n; ++k)
            Z(k, r) = A(r, k);
    const bool converged = DiagonaliseTridiagonal(d, e, Z, progress);
    if (!converged && progress && !progress->Continue())
        return false;
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < n; ++k)
            A(r, k) = k == r ? d[static_cast<size_t>(k)] : 0.0;
    CMatrix V(n, n);
    for (int r = 0; r < n; ++r)
        for (int k = 0; k < n; ++k)
            V(r, k) = Z(k, r);
    SortEigenpairs(V, A, w);
    return converged;
}

} // namespace

bool CholeskyDecompose(CMatrix& A) {
    const int n = A.Rows();
    for (int j = 0; j < n; ++j) {
        const double* rj = A.Row(j);
        for (int i = j; i < n; ++i) {
            double* ri = A.Row(i);
            double s = 0.0;
            for (int k = 0; k < j; ++k)
                s += ri[k] * rj[k];
            ri[j] -= s;
        }
        if (A(j, j) < kNearZero)
            return false;
        A(j, j) = std::sqrt(A(j, j));
        for (int i = j + 1; i < n; ++i)
            A(i, j) /= A(j, j);
    }
    return true;
}

bool CholeskySolve(const CMatrix& L, CVector& b) {
    const int n = L.Rows();
    for (int i = 0; i < n; ++i) {
        if (std::fabs(L(i, i)) < kNearZero)
            return false;
        double s = b[i];
        for (int k = 0; k < i; ++k)
            s -= L(i, k) * b[k];
        b[i] = s / L(i, i);
    }
    for (int i = n - 1; i >= 0; --i) {
        if (std::fabs(L(i, i)) < kNearZero)
            return false;
        double s = b[i];
        for (int k = i + 1; k < n; ++k)
            s -= L(k, i) * b[k];
        b[i] = s / L(i, i);
    }
    return true;
}

bool LDLDecompose(CMatrix& A) {
    const int n = A.Rows();
    CVector w(n);
    for (int j = 0; j < n; ++j) {
        double s = 0.0;
        for (int k = 0; k < j; ++k) {
            w[k] = A(j, k) * A(k, k);
            s += A(j, k) * w[k];
        }
        A(j, j) -= s;
        if (std::fabs(A(j, j)) < kNearZero)
            return false;
        for (int i = j + 1; i < n; ++i) {
            double t = A(i, j);
            for (int k = 0; k < j; ++k)
                t -= A(i, k) * w[k];
            A(i, j) = t / A(j, j);
        }
    }
    return true;
}

void LDLSolve(const CMatrix& LD, CVector& b) {
    const int n = LD.Rows();
    for (int i = 0; i < n; ++i) {
        double s = b[i];
        for (int k = 0; k < i; ++k)
            s -= LD(i, k) * b[k];
        b[i] = s;
    }
    for (int i = 0; i < n; ++i)
        b[i] /= LD(i, i);
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int k = i + 1; k < n; ++k)
            s -= LD(k, i) * b[k];
        b[i] = s;
    }
}

void LDLSolveMatrix(const CMatrix& LD, CMatrix& B) {
    CVector column;
    for (int j = 0; j < B.Cols(); ++j) {
        GetColumn(B, j, column);
        LDLSolve(LD, column);
        SetColumn(column, j, B);
    }
}

bool LeastSquaresQR(CMatrix& A, CVector& x, CVector& b) {
    const int m = A.Rows(), n = A.Cols();
    CMatrix R(n, n);
    for (int k = 0; k < n; ++k) {
        double r = 0.0;
        for (int i = 0; i < m; ++i)
            r += A(i, k) * A(i, k);
        if (r < kNearZero)
            return false;
        R(k, k) = std::sqrt(r);
        for (int i = 0; i < m; ++i)
            A(i, k) /= R(k, k);
        for (int j = k + 1; j < n; ++j) {
            double s = 0.0;
            for (int i = 0; i < m; ++i)
                s += A(i, k) * A(i, j);
            R(k, j) = s;
            for (int i = 0; i < m; ++i)
                A(i, j) -= s * A(i, k);
        }
        double s = 0.0;
        for (int i = 0; i < m; ++i)
            s += A(i, k) * b[i];
        x[k] = s;
        for (int i = 0; i < m; ++i)
            b[i] -= s * A(i, k);
    }
    return BackSubstitute(R, x);
}

bool JacobiEigen(CMatrix& A, CVector& w, CProgress* progress) {
    const int n = A.Rows();
    if (n > kJacobiRows) {
        if (progress)
            progress->Start();
        return TridiagonalEigen(A, w, progress);
    }
    const double off0 = SymmetricOffDiagonalSum(A);
    const double tol = kEigenTolerance * off0;
    CMatrix V;
    SetIdentity(V, n);
    if (progress)
        progress->Start();
    MonotoneFraction fraction(progress);
    bool converged = false;
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        const double off = SymmetricOffDiagonalSum(A);
        if (progress && off > 0 && off0 > 0 &&
            !fraction.Report((std::log(off) - std::log(off0)) / std::log(kEigenTolerance)))
            return false;
        if (off < tol || off == 0) {
            converged = true;
            break;
        }
        const double threshold = off / (static_cast<double>(n) * n * (sweep + 1));
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q)
                if (std::fabs(A(p, q)) > threshold)
                    JacobiRotate(A, V, p, q);
    }
    SortEigenpairs(V, A, w);
    if (!converged && progress)
        progress->SetFraction(1.0);
    return converged;
}

void EigenSolve(const CMatrix& V, const CVector& w, CVector& b) {
    const int n = V.Rows();
    const double cut = n > 0 ? kPseudoInverseCut * std::fabs(w[0]) : 0.0;
    CVector c(n);
    for (int k = 0; k < n; ++k) {
        if (std::fabs(w[k]) <= cut)
            continue;
        double s = 0.0;
        for (int i = 0; i < n; ++i)
            s += V(i, k) * b[i];
        c[k] = s / w[k];
    }
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int k = 0; k < n; ++k)
            s += V(i, k) * c[k];
        b[i] = s;
    }
}

void EigenSolveMatrix(const CMatrix& V, const CVector& w, CMatrix& B) {
    CVector column;
    for (int j = 0; j < B.Cols(); ++j) {
        GetColumn(B, j, column);
        EigenSolve(V, w, column);
        SetColumn(column, j, B);
    }
}

bool SolvePseudoInverse(const CMatrix& A, const CVector& b, CVector& x) {
    CMatrix V(A);
    CVector w;
    CVector y(b); // b and x may be one vector
    if (!JacobiEigen(V, w, nullptr))
        return false;
    EigenSolve(V, w, y);
    x = y;
    return true;
}

void ProjectOntoNullSpace(const CMatrix& F, const CMatrix& L, CVector& v, CVector& c) {
    Multiply(F, v, c);
    CholeskySolve(L, c);
    for (int i = 0; i < F.Rows(); ++i) {
        const double* row = F.Row(i);
        for (int j = 0; j < F.Cols(); ++j)
            v[j] -= row[j] * c[i];
    }
}

bool SolveConstrained(const CMatrix& K, const CMatrix& F, const CVector& b, CVector& x, CVector& d,
                      CProgress* progress) {
    ConstrainedWorkspace work;
    return SolveConstrained(K, F, b, x, d, progress, work);
}

bool SolveConstrained(const CMatrix& K, const CMatrix& F, const CVector& b, CVector& x, CVector& d,
                      CProgress* progress, ConstrainedWorkspace& work) {
    const int n = K.Rows(), m = F.Rows();
    const double s = SquaredNorm(b);
    double tau = kConstrainedTolerance * s;
    if (!(tau > DBL_EPSILON))
        tau = DBL_EPSILON;

    CMatrix& G = work.G;
    MultiplyTranspose(F, F, G);
    if (!CholeskyDecompose(G))
        return false;

    CVector &r = work.r, &p = work.p, &q = work.q, &scratch = work.scratch;
    ProjectOntoNullSpace(F, G, x, scratch);
    Residual(K, x, b, r);
    ProjectOntoNullSpace(F, G, r, d);
    double rho = SquaredNorm(r);
    if (rho < tau)
        return true;

    if (progress) {
        progress->SetText(kCaptionInitialising);
        progress->Start();
    }
    MonotoneFraction fraction(progress);
    for (int pass = 1; pass <= kMaxPasses; ++pass) {
        if (progress) {
            char caption[128];
            std::snprintf(caption, sizeof caption, kCaptionPass, pass);
            progress->SetText(caption);
        }
        p = r;
        for (int step = 0; step < n - m; ++step) {
            Multiply(K, p, q);
            double pi;
            Dot(p, q, pi);
            if (pi < rho * FLT_EPSILON)
                break;
            const double alpha = rho / pi;
            AddScaled(x, alpha, p);
            AddScaled(r, -alpha, q);
            ProjectOntoNullSpace(F, G, r, scratch);
            const double rhoNext = SquaredNorm(r);
            const double beta = rhoNext / rho;
            rho = rhoNext;
            if (rho < tau)
                break;
            ScaleAdd(beta, p, r);
            if (progress &&
                !fraction.Report((std::log(rhoNext) - std::log(s)) / std::log(kConstrainedTolerance)))
                return false;
        }
        ProjectOntoNullSpace(F, G, x, scratch);
        Residual(K, x, b, r);
        ProjectOntoNullSpace(F, G, r, d);
        rho = SquaredNorm(r);
        if (rho < tau)
            break;
    }
    if (rho <= tau) {
        if (progress)
            progress->SetFraction(1.0);
        return true;
    }
    return false;
}

namespace {

// a[0..k) . b[0..k) in four interleaved partial sums, so that four chains of
// additions run side by side instead of one.
double InterleavedDot(const double* a, const double* b, int k) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;
    for (; i + 4 <= k; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i < k; ++i)
        s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

// y[0..k) -= s x[0..k): independent updates, no chain of additions. y and
// x never overlap.
void SubtractScaled(double* __restrict y, double s, const double* __restrict x, int k) {
    int i = 0;
    for (; i + 4 <= k; i += 4) {
        const double x0 = x[i], x1 = x[i + 1], x2 = x[i + 2], x3 = x[i + 3];
        const double y0 = y[i], y1 = y[i + 1], y2 = y[i + 2], y3 = y[i + 3];
        y[i] = y0 - s * x0;
        y[i + 1] = y1 - s * x1;
        y[i + 2] = y2 - s * x2;
        y[i + 3] = y3 - s * x3;
    }
    for (; i < k; ++i)
        y[i] -= s * x[i];
}

// Two doubles side by side; the compiler turns arithmetic on them into
// packed instructions, each lane rounding as the scalar operation would.
typedef double Pair __attribute__((vector_size(16)));

inline Pair LoadPair(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// a[j] -= l[0] c[0][j], then l[1] c[1][j], ... l[3] c[3][j] for j in
// [from, to): four columns of a factor taken off one row in a single pass,
// each subtraction rounded in the order one column at a time would round it.
void SubtractFour(double* __restrict a, const double* const c[4], const double l[4], int from, int to) {
    const double* __restrict c0 = c[0], * __restrict c1 = c[1], * __restrict c2 = c[2], * __restrict c3 = c[3];
    const Pair l0 = {l[0], l[0]}, l1 = {l[1], l[1]}, l2 = {l[2], l[2]}, l3 = {l[3], l[3]};
    int j = from;
    for (; j + 2 <= to; j += 2) {
        Pair v = LoadPair(a + j);
        v -= l0 * LoadPair(c0 + j);
        v -= l1 * LoadPair(c1 + j);
        v -= l2 * LoadPair(c2 + j);
        v -= l3 * LoadPair(c3 + j);
        std::memcpy(a + j, &v, sizeof v);
    }
    for (; j < to; ++j) {
        double v = a[j];
        v -= l[0] * c0[j];
        v -= l[1] * c1[j];
        v -= l[2] * c2[j];
        v -= l[3] * c3[j];
        a[j] = v;
    }
}

constexpr int kPanel = 4;

// A holds the lower triangle of C = K + c f f^T in its first n rows and
// right-hand sides as full rows below them. The first n rows become the
// Cholesky factor L, the rows below L^-1 times what they held; scale
// receives 1 / L(i, i). Four columns at a time, each taken off the rest of
// the four, then one pass over each row takes all four off the entries to
// their right, so that no entry waits on a dot product. Every entry receives its
// subtractions column by column in increasing order, as in a factorisation
// one column at a time. False on a pivot below the near-zero threshold (or
// not a number).
bool FactorAndForward(CMatrix& A, int n, CVector& scale, CMatrix& panel) {
    const int rows = A.Rows();
    scale.Resize(n);
    panel.Resize(kPanel, rows);
    // The entries of row i that the columns reach: up to the diagonal, or all n below L.
    auto reach = [n](int i) { return i < n ? i + 1 : n; };
    for (int k0 = 0; k0 < n; k0 += kPanel) {
        const int k1 = std::min(k0 + kPanel, n);
        for (int k = k0; k < k1; ++k) {
            const double pivot = A(k, k);
            if (!(pivot >= kNearZero))
                return false;
            const double root = std::sqrt(pivot);
            const double inverse = 1.0 / root;
            A(k, k) = root;
            scale[k] = inverse;
            double* c = panel.Row(k - k0);
            for (int i = k + 1; i < rows; ++i)
                c[i] = A(i, k) *= inverse;
            // The rest of the panel: a few entries per row, each row on its own.
            for (int i = k + 1; i < rows; ++i) {
                double* a = A.Row(i);
                const double l = c[i];
                for (int j = k + 1, last = std::min(reach(i), k1); j < last; ++j)
                    a[j] -= l * c[j];
            }
        }
        if (k1 < n) { // then the panel has all four columns
            const double* c[kPanel] = {panel.Row(0), panel.Row(1), panel.Row(2), panel.Row(3)};
            for (int i = k1; i < rows; ++i) {
                const double l[kPanel] = {c[0][i], c[1][i], c[2][i], c[3][i]};
                SubtractFour(A.Row(i), c, l, k1, reach(i));
            }
        }
    }
    return true;
}

// y becomes L^-T y: once x_i is known, row i of L takes its share off the
// entries before i (contiguous reads instead of a walk down column i).
void BackSubstituteTransposed(const CMatrix& L, int n, const CVector& scale, double* y) {
    for (int i = n - 1; i >= 0; --i) {
        const double xi = y[i] * scale[i];
        y[i] = xi;
        SubtractScaled(y, xi, L.Row(i), i);
    }
}

} // namespace

bool SolveConstrainedShifted(const CMatrix& K, const CMatrix& F, const CVector& b, double c, CVector& x,
                             CVector& d, ShiftedWorkspace& work) {
    const int n = K.Rows(), m = F.Rows();
    if (m < 1 || n < 1)
        return false;
    // [C; F; b^T] with C = K + c f f^T on and below the diagonal.
    CMatrix& A = work.L;
    A.Resize(n + m + 1, n);
    const double* f = F.Row(0);
    for (int i = 0; i < n; ++i) {
        const double* k = K.Row(i);
        double* a = A.Row(i);
        const double cf = c * f[i];
        for (int j = 0; j <= i; ++j)
            a[j] = k[j] + cf * f[j];
    }
    for (int r = 0; r < m; ++r)
        std::copy(F.Row(r), F.Row(r) + n, A.Row(n + r));
    std::copy(b.Elements(), b.Elements() + n, A.Row(n + m));
    if (!FactorAndForward(A, n, work.scale, work.panel))
        return false;
    // Below L: the rows of L^-1 F^T and L^-1 b; H = F C^-1 F^T and u = F C^-1 b are their dot products.
    const double* wb = A.Row(n + m);
    CMatrix& H = work.H;
    H.Resize(m, m);
    CVector& u = work.u;
    u.Resize(m);
    for (int j = 0; j < m; ++j) {
        for (int k = 0; k <= j; ++k)
            H(j, k) = InterleavedDot(A.Row(n + j), A.Row(n + k), n);
        u[j] = InterleavedDot(A.Row(n + j), wb, n);
    }
    if (!CholeskyDecompose(H) || !CholeskySolve(H, u))
        return false;
    // x = C^-1 (b - F^T d) = L^-T (L^-1 b - (L^-1 F^T) d).
    d = u;
    x.Resize(n);
    double* y = x.Elements();
    std::copy(wb, wb + n, y);
    for (int k = 0; k < m; ++k)
        SubtractScaled(y, d[k], A.Row(n + k), n);
    BackSubstituteTransposed(A, n, work.scale, y);
    return true;
}

bool SolveConstrainedEigen(const CMatrix& K, const CMatrix& F, const CVector& b, CVector& x, CVector& d,
                           CProgress* progress) {
    const int m = F.Rows();
    if (progress) {
        progress->SetText(kCaptionAlternate);
        progress->Start();
    }
    CMatrix V(K);
    CVector w;
    if (!JacobiEigen(V, w, progress))
        return false;

    CMatrix G, H, E;
    Transpose(F, G);
    EigenSolveMatrix(V, w, G);
    Multiply(F, G, H);
    if (m == 0) {
        E.Resize(0, 0);
    } else if (m < 2) {
        if (std::fabs(H(0, 0)) < kNearZero)
            return false;
        E = F;
        Scale(1.0 / H(0, 0), E);
    } else {
        CMatrix VH(H);
        CVector wH;
        if (!JacobiEigen(VH, wH, nullptr))
            return false;
        E = F;
        EigenSolveMatrix(VH, wH, E);
    }

    CVector y(b);
    EigenSolve(V, w, y);
    Multiply(E, y, d);
    Multiply(G, d, x);
    for (int i = 0; i < x.Count(); ++i)
        x[i] = y[i] - x[i];
    if (m == 0)
        x = y;
    if (progress)
        progress->SetFraction(1.0);
    return true;
}

} // namespace grd

namespace grd {

namespace {

constexpr double kDependentColumn = 1e-10;
constexpr double kRelativePivot = 1e-9;

// One Householder reflection H = I - beta v v^T over the indices from `first`
// on, with v stored in full length (zero before `first`).
struct Reflection {
    int first = 0;
    double beta = 0;
    const double* v = nullptr;

    // y -= beta v (v . y), over the indices from first on.
    void Apply(double* y, int n) const {
        double s = 0.0;
        for (int i = first; i < n; ++i)
            s += v[i] * y[i];
        s *= beta;
        for (int i = first; i < n; ++i)
            y[i] -= s * v[i];
    }
};

// T = H K H for a symmetric K (T may be K itself): T = K - w v^T - v w^T with
// w = p - (beta/2)(v.p) v, p = beta K v, summed as rows of K (K is symmetric)
// so that every loop is an independent update. Writing into T as it goes
// spares a copy of K.
void ReflectBothSides(const Reflection& h, const CMatrix& K, CMatrix& T, CVector& w) {
    const int n = K.Rows();
    double* p = w.Elements();
    std::fill(p, p + n, 0.0);
    for (int i = h.first; i < n; ++i) {
        const double* row = K.Row(i);
        const double vi = h.beta * h.v[i];
        for (int r = 0; r < n; ++r)
            p[r] += vi * row[r];
    }
    double vp = 0.0;
    for (int r = h.first; r < n; ++r)
        vp += h.v[r] * p[r];
    const double half = 0.5 * h.beta * vp;
    for (int r = h.first; r < n; ++r)
        p[r] -= half * h.v[r];
    for (int r = 0; r < n; ++r) {
        const double* from = K.Row(r);
        double* to = T.Row(r);
        const double pr = p[r], vr = h.v[r];
        for (int c = 0; c < n; ++c)
            to[c] = from[c] - (pr * h.v[c] + vr * p[c]);
    }
}

// Householder QR of the columns of F^T (the rows of W, m x n, overwritten):
// V holds the reflection vectors, R the upper triangular factor. False when a
// column is nearly a combination of the earlier ones.
bool HouseholderRows(CMatrix& W, CMatrix& V, CVector& beta, CMatrix& R) {
    const int m = W.Rows(), n = W.Cols();
    for (int j = 0; j < m; ++j) {
        double* x = W.Row(j);
        double original = 0.0, rest = 0.0;
        for (int i = 0; i < n; ++i)
            original += x[i] * x[i];
        for (int i = j; i < n; ++i)
            rest += x[i] * x[i];
        const double norm = std::sqrt(rest);
        if (!(norm > kDependentColumn * std::sqrt(original)) || norm < kNearZero)
            return false;
        const double alpha = x[j] >= 0 ? -norm : norm;
        double* v = V.Row(j);
        for (int i = j; i < n; ++i)
            v[i] = x[i];
        v[j] -= alpha;
        beta[j] = 1.0 / (norm * (norm + std::fabs(x[j])));
        const Reflection h{j, beta[j], v};
        R(j, j) = alpha;
        for (int k = j + 1; k < m; ++k) {
            h.Apply(W.Row(k), n);
            R(j, k) = W(k, j);
        }
    }
    return true;
}

// Cholesky of the trailing block of T from index m on, in place (lower
// triangle), then y = block^-1 y over the same indices. False when a pivot
// is at or below kRelativePivot times the largest diagonal of the block.
// Right-looking, with the current column copied into `column`: the inner
// loops are contiguous updates, not chains of dependent sums.
bool CholeskyTrailing(CMatrix& T, int m, double* y, CVector& column) {
    const int n = T.Rows();
    double largest = 0.0;
    for (int i = m; i < n; ++i)
        largest = std::max(largest, T(i, i));
    const double floor = std::max(kRelativePivot * largest, kNearZero);
    double* l = column.Elements();
    for (int j = m; j < n; ++j) {
        const double pivot = T(j, j);
        if (!(pivot > floor))
            return false;
        const double ljj = std::sqrt(pivot), inverse = 1.0 / ljj;
        T(j, j) = ljj;
        for (int i = j + 1; i < n; ++i)
            l[i] = T(i, j) *= inverse;
        for (int i = j + 1; i < n; ++i) {
            double* row = T.Row(i);
            const double lij = l[i];
            for (int k = j + 1; k <= i; ++k)
                row[k] -= lij * l[k];
        }
    }
    // L u = y by columns, then L^T x = u by rows of L.
    for (int j = m; j < n; ++j) {
        y[j] /= T(j, j);
        for (int i = j + 1; i < n; ++i)
            y[i] -= T(i, j) * y[j];
    }
    for (int i = n - 1; i >= m; --i) {
        const double* row = T.Row(i);
        y[i] /= row[i];
        for (int k = m; k < i; ++k)
            y[k] -= row[k] * y[i];
    }
    return true;
}

} // namespace

bool SolveConstrainedNullSpace(const CMatrix& K, const CMatrix& F, const CVector& b, CVector& x, CVector& d) {
    const int n = K.Rows(), m = F.Rows();
    if (m >= n)
        return false;
    CMatrix W(F), V(m, n), R(m, m), T(n, n);
    CVector beta(m), c(b), w(n);
    if (!HouseholderRows(W, V, beta, R))
        return false;
    for (int j = 0; j < m; ++j) {
        const Reflection h{j, beta[j], V.Row(j)};
        h.Apply(c.Elements(), n);
        ReflectBothSides(h, j == 0 ? K : T, T, w);
    }
    if (m == 0)
        T = K;
    // c = Q^T b: its head (the range of F^T) gives d, its tail becomes y.
    if (!CholeskyTrailing(T, m, c.Elements(), w))
        return false;
    d.Resize(m);
    for (int j = m - 1; j >= 0; --j) {
        double s = c[j];
        for (int k = m; k < n; ++k)
            s -= T(j, k) * c[k];
        for (int k = j + 1; k < m; ++k)
            s -= R(j, k) * d[k];
        d[j] = s / R(j, j);
    }
    // x = Q (0, y).
    x.Resize(n);
    for (int i = 0; i < n; ++i)
        x[i] = i < m ? 0.0 : c[i];
    for (int j = m - 1; j >= 0; --j)
        Reflection{j, beta[j], V.Row(j)}.Apply(x.Elements(), n);
    return true;
}

} // namespace grd
