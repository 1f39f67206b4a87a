// The drawing slots of the binary metafile exporter: each call becomes
// POLYLINE, POLYGON, RECTANGLE, ELLIPSE or TEXT elements with the attribute
// group ahead of them; areas with several contours are filled strip by strip
// without edges and then outlined.
#include "cgmexport.h"

#include <cmath>
#include <new>

#include <drawcore/Fonts.h>

namespace {

// Rounds the points to integers, maps them and clamps them to 16 bits. On failure the error is
// already reported, so callers just return 0.
bool Converted(CgmOdc* odc, const hvs::tagGPOINT* p, size_t n, std::vector<CgmPoint>& out) {
    HvoIntArray vdc;
    bool ok = vdc.FromPoints(p, n);
    if (ok) {
        // The exception is caught here so that it cannot leave through a slot, whose callers
        // expect a return code.
        try {
            out.resize(n);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (!ok) {
        HvoReport(odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "cgmgraph");
        return false;
    }
    // The array is both source and target, so the logical values are gone after this call.
    odc->mapping.LogToDev(vdc.Points(), vdc.Points(), n);
    for (size_t i = 0; i < n; ++i)
        out[i] = {CgmClamp(vdc.Points()[i].x), CgmClamp(vdc.Points()[i].y)};
    return true;
}

// Line style 5 draws no line and fill style 0 no fill; with both, an area leaves no trace and the
// slots report success without writing.
bool Invisible(const CgmOdc* odc) {
    return odc->lineStyle == 5 && odc->fillStyle == 0;
}

int32_t CgmPolylineSlot(HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
    CgmOdc* odc = CgmOdcFrom(h);
    if (!odc || n < 0 || (n > 0 && !p))
        return 0;
    // Nothing to draw counts as success. CgmPolyPolygonSlot relies on this when it outlines
    // contours while the line style is 5 or a contour has fewer than two points.
    if (odc->lineStyle == 5 || n < 2)
        return 1;
    std::vector<CgmPoint> v;
    if (!Converted(odc, p, size_t(n), v))
        return 0;
    return CgmPolyline(odc, v.data(), v.size()) ? 1 : 0;
}

// Declared ahead because the two slots call each other: an oversized polygon goes there to be cut
// into strips, and the strip pieces come back to CgmPolygonSlot.
int32_t CgmPolyPolygonSlot(HVOODC h, const hvs::tagGPOINT* p, const unsigned* counts, int32_t contours);

int32_t CgmPolygonSlot(HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
    CgmOdc* odc = CgmOdcFrom(h);
    if (!odc || n < 0 || (n > 0 && !p))
        return 0;
    // A point takes four bytes, so 8191 points make 32764 and still fit. From 8192 on, the polygon
    // is treated as an area with one contour.
    if (size_t(n) > CGM_MAX_POINTS) {
        const unsigned count = static_cast<unsigned>(n);
        return CgmPolyPolygonSlot(h, p, &count, 1);
    }
    if (Invisible(odc) || n == 0)
        return 1;
    std::vector<CgmPoint> v;
    if (!Converted(odc, p, size_t(n), v))
        return 0;
    return CgmFillGroup(odc) && CgmPolygon(odc, v.data(), v.size()) ? 1 : 0;
}

// Travels through the decomposer's user value to StripCallback. It lives on the stack of
// CgmPolyPolygonSlot and is valid only during that call.
struct StripContext {
    CgmOdc* odc;
    HVOODC handle;
};

// A strip as its outline polygon.
bool StripPiece(StripContext* c, const hvs::tagGPOINT* strip, unsigned count) {
    std::vector<hvs::tagGPOINT> outline;
    try {
        outline.resize(count);
    } catch (const std::bad_alloc&) {
        HvoReport(c->odc, HVO_MSG_NO_GLOBAL_MEMORY, HVO_FLAGS_ERROR, "cgmgraph");
        return false;
    }
    if (!c->odc->services->TriangleStripToPolygon) {
        HvoReport(c->odc, HVO_MSG_INTERNAL, HVO_FLAGS_ERROR, "cgmgraph");
        return false;
    }
    c->odc->services->TriangleStripToPolygon(strip, count, outline.data());
    return CgmPolygonSlot(c->handle, outline.data(), static_cast<int32_t>(count)) == 1;
}

// Strips longer than one element are cut into pieces that overlap by two
// points, so that every triangle lands in one piece.
int32_t StripCallback(const hvs::tagGPOINT* strip, unsigned count, unsigned long user) {
    auto* c = reinterpret_cast<StripContext*>(user);
    // Must stay at or below CGM_MAX_POINTS, or CgmPolygonSlot would send the piece back for
    // decomposition and the two would recurse.
    constexpr unsigned kPiece = 8190;
    if (count < 3)
        return 1;
    // A strip of 20000 points gives pieces starting at 0, 8188 and 16376, the last with 3624
    // points. Another round starts only when points remain beyond the current piece, so with the
    // overlap the last piece has at least three.
    for (unsigned start = 0;; start += kPiece - 2) {
        const unsigned n = std::min(kPiece, count - start);
        if (!StripPiece(c, strip + start, n))
            return 0;
        if (start + n >= count)
            return 1;
    }
}

int32_t CgmPolyPolygonSlot(HVOODC h, const hvs::tagGPOINT* p, const unsigned* counts, int32_t contours) {
    CgmOdc* odc = CgmOdcFrom(h);
    if (!odc || contours < 0 || (contours > 0 && (!counts || !p)))
        return 0;
    if (Invisible(odc) || contours == 0)
        return 1;
    if (!odc->services->DecomposePolyPolygon) {
        HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_ERROR, "cgmgraph");
        return 0;
    }
    // The strips must not show their own edges, so the line style is 5 while they are filled. It
    // is restored before the result is tested, so a failure cannot leave the context changed. With
    // fill style 0 the pieces become invisible and only the outlines are written.
    const int32_t style = odc->lineStyle;
    odc->lineStyle = 5;
    StripContext context{odc, h};
    const int32_t filled = odc->services->DecomposePolyPolygon(
        p, counts, static_cast<unsigned>(contours), StripCallback, reinterpret_cast<unsigned long>(&context));
    odc->lineStyle = style;
    if (!filled)
        return 0;
    // The contours lie one after another in p: with counts of 4 and 3, the second starts at p + 4.
    size_t at = 0;
    for (int32_t i = 0; i < contours; ++i) {
        if (CgmPolylineSlot(h, p + at, static_cast<int32_t>(counts[i])) != 1)
            return 0;
        at += counts[i];
    }
    return 1;
}

int32_t Box(HVOODC h, const hvs::tagGRECT* r, bool ellipse) {
    CgmOdc* odc = CgmOdcFrom(h);
    if (!odc || !r)
        return 0;
    const CgmPoint a = CgmConvert(odc, r->left, r->top), b = CgmConvert(odc, r->right, r->bottom);
    if (Invisible(odc))
        return 1;
    // With y running up, the converted top has the larger value. Corners (0, 32767) and (32767,
    // 16384) become (0, 16384) and (32767, 32767), lower left before upper right.
    const CgmPoint first{a.x, b.y}, second{b.x, a.y};
    if (!CgmFillGroup(odc))
        return 0;
    return (ellipse ? CgmEllipse(odc, first, second) : CgmRectangle(odc, first, second)) ? 1 : 0;
}

int32_t CgmRectangleSlot(HVOODC h, const hvs::tagGRECT* r) {
    return Box(h, r, false);
}

int32_t CgmEllipseSlot(HVOODC h, const hvs::tagGRECT* r) {
    return Box(h, r, true);
}

// UTF-8 to Latin-1; a character it lacks (or a broken sequence) becomes "?".
std::string Latin1(const char* text, size_t n, bool& replaced) {
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Lead bytes C2 and C3 cover U+0080 to U+00FF. For C3 A9 the low bits 3 and 29 (hex)
        // combine to E9. A lead byte at the end of the text fails the length test and becomes "?".
        if ((b == 0xC2 || b == 0xC3) && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            out += static_cast<char>(((b & 0x03) << 6) | (s[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        // Skip the whole sequence of a character outside Latin-1.
        size_t more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        // At least one byte is consumed, so a stray continuation byte cannot stall the loop. The
        // skipping stops at the first byte that does not continue the sequence, which keeps the
        // next character intact: E2 82 AC gives a single "?".
        ++i;
        while (more-- > 0 && i < n && (s[i] & 0xC0) == 0x80)
            ++i;
        out += '?';
        replaced = true;
    }
    return out;
}

// A metafile's character height runs from the baseline to the capital
// line: the height of the face's capital H over the em the text was asked
// in (the cell less its internal leading). 0 when the face cannot say.
double CapitalShare(const CgmOdc* odc, const _IMAMETRICS& m) {
    _IMAGLYPHMETRICS glyph{};
    if (!odc->services->GetGlyphMetrics || !odc->services->GetGlyphMetrics(odc->gdc, 'H', &glyph))
        return 0;
    const double em = m.cellHeight - m.metric4;
    const double share = em > 0 ? glyph.blackBoxHeight / em : 0;
    // A share outside this range is taken as unusable, and the caller then falls back to the cell
    // metrics. A cell of 120 with 20 leading and an H of 70 gives 0.7.
    return std::isfinite(share) && share > 0.2 && share <= 1.0 ? share : 0;
}

int32_t CgmTextSlot(HVOODC h, hvs::tagGPOINT at, const double*, const double*, const char* text,
                    int32_t length, const _IMAFONTINFO*, double height, double, int32_t escapement,
                    uint32_t colour) {
    CgmOdc* odc = CgmOdcFrom(h);
    if (!odc || length < 0 || (length > 0 && !text))
        return 0;
    // Only the anchor point is tested against the clip, so a text is written whole or not at all.
    if (HvoClipHeld(odc) && !odc->clip->PointInside(at))
        return 1;
    if (length == 0)
        return 1;
    bool replaced = false;
    std::string latin = Latin1(text, size_t(length), replaced);
    if (replaced)
        HvoReport(odc, HVO_MSG_CHARACTERS_REPLACED, HVO_FLAGS_WARNING, "cgmgraph");
    // The cut comes after the conversion, when each character is one byte, so it cannot split one.
    if (latin.size() > 254)
        latin.resize(254);
    const double x = std::trunc(at.x), y = std::trunc(at.y);
    const double hh = std::isfinite(height) ? std::trunc(height) : 0;
    int h16 = CgmLengthY(odc, hh);
    _IMAMETRICS m{};
    if (odc->services->GetTextMetrics && odc->services->GetTextMetrics(odc->gdc, &m)) {
        const double capital = CapitalShare(odc, m);
        const double total = m.cellHeight + m.metric2 + m.descent + m.metric4;
        // A height of 1000 units with a share of 0.7 becomes 700. Without a share, the cell's part
        // of the summed metrics scales it instead.
        if (capital > 0)
            h16 = static_cast<int>(std::trunc(h16 * capital));
        else if (total > 0 && std::isfinite(total))
            h16 = static_cast<int>(std::trunc(h16 * m.cellHeight / total));
    }
    // The escapement comes in tenths of a degree, and the up vector stands 90 degrees ahead of the
    // baseline. An escapement of 900 gives 90 and 180: the baseline points up and the up vector
    // left, both about h16 long. The factor below turns degrees into radians.
    const int theta = (escapement / 10) % 360;
    const int up = (theta + 90) % 360;
    odc->baseX = CgmClamp(std::trunc(h16 * std::cos(theta * 0.017453293)));
    odc->baseY = CgmClamp(std::trunc(h16 * std::sin(theta * 0.017453293)));
    odc->upX = CgmClamp(std::trunc(h16 * std::cos(up * 0.017453293)));
    odc->upY = CgmClamp(std::trunc(h16 * std::sin(up * 0.017453293)));
    odc->expansion = 1.0f;
    // The vectors and expansion are stored in the context before this point, and the attribute
    // group must precede the text element it applies to.
    return CgmTextGroup(odc, static_cast<int16_t>(h16), colour) && CgmText(odc, CgmConvert(odc, x, y), latin)
               ? 1
               : 0;
}

// Writes nothing, but leaves a warning and returns success, so a stray call does not stop the
// export.
int32_t TextPositionedCgm(HVOODC h, hvs::tagGPOINT, const double*, const double*, const char*, int32_t,
                          const _IMAFONTINFO*, double, double, int32_t, uint32_t) {
    if (CgmOdc* odc = CgmOdcFrom(h))
        HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_WARNING, "cgmgraph");
    return 1;
}

// This slot and the two after it accept the call and write nothing; CgmCaps answers 0 for bitmaps.
int32_t GlyphCgm(HVOODC, double, double, int32_t, int32_t, const void*, const void*, uint32_t) {
    return 1;
}
int32_t DibCgm(HVOODC, const hvs::tagGRECT*, const IMADIB*) {
    return 1;
}
int32_t BitmapCgm(HVOODC, const hvs::tagGRECT*, IMABITMAP*) {
    return 1;
}

} // namespace

// Sets only the drawing entries. FillCgmSlots calls it after setting the capability query.
void CgmFillDrawingSlots(HvoFunctionTable& t) {
    t.Polyline = CgmPolylineSlot;
    t.Polygon = CgmPolygonSlot;
    t.PolyPolygon = CgmPolyPolygonSlot;
    t.Rectangle = CgmRectangleSlot;
    t.Ellipse = CgmEllipseSlot;
    t.TextOut = CgmTextSlot;
    t.TextOutPositioned = TextPositionedCgm;
    t.DrawGlyphBitmap = GlyphCgm;
    t.DrawDIB = DibCgm;
    t.DrawHVBitmap = BitmapCgm;
}
