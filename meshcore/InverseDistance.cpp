/*
 * Estimates values at grid nodes, or at data points for cross-validation, as weighted means in
 * which a datum counts for less the farther away it lies. Both entry points check their arguments,
 * copy the search, build the fault lines and then pick a worker by search type and, for grids, by
 * whether there are faults. A worker sets up its distance and weighting before its loop,
 * accumulates the sums for each target, and writes a blank or deactivates the result where the
 * sums give no estimate. False comes back when a build fails or the progress object asks to stop,
 * and whatever was stored by then stays.
 */
#include <meshcore/InverseDistance.h>

#include <cfloat>
#include <cmath>
#include <memory>

#include <meshcore/Anisotropy.h>
#include <meshcore/FaultModel.h>
#include <meshcore/SpatialDomain.h>

#include "Constants.h"
#include "GriddingCommon.h"
#include "InverseDistanceSums.h"
#include "RowWorkers.h"
#include "SearchEngine.h"
#include "Utility.h"

namespace grd {

namespace {

constexpr double kMaxExponent = 4503599627370496.0; // 2^52

const char* const kCaptionGrid = "正在使用反距离方法进行网格化......";
const char* const kCaptionGridFill = "正在使用反距离方法进行网格化 : 正在填充网格 ........";
const char* const kCaptionSearch = "正在使用带一个扇区搜索的反距离方法进行网格化 ..........";
const char* const kCaptionSearchFill =
    "正在使用带一个扇区搜索的反距离方法进行网格化 : 正在填充网格， 请等待.....";
const char* const kCaptionCrossValidate = "正在使用反距离方法进行交叉验证， 等待.....";

// Distances of the method (its own anisotropy, around the faults when there are any).
class MethodDistance {
public:
    // The faults flag selects the distance for the object's whole life. With it set, Build has to
    // succeed before the first call, since the distances then come from domain; without it, calls
    // use metric alone.
    MethodDistance(const CAnisotropy& metric, bool faults) : metric(metric), faults(faults) {}
    bool Build(const CFaultLines& lines) { return domain.Build(metric, lines); }
    double operator()(const RPoint& p, double x, double y) {
        return faults ? domain.Distance(p, RPoint(x, y)) : metric.Distance2(x - p.x, y - p.y);
    }

private:
    CAnisotropy metric;
    bool faults;
    CSpatialDomain domain;
};

// ---- checks ----

void CheckData(CData& data) {
    GRD_ASSERT(data.nActive() >= 3);
    GRD_ASSERT(!data.AreCollinear(DBL_EPSILON));
}

// The checks after the search, shared by the grid and the cross-validation.
void CheckParameters(CData& data, const CSearch& search, double power, double smoothing, double angle,
                     double ratio, const CFaultLines& lines, const CBreakLines& breaklines) {
    // Written as conditions that must hold, so a NaN power fails too, as every comparison with NaN
    // is false. The same goes for the smoothing, angle and ratio below.
    GRD_ASSERT(power > DBL_EPSILON && power < kMaxExponent);
    const double range = std::max(data.XRange(), data.YRange());
    // The limit scales with the larger side of the data's extent: data 10 wide and 4 high allow a
    // smoothing up to 10000.
    GRD_ASSERT(smoothing >= 0 && smoothing <= 1000 * range);
    GRD_ASSERT(angle >= -360 && angle <= 360);
    GRD_ASSERT(ratio > DBL_EPSILON && ratio < kMaxExponent);
    GRD_ASSERT(lines.IsValid());
    GRD_ASSERT(breaklines.IsValid());
    // Breaklines reach the estimates only through the search engine; the workers for search type 0
    // don't even take them as an argument.
    GRD_ASSERT(breaklines.IsEmpty() || search.type != 0);
}

struct Params {
    double power, smoothing, angle, ratio;
};

// ---- grid workers ----

// Row by row, each node's sums over all data at once: the data stay in the
// cache. Large grids spread their rows over threads, into a buffer the
// calling thread stores from. The progress is polled once a row, or with
// threads once a row of the calling thread's own.
bool GridAllData(CGrid& grid, CData& data, const Params& pr) {
    CProgress progress(kCaptionGrid);
    progress.Start();
    const CAnisotropy metric(pr.angle, pr.ratio);
    const Weighting weighting(pr.power, pr.smoothing, pr.ratio, false);
    progress.SetText(kCaptionGridFill);

    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    const double yMin = grid.GetYMin(), yMax = grid.GetYMax(), blank = grid.GetBlankVal();
    const PointColumns points(data.Points());
    std::vector<double> nodeX(nCol);
    for (int j = 0; j < nCol; ++j)
        nodeX[j] = NodeCoordinate(grid.GetXMin(), grid.GetXMax(), j, nCol);

    // The cost of a row is its node count times the data count, multiplied as doubles because the
    // product can exceed an int: 100000 columns and 50000 points make 5e9.
    const int workers =
        RowWorkerCount(nRow, static_cast<double>(nCol) * static_cast<double>(points.x.size()));
    std::vector<CRowSums> rows;
    // One CRowSums for each worker, because Compute writes its sums and per-point columns into the
    // object itself; two threads sharing one would overwrite each other's row.
    rows.reserve(workers);
    for (int k = 0; k < workers; ++k)
        rows.emplace_back(points, metric, weighting, nodeX);
    std::vector<std::vector<double>> sumW(workers), sumWZ(workers);
    // A lone worker reuses a single row, as i % 1 is 0, so finish has to store each row before the
    // next compute overwrites it. With more workers i % nRow is i: every row has its own slot, and
    // rows may be computed in any order without locking.
    const int bufferRows = workers == 1 ? 1 : nRow;
    std::vector<double> estimates(static_cast<size_t>(bufferRows) * nCol);

    const auto compute = [&](int worker, int i) {
        const std::vector<double>& w = sumW[worker];
        const std::vector<double>& wz = sumWZ[worker];
        rows[worker].Compute(NodeCoordinate(yMin, yMax, i, nRow), sumW[worker], sumWZ[worker]);
        double* e = estimates.data() + static_cast<size_t>(i % bufferRows) * nCol;
        // A NaN weight sum fails the comparison as well, so such a node becomes blank, like one
        // whose weights have all but vanished.
        for (int j = 0; j < nCol; ++j)
            e[j] = w[j] > kNearZero ? wz[j] / w[j] : blank;
    };
    // Stores the half-open range of rows from first up to last: 4 and 7 store rows 4, 5 and 6 and
    // report row 6. The grid is written only here, never in compute, and the result tells RunRows
    // whether to go on.
    const auto finish = [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const double* e = estimates.data() + static_cast<size_t>(i % bufferRows) * nCol;
            for (int j = 0; j < nCol; ++j)
                StoreNode(grid, i, j, e[j]);
        }
        return progress.SetProgress(last - 1, nRow);
    };
    return RunRows(nRow, workers, compute, finish);
}

// Runs on the calling thread alone, measuring every datum from every node through the domain, so
// the time grows with nodes times data.
bool GridFaults(CGrid& grid, CData& data, const Params& pr, const CFaultLines& lines) {
    CProgress progress(kCaptionGrid);
    MethodDistance distance(CAnisotropy(pr.angle, pr.ratio), true);
    if (!distance.Build(lines))
        return false;
    // The last argument widens the range of distances over which the weight is computed as a plain
    // power. For power 4 the upper limit is DBL_MAX to the 1/4, about 1.2e77, instead of DBL_MAX
    // to the 1/8, about 3.4e38.
    const Weighting weighting(pr.power, pr.smoothing, pr.ratio, true);
    progress.SetText(kCaptionGridFill);
    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    for (int i = 0; i < nRow; ++i)
        for (int j = 0; j < nCol; ++j) {
            const RPoint node(NodeCoordinate(grid.GetXMin(), grid.GetXMax(), j, nCol),
                              NodeCoordinate(grid.GetYMin(), grid.GetYMax(), i, nRow));
            Sums sums;
            for (const CDatum& d : data.Points())
                sums.Add(weighting, distance(node, d.x, d.y), d.z);
            StoreNode(grid, i, j, sums.HasEstimate() ? sums.Estimate() : grid.GetBlankVal());
            // Progress counts nodes in row order: row 2, column 3 of a grid with 10 columns is 23.
            if (!progress.SetProgress(i * nCol + j, nRow * nCol))
                return false;
        }
    return true;
}

// Like the fault worker, but each node sums only the neighbours the engine selects for it. Faults
// act twice here: the engine is built with them, and the distances that weight the selected points
// go around them.
bool GridSearch(CGrid& grid, CData& data, const CSearch& search, const Params& pr, const CFaultLines& lines,
                const CBreakLines& breaklines) {
    CProgress progress(kCaptionSearch);
    progress.Start();
    CSearchEngine engine(search, data);
    if (!engine.Build(lines, breaklines))
        return false;
    MethodDistance distance(CAnisotropy(pr.angle, pr.ratio), !lines.IsEmpty());
    if (!distance.Build(lines))
        return false;
    progress.SetText(kCaptionSearchFill);
    const Weighting weighting(pr.power, pr.smoothing, pr.ratio, false);

    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    // One container serves all nodes, so a successful selection has to replace its contents;
    // points left from an earlier node would enter the next node's sums.
    CData selected;
    for (int i = 0; i < nRow; ++i)
        for (int j = 0; j < nCol; ++j) {
            const RPoint node(NodeCoordinate(grid.GetXMin(), grid.GetXMax(), j, nCol),
                              NodeCoordinate(grid.GetYMin(), grid.GetYMax(), i, nRow));
            if (!engine.SelectNeighbors(node, selected)) {
                grid.SetNode(i, j, grid.GetBlankVal());
                continue;
            }
            Sums sums;
            for (const CDatum& d : selected.Points())
                sums.Add(weighting, distance(node, d.x, d.y), d.z);
            StoreNode(grid, i, j, sums.HasEstimate() ? sums.Estimate() : grid.GetBlankVal());
            if (!progress.SetProgress(i * nCol + j, nRow * nCol))
                return false;
        }
    return true;
}

// ---- cross-validation workers ----

bool CrossValidateAll(CResults& results, const CCrossValidationRules& rules, CData& data, const Params& pr,
                      const CFaultLines& lines) {
    // One worker covers both cases, with and without faults, as the flag makes MethodDistance
    // choose; only the gridding has a separate path for each.
    MethodDistance distance(CAnisotropy(pr.angle, pr.ratio), !lines.IsEmpty());
    if (!distance.Build(lines))
        return false;
    CProgress progress(kCaptionCrossValidate);
    const Weighting weighting(pr.power, pr.smoothing, pr.ratio, false);
    const int n = static_cast<int>(results.Size());
    for (int k = 0; k < n; ++k) {
        CResult& r = results[k];
        const RPoint at(r.X(), r.Y());
        Sums sums;
        // The rules are applied anew for each validated point, so a datum left out for one point
        // can still count for another.
        for (const CDatum& d : data.Points())
            if (!IsExcludedClosed(d, r, rules))
                sums.Add(weighting, distance(at, d.x, d.y), d.z);
        if (sums.HasEstimate()) {
            r.E(sums.Estimate());
            // The residual is estimate minus observed value: 12.5 against 12.0 gives +0.5, so a
            // positive one means the method came out too high.
            r.R(r.E() - r.Z());
            r.N(static_cast<int>(data.Size()));
        } else {
            // A point without an estimate is only marked, and the loop goes on; it doesn't make
            // the whole validation fail.
            r.Deactivate(CResult::kInterpolationFailure);
        }
        if (!progress.SetProgress(k, n))
            return false;
    }
    return true;
}

bool CrossValidateSearch(CResults& results, const CCrossValidationRules& rules, CData& data,
                         const CSearch& search, const Params& pr, const CFaultLines& lines,
                         const CBreakLines& breaklines) {
    CSearchEngine engine(search, data);
    if (!engine.Build(lines, breaklines))
        return false;
    MethodDistance distance(CAnisotropy(pr.angle, pr.ratio), !lines.IsEmpty());
    if (!distance.Build(lines))
        return false;
    CProgress progress(kCaptionCrossValidate);
    progress.Start();
    const Weighting weighting(pr.power, pr.smoothing, pr.ratio, false);
    const SearchValidation how{search.minCount + 1, false, false, true};
    // The shared loop picks the points and calls back for each estimate. The callback returns
    // false, leaving e untouched, when the sums give none; its last parameter goes unused.
    return CrossValidateWithSearch(results, rules, engine, progress, how,
                                   [&](const RPoint& at, const std::vector<CDatum>& points, double& e, int&) {
                                       Sums sums;
                                       for (const CDatum& d : points)
                                           sums.Add(weighting, distance(at, d.x, d.y), d.z);
                                       if (!sums.HasEstimate())
                                           return false;
                                       e = sums.Estimate();
                                       return true;
                                   });
}

} // namespace

