// The projection interface: parameter checks, handle creation, conversions
// with origin and scale, unplottable points, reports and the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include <geoxform/Ellipsoid.h>
#include <geoxform/ProjError.h>
#include <geoxform/ProjParams.h>
#include <geoxform/Projection.h>
#include <geoxform/StatePlane.h>
#include <testkit/Fixtures.h>
#include <testkit/ToolbaseHost.h>

#include "RecordText.h"

using namespace Geoxform;
using geoxform_test::ParseRecord;

namespace {

// Frees a handle also when a test returns early; unique_ptr skips the deleter for a null handle,
// so a refused record needs no special care.
struct HandleDeleter {
    void operator()(ProjHandle* proj) const { ProjDeleteProjection(proj); }
};
using Handle = std::unique_ptr<ProjHandle, HandleDeleter>;

// Gives a null handle when the record is refused. The handle outlives d, so it works on a copy of
// its own; a test that wants the completed record calls ProjCreateProjection itself.
Handle Make(const std::string& text) {
    PROJDATA d = ParseRecord(text);
    return Handle(ProjCreateProjection(&d));
}

// A record as text and the code ProjCheckParams must return, 0 for acceptance. The rules depend on
// the type: Type=10 passes with the ellipsoid 50 that Type=1 refuses, and Type=4 passes with an
// xOrg of 1.8e38, since creation puts in the false origin of UTM anyway. Nearly equal parallels
// count as equal: Type=5 refuses 33 and 33.05.
struct CheckRow {
    const char* record;
    int code;
};

// One row per check, in the order the checks run.
const CheckRow kCheckRows[] = {
    {"Type=30", 1},
    {"Type=999 Scale=-1", 0},
    {"Type=0 Lat0=500", 0},
    {"Type=1 Scale=-1 Ellipsoid=47", 2},
    {"Type=1 K0=-1 Ellipsoid=47", 13},
    {"Type=1 xOrg=1.8e38 Ellipsoid=47", 3},
    {"Type=4 xOrg=1.8e38 Ellipsoid=47", 0},
    {"Type=1 yOrg=-1.8e38 Ellipsoid=47", 4},
    {"Type=10 Zone=23", 15},
    {"Type=9 Zone=0", 0},
    {"Type=1 Lon0=360 Ellipsoid=47", 6},
    {"Type=1 Lon1=-360 Ellipsoid=47", 10},
    {"Type=1 Lon2=400 Ellipsoid=47", 11},
    {"Type=1 Lon3=360 Ellipsoid=47", 12},
    {"Type=1 Lat0=90.5 Ellipsoid=47", 5},
    {"Type=1 Lat1=-91 Ellipsoid=47", 7},
    {"Type=1 Lat2=91 Ellipsoid=47", 8},
    {"Type=1 Lat3=91 Ellipsoid=47", 9},
    {"Type=12 Alpha=360 Ellipsoid=47", 17},
    {"Type=21 Lat1=0 Ellipsoid=47", 7},
    {"Type=2 Lat1=30 Lat2=-30 Ellipsoid=47", 7},
    {"Type=2 Lat1=30 Lat2=30.0005 Ellipsoid=47", 7},
    {"Type=26 Lat1=20 Lat2=-20 Ellipsoid=47", 7},
    {"Type=26 Lat1=20 Lat2=20 Ellipsoid=47", 7},
    {"Type=12 bUseAlpha=1 Alpha=0 Ellipsoid=47", 17},
    {"Type=5 Lat1=33 Lat2=33.05 Ellipsoid=47", 7},
    {"Type=1 Lat0=89.995 Ellipsoid=47", 5},
    {"Type=25 Lat1=40 Lat2=40.0005 Ellipsoid=47", 7},
    {"Type=25 Lat1=0 Lat2=40 Ellipsoid=47", 7},
    {"Type=25 Lat1=40 Lat2=90 Ellipsoid=47", 8},
    {"Type=1 Ellipsoid=50", 20},
    {"Type=10 Zone=0 Ellipsoid=50", 0},
    {"Type=1 Ellipsoid=0 MajorRadius=0", 21},
    {"Type=1 Ellipsoid=0 MajorRadius=1 Flattening=1", 22},
    {"Type=1 Ellipsoid=0 MajorRadius=1 Flattening=0.5", 0},
};

// gtest finds this through the argument's namespace and prints the record when a row fails, where
// it would otherwise dump raw bytes. It has to stay in the namespace of CheckRow.
void PrintTo(const CheckRow& row, std::ostream* out) {
    *out << row.record;
}

class CheckParams : public ::testing::TestWithParam<CheckRow> {};

TEST_P(CheckParams, GivesTheCodeOfTheFirstFailingCheck) {
    const PROJDATA d = ParseRecord(GetParam().record);
    // The stale text shows that an accepted record clears the buffer and does not just leave it.
    char message[512] = "stale";
    EXPECT_EQ(ProjCheckParams(&d, message, false), GetParam().code);
    if (GetParam().code == 0) {
        EXPECT_STREQ(message, "");
    } else {
        EXPECT_STRNE(message, "");
    }
}

// gtest takes only letters, digits and underscores in these names, so the record text cannot
// serve; the index keeps rows with the same code apart.
INSTANTIATE_TEST_SUITE_P(Steps, CheckParams, ::testing::ValuesIn(kCheckRows), [](const auto& info) {
    return "Row" + std::to_string(info.index) + "_Code" + std::to_string(info.param.code);
});

TEST(CheckParams, NullRecordAndMessageText) {
    char message[512];
    EXPECT_EQ(ProjCheckParams(nullptr, message, false), 998);
    EXPECT_STREQ(message, "NULL pointer to projection parameters");
    const PROJDATA d = ParseRecord("Type=1 Scale=-1 Ellipsoid=47");
    ProjCheckParams(&d, message, false);
    EXPECT_STREQ(message, "比例参数必须大于零");
}

// Creation writes back into the caller's record: the given xOrg 1 and yOrg 2 give way to the false
// origin of a southern UTM zone, and K0 and the radius are filled in. A record reused for another
// projection therefore carries these values along.
TEST(CreateProjection, CompletesTheRecordAndTheHandle) {
    PROJDATA d = ParseRecord("Type=4 Lon0=9 bSouth=1 xOrg=1 yOrg=2 Ellipsoid=47");
    Handle h(ProjCreateProjection(&d));
    ASSERT_TRUE(h);
    EXPECT_EQ(+d.xOrg, 500000.0);
    EXPECT_EQ(+d.yOrg, 10000000.0);
    EXPECT_EQ(+d.K0, 0.9996);
    EXPECT_EQ(+d.MajorRadius, 6378137.0);
    EXPECT_EQ(+d.Scale, 0.0); // only the handle's copy takes 1
    PROJDATA info;
    ASSERT_TRUE(ProjGetHandleInfo(h.get(), &info));
    EXPECT_EQ(+info.Scale, 1.0);

    PROJDATA bad = ParseRecord("Type=1 K0=-1 Ellipsoid=47");
    EXPECT_EQ(ProjCreateProjection(&bad), nullptr);
}

TEST(CreateProjection, ReservedBytesTravelUnchanged) {
    PROJDATA d = ParseRecord("Type=17 Ellipsoid=47");
    // A pattern other than zero would show both clearing and partial copying; the conversion in
    // between shows that it does not write there either.
    std::memset(d.Reserved, 0xA5, sizeof d.Reserved);
    Handle h(ProjCreateProjection(&d));
    PROJPOINT p{1, 2};
    ASSERT_TRUE(ProjForward(h.get(), &p, 1));
    PROJDATA info;
    ProjGetHandleInfo(h.get(), &info);
    EXPECT_EQ(std::memcmp(info.Reserved, d.Reserved, sizeof d.Reserved), 0);
}

TEST(Conversions, UnprojectedLeavesPointsAlone) {
    Handle h = Make("Type=0");
    // 200 and 100 lie outside the usual ranges and still pass unfolded. Infinity is different: it
    // becomes DBL_MAX and sets ProjResult, while the call itself succeeds.
    PROJPOINT p[2] = {{200, 100}, {INFINITY, 0}};
    ASSERT_TRUE(ProjForward(h.get(), p, 2));
    EXPECT_EQ(p[0].x, 200);
    EXPECT_EQ(p[0].y, 100);
    EXPECT_EQ(p[1].x, DBL_MAX);
    EXPECT_EQ(ProjResult(h.get()), 1);
}

TEST(Conversions, FalseOriginIsScaledTooAndInverseUndoesIt) {
    // Equidistant cylindrical on the unit sphere: x = longitude in radians.
    Handle h = Make("Type=13 Ellipsoid=49 xOrg=1000 Scale=2");
    PROJPOINT p{180.0 / M_PI, 0}; // the formula gives x = 1
    ASSERT_TRUE(ProjForward(h.get(), &p, 1));
    // The offset is added before the scale: (1 + 1000) * 2 = 2002, not 1 * 2 + 1000 = 1002.
    EXPECT_NEAR(p.x, 2002.0, 1e-9);
    ASSERT_TRUE(ProjInverse(h.get(), &p, 1));
    EXPECT_NEAR(p.x, 180.0 / M_PI, 1e-9);
}

TEST(Conversions, LatitudesFoldAndLongitudesComeWithinHalfATurnOfTheCentre) {
    Handle h = Make("Type=13 Ellipsoid=49 Lon0=-30");
    // Latitude 100 folds to 180 - 100 = 80 and the longitude stays on its side. -370 + 360 = -10,
    // which is 20 east of -30.
    PROJPOINT p[3] = {{200, 100}, {-370, -100}, {140, 45}};
    ASSERT_TRUE(ProjForward(h.get(), p, 3));
    EXPECT_NEAR(p[0].x, -130 * M_PI / 180, 1e-12); // 200 is 160 west of -30
    EXPECT_NEAR(p[0].y, 80 * M_PI / 180, 1e-12);
    EXPECT_NEAR(p[1].x, 20 * M_PI / 180, 1e-12);
    EXPECT_NEAR(p[1].y, -80 * M_PI / 180, 1e-12);
    EXPECT_NEAR(p[2].x, 170 * M_PI / 180, 1e-12); // within 180 of -30: left alone
}

// Projections whose formulas are not centred on Lon0 reduce about their own
// centre: the Robinson about the meridian 0, the Hotine about its line.
TEST(Conversions, ProjectionsCentredElsewhereIgnoreLon0) {
    const char* records[] = {
        "Type=14 Ellipsoid=48",
        "Type=12 Lat0=57 Lon1=-133.6666666666667 Alpha=-36.86989764583333 K0=0.9999 bUseAlpha=1 bRotate=1 "
        "bUOffset=1 Ellipsoid=15",
        "Type=12 Lat0=45 Lat1=40 Lon1=-100 Lat2=50 Lon2=-88 K0=0.9996 Ellipsoid=15",
    };
    for (const char* record : records) {
        // 230 and -130 name the same place. If the reduction went by Lon0 = 50, 230 would stay as
        // it is, being 180 away, and come out a whole turn from the first run's -130.
        PROJPOINT at0[2] = {{-130, 55}, {-95, 44}}, at50[2] = {{230, 55}, {-95, 44}};
        ASSERT_TRUE(ProjForward(Make(record).get(), at0, 2));
        ASSERT_TRUE(ProjForward(Make(std::string(record) + " Lon0=50").get(), at50, 2));
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(at50[i].x, at0[i].x, 1e-6) << record;
            EXPECT_NEAR(at50[i].y, at0[i].y, 1e-6) << record;
        }
    }
}

