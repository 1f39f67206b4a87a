// Painting: the backing surface of each top-level window, the visible
// regions that window DCs clip to, update regions and WM_PAINT.
#include "Core.h"

#include <platform/base/LastError.h>
#include <platform/gdi/Capture.h>
#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>

#include <algorithm>

namespace plat::ui {

namespace {

RECT Offset(RECT r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

void Combine(HRGN dest, HRGN other, int mode) {
    CombineRgn(dest, dest, other, mode);
}

void CombineRect(HRGN dest, const RECT& r, int mode) {
    HRGN t = CreateRectRgnIndirect(&r);
    Combine(dest, t, mode);
    DeleteObject(t);
}

bool RegionEmpty(HRGN rgn) {
    RECT box;
    return GetRgnBox(rgn, &box) == NULLREGION;
}

// Screen to surface coordinates of the root window.
POINT SurfaceOffset(const Window& w) {
    auto self = Peek(w.handle);
    auto root = self ? RootOf(self) : nullptr;
    if (!root)
        return POINT{0, 0};
    // The surface starts at the root's top left corner: with the root at 100,50 on the screen,
    // screen point 130,90 lies at 30,40 on the surface.
    RECT r = WindowRectScreen(*root);
    return POINT{-r.left, -r.top};
}

// Relies on the parent's children standing topmost first, so that those before w in the list lie
// above it. Hidden siblings cover nothing.
void ExcludeSiblingsAbove(HRGN rgn, const Window& w, POINT off) {
    std::vector<HWND> siblings;
    if (auto p = Peek(w.parent))
        siblings = p->children;
    for (HWND h : siblings) {
        if (h == w.handle)
            break;
        auto s = Peek(h);
        if (s && (s->style & WS_VISIBLE))
            CombineRect(rgn, Offset(WindowRectScreen(*s), off.x, off.y), RGN_DIFF);
    }
}

} // namespace

// Returns a new region in surface coordinates that the caller must delete. For a window hidden by
// itself or through an ancestor it is empty, not null.
HRGN VisibleRegion(const Window& w, bool wholeWindow, bool clipChildren, bool clipSiblings) {
    POINT off = SurfaceOffset(w);
    if (!VisibleChain(w))
        return CreateRectRgn(0, 0, 0, 0);
    RECT base = wholeWindow ? WindowRectScreen(w) : ClientRectScreen(w);
    HRGN rgn = CreateRectRgnIndirect(&base);
    OffsetRgn(rgn, off.x, off.y);
    // Top-level windows are left out here: each has a surface of its own, so another one in front
    // takes none of its pixels.
    if (clipSiblings && (w.style & WS_CHILD))
        ExcludeSiblingsAbove(rgn, w, off);
    auto cur = Peek(w.handle);
    // Clips to the client area of each ancestor up to the first window without WS_CHILD, since a
    // child cannot show outside its parent. What lies above a parent covers the child too, but it
    // is cut out only where that parent has WS_CLIPSIBLINGS.
    while (cur && (cur->style & WS_CHILD)) {
        auto parent = Peek(cur->parent);
        if (!parent)
            break;
        CombineRect(rgn, Offset(ClientRectScreen(*parent), off.x, off.y), RGN_AND);
        if ((parent->style & WS_CHILD) && (parent->style & WS_CLIPSIBLINGS))
            ExcludeSiblingsAbove(rgn, *parent, off);
        cur = parent;
    }
    if (clipChildren)
        for (HWND h : w.children)
            if (auto c = Peek(h); c && (c->style & WS_VISIBLE))
                CombineRect(rgn, Offset(WindowRectScreen(*c), off.x, off.y), RGN_DIFF);
    return rgn;
}

// Brings the surface to the size of the whole window, frame included; children have none and draw
// on their root's. The old surface stays in place until the new one is ready, so a failed
// allocation leaves the window its old picture.
void EnsureSurface(const std::shared_ptr<Window>& root) {
    if (!root || (root->style & WS_CHILD) || IsDesktop(*root))
        return;
    // At least 1 each way, since a bitmap of zero width or height cannot be created for an empty
    // window.
    int width = std::max(1, int(root->rect.right - root->rect.left));
    int height = std::max(1, int(root->rect.bottom - root->rect.top));
    SurfaceSize old{};
    if (root->surface) {
        std::vector<COLORREF> ignored;
        BITMAP bm{};
        if (GetObject(root->surface, sizeof bm, &bm) && bm.bmWidth == width && bm.bmHeight == height)
            return;
        old.width = bm.bmWidth;
        old.height = bm.bmHeight;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // The negative height makes the rows run top down, so surfaceBits points at the top row.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP fresh = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!fresh)
        return;
    HDC dc = CreateSurfaceDC(fresh, POINT{0, 0}, nullptr);
    RECT all{0, 0, width, height};
    // The fill goes first, so that whatever the old picture does not cover has the face colour.
    // Going from 200 by 100 to 300 by 80 then copies 200 by 80.
    FillRect(dc, &all, GetSysColorBrush(COLOR_3DFACE));
    if (root->surface) {
        HDC from = CreateSurfaceDC(root->surface, POINT{0, 0}, nullptr);
        BitBlt(dc, 0, 0, std::min(width, old.width), std::min(height, old.height), from, 0, 0, SRCCOPY);
        DeleteDC(from);
        DeleteObject(root->surface);
    }
    DeleteDC(dc);
    // The two fields must change together. Deleting the old bitmap also frees its pixels, so a
    // pointer obtained earlier from GetWindowSurface is no longer valid.
    root->surface = fresh;
    root->surfaceBits = static_cast<uint8_t*>(bits);
}

namespace {

// clipSurface is in surface coordinates, stays the caller's and can only narrow what is visible.
// The DC is recorded in the window, where ReleaseDC and ReleaseWindowDCs look for it. Without a
// root surface the result is null.
HDC MakeWindowDC(const std::shared_ptr<Window>& w, bool whole, HRGN clipSurface, bool clipChildren,
                 bool clipSiblings) {
    auto root = RootOf(w);
    if (!root || !root->surface)
        return nullptr;
    POINT off = SurfaceOffset(*w);
    RECT frame = Offset(WindowRectScreen(*w), off.x, off.y);
    // With the window at 30,40 on the surface and its client area starting at 2,2 inside it, a
    // client DC gets origin 32,42 and a whole-window DC 30,40.
    POINT origin =
        whole ? POINT{frame.left, frame.top} : POINT{frame.left + w->client.left, frame.top + w->client.top};
    HRGN visible = VisibleRegion(*w, whole, clipChildren, clipSiblings);
    if (clipSurface)
        Combine(visible, clipSurface, RGN_AND);
    HDC dc = nullptr;
    bool own = !whole && w->cls && (w->cls->style & CS_OWNDC);
    // A CS_OWNDC class keeps one client DC per window. Its origin and visible region are renewed
    // at each request, because the window may have moved or been covered since the last.
    if (own && w->ownDC) {
        dc = w->ownDC;
        SetSurfaceDCOrigin(dc, origin);
        SetSurfaceDCVisibleRegion(dc, visible);
    } else {
        dc = CreateSurfaceDC(root->surface, origin, visible);
        if (dc && own)
            w->ownDC = dc;
        else if (dc)
            w->dcs.push_back(dc);
    }
    DeleteObject(visible);
    return dc;
}

bool ClipsChildren(const Window& w) {
    return (w.style & WS_CLIPCHILDREN) != 0;
}

} // namespace

// Forgets the handles as well as deleting them, so a later ReleaseDC on one of them finds nothing
// and cannot delete it twice.
void ReleaseWindowDCs(Window& w) {
    for (HDC dc : w.dcs)
        DeleteDC(dc);
    w.dcs.clear();
    if (w.ownDC)
        DeleteDC(w.ownDC);
    w.ownDC = nullptr;
}

bool NeedsPaint(const Window& w) {
    return VisibleChain(w) && (w.update || w.ncPaint || w.internalPaint);
}

namespace {

// Invalid areas put nothing in the queue, so the owner may be asleep in WaitForSomething; the wake
// makes it look again and find the window's marks.
void WakeOwner(const Window& w) {
    if (!w.thread)
        return;
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    w.thread->wake.notify_all();
}

// Default goes on to the children only where the window lacks WS_CLIPCHILDREN, a choice each level
// makes anew. All goes down regardless of that style, and None stops at the window.
enum class ChildMode { Default, All, None };

// clientRgn is in client coordinates and stays the caller's; null means the whole client area. A
// hidden window collects nothing, so showing one has to invalidate it.
void Invalidate(const std::shared_ptr<Window>& w, HRGN clientRgn, bool erase, bool frame, ChildMode mode) {
    if (!VisibleChain(*w))
        return;
    int cw = w->client.right - w->client.left, ch = w->client.bottom - w->client.top;
    HRGN rgn = CreateRectRgn(0, 0, cw, ch);
    if (clientRgn)
        Combine(rgn, clientRgn, RGN_AND);
    if (!RegionEmpty(rgn)) {
        // A null update means nothing is invalid, so the region is made on first need. It and
        // erase only grow here: a later call without erase does not take back an earlier request.
        if (!w->update)
            w->update = CreateRectRgn(0, 0, 0, 0);
        Combine(w->update, rgn, RGN_OR);
        if (erase)
            w->erase = true;
    }
    if (frame)
        w->ncPaint = true;
    bool children = mode == ChildMode::All || (mode == ChildMode::Default && !ClipsChildren(*w));
    if (children) {
        for (HWND h : std::vector<HWND>(w->children)) {
            auto c = Peek(h);
            if (!c || !(c->style & WS_VISIBLE))
                continue;
            HRGN part = CreateRectRgnIndirect(&c->rect);
            Combine(part, rgn, RGN_AND);
            if (!RegionEmpty(part)) {
                RECT box;
                GetRgnBox(part, &box);
                RECT inner = Offset(c->client, c->rect.left, c->rect.top);
                // The child's frame needs painting only if the invalid part reaches beyond its
                // client area. Rect 10,10,60,40 with client 1,1,49,29 gives inner 11,11,59,39, so
                // a part that starts at 10 touches the frame.
                if (box.left < inner.left || box.top < inner.top || box.right > inner.right ||
                    box.bottom > inner.bottom)
                    c->ncPaint = true;
                OffsetRgn(part, -inner.left, -inner.top);
                Invalidate(c, part, erase, false,
                           mode == ChildMode::All ? ChildMode::All : ChildMode::Default);
            }
            DeleteObject(part);
        }
    }
    DeleteObject(rgn);
    WakeOwner(*w);
}

// A null clientRgn validates everything, and only then is internalPaint cleared; a region leaves
// it set, however large it is. A region that has become empty goes back to null, and the request
// to erase goes with it.
void Validate(const std::shared_ptr<Window>& w, HRGN clientRgn, bool children) {
    if (w->update) {
        if (clientRgn)
            Combine(w->update, clientRgn, RGN_DIFF);
        if (!clientRgn || RegionEmpty(w->update)) {
            DeleteObject(w->update);
            w->update = nullptr;
            w->erase = false;
        }
    }
    if (!clientRgn)
        w->internalPaint = false;
    if (!children)
        return;
    for (HWND h : std::vector<HWND>(w->children))
        if (auto c = Peek(h)) {
            HRGN part = nullptr;
            if (clientRgn) {
                part = CreateRectRgn(0, 0, 0, 0);
                CombineRgn(part, clientRgn, nullptr, RGN_COPY);
                OffsetRgn(part, -(c->rect.left + c->client.left), -(c->rect.top + c->client.top));
            }
            Validate(c, part, true);
            if (part)
                DeleteObject(part);
        }
}

HRGN RegionFromRect(const std::shared_ptr<Window>& w, const RECT* rect) {
    if (rect)
        return CreateRectRgnIndirect(rect);
    return CreateRectRgn(0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top);
}

// Handles are copied out so that callers can run window procedures without the lock. By then a
// window may be gone, which is why they Peek each one again. A null thread gives the windows of
// all threads.
std::vector<HWND> ThreadTopLevels(ThreadState* thread) {
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    std::vector<HWND> out;
    for (HWND h : c.topLevels)
        if (auto w = c.table[HandleValue(h)]; w && (!thread || w->thread.get() == thread))
            out.push_back(h);
    return out;
}

HWND FindPaintIn(const std::shared_ptr<Window>& w, HWND filter) {
    if (!(w->style & WS_VISIBLE))
        return nullptr;
    if ((!filter || filter == w->handle) && NeedsPaint(*w))
        return w->handle;
    for (HWND h : std::vector<HWND>(w->children))
        if (auto c = Peek(h))
            if (HWND found = FindPaintIn(c, filter))
                return found;
    return nullptr;
}

// Goes straight to the window procedure, past the queue, parents before children. A procedure may
// create or destroy windows, hence the copied child list and the Peek for each.
void PaintNow(const std::shared_ptr<Window>& w, bool children) {
    if (NeedsPaint(*w))
        Deliver(w, WM_PAINT, 0, 0);
    if (!children)
        return;
    for (HWND h : std::vector<HWND>(w->children))
        if (auto c = Peek(h))
            PaintNow(c, true);
}

void EraseNow(const std::shared_ptr<Window>& w) {
    if (w->ncPaint) {
        // Cleared before the message, so a frame invalidation made by the handler itself is kept
        // for the next time.
        w->ncPaint = false;
        Deliver(w, WM_NCPAINT, 1, 0);
    }
    // Does the background only: the update region is copied and stays, so WM_PAINT still follows.
    // erase is dropped once there is a DC; without one the request waits for BeginPaint.
    if (w->erase && w->update) {
        HRGN clip = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(clip, w->update, nullptr, RGN_COPY);
        POINT off = SurfaceOffset(*w);
        RECT cs = ClientRectScreen(*w);
        OffsetRgn(clip, cs.left + off.x, cs.top + off.y);
        HDC dc = MakeWindowDC(w, false, clip, ClipsChildren(*w), (w->style & WS_CLIPSIBLINGS) != 0);
        DeleteObject(clip);
        if (dc) {
            w->erase = false;
            Deliver(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            ReleaseDC(w->handle, dc);
        }
    }
}

} // namespace

void InvalidateWindow(const std::shared_ptr<Window>& w, HRGN clientRgn, bool erase, bool frame,
                      bool children) {
    Invalidate(w, clientRgn, erase, frame, children ? ChildMode::All : ChildMode::None);
}

void InvalidateAll(const std::shared_ptr<Window>& w) {
    Invalidate(w, nullptr, true, true, ChildMode::All);
}

// The screen rectangle is turned into the parent's client coordinates. ChildMode::All makes
// siblings in that area repaint too, even under a parent with WS_CLIPCHILDREN.
void InvalidateParentArea(const std::shared_ptr<Window>& w, const RECT& screenRect) {
    auto p = Peek(w->parent);
    if (!p)
        return;
    POINT o = ClientOriginScreen(*p);
    RECT r = Offset(screenRect, -o.x, -o.y);
    HRGN rgn = CreateRectRgnIndirect(&r);
    Invalidate(p, rgn, true, false, ChildMode::All);
    DeleteObject(rgn);
}

namespace {

// FindPaintIn under the core lock, for the message loop's look at its queue,
// which runs between every two messages: no copies, no allocation. The walk
// goes down through visible windows only, so each window it reaches is in a
// visible chain when it is visible itself.
HWND FindPaintLocked(const Core& c, const Window& w, HWND filter) {
    if (!(w.style & WS_VISIBLE))
        return nullptr;
    if ((!filter || filter == w.handle) && (w.update || w.ncPaint || w.internalPaint))
        return w.handle;
    for (HWND h : w.children)
        if (const auto& child = c.table[HandleValue(h)])
            if (HWND found = FindPaintLocked(c, *child, filter))
                return found;
    return nullptr;
}

} // namespace

HWND FindPaintWindow(ThreadState& thread, HWND filter) {
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    for (HWND h : c.topLevels)
        if (const auto& w = c.table[HandleValue(h)]; w && w->thread.get() == &thread)
            if (HWND found = FindPaintLocked(c, *w, filter))
                return found;
    return nullptr;
}

} // namespace plat::ui

namespace plat {

using namespace ui;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!hwnd) {
        // With no window, rect and erase are ignored: the thread's windows are all marked for
        // erasing and painting, frames included.
        for (HWND h : ThreadTopLevels(&CurrentThread()))
            if (auto w = Peek(h))
                Invalidate(w, nullptr, true, true, ChildMode::All);
        return TRUE;
    }
    auto w = FindOwn(hwnd, "InvalidateRect");
    if (!w)
        return FALSE;
    HRGN rgn = RegionFromRect(w, rect);
    Invalidate(w, rgn, erase != FALSE, false, ChildMode::Default);
    DeleteObject(rgn);
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    auto w = FindOwn(hwnd, "InvalidateRgn");
    if (!w)
        return FALSE;
    Invalidate(w, region, erase != FALSE, false, ChildMode::Default);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    auto w = FindOwn(hwnd, "ValidateRect");
    if (!w)
        return FALSE;
    // A null rect stays null instead of becoming a region of the client's size, since only null
    // makes Validate clear internalPaint too.
    HRGN rgn = rect ? CreateRectRgnIndirect(rect) : nullptr;
    Validate(w, rgn, false);
    if (rgn)
        DeleteObject(rgn);
    return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
    auto w = FindOwn(hwnd, "ValidateRgn");
    if (!w)
        return FALSE;
    Validate(w, region, false);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
    auto w = FindOwn(hwnd ? hwnd : GetDesktopWindow(), "RedrawWindow");
    if (!w)
        return FALSE;
    if (IsDesktop(*w)) {
        // The desktop stands for all top-level windows of the calling thread. rect and region are
        // dropped, and each window is treated as a whole.
        for (HWND h : ThreadTopLevels(&CurrentThread()))
            RedrawWindow(h, nullptr, nullptr, flags | RDW_ALLCHILDREN);
        return TRUE;
    }
    ChildMode mode = (flags & RDW_ALLCHILDREN)  ? ChildMode::All
                     : (flags & RDW_NOCHILDREN) ? ChildMode::None
                                                : ChildMode::Default;
    HRGN rgn = region ? nullptr : RegionFromRect(w, rect);
    HRGN use = region ? region : rgn;
    if (flags & RDW_INVALIDATE)
        Invalidate(w, use, (flags & RDW_ERASE) != 0, (flags & RDW_FRAME) != 0, mode);
    if (flags & RDW_INTERNALPAINT) {
        w->internalPaint = true;
        WakeOwner(*w);
    }
    if (flags & RDW_VALIDATE) {
        // use is never null, so null has to be passed separately when the caller gave neither rect
        // nor region; that is what validates everything.
        Validate(w, (rect || region) ? use : nullptr, mode == ChildMode::All);
        if (flags & RDW_NOFRAME)
            w->ncPaint = false;
        if (flags & RDW_NOERASE)
            w->erase = false;
    }
    if (rgn)
        DeleteObject(rgn);
    // Comes last, to paint what the flags above left invalid. RDW_UPDATENOW needs no separate
    // erase, as BeginPaint does it.
    if (flags & RDW_UPDATENOW)
        PaintNow(w, mode != ChildMode::None);
    else if (flags & RDW_ERASENOW)
        EraseNow(w);
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    auto w = FindOwn(hwnd, "UpdateWindow");
    if (!w)
        return FALSE;
    PaintNow(w, true);
    return TRUE;
}

void UpdateAllWindows() {
    // Each window paints at most once a round, so a procedure that never
    // validates cannot hold the caller forever.
    for (int round = 0; round < 8; ++round) {
        bool any = false;
        for (HWND h : ThreadTopLevels(&CurrentThread()))
            if (auto w = Peek(h); w && (w->style & WS_VISIBLE)) {
                // The order is fixed before a procedure of this tree runs. Pushing the children in
                // reverse makes the stack give them in list order: A with children B and C, and D
                // under B, comes out as A, B, D, C.
                std::vector<std::shared_ptr<Window>> order;
                std::vector<std::shared_ptr<Window>> stack{w};
                while (!stack.empty()) {
                    auto cur = stack.back();
                    stack.pop_back();
                    order.push_back(cur);
                    for (auto it = cur->children.rbegin(); it != cur->children.rend(); ++it)
                        if (auto c = Peek(*it))
                            stack.push_back(c);
                }
                // Peek must give back the very same window, so one destroyed by an earlier
                // procedure is skipped even if its handle has been used again.
                for (auto& x : order)
                    if (Peek(x->handle) == x && NeedsPaint(*x)) {
                        any = true;
                        Deliver(x, WM_PAINT, 0, 0);
                    }
            }
        if (!any)
            return;
    }
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
    auto w = Find(hwnd);
    if (!w)
        return FALSE;
    RECT box{0, 0, 0, 0};
    if (w->update)
        GetRgnBox(w->update, &box);
    if (rect)
        *rect = box;
    if (erase && w->update)
        EraseNow(w);
    return !Empty(box);
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase) {
    auto w = Find(hwnd);
    if (!w || !region)
        return ERROR;
    if (w->update)
        CombineRgn(region, w->update, nullptr, RGN_COPY);
    else
        SetRectRgn(region, 0, 0, 0, 0);
    if (erase && w->update)
        EraseNow(w);
    RECT box;
    return GetRgnBox(region, &box);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    auto w = FindOwn(hwnd, "BeginPaint");
    if (!w || ps == nullptr)
        return nullptr;
    *ps = PAINTSTRUCT{};
    HideCaret(hwnd);
    if (w->ncPaint) {
        w->ncPaint = false;
        Deliver(w, WM_NCPAINT, 1, 0);
        if (Peek(hwnd) != w)
            return nullptr;
    }
    // Takes the region over from the window before painting. What the program invalidates while it
    // paints starts a new region and brings another WM_PAINT instead of being lost. If nothing was
    // invalid, an empty region clips all drawing away.
    HRGN update = w->update ? w->update : CreateRectRgn(0, 0, 0, 0);
    w->update = nullptr;
    bool erase = w->erase;
    w->erase = false;
    w->internalPaint = false;
    int cw = w->client.right - w->client.left, ch = w->client.bottom - w->client.top;
    CombineRect(update, RECT{0, 0, cw, ch}, RGN_AND);
    // rcPaint is in client coordinates, so it is read before the region is shifted to the
    // surface's.
    GetRgnBox(update, &ps->rcPaint);
    POINT off = SurfaceOffset(*w);
    RECT cs = ClientRectScreen(*w);
    OffsetRgn(update, cs.left + off.x, cs.top + off.y);
    HDC dc = MakeWindowDC(w, false, update, ClipsChildren(*w), (w->style & WS_CLIPSIBLINGS) != 0);
    DeleteObject(update);
    ps->hdc = dc;
    // While this is set, ReleaseDC on a further DC that is not the class's own does not present,
    // so a half-painted picture is not shown on its account. EndPaint clears it and presents the
    // result.
    w->inPaint = true;
    // An answer of 0 to WM_ERASEBKGND means that nothing was erased; fErase then tells the program
    // to do it itself.
    if (dc && erase)
        ps->fErase = Deliver(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    auto w = Peek(hwnd);
    if (!w || ps == nullptr)
        return FALSE;
    w->inPaint = false;
    if (ps->hdc)
        ReleaseDC(hwnd, ps->hdc);
    ShowCaret(hwnd);
    Present(RootOf(w)->handle, PresenterChange::Painted);
    return TRUE;
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
    if (!hwnd) {
        return CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    }
    auto w = FindOwn(hwnd, "GetDC");
    if (!w)
        return nullptr;
    if (IsDesktop(*w))
        return CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    bool whole = (flags & DCX_WINDOW) != 0;
    bool clipChildren = (flags & DCX_CLIPCHILDREN) || ClipsChildren(*w);
    bool clipSiblings = (flags & DCX_CLIPSIBLINGS) || (w->style & WS_CLIPSIBLINGS);
    HRGN extra = nullptr;
    if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
        POINT off = SurfaceOffset(*w);
        RECT base = whole ? WindowRectScreen(*w) : ClientRectScreen(*w);
        extra = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(extra, clip, nullptr, RGN_COPY);
        OffsetRgn(extra, base.left + off.x, base.top + off.y);
        // MakeWindowDC can only intersect, so an exclusion is turned into the visible region less
        // the given one.
        if (flags & DCX_EXCLUDERGN) {
            HRGN all = VisibleRegion(*w, whole, clipChildren, clipSiblings);
            CombineRgn(extra, all, extra, RGN_DIFF);
            DeleteObject(all);
        }
    }
    HDC dc = MakeWindowDC(w, whole, extra, clipChildren, clipSiblings);
    if (extra)
        DeleteObject(extra);
    return dc;
}

HDC GetDC(HWND hwnd) {
    return GetDCEx(hwnd, nullptr, 0);
}

HDC GetWindowDC(HWND hwnd) {
    return GetDCEx(hwnd, nullptr, DCX_WINDOW);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
    auto w = Peek(hwnd);
    if (!w) {
        if (!hwnd && hdc)
            return DeleteDC(hdc) ? 1 : 0;
        return 0;
    }
    if (IsDesktop(*w))
        return DeleteDC(hdc) ? 1 : 0;
    // A class's own DC lives on after its release, for MakeWindowDC to use again; only the picture
    // is presented.
    if (hdc && hdc == w->ownDC) {
        Present(RootOf(w)->handle, PresenterChange::Painted);
        return 1;
    }
    auto it = std::find(w->dcs.begin(), w->dcs.end(), hdc);
    // A DC that is not recorded with this window is refused and left alone.
    if (it == w->dcs.end())
        return 0;
    w->dcs.erase(it);
    DeleteDC(hdc);
    if (!w->inPaint)
        Present(RootOf(w)->handle, PresenterChange::Painted);
    return 1;
}

HWND WindowFromDC(HDC hdc) {
    Core& c = TheCore();
    std::vector<std::shared_ptr<Window>> all;
    {
        std::lock_guard guard(c.lock);
        for (auto& w : c.table)
            if (w)
                all.push_back(w);
    }
    for (auto& w : all)
        if (w->thread.get() == &CurrentThread() &&
            (w->ownDC == hdc || std::find(w->dcs.begin(), w->dcs.end(), hdc) != w->dcs.end()))
            return w->handle;
    return nullptr;
}

BOOL LockWindowUpdate(HWND) {
    return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   RECT* updateRect, UINT flags) {
    auto w = FindOwn(hwnd, "ScrollWindowEx");
    if (!w)
        return ERROR;
    int cw = w->client.right - w->client.left, ch = w->client.bottom - w->client.top;
    RECT area = scroll ? *scroll : RECT{0, 0, cw, ch};
    RECT limit = clip ? *clip : RECT{0, 0, cw, ch};
    RECT client{0, 0, cw, ch};
    // src is the part that may change: area, limit and client together. With a client of 100 by
    // 100 and dy -10, moved covers rows 0 to 90 and uncovered rows 90 to 100.
    HRGN src = CreateRectRgnIndirect(&area);
    CombineRect(src, limit, RGN_AND);
    CombineRect(src, client, RGN_AND);
    // What the move uncovers: the clipped area less the moved pixels.
    HRGN moved = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(moved, src, nullptr, RGN_COPY);
    OffsetRgn(moved, dx, dy);
    CombineRgn(moved, moved, src, RGN_AND);
    HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(uncovered, src, moved, RGN_DIFF);
    if (VisibleChain(*w) && (dx || dy) && !RegionEmpty(moved)) {
        // The pixels move inside the window's own surface, one block copy
        // onto itself clipped to what the move covers: no copy of the area
        // aside. Children scrolled along take their pixels with them.
        HDC dc =
            MakeWindowDC(w, false, nullptr, !(flags & SW_SCROLLCHILDREN), (w->style & WS_CLIPSIBLINGS) != 0);
        if (dc) {
            POINT off = SurfaceOffset(*w);
            RECT cs = ClientRectScreen(*w);
            HRGN shown =
                VisibleRegion(*w, false, !(flags & SW_SCROLLCHILDREN), (w->style & WS_CLIPSIBLINGS) != 0);
            // VisibleRegion answers in surface coordinates; this brings shown back to client ones,
            // the coordinates of src and moved.
            OffsetRgn(shown, -(cs.left + off.x), -(cs.top + off.y));
            // What lands where it can be seen but came from where it could
            // not (under a child left in place, a sibling above, outside the
            // parent) has no pixels to bring: it is uncovered too.
            HRGN landed = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(landed, moved, shown, RGN_AND);
            HRGN from = CreateRectRgn(0, 0, 0, 0);
            // from is what could be seen before the move, shifted to where it lands. With a child
            // left in place at rows 40 to 50 and dy -10, rows 30 to 40 beside its upper edge have
            // no pixels to receive: they join uncovered and drop out of landed.
            CombineRgn(from, src, shown, RGN_AND);
            OffsetRgn(from, dx, dy);
            HRGN hidden = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(hidden, landed, from, RGN_DIFF);
            CombineRgn(uncovered, uncovered, hidden, RGN_OR);
            CombineRgn(landed, landed, from, RGN_AND);
            RECT box;
            if (GetRgnBox(landed, &box) != NULLREGION) {
                // The copy works on a bounding box, so without this clip it would also overwrite
                // places inside the box that have no valid source.
                SelectClipRgn(dc, landed);
                BitBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, dc, box.left - dx,
                       box.top - dy, SRCCOPY);
            }
            DeleteObject(hidden);
            DeleteObject(from);
            DeleteObject(landed);
            DeleteObject(shown);
            ReleaseDC(hwnd, dc);
        }
    }
    // The invalid part inside the area moves with the pixels.
    if (w->update && (dx || dy)) {
        HRGN inside = CreateRectRgn(0, 0, 0, 0);
        // With dy -10, invalid rows 50 to 60 become 40 to 50. What moves out of src is dropped,
        // and what lay outside it stays put.
        CombineRgn(inside, w->update, src, RGN_AND);
        CombineRgn(w->update, w->update, inside, RGN_DIFF);
        OffsetRgn(inside, dx, dy);
        CombineRgn(inside, inside, src, RGN_AND);
        CombineRgn(w->update, w->update, inside, RGN_OR);
        DeleteObject(inside);
        // Keeps the rule that null means nothing is invalid; NeedsPaint would take an empty region
        // for something to paint.
        if (RegionEmpty(w->update)) {
            DeleteObject(w->update);
            w->update = nullptr;
        }
    }
    // Without a scroll rectangle all children move; with one, only those that touch it, and then
    // as a whole. SWP_NOREDRAW is there because the block copy has already moved their pixels.
    if (flags & SW_SCROLLCHILDREN) {
        for (HWND h : std::vector<HWND>(w->children)) {
            auto c = Peek(h);
            if (!c)
                continue;
            RECT cr = c->rect;
            RECT hit{std::max(cr.left, area.left), std::max(cr.top, area.top), std::min(cr.right, area.right),
                     std::min(cr.bottom, area.bottom)};
            if (scroll && Empty(hit))
                continue;
            SetWindowPos(h, nullptr, cr.left + dx, cr.top + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        }
    }
    if (update)
        CombineRgn(update, uncovered, nullptr, RGN_COPY);
    RECT box{0, 0, 0, 0};
    int kind = GetRgnBox(uncovered, &box);
    if (updateRect)
        *updateRect = box;
    // Has to come after the update region was shifted, or the uncovered strip would be shifted
    // along with it, and after the children moved, so that the invalid part falls on their new
    // places.
    if (flags & SW_INVALIDATE)
        Invalidate(w, uncovered, (flags & SW_ERASE) != 0, false,
                   (flags & SW_SCROLLCHILDREN) ? ChildMode::All : ChildMode::Default);
    DeleteObject(src);
    DeleteObject(moved);
    DeleteObject(uncovered);
    return kind;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN);
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, flags) != ERROR;
}

