// Inverse distance: gdal_grid's grids of the same data (tests/data/idw_reference.py),
// the argument checks, the workers against each other, cancel, and the
// cross-validation against gridding without the validation point.
#include <meshcore/InverseDistance.h>

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include "RowWorkers.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace grd;

namespace {

// Runs the gridding and cross-validation entry points on small grids and judges them by node
// values, thrown ints and recorded reports. ReadPoints and MakeGrid supply the inputs, and Call
// bundles a complete valid argument set, so a test can change one part and run it. Expected values
// come from a reference file, from a second run along another route, or from geometry simple
// enough to work out by hand. A GrdRecorder has to exist before the call whose reports are
// inspected, and RowThreadsSet holds a thread count for one scope.
CData ReadPoints() {
    CData data;
    std::ifstream in(testkit::DataPath("idw_points.csv"));
    std::string line;
    // The first line is read and dropped as a header.
    std::getline(in, line);
    // Ids run from 1 in file order. They must stay unique, because the cross-validation test
    // leaves a point out by its id.
    int id = 1;
    while (std::getline(in, line)) {
        double x, y, z;
        char c1, c2;
        std::istringstream s(line);
        // Reading a double stops at the comma, so c1 and c2 take the separators: "1.5,2,3" gives x
        // 1.5, y 2, z 3.
        s >> x >> c1 >> y >> c2 >> z;
        data.AddDatum(x, y, z, id++);
    }
    return data;
}

// Rows come before columns, but the x limits come before the y limits. Nothing is checked here, so
// tests can ask for degenerate grids such as a single column with xMin equal to xMax.
CGrid MakeGrid(int nRow, int nCol, double xMin, double xMax, double yMin, double yMax) {
    CGrid g(nRow, nCol);
    g.SetXMin(xMin);
    g.SetXMax(xMax);
    g.SetYMin(yMin);
    g.SetYMax(yMax);
    return g;
}

// One parameter set and its expected nodes. A nearest of 0 stands for using all data without a
// search.
struct Reference {
    double power = 0, smoothing = 0;
    int nearest = 0;
    // Keyed by the two node indices in the order GetNode takes them.
    std::map<std::pair<int, int>, double> nodes;
};

// The file has one line per node, and each line repeats its case's name and parameters. Lines are
// therefore grouped by name, and the parameters are simply stored again each time.
std::map<std::string, Reference> ReadReferences() {
    std::map<std::string, Reference> refs;
    std::ifstream in(testkit::DataPath("idw_reference.csv"));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream s(line);
        for (std::string item; std::getline(s, item, ',');)
            f.push_back(item);
        // The first line of a case creates its entry and later lines find it again. A blank line
        // leaves f empty, and at(0) then throws instead of adding a nameless case.
        Reference& r = refs[f.at(0)];
        r.power = std::stod(f[1]);
        r.smoothing = std::stod(f[2]);
        r.nearest = std::stoi(f[3]);
        r.nodes[{std::stoi(f[4]), std::stoi(f[5])}] = std::stod(f[6]);
    }
    return refs;
}

TEST(InverseDistance, MatchesGdalGrid) {
    const auto refs = ReadReferences();
    // Without this count a missing file would give an empty map, and the loop below would pass
    // having compared nothing.
    ASSERT_EQ(refs.size(), 5u);
    for (const auto& [name, ref] : refs) {
        CData data = ReadPoints();
        CGrid grid = MakeGrid(7, 9, 0, 80, 10, 70);
        // The limits of 1000 dwarf the 80 by 60 grid, so the neighbour count decides which points
        // take part, not the reach of the search.
        CSearch search =
            ref.nearest ? CSearch(1, 0, 1000, 1000, 1, ref.nearest, 0, 1, ref.nearest) : CSearch();
        CFaults faults;
        CBreakLines breaklines;
        ASSERT_TRUE(
            InverseDistance_Grid(grid, data, search, ref.power, ref.smoothing, 0, 1, faults, breaklines))
            << name;
        // 7 rows by 9 columns make 63 nodes, so a case with lines missing fails here.
        ASSERT_EQ(ref.nodes.size(), 63u);
        // The tolerance is relative: a reference value of 200 allows a difference of 2e-7.
        for (const auto& [at, z] : ref.nodes)
            EXPECT_NEAR(grid.GetNode(at.first, at.second), z, 1e-9 * std::fabs(z))
                << name << " node " << at.first << "," << at.second;
    }
}

