#include <meshcore/Kriging.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <meshcore/FaultModel.h>
#include <meshcore/VariogramModel.h>

#include "GriddingCommon.h"
#include "LinearSolvers.h"
#include "Matrix.h"
#include "RowWorkers.h"
#include "SearchEngine.h"
#include "SlowCrossValidation.h"
#include "Utility.h"
#include "VariogramTable.h"

namespace grd {

namespace {

constexpr int kErrSingular = 25027;

const char* const kCaptionAllInit = "正在使用克里格方法和所有数据进行网格化 : 正在初始化..";
const char* const kCaptionAllFill = "正在使用带所有数据的克里格方法进行网格化 : 正在填充网格..";
const char* const kCaptionSearchInit = "正在使用一个扇区搜索的克里格方法进行网格化 : 正在初始化.....";
const char* const kCaptionSearchFill = "正在使用一个扇区搜索的克里格方法进行网格化 : 正在填充网格 ......";
const char* const kCaptionXvalInterp = "正在使用克里格方法进行交叉验证: 正在插值........";
const char* const kCaptionXvalInit = "正在使用克里格方法进行交叉验证: 正在初始化.....";

// ---- drift ----

int DriftTermCount(int drift) {
    static const int counts[] = {1, 3, 6};
    GRD_ASSERT(drift >= 0 && drift <= 2);
    return counts[drift];
}

int MinimumPoints(int drift) {
    static const int minimum[] = {3, 4, 6};
    GRD_ASSERT(drift >= 0 && drift <= 2);
    return minimum[drift];
}

// The drift terms 1, x, y, x^2, xy, y^2 that exist for m terms.
void DriftTerms(int m, double x, double y, double* f) {
    const double all[6] = {1, x, y, x * x, x * y, y * y};
    std::copy(all, all + m, f);
}

// The block means of the same terms over a w x h block centred on (x, y).
void BlockDriftTerms(int m, double x, double y, double w, double h, double* f) {
    const double all[6] = {1, x, y, x * x + w * w / 12, x * y, y * y + h * h / 12};
    std::copy(all, all + m, f);
}

// ---- the place being estimated ----

// A node as a point, or the grid cell centred on it.
struct Target {
    RPoint point;
    bool block = false;
    double w = 0, h = 0;

    RRect Rect() const { return RRect(point.x - w / 2, point.y - h / 2, point.x + w / 2, point.y + h / 2); }
    double Gamma(const CVariogramModel& model, const CDatum& s) const {
        return block ? model.Gamma(s, Rect()) : model.Gamma(s, point);
    }
};

// The variogram as a method asks for it: the model for blocks, its flat
// table for the pairs of points that fill every system.
struct Variogram {
    const CVariogramModel& model;
    CVariogramTable table;
    double gamma0;

    explicit Variogram(const CVariogramModel& model)
        : model(model), table(model), gamma0(model.Gamma(RPoint(0, 0), RPoint(0, 0))) {}
};

// ---- the system of one neighbourhood ----

struct System {
    std::vector<CDatum> points;
    CMatrix K, F;
    CVector b, x, d;
    std::vector<double> gamma; // scratch: one row of semivariances
    std::vector<int> from;     // scratch: each point's place in the previous system

    int Size() const { return static_cast<int>(points.size()); }

    void Shape(int m) {
        const int n = Size();
        K.Resize(n, n);
        F.Resize(m, n);
        b.Resize(n);
        x.Resize(n);
        gamma.resize(n);
    }
    void FillDriftAndValues(int m) {
        double f[6];
        for (int i = 0; i < Size(); ++i) {
            DriftTerms(m, points[i].x, points[i].y, f);
            for (int k = 0; k < m; ++k)
                F(k, i) = f[k];
            b[i] = points[i].z;
        }
    }
    // Row i of K below the diagonal from the model, and the diagonal.
    void FillRow(const Variogram& v, int i) {
        v.table.GammaRow(RPoint(points[i].x, points[i].y), points.data(), i, gamma.data());
        K(i, i) = -v.gamma0;
        for (int j = 0; j < i; ++j)
            K(i, j) = K(j, i) = -gamma[j];
    }
    // Every entry from the model; the weights start at the values.
    void Build(const Variogram& v, int m) {
        Shape(m);
        for (int i = 0; i < Size(); ++i)
            FillRow(v, i);
        FillDriftAndValues(m);
        x = b;
    }

