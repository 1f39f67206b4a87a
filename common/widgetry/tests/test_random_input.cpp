// Random keys, clicks, drags and texts, from fixed seeds, through the
// attribute dialogs and pages: each opens, nothing may crash (the build
// checks memory and undefined behaviour), and a dialog that ends with OK
// holds attributes in their ranges.
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "DialogFixture.h"
#include <platform/ui/Input.h>
#include <platform/ui/PropSheet.h>
#include <platform/ui/Window.h>
#include <widgetry/AttribDlgs.h>
#include <widgetry/AttribPages.h>
#include <widgetry/InputDlg.h>

namespace {

using namespace plat;
using widgetry_test::DialogTest;

// Answers every window with a run of random input, then Esc; message
// boxes get their default answer.
class RandomResponder : public Responder {
public:
    // The seed fixes the whole sequence of choices, so a failing run can be repeated with the same
    // build.
    explicit RandomResponder(unsigned seed) : rng_(seed) {}

    std::vector<ResponderAction> Respond(const Shown& shown) override {
        if (shown.kind == ShownKind::MessageBox)
            return DefaultActions(shown);
        // Ids of the text fields, for the steps that type. The comparison is case-sensitive, hence
        // both spellings of the class name.
        std::vector<int> edits;
        for (const ShownControl& c : shown.controls)
            if (c.className == "Edit" || c.className == "EDIT")
                edits.push_back(c.id);
        // Windows opened from the dialog (palettes, menus) get fewer steps.
        if (depth_ == 0)
            ++opened_;
        // The post-increment tests the old depth: the outermost window sees 0 and gets 40 steps, a
        // window opened from it sees 1 or more and gets 4. Without the smaller number, windows
        // opening further windows could make a run very long.
        const int steps = depth_++ == 0 ? 40 : 4;
        std::vector<ResponderAction> actions;
        for (int i = 0; i < steps; ++i)
            actions.push_back(Step(edits));
        // Closes a window that the random steps left open; otherwise its modal loop would not end.
        actions.push_back(respond::Key("Esc"));
        return actions;
    }
    void Closed(const Shown&) override { --depth_; }
    // The dialogs and sheets that opened (not the windows opened from them).
    int Opened() const { return opened_; }

private:
    // Gives 0 to n - 1. n must be at least 1, because a distribution whose upper bound is below
    // its lower one is undefined.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // A point in client coordinates. A window with an empty client area gives 0,0, since max keeps
    // the argument of Pick at 1 or more.
    POINT Somewhere(HWND w) {
        RECT r;
        GetClientRect(w, &r);
        return POINT{Pick(std::max(1, int(r.right))), Pick(std::max(1, int(r.bottom)))};
    }

    // Mixes plain numbers with input that parsers trip over: empty, non-finite, negative zero,
    // hexadecimal, a decimal comma, a unit. One time in four a digit is appended, so "10" may
    // become "107", and "1e308" may become "1e3085", which no double can hold.
    std::string SomeText() {
        static const char* const kTexts[] = {"",     "0",      "-1",  "0.6", "1e-300", "1e308",      "nan",
                                             "inf",  "2.5 cm", "abc", "10",  "720",    "0.1",        "100",
                                             "4000", ".",      "1,5", "-0",  "0x10",   "99999999999"};
        std::string text = kTexts[Pick(int(std::size(kTexts)))];
        if (Pick(4) == 0)
            text += char('0' + Pick(10));
        return text;
    }

