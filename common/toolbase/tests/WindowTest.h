// The fixture of the window-class tests: toolbase's classes registered in
// the test module, a parent frame that records what its children tell it,
// the manual clock and the test font, and no window left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <platform/base/Kernel.h>
#include <platform/base/Module.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Ui.h>

namespace tbwin {

// What the frame received from its children, one line a message.
inline std::vector<std::string>& FrameLog() {
    static std::vector<std::string> log;
    return log;
}

// A test's own handling of what the frame receives; answers whether it
// handled the message.
using FrameHandler = std::function<bool(plat::HWND, plat::UINT, plat::WPARAM, plat::LPARAM)>;
inline FrameHandler& FrameHook() {
    static FrameHandler hook;
    return hook;
}

inline plat::LRESULT FrameProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                               plat::LPARAM lParam) {
    if (FrameHook() && FrameHook()(hwnd, message, wParam, lParam))
        return 0;
    char line[96];
    switch (message) {
    case plat::WM_COMMAND:
        std::snprintf(line, sizeof line, "WM_COMMAND %u %u", unsigned(plat::HIWORD(wParam)),
                      unsigned(plat::LOWORD(wParam)));
        FrameLog().push_back(line);
        return 0;
    case plat::WM_VSCROLL:
    case plat::WM_HSCROLL:
        std::snprintf(line, sizeof line, "%s %u %u",
                      message == plat::WM_VSCROLL ? "WM_VSCROLL" : "WM_HSCROLL",
                      unsigned(plat::LOWORD(wParam)), unsigned(plat::HIWORD(wParam)));
        FrameLog().push_back(line);
        return 0;
    default:
        return plat::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::UseManualTickCount(100000);
        plat::ResetInputState();
        plat::UseTestFontForAllFaces(true);
        instance_ = PLAT_THIS_MODULE();
        FrameLog().clear();
        plat::WNDCLASS wc{};
        wc.lpfnWndProc = FrameProc;
        wc.hInstance = instance_;
        wc.hbrBackground = reinterpret_cast<plat::HBRUSH>(uintptr_t(plat::COLOR_WINDOW + 1));
        wc.lpszClassName = "TbFrame";
        ASSERT_NE(plat::RegisterClass(&wc), 0);
        frame_ = plat::CreateWindowEx(0, "TbFrame", "frame",
                                      plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CLIPCHILDREN, 0, 0, 400,
                                      300, nullptr, nullptr, instance_, nullptr);
        ASSERT_NE(frame_, nullptr);
    }

    void TearDown() override {
        plat::DestroyWindow(frame_);
        Pump();
        FrameHook() = nullptr;
        plat::UnregisterClass("TbFrame", instance_);
        plat::UseTestFontForAllFaces(false);
        plat::ResetInputState();
        plat::UseRealTickCount();
    }

    plat::HWND Make(const char* cls, int id, int x, int y, int cx, int cy, plat::DWORD style = 0,
                    const char* text = "") {
        return plat::CreateWindowEx(0, cls, text, plat::WS_CHILD | plat::WS_VISIBLE | style, x, y, cx, cy,
                                    frame_, reinterpret_cast<plat::HMENU>(uintptr_t(id)), instance_, nullptr);
    }

    void Pump() {
        plat::MSG msg;
        for (int guard = 0; guard < 10000 && plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE);
             ++guard) {
            plat::TranslateMessage(&msg);
            plat::DispatchMessage(&msg);
        }
    }

    // Paints what is invalid and answers the pixel at a client point.
    plat::COLORREF Pixel(plat::HWND hwnd, int x, int y) {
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

    static std::vector<std::string> TakeLog() {
        std::vector<std::string> out;
        out.swap(FrameLog());
        return out;
    }

    plat::HINSTANCE instance_ = nullptr;
    plat::HWND frame_ = nullptr;
};

inline POINT ScreenOf(plat::HWND hwnd, int x, int y) {
    POINT p{x, y};
    plat::ClientToScreen(hwnd, &p);
    return p;
}

inline constexpr plat::COLORREF kBlue = plat::RGB(0, 0, 255);
inline constexpr plat::COLORREF kWhite = plat::RGB(255, 255, 255);
inline constexpr plat::COLORREF kBlack = plat::RGB(0, 0, 0);
inline constexpr plat::COLORREF kGreen = plat::RGB(0, 255, 0);

} // namespace tbwin
