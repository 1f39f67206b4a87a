// Minimum-curvature gridding and cross-validation: argument checks, the
// trend plane, binding of data and breaklines to the nodes of a level, the
// coarse-to-fine pass ladder and the estimates at validation points.
#include <meshcore/MinimumCurvature.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <meshcore/Anisotropy.h>
#include <meshcore/FaultModel.h>
#include <meshcore/Search.h>

#include "GriddingCommon.h"
#include "MinimumCurvatureRelax.h"
#include "RowWorkers.h"
#include "SearchEngine.h"
#include "SlowCrossValidation.h"
#include "Utility.h"

namespace grd {

namespace {

const char* const kCaptionInit = "正在使用最小曲率方法进行网格化 : 正在初始化.....";
// Takes the pass number and PassLadder's count, both int.
const char* const kCaptionPass = "正在使用最小曲率方法进行网格化 : 通过 %d 共  %d...";
const char* const kCaptionFill = "正在使用最小曲率方法进行网格化 : 正在填充网格 .......";
const char* const kCaptionGridIsolated =
    "正在使用最小曲率方法进行网格化 : 正在检查孤立的网格节点 ...........";
const char* const kCaptionCross = "正在使用最小曲率方法进行交叉验证 ..........";
// Takes, in this order, the one-based point number, the number of points, the iteration count and
// a percentage as a double; %% prints the sign itself. Finish passes them by position, so a
// reworded text must keep this order.
const char* const kCaptionCrossPoint =
    "正在使用最小曲率方法进行交叉验证 : 第 %d 个点共 %d 个点， 第 %d 个循环， "
    "相应最大误差为 %.1lf%%... ...";
const char* const kCaptionCrossIsolated =
    "正在使用最小曲率方法进行交叉验证 : 正在检查孤立的网格节点， 请耐心等待.....";

// Applies to the full grid. The ladder may still start from 2 nodes a side, because that start is
// enlarged before anything is solved on it.
constexpr int kMinLevelSize = 4;
// The reciprocal of DBL_EPSILON, so the accepted ratios reach equally far on either side of 1.
constexpr double kMaxRatio = 4503599627370496.0; // 2^52
constexpr int kProgressFlags = 1;
constexpr int kProgressValue = 300;

// The caller's parameters, held by reference in the drivers. The entry points fill it by position,
// so the field order matters: exchanging two of the doubles would still compile.
struct Settings {
    double maxResidual;
    int maxIterations;
    double ratio;
    double internalTension;
    double boundaryTension;
    double relaxation;
};

// The trend z = A x + B y + C. Levels hold residuals from it, and the estimates add it back. With
// A = 1, B = 0, C = 10, a datum of z = 17 at x = 5 is bound as 17 - 15 = 2.
struct Plane {
    double A, B, C;
    double At(double x, double y) const { return A * x + B * y + C; }
    double At(const RPoint& p) const { return At(p.x, p.y); }
};

Plane TrendPlane(CData& data) {
    return {data.A(), data.B(), data.C()};
}

// ---- checks ----

void CheckSize(int n) {
    GRD_ASSERT(IsMethodDimension(n, kMinLevelSize));
}

// Three points that are not on one line are the least that determine a trend plane.
void CheckData(CData& data) {
    GRD_ASSERT(data.nActive() >= 3);
    GRD_ASSERT(!data.AreCollinear(DBL_EPSILON));
}

// The residual limit is judged against the z range: below DBL_EPSILON times the range a double
// could not resolve it, and above the range it would demand nothing. For a range of 100 it must
// lie between about 2.2e-14 and 100. Relaxation strictly between 0 and 2 is the classical
// condition for successive over-relaxation to converge.
void CheckSettings(CData& data, const Settings& s) {
    const double zRange = data.ZRange();
    GRD_ASSERT(DBL_EPSILON * zRange <= s.maxResidual);
    GRD_ASSERT(s.maxResidual <= zRange);
    GRD_ASSERT(s.maxIterations >= 1 && s.maxIterations < INT_MAX);
    GRD_ASSERT(s.ratio > DBL_EPSILON && s.ratio < kMaxRatio);
    GRD_ASSERT(s.internalTension >= 0 && s.internalTension <= 1);
    GRD_ASSERT(s.boundaryTension >= 0 && s.boundaryTension <= 1);
    GRD_ASSERT(s.relaxation > 0 && s.relaxation < 2);
}

// A grid with one row or column, or with equal limits, has a zero spacing
// somewhere: it gets the trend plane.
bool IsDegenerate(int rows, int cols, double xMin, double xMax, double yMin, double yMax) {
    // The limits are tested as "not greater", so NaN limits count as degenerate too.
    return rows == 1 || cols == 1 || !(xMax > xMin) || !(yMax > yMin);
}

// ---- binding ----

// The nearest node of a level, with halves rounded away from zero; false
// when it lies outside the level.
bool NearestNode(const LevelFrame& f, double x, double y, int& i, int& j) {
    // The range test is done on doubles, before the casts, because a distant coordinate may not
    // fit an int, and NaN fails it as well. With xMin = 0 and dx = 10, x = 25 gives 2.5 and node
    // 3, x = -4 still gives node 0, and x = -6 gives -1 and is rejected.
    const double fi = std::round((y - f.yMin) / f.dy), fj = std::round((x - f.xMin) / f.dx);
    if (!(fi >= 0 && fi < f.rows && fj >= 0 && fj < f.cols))
        return false;
    i = static_cast<int>(fi);
    j = static_cast<int>(fj);
    return true;
}

// While data are being bound, a state is minus the number of data on the node. The first datum
// replaces whatever value the node held from an earlier level or point; later ones add to it.
void AddResidual(CLevelValues& values, CNodeStates& states, int i, int j, double residual) {
    if (states(i, j) == 0)
        values(i, j) = residual;
    else
        values(i, j) += residual;
    --states(i, j);
}

// Turns sums into means: residuals 2 and 4 leave value 6 and state -2, hence 3. Nodes of state 0
// keep their value as a starting guess. Must run once per binding, after the last AddResidual, or
// a mean would be divided again.
void AverageBoundNodes(const LevelFrame& f, CLevelValues& values, const CNodeStates& states) {
    for (int i = 0; i < f.rows; ++i)
        for (int j = 0; j < f.cols; ++j)
            if (states(i, j) != 0)
                values(i, j) /= -states(i, j);
}

// Decides, per node reached by a breakline, whether its value fixes it.
class BreaklineBinder {
public:
    // Keeps references to its arguments, so it must not outlive them. A null domain means no
    // visibility test: each node a line reaches is then fixed.
    BreaklineBinder(const LevelFrame& f, CLevelValues& values, CNodeStates& states, const Plane& plane,
                    const CAnisotropy& anisotropy, CSpatialDomain* domain)
        : f(f), values(values), states(states), plane(plane), anisotropy(anisotropy), domain(domain) {}

