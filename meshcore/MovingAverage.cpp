// Moving average gridding: each node takes the plain mean of the data inside
// the search ellipse around it, when there are at least a minimum number.
// Without breaklines every datum is scattered onto the nodes whose ellipse
// holds it, in one pass over the data; with breaklines each node asks the
// neighbourhood search, so that breaklines cut the neighbourhoods.
#include <meshcore/GriddingMethods.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <meshcore/Anisotropy.h>
#include <meshcore/FaultModel.h>

#include "GriddingCommon.h"
#include "SearchEngine.h"

namespace grd {

namespace {

const char* const kGrid = "正在使用移动平均进行网格化......";
const char* const kCross = "正在使用移动平均进行交叉验证......";

// Rounds halves away from zero; the value is clamped to [-1, n] first so
// that a datum far outside the grid gives an empty window, not an overflow.
int NearestIndex(double v, int n) {
    v = std::clamp(v, -1.0, static_cast<double>(n));
    // The cast cuts toward zero, so the half is added with the sign of v: 2.5 gives 3 and -0.6
    // gives -1. The result lies in -1..n, one step past either end of the valid indices.
    return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5);
}

// The nodes lo + k * size within half-width of v. With size 0 every node
// lies at lo, and the ellipse test alone decides for all of them.
void SquareWindow(double v, double half, double lo, double size, int n, int& first, int& last) {
    // Written as a negated test so that a NaN spacing takes this branch too, not only zero or a
    // negative one.
    if (!(size > 0)) {
        first = 0, last = n - 1;
        return;
    }
    // Rounding to the nearest node may let in one node just outside the width but drops none
    // inside it. With lo 0, size 10, v 23 and half 6, the ends 1.7 and 2.9 give nodes 2 to 3; node
    // 3 at 30 is 7 away and is left for the ellipse test to reject. A datum far below the grid
    // gives last = -1 and one far above gives first = n, so the caller's loops run zero times.
    first = std::max(0, NearestIndex((v - half - lo) / size, n));
    last = std::min(n - 1, NearestIndex((v + half - lo) / size, n));
}

// The list must not be empty, since the division would then be 0/0.
double MeanZ(const std::vector<CDatum>& points) {
    double sum = 0;
    for (const CDatum& d : points)
        sum += d.z;
    return sum / static_cast<double>(points.size());
}

bool DirectGrid(CGrid& grid, CData& data, double angle, double radius1, double radius2, int minimumCount) {
    CProgress progress(kGrid);
    progress.Start();
    // The longer radius bounds the ellipse in x and y at any angle, so one square serves for every
    // rotation. Radii 10 and 4 give a half-width of 10 both ways.
    const double rMax = std::max(radius1, radius2);
    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    const double x0 = grid.GetXMin(), y0 = grid.GetYMin();
    const double xSize = NodeSpacing(x0, grid.GetXMax(), nCol), ySize = NodeSpacing(y0, grid.GetYMax(), nRow);
    const CAnisotropy ellipse(angle, radius1, radius2);
    const double A = ellipse.GetA(), B = ellipse.GetB(), C = ellipse.GetC();
    NumArray2<double> sum(nRow, nCol);
    NumArray2<int> count(nRow, nCol);
    // Offsets from the current datum to the node columns and rows. Only the entries inside the
    // datum's window are refilled, and only those are read, so older values elsewhere do no harm.
    NumArray<double> dx(nCol), dy(nRow);
    const std::vector<CDatum>& points = data.Points();
    const int n = static_cast<int>(points.size());
    for (int k = 0; k < n; ++k) {
        const CDatum& d = points[k];
        int i0, i1, j0, j1;
        SquareWindow(d.y, rMax, y0, ySize, nRow, i0, i1);
        SquareWindow(d.x, rMax, x0, xSize, nCol, j0, j1);
        for (int i = i0; i <= i1; ++i)
            dy[i] = d.y - (i * ySize + y0);
        for (int j = j0; j <= j1; ++j)
            dx[j] = d.x - (j * xSize + x0);
        for (int i = i0; i <= i1; ++i) {
            double* s = sum.Row(i);
            int* c = count.Row(i);
            // The terms that depend on the row alone are taken out of the inner loop. The test
            // below is then A*tx*tx + B*tx*ty + C*ty*ty <= 1, with points on the ellipse counted
            // as inside.
            const double ty = dy[i], cyy = C * ty * ty, by = B * ty;
            for (int j = j0; j <= j1; ++j) {
                const double tx = dx[j];
                if (A * tx * tx + by * tx + cyy <= 1) {
                    ++c[j];
                    s[j] += d.z;
                }
            }
        }
        // Stopping here leaves the grid's nodes as they were, because the sums are still in the
        // local tables.
        if (!progress.SetProgress(k, n))
            return false;
    }
    EnsureNodes(grid);
    // The parameter check requires minimumCount >= 1, so a node without data is blanked before its
    // zero count can divide. With a minimum of 3, a node that gathered 2 data is blank and one
    // that gathered 3 gets sum / 3.
    for (int i = 0; i < nRow; ++i)
        for (int j = 0; j < nCol; ++j)
            grid.SetNode(i, j, count(i, j) < minimumCount ? grid.GetBlankVal() : sum(i, j) / count(i, j));
    return true;
}

// Every datum of the ellipse, nearest first; at least minimumCount of them.
CSearch AverageSearch(CData& data, double angle, double radius1, double radius2, int minimumCount) {
    // The number of active data serves as both the per-sector and the overall limit, so neither
    // cap can cut the neighbourhood short; the mean must cover the whole ellipse, as in the direct
    // way.
    const int n = data.nActive();
    CSearch search;
    search.type = 1, search.angle = angle, search.radius1 = radius1, search.radius2 = radius2;
    search.sectors = 1, search.perSector = n, search.maxEmpty = 0, search.minCount = minimumCount;
    search.maxCount = n;
    GRD_ASSERT(search.IsValid());
    return search;
}

bool BreaklineGrid(CGrid& grid, CData& data, double angle, double radius1, double radius2, int minimumCount,
                   const CBreakLines& breaklines) {
    CProgress progress(kGrid);
    progress.Start();
    // The engine must be built before any node is asked for. The fault argument is left empty, so
    // only the breaklines are passed on, and a failed build returns before the grid is touched.
    CSearchEngine engine(AverageSearch(data, angle, radius1, radius2, minimumCount), data);
    if (!engine.Build(CFaultLines(), breaklines))
        return false;
    EnsureNodes(grid);
    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    const double xSize = NodeSpacing(grid.GetXMin(), grid.GetXMax(), nCol);
    const double ySize = NodeSpacing(grid.GetYMin(), grid.GetYMax(), nRow);
    // One container is reused for all nodes; its content is read only after a successful
    // selection.
    CData selected;
    for (int i = 0; i < nRow; ++i)
        for (int j = 0; j < nCol; ++j) {
            const RPoint node(j * xSize + grid.GetXMin(), i * ySize + grid.GetYMin());
            // The node stays blank unless the search succeeds.
            double z = grid.GetBlankVal();
            if (engine.SelectNeighbors(node, selected)) {
                GRD_ASSERT(selected.Size() > 0);
                z = MeanZ(selected.Points());
            }
            grid.SetNode(i, j, z);
            // Progress counts nodes row by row: with 4 columns, row 2 and column 1 is step 9. A
            // stop here leaves the nodes written so far in the grid.
            if (!progress.SetProgress(i * nCol + j, nRow * nCol))
                return false;
        }
    return true;
}

} // namespace

