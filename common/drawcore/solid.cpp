// Fill attributes, the instance's registry of vector fill patterns with the
// six built-in hatches, and the renderer that fills an area with a vector
// pattern as clipped line segments.
#include "Internal.h"
#include "PointBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <platform/base/Kernel.h>

namespace drawcore {

namespace {

// Colours, modes and bitmaps are passed on to the device's function table, while vector pattern
// choice, scales and origin stay in the _GDC. Patterns live in the instance as malloc'd records,
// and their public id is 1000 plus their position, so positions must not change while ids are in
// use. The built-in hatches have to take the first six positions, because HatchPatternFor computes
// their ids instead of searching. SetFillStyle turns an id into gdc->fillPattern, and
// FillWithVectorPattern tiles the chosen record over the area, clips each line to it and sends the
// segments out in batches of equal width.
constexpr int32_t kMaxPatternBytes = 1 << 20;
constexpr long long kMaxPatternCells = 4000000;

// Reports an internal error when the flag is set and passes the flag back, so a setter can test
// and report in one condition.
bool RefusedScale(bool refuse) {
    if (refuse)
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
    return refuse;
}

// ---- attributes -----------------------------------------------------------

int32_t SetFillColor(GDCHANDLE h, uint32_t c) {
    // The slots down to GetFillPatternOrg share this pattern: a bad handle or a device without the
    // function gives 0, and otherwise the device's own result is returned.
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, SetFillColor) ? gdc->table.SetFillColor(gdc->odc, c) : 0;
}
uint32_t GetFillColor(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, GetFillColor) ? gdc->table.GetFillColor(gdc->odc) : 0;
}
int32_t SetFillBkColor(GDCHANDLE h, uint32_t c) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, SetFillBkColor) ? gdc->table.SetFillBkColor(gdc->odc, c) : 0;
}
uint32_t GetFillBkColor(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, GetFillBkColor) ? gdc->table.GetFillBkColor(gdc->odc) : 0;
}
int32_t SetFillBkMode(GDCHANDLE h, int32_t m) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, SetFillBkMode) ? gdc->table.SetFillBkMode(gdc->odc, m) : 0;
}
int32_t GetFillBkMode(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, GetFillBkMode) ? gdc->table.GetFillBkMode(gdc->odc) : 0;
}
int32_t SetFillBitmap(GDCHANDLE h, const void* dib, int32_t length) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, SetFillBitmap) ? gdc->table.SetFillBitmap(gdc->odc, dib, length) : 0;
}
int32_t GetFillBitmap(GDCHANDLE h, void* out) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, GetFillBitmap) ? gdc->table.GetFillBitmap(gdc->odc, out) : 0;
}
int32_t SetFillPatternOrg(GDCHANDLE h, const POINT* p) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, SetFillPatternOrg) ? gdc->table.SetFillPatternOrg(gdc->odc, p) : 0;
}
int32_t GetFillPatternOrg(GDCHANDLE h, POINT* p) {
    _GDC* gdc = CheckGDC(h);
    return gdc && HVO_SLOT(gdc, GetFillPatternOrg) ? gdc->table.GetFillPatternOrg(gdc->odc, p) : 0;
}
// The style cannot go straight to the device like the attributes above, since ids from 1000 up are
// known only to the _GDC.
int32_t SetFillStyleSlot(GDCHANDLE h, int32_t style) {
    _GDC* gdc = CheckGDC(h);
    return gdc ? SetFillStyle(gdc, style) : 0;
}
int32_t GetFillStyleSlot(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc ? GetFillStyle(gdc) : 0;
}

