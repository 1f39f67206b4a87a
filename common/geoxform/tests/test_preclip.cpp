// Cutting lon/lat polylines and polygons to a projection's domain: pieces at
// the boundary, shifted copies across the antimeridian, bad input.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <geoxform/Preclip.h>
#include <geoxform/Projection.h>
#include <testkit/ToolbaseHost.h>

#include "RecordText.h"

using namespace Geoxform;
using geoxform_test::ParseRecord;

namespace {

// Runs ProjLLPreclipPolyline and ProjLLPreclipPolygon on small inputs and compares what reaches
// the callbacks with expected coordinates. Each test builds a handle from record text, passes the
// address of a local Received as the user value, and reads that struct after the call returns. The
// callbacks copy the points they are given and then answer true or false, which also lets a test
// refuse a piece. Two tables drive the geometry cases; separate tests cover bad input, refusal, a
// handle that delivers nothing, and outlines.
struct HandleDeleter {
    void operator()(ProjHandle* proj) const { ProjDeleteProjection(proj); }
};
using Handle = std::unique_ptr<ProjHandle, HandleDeleter>;

// The returned Handle owns the projection and deletes it when it leaves scope. A failed creation
// gives an empty Handle, which is why tests assert it is not null before clipping.
Handle Make(const std::string& text) {
    PROJDATA d = ParseRecord(text);
    return Handle(ProjCreateProjection(&d));
}

// Transverse Mercator: inside when -45 < lon < 45. Mercator: inside when
// -180 < lon < 180, and splits at the antimeridian.
const char* kTM = "Type=17 Lon0=0 K0=1 Ellipsoid=47";
const char* kMercator = "Type=1 Ellipsoid=48";

using Piece = std::vector<PROJPOINT>;
struct Polygon {
    std::vector<int> counts;
    std::vector<PROJPOINT> points;
};

// What the callbacks received; the user value points at it.
struct Received {
    std::vector<Piece> lines;
    std::vector<Polygon> polygons;
    // The counter starts at 0 and only rises, so -1 never matches it.
    int stopAfter = -1; // answer false on this call (0-based), -1 never
    int calls = 0;
};

// Reverses UserOf, so the value must come from there and the Received must still be alive when the
// callback runs.
Received& Of(unsigned long user) {
    return *reinterpret_cast<Received*>(user);
}

// Compares the count before raising it: with stopAfter 0 the first call gets false and calls
// becomes 1. Both callbacks share this one counter.
bool Answer(Received& r) {
    return r.calls++ != r.stopAfter;
}

// Copies the points, because the test looks at them only after the clipping call has returned. The
// piece is stored before the answer is given, so a refused piece is still recorded.
bool OnLine(unsigned long user, int count, const PROJPOINT* points) {
    Received& r = Of(user);
    r.lines.emplace_back(points, points + count);
    return Answer(r);
}

bool OnPolygon(unsigned long user, int rings, const int* counts, const PROJPOINT* points) {
    Received& r = Of(user);
    Polygon p;
    p.counts.assign(counts, counts + rings);
    // The number of points is not passed, so it is the sum of the ring counts: counts {5, 5} mean
    // 10 points, the second ring starting at index 5.
    int total = 0;
    for (int c : p.counts)
        total += c;
    p.points.assign(points, points + total);
    r.polygons.push_back(p);
    return Answer(r);
}

unsigned long UserOf(Received& r) {
    return reinterpret_cast<unsigned long>(&r);
}

// GoogleTest parameter names may not contain spaces or punctuation, so "cut at the boundary"
// becomes "cut_at_the_boundary". Row names must stay distinct after this replacement.
std::string TestName(const char* text) {
    std::string name;
    // The cast is needed because isalnum is undefined for negative char values.
    for (const char* c = text; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// A boundary point is on the inside, within the bisection tolerance.
constexpr double kTol = 0.001;

struct PolylineRow {
    const char* name;
    const char* record;
    std::vector<PROJPOINT> in;
    std::vector<Piece> out; // boundary ends compared within kTol
};

// A segment with one end inside is cut where it crosses: {10, 0} to {60, 0} ends at 45. A segment
// with both ends outside yields nothing even when its middle crosses the domain, as -60 to 60
// does. For the antimeridian the copy is moved by -360 degrees: 190 becomes -170, while 170
// becomes -190 and is cut at -180.
const PolylineRow kPolylineRows[] = {
    {"wholly inside, unchanged", kTM, {{-10, 0}, {10, 10}, {20, 20}}, {{{-10, 0}, {10, 10}, {20, 20}}}},
    {"cut at the boundary", kTM, {{10, 0}, {60, 0}}, {{{10, 0}, {45, 0}}}},
    {"enters from outside", kTM, {{60, 5}, {30, 5}, {20, 5}}, {{{45, 5}, {30, 5}, {20, 5}}}},
    {"leaves and re-enters: two pieces",
     kTM,
     {{30, 0}, {60, 0}, {60, 10}, {30, 10}},
     {{{30, 0}, {45, 0}}, {{45, 10}, {30, 10}}}},
    {"both ends outside, middle inside: dropped", kTM, {{-60, 0}, {60, 0}}, {}},
    {"across the antimeridian: piece and shifted copy",
     kMercator,
     {{170, 0}, {190, 0}},
     {{{170, 0}, {180, 0}}, {{-180, 0}, {-170, 0}}}},
};

class PolylineCase : public ::testing::TestWithParam<PolylineRow> {};

TEST_P(PolylineCase, DeliversThePiecesInsideTheDomain) {
    const PolylineRow& row = GetParam();
    Handle proj = Make(row.record);
    ASSERT_NE(proj, nullptr);
    Received r;
    ASSERT_TRUE(
        ProjLLPreclipPolyline(proj.get(), UserOf(r), static_cast<int>(row.in.size()), row.in.data(), OnLine));
    // Must stop the test on a mismatch, since the loops below index the received pieces by the
    // expected sizes.
    ASSERT_EQ(r.lines.size(), row.out.size());
    for (size_t i = 0; i < row.out.size(); ++i) {
        ASSERT_EQ(r.lines[i].size(), row.out[i].size()) << "piece " << i;
        for (size_t j = 0; j < row.out[i].size(); ++j) {
            EXPECT_NEAR(r.lines[i][j].x, row.out[i][j].x, kTol) << "piece " << i << " point " << j;
            EXPECT_NEAR(r.lines[i][j].y, row.out[i][j].y, kTol) << "piece " << i << " point " << j;
            // Being near the boundary is not enough: a point at 45.0005 would pass the tolerance
            // checks, but must fail this one.
            EXPECT_TRUE(ProjLLInProjection(proj.get(), &r.lines[i][j])) << "piece " << i << " point " << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Preclip, PolylineCase, ::testing::ValuesIn(kPolylineRows),
                         [](const auto& info) { return TestName(info.param.name); });

TEST(Preclip, CoordinateOutOfRangeFailsWithoutAReport) {
    testkit::CallerInstanceFixture host;
    Handle proj = Make(kTM);
    // The bad value is the latitude 95 in the last point, then the longitude -361 in the first, so
    // a valid first point must not lead to a piece being delivered.
    const std::vector<PROJPOINT> cases[] = {
        {{0, 0}, {10, 95}},
        {{-361, 0}, {0, 0}},
    };
    for (const auto& pts : cases) {
        Received r;
        EXPECT_FALSE(ProjLLPreclipPolyline(proj.get(), UserOf(r), 2, pts.data(), OnLine));
        EXPECT_TRUE(r.lines.empty());
        const int count = 2;
        EXPECT_FALSE(ProjLLPreclipPolygon(proj.get(), UserOf(r), 1, &count, pts.data(), OnPolygon, nullptr));
    }
    EXPECT_TRUE(host.Errors().Calls().empty());
}

TEST(Preclip, BadArgumentsReportBadParameter) {
    testkit::CallerInstanceFixture host;
    Handle proj = Make(kTM);
    const PROJPOINT pts[] = {{0, 0}, {10, 10}, {10, 0}};
    const int count = 3;
    Received r;
    const unsigned long u = UserOf(r);
    // Each call spoils exactly one argument and keeps the rest valid, so a refusal can only come
    // from that argument. A polygon call without a polygon callback is refused even when a
    // polyline callback is given.
    const bool results[] = {
        ProjLLPreclipPolyline(nullptr, u, 3, pts, OnLine),
        ProjLLPreclipPolyline(proj.get(), u, 1, pts, OnLine),
        ProjLLPreclipPolyline(proj.get(), u, 3, nullptr, OnLine),
        ProjLLPreclipPolyline(proj.get(), u, 3, pts, nullptr),
        ProjLLPreclipPolygon(nullptr, u, 1, &count, pts, OnPolygon, nullptr),
        ProjLLPreclipPolygon(proj.get(), u, 0, &count, pts, OnPolygon, nullptr),
        ProjLLPreclipPolygon(proj.get(), u, 1, nullptr, pts, OnPolygon, nullptr),
        ProjLLPreclipPolygon(proj.get(), u, 1, &count, nullptr, OnPolygon, nullptr),
        ProjLLPreclipPolygon(proj.get(), u, 1, &count, pts, nullptr, OnLine),
    };
    for (size_t i = 0; i < std::size(results); ++i)
        EXPECT_FALSE(results[i]) << "call " << i;
    EXPECT_EQ(r.calls, 0);
    size_t reports = 0;
    for (const auto& c : host.Errors().Calls()) {
        // Only entries with zero flags count as reports; the total must then equal the number of
        // refused calls, one report each.
        if (c.flags == 0) {
            EXPECT_EQ(c.messageId, 20205);
            ++reports;
        }
    }
    EXPECT_EQ(reports, std::size(results));
}

TEST(Preclip, FalseFromTheCallbackStops) {
    Handle proj = Make(kTM);
    // Uncut by a refusal, this line gives two pieces, as in the table above, so a single recorded
    // piece shows that the first answer ended the work.
    const PROJPOINT pts[] = {{30, 0}, {60, 0}, {60, 10}, {30, 10}};
    Received r;
    r.stopAfter = 0;
    EXPECT_FALSE(ProjLLPreclipPolyline(proj.get(), UserOf(r), 4, pts, OnLine));
    EXPECT_EQ(r.lines.size(), 1u);

    // A fresh Received starts its call counter at 0 again, so stopAfter refers to the first piece
    // of this call.
    Received m;
    m.stopAfter = 0;
    const PROJPOINT across[] = {{170, 0}, {190, 0}};
    Handle merc = Make(kMercator);
    EXPECT_FALSE(ProjLLPreclipPolyline(merc.get(), UserOf(m), 2, across, OnLine));
    EXPECT_EQ(m.lines.size(), 1u) << "the shifted copy must not follow a refusal";
}

TEST(Preclip, HandleWithoutDomainTestDeliversNothing) {
    testkit::CallerInstanceFixture host;
    Handle proj = Make("Type=0");
    ASSERT_NE(proj, nullptr);
    const PROJPOINT pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
    const int count = 4;
    Received r;
    // The return values are left unchecked; the test fixes only that no callback runs. One
    // Received serves both calls, so a single zero covers pieces, rings and outlines.
    ProjLLPreclipPolyline(proj.get(), UserOf(r), 4, pts, OnLine);
    ProjLLPreclipPolygon(proj.get(), UserOf(r), 1, &count, pts, OnPolygon, OnLine);
    EXPECT_EQ(r.calls, 0);
}

// Polygons. Rings are given one after another in one points array.
struct PolygonRow {
    const char* name;
    const char* record;
    // Points per ring; they must add up to the size of the points array.
    std::vector<int> counts;
    std::vector<PROJPOINT> in;
    std::vector<Polygon> out;
};

// Closed rings repeat their first point at the end, so a square has five points. These constants
// must stay above kPolygonRows, which copies them during start-up initialization in order of
// definition.
const std::vector<PROJPOINT> kInsideSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
const std::vector<PROJPOINT> kOutsideSquare{{60, 0}, {70, 0}, {70, 10}, {60, 10}, {60, 0}};

// The first argument is taken by value, so the shared squares are not changed.
std::vector<PROJPOINT> Join(std::vector<PROJPOINT> a, const std::vector<PROJPOINT>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A cut ring is joined along the boundary: corners (60, 0) and (60, 10) become (45, 0) and (45,
// 10), and the count stays 5. Rings that vanish leave no zero in the counts, so {5, 5} with the
// first outside gives {5}. The three-point ring is unclosed and has only two segments, so it is
// dropped although it lies inside. The shifted copy arrives as a polygon of its own, in a second
// callback call.
const PolygonRow kPolygonRows[] = {
    {"inside ring kept whole", kTM, {5}, kInsideSquare, {{{5}, kInsideSquare}}},
    {"ring cut at the boundary",
     kTM,
     {5},
     {{30, 0}, {60, 0}, {60, 10}, {30, 10}, {30, 0}},
     {{{5}, {{30, 0}, {45, 0}, {45, 10}, {30, 10}, {30, 0}}}}},
    {"first ring outside, second kept",
     kTM,
     {5, 5},
     Join(kOutsideSquare, kInsideSquare),
     {{{5}, kInsideSquare}}},
    {"two rings kept",
     kTM,
     {5, 5},
     Join(kInsideSquare, kInsideSquare),
     {{{5, 5}, Join(kInsideSquare, kInsideSquare)}}},
    {"ring with two surviving segments dropped", kTM, {3}, {{0, 0}, {10, 0}, {10, 10}}, {}},
    {"ring outside dropped", kTM, {5}, kOutsideSquare, {}},
    {"across the antimeridian: cut and shifted copy",
     kMercator,
     {5},
     {{170, 0}, {190, 0}, {190, 10}, {170, 10}, {170, 0}},
     {{{5}, {{170, 0}, {180, 0}, {180, 10}, {170, 10}, {170, 0}}},
      // The shifted ring is cut where it enters and leaves; it is not closed.
      {{4}, {{-180, 0}, {-170, 0}, {-170, 10}, {-180, 10}}}}},
};

class PolygonCase : public ::testing::TestWithParam<PolygonRow> {};

TEST_P(PolygonCase, DeliversTheRingsInsideTheDomain) {
    const PolygonRow& row = GetParam();
    Handle proj = Make(row.record);
    ASSERT_NE(proj, nullptr);
    Received r;
    ASSERT_TRUE(ProjLLPreclipPolygon(proj.get(), UserOf(r), static_cast<int>(row.counts.size()),
                                     row.counts.data(), row.in.data(), OnPolygon, nullptr));
    // No polyline callback was passed, so nothing may arrive as a line.
    EXPECT_TRUE(r.lines.empty());
    ASSERT_EQ(r.polygons.size(), row.out.size());
    for (size_t i = 0; i < row.out.size(); ++i) {
        EXPECT_EQ(r.polygons[i].counts, row.out[i].counts) << "polygon " << i;
        ASSERT_EQ(r.polygons[i].points.size(), row.out[i].points.size()) << "polygon " << i;
        for (size_t j = 0; j < row.out[i].points.size(); ++j) {
            EXPECT_NEAR(r.polygons[i].points[j].x, row.out[i].points[j].x, kTol) << i << "/" << j;
            EXPECT_NEAR(r.polygons[i].points[j].y, row.out[i].points[j].y, kTol) << i << "/" << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Preclip, PolygonCase, ::testing::ValuesIn(kPolygonRows),
                         [](const auto& info) { return TestName(info.param.name); });

TEST(Preclip, PolygonOutlinesGoToThePolylineCallbackUnclipped) {
    Handle proj = Make(kTM);
    // The first ring is outside (no polygon ring), yet both outlines are drawn
    // where they are inside: the whole inside square, and nothing of the other.
    const std::vector<PROJPOINT> pts = Join(kOutsideSquare, {{30, 0}, {60, 0}, {60, 10}, {30, 10}, {30, 0}});
    const int counts[] = {5, 5};
    Received r;
    // Both callbacks get the same user value, so rings and outlines land in one Received.
    ASSERT_TRUE(ProjLLPreclipPolygon(proj.get(), UserOf(r), 2, counts, pts.data(), OnPolygon, OnLine));
    ASSERT_EQ(r.polygons.size(), 1u);
    EXPECT_EQ(r.polygons[0].counts, std::vector<int>{5});
    // The second outline leaves at (45, 0) and comes back at (45, 10).
    ASSERT_EQ(r.lines.size(), 2u);
    ASSERT_EQ(r.lines[0].size(), 2u);
    EXPECT_NEAR(r.lines[0][1].x, 45, kTol);
    // The second piece is {45, 10}, {30, 10}, {30, 0}: the outline runs on through the corner to
    // its closing point.
    ASSERT_EQ(r.lines[1].size(), 3u);
    EXPECT_NEAR(r.lines[1][0].x, 45, kTol);
    // Compared exactly, unlike the cut ends: a vertex inside the domain must come through
    // unchanged.
    EXPECT_EQ(r.lines[1][2].x, 30);
    EXPECT_EQ(r.lines[1][2].y, 0);
}

} // namespace
