// The progress dialogs and the reporter that feeds them.
#include <toolbase/Progress.h>

#include <cmath>
#include <cstring>
#include <new>

#include <platform/base/Kernel.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>
#include <toolbase/DialogHelp.h>
#include <toolbase/Gauge.h>

using namespace plat;

namespace {

// What HVShowProgressGauge keeps behind pInternal.
struct ProgressDialog {
    HWND dialog = nullptr;
    // Restarted when the dialog handles WM_INITDIALOG, so time spent before that point does not
    // count towards the delay before showing.
    DWORD created = 0;
    bool gauge = true;
    // Set by the dialog procedure and copied to bCancelled by Progress, but only once the dialog
    // is shown.
    bool cancelled = false;
    HCURSOR cursor = nullptr;
    bool shown = false;
};

// Null before a start, after a failed one and after the end, so callers test the result before
// using it.
ProgressDialog* DialogOf(const _HVPROGRESS* progress) {
    return static_cast<ProgressDialog*>(progress->pInternal);
}

// The whole percent of a fraction; NaN counts as 0.
int WholePercent(double fraction) {
    const double percent = fraction * 100;
    if (!(percent == percent))
        return 0;
    // Converting an out-of-range double to int is undefined, so both ends are clamped first. The
    // final cast drops the fraction: 0.375 gives 37.5 and then 37.
    if (percent >= 2147483647.0)
        return 2147483647;
    if (percent <= -2147483648.0)
        return -2147483647 - 1;
    return int(percent);
}

void SetTexts(HWND dialog, const _HVPROGRESS* progress) {
    SetWindowText(dialog, progress->pszTitle ? progress->pszTitle : "");
    SetDlgItemText(dialog, HVPROG_IDDESCRIPTION, progress->pszDescription ? progress->pszDescription : "");
}

// The dialog templates, the gauge class and the animation clip are all looked up in the module
// that owns the parent window.
HINSTANCE ModuleOf(HWND hwnd) {
    return reinterpret_cast<HINSTANCE>(GetWindowLongPtr(hwnd, GWLP_HINSTANCE));
}

int StartDialog(_HVPROGRESS* progress) {
    progress->pInternal = nullptr;
    HINSTANCE module = ModuleOf(progress->hParentWnd);
    // Each module's dialogs need the bar's class in that module.
    if (!RegisterGauge(module))
        return 0;
    auto* state = new (std::nothrow) ProgressDialog;
    if (!state)
        return 0;
    // CreateDialogParam sends WM_INITDIALOG before it returns, and that handler reaches the state
    // through pInternal, so the pointer must be in place first. state->dialog is still null then,
    // which is why the handler works with its own window argument.
    progress->pInternal = state;
    progress->bCancelled = 0;
    state->cursor = GetCursor();
    state->created = GetTickCount();
    state->gauge = !(progress->wFlags & HVPROG_ANIMATED);
    state->dialog = CreateDialogParam(
        module, state->gauge ? HVPROG_GAUGEDLG : HVPROG_ANIMATEDLG, progress->hParentWnd,
        state->gauge ? HVProgGaugeDlgProc : HVProgAnimateDlgProc, reinterpret_cast<LPARAM>(progress));
    if (!state->dialog) {
        delete state;
        progress->pInternal = nullptr;
        return 0;
    }
    // Disabling the parent makes this modeless dialog act like a modal one; EndDialogOf enables it
    // again. It is done only after creation succeeded, so a failed start leaves the parent usable.
    EnableWindow(progress->hParentWnd, FALSE);
    SetCursor(state->cursor);
    return 1;
}

// Drains the queue without waiting. The operation holds the thread between reports, so this is
// what lets repaints and a click on Cancel get through.
void PumpMessages() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

int Progress(_HVPROGRESS* progress) {
    ProgressDialog* state = DialogOf(progress);
    if (!state)
        return 0;
    // Until the dialog is shown, neither the gauge nor bCancelled is updated here and no messages
    // are pumped.
    if (state->shown) {
        if (state->gauge)
            SendDlgItemMessage(state->dialog, HVPROG_IDGAUGE, GAUGE_SETPOS,
                               WPARAM(unsigned(WholePercent(progress->dFraction))), 0);
        PumpMessages();
        // The pump may have ended the operation's dialog through a report.
        if ((state = DialogOf(progress)) != nullptr)
            progress->bCancelled = state->cancelled ? 1 : 0;
        return 1;
    }
    // Shown only when the operation will take more than about five
    // seconds in all.
    const int64_t seconds = (GetTickCount() - state->created) / 1000;
    // With a gauge, the percent must be below 40 after 2 seconds and below 60 after 3; a steady
    // operation at 40 percent after 2 seconds would need exactly five. An animated dialog has no
    // fraction to judge by and appears after 2 whole seconds.
    if (seconds > 1 && (!state->gauge || WholePercent(progress->dFraction) < 20 * seconds)) {
        ShowWindow(state->dialog, SW_SHOW);
        // Painted whole at once, so that the bar's later repaints stay on top.
        UpdateWindow(state->dialog);
        state->shown = true;
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
    }
    return 1;
}

// Reuses the open dialog for a new stage: new texts and the gauge back at zero. The start time,
// the shown state and the cancel flag stay as they are.
int Retitle(_HVPROGRESS* progress) {
    ProgressDialog* state = DialogOf(progress);
    if (!state)
        return 0;
    SetTexts(state->dialog, progress);
    if (state->gauge)
        SendDlgItemMessage(state->dialog, HVPROG_IDGAUGE, GAUGE_SETPOS, 0, 0);
    return 1;
}

void EndDialogOf(_HVPROGRESS* progress) {
    ProgressDialog* state = DialogOf(progress);
    if (!state)
        return;
    // Cleared first, so that messages sent while the window is being destroyed find no state.
    progress->pInternal = nullptr;
    // The parent must be enabled before the dialog goes away; Windows cannot activate a disabled
    // window and would hand activation to another one.
    EnableWindow(progress->hParentWnd, TRUE);
    DestroyWindow(state->dialog);
    if (state->cursor)
        SetCursor(state->cursor);
    delete state;
}

// Serves both dialog kinds. The request pointer arrives in the lParam of WM_INITDIALOG and is kept
// in DWLP_USER; messages that come earlier see null.
intptr_t ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, bool animated) {
    auto* progress = reinterpret_cast<_HVPROGRESS*>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        progress = reinterpret_cast<_HVPROGRESS*>(lParam);
        if (!progress)
            return TRUE;
        SetWindowLongPtr(dialog, DWLP_USER, lParam);
        if (animated) {
            HWND clip = GetDlgItem(dialog, HVPROG_IDANIMATE);
            SendMessage(clip, ACM_OPEN, reinterpret_cast<WPARAM>(ModuleOf(progress->hParentWnd)),
                        reinterpret_cast<LPARAM>(HVPROG_AVI));
            // From the first frame to the last, repeating without end.
            SendMessage(clip, ACM_PLAY, WPARAM(-1), MAKELPARAM(0, 0xFFFF));
        }
        if (ProgressDialog* state = DialogOf(progress)) {
            state->created = GetTickCount();
            state->cancelled = false;
        }
        SetTexts(dialog, progress);
        if (progress->wFlags & HVPROG_NOCANCEL)
            ShowWindow(GetDlgItem(dialog, IDCANCEL), SW_HIDE);
        PositionChildWindow(progress->hParentWnd, dialog, 1, 2, 1, 2);
        return TRUE;
    }
    case WM_COMMAND:
        // Cancelling only raises a flag. The window stays open until an HVPROG_END request
        // destroys it.
        if ((LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) && progress)
            if (ProgressDialog* state = DialogOf(progress))
                state->cancelled = true;
        return TRUE;
    default:
        return FALSE;
    }
}

