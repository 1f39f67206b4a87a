// widgetry's controls at their interactive budgets: the colour palette
// opened and painted (30 ms), a fill pattern palette of vector swatches and
// the table of the 224 symbols painted (50 ms), a page of a 1e4-item table
// control scrolled and painted (16 ms) and the pattern editor opened
// (100 ms).
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <drawcore/drawcore.h>
#include <platform/base/Files.h>
#include <platform/base/Module.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxApp.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Responder.h>
#include <platform/ui/ScrollBar.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>
#include <widgetry/AttribButtons.h>
#include <widgetry/Palettes.h>
#include <widgetry/PatternEditor.h>
#include <widgetry/TabCtls.h>
#include <widgetry/TableCtl.h>
#include <widgetry/widgetry.h>

namespace {

// Eight vector patterns beside the stock ones, so that the pattern palette
// draws vector swatches.
constexpr const char* kAttributes =
    "[Colors]\nBlack=0 0 0\nRed=255 0 0\nGreen=0 255 0\nBlue=0 0 255\n"
    "[Line Styles]\nLong Dash=200 100\n"
    "[Fill Patterns]\n"
    "V1=!1 1 2 0 0 250 250\nV2=!2 1 2 0 0 250 0 1 2 0 0 0 250\nV3=!1 1 5 0 125 62 60 125 125 187 190 250 "
    "125\n"
    "V4=!1 1 2 0 250 250 0\nV5=!1 1 2 0 125 250 125\nV6=!1 1 2 125 0 125 250\n"
    "V7=!2 1 2 0 0 250 250 1 2 0 250 250 0\nV8=!1 1 3 0 0 125 250 250 0\n";

// The libraries' errors on stderr; notices are not shown.
int PrintError(const _HVERRINFO* info) {
    if (info->wFlags == 0x8004)
        return 0;
    if (!(info->wFlags & HVERR_DETAILS))
        return HVERR_ANSWER_DETAILS;
    std::fprintf(stderr, "widgetry_bench: %s\n", info->pszMessage ? info->pszMessage : "");
    return 0;
}

plat::LRESULT HostProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == plat::WM_DRAWITEM) {
        auto* item = reinterpret_cast<const plat::DRAWITEMSTRUCT*>(lParam);
        if (plat::CWnd* child = plat::CWnd::FromHandlePermanent(item->hwndItem)) {
            plat::LRESULT result = 0;
            if (child->OnChildNotify(message, wParam, lParam, &result))
                return plat::TRUE;
        }
    }
    return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

// widgetry on the screen processor, a window for the controls.
struct Stage {
    plat::TempFile profile, attributes;
    IMAFNTAB t{};
    std::unique_ptr<plat::CWinApp> app;
    plat::HWND host = nullptr;
    bool ready = false;

    Stage() {
        std::string error;
        if (!profile.Create(error, "hvbench", ".ini") || !attributes.Create(error, "hvattrib", ".ini"))
            return;
        profile.Close();
        attributes.Close();
        std::ofstream(profile.Path()) << "[Output Processors]\nScreen=HVSCREEN.DLL N\n"
                                         "[Font Engines]\nSymbols=VYRSYM.DLL\n";
        std::ofstream(attributes.Path()) << kAttributes;
        _HVCALLERINFO caller{nullptr, "widgetry_bench", profile.Path().c_str(), PrintError, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
        IMAINITINFO init{IMA_INTERFACE_VERSION};
        if (ImaInit(&init, &t) != 1)
            return;
        if (!hvc::InitWidgetry(t, attributes.Path().c_str(), nullptr, nullptr))
            return;
        app = std::make_unique<plat::CWinApp>("widgetry_bench");
        plat::WNDCLASS wc{};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = PLAT_THIS_MODULE();
        wc.lpszClassName = "WidgetryBench";
        plat::RegisterClass(&wc);
        host = plat::CreateWindowEx(0, "WidgetryBench", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 700, 500,
                                    nullptr, nullptr, PLAT_THIS_MODULE(), nullptr);
        ready = host != nullptr;
    }
    plat::HWND Child(const char* cls, int id, plat::DWORD style, int x, int y, int cx, int cy) const {
        return plat::CreateWindowEx(0, cls, "", plat::WS_CHILD | plat::WS_VISIBLE | style, x, y, cx, cy, host,
                                    reinterpret_cast<plat::HMENU>(uintptr_t(id)), PLAT_THIS_MODULE(),
                                    nullptr);
    }
};

Stage& TheStage() {
    static Stage stage;
    return stage;
}

// Paints whatever opens and closes it: Esc for a palette, the end of the
// script (Cancel) for anything else.
class PaintAndClose : public plat::Responder {
public:
    explicit PaintAndClose(bool escape) : escape_(escape) {}
    std::vector<plat::ResponderAction> Respond(const plat::Shown&) override {
        return {plat::respond::Call([](plat::HWND) { plat::UpdateAllWindows(); }),
                escape_ ? plat::respond::Key("Esc") : plat::respond::End()};
    }

private:
    bool escape_;
};

void OpenAndPaint(benchmark::State& state, hvc::CDropButton& button) {
    plat::ScopedResponder scope(std::make_shared<PaintAndClose>(true));
    for (auto _ : state)
        button.DoDropDown();
}

void ColourPaletteOpenAndPaint(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.ready) {
        state.SkipWithError("widgetry did not start");
        return;
    }
    hvc::CColorButton button;
    button.SubclassWindow(stage.Child("BUTTON", 10, plat::BS_OWNERDRAW, 10, 10, 100, 30));
    button.Initialize(0x0000FF, 10);
    OpenAndPaint(state, button);
    button.DestroyWindow();
}
BENCHMARK(ColourPaletteOpenAndPaint)->Unit(benchmark::kMillisecond);

