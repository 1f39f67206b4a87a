/*
 * Runs the line, fill, text and symbol attribute dialogs through scripted sessions and checks the
 * bundles and change masks they leave behind. A test prepares a dialog object or a bundle, queues
 * actions with script->For under the template id that will be shown, and only then opens the
 * dialog, because the modal call returns after the script has closed it. Functions given to
 * respond::Call run while the dialog is open and can copy window state into locals for checks made
 * later. Errors are read back from the fixture's host as message ids and detail texts.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "DialogFixture.h"
#include <drawcore/Fonts.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Metrics.h>
#include <platform/ui/Window.h>
#include <widgetry/AttribDlgs.h>
#include <widgetry/LocalUtil.h>

namespace {

using namespace plat;
using widgetry_test::DialogTest;
using widgetry_test::ItemText;

// The detail texts of the reports so far.
std::vector<std::string> ReportedTexts(widgetry_test::WidgetryHost& host) {
    // Takes the calls that ReportedIds leaves out, those with flag 0x4000. A detail call without a
    // message is dropped, so the two lists need not have equal lengths.
    std::vector<std::string> texts;
    for (const auto& c : host.Caller().Errors().Calls())
        if ((c.flags & 0x4000) && c.message)
            texts.push_back(*c.message);
    return texts;
}

// The height a dialog has when it ends just above `control`.
int HeightAbove(HWND dialog, int control) {
    RECT window, item;
    GetWindowRect(dialog, &window);
    GetWindowRect(GetDlgItem(dialog, control), &item);
    // Both rectangles are in screen coordinates, so the dialog's position cancels out. With the
    // window top at 100, the control top at 300 and a frame of 3, the result is 200 + 3 + 1 = 204.
    return (item.top - window.top) + GetSystemMetrics(SM_CYDLGFRAME) + 1;
}

int HeightOf(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    return r.bottom - r.top;
}

bool Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != 0;
}

// ---- line ----

struct WidthCase {
    const char* name;
    int units;
    // An entry above the limit, with or without a unit behind the number.
    const char* tooWide;
    // The exact detail text of the refusal, with the limit given in the case's own unit.
    const char* limits;
    // Has to come to 250 thousandths of an inch in every case: 0.25 inch directly, and 0.635 cm /
    // 2.54 = 0.25 inch.
    const char* good;
};

class LineWidthTest : public DialogTest, public testing::WithParamInterface<WidthCase> {};

// The script types a width over the limit, notes the bundle, presses OK and finds the dialog still
// open, then types a valid width and presses OK again. One refusal is therefore expected, although
// OK is pressed twice.
TEST_P(LineWidthTest, AWideLineIsIgnoredWhileTypingAndRefusedOnOK) {
    const WidthCase& c = GetParam();
    hvc::SetPageUnits(c.units);
    hvc::CLineAttribDlg dlg;
    dlg.m_pTable = &hvc::Globals().lineStyleTable;
    hvc::InitLineBundle(dlg.m_Line, 0, 0, 10);
    host.Caller().Errors().Script({1});
    int widthWhileTyping = -1, maskWhileTyping = -1;
    bool stayedOpen = false;
    // The whole text at once: typed key by key, its leading digit is a width of its own.
    script->For(17819,
                {respond::Call([&](HWND d) {
                     SetDlgItemText(d, 1070, c.tooWide);
                     widthWhileTyping = dlg.m_Line.width;
                     maskWhileTyping = dlg.m_nChangedMask;
                 }),
                 respond::Click(IDOK), respond::Call([&](HWND d) { stayedOpen = IsWindowVisible(d) != 0; }),
                 respond::Text(1070, c.good), respond::Click(IDOK)});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // The page units are a global setting and not part of the dialog, so they go back to 1 as soon
    // as it has closed.
    hvc::SetPageUnits(1);
    // 10 is the width given to InitLineBundle; text over the limit must change neither it nor the
    // mask.
    EXPECT_EQ(widthWhileTyping, 10);
    EXPECT_EQ(maskWhileTyping, 0);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{17845});
    EXPECT_EQ(ReportedTexts(host), std::vector<std::string>{c.limits});
    EXPECT_EQ(dlg.m_Line.width, 250);
    EXPECT_EQ(dlg.m_nChangedMask, 0x10);
}

// Both limits are the same length, as 0.5 inch is 1.27 cm. The refused entries lie a little above
// it: 0.6 inch, and 1.6 cm, which is about 0.63 inch.
const WidthCase kWidths[] = {
    {"Inches", 1, "0.6", "值必须 >= 0 且 <= 0.5", "0.25"},
    {"Centimetres", 2, "1.6 cm", "值必须 >= 0 且 <= 1.27", "0.635"},
};

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(LineDialog, LineWidthTest, testing::ValuesIn(kWidths),
                         [](const testing::TestParamInfo<WidthCase>& info) { return info.param.name; });

class LineDialogTest : public DialogTest {};

TEST_F(LineDialogTest, WithoutEndStylesTheDialogEndsAboveTheirGroup) {
    hvc::LINEBUNDLE line;
    hvc::InitLineBundle(line, 0xFF, 0, 20);
    // The starting values disagree with each other and with the expectations, so the test cannot
    // pass if the script's function never runs.
    int height = 0, expected = -1;
    bool groupEnabled = true, listEnabled = true;
    // GetLineAttributes brings up template 21030, while a CLineAttribDlg opened directly in these
    // tests uses 17819. Actions queued under the other id would not meet this dialog.
    script->For(21030, {respond::Call([&](HWND d) {
                            height = HeightOf(d);
                            expected = HeightAbove(d, 1073);
                            groupEnabled = Enabled(d, 1073);
                            listEnabled = Enabled(d, 1077);
                        }),
                        respond::Click(IDOK)});
    // The null last argument means no end styles, which is what shortens the dialog. The result is
    // the change mask, 0 after an untouched OK.
    EXPECT_EQ(hvc::GetLineAttributes(line, nullptr, nullptr), 0);
    EXPECT_EQ(height, expected);
    EXPECT_FALSE(groupEnabled);
    EXPECT_FALSE(listEnabled);
    const Shown* shown = LastShown(21030);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->result, IDOK);
    EXPECT_EQ(shown->Control(1068), nullptr) << "the form without a style button";
}

// A scale of 0 is refused with report 17838 and the dialog stays open, so the script can enter a
// second value and press OK again. That value is tiny but positive, which shows that zero itself
// is refused and not merely small numbers.
TEST_F(LineDialogTest, EndStylesAreEditedAndAZeroScaleIsRefused) {
    hvc::LINEBUNDLE line;
    hvc::InitLineBundle(line, 0, 0, 20);
    hvc::LINEENDSTYLE ends{1, 2, 1.0};
    host.Caller().Errors().Script({1});
    std::vector<std::string> startItems;
    script->For(21030, {respond::Call([&](HWND d) {
                            for (int i = 0; i < 5; ++i) {
                                char text[32] = {};
                                // The message copies without knowing the buffer's size, so the
                                // buffer has to exceed the longest entry; four Chinese characters
                                // take 12 bytes in UTF-8.
                                SendDlgItemMessage(d, 1074, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
                                startItems.push_back(text);
                            }
                        }),
                        respond::Select(1077, "双箭头"), respond::Text(1075, "0"), respond::Click(IDOK),
                        respond::Text(1075, "1e-300"), respond::Click(IDOK)});
    EXPECT_EQ(hvc::GetLineAttributes(line, nullptr, &ends), 0x20);
    EXPECT_EQ(startItems, (std::vector<std::string>{"无", "简单箭头", "填充箭头", "三角箭头", "双箭头"}));
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{17838});
    EXPECT_EQ(ends.startStyle, 1);
    // The style is the entry's place in the list counted from 0, and the double arrow comes fifth.
    // The start style keeps its 1 because the script touches only the end list and the scale.
    EXPECT_EQ(ends.endStyle, 4);
    EXPECT_DOUBLE_EQ(ends.endSize, 1e-300) << "the dialog takes any normal double";
}

// The black columns of a row and the black rows of a column of a window.
struct Extent {
    // Both stay -1 when no black pixel is found.
    int first = -1, last = -1;
};

// With row set, walks along x at height `at`, otherwise along y at column `at`. Just the first and
// last black pixel are kept, so a gap between them goes unnoticed.
Extent BlackAlong(HWND hwnd, bool row, int at) {
    RECT r;
    GetClientRect(hwnd, &r);
    HDC dc = GetDC(hwnd);
    Extent e;
    const int n = row ? r.right : r.bottom;
    for (int i = 0; i < n; ++i) {
        const COLORREF c = row ? GetPixel(dc, i, at) : GetPixel(dc, at, i);
        if (c == RGB(0, 0, 0)) {
            if (e.first < 0)
                e.first = i;
            e.last = i;
        }
    }
    ReleaseDC(hwnd, dc);
    return e;
}

// At 96 pixels per inch a width of w thousandths is MulDiv(w, 96, 1000)
// pixels, and the line's ends sit half that (rounded up) plus two pixels in
// from the sample's sides, so its ink stops two pixels short of them.
TEST_F(LineDialogTest, TheSampleLineIsScaledToTheScreenAndKeptOffTheSides) {
    // MulDiv rounds to the nearest pixel: 100 * 96 / 1000 = 9.6 gives 10, 250 gives exactly 24,
    // and 500 gives 48, more than the sample's height.
    const struct {
        int16_t width;
        int pixels; // rows of ink down the middle; 0: taller than the sample
    } cases[] = {{100, 10}, {250, 24}, {500, 0}};
    for (const auto& c : cases) {
        hvc::CLineAttribDlg dlg;
        dlg.m_pTable = &hvc::Globals().lineStyleTable;
        hvc::InitLineBundle(dlg.m_Line, 0, 0, c.width);
        Extent across, down;
        int width = 0, height = 0;
        script->For(17819, {respond::Call([&](HWND d) {
                                HWND sample = GetDlgItem(d, 1072);
                                // Makes the sample paint now; the pixels read below would
                                // otherwise depend on whether its paint message had already been
                                // handled.
                                UpdateWindow(sample);
                                RECT r;
                                GetClientRect(sample, &r);
                                width = r.right;
                                height = r.bottom;
                                across = BlackAlong(sample, true, hvc::MidPoint(0, r.bottom));
                                down = BlackAlong(sample, false, r.right / 2);
                            }),
                            respond::Click(IDCANCEL)});
        ASSERT_EQ(dlg.DoModal(), IDCANCEL);
        SCOPED_TRACE(c.width);
        // Leaves room for the widest line. At 48 pixels its ends sit 24 + 2 = 26 pixels in from
        // each side, 52 together, so above 60 there is still a line between them.
        ASSERT_GT(width, 60);
        EXPECT_EQ(across.first, 2);
        // Columns count from 0, so two free columns on the right put the last ink at width - 3. In
        // a sample 100 wide the ink runs from 2 to 97.
        EXPECT_EQ(across.last, width - 3);
        if (c.pixels > 0) {
            EXPECT_EQ(down.last - down.first + 1, c.pixels);
        } else {
            // Allows one free row at the top and one at the bottom. A sample without ink has -1 in
            // both fields and fails the second check.
            EXPECT_LE(down.first, 1);
            EXPECT_GE(down.last, height - 2);
        }
    }
}

TEST_F(LineDialogTest, APickedStyleIsCopiedAndTheMaskRestartsAtEachOpening) {
    hvc::CLineAttribDlg dlg;
    dlg.m_pTable = &hvc::Globals().lineStyleTable;
    hvc::InitLineBundle(dlg.m_Line, 0, 1000, 10);
    script->For(17819, {respond::Call([&](HWND) {
                            EXPECT_EQ(dlg.m_nChangedMask, 0) << "the button's own notice is forgotten";
                            // The new colour and its notice are two separate calls here, whereas
                            // the style is picked in one call. Together they must leave exactly 1
                            // | 8 in the mask.
                            dlg.m_ColorButton.SetColor(RGB(255, 0, 0));
                            dlg.m_ColorButton.SendNotification(1);
                            dlg.m_StyleButton.SetStyle(1000, true);
                        }),
                        respond::Click(IDOK)});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nChangedMask, 1 | 8);
    EXPECT_EQ(dlg.m_Line.color, RGB(255, 0, 0));
    // The name comes from the [Line Styles] entry of the fixture's attribute text, so the dialog
    // has looked the style up and copied its item, not just kept a number.
    EXPECT_STREQ(dlg.m_StyleItem.name, "Long Dash");
}

// ---- fill ----

class FillDialogTest : public DialogTest {};

// The bundle starts with pattern -1. Picking a colour alone has to move it to -2, solid, which is
// why the mask holds two bits after a single pick.
TEST_F(FillDialogTest, AColourPickedUnderNoPatternMakesItSolid) {
    hvc::CFillAttribDlg dlg;
    dlg.m_pTable = &hvc::Globals().fillPatternTable;
    hvc::InitFillBundle(dlg.m_Fill, 0, 0xFFFFFF, 1, -1, 1.0f);
    script->For(17820, {respond::Call([&](HWND) {
                            dlg.m_ForeButton.SetColor(RGB(0, 0, 255));
                            dlg.m_ForeButton.SendNotification(1);
                        }),
                        respond::Click(IDOK)});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nChangedMask, 1 | 8);
    EXPECT_EQ(dlg.m_Fill.pattern, -2);
    EXPECT_EQ(dlg.m_Fill.foreColor, RGB(0, 0, 255));
}

struct PatternCase {
    const char* name;
    int pattern;
    // Expected state of check box 1096, as IsDlgButtonChecked returns it.
    int checked;
    bool boxEnabled, scaleEnabled;
};

class FillPatternKindTest : public DialogTest, public testing::WithParamInterface<PatternCase> {};

TEST_P(FillPatternKindTest, ThePatternDecidesTheBackgroundBoxAndTheScale) {
    const PatternCase& c = GetParam();
    hvc::CFillAttribDlg dlg;
    dlg.m_pTable = &hvc::Globals().fillPatternTable;
    // Starts from a scale of 2.5, so that a pattern without a scale has something to reset: the
    // field has to read "1" afterwards.
    hvc::InitFillBundle(dlg.m_Fill, 0, 0xFFFFFF, 2, -2, 2.5f);
    int checked = -1;
    bool box = false, scale = false, spin = false;
    std::string scaleText;
    script->For(17820, {respond::Call([&](HWND d) {
                            // The pattern is set while the dialog is open and the controls are
                            // read straight after, so they must follow the pick at once and not
                            // wait for OK.
                            dlg.m_PatternButton.SetPattern(c.pattern, true);
                            checked = int(IsDlgButtonChecked(d, 1096));
                            box = Enabled(d, 1096);
                            scale = Enabled(d, 22047);
                            spin = Enabled(d, 22048);
                            scaleText = ItemText(d, 22047);
                        }),
                        respond::Click(IDOK)});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(checked, c.checked);
    EXPECT_EQ(box, c.boxEnabled);
    EXPECT_EQ(scale, c.scaleEnabled);
    EXPECT_EQ(spin, c.scaleEnabled);
    EXPECT_EQ(dlg.m_nChangedMask & 0x10, 0) << "resetting the scale is not a change of it";
    if (!c.scaleEnabled) {
        EXPECT_EQ(scaleText, "1");
    }
}

// The fixture's table: 0 a bitmap, 1 a vector, 2 a hatch entry.
const PatternCase kPatterns[] = {
    {"BitmapChecksAndDisablesTheBox", 0, 1, false, false},
    {"VectorEnablesBoth", 1, 1, true, true},
    {"StockHatchEnablesTheBoxOnly", -3, 1, true, false},
    {"SolidHasNoBackground", -2, 0, false, false},
};

// Shows each case under its own name in the test output, where GoogleTest would otherwise print an
// index.
INSTANTIATE_TEST_SUITE_P(FillDialog, FillPatternKindTest, testing::ValuesIn(kPatterns),
                         [](const testing::TestParamInfo<PatternCase>& info) { return info.param.name; });

TEST_F(FillDialogTest, DialogsWithoutTheirTablesAreInternalErrors) {
    host.Caller().Errors().Script({1});
    // The error is thrown from the initialisation; the framework catches it
    // there and the dialog comes up regardless.
    script->For(17820, {respond::Click(IDCANCEL)});
    script->For(17810, {respond::Click(IDCANCEL)});
    // Also copes with an exception that does get out of DoModal. Framework exceptions are thrown
    // by pointer and freed with their own Delete, not with the delete operator.
    auto run = [](CDialog& dlg) {
        try {
            dlg.DoModal();
        } catch (CException* e) {
            e->Delete();
        }
    };
    hvc::CFillAttribDlg fill;
    run(fill);
    hvc::CLineFillDlg both;
    // Only the line table is left unset here, so one missing table out of two is enough for the
    // report. The first dialog has no table at all.
    both.m_pFillTable = &hvc::Globals().fillPatternTable;
    run(both);
    EXPECT_EQ(host.ReportedIds(), (std::vector<uint16_t>{17836, 17836}));
}

TEST_F(FillDialogTest, TheLineAndFillDialogKeepsTwoMasks) {
    hvc::CLineFillDlg dlg;
    dlg.m_pFillTable = &hvc::Globals().fillPatternTable;
    dlg.m_pLineTable = &hvc::Globals().lineStyleTable;
    dlg.m_strTitle = "Area";
    hvc::InitLineBundle(dlg.m_Line, 0, 0, 10);
    // Pattern 1 is the vector entry of the fixture's table, the kind whose scale can be edited;
    // under a bitmap or a stock hatch the scale field is disabled.
    hvc::InitFillBundle(dlg.m_Fill, 0, 0xFFFFFF, 2, 1, 1.0f);
    script->For(17810, {respond::Text(1103, "0.05"), respond::Text(1106, "2.5"), respond::Check(1099, 0),
                        respond::Click(IDOK)});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // Both masks contain 0x10 with different meanings, the width for the line and the scale for
    // the fill, so they cannot be merged into one. The fill's 4 comes from clearing the background
    // box.
    EXPECT_EQ(dlg.m_nLineChangedMask, 0x10);
    EXPECT_EQ(dlg.m_nFillChangedMask, 0x10 | 4);
    // 0.05 inch in thousandths.
    EXPECT_EQ(dlg.m_Line.width, 50);
    EXPECT_FLOAT_EQ(dlg.m_Fill.scale, 2.5f);
    EXPECT_EQ(dlg.m_Fill.bkMode, 1);
    const Shown* shown = LastShown(17810);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->caption, "Area");
}

// Emptied while typing: the width reads as 0 and is taken, the scale
// field is not a number and changes nothing.
TEST_F(FillDialogTest, AnEmptiedWidthIsZeroAndAnEmptiedScaleNothing) {
    hvc::CLineFillDlg dlg;
    dlg.m_pFillTable = &hvc::Globals().fillPatternTable;
    dlg.m_pLineTable = &hvc::Globals().lineStyleTable;
    hvc::InitLineBundle(dlg.m_Line, 0, 0, 30);
    hvc::InitFillBundle(dlg.m_Fill, 0, 0xFFFFFF, 2, 1, 2.5f);
    int width = -1, lineMask = -1, fillMask = -1;
    float scale = 0;
    script->For(17810, {respond::Call([&](HWND d) {
                            SetDlgItemText(d, 1103, "");
                            SetDlgItemText(d, 1106, "");
                            // Read before Cancel is pressed, so the values show what the typing
                            // alone did to the bundles.
                            width = dlg.m_Line.width;
                            scale = dlg.m_Fill.scale;
                            lineMask = dlg.m_nLineChangedMask;
                            fillMask = dlg.m_nFillChangedMask;
                        }),
                        respond::Click(IDCANCEL)});
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(width, 0);
    // Going from 30 to 0 counts as a change of the width, while the fill mask below has to stay
    // empty.
    EXPECT_EQ(lineMask, 0x10);
    EXPECT_FLOAT_EQ(scale, 2.5f);
    EXPECT_EQ(fillMask, 0);
}

// ---- text ----

class TextDialogTest : public DialogTest {};

TEST_F(TextDialogTest, WithoutATextItEndsAboveTheTextLine) {
    hvc::FONTBUNDLE font;
    hvc::CFontTable fonts;
    // A height of 10.5 goes in and has to come out unchanged, since OK is pressed without an edit.
    hvc::InitFontBundle(font, 0, 0, 10.5, 0);
    hvc::FONTITEM face{"Arial", 0, 0};
    fonts.Add(face, false);
    int height = 0, expected = -1;
    bool textEnabled = true;
    script->For(17818, {respond::Call([&](HWND d) {
                            height = HeightOf(d);
                            expected = HeightAbove(d, 1085);
                            textEnabled = Enabled(d, 1089);
                        }),
                        respond::Click(IDOK)});
    hvc::GetTextAttributes(font, fonts, nullptr, true, false, false);
    EXPECT_EQ(height, expected);
    EXPECT_FALSE(textEnabled);
    // The dialog is gone by now, so caption and visibility come from the responder's record.
    // Control gives null for an id that was not on the dialog, hence the assertion before each
    // use.
    const Shown* shown = LastShown(17818);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->caption, "文本属性");
    ASSERT_NE(shown->Control(1086), nullptr);
    EXPECT_TRUE(shown->Control(1086)->visible);
    ASSERT_NE(shown->Control(1087), nullptr);
    EXPECT_FALSE(shown->Control(1087)->visible) << "the second alignment is not offered";
    EXPECT_DOUBLE_EQ(font.height, 10.5);
}

TEST_F(TextDialogTest, WithATextItIsCaptionedTextAndTheTextHasTheFocus) {
    hvc::CFontAttribDlg dlg;
    plat::CString text("first");
    // Setting the pointer is what turns on the text line. The edited text is written back through
    // it, so the string has to outlive the dialog.
    dlg.m_pText = &text;
    bool focused = false;
    // The focus is noted by the first action, before the script has touched a control.
    script->For(17818, {respond::Call([&](HWND d) { focused = GetFocus() == GetDlgItem(d, 1089); }),
                        respond::Text(1089, "second"), respond::Click(IDOK)});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(focused);
    EXPECT_EQ(std::string(text), "second");
    EXPECT_EQ(dlg.m_nChangedMask & 0x200, 0x200);
    const Shown* shown = LastShown(17818);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->caption, "Text");
}

TEST_F(TextDialogTest, TheSizeIsTakenOnlyWhenTheFieldWasEdited) {
    const struct {
        const char* typed; // null: not edited
        double expected;
    } cases[] = {{nullptr, 10.123456789}, {"10.5", 10.5}};
    for (const auto& c : cases) {
        hvc::CFontAttribDlg dlg;
        // So many decimals would reveal a height that had been read back from a shortened display
        // text instead of being left alone.
        dlg.m_FontBundle.height = 10.123456789;
        std::vector<ResponderAction> actions;
        if (c.typed != nullptr)
            actions.push_back(respond::Text(1079, c.typed));
        actions.push_back(respond::Click(IDOK));
        script->For(17818, actions);
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_DOUBLE_EQ(dlg.m_FontBundle.height, c.expected) << (c.typed ? c.typed : "not edited");
        // Bit 0x80 marks an edited size and has to be absent when nothing was typed.
        EXPECT_EQ((dlg.m_nChangedMask & 0x80) != 0, c.typed != nullptr);
    }
}

TEST_F(TextDialogTest, StylesToggleTheirFlagsAndTheFaceJoinsTheTable) {
    hvc::CFontAttribDlg dlg;
    hvc::CFontTable fonts;
    dlg.m_pFontTable = &fonts;
    // Bold is on at first, so the script covers both directions: it clears box 1081 and sets box
    // 1084.
    dlg.m_FontBundle.flags = 0x10; // bold
    std::vector<std::string> faces;
    script->For(17818, {respond::Call([&](HWND d) {
                            const int n = int(SendDlgItemMessage(d, 1078, CB_GETCOUNT, 0, 0));
                            for (int i = 0; i < n; ++i) {
                                char text[64] = {};
                                SendDlgItemMessage(d, 1078, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
                                faces.push_back(text);
                            }
                        }),
                        respond::Check(1081, 0), respond::Check(1084, 1), respond::Select(1087, "#2"),
                        respond::Click(IDOK)});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // Within these four bits 0x10 must be gone and 0x80 present, with the two between them
    // untouched.
    EXPECT_EQ(dlg.m_FontBundle.flags & 0xF0, 0x80);
    // The alignment is a two-bit field above the lowest two bits. With flags 0x88, shifting by 2
    // gives 0x22, and & 3 leaves 2, the entry picked with "#2".
    EXPECT_EQ((dlg.m_FontBundle.flags >> 2) & 3, 2);
    EXPECT_EQ(dlg.m_nChangedMask, 4 | 0x20 | 2);
    EXPECT_EQ(std::set<std::string>(faces.begin(), faces.end()).size(), faces.size()) << "each face once";
    // The list may be empty where no faces are found, and then there is no face to look for in the
    // table.
    if (!faces.empty()) {
        ASSERT_EQ(fonts.GetCount(), 1);
        // The bundle refers to its face by index. The table was empty before, so the face that
        // joins it has index 0.
        EXPECT_EQ(dlg.m_FontBundle.font, 0);
        EXPECT_STREQ(fonts.GetAt(0).face, dlg.m_FontItem.face);
    }
}

// ---- symbol ----

class SymbolDialogTest : public DialogTest {};

TEST_F(SymbolDialogTest, TheBuiltInSetSelectsTheDefaultEntry) {
    for (int withDefault : {1, 0}) {
        hvc::CMarkerAttribDlg dlg;
        dlg.m_bDefaultEntry = uint8_t(withDefault);
        // A combo box without a selection answers -1, so -2 still tells a script that never ran
        // from an empty selection.
        int selection = -2;
        std::string text;
        script->For(17817, {respond::Call([&](HWND d) {
                                selection = int(SendDlgItemMessage(d, 1059, CB_GETCURSEL, 0, 0));
                                char buffer[64] = {};
                                SendDlgItemMessage(d, 1059, CB_GETLBTEXT, WPARAM(selection), LPARAM(buffer));
                                text = buffer;
                            }),
                            respond::Click(IDCANCEL)});
        dlg.DoModal();
        // With the default entry its text must be the selected one, wherever it stands in the
        // list; without it the first entry is selected.
        if (withDefault)
            EXPECT_EQ(text, "默认符号");
        else
            EXPECT_EQ(selection, 0);
    }
}

TEST_F(SymbolDialogTest, ADoubleClickOnASymbolClosesWithOK) {
    hvc::CMarkerAttribDlg dlg;
    // No OK is queued, so the dialog has to close by itself on the double click.
    script->For(17817, {respond::Call([&](HWND d) {
                    HWND table = GetDlgItem(d, 1061);
                    RECT r;
                    GetClientRect(table, &r);
                    POINT p{r.right / 10 * 3, r.bottom / 8 * 3};
                    // The point is worked out in the table's client coordinates, but injected
                    // input is placed on the screen.
                    ClientToScreen(table, &p);
                    InjectClick(VK_LBUTTON, p);
                    // A second click at the same point straight after the first is what makes a
                    // double click.
                    InjectClick(VK_LBUTTON, p);
                })});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_NE(dlg.m_nChangedMask & 2, 0);
    EXPECT_EQ(dlg.m_Marker.symbolSet, -1);
}

} // namespace