// Arguments of one call, each changed by one row of the checks table.
struct Call {
    // The defaults form a call that succeeds, so when one member is changed, the outcome can be
    // put down to that change.
    CGrid grid = MakeGrid(5, 6, 0, 80, 10, 70);
    CData data = ReadPoints();
    CSearch search;
    double power = 2, smoothing = 0, angle = 0, ratio = 1;
    CFaults faults;
    CBreakLines breaklines;
    // A rejected argument leaves here as a thrown int, while a cancelled run returns false.
    bool Run() {
        return InverseDistance_Grid(grid, data, search, power, smoothing, angle, ratio, faults, breaklines);
    }
};

// A diagonal line from (10, 20) to (60, 50), inside the x and y limits of Call's grid.
CBreakLines OneBreakline() {
    CBreakLines lines;
    CBreakLine line;
    line.AddDatum(CDatum(10, 20, 50, 1));
    line.AddDatum(CDatum(60, 50, 55, 2));
    lines.Add(line);
    return lines;
}

TEST(InverseDistance, ArgumentChecksRaiseInOrder) {
    // The longer side of the data's extent. The largest smoothing accepted is 1000 times this, and
    // the rows below test the limit itself and a value just past it.
    const double range =
        ReadPoints().XRange() > ReadPoints().YRange() ? ReadPoints().XRange() : ReadPoints().YRange();
    struct Row {
        const char* what;
        std::function<void(Call&)> change;
        bool raises;
    };
    // Border values show which ends are open. Power is refused both at DBL_EPSILON and at 2^52,
    // whereas an angle of 360 and smoothing exactly at its limit are accepted. Equal x limits also
    // pass, unlike reversed ones.
    const std::vector<Row> rows = {
        {"0 rows", [](Call& c) { c.grid.SetNRow(0); }, true},
        {"10000 columns", [](Call& c) { c.grid.SetNCol(10000); }, true},
        {"xMax < xMin", [](Call& c) { c.grid.SetXMax(-1); }, true},
        {"yMax NaN", [](Call& c) { c.grid.SetYMax(NAN); }, true},
        {"xMin = xMax", [](Call& c) { c.grid = MakeGrid(5, 1, 30, 30, 10, 70); }, false},
        {"two points",
         [](Call& c) {
             c.data = CData();
             c.data.AddDatum(0, 0, 1, 1);
             c.data.AddDatum(1, 2, 1, 2);
         },
         true},
        {"collinear",
         [](Call& c) {
             // Five points on y = 2x: the number of points is not the trouble, their lying on one
             // line is.
             c.data = CData();
             for (int i = 1; i <= 5; ++i)
                 c.data.AddDatum(i, 2 * i, 1, i);
         },
         true},
        {"invalid search",
         [](Call& c) {
             // Type 1 switches the search on, so that its minCount of 0 comes under the check.
             c.search.type = 1;
             c.search.minCount = 0;
         },
         true},
        {"power at epsilon", [](Call& c) { c.power = DBL_EPSILON; }, true},
        {"power 2^52", [](Call& c) { c.power = 4503599627370496.0; }, true},
        {"negative smoothing", [](Call& c) { c.smoothing = -1e-300; }, true},
        {"smoothing at the limit", [range](Call& c) { c.smoothing = 1000 * range; }, false},
        {"smoothing past the limit", [range](Call& c) { c.smoothing = 1000 * range * (1 + 1e-15); }, true},
        {"angle 360", [](Call& c) { c.angle = 360; }, false},
        {"angle past 360", [](Call& c) { c.angle = -360.001; }, true},
        {"ratio 0", [](Call& c) { c.ratio = 0; }, true},
        {"breaklines without search", [](Call& c) { c.breaklines = OneBreakline(); }, true},
        {"breaklines with search",
         [](Call& c) {
             // The same breakline raises in the row above with the default search; giving a search
             // is what makes it acceptable.
             c.breaklines = OneBreakline();
             c.search = CSearch(1, 0, 50, 50, 1, 8, 0, 1, 8);
         },
         false},
        {"search type 2", [](Call& c) { c.search.type = 2; }, true},
    };
    // One recorder serves the whole table, so it is cleared for each row; otherwise errors from
    // earlier rows would break the count of one.
    testkit::GrdRecorder recorder;
    std::map<std::string, int> lineOf;
    for (const Row& row : rows) {
        // A fresh Call for each row keeps one row's change from reaching the next.
        Call call;
        row.change(call);
        recorder.Clear();
        if (row.raises) {
            EXPECT_THROW(call.Run(), int) << row.what;
            auto errors = recorder.Of(1);
            ASSERT_EQ(errors.size(), 1u) << row.what;
            EXPECT_EQ(errors[0].code, 25001u);
            EXPECT_EQ(errors[0].sourceFile, "InverseDistance.cpp") << row.what;
            // The checks share one error code and one source file, so the line of the report is
            // what tells them apart.
            lineOf[row.what] = errors[0].line;
        } else {
            EXPECT_TRUE(call.Run()) << row.what;
        }
    }
    // Several faults at once: the first check in order decides.
    Call both;
    // Both the power and the column count are now invalid. The report must come from the line that
    // refused 10000 columns, which places the grid check before the power check.
    both.power = 0;
    both.grid.SetNCol(0);
    recorder.Clear();
    EXPECT_THROW(both.Run(), int);
    EXPECT_EQ(recorder.Of(1).at(0).line, lineOf["10000 columns"]);
    // If both checks reported from the same line, the comparison above would prove nothing about
    // their order.
    EXPECT_NE(lineOf["10000 columns"], lineOf["power at epsilon"]);
}

