/*
 * Keeps menus in memory as vectors of items, with plain Menu pointers serving as handles. One
 * process-wide registry holds the set of live pointers and the lock that guards them. Calls that
 * take a handle look it up there first, so a stale or null handle yields a failure value instead
 * of being dereferenced. Item operations then resolve an entry by position or by command through
 * Locate and read or change it with the lock still held. A submenu is a menu of its own whose
 * handle sits in a parent item, and destroying the parent destroys it too.
 */
#include <platform/base/Menu.h>
#include <platform/base/Text.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace plat {

class Menu {
public:
    // The popup field is filled for MF_POPUP items and id for ordinary commands; a plain separator
    // has neither.
    struct Item {
        unsigned flags;
        unsigned id;
        std::string text;
        HMENU popup;
    };
    std::vector<Item> items;
};

namespace {

struct Menus {
    std::recursive_mutex lock;
    // A handle may be dereferenced only while it is in this set.
    std::set<Menu*> live;
};

Menus& TheMenus() {
    // Allocated once and not deleted, so menu calls made from static destructors at exit still
    // find a working registry.
    static Menus* menus = new Menus;
    return *menus;
}

// Runs `fn` on the menu under the registry lock when the handle is live.
template <typename Fn, typename R> R WithMenu(HMENU menu, R failure, Fn fn) {
    // The callback runs inside the lock, so no other thread can destroy the menu while it works. R
    // is deduced from the failure value, which is why GetSubMenu passes a typed HMENU(nullptr).
    Menus& m = TheMenus();
    std::lock_guard guard(m.lock);
    if (m.live.count(menu) == 0)
        return failure;
    return fn(*menu);
}

constexpr unsigned kKindBits = MF_SEPARATOR | MF_POPUP | MF_OWNERDRAW;
constexpr unsigned kStateBits =
    MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT | MF_MENUBREAK | MF_MENUBARBREAK;

// The menu and index an item reference names (by command, searching the
// submenus too), or {null, -1}. Under the registry lock.
std::pair<Menu*, long> Locate(Menu& menu, unsigned item, unsigned flags) {
    // A position refers to this menu alone, without a search of submenus. Separators and popups
    // can be reached this way but not by command.
    if (flags & MF_BYPOSITION)
        return item < menu.items.size() ? std::pair<Menu*, long>{&menu, long(item)}
                                        : std::pair<Menu*, long>{nullptr, -1};
    for (size_t i = 0; i < menu.items.size(); ++i) {
        const auto& it = menu.items[i];
        if (!(it.flags & (MF_SEPARATOR | MF_POPUP)) && it.id == item)
            return {&menu, long(i)};
    }
    // Submenus are searched only after all direct items, so a command found here wins over the
    // same id nested below. The live check skips a submenu that was destroyed through its own
    // handle while this item still names it.
    Menus& m = TheMenus();
    for (auto& it : menu.items)
        if ((it.flags & MF_POPUP) && m.live.count(it.popup))
            if (auto found = Locate(*it.popup, item, flags); found.first)
                return found;
    return {nullptr, -1};
}

HMENU NewMenu() {
    Menu* menu = new (std::nothrow) Menu;
    if (menu == nullptr)
        return nullptr;
    Menus& m = TheMenus();
    std::lock_guard guard(m.lock);
    m.live.insert(menu);
    return menu;
}

// Builds the stored form of an item. Bits outside the two masks, such as MF_BYPOSITION, only steer
// the call and are dropped. With MF_POPUP the id argument is really a submenu handle.
Menu::Item MakeItem(unsigned flags, uintptr_t id, const char* text) {
    unsigned kind = flags & kKindBits;
    Menu::Item item{kind | (flags & kStateBits), 0u, std::string(), nullptr};
    if (kind & MF_POPUP)
        item.popup = reinterpret_cast<HMENU>(id);
    else if (!(kind & MF_SEPARATOR))
        item.id = unsigned(id);
    if (!(kind & MF_SEPARATOR) && text)
        item.text = text;
    return item;
}

// The caller must hold the registry lock. The handle leaves the live set before the recursion, so
// a submenu reached twice is deleted once, and one already gone is passed over.
void DestroyLocked(Menus& m, HMENU menu) {
    if (m.live.erase(menu) == 0)
        return;
    for (auto& it : menu->items)
        if (it.flags & MF_POPUP)
            DestroyLocked(m, it.popup);
    delete menu;
}

} // namespace

HMENU CreateMenu() {
    return NewMenu();
}
HMENU CreatePopupMenu() {
    return NewMenu();
}

bool DestroyMenu(HMENU menu) {
    Menus& m = TheMenus();
    std::lock_guard guard(m.lock);
    if (m.live.count(menu) == 0)
        return false;
    DestroyLocked(m, menu);
    return true;
}

bool IsMenu(HMENU menu) {
    return WithMenu(menu, false, [](Menu&) { return true; });
}

bool InsertMenu(HMENU menu, unsigned item, unsigned flags, uintptr_t id, const char* text) {
    return WithMenu(menu, false, [&](Menu& m) {
        if ((flags & MF_POPUP) &&
            (!TheMenus().live.count(reinterpret_cast<HMENU>(id)) || reinterpret_cast<HMENU>(id) == menu))
            return false;
        Menu* target = &m;
        size_t at;
        if (flags & MF_BYPOSITION) {
            // A position past the end appends: with three items, position 7 becomes 3. An unknown
            // command, by contrast, makes the insertion fail.
            at = item < m.items.size() ? item : m.items.size();
        } else {
            auto found = Locate(m, item, MF_BYCOMMAND);
            if (!found.first)
                return false;
            // The command may lie in a submenu; the new item then goes in front of it there, not
            // into the top menu.
            target = found.first;
            at = size_t(found.second);
        }
        target->items.insert(target->items.begin() + long(at), MakeItem(flags, id, text));
        return true;
    });
}

