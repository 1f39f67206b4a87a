#include "Blit.h"
#include "MetafileInternal.h"

#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace plat::gdi {

namespace {

// Turns source pixel values into destination pixel values.
class Converter {
public:
    Converter(const Surface& src, const Surface& dst, const Context& ctx, COLORREF srcBk)
        : src_(src), dst_(dst) {
        if (src.SameFormat(dst))
            kind_ = Same;
        else if (src.monochrome && !dst.monochrome) {
            // Monochrome into colour: 0 bits take the text colour, 1 bits the
            // background colour.
            kind_ = MonoToColor;
            zero_ = ctx.Encode(ctx.dc->state.textColor);
            one_ = ctx.Encode(ctx.dc->state.bkColor);
        } else if (dst.monochrome && !src.monochrome) {
            // Colour into monochrome: the source's background colour is 1.
            kind_ = ColorToMono;
            bk_ = src.Encode(srcBk & 0x00FFFFFF);
        } else {
            kind_ = General;
            keys_.fill(~0u);
        }
    }
    uint32_t operator()(uint32_t v) {
        switch (kind_) {
        case Same:
            return v;
        case MonoToColor:
            return v ? one_ : zero_;
        case ColorToMono:
            return v == bk_ ? 1 : 0;
        default: {
            size_t slot = (v * 2654435761u) >> 24;
            if (keys_[slot] != v) {
                keys_[slot] = v;
                values_[slot] = dst_.Encode(src_.Decode(v));
            }
            return values_[slot];
        }
        }
    }
    bool Identity() const { return kind_ == Same; }

private:
    enum Kind { Same, MonoToColor, ColorToMono, General };
    const Surface& src_;
    const Surface& dst_;
    Kind kind_ = General;
    uint32_t zero_ = 0, one_ = 0, bk_ = 0;
    std::array<uint32_t, 256> keys_{};
    std::array<uint32_t, 256> values_{};
};

// The source index range [from, to) that destination cell i of n covers in
// a source of m cells.
void CellRange(int64_t i, int64_t n, int64_t m, bool shrinkCombine, int64_t& from, int64_t& to) {
    if (n == m) {
        from = i;
        to = i + 1;
        return;
    }
    if (shrinkCombine && m > n) {
        from = int64_t(Int128(i) * m / n);
        to = std::max(from + 1, int64_t(Int128(i + 1) * m / n));
        return;
    }
    from = int64_t((Int128(2) * i + 1) * m / (2 * Int128(n)));
    to = from + 1;
}

struct Axis {
    int64_t dstStart = 0, count = 0; // destination cells
    int64_t srcStart = 0, srcCount = 0;
    bool flip = false;
};

Axis MakeAxis(int64_t d, int64_t dn, int64_t s, int64_t sn) {
    Axis a;
    // A negative extent runs from the given edge towards smaller
    // coordinates, that edge's pixel included.
    if (dn < 0) {
        d += dn + 1;
        dn = -dn;
        a.flip = !a.flip;
    }
    if (sn < 0) {
        s += sn + 1;
        sn = -sn;
        a.flip = !a.flip;
    }
    a.dstStart = d;
    a.count = dn;
    a.srcStart = s;
    a.srcCount = sn;
    return a;
}

// The source cells of destination cell i (absolute source coordinates).
void SourceCells(const Axis& a, int64_t i, bool combine, int64_t& from, int64_t& to) {
    int64_t k = a.flip ? a.count - 1 - i : i;
    CellRange(k, a.count, a.srcCount, combine, from, to);
    from += a.srcStart;
    to += a.srcStart;
}

// One band of rows of an unstretched copy between surfaces of one format:
// rows [top, bottom), in each the runs xs (x0, x1, ...) cut to [x0, x1); the
// source pixel of (x, y) is (x + dx, y + dy).
struct CopyBand {
    Surface& d;
    const Surface& s;
    int64_t dx, dy, x0, x1;
    size_t bytes;
    bool rowsBackward; // the last row first
    bool runsBackward; // within a row, the rightmost run first