int32_t SetFillVectorPatternScale(GDCHANDLE h, double v) {
    _GDC* gdc = CheckGDC(h);
    // Written as a negated comparison so that NaN is refused as well; a scale of zero would
    // collapse the pattern cell.
    if (!gdc || RefusedScale(!(v > 0.0)))
        return 0;
    gdc->vectorPatternScale = v;
    return 1;
}
double GetFillVectorPatternScale(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc ? gdc->vectorPatternScale : 1.0;
}
int32_t SetFillVectorLineScale(GDCHANDLE h, double v) {
    _GDC* gdc = CheckGDC(h);
    // Unlike the pattern scale, zero is accepted here and gives every pattern line the width 0.
    if (!gdc || RefusedScale(!(v >= 0.0)))
        return 0;
    gdc->vectorLineScale = v;
    return 1;
}
double GetFillVectorLineScale(GDCHANDLE h) {
    _GDC* gdc = CheckGDC(h);
    return gdc ? gdc->vectorLineScale : 1.0;
}
int32_t SetFillVectorPatternOrg(GDCHANDLE h, const POINT* p) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !p)
        return 0;
    gdc->vectorPatternOrigin = *p;
    return 1;
}
int32_t GetFillVectorPatternOrg(GDCHANDLE h, POINT* p) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc || !p)
        return 0;
    *p = gdc->vectorPatternOrigin;
    return 1;
}

// ---- the registry ---------------------------------------------------------

// Whether the record's byteLength is exactly its header and polylines.
bool WellFormedPattern(const ImaVectorPattern* p) {
    // The header is six 32-bit words, so 24 bytes is the smallest record. The size limit also
    // bounds the work of the walk below.
    if (!p || p->byteLength < 24 || p->byteLength > kMaxPatternBytes || p->polylineCount < 0)
        return false;
    const auto* words = reinterpret_cast<const int32_t*>(p);
    // Positions are counted in words from here. A record with one two-point line takes 6 + 2 + 4 =
    // 12 words, so its byteLength must be 48.
    long long at = 6;
    long long end = p->byteLength / 4;
    if (p->byteLength % 4)
        return false;
    for (int32_t i = 0; i < p->polylineCount; ++i) {
        // The width and count words must lie inside the record before the count is read.
        if (at + 2 > end)
            return false;
        int32_t n = words[at + 1];
        // The 64-bit product keeps a huge count from overflowing and slipping past the bound.
        if (n < 0 || at + 2 + 2LL * n > end)
            return false;
        at += 2 + 2LL * n;
    }
    return at == end;
}

// Returns the id of an identical record if there is one, otherwise stores a copy and returns its
// new id; 0 means out of memory. The record must already be well formed, as nothing is checked
// here.
int32_t RegisterPattern(ImaInstance* inst, const ImaVectorPattern* p) {
    auto& patterns = inst->fillPatterns;
    const auto bytes = static_cast<size_t>(p->byteLength);
    // The index narrows the search, and the lambda confirms a candidate byte for byte, so equal
    // content is what makes two patterns the same.
    const long found = inst->fillPatternIndex.Find(p, bytes, [&](size_t i) {
        return patterns[i]->byteLength == p->byteLength && std::memcmp(patterns[i], p, bytes) == 0;
    });
    if (found >= 0)
        return static_cast<int32_t>(1000 + found);
    void* copy = std::malloc(static_cast<size_t>(p->byteLength));
    if (!copy) {
        ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
        return 0;
    }
    std::memcpy(copy, p, static_cast<size_t>(p->byteLength));
    try {
        // Room is made before the index entry is added, so the push_back after it cannot throw and
        // leave the index naming a position that does not exist.
        if (patterns.size() == patterns.capacity())
            patterns.reserve(patterns.size() * 2 + 16);
        inst->fillPatternIndex.Add(p, bytes, patterns.size());
        patterns.push_back(static_cast<ImaVectorPattern*>(copy));
    } catch (const std::bad_alloc&) {
        // The list has not taken the copy over yet when an exception gets here, so it must be
        // freed by hand.
        std::free(copy);
        ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
        return 0;
    }
    return static_cast<int32_t>(1000 + patterns.size() - 1);
}

int32_t RegisterFillPattern(const ImaVectorPattern* p) {
    ImaInstance* inst = RequireInstance();
    if (!inst)
        return 0;
    if (!WellFormedPattern(p)) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    return RegisterPattern(inst, p);
}

