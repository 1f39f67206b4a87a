// Bundles: initialising, partial updates, application to a drawing context
// and the previews of attribute buttons.
#include <widgetry/Bundles.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <drawcore/drawcore.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Window.h>
#include <widgetry/HvcDC.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/widgetry.h>

namespace hvc {
namespace {

constexpr const char* kBundleUnit = "FillAttrib";

// Rounds to the nearest integer, halves away from zero: 5 * 300 / 1000 is 1.5 and gives 2. A zero
// divisor gives -1.
int MulDivRound(int a, int b, int c) {
    if (c == 0)
        return -1;
    return int(std::lround(double(a) * double(b) / double(c)));
}

// Pixels per logical unit: 96 pixels and 1200 units per inch give 0.08.
double ScreenScale() {
    return double(Globals().displayLogPerInch.cx) / Globals().logPerInch;
}

// The alignment word drawcore takes, from the bundle's two alignment indexes.
int TextAlignment(unsigned alignment) {
    // Bits 0 and 1 pick from the first table, bits 2 and 3 from the second: 6 picks 0x300 and 2,
    // giving 0x302. The masks keep both indexes in range.
    static const int kFirst[4] = {0x100, 0x200, 0x300, 0};
    static const int kSecond[4] = {1, 2, 3, 4};
    return kFirst[alignment & 3] | kSecond[(alignment >> 2) & 3];
}

// The shortest positive distance between consecutive points of a vector
// record; 0 when it has none.
double ShortestSegment(const PATITEM& item) {
    const auto* bytes = static_cast<const uint8_t*>(item.GetDataPtr());
    uint32_t size = item.GetDataSize();
    auto at32 = [&](uint64_t at) {
        int32_t v;
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    double best = 0;
    int32_t lines = at32(20);
    uint64_t at = sizeof(ImaVectorPattern);
    for (int32_t l = 0; l < lines && at + 8 <= size; ++l) {
        int32_t points = at32(at + 4);
        at += 8;
        for (int32_t p = 0; p < points && at + 8 <= size; ++p, at += 8) {
            // The first point has no predecessor; the 8 bytes before it are the head of the line.
            if (p == 0)
                continue;
            double dx = double(at32(at)) - at32(at - 8), dy = double(at32(at + 4)) - at32(at - 4);
            double d = std::hypot(dx, dy);
            if (d > 0 && (best == 0 || d < best))
                best = d;
        }
    }
    return best;
}

// Drops the fraction and limits the value first, because converting a double outside the int range
// is undefined.
int ClampedShift(double v) {
    v = std::trunc(v);
    return v > 2147483647.0 ? 2147483647 : v < -2147483648.0 ? int(-2147483647 - 1) : int(v);
}

} // namespace

void InitLineBundle(LINEBUNDLE& b, COLORREF color, int style, int width) {
    b.color = color;
    b.style = int16_t(style);
    b.width = int16_t(width);
    b.reserved = 0;
}

void InitFillBundle(FILLBUNDLE& b, COLORREF fore, COLORREF back, int bkMode, int pattern, float scale) {
    b.foreColor = fore;
    b.backColor = back;
    b.bkMode = int16_t(bkMode);
    b.pattern = int16_t(pattern);
    b.scale = scale;
}

void InitFontBundle(FONTBUNDLE& b, int font, unsigned flags, double height, COLORREF color) {
    b.flags = uint16_t(flags);
    b.font = int16_t(font);
    b.height = height;
    b.color = color;
    b.reserved = 0;
}

void InitMarkerBundle(MARKERBUNDLE& b, short symbolSet, short symbol, double size, COLORREF color) {
    b.symbolSet = symbolSet;
    b.symbol = symbol;
    b.size = size;
    b.color = color;
    b.reserved = 0;
}

// Mask bits 0x02 and 0x04 change nothing here; style and width sit at 0x08 and 0x10, the bits that
// ModifyFillBundle uses for pattern and scale.
void ModifyLineBundle(LINEBUNDLE& b, int mask, const LINEBUNDLE& s) {
    if (mask & 0x01)
        b.color = s.color;
    if (mask & 0x08)
        b.style = s.style;
    if (mask & 0x10)
        b.width = s.width;
}

void ModifyFillBundle(FILLBUNDLE& b, int mask, const FILLBUNDLE& s) {
    if (mask & 0x01)
        b.foreColor = s.foreColor;
    if (mask & 0x02)
        b.backColor = s.backColor;
    if (mask & 0x04)
        b.bkMode = s.bkMode;
    if (mask & 0x08)
        b.pattern = s.pattern;
    if (mask & 0x10)
        b.scale = s.scale;
}

void ModifyFontBundle(FONTBUNDLE& b, int mask, const FONTBUNDLE& s) {
    // Mask bit, then the flag bits it carries over.
    static const struct {
        int mask;
        uint16_t bits;
    } kFlagGroups[] = {{0x01, 0x0003}, {0x02, 0x000C}, {0x04, 0x0010},
                       {0x08, 0x0020}, {0x10, 0x0040}, {0x20, 0x0080}};
    // Clears the group in b, then takes it from s, leaving other flags alone: with mask 0x02,
    // flags 0x35 and source 0x08 give 0x31 | 0x08 = 0x39.
    for (const auto& g : kFlagGroups)
        if (mask & g.mask)
            b.flags = uint16_t((b.flags & ~g.bits) | (s.flags & g.bits));
    if (mask & 0x40)
        b.font = s.font;
    if (mask & 0x80)
        b.height = s.height;
    if (mask & 0x100)
        b.color = s.color;
}

void ModifyMarkerBundle(MARKERBUNDLE& b, int mask, const MARKERBUNDLE& s) {
    if (mask & 0x01)
        b.symbolSet = s.symbolSet;
    if (mask & 0x02)
        b.symbol = s.symbol;
    if (mask & 0x04)
        b.size = s.size;
    if (mask & 0x08)
        b.color = s.color;
}

void SetLineBundle(HvcDC& dc, const LINEBUNDLE& b, const CLineStyleTable& table) {
    dc.SetLineBkMode(1);
    dc.SetLineColor(b.color);
    dc.SetLineStyle(b.style >= 1000 ? table.GetImaStyle(b.style - 1000) : b.style);
    // The width is held in thousandths of an inch: 10 at 1200 units per inch becomes 12.
    dc.SetLineWidth(MulDivRound(b.width, Globals().logPerInch, 1000));
}

bool SetFillBundle(HvcDC& dc, const FILLBUNDLE& b, const CFillPatternTable& table) {
    // Stock patterns: -1 maps to fill style 0 and needs no colour, -2 to 1 with the foreground
    // only, and -3 to -8 map to 7 down to 2 with both colours.
    if (b.pattern <= -1 && b.pattern >= -8) {
        if (b.pattern == -2) {
            dc.SetFillStyle(1);
            dc.SetFillColor(b.foreColor);
        } else if (b.pattern == -1) {
            dc.SetFillStyle(0);
        } else {
            dc.SetFillStyle(b.pattern + 10);
            dc.SetFillColor(b.foreColor);
            dc.SetFillBkColor(b.backColor);
        }
        dc.SetFillBkMode(b.bkMode);
        return true;
    }
    PATITEM item;
    table.Get(b.pattern, item);
    return dc.SetFillPattern(item, b.foreColor, b.backColor, b.bkMode, b.scale);
}

void SetFontAttributes(HvcDC& dc, const FONTBUNDLE& b, const CFontTable& table, double height,
                       unsigned alignment) {
    FONTITEM item;
    table.Get(b.font, item);
    dc.SetTextFace(item.face);
    dc.SetTextPitchAndFamily(item.pitchAndFamily);
    // The bits are remapped, not copied: 0x20 becomes 0x10 and 0x80 becomes 0x20, while 0x40
    // stays. Flags 0x30 give 7 | 0x10 = 0x17. The 0x700 bits come from the font table, and the
    // height from the parameter rather than the bundle.
    int attributes = (b.flags & 0x10) ? 7 : 4;
    if (b.flags & 0x20)
        attributes |= 0x10;
    if (b.flags & 0x40)
        attributes |= 0x40;
    if (b.flags & 0x80)
        attributes |= 0x20;
    attributes |= item.attributes & 0x700;
    dc.SetTextAttributes(attributes);
    dc.SetTextHeight(height);
    dc.SetTextColor(b.color);
    dc.SetTextAlignment(TextAlignment(alignment));
}

void SetMarkerBundle(HvcDC& dc, const MARKERBUNDLE& b, const CFontTable& table, double size) {
    // The sign of the marker number tells the two kinds apart: symbol 0 is character 32 of a
    // symbol font, but -1 in the default set. Adding 1 before negating keeps the default set clear
    // of 0.
    if (b.symbolSet != -1) {
        FONTITEM item;
        table.Get(b.symbolSet, item);
        dc.SetTextFace(item.face);
        dc.SetTextPitchAndFamily(item.pitchAndFamily);
        dc.SetTextAttributes(item.attributes & 0x700);
        dc.SetMarker(b.symbol + 32);
    } else {
        dc.SetMarker(-(b.symbol + 1));
    }
    dc.SetMarkerSize(size);
    dc.SetTextColor(b.color);
}

void SetScreenFillVectorPatternParams(HvcDC& dc, const FILLBUNDLE& b, const CFillPatternTable& table,
                                      POINT origin, double scale) {
    double s = ScreenScale();
    // These values stand for stock patterns; for a table pattern the overload sets them anew.
    dc.SetFillVectorPatternScale(s);
    dc.SetFillVectorLineScale(s);
    dc.SetFillVectorPatternOrg(origin);
    if (b.pattern >= 0) {
        PATITEM item;
        table.Get(b.pattern, item);
        SetScreenFillVectorPatternParams(dc, item, origin, scale);
    }
}

void SetScreenFillVectorPatternParams(HvcDC& dc, PATITEM item, POINT origin, double scale) {
    double s0 = ScreenScale();
    dc.SetFillVectorPatternScale(s0);
    dc.SetFillVectorLineScale(s0);
    dc.SetFillVectorPatternOrg(origin);
    // ShortestSegment reads the header unchecked, so anything but a complete vector record must
    // leave here.
    if (item.GetType() != PAT_VECTOR || item.GetDataPtr() == nullptr ||
        item.GetDataSize() < sizeof(ImaVectorPattern))
        return;
    // Strokes shorter than three pixels are scaled up until they show.
    double m = ShortestSegment(item);
    // The shortest stroke in pixels: 10 at 96 pixels per inch is 0.96, so the pattern grows by 3 /
    // 0.96 = 3.125. The line scale stays as it was.
    double p = Globals().displayLogPerInch.cx * m * 0.001;
    double patternScale = p > 0 && p < 3 ? scale * s0 * (3 / p) : scale * s0;
    dc.SetFillVectorPatternScale(patternScale);
    dc.SetFillVectorLineScale(s0);
    if (m <= 0)
        return;
    const ImaVectorPattern* v = item.GetVectorDataPtr();
    // Uses the scale just set, so the shift grows with the pattern. origin is a copy, and the
    // caller's point stays unchanged.
    double s = dc.GetFillVectorPatternScale();
    double perInch = Globals().logPerInch;
    origin.x -= ClampedShift(s * v->reserved1 * 0.001 * perInch);
    origin.y -= ClampedShift(s * v->reserved2 * 0.001 * perInch);
    dc.SetFillVectorPatternOrg(origin);
}

void DrawLineStyle(HvcDC& dc, int ls, COLORREF color, RECT rect, double width) {
    dc.SetLineBkMode(1);
    dc.SetLineColor(color);
    dc.SetLineStyle(ls);
    dc.SetLineScale(Globals().displayLogPerInch.cx * 0.5 / Globals().logPerInch);
    dc.SetLineWidth(int(width));
    int y = MidPoint(rect.top, rect.bottom - 1);
    dc.Line(rect.left + 1, y, rect.right - 3, y);
}

void DrawButtonLine(const plat::DRAWITEMSTRUCT* item, const LINEBUNDLE& b, const CLineStyleTable& table) {
    HvcWindowDC dc(item->hwndItem, 0, 0);
    SetLineBundle(dc, b, table);
    dc.SetLineScale(ScreenScale());
    const RECT& r = item->rcItem;
    // Replaces the width from SetLineBundle with one in pixels, at most the button height less 1,
    // so it has to come after that call. The line ends are then drawn in by half the width to keep
    // a thick line inside the button.
    int w = std::min(MulDivRound(b.width, Globals().displayLogPerInch.cy, 1000), int(r.bottom - r.top) - 1);
    dc.SetLineWidth(w);
    int y = MidPoint(r.top, r.bottom);
    dc.Line(r.left + w / 2, y, r.right - w / 2 - 1, y);
}

void DrawButtonFill(const plat::DRAWITEMSTRUCT* item, const FILLBUNDLE& b, const CFillPatternTable& table) {
    RECT r = item->rcItem;
    if (b.pattern == -1) {
        // The context belongs to the caller, so its background mode is put back after the text.
        int mode = plat::SetBkMode(item->hDC, plat::TRANSPARENT);
        plat::DrawText(item->hDC, "None", -1, &r, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE);
        plat::SetBkMode(item->hDC, mode);
        return;
    }
    HvcDeviceDC dc(item->hDC, IMAGDC_WINDOW, 0, 0);
    SetFillBundle(dc, b, table);
    SetScreenFillVectorPatternParams(dc, b, table, POINT{r.left, r.top}, 1.0);
    dc.Rectangle(r.left, r.top, r.right - 1, r.bottom - 1);
}

void DrawButtonMarker(const plat::DRAWITEMSTRUCT* item, const MARKERBUNDLE& b, const CFontTable& table) {
    HvcWindowDC dc(item->hwndItem, 0, 0);
    const RECT& r = item->rcItem;
    // The preview takes the shorter side of the button as its size, not b.size.
    SetMarkerBundle(dc, b, table, std::min(r.right - r.left, r.bottom - r.top));
    hvs::tagGPOINT centre{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0};
    dc.PolyMarker(&centre, 1);
}

void DrawFillPattern(plat::HDC hdc, const CFillPatternTable& table, int pattern, COLORREF fore, COLORREF back,
                     RECT rect) {
    if (pattern == -1)
        return;
    // The index is checked before GetType is asked. Vector patterns need the drawing context; the
    // rest are filled with a brush.
    if (pattern >= 0 && pattern < int(table.GetSize()) && table.GetType(pattern) == PAT_VECTOR) {
        HvcDeviceDC dc(hdc, IMAGDC_WINDOW, 0, 0);
        FILLBUNDLE b;
        InitFillBundle(b, fore, back, plat::GetBkMode(hdc), pattern, 1.0f);
        SetFillBundle(dc, b, table);
        SetScreenFillVectorPatternParams(dc, b, table, POINT{rect.left, rect.top}, 1.0);
        dc.SetLineStyle(5);
        dc.Rectangle(rect.left, rect.top, rect.right, rect.bottom);
        return;
    }
    // Pattern brushes made from monochrome bitmaps take their two colours from the context, so
    // both are set before filling.
    plat::SetBkColor(hdc, back);
    plat::SetTextColor(hdc, fore);
    plat::HBRUSH brush = table.GetBrush(pattern, fore);
    // Lines an 8 by 8 pattern up with the rectangle rather than the window: a left edge of 19
    // gives an origin of 3.
    if (pattern != -2)
        plat::SetBrushOrgEx(hdc, rect.left % 8, rect.top % 8, nullptr);
    plat::FillRect(hdc, &rect, brush);
    // The brush is owned here, so GetBrush must not hand out one that is shared.
    plat::DeleteObject(brush);
}

} // namespace hvc