    // Must run after the data have been averaged: a fixed node gives up its data mean for the
    // line's value, and a datum added later would mix with it. Where lines share a node, the later
    // fixing one wins.
    void Bind(const CBreakLines& lines) {
        for (const CBreakLine& line : lines.Lines())
            for (size_t k = 1; k < line.Size(); ++k)
                BindSegment(line, line[k - 1], line[k]);
    }

private:
    // Steps along the axis on which the segment is longer in node units and rounds the other one,
    // so a steep or flat line leaves no gaps. From (0.5, 1) to (3.2, 2) in (column, row), columns
    // 1, 2 and 3 get rows 1.19, 1.56 and 1.93, that is 1, 2 and 2.
    void BindSegment(const CBreakLine& line, const CDatum& a, const CDatum& b) {
        double X1 = (a.x - f.xMin) / f.dx, Y1 = (a.y - f.yMin) / f.dy;
        double X2 = (b.x - f.xMin) / f.dx, Y2 = (b.y - f.yMin) / f.dy;
        if (std::fabs(Y2 - Y1) < std::fabs(X2 - X1)) {
            if (X1 > X2)
                std::swap(X1, X2), std::swap(Y1, Y2);
            // Columns outside the level fix nothing; the clamp keeps far lines cheap.
            const double first = std::max(std::ceil(X1), 0.0), last = std::min(std::trunc(X2), f.cols - 1.0);
            for (double j = first; j <= last; ++j)
                BindNode(line, std::round((j - X1) * (Y2 - Y1) / (X2 - X1) + Y1), j);
        } else {
            // Y1 equals Y2 here just when both ends coincide, since any wider segment went the
            // other way; the test on Y2 > Y1 below then avoids 0 / 0.
            if (Y1 > Y2)
                std::swap(X1, X2), std::swap(Y1, Y2);
            const double first = std::max(std::ceil(Y1), 0.0), last = std::min(std::trunc(Y2), f.rows - 1.0);
            for (double i = first; i <= last; ++i)
                BindNode(line, i,
                         Y2 > Y1 ? std::round((i - Y1) * (X2 - X1) / (Y2 - Y1) + X1) : std::round(X1));
        }
    }

    void BindNode(const CBreakLine& line, double fi, double fj) {
        if (!(fi >= 0 && fi < f.rows && fj >= 0 && fj < f.cols))
            return;
        const int i = static_cast<int>(fi), j = static_cast<int>(fj);
        const RPoint p = f.Node(i, j);
        // The value belongs to the line's representative point for this node, while the plane is
        // taken at the node itself, as the estimate adds it back there.
        const CDatum q = line.Representative(p, anisotropy);
        const bool fixes = domain == nullptr || domain->IsVisible(p, RPoint(q.x, q.y));
        // Across a fault the value only starts a free node; a node holding
        // data keeps them.
        if (!fixes && states(i, j) < 0)
            return;
        values(i, j) = q.z - plane.At(p);
        // -1 replaces any count, so the relaxation sees a held node. Without it the node stays
        // free and the value just set is its first guess.
        if (fixes)
            states(i, j) = -1;
    }

    const LevelFrame& f;
    CLevelValues& values;
    CNodeStates& states;
    const Plane& plane;
    const CAnisotropy& anisotropy;
    CSpatialDomain* domain;
};

// The search that decides whether an unreached node still finds a datum
// around the faults: one datum in one sector of a radius that spans both
// the data and the grid.
std::unique_ptr<CSearchEngine> MakeFaultSearch(CData& data, double width, double height) {
    // The diagonal of the larger extents: ranges of 30 and 40 give a radius of 50, which reaches
    // from any corner to the opposite one.
    const double R = std::hypot(std::max(data.XRange(), width), std::max(data.YRange(), height));
    const CSearch search(1, 0, R, R, 1, 1, 0, 1, 1);
    return std::make_unique<CSearchEngine>(search, data);
}

// ---- gridding ----

// The coarsest level's size and the number of passes up to the full grid.
struct Ladder {
    int rows, cols, passes;
};

// Halves the grid while both sides stay at or above k, which grows with the square root of the
// data count, then counts the way back up. For a 100 x 100 grid and 500 data k is 10: 100, 50, 25,
// 12, and the sizes solved are 25, 51 and 100, so 3 passes. The starting size of 12 is not solved
// itself.
Ladder PassLadder(int nRow, int nCol, size_t n) {
    int k = static_cast<int>(std::sqrt(0.2 * static_cast<double>(n)));
    if (k < 3)
        k = 2;
    int r = nRow, c = nCol;
    while (r >= 2 * k && c >= 2 * k)
        r /= 2, c /= 2;
    r = std::min(r < 3 ? 2 : r, nRow);
    c = std::min(c < 3 ? 2 : c, nCol);
    int passes = 0;
    // Must grow as the drivers do, to 2n + 1, or Solve would miss the last pass, which it
    // recognises by comparing numbers. The driver's capping at the full size does not alter the
    // count.
    for (int pr = r, pc = c; pr < nRow || pc < nCol; pr = 2 * pr + 1, pc = 2 * pc + 1)
        ++passes;
    // A grid too small to halve starts at full size and still gets one pass.
    return {r, c, std::max(passes, 1)};
}

// Carries the solution of an r x c level to the next, larger one, in place:
// every new node reads an old node at or before its own storage position, so
// working backwards never overwrites a value still to be read.
void Inject(CLevelValues& values, const LevelFrame& from, const LevelFrame& to) {
    // Old rows per new row. From 12 to 25 rows this is 11 / 24: new row 24 reads old row 11, row 2
    // reads row 1, and row 1 reads row 0. Equal sizes give 1, and the copy changes nothing.
    const double ri = to.dy / from.dy, rj = to.dx / from.dx;
    for (int i = to.rows - 1; i >= 0; --i) {
        const int i0 = std::clamp(static_cast<int>(i * ri + 0.5), 0, from.rows - 1);
        for (int j = to.cols - 1; j >= 0; --j) {
            const int j0 = std::clamp(static_cast<int>(j * rj + 0.5), 0, from.cols - 1);
            values(i, j) = values(i0, j0);
        }
    }
}

class GridDriver {
public:
    // Holds grid, data, settings and lines by reference, so they must outlive the driver. Null
    // faults leave engine empty, which turns off all fault handling below.
    GridDriver(CGrid& grid, CData& data, const Settings& s, const CBreakLines& breaklines,
               const CFaultLines* faults)
        : grid(grid), data(data), s(s), breaklines(breaklines), faults(faults), anisotropy(0, s.ratio),
          progress(kCaptionInit, kProgressFlags, kProgressValue) {}

