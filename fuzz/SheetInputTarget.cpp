// Random input on a worksheet window over a small sheet with hidden rows and
// columns: keys, characters, presses, moves, releases, double clicks, lost
// capture and timer ticks, two bytes an event. After each event the view
// must hold its invariants: with the buttons up and after Escape it is idle,
// the capture and timers 1 and 2 exist only in their modes, and the active
// cell lies inside the limits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <platform/base/Kernel.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Ui.h>
#include <toolbase/CallerInstance.h>

#include "context.h"
#include "view.h"

using namespace plat;

namespace {

#define Check(ok) CheckAt(ok, __LINE__)
void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "sheetinput: check at line %d failed\n", line);
        std::abort();
    }
}

int Quiet(const _HVERRINFO*) {
    return 0;
}
int NoMessage(void*) {
    return 2;
}
int NoNotify(void*, int, void*) {
    return 0;
}

void Pump() {
    MSG msg;
    for (int guard = 0; guard < 2000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

struct Sheet {
    WksFunctionTable table{};
    void* handle = nullptr;
    HWND frame = nullptr;

    Sheet() {
        UseManualTickCount(100000);
        UseTestFontForAllFaces(true);
        _HVCALLERINFO caller{nullptr, "fuzz", "", Quiet, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
        WksInitRecord init{7, 1, "fuzz", nullptr, NoMessage, NoNotify, 1 << 20};
        handle = wksInitialize(&init, &table);
        Check(handle != nullptr);
    }

    // A fresh frame over a sheet with a few values, hidden rows and columns.
    WksView* Make() {
        if (frame != nullptr)
            DestroyWindow(frame);
        ResetInputState();
        frame = CreateWindowEx(0, kWksFrameClass, "fuzz", WS_VISIBLE | 0x00BF | WS_VSCROLL | WS_HSCROLL, 0, 0,
                               400, 300, nullptr, nullptr, nullptr, nullptr);
        Check(frame != nullptr);
        WksView* v = WksView::FromFrame(frame);
        Check(v != nullptr);
        WksGrid& g = *v->grid;
        for (int r = 0; r < 12; ++r)
            g.SetNumber(r, r % 5, r * 1.5);
        g.SetText(3, 1, "text");
        g.SetRowHeight(2, 0, false);
        g.SetRowHeight(5, 0, false);
        g.SetColumnWidth(1, 0, false);
        g.SetColumnWidth(3, 256 * 4, false);
        SetFocus(frame);
        Pump();
        return v;
    }
};

Sheet& TheSheet() {
    static Sheet sheet;
    return sheet;
}

constexpr int kKeys[] = {VK_LEFT, VK_RIGHT, VK_UP,     VK_DOWN,  VK_NEXT,   VK_PRIOR,
                         VK_HOME, VK_END,   VK_RETURN, VK_TAB,   VK_ESCAPE, VK_BACK,
                         VK_F2,   'A',      '7',       VK_SHIFT, VK_CONTROL};

void Invariants(WksView* v) {
    Check(v->mode >= kWksModeIdle && v->mode <= kWksModeEditing && v->mode != kWksModeEnding);
    bool captured = GetCapture() == v->drawWindow;
    bool mouseMode = v->mode >= kWksModePending && v->mode <= kWksModeColumnResize;
    Check(captured == mouseMode);
    int row = v->selection.ActiveRow(), column = v->selection.ActiveColumn();
    Check(row >= v->grid->firstVisibleRow && row <= v->grid->lastVisibleRow);
    Check(column >= v->grid->firstVisibleColumn && column <= v->grid->lastVisibleColumn);
}

void Event(WksView* v, uint8_t kind, uint8_t arg) {
    POINT p{arg % 20 * 20 - 10, arg / 20 * 25 - 10};
    ClientToScreen(v->drawWindow, &p);
    switch (kind % 9) {
    case 0:
        InjectKeyPress(kKeys[arg % (sizeof kKeys / sizeof kKeys[0])], arg >> 6);
        break;
    case 1:
        InjectKey(arg & 1 ? VK_SHIFT : VK_CONTROL, (arg & 2) != 0);
        break;
    case 2:
        InjectMouseMove(p);
        InjectMouseButton(VK_LBUTTON, true, p);
        break;
    case 3:
        InjectMouseMove(p);
        break;
    case 4:
        InjectMouseButton(VK_LBUTTON, false, p);
        break;
    case 5:
        InjectClick(VK_LBUTTON, p);
        InjectClick(VK_LBUTTON, p);
        break;
    case 6:
        SendMessage(v->drawWindow, WM_CANCELMODE, 0, 0);
        break;
    case 7:
        Pump();
        AdvanceTickCount(uint32_t(arg) * 4);
        break;
    default:
        SendMessage(v->drawWindow, WM_VSCROLL, arg % 9, 0);
        break;
    }
    Pump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Sheet& sheet = TheSheet();
    WksView* v = sheet.Make();
    for (size_t i = 0; i + 1 < size && i < 2000; i += 2) {
        Event(v, data[i], data[i + 1]);
        if (std::getenv("SHEETINPUT_TRACE"))
            std::fprintf(stderr, "event %d %d mode %d\n", data[i] % 9, data[i + 1], v->mode);
        Invariants(v);
    }
    // Buttons up and Escape: the view is idle again, without capture.
    InjectKey(VK_SHIFT, false);
    InjectKey(VK_CONTROL, false);
    POINT p{0, 0};
    InjectMouseButton(VK_LBUTTON, false, p);
    Pump();
    InjectKeyPress(VK_ESCAPE);
    Pump();
    Check(v->mode == kWksModeIdle);
    Check(GetCapture() == nullptr);
    Check(!KillTimer(v->drawWindow, 1) && !KillTimer(v->drawWindow, 2));
    // No grid outlives the input (the component itself stays started).
    DestroyWindow(sheet.frame);
    sheet.frame = nullptr;
    Pump();
    return 0;
}
