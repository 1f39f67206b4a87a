// CProjector: handle ownership through create, copy and assignment, the
// forwarded conversions, and the empty object's behaviour.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <geoxform/Projector.h>
#include <testkit/ToolbaseHost.h>

#include "RecordText.h"

using namespace Geoxform;
using geoxform_test::ParseRecord;

namespace {

// The record is a local that is gone when this returns, so every test using the result also relies
// on the projector not pointing back into it.
CProjector Make(const std::string& text) {
    PROJDATA d = ParseRecord(text);
    return CProjector(&d);
}

// The copy test reads the central meridian of -96 back through GetInfo, so changing it here means
// changing that check too.
const char* kLambert = "Type=5 Lat0=23 Lon0=-96 Lat1=33 Lat2=45 Ellipsoid=47";

// Each projection converts a few points forward and back to where they began.
struct RoundTripRow {
    const char* record;
    std::vector<PROJPOINT> points;
    double tolerance; // degrees; ellipsoidal inverses stop iterating near 1e-6 radians
};

// A tolerance of 1e-4 degrees is about 1.7e-6 radians, just above the 1e-6 at which the iterative
// inverses stop; the rows with 1e-9 have no such slack.
const RoundTripRow kRoundTrips[] = {
    {"Type=1 Ellipsoid=47", {{-150, -60}, {0, 0}, {120, 45}}, 1e-4},
    {"Type=1 Ellipsoid=48 Lon0=30", {{-150, -60}, {0, 0}, {120, 45}}, 1e-9},
    {kLambert, {{-100, 10}, {-96, 23}, {-80, 50}}, 1e-4},
    {"Type=17 Lon0=9 K0=0.9996 Ellipsoid=47 xOrg=500000", {{3, 50}, {9, 0}, {14, -30}}, 1e-4},
    {"Type=4 Lon0=9 Ellipsoid=47", {{7, 48}, {10, 55}}, 1e-4},
    {"Type=15 Lon0=20 Ellipsoid=0 MajorRadius=6371000", {{20, 0}, {-100, 30}, {150, -70}, {20, 45}}, 1e-9},
    {"Type=19 Lon0=-40 Ellipsoid=48 xOrg=100 yOrg=-200 Scale=2", {{-40, 0}, {60, 80}, {-170, -45}}, 1e-9},
};

TEST(Projector, ForwardThenInverseReturnsThePoints) {
    for (const RoundTripRow& row : kRoundTrips) {
        SCOPED_TRACE(row.record);
        CProjector proj = Make(row.record);
        ASSERT_NE(proj.hProj, nullptr);
        // Conversion happens in place, so the row keeps the originals for comparison.
        std::vector<PROJPOINT> pts = row.points;
        ASSERT_TRUE(proj.Forward(pts.data(), static_cast<int>(pts.size())));
        EXPECT_EQ(proj.Result(), 0);
        // Without this check a Forward and an Inverse that both did nothing would pass the round
        // trip. A result with x of 0 is excused, because a point such as (0, 0) in the first row
        // may rightly land on itself.
        for (size_t i = 0; i < pts.size(); ++i)
            EXPECT_FALSE(pts[i].x == row.points[i].x && pts[i].y == row.points[i].y && pts[i].x != 0)
                << "point " << i << " was not converted";
        ASSERT_TRUE(proj.Inverse(pts.data(), static_cast<int>(pts.size())));
        EXPECT_EQ(proj.Result(), 0);
        for (size_t i = 0; i < pts.size(); ++i) {
            EXPECT_NEAR(pts[i].x, row.points[i].x, row.tolerance) << "point " << i;
            EXPECT_NEAR(pts[i].y, row.points[i].y, row.tolerance) << "point " << i;
        }
    }
}

// Works on the array of the test below, where points 1 and 3 are the unplottable ones. Point 3 has
// DBL_MAX only in x, and its y of 10 must survive, so x alone is enough to mark a point.
void ExpectUnplottableKept(const std::vector<PROJPOINT>& pts) {
    EXPECT_EQ(pts[1].x, DBL_MAX);
    EXPECT_EQ(pts[1].y, DBL_MAX);
    EXPECT_EQ(pts[3].x, DBL_MAX);
    EXPECT_EQ(pts[3].y, 10);
}

TEST(Projector, UnplottablePointsPassThroughBothWays) {
    CProjector proj = Make(kLambert);
    // Good and unplottable points alternate, which shows that skipping one does not end the batch
    // or shift its neighbours.
    std::vector<PROJPOINT> pts{{-100, 30}, {DBL_MAX, DBL_MAX}, {-90, 40}, {DBL_MAX, 10}};
    ASSERT_TRUE(proj.Forward(pts.data(), 4));
    ExpectUnplottableKept(pts);
    ASSERT_TRUE(proj.Inverse(pts.data(), 4));
    ExpectUnplottableKept(pts);
    EXPECT_NEAR(pts[0].x, -100, 1e-4);
    EXPECT_NEAR(pts[2].y, 40, 1e-4);
}

TEST(Projector, EmptyObjectFailsEveryOperation) {
    testkit::CallerInstanceFixture host;
    CProjector empty;
    EXPECT_EQ(empty.hProj, nullptr);
    PROJPOINT p{10, 10};
    PROJDATA d;
    double dx = 0, dy = 0;
    EXPECT_FALSE(empty.Forward(&p, 1));
    EXPECT_FALSE(empty.Inverse(&p, 1));
    // The failed conversions just above leave no error code behind.
    EXPECT_EQ(empty.Result(), 0);
    EXPECT_FALSE(empty.GetInfo(&d));
    EXPECT_FALSE(empty.LLInProjection(&p));
    EXPECT_FALSE(empty.LLOffsetSplitObject(&p, 1, &dx, &dy));
    // A failed call must leave the caller's point as it was.
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 10);
    // Drops whatever the calls above reported, so that the first recorded error must come from the
    // clipping calls below.
    host.Errors().Clear();
    const PROJPOINT line[] = {{0, 0}, {1, 1}};
    const int count = 2;
    auto never = [](unsigned long, int, const PROJPOINT*) { return true; };
    auto neverPolygon = [](unsigned long, int, const int*, const PROJPOINT*) { return true; };
    EXPECT_FALSE(empty.LLPreclipPolyline(0, 2, line, never));
    EXPECT_FALSE(empty.LLPreclipPolygon(0, 1, &count, line, neverPolygon, never));
    ASSERT_FALSE(host.Errors().Calls().empty());
    EXPECT_EQ(host.Errors().Calls()[0].messageId, 20205);
}