    // Dual-form estimate: the drift polynomial minus the weighted variogram terms.
    double Estimate(const Variogram& v, const Target& t) {
        const int m = d.Count(), n = Size();
        double f[6];
        DriftTerms(m, t.point.x, t.point.y, f);
        double e = 0;
        for (int k = 0; k < m; ++k)
            e += d[k] * f[k];
        if (t.block && m == 6)
            e += d[5] * t.h * t.h / 12 + d[3] * t.w * t.w / 12;
        gamma.resize(n);
        if (t.block) {
            for (int i = 0; i < n; ++i)
                gamma[i] = t.Gamma(v.model, points[i]);
        } else {
            v.table.GammaRow(t.point, points.data(), n, gamma.data());
        }
        for (int i = 0; i < n; ++i)
            e -= x[i] * gamma[i];
        return e;
    }
};

// Neighbours in the order the system keeps them: by id, and by place and
// value among equal ids, so that two points sharing an id stay apart.
bool SystemOrder(const CDatum& a, const CDatum& b) {
    if (a.id != b.id)
        return a.id < b.id;
    return a < b;
}

// out = the n points in SystemOrder. The sort moves 8-byte keys, the id
// above the point's index, instead of whole points; points sharing an id
// are then put in order among themselves.
void SortIntoSystemOrder(const CDatum* points, int n, std::vector<CDatum>& out, std::vector<uint64_t>& keys) {
    keys.resize(n);
    for (int k = 0; k < n; ++k) {
        const uint32_t id = static_cast<uint32_t>(points[k].id) ^ 0x80000000u; // signed order as unsigned
        keys[k] = static_cast<uint64_t>(id) << 32 | static_cast<uint32_t>(k);
    }
    std::sort(keys.begin(), keys.end());
    out.resize(n);
    for (int k = 0; k < n; ++k)
        out[k] = points[keys[k] & 0xffffffffu];
    for (int k = 0; k < n;) {
        int end = k + 1;
        while (end < n && out[end].id == out[k].id)
            ++end;
        if (end - k > 1)
            std::sort(out.begin() + k, out.begin() + end, SystemOrder);
        k = end;
    }
}

bool SamePoint(const CDatum& a, const CDatum& b) {
    return a.id == b.id && a.x == b.x && a.y == b.y && a.z == b.z;
}

// The variogram's sill makes c - gamma a covariance. A model without one
// gets twice the largest |K| of the system: over the bounded span of one
// neighbourhood that is usually enough, and the factorisation tells when not.
double CovarianceShift(double sill, const CMatrix& K) {
    if (sill < HUGE_VAL)
        return sill;
    double c = 0;
    for (int i = 0; i < K.Rows(); ++i)
        for (int j = 0; j <= i; ++j)
            c = std::max(c, std::fabs(K(i, j)));
    return 2 * c;
}

// The solvers of one run with the work arrays they keep from system to system.
class Solver {
public:
    explicit Solver(const Variogram& v) : sill(v.table.Sill()) {}

    // First one Cholesky factorisation of the system shifted to a covariance
    // form; its weights are the starting guess of the conjugate gradients,
    // which then only confirm that they meet the tolerance. When the shifted
    // form is not positive definite, the iteration starts from the guess in s.x.
    bool Solve(System& s, CProgress* progress) {
        if (SolveConstrainedShifted(s.K, s.F, s.b, Shift(s.K), trial, s.d, direct))
            s.x = trial;
        return SolveIterative(s, progress);
    }
    // The conjugate gradients from the guess in s.x, the eigen-decompositions
    // as the last resort. The cross-validation that solves each system keeps
    // to this alone (the direct solution differs from the iterated one in the
    // tenth digit).
    bool SolveIterative(System& s, CProgress* progress) {
        if (SolveConstrained(s.K, s.F, s.b, s.x, s.d, progress, iterative))
            return true;
        if (progress && !progress->Continue())
            return false;
        return SolveConstrainedEigen(s.K, s.F, s.b, s.x, s.d, progress);
    }

private:
    double Shift(const CMatrix& K) const { return CovarianceShift(sill, K); }