// With no smoothing the distance here is 0 and an inverse power of it has no finite value, so the
// node must take the point's z. The 2 by 2 grid puts its nodes exactly on the four points.
TEST(InverseDistance, NodeOnADataPointTakesItsValue) {
    CData data;
    data.AddDatum(0, 0, 10, 1);
    data.AddDatum(10, 0, 20, 2);
    data.AddDatum(0, 10, 30, 3);
    data.AddDatum(10, 10, 40, 4);
    CGrid grid = MakeGrid(2, 2, 0, 10, 0, 10);
    CSearch all;
    CFaults faults;
    CBreakLines breaklines;
    for (double power : {1.0, 2.0, 3.5}) {
        ASSERT_TRUE(InverseDistance_Grid(grid, data, all, power, 0, 0, 1, faults, breaklines));
        EXPECT_DOUBLE_EQ(grid.GetNode(0, 0), 10) << power;
        EXPECT_DOUBLE_EQ(grid.GetNode(1, 1), 40) << power;
    }
    // The z limits must be up to date after gridding; the corner values 10 and 40 are the
    // extremes.
    EXPECT_EQ(grid.GetZMin(), 10);
    EXPECT_EQ(grid.GetZMax(), 40);
}

TEST(InverseDistance, WorkersAgree) {
    // The same estimate from the data-major worker, the node-major worker with
    // a fault that blocks nothing, and a search whose ellipse holds every point.
    CFaults far;
    // The fault lies far outside the 0 to 80 grid. Its presence alone changes the route taken, not
    // the distances.
    far.lines.push_back({{1000, 1000}, {1001, 1001}});
    CFaults none;
    CBreakLines breaklines;
    for (double power : {1.0, 2.0, 2.7}) {
        // One plain setting, and one with a turned ellipse and smoothing, so that the routes also
        // have to agree on the metric.
        for (auto [angle, ratio, smoothing] : {std::tuple{0.0, 1.0, 0.0}, {30.0, 2.0, 3.0}}) {
            CGrid a = MakeGrid(6, 5, 0, 80, 10, 70), b = a, c = a;
            // Each run gets its own points, so nothing one run might do to its data can reach the
            // others.
            CData da = ReadPoints(), db = ReadPoints(), dc = ReadPoints();
            CSearch all;
            // The counts of 100 matter as much as the wide radii: a limit below the number of
            // points would drop some, and the estimates would differ.
            CSearch wide(1, 0, 1e4, 1e4, 1, 100, 0, 1, 100);
            ASSERT_TRUE(InverseDistance_Grid(a, da, all, power, smoothing, angle, ratio, none, breaklines));
            ASSERT_TRUE(InverseDistance_Grid(b, db, all, power, smoothing, angle, ratio, far, breaklines));
            ASSERT_TRUE(InverseDistance_Grid(c, dc, wide, power, smoothing, angle, ratio, none, breaklines));
            for (int i = 0; i < 6; ++i)
                for (int j = 0; j < 5; ++j) {
                    EXPECT_NEAR(b.GetNode(i, j), a.GetNode(i, j), 1e-12 * std::fabs(a.GetNode(i, j)))
                        << power;
                    EXPECT_NEAR(c.GetNode(i, j), a.GetNode(i, j), 1e-12 * std::fabs(a.GetNode(i, j)))
                        << power;
                }
        }
    }
}

