// The MIF/MID files ogr2ogr wrote come back as ogrinfo -al lists them, with
// their CoordSys as the header's projection and datum.
#include <gtest/gtest.h>

#include "ExpectedObjects.h"

#include <testkit/ToolbaseHost.h>

namespace {

using hvitest::RecordingHost;

// One input and the projection figures its header must carry. PrintTo makes a failing case print
// its file name instead of raw bytes.
struct CoordSysCase {
    const char* file;
    int type, datum;
    double scale, lon0, lat0, lat1, lat2, k0, xOrg, yOrg;
    friend void PrintTo(const CoordSysCase& c, std::ostream* os) { *os << c.file; }
};

// A lat1 of 0 is not compared literally: the header test then expects Lat1 to equal lat0. The
// scale is 1 for the metre systems and 3.28083 for the one in survey feet.
const CoordSysCase kFiles[] = {
    {"wgs84", 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},
    {"epsg32611", 17, 3, 1, -117, 0, 0, 0, 0.9996, 500000, 0},
    {"epsg5070", 2, 1, 1, -96, 23, 29.5, 45.5, 0, 0, 0},
    {"epsg2229", 5, 1, 3.28083, -118, 33.5, 34.0333333333333, 35.4666666666667, 0, 6561666.667, 1640416.667},
};

class Fixture : public ::testing::TestWithParam<CoordSysCase> {};

// Compares what the host received with the reference listing, object by object in order, so a
// lost, extra or reordered object fails.
TEST_P(Fixture, GivesTheReferenceObjectsAndAttributes) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("mifimport");
    maptest::AttributeRun run(host);
    const std::string name = GetParam().file;
    const maptest::Expected expected = maptest::ReadExpected(testkit::DataPath(name + ".expected").string());
    ASSERT_EQ(run.ImportFile(testkit::DataPath(name + ".mif").string(), 3 | HviRequestFlag::AttributeIds,
                             "ForgetOptions=1"),
              1);
    ASSERT_TRUE(run.hadTemplate);
    // The template lists the columns before any row is known, so "name" in position 1 has a single
    // blank for its value.
    ASSERT_EQ(run.headerTemplate.size(), 4u);
    EXPECT_EQ(run.headerTemplate[1].name, "name");
    EXPECT_EQ(run.headerTemplate[1].value, " ");

    // Holds indices into host.objects, not the objects themselves, because run.ids is looked up
    // with the same index.
    const std::vector<size_t> drawn = maptest::Drawables(host);
    // Must be an ASSERT: with unequal counts the loop would index past the end of the expected
    // objects.
    ASSERT_EQ(drawn.size(), expected.objects.size());
    for (size_t k = 0; k < drawn.size(); ++k) {
        const hvitest::Recorded& r = host.objects[drawn[k]];
        const maptest::ExpectedObject& e = expected.objects[k];
        EXPECT_EQ(r.Kind(), e.kind) << k;
        maptest::ExpectSameContours(maptest::Contours(r), e.contours, k);
        // Reached through the object's feature number, not k, since a feature with several parts
        // can yield several objects that share one set of attributes.
        const auto& attributes = expected.features[size_t(e.feature)];
        const maptest::NamedValues& ids = run.ids[drawn[k]];
        ASSERT_EQ(ids.size(), attributes.size()) << k;
        for (size_t a = 0; a < ids.size(); ++a) {
            EXPECT_EQ(ids[a].name, attributes[a].name);
            EXPECT_EQ(ids[a].value, attributes[a].value);
        }
    }
}

TEST_P(Fixture, CarriesTheCoordSysInTheHeader) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("mifimport");
    ASSERT_EQ(host.ImportFile(testkit::DataPath(std::string(GetParam().file) + ".mif").string(), 3,
                              "ForgetOptions=1"),
              1);
    // The header is the first object delivered; at() throws if nothing arrived, instead of reading
    // past the end.
    const HviObject& h = host.objects.at(0).object;
    ASSERT_EQ(h.kind, int32_t(HviObjectKind::Header));
    EXPECT_EQ(h.moduleId, 134);
    // Compares the masked value with the mask itself, so both bits, 0x80 and 0x20, have to be set.
    EXPECT_EQ(h.headerFlags & 0xA0, 0xA0);
    EXPECT_EQ(h.headerFlags2 & 0x01, 0x01);
    const CoordSysCase& c = GetParam();
    const Geoxform::PROJDATA& p = h.projection;
    EXPECT_EQ(int(p.Type), c.type);
    EXPECT_EQ(h.datum, c.datum);
    EXPECT_DOUBLE_EQ(p.Scale, c.scale);
    EXPECT_DOUBLE_EQ(p.Lon0, c.lon0);
    EXPECT_DOUBLE_EQ(p.Lat0, c.lat0);
    // For epsg5070 this expects 29.5 from the table; for epsg32611 lat1 is 0, so it expects lat0,
    // which is 0 too.
    EXPECT_DOUBLE_EQ(p.Lat1, c.lat1 != 0 ? c.lat1 : c.lat0);
    EXPECT_DOUBLE_EQ(p.Lat2, c.lat2);
    EXPECT_DOUBLE_EQ(p.K0, c.k0);
    EXPECT_DOUBLE_EQ(p.xOrg, c.xOrg);
    EXPECT_DOUBLE_EQ(p.yOrg, c.yOrg);
    EXPECT_NE(p.Ellipsoid, 0);
}

// The file name becomes part of the test's name, where googletest accepts letters, digits and
// underscores, so a new entry cannot hold a dot or hyphen.
INSTANTIATE_TEST_SUITE_P(Files, Fixture, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.file); });

TEST(Fixture, QuotedValuesAndWindowsLatin1ArriveWhole) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("mifimport");
    // Field numbers count from 0: 1 picks the second column, "name", and 3 the fourth, whose first
    // value is 3.5.
    ASSERT_EQ(host.ImportFile(testkit::DataPath("wgs84.mif").string(), 3,
                              "PrimaryIDField=1,SecondaryIDField=3,ForgetOptions=1"),
              1);
    const std::vector<size_t> drawn = maptest::Drawables(host);
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_STREQ(host.objects[drawn[0]].object.primaryId, "a,b");
    EXPECT_STREQ(host.objects[drawn[0]].object.secondaryId, "3.5");
    // In the MID file a quote inside a quoted value is written twice; one of each pair must
    // remain.
    EXPECT_STREQ(host.objects[drawn[1]].object.primaryId, "say \"hi\"");
    // The single Latin-1 byte FC for the u-umlaut arrives as the two UTF-8 bytes C3 BC.
    EXPECT_STREQ(host.objects[drawn[2]].object.primaryId, "Z\xC3\xBCrich");
    // The region's hole arrives as its second contour.
    EXPECT_EQ(host.objects[drawn[2]].contourCounts, (std::vector<int32_t>{5, 5}));
}

} // namespace