bool AppendMenu(HMENU menu, unsigned flags, uintptr_t id, const char* text) {
    // The largest position is beyond the end of the vector, so InsertMenu clamps it to the end.
    return InsertMenu(menu, 0xFFFFFFFFu, flags | MF_BYPOSITION, id, text);
}

bool ModifyMenu(HMENU menu, unsigned item, unsigned flags, uintptr_t id, const char* text) {
    return WithMenu(menu, false, [&](Menu& m) {
        auto found = Locate(m, item, flags);
        if (!found.first)
            return false;
        // The entry is replaced whole, so a state bit such as MF_CHECKED survives only if the new
        // flags carry it.
        found.first->items[size_t(found.second)] = MakeItem(flags, id, text);
        return true;
    });
}

namespace {

bool Erase(HMENU menu, unsigned item, unsigned flags, bool destroySubmenu) {
    return WithMenu(menu, false, [&](Menu& m) {
        auto found = Locate(m, item, flags);
        if (!found.first)
            return false;
        auto& items = found.first->items;
        // A copy, because the erase invalidates references to this entry and its popup handle is
        // still needed afterwards.
        Menu::Item gone = items[size_t(found.second)];
        items.erase(items.begin() + found.second);
        if (destroySubmenu && (gone.flags & MF_POPUP))
            DestroyLocked(TheMenus(), gone.popup);
        return true;
    });
}

} // namespace

bool DeleteMenu(HMENU menu, unsigned item, unsigned flags) {
    return Erase(menu, item, flags, true);
}

// A detached submenu stays live, so the caller must attach it elsewhere or destroy it.
bool RemoveMenu(HMENU menu, unsigned item, unsigned flags) {
    return Erase(menu, item, flags, false);
}

int GetMenuItemCount(HMENU menu) {
    return WithMenu(menu, -1, [](Menu& m) { return int(m.items.size()); });
}

unsigned GetMenuItemID(HMENU menu, int position) {
    return WithMenu(menu, 0xFFFFFFFFu, [&](Menu& m) {
        if (position < 0 || size_t(position) >= m.items.size() ||
            (m.items[size_t(position)].flags & (MF_SEPARATOR | MF_POPUP)))
            return 0xFFFFFFFFu;
        return m.items[size_t(position)].id;
    });
}

HMENU GetSubMenu(HMENU menu, int position) {
    return WithMenu(menu, HMENU(nullptr), [&](Menu& m) {
        if (position < 0 || size_t(position) >= m.items.size() ||
            !(m.items[size_t(position)].flags & MF_POPUP))
            return HMENU(nullptr);
        return m.items[size_t(position)].popup;
    });
}

int GetMenuString(HMENU menu, unsigned item, char* out, int size, unsigned flags) {
    // Cleared before the lookup so that a dead handle or missing item still leaves an empty string
    // in the buffer.
    if (out != nullptr && size > 0)
        out[0] = '\0';
    return WithMenu(menu, 0, [&](Menu& m) {
        auto found = Locate(m, item, flags);
        if (!found.first || out == nullptr || size <= 0)
            return 0;
        return int(CopyTruncated(out, size_t(size), found.first->items[size_t(found.second)].text.c_str()));
    });
}

bool IsMenuSeparator(HMENU menu, int position) {
    return WithMenu(menu, false, [&](Menu& m) {
        return position >= 0 && size_t(position) < m.items.size() &&
               (m.items[size_t(position)].flags & MF_SEPARATOR) != 0;
    });
}

unsigned GetMenuState(HMENU menu, unsigned item, unsigned flags) {
    return WithMenu(menu, 0xFFFFFFFFu, [&](Menu& m) {
        auto found = Locate(m, item, flags);
        if (!found.first)
            return 0xFFFFFFFFu;
        const auto& it = found.first->items[size_t(found.second)];
        unsigned state = it.flags;
        // For a live submenu the result packs two values: flags in the low byte and the item
        // count, capped at 255, in the next. Three items contribute 0x300, and flags above the low
        // byte are left out.
        if ((it.flags & MF_POPUP) && TheMenus().live.count(it.popup))
            state = (state & 0xFF) | (unsigned(std::min<size_t>(it.popup->items.size(), 0xFF)) << 8);
        return state;
    });
}

namespace {

// Rewrites only the bits in mask and returns their former value. A masked bit missing from flags
// is cleared, which is how CheckMenuItem removes a check mark.
unsigned SetState(HMENU menu, unsigned item, unsigned flags, unsigned mask) {
    return WithMenu(menu, 0xFFFFFFFFu, [&](Menu& m) {
        auto found = Locate(m, item, flags);
        if (!found.first)
            return 0xFFFFFFFFu;
        auto& it = found.first->items[size_t(found.second)];
        unsigned old = it.flags & mask;
        it.flags = (it.flags & ~mask) | (flags & mask);
        return old;
    });
}

} // namespace

unsigned CheckMenuItem(HMENU menu, unsigned item, unsigned flags) {
    return SetState(menu, item, flags, MF_CHECKED);
}

unsigned EnableMenuItem(HMENU menu, unsigned item, unsigned flags) {
    return SetState(menu, item, flags, MF_GRAYED | MF_DISABLED);
}

} // namespace plat
