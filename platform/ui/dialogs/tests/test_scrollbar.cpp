/*
 * Sends mouse and key messages to a horizontal SCROLLBAR control and checks what it tells its
 * owner and where it paints its thumb. The owner's window procedure turns each scroll message into
 * a short string in a global list, which two of the tests compare whole, so order and extra
 * messages count too. The list outlives a test, so the fixture empties it before making the
 * windows.
 */
#include <platform/ui/Controls.h>
#include <platform/ui/Input.h>
#include <platform/ui/ScrollBar.h>
#include <platform/ui/Window.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plat {
namespace {

std::vector<std::string> g_barScrolls;

LRESULT ScrollOwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HSCROLL || message == WM_VSCROLL) {
        // The text is direction, scroll code and position; a missing bar handle adds a suffix that
        // no expected string has.
        g_barScrolls.push_back(std::string(message == WM_HSCROLL ? "H " : "V ") +
                               std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)) +
                               (HWND(lParam) != nullptr ? "" : " no bar"));
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A 100 x 10 bar (arrows 10 wide) of range 0..100 with a page of 10.
class ScrollBarControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_barScrolls.clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = ScrollOwnerProc;
        wc.lpszClassName = "SbOwner";
        ASSERT_NE(RegisterClass(&wc), 0);
        owner_ = CreateWindowEx(0, "SbOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
        bar_ = CreateWindowEx(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 100, 10, owner_,
                              reinterpret_cast<HMENU>(uintptr_t(5)), nullptr, nullptr);
        ASSERT_NE(bar_, nullptr);
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 0, 0};
        SetScrollInfo(bar_, SB_CTL, &si, TRUE);
    }
    void TearDown() override {
        DestroyWindow(owner_);
        UnregisterClass("SbOwner", nullptr);
    }
    void Click(int x) {
        SendMessage(bar_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
        SendMessage(bar_, WM_LBUTTONUP, 0, MAKELPARAM(x, 5));
    }
    HWND owner_ = nullptr;
    HWND bar_ = nullptr;
};

TEST_F(ScrollBarControlTest, ClicksAndKeysTellTheOwner) {
    // The trough runs from 10 to 90 and the thumb covers 10 to 18, so 2 and 97 hit the arrows and
    // 80 pages right. Each click ends with code 8.
    Click(2);
    Click(97);
    Click(80);
    // The last position is 100 - 10 + 1 = 91, with the thumb at 82 to 90, so 20 now pages left.
    // Setting it by call adds nothing to the list.
    SetScrollPos(bar_, SB_CTL, 91, TRUE);
    Click(20);
    SendMessage(bar_, WM_KEYDOWN, VK_HOME, 0);
    SendMessage(bar_, WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(g_barScrolls, (std::vector<std::string>{"H 0 0", "H 8 0", "H 1 0", "H 8 0", "H 3 0", "H 8 0",
                                                      "H 2 0", "H 8 0", "H 6 0", "H 8 0", "H 3 0", "H 8 0"}));
}

TEST_F(ScrollBarControlTest, DraggingTheThumbTracksIt) {
    // Thumb 8 wide at 10 for position 0; the trough's travel is 72.
    SendMessage(bar_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 5));
    // The thumb was caught 2 in from its edge, so it moves to 46, 36 along its travel: 36 * 91 /
    // 72 = 45.5, reported as 45. The release at 200 is held to 91.
    SendMessage(bar_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(48, 5));
    SendMessage(bar_, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
    EXPECT_EQ(g_barScrolls, (std::vector<std::string>{"H 5 45", "H 4 91", "H 8 0"}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ScrollBarControlTest, ItPaintsItsThumbWhereThePositionIs) {
    UpdateAllWindows();
    const COLORREF atStart = GetWindowPixel(bar_, 13, 5);
    SetScrollPos(bar_, SB_CTL, 91, TRUE);
    UpdateAllWindows();
    EXPECT_NE(GetWindowPixel(bar_, 13, 5), atStart) << "the thumb left the start";
    EXPECT_EQ(GetWindowPixel(bar_, 86, 5), atStart) << "and stands at the end";
}

} // namespace
} // namespace plat
