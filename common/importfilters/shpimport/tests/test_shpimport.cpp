// Shape files written here from the published layouts: record alignment
// with null shapes and unknown types, part splitting, the ID fields and
// their blanks, the format test, the options dialog, and the hostile
// counts, starts and lengths that must end with the format message.
#include <gtest/gtest.h>

#include <memory>

#include "ExpectedObjects.h"
#include "ShpWriter.h"

#include <platform/base/Profile.h>
#include <platform/ui/Responder.h>
#include <testkit/ToolbaseHost.h>

namespace {

using hvitest::RecordingHost;
using shptest::Bytes;
using shptest::ShpWriter;

// Writes small shape files into the test's own directory, imports them and checks the objects, the
// result code and the reported messages. Roads supplies a shape file with its table for the record
// and dialog tests; kHostile supplies damaged files that share one test. The dialog tests install
// a scripted responder before the import and put the previous one back afterwards. Result 1 stands
// for a finished import, 2 for a cancelled dialog and 14109 for the format message.
std::string Str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Both bits of 0x8001 have to be set in the call's flags; a call with the right message but only
// one of them does not count.
bool Reported(testkit::CallerInstanceFixture& caller, uint16_t id) {
    for (const auto& call : caller.Errors().Calls())
        if (call.messageId == id && (call.flags & 0x8001) == 0x8001)
            return true;
    return false;
}

// Three lines with a null shape and an unknown type between them, and a
// table whose second field is blank in the second record.
struct Roads {
    explicit Roads(testkit::CallerInstanceFixture& caller) {
        ShpWriter w;
        w.Record(3, ShpWriter::Parts({0}, {0, 0, 1, 1}));
        w.Null();
        // A type the import is expected to pass over, with a body so that its length matters for
        // finding the next record.
        w.Record(31, Bytes(20, 0));
        // Four points with starts 0, 2 and 2: the first part has points 0 and 1, the second none,
        // the third points 2 and 3.
        w.Record(3, ShpWriter::Parts({0, 2, 2}, {5, 5, 6, 6, 7, 7, 8, 8}));
        shp = caller.Dir().Write("roads.shp", Str(w.File())).string();
        // The table shares the base name "roads" and has one row for each of the four records,
        // including the two that draw nothing.
        caller.Dir().Write("roads.dbf",
                           Str(shptest::DbfFile({{"NAME", 'C', 12}, {"KIND", 'C', 6}, {"LEN", 'N', 8}},
                                                {{"Main", "road", "12"},
                                                 {"Null", "", "0"},
                                                 {"Skipped", "x", "1"},
                                                 {"Side street", "lane", "  305"}})));
    }
    std::string shp;
};

TEST(Records, KeepTheAttributesInStepWithTheShapes) {
    testkit::CallerInstanceFixture caller;
    Roads roads(caller);
    RecordingHost host("shpimport");
    maptest::AttributeRun run(host);
    ASSERT_EQ(run.ImportFile(roads.shp, 3 | HviRequestFlag::AttributeIds,
                             "PrimaryIDField=0,SecondaryIDField=2,ForgetOptions=1"),
              1);
    const std::vector<size_t> drawn = maptest::Drawables(host);
    // The second line's middle part has no points and gives no curve.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_STREQ(host.objects[drawn[0]].object.primaryId, "Main");
    // Had the null or the unknown record not used up its table row, this would be "Null" or
    // "Skipped".
    EXPECT_STREQ(host.objects[drawn[1]].object.primaryId, "Side street");
    // The table holds "  305" padded to eight characters; the blanks on both sides are gone.
    EXPECT_STREQ(host.objects[drawn[1]].object.secondaryId, "305");
    EXPECT_EQ(host.objects[drawn[1]].points, (std::vector<double>{5, 5, 6, 6}));
    EXPECT_EQ(host.objects[drawn[2]].points, (std::vector<double>{7, 7, 8, 8}));
    // Both curves of one record carry the IDs of the same row.
    EXPECT_STREQ(host.objects[drawn[2]].object.primaryId, "Side street");
    const maptest::NamedValues& ids = run.ids[drawn[1]];
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[2].value, "305");
    // An 'N' column with a whole number is expected as an integer, though its value is still
    // delivered as text.
    EXPECT_EQ(ids[2].type, HVNamedID::CONTENT_INTEGER);
    EXPECT_EQ(ids[0].type, HVNamedID::CONTENT_STRING);
    ASSERT_EQ(run.headerTemplate.size(), 3u);
    EXPECT_EQ(run.headerTemplate[1].name, "KIND");
}

