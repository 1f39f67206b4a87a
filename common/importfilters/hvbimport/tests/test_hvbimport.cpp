// The boundary-file filter over the committed fixtures of all six versions:
// header forms, record forms, coordinate encodings, rings and parts, the
// attribute names and values, the options and the hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "RecordingHost.h"

#include <platform/base/Profile.h>
#include <platform/ui/Responder.h>
#include <testkit/ToolbaseHost.h>
#include <toolbase/NamedID.h>

namespace {

using hvitest::RecordingHost;

std::string Fixture(const std::string& name) {
    return testkit::DataPath(name).string();
}

// The order is kept, so a test can compare the whole delivery sequence, end marker included, in
// one check.
std::vector<HviObjectKind> Kinds(const RecordingHost& host) {
    std::vector<HviObjectKind> out;
    for (const auto& r : host.objects)
        out.push_back(r.Kind());
    return out;
}

// The caller instance is declared before the host, so it is constructed first and destroyed last,
// and it exists for as long as the host does.
class Hvb : public ::testing::Test {
protected:
    testkit::CallerInstanceFixture caller;
    RecordingHost host{"hvbimport"};

    // Clearing first lets one test import several times without objects from an earlier run being
    // counted. The default ForgetOptions=1 keeps a run from writing its options to the profile, so
    // only tests that pass other options leave something behind.
    int32_t Import(const std::string& name, uint16_t flags = 3, const char* options = "ForgetOptions=1") {
        host.Clear();
        return host.ImportFile(Fixture(name), flags, options);
    }
    // Both bits of 0x8001 must be set in the same call; a call with the right message but one of
    // the bits missing does not count.
    bool Reported(uint16_t id) {
        for (const auto& call : caller.Errors().Calls())
            if (call.messageId == id && (call.flags & 0x8001) == 0x8001)
                return true;
        return false;
    }
};

using K = HviObjectKind;

struct VersionCase {
    const char* file;
    std::vector<K> kinds;
    int headerFlags;
    int coordSystem;
    const char* firstPrimary;
    // Without this, a failing case would be printed as raw bytes; with it the file name appears in
    // the test output.
    friend void PrintTo(const VersionCase& v, std::ostream* os) { *os << v.file; }
};

class Versions : public ::testing::TestWithParam<VersionCase> {};

// One body serves every version, so a difference between versions has to be expressed in the case
// table. Index 1 is the first object after the header, and its primary ID shows that the record's
// text was decoded.
TEST_P(Versions, GiveTheirObjects) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("hvbimport");
    const VersionCase& v = GetParam();
    ASSERT_EQ(host.ImportFile(Fixture(v.file), 3, "ForgetOptions=1"), 1);
    EXPECT_EQ(Kinds(host), v.kinds);
    const HviObject& h = host.objects[0].object;
    EXPECT_EQ(h.moduleId, 109);
    EXPECT_EQ(h.headerFlags, v.headerFlags);
    EXPECT_EQ(h.headerFlags2, 0x01);
    EXPECT_EQ(h.coordSystem, v.coordSystem);
    EXPECT_STREQ(host.objects[1].object.primaryId, v.firstPrimary);
}

