/*
 * Drives the HV_Button window class with injected mouse and keyboard input and checks what it
 * paints, what it sends and what it hands its parent. The fixture hooks the frame's messages, so a
 * WM_DRAWITEM request is both recorded in items_ and answered with a flood of one ink, and the
 * tests read pixels back to see how far that ink was let through. Whether the button is down is
 * read from its painted bevel, not asked of the window. SetUp ends by emptying the message log, so
 * a test sees only what its own steps caused.
 */
#include <toolbase/Button.h>

#include <string>
#include <vector>

#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>

#include "WindowTest.h"

using namespace plat;

namespace {

constexpr int kId = 50;
// The clip test takes this colour to mean "the parent painted here", so nothing the button paints
// itself may use it.
constexpr COLORREF kFaceInk = RGB(250, 0, 250);

// A 60 x 30 button whose parent paints the face magenta over everything
// it is offered, so that the clip shows.
class Button : public tbwin::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_NE(RegisterButton(instance_), 0);
        tbwin::FrameHook() = [this](HWND, UINT message, WPARAM, LPARAM lParam) {
            if (message != WM_DRAWITEM)
                return false;
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            // Stored by value, because lParam points to data that is good only while the message
            // is handled. The copy's hDC is stale afterwards; read only the plain fields.
            items_.push_back(*item);
            HBRUSH brush = CreateSolidBrush(kFaceInk);
            // Far larger than the 60 x 30 button on every side, so where the ink stops is decided
            // by the clip on the DC and not by this rectangle.
            const RECT all{-100, -100, 500, 500};
            FillRect(item->hDC, &all, brush);
            DeleteObject(brush);
            return true;
        };
        button_ = Make("HV_Button", kId, 20, 20, 60, 30);
        ASSERT_NE(button_, nullptr);
        UpdateAllWindows();
        // Taken last, so that nothing logged during creation and the first paint ends up in the
        // first comparison of a test.
        TakeLog();
    }
    void TearDown() override {
        // The window goes before its class: UnregisterClass fails while a window of the class
        // still exists.
        DestroyWindow(button_);
        WindowTest::TearDown();
        UnregisterClass("HV_Button", instance_);
    }
    // The bevel's outer left line: white released, the face colour pressed.
    bool LooksPressed() { return Pixel(button_, 1, 10) == GetSysColor(COLOR_BTNFACE); }
    // Takes client coordinates of the button. The pointer is moved first so that the press or
    // release happens at that point, and the queue is pumped so that the button has reacted before
    // the caller looks at pixels or the log.
    void Mouse(bool down, int x, int y) {
        const POINT p = tbwin::ScreenOf(button_, x, y);
        InjectMouseMove(p);
        InjectMouseButton(VK_LBUTTON, down, p);
        Pump();
    }
    void MoveTo(int x, int y) {
        InjectMouseMove(tbwin::ScreenOf(button_, x, y));
        Pump();
    }
    HWND button_ = nullptr;
    std::vector<DRAWITEMSTRUCT> items_;
};

// The steps form one continuous session, each starting from the state the last one left, so they
// cannot be reordered. A press at (10, 10) dragged to x = 100, beyond the width of 60, shows
// released; back at (30, 20) it shows pressed again, and only the release there sends the command.
TEST_F(Button, ClicksLikeAPushButton) {
    struct Step {
        const char* what;
        int action; // 0 move, 1 press, 2 release, 3 space down, 4 space up
        int x, y;
        bool pressed;
        // What is logged during this step alone, since TakeLog empties the log each time.
        std::vector<std::string> log;
    };
    const std::vector<Step> steps = {
        {"press", 1, 10, 10, true, {}},
        {"out", 0, 100, 10, false, {}},
        {"back in", 0, 30, 20, true, {}},
        {"release inside", 2, 30, 20, false, {"WM_COMMAND 0 50"}},
        {"release without a press", 2, 30, 20, false, {}},
        {"press again", 1, 10, 10, true, {}},
        {"out again", 0, 100, 10, false, {}},
        {"release outside", 2, 100, 10, false, {}},
        {"space down", 3, 0, 0, true, {}},
        {"mouse moves do not count", 0, 100, 100, true, {}},
        {"space up", 4, 0, 0, false, {"WM_COMMAND 0 50"}},
        {"space up again", 4, 0, 0, false, {}},
    };
    for (const Step& step : steps) {
        switch (step.action) {
        case 0:
            MoveTo(step.x, step.y);
            break;
        case 1:
        case 2:
            Mouse(step.action == 1, step.x, step.y);
            break;
        default:
            SendMessage(button_, step.action == 3 ? WM_KEYDOWN : WM_KEYUP, VK_SPACE, 0);
            break;
        }
        EXPECT_EQ(LooksPressed(), step.pressed) << step.what;
        EXPECT_EQ(TakeLog(), step.log) << step.what;
    }
    // A capture kept after the last release would go on drawing mouse input to the button.
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetFocus(), button_);
    // Other keys do nothing.
    EXPECT_EQ(SendMessage(button_, WM_KEYDOWN, VK_RETURN, 0), 0);
    EXPECT_FALSE(LooksPressed());
}