    // Solves the levels from coarse to fine in one pair of full-size arrays, each level starting
    // from the one before, and writes the grid at the end. On false the grid has received no
    // estimates.
    bool Run() {
        if (faults) {
            engine = MakeFaultSearch(data, Width(), Height());
            if (!engine->Build(*faults, breaklines))
                return false;
        }
        const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
        values.Resize(nRow, nCol);
        states.Resize(nRow, nCol);
        // Must be set before the first Solve, which binds residuals from it.
        plane = TrendPlane(data);
        const Ladder ladder = PassLadder(nRow, nCol, data.Size());
        LevelFrame level = Frame(ladder.rows, ladder.cols);
        // The test on p forces one pass when the ladder already starts at the full size.
        for (int p = 1; level.rows < nRow || level.cols < nCol || p == 1; ++p) {
            char caption[128];
            std::snprintf(caption, sizeof caption, kCaptionPass, p, ladder.passes);
            progress.SetText(caption);
            progress.Start();
            const LevelFrame next =
                Frame(std::min(2 * level.rows + 1, nRow), std::min(2 * level.cols + 1, nCol));
            // Comes before Solve, so that binding overwrites the injected value on nodes with data
            // and the others keep it as their start.
            Inject(values, level, next);
            level = next;
            if (!Solve(level, p, ladder.passes))
                return false;
        }
        Fill();
        return true;
    }

private:
    double Width() const { return grid.GetXMax() - grid.GetXMin(); }
    double Height() const { return grid.GetYMax() - grid.GetYMin(); }
    LevelFrame Frame(int rows, int cols) const {
        // The divisions need at least 2 rows and columns; the ladder's lower bound and the earlier
        // check for degenerate grids provide that.
        return {rows, cols, grid.GetXMin(), grid.GetYMin(), Width() / (cols - 1), Height() / (rows - 1)};
    }
    CSpatialDomain* Domain() { return engine ? &engine->Domain() : nullptr; }

    bool Solve(const LevelFrame& f, int pass, int passes) {
        // Clears the states but not the values, which carry the previous level's solution.
        states.Fill(0);
        BindData(f);
        // Breaklines follow the data so that they can override the means; the cut bits come last
        // because AddResidual and the binder need to find unbound nodes at 0.
        BreaklineBinder(f, values, states, plane, anisotropy, Domain()).Bind(breaklines);
        if (engine) {
            SetCutBits(f, states, *engine);
            // Isolation decides which nodes become blank, and that matters on the full grid alone,
            // so the search waits for the last pass.
            if (pass == passes &&
                !FindIsolatedNodes(f, states, *engine, scratch, kCaptionGridIsolated, progress))
                return false;
        }
        // Coarser levels get a proportionally tighter limit: a 25 x 25 level of a 100 x 100 grid
        // relaxes to a quarter of maxResidual, and the last one to maxResidual itself.
        const double threshold =
            s.maxResidual * (f.rows + f.cols) / static_cast<double>(grid.GetNRow() + grid.GetNCol());
        const double a = anisotropy.GetM11() * f.dx / (anisotropy.GetM22() * f.dy);
        return MinimumCurvature_Relax(values, states, f.rows, f.cols, a, s.internalTension, s.boundaryTension,
                                      s.relaxation, threshold, s.maxIterations, pass, passes, progress);
    }

    void BindData(const LevelFrame& f) {
        CSpatialDomain* domain = Domain();
        for (const CDatum& d : data.Points()) {
            int i, j;
            if (!NearestNode(f, d.x, d.y, i, j))
                continue;
            // A datum behind a fault from its nearest node is not bound to it, as it would carry
            // its value to the wrong side. It is not moved to another node.
            if (domain && !domain->IsVisible(RPoint(d.x, d.y), f.Node(i, j)))
                continue;
            AddResidual(values, states, i, j, d.z - plane.At(d.x, d.y));
        }
        AverageBoundNodes(f, values, states);
    }

    void Fill() {
        progress.SetText(kCaptionFill);
        progress.Start();
        // Isolated nodes, which no datum can reach around the faults, become blank. The others get
        // the trend plane back on top of the relaxed residual.
        const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
        for (int i = 0; i < nRow; ++i) {
            const double y = NodeCoordinate(grid.GetYMin(), grid.GetYMax(), i, nRow);
            for (int j = 0; j < nCol; ++j) {
                const double x = NodeCoordinate(grid.GetXMin(), grid.GetXMax(), j, nCol);
                grid.SetNode(
                    i, j, states(i, j) == kIsolatedNode ? grid.GetBlankVal() : plane.At(x, y) + values(i, j));
            }
        }
    }

    CGrid& grid;
    CData& data;
    const Settings& s;
    const CBreakLines& breaklines;
    const CFaultLines* faults;
    const CAnisotropy anisotropy;
    CProgress progress;
    std::unique_ptr<CSearchEngine> engine;
    CData scratch;
    CLevelValues values;
    CNodeStates states;
    Plane plane{};
};

bool MinimumCurvature_GridNoFaults(CGrid& grid, CData& data, const Settings& s,
                                   const CBreakLines& breaklines) {
    return GridDriver(grid, data, s, breaklines, nullptr).Run();
}

bool MinimumCurvature_GridFaults(CGrid& grid, CData& data, const Settings& s, const CBreakLines& breaklines,
                                 const CFaultLines& faults) {
    return GridDriver(grid, data, s, breaklines, &faults).Run();
}

// Used where a node spacing would be zero. NodeCoordinate puts a single row or column at the lower
// limit, so nothing is divided by zero.
void FillTrendPlane(CGrid& grid, CData& data) {
    const Plane plane = TrendPlane(data);
    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    for (int i = 0; i < nRow; ++i)
        for (int j = 0; j < nCol; ++j)
            grid.SetNode(i, j,
                         plane.At(NodeCoordinate(grid.GetXMin(), grid.GetXMax(), j, nCol),
                                  NodeCoordinate(grid.GetYMin(), grid.GetYMax(), i, nRow)));
}

// ---- cross-validation ----

bool Outside(const CResult& r, const CGridGeom& g) {
    // Points exactly on the border count as inside; Locate gives them the last cell.
    return r.X() < g.xMin || r.X() > g.xMax || r.Y() < g.yMin || r.Y() > g.yMax;
}

// The cell of a level holding a coordinate, and the position inside it;
// beyond the last node the last cell at its far side.
void Locate(double offset, double spacing, int count, int& k, double& s) {
    // With 5 nodes 10 apart, an offset of 37 gives cell 3 at 0.7. An offset of 40 gives cell 4,
    // which has no right neighbour, and is turned into cell 3 at 1. Nodes k and k + 1 therefore
    // both exist for a point inside the limits.
    s = offset / spacing;
    k = static_cast<int>(std::trunc(s));
    s -= k;
    if (k > count - 2) {
        k = count - 2;
        s = 1;
    }
}

class PlainCrossValidator {
public:
    PlainCrossValidator(CResults& results, const CCrossValidationRules& rules, const CGridGeom& geometry,
                        CData& data, const Settings& s, const CBreakLines& breaklines,
                        const CFaultLines* faults)
        : results(results), rules(rules), geometry(geometry), data(data), s(s), breaklines(breaklines),
          faults(faults), anisotropy(0, s.ratio), progress(kCaptionCross, kProgressFlags, kProgressValue) {}

