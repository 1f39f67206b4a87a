// Kriging against gstat's krige and krige.cv on the same data and variograms
// (tests/data/kriging_reference.R), the argument checks, blank nodes, the
// reuse of the previous neighbourhood, cancel, and the helper threads of the
// node loop.
#include <meshcore/Kriging.h>

#include "RowWorkers.h"
#include "SlowCrossValidation.h"

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace grd;

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string item; std::getline(s, item, separator);)
        out.push_back(item);
    return out;
}

CData ReadPoints() {
    CData data;
    std::ifstream in(testkit::DataPath("kriging_points.csv"));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto f = Split(line, ',');
        data.AddDatum(std::stod(f[0]), std::stod(f[1]), std::stod(f[2]), std::stoi(f[3]));
    }
    data.FilterDuplicates(1, 0, 0, false);
    return data;
}

// "type scale param angle range1 range2;..." as records.
std::vector<VarioComponent> ParseRecords(const std::string& text) {
    std::vector<VarioComponent> out;
    for (const std::string& item : Split(text, ';')) {
        std::istringstream s(item);
        VarioComponent c;
        s >> c.type >> c.scale >> c.param >> c.angle >> c.range1 >> c.range2;
        out.push_back(c);
    }
    return out;
}

CGrid MakeGrid(int nRow = 5, int nCol = 6, double xMin = 0, double xMax = 100, double yMin = 0,
               double yMax = 80) {
    CGrid g(nRow, nCol);
    g.SetXMin(xMin);
    g.SetXMax(xMax);
    g.SetYMin(yMin);
    g.SetYMax(yMax);
    return g;
}

// One sector keeping the count nearest, over a radius that reaches every point.
CSearch Nearest(int count) {
    return CSearch(1, 0, 1000, 1000, 1, count, 0, 1, count);
}

struct Case {
    std::string records;
    int drift = 0, type = 0, nmax = 0;
    std::map<std::pair<int, int>, std::pair<double, double>> nodes; // estimate, variance
};

std::map<std::string, Case> ReadGridReferences() {
    std::map<std::string, Case> cases;
    std::ifstream in(testkit::DataPath("kriging_reference.csv"));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto f = Split(line, ',');
        Case& c = cases[f.at(0)];
        c.records = f[1];
        c.drift = std::stoi(f[2]);
        c.type = std::stoi(f[3]);
        c.nmax = std::stoi(f[4]);
        c.nodes[{std::stoi(f[5]), std::stoi(f[6])}] = {std::stod(f[7]), std::stod(f[8])};
    }
    return cases;
}

void ExpectRelative(double actual, double expected, double tolerance, const std::string& what) {
    EXPECT_LE(std::fabs(actual - expected), tolerance * std::max(std::fabs(expected), 1e-3))
        << what << ": " << actual << " against " << expected;
}

// gstat keeps a block's discretisation weights in single precision and
// rounds each product of two weights to single precision again when it
// averages the block against itself, so its 81 pair weights sum to 1 - 2^-27
// and each is off by up to 6e-8 relative from the exact (5/18)^2, (5/18)(8/18),
// (8/18)^2 products we use. Redoing gstat's sums with those rounded weights
// reproduces its ordinary exponential block variances to 5e-15; with the
// exact weights every block deviation here differs by 1e-9 to 4.5e-8. The
// estimates barely move (1e-10), so only block deviations get the wider bound.
double StdDevTolerance(int type) {
    return type == 1 ? 5e-8 : 1e-8;
}

TEST(Kriging, MatchesGstatKrige) {
    const auto cases = ReadGridReferences();
    ASSERT_EQ(cases.size(), 11u);
    for (const auto& [name, c] : cases) {
        std::vector<VarioComponent> records = ParseRecords(c.records);
        CBreakLines none;
        // Every point in one search gives gstat's all-data result and the standard deviations.
        const int count = c.nmax > 0 ? c.nmax : 25;
        CData data = ReadPoints();
        CSearch search = Nearest(count);
        CGrid grid = MakeGrid(), stdDev = MakeGrid();
        ASSERT_TRUE(Kriging_Grid(grid, data, search, records, c.drift, c.type, none, stdDev, true)) << name;
        for (const auto& [node, ref] : c.nodes) {
            const std::string where =
                name + " node " + std::to_string(node.first) + "," + std::to_string(node.second);
            ExpectRelative(grid.GetNode(node.first, node.second), ref.first, 1e-8, where);
            ExpectRelative(stdDev.GetNode(node.first, node.second), std::sqrt(ref.second),
                           StdDevTolerance(c.type), where + " standard deviation");
        }
        if (c.nmax > 0)
            continue;
        // The same without a search.
        CData all = ReadPoints();
        CSearch allData;
        CGrid plain = MakeGrid(), unused;
        ASSERT_TRUE(Kriging_Grid(plain, all, allData, records, c.drift, c.type, none, unused, false)) << name;
        for (const auto& [node, ref] : c.nodes)
            ExpectRelative(plain.GetNode(node.first, node.second), ref.first, 1e-8, name + " all data");
    }
}

