// The warpers: radial-basis splines, inverse distance over an affine trend,
// least-squares polynomial and similarity models, scale, shift, identity.
#include "Warpers.h"

#include <cfloat>
#include <cmath>

namespace {

// Extents and squared distances below this value, about 1.2e-38, are treated as zero, which keeps
// divisions and logarithms finite.
constexpr double kFloatMin = static_cast<double>(FLT_MIN);

int Count(const RPoints& p) {
    return static_cast<int>(p.size());
}

// The column order 1, u, v fixes which coefficient row belongs to which term; the affine and
// inverse-distance models read rows 0 to 2 in the same order.
void AffineRow(RMatrix& A, int i, double u, double v) {
    A(i, 0) = 1;
    A(i, 1) = u;
    A(i, 2) = v;
}

// The order of these six terms must stay the same as that of t in CQuadraticWarper::Evaluate,
// because coefficients are matched to terms by position alone.
void QuadraticRow(RMatrix& A, int i, double u, double v) {
    A(i, 0) = 1;
    A(i, 1) = u;
    A(i, 2) = v;
    A(i, 3) = u * v;
    A(i, 4) = u * u;
    A(i, 5) = v * v;
}

// The right-hand sides of models with a row for x then a row for y per point.
auto TargetXThenY(const RPoints& target) {
    // The lambda holds a reference to target, so it must not outlive that vector; the fits use it
    // up within one FitVector call.
    return [&target](int i, int r) {
        return r == 0 ? target[static_cast<size_t>(i)].x : target[static_cast<size_t>(i)].y;
    };
}

} // namespace

// Centres the points on the middle of their bounding box and divides by half its longer side, so
// both coordinates fall within -1..1. One scale serves both axes, which keeps distances and angles
// in proportion for the kernels and the similarity model. With x in 100..300 and y in 50..100 the
// centre is (200, 75) and the scale 100, so u spans -1..1 and v -0.25..0.25.
void CWarper::Normalize(const RPoints& source) {
    const int n = Count(source);
    // A single point has no extent to scale by. The fits ask Begin for at least two points, so
    // only a direct call comes this way, and it leaves u_ and v_ as they were.
    if (n < 2) {
        centreX_ = centreY_ = 0;
        scale_ = 1;
        return;
    }
    double minX = DBL_MAX, maxX = -DBL_MAX, minY = DBL_MAX, maxY = -DBL_MAX;
    for (const RPoint& p : source) {
        minX = std::fmin(minX, p.x);
        maxX = std::fmax(maxX, p.x);
        minY = std::fmin(minY, p.y);
        maxY = std::fmax(maxY, p.y);
    }
    centreX_ = (minX + maxX) / 2;
    centreY_ = (minY + maxY) / 2;
    scale_ = std::fmax(maxX - minX, maxY - minY) / 2;
    // When all points coincide the extent is zero; a scale of 1 avoids dividing by it, and all
    // nodes then land on (0, 0).
    if (scale_ < kFloatMin)
        scale_ = 1;
    // The nodes go through the same NormU and NormV that Evaluate applies to its argument, so
    // centre and scale must be set first.
    u_.Resize(n);
    v_.Resize(n);
    for (int i = 0; i < n; ++i) {
        u_(i) = NormU(source[static_cast<size_t>(i)].x);
        v_(i) = NormV(source[static_cast<size_t>(i)].y);
    }
}

// A refusal comes before Normalize, so a warper fitted earlier keeps its centre, scale, nodes and
// coefficients.
bool CWarper::Begin(const RPoints& source, const RPoints& target, int minimum) {
    UtilAssert(source.size() == target.size());
    if (Count(source) < minimum)
        return false;
    Normalize(source);
    return true;
}

// Centre and scale stay, because Evaluate still normalises its argument with them. The
// radial-basis and inverse-distance models must not call this: their Evaluate loops over the
// nodes.
void CWarper::DropNodes() {
    u_.Resize(0);
    v_.Resize(0);
}

// Suits models where x and y have the same terms but separate coefficients: one design matrix with
// two right-hand sides gives column 0 of X for x and column 1 for y. Begin must have filled u_ and
// v_ for these same points.
template <class Design>
bool CWarper::FitColumns(const RPoints& target, int unknowns, Design design, RMatrix& X) {
    const int n = Count(target);
    RMatrix A(n, unknowns), B(n, 2);
    for (int i = 0; i < n; ++i) {
        design(A, i, u_(i), v_(i));
        B(i, 0) = target[static_cast<size_t>(i)].x;
        B(i, 1) = target[static_cast<size_t>(i)].y;
    }
    X.Resize(unknowns, 2);
    if (SolveLeastSquares(A, X, B))
        return true;
    // With no rows left, the row count that Evaluate asserts no longer matches after a failed fit.
    X.Resize(0, 0);
    return false;
}

