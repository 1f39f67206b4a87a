// HV_Gauge: a percent bar painted by two opaque text outputs, so that the
// percentage always contrasts with the part of the bar under it.
#include <toolbase/Gauge.h>

#include <cstdio>
#include <new>

#include <platform/gdi/Gdi.h>

#include "WinClass.h"

namespace {

using namespace plat;

// Shows progress as a coloured bar with a percentage over it, and keeps its settings in a heap
// record tied to the window. WM_CREATE allocates the record and WM_DESTROY frees it; messages
// outside that span go to DefWindowProc. The range, position and flags messages store a value and
// redraw at once when it differs, while painting works out the split and the text afresh from the
// record. The font handle is only borrowed from whoever sent WM_SETFONT.
struct GaugeState {
    int flags = 0;
    unsigned range = 100;
    int position = 0;
    HFONT font = nullptr;
    COLORREF barColor = RGB(0, 0, 255);
    COLORREF backColor = RGB(255, 255, 255);
};

// a * b / c rounded half up, for the non-negative operands of the bar.
unsigned ScaleGauge(unsigned a, unsigned b, unsigned c) {
    // Adding c to the doubled product before dividing by 2c does the rounding: 2 * 100 / 3 is (400
    // + 3) / 6 = 67. The operands are widened first so the product does not wrap at 32 bits; c
    // must not be 0.
    return unsigned((uint64_t(a) * b * 2 + c) / (uint64_t(c) * 2));
}

// A display of two colours cannot show blue apart from its other colour, so the bar is black
// there. Without a device context the blue default stands.
COLORREF DefaultBarColor(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    const bool twoColours = dc && GetDeviceCaps(dc, NUMCOLORS) == 2;
    if (dc)
        ReleaseDC(hwnd, dc);
    return twoColours ? RGB(0, 0, 0) : RGB(0, 0, 255);
}

// Returning -1 from WM_CREATE makes the window's creation fail, so no gauge runs without its
// record.
LRESULT CreateGauge(HWND hwnd) {
    auto* state = new (std::nothrow) GaugeState;
    if (!state)
        return -1;
    state->barColor = DefaultBarColor(hwnd);
    toolbase::SetWindowState(hwnd, state);
    return 0;
}

// One opaque text output both fills the part with `back` and draws the piece of text that falls
// inside it.
void PaintGaugePart(HDC dc, const RECT& part, int x, int y, const char* text, COLORREF back, COLORREF fore) {
    SetBkColor(dc, back);
    SetTextColor(dc, fore);
    ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &part, text, UINT(std::char_traits<char>::length(text)),
               nullptr);
}

void PaintGauge(HWND hwnd, const GaugeState& state) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    HGDIOBJ oldFont = state.font ? SelectObject(dc, state.font) : nullptr;
    RECT client;
    GetClientRect(hwnd, &client);
    // A range of 0 would divide by zero in ScaleGauge.
    const unsigned range = state.range ? state.range : 1;
    // Unsigned on purpose: a negative position shows a full bar.
    unsigned pos = unsigned(state.position);
    if (pos > range)
        pos = range;
    // A client 200 wide at 25 of 100 gives a split of 50, so the filled part covers columns 0 to
    // 50.
    const int split = int(ScaleGauge(unsigned(client.right), pos, range));
    char text[16] = "";
    if (!(state.flags & GAUGE_NOTEXT))
        std::snprintf(text, sizeof text, "%3d%%", int(ScaleGauge(pos, 100, range)));
    SIZE size{0, 0};
    // With GAUGE_NOTEXT the text is empty, but the two outputs below still run because they also
    // paint the bar.
    GetTextExtentPoint32(dc, text, int(std::char_traits<char>::length(text)), &size);
    const int x = (client.right - size.cx) / 2;
    const int y = (client.bottom - size.cy) / 2;
    const RECT filled{client.left, client.top, split + 1, client.bottom};
    const RECT empty{split + 1, client.top, client.right, client.bottom};
    // Both parts use the same x and y, so a glyph crossing the edge lines up while its colours
    // swap.
    PaintGaugePart(dc, filled, x, y, text, state.barColor, state.backColor);
    PaintGaugePart(dc, empty, x, y, text, state.backColor, state.barColor);
    if (oldFont)
        SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

// Stores a new value and repaints when it changed.
template <class T> void UpdateGauge(HWND hwnd, T& field, T value) {
    // Setting the same value again costs no repaint.
    if (field == value)
        return;
    field = value;
    toolbase::RedrawNow(hwnd);
}

} // namespace

ATOM RegisterGauge(HINSTANCE instance) {
    return toolbase::RegisterWindowClass(instance, "HV_Gauge", CS_HREDRAW | CS_VREDRAW, GaugeWndProc,
                                         toolbase::SysColorBackground(COLOR_WINDOW));
}

LRESULT GaugeWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE)
        return CreateGauge(hwnd);
    auto* state = toolbase::WindowState<GaugeState>(hwnd);
    if (!state)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY:
        // The link is cleared before the delete, so messages that arrive later in the window's
        // destruction do not find a freed record.
        toolbase::SetWindowState(hwnd, nullptr);
        delete state;
        return 0;
    case WM_SETFONT:
        state->font = reinterpret_cast<HFONT>(wParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(state->font);
    case WM_PAINT:
        PaintGauge(hwnd, *state);
        return 0;
    case GAUGE_SETRANGE:
        UpdateGauge(hwnd, state->range, unsigned(wParam));
        return 0;
    case GAUGE_SETPOS:
        UpdateGauge(hwnd, state->position, int(unsigned(wParam)));
        return 0;
    case GAUGE_DELTAPOS:
        if (int(unsigned(wParam)) != 0) {
            // The unsigned sum wraps instead of overflowing, and negative steps work: 10 plus
            // 0xFFFFFFFD gives 7.
            state->position = int(unsigned(state->position) + unsigned(wParam));
            toolbase::RedrawNow(hwnd);
        }
        return 0;
    case GAUGE_SETFLAGS:
        UpdateGauge(hwnd, state->flags, int(unsigned(wParam)));
        break;
    case GAUGE_SETCOLOR:
        if (wParam == 0)
            state->barColor = COLORREF(lParam);
        else if (wParam == 1)
            state->backColor = COLORREF(lParam);
        break;
    default:
        break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}
