// HV_Ruler: ticks, labels and markers in the document's logical units.
#include <toolbase/Ruler.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include <platform/base/Kernel.h>
#include <platform/gdi/Gdi.h>

#include "WinClass.h"

namespace {

using namespace plat;

constexpr DWORD kStrokePrecision = 3;
constexpr DWORD kProofQuality = 2;

// One per window: created in WM_CREATE and deleted in WM_DESTROY by RulerWndProc.
struct RulerState {
    RulerScale scale{0, 1000, 0.0, 1.0};
    int flags = 0;
    int format = 0;
    int divisions = 8;
    // A position that a major tick falls on; the other major ticks lie whole intervals away from
    // it.
    double tickOrigin = 0.0;
    double majorInterval = 1000.0;
    int markers[2] = {RULER_NOMARKER, RULER_NOMARKER};
    // Belongs to whoever sent WM_SETFONT and is not deleted here. While it is null, each paint
    // makes a font of its own.
    HFONT font = nullptr;
    char label[20] = {};

    bool Horizontal() const { return flags & RULER_HORIZONTAL; }
};

// Gives the parent the chance to set the mapping mode of the DC. SendMessage returns only after
// the parent has handled it, so the conversions that follow use its mapping. The control's ID
// serves as the message number and the notification code goes in wParam.
void AskMapping(HWND hwnd, HDC dc) {
    SendMessage(GetParent(hwnd), UINT(GetDlgCtrlID(hwnd)), RULER_NOTIFY_MAPPING,
                reinterpret_cast<LPARAM>(dc));
}

// The ruler's frame in logical units: the client rectangle, one device
// pixel (P) and three (S) along the ruler, and the depth plus a pixel (D).
struct RulerFrame {
    RECT client{};
    int pixel = 1;
    int three = 3;
    int depth = 0;
};

// Call it after AskMapping, since DPtoLP uses the mapping in force. With 800 pixels covering 8000
// units, pixel is 10 and three is 30. Values turn negative where the logical axis runs against the
// device axis.
RulerFrame FrameOf(HWND hwnd, HDC dc, bool horizontal) {
    RulerFrame f;
    RECT device;
    GetClientRect(hwnd, &device);
    f.client = device;
    DPtoLP(dc, reinterpret_cast<POINT*>(&f.client), 2);
    const int logical = horizontal ? f.client.right - f.client.left : f.client.bottom - f.client.top;
    // At least 1, so that a window of no size does not divide by zero.
    const int size = std::max(1, int(horizontal ? device.right : device.bottom));
    f.pixel = MulDiv(1, logical, size);
    f.three = MulDiv(3, logical, size);
    f.depth =
        horizontal ? f.client.bottom + f.pixel - f.client.top : f.client.right + f.pixel - f.client.left;
    return f;
}

// The number of subdivision levels and the factor of the first finer one.
void Levels(int divisions, int& levels, int& factor) {
    // Halves the divisions until an odd number is left. 8 gives 4 levels and factor 2, so
    // DrawTicks uses steps of 1, 2, 4 and 8 per interval; 10 gives 3 levels and factor 5, so 1, 5
    // and 10. A value of 1 or less gives the major ticks alone.
    levels = 1;
    int b = divisions;
    while (b > 1) {
        ++levels;
        if (b % 2)
            break;
        b /= 2;
    }
    factor = b > 1 ? b : 2;
}

// Ticks grow from the bottom or right edge inwards; the labels start at the opposite edge.
void TickLine(HDC dc, const RulerFrame& f, bool horizontal, int at, int length) {
    if (horizontal) {
        MoveToEx(dc, at, f.client.bottom, nullptr);
        LineTo(dc, at, f.client.bottom - length);
    } else {
        MoveToEx(dc, f.client.right, at, nullptr);
        LineTo(dc, f.client.right - length, at);
    }
}

// Positions far outside the view can exceed int, where a plain cast would be undefined.
int ClampToInt(double v) {
    return int(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
}

// One level's ticks between A and B. Only the visible tick indexes are
// visited; where ticks are closer than a device pixel every pixel gets one,
// so that the work follows the visible length, not the divisions.
void DrawLevel(HDC dc, const RulerState& s, const RulerFrame& f, double a, double b, double n, int length) {
    const bool horizontal = s.Horizontal();
    const double step = s.majorInterval / n;
    const double pixel = std::max(1.0, std::fabs(double(f.pixel)));
    if (step < pixel) {
        for (double x = std::ceil(a); x <= b; x += pixel)
            TickLine(dc, f, horizontal, ClampToInt(x), length);
        return;
    }
    // With an even n, the even indexes fall on ticks the coarser level has already drawn longer:
    // for an interval of 1000 and n = 8, index 2 is 250, which n = 4 drew as index 1.
    const bool skipEven = std::fmod(n, 2.0) == 0.0;
    // The first index at or after a: with origin 0, step 125 and a = 300, 2.4 rounds up to 3,
    // which is 375.
    const double first = std::ceil((a - s.tickOrigin) / step);
    // Ticks are at least a pixel apart, so each one lies past the one
    // before; one that does not has run out of precision (an origin far
    // from the view), and the walk would never end.
    double previous = -std::numeric_limits<double>::infinity();
    for (double j = first;; j += 1.0) {
        const double x = std::trunc(s.tickOrigin + j * step);
        if (x > b || x <= previous)
            break;
        previous = x;
        if (skipEven && std::fmod(std::fabs(std::fmod(j, n)), 2.0) == 0.0)
            continue;
        if (x >= a)
            TickLine(dc, f, horizontal, ClampToInt(x), length);
    }
}

void DrawTicks(HDC dc, const RulerState& s, const RulerFrame& f, double a, double b) {
    int levels = 1, factor = 2;
    Levels(s.divisions, levels, factor);
    double n = 1.0;
    for (int k = 0; k < levels; ++k) {
        if (k >= 1)
            n = factor * std::ldexp(1.0, k - 1);
        // Each level is shorter than the one before; with four levels the lengths are the full
        // depth, three quarters, half and a quarter.
        DrawLevel(dc, s, f, a, b, n, MulDiv(f.depth, levels - k, levels));
        // Tested after drawing, so the first level that gets tighter than three pixels is still
        // drawn and finer ones are left out.
        if (std::trunc(s.majorInterval / n) < f.three)
            break;
    }
}

void FormatLabel(RulerState& s, double value) {
    const int kind = (s.format >> 8) & 0xF;
    const char letter = kind == 0 ? 'f' : kind == 1 ? 'E' : 'G';
    // The low byte holds the decimals, capped at 9 because the pattern has room for one digit.
    // Format 0x102 gives "%.2E", which writes 1234.5 as 1.23E+03.
    const int decimals = std::min(s.format & 0xFF, 9);
    const char pattern[] = {'%', '.', char('0' + decimals), letter, 0};
    std::snprintf(s.label, sizeof s.label, pattern, value);
}

void DrawLabels(HDC dc, RulerState& s, const RulerFrame& f, double first, double b) {
    // The space a label may take: an interval of 1000 with a pixel of 10 leaves 980. Labels that
    // do not fit are left out, not cut.
    const double room = std::trunc(s.majorInterval + 0.5) - 2.0 * f.pixel;
    if (s.scale.posUnits == 0 || room < 1.0)
        return;
    SetBkMode(dc, TRANSPARENT);
    // Runs one interval past b because a label stands before its tick, so the label of a tick just
    // outside the view can reach into it.
    for (double pos = first; pos < b + s.majorInterval; pos += s.majorInterval) {
        // With originValue and originPos 0, valuePerUnits 1 and posUnits 1000, position 2500 is
        // labelled 2.5.
        const double value =
            s.scale.originValue + (pos - s.scale.originPos) * s.scale.valuePerUnits / s.scale.posUnits;
        FormatLabel(s, value);
        const int length = int(std::strlen(s.label));
        SIZE size{0, 0};
        GetTextExtentPoint32(dc, s.label, length, &size);
        const int extent = s.Horizontal() ? size.cx : size.cy;
        if (extent >= room)
            continue;
        // The text ends one pixel before the tick: at position 2000 with an extent of 120 and a
        // pixel of 10 it starts at 1870.
        const int at = ClampToInt(pos - extent - f.pixel);
        if (s.Horizontal())
            TextOut(dc, at, f.client.top, s.label, length);
        else
            TextOut(dc, f.client.left, at, s.label, length);
    }
}

// PATINVERT is an exclusive-or, so drawing the same span a second time restores what was there.
// MoveMarker relies on this.
void InvertMarkerSpan(HDC dc, const RulerState& s, const RulerFrame& f, int m, int across) {
    if (s.Horizontal())
        PatBlt(dc, m, f.client.top, f.pixel, across, PATINVERT);
    else
        PatBlt(dc, f.client.left, m, across, f.pixel, PATINVERT);
}

void DrawMarkers(HDC dc, const RulerState& s, const RulerFrame& f, double a, double b) {
    if (s.markers[0] == RULER_NOMARKER && s.markers[1] == RULER_NOMARKER)
        return;
    HGDIOBJ old = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    for (int m : s.markers)
        if (m != RULER_NOMARKER && a <= m && m <= b)
            InvertMarkerSpan(dc, s, f, m, f.depth);
    SelectObject(dc, old);
}

HFONT MakeLabelFont(HDC dc) {
    // Six device pixels are converted to logical units to size the font, so the parent's mapping
    // must already be set. Without scaling the height is -6, and a negative height asks CreateFont
    // for character height instead of cell height.
    POINT corners[2] = {{0, 0}, {6, 6}};
    DPtoLP(dc, corners, 2);
    return CreateFont(corners[0].y - corners[1].y, 0, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, kStrokePrecision, 0,
                      kProofQuality, 0, "HELV");
}

void PaintRuler(HWND hwnd, RulerState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    AskMapping(hwnd, dc);
    HFONT made = s.font ? nullptr : MakeLabelFont(dc);
    HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : made);
    const bool horizontal = s.Horizontal();
    const RulerFrame f = FrameOf(hwnd, dc, horizontal);
    // One device pixel wider on each side, so that lines on the edge of the invalid area are drawn
    // as well.
    POINT area[2] = {{ps.rcPaint.left - 1, ps.rcPaint.top - 1},
                     {ps.rcPaint.right + 1, ps.rcPaint.bottom + 1}};
    DPtoLP(dc, area, 2);
    double a = horizontal ? area[0].x : area[0].y;
    double b = horizontal ? area[1].x : area[1].y;
    // The logical axis may run against the device axis; the drawing code needs a to be the smaller
    // end.
    if (a > b)
        std::swap(a, b);
    // A zero, negative or non-finite interval would make the tick and label loops divide by zero
    // or run on. Markers do not depend on it and are drawn anyway.
    if (std::isfinite(s.majorInterval) && s.majorInterval > 0 && std::isfinite(s.tickOrigin)) {
        const double first =
            std::floor((a - s.tickOrigin) / s.majorInterval) * s.majorInterval + s.tickOrigin;
        DrawTicks(dc, s, f, a, b);
        DrawLabels(dc, s, f, first, b);
    }
    DrawMarkers(dc, s, f, a, b);
    // The old font goes back first, because a font still selected into a DC must not be deleted.
    if (oldFont)
        SelectObject(dc, oldFont);
    if (made)
        DeleteObject(made);
    EndPaint(hwnd, &ps);
}

void MoveMarker(HWND hwnd, RulerState& s, WPARAM which, LPARAM position) {
    if (which > 1)
        return;
    HDC dc = GetDC(hwnd);
    if (!dc)
        return;
    HRGN waiting = CreateRectRgn(0, 0, 0, 0);
    // A result above 1 means an update region that is not empty. That area is clipped out because
    // the coming WM_PAINT draws the marker there at its new position.
    if (waiting && GetUpdateRgn(hwnd, waiting, FALSE) > 1)
        ExtSelectClipRgn(dc, waiting, RGN_DIFF);
    HGDIOBJ old = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    AskMapping(hwnd, dc);
    const RulerFrame f = FrameOf(hwnd, dc, s.Horizontal());
    const int across = s.Horizontal() ? f.client.bottom - f.client.top : f.client.right - f.client.left;
    // The first pass inverts the old position, which erases the marker, and then stores the new
    // one; the second pass draws it there. RULER_NOMARKER skips a pass, so setting it only erases.
    for (int pass = 0; pass < 2; ++pass) {
        if (s.markers[which] != RULER_NOMARKER)
            InvertMarkerSpan(dc, s, f, s.markers[which], across);
        s.markers[which] = int(position);
    }
    SelectObject(dc, old);
    if (waiting)
        DeleteObject(waiting);
    ReleaseDC(hwnd, dc);
}

void NotifyMouse(HWND hwnd, WPARAM code, WPARAM keys) {
    SendMessage(GetParent(hwnd), UINT(GetDlgCtrlID(hwnd)), code, LPARAM(keys));
}

LRESULT RulerMessage(HWND hwnd, RulerState& s, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETFOCUS:
        // Hands the keyboard focus straight back, so the ruler does not keep it.
        SetFocus(GetParent(hwnd));
        return 0;
    case WM_SETFONT:
        s.font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        PaintRuler(hwnd, s);
        return 0;
    case WM_LBUTTONDOWN:
        NotifyMouse(hwnd, RULER_NOTIFY_LBUTTONDOWN, wParam);
        return 0;
    case WM_LBUTTONUP:
        NotifyMouse(hwnd, RULER_NOTIFY_LBUTTONUP, wParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        NotifyMouse(hwnd, RULER_NOTIFY_LBUTTONDBLCLK, wParam);
        return 0;
    case RULER_SETSCALE:
        // The values are copied, so the sender's buffer need only last for the call. A null
        // pointer changes nothing but still repaints.
        if (lParam)
            std::memcpy(&s.scale, reinterpret_cast<const void*>(lParam), sizeof s.scale);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case RULER_SETFORMAT:
        s.format = int(unsigned(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case RULER_SETTICKS:
        if (lParam) {
            double ticks[2];
            std::memcpy(ticks, reinterpret_cast<const void*>(lParam), sizeof ticks);
            // Stored unchecked; PaintRuler tests both values before using them.
            s.tickOrigin = ticks[0];
            s.majorInterval = ticks[1];
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case RULER_SETDIVISIONS:
        s.divisions = int(unsigned(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case RULER_SETMARKER:
        // Takes the low 32 bits as a signed number, so negative positions survive. Nothing is
        // invalidated because MoveMarker draws at once.
        MoveMarker(hwnd, s, wParam, LPARAM(int(unsigned(lParam))));
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

ATOM RegisterRuler(HINSTANCE instance) {
    // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK to pass on.
    return toolbase::RegisterWindowClass(instance, "HV_Ruler", CS_DBLCLKS, RulerWndProc,
                                         static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

LRESULT RulerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto* created = new (std::nothrow) RulerState;
        // Returning -1 from WM_CREATE makes the window creation fail, so no ruler exists without
        // its state.
        if (!created)
            return -1;
        created->flags = int(GetWindowLong(hwnd, GWL_STYLE) & RULER_HORIZONTAL);
        toolbase::SetWindowState(hwnd, created);
        return 0;
    }
    auto* state = toolbase::WindowState<RulerState>(hwnd);
    // Messages sent before WM_CREATE or after WM_DESTROY find no state and get default handling.
    if (!state)
        return DefWindowProc(hwnd, message, wParam, lParam);
    if (message == WM_DESTROY) {
        toolbase::SetWindowState(hwnd, nullptr);
        delete state;
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    return RulerMessage(hwnd, *state, message, wParam, lParam);
}
