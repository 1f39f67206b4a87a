// drawcore's text costs. Labels: 1e4 and 5e4 map labels of 10 to 20
// characters at 16 px on a 4000 x 3000 24-bit bitmap through the screen
// processor, as positioned text and as glyph bitmaps, beside Cairo's
// cairo_show_text without antialiasing into an RGB24 image surface (nothing
// written to a file on either side). Glyphs: 1e5
// ten-character texts through the glyph bitmaps on the recorder (drawcore's
// own cost), at a fresh size (cold caches) and again (warm), beside FreeType
// rendering the same glyphs in mono itself; and a label bracketed by
// PushGDC and PopGDC.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <drawcore/drawcore.h>
#include <platform/gdi/Gdi.h>
#include <toolbase/CallerInstance.h>

#if defined(HV_BENCH_CAIRO)
#include <cairo.h>
#endif

namespace {

constexpr int kLabels = 10000;
constexpr int kManyLabels = 50000;
constexpr int kTexts = 100000;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr const char* kLabel = "Well 1234";
constexpr const char* kTen = "Contour 42";
constexpr const char* kFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

int Quiet(const _HVERRINFO*) {
    return 0;
}

// Label i: a well, station or contour name with its number, 10 to 20
// characters.
const std::vector<std::string>& MapLabels() {
    static const std::vector<std::string> labels = [] {
        static const char* const kinds[] = {"Well ", "Station ", "Contour ", "Borehole ", "Spring "};
        static const char* const tails[] = {"", " m", " north", " (dry)", "-B"};
        std::vector<std::string> out;
        for (int i = 0; i < kManyLabels; ++i) {
            std::string s =
                std::string(kinds[i % 5]) + std::to_string(1000 + (i * 7919) % 99000) + tails[(i / 5) % 5];
            while (s.size() < 10)
                s += '.';
            out.push_back(s.substr(0, 20));
        }
        return out;
    }();
    return labels;
}

double LabelX(int i) {
    return 20 + (i * 397) % (kWidth - 200);
}
double LabelY(int i) {
    return 30 + (i * 131) % (kHeight - 60);
}

// drawcore on the screen processor and the recorder, once for the program.
class Drawcore {
public:
    Drawcore() {
        profile_ = "/tmp/drawcore_text_bench_" + std::to_string(::getpid()) + ".ini";
        std::ofstream(profile_) << "[Output Processors]\nScreen=HVSCREEN.DLL N\nRecorder=HVRECORD.DLL F rec\n"
                                << "[Font Engines]\nFreeType=VYRFT.DLL\n"
                                << "[Options,HVRECORD]\nCaps10012=1\nCaps10008=0\n";
        _HVCALLERINFO caller{nullptr, "bench", profile_.c_str(), Quiet, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
        IMAINITINFO init{IMA_INTERFACE_VERSION};
        ok_ = ImaInit(&init, &t_) == 1;
    }
    ~Drawcore() {
        if (ok_)
            t_.TerminateInstance();
        TOOLBASETerminate();
        std::remove(profile_.c_str());
    }
    bool Ok() const { return ok_; }
    const IMAFNTAB& T() const { return t_; }

private:
    std::string profile_;
    IMAFNTAB t_{};
    bool ok_ = false;
};

Drawcore& DC() {
    static Drawcore dc;
    return dc;
}

// A 24-bit bitmap selected into a memory DC, painted white before anything
// is timed (as Cairo's surface is): the first touch of its pages is no part
// of the text's cost on either side.
struct Surface {
    Surface() {
        plat::BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        dc = plat::CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap = plat::CreateDIBSection(dc, &info, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
        old = plat::SelectObject(dc, bitmap);
        plat::PatBlt(dc, 0, 0, kWidth, kHeight, plat::WHITENESS);
    }
    ~Surface() {
        plat::SelectObject(dc, old);
        plat::DeleteObject(bitmap);
        plat::DeleteDC(dc);
    }
    plat::HDC dc;
    plat::HBITMAP bitmap;
    plat::HGDIOBJ old;
};

void Labels(benchmark::State& state, uint32_t options) {
    const IMAFNTAB& t = DC().T();
    Surface s;
    GDCHANDLE h = DC().Ok() ? t.CreateGDC(s.dc, IMAGDC_BITMAP, 0, 0) : nullptr;
    if (!h) {
        state.SkipWithError("drawcore did not start");
        return;
    }
    t.SetTextHeight(h, 16);
    t.SetTextOptions(h, options);
    const std::vector<std::string>& labels = MapLabels();
    const int n = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            const hvs::tagGPOINT at{LabelX(i), LabelY(i)};
            t.TextOut(h, &at, labels[size_t(i)].c_str());
        }
    }
    t.DestroyGDC(h);
}

void PositionedLabels(benchmark::State& state) {
    Labels(state, 0x80);
}
BENCHMARK(PositionedLabels)
    ->Name("Labels/positioned")
    ->Arg(kLabels)
    ->Arg(kManyLabels)
    ->Unit(benchmark::kMillisecond);

// Positioned and native text forbidden: the glyph bitmaps below 128 px.
void BitmapLabels(benchmark::State& state) {
    Labels(state, 0xC080);
}
BENCHMARK(BitmapLabels)
    ->Name("Labels/glyph_bitmaps")
    ->Arg(kLabels)
    ->Arg(kManyLabels)
    ->Unit(benchmark::kMillisecond);

#if defined(HV_BENCH_CAIRO)
void CairoLabels(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr, fo);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 16);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_surface_flush(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const std::vector<std::string>& labels = MapLabels();
    const int n = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            cairo_move_to(cr, LabelX(i), LabelY(i) + 12);
            cairo_show_text(cr, labels[size_t(i)].c_str());
        }
        cairo_surface_flush(surface);
    }
    cairo_font_options_destroy(fo);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(CairoLabels)->Name("Labels/cairo")->Arg(kLabels)->Arg(kManyLabels)->Unit(benchmark::kMillisecond);
