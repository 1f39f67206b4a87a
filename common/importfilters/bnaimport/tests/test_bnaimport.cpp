// The BNA filter over the committed fixtures: the header layouts the first
// line decides, every record kind, islands, the ring check with its
// question, the options and the hostile files.
#include <gtest/gtest.h>

#include <memory>

#include "RecordingHost.h"

#include <platform/ui/Responder.h>
#include <testkit/ToolbaseHost.h>

namespace {

using hvitest::Recorded;
using hvitest::RecordingHost;
using K = HviObjectKind;

// Runs the filter end to end through a recording host, on fixture files and on text built in
// memory, and checks the objects, results and error reports that come out. The Bna fixture gathers
// the import call and the filters over recorded objects and reports, while the parameterized
// suites build their own host for each case. Most checks depend on the scripted answers to error
// reports, because these decide whether a malformed area is skipped or ends the run.
std::string Fixture(const std::string& name) {
    return testkit::DataPath(name).string();
}

class Bna : public ::testing::Test {
protected:
    testkit::CallerInstanceFixture caller;
    RecordingHost host{"bnaimport"};

    // Answering "details" gives the reports' texts; it is no abort.
    void SetUp() override { caller.Errors().DefaultAnswer(1); }

    // Clears the recorded objects and reports first, so one test can import several times and see
    // only the latest run.
    int32_t Import(const std::string& name, uint16_t flags = 3, const char* options = "ForgetOptions=1") {
        host.Clear();
        caller.Errors().Clear();
        return host.ImportFile(Fixture(name), flags, options);
    }
    // Leaves out the header and the end marker, so index 0 is the first record. The pointers refer
    // to the host's own list and must not be used after another Import.
    std::vector<const Recorded*> Drawn() const {
        std::vector<const Recorded*> out;
        for (const auto& r : host.objects)
            if (r.Kind() != K::Header && r.Kind() != K::EndOfObjects)
                out.push_back(&r);
        return out;
    }
    // Keeps only the calls whose flags have bit 0x4000, so other calls with the same id do not add
    // to the count.
    std::vector<testkit::ErrorCall> Reports(uint16_t id) {
        std::vector<testkit::ErrorCall> out;
        for (const auto& call : caller.Errors().Calls())
            if (call.messageId == id && (call.flags & 0x4000))
                out.push_back(call);
        return out;
    }
};

struct LayoutCase {
    const char* file;
    std::vector<K> kinds;
    const char* primary;
    const char* secondary;
    // Lets GoogleTest name the case by its file in failure output.
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.file; }
};

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

// Object 0 is the header, so the IDs are checked on object 1, the first record. Both ID flags are
// expected even where the IDs are empty.
TEST_P(Layouts, FirstLineDecidesTheHeader) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("bnaimport");
    ASSERT_EQ(host.ImportFile(Fixture(GetParam().file), 3, "ForgetOptions=1"), 1);
    std::vector<K> kinds;
    for (const auto& r : host.objects)
        kinds.push_back(r.Kind());
    EXPECT_EQ(kinds, GetParam().kinds);
    EXPECT_STREQ(host.objects[1].object.primaryId, GetParam().primary);
    EXPECT_STREQ(host.objects[1].object.secondaryId, GetParam().secondary);
    EXPECT_EQ(host.objects[1].object.flags, HVIOBJ_PRIMARY_ID | HVIOBJ_SECONDARY_ID);
}

// The files have one to four tokens on their first line: a count alone, one ID, two IDs, and two
// IDs plus a third that is dropped. The ID "%s" has to come through as plain text.
INSTANTIATE_TEST_SUITE_P(
    Files, Layouts,
    ::testing::Values(
        LayoutCase{"one_token.bna", {K::Header, K::Curve, K::Point, K::EndOfObjects}, "", ""},
        LayoutCase{"two_tokens.bna", {K::Header, K::Curve, K::Point, K::EndOfObjects}, "Road", ""},
        LayoutCase{"three_tokens.bna",
                   {K::Header, K::Area, K::Ellipse, K::Point, K::Point, K::EndOfObjects},
                   "Lake",
                   "Islands"},
        LayoutCase{"four_tokens.bna", {K::Header, K::Curve, K::Point, K::EndOfObjects}, "%s", "B"}),
    [](const auto& info) {
        // Cuts the name at the dot, because GoogleTest allows only letters, digits and underscores
        // in a case name.
        return std::string(info.param.file).substr(0, std::string(info.param.file).find('.'));
    });

