// The drawing layer's primitives, each as many times as one busy scene draws
// them, into a 2048 x 2048 DIB section of 32 bits a pixel; beside each, the
// same figures drawn by Cairo into an RGB24 image surface without
// antialiasing (".../cairo"), and text beside FreeType drawing the same
// strings itself (".../freetype"). The pairs run in one program so that their
// figures come from one machine state.
#include <platform/gdi/FontFile.h>
#include <platform/gdi/Gdi.h>

#include <benchmark/benchmark.h>

#ifdef HV_BENCH_CAIRO
#include <cairo.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace plat;

constexpr int kSide = 2048;

// A repeatable stream of coordinates, the same for both sides of a pair.
class Random {
public:
    // A coordinate in [0, range).
    int Next(int range) {
        // Unsigned arithmetic wraps modulo 2^64, which the generator relies on. Its low bits
        // repeat with short periods, so only the top 31 are used, and those fit an int. The range
        // must be positive, since it is a divisor.
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return int((state_ >> 33) % uint64_t(range));
    }

private:
    // The seed is fixed and the state runs on through the iterations, so a run repeats the same
    // coordinates while successive passes go on to new ones.
    uint64_t state_ = 12345;
};

class Scene : public Random {
public:
    Scene() {
        BITMAPINFO info{};
        // The rest of the header stays zero, which means uncompressed BI_RGB. A positive height
        // makes the rows run bottom-up in memory; at 4 bytes a pixel a row takes 8192 bytes.
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kSide;
        info.bmiHeader.biHeight = kSide;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, sizeof(BITMAPINFOHEADER), DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(dc, bitmap);
        brush = CreateSolidBrush(RGB(30, 120, 200));
        SelectObject(dc, brush);
    }
    ~Scene() {
        // GDI does not delete an object that is selected into a DC. The stock brush frees ours,
        // and the DC goes before the bitmap because the bitmap is still selected in it.
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        DeleteDC(dc);
        DeleteObject(bitmap);
        DeleteObject(brush);
    }
    HDC dc;
    HBITMAP bitmap;
    HBRUSH brush;
    void* bits = nullptr;
};

