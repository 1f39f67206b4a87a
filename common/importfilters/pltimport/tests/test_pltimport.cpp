// The plot-call filter through the real loader: the interpreter's edge
// cases in the text encoding, the committed drawing in both encodings, the
// symbol sets with and without the stroke symbol engine, the pen texts of
// the option string and the profile, and the dialogs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RecordingHost.h"

#include <platform/base/Profile.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Responder.h>
#include <platform/ui/Window.h>
#include <testkit/ToolbaseHost.h>

namespace {

using hvitest::Recorded;
using hvitest::RecordingHost;

// Runs the filter through a recording host and checks the objects, error messages, profile entries
// and dialogs that result. Most tests call Play, which writes a plot file, imports it and leaves
// the objects in `host` for Drawn or FirstCurve to pick out. Both flags together run the format
// test ahead of the import, so a file that completes no object gives NotThisFormat; tests that
// want the interpreter's own error ask for the import alone.
constexpr uint16_t kFlags = HviRequestFlag::Test | HviRequestFlag::Import;

class Plt : public ::testing::Test {
protected:
    // Declared before the host, so it is set up first and torn down last.
    testkit::CallerInstanceFixture caller;
    RecordingHost host{"pltimport"};

    // Clears the previous run's objects, so one test can play several files. The options default
    // to ForgetOptions=1; a test that expects pens to be saved in the profile passes its own
    // string without it.
    int32_t Play(const std::string& text, const char* options = "ForgetOptions=1", uint16_t flags = kFlags) {
        host.Clear();
        const std::string path = caller.Dir().Write("plot.plt", text).string();
        return host.ImportFile(path, flags, options);
    }
    // Leaves out the header and the end marker. The pointers lead into host.objects, so they are
    // good only until the next Play.
    std::vector<const Recorded*> Drawn() const {
        std::vector<const Recorded*> out;
        for (const auto& r : host.objects)
            if (r.Kind() != HviObjectKind::Header && r.Kind() != HviObjectKind::EndOfObjects)
                out.push_back(&r);
        return out;
    }
    // Looks through all calls the caller has recorded. Play itself clears only the host, so a
    // message from an earlier run in the same test can still match.
    bool Reported(uint16_t id) {
        for (const auto& call : caller.Errors().Calls())
            if (call.messageId == id)
                return true;
        return false;
    }
    std::string Profile(const char* key) {
        char value[200];
        plat::GetPrivateProfileString("Options,PLTIMPORT", key, "<none>", value, sizeof value,
                                      caller.ProfilePath().string().c_str());
        return value;
    }
};

struct Shape {
    HviObjectKind kind;
    // Flat x, y pairs, the first point included.
    std::vector<double> points;
};

struct EdgeCase {
    const char* name;
    const char* text;
    std::vector<Shape> shapes;
    // Lets the test framework print a failing case by name instead of dumping its bytes.
    friend void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }
};

class Edges : public Plt, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(Edges, GiveTheirShapes) {
    const EdgeCase& c = GetParam();
    ASSERT_EQ(Play(c.text), 1);
    const auto drawn = Drawn();
    // Fatal on a mismatch, as the loop below indexes both lists; the same goes for the point
    // counts.
    ASSERT_EQ(drawn.size(), c.shapes.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i]->Kind(), c.shapes[i].kind) << i;
        ASSERT_EQ(drawn[i]->points.size(), c.shapes[i].points.size()) << i;
        for (size_t k = 0; k < drawn[i]->points.size(); ++k)
            // The degree factor of the rotation is 0.017453293, not pi/180.
            EXPECT_NEAR(drawn[i]->points[k], c.shapes[i].points[k], 1e-6) << i << " " << k;
    }
    // Every case, including those cut short by a blank line or Ctrl-Z, must still end as a regular
    // import.
    EXPECT_EQ(host.objects.front().Kind(), HviObjectKind::Header);
    EXPECT_EQ(host.objects.back().Kind(), HviObjectKind::EndOfObjects);
}

