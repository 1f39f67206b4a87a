/*
 * Sends GAUGE_ messages to an HV_Gauge window and judges the result by the pixels it paints. The
 * Gauge fixture registers the window class, makes one gauge 200 pixels wide and 20 high, and
 * removes both after the test. A test changes the gauge by message, then reads single pixels or
 * searches a span of columns for a colour. GaugeBar runs the same fixture over a table of ranges
 * and positions.
 */
#include <toolbase/Gauge.h>

#include <cstring>

#include "WindowTest.h"

using namespace plat;

namespace {

class Gauge : public tbwin::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_NE(RegisterGauge(instance_), 0);
        gauge_ = Make("HV_Gauge", 100, 10, 10, 200, 20);
        ASSERT_NE(gauge_, nullptr);
    }
    // The window goes before its class, because a class cannot be unregistered while one of its
    // windows exists.
    void TearDown() override {
        DestroyWindow(gauge_);
        WindowTest::TearDown();
        UnregisterClass("HV_Gauge", instance_);
    }
    // The colours of the bar's first and last columns, taken on the top
    // row where the text never reaches.
    std::pair<COLORREF, COLORREF> Ends() { return {Pixel(gauge_, 0, 0), Pixel(gauge_, 199, 0)}; }
    // Whether a colour appears in the text's row inside [x0, x1).
    bool RowHas(int x0, int x1, COLORREF colour) {
        // Pending painting must be done first, or the pixels would show the state before the last
        // message.
        plat::UpdateAllWindows();
        for (int y = 0; y < 20; ++y)
            for (int x = x0; x < x1; ++x)
                if (GetWindowPixel(gauge_, x, y) == colour)
                    return true;
        return false;
    }
    HWND gauge_ = nullptr;
};

TEST_F(Gauge, RegistersOncePerModule) {
    EXPECT_NE(RegisterGauge(instance_), 0);
    WNDCLASS wc{};
    ASSERT_TRUE(GetClassInfo(instance_, "HV_Gauge", &wc));
    EXPECT_EQ(wc.style, CS_HREDRAW | CS_VREDRAW);
    EXPECT_EQ(wc.cbWndExtra, int(sizeof(void*)));
    EXPECT_EQ(wc.lpfnWndProc, &GaugeWndProc);
}

struct BarCase {
    const char* name;
    WPARAM range;
    WPARAM position;
    int filledUpTo; // the first column of the empty part, 200 for none
};
void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.name;
}

class GaugeBar : public Gauge, public ::testing::WithParamInterface<BarCase> {};

// The filled part reaches split + 1, split = width * position / range.
TEST_P(GaugeBar, FillsInProportion) {
    const BarCase& c = GetParam();
    SendMessage(gauge_, GAUGE_SETRANGE, c.range, 0);
    SendMessage(gauge_, GAUGE_SETPOS, c.position, 0);
    Save(gauge_, std::string("gauge_") + c.name);
    // Checking the last filled column and the first empty one pins the edge to a single pixel.
    EXPECT_EQ(Pixel(gauge_, c.filledUpTo - 1, 0), tbwin::kBlue);
    if (c.filledUpTo < 200) {
        EXPECT_EQ(Pixel(gauge_, c.filledUpTo, 0), tbwin::kWhite);
    }
}

// "half" gives 200 * 50 / 100 = 100, so columns 0 to 100 are filled and 101 is the first empty
// one; "quarterof8" gives 200 * 2 / 8 = 50, hence 51. A position past the range, a zero range and
// -5 passed as a large unsigned number must fill the whole bar.
INSTANTIATE_TEST_SUITE_P(Cases, GaugeBar,
                         ::testing::Values(BarCase{"new", 100, 0, 1}, BarCase{"half", 100, 50, 101},
                                           BarCase{"over", 100, 150, 200}, BarCase{"rangezero", 0, 1, 200},
                                           BarCase{"negative", 100, WPARAM(unsigned(-5)), 200},
                                           BarCase{"quarterof8", 8, 2, 51}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gauge, TextTakesTheOtherPartsColour) {
    // No range is sent, so the edge at column 101 relies on a new gauge having range 100.
    SendMessage(gauge_, GAUGE_SETPOS, 50, 0);
    // The text lies across the middle: white letters over the filled half,
    // blue ones over the empty half.
    EXPECT_TRUE(RowHas(70, 100, tbwin::kWhite));
    EXPECT_TRUE(RowHas(101, 130, tbwin::kBlue));
}

TEST_F(Gauge, HiddenTextLeavesOnlyTheTwoParts) {
    // Index 0 colours the filled part and index 1 the empty part.
    SendMessage(gauge_, GAUGE_SETCOLOR, 0, LPARAM(tbwin::kGreen));
    SendMessage(gauge_, GAUGE_SETCOLOR, 1, LPARAM(tbwin::kBlack));
    SendMessage(gauge_, GAUGE_SETCOLOR, 7, LPARAM(RGB(255, 0, 0))); // changes nothing
    SendMessage(gauge_, GAUGE_SETFLAGS, GAUGE_NOTEXT, 0);
    SendMessage(gauge_, GAUGE_SETPOS, 50, 0);
    Save(gauge_, "gauge_green_hidden");
    EXPECT_FALSE(RowHas(0, 101, tbwin::kBlack));
    EXPECT_FALSE(RowHas(101, 200, tbwin::kGreen));
    EXPECT_FALSE(RowHas(0, 200, RGB(255, 0, 0)));
}

TEST_F(Gauge, GreenOnBlackWithText) {
    SendMessage(gauge_, GAUGE_SETCOLOR, 0, LPARAM(tbwin::kGreen));
    SendMessage(gauge_, GAUGE_SETCOLOR, 1, LPARAM(tbwin::kBlack));
    SendMessage(gauge_, GAUGE_SETPOS, 50, 0);
    Save(gauge_, "gauge_green");
    EXPECT_EQ(Pixel(gauge_, 0, 0), tbwin::kGreen);
    EXPECT_EQ(Pixel(gauge_, 199, 0), tbwin::kBlack);
    EXPECT_TRUE(RowHas(70, 100, tbwin::kBlack));
    EXPECT_TRUE(RowHas(101, 130, tbwin::kGreen));
}

TEST_F(Gauge, DeltaAddsAndFontIsKept) {
    SendMessage(gauge_, GAUGE_DELTAPOS, 30, 0);
    SendMessage(gauge_, GAUGE_DELTAPOS, 20, 0);
    EXPECT_EQ(Pixel(gauge_, 100, 0), tbwin::kBlue);
    EXPECT_EQ(Pixel(gauge_, 101, 0), tbwin::kWhite);
    HFONT font = CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SendMessage(gauge_, WM_SETFONT, WPARAM(font), 1);
    EXPECT_EQ(SendMessage(gauge_, WM_GETFONT, 0, 0), LRESULT(font));
    // The window goes before the font it uses, and gauge_ is cleared so that TearDown does not
    // destroy the same window again.
    DestroyWindow(gauge_);
    gauge_ = nullptr;
    DeleteObject(font);
}

} // namespace
