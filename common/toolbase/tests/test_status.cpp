#include <toolbase/Gauge.h>

#include <string>

#include "WindowTest.h"

using namespace plat;

namespace {

class Status : public tbwin::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_NE(RegisterStatus(instance_), 0);
        bar_ = Make("HV_Status", 7, 0, 270, 400, 24);
        ASSERT_NE(bar_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(bar_);
        WindowTest::TearDown();
        UnregisterClass("HV_Status", instance_);
    }
    LRESULT Add(int flags, int left, int right) {
        return SendMessage(bar_, STATUS_ADDPANE, WPARAM(flags), LPARAM(MAKELPARAM(left, right)));
    }
    LRESULT SetText(WPARAM pane, const char* text) {
        return SendMessage(bar_, STATUS_SETTEXT, pane, reinterpret_cast<LPARAM>(text));
    }
    std::string Text(WPARAM pane) {
        std::string out(2048, '\x7f');
        SendMessage(bar_, STATUS_GETTEXT, pane, reinterpret_cast<LPARAM>(out.data()));
        return out.substr(0, out.find('\0'));
    }
    HWND bar_ = nullptr;
};

TEST_F(Status, PanesTakeTheFirstFreeSlotAndTheTableGrows) {
    EXPECT_EQ(Add(0, 10, 100), 1);
    EXPECT_EQ(Add(1, 110, 200), 2);
    EXPECT_EQ(Add(2, 210, 300), 3); // grows to 5 slots
    EXPECT_EQ(Add(0, 310, 390), 4);
    EXPECT_EQ(SendMessage(bar_, STATUS_REMOVEPANE, 2, 0), 1);
    EXPECT_EQ(Add(0, 110, 200), 2);
    EXPECT_EQ(Add(0, 0, 5), 5);
    // Pane 0 and panes past the end stay as they are.
    EXPECT_EQ(SendMessage(bar_, STATUS_REMOVEPANE, 0, 0), 1);
    EXPECT_EQ(SendMessage(bar_, STATUS_REMOVEPANE, 99, 0), 1);
    EXPECT_EQ(Add(0, 0, 5), 6);
}

struct StatusTextCase {
    const char* name;
    std::string text;
};
void PrintTo(const StatusTextCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusText : public Status, public ::testing::WithParamInterface<StatusTextCase> {};

TEST_P(StatusText, ComesBackWhole) {
    const std::string& text = GetParam().text;
    ASSERT_EQ(Add(0, 10, 100), 1);
    for (WPARAM pane : {WPARAM(0), WPARAM(1)}) {
        EXPECT_EQ(SetText(pane, text.c_str()), 1);
        EXPECT_EQ(Text(pane), text) << "pane " << pane;
    }
    // Replacing a long text by a short one and back frees nothing twice.
    EXPECT_EQ(SetText(1, "x"), 1);
    EXPECT_EQ(Text(1), "x");
    EXPECT_EQ(SetText(1, text.c_str()), 1);
    EXPECT_EQ(Text(1), text);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, StatusText,
    ::testing::Values(StatusTextCase{"empty", ""}, StatusTextCase{"bytes79", std::string(79, 'a')},
                      StatusTextCase{"bytes80", std::string(80, 'b')},
                      StatusTextCase{"utf8_80", std::string(39, 'c') + "\xc3\xa9" + std::string(39, 'd')},
                      StatusTextCase{"long", std::string(1000, 'e')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Status, NullTextEmptiesAPaneAndUnusedPanesAreLeftAlone) {
    ASSERT_EQ(Add(0, 10, 100), 1);
    ASSERT_EQ(SetText(1, "short"), 1);
    EXPECT_EQ(SetText(1, nullptr), 1);
    EXPECT_EQ(Text(1), "");
    ASSERT_EQ(SetText(1, std::string(100, 'x').c_str()), 1);
    EXPECT_EQ(SetText(1, nullptr), 1);
    EXPECT_EQ(Text(1), "");
    // A free slot and one past the end: no text is stored and none read.
    EXPECT_EQ(SetText(2, "ghost"), 1);
    EXPECT_EQ(Text(2), std::string(2048, '\x7f'));
    EXPECT_EQ(SetText(50, "ghost"), 1);
}

// In pane mode the panes are sunk into the bar; a text on pane 0 covers
// them with one line, and null on pane 0 brings them back.
TEST_F(Status, PaneModeAndLineMode) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    ASSERT_EQ(Add(STATUS_ALIGN_LEFT, 10, 150), 1);
    ASSERT_EQ(Add(STATUS_ALIGN_RIGHT, 160, 390), 2);
    SetText(1, "Ready");
    SetText(2, "x: 12.5 y: 7.25");
    Save(bar_, "status_panes");
    EXPECT_EQ(Pixel(bar_, 200, 0), tbwin::kWhite);  // the line across the top
    EXPECT_EQ(Pixel(bar_, 50, 2), shadow);          // pane 1's top
    EXPECT_EQ(Pixel(bar_, 10, 10), shadow);         // its left edge
    EXPECT_EQ(Pixel(bar_, 150, 10), tbwin::kWhite); // its right edge
    EXPECT_EQ(Pixel(bar_, 50, 22), tbwin::kWhite);  // its bottom
    EXPECT_EQ(Pixel(bar_, 155, 10), face);          // between the panes

    SetText(0, "Reading the grid");
    Save(bar_, "status_line");
    EXPECT_EQ(Pixel(bar_, 200, 0), face);
    EXPECT_EQ(Pixel(bar_, 390, 10), face);
    EXPECT_EQ(Pixel(bar_, 150, 10), face);
    EXPECT_EQ(Text(0), "Reading the grid");

    SetText(0, nullptr);
    EXPECT_EQ(Pixel(bar_, 10, 10), shadow);
    EXPECT_EQ(Text(1), "Ready");
}

TEST_F(Status, FocusGoesToTheParent) {
    SetFocus(bar_);
    EXPECT_EQ(GetFocus(), frame_);
}

} // namespace
