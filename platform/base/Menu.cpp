#include <platform/base/Menu.h>
#include <platform/base/Text.h>

#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace plat {

class Menu {
public:
    struct Item {
        unsigned flags;
        unsigned id;
        std::string text;
    };
    std::vector<Item> items;
};

namespace {

struct Menus {
    std::mutex lock;
    std::set<Menu*> live;
};

Menus& TheMenus() {
    static Menus* menus = new Menus;
    return *menus;
}

// Runs `fn` on the menu under the registry lock when the handle is live.
template <typename Fn, typename R> R WithMenu(HMENU menu, R failure, Fn fn) {
    Menus& m = TheMenus();
    std::lock_guard guard(m.lock);
    if (m.live.count(menu) == 0)
        return failure;
    return fn(*menu);
}

// The index an item reference names, or -1.
long IndexOf(const Menu& menu, unsigned item, unsigned flags) {
    if (flags & MF_BYPOSITION)
        return item < menu.items.size() ? long(item) : -1;
    for (size_t i = 0; i < menu.items.size(); ++i)
        if (!(menu.items[i].flags & MF_SEPARATOR) && menu.items[i].id == item)
            return long(i);
    return -1;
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
    if (m.live.erase(menu) == 0)
        return false;
    delete menu;
    return true;
}

bool IsMenu(HMENU menu) {
    return WithMenu(menu, false, [](Menu&) { return true; });
}

bool InsertMenu(HMENU menu, unsigned item, unsigned flags, unsigned id, const char* text) {
    return WithMenu(menu, false, [&](Menu& m) {
        size_t at;
        if (flags & MF_BYPOSITION) {
            at = item < m.items.size() ? item : m.items.size();
        } else {
            long found = IndexOf(m, item, MF_BYCOMMAND);
            if (found < 0)
                return false;
            at = size_t(found);
        }
        unsigned kind = flags & MF_SEPARATOR;
        m.items.insert(m.items.begin() + long(at),
                       Menu::Item{kind, kind ? 0u : id, (kind || !text) ? std::string() : std::string(text)});
        return true;
    });
}

bool AppendMenu(HMENU menu, unsigned flags, unsigned id, const char* text) {
    return InsertMenu(menu, 0xFFFFFFFFu, flags | MF_BYPOSITION, id, text);
}

bool DeleteMenu(HMENU menu, unsigned item, unsigned flags) {
    return WithMenu(menu, false, [&](Menu& m) {
        long at = IndexOf(m, item, flags);
        if (at < 0)
            return false;
        m.items.erase(m.items.begin() + at);
        return true;
    });
}

bool RemoveMenu(HMENU menu, unsigned item, unsigned flags) {
    return DeleteMenu(menu, item, flags);
}

int GetMenuItemCount(HMENU menu) {
    return WithMenu(menu, -1, [](Menu& m) { return int(m.items.size()); });
}

unsigned GetMenuItemID(HMENU menu, int position) {
    return WithMenu(menu, 0xFFFFFFFFu, [&](Menu& m) {
        if (position < 0 || size_t(position) >= m.items.size() ||
            (m.items[size_t(position)].flags & MF_SEPARATOR))
            return 0xFFFFFFFFu;
        return m.items[size_t(position)].id;
    });
}

int GetMenuString(HMENU menu, unsigned item, char* out, int size, unsigned flags) {
    if (out != nullptr && size > 0)
        out[0] = '\0';
    return WithMenu(menu, 0, [&](Menu& m) {
        long at = IndexOf(m, item, flags);
        if (at < 0 || out == nullptr || size <= 0)
            return 0;
        return int(CopyTruncated(out, size_t(size), m.items[size_t(at)].text.c_str()));
    });
}

bool IsMenuSeparator(HMENU menu, int position) {
    return WithMenu(menu, false, [&](Menu& m) {
        return position >= 0 && size_t(position) < m.items.size() &&
               (m.items[size_t(position)].flags & MF_SEPARATOR) != 0;
    });
}

} // namespace plat
