// The fixture of the control tests: widgetry started on drawcore, a parent
// window that records the WM_NOTIFY messages its children send, the test
// font and the manual clock.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WidgetryTest.h"
#include <platform/base/Kernel.h>
#include <platform/base/Module.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxWin.h>
#include <platform/ui/Input.h>
#include <platform/ui/Ui.h>
#include <widgetry/TableCtl.h>

namespace widgetry_test {

// Gives control tests a live parent window and a log of what its children report. SetUp registers
// a window class around ParentProc, which appends a Notice to the shared list behind Notices() for
// each WM_NOTIFY. A test creates a child with Attach, drives it with Key and Mouse, then empties
// the list with Take and compares notices by value. Tick source, input state and test font are
// switched by free functions rather than held per window, so TearDown has to put them back.
struct Notice {
    int id;
    unsigned code;
    int value;
    bool operator==(const Notice&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Notice& n) {
    return out << "{id " << n.id << ", code " << n.code << ", value " << n.value << "}";
}

// A static inside an inline function is one object for the whole program, so ParentProc, a plain
// callback without a fixture pointer, and the fixture reach the same list. It outlives a test,
// hence the clear in SetUp.
inline std::vector<Notice>& Notices() {
    static std::vector<Notice> log;
    return log;
}

inline plat::LRESULT ParentProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                plat::LPARAM lParam) {
    if (message == plat::WM_NOTIFY) {
        // Only the table controls send a value after the header.
        auto* hdr = reinterpret_cast<const plat::NMHDR*>(lParam);
        char cls[32] = {};
        plat::GetClassName(hdr->hwndFrom, cls, sizeof cls);
        // The class is checked before the cast below, because another sender's lParam may point at
        // a bare NMHDR with nothing behind it to read.
        const bool table = std::string(cls) == hvc::CTableCtl::kClassName;
        const int value = table ? reinterpret_cast<const hvc::TABLECTLNOTIFY*>(lParam)->value : 0;
        Notices().push_back(Notice{int(wParam), hdr->code, value});
        return 0;
    }
    if (message == plat::WM_DRAWITEM) {
        // Owner-drawn children draw themselves, as a framework parent has them.
        auto* item = reinterpret_cast<const plat::DRAWITEMSTRUCT*>(lParam);
        // A window without an attached CWnd gives null here and, like a child that declines the
        // message, ends in DefWindowProc.
        if (plat::CWnd* child = plat::CWnd::FromHandlePermanent(item->hwndItem)) {
            plat::LRESULT result = 0;
            if (child->OnChildNotify(message, wParam, lParam, &result))
                return plat::TRUE;
        }
    }
    return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::UseManualTickCount(100000);
        plat::ResetInputState();
        plat::UseTestFontForAllFaces(true);
        ASSERT_TRUE(host.Started());
        ASSERT_TRUE(host.Init(""));
        host.Caller().Errors().Clear();
        Notices().clear();
        instance_ = PLAT_THIS_MODULE();
        plat::WNDCLASS wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = instance_;
        // Windows takes a system colour index plus one as a class brush; the one keeps index 0
        // apart from a null brush.
        wc.hbrBackground = reinterpret_cast<plat::HBRUSH>(uintptr_t(plat::COLOR_BTNFACE + 1));
        wc.lpszClassName = "WgParent";
        ASSERT_NE(plat::RegisterClass(&wc), 0);
        parent_ = plat::CreateWindowEx(0, "WgParent", "parent", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 400,
                                       300, nullptr, nullptr, instance_, nullptr);
        ASSERT_NE(parent_, nullptr);
    }

    void TearDown() override {
        // Destroying the parent takes its children with it. The class goes after that, since
        // Windows refuses to unregister a class that still has a window.
        plat::DestroyWindow(parent_);
        Pump();
        plat::CWnd::DeleteTempMap();
        plat::UnregisterClass("WgParent", instance_);
        plat::UseTestFontForAllFaces(false);
        plat::ResetInputState();
        plat::UseRealTickCount();
    }

    // A child of class "HV_TableCtl" subclassed by control.
    void Attach(plat::CWnd& control, int id, int x, int y, int cx, int cy, plat::DWORD style = 0) {
        plat::HWND hwnd = plat::CreateWindowEx(
            0, hvc::CTableCtl::kClassName, "", plat::WS_CHILD | plat::WS_VISIBLE | style, x, y, cx, cy,
            parent_, reinterpret_cast<plat::HMENU>(uintptr_t(id)), instance_, nullptr);
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_NE(hwnd, nullptr);
        ASSERT_TRUE(control.SubclassWindow(hwnd));
    }

    // The bound of 10000 messages ends the loop even when a window keeps producing new ones.
    void Pump() {
        plat::MSG msg;
        for (int guard = 0; guard < 10000 && plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE);
             ++guard) {
            plat::TranslateMessage(&msg);
            plat::DispatchMessage(&msg);
        }
    }

    static std::vector<Notice> Take() {
        std::vector<Notice> out;
        out.swap(Notices());
        return out;
    }

    // Sent straight to the window, so TranslateMessage does not see the key and no WM_CHAR
    // follows.
    static void Key(plat::HWND hwnd, int vk) {
        plat::SendMessage(hwnd, plat::WM_KEYDOWN, plat::WPARAM(vk), 1);
        plat::SendMessage(hwnd, plat::WM_KEYUP, plat::WPARAM(vk), plat::LPARAM(0xC0000001u));
    }
    static void Mouse(plat::HWND hwnd, plat::UINT message, int x, int y, plat::WPARAM keys = 0) {
        plat::SendMessage(hwnd, message, keys, plat::MAKELPARAM(x, y));
    }

    plat::COLORREF Pixel(plat::HWND hwnd, int x, int y) {
        // Paints what is pending first, otherwise the pixel could predate the last change.
        plat::UpdateAllWindows();
        return plat::GetWindowPixel(hwnd, x, y);
    }

    // Writes the window where a person can look at it (HV_UI_PICTURES).
    void Save(plat::HWND hwnd, const std::string& name) {
        const char* dir = std::getenv("HV_UI_PICTURES");
        if (!dir)
            return;
        plat::UpdateAllWindows();
        std::string error;
        EXPECT_TRUE(plat::SaveWindowAsPng(hwnd, std::string(dir) + "/" + name + ".png", error)) << error;
    }

    // GoogleTest builds a new fixture object per test, so drawcore starts and stops with each one.
    WidgetryHost host;
    plat::HINSTANCE instance_ = nullptr;
    plat::HWND parent_ = nullptr;
};

} // namespace widgetry_test
