// The options dialog and the file-information dialog, answered by a
// scripted responder, and the ID and attribute range texts.
#include <gtest/gtest.h>

#include <memory>

#include "RecordingHost.h"

#include <platform/base/Profile.h>
#include <platform/ui/Responder.h>
#include <platform/ui/Window.h>
#include <testkit/ToolbaseHost.h>
#include <toolbase/Palette.h>

namespace {

using hvitest::RecordingHost;
using plat::ResponderAction;
namespace respond = plat::respond;

std::string DialogData(const std::string& name) {
    return std::string(HV_TEST_DATA_DIR) + "/" + name;
}

// Answers every Respond call with the same action list, whichever window asks, and keeps a copy of
// what was shown. The copies let a test look at the controls after the dialog has closed.
class DialogScript : public plat::Responder {
public:
    explicit DialogScript(std::vector<ResponderAction> actions) : actions_(std::move(actions)) {}
    std::vector<ResponderAction> Respond(const plat::Shown& shown) override {
        seen.push_back(shown);
        return actions_;
    }
    // One entry per Respond call, in order. Run makes a new script each time, so this never mixes
    // two runs.
    std::vector<plat::Shown> seen;

private:
    std::vector<ResponderAction> actions_;
};

class Dialogs : public ::testing::Test {
protected:
    testkit::CallerInstanceFixture caller;
    RecordingHost host{"dlgimport"};

