// Menu bars, the system menu, popup menus through the responder, menu
// resources and accelerators.
#include "Core.h"

#include <platform/base/LastError.h>
#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Menu.h>
#include <platform/ui/Metrics.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace plat::ui {

namespace {

// Runs menus by asking a registered responder which command was chosen and turning the answer into
// window messages. The answer is checked against the menu, 0 stands for a dismissal, and the owner
// gets the usual init, select and uninit messages around the question. Mouse and keyboard requests
// come in through DefSysCommand, programs come in through TrackPopupMenu, and chosen commands are
// posted rather than sent. The responder and the cached system menus share one lock, which is not
// held while the responder runs. Menu and accelerator resources are checked for size and then
// copied into menus and tables of their own.
struct MenuGlobals {
    std::mutex lock;
    PopupMenuResponder responder;
    // One entry at most per window: GetSystemMenu adds it on first request, and a revert or
    // DestroyWindowMenus removes it and destroys the menu.
    std::vector<std::pair<HWND, HMENU>> systemMenus;
};

// Allocated once and not deleted, so it stays usable while other static objects are torn down at
// exit.
MenuGlobals& Menus() {
    static MenuGlobals* g = new MenuGlobals;
    return *g;
}

// Reads by position, so it also works for popup items that have no command id. The result holds at
// most 255 characters.
std::string ItemText(HMENU menu, int pos) {
    char text[256];
    GetMenuString(menu, unsigned(pos), text, sizeof text, MF_BYPOSITION);
    return text;
}

UINT DefaultPopupAnswer(const PopupMenuRequest& request) {
    std::fprintf(stderr, "popup menu of %d items dismissed (no responder)\n", GetMenuItemCount(request.menu));
    return 0;
}

UINT AskResponder(const PopupMenuRequest& request) {
    // The responder is copied under the lock and called after its release. It may therefore call
    // SetPopupMenuResponder or GetSystemMenu, which take the same non-recursive mutex.
    PopupMenuResponder responder;
    {
        MenuGlobals& g = Menus();
        std::lock_guard guard(g.lock);
        responder = g.responder;
    }
    return responder ? responder(request) : DefaultPopupAnswer(request);
}

// The chain of submenus from `menu` down to the one holding command `id`.
bool PathTo(HMENU menu, UINT id, std::vector<std::pair<HMENU, int>>& path) {
    // Depth-first search that keeps in `path` only the steps leading to the hit. A command
    // directly in `menu` succeeds with an empty path; one inside the submenu at position 3 leaves
    // the single step {submenu, 3}.
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            path.push_back({sub, i});
            if (PathTo(sub, id, path))
                return true;
            // Undoes the step into a submenu without the command, so on failure `path` is as it
            // was on entry.
            path.pop_back();
        } else if (!IsMenuSeparator(menu, i) && GetMenuItemID(menu, i) == id) {
            return true;
        }
    }
    return false;
}

// The enabled flags are a snapshot of the style at the time of the call. GetSystemMenu keeps the
// result, so the entries are rebuilt only after a revert.
HMENU MakeSystemMenu(const Window& w) {
    HMENU m = CreatePopupMenu();
    struct Entry {
        WPARAM command;
        const char* text;
        bool enabled;
    };
    bool sizable = (w.style & WS_THICKFRAME) != 0;
    // For a maximized window Restore is enabled while Move, Size and Maximize are grayed; Minimize
    // depends on its box style alone.
    const Entry entries[] = {
        {SC_RESTORE, "&Restore", (w.style & (WS_MAXIMIZE | WS_MINIMIZE)) != 0},
        {SC_MOVE, "&Move", !(w.style & WS_MAXIMIZE)},
        {SC_SIZE, "&Size", sizable && !(w.style & WS_MAXIMIZE)},
        {SC_MINIMIZE, "Mi&nimize", (w.style & WS_MINIMIZEBOX) != 0},
        {SC_MAXIMIZE, "Ma&ximize", (w.style & WS_MAXIMIZEBOX) && !(w.style & WS_MAXIMIZE)},
    };
    for (const auto& e : entries)
        AppendMenu(m, MF_STRING | (e.enabled ? MF_ENABLED : MF_GRAYED), e.command, e.text);
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    // The class is tested first because the desktop window is made without one.
    bool noClose = w.cls && (w.cls->style & CS_NOCLOSE);
    AppendMenu(m, MF_STRING | (noClose ? MF_GRAYED : MF_ENABLED) | MF_DEFAULT, SC_CLOSE, "&Close\tAlt+F4");
    return m;
}

