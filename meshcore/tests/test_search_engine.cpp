// The neighbour search against a brute-force selector that looks at every
// point, over a table of configurations (random and lattice data, sectors,
// anisotropy, counts, faults, breaklines), and the selection rules' edge cases.
#include "SearchEngine.h"

#include <meshcore/Fault.h>

#include <gtest/gtest.h>
#include <testkit/GrdRecorder.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using grd::CBreakLine;
using grd::CBreakLines;
using grd::CData;
using grd::CFaultLines;
using grd::CFaults;
using grd::CSearch;
using grd::CSearchEngine;
using grd::RPoint;

namespace {

// What a search must deliver, found by looking at every point.
struct Expected {
    // Judged before the cut to maxCount. The distances are those of CSpatialDomain::Distance,
    // where 1 lies on the ellipse.
    bool ok = false;
    bool cut = false;              // more candidates than maxCount
    std::vector<double> distances; // ascending
};

// Uses the same CAnisotropy and CSpatialDomain as the engine, so a mismatch points at the
// selection and not at the metric, and distances can be compared bit for bit.
Expected BruteForce(const CSearch& s, const CData& data, const CFaultLines& faults, const CBreakLines& lines,
                    const RPoint& p) {
    const grd::CAnisotropy metric(s.angle, s.radius1, s.radius2);
    grd::CSpatialDomain domain;
    EXPECT_TRUE(domain.Build(metric, faults));
    const RPoint q = metric.ToIsotropic(p);
    std::vector<double> ends;
    for (int k = 0; k < s.sectors; ++k) {
        // Each entry is the direction in which a sector ends: for four sectors a quarter, a half,
        // three quarters and a full turn. Sectors are laid out in isotropic space, where the
        // ellipse is a circle.
        const double a = 2 * 3.141592653589793 * (k + 1) / s.sectors;
        // The pseudo angle is used only for comparisons, so ends and candidates must both go
        // through PseudoAngle; mixing it with radians would misplace the points.
        ends.push_back(RPoint(0, 0).PseudoAngle(RPoint(std::cos(a), std::sin(a))));
    }
    std::vector<std::vector<double>> bySector(s.sectors);
    auto consider = [&](double x, double y) {
        const double d2 = domain.Distance(p, RPoint(x, y));
        // Written as a negated test so that a NaN distance is rejected as well. A point exactly on
        // the ellipse, at 1, is kept.
        if (!(d2 <= 1))
            return;
        const double angle = q.PseudoAngle(metric.ToIsotropic(RPoint(x, y)));
        size_t k = 0;
        // A direction equal to a sector's end belongs to the next sector. One that is not below
        // any end has come full circle and goes to sector 0.
        while (k < ends.size() && !(ends[k] > angle))
            ++k;
        bySector[k == ends.size() ? 0 : k].push_back(d2);
    };
    for (const auto& d : data.Points())
        consider(d.x, d.y);
    // A breakline offers one candidate, its representative for this query point, which then
    // competes under the same rules as a datum.
    for (const CBreakLine& line : lines.Lines()) {
        const grd::CDatum rep = line.Representative(p, metric);
        consider(rep.x, rep.y);
    }
    Expected e;
    int empty = 0;
    for (auto& v : bySector) {
        // Each sector keeps its nearest perSector candidates before the sectors are merged, so a
        // crowded sector cannot push out the points of a sparse one.
        std::sort(v.begin(), v.end());
        if (v.size() > static_cast<size_t>(s.perSector))
            v.resize(s.perSector);
        empty += v.empty() ? 1 : 0;
        e.distances.insert(e.distances.end(), v.begin(), v.end());
    }
    std::sort(e.distances.begin(), e.distances.end());
    // Both conditions look at the selection before maxCount shortens it. With minCount 1 and
    // maxCount 1, ten candidates are a success that delivers one point.
    e.ok = empty <= s.maxEmpty && static_cast<int>(e.distances.size()) >= s.minCount;
    e.cut = e.distances.size() > static_cast<size_t>(s.maxCount);
    // The list is sorted over all sectors by now, so the cut keeps the nearest points whatever
    // sector they came from.
    if (e.cut)
        e.distances.resize(s.maxCount);
    return e;
}

// The fixed seed repeats the data on a given standard library. Another library may produce other
// points, which does no harm because the expected result is computed from the same set.
CData RandomData(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 100);
    CData data;
    for (int i = 1; i <= n; ++i)
        data.AddDatum(u(rng), u(rng), i, i);
    return data;
}

