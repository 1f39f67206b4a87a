/*
 * Checks the HV_UpDown spin window through its messages, its pictures and the scroll messages it
 * sends to its parent. A test creates a spin, injects input, lets Pump deliver it and reads the
 * result with TakeLog, which also empties the log for the next check. In an entry such as
 * "WM_VSCROLL 1 6" the first number is the scroll code and the second the position. Without other
 * settings a spin runs from 0 to 9 and starts at 5. Time moves only through AdvanceTickCount, so
 * the repeat can be checked to the millisecond.
 */
#include <toolbase/UpDown.h>

#include <string>

#include "WindowTest.h"

using namespace plat;

namespace {

class UpDown : public tbwin::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_NE(RegisterUpDown(instance_), 0);
    }
    // The tests leave their spins open, and a class with live windows cannot be unregistered, so
    // the base class cleans up first here.
    void TearDown() override {
        WindowTest::TearDown();
        UnregisterClass("HV_UpDown", instance_);
    }
    // A vertical spin 16 x 40: the upper half y 0..20, the lower 21..39.
    HWND Spin(DWORD style = UDS_HV_VERTICAL, const char* text = "") {
        HWND h = Make("HV_UpDown", 9, 50, 50, 16, 40, style, text);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
        EXPECT_NE(h, nullptr);
        return h;
    }
    // The range comes packed in one result, the minimum in the low 16 bits and the maximum in the
    // next 16.
    static std::pair<int, int> Range(HWND h) {
        const LRESULT r = SendMessage(h, UPDOWN_GETRANGE, 0, 0);
        return {int(LOWORD(uintptr_t(r))), int(HIWORD(uintptr_t(r)))};
    }
    static int Position(HWND h) { return int(SendMessage(h, UPDOWN_GETPOS, 0, 0)); }
};

// A window text with its style bits, and the range and position the spin must start with.
struct SpinTextCase {
    const char* name;
    DWORD style;
    const char* text;
    int minimum, maximum, position;
};
// googletest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const SpinTextCase& c, std::ostream* os) {
    *os << c.name;
}

class UpDownText : public UpDown, public ::testing::WithParamInterface<SpinTextCase> {};

TEST_P(UpDownText, StartsFromTheWindowText) {
    const SpinTextCase& c = GetParam();
    HWND h = Spin(UDS_HV_VERTICAL | c.style, c.text);
    EXPECT_EQ(Range(h), std::make_pair(c.minimum, c.maximum));
    EXPECT_EQ(Position(h), c.position);
}

// The text counts only with UDS_HV_TEXTRANGE, and numbers left out keep their defaults: "3" sets
// just the minimum. A position outside the range gives the middle, (10 + 20) / 2 = 15 for 90.
// Numbers are cut to 16 bits, so 65537 becomes 1.
INSTANTIATE_TEST_SUITE_P(Cases, UpDownText,
                         ::testing::Values(SpinTextCase{"given", UDS_HV_TEXTRANGE, "0,100,50", 0, 100, 50},
                                           SpinTextCase{"notext", 0, "0,100,50", 0, 9, 5},
                                           SpinTextCase{"twonumbers", UDS_HV_TEXTRANGE, "2,40", 2, 40, 5},
                                           SpinTextCase{"onenumber", UDS_HV_TEXTRANGE, "3", 3, 9, 5},
                                           SpinTextCase{"outside", UDS_HV_TEXTRANGE, "10,20,90", 10, 20, 15},
                                           SpinTextCase{"sixteenbits", UDS_HV_TEXTRANGE, "0,65537,1", 0, 1,
                                                        1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The style and the height of a click, and the one message it must cause from position 5.
struct SpinStepCase {
    const char* name;
    DWORD style;
    int y;
    std::string sent;
};
void PrintTo(const SpinStepCase& c, std::ostream* os) {
    *os << c.name;
}

class UpDownStep : public UpDown, public ::testing::WithParamInterface<SpinStepCase> {};

TEST_P(UpDownStep, AClickStepsOnce) {
    const SpinStepCase& c = GetParam();
    HWND h = Spin(UDS_HV_VERTICAL | c.style);
    InjectClientClick(h, 8, c.y);
    Pump();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{c.sent});
}

// UDS_HV_REVERSED turns the step around, 5 to 4, but keeps scroll code 1, which names the half
// that was clicked. Row 20 still belongs to the upper half.
INSTANTIATE_TEST_SUITE_P(Cases, UpDownStep,
                         ::testing::Values(SpinStepCase{"lower", 0, 30, "WM_VSCROLL 1 6"},
                                           SpinStepCase{"lowerreversed", UDS_HV_REVERSED, 30,
                                                        "WM_VSCROLL 1 4"},
                                           SpinStepCase{"upper", 0, 5, "WM_VSCROLL 0 4"},
                                           SpinStepCase{"middle", 0, 20, "WM_VSCROLL 0 4"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpDown, HorizontalSendsHorizontalScrolls) {
    // Without UDS_HV_VERTICAL the halves lie side by side, and x 30 of 40 falls in the right one,
    // which counts up.
    HWND h = Make("HV_UpDown", 9, 50, 50, 40, 16, 0, "");
    InjectClientClick(h, 30, 8);
    Pump();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"WM_HSCROLL 1 6"});
}

// Once at once, again after 400 ms, then every 50 ms; off the half it
// pauses without releasing.
TEST_F(UpDown, HoldingRepeatsAfterADelay) {
    HWND h = Spin();
    const POINT lower = tbwin::ScreenOf(h, 8, 30);
    InjectMouseMove(lower);
    InjectMouseButton(VK_LBUTTON, true, lower);
    Pump();
    std::vector<std::string> expected{"WM_VSCROLL 1 6"};
    EXPECT_EQ(TakeLog(), expected);
    // One millisecond short of the delay must send nothing; the next one completes the 400.
    AdvanceTickCount(399);
    Pump();
    EXPECT_TRUE(TakeLog().empty());
    AdvanceTickCount(1);
    Pump();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"WM_VSCROLL 1 7"});
    for (const char* line : {"WM_VSCROLL 1 8", "WM_VSCROLL 1 9"}) {
        AdvanceTickCount(50);
        Pump();
        EXPECT_EQ(TakeLog(), std::vector<std::string>{line});
    }
    Save(h, "updown_pressed");
    // The pointer is now over the other half. The 200 ms would be enough for four repeats, yet
    // none may come, and the capture must stay.
    InjectMouseMove(tbwin::ScreenOf(h, 8, 5));
    AdvanceTickCount(200);
    Pump();
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(GetCapture(), h);
    // Back on the half at the top of the range: the step repeats 9.
    InjectMouseMove(lower);
    AdvanceTickCount(50);
    Pump();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"WM_VSCROLL 1 9"});
    InjectMouseButton(VK_LBUTTON, false, lower);
    // Longer than both the delay and the interval, so a timer left running would show up in the
    // log.
    AdvanceTickCount(500);
    Pump();
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(UpDown, StopAtLimitSendsNothingAtTheLimit) {
    HWND h = Spin();
    // Setting the position returns the former one, 5, and also notifies the parent; that message
    // is discarded so the log starts empty.
    ASSERT_EQ(SendMessage(h, UPDOWN_SETPOS, 9, 0), 5);
    TakeLog();
    EXPECT_EQ(SendMessage(h, UPDOWN_SETSTOPATLIMIT, 1, 0), 0);
    InjectClientClick(h, 8, 30);
    Pump();
    EXPECT_TRUE(TakeLog().empty());
    // The getter returns the style bit itself, not 1.
    EXPECT_EQ(SendMessage(h, UPDOWN_GETSTOPATLIMIT, 0, 0), UDS_HV_STOPATLIMIT);
}