// A negative id asks for the number of patterns. With a null buffer only the record's size is
// returned, so a caller can allocate first and call again; the buffer must hold that many bytes.
// With six patterns the valid ids are 1000 to 1005.
int32_t GetFillPattern(ImaVectorPattern* out, int32_t id) {
    ImaInstance* inst = RequireInstance();
    if (!inst)
        return 0;
    auto count = static_cast<int32_t>(inst->fillPatterns.size());
    if (id < 0)
        return count;
    if (id < 1000 || id - 1000 >= count) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return 0;
    }
    const ImaVectorPattern* p = inst->fillPatterns[static_cast<size_t>(id - 1000)];
    if (out)
        std::memcpy(out, p, static_cast<size_t>(p->byteLength));
    return p->byteLength;
}

int32_t SetHatchSimulation(int32_t on) {
    ImaInstance* inst = RequireInstance();
    if (!inst)
        return 0;
    int32_t old = inst->simulateHatchPatterns;
    inst->simulateHatchPatterns = on;
    return old;
}

// ---- built-in hatches -----------------------------------------------------

using Segment = std::array<int32_t, 4>;

// The lines lie at 125, 250 and so on to 2000 in a cell of 2000. None is drawn at 0, because the
// neighbouring cell's line at 2000 already falls there.
void Horizontal(std::vector<Segment>& s) {
    for (int k = 1; k <= 16; ++k)
        s.push_back({0, 125 * k, 2000, 125 * k});
}
void Vertical(std::vector<Segment>& s) {
    for (int k = 1; k <= 16; ++k)
        s.push_back({125 * k, 0, 125 * k, 2000});
}
// The first loop ends with the corner-to-corner diagonal at k = 16, the second adds the 15 on its
// other side. A line leaving the cell at (125, 2000) continues in the next cell from (125, 0), so
// the hatch runs on without breaks.
void Rising(std::vector<Segment>& s) {
    for (int k = 1; k <= 16; ++k)
        s.push_back({0, 2000 - 125 * k, 125 * k, 2000});
    for (int j = 1; j <= 15; ++j)
        s.push_back({125 * j, 0, 2000, 2000 - 125 * j});
}
// The mirror image of Rising: k = 16 joins (2000, 0) to (0, 2000), and the second loop fills the
// half beyond that diagonal.
void Falling(std::vector<Segment>& s) {
    for (int k = 1; k <= 16; ++k)
        s.push_back({125 * k, 0, 0, 125 * k});
    for (int j = 1; j <= 15; ++j)
        s.push_back({2000, 125 * j, 125 * j, 2000});
}

// Builds a record in the layout WellFormedPattern checks: six header words, then for each segment
// a width of 1, a count of 2 and two points. Sixteen segments give 6 + 16 * 6 = 102 words, and the
// byte length, 408, can be filled in only at the end.
std::vector<int32_t> HatchRecord(const std::vector<Segment>& segments) {
    std::vector<int32_t> w = {0, 0, 0, 2000, 2000, static_cast<int32_t>(segments.size())};
    for (const Segment& s : segments)
        w.insert(w.end(), {1, 2, s[0], s[1], s[2], s[3]});
    w[0] = static_cast<int32_t>(w.size() * 4);
    return w;
}

} // namespace

bool RegisterBuiltinPatterns(ImaInstance* inst) {
    using Maker = void (*)(std::vector<Segment>&);
    // The order fixes the ids, and HatchPatternFor depends on it. The last two entries combine two
    // makers into a crossed hatch.
    static const std::vector<Maker> kHatches[6] = {
        {Horizontal}, {Vertical}, {Rising}, {Falling}, {Vertical, Horizontal}, {Falling, Rising}};
    for (int i = 0; i < 6; ++i) {
        std::vector<Segment> segments;
        for (Maker make : kHatches[i])
            make(segments);
        std::vector<int32_t> record = HatchRecord(segments);
        // Any other id means that the registry held something else first or that memory ran out,
        // and the fixed mapping from styles would then be wrong.
        if (RegisterPattern(inst, reinterpret_cast<const ImaVectorPattern*>(record.data())) != 1000 + i)
            return false;
    }
    return true;
}