// LatticeData(21, 5) covers 0 to 100 in both directions with 441 points. Its equal spacing yields
// many tied distances and many points exactly on sector borders.
CData LatticeData(int n, double step) {
    CData data;
    int id = 1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            data.AddDatum(i * step, j * step, i * j, id++);
    return data;
}

// The coordinates avoid multiples of 5 and of 12.5, so no lattice datum and no lattice query lies
// on a fault, where the side would be ambiguous.
CFaults FaultAcrossTheMiddle() {
    CFaults f;
    f.lines.push_back({{50.5, 20.25}, {50.5, 80.25}});
    f.lines.push_back({{10.25, 60.5}, {35.25, 60.5}, {35.25, 90.5}});
    return f;
}

// The ids repeat some of the data's ids, which is harmless because the comparison uses distances
// alone.
CBreakLines TwoBreaklines() {
    CBreakLines lines;
    CBreakLine a;
    a.AddDatum(grd::CDatum(20.3, 30.1, 5, 1));
    a.AddDatum(grd::CDatum(70.7, 35.9, 9, 2));
    lines.Add(a);
    CBreakLine b;
    b.AddDatum(grd::CDatum(60.2, 60.4, 1, 3));
    b.AddDatum(grd::CDatum(65.6, 90.2, 2, 4));
    b.AddDatum(grd::CDatum(90.1, 95.3, 3, 5));
    lines.Add(b);
    return lines;
}

std::vector<RPoint> Queries(bool lattice) {
    std::vector<RPoint> qs;
    if (lattice) {
        // On data points, on cell dividers and between them.
        for (double y = 0; y <= 100; y += 12.5)
            for (double x = 0; x <= 100; x += 12.5)
                qs.emplace_back(x, y);
    } else {
        // The range reaches 10 beyond the data on each side, so some queries look in from outside.
        std::mt19937 rng(99);
        std::uniform_real_distribution<double> u(-10, 110);
        for (int i = 0; i < 80; ++i)
            qs.emplace_back(u(rng), u(rng));
    }
    return qs;
}

TEST(SearchEngine, MatchesBruteForce) {
    struct Row {
        const char* what;
        bool lattice;
        // The arguments are type, angle, the two radii, sectors, points per sector, empty sectors
        // allowed, minimum count and maximum count. A maximum of 100 is more than these sectors
        // can hold and so never cuts.
        CSearch search;
        bool faults;
        bool breaklines;
    };
    const Row rows[] = {
        {"random, one sector", false, CSearch(1, 0, 15, 15, 1, 8, 0, 1, 100), false, false},
        {"random, four sectors", false, CSearch(1, 0, 20, 20, 4, 4, 0, 1, 100), false, false},
        {"random, eight sectors, empty allowed", false, CSearch(1, 0, 12, 12, 8, 2, 3, 4, 100), false, false},
        {"random, anisotropic", false, CSearch(1, 30, 30, 10, 4, 5, 1, 1, 100), false, false},
        {"random, steep and narrow", false, CSearch(1, -75, 40, 4, 6, 3, 2, 1, 100), false, false},
        {"random, maxCount cuts", false, CSearch(1, 0, 25, 25, 4, 6, 0, 1, 7), false, false},
        {"random, maxCount 1", false, CSearch(1, 10, 25, 20, 3, 6, 0, 1, 1), false, false},
        {"random, faults", false, CSearch(1, 0, 30, 30, 4, 4, 0, 1, 100), true, false},
        {"random, faults and anisotropy", false, CSearch(1, 45, 40, 20, 4, 3, 1, 1, 100), true, false},
        {"random, breaklines", false, CSearch(1, 0, 20, 20, 4, 3, 0, 1, 100), false, true},
        {"random, all features", false, CSearch(1, 20, 35, 25, 8, 2, 2, 3, 12), true, true},
        {"lattice, four sectors", true, CSearch(1, 0, 12, 12, 4, 4, 0, 1, 100), false, false},
        {"lattice, one per sector", true, CSearch(1, 0, 7, 7, 4, 1, 0, 1, 100), false, false},
        {"lattice, eight sectors", true, CSearch(1, 0, 15, 15, 8, 3, 0, 1, 100), false, false},
        {"lattice, axis-aligned ellipse", true, CSearch(1, 90, 20, 8, 4, 4, 0, 1, 100), false, false},
        {"lattice, faults", true, CSearch(1, 0, 25, 25, 4, 4, 0, 1, 100), true, false},
        {"lattice, breaklines", true, CSearch(1, 0, 15, 15, 4, 2, 0, 1, 100), false, true},
    };
    for (const Row& row : rows) {
        // The set is not const because Build may reorder its points; tests that need to recognise
        // a point go by its id.
        CData data = row.lattice ? LatticeData(21, 5) : RandomData(600, 3);
        const CFaultLines faults = row.faults ? CFaultLines(FaultAcrossTheMiddle()) : CFaultLines();
        const CBreakLines lines = row.breaklines ? TwoBreaklines() : CBreakLines();
        CSearchEngine engine(row.search, data);
        ASSERT_TRUE(engine.Build(faults, lines)) << row.what;
        // One set serves all queries, so points left from the previous query would show up as
        // surplus distances.
        CData selected;
        const grd::CAnisotropy metric(row.search.angle, row.search.radius1, row.search.radius2);
        for (const RPoint& p : Queries(row.lattice)) {
            const bool ok = engine.SelectNeighbors(p, selected);
            const Expected e = BruteForce(row.search, data, faults, lines, p);
            const std::string where =
                std::string(row.what) + " at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
            EXPECT_EQ(ok, e.ok) << where;
            std::vector<double> got;
            for (const auto& d : selected.Points())
                got.push_back(engine.Domain().Distance(p, RPoint(d.x, d.y)));
            // The sorted copy is compared with the expected distances; got keeps the order of
            // delivery for the check after a cut.
            std::vector<double> sorted = got;
            std::sort(sorted.begin(), sorted.end());
            // Distances are compared instead of ids because, among equally distant points, the
            // engine may keep others than the brute force does.
            EXPECT_EQ(sorted, e.distances) << where;
            // With maxCount in force the delivery runs from the farthest to the nearest.
            if (e.cut) {
                EXPECT_TRUE(std::is_sorted(got.rbegin(), got.rend())) << where;
            }
        }
    }
}