TEST(Kriging, LeaveOneOutMatchesGstatKrigeCv) {
    std::map<std::string, std::pair<Case, std::map<int, double>>> cases;
    std::ifstream in(testkit::DataPath("kriging_loo.csv"));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto f = Split(line, ',');
        auto& [c, estimates] = cases[f.at(0)];
        c.records = f[1];
        c.drift = std::stoi(f[2]);
        c.nmax = std::stoi(f[3]);
        estimates[std::stoi(f[4])] = std::stod(f[5]);
    }
    ASSERT_EQ(cases.size(), 4u);
    for (auto& [name, entry] : cases) {
        auto& [c, estimates] = entry;
        std::vector<VarioComponent> records = ParseRecords(c.records);
        CData data = ReadPoints();
        // The point itself is found too, then left out.
        CSearch search = c.nmax > 0 ? Nearest(c.nmax + 1) : CSearch();
        CResults results;
        CCrossValidationRules rules;
        CBreakLines none;
        ASSERT_TRUE(Kriging_CrossValidation(results, rules, data, search, records, c.drift, 0, none)) << name;
        ASSERT_EQ(results.Size(), 25u);
        for (const CResult& r : results.Results()) {
            ExpectRelative(r.E(), estimates.at(r.ID()), 1e-8, name + " id " + std::to_string(r.ID()));
            EXPECT_DOUBLE_EQ(r.R(), r.E() - r.Z());
            EXPECT_EQ(r.N(), c.nmax > 0 ? c.nmax : 25);
        }
    }
}

const std::vector<VarioComponent> kSpherical = {VarioComponent(8, 2, 0, 0, 70, 70),
                                                VarioComponent(4, 0, 0.2, 0, 1, 1)};

// Each row breaks one argument; the call must raise the internal error.
TEST(Kriging, RefusesBadArguments) {
    struct Row {
        const char* what;
        int nRow = 5, nCol = 6;
        double xMax = 100;
        int dupRule = 1;
        int drift = 0, type = 0;
        int searchType = 0, maxCount = 25;
        int points = 25;
        bool wantStdDev = false;
        int stdRows = 5;
        double stdXMin = 0;
        int variogramType = 8;
    };
    const Row rows[] = {
        {.what = "no rows", .nRow = 0},
        {.what = "10000 columns", .nCol = 10000},
        {.what = "xMax below xMin", .xMax = -1},
        {.what = "duplicates not filtered", .dupRule = 0},
        {.what = "drift 3", .drift = 3},
        {.what = "drift 2 with 5 points", .drift = 2, .points = 5},
        {.what = "751 points without a search", .points = 751},
        {.what = "a search of 751", .searchType = 1, .maxCount = 751},
        {.what = "the default maxCount", .searchType = 1, .maxCount = INT_MAX},
        {.what = "kriging type 2", .type = 2},
        {.what = "variogram type 12", .variogramType = 12},
        {.what = "variogram type -1", .variogramType = -1},
        {.what = "deviations without a search", .wantStdDev = true},
        {.what = "deviations on other rows", .searchType = 1, .wantStdDev = true, .stdRows = 4},
        {.what = "deviations on another xMin", .searchType = 1, .wantStdDev = true, .stdXMin = 1},
    };
    testkit::GrdRecorder recorder;
    for (const Row& row : rows) {
        CData data;
        for (int k = 0; k < row.points; ++k)
            data.AddDatum(k % 30 * 3.0 + 0.1 * (k / 30), k / 30 * 2.0 + 0.01 * k, k, k + 1);
        data.FilterDuplicates(row.dupRule, 0, 0, false);
        CSearch search =
            row.searchType == 1 ? CSearch(1, 0, 1000, 1000, 1, 25, 0, 1, row.maxCount) : CSearch();
        std::vector<VarioComponent> records = {VarioComponent(row.variogramType, 2, 0, 0, 70, 70)};
        CGrid grid = MakeGrid(5, 6, 0, row.xMax);
        grid.SetNRow(row.nRow); // the sizes are checked before anything is allocated
        grid.SetNCol(row.nCol);
        CGrid stdDev = MakeGrid(row.stdRows, 6, row.stdXMin);
        CBreakLines none;
        EXPECT_THROW(
            Kriging_Grid(grid, data, search, records, row.drift, row.type, none, stdDev, row.wantStdDev), int)
            << row.what;
    }
    EXPECT_FALSE(recorder.Of(1).empty());
}

