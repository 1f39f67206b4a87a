// The "Key=value" projection records that hvhost reads and these tests use.
#include <gtest/gtest.h>

#include <string>

#include <ProjRecordText.h>
#include <geoxform/Projection.h>
#include <testkit/Locale.h>

using namespace Geoxform;

namespace {

TEST(ProjRecordText, ReadsEveryKindOfField) {
    PROJDATA d;
    std::string bad;
    ASSERT_TRUE(
        hvhost::ParseProjRecord(" Type=26\tLat0=23.5 Lon0=-96 K0=0.9996 Ellipsoid=15 bSouth=1 ", d, bad));
    EXPECT_EQ(+d.Type, 26);
    EXPECT_EQ(+d.Lat0, 23.5);
    EXPECT_EQ(+d.K0, 0.9996);
    EXPECT_EQ(+d.Ellipsoid, 15);
    EXPECT_EQ(+d.bSouth, 1);
    EXPECT_EQ(+d.Zone, STATE_ZONE_NONE);
    EXPECT_EQ(+d.Lat1, 0.0);

    for (const char* text : {"Type=1 Colour=2", "Type=1 Lat0", "Lat0=1,5", "Lat0=", "Lat0=1x"}) {
        EXPECT_FALSE(hvhost::ParseProjRecord(text, d, bad)) << text;
        EXPECT_NE(bad, "") << text;
    }
}

TEST(ProjRecordText, NumbersIgnoreTheHostLocale) {
    testkit::DecimalCommaLocale comma;
    ASSERT_TRUE(comma.Ok()) << comma.Error();
    PROJDATA d;
    std::string bad;
    ASSERT_TRUE(hvhost::ParseProjRecord("Lat0=23.5", d, bad));
    EXPECT_EQ(+d.Lat0, 23.5);
    EXPECT_FALSE(hvhost::ParseProjRecord("Lat0=23,5", d, bad));
}

// The wrap option is a byte tested for non-zero: any non-zero value must
// switch it on, not only those that fit a byte (256 once read as off).
TEST(ProjRecordText, AnyNonZeroWrapValueWraps) {
    const char* base = "Type=26 Lat0=23 Lon0=-96 Lat1=29.5 Lat2=45.5 Ellipsoid=48 ";
    PROJPOINT unwrapped{0, 0}, wrapped{0, 0};
    for (const char* wrap : {"bWrapLon=0", "bWrapLon=1", "bWrapLon=256", "bWrapLon=-1"}) {
        PROJDATA d;
        std::string bad;
        ASSERT_TRUE(hvhost::ParseProjRecord(std::string(base) + wrap, d, bad)) << wrap;
        HPROJ proj = ProjCreateProjection(&d);
        ASSERT_NE(proj, nullptr) << wrap;
        // 190 degrees east of the centre is 170 west of it; the option keeps
        // the inverse's longitude on the map's own sheet (-266, not 94).
        PROJPOINT p{-96 + 190, 40};
        ASSERT_TRUE(ProjForward(proj, &p, 1)) << wrap;
        ASSERT_TRUE(ProjInverse(proj, &p, 1)) << wrap;
        ProjDeleteProjection(proj);
        if (std::string(wrap) == "bWrapLon=0") {
            unwrapped = p;
            EXPECT_EQ(+d.bWrapLon, 0);
            continue;
        }
        EXPECT_EQ(+d.bWrapLon, 1) << wrap;
        if (std::string(wrap) == "bWrapLon=1")
            wrapped = p;
        EXPECT_EQ(p.x, wrapped.x) << wrap;
        EXPECT_EQ(p.y, wrapped.y) << wrap;
        EXPECT_NE(p.x, unwrapped.x) << wrap;
    }
}

} // namespace