TEST_F(Button, DefaultButtonHasASecondFrame) {
    EXPECT_EQ(SendMessage(button_, WM_GETDLGCODE, 0, 0), 0x2020);
    EXPECT_EQ(Pixel(button_, 1, 10), tbwin::kWhite);
    EXPECT_NE(Pixel(button_, 0, 0), tbwin::kBlack); // the corner is left out
    EXPECT_EQ(Pixel(button_, 1, 0), tbwin::kBlack);
    // The last argument, 1, asks for a redraw, so the pixels can be read without invalidating
    // first. The extra frame pushes the bevel in by one pixel: x = 1 turns from white to black and
    // the white line moves to x = 2.
    SendMessage(button_, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
    EXPECT_EQ(SendMessage(button_, WM_GETDLGCODE, 0, 0), 0x2010);
    EXPECT_EQ(Pixel(button_, 1, 10), tbwin::kBlack);
    EXPECT_EQ(Pixel(button_, 2, 10), tbwin::kWhite);
    Save(button_, "button_default");
    SendMessage(button_, BM_SETSTYLE, BS_PUSHBUTTON, 1);
    EXPECT_EQ(SendMessage(button_, WM_GETDLGCODE, 0, 0), 0x2020);
    EXPECT_EQ(Pixel(button_, 1, 10), tbwin::kWhite);
}

TEST_F(Button, TheParentDrawsTheFaceInsideTheClip) {
    struct Case {
        const char* what;
        bool def, pressed, disabled, focused;
        UINT state;
        RECT face;
    };
    // The face is the 60 x 30 client area less 7 pixels on each side, {7, 7, 53, 23}, or less 8
    // with the default frame.
    const Case cases[] = {
        {"plain", false, false, false, false, 0, {7, 7, 53, 23}},
        {"default", true, false, false, false, 0, {8, 8, 52, 22}},
        {"pressed", false, true, false, false, ODS_SELECTED, {7, 7, 53, 23}},
        {"disabled", false, false, true, false, ODS_DISABLED, {7, 7, 53, 23}},
        {"focused", false, false, false, true, ODS_FOCUS, {7, 7, 53, 23}},
    };
    for (const Case& c : cases) {
        // All four properties are set in each round, because the window keeps whatever the
        // previous case gave it.
        SendMessage(button_, BM_SETSTYLE, c.def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, 0);
        SendMessage(button_, BM_SETSTATE, c.pressed, 0);
        EnableWindow(button_, !c.disabled);
        SetFocus(c.focused ? button_ : frame_);
        // Cleared after the state changes, which may paint on their own; the forced repaint below
        // must then yield exactly one request.
        items_.clear();
        InvalidateRect(button_, nullptr, TRUE);
        UpdateWindow(button_);
        ASSERT_EQ(items_.size(), 1u) << c.what;
        const DRAWITEMSTRUCT& item = items_[0];
        EXPECT_EQ(item.CtlType, ODT_BUTTON) << c.what;
        EXPECT_EQ(item.CtlID, UINT(kId)) << c.what;
        EXPECT_EQ(item.itemAction, ODA_DRAWENTIRE) << c.what;
        EXPECT_EQ(item.itemState, c.state) << c.what;
        EXPECT_EQ(item.hwndItem, button_) << c.what;
        EXPECT_EQ(item.rcItem.left, c.face.left) << c.what;
        EXPECT_EQ(item.rcItem.bottom, c.face.bottom) << c.what;
        EXPECT_EQ(Pixel(button_, c.face.left, c.face.top), kFaceInk) << c.what;
        // Right and bottom are exclusive: for the plain face x = 6 and x = 53 must be free of ink,
        // while row 22 is still inside.
        EXPECT_NE(Pixel(button_, c.face.left - 1, c.face.top), kFaceInk) << c.what;
        EXPECT_NE(Pixel(button_, c.face.right, c.face.bottom - 1), kFaceInk) << c.what;
    }
    EnableWindow(button_, TRUE);
}

TEST_F(Button, FocusRectangleComesAndGoes) {
    SetFocus(frame_);
    // The resting colour is sampled rather than fixed. At x = 5 the point lies left of the face,
    // which starts at 7, so the parent's ink cannot hide the change.
    const COLORREF before = Pixel(button_, 5, 11);
    SetFocus(button_);
    EXPECT_NE(Pixel(button_, 5, 11), before);
    Save(button_, "button_focused");
    SetFocus(frame_);
    EXPECT_EQ(Pixel(button_, 5, 11), before);
}

} // namespace