bool SaveWindowAsPng(HWND hwnd, const std::string& path, std::string& error) {
    auto w = Peek(hwnd);
    if (!w || IsDesktop(*w)) {
        error = "not a window";
        return false;
    }
    auto root = RootOf(w);
    if (!root->surface) {
        error = "the window has no surface";
        return false;
    }
    // A child's picture is cut out of its root's surface, so it shows what was last drawn there,
    // including parts of windows that lie above it.
    POINT off = SurfaceOffset(*w);
    RECT frame = Offset(WindowRectScreen(*w), off.x, off.y);
    int width = std::max(1, int(frame.right - frame.left)),
        height = std::max(1, int(frame.bottom - frame.top));
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP copy = CreateCompatibleBitmap(screen, width, height);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, copy);
    HDC from = CreateSurfaceDC(root->surface, POINT{0, 0}, nullptr);
    BitBlt(mem, 0, 0, width, height, from, frame.left, frame.top, SRCCOPY);
    DeleteDC(from);
    // The bitmap is taken out of the DC before it is saved and deleted; GDI does not delete a
    // bitmap that is still selected.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteDC(screen);
    bool ok = SaveBitmapAsPng(copy, path, error);
    DeleteObject(copy);
    return ok;
}

COLORREF GetWindowPixel(HWND hwnd, int x, int y) {
    auto w = Peek(hwnd);
    if (!w || IsDesktop(*w))
        return CLR_INVALID;
    auto root = RootOf(w);
    if (!root->surface)
        return CLR_INVALID;
    POINT off = SurfaceOffset(*w);
    RECT frame = Offset(WindowRectScreen(*w), off.x, off.y);
    HDC from = CreateSurfaceDC(root->surface, POINT{0, 0}, nullptr);
    // x and y count from the corner of the whole window, frame included, not from the client area.
    COLORREF c = GetPixel(from, frame.left + x, frame.top + y);
    DeleteDC(from);
    return c;
}

} // namespace plat

