// The class registry: per module, case-insensitive names, with global
// classes seen from every module.
#include "Core.h"

#include <platform/base/LastError.h>
#include <platform/ui/Controls.h>

#include <cstring>

namespace plat::ui {

namespace {

// The atom the next registered class gets. RegisterClassEx changes it while holding the core lock.
ATOM g_nextClassAtom = 0xC000;

// An atom travels in the pointer argument itself, as a value that fits in 16 bits. Such a name
// must be recognised before anything reads through it. Null passes this test too, so callers check
// for null first.
bool NameIsAtom(const char* name) {
    return IS_INTRESOURCE(name);
}

// Accepts either form of class name: the atom RegisterClassEx returned, compared as a number, or
// text compared without case.
bool Matches(const WindowClass& c, const char* name) {
    if (NameIsAtom(name))
        return c.atom == ATOM(reinterpret_cast<uintptr_t>(name));
    return SameNoCase(c.name, name);
}

// Under the core lock: the module's class of that name, else a global one.
std::shared_ptr<WindowClass> Lookup(Core& c, const char* name, HINSTANCE instance) {
    // Holds the first global match while the search goes on, because a class owned by the asking
    // module wins wherever it stands in the list.
    std::shared_ptr<WindowClass> global;
    for (auto& cls : c.classes) {
        if (!Matches(*cls, name))
            continue;
        if (cls->instance == instance && !cls->global)
            return cls;
        if (cls->global && !global)
            global = cls;
    }
    if (global)
        return global;
    // A module-less request may take any module's class of that name.
    if (instance == nullptr)
        for (auto& cls : c.classes)
            if (Matches(*cls, name))
                return cls;
    return nullptr;
}

} // namespace

// The result shares ownership of the class, so it stays valid after the lock is released and even
// after UnregisterClass takes the class out of the registry. Null means not found, and no last
// error is set here.
std::shared_ptr<WindowClass> FindClass(const char* name, HINSTANCE instance) {
    if (name == nullptr)
        return nullptr;
    // The standard controls and the dialog class exist before anyone asks.
    RegisterStandardClasses();
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    return Lookup(c, name, instance);
}

} // namespace plat::ui