void VectorPatternPaletteOpenAndPaint(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.ready) {
        state.SkipWithError("widgetry did not start");
        return;
    }
    hvc::CFillPatternButton button;
    button.SubclassWindow(stage.Child("BUTTON", 11, plat::BS_OWNERDRAW, 10, 10, 100, 30));
    hvc::CFillPatternTable own;
    button.Initialize(-2, own, 11);
    OpenAndPaint(state, button);
    button.DestroyWindow();
}
BENCHMARK(VectorPatternPaletteOpenAndPaint)->Unit(benchmark::kMillisecond);

void SymbolTablePaint(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.ready) {
        state.SkipWithError("widgetry did not start");
        return;
    }
    stage.Child("STATIC", 100, 0, 10, 0, 100, 10);
    hvc::CMarkerTabCtl symbols;
    symbols.SubclassWindow(
        stage.Child(hvc::CTableCtl::kClassName, 12, plat::WS_BORDER, 10, 10, 16 * 22, 14 * 22));
    symbols.Initialize(14, 16, 100, -1, 0, 0);
    for (auto _ : state) {
        symbols.Invalidate(plat::TRUE);
        plat::UpdateAllWindows();
    }
    symbols.DestroyWindow();
}
BENCHMARK(SymbolTablePaint)->Unit(benchmark::kMillisecond);

// A plain table control of 1e4 text rows; each run pages down (back to the
// top at the end) and paints.
class CountingTable : public hvc::CTableCtl {
protected:
    void DrawItem(plat::HDC dc, hvc::HvcDC&, int item, plat::CRect& rect, unsigned) override {
        char text[16];
        std::snprintf(text, sizeof text, "%d", item);
        plat::DrawText(dc, text, -1, &rect, plat::DT_LEFT | plat::DT_VCENTER | plat::DT_SINGLELINE);
    }
};

void TablePageScroll(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.ready) {
        state.SkipWithError("widgetry did not start");
        return;
    }
    CountingTable table;
    table.SubclassWindow(
        stage.Child(hvc::CTableCtl::kClassName, 13, plat::WS_BORDER | plat::WS_VSCROLL, 10, 10, 300, 400));
    table.Initialize(20, 4, 10000, nullptr, nullptr, 0);
    plat::UpdateAllWindows();
    table.SendMessage(plat::WM_VSCROLL, plat::SB_PAGEDOWN, 0);
    if (table.GetTopRow() == 0) {
        state.SkipWithError("the table does not scroll");
        table.DestroyWindow();
        return;
    }
    for (auto _ : state) {
        // Page down; at the last page, back to the top.
        const int before = table.GetTopRow();
        table.SendMessage(plat::WM_VSCROLL, plat::SB_PAGEDOWN, 0);
        if (table.GetTopRow() == before)
            table.SendMessage(plat::WM_VSCROLL, plat::MAKEWPARAM(plat::SB_THUMBTRACK, 0), 0);
        plat::UpdateAllWindows();
    }
    table.DestroyWindow();
}
BENCHMARK(TablePageScroll)->Unit(benchmark::kMillisecond);

void PatternEditorOpen(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.ready) {
        state.SkipWithError("widgetry did not start");
        return;
    }
    plat::ScopedResponder scope(std::make_shared<PaintAndClose>(false));
    for (auto _ : state) {
        state.PauseTiming();
        hvc::CFillPatternTable own;
        hvc::CPatternEditSheet sheet(nullptr);
        sheet.m_pTable = &own;
        state.ResumeTiming();
        sheet.DoModal();
    }
}
BENCHMARK(PatternEditorOpen)->Unit(benchmark::kMillisecond);

} // namespace
