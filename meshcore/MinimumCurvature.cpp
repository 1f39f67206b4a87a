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

#include <meshcore/Anisotropy.h>
#include <meshcore/FaultModel.h>
#include <meshcore/Search.h>

#include "GriddingCommon.h"
#include "MinimumCurvatureRelax.h"
#include "SearchEngine.h"
#include "Utility.h"

namespace grd {

namespace {

const char* const kCaptionInit = "正在使用最小曲率方法进行网格化 : 正在初始化.....";
const char* const kCaptionPass = "正在使用最小曲率方法进行网格化 : 通过 %d 共  %d...";
const char* const kCaptionFill = "正在使用最小曲率方法进行网格化 : 正在填充网格 .......";
const char* const kCaptionGridIsolated =
    "正在使用最小曲率方法进行网格化 : 正在检查孤立的网格节点 ...........";
const char* const kCaptionCross = "正在使用最小曲率方法进行交叉验证 ..........";
const char* const kCaptionCrossIsolated =
    "正在使用最小曲率方法进行交叉验证 : 正在检查孤立的网格节点， 请耐心等待.....";

constexpr int kMinLevelSize = 4;
constexpr double kMaxRatio = 4503599627370496.0; // 2^52
constexpr int kProgressFlags = 1;
constexpr int kProgressValue = 300;

struct Settings {
    double maxResidual;
    int maxIterations;
    double ratio;
    double internalTension;
    double boundaryTension;
    double relaxation;
};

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

void CheckData(CData& data) {
    GRD_ASSERT(data.nActive() >= 3);
    GRD_ASSERT(!data.AreCollinear(DBL_EPSILON));
}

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
    return rows == 1 || cols == 1 || !(xMax > xMin) || !(yMax > yMin);
}

// ---- binding ----

// The nearest node of a level, with halves rounded away from zero; false
// when it lies outside the level.
bool NearestNode(const LevelFrame& f, double x, double y, int& i, int& j) {
    const double fi = std::round((y - f.yMin) / f.dy), fj = std::round((x - f.xMin) / f.dx);
    if (!(fi >= 0 && fi < f.rows && fj >= 0 && fj < f.cols))
        return false;
    i = static_cast<int>(fi);
    j = static_cast<int>(fj);
    return true;
}

void AddResidual(CLevelValues& values, CNodeStates& states, int i, int j, double residual) {
    if (states(i, j) == 0)
        values(i, j) = residual;
    else
        values(i, j) += residual;
    --states(i, j);
}

void AverageBoundNodes(const LevelFrame& f, CLevelValues& values, const CNodeStates& states) {
    for (int i = 0; i < f.rows; ++i)
        for (int j = 0; j < f.cols; ++j)
            if (states(i, j) != 0)
                values(i, j) /= -states(i, j);
}

// Decides, per node reached by a breakline, whether its value fixes it.
class BreaklineBinder {
public:
    BreaklineBinder(const LevelFrame& f, CLevelValues& values, CNodeStates& states, const Plane& plane,
                    const CAnisotropy& anisotropy, CSpatialDomain* domain)
        : f(f), values(values), states(states), plane(plane), anisotropy(anisotropy), domain(domain) {}

    void Bind(const CBreakLines& lines) {
        for (const CBreakLine& line : lines.Lines())
            for (size_t k = 1; k < line.Size(); ++k)
                BindSegment(line, line[k - 1], line[k]);
    }

private:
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
        const CDatum q = line.Representative(p, anisotropy);
        const bool fixes = domain == nullptr || domain->IsVisible(p, RPoint(q.x, q.y));
        // Across a fault the value only starts a free node; a node holding
        // data keeps them.
        if (!fixes && states(i, j) < 0)
            return;
        values(i, j) = q.z - plane.At(p);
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
    const double R = std::hypot(std::max(data.XRange(), width), std::max(data.YRange(), height));
    const CSearch search(1, 0, R, R, 1, 1, 0, 1, 1);
    return std::make_unique<CSearchEngine>(search, data);
}

// ---- gridding ----

// The coarsest level's size and the number of passes up to the full grid.
struct Ladder {
    int rows, cols, passes;
};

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
    for (int pr = r, pc = c; pr < nRow || pc < nCol; pr = 2 * pr + 1, pc = 2 * pc + 1)
        ++passes;
    return {r, c, std::max(passes, 1)};
}