// A small engine on a few points, with every point at a known place.
struct Small {
    // The order of the members matters: they are initialised as declared, and engine is
    // constructed from search and data. The points are added afterwards but before Build, which
    // needs them.
    CData data;
    CSearch search;
    CSearchEngine engine;
    Small(std::vector<std::array<double, 2>> points, const CSearch& s) : search(s), engine(search, data) {
        // Ids count from 1 in the order the points were given and stay with their points if Build
        // moves them.
        int id = 1;
        for (auto& p : points)
            data.AddDatum(p[0], p[1], id, id), ++id;
        EXPECT_TRUE(engine.Build(CFaultLines(), CBreakLines()));
    }
    // Returns the ids in the order of delivery, also when the search fails, so a test can look at
    // a rejected selection.
    std::vector<int> Ids(const RPoint& p, bool* ok = nullptr) {
        CData selected;
        const bool result = engine.SelectNeighbors(p, selected);
        if (ok)
            *ok = result;
        std::vector<int> ids;
        for (const auto& d : selected.Points())
            ids.push_back(d.id);
        return ids;
    }
};

TEST(SearchEngine, AllDataDeliversTheSetInItsOrder) {
    Small s({{5, 5}, {1, 1}, {9, 2}}, CSearch());
    // The default search has no ellipse: a query a thousand units away still gets all three
    // points.
    const std::vector<int> ids = s.Ids(RPoint(1000, 1000));
    ASSERT_EQ(ids.size(), 3u);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], s.data[i].id); // the order Build left
    // Without an ellipse an empty set counts as success, whereas a radius search over no data
    // fails for want of its minimum count.
    Small none({}, CSearch());
    bool ok = false;
    EXPECT_TRUE(none.Ids(RPoint(0, 0), &ok).empty());
    EXPECT_TRUE(ok);
}

