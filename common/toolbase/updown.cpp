// HV_UpDown: the spin control.
#include <toolbase/UpDown.h>

#include <new>
#include <string>

#include <platform/gdi/Gdi.h>
#include <platform/ui/ScrollBar.h>

#include "WinClass.h"

namespace {

using namespace plat;

// Bits of UpDownState::press. kUpper and kLower tell which half is held, and kDisabled shares the
// word with them, so the mouse code masks its own bits in and out instead of assigning the whole
// word.
constexpr WORD kDisabled = 0x01;
constexpr WORD kHidden = 0x02;
constexpr WORD kLeft = 0x04; // the pointer has left the pressed half
constexpr WORD kUpper = 0x08;
constexpr WORD kLower = 0x10;
// These are timer identifiers, not durations; the waits of 400 and 50 ms are passed to SetTimer.
constexpr uintptr_t kDelayTimer = 500;
constexpr uintptr_t kRepeatTimer = 501;
// All 32 bits set, which no RGB value has, so it can mark a slot that follows the system colour.
constexpr COLORREF kDefaultColor = COLORREF(-1);

// One per window, created and deleted by UpDownWndProc. Without UDS_HV_TEXTRANGE the range stays 0
// to 9 with position 5 until a message changes it.
struct UpDownState {
    HWND target = nullptr;
    int style = 0;
    int minimum = 0;
    int maximum = 9;
    int position = 5;
    WORD press = 0;
    COLORREF colors[5] = {kDefaultColor, kDefaultColor, kDefaultColor, kDefaultColor, kDefaultColor};