TEST(InverseDistance, FaultChangesTheEstimateAcrossIt) {
    // Two groups of values on either side of a wall: with the wall, a node
    // beside it is dominated by its own side.
    CData data;
    int id = 1;
    // The groups mirror each other about x = 0: for k = 0 the points are (-1, -2) with value 0 and
    // (1, -2) with value 100.
    for (int k = 0; k < 5; ++k) {
        data.AddDatum(-1 - k, k - 2.0, 0, id++);
        data.AddDatum(1 + k, k - 2.0, 100, id++);
    }
    CFaults wall;
    wall.lines.push_back({{0, -50}, {0, 50}});
    CFaults none;
    CBreakLines breaklines;
    CSearch all;
    // Equal limits give a single node at (-0.2, 0), just left of the wall.
    CGrid open = MakeGrid(1, 1, -0.2, -0.2, 0, 0), walled = open;
    CData d1 = data, d2 = data;
    ASSERT_TRUE(InverseDistance_Grid(open, d1, all, 2, 0, 0, 1, none, breaklines));
    ASSERT_TRUE(InverseDistance_Grid(walled, d2, all, 2, 0, 0, 1, wall, breaklines));
    // With power 2 the left weights add up to about 0.68 and the right ones to about 0.54, so the
    // open estimate is about 44.
    EXPECT_GT(open.GetNode(0, 0), 20);
    // A way round an end of the wall is about 100 long, so each far weight is near 0.0001. Five of
    // them against 0.68 give about 0.07.
    EXPECT_LT(walled.GetNode(0, 0), 1.0); // the far side only reaches round the wall's ends
}

TEST(InverseDistance, SearchWithoutNeighboursBlanksTheNode) {
    CData data = ReadPoints();
    CGrid grid = MakeGrid(3, 3, 200, 300, 200, 300); // far from every point
    CSearch search(1, 0, 10, 10, 4, 2, 0, 1, 8);
    CFaults faults;
    CBreakLines breaklines;
    // Finding no neighbours is a result and not a failure: the call still returns true and the
    // nodes are blanked.
    ASSERT_TRUE(InverseDistance_Grid(grid, data, search, 2, 0, 0, 1, faults, breaklines));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE(grid.IsBlanked(i, j));
}

TEST(InverseDistance, CancelAtEveryProgressCall) {
    struct Row {
        const char* what;
        CSearch search;
        bool faults;
    };
    // The four pairings of search and faults, since each may poll for cancel in its own loops.
    const Row rows[] = {
        {"all data", CSearch(), false},
        {"faults", CSearch(), true},
        {"search", CSearch(1, 0, 40, 40, 4, 3, 0, 1, 12), false},
        {"search and faults", CSearch(1, 0, 40, 40, 4, 3, 0, 1, 12), true},
    };
    for (const Row& row : rows) {
        // Each pass cancels one poll later than the last, so every poll of the run gets its turn
        // until a run finishes uncancelled.
        for (int poll = 1;; ++poll) {
            Call call;
            call.grid = MakeGrid(3, 4, 0, 80, 10, 70);
            call.search = row.search;
            // The wall at x = 40.5 falls between the columns at 26.7 and 53.3. It ends at y = 50,
            // so it crosses the rows at 10 and 40 but not the one at 70.
            if (row.faults)
                call.faults.lines.push_back({{40.5, 0}, {40.5, 50}});
            testkit::GrdRecorder recorder;
            recorder.CancelAtPoll(poll);
            const bool done = call.Run();
            // The polls run out at some count: then the call completes.
            if (done) {
                // Finishing at pass 3 or later means that at least two different polls were really
                // cancelled.
                EXPECT_GT(poll, 2) << row.what;
                break;
            }
            ASSERT_LT(poll, 200) << row.what;
            // Every report opened was closed.
            EXPECT_EQ(recorder.Of(3).size(), recorder.Of(8).size()) << row.what;
        }
    }
}