    void operator()(int64_t top, int64_t bottom, const int32_t* xs, size_t n) const {
        if (top >= bottom)
            return;
        const bool same = &s == &d;
        // A band of whole rows of two surfaces laid out alike (or of one
        // surface moved straight up or down) is one block in memory.
        if (n == 2 && xs[0] <= 0 && xs[1] >= d.Width() && x0 == 0 && x1 == d.Width() && dx == 0 &&
            int64_t(size_t(x1) * bytes) == d.Stride() && d.Stride() == s.Stride() &&
            d.TopDown() == s.TopDown()) {
            int64_t first = d.TopDown() ? top : bottom - 1; // the lowest address
            std::memmove(d.Row(int(first)), s.Row(int(first + dy)),
                         size_t(d.Stride()) * size_t(bottom - top));
            return;
        }
        for (int64_t k = 0; k < bottom - top; ++k) {
            int64_t y = rowsBackward ? bottom - 1 - k : top + k;
            uint8_t* to = d.Row(int(y));
            const uint8_t* from = s.Row(int(y + dy));
            for (size_t i = 0; i < n; i += 2) {
                size_t j = runsBackward ? n - 2 - i : i;
                int64_t a = std::max<int64_t>(xs[j], x0), b = std::min<int64_t>(xs[j + 1], x1);
                if (a >= b)
                    continue;
                if (same)
                    std::memmove(to + size_t(a) * bytes, from + size_t(a + dx) * bytes,
                                 size_t(b - a) * bytes);
                else
                    std::memcpy(to + size_t(a) * bytes, from + size_t(a + dx) * bytes, size_t(b - a) * bytes);
            }
        }
    }
};

bool FastCopy(const Context& dst, const Axis& ax, const Axis& ay, const BlitSource& src, int64_t x0,
              int64_t x1, int64_t y0, int64_t y1) {
    Surface& d = *dst.target.surface;
    const Surface& s = *src.surface;
    if (ax.flip || ay.flip || ax.count != ax.srcCount || ay.count != ay.srcCount || d.Bpp() < 8 ||
        !s.SameFormat(d))
        return false;
    // Keep the copy inside the source.
    int64_t dx = ax.srcStart - ax.dstStart, dy = ay.srcStart - ay.dstStart;
    x0 = std::max(x0, -dx);
    x1 = std::min(x1, int64_t(s.Width()) - dx);
    y0 = std::max(y0, -dy);
    y1 = std::min(y1, int64_t(s.Height()) - dy);
    if (x0 >= x1 || y0 >= y1)
        return true;
    // A surface copied onto itself (a scroll) goes from the end the source
    // lies beyond, rows and then the runs of a row, so that no pixel is read
    // after it was written; two surfaces go in the order rows lie in memory.
    const bool same = &s == &d;
    const bool rowsBackward = same ? dy < 0 : !d.TopDown();
    CopyBand band{d, s, dx, dy, x0, x1, size_t(d.Bpp() / 8), rowsBackward, same && dy == 0 && dx < 0};
    if (dst.target.rectangular) {
        const int32_t xs[2] = {int32_t(x0), int32_t(x1)};
        band(y0, y1, xs, 2);
        return true;
    }
    const auto& bands = dst.target.clip->Bands();
    for (size_t k = 0; k < bands.size(); ++k) {
        const Region::Band& b = bands[rowsBackward ? bands.size() - 1 - k : k];
        band(std::max<int64_t>(b.top, y0), std::min<int64_t>(b.bottom, y1), b.xs.data(), b.xs.size());
    }
    return true;
}

// A 1-bit source, unstretched, through a raster operation with a solid
// brush: glyph bitmaps drawn as text (0xE2 paints the brush where the source
// is set and keeps the destination elsewhere). The operation works bit by
// bit, so each of the two source values turns the destination into
// paint ^ (destination & flip), worked out once; pixels that come out as
// they were are not touched.
bool FastStencil(const Context& dst, const Axis& ax, const Axis& ay, const BlitSource& src, uint8_t rop,
                 const Ink& pattern, Converter& convert, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    Surface& d = *dst.target.surface;
    const Surface& s = *src.surface;
    if (s.Bpp() != 1 || &s == &d || ax.flip || ay.flip || ax.count != ax.srcCount ||
        ay.count != ay.srcCount || !pattern.solid || pattern.none)
        return false;
    const uint32_t valueMask = d.ValueMask();
    const uint32_t pixelBits = d.Bpp() >= 32 ? ~0u : (1u << d.Bpp()) - 1;
    uint32_t paint[2], flip[2];
    bool same[2];
    for (uint32_t v = 0; v < 2; ++v) {
        const uint32_t sv = convert(v);
        paint[v] = ApplyRop3(rop, pattern.value, sv, 0) & valueMask;
        flip[v] = (ApplyRop3(rop, pattern.value, sv, ~0u) & valueMask) ^ paint[v];
        same[v] = paint[v] == 0 && flip[v] == valueMask && valueMask == pixelBits;
    }
    const int64_t dx = ax.srcStart - ax.dstStart, dy = ay.srcStart - ay.dstStart;
    x0 = std::max(x0, -dx);
    x1 = std::min(x1, int64_t(s.Width()) - dx);
    y0 = std::max(y0, -dy);
    y1 = std::min(y1, int64_t(s.Height()) - dy);
    auto span = [&](int64_t y, int64_t a, int64_t b) {
        const uint8_t* bits = s.Row(int(y + dy));
        for (int64_t x = a; x < b; ++x) {
            const int64_t c = x + dx;
            const uint32_t v = (bits[c >> 3] >> (7 - (c & 7))) & 1;
            if (same[v])
                continue;
            d.Put(int(x), int(y), flip[v] ? paint[v] ^ (d.Get(int(x), int(y)) & flip[v]) : paint[v]);
        }
    };
    size_t hint = 0;
    for (int64_t y = y0; y < y1; ++y) {
        if (dst.target.rectangular) {
            span(y, x0, x1);
            continue;
        }
        const Region::Band* band = dst.target.clip->BandAt(y, hint);
        if (!band)
            continue;
        for (size_t k = 0; k + 1 < band->xs.size(); k += 2)
            span(y, std::max<int64_t>(x0, band->xs[k]), std::min<int64_t>(x1, band->xs[k + 1]));
    }
    return true;
}

// A stretched copy between surfaces of one layout and whole bytes a pixel,
// where each destination pixel takes exactly one source pixel: an index
// table of columns, and rows that repeat the one before copied whole.
bool FastStretch(const Context& dst, const Axis& ax, const Axis& ay, const BlitSource& src, bool combine,
                 int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    Surface& d = *dst.target.surface;
    const Surface& s = *src.surface;
    bool shrinks = ax.srcCount > ax.count || ay.srcCount > ay.count;
    if (!dst.target.rectangular || (combine && shrinks) || d.Bpp() < 8 || !s.SameFormat(d) || &s == &d)
        return false;
    const size_t bytes = size_t(d.Bpp() / 8);
    std::vector<int64_t> columns(size_t(x1 - x0));
    for (int64_t px = x0; px < x1; ++px) {
        int64_t c0, c1;
        SourceCells(ax, px - ax.dstStart, false, c0, c1);
        if (c0 < 0 || c0 >= s.Width())
            return false; // the general path leaves such pixels alone
        columns[size_t(px - x0)] = c0;
    }
    int64_t lastRow = -1;
    uint8_t* lastOut = nullptr;
    for (int64_t py = y0; py < y1; ++py) {
        int64_t r0, r1;
        SourceCells(ay, py - ay.dstStart, false, r0, r1);
        if (r0 < 0 || r0 >= s.Height())
            continue;
        uint8_t* out = d.Row(int(py)) + size_t(x0) * bytes;
        if (r0 == lastRow) {
            std::memcpy(out, lastOut, size_t(x1 - x0) * bytes);
            continue;
        }
        const uint8_t* in = s.Row(int(r0));
        if (bytes == 4) {
            auto* o = reinterpret_cast<uint32_t*>(out);
            const auto* i = reinterpret_cast<const uint32_t*>(in);
            for (size_t k = 0; k < columns.size(); ++k)
                o[k] = i[columns[k]];
        } else {
            for (size_t k = 0; k < columns.size(); ++k)
                std::memcpy(out + k * bytes, in + size_t(columns[k]) * bytes, bytes);
        }
        lastRow = r0;
        lastOut = out;
    }
    return true;
}

} // namespace

