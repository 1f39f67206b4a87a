// Polynomial georeferences up to the third order, interpolating exactly as
// many control points as terms and fitting more by the normal equations.
#include "GeorefInternal.h"

#include <geoxform/ProjError.h>

#include <cmath>
#include <new>
#include <vector>

namespace Geoxform {

namespace {

// Fits and evaluates polynomials in x and y whose terms come from one numbered list. FitTerms
// builds a square system from the control points, GaussJordanSolve solves it for both target
// coordinates together, and PolynomialForward sums the same terms with the stored coefficients.
// The fixed right-hand sides hold this many terms, the count of the third order, so a higher order
// would overrun them.
constexpr int kMaxTerms = 10;

// Term k (from 1) at (x, y); the bilinear fit has xy in place of x².
double PolynomialTerm(int k, int order, double x, double y) {
    // Orders 1, 2 and 3 use the first 3, 6 and 10 terms. The numbering also fixes the meaning of
    // each stored coefficient, and RefControlsToCoeff relies on the first three being constant, x
    // and y.
    switch (k) {
    case 1:
        return 1;
    case 2:
        return x;
    case 3:
        return y;
    case 4:
        return order == 0 ? x * y : x * x;
    case 5:
        return x * y;
    case 6:
        return y * y;
    case 7:
        return x * x * x;
    case 8:
        return x * x * y;
    case 9:
        return x * y * y;
    default:
        return y * y * y;
    }
}

// Solves N c = X and N c = Y at once; false when the system is singular.
bool GaussJordanSolve(std::vector<double>& n, int m, double* bx, double* by, double* cx, double* cy) {
    auto at = [&](int i, int j) -> double& { return n[static_cast<size_t>(i * m + j)]; };
    for (int i = 0; i < m; ++i) {
        // Taking the largest remaining entry as pivot limits rounding error and gets past a zero
        // on the diagonal.
        int p = i;
        for (int r = i + 1; r < m; ++r)
            if (std::fabs(at(r, i)) > std::fabs(at(p, i)))
                p = r;
        // No usable pivot is left. Source points (0,0), (1,1), (2,2) end here for a first-order
        // fit, since their x and y columns are equal.
        if (at(p, i) == 0)
            return ProjAssertFailed("gOrder3", __LINE__);
        if (p != i) {
            for (int j = 0; j < m; ++j)
                std::swap(at(i, j), at(p, j));
            std::swap(bx[i], bx[p]);
            std::swap(by[i], by[p]);
        }
        // Clearing the column above the pivot as well as below leaves a diagonal matrix, so one
        // division per row finishes the job without back substitution.
        for (int k = 0; k < m; ++k) {
            if (k == i)
                continue;
            const double f = at(k, i) / at(i, i);
            // Columns left of i are already zero in the pivot row and need no work.
            for (int j = i; j < m; ++j)
                at(k, j) -= f * at(i, j);
            bx[k] -= f * bx[i];
            by[k] -= f * by[i];
        }
    }
    for (int i = 0; i < m; ++i) {
        cx[i] = bx[i] / at(i, i);
        cy[i] = by[i] / at(i, i);
    }
    return true;
}

} // namespace

int PolynomialTermCount(int order) {
    // Order 0 is the bilinear case with 4 terms; orders 1 to 3 give 3, 6 and 10.
    return order == 0 ? 4 : (order + 1) * (order + 2) / 2;
}

namespace {

bool FitTerms(GeorefSystem& s, int order) {
    const int m = PolynomialTermCount(order);
    const int n = s.Info.nPoints;
    if (n < m)
        return ProjAssertFailed("gOrder3", __LINE__);
    std::vector<double> matrix(static_cast<size_t>(m * m), 0.0);
    double bx[kMaxTerms] = {}, by[kMaxTerms] = {};
    double t[kMaxTerms];
    auto terms = [&](int i) {
        for (int k = 0; k < m; ++k)
            t[k] = PolynomialTerm(k + 1, order, s.Info.pSource[i].x, s.Info.pSource[i].y);
    };
    // With as many points as terms, each point supplies one equation and the result passes through
    // the control points.
    if (n == m) {
        for (int i = 0; i < n; ++i) {
            terms(i);
            for (int k = 0; k < m; ++k)
                matrix[static_cast<size_t>(i * m + k)] = t[k];
            bx[i] = s.Info.pTarget[i].x;
            by[i] = s.Info.pTarget[i].y;
        }
    } else {
        // The matrix of the normal equations is symmetric, so only its upper triangle is summed
        // and the lower one is mirrored afterwards. The solver reads both halves.
        for (int i = 0; i < n; ++i) {
            terms(i);
            for (int j = 0; j < m; ++j) {
                for (int k = j; k < m; ++k)
                    matrix[static_cast<size_t>(j * m + k)] += t[j] * t[k];
                bx[j] += t[j] * s.Info.pTarget[i].x;
                by[j] += t[j] * s.Info.pTarget[i].y;
            }
        }
        for (int j = 0; j < m; ++j)
            for (int k = 0; k < j; ++k)
                matrix[static_cast<size_t>(j * m + k)] = matrix[static_cast<size_t>(k * m + j)];
    }
    return GaussJordanSolve(matrix, m, bx, by, s.XCoeff, s.YCoeff);
}

} // namespace

// A failure is reported where it arises and once more for the fit.
bool PolynomialFit(GeorefSystem& s, int order) {
    if (!FitTerms(s, order))
        return ProjAssertFailed("gOrder3", __LINE__);
    return true;
}

void PolynomialForward(const GeorefSystem& s, int order, GEOREFPOINT& p) {
    const int m = PolynomialTermCount(order);
    // The sums are kept apart from p because each term still needs the original coordinates.
    double X = 0, Y = 0;
    for (int k = 0; k < m; ++k) {
        const double t = PolynomialTerm(k + 1, order, p.x, p.y);
        X += s.XCoeff[k] * t;
        Y += s.YCoeff[k] * t;
    }
    p.x = X;
    p.y = Y;
}

} // namespace Geoxform
