// widgetry's controls at their interactive budgets: the colour palette
// opened and painted (30 ms), a fill pattern palette of vector swatches and
// the table of the 224 symbols painted (50 ms), a page of a 1e4-item table
// control scrolled and painted (16 ms) and the pattern editor opened
// (100 ms). Then the start-up and the tables: InitWidgetry on an attribute
// file of three full sections (20 ms), archives of 1e4 fill patterns (half
// of them vector) and of 1e4 line styles stored and loaded (100 ms each);
// the report window taking 10 MB in 127-byte pieces with a format change a
// line (1 s, at most four times the text in memory; 1 MB too, to show how
// the cost grows) and saving it as RTF (1 s); and a math text of 1e5 characters in 1,000 lines built and laid
// out in a FreeType face (300 ms).
#include "HeapInUse.h"

#include <cstdio>
#include <cstring>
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
#include <platform/mfc/AfxArchive.h>
#include <platform/mfc/AfxFile.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Responder.h>
#include <platform/ui/ScrollBar.h>
#include <platform/ui/Window.h>
#include <toolbase/CallerInstance.h>
#include <widgetry/AttribButtons.h>
#include <widgetry/HvcDC.h>
#include <widgetry/MathText.h>
#include <widgetry/Palettes.h>
#include <widgetry/PatternEditor.h>
#include <widgetry/Report.h>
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

// ---- start-up and the attribute tables ----

// Sections as large as the reader takes (just under its 32,765 characters):
// colours, two-dash line styles, and fill patterns half bitmap, half vector,
// every item distinct.
std::string FullAttributes() {
    constexpr size_t kSection = 32'000;
    std::string colours = "[Colors]\n", lines = "[Line Styles]\n", patterns = "[Fill Patterns]\n";
    for (int i = 0; colours.size() < kSection; ++i)
        colours += "Colour " + std::to_string(i) + "=" + std::to_string(i % 256) + " " +
                   std::to_string(i / 256 % 256) + " 7\n";
    for (int i = 0; lines.size() < kSection; ++i)
        lines += "Style " + std::to_string(i) + "=" + std::to_string(10 + i % 100) + " " +
                 std::to_string(10 + i / 100) + " \n";
    for (int i = 0; patterns.size() < kSection; ++i) {
        char entry[96];
        if (i % 2 == 0)
            std::snprintf(entry, sizeof entry, "Bits %d=%02x %02x 55 aa 55 aa 55 aa\n", i, i % 256, i / 256);
        else
            std::snprintf(entry, sizeof entry, "Vector %d=!1 1 2 0 0 %d %d\n", i, 10 + i % 240, 10 + i / 240);
        patterns += entry;
    }
    return colours + lines + patterns;
}

void InitWidgetryOnFullSections(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.ready) {
        state.SkipWithError("widgetry did not start");
        return;
    }
    plat::TempFile full;
    std::string error;
    if (!full.Create(error, "hvfull", ".ini")) {
        state.SkipWithError(error.c_str());
        return;
    }
    full.Close();
    std::ofstream(full.Path()) << FullAttributes();
    hvc::HvcGlobals& g = hvc::Globals();
    for (auto _ : state) {
        if (!hvc::InitWidgetry(stage.t, full.Path().c_str(), nullptr, nullptr)) {
            state.SkipWithError("the full sections did not read");
            break;
        }
    }
    state.counters["items"] =
        double(g.colorTable.GetCount() + g.lineStyleTable.GetCount() + g.fillPatternTable.GetCount(0));
    // The palettes' tables again.
    hvc::InitWidgetry(stage.t, stage.attributes.Path().c_str(), nullptr, nullptr);
}
BENCHMARK(InitWidgetryOnFullSections)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> Stored(plat::CObject& table) {
    plat::CMemFile file;
    {
        plat::CArchive ar(&file, plat::CArchive::store);
        table.Serialize(ar);
    }
    std::vector<uint8_t> bytes(size_t(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), plat::UINT(bytes.size()));
    return bytes;
}

