// Text output: one line of text at a world point, drawn the way the
// realisation chose: the processor's positioned or own text, glyph bitmaps
// handed to the processor, or glyph outlines drawn as drawcore lines and
// areas; underline and strikeout bars where neither the font nor the
// processor draws them. Everything changed on the way is put back.
#include "Internal.h"
#include "TextState.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace drawcore {

namespace {

// Draws a line of text by moving the handle's current matrix along it. The entry point checks its
// arguments, then the body translates to the anchor, realises the font, scales to font units with
// y flipped and applies the alignment. Processor modes that cannot serve this call are dropped,
// one mode draws the glyphs, and bars follow from the unaligned origin. Because the matrix itself
// serves as the pen, pushes and pops must stay paired around each stage. Text on a plane in space
// only adds a frame to the matrix and then takes the same route.
constexpr uint32_t kGlyphRop = 0x00E20746;
constexpr uint32_t kFirstGlyphBuffer = 2000;
constexpr double kMaxDevicePixels = 32767;

const IMAFNTAB& T() {
    return StaticTable();
}

// Moves the origin in the units the matrix maps from, font units once the body has scaled it. The
// matrix changes in place, so callers rely on an enclosing PushCTM to get the old origin back.
void PreTranslate(_GDC* gdc, double dx, double dy) {
    T().TranslateGMat3(&gdc->ctm, dx, dy, 0, 0);
}

hvs::tagGPOINT Map(_GDC* gdc, double x, double y) {
    hvs::tagGPOINT in{x, y}, out{};
    TransformPoints(&gdc->ctm, &in, &out, 1, 17);
    return out;
}

// Returns false in every case, so a caller can report and fail in one statement.
bool GlyphError(_GDC* gdc, int32_t code) {
    ImaReportError(SEV_NULL_SLOT, MSG_GLYPH_DRAWING, int(code), gdc->text.font.face);
    return false;
}

// A buffer that grows to the largest glyph of one text.
class GlyphBuffer {
public:
    // Uses resize, not reserve, because Capacity() is the vector's size. Growing may move the
    // storage, so Data() has to be taken after this call.
    bool Reserve(uint32_t bytes) {
        if (bytes <= data_.size())
            return true;
        try {
            data_.resize(bytes);
            return true;
        } catch (const std::bad_alloc&) {
            ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
            return false;
        }
    }
    uint8_t* Data() { return data_.data(); }
    uint32_t Capacity() const { return static_cast<uint32_t>(data_.size()); }

private:
    std::vector<uint8_t> data_;
};

using GlyphFetch = uint32_t (*)(TmFontContext*, int32_t, void*, uint32_t);

// Fetches one glyph into the buffer: its size, or 0 when the glyph is missing
// (the text stops without a report) or the buffer cannot grow.
uint32_t FetchGlyph(_GDC* gdc, GlyphFetch fetch, int32_t code, GlyphBuffer& buffer, bool& memory) {
    // Tells the two zero results apart: it stays true for a missing glyph and turns false when the
    // buffer could not grow.
    memory = true;
    // A call without a buffer asks for the size. The low 16 bits are non-zero on success and the
    // high 16 hold the byte count: 0x01200001 means 288 bytes.
    const uint32_t probe = fetch(gdc->text.fontContext, code, nullptr, 0);
    if (!(probe & 0xFFFF))
        return 0;
    if (!buffer.Reserve(probe >> 16)) {
        memory = false;
        return 0;
    }
    const uint32_t answer = fetch(gdc->text.fontContext, code, buffer.Data(), buffer.Capacity());
    // The size is checked again because callers read that many bytes from the buffer.
    if (!(answer & 0xFFFF) || (answer >> 16) > buffer.Capacity())
        return 0;
    return answer >> 16;
}

// ---- processor text ---------------------------------------------------------

bool DrawProcessorText(_GDC* gdc, const char* text, bool native) {
    const size_t n = std::strlen(text);
    if (n == 0)
        return true;
    std::vector<double> offsets;
    try {
        // One allocation holds both arrays, the n x offsets first and the n y offsets behind them.
        offsets.assign(2 * n, 0.0);
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
        return false;
    }
    double* dx = offsets.data();
    double* dy = dx + n;
    double pen = 0;
    const hvs::tagGPOINT start = Map(gdc, 0, 0);
    hvs::tagGPOINT at = start;
    size_t previous = 0;
    bool first = true;
    // One offset per byte: a character's on its first byte, 0 on the rest.
    for (size_t i = 0; i < n;) {
        const TextChar c = NextChar(text + i);
        // Positions are mapped before they are subtracted, so rotated text gets its y offsets too.
        // The pen is a local here and the matrix stays as it was.
        const hvs::tagGPOINT here = Map(gdc, pen, 0);
        if (!first) {
            // An offset is known only once the next character's place is, so it is stored back at
            // the previous character's first byte. For two three-byte characters dx[0] gets the
            // first advance and dx[1] to dx[5] stay 0.
            dx[previous] = here.x - at.x;
            dy[previous] = here.y - at.y;
        }
        at = here;
        previous = i;
        first = false;
        pen += CharAdvance(gdc, c.code);
        i += size_t(c.bytes);
    }
    // Native text also gets the last character's advance; positioned text leaves it 0. The early
    // return for empty text guarantees that previous names a real character here.
    if (native) {
        const hvs::tagGPOINT end = Map(gdc, pen, 0);
        dx[previous] = end.x - at.x;
        dy[previous] = end.y - at.y;
    }
    // A processor that declares it draws no text counts as success, and its slot is not needed.
    if (Caps(gdc, HVOCAPS_NO_TEXT))
        return true;
    auto slot = native ? gdc->table.TextOut : gdc->table.TextOutPositioned;
    if (!slot)
        return NullSlot(native ? "TextOut" : "TextOutPositioned");
    const TextState& t = gdc->text;
    // Scales the device height by m[0] / m[1]: with 1000, 1200 and a height of 60 the result is
    // 50. The division is done in double to keep the fraction, and a zero m[1] gives 0.
    const double em =
        t.metrics.m[1] ? std::round(double(t.metrics.m[0]) / t.metrics.m[1] * t.deviceHeight) : 0;
    if (!slot(gdc->odc, start, dx, dy, text, static_cast<int32_t>(n), &t.font, em, double(t.deviceWidth),
              t.contextKey.rotation, t.colour))
        return GlyphError(gdc, 0);
    return true;
}

// ---- glyph bitmaps ----------------------------------------------------------

bool DrawBitmapGlyph(_GDC* gdc, const hvs::tagGPOINT& p, const uint8_t* glyph, uint32_t size) {
    if (size < sizeof(VyrBitmapGlyphHeader))
        return false;
    VyrBitmapGlyphHeader h;
    // Copied out because a glyph can start at any byte of the run, which need not suit the
    // header's alignment.
    std::memcpy(&h, glyph, sizeof h);
    if (!HVO_SLOT(gdc, GetViewport) || !HVO_SLOT(gdc, SetViewport))
        return false;
    POINT origin{};
    gdc->table.GetViewport(gdc->odc, &origin, nullptr);
    // The header's offsets are device pixels, so they are applied by moving the viewport, not the
    // output point. offsetY counts upwards while device y grows downwards, hence the minus.
    POINT shifted{origin.x + h.offsetX, origin.y - h.offsetY};
    gdc->table.SetViewport(gdc->odc, &shifted, nullptr);
    bool ok = true;
    if (!Caps(gdc, HVOCAPS_NO_TEXT))
        ok = HVO_SLOT(gdc, DrawGlyphBitmap) &&
             gdc->table.DrawGlyphBitmap(gdc->odc, p.x, p.y, 0, 0, glyph + sizeof h, glyph, kGlyphRop) != 0;
    // Restored whether or not the glyph was drawn, since the next glyph reads the viewport afresh
    // and would add its own shift to this one.
    gdc->table.SetViewport(gdc->odc, &origin, nullptr);
    return ok;
}

// The device pixel a processor puts a glyph bitmap's corner on for the
// output point p: p rounded to whole units, halves away from zero.
int32_t RoundUnit(double v) {
    // NaN is the one value unequal to itself; converting it to an integer would be undefined.
    if (!(v == v))
        return 0;
    // Clamped before the cast for the same reason. The cast truncates, so 2.5 becomes 3 and -2.5
    // becomes -3.
    return static_cast<int32_t>(std::clamp(v >= 0 ? v + 0.5 : v - 0.5, -2147483648.0, 2147483647.0));
}

// The glyphs of one text, fetched, and where each lands on the device.
struct GlyphRun {
    std::vector<uint8_t> bytes;      // the glyphs (header and bits) one after another
    // A glyph ends where the next one starts, the last at bytes.size(). This vector, pen and code
    // share one index.
    std::vector<size_t> at;          // where each glyph starts in bytes
    std::vector<hvs::tagGPOINT> pen; // each glyph's output point
    // Kept so that a failure while drawing can still name the character.
    std::vector<int32_t> code;
};

// The largest composed bitmap (bytes); a run beyond it draws glyph by glyph.
constexpr int64_t kMaxRunBytes = int64_t(1) << 22;

// Draws the run's glyphs as one bitmap: each glyph's bits laid where the
// processor would put that glyph alone, so the pixels are those of the
// glyphs drawn one by one (the raster operation paints where any glyph's
// bit is set). False when the run cannot be composed (the caller then draws
// glyph by glyph); `drawn` says whether the processor drew it.
bool DrawComposedRun(_GDC* gdc, const GlyphRun& run, bool& drawn) {
    drawn = false;
    const size_t n = run.at.size();
    if (n == 0)
        return true;
    // A missing slot is no failure here: false sends the caller to glyph by glyph drawing.
    if (!gdc->table.LogToDev || !gdc->table.GetViewport || !gdc->table.SetViewport ||
        !gdc->table.DrawGlyphBitmap)
        return false;
    std::vector<POINT> points(n), device(n);
    // The points are rounded before they are mapped, as the processor does for a single glyph;
    // rounding afterwards could put a glyph one pixel off.
    for (size_t i = 0; i < n; ++i)
        points[i] = {RoundUnit(run.pen[i].x), RoundUnit(run.pen[i].y)};
    if (!gdc->table.LogToDev(gdc->odc, points.data(), device.data(), static_cast<int32_t>(n)))
        return false;
    // Each glyph's top-left device pixel, and the box of them all.
    std::vector<VyrBitmapGlyphHeader> heads(n);
    std::vector<int64_t> lefts(n), tops(n);
    // Starts as an inverted box, so a run that adds no pixels is recognised by right <= left. The
    // 64-bit type keeps sums of device positions, offsets and sizes from overflowing.
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (size_t i = 0; i < n; ++i) {
        VyrBitmapGlyphHeader& h = heads[i];
        std::memcpy(&h, run.bytes.data() + run.at[i], sizeof h);
        // The copy below handles one bit per pixel only, and the bounds on both sides keep the
        // size computation small.
        if (h.biBitCount != 1 || h.biWidth < 0 || h.biHeight < 0 || h.biWidth > 0xFFFF || h.biHeight > 0xFFFF)
            return false;
        // Rows are padded to 32 bits: a width of 33 takes two words, 8 bytes a row.
        const uint64_t glyphBytes = uint64_t((h.biWidth + 31) / 32) * 4 * uint64_t(h.biHeight);
        const size_t end = i + 1 < n ? run.at[i + 1] : run.bytes.size();
        // The bits must end before the next glyph's bytes begin; the copy loop reads them without
        // further checks.
        if (sizeof h + glyphBytes > end - run.at[i])
            return false;
        lefts[i] = int64_t(device[i].x) + h.offsetX;
        tops[i] = int64_t(device[i].y) - h.offsetY;
        // A glyph without pixels, such as a space may be, must not stretch the box.
        if (h.biWidth == 0 || h.biHeight == 0)
            continue;
        left = std::min(left, lefts[i]), top = std::min(top, tops[i]);
        right = std::max(right, lefts[i] + h.biWidth), bottom = std::max(bottom, tops[i] + h.biHeight);
    }
    // Nothing to paint in the whole run, which counts as drawn so that the caller reports no
    // error.
    if (right <= left || bottom <= top) {
        drawn = true;
        return true;
    }
    const int64_t width = right - left, height = bottom - top;
    const int64_t stride = (width + 31) / 32 * 4;
    // Width and height are tested first, so the product is formed only from small numbers.
    if (width > 0xFFFF || height > 0xFFFF || stride * height > kMaxRunBytes)
        return false;
    std::vector<uint8_t> composed;
    try {
        // Header and bits share one block. The zero fill leaves pixels between the glyphs clear,
        // so the raster operation does not paint them.
        composed.assign(sizeof(VyrBitmapGlyphHeader) + size_t(stride * height), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t* bits = composed.data() + sizeof(VyrBitmapGlyphHeader);
    for (size_t i = 0; i < n; ++i) {
        const VyrBitmapGlyphHeader& h = heads[i];
        const uint8_t* from = run.bytes.data() + run.at[i] + sizeof h;
        const int64_t glyphStride = (h.biWidth + 31) / 32 * 4;
        const int64_t dx = lefts[i] - left;
        // Rows are bottom-up in both.
        for (int32_t gy = 0; gy < h.biHeight; ++gy) {
            // tops[i] + biHeight is the glyph's lower edge. With the box ending at 100 and a glyph
            // 15 high from 80, the edge is 95 and its row 0 lands on row 5.
            const int64_t y = bottom - (tops[i] + h.biHeight - gy); // row from the bottom
            const uint8_t* src = from + gy * glyphStride;
            uint8_t* dst = bits + y * stride;
            for (int32_t gx = 0; gx < h.biWidth; ++gx)
                if (src[gx >> 3] & (0x80 >> (gx & 7))) {
                    // Bits are moved singly because dx need not be a multiple of 8: dx 3 and gx 7
                    // give x 10, byte 1, mask 0x20. The OR keeps the pixels of an overlapping
                    // neighbour.
                    const int64_t x = dx + gx;
                    dst[x >> 3] |= uint8_t(0x80 >> (x & 7));
                }
        }
    }
    // Starts from the first glyph's header so that the fields not set below carry over.
    VyrBitmapGlyphHeader h = heads[0];
    h.biWidth = int32_t(width);
    h.biHeight = int32_t(height);
    h.biSizeImage = uint32_t(stride * height);
    // The box's position goes wholly into the viewport shift below, so no offset may remain to be
    // applied twice.
    h.offsetX = h.offsetY = 0;
    std::memcpy(composed.data(), &h, sizeof h);
    // The first glyph's point, with the viewport moved so that it lands on
    // the box's corner.
    POINT origin{};
    gdc->table.GetViewport(gdc->odc, &origin, nullptr);
    // The processor puts the first point on device[0]; the shift takes it to the box's corner.
    // With device[0].x 50, left 48 and an origin of 0, the viewport moves to -2.
    const int64_t sx = int64_t(origin.x) + left - device[0].x, sy = int64_t(origin.y) + top - device[0].y;
    // Refused before the viewport is touched, so the caller's fallback starts from the original
    // one.
    if (sx < INT32_MIN || sx > INT32_MAX || sy < INT32_MIN || sy > INT32_MAX)
        return false;
    POINT shifted{int32_t(sx), int32_t(sy)};
    gdc->table.SetViewport(gdc->odc, &shifted, nullptr);
    drawn = gdc->table.DrawGlyphBitmap(gdc->odc, run.pen[0].x, run.pen[0].y, 0, 0, bits, composed.data(),
                                       kGlyphRop) != 0;
    gdc->table.SetViewport(gdc->odc, &origin, nullptr);
    return true;
}

bool DrawBitmapGlyphs(_GDC* gdc, const char* text) {
    const TextMetricsArea& m = gdc->text.metrics;
    // Bitmaps are placed from a line m[1] - m[3] away from the one outlines use, the same distance
    // AlignmentDy returns negated for alignment 1. The body's PopCTM undoes the move.
    PreTranslate(gdc, 0, m.m[1] - m.m[3]);
    const uint32_t fill = T().GetFillColor(gdc);
    // The raster operation paints with the fill colour, so the text colour is lent to it until the
    // glyphs are out.
    T().SetFillColor(gdc, gdc->text.colour);
    GlyphBuffer buffer;
    bool ok = buffer.Reserve(kFirstGlyphBuffer);
    // The glyphs up to the first one missing, composed into one bitmap where
    // the processor takes it; glyph by glyph otherwise.
    GlyphRun run;
    for (const char* p = text; ok && *p;) {
        const TextChar c = NextChar(p);
        bool memory = true;
        const uint32_t size = FetchGlyph(gdc, GetBitmapGlyph, c.code, buffer, memory);
        // A missing glyph ends the collection but not the drawing: those gathered before it are
        // still drawn, and ok stays false for the result.
        if (!size) {
            ok = false;
            break;
        }
        run.at.push_back(run.bytes.size());
        run.bytes.insert(run.bytes.end(), buffer.Data(), buffer.Data() + size);
        // The matrix is the pen, so the point has to be taken before the advance moves it.
        run.pen.push_back(Map(gdc, 0, 0));
        run.code.push_back(c.code);
        PreTranslate(gdc, CharAdvance(gdc, c.code), 0);
        p += c.bytes;
    }
    bool drawn = false;
    if (!Caps(gdc, HVOCAPS_NO_TEXT) && DrawComposedRun(gdc, run, drawn)) {
        if (!drawn)
            ok = GlyphError(gdc, run.code[0]);
    } else {
        // Glyph by glyph, each at its own point, up to one that fails.
        for (size_t i = 0; i < run.at.size(); ++i) {
            const size_t end = i + 1 < run.at.size() ? run.at[i + 1] : run.bytes.size();
            if (!DrawBitmapGlyph(gdc, run.pen[i], run.bytes.data() + run.at[i], uint32_t(end - run.at[i]))) {
                ok = GlyphError(gdc, run.code[i]);
                break;
            }
        }
    }
    T().SetFillColor(gdc, fill);
    return ok;
}

// ---- glyph outlines ---------------------------------------------------------

// Reads `count` points from `data` into output coordinates.
bool MapPoints(_GDC* gdc, const uint8_t* data, size_t count, std::vector<hvs::tagGPOINT>& out) {
    try {
        out.resize(count);
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
        return false;
    }
    // The source is a byte stream with no promised alignment, so the points are copied before use.
    // A count of zero skips the copy, as an empty vector may have no storage.
    if (count)
        std::memcpy(out.data(), data, count * sizeof(hvs::tagGPOINT));
    TransformPoints(&gdc->ctm, out.data(), out.data(), static_cast<int32_t>(count), 17);
    return true;
}

bool StrokeGlyphContours(_GDC* gdc, const uint8_t* data, uint32_t size, uint16_t contours) {
    // Behind the two-byte contour count each contour has an 8-byte head, whose first four bytes
    // are its point count, and then 16 bytes a point. A first contour of 3 points ends at 2 + 8 +
    // 48 = 58.
    size_t at = 2;
    std::vector<hvs::tagGPOINT> points;
    for (uint16_t k = 0; k < contours; ++k) {
        uint32_t n = 0;
        if (at + 8 > size)
            return false;
        std::memcpy(&n, data + at, 4);
        at += 8;
        // The product is formed in 64 bits so a huge count cannot wrap past the test. The check
        // above ensures that size - at does not go below zero.
        if (uint64_t(n) * 16 > size - at)
            return false;
        if (!MapPoints(gdc, data + at, n, points) || !OutputPolyline(gdc, points.data(), static_cast<int>(n)))
            return false;
        at += size_t(n) * 16;
    }
    return true;
}

bool FillGlyphContours(_GDC* gdc, const uint8_t* data, uint32_t size, uint16_t contours) {
    // With an open path the outlines go into the path and not to the processor, so its refusal of
    // text does not matter then.
    if (!gdc->pathOpen && Caps(gdc, HVOCAPS_NO_TEXT))
        return true;
    // Here all the counts come first and the points follow in one block: three contours put the
    // first point at byte 14.
    if (2 + size_t(contours) * 4 > size)
        return false;
    std::vector<unsigned> counts(contours);
    // At most 65535 counts of 32 bits are added, so neither this sum nor its product with 16 can
    // overflow 64 bits.
    uint64_t total = 0;
    for (uint16_t k = 0; k < contours; ++k) {
        uint32_t n;
        std::memcpy(&n, data + 2 + 4 * size_t(k), 4);
        counts[k] = n;
        total += n;
    }
    const size_t at = 2 + size_t(contours) * 4;
    if (total * 16 > size - at)
        return false;
    std::vector<hvs::tagGPOINT> points;
    if (!MapPoints(gdc, data + at, size_t(total), points))
        return false;
    // All contours go out in one call, so that the rings of a letter such as o are filled as one
    // shape.
    return OutputPolyPolygon(gdc, points.data(), counts.data(), contours) != 0;
}

bool DrawOutlineGlyphs(_GDC* gdc, const char* text) {
    // Saves the line and fill attributes set below. The loop leaves by break, never by return, so
    // PopGDC is reached whatever a glyph does.
    if (!T().PushGDC(gdc))
        return false;
    const bool strokes = (gdc->text.font.attributes & VYR_STROKES) != 0;
    T().SetLineColor(gdc, gdc->text.colour);
    T().SetLineStyle(gdc, 0);
    T().SetLineWidth(gdc, 0);
    if (!strokes) {
        T().SetFillColor(gdc, gdc->text.colour);
        T().SetFillBkMode(gdc, 2);
        T().SetFillStyle(gdc, 1);
    }
    GlyphBuffer buffer;
    bool ok = buffer.Reserve(kFirstGlyphBuffer);
    for (const char* p = text; ok && *p;) {
        const TextChar c = NextChar(p);
        bool memory = true;
        const uint32_t size = FetchGlyph(gdc, GetOutlineGlyph, c.code, buffer, memory);
        if (!size) {
            ok = false;
            break;
        }
        uint16_t contours = 0;
        if (size >= 2)
            std::memcpy(&contours, buffer.Data(), 2);
        // A glyph without contours draws nothing, yet the pen still advances over it.
        if (contours) {
            const bool drawn = strokes ? StrokeGlyphContours(gdc, buffer.Data(), size, contours)
                                       : FillGlyphContours(gdc, buffer.Data(), size, contours);
            if (!drawn)
                ok = GlyphError(gdc, c.code);
        }
        PreTranslate(gdc, CharAdvance(gdc, c.code), 0);
        p += c.bytes;
    }
    T().PopGDC(gdc);
    return ok;
}

// ---- bars -------------------------------------------------------------------

double AlignmentDy(const TextState& t) {
    const int32_t* m = t.metrics.m;
    // The low byte selects the vertical alignment, in font units. With m[1] 1200 and m[3] 200 the
    // shifts are -1000 for 1, 200 for 3 and -400 for 4; other values stay on the anchor's line.
    switch (t.alignment & 0xFF) {
    case 1:
        return m[3] - m[1];
    case 3:
        return m[3];
    case 4:
        return m[3] - m[1] * 0.5;
    default:
        return 0;
    }
}

// The second byte selects the horizontal alignment: a width of 600 moves the start by -300 for 2
// and -600 for 3, and other values start at the anchor.
double AlignmentDx(const TextState& t, double width) {
    switch ((t.alignment >> 8) & 0xFF) {
    case 2:
        return -width * 0.5;
    case 3:
        return -width;
    default:
        return 0;
    }
}

// Gives only the vertical device distance between the origin and (x, y), so a purely horizontal
// span measures 0 on an unrotated device. Inputs are clamped to fit 32 bits, the difference is
// taken in 64 and capped. On false, dy is left untouched.
bool DeviceSpan(_GDC* gdc, double x, double y, int32_t& dy) {
    if (!gdc->table.LogToDev)
        return false;
    POINT in[2] = {
        {0, 0},
        {static_cast<int32_t>(std::clamp(x, -2e9, 2e9)), static_cast<int32_t>(std::clamp(y, -2e9, 2e9))}};
    POINT out[2] = {};
    gdc->table.LogToDev(gdc->odc, in, out, 2);
    dy = static_cast<int32_t>(std::min<int64_t>(std::llabs(int64_t(out[1].y) - out[0].y), INT32_MAX));
    return true;
}

// Builds the bar in font units around the current origin, half of s on either side. The fifth
// corner repeats the first to close the outline.
void FilledBar(_GDC* gdc, double w, double s) {
    T().SetLineStyle(gdc, 5);
    T().SetFillStyle(gdc, 1);
    T().SetFillColor(gdc, gdc->text.colour);
    hvs::tagGPOINT corners[5] = {{0, -s * 0.5}, {w, -s * 0.5}, {w, s * 0.5}, {0, s * 0.5}, {0, -s * 0.5}};
    TransformPoints(&gdc->ctm, corners, corners, 5, 17);
    OutputPolygon(gdc, corners, 5);
}

void DrawTextBar(_GDC* gdc, const char* text, int32_t s, int32_t o) {
    const TextState& t = gdc->text;
    int32_t box[4];
    TextBox(gdc, text, box);
    const double width = double(box[2]) - box[0];
    double dx = 0;
    // Differs from AlignmentDx in using the text box's width, and value 1 starts at the box's left
    // edge instead of the pen's origin.
    switch ((t.alignment >> 8) & 0xFF) {
    case 1:
        dx = box[0];
        break;
    case 2:
        dx = -width * 0.5;
        break;
    case 3:
        dx = -width;
        break;
    default:
        break;
    }
    PreTranslate(gdc, dx, o + AlignmentDy(t));
    // Converts the font's thickness to the units of the text height: s 100, m[1] 1200 and a height
    // of 60 give 5. Fractions are cut off, so a thin bar can become 0.
    const int32_t thickness = t.metrics.m[1] ? int32_t(double(t.deviceHeight) * s / t.metrics.m[1]) : 0;
    T().SetLineStyle(gdc, 0);
    T().SetLineWidth(gdc, thickness);
    T().SetLineColor(gdc, t.colour);
    T().SetLineEndStyle(gdc, 0, 0);
    T().SetLineEndStyle(gdc, 1, 0);
    // An open path gets the bar as an area, like the glyph outlines, because a line would lose its
    // thickness there.
    if (gdc->pathOpen)
        return FilledBar(gdc, width, s);
    // On these kinds a bar of 4 device pixels or more is drawn as a polygon. Thinner ones, or a
    // processor without LogToDev, take the line below.
    if (gdc->kind == IMAGDC_WINDOW || gdc->kind == IMAGDC_BITMAP || gdc->kind == IMAGDC_BEGINPAINT) {
        int32_t pixels = 0;
        if (DeviceSpan(gdc, 0, thickness, pixels) && pixels >= 4)
            return FilledBar(gdc, width, s);
    }
    hvs::tagGPOINT line[2] = {{0, 0}, {std::fabs(width), 0}};
    TransformPoints(&gdc->ctm, line, line, 2, 17);
    OutputPolyline(gdc, line, 2);
}

// ---- the text call ----------------------------------------------------------

bool OutsideClipRect(_GDC* gdc, const hvs::tagGPOINT& a) {
    // Only the anchor is tested, not the extent of the text. The edges are sorted because the
    // rectangle may be stored inverted, and a point on an edge counts as inside.
    if (!gdc->clipRect)
        return false;
    const hvs::tagGRECT& r = gdc->clipRectSet;
    const double x0 = std::min(r.left, r.right), x1 = std::max(r.left, r.right);
    const double y0 = std::min(r.top, r.bottom), y1 = std::max(r.top, r.bottom);
    return a.x < x0 || a.x > x1 || a.y < y0 || a.y > y1;
}

// With all three flags clear DrawInMode falls through to outlines.
void GiveUpProcessorOutput(TextState& t) {
    t.usePositionedText = t.useNativeText = t.useBitmapGlyphs = 0;
}

void CorrectMode(_GDC* gdc, const char* text) {
    TextState& t = gdc->text;
    // Processor text would leave nothing in the path, so outlines are forced.
    if (gdc->pathOpen) {
        GiveUpProcessorOutput(t);
    } else if (IsClipPolygonActive(gdc) && !(Caps(gdc, HVOCAPS_CLIPS) & HVO_CLIPS_TEXT) &&
               (!gdc->clipPolygon || gdc->clipPolygon->GetNumContours() == 0)) {
        int32_t box[4];
        TextBox(gdc, text, box);
        hvs::tagGPOINT corners[4] = {{double(box[0]), double(box[1])},
                                     {double(box[2]), double(box[1])},
                                     {double(box[2]), double(box[3])},
                                     {double(box[0]), double(box[3])}};
        // All four corners are mapped, since under rotation two of them would not bound the text.
        // Unless the resulting box lies wholly inside the device clip box, outlines are used.
        TransformPoints(&gdc->ctm, corners, corners, 4, 17);
        hvs::tagGRECT bounds{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
        for (const auto& c : corners) {
            bounds.left = std::min(bounds.left, c.x), bounds.right = std::max(bounds.right, c.x);
            bounds.top = std::min(bounds.top, c.y), bounds.bottom = std::max(bounds.bottom, c.y);
        }
        RECT clip{};
        DeviceClipBox(gdc, &clip);
        hvs::tagGRECT outer{double(clip.left), double(clip.top), double(clip.right), double(clip.bottom)};
        if (!RectContainsRect(&outer, &bounds))
            GiveUpProcessorOutput(t);
    }
    // Text spanning 32767 device pixels or more vertically is also drawn as outlines.
    if (gdc->processorIndex == 0 && Caps(gdc, HVOCAPS_DEVICE_COORDS) && t.deviceHeight && t.deviceWidth) {
        int32_t pixels = 0;
        if (DeviceSpan(gdc, t.deviceWidth, t.deviceHeight, pixels) && pixels >= kMaxDevicePixels)
            GiveUpProcessorOutput(t);
    }
}

bool DrawInMode(_GDC* gdc, const char* text) {
    const TextState& t = gdc->text;
    // The order of the tests sets the precedence when several flags are set.
    if (t.usePositionedText)
        return DrawProcessorText(gdc, text, false);
    if (t.useNativeText)
        return DrawProcessorText(gdc, text, true);
    if (t.useBitmapGlyphs)
        return DrawBitmapGlyphs(gdc, text);
    return DrawOutlineGlyphs(gdc, text);
}

void DrawBars(_GDC* gdc, const char* text) {
    const TextState& t = gdc->text;
    const int32_t* m = t.metrics.m;
    // A bar is ours only when it was requested, the realised font does not already carry it, and
    // the processor answers exactly 0 for drawing it.
    const bool strike = (t.request.attributes & VYR_STRUCKOUT) && !(t.font.attributes & VYR_STRUCKOUT) &&
                        Caps(gdc, 10010) == 0;
    const bool under = (t.request.attributes & VYR_UNDERLINED) && !(t.font.attributes & VYR_UNDERLINED) &&
                       Caps(gdc, 10011) == 0;
    // DrawTextBar moves the matrix and does not restore it, so without this bracket the underline
    // would start from the strikeout's position.
    if (strike && T().PushCTM(gdc)) {
        DrawTextBar(gdc, text, m[11], m[12]);
        T().PopCTM(gdc);
    }
    if (under)
        DrawTextBar(gdc, text, m[13], m[14]);
}

bool TextBody(_GDC* gdc, const hvs::tagGPOINT& a, const char* text) {
    // Reported as success, and decided before anything is pushed.
    if (OutsideClipRect(gdc, a))
        return true;
    if (!T().PushCTM(gdc))
        return false;
    PreTranslate(gdc, a.x, a.y);
    // Only the matrix has been pushed when either call fails, so only that is popped.
    if (!RealizeText(gdc) || !T().PushGDC(gdc)) {
        T().PopCTM(gdc);
        return false;
    }
    TextState& t = gdc->text;
    // Applied after the anchor's translation, which is thus still in world units. From here on
    // advances, boxes and bar metrics can be used as the font states them.
    T().ScaleGMat3(&gdc->ctm, t.scale, -t.scale, 1, 0);
    bool result = false;
    if (T().PushCTM(gdc)) {
        // The width is needed before the first glyph is drawn, because centred and right-aligned
        // text starts to the left of the anchor.
        int64_t width = 0;
        for (const char* p = text; *p;) {
            const TextChar c = NextChar(p);
            width += CharAdvance(gdc, c.code);
            p += c.bytes;
        }
        PreTranslate(gdc, AlignmentDx(t, double(width)), AlignmentDy(t));
        // Has to follow the alignment, since it maps the text box through the matrix the glyphs
        // will use, and precede the choice of mode.
        CorrectMode(gdc, text);
        result = DrawInMode(gdc, text);
        // Drops the alignment and the pen's movement, because DrawTextBar applies its own
        // alignment from the anchor.
        T().PopCTM(gdc);
        DrawBars(gdc, text);
    }
    T().PopGDC(gdc);
    T().PopCTM(gdc);
    // Only the anchor's translation was undone: the realisation made above
    // holds for the caller's frame as well.
    gdc->textDirty = 0;
    return result;
}

int32_t TextOutSlot(GDCHANDLE h, const hvs::tagGPOINT* anchor, const char* text) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !anchor)
        return 0;
    PrimitiveBracket bracket(gdc);
    if (!bracket.Ok())
        return 0;
    try {
        return TextBody(gdc, *anchor, text ? text : "") ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Only the directions of the two axes count: both are scaled to length 1, so the text's size still
// comes from its own height. They are not made perpendicular, so slanted axes shear the text.
int32_t TextOut3Slot(GDCHANDLE h, const hvs::tagGPOINT3* origin, const hvs::tagGPOINT3* axes,
                     const char* text) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !origin || !axes)
        return 0;
    const hvs::tagGPOINT3 U = axes[0], V = axes[1];
    const double lu = std::sqrt(U.x * U.x + U.y * U.y + U.z * U.z);
    const double lv = std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z);
    // Written as a negated comparison so that NaN lengths are rejected along with zero ones.
    if (!(lu > 1e-30) || !(lv > 1e-30)) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    const double u[3] = {U.x / lu, U.y / lu, U.z / lu}, v[3] = {V.x / lv, V.y / lv, V.z / lv};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // The cross product vanishes for parallel axes, such as (1,0,0) and (2,0,0), which span no
    // plane.
    if (!(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) > 1e-30)) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    if (!T().PushCTM(gdc))
        return 0;
    hvs::tagGMAT3 m{{{u[0], u[1], u[2], 0},
                     {v[0], v[1], v[2], 0},
                     {n[0], n[1], n[2], 0},
                     {origin->x, origin->y, origin->z, 1}}};
    T().ConcatGMat3(&gdc->ctm, &m, 0);
    // The realisation depends on the matrix just changed, so it is marked for renewal.
    gdc->textDirty = 1;
    // The origin is already the matrix's last row, so the anchor within the plane is zero.
    const hvs::tagGPOINT zero{0, 0};
    const int32_t result = TextOutSlot(gdc, &zero, text);
    T().PopCTM(gdc);
    return result;
}

} // namespace

// Sets these two entries only and leaves the rest of the table as it finds it.
void FillTextOutSlots(IMAFNTAB& t) {
    t.TextOut = TextOutSlot;
    t.TextOut3 = TextOut3Slot;
}

} // namespace drawcore