void FreeStylesAndPatterns(ImaInstance* inst) {
    inst->lineStyles.clear();
    inst->lineStyles.shrink_to_fit();
    inst->lineStyleIndex.Clear();
    // The index refers to positions in the pattern list, so the two are emptied together.
    inst->fillPatternIndex.Clear();
    for (ImaVectorPattern* p : inst->fillPatterns)
        std::free(p);
    inst->fillPatterns.clear();
    inst->fillPatterns.shrink_to_fit();
}

// Maps styles 2 to 7 to ids 1000 to 1005 in the order of kHatches; any other style has no hatch
// and gives -1.
int HatchPatternFor(int style) {
    return style >= 2 && style <= 7 ? 1000 + style - 2 : -1;
}

int32_t SetFillStyle(_GDC* gdc, int32_t style) {
    int32_t sent = style;
    if (style >= 1000) {
        if (static_cast<size_t>(style - 1000) >= gdc->instance->fillPatterns.size()) {
            ImaReportError(SEV_ERROR, MSG_BAD_FILL_STYLE);
            return 0;
        }
        gdc->fillPattern = style - 1000;
        // The device knows nothing of registered patterns, so it is set to style 1 while the _GDC
        // remembers the pattern.
        sent = 1;
    } else {
        if (style < 0 || style > 8) {
            ImaReportError(SEV_ERROR, MSG_BAD_FILL_STYLE);
            return 0;
        }
        // A plain style must clear the remembered pattern, or GetFillStyle would go on reporting
        // it.
        gdc->fillPattern = -1;
    }
    return HVO_SLOT(gdc, SetFillStyle) ? gdc->table.SetFillStyle(gdc->odc, sent) : 0;
}

int32_t GetFillStyle(_GDC* gdc) {
    if (gdc->fillPattern >= 0)
        return 1000 + gdc->fillPattern;
    return HVO_SLOT(gdc, GetFillStyle) ? gdc->table.GetFillStyle(gdc->odc) : 0;
}

namespace {

int32_t RoundHalfAway(double v) {
    return RoundToInt32(v);
}

// Scales a pattern measure by b thousandths, rounded: 2000 with b = 600 gives 1200.
int32_t MulDiv1000(int32_t a, int32_t b) {
    return plat::MulDiv(a, b, 1000);
}

// A view of one polyline; xy points into the pattern record, so it must not outlive that record.
struct PatternPolyline {
    int32_t width;
    int32_t count;
    const int32_t* xy;
};

// Walks the records by their own counts without checking bounds, which is sound only for a record
// that WellFormedPattern would accept.
std::vector<PatternPolyline> PolylinesOf(const ImaVectorPattern* p) {
    std::vector<PatternPolyline> out;
    const auto* w = reinterpret_cast<const int32_t*>(p) + 6;
    for (int32_t i = 0; i < p->polylineCount; ++i) {
        out.push_back({w[0], w[1], w + 2});
        w += 2 + 2 * w[1];
    }
    return out;
}

// Paints the area in the fill back colour under the pattern lines.
int PaintOpaqueBackground(_GDC* gdc, const hvs::tagGPOINT* points, const unsigned* counts, int contours) {
    // GetFillStyle gives 1000 plus the position for a vector pattern. That form has to be saved,
    // because setting style 1 below clears gdc->fillPattern and the restoring call must bring it
    // back.
    int32_t fillStyle = GetFillStyle(gdc);
    uint32_t fillColour = gdc->table.GetFillColor ? gdc->table.GetFillColor(gdc->odc) : 0;
    int32_t lineStyle = GetLineStyle(gdc);
    SetFillStyle(gdc, 1);
    if (gdc->table.SetFillColor && gdc->table.GetFillBkColor)
        gdc->table.SetFillColor(gdc->odc, gdc->table.GetFillBkColor(gdc->odc));
    SetLineStyle(gdc, 5);
    int ok = OutputPolyPolygon(gdc, points, counts, contours);
    SetLineStyle(gdc, lineStyle);
    if (gdc->table.SetFillColor)
        gdc->table.SetFillColor(gdc->odc, fillColour);
    SetFillStyle(gdc, fillStyle);
    return ok;
}

} // namespace