#endif

// The recorder handle in glyph-bitmap mode (it answers no positioned or
// native text) at a height given in its pixels (the recorder maps 1:1).
GDCHANDLE RecorderHandle(double height) {
    const IMAFNTAB& t = DC().T();
    GDCHANDLE h = DC().Ok() ? t.CreateWindowGDC(nullptr, 1, 0) : nullptr;
    if (h) {
        t.SetTextHeight(h, height);
        t.SetTextOptions(h, 0x3FF);
    }
    return h;
}

// Text i of a run at a size and rotation of its own: no glyph of it is in
// a cache (1e5 texts of ten glyphs make 1e6 keys).
double ColdHeight(int i) {
    return 40 + i / 3600;
}
double ColdAngle(int i) {
    return (i % 3600) * 3.14159265358979 / 1800;
}

void ColdTexts(benchmark::State& state) {
    const IMAFNTAB& t = DC().T();
    GDCHANDLE h = RecorderHandle(40);
    if (!h) {
        state.SkipWithError("drawcore did not start");
        return;
    }
    const hvs::tagGPOINT at{10, 10};
    for (auto _ : state) {
        for (int i = 0; i < kTexts; ++i) {
            const double a = ColdAngle(i);
            hvs::tagGMAT2 m{std::cos(a), -std::sin(a), std::sin(a), std::cos(a), 0, 0};
            t.SetCTM2(h, &m, 3);
            t.SetTextHeight(h, ColdHeight(i));
            t.TextOut(h, &at, kTen);
        }
    }
    t.DestroyGDC(h);
}
BENCHMARK(ColdTexts)->Name("GlyphBitmaps/cold")->Unit(benchmark::kMillisecond)->Iterations(1);

void WarmTexts(benchmark::State& state) {
    const IMAFNTAB& t = DC().T();
    GDCHANDLE h = RecorderHandle(40);
    if (!h) {
        state.SkipWithError("drawcore did not start");
        return;
    }
    const hvs::tagGPOINT at{10, 10};
    t.TextOut(h, &at, kTen);
    for (auto _ : state)
        for (int i = 0; i < kTexts; ++i)
            t.TextOut(h, &at, kTen);
    t.DestroyGDC(h);
}
BENCHMARK(WarmTexts)->Name("GlyphBitmaps/warm")->Unit(benchmark::kMillisecond);

// FreeType drawing the glyphs of the cold run in mono itself, each text at
// its own size and rotation.
void FreeTypeTexts(benchmark::State& state) {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kFontFile, 0, &face)) {
        state.SkipWithError("no face");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kTexts; ++i) {
            // The cell height in pixels, as drawcore asks for it.
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::lround(ColdHeight(i) * 2048 / 2355)));
            const double a = ColdAngle(i);
            FT_Matrix m{FT_Fixed(std::cos(a) * 65536), FT_Fixed(-std::sin(a) * 65536),
                        FT_Fixed(std::sin(a) * 65536), FT_Fixed(std::cos(a) * 65536)};
            FT_Set_Transform(face, &m, nullptr);
            for (const char* p = kTen; *p; ++p) {
                FT_Load_Char(face, FT_ULong(*p), FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
                benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(FreeTypeTexts)->Name("GlyphBitmaps/freetype")->Unit(benchmark::kMillisecond)->Iterations(1);

// A label bracketed by PushGDC and PopGDC: the saved state keeps its font.
void PushedLabels(benchmark::State& state) {
    const IMAFNTAB& t = DC().T();
    GDCHANDLE h = RecorderHandle(20);
    if (!h) {
        state.SkipWithError("drawcore did not start");
        return;
    }
    const hvs::tagGPOINT at{10, 10};
    for (auto _ : state) {
        for (int i = 0; i < kLabels; ++i) {
            t.PushGDC(h);
            t.TextOut(h, &at, kLabel);
            t.PopGDC(h);
        }
    }
    t.DestroyGDC(h);
}
BENCHMARK(PushedLabels)->Name("Labels/push_pop")->Unit(benchmark::kMillisecond);

} // namespace