// A point record fills both the position and the symbol, so one coordinate of each is checked.
TEST_F(Bna, RecordsAndTheirPoints) {
    ASSERT_EQ(Import("two_tokens.bna"), 1);
    EXPECT_EQ(Drawn()[0]->points, (std::vector<double>{0, 0, 1, 1, 2, 0}));
    EXPECT_EQ(Drawn()[1]->object.position[0], 3);
    EXPECT_EQ(Drawn()[1]->object.symbol[1], 4);
    ASSERT_EQ(Import("four_tokens.bna"), 1);
    EXPECT_EQ(Drawn()[0]->points, (std::vector<double>{0, 0, 1, 1})) << "the third ID is dropped";
    EXPECT_EQ(std::string(Drawn()[1]->object.primaryId), std::string(64, 'L')) << "IDs hold 64 bytes";
    EXPECT_STREQ(Drawn()[1]->object.secondaryId, "Second");
}

TEST_F(Bna, IslandsEllipsesAndQuotes) {
    ASSERT_EQ(Import("three_tokens.bna"), 1);
    const auto d = Drawn();
    // Five points of the outer ring and four of the island, each with its closing point. The
    // island therefore starts at index 10 of the flat list, which the next check reads.
    EXPECT_EQ(d[0]->contourCounts, (std::vector<int32_t>{5, 4})) << "the return point is dropped";
    EXPECT_EQ(d[0]->points[10], 2);
    const HviObject& e = d[1]->object;
    EXPECT_EQ(std::vector<double>(e.box, e.box + 4), (std::vector<double>{0, 10, 10, 0})) << "ry 0 takes rx";
    EXPECT_EQ(e.position[0], 5);
    EXPECT_STREQ(d[2]->object.primaryId, "Pt");
    EXPECT_STREQ(d[2]->object.secondaryId, "Q's") << "the other quote is an ordinary character";
    EXPECT_EQ(d[3]->object.position[1], 3) << "coordinates on the header line";
    // The same rings now come as separate curves. The expected island still ends on its own first
    // point, 2, 2, without the return to the outer ring.
    ASSERT_EQ(Import("three_tokens.bna", 3, "ForgetOptions=1,AreasToCurves=1"), 1);
    const auto curves = host.OfKind(K::Curve);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0]->object.count, 5);
    EXPECT_EQ(curves[1]->points, (std::vector<double>{2, 2, 4, 2, 4, 4, 2, 2}));
}

TEST_F(Bna, HeaderAndAttributes) {
    ASSERT_EQ(Import("three_tokens.bna", 3 | HviRequestFlag::AttributeIds), 1);
    const HviObject& h = host.objects[0].object;
    EXPECT_EQ(h.moduleId, 108);
    EXPECT_EQ(h.headerFlags2, 0x03);
    EXPECT_EQ(h.coordSystem, 1) << "ProjectionLatLong defaults on";
    // The named-ID flag joins the two ID flags only when the caller asks for attribute IDs.
    EXPECT_EQ(host.objects[1].object.flags, HVIOBJ_PRIMARY_ID | HVIOBJ_SECONDARY_ID | HVIOBJ_NAMED_IDS);
    // Turns the option off explicitly, to show that the coordinate system of 1 above came from the
    // default.
    ASSERT_EQ(Import("three_tokens.bna", 3, "ForgetOptions=1,ProjectionLatLong=0"), 1);
    EXPECT_EQ(host.objects[0].object.coordSystem, 0);
}

// The default answer set in SetUp lets the run go on, so the first malformed area brings its
// message and the question, and the later one brings neither.
TEST_F(Bna, QuestionAnsweredGoOnSkipsMalformedAreas) {
    ASSERT_EQ(Import("malformed.bna"), 1);
    const auto fault = Reports(11601);
    ASSERT_EQ(fault.size(), 1u) << "the second malformed area is skipped without a message";
    ASSERT_TRUE(fault[0].message);
    EXPECT_NE(fault[0].message->find("ID='%s%n%x'"), std::string::npos)
        << "the ID is an argument, not the format";
    // Vertex 3 counts from 1: the area returned to its first point at index 2, before it had three
    // distinct points.
    EXPECT_NE(fault[0].message->find("#3"), std::string::npos);
    EXPECT_EQ(fault[0].flags & 0x8001, 0x8001);
    const auto question = Reports(11600);
    ASSERT_EQ(question.size(), 1u);
    EXPECT_EQ(question[0].flags & 0x0FFF, 2);
    // The second malformed area would have used this message, so its absence shows that the skip
    // is silent.
    EXPECT_TRUE(Reports(11603).empty());
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_STREQ(Drawn()[0]->object.primaryId, "Good");
}

TEST_F(Bna, QuestionAnsweredAbortEndsTheRun) {
    caller.Errors().Script({1, 1, 1, 3}); // 11601 with its text, then 11600 answered abort
    // The question's id travels back through DeliverPolygon and Records as the result of the
    // import.
    EXPECT_EQ(Import("malformed.bna"), 11600);
}