// The header flag 0x20 stands for a projection, as the datum test below confirms for vfc04.hvb,
// and vfd03.hvb has a further bit set. The name generator keeps five characters, turning
// "v9a3d.hvb" into "v9a3d", because test names may not contain a dot.
INSTANTIATE_TEST_SUITE_P(
    Files, Versions,
    ::testing::Values(
        VersionCase{"v9a3d.hvb", {K::Header, K::Point, K::Curve, K::Area, K::EndOfObjects}, 0x20, 2, "Well"},
        VersionCase{"va9d3.hvb",
                    {K::Header, K::Area, K::EndOfObjects},
                    0x20,
                    3,
                    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
        VersionCase{"v4139.hvb", {K::Header, K::Area, K::EndOfObjects}, 0x20, 1, "Park"},
        VersionCase{"vfd03.hvb", {K::Header, K::Curve, K::EndOfObjects}, 0xA0, 0, "Line"},
        VersionCase{"vfc04.hvb", {K::Header, K::Area, K::EndOfObjects}, 0x20, 0, "Parts"},
        VersionCase{"vfb05.hvb", {K::Header, K::Point, K::Curve, K::EndOfObjects}, 0, 0, "Z\xC3\xBCrich"}),
    [](const auto& info) { return std::string(info.param.file).substr(0, 5); });

TEST_F(Hvb, ShortAlbersIsSphericalAndScalesItsCoordinates) {
    ASSERT_EQ(Import("v9a3d.hvb"), 1);
    const HviObject& h = host.objects[0].object;
    // The unary plus makes a temporary copy of the field. The check macros take their arguments by
    // reference, and a reference cannot be bound to a field of a packed structure.
    EXPECT_EQ(+h.projection.Type, Geoxform::PROJ_ALBERS);
    EXPECT_DOUBLE_EQ(+h.projection.MajorRadius, 6367395.1);
    EXPECT_EQ(+h.projection.Flattening, 0);
    EXPECT_NEAR(+h.projection.Lat1, 29.5, 1e-12);
    EXPECT_NEAR(+h.projection.Lon0, -96, 1e-12);
    EXPECT_EQ(+h.projection.xOrg, 1000);
    // The coordinate parameters hold the radius and then angles in radians, while the projection
    // above holds degrees: 29.5 degrees becomes about 0.5149 here.
    EXPECT_DOUBLE_EQ(h.coordParams[0], 6367395.1);
    EXPECT_NEAR(h.coordParams[2], 29.5 * M_PI / 180, 1e-12);
    EXPECT_NEAR(h.coordParams[4], -96 * M_PI / 180, 1e-12);
    const HviObject& point = host.objects[1].object;
    // Coordinates are multiplied by the sphere's radius, so an expected value of one radius
    // corresponds to a stored 1, and two radii to a stored 2.
    EXPECT_DOUBLE_EQ(point.position[0], 6367395.1);
    EXPECT_DOUBLE_EQ(point.symbol[1], 2 * 6367395.1);
    EXPECT_STREQ(point.secondaryId, "W-1");
    EXPECT_EQ(point.flags, HVIOBJ_PRIMARY_ID | HVIOBJ_SECONDARY_ID);
    EXPECT_EQ(host.objects[2].object.flags, HVIOBJ_PRIMARY_ID) << "no secondary text, no flag";
}

// The points of all rings lie in one array of x, y pairs, so ring starts follow from the counts.
// With 5, 4 and 4 points the second ring starts at point 5 and the third at point 9, which is why
// indexes 2 * 5 and 2 * 9 are probed.
TEST_F(Hvb, FloatRingsSkipTheConnectingPoint) {
    ASSERT_EQ(Import("v9a3d.hvb"), 1);
    const auto& area = host.objects[3];
    EXPECT_EQ(area.contourCounts, (std::vector<int32_t>{5, 4, 4}));
    const double s = 6367395.1;
    EXPECT_DOUBLE_EQ(area.points[2 * 5], 2 * s);
    EXPECT_DOUBLE_EQ(area.points[2 * 9], 6 * s) << "the connecting point is not in the area";
    ASSERT_EQ(Import("v9a3d.hvb", 3, "ForgetOptions=1,AreasToCurves=1"), 1);
    EXPECT_EQ(host.OfKind(K::Curve).size(), 4u) << "the road and one curve per ring";
}

// The first ring keeps its 5 points, while the second arrives with 3. As a curve it therefore ends
// at (4, 4) and does not return to its start at (2, 2).
TEST_F(Hvb, DoubleRingsLoseTheirClosingPointAfterTheFirst) {
    ASSERT_EQ(Import("v4139.hvb"), 1);
    EXPECT_EQ(host.objects[1].contourCounts, (std::vector<int32_t>{5, 3}));
    ASSERT_EQ(Import("v4139.hvb", 3, "ForgetOptions=1,AreasToCurves=1"), 1);
    ASSERT_EQ(host.OfKind(K::Curve).size(), 2u);
    EXPECT_EQ(host.OfKind(K::Curve)[1]->points, (std::vector<double>{2, 2, 4, 2, 4, 4}));
}

// The same second part has 4 points as an area contour but 3 as a curve, so the two forms of
// delivery must be checked separately.
TEST_F(Hvb, PartsAsAreaOrCurves) {
    ASSERT_EQ(Import("vfc04.hvb"), 1);
    EXPECT_EQ(host.objects[1].contourCounts, (std::vector<int32_t>{5, 4}));
    ASSERT_EQ(Import("vfc04.hvb", 3, "ForgetOptions=1,AreasToCurves=1"), 1);
    const auto curves = host.OfKind(K::Curve);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0]->object.count, 5);
    EXPECT_EQ(curves[1]->object.count, 3);
}

