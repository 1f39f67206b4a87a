// Placing, folding and unfolding dialogs.
#include <toolbase/DialogHelp.h>

#include <cstdio>
#include <cstdlib>

#include <platform/base/Kernel.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Metrics.h>

using namespace plat;

namespace {

// Places a window inside its parent by fractions of the free space, and folds a dialog down to a
// marker control or back to its full size. ExpandDialog is the entry for folding: it packs the
// marker's corner and the direction into one LPARAM, lets EnableDlgChildren switch the controls
// that reach that corner or beyond, then resizes the dialog. The full size is kept in the marker's
// window text, so a fold has to come before the unfold that reads it, with the text left alone in
// between.
constexpr uint32_t kEnableFlag = 0x80000000u;
constexpr LONG kMarkerRectangleStyle = 0x04;

SIZE WindowSize(HWND hwnd) {
    RECT r{0, 0, 0, 0};
    GetWindowRect(hwnd, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

int KeepOnScreen(int at, int size, int screen) {
    if (at < 0)
        at = 0;
    if (at > screen - size)
        at = screen - size;
    return at;
}

} // namespace

void PositionChildWindow(HWND parent, HWND window, int xNumerator, int xDenominator, int yNumerator,
                         int yDenominator) {
    if (!parent)
        parent = GetDesktopWindow();
    RECT client{0, 0, 0, 0};
    GetClientRect(parent, &client);
    const SIZE size = WindowSize(window);
    const int freeX = client.right - client.left - size.cx;
    const int freeY = client.bottom - client.top - size.cy;
    // With 300 free pixels and a fraction of 1/2, MulDiv gives 150, which the rounding below turns
    // into 152. The rounding works in client coordinates, before the move to screen coordinates.
    POINT at{client.left + MulDiv(freeX, xNumerator, xDenominator),
             client.top + MulDiv(freeY, yNumerator, yDenominator)};
    // A left edge on a multiple of 8 pixels.
    at.x = (at.x + 4) & ~7;
    ClientToScreen(parent, &at);
    at.x = KeepOnScreen(at.x, size.cx, GetSystemMetrics(SM_CXSCREEN));
    at.y = KeepOnScreen(at.y, size.cy, GetSystemMetrics(SM_CYSCREEN));
    MoveWindow(window, at.x, at.y, size.cx, size.cy, FALSE);
}

// Low 16 bits are the corner's right, the next 15 its bottom, the top bit the wanted state: 640,
// 480 with enabling packs to 0x81E00280. TRUE keeps the enumeration going.
BOOL EnableDlgChildren(HWND child, LPARAM packed) {
    const uint32_t bits = uint32_t(packed);
    const int right = int(bits & 0xFFFF);
    const int bottom = int((bits >> 16) & 0x7FFF);
    RECT r{0, 0, 0, 0};
    GetWindowRect(child, &r);
    if (r.right >= right || r.bottom >= bottom)
        EnableWindow(child, (bits & kEnableFlag) ? TRUE : FALSE);
    return TRUE;
}

namespace {

// The size has to be recorded before the dialog shrinks. A second fold without an unfold would
// record the folded size.
void FoldDialog(HWND dialog, HWND marker, const RECT& markerRect) {
    RECT full{0, 0, 0, 0};
    GetWindowRect(dialog, &full);
    char text[32];
    std::snprintf(text, sizeof text, "%04u %04u", unsigned(full.right - full.left),
                  unsigned(full.bottom - full.top));
    SetWindowText(marker, text);
    SetWindowLong(marker, GWL_STYLE, GetWindowLong(marker, GWL_STYLE) & ~kMarkerRectangleStyle);
    // A marker ending at 500 in a dialog starting at 100, with a 3 pixel frame, gives a width of
    // 404.
    const int width = markerRect.right - full.left + GetSystemMetrics(SM_CXDLGFRAME) + 1;
    const int height = markerRect.bottom - full.top + GetSystemMetrics(SM_CYDLGFRAME) + 1;
    SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(marker, SW_HIDE);
}

// The marker's text holds the full size as two numbers with a blank
// between; each is read whole, so sizes of any number of digits come back.
void UnfoldDialog(HWND dialog, HWND marker) {
    char text[32] = "";
    GetWindowText(marker, text, int(sizeof text));
    char* end = nullptr;
    // Base 10 is explicit because the fold pads with zeros: "0480" must not be read as octal.
    const unsigned long width = std::strtoul(text, &end, 10);
    // Text that is not a number and a blank leaves the dialog at its present size.
    if (end == text || *end != ' ')
        return;
    const char* second = end + 1;
    const unsigned long height = std::strtoul(second, &end, 10);
    if (end == second || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return;
    SetWindowPos(dialog, nullptr, 0, 0, int(width), int(height), SWP_NOMOVE | SWP_NOZORDER);
    SetFocus(GetNextDlgTabItem(dialog, marker, FALSE));
}

} // namespace

void ExpandDialog(HWND dialog, HWND marker, int expand) {
    RECT markerRect{0, 0, 0, 0};
    GetWindowRect(marker, &markerRect);
    const uint32_t packed = (uint32_t(markerRect.right) & 0xFFFF) |
                            ((uint32_t(markerRect.bottom) & 0x7FFF) << 16) | (expand ? kEnableFlag : 0);
    EnumChildWindows(dialog, EnableDlgChildren, LPARAM(packed));
    if (expand)
        UnfoldDialog(dialog, marker);
    else
        FoldDialog(dialog, marker, markerRect);
}
