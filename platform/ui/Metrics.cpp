// The system metrics table and the non-client geometry it drives.
#include "Core.h"

#include <platform/gdi/Device.h>
#include <platform/ui/Metrics.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace plat::ui {

namespace {

// Sizes at 96 dots an inch with the plain (unthemed) look.
struct Metric {
    int index;
    int value;
};
// Fixed values only. GetSystemMetrics works out the indexes that depend on the screen before it
// looks here, so an entry for one of those would not be read.
constexpr Metric kMetrics[] = {
    {SM_CXVSCROLL, 17},     {SM_CYHSCROLL, 17},     {SM_CYCAPTION, 19},        {SM_CXBORDER, 1},
    {SM_CYBORDER, 1},       {SM_CXDLGFRAME, 3},     {SM_CYDLGFRAME, 3},        {SM_CYVTHUMB, 17},
    {SM_CXHTHUMB, 17},      {SM_CXICON, 32},        {SM_CYICON, 32},           {SM_CXCURSOR, 32},
    {SM_CYCURSOR, 32},      {SM_CYMENU, 19},        {SM_CYVSCROLL, 17},        {SM_CXHSCROLL, 17},
    {SM_DEBUG, 0},          {SM_SWAPBUTTON, 0},     {SM_CXMIN, 112},           {SM_CYMIN, 27},
    {SM_CXSIZE, 18},        {SM_CYSIZE, 18},        {SM_CXFRAME, 4},           {SM_CYFRAME, 4},
    {SM_CXMINTRACK, 112},   {SM_CYMINTRACK, 27},    {SM_CXDOUBLECLK, 4},       {SM_CYDOUBLECLK, 4},
    {SM_CXICONSPACING, 75}, {SM_CYICONSPACING, 75}, {SM_MENUDROPALIGNMENT, 0}, {SM_CMOUSEBUTTONS, 3},
    {SM_CXEDGE, 2},         {SM_CYEDGE, 2},         {SM_CXSMICON, 16},         {SM_CYSMICON, 16},
    {SM_CYSMCAPTION, 15},   {SM_CXSMSIZE, 12},      {SM_CYSMSIZE, 14},         {SM_CXMENUSIZE, 18},
    {SM_CYMENUSIZE, 18},    {SM_CXMINIMIZED, 160},  {SM_CYMINIMIZED, 24},      {SM_CXDRAG, 4},
    {SM_CYDRAG, 4},         {SM_CXMENUCHECK, 13},   {SM_CYMENUCHECK, 13},      {SM_MOUSEWHEELPRESENT, 1},
    {SM_XVIRTUALSCREEN, 0}, {SM_YVIRTUALSCREEN, 0}, {SM_CMONITORS, 1},
};

// Frames do not add up: the heaviest style wins, with 4, 3 or 1 pixels. WS_CAPTION contains
// WS_DLGFRAME, so a captioned window without a sizing frame gets 3.
int FrameWidth(DWORD style, DWORD exStyle) {
    int border = 0;
    if (style & WS_THICKFRAME)
        border = GetSystemMetrics(SM_CXFRAME);
    else if ((exStyle & WS_EX_DLGMODALFRAME) || (style & WS_DLGFRAME))
        border = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        border = GetSystemMetrics(SM_CXBORDER);
    return border;
}

// These edges do add up: both styles together give 2 + 1 = 3.
int EdgeWidth(DWORD exStyle) {
    return ((exStyle & WS_EX_CLIENTEDGE) ? GetSystemMetrics(SM_CXEDGE) : 0) +
           ((exStyle & WS_EX_STATICEDGE) ? GetSystemMetrics(SM_CXBORDER) : 0);
}

} // namespace

// Gives the space between the window's and the client's edge on each side. A sizing frame with
// caption and menu gives 4 at the left, right and bottom, and 4 + 19 + 19 = 42 at the top.
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu, bool scrollBars, bool child) {
    int b = FrameWidth(style, exStyle) + EdgeWidth(exStyle);
    RECT r{b, b, b, b};
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME; a test for nonzero would give a caption
    // to a window with a plain border.
    if ((style & WS_CAPTION) == WS_CAPTION)
        r.top += GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    if (menu && !child)
        r.top += GetSystemMetrics(SM_CYMENU);
    if (scrollBars) {
        if (style & WS_VSCROLL)
            r.right += GetSystemMetrics(SM_CXVSCROLL);
        if (style & WS_HSCROLL)
            r.bottom += GetSystemMetrics(SM_CYHSCROLL);
    }
    return r;
}

