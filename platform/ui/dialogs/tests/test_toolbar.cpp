/*
 * Drives one toolbar through clicks and painting to check that an enabled button sends its command
 * and a disabled one sends nothing. The owner's procedure collects command ids in a global list,
 * compared near the end. The second button is clicked and painted while disabled, then enabled and
 * tried again, so the order of these steps matters.
 */
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Window.h>

#include <gtest/gtest.h>

#include <vector>

namespace plat {
namespace {

std::vector<int> g_toolCommands;

LRESULT ToolOwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        g_toolCommands.push_back(LOWORD(wParam));
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(ToolbarControl, EnabledButtonsSendTheirCommands) {
    g_toolCommands.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = ToolOwnerProc;
    wc.lpszClassName = "TbOwner";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND owner = CreateWindowEx(0, "TbOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
    HWND bar = CreateWindowEx(0, TOOLBARCLASSNAME, "",
                              WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER |
                                  CCS_NOPARENTALIGN | CCS_NORESIZE,
                              0, 0, 96, 24, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(bar, nullptr);
    // A strip of two red and blue 16 x 15 images.
    HDC screen = GetDC(nullptr);
    HBITMAP strip = CreateCompatibleBitmap(screen, 32, 15);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, strip);
    RECT left{0, 0, 16, 15}, right{16, 0, 32, 15};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(mem, &left, red);
    FillRect(mem, &right, blue);
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    // With no module given, the second field is the bitmap's handle itself.
    TBADDBITMAP add{nullptr, uintptr_t(strip)};
    ASSERT_EQ(SendMessage(bar, TB_ADDBITMAP, 2, LPARAM(&add)), 0);
    // The strip goes before UpdateAllWindows is first called, so the colours found below must come
    // from the toolbar's own copy.
    DeleteObject(strip);
    DeleteObject(red);
    DeleteObject(blue);
    // The fields in use are image index, command and state; the second button's state 0 leaves it
    // disabled.
    TBBUTTON buttons[2] = {{0, 70, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
                           {1, 71, 0, TBSTYLE_BUTTON, {}, 0, 0}};
    SendMessage(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 15));
    // Buttons 16 wide put x 5 and 8 in the first, 20 and 24 in the second.
    SendMessage(bar, TB_SETBUTTONSIZE, 0, MAKELPARAM(16, 23));
    ASSERT_TRUE(SendMessage(bar, TB_ADDBUTTONS, 2, LPARAM(buttons)));
    EXPECT_EQ(SendMessage(bar, TB_BUTTONCOUNT, 0, 0), 2);
    EXPECT_FALSE(SendMessage(bar, TB_ISBUTTONENABLED, 71, 0));

    auto click = [&](int x) {
        SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
        SendMessage(bar, WM_LBUTTONUP, 0, MAKELPARAM(x, 5));
    };
    click(5);
    // Still disabled, so this adds nothing; the single 71 expected comes from the later click.
    click(20);
    UpdateAllWindows();
    const COLORREF greyed = GetWindowPixel(bar, 24, 11);
    // The source image is pure blue, so equal red and blue show that it was greyed.
    EXPECT_EQ(GetRValue(greyed), GetBValue(greyed)) << "a disabled image is grey";
    EXPECT_LT(GetRValue(greyed), 200) << "and still seen against the face";
    SendMessage(bar, TB_ENABLEBUTTON, 71, TRUE);
    click(20);
    EXPECT_EQ(g_toolCommands, (std::vector<int>{70, 71}));
    UpdateAllWindows();
    EXPECT_EQ(GetWindowPixel(bar, 8, 11), RGB(255, 0, 0)) << "the first image";
    EXPECT_EQ(GetWindowPixel(bar, 24, 11), RGB(0, 0, 255));
    EXPECT_NE(SendMessage(bar, TB_GETTOOLTIPS, 0, 0), 0);
    // The bar goes with its owner, and the class can be unregistered once no window uses it.
    DestroyWindow(owner);
    UnregisterClass("TbOwner", nullptr);
}

} // namespace
} // namespace plat
