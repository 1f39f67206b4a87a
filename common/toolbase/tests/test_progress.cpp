/*
 * Drives the progress dialog through HVShowProgressGauge on a clock the tests advance themselves,
 * then checks the reporter class that turns method calls into progress records, and the scoped
 * cursor. The dialog tests share one record: a start sets its pInternal, progress and retitle
 * calls need that state, and the end clears it. The reporter tests override Report() with a
 * recorder, so they examine the records without opening a dialog.
 */
#include <toolbase/Progress.h>

#include <string>
#include <vector>

#include <platform/base/Resource.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>

#include "WindowTest.h"

using namespace plat;

namespace {

// The host's two progress dialogs, as this test program supplies them.
const DialogControl kGaugeControls[] = {
    {"STATIC", "", HVPROG_IDDESCRIPTION, SS_LEFT, 8, 6, 184, 10},
    {"HV_Gauge", "", HVPROG_IDGAUGE, WS_BORDER, 8, 20, 184, 12},
    {"BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 75, 38, 50, 14},
};
// Both templates carry HVPROG_IDDESCRIPTION, the control by which the fixture recognises the
// dialog; this one has an animation in place of the gauge.
const DialogControl kAnimateControls[] = {
    {"SysAnimate32", "", HVPROG_IDANIMATE, 0, 8, 4, 184, 20},
    {"STATIC", "", HVPROG_IDDESCRIPTION, SS_LEFT, 8, 26, 184, 10},
    {"BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 75, 40, 50, 14},
};
// WS_VISIBLE is left out, so the dialog is created hidden and can exist for a while before it is
// shown.
constexpr uint32_t kProgressStyle = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
const DialogResource kGaugeDialog = {
    kDialogResourceSignature, kProgressStyle,           0, 0, 200, 58, "", nullptr, 0,
    kGaugeControls,           std::size(kGaugeControls)};
const DialogResource kAnimateDialog = {
    kDialogResourceSignature,   kProgressStyle, 0, 0, 200, 60, "", nullptr, 0, kAnimateControls,
    std::size(kAnimateControls)};
const ResourceEntry kProgressResources[] = {DialogResourceEntry(HVPROG_GAUGEDLG, kGaugeDialog),
                                            DialogResourceEntry(HVPROG_ANIMATEDLG, kAnimateDialog)};

class ProgressGauge : public tbwin::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        RegisterResources(instance_, kProgressResources, std::size(kProgressResources));
        progress_.hParentWnd = frame_;
        progress_.pszTitle = "Gridding";
        progress_.pszDescription = "Reading data";
    }
    void TearDown() override {
        // Some tests finish with the operation still running. It is ended here while the frame and
        // the templates still exist.
        if (progress_.pInternal)
            Report(HVPROG_END);
        UnregisterResources(instance_);
        WindowTest::TearDown();
        // A window class can't be unregistered while a window of it exists, so this follows the
        // end of the dialog.
        UnregisterClass("HV_Gauge", instance_);
    }
    // Only the type and the fraction are set anew. Title, flags and pInternal stay in the shared
    // record from one call to the next, and a call without a fraction reports 0.
    int Report(uint16_t type, double fraction = 0) {
        progress_.wType = type;
        progress_.dFraction = fraction;
        return HVShowProgressGauge(&progress_);
    }
    HWND Dialog() {
        // The only top-level window besides the frame that the start made.
        HWND found = nullptr;
        // The enumeration includes hidden windows, so the dialog is found before it is shown. The
        // callback can't capture anything, so the result travels through the LPARAM, and it stays
        // null when no window matches.
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND hwnd, LPARAM out) {
                if (GetDlgItem(hwnd, HVPROG_IDDESCRIPTION))
                    *reinterpret_cast<HWND*>(out) = hwnd;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }
    bool Shown() {
        HWND dialog = Dialog();
        return dialog && IsWindowVisible(dialog);
    }
    _HVPROGRESS progress_{};
};

TEST_F(ProgressGauge, ShowsOnlyWhenTheOperationIsSlow) {
    struct Case {
        const char* what;
        uint16_t flags;
        uint32_t ms;
        double fraction;
        bool shown;
    };
    // The decision depends on time and fraction together. At 1999 ms even 0.0 stays hidden; at
    // 2000 ms 0.39 shows the dialog and 0.40 does not; at 3000 ms 0.50 still shows it. The
    // animated kind goes by time alone: 0.99 at 2000 ms shows it.
    const Case cases[] = {
        {"within a second", 0, 900, 0.0, false},
        {"at one second", 0, 1999, 0.0, false},
        {"at two seconds, slow", 0, 2000, 0.39, true},
        {"at two seconds, quick", 0, 2000, 0.40, false},
        {"at three seconds, 70 %", 0, 3000, 0.70, false},
        {"at three seconds, 50 %", 0, 3000, 0.50, true},
        {"animated at two seconds", HVPROG_ANIMATED, 2000, 0.99, true},
        {"animated at one second", HVPROG_ANIMATED, 1500, 0.0, false},
    };
    for (const Case& c : cases) {
        progress_.wFlags = c.flags;
        ASSERT_EQ(Report(HVPROG_START), 1) << c.what;
        EXPECT_NE(progress_.pInternal, nullptr) << c.what;
        EXPECT_FALSE(Shown()) << c.what;
        AdvanceTickCount(c.ms);
        EXPECT_EQ(Report(HVPROG_PROGRESS, c.fraction), 1) << c.what;
        EXPECT_EQ(Shown(), c.shown) << c.what;
        // The parent is disabled for the whole operation, even while the dialog stays hidden, and
        // the end must enable it again.
        EXPECT_FALSE(IsWindowEnabled(frame_)) << c.what;
        EXPECT_EQ(Report(HVPROG_END), 1) << c.what;
        EXPECT_EQ(progress_.pInternal, nullptr) << c.what;
        EXPECT_EQ(Dialog(), nullptr) << c.what;
        EXPECT_TRUE(IsWindowEnabled(frame_)) << c.what;
    }
}

TEST_F(ProgressGauge, TheShownBarFollowsTheFraction) {
    ASSERT_EQ(Report(HVPROG_START), 1);
    HWND dialog = Dialog();
    char title[64] = "";
    GetWindowText(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Gridding");
    // 10 % after five seconds counts as slow, so the dialog appears; the pixel checks below need
    // it visible.
    AdvanceTickCount(5000);
    Report(HVPROG_PROGRESS, 0.1);
    ASSERT_TRUE(Shown());
    Report(HVPROG_PROGRESS, 0.5);
    HWND bar = GetDlgItem(dialog, HVPROG_IDGAUGE);
    RECT r;
    GetClientRect(bar, &r);
    // At 0.5 the left edge is filled and the right edge is not. Two pixels in from each side keeps
    // the samples off the very edge.
    EXPECT_EQ(Pixel(bar, 2, r.bottom / 2), tbwin::kBlue);
    EXPECT_EQ(Pixel(bar, r.right - 2, r.bottom / 2), tbwin::kWhite);
    Save(dialog, "progress_gauge");
    // A new title empties the bar.
    progress_.pszTitle = "Contouring";
    progress_.pszDescription = "Level 3";
    EXPECT_EQ(Report(HVPROG_RETITLE), 1);
    GetWindowText(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Contouring");
    GetDlgItemText(dialog, HVPROG_IDDESCRIPTION, title, sizeof title);
    EXPECT_STREQ(title, "Level 3");
    EXPECT_EQ(Pixel(bar, 2, r.bottom / 2), tbwin::kWhite);
    // Fractions out of range or NaN never break the bar.
    for (double f : {-1e300, 1e300, std::nan("")})
        EXPECT_EQ(Report(HVPROG_PROGRESS, f), 1);
}

TEST_F(ProgressGauge, CancelIsReportedOnceShown) {
    ASSERT_EQ(Report(HVPROG_START), 1);
    HWND dialog = Dialog();
    // This cancel arrives while the dialog is still hidden and must be ignored.
    SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    Report(HVPROG_PROGRESS, 0.0);
    EXPECT_EQ(progress_.bCancelled, 0); // not shown yet
    AdvanceTickCount(3000);
    Report(HVPROG_PROGRESS, 0.0); // shows it
    EXPECT_TRUE(IsWindow(dialog));
    // A click on the shown Cancel button arrives through the pump.
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    InjectClientClick(cancel, 5, 5);
    EXPECT_EQ(Report(HVPROG_PROGRESS, 0.1), 1);
    // The flag is set during the progress call, which still returns 1: the caller has to look at
    // bCancelled, not at the result. The end resets it.
    EXPECT_EQ(progress_.bCancelled, 1);
    EXPECT_TRUE(IsWindow(dialog)); // the dialog stays until the end
    EXPECT_EQ(Report(HVPROG_END), 1);
    EXPECT_EQ(progress_.bCancelled, 0);
}

TEST_F(ProgressGauge, NoCancelHidesTheButtonAndTheDialogIsCentred) {
    progress_.wFlags = HVPROG_NOCANCEL;
    ASSERT_EQ(Report(HVPROG_START), 1);
    HWND dialog = Dialog();
    // The style bit is read directly because IsWindowVisible also requires visible parents, and
    // would report false for any child of the still hidden dialog.
    EXPECT_FALSE(GetWindowLong(GetDlgItem(dialog, IDCANCEL), GWL_STYLE) & WS_VISIBLE);
    RECT d, f;
    GetWindowRect(dialog, &d);
    GetWindowRect(frame_, &f);
    const int freeX = 400 - (d.right - d.left);
    // The left edge is rounded to the nearest multiple of 8: a free width of 101 gives 51, plus 4
    // is 55, and masking leaves 48. The top edge is halved without this rounding.
    EXPECT_EQ(d.left, ((freeX + 1) / 2 + 4) & ~7);
    EXPECT_EQ(d.top, (300 - (d.bottom - d.top) + 1) / 2);
}

TEST_F(ProgressGauge, FailuresLeaveNoState) {
    // Without a start, retitle and progress fail, while an end or an unknown type such as 9
    // succeeds and clears bCancelled.
    EXPECT_EQ(Report(HVPROG_RETITLE), 0);
    EXPECT_EQ(Report(HVPROG_PROGRESS, 0.5), 0);
    progress_.bCancelled = 1;
    EXPECT_EQ(Report(HVPROG_END), 1);
    EXPECT_EQ(progress_.bCancelled, 0);
    progress_.bCancelled = 1;
    EXPECT_EQ(Report(9), 1);
    EXPECT_EQ(progress_.bCancelled, 0);
    // The parent's module lacks the templates.
    UnregisterResources(instance_);
    for (uint16_t flags : {uint16_t(0), HVPROG_ANIMATED}) {
        progress_.wFlags = flags;
        // A start that can't create its dialog must undo everything, above all the disabled
        // parent, which would otherwise stay unusable.
        EXPECT_EQ(Report(HVPROG_START), 0);
        EXPECT_EQ(progress_.pInternal, nullptr);
        EXPECT_TRUE(IsWindowEnabled(frame_));
    }
    EXPECT_EQ(HVShowProgressGauge(nullptr), 0);
}

// ---- the reporter ----

class RecordingReporter : public HVProgressReporter {
public:
    using HVProgressReporter::HVProgressReporter;
    // Copies the record at the moment of the call, with the title as a string, because the same
    // record is changed and reused by later calls. The tests set answer to choose between
    // acceptance and refusal.
    int Report() override {
        const _HVPROGRESS& p = m_progress;
        reports.push_back({p.wType, p.wFlags, p.dFraction, p.pszTitle});
        return answer;
    }
    void Finish() { End(); }
    struct Seen {
        uint16_t type, flags;
        double fraction;
        std::string title;
    };
    std::vector<Seen> reports;
    int answer = 1;
};

TEST(ProgressReporter, TurnsCallsIntoReports) {
    RecordingReporter r(1, 12, 34, "Title", "Text");
    EXPECT_EQ(r.Restart(), 0); // not started
    EXPECT_EQ(r.ShowProgress(0.5), 0);
    // The first argument 0 asks for no Cancel button and the second 1 for the animation, as the
    // flags checked below show.
    EXPECT_EQ(r.Start(0, 1), 1);
    EXPECT_EQ(r.Start(), 1); // once only
    EXPECT_EQ(r.ShowProgress(1.7), 1);
    EXPECT_EQ(r.ShowProgress(-0.5), 1);
    EXPECT_EQ(r.Restart(), 1);
    r.Finish();
    EXPECT_EQ(r.Start(), 1); // still started: nothing new
    // The five are start, two progress calls, retitle and end. The calls before the start, the
    // second Start and the one after Finish add nothing.
    ASSERT_EQ(r.reports.size(), 5u);
    EXPECT_EQ(r.reports[0].type, HVPROG_START);
    EXPECT_EQ(r.reports[0].flags, HVPROG_NOCANCEL | HVPROG_ANIMATED);
    EXPECT_EQ(r.reports[0].title, "Title");
    // The upper end is clamped, 1.7 to 1.0, but a negative fraction is passed on as it is.
    EXPECT_EQ(r.reports[1].fraction, 1.0);
    EXPECT_EQ(r.reports[2].fraction, -0.5);
    EXPECT_EQ(r.reports[3].type, HVPROG_RETITLE);
    EXPECT_EQ(r.reports[4].type, HVPROG_END);
    _HVPROGRESS* record = r;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->wModuleID, 12);
    EXPECT_EQ(record->wEventID, 34);
}

TEST(ProgressReporter, ARefusedStartStartsNothing) {
    RecordingReporter r;
    r.answer = 0;
    EXPECT_EQ(r.Start(), 0);
    // The refused start was reported but left the reporter not started, so progress returns 0 and
    // a later Start may try again.
    EXPECT_EQ(r.ShowProgress(0.1), 0);
    r.answer = 1;
    EXPECT_EQ(r.Start(1, 0), 1);
    EXPECT_EQ(r.reports.back().flags, 0);
}

TEST(ProgressReporter, TextsUpTo255Bytes) {
    RecordingReporter r;
    struct Case {
        size_t length;
        bool kept;
    };
    // A text that is too long is dropped whole, not cut. The 256-byte case follows the 255-byte
    // one, so it also shows that the earlier text doesn't remain.
    for (const Case c : {Case{0, true}, Case{255, true}, Case{256, false}, Case{4000, false}}) {
        const std::string text(c.length, 'x');
        r.SetTitle(text.c_str());
        r.SetDescription(text.c_str());
        _HVPROGRESS* record = r;
        EXPECT_EQ(std::string(record->pszTitle), c.kept ? text : "") << c.length;
        EXPECT_EQ(std::string(record->pszDescription), c.kept ? text : "") << c.length;
    }
    // Null gives an empty string, never a null pointer in the record.
    r.SetTitle(nullptr);
    EXPECT_STREQ(static_cast<_HVPROGRESS*>(r)->pszTitle, "");
}

TEST(ProgressReporter, CopiesOwnTheirTexts) {
    RecordingReporter a(1, 0, 0, "First");
    a.Start();
    // The copy takes over the recorded reports and the started state, so b.Start() returns 1
    // without reporting and both lists keep one entry.
    RecordingReporter b(a);
    a.SetTitle("Changed");
    _HVPROGRESS* record = b;
    EXPECT_STREQ(record->pszTitle, "First");
    EXPECT_EQ(b.Start(), 1);
    EXPECT_TRUE(b.reports.size() == a.reports.size()); // the copy is started too
    RecordingReporter c;
    c = a;
    EXPECT_STREQ(static_cast<_HVPROGRESS*>(c)->pszTitle, "Changed");
    // The record holds pointers to its texts. If assignment copied them as they are, c would read
    // a's storage and follow its later changes, so the addresses must differ.
    EXPECT_NE(static_cast<_HVPROGRESS*>(c)->pszTitle, static_cast<_HVPROGRESS*>(a)->pszTitle);
    // With 0 as the first constructor argument the conversion yields null, so callers must expect
    // a missing record.
    RecordingReporter off(0);
    EXPECT_EQ(static_cast<_HVPROGRESS*>(off), nullptr);
}

TEST(ScopedCursor, NestedScopesRestoreTheOuterCursor) {
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
    HCURSOR cross = LoadCursor(nullptr, IDC_CROSS);
    SetCursor(arrow);
    {
        HVCursor outer(wait);
        EXPECT_EQ(GetCursor(), wait);
        {
            // The inner scope ends first and must put back the cursor it found, wait, rather than
            // the arrow from before both scopes.
            HVCursor inner(cross);
            EXPECT_EQ(GetCursor(), cross);
        }
        EXPECT_EQ(GetCursor(), wait);
    }
    EXPECT_EQ(GetCursor(), arrow);
}

} // namespace