    // Relaxes the whole grid anew for each validation point, with that point's excluded data left
    // out. The engine, frame and plane do not depend on the point and are set up once.
    bool Run() {
        progress.SetFraction(0);
        if (faults) {
            engine = MakeFaultSearch(data, geometry.xMax - geometry.xMin, geometry.yMax - geometry.yMin);
            if (!engine->Build(*faults, breaklines))
                return false;
        }
        const int rows = geometry.nRow, cols = geometry.nCol;
        frame = {rows,
                 cols,
                 geometry.xMin,
                 geometry.yMin,
                 (geometry.xMax - geometry.xMin) / (cols - 1),
                 (geometry.yMax - geometry.yMin) / (rows - 1)};
        values.Resize(rows, cols);
        states.Resize(rows, cols);
        plane = TrendPlane(data);
        const int N = static_cast<int>(results.Size());
        for (int k = 0; k < N; ++k) {
            CResult& r = results[k];
            if (Outside(r, geometry)) {
                // Deactivated with its reason, and the loop goes on: one unusable point does not
                // end the run.
                r.Deactivate(CResult::kOutOfBounds);
                continue;
            }
            if (!Estimate(r, k, N))
                return false;
            if (!progress.SetProgress(k, N))
                return false;
        }
        return true;
    }

private:
    // False only when the host cancelled outside the relaxation.
    bool Estimate(CResult& r, int k, int N) {
        // The values are not cleared, so a node without data starts from what the previous point's
        // relaxation left there.
        states.Fill(0);
        for (const CDatum& d : data.Points()) {
            int i, j;
            // Exclusion is tested first, so an excluded datum does not count in any node's mean.
            // No visibility test is made here, unlike in gridding.
            if (!IsExcludedClosed(d, r, rules) && NearestNode(frame, d.x, d.y, i, j))
                AddResidual(values, states, i, j, d.z - plane.At(d.x, d.y));
        }
        AverageBoundNodes(frame, values, states);
        // The null domain lets a breakline fix a node even across a fault, as BindLevel does for
        // the faster method; the two must agree for their estimates to be comparable.
        BreaklineBinder(frame, values, states, plane, anisotropy, nullptr).Bind(breaklines);
        if (engine) {
            SetCutBits(frame, states, *engine);
            if (!FindIsolatedNodes(frame, states, *engine, scratch, kCaptionCrossIsolated, progress))
                return false;
        }
        const double a = anisotropy.GetM11() * frame.dx / (anisotropy.GetM22() * frame.dy);
        // A failed relaxation costs just this point, so true is returned to go on. The limit is
        // not scaled here because there is a single level, the full one.
        if (!MinimumCurvature_Relax(values, states, frame.rows, frame.cols, a, s.internalTension,
                                    s.boundaryTension, s.relaxation, s.maxResidual, s.maxIterations, k + 1,
                                    -N, progress)) {
            r.Deactivate(CResult::kInterpolationFailure);
            return true;
        }
        int i, j;
        double sx, ty;
        Locate(r.X() - frame.xMin, frame.dx, frame.cols, j, sx);
        Locate(r.Y() - frame.yMin, frame.dy, frame.rows, i, ty);
        // One isolated corner is enough to reject the point, since the interpolation below would
        // mix in its meaningless value.
        if (engine && (states(i, j) == kIsolatedNode || states(i, j + 1) == kIsolatedNode ||
                       states(i + 1, j + 1) == kIsolatedNode || states(i + 1, j) == kIsolatedNode)) {
            r.Deactivate(CResult::kDataFailure);
            return true;
        }
        // The corners go round the cell, not row by row: (i, j), (i, j + 1), (i + 1, j + 1), (i +
        // 1, j). The residual is interpolated and the plane is taken at the point itself, so the
        // linear part is exact.
        const double e = BilinearInterpolate(sx, ty, values(i, j), values(i, j + 1), values(i + 1, j + 1),
                                             values(i + 1, j)) +
                         plane.At(r.X(), r.Y());
        r.E(e);
        // The residual is estimate minus observation: positive where the surface lies too high.
        r.R(e - r.Z());
        // The size of the whole data set, not reduced by the data excluded for this point.
        r.N(static_cast<int>(data.Size()));
        return true;
    }

    CResults& results;
    const CCrossValidationRules& rules;
    const CGridGeom& geometry;
    CData& data;
    const Settings& s;
    const CBreakLines& breaklines;
    const CFaultLines* faults;
    const CAnisotropy anisotropy;
    CProgress progress;
    std::unique_ptr<CSearchEngine> engine;
    CData scratch;
    LevelFrame frame{};
    CLevelValues values;
    CNodeStates states;
    Plane plane{};
};

// ---- cross-validation from the surface of all data ----

// Leaving data out changes only the nodes they were bound to, and the
// surface answers to that change mostly nearby: every validation point
// starts from the surface of all data, with the changed nodes rebound, and
// relaxes a window around them that grows until the change on its sides is
// within the limit. A relaxation stopped when its largest correction is at
// the limit still lies many limits from where it converges (its correction
// over one minus its rate of decrease), so a window stops instead when that
// remaining distance is within the limit. The surface of all data, whose
// remaining error every point inherits (and which, left too rough, makes the
// windows grow), is relaxed through the coarse-to-fine passes of the
// gridding and then to a tenth of the limit.
constexpr double kReferenceTightening = 0.1;

// A node whose binding, state or value differs for one validation point.
struct NodeChange {
    int i, j;
    // A negative count for a node that keeps data, otherwise its cut bits or its isolation.
    int state;
    double value;
    // False for a freed node or a mere change of isolation: the value in the surface of all data
    // then stays as the starting guess.
    bool setValue;
};

// One validation point in flight.
struct PointTask {
    // Slots are reused from point to point: Prepare resets the fields above the results, Process
    // the results. For an outside point Process returns early, and Finish must look at outside
    // before it reads any result.
    int index = 0;
    bool outside = false;
    std::vector<NodeChange> changes;
    // Results.
    RelaxEnd end = RelaxEnd::Converged;
    bool isolated = false;
    RelaxTally tally;
    double estimate = 0;
};

// A worker's copy of the surface of all data and of its node states, put
// back after each point.
struct PointWorker {
    // A full copy per worker, so that workers can alter nodes at the same time without locks.
    CPaddedLevel level;
    CNodeStates states;
};

class CrossValidator {
public:
    CrossValidator(CResults& results, const CCrossValidationRules& rules, const CGridGeom& geometry,
                   CData& data, const Settings& s, const CBreakLines& breaklines, const CFaultLines* faults)
        : results(results), rules(rules), geometry(geometry), data(data), s(s), breaklines(breaklines),
          faults(faults), anisotropy(0, s.ratio), progress(kCaptionCross, kProgressFlags, kProgressValue) {}