void CopyText(char (&field)[256], const char* text) {
    // The field holds at most 255 bytes of text plus the terminator. Longer text is not cut but
    // leaves the field empty, and so does null.
    const size_t length = text ? std::strlen(text) : 0;
    if (length >= sizeof field) {
        field[0] = 0;
        return;
    }
    if (length)
        std::memcpy(field, text, length);
    field[length] = 0;
}

} // namespace

// A null request answers 0. Types other than the four handled ones count as success and clear
// bCancelled.
int HVShowProgressGauge(_HVPROGRESS* progress) {
    if (!progress)
        return 0;
    switch (progress->wType) {
    case HVPROG_START:
        return StartDialog(progress);
    case HVPROG_RETITLE:
        return Retitle(progress);
    case HVPROG_PROGRESS:
        return Progress(progress);
    case HVPROG_END:
        EndDialogOf(progress);
        progress->bCancelled = 0;
        return 1;
    default:
        progress->bCancelled = 0;
        return 1;
    }
}

intptr_t HVProgGaugeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ProgressDialogProc(dialog, message, wParam, lParam, false);
}

intptr_t HVProgAnimateDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ProgressDialogProc(dialog, message, wParam, lParam, true);
}

// ---- HVProgressReporter ----

HVProgressReporter::HVProgressReporter(int enabled, short moduleId, short eventId, const char* title,
                                       const char* description)
    : m_progress{}, m_title{}, m_description{}, m_enabled(enabled), m_allowCancel(1), m_animated(0),
      m_started(0) {
    m_progress.wModuleID = uint16_t(moduleId);
    m_progress.wEventID = uint16_t(eventId);
    // The request points at the reporter's own buffers, so later changes to title or description
    // need no change here.
    m_progress.pszTitle = m_title;
    m_progress.pszDescription = m_description;
    CopyText(m_title, title);
    CopyText(m_description, description);
}