void Loaded(plat::CObject& table, std::vector<uint8_t>& bytes) {
    plat::CMemFile file(bytes.data(), plat::UINT(bytes.size()));
    plat::CArchive ar(&file, plat::CArchive::load);
    table.Serialize(ar);
}

// 1e4 distinct fill patterns, every other one a vector record of two lines.
hvc::CFillPatternTable TenThousandPatterns() {
    hvc::CFillPatternTable table;
    for (int i = 0; i < 10'000; ++i) {
        const std::string name = "P" + std::to_string(i);
        if (i % 2 == 0) {
            short rows[8] = {short(i), short(i >> 8), 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
            hvc::PATITEM item(name.c_str(), rows);
            table.Add(item, true);
        } else {
            int32_t record[6 + 2 * 6] = {0, 0, 0, 250, 250, 2, 1, 2, 0, 0, 10 + i % 240, 10 + i / 240,
                                         1, 2, 0, 250, 250, 0};
            record[0] = int32_t(sizeof record);
            auto* pattern = reinterpret_cast<ImaVectorPattern*>(record);
            hvc::CalcPatternBounds(*pattern);
            hvc::PATITEM item(name.c_str(), *pattern);
            table.Add(item, true);
        }
    }
    return table;
}

// 1e4 distinct two-dash line styles.
hvc::CLineStyleTable TenThousandLineStyles() {
    hvc::CLineStyleTable table;
    for (int i = 0; i < 10'000; ++i) {
        hvc::LINEITEM item{};
        std::snprintf(item.name, sizeof item.name, "L%d", i);
        item.imaStyle = -1;
        item.count = 2;
        item.dash[0] = int16_t(10 + i % 100);
        item.dash[1] = int16_t(10 + i / 100);
        table.Add(item, true);
    }
    return table;
}

template <class Table> void ArchiveStore(benchmark::State& state, Table (*make)()) {
    if (!TheStage().ready) {
        state.SkipWithError("widgetry did not start");
        return;
    }
    Table table = make();
    size_t bytes = 0;
    for (auto _ : state)
        bytes = Stored(table).size();
    state.counters["bytes"] = double(bytes);
}

// Loading registers every vector pattern and dash pattern with drawcore
// again (the ids it already gave).
template <class Table> void ArchiveLoad(benchmark::State& state, Table (*make)()) {
    if (!TheStage().ready) {
        state.SkipWithError("widgetry did not start");
        return;
    }
    Table table = make();
    std::vector<uint8_t> bytes = Stored(table);
    for (auto _ : state) {
        Table back;
        Loaded(back, bytes);
        benchmark::DoNotOptimize(back.GetSize());
    }
}

void FillPatternArchiveStore(benchmark::State& state) {
    ArchiveStore(state, TenThousandPatterns);
}
BENCHMARK(FillPatternArchiveStore)->Unit(benchmark::kMillisecond);

void FillPatternArchiveLoad(benchmark::State& state) {
    ArchiveLoad(state, TenThousandPatterns);
}
BENCHMARK(FillPatternArchiveLoad)->Unit(benchmark::kMillisecond);

void LineStyleArchiveStore(benchmark::State& state) {
    ArchiveStore(state, TenThousandLineStyles);
}
BENCHMARK(LineStyleArchiveStore)->Unit(benchmark::kMillisecond);

void LineStyleArchiveLoad(benchmark::State& state) {
    ArchiveLoad(state, TenThousandLineStyles);
}
BENCHMARK(LineStyleArchiveLoad)->Unit(benchmark::kMillisecond);

// ---- the report window ----

// Report text in 126-character lines (127 bytes with the line end), every
// line a change of format (bold on, off): the argument's megabytes, 1 to
// show how the cost grows, 10 the budget's size.
void FillReport(hvc::CReport& report, size_t bytes) {
    std::string line(126, 'x');
    for (size_t i = 0; i < line.size(); i += 9)
        line[i] = ' ';
    line += '\n';
    for (size_t written = 0; written < bytes; written += line.size()) {
        report.Bold((written / line.size()) % 2 == 0);
        report << line;
    }
    report << std::flush;
}

void ReportAppend(benchmark::State& state) {
    if (!TheStage().ready) {
        state.SkipWithError("widgetry did not start");
        return;
    }
    double megabytes = 0, shown = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        hvc::CReportDoc* doc = nullptr;
        {
            hvc::CReport report(RECT{0, 0, 0, 0}, false);
            FillReport(report, size_t(state.range(0)) << 20);
            megabytes = double(HeapInUse() - before) / (1 << 20);
            state.PauseTiming();
            shown = double(report.GetView()->GetTextLength()) / (1 << 20);
            doc = report.GetDocument();
        }
        // The window outlives its report until it is closed.
        doc->OnCloseDocument();
        state.ResumeTiming();
    }
    state.counters["MB held"] = megabytes;
    state.counters["MB shown"] = shown;
}
BENCHMARK(ReportAppend)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