struct WrapRow {
    const char* record;
    double lon, lat;
    double x, y; // PROJ's cct with the same definition
};

// Points more than 180 degrees from the central meridian, as a user writes
// them: each is the same place as the longitude 360 degrees away.
const WrapRow kWrapRows[] = {
    {"Type=5 Lat1=55 Lat2=65 Lat0=50 Lon0=-154 Ellipsoid=3", 172.5, 52, -2215672.641038, 798302.434384},
    {"Type=1 Lon0=150 Ellipsoid=47", -170, 20, 4452779.631731, 2258423.649096},
    {"Type=4 Lon0=-177 Ellipsoid=47", 179.5, 10, 116189.844649, 1107450.028057},
};

TEST(Conversions, ForwardTakesTheShortWayRoundAndInverseWrapsBack) {
    for (const WrapRow& r : kWrapRows) {
        // bWrapLon leaves the forward result alone and changes which longitude the inverse gives.
        // For 172.5 with Lon0 = -154, the difference 326.5 reduces to -33.5, so the inverse gives
        // -187.5 when it is set and 172.5 when not.
        for (bool keepSheet : {false, true}) {
            PROJDATA d = ParseRecord(r.record);
            // Set before creation, because the handle works from its copy of the record.
            d.bWrapLon = keepSheet;
            Handle h(ProjCreateProjection(&d));
            ASSERT_TRUE(h) << r.record;
            PROJPOINT p{r.lon, r.lat};
            ASSERT_TRUE(ProjForward(h.get(), &p, 1));
            EXPECT_NEAR(p.x, r.x, 0.001) << r.record;
            EXPECT_NEAR(p.y, r.y, 0.001) << r.record;
            ASSERT_TRUE(ProjInverse(h.get(), &p, 1));
            // -180..180, or on the map's own sheet: within 180 of Lon0.
            const double expected = keepSheet ? d.Lon0 + std::remainder(r.lon - d.Lon0, 360.0) : r.lon;
            EXPECT_NEAR(p.x, expected, 1e-9) << r.record << (keepSheet ? " bWrapLon" : "");
            EXPECT_NEAR(p.y, r.lat, 1e-9) << r.record;
        }
    }
}