// Suits models where x and y share coefficients, or where one axis is fitted alone. With two rows
// per point, point 3 owns rows 6 and 7, and design must fill exactly the rows that value is asked
// for.
template <class Design, class Value>
bool CWarper::FitVector(int rowsPerPoint, int unknowns, Design design, Value value, RVector& x) {
    const int n = u_.size;
    // The two-row designs set only their non-zero entries, so they count on a new matrix starting
    // at zero.
    RMatrix A(rowsPerPoint * n, unknowns);
    RVector b(rowsPerPoint * n);
    for (int i = 0; i < n; ++i) {
        design(A, i, u_(i), v_(i));
        for (int r = 0; r < rowsPerPoint; ++r)
            b(rowsPerPoint * i + r) = value(i, r);
    }
    x.Resize(unknowns);
    if (SolveLeastSquares(A, x, b))
        return true;
    x.Resize(0);
    return false;
}

// Half of r2 ln(r2) equals r2 ln(r), which saves a square root; r = 2 gives about 2.77. At r = 0
// the product would be 0 times minus infinity, a NaN, so the limit 0 is returned instead.
double CThinPlateSplineWarper::Kernel(double dx, double dy) const {
    const double r2 = dx * dx + dy * dy;
    return r2 > kFloatMin ? r2 * std::log(r2) * 0.5 : 0;
}

// The cube of the distance, as r2 times r.
double CNaturalCubicSplineWarper::Kernel(double dx, double dy) const {
    const double r2 = dx * dx + dy * dy;
    return r2 * std::sqrt(r2);
}

double CMarcovSplineWarper::Kernel(double dx, double dy) const {
    return -std::sqrt(dx * dx + dy * dy);
}

// The one kernel here that is not zero at distance 0: it is 1 there and falls to about 0.37 at
// distance 1.
double CExponentialSplineWarper::Kernel(double dx, double dy) const {
    return std::exp(-std::sqrt(dx * dx + dy * dy));
}

// Falls from 0 at the node towards -1 far away, passing -0.5 at distance 1.
double CRationalQuadraticSplineWarper::Kernel(double dx, double dy) const {
    const double r2 = dx * dx + dy * dy;
    return -(r2 / (r2 + 1));
}

// Finds one kernel weight per control point together with an affine part, for x and y separately.
// One solver is tried on each coordinate; if either fails, a second one takes both at once. The
// nodes are kept, since Evaluate needs them beside the weights.
bool CRadialBasisWarper::Fit(const RPoints& source, const RPoints& target) {
    if (!Begin(source, target, 4))
        return false;
    const int n = Count(source);
    RMatrix K(n, n), P(3, n);
    for (int i = 0; i < n; ++i) {
        // The diagonal goes through Kernel too, because the exponential spline gives 1 there.
        K(i, i) = Kernel(0, 0);
        // Kernels depend on distance alone, so K is symmetric and half of it is computed and
        // mirrored.
        for (int j = i + 1; j < n; ++j)
            K(i, j) = K(j, i) = Kernel(u_(i) - u_(j), v_(i) - v_(j));
        P(0, i) = 1;
        P(1, i) = u_(i);
        P(2, i) = v_(i);
    }
    RVector fx(n), fy(n), wx(n), wy(n), ax(3), ay(3);
    for (int i = 0; i < n; ++i) {
        fx(i) = target[static_cast<size_t>(i)].x;
        fy(i) = target[static_cast<size_t>(i)].y;
    }
    // The members are written only once both coordinates are solved, so x and y always come from
    // the same solver.
    if (SolveSaddlePointCG(K, P, fx, wx, ax) && SolveSaddlePointCG(K, P, fy, wy, ay)) {
        weights_.Resize(n, 2);
        affine_.Resize(3, 2);
        for (int i = 0; i < n; ++i) {
            weights_(i, 0) = wx(i);
            weights_(i, 1) = wy(i);
        }
        for (int i = 0; i < 3; ++i) {
            affine_(i, 0) = ax(i);
            affine_(i, 1) = ay(i);
        }
        return true;
    }
    RMatrix T(n, 2);
    for (int i = 0; i < n; ++i) {
        T(i, 0) = fx(i);
        T(i, 1) = fy(i);
    }
    if (SolveSaddlePointEigen(K, P, T, weights_, affine_))
        return true;
    weights_.Resize(0, 0);
    affine_.Resize(0, 0);
    return false;
}