TEST_F(Hvb, FullHeaderCarriesProjectionAndDatum) {
    ASSERT_EQ(Import("vfd03.hvb"), 1);
    const HviObject& h = host.objects[0].object;
    EXPECT_EQ(+h.projection.Type, Geoxform::PROJ_TRANSVERSE_MERCATOR);
    EXPECT_EQ(+h.projection.Lon0, -117);
    EXPECT_EQ(+h.projection.K0, 0.9996);
    EXPECT_EQ(+h.projection.xOrg, 500000);
    EXPECT_EQ(+h.datum, 3);
    EXPECT_EQ(+h.datumParams.dY, 160);
    // These coordinates arrive as they are stored, with fractions intact, unlike the ones that are
    // scaled by a radius in the short Albers file.
    EXPECT_EQ(host.objects[1].points, (std::vector<double>{500000.5, 4000000.25, 500100, 4000100}));
    ASSERT_EQ(Import("vfc04.hvb"), 1);
    EXPECT_EQ(host.objects[0].object.headerFlags, HVIHDR_PROJECTION) << "flags bit 1 clear: no datum";
}

// Field numbers count from zero: by default the first value becomes the primary ID and the second
// the secondary. SecondaryField=0 therefore yields the first value again. The 0x03 in the header
// is the 0x01 seen for every version plus 0x02 for the name list.
TEST_F(Hvb, AttributeValuesGiveIdsAndLists) {
    ASSERT_EQ(Import("vfb05.hvb", 3 | HviRequestFlag::AttributeIds, "ForgetOptions=1"), 1);
    const HviObject& h = host.objects[0].object;
    EXPECT_EQ(h.headerFlags2, 0x03);
    const HviObject& point = host.objects[1].object;
    EXPECT_STREQ(point.primaryId, "Z\xC3\xBCrich") << "Windows-1252 text arrives as UTF-8";
    EXPECT_STREQ(point.secondaryId, "ZH");
    EXPECT_EQ(point.flags, HVIOBJ_PRIMARY_ID | HVIOBJ_SECONDARY_ID | HVIOBJ_NAMED_IDS);
    EXPECT_EQ(host.objects[2].object.flags, 0) << "a record without values has no IDs";
    ASSERT_EQ(Import("vfb05.hvb", 3, "ForgetOptions=1,PrimaryField=9,SecondaryField=0"), 1);
    EXPECT_STREQ(host.objects[1].object.primaryId, "") << "beyond the names: the last, empty, value";
    EXPECT_STREQ(host.objects[1].object.secondaryId, "Z\xC3\xBCrich");
}

TEST_F(Hvb, NamedListsAreWholeDuringDelivery) {
    // The recorder's copy drops pointers; read the lists while they live.
    struct Lists {
        // A static member function converts to a plain function pointer, which the callback table
        // needs; the vector to fill comes back through the untyped second argument. Kind 0 is the
        // header, whose list is held in a different field from that of the other objects.
        static int32_t Take(const HviObject* o, void* self) {
            auto* out = static_cast<std::vector<std::string>*>(self);
            const HVNamedIDList* list = o->kind == 0 ? o->headerNamedIds : o->namedIds;
            for (int i = 0; list && i < list->GetNumItems(); ++i)
                out->push_back(std::string(list->GetItemPtr(i)->GetNamePtr()) + "=" +
                               list->GetItemPtr(i)->GetIDPtr());
            return 1;
        }
    };
    std::vector<std::string> seen;
    HviFunctionTable callbacks = host.Table();
    callbacks.ReceiveObject = &Lists::Take;
    // The request keeps a bare pointer to the path, so the string must be a named variable that
    // outlives the import.
    const std::string path = Fixture("vfb05.hvb");
    HviImportRequest request{
        uint16_t(3 | HviRequestFlag::AttributeIds), 0, path.c_str(), &callbacks, &seen, "ForgetOptions=1"};
    ASSERT_EQ(host.Table().ImportFile(host.Instance(), &request), 1);
    // The header contributes each name with a single space as value, then the point contributes
    // its own values. The empty NOTE is still listed, and the curve, which has no values, adds
    // nothing.
    EXPECT_EQ(seen, (std::vector<std::string>{"NAME= ", "CODE= ", "NOTE= ", "NAME=Z\xC3\xBCrich", "CODE=ZH",
                                              "NOTE="}));
    seen.clear();
    const std::string older = Fixture("v4139.hvb");
    request.path = older.c_str();
    ASSERT_EQ(host.Table().ImportFile(host.Instance(), &request), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"Primary= ", "Secondary= ", "Primary=Park", "Secondary="}));
}

// Objects read before the failure have already been delivered, so the host holds a header and a
// point, but the end marker must not follow.
TEST_F(Hvb, RecordsWithoutEndGiveTheReadMessage) {
    EXPECT_EQ(Import("no_end.hvb"), 14108);
    EXPECT_TRUE(Reported(14108));
    EXPECT_EQ(Kinds(host), (std::vector<K>{K::Header, K::Point}));
}

