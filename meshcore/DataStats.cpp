// The data set's statistics: counts, univariate statistics of X, Y and Z,
// nearest-neighbour separations, and the least-squares plane. Each family is
// computed on first request and cached until the lists change.
#include <meshcore/Data.h>

#include "Constants.h"
#include "DataOrder.h"
#include "NearestNeighbor.h"
#include "Utility.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace grd {

namespace {

const char kNeighborCaption[] = "正在计算最近邻点统计， 请务必耐心等待...";

// Copies one coordinate of each point, in list order, into a scratch vector, so whatever `Compute`
// does with its input cannot disturb the points themselves.
template <class Coordinate>
void ComputeOf(const std::vector<CDatum>& points, Coordinate coordinate, CUnivariateStats& stats) {
    std::vector<double> values(points.size());
    std::transform(points.begin(), points.end(), values.begin(), coordinate);
    stats.Compute(values);
}

} // namespace

// One pass over each list. Original points are counted in both, since a removed point may be
// original too; retained, artificial and active points are looked for only in the active list, and
// excluded, superseded and deleted ones only in the removed list.
void CData::ComputeCountStats() {
    // The counters below only add, so a recount without this reset would pile onto the previous
    // totals.
    counts = CountBlock{};
    for (const CDatum& point : points) {
        counts.original += point.IsOriginal() ? 1 : 0;
        counts.artificial += point.IsArtificial() ? 1 : 0;
        // A positive group number marks the member of a duplicate group that stayed in the active
        // list; deleted members carry the same number negated.
        counts.retained += (point.group > 0 && point.IsValid()) ? 1 : 0;
        counts.active += point.IsActive() ? 1 : 0;
    }
    for (const CDatum& point : removed) {
        counts.original += point.IsOriginal() ? 1 : 0;
        counts.excluded += point.IsExcluded() ? 1 : 0;
        counts.superseded += point.IsSuperseded() ? 1 : 0;
        if (point.IsDeleted()) {
            ++counts.deleted;
            // Takes the highest group number, not the number of distinct groups: deleted points
            // with groups -1, -3 and -3 give 3. The report uses it as the upper bound when it
            // gathers the groups.
            counts.dupGroups = std::max(counts.dupGroups, -point.group);
        }
    }
    validity |= kCountsValid;
}

// X, Y and Z share one validity bit, so they are computed together. An empty list is cleared and
// marked valid as well, which keeps the accessors from coming back here on every call.
void CData::ComputeUnivariateStats() {
    if (points.empty()) {
        xStats.Clear();
        yStats.Clear();
        zStats.Clear();
    } else {
        ComputeOf(
            points, [](const CDatum& p) { return p.x; }, xStats);
        ComputeOf(
            points, [](const CDatum& p) { return p.y; }, yStats);
        ComputeOf(
            points, [](const CDatum& p) { return p.z; }, zStats);
    }
    validity |= kUnivariateValid;
}

// Sorts the active list in place, so the first call of an S, D, Lambda, ClarkEvans or Skellam
// accessor can move points: indices into the list, or pointers to its elements, taken earlier may
// then refer to different points.
void CData::ComputeNeighborStats() {
    // A single point has no neighbour. The three randomness values become 0 here, while a
    // degenerate area further down gives -1.
    if (points.size() < 2) {
        sStats.Clear();
        dStats.Clear();
        lambda = clarkEvans = skellam = 0;
        validity |= kNeighborValid;
        return;
    }

    CProgress progress(kNeighborCaption, 2);
    // The search needs the list in (x, y, z, id) order; this reorders the
    // points without changing them, so the sorted state stays what it was.
    if (!std::is_sorted(points.begin(), points.end(), kDatumLess))
        std::stable_sort(points.begin(), points.end(), kDatumLess);

    const int n = static_cast<int>(points.size());
    std::vector<double> separation, dz;
    NearestNeighbors(points, separation, dz, [&](size_t i) { progress.SetProgress(static_cast<int>(i), n); });
    sStats.Compute(separation);
    dStats.Compute(dz);

    // The range accessors bring the univariate family up to date themselves, so this needs no
    // check of its bit. The area is that of the bounding rectangle, and it is 0 when all points
    // share one X or one Y.
    const double area = XRange() * YRange();
    if (area <= DBL_MIN) {
        lambda = clarkEvans = skellam = -1;
    } else {
        // Points per unit area: 100 points in a 10 x 10 rectangle give 1. A mean separation of 0.5
        // then makes clarkEvans 2 * 1 * 0.5 = 1, the value expected of a random pattern; clustered
        // points give less.
        lambda = n / area;
        clarkEvans = 2 * std::sqrt(lambda) * sStats.Mean;
        skellam = 2 * n * lambda * std::numbers::pi * sStats.MeanSquare;
    }
    validity |= kNeighborValid;
}