TEST(Records, ABlankFieldGivesOneBlankAndAFieldBeyondTheTableStopsTheIds) {
    testkit::CallerInstanceFixture caller;
    ShpWriter w;
    w.Point(1, 2);
    const std::string path = caller.Dir().Write("blank.shp", Str(w.File(1))).string();
    caller.Dir().Write("blank.dbf", Str(shptest::DbfFile({{"A", 'C', 4}, {"B", 'C', 4}}, {{"", "x"}})));
    RecordingHost host("shpimport");
    ASSERT_EQ(host.ImportFile(path, 3, "PrimaryIDField=0,SecondaryIDField=1,ForgetOptions=1"), 1);
    ASSERT_EQ(host.OfKind(HviObjectKind::Point).size(), 1u);
    // The empty cell was written as four blanks and comes back as a single one, not as an empty
    // string.
    EXPECT_STREQ(host.OfKind(HviObjectKind::Point)[0]->object.primaryId, " ");
    EXPECT_STREQ(host.OfKind(HviObjectKind::Point)[0]->object.secondaryId, "x");
    // Without this the objects of the first run would still be there and OfKind would return the
    // old point first.
    host.Clear();
    ASSERT_EQ(host.ImportFile(path, 3, "PrimaryIDField=5,SecondaryIDField=1,ForgetOptions=1"), 1);
    // Field 1 exists and gave "x" above; it stays empty now because field 5 of the two-column
    // table comes before it.
    EXPECT_STREQ(host.OfKind(HviObjectKind::Point)[0]->object.secondaryId, "");
}

TEST(Records, WithoutATableTheIdsStayEmptyAndNoTemplateComes) {
    testkit::CallerInstanceFixture caller;
    ShpWriter w;
    w.Point(1, 2);
    const std::string path = caller.Dir().Write("alone.shp", Str(w.File(1))).string();
    RecordingHost host("shpimport");
    maptest::AttributeRun run(host);
    ASSERT_EQ(run.ImportFile(path, 3 | HviRequestFlag::AttributeIds, "PrimaryIDField=0,ForgetOptions=1"), 1);
    EXPECT_FALSE(run.hadTemplate);
    // Bit 0x02, which announces a template, is not set.
    EXPECT_EQ(host.objects[0].object.headerFlags2, 0x01);
    ASSERT_EQ(host.OfKind(HviObjectKind::Point).size(), 1u);
    EXPECT_STREQ(host.OfKind(HviObjectKind::Point)[0]->object.primaryId, "");
    // A missing table is no error: the run still ends with the end marker.
    EXPECT_EQ(host.objects.back().Kind(), HviObjectKind::EndOfObjects);
}

TEST(Records, MemoryInputGivesTheShapes) {
    testkit::CallerInstanceFixture caller;
    ShpWriter w;
    w.Point(3, 4);
    w.Record(5, ShpWriter::Parts({0}, {0, 0, 0, 1, 1, 1, 0, 0}));
    RecordingHost host("shpimport");
    ASSERT_EQ(host.ImportMemory(w.File(5)), 1);
    ASSERT_EQ(host.OfKind(HviObjectKind::Area).size(), 1u);
    // Contour counts are in points, so the eight doubles give 4.
    EXPECT_EQ(host.OfKind(HviObjectKind::Area)[0]->contourCounts, (std::vector<int32_t>{4}));
}

TEST(Format, TestAnswersNotThisFormatForOtherFiles) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("shpimport");
    // 120 bytes are more than the 100-byte header, so the content and not the length makes this
    // another format.
    const std::string other = caller.Dir().Write("other.shp", std::string(120, 'x')).string();
    EXPECT_EQ(host.ImportFile(other, HviRequestFlag::Test), 5);
    EXPECT_EQ(host.ImportFile(testkit::DataPath("points.shp").string(), HviRequestFlag::Test), 1);
    // Neither test call may deliver an object, not even for the valid file.
    EXPECT_TRUE(host.objects.empty());
    EXPECT_EQ(host.ImportFile(other, HviRequestFlag::Import), 14109);
    EXPECT_TRUE(Reported(caller, 14109));
}

