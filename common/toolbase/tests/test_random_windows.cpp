// Every window class of toolbase under random messages, input and clock
// steps, with seeded sequences: nothing may crash or touch memory outside
// what it was given (the sanitizers watch), and once the buttons are up and
// the clock runs on, no control keeps stepping.
#include <toolbase/BitEdit.h>
#include <toolbase/Button.h>
#include <toolbase/Gauge.h>
#include <toolbase/Palette.h>
#include <toolbase/Ruler.h>
#include <toolbase/Toolbox.h>
#include <toolbase/UpDown.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <platform/ui/Controls.h>
#include <platform/ui/Input.h>

#include "WindowTest.h"

using namespace plat;

namespace {

struct ClassUnderTest {
    const char* name;
    DWORD style;
};

// The order matters: windows_ is filled in step with this table, so an index names the same class
// in both. ExtremeValues relies on 7 being the horizontal ruler and 10 the toolbox; insert new
// rows after those or adjust the indices.
constexpr ClassUnderTest kClasses[] = {
    {"HV_Gauge", 0},
    {"HV_Status", 0},
    {"HV_Palette", WS_VSCROLL},
    {"HV_Palette2", WS_VSCROLL},
    {"HV_BitEdit", 0},
    {"HV_BitEdit2", 0},
    {"HV_Ruler", 0},
    {"HV_Ruler", RULER_HORIZONTAL},
    {"HV_UpDown", UDS_HV_VERTICAL},
    {"HV_UpDown", 0},
    {"HV_Toolbox", 0},
    {"HV_Button", 0},
};

// Creates one window per table row and offers random choices, all drawn from the one generator, so
// a seed fixes the whole run. The buffers that messages point to are members, large enough for
// what the controls may read or write.
class RandomWindows : public tbwin::WindowTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_NE(RegisterGauge(instance_), 0);
        ASSERT_NE(RegisterStatus(instance_), 0);
        ASSERT_NE(RegisterPalette(instance_), 0);
        ASSERT_NE(RegisterPalette2(instance_), 0);
        ASSERT_NE(RegisterBitEdit(instance_), 0);
        ASSERT_NE(RegisterBitEdit2(instance_), 0);
        ASSERT_NE(RegisterRuler(instance_), 0);
        ASSERT_NE(RegisterUpDown(instance_), 0);
        ASSERT_NE(RegisterToolbox(instance_), 0);
        ASSERT_NE(RegisterButton(instance_), 0);
        // Cell drawing requests are answered; their block must be whole.
        tbwin::FrameHook() = [](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
            // The windows have ids from 0x7000 up, and only messages numbered in that range are
            // looked at. The block arrives as a global memory handle, so it has to lock to a
            // non-null pointer.
            if (message >= 0x7000 && message < 0x7100 && wParam == PALN_DRAWCELL) {
                auto* cell = static_cast<PaletteCellDraw*>(GlobalLock(reinterpret_cast<HGLOBAL>(lParam)));
                EXPECT_NE(cell, nullptr);
                if (cell)
                    GlobalUnlock(reinterpret_cast<HGLOBAL>(lParam));
                return true;
            }
            return false;
        };
        int i = 0;
        for (const ClassUnderTest& c : kClasses) {
            // Four windows to a row, 95 apart and 90 wide, so they start without overlapping:
            // window 5 lands at 100, 100.
            HWND h = Make(c.name, 0x7000 + i, 5 + (i % 4) * 95, 5 + (i / 4) * 95, 90, 90, c.style);
            ASSERT_NE(h, nullptr) << c.name;
            windows_.push_back(h);
            ++i;
        }
    }
    void TearDown() override {
        // The windows go first, since their classes can't be unregistered while they exist.
        for (HWND h : windows_)
            DestroyWindow(h);
        WindowTest::TearDown();
        for (const char* name : {"HV_Gauge", "HV_Status", "HV_Palette", "HV_Palette2", "HV_BitEdit",
                                 "HV_BitEdit2", "HV_Ruler", "HV_UpDown", "HV_Toolbox", "HV_Button"})
            UnregisterClass(name, instance_);
    }

    // Gives 0 to n - 1, so n must be at least 1. The standard doesn't fix how the distribution
    // maps its input, so a seed repeats the same sequence only with the same standard library.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    uint32_t Bits() { return uint32_t(random_()); }
    // One draw in four is any signed 16-bit value; the others lie from -10 to 99, in and just
    // around a 90-pixel window.
    int Coordinate() { return Pick(4) == 0 ? int(int16_t(Bits())) : Pick(110) - 10; }
    LPARAM Point() { return MAKELPARAM(WORD(Coordinate()), WORD(Coordinate())); }
    // Mixes ordinary numbers with the ones that upset arithmetic: huge and tiny magnitudes,
    // infinity and NaN, which fails every ordered comparison.
    double Value() {
        const double values[] = {0,
                                 1,
                                 -1,
                                 0.5,
                                 1000,
                                 1e-300,
                                 1e300,
                                 -1e300,
                                 3.75,
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity()};
        return values[Pick(int(std::size(values)))];
    }

    // A message that takes a pointer gets one to a record large enough;
    // the rest get random numbers.
    void SendRandom(HWND h, const char* cls) {
        const std::string name = cls;
        // Covers the 16 messages from WM_USER (0x400) to 0x40F, whether or not the class defines
        // them.
        const UINT message = 0x400 + UINT(Pick(16));
        WPARAM wParam = Bits();
        LPARAM lParam = LPARAM(int32_t(Bits()));
        if (name == "HV_Status" && (message == STATUS_SETTEXT || message == STATUS_GETTEXT)) {
            text_.assign(size_t(Pick(200)), char('a' + Pick(26)));
            wParam = WPARAM(Pick(8));
            // One SETTEXT in five passes null. GETTEXT gets the 4096-byte buffer, far more than
            // the 199 characters a text can have here.
            lParam = message == STATUS_SETTEXT ? (Pick(5) ? LPARAM(text_.c_str()) : 0) : LPARAM(out_.data());
        } else if ((name == "HV_Palette" || name == "HV_Palette2") && message == PALETTE_SETCOLWIDTHS) {
            lParam = LPARAM(widths_.data());
        } else if ((name == "HV_Palette" || name == "HV_Palette2") && message == PALETTE_SETGRID) {
            // Two in three sides of the grid are small, 0 to 11, so that cells of a sensible size
            // occur; the rest are any 16-bit number.
            lParam = MAKELPARAM(WORD(Pick(3) ? Pick(12) : Bits()), WORD(Pick(3) ? Pick(12) : Bits()));
        } else if (name.rfind("HV_BitEdit", 0) == 0 &&
                   (message == BITEDIT_SETPATTERN || message == BITEDIT_GETPATTERN)) {
            // Set and get share the buffer, so a pattern that is set may be one read back earlier.
            lParam = LPARAM(out_.data());
        } else if (name == "HV_Ruler" && message == RULER_SETSCALE) {
            scale_ = RulerScale{int(int16_t(Bits())), Pick(3) ? Pick(2000) : int(Bits()), Value(), Value()};
            lParam = LPARAM(&scale_);
        } else if (name == "HV_Ruler" && message == RULER_SETTICKS) {
            ticks_[0] = Value();
            ticks_[1] = Value();
            lParam = LPARAM(ticks_);
        } else if (name == "HV_Ruler" && message == RULER_SETDIVISIONS) {
            wParam = Pick(2) ? WPARAM(Pick(2000)) : WPARAM(Bits());
        } else if (name == "HV_UpDown" && message == UPDOWN_SETTARGET) {
            // The target may be any of the windows, the up-down control itself included, or none.
            wParam = Pick(2) ? WPARAM(windows_[size_t(Pick(int(windows_.size())))]) : 0;
        } else if (name == "HV_Toolbox" && message == TOOLBOX_SETTOOL) {
            wParam = MAKEWPARAM(WORD(Pick(4) ? Pick(40) : Bits()), WORD(Bits()));
            lParam = 0;
        }
        SendMessage(h, message, wParam, lParam);
    }

    // Performs one random action on one random window. Three of the twelve draws send a class
    // message, and a draw of 11 only moves the clock.
    void Step() {
        const size_t which = size_t(Pick(int(windows_.size())));
        HWND h = windows_[which];
        const char* cls = kClasses[which].name;
        switch (Pick(12)) {
        case 0:
        case 1:
        case 2:
            SendRandom(h, cls);
            break;
        case 3: {
            const UINT mouse[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_LBUTTONDBLCLK};
            // Sent straight to the window, so a button-up may come without a button-down, or a
            // move without capture. The next case goes through the input queue instead.
            SendMessage(h, mouse[Pick(4)], MK_LBUTTON, Point());
            break;
        }
        case 4: {
            POINT at = tbwin::ScreenOf(h, Coordinate(), Coordinate());
            InjectMouseMove(at);
            if (Pick(2))
                InjectMouseButton(VK_LBUTTON, Pick(2) != 0, at);
            break;
        }
        case 5: {
            const int keys[] = {VK_SPACE, VK_PRIOR, VK_NEXT,   VK_LEFT, VK_UP,
                                VK_RIGHT, VK_DOWN,  VK_RETURN, 'A'};
            SendMessage(h, Pick(2) ? WM_KEYDOWN : WM_KEYUP, WPARAM(keys[Pick(int(std::size(keys)))]), 0);
            break;
        }
        case 6:
            SendMessage(h, Pick(2) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(WORD(Pick(9)), WORD(Bits())), 0);
            break;
        case 7:
            SetFocus(Pick(3) ? h : frame_);
            break;
        case 8:
            // Width and height are each zero in at least one case of four, to exercise painting
            // and hit tests with no area.
            MoveWindow(h, Coordinate() + 10, Coordinate() + 10, Pick(4) ? Pick(120) : 0,
                       Pick(4) ? Pick(120) : 0, TRUE);
            break;
        case 9:
            // Message and parameter are drawn separately, so WM_SETFONT may carry random bits
            // instead of a font.
            SendMessage(h, Pick(2) ? WM_SETFONT : WM_COMMAND,
                        Pick(2) ? WPARAM(GetStockObject(DEFAULT_GUI_FONT)) : WPARAM(Bits()), Pick(2));
            break;
        case 10:
            EnableWindow(h, Pick(4) != 0);
            break;
        default:
            AdvanceTickCount(uint32_t(Pick(600)));
            break;
        }
        // Handling queued input and painting after each step makes a failure show up close to the
        // action that caused it.
        Pump();
        UpdateAllWindows();
    }

    std::mt19937 random_;
    std::vector<HWND> windows_;
    std::string text_;
    std::vector<char> out_ = std::vector<char>(4096);
    // One entry for each count that fits in 16 bits.
    std::vector<int> widths_ = std::vector<int>(65536, 7);
    RulerScale scale_{};
    double ticks_[2] = {};
};