bool HasMenuBar(const Window& w) {
    return !(w.style & WS_CHILD) && w.menu != nullptr;
}

RECT CaptionRect(const Window& w) {
    int b = FrameWidth(w.style, w.exStyle);
    int width = w.rect.right - w.rect.left;
    if ((w.style & WS_CAPTION) != WS_CAPTION)
        return RECT{0, 0, 0, 0};
    int h = GetSystemMetrics((w.exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    // In window coordinates, one row short of the caption height: with a 4 pixel frame the caption
    // runs from 4 to 22 and MenuBarRect starts at 23, in step with FrameInsets. The max keeps
    // right from falling below left in a very narrow window.
    return RECT{b, b, std::max(b, width - b), b + h - 1};
}

RECT MenuBarRect(const Window& w) {
    if (!HasMenuBar(w))
        return RECT{0, 0, 0, 0};
    int b = FrameWidth(w.style, w.exStyle);
    RECT cap = CaptionRect(w);
    int top = cap.bottom > cap.top ? cap.bottom + 1 : b;
    int width = w.rect.right - w.rect.left;
    return RECT{b, top, std::max(b, width - b), top + GetSystemMetrics(SM_CYMENU)};
}

// The bars lie just outside the client rectangle, in the strips FrameInsets adds at the right and
// bottom. Both stop at the client's corner, so the square between them belongs to neither.
RECT ScrollBarRect(const Window& w, int bar) {
    const RECT& c = w.client;
    if (bar == SB_VERT && (w.style & WS_VSCROLL))
        return RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
    if (bar == SB_HORZ && (w.style & WS_HSCROLL))
        return RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    return RECT{0, 0, 0, 0};
}

} // namespace plat::ui

namespace plat {

// The calls back into itself ask for table entries, so the recursion is one level deep. On an 800
// by 600 screen SM_CYFULLSCREEN is 600 - 19 = 581 and SM_CXMAXIMIZED is 800 + 8 = 808. An unknown
// index gives 0.
int GetSystemMetrics(int index) {
    ScreenConfig screen = GetScreenConfig();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXMAXTRACK:
        return screen.width + (index == SM_CXMAXTRACK ? 12 : 0);
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXTRACK:
        return screen.height + (index == SM_CYMAXTRACK ? 12 : 0);
    case SM_CXFULLSCREEN:
        return screen.width;
    case SM_CYFULLSCREEN:
        return screen.height - GetSystemMetrics(SM_CYCAPTION);
    case SM_CXMAXIMIZED:
        return screen.width + 2 * GetSystemMetrics(SM_CXFRAME);
    case SM_CYMAXIMIZED:
        return screen.height + 2 * GetSystemMetrics(SM_CYFRAME);
    default:
        break;
    }
    for (const auto& m : ui::kMetrics)
        if (m.index == index)
            return m.value;
    return 0;
}

namespace {

struct WorkArea {
    std::mutex lock;
    std::optional<RECT> rect; // none: the whole screen
};

WorkArea& TheWorkArea() {
    static WorkArea* area = new WorkArea;
    return *area;
}

} // namespace

BOOL SystemParametersInfo(UINT action, UINT, void* data, UINT) {
    WorkArea& area = TheWorkArea();
    std::lock_guard guard(area.lock);
    switch (action) {
    case SPI_GETWORKAREA: {
        if (data == nullptr)
            return FALSE;
        // The default is worked out on each query, so it follows a changed screen size; a
        // rectangle that was set stays until it is replaced or reset with null data.
        ScreenConfig screen = GetScreenConfig();
        *static_cast<RECT*>(data) = area.rect.value_or(RECT{0, 0, screen.width, screen.height});
        return TRUE;
    }
    case SPI_SETWORKAREA:
        if (data == nullptr)
            area.rect.reset();
        else
            area.rect = *static_cast<const RECT*>(data);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (rect == nullptr)
        return FALSE;
    // A style with neither WS_CHILD nor WS_POPUP is an overlapped window and gets a caption even
    // if the caller left it out: style 0 without a menu turns 0,0,100,50 into -3,-22,103,53.
    if ((style & (WS_CHILD | WS_POPUP)) == 0)
        style |= WS_CAPTION;
    // Scroll bars are not counted, so a caller who wants them must add their widths.
    RECT in = ui::FrameInsets(style, exStyle, menu != FALSE, false, (style & WS_CHILD) != 0);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rect, style, menu, 0);
}

} // namespace plat