    // Of five equal chances, one is a key, one a text, two are clicks and one is a drag. A window
    // without text fields gets Tab in place of the text.
    ResponderAction Step(const std::vector<int>& edits) {
        static const char* const kKeys[] = {"Tab",   "Shift+Tab", "Up",     "Down",     "Left",   "Right",
                                            "Home",  "End",       "PageUp", "PageDown", "Delete", "Backspace",
                                            "Space", "5",         "A",      "Enter"};
        switch (Pick(5)) {
        case 0:
            return respond::Key(kKeys[Pick(int(std::size(kKeys)))]);
        case 1:
            if (!edits.empty())
                return respond::Text(edits[size_t(Pick(int(edits.size())))], SomeText());
            return respond::Key("Tab");
        case 2:
        case 3:
            // The point is picked when the action runs, from the window's size at that moment. The
            // callback uses this responder, which must therefore outlive the actions; the test
            // holds it in a shared pointer.
            return respond::Call([this](HWND w) {
                const POINT p = Somewhere(w);
                InjectClientClick(w, int(p.x), int(p.y), Pick(6) == 0 ? VK_RBUTTON : VK_LBUTTON);
            });
        default:
            return respond::Call([this](HWND w) {
                POINT from = Somewhere(w), to = Somewhere(w);
                // The raw mouse calls take screen coordinates, unlike the client click above, so
                // both ends are converted before the button goes down.
                ClientToScreen(w, &from);
                ClientToScreen(w, &to);
                InjectMouseButton(VK_LBUTTON, true, from);
                InjectMouseMove(to);
                // The release completes the drag; without it the button would count as held during
                // the steps that follow.
                InjectMouseButton(VK_LBUTTON, false, to);
            });
        }
    }

