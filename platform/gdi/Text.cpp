// Text output and measurement over the text engine: the selected font
// resolved at the device's resolution, masks painted in the text colour,
// alignment, opaque backgrounds and DrawText's lines.
#include "Dc.h"
#include "MetafileInternal.h"

#include <platform/gdi/FontFile.h>
#include <platform/gdi/Gdi.h>

#include "text/FontEngine.h"
#include "text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace plat::gdi {

namespace {

FontRequest RequestOf(const LOGFONT& lf, const Xform& xf) {
    FontRequest r;
    // Heights are logical units; the face is chosen in device pixels.
    int64_t h = xf.Height(lf.lfHeight);
    r.lfHeight = ClampToInt32(lf.lfHeight < 0 ? -h : h);
    r.lfWidth = ClampToInt32(xf.Width(lf.lfWidth));
    r.lfEscapement = lf.lfEscapement;
    r.lfOrientation = lf.lfOrientation;
    r.lfWeight = lf.lfWeight;
    r.lfItalic = lf.lfItalic;
    r.lfUnderline = lf.lfUnderline;
    r.lfStrikeOut = lf.lfStrikeOut;
    r.lfCharSet = lf.lfCharSet;
    r.lfOutPrecision = lf.lfOutPrecision;
    r.lfClipPrecision = lf.lfClipPrecision;
    r.lfQuality = lf.lfQuality;
    r.lfPitchAndFamily = lf.lfPitchAndFamily;
    r.faceName.assign(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    return r;
}

FontPtr DcFont(const DcObject& dc) {
    LOGFONT lf = dc.state.font ? dc.state.font->font : LOGFONT{};
    return ResolveFont(RequestOf(lf, MakeXform(dc)), dc.device.dpiY);
}

std::string_view TextOf(const char* text, int64_t count) {
    if (!text || count <= 0)
        return {};
    return std::string_view(text, size_t(count));
}

// The target cut down to a surface rectangle.
Target Within(const Target& t, int64_t l, int64_t top, int64_t r, int64_t b) {
    Target out;
    out.surface = t.surface;
    if (t.rectangular) {
        out.box = RECT{ClampToInt32(std::max<int64_t>(l, t.box.left)),
                       ClampToInt32(std::max<int64_t>(top, t.box.top)),
                       ClampToInt32(std::min<int64_t>(r, t.box.right)),
                       ClampToInt32(std::min<int64_t>(b, t.box.bottom))};
        if (out.Empty())
            out.box = RECT{0, 0, 0, 0};
        return out;
    }
    auto clip =
        std::make_shared<const Region>(Region::Combine(*t.clip, Region::FromRect(l, top, r, b), RGN_AND));
    out.box = clip->Box();
    out.rectangular = clip->Type() != COMPLEXREGION;
    out.clip = std::move(clip);
    return out;
}

bool Visible(const Target& t, int64_t x, int64_t y) {
    return x >= t.box.left && x < t.box.right && y >= t.box.top && y < t.box.bottom &&
           (t.rectangular || t.clip->Contains(x, y));
}

// The three 8-bit channels of a pixel value in 16-bit lanes, for blending
// them at once.
constexpr uint64_t kLaneLow = 0x000000FF00FF00FFull;
constexpr uint64_t kLaneHalf = 0x0000008000800080ull;

uint64_t Lanes(uint32_t c) {
    return (c & 0xFFull) | (uint64_t(c & 0xFF00u) << 8) | (uint64_t(c & 0xFF0000u) << 16);
}

uint32_t Unlanes(uint64_t l) {
    return uint32_t((l & 0xFF) | ((l >> 8) & 0xFF00) | ((l >> 16) & 0xFF0000));
}

// A pixel of 8-bit channels, three or four bytes, as its value.
template <int Bytes> uint32_t LoadPixel(const uint8_t* p) {
    if constexpr (Bytes == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    } else {
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
}

template <int Bytes> void StorePixel(uint8_t* p, uint32_t v) {
    if constexpr (Bytes == 4) {
        std::memcpy(p, &v, 4);
    } else {
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
    }
}

// One pixel blended: the three channels side by side in 16-bit lanes, where
// fg * a + bg * (255 - a) + 128 and the rounding step fit without carrying:
// (t + t / 256) / 256 is n / 255 rounded, n up to 255 * 255.
template <int Bytes> void BlendPixel(uint8_t* p, uint32_t a, uint64_t inkLanes) {
    const uint64_t mixed = inkLanes * a + Lanes(LoadPixel<Bytes>(p)) * (255 - a) + kLaneHalf;
    const uint64_t rounded = (mixed + ((mixed >> 8) & kLaneLow)) >> 8;
    StorePixel<Bytes>(p, Unlanes(rounded & kLaneLow));
}

// The ink's bytes for eight pixels (a fourth byte of 0, as BlendPixel
// leaves it).
template <int Bytes> struct InkRun {
    explicit InkRun(uint32_t ink) {
        for (int i = 0; i < 8; ++i)
            StorePixel<Bytes>(bytes + i * Bytes, ink);
    }
    void Fill(uint8_t* p, int pixels) const { std::memcpy(p, bytes, size_t(pixels) * Bytes); }
    uint8_t bytes[8 * Bytes] = {};
};

// Blends one pixel by its coverage a (not 0).
template <int Bytes> void BlendOne(uint8_t* p, uint32_t a, uint32_t ink, uint64_t inkLanes) {
    if (a == 255)
        StorePixel<Bytes>(p, ink);
    else
        BlendPixel<Bytes>(p, a, inkLanes);
}

// Blends columns [from, to) of one mask row into a surface row whose pixel
// `from` lies at `row`, a pixel at a time.
template <int Bytes>
void BlendMaskRow(uint8_t* row, const uint8_t* cover, int64_t from, int64_t to, uint32_t ink,
                  uint64_t inkLanes, const InkRun<Bytes>& run) {
    for (int64_t x = from; x < to;) {
        uint8_t* p = row + (x - from) * Bytes;
        // Most of a mask is empty or, inside strokes, covered: eight bytes at
        // a time.
        if (x + 8 <= to) {
            uint64_t eight;
            std::memcpy(&eight, cover + x, 8);
            if (eight == 0 || eight == ~uint64_t(0)) {
                if (eight)
                    run.Fill(p, 8);
                x += 8;
                continue;
            }
        }
        if (cover[x] != 0)
            BlendOne<Bytes>(p, cover[x], ink, inkLanes);
        ++x;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same with the vector unit's byte shuffles: five pixels of three
// bytes, or four of four, at a time, 15 or 16 bytes in two (overlapping)
// eights, each byte by BlendPixel's rule in a 16-bit lane of its own. A
// pixel of coverage 0 keeps all its bytes, a fourth byte included.
template <int Bytes>
__attribute__((target("ssse3"))) void BlendMaskRowSsse3(uint8_t* row, const uint8_t* cover, int64_t from,
                                                        int64_t to, uint32_t ink, uint64_t inkLanes,
                                                        const InkRun<Bytes>& run) {
    constexpr int n = Bytes == 3 ? 5 : 4;
    constexpr int high = n * Bytes - 8; // where the second eight start
    // Each byte's coverage into its 16-bit lane: the pixel of bytes 0-7 and
    // of bytes high..high+7 (0x80 clears a lane's upper byte).
    const __m128i spreadLow =
        Bytes == 3 ? _mm_setr_epi8(0, -128, 0, -128, 0, -128, 1, -128, 1, -128, 1, -128, 2, -128, 2, -128)
                   : _mm_setr_epi8(0, -128, 0, -128, 0, -128, 0, -128, 1, -128, 1, -128, 1, -128, 1, -128);
    const __m128i spreadHigh =
        Bytes == 3 ? _mm_setr_epi8(2, -128, 2, -128, 3, -128, 3, -128, 3, -128, 4, -128, 4, -128, 4, -128)
                   : _mm_setr_epi8(2, -128, 2, -128, 2, -128, 2, -128, 3, -128, 3, -128, 3, -128, 3, -128);
    // The fourth byte's lanes (32 bits a pixel): 0 wherever the pixel is
    // covered at all, as BlendPixel leaves it.
    const __m128i fourth = Bytes == 4 ? _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1) : _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    const __m128i inkLow =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(run.bytes)), zero);
    const __m128i inkHigh =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(run.bytes + high)), zero);
    for (int64_t x = from; x < to;) {
        uint8_t* p = row + (x - from) * Bytes;
        if (x + 8 <= to) {
            uint64_t eight;
            std::memcpy(&eight, cover + x, 8);
            if (eight == 0 || eight == ~uint64_t(0)) {
                if (eight)
                    run.Fill(p, 8);
                x += 8;
                continue;
            }
        }
        if (x + n > to) {
            if (cover[x] != 0)
                BlendOne<Bytes>(p, cover[x], ink, inkLanes);
            ++x;
            continue;
        }
        uint64_t some = 0;
        std::memcpy(&some, cover + x, n);
        x += n;
        if (some == 0)
            continue;
        if (some == (uint64_t(1) << (8 * n)) - 1) {
            run.Fill(p, n);
            continue;
        }
        const __m128i c = _mm_cvtsi64_si128(int64_t(some));
        __m128i r[2];
        for (int k = 0; k < 2; ++k) {
            const __m128i a = _mm_shuffle_epi8(c, k ? spreadHigh : spreadLow);
            const __m128i d =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k * high)), zero);
            const __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(k ? inkHigh : inkLow, a),
                                                          _mm_mullo_epi16(d, _mm_sub_epi16(full, a))),
                                            half);
            r[k] = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
            if constexpr (Bytes == 4)
                r[k] = _mm_andnot_si128(_mm_andnot_si128(_mm_cmpeq_epi16(a, zero), fourth), r[k]);
        }
        const __m128i packed = _mm_packus_epi16(r[0], r[1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), packed);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + high), _mm_srli_si128(packed, 8));
    }
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

