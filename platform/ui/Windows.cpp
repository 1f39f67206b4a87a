// Making and destroying windows, their words, texts and relations.
#include "Core.h"

#include <platform/base/LastError.h>
#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Menu.h>
#include <platform/ui/Metrics.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace plat::ui {

// Creates, links and destroys windows and gives access to their words, texts, properties and
// relations. Each window sits in a core table slot found by its handle, and is listed in its
// parent's children or among the top-level windows, front first. Handlers may destroy the window
// they are called for, so creation and destruction compare Peek(handle) with the window again
// after delivering messages. Destruction makes two passes: WM_DESTROY from the parent down, then
// WM_NCDESTROY and release from the children up. Lists are copied before callbacks or handlers
// run, since those can change them.
std::shared_ptr<WindowClass> FindClass(const char* name, HINSTANCE instance);

namespace {

// Under the core lock: a free handle, reused only after the rest of the
// 16-bit space (0, 1 and 0xFFFF stand for none, HWND_BOTTOM and broadcast).
HWND AllocateHandle(Core& c) {
    for (uint32_t tries = 0; tries < 0x10000; ++tries) {
        uint32_t v = c.nextHandle;
        // Moves on even when the slot is taken: 0xFFFD is followed by 0xFFFE and that by 2. After
        // 65536 tries without a free slot the result is null.
        c.nextHandle = v >= 0xFFFE ? 2 : v + 1;
        if (!c.table[v])
            return MakeHandle(v);
    }
    return nullptr;
}

void EnsureDesktop() {
    Core& c = TheCore();
    // Held over both the check and the creation, so two threads cannot make two desktops.
    std::lock_guard guard(c.lock);
    if (c.desktop)
        return;
    // The desktop gets no class or thread here, which is why other code tests those before use. It
    // is not put into the top-level list either.
    auto d = std::make_shared<Window>();
    d->handle = AllocateHandle(c);
    ScreenConfig screen = GetScreenConfig();
    d->rect = RECT{0, 0, screen.width, screen.height};
    d->client = d->rect;
    d->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    c.table[HandleValue(d->handle)] = d;
    c.desktop = d->handle;
}

// The caller must hold the core lock for as long as it uses the reference. The list is chosen by
// w.parent, so a window must be unlinked before its parent changes.
std::vector<HWND>& SiblingList(Core& c, Window& w) {
    if (w.parent) {
        auto p = c.table[HandleValue(w.parent)];
        if (p)
            return p->children;
    }
    return c.topLevels;
}

// Takes the core lock itself, so it must not be called with it held. A window that is in no list
// is left as it is.
void Unlink(Window& w) {
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    auto& list = SiblingList(c, w);
    list.erase(std::remove(list.begin(), list.end(), w.handle), list.end());
}

void Link(Window& w, bool atTop) {
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    auto& list = SiblingList(c, w);
    // The front of the list is the top of the z-order.
    if (atTop)
        list.insert(list.begin(), w.handle);
    else
        list.push_back(w.handle);
}

// A default x replaces y too, and a default width replaces the height, whatever was passed for
// them. On a 1920 by 1080 screen an overlapped window gets 1440 by 810 at 26, 26; child and popup
// windows get zeros.
void DefaultPlacement(DWORD style, int& x, int& y, int& cx, int& cy) {
    ScreenConfig screen = GetScreenConfig();
    bool overlapped = (style & (WS_CHILD | WS_POPUP)) == 0;
    if (x == CW_USEDEFAULT) {
        x = 0;
        y = 0;
        if (overlapped) {
            x = 26;
            y = 26;
        }
    }
    if (cx == CW_USEDEFAULT) {
        cx = overlapped ? screen.width * 3 / 4 : 0;
        cy = overlapped ? screen.height * 3 / 4 : 0;
    }
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
}

// The parent chain gets WM_PARENTNOTIFY while each child lets it through.
void NotifyParents(const std::shared_ptr<Window>& w, WORD event) {
    // Only `child` climbs. The message keeps the id and handle of the window where the event
    // happened, at each level.
    std::shared_ptr<Window> child = w;
    while (child && (child->style & WS_CHILD) && !(child->exStyle & WS_EX_NOPARENTNOTIFY)) {
        auto parent = Peek(child->parent);
        if (!parent || IsDesktop(*parent))
            break;
        Deliver(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, int(w->id)), LPARAM(HandleValue(w->handle)));
        child = parent;
    }
}