struct InverseRow {
    const char* record;
    double x, y;
    double lon, lat; // PROJ's cct -I with the same definition
};

// The iterative inverses, each far enough from its origin for a loose
// tolerance to show (the Lambert case was 0.33 m south).
const InverseRow kInverseRows[] = {
    {"Type=5 Lat1=33 Lat2=45 Lat0=23 Lon0=-96 Ellipsoid=3", 500000, 1897118.799, -90.1215919664,
     39.8535163212},
    {"Type=5 Lat1=-20 Lat2=-40 Lat0=-30 Lon0=25 Ellipsoid=47", -1200000, 3500000, 15.4779577721,
     1.0400311206},
    {"Type=2 Lat1=29.5 Lat2=45.5 Lat0=23 Lon0=-96 Ellipsoid=15", 1500000, 2500000, -77.0664904113,
     44.1419710418},
    {"Type=1 Lat0=30 Lon0=-60 Ellipsoid=47", 3000000, 8000000, -28.9074965664, 63.6769932238},
    {"Type=11 Lat0=30 Lon0=-96 Ellipsoid=15", 900000, 2600000, -82.6237419369, 52.6564482658},
    {"Type=11 Lat0=30 Lon0=-96 Ellipsoid=48", 900000, 2600000, -82.5884374840, 52.6273758401},
};