struct HostileCase {
    const char* name;
    // A function rather than stored bytes, so each file is built when its test runs; lambdas
    // without captures convert to it.
    Bytes (*file)();
    // GoogleTest calls this to print a parameter, which gives the case's name instead of raw
    // bytes.
    friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

// Puts a valid point record first, so the import meets the damage only after one good record.
Bytes PartsFile(const Bytes& body) {
    ShpWriter w;
    w.Point(0, 0);
    w.Record(3, body);
    return w.File();
}

const HostileCase kHostile[] = {
    {"parts_beyond_record",
     [] {
         // The part count follows the 32-byte box. The four bytes below, lowest first, make it
         // 0x0FFFFFFF, about 268 million parts in a record that has one.
         Bytes b = ShpWriter::Parts({0}, {0, 0, 1, 1});
         b[32] = 0xFF, b[33] = 0xFF, b[34] = 0xFF, b[35] = 0x0F; // numParts
         return PartsFile(b);
     }},
    {"points_beyond_record",
     [] {
         // At 16 bytes a point this count needs 0xFFFFFFF0 bytes, more than a signed 32-bit size
         // can hold.
         return PartsFile(ShpWriter::Parts({0}, {0, 0, 1, 1}, 0x0FFFFFFF));
     }},
    {"descending_starts",
     [] {
         // The third part would start at point 1, before the second part's start at 3.
         return PartsFile(ShpWriter::Parts({0, 3, 1}, {0, 0, 1, 1, 2, 2, 3, 3}));
     }},
    {"start_at_point_count",
     [] {
         // The two points have indexes 0 and 1, so a part starting at 2 lies just past the end. In
         // Roads a start of 2 is valid because four points follow.
         return PartsFile(ShpWriter::Parts({0, 2}, {0, 0, 1, 1}));
     }},
    {"negative_count",
     [] {
         return PartsFile(ShpWriter::Parts({0}, {0, 0}, -1));
     }},
    {"multipoint_count",
     [] {
         // A multipoint record that claims a million points and holds one.
         Bytes body(32, 0);
         shptest::PutLe32(body, 1000000);
         shptest::PutF64(body, 1);
         shptest::PutF64(body, 2);
         ShpWriter w;
         w.Record(8, body);
         return w.File(8);
     }},
    {"content_beyond_file",
     [] {
         ShpWriter w;
         // Doubled to bytes, this length is 0xFFFFFFFE, which overflows a signed 32-bit integer.
         w.Record(1, Bytes(16, 0), 0x7FFFFFFF);
         return w.File(1);
     }},
    {"content_without_type",
     [] {
         ShpWriter w;
         // One word is 2 bytes, less than the 4 the shape type alone takes.
         w.Record(1, Bytes(16, 0), 1);
         return w.File(1);
     }},
    {"short_point",
     [] {
         ShpWriter w;
         // The content length agrees with the body here, but 8 bytes hold only one of the point's
         // two coordinates.
         w.Record(1, Bytes(8, 0));
         return w.File(1);
     }},
};

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EndsWithTheFormatMessage) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("shpimport");
    const std::string path = caller.Dir().Write("hostile.shp", Str(GetParam().file())).string();
    EXPECT_EQ(host.ImportFile(path), 14109);
    EXPECT_TRUE(Reported(caller, 14109));
    // Objects may have gone out before the damage was met, but the end marker must not follow
    // them.
    EXPECT_NE(host.objects.back().Kind(), HviObjectKind::EndOfObjects);
}

INSTANTIATE_TEST_SUITE_P(Files, Hostile, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// Answers each dialog with the same actions and notes its caption, so a test can check which
// dialogs appeared and how many.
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

TEST(OptionsDialog, ListsTheFieldsAndStoresNoneAsMinusOne) {
    testkit::CallerInstanceFixture caller;
    Roads roads(caller);
    RecordingHost host("shpimport");
    // The run starts with field 2 as the secondary ID, and the script then selects "(NONE)", so
    // the stored -1 can only come from the dialog.
    auto script = std::make_shared<Script>(std::vector<plat::ResponderAction>{
        plat::respond::Select(110, "KIND"), plat::respond::Select(111, "(NONE)"),
        plat::respond::Click(plat::IDOK)});
    auto previous = plat::SetResponder(script);
    const int32_t result =
        host.ImportFile(roads.shp, 3 | HviRequestFlag::OptionsDialog, "SecondaryIDField=2");
    // Restored before the first ASSERT, because a failing one returns at once and would leave the
    // script installed for later tests.
    plat::SetResponder(previous);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(script->captions.size(), 1u);
    EXPECT_EQ(script->captions[0], "ESRI 形文件输入选项 - roads.shp");
    EXPECT_STREQ(host.OfKind(HviObjectKind::Curve)[0]->object.primaryId, "road");
    EXPECT_STREQ(host.OfKind(HviObjectKind::Curve)[0]->object.secondaryId, "");
    char value[16];
    // The default is empty, so a key that was never stored cannot pass for "-1".
    plat::GetPrivateProfileString("Options,SHPIMPORT", "SecondaryIDField", "", value, sizeof value,
                                  caller.ProfilePath().c_str());
    EXPECT_STREQ(value, "-1");
}

TEST(OptionsDialog, CancelEndsTheRunWithTwo) {
    testkit::CallerInstanceFixture caller;
    Roads roads(caller);
    RecordingHost host("shpimport");
    auto script =
        std::make_shared<Script>(std::vector<plat::ResponderAction>{plat::respond::Click(plat::IDCANCEL)});
    auto previous = plat::SetResponder(script);
    const int32_t result = host.ImportFile(roads.shp, 3 | HviRequestFlag::OptionsDialog);
    plat::SetResponder(previous);
    EXPECT_EQ(result, 2);
    // Cancelling ends the run before even a header is delivered.
    EXPECT_TRUE(host.objects.empty());
}

} // namespace