    std::mt19937 rng_;
    // Raised by Respond and lowered by Closed; zero marks the next window as an outermost one.
    int depth_ = 0;
    int opened_ = 0;
};

// One dialog or page: its run, which answers what DoModal did, and the
// check of what it answers on OK.
struct RandomCase {
    // Becomes the suffix of the test's name, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    // Builds a new dialog or page on each call, so one seed's edits do not carry over to the next.
    // A result of -1 means that it did not open.
    std::function<INT_PTR()> run;
};

// The unary plus, here and below, hands the macro a copy of the value rather than a reference to
// the field, and makes a small integer print as a number.
void CheckLine(const hvc::LINEBUNDLE& line) {
    EXPECT_GE(+line.width, 0);
    EXPECT_LE(+line.width, 500);
}

void CheckEnds(const hvc::LINEENDSTYLE& ends) {
    EXPECT_LE(+ends.startStyle, 4);
    EXPECT_LE(+ends.endStyle, 4);
    const double scale = ends.endSize;
    EXPECT_GT(scale, 0);
    EXPECT_TRUE(std::isfinite(scale));
}

// The slack allows for float rounding at the limits. Near 10, neighbouring floats lie about
// 0.00000095 apart, so it admits roughly one step there.
void CheckFill(const hvc::FILLBUNDLE& fill) {
    EXPECT_GE(+fill.scale, 0.1f - 1e-6f);
    EXPECT_LE(+fill.scale, 10.0f + 1e-6f);
    EXPECT_TRUE(fill.bkMode == 1 || fill.bkMode == 2) << +fill.bkMode;
}

// A page cannot run by itself, so it gets a sheet of its own. The page belongs to the caller and
// outlives the sheet, which lets the caller read its fields afterwards.
INT_PTR InSheet(CPropertyPage& page) {
    CPropertySheet sheet("Random");
    sheet.AddPage(&page);
    return sheet.DoModal();
}

const RandomCase kRandomCases[] = {
    {"LineDialog",
     [] {
         hvc::CLineAttribDlg dlg;
         dlg.m_pTable = &hvc::Globals().lineStyleTable;
         dlg.m_bEndStyles = 1;
         hvc::InitLineBundle(dlg.m_Line, 0, 0, 20);
         const INT_PTR result = dlg.DoModal();
         if (result == IDOK) {
             CheckLine(dlg.m_Line);
             const hvc::LINEENDSTYLE ends = dlg.m_EndStyle;
             CheckEnds(ends);
         }
         return result;
     }},
    {"FillDialog",
     [] {
         hvc::CFillAttribDlg dlg;
         dlg.m_pTable = &hvc::Globals().fillPatternTable;
         const INT_PTR result = dlg.DoModal();
         if (result == IDOK)
             CheckFill(dlg.m_Fill);
         return result;
     }},
    {"LineFillDialog",
     [] {
         hvc::CLineFillDlg dlg;
         dlg.m_pFillTable = &hvc::Globals().fillPatternTable;
         dlg.m_pLineTable = &hvc::Globals().lineStyleTable;
         const INT_PTR result = dlg.DoModal();
         if (result == IDOK) {
             CheckLine(dlg.m_Line);
             CheckFill(dlg.m_Fill);
         }
         return result;
     }},
    {"TextDialog",
     [] {
         hvc::CFontAttribDlg dlg;
         CString text("random");
         dlg.m_pText = &text;
         const INT_PTR result = dlg.DoModal();
         if (result == IDOK) {
             EXPECT_GE(+dlg.m_FontBundle.height, 0);
             EXPECT_LE(+dlg.m_FontBundle.height, 720);
         }
         return result;
     }},
    {"SymbolDialog",
     [] {
         hvc::CMarkerAttribDlg dlg;
         const INT_PTR result = dlg.DoModal();
         if (result == IDOK) {
             EXPECT_GE(+dlg.m_Marker.size, 0);
             EXPECT_LE(+dlg.m_Marker.size, 4000);
         }
         return result;
     }},
    {"InputDialog",
     [] {
         hvc::CInputDlg dlg;
         // With limits of -5 and 5, texts such as "10" and "720" fall outside, so OK has to keep
         // them from becoming the value.
         dlg.m_bNumeric = true;
         dlg.m_dMin = -5;
         dlg.m_dMax = 5;
         const INT_PTR result = dlg.DoModal();
         if (result == IDOK) {
             EXPECT_GE(+dlg.m_dValue, -5);
             EXPECT_LE(+dlg.m_dValue, 5);
         }
         return result;
     }},
    {"LineAndFillPage",
     [] {
         hvc::CLineFillPage page;
         page.m_pFillTable = &hvc::Globals().fillPatternTable;
         page.m_pLineTable = &hvc::Globals().lineStyleTable;
         const INT_PTR result = InSheet(page);
         // Unlike the dialogs above, the pages are checked however the sheet ended, so Esc must
         // leave valid attributes too.
         CheckLine(page.m_Line);
         CheckFill(page.m_Fill);
         const hvc::LINEENDSTYLE ends = page.m_EndStyle;
         CheckEnds(ends);
         return result;
     }},
    {"LinePage",
     [] {
         hvc::CLinePropPage page;
         page.m_pTable = &hvc::Globals().lineStyleTable;
         const INT_PTR result = InSheet(page);
         CheckLine(page.m_Line);
         return result;
     }},
    {"TextPage",
     [] {
         hvc::CFontPropPage page;
         const INT_PTR result = InSheet(page);
         EXPECT_GE(+page.m_FontBundle.height, 0);
         EXPECT_LE(+page.m_FontBundle.height, 720);
         return result;
     }},
    {"SymbolPage",
     [] {
         hvc::CMarkerPropPage page;
         const INT_PTR result = InSheet(page);
         EXPECT_GE(+page.m_Marker.size, 0);
         return result;
     }},
    {"FillPage",
     [] {
         hvc::CFillPropPage page;
         page.m_pTable = &hvc::Globals().fillPatternTable;
         const INT_PTR result = InSheet(page);
         CheckFill(page.m_Fill);
         return result;
     }},
};

class RandomInputTest : public DialogTest, public testing::WithParamInterface<RandomCase> {};

TEST_P(RandomInputTest, SurvivesRandomInputAndKeepsItsAttributesInRange) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        host.Caller().Errors().Clear();
        // A new responder for each seed, so that the depth and the count of opened windows start
        // at zero.
        auto random = std::make_shared<RandomResponder>(seed);
        ScopedResponder scope(random);
        const INT_PTR result = GetParam().run();
        // A run can end with keys or buttons still recorded as pressed; clearing them keeps one
        // seed from affecting the next.
        ResetInputState();
        ASSERT_NE(result, -1) << GetParam().name << " did not open";
        // Zero would mean that nothing was shown and the checks in the case proved nothing.
        ASSERT_EQ(random->Opened(), 1) << GetParam().name << " was not shown";
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, RandomInputTest, testing::ValuesIn(kRandomCases),
                         [](const testing::TestParamInfo<RandomCase>& info) { return info.param.name; });

} // namespace