TEST(Kriging, AcceptsTheLimits) {
    CBreakLines none;
    CGrid unused;
    std::vector<VarioComponent> records = kSpherical;
    {
        CData data; // drift 2 needs 6 points
        for (int k = 0; k < 6; ++k)
            data.AddDatum(k * 10.0, (k * k) % 7 * 10.0, k, k + 1);
        data.FilterDuplicates(1, 0, 0, false);
        CSearch all;
        CGrid grid = MakeGrid(3, 3, 0, 50, 0, 60);
        EXPECT_TRUE(Kriging_Grid(grid, data, all, records, 2, 0, none, unused, false));
    }
    {
        CData data = ReadPoints(); // a search of 750
        CSearch search(1, 0, 1000, 1000, 1, 750, 0, 1, 750);
        CGrid grid = MakeGrid(2, 2);
        EXPECT_TRUE(Kriging_Grid(grid, data, search, records, 0, 0, none, unused, false));
    }
}

// Nodes beyond the search radius are blank in both grids, and the nodes after
// them still match the same run without the gap.
TEST(Kriging, NodesWithoutNeighboursAreBlankInBothGrids) {
    std::vector<VarioComponent> records = kSpherical;
    CBreakLines none;
    CData data = ReadPoints();
    CSearch near(1, 0, 12, 12, 1, 6, 0, 3, 6);
    CGrid grid = MakeGrid(9, 11, -200, 100, -200, 80), stdDev = MakeGrid(9, 11, -200, 100, -200, 80);
    ASSERT_TRUE(Kriging_Grid(grid, data, near, records, 0, 0, none, stdDev, true));
    int blanks = 0, estimates = 0;
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 11; ++j) {
            const bool blank = grid.IsBlanked(i, j);
            EXPECT_EQ(blank, stdDev.IsBlanked(i, j)) << i << "," << j;
            blanks += blank;
            estimates += !blank;
        }
    EXPECT_GT(blanks, 0);
    EXPECT_GT(estimates, 0);
    EXPECT_TRUE(grid.IsBlanked(0, 0));
}

// Points that share an id must not borrow each other's variogram terms when
// consecutive nodes reuse the previous system.
TEST(Kriging, SharedIdsGiveTheSameEstimates) {
    std::vector<VarioComponent> records = kSpherical;
    CBreakLines none;
    CGrid unused;
    CData unique = ReadPoints();
    CData shared;
    for (const CDatum& d : unique.Points())
        shared.AddDatum(d.x, d.y, d.z, 1 + d.id % 3);
    shared.FilterDuplicates(1, 0, 0, false);
    CSearch search = Nearest(8);
    CGrid a = MakeGrid(12, 15), b = MakeGrid(12, 15);
    ASSERT_TRUE(Kriging_Grid(a, unique, search, records, 1, 0, none, unused, false));
    ASSERT_TRUE(Kriging_Grid(b, shared, search, records, 1, 0, none, unused, false));
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 15; ++j)
            EXPECT_NEAR(b.GetNode(i, j), a.GetNode(i, j), 1e-9 * std::fabs(a.GetNode(i, j))) << i << "," << j;
}