// Carries the solution of an r x c level to the next, larger one, in place:
// every new node reads an old node at or before its own storage position, so
// working backwards never overwrites a value still to be read.
void Inject(CLevelValues& values, const LevelFrame& from, const LevelFrame& to) {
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
    GridDriver(CGrid& grid, CData& data, const Settings& s, const CBreakLines& breaklines,
               const CFaultLines* faults)
        : grid(grid), data(data), s(s), breaklines(breaklines), faults(faults), anisotropy(0, s.ratio),
          progress(kCaptionInit, kProgressFlags, kProgressValue) {}

    bool Run() {
        if (faults) {
            engine = MakeFaultSearch(data, Width(), Height());
            if (!engine->Build(*faults, breaklines))
                return false;
        }
        const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
        values.Resize(nRow, nCol);
        states.Resize(nRow, nCol);
        plane = TrendPlane(data);
        const Ladder ladder = PassLadder(nRow, nCol, data.Size());
        LevelFrame level = Frame(ladder.rows, ladder.cols);
        for (int p = 1; level.rows < nRow || level.cols < nCol || p == 1; ++p) {
            char caption[128];
            std::snprintf(caption, sizeof caption, kCaptionPass, p, ladder.passes);
            progress.SetText(caption);
            progress.Start();
            const LevelFrame next =
                Frame(std::min(2 * level.rows + 1, nRow), std::min(2 * level.cols + 1, nCol));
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
        return {rows, cols, grid.GetXMin(), grid.GetYMin(), Width() / (cols - 1), Height() / (rows - 1)};
    }
    CSpatialDomain* Domain() { return engine ? &engine->Domain() : nullptr; }

    bool Solve(const LevelFrame& f, int pass, int passes) {
        states.Fill(0);
        BindData(f);
        BreaklineBinder(f, values, states, plane, anisotropy, Domain()).Bind(breaklines);
        if (engine) {
            SetCutBits(f, states, *engine);
            if (pass == passes &&
                !FindIsolatedNodes(f, states, *engine, scratch, kCaptionGridIsolated, progress))
                return false;
        }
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
            if (domain && !domain->IsVisible(RPoint(d.x, d.y), f.Node(i, j)))
                continue;
            AddResidual(values, states, i, j, d.z - plane.At(d.x, d.y));
        }
        AverageBoundNodes(f, values, states);
    }

    void Fill() {
        progress.SetText(kCaptionFill);
        progress.Start();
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
    return r.X() < g.xMin || r.X() > g.xMax || r.Y() < g.yMin || r.Y() > g.yMax;
}

// The cell of a level holding a coordinate, and the position inside it;
// beyond the last node the last cell at its far side.
void Locate(double offset, double spacing, int count, int& k, double& s) {
    s = offset / spacing;
    k = static_cast<int>(std::trunc(s));
    s -= k;
    if (k > count - 2) {
        k = count - 2;
        s = 1;
    }
}

class CrossValidator {
public:
    CrossValidator(CResults& results, const CCrossValidationRules& rules, const CGridGeom& geometry,
                   CData& data, const Settings& s, const CBreakLines& breaklines, const CFaultLines* faults)
        : results(results), rules(rules), geometry(geometry), data(data), s(s), breaklines(breaklines),
          faults(faults), anisotropy(0, s.ratio), progress(kCaptionCross, kProgressFlags, kProgressValue) {}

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
        states.Fill(0);
        for (const CDatum& d : data.Points()) {
            int i, j;
            if (!IsExcludedClosed(d, r, rules) && NearestNode(frame, d.x, d.y, i, j))
                AddResidual(values, states, i, j, d.z - plane.At(d.x, d.y));
        }
        AverageBoundNodes(frame, values, states);
        BreaklineBinder(frame, values, states, plane, anisotropy, nullptr).Bind(breaklines);
        if (engine) {
            SetCutBits(frame, states, *engine);
            if (!FindIsolatedNodes(frame, states, *engine, scratch, kCaptionCrossIsolated, progress))
                return false;
        }
        const double a = anisotropy.GetM11() * frame.dx / (anisotropy.GetM22() * frame.dy);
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
        if (engine && (states(i, j) == kIsolatedNode || states(i, j + 1) == kIsolatedNode ||
                       states(i + 1, j + 1) == kIsolatedNode || states(i + 1, j) == kIsolatedNode)) {
            r.Deactivate(CResult::kDataFailure);
            return true;
        }
        const double e = BilinearInterpolate(sx, ty, values(i, j), values(i, j + 1), values(i + 1, j + 1),
                                             values(i + 1, j)) +
                         plane.At(r.X(), r.Y());
        r.E(e);
        r.R(e - r.Z());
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

bool MinimumCurvature_CrossValidationNoFaults(CResults& results, const CCrossValidationRules& rules,
                                              const CGridGeom& geometry, CData& data, const Settings& s,
                                              const CBreakLines& breaklines) {
    return CrossValidator(results, rules, geometry, data, s, breaklines, nullptr).Run();
}

bool MinimumCurvature_CrossValidationFaults(CResults& results, const CCrossValidationRules& rules,
                                            const CGridGeom& geometry, CData& data, const Settings& s,
                                            const CBreakLines& breaklines, const CFaultLines& faults) {
    return CrossValidator(results, rules, geometry, data, s, breaklines, &faults).Run();
}

// A degenerate geometry estimates every point inside it by the trend plane.
void CrossValidateTrendPlane(CResults& results, const CGridGeom& geometry, CData& data) {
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
    if (!(degenerate && nRow == 1))
        CheckSize(nRow);
    if (!(degenerate && nCol == 1))
        CheckSize(nCol);
    GRD_ASSERT(grid.GetXMax() >= grid.GetXMin());
    GRD_ASSERT(grid.GetYMax() >= grid.GetYMin());
    CheckData(data);
    const Settings s{maxResidual,     maxIterations,   anisotropyRatio,
                     internalTension, boundaryTension, relaxation};
    CheckSettings(data, s);
    const CFaultLines lines(faults);
    GRD_ASSERT(lines.IsValid());
    GRD_ASSERT(breaklines.IsValid());

    if (grid.GetData() == nullptr)
        grid.Allocate(nRow, nCol);
    bool done = true;
    if (degenerate)
        FillTrendPlane(grid, data);
    else if (!lines.IsEmpty())
        done = MinimumCurvature_GridFaults(grid, data, s, breaklines, lines);
    else
        done = MinimumCurvature_GridNoFaults(grid, data, s, breaklines);
    if (done)
        grid.UpdateZLimits();
    return done;
}

bool MinimumCurvature_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data,
                                      CGridGeom& geometry, double maxResidual, int maxIterations,
                                      double anisotropyRatio, double internalTension, double boundaryTension,
                                      double relaxation, CFaults& faults, CBreakLines& breaklines) {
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

    if (!results.LoadRandomSubset(data, rules)) {
        GRD_REPORT_ERROR(0, kNoValidationPoints);
        return false;
    }
    if (degenerate) {
        CrossValidateTrendPlane(results, geometry, data);
        return true;
    }
    if (!lines.IsEmpty())
        return MinimumCurvature_CrossValidationFaults(results, rules, geometry, data, s, breaklines, lines);
    return MinimumCurvature_CrossValidationNoFaults(results, rules, geometry, data, s, breaklines);
}

} // namespace grd