namespace {

// Sums of products of the deviations from the means.
struct CentredSums {
    // Kept as a double so that the divisions and products with it are done in floating point.
    double n = 0;
    double mx = 0, my = 0, mz = 0;
    double xx = 0, yy = 0, zz = 0, xy = 0, xz = 0, yz = 0;
};

// Two passes: mx, my and mz first hold plain sums, then the means that the second pass subtracts.
// The list must not be empty, because the sums are divided by its size; the caller returns earlier
// for fewer than three points.
CentredSums Centre(const std::vector<CDatum>& points) {
    CentredSums s;
    s.n = static_cast<double>(points.size());
    for (const CDatum& p : points) {
        s.mx += p.x;
        s.my += p.y;
        s.mz += p.z;
    }
    s.mx /= s.n;
    s.my /= s.n;
    s.mz /= s.n;
    for (const CDatum& p : points) {
        const double dx = p.x - s.mx, dy = p.y - s.my, dz = p.z - s.mz;
        s.xx += dx * dx;
        s.yy += dy * dy;
        s.zz += dz * dz;
        s.xy += dx * dy;
        s.xz += dx * dz;
        s.yz += dy * dz;
    }
    return s;
}

// Gives 0 instead of dividing by zero when either quantity does not vary, for example when all Z
// are equal.
double Correlation(double covariance, double deviation1, double deviation2) {
    const double product = deviation1 * deviation2;
    return product <= DBL_MIN ? 0 : covariance / product;
}

// Also turns a negative radicand into 0 instead of NaN, which happens when MSE holds its -1
// marker.
double RootOrZero(double radicand) {
    return radicand <= DBL_MIN ? 0 : std::sqrt(radicand);
}

} // namespace