TEST(Conversions, IterativeInversesConverge) {
    for (const InverseRow& r : kInverseRows) {
        PROJPOINT p{r.x, r.y};
        ASSERT_TRUE(ProjInverse(Make(r.record).get(), &p, 1)) << r.record;
        // 2e-10 degrees is about 0.02 mm on the ground, close to the ten decimals of the expected
        // values. An iteration stopped 0.33 m short would miss by 3e-6 degrees.
        EXPECT_NEAR(p.x, r.lon, 2e-10) << r.record;
        EXPECT_NEAR(p.y, r.lat, 2e-10) << r.record;
    }
}

TEST(Conversions, NonFiniteAndUnplottablePoints) {
    Handle h = Make("Type=1 Ellipsoid=47");
    for (auto direction : {ProjForward, ProjInverse}) {
        // One bad coordinate spoils the pair. DBL_MAX is the mark of an unplottable point and
        // passes through as such, so output with marked points can be fed to a further conversion.
        PROJPOINT p[3] = {{NAN, 0}, {0, INFINITY}, {DBL_MAX, DBL_MAX}};
        ASSERT_TRUE(direction(h.get(), p, 3));
        for (const PROJPOINT& q : p) {
            EXPECT_EQ(q.x, DBL_MAX);
            EXPECT_EQ(q.y, DBL_MAX);
        }
        // Three points failed and the result is 1: it is a sign, not a count.
        EXPECT_EQ(ProjResult(h.get()), 1);
    }
    // The pole lies at infinity on the Mercator; the point after it is still converted.
    PROJPOINT pole[2] = {{0, 90}, {10, 10}};
    ASSERT_TRUE(ProjForward(h.get(), pole, 2));
    EXPECT_EQ(pole[0].x, DBL_MAX);
    EXPECT_NE(pole[1].x, DBL_MAX);
    EXPECT_EQ(ProjResult(h.get()), 1);
    PROJPOINT fine{10, 10};
    ASSERT_TRUE(ProjForward(h.get(), &fine, 1));
    // The result belongs to the last call, so a run without bad points sets it back to 0; read it
    // before converting again.
    EXPECT_EQ(ProjResult(h.get()), 0);
}

