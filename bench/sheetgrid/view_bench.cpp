// A worksheet window of 1920 x 1080 full of formatted numbers ("#,##0.00" in
// every column), painted with the FreeType faces: the whole window, a
// one-row scroll (the blit and the uncovered strip; without and with the
// focus on the sheet), and a thumb drag across
// a scroll range of 1e6 rows, which repaints only the tracker: the sheet
// below is invalidated only where the popup covers it (the counters: the
// draw window's paints and painted pixels per move, and those outside the
// popup, which must stay 0).
#include <benchmark/benchmark.h>

#include <platform/base/Kernel.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Input.h>
#include <platform/ui/Ui.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>

#include "context.h"
#include "style.h"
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

void Pump() {
    MSG msg;
    for (int guard = 0; guard < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

struct BenchSheet {
    WksFunctionTable table{};
    HWND frame = nullptr;
    WksView* view = nullptr;

    BenchSheet() {
        _HVCALLERINFO caller{nullptr, "bench", "", BenchError, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
        WksInitRecord init{7, 1, "bench", nullptr, BenchMessage, BenchNotify, 1 << 24};
        wksInitialize(&init, &table);
        frame = CreateWindowEx(0, kWksFrameClass, "bench", WS_VISIBLE | 0x003F | WS_VSCROLL | WS_HSCROLL, 0,
                               0, 1920, 1080, nullptr, nullptr, nullptr, nullptr);
        view = WksView::FromFrame(frame);
        WksCellStyle grouped = WksCellStyle::Default();
        grouped.SetKind(1, 2, 1, 0);
        int style = WksStyleTable::Instance().Add(grouped);
        for (int c = 0; c < 40; ++c)
            view->grid->SetColumnStyle(c, style, false);
        WksStyleTable::Instance().Release(style);
        for (int r = 0; r < 200; ++r)
            for (int c = 0; c < 40; ++c)
                view->grid->SetNumber(r, c, r * 1234.5678 + c * 0.25);
        // A far cell makes the scroll range a million rows.
        view->grid->SetNumber(999'999, 0, 1);
        view->RefreshScrollBars();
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

// The same with the focus on the sheet, as a user scrolls it: the active
// cell's focus ring is drawn again after each move down.
void BM_ScrollOneRowFocused(benchmark::State& state) {
    BenchSheet& s = Sheet();
    SetFocus(s.frame);
    Pump();
    bool down = true;
    for (auto _ : state) {
        SendMessage(s.view->drawWindow, WM_VSCROLL, down ? SB_LINEDOWN : SB_LINEUP, 0);
        SendMessage(s.view->drawWindow, WM_VSCROLL, SB_ENDSCROLL, 0);
        down = !down;
    }
    SetFocus(nullptr);
    Pump();
    UpdateAllWindows();
}
BENCHMARK(BM_ScrollOneRowFocused)->Unit(benchmark::kMillisecond);

// The thumb held and moved a pixel a step down the bar and back, each step a
// new track position among the million rows.
void BM_ThumbDrag(benchmark::State& state) {
    BenchSheet& s = Sheet();
    HWND draw = s.view->drawWindow;
    RECT wr{};
    GetWindowRect(draw, &wr);
    int arrow = GetSystemMetrics(SM_CYVSCROLL);
    int x = wr.right - GetSystemMetrics(SM_CXVSCROLL) / 2;
    int top = wr.top + arrow + 3, span = int(wr.bottom - wr.top) - 3 * arrow - 12;
    InjectMouseMove(POINT{x, top});
    InjectMouseButton(VK_LBUTTON, true, POINT{x, top});
    Pump();
    int64_t paints = 0, pixels = 0, outside = 0, moves = 0;
    HWND popup = s.view->thumbTracker != nullptr ? s.view->thumbTracker->popup : nullptr;
    MessageObserver old = SetMessageObserver([&](const DeliveredMessage& m) {
        if (m.hwnd != draw || m.message != WM_PAINT)
            return;
        RECT r{}, pr{};
        GetUpdateRect(draw, &r, FALSE);
        ++paints;
        pixels += int64_t(r.right - r.left) * (r.bottom - r.top);
        if (popup != nullptr && GetWindowRect(popup, &pr)) {
            POINT a{r.left, r.top}, b{r.right, r.bottom};
            ClientToScreen(draw, &a);
            ClientToScreen(draw, &b);
            if (a.x < pr.left || a.y < pr.top || b.x > pr.right || b.y > pr.bottom)
                ++outside;
        }
    });
    for (auto _ : state) {
        int y = top + int(moves % (2 * span));
        InjectMouseMove(POINT{x, y < top + span ? y : top + 2 * span - (y - top)});
        Pump();
        UpdateAllWindows();
        ++moves;
    }
    SetMessageObserver(old);
    InjectMouseButton(VK_LBUTTON, false, POINT{x, top});
    Pump();
    SendMessage(draw, WM_VSCROLL, SB_TOP, 0);
    UpdateAllWindows();
    double perMove = 1.0 / double(std::max<int64_t>(moves, 1));
    state.counters["draw_paints"] = benchmark::Counter(double(paints) * perMove);
    state.counters["draw_pixels"] = benchmark::Counter(double(pixels) * perMove);
    state.counters["outside_popup"] = benchmark::Counter(double(outside));
}
BENCHMARK(BM_ThumbDrag)->Unit(benchmark::kMicrosecond);

} // namespace