    // Runs an import with the options dialog, answered by `actions`.
    int32_t Run(std::vector<ResponderAction> actions, const char* options = "ForgetOptions=1,Synthesize=1",
                uint16_t extraFlags = 0, const char* file = "utm_optional_lf.dlg") {
        // Kept in a member so that the test can read `seen` once the run is over. Replacing it
        // destroys the previous script, so references into the old `seen` end here.
        script = std::make_shared<DialogScript>(std::move(actions));
        plat::ScopedResponder scoped(script);
        host.Clear();
        return host.ImportFile(DialogData(file), 3 | HviRequestFlag::OptionsDialog | extraFlags, options);
    }
    // Joins the primary IDs of the objects that carry one, with a space between. The kind letter
    // belongs to the ID itself ("L2 A3"), and an object without an ID leaves no trace.
    std::string Listing() const {
        std::string out;
        for (const auto& r : host.objects)
            if (r.object.flags & HVIOBJ_PRIMARY_ID)
                out += (out.empty() ? "" : " ") + std::string(r.object.primaryId);
        return out;
    }
    // Searches all messages logged since the fixture was built. Run clears the host but not this
    // log, so a test with several runs should expect a different ID from each.
    bool Reported(uint16_t id) {
        for (const auto& call : caller.Errors().Calls())
            if (call.messageId == id)
                return true;
        return false;
    }
    std::shared_ptr<DialogScript> script;
};

TEST_F(Dialogs, CancelEndsTheRunWithTwo) {
    EXPECT_EQ(Run({respond::Click(2)}), HviResult::OptionsCancelled);
    ASSERT_EQ(script->seen.size(), 1u);
    EXPECT_EQ(script->seen[0].caption, "DLG 输入选项 (1:24000 Optional) - utm_optional_lf.dlg");
    // Cancelling comes before any delivery: not even the header object reaches the host.
    EXPECT_TRUE(host.objects.empty());
}

TEST_F(Dialogs, ProjectionButtons) {
    // The runs in this test all end with Click(2), so the dialog is only looked at and nothing is
    // imported.
    ASSERT_EQ(Run({respond::Click(2)}), 2);
    // Refers into the current script, so it must not be used after the next Run.
    const plat::Shown& plain = script->seen.at(0);
    EXPECT_FALSE(plain.Control(102)->enabled) << "no Albers for a UTM file";
    EXPECT_TRUE(plain.Control(103)->enabled);
    EXPECT_EQ(plain.Control(103)->check, 1) << "the file's own projection";
    EXPECT_FALSE(plain.Control(105)->enabled) << "'none' needs the projection-dialog request";
    ASSERT_EQ(Run({respond::Click(2)}, "ForgetOptions=1", HviRequestFlag::ProjectionDialog), 2);
    EXPECT_TRUE(script->seen.at(0).Control(105)->enabled);
    ASSERT_EQ(Run({respond::Click(2)}, "ForgetOptions=1", 0, "albers_standard.lgo"), 2);
    EXPECT_FALSE(script->seen.at(0).Control(103)->enabled) << "no UTM for an Albers file";
    EXPECT_EQ(script->seen.at(0).caption, "DLG 输入选项 (1:24000 Standard) - albers_standard.lgo");
}

TEST_F(Dialogs, ChecksAndRadiosEditTheOptions) {
    // All nodes, no areas, unprojected longitude/latitude.
    ASSERT_EQ(Run({respond::Check(117, 1), respond::Check(119, 0), respond::Check(123, 0),
                   respond::Click(104), respond::Click(1)}),
              1);
    // Node 4 is missing because it has no attribute codes and fails the default ranges. No line or
    // area follows, since their checks were cleared.
    EXPECT_EQ(Listing(), "P1 P2 P3 P5 P6 P7 P8");
    EXPECT_EQ(host.objects.front().object.coordSystem, 1);
    // Index 0 is the header, so index 1 is the first node. It lies on the central meridian of UTM
    // zone 13: 6 * 13 - 183 = -105.
    EXPECT_NEAR(host.objects[1].object.position[0], -105, 1e-5);
}

TEST_F(Dialogs, ZeroIdIsRefusedAndTheDialogStays) {
    // The trailing Click(2) is the proof: had Click(1) accepted the zero, the run would have ended
    // with 1 and not with 2.
    EXPECT_EQ(Run({respond::Text(109, "0"), respond::Click(1), respond::Click(2)}), 2);
    EXPECT_TRUE(Reported(2006));
    EXPECT_EQ(Run({respond::Text(109, "3"), respond::Click(1)}, "ForgetOptions=1,Synthesize=1"), 1);
    EXPECT_EQ(Listing(), "A3");
}

TEST_F(Dialogs, BadMajorRangeIsRefused) {
    // Control 126 fails on a missing leading digit and control 127 on a character after the
    // number. Each has its own message, so the two runs cannot be taken for one another in the
    // shared log.
    EXPECT_EQ(Run({respond::Text(126, "x"), respond::Click(1), respond::Click(2)}), 2);
    EXPECT_TRUE(Reported(2007));
    EXPECT_EQ(Run({respond::Text(127, "5x"), respond::Click(1), respond::Click(2)}), 2);
    EXPECT_TRUE(Reported(2008));
}

TEST_F(Dialogs, OkWritesTheProfile) {
    // ForgetOptions is left out on purpose, as the choices must reach the profile. Turning
    // AllLines on also turns FreeLines off, which is why the profile shows 0 for it below.
    ASSERT_EQ(Run({respond::Check(122, 1), respond::Text(109, "2-5"), respond::Click(1)}, "Synthesize=1"), 1);
    const std::string profile = caller.ProfilePath().string();
    char value[32];
    plat::GetPrivateProfileString("Options,DLGIMPORT", "AllLines", "", value, sizeof value, profile.c_str());
    EXPECT_STREQ(value, "1");
    plat::GetPrivateProfileString("Options,DLGIMPORT", "FreeLines", "", value, sizeof value, profile.c_str());
    EXPECT_STREQ(value, "0");
    plat::GetPrivateProfileString("Options,DLGIMPORT", "IDSel", "", value, sizeof value, profile.c_str());
    EXPECT_STREQ(value, "2-5");
    // The ID range holds for lines and areas alike: L1 and L6 fall outside 2-5, A2 and A3 inside.
    EXPECT_EQ(Listing(), "L2 L3 L4 L5 A2 A3");
}

// The file information: what the first pass found, and a double-click on
// a palette cell that picks its attribute pair for list selection.
TEST_F(Dialogs, FileInformationPicksAPair) {
    // The windows are gone when Run returns, so the lambda copies what it reads into these locals
    // and the checks come afterwards.
    std::string cells, nodes, lines, areas, cellName, sectional, xMin;
    bool projectionLocked = false;
    const std::string png = (caller.Dir().Path() / "info.png").string();
    // Returns nothing because ASSERT_NE needs a void function. A failure there leaves only the
    // lambda; the run goes on and the strings stay empty.
    auto inspect = [&](plat::HWND options) {
        plat::HWND info = plat::FindWindow(nullptr, "DLG 文件信息");
        ASSERT_NE(info, nullptr);
        char text[80];
        auto read = [&](int id) {
            plat::GetDlgItemText(info, id, text, sizeof text);
            return std::string(text);
        };
        nodes = read(514);
        lines = read(515);
        areas = read(516);
        cellName = read(518);
        sectional = read(520);
        xMin = read(512);
        plat::HWND palette = plat::GetDlgItem(info, 517);
        cells = std::to_string(plat::SendMessage(palette, PALETTE_GETCOUNT, 0, 0));
        // Control 103 is enabled for this file when the dialog opens, as ProjectionButtons checks,
        // so a disabled one here comes from the open information window.
        projectionLocked = !plat::IsWindowEnabled(plat::GetDlgItem(options, 103));
        std::string error;
        plat::UpdateWindow(info);
        plat::SaveWindowAsPng(info, png, error);
        // Pair 8 of the file is (50, 421): its major code's cell.
        plat::SendMessage(info, 517, PALN_ACTIVATE, 16);
    };
    // The order matters: `inspect` finds the information window by its caption, so the clicks that
    // open it come first, and the pick must be made before Click(1) starts the import.
    ASSERT_EQ(Run({respond::Click(125), respond::Click(501), respond::Call(inspect), respond::Check(123, 0),
                   respond::Click(1)}),
              1);
    EXPECT_EQ(nodes, "1 - 8");
    EXPECT_EQ(lines, "1 - 6");
    EXPECT_EQ(areas, "1 - 3");
    EXPECT_EQ(cellName, "SAMPLE QUAD, NM");
    EXPECT_EQ(sectional, "1");
    // The internal x of 100000 plus the file's offset of 400000.
    EXPECT_EQ(xMin, "500000.000000");
    // Two cells per attribute pair, so 26 cells are 13 pairs. The major code of pair 8, counted
    // from zero, is cell 2 * 8 = 16.
    EXPECT_EQ(cells, "26");
    EXPECT_TRUE(projectionLocked);
    EXPECT_EQ(Listing(), "A2 A3") << "only the picked pair (50, 421)";
}

TEST_F(Dialogs, DefaultsButtonRestoresTheBits) {
    ASSERT_EQ(Run({respond::Click(100), respond::Check(106, 1), respond::Click(1)},
                  "ForgetOptions=1,Synthesize=1,AllAreas=0,FreeLines=0"),
              1);
    EXPECT_EQ(Listing(), "L6 A2 A3");
}

// The range texts, read from the profile: IDSel over the nodes (zero not
// allowed), MajorSel over the areas with the map frame (zero allowed).
struct RangeCase {
    const char* name;
    const char* key;
    const char* text;
    const char* listing;
    friend void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }
};