void Transfer(const Context& dst, int64_t x, int64_t y, int64_t w, int64_t h, const BlitSource& srcIn,
              DWORD rop, const BlitMask* mask) {
    Surface& d = *dst.target.surface;
    uint8_t fore = uint8_t(rop >> 16), back = uint8_t(rop >> 24);
    bool needSource = UsesSource(fore) || (mask && UsesSource(back));
    BlitSource src = srcIn;
    if (!needSource)
        src.surface = nullptr;
    if (needSource && !src.surface)
        return;
    Axis ax = MakeAxis(x, w, src.surface ? src.x : x, src.surface ? src.w : w);
    Axis ay = MakeAxis(y, h, src.surface ? src.y : y, src.surface ? src.h : h);
    int64_t x0 = std::max<int64_t>(ax.dstStart, dst.target.box.left);
    int64_t x1 = std::min<int64_t>(ax.dstStart + ax.count, dst.target.box.right);
    int64_t y0 = std::max<int64_t>(ay.dstStart, dst.target.box.top);
    int64_t y1 = std::min<int64_t>(ay.dstStart + ay.count, dst.target.box.bottom);
    if (x0 >= x1 || y0 >= y1 || ax.count == 0 || ay.count == 0)
        return;
    if (src.surface && (ax.srcCount == 0 || ay.srcCount == 0))
        return;
    if (src.surface && fore == 0xCC && !mask && FastCopy(dst, ax, ay, src, x0, x1, y0, y1))
        return;
    int mode = dst.dc->state.stretchMode;
    bool combine = mode == BLACKONWHITE || mode == WHITEONBLACK || mode == HALFTONE;
    if (src.surface && fore == 0xCC && !mask && FastStretch(dst, ax, ay, src, combine, x0, x1, y0, y1))
        return;
    // Otherwise a source that is also the destination is read from a
    // snapshot, so that no pixel is read after it was written.
    std::shared_ptr<Surface> snapshot;
    if (src.surface == &d) {
        snapshot = std::make_shared<Surface>(d);
        src.surface = snapshot.get();
    }

    Ink pattern = dst.BrushInk(dst.dc->state.brush.get());
    uint32_t valueMask = d.ValueMask();
    std::optional<Converter> convert;
    if (src.surface)
        convert.emplace(*src.surface, d, dst, src.bkColor);
    const Surface* s = src.surface;
    if (s && !mask && FastStencil(dst, ax, ay, src, fore, pattern, *convert, x0, x1, y0, y1))
        return;

    // The source value of one destination pixel, combined over the source
    // cells it covers when shrinking.
    // The source columns of each visible destination column, once, and the
    // source rows of the current destination row.
    std::vector<std::pair<int64_t, int64_t>> columns;
    if (s) {
        columns.resize(size_t(x1 - x0));
        for (int64_t px = x0; px < x1; ++px) {
            int64_t c0, c1;
            SourceCells(ax, px - ax.dstStart, combine, c0, c1);
            columns[size_t(px - x0)] = {std::max<int64_t>(c0, 0), std::min<int64_t>(c1, s->Width())};
        }
    }
    int64_t r0 = 0, r1 = 0;
    auto sourceValue = [&](int64_t px, uint32_t& out) -> bool {
        auto [c0, c1] = columns[size_t(px - x0)];
        if (c0 >= c1 || r0 >= r1)
            return false;
        if (c1 - c0 == 1 && r1 - r0 == 1) {
            out = (*convert)(s->Get(int(c0), int(r0)));
            return true;
        }
        if (mode == HALFTONE) {
            uint64_t rs = 0, gs = 0, bs = 0, n = 0;
            for (int64_t r = r0; r < r1; ++r)
                for (int64_t c = c0; c < c1; ++c) {
                    COLORREF col = d.Decode((*convert)(s->Get(int(c), int(r))));
                    rs += GetRValue(col);
                    gs += GetGValue(col);
                    bs += GetBValue(col);
                    ++n;
                }
            out = d.Encode(RGB(int(rs / n), int(gs / n), int(bs / n)));
            return true;
        }
        uint32_t v = mode == BLACKONWHITE ? ~0u : 0u;
        for (int64_t r = r0; r < r1; ++r)
            for (int64_t c = c0; c < c1; ++c) {
                uint32_t p = (*convert)(s->Get(int(c), int(r)));
                v = mode == BLACKONWHITE ? (v & p) : (v | p);
            }
        out = v & valueMask;
        return true;
    };

    auto pixel = [&](int64_t px, int64_t py) {
        uint32_t sv = 0;
        if (s && !sourceValue(px, sv))
            return;
        uint8_t code = fore;
        if (mask) {
            int64_t mx = mask->x + (px - ax.dstStart), my = mask->y + (py - ay.dstStart);
            bool bit = mx >= 0 && my >= 0 && mx < mask->surface->Width() && my < mask->surface->Height() &&
                       mask->surface->Get(int(mx), int(my));
            code = bit ? fore : back;
        }
        uint32_t pv = pattern.none ? 0 : (pattern.solid ? pattern.value : pattern.At(px, py));
        uint32_t dv = d.Get(int(px), int(py));
        d.Put(int(px), int(py), ApplyRop3(code, pv, sv, dv) & valueMask);
    };

    for (int64_t py = y0; py < y1; ++py) {
        if (s) {
            SourceCells(ay, py - ay.dstStart, combine, r0, r1);
            r0 = std::max<int64_t>(r0, 0);
            r1 = std::min<int64_t>(r1, s->Height());
            if (r0 >= r1)
                continue;
        }
        if (dst.target.rectangular) {
            for (int64_t px = x0; px < x1; ++px)
                pixel(px, py);
            continue;
        }
        const Region::Band* band = dst.target.clip->BandAt(py);
        if (!band)
            continue;
        for (size_t k = 0; k + 1 < band->xs.size(); k += 2) {
            int64_t a = std::max<int64_t>(x0, band->xs[k]), b = std::min<int64_t>(x1, band->xs[k + 1]);
            for (int64_t px = a; px < b; ++px)
                pixel(px, py);
        }
    }
}