TEST(Conversions, FloatingPointFaultFailsTheCallAndRestoresTheEnvironment) {
    // Miller's inverse overflows in sinh for a northing far off the map.
    Handle h = Make("Type=3 Ellipsoid=49");
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_UNDERFLOW); // the caller's own flag survives the call
    // sinh overflows a double beyond an argument of about 710, which 1e6 on the unit sphere
    // exceeds by far.
    PROJPOINT p{0, 1e6};
    // Unlike an unplottable point, which leaves the call successful, a fault makes it return
    // false.
    EXPECT_FALSE(ProjInverse(h.get(), &p, 1));
    EXPECT_EQ(ProjResult(h.get()), 1);
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW), 0);
    EXPECT_NE(std::fetestexcept(FE_UNDERFLOW), 0);
    EXPECT_EQ(fegetexcept(), 0); // no trap was unmasked
    // Leaves no flag behind for tests that run later in the same thread.
    std::feclearexcept(FE_ALL_EXCEPT);

    PROJPOINT fine{0, 1};
    EXPECT_TRUE(ProjInverse(h.get(), &fine, 1));
    EXPECT_EQ(ProjResult(h.get()), 0);
}

TEST(Conversions, BadArguments) {
    PROJPOINT p{0, 0};
    EXPECT_FALSE(ProjForward(nullptr, &p, 1));
    Handle h = Make("Type=1 Ellipsoid=47");
    EXPECT_FALSE(ProjForward(h.get(), nullptr, 1));
    EXPECT_FALSE(ProjInverse(h.get(), &p, 0));
    // A null handle gives 0 as a good call does, so 0 by itself does not prove that anything was
    // converted.
    EXPECT_EQ(ProjResult(nullptr), 0);
    EXPECT_FALSE(ProjGetHandleInfo(h.get(), nullptr));
}

TEST(Domain, InProjectionAndOffsetSplit) {
    Handle tm = Make("Type=17 Lon0=0 Ellipsoid=47");
    PROJPOINT far{50, 10}, near{44, 10};
    EXPECT_FALSE(ProjLLInProjection(tm.get(), &far));
    EXPECT_TRUE(ProjLLInProjection(tm.get(), &near));
    // Latitudes are folded when converting but not here: 95 is simply outside.
    PROJPOINT outside{10, 95};
    EXPECT_FALSE(ProjLLInProjection(tm.get(), &outside));

    Handle merc = Make("Type=1 Ellipsoid=47");
    // dx is the shift that brings the part beyond the edge back onto the map: -360 past 180, 360
    // past -180.
    struct {
        double lo, hi, dx;
        bool split;
    } rows[] = {{170, 190, -360, true}, {-190, -170, 360, true}, {-10, 10, 0, false}};
    for (const auto& r : rows) {
        PROJPOINT pts[2] = {{r.lo, 0}, {r.hi, 0}};
        // The preset 7 shows that both offsets are written, also when nothing is split.
        double dx = 7, dy = 7;
        EXPECT_EQ(ProjLLOffsetSplitObject(merc.get(), pts, 2, &dx, &dy), r.split);
        EXPECT_EQ(dx, r.dx);
        EXPECT_EQ(dy, 0);
    }
    // Without a projection the answer is false even for the point accepted above.
    Handle none = Make("Type=0");
    EXPECT_FALSE(ProjLLInProjection(none.get(), &near));
}