RPoint CRadialBasisWarper::Evaluate(const RPoint& point) const {
    UtilAssert(affine_.rows == 3);
    const double u = NormU(point.x), v = NormV(point.y);
    double X = affine_(0, 0) + affine_(1, 0) * u + affine_(2, 0) * v;
    double Y = affine_(0, 1) + affine_(1, 1) * u + affine_(2, 1) * v;
    // Weight i belongs to node i, so u_ and v_ must still hold the points of the fit in their
    // order.
    for (int i = 0; i < u_.size; ++i) {
        const double k = Kernel(u - u_(i), v - v_(i));
        X += weights_(i, 0) * k;
        Y += weights_(i, 1) * k;
    }
    return {X, Y};
}

// Fits an affine trend, then stores what it misses at each point. Begin has to come first in the
// condition, as FitColumns reads the nodes it fills.
bool CInverseDistanceWarper::Fit(const RPoints& source, const RPoints& target) {
    if (!Begin(source, target, 4) || !FitColumns(target, 3, AffineRow, trend_))
        return false;
    const int n = Count(source);
    residualX_.Resize(n);
    residualY_.Resize(n);
    for (int i = 0; i < n; ++i) {
        residualX_(i) =
            target[static_cast<size_t>(i)].x - (trend_(0, 0) + trend_(1, 0) * u_(i) + trend_(2, 0) * v_(i));
        residualY_(i) =
            target[static_cast<size_t>(i)].y - (trend_(0, 1) + trend_(1, 1) * u_(i) + trend_(2, 1) * v_(i));
    }
    return true;
}

RPoint CInverseDistanceWarper::Evaluate(const RPoint& point) const {
    UtilAssert(trend_.rows == 3);
    const double u = NormU(point.x), v = NormV(point.y);
    double sx = 0, sy = 0, sw = 0;
    for (int i = 0; i < u_.size; ++i) {
        const double du = u - u_(i), dv = v - v_(i);
        // At a control point the squared distance is 0 and the weight becomes about 8.5e37. That
        // outweighs other nodes at ordinary distances, so the result is this node's residual plus
        // the trend, while an infinite weight would give NaN.
        const double w = 1 / std::fmax(du * du + dv * dv, kFloatMin);
        sx += residualX_(i) * w;
        sy += residualY_(i) * w;
        sw += w;
    }
    // The correction is a weighted mean of residuals. The sum sw is positive because a successful
    // fit has at least four nodes.
    return {trend_(0, 0) + trend_(1, 0) * u + trend_(2, 0) * v + sx / sw,
            trend_(0, 1) + trend_(1, 1) * u + trend_(2, 1) * v + sy / sw};
}

// Six points match the six unknowns of each coordinate. The nodes are dropped whether or not the
// solve succeeds.
bool CQuadraticWarper::Fit(const RPoints& source, const RPoints& target) {
    if (!Begin(source, target, 6))
        return false;
    const bool ok = FitColumns(target, 6, QuadraticRow, coeff_);
    DropNodes();
    return ok;
}

RPoint CQuadraticWarper::Evaluate(const RPoint& point) const {
    UtilAssert(coeff_.rows == 6);
    const double u = NormU(point.x), v = NormV(point.y);
    const double t[6] = {1, u, v, u * v, u * u, v * v};
    double X = 0, Y = 0;
    for (int k = 0; k < 6; ++k) {
        X += coeff_(k, 0) * t[k];
        Y += coeff_(k, 1) * t[k];
    }
    return {X, Y};
}

bool CAffineWarper::Fit(const RPoints& source, const RPoints& target) {
    if (!Begin(source, target, 4))
        return false;
    const bool ok = FitColumns(target, 3, AffineRow, coeff_);
    DropNodes();
    return ok;
}

RPoint CAffineWarper::Evaluate(const RPoint& point) const {
    UtilAssert(coeff_.rows == 3);
    const double u = NormU(point.x), v = NormV(point.y);
    return {coeff_(0, 0) + coeff_(1, 0) * u + coeff_(2, 0) * v,
            coeff_(0, 1) + coeff_(1, 1) * u + coeff_(2, 1) * v};
}

bool CSimilarityWarper::Fit(const RPoints& source, const RPoints& target) {
    if (!Begin(source, target, 2))
        return false;
    // x = a + c u + d v, y = b + c v - d u.
    const auto design = [](RMatrix& A, int i, double u, double v) {
        // Columns 0 to 3 stand for a, b, c and d; row 2i is the x equation of point i and row 2i +
        // 1 its y equation. Two points thus give four equations for four unknowns.
        A(2 * i, 0) = 1;
        A(2 * i, 2) = u;
        A(2 * i, 3) = v;
        A(2 * i + 1, 1) = 1;
        A(2 * i + 1, 2) = v;
        A(2 * i + 1, 3) = -u;
    };
    const bool ok = FitVector(2, 4, design, TargetXThenY(target), coeff_);
    DropNodes();
    return ok;
}