// Drops the window's timers and its waiting messages. Handles are reused, so a leftover message
// could otherwise reach a later window with the same value.
void KillWindowTimers(Window& w) {
    auto& timers = w.thread->timers;
    timers.erase(
        std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == w.handle; }),
        timers.end());
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    auto& q = w.thread->posted;
    q.erase(std::remove_if(q.begin(), q.end(), [&](const MSG& m) { return m.hwnd == w.handle; }), q.end());
}

// The last stage: WM_NCDESTROY, children first, then the slot is freed.
void FinalDestroy(const std::shared_ptr<Window>& w) {
    // Only top-level windows that got through creation are reported as destroyed; `created` is set
    // after WM_CREATE has succeeded.
    if (!(w->style & WS_CHILD) && w->created)
        Present(w->handle, PresenterChange::Destroyed);
    // A copy, because each child unlinks itself from w->children while the loop runs.
    std::vector<HWND> children = w->children;
    for (HWND h : children)
        if (auto child = Peek(h))
            FinalDestroy(child);
    // Sent while the slot, DCs and surface still exist, so the handler can use the handle one last
    // time.
    Deliver(w, WM_NCDESTROY, 0, 0);
    KillWindowTimers(*w);
    ForgetCaret(w->handle);
    ReleaseWindowDCs(*w);
    DestroyWindowMenus(*w);
    if (w->update) {
        DeleteObject(w->update);
        w->update = nullptr;
    }
    if (w->surface) {
        DeleteObject(w->surface);
        w->surface = nullptr;
        w->surfaceBits = nullptr;
    }
    // The parent is found through its slot. Children go first, so the parent's slot is still there
    // at this point.
    Unlink(*w);
    ForgetWindow(w->handle);
    // Locked only now, since Unlink and KillWindowTimers take the same lock themselves.
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    // Matches the increment in NewWindow. The desktop has no class to count.
    if (w->cls)
        --w->cls->windows;
    // From here on Peek no longer finds the window; the object itself goes with its last shared
    // pointer.
    c.table[HandleValue(w->handle)].reset();
}

void SendDestroyTree(const std::shared_ptr<Window>& w) {
    // Set before the message, so a DestroyWindow call from inside the handler returns at once
    // instead of starting a second round.
    w->destroying = true;
    Deliver(w, WM_DESTROY, 0, 0);
    std::vector<HWND> children = w->children;
    for (HWND h : children)
        if (auto child = Peek(h); child && !child->destroying)
            SendDestroyTree(child);
}

// Returns a copy, so that callers can destroy windows while they walk it.
std::vector<HWND> OwnedWindows(HWND owner) {
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    std::vector<HWND> owned;
    for (HWND h : c.topLevels)
        if (auto w = c.table[HandleValue(h)]; w && w->owner == owner)
            owned.push_back(h);
    return owned;
}

void ApplyStyleFixups(DWORD& style, DWORD& exStyle) {
    // Neither child nor popup means overlapped, and such a window gets a caption even if the
    // caller asked for none.
    if ((style & (WS_CHILD | WS_POPUP)) == 0) {
        style |= WS_CLIPSIBLINGS | WS_CAPTION;
        exStyle |= WS_EX_WINDOWEDGE;
    }
    // WS_CAPTION consists of the WS_BORDER and WS_DLGFRAME bits, so a caption alone does not meet
    // the last condition.
    if ((exStyle & WS_EX_DLGMODALFRAME) || (style & WS_THICKFRAME) ||
        ((style & WS_DLGFRAME) && !(style & WS_BORDER)))
        exStyle |= WS_EX_WINDOWEDGE;
}

