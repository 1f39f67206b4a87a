// Scroll bars: their state, the clamping rules, showing and hiding the
// window's bars, drawing them, and the mouse on them (arrows and page areas
// repeat on the tick clock while held, the thumb drags).
#include "ControlKit.h"
#include "Core.h"

#include <platform/base/Kernel.h>
#include <platform/base/LastError.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Metrics.h>

#include <algorithm>

namespace plat::ui {

namespace {

// Keeps scroll positions in range, derives arrow and thumb geometry from them, and turns mouse
// input into WM_HSCROLL and WM_VSCROLL. Drawing and hit testing share LayoutOf, so a click hits
// what was drawn. ScrollBarMouse opens a hold or drag in one shared Tracking record, TrackingTakes
// feeds it later input, TrackingTimerDue repeats arrows and pages, and EndTracking or
// CancelTracking closes it. Tracking does not change the real position: the window's handler does
// that through SetScrollInfo, which clamps the values and may show or hide the bar.
enum class Part { None, ArrowUp, PageUp, Thumb, PageDown, ArrowDown };

// One record serves the process, so one bar is tracked at a time. It holds a handle instead of a
// pointer, and each use looks the window up again in case it is gone.
struct Tracking {
    bool active = false;
    HWND hwnd = nullptr;
    int bar = SB_VERT;
    Part part = Part::None;
    // Latest mouse position in screen coordinates, kept so the repeat timer can test it without a
    // new event.
    POINT last{0, 0};
    int grab = 0; // mouse offset inside the thumb
    DWORD nextRepeat = 0;
};

Tracking& TheTracking() {
    static Tracking* t = new Tracking;
    return *t;
}

// The span of positions the thumb can take.
int PositionSpan(const ScrollState& s) {
    // For a range of 0 to 99 and a page of 10 the span is 99 - 9 = 90, so the last position shows
    // 90 to 99. Pages of 0 and 1 both leave the full 99, and a span of 0 means there is nothing to
    // scroll.
    return s.max - s.min - std::max(int(s.page) - 1, 0);
}

struct Layout {
    int start = 0;  // along the bar, window coordinates
    int length = 0; // whole bar
    int arrow = 0;
    int thumbStart = 0;
    int thumbLength = 0;
};

// For a vertical bar 16 wide and 200 long starting at 0, range 0 to 99 and page 25: the arrows
// take 16 each, the track is 168, the thumb 168 * 25 / 100 = 42 and the span 75. Position 25 puts
// the thumb at 16 + 126 * 25 / 75 = 58; position 75 puts it at 142, ending at the lower arrow.
Layout LayoutOf(const RECT& r, const ScrollState& s, bool vertical) {
    Layout l;
    l.start = vertical ? r.top : r.left;
    l.length = vertical ? r.bottom - r.top : r.right - r.left;
    int across = vertical ? r.right - r.left : r.bottom - r.top;
    // On a bar too short for two square arrows, each gets half the length and the track all but
    // vanishes.
    l.arrow = std::min(across, l.length / 2);
    int track = l.length - 2 * l.arrow;
    int span = PositionSpan(s);
    if (track <= 0 || span <= 0 || s.disabled == ESB_DISABLE_BOTH) {
        l.thumbStart = l.start + l.arrow;
        // A thumb length of 0 means no thumb: PartAt then ignores the track and DrawScrollBar
        // leaves the thumb out.
        l.thumbLength = 0;
        return l;
    }
    // The minimum may not exceed the track, or the clamp below would get its bounds in the wrong
    // order.
    int minThumb = std::min(track, 8);
    int thumb = s.page ? int(int64_t(track) * s.page / (int64_t(s.max) - s.min + 1))
                       : GetSystemMetrics(vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
    thumb = std::clamp(thumb, minThumb, track);
    // During a drag the thumb follows the tracked position, even if the handler has not updated
    // the real one.
    int pos = s.tracking ? s.trackPos : s.pos;
    l.thumbStart = l.start + l.arrow + int(int64_t(track - thumb) * (pos - s.min) / span);
    l.thumbLength = thumb;
    return l;
}

// Ranges include their start but not their end. In a bar from 0 to 200 with 16-pixel arrows and a
// thumb from 58 to 100, 57 is PageUp, 58 is Thumb, 100 is PageDown and 184 is ArrowDown.
Part PartAt(const Layout& l, int along) {
    if (along < l.start || along >= l.start + l.length)
        return Part::None;
    if (along < l.start + l.arrow)
        return Part::ArrowUp;
    if (along >= l.start + l.length - l.arrow)
        return Part::ArrowDown;
    if (l.thumbLength == 0)
        return Part::None;
    if (along < l.thumbStart)
        return Part::PageUp;
    if (along >= l.thumbStart + l.thumbLength)
        return Part::PageDown;
    return Part::Thumb;
}

// The horizontal codes have the same values as the vertical ones, so one mapping serves both
// directions.
int CodeOf(Part part) {
    switch (part) {
    case Part::ArrowUp:
        return SB_LINEUP;
    case Part::ArrowDown:
        return SB_LINEDOWN;
    case Part::PageUp:
        return SB_PAGEUP;
    case Part::PageDown:
        return SB_PAGEDOWN;
    default:
        return SB_ENDSCROLL;
    }
}

UINT ScrollMessage(int bar) {
    return bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
}

// The message has room for only 16 bits of position; a handler with a larger range can read the
// full value through SIF_TRACKPOS. The handler may destroy the window, so callers that go on must
// check.
void Notify(const std::shared_ptr<Window>& w, int bar, int code, int pos) {
    Deliver(w, ScrollMessage(bar), MAKEWPARAM(code, pos), 0);
}

RECT BarRectScreen(const Window& w, int bar) {
    RECT r = ScrollBarRect(w, bar);
    RECT wr = WindowRectScreen(w);
    return RECT{r.left + wr.left, r.top + wr.top, r.right + wr.left, r.bottom + wr.top};
}

void RedrawBar(const std::shared_ptr<Window>& w) {
    if (!VisibleChain(*w))
        return;
    // A window's bars lie in its frame: only the frame is painted again, so
    // a caller that scrolls its pixels keeps the rest of the client valid.
    HRGN none = CreateRectRgn(0, 0, 0, 0);
    InvalidateWindow(w, none, false, true, false);
    DeleteObject(none);
}

// The order matters: the page limit needs a valid range and the position limit needs the final
// page. With 0 to 99 and page 10, position 95 becomes 90; a page of 500 becomes 100 and forces the
// position to 0.
void Clamp(ScrollState& s) {
    if (s.max < s.min)
        s.max = s.min;
    s.page = std::min<UINT>(s.page, UINT(int64_t(s.max) - s.min + 1));
    s.pos = std::clamp(s.pos, s.min, std::max(s.min, s.max - std::max(int(s.page) - 1, 0)));
}

// SB_BOTH is refused, because the callers read or write the state of a single bar.
std::shared_ptr<Window> BarWindow(HWND hwnd, int bar) {
    if (bar != SB_HORZ && bar != SB_VERT && bar != SB_CTL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return FindOwn(hwnd, "scroll bar");
}

// A scroll-bar control has no bar index of its own; it uses the slot that matches its SBS_VERT
// style.
ScrollState& StateOf(Window& w, int bar) {
    return w.bars[bar == SB_CTL ? ((w.style & SBS_VERT) ? SB_VERT : SB_HORZ) : bar];
}

void ShowBar(const std::shared_ptr<Window>& w, int bar, bool show) {
    DWORD bits = bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : (WS_VSCROLL | WS_HSCROLL);
    DWORD style = show ? (w->style | bits) : (w->style & ~bits);
    // Set even when the bar is being hidden, so GetScrollInfo keeps working for a bar that was
    // removed because everything fits. SB_BOTH passes both tests.
    if (bar != SB_HORZ)
        w->bars[SB_VERT].exists = true;
    if (bar != SB_VERT)
        w->bars[SB_HORZ].exists = true;
    if (style == w->style)
        return;
    // The style must change before SWP_FRAMECHANGED triggers WM_NCCALCSIZE, so the client area is
    // computed with the new set of bars.
    w->style = style;
    SetWindowPos(w->handle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

void InitScrollBars(Window& w) {
    // A window that starts without a bar has no state to report: GetScrollInfo fails with
    // ERROR_NO_SCROLLBARS until ShowBar has run for it.
    w.bars[SB_VERT].exists = (w.style & WS_VSCROLL) != 0;
    w.bars[SB_HORZ].exists = (w.style & WS_HSCROLL) != 0;
}

void DrawScrollBar(HDC hdc, const RECT& r, const ScrollState& s, bool vertical, bool enabled) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    FillRect(hdc, &r, GetSysColorBrush(COLOR_SCROLLBAR));
    Layout l = LayoutOf(r, s, vertical);
    // Builds a rectangle from two positions along the bar, so the rest of the drawing need not
    // care about direction.
    auto span = [&](int a, int b) {
        return vertical ? RECT{r.left, a, r.right, b} : RECT{a, r.top, b, r.bottom};
    };
    // An arrow is drawn as disabled if its own bit is set, and both are if there is nothing to
    // scroll.
    bool upOn = enabled && PositionSpan(s) > 0 && !(s.disabled & ESB_DISABLE_LTUP);
    bool downOn = enabled && PositionSpan(s) > 0 && !(s.disabled & ESB_DISABLE_RTDN);
    RECT up = span(l.start, l.start + l.arrow), down = span(l.start + l.length - l.arrow, l.start + l.length);
    for (int i = 0; i < 2; ++i) {
        RECT a = i == 0 ? up : down;
        FillRect(hdc, &a, GetSysColorBrush(COLOR_3DFACE));
        DrawEdge(hdc, &a, EDGE_RAISED, BF_RECT);
        // A triangle pointing along the bar, inside the raised edge.
        using kit::ArrowDirection;
        const bool toward = i == 1;
        const ArrowDirection pointing = vertical ? (toward ? ArrowDirection::Down : ArrowDirection::Up)
                                                 : (toward ? ArrowDirection::Right : ArrowDirection::Left);
        const RECT inside{a.left + 2, a.top + 2, a.right - 2, a.bottom - 2};
        kit::DrawArrowGlyph(hdc, inside, pointing, i == 0 ? upOn : downOn);
    }
    if (l.thumbLength > 0 && enabled) {
        RECT t = span(l.thumbStart, l.thumbStart + l.thumbLength);
        FillRect(hdc, &t, GetSysColorBrush(COLOR_3DFACE));
        DrawEdge(hdc, &t, EDGE_RAISED, BF_RECT);
    }
}

LRESULT ScrollBarMouse(const std::shared_ptr<Window>& w, int bar, POINT screen) {
    ScrollState& s = w->bars[bar];
    if (s.disabled == ESB_DISABLE_BOTH || (w->style & WS_DISABLED))
        return 0;
    bool vertical = bar == SB_VERT;
    RECT r = BarRectScreen(*w, bar);
    Layout l = LayoutOf(r, s, vertical);
    int along = vertical ? screen.y : screen.x;
    Part part = PartAt(l, along);
    if (part == Part::None)
        return 0;
    if ((part == Part::ArrowUp && (s.disabled & ESB_DISABLE_LTUP)) ||
        (part == Part::ArrowDown && (s.disabled & ESB_DISABLE_RTDN)))
        return 0;
    Tracking& t = TheTracking();
    // The record is filled before the first Notify, because the handler may ask for or cancel
    // tracking. That first message goes out at once; repeats wait for kScrollFirstDelay.
    t = Tracking{
        true, w->handle, bar, part, screen, along - l.thumbStart, GetTickCount() + kScrollFirstDelay};
    if (part == Part::Thumb) {
        s.tracking = true;
        // Starting from the real position means a press without movement ends where it began.
        s.trackPos = s.pos;
        Notify(w, bar, SB_THUMBTRACK, s.pos);
    } else {
        Notify(w, bar, CodeOf(part), 0);
    }
    return 0;
}

// A null handle cancels whatever is being tracked. The window gets no closing scroll message, and
// a dragged thumb is redrawn at its real position.
void CancelTracking(HWND hwnd) {
    Tracking& t = TheTracking();
    if (!t.active || (hwnd && t.hwnd != hwnd))
        return;
    t.active = false;
    if (auto w = Peek(t.hwnd)) {
        w->bars[t.bar].tracking = false;
        RedrawBar(w);
    }
}

namespace {

void DragThumb(const std::shared_ptr<Window>& w, Tracking& t, POINT p) {
    ScrollState& s = w->bars[t.bar];
    bool vertical = t.bar == SB_VERT;
    RECT r = BarRectScreen(*w, t.bar);
    Layout l = LayoutOf(r, s, vertical);
    // Here the track is the free travel, without the thumb, so this reverses the formula in
    // LayoutOf.
    int track = l.length - 2 * l.arrow - l.thumbLength;
    int along = (vertical ? p.y : p.x) - t.grab - (l.start + l.arrow);
    int span = PositionSpan(s);
    // Adding half the track rounds to the nearest position: 63 pixels along a travel of 126 with a
    // span of 75 gives (4725 + 63) / 126 = 38. The clamp holds the thumb at the end when the mouse
    // goes past it.
    int pos =
        track > 0 ? s.min + int((int64_t(std::clamp(along, 0, track)) * span + track / 2) / track) : s.min;
    // Several pixels can map to one position, so small movements send nothing.
    if (pos == s.trackPos)
        return;
    s.trackPos = pos;
    RedrawBar(w);
    Notify(w, t.bar, SB_THUMBTRACK, pos);
}

void EndTracking(const std::shared_ptr<Window>& w, Tracking& t) {
    ScrollState& s = w->bars[t.bar];
    t.active = false;
    if (t.part == Part::Thumb) {
        // The tracking flag stays set during this message, so a handler asking for SIF_TRACKPOS
        // still gets the full final position.
        Notify(w, t.bar, SB_THUMBPOSITION, s.trackPos);
        if (Peek(w->handle) == w)
            s.tracking = false;
    }
    if (Peek(w->handle) == w) {
        Notify(w, t.bar, SB_ENDSCROLL, 0);
        RedrawBar(w);
    }
}

// The layout is computed afresh, so page repeats stop once the thumb has moved under the pointer.
// The mouse must also be within the bar's width.
bool StillOverPart(const Window& w, const Tracking& t) {
    bool vertical = t.bar == SB_VERT;
    RECT r = BarRectScreen(w, t.bar);
    bool across =
        vertical ? (t.last.x >= r.left && t.last.x < r.right) : (t.last.y >= r.top && t.last.y < r.bottom);
    return across && PartAt(LayoutOf(r, w.bars[t.bar], vertical), vertical ? t.last.y : t.last.x) == t.part;
}

} // namespace

// While tracking is active, each event is taken from normal handling, whether or not it has an
// effect. If the window has gone, tracking ends and the event passes through.
bool TrackingTakes(const InputEvent& ev) {
    Tracking& t = TheTracking();
    if (!t.active)
        return false;
    auto w = Peek(t.hwnd);
    if (!w) {
        t.active = false;
        return false;
    }
    t.last = ev.pt;
    if (ev.vk == VK_LBUTTON && !ev.down) {
        EndTracking(w, t);
        return true;
    }
    // An event without a key or button code counts as movement, and only a thumb drag reacts to
    // it.
    if (ev.vk == 0 && t.part == Part::Thumb)
        DragThumb(w, t, ev.pt);
    return true;
}

bool TrackingActive() {
    return TheTracking().active;
}

// Delivers the repeat itself and returns false on each path, so the MSG is left untouched. A held
// thumb does not repeat, and the window's own thread must be the one calling.
bool TrackingTimerDue(ThreadState&, MSG*) {
    Tracking& t = TheTracking();
    if (!t.active || t.part == Part::Thumb)
        return false;
    auto w = Peek(t.hwnd);
    if (!w || w->thread.get() != &CurrentThread())
        return false;
    DWORD now = GetTickCount();
    // The signed difference survives the tick counter's wrap: with the repeat due at 0x10 and the
    // clock at 0xFFFFFFF0, it is -32, so not yet due.
    if (int32_t(now - t.nextRepeat) < 0)
        return false;
    // Counting from now means a late call does not produce a burst of missed repeats.
    t.nextRepeat = now + kScrollRepeatInterval;
    if (StillOverPart(*w, t))
        Notify(w, t.bar, CodeOf(t.part), 0);
    return false;
}

} // namespace plat::ui

namespace plat {

using namespace ui;

// Copies only the masked fields, clamps them together, and returns the position after clamping,
// which may differ from the one requested.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
    auto w = BarWindow(hwnd, bar);
    if (!w || !info)
        return 0;
    ScrollState& s = StateOf(*w, bar);
    if (info->fMask & SIF_RANGE) {
        s.min = info->nMin;
        s.max = info->nMax;
    }
    if (info->fMask & SIF_PAGE)
        s.page = info->nPage;
    if (info->fMask & SIF_POS)
        s.pos = info->nPos;
    Clamp(s);
    // A change of position alone does not show or hide the bar. With 0 to 9 and a page of 10 the
    // span is 0, so the bar is hidden, or kept but disabled under SIF_DISABLENOSCROLL.
    if (bar != SB_CTL && (info->fMask & (SIF_RANGE | SIF_PAGE))) {
        bool needed = PositionSpan(s) > 0;
        if (info->fMask & SIF_DISABLENOSCROLL) {
            s.disabled = needed ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
            ShowBar(w, bar, true);
        } else {
            if (needed)
                s.disabled = ESB_ENABLE_BOTH;
            ShowBar(w, bar, needed);
        }
    }
    if (redraw) {
        // A scroll-bar control draws its bar in its client area.
        if (bar == SB_CTL)
            InvalidateRect(hwnd, nullptr, TRUE);
        else
            RedrawBar(w);
    }
    return s.pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
    auto w = BarWindow(hwnd, bar);
    if (!w || !info)
        return FALSE;
    ScrollState& s = StateOf(*w, bar);
    if (bar != SB_CTL && !s.exists) {
        SetLastError(ERROR_NO_SCROLLBARS);
        return FALSE;
    }
    if (info->fMask & SIF_RANGE) {
        info->nMin = s.min;
        info->nMax = s.max;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = s.page;
    if (info->fMask & SIF_POS)
        info->nPos = s.pos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = s.tracking ? s.trackPos : s.pos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    auto w = BarWindow(hwnd, bar);
    if (!w)
        return 0;
    // The old position must be read before SetScrollInfo overwrites it.
    int old = StateOf(*w, bar).pos;
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
    SetScrollInfo(hwnd, bar, &info, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    auto w = BarWindow(hwnd, bar);
    return w ? StateOf(*w, bar).pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
    // The width is computed in 64 bits since it may not fit an int: 0 to 0x7FFFFFFF is accepted,
    // -1 to 0x7FFFFFFF is refused.
    if (int64_t(max) - min > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_SCROLLBAR_RANGE);
        return FALSE;
    }
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, min, max, 0, 0, 0};
    // SetScrollInfo returns a position, and 0 is a valid one, so success depends on finding the
    // window instead.
    return BarWindow(hwnd, bar) && (SetScrollInfo(hwnd, bar, &info, redraw), true);
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
    auto w = BarWindow(hwnd, bar);
    if (!w)
        return FALSE;
    const ScrollState& s = StateOf(*w, bar);
    if (min)
        *min = s.min;
    if (max)
        *max = s.max;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    auto w = FindOwn(hwnd, "ShowScrollBar");
    if (!w || bar < SB_HORZ || bar > SB_BOTH) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A scroll-bar control is a window in its own right, so it is shown or hidden as one, with no
    // frame style involved.
    if (bar == SB_CTL) {
        ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    ShowBar(w, bar, show != FALSE);
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, int bar, UINT arrows) {
    auto w = FindOwn(hwnd, "EnableScrollBar");
    if (!w || bar < SB_HORZ || bar > SB_BOTH) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // SB_BOTH matches both slots, and SB_CTL the one chosen by the control's style, as in StateOf.
    for (int b : {SB_HORZ, SB_VERT})
        if (bar == b || bar == SB_BOTH ||
            (bar == SB_CTL && b == ((w->style & SBS_VERT) ? SB_VERT : SB_HORZ))) {
            if (w->bars[b].disabled == (arrows & ESB_DISABLE_BOTH) && bar != SB_CTL)
                continue;
            w->bars[b].disabled = arrows & ESB_DISABLE_BOTH;
        }
    RedrawBar(w);
    return TRUE;
}

} // namespace plat
