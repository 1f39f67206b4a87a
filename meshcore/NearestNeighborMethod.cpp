// Nearest neighbour gridding: every node takes the z of the one datum that
// the neighbourhood search selects for it. The search does the work: the
// nearest datum inside the ellipse, around faults, breakline representatives
// included.
#include <meshcore/GriddingMethods.h>

#include <cfloat>
#include <cmath>

#include <meshcore/FaultModel.h>

#include "GriddingCommon.h"
#include "SearchEngine.h"

namespace grd {

namespace {

const char* const kGridInit = "正在使用最近邻点方法进行网格化 : 正在初始化.....";
const char* const kGridFill = "正在使用最近邻点方法进行网格化 : 正在填充网格.......";
const char* const kCross = "正在使用最近邻点方法进行交叉验证 .........";

// A radius must be above DBL_MIN and below 2^52 times the larger data range.
#define GRD_CHECK_RADIUS(data, r)                                                                            \
    GRD_ASSERT((r) > DBL_MIN && (r) < kTwoTo52 * std::max((data).XRange(), (data).YRange()))

// Builds the search engine once, then asks it for the data selected around each node and copies a
// single z. Returns false when the build fails or the host cancels; after a cancel the nodes
// already set keep their new values and the rest are left as they were.
bool NearestNeighbor_GridSearch(CGrid& grid, CData& data, const CSearch& search, const CFaultLines& lines,
                                const CBreakLines& breaklines) {
    CProgress progress(kGridInit);
    progress.Start();
    CSearchEngine engine(search, data);
    if (!engine.Build(lines, breaklines))
        return false;
    progress.SetText(kGridFill);
    progress.Start();
    EnsureNodes(grid);
    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    const double dx = NodeSpacing(grid.GetXMin(), grid.GetXMax(), nCol);
    const double dy = NodeSpacing(grid.GetYMin(), grid.GetYMax(), nRow);
    // One container serves every node, so each search refills it instead of constructing a new
    // one.
    CData selected;
    for (int i = 0; i < nRow; ++i)
        for (int j = 0; j < nCol; ++j) {
            // Row i runs along y and column j along x. Each position is worked out from the grid
            // minimum rather than by adding steps, so rounding does not build up across the grid.
            const RPoint node(grid.GetXMin() + j * dx, grid.GetYMin() + i * dy);
            // The size test guards selected[0] below: a search that succeeds with nothing selected
            // blanks the node just as a failed one does.
            const bool found = engine.SelectNeighbors(node, selected) && selected.Size() > 0;
            grid.SetNode(i, j, found ? selected[0].z : grid.GetBlankVal());
            // Progress counts nodes row by row: with 3 columns, row 2 and column 1 give 2 * 3 + 1
            // = 7.
            if (!progress.SetProgress(i * nCol + j, nRow * nCol))
                return false;
        }
    return true;
}

bool NearestNeighbor_CrossValidationSearch(CResults& results, const CCrossValidationRules& rules, CData& data,
                                           const CSearch& search, const CFaultLines& lines,
                                           const CBreakLines& breaklines) {
    CProgress progress(kCross);
    progress.Start();
    CSearchEngine engine(search, data);
    if (!engine.Build(lines, breaklines))
        return false;
    // The nearest datum left is the estimate, and the one datum used.
    const SearchValidation how{1, false, false, true};
    return CrossValidateWithSearch(
        results, rules, engine, progress, how,
        [](const RPoint&, const std::vector<CDatum>& points, double& e, int& count) {
            // front() needs a non-empty list, so this callback must not be called when no datum
            // was selected.
            e = points.front().z;
            count = 1;
            return true;
        });
}

} // namespace

bool NearestNeighbor_Grid(CGrid& grid, CData& data, double angle, double radius1, double radius2,
                          CFaults& faults, CBreakLines& breaklines) {
    GRD_CHECK_GRID_GEOMETRY(grid);
    GRD_CHECK_ACTIVE_DATA(data);
    GRD_ASSERT(angle >= -360 && angle <= 360);
    // Data whose x and y ranges are both 0 fail here for every radius, because the upper limit is
    // then 0.
    GRD_CHECK_RADIUS(data, radius1);
    GRD_CHECK_RADIUS(data, radius2);
    const CSearch search(1, angle, radius1, radius2, 1, 1, 0, 1, 1);
    GRD_ASSERT(search.IsValid());
    const CFaultLines lines(faults);
    GRD_ASSERT(lines.IsValid());
    GRD_ASSERT(breaklines.IsValid());
    const bool done = NearestNeighbor_GridSearch(grid, data, search, lines, breaklines);
    // Runs after a cancel too, so that the z limits follow the nodes that were already
    // overwritten.
    grid.UpdateZLimits();
    return done;
}

bool NearestNeighbor_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data,
                                     double angle, double radius1, double radius2, CFaults& faults,
                                     CBreakLines& breaklines) {
    GRD_ASSERT(rules.IsValid());
    GRD_CHECK_ACTIVE_DATA(data);
    GRD_ASSERT(angle >= -360 && angle <= 360);
    GRD_CHECK_RADIUS(data, radius1);
    GRD_CHECK_RADIUS(data, radius2);
    const CSearch search(1, angle, radius1, radius2, 1, 2, 0, 2, 2);
    GRD_ASSERT(search.IsValid());
    const CFaultLines lines(faults);
    GRD_ASSERT(lines.IsValid());
    GRD_ASSERT(breaklines.IsValid());
    // The subset is drawn only after all the checks, and must be in results before the search
    // starts, which estimates those points.
    if (!results.LoadRandomSubset(data, rules))
        return GRD_REPORT_ERROR(0, kNoValidationPoints);
    return NearestNeighbor_CrossValidationSearch(results, rules, data, search, lines, breaklines);
}

} // namespace grd