// Each text isolates one rule. In the pen change case the second line starts at (0, 0) again
// because a draw does not move the start point. In the Ctrl-Z case the hex escape stops before the
// P, which is no hex digit; a following letter from A to F would be swallowed into it.
INSTANTIATE_TEST_SUITE_P(
    Text, Edges,
    ::testing::Values(
        EdgeCase{"PenChangeEndsAPolyline",
                 "MA 0 0\nPA 1 0\nSP 2\nPA 1 1\n",
                 {{HviObjectKind::Curve, {0, 0, 1, 0}}, {HviObjectKind::Curve, {0, 0, 1, 1}}}},
        EdgeCase{"ClosingPolylineIsAnArea",
                 "MA 0 0\nPA 1 0\nPA 1 1\nPA 0 0\n",
                 {{HviObjectKind::Area, {0, 0, 1, 0, 1, 1, 0, 0}}}},
        EdgeCase{"RotationTurnsAboutThePivot",
                 "PI 1 1\nRW 90\nMA 1 1\nPA 2 1\n",
                 {{HviObjectKind::Curve, {1, 1, 1, 2}}}},
        EdgeCase{"RelativeMovesAndDraws",
                 "MA 1 1\nMR 1 0\nPR 0 1\nPR 1 0\n",
                 {{HviObjectKind::Curve, {2, 1, 0, 1, 1, 1}}}},
        EdgeCase{
            "ScaleThenTranslate", "SC 2 3\nTR 1 1\nMA 0 0\nPA 1 1\n", {{HviObjectKind::Curve, {2, 3, 4, 6}}}},
        EdgeCase{"EmptyThirdLineEnds", "MA 0 0\nPA 1 0\n\nPA 5 5\n", {{HviObjectKind::Curve, {0, 0, 1, 0}}}},
        EdgeCase{"CtrlZEnds", "MA 0 0\nPA 1 0\n\x1aPA 5 5\n", {{HviObjectKind::Curve, {0, 0, 1, 0}}}},
        EdgeCase{"CommasTabsAndCase", "ma\t0,0\r\npa 2,\t0\r\n", {{HviObjectKind::Curve, {0, 0, 2, 0}}}},
        EdgeCase{
            "DrawOntoTheMovePointIsAnArea", "MA 3 3\nPA 3 3\nFL 1\n", {{HviObjectKind::Area, {3, 3, 3, 3}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the format test a drawing of moves is a valid import with nothing between its header and
// end marker. With the test the same file is refused before a header goes out.
TEST_F(Plt, MovesOnlyGiveHeaderAndEndMarkerAndFailTheTest) {
    ASSERT_EQ(Play("MA 0 0\nMA 1 1\n", "ForgetOptions=1", HviRequestFlag::Import), 1);
    ASSERT_EQ(host.objects.size(), 2u);
    EXPECT_EQ(host.objects[0].object.headerFlags, HVIHDR_UNITS_X | HVIHDR_UNITS_Y);
    EXPECT_EQ(host.objects[0].object.unitsX, 1.0);
    EXPECT_EQ(host.objects[0].object.moduleId, 115);
    EXPECT_EQ(Play("MA 0 0\nMA 1 1\n"), HviResult::NotThisFormat);
    EXPECT_TRUE(host.objects.empty());
}

struct BadCase {
    const char* name;
    const char* text;
    // Both the run's result and the id of the reported message, since Fail returns the id it
    // reports.
    int32_t result;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

class BadInput : public Plt, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadInput, EndsWithItsMessage) {
    const BadCase& c = GetParam();
    // Import only: with the format test included, the run would end as NotThisFormat and hide this
    // result.
    EXPECT_EQ(Play(c.text, "ForgetOptions=1", HviRequestFlag::Import), c.result);
    EXPECT_TRUE(Reported(uint16_t(c.result)));
}

// XY is in no command table, and MA 0 is one operand short. The first case has a good line ahead
// of the bad one, so the error comes up after reading has begun.
INSTANTIATE_TEST_SUITE_P(Files, BadInput,
                         ::testing::Values(BadCase{"UnknownCommand", "MA 0 0\nXY 1 1\n", 14109},
                                           BadCase{"MissingOperand", "MA 0\n", 14109}),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds a file of the magic, zero bytes up to offset 256 and then the commands, matching where
// the reader starts. The filler is not looked at.
std::string Binary(const std::vector<uint8_t>& commands) {
    std::string out = "102758";
    out.resize(256, '\0');
    out.append(commands.begin(), commands.end());
    return out;
}

// Three ways to break the encoding: opcode 9 does not exist, an MA has three of its eight operand
// bytes, and a PS announces five characters of text but holds one.
TEST_F(Plt, BinaryRefusesBadOpcodesAndShortOperands) {
    const char* options = "ForgetOptions=1";
    EXPECT_EQ(Play(Binary({9}), options, HviRequestFlag::Import), 14109);
    EXPECT_EQ(Play(Binary({2, 0, 0, 0}), options, HviRequestFlag::Import), 14109);
    EXPECT_EQ(Play(Binary({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 'a'}), options,
                   HviRequestFlag::Import),
              14109);
    // The format test fails on them without delivering anything.
    EXPECT_EQ(Play(Binary({9})), HviResult::NotThisFormat);
    EXPECT_TRUE(host.objects.empty());
    // No commands at all is a regular end of input, but nothing completes, so the format test
    // refuses it.
    EXPECT_EQ(Play(Binary({})), HviResult::NotThisFormat);
}

// The operands are the floats 1, 2, 1 and 0, low byte first: 00 00 80 3F is 1 and 00 00 00 40 is
// 2. The final zero is the text length, for which no further bytes are read.
TEST_F(Plt, BinarySymbolWithoutTextIsEmpty) {
    ASSERT_EQ(Play(Binary({4, 0, 0, 0x80, 0x3f, 0, 0, 0, 0x40, 0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0})), 1);
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->Kind(), HviObjectKind::Text);
    EXPECT_EQ(drawn[0]->text, "");
    EXPECT_EQ(drawn[0]->object.position[0], 1);
    EXPECT_EQ(drawn[0]->object.position[1], 2);
}

// The committed drawing, in either encoding.
class Drawing : public Plt, public ::testing::WithParamInterface<std::string> {};

// The same expectations hold for both files, so the two readers have to agree on every operand,
// pen and text.
TEST_P(Drawing, GivesItsObjects) {
    ASSERT_EQ(host.ImportFile(testkit::DataPath(GetParam()).string(), kFlags, "ForgetOptions=1"), 1);
    const auto d = Drawn();
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0]->Kind(), HviObjectKind::Curve);
    EXPECT_EQ(d[0]->points, (std::vector<double>{1, 1, 3, 1, 3, 2.5}));
    EXPECT_EQ(d[0]->object.flags, HVIOBJ_LINE_BUNDLE);
    EXPECT_EQ(d[0]->object.lineBundle.blue, 255);
    EXPECT_EQ(d[1]->Kind(), HviObjectKind::Area);
    // One contour of four points, the repeated closing point included.
    EXPECT_EQ(d[1]->contourCounts, (std::vector<int32_t>{4}));
    EXPECT_EQ(d[1]->object.lineBundle.red, 255);
    EXPECT_EQ(d[2]->Kind(), HviObjectKind::Text);
    EXPECT_EQ(d[2]->text, "Grid 'A'");
    EXPECT_EQ(d[2]->object.flags, HVIOBJ_FILL_BUNDLE);
    EXPECT_STREQ(d[2]->object.face, "HV SCRIPTS");
    EXPECT_EQ(d[2]->object.textHeight, 0.125);
    // Compared with the interpreter's own rounded degree factor; pi/180 would miss this tight
    // tolerance.
    EXPECT_NEAR(d[2]->object.textAngle, 30 * 0.017453293, 1e-12);
    EXPECT_EQ(d[2]->object.textFillBundle.red, 255);
    EXPECT_EQ(d[2]->object.textFillBundle.backMode, 1);
    EXPECT_EQ(d[2]->object.textFillBundle.style, 1);
    EXPECT_EQ(d[3]->points, (std::vector<double>{2, 0.5, 10, 2.5}));
    EXPECT_EQ(d[3]->object.lineBundle.green, 255);
    EXPECT_STREQ(d[4]->object.face, "HV NOSUCH");
    EXPECT_EQ(d[4]->object.position[0], 4);
    EXPECT_EQ(d[4]->object.position[1], 1.5);
    EXPECT_EQ(d[4]->object.textHeight, 0.25);
    EXPECT_EQ(d[4]->object.alignment, 0x102);
}

// The parameter is a file name, and its dot is not allowed in a test name, so each one is mapped
// to a plain word.
INSTANTIATE_TEST_SUITE_P(Encodings, Drawing, ::testing::Values("drawing.plt", "drawing_binary.plt"),
                         [](const auto& info) { return info.param == "drawing.plt" ? "Text" : "Binary"; });

// The set is given as a lower-case path in quotes and still has to give the face HV SCRIPTS. The
// height stays 2, which means that this set's factor of design height over 21 is 1.
TEST_F(Plt, KnownSetGivesTheEngineRecord) {
    ASSERT_EQ(Play("SS 'c:\\sets\\scripts'\nPS 0 0 2 0 'x'\n"), 1);
    const auto d = Drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_STREQ(d[0]->object.face, "HV SCRIPTS");
    EXPECT_EQ(d[0]->object.textAspect, 1.0);
    EXPECT_EQ(d[0]->object.pitchAndFamily, 0x52);
    EXPECT_EQ(d[0]->object.textHeight, 2);
    // The reset's set is the engine's default set.
    ASSERT_EQ(Play("PS 0 0 1 0 'y'\n"), 1);
    EXPECT_STREQ(Drawn()[0]->object.face, "HV DEFAULT");
}

// Does not use the fixture, whose host loads the filter by its plain name; this test has to load a
// copy from another folder.
TEST(PltWithoutEngine, SymbolsFallBackToArial) {
    testkit::CallerInstanceFixture caller;
    // The filter in a folder of its own, with the libraries it links (found
    // beside it, as installed) but no plug-in, finds no engine beside it.
    const std::filesystem::path lib = std::filesystem::path(HV_BUILD_DIR) / "lib";
    const std::filesystem::path copy = caller.Dir().Path() / "pltimport.so";
    std::filesystem::copy_file(lib / "pltimport.so", copy);
    for (const auto& entry : std::filesystem::directory_iterator(lib)) {
        const std::string name = entry.path().filename().string();
        // Links the names that start with "lib" and contain ".so", and leaves everything else in
        // the folder out.
        if (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos)
            std::filesystem::create_symlink(entry.path(), caller.Dir().Path() / name);
    }
    RecordingHost host(copy.string().c_str());
    ASSERT_TRUE(host.Loaded());
    const std::string path = caller.Dir().Write("p.plt", "SS 'NOSUCH'\nPS 0 0 1 0 'z'\n").string();
    ASSERT_EQ(host.ImportFile(path, kFlags, "ForgetOptions=1"), 1);
    const auto texts = host.OfKind(HviObjectKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_STREQ(texts[0]->object.face, "Arial");
    bool warned = false;
    // The import above succeeded because Prepare ignores whether the engine was found; this
    // message is how the missing engine shows.
    for (const auto& call : caller.Errors().Calls())
        warned = warned || (call.messageId == 14600 && call.flags == 3);
    EXPECT_TRUE(warned);
}

// ---- pens ----

const Recorded* FirstCurve(const RecordingHost& host) {
    // The first curve delivered, or null when the run drew none.
    const auto curves = host.OfKind(HviObjectKind::Curve);
    return curves.empty() ? nullptr : curves[0];
}

// Each SP after the first draw cuts the line, which gives three curves with the pens 2, 1 and 10.
// Pen10 stands before Pen1 in the options, so a lookup that matched only the start of a key would
// give pen 1 a red of 1 instead of 9.
TEST_F(Plt, DefaultsWithPenKeysSetOnlyThosePens) {
    ASSERT_EQ(Play("SP 2\nMA 0 0\nPA 1 0\nSP 1\nPA 1 1\nSP 10\nPA 2 2\n",
                   "ForgetOptions=1,Defaults=1,Pen10=1;2;3;0;0.2;0,Pen1=9;8;7;0;0.1;0,Pen2=0;0;0;0;0.1;0"),
              1);
    const auto d = Drawn();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0]->object.lineBundle.blue, 0);
    EXPECT_EQ(d[0]->object.lineBundle.width, 0.1);
    EXPECT_EQ(d[1]->object.lineBundle.red, 9);
    EXPECT_EQ(d[1]->object.lineBundle.width, 0.1);
    EXPECT_EQ(d[2]->object.lineBundle.red, 1);
    EXPECT_EQ(d[2]->object.lineBundle.blue, 3);
    EXPECT_EQ(d[2]->object.lineBundle.width, 0.2);
    EXPECT_EQ(d[2]->object.lineBundle.style, 0);
}

// The fields are red, green, blue, style, width, dash count and the dashes. Red 300 becomes 255,
// green -5 becomes 0, and the count 2.9 becomes 2, which takes in the two lengths that follow. The
// width 0.5 is the top of its range.
TEST_F(Plt, PenTextsAreClampedAndDashesRead) {
    ASSERT_EQ(Play("MA 0 0\nPA 1 0\n", "ForgetOptions=1,Pen1=300;-5;20;1;0.5;2.9;0.1;0.25"), 1);
    const HviLineBundle& pen = FirstCurve(host)->object.lineBundle;
    EXPECT_EQ(pen.red, 255);
    EXPECT_EQ(pen.green, 0);
    EXPECT_EQ(pen.blue, 20);
    EXPECT_EQ(pen.dashCount, 2);
    EXPECT_EQ(pen.dashes[1], 0.25f);
    // A colour that is a number but out of range is clamped silently; the message is for one that
    // is not a number.
    EXPECT_FALSE(Reported(2006));
}

// The style itself still reaches the host; DeliverPolyline clears the width and colour on the
// object it sends.
TEST_F(Plt, StyleFiveIsSentWithoutWidthOrColour) {
    ASSERT_EQ(Play("MA 0 0\nPA 1 0\n", "ForgetOptions=1,Pen1=10;20;30;5;0.3;0"), 1);
    const HviLineBundle& pen = FirstCurve(host)->object.lineBundle;
    EXPECT_EQ(pen.style, 5);
    EXPECT_EQ(pen.width, 0);
    EXPECT_EQ(pen.red, 0);
}

struct PenCase {
    const char* name;
    const char* pen;
    // The message that must be reported. It can differ from the result of the run, which is 14113
    // in each case.
    uint16_t message;
    friend void PrintTo(const PenCase& c, std::ostream* os) { *os << c.name; }
};

class BrokenPen : public Plt, public ::testing::WithParamInterface<PenCase> {};

// Breaks pen 3 while the plot draws with pen 1, so the run must fail on the option text itself. No
// objects means that it stops before the header.
TEST_P(BrokenPen, EndsTheRunWithBadValue) {
    const std::string options = std::string("ForgetOptions=1,Pen3=") + GetParam().pen;
    EXPECT_EQ(Play("MA 0 0\nPA 1 0\n", options.c_str()), 14113);
    EXPECT_TRUE(Reported(GetParam().message));
    EXPECT_TRUE(host.objects.empty());
}

// The width 0.6 is above the limit of 0.5. The next two cases put a word where a number belongs.
// MissingField has four fields, too few to reach the width, and MissingDash announces three
// lengths but gives two. ElevenDashes supplies its lengths, so there it is the count that is
// refused.
INSTANTIATE_TEST_SUITE_P(Texts, BrokenPen,
                         ::testing::Values(PenCase{"WideWidth", "0;0;0;0;0.6;0", 2005},
                                           PenCase{"ColourNotANumber", "red;0;0;0;0.1;0", 2006},
                                           PenCase{"DashNotANumber", "0;0;0;0;0.1;1;x", 2005},
                                           PenCase{"MissingField", "0;0;0;0", 14113},
                                           PenCase{"MissingDash", "0;0;0;0;0.1;3;1;2", 14113},
                                           PenCase{"ElevenDashes", "0;0;0;0;0.1;11;1;1;1;1;1;1;1;1;1;1;1",
                                                   14113}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three runs share one profile. The first saves pens 3 and 4, the second puts pen 3 back to its
// default, and the third names no pen, so the width of pen 4 can only come from the saved text.
TEST_F(Plt, ProfileKeepsOnlyPensThatDifferFromTheDefaults) {
    ASSERT_EQ(Play("MA 0 0\nPA 1 0\n", "Pen3=255;0;0;0;0.1;0,Pen4=1;2;3;1;0.25;2;0.5;0.25"), 1);
    EXPECT_EQ(Profile("Pen3"), "255;0;0;0;0.100000;0;");
    // The saved form differs from the one given: the style 1 is stored as -1, and widths and
    // dashes are written with six decimals.
    EXPECT_EQ(Profile("Pen4"), "1;2;3;-1;0.250000;2;0.500000;0.250000;");
    EXPECT_EQ(Profile("Pen1"), "<none>");
    // Pen 3 set back to green, solid, width 0 loses its key; pen 4 is read
    // back from the profile.
    ASSERT_EQ(Play("MA 0 0\nPA 1 0\n", "Pen3=0;255;0;0;0;0"), 1);
    EXPECT_EQ(Profile("Pen3"), "<none>");
    ASSERT_EQ(Play("SP 4\nMA 0 0\nPA 1 0\n", "ForgetOptions=1"), 1);
    EXPECT_EQ(FirstCurve(host)->object.lineBundle.width, 0.25);
}

// ---- dialogs ----

class Script : public plat::Responder {
public:
    using Answer = std::vector<plat::ResponderAction> (*)(const plat::Shown&, Script&);
    explicit Script(Answer answer) : answer_(answer) {}
    // Records every dialog before asking for the answer, so a test can check afterwards which ones
    // appeared and in what order. The answer is a plain function pointer and its lambda can
    // capture nothing; state it needs goes through the Script it is passed.
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override {
        shownList.push_back(shown);
        return answer_(shown, *this);
    }
    std::vector<plat::Shown> shownList;
    // For an answer to count how often it has been asked, so that it can reply differently the
    // second time.
    int count = 0;

private:
    Answer answer_;
};

// Installs a responder and puts the previous one back on leaving the scope, also when a failed
// ASSERT returns early. Otherwise the script would go on to answer the dialogs of later tests.
struct ScopedResponder {
    explicit ScopedResponder(std::shared_ptr<plat::Responder> r)
        : previous(plat::SetResponder(std::move(r))) {}
    ~ScopedResponder() { plat::SetResponder(previous); }
    std::shared_ptr<plat::Responder> previous;
};

TEST_F(Plt, OptionsDialogCancelEndsTheRun) {
    // Button 2 is Cancel, and the run's result is 2 as well.
    auto script = std::make_shared<Script>(
        [](const plat::Shown&, Script&) { return std::vector{plat::respond::Click(2)}; });
    ScopedResponder scoped(script);
    EXPECT_EQ(Play("MA 0 0\nPA 1 0\n", "ForgetOptions=1", kFlags | HviRequestFlag::OptionsDialog), 2);
    ASSERT_EQ(script->shownList.size(), 1u);
    // The caption carries the name of the file that Play wrote.
    EXPECT_EQ(script->shownList[0].caption, "Drawcue 输入选项 - plot.plt");
}

TEST_F(Plt, WidthDialogRefusesAWidthOutOfRange) {
    auto script = std::make_shared<Script>([](const plat::Shown& shown, Script& self) {
        if (shown.caption.rfind("Drawcue", 0) == 0)
            return std::vector{plat::respond::Call([](plat::HWND dialog) {
                                   plat::SendMessage(dialog, 101, 102, 0); // double-click on pen 1's width
                               }),
                               plat::respond::Click(1)};
        if (shown.caption == "画笔宽度") {
            // Only the first showing gets the two entries; were the dialog opened again, it would
            // get the plain answer below.
            if (self.count++ == 0)
                return std::vector{plat::respond::Text(120, "0.6"), plat::respond::Click(1),
                                   plat::respond::Text(120, "0.3"), plat::respond::Click(1)};
        }
        return std::vector{plat::respond::Answer(1)};
    });
    ScopedResponder scoped(script);
    ASSERT_EQ(Play("MA 0 0\nPA 1 0\n", "ForgetOptions=1", kFlags | HviRequestFlag::OptionsDialog), 1);
    std::vector<std::string> captions;
    for (const auto& s : script->shownList)
        captions.push_back(s.caption);
    // The width dialog is listed once: it stays open behind the message box and takes the second
    // entry in the same showing.
    EXPECT_EQ(captions, (std::vector<std::string>{"Drawcue 输入选项 - plot.plt", "画笔宽度", "非法值"}));
    EXPECT_EQ(FirstCurve(host)->object.lineBundle.width, 0.3);
}

// What the modeless information dialog showed, read while it is open.
std::map<int, std::string> g_infoTexts;
// Global because the script's lambdas cannot capture a place to put the result.
std::vector<std::string> g_infoPens;

// Runs as a scripted step between opening the information dialog and leaving the options dialog,
// since its window is gone after that.
void ReadInfoDialog(plat::HWND) {
    plat::HWND info = plat::FindWindow(nullptr, "文件信息");
    // Emptied before the window is looked up, so a dialog that failed to open shows as missing
    // texts and not as those of an earlier call.
    g_infoTexts.clear();
    g_infoPens.clear();
    if (info == nullptr)
        return;
    for (int id : {110, 111, 112, 113}) {
        char text[64] = "";
        plat::GetDlgItemText(info, id, text, sizeof text);
        g_infoTexts[id] = text;
    }
    const plat::LRESULT n = plat::SendDlgItemMessage(info, 114, plat::LB_GETCOUNT, 0, 0);
    // A negative count, the list box's error value, reads nothing.
    for (plat::LRESULT i = 0; i < n; ++i) {
        char text[64] = "";
        plat::SendDlgItemMessage(info, 114, plat::LB_GETTEXT, plat::WPARAM(i), plat::LPARAM(text));
        g_infoPens.push_back(text);
    }
}

// The extent runs over the move to (-1, 2) and the draw to (4, 5): fields 112 and 113 show the
// lowest and highest x, 110 and 111 the same for y.
TEST_F(Plt, FileInformationListsTheExtentAndUsedPens) {
    auto script = std::make_shared<Script>([](const plat::Shown& shown, Script&) {
        if (shown.caption.rfind("Drawcue", 0) == 0)
            return std::vector{plat::respond::Click(102), plat::respond::Call(ReadInfoDialog),
                               plat::respond::Click(1)};
        return std::vector<plat::ResponderAction>{};
    });
    ScopedResponder scoped(script);
    ASSERT_EQ(Play("SP 3\nMA -1 2\nPA 4 5\n", "ForgetOptions=1", kFlags | HviRequestFlag::OptionsDialog), 1);
    EXPECT_EQ(g_infoTexts[112], "-1.000000");
    EXPECT_EQ(g_infoTexts[113], "4.000000");
    EXPECT_EQ(g_infoTexts[110], "2.000000");
    EXPECT_EQ(g_infoTexts[111], "5.000000");
    // Pen 1 is listed although nothing is drawn with it, because ResetPlot marks the first pen as
    // used.
    EXPECT_EQ(g_infoPens, (std::vector<std::string>{"Pen 1", "Pen 3"}));
    // The gathered pass is not delivered: the import gives its line once.
    EXPECT_EQ(host.OfKind(HviObjectKind::Curve).size(), 1u);
    // Leaving the options dialog must close the information dialog with it.
    EXPECT_EQ(plat::FindWindow(nullptr, "文件信息"), nullptr);
}

} // namespace
