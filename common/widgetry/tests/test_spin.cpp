/*
 * Checks how spin controls step a number and how the input dialog accepts a value. The stepping
 * tests call Stepped on controls that have no window, using tables of cases and a data file of
 * decimal results. The dialog tests queue scripted responses first and then run a modal dialog;
 * the responses inject clicks and copy texts out while the windows exist, and most checks follow
 * after the dialog has closed. Ranges, steps and page units must therefore be set before the
 * dialog runs. Spin dialogs use a manual clock, so a held arrow repeats only as far as the test
 * moves time.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "DialogFixture.h"
#include <platform/base/Kernel.h>
#include <platform/ui/Window.h>
#include <widgetry/InputDlg.h>
#include <widgetry/Spin.h>

namespace {

using namespace plat;
using widgetry_test::DialogTest;
using widgetry_test::ItemText;

// One call of Stepped: the control gets the range, step, wrap and option bits, then moves from
// start by delta steps. The sum is start + delta * step, rounded to a multiple of |delta| * step
// unless option bit 0 is set.
struct IntStepCase {
    const char* name;
    int lower, upper, step;
    hvc::WRAP_TYPE wrap;
    int options;
    int start, delta;
    int expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const IntStepCase& c, std::ostream* os) {
    *os << c.name;
}

class IntStepTest : public testing::TestWithParam<IntStepCase> {};

TEST_P(IntStepTest, StepsRoundsAndKeepsTheEnds) {
    const IntStepCase& c = GetParam();
    hvc::CSpinIntCtrl spin;
    spin.SetRange(c.lower, c.upper, c.step, c.wrap);
    spin.SetOptions(c.options);
    EXPECT_EQ(spin.Stepped(c.start, c.delta), c.expected);
}

// Start 12 with step 5 reaches 17, which rounds to 15, or stays 17 with option bit 0. Start 7 with
// delta 5 and step 1 reaches 12 and rounds to 10. In the modular rows 8 + 7 = 15 passes the end 10
// and becomes 5, and -15 becomes -5 likewise. The last two rows add or subtract 1000 * 1000000
// near the limits of int, so the sum must be held at INT_MAX or INT_MIN; held there it equals the
// end of the range, and even WRAP_AROUND does not wrap it.
const IntStepCase kIntSteps[] = {
    {"RoundsToTheStep", 0, 100, 5, hvc::WRAP_CLAMP, 0, 12, 1, 15},
    {"KeepsTheValueWithOptionBit0", 0, 100, 5, hvc::WRAP_CLAMP, 1, 12, 1, 17},
    {"AcceleratedDeltaRoundsToItsMultiple", 0, 100, 1, hvc::WRAP_CLAMP, 0, 7, 5, 10},
    {"HalvesGoAwayFromZero", -100, 100, 1, hvc::WRAP_CLAMP, 0, -8, -5, -15},
    {"ClampsAtTheTop", 0, 100, 1, hvc::WRAP_CLAMP, 0, 100, 1, 100},
    {"ClampsAtTheBottom", 0, 100, 10, hvc::WRAP_CLAMP, 0, 5, -1, 0},
    {"WrapsFromTheTop", 0, 100, 1, hvc::WRAP_AROUND, 0, 100, 1, 0},
    {"WrapsFromTheBottom", 0, 100, 1, hvc::WRAP_AROUND, 0, 0, -1, 100},
    {"ModularAbove", -10, 10, 1, hvc::WRAP_MODULAR, 1, 8, 7, 5},
    {"ModularBelow", -10, 10, 1, hvc::WRAP_MODULAR, 1, -8, -7, -5},
    {"ModularWithoutZeroInsideWraps", 0, 100, 1, hvc::WRAP_MODULAR, 0, 100, 1, 0},
    {"SaturatesInsteadOfOverflowing", INT_MIN, INT_MAX, 1000000, hvc::WRAP_CLAMP, 0, INT_MAX - 10, 1000,
     INT_MAX},
    {"SaturatesBelow", INT_MIN, INT_MAX, 1000000, hvc::WRAP_AROUND, 0, INT_MIN + 10, -1000, INT_MIN},
};

INSTANTIATE_TEST_SUITE_P(Spin, IntStepTest, testing::ValuesIn(kIntSteps),
                         [](const testing::TestParamInfo<IntStepCase>& info) { return info.param.name; });

// There are no option bits here, so the control rounds as it does by default. A step of 0 selects
// proportional stepping, where the size of a step follows the distance to an end of the range.
struct DoubleStepCase {
    const char* name;
    double lower, upper, step;
    hvc::WRAP_TYPE wrap;
    double start;
    int delta;
    double expected;
};

void PrintTo(const DoubleStepCase& c, std::ostream* os) {
    *os << c.name;
}

class DoubleStepTest : public testing::TestWithParam<DoubleStepCase> {};

TEST_P(DoubleStepTest, StepsRoundsAndKeepsTheEnds) {
    const DoubleStepCase& c = GetParam();
    hvc::CSpinDoubleCtrl spin;
    spin.SetRange(c.lower, c.upper, c.step, c.wrap);
    EXPECT_DOUBLE_EQ(spin.Stepped(c.start, c.delta), c.expected);
}

// With a fixed step, 1.27 - 0.1 = 1.17 rounds to 1.2. With step 0 the lower half scales the
// distance from the lower end by 1.1, and the upper half does the same with the distance from the
// top, to three significant digits: going up from 90, 10 / 1.1 = 9.09 is left, which gives 90.9. A
// step that would cross the middle stops on it: 49 * 1.1 = 53.9 becomes 50, and so does 52 going
// down.
const DoubleStepCase kDoubleSteps[] = {
    {"RoundsToTheStep", 0, 10, 0.1, hvc::WRAP_AROUND, 1.23, 1, 1.3},
    {"RoundsDownward", 0, 10, 0.1, hvc::WRAP_AROUND, 1.27, -1, 1.2},
    {"WrapsPastTheTop", 0, 10, 0.1, hvc::WRAP_AROUND, 10, 1, 0},
    {"ModularBelow", -1, 1, 0.5, hvc::WRAP_MODULAR, -0.9, -1, -0.5},
    {"ProportionalLeavesTheLowerEnd", 0, 100, 0, hvc::WRAP_CLAMP, 0, 1, 2.22e-16},
    {"ProportionalGrowsByATenth", 0, 100, 0, hvc::WRAP_CLAMP, 2.22e-16, 1, 2.44e-16},
    {"ProportionalStopsAtTheMiddle", 0, 100, 0, hvc::WRAP_CLAMP, 49, 1, 50},
    {"ProportionalUpperHalfNearsTheTop", 0, 100, 0, hvc::WRAP_CLAMP, 90, 1, 90.9},
    {"ProportionalDownStopsAtTheMiddle", 0, 100, 0, hvc::WRAP_CLAMP, 52, -1, 50},
    {"ProportionalDownNearsTheBottom", 0, 100, 0, hvc::WRAP_CLAMP, 10, -1, 9.09},
    {"ProportionalLongHoldIsClamped", 0, 100, 0, hvc::WRAP_CLAMP, 90, 100, 100},
    {"ProportionalNeverWraps", 0, 100, 0, hvc::WRAP_AROUND, 100, 1, 100},
};

INSTANTIATE_TEST_SUITE_P(Spin, DoubleStepTest, testing::ValuesIn(kDoubleSteps),
                         [](const testing::TestParamInfo<DoubleStepCase>& info) { return info.param.name; });

// Stepping worked out in decimal arithmetic (data/make_spin_steps.py). At an
// exact decimal half the binary quotient may fall on either side, so there
// either neighbour of the half is right.
TEST(Spin, SteppedValuesAgreeWithDecimalArithmetic) {
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/spin_steps.txt");
    ASSERT_TRUE(in) << "spin_steps.txt";
    double start, step, expected;
    int delta, tie, rows = 0;
    while (in >> start >> step >> delta >> expected >> tie) {
        ++rows;
        hvc::CSpinDoubleCtrl spin;
        spin.SetRange(-1000, 1000, step, hvc::WRAP_CLAMP);
        const double got = spin.Stepped(start, delta);
        // The tolerance is relative, with a floor of 1e-9 so that an expected value at or near 0
        // does not demand an exact match.
        const double tolerance = 1e-9 * std::max(1.0, std::fabs(expected));
        // Mirrors the expected value about the unrounded sum, which gives the other neighbour of a
        // half. With start 1.5, step 1 and delta 1 the sum is 2.5; if the file expects 3, the
        // other is 2 * 2.5 - 3 = 2.
        const double other = 2 * (start + delta * step) - expected;
        const bool agrees =
            std::fabs(got - expected) <= tolerance || (tie && std::fabs(got - other) <= tolerance);
        EXPECT_TRUE(agrees) << start << " stepped by " << delta << " x " << step << " gave " << got
                            << ", decimal " << expected;
    }
    // Reading stops at the first row that does not parse, so without this count a damaged or
    // shortened file would pass with few checks or none.
    EXPECT_GT(rows, 2000);
}

TEST(Spin, ProportionalStepsFromTheLowerEndNeverPassTheMiddle) {
    hvc::CSpinDoubleCtrl spin;
    spin.SetRange(0, 100, 0, hvc::WRAP_CLAMP);
    double x = 0;
    // Growing by a tenth from 2.22e-16 to 50 takes about ln(50 / 2.22e-16) / ln(1.1), or 420
    // steps. The limit of 500 leaves room for rounding and still ends the loop if progress stalls.
    for (int i = 0; i < 500 && x < 50; ++i) {
        const double next = spin.Stepped(x, 1);
        ASSERT_GT(next, x) << "step " << i;
        ASSERT_LE(next, 50) << "step " << i;
        x = next;
    }
    EXPECT_EQ(x, 50);
}

// SetRange settles the state anew: equal ends clear m_bEnabled, and a proper range afterwards sets
// it again. WRAP_MODULAR holds for -1 to 1 with a step of 0.5, but 0 to 10 has zero at its end and
// falls back to WRAP_AROUND.
TEST(Spin, SetRangeDisablesEqualEndsAndFixesTheWrap) {
    hvc::CSpinIntCtrl i;
    i.SetRange(5, 5, 1, hvc::WRAP_CLAMP);
    EXPECT_FALSE(i.m_bEnabled);
    i.SetRange(0, 10, 1, hvc::WRAP_MODULAR);
    EXPECT_TRUE(i.m_bEnabled);
    EXPECT_EQ(i.m_nWrap, hvc::WRAP_AROUND);
    hvc::CSpinDoubleCtrl d;
    d.SetRange(-1, 1, 0, hvc::WRAP_MODULAR);
    EXPECT_EQ(d.m_nWrap, hvc::WRAP_CLAMP) << "proportional stepping always clamps";
    d.SetRange(-1, 1, 0.5, hvc::WRAP_MODULAR);
    EXPECT_EQ(d.m_nWrap, hvc::WRAP_MODULAR);
}

// ---- spins on a dialog ----

constexpr int kEdit = 100;
constexpr int kIntSpin = 101;
constexpr int kDoubleEdit = 102;
constexpr int kDoubleSpin = 103;

// UDS_AUTOBUDDY makes a spin adopt the window just before it in the z-order, so each edit must
// stand directly ahead of its spin in this table.
const DialogControl kSpinControls[] = {
    {"EDIT", "", kEdit, WS_TABSTOP | WS_BORDER, 7, 7, 60, 12},
    {"msctls_updown32", "", kIntSpin, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 67, 7, 10, 12},
    {"EDIT", "", kDoubleEdit, WS_TABSTOP | WS_BORDER, 7, 25, 60, 12},
    {"msctls_updown32", "", kDoubleSpin, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 67, 25, 10, 12},
    {"BUTTON", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 7, 45, 50, 14},
};
const DialogResource kSpinDialog{kDialogResourceSignature,
                                 WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                                 0,
                                 0,
                                 100,
                                 66,
                                 "Spins",
                                 nullptr,
                                 0,
                                 kSpinControls,
                                 std::size(kSpinControls)};

class CSpinDialog : public CDialog {
public:
    // The exchange reads these when the dialog opens, so a test changes them before Run.
    int lower = 0, upper = 100, step = 5;
    int parentNotices = 0;
    hvc::CSpinIntCtrl spin;
    hvc::CSpinDoubleCtrl spinDouble;

    INT_PTR Run() {
        const std::vector<uint8_t> bytes = widgetry_test::TestTemplate(kSpinDialog);
        // The vector lives until DoModal returns, so the template memory stays valid for as long
        // as the dialog could need it.
        InitModalIndirect(bytes.data(), bytes.size());
        return DoModal();
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        hvc::DDX_Spin(pDX, kIntSpin, spin, lower, upper, step, hvc::WRAP_AROUND);
        hvc::DDX_Spin(pDX, kDoubleSpin, spinDouble, 0.0, 10.0, 0.5, hvc::WRAP_CLAMP);
    }
    // Counts the notices of the integer spin only, as the map has no entry for kDoubleSpin. The
    // LRESULT is left alone, because a nonzero answer to UDN_DELTAPOS would forbid the change.
    void OnDelta(NMHDR*, LRESULT*) { ++parentNotices; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSpinDialog, CDialog)
ON_NOTIFY(UDN_DELTAPOS, kIntSpin, &CSpinDialog::OnDelta)
END_MESSAGE_MAP()

class SpinDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        UseManualTickCount(1000);
    }
    void TearDown() override {
        // The clock is shared by the process, so leaving it manual would freeze time for the tests
        // that follow.
        UseRealTickCount();
        DialogTest::TearDown();
    }
};

// 12 + 5 = 17 rounds to 15, and "1.2 in" is read as 1.2, so 1.7 rounds to 1.5 and the unit is gone
// from the text. GetRange32 answers -16383 to 16383, not 0 to 100: the range used for stepping is
// kept apart from the one the window control holds.
TEST_F(SpinDialogTest, AnArrowStepsTheBuddysTextAndTellsTheParent) {
    CSpinDialog dlg;
    std::string afterClick, afterHold, doubleText;
    int lower = 0, upper = 0;
    script->Then({respond::Call([&](HWND) { dlg.spin.GetRange32(lower, upper); }), respond::Text(kEdit, "12"),
                  respond::Call([&](HWND d) { InjectClientClick(GetDlgItem(d, kIntSpin), 5, 2); }),
                  respond::Call([&](HWND d) { afterClick = ItemText(d, kEdit); }),
                  respond::Text(kDoubleEdit, "1.2 in"),
                  respond::Call([&](HWND d) { InjectClientClick(GetDlgItem(d, kDoubleSpin), 5, 2); }),
                  respond::Call([&](HWND d) { doubleText = ItemText(d, kDoubleEdit); }),
                  respond::Click(IDOK)});
    EXPECT_EQ(dlg.Run(), IDOK);
    EXPECT_EQ(afterClick, "15");
    EXPECT_EQ(dlg.parentNotices, 1);
    EXPECT_EQ(doubleText, "1.5");
    EXPECT_EQ(lower, -16383);
    EXPECT_EQ(upper, 16383);
}

// The press at once turns 1 into 2. The button then stays down while the clock jumps three
// seconds, and the next step uses a delta of 5. The release comes in a later response, before OK
// is clicked.
TEST_F(SpinDialogTest, HoldingAnArrowThreeSecondsStepsByFive) {
    CSpinDialog dlg;
    dlg.step = 1;
    std::vector<std::string> texts;
    script->Then({respond::Text(kEdit, "1"), respond::Call([&](HWND d) {
                      HWND spin = GetDlgItem(d, kIntSpin);
                      RECT r;
                      GetClientRect(spin, &r);
                      // A quarter of the way down lies in the upper half of the control, which is
                      // the up arrow. The injected button wants screen coordinates, hence the
                      // conversion.
                      POINT p{r.right / 2, r.bottom / 4};
                      ClientToScreen(spin, &p);
                      InjectMouseButton(VK_LBUTTON, true, p);
                  }),
                  respond::Call([&](HWND d) {
                      texts.push_back(ItemText(d, kEdit));
                      AdvanceTickCount(3000);
                  }),
                  respond::Call([&](HWND d) {
                      texts.push_back(ItemText(d, kEdit));
                      HWND spin = GetDlgItem(d, kIntSpin);
                      RECT r;
                      GetClientRect(spin, &r);
                      POINT p{r.right / 2, r.bottom / 4};
                      ClientToScreen(spin, &p);
                      InjectMouseButton(VK_LBUTTON, false, p);
                  }),
                  respond::Click(IDOK)});
    EXPECT_EQ(dlg.Run(), IDOK);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "2");
    EXPECT_EQ(texts[1], "5") << "a delta of 5 rounds 2 + 5 to a multiple of 5";
}

TEST_F(SpinDialogTest, EqualEndsChangeNothingAndTellNoOne) {
    CSpinDialog dlg;
    dlg.lower = dlg.upper = 10;
    std::string text;
    script->Then({respond::Text(kEdit, "10"),
                  respond::Call([&](HWND d) { InjectClientClick(GetDlgItem(d, kIntSpin), 5, 2); }),
                  respond::Call([&](HWND d) { text = ItemText(d, kEdit); }), respond::Click(IDOK)});
    EXPECT_EQ(dlg.Run(), IDOK);
    EXPECT_EQ(text, "10");
    EXPECT_EQ(dlg.parentNotices, 0);
}

// The first text exceeds INT_MAX, so GetPos answers INT_MAX; it does not clamp to the dialog's own
// range of 0 to 100. "1e999" overflows a double to infinity, and the click must leave the text as
// typed.
TEST_F(SpinDialogTest, BuddyTextsOutsideTheNumbers) {
    CSpinDialog dlg;
    std::string big, infinite, formatted, withLength;
    script->Then({respond::Text(kEdit, "99999999999999"), respond::Call([&](HWND d) {
                      big = std::to_string(dlg.spin.GetPos());
                      (void)d;
                  }),
                  respond::Text(kDoubleEdit, "1e999"),
                  respond::Call([&](HWND d) { InjectClientClick(GetDlgItem(d, kDoubleSpin), 5, 2); }),
                  respond::Call([&](HWND d) {
                      infinite = ItemText(d, kDoubleEdit);
                      // A format that would read an argument that is not there
                      // falls back to the control's own.
                      dlg.spinDouble.SetFormat("%s %d");
                      dlg.spinDouble.SetPos(2.5);
                      formatted = ItemText(d, kDoubleEdit);
                      dlg.spinDouble.SetFormat("%lg pts");
                      // The same position is set again on purpose: writing the position is what
                      // puts the new format into the edit.
                      dlg.spinDouble.SetPos(2.5);
                      withLength = ItemText(d, kDoubleEdit);
                  }),
                  respond::Click(IDOK)});
    EXPECT_EQ(dlg.Run(), IDOK);
    EXPECT_EQ(big, std::to_string(INT_MAX));
    EXPECT_EQ(infinite, "1e999") << "no step from a number that is not finite";
    EXPECT_EQ(formatted, "2.5");
    EXPECT_EQ(withLength, "2.5 pts");
}

// ---- page units ----

struct PageUnitCase {
    const char* name;
    int units;
    double lower, upper;
    const char* format;
};

// SpinDialogTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PageUnitSpinTest : public SpinDialogTest, public testing::WithParamInterface<PageUnitCase> {};

class CPageUnitDialog : public CSpinDialog {
protected:
    void DoDataExchange(CDataExchange* pDX) override {
        hvc::DDX_SpinPageUnits(pDX, kDoubleSpin, spinDouble, 1, 10, 0.01, 12, hvc::WRAP_AROUND);
    }
};

TEST_P(PageUnitSpinTest, TheEndsAndTheFormatFollowTheUnit) {
    const PageUnitCase& c = GetParam();
    hvc::SetPageUnits(c.units);
    CPageUnitDialog dlg;
    script->Then({respond::Click(IDOK)});
    EXPECT_EQ(dlg.Run(), IDOK);
    // The unit is global, so it goes back to inches before the checks. The check on Run above is
    // an EXPECT, which lets execution reach this line even when it fails.
    hvc::SetPageUnits(1);
    double lower, upper, step;
    hvc::WRAP_TYPE wrap;
    dlg.spinDouble.GetRange(lower, upper, step, wrap);
    EXPECT_DOUBLE_EQ(lower, c.lower);
    EXPECT_DOUBLE_EQ(upper, c.upper);
    EXPECT_EQ(std::string(dlg.spinDouble.GetFormat()), c.format);
}

// The ends 1 and 10 are given in inches, so unit 2 multiplies them by 2.54. For unit 3 the
// exchange sets nothing, and the row lists what the control holds by itself.
const PageUnitCase kPageUnits[] = {
    {"Inches", 1, 1, 10, "%.2f in"},
    {"Centimetres", 2, 2.54, 25.4, "%.2f cm"},
    {"OtherUnitsSetNothing", 3, 0, 100, "%.4G"},
};

INSTANTIATE_TEST_SUITE_P(Spin, PageUnitSpinTest, testing::ValuesIn(kPageUnits),
                         [](const testing::TestParamInfo<PageUnitCase>& info) { return info.param.name; });

// ---- the input dialog ----

class InputDlgTest : public DialogTest {};

// With only m_dMin set the bound is exclusive: 0 is reported as 17838 and the dialog stays open,
// then 0.001 is taken. A numeric dialog shows field 1103 and hides the text field 1102.
TEST_F(InputDlgTest, OnlyALowerBoundRefusesTheBoundItself) {
    hvc::CInputDlg dlg;
    dlg.m_bNumeric = true;
    dlg.m_dMin = 0;
    dlg.m_strTitle = "Spacing";
    dlg.m_strPrompt = "间距:";
    host.Caller().Errors().Script({1});
    bool stayedOpen = false;
    script->For(175, {respond::Text(1103, "0"), respond::Click(IDOK),
                      respond::Call([&](HWND d) { stayedOpen = IsWindowVisible(d) != 0; }),
                      respond::Text(1103, "0.001"), respond::Click(IDOK)});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{17838});
    EXPECT_DOUBLE_EQ(dlg.m_dValue, 0.001);
    const Shown* shown = LastShown(175);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->caption, "Spacing");
    ASSERT_NE(shown->Control(1347), nullptr);
    EXPECT_EQ(shown->Control(1347)->text, "间距:");
    ASSERT_NE(shown->Control(1102), nullptr);
    EXPECT_FALSE(shown->Control(1102)->visible);
    ASSERT_NE(shown->Control(1103), nullptr);
    EXPECT_TRUE(shown->Control(1103)->visible);
}

// Unlike a lone lower bound, a lone upper bound is inclusive: 6 is reported as 17841, and 5 itself
// closes the dialog.
TEST_F(InputDlgTest, OnlyAnUpperBoundTakesTheBound) {
    hvc::CInputDlg dlg;
    dlg.m_bNumeric = true;
    dlg.m_dMax = 5;
    script->For(175, {respond::Text(1103, "6"), respond::Click(IDOK), respond::Text(1103, "5"),
                      respond::Click(IDOK)});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{17841});
    EXPECT_DOUBLE_EQ(dlg.m_dValue, 5);
}

// With both bounds set, the refusal of 3 appears as a message box and nothing goes through the
// caller's error function. The upper bound 2 is accepted.
TEST_F(InputDlgTest, BothBoundsUseTheFrameworksCheck) {
    hvc::CInputDlg dlg;
    dlg.m_bNumeric = true;
    dlg.m_dMin = 1;
    dlg.m_dMax = 2;
    std::string box;
    script->For(175, {respond::Text(1103, "3"), respond::Click(IDOK), respond::Text(1103, "2"),
                      respond::Click(IDOK)});
    // Answers the message box that opens on top of the dialog while the responses for 175 are
    // still running.
    script->Then({respond::Call([&](HWND b) { box = GetWindowTextString(b); }), respond::Answer(IDOK)});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(host.ReportedIds().empty());
    EXPECT_DOUBLE_EQ(dlg.m_dValue, 2);
    bool prompted = false;
    for (const Shown& s : script->Record())
        prompted |= s.kind == ShownKind::MessageBox;
    EXPECT_TRUE(prompted);
}

// m_bNumeric is left unset, so the text field 1102 is used and 1103 is hidden. Of "abcdef" the
// first three characters remain, and without a title the caption is empty.
TEST_F(InputDlgTest, ATextIsCutAtTheLimit) {
    hvc::CInputDlg dlg;
    dlg.m_nMaxLength = 3;
    dlg.m_strText = "ab";
    std::string initial;
    script->For(175, {respond::Call([&](HWND d) { initial = ItemText(d, 1102); }),
                      respond::Text(1102, "abcdef"), respond::Click(IDOK)});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(initial, "ab");
    EXPECT_EQ(std::string(dlg.m_strText), "abc");
    const Shown* shown = LastShown(175);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->Control(1103), nullptr);
    EXPECT_FALSE(shown->Control(1103)->visible);
    EXPECT_EQ(shown->caption, "");
}

} // namespace