TEST(SearchEngine, EllipseBoundaryAndSectorAssignment) {
    // Radius 2: a point at distance exactly 2 is on the ellipse.
    Small s({{2, 0}, {0, 2.0000001}, {0, 0}}, CSearch(1, 0, 2, 2, 4, 5, 3, 1, 100));
    // Point 2 lies a hair beyond the radius and drops out; point 1, exactly on it, stays.
    EXPECT_EQ(s.Ids(RPoint(0, 0)), (std::vector<int>{1, 3})); // sector 0: farthest first

    // Straight north of the query point lies in sector 1, not 0.
    Small north({{0, 1}}, CSearch(1, 0, 2, 2, 4, 1, 3, 1, 100));
    CData selected;
    // One point leaves three of the four sectors empty, which is just what this search allows.
    bool ok = north.engine.SelectNeighbors(RPoint(0, 0), selected);
    EXPECT_TRUE(ok);
    // With no empty sector allowed the same query fails, but the selection is still filled.
    Small strict({{0, 1}}, CSearch(1, 0, 2, 2, 4, 1, 0, 1, 100));
    EXPECT_EQ(strict.Ids(RPoint(0, 0), &ok), (std::vector<int>{1}));
    EXPECT_FALSE(ok);
}

TEST(SearchEngine, SectorKeepsTheEarlierOfEqualDistances) {
    // perSector 2; distances^2 0.1, 0.5, 0.5 in one sector: 0.1 and one 0.5 stay.
    const double a = std::sqrt(0.1), b = std::sqrt(0.5);
    Small s({{a, 0.0}, {b * 0.6, b * 0.8}, {b * 0.8, b * 0.6}}, CSearch(1, 0, 1, 1, 1, 2, 0, 1, 100));
    const std::vector<int> ids = s.Ids(RPoint(0, 0));
    // Discovered in the order 1, 2, 3 (the cell's order by x); the nearest comes last.
    EXPECT_EQ(ids, (std::vector<int>{2, 1}));
}

TEST(SearchEngine, TiesKeepTheirChoiceAndOrder) {
    // A lattice puts many points at equal distances: a full sector keeps some
    // of the tied candidates, and the order they come out in decides the
    // order of an estimate's sums. Whichever it keeps, the distances are those
    // of the brute-force selection, and the same query always gives the same
    // points in the same order, whatever was asked before.
    struct Row {
        RPoint p;
        CSearch search;
    };
    const Row rows[] = {
        {{50, 50}, CSearch(1, 0, 25, 25, 4, 3, 0, 1, 100)},
        {{45, 45}, CSearch(1, 0, 25, 25, 4, 3, 0, 1, 100)},
        {{50, 35}, CSearch(1, 0, 30, 30, 1, 7, 0, 1, 100)},
        {{45, 45}, CSearch(1, 0, 30, 30, 8, 2, 0, 1, 9)},
        {{20, 70}, CSearch(1, 45, 30, 15, 4, 2, 0, 1, 5)},
        // Two cells wait in the queue at the same distance: the order they are visited in decides.
        {{67.5, 37.5}, CSearch(1, 0, 18, 18, 4, 2, 0, 1, 100)},
    };
    // Point (i * 10, j * 10) has the id 11 * j + i + 1, so (20, 10) is 14.
    std::vector<std::array<double, 2>> lattice;
    for (int j = 0; j < 11; ++j)
        for (int i = 0; i < 11; ++i)
            lattice.push_back({i * 10.0, j * 10.0});
    for (const Row& row : rows) {
        Small s(lattice, row.search);
        const std::string where = std::to_string(row.p.x) + ", " + std::to_string(row.p.y);
        bool ok = false;
        const std::vector<int> first = s.Ids(row.p, &ok);
        const Expected e = BruteForce(row.search, s.data, CFaultLines(), CBreakLines(), row.p);
        EXPECT_EQ(ok, e.ok) << where;
        std::vector<double> got;
        for (int id : first) {
            // The lookup goes through the original list, not s.data, whose order Build may have
            // changed.
            const auto& d = lattice.at(id - 1);
            got.push_back(s.engine.Domain().Distance(row.p, RPoint(d[0], d[1])));
        }
        std::vector<double> sorted = got;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, e.distances) << where;
        if (e.cut) {
            EXPECT_TRUE(std::is_sorted(got.rbegin(), got.rend())) << where;
        }
        // A point delivered twice could stand in for a tied neighbour without changing the sorted
        // distances, so duplicates need a check of their own.
        std::vector<int> unique = first;
        std::sort(unique.begin(), unique.end());
        EXPECT_EQ(std::adjacent_find(unique.begin(), unique.end()), unique.end()) << where;
        // Queries elsewhere, with and without ties, change nothing.
        for (const RPoint& other : {RPoint(0, 0), RPoint(33.3, 71.9), RPoint(60, 60)})
            s.Ids(other);
        // Compares ids including their order, which would expose state carried over from the
        // queries in between.
        EXPECT_EQ(s.Ids(row.p), first) << where;
    }
}