void Rectangles(benchmark::State& state) {
    Scene s;
    for (auto _ : state)
        for (int i = 0; i < 100000; ++i) {
            // Next(64) + 2 gives sides of 2 to 65. Rectangle leaves out the right and bottom
            // edges, so x = 10 with width 5 covers columns 10 to 14.
            int x = s.Next(kSide), y = s.Next(kSide);
            Rectangle(s.dc, x, y, x + s.Next(64) + 2, y + s.Next(64) + 2);
        }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(Rectangles)->Name("Rectangles/ours")->Unit(benchmark::kMillisecond);

void Polygons(benchmark::State& state) {
    Scene s;
    // The edges of six random vertices cross each other; winding mode fills overlaps that the
    // default ALTERNATE would leave open, and the Cairo side sets the same rule.
    SetPolyFillMode(s.dc, WINDING);
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            int x = s.Next(kSide), y = s.Next(kSide);
            POINT p[6];
            // Vertices lie -60 to 59 pixels from (x, y) and may be negative. A braced list is
            // evaluated left to right, so x is drawn before y.
            for (POINT& q : p)
                q = POINT{x + s.Next(120) - 60, y + s.Next(120) - 60};
            Polygon(s.dc, p, 6);
        }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(Polygons)->Name("Polygons/ours")->Unit(benchmark::kMillisecond);

void ThinLines(benchmark::State& state) {
    Scene s;
    for (auto _ : state)
        for (int i = 0; i < 100000; ++i) {
            // LineTo starts at the current position and moves it to its end, so without this call
            // each line would hang on the last one.
            MoveToEx(s.dc, s.Next(kSide), s.Next(kSide), nullptr);
            LineTo(s.dc, s.Next(kSide), s.Next(kSide));
        }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(ThinLines)->Name("ThinLines/ours")->Unit(benchmark::kMillisecond);

void WidePolylines(benchmark::State& state) {
    Scene s;
    HPEN pen = CreatePen(PS_SOLID, 5, RGB(200, 10, 10));
    SelectObject(s.dc, pen);
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            int x = s.Next(kSide), y = s.Next(kSide);
            POINT p[5];
            for (POINT& q : p)
                q = POINT{x + s.Next(200) - 100, y + s.Next(200) - 100};
            Polyline(s.dc, p, 5);
        }
    state.SetItemsProcessed(state.iterations() * 10000);
    SelectObject(s.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}
BENCHMARK(WidePolylines)->Name("WidePolylines/ours")->Unit(benchmark::kMillisecond);

void Ellipses(benchmark::State& state) {
    Scene s;
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            int x = s.Next(kSide), y = s.Next(kSide);
            Ellipse(s.dc, x, y, x + s.Next(100) + 2, y + s.Next(100) + 2);
        }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(Ellipses)->Name("Ellipses/ours")->Unit(benchmark::kMillisecond);

void BlitCopy(benchmark::State& state) {
    Scene src, dst;
    for (auto _ : state)
        BitBlt(dst.dc, 0, 0, kSide, kSide, src.dc, 0, 0, SRCCOPY);
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BlitCopy)->Name("BlitCopy/ours")->Unit(benchmark::kMillisecond);

void StretchHalf(benchmark::State& state) {
    Scene src, dst;
    // COLORONCOLOR repeats pixels without blending them, so each pixel of the 1024 x 1024 source
    // quarter becomes a 2 x 2 block. Cairo's nearest filter is the counterpart.
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    for (auto _ : state)
        StretchBlt(dst.dc, 0, 0, kSide, kSide, src.dc, 0, 0, kSide / 2, kSide / 2, SRCCOPY);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(StretchHalf)->Name("StretchHalf/ours")->Unit(benchmark::kMillisecond);

// ---- Text: 1e4 strings at a pixel size ----

const char kText[] = "Hello, world";

void Text(benchmark::State& state) {
    Scene s;
    // A negative height asks for the em size rather than the cell height, so 13 here means the
    // same as 13 in FT_Set_Pixel_Sizes.
    HFONT font = CreateFont(-int(state.range(0)), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0,
                            DEFAULT_QUALITY, 0, "Arial");
    SelectObject(s.dc, font);
    SetBkMode(s.dc, TRANSPARENT);
    SetTextColor(s.dc, RGB(20, 20, 20));
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i)
            TextOut(s.dc, s.Next(kSide - 200), s.Next(kSide - 60), kText, int(sizeof kText - 1));
    state.SetItemsProcessed(state.iterations() * 10000);
    SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
}
BENCHMARK(Text)->Name("Text/ours")->Arg(13)->Arg(48)->Unit(benchmark::kMillisecond);

// The face file our text engine uses for Arial, so both sides draw one face.
std::string ArialFile() {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    std::string file = GetFontFile(dc);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return file;
}

// FreeType loading, hinting and rendering each glyph of each string, then
// blending its coverage into a 32-bit buffer: what drawing text costs
// without a layer in between.
void TextFreeType(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    const std::string file = ArialFile();
    // The order matters: FT_New_Face needs the initialized library, and an empty path must not
    // reach it. Index 0 takes the first face of the file.
    if (FT_Init_FreeType(&library) != 0 || file.empty() ||
        FT_New_Face(library, file.c_str(), 0, &face) != 0) {
        state.SkipWithError("no FreeType face for Arial");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(state.range(0)));
    std::vector<uint32_t> pixels(size_t(kSide) * kSide, 0xFFFFFFu);
    Random r;
    // 0x14 is 20, the RGB(20, 20, 20) of the other side; being grey, it does not depend on the
    // byte order.
    const uint32_t ink = 0x141414;
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            // FreeType places glyphs from the baseline while TextOut by default takes the top of
            // the text, so the pixel size is added as a rough ascent: top 1000 at size 13 gives
            // baseline 1013.
            int penX = r.Next(kSide - 200), baseline = r.Next(kSide - 60) + int(state.range(0));
            for (const char* c = kText; *c; ++c) {
                // The glyph slot is reused by the next load, so the bitmap is consumed before it.
                // A glyph that fails is left out and does not move the pen.
                if (FT_Load_Char(face, FT_ULong(*c), FT_LOAD_RENDER) != 0)
                    continue;
                const FT_GlyphSlot g = face->glyph;
                for (unsigned row = 0; row < g->bitmap.rows; ++row) {
                    // bitmap_top counts upwards from the baseline and y downwards: baseline 1013
                    // and top 9 put row 0 at 1004.
                    int y = baseline - g->bitmap_top + int(row);
                    if (y < 0 || y >= kSide)
                        continue;
                    const uint8_t* cov = g->bitmap.buffer + ptrdiff_t(row) * g->bitmap.pitch;
                    uint32_t* out = pixels.data() + size_t(y) * kSide;
                    for (unsigned col = 0; col < g->bitmap.width; ++col) {
                        int x = penX + g->bitmap_left + int(col);
                        uint32_t a = cov[col];
                        // Zero coverage would leave the pixel as it is, so it is skipped. The
                        // column test is needed because bitmap_left can be negative and a string
                        // can run past the right edge.
                        if (a == 0 || x < 0 || x >= kSide)
                            continue;
                        uint32_t under = out[x], mixed = 0;
                        // Blends each colour byte by coverage, with 127 added to round to nearest:
                        // ink 20 over 255 at coverage 128 gives (2560 + 32385 + 127) / 255 = 137.
                        // The top byte stays 0.
                        for (int shift = 0; shift < 24; shift += 8) {
                            uint32_t f = (ink >> shift) & 0xFF, b = (under >> shift) & 0xFF;
                            mixed |= ((f * a + b * (255 - a) + 127) / 255) << shift;
                        }
                        out[x] = mixed;
                    }
                }
                // The advance is in 64ths of a pixel, and adding 32 rounds it: 461 becomes 493 >>
                // 6 = 7.
                penX += int((g->advance.x + 32) >> 6);
            }
        }
    benchmark::DoNotOptimize(pixels.data());
    state.SetItemsProcessed(state.iterations() * 10000);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(TextFreeType)->Name("Text/freetype")->Arg(13)->Arg(48)->Unit(benchmark::kMillisecond);

#ifdef HV_BENCH_CAIRO

// ---- The same scene through Cairo ----

class CairoScene : public Random {
public:
    CairoScene() {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
        cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_width(cr, 1);
    }
    ~CairoScene() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Outline in black over a fill in the brush's colour, as the DC draws.
    void FillAndStroke() {
        // The preserving fill keeps the path for the outline; cairo_stroke then clears it, so the
        // next figure starts empty. Black stays the source afterwards, which is why the fill
        // colour is set on each call.
        cairo_set_source_rgb(cr, 30 / 255.0, 120 / 255.0, 200 / 255.0);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_stroke(cr);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

void CairoRectangles(benchmark::State& state) {
    CairoScene s;
    for (auto _ : state)
        for (int i = 0; i < 100000; ++i) {
            int x = s.Next(kSide), y = s.Next(kSide);
            int w = s.Next(64) + 2, h = s.Next(64) + 2;
            // The path runs through pixel centres, and the one-wide stroke adds half a pixel on
            // each side: x = 10, w = 5 gives 10.5 to 14.5, painted as columns 10 to 14, as
            // Rectangle does.
            cairo_rectangle(s.cr, x + 0.5, y + 0.5, w - 1, h - 1);
            s.FillAndStroke();
        }
    cairo_surface_flush(s.surface);
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(CairoRectangles)->Name("Rectangles/cairo")->Unit(benchmark::kMillisecond);

void CairoPolygons(benchmark::State& state) {
    CairoScene s;
    cairo_set_fill_rule(s.cr, CAIRO_FILL_RULE_WINDING);
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            int x = s.Next(kSide), y = s.Next(kSide);
            for (int k = 0; k < 6; ++k) {
                double px = x + s.Next(120) - 60 + 0.5, py = y + s.Next(120) - 60 + 0.5;
                if (k == 0)
                    cairo_move_to(s.cr, px, py);
                else
                    cairo_line_to(s.cr, px, py);
            }
            // Polygon closes its figure itself; here the edge back to the first vertex must be
            // added or the outline would lack it.
            cairo_close_path(s.cr);
            s.FillAndStroke();
        }
    cairo_surface_flush(s.surface);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(CairoPolygons)->Name("Polygons/cairo")->Unit(benchmark::kMillisecond);

void CairoThinLines(benchmark::State& state) {
    CairoScene s;
    cairo_set_source_rgb(s.cr, 0, 0, 0);
    for (auto _ : state)
        for (int i = 0; i < 100000; ++i) {
            double x0 = s.Next(kSide) + 0.5, y0 = s.Next(kSide) + 0.5;
            double x1 = s.Next(kSide) + 0.5, y1 = s.Next(kSide) + 0.5;
            cairo_move_to(s.cr, x0, y0);
            cairo_line_to(s.cr, x1, y1);
            cairo_stroke(s.cr);
        }
    cairo_surface_flush(s.surface);
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(CairoThinLines)->Name("ThinLines/cairo")->Unit(benchmark::kMillisecond);

void CairoWidePolylines(benchmark::State& state) {
    CairoScene s;
    cairo_set_source_rgb(s.cr, 200 / 255.0, 10 / 255.0, 10 / 255.0);
    cairo_set_line_width(s.cr, 5);
    // Cairo's defaults are butt caps and mitred joins, while a solid GDI pen wider than one pixel
    // has round ones.
    cairo_set_line_cap(s.cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(s.cr, CAIRO_LINE_JOIN_ROUND);
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            int x = s.Next(kSide), y = s.Next(kSide);
            for (int k = 0; k < 5; ++k) {
                double px = x + s.Next(200) - 100 + 0.5, py = y + s.Next(200) - 100 + 0.5;
                if (k == 0)
                    cairo_move_to(s.cr, px, py);
                else
                    cairo_line_to(s.cr, px, py);
            }
            cairo_stroke(s.cr);
        }
    cairo_surface_flush(s.surface);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(CairoWidePolylines)->Name("WidePolylines/cairo")->Unit(benchmark::kMillisecond);

void CairoEllipses(benchmark::State& state) {
    CairoScene s;
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            int x = s.Next(kSide), y = s.Next(kSide);
            double w = s.Next(100) + 2, h = s.Next(100) + 2;
            // A unit circle is scaled to the ellipse. The path keeps its device coordinates after
            // the restore, which comes before the stroke so that the pen is not stretched. For x =
            // 100 and w = 10 the centre is 105 and the radius 4.5, so the outline runs from 100.5
            // to 109.5.
            cairo_save(s.cr);
            cairo_translate(s.cr, x + w / 2, y + h / 2);
            cairo_scale(s.cr, (w - 1) / 2, (h - 1) / 2);
            cairo_arc(s.cr, 0, 0, 1, 0, 2 * 3.14159265358979323846);
            cairo_restore(s.cr);
            s.FillAndStroke();
        }
    cairo_surface_flush(s.surface);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(CairoEllipses)->Name("Ellipses/cairo")->Unit(benchmark::kMillisecond);

void CairoBlitCopy(benchmark::State& state) {
    CairoScene src, dst;
    cairo_set_operator(dst.cr, CAIRO_OPERATOR_SOURCE);
    for (auto _ : state) {
        cairo_set_source_surface(dst.cr, src.surface, 0, 0);
        cairo_paint(dst.cr);
        cairo_surface_flush(dst.surface);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
BENCHMARK(CairoBlitCopy)->Name("BlitCopy/cairo")->Unit(benchmark::kMillisecond);

void CairoStretchHalf(benchmark::State& state) {
    CairoScene src, dst;
    cairo_set_operator(dst.cr, CAIRO_OPERATOR_SOURCE);
    // The scale acts on the source image as well as on the rectangle, so 1024 units fill 2048
    // pixels.
    cairo_scale(dst.cr, 2, 2);
    for (auto _ : state) {
        cairo_set_source_surface(dst.cr, src.surface, 0, 0);
        // The filter belongs to the pattern, and cairo_set_source_surface makes a new one on each
        // pass, so it has to be set again each time.
        cairo_pattern_set_filter(cairo_get_source(dst.cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(dst.cr, 0, 0, kSide / 2, kSide / 2);
        cairo_fill(dst.cr);
        cairo_surface_flush(dst.surface);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(CairoStretchHalf)->Name("StretchHalf/cairo")->Unit(benchmark::kMillisecond);

#endif

} // namespace
