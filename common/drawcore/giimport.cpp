// Drawing through an import filter: a drawing held in memory (the bytes of a
// metafile) runs through the filter registered for its extension, and each
// object the filter delivers becomes drawcore's own drawing calls. When the
// caller does not know the drawing's extent, two passes measure it first;
// the extent is then mapped onto the caller's destination.
#include "Internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include <drawcore/Fonts.h>
#include <drawcore/GDC.h>
#include <drawcore/HviLoad.h>
#include <drawcore/HvoProcessor.h>
#include <drawcore/ImaBitmap.h>
#include <drawcore/ImportDraw.h>
#include <hviframework/HviProtocol.h>
#include <toolbase/Arc.h>
#include <toolbase/Bitmap.h>
#include <toolbase/Dib.h>
#include <toolbase/NamedID.h>

namespace drawcore {
namespace {

constexpr const char* kImportOptions = "ForgetOptions=1,Defaults=1";
// ArcPoints fills exactly this many points and DrawShape draws this many, so both must use the
// same constant.
constexpr int kArcPoints = 300;
constexpr int kMaxDashes = 10;

// State shared by the measuring callbacks, handed through the filter as the host pointer. A bogus
// source means that no extent is known yet; the passes widen it object by object.
struct HviDrawContext {
    _GDC* gdc;
    hvs::tagGRECT destination;
    hvs::GRect source;
    double tenthInch; // one tenth of an inch in output units
};

const IMAFNTAB& T() {
    return StaticTable();
}

// Red goes in the lowest byte, as in a Windows COLORREF: (255, 128, 0) gives 0x0080FF.
uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return red | (uint32_t(green) << 8) | (uint32_t(blue) << 16);
}

// The output length of a vertical world vector of length |v|.
double OutputLength(_GDC* gdc, double v) {
    // The negated comparison sends NaN to 0 along with zero itself.
    if (!(std::fabs(v) > 0))
        return 0;
    // Transforming both ends and taking their distance cancels the translation and copes with a
    // rotated transform.
    hvs::tagGPOINT in[2] = {{0, 0}, {0, std::fabs(v)}}, out[2];
    TransformToOutput(gdc, in, out, 2);
    return std::hypot(out[1].x - out[0].x, out[1].y - out[0].y);
}

// Checked before a matrix is set on the handle, since extreme boxes or angles can give infinities
// or NaN.
bool FiniteMatrix(const hvs::GMat3& m) {
    for (const auto& row : m.m)
        for (double v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

// Reads the filter's flat x, y doubles as points, which relies on tagGPOINT being exactly two
// doubles.
const hvs::tagGPOINT* Points(const HviObject* o) {
    return reinterpret_cast<const hvs::tagGPOINT*>(o->points);
}

// The points of all contours of an area, -1 for a bad count list.
long long AreaPointCount(const HviObject* o) {
    // A positive count without a list is an error; a count of 0 needs no list and gives 0 points.
    if (o->count < 0 || (o->count > 0 && !o->contourCounts))
        return -1;
    // Summed in 64 bits so that many large counts cannot wrap round before the limit is tested.
    long long total = 0;
    for (int i = 0; i < o->count; ++i) {
        if (o->contourCounts[i] < 0)
            return -1;
        total += o->contourCounts[i];
    }
    return total > kMaxWorldPolygonPoints ? -1 : total;
}

// Reports the error and returns false, so callers can write it as their own failing return.
bool BadCount() {
    ImaReportError(SEV_ERROR, MSG_INTERNAL);
    return false;
}

// ---- measuring ---------------------------------------------------------------

void AccumulateBox(HviDrawContext* c, hvs::GRect r, const HviLineBundle* line, double angle,
                   hvs::tagGPOINT centre) {
    // A line reaches half its width beyond the outline: width 4 widens the box by 2 on each side.
    // Style 5 and zero width add nothing.
    if (line && line->style != 5 && line->width != 0)
        r.Inflate(line->width / 2, line->width / 2);
    if (angle == 0) {
        c->source.AccumulatePoint({r.left, r.top});
        c->source.AccumulatePoint({r.right, r.bottom});
        return;
    }
    // A turned box needs its four corners, since two opposite ones no longer bound it. A box from
    // (-2, -1) to (2, 1) turned a quarter about its centre becomes 2 wide and 4 high.
    hvs::GPoint2 corners[4];
    r.GetCorners(corners);
    hvs::GMat2 m;
    m.SetIdentity();
    // The centre is moved to the origin, the turn made there, and the centre moved back, so the
    // shape turns in place.
    m.PostTranslate(-centre.x, -centre.y);
    m.PostRotate(angle);
    m.PostTranslate(centre.x, centre.y);
    for (const hvs::GPoint2& p : corners)
        c->source.AccumulatePoint({p.x * m.m11 + p.y * m.m21 + m.dx, p.x * m.m12 + p.y * m.m22 + m.dy});
}

void AccumulatePoints(HviDrawContext* c, const hvs::tagGPOINT* p, long long n, const HviLineBundle* line) {
    // An empty list must leave the source untouched, because a bogus source is what marks an
    // unknown extent.
    if (n <= 0 || !p)
        return;
    hvs::GRect r;
    r.BoundPoints(p, static_cast<int>(n));
    AccumulateBox(c, r, line, 0, {0, 0});
}

// The bundle's contents count just when the flag is set; null tells AccumulateBox not to widen.
const HviLineBundle* LineIf(const HviObject* o) {
    return (o->flags & HVIOBJ_LINE_BUNDLE) ? &o->lineBundle : nullptr;
}

hvs::tagGPOINT BoxCentre(const double* box) {
    return {(box[0] + box[2]) / 2, (box[1] + box[3]) / 2};
}

// What MeasureText finds out about a text, used alike for measuring and for drawing. The ratio r /
// aspect is the horizontal stretch given to the glyphs.
struct TextFrame {
    hvs::tagGRECT bounds; // the text's box, y down from the baseline
    double r;             // cell height over character width
    double aspect;
    double angle;
};

// Realises the object's font on the handle and reads what the text needs.
bool MeasureText(_GDC* gdc, const HviObject* o, TextFrame& f) {
    if (!o->text)
        return false;
    // The face, attributes, pitch and height have to be on the handle before the bounds and
    // metrics are read. They stay there afterwards: DrawText relies on that for its output.
    T().SetTextFace(gdc, o->face);
    T().SetTextAttributes(gdc, o->textAttributes);
    T().SetTextPitchAndFamily(gdc, o->pitchAndFamily);
    T().SetTextHeight(gdc, o->textHeight);
    _IMAMETRICS metrics{};
    if (!T().GetTextBounds(gdc, o->text, &f.bounds) || !T().GetTextMetrics(gdc, &metrics))
        return false;
    f.r = metrics.charWidth > 0 ? metrics.cellHeight / metrics.charWidth : 1.0;
    // An unusable aspect falls back to the font's own ratio, which makes the stretch 1.
    f.aspect = std::isfinite(o->textAspect) && o->textAspect > 0 ? o->textAspect : f.r;
    f.angle = o->textAngle;
    double x = o->position[0], y = o->position[1];
    double x2 = o->textEnd[0], y2 = o->textEnd[1];
    double lb = std::hypot(x - x2, y - y2);
    // With a given baseline end, the angle follows the baseline and the aspect is chosen so the
    // text fills it. For r = 2, a natural width of 50 and a baseline of 100, the aspect is 2 * 50
    // / 100 = 1, the stretch 2 / 1 = 2, and the width 100.
    if ((o->headerFlags & 0x01) && lb > 0) {
        f.angle = std::atan2(y2 - y, x2 - x); // a baseline may run any way round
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

// The low byte holds the vertical choice, 1 to 4, and the high byte the horizontal one, 0x100 to
// 0x300. 0x0203 is accepted; 0x0003 is not, as it lacks a horizontal part.
bool KnownAlignment(uint16_t alignment) {
    int vertical = alignment & 0xFF, horizontal = alignment & 0xFF00;
    return vertical >= 1 && vertical <= 4 && horizontal >= 0x100 && horizontal <= 0x300;
}

// Places the text's stretched box round its anchor according to the alignment, turns it by the
// text's angle and widens the source with it. A text that cannot be measured adds nothing and lets
// the import go on; an unknown alignment stops it.
bool AccumulateText(HviDrawContext* c, const HviObject* o) {
    if (!KnownAlignment(o->alignment))
        return BadAlignment();
    TextFrame f{};
    if (!MeasureText(c->gdc, o, f))
        return true; // nothing measurable: the text adds nothing
    double k = f.r / f.aspect;
    hvs::tagGRECT b{f.bounds.left * k, f.bounds.top, f.bounds.right * k, f.bounds.bottom};
    // The bounds run y down, so h is negative: top -10 and bottom 2 give -12. That is why the
    // upward cases below add h to go down from the top edge.
    double w = b.right - b.left, h = b.top - b.bottom;
    // Whether the source runs y up. While no extent is known, up is assumed; FirstBoundsPass
    // leaves texts out so that the direction is usually settled by the time one is measured.
    bool sigma = c->source.IsBogus() || c->source.top - c->source.bottom > 0;
    double x = o->position[0], y = o->position[1];
    double ya = 0, yb = 0, xa = 0, xb = 0;
    // The anchor's y is the top edge for 1, the baseline for 2, the bottom edge for 3 and the
    // middle for 4. With top -10 and bottom 2 in an upward source, case 2 runs from y + 10 to y -
    // 2.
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
    // The anchor's x is the left edge for 0x100, the middle for 0x200 and the right edge for
    // 0x300.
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
    // The turn is about the anchor, not the box's centre, and changes sign when the source runs y
    // down.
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
        // h is the share of the destination's height that covers a tenth of an inch of output: a
        // height of 4 that comes out 8000 long, with a tenth of an inch being 100, gives 0.05.
        // Import sizes the drawn markers by the same formula.
        double dh = c->destination.top - c->destination.bottom;
        double len = OutputLength(c->gdc, dh);
        double h = len > 0 ? dh * c->tenthInch / len : 0;
        hvs::GRect r(o->position[0] - h / 2, o->position[1] + h / 2, o->position[0] + h / 2,
                     o->position[1] - h / 2);
        // A destination running y down makes h negative, so the box is put in order before it is
        // accumulated.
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
    // Headers, layers, metafiles and unknown kinds add nothing to the extent and do not stop the
    // pass.
    default:
        return true;
    }
}

// Pass 1 stops as soon as the source has a height; text waits for pass 2.
int32_t FirstBoundsPass(const HviObject* o, void* host) {
    auto* c = static_cast<HviDrawContext*>(host);
    try {
        // Returning 1 asks the filter for the next object and 0 ends the run. Null objects and
        // texts are passed over here.
        if (!o || o->kind == int32_t(HviObjectKind::Text))
            return 1;
        if (!Measure(c, o))
            return 0;
        // Ending here makes the filter report a host abort, which Import accepts after this pass.
        // What has been measured stays in the source and the second pass widens it.
        return c->source.IsBogus() || c->source.top == c->source.bottom ? 1 : 0;
    } catch (...) {
        // Exceptions are turned into a stop so that none travels through the filter's code.
        return 0;
    }
}

// Goes through the whole drawing, texts included; the direction of y found by the first pass is
// already in the source.
int32_t SecondBoundsPass(const HviObject* o, void* host) {
    try {
        return o && !Measure(static_cast<HviDrawContext*>(host), o) ? 0 : 1;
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
    // These tests keep the divisions below from dividing by zero and refuse a source that was not
    // measured or is infinite.
    if (s.IsBogus() || !std::isfinite(s.right - s.left) || !std::isfinite(s.top - s.bottom) ||
        s.right == s.left || s.top == s.bottom || d.right == d.left || d.top == d.bottom)
        return false;
    hvs::GMat3 m;
    m.SetIdentity();
    // The source's left bottom corner goes to the origin, is scaled, then moved to the
    // destination's. Source (0, 0) to (10, 20) onto left 100, bottom 50, right 200, top 250 scales
    // by 10 both ways, so (5, 10) lands on (150, 150). Opposite directions give a negative scale,
    // which mirrors the drawing.
    m.PreTranslate(-s.left, -s.bottom, 0);
    m.PostScale((d.right - d.left) / (s.right - s.left), (d.top - d.bottom) / (s.top - s.bottom), 1);
    m.PostTranslate(d.left, d.bottom, 0);
    return FiniteMatrix(m) && T().SetCTM3(c.gdc, &m, 1);
}

// Runs the filter over the data with receive as the object callback and c as its context. The
// table is a copy, so the filter's own stays unchanged; it and the request live on this stack and
// are valid until ImportMemory returns.
int32_t RunBoundsPass(ImportFilter& f, int32_t (*receive)(const HviObject*, void*), const void* data,
                      int size, HviDrawContext& c) {
    HviFunctionTable callbacks = f.Table();
    // The host's dialogs and line samples are withdrawn, as measuring must not involve the user.
    callbacks.LineAttributesDialog = nullptr;
    callbacks.ColorDialog = nullptr;
    callbacks.DrawLineSample = nullptr;
    callbacks.Status = IgnoreStatus;
    callbacks.ReceiveObject = receive;
    HviImportRequest request{};
    request.flags = HviRequestFlag::Test | HviRequestFlag::Import;
    request.path = "";
    request.callbacks = &callbacks;
    request.hostContext = &c;
    request.options = kImportOptions;
    return f.Table().ImportMemory(f.Instance(), &request, data, static_cast<uint32_t>(size));
}

// Measures when the source is bogus, maps the source onto the destination, then draws. The filter
// therefore reads the data up to three times, or once when the caller supplied the extent.
int32_t Import(ImportFilter& f, const void* data, int size, HviDrawContext& c) {
    if (!f.Table().ImportMemory)
        return HviResult::BadInstance;
    int32_t result = HviResult::Ok;
    if (c.source.IsBogus()) {
        result = RunBoundsPass(f, FirstBoundsPass, data, size, c);
        // AbortedByHost is the normal end of the first pass, which stops itself once it has a
        // height. After the second pass it is a failure.
        if (result == HviResult::Ok || result == HviResult::AbortedByHost)
            result = RunBoundsPass(f, SecondBoundsPass, data, size, c);
        if (result != HviResult::Ok)
            return result;
    }
    // A drawing without extent, or an empty destination, has nothing to show.
    if (!MapSourceOntoDestination(c))
        return HviResult::AbortedByHost;
    ImportDrawing road;
    const double h = c.destination.top - c.destination.bottom;
    const double length = OutputLength(c.gdc, h);
    road.markerSize = length > 0 ? h * c.tenthInch / length : 0;
    // Tells DrawText whether glyphs must be turned over and which way angles run.
    road.sourceYUp = c.source.top - c.source.bottom > 0;
    return road.Run(f, ImportDrawing::Pass::Draw, c.gdc, "", data, static_cast<uint32_t>(size),
                    HviRequestFlag::Test | HviRequestFlag::Import, kImportOptions);
}

// ---- the drawing road ---------------------------------------------------------

constexpr int kShapePoints = 360;
constexpr const char* kUnconverted = "object that could not be converted";
// MetaData records the processors read besides the identifiers.
constexpr int32_t kMetaLayer = 8, kMetaNamedId = 11;
// The record sent with kMetaLayer: a layer's number and its name. The text is borrowed and must
// outlive the MetaData call.
struct NumberedText {
    int32_t number;
    const char* text;
};

// The whole length of a packed pattern DIB, read from its header; 0 when the
// header does not describe one or it is longer than the bytes given
// (available: 0 when the filter did not say).
int32_t PackedDibLength(const void* pattern, uint32_t available) {
    // When the size is known, the header has to fit before a field of it is read.
    if (available != 0 && available < sizeof(plat::BITMAPINFOHEADER))
        return 0;
    const auto* h = static_cast<const plat::BITMAPINFOHEADER*>(pattern);
    // A negative height is allowed, as DIBs stored top row first have one, so its absolute value
    // is tested. The limits on both sides keep the size computed below within 64 bits.
    if (h->biSize < 40 || h->biWidth <= 0 || h->biWidth > (1 << 20) || h->biHeight == 0 ||
        std::abs(static_cast<long long>(h->biHeight)) > (1 << 20))
        return 0;
    unsigned bits = h->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    long long total = static_cast<long long>(GDib::BitsOffset(*h)) +
                      static_cast<long long>(GDib::RowBytes(h->biWidth, static_cast<int>(bits))) *
                          std::abs(static_cast<long long>(h->biHeight));
    if (available != 0 && total > static_cast<long long>(available))
        return 0;
    return total <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(total) : 0;
}

bool IsShape(HviObjectKind kind) {
    switch (kind) {
    case HviObjectKind::Ellipse:
    case HviObjectKind::Arc:
    case HviObjectKind::Pie:
    case HviObjectKind::Chord:
    case HviObjectKind::Rectangle:
    case HviObjectKind::RoundRect:
        return true;
    default:
        return false;
    }
}

bool IsArcLike(HviObjectKind kind) {
    return kind == HviObjectKind::Arc || kind == HviObjectKind::Pie || kind == HviObjectKind::Chord;
}

// The turn of a shape: by -angle about the box's centre.
hvs::GMat3 ShapeTurn(const HviObject& o) {
    const hvs::tagGPOINT c = BoxCentre(o.box);
    hvs::GMat3 m;
    m.SetIdentity();
    m.PostTranslate(-c.x, -c.y, 0);
    m.RotateZ(-o.rotation);
    m.PostTranslate(c.x, c.y, 0);
    return m;
}

// The points of an arc, pie or chord (kArcPoints), false when the
// conversion fails (reported).
bool ArcPoints(const HviObject& o, std::vector<double>& xy) {
    const double* b = o.box;
    const auto kind = static_cast<HviObjectKind>(o.kind);
    // The box is followed by the two radial points that bound the sweep.
    _TRXDARC a{{b[0], b[1], b[2], b[3]}, {o.radials[0], o.radials[1]}, {o.radials[2], o.radials[3]}};
    std::vector<_TRXDPOINT> points(kArcPoints);
    // Whatever is neither an arc nor a pie is treated as a chord, so callers must pass one of the
    // three arc kinds.
    const int ok = kind == HviObjectKind::Arc   ? gfTRXDArcToCurve(&a, kArcPoints, points.data(), nullptr)
                   : kind == HviObjectKind::Pie ? gfTRXDPieToArea(&a, kArcPoints, points.data(), nullptr)
                                                : gfTRXDChordToArea(&a, kArcPoints, points.data(), nullptr);
    if (!ok) {
        ImaReportError(SEV_ERROR, MSG_INTERNAL);
        return false;
    }
    xy.clear();
    for (const _TRXDPOINT& p : points) {
        xy.push_back(p.x);
        xy.push_back(p.y);
    }
    return true;
}

// A shape as an outline of points (x, y pairs), turned by its rotation;
// closed is false for an arc. False when the shape has no extent.
bool ShapeOutline(const HviObject& o, std::vector<double>& xy, bool& closed) {
    const double* b = o.box;
    const auto kind = static_cast<HviObjectKind>(o.kind);
    closed = kind != HviObjectKind::Arc;
    xy.clear();
    // The sum is a single test for all four numbers: an infinity or NaN among them makes it
    // infinite or NaN too.
    if (!(b[0] != b[2] && b[1] != b[3]) || !std::isfinite(b[0] + b[1] + b[2] + b[3]))
        return false;
    const double cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
    // Half extents are positive whichever way the box runs, so the point order below does not
    // depend on it.
    const double rx = std::fabs(b[2] - b[0]) / 2, ry = std::fabs(b[3] - b[1]) / 2;
    const double pi = std::acos(-1.0);
    auto put = [&](double x, double y) {
        xy.push_back(x);
        xy.push_back(y);
    };
    switch (kind) {
    case HviObjectKind::Ellipse:
        // One point for each degree, from 0 to 359; the first is not repeated at the end.
        for (int i = 0; i < kShapePoints; ++i)
            put(cx + rx * std::cos(2 * pi * i / kShapePoints), cy + ry * std::sin(2 * pi * i / kShapePoints));
        break;
    case HviObjectKind::Rectangle: {
        const double corners[5][2] = {{cx - rx, cy - ry},
                                      {cx + rx, cy - ry},
                                      {cx + rx, cy + ry},
                                      {cx - rx, cy + ry},
                                      {cx - rx, cy - ry}};
        // 360 / 4 = 90 points for a side, starting at its corner and stopping one step short of
        // the next, so corners are not doubled. The points along the straight sides let a
        // conversion bend them.
        const int side = kShapePoints / 4;
        for (int s = 0; s < 4; ++s)
            for (int i = 0; i < side; ++i) {
                const double f = double(i) / side;
                put(corners[s][0] + f * (corners[s + 1][0] - corners[s][0]),
                    corners[s][1] + f * (corners[s + 1][1] - corners[s][1]));
            }
        break;
    }
    case HviObjectKind::RoundRect: {
        // The corner sizes are full widths, so they are halved, then held to half the box so that
        // opposite curves cannot overlap. In a box 10 wide, a corner of 6 gives 3 and a corner of
        // 20 gives 5 instead of 10.
        const double a = std::min(std::fabs(o.corner[0]) / 2, rx),
                     c = std::min(std::fabs(o.corner[1]) / 2, ry);
        // The centres follow the quadrants in the order in which t passes through them; another
        // order would make the outline cross itself.
        const double centres[4][2] = {{cx + rx - a, cy + ry - c},
                                      {cx - rx + a, cy + ry - c},
                                      {cx - rx + a, cy - ry + c},
                                      {cx + rx - a, cy - ry + c}};
        const int quarter = kShapePoints / 4;
        for (int q = 0; q < 4; ++q)
            for (int i = 0; i < quarter; ++i) {
                // Dividing by quarter - 1 lets i = 89 reach the quarter's end exactly. The
                // straight sides arise from joining that point to the start of the next quarter.
                const double t = pi / 2 * (q + double(i) / (quarter - 1));
                put(centres[q][0] + a * std::cos(t), centres[q][1] + c * std::sin(t));
            }
        break;
    }
    default:
        if (!ArcPoints(o, xy))
            return false;
    }
    if (o.rotation != 0) {
        const hvs::GMat3 m = ShapeTurn(o);
        if (!FiniteMatrix(m))
            return false;
        // Turned in place, reading the flat pairs as points.
        auto* p = reinterpret_cast<hvs::GPoint2*>(xy.data());
        m.Transform(p, p, static_cast<int>(xy.size() / 2));
    }
    return true;
}

// The bridge from the filter's callback to Receive: 1 goes on, 0 stops. Exceptions end here and
// become a text in failure, so none passes through the filter. A null object stops the run as
// well.
int32_t OnRoadObject(const HviObject* object, void* context) {
    auto* road = static_cast<ImportDrawing*>(context);
    try {
        return object && road->Receive(*object) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_ERROR, MSG_NO_GLOBAL_MEMORY);
        road->failure = "out of memory";
        return 0;
    } catch (...) {
        road->failure = "an object could not be drawn";
        return 0;
    }
}

// Cancelling is done through the status block; the return value is 0 either way. A cancel flag
// already set is not cleared.
int32_t OnRoadStatus(HviImportContext*, void* context, int32_t, HviStatusBlock* status) {
    if (status && static_cast<ImportDrawing*>(context)->Status(status->stage, status->fraction))
        status->cancel = 1;
    return 0;
}

} // namespace

// ---- ImportDrawing -------------------------------------------------------------

ImportDrawing::ImportDrawing() {
    // A bogus box is an empty one, so the first accumulated point sets it without the origin being
    // drawn in.
    box.SetBogus();
    sourceBox.SetBogus();
}

// Prepares the state for one pass and hands the filter this object as context. Non-null data is
// read from memory, otherwise path names the file. Layer state starts afresh; the assigned layer
// numbers, the known stroke faces and the read, drawn and skipped counts carry over from earlier
// runs.
int32_t ImportDrawing::Run(ImportFilter& filter, Pass pass, GDCHANDLE h, const char* path, const void* data,
                           uint32_t size, uint16_t requestFlags, const char* options) {
    if (!filter.Instance())
        return HviResult::BadInstance;
    pass_ = pass;
    h_ = h;
    if (pass == Pass::Draw && !CheckGDC(h))
        return HviResult::AbortedByHost;
    // Asked once for the run; DrawText uses it to decide whether glyphs need turning over.
    nativeText_ = pass == Pass::Draw && T().GetOutputCaps(h, HVOCAPS_TEXT_MODE) != 0;
    layer_.clear();
    layerNumber_ = 0;
    layerNames_.clear();
    if (pass == Pass::Measure)
        bitmapsMeasured = othersMeasured = 0;
    HviFunctionTable callbacks = filter.Table();
    callbacks.ReceiveObject = OnRoadObject;
    callbacks.Status = onStatus ? OnRoadStatus : IgnoreStatus;
    callbacks.LineAttributesDialog = nullptr;
    callbacks.ColorDialog = nullptr;
    callbacks.DrawLineSample = nullptr;
    // The request and the callback copy are locals, valid for the length of the import call.
    HviImportRequest request{requestFlags, 0, path ? path : "", &callbacks, this, options};
    if (data) {
        if (!filter.Table().ImportMemory)
            return HviResult::BadInstance;
        return filter.Table().ImportMemory(filter.Instance(), &request, data, size);
    }
    if (!filter.Table().ImportFile)
        return HviResult::BadInstance;
    return filter.Table().ImportFile(filter.Instance(), &request);
}

// Returns true to cancel; without a callback the run goes on.
bool ImportDrawing::Status(int32_t stage, double fraction) {
    return onStatus && onStatus(pass_, stage, fraction);
}

// Handles headers and layers itself and sends the rest to Measure or DrawObject according to the
// pass. False stops the filter. Layer records draw nothing: they set the state that SendAttributes
// attaches to the objects after them.
bool ImportDrawing::Receive(const HviObject& o) {
    switch (static_cast<HviObjectKind>(o.kind)) {
    case HviObjectKind::Header:
        if (pass_ == Pass::Measure && onHeader) {
            // A positive answer goes on, 0 stops without an error text, and a negative one stops
            // with a text unless the callback has already set its own.
            const int go = onHeader(o);
            if (go < 0 && failure.empty())
                failure = "the header was refused";
            return go > 0;
        }
        return true;
    case HviObjectKind::EndOfObjects:
        return true;
    case HviObjectKind::LayerName:
        layer_ = o.layerName ? o.layerName : "";
        layerNumber_ = o.layerNumber;
        layerNames_[o.layerNumber] = layer_;
        return true;
    case HviObjectKind::LayerSelect: {
        layerNumber_ = o.layerSelect[0];
        const auto it = layerNames_.find(layerNumber_);
        // A layer selected before it was named gets an empty name, so SendAttributes falls back to
        // the default layer.
        layer_ = it == layerNames_.end() ? std::string() : it->second;
        return true;
    }
    default:
        break;
    }
    if (pass_ == Pass::Measure)
        return Measure(o);
    // Counted before drawing; DrawObject takes the count back for a kind it does not know.
    ++counts.read;
    if (DrawObject(o))
        return true;
    // Records where in the input the failing object stood.
    failedPosition = static_cast<int32_t>(o.inputPosition);
    return false;
}

// Tallies an object left out, by reason. Callers then return true, so the import continues.
void ImportDrawing::Skip(const char* why) {
    ++counts.skipped;
    ++skippedWhy[why];
}

void ImportDrawing::Accumulate(const double* xy, size_t n) {
    // Points are tested one by one: a point with a NaN or infinite coordinate is passed over and
    // the others still count.
    for (size_t i = 0; i < n; ++i)
        if (std::isfinite(xy[2 * i]) && std::isfinite(xy[2 * i + 1]))
            box.AccumulatePoint({xy[2 * i], xy[2 * i + 1]});
}

// Converts the points in place, so the originals are gone afterwards; Measure takes the source box
// first for that reason. Without a conversion it succeeds and changes nothing.
bool ImportDrawing::Converted(std::vector<double>& xy) {
    return !convert || convert(xy.data(), xy.size() / 2);
}

// The points of an object widen the box (after the conversion) and the
// source box (before it).
bool ImportDrawing::Measure(const HviObject& o) {
    const auto kind = static_cast<HviObjectKind>(o.kind);
    // A conversion works on points and has no way to bend a picture, so these kinds end the
    // measuring pass with a reason.
    if (convert && (kind == HviObjectKind::Bitmap || kind == HviObjectKind::Metafile)) {
        failure = kind == HviObjectKind::Bitmap ? "holds a bitmap, which cannot be reprojected"
                                                : "holds a metafile, which cannot be reprojected";
        return false;
    }
    ++(kind == HviObjectKind::Bitmap ? bitmapsMeasured : othersMeasured);
    // One buffer is reused from object to object to spare allocations, so its contents do not last
    // beyond the current one.
    std::vector<double>& xy = scratch_;
    xy.clear();
    bool closed = true;
    switch (kind) {
    case HviObjectKind::Point:
    case HviObjectKind::Text:
        // A text counts with its anchor alone; its glyphs are not measured on this road.
        xy.assign(o.position, o.position + 2);
        break;
    case HviObjectKind::Curve:
        if (o.count < 0 || (o.count > 0 && !o.points)) {
            failure = "a curve with a bad point count";
            return BadCount();
        }
        xy.assign(o.points, o.points + 2 * size_t(o.count));
        break;
    case HviObjectKind::Area: {
        const long long n = AreaPointCount(&o);
        if (n < 0 || (n > 0 && !o.points)) {
            failure = "an area with a bad contour list";
            return BadCount();
        }
        xy.assign(o.points, o.points + 2 * n);
        break;
    }
    case HviObjectKind::Bitmap:
        // The four numbers are two opposite corners, taken as two points.
        xy.assign(o.bitmapBox, o.bitmapBox + 4);
        break;
    case HviObjectKind::Metafile:
        xy.assign(o.metafileBounds, o.metafileBounds + 4);
        break;
    default:
        // Unknown kinds and shapes without extent add nothing, and the pass goes on.
        if (!IsShape(kind) || !ShapeOutline(o, xy, closed))
            return true;
    }
    // The source box is kept just for a conversion; without one, box already holds the source
    // coordinates.
    if (convert)
        for (size_t i = 0; i + 1 < xy.size(); i += 2)
            if (std::isfinite(xy[i]) && std::isfinite(xy[i + 1]))
                sourceBox.AccumulatePoint({xy[i], xy[i + 1]});
    if (!Converted(xy))
        return true; // counted when it is drawn
    Accumulate(xy.data(), xy.size() / 2);
    return true;
}

// A dash list of more lengths than drawcore's line styles hold is drawn
// solid rather than losing the line.
bool ImportDrawing::ApplyLine(const HviLineBundle& b) {
    int32_t style = b.style;
    // Style -1 means the object brings its own dash list, which has to be registered to get a
    // style number.
    if (style == -1) {
        if (b.dashCount < 1 || b.dashCount > kMaxDashes) {
            style = 0;
        } else {
            double lengths[kMaxDashes];
            // Dashes are stored in output units, so each length goes through the handle's current
            // transform after scaling.
            for (int i = 0; i < b.dashCount; ++i)
                lengths[i] = OutputLength(h_, std::fabs(double(b.dashes[i])) * lengthScale);
            style = T().RegisterLineStyle(lengths, b.dashCount);
            if (style == 0)
                return false;
        }
    }
    T().SetLineStyle(h_, style);
    T().SetLineColor(h_, Rgb(b.red, b.green, b.blue));
    const double w = OutputLength(h_, std::fabs(b.width) * lengthScale);
    // NaN and infinity become 0, and large widths are held to the greatest int32_t, because
    // converting a double out of range is undefined. The fraction is cut off: 2.9 gives 2.
    T().SetLineWidth(h_, !std::isfinite(w) ? 0 : w < 2147483647.0 ? static_cast<int32_t>(w) : 2147483647);
    return true;
}

// Colours and modes are set first; a pattern is added when its header gives a believable length,
// otherwise the fill keeps its style without a new bitmap.
void ImportDrawing::ApplyFill(const HviFillBundle& b) {
    T().SetFillStyle(h_, b.style);
    T().SetFillColor(h_, Rgb(b.red, b.green, b.blue));
    T().SetFillBkColor(h_, Rgb(b.backRed, b.backGreen, b.backBlue));
    T().SetFillBkMode(h_, b.backMode);
    if (b.pattern)
        if (const int32_t length = PackedDibLength(b.pattern, b.patternSize); length > 0)
            T().SetFillBitmap(h_, b.pattern, length);
}

// An object without bundles is drawn in the host's look when it asks for
// one (a black solid hairline, no fill), else in the handle's current one.
bool ImportDrawing::ApplyBundles(const HviObject& o, const HviLineBundle& line, const HviFillBundle* fill) {
    static const HviLineBundle kHostLine{};
    static const HviFillBundle kHostFill{{0, 0}, 0, 0, 0, 0, 0, 0, 1, 0, nullptr, 0};
    if (o.flags & HVIOBJ_LINE_BUNDLE) {
        if (!ApplyLine(line))
            return false;
    } else if (hostStyle && !ApplyLine(kHostLine)) {
        return false;
    }
    // Callers pass a null fill for open figures, which leaves the handle's fill settings alone.
    if (fill && (o.flags & HVIOBJ_FILL_BUNDLE))
        ApplyFill(*fill);
    else if (fill && hostStyle)
        ApplyFill(kHostFill);
    return true;
}

// The object's identifiers, attributes and layer, sent before it is drawn
// (the processors clear them after each primitive).
bool ImportDrawing::SendAttributes(const HviObject& o) {
    if (!sendAttributes)
        return true;
    // The MetaData call stands before "&& ok", so the remaining records are still sent after one
    // was refused, and the failure is reported at the end.
    bool ok = true;
    if (o.flags & HVIOBJ_PRIMARY_ID) {
        // The identifier fields may fill their arrays without a terminating null, so the length is
        // bounded and a terminated copy made. The record points into that copy, which has to live
        // until the call returns.
        const std::string id(o.primaryId, strnlen(o.primaryId, sizeof o.primaryId));
        const HvoIdentifierRecord r{HVNamedID::CONTENT_STRING, id.c_str()};
        ok = T().MetaData(h_, IMAMD_PRIMARY, &r) && ok;
    }
    if (o.flags & HVIOBJ_SECONDARY_ID) {
        const std::string id(o.secondaryId, strnlen(o.secondaryId, sizeof o.secondaryId));
        const HvoIdentifierRecord r{HVNamedID::CONTENT_STRING, id.c_str()};
        ok = T().MetaData(h_, IMAMD_SECONDARY, &r) && ok;
    }
    std::string layer;
    int32_t number = 0;
    if ((o.flags & HVIOBJ_NAMED_IDS) && o.namedIds) {
        for (int i = 0; i < o.namedIds->GetNumItems(); ++i) {
            const HVNamedID* id = o.namedIds->GetItemPtr(i);
            if (!id || !id->GetNamePtr())
                continue;
            const HvoNamedIdRecord r{id->GetNamePtr(), id->GetContentType(),
                                     id->GetIDPtr() ? id->GetIDPtr() : ""};
            ok = T().MetaData(h_, kMetaNamedId, &r) && ok;
            // A named identifier whose name equals layerAttribute supplies the layer. It comes
            // before the file's current layer, which comes before defaultLayer.
            if (!layerAttribute.empty() && layerAttribute == id->GetNamePtr() && id->GetIDPtr())
                layer = id->GetIDPtr();
        }
    }
    // The file's own number goes with the file's own layer; names from the other two sources keep
    // 0 and are numbered below.
    if (layer.empty() && !layer_.empty())
        layer = layer_, number = layerNumber_;
    if (layer.empty())
        layer = defaultLayer;
    if (!layer.empty()) {
        if (number == 0) {
            // A new name gets the next number, counting from 1, and keeps it: "walls" gets 1,
            // "doors" gets 2, and a later "walls" is 1 again.
            auto it = layerNumbers_.find(layer);
            if (it == layerNumbers_.end())
                it = layerNumbers_.emplace(layer, int32_t(layerNumbers_.size() + 1)).first;
            number = it->second;
        }
        const NumberedText r{number, layer.c_str()};
        ok = T().MetaData(h_, kMetaLayer, &r) && ok;
    }
    if (!ok)
        failure = "the output processor refused an object's attributes";
    return ok;
}

// Draws points as a filled polygon or an open polyline. The conversion comes first on purpose:
// once attributes are sent they wait for a primitive, so those of a skipped object would cling to
// the next one drawn.
bool ImportDrawing::DrawOutline(const HviObject& o, std::vector<double>& xy, bool closed) {
    if (!Converted(xy)) {
        Skip(kUnconverted);
        return true;
    }
    if (!SendAttributes(o) || !ApplyBundles(o, o.lineBundle, closed ? &o.fillBundle : nullptr))
        return false;
    const auto* p = reinterpret_cast<const hvs::tagGPOINT*>(xy.data());
    const int n = static_cast<int>(xy.size() / 2);
    if (!(closed ? T().Polygon(h_, p, n) : T().Polyline(h_, p, n)))
        return false;
    ++counts.drawn;
    return true;
}

bool ImportDrawing::DrawPoint(const HviObject& o) {
    std::vector<double>& xy = scratch_;
    xy.assign(o.position, o.position + 2);
    if (!Converted(xy)) {
        Skip(kUnconverted);
        return true;
    }
    if (!SendAttributes(o) || !ApplyBundles(o, o.lineBundle, &o.fillBundle))
        return false;
    T().SetMarker(h_, -1);
    // Sized by the host: Import sets markerSize to a tenth of an inch of output, so points do not
    // grow with the drawing.
    T().SetMarkerSize(h_, markerSize);
    T().SetMarkerSizingMethod(h_, 1);
    if (!T().Point(h_, {xy[0], xy[1]}))
        return false;
    ++counts.drawn;
    return true;
}

bool ImportDrawing::DrawArea(const HviObject& o) {
    const long long n = AreaPointCount(&o);
    if (n < 0 || (n > 0 && !o.points)) {
        failure = "an area with a bad contour list";
        return BadCount();
    }
    contours_.clear();
    // Empty contours are dropped. They own no points, so the others still line up with the point
    // list: counts 4, 0, 3 become 4, 3 over the same 7 points.
    for (int32_t i = 0; i < o.count; ++i)
        if (o.contourCounts[i] > 0)
            contours_.push_back(static_cast<unsigned>(o.contourCounts[i]));
    if (contours_.empty())
        return true;
    std::vector<double>& xy = scratch_;
    xy.assign(o.points, o.points + 2 * n);
    if (!Converted(xy)) {
        Skip(kUnconverted);
        return true;
    }
    if (!SendAttributes(o) || !ApplyBundles(o, o.lineBundle, &o.fillBundle))
        return false;
    const auto* p = reinterpret_cast<const hvs::tagGPOINT*>(xy.data());
    const int32_t drawn = contours_.size() == 1 ? T().Polygon(h_, p, static_cast<int32_t>(contours_[0]))
                                                : T().PolyPolygon(h_, p, contours_.data(),
                                                                  static_cast<int32_t>(contours_.size()));
    if (!drawn)
        return false;
    ++counts.drawn;
    return true;
}

// With a conversion the shape becomes an outline of points. Without one the output's own
// primitives are used, with rotation put into the transform, so an ellipse reaches the processor
// as an ellipse; arcs, pies and chords are drawn as points either way.
bool ImportDrawing::DrawShape(const HviObject& o) {
    const auto kind = static_cast<HviObjectKind>(o.kind);
    const double* b = o.box;
    if (b[0] == b[2] || b[1] == b[3])
        return true; // no extent: nothing to draw
    std::vector<double>& xy = scratch_;
    bool closed = true;
    if (convert) {
        if (!ShapeOutline(o, xy, closed))
            return true;
        return DrawOutline(o, xy, closed);
    }
    const bool arc = kind == HviObjectKind::Arc;
    if (IsArcLike(kind) && !ArcPoints(o, xy))
        return false;
    if (!SendAttributes(o) || !ApplyBundles(o, o.lineBundle, arc ? nullptr : &o.fillBundle))
        return false;
    // This local hides the member box, which holds the measured extent.
    const hvs::tagGRECT box{b[0], b[1], b[2], b[3]};
    const hvs::tagGPOINT corner{o.corner[0], o.corner[1]};
    // Points at the arc's points for the three arc kinds; for the other kinds the buffer holds
    // leftovers and p is not read.
    const auto* p = reinterpret_cast<const hvs::tagGPOINT*>(xy.data());
    auto draw = [&]() -> int32_t {
        switch (kind) {
        case HviObjectKind::Ellipse:
            return T().Ellipse(h_, &box);
        case HviObjectKind::Rectangle:
            return T().Rectangle(h_, &box);
        case HviObjectKind::RoundRect:
            return T().RoundRect(h_, &box, &corner);
        case HviObjectKind::Arc:
            return T().Polyline(h_, p, kArcPoints);
        default:
            return T().Polygon(h_, p, kArcPoints);
        }
    };
    int32_t result;
    if (o.rotation == 0) {
        result = draw();
    } else {
        const hvs::GMat3 m = ShapeTurn(o);
        if (!FiniteMatrix(m))
            return true; // a turn that cannot be expressed: not drawn
        if (!T().PushCTM(h_))
            return false;
        // PopCTM runs whether or not the matrix was accepted, so the transform stack stays
        // balanced.
        result = T().SetCTM3(h_, &m, 1) ? draw() : 0;
        T().PopCTM(h_);
    }
    if (result)
        ++counts.drawn;
    return result != 0;
}

// Tells whether a face is drawn with strokes: one font of that name with VYR_STROKES is enough,
// and case does not matter. The answer, a face not found included, is kept by name so that the
// font list is searched once for each face.
bool ImportDrawing::StrokeFace(const char* face) {
    const std::string name(face, strnlen(face, sizeof(HviObject::face)));
    const auto known = strokeFaces_.find(name);
    if (known != strokeFaces_.end())
        return known->second;
    bool strokes = false;
    const int32_t fonts = T().GetFontCount ? T().GetFontCount() : 0;
    for (int32_t i = 0; i < fonts && !strokes; ++i) {
        _IMAFONTINFO info{};
        if (T().GetFontInfo(i, &info) && strncasecmp(info.face, name.c_str(), sizeof info.face) == 0)
            strokes = (info.attributes & VYR_STROKES) != 0;
    }
    strokeFaces_.emplace(name, strokes);
    return strokes;
}

bool ImportDrawing::DrawText(const HviObject& source) {
    if (!source.text || !*source.text)
        return true;
    // Worked on as a copy, because the alignment, anchor, height and angle may change below while
    // the filter's object is const. The text pointer is still the filter's.
    HviObject o = source;
    if (!KnownAlignment(o.alignment)) {
        // A fallback of 0 means that none was set, and an unknown alignment then ends the import.
        if (alignmentFallback == 0)
            return BadAlignment();
        o.alignment = alignmentFallback;
    }
    if (convert) {
        // The anchor and the baseline's end go through the conversion; the
        // height follows the baseline's change of length.
        const double h = std::isfinite(o.textHeight) && o.textHeight > 0 ? o.textHeight : 1;
        const bool hasEnd = (o.headerFlags & 0x01) != 0;
        // Without a baseline end, a point one text height along the angle stands in for it, so
        // that direction and scale can be read from the converted pair.
        double xy[4] = {o.position[0], o.position[1],
                        hasEnd ? o.textEnd[0] : o.position[0] + h * std::cos(o.textAngle),
                        hasEnd ? o.textEnd[1] : o.position[1] + h * std::sin(o.textAngle)};
        const double before = std::hypot(xy[2] - xy[0], xy[3] - xy[1]);
        if (!convert(xy, 2)) {
            Skip(kUnconverted);
            return true;
        }
        const double after = std::hypot(xy[2] - xy[0], xy[3] - xy[1]);
        o.position[0] = xy[0], o.position[1] = xy[1];
        if (before > 0 && after > 0) {
            // If the baseline grows from 2 to 500, a height of 3 becomes 3 * 500 / 2 = 750. When
            // either length is 0 the height and angle stay as they were.
            o.textHeight *= after / before;
            if (hasEnd)
                o.textEnd[0] = xy[2], o.textEnd[1] = xy[3];
            else
                o.textAngle = std::atan2(xy[3] - xy[1], xy[2] - xy[0]);
        }
    }
    if (!SendAttributes(o) || !ApplyBundles(o, o.textLineBundle, &o.textFillBundle))
        return false;
    // Text takes the fill colour, so this has to follow ApplyBundles, which sets it from the
    // text's fill bundle.
    T().SetTextColor(h_, T().GetFillColor(h_));
    TextFrame f{};
    if (!MeasureText(h_, &o, f))
        return true; // nothing measurable: nothing to draw
    T().SetTextAlignment(h_, o.alignment);
    // Glyph outlines are y down from the baseline: in a y-up source they are
    // turned over, except where the processor writes text of its own and
    // places it so itself. A stroke face is always drawn as glyphs (no
    // processor has its strokes).
    const double x = o.position[0], y = o.position[1];
    double a = f.angle;
    hvs::GMat3 m;
    m.SetIdentity();
    // The anchor is moved to the origin, the glyphs are stretched by r / aspect and turned over if
    // needed, then rotated, then moved back. Stretching after the rotation would slant them.
    m.PostTranslate(-x, -y, 0);
    m.PostScale(f.r / f.aspect, 1, 1);
    if (!sourceYUp)
        a = -a;
    else if (!nativeText_ || StrokeFace(o.face))
        m.PostScale(1, -1, 1);
    m.RotateZ(a);
    m.PostTranslate(x, y, 0);
    if (!FiniteMatrix(m))
        return true;
    if (!T().PushCTM(h_))
        return false;
    const hvs::tagGPOINT at{x, y};
    const bool placed = T().SetCTM3(h_, &m, 1) != 0;
    // drawcore stops a text at the first character its face has no glyph
    // for (the characters before it stay drawn): the text is counted as
    // skipped rather than ending the whole import.
    const bool drawn = placed && T().TextOut(h_, &at, o.text);
    T().PopCTM(h_);
    if (!placed)
        return false;
    if (drawn)
        ++counts.drawn;
    else
        Skip("text missing a glyph of its face");
    return true;
}

bool ImportDrawing::DrawBitmap(const HviObject& o) {
    HVBitLib::_HVBITMAPINFO info{};
    // An absent or unreadable bitmap is passed over without an entry among the skipped.
    if (!o.bitmap || o.bitmap->GetBitmapInfo(info) != HVBitLib::BL_OK)
        return true;
    if (T().GetOutputCaps(h_, HVOCAPS_BITMAPS) == 0) {
        Skip("bitmap the output cannot hold");
        return true;
    }
    IMABITMAP r;
    // The source size is that of the whole bitmap; bitmapBox gives its place in the drawing.
    r.srcWidth = info.nWidth;
    r.srcHeight = info.nHeight;
    r.bitmap = o.bitmap;
    hvs::tagGRECT dest{o.bitmapBox[0], o.bitmapBox[1], o.bitmapBox[2], o.bitmapBox[3]};
    if (!SendAttributes(o) || !T().DrawHVBitmap(h_, &dest, &r))
        return false;
    ++counts.drawn;
    return true;
}

bool ImportDrawing::DrawMetafile(const HviObject& o) {
    // Type 2 is an enhanced metafile and type 1 a Windows metafile; other types and a null handle
    // are passed over.
    if (!o.metafileHandle || (o.metafileType != 1 && o.metafileType != 2))
        return true;
    if (!SendAttributes(o))
        return false;
    CGDC dc;
    dc.SetHGDC(h_);
    const hvs::tagGRECT dest{o.metafileBounds[0], o.metafileBounds[1], o.metafileBounds[2],
                             o.metafileBounds[3]};
    hvs::GRect bounds;
    bounds.SetBogus();
    const bool drawn =
        o.metafileType == 2
            ? dc.WinEnhMetafile(static_cast<plat::HENHMETAFILE__*>(o.metafileHandle), dest, bounds)
            : dc.WinMetafile(static_cast<plat::HMETAFILE__*>(o.metafileHandle), dest, bounds);
    // The handle is borrowed, so it is detached before dc goes out of scope, and before the
    // failing return too.
    dc.SetHGDC(nullptr);
    if (!drawn)
        return false;
    ++counts.drawn;
    return true;
}

bool ImportDrawing::DrawObject(const HviObject& o) {
    const auto kind = static_cast<HviObjectKind>(o.kind);
    switch (kind) {
    case HviObjectKind::Point:
        return DrawPoint(o);
    case HviObjectKind::Curve: {
        if (o.count < 0 || (o.count > 0 && !o.points)) {
            failure = "a curve with a bad point count";
            return BadCount();
        }
        if (o.count == 0)
            return true;
        std::vector<double>& xy = scratch_;
        xy.assign(o.points, o.points + 2 * size_t(o.count));
        // False marks the curve as open, so it gets no fill and is drawn as a polyline.
        return DrawOutline(o, xy, false);
    }
    case HviObjectKind::Area:
        return DrawArea(o);
    case HviObjectKind::Text:
        return DrawText(o);
    case HviObjectKind::Bitmap:
        return DrawBitmap(o);
    case HviObjectKind::Metafile:
        return DrawMetafile(o);
    default:
        if (IsShape(kind))
            return DrawShape(o);
        --counts.read; // a kind this road does not know: not an object
        return true;
    }
}

// Finds and loads the filter for the extension and draws the data through it, returning 1 on
// success. A bogus *source asks for the extent to be measured; a valid one is used as it stands.
// *source is written back just on success.
int32_t DrawThroughImportFilter(_GDC* h, const char* extension, const void* data, int size,
                                const hvs::tagGRECT* destination, hvs::tagGRECT* source) {
    _GDC* gdc = CheckGDC(h);
    if (!gdc)
        return 0;
    if (!extension || !data || size < 0 || !destination || !source) {
        ImaReportError(SEV_ERROR, MSG_INTERNAL);
        return 0;
    }
    ImportFilter f;
    if (!f.Ready()) {
        ImaReportError(SEV_ERROR, MSG_INCOMPATIBLE, "Import Subsystem");
        return 0;
    }
    // The lookup goes by file name, so an invented one carries the extension: "wmf" becomes
    // "foo.wmf".
    const std::string path = f.Find((std::string("foo.") + extension).c_str());
    if (path.empty()) {
        ImaReportError(SEV_ERROR, MSG_INTERNAL);
        return 0;
    }
    if (!f.Load(path.c_str()))
        return 0;
    HviDrawContext c{gdc, *destination, hvs::GRect(*source), 0.1 * T().GetLogicalResolution()};
    int32_t result = HviResult::AbortedByHost;
    // The import changes the transform and the line, fill and text settings, so the handle's state
    // is saved round it and restored whether or not it succeeded.
    if (T().PushGDC(gdc)) {
        result = Import(f, data, size, c);
        T().PopGDC(gdc);
    }
    if (result != HviResult::Ok)
        return 0;
    *source = c.source;
    return 1;
}

} // namespace drawcore