TEST_P(RandomWindows, SurviveAnyMessageAndInput) {
    random_.seed(GetParam());
    for (int i = 0; i < 3000; ++i)
        Step();
    // Every button up, the capture gone: the clock may run on without a
    // control stepping by itself.
    for (HWND h : windows_) {
        EnableWindow(h, TRUE);
        SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        SendMessage(h, WM_KEYUP, VK_SPACE, 0);
        SendMessage(h, WM_CANCELMODE, 0, 0);
    }
    InjectMouseButton(VK_LBUTTON, false, POINT{1000, 1000});
    ReleaseCapture();
    Pump();
    // Drops what the random steps logged, so the last check sees only what the ten clock steps of
    // 500 ms produce.
    TakeLog();
    for (int i = 0; i < 10; ++i) {
        AdvanceTickCount(500);
        Pump();
    }
    EXPECT_TRUE(TakeLog().empty());
}

// Values far out that once made a paint run without end or overflow.
class ExtremeValues : public RandomWindows {};

// Runs as a plain test without a parameter, so GetParam() can't be used here.
TEST_F(ExtremeValues, PaintAtOnce) {
    HWND ruler = windows_[7];
    struct Ticks {
        double origin, interval;
    };
    // At 1e300 a double is too coarse for a step of 2 or 3: origin plus interval equals origin,
    // and a loop that advances by adding would never end. The other pairs test a large origin with
    // a fractional step and an interval far wider than the window.
    for (const Ticks t : {Ticks{-1e300, 2}, Ticks{1e300, 3}, Ticks{-4e18, 1.5}, Ticks{0, 1e300}}) {
        ticks_[0] = t.origin;
        ticks_[1] = t.interval;
        SendMessage(ruler, RULER_SETTICKS, 0, LPARAM(ticks_));
        SendMessage(ruler, RULER_SETDIVISIONS, 1024, 0);
        UpdateAllWindows();
    }
    // An origin next to the lowest int invites overflow as soon as something is subtracted from
    // it.
    scale_ = RulerScale{-2147483647, 1, -1e300, 1e300};
    SendMessage(ruler, RULER_SETSCALE, 0, LPARAM(&scale_));
    UpdateAllWindows();
    HWND toolbox = windows_[10];
    for (int i = 0; i < 3; ++i)
        SendMessage(toolbox, TOOLBOX_SETTOOL, MAKEWPARAM(i == 2 ? 0xFFFF : i, 7), 0);
    SendMessage(toolbox, TOOLBOX_SETHEIGHT, 0x7FFFFFFF, 0);
    UpdateAllWindows();
    SendMessage(toolbox, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessage(toolbox, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    // The log hasn't been emptied before, so this also shows that the ruler calls above sent
    // nothing. The 7 is the high word given with each tool.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"WM_COMMAND 0 7"});
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomWindows, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             // Test names may hold only letters, digits and underscores; this
                             // gives seed1 to seed6, so a failing seed can be read from the name.
                             return "seed" + std::to_string(info.param);
                         });

} // namespace