// Returns the chosen command, or 0 when dismissed, unknown or disabled. It sends only the
// notifications; turning the id into WM_COMMAND or WM_SYSCOMMAND is left to the caller.
UINT RunPopup(HMENU menu, UINT flags, POINT pt, HWND owner, bool systemMenu, bool menuLoop = true) {
    // The shared pointer keeps the window object alive even if one of the handlers below destroys
    // the window.
    auto w = Peek(owner);
    if (!w || !IsMenu(menu))
        return 0;
    bool notify = !(flags & TPM_NONOTIFY);
    if (menuLoop)
        Deliver(w, WM_ENTERMENULOOP, TRUE, 0);
    // Sent before the responder is asked, so that the owner can fill the menu or change its items
    // first. The high word of lParam tells a system menu from others.
    if (notify)
        Deliver(w, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, systemMenu ? 1 : 0));
    UINT id = AskResponder(PopupMenuRequest{owner, menu, pt, flags, systemMenu});
    // Each submenu on the way to the command gets its init message too, as if the user had opened
    // them one after another.
    std::vector<std::pair<HMENU, int>> path;
    bool valid = id != 0 && PathTo(menu, id, path);
    if (valid && notify)
        for (const auto& step : path)
            Deliver(w, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(step.first), MAKELPARAM(step.second, 0));
    if (valid) {
        // The state is read after the init messages because their handlers may have grayed,
        // enabled or removed the command. 0xFFFFFFFF means that the id is not in the menu.
        UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
        valid = state != 0xFFFFFFFFu && !(state & (MF_GRAYED | MF_DISABLED));
    }
    if (id && !valid)
        std::fprintf(stderr, "popup menu: %u is no enabled command of the menu; dismissed\n", id);
    if (!valid)
        id = 0;
    if (notify) {
        if (id)
            Deliver(w, WM_MENUSELECT, MAKEWPARAM(int(id), 0), reinterpret_cast<LPARAM>(menu));
        // A high word of 0xFFFF with a null menu is the standard sign that the menu has closed; it
        // follows a dismissal as well as a choice.
        Deliver(w, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        Deliver(w, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    }
    if (menuLoop)
        Deliver(w, WM_EXITMENULOOP, TRUE, 0);
    return id;
}

// The menu-bar item under a screen point, -1 for none.
int MenuBarItemAt(const Window& w, POINT screen, HDC dc);

struct BarItem {
    int position;
    RECT rect; // window coordinates
};

// Lays items out from left to right, each as wide as its text plus 12. With bar.left 4 and texts
// 30 and 40 wide, the items span 4 to 46 and 46 to 98. Painting and hit testing both use this, so
// `dc` must have the same font selected in both cases or clicks miss the drawn items.
std::vector<BarItem> LayoutMenuBar(const Window& w, HDC dc, const RECT& bar) {
    std::vector<BarItem> out;
    int n = GetMenuItemCount(w.menu);
    int x = bar.left;
    for (int i = 0; i < n; ++i) {
        std::string text = ItemText(w.menu, i);
        RECT calc{0, 0, 0, 0};
        DrawText(dc, text.c_str(), int(text.size()), &calc, DT_CALCRECT | DT_SINGLELINE);
        int width = (calc.right - calc.left) + 12;
        out.push_back(BarItem{i, RECT{x, bar.top, x + width, bar.bottom}});
        x += width;
    }
    return out;
}

int MenuBarItemAt(const Window& w, POINT screen, HDC dc) {
    // The layout is in window coordinates, so the screen point is shifted by the window's top left
    // corner first.
    RECT wr = WindowRectScreen(w);
    POINT p{screen.x - wr.left, screen.y - wr.top};
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    auto items = LayoutMenuBar(w, dc, MenuBarRect(w));
    SelectObject(dc, old);
    // Right and bottom edges are exclusive, so a point on the border of two items belongs to the
    // right one only.
    for (const auto& it : items)
        if (p.x >= it.rect.left && p.x < it.rect.right && p.y >= it.rect.top && p.y < it.rect.bottom)
            return it.position;
    return -1;
}

// Returns the lower-case character after the first single '&', or 0 if there is none. A double '&'
// is a literal one and is skipped: "Save && E&xit" gives 'x'. An '&' at the very end marks
// nothing.
char Mnemonic(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&') {
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            char c = text[i + 1];
            return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
    return 0;
}

// Opens the bar item at `position`. An item with a submenu goes to the responder, one without is
// itself the command. WM_COMMAND is posted after WM_EXITMENULOOP, so its handler runs later from
// the message loop, outside menu mode.
void OpenBarItem(const std::shared_ptr<Window>& w, int position) {
    HMENU bar = w->menu;
    Deliver(w, WM_ENTERMENULOOP, FALSE, 0);
    Deliver(w, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    UINT id = 0;
    if (HMENU sub = GetSubMenu(bar, position)) {
        Deliver(w, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(position, 0));
        id = AskResponder(PopupMenuRequest{w->handle, sub, POINT{0, 0}, 0, false});
        std::vector<std::pair<HMENU, int>> path;
        bool valid = id && PathTo(sub, id, path);
        for (const auto& step : path)
            if (valid)
                Deliver(w, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(step.first),
                        MAKELPARAM(step.second, 0));
        // Read after the init messages, so changes made by their handlers decide whether the
        // command counts.
        UINT state = valid ? GetMenuState(sub, id, MF_BYCOMMAND) : 0xFFFFFFFFu;
        if (!valid || (state & (MF_GRAYED | MF_DISABLED)))
            id = 0;
        Deliver(w, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        Deliver(w, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(sub), 0);
    } else {
        // By position, since the item's id is not known yet; grayed items and separators choose
        // nothing.
        UINT state = GetMenuState(bar, unsigned(position), MF_BYPOSITION);
        if (!(state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)))
            id = GetMenuItemID(bar, position);
    }
    Deliver(w, WM_EXITMENULOOP, FALSE, 0);
    // 0xFFFFFFFF is what GetMenuItemID gives for an item without a command id.
    if (id && id != 0xFFFFFFFFu)
        PostMessage(w->handle, WM_COMMAND, MAKEWPARAM(int(id), 0), 0);
}

// The choice comes back as a posted WM_SYSCOMMAND with the point in lParam. A window without a
// system menu gets no messages at all.
void OpenSystemMenu(const std::shared_ptr<Window>& w, POINT pt) {
    HMENU sys = GetSystemMenu(w->handle, FALSE);
    if (!sys)
        return;
    Deliver(w, WM_INITMENU, reinterpret_cast<WPARAM>(sys), 0);
    UINT id = RunPopup(sys, 0, pt, w->handle, true);
    if (id)
        PostMessage(w->handle, WM_SYSCOMMAND, id, MAKELPARAM(pt.x, pt.y));
}

} // namespace

LRESULT DefSysCommand(const std::shared_ptr<Window>& w, WPARAM command, LPARAM lParam) {
    // Sizing and menu commands act on the top-level window even if a child got the message; only
    // SC_CLOSE goes to `w` itself.
    auto root = RootOf(w);
    // The low four bits are not part of the command; for SC_MOUSEMENU they carry the hit-test code
    // read below.
    switch (command & 0xFFF0) {
    case SC_CLOSE:
        if (!(w->cls && (w->cls->style & CS_NOCLOSE)))
            Deliver(w, WM_CLOSE, 0, 0);
        return 0;
    case SC_MINIMIZE:
        ShowWindow(root->handle, SW_MINIMIZE);
        return 0;
    case SC_MAXIMIZE:
        ShowWindow(root->handle, SW_MAXIMIZE);
        return 0;
    case SC_RESTORE:
        ShowWindow(root->handle, SW_RESTORE);
        return 0;
    case SC_KEYMENU: {
        char ch = char(lParam & 0xFF);
        // Alt+Space: the system menu opens at the window's top left corner.
        if (ch == ' ') {
            RECT r = WindowRectScreen(*root);
            OpenSystemMenu(root, POINT{r.left, r.top});
            return 0;
        }
        if (!HasMenuBar(*root))
            return 0;
        int n = GetMenuItemCount(root->menu);
        // Mnemonic returns lower case, so the typed letter is folded the same way. A character of
        // 0 means that no letter was given, and the loop then opens the first item.
        char want = (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch;
        for (int i = 0; i < n; ++i)
            if (ch == 0 || Mnemonic(ItemText(root->menu, i)) == want) {
                OpenBarItem(root, i);
                return 0;
            }
        return 0;
    }
    case SC_MOUSEMENU: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if ((command & 0x000F) == WPARAM(HTSYSMENU)) {
            OpenSystemMenu(root, pt);
            return 0;
        }
        if (!HasMenuBar(*root))
            return 0;
        // The DC is needed only to measure the item texts and is released before the menu opens,
        // so it is not held while handlers run.
        HDC dc = GetWindowDC(root->handle);
        int item = dc ? MenuBarItemAt(*root, pt, dc) : -1;
        if (dc)
            ReleaseDC(root->handle, dc);
        if (item >= 0)
            OpenBarItem(root, item);
        return 0;
    }
    default:
        return 0;
    }
}

void DrawMenuBar(HDC hdc, const Window& w, const RECT& bar) {
    FillRect(hdc, &bar, GetSysColorBrush(COLOR_MENU));
    HGDIOBJ old = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(hdc, TRANSPARENT);
    for (const auto& it : LayoutMenuBar(w, hdc, bar)) {
        // Looked up by position because bar items that open a submenu have no command id to search
        // for.
        UINT state = GetMenuState(w.menu, unsigned(it.position), MF_BYPOSITION);
        SetTextColor(hdc, GetSysColor((state & (MF_GRAYED | MF_DISABLED)) ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
        std::string text = ItemText(w.menu, it.position);
        RECT r = it.rect;
        DrawText(hdc, text.c_str(), int(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SelectObject(hdc, old);
}

// Called from FinalDestroy. Only a top-level window owns a menu bar. The caller must not hold the
// menu lock, as it is taken here.
void DestroyWindowMenus(Window& w) {
    if (!(w.style & WS_CHILD) && w.menu) {
        DestroyMenu(w.menu);
        w.menu = nullptr;
    }
    MenuGlobals& g = Menus();
    std::lock_guard guard(g.lock);
    auto& list = g.systemMenus;
    for (auto it = list.begin(); it != list.end();)
        if (it->first == w.handle) {
            DestroyMenu(it->second);
            it = list.erase(it);
        } else {
            ++it;
        }
}

} // namespace plat::ui

namespace plat {

using namespace ui;

namespace {

// Reads one level of a menu resource into `menu`; false when the data
// ends before the level is closed or nests too deep.
bool ReadLevel(const MenuResourceItem* items, size_t count, size_t& at, HMENU menu, int depth) {
    // Limits recursion on malformed data. The top level has depth 0, so up to 17 levels are
    // accepted.
    if (depth > 16)
        return false;
    while (at < count) {
        // `at` is shared by all levels: when a submenu returns, it already points behind that
        // submenu's last item, and this level goes on from there.
        const MenuResourceItem& item = items[at++];
        // MF_END only marks the last item of a level in the data, so it is kept out of the flags
        // given to AppendMenu.
        unsigned flags = item.flags & ~MF_END;
        bool last = (item.flags & MF_END) != 0;
        if (flags & MF_POPUP) {
            // Until AppendMenu succeeds, the submenu belongs to this function and must be
            // destroyed on failure; afterwards it goes with its parent menu.
            HMENU sub = CreatePopupMenu();
            if (!sub || !ReadLevel(items, count, at, sub, depth + 1) ||
                !AppendMenu(menu, flags, reinterpret_cast<uintptr_t>(sub), item.text)) {
                DestroyMenu(sub);
                return false;
            }
        } else {
            AppendMenu(menu, flags, item.id, item.text);
        }
        if (last)
            return true;
    }
    return false;
}

} // namespace

// All or nothing: if the data is malformed, the part already built is destroyed. Items behind the
// end of the top level are ignored.
HMENU LoadMenuIndirect(const MenuResourceItem* items, size_t count) {
    if (!items || count == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    HMENU menu = CreateMenu();
    size_t at = 0;
    if (!ReadLevel(items, count, at, menu, 0)) {
        DestroyMenu(menu);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return menu;
}

HMENU LoadMenu(HINSTANCE instance, const char* name) {
    const ResourceEntry* e = IS_INTRESOURCE(name) ? FindResource(instance, ResourceType::Menu,
                                                                 unsigned(reinterpret_cast<uintptr_t>(name)))
                                                  : FindResource(instance, ResourceType::Menu, name);
    if (!e) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The size must be a whole number of items. An empty resource passes here and is rejected by
    // LoadMenuIndirect for its count of 0.
    if (!e->data || e->size % sizeof(MenuResourceItem) != 0) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return LoadMenuIndirect(static_cast<const MenuResourceItem*>(e->data),
                            e->size / sizeof(MenuResourceItem));
}

HMENU GetMenu(HWND hwnd) {
    auto w = Find(hwnd);
    return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    auto w = FindOwn(hwnd, "SetMenu");
    if (!w || (w->style & WS_CHILD))
        return FALSE;
    // Null is allowed and takes the bar away.
    if (menu && !IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // The former menu is not destroyed, and the window no longer refers to it, so it is the
    // caller's to destroy.
    w->menu = menu;
    // The bar takes room from the client area, so the frame has to be worked out again; position,
    // size and z-order stay.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) {
    auto w = FindOwn(hwnd, "DrawMenuBar");
    if (!w)
        return FALSE;
    if (HasMenuBar(*w) && VisibleChain(*w))
        InvalidateWindow(w, nullptr, false, true, false);
    return TRUE;
}

// The menu is built on first request and kept, so changes a program makes to it last. A revert
// destroys it and returns null; the next plain call builds a new one.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    auto w = FindOwn(hwnd, "GetSystemMenu");
    if (!w)
        return nullptr;
    MenuGlobals& g = Menus();
    std::lock_guard guard(g.lock);
    auto& list = g.systemMenus;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == hwnd; });
    if (revert) {
        if (it != list.end()) {
            DestroyMenu(it->second);
            list.erase(it);
        }
        return nullptr;
    }
    if (it != list.end())
        return it->second;
    if (!(w->style & WS_SYSMENU))
        return nullptr;
    HMENU m = MakeSystemMenu(*w);
    list.push_back({hwnd, m});
    return m;
}

// Returns the former responder so that a caller can put it back. An empty one makes popups end as
// dismissed.
PopupMenuResponder SetPopupMenuResponder(PopupMenuResponder responder) {
    MenuGlobals& g = Menus();
    std::lock_guard guard(g.lock);
    std::swap(g.responder, responder);
    return responder;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!FindOwn(owner, "TrackPopupMenu"))
        return FALSE;
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    UINT id = RunPopup(menu, flags, POINT{x, y}, owner, false);
    // With this flag the result is the command itself, 0 for a dismissal, and no WM_COMMAND is
    // posted. Without it the result is TRUE even if nothing was chosen.
    if (flags & TPM_RETURNCMD)
        return BOOL(id);
    if (id)
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(int(id), 0), 0);
    return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void*) {
    return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

// ---- accelerators ----

struct HACCEL__ {
    // Order matters: TranslateAccelerator takes the first entry that matches.
    std::vector<ACCEL> entries;
};

namespace {

struct AccelTables {
    std::mutex lock;
    std::vector<HACCEL> live;
};

AccelTables& Tables() {
    static AccelTables* t = new AccelTables;
    return *t;
}

// Compares the pointer without following it, so a destroyed table can be refused instead of read.
bool LiveTable(HACCEL table) {
    AccelTables& t = Tables();
    std::lock_guard guard(t.lock);
    return std::find(t.live.begin(), t.live.end(), table) != t.live.end();
}

bool CommandGrayed(HWND hwnd, WORD cmd) {
    HMENU menu = GetMenu(hwnd);
    if (!menu)
        return false;
    UINT state = GetMenuState(menu, cmd, MF_BYCOMMAND);
    // The missing value must be tested first: it has all bits set and would otherwise read as
    // grayed. A command that is not in the menu bar counts as enabled.
    return state != 0xFFFFFFFFu && (state & (MF_GRAYED | MF_DISABLED));
}

} // namespace

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    if (!entries || count <= 0 || count > 0x7FFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* table = new HACCEL__{std::vector<ACCEL>(entries, entries + count)};
    AccelTables& t = Tables();
    std::lock_guard guard(t.lock);
    t.live.push_back(table);
    return table;
}

// Each call makes a new table, which lasts until DestroyAcceleratorTable.
HACCEL LoadAccelerators(HINSTANCE instance, const char* name) {
    const ResourceEntry* e = IS_INTRESOURCE(name) ? FindResource(instance, ResourceType::Accelerator,
                                                                 unsigned(reinterpret_cast<uintptr_t>(name)))
                                                  : FindResource(instance, ResourceType::Accelerator, name);
    if (!e) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (!e->data || e->size == 0 || e->size % sizeof(ACCEL) != 0) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return CreateAcceleratorTable(static_cast<const ACCEL*>(e->data), int(e->size / sizeof(ACCEL)));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    AccelTables& t = Tables();
    // Lookup, removal and delete happen under one lock, so of two calls for the same table only
    // one deletes it.
    std::lock_guard guard(t.lock);
    auto it = std::find(t.live.begin(), t.live.end(), table);
    if (it == t.live.end())
        return FALSE;
    t.live.erase(it);
    delete table;
    return TRUE;
}

// Returns 1 when the message was used up by an accelerator, and the caller should then not
// dispatch it.
int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg) {
    if (!msg || !LiveTable(table)) {
        if (msg)
            SetLastError(ERROR_INVALID_ACCEL_HANDLE);
        return 0;
    }
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !chr)
        return 0;
    BYTE held = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000)
        held |= FSHIFT;
    if (GetKeyState(VK_CONTROL) & 0x8000)
        held |= FCONTROL;
    if (GetKeyState(VK_MENU) & 0x8000)
        held |= FALT;
    // Key messages match only virtual-key entries, character messages only the others. Virtual
    // keys need exactly the same modifiers: Ctrl+Shift+S does not trigger an entry for Ctrl+S.
    for (const ACCEL& a : table->entries) {
        bool virt = (a.fVirt & FVIRTKEY) != 0;
        if (virt != key || a.key != WORD(msg->wParam))
            continue;
        if (virt && (a.fVirt & (FSHIFT | FCONTROL | FALT)) != held)
            continue;
        // For characters only Alt is compared, since Shift and Ctrl have already shaped the
        // character itself.
        if (!virt && bool(a.fVirt & FALT) != bool(held & FALT))
            continue;
        // A grayed command is not sent, but the key still counts as handled. The high word 1 tells
        // the receiver that the command came from an accelerator.
        if (!CommandGrayed(hwnd, a.cmd))
            SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

} // namespace plat