namespace plat::ui {

namespace {

struct PresenterState {
    std::mutex lock;
    PresenterHooks hooks;
};

PresenterState& ThePresenter() {
    static PresenterState* p = new PresenterState;
    return *p;
}

} // namespace

// The hook is copied under the lock and called after its release, so it may itself call Present or
// SetPresenterHooks without locking the mutex twice. A hook just replaced can therefore still run
// from such a copy.
void Present(HWND hwnd, PresenterChange change) {
    std::function<void(HWND, PresenterChange)> changed;
    {
        PresenterState& p = ThePresenter();
        std::lock_guard guard(p.lock);
        changed = p.hooks.changed;
    }
    if (changed)
        changed(hwnd, change);
}

void PresentCursor(HCURSOR cursor) {
    std::function<void(HCURSOR)> shape;
    {
        PresenterState& p = ThePresenter();
        std::lock_guard guard(p.lock);
        shape = p.hooks.cursor;
    }
    if (shape)
        shape(cursor);
}

// False means that no hook is set, and GetMessage and WaitMessage then sleep on the thread's own
// queue instead.
bool PresenterWait(int milliseconds) {
    std::function<void(int)> wait;
    {
        PresenterState& p = ThePresenter();
        std::lock_guard guard(p.lock);
        wait = p.hooks.wait;
    }
    if (!wait)
        return false;
    wait(milliseconds);
    return true;
}

} // namespace plat::ui

namespace plat {

// Returns the former hooks, so the caller can put them back later.
PresenterHooks SetPresenterHooks(PresenterHooks hooks) {
    ui::PresenterState& p = ui::ThePresenter();
    std::lock_guard guard(p.lock);
    std::swap(p.hooks, hooks);
    return hooks;
}

bool GetWindowSurface(HWND topLevel, SurfacePixels& pixels) {
    auto w = ui::Peek(topLevel);
    if (!w || (w->style & WS_CHILD) || !w->surface || !w->surfaceBits)
        return false;
    BITMAP bm{};
    if (!GetObject(w->surface, sizeof bm, &bm))
        return false;
    // The pixels are lent, not copied: the pointer holds only until EnsureSurface replaces the
    // bitmap or the surface is deleted. On failure pixels is left untouched.
    pixels.bits = w->surfaceBits;
    pixels.width = bm.bmWidth;
    pixels.height = bm.bmHeight;
    pixels.stride = bm.bmWidthBytes;
    return true;
}

bool IsOwnedPopup(HWND topLevel) {
    auto w = ui::Peek(topLevel);
    return w && !(w->style & WS_CHILD) && (w->style & WS_POPUP) && w->owner;
}

} // namespace plat
