// The frame every gridding method shares: entry checks, work arrays, node
// positions, storing an estimate into the host's grid, the exclusion test of
// the cross-validation and its loop over the validation points with a search.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>
#include <meshcore/Geometry.h>
#include <meshcore/Grid.h>

#include "Utility.h"

namespace grd {

class CSearchEngine;

// The most rows (and columns) a method fills.
inline constexpr int kMaxMethodDimension = 9999;
inline constexpr double kTwoTo52 = 4503599627370496.0;
inline const char* const kNoValidationPoints = "没有选择验证的数据点 .........";

// ---- entry checks ----
// Macros rather than functions, so that a failed check names the method's
// own source file and line.

// A number of rows or columns a method takes: least (1, or a method's own
// floor) to kMaxMethodDimension.
inline bool IsMethodDimension(int n, int least = 1) {
    return n >= least && n <= kMaxMethodDimension;
}

// Rows, columns and limits: 1..9999 each, limits not reversed (equal pass, a NaN fails).
#define GRD_CHECK_GRID_GEOMETRY(grid)                                                                        \
    do {                                                                                                     \
        GRD_ASSERT(::grd::IsMethodDimension((grid).GetNRow()));                                              \
        GRD_ASSERT(::grd::IsMethodDimension((grid).GetNCol()));                                              \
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

// ---- work arrays ----

// A zero-filled array of numbers, for per-node work.
template <class T> class NumArray {
public:
    explicit NumArray(int n = 0) : count(n > 0 ? n : 0), allocated(count), elements(new T[count]()) {}
    ~NumArray() { delete[] elements; }
    NumArray(const NumArray&) = delete;
    NumArray& operator=(const NumArray&) = delete;

    int Fill(T value) {
        std::fill(elements, elements + count, value);
        return count;
    }
    int Count() const { return count; }
    T& operator[](int i) { return elements[i]; }
    const T& operator[](int i) const { return elements[i]; }
    T* Elements() { return elements; }

private:
    int count;
    int allocated;
    T* elements;
};

// rows x cols numbers stored row by row.
template <class T> class NumArray2 {
public:
    NumArray2(int rows, int cols) : rows(rows), cols(cols), a(rows * cols) {}
    T& operator()(int r, int c) { return a[r * cols + c]; }
    const T& operator()(int r, int c) const { return a[r * cols + c]; }
    T* Row(int r) { return a.Elements() + static_cast<long>(r) * cols; }
    int Fill(T value) { return a.Fill(value); }
    int Rows() const { return rows; }
    int Cols() const { return cols; }

private:
    int rows;
    int cols;
    NumArray<T> a;
};

// ---- node positions ----
// Three formulas for one position, kept apart because they round
// differently and each method's grids are pinned to the bit:
// - NodeCoordinate divides k * (hi - lo) by n - 1 for every node;
// - NodeSpacing gives the spacing, (hi - lo) / (n - 1), that a method adds
//   up or multiplies by k itself;
// - NodeBetween weighs both limits, which puts the last node exactly on hi.
// Each puts a single node (or equal limits) at lo.

inline double NodeCoordinate(double lo, double hi, int k, int n) {
    return n > 1 ? lo + k * (hi - lo) / (n - 1) : lo;
}

inline double NodeSpacing(double lo, double hi, int n) {
    return n > 1 ? (hi - lo) / (n - 1) : 0.0;
}

inline double NodeBetween(double lo, double hi, int k, int n) {
    return n > 1 ? (k * hi + (n - 1 - k) * lo) / (n - 1) : lo;
}

// ---- data and nodes ----

// Keeps, in order, the points whose id is not 0; returns the new end.
inline std::vector<CDatum>::iterator RemoveInactiveData(std::vector<CDatum>& points) {
    return std::remove_if(points.begin(), points.end(), [](const CDatum& d) { return d.id == 0; });
}

// Drops, keeping the order of the rest, the points with id 0 and those
// `excluded` rejects (a cross-validation point's exclusion rule).
template <typename Excluded> void RemoveExcludedData(std::vector<CDatum>& points, Excluded excluded) {
    points.erase(std::remove_if(points.begin(), points.end(),
                                [&](const CDatum& d) { return d.id == 0 || excluded(d); }),
                 points.end());
}

// Gives the grid its node buffer when the caller left it without one.
inline void EnsureNodes(CGrid& grid) {
    if (grid.GetData() == nullptr)
        grid.Allocate(grid.GetNRow(), grid.GetNCol());
}

// Writes one estimate: magnitudes below DBL_MIN as 0, values at or above the
// blank value as blank; z range kept in lo/hi.
inline void StoreNode(CGrid& grid, int row, int col, double z) {
    if (std::fabs(z) < DBL_MIN)
        z = 0;
    if (!(z < grid.GetBlankVal()))
        z = grid.GetBlankVal();
    grid.SetNode(row, col, z);
}

// ---- cross-validation ----

// The validation datum itself, or a datum inside the closed exclusion rectangle.
inline bool IsExcludedClosed(const CDatum& d, const CResult& r, const CCrossValidationRules& rules) {
    return d.id == r.ID() ||
           (std::fabs(d.x - r.X()) <= rules.xExclusion && std::fabs(d.y - r.Y()) <= rules.yExclusion);
}

// The same with the open rectangle, as the kriging and radial basis search
// validations have it.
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

// How a method's cross-validation with a search treats a validation point:
// search for its neighbours (the search refuses: a search failure), drop
// the excluded data (fewer than minimumData left: a data failure), estimate
// from the rest (refused: an interpolation failure), then report progress.
struct SearchValidation {
    int minimumData;
    // The exclusion rectangle without its edges: a datum exactly at the
    // exclusion distance stays in.
    bool openExclusion;
    // Whether a point that failed in the search, or in the estimate, still
    // reports its progress; the methods differ here.
    bool progressAfterSearchFailure;
    bool progressAfterEstimateFailure;
};

// The estimate at `at` from the data left; false when there is none. count
// arrives as the number of data and is what the result records.
using SearchEstimator =
    std::function<bool(const RPoint& at, const std::vector<CDatum>& points, double& estimate, int& count)>;

// Every validation point in turn; false when the host cancelled.
bool CrossValidateWithSearch(CResults& results, const CCrossValidationRules& rules, CSearchEngine& engine,
                             CProgress& progress, const SearchValidation& how,
                             const SearchEstimator& estimator);

} // namespace grd
