// CMenu over the menu calls, with temporaries for handles it does not own.
#include <platform/mfc/AfxApp.h>

#include <platform/base/Menu.h>

#include <memory>
#include <unordered_map>

namespace plat {

int AfxDispatchDepthOfThread();

namespace {

// Pairs a wrapper with whether it was made while a message was being dispatched. A partial free
// goes by that flag.
struct TemporaryMenu {
    std::unique_ptr<CMenu> menu;
    bool madeInDispatch;
};

// Held once per thread. The destructor clears the map at thread exit through Free, so the wrappers
// go away while the menus behind them stay.
struct MenuTemporaries {
    std::unordered_map<HMENU, TemporaryMenu> menus;
    void Free(bool all) {
        for (auto it = menus.begin(); it != menus.end();) {
            if (all || it->second.madeInDispatch) {
                it->second.menu->m_hMenu = nullptr; // a temporary never owns its menu
                it = menus.erase(it);
            } else {
                ++it;
            }
        }
    }
    ~MenuTemporaries() { Free(true); }
};

std::unordered_map<HMENU, TemporaryMenu>& TemporaryMenus() {
    thread_local MenuTemporaries temporaries;
    return temporaries.menus;
}

} // namespace

// With all false, only wrappers made during a dispatch go; the others stay until a call with true
// or the end of the thread. Only the calling thread's map is touched, and pointers FromHandle gave
// out for the dropped entries dangle afterwards.
void AfxFreeTemporaryMenus(bool all) {
    auto& menus = TemporaryMenus();
    for (auto it = menus.begin(); it != menus.end();) {
        if (all || it->second.madeInDispatch) {
            // Erasing runs ~CMenu, which would destroy the real menu if the handle were still set.
            it->second.menu->m_hMenu = nullptr;
            it = menus.erase(it);
        } else {
            ++it;
        }
    }
}

IMPLEMENT_DYNCREATE(CMenu, CObject)

CMenu::~CMenu() {
    // A CMenu owns the menu it holds. Call Detach first if the menu must outlive the object.
    DestroyMenu();
}

// Repeated calls with one handle on the same thread give the same object until it is freed. A null
// handle, or one that is not a menu, gives nullptr and adds no entry. The map owns the result, so
// callers must not delete it or keep it past the next free.
CMenu* CMenu::FromHandle(HMENU hMenu) {
    if (!hMenu || !::plat::IsMenu(hMenu))
        return nullptr;
    auto& menus = TemporaryMenus();
    auto it = menus.find(hMenu);
    if (it != menus.end())
        return it->second.menu.get();
    auto menu = std::make_unique<CMenu>();
    menu->m_hMenu = hMenu;
    // Taken before the move below empties the unique_ptr.
    CMenu* p = menu.get();
    menus.emplace(hMenu, TemporaryMenu{std::move(menu), AfxDispatchDepthOfThread() > 0});
    return p;
}

// Refuses a null handle, and refuses to overwrite a held menu, which would otherwise be lost
// undestroyed. On FALSE the caller still owns hMenu.
BOOL CMenu::Attach(HMENU hMenu) {
    if (!hMenu || m_hMenu)
        return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU hMenu = m_hMenu;
    m_hMenu = nullptr;
    return hMenu;
}

namespace {

// Takes ownership of a freshly made menu. If the CMenu already holds one, that one stays and the
// new menu is destroyed here instead of leaking; a null result from a failed creation is simply
// reported as FALSE.
BOOL AttachMadeMenu(CMenu& menu, HMENU made) {
    if (menu.Attach(made))
        return TRUE;
    if (made)
        ::plat::DestroyMenu(made);
    return FALSE;
}

} // namespace

BOOL CMenu::CreateMenu() {
    return AttachMadeMenu(*this, ::plat::CreateMenu());
}
BOOL CMenu::CreatePopupMenu() {
    return AttachMadeMenu(*this, ::plat::CreatePopupMenu());
}
BOOL CMenu::LoadMenu(LPCTSTR lpszResourceName) {
    // The first module of the resource chain that has the menu.
    HINSTANCE module = AfxFindResourceHandle(lpszResourceName, ResourceType::Menu);
    return AttachMadeMenu(*this, ::plat::LoadMenu(module, lpszResourceName));
}
BOOL CMenu::LoadMenu(UINT nIDResource) {
    // The id travels as the pointer value itself, so the string overload must not read its
    // argument as text.
    return LoadMenu(reinterpret_cast<LPCTSTR>(uintptr_t(nIDResource)));
}
BOOL CMenu::DestroyMenu() {
    // Detach clears the member before the menu goes, so a second call, or the destructor later,
    // finds null and does nothing.
    return m_hMenu ? BOOL(::plat::DestroyMenu(Detach())) : FALSE;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    return ::plat::AppendMenu(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    return ::plat::InsertMenu(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
    return ::plat::ModifyMenu(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
    return ::plat::DeleteMenu(m_hMenu, nPosition, nFlags);
}
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) {
    return ::plat::RemoveMenu(m_hMenu, nPosition, nFlags);
}
UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    return ::plat::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck);
}
UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    return ::plat::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable);
}
UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
    return ::plat::GetMenuState(m_hMenu, nID, nFlags);
}
int CMenu::GetMenuItemCount() const {
    return ::plat::GetMenuItemCount(m_hMenu);
}
UINT CMenu::GetMenuItemID(int nPos) const {
    return ::plat::GetMenuItemID(m_hMenu, nPos);
}
// Tries buffers of 256, 1024, 4096, 16384 and 65536. With 256, a result of 251 is taken as
// complete, while 252 or more might be cut and leads to another try with 1024. A failed call
// leaves rString empty and returns 0; text too long for the last size stays cut.
int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
    // The call reports only what it copied: grow until the text fits.
    for (int size = 256; size <= 65536; size *= 4) {
        char* buffer = rString.GetBuffer(size);
        int copied = ::plat::GetMenuString(m_hMenu, nIDItem, buffer, size, nFlags);
        rString.ReleaseBuffer(copied > 0 ? copied : 0);
        if (copied < size - 4)
            break; // a cut never splits a character, so a full buffer may stop a few bytes short
    }
    return rString.GetLength();
}
CMenu* CMenu::GetSubMenu(int nPos) const {
    // The result is a temporary from FromHandle, or nullptr when the item has no submenu.
    return FromHandle(::plat::GetSubMenu(m_hMenu, nPos));
}
BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
    return ::plat::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : nullptr, lpRect);
}

CMenu* CWnd::GetMenu() const {
    return CMenu::FromHandle(::plat::GetMenu(m_hWnd));
}
BOOL CWnd::SetMenu(CMenu* pMenu) {
    // A null pMenu takes the menu off the window. The CMenu passed in still holds its handle after
    // the call.
    return ::plat::SetMenu(m_hWnd, pMenu ? pMenu->m_hMenu : nullptr);
}

} // namespace plat