template <int Bytes>
void BlendRow(uint8_t* row, const uint8_t* cover, int64_t from, int64_t to, uint32_t ink, uint64_t inkLanes,
              const InkRun<Bytes>& run) {
#if defined(__x86_64__) || defined(__i386__)
    if (HasSsse3())
        return BlendMaskRowSsse3<Bytes>(row, cover, from, to, ink, inkLanes, run);
#endif
    BlendMaskRow<Bytes>(row, cover, from, to, ink, inkLanes, run);
}

// PaintMask on a true-colour surface of 8-bit channels (24 or 32 bits a
// pixel): the channels are blended in place, as the colours would be, inside
// the clip box or each row's spans of a clip region.
template <int Bytes>
void PaintMaskTrueColour(const Target& t, int64_t refX, int64_t refY, const TextMask& mask, uint32_t ink) {
    Surface& s = *t.surface;
    ink &= 0xFFFFFFu;
    const uint64_t inkLanes = Lanes(ink);
    const InkRun<Bytes> run(ink);
    const int64_t left = refX + mask.left;
    const int64_t from = std::max<int64_t>(0, t.box.left - left),
                  to = std::min<int64_t>(mask.width, t.box.right - left);
    if (from >= to)
        return;
    const int64_t y0 = std::max<int64_t>(0, t.box.top - (refY + mask.top)),
                  y1 = std::min<int64_t>(mask.height, t.box.bottom - (refY + mask.top));
    // A label's rows lie a stride apart, each where the caches have not
    // looked: ask for all of them at once, so that their misses overlap.
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* line = s.Row(int(refY + mask.top + y)) + (left + from) * Bytes;
        for (int64_t b = 0; b < (to - from) * Bytes; b += 64)
            __builtin_prefetch(line + b, 1);
    }
    size_t hint = 0;
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t py = refY + mask.top + y;
        uint8_t* row = s.Row(int(py));
        const uint8_t* cover = mask.coverage.data() + size_t(y) * size_t(mask.width);
        if (t.rectangular) {
            BlendRow<Bytes>(row + (left + from) * Bytes, cover, from, to, ink, inkLanes, run);
            continue;
        }
        const Region::Band* band = t.clip->BandAt(py, hint);
        if (!band)
            continue;
        for (size_t k = 0; k + 1 < band->xs.size(); k += 2) {
            const int64_t a = std::max<int64_t>(from, band->xs[k] - left),
                          b = std::min<int64_t>(to, band->xs[k + 1] - left);
            if (a < b)
                BlendRow<Bytes>(row + (left + a) * Bytes, cover, a, b, ink, inkLanes, run);
        }
    }
}