RPoint CSimilarityWarper::Evaluate(const RPoint& point) const {
    UtilAssert(coeff_.size == 4);
    const double u = NormU(point.x), v = NormV(point.y);
    return {coeff_(0) + coeff_(2) * u + coeff_(3) * v, coeff_(1) - coeff_(3) * u + coeff_(2) * v};
}

bool CAxisScaleWarper::Fit(const RPoints& source, const RPoints& target) {
    if (!Begin(source, target, 2))
        return false;
    // Each axis on its own: x = a + s u, y = b + t v.
    coeff_.Resize(2, 2);
    bool ok = true;
    // The nodes serve both passes, so they are dropped only after the loop. A failure on x skips
    // y, and the whole matrix is then emptied.
    for (int axis = 0; axis < 2 && ok; ++axis) {
        const auto design = [axis](RMatrix& A, int i, double u, double v) {
            A(i, 0) = 1;
            A(i, 1) = axis == 0 ? u : v;
        };
        const auto value = [&target, axis](int i, int) {
            return axis == 0 ? target[static_cast<size_t>(i)].x : target[static_cast<size_t>(i)].y;
        };
        RVector x(2);
        ok = FitVector(1, 2, design, value, x);
        coeff_(0, axis) = ok ? x(0) : 0;
        coeff_(1, axis) = ok ? x(1) : 0;
    }
    if (!ok)
        coeff_.Resize(0, 0);
    DropNodes();
    return ok;
}

RPoint CAxisScaleWarper::Evaluate(const RPoint& point) const {
    UtilAssert(coeff_.rows == 2);
    return {coeff_(0, 0) + coeff_(1, 0) * NormU(point.x), coeff_(0, 1) + coeff_(1, 1) * NormV(point.y)};
}

bool CUniformScaleWarper::Fit(const RPoints& source, const RPoints& target) {
    if (!Begin(source, target, 2))
        return false;
    // x = a + s u, y = b + s v.
    const auto design = [](RMatrix& A, int i, double u, double v) {
        // Both rows of a point use column 2, which ties x and y to a single scale s.
        A(2 * i, 0) = 1;
        A(2 * i, 2) = u;
        A(2 * i + 1, 1) = 1;
        A(2 * i + 1, 2) = v;
    };
    const bool ok = FitVector(2, 3, design, TargetXThenY(target), coeff_);
    DropNodes();
    return ok;
}

RPoint CUniformScaleWarper::Evaluate(const RPoint& point) const {
    UtilAssert(coeff_.size == 3);
    return {coeff_(0) + coeff_(2) * NormU(point.x), coeff_(1) + coeff_(2) * NormV(point.y)};
}

// The mean difference is the least-squares shift, so no solver and no normalisation is needed and
// one point is enough. Differences of 2 and 4 in x give a shift of 3.
bool CTranslationWarper::Fit(const RPoints& source, const RPoints& target) {
    UtilAssert(source.size() == target.size());
    const int n = Count(source);
    if (n < 1)
        return false;
    double sx = 0, sy = 0;
    for (int i = 0; i < n; ++i) {
        sx += target[static_cast<size_t>(i)].x - source[static_cast<size_t>(i)].x;
        sy += target[static_cast<size_t>(i)].y - source[static_cast<size_t>(i)].y;
    }
    shiftX_ = sx / n;
    shiftY_ = sy / n;
    return true;
}

// The caller owns the new object and must fit it before calling Evaluate, except for the
// translation, which starts as a zero shift, and the identity.
CWarper* MakeWarper(int method) {
    switch (method) {
    case WARP_THIN_PLATE_SPLINE:
        return new CThinPlateSplineWarper;
    case WARP_NATURAL_CUBIC_SPLINE:
        return new CNaturalCubicSplineWarper;
    case WARP_MARCOV_SPLINE:
        return new CMarcovSplineWarper;
    case WARP_EXPONENTIAL_SPLINE:
        return new CExponentialSplineWarper;
    case WARP_RATIONAL_QUADRATIC_SPLINE:
        return new CRationalQuadraticSplineWarper;
    case WARP_INVERSE_DISTANCE_SQUARED:
        return new CInverseDistanceWarper;
    case WARP_QUADRATIC:
        return new CQuadraticWarper;
    case WARP_AFFINE:
        return new CAffineWarper;
    case WARP_SIMILARITY:
        return new CSimilarityWarper;
    case WARP_AXIS_SCALE:
        return new CAxisScaleWarper;
    case WARP_UNIFORM_SCALE:
        return new CUniformScaleWarper;
    case WARP_TRANSLATION:
        return new CTranslationWarper;
    case WARP_IDENTITY:
        return new CIdentityWarper;
    default:
        return nullptr;
    }
}
