// State plane zones against PROJ, zone lookups, UTM zone helpers, ellipsoids
// and degree text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include <geoxform/Ellipsoid.h>
#include <geoxform/Projection.h>
#include <geoxform/StatePlane.h>
#include <testkit/ToolbaseHost.h>

using namespace Geoxform;

namespace {

// Calls row with each line after the header of a CSV file of the test data,
// its fields split at the commas; answers the number of rows.
template <class Row> int ForEachRow(const char* file, Row row) {
    // A file that cannot be opened gives 0 rows and no error, which is why the callers check for a
    // least number of rows.
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/" + file);
    std::string line;
    std::getline(in, line);
    int rows = 0;
    while (std::getline(in, line)) {
        // Blanks let operator>> split the fields. An empty field would vanish and shift the ones
        // after it, so each column must be filled and hold no blanks of its own.
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream f(line);
        row(f);
        ++rows;
    }
    return rows;
}

TEST(StatePlane, EveryDefinedZoneMatchesProj) {
    const int rows = ForEachRow("state_plane_reference.csv", [](std::istringstream& f) {
        int datum, zone;
        double lon, lat, x, y;
        // An ASSERT that fails in this lambda leaves just the lambda: the row is still counted and
        // the next one still runs.
        f >> datum >> zone >> lon >> lat >> x >> y;
        PROJDATA d{};
        d.Type = datum == 27 ? PROJ_STATE_PLANE_1927 : PROJ_STATE_PLANE_1983;
        d.Zone = zone;
        // One value serves the rows of both datums, because creation replaces it with the
        // ellipsoid of the zone.
        d.Ellipsoid = 15;
        HPROJ h = ProjCreateProjection(&d);
        ASSERT_NE(h, nullptr) << datum << " " << zone;
        PROJPOINT p{lon, lat};
        EXPECT_TRUE(ProjForward(h, &p, 1));
        EXPECT_NEAR(p.x, x, 0.001) << datum << " zone " << zone;
        EXPECT_NEAR(p.y, y, 0.001) << datum << " zone " << zone;
        ProjDeleteProjection(h);
    });
    // Without this a missing or cut-off reference file would pass with no zone compared.
    EXPECT_GT(rows, 250);
}

// Every zone that has an EPSG definition, against that definition applied by
// PROJ on the zone's own ellipsoid: the 1927 zones in US survey feet, the 1983
// zones in metres and in US survey feet. Each zone is made by its number and
// by its USGS code, with no ellipsoid given (the zone brings its own).
TEST(StatePlane, EveryZoneMatchesItsEpsgDefinitionByNumberAndByUsgsCode) {
    const int rows = ForEachRow("state_plane_epsg.csv", [](std::istringstream& f) {
        int datum, zone, usgs;
        double lon, lat, x, y;
        std::string unit;
        f >> datum >> zone >> usgs >> lon >> lat >> unit >> x >> y;
        StateZoneType byCode = STATE_ZONE_NONE;
        // The lookup gets no datum, so one code has to lead to a zone that fits the row under the
        // datum of that row.
        ASSERT_TRUE(ProjGetStateZoneFromUSGSCode(&byCode, usgs)) << usgs;
        for (StateZoneType z : {zone, byCode}) {
            PROJDATA d{};
            d.Type = datum == 27 ? PROJ_STATE_PLANE_1927 : PROJ_STATE_PLANE_1983;
            d.Zone = z;
            // Scale is output units per metre. A US survey foot is 1200/3937 m, so feet need
            // 3937/1200, about 3.28083.
            d.Scale = unit == "us-ft" ? 3937.0 / 1200.0 : 1.0;
            HPROJ h = ProjCreateProjection(&d);
            ASSERT_NE(h, nullptr) << datum << " zone " << z;
            PROJPOINT p{lon, lat};
            EXPECT_TRUE(ProjForward(h, &p, 1));
            // One millimetre in the output unit: 0.001 for metres, about 0.00328 for feet.
            const double mm = 0.001 * d.Scale;
            EXPECT_NEAR(p.x, x, mm) << datum << " zone " << z << " " << unit;
            EXPECT_NEAR(p.y, y, mm) << datum << " zone " << z << " " << unit;
            // p now holds the computed coordinates, not those of the table, so this measures the
            // round trip alone. A tolerance of 1e-9 degrees is about 0.1 mm on the ground.
            EXPECT_TRUE(ProjInverse(h, &p, 1));
            EXPECT_NEAR(p.x, lon, 1e-9) << datum << " zone " << z;
            EXPECT_NEAR(p.y, lat, 1e-9) << datum << " zone " << z;
            ProjDeleteProjection(h);
        }
    });
    EXPECT_GT(rows, 350);
}

// A state plane record names its zone, not an ellipsoid: creation takes the
// zone's, whatever the caller's field held, and reports nothing.
TEST(StatePlane, CreationTakesTheZonesEllipsoid) {
    // Has to exist before the first creation, or the last check would miss reports made earlier.
    testkit::CallerInstanceFixture host;
    struct Row {
        ProjType type;
        StateZoneType zone;
        EllipsoidType given;
        EllipsoidType taken;
    };
    // The datum alone does not settle the ellipsoid: the 1983 zones 19 and 0 take 3 while zone 141
    // takes 15, and the 1927 zone 64 takes 42 where zone 19 takes 15.
    const Row rows[] = {
        {PROJ_STATE_PLANE_1983, 19, 0, 3},   {PROJ_STATE_PLANE_1927, 19, 0, 15},
        {PROJ_STATE_PLANE_1927, 64, 47, 42}, {PROJ_STATE_PLANE_1983, 141, 99, 15},
        {PROJ_STATE_PLANE_1983, 0, -1, 3},
    };
    for (const Row& r : rows) {
        PROJDATA d{};
        d.Type = r.type;
        d.Zone = r.zone;
        d.Ellipsoid = r.given;
        HPROJ h = ProjCreateProjection(&d);
        ASSERT_NE(h, nullptr) << r.zone;
        // Creation writes the ellipsoid and its radius back into the caller's record, so the
        // record differs after the call.
        EXPECT_EQ(+d.Ellipsoid, r.taken) << r.zone;
        EXPECT_EQ(+d.MajorRadius, EllipsoidRadius(r.taken)) << r.zone;
        ProjDeleteProjection(h);
    }
    EXPECT_TRUE(host.Errors().Calls().empty());
}

// The setter rewrites the record in place: Type turns from the state plane type into the
// projection that the zone uses, and the other fields get the zone's values. Whoever still needs
// the original type has to save it before the call.
TEST(StatePlane, ZoneSetterValues) {
    PROJDATA d{};
    d.Type = PROJ_STATE_PLANE_1927;
    d.Zone = 0;
    d.Scale = 3;
    ProjGetStateZoneParams(&d);
    EXPECT_EQ(+d.Type, PROJ_UTM);
    EXPECT_EQ(+d.Ellipsoid, 15);
    EXPECT_EQ(+d.MajorRadius, 6378206.4);
    // The origin is in metres: 500000 US survey feet * 1200 / 3937 = 152400.3048006096. K0 is 1 -
    // 1/25000.
    EXPECT_EQ(+d.xOrg, 152400.3048006096);
    EXPECT_EQ(+d.K0, 0.99996);
    EXPECT_NEAR(+d.Lon0, -85.0 - 50.0 / 60.0, 1e-12);
    // Scale belongs to the caller, and the setter leaves it as it was.
    EXPECT_EQ(+d.Scale, 3.0);

    PROJDATA gl{};
    gl.Type = PROJ_STATE_PLANE_1983;
    gl.Zone = 139;
    ProjGetStateZoneParams(&gl);
    EXPECT_EQ(+gl.Type, PROJ_HOTINE);
    EXPECT_EQ(+gl.Ellipsoid, 15);
    EXPECT_EQ(ProjCheckParams(&gl, nullptr, false), 5); // Lat0 350d37
    EXPECT_TRUE(gl.bRotate && gl.bUOffset && !gl.bUseAlpha);

    PROJDATA undefined{};
    undefined.Type = PROJ_STATE_PLANE_1983;
    undefined.Zone = 23;
    // The check has to come before the setter, which overwrites the undefined zone 23 with
    // STATE_ZONE_NONE.
    EXPECT_EQ(ProjCheckParams(&undefined, nullptr, false), 15);
    ProjGetStateZoneParams(&undefined);
    EXPECT_EQ(+undefined.Zone, STATE_ZONE_NONE);
}

TEST(StatePlane, Lookups) {
    // Starts at 7 because 0 is a real zone: only a changed value shows that the lookup wrote its
    // result.
    StateZoneType zone = 7;
    EXPECT_TRUE(ProjGetStateZoneFromName(&zone, "alabama east"));
    EXPECT_EQ(zone, 0);
    // Lookup ignores case but needs the spelling that the zone table uses. A name it does not find
    // sets the output to STATE_ZONE_NONE, unlike the empty name below.
    EXPECT_TRUE(ProjGetStateZoneFromName(&zone, "Missippippi East"));
    EXPECT_EQ(zone, 70);
    EXPECT_FALSE(ProjGetStateZoneFromName(&zone, "Mississippi East"));
    EXPECT_EQ(zone, STATE_ZONE_NONE);
    zone = 5;
    EXPECT_FALSE(ProjGetStateZoneFromName(&zone, ""));
    EXPECT_EQ(zone, 5); // an empty name leaves the output alone

    ProjType type = PROJ_NONE;
    // The number settles the datum as well as the zone, so both outputs are set together.
    EXPECT_TRUE(ProjGetStateZoneFromPOSCNumber(32134, &type, &zone));
    EXPECT_EQ(type, PROJ_STATE_PLANE_1983);
    EXPECT_EQ(zone, 113);
    EXPECT_TRUE(ProjGetStateZoneFromPOSCNumber(26729, &type, &zone));
    EXPECT_EQ(type, PROJ_STATE_PLANE_1927);
    EXPECT_FALSE(ProjGetStateZoneFromPOSCNumber(0, &type, &zone));
    int code = 0;
    // Two reasons for a refusal: zone 23 has no 1983 definition, and PROJ_UTM is not a state plane
    // type.
    EXPECT_FALSE(ProjStateZoneToPOSCNumber(PROJ_STATE_PLANE_1983, 23, &code));
    EXPECT_FALSE(ProjStateZoneToPOSCNumber(PROJ_UTM, 0, &code));
    EXPECT_TRUE(ProjStateZoneToPOSCNumber(PROJ_STATE_PLANE_1983, 105, &code));
    EXPECT_EQ(code, 32161);
    EXPECT_TRUE(ProjGetStateZoneFromUSGSCode(&zone, 5202));
    EXPECT_EQ(zone, 107);
    EXPECT_FALSE(ProjGetStateZoneFromUSGSCode(&zone, -1));
    // The start values "x" and 9 show that an unknown zone clears both outputs.
    char name[64] = "x";
    int usgs = 9;
    ProjGetStateZoneInfo(142, name, &usgs);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(usgs, 0);
}

TEST(UTMZones, NumbersNamesAndLongitudes) {
    // The rows agree with floor((lon + 180) / 6) + 1: -6 gives 174 / 6 + 1 = 30, so a border
    // belongs to the zone east of it. For 180 the formula gives 61, which wraps to zone 1.
    const struct {
        double lon;
        int zone;
    } rows[] = {{-180, 1}, {-177.5, 1}, {179.9, 60}, {180, 1},  {0, 31},
                {0.5, 31}, {-0.5, 30},  {-6, 30},    {-6.5, 29}};
    for (const auto& r : rows)
        EXPECT_EQ(ProjUTMLonToZoneNumber(r.lon), r.zone) << r.lon;
    // Central meridians follow 6 * zone - 183, so zone 1 gives -177, and 61 wraps round to the
    // same value.
    EXPECT_EQ(ProjUTMZoneNumberToLon(1), -177);
    EXPECT_EQ(ProjUTMZoneNumberToLon(61), -177);
    char text[80];
    ASSERT_TRUE(ProjUTMZoneNumberToName(31, false, text, sizeof text, UTMZN_EW_RANGE));
    EXPECT_STREQ(text, "Zone 31N (000E to 006E)");
    ASSERT_TRUE(ProjUTMZoneNumberToName(30, true, text, sizeof text, UTMZN_SIGNED_RANGE));
    EXPECT_STREQ(text, "Zone 30S (-06 to +00)");
    // The text needs 23 characters and a terminator, so a size of 10 is refused.
    EXPECT_FALSE(ProjUTMZoneNumberToName(31, false, text, 10, UTMZN_EW_RANGE));
    int zone = 0;
    bool south = false;
    EXPECT_TRUE(ProjUTMZoneNameToNumber("Zone 17 South", &zone, &south));
    EXPECT_EQ(zone, 17);
    EXPECT_TRUE(south);
    // A negative number counts back from 60: 60 - 5 = 55.
    EXPECT_TRUE(ProjUTMZoneNameToNumber("-5", &zone, &south));
    EXPECT_EQ(zone, 55);
    EXPECT_FALSE(ProjUTMZoneNameToNumber("Zone", &zone, &south));
}

TEST(Ellipsoids, Lookups) {
    EllipsoidType e = 0;
    // False does not mean that the output is untouched: 7012 answers false and still sets 16,
    // while the unknown 9999 below leaves e alone.
    EXPECT_FALSE(EllipsoidFromPOSCNumber(7012, &e));
    EXPECT_EQ(e, 16);
    EXPECT_TRUE(EllipsoidFromPOSCNumber(7030, &e));
    EXPECT_EQ(e, 47);
    e = 3;
    EXPECT_FALSE(EllipsoidFromPOSCNumber(9999, &e));
    EXPECT_EQ(e, 3);
    char name[64];
    // Type 0 answers false but still fills in a name, and its radius of 1.0 can be used as a
    // divisor. The outputs that are not wanted may be null.
    EXPECT_FALSE(EllipsoidInfo(0, name, nullptr, nullptr));
    EXPECT_STREQ(name, "user-defined");
    EXPECT_EQ(EllipsoidRadius(0), 1.0);
    // Flattening 0 makes this entry a sphere.
    EXPECT_EQ(EllipsoidFlattening(48), 0.0);
    EXPECT_EQ(EllipsoidFlattening(47), 1.0 / 298.257223563);
    EXPECT_TRUE(EllipsoidFromName(&e, "wgs 84"));
    EXPECT_EQ(e, 47);
}

TEST(AngleText, Parsing) {
    // 45d30'15" is 45 + 30/60 + 15/3600. A minus together with S negates once, not twice. "45 30"
    // is refused for want of a degree mark, while the closing minute mark of "10d30" may be left
    // out.
    const struct {
        const char* text;
        bool ok;
        double value;
    } rows[] = {{"45d30'15\"N", true, 45.50416666666667},
                {"45 30", false, 0},
                {"-45d30'S", true, -45.5},
                {"120.5W", true, -120.5},
                {" 12.25 ", true, 12.25},
                {"", false, 0},
                {"abc", false, 0},
                {"10d30", true, 10.5}};
    for (const auto& r : rows) {
        double v = 0;
        EXPECT_EQ(LatLonToDegrees(r.text, &v, 'd'), r.ok) << r.text;
        if (r.ok) {
            EXPECT_NEAR(v, r.value, 1e-12) << r.text;
        }
    }
    // The sign covers the minutes too: -(85 + 50/60), not -85 + 50/60.
    EXPECT_NEAR(ParseZoneAngle("-85d50'"), -85.83333333333333, 1e-12);
    EXPECT_EQ(ParseZoneAngle(""), 0.0);
}

TEST(AngleText, Formatting) {
    // The number added to the flags is the count of decimals. In the carry rows, 29.9999999 is
    // 29d59'59.99964", which rounds to 60.00 seconds and so becomes 30d0'0.00", and 12.999999 has
    // 59.99994 minutes and becomes 13d0.0'.
    const struct {
        double value;
        int flags;
        const char* text;
    } rows[] = {
        {-45.5, LL_HEMISPHERE | LL_LATITUDE | 2, "45d30'0.00\"S"},
        {-45.5, LL_MINUS | 2, "-45d30'0.00\""},
        {1.0 + 1.0 / 3600.0, LL_ZERO_FILL, "1d00'001\""},
        {29.9999999, 2, "30d0'0.00\""}, // rounding carries instead of printing 60.00 seconds
        {12.999999, LL_DEGREES_MINUTES | 1, "13d0.0'"},
        {12.25, LL_DECIMAL_DEGREES | LL_PLUS | 3, "+12.250"},
        {12.5, LL_BLANKS | LL_HEMISPHERE | 0, "12d 30' 0\" E"},
    };
    for (const auto& r : rows) {
        char out[300];
        ASSERT_TRUE(DegreesToLatLon(out, r.value, r.flags, 'd', '\'', '"')) << r.text;
        EXPECT_STREQ(out, r.text);
    }
    // The "x" shows that a refused call empties the text instead of leaving the old one.
    char out[300] = "x";
    EXPECT_FALSE(DegreesToLatLon(out, 1, LL_PLUS | LL_SPACE, 'd', 0, 0));
    EXPECT_STREQ(out, "");
}

} // namespace
