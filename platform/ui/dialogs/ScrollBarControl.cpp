// The scroll-bar control (class "SCROLLBAR"): a bar of its own client area
// over the SB_CTL state of the window, with arrow boxes at its ends. A click
// on an arrow steps a line, one on the trough beside the thumb a page,
// dragging the thumb tracks it; the arrow, page and Home/End keys do the
// same from the keyboard. Each step goes to the parent as WM_HSCROLL or
// WM_VSCROLL with the control's window, followed by SB_ENDSCROLL.
#include "ControlKit.h"

#include <algorithm>

#include <platform/ui/Input.h>
#include <platform/ui/ScrollBar.h>
#include <platform/ui/Window.h>

namespace plat {
namespace {

// Kept per window from WM_NCCREATE to WM_NCDESTROY. It holds only the drag: range, page and
// position are read from the SB_CTL state each time they are needed, so there is no second copy to
// fall out of step.
struct BarState {
    bool dragging = false;
    // Set by Press when a drag starts and read by TrackPosition; it means something only while
    // dragging is true.
    int grab = 0; // the pointer's offset in the thumb
};

bool Vertical(HWND hwnd) {
    return (kit::StyleOf(hwnd) & SBS_VERT) != 0;
}

// Lengths along the bar: the whole, the arrow boxes, the thumb.
struct Geometry {
    int length = 0;
    int arrow = 0;
    int thumbStart = 0;
    int thumbLength = 0;
};

// Turns the scroll state into pixels; Paint, Press and TrackPosition all call it, so what is drawn
// and what is hit agree. For a bar 200 long and 16 across with range 0..99, page 10 and position
// 45: arrows 16, trough 168, thumb 168 * 10 / 100 = 16, start 16 + 152 * 45 / 90 = 92.
Geometry Measure(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    const bool vertical = Vertical(hwnd);
    Geometry g;
    g.length = vertical ? r.bottom : r.right;
    const int across = vertical ? r.right : r.bottom;
    // The cap of a third leaves room for a trough on a short bar: 30 long and 16 across gives
    // arrows of 10 and a trough of 10.
    g.arrow = std::min(across, g.length / 3);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, SB_CTL, &si);
    const int trough = std::max(g.length - 2 * g.arrow, 0);
    const long long span = (long long)si.nMax - si.nMin + 1;
    // A page of 0 counts as 1, so a range without a page still gets a thumb and its last position
    // stays reachable. TrackPosition applies the same rule.
    const int page = si.nPage > 0 ? int(si.nPage) : 1;
    // The thumb is at least 8 pixels to stay easy to grab, but the lower bound shrinks with the
    // trough because std::clamp needs low <= high. An empty range fills the trough.
    g.thumbLength =
        span > 0 ? int(std::clamp<long long>(trough * page / span, std::min(8, trough), trough)) : trough;
    // The thumb can start at span - page + 1 places; at 0 there is nothing to scroll, and the
    // division below is skipped.
    const long long positions = std::max<long long>(span - page, 0);
    g.thumbStart =
        g.arrow +
        (positions > 0 ? int((long long)(trough - g.thumbLength) * (si.nPos - si.nMin) / positions) : 0);
    return g;
}

// Reports to the parent and nothing more. No code here sets the position, so the thumb moves once
// the state behind GetScrollInfo has been changed. SendMessage returns after the parent has
// handled the code, so a step is complete before its SB_ENDSCROLL goes out.
void Tell(HWND hwnd, int code, int pos = 0) {
    HWND parent = GetParent(hwnd);
    if (parent == nullptr)
        return;
    SendMessage(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(WORD(code), WORD(pos)),
                LPARAM(hwnd));
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT r{};
    GetClientRect(hwnd, &r);
    kit::Fill(hdc, r, RGB(230, 230, 230));
    const bool vertical = Vertical(hwnd);
    const Geometry g = Measure(hwnd);
    // Maps a stretch along the bar to a rectangle across its full width, so the drawing below
    // needs no separate vertical case.
    auto span = [&](int from, int to) {
        return vertical ? RECT{r.left, from, r.right, to} : RECT{from, r.top, to, r.bottom};
    };
    const bool enabled = IsWindowEnabled(hwnd) != 0;
    const COLORREF ink = enabled ? kit::kText : kit::kGrayText;
    for (int end = 0; end < 2; ++end) {
        RECT box = end == 0 ? span(0, g.arrow) : span(g.length - g.arrow, g.length);
        kit::Fill(hdc, box, kit::kFace);
        kit::Frame(hdc, box, kit::kLightBorder);
        // A small triangle pointing out of the bar.
        const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        // Row i runs from i before the centre to i + 1 past it, lengths 1, 3 and 5, and the tip
        // lies on the outer side at either end.
        for (int i = 0; i < 3; ++i) {
            const int at = end == 0 ? -1 + i : 1 - i;
            if (vertical)
                kit::Line(hdc, cx - i, cy + at, cx + i + 1, cy + at, ink);
            else
                kit::Line(hdc, cx + at, cy - i, cx + at, cy + i + 1, ink);
        }
    }
    // A disabled bar shows its trough without a thumb.
    if (enabled && g.thumbLength > 0) {
        RECT thumb = span(g.thumbStart, g.thumbStart + g.thumbLength);
        kit::Fill(hdc, thumb, RGB(192, 192, 192));
        kit::Frame(hdc, thumb, kit::kBorder);
    }
    EndPaint(hwnd, &ps);
}

int Along(HWND hwnd, LPARAM lParam) {
    return Vertical(hwnd) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
}

// The arrows are tested first, then the trough on either side of the thumb, so the last branch can
// only be the thumb. With arrows of 16 and a thumb at 92..107, a press at 50 pages left and one at
// 100 starts a drag with grab 8.
void Press(HWND hwnd, BarState& s, int at) {
    const Geometry g = Measure(hwnd);
    if (at < g.arrow) {
        // The LEFT and RIGHT codes have the same values as UP and DOWN, so one set serves both
        // directions.
        Tell(hwnd, SB_LINELEFT);
    } else if (at >= g.length - g.arrow) {
        Tell(hwnd, SB_LINERIGHT);
    } else if (at < g.thumbStart) {
        Tell(hwnd, SB_PAGELEFT);
    } else if (at >= g.thumbStart + g.thumbLength) {
        Tell(hwnd, SB_PAGERIGHT);
    } else {
        s.dragging = true;
        s.grab = at - g.thumbStart;
        // Capture keeps the moves and the release coming when the pointer leaves the bar. The
        // return skips SB_ENDSCROLL, which WM_LBUTTONUP sends when the drag is over.
        SetCapture(hwnd);
        return;
    }
    Tell(hwnd, SB_ENDSCROLL);
}

// The position a thumb dragged to `at` stands for.
int TrackPosition(HWND hwnd, const BarState& s, int at) {
    // Undoes the arithmetic of Measure. With travel 152, 90 positions, arrow 16 and grab 8, a
    // pointer at 100 gives offset 76 and position 45; one at 500 is clamped to 152 and gives 90.
    const Geometry g = Measure(hwnd);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, SB_CTL, &si);
    const int travel = g.length - 2 * g.arrow - g.thumbLength;
    const long long positions =
        std::max<long long>((long long)si.nMax - si.nMin + 1 - std::max<int>(int(si.nPage), 1), 0);
    // The thumb fills the trough, so there is no way to move it and nothing to divide by.
    if (travel <= 0)
        return si.nPos;
    const int offset = std::clamp(at - s.grab - g.arrow, 0, travel);
    return si.nMin + int(positions * offset / travel);
}

