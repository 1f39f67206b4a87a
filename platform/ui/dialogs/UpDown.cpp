// The up-down control (a pair of arrows that steps a position, asking the
// parent first through UDN_DELTAPOS and speeding up the longer an arrow is
// held, on the tick clock) and the progress bar.
#include "ControlKit.h"

#include <platform/base/Kernel.h>
#include <platform/ui/ScrollBar.h>

#include <algorithm>
#include <cstdlib>

namespace plat {

namespace {

constexpr uintptr_t kRepeatTimer = 1;
// Milliseconds from the press to the first repeat; later repeats follow at kRepeatDelay.
constexpr UINT kFirstDelay = 400;
constexpr UINT kRepeatDelay = 100;

// The state of one up-down window. lower may exceed upper, so code that needs the bounds in
// numeric order takes their min and max.
struct UpDownState {
    int lower = 100; // a new control counts down from 100 to 0
    int upper = 0;
    int pos = 0;
    HWND buddy = nullptr;
    int base = 10;
    // Pairs of seconds held and step size: steps of 1 at first, 5 from two seconds on and 20 from
    // five.
    std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
    int pressed = 0; // +1 the up (right) arrow, -1 the down (left) arrow
    // Tick count at the press, from which the holding time is worked out.
    DWORD pressedAt = 0;
};

bool Horizontal(HWND hwnd) {
    return (kit::StyleOf(hwnd) & UDS_HORZ) != 0;
}

// The step for an arrow held `held` milliseconds.
int Increment(const UpDownState& s, DWORD held) {
    // The last entry whose time has passed wins, so the table should run in ascending order of
    // nSec. With the default table 3000 ms gives 5. The floor of 1 keeps a zero entry from
    // stopping the control.
    int inc = 1;
    for (const auto& a : s.accel)
        if (held >= a.nSec * 1000)
            inc = int(a.nInc);
    return std::max(inc, 1);
}

void ShowInBuddy(HWND hwnd, const UpDownState& s) {
    if (!s.buddy || !(kit::StyleOf(hwnd) & UDS_SETBUDDYINT))
        return;
    char text[40];
    // Base 16 is padded to four digits, 255 becoming 0x00FF; a negative position shows as its
    // unsigned 32-bit form.
    if (s.base == 16)
        std::snprintf(text, sizeof text, "0x%04X", unsigned(s.pos));
    else
        std::snprintf(text, sizeof text, "%d", s.pos);
    SetWindowText(s.buddy, text);
}

// Reads the position back from the buddy, as the control does before a step.
void ReadBuddy(HWND hwnd, UpDownState& s) {
    if (!s.buddy || !(kit::StyleOf(hwnd) & UDS_SETBUDDYINT))
        return;
    const std::string text = GetWindowTextString(s.buddy);
    char* end = nullptr;
    // Takes the number at the start of the text, so "12abc" reads as 12; base 16 accepts the 0x
    // that ShowInBuddy writes. Text with no number at its start leaves the position alone.
    const long value = std::strtol(text.c_str(), &end, s.base == 16 ? 16 : 10);
    if (end && end != text.c_str())
        s.pos = int(std::clamp<long>(value, std::min(s.lower, s.upper), std::max(s.lower, s.upper)));
}

// One step: take over what the user typed, ask the parent, apply the range, then tell buddy and
// parent. Used for the first press and for timer repeats.
void Step(HWND hwnd, UpDownState& s, int direction) {
    ReadBuddy(hwnd, s);
    // With the lower end above the upper one, the up arrow goes down.
    const int sign = s.lower <= s.upper ? 1 : -1;
    // With range 100 to 0 and the up arrow held for 3 seconds this gives 1 * -1 * 5 = -5. The
    // unsigned subtraction stays right when the tick count wraps.
    const int delta = direction * sign * Increment(s, GetTickCount() - s.pressedAt);
    NMUPDOWN n{{hwnd, uintptr_t(GetDlgCtrlID(hwnd)), UDN_DELTAPOS}, s.pos, delta};
    // A nonzero answer refuses the step. Otherwise the parent may have changed iDelta, which is
    // why the sum below uses n.iDelta and not delta.
    if (SendMessage(GetParent(hwnd), WM_NOTIFY, n.hdr.idFrom, LPARAM(&n)))
        return;
    const int lo = std::min(s.lower, s.upper), hi = std::max(s.lower, s.upper);
    long next = long(s.pos) + n.iDelta;
    // Wrapping goes to the other end exactly and drops the excess: from 98 in 0 to 100, a step of
    // 5 lands on 0, not on 2.
    if (next > hi)
        next = (kit::StyleOf(hwnd) & UDS_WRAP) ? lo : hi;
    if (next < lo)
        next = (kit::StyleOf(hwnd) & UDS_WRAP) ? hi : lo;
    // At an end without UDS_WRAP nothing changes, so the parent gets no scroll message.
    if (next == s.pos)
        return;
    s.pos = int(next);
    // The buddy is written before the parent is told: a handler that sends UDM_GETPOS makes
    // ReadBuddy read the buddy, and older text there would undo the step.
    ShowInBuddy(hwnd, s);
    SendMessage(GetParent(hwnd), Horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL,
                MAKEWPARAM(SB_THUMBPOSITION, s.pos), LPARAM(hwnd));
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Splits the client area in half as PaintUpDown does, so a click hits the arrow drawn there. In a
// horizontal control 20 wide, x = 9 is the down arrow and x = 10 the up arrow.
int ArrowAt(HWND hwnd, LPARAM lParam) {
    RECT r;
    GetClientRect(hwnd, &r);
    if (Horizontal(hwnd))
        return GET_X_LPARAM(lParam) < (r.right - r.left) / 2 ? -1 : 1;
    return GET_Y_LPARAM(lParam) < (r.bottom - r.top) / 2 ? 1 : -1;
}

// direction has the same meaning as UpDownState::pressed: +1 draws up or right, -1 down or left.
void DrawArrow(HDC hdc, const RECT& r, int direction, bool horizontal, bool pressed, bool enabled) {
    kit::Fill(hdc, r, pressed ? kit::kPressed : RGB(225, 225, 225));
    kit::Frame(hdc, r, enabled ? kit::kBorder : kit::kLightBorder);
    using kit::ArrowDirection;
    const ArrowDirection pointing = horizontal
                                        ? (direction > 0 ? ArrowDirection::Right : ArrowDirection::Left)
                                        : (direction > 0 ? ArrowDirection::Up : ArrowDirection::Down);
    kit::DrawArrowGlyph(hdc, r, pointing, enabled);
}

void PaintUpDown(HWND hwnd, HDC hdc, const UpDownState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    const bool horizontal = Horizontal(hwnd), enabled = IsWindowEnabled(hwnd) != 0;
    RECT first = r, second = r;
    if (horizontal)
        first.right = second.left = (r.left + r.right) / 2;
    else
        first.bottom = second.top = (r.top + r.bottom) / 2;
    // Vertical: up on top; horizontal: left (down) first.
    DrawArrow(hdc, first, horizontal ? -1 : 1, horizontal, s.pressed == (horizontal ? -1 : 1), enabled);
    DrawArrow(hdc, second, horizontal ? 1 : -1, horizontal, s.pressed == (horizontal ? 1 : -1), enabled);
}

// Null detaches the buddy. With an alignment style the control takes its own width out of the
// buddy's and adopts its height: a buddy 100 wide beside a control of 16 shrinks to 84, so the
// pair fills the old space.
void AttachBuddy(HWND hwnd, UpDownState& s, HWND buddy) {
    s.buddy = buddy;
    if (!buddy)
        return;
    const DWORD style = kit::StyleOf(hwnd);
    if (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
        RECT b, self;
        GetWindowRect(buddy, &b);
        GetWindowRect(hwnd, &self);
        POINT origin{b.left, b.top};
        // GetWindowRect gives screen coordinates, while MoveWindow wants those of the parent's
        // client area.
        ScreenToClient(GetParent(hwnd), &origin);
        const int width = self.right - self.left, height = b.bottom - b.top,
                  buddyWidth = b.right - b.left - width;
        if (style & UDS_ALIGNRIGHT) {
            MoveWindow(buddy, origin.x, origin.y, buddyWidth, height, TRUE);
            MoveWindow(hwnd, origin.x + buddyWidth, origin.y, width, height, TRUE);
        } else {
            MoveWindow(hwnd, origin.x, origin.y, width, height, TRUE);
            MoveWindow(buddy, origin.x + width, origin.y, buddyWidth, height, TRUE);
        }
    }
    // Replaces the buddy's text with the current position if UDS_SETBUDDYINT is set.
    ShowInBuddy(hwnd, s);
}

LRESULT UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        kit::MakeState<UpDownState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    UpDownState* s = kit::StateOf<UpDownState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        // The buddy of UDS_AUTOBUDDY is the window before it in the z-order.
        if (kit::StyleOf(hwnd) & UDS_AUTOBUDDY)
            AttachBuddy(hwnd, *s, GetWindow(hwnd, GW_HWNDPREV));
        return 0;
    case WM_NCDESTROY:
        kit::DeleteState<UpDownState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        PaintUpDown(hwnd, hdc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // Double clicks come here too, so that fast clicking steps at each press. pressed and
        // pressedAt are set before Step, which needs a holding time near zero for its smallest
        // increment.
        s->pressed = ArrowAt(hwnd, lParam);
        s->pressedAt = GetTickCount();
        SetCapture(hwnd);
        Step(hwnd, *s, s->pressed);
        SetTimer(hwnd, kRepeatTimer, kFirstDelay, nullptr);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_TIMER:
        // The pressed test ignores a tick that arrives after the release. Setting the timer under
        // the same id replaces the long first delay by the short one.
        if (wParam == kRepeatTimer && s->pressed) {
            Step(hwnd, *s, s->pressed);
            SetTimer(hwnd, kRepeatTimer, kRepeatDelay, nullptr);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (s->pressed) {
            // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED comes back to this case; the
            // parent thus gets one SB_ENDSCROLL per press.
            s->pressed = 0;
            KillTimer(hwnd, kRepeatTimer);
            if (message == WM_LBUTTONUP)
                ReleaseCapture();
            SendMessage(GetParent(hwnd), Horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL,
                        MAKEWPARAM(SB_ENDSCROLL, s->pos), LPARAM(hwnd));
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case UDM_SETRANGE:
        // The low word is the upper end and the high word the lower. The casts keep the sign:
        // 0xFFFF means -1, not 65535.
        s->upper = int(int16_t(LOWORD(uintptr_t(lParam))));
        s->lower = int(int16_t(HIWORD(uintptr_t(lParam))));
        return 0;
    case UDM_GETRANGE:
        // Each end is cut to 16 bits; wider ranges need UDM_GETRANGE32.
        return MAKELRESULT(s->upper, s->lower);
    case UDM_SETRANGE32:
        s->lower = int(intptr_t(wParam));
        s->upper = int(lParam);
        return 0;
    case UDM_GETRANGE32:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = s->lower;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = s->upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
        const int old = s->pos;
        // The short form carries a signed 16-bit position in the low word, the 32-bit form uses
        // lParam whole. Either is clamped to the range and returns the previous position, and the
        // parent is not notified.
        const int want = message == UDM_SETPOS ? int(int16_t(LOWORD(uintptr_t(lParam)))) : int(lParam);
        s->pos = std::clamp(want, std::min(s->lower, s->upper), std::max(s->lower, s->upper));
        ShowInBuddy(hwnd, *s);
        return old;
    }
    case UDM_GETPOS:
        // Reading the buddy first means a number the user has just typed is returned.
        ReadBuddy(hwnd, *s);
        return MAKELRESULT(s->pos, 0);
    case UDM_GETPOS32:
        ReadBuddy(hwnd, *s);
        if (lParam)
            *reinterpret_cast<BOOL*>(lParam) = FALSE;
        return s->pos;
    case UDM_SETBUDDY: {
        HWND old = s->buddy;
        AttachBuddy(hwnd, *s, reinterpret_cast<HWND>(wParam));
        return LRESULT(old);
    }
    case UDM_GETBUDDY:
        return LRESULT(s->buddy);
    case UDM_SETACCEL: {
        const auto* accel = reinterpret_cast<const UDACCEL*>(lParam);
        // Accepts 1 to 64 entries and copies them, so the caller's array may go afterwards.
        if (accel == nullptr || wParam == 0 || wParam > 64)
            return FALSE;
        s->accel.assign(accel, accel + wParam);
        return TRUE;
    }
    case UDM_GETACCEL: {
        auto* out = reinterpret_cast<UDACCEL*>(lParam);
        // Copies as many entries as the caller has room for but returns the full count, so a call
        // with a null pointer asks for the size needed.
        for (size_t i = 0; out && i < s->accel.size() && i < wParam; ++i)
            out[i] = s->accel[i];
        return LRESULT(s->accel.size());
    }
    case UDM_SETBASE: {
        const int old = s->base;
        // Any other base is refused with 0. A valid one rewrites the buddy at once, 255 turning
        // into 0x00FF, and returns the base before.
        if (wParam != 10 && wParam != 16)
            return 0;
        s->base = int(wParam);
        ShowInBuddy(hwnd, *s);
        return old;
    }
    case UDM_GETBASE:
        return s->base;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ---- the progress bar ----

struct ProgressState {
    int low = 0, high = 100, pos = 0, step = 10;
    COLORREF bar = kit::kAccent;
};

// Every position change passes through here, which keeps pos inside the range even if low exceeds
// high. Returns the old position, the answer PBM_SETPOS and PBM_DELTAPOS give.
LRESULT SetProgress(HWND hwnd, ProgressState& s, int pos) {
    const int old = s.pos;
    s.pos = std::clamp(pos, std::min(s.low, s.high), std::max(s.low, s.high));
    if (s.pos != old)
        InvalidateRect(hwnd, nullptr, FALSE);
    return old;
}

void PaintProgress(HWND hwnd, HDC hdc, const ProgressState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    kit::Fill(hdc, r, RGB(230, 230, 230));
    kit::Frame(hdc, r, kit::kLightBorder);
    const int span = s.high - s.low;
    // An empty range would divide by zero below; just the empty bar is drawn.
    if (span == 0)
        return;
    // Leaves out one pixel of frame on either side.
    const int width = r.right - r.left - 2;
    // The product is taken in 64 bits since a large range times the width can overflow an int.
    // Position 25 of 0 to 100 with width 198 fills 49 pixels; a reversed range works too, as both
    // signs cancel.
    const int filled = int((int64_t(s.pos - s.low) * width) / span);
    if (filled > 0)
        kit::Fill(hdc, {r.left + 1, r.top + 1, r.left + 1 + filled, r.bottom - 1}, s.bar);
}

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        kit::MakeState<ProgressState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    ProgressState* s = kit::StateOf<ProgressState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        kit::DeleteState<ProgressState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        PaintProgress(hwnd, hdc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
        // Taken before the range is overwritten, and cut to 16 bits for each end.
        const LRESULT old = MAKELRESULT(s->low, s->high);
        s->low = message == PBM_SETRANGE ? LOWORD(uintptr_t(lParam)) : int(intptr_t(wParam));
        s->high = message == PBM_SETRANGE ? HIWORD(uintptr_t(lParam)) : int(lParam);
        // Setting the position to itself clamps it to the new range. The separate repaint is
        // needed because the bar's length can change while the position does not.
        SetProgress(hwnd, *s, s->pos);
        InvalidateRect(hwnd, nullptr, FALSE);
        return old;
    }
    case PBM_GETRANGE: {
        if (lParam)
            *reinterpret_cast<PBRANGE*>(lParam) = {s->low, s->high};
        // A nonzero wParam asks for the low end, zero for the high one; the structure, if given,
        // gets both.
        return wParam ? s->low : s->high;
    }
    case PBM_SETPOS:
        return SetProgress(hwnd, *s, int(intptr_t(wParam)));
    case PBM_DELTAPOS:
        return SetProgress(hwnd, *s, s->pos + int(intptr_t(wParam)));
    case PBM_SETSTEP: {
        const int old = s->step;
        s->step = int(intptr_t(wParam));
        return old;
    }
    case PBM_STEPIT: {
        // Stepping past the end starts again from the beginning.
        const int old = s->pos;
        int next = s->pos + s->step;
        if (next > std::max(s->low, s->high))
            next = s->low + (next - std::max(s->low, s->high));
        SetProgress(hwnd, *s, next);
        return old;
    }
    case PBM_GETPOS:
        return s->pos;
    case PBM_SETBARCOLOR: {
        const COLORREF old = s->bar;
        // CLR_INVALID restores the default accent colour.
        s->bar = lParam == LPARAM(CLR_INVALID) ? kit::kAccent : COLORREF(lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return old;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kit {
// Registers both classes of this unit; windows of either can be created after this.
void RegisterUpDown() {
    RegisterControlClass(UPDOWN_CLASS, UpDownProc);
    RegisterControlClass(PROGRESS_CLASS, ProgressProc);
}
} // namespace kit

} // namespace plat