// Returns 1 on success and 0 if an output step fails or an exception is thrown. The counts give
// the number of points in each contour, stored one after another in points.
int FillWithVectorPattern(_GDC* gdc, const hvs::tagGPOINT* points, const unsigned* counts, int contours,
                          const ImaVectorPattern* pattern) {
    try {
        size_t total = 0;
        for (int i = 0; i < contours; ++i)
            total += counts[i];
        std::vector<hvs::tagGPOINT> rounded(total);
        // The clipper and the background fill both use these whole-number points, so the lines and
        // the background end at the same outline.
        for (size_t i = 0; i < total; ++i)
            rounded[i] = {static_cast<double>(RoundHalfAway(points[i].x)),
                          static_cast<double>(RoundHalfAway(points[i].y))};
        hvs::GLineClipPolygon clipper(rounded.data(), counts, static_cast<unsigned>(contours));
        hvs::GRect box = clipper.GetBBox();
        // The tiling below counts upwards from left to right and from top to bottom.
        box.NormalizeYDown();
        int32_t x0 = RoundHalfAway(box.left), y0 = RoundHalfAway(box.top);
        int32_t x1 = RoundHalfAway(box.right), y1 = RoundHalfAway(box.bottom);
        int32_t res = gdc->instance->logicalResolution;
        // Pattern measures are thousandths of the length that logicalResolution counts: with a
        // resolution of 1200 and a scale of 0.5, n is 600 and a cell of 2000 becomes 1200 units.
        // Line widths use l instead, so they scale independently of the cell.
        auto n = static_cast<int32_t>(std::floor(res * gdc->vectorPatternScale + 0.5));
        auto l = static_cast<int32_t>(std::floor(res * gdc->vectorLineScale + 0.5));

        // The background has to come first, since it would otherwise cover the pattern lines.
        if (gdc->table.GetFillBkMode && gdc->table.GetFillBkMode(gdc->odc) == 2 &&
            !PaintOpaqueBackground(gdc, rounded.data(), counts, contours))
            return 0;

        // The pattern is drawn with the line attributes, so the current ones are saved here and
        // put back after the last batch.
        int32_t lineStyle = GetLineStyle(gdc);
        uint32_t lineColour = gdc->table.GetLineColor ? gdc->table.GetLineColor(gdc->odc) : 0;
        int32_t lineWidth = gdc->table.GetLineWidth ? gdc->table.GetLineWidth(gdc->odc) : 0;
        SetLineStyle(gdc, 0);
        // Pattern lines take the fill colour, as they stand for the fill and not for an outline.
        if (gdc->table.SetLineColor && gdc->table.GetFillColor)
            gdc->table.SetLineColor(gdc->odc, gdc->table.GetFillColor(gdc->odc));

        // Both steps must end up positive, since they serve as divisors and loop increments. A
        // missing one takes the other's value, so 0 by 2000 becomes 2000 by 2000, and if both are
        // missing 100 is used.
        int32_t hstep = std::max(0, MulDiv1000(pattern->cellWidth, n));
        int32_t vstep = std::max(0, MulDiv1000(pattern->cellHeight, n));
        if (hstep == 0)
            hstep = vstep;
        if (vstep == 0)
            vstep = hstep;
        if (hstep == 0)
            hstep = vstep = 100;
        int32_t ox = gdc->vectorPatternOrigin.x, oy = gdc->vectorPatternOrigin.y;
        // Finds a cell edge at or before the area that is aligned to the pattern origin. Division
        // truncates towards zero, so the extra -1 is needed left of the origin: with origin 0,
        // step 100 and x0 = -250 it gives -2 - 1 = -3, thus -300. For x0 = 250 it merely starts
        // one cell early, at 100.
        long long firstX = ox + (static_cast<long long>(x0 - ox) / hstep - 1) * hstep;
        long long firstY = oy + (static_cast<long long>(y0 - oy) / vstep - 1) * vstep;
        // Rounds up so that a partly covered last cell counts: from 100 to 450 with step 100 it is
        // (350 + 99) / 100 = 4.
        long long columns = (x1 - firstX + hstep - 1) / hstep;
        long long rows = (y1 - firstY + vstep - 1) / vstep;
        // This only reports; the cut itself is made by the cell counter in both loop conditions.
        if (columns * rows > kMaxPatternCells) {
            ImaReportError(SEV_NOTICE, 0, "The fill pattern is too fine for this area; it was cut short.");
        }

        std::vector<PatternPolyline> polylines = PolylinesOf(pattern);
        std::vector<hvs::GLine2> collected;
        long long cells = 0;
        int ok = 1;
        bool first = true;
        int32_t width = 0;
        for (long long y = firstY; y < y1 && cells < kMaxPatternCells; y += vstep) {
            for (long long x = firstX; x < x1 && cells < kMaxPatternCells; x += hstep, ++cells) {
                for (const PatternPolyline& pl : polylines) {
                    // Segments are gathered across cells for as long as the width stays the same,
                    // and a change sends the batch out before the new width is set. A pattern with
                    // a single width therefore goes out in one batch. The first flag forces the
                    // width to be set once at the start.
                    if (first || pl.width != width) {
                        if (!first && !OutputSegments(gdc, collected))
                            ok = 0;
                        collected.clear();
                        first = false;
                        width = pl.width;
                        if (gdc->table.SetLineWidth)
                            gdc->table.SetLineWidth(gdc->odc, MulDiv1000(width, l));
                    }
                    // A polyline of n points gives n - 1 segments, so one with no points or a
                    // single point draws nothing.
                    for (int32_t i = 0; i + 1 < pl.count; ++i) {
                        // The offset is scaled and rounded before the cell position is added, so
                        // the pattern looks the same in each cell.
                        hvs::GPoint2 a(static_cast<double>(x + MulDiv1000(pl.xy[2 * i], n)),
                                       static_cast<double>(y + MulDiv1000(pl.xy[2 * i + 1], n)));
                        hvs::GPoint2 b(static_cast<double>(x + MulDiv1000(pl.xy[2 * i + 2], n)),
                                       static_cast<double>(y + MulDiv1000(pl.xy[2 * i + 3], n)));
                        clipper.Clip(hvs::GLine2(a, b), collected);
                    }
                }
            }
        }
        // The batch of the last width is still waiting when the loops end.
        if (!OutputSegments(gdc, collected))
            ok = 0;
        SetLineStyle(gdc, lineStyle);
        if (gdc->table.SetLineColor)
            gdc->table.SetLineColor(gdc->odc, lineColour);
        if (gdc->table.SetLineWidth)
            gdc->table.SetLineWidth(gdc->odc, lineWidth);
        return ok;
    } catch (...) {
        return 0;
    }
}

