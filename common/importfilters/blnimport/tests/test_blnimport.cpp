// The BLN filter over the committed fixtures: records of every kind with
// their names and blanking flags, missing and short point lines, the
// options and the hostile files.
#include <gtest/gtest.h>

#include "RecordingHost.h"

#include <testkit/ToolbaseHost.h>

namespace {

using hvitest::RecordingHost;
using K = HviObjectKind;

std::string Fixture(const std::string& name) {
    return testkit::DataPath(name).string();
}

// The blanking flags, read while the objects are delivered.
struct Blanking {
    // Reads the flag during delivery, since it points into the importer's record and the next one
    // overwrites it. Kinds 0 and 16000 are left out, -99 marks an object without a flag, and
    // returning 1 lets the import go on.
    static int32_t Take(const HviObject* o, void* self) {
        auto* out = static_cast<std::vector<int>*>(self);
        if (o->kind != 0 && o->kind != 16000)
            out->push_back((o->flags & HVIOBJ_BLANKING) && o->blankingFlag ? *o->blankingFlag : -99);
        return 1;
    }
};

// caller is declared before host, so it is set up first and torn down last.
class Bln : public ::testing::Test {
protected:
    testkit::CallerInstanceFixture caller;
    RecordingHost host{"blnimport"};

    // Clears both recorders, so a test can import several times and see only the last run. The
    // default flags of 3 include the format test, while 2 imports without it.
    int32_t Import(const std::string& name, uint16_t flags = 3, const char* options = "ForgetOptions=1") {
        host.Clear();
        caller.Errors().Clear();
        return host.ImportFile(Fixture(name), flags, options);
    }
    bool Reported(uint16_t id, const std::string& part) {
        for (const auto& call : caller.Errors().Calls())
            if (call.messageId == id && call.message && call.message->find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(Bln, RecordsOfEveryKind) {
    ASSERT_EQ(Import("drawing.bln"), 1);
    std::vector<K> kinds;
    for (const auto& r : host.objects)
        kinds.push_back(r.Kind());
    EXPECT_EQ(kinds, (std::vector<K>{K::Header, K::Area, K::Curve, K::Point, K::Curve, K::EndOfObjects}))
        << "a count of 0 ends the data";
    EXPECT_EQ(host.objects[0].object.moduleId, 114);
    const HviObject& lake = host.objects[1].object;
    EXPECT_STREQ(lake.primaryId, "My Lake") << "the quotes are removed";
    EXPECT_EQ(lake.flags, HVIOBJ_PRIMARY_ID | HVIOBJ_BLANKING);
    // The closing point is counted, so a ring with four corners has a contour of five.
    EXPECT_EQ(host.objects[1].contourCounts, (std::vector<int32_t>{5}));
    EXPECT_STREQ(host.objects[2].object.primaryId, "Road A") << "blanks belong to the name";
    EXPECT_EQ(host.objects[2].points, (std::vector<double>{0, 0, 1, 1, 2, 0}));
    EXPECT_EQ(host.objects[3].object.position[0], 5);
    EXPECT_EQ(host.objects[4].points, (std::vector<double>{0, 0, 1, 1})) << "tokens after y are ignored";
}

TEST_F(Bln, BlankingFlagsTravelWithTheObjects) {
    std::vector<int> flags;
    HviFunctionTable callbacks = host.Table();
    // Changes a copy of the table, so only this import uses Take. The address of flags in the
    // request comes back to it as self.
    callbacks.ReceiveObject = &Blanking::Take;
    const std::string path = Fixture("drawing.bln");
    HviImportRequest request{3, 0, path.c_str(), &callbacks, &flags, "ForgetOptions=1"};
    ASSERT_EQ(host.Table().ImportFile(host.Instance(), &request), 1);
    EXPECT_EQ(flags, (std::vector<int>{0, 1, 1, 1}));
}

TEST_F(Bln, AreasToCurvesKeepsTheClosingPoint) {
    ASSERT_EQ(Import("drawing.bln", 3, "ForgetOptions=1,AreasToCurves=1"), 1);
    EXPECT_TRUE(host.OfKind(K::Area).empty());
    // As a curve the count is in points, so 5 shows that the repeated closing point was kept.
    EXPECT_EQ(host.OfKind(K::Curve)[0]->object.count, 5);
}

TEST_F(Bln, MissingOrShortPointLinesEndTheData) {
    // Has to come before the imports whose messages are looked up below.
    caller.Errors().DefaultAnswer(1); // the texts, for the line numbers
    // The test step reads the whole first record, so it refuses the file with 5. With 2 the same
    // file gets as far as the import loop, which reports the bad line and still sends the end
    // marker.
    EXPECT_EQ(Import("missing_point.bln", 3), 5) << "the format test parses one whole record";
    EXPECT_EQ(Import("missing_point.bln", 2), 1) << "the end marker's result";
    // A missing line is given the number after the last one read; the short line below is reported
    // under its own number, 3.
    EXPECT_TRUE(Reported(14109, " Line 4"));
    // Just the header and the end marker: the incomplete record is not delivered in part.
    ASSERT_EQ(host.objects.size(), 2u);
    EXPECT_EQ(host.objects.back().Kind(), K::EndOfObjects);
    EXPECT_EQ(Import("short_point.bln", 2), 1);
    EXPECT_TRUE(Reported(14109, " Line 3"));
}

TEST_F(Bln, FormatTestOnlyWhenAsked) {
    // The first character is a control character, so the format test refuses it. Without the test
    // the header parses as a count of 0, which ends the data normally and gives 1.
    const std::string text = "\x01\x02garbage\n";
    EXPECT_EQ(host.ImportMemory(text.data(), uint32_t(text.size()), 3), 5);
    EXPECT_EQ(host.ImportMemory(text.data(), uint32_t(text.size()), 2, "ForgetOptions=1"), 1);
}

class Hostile : public ::testing::TestWithParam<std::string> {};

TEST_P(Hostile, EndsCleanly) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("blnimport");
    // Flags of 2 skip the format test, so the record loop itself has to cope with the file.
    host.ImportFile(Fixture("hostile/" + GetParam() + ".bln"), 2, "ForgetOptions=1");
    // With no objects at all Header stands in, which fails the comparison instead of calling
    // back() on an empty list.
    EXPECT_EQ(host.objects.empty() ? K::Header : host.objects.back().Kind(), K::EndOfObjects);
}

// Each value is both the file name and the suffix of the test name, so it may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, Hostile, ::testing::Values("count_beyond", "long_name"),
                         [](const auto& info) { return info.param; });

} // namespace
