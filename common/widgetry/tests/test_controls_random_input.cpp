// Seeded random keys, clicks, drags and text through the attribute
// controls, the table editors and both pattern editor pages: nothing may
// crash, report an internal error or leave a table unsound.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <strings.h>

#include <gtest/gtest.h>

#include "ControlTest.h"
#include "DialogFixture.h"
#include <platform/ui/Controls.h>
#include <platform/ui/Input.h>
#include <widgetry/AttribButtons.h>
#include <widgetry/PatternEditor.h>
#include <widgetry/TabCtls.h>
#include <widgetry/TableEditors.h>

namespace {

namespace respond = plat::respond;
using plat::HWND;
using plat::LONG;

// Depth first: a window is added before its own children, and siblings come in the order
// GW_HWNDNEXT gives them. The list holds descendants at every level, not just the direct children
// of the window.
void RandCollect(HWND window, std::vector<HWND>& out) {
    for (HWND child = plat::GetWindow(window, plat::GW_CHILD); child;
         child = plat::GetWindow(child, plat::GW_HWNDNEXT)) {
        // Skipping here also skips the recursion below, so nothing inside a hidden or disabled
        // window is collected, even if the inner control is itself enabled.
        if (!plat::IsWindowVisible(child) || !plat::IsWindowEnabled(child))
            continue;
        const int id = plat::GetDlgCtrlID(child);
        // The buttons that end the dialog are left to the end of the run.
        if (id != plat::IDOK && id != plat::IDCANCEL)
            out.push_back(child);
        RandCollect(child, out);
    }
}

// One random event on a random control of the window; the caller pumps.
void RandEvent(HWND window, std::mt19937& rng) {
    // Gathered anew for each event, because the event before may have hidden, disabled or
    // destroyed controls. A list kept across events could hand out handles that are no longer
    // valid.
    std::vector<HWND> controls;
    RandCollect(window, controls);
    // Besides having nothing to hit, an empty list would make the modulo below divide by zero.
    if (controls.empty())
        return;
    HWND target = controls[rng() % controls.size()];
    RECT r;
    plat::GetWindowRect(target, &r);
    // A random screen position inside the target. The right and bottom edges are exclusive: for
    // left 95 and right 185 the remainder is 0 to 89, so x is 95 to 184. The max with 1 keeps the
    // modulo from dividing by zero when a control has no width or height. The braces fix the order
    // of the draws, x before y, which keeps a seed repeatable.
    const auto point = [&] {
        return POINT{LONG(r.left + int(rng() % unsigned(std::max<LONG>(1, r.right - r.left)))),
                     LONG(r.top + int(rng() % unsigned(std::max<LONG>(1, r.bottom - r.top))))};
    };
    static const int kKeys[] = {plat::VK_LEFT,
                                plat::VK_RIGHT,
                                plat::VK_UP,
                                plat::VK_DOWN,
                                plat::VK_HOME,
                                plat::VK_END,
                                plat::VK_PRIOR,
                                plat::VK_NEXT,
                                plat::VK_SPACE,
                                plat::VK_TAB,
                                plat::VK_DELETE,
                                plat::VK_BACK,
                                'A',
                                '0'};
    // Mixes plain numbers with negative, huge and non-numeric text. The empty entry stands for
    // clearing the field and is handled apart below.
    static const char* const kTexts[] = {"0",     "-1", "0.5",  "1e300", "abc",      "32.767",
                                         "99999", "",   "Dots", ".",     "R1 G2 B3", "0.001"};
    // Two of the five values click, so clicks come about twice as often as drags, key presses or
    // text entries.
    switch (rng() % 5) {
    case 0:
    case 1: {
        const POINT p = point();
        plat::InjectMouseButton(plat::VK_LBUTTON, true, p);
        plat::InjectMouseButton(plat::VK_LBUTTON, false, p);
        break;
    }
    case 2: { // a drag inside the control
        const POINT from = point(), to = point();
        plat::InjectMouseButton(plat::VK_LBUTTON, true, from);
        // The stop halfway gives the control a move between press and end: a drag from (10, 20) to
        // (30, 60) passes (20, 40).
        plat::InjectMouseMove(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        plat::InjectMouseMove(to);
        plat::InjectMouseButton(plat::VK_LBUTTON, false, to);
        break;
    }
    case 3:
        plat::SetFocus(target);
        plat::InjectKeyPress(kKeys[rng() % std::size(kKeys)], (rng() % 4 == 0) ? plat::INJECT_SHIFT : 0);
        break;
    default:
        plat::SetFocus(target);
        // Selects the whole content, so that the text typed next replaces the old one instead of
        // being added to it. The message goes to the target whatever kind of control it is.
        plat::SendMessage(target, plat::EM_SETSEL, 0, -1);
        if (const char* text = kTexts[rng() % std::size(kTexts)]; *text)
            plat::InjectText(text);
        else
            plat::InjectKeyPress(plat::VK_DELETE);
        break;
    }
}

// Answers whatever opens with its default; the window the run is for gets
// the random events, then Cancel.
class ControlResponder : public plat::Responder {
public:
    ControlResponder(std::string caption, unsigned seed, int steps)
        : caption_(std::move(caption)), rng_(seed), steps_(steps) {}
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override {
        // Only the first window with the caption is driven. Other windows, among them those a
        // random event opens on top, get the default actions, and so does a second window with the
        // same caption.
        if (shown.caption != caption_ || done_)
            return plat::DefaultActions(shown);
        done_ = true;
        std::vector<plat::ResponderAction> actions;
        // Only the calls are queued here. The random choices are made when each call runs, against
        // the controls that exist at that moment.
        for (int i = 0; i < steps_; ++i)
            actions.push_back(respond::Call([this](HWND d) {
                RandEvent(d, rng_);
                ++performed_;
            }));
        actions.push_back(respond::Key("Esc"));
        return actions;
    }
    // Counts the calls that really ran, not those queued. A call that found no control to hit is
    // counted too.
    int Performed() const { return performed_; }

private:
    std::string caption_;
    std::mt19937 rng_;
    int steps_;
    bool done_ = false;
    int performed_ = 0;
};

class ControlsRandomInputTest : public widgetry_test::DialogTest {
protected:
    void SetUp() override {
        widgetry_test::DialogTest::SetUp();
        // A process-wide switch: TearDown turns it off again before the base class cleans up, so
        // that later tests don't inherit it.
        plat::UseTestFontForAllFaces(true);
    }
    void TearDown() override {
        plat::UseTestFontForAllFaces(false);
        widgetry_test::DialogTest::TearDown();
    }

    // Opens one dialog through the callback, drives it with up to 150 random events and then
    // checks errors and tables. The caption must match the window's exactly, since the responder
    // finds its window by it. The inner block removes the responder before the checks, while the
    // shared pointer keeps its counter readable.
    void Run(const char* caption, unsigned seed, const std::function<void()>& open) {
        auto random = std::make_shared<ControlResponder>(caption, seed, 150);
        {
            plat::ScopedResponder scope(random);
            open();
        }
        // Without this check a changed caption would let the run pass with no random event at all.
        EXPECT_GT(random->Performed(), 0) << caption << " was not driven";
        const auto ids = host.ReportedIds();
        // Only this id fails the run. Random text may well be refused with other messages, and
        // those are accepted.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), uint16_t(17836)), 0) << caption << ": an internal error";
        // Several runs share one host within a test, so the errors of this run are cleared before
        // the next one starts.
        host.Caller().Errors().Clear();
        ExpectSoundTables(caption);
    }

    // Checks the global line style and fill pattern tables: dash counts from 0 to 10, no negative
    // dash, and no two patterns of one type whose names differ at most in case.
    static void ExpectSoundTables(const char* caption) {
        const hvc::CLineStyleTable& lines = hvc::Globals().lineStyleTable;
        for (int i = 0; i < lines.GetCount(); ++i) {
            const hvc::LINEITEM& item = lines.GetAt(i);
            EXPECT_GE(item.count, 0) << caption;
            EXPECT_LE(item.count, 10) << caption;
            // EXPECT does not stop the test, so a bad count still gets here. The clamp keeps the
            // loop within ten dashes: a count of 12 fails above and reads dashes 0 to 9.
            for (int k = 0; k < std::clamp<int>(item.count, 0, 10); ++k)
                EXPECT_GE(item.dash[k], 0) << caption << " style " << item.name;
        }
        const hvc::CFillPatternTable& patterns = hvc::Globals().fillPatternTable;
        for (int i = 0; i < int(patterns.GetSize()); ++i)
            for (int j = i + 1; j < int(patterns.GetSize()); ++j)
                EXPECT_FALSE(patterns.GetType(i) == patterns.GetType(j) &&
                             strcasecmp(patterns.GetAt(i).GetNamePtr(), patterns.GetAt(j).GetNamePtr()) == 0)
                    << caption << ": two patterns " << patterns.GetAt(i).GetNamePtr();
    }
};

TEST_F(ControlsRandomInputTest, TheEditorsSurviveRandomInput) {
    for (unsigned seed : {40u, 41u}) {
        Run("定制颜色", seed, [] {
            hvc::CColorEditDlg editor;
            editor.DoModal();
        });
        // Declared outside the callback so that it outlives the editor, which is given only a
        // pointer to it.
        hvc::CLineStyleTable ownStyles;
        Run("定制线条", seed, [&] {
            hvc::CLineStyleEditDlg editor;
            editor.m_pTable = &ownStyles;
            editor.DoModal();
        });
        Run("选择颜色", seed, [] {
            hvc::CColorSelectDlg select;
            select.DoModal();
        });
        for (int page : {0, 1}) {
            hvc::CFillPatternTable ownPatterns;
            // The offset gives the two pages different event sequences: page 0 runs on seeds 40
            // and 41, page 1 on 47 and 48.
            Run("定制图案", seed + unsigned(page) * 7, [&] {
                hvc::CPatternEditSheet sheet;
                sheet.m_pTable = &ownPatterns;
                sheet.SetActivePage(page);
                sheet.DoModal();
            });
        }
    }
}

class RandomControlsTest : public widgetry_test::ControlTest {};

TEST_F(RandomControlsTest, TheTableControlsAndButtonsSurviveRandomInput) {
    ASSERT_TRUE(host.Init(widgetry_test::kDialogAttributes));
    hvc::HvcGlobals& g = hvc::Globals();
    // The ids 100 to 104 are the ones passed to the Initialize calls of the table controls below.
    // These windows are visible and enabled children of the parent, so random events can land on
    // them as well.
    for (int id = 100; id <= 104; ++id)
        plat::CreateWindowEx(0, "STATIC", "", plat::WS_CHILD | plat::WS_VISIBLE, 0, 280, 10, 10, parent_,
                             reinterpret_cast<plat::HMENU>(uintptr_t(id)), instance_, nullptr);
    hvc::CColorTabCtl colours;
    hvc::CFillPatternTabCtl patterns;
    hvc::CLineStyleTabCtl lines;
    hvc::CMarkerTabCtl markers;
    Attach(colours, 10, 0, 0, 90, 120, plat::WS_VSCROLL);
    Attach(patterns, 11, 95, 0, 90, 120, plat::WS_VSCROLL);
    Attach(lines, 12, 190, 0, 90, 120, plat::WS_VSCROLL);
    Attach(markers, 13, 285, 0, 110, 120, plat::WS_VSCROLL);
    hvc::CFillPatternTable ownPatterns;
    hvc::CLineStyleTable ownStyles;
    colours.Initialize(3, 3, 100, 0, hvc::TBLO_DRAG);
    patterns.Initialize(3, 3, 101, 102, 0, -2, ownPatterns, 0, hvc::TBLO_DRAG);
    lines.Initialize(3, 1, 103, 0, ownStyles, hvc::TBLO_DRAG);
    markers.Initialize(4, 4, 104, -1, 0, 0);
    hvc::CColorButton colourButton;
    hvc::CFillPatternButton patternButton;
    hvc::CLineStyleButton lineButton;
    int x = 0, buttonId = 20;
    // Each button starts as a plain window that the C++ object then subclasses. The ids count up
    // from 20 in list order and must agree with the 20, 21 and 22 given to Initialize afterwards.
    for (plat::CWnd* button :
         {static_cast<plat::CWnd*>(&colourButton), static_cast<plat::CWnd*>(&patternButton),
          static_cast<plat::CWnd*>(&lineButton)}) {
        HWND hwnd = plat::CreateWindowEx(
            0, "BUTTON", "", plat::WS_CHILD | plat::WS_VISIBLE | plat::BS_OWNERDRAW, x, 150, 90, 24, parent_,
            reinterpret_cast<plat::HMENU>(uintptr_t(buttonId++)), instance_, nullptr);
        ASSERT_TRUE(button->SubclassWindow(hwnd));
        x += 100;
    }
    colourButton.Initialize(0xFF, 20);
    patternButton.Initialize(0, ownPatterns, 21);
    lineButton.Initialize(0, ownStyles, 22);
    // The palettes the buttons open take their default answer.
    plat::ScopedResponder defaults(
        std::make_shared<plat::ScriptResponder>(plat::ScriptResponder::Unscripted::Default));
    std::mt19937 rng(40);
    for (int i = 0; i < 400; ++i) {
        // No dialog loop runs here, so the test pumps after each event itself. The next event then
        // picks from controls that have already reacted to this one.
        RandEvent(parent_, rng);
        Pump();
    }
    Pump();
    const auto ids = host.ReportedIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), uint16_t(17836)), 0);
    // -1, no selection, is a valid outcome. Otherwise the index must lie below the size of the
    // table.
    EXPECT_GE(colours.GetCurSel(), -1);
    EXPECT_LT(colours.GetCurSel(), g.colorTable.GetCount());
    EXPECT_LT(lines.GetCurSel(), g.lineStyleTable.GetCount());
}

} // namespace