// The all-data worker on several threads: the same grid to the bit as on
// one, every callback on the calling thread, and cancel.
struct RowThreadsSet {
    // The destructor sets 0, not the former count, so these scopes are not meant to be nested.
    explicit RowThreadsSet(int n) { SetRowThreads(n); }
    ~RowThreadsSet() { SetRowThreads(0); }
};

// The callback has no parameter for the test's own state, so the calling thread's id and the
// verdict are kept in globals.
std::thread::id g_caller;
bool g_foreignCallback = false;
unsigned int CheckingCallback(unsigned int, unsigned int, const void*) {
    // The flag latches: once a foreign thread has been seen, later good calls do not clear it.
    g_foreignCallback = g_foreignCallback || std::this_thread::get_id() != g_caller;
    return 1;
}

TEST(InverseDistance, ThreadsGiveTheSingleThreadGrid) {
    struct Row {
        double power, smoothing, angle, ratio;
    };
    const Row rows[] = {{2, 0, 0, 1}, {2, 2.5, 35, 1.7}, {3, 0.5, 0, 1}};
    CFaults faults;
    CBreakLines breaklines;
    // Set before the callback is installed, or the first report would be compared with an empty
    // id.
    g_caller = std::this_thread::get_id();
    const GrdCallback previous = SetGrdCallback(CheckingCallback);
    for (const Row& row : rows) {
        CSearch all;
        CData d1 = ReadPoints();
        // 37 rows do not divide evenly among 2, 5 or 8 threads, so uneven shares are covered too.
        CGrid one = MakeGrid(37, 29, -5, 85, 5, 75);
        {
            // The inner block ends this setting before the loop below sets its own counts.
            RowThreadsSet single(1);
            ASSERT_TRUE(InverseDistance_Grid(one, d1, all, row.power, row.smoothing, row.angle, row.ratio,
                                             faults, breaklines));
        }
        for (int threads : {2, 5, 8}) {
            RowThreadsSet set(threads);
            CData d = ReadPoints();
            CGrid many = MakeGrid(37, 29, -5, 85, 5, 75);
            ASSERT_TRUE(InverseDistance_Grid(many, d, all, row.power, row.smoothing, row.angle, row.ratio,
                                             faults, breaklines));
            // Comparing bits is stricter than comparing doubles, which would take 0.0 and -0.0 as
            // equal.
            for (int i = 0; i < 37; ++i)
                for (int j = 0; j < 29; ++j)
                    ASSERT_EQ(std::bit_cast<uint64_t>(many.GetNode(i, j)),
                              std::bit_cast<uint64_t>(one.GetNode(i, j)))
                        << row.power << " threads " << threads << " node " << i << "," << j;
        }
    }
    SetGrdCallback(previous);
    EXPECT_FALSE(g_foreignCallback);
}

TEST(InverseDistance, CancelWithThreads) {
    RowThreadsSet set(4);
    int polls = 0;
    for (int poll = 1;; ++poll) {
        Call call;
        call.grid = MakeGrid(40, 12, 0, 80, 10, 70);
        testkit::GrdRecorder recorder;
        recorder.CancelAtPoll(poll);
        if (call.Run())
            break;
        // Reached only after a cancelled run, so polls holds the last poll at which a cancel took
        // effect.
        polls = poll;
        ASSERT_LT(poll, 50);
        EXPECT_EQ(recorder.Of(3).size(), recorder.Of(8).size());
    }
    EXPECT_GE(polls, 1); // how many polls depends on how the threads share the rows
}