// Leave-one-out over all data from one factorisation of the whole system
// against solving the system of every point but one, for each validation
// point: the gstat cases' variograms and drifts, a model without a sill, on
// the reference points and on 300 scattered ones. The solved systems stop at
// the iteration's tolerance, a few 1e-9 of the data's values on the larger
// set (solved directly, every point's system agrees with one factorisation
// to 1e-9 and better).
TEST(Kriging, LeaveOneOutFromAllDataMatchesSolvingEachSystem) {
    struct Model {
        const char* what;
        const char* records;
        int drift;
    };
    const Model models[] = {
        {"spherical, anisotropic", "8 2 0 30 60 30;4 0 0.3 0 1 1", 0},
        {"exponential, linear drift", "0 2 0 0 50 50;4 0 0.1 0 1 1", 1},
        {"gaussian, quadratic drift", "1 1 0 0 30 30;4 0 0.1 0 1 1", 2},
        {"linear, no sill", "2 0.05 0 0 1 1;4 0 0.2 0 1 1", 0},
    };
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> unit(0, 1);
    CData scattered;
    for (int k = 0; k < 300; ++k) {
        const double x = unit(random) * 100, y = unit(random) * 80;
        scattered.AddDatum(x, y, std::sin(x / 15) * 10 + y / 8 + unit(random), k + 1);
    }
    scattered.FilterDuplicates(1, 0, 0, false);
    for (const Model& model : models) {
        for (const CData& points : {ReadPoints(), scattered}) {
            std::vector<VarioComponent> records = ParseRecords(model.records);
            CData a = points, b = points;
            CSearch all, all2;
            CResults fast, each;
            CCrossValidationRules rules, rules2;
            CBreakLines none;
            ASSERT_TRUE(Kriging_CrossValidation(fast, rules, a, all, records, model.drift, 0, none))
                << model.what;
            ASSERT_TRUE(
                Kriging_CrossValidationSolveEach(each, rules2, b, all2, records, model.drift, 0, none))
                << model.what;
            ASSERT_EQ(fast.Size(), each.Size());
            double scale = 0; // the iteration's tolerance is relative to the data's values
            for (const CDatum& d : points.Points())
                scale = std::max(scale, std::fabs(d.z));
            for (size_t k = 0; k < each.Size(); ++k) {
                const CResult &f = fast.Results()[k], &e = each.Results()[k];
                ASSERT_EQ(f.ID(), e.ID());
                EXPECT_EQ(f.N(), e.N());
                EXPECT_NEAR(f.E(), e.E(), 1e-8 * scale) << model.what << " id " << e.ID();
                EXPECT_DOUBLE_EQ(f.R(), f.E() - f.Z());
            }
        }
    }
}

// Cross-validation with a search leaves out data strictly inside the
// exclusion box; one exactly at the distance stays, and the count must
// exceed the search's minimum.
TEST(Kriging, CrossValidationExclusionIsStrict) {
    CData data;
    const double xy[][2] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 5}, {20, 3}, {3, 20}, {-10, 4}, {4, -10}};
    for (int k = 0; k < 9; ++k)
        data.AddDatum(xy[k][0], xy[k][1], k * 0.5 + xy[k][0] * 0.1, k + 1);
    data.FilterDuplicates(1, 0, 0, false);
    std::vector<VarioComponent> records = kSpherical;
    CBreakLines none;
    CSearch search(1, 0, 100, 100, 1, 9, 0, 1, 9);
    CCrossValidationRules rules;
    rules.xExclusion = 5; // (5, 5) sits exactly 5 from (0, 0) and (10, 10): kept
    rules.yExclusion = 5;
    CResults results;
    ASSERT_TRUE(Kriging_CrossValidation(results, rules, data, search, records, 0, 0, none));
    EXPECT_EQ(results[0].ID(), 1);
    EXPECT_EQ(results[0].N(), 8);
    EXPECT_EQ(results[4].ID(), 5); // (5, 5): every corner is exactly 5 away, kept
    EXPECT_EQ(results[4].N(), 8);

    CSearch demanding(1, 0, 100, 100, 1, 9, 0, 8, 9);
    CResults strict;
    ASSERT_TRUE(Kriging_CrossValidation(strict, rules, data, demanding, records, 0, 0, none));
    for (const CResult& r : strict.Results())
        EXPECT_EQ(r.Status(), CResult::kDataFailure) << r.ID();
}

TEST(Kriging, CancelStopsTheRun) {
    std::vector<VarioComponent> records = kSpherical;
    CBreakLines none;
    CGrid unused;
    for (int searchType : {0, 1}) {
        testkit::GrdRecorder recorder;
        recorder.CancelAtPoll(3);
        CData data = ReadPoints();
        CSearch search = searchType ? Nearest(8) : CSearch();
        CGrid grid = MakeGrid();
        EXPECT_FALSE(Kriging_Grid(grid, data, search, records, 0, 0, none, unused, false)) << searchType;
        EXPECT_TRUE(recorder.Of(1).empty());
    }
}