TEST(SearchEngine, CountsDecideTheAnswer) {
    Small s({{1, 0}, {2, 0}, {3, 0}, {50, 50}}, CSearch(1, 0, 5, 5, 1, 10, 0, 4, 100));
    bool ok = true;
    // The fourth point is out of reach. The three others still come back, farthest first, although
    // the count falls short.
    EXPECT_EQ(s.Ids(RPoint(0, 0), &ok), (std::vector<int>{3, 2, 1}));
    EXPECT_FALSE(ok); // three in range, four needed
    Small nothing({{50, 50}}, CSearch(1, 0, 5, 5, 1, 10, 0, 1, 100));
    EXPECT_TRUE(nothing.Ids(RPoint(0, 0), &ok).empty());
    EXPECT_FALSE(ok);
    Small empty({}, CSearch(1, 0, 5, 5, 1, 10, 0, 1, 100));
    EXPECT_TRUE(empty.Ids(RPoint(0, 0), &ok).empty());
    EXPECT_FALSE(ok);
    // All three points are in range at 1, 0.5 and 2. The minimum is met before the cut, and a
    // maximum of 1 then leaves the nearest, id 2.
    Small nearest({{1, 0}, {0, -0.5}, {-2, 0}}, CSearch(1, 0, 5, 5, 4, 10, 3, 1, 1));
    EXPECT_EQ(nearest.Ids(RPoint(0, 0), &ok), (std::vector<int>{2}));
    EXPECT_TRUE(ok);
}

TEST(SearchEngine, FaultHidesAPointUnlessTheDetourFits) {
    CFaults f;
    f.lines.push_back({{1, -1}, {1, 1}});
    const CFaultLines faults(f);
    for (double radius : {2.5, 6.0}) {
        CData data;
        // The fault stands at x = 1 between this point and the query at the origin. With a minimum
        // count of 1, the result is true exactly when the point was reached.
        data.AddDatum(2, 0, 1, 1);
        CSearchEngine engine(CSearch(1, 0, radius, radius, 1, 5, 0, 1, 100), data);
        ASSERT_TRUE(engine.Build(faults, CBreakLines()));
        // Radius 2.5 would cover the straight 2 but not the way round, sqrt(2) + sqrt(2) = 2.83;
        // radius 6 covers both.
        CData selected;
        // Straight across is 2; around the fault's end about 2.83.
        EXPECT_EQ(engine.SelectNeighbors(RPoint(0, 0), selected), radius > 3) << radius;
    }
}

TEST(SearchEngine, BuildChecksTheMetricAndHonoursCancel) {
    // Held by pointer so that it can be destroyed before the second recorder is set up further
    // down.
    auto recorder = std::make_unique<testkit::GrdRecorder>();
    CData data = RandomData(20, 1);
    CSearch s(1, 0, 5, 5, 1, 1, 0, 1, 10);
    s.angle = 400; // outside -360 .. 360: only the engine's metric checks it
    CSearchEngine engine(s, data);
    EXPECT_THROW(engine.Build(CFaultLines(), CBreakLines()), int);

    // The constructor refuses a zero radius, an ellipse far too flat for double precision, and a
    // minimum count above the maximum.
    EXPECT_THROW(CSearch(1, 0, 0, 5, 1, 1, 0, 1, 10), int);
    EXPECT_THROW(CSearch(1, 0, 1, 1e-17, 1, 1, 0, 1, 10), int);
    EXPECT_THROW(CSearch(1, 0, 1, 1, 1, 1, 0, 5, 4), int);
    EXPECT_NO_THROW(CSearch(7, 0, 0, 0, 0, 0, -1, 0, 0)); // only type 1 is checked
    // Assigning members checks nothing, so an invalid search can exist. It shows up when IsValid
    // is asked or when the object is copied, as the throwing copy proves.
    CSearch bad;
    bad.type = 1;
    bad.sectors = 0;
    EXPECT_FALSE(bad.IsValid());
    EXPECT_THROW(CSearch copy(bad), int);

    recorder.reset();
    testkit::GrdRecorder cancelling;
    cancelling.CancelAtPoll(1);
    CSearchEngine faulted(CSearch(1, 0, 30, 30, 4, 4, 0, 1, 100), data);
    // A cancel at the first poll makes Build return false; unlike a bad metric, it does not throw.
    EXPECT_FALSE(faulted.Build(CFaultLines(FaultAcrossTheMiddle()), CBreakLines()));
}

} // namespace