// The style entries take the Slot versions, because SetFillStyle and GetFillStyle themselves
// expect a checked _GDC rather than a handle.
void FillFillSlots(IMAFNTAB& t) {
    t.SetFillColor = SetFillColor;
    t.GetFillColor = GetFillColor;
    t.SetFillBkColor = SetFillBkColor;
    t.GetFillBkColor = GetFillBkColor;
    t.SetFillBkMode = SetFillBkMode;
    t.GetFillBkMode = GetFillBkMode;
    t.SetFillStyle = SetFillStyleSlot;
    t.GetFillStyle = GetFillStyleSlot;
    t.SetFillBitmap = SetFillBitmap;
    t.GetFillBitmap = GetFillBitmap;
    t.SetFillPatternOrg = SetFillPatternOrg;
    t.GetFillPatternOrg = GetFillPatternOrg;
    t.RegisterFillPattern = RegisterFillPattern;
    t.GetFillPattern = GetFillPattern;
    t.SetHatchSimulation = SetHatchSimulation;
    t.SetFillVectorPatternScale = SetFillVectorPatternScale;
    t.GetFillVectorPatternScale = GetFillVectorPatternScale;
    t.SetFillVectorLineScale = SetFillVectorLineScale;
    t.GetFillVectorLineScale = GetFillVectorLineScale;
    t.SetFillVectorPatternOrg = SetFillVectorPatternOrg;
    t.GetFillVectorPatternOrg = GetFillVectorPatternOrg;
}

} // namespace drawcore