bool InverseDistance_Grid(CGrid& grid, CData& data, CSearch& search, double power, double smoothing,
                          double angle, double ratio, CFaults& faults, CBreakLines& breaklines) {
    GRD_CHECK_GRID_GEOMETRY(grid);
    CheckData(data);
    GRD_ASSERT(search.IsValid());
    const CSearch copy(search);
    const CFaultLines lines(faults);
    CheckParameters(data, copy, power, smoothing, angle, ratio, lines, breaklines);
    GRD_ASSERT(copy.type == 0 || copy.type == 1);

    // Node storage is allocated only when the grid has none, and only after the checks above; a
    // grid that already holds data is overwritten in place.
    if (grid.GetData() == nullptr)
        grid.Allocate(grid.GetNRow(), grid.GetNCol());
    const Params pr{power, smoothing, angle, ratio};
    bool done;
    // The search type is tested first, so a search with faults goes to GridSearch, which receives
    // the lines too.
    if (copy.type == 1)
        done = GridSearch(grid, data, copy, pr, lines, breaklines);
    else if (!lines.IsEmpty())
        done = GridFaults(grid, data, pr, lines);
    else
        done = GridAllData(grid, data, pr);
    // Runs even when the worker stopped early, because nodes may have been stored by then and the
    // grid's limits have to follow them.
    grid.UpdateZLimits();
    return done;
}

bool InverseDistance_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data,
                                     CSearch& search, double power, double smoothing, double angle,
                                     double ratio, CFaults& faults, CBreakLines& breaklines) {
    GRD_ASSERT(rules.IsValid());
    CheckData(data);
    GRD_ASSERT(search.IsValid());
    const CSearch copy(search);
    const CFaultLines lines(faults);
    CheckParameters(data, copy, power, smoothing, angle, ratio, lines, breaklines);

    // Fills results with the points to validate, which the workers then walk through, so it has to
    // come before either of them. An empty choice is reported as an error rather than returned as
    // a finished run.
    if (!results.LoadRandomSubset(data, rules)) {
        GRD_REPORT_ERROR(0, kNoValidationPoints);
        return false;
    }
    const Params pr{power, smoothing, angle, ratio};
    if (copy.type == 0)
        return CrossValidateAll(results, rules, data, pr, lines);
    GRD_ASSERT(copy.type == 1);
    return CrossValidateSearch(results, rules, data, copy, pr, lines, breaklines);
}

} // namespace grd
