/*
 * Drives an HV_Toolbox window with messages and injected mouse input, then checks what its parent
 * receives and which pixels it shows. SetUp builds a box of four bands, 19 pixels high, with
 * commands 1000 to 1003. TakeLog returns the messages sent to the parent, where "WM_COMMAND 0
 * 1002" is the notification code followed by the id. Lit and Pixel read the painted result, so
 * changes that only invalidate the window need UpdateAllWindows first.
 */
#include <toolbase/Toolbox.h>

#include <string>

#include "WindowTest.h"

using namespace plat;

namespace {

class Toolbox : public tbwin::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_NE(RegisterToolbox(instance_), 0);
        box_ = Make("HV_Toolbox", 30, 10, 10, 40, 4 * 19);
        ASSERT_NE(box_, nullptr);
        // The low word is the tool's index and the high word its command. The toolbox takes over
        // the bitmaps and deletes them, so the fixture never does.
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(SendMessage(box_, TOOLBOX_SETTOOL, MAKEWPARAM(i, 1000 + i), LPARAM(Square(i))), 1);
        UpdateAllWindows();
    }
    // The window goes first, because a class cannot be unregistered while one of its windows
    // exists.
    void TearDown() override {
        DestroyWindow(box_);
        WindowTest::TearDown();
        UnregisterClass("HV_Toolbox", instance_);
    }
    // A 12 x 12 bitmap of a grey that tells the tools apart.
    static HBITMAP Square(int i) {
        HDC screen = GetDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 12, 12);
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(RGB(40 * i, 40 * i, 200));
        const RECT r{0, 0, 12, 12};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        // A bitmap can be selected into only one device context at a time, so it must leave this
        // one before the toolbox can draw it.
        SelectObject(dc, old);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return bitmap;
    }
    // Whether tool i shows highlighted: the white right part of its band is
    // inverted.
    bool Lit(int i) { return Pixel(box_, 30, i * 19 + 9) == tbwin::kBlack; }
    void Press(int y) { InjectMouseButton(VK_LBUTTON, true, tbwin::ScreenOf(box_, 10, y)); }
    // The move comes first because the highlight follows mouse moves; the release itself does not
    // set it on a tool.
    void Release(POINT screen) {
        InjectMouseMove(screen);
        InjectMouseButton(VK_LBUTTON, false, screen);
        Pump();
    }
    HWND box_ = nullptr;
};

TEST_F(Toolbox, ReleaseOnAToolSendsItsCommand) {
    // Rows 38 and 56 are the first and last of tool 2, since both give 2 when divided by 19.
    Press(38);
    Release(tbwin::ScreenOf(box_, 20, 56));
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"WM_COMMAND 0 1002"});
    EXPECT_TRUE(Lit(2));
    Save(box_, "toolbox_tool2");
}

TEST_F(Toolbox, ReleaseOutsideRestoresTheFormerTool) {
    SendMessage(box_, WM_COMMAND, 1001, 0);
    EXPECT_TRUE(Lit(1));
    Press(40);
    Pump();
    EXPECT_TRUE(Lit(2));
    EXPECT_FALSE(Lit(1));
    // At x 100 the pointer is beyond the 40 pixel width, so the press is abandoned and tool 1
    // lights up again.
    Release(tbwin::ScreenOf(box_, 100, 40));
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_TRUE(Lit(1));
    EXPECT_FALSE(Lit(2));
    // A release that ends no press sends nothing.
    Release(tbwin::ScreenOf(box_, 20, 45));
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(Toolbox, OwnerCommandsMoveTheHighlight) {
    SendMessage(box_, WM_COMMAND, 1003, 0);
    EXPECT_TRUE(Lit(3));
    SendMessage(box_, WM_COMMAND, 4242, 0); // no tool has it
    EXPECT_TRUE(Lit(3));
    SendMessage(box_, WM_COMMAND, TOOLBOX_NOTOOL, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Lit(i)) << i;
}

TEST_F(Toolbox, DoubleClickNotifiesWithTheToolboxId) {
    SendMessage(box_, WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 5));
    // With no tool highlighted a double click is ignored.
    EXPECT_TRUE(TakeLog().empty());
    SendMessage(box_, WM_COMMAND, 1000, 0);
    SendMessage(box_, WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"WM_COMMAND 1 30"});
}

TEST_F(Toolbox, AToolFarOutGrowsTheTable) {
    HWND tall = Make("HV_Toolbox", 31, 200, 0, 30, 26 * 19);
    EXPECT_EQ(SendMessage(tall, TOOLBOX_SETTOOL, MAKEWPARAM(25, 77), 0), 1);
    // 461 / 19 = 24 hits a slot that was never set and sends command 0; 480 / 19 = 25 hits the new
    // tool and sends 77.
    for (int y : {24 * 19 + 5, 25 * 19 + 5}) {
        SendMessage(tall, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, y));
        SendMessage(tall, WM_LBUTTONUP, 0, MAKELPARAM(5, y));
    }
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"WM_COMMAND 0 0", "WM_COMMAND 0 77"}));
    DestroyWindow(tall);
}

TEST_F(Toolbox, PaintsFramedBevelledCells) {
    SendMessage(box_, TOOLBOX_SETHEIGHT, 0, 0); // counts as 1 pixel: no division by zero
    UpdateAllWindows();
    SendMessage(box_, TOOLBOX_SETHEIGHT, 19, 0);
    Save(box_, "toolbox");
    // Tool 1's cell covers rows 18 to 37: frame at 18, white bevel at 19, shadow at 36 and the
    // frame shared with tool 2 at 37.
    EXPECT_EQ(Pixel(box_, 20, 18), tbwin::kBlack);                // the frame between tools 0 and 1
    EXPECT_EQ(Pixel(box_, 5, 19), tbwin::kWhite);                 // tool 1's bevel, top
    EXPECT_EQ(Pixel(box_, 20, 36), GetSysColor(COLOR_BTNSHADOW)); // and bottom
    EXPECT_EQ(Pixel(box_, 3, 22), RGB(40, 40, 200));              // its bitmap at (+1, +1) inside
}

TEST_F(Toolbox, ADisabledToolboxShowsItsPicturesGreyed) {
    EnableWindow(box_, FALSE);
    UpdateAllWindows();
    // Tool 1's colour has brightness (40*30 + 40*59 + 200*11) / 100 = 57 and tool 0's has 22, so
    // they still differ after blending with the same face grey.
    const COLORREF greyed = Pixel(box_, 3, 22);
    EXPECT_NE(greyed, RGB(40, 40, 200));
    EXPECT_EQ(GetRValue(greyed), GetGValue(greyed));
    EXPECT_EQ(GetGValue(greyed), GetBValue(greyed));
    // Tools stay told apart, and the cells keep their frames.
    EXPECT_NE(Pixel(box_, 3, 3), greyed);
    EXPECT_EQ(Pixel(box_, 20, 18), tbwin::kBlack);
    EnableWindow(box_, TRUE);
    UpdateAllWindows();
    EXPECT_EQ(Pixel(box_, 3, 22), RGB(40, 40, 200));
}

} // namespace