void ReportSaveRtf(benchmark::State& state) {
    if (!TheStage().ready) {
        state.SkipWithError("widgetry did not start");
        return;
    }
    plat::TempFile rtf;
    std::string error;
    if (!rtf.Create(error, "hvreport", ".rtf")) {
        state.SkipWithError(error.c_str());
        return;
    }
    rtf.Close();
    hvc::CReportDoc* doc = nullptr;
    {
        hvc::CReport report(RECT{0, 0, 0, 0}, false);
        FillReport(report, size_t(state.range(0)) << 20);
        doc = report.GetDocument();
    }
    for (auto _ : state)
        if (!doc->DoSave(rtf.Path().c_str(), plat::FALSE))
            state.SkipWithError("the report was not saved");
    std::ifstream saved(rtf.Path(), std::ios::binary | std::ios::ate);
    state.counters["RTF MB"] = double(saved.tellg()) / (1 << 20);
    doc->OnCloseDocument();
}
BENCHMARK(ReportSaveRtf)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- a math text in a FreeType face ----

// 1e5 characters in 1,000 lines of words, a superscript and a coloured
// group now and then, laid out in Arial (as the type manager resolves it)
// on a memory context of the screen processor.
void MathTextFreeTypeLayout(benchmark::State& state) {
    if (!TheStage().ready) {
        state.SkipWithError("widgetry did not start");
        return;
    }
    std::string text;
    for (int l = 0; l < 1000; ++l) {
        if (l > 0)
            text += "\r\n";
        for (int n = 0; n < 100;) {
            if (n % 40 == 20) {
                text += "x\\up50 2\\dn50 {\\red ab}";
                n += 4;
            } else {
                text += "word ";
                n += 5;
            }
        }
    }
    plat::HDC mem = plat::CreateCompatibleDC(nullptr);
    plat::HBITMAP bitmap = plat::CreateCompatibleBitmap(mem, 64, 64);
    plat::HGDIOBJ old = plat::SelectObject(mem, bitmap);
    {
        hvc::HvcDeviceDC dc(mem, 4, 0, 0);
        hvc::FONTITEM face{};
        std::strcpy(face.face, "Arial");
        face.attributes = 4;
        hvc::FONTBUNDLE bundle{};
        bundle.flags = 4;
        bundle.height = 12;
        for (auto _ : state) {
            hvc::CMTXArray a;
            a.Build(dc, text.c_str(), face, bundle, true);
            benchmark::DoNotOptimize(a.GetSize());
        }
    }
    plat::SelectObject(mem, old);
    plat::DeleteObject(bitmap);
    plat::DeleteDC(mem);
}
BENCHMARK(MathTextFreeTypeLayout)->Unit(benchmark::kMillisecond);

} // namespace