TEST_F(UpDown, SetMessagesCheckTheirArguments) {
    HWND h = Spin();
    // A range needs two different ends, and a position must lie within 0 to 9. Refused calls
    // return -1 and send nothing, so the log below holds only the valid change.
    EXPECT_EQ(SendMessage(h, UPDOWN_SETRANGE, 0, MAKELPARAM(10, 10)), -1);
    EXPECT_EQ(SendMessage(h, UPDOWN_SETPOS, 10, 0), -1);
    EXPECT_EQ(SendMessage(h, UPDOWN_SETPOS, 0, 0), 5);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"WM_VSCROLL 5 0"});
    // The former range is returned, and the position moves to the middle of the new one, (0 + 20)
    // / 2 = 10, although 0 would still fit.
    EXPECT_EQ(SendMessage(h, UPDOWN_SETRANGE, 0, MAKELPARAM(0, 20)), MAKELRESULT(0, 9));
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"WM_COMMAND 3 9", "WM_VSCROLL 5 10"}));
    EXPECT_EQ(Position(h), 10);
    EXPECT_EQ(SendMessage(h, UPDOWN_SETTARGET, 0x7777, 0), -1);
    // An unknown colour index gives 0, while a valid one gives the former colour, here
    // COLORREF(-1) because none had been set.
    EXPECT_EQ(SendMessage(h, UPDOWN_SETCOLOR, 5, 0), 0);
    EXPECT_EQ(SendMessage(h, UPDOWN_SETCOLOR, UPDOWN_COLOR_FACE, LPARAM(RGB(255, 0, 0))),
              LRESULT(COLORREF(-1)));
    EXPECT_EQ(SendMessage(h, UPDOWN_GETCOLOR, UPDOWN_COLOR_FACE, 0), LRESULT(RGB(255, 0, 0)));
}

TEST_F(UpDown, CancelModeStopsTheRepeat) {
    HWND h = Spin();
    InjectMouseButton(VK_LBUTTON, true, tbwin::ScreenOf(h, 8, 30));
    Pump();
    TakeLog();
    // Cancelling must end both the repeat and the capture although the button was never released.
    SendMessage(h, WM_CANCELMODE, 0, 0);
    AdvanceTickCount(1000);
    Pump();
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(UpDown, Pictures) {
    HWND v = Spin();
    HWND hz = Make("HV_UpDown", 9, 100, 50, 40, 16, 0, "");
    HWND off = Make("HV_UpDown", 9, 200, 50, 16, 40, UDS_HV_VERTICAL, "");
    EnableWindow(off, FALSE);
    Save(v, "updown_vertical");
    Save(hz, "updown_horizontal");
    Save(off, "updown_disabled");
    // The frame, and the face inside the upper half.
    EXPECT_EQ(Pixel(v, 0, 0), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(Pixel(v, 3, 3), GetSysColor(COLOR_BTNFACE));
    // A disabled arrow is an outline: its inside shows the face.
    EXPECT_EQ(Pixel(v, 8, 10), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(Pixel(off, 8, 10), GetSysColor(COLOR_BTNFACE));
}

} // namespace
