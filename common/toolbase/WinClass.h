// What every window class of toolbase shares: registration in a caller's
// module and the state pointer kept in the window's first extra slot.
#pragma once

#include <platform/ui/Ui.h>

namespace toolbase {

// Nonzero at once when the module already knows the class; otherwise
// registers it with the arrow cursor and one pointer-sized extra slot and
// answers the class atom (0: failure).
plat::ATOM RegisterWindowClass(plat::HINSTANCE instance, const char* name, plat::UINT style,
                               plat::WNDPROC proc, plat::HBRUSH background);

// A system colour given as a class background.
inline plat::HBRUSH SysColorBackground(int index) {
    return reinterpret_cast<plat::HBRUSH>(uintptr_t(index + 1));
}

template <class State> State* WindowState(plat::HWND hwnd) {
    return reinterpret_cast<State*>(plat::GetWindowLongPtr(hwnd, 0));
}
inline void SetWindowState(plat::HWND hwnd, void* state) {
    plat::SetWindowLongPtr(hwnd, 0, reinterpret_cast<intptr_t>(state));
}

// Moves each side of the rectangle out by dx and dy (in for negative ones).
inline void InflateRect(RECT* r, int dx, int dy) {
    r->left -= dx;
    r->top -= dy;
    r->right += dx;
    r->bottom += dy;
}

// Invalidates the whole client area and paints it at once.
inline void RedrawNow(plat::HWND hwnd, bool erase = false) {
    plat::InvalidateRect(hwnd, nullptr, erase ? plat::TRUE : plat::FALSE);
    plat::UpdateWindow(hwnd);
}

} // namespace toolbase
