// Where windows are: coordinates, SetWindowPos and ShowWindow, and the
// window under a point.
#include "Core.h"

#include <platform/base/LastError.h>
#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Metrics.h>

#include <algorithm>

namespace plat::ui {

// Keeps a window's rect in its parent's client coordinates and turns it into screen coordinates by
// climbing the parents. SetWindowPos is the central path: it lets the window's handler adjust the
// request, recomputes the client area, commits rect, stacking and visibility, then sees to
// repainting, focus, the presenter and activation. MoveWindow, BringWindowToTop and ShowWindow
// with its maximize, minimize and restore helpers work through it. Handlers called on the way may
// destroy the window, so Peek(hwnd) is compared with the held pointer before work goes on.
RECT WindowRectScreen(const Window& w) {
    POINT o{0, 0};
    if (w.parent)
        if (auto p = Peek(w.parent))
            o = ClientOriginScreen(*p);
    return RECT{w.rect.left + o.x, w.rect.top + o.y, w.rect.right + o.x, w.rect.bottom + o.y};
}

// Recurses with WindowRectScreen, one ancestor per round, until a window without a parent or the
// desktop. A parent at (100,50) whose client starts at (4,24) has its client origin at (104,74),
// so a child with rect origin (10,10) lands at (114,84).
POINT ClientOriginScreen(const Window& w) {
    if (IsDesktop(w))
        return POINT{0, 0};
    RECT r = WindowRectScreen(w);
    // The client rect is stored relative to the window's own top-left corner, so moving a window
    // leaves it unchanged.
    return POINT{r.left + w.client.left, r.top + w.client.top};
}

RECT ClientRectScreen(const Window& w) {
    POINT o = ClientOriginScreen(w);
    return RECT{o.x, o.y, o.x + (w.client.right - w.client.left), o.y + (w.client.bottom - w.client.top)};
}

// Climbs only through WS_CHILD windows, so a popup that has a parent is its own root. If a parent
// can't be found, the highest window reached is returned; null gives null.
std::shared_ptr<Window> RootOf(const std::shared_ptr<Window>& w) {
    auto r = w;
    while (r && (r->style & WS_CHILD) && r->parent) {
        auto p = Peek(r->parent);
        if (!p)
            break;
        r = p;
    }
    return r;
}

// A window counts as its own descendant. The handle is compared before the WS_CHILD test, so a
// top-level ancestor still matches, while a popup ends the climb.
bool IsDescendant(HWND ancestor, HWND hwnd) {
    if (!ancestor || !hwnd)
        return false;
    auto w = Peek(hwnd);
    while (w) {
        if (w->handle == ancestor)
            return true;
        if (!(w->style & WS_CHILD))
            return false;
        w = Peek(w->parent);
    }
    return false;
}

// WS_VISIBLE on a child says nothing about its ancestors, so the bit must be set on each window up
// to the first non-child. A parent that can't be found makes the child invisible.
bool VisibleChain(const Window& w) {
    if (!(w.style & WS_VISIBLE))
        return false;
    if (!(w.style & WS_CHILD) || !w.parent)
        return true;
    auto p = Peek(w.parent);
    return p && VisibleChain(*p);
}

namespace {

// Moves the handle within its sibling list, whose front is the top of the stacking order. A handle
// that isn't in the list is not added.
void Restack(Window& w, HWND after) {
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    std::vector<HWND>* list = &c.topLevels;
    if (w.parent)
        if (auto p = c.table[HandleValue(w.parent)])
            list = &p->children;
    auto it = std::find(list->begin(), list->end(), w.handle);
    if (it == list->end())
        return;
    list->erase(it);
    // HWND_TOP is the null handle, so a null insertAfter also means the front.
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        list->insert(list->begin(), w.handle);
        return;
    }
    if (after == HWND_BOTTOM) {
        list->push_back(w.handle);
        return;
    }
    // The search runs after the erase, so the position is right for the shortened list: moving A
    // behind C in A,B,C gives B,C,A. A window placed after itself is no longer found and goes to
    // the front.
    auto pos = std::find(list->begin(), list->end(), after);
    if (pos == list->end())
        list->insert(list->begin(), w.handle);
    else
        list->insert(pos + 1, w.handle);
}

// Must run while w->rect still holds the old rect, since the second and third rectangles are built
// from it. The handler shrinks the first one from the new window rect to the new client area, all
// in parent coordinates.
void RecalcClient(const std::shared_ptr<Window>& w, const RECT& newRect, WINDOWPOS& wp) {
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = newRect;
    params.rgrc[1] = w->rect;
    params.rgrc[2] = RECT{w->rect.left + w->client.left, w->rect.top + w->client.top,
                          w->rect.left + w->client.right, w->rect.top + w->client.bottom};
    params.lppos = &wp;
    Deliver(w, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    const RECT& r = params.rgrc[0];
    // Converts the answer to window-relative form. With a new rect of (100,50,300,250) and an
    // answer of (104,74,296,246), the client becomes (4,24,196,196). The max calls turn an
    // inverted answer into an empty client instead of a negative size.
    w->client = RECT{r.left - newRect.left, r.top - newRect.top, std::max(r.left, r.right) - newRect.left,
                     std::max(r.top, r.bottom) - newRect.top};
}

} // namespace

// Called by DefWindowProc for WM_WINDOWPOSCHANGED.
void SendMoveSize(const std::shared_ptr<Window>& w, const WINDOWPOS& wp) {
    // Relies on SetWindowPos having rewritten the flags to describe the client area. The position
    // sent is the client origin in parent coordinates.
    if (!(wp.flags & SWP_NOMOVE))
        Deliver(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
    // The WM_MOVE handler may have destroyed the window, so it is looked up again before WM_SIZE.
    if (!(wp.flags & SWP_NOSIZE) && Peek(w->handle) == w) {
        WPARAM kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                      : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                 : SIZE_RESTORED;
        Deliver(w, WM_SIZE, kind,
                MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
    }
}

} // namespace plat::ui

namespace plat {

using namespace ui;

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto w = FindOwn(hwnd, "SetWindowPos");
    if (!w || IsDesktop(*w))
        return FALSE;
    // Filling in the current values lets the later steps compare rectangles without looking at
    // these flags again.
    if (flags & SWP_NOMOVE) {
        x = w->rect.left;
        y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        cx = w->rect.right - w->rect.left;
        cy = w->rect.bottom - w->rect.top;
    }
    WINDOWPOS wp{hwnd, insertAfter, x, y, std::max(cx, 0), std::max(cy, 0), flags};
    if (!(flags & SWP_NOSENDCHANGING))
        Deliver(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (Peek(hwnd) != w)
        return FALSE;
    // The old state is read after WM_WINDOWPOSCHANGING, whose handler may itself have changed the
    // window, and before RecalcClient overwrites the client rect.
    RECT oldScreen = WindowRectScreen(*w);
    bool wasVisible = VisibleChain(*w);
    RECT oldRect = w->rect, oldClient = w->client;
    RECT newRect = PlacedRect(wp.x, wp.y, wp.cx, wp.cy);
    bool sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
                 (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
    bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    // A pure stacking or visibility call skips WM_NCCALCSIZE. SWP_FRAMECHANGED forces it for an
    // unchanged rect, which is how a style change such as a new scroll bar reaches the client
    // area.
    if (sized || moved || (wp.flags & SWP_FRAMECHANGED))
        RecalcClient(w, newRect, wp);
    if (Peek(hwnd) != w)
        return FALSE;
    w->rect = newRect;
    if (!(wp.flags & SWP_NOZORDER))
        Restack(*w, wp.hwndInsertAfter);
    if (wp.flags & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    // Tested after the show flag, so hiding wins if both are set.
    if (wp.flags & SWP_HIDEWINDOW)
        w->style &= ~WS_VISIBLE;
    if (!(w->style & WS_CHILD) && sized)
        EnsureSurface(w);
    bool visible = VisibleChain(*w);
    // Compares client origins in parent coordinates. If the left edge moves 4 to the left while
    // the left frame grows by 4, the client has not moved.
    bool clientMoved = (oldRect.left + oldClient.left) != (w->rect.left + w->client.left) ||
                       (oldRect.top + oldClient.top) != (w->rect.top + w->client.top);
    bool clientSized = (oldClient.right - oldClient.left) != (w->client.right - w->client.left) ||
                       (oldClient.bottom - oldClient.top) != (w->client.bottom - w->client.top);
    // A move alone repaints a child only; a top-level window that merely moved is reported to the
    // presenter as Placed further down.
    bool changed = sized || (moved && (w->style & WS_CHILD)) || (wp.flags & SWP_FRAMECHANGED) ||
                   (visible && !wasVisible);
    if (!(wp.flags & SWP_NOREDRAW)) {
        if (visible && changed)
            InvalidateAll(w);
        // A child that was visible uncovers part of its parent when it hides, moves or changes
        // size, so its former screen area is repainted there.
        if (wasVisible && (w->style & WS_CHILD) && (!visible || sized || moved))
            InvalidateParentArea(w, oldScreen);
    }
    // A hidden window must not keep the focus or stay active. A child passes focus held anywhere
    // in its subtree to its parent.
    if (!visible && wasVisible) {
        if (IsDescendant(hwnd, GetFocus()) && (w->style & WS_CHILD))
            SetFocus(w->parent);
        if (hwnd == GetActiveWindow())
            Activate(nullptr, WA_INACTIVE);
    }
    // The flags now report what happened to the client area, whatever the caller passed. Adding a
    // 16-pixel bar with SWP_NOSIZE leaves the window rect alone but narrows a client of 200 to
    // 184, so SWP_NOSIZE is cleared and SendMoveSize sends WM_SIZE.
    wp.flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
    if (!clientMoved)
        wp.flags |= SWP_NOMOVE;
    if (!clientSized)
        wp.flags |= SWP_NOSIZE;
    wp.x = w->rect.left;
    wp.y = w->rect.top;
    wp.cx = w->rect.right - w->rect.left;
    wp.cy = w->rect.bottom - w->rect.top;
    Deliver(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    // The new placement was already committed, so losing the window here still counts as success,
    // unlike the earlier exits.
    if (Peek(hwnd) != w)
        return TRUE;
    if (!(w->style & WS_CHILD)) {
        if (visible != wasVisible)
            Present(hwnd, visible ? PresenterChange::Shown : PresenterChange::Hidden);
        else if (sized || moved)
            Present(hwnd, PresenterChange::Placed);
    }
    if (!(flags & SWP_NOACTIVATE) && visible && !(w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOACTIVATE))
        Activate(hwnd, WA_ACTIVE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// SWP_NOACTIVATE is left out, so a visible top-level window is activated as well as raised, unless
// it has WS_EX_NOACTIVATE.
BOOL BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

namespace {

// SW_SHOWMINIMIZED counts as activating, while SW_MINIMIZE and SW_SHOWMINNOACTIVE fall to the
// default.
bool Activates(int command) {
    switch (command) {
    case SW_SHOWNORMAL:
    case SW_SHOWMAXIMIZED:
    case SW_SHOW:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
    case SW_SHOWMINIMIZED:
        return true;
    default:
        return false;
    }
}

void Maximize(const std::shared_ptr<Window>& w) {
    if (!(w->style & WS_MAXIMIZE)) {
        // The restore rect is saved only when leaving the normal state. Coming from minimized, the
        // current rect is the small one and must not replace it.
        if (!(w->style & WS_MINIMIZE))
            w->restore = w->rect;
        w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    }
    RECT area;
    if (auto p = Peek(w->parent); p && (w->style & WS_CHILD))
        area = RECT{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
    else
        area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT in = FrameInsets(w->style & ~(WS_VSCROLL | WS_HSCROLL), w->exStyle, false, false, true);
    // Pushes the border outside the area, using the left inset on all four sides. With an inset of
    // 4 and an area of 800 by 600, the window goes to (-4,-4) with size 808 by 608.
    SetWindowPos(w->handle, nullptr, area.left - in.left, area.top - in.left,
                 area.right - area.left + 2 * in.left, area.bottom - area.top + 2 * in.left,
                 SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

void Minimize(const std::shared_ptr<Window>& w) {
    if (w->style & WS_MINIMIZE)
        return;
    if (!(w->style & WS_MAXIMIZE))
        w->restore = w->rect;
    w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
    int cx = GetSystemMetrics(SM_CXMINIMIZED), cy = GetSystemMetrics(SM_CYMINIMIZED);
    SetWindowPos(w->handle, nullptr, 0, GetSystemMetrics(SM_CYSCREEN) - cy, cx, cy,
                 SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    // A minimized window keeps WS_VISIBLE, so SetWindowPos does not take the focus away and it has
    // to be dropped here.
    if (IsDescendant(w->handle, GetFocus()))
        SetFocus(nullptr);
}

void Restore(const std::shared_ptr<Window>& w) {
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
        return;
    // The bits are cleared before the SetWindowPos call so that WM_NCCALCSIZE already sees the
    // normal style.
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    const RECT& r = w->restore;
    SetWindowPos(w->handle, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

} // namespace

// Returns whether the window's own WS_VISIBLE bit was set before the call, regardless of its
// ancestors.
BOOL ShowWindow(HWND hwnd, int command) {
    auto w = FindOwn(hwnd, "ShowWindow");
    if (!w || IsDesktop(*w))
        return FALSE;
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
        if (!wasVisible)
            return FALSE;
        Deliver(w, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                         (hwnd == GetActiveWindow() ? 0 : SWP_NOACTIVATE));
        return TRUE;
    }
    if (!wasVisible) {
        Deliver(w, WM_SHOWWINDOW, TRUE, 0);
        if (Peek(hwnd) != w)
            return FALSE;
    }
    // Children are not activated, and a window shown without activation keeps its place in the
    // stacking order.
    bool activate = Activates(command) && !(w->style & WS_CHILD);
    UINT flags = SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | (activate ? 0 : SWP_NOACTIVATE | SWP_NOZORDER);
    if (wasVisible && !activate)
        flags |= SWP_NOZORDER;
    switch (command) {
    case SW_SHOWMAXIMIZED:
        // With the bit set early, the placement call inside the helper sees no change of
        // visibility for a top-level window; the closing SetWindowPos reports the showing.
        w->style |= WS_VISIBLE;
        Maximize(w);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        w->style |= WS_VISIBLE;
        Minimize(w);
        if (command != SW_SHOWMINIMIZED)
            activate = false;
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        Restore(w);
        break;
    default:
        break;
    }
    if (Peek(hwnd) != w)
        return wasVisible;
    // Clearing the bit makes the next call see a hidden window become visible. That brings a full
    // repaint, and a Shown report for a top-level window, even if it was visible before.
    w->style &= ~WS_VISIBLE;
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, flags | (activate ? 0 : SWP_NOACTIVATE));
    return wasVisible;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    auto w = Find(hwnd);
    if (!w || rect == nullptr)
        return FALSE;
    *rect = WindowRectScreen(*w);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    auto w = Find(hwnd);
    if (!w || rect == nullptr)
        return FALSE;
    *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    auto w = Find(hwnd);
    if (!w || point == nullptr)
        return FALSE;
    POINT o = ClientOriginScreen(*w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    auto w = Find(hwnd);
    if (!w || point == nullptr)
        return FALSE;
    POINT o = ClientOriginScreen(*w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

// A null handle stands for the screen. With client origins (104,74) and (20,10), each point shifts
// by (84,64) and the result is 84 + 64 * 65536 = 4194388. Zero means either an unknown window or
// no offset.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    POINT a{0, 0}, b{0, 0};
    if (from) {
        auto w = Find(from);
        if (!w)
            return 0;
        a = ClientOriginScreen(*w);
    }
    if (to) {
        auto w = Find(to);
        if (!w)
            return 0;
        b = ClientOriginScreen(*w);
    }
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return int(DWORD(WORD(int16_t(dx))) | (DWORD(WORD(int16_t(dy))) << 16));
}

// Takes a point in the parent's client coordinates and looks at direct children only. The list
// runs from top to bottom, so the first match is the uppermost. The parent is returned if no child
// matches, null if the point is outside its window rect.
HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
    auto p = Find(parent);
    if (!p)
        return nullptr;
    POINT o = ClientOriginScreen(*p);
    POINT s{point.x + o.x, point.y + o.y};
    if (!PointIn(WindowRectScreen(*p), s) && !IsDesktop(*p))
        return nullptr;
    std::vector<HWND> list;
    if (IsDesktop(*p)) {
        Core& c = TheCore();
        // The list is copied under the lock, which is released before the loop looks up each
        // window.
        std::lock_guard guard(c.lock);
        list = c.topLevels;
    } else {
        list = p->children;
    }
    for (HWND h : list) {
        auto c = Peek(h);
        if (!c || !PointIn(WindowRectScreen(*c), s))
            continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED))
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT))
            continue;
        return h;
    }
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
    return ChildWindowFromPointEx(parent, point, CWP_ALL);
}

} // namespace plat