namespace {

// Maps a logical rectangle of a DC to surface coordinates (signed sizes).
void MapBlitRect(const Context& ctx, int64_t x, int64_t y, int64_t w, int64_t h, int64_t out[4]) {
    int64_t x0 = ClampCoord(ctx.xf.X(x)), y0 = ClampCoord(ctx.xf.Y(y));
    out[0] = x0;
    out[1] = y0;
    out[2] = ClampCoord(ctx.xf.X(x + w)) - x0;
    out[3] = ClampCoord(ctx.xf.Y(y + h)) - y0;
}

// A ROP3 that reads no source is a ROP2 of the brush: its truth-table bits
// with the source bit clear.
int Rop2Of(uint8_t rop3) {
    return ((rop3 & 3) | (((rop3 >> 4) & 3) << 2)) + 1;
}

BOOL Blit(HDC dest, int x, int y, int w, int h, HDC srcDc, int xSrc, int ySrc, int sw, int sh, DWORD rop,
          HBITMAP maskBitmap, int xMask, int yMask, bool stretch) {
    Context dctx;
    if (!OpenContext(dest, dctx))
        return FALSE;
    uint8_t fore = uint8_t(rop >> 16), back = uint8_t(rop >> 24);
    std::shared_ptr<BitmapObject> maskObject;
    if (maskBitmap) {
        maskObject = LookupBitmap(maskBitmap);
        if (!maskObject || maskObject->surface->Bpp() != 1)
            return FALSE;
    }
    bool needSource = UsesSource(fore) || (maskObject && UsesSource(back));
    int64_t dr[4];
    MapBlitRect(dctx, x, y, w, h, dr);
    BlitSource src;
    Context sctx;
    if (needSource) {
        if (!OpenContext(srcDc, sctx))
            return FALSE;
        int64_t sr[4];
        MapBlitRect(sctx, xSrc, ySrc, stretch ? sw : w, stretch ? sh : h, sr);
        src.surface = sctx.target.surface;
        src.x = sr[0];
        src.y = sr[1];
        src.w = sr[2];
        src.h = sr[3];
        src.bkColor = sctx.Resolve(sctx.dc->state.bkColor);
    }
    if (!needSource && !maskObject) {
        // Brush-only operations paint spans.
        int64_t l = std::min(dr[0], dr[0] + dr[2]), r = std::max(dr[0], dr[0] + dr[2]);
        int64_t t = std::min(dr[1], dr[1] + dr[3]), b = std::max(dr[1], dr[1] + dr[3]);
        bool patternUsed = ((fore >> 4) & 0x0F) != (fore & 0x0F);
        Ink ink = patternUsed ? dctx.BrushInk(dctx.dc->state.brush.get()) : Ink{};
        if (ink.none)
            ink = Ink{};   // a null brush reads as zeros
        ink.paint.clear(); // transparent hatch gaps do not apply to block transfers
        int rop2 = Rop2Of(fore);
        t = std::max<int64_t>(t, dctx.target.box.top);
        b = std::min<int64_t>(b, dctx.target.box.bottom);
        for (int64_t row = t; row < b; ++row)
            PaintSpan(dctx.target, row, l, r, ink, rop2);
        return TRUE;
    }
    BlitMask mask;
    if (maskObject) {
        mask.surface = maskObject->surface.get();
        mask.x = xMask;
        mask.y = yMask;
    }
    Transfer(dctx, dr[0], dr[1], dr[2], dr[3], src, maskObject ? rop : (rop & 0x00FFFFFF),
             maskObject ? &mask : nullptr);
    return TRUE;
}

} // namespace

} // namespace plat::gdi

