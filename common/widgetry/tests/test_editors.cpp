/*
 * Drives the colour and line-style editor dialogs, and the colour picker with its palette, by
 * scripted input, and checks what they show, return and leave in the colour and line tables. A
 * test prepares a dialog object, queues steps on the script by dialog template or message text,
 * and then calls DoModal, which plays the steps and returns once the dialog closes. The script
 * therefore has to be complete before DoModal. Results come back through the dialog's members,
 * through variables captured by the Call steps, and through the tables in hvc::Globals(), which
 * dialogs within one test share.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogFixture.h"
#include <platform/ui/Controls.h>
#include <platform/ui/ScrollBar.h>
#include <widgetry/Palettes.h>
#include <widgetry/TableEditors.h>

namespace {

namespace respond = plat::respond;
using plat::HWND;
using widgetry_test::ItemText;
using widgetry_test::ReadFile;

// Sends the bar's message straight to the dialog, as a user's click would: the scroll code goes in
// the low word, the position in the high word, and the control's handle in lParam. The position
// matters for the thumb codes, so the other calls leave it at 0.
void Scroll(HWND dialog, int bar, int code, int pos = 0) {
    plat::SendMessage(dialog, plat::WM_HSCROLL, plat::MAKEWPARAM(plat::WORD(code), plat::WORD(pos)),
                      plat::LPARAM(plat::GetDlgItem(dialog, bar)));
}

class EditorTest : public widgetry_test::DialogTest {};

TEST_F(EditorTest, TheColourBarsStepAndShowTheirValues) {
    hvc::CColorEditDlg editor;
    editor.m_Color = 0; // Black
    std::vector<std::string> shown;
    // Joins the text of field 1053 and the position of bar 1050 in one string, so a step passes
    // only if the number shown and the bar agree.
    auto red = [&](HWND dlg) {
        shown.push_back(ItemText(dlg, 1053) + "/" +
                        std::to_string(plat::GetScrollPos(plat::GetDlgItem(dlg, 1050), plat::SB_CTL)));
    };
    // From 0 a page adds 16 and a line left takes 1 away, giving 15. The thumb position 300 is cut
    // to 255, a page left gives 239, and SB_LEFT goes to 0. SB_ENDSCROLL must change nothing, so
    // 0/0 is expected twice.
    script->For(hvc::kColorEditTemplate,
                {respond::Call([](HWND d) { Scroll(d, 1050, plat::SB_PAGERIGHT); }), respond::Call(red),
                 respond::Call([](HWND d) { Scroll(d, 1050, plat::SB_LINELEFT); }), respond::Call(red),
                 respond::Call([](HWND d) { Scroll(d, 1050, plat::SB_THUMBTRACK, 300); }), respond::Call(red),
                 respond::Call([](HWND d) { Scroll(d, 1050, plat::SB_PAGELEFT); }), respond::Call(red),
                 respond::Call([](HWND d) { Scroll(d, 1050, plat::SB_LEFT); }), respond::Call(red),
                 respond::Call([](HWND d) { Scroll(d, 1050, plat::SB_ENDSCROLL); }), respond::Call(red),
                 respond::Key("Esc")});
    ASSERT_EQ(editor.DoModal(), plat::IDCANCEL);
    EXPECT_EQ(shown, (std::vector<std::string>{"16/16", "15/15", "255/255", "239/239", "0/0", "0/0"}));
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{});
}

// Starting from white, a page left on bar 1051 takes green from 255 to 239, which is 0xEF, and bar
// 1052 drops blue to 0. Red sits in the lowest byte of the colour value, which makes the result
// 0x00EFFF.
TEST_F(EditorTest, OkReturnsTheMixedColourAsATableEntry) {
    hvc::CColorEditDlg editor;
    editor.m_Color = 0xFFFFFF;
    script->For(hvc::kColorEditTemplate, {respond::Call([](HWND d) {
                                              Scroll(d, 1051, plat::SB_PAGELEFT);
                                              Scroll(d, 1052, plat::SB_LEFT);
                                          }),
                                          respond::Text(1057, "Mine"), respond::Key("Enter")});
    ASSERT_EQ(editor.DoModal(), plat::IDOK);
    EXPECT_EQ(editor.m_Color, 0x00EFFFu) << "red 255, green 239, blue 0";
    hvc::CColorTable& colours = hvc::Globals().colorTable;
    // The table holds three entries before the dialog runs, so the new one is expected at index 3.
    ASSERT_EQ(colours.GetCount(), 4);
    char name[32];
    colours.GetName(3, name, sizeof name);
    EXPECT_STREQ(name, "Mine");
    EXPECT_EQ(script->Record().size(), 1u) << "OK's own addition asks nothing";
}

// Click 1047 adds the colour while the editor stays open, so Esc then leaves with a changed table
// and the question appears. Cancelling doesn't take the addition back: it stays in the global
// table whatever the answer, and the answer decides whether Attrib.ini gets it.
TEST_F(EditorTest, LeavingAfterAnAddAsksToMakeItPermanent) {
    const std::string before = ReadFile(host.Path("Attrib.ini"));
    struct Case {
        int answer;
        bool written;
    };
    // No has to come first. Its round compares the file with the contents read before the loop,
    // and after the Yes round they would differ.
    for (Case c : {Case{plat::IDNO, false}, Case{plat::IDYES, true}}) {
        hvc::CColorEditDlg editor;
        editor.m_Color = 0;
        script->For(hvc::kColorEditTemplate,
                    {respond::Call([](HWND d) { Scroll(d, 1050, plat::SB_PAGERIGHT); }),
                     respond::Text(1057, "Dark Red"), respond::Click(1047), respond::Key("Esc")});
        script->ForText("Make color table changes permanent?", {respond::Answer(c.answer)});
        ASSERT_EQ(editor.DoModal(), plat::IDCANCEL);
        EXPECT_EQ(editor.m_bChanged, 1);
        const std::string after = ReadFile(host.Path("Attrib.ini"));
        EXPECT_EQ(after.find("Dark Red") != std::string::npos, c.written) << c.answer;
        if (!c.written) {
            EXPECT_EQ(after, before);
        }
    }
    char name[32];
    hvc::Globals().colorTable.GetName(3, name, sizeof name);
    EXPECT_STREQ(name, "Dark Red") << "the addition stays in memory; the second found it";
    // Both rounds add the same name, yet the count is 4 and not 5, because the second round meets
    // the entry the first one left.
    EXPECT_EQ(hvc::Globals().colorTable.GetCount(), 4);
}

TEST_F(EditorTest, DashFieldsMakeNormalisedStyles) {
    struct Case {
        std::vector<const char*> fields;
        bool valid;
        std::vector<int16_t> dashes;
    };
    // Lengths are kept in thousandths, so 0.050 becomes 50. Two equal lengths shrink to one, and
    // an odd list of three is made even by repeating its last length: 100, 50, 25 becomes 100, 50,
    // 25, 25. A zero or a text that is no number ends the list, so the 0.200 behind a zero is
    // dropped. A list that ends at its first field is no style.
    const Case cases[] = {
        {{"0.100", "0.050"}, true, {100, 50}},
        {{"0.100"}, true, {100}},
        {{"0.100", "0.100"}, true, {100}},
        {{"0.100", "0.050", "0.025"}, true, {100, 50, 25, 25}},
        {{"0.100", "0.050", "0", "0.200"}, true, {100, 50}},
        {{"0"}, false, {}},
        {{"0.100", "abc"}, true, {100}},
    };
    hvc::CLineStyleTable own;
    hvc::CLineStyleEditDlg editor;
    editor.m_pTable = &own;
    std::vector<std::string> failed;
    script->For(
        hvc::kLineStyleEditTemplate,
        {respond::Call([&](HWND d) {
             for (const Case& c : cases) {
                 // The ten fields have the ids 1013, 1015 and so on up to 1031. Those beyond the
                 // case's list are set to 0, which also wipes what the previous case left in the
                 // same open dialog.
                 for (int k = 0; k < 10; ++k)
                     plat::SetDlgItemText(d, 1013 + 2 * k, k < int(c.fields.size()) ? c.fields[k] : "0");
                 hvc::LINEITEM item;
                 const bool valid = editor.GetItem(item, true);
                 std::vector<int16_t> dashes(item.dash, item.dash + item.count);
                 // The dashes are compared for the refused case too, so GetItem must leave count
                 // at 0 there. Failures are gathered and reported after the dialog has closed.
                 if (valid != c.valid || dashes != c.dashes)
                     failed.push_back(std::string(c.fields[0]) + " ... " + std::to_string(c.fields.size()));
             }
         }),
         respond::Key("Esc")});
    editor.DoModal();
    // The message is evaluated only when the expectation fails, so front() isn't called on an
    // empty vector.
    EXPECT_TRUE(failed.empty()) << failed.front();
}

// The third field holds the zero and stays enabled, so it can still be filled in. The seven after
// it are disabled, since a zero ends the list.
TEST_F(EditorTest, AZeroFieldClosesTheFieldsAfterIt) {
    hvc::CLineStyleTable own;
    hvc::CLineStyleEditDlg editor;
    editor.m_pTable = &own;
    std::vector<bool> enabled;
    script->For(hvc::kLineStyleEditTemplate,
                {respond::Text(1013, "0.1"), respond::Text(1015, "0.05"), respond::Text(1017, "0"),
                 respond::Call([&](HWND d) {
                     for (int k = 0; k < 10; ++k)
                         enabled.push_back(plat::IsWindowEnabled(plat::GetDlgItem(d, 1013 + 2 * k)));
                 }),
                 respond::Key("Esc")});
    editor.DoModal();
    EXPECT_EQ(enabled,
              (std::vector<bool>{true, true, true, false, false, false, false, false, false, false}));
}

TEST_F(EditorTest, BadDashesAreToldWhileTyping) {
    struct Case {
        const char* text;
        uint16_t message;
    };
    // An empty text and a lone minus sign are no numbers and give 17839. The text 40 is a number,
    // but 40 times 1000 is 40000, above the 32767 that a 16-bit dash can hold, and gives 17845.
    for (Case c : {Case{"", 17839}, Case{"-", 17839}, Case{"40", 17845}}) {
        hvc::CLineStyleTable own;
        hvc::CLineStyleEditDlg editor;
        editor.m_pTable = &own;
        // Zeroed so that the check of dash[1] means something: if the length 40000 were stored in
        // 16 bits, it would show up there as -25536.
        hvc::LINEITEM item{};
        bool valid = true;
        script->For(hvc::kLineStyleEditTemplate,
                    {respond::Text(1013, "0.1"), respond::Text(1015, c.text),
                     respond::Call([&](HWND) { valid = editor.GetItem(item, true); }), respond::Key("Esc")});
        // Drops the previous round's messages. The list must then hold exactly one id, so neither
        // GetItem nor the closing of the dialog may report the same field again.
        host.Caller().Errors().Clear();
        editor.DoModal();
        EXPECT_EQ(host.ReportedIds(), (std::vector<uint16_t>{c.message})) << "'" << c.text << "'";
        // For the two texts that are no numbers either result of GetItem is accepted here; the
        // length that is too large must be refused.
        EXPECT_FALSE(valid && c.message == 17845) << "a length beyond the 16-bit slots is no style";
        EXPECT_EQ(item.dash[1], 0) << "nothing wrapped";
    }
}

TEST_F(EditorTest, OkAddsTheStyleToTheCallersTable) {
    hvc::CLineStyleTable own;
    hvc::CLineStyleEditDlg editor;
    editor.m_pTable = &own;
    editor.m_nStyle = 0;
    std::vector<bool> buttons;
    script->For(hvc::kLineStyleEditTemplate,
                {respond::Call([&](HWND d) {
                     // Read before any typing, so the states belong to style 0, with which the
                     // dialog opened.
                     for (int id : {1007, 1010, 1008})
                         buttons.push_back(plat::IsWindowEnabled(plat::GetDlgItem(d, id)) != 0);
                 }),
                 respond::Text(1013, "0.2"), respond::Text(1015, "0.1"), respond::Text(1011, "Mine"),
                 respond::Key("Enter")});
    ASSERT_EQ(editor.DoModal(), plat::IDOK);
    EXPECT_EQ(buttons, (std::vector<bool>{false, false, false})) << "solid: no length, a stock style";
    ASSERT_EQ(own.GetCount(), 1);
    // The style number handed back for the entry at index 0 of the caller's table is 1000, so the
    // index alone is not the style number.
    EXPECT_EQ(editor.m_nStyle, 1000);
    EXPECT_STREQ(own.GetAt(0).name, "Mine");
    EXPECT_EQ(own.GetAt(0).count, 2);
    EXPECT_EQ(script->Record().size(), 1u) << "nothing changed in the global table";
}

TEST_F(EditorTest, AddAndRemoveChangeTheGlobalLineTable) {
    hvc::CLineStyleTable own;
    hvc::CLineStyleEditDlg editor;
    editor.m_pTable = &own;
    editor.m_nStyle = 0;
    int afterAdd = 0, afterRemove = 0;
    bool keyboardKept = false;
    std::vector<bool> buttons;
    // The first Call runs between the two clicks, the one moment when the added entry is both
    // present and selected. The second runs after Remove and sees the table and the keyboard focus
    // as the click left them.
    script->For(hvc::kLineStyleEditTemplate,
                {respond::Text(1013, "0.3"), respond::Text(1011, "Long"), respond::Click(1007),
                 respond::Call([&](HWND d) {
                     afterAdd = hvc::Globals().lineStyleTable.GetCount();
                     for (int id : {1007, 1010, 1008})
                         buttons.push_back(plat::IsWindowEnabled(plat::GetDlgItem(d, id)) != 0);
                 }),
                 respond::Click(1008), respond::Call([&](HWND) {
                     afterRemove = hvc::Globals().lineStyleTable.GetCount();
                     // A focus on a disabled control would not take the keys, and the Esc that
                     // follows has to reach the dialog.
                     keyboardKept = plat::GetFocus() != nullptr && plat::IsWindowEnabled(plat::GetFocus());
                 }),
                 respond::Key("Esc")});
    script->ForText("Make line table changes permanent?", {respond::Answer(plat::IDNO)});
    ASSERT_EQ(editor.DoModal(), plat::IDCANCEL);
    EXPECT_EQ(afterAdd, 3) << "Long Dash, the stock solid, Long";
    EXPECT_EQ(buttons, (std::vector<bool>{true, true, true})) << "a custom entry is selected";
    EXPECT_EQ(afterRemove, 2);
    EXPECT_TRUE(keyboardKept) << "the greyed Remove button passed the focus on, so Esc closes";
}

TEST_F(EditorTest, TheLineEditorNeedsACallerTable) {
    // m_pTable is left unset on purpose, which the dialog must answer with message 17836.
    hvc::CLineStyleEditDlg editor;
    script->For(hvc::kLineStyleEditTemplate, {respond::Key("Esc")});
    editor.DoModal();
    EXPECT_EQ(host.ReportedIds(), (std::vector<uint16_t>{17836}));
    // Entries that the provoked error left in the fixture's list are expected in this test, so
    // they are dropped at its end.
    failures.clear();
}

TEST_F(EditorTest, TheColourSelectionTakesThePalettesPick) {
    hvc::CColorSelectDlg select;
    select.m_Color = 0;
    // Space opens the palette from within the selection dialog, so the palette's script runs to
    // its end before the click on OK. In the palette, Right moves on from black to red and Space
    // picks it.
    script->For(hvc::kColorSelectTemplate, {respond::Key("Space"), respond::Click(plat::IDOK)});
    script->For(hvc::kColorPaletteTemplate, {respond::Key("Right"), respond::Key("Space")});
    ASSERT_EQ(select.DoModal(), plat::IDOK);
    EXPECT_EQ(select.m_bChanged, 1);
    EXPECT_EQ(select.m_Color, 0x0000FFu) << "Red";
}

TEST_F(EditorTest, ThePalettesCustomButtonOpensTheEditor) {
    hvc::CColorSelectDlg select;
    select.m_Color = 0;
    script->For(hvc::kColorSelectTemplate, {respond::Key("Space"), respond::Click(plat::IDOK)});
    // Three dialogs are nested here. The palette's script has no step after the click on 1045, so
    // once the editor is confirmed the palette has to close by itself and hand the colour on to
    // the selection dialog.
    script->For(hvc::kColorPaletteTemplate, {respond::Click(1045)});
    script->For(hvc::kColorEditTemplate, {respond::Call([](HWND d) { Scroll(d, 1052, plat::SB_RIGHT); }),
                                          respond::Text(1057, "Blue"), respond::Key("Enter")});
    ASSERT_EQ(select.DoModal(), plat::IDOK);
    // SB_RIGHT takes bar 1052 to 255. Blue is the third byte, so 255 there reads 0xFF0000.
    EXPECT_EQ(select.m_Color, 0xFF0000u);
    EXPECT_EQ(select.m_bChanged, 1);
}

} // namespace
