/*
 * Exercises the owner-drawn attribute buttons: their drawing, the notices they send to the parent,
 * and the palettes they open. Place puts a button on the fixture's parent window and subclasses
 * it; the test then initialises it and sends it keys or clicks. A palette runs modally inside that
 * keystroke or click, so its answers are queued on the script, by dialog template, beforehand.
 * Afterwards the tests read the button's value, the recorded dialogs and the notices, which Take
 * returns and empties.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ControlTest.h"
#include <platform/gdi/Device.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Responder.h>
#include <widgetry/AttribButtons.h>
#include <widgetry/Palettes.h>

namespace {

namespace respond = plat::respond;
using plat::HWND;
using widgetry_test::Notice;

constexpr int kButton = 30;
// The palette tests step through these entries with the arrow keys, so reordering them changes
// what a scripted pick returns.
constexpr const char* kButtonAttrib = "[Colors]\nBlack=0 0 0\nRed=255 0 0\nGreen=0 255 0\nWhite=255 255 255\n"
                                      "[Line Styles]\nDash=100 50\n"
                                      "[Fill Patterns]\nSolid=#-2\nBits=ff 00 ff 00 ff 00 ff 00\n";

class ButtonTest : public widgetry_test::ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_TRUE(host.Init(kButtonAttrib));
        host.Caller().Errors().Clear();
        // Turns a failure reported by the scripted responder into a failure of the running test.
        script->OnFailure([](const std::string& report) { ADD_FAILURE() << report; });
    }
    void TearDown() override {
        // One test shrinks the screen to 400 by 300; resetting here keeps that from reaching the
        // next test even when it fails midway.
        plat::SetScreenConfig(plat::ScreenConfig{});
        ControlTest::TearDown();
    }
    // An owner-drawn button of the parent, subclassed by `button`.
    HWND Place(plat::CWnd& button, int x = 20, int y = 20, int cx = 60, int cy = 24, int id = kButton) {
        // For a child window the menu argument carries the control id, which is the id seen in the
        // notices.
        HWND hwnd = plat::CreateWindowEx(
            0, "BUTTON", "", plat::WS_CHILD | plat::WS_VISIBLE | plat::BS_OWNERDRAW, x, y, cx, cy, parent_,
            reinterpret_cast<plat::HMENU>(uintptr_t(id)), instance_, nullptr);
        EXPECT_NE(hwnd, nullptr);
        EXPECT_TRUE(button.SubclassWindow(hwnd));
        return hwnd;
    }
    // Passing no rectangle and FALSE makes this a pure query: the pending paint stays pending, so
    // it can be asked repeatedly.
    bool NeedsPaint(HWND hwnd) { return plat::GetUpdateRect(hwnd, nullptr, plat::FALSE) != 0; }
    static void Press(HWND hwnd, int vk) { plat::SendMessage(hwnd, plat::WM_KEYDOWN, plat::WPARAM(vk), 1); }

    // Declared before `scope`, which is initialised from it; members are built in declaration
    // order.
    std::shared_ptr<plat::ScriptResponder> script = std::make_shared<plat::ScriptResponder>();
    plat::ScopedResponder scope{script};
};

TEST_F(ButtonTest, ADropButtonDrawsItsArrowBesideTheContent) {
    hvc::CColorButton button;
    HWND hwnd = Place(button);
    button.Initialize(0x00FF00, 7);
    // The colour button's Initialize does not redraw by itself, so the paint has to be requested.
    plat::InvalidateRect(hwnd, nullptr, plat::TRUE);
    // Content: 4..55 x 4..19 inside the raised edge; the arrow's rows start
    // at x = 55 - 8, y = (19 + 4 - 4) / 2.
    const plat::COLORREF text = plat::GetSysColor(plat::COLOR_BTNTEXT);
    struct Row {
        int y, first, last;
    };
    // The start is x = 55 - 8 = 47 and y = 19 / 2 = 9 in whole numbers. Each row loses a pixel at
    // both ends: 7, 5, 3, then 1 wide, the tip at (50,12). Testing the pixels just outside each
    // end pins the width too.
    for (Row r : {Row{9, 47, 53}, Row{10, 48, 52}, Row{11, 49, 51}, Row{12, 50, 50}}) {
        EXPECT_EQ(Pixel(hwnd, r.first, r.y), text) << "row " << r.y;
        EXPECT_EQ(Pixel(hwnd, r.last, r.y), text) << "row " << r.y;
        EXPECT_NE(Pixel(hwnd, r.first - 1, r.y), text) << "row " << r.y;
        EXPECT_NE(Pixel(hwnd, r.last + 1, r.y), text) << "row " << r.y;
    }
    EXPECT_EQ(Pixel(hwnd, 20, 12), 0x00FF00u) << "the swatch left of the arrow";
    EXPECT_NE(Pixel(hwnd, 46, 12), 0x00FF00u) << "the swatch ends at content right - 10";
    Save(hwnd, "colorbutton");
    EXPECT_TRUE(host.ReportedIds().empty());
}

TEST_F(ButtonTest, SettersNotifyAndRedrawAsEachButtonDoes) {
    hvc::CColorButton colour;
    hvc::CFillPatternButton pattern;
    hvc::CLineStyleButton style;
    HWND c = Place(colour, 10, 10, 60, 24, 31), p = Place(pattern, 10, 40, 60, 24, 32),
         s = Place(style, 10, 70, 60, 24, 33);
    // Painting now and discarding the notices so far leaves a clean start, so what follows comes
    // from the Initialize calls.
    plat::UpdateAllWindows();
    Take();
    colour.Initialize(0x0000FF, 1);
    pattern.Initialize(-2, hvc::Globals().fillPatternTable, 2);
    style.Initialize(0, hvc::Globals().lineStyleTable, 3);
    EXPECT_FALSE(NeedsPaint(c));
    EXPECT_FALSE(NeedsPaint(p)) << "the pattern button's Initialize does not redraw";
    EXPECT_TRUE(NeedsPaint(s)) << "the line style button's does";
    // No notice comes from id 31: the colour button's Initialize stays silent while the other two
    // report.
    EXPECT_EQ(Take(), (std::vector<Notice>{{32, 1, 0}, {33, 1, 0}}));
    plat::UpdateAllWindows();
    // Both values equal the current ones. The second argument decides about redrawing alone; the
    // notice is sent either way.
    pattern.SetPattern(-2, true);
    style.SetStyle(0, false);
    EXPECT_TRUE(NeedsPaint(p));
    EXPECT_FALSE(NeedsPaint(s));
    EXPECT_EQ(Take(), (std::vector<Notice>{{32, 1, 0}, {33, 1, 0}})) << "unchanged values notify too";
    colour.SetColor(0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(colour.GetColor(), 0);
    EXPECT_EQ(colour.ParentID(), 1u);
}

TEST_F(ButtonTest, NoneAndInvisibleAreCaptions) {
    hvc::CFillPatternButton pattern;
    hvc::CLineButton line;
    hvc::CLineStyleButton style;
    HWND p = Place(pattern, 10, 10, 80, 24, 31), l = Place(line, 10, 40, 80, 24, 32),
         s = Place(style, 10, 70, 80, 24, 33);
    pattern.Initialize(-1, hvc::Globals().fillPatternTable, 0);
    hvc::LINEBUNDLE invisible;
    hvc::InitLineBundle(invisible, 0, 5, 0);
    line.SetLine(invisible, hvc::Globals().lineStyleTable);
    style.Initialize(5, hvc::Globals().lineStyleTable, 0);
    Save(parent_, "buttons-captions");
    // The test font draws every glyph as a box: some text-coloured pixel
    // lies on the content's middle row.
    const plat::COLORREF text = plat::GetSysColor(plat::COLOR_BTNTEXT);
    for (HWND hwnd : {p, l, s}) {
        int found = 0;
        for (int x = 4; x < 60; ++x)
            found += Pixel(hwnd, x, 12) == text;
        EXPECT_GT(found, 0);
    }
    EXPECT_TRUE(host.ReportedIds().empty());
}

TEST_F(ButtonTest, DrawingWithoutATableIsAnInternalError) {
    hvc::CLineButton line;
    Place(line);
    plat::UpdateAllWindows();
    // An error raised while painting shows up as a report and does not reach the test, whereas a
    // direct DoDropDown throws to its caller. The list is therefore compared before the second
    // button is placed.
    EXPECT_EQ(host.ReportedIds(), (std::vector<uint16_t>{17836}));
    hvc::CFillPatternButton pattern;
    Place(pattern, 100, 20, 60, 24, kButton + 1);
    EXPECT_TRUE(widgetry_test::Raises<plat::CUserException>([&] { pattern.DoDropDown(); }));
}

TEST_F(ButtonTest, ASpaceOrAClickOpensThePaletteAndAPickNotifies) {
    hvc::CColorButton button;
    HWND hwnd = Place(button);
    button.Initialize(0, 0);
    // Colour 0 places the palette on Black; Right moves to Red and Space picks it. The second
    // round opens on Red, so the same two keys yield Green.
    script->For(hvc::kColorPaletteTemplate, {respond::Key("Right"), respond::Key("Space")});
    Press(hwnd, plat::VK_RETURN);
    EXPECT_TRUE(script->Record().empty()) << "only Space opens it";
    Press(hwnd, plat::VK_SPACE);
    ASSERT_EQ(script->Record().size(), 1u);
    EXPECT_EQ(script->Record()[0].result, plat::IDOK);
    EXPECT_EQ(button.GetColor(), 0x0000FF) << "Red, right of Black";
    EXPECT_EQ(Take(), (std::vector<Notice>{{kButton, 1, 0}}));
    EXPECT_FALSE(button.IsDropped());

    script->For(hvc::kColorPaletteTemplate, {respond::Key("Right"), respond::Key("Space")});
    Mouse(hwnd, plat::WM_LBUTTONDOWN, 5, 5, plat::MK_LBUTTON);
    ASSERT_EQ(script->Record().size(), 2u);
    EXPECT_EQ(button.GetColor(), 0x00FF00) << "Green";
    EXPECT_EQ(plat::GetCapture(), nullptr) << "the press ended with the palette";
}

TEST_F(ButtonTest, LosingActivationOrAClickBesideTheTableClosesWithoutAPick) {
    hvc::CColorButton button;
    HWND hwnd = Place(button);
    button.Initialize(0x00FF00, 0);
    // Right moves the selection first in both rounds, proving that a moved selection is not taken
    // over unless it is picked.
    script->For(hvc::kColorPaletteTemplate, {respond::Key("Right"), respond::Call([](HWND dlg) {
                                                 plat::SendMessage(dlg, plat::WM_ACTIVATE, plat::WA_INACTIVE,
                                                                   0);
                                             })});
    Press(hwnd, plat::VK_SPACE);
    script->For(hvc::kColorPaletteTemplate, {respond::Key("Right"), respond::Call([](HWND dlg) {
                                                 plat::SendMessage(dlg, plat::WM_LBUTTONDOWN,
                                                                   plat::MK_LBUTTON, plat::MAKELPARAM(1, 1));
                                             })});
    Press(hwnd, plat::VK_SPACE);
    ASSERT_EQ(script->Record().size(), 2u);
    for (const plat::Shown& shown : script->Record()) {
        EXPECT_EQ(shown.result, plat::IDCANCEL);
        EXPECT_FALSE(shown.leftOpen);
    }
    EXPECT_EQ(button.GetColor(), 0x00FF00);
    EXPECT_TRUE(Take().empty());
}

TEST_F(ButtonTest, ThePaletteOpensUnderTheButtonOrShiftedOntoTheScreen) {
    plat::SetScreenConfig(plat::ScreenConfig{400, 300, 32, 96});
    struct Case {
        int x, y;
        const char* what;
    };
    // At x = 330 the palette would run past 400, so its left edge becomes 400 minus its width. At
    // y = 260 the button ends 24 lower, at 284 if the parent sits at the origin, and a palette
    // taller than the 16 pixels left goes above it.
    for (Case c : {Case{20, 20, "under"}, Case{330, 20, "left"}, Case{20, 260, "above"}}) {
        hvc::CColorButton button;
        HWND hwnd = Place(button, c.x, c.y, 60, 24);
        button.Initialize(0, 0);
        plat::CRect box;
        // The rectangle is read by a step because the palette's window exists only while the modal
        // call runs.
        script->For(hvc::kColorPaletteTemplate,
                    {respond::Call([&](HWND dlg) { plat::GetWindowRect(dlg, &box); }), respond::Key("Esc")});
        Press(hwnd, plat::VK_SPACE);
        plat::CRect b;
        plat::GetWindowRect(hwnd, &b);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(box.left, std::min(int(b.left), 400 - box.Width()));
        EXPECT_EQ(box.top, b.bottom + box.Height() > 300 ? b.top - box.Height() : b.bottom);
        EXPECT_TRUE(box.right <= 400 && box.bottom <= 300 && box.left >= 0 && box.top >= 0);
        button.DestroyWindow();
    }
    EXPECT_EQ(script->Record().size(), 3u);
}

TEST_F(ButtonTest, TheCustomButtonOfAPatternPaletteIsOffForStockPatterns) {
    hvc::CFillPatternButton button;
    HWND hwnd = Place(button);
    hvc::CFillPatternTable own;
    button.Initialize(-2, own, 0);
    std::vector<bool> enabled;
    auto look = [&](HWND dlg) { enabled.push_back(plat::IsWindowEnabled(plat::GetDlgItem(dlg, 1035)) != 0); };
    // The first look sees solid, the button's current pattern; Left moves to Bits and the second
    // look finds the custom button enabled. Space then copies Bits into the button's empty table,
    // so the pick is answered with index 0.
    script->For(hvc::kPatternPaletteTemplate,
                {respond::Call(look), respond::Key("Left"), respond::Call(look), respond::Key("Space")});
    Press(hwnd, plat::VK_SPACE);
    EXPECT_EQ(enabled, (std::vector<bool>{false, true})) << "solid was appended as 纯色; Bits is left of it";
    EXPECT_EQ(button.GetPattern(), 0) << "the bitmap joined the button's table";
    ASSERT_EQ(own.GetCount(0), 1);
    EXPECT_STREQ(own.GetAt(0).GetNamePtr(), "Bits");
    const plat::Shown& shown = script->Record().at(0);
    ASSERT_NE(shown.Control(1033), nullptr);
    EXPECT_EQ(shown.Control(1033)->text, "纯色") << "the labels as the palette opened";
    ASSERT_NE(shown.Control(1036), nullptr);
    EXPECT_EQ(shown.Control(1036)->text, "Type: Stock");
}

TEST_F(ButtonTest, TheLineStylePaletteAnswersInTheButtonsTerms) {
    hvc::CLineStyleButton button;
    HWND hwnd = Place(button);
    hvc::CLineStyleTable own;
    button.Initialize(0, own, 0);
    // Drops the notice from Initialize, leaving the pick's notice as the one to be compared.
    Take();
    script->For(hvc::kLineStylePaletteTemplate, {respond::Key("Up"), respond::Key("Space")});
    Press(hwnd, plat::VK_SPACE);
    ASSERT_EQ(script->Record().size(), 1u);
    EXPECT_EQ(script->Record()[0].result, plat::IDOK);
    EXPECT_EQ(button.GetStyle(), 1000) << "the custom Dash, now the button table's first";
    EXPECT_EQ(own.GetCount(), 1);
    EXPECT_EQ(Take(), (std::vector<Notice>{{kButton, 1, 0}}));
    Save(hwnd, "linestylebutton");
}

TEST_F(ButtonTest, TheCustomButtonLeadsPastThePalette) {
    hvc::CColorButton button;
    HWND hwnd = Place(button);
    button.Initialize(0, 0);
    // Two dialogs follow from one key press, each with its own script: clicking 1045 ends the
    // palette with IDCANCEL, then the editor opens and Esc leaves it. Since nothing was chosen,
    // the colour stays 0 and the parent hears nothing.
    script->For(hvc::kColorPaletteTemplate, {respond::Click(1045)});
    script->For(17816, {respond::Key("Esc")});
    Press(hwnd, plat::VK_SPACE);
    ASSERT_EQ(script->Record().size(), 2u);
    EXPECT_EQ(script->Record()[0].result, plat::IDCANCEL);
    EXPECT_EQ(script->Record()[1].templateId, 17816u) << "the colour editor";
    EXPECT_EQ(button.GetColor(), 0);
    EXPECT_TRUE(Take().empty());
}

} // namespace
