/*
 * Registers a window class unless GetClassInfo already finds its name; then the result is 1 and
 * not an atom, so callers can rely only on zero meaning failure.
 */
#include "WinClass.h"

namespace toolbase {

plat::ATOM RegisterWindowClass(plat::HINSTANCE instance, const char* name, plat::UINT style,
                               plat::WNDPROC proc, plat::HBRUSH background) {
    plat::WNDCLASS known{};
    if (plat::GetClassInfo(instance, name, &known))
        return 1;
    plat::WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbClsExtra = 0;
    // Room for one pointer per window.
    wc.cbWndExtra = int(sizeof(void*));
    wc.hInstance = instance;
    wc.hCursor = plat::LoadCursor(nullptr, plat::IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return plat::RegisterClass(&wc);
}

} // namespace toolbase
