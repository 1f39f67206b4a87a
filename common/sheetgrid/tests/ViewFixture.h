// The fixture of the worksheet window tests: a started component with a
// recording notification callback, a frame on the manual clock with the test
// font, and the helpers that inject input and pump the queue.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/ToolbaseHost.h>

#include <platform/base/Kernel.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Ui.h>

#include "context.h"
#include "view.h"

namespace viewtest {

using namespace plat;

// A function-local static lets the plain callback below and the tests share one list. It outlives
// a single test, so SetUp empties it.
inline std::vector<int>& Heard() {
    static std::vector<int> codes;
    return codes;
}
inline int ViewHostMessage(void*) {
    return 0;
}
inline int ViewHostNotify(void*, int code, void* data) {
    Heard().push_back(code);
    // These codes bring an int, kept as a second entry raised by 1000 so that it is not taken for
    // a code: 119 with the value 3 leaves 119 and 1003.
    if ((code == 119 || code == 120 || code == 122) && data != nullptr)
        Heard().push_back(1000 + *static_cast<int*>(data));
    return 0;
}

class ViewTest : public testing::Test {
protected:
    void SetUp() override {
        // The manual clock starts before the component does, so time in a test moves only through
        // AdvanceTickCount.
        UseManualTickCount(100000);
        ResetInputState();
        UseTestFontForAllFaces(true);
        Heard().clear();
        WksInitRecord init{7, 42, "hvtest", nullptr, ViewHostMessage, ViewHostNotify, 1 << 20};
        handle = wksInitialize(&init, &table);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        // A test may have closed the frame or ended the context itself, so both are checked. The
        // window goes first, and its last messages are pumped while the context still stands.
        if (frame != nullptr && IsWindow(frame))
            DestroyWindow(frame);
        Pump();
        if (WksValidContext(handle))
            table.EndContext(handle);
        UseTestFontForAllFaces(false);
        ResetInputState();
        UseRealTickCount();
    }
    // frame keeps only the window made last, and TearDown destroys that one alone. The focus is
    // set so that injected keys reach the sheet, and the pump settles the start-up messages.
    HWND Make(DWORD style = 0x003F | WS_VSCROLL | WS_HSCROLL, int width = 800, int height = 600) {
        frame = CreateWindowEx(0, kWksFrameClass, "sheet", WS_OVERLAPPED | WS_VISIBLE | style, 0, 0, width,
                               height, nullptr, nullptr, nullptr, nullptr);
        if (frame != nullptr) {
            SetFocus(frame);
            Pump();
        }
        return frame;
    }
    WksView* View() const { return WksView::FromFrame(frame); }
    void Pump() {
        MSG msg;
        // The bound ends the loop after 10000 messages, so a window that keeps posting to itself
        // cannot hang the test.
        for (int guard = 0; guard < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    void Key(int vk, unsigned modifiers = 0) {
        InjectKeyPress(vk, modifiers);
        Pump();
    }
    POINT Screen(int x, int y) const {
        POINT p{x, y};
        ClientToScreen(View()->drawWindow, &p);
        return p;
    }
    std::string Contents() const { return GetWindowTextString(View()->editBar->contents); }
    std::string Reference() const { return GetWindowTextString(View()->editBar->reference); }
    // Presses the left button at a draw-window point and holds it until the
    // drag delay has passed.
    void PressAndHold(int x, int y) {
        POINT p = Screen(x, y);
        InjectMouseMove(p);
        InjectMouseButton(VK_LBUTTON, true, p);
        // The press is handled before the clock moves, so the whole 200 ms count from it; the
        // second pump delivers what came due meanwhile.
        Pump();
        AdvanceTickCount(200);
        Pump();
    }
    void MoveTo(int x, int y) {
        InjectMouseMove(Screen(x, y));
        Pump();
    }
    void Release(int x, int y) {
        InjectMouseButton(VK_LBUTTON, false, Screen(x, y));
        Pump();
    }
    std::pair<int, int> Active() const {
        return {View()->selection.ActiveRow(), View()->selection.ActiveColumn()};
    }

    testkit::CallerInstanceFixture caller;
    WksFunctionTable table{};
    void* handle = nullptr;
    HWND frame = nullptr;
};

} // namespace viewtest