// A polygon as flat x, y values with the message and the 1-based vertex that CheckRings should
// report. The values must be whole, since the test writes them as integers.
struct RingCase {
    const char* name;
    std::vector<double> points;
    uint16_t message;
    long vertex;
    friend void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }
};

class Rings : public ::testing::TestWithParam<RingCase> {};

TEST_P(Rings, FaultsNameTheirVertex) {
    testkit::CallerInstanceFixture caller;
    caller.Errors().DefaultAnswer(1);
    RecordingHost host("bnaimport");
    // Three tokens on the first line select the layout with two IDs and a count; the count is half
    // the number of values.
    std::string text = "\"R\",\"S\"," + std::to_string(GetParam().points.size() / 2) + "\n";
    for (double v : GetParam().points)
        text += std::to_string(int(v)) + " ";
    text += "\n";
    // The result is still 1, because the default answer skips the malformed area and the run
    // reaches its end.
    ASSERT_EQ(host.ImportMemory(text.data(), uint32_t(text.size()), 3, "ForgetOptions=1"), 1);
    std::string found;
    for (const auto& call : caller.Errors().Calls())
        if (call.messageId == GetParam().message && call.message)
            found = *call.message;
    EXPECT_NE(found.find("#" + std::to_string(GetParam().vertex)), std::string::npos) << found;
}

// Covers each way out of CheckRings with a fault. In NoReturn the island closes at index 7, so the
// point at index 8 should have been the return to 0, 0, and vertex 9 is named.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rings,
    ::testing::Values(RingCase{"NeverCloses", {0, 0, 1, 0, 1, 1, 0, 1}, 11603, 5},
                      RingCase{"ClosesTooSoon", {0, 0, 1, 0, 0, 0, 1, 1}, 11601, 3},
                      RingCase{"IslandStartsAtFirst", {0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 2, 2}, 11602, 5},
                      RingCase{
                          "IslandMeetsFirst", {0, 0, 4, 0, 4, 4, 0, 0, 1, 1, 0, 0, 2, 2, 1, 1}, 11602, 6},
                      RingCase{"IslandTooShort", {0, 0, 4, 0, 4, 4, 0, 0, 1, 1, 2, 1, 1, 1, 0, 0}, 11603, 7},
                      RingCase{"NoReturn", {0, 0, 4, 0, 4, 4, 0, 0, 1, 1, 2, 1, 2, 2, 1, 1, 3, 3}, 11603, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers every dialog with the same actions and records its caption, so a test can tell how many
// dialogs appeared.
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

TEST_F(Bna, ProjectionDialogClearsLatLong) {
    auto script = std::make_shared<Script>(std::vector{plat::respond::Click(103), plat::respond::Click(1)});
    auto previous = plat::SetResponder(script);
    const int32_t result =
        Import("one_token.bna", 3 | HviRequestFlag::OptionsDialog | HviRequestFlag::ProjectionDialog);
    // The earlier responder is put back before the first assertion, so a failure cannot leave this
    // script installed for later tests.
    plat::SetResponder(previous);
    ASSERT_EQ(result, 1);
    // Both dialog flags are set, yet a single dialog is expected.
    ASSERT_EQ(script->captions.size(), 1u);
    EXPECT_EQ(script->captions[0], "地图边界输入选项 - one_token.bna");
    EXPECT_EQ(host.objects[0].object.coordSystem, 0);
}

TEST_F(Bna, NotThisFormat) {
    // The leading line ends fall within the first three bytes, which the format test refuses
    // before it reads a token.
    const std::string text = "\n\n\"A\",\"B\",1\n1,1\n";
    EXPECT_EQ(host.ImportMemory(text.data(), uint32_t(text.size()), 2), 5) << "the test runs on every run";
    // This text passes the check of the first bytes and fails later, because its count is a word.
    const std::string word = "\"A\",\"B\",x\n1,1\n";
    EXPECT_EQ(host.ImportMemory(word.data(), uint32_t(word.size()), 2), 5);
}

class Hostile : public ::testing::TestWithParam<std::string> {};

// The format message has to appear twice over: as the result of the import and as a report with
// both bits of 0x8001 set.
TEST_P(Hostile, EndsWithTheFormatMessage) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("bnaimport");
    EXPECT_EQ(host.ImportFile(Fixture("hostile/" + GetParam() + ".bna"), 3, "ForgetOptions=1"), 14109);
    bool reported = false;
    for (const auto& call : caller.Errors().Calls())
        reported = reported || (call.messageId == 14109 && (call.flags & 0x8001) == 0x8001);
    EXPECT_TRUE(reported);
}

INSTANTIATE_TEST_SUITE_P(Files, Hostile,
                         ::testing::Values("count_beyond", "count_word", "count_fraction", "coordinate_word",
                                           "pairs_cut"),
                         [](const auto& info) { return info.param; });

} // namespace
