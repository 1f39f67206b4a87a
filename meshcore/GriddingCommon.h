// Entry checks, node positions and the exclusion test that the scattered-data
// methods share (nearest neighbour, moving average, triangulation, natural
// neighbour, modified Shepard, radial basis functions, polynomial regression).
#pragma once

#include <cfloat>
#include <cmath>

#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>
#include <meshcore/Grid.h>

#include "Utility.h"

namespace grd {

inline constexpr int kMaxMethodDimension = 9999;
inline constexpr double kTwoTo52 = 4503599627370496.0;
inline const char* const kNoValidationPointsText = "没有选择验证的数据点 .........";

// Rows, columns and limits: 1..9999 each, limits not reversed (equal pass, a NaN fails).
#define GRD_CHECK_GRID_GEOMETRY(grid)                                                                        \
    do {                                                                                                     \
        GRD_ASSERT((grid).GetNRow() >= 1);                                                                   \
        GRD_ASSERT((grid).GetNRow() <= ::grd::kMaxMethodDimension);                                          \
        GRD_ASSERT((grid).GetNCol() >= 1);                                                                   \
        GRD_ASSERT((grid).GetNCol() <= ::grd::kMaxMethodDimension);                                          \
        GRD_ASSERT((grid).GetXMax() >= (grid).GetXMin());                                                    \
        GRD_ASSERT((grid).GetYMax() >= (grid).GetYMin());                                                    \
    } while (0)

// At least 3 active data that do not lie on one line.
#define GRD_CHECK_ACTIVE_DATA(data)                                                                          \
    do {                                                                                                     \
        GRD_ASSERT((data).nActive() >= 3);                                                                   \
        GRD_ASSERT(!(data).AreCollinear(DBL_EPSILON));                                                       \
    } while (0)

// The anisotropy of a method: an angle within one turn either way, a ratio
// above DBL_EPSILON and below 2^52.
#define GRD_CHECK_ANISOTROPY(angle, ratio)                                                                   \
    do {                                                                                                     \
        GRD_ASSERT((angle) >= -360);                                                                         \
        GRD_ASSERT((angle) <= 360);                                                                          \
        GRD_ASSERT((ratio) > DBL_EPSILON);                                                                   \
        GRD_ASSERT((ratio) < ::grd::kTwoTo52);                                                               \
    } while (0)

// The position of node k of n between lo and hi, the spacing added to lo. A
// single node (or equal limits) lies at lo: the spacing is 0 there.
inline double NodeSpacing(double lo, double hi, int n) {
    return n > 1 ? (hi - lo) / (n - 1) : 0.0;
}

// The same position as a weighted mean of both limits, which puts the last
// node exactly on hi.
inline double NodeBetween(double lo, double hi, int k, int n) {
    return n > 1 ? (k * hi + (n - 1 - k) * lo) / (n - 1) : lo;
}

// Gives the grid its node buffer when the caller left it without one.
inline void EnsureNodes(CGrid& grid) {
    if (grid.GetData() == nullptr)
        grid.Allocate(grid.GetNRow(), grid.GetNCol());
}

// The validation datum itself, or a datum inside the closed exclusion rectangle.
inline bool IsExcludedClosed(const CDatum& d, const CResult& r, const CCrossValidationRules& rules) {
    return d.id == r.ID() ||
           (std::fabs(d.x - r.X()) <= rules.xExclusion && std::fabs(d.y - r.Y()) <= rules.yExclusion);
}

// The same with the open rectangle, as the radial basis search validation has it.
inline bool IsExcludedOpen(const CDatum& d, const CResult& r, const CCrossValidationRules& rules) {
    return d.id == r.ID() ||
           (std::fabs(d.x - r.X()) < rules.xExclusion && std::fabs(d.y - r.Y()) < rules.yExclusion);
}

// Stores an estimate and its residual with the count of data used.
inline void SetEstimate(CResult& r, double e, int count) {
    r.E(e);
    r.R(e - r.Z());
    r.N(count);
}

} // namespace grd