TEST(Projector, CreateWithAnInvalidRecordLeavesTheObjectEmpty) {
    testkit::CallerInstanceFixture host; // the invalid record is reported
    CProjector proj = Make(kLambert);
    ASSERT_NE(proj.hProj, nullptr);
    PROJDATA bad = ParseRecord("Type=1 Scale=-1 Ellipsoid=47");
    // The projector holds a valid Lambert handle at this point. A failed Create does not keep it:
    // the old handle is given up and the object ends empty, yet it can be created again.
    EXPECT_FALSE(proj.Create(&bad));
    EXPECT_EQ(proj.hProj, nullptr);
    PROJDATA good = ParseRecord(kLambert);
    EXPECT_TRUE(proj.Create(&good));
    EXPECT_NE(proj.hProj, nullptr);
    EXPECT_EQ(CProjector(&bad).hProj, nullptr);
}

// Takes the point by value, so the caller's copy stays unconverted. The check is an EXPECT because
// gtest's ASSERT macros return without a value and cannot be used in a function that returns one.
PROJPOINT Converted(CProjector& proj, PROJPOINT p) {
    EXPECT_TRUE(proj.Forward(&p, 1));
    return p;
}

TEST(Projector, CopyOutlivesItsSourceAndConvertsAlike) {
    // Held on the heap so that the source can be destroyed while the copy is still in use.
    auto source = std::make_unique<CProjector>(Make(kLambert));
    const PROJPOINT expected = Converted(*source, {-100, 30});
    CProjector copy(*source);
    ASSERT_NE(copy.hProj, nullptr);
    EXPECT_NE(copy.hProj, source->hProj);
    // If the copy shared the source's handle, the conversion below would now use a deleted one.
    source.reset();
    const PROJPOINT got = Converted(copy, {-100, 30});
    EXPECT_EQ(got.x, expected.x);
    EXPECT_EQ(got.y, expected.y);
    PROJDATA info;
    ASSERT_TRUE(copy.GetInfo(&info));
    const ProjType type = info.Type; // copies: the record is packed
    const double lon0 = info.Lon0;
    EXPECT_EQ(type, PROJ_LAMBERT_CONFORMAL);
    EXPECT_EQ(lon0, -96);

    CProjector empty;
    CProjector emptyCopy(empty);
    EXPECT_EQ(emptyCopy.hProj, nullptr);
}

TEST(Projector, AssignmentGivesAnOwnHandle) {
    CProjector a = Make(kLambert);
    // Starts as a different projection, so matching results after the assignment prove that the
    // old one was replaced.
    CProjector b = Make("Type=1 Ellipsoid=47");
    b = a;
    ASSERT_NE(b.hProj, nullptr);
    EXPECT_NE(b.hProj, a.hProj);
    const PROJPOINT pa = Converted(a, {-90, 40});
    const PROJPOINT pb = Converted(b, {-90, 40});
    EXPECT_EQ(pa.x, pb.x);
    EXPECT_EQ(pa.y, pb.y);

    HPROJ held = a.hProj;
    // Assigning through the reference makes this a self-assignment. The handle must stay the very
    // same one; releasing it before copying would leave nothing to copy from.
    CProjector& self = a;
    a = self;
    EXPECT_EQ(a.hProj, held);

    b = CProjector();
    EXPECT_EQ(b.hProj, nullptr);
    // Both destructors run at the end; a double delete shows under the
    // address sanitizer.
}

TEST(Projector, PreclipForwardsToTheHandle) {
    CProjector proj = Make("Type=17 Lon0=0 K0=1 Ellipsoid=47");
    const PROJPOINT line[] = {{10, 0}, {60, 0}};
    // Static storage lets the lambda write here without a capture. It also outlives one run of the
    // test, hence the clear before use.
    static std::vector<PROJPOINT> got;
    got.clear();
    auto collect = [](unsigned long user, int count, const PROJPOINT* points) {
        EXPECT_EQ(user, 7u);
        got.assign(points, points + count);
        return true;
    };
    ASSERT_TRUE(proj.LLPreclipPolyline(7, 2, line, collect));
    ASSERT_EQ(got.size(), 2u);
    // The central meridian is 0, so the line from 10 to 60 is cut just short of 45 degrees away
    // from it: the end must lie between 44.999 and 45.
    EXPECT_NEAR(got[1].x, 45, 0.001);
    EXPECT_LT(got[1].x, 45);
}

} // namespace