std::shared_ptr<Window> NewWindow(const std::shared_ptr<WindowClass>& cls, DWORD style, DWORD exStyle) {
    Core& c = TheCore();
    auto w = std::make_shared<Window>();
    w->cls = cls;
    w->thread = CurrentThreadShared();
    // Copied from the class, so replacing the procedure later through SetWindowLongPtr affects
    // this window only.
    w->proc = cls->proc;
    w->style = style;
    w->exStyle = exStyle;
    w->extra.assign(size_t(cls->windowExtra), 0);
    // The window is filled in before it becomes visible in the table. Slot and class count change
    // under the same lock, and neither is touched when no handle is free.
    std::lock_guard guard(c.lock);
    w->handle = AllocateHandle(c);
    if (!w->handle)
        return nullptr;
    c.table[HandleValue(w->handle)] = w;
    ++cls->windows;
    return w;
}

void SendMinMax(const std::shared_ptr<Window>& w, int& cx, int& cy) {
    ScreenConfig screen = GetScreenConfig();
    MINMAXINFO info{};
    int frame = GetSystemMetrics(SM_CXFRAME);
    // A maximized window hides its frame outside the screen: with a frame of 4 on 1920 by 1080 the
    // default is 1928 by 1088 at -4, -4.
    info.ptMaxSize = POINT{screen.width + 2 * frame, screen.height + 2 * frame};
    info.ptMaxPosition = POINT{-frame, -frame};
    info.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    // The handler changes the defaults through the pointer. Only windows with a sizing frame are
    // then held to the limits.
    Deliver(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (w->style & WS_THICKFRAME) {
        // std::clamp needs an upper bound not below the lower one, and a handler may break that.
        // With a minimum of 200 and a maximum of 100 the width becomes 200.
        cx = std::clamp(cx, int(info.ptMinTrackSize.x),
                        std::max(int(info.ptMinTrackSize.x), int(info.ptMaxTrackSize.x)));
        cy = std::clamp(cy, int(info.ptMinTrackSize.y),
                        std::max(int(info.ptMinTrackSize.y), int(info.ptMaxTrackSize.y)));
    }
}

// WM_NCCREATE through WM_CREATE; false when the window refused or went.
bool RunCreation(const std::shared_ptr<Window>& w, CREATESTRUCT& cs) {
    // A zero answer refuses the window. It then gets WM_NCDESTROY but no WM_DESTROY, as WM_CREATE
    // was not sent.
    if (!Deliver(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (Peek(w->handle) == w)
            FinalDestroy(w);
        return false;
    }
    if (Peek(w->handle) != w)
        return false;
    // The handler shrinks a copy of the window rectangle to the client area, which is stored
    // relative to the window. For a window at 100, 100 an answer of 104, 130 to 496, 396 is kept
    // as 4, 30 to 396, 296.
    RECT r = w->rect;
    Deliver(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    w->client =
        RECT{r.left - w->rect.left, r.top - w->rect.top, r.right - w->rect.left, r.bottom - w->rect.top};
    if (Peek(w->handle) != w)
        return false;
    // After a refusal here the window gets both destruction passes, unless the handler has already
    // destroyed it.
    if (Deliver(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (Peek(w->handle) == w) {
            SendDestroyTree(w);
            FinalDestroy(w);
        }
        return false;
    }
    return Peek(w->handle) == w;
}

void SendInitialSizeMove(const std::shared_ptr<Window>& w) {
    int cw = w->client.right - w->client.left, ch = w->client.bottom - w->client.top;
    Deliver(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cw, ch));
    if (Peek(w->handle) != w)
        return;
    // The client origin in the coordinates of w->rect: relative to the parent for children, to the
    // screen for top-level windows.
    POINT origin{w->rect.left + w->client.left, w->rect.top + w->client.top};
    Deliver(w, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
}

} // namespace

} // namespace plat::ui

namespace plat {

using namespace ui;

namespace {
// Atomic because it is exchanged and read without the core lock.
std::atomic<CreationHook> g_creationHook{nullptr};
} // namespace

CreationHook SetCreationHook(CreationHook hook) {
    return g_creationHook.exchange(hook);
}

// Returns null if a check fails, the window refuses, or a handler destroys it along the way. The
// order matters: slot, relations, hook, size limits, link and surface come before the first
// creation message, and showing comes last.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parentHandle, HMENU menu, HINSTANCE instance, void* param) {
    EnsureDesktop();
    auto cls = FindClass(className, instance);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    std::shared_ptr<Window> parent;
    // Naming the desktop as parent is the same as naming none.
    if (parentHandle && parentHandle != GetDesktopWindow()) {
        parent = FindOwn(parentHandle, "CreateWindowEx");
        if (!parent)
            return nullptr;
    }
    if ((style & WS_CHILD) && !parent) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    // For a child window this argument is the control id and not a menu, so it is not checked.
    if (!(style & WS_CHILD) && menu && !IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    ApplyStyleFixups(style, exStyle);
    bool visible = (style & WS_VISIBLE) != 0;
    // Taken out so that the window stays hidden during its creation messages; ShowWindow at the
    // end then makes a real change from hidden to shown.
    style &= ~WS_VISIBLE;
    DefaultPlacement(style, x, y, width, height);

    auto w = NewWindow(cls, style, exStyle);
    if (!w) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    w->instance = instance;
    if (style & WS_CHILD) {
        w->parent = parent->handle;
        w->id = reinterpret_cast<uintptr_t>(menu);
    } else {
        // The owner is a top-level window: if a child was passed, its root is used.
        w->owner = parent ? RootOf(parent)->handle : nullptr;
        w->menu = menu;
        // The class menu applies only when the caller gave none, and a numeric id goes before a
        // name.
        if (!menu && (cls->menuId || !cls->menuName.empty()))
            w->menu = cls->menuId ? LoadMenu(cls->instance, reinterpret_cast<const char*>(cls->menuId))
                                  : LoadMenu(cls->instance, cls->menuName.c_str());
    }
    CREATESTRUCT cs{param, instance, menu,        parentHandle, height,    width,
                    y,     x,        LONG(style), windowName,   className, exStyle};
    // Called before the window has received a message or its final rectangle; `cs` still holds the
    // size from before WM_GETMINMAXINFO.
    if (CreationHook hook = g_creationHook.load())
        hook(w->handle, cs);
    if (!(style & WS_CHILD))
        SendMinMax(w, width, height);
    w->rect = PlacedRect(x, y, width, height);
    w->client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    // The creation messages must show the final placement and not the numbers the caller passed.
    cs.x = w->rect.left;
    cs.y = w->rect.top;
    cs.cx = w->rect.right - w->rect.left;
    cs.cy = w->rect.bottom - w->rect.top;
    InitScrollBars(*w);
    // New top-level windows go to the front of the z-order, new children behind their siblings.
    Link(*w, !(style & WS_CHILD));
    if (!(style & WS_CHILD))
        EnsureSurface(w);
    // RunCreation has already released a refused window, so nothing is left to undo here.
    if (!RunCreation(w, cs))
        return nullptr;
    w->created = true;
    SendInitialSizeMove(w);
    if (Peek(w->handle) != w)
        return nullptr;
    NotifyParents(w, WORD(WM_CREATE));
    if (Peek(w->handle) != w)
        return nullptr;
    if (style & WS_MAXIMIZE)
        ShowWindow(w->handle, SW_SHOWMAXIMIZED);
    else if (visible)
        ShowWindow(w->handle, SW_SHOW);
    return Peek(w->handle) == w ? w->handle : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    auto w = FindOwn(hwnd, "DestroyWindow");
    if (!w || IsDesktop(*w)) {
        if (w)
            SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A handler called during destruction may ask again; the outer call finishes the work.
    if (w->destroying)
        return TRUE;
    NotifyParents(w, WORD(WM_DESTROY));
    // Compared with `w` and not just with null, because the handle could by now belong to a new
    // window.
    if (Peek(hwnd) != w)
        return TRUE;
    // Owned windows go before their owner. The list is a copy, as each call changes the top-level
    // list.
    for (HWND owned : OwnedWindows(hwnd))
        DestroyWindow(owned);
    // Hidden while still fully alive. Activation is suppressed unless this is the active window,
    // so that destroying a background window does not disturb the active one.
    if (w->style & WS_VISIBLE)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                         (hwnd == GetActiveWindow() ? 0 : SWP_NOACTIVATE));
    if (Peek(hwnd) != w)
        return TRUE;
    // Tracking, capture, focus and activation are given up before WM_DESTROY, so that none of them
    // refers to a dead window.
    CancelTracking(hwnd);
    if (IsDescendant(hwnd, GetCapture()))
        ReleaseCapture();
    if (IsDescendant(hwnd, GetFocus()))
        SetFocus(nullptr);
    if (hwnd == GetActiveWindow())
        Activate(nullptr, WA_INACTIVE);
    SendDestroyTree(w);
    if (Peek(hwnd) == w)
        FinalDestroy(w);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return Peek(hwnd) != nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
    auto w = Peek(hwnd);
    return w && VisibleChain(*w);
}

BOOL IsWindowEnabled(HWND hwnd) {
    auto w = Peek(hwnd);
    return w && !(w->style & WS_DISABLED);
}

// Climbs from `hwnd`, so grandchildren count too. A window is not its own child, and the search
// ends at the first one without WS_CHILD.
BOOL IsChild(HWND parent, HWND hwnd) {
    auto w = Peek(hwnd);
    while (w && (w->style & WS_CHILD)) {
        if (w->parent == parent)
            return TRUE;
        w = Peek(w->parent);
    }
    return FALSE;
}

BOOL IsIconic(HWND hwnd) {
    auto w = Peek(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
    auto w = Peek(hwnd);
    return w && (w->style & WS_MAXIMIZE);
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process) {
    auto w = Find(hwnd);
    if (process)
        *process = w ? 1 : 0;
    return w && w->thread ? w->thread->id : 0;
}

namespace {

// The whole value must fit. With 8 extra bytes, a 4-byte LONG fits at index 4 but an 8-byte
// pointer does not, as 4 + 8 is 12. Negative values are refused before the cast to size_t.
bool ExtraRange(const Window& w, int index, size_t size) {
    return index >= 0 && size_t(index) + size <= w.extra.size();
}

void ChangeStyle(const std::shared_ptr<Window>& w, int index, DWORD value) {
    STYLESTRUCT ss{index == GWL_STYLE ? w->style : w->exStyle, value};
    // The handler may change styleNew through the pointer; what it leaves there is stored.
    Deliver(w, WM_STYLECHANGING, WPARAM(index), reinterpret_cast<LPARAM>(&ss));
    if (index == GWL_STYLE)
        w->style = ss.styleNew;
    else
        w->exStyle = ss.styleNew;
    Deliver(w, WM_STYLECHANGED, WPARAM(index), reinterpret_cast<LPARAM>(&ss));
}

} // namespace

// Negative indexes name fixed fields, others are byte offsets into the extra bytes asked for by
// the class.
intptr_t GetWindowLongPtr(HWND hwnd, int index) {
    auto w = Find(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<intptr_t>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<intptr_t>(w->instance);
    case GWLP_HWNDPARENT:
        return intptr_t(HandleValue((w->style & WS_CHILD) ? w->parent : w->owner));
    case GWLP_ID:
        return intptr_t(w->id);
    case GWL_STYLE:
        return intptr_t(LONG(w->style));
    case GWL_EXSTYLE:
        return intptr_t(LONG(w->exStyle));
    case GWLP_USERDATA:
        return w->userData;
    default:
        break;
    }
    if (!ExtraRange(*w, index, sizeof(intptr_t))) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    intptr_t v;
    // Copied bytewise because the offset need not be aligned.
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
}

intptr_t SetWindowLongPtr(HWND hwnd, int index, intptr_t value) {
    auto w = FindOwn(hwnd, "SetWindowLongPtr");
    if (!w || IsDesktop(*w))
        return 0;
    // Read first, since the return value is the one being replaced.
    intptr_t old = GetWindowLongPtr(hwnd, index);
    switch (index) {
    case GWLP_WNDPROC:
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_HWNDPARENT:
        // Sets the owner of a top-level window. For a child nothing changes and the current parent
        // is returned; SetParent is the way to move it.
        if (!(w->style & WS_CHILD))
            w->owner = MakeHandle(uint32_t(uintptr_t(value) & 0xFFFF));
        return old;
    case GWLP_ID:
        w->id = uintptr_t(value);
        return old;
    case GWL_STYLE:
    case GWL_EXSTYLE:
        ChangeStyle(w, index, DWORD(value));
        return old;
    case GWLP_USERDATA:
        w->userData = value;
        return old;
    default:
        break;
    }
    if (!ExtraRange(*w, index, sizeof(intptr_t))) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
}

LONG GetWindowLong(HWND hwnd, int index) {
    if (index < 0)
        return LONG(GetWindowLongPtr(hwnd, index));
    auto w = Find(hwnd);
    if (!w)
        return 0;
    if (!ExtraRange(*w, index, sizeof(LONG))) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    // Styles are widened without sign, so WS_POPUP, the top bit, does not spread into the upper
    // half; other values keep their sign.
    if (index < 0)
        return LONG(SetWindowLongPtr(hwnd, index,
                                     index == GWL_STYLE || index == GWL_EXSTYLE ? intptr_t(DWORD(value))
                                                                                : intptr_t(value)));
    auto w = FindOwn(hwnd, "SetWindowLong");
    if (!w)
        return 0;
    if (!ExtraRange(*w, index, sizeof(LONG))) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    LONG old;
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
}

// Goes through WM_SETTEXT, so the window procedure decides what happens to the text. Null is
// passed on as an empty string.
BOOL SetWindowText(HWND hwnd, const char* text) {
    if (!FindOwn(hwnd, "SetWindowText"))
        return FALSE;
    return BOOL(SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

int GetWindowText(HWND hwnd, char* out, int size) {
    if (out == nullptr || size <= 0)
        return 0;
    // Set before the lookup, so the caller has a valid empty string even when the window is not
    // found.
    out[0] = 0;
    if (!FindOwn(hwnd, "GetWindowText"))
        return 0;
    return int(SendMessage(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(out)));
}

int GetWindowTextLength(HWND hwnd) {
    if (!FindOwn(hwnd, "GetWindowTextLength"))
        return 0;
    return int(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

std::string GetWindowTextString(HWND hwnd) {
    int n = GetWindowTextLength(hwnd);
    if (n <= 0)
        return {};
    // One more than the length, for the terminator. The string is then cut to what was really
    // copied, which can be less than the length reported.
    std::string s(size_t(n) + 1, '\0');
    int got = GetWindowText(hwnd, s.data(), n + 1);
    s.resize(size_t(std::max(got, 0)));
    return s;
}

HWND GetDlgItem(HWND parent, int id) {
    auto p = Find(parent);
    if (!p)
        return nullptr;
    // Only direct children are searched, and the first match from the front wins. Ids are compared
    // as LONG, so -1 matches whether or not it was widened without sign.
    for (HWND h : p->children)
        if (auto c = Peek(h); c && LONG(c->id) == LONG(id))
            return h;
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    auto w = Find(hwnd);
    return w && (w->style & WS_CHILD) ? int(w->id) : 0;
}

LRESULT SendDlgItemMessage(HWND parent, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(parent, id);
    return item ? SendMessage(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND parent, int id, const char* text) {
    HWND item = GetDlgItem(parent, id);
    return item ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND parent, int id, char* out, int size) {
    HWND item = GetDlgItem(parent, id);
    if (!item) {
        // The buffer is emptied here too, as GetWindowText is not reached.
        if (out && size > 0)
            out[0] = 0;
        return 0;
    }
    return UINT(GetWindowText(item, out, size));
}

BOOL SetProp(HWND hwnd, const char* name, void* value) {
    auto w = FindOwn(hwnd, "SetProp");
    if (!w || name == nullptr || IS_INTRESOURCE(name))
        return FALSE;
    // Replaces an earlier value of the same name. The pointer is only stored: whoever set it has
    // to free what it points to, for instance after RemoveProp hands it back.
    w->props[name] = value;
    return TRUE;
}

void* GetProp(HWND hwnd, const char* name) {
    auto w = Peek(hwnd);
    if (!w || name == nullptr || IS_INTRESOURCE(name))
        return nullptr;
    auto it = w->props.find(name);
    return it == w->props.end() ? nullptr : it->second;
}

void* RemoveProp(HWND hwnd, const char* name) {
    auto w = FindOwn(hwnd, "RemoveProp");
    if (!w || name == nullptr || IS_INTRESOURCE(name))
        return nullptr;
    auto it = w->props.find(name);
    if (it == w->props.end())
        return nullptr;
    void* v = it->second;
    w->props.erase(it);
    return v;
}

// ---- relations ----

namespace {

// Unlike SiblingList this returns a copy, usable after the lock is gone. The desktop has no
// siblings.
std::vector<HWND> SiblingsOf(const Window& w) {
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    if (w.parent)
        if (auto p = c.table[HandleValue(w.parent)])
            return p->children;
    if (IsDesktop(w))
        return {};
    return c.topLevels;
}

} // namespace

HWND GetWindow(HWND hwnd, UINT relation) {
    auto w = Find(hwnd);
    if (!w)
        return nullptr;
    if (relation == GW_CHILD) {
        // The children of the desktop are kept in the top-level list and not in its own
        // `children`.
        if (IsDesktop(*w)) {
            Core& c = TheCore();
            std::lock_guard guard(c.lock);
            return c.topLevels.empty() ? nullptr : c.topLevels.front();
        }
        return w->children.empty() ? nullptr : w->children.front();
    }
    if (relation == GW_OWNER)
        return (w->style & WS_CHILD) ? nullptr : w->owner;
    if (relation == GW_ENABLEDPOPUP) {
        // The first owned window from the front that is both visible and enabled, or null.
        for (HWND h : OwnedWindows(hwnd))
            if (IsWindowVisible(h) && IsWindowEnabled(h))
                return h;
        return nullptr;
    }
    std::vector<HWND> list = SiblingsOf(*w);
    if (list.empty())
        return nullptr;
    // Next means further down the z-order. The list is a snapshot, so the window may be missing
    // from it, which the cases below treat as no neighbour.
    auto it = std::find(list.begin(), list.end(), hwnd);
    switch (relation) {
    case GW_HWNDFIRST:
        return list.front();
    case GW_HWNDLAST:
        return list.back();
    case GW_HWNDNEXT:
        return (it == list.end() || it + 1 == list.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return (it == list.end() || it == list.begin()) ? nullptr : *(it - 1);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HWND GetParent(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w)
        return nullptr;
    if (w->style & WS_CHILD)
        return w->parent;
    // Only popups report their owner here; an overlapped window gives null even if it has one, and
    // GW_OWNER shows it.
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

// Moves the window without changing its style, so a caller that turns a top-level window into a
// child or back must change WS_CHILD itself. Returns the former parent, with the desktop standing
// for none.
HWND SetParent(HWND hwnd, HWND parentHandle) {
    auto w = FindOwn(hwnd, "SetParent");
    if (!w || IsDesktop(*w))
        return nullptr;
    HWND desktop = GetDesktopWindow();
    if (parentHandle == desktop)
        parentHandle = nullptr;
    // A window must not be placed under its own descendant, as every walk up the parents would
    // then run in a circle.
    if (parentHandle && (!FindOwn(parentHandle, "SetParent") || IsDescendant(hwnd, parentHandle))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND old = w->parent ? w->parent : desktop;
    bool visible = (w->style & WS_VISIBLE) != 0;
    if (visible)
        ShowWindow(hwnd, SW_HIDE);
    // Taken while the old parent still applies, so the window keeps its place on the screen. One
    // at 300, 200 under a parent with client origin 100, 50 ends up at 200, 150.
    RECT screen = WindowRectScreen(*w);
    // Must come before the parent changes, because the list to remove it from is chosen by
    // w->parent.
    Unlink(*w);
    w->parent = parentHandle;
    POINT origin{0, 0};
    if (auto p = Peek(parentHandle))
        origin = ClientOriginScreen(*p);
    int cw = screen.right - screen.left, ch = screen.bottom - screen.top;
    w->rect = RECT{screen.left - origin.x, screen.top - origin.y, screen.left - origin.x + cw,
                   screen.top - origin.y + ch};
    Link(*w, true);
    if (!parentHandle)
        EnsureSurface(w);
    if (visible)
        ShowWindow(hwnd, SW_SHOWNA);
    return old;
}

HWND GetAncestor(HWND hwnd, UINT kind) {
    auto w = Find(hwnd);
    if (!w || IsDesktop(*w))
        return nullptr;
    switch (kind) {
    case GA_PARENT:
        return (w->style & WS_CHILD) ? w->parent : GetDesktopWindow();
    case GA_ROOT:
        return RootOf(w)->handle;
    case GA_ROOTOWNER: {
        auto r = RootOf(w);
        // Climbs by parent to the root, then by owner, and so on until a root has no living owner.
        while (auto o = Peek(r->owner))
            r = RootOf(o);
        return r->handle;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) {
    return GetWindow(hwnd ? hwnd : GetDesktopWindow(), GW_CHILD);
}

HWND GetNextWindow(HWND hwnd, UINT relation) {
    return GetWindow(hwnd, relation);
}

HWND GetDesktopWindow() {
    EnsureDesktop();
    return TheCore().desktop;
}

namespace {

// Visits each child before its own children. False means that `proc` asked to stop and is passed
// up through all levels; a window that is gone counts as finished.
bool EnumChildren(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    auto p = Peek(parent);
    if (!p)
        return true;
    std::vector<HWND> children = p->children;
    for (HWND h : children) {
        // An earlier callback may have destroyed windows that are still in the copied list.
        if (!Peek(h))
            continue;
        if (!proc(h, lParam))
            return false;
        if (!EnumChildren(h, proc, lParam))
            return false;
    }
    return true;
}

} // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    if (proc == nullptr)
        return FALSE;
    // For the desktop or null this covers the top-level windows and everything below them.
    if (parent == nullptr || parent == GetDesktopWindow()) {
        std::vector<HWND> tops;
        {
            Core& c = TheCore();
            std::lock_guard guard(c.lock);
            // Copied so that the lock is free while `proc` runs, as it may create or destroy
            // windows.
            tops = c.topLevels;
        }
        for (HWND h : tops)
            if (Peek(h) && (!proc(h, lParam) || !EnumChildren(h, proc, lParam)))
                return FALSE;
        return TRUE;
    }
    return EnumChildren(parent, proc, lParam) ? TRUE : FALSE;
}

// Visits the thread's top-level windows only, not their children.
BOOL EnumThreadWindows(DWORD thread, WNDENUMPROC proc, LPARAM lParam) {
    if (proc == nullptr)
        return FALSE;
    std::vector<HWND> tops;
    {
        Core& c = TheCore();
        std::lock_guard guard(c.lock);
        for (HWND h : c.topLevels)
            if (auto w = c.table[HandleValue(h)]; w && w->thread && w->thread->id == thread)
                tops.push_back(h);
    }
    for (HWND h : tops)
        if (Peek(h) && !proc(h, lParam))
            return FALSE;
    return TRUE;
}

// Returns the first match from the front; a null argument matches anything. Class names ignore
// case or are given as an atom, while the title must match exactly and is read from the stored
// text without sending a message.
HWND FindWindow(const char* className, const char* windowName) {
    std::vector<HWND> tops;
    {
        Core& c = TheCore();
        std::lock_guard guard(c.lock);
        tops = c.topLevels;
    }
    for (HWND h : tops) {
        auto w = Peek(h);
        if (!w)
            continue;
        if (className &&
            (IS_INTRESOURCE(className) ? w->cls->atom != ATOM(reinterpret_cast<uintptr_t>(className))
                                       : !SameNoCase(w->cls->name, className)))
            continue;
        if (windowName && w->text != windowName)
            continue;
        return h;
    }
    return nullptr;
}

} // namespace plat