namespace plat {

using namespace gdi;

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    uint8_t code = uint8_t(rop >> 16);
    if (UsesSource(code))
        return FALSE;
    if (auto* rec = gdi::meta::Find(hdc))
        return rec->Blit(x, y, width, height, nullptr, 0, 0, 0, 0, rop, false);
    return Blit(hdc, x, y, width, height, nullptr, 0, 0, 0, 0, rop, nullptr, 0, 0, false);
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    if (auto* rec = gdi::meta::Find(dest))
        return rec->Blit(x, y, width, height, src, xSrc, ySrc, 0, 0, rop, false);
    return Blit(dest, x, y, width, height, src, xSrc, ySrc, 0, 0, rop, nullptr, 0, 0, false);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop) {
    if (auto* rec = gdi::meta::Find(dest))
        return rec->Blit(x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop, true);
    return Blit(dest, x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop, nullptr, 0, 0, true);
}

BOOL MaskBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, HBITMAP mask,
             int xMask, int yMask, DWORD rop) {
    if (!mask)
        return Blit(dest, x, y, width, height, src, xSrc, ySrc, 0, 0, rop & 0x00FFFFFF, nullptr, 0, 0, false);
    return Blit(dest, x, y, width, height, src, xSrc, ySrc, 0, 0, rop, mask, xMask, yMask, false);
}

} // namespace plat