// The domain and antimeridian rule each row of the projection table names:
// a point inside, one outside (or none where every point is inside), and
// whether an object reaching 180 degrees beyond `centre` is split.
TEST(Domain, EveryRowHasItsRule) {
    // Longitudes are taken as written, not wrapped: in the first row, with Lon0 = 10, -169 is 179
    // away and inside, while -171 is 181 away and outside, though it names the same meridian as
    // 189.
    struct Row {
        const char* record;
        PROJPOINT in, out;
        // When set, out holds no meaningful point and is not tested.
        bool everywhere, splits;
        // The middle of the map in longitude. It equals Lon0 in these rows except for Type=14,
        // which has Lon0=50 but centre 0.
        double centre;
    };
    const Row rows[] = {
        {"Type=1 Lon0=10 Ellipsoid=47", {-169, 10}, {-171, 10}, false, true, 10},
        {"Type=2 Lat0=0 Lon0=10 Lat1=20 Lat2=40 Ellipsoid=47", {-169, 30}, {-171, 30}, false, true, 10},
        {"Type=3 Lon0=10 Ellipsoid=48", {-169, 10}, {-171, 10}, false, true, 10},
        {"Type=4 Lon0=9 Ellipsoid=47", {53, 10}, {55, 10}, false, true, 9},
        {"Type=5 Lat0=23 Lon0=-96 Lat1=33 Lat2=45 Ellipsoid=47", {83, 40}, {85, 40}, false, true, -96},
        {"Type=6 Lat0=40 Lon0=-100 K0=1 Ellipsoid=48", {-100, -40}, {80, 0}, false, false, -100},
        {"Type=7 Lat0=40 Lon0=-100 Ellipsoid=48", {-100, -40}, {80, 0}, false, false, -100},
        {"Type=8 Lon0=10 Ellipsoid=48", {-169, 10}, {-171, 10}, false, true, 10},
        {"Type=11 Lat0=30 Lon0=-96 Ellipsoid=48", {-7, 30}, {-5, 30}, false, true, -96},
        {"Type=12 Lat0=57 Lon0=-134 Lon1=-133.6666666666667 Alpha=-36.86989764583333 K0=0.9999 bUseAlpha=1 "
         "Ellipsoid=15",
         {-120, 70},
         {-118, 57},
         false,
         false,
         -134},
        {"Type=13 Lon0=-30 Lat1=30 Ellipsoid=48", {150, 80}, {0, 0}, true, false, -30},
        {"Type=14 Lon0=50 Ellipsoid=48", {-170, 0}, {-181, 0}, false, true, 0},
        {"Type=15 Lon0=10 Ellipsoid=48", {-169, 10}, {-171, 10}, false, true, 10},
        {"Type=16 Lat0=40 Lon0=10 Ellipsoid=48", {10, -40}, {-170, 0}, false, false, 10},
        {"Type=17 Lon0=0 K0=1 Ellipsoid=47", {44, 10}, {46, 10}, false, true, 0},
        {"Type=18 Lon0=21 K0=1 Ellipsoid=35", {65, 10}, {67, 10}, false, true, 21},
        {"Type=19 Lon0=-90 Ellipsoid=47", {89, 10}, {91, 10}, false, true, -90},
        {"Type=20 Lon0=10 Lat1=52 Ellipsoid=48", {-170, -52}, {0, 0}, true, false, 10},
        {"Type=21 Lon0=10 Lat1=40 Ellipsoid=48", {99, 10}, {101, 10}, false, true, 10},
        {"Type=22 Lon0=10 Ellipsoid=48", {-169, 10}, {-171, 10}, false, true, 10},
        {"Type=23 Lon0=10 Ellipsoid=48", {-169, 10}, {-171, 10}, false, true, 10},
        {"Type=24 Lon0=10 Ellipsoid=48", {-169, 10}, {-171, 10}, false, true, 10},
        {"Type=25 Lon0=-80 Lat1=40 Lon1=-100 Lat2=50 Lon2=-60 K0=1 Ellipsoid=48",
         {-80, 45},
         {-80, 2},
         false,
         true,
         -80},
        {"Type=26 Lat0=23 Lon0=-96 Lat1=29.5 Lat2=45.5 Ellipsoid=48", {83, 40}, {85, 40}, false, true, -96},
        {"Type=27 Lon0=-40 Lat1=40 Ellipsoid=48", {-40, 89}, {-40, -25}, false, false, -40},
        {"Type=28 Lon0=100 Lat1=40 Ellipsoid=48", {-80, -20}, {-80, -45}, false, false, 100},
    };
    for (const Row& r : rows) {
        Handle h = Make(r.record);
        ASSERT_NE(h.get(), nullptr) << r.record;
        EXPECT_TRUE(ProjLLInProjection(h.get(), &r.in)) << r.record;
        if (!r.everywhere) {
            EXPECT_FALSE(ProjLLInProjection(h.get(), &r.out)) << r.record;
        }
        // Reaches from 5 degrees before to 5 degrees past the far meridian, on the eastern side,
        // so the offset of a split is -360.
        PROJPOINT object[2] = {{r.centre + 175, 0}, {r.centre + 185, 0}};
        double dx = 7, dy = 7;
        EXPECT_EQ(ProjLLOffsetSplitObject(h.get(), object, 2, &dx, &dy), r.splits) << r.record;
        EXPECT_EQ(dx, r.splits ? -360.0 : 0.0) << r.record;
        EXPECT_EQ(dy, 0.0) << r.record;
    }
}