// Paints a text mask with its reference point at surface (refX, refY):
// full coverage in the text colour, partial coverage blended over what is
// there.
void PaintMask(const Context& ctx, const Target& t, int64_t refX, int64_t refY, const TextMask& mask) {
    COLORREF color = ctx.Resolve(ctx.dc->state.textColor);
    Ink ink = ctx.Solid(color);
    Surface& s = *t.surface;
    if ((s.Bpp() == 32 || s.Bpp() == 24) && s.StandardMasks() && ink.solid) {
        if (s.Bpp() == 32)
            PaintMaskTrueColour<4>(t, refX, refY, mask, ink.value);
        else
            PaintMaskTrueColour<3>(t, refX, refY, mask, ink.value);
        return;
    }
    for (int32_t y = 0; y < mask.height; ++y) {
        int64_t py = refY + mask.top + y;
        if (py < t.box.top || py >= t.box.bottom)
            continue;
        int32_t x = 0;
        while (x < mask.width) {
            uint8_t a = mask.At(x, y);
            if (a == 255) {
                int32_t end = x;
                while (end < mask.width && mask.At(end, y) == 255)
                    ++end;
                PaintSpan(t, py, refX + mask.left + x, refX + mask.left + end, ink, R2_COPYPEN);
                x = end;
                continue;
            }
            int64_t px = refX + mask.left + x;
            if (a && Visible(t, px, py)) {
                COLORREF under = s.Decode(s.Get(int(px), int(py)));
                auto mix = [&](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
                COLORREF out =
                    RGB(mix(GetRValue(color), GetRValue(under)), mix(GetGValue(color), GetGValue(under)),
                        mix(GetBValue(color), GetBValue(under)));
                s.Put(int(px), int(py), s.Encode(out));
            }
            ++x;
        }
    }
}

// The baseline direction and the glyphs' down direction on the device.
void Directions(const Font& font, double& ax, double& ay, double& dx, double& dy) {
    double angle = font.Request().lfEscapement / 10.0 * std::numbers::pi / 180;
    ax = std::cos(angle);
    ay = -std::sin(angle);
    dx = -ay;
    dy = ax;
}

// Fills the text's cell (advance by ascent plus descent) in the background
// colour, turned with the baseline.
void FillCell(const Context& ctx, const Target& t, const Font& font, double refX, double refY, double width) {
    double ax, ay, dx, dy;
    Directions(font, ax, ay, dx, dy);
    const TextMetrics& m = font.Metrics();
    auto corner = [&](double along, double down) {
        return FixPoint{int64_t(std::llround((refX + ax * along + dx * down) * kFix)),
                        int64_t(std::llround((refY + ay * along + dy * down) * kFix))};
    };
    std::vector<FixPoint> quad = {corner(0, -m.tmAscent), corner(width, -m.tmAscent),
                                  corner(width, m.tmDescent), corner(0, m.tmDescent)};
    Ink ink = ctx.Solid(ctx.dc->state.bkColor);
    PaintSink sink(t, ink, R2_COPYPEN);
    FillPolygons(quad, {4}, true, t.box.top, t.box.bottom, sink);
}

// Draws one run of text with its alignment point at surface (x, y).
bool DrawRun(const Context& ctx, const Target& t, const Font& font, std::string_view text,
             const std::vector<int32_t>& dx, int64_t x, int64_t y, UINT align, bool opaque,
             int32_t* advance) {
    std::vector<int32_t> widths = dx.empty() ? font.Advances(text) : dx;
    // Advances from outside may add up past 32 bits, either way.
    int64_t total = 0;
    for (int32_t w : widths)
        total += w;
    const double width = double(total);
    if (advance)
        *advance = ClampToInt32(total);
    double ax, ay, ddx, ddy;
    Directions(font, ax, ay, ddx, ddy);
    const TextMetrics& m = font.Metrics();
    double along = 0, down = 0;
    if ((align & TA_CENTER) == TA_CENTER)
        along = -width / 2.0;
    else if (align & TA_RIGHT)
        along = -width;
    if ((align & TA_BASELINE) == TA_BASELINE)
        down = 0;
    else if (align & TA_BOTTOM)
        down = -m.tmDescent;
    else
        down = m.tmAscent;
    double refX = double(x) + ax * along + ddx * down, refY = double(y) + ay * along + ddy * down;
    if (opaque)
        FillCell(ctx, t, font, refX, refY, width);
    if (text.empty())
        return true;
    // Only the pixels the target can show are made: a huge string costs
    // what its visible part does. (A reference point this far off shows
    // nothing of a mask the engine would make.)
    if (!(std::fabs(refX) < 1e12 && std::fabs(refY) < 1e12))
        return true;
    const int64_t rx = std::llround(refX), ry = std::llround(refY);
    const PixelWindow visible{t.box.left - rx, t.box.top - ry, t.box.right - rx, t.box.bottom - ry};
    TextMask mask;
    if (!font.Render(text, widths, mask, visible))
        return false;
    PaintMask(ctx, t, rx, ry, mask);
    return true;
}

// Device advances from logical ones, one a byte.
std::vector<int32_t> DeviceAdvances(const Xform& xf, const int* dx, size_t count) {
    std::vector<int32_t> out;
    if (!dx)
        return out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        int64_t w = xf.Width(dx[i]);
        out.push_back(ClampToInt32(dx[i] < 0 ? -w : w));
    }
    return out;
}

