// The fixture of the window tests: a window class whose procedure hands
// each message to the test's handler first, a manual clock, fresh input
// state, and no window left behind.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <platform/base/Kernel.h>
#include <platform/base/LastError.h>
#include <platform/base/Module.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Ui.h>
#include <testkit/MessageSpy.h>

namespace uitest {

using Handler =
    std::function<std::optional<plat::LRESULT>(plat::HWND, plat::UINT, plat::WPARAM, plat::LPARAM)>;

// The function-local static in an inline function gives all including sources one shared handler.
// While it is empty, TestProc goes straight to DefWindowProc.
inline Handler& TheHandler() {
    static Handler handler;
    return handler;
}

// A handler answers by returning a value and passes by returning nullopt. The test is on the
// optional, not the number, so an answer of 0 also ends the message here.
inline plat::LRESULT TestProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (TheHandler())
        if (auto r = TheHandler()(hwnd, message, wParam, lParam))
            return *r;
    return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

inline constexpr const char* kClass = "HvTestWindow";
inline constexpr const char* kDoubleClickClass = "HvTestDoubleClicks";

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::UseManualTickCount(100000);
        plat::ResetInputState();
        instance_ = PLAT_THIS_MODULE();
        Register(kClass, 0);
        Register(kDoubleClickClass, plat::CS_DBLCLKS);
    }

    // The handler goes first because it may hold references to locals of a test body that has
    // already returned, and destroying windows sends messages through TestProc. The classes go
    // last, since UnregisterClass fails while their windows exist.
    void TearDown() override {
        TheHandler() = nullptr;
        std::vector<plat::HWND> windows;
        // The handles are collected before any is destroyed, so the enumeration doesn't walk a
        // list that is changing under it.
        plat::EnumThreadWindows(
            plat::GetCurrentThreadId(),
            [](plat::HWND h, plat::LPARAM lp) {
                reinterpret_cast<std::vector<plat::HWND>*>(lp)->push_back(h);
                return plat::TRUE;
            },
            reinterpret_cast<plat::LPARAM>(&windows));
        for (plat::HWND h : windows)
            plat::DestroyWindow(h);
        // Takes out what is still queued, so the next test doesn't start with this one's messages.
        Pump();
        plat::UnregisterClass(kClass, instance_);
        plat::UnregisterClass(kDoubleClickClass, instance_);
        plat::ResetInputState();
        plat::UseRealTickCount();
    }

    void Register(const char* name, plat::UINT style) {
        plat::WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.style = style;
        wc.lpfnWndProc = TestProc;
        wc.cbWndExtra = 16;
        wc.hInstance = instance_;
        wc.hbrBackground = reinterpret_cast<plat::HBRUSH>(uintptr_t(plat::COLOR_WINDOW + 1));
        wc.lpszClassName = name;
        ASSERT_NE(plat::RegisterClassEx(&wc), 0) << name;
    }

    // The default style lacks WS_VISIBLE, so such a window starts hidden. Tests that need simple
    // coordinates pass WS_POPUP | WS_VISIBLE: without a frame, client and screen points differ
    // only by x and y.
    plat::HWND Top(const char* title, plat::DWORD style = plat::WS_OVERLAPPEDWINDOW, int x = 100, int y = 100,
                   int cx = 300, int cy = 200, const char* cls = kClass) {
        return plat::CreateWindowEx(0, cls, title, style, x, y, cx, cy, nullptr, nullptr, instance_, nullptr);
    }

    // A child has no menu of its own, so its id travels in the menu argument.
    plat::HWND Child(plat::HWND parent, const char* title, int id, int x, int y, int cx, int cy,
                     plat::DWORD style = plat::WS_CHILD | plat::WS_VISIBLE, const char* cls = kClass) {
        return plat::CreateWindowEx(0, cls, title, style, x, y, cx, cy, parent,
                                    reinterpret_cast<plat::HMENU>(uintptr_t(id)), instance_, nullptr);
    }

    // Runs every message that waits (not the timers of the future); returns
    // the messages dispatched.
    std::vector<plat::MSG> Pump() {
        std::vector<plat::MSG> out;
        plat::MSG msg;
        // The bound ends the loop even if a handler posts a new message for each one it gets.
        // Characters posted by TranslateMessage are picked up in a later turn and so also appear
        // in the result.
        for (int guard = 0; guard < 10000 && plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE);
             ++guard) {
            out.push_back(msg);
            plat::TranslateMessage(&msg);
            plat::DispatchMessage(&msg);
        }
        return out;
    }

    static void Handle(Handler handler) { TheHandler() = std::move(handler); }

    plat::HINSTANCE instance_ = nullptr;
};

inline POINT ScreenOf(plat::HWND hwnd, int x, int y) {
    POINT p{x, y};
    plat::ClientToScreen(hwnd, &p);
    return p;
}

} // namespace uitest
