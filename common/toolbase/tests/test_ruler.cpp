#include <toolbase/Ruler.h>

#include <limits>
#include <string>

#include "WindowTest.h"

using namespace plat;

namespace {

// A horizontal ruler 400 x 20 pixels whose parent maps 10 logical units to
// a pixel: major ticks every 100 pixels, one logical pixel P = 10 and the
// depth D = 210.
class Ruler : public tbwin::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_NE(RegisterRuler(instance_), 0);
        tbwin::FrameHook() = [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message != 60)
                return false;
            if (wParam == RULER_NOTIFY_MAPPING) {
                HDC dc = reinterpret_cast<HDC>(lParam);
                SetMapMode(dc, MM_ANISOTROPIC);
                SetWindowExtEx(dc, 10, 10, nullptr);
                SetViewportExtEx(dc, 1, 1, nullptr);
                ++mappings_;
            } else {
                notes_.push_back(std::to_string(wParam) + " " + std::to_string(lParam));
            }
            return true;
        };
        ruler_ = Make("HV_Ruler", 60, 0, 100, 400, 20, RULER_HORIZONTAL);
        ASSERT_NE(ruler_, nullptr);
        UpdateAllWindows();
    }
    void TearDown() override {
        DestroyWindow(ruler_);
        WindowTest::TearDown();
        UnregisterClass("HV_Ruler", instance_);
    }
    // The length of the tick at column x: black pixels up from the bottom.
    int TickLength(int x) {
        UpdateAllWindows();
        int n = 0;
        while (n < 20 && GetWindowPixel(ruler_, x, 19 - n) == tbwin::kBlack)
            ++n;
        return n;
    }
    bool InkIn(int x0, int x1, int y0, int y1) {
        UpdateAllWindows();
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (GetWindowPixel(ruler_, x, y) == tbwin::kBlack)
                    return true;
        return false;
    }
    HWND ruler_ = nullptr;
    int mappings_ = 0;
    std::vector<std::string> notes_;
};

TEST_F(Ruler, EighthsByDefault) {
    Save(ruler_, "ruler_8");
    EXPECT_GT(mappings_, 0);
    // A tick of length n runs up from the bottom edge (one pixel below the
    // client area) over n logical units, its end left out.
    EXPECT_EQ(TickLength(100), 20); // major: the whole depth, 210
    EXPECT_EQ(TickLength(150), 15); // halves: 3/4, 158 up to 4.2 pixels
    EXPECT_EQ(TickLength(125), 9);  // quarters: 1/2, 105 up to 9.5
    EXPECT_EQ(TickLength(113), 4);  // eighths at 112.5: 1/4, 53 up to 14.7
    EXPECT_EQ(TickLength(105), 0);
    EXPECT_TRUE(InkIn(60, 99, 0, 8)); // "1.00" just left of the tick
    EXPECT_FALSE(InkIn(101, 111, 0, 8));
}

TEST_F(Ruler, TenDivisionsGiveFifthsAndTenths) {
    SendMessage(ruler_, RULER_SETDIVISIONS, 10, 0);
    Save(ruler_, "ruler_10");
    EXPECT_EQ(TickLength(120), 13); // fifths: 2/3, 140 up to 6
    EXPECT_EQ(TickLength(110), 6);  // tenths: 1/3, 70 up to 13
    EXPECT_EQ(TickLength(150), 6);
}

TEST_F(Ruler, FinerLevelsNeedThreePixelsBetweenTheCoarserTicks) {
    // A major interval of 160 units (16 pixels): halves 8 and quarters 4
    // pixels apart get the eighths, 2 pixels apart.
    const double ticks[2] = {0.0, 160.0};
    SendMessage(ruler_, RULER_SETTICKS, 0, reinterpret_cast<LPARAM>(ticks));
    EXPECT_EQ(TickLength(2), 4);
    // At 80 units the quarters stand 2 pixels apart: no eighths.
    const double closer[2] = {0.0, 80.0};
    SendMessage(ruler_, RULER_SETTICKS, 0, reinterpret_cast<LPARAM>(closer));
    EXPECT_EQ(TickLength(2), 9);
    EXPECT_EQ(TickLength(1), 0);
}

TEST_F(Ruler, BadIntervalsDrawNoTicks) {
    for (double major :
         {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const double ticks[2] = {0.0, major};
        SendMessage(ruler_, RULER_SETTICKS, 0, reinterpret_cast<LPARAM>(ticks));
        EXPECT_FALSE(InkIn(0, 400, 0, 20)) << major;
    }
    // Subdivisions far finer than a pixel paint one tick a unit, fast.
    const double ticks[2] = {0.0, 1000.0};
    SendMessage(ruler_, RULER_SETTICKS, 0, reinterpret_cast<LPARAM>(ticks));
    SendMessage(ruler_, RULER_SETDIVISIONS, 1000000001, 0);
    EXPECT_EQ(TickLength(101), 9);
}

TEST_F(Ruler, MarkersMoveAsOneLine) {
    const COLORREF inverted = RGB(63, 63, 63); // white under the light grey brush
    SendMessage(ruler_, RULER_SETMARKER, 0, 500);
    SendMessage(ruler_, RULER_SETMARKER, 0, 700);
    Save(ruler_, "ruler_marker");
    EXPECT_EQ(GetWindowPixel(ruler_, 50, 2), tbwin::kWhite);
    EXPECT_EQ(GetWindowPixel(ruler_, 70, 12), inverted);
    EXPECT_EQ(GetWindowPixel(ruler_, 71, 12), tbwin::kWhite);
    SendMessage(ruler_, RULER_SETMARKER, 0, RULER_NOMARKER);
    EXPECT_EQ(GetWindowPixel(ruler_, 70, 12), tbwin::kWhite);
    SendMessage(ruler_, RULER_SETMARKER, 2, 700); // no such marker
    EXPECT_EQ(GetWindowPixel(ruler_, 70, 12), tbwin::kWhite);
    // A painted ruler shows a set marker over its depth.
    SendMessage(ruler_, RULER_SETMARKER, 1, 700);
    InvalidateRect(ruler_, nullptr, TRUE);
    UpdateAllWindows();
    EXPECT_EQ(GetWindowPixel(ruler_, 70, 12), inverted);
}

TEST_F(Ruler, MousePressesGoToTheParent) {
    SendMessage(ruler_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessage(ruler_, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SendMessage(ruler_, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(notes_, (std::vector<std::string>{"1 1", "2 0", "3 1"}));
}

} // namespace