int32_t ToLogicalX(const Xform& xf, int64_t v) {
    return xf.identity ? ClampToInt32(v) : ClampToInt32(std::llabs(DivRound(Int128(v) * xf.wex, xf.vex)));
}
int32_t ToLogicalY(const Xform& xf, int64_t v) {
    return xf.identity ? ClampToInt32(v) : ClampToInt32(std::llabs(DivRound(Int128(v) * xf.wey, xf.vey)));
}

} // namespace

} // namespace plat::gdi

namespace plat {

void UseTestFontForAllFaces(bool on) {
    gdi::SetTestFontForAllFaces(on);
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                const int* dx) {
    if (auto* rec = gdi::meta::Find(hdc))
        return count && !text ? FALSE : rec->Text(x, y, options, rect, gdi::TextOf(text, count), dx);
    gdi::Context ctx;
    if (!gdi::OpenContext(hdc, ctx))
        return gdi::LookupDc(hdc) ? TRUE : FALSE;
    if (count && !text)
        return FALSE;
    gdi::FontPtr font = gdi::DcFont(*ctx.dc);
    gdi::DcState& st = ctx.dc->state;
    bool updateCp = (st.textAlign & TA_UPDATECP) != 0;
    int64_t px = updateCp ? st.position.x : x, py = updateCp ? st.position.y : y;
    gdi::Target target = ctx.target;
    if (rect) {
        int64_t l = ctx.xf.X(rect->left), t = ctx.xf.Y(rect->top), r = ctx.xf.X(rect->right),
                b = ctx.xf.Y(rect->bottom);
        if (l > r)
            std::swap(l, r);
        if (t > b)
            std::swap(t, b);
        if (options & ETO_OPAQUE) {
            gdi::Ink bk = ctx.Solid(st.bkColor);
            for (int64_t row = std::max<int64_t>(t, target.box.top);
                 row < std::min<int64_t>(b, target.box.bottom); ++row)
                gdi::PaintSpan(target, row, l, r, bk, R2_COPYPEN);
        }
        if (options & ETO_CLIPPED)
            target = gdi::Within(target, l, t, r, b);
    }
    std::string_view s = gdi::TextOf(text, count);
    int32_t advance = 0;
    bool opaque = st.bkMode == OPAQUE && !(rect && (options & ETO_OPAQUE));
    bool ok = gdi::DrawRun(ctx, target, *font, s, gdi::DeviceAdvances(ctx.xf, dx, s.size()), ctx.xf.X(px),
                           ctx.xf.Y(py), st.textAlign, opaque, &advance);
    if (updateCp)
        st.position.x = gdi::ClampToInt32(px + gdi::ToLogicalX(ctx.xf, advance));
    return ok ? TRUE : FALSE;
}

BOOL TextOut(HDC hdc, int x, int y, const char* text, int count) {
    if (count < 0)
        return FALSE;
    return ExtTextOut(hdc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

BOOL GetTextExtentPoint32(HDC hdc, const char* text, int count, SIZE* size) {
    auto dc = gdi::LookupDc(hdc);
    if (!dc || !size || count < 0 || (count && !text))
        return FALSE;
    gdi::FontPtr font = gdi::DcFont(*dc);
    int32_t cx = 0, cy = 0;
    font->Extent(gdi::TextOf(text, count), cx, cy);
    gdi::Xform xf = gdi::MakeXform(*dc);
    *size = SIZE{gdi::ToLogicalX(xf, cx), gdi::ToLogicalY(xf, cy)};
    return TRUE;
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics) {
    auto dc = gdi::LookupDc(hdc);
    if (!dc || !metrics)
        return FALSE;
    gdi::FontPtr font = gdi::DcFont(*dc);
    const gdi::TextMetrics& m = font->Metrics();
    gdi::Xform xf = gdi::MakeXform(*dc);
    auto lx = [&](int32_t v) { return gdi::ToLogicalX(xf, v); };
    auto ly = [&](int32_t v) { return gdi::ToLogicalY(xf, v); };
    *metrics = TEXTMETRIC{ly(m.tmHeight),
                          ly(m.tmAscent),
                          ly(m.tmDescent),
                          ly(m.tmInternalLeading),
                          ly(m.tmExternalLeading),
                          lx(m.tmAveCharWidth),
                          lx(m.tmMaxCharWidth),
                          m.tmWeight,
                          lx(m.tmOverhang),
                          m.tmDigitizedAspectX,
                          m.tmDigitizedAspectY,
                          m.tmFirstChar,
                          m.tmLastChar,
                          m.tmDefaultChar,
                          m.tmBreakChar,
                          m.tmItalic,
                          m.tmUnderlined,
                          m.tmStruckOut,
                          m.tmPitchAndFamily,
                          m.tmCharSet};
    return TRUE;
}

BOOL GetCharWidth(HDC hdc, UINT first, UINT last, int* widths) {
    auto dc = gdi::LookupDc(hdc);
    if (!dc || !widths || last < first || last - first >= (1u << 20))
        return FALSE;
    gdi::FontPtr font = gdi::DcFont(*dc);
    std::vector<int32_t> w(size_t(last - first) + 1);
    if (!font->CharWidths(first, last, w.data()))
        return FALSE;
    gdi::Xform xf = gdi::MakeXform(*dc);
    for (size_t i = 0; i < w.size(); ++i)
        widths[i] = gdi::ToLogicalX(xf, w[i]);
    return TRUE;
}

int GetTextFace(HDC hdc, int count, char* face) {
    auto dc = gdi::LookupDc(hdc);
    if (!dc || count < 0)
        return 0;
    const std::string& name = gdi::DcFont(*dc)->FaceName();
    if (!face)
        return int(name.size()) + 1;
    if (count == 0)
        return 0;
    char field[LF_FACESIZE];
    gdi::CopyFaceName(field, name.c_str());
    size_t n = std::min<size_t>(strnlen(field, LF_FACESIZE), size_t(count) - 1);
    while (n > 0 && n < strnlen(field, LF_FACESIZE) && (uint8_t(field[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(face, field, n);
    face[n] = '\0';
    return int(n) + 1;
}

int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format) {
    auto dc = gdi::LookupDc(hdc);
    if (!dc || !rect || (count != 0 && !text))
        return 0;
    std::string_view s = count < 0 ? std::string_view(text ? text : "") : gdi::TextOf(text, count);
    gdi::FontPtr font = gdi::DcFont(*dc);
    gdi::Xform xf = gdi::MakeXform(*dc);
    gdi::Xform dev = xf;
    dev.ox = dev.oy = 0;
    // Lay out in device pixels.
    RECT box{gdi::ClampToInt32(dev.X(rect->left)), gdi::ClampToInt32(dev.Y(rect->top)),
             gdi::ClampToInt32(dev.X(rect->right)), gdi::ClampToInt32(dev.Y(rect->bottom))};
    gdi::TextLayout layout = gdi::LayoutText(*font, s, box, format);
    if (!layout.draw) {
        POINT corners[2] = {{layout.bounds.left, layout.bounds.top},
                            {layout.bounds.right, layout.bounds.bottom}};
        DPtoLP(hdc, corners, 2);
        *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        return gdi::ToLogicalY(xf, layout.height);
    }
    if (auto* rec = gdi::meta::Find(hdc)) {
        for (const gdi::TextLine& line : layout.lines)
            rec->DrawTextLine(line.x, line.y, line.text, line.dx, layout.clip ? &box : nullptr);
        return gdi::ToLogicalY(xf, layout.height);
    }
    gdi::Context ctx;
    if (!gdi::OpenContext(hdc, ctx))
        return gdi::ToLogicalY(xf, layout.height);
    gdi::Target target = ctx.target;
    if (layout.clip)
        target = gdi::Within(target, int64_t(box.left) + xf.ox, int64_t(box.top) + xf.oy,
                             int64_t(box.right) + xf.ox, int64_t(box.bottom) + xf.oy);
    bool opaque = ctx.dc->state.bkMode == OPAQUE;
    gdi::Ink ink = ctx.Solid(ctx.dc->state.textColor);
    for (const gdi::TextLine& line : layout.lines) {
        gdi::DrawRun(ctx, target, *font, line.text, line.dx, int64_t(line.x) + xf.ox, int64_t(line.y) + xf.oy,
                     TA_TOP | TA_LEFT, opaque, nullptr);
        for (const RECT& u : line.underlines)
            for (int64_t row = u.top; row < u.bottom; ++row)
                gdi::PaintSpan(target, row + xf.oy, int64_t(u.left) + xf.ox, int64_t(u.right) + xf.ox, ink,
                               R2_COPYPEN);
    }
    return gdi::ToLogicalY(xf, layout.height);
}

} // namespace plat

namespace plat {

std::string GetFontFile(HDC hdc) {
    auto dc = gdi::LookupDc(hdc);
    return dc ? gdi::DcFont(*dc)->FilePath() : std::string();
}

bool GetFontFileFor(HDC hdc, char32_t c, std::string& file, int& index) {
    auto dc = gdi::LookupDc(hdc);
    return dc && gdi::DcFont(*dc)->GlyphFile(c, file, index);
}

std::vector<MappedFace> MappedFaces() {
    std::vector<MappedFace> rows;
    for (const gdi::FaceMapping& row : gdi::kFaceMap)
        rows.push_back(
            {std::string(row.requested), std::string(row.family), row.pitchAndFamily, row.faceCharSet});
    return rows;
}

} // namespace plat