HVProgressReporter::HVProgressReporter(const HVProgressReporter& other) : m_progress{} {
    CopyFrom(other);
}

HVProgressReporter& HVProgressReporter::operator=(const HVProgressReporter& other) {
    if (this != &other)
        CopyFrom(other);
    return *this;
}

HVProgressReporter::~HVProgressReporter() = default;

void HVProgressReporter::CopyFrom(const HVProgressReporter& other) {
    m_progress = other.m_progress;
    std::memcpy(m_title, other.m_title, sizeof m_title);
    std::memcpy(m_description, other.m_description, sizeof m_description);
    // The struct copy brought over pointers into the other object's buffers. They must be aimed at
    // this object's own, or they would dangle once the other is gone.
    m_progress.pszTitle = m_title;
    m_progress.pszDescription = m_description;
    m_enabled = other.m_enabled;
    m_allowCancel = other.m_allowCancel;
    m_animated = other.m_animated;
    m_started = other.m_started;
}

int HVProgressReporter::Start(int allowCancel, int animated) {
    // A second start keeps the running dialog and ignores the new options.
    if (m_started)
        return 1;
    m_allowCancel = allowCancel;
    m_animated = animated;
    m_progress.wFlags = uint16_t((allowCancel ? 0 : HVPROG_NOCANCEL) | (animated ? HVPROG_ANIMATED : 0));
    m_progress.wType = HVPROG_START;
    // Keeping the result means that after a failed start Restart, ShowProgress and End do nothing,
    // and Start can be tried again.
    m_started = Report();
    return m_started;
}

int HVProgressReporter::Restart() {
    if (!m_started)
        return 0;
    m_progress.wType = HVPROG_RETITLE;
    return Report();
}

int HVProgressReporter::ShowProgress(double fraction) {
    if (!m_started)
        return 0;
    m_progress.wType = HVPROG_PROGRESS;
    // Only the upper end is capped. NaN fails the comparison, passes through and becomes 0 in
    // WholePercent.
    m_progress.dFraction = fraction > 1 ? 1 : fraction;
    return Report();
}

void HVProgressReporter::End() {
    if (!m_started)
        return;
    m_progress.wType = HVPROG_END;
    Report();
}

// Changes only the buffer; a dialog that is already open takes the text over on a retitle request.
void HVProgressReporter::SetTitle(const char* title) {
    CopyText(m_title, title);
}
void HVProgressReporter::SetDescription(const char* description) {
    CopyText(m_description, description);
}
void HVProgressReporter::SetModuleID(short id) {
    m_progress.wModuleID = uint16_t(id);
}
void HVProgressReporter::SetEventID(short id) {
    m_progress.wEventID = uint16_t(id);
}
// A start request disables this window and the end request enables it, so it should stay the same
// in between.
void HVProgressReporter::SetParentWnd(HWND parent) {
    m_progress.hParentWnd = parent;
}
int HVProgressReporter::IsEnabled() const {
    return m_enabled;
}

// Null is how a disabled reporter reaches HVShowProgressGauge, which then opens nothing.
HVProgressReporter::operator _HVPROGRESS*() {
    return m_enabled ? &m_progress : nullptr;
}

// ---- HVCursor ----

HVCursor::HVCursor(HCURSOR cursor) : m_previous(GetCursor()) {
    // The member initialiser has already saved the old cursor when this line replaces it.
    SetCursor(cursor);
}

HVCursor::~HVCursor() {
    // Objects in nested scopes are destroyed in reverse order, so each one puts back the cursor it
    // found.
    SetCursor(m_previous);
}