    // False on cancel; `plain` is set when the surface of all data did not
    // converge, and the caller then validates point by point from scratch.
    bool Run(bool& plain) {
        // The order is fixed: frame and plane come before any binding, Bind supplies the cut bits
        // that SolveAllData applies, and the index and the reference surface must be complete
        // before the first point. Results are first written in ValidatePoints, so a fallback to
        // the plain method finds them untouched.
        plain = false;
        progress.SetFraction(0);
        if (faults) {
            engine = MakeFaultSearch(data, geometry.xMax - geometry.xMin, geometry.yMax - geometry.yMin);
            if (!engine->Build(*faults, breaklines))
                return false;
        }
        const int rows = geometry.nRow, cols = geometry.nCol;
        frame = Level(rows, cols);
        plane = TrendPlane(data);
        a = anisotropy.GetM11() * frame.dx / (anisotropy.GetM22() * frame.dy);
        Bind();
        const RelaxEnd end = SolveAllData();
        if (end == RelaxEnd::Cancelled)
            return false;
        if (end == RelaxEnd::Failed) {
            plain = true;
            return true;
        }
        IndexData();
        return ValidatePoints();
    }

private:
    LevelFrame Level(int rows, int cols) const {
        return {rows,
                cols,
                geometry.xMin,
                geometry.yMin,
                (geometry.xMax - geometry.xMin) / (cols - 1),
                (geometry.yMax - geometry.yMin) / (rows - 1)};
    }
    double Residual(const CDatum& d) const { return d.z - plane.At(d.x, d.y); }
    // Row-major, the same order Rebind reverses with division and remainder by the column count.
    size_t NodeIndex(int i, int j) const { return static_cast<size_t>(i) * frame.cols + j; }

    // Binds every datum to a level, as each validation point binds all but
    // its own: faults do not stop a datum here.
    void BindLevel(const LevelFrame& f, CLevelValues& v, CNodeStates& st) {
        st.Fill(0);
        for (const CDatum& d : data.Points()) {
            int i, j;
            if (NearestNode(f, d.x, d.y, i, j))
                AddResidual(v, st, i, j, Residual(d));
        }
        AverageBoundNodes(f, v, st);
        BreaklineBinder(f, v, st, plane, anisotropy, nullptr).Bind(breaklines);
    }

    // The full level's binding of all data, the nodes breaklines fix, and
    // with faults every node's cut bits.
    void Bind() {
        const int rows = frame.rows, cols = frame.cols;
        // The lines' values are thrown away here; the states are what counts. A node left at -1 in
        // fixedByLine is one that Rebind must not touch.
        CLevelValues scratchValues(rows, cols);
        fixedByLine.Resize(rows, cols);
        fixedByLine.Fill(0);
        BreaklineBinder(frame, scratchValues, fixedByLine, plane, anisotropy, nullptr).Bind(breaklines);
        if (engine) {
            cutBits.Resize(rows, cols);
            // Starts from zero states, so that bits are found for each node, also for those that
            // hold data now and may be freed for some point.
            cutBits.Fill(0);
            SetCutBits(frame, cutBits, *engine);
        }
    }

    // The surface of all data on the full level, with its ghosts.
    RelaxEnd SolveAllData() {
        const int rows = frame.rows, cols = frame.cols;
        values.Resize(rows, cols);
        // The first Inject reads these values, so the coarsest level starts from the trend plane
        // itself, a residual of 0.
        values.Fill(0);
        states.Resize(rows, cols);
        const RelaxPoll poll = [&](int, double) { return progress.Continue(); };
        const Ladder ladder = PassLadder(rows, cols, data.Size());
        LevelFrame level = Level(ladder.rows, ladder.cols);
        for (;;) {
            const LevelFrame next =
                Level(std::min(2 * level.rows + 1, rows), std::min(2 * level.cols + 1, cols));
            Inject(values, level, next);
            level = next;
            BindLevel(level, values, states);
            // Leaves after binding but before relaxing: the full level still needs isolation and
            // gets the tighter limit below.
            if (level.rows == rows && level.cols == cols)
                break;
            // The coarse levels only start the next one: whether they
            // converge does not matter.
            if (engine)
                SetCutBits(level, states, *engine);
            const double threshold =
                s.maxResidual * (level.rows + level.cols) / static_cast<double>(rows + cols);
            const double la = anisotropy.GetM11() * level.dx / (anisotropy.GetM22() * level.dy);
            CGhostGrid ghosts(values, level.rows, level.cols);
            if (RelaxGhostGrid(ghosts, states, la, s.internalTension, s.boundaryTension, s.relaxation,
                               threshold, s.maxIterations, poll) == RelaxEnd::Cancelled)
                return RelaxEnd::Cancelled;
        }
        // Kept before cut bits and isolation are mixed in, because Reisolate has to rebuild the
        // states for a changed binding from here.
        boundStates = states;
        if (engine) {
            // The stored bits are reused instead of being computed again for the full level.
            ApplyCutBits(states);
            if (!FindIsolatedNodes(frame, states, *engine, scratch, kCaptionCrossIsolated, progress))
                return RelaxEnd::Cancelled;
        }
        CGhostGrid ghosts(values, rows, cols);
        const RelaxEnd end =
            RelaxGhostGrid(ghosts, states, a, s.internalTension, s.boundaryTension, s.relaxation,
                           kReferenceTightening * s.maxResidual, s.maxIterations, poll);
        // Taken even if the relaxation failed; Run then discards it and asks for the plain method.
        reference.Assign(ghosts);
        return end;
    }

    // Every node of non-negative state takes its cut bits.
    void ApplyCutBits(CNodeStates& st) const {
        for (int i = 0; i < frame.rows; ++i)
            for (int j = 0; j < frame.cols; ++j)
                if (st(i, j) >= 0)
                    st(i, j) |= cutBits(i, j);
    }

    // Which node each datum binds to, the data of each node in data order,
    // and the data by x and by id, to find those a point excludes.
    void IndexData() {
        const std::vector<CDatum>& points = data.Points();
        const size_t n = points.size();
        nodeOf.assign(n, -1);
        // One entry more than there are nodes, so that the data of node q lie from nodeStart[q] up
        // to, but not including, nodeStart[q + 1]. Counts 2, 0, 1 are entered as 0, 2, 0, 1 and
        // summed to 0, 2, 2, 3: node 1 is empty and node 2 has the entry at 2.
        nodeStart.assign(static_cast<size_t>(frame.rows) * frame.cols + 1, 0);
        for (size_t k = 0; k < n; ++k) {
            int i, j;
            if (NearestNode(frame, points[k].x, points[k].y, i, j)) {
                nodeOf[k] = static_cast<long>(NodeIndex(i, j));
                ++nodeStart[nodeOf[k] + 1];
            }
        }
        for (size_t q = 1; q < nodeStart.size(); ++q)
            nodeStart[q] += nodeStart[q - 1];
        nodeData.assign(nodeStart.back(), 0);
        // A running write position per node; nodeStart itself must stay intact for the lookups.
        // Walking k upwards keeps each node's data in data order.
        std::vector<size_t> fill(nodeStart.begin(), nodeStart.end() - 1);
        for (size_t k = 0; k < n; ++k)
            if (nodeOf[k] >= 0)
                nodeData[fill[nodeOf[k]]++] = k;
        byX.resize(n);
        byId.resize(n);
        for (size_t k = 0; k < n; ++k)
            byX[k] = byId[k] = k;
        std::stable_sort(byX.begin(), byX.end(),
                         [&](size_t p, size_t q) { return points[p].x < points[q].x; });
        std::stable_sort(byId.begin(), byId.end(),
                         [&](size_t p, size_t q) { return points[p].id < points[q].id; });
        // All zero between points: Rebind sets flags for its own point and clears them again.
        excluded.assign(n, 0);
    }