class Ranges : public Dialogs, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(Ranges, SelectTheElements) {
    const std::string profile = caller.ProfilePath().string();
    // Written before the import, which reads it even though the options say ForgetOptions=1.
    plat::WritePrivateProfileString("Options,DLGIMPORT", GetParam().key, GetParam().text, profile.c_str());
    // IDSel is tried on nodes alone. MajorSel is tried on areas, with the map frame let in so that
    // major code 0 has something to select.
    const bool ids = std::string(GetParam().key) == "IDSel";
    host.Clear();
    const char* options = ids ? "ForgetOptions=1,Synthesize=1,AllNodes=1,AllAreas=0,FreeLines=0"
                              : "ForgetOptions=1,Synthesize=1,NoMapFrame=0,FreeLines=0";
    ASSERT_EQ(host.ImportFile(DialogData("utm_optional_lf.dlg"), 3, options), 1);
    EXPECT_EQ(Listing(), GetParam().listing);
}

// Node 4 never passes, so "2-5" gives P2 P3 P5. A refused text counts as empty and selects
// everything, where the dialog would report it and stay open. A span with an unusable upper end
// shrinks to its first number: "5-0" gives P5 and "6-" gives P6. Only area 1, the map frame, has
// major code 0, so "1-60" drops it.
INSTANTIATE_TEST_SUITE_P(Cases, Ranges,
                         ::testing::Values(RangeCase{"Empty", "IDSel", "", "P1 P2 P3 P5 P6 P7 P8"},
                                           RangeCase{"One", "IDSel", "3", "P3"},
                                           RangeCase{"Span", "IDSel", "2-5", "P2 P3 P5"},
                                           RangeCase{"SpanWithBlanks", "IDSel", "2 - 5", "P2 P3 P5"},
                                           RangeCase{"BlanksOnlyTakeTheFirst", "IDSel", "2 5", "P2"},
                                           RangeCase{"ZeroRefused", "IDSel", "0", "P1 P2 P3 P5 P6 P7 P8"},
                                           RangeCase{"NoLeadingDigit", "IDSel", "x3", "P1 P2 P3 P5 P6 P7 P8"},
                                           RangeCase{"BadCharacter", "IDSel", "3x", "P1 P2 P3 P5 P6 P7 P8"},
                                           RangeCase{"ZeroUpperKeepsTheFirst", "IDSel", "5-0", "P5"},
                                           RangeCase{"MissingUpperKeepsTheFirst", "IDSel", "6-", "P6"},
                                           RangeCase{"MajorZeroAllowed", "MajorSel", "0", "A1"},
                                           RangeCase{"MajorSpan", "MajorSel", "1-60", "A2 A3"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
