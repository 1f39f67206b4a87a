// The shape files ogr2ogr and pyshp wrote come back as ogrinfo -al lists
// them: every shape's x and y in order, every attribute of its record, and
// the header's template naming the table's fields.
#include <gtest/gtest.h>

#include "ExpectedObjects.h"

#include <testkit/ToolbaseHost.h>

namespace {

using hvitest::RecordingHost;

// Imports stored shape files and compares them with reference listings, or checks one option at a
// time. The parameterized test reads the listing, runs the import through AttributeRun, then walks
// the drawn and the expected objects in step. The single tests use the recording host alone and
// look at the IDs or curves it received.
constexpr uint16_t kImportWithIds = 3 | HviRequestFlag::AttributeIds;

// The parameter is a base name: "points" stands for points.shp and points.expected.
class Fixture : public ::testing::TestWithParam<std::string> {};

TEST_P(Fixture, GivesTheReferenceObjectsAndAttributes) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("shpimport");
    maptest::AttributeRun run(host);
    const maptest::Expected expected =
        maptest::ReadExpected(testkit::DataPath(GetParam() + ".expected").string());
    ASSERT_EQ(
        run.ImportFile(testkit::DataPath(GetParam() + ".shp").string(), kImportWithIds, "ForgetOptions=1"),
        1);
    // An unreadable listing comes back empty, and this stops the test before features[0] is used.
    ASSERT_FALSE(expected.features.empty());
    ASSERT_TRUE(run.hadTemplate);
    // The first feature's attributes stand for the table's fields, in their order.
    ASSERT_EQ(run.headerTemplate.size(), expected.features[0].size());
    for (size_t i = 0; i < run.headerTemplate.size(); ++i)
        EXPECT_EQ(run.headerTemplate[i].name, expected.features[0][i].name);

    const std::vector<size_t> drawn = maptest::Drawables(host);
    // Objects are paired by position, so a different count would make every later comparison
    // meaningless.
    ASSERT_EQ(drawn.size(), expected.objects.size());
    for (size_t k = 0; k < drawn.size(); ++k) {
        const hvitest::Recorded& r = host.objects[drawn[k]];
        const maptest::ExpectedObject& e = expected.objects[k];
        EXPECT_EQ(r.Kind(), e.kind) << k;
        maptest::ExpectSameContours(maptest::Contours(r), e.contours, k);
        // Both ID flags are expected although the options choose no ID field.
        EXPECT_EQ(r.object.flags, HVIOBJ_PRIMARY_ID | HVIOBJ_SECONDARY_ID | HVIOBJ_NAMED_IDS) << k;
        // Goes through the object's feature number and not k, since one record may give several
        // objects.
        const auto& attributes = expected.features[size_t(e.feature)];
        // Indexed by the position in host.objects, because ids also has entries for the header and
        // other undrawn objects.
        const maptest::NamedValues& ids = run.ids[drawn[k]];
        ASSERT_EQ(ids.size(), attributes.size()) << k;
        for (size_t a = 0; a < ids.size(); ++a) {
            EXPECT_EQ(ids[a].name, attributes[a].name);
            EXPECT_TRUE(maptest::SameValue(attributes[a], ids[a].value))
                << attributes[a].name << ": " << ids[a].value << " for " << attributes[a].value;
        }
    }
}

// The base names also serve as test names, which GoogleTest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, Fixture,
                         ::testing::Values("points", "lines_z", "polygons_m", "polygons_zm", "multipoints",
                                           "wide", "nullshapes", "zero_m"),
                         [](const auto& info) { return info.param; });

TEST(Fixture, FindsTheTableUnderAnUpperCaseExtension) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("shpimport");
    ASSERT_EQ(host.ImportFile(testkit::DataPath("upper.shp").string(), 3, "PrimaryIDField=1,ForgetOptions=1"),
              1);
    const auto points = host.OfKind(HviObjectKind::Point);
    ASSERT_EQ(points.size(), 3u);
    // The comma and, below, the quotes must arrive as plain text, with no quoting around them or
    // escapes left in.
    EXPECT_STREQ(points[0]->object.primaryId, "a,b");
    EXPECT_STREQ(points[1]->object.primaryId, "say \"hi\"");
}

TEST(Fixture, CodePageFileTurnsTheTextIntoUtf8) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("shpimport");
    ASSERT_EQ(host.ImportFile(testkit::DataPath("points.shp").string(), 3,
                              "PrimaryIDField=1,SecondaryIDField=2,ForgetOptions=1"),
              1);
    const auto points = host.OfKind(HviObjectKind::Point);
    ASSERT_EQ(points.size(), 3u);
    // The expected UTF-8 bytes are spelled out, so the check does not depend on the encoding of
    // this source file.
    EXPECT_STREQ(points[2]->object.primaryId, "Z\xC3\xBCrich");
    EXPECT_STREQ(points[2]->object.secondaryId, "333");
}

TEST(Fixture, AreasToCurvesGivesEveryRingAsACurve) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("shpimport");
    ASSERT_EQ(
        host.ImportFile(testkit::DataPath("polygons_m.shp").string(), 3, "AreasToCurves=1,ForgetOptions=1"),
        1);
    EXPECT_TRUE(host.OfKind(HviObjectKind::Area).empty());
    const auto curves = host.OfKind(HviObjectKind::Curve);
    ASSERT_EQ(curves.size(), 4u);
    // The ring stays closed as a curve: five points, the last equal to the first.
    EXPECT_EQ(curves[1]->points, (std::vector<double>{2, 2, 8, 2, 8, 8, 2, 8, 2, 2}));
}

TEST(Fixture, WideRecordsGiveTheirLastField) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("shpimport");
    // Field 30 of 31 (the first holds the geometry's text).
    ASSERT_EQ(host.ImportFile(testkit::DataPath("wide.shp").string(), 3, "PrimaryIDField=30,ForgetOptions=1"),
              1);
    const auto points = host.OfKind(HviObjectKind::Point);
    ASSERT_EQ(points.size(), 2u);
    // Field numbers start at 0, so 30 is the last of 31 fields, read here from the second record.
    EXPECT_STREQ(points[1]->object.primaryId, "r1c30");
}

} // namespace
