// toolbase's window classes at the sizes their budgets name: a million
// progress reports hidden (20 ms) and shown (200 ms), a page of a 1e5-cell
// palette (1 ms), a 4000-pixel ruler of 1024 divisions (5 ms) and a message
// box built and answered (1 ms).
#include <toolbase/MsgBox.h>
#include <toolbase/Palette.h>
#include <toolbase/Progress.h>
#include <toolbase/Ruler.h>

#include <platform/base/Kernel.h>
#include <platform/base/Module.h>
#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Responder.h>
#include <platform/ui/ScrollBar.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace plat;

// Positions are in dialog units inside the 200 by 58 box below. The text and gauge leave 8 units
// on each side (8 + 184 + 8), and Cancel is centred, since (200 - 50) / 2 = 75.
const DialogControl kGaugeControls[] = {
    {"STATIC", "", HVPROG_IDDESCRIPTION, SS_LEFT, 8, 6, 184, 10},
    {"HV_Gauge", "", HVPROG_IDGAUGE, WS_BORDER, 8, 20, 184, 12},
    {"BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 75, 38, 50, 14},
};
// Holds a pointer to the control array, not a copy, so both stay at namespace scope for as long as
// the registered resource may be used.
const DialogResource kGaugeDialog = {kDialogResourceSignature,
                                     WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                                     0,
                                     0,
                                     200,
                                     58,
                                     "",
                                     nullptr,
                                     0,
                                     kGaugeControls,
                                     std::size(kGaugeControls)};
const ResourceEntry kResources[] = {DialogResourceEntry(HVPROG_GAUGEDLG, kGaugeDialog)};

LRESULT BenchFrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The static's initializer runs on the first call alone, so resources and window classes are
// registered once, before any benchmark creates a child or shows the gauge. Later calls return the
// same window, which is shared and never destroyed here.
HWND Frame() {
    static HWND frame = [] {
        HINSTANCE module = PLAT_THIS_MODULE();
        RegisterResources(module, kResources, std::size(kResources));
        RegisterPalette(module);
        RegisterRuler(module);
        WNDCLASS wc{};
        wc.lpfnWndProc = BenchFrameProc;
        wc.lpszClassName = "BenchFrame";
        wc.hInstance = module;
        RegisterClass(&wc);
        // 4100 pixels wide so that the 4000-pixel ruler at x = 0 is not cut off by its parent.
        return CreateWindowEx(0, "BenchFrame", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 4100, 300,
                              nullptr, nullptr, module, nullptr);
    }();
    return frame;
}

void ShowProgressMillion(benchmark::State& state) {
    const bool shown = state.range(0) != 0;
    // With the manual clock, time passes only through AdvanceTickCount, so the speed of the
    // machine cannot decide whether the gauge appears during a run.
    UseManualTickCount(0);
    _HVPROGRESS progress{};
    progress.hParentWnd = Frame();
    progress.pszTitle = "Gridding";
    progress.pszDescription = "";
    for (auto _ : state) {
        state.PauseTiming();
        progress.wType = HVPROG_START;
        HVShowProgressGauge(&progress);
        if (shown) {
            // Moves the clock 5000 ticks past the start and sends one report at 0, so the gauge's
            // appearance falls in the untimed part. The clock then stands still through the
            // million reports.
            AdvanceTickCount(5000);
            progress.wType = HVPROG_PROGRESS;
            progress.dFraction = 0;
            HVShowProgressGauge(&progress);
        }
        state.ResumeTiming();
        progress.wType = HVPROG_PROGRESS;
        for (int i = 0; i < 1'000'000; ++i) {
            // Runs from 0 to 0.999999, for example 0.25 at i = 250,000. It never reaches 1, so the
            // run is ended by HVPROG_END, outside the timing.
            progress.dFraction = i / 1e6;
            HVShowProgressGauge(&progress);
        }
        state.PauseTiming();
        progress.wType = HVPROG_END;
        HVShowProgressGauge(&progress);
        state.ResumeTiming();
    }
    // The tick source outlives this function, so it is put back for the benchmarks that follow.
    UseRealTickCount();
}
BENCHMARK(ShowProgressMillion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void PalettePageOfAHundredThousand(benchmark::State& state) {
    HWND palette = CreateWindowEx(0, "HV_Palette", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 400, 200,
                                  Frame(), reinterpret_cast<HMENU>(uintptr_t(0x7000)), PLAT_THIS_MODULE(), nullptr);
    SendMessage(palette, PALETTE_SETGRID, 0, MAKELPARAM(10, 20));
    SendMessage(palette, PALETTE_SETCOUNT, 100000, 0);
    // Paints the new palette before the loop, keeping the first full paint out of the figures.
    UpdateAllWindows();
    int step = 0;
    for (auto _ : state) {
        // Goes 200 pages down, then 200 up, after a first descent of 199 because step is
        // incremented before use. With 10 x 20 = 200 cells to a page, that reaches about cell
        // 40,000 of 100,000, so the scroll never stalls at the end.
        SendMessage(palette, WM_VSCROLL, (++step % 400) < 200 ? SB_PAGEDOWN : SB_PAGEUP, 0);
        UpdateAllWindows();
    }
    // The frame lives on, so a palette left in it would still be there for later benchmarks.
    DestroyWindow(palette);
}
BENCHMARK(PalettePageOfAHundredThousand)->Unit(benchmark::kMicrosecond);

void RulerOf1024Divisions(benchmark::State& state) {
    HWND ruler = CreateWindowEx(0, "HV_Ruler", "", WS_CHILD | WS_VISIBLE | RULER_HORIZONTAL, 0, 0, 4000, 24,
                                Frame(), reinterpret_cast<HMENU>(uintptr_t(0x7001)), PLAT_THIS_MODULE(), nullptr);
    SendMessage(ruler, RULER_SETDIVISIONS, 1024, 0);
    for (auto _ : state) {
        // UpdateWindow paints only when something is invalid, so each pass marks the whole client
        // area first. TRUE includes erasing the background in the cost.
        InvalidateRect(ruler, nullptr, TRUE);
        UpdateWindow(ruler);
    }
    DestroyWindow(ruler);
}
BENCHMARK(RulerOf1024Divisions)->Unit(benchmark::kMillisecond);

// Answers each box at once.
class Answer : public Responder {
public:
    // IDNO is one of the buttons that MB_YESNOCANCEL offers, so the single action is enough to
    // close the box.
    std::vector<ResponderAction> Respond(const Shown&) override { return {respond::Answer(IDNO)}; }
};

void MessageBoxBuilt(benchmark::State& state) {
    // Must stay in scope for the whole loop, because HVMessageBox is modal and would otherwise
    // wait for a user.
    ScopedResponder scope(std::make_shared<Answer>());
    MSGBOXEXTRA extra{};
    extra.flags = HVMB_HELP | HVMB_CHECKBOX;
    extra.checkText = "Do not ask again";
    for (auto _ : state)
        benchmark::DoNotOptimize(HVMessageBox(Frame(), "Save the changes to 'surface.grd'?", "Gridding",
                                              MB_YESNOCANCEL | MB_ICONQUESTION, &extra));
}
BENCHMARK(MessageBoxBuilt)->Unit(benchmark::kMicrosecond);

} // namespace
