// Drawing through an import filter: a drawing held in memory (the bytes of a
// metafile) runs through the filter registered for its extension, and each
// object the filter delivers becomes drawcore's own drawing calls. When the
// caller does not know the drawing's extent, two passes measure it first;
// the extent is then mapped onto the caller's destination.
#include "Internal.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <drawcore/Fonts.h>
#include <drawcore/HviLoad.h>
#include <drawcore/ImaBitmap.h>
#include <hviframework/HviProtocol.h>
#include <toolbase/Arc.h>
#include <toolbase/Bitmap.h>
#include <toolbase/Dib.h>

namespace drawcore {
namespace {

constexpr const char* kImportOptions = "ForgetOptions=1,Defaults=1";
constexpr int kArcPoints = 300;
constexpr int kMaxDashes = 10;

struct HviDrawContext {
    _GDC* gdc;
    hvs::tagGRECT destination;
    hvs::GRect source;
    double tenthInch; // one tenth of an inch in output units
};

const IMAFNTAB& T() {
    return StaticTable();
}

uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return red | (uint32_t(green) << 8) | (uint32_t(blue) << 16);
}

// The output length of a vertical world vector of length |v|.
double OutputLength(_GDC* gdc, double v) {
    if (!(std::fabs(v) > 0))
        return 0;
    hvs::tagGPOINT in[2] = {{0, 0}, {0, std::fabs(v)}}, out[2];
    TransformToOutput(gdc, in, out, 2);
    return std::hypot(out[1].x - out[0].x, out[1].y - out[0].y);
}

bool FiniteMatrix(const hvs::GMat3& m) {
    for (const auto& row : m.m)
        for (double v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

const hvs::tagGPOINT* Points(const HviObject* o) {
    return reinterpret_cast<const hvs::tagGPOINT*>(o->points);
}

// The points of all contours of an area, -1 for a bad count list.
long long AreaPointCount(const HviObject* o) {
    if (o->count < 0 || (o->count > 0 && !o->contourCounts))
        return -1;
    long long total = 0;
    for (int i = 0; i < o->count; ++i) {
        if (o->contourCounts[i] < 0)
            return -1;
        total += o->contourCounts[i];
    }
    return total > kMaxWorldPolygonPoints ? -1 : total;
}

bool BadCount() {
    ImaReportError(SEV_ERROR, MSG_INTERNAL);
    return false;
}

// ---- measuring ---------------------------------------------------------------

void AccumulateBox(HviDrawContext* c, hvs::GRect r, const HviLineBundle* line, double angle,
                   hvs::tagGPOINT centre) {
    if (line && line->style != 5 && line->width != 0)
        r.Inflate(line->width / 2, line->width / 2);
    if (angle == 0) {
        c->source.AccumulatePoint({r.left, r.top});
        c->source.AccumulatePoint({r.right, r.bottom});
        return;
    }
    hvs::GPoint2 corners[4];
    r.GetCorners(corners);
    hvs::GMat2 m;
    m.SetIdentity();
    m.PostTranslate(-centre.x, -centre.y);
    m.PostRotate(angle);
    m.PostTranslate(centre.x, centre.y);
    for (const hvs::GPoint2& p : corners)
        c->source.AccumulatePoint({p.x * m.m11 + p.y * m.m21 + m.dx, p.x * m.m12 + p.y * m.m22 + m.dy});
}

void AccumulatePoints(HviDrawContext* c, const hvs::tagGPOINT* p, long long n, const HviLineBundle* line) {
    if (n <= 0 || !p)
        return;
    hvs::GRect r;
    r.BoundPoints(p, static_cast<int>(n));
    AccumulateBox(c, r, line, 0, {0, 0});
}

const HviLineBundle* LineIf(const HviObject* o) {
    return (o->flags & HVIOBJ_LINE_BUNDLE) ? &o->lineBundle : nullptr;
}

hvs::tagGPOINT BoxCentre(const double* box) {
    return {(box[0] + box[2]) / 2, (box[1] + box[3]) / 2};
}

struct TextFrame {
    hvs::tagGRECT bounds; // the text's box, y down from the baseline
    double r;             // cell height over character width
    double aspect;
    double angle;
};

// Realises the object's font on the handle and reads what the text needs.
bool MeasureText(HviDrawContext* c, const HviObject* o, TextFrame& f) {
    _GDC* gdc = c->gdc;
    if (!o->text)
        return false;
    T().SetTextFace(gdc, o->face);
    T().SetTextAttributes(gdc, o->textAttributes);
    T().SetTextPitchAndFamily(gdc, o->pitchAndFamily);
    T().SetTextHeight(gdc, o->textHeight);
    _IMAMETRICS metrics{};
    if (!T().GetTextBounds(gdc, o->text, &f.bounds) || !T().GetTextMetrics(gdc, &metrics))
        return false;
    f.r = metrics.charWidth > 0 ? metrics.cellHeight / metrics.charWidth : 1.0;
    f.aspect = std::isfinite(o->textAspect) && o->textAspect > 0 ? o->textAspect : f.r;
    f.angle = o->textAngle;
    double x = o->position[0], y = o->position[1];
    double x2 = o->textEnd[0], y2 = o->textEnd[1];
    double lb = std::hypot(x - x2, y - y2);
    if ((o->headerFlags & 0x01) && lb > 0) {
        f.angle = std::asin((y2 - y) / lb);
        f.aspect = f.r * (f.bounds.right - f.bounds.left) / lb;
        if (!(std::isfinite(f.aspect) && f.aspect > 0))
            f.aspect = f.r;
    }
    return true;
}

bool BadAlignment() {
    ImaReportError(SEV_ERROR, MSG_INTERNAL);
    return false;
}

bool KnownAlignment(uint16_t alignment) {
    int vertical = alignment & 0xFF, horizontal = alignment & 0xFF00;
    return vertical >= 1 && vertical <= 4 && horizontal >= 0x100 && horizontal <= 0x300;
}

bool AccumulateText(HviDrawContext* c, const HviObject* o) {
    if (!KnownAlignment(o->alignment))
        return BadAlignment();
    TextFrame f{};
    if (!MeasureText(c, o, f))
        return true; // nothing measurable: the text adds nothing
    double k = f.r / f.aspect;
    hvs::tagGRECT b{f.bounds.left * k, f.bounds.top, f.bounds.right * k, f.bounds.bottom};
    double w = b.right - b.left, h = b.top - b.bottom;
    bool sigma = c->source.IsBogus() || c->source.top - c->source.bottom > 0;
    double x = o->position[0], y = o->position[1];
    double ya = 0, yb = 0, xa = 0, xb = 0;
    switch (o->alignment & 0xFF) {
    case 1:
        ya = y;
        yb = sigma ? y + h : y - h;
        break;
    case 2:
        ya = sigma ? y - b.top : y + b.top;
        yb = sigma ? y - b.bottom : y + b.bottom;
        break;
    case 3:
        yb = y;
        ya = sigma ? y - h : y + h;
        break;
    case 4:
        ya = sigma ? y - h / 2 : y + h / 2;
        yb = sigma ? y + h / 2 : y - h / 2;
        break;
    default:
        return BadAlignment();
    }
    switch (o->alignment & 0xFF00) {
    case 0x100:
        xa = x;
        xb = x + w;
        break;
    case 0x200:
        xa = x - w / 2;
        xb = x + w / 2;
        break;
    case 0x300:
        xa = x - w;
        xb = x;
        break;
    default:
        return BadAlignment();
    }
    hvs::GRect r;
    r.SetBogus();
    r.AccumulatePoint({xa, ya});
    r.AccumulatePoint({xb, yb});
    if (f.angle == 0) {
        c->source.AccumulatePoint({xa, ya});
        c->source.AccumulatePoint({xb, yb});
        return true;
    }
    hvs::GPoint2 corners[4] = {{xa, ya}, {xb, ya}, {xb, yb}, {xa, yb}};
    hvs::GMat2 m;
    m.SetIdentity();
    m.PostTranslate(-x, -y);
    m.PostRotate(sigma ? f.angle : -f.angle);
    m.PostTranslate(x, y);
    for (const hvs::GPoint2& p : corners)
        c->source.AccumulatePoint({p.x * m.m11 + p.y * m.m21 + m.dx, p.x * m.m12 + p.y * m.m22 + m.dy});
    return true;
}

// One object widened into the source rectangle; false stops the import.
bool Measure(HviDrawContext* c, const HviObject* o) {
    switch (static_cast<HviObjectKind>(o->kind)) {
    case HviObjectKind::Point: {
        double dh = c->destination.top - c->destination.bottom;
        double len = OutputLength(c->gdc, dh);
        double h = len > 0 ? dh * c->tenthInch / len : 0;
        hvs::GRect r(o->position[0] - h / 2, o->position[1] + h / 2, o->position[0] + h / 2,
                     o->position[1] - h / 2);
        r.Normalize();
        AccumulateBox(c, r, nullptr, 0, {0, 0});
        return true;
    }
    case HviObjectKind::Curve:
        if (o->count < 0)
            return BadCount();
        AccumulatePoints(c, Points(o), o->count, LineIf(o));
        return true;
    case HviObjectKind::Area: {
        long long n = AreaPointCount(o);
        if (n < 0)
            return BadCount();
        AccumulatePoints(c, Points(o), n, LineIf(o));
        return true;
    }
    case HviObjectKind::Text:
        return AccumulateText(c, o);
    case HviObjectKind::Ellipse:
    case HviObjectKind::Arc:
    case HviObjectKind::Pie:
    case HviObjectKind::Chord:
    case HviObjectKind::Rectangle:
    case HviObjectKind::RoundRect: {
        hvs::GRect r;
        r.SetBogus();
        r.AccumulatePoint({o->box[0], o->box[3]});
        r.AccumulatePoint({o->box[2], o->box[1]});
        AccumulateBox(c, r, LineIf(o), o->rotation, BoxCentre(o->box));
        return true;
    }
    case HviObjectKind::Bitmap: {
        hvs::GRect r;
        r.SetBogus();
        r.AccumulatePoint({o->bitmapBox[0], o->bitmapBox[1]});
        r.AccumulatePoint({o->bitmapBox[2], o->bitmapBox[3]});
        AccumulateBox(c, r, nullptr, 0, {0, 0});
        return true;
    }
    default:
        return true;
    }
}

// Pass 1 stops as soon as the source has a height; text waits for pass 2.
int32_t FirstBoundsPass(const HviObject* o, void* host) {
    auto* c = static_cast<HviDrawContext*>(host);
    try {
        if (!o || o->kind == int32_t(HviObjectKind::Text))
            return 1;
        if (!Measure(c, o))
            return 0;
        return c->source.IsBogus() || c->source.top == c->source.bottom ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int32_t SecondBoundsPass(const HviObject* o, void* host) {
    try {
        return o && !Measure(static_cast<HviDrawContext*>(host), o) ? 0 : 1;
    } catch (...) {
        return 0;
    }
}

// ---- drawing -----------------------------------------------------------------

bool ApplyLineBundle(_GDC* gdc, const HviLineBundle& b) {
    int32_t style = b.style;
    if (style == -1) {
        if (b.dashCount < 1 || b.dashCount > kMaxDashes)
            return false;
        double lengths[kMaxDashes];
        for (int i = 0; i < b.dashCount; ++i)
            lengths[i] = OutputLength(gdc, b.dashes[i]);
        style = T().RegisterLineStyle(lengths, b.dashCount);
        if (style == 0)
            return false;
    }
    T().SetLineStyle(gdc, style);
    T().SetLineColor(gdc, Rgb(b.red, b.green, b.blue));
    double w = OutputLength(gdc, std::fabs(b.width));
    T().SetLineWidth(gdc, w < 2147483647.0 ? static_cast<int32_t>(w) : 2147483647);
    return true;
}

// The whole length of a packed pattern DIB, read from its header; 0 when the
// header does not describe one.
int32_t PackedDibLength(const void* pattern) {
    const auto* h = static_cast<const plat::BITMAPINFOHEADER*>(pattern);
    if (h->biSize < 40 || h->biWidth <= 0 || h->biWidth > (1 << 20) || h->biHeight == 0 ||
        std::abs(static_cast<long long>(h->biHeight)) > (1 << 20))
        return 0;
    unsigned bits = h->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    long long total = static_cast<long long>(GDib::BitsOffset(*h)) +
                      static_cast<long long>(GDib::RowBytes(h->biWidth, static_cast<int>(bits))) *
                          std::abs(static_cast<long long>(h->biHeight));
    return total <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(total) : 0;
}

void ApplyFillBundle(_GDC* gdc, const HviFillBundle& b) {
    T().SetFillStyle(gdc, b.style);
    T().SetFillColor(gdc, Rgb(b.red, b.green, b.blue));
    T().SetFillBkColor(gdc, Rgb(b.backRed, b.backGreen, b.backBlue));
    T().SetFillBkMode(gdc, b.backMode);
    if (b.pattern) {
        int32_t length = PackedDibLength(b.pattern);
        if (length > 0)
            T().SetFillBitmap(gdc, b.pattern, length);
    }
}

bool ApplyBundles(_GDC* gdc, uint16_t flags, const HviLineBundle& line, const HviFillBundle* fill) {
    if ((flags & HVIOBJ_LINE_BUNDLE) && !ApplyLineBundle(gdc, line))
        return false;
    if (fill && (flags & HVIOBJ_FILL_BUNDLE))
        ApplyFillBundle(gdc, *fill);
    return true;
}

// Runs `draw` with the CTM turned by -angle about the centre; an object
// whose turn cannot be expressed is skipped.
template <class Draw> int32_t Rotated(_GDC* gdc, double angle, hvs::tagGPOINT c, Draw draw) {
    if (angle == 0)
        return draw();
    hvs::GMat3 m;
    m.SetIdentity();
    m.PostTranslate(-c.x, -c.y, 0);
    m.RotateZ(-angle);
    m.PostTranslate(c.x, c.y, 0);
    if (!FiniteMatrix(m))
        return 1;
    if (!T().PushCTM(gdc))
        return 0;
    int32_t r = T().SetCTM3(gdc, &m, 1) ? draw() : 0;
    T().PopCTM(gdc);
    return r;
}

int32_t DrawArcLike(_GDC* gdc, const HviObject* o) {
    const double* box = o->box;
    if (box[0] == box[2] || box[1] == box[3])
        return 1;
    bool arc = o->kind == int32_t(HviObjectKind::Arc);
    if (!ApplyBundles(gdc, o->flags, o->lineBundle, arc ? nullptr : &o->fillBundle))
        return 0;
    _TRXDARC a{
        {box[0], box[1], box[2], box[3]}, {o->radials[0], o->radials[1]}, {o->radials[2], o->radials[3]}};
    std::vector<_TRXDPOINT> points;
    try {
        points.resize(kArcPoints);
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
        return 0;
    }
    int ok = arc ? gfTRXDArcToCurve(&a, kArcPoints, points.data(), nullptr)
             : o->kind == int32_t(HviObjectKind::Pie)
                 ? gfTRXDPieToArea(&a, kArcPoints, points.data(), nullptr)
                 : gfTRXDChordToArea(&a, kArcPoints, points.data(), nullptr);
    if (!ok) {
        ImaReportError(SEV_ERROR, MSG_INTERNAL);
        return 0;
    }
    auto* p = reinterpret_cast<const hvs::tagGPOINT*>(points.data());
    return Rotated(gdc, o->rotation, BoxCentre(box),
                   [&] { return arc ? T().Polyline(gdc, p, kArcPoints) : T().Polygon(gdc, p, kArcPoints); });
}

int32_t DrawText(HviDrawContext* c, const HviObject* o) {
    _GDC* gdc = c->gdc;
    if (!ApplyBundles(gdc, o->flags, o->textLineBundle, &o->textFillBundle))
        return 0;
    T().SetTextColor(gdc, T().GetFillColor(gdc));
    TextFrame f{};
    if (!MeasureText(c, o, f))
        return 1;
    T().SetTextAlignment(gdc, o->alignment);
    double x = o->position[0], y = o->position[1];
    hvs::GMat3 m;
    m.SetIdentity();
    m.PostTranslate(-x, -y, 0);
    m.PostScale(f.r / f.aspect, 1, 1);
    double a = f.angle;
    if (c->source.top - c->source.bottom > 0)
        m.PostScale(1, -1, 1);
    else
        a = -a;
    m.RotateZ(a);
    m.PostTranslate(x, y, 0);
    if (!FiniteMatrix(m))
        return 1;
    if (!T().PushCTM(gdc))
        return 0;
    hvs::tagGPOINT at{x, y};
    int32_t r = T().SetCTM3(gdc, &m, 1) ? T().TextOut(gdc, &at, o->text) : 0;
    T().PopCTM(gdc);
    return r;
}

int32_t DrawBitmapObject(_GDC* gdc, const HviObject* o) {
    if (!o->bitmap)
        return 1;
    HVBitLib::_HVBITMAPINFO info{};
    if (o->bitmap->GetBitmapInfo(info) != HVBitLib::BL_OK)
        return 1;
    IMABITMAP r;
    r.srcWidth = info.nWidth;
    r.srcHeight = info.nHeight;
    r.bitmap = o->bitmap;
    hvs::tagGRECT dest{o->bitmapBox[0], o->bitmapBox[1], o->bitmapBox[2], o->bitmapBox[3]};
    return T().DrawHVBitmap(gdc, &dest, &r);
}

int32_t DrawObject(HviDrawContext* c, const HviObject* o) {
    _GDC* gdc = c->gdc;
    const hvs::tagGRECT box{o->box[0], o->box[1], o->box[2], o->box[3]};
    switch (static_cast<HviObjectKind>(o->kind)) {
    case HviObjectKind::Point: {
        if (!ApplyBundles(gdc, o->flags, o->lineBundle, &o->fillBundle))
            return 0;
        double h = c->destination.top - c->destination.bottom;
        double len = OutputLength(gdc, h);
        T().SetMarker(gdc, -1);
        T().SetMarkerSize(gdc, len > 0 ? h * c->tenthInch / len : 0);
        T().SetMarkerSizingMethod(gdc, 1);
        return T().Point(gdc, {o->position[0], o->position[1]});
    }
    case HviObjectKind::Curve:
        if (o->count < 0)
            return BadCount();
        if (!ApplyBundles(gdc, o->flags, o->lineBundle, nullptr))
            return 0;
        return o->count == 0 ? 1 : T().Polyline(gdc, Points(o), o->count);
    case HviObjectKind::Area: {
        long long n = AreaPointCount(o);
        if (n < 0)
            return BadCount();
        if (!ApplyBundles(gdc, o->flags, o->lineBundle, &o->fillBundle))
            return 0;
        if (o->count == 0)
            return 1;
        if (o->count == 1)
            return T().Polygon(gdc, Points(o), o->contourCounts[0]);
        return T().PolyPolygon(gdc, Points(o), reinterpret_cast<const unsigned*>(o->contourCounts), o->count);
    }
    case HviObjectKind::Text:
        return DrawText(c, o);
    case HviObjectKind::Ellipse:
    case HviObjectKind::Rectangle:
    case HviObjectKind::RoundRect: {
        if (!ApplyBundles(gdc, o->flags, o->lineBundle, &o->fillBundle))
            return 0;
        hvs::tagGPOINT corner{o->corner[0], o->corner[1]};
        auto kind = static_cast<HviObjectKind>(o->kind);
        return Rotated(gdc, o->rotation, BoxCentre(o->box), [&] {
            return kind == HviObjectKind::Ellipse     ? T().Ellipse(gdc, &box)
                   : kind == HviObjectKind::Rectangle ? T().Rectangle(gdc, &box)
                                                      : T().RoundRect(gdc, &box, &corner);
        });
    }
    case HviObjectKind::Arc:
    case HviObjectKind::Pie:
    case HviObjectKind::Chord:
        return DrawArcLike(gdc, o);
    case HviObjectKind::Bitmap:
        return DrawBitmapObject(gdc, o);
    default:
        return 1;
    }
}

int32_t DrawPass(const HviObject* o, void* host) {
    try {
        return o ? DrawObject(static_cast<HviDrawContext*>(host), o) : 1;
    } catch (...) {
        return 0;
    }
}

int32_t IgnoreStatus(HviImportContext*, void*, int32_t, HviStatusBlock*) {
    return 0;
}

// The source mapped onto the destination: (x1, y1) to (x1, y1), (x2, y2) to (x2, y2).
bool MapSourceOntoDestination(HviDrawContext& c) {
    const hvs::GRect& s = c.source;
    const hvs::tagGRECT& d = c.destination;
    if (s.IsBogus() || !std::isfinite(s.right - s.left) || !std::isfinite(s.top - s.bottom) ||
        s.right == s.left || s.top == s.bottom || d.right == d.left || d.top == d.bottom)
        return false;
    hvs::GMat3 m;
    m.SetIdentity();
    m.PreTranslate(-s.left, -s.bottom, 0);
    m.PostScale((d.right - d.left) / (s.right - s.left), (d.top - d.bottom) / (s.top - s.bottom), 1);
    m.PostTranslate(d.left, d.bottom, 0);
    return FiniteMatrix(m) && T().SetCTM3(c.gdc, &m, 1);
}

struct LoadedFilter {
    HviLoader loader = nullptr;
    HviFunctionTable table{};
    HviInstance* instance = nullptr;
};

// Finds and opens the filter of the extension; false (reported) otherwise.
bool OpenFilter(const char* extension, LoadedFilter& f) {
    const short version = HviProtocolVersion;
    f.loader = HviCreateLoader(LibraryModule(), &version);
    if (!f.loader) {
        ImaReportError(SEV_ERROR, MSG_INCOMPATIBLE, "Import Subsystem");
        return false;
    }
    std::string name = std::string("foo.") + extension;
    char path[256] = "";
    if (HviFindFilter(f.loader, HVI_STR_FILTER_SECTION, name.c_str(), path) != 1) {
        ImaReportError(SEV_ERROR, MSG_INTERNAL);
        HviFreeLoader(f.loader);
        return false;
    }
    f.instance = HviLoadFilter(f.loader, path, &f.table);
    if (!f.instance) {
        HviFreeLoader(f.loader);
        return false;
    }
    return true;
}

int32_t RunPass(LoadedFilter& f, HviFunctionTable& callbacks, HviImportRequest& request,
                int32_t (*receive)(const HviObject*, void*), const void* data, int size) {
    callbacks.ReceiveObject = receive;
    return f.table.ImportMemory(f.instance, &request, data, static_cast<uint32_t>(size));
}

int32_t Import(_GDC* gdc, LoadedFilter& f, const void* data, int size, HviDrawContext& c) {
    HviFunctionTable callbacks = f.table;
    callbacks.LineAttributesDialog = nullptr;
    callbacks.ColorDialog = nullptr;
    callbacks.DrawLineSample = nullptr;
    callbacks.Status = IgnoreStatus;
    HviImportRequest request{};
    request.flags = HviRequestFlag::Test | HviRequestFlag::Import;
    request.path = "";
    request.callbacks = &callbacks;
    request.hostContext = &c;
    request.options = kImportOptions;
    if (!f.table.ImportMemory)
        return HviResult::BadInstance;
    int32_t result = HviResult::Ok;
    if (c.source.IsBogus()) {
        result = RunPass(f, callbacks, request, FirstBoundsPass, data, size);
        if (result == HviResult::Ok || result == HviResult::AbortedByHost)
            result = RunPass(f, callbacks, request, SecondBoundsPass, data, size);
        if (result != HviResult::Ok)
            return result;
    }
    // A drawing without extent, or an empty destination, has nothing to show.
    if (!MapSourceOntoDestination(c))
        return HviResult::AbortedByHost;
    (void)gdc;
    return RunPass(f, callbacks, request, DrawPass, data, size);
}

} // namespace

int32_t DrawThroughImportFilter(_GDC* h, const char* extension, const void* data, int size,
                                const hvs::tagGRECT* destination, hvs::tagGRECT* source) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (!extension || !data || size < 0 || !destination || !source) {
        ImaReportError(SEV_ERROR, MSG_INTERNAL);
        return 0;
    }
    LoadedFilter f;
    if (!OpenFilter(extension, f))
        return 0;
    HviDrawContext c{gdc, *destination, hvs::GRect(*source), 0.1 * T().GetLogicalResolution()};
    int32_t result = HviResult::AbortedByHost;
    if (T().PushGDC(gdc)) {
        result = Import(gdc, f, data, size, c);
        T().PopGDC(gdc);
    }
    HviUnloadFilter(f.loader, &f.table);
    HviFreeLoader(f.loader);
    if (result != HviResult::Ok)
        return 0;
    *source = c.source;
    return 1;
}

} // namespace drawcore