// The plane Z = A*X + B*Y + C by least squares. The normal equations are
// solved in coordinates relative to the means: the textbook sums of raw
// products lose every digit for map coordinates of a few hundred kilometres.
// Their determinant is n times the determinant of the centred 2 x 2 system.
void CData::ComputeMultivariateStats() {
    // The standard deviations are read straight from xStats, yStats and zStats below, not through
    // accessors, so they must be made current here.
    if ((validity & kUnivariateValid) == 0)
        ComputeUnivariateStats();
    multi = MultivariateBlock{};
    auto& m = multi;
    auto clearPlane = [&m] {
        m.A = m.B = m.C = m.ABCorrelation = m.ACCorrelation = m.BCCorrelation = 0;
        m.AStdDev = m.BStdDev = m.CStdDev = m.SSR = m.SSE = m.SST = m.MSR = m.MSE = m.F = m.R2 = -1;
    };
    // Set before the early returns, so a data set without a plane reports coefficients of 0 and
    // fit statistics of -1.
    clearPlane();
    if (points.size() < 3) {
        validity |= kMultivariateValid;
        return;
    }

    const CentredSums s = Centre(points);
    // Divides by n, not n - 1. The correlations below stay within -1 and 1 only as long as
    // StandardDeviation uses the same divisor.
    m.XYCovariance = s.xy / s.n;
    m.XZCovariance = s.xz / s.n;
    m.YZCovariance = s.yz / s.n;
    m.XYCorrelation = Correlation(m.XYCovariance, xStats.StandardDeviation, yStats.StandardDeviation);
    m.XZCorrelation = Correlation(m.XZCovariance, xStats.StandardDeviation, zStats.StandardDeviation);
    m.YZCorrelation = Correlation(m.YZCovariance, yStats.StandardDeviation, zStats.StandardDeviation);

    // Zero when the points lie on one line in X and Y: (0,0), (1,1), (2,2) give 2 * 2 - 2 * 2 = 0,
    // and no unique plane exists. The covariances and correlations already stored are kept in that
    // case.
    const double d2 = s.xx * s.yy - s.xy * s.xy;
    if (std::fabs(s.n * d2) < kNearZero) {
        validity |= kMultivariateValid;
        return;
    }

    // Cramer's rule on the centred 2 x 2 system. For Z = 1, 3, 4 at (0,0), (1,0), (0,1): xx = yy =
    // 2/3, xy = -1/3, xz = 1/3, yz = 4/3 and d2 = 1/3, so A = 2 and B = 3.
    m.A = (s.xz * s.yy - s.yz * s.xy) / d2;
    m.B = (s.yz * s.xx - s.xz * s.xy) / d2;
    // The fitted plane passes through the mean point, which yields C; in the same example 8/3 -
    // 2/3 - 1 = 1.
    m.C = s.mz - m.A * s.mx - m.B * s.my;

    double sse = 0;
    for (const CDatum& p : points) {
        // Uses deviations from the means, so C drops out and large map coordinates do not cost
        // digits here either.
        const double residual = (p.z - s.mz) - m.A * (p.x - s.mx) - m.B * (p.y - s.my);
        sse += residual * residual;
    }
    m.SSE = sse;
    m.SST = s.zz;
    m.SSR = m.SST - m.SSE;
    m.MSR = m.SSR / 2;
    // Three coefficients leave n - 3 degrees of freedom, so three points have no error estimate
    // and get -1.
    m.MSE = points.size() < 4 ? -1 : m.SSE / (s.n - 3);
    // Equals MSR / MSE: with n = 13, SSR = 80 and SSE = 20 it is 4 * 10 / 2 = 20. An exact fit has
    // no finite F and gives -1.
    m.F = m.SSE <= DBL_MIN ? -1 : (m.SSR / m.SSE) * (s.n - 3) / 2;
    m.R2 = m.SST <= DBL_MIN ? -1 : 1 - m.SSE / m.SST;

    // The inverse of the normal matrix, whose product with MSE is the
    // covariance matrix of (A, B, C).
    const double invAA = s.yy / d2;
    const double invBB = s.xx / d2;
    // Follows from C = mz - A * mx - B * my: 1/n for the mean of Z, plus the A and B terms
    // weighted by the means. invAC and invBC come from the same relation, so a change to one must
    // be carried to the others.
    const double invCC = 1 / s.n + (s.mx * s.mx * s.yy - 2 * s.mx * s.my * s.xy + s.my * s.my * s.xx) / d2;
    const double invAB = -s.xy / d2;
    const double invAC = (s.my * s.xy - s.mx * s.yy) / d2;
    const double invBC = (s.mx * s.xy - s.my * s.xx) / d2;
    // With MSE at -1 the radicands are negative, so all three deviations become 0, and the
    // parameter correlations after them too.
    m.AStdDev = RootOrZero(m.MSE * invAA);
    m.BStdDev = RootOrZero(m.MSE * invBB);
    m.CStdDev = RootOrZero(m.MSE * invCC);
    m.ABCorrelation = Correlation(invAB * m.MSE, m.BStdDev, m.AStdDev);
    m.ACCorrelation = Correlation(invAC * m.MSE, m.CStdDev, m.AStdDev);
    m.BCCorrelation = Correlation(invBC * m.MSE, m.CStdDev, m.BStdDev);
    validity |= kMultivariateValid;
}

// The accessors: each brings its family up to date, then reads the cache.
#define GRD_CACHED(TYPE, NAME, BIT, COMPUTE, VALUE)                                                          \
    TYPE CData::NAME() {                                                                                     \
        if ((validity & (BIT)) == 0)                                                                         \
            COMPUTE();                                                                                       \
        return VALUE;                                                                                        \
    }

#define GRD_COUNT(NAME, FIELD) GRD_CACHED(int, NAME, kCountsValid, ComputeCountStats, counts.FIELD)
// The first count requested walks both lists; the others then read the cache until the counts bit
// is cleared.
GRD_COUNT(nActive, active)
GRD_COUNT(nOriginal, original)
GRD_COUNT(nExcluded, excluded)
GRD_COUNT(nDeleted, deleted)
GRD_COUNT(nRetained, retained)
GRD_COUNT(nArtificial, artificial)
GRD_COUNT(nSuperseded, superseded)
GRD_COUNT(nDupGroup, dupGroups)