namespace plat {

using namespace ui;

// Adds a class and returns its atom, or 0 with the last error set. The new class must have a text
// name: the atom test comes before the look at the first character, since an atom is no address to
// read from.
ATOM RegisterClassEx(const WNDCLASSEX* wc) {
    if (wc == nullptr || wc->lpszClassName == nullptr || NameIsAtom(wc->lpszClassName) ||
        wc->lpszClassName[0] == 0 || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 || wc->cbClsExtra > 40000 ||
        wc->cbWndExtra > 40000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    bool global = (wc->style & CS_GLOBALCLASS) != 0;
    // A name may be used once per module, and a global class claims it for all of them. Modules A
    // and B can each hold a private "Panel", but while either exists a global "Panel" is refused,
    // and a global one blocks both private ones.
    for (auto& cls : c.classes)
        if (SameNoCase(cls->name, wc->lpszClassName) &&
            (cls->instance == wc->hInstance || cls->global || global)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    auto cls = std::make_shared<WindowClass>();
    cls->name = wc->lpszClassName;
    cls->atom = g_nextClassAtom++;
    // The 16-bit counter goes from 0xFFFF to 0, which means failure to callers, so it starts again
    // at 0xC000.
    if (g_nextClassAtom == 0)
        g_nextClassAtom = 0xC000;
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    // One zeroed block for the class as a whole, reached by byte offset through GetClassLongPtr
    // and SetClassLongPtr. windowExtra is just a size.
    cls->classExtra.assign(size_t(wc->cbClsExtra), 0);
    cls->windowExtra = wc->cbWndExtra;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->smallIcon = wc->hIconSm;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    // A menu is named by number or by text, and at most one of menuId and menuName gets set.
    // Readers test menuId first and take 0 to mean that the text applies.
    if (wc->lpszMenuName && IS_INTRESOURCE(wc->lpszMenuName))
        cls->menuId = reinterpret_cast<uintptr_t>(wc->lpszMenuName);
    else if (wc->lpszMenuName)
        cls->menuName = wc->lpszMenuName;
    cls->global = global;
    c.classes.push_back(cls);
    return cls->atom;
}

ATOM RegisterClass(const WNDCLASS* wc) {
    if (wc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The values are matched by position, so they must follow the member order of WNDCLASSEX. The
    // last one is the small icon, which WNDCLASS lacks. Checks of the contents are left to
    // RegisterClassEx.
    WNDCLASSEX ex{sizeof(WNDCLASSEX), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                  wc->cbWndExtra,     wc->hInstance,    wc->hIcon,         wc->hCursor,
                  wc->hbrBackground,  wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassEx(&ex);
}

// Takes a name or an atom. A private class must belong to the given instance, while a global one
// can be removed with any instance. Unlike Lookup, a null instance does not widen the search to
// other modules.
BOOL UnregisterClass(const char* className, HINSTANCE instance) {
    if (className == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    for (size_t i = 0; i < c.classes.size(); ++i) {
        auto& cls = c.classes[i];
        if (!Matches(*cls, className) || (cls->instance != instance && !cls->global))
            continue;
        // A class with windows stays registered, and the search ends here instead of trying later
        // entries.
        if (cls->windows > 0) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
        // The erase ends the life of the reference cls, so nothing may use it afterwards. Holders
        // of their own shared pointer keep the class.
        c.classes.erase(c.classes.begin() + long(i));
        return TRUE;
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

namespace {

// The class name and a text menu name are passed as pointers into the class object, not as copies,
// so they are good only while that object lives. cbSize is left as the caller had it.
void FillInfo(const WindowClass& cls, WNDCLASSEX* wc) {
    wc->style = cls.style;
    wc->lpfnWndProc = cls.proc;
    wc->cbClsExtra = int(cls.classExtra.size());
    wc->cbWndExtra = cls.windowExtra;
    wc->hInstance = cls.instance;
    wc->hIcon = cls.icon;
    wc->hCursor = cls.cursor;
    wc->hbrBackground = cls.background;
    wc->lpszMenuName = cls.menuId ? reinterpret_cast<const char*>(cls.menuId)
                                  : (cls.menuName.empty() ? nullptr : cls.menuName.c_str());
    wc->lpszClassName = cls.name.c_str();
    wc->hIconSm = cls.smallIcon;
}

} // namespace

BOOL GetClassInfoEx(HINSTANCE instance, const char* className, WNDCLASSEX* wc) {
    auto cls = FindClass(className, instance);
    if (!cls || wc == nullptr) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    FillInfo(*cls, wc);
    // The atom doubles as the true result: it is nonzero but not equal to TRUE, so callers should
    // test for nonzero.
    return cls->atom;
}

BOOL GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* wc) {
    WNDCLASSEX ex{};
    if (wc == nullptr || !GetClassInfoEx(instance, className, &ex))
        return FALSE;
    *wc = WNDCLASS{ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
                   ex.hIcon, ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
    return TRUE;
}

int GetClassName(HWND hwnd, char* out, int size) {
    auto w = Find(hwnd);
    if (!w || out == nullptr || size <= 0)
        return 0;
    // A window without a class answers with the name Windows gives the desktop window's class.
    std::string name = w->cls ? w->cls->name : "#32769";
    // One byte is kept back for the terminator, which the returned length does not count.
    size_t n = Utf8Cut(name, size_t(size - 1));
    std::memcpy(out, name.data(), n);
    out[n] = 0;
    return int(n);
}

// Negative GCL constants pick a field of the class, and an index from 0 up is a byte offset into
// the class's extra bytes. For GCLP_MENUNAME the answer is the numeric id if there is one, else
// the address of the text held in the class.
uintptr_t GetClassLongPtr(HWND hwnd, int index) {
    auto w = Find(hwnd);
    if (!w || !w->cls)
        return 0;
    const WindowClass& c = *w->cls;
    switch (index) {
    case GCLP_MENUNAME:
        return c.menuId ? c.menuId : reinterpret_cast<uintptr_t>(c.menuName.c_str());
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<uintptr_t>(c.background);
    case GCLP_HCURSOR:
        return reinterpret_cast<uintptr_t>(c.cursor);
    case GCLP_HICON:
        return reinterpret_cast<uintptr_t>(c.icon);
    case GCLP_HMODULE:
        return reinterpret_cast<uintptr_t>(c.instance);
    case GCL_CBWNDEXTRA:
        return uintptr_t(c.windowExtra);
    case GCL_CBCLSEXTRA:
        return c.classExtra.size();
    case GCLP_WNDPROC:
        return reinterpret_cast<uintptr_t>(c.proc);
    case GCL_STYLE:
        return c.style;
    case GCW_ATOM:
        return c.atom;
    default:
        break;
    }
    // The whole value must fit: with 16 extra bytes and 8-byte values, offset 8 is the last one
    // accepted. The sign is tested first because a negative index would turn into a huge size_t.
    // memcpy allows offsets that are not aligned.
    if (index >= 0 && size_t(index) + sizeof(uintptr_t) <= c.classExtra.size()) {
        uintptr_t v;
        std::memcpy(&v, c.classExtra.data() + index, sizeof v);
        return v;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

// Changes the class itself, so the new value is seen through each window that shares it. Menu
// name, module, atom and the two extra sizes have no case here; their negative indexes fail the
// range test and end in ERROR_INVALID_INDEX.
uintptr_t SetClassLongPtr(HWND hwnd, int index, intptr_t value) {
    auto w = Find(hwnd);
    if (!w || !w->cls)
        return 0;
    WindowClass& c = *w->cls;
    // Read before the switch overwrites the field, since the previous value is the result.
    uintptr_t old = GetClassLongPtr(hwnd, index);
    switch (index) {
    case GCLP_HBRBACKGROUND:
        c.background = reinterpret_cast<HBRUSH>(value);
        return old;
    case GCLP_HCURSOR:
        c.cursor = reinterpret_cast<HCURSOR>(value);
        return old;
    case GCLP_HICON:
        c.icon = reinterpret_cast<HICON>(value);
        return old;
    case GCLP_WNDPROC:
        c.proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GCL_STYLE:
        c.style = UINT(value);
        return old;
    default:
        break;
    }
    if (index >= 0 && size_t(index) + sizeof(uintptr_t) <= c.classExtra.size()) {
        std::memcpy(c.classExtra.data() + index, &value, sizeof value);
        return old;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

} // namespace plat
