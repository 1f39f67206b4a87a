/*
 * Drives the template library dialog and the template edit dialog with scripted actions and checks
 * what they leave in memory and on disk. The actions for a dialog are queued on script before
 * DoModal, because DoModal returns only once they have closed it. Library tests share the path
 * held in hvc::Globals().templateLibrary: they run the dialog on that file and then read it back,
 * mostly as a string of symbol codes. The edit test passes a template in through m_Template and
 * takes the result from the same member, with control states captured by callbacks on the way.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "TemplateEditDlg.h"
#include <platform/mfc/AfxArchive.h>
#include <platform/mfc/AfxFile.h>
#include <platform/ui/CommDlg.h>
#include <platform/ui/Controls.h>
#include <widgetry/TemplateLibraryDlg.h>

namespace template_dialogs_test {

using namespace plat;
using hvc::CMTXArray;
using hvc::CMTXElement;
using hvc::CTemplateArray;
using widgetry_test::DialogTest;
using widgetry_test::ReadFile;
using widgetry_test::WriteFile;

constexpr unsigned kLibraryTemplate = 17993, kEditTemplate = 17992, kSymbolTemplate = 17817;
constexpr int kTiles = 17991, kSpin = 22022, kNew = 1001, kEdit = 1002, kDelete = 1003, kCopy = 17906,
              kImport = 22021;

// Each sub-text holds nothing but its line start, so it counts as an empty string of one element.
CMTXArray Template(int code, int strings = 0) {
    CMTXElement main;
    main.kind = hvc::MTX_LETTER;
    main.code = code;
    main.height = 20;
    std::strcpy(main.fontItem.face, "Symbol");
    for (int i = 0; i < strings; ++i) {
        CMTXArray sub;
        CMTXElement start;
        start.kind = hvc::MTX_LINE;
        sub.Add(start);
        sub.alignment = 8;
        main.subTexts.Add(sub);
    }
    CMTXArray t;
    t.Add(main);
    return t;
}

// The main symbols' codes of a library file; "damaged" when it does not read.
std::string Codes(const std::string& path) {
    CTemplateArray library;
    if (hvc::ReadTemplateLibrary(path.c_str(), library) != hvc::LibraryRead::ok)
        return "damaged";
    std::string codes;
    // One character per template in file order, taken from its first element. Codes must therefore
    // fit in a char, which the letters used here do.
    for (INT_PTR i = 0; i < library.GetSize(); ++i)
        codes += char(library[i][0].code);
    return codes;
}

// The reverse of Codes: "ABC" gives three templates. A failed ASSERT_TRUE returns only from this
// helper, so the calling test still runs on and fails at its own checks.
void WriteLibrary(const std::string& path, const std::string& codes) {
    CTemplateArray library;
    for (char c : codes) {
        CMTXArray t = Template(c);
        library.Add(t);
    }
    std::string error;
    ASSERT_TRUE(hvc::WriteTemplateLibrary(path.c_str(), library, error)) << error;
}

// Zero-based index of the selected tile, or LB_ERR (-1) when none is selected.
int Selected(HWND d) {
    return int(SendMessage(GetDlgItem(d, kTiles), LB_GETCURSEL, 0, 0));
}

// One step of the reorder spin: delta 1 moves the tile up.
void Spin(HWND d, int delta) {
    // An up-down control announces a step to its parent with this notification. Sending it
    // straight to the dialog runs the dialog's handler without any mouse input.
    NMUPDOWN step{};
    step.hdr.hwndFrom = GetDlgItem(d, kSpin);
    step.hdr.idFrom = kSpin;
    step.hdr.code = UDN_DELTAPOS;
    step.iDelta = delta;
    SendMessage(d, WM_NOTIFY, kSpin, LPARAM(&step));
}

// Points the global library path at a file in the host's folder for one test. The file itself is
// not created here, so a test that needs templates has to call WriteLibrary first.
class TemplateLibraryDialog : public DialogTest {
protected:
    void SetUp() override {
        // The base is set up first and torn down last, so the global path changes only while the
        // base fixture stands.
        DialogTest::SetUp();
        path = host.Path("template.lbt").string();
        hvc::Globals().templateLibrary = path.c_str();
    }
    void TearDown() override {
        hvc::Globals().templateLibrary = "";
        DialogTest::TearDown();
    }
    std::string path;
};

TEST_F(TemplateLibraryDialog, ReorderCopyAndDeleteAreSavedOnClose) {
    struct Case {
        const char* name;
        std::vector<ResponderAction> actions;
        // Zero-based tile expected just before the closing click.
        int selected;
        std::string saved;
        int close = IDCANCEL; // IDOK inserts the selected template
        // Code expected in m_Template, compared only when close is IDOK.
        char inserted = 0;
    };
    auto spin = [](int delta) { return respond::Call([delta](HWND d) { Spin(d, delta); }); };
    // Selectors count from zero and names from one: "#2" is C, and one step up gives ACBD with C
    // still selected, now at 1. A step past either end changes nothing. A copy goes to the end and
    // is selected, so copying B gives ABCDB at 4. After a delete the tile before is selected, or
    // tile 0 when the first was deleted: removing C from ABCD leaves B selected at 1.
    const Case cases[] = {
        {"tile 3 up", {respond::Select(kTiles, "#2"), spin(1)}, 1, "ACBD"},
        {"tile 2 down", {respond::Select(kTiles, "#1"), spin(-1)}, 2, "ACBD"},
        {"the first up", {respond::Select(kTiles, "#0"), spin(1)}, 0, "ABCD"},
        {"the last down", {respond::Select(kTiles, "#3"), spin(-1)}, 3, "ABCD"},
        {"copy", {respond::Select(kTiles, "#1"), respond::Click(kCopy)}, 4, "ABCDB"},
        {"delete the first", {respond::Select(kTiles, "#0"), respond::Click(kDelete)}, 0, "BCD"},
        {"delete the third", {respond::Select(kTiles, "#2"), respond::Click(kDelete)}, 1, "ABD"},
        // Closing by inserting saves as well.
        {"tile 3 up, then insert", {respond::Select(kTiles, "#2"), spin(1)}, 1, "ACBD", IDOK, 'C'},
        {"copy, then insert", {respond::Select(kTiles, "#3"), respond::Click(kCopy)}, 4, "ABCDD", IDOK, 'D'},
        {"delete, then insert",
         {respond::Select(kTiles, "#0"), respond::Click(kDelete)},
         0,
         "BCD",
         IDOK,
         'B'},
    };
    for (const Case& c : cases) {
        // Written again for each case, because the case before saved its changes to the same file.
        WriteLibrary(path, "ABCD");
        // Neither a valid index nor LB_ERR, so a callback that never ran cannot pass for a result.
        int selected = -2;
        std::vector<ResponderAction> actions = c.actions;
        // The selection has to be read while the dialog still exists, so this goes before the
        // closing click.
        actions.push_back(respond::Call([&](HWND d) { selected = Selected(d); }));
        actions.push_back(respond::Click(c.close));
        script->For(kLibraryTemplate, actions);
        hvc::CTemplateLibraryDlg dlg;
        ASSERT_EQ(dlg.DoModal(), c.close) << c.name;
        EXPECT_EQ(selected, c.selected) << c.name;
        EXPECT_EQ(Codes(path), c.saved) << c.name;
        if (c.close == IDOK) {
            // Fatal, because the next line indexes the first element.
            ASSERT_EQ(dlg.m_Template.GetSize(), 1) << c.name;
            EXPECT_EQ(dlg.m_Template[0].code, c.inserted) << c.name;
        }
    }
}

// Tile "#1" of AB is B. Inserting hands over that template and leaves both templates in the file
// in their order.
TEST_F(TemplateLibraryDialog, InsertHandsOverTheSelectedTemplate) {
    WriteLibrary(path, "AB");
    script->For(kLibraryTemplate, {respond::Select(kTiles, "#1"), respond::Click(IDOK)});
    hvc::CTemplateLibraryDlg dlg;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(dlg.m_Template.GetSize(), 1);
    EXPECT_EQ(dlg.m_Template[0].code, 'B');
    EXPECT_EQ(Codes(path), "AB");
}

// Without a template nothing can be inserted, edited, copied, deleted or
// moved; closing writes the empty library, a count alone.
TEST_F(TemplateLibraryDialog, AnEmptyLibraryOffersOnlyNewAndImport) {
    // Filled in the order of the id list below: five controls that need a template, then New and
    // Import.
    std::vector<bool> enabled;
    // The click on IDOK meets a disabled button and must not end the dialog. DoModal returning
    // IDCANCEL shows that only the second click closed it.
    script->For(kLibraryTemplate, {respond::Call([&](HWND d) {
                                       for (int id : {int(IDOK), kEdit, kCopy, kDelete, kSpin, kNew, kImport})
                                           enabled.push_back(IsWindowEnabled(GetDlgItem(d, id)) != 0);
                                   }),
                                   respond::Click(IDOK), respond::Click(IDCANCEL)});
    hvc::CTemplateLibraryDlg dlg;
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false, false, true, true}));
    // The test writes no library beforehand, so these four zero bytes come from closing the
    // dialog.
    EXPECT_EQ(ReadFile(path), std::string(4, '\0'));
}

TEST_F(TemplateLibraryDialog, ImportAppendsAllOrNothing) {
    const std::string other = host.Path("other.lbt").string();
    WriteLibrary(other, "XY");
    // Only the first 300 bytes are kept, too few for both templates, so reading this file reports
    // damage.
    WriteFile(host.Path("cut.lbt"), ReadFile(other).substr(0, 300));
    host.Caller().Errors().Script({1});
    int afterGood = -1, afterCut = -1;
    script->For(kLibraryTemplate,
                {respond::Click(kImport), respond::Call([&](HWND d) { afterGood = Selected(d); }),
                 respond::Click(kImport), respond::Call([&](HWND d) { afterCut = Selected(d); }),
                 respond::Click(IDCANCEL)});
    // The two file dialogs opened by Import take these scripts in turn: the good file first, then
    // the cut one.
    script->Then({respond::Text(edt1, other), respond::Click(IDOK)});
    script->Then({respond::Text(edt1, host.Path("cut.lbt").string()), respond::Click(IDOK)});
    WriteLibrary(path, "A");
    hvc::CTemplateLibraryDlg dlg;
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    // A followed by X and Y makes three tiles with the last one, index 2, selected. The failed
    // import must leave that selection alone, and the saved AXY shows that nothing of the cut file
    // was added.
    EXPECT_EQ(afterGood, 2);
    EXPECT_EQ(afterCut, 2);
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{17835});
    EXPECT_EQ(Codes(path), "AXY");
}

// A damaged library keeps the templates before the damage and is written
// over only when the user agrees.
TEST_F(TemplateLibraryDialog, ADamagedFileIsReplacedOnlyOnYes) {
    for (int answer : {IDNO, IDYES}) {
        WriteLibrary(path, "ABC");
        // Losing the last 20 bytes damages only the third template, so A and B still load and two
        // tiles are shown.
        const std::string damaged = ReadFile(path).substr(0, ReadFile(path).size() - 20);
        WriteFile(path, damaged);
        // Each pass starts without earlier reports, as ReportedIds is compared with exactly one id
        // below.
        host.Caller().Errors().Clear();
        host.Caller().Errors().Script({1});
        int tiles = -1;
        std::string question;
        script->For(kLibraryTemplate, {respond::Call([&](HWND d) {
                                           tiles = int(SendMessage(GetDlgItem(d, kTiles), LB_GETCOUNT, 0, 0));
                                       }),
                                       respond::Click(IDCANCEL)});
        // Answers the question box that closing the library dialog brings up.
        script->Then(
            {respond::Call([&](HWND b) { question = GetWindowTextString(b); }), respond::Answer(answer)});
        hvc::CTemplateLibraryDlg dlg;
        ASSERT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(tiles, 2) << answer;
        EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{17835}) << answer;
        // After No the file must be the same damaged bytes. After Yes it is a readable library of
        // the two templates that had loaded, and C is gone.
        if (answer == IDNO)
            EXPECT_EQ(ReadFile(path), damaged);
        else
            EXPECT_EQ(Codes(path), "AB");
        // The whole record is searched for the exact text, so the position of the box among the
        // other shown windows does not matter.
        bool asked = false;
        for (const Shown& s : script->Record())
            asked |= s.kind == ShownKind::MessageBox && s.text == "替换存在的 " + path + "？";
        EXPECT_TRUE(asked) << answer;
    }
}

TEST_F(TemplateLibraryDialog, NewTemplatesComeFromTheSymbolAndEditDialogs) {
    WriteLibrary(path, "A");
    int selected = -1;
    // Each script is tied to its dialog by template id. Clicking 1006 in the edit dialog adds one
    // string, which becomes the single sub-text checked below.
    script->For(kLibraryTemplate,
                {respond::Click(kNew), respond::Call([&](HWND d) { selected = Selected(d); }),
                 respond::Click(IDCANCEL)});
    script->For(kSymbolTemplate, {respond::Click(IDOK)});
    script->For(kEditTemplate, {respond::Click(1006), respond::Click(IDOK)});
    hvc::CTemplateLibraryDlg dlg;
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(selected, 1);
    // Read from the file and not from the dialog, so the checks cover saving as well. The existing
    // A keeps index 0 and the new template follows at 1.
    CTemplateArray library;
    ASSERT_EQ(hvc::ReadTemplateLibrary(path.c_str(), library), hvc::LibraryRead::ok);
    ASSERT_EQ(library.GetSize(), 2);
    const CMTXElement& main = library[1][0];
    EXPECT_EQ(library[1].GetSize(), 1);
    // The symbol dialog was accepted without choosing anything, and that yields code 32.
    EXPECT_EQ(main.code, 32);
    EXPECT_EQ(main.height, 20.0);
    // The face the symbol dialog chose (the fixture's font list has no
    // "Symbol", so its first face).
    EXPECT_NE(main.fontItem.face[0], 0);
    ASSERT_EQ(main.subTexts.GetSize(), 1);
    EXPECT_EQ(main.subTexts[0].GetSize(), 1); // no placeholder left
}

// ---- the create/edit dialog ----

class TemplateEditDialog : public DialogTest {};

// A snapshot of the edit dialog's controls, taken while it runs because its windows are gone once
// DoModal returns.
struct EditState {
    bool deleteOn, fontOn, horzOn, lineOn, lineRightChecked;
    int horz, vert, x;
};

EditState ReadEdit(HWND d) {
    auto on = [d](int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; };
    EditState s{};
    s.deleteOn = on(1008);
    s.fontOn = on(1007);
    s.horzOn = on(22017);
    s.lineOn = on(1011);
    s.lineRightChecked = SendMessage(GetDlgItem(d, 1011), BM_GETCHECK, 0, 0) == BST_CHECKED;
    // Combo selections are zero-based, with CB_ERR (-1) for none.
    s.horz = int(SendMessage(GetDlgItem(d, 22017), CB_GETCURSEL, 0, 0));
    s.vert = int(SendMessage(GetDlgItem(d, 22018), CB_GETCURSEL, 0, 0));
    // The 32-bit query returns negative positions such as -15 intact.
    s.x = int(SendMessage(GetDlgItem(d, 1017), UDM_GETPOS32, 0, 0));
    return s;
}

// One run adds a string, adds a line, deletes the line and adds a second string. Snapshots are
// taken at the start and after each of the first three steps.
TEST_F(TemplateEditDialog, NewStringsAndLinesAndTheirSpins) {
    EditState start{}, string{}, line{}, afterDelete{};
    // The notification carries the position before the step and the step itself. (25, 1) asks for
    // 26 and (24, 3) for 27, both beyond the limit of 25, so the second string ends at exactly 25.
    auto spinX = [](int pos, int delta) {
        return respond::Call([pos, delta](HWND d) {
            NMUPDOWN step{};
            step.hdr.hwndFrom = GetDlgItem(d, 1017);
            step.hdr.idFrom = 1017;
            step.hdr.code = UDN_DELTAPOS;
            step.iPos = pos;
            step.iDelta = delta;
            SendMessage(d, WM_NOTIFY, 1017, LPARAM(&step));
        });
    };
    // The first spin step acts on the line, which is then deleted, so only the last step can show
    // in the result.
    script->For(kEditTemplate,
                {respond::Call([&](HWND d) { start = ReadEdit(d); }), respond::Click(1006),
                 respond::Call([&](HWND d) { string = ReadEdit(d); }), respond::Click(1020),
                 respond::Call([&](HWND d) { line = ReadEdit(d); }), spinX(25, 1), respond::Click(1008),
                 respond::Call([&](HWND d) { afterDelete = ReadEdit(d); }), respond::Click(1006),
                 spinX(24, 3), respond::Click(IDOK)});
    hvc::CTemplateEditDlg dlg;
    dlg.m_Template = Template('S');
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(start.deleteOn);
    EXPECT_FALSE(start.fontOn);
    EXPECT_TRUE(string.deleteOn);
    EXPECT_TRUE(string.fontOn);
    EXPECT_TRUE(string.horzOn);
    EXPECT_FALSE(string.lineOn);
    EXPECT_EQ(string.horz, 0);
    EXPECT_EQ(string.vert, 2);
    EXPECT_EQ(string.x, -15);
    EXPECT_TRUE(line.lineOn);
    EXPECT_TRUE(line.lineRightChecked);
    EXPECT_FALSE(line.fontOn);
    EXPECT_EQ(line.x, 15);
    // Delete is off again although the first string is still there, so deleting the line does not
    // pass the selection on to it.
    EXPECT_FALSE(afterDelete.deleteOn);
    // OK: the main symbol first again, its two strings without placeholders,
    // the second moved right as far as the spin goes.
    ASSERT_EQ(dlg.m_Template.GetSize(), 1);
    const CMTXElement& main = dlg.m_Template[0];
    EXPECT_EQ(main.code, 'S');
    ASSERT_EQ(main.subTexts.GetSize(), 2);
    // The first string keeps its starting offset: the spin steps moved only what was selected at
    // the time.
    EXPECT_EQ(main.subTexts[0].offset.x, -15.0);
    EXPECT_EQ(main.subTexts[1].offset.x, 25.0);
    EXPECT_EQ(main.subTexts[1].offset.y, -25.0);
    for (int i = 0; i < 2; ++i) {
        // The one element left is the line start.
        EXPECT_EQ(main.subTexts[i].GetSize(), 1);
        EXPECT_EQ(main.subTexts[i].alignment, 8);
        EXPECT_EQ(main.subTexts[i].ruleSide, hvc::MTX_RULE_NONE);
    }
}

} // namespace template_dialogs_test