TEST(InverseDistance, CrossValidationAllDataLeavesThePointOut) {
    CData data = ReadPoints();
    CResults results;
    CCrossValidationRules rules;
    CSearch all;
    CFaults faults;
    CBreakLines breaklines;
    ASSERT_TRUE(
        InverseDistance_CrossValidation(results, rules, data, all, 2.5, 1, 20, 1.5, faults, breaklines));
    ASSERT_EQ(results.Size(), data.Size());
    for (const CResult& r : results.Results()) {
        ASSERT_TRUE(r.IsActive());
        // Without a search N is the full number of points, although the point itself has no part
        // in the estimate. With a search N leaves it out.
        EXPECT_EQ(r.N(), static_cast<int>(data.Size()));
        // The same estimate by gridding one node without the point.
        CData others;
        for (const CDatum& d : data.Points())
            if (d.id != r.ID())
                others.AddDatum(d.x, d.y, d.z, d.id);
        // Equal limits put the single node exactly on the point that was left out.
        CGrid node = MakeGrid(1, 1, r.X(), r.X(), r.Y(), r.Y());
        ASSERT_TRUE(InverseDistance_Grid(node, others, all, 2.5, 1, 20, 1.5, faults, breaklines));
        EXPECT_NEAR(r.E(), node.GetNode(0, 0), 1e-12 * std::fabs(r.E()));
        // The residual is estimate minus measured value, so a positive one means the estimate is
        // too high.
        EXPECT_DOUBLE_EQ(r.R(), r.E() - r.Z());
    }
}

TEST(InverseDistance, CrossValidationWithASearch) {
    CData data = ReadPoints();
    CFaults faults;
    CBreakLines breaklines;
    CCrossValidationRules rules;
    // minCount q needs q + 1 neighbours after the exclusion of the point itself.
    struct Row {
        CSearch search;
        int status, count;
    };
    const Row rows[] = {
        {CSearch(1, 0, 1000, 1000, 1, 4, 0, 3, 4), -3, 0}, // 4 selected, 3 left: not more than 3
        {CSearch(1, 0, 1000, 1000, 1, 5, 0, 3, 5), 1, 4},  // 5 selected, 4 left
        {CSearch(1, 0, 1e-3, 1e-3, 1, 5, 0, 1, 5), -3, 0}, // only the point itself
        {CSearch(1, 0, 1e-3, 1e-3, 1, 5, 0, 2, 5), -2, 0}, // the search itself fails
    };
    for (int k = 0; k < 4; ++k) {
        CResults results;
        CSearch s = rows[k].search;
        // The call succeeds even when each point is refused; the reason is in the status of each
        // result.
        ASSERT_TRUE(InverseDistance_CrossValidation(results, rules, data, s, 2, 0, 0, 1, faults, breaklines));
        for (const CResult& r : results.Results()) {
            EXPECT_EQ(r.Status(), rows[k].status) << k;
            // The count is compared for active results only.
            if (r.IsActive()) {
                EXPECT_EQ(r.N(), rows[k].count) << k;
            }
        }
    }
}

TEST(InverseDistance, CrossValidationWithoutValidationPoints) {
    CData data = ReadPoints();
    CResults results;
    CCrossValidationRules rules;
    // This moves the lower x limit of the validation area past the data, so no point qualifies.
    rules.xMin = 1000;
    CSearch all;
    CFaults faults;
    CBreakLines breaklines;
    testkit::GrdRecorder recorder;
    // An empty selection is reported as an error and returns false, whereas the invalid rule
    // further down throws.
    EXPECT_FALSE(InverseDistance_CrossValidation(results, rules, data, all, 2, 0, 0, 1, faults, breaklines));
    auto errors = recorder.Of(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "没有选择验证的数据点 .........");

    CCrossValidationRules bad;
    bad.maxCount = 0;
    EXPECT_THROW(InverseDistance_CrossValidation(results, bad, data, all, 2, 0, 0, 1, faults, breaklines),
                 int);
}

} // namespace