#define GRD_UNIVARIATE(P, STATS, BIT, COMPUTE)                                                               \
    GRD_CACHED(double, P##Minimum, BIT, COMPUTE, STATS.Minimum)                                              \
    GRD_CACHED(double, P##LowerQuartile, BIT, COMPUTE, STATS.LowerQuartile)                                  \
    GRD_CACHED(double, P##Median, BIT, COMPUTE, STATS.Median)                                                \
    GRD_CACHED(double, P##UpperQuartile, BIT, COMPUTE, STATS.UpperQuartile)                                  \
    GRD_CACHED(double, P##Maximum, BIT, COMPUTE, STATS.Maximum)                                              \
    GRD_CACHED(double, P##Midrange, BIT, COMPUTE, STATS.Midrange)                                            \
    GRD_CACHED(double, P##Range, BIT, COMPUTE, STATS.Range)                                                  \
    GRD_CACHED(double, P##InterQuartileRange, BIT, COMPUTE, STATS.InterQuartileRange)                        \
    GRD_CACHED(double, P##MedianAbsDev, BIT, COMPUTE, STATS.MedianAbsDev)                                    \
    GRD_CACHED(double, P##Mean, BIT, COMPUTE, STATS.Mean)                                                    \
    GRD_CACHED(double, P##TrimMean, BIT, COMPUTE, STATS.TrimMean)                                            \
    GRD_CACHED(double, P##StandardDeviation, BIT, COMPUTE, STATS.StandardDeviation)                          \
    GRD_CACHED(double, P##Variance, BIT, COMPUTE, STATS.Variance)                                            \
    GRD_CACHED(double, P##CoefVariation, BIT, COMPUTE, STATS.CoefVariation)                                  \
    GRD_CACHED(double, P##CoefSkewness, BIT, COMPUTE, STATS.CoefSkewness)                                    \
    GRD_CACHED(double, P##MeanSquare, BIT, COMPUTE, STATS.MeanSquare)                                        \
    GRD_CACHED(double, P##RootMeanSquare, BIT, COMPUTE, STATS.RootMeanSquare)                                \
    GRD_CACHED(int, P##nCells, BIT, COMPUTE, STATS.nCells)                                                   \
    GRD_CACHED(const std::vector<int>&, P##Cells, BIT, COMPUTE, STATS.cells)

GRD_UNIVARIATE(X, xStats, kUnivariateValid, ComputeUnivariateStats)
GRD_UNIVARIATE(Y, yStats, kUnivariateValid, ComputeUnivariateStats)
GRD_UNIVARIATE(Z, zStats, kUnivariateValid, ComputeUnivariateStats)
GRD_UNIVARIATE(S, sStats, kNeighborValid, ComputeNeighborStats)
GRD_UNIVARIATE(D, dStats, kNeighborValid, ComputeNeighborStats)

#define GRD_NEIGHBOR(NAME, FIELD) GRD_CACHED(double, NAME, kNeighborValid, ComputeNeighborStats, FIELD)
GRD_NEIGHBOR(Lambda, lambda)
GRD_NEIGHBOR(ClarkEvans, clarkEvans)
GRD_NEIGHBOR(Skellam, skellam)

#define GRD_PLANE(NAME) GRD_CACHED(double, NAME, kMultivariateValid, ComputeMultivariateStats, multi.NAME)
GRD_PLANE(A)
GRD_PLANE(AStdDev)
GRD_PLANE(B)
GRD_PLANE(BStdDev)
GRD_PLANE(C)
GRD_PLANE(CStdDev)
GRD_PLANE(SSR)
GRD_PLANE(SSE)
GRD_PLANE(SST)
GRD_PLANE(MSR)
GRD_PLANE(MSE)
GRD_PLANE(F)
GRD_PLANE(R2)
GRD_PLANE(ABCorrelation)
GRD_PLANE(ACCorrelation)
GRD_PLANE(BCCorrelation)
GRD_PLANE(XYCovariance)
GRD_PLANE(XZCovariance)
GRD_PLANE(YZCovariance)
GRD_PLANE(XYCorrelation)
GRD_PLANE(XZCorrelation)
GRD_PLANE(YZCorrelation)

} // namespace grd