// Fixes the threads of the node loop for one scope (1: the calling thread alone).
class ThreadCount {
public:
    explicit ThreadCount(int threads) { SetRowThreads(threads); }
    ~ThreadCount() { SetRowThreads(0); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;
};

struct SearchRun {
    CGrid grid, stdDev;
};

SearchRun GridWithSearch(const CSearch& search, int drift, int type, int threads, int nRow = 23,
                         int nCol = 31) {
    ThreadCount fixed(threads);
    std::vector<VarioComponent> records = kSpherical;
    CBreakLines none;
    CData data = ReadPoints();
    CSearch s = search;
    SearchRun run{MakeGrid(nRow, nCol, -30, 130, -30, 110), MakeGrid(nRow, nCol, -30, 130, -30, 110)};
    EXPECT_TRUE(Kriging_Grid(run.grid, data, s, records, drift, type, none, run.stdDev, true));
    return run;
}

void ExpectSameNodes(const CGrid& a, const CGrid& b, const std::string& what) {
    ASSERT_EQ(a.GetNRow(), b.GetNRow());
    ASSERT_EQ(a.GetNCol(), b.GetNCol());
    int differ = 0;
    for (int i = 0; i < a.GetNRow(); ++i)
        for (int j = 0; j < a.GetNCol(); ++j)
            differ += a.GetNode(i, j) != b.GetNode(i, j);
    EXPECT_EQ(differ, 0) << what;
}

// Helper threads change no node of either grid by a single bit: the rows
// they solve start afresh, whoever solved the row before.
TEST(Kriging, HelperThreadsGiveTheSameGridsToTheBit) {
    struct Row {
        const char* what;
        CSearch search;
        int drift, type;
    };
    const Row rows[] = {
        {"point, constant drift", Nearest(8), 0, 0},
        {"block, linear drift", Nearest(10), 1, 1},
        {"a short radius that leaves nodes blank", CSearch(1, 0, 12, 12, 1, 6, 0, 3, 6), 0, 0},
    };
    for (const Row& row : rows) {
        const SearchRun alone = GridWithSearch(row.search, row.drift, row.type, 1);
        const SearchRun helped = GridWithSearch(row.search, row.drift, row.type, 4);
        ExpectSameNodes(helped.grid, alone.grid, row.what);
        ExpectSameNodes(helped.stdDev, alone.stdDev, std::string(row.what) + " deviations");
    }
}

// A search that may deliver 750 points per node cuts rows of 400 nodes into
// stretches of fewer nodes; with all 25 points found either way, the grid is
// that of a search of 25, whose rows stay whole.
TEST(Kriging, StretchesShorterThanARowGiveTheWholeRowsGrid) {
    const SearchRun whole = GridWithSearch(Nearest(25), 0, 0, 1, 4, 400);
    for (int threads : {1, 4}) {
        const SearchRun cut = GridWithSearch(Nearest(750), 0, 0, threads, 4, 400);
        ExpectSameNodes(cut.grid, whole.grid, "threads " + std::to_string(threads));
        ExpectSameNodes(cut.stdDev, whole.stdDev, "deviations, threads " + std::to_string(threads));
    }
}

// Records the thread of every callback; answers the n-th poll or fraction
// (and every later one) with cancel.
class ThreadWatch {
public:
    explicit ThreadWatch(int cancelAt) : cancelAt(cancelAt) {
        self = this;
        previous = SetGrdCallback(Receive);
    }
    ~ThreadWatch() {
        SetGrdCallback(previous);
        self = nullptr;
    }
    ThreadWatch(const ThreadWatch&) = delete;
    ThreadWatch& operator=(const ThreadWatch&) = delete;

    std::vector<std::thread::id> threads;
    int errors = 0;

private:
    static unsigned int Receive(unsigned int message, unsigned int, const void*) {
        ThreadWatch& w = *self;
        w.threads.push_back(std::this_thread::get_id());
        if (message == kGrdError)
            ++w.errors;
        if (message == kGrdBegin)
            return 1;
        if (message == kGrdPoll || message == kGrdFraction)
            return ++w.polls >= w.cancelAt ? 0 : 1;
        return 1;
    }

    static inline ThreadWatch* self = nullptr;
    GrdCallback previous = nullptr;
    int cancelAt;
    int polls = 0;
};

// With helper threads every callback still comes from the calling thread,
// and a cancel at any point of the fill stops the run without a message.
TEST(Kriging, HelperThreadsLeaveCallbacksAndCancelOnTheCallingThread) {
    ThreadCount fixed(4);
    std::vector<VarioComponent> records = kSpherical;
    CBreakLines none;
    for (int cancelAt : {1, 4, 50, 600, 1 << 30}) {
        ThreadWatch watch(cancelAt);
        CData data = ReadPoints();
        CSearch search = Nearest(8);
        CGrid grid = MakeGrid(23, 31), stdDev = MakeGrid(23, 31);
        const bool done = Kriging_Grid(grid, data, search, records, 0, 0, none, stdDev, true);
        EXPECT_EQ(done, cancelAt == 1 << 30) << cancelAt;
        EXPECT_EQ(watch.errors, 0) << cancelAt;
        ASSERT_FALSE(watch.threads.empty());
        for (const std::thread::id& t : watch.threads)
            EXPECT_EQ(t, std::this_thread::get_id()) << cancelAt;
    }
}

} // namespace