// The same damaged bytes give different results by request flag: with 1 they are simply not this
// format and give 5, with 2 they give error 14109. Changing one byte of a good file shows that the
// version word alone decides.
TEST_F(Hvb, FormatTest) {
    std::vector<uint8_t> bytes(393, 0);
    EXPECT_EQ(host.ImportMemory(bytes, 1), 5) << "shorter than the short header";
    std::ifstream in(Fixture("v4139.hvb"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(host.ImportMemory(bytes, 1), 1);
    bytes[256] = 0x12;
    EXPECT_EQ(host.ImportMemory(bytes, 1), 5) << "an unknown version word";
    EXPECT_EQ(host.ImportMemory(bytes, 2, "ForgetOptions=1"), 14109);
}

// The order of the imports matters. The first omits ForgetOptions and so fills the profile, the
// second passes no options and must pick AreasToCurves up from there, and the third must return to
// areas although the profile still says curves.
TEST_F(Hvb, OptionsAreWrittenBack) {
    ASSERT_EQ(Import("v4139.hvb", 3, "AreasToCurves=1,PrimaryField=2"), 1);
    const std::string ini = caller.ProfilePath().string();
    char value[16];
    plat::GetPrivateProfileString("Options,HVBIMPORT", "AreasToCurves", "", value, sizeof value, ini.c_str());
    EXPECT_STREQ(value, "1");
    plat::GetPrivateProfileString("Options,HVBIMPORT", "PrimaryField", "", value, sizeof value, ini.c_str());
    EXPECT_STREQ(value, "2");
    ASSERT_EQ(Import("v4139.hvb", 3, nullptr), 1);
    EXPECT_EQ(host.OfKind(K::Curve).size(), 2u) << "the profile's AreasToCurves";
    ASSERT_EQ(Import("v4139.hvb", 3, "Defaults=1"), 1);
    EXPECT_EQ(host.OfKind(K::Area).size(), 1u) << "Defaults ignores the profile";
}

// Stands in for the user: every dialog shown gets the same actions, and its caption is kept so
// that a test can tell how many dialogs appeared and for which file.
class Script : public plat::Responder {
public:
    explicit Script(std::vector<plat::ResponderAction> actions) : actions_(std::move(actions)) {}
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override {
        captions.push_back(shown.caption);
        return actions_;
    }
    std::vector<std::string> captions;

private:
    std::vector<plat::ResponderAction> actions_;
};

// Choosing CODE first and NAME second reverses the default, so the IDs come out swapped only if
// the dialog's choice reaches the import.
TEST_F(Hvb, DialogChoosesTheIdFields) {
    auto script = std::make_shared<Script>(std::vector{
        plat::respond::Select(150, "CODE"), plat::respond::Select(151, "NAME"), plat::respond::Click(1)});
    auto previous = plat::SetResponder(script);
    const int32_t result = Import("vfb05.hvb", 3 | HviRequestFlag::OptionsDialog);
    // The earlier responder goes back before the first ASSERT, since a failing ASSERT leaves the
    // function at once and would otherwise keep this script installed for later tests.
    plat::SetResponder(previous);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(script->captions.size(), 1u);
    EXPECT_EQ(script->captions[0], "HV 边界输入选项 - vfb05.hvb");
    EXPECT_STREQ(host.objects[1].object.primaryId, "ZH");
    EXPECT_STREQ(host.objects[1].object.secondaryId, "Z\xC3\xBCrich");

    // Pressing button 2 cancels, and the import has to answer 2, which is neither success nor an
    // error message number.
    auto cancel = std::make_shared<Script>(std::vector{plat::respond::Click(2)});
    previous = plat::SetResponder(cancel);
    EXPECT_EQ(Import("v4139.hvb", 3 | HviRequestFlag::OptionsDialog), 2);
    plat::SetResponder(previous);
}

class Hostile : public ::testing::TestWithParam<std::string> {};

// Each damaged file must end with an orderly error and a report to the caller. Flags of 2 go
// straight to the import, so the answer is 14109 and not the format test's 5.
TEST_P(Hostile, EndsWithTheFormatMessage) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("hvbimport");
    EXPECT_EQ(host.ImportFile(Fixture("hostile/" + GetParam() + ".hvb"), 2, "ForgetOptions=1"), 14109);
    bool reported = false;
    for (const auto& call : caller.Errors().Calls())
        reported = reported || (call.messageId == 14109 && (call.flags & 0x8001) == 0x8001);
    EXPECT_TRUE(reported);
}

// The parameter serves as both file name and test name, so new entries may contain letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Files, Hostile,
                         ::testing::Values("point_count", "negative_points", "part_count", "part_sizes",
                                           "open_ring", "name_count", "name_length", "value_length",
                                           "value_beyond", "first_record"),
                         [](const auto& info) { return info.param; });

} // namespace