    // The data a point leaves out, as IsExcludedClosed decides.
    void FindExcluded(const CResult& r, std::vector<size_t>& out) const {
        const std::vector<CDatum>& points = data.Points();
        out.clear();
        // Only data within xExclusion in x are put to the full rule, which spares a scan of all
        // data for each point. Data with the point's id are added separately, since they may lie
        // outside that strip.
        const auto first = std::lower_bound(byX.begin(), byX.end(), r.X() - rules.xExclusion,
                                            [&](size_t k, double x) { return points[k].x < x; });
        for (auto it = first; it != byX.end() && points[*it].x <= r.X() + rules.xExclusion; ++it)
            if (IsExcludedClosed(points[*it], r, rules))
                out.push_back(*it);
        const auto ids = std::equal_range(byId.begin(), byId.end(), r.ID(), IdLess{&points});
        for (auto it = ids.first; it != ids.second; ++it)
            out.push_back(*it);
        // A datum found both by position and by id would otherwise appear twice. Sorting by index
        // also makes the order of the changes repeatable.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

    struct IdLess {
        const std::vector<CDatum>* points;
        // Both argument orders are needed, because equal_range compares an element with the id and
        // the id with an element.
        bool operator()(size_t k, int id) const { return (*points)[k].id < id; }
        bool operator()(int id, size_t k) const { return id < (*points)[k].id; }
    };

    // The nodes whose binding changes when the point's excluded data leave:
    // each takes the mean of the data left to it, or becomes free (with its
    // cut bits); a node a breakline fixes stays as it is.
    void Rebind(const CResult& r, PointTask& task) {
        FindExcluded(r, excludedList);
        // The flags are set for all excluded data before any mean is taken, since one node may
        // hold several of them.
        for (size_t k : excludedList)
            excluded[k] = 1;
        const std::vector<CDatum>& points = data.Points();
        for (size_t k : excludedList) {
            const long node = nodeOf[k];
            if (node < 0)
                continue;
            const int i = static_cast<int>(node / frame.cols), j = static_cast<int>(node % frame.cols);
            // The second test skips a node already handled for another excluded datum, so a node
            // appears once in the list.
            if (fixedByLine(i, j) != 0 ||
                std::any_of(task.changes.begin(), task.changes.end(),
                            [&](const NodeChange& c) { return c.i == i && c.j == j; }))
                continue;
            int count = 0;
            double sum = 0;
            for (size_t q = nodeStart[node]; q < nodeStart[node + 1]; ++q) {
                const size_t d = nodeData[q];
                if (excluded[d])
                    continue;
                // The first residual is assigned and the rest are added in data order, just as
                // AddResidual does, so the mean equals that of a fresh binding. If a node with 2,
                // 4 and 9 loses the 9, its change is state -2 and value 3.
                sum = count == 0 ? Residual(points[d]) : sum + Residual(points[d]);
                ++count;
            }
            if (count > 0)
                task.changes.push_back({i, j, -count, sum / count, true});
            else
                task.changes.push_back({i, j, engine ? cutBits(i, j) : 0, 0, false});
        }
        // Cleared through the list and not by refilling the array, so the cost follows the few
        // excluded data and not the whole set.
        for (size_t k : excludedList)
            excluded[k] = 0;
    }

    // With faults, the nodes whose isolation differs once the changed nodes
    // are rebound. A freed node that a remaining data node enters directly
    // is reached as that node was, and changes nothing; otherwise the search
    // runs again over the whole level.
    void Reisolate(PointTask& task) {
        // A node that keeps data needs no check. The full search is run when at least one freed
        // node has no data node next to it on an uncut side, and is skipped if no node was freed.
        bool reached = true;
        for (const NodeChange& c : task.changes)
            if (c.state >= 0 && !EnteredByData(c, task.changes))
                reached = false;
        if (reached)
            return;
        // Starts from the binding before isolation, as isolation marks found with all data must
        // not influence the new search.
        pointStates = boundStates;
        for (const NodeChange& c : task.changes)
            pointStates(c.i, c.j) = c.state;
        ApplyCutBits(pointStates);
        FindIsolatedNodesQuietly(frame, pointStates, *engine, scratch, regionAnswers);
        for (int i = 0; i < frame.rows; ++i)
            for (int j = 0; j < frame.cols; ++j) {
                // Nodes whose isolation flips may lie far from the point. They join the changes so
                // that Process sets them, includes them in its window and puts them back.
                const bool now = IsIsolated(pointStates(i, j)), before = IsIsolated(states(i, j));
                if (now == before)
                    continue;
                auto it = std::find_if(task.changes.begin(), task.changes.end(),
                                       [&](const NodeChange& c) { return c.i == i && c.j == j; });
                if (it != task.changes.end())
                    it->state = pointStates(i, j);
                else
                    task.changes.push_back({i, j, pointStates(i, j), 0, false});
            }
    }

    // Isolated, or to be made so by the relaxation: a node that sees none of
    // its direct neighbours.
    static bool IsIsolated(int state) {
        constexpr int kDirect = kCutAbove | kCutLeft | kCutRight | kCutBelow;
        return state == kIsolatedNode || (state > 0 && (state & kDirect) == kDirect);
    }

    bool EnteredByData(const NodeChange& c, const std::vector<NodeChange>& changes) const {
        // Row step, column step and the cut bit that blocks the way there. A neighbour counts if
        // it still holds data: its state is negative and it has not itself been freed for this
        // point.
        static constexpr int kSteps[4][3] = {
            {1, 0, kCutAbove}, {0, 1, kCutRight}, {-1, 0, kCutBelow}, {0, -1, kCutLeft}};
        for (const auto& step : kSteps) {
            const int i = c.i + step[0], j = c.j + step[1];
            if (i < 0 || i >= frame.rows || j < 0 || j >= frame.cols || (c.state & step[2]) != 0)
                continue;
            if (states(i, j) >= 0 || std::any_of(changes.begin(), changes.end(), [&](const NodeChange& o) {
                    return o.i == i && o.j == j && o.state >= 0;
                }))
                continue;
            return true;
        }
        return false;
    }

    // Works in members shared by all points (excluded, excludedList, pointStates, scratch), so two
    // calls must not overlap. Process, by contrast, is const and writes to its own worker and
    // task.
    void Prepare(long k, PointTask& task) {
        const CResult& r = results[static_cast<size_t>(k)];
        task.index = static_cast<int>(k);
        task.changes.clear();
        task.outside = Outside(r, geometry);
        if (task.outside)
            return;
        Rebind(r, task);
        if (engine)
            Reisolate(task);
    }

    void Process(PointWorker& w, PointTask& task) const {
        if (task.outside)
            return;
        const CResult& r = results[static_cast<size_t>(task.index)];
        int i, j;
        double sx, ty;
        Locate(r.X() - frame.xMin, frame.dx, frame.cols, j, sx);
        Locate(r.Y() - frame.yMin, frame.dy, frame.rows, i, ty);
        // Starts from the cell that holds the point, so the four values the estimate reads lie
        // inside the window, and grows to cover each change. For cell (10, 20) and a freed node
        // (12, 18) it becomes rows 10 to 12 and columns 18 to 21.
        NodeWindow changed{i, i + 1, j, j + 1};
        for (const NodeChange& c : task.changes) {
            w.states(c.i, c.j) = c.state;
            if (c.setValue)
                w.level.At(c.i, c.j) = c.value;
            changed = {std::min(changed.r0, c.i), std::max(changed.r1, c.i), std::min(changed.c0, c.j),
                       std::max(changed.c1, c.j)};
        }
        NodeWindow window = changed;
        task.tally = RelaxTally();
        task.end = RelaxEnd::Converged;
        // Without changes the surface of all data already is the answer, and the estimate is read
        // from it directly.
        if (!task.changes.empty()) {
            const RelaxSettings settings{a,
                                         s.internalTension,
                                         s.boundaryTension,
                                         s.relaxation,
                                         s.maxResidual,
                                         s.maxResidual,
                                         s.maxIterations};
            task.end = RelaxAround(w.level, reference, w.states, changed, settings, window, task.tally);
        }
        task.isolated =
            engine && (w.states(i, j) == kIsolatedNode || w.states(i, j + 1) == kIsolatedNode ||
                       w.states(i + 1, j + 1) == kIsolatedNode || w.states(i + 1, j) == kIsolatedNode);
        task.estimate = BilinearInterpolate(sx, ty, w.level.At(i, j), w.level.At(i, j + 1),
                                            w.level.At(i + 1, j + 1), w.level.At(i + 1, j)) +
                        plane.At(r.X(), r.Y());
        // Back to the surface of all data.
        w.level.CopyBlock(reference, window.r0 - 2, window.r1 + 2, window.c0 - 2, window.c1 + 2);
        for (int q = window.r0; q <= window.r1; ++q)
            std::copy(states.Row(q) + window.c0, states.Row(q) + window.c1 + 1, w.states.Row(q) + window.c0);
        // The changed nodes are put back one by one as well, so their restoration does not depend
        // on the extent of the window.
        for (const NodeChange& c : task.changes)
            w.states(c.i, c.j) = states(c.i, c.j);
    }

    // Writes to the shared result and the progress display, which Process leaves alone. The
    // returned value tells the pipeline whether to go on.
    bool Finish(PointTask& task) {
        CResult& r = results[static_cast<size_t>(task.index)];
        if (task.outside) {
            r.Deactivate(CResult::kOutOfBounds);
            return true;
        }
        const int N = static_cast<int>(results.Size());
        char caption[256];
        std::snprintf(caption, sizeof caption, kCaptionCrossPoint, task.index + 1, N, task.tally.iterations,
                      100 * RelativeCorrection(task.tally.correction, s.maxResidual));
        progress.SetText(caption);
        // Convergence is judged before isolation: an estimate from a surface that did not settle
        // is a failure of the interpolation, whatever its corners are.
        if (task.end != RelaxEnd::Converged)
            r.Deactivate(CResult::kInterpolationFailure);
        else if (task.isolated)
            r.Deactivate(CResult::kDataFailure);
        else {
            r.E(task.estimate);
            r.R(task.estimate - r.Z());
            r.N(static_cast<int>(data.Size()));
        }
        return progress.SetProgress(task.index, N);
    }

    bool ValidatePoints() {
        const long N = static_cast<long>(results.Size());
        // A work estimate for one point that grows with the square of the first window's width. It
        // influences the number of workers, not the estimates.
        const double cost = 30.0 * (2 * kFirstWindowRadius + 2) * (2 * kFirstWindowRadius + 2) * 50;
        const int workers = RowWorkerCount(static_cast<int>(N), cost);
        const int helpers = workers - 1;
        std::vector<PointTask> tasks(PipelineSlots(helpers));
        // One entry more than there are helpers, so valid worker indices run from 0 to helpers.
        // Each entry holds a full level, which makes memory grow with the number of workers.
        std::vector<PointWorker> pool(static_cast<size_t>(workers));
        for (PointWorker& w : pool) {
            w.level = reference;
            w.states = states;
        }
        // A point is prepared, processed and finished in the same slot, so a slot must not be
        // taken by another point before its Finish. The point number comes from the task there,
        // hence the unused argument.
        return RunPipeline(
            N, helpers, [&](long k, int slot) { Prepare(k, tasks[slot]); },
            [&](int worker, int slot) { Process(pool[worker], tasks[slot]); },
            [&](long, int slot) { return Finish(tasks[slot]); });
    }

    CResults& results;
    const CCrossValidationRules& rules;
    const CGridGeom& geometry;
    CData& data;
    const Settings& s;
    const CBreakLines& breaklines;
    const CFaultLines* faults;
    const CAnisotropy anisotropy;
    CProgress progress;
    std::unique_ptr<CSearchEngine> engine;
    CData scratch;
    LevelFrame frame{};
    Plane plane{};
    // The ratio of the scaled spacings on the full level. Coarse levels use their own, since their
    // spacings need not shrink alike in x and y.
    double a = 1;
    // The surface of all data: values with ghosts, and the node states it
    // was relaxed with (after isolation); the states before cut bits and
    // isolation; the nodes breaklines fix; the cut bits of every node.
    CLevelValues values;
    CPaddedLevel reference;
    CNodeStates states;
    CNodeStates boundStates;
    CNodeStates fixedByLine;
    CNodeStates cutBits;
    // Work space of Prepare, kept as members so that its storage is reused from point to point.
    CNodeStates pointStates;
    std::vector<int8_t> regionAnswers;
    std::vector<long> nodeOf;
    std::vector<size_t> nodeStart;
    std::vector<size_t> nodeData;
    std::vector<size_t> byX;
    std::vector<size_t> byId;
    std::vector<char> excluded;
    std::vector<size_t> excludedList;
};

bool CrossValidate(CResults& results, const CCrossValidationRules& rules, const CGridGeom& geometry,
                   CData& data, const Settings& s, const CBreakLines& breaklines, const CFaultLines* faults,
                   bool plainOnly) {
    // Run resets plain to false and sets it when the surface of all data fails to converge. The
    // plain method is thus reached by request or by that fallback, but not after a cancel, which
    // returns false first.
    bool plain = plainOnly;
    if (!plainOnly && !CrossValidator(results, rules, geometry, data, s, breaklines, faults).Run(plain))
        return false;
    return !plain || PlainCrossValidator(results, rules, geometry, data, s, breaklines, faults).Run();
}

bool MinimumCurvature_CrossValidationNoFaults(CResults& results, const CCrossValidationRules& rules,
                                              const CGridGeom& geometry, CData& data, const Settings& s,
                                              const CBreakLines& breaklines, bool plainOnly) {
    return CrossValidate(results, rules, geometry, data, s, breaklines, nullptr, plainOnly);
}

bool MinimumCurvature_CrossValidationFaults(CResults& results, const CCrossValidationRules& rules,
                                            const CGridGeom& geometry, CData& data, const Settings& s,
                                            const CBreakLines& breaklines, const CFaultLines& faults,
                                            bool plainOnly) {
    return CrossValidate(results, rules, geometry, data, s, breaklines, &faults, plainOnly);
}

// A degenerate geometry estimates every point inside it by the trend plane.
void CrossValidateTrendPlane(CResults& results, const CGridGeom& geometry, CData& data) {
    // Fitted once to the data as a whole; the exclusion rules are not applied, so a point's own
    // datum takes part in its estimate.
    const Plane plane = TrendPlane(data);
    for (CResult& r : results.Results()) {
        if (Outside(r, geometry)) {
            r.Deactivate(CResult::kOutOfBounds);
            continue;
        }
        r.E(plane.At(r.X(), r.Y()));
        r.R(r.E() - r.Z());
        r.N(static_cast<int>(data.Size()));
    }
}

} // namespace

bool MinimumCurvature_Grid(CGrid& grid, CData& data, double maxResidual, int maxIterations,
                           double anisotropyRatio, double internalTension, double boundaryTension,
                           double relaxation, CFaults& faults, CBreakLines& breaklines) {
    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    const bool degenerate =
        IsDegenerate(nRow, nCol, grid.GetXMin(), grid.GetXMax(), grid.GetYMin(), grid.GetYMax());
    // A single row or column is exempt from the size check, but the other dimension is not: for a
    // 1 x 50 grid the 50 is still checked. A 10 x 10 grid with equal x limits is degenerate and
    // has both checked.
    if (!(degenerate && nRow == 1))
        CheckSize(nRow);
    if (!(degenerate && nCol == 1))
        CheckSize(nCol);
    // Equality is allowed, as such a grid gets the trend plane; reversed limits are not.
    GRD_ASSERT(grid.GetXMax() >= grid.GetXMin());
    GRD_ASSERT(grid.GetYMax() >= grid.GetYMin());
    CheckData(data);
    const Settings s{maxResidual,     maxIterations,   anisotropyRatio,
                     internalTension, boundaryTension, relaxation};
    CheckSettings(data, s);
    const CFaultLines lines(faults);
    GRD_ASSERT(lines.IsValid());
    GRD_ASSERT(breaklines.IsValid());

    // Storage the host has already attached is kept and written into.
    if (grid.GetData() == nullptr)
        grid.Allocate(nRow, nCol);
    bool done = true;
    if (degenerate)
        FillTrendPlane(grid, data);
    else if (!lines.IsEmpty())
        done = MinimumCurvature_GridFaults(grid, data, s, breaklines, lines);
    else
        done = MinimumCurvature_GridNoFaults(grid, data, s, breaklines);
    // After a cancel the limits are left alone, since the grid was not filled.
    if (done)
        grid.UpdateZLimits();
    return done;
}

namespace {

// Shared by both entry points, which differ in plainOnly alone. It makes the same checks as the
// gridding, so a parameter set accepted there is judged alike here.
bool CheckedCrossValidation(CResults& results, CCrossValidationRules& rules, CData& data, CGridGeom& geometry,
                            double maxResidual, int maxIterations, double anisotropyRatio,
                            double internalTension, double boundaryTension, double relaxation,
                            CFaults& faults, CBreakLines& breaklines, bool plainOnly) {
    GRD_ASSERT(rules.IsValid());
    const bool degenerate = IsDegenerate(geometry.nRow, geometry.nCol, geometry.xMin, geometry.xMax,
                                         geometry.yMin, geometry.yMax);
    if (!(degenerate && geometry.nRow == 1))
        CheckSize(geometry.nRow);
    if (!(degenerate && geometry.nCol == 1))
        CheckSize(geometry.nCol);
    GRD_ASSERT(geometry.xMax >= geometry.xMin);
    GRD_ASSERT(geometry.yMax >= geometry.yMin);
    CheckData(data);
    const Settings s{maxResidual,     maxIterations,   anisotropyRatio,
                     internalTension, boundaryTension, relaxation};
    CheckSettings(data, s);
    const CFaultLines lines(faults);
    GRD_ASSERT(lines.IsValid());
    GRD_ASSERT(breaklines.IsValid());

    // Chooses the validation points and must come before any of the methods below, as each of them
    // walks through results. Without points it reports an error and returns false.
    if (!results.LoadRandomSubset(data, rules)) {
        GRD_REPORT_ERROR(0, kNoValidationPoints);
        return false;
    }
    // Comes after the loading, because the trend plane also needs the points, and before the
    // methods that divide by the number of columns or rows less one.
    if (degenerate) {
        CrossValidateTrendPlane(results, geometry, data);
        return true;
    }
    if (!lines.IsEmpty())
        return MinimumCurvature_CrossValidationFaults(results, rules, geometry, data, s, breaklines, lines,
                                                      plainOnly);
    return MinimumCurvature_CrossValidationNoFaults(results, rules, geometry, data, s, breaklines, plainOnly);
}

} // namespace

// Tries the method that starts from the surface of all data first.
bool MinimumCurvature_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data,
                                      CGridGeom& geometry, double maxResidual, int maxIterations,
                                      double anisotropyRatio, double internalTension, double boundaryTension,
                                      double relaxation, CFaults& faults, CBreakLines& breaklines) {
    return CheckedCrossValidation(results, rules, data, geometry, maxResidual, maxIterations, anisotropyRatio,
                                  internalTension, boundaryTension, relaxation, faults, breaklines, false);
}

// Takes the same arguments but relaxes the whole grid for each point, which costs far more and
// does not rely on the window's stopping rule.
bool MinimumCurvature_CrossValidationResolveAll(CResults& results, CCrossValidationRules& rules, CData& data,
                                                CGridGeom& geometry, double maxResidual, int maxIterations,
                                                double anisotropyRatio, double internalTension,
                                                double boundaryTension, double relaxation, CFaults& faults,
                                                CBreakLines& breaklines) {
    return CheckedCrossValidation(results, rules, data, geometry, maxResidual, maxIterations, anisotropyRatio,
                                  internalTension, boundaryTension, relaxation, faults, breaklines, true);
}

} // namespace grd
