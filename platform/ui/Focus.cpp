// Focus, activation, capture and the enabled state, with the platform's
// message orders: the window losing something hears of it first and is
// told who gains it.
#include "Core.h"

#include <platform/base/LastError.h>

#include <algorithm>

namespace plat::ui {

namespace {

// The swap happens under the core lock and the lock is released on return, so callers can deliver
// messages about the change without holding it.
HWND Exchange(HWND& slot, HWND value) {
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    HWND old = slot;
    slot = value;
    return old;
}

HWND Read(const HWND& slot) {
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    return slot;
}

WPARAM ActivateParam(WORD how, HWND hwnd) {
    return MAKEWPARAM(how, IsIconic(hwnd) ? 1 : 0);
}

} // namespace

// The active slot is changed before anything is delivered, so a handler that asks sees the new
// window. Handlers may activate or destroy windows themselves, which is why the state is read
// again after each delivery. A null hwnd leaves no window active.
void Activate(HWND hwnd, WORD how) {
    Core& c = TheCore();
    HWND old = Read(c.active);
    if (old == hwnd)
        return;
    Exchange(c.active, hwnd);
    if (auto o = Peek(old)) {
        Deliver(o, WM_NCACTIVATE, FALSE, 0);
        Deliver(o, WM_ACTIVATE, ActivateParam(WA_INACTIVE, old), LPARAM(HandleValue(hwnd)));
        // With no window taking over, focus inside the old one is dropped too.
        if (!hwnd && IsDescendant(old, GetFocus()))
            SetFocus(nullptr);
    }
    auto w = Peek(hwnd);
    // The old window's handlers may have destroyed hwnd or activated another window; this call
    // then stops, so the later activation stands.
    if (!w || Read(c.active) != hwnd)
        return;
    {
        // Moving the window to the front puts it first in the order MouseTarget searches. The
        // block ends the lock before the next delivery.
        std::lock_guard guard(c.lock);
        auto& list = c.topLevels;
        auto it = std::find(list.begin(), list.end(), hwnd);
        if (it != list.end()) {
            list.erase(it);
            list.insert(list.begin(), hwnd);
        }
    }
    Deliver(w, WM_NCACTIVATE, TRUE, 0);
    if (Peek(hwnd) == w && Read(c.active) == hwnd)
        Deliver(w, WM_ACTIVATE, ActivateParam(how, hwnd), LPARAM(HandleValue(old)));
}

// The slots are cleared without any message, and slots that name another window are left alone.
void ForgetWindow(HWND hwnd) {
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    if (c.focus == hwnd)
        c.focus = nullptr;
    if (c.active == hwnd)
        c.active = nullptr;
    if (c.capture == hwnd)
        c.capture = nullptr;
}

} // namespace plat::ui

namespace plat {

using namespace ui;

// The result is the focus as it was on entry, even if handlers moved it meanwhile. Null means
// either a refusal or that nothing had focus.
HWND SetFocus(HWND hwnd) {
    Core& c = TheCore();
    HWND before = Read(c.focus);
    if (hwnd) {
        auto w = FindOwn(hwnd, "SetFocus");
        if (!w || IsDesktop(*w))
            return nullptr;
        if (hwnd == before)
            return before;
        auto root = RootOf(w);
        if (root->handle != Read(c.active)) {
            Activate(root->handle, WA_ACTIVE);
            if (Peek(hwnd) != w)
                return before;
        }
        // Activation ran handlers that may have moved focus, so the loser is read afresh. If they
        // already focused hwnd, the nested call has sent the messages.
        HWND now = Read(c.focus);
        if (now == hwnd)
            return before;
        Exchange(c.focus, hwnd);
        if (auto o = Peek(now))
            Deliver(o, WM_KILLFOCUS, WPARAM(HandleValue(hwnd)), 0);
        // A WM_KILLFOCUS handler may move focus on or destroy the window, and then WM_SETFOCUS
        // would be untrue.
        if (Read(c.focus) == hwnd && Peek(hwnd) == w)
            Deliver(w, WM_SETFOCUS, WPARAM(HandleValue(now)), 0);
        return before;
    }
    Exchange(c.focus, nullptr);
    if (auto o = Peek(before))
        Deliver(o, WM_KILLFOCUS, 0, 0);
    return before;
}

HWND GetFocus() {
    return Read(TheCore().focus);
}

HWND SetActiveWindow(HWND hwnd) {
    Core& c = TheCore();
    HWND old = Read(c.active);
    if (hwnd) {
        auto w = FindOwn(hwnd, "SetActiveWindow");
        if (!w || IsDesktop(*w))
            return nullptr;
        hwnd = RootOf(w)->handle;
    }
    Activate(hwnd, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() {
    return Read(TheCore().active);
}

BOOL SetForegroundWindow(HWND hwnd) {
    // SetActiveWindow returns null on refusal but also when no window was active before, so the
    // second test recognises a first activation as success.
    const BOOL done = SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == hwnd;
    // A display shows the window above the others' windows too.
    if (done && IsWindowVisible(hwnd) && !(GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD))
        ui::Present(hwnd, PresenterChange::Raised);
    return done;
}

HWND GetForegroundWindow() {
    return GetActiveWindow();
}

HWND SetCapture(HWND hwnd) {
    Core& c = TheCore();
    // A null hwnd passes this test and simply gives up the capture.
    if (hwnd && !FindOwn(hwnd, "SetCapture"))
        return nullptr;
    HWND old = Exchange(c.capture, hwnd);
    if (old && old != hwnd)
        if (auto o = Peek(old))
            Deliver(o, WM_CAPTURECHANGED, 0, LPARAM(HandleValue(hwnd)));
    return old;
}

HWND GetCapture() {
    return Read(TheCore().capture);
}

BOOL ReleaseCapture() {
    HWND old = Exchange(TheCore().capture, nullptr);
    if (auto o = Peek(old))
        Deliver(o, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// The result is the former disabled state, not success: enabling a disabled window returns TRUE,
// enabling an enabled one FALSE.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    auto w = FindOwn(hwnd, "EnableWindow");
    if (!w || IsDesktop(*w))
        return FALSE;
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        Deliver(w, WM_ENABLE, TRUE, 0);
    } else if (!enable && !wasDisabled) {
        // WM_CANCELMODE arrives while the window is still enabled, and its handler may destroy the
        // window, hence the check that follows.
        Deliver(w, WM_CANCELMODE, 0, 0);
        if (Peek(hwnd) != w)
            return FALSE;
        w->style |= WS_DISABLED;
        if (IsDescendant(hwnd, GetFocus()))
            SetFocus(nullptr);
        Deliver(w, WM_ENABLE, FALSE, 0);
    }
    return wasDisabled ? TRUE : FALSE;
}

} // namespace plat