// The loop wrapper makes the checks one statement that takes a closing semicolon. Arguments are
// evaluated more than once, so pass plain variables. The radii must be above DBL_MIN, which
// excludes zero-width ellipses, and a minimum above the number of active data is refused since no
// node could meet it.
#define GRD_CHECK_AVERAGE_PARAMETERS(data, angle, radius1, radius2, minimumCount, breaklines)                \
    do {                                                                                                     \
        GRD_ASSERT((angle) >= -360);                                                                         \
        GRD_ASSERT((angle) <= 360);                                                                          \
        GRD_ASSERT((radius1) > DBL_MIN);                                                                     \
        GRD_ASSERT((radius2) > DBL_MIN);                                                                     \
        GRD_ASSERT((minimumCount) >= 1);                                                                     \
        GRD_ASSERT((minimumCount) <= (data).nActive());                                                      \
        GRD_ASSERT((breaklines).IsValid());                                                                  \
    } while (0)

bool MovingAverage_Grid(CGrid& grid, CData& data, double angle, double radius1, double radius2,
                        int minimumCount, CBreakLines& breaklines) {
    GRD_CHECK_GRID_GEOMETRY(grid);
    GRD_CHECK_ACTIVE_DATA(data);
    GRD_CHECK_AVERAGE_PARAMETERS(data, angle, radius1, radius2, minimumCount, breaklines);
    // Without breaklines no neighbour search is needed, and the cost follows the nodes in each
    // datum's window.
    const bool done = breaklines.IsEmpty()
                          ? DirectGrid(grid, data, angle, radius1, radius2, minimumCount)
                          : BreaklineGrid(grid, data, angle, radius1, radius2, minimumCount, breaklines);
    // Runs after an early stop as well, when the breakline way may have replaced part of the
    // nodes.
    grid.UpdateZLimits();
    return done;
}

bool MovingAverage_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data, double angle,
                                   double radius1, double radius2, int minimumCount,
                                   CBreakLines& breaklines) {
    GRD_ASSERT(rules.IsValid());
    GRD_CHECK_ACTIVE_DATA(data);
    GRD_CHECK_AVERAGE_PARAMETERS(data, angle, radius1, radius2, minimumCount, breaklines);
    // The validation points are drawn before the search is built, so an empty choice ends the call
    // with an error at once.
    if (!results.LoadRandomSubset(data, rules))
        return GRD_REPORT_ERROR(0, kNoValidationPoints);

    CProgress progress(kCross);
    progress.Start();
    CSearchEngine engine(AverageSearch(data, angle, radius1, radius2, minimumCount), data);
    if (!engine.Build(CFaultLines(), breaklines))
        return false;
    // The minimum count is the same one that the search settings carry.
    const SearchValidation how{minimumCount, false, false, true};
    // The callback supplies only the estimate, the same plain mean as in gridding. It ignores the
    // location, leaves the integer argument unset and reports success every time, so too few
    // neighbours must be dealt with before it is called.
    return CrossValidateWithSearch(results, rules, engine, progress, how,
                                   [](const RPoint&, const std::vector<CDatum>& points, double& e, int&) {
                                       e = MeanZ(points);
                                       return true;
                                   });
}

} // namespace grd
