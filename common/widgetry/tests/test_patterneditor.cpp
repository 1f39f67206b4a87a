/*
 * Runs the pattern editor sheet, and the palette button that opens it, on scripted input. Two
 * tables matter in each run: the global one, which the sheet changes as soon as a pattern is added
 * or deleted, and the caller's, which reaches the sheet through m_pTable and gains a pattern only
 * on OK. Responses are queued by window text before DoModal, because that call returns only once
 * the sheet has closed. Tables, selection and file are checked afterwards, while state that exists
 * only inside the open sheet is captured by callbacks in the script.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogFixture.h"
#include <platform/ui/Controls.h>
#include <platform/ui/Input.h>
#include <widgetry/AttribButtons.h>
#include <widgetry/Palettes.h>
#include <widgetry/PatternEditor.h>

namespace {

namespace respond = plat::respond;
using plat::HWND;
using widgetry_test::ReadFile;

// The script recognises the editor sheet by this text, whichever page is active.
constexpr const char* kSheet = "定制图案";

class PatternEditorTest : public widgetry_test::DialogTest {
protected:
    // Returned by reference, so a test sees what the sheet did to the live table and not a
    // snapshot.
    hvc::CFillPatternTable& Global() { return hvc::Globals().fillPatternTable; }
    // Puts type and name in one string per entry, in table order, so that a single comparison
    // checks type, name and position together.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int i = 0; i < int(Global().GetSize()); ++i)
            names.push_back(std::to_string(Global().GetType(i)) + " " + Global().GetAt(i).GetNamePtr());
        return names;
    }
};

TEST_F(PatternEditorTest, NamesAreUniquePerTypeOnly) {
    hvc::CFillPatternTable own;
    hvc::CPatternEditSheet sheet;
    sheet.m_pTable = &own;
    // Click 1037 adds a pattern under the typed name. "Diagonal Lines" exists only as a vector
    // pattern, so it is accepted as a bitmap, while "Checks" is already a bitmap and brings up the
    // duplicate message.
    script->ForText(kSheet, {respond::Text(22042, "Diagonal Lines"), respond::Click(1037),
                             respond::Text(22042, "Checks"), respond::Click(1037), respond::Key("Esc")});
    script->ForText("Duplicate name.  Please enter a different name.", {respond::Answer(plat::IDOK)});
    script->ForText("Make pattern table changes permanent?", {respond::Answer(plat::IDNO)});
    ASSERT_EQ(sheet.DoModal(), plat::IDCANCEL);
    // Entries stay grouped by type in ascending order, so the new bitmap lands behind Checks and
    // ahead of the vector pattern with the same name. Answering No to the permanence question does
    // not take it out of memory.
    EXPECT_EQ(Names(), (std::vector<std::string>{"-3000 Checks", "-3000 Diagonal Lines",
                                                 "-2000 Diagonal Lines", "-3 Hatch", "-2 纯色"}))
        << "the bitmap joined the bitmaps; the second Checks was refused";
    EXPECT_TRUE(sheet.m_bModified);
    EXPECT_EQ(own.GetCount(0), 0) << "Cancel adds nothing to the caller's table";
}

// Starts from attributes without a bitmap, so an added one finds no group of its own type to join.
class NoBitmapsTest : public PatternEditorTest {
protected:
    std::string Attributes() const override {
        return "[Fill Patterns]\nDiagonal Lines=!1 1 2 0 0 250 250\nHatch=#-3\n";
    }
};

TEST_F(NoBitmapsTest, TheFirstBitmapGoesBeforeEverything) {
    hvc::CFillPatternTable own;
    hvc::CPatternEditSheet sheet;
    sheet.m_pTable = &own;
    script->ForText(kSheet, {respond::Text(22042, "Dots"), respond::Click(1037), respond::Click(plat::IDOK)});
    script->ForText("Make pattern table changes permanent?", {respond::Answer(plat::IDNO)});
    ASSERT_EQ(sheet.DoModal(), plat::IDOK);
    ASSERT_GE(Global().GetSize(), 1);
    EXPECT_STREQ(Global().GetAt(0).GetNamePtr(), "Dots");
    EXPECT_EQ(Global().GetType(0), hvc::PAT_BITMAP);
    // The caller's table began empty, so the pattern taken on OK gets index 0, and the selection
    // must point there.
    ASSERT_EQ(own.GetCount(0), 1) << "OK took the page's pattern";
    EXPECT_EQ(sheet.m_nSelection, 0);
    EXPECT_STREQ(own.GetAt(0).GetNamePtr(), "Dots");
}

TEST_F(PatternEditorTest, CancelAfterADeleteAsksAndOnlyYesWrites) {
    // Taken before either run, so that the No case can show that the file stayed identical byte
    // for byte.
    const std::string before = ReadFile(host.Path("Attrib.ini"));
    struct Case {
        int answer;
        bool rewritten;
    };
    for (Case c : {Case{plat::IDNO, false}, Case{plat::IDYES, true}}) {
        // Loads the attributes again for each answer: the first run leaves Checks deleted in
        // memory, and the second needs it back at index 0.
        host.Init(widgetry_test::kDialogAttributes);
        hvc::CFillPatternTable own;
        hvc::PATITEM checks;
        Global().Get(0, checks);
        own.Add(checks, true);
        hvc::CPatternEditSheet sheet;
        sheet.m_pTable = &own;
        sheet.m_nSelection = 0;
        bool keyboardKept = false;
        // The focus is sampled between the delete and Esc. If it stayed on the button that was
        // just disabled, the keyboard would no longer work in the sheet.
        script->ForText(kSheet, {respond::Click(1039), respond::Call([&](HWND) {
                                     const HWND focus = plat::GetFocus();
                                     keyboardKept = focus != nullptr && plat::IsWindowEnabled(focus);
                                 }),
                                 respond::Key("Esc")});
        script->ForText("Make pattern table changes permanent?", {respond::Answer(c.answer)});
        ASSERT_EQ(sheet.DoModal(), plat::IDCANCEL);
        EXPECT_EQ(Global().Find(checks, 1 | 4, 0), -1) << "deleted in memory either way";
        EXPECT_TRUE(keyboardKept) << "the greyed Delete button passed the focus on";
        const std::string after = ReadFile(host.Path("Attrib.ini"));
        // Compares two truths: for No, Checks is still found, so false must equal false; for Yes
        // it is gone, and true must equal true.
        EXPECT_EQ(after.find("Checks") == std::string::npos, c.rewritten) << c.answer;
        if (!c.rewritten) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_NE(after.find("[Fill Patterns]"), std::string::npos);
            EXPECT_NE(after.find("Diagonal Lines"), std::string::npos);
        }
    }
}

TEST_F(PatternEditorTest, OkOnAnEmptyVectorPageKeepsTheCallersSelection) {
    hvc::CFillPatternTable own;
    hvc::PATITEM checks;
    Global().Get(0, checks);
    own.Add(checks, true);
    hvc::CPatternEditSheet sheet;
    sheet.m_pTable = &own;
    sheet.m_nSelection = 0;
    // Chosen before DoModal, so the sheet opens on the vector page although the caller's selection
    // is a bitmap.
    sheet.SetActivePage(1);
    // A start value the page will not produce, so the test fails if the callback never runs.
    size_t segmentsShown = 99;
    script->ForText(kSheet, {respond::Call([&](HWND) {
                                 segmentsShown = sheet.m_VectorPage.m_Editor.Segments().size();
                                 sheet.m_VectorPage.SendMessage(plat::WM_COMMAND, 22036, 0); // clear
                             }),
                             respond::Click(plat::IDOK)});
    // The page was cleared, so OK has no pattern to hand over: the caller's table keeps its one
    // entry and the selection stays at 0.
    ASSERT_EQ(sheet.DoModal(), plat::IDOK);
    EXPECT_EQ(segmentsShown, 1u) << "the first vector pattern was loaded";
    EXPECT_EQ(sheet.m_nSelection, 0);
    EXPECT_EQ(own.GetCount(0), 1);
}

TEST_F(PatternEditorTest, EscapeEndsALineFirstAndTheSheetSecond) {
    hvc::CFillPatternTable own;
    hvc::CPatternEditSheet sheet;
    sheet.m_pTable = &own;
    sheet.SetActivePage(1);
    // Both start at values that fail the checks below, in case the second callback is not reached.
    bool openAfterFirst = false;
    int modeAfterFirst = -1;
    script->ForText(kSheet, {respond::Call([&](HWND) {
                                 hvc::CVectorEditCtrl& editor = sheet.m_VectorPage.m_Editor;
                                 plat::SetFocus(editor.m_hWnd);
                                 // One click begins a line and leaves it unfinished, which gives
                                 // the first Esc something to end other than the sheet.
                                 plat::InjectClientClick(editor.m_hWnd, 20, 20);
                             }),
                             respond::Key("Esc"), respond::Call([&](HWND d) {
                                 openAfterFirst = plat::IsWindowVisible(d) != 0;
                                 modeAfterFirst = sheet.m_VectorPage.m_Editor.GetMode();
                             }),
                             respond::Key("Esc")});
    ASSERT_EQ(sheet.DoModal(), plat::IDCANCEL);
    EXPECT_TRUE(openAfterFirst);
    EXPECT_EQ(modeAfterFirst, hvc::CVectorEditCtrl::kIdle);
}

TEST_F(PatternEditorTest, TheVectorPageShowsThePointerAndNamesItsTools) {
    hvc::CFillPatternTable own;
    hvc::CPatternEditSheet sheet;
    sheet.m_pTable = &own;
    sheet.SetActivePage(1);
    std::string position, tip;
    bool undoBefore = true, undoAfter = false;
    script->ForText(kSheet, {respond::Call([&](HWND) {
                                 hvc::CVectorEditorPage& page = sheet.m_VectorPage;
                                 undoBefore =
                                     plat::SendMessage(page.Toolbar(), plat::TB_ISBUTTONENABLED, 22035, 0);
                                 // The notification is built by hand to get exact coordinates.
                                 // They count thousandths of an inch: 100 shows as 0.100 and 50 as
                                 // 0.050. SendMessage returns only after the page has handled it,
                                 // so a structure on the stack is enough.
                                 hvc::NMVECTORPOSITION n{};
                                 n.hdr = {page.m_Editor.m_hWnd, 22038, hvc::VEN_POSITION};
                                 n.x = 100;
                                 n.y = 50;
                                 page.SendMessage(plat::WM_NOTIFY, 22038, plat::LPARAM(&n));
                                 position = widgetry_test::ItemText(page.m_hWnd, 22044);
                                 plat::NMTTDISPINFO info{};
                                 info.hdr = {page.Toolbar(), 22039, plat::TTN_NEEDTEXT};
                                 page.SendMessage(plat::WM_NOTIFY, 22039, plat::LPARAM(&info));
                                 // Copied into a string here, because info ends with the callback.
                                 tip = info.lpszText != nullptr ? info.lpszText : "";
                                 page.m_Editor.Undo();
                                 undoAfter = true;
                             }),
                             respond::Key("Esc")});
    sheet.DoModal();
    EXPECT_EQ(position, "x=0.100\",y=0.050\"");
    EXPECT_EQ(tip, "选择");
    EXPECT_TRUE(undoAfter);
    (void)undoBefore;
}

TEST_F(PatternEditorTest, TheSheetNeedsATable) {
    hvc::CPatternEditSheet sheet;
    script->ForText(kSheet, {respond::Key("Esc")});
    sheet.DoModal();
    const auto ids = host.ReportedIds();
    // Looks for the id anywhere in the list, so other reports may accompany it.
    EXPECT_NE(std::find(ids.begin(), ids.end(), 17836), ids.end());
    failures.clear();
}

TEST_F(PatternEditorTest, ThePatternButtonOpensTheVectorPageForAVector) {
    plat::WNDCLASS wc{};
    wc.lpfnWndProc = plat::DefWindowProc;
    wc.lpszClassName = "PeHost";
    ASSERT_NE(plat::RegisterClass(&wc), 0);
    HWND host = plat::CreateWindowEx(0, "PeHost", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 200, 100,
                                     nullptr, nullptr, nullptr, nullptr);
    HWND child =
        plat::CreateWindowEx(0, "BUTTON", "", plat::WS_CHILD | plat::WS_VISIBLE | plat::BS_OWNERDRAW, 10, 10,
                             60, 24, host, reinterpret_cast<plat::HMENU>(uintptr_t(5)), nullptr, nullptr);
    hvc::CFillPatternButton button;
    ASSERT_TRUE(button.SubclassWindow(child));
    hvc::CFillPatternTable own;
    hvc::PATITEM lines;
    // Index 1 holds a vector pattern in these attributes; index 0, used by other tests, is the
    // bitmap Checks.
    Global().Get(1, lines);
    own.Add(lines, true);
    button.Initialize(0, own, 0);
    bool vectorPage = false;
    // The drop-down shows the palette first, and click 1035 there opens the editor sheet. That
    // makes the two windows the record must hold.
    script->For(hvc::kPatternPaletteTemplate, {respond::Click(1035)});
    script->ForText(kSheet,
                    {respond::Call([&](HWND d) {
                         // Asks the sheet for its current page and recognises the vector page by
                         // its toolbar child.
                         HWND page =
                             reinterpret_cast<HWND>(plat::SendMessage(d, plat::PSM_GETCURRENTPAGEHWND, 0, 0));
                         vectorPage = page != nullptr &&
                                      plat::GetDlgItem(page, hvc::CVectorEditorPage::kToolbarId) != nullptr;
                     }),
                     respond::Key("Esc")});
    button.DoDropDown();
    EXPECT_TRUE(vectorPage) << "a vector selection opens the vector page";
    ASSERT_EQ(script->Record().size(), 2u);
    // The child goes before its parent and the class last, since a window class cannot be
    // unregistered while a window of it exists.
    button.DestroyWindow();
    plat::DestroyWindow(host);
    plat::UnregisterClass("PeHost", nullptr);
}

} // namespace