TEST(ProjectionInfo, NamesAndCaps) {
    char name[64];
    EXPECT_EQ(ProjGetProjectionInfo(PROJ_UTM, name), 0x1Bu);
    EXPECT_STREQ(name, "Universal Transverse Mercator (UTM)");
    EXPECT_EQ(ProjGetProjectionInfo(PROJ_NONE, name), 0u);
    EXPECT_STREQ(name, "undefined");
    EXPECT_EQ(ProjGetProjectionInfo(static_cast<ProjType>(29), name), 0u);
    EXPECT_STREQ(name, "");
}

TEST(Params, ListsDescriptorsAndRawAccess) {
    EXPECT_EQ(ProjNumParams(PROJ_UNPROJECTED), 0);
    EXPECT_EQ(ProjNumParams(PROJ_NONE), -1);
    EXPECT_EQ(ProjNumParams(static_cast<ProjType>(29)), -1);
    // The position counts from 0, and a result of 0 marks the end, so a caller can step until it
    // gets 0.
    EXPECT_EQ(ProjEnumParam(PROJ_UTM, 5), 14);
    EXPECT_EQ(ProjEnumParam(PROJ_UTM, 6), 0);
    EXPECT_FALSE(ProjUsesParam(PROJ_ROBINSON, 6));
    EXPECT_TRUE(ProjUsesParam(PROJ_HOTINE, 19));
    EXPECT_FALSE(ProjParamInfo(0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(ProjParamInfo(23, nullptr, nullptr, nullptr, nullptr));
    char name[64];
    ProjDataType type;
    int offset, size;
    ASSERT_TRUE(ProjParamInfo(15, name, &type, &offset, &size));
    EXPECT_STREQ(name, "State Zone");
    // A 4-byte field at offset 101 is not aligned, so raw access has to copy bytes and not go
    // through an int pointer.
    EXPECT_EQ(offset, 101);
    EXPECT_EQ(size, 4);
    PROJDATA d{};
    // The value goes in by untyped pointer, so the variable must have the size ProjParamInfo
    // gives, here 4 bytes.
    const int32_t zone = 64;
    ASSERT_TRUE(ProjSetParam(&d, 15, &zone));
    EXPECT_EQ(+d.Zone, 64);
    EXPECT_EQ(+d.bUseAlpha, false);
    double lon0 = 0;
    d.Lon0 = -96;
    ASSERT_TRUE(ProjGetParam(&d, 6, &lon0));
    EXPECT_EQ(lon0, -96);
}

TEST(Reports, CheckReportsThroughTheHostInTwoCalls) {
    testkit::CallerInstanceFixture host;
    // The scripted answer 1 lets the report go on to its second call.
    host.Errors().Script({1});
    PROJDATA bad = ParseRecord("Type=1 Scale=-1 Ellipsoid=47");
    EXPECT_EQ(ProjCreateProjection(&bad), nullptr);
    const auto& calls = host.Errors().Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].flags, 0);
    // The first call asks with numbers alone and carries no text; the second, marked 0x4000,
    // brings the text itself and where it came from.
    EXPECT_EQ(calls[0].messageId, 20231);
    EXPECT_EQ(calls[0].moduleId, 133);
    EXPECT_EQ(calls[0].eventId, 2);
    EXPECT_FALSE(calls[0].message.has_value());
    EXPECT_EQ(calls[1].flags, 0x4000);
    EXPECT_EQ(calls[1].module, "Geoxform");
    EXPECT_EQ(calls[1].sourceFile, "geoxform");
    EXPECT_EQ(calls[1].message, "比例参数必须大于零");
    EXPECT_EQ(calls[1].helpFile, "subsys.hlp");
}