    double sill;
    ShiftedWorkspace direct;
    ConstrainedWorkspace iterative;
    CVector trial;
};

bool IsEstimate(double e) {
    return e < DBL_MAX && e > -DBL_MAX;
}

// ---- kriging variance ----

// sigma^2 at the target from the system's K and F through the covariance
// form c - gamma, c the largest |K| below the diagonal; -1 when a
// factorisation fails.
double KrigingVariance(const CMatrix& K, const CMatrix& F, const std::vector<CDatum>& neighbours,
                       const CVariogramModel& model, const Target& t) {
    const int n = K.Rows(), m = F.Rows();
    GRD_ASSERT(K.Cols() == F.Cols() && n == static_cast<int>(neighbours.size()));
    GRD_ASSERT(m == 1 || m == 3 || m == 6);
    double c = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            c = std::max(c, std::fabs(K(i, j)));
    CMatrix C(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            C(i, j) = K(i, j) + c;
    if (!LDLDecompose(C))
        return -1;
    CMatrix G;
    Transpose(F, G);
    LDLSolveMatrix(C, G);
    CMatrix H;
    Multiply(F, G, H);
    if (!CholeskyDecompose(H))
        return -1;

    CVector g(n), k(n);
    for (int i = 0; i < n; ++i) {
        g[i] = t.Gamma(model, neighbours[i]);
        k[i] = c - g[i];
    }
    LDLSolve(C, k);
    double f[6];
    if (t.block)
        BlockDriftTerms(m, t.point.x, t.point.y, t.w, t.h, f);
    else
        DriftTerms(m, t.point.x, t.point.y, f);
    CVector mu;
    Multiply(F, k, mu);
    for (int j = 0; j < m; ++j)
        mu[j] -= f[j];
    if (!CholeskySolve(H, mu))
        return -1;
    CVector Gmu;
    Multiply(G, mu, Gmu);
    double s2 = 0;
    for (int i = 0; i < n; ++i)
        s2 += g[i] * (k[i] - Gmu[i]);
    for (int j = 0; j < m; ++j)
        s2 -= f[j] * mu[j];
    if (t.block)
        s2 -= model.Gamma(t.Rect(), t.Rect());
    return s2 > 0 ? s2 : 0; // also for NaN
}

// ---- checks ----

// The checks the grid and the cross-validation share, from the duplicate
// rule to the search limits.
void CheckDataAndSearch(CData& data, const CSearch& search, int drift) {
    GRD_ASSERT(data.DupRule() != 0);
    GRD_ASSERT(data.nActive() >= MinimumPoints(drift));
    GRD_ASSERT(!data.AreCollinear(DBL_EPSILON));
    GRD_ASSERT(search.IsValid());
    if (search.type != 0)
        GRD_ASSERT(search.maxCount <= kKrigingMaxSystem);
    if (search.type != 1)
        GRD_ASSERT(data.nActive() <= kKrigingMaxSystem);
}

void CheckTypeAndBreaklines(int type, const CSearch& search, const CBreakLines& breaklines) {
    GRD_ASSERT(type == 0 || type == 1);
    GRD_ASSERT(breaklines.IsValid());
    GRD_ASSERT(breaklines.IsEmpty() || search.type == 1);
}

bool SameGeometry(const CGrid& a, const CGrid& b) {
    return a.GetNRow() == b.GetNRow() && a.GetNCol() == b.GetNCol() && a.GetXMin() == b.GetXMin() &&
           a.GetXMax() == b.GetXMax() && a.GetYMin() == b.GetYMin() && a.GetYMax() == b.GetYMax();
}

// ---- grid workers ----

struct GridJob {
    CGrid& grid;
    CGrid& stdDev;
    bool wantStdDev;
    const Variogram& variogram;
    int m;
    bool block;
    double w, h; // the cell of a node
    // The geometry read once, so that helper threads never touch the grids.
    int nRow, nCol;
    double xMin, xMax, yMin, yMax, blank;

    GridJob(CGrid& grid, CGrid& stdDev, bool wantStdDev, const Variogram& variogram, int m, bool block,
            double w, double h)
        : grid(grid), stdDev(stdDev), wantStdDev(wantStdDev), variogram(variogram), m(m), block(block), w(w),
          h(h), nRow(grid.GetNRow()), nCol(grid.GetNCol()), xMin(grid.GetXMin()), xMax(grid.GetXMax()),
          yMin(grid.GetYMin()), yMax(grid.GetYMax()), blank(grid.GetBlankVal()) {}

    Target At(int row, int col) const {
        Target t;
        t.point = RPoint(NodeCoordinate(xMin, xMax, col, nCol), NodeCoordinate(yMin, yMax, row, nRow));
        t.block = block;
        t.w = w;
        t.h = h;
        return t;
    }
    // The column of the step-th node of a row: even rows run from column 0
    // upward, odd rows from the last column downward.
    int Column(int row, int step) const { return row % 2 == 0 ? step : nCol - 1 - step; }
    void Blank(int row, int col) {
        grid.SetNode(row, col, grid.GetBlankVal());
        if (wantStdDev)
            stdDev.SetNode(row, col, stdDev.GetBlankVal());
    }
};

bool KrigingAllData(GridJob& job, CData& data) {
    CProgress progress(kCaptionAllInit);
    progress.Start();
    System s;
    s.points = data.Points();
    s.Build(job.variogram, job.m);
    Solver solver(job.variogram);
    if (!solver.Solve(s, &progress)) {
        if (progress.Continue())
            GRD_REPORT_ERROR(kErrSingular);
        return false;
    }
    progress.SetText(kCaptionAllFill);
    progress.Start();
    const int nRow = job.nRow, nCol = job.nCol;
    for (int i = 0; i < nRow; ++i)
        for (int j = 0; j < nCol; ++j) {
            const double e = s.Estimate(job.variogram, job.At(i, j));
            if (IsEstimate(e))
                StoreNode(job.grid, i, j, e);
            else
                job.grid.BlankNode(i, j);
            if (!progress.SetProgress(i * nCol + j, nRow * nCol))
                return false;
        }
    return true;
}

// Builds next from its neighbours, copying the variogram terms of pairs that
// were neighbours of the previous node and starting their weights where they ended.
void BuildReusing(const System& previous, System& next, const Variogram& v, int m) {
    const int n = next.Size();
    next.Shape(m);
    std::vector<int>& from = next.from;
    from.assign(n, -1);
    for (int i = 0, k = 0; i < n && k < previous.Size();) {
        if (SystemOrder(next.points[i], previous.points[k]))
            ++i;
        else if (SystemOrder(previous.points[k], next.points[i]))
            ++k;
        else
            from[i++] = k++;
    }
    // Pairs seen before from the previous K, row by row (every K is
    // symmetric to the bit, so a row gives its column too); then each new
    // point's row and column in one batch (gamma is symmetric to the bit, so
    // the order within a pair does not matter).
    for (int i = 0; i < n; ++i) {
        if (from[i] >= 0) {
            const double* seen = previous.K.Row(from[i]);
            double* row = next.K.Row(i);
            for (int j = 0; j < n; ++j)
                if (from[j] >= 0)
                    row[j] = seen[from[j]];
        }
        next.K(i, i) = -v.gamma0;
    }
    for (int i = 0; i < n; ++i) {
        if (from[i] >= 0)
            continue;
        v.table.GammaRow(RPoint(next.points[i].x, next.points[i].y), next.points.data(), n,
                         next.gamma.data());
        for (int j = 0; j < n; ++j)
            if (j != i)
                next.K(i, j) = next.K(j, i) = -next.gamma[j];
    }
    next.FillDriftAndValues(m);
    for (int i = 0; i < n; ++i)
        next.x[i] = from[i] >= 0 ? previous.x[from[i]] : next.b[i];
}

// The same neighbours in the same order: the previous weights stand.
bool SameNeighbours(const System& a, const System& b) {
    return a.Size() == b.Size() && std::equal(a.points.begin(), a.points.end(), b.points.begin(), SamePoint);
}

// What became of one node.
enum class Outcome : char {
    kNoNeighbours, // blank; the search found none
    kUnsolved,     // blank; both solvers failed
    kBlank,        // blank; the estimate was out of range
    kEstimate,     // z, and sd unless negative
};

// A stretch of consecutive nodes of one row, in visiting order: their
// neighbours, then what the systems made of them. The calling thread fills
// the neighbours and writes the results; a helper thread (or the calling
// thread) solves in between.
struct Stretch {
    int row = 0, begin = 0, end = 0; // the steps along the row
    std::vector<CDatum> points;      // the neighbours of every node, node after node
    std::vector<int> first;          // step begin + s has points[first[s]] .. points[first[s + 1] - 1]
    std::vector<Outcome> outcome;
    std::vector<double> z, sd;

    int Count() const { return end - begin; }

    void Search(const GridJob& job, CSearchEngine& engine, CData& selected) {
        points.clear();
        first.resize(Count() + 1);
        for (int s = 0; s < Count(); ++s) {
            first[s] = static_cast<int>(points.size());
            const Target t = job.At(row, job.Column(row, begin + s));
            if (engine.SelectNeighbors(t.point, selected) && selected.Size() > 0)
                points.insert(points.end(), selected.Points().begin(), selected.Points().end());
        }
        first[Count()] = static_cast<int>(points.size());
    }

    // The results in the grids and the progress of every node that reached
    // an estimate; false when the host cancelled.
    bool Write(GridJob& job, CProgress& progress) const {
        const double total = static_cast<double>(job.nRow) * job.nCol;
        for (int s = 0; s < Count(); ++s) {
            const int j = job.Column(row, begin + s);
            switch (outcome[s]) {
            case Outcome::kNoNeighbours:
            case Outcome::kUnsolved:
                job.Blank(row, j);
                continue;
            case Outcome::kBlank:
                job.Blank(row, j);
                break;
            case Outcome::kEstimate:
                StoreNode(job.grid, row, j, z[s]);
                if (job.wantStdDev && sd[s] < 0)
                    job.stdDev.BlankNode(row, j);
                else if (job.wantStdDev)
                    StoreNode(job.stdDev, row, j, sd[s]);
                break;
            }
            const double f = (static_cast<double>(row) * job.nCol + begin + s) / total;
            if (!progress.SetFraction(((1.2 - 0.8 * f) * f + 0.6) * f))
                return false;
        }
        return true;
    }
};

// The systems of one thread. Each stretch starts afresh, so that its results
// never depend on which thread solved the stretch before it: two systems in
// turn, the one just solved seeding the next.
class StretchSolver {
public:
    explicit StretchSolver(const GridJob& job) : job(job), solver(job.variogram) {}

    void Solve(Stretch& task) {
        const int count = task.Count();
        task.outcome.resize(count);
        task.z.resize(count);
        task.sd.resize(count);
        systems[1 - now].points.clear();
        for (int s = 0; s < count; ++s) {
            const auto begin = task.points.begin() + task.first[s],
                       end = task.points.begin() + task.first[s + 1];
            if (begin == end) {
                task.outcome[s] = Outcome::kNoNeighbours;
                continue;
            }
            const Target t = job.At(task.row, job.Column(task.row, task.begin + s));
            System& current = systems[now];
            System& previous = systems[1 - now];
            SortIntoSystemOrder(&*begin, static_cast<int>(end - begin), current.points, keys);
            if (SameNeighbours(current, previous)) {
                Evaluate(previous, t, task, s);
                continue;
            }
            BuildReusing(previous, current, job.variogram, job.m);
            if (!solver.Solve(current, nullptr)) {
                task.outcome[s] = Outcome::kUnsolved;
                continue;
            }
            Evaluate(current, t, task, s);
            now = 1 - now;
        }
    }

private:
    void Evaluate(System& system, const Target& t, Stretch& task, int s) {
        const double e = system.Estimate(job.variogram, t);
        if (!IsEstimate(e) || !(e < job.blank)) {
            task.outcome[s] = Outcome::kBlank;
            return;
        }
        task.outcome[s] = Outcome::kEstimate;
        task.z[s] = e;
        if (job.wantStdDev) {
            const double s2 = KrigingVariance(system.K, system.F, system.points, job.variogram.model, t);
            task.sd[s] = s2 < 0 ? -1 : std::sqrt(s2);
        }
    }

    const GridJob& job;
    System systems[2];
    int now = 0;
    Solver solver;
    std::vector<uint64_t> keys;
};

// The work of one stretch in simple operations: a factorisation of the
// largest system per node.
double StretchCost(const CSearch& search, int length) {
    const double n =
        std::min<double>(search.maxCount, static_cast<double>(search.sectors) * search.perSector);
    return length * (n * n * n / 6 + 100 * n);
}

// Nodes per stretch: a whole row unless its neighbours would pass a few
// megabytes. It depends on the search and the grid only, never on the
// number of threads, so that every run cuts the rows alike.
int StretchLength(const CSearch& search, int nCol) {
    constexpr long kBytes = 4L << 20;
    const long perNode =
        std::min<long>(search.maxCount, static_cast<long>(search.sectors) * search.perSector);
    const long nodes = kBytes / (std::max(perNode, 1L) * static_cast<long>(sizeof(CDatum)));
    return static_cast<int>(std::clamp<long>(nodes, 1, nCol));
}

bool KrigingSearch(GridJob& job, CData& data, const CSearch& search, const CBreakLines& breaklines) {
    CProgress progress(kCaptionSearchInit);
    progress.Start();
    CSearchEngine engine(search, data);
    if (!engine.Build(CFaultLines(), breaklines))
        return false;
    progress.SetText(kCaptionSearchFill);
    progress.Start();
    const int length = StretchLength(search, job.nCol);
    const long stretches = static_cast<long>(job.nRow) * ((job.nCol + length - 1) / length);
    // The calling thread searches and writes; the other workers solve.
    const int workers =
        RowWorkerCount(static_cast<int>(std::min<long>(stretches, INT_MAX)), StretchCost(search, length));
    // Stretches searched on the calling thread (the search engine is one
    // object with its own scratch), solved on the helpers, and written back
    // with their progress on the calling thread in visiting order.
    const int helpers = workers - 1;
    const int perRow = (job.nCol + length - 1) / length;
    std::vector<Stretch> tasks(PipelineSlots(helpers));
    std::vector<std::unique_ptr<StretchSolver>> solvers;
    for (int k = 0; k < workers; ++k)
        solvers.push_back(std::make_unique<StretchSolver>(job));
    CData selected;
    const auto fetch = [&](long k, int slot) {
        Stretch& task = tasks[slot];
        task.row = static_cast<int>(k / perRow);
        task.begin = static_cast<int>(k % perRow) * length;
        task.end = std::min(task.begin + length, job.nCol);
        task.Search(job, engine, selected);
    };
    const auto solve = [&](int worker, int slot) { solvers[worker]->Solve(tasks[slot]); };
    const auto write = [&](long, int slot) { return tasks[slot].Write(job, progress); };
    return RunPipeline(stretches, helpers, fetch, solve, write);
}

// ---- cross-validation workers ----

// The system of every point but one, and the one left out beside it.
struct LeaveOneOut {
    System s;
    std::vector<int> index;      // data index of each system point
    std::vector<int> position;   // system position of each data index, -1 for the one left out
    std::vector<double> sideRow; // -gamma between the left-out point and the system's
    double sideDrift[6] = {};
    CDatum side;
    int sideIndex = 0;

    void Build(const std::vector<CDatum>& points, const Variogram& v, int m) {
        const int n = static_cast<int>(points.size());
        s.points.assign(points.begin() + 1, points.end());
        s.Build(v, m);
        index.resize(n - 1);
        position.assign(n, -1);
        for (int k = 0; k < n - 1; ++k)
            index[k] = k + 1, position[k + 1] = k;
        side = points[0];
        sideIndex = 0;
        sideRow.resize(n - 1);
        for (int k = 0; k < n - 1; ++k)
            sideRow[k] = -v.table.Gamma(side, s.points[k]);
        DriftTerms(m, side.x, side.y, sideDrift);
    }

    // Puts the point of data index `out` beside the system and the one
    // beside it in its place; the diagonal and their own pair stay.
    void LeaveOut(int out) {
        const int k = position[out];
        if (k < 0)
            return;
        const int n = s.Size(), m = s.F.Rows();
        for (int j = 0; j < n; ++j) {
            if (j == k)
                continue;
            std::swap(s.K(k, j), sideRow[j]);
            s.K(j, k) = s.K(k, j);
        }
        for (int r = 0; r < m; ++r)
            std::swap(s.F(r, k), sideDrift[r]);
        std::swap(s.points[k], side);
        s.b[k] = s.points[k].z;
        position[sideIndex] = k;
        index[k] = sideIndex;
        position[out] = -1;
        sideIndex = out;
    }
};

// Every datum's leave-one-out estimate from one factorisation of the system
// of all data. With A the kriging matrix of all points (variogram block and
// drift border) and z = A^-1 [b; 0] its weights, the system without point i
// estimates there b_i - z_i / (A^-1)_ii, so the n systems of n - 1 points
// need not be solved one by one. The block of A^-1 that acts on the weights
// is C^-1 - C^-1 F^T H^-1 F C^-1, C = K + c f f^T the covariance form and
// H = F C^-1 F^T. False when C or H is not numerically positive definite
// or a diagonal entry of that block is not positive: the caller solves each
// system then.
bool LeaveOneOutFromAll(const std::vector<CDatum>& points, const Variogram& v, int m,
                        std::vector<double>& estimates) {
    System s;
    s.points = points;
    s.Build(v, m);
    const int n = s.Size();
    const double c = CovarianceShift(v.table.Sill(), s.K);
    CMatrix L(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            L(i, j) = s.K(i, j) + c * s.F(0, i) * s.F(0, j);
    if (!CholeskyDecompose(L))
        return false;
    // The diagonal of C^-1: the squared norms of the columns of L^-1, column
    // j solving L y = e_j (zero above j).
    std::vector<double> diagonal(n), y(n);
    for (int j = 0; j < n; ++j) {
        double norm = 0;
        for (int i = j; i < n; ++i) {
            double t = i == j ? 1.0 : 0.0;
            const double* row = L.Row(i);
            for (int k = j; k < i; ++k)
                t -= row[k] * y[k];
            y[i] = t / row[i];
            norm += y[i] * y[i];
        }
        diagonal[j] = norm;
    }
    // U = C^-1 F^T by rows, w = C^-1 b, H = F U^T.
    CMatrix U(m, n), H(m, m);
    CVector column(n), w = s.b;
    for (int r = 0; r < m; ++r) {
        std::copy(s.F.Row(r), s.F.Row(r) + n, column.Elements());
        if (!CholeskySolve(L, column))
            return false;
        std::copy(column.Elements(), column.Elements() + n, U.Row(r));
    }
    if (!CholeskySolve(L, w))
        return false;
    CVector d(m);
    for (int r = 0; r < m; ++r) {
        for (int q = 0; q < m; ++q) {
            double t = 0;
            for (int i = 0; i < n; ++i)
                t += s.F(r, i) * U(q, i);
            H(r, q) = t;
        }
        double t = 0;
        for (int i = 0; i < n; ++i)
            t += s.F(r, i) * w[i];
        d[r] = t;
    }
    if (!CholeskyDecompose(H) || !CholeskySolve(H, d))
        return false;
    estimates.resize(n);
    for (int i = 0; i < n; ++i) {
        // z_i = w_i - (U^T d)_i; (A^-1)_ii = diagonal_i - |R^-1 u_i|^2 with H = R R^T.
        double zi = w[i], correction = 0, q[6];
        for (int r = 0; r < m; ++r) {
            zi -= U(r, i) * d[r];
            double t = U(r, i);
            for (int k = 0; k < r; ++k)
                t -= H(r, k) * q[k];
            q[r] = t / H(r, r);
            correction += q[r] * q[r];
        }
        const double inverse = diagonal[i] - correction;
        if (!(inverse > 0))
            return false;
        estimates[i] = s.b[i] - zi / inverse;
        if (!IsEstimate(estimates[i]))
            return false;
    }
    return true;
}

bool KrigingCrossValidateAll(CResults& results, CData& data, const Variogram& v, int m, bool fromAll) {
    CProgress progress(kCaptionXvalInterp);
    progress.Start();
    const std::vector<CDatum>& points = data.Points();
    std::vector<double> estimates;
    if (fromAll && LeaveOneOutFromAll(points, v, m, estimates)) {
        const int count = static_cast<int>(results.Size());
        for (int r = 0; r < count; ++r) {
            CResult& result = results[r];
            GRD_ASSERT(result.Index() >= 0 && result.Index() < static_cast<int>(points.size()));
            result.E(estimates[result.Index()]);
            result.R(result.E() - result.Z());
            result.N(static_cast<int>(points.size()));
            if (!progress.SetProgress(r, count))
                return false;
        }
        return true;
    }
    LeaveOneOut loo;
    loo.Build(points, v, m);
    Solver solver(v);
    const int count = static_cast<int>(results.Size());
    for (int r = 0; r < count; ++r) {
        CResult& result = results[r];
        GRD_ASSERT(result.Index() >= 0 && result.Index() < static_cast<int>(points.size()));
        loo.LeaveOut(result.Index());
        if (!solver.SolveIterative(loo.s, nullptr)) {
            if (progress.Continue())
                GRD_REPORT_ERROR(kErrSingular);
            return false;
        }
        Target t;
        t.point = RPoint(result.X(), result.Y());
        result.E(loo.s.Estimate(v, t));
        result.R(result.E() - result.Z());
        result.N(static_cast<int>(points.size()));
        if (!progress.SetProgress(r, count))
            return false;
    }
    return true;
}

bool KrigingCrossValidateSearch(CResults& results, const CCrossValidationRules& rules, CData& data,
                                const CSearch& search, const CBreakLines& breaklines, const Variogram& v,
                                int m) {
    CProgress progress(kCaptionXvalInit);
    progress.Start();
    CSearchEngine engine(search, data);
    if (!engine.Build(CFaultLines(), breaklines))
        return false;
    progress.SetText(kCaptionXvalInterp);
    progress.Start();
    System s;
    Solver solver(v);
    // Strict exclusion: a datum exactly at the exclusion distance stays in.
    const SearchValidation how{search.minCount + 1, true, true, false};
    return CrossValidateWithSearch(results, rules, engine, progress, how,
                                   [&](const RPoint& at, const std::vector<CDatum>& points, double& e, int&) {
                                       s.points = points;
                                       s.Build(v, m);
                                       if (!solver.SolveIterative(s, nullptr))
                                           return false;
                                       Target t;
                                       t.point = at;
                                       e = s.Estimate(v, t);
                                       return true;
                                   });
}

} // namespace

bool Kriging_Grid(CGrid& grid, CData& data, CSearch& search, std::vector<VarioComponent>& components,
                  int drift, int type, CBreakLines& breaklines, CGrid& stdDevGrid, bool wantStdDev) {
    GRD_CHECK_GRID_GEOMETRY(grid);
    CheckDataAndSearch(data, search, drift);
    const CVariogramModel model(components);
    GRD_ASSERT(model.IsValid());
    CheckTypeAndBreaklines(type, search, breaklines);
    if (wantStdDev) {
        GRD_ASSERT(search.type == 1);
        GRD_ASSERT(SameGeometry(grid, stdDevGrid));
    }
    GRD_ASSERT(search.type == 0 || search.type == 1);

    if (grid.GetData() == nullptr)
        grid.Allocate(grid.GetNRow(), grid.GetNCol());
    if (wantStdDev && stdDevGrid.GetData() == nullptr)
        stdDevGrid.Allocate(stdDevGrid.GetNRow(), stdDevGrid.GetNCol());
    // A single row or column has no spacing: its block is a line or a point.
    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    const double w = nCol > 1 ? (grid.GetXMax() - grid.GetXMin()) / (nCol - 1) : 0;
    const double h = nRow > 1 ? (grid.GetYMax() - grid.GetYMin()) / (nRow - 1) : 0;
    const Variogram variogram(model);
    GridJob job{grid, stdDevGrid, wantStdDev, variogram, DriftTermCount(drift), type == 1, w, h};
    const bool done =
        search.type == 0 ? KrigingAllData(job, data) : KrigingSearch(job, data, search, breaklines);
    grid.UpdateZLimits();
    if (wantStdDev)
        stdDevGrid.UpdateZLimits();
    return done;
}

namespace {

bool CrossValidate(CResults& results, CCrossValidationRules& rules, CData& data, CSearch& search,
                   std::vector<VarioComponent>& components, int drift, int type, CBreakLines& breaklines,
                   bool fromAll) {
    GRD_ASSERT(rules.IsValid());
    CheckDataAndSearch(data, search, drift);
    const CVariogramModel model(components);
    GRD_ASSERT(model.IsValid());
    CheckTypeAndBreaklines(type, search, breaklines);

    if (!results.LoadRandomSubset(data, rules)) {
        GRD_REPORT_ERROR(0, kNoValidationPoints);
        return false;
    }
    const int m = DriftTermCount(drift);
    const Variogram variogram(model);
    if (search.type == 0)
        return KrigingCrossValidateAll(results, data, variogram, m, fromAll);
    GRD_ASSERT(search.type == 1);
    return KrigingCrossValidateSearch(results, rules, data, search, breaklines, variogram, m);
}

} // namespace

bool Kriging_CrossValidation(CResults& results, CCrossValidationRules& rules, CData& data, CSearch& search,
                             std::vector<VarioComponent>& components, int drift, int type,
                             CBreakLines& breaklines) {
    return CrossValidate(results, rules, data, search, components, drift, type, breaklines, true);
}

bool Kriging_CrossValidationSolveEach(CResults& results, CCrossValidationRules& rules, CData& data,
                                      CSearch& search, std::vector<VarioComponent>& components, int drift,
                                      int type, CBreakLines& breaklines) {
    return CrossValidate(results, rules, data, search, components, drift, type, breaklines, false);
}

} // namespace grd
