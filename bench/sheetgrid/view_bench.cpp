// A worksheet window of 1920 x 1080 full of formatted numbers, painted with
// the FreeType faces: the whole window, a one-row scroll (the blit and the
// uncovered strip), and a thumb drag that repaints only the tracker.
#include <benchmark/benchmark.h>

#include <platform/base/Kernel.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Ui.h>
#include <toolbase/CallerInstance.h>

#include "context.h"
#include "view.h"

namespace {

using namespace plat;

int BenchError(const _HVERRINFO*) {
    return 0;
}
int BenchMessage(void*) {
    return 2;
}
int BenchNotify(void*, int, void*) {
    return 0;
}

struct BenchSheet {
    WksSlot table[kWksTableSlots] = {};
    HWND frame = nullptr;
    WksView* view = nullptr;

    BenchSheet() {
        _HVCALLERINFO caller{nullptr, "bench", "", BenchError, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
        WksInitRecord init{7, 1, "bench", nullptr, BenchMessage, BenchNotify, 1 << 24};
        wksInitialize(&init, table);
        frame = CreateWindowEx(0, kWksFrameClass, "bench", WS_VISIBLE | 0x003F | WS_VSCROLL | WS_HSCROLL, 0,
                               0, 1920, 1080, nullptr, nullptr, nullptr, nullptr);
        view = WksView::FromFrame(frame);
        for (int r = 0; r < 200; ++r)
            for (int c = 0; c < 40; ++c)
                view->grid->SetNumber(r, c, r * 1234.5678 + c * 0.25);
        UpdateAllWindows();
    }
};

BenchSheet& Sheet() {
    static BenchSheet sheet;
    return sheet;
}

void BM_PaintWholeWindow(benchmark::State& state) {
    BenchSheet& s = Sheet();
    for (auto _ : state) {
        InvalidateRect(s.view->drawWindow, nullptr, FALSE);
        UpdateWindow(s.view->drawWindow);
    }
}
BENCHMARK(BM_PaintWholeWindow)->Unit(benchmark::kMillisecond);

void BM_ScrollOneRow(benchmark::State& state) {
    BenchSheet& s = Sheet();
    bool down = true;
    for (auto _ : state) {
        SendMessage(s.view->drawWindow, WM_VSCROLL, down ? SB_LINEDOWN : SB_LINEUP, 0);
        SendMessage(s.view->drawWindow, WM_VSCROLL, SB_ENDSCROLL, 0);
        down = !down;
    }
}
BENCHMARK(BM_ScrollOneRow)->Unit(benchmark::kMillisecond);

void BM_ThumbTrack(benchmark::State& state) {
    BenchSheet& s = Sheet();
    for (auto _ : state) {
        SendMessage(s.view->drawWindow, WM_VSCROLL, SB_THUMBTRACK, 0);
        UpdateAllWindows();
    }
    SendMessage(s.view->drawWindow, WM_VSCROLL, SB_ENDSCROLL, 0);
}
BENCHMARK(BM_ThumbTrack)->Unit(benchmark::kMicrosecond);

} // namespace