LRESULT ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        kit::MakeState<BarState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    // Null for messages that arrive before WM_NCCREATE or after WM_NCDESTROY; those take the
    // default path.
    BarState* s = kit::StateOf<BarState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        kit::DeleteState<BarState>(hwnd);
        return 0;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        // Paint fills the whole client area, so erasing first would only add flicker.
        return 1;
    case WM_GETDLGCODE:
        // Without this a dialog would use the arrow keys to move the focus between controls.
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    // The second of two quick clicks arrives as a double click; treating it as a press makes fast
    // clicking step every time.
    case WM_LBUTTONDBLCLK:
        if (kit::StyleOf(hwnd) & WS_TABSTOP)
            SetFocus(hwnd);
        Press(hwnd, *s, Along(hwnd, lParam));
        return 0;
    case WM_MOUSEMOVE:
        if (s->dragging)
            Tell(hwnd, SB_THUMBTRACK, TrackPosition(hwnd, *s, Along(hwnd, lParam)));
        return 0;
    case WM_LBUTTONUP:
        if (s->dragging) {
            // The position is taken before the drag is closed. ReleaseCapture sends
            // WM_CAPTURECHANGED back to this procedure, which finds dragging already cleared.
            const int pos = TrackPosition(hwnd, *s, Along(hwnd, lParam));
            s->dragging = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            Tell(hwnd, SB_THUMBPOSITION, pos);
            Tell(hwnd, SB_ENDSCROLL);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Capture can also be taken by another window in mid-drag; later moves must then not be
        // tracked.
        s->dragging = false;
        return 0;
    case WM_KEYDOWN: {
        int code = -1;
        switch (int(wParam)) {
        case VK_LEFT:
        case VK_UP:
            code = SB_LINELEFT;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            code = SB_LINERIGHT;
            break;
        case VK_PRIOR:
            code = SB_PAGELEFT;
            break;
        case VK_NEXT:
            code = SB_PAGERIGHT;
            break;
        case VK_HOME:
            code = SB_LEFT;
            break;
        case VK_END:
            code = SB_RIGHT;
            break;
        default:
            // Other keys leave before Tell, so they send the parent nothing.
            return DefWindowProc(hwnd, message, wParam, lParam);
        }
        Tell(hwnd, code);
        Tell(hwnd, SB_ENDSCROLL);
        return 0;
    }
    case WM_ENABLE:
        // Both the ink of the arrows and the presence of the thumb depend on the enabled state.
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kit {
// Has to run before the first window of this class is created.
void RegisterScrollBar() {
    RegisterControlClass("SCROLLBAR", ScrollBarProc);
}
} // namespace kit

} // namespace plat