    bool Vertical() const { return style & UDS_HV_VERTICAL; }
};

// Resolves the colour at each call, so a default slot picks up a changed system colour at the next
// paint. kDefaults and state.colors share the slot numbers and must keep the same order.
COLORREF SlotColor(const UpDownState& state, int slot) {
    // The light edge takes the button highlight, as the library's other bevels.
    static constexpr int kDefaults[5] = {COLOR_BTNFACE, COLOR_BTNTEXT, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT,
                                         COLOR_WINDOWFRAME};
    return state.colors[slot] == kDefaultColor ? GetSysColor(kDefaults[slot]) : state.colors[slot];
}

// One number of "minimum,maximum,position": digits up to a comma or the
// end, accumulated in 16 bits; any other character makes it -1 and stays.
int ReadRangeNumber(const char*& p) {
    WORD value = 0;
    while (*p && *p != ',') {
        if (*p < '0' || *p > '9')
            return -1;
        // The cast wraps after each digit: 65535 is kept, 65536 reads as 0.
        value = WORD(value * 10 + (*p - '0'));
        ++p;
    }
    return value;
}

// The first number not followed by a comma ends the reading and later fields keep their values:
// "3,8" leaves the position at 5.
void ReadRangeText(HWND hwnd, UpDownState& state) {
    const std::string text = GetWindowTextString(hwnd);
    const char* p = text.c_str();
    int* fields[3] = {&state.minimum, &state.maximum, &state.position};
    for (int i = 0; i < 3; ++i) {
        *fields[i] = ReadRangeNumber(p);
        if (*p != ',')
            break;
        ++p;
    }
    // This also catches the -1 of an unreadable position. With "0,20,50" the position becomes 10.
    if (state.position < state.minimum || state.position > state.maximum)
        state.position = (state.minimum + state.maximum) / 2;
}

void InitUpDown(HWND hwnd, UpDownState& state) {
    state.target = GetParent(hwnd);
    // This is a private copy: SetStyleBit changes it later without touching the window's own
    // style.
    state.style = int(GetWindowLong(hwnd, GWL_STYLE) & 0x1F);
    if (state.style & UDS_HV_VERTICAL)
        state.style &= ~0x2;
    if (state.style & UDS_HV_TEXTRANGE)
        ReadRangeText(hwnd, state);
}

// Both halves include the dividing line. At a client height of 20 the upper half covers rows 0 to
// 10 and the lower one rows 10 to 19, so redrawing either also renews the divider.
RECT HalfRect(HWND hwnd, const UpDownState& state, bool lower) {
    RECT c;
    GetClientRect(hwnd, &c);
    if (state.Vertical())
        return lower ? RECT{0, c.bottom / 2, c.right, c.bottom} : RECT{0, 0, c.right, c.bottom / 2 + 1};
    return lower ? RECT{c.right / 2, 0, c.right, c.bottom} : RECT{0, 0, c.right / 2 + 1, c.bottom};
}

// Paints at once instead of waiting for the message queue. PaintUpDown reads state.press, so
// callers must change it first.
void RedrawHalf(HWND hwnd, const UpDownState& state, bool lower) {
    const RECT r = HalfRect(hwnd, state, lower);
    InvalidateRect(hwnd, &r, FALSE);
    UpdateWindow(hwnd);
}

void Notify(HWND hwnd, HWND to, WORD code) {
    SendMessage(to, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// The position travels in the high word of wParam, so the receiver gets only its low 16 bits.
void Announce(HWND hwnd, const UpDownState& state, int code) {
    SendMessage(state.target, state.Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, state.position),
                reinterpret_cast<LPARAM>(hwnd));
}

// The lower or right half sends SB_LINEDOWN and raises the position, unless UDS_HV_REVERSED swaps
// the direction; the code sent stays the same. At a limit the position holds, but the target is
// still told unless UDS_HV_STOPATLIMIT is set.
void Step(HWND hwnd, UpDownState& state) {
    const int code = (state.press & kLower) ? SB_LINEDOWN : SB_LINEUP;
    const bool reversed = state.style & UDS_HV_REVERSED;
    const bool up = (code == SB_LINEDOWN) != reversed;
    const bool atLimit = up ? state.position >= state.maximum : state.position <= state.minimum;
    if (atLimit && (state.style & UDS_HV_STOPATLIMIT))
        return;
    if (!atLimit)
        state.position += up ? 1 : -1;
    Announce(hwnd, state, code);
}

// The half is marked and painted before Step, so it looks pressed while the target handles the
// message. The first step comes at once; the timer serves only the repeats. A point exactly on the
// middle counts as upper or left.
void Press(HWND hwnd, UpDownState& state, LPARAM lParam) {
    RECT c;
    GetClientRect(hwnd, &c);
    const bool lower =
        state.Vertical() ? GET_Y_LPARAM(lParam) > c.bottom / 2 : GET_X_LPARAM(lParam) > c.right / 2;
    state.press = WORD((state.press & ~(kLeft | kUpper | kLower)) | (lower ? kLower : kUpper));
    RedrawHalf(hwnd, state, lower);
    Step(hwnd, state);
    SetCapture(hwnd);
    SetTimer(hwnd, kDelayTimer, 400, nullptr);
}

// Capture delivers moves from outside the window too, with signed coordinates. Leaving the pressed
// half only sets kLeft, so coming back resumes the press, and the half is redrawn only when that
// bit flips.
void Track(HWND hwnd, UpDownState& state, LPARAM lParam) {
    if (!(state.press & (kUpper | kLower)))
        return;
    const bool lower = state.press & kLower;
    const RECT r = HalfRect(hwnd, state, lower);
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const bool inside = p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    const WORD before = state.press;
    state.press = WORD(inside ? state.press & ~kLeft : state.press | kLeft);
    if (state.press != before)
        RedrawHalf(hwnd, state, lower);
}

void StopTimers(HWND hwnd) {
    KillTimer(hwnd, kDelayTimer);
    KillTimer(hwnd, kRepeatTimer);
}

void Release(HWND hwnd, UpDownState& state) {
    StopTimers(hwnd);
    ReleaseCapture();
    if (state.press & (kUpper | kLower)) {
        // Read before the bits are cleared, as RedrawHalf still needs to know which half to
        // repaint.
        const bool lower = state.press & kLower;
        state.press = WORD(state.press & ~(kLeft | kUpper | kLower));
        RedrawHalf(hwnd, state, lower);
    }
}

// The delay timer fires once and hands over to the faster one. That tick also steps, so holding
// the button steps at about 0, 400, 450 and 500 ms.
void Repeat(HWND hwnd, UpDownState& state, uintptr_t id) {
    if (id == kDelayTimer) {
        KillTimer(hwnd, kDelayTimer);
        SetTimer(hwnd, kRepeatTimer, 50, nullptr);
    } else if (id != kRepeatTimer) {
        return;
    }
    // The timer keeps running while the pointer is outside; it just makes no steps.
    if (!(state.press & kLeft) && (state.press & (kUpper | kLower)))
        Step(hwnd, state);
}

// ---- painting ----

struct UpDownTools {
    // Indexed by the UPDOWN_COLOR_ slots. PaintUpDown creates the set for one paint and deletes it
    // at the end.
    HPEN pens[5];
    HBRUSH face;
    HBRUSH arrow;
};

void Line3(HDC dc, POINT a, POINT b, POINT c) {
    const POINT points[3] = {a, b, c};
    Polyline(dc, points, 3);
}

// Polyline leaves out its last point, so lines that end on the frame or divider stop one pixel
// short and don't overwrite it. A pressed half gets only a shadow at its top left.
void DrawBevel(HDC dc, const UpDownTools& tools, RECT h, bool pressed) {
    const int a = h.left, t = h.top, r = h.right, b = h.bottom;
    SelectObject(dc, tools.pens[UPDOWN_COLOR_SHADOW]);
    if (pressed) {
        Line3(dc, {a + 1, b - 1}, {a + 1, t + 1}, {r, t + 1});
        return;
    }
    Line3(dc, {a + 1, b - 1}, {r - 1, b - 1}, {r - 1, t});
    Line3(dc, {a + 2, b - 2}, {r - 2, b - 2}, {r - 2, t + 1});
    SelectObject(dc, tools.pens[UPDOWN_COLOR_LIGHT]);
    Line3(dc, {a + 1, b - 2}, {a + 1, t + 1}, {r - 2, t + 1});
}

// A disabled arrow is an unfilled outline with one edge in the arrow colour and two in the light
// one. A pressed arrow moves one pixel right and down, which changes the caller's points.
void DrawArrow(HDC dc, const UpDownTools& tools, POINT tri[3], bool disabled, bool pressed) {
    if (disabled) {
        SelectObject(dc, tools.pens[UPDOWN_COLOR_ARROW]);
        Polyline(dc, tri, 2);
        SelectObject(dc, tools.pens[UPDOWN_COLOR_LIGHT]);
        Line3(dc, tri[1], tri[2], tri[0]);
        return;
    }
    if (pressed)
        for (int i = 0; i < 3; ++i)
            tri[i].x += 1, tri[i].y += 1;
    SelectObject(dc, tools.pens[UPDOWN_COLOR_ARROW]);
    SelectObject(dc, tools.arrow);
    Polygon(dc, tri, 3);
}

// Centres each arrow in its half. For a vertical control 20 wide and 40 high, q is 10 and m is 20:
// the upper tip is at (10, 8) with its base at row 11, the lower tip at (10, 31) with its base at
// row 28.
void DrawArrows(HDC dc, const UpDownTools& tools, const UpDownState& state, int w, int h, bool pressed[2]) {
    const bool disabled = state.press & kDisabled;
    if (state.Vertical()) {
        const int cx = w / 2, q = (h / 2) / 2, m = h / 2;
        POINT up[3] = {{cx, q - 2}, {cx - 3, q + 1}, {cx + 3, q + 1}};
        POINT down[3] = {{cx, m + q + 1}, {cx - 3, m + q - 2}, {cx + 3, m + q - 2}};
        DrawArrow(dc, tools, up, disabled, pressed[0]);
        DrawArrow(dc, tools, down, disabled, pressed[1]);
    } else {
        const int cy = h / 2, p = (w / 2) / 2, m = w / 2;
        POINT left[3] = {{p - 2, cy}, {p + 1, cy + 3}, {p + 1, cy - 3}};
        POINT right[3] = {{m + p + 1, cy}, {m + p - 2, cy + 3}, {m + p - 2, cy - 3}};
        DrawArrow(dc, tools, left, disabled, pressed[0]);
        DrawArrow(dc, tools, right, disabled, pressed[1]);
    }
}

void PaintUpDown(HWND hwnd, const UpDownState& state) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    RECT c;
    GetClientRect(hwnd, &c);
    const int w = c.right, h = c.bottom;
    UpDownTools tools{};
    for (int i = 0; i < 5; ++i)
        tools.pens[i] = CreatePen(PS_SOLID, 1, SlotColor(state, i));
    tools.face = CreateSolidBrush(SlotColor(state, UPDOWN_COLOR_FACE));
    tools.arrow = CreateSolidBrush(SlotColor(state, UPDOWN_COLOR_ARROW));
    HGDIOBJ oldPen = SelectObject(dc, tools.pens[UPDOWN_COLOR_FRAME]);
    HGDIOBJ oldBrush = SelectObject(dc, tools.face);
    Rectangle(dc, 0, 0, w, h);
    if (state.Vertical()) {
        MoveToEx(dc, 0, h / 2, nullptr);
        LineTo(dc, w, h / 2);
    } else {
        MoveToEx(dc, w / 2, 0, nullptr);
        LineTo(dc, w / 2, h);
    }
    // Neither half looks pressed while the pointer is outside the held one, though its bit stays
    // set.
    const bool held = !(state.press & kLeft);
    bool pressed[2] = {held && (state.press & kUpper), held && (state.press & kLower)};
    RECT halves[2];
    if (state.Vertical()) {
        // The outer edges end at w - 1 and h - 1, on the frame line, to keep the bevels inside it.
        halves[0] = RECT{0, 0, w - 1, h / 2};
        halves[1] = RECT{0, h / 2, w - 1, h - 1};
    } else {
        halves[0] = RECT{0, 0, w / 2, h - 1};
        halves[1] = RECT{w / 2, 0, w - 1, h - 1};
    }
    DrawBevel(dc, tools, halves[0], pressed[0]);
    DrawBevel(dc, tools, halves[1], pressed[1]);
    DrawArrows(dc, tools, state, w, h, pressed);
    // The old pen and brush go back first, because GDI objects must not be deleted while selected
    // into a device context.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    for (HPEN pen : tools.pens)
        DeleteObject(pen);
    DeleteObject(tools.face);
    DeleteObject(tools.arrow);
    EndPaint(hwnd, &ps);
}

// The old target hears of the change while it is still the target, the new one after the switch.
// The result is the low word of the old handle, or -1 if wParam is no window.
LRESULT SetTarget(HWND hwnd, UpDownState& state, WPARAM wParam) {
    HWND target = reinterpret_cast<HWND>(wParam);
    if (!IsWindow(target))
        return -1;
    HWND old = state.target;
    Notify(hwnd, old, UPDOWN_NOTIFY_UNTARGET);
    state.target = target;
    Notify(hwnd, target, UPDOWN_NOTIFY_TARGET);
    return LOWORD(reinterpret_cast<uintptr_t>(old));
}

// Both limits are unsigned 16-bit values, and an empty or inverted range is refused with -1. The
// notification goes out before the change, so a target asking for the range in its handler still
// gets the old one.
LRESULT SetRange(HWND hwnd, UpDownState& state, LPARAM lParam) {
    const int minimum = LOWORD(uintptr_t(lParam));
    const int maximum = HIWORD(uintptr_t(lParam));
    if (minimum >= maximum)
        return -1;
    Notify(hwnd, state.target, UPDOWN_NOTIFY_RANGE);
    const LRESULT old = MAKELRESULT(state.minimum, state.maximum);
    state.minimum = minimum;
    state.maximum = maximum;
    // Only a position strictly between the new limits survives: for 0 to 20, position 20 moves to
    // 10 and is announced.
    if (state.position <= minimum || state.position >= maximum) {
        state.position = (minimum + maximum) / 2;
        Announce(hwnd, state, SB_THUMBTRACK);
    }
    return old;
}

// Out-of-range values are refused with -1 and nothing is sent. The old position comes back as a
// low word, so it can't be mistaken for that -1.
LRESULT SetPosition(HWND hwnd, UpDownState& state, WPARAM wParam) {
    const int position = int(unsigned(wParam));
    if (position < state.minimum || position > state.maximum)
        return -1;
    const LRESULT old = LOWORD(uintptr_t(unsigned(state.position)));
    state.position = position;
    Announce(hwnd, state, SB_THUMBTRACK);
    return old;
}

// Returns the old setting as 1 or 0, while the matching get messages return the raw bit.
LRESULT SetStyleBit(UpDownState& state, int bit, WPARAM on) {
    const LRESULT old = (state.style & bit) ? 1 : 0;
    state.style = on ? state.style | bit : state.style & ~bit;
    return old;
}

// Storing kDefaultColor puts the slot back on its system colour.
LRESULT SetColor(HWND hwnd, UpDownState& state, WPARAM slot, LPARAM color) {
    if (slot > 4)
        return 0;
    const COLORREF old = state.colors[slot];
    state.colors[slot] = COLORREF(color);
    toolbase::RedrawNow(hwnd);
    return LRESULT(old);
}

LRESULT UpDownMessage(HWND hwnd, UpDownState& state, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        InitUpDown(hwnd, state);
        return 1;
    case WM_ENABLE:
        state.press = WORD(wParam ? state.press & ~kDisabled : state.press | kDisabled);
        toolbase::RedrawNow(hwnd);
        return 0;
    case WM_SHOWWINDOW:
        state.press = WORD(wParam ? state.press & ~kHidden : state.press | kHidden);
        return 0;
    // PaintUpDown fills the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND:
        return 0;
    case WM_PAINT:
        PaintUpDown(hwnd, state);
        return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second of two quick clicks arrives as this message; without
    // this case it would make no step.
    case WM_LBUTTONDBLCLK:
        Press(hwnd, state, lParam);
        return 0;
    case WM_MOUSEMOVE:
        Track(hwnd, state, lParam);
        return 0;
    case WM_LBUTTONUP:
        Release(hwnd, state);
        return 0;
    case WM_TIMER:
        Repeat(hwnd, state, uintptr_t(wParam));
        return 0;
    case WM_CANCELMODE:
        state.press = WORD(state.press & ~(kUpper | kLower));
        StopTimers(hwnd);
        ReleaseCapture();
        return 0;
    case UPDOWN_SETTARGET:
        return SetTarget(hwnd, state, wParam);
    case UPDOWN_GETTARGET:
        return LOWORD(reinterpret_cast<uintptr_t>(state.target));
    case UPDOWN_SETRANGE:
        return SetRange(hwnd, state, lParam);
    case UPDOWN_GETRANGE:
        return MAKELRESULT(state.minimum, state.maximum);
    case UPDOWN_SETPOS:
        return SetPosition(hwnd, state, wParam);
    case UPDOWN_GETPOS:
        return LOWORD(uintptr_t(unsigned(state.position)));
    case UPDOWN_SETSTOPATLIMIT:
        return SetStyleBit(state, UDS_HV_STOPATLIMIT, wParam);
    case UPDOWN_GETSTOPATLIMIT:
        return state.style & UDS_HV_STOPATLIMIT;
    case UPDOWN_SETREVERSED:
        return SetStyleBit(state, UDS_HV_REVERSED, wParam);
    case UPDOWN_GETREVERSED:
        return state.style & UDS_HV_REVERSED;
    case UPDOWN_SETCOLOR:
        return SetColor(hwnd, state, wParam, lParam);
    case UPDOWN_GETCOLOR:
        return wParam <= 4 ? LRESULT(state.colors[wParam]) : 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

// The redraw styles repaint the whole control on resizing, since both halves and arrows depend on
// the client size.
ATOM RegisterUpDown(HINSTANCE instance) {
    return toolbase::RegisterWindowClass(instance, "HV_UpDown",
                                         CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, UpDownWndProc,
                                         toolbase::SysColorBackground(COLOR_BTNFACE));
}

// Owns the UpDownState. A failed allocation returns 0 from WM_NCCREATE, which makes the window's
// creation fail.
LRESULT UpDownWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* state = new (std::nothrow) UpDownState;
        if (!state)
            return 0;
        toolbase::SetWindowState(hwnd, state);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    auto* state = toolbase::WindowState<UpDownState>(hwnd);
    if (message == WM_NCDESTROY) {
        // Cleared before the delete, so that a later message finds no state and goes to
        // DefWindowProc.
        toolbase::SetWindowState(hwnd, nullptr);
        delete state;
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE.
    if (!state)
        return DefWindowProc(hwnd, message, wParam, lParam);
    return UpDownMessage(hwnd, *state, message, wParam, lParam);
}