TEST(Reports, AbortAnswerAndAssertions) {
    testkit::CallerInstanceFixture host;
    // Answer 3 ends the report after the first call; with answer 1 below there are two.
    host.Errors().Script({3});
    EXPECT_FALSE(ProjReportError("geoxform", 1, 20200, nullptr));
    EXPECT_EQ(host.Errors().Calls().size(), 1u);
    host.Errors().Clear();
    EXPECT_FALSE(ProjAssertFailed("", 10));
    EXPECT_TRUE(host.Errors().Calls().empty());
    host.Errors().Script({1});
    EXPECT_FALSE(ProjAssertFailed("pMerc", 42));
    ASSERT_EQ(host.Errors().Calls().size(), 2u);
    EXPECT_EQ(host.Errors().Calls()[1].message,
              "Geoxform.DLL Internal Error.  Assertion failed in pMerc, line 42.");
}

TEST(Reports, NoCallerInstanceSendsNothing) {
    // No CallerInstanceFixture may exist here: its absence is what is tested, and the call has to
    // return false without a host.
    EXPECT_FALSE(ProjReportError("geoxform", 1, 20200, "x"));
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override { path_ = (dir_.Path() / "geoxform.log").string(); }
    // The log setting outlives a test, and the directory goes with the fixture after this. Left
    // on, the log would be aimed at a path that is gone.
    void TearDown() override { ProjLogInit(false, nullptr); }
    // Gives an empty string when the file is missing. Binary mode keeps line ends as written.
    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    testkit::TempDir dir_;
    std::string path_;
};

TEST_F(LogFile, OffWritesNothing) {
    ProjLogInit(false, path_.c_str());
    ProjLogWrite("x\n");
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(LogFile, AppendsCutsLongTextsAndTracesCalls) {
    ProjLogInit(true, path_.c_str());
    EXPECT_TRUE(ProjLogEnabled());
    ProjLogWrite("a\nb");
    EXPECT_EQ(Read(), "a\nb");
    ProjLogWrite(std::string(2000, 'z').c_str());
    // Of 2000 characters 1023 arrive, after the 3 from before.
    EXPECT_EQ(Read().size(), 3u + 1023u);
    EXPECT_EQ(std::filesystem::status(path_).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The next write has to make the file anew, so the log cannot be holding the old one open.
    std::filesystem::remove(path_);
    PROJDATA d = ParseRecord("Type=9 Zone=0 Ellipsoid=15");
    Handle h(ProjCreateProjection(&d));
    const std::string log = Read();
    EXPECT_THAT(log, ::testing::HasSubstr("ProjCheckParams called with:\n"));
    EXPECT_THAT(log, ::testing::HasSubstr("    Type:            9 (State Plane 1927)\n"));
    EXPECT_THAT(log, ::testing::HasSubstr("    Zone:            0 (Alabama East)\n"));
    EXPECT_THAT(log, ::testing::HasSubstr("    K0:              1.000000\n"));
    EXPECT_THAT(log, ::testing::HasSubstr("Warning:  Scale was zero.  Setting to one.\n"));
    EXPECT_THAT(log, ::testing::HasSubstr("ProjCreateProjection:  Returning HPROJ of "));
}

TEST_F(LogFile, DoesNotFollowALink) {
    const std::string target = (dir_.Path() / "target").string();
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the link is made.
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, path_);
    ProjLogInit(true, path_.c_str());
    // Following the link would append here and leave keepx in the target.
    ProjLogWrite("x");
    std::ifstream in(target);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
}

} // namespace
