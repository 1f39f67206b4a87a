/*
 * Takes the objects an import filter reads from a file and either measures them or draws them
 * through the function table t_. Survey and Draw both go through Run, which gives the filter
 * OnObject and OnStatus as callbacks and the Road itself as their context. OnObject passes an
 * object to Receive, which handles headers and layers and sends the rest to Measure or DrawObject,
 * depending on pass_. Drawing converts the points first where a converter is set, then sends
 * attributes, sets line and fill, and calls the primitive. The passes share scratch_ and the layer
 * state, and failure takes the message when an object cannot be handled.
 */
#include "Road.h"

#include "HostCallback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include <drawcore/Fonts.h>
#include <drawcore/GDC.h>
#include <drawcore/ImaBitmap.h>
#include <toolbase/Arc.h>
#include <toolbase/Bitmap.h>
#include <toolbase/NamedID.h>

namespace hvhost::road {

namespace {

// ShapeOutline divides this by 4 for the sides of a rectangle and the corners of a round
// rectangle, 90 points each, so it must stay a multiple of 4.
constexpr int kShapePoints = 360;
// MetaData records the processors read besides the identifiers.
constexpr int32_t kMetaLayer = 8, kMetaNamedId = 11;
// The record SendAttributes passes with kMetaLayer. It only points at the text, so the string must
// outlive the MetaData call.
struct NumberedText {
    int32_t number;
    const char* text;
};

} // namespace

void TakeHeader(const HviObject& o, Input& in) {
    in.headerSeen = true;
    if (o.headerFlags & HVIHDR_EXTENT) {
        const double x1 = o.extent[0], y1 = o.extent[1], x2 = o.extent[2], y2 = o.extent[3];
        if (std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) && x1 != x2 &&
            y1 != y2) {
            in.hasExtent = true;
            // The corners may come in either order, and the rectangle is built as left, top,
            // right, bottom with y up. An extent of (10, 5) and (2, 8) becomes left 2, top 8,
            // right 10, bottom 5.
            in.extent = hvs::GRect(std::min(x1, x2), std::max(y1, y2), std::max(x1, x2), std::min(y1, y2));
        }
    }
    if ((o.headerFlags & HVIHDR_WIDTH) && std::isfinite(o.width) && o.width > 0 && o.width < 1e4)
        in.inchesWide = o.width;
    if ((o.headerFlags & HVIHDR_HEIGHT) && std::isfinite(o.height) && o.height > 0 && o.height < 1e4)
        in.inchesHigh = o.height;
    // A projection already in the reference wins over the one in the header, and the same holds
    // for the datum below. A value set before the survey, or taken from an earlier header, is
    // therefore kept.
    if ((o.headerFlags & HVIHDR_PROJECTION) && !in.reference.hasProjection) {
        in.reference.hasProjection = true;
        in.reference.projection = o.projection;
    }
    if ((o.headerFlags & HVIHDR_DATUM) && !in.reference.hasDatum) {
        in.reference.hasDatum = true;
        in.reference.datum = o.datum;
        in.reference.datumParams = o.datumParams;
    }
    if (o.headerFlags & HVIHDR_GEOREF) {
        const HviHeaderGeoref& g = o.georef;
        in.georef = Geoxform::GEOREF{};
        // Control points win over known coefficients when the header flags both. The six
        // coefficients are copied in either case, but hasGeoref is set only when one of the two
        // methods applies.
        if ((g.flags & 0x01) && g.count > 0 && g.source && g.target) {
            for (int32_t i = 0; i < g.count; ++i) {
                in.georefSource.push_back({g.source[2 * i], g.source[2 * i + 1]});
                in.georefTarget.push_back({g.target[2 * i], g.target[2 * i + 1]});
            }
            in.georef.Method = Geoxform::GEOREF_AFFINE;
            in.hasGeoref = true;
        } else if (g.flags & 0x02) {
            in.georef.Method = Geoxform::GEOREF_KNOWN_COEFFICIENTS;
            in.hasGeoref = true;
        }
        in.georef.A = g.A, in.georef.B = g.B, in.georef.C = g.C;
        in.georef.D = g.D, in.georef.E = g.E, in.georef.F = g.F;
    }
    if ((o.headerFlags2 & 0x02) && o.headerNamedIds)
        for (int i = 0; i < o.headerNamedIds->GetNumItems(); ++i)
            if (const HVNamedID* id = o.headerNamedIds->GetItemPtr(i); id && id->GetNamePtr())
                in.columns.emplace_back(id->GetNamePtr());
}

bool FiniteMatrix(const hvs::GMat3& m) {
    // Callers test a matrix after building it from an object's angle, box or scale, so that one
    // bad input value does not reach SetCTM3 or the points as NaN or infinity.
    for (const auto& row : m.m)
        for (double v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

namespace {

uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue) {
    // Red goes in the lowest byte: (255, 128, 0) gives 0x0080FF.
    return red | (uint32_t(green) << 8) | (uint32_t(blue) << 16);
}

// The points of all contours of an area, -1 for a bad count list.
long long AreaPointCount(const HviObject& o) {
    // An area with no contours may have null arrays and counts as 0 points. With one or more
    // contours, both arrays are required.
    if (o.count < 0 || (o.count > 0 && (!o.contourCounts || !o.points)))
        return -1;
    long long total = 0;
    for (int i = 0; i < o.count; ++i) {
        if (o.contourCounts[i] < 0)
            return -1;
        total += o.contourCounts[i];
        // The limit of 2^28 points keeps the total well inside an int, which the later casts of
        // the point count rely on.
        if (total > (1ll << 28))
            return -1;
    }
    return total;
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

// The turn drawcore gives a shape: by -angle about the box's centre.
hvs::GMat3 ShapeTurn(const HviObject& o) {
    const double cx = (o.box[0] + o.box[2]) / 2, cy = (o.box[1] + o.box[3]) / 2;
    hvs::GMat3 m;
    m.SetIdentity();
    // The centre is moved to the origin, the turn is made there, and the centre is moved back. In
    // another order the shape would swing around the world origin instead of turning in place.
    m.PostTranslate(-cx, -cy, 0);
    m.RotateZ(-o.rotation);
    m.PostTranslate(cx, cy, 0);
    return m;
}

// A shape as an outline of points (x, y pairs), turned as drawcore turns it;
// closed is false for an arc. False when the shape has no extent.
bool ShapeOutline(const HviObject& o, std::vector<double>& xy, bool& closed) {
    const double* b = o.box;
    const auto kind = static_cast<HviObjectKind>(o.kind);
    closed = kind != HviObjectKind::Arc;
    xy.clear();
    // One test of the sum covers all four values, because a NaN or an infinity in any of them
    // leaves the sum non-finite, even when two infinities of opposite sign meet.
    if (!(b[0] != b[2] && b[1] != b[3]) || !std::isfinite(b[0] + b[1] + b[2] + b[3]))
        return false;
    const double cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
    const double rx = std::fabs(b[2] - b[0]) / 2, ry = std::fabs(b[3] - b[1]) / 2;
    const double pi = std::acos(-1.0);
    auto put = [&](double x, double y) {
        xy.push_back(x);
        xy.push_back(y);
    };
    switch (kind) {
    case HviObjectKind::Ellipse:
        // The points are one degree apart and the first is not repeated at the end; the outline is
        // closed by being drawn as a polygon. Point 90, for example, is (cx, cy + ry).
        for (int i = 0; i < kShapePoints; ++i)
            put(cx + rx * std::cos(2 * pi * i / kShapePoints), cy + ry * std::sin(2 * pi * i / kShapePoints));
        break;
    case HviObjectKind::Rectangle: {
        const double corners[5][2] = {{cx - rx, cy - ry},
                                      {cx + rx, cy - ry},
                                      {cx + rx, cy + ry},
                                      {cx - rx, cy + ry},
                                      {cx - rx, cy - ry}};
        const int side = kShapePoints / 4;
        for (int s = 0; s < 4; ++s)
            for (int i = 0; i < side; ++i) {
                // With 90 points on a side, a conversion can bend an edge that is straight in the
                // source. f runs from 0 to 89/90, so each side leaves its end corner to the next
                // side and no corner appears twice.
                const double f = double(i) / side;
                put(corners[s][0] + f * (corners[s + 1][0] - corners[s][0]),
                    corners[s][1] + f * (corners[s + 1][1] - corners[s][1]));
            }
        break;
    }
    case HviObjectKind::RoundRect: {
        // corner holds the full width and height of the rounding, so it is halved, and then held
        // to half the box. For a box 10 wide and a corner width of 30, a is min(15, 5) = 5, and
        // the corners meet in the middle instead of crossing.
        const double a = std::min(std::fabs(o.corner[0]) / 2, rx),
                     c = std::min(std::fabs(o.corner[1]) / 2, ry);
        const double centres[4][2] = {{cx + rx - a, cy + ry - c},
                                      {cx - rx + a, cy + ry - c},
                                      {cx - rx + a, cy - ry + c},
                                      {cx + rx - a, cy - ry + c}};
        const int quarter = kShapePoints / 4;
        for (int q = 0; q < 4; ++q)
            for (int i = 0; i < quarter; ++i) {
                // Dividing by quarter - 1 makes each corner include both of its ends: i = 0 starts
                // the quarter turn and i = 89 completes it. The next corner starts at the same
                // angle about its own centre, and the step between the two centres forms the
                // straight side.
                const double t = pi / 2 * (q + double(i) / (quarter - 1));
                put(centres[q][0] + a * std::cos(t), centres[q][1] + c * std::sin(t));
            }
        break;
    }
    default: {
        // The remaining kinds are arc, pie and chord. The two radial points go along with the box,
        // and the buffer holds exactly the kShapePoints points that are asked for.
        _TRXDARC arc{{b[0], b[1], b[2], b[3]}, {o.radials[0], o.radials[1]}, {o.radials[2], o.radials[3]}};
        std::vector<_TRXDPOINT> points(kShapePoints);
        const int ok =
            kind == HviObjectKind::Arc   ? gfTRXDArcToCurve(&arc, kShapePoints, points.data(), nullptr)
            : kind == HviObjectKind::Pie ? gfTRXDPieToArea(&arc, kShapePoints, points.data(), nullptr)
                                         : gfTRXDChordToArea(&arc, kShapePoints, points.data(), nullptr);
        if (!ok)
            return false;
        for (const _TRXDPOINT& p : points)
            put(p.x, p.y);
    }
    }
    if (o.rotation != 0) {
        const hvs::GMat3 m = ShapeTurn(o);
        if (!FiniteMatrix(m))
            return false;
        // xy holds plain x, y pairs, which are read here as GPoint2 and turned in place. The turn
        // comes last, so it applies alike to all the kinds above.
        auto* p = reinterpret_cast<hvs::GPoint2*>(xy.data());
        m.Transform(p, p, static_cast<int>(xy.size() / 2));
    }
    return true;
}

bool KnownAlignment(uint16_t alignment) {
    // The low byte is the vertical part, 1 to 4, and the high byte the horizontal part, 1 to 3.
    // 0x0102 is thus vertical 2 with horizontal 1, while 0x0002 fails because it has no horizontal
    // part.
    const int vertical = alignment & 0xFF, horizontal = alignment & 0xFF00;
    return vertical >= 1 && vertical <= 4 && horizontal >= 0x100 && horizontal <= 0x300;
}

} // namespace

int32_t Road::OnObject(const HviObject* object, void* context) {
    try {
        // The filter is told 1 to go on and 0 to stop. Exceptions are turned into a failure
        // message here, because the caller is the filter's code and must not have a C++ exception
        // pass through it.
        return object && static_cast<Road*>(context)->Receive(*object) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        static_cast<Road*>(context)->failure = "out of memory";
        return 0;
    } catch (...) {
        static_cast<Road*>(context)->failure = "an object could not be drawn";
        return 0;
    }
}

int32_t Road::OnStatus(HviImportContext*, void* context, int32_t, HviStatusBlock* status) {
    auto* self = static_cast<Road*>(context);
    // Only stage 3 moves the bar; the fraction is ignored in other stages. The poll below runs at
    // every status call whatever the stage, so a cancel is noticed then too.
    if (status->stage == 3)
        self->Progress(status->fraction);
    if (hvhost::HostCallback::Poll(self->pass_ == Pass::Survey ? "reading" : "drawing"))
        status->cancel = 1;
    return 0;
}

void Road::Progress(double fraction) {
    if (!terminal_ || hvhost::HostCallback::Quiet() || !std::isfinite(fraction))
        return;
    // The passes share one bar. In pass index 1 of 4 at fraction 0.5, whole is 1.5 / 4 = 0.375,
    // which rounds to 38 percent and fills 15 of the 40 places. The max keeps a pass count of 0
    // from dividing by zero.
    const double whole = (index_ + std::clamp(fraction, 0.0, 1.0)) / std::max(passes_, 1);
    const int percent = int(whole * 100 + 0.5);
    if (percent <= lastPercent_) // a later pass never takes the bar back
        return;
    lastPercent_ = percent;
    const int bar = percent * 40 / 100;
    // The precision cuts the row of marks to bar characters and the empty string is padded to the
    // rest, so the bar keeps its width and the carriage return overwrites the previous one.
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", bar, "########################################", 40 - bar, "",
                 percent);
    std::fflush(stderr);
}

int32_t Road::Run(Input& in, hvhost::imp::LoadedFilter& filter, int index, int passes) {
    input_ = &in;
    index_ = index;
    passes_ = passes;
    // Each pass reads the file from its start, so layer names left over from another pass or
    // another input must not carry over. layerNumbers_ is not cleared, so a layer name keeps the
    // number given to it across inputs.
    layer_.clear();
    layerNumber_ = 0;
    layerNames_.clear();
    // The table is copied so that the callbacks are set for this run only and the loaded filter's
    // own table stays as it was. The copy and the request live on the stack, so they are valid
    // only until ImportFile returns.
    HviFunctionTable callbacks = filter.table;
    callbacks.ReceiveObject = &Road::OnObject;
    callbacks.Status = &Road::OnStatus;
    callbacks.LineAttributesDialog = nullptr;
    callbacks.ColorDialog = nullptr;
    callbacks.DrawLineSample = nullptr;
    const uint16_t flags = HviRequestFlag::Test | HviRequestFlag::Import | HviRequestFlag::PumpMessages |
                           HviRequestFlag::AttributeIds | HviRequestFlag::SpatialReference;
    HviImportRequest request{flags, 0, in.path.c_str(), &callbacks, this, importOptions.c_str()};
    if (!filter.table.ImportFile)
        return HviResult::BadInstance;
    return filter.table.ImportFile(filter.instance, &request);
}

int32_t Road::Survey(Input& in, hvhost::imp::LoadedFilter& filter, bool measure, int index, int passes) {
    pass_ = Pass::Survey;
    // When measure is false, a header with a usable extent ends the survey early. When it is true,
    // the objects are read and measured in any case.
    measure_ = measure;
    return Run(in, filter, index, passes);
}

int32_t Road::Draw(Input& in, hvhost::imp::LoadedFilter& filter, GDCHANDLE h, int index, int passes) {
    pass_ = Pass::Draw;
    h_ = h;
    return Run(in, filter, index, passes);
}

void Road::Accumulate(const double* xy, size_t n) {
    // A point with a NaN or infinite coordinate is left out, so one bad point does not spoil the
    // box for the rest.
    for (size_t i = 0; i < n; ++i)
        if (std::isfinite(xy[2 * i]) && std::isfinite(xy[2 * i + 1]))
            box.AccumulatePoint({xy[2 * i], xy[2 * i + 1]});
}

bool Road::Converted(std::vector<double>& xy) {
    // Without a converter the points pass through unchanged and this succeeds. With one, xy is
    // overwritten in place, and after a false result its contents must not be used.
    return !converter || converter->Convert(xy.data(), xy.size() / 2);
}

void Road::Skip() {
    ++counts.skipped;
}

bool Road::Receive(const HviObject& o) {
    const auto kind = static_cast<HviObjectKind>(o.kind);
    switch (kind) {
    case HviObjectKind::Header:
        if (pass_ == Pass::Survey) {
            TakeHeader(o, *input_);
            // onHeader sees the input after the header has been taken in, and may end the survey
            // by returning false.
            if (onHeader && !onHeader(*input_))
                return false;
            if (!measure_ && input_->hasExtent)
                return false; // the header's extent is the box: nothing more to read
            // From here on the objects are measured, so a second header with an extent cannot end
            // the survey halfway through them.
            measure_ = true;
        }
        return true;
    case HviObjectKind::EndOfObjects:
        return true;
    case HviObjectKind::LayerName:
        layer_ = o.layerName ? o.layerName : "";
        layerNumber_ = o.layerNumber;
        // The name is kept by number because a later LayerSelect gives only the number. Selecting
        // a number that was never named leaves the layer name empty.
        layerNames_[o.layerNumber] = layer_;
        return true;
    case HviObjectKind::LayerSelect: {
        layerNumber_ = o.layerSelect[0];
        const auto it = layerNames_.find(layerNumber_);
        layer_ = it == layerNames_.end() ? std::string() : it->second;
        return true;
    }
    default:
        break;
    }
    if (pass_ == Pass::Survey)
        return Measure(o);
    ++counts.read;
    if (DrawObject(o))
        return true;
    // DrawObject and the methods below it may have set a more exact message, so the general one is
    // used only when there is none.
    if (failure.empty())
        failure = input_->path + ": drawcore could not draw the object at input position " +
                  std::to_string(o.inputPosition) + " (its report is above)";
    return false;
}

bool Road::Measure(const HviObject& o) {
    const auto kind = static_cast<HviObjectKind>(o.kind);
    // Images are refused already in the survey, before any drawing, since DrawObject passes their
    // boxes on without converting them.
    if (converter && (kind == HviObjectKind::Bitmap || kind == HviObjectKind::Metafile)) {
        failure = input_->path + " holds " +
                  (kind == HviObjectKind::Bitmap ? std::string("a bitmap") : std::string("a metafile")) +
                  ", which export does not reproject (use 'hvhost image warp' for images)";
        return false;
    }
    ++(kind == HviObjectKind::Bitmap ? input_->bitmaps : input_->others);
    std::vector<double>& xy = scratch_;
    xy.clear();
    bool closed = true;
    switch (kind) {
    case HviObjectKind::Point:
    case HviObjectKind::Text:
        // Text adds only its anchor to the box; its length and height are not measured, so glyphs
        // may reach beyond the box.
        xy.assign(o.position, o.position + 2);
        break;
    case HviObjectKind::Curve:
        if (o.count < 0 || (o.count > 0 && !o.points)) {
            failure = input_->path + ": a curve with a bad point count";
            return false;
        }
        xy.assign(o.points, o.points + 2 * size_t(o.count));
        break;
    case HviObjectKind::Area: {
        const long long n = AreaPointCount(o);
        if (n < 0) {
            failure = input_->path + ": an area with a bad contour list";
            return false;
        }
        xy.assign(o.points, o.points + 2 * n);
        break;
    }
    case HviObjectKind::Bitmap:
        // The four values are taken as two corner points. Two opposite corners are enough because
        // images are never converted.
        xy.assign(o.bitmapBox, o.bitmapBox + 4);
        break;
    case HviObjectKind::Metafile:
        xy.assign(o.metafileBounds, o.metafileBounds + 4);
        break;
    default:
        // An unknown kind, or a shape with no extent, adds nothing to the box and does not stop
        // the survey.
        if (!IsShape(kind) || !ShapeOutline(o, xy, closed))
            return true;
    }
    // sourceBox must be gathered before the conversion, which overwrites xy. It is filled only
    // with a converter; otherwise box itself is in source coordinates.
    if (converter)
        for (size_t i = 0; i + 1 < xy.size(); i += 2)
            if (std::isfinite(xy[i]) && std::isfinite(xy[i + 1]))
                sourceBox.AccumulatePoint({xy[i], xy[i + 1]});
    if (!Converted(xy))
        return true; // counted when it is drawn
    Accumulate(xy.data(), xy.size() / 2);
    return true;
}

bool Road::ApplyLine(const HviLineBundle& b) {
    int32_t style = b.style;
    if (style == -1) {
        if (b.dashCount < 1 || b.dashCount > 10)
            return true; // a dash list drawcore cannot take: the line stays solid
        std::vector<double> lengths;
        for (int i = 0; i < b.dashCount; ++i)
            lengths.push_back(std::fabs(double(b.dashes[i])) * widthScale);
        // Styles are registered once for each list of scaled lengths and then reused, so a file
        // with thousands of lines in the same dash pattern registers it once. An id of 0 means the
        // registration failed.
        auto it = dashStyles_.find(lengths);
        if (it == dashStyles_.end()) {
            const int32_t id = t_.RegisterLineStyle(lengths.data(), b.dashCount);
            if (id == 0)
                return false;
            it = dashStyles_.emplace(lengths, id).first;
        }
        style = it->second;
    }
    t_.SetLineStyle(h_, style);
    t_.SetLineColor(h_, Rgb(b.red, b.green, b.blue));
    const double w = std::fabs(b.width) * widthScale;
    // The sign of the width is dropped and the fraction cut off: -2.5 with a widthScale of 10
    // gives 25, and 0.9 with a scale of 1 gives 0. A width that is not finite or does not fit an
    // int32_t becomes 0, since casting it would be undefined.
    t_.SetLineWidth(h_, std::isfinite(w) && w < 2147483647.0 ? static_cast<int32_t>(w) : 0);
    return true;
}

void Road::ApplyFill(const HviFillBundle& b) {
    t_.SetFillStyle(h_, b.style);
    t_.SetFillColor(h_, Rgb(b.red, b.green, b.blue));
    t_.SetFillBkColor(h_, Rgb(b.backRed, b.backGreen, b.backBlue));
    t_.SetFillBkMode(h_, b.backMode);
    // The pattern is used only with style 8. The upper limit on its size keeps the cast to int32_t
    // in range.
    if (b.style == 8 && b.pattern && b.patternSize >= 40 && b.patternSize < (1u << 30))
        t_.SetFillBitmap(h_, b.pattern, static_cast<int32_t>(b.patternSize));
}

bool Road::ApplyBundles(const HviObject& o, const HviLineBundle& line, const HviFillBundle* fill) {
    // A bundle is applied only when the object's flags say it has one; otherwise the settings
    // already on the handle stay in force. Callers pass a null fill for open lines.
    if ((o.flags & HVIOBJ_LINE_BUNDLE) && !ApplyLine(line))
        return false;
    if (fill && (o.flags & HVIOBJ_FILL_BUNDLE))
        ApplyFill(*fill);
    return true;
}

// The object's identifiers, attributes and layer, sent before it is drawn
// (the processors clear them after each primitive).
bool Road::SendAttributes(const HviObject& o) {
    bool ok = true;
    if (o.flags & HVIOBJ_PRIMARY_ID) {
        // An identifier that fills its whole array may have no terminating zero, so its length is
        // bounded by the array and a terminated copy is made for the record.
        const std::string id(o.primaryId, strnlen(o.primaryId, sizeof o.primaryId));
        const HvoIdentifierRecord r{HVNamedID::CONTENT_STRING, id.c_str()};
        // The call stands before ok, so the remaining records are still sent after one has been
        // refused; with ok first, the && would skip them.
        ok = t_.MetaData(h_, IMAMD_PRIMARY, &r) && ok;
    }
    if (o.flags & HVIOBJ_SECONDARY_ID) {
        const std::string id(o.secondaryId, strnlen(o.secondaryId, sizeof o.secondaryId));
        const HvoIdentifierRecord r{HVNamedID::CONTENT_STRING, id.c_str()};
        ok = t_.MetaData(h_, IMAMD_SECONDARY, &r) && ok;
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
            ok = t_.MetaData(h_, kMetaNamedId, &r) && ok;
            // An attribute named by layerAttribute takes first place as the layer. If the name
            // occurs more than once the last value counts, and an empty value falls through to the
            // choices below.
            if (!layerAttribute.empty() && layerAttribute == id->GetNamePtr() && id->GetIDPtr())
                layer = id->GetIDPtr();
        }
    }
    // Next comes the layer the file has selected, with its own number. If that is empty too and
    // there are several inputs, the stem of the input's name serves as the layer, so their objects
    // stay apart.
    if (layer.empty() && !layer_.empty())
        layer = layer_, number = layerNumber_;
    if (layer.empty() && several)
        layer = input_->stem;
    if (!layer.empty()) {
        // A layer without a number gets the next one by name. If "roads" comes first it gets 1,
        // "rivers" then gets 2, and a later "roads" gets 1 again.
        if (number == 0) {
            auto it = layerNumbers_.find(layer);
            if (it == layerNumbers_.end())
                it = layerNumbers_.emplace(layer, int32_t(layerNumbers_.size() + 1)).first;
            number = it->second;
        }
        const NumberedText r{number, layer.c_str()};
        ok = t_.MetaData(h_, kMetaLayer, &r) && ok;
    }
    if (!ok)
        failure = "the output processor refused an object's attributes";
    return ok;
}

bool Road::DrawOutline(const HviObject& o, std::vector<double>& xy, bool closed) {
    // The conversion comes before the attributes. A skipped object draws no primitive, so
    // attributes already sent for it would still be waiting and would fall to the next object.
    if (!Converted(xy)) {
        Skip();
        return true;
    }
    if (!SendAttributes(o) || !ApplyBundles(o, o.lineBundle, closed ? &o.fillBundle : nullptr))
        return false;
    const auto* p = reinterpret_cast<const hvs::tagGPOINT*>(xy.data());
    const int n = static_cast<int>(xy.size() / 2);
    if (!(closed ? t_.Polygon(h_, p, n) : t_.Polyline(h_, p, n)))
        return false;
    ++counts.drawn;
    return true;
}

bool Road::DrawText(const HviObject& source) {
    if (!source.text || !*source.text)
        return true;
    HviObject o = source;
    if (!KnownAlignment(o.alignment))
        o.alignment = 0x0102; // left, on the baseline
    if (converter) {
        // The anchor and the baseline's end go through the conversion; the
        // height follows the baseline's change of length.
        const double h = std::isfinite(o.textHeight) && o.textHeight > 0 ? o.textHeight : 1;
        const bool hasEnd = (o.headerFlags & 0x01) != 0;
        // Without an end point, one is made a text height along the angle. At (10, 20) with height
        // 2 and angle 0 it is (12, 20). If the converted baseline is 6 long, the height becomes 2
        // * 6 / 2 = 6.
        double xy[4] = {o.position[0], o.position[1],
                        hasEnd ? o.textEnd[0] : o.position[0] + h * std::cos(o.textAngle),
                        hasEnd ? o.textEnd[1] : o.position[1] + h * std::sin(o.textAngle)};
        const double before = std::hypot(xy[2] - xy[0], xy[3] - xy[1]);
        if (!converter->Convert(xy, 2)) {
            Skip();
            return true;
        }
        const double after = std::hypot(xy[2] - xy[0], xy[3] - xy[1]);
        o.position[0] = xy[0], o.position[1] = xy[1];
        // When either length is 0 there is no ratio and no direction to take, so the height, angle
        // and end point stay as they were and only the anchor moves.
        if (before > 0 && after > 0) {
            o.textHeight *= after / before;
            if (hasEnd)
                o.textEnd[0] = xy[2], o.textEnd[1] = xy[3];
            else
                o.textAngle = std::atan2(xy[3] - xy[1], xy[2] - xy[0]);
        }
    }
    if (!SendAttributes(o) || !ApplyBundles(o, o.textLineBundle, &o.textFillBundle))
        return false;
    // Text takes its colour from the fill, so this must follow ApplyBundles. An object without a
    // fill bundle gets the fill colour already on the handle.
    t_.SetTextColor(h_, t_.GetFillColor(h_));
    t_.SetTextFace(h_, o.face);
    t_.SetTextAttributes(h_, o.textAttributes);
    t_.SetTextPitchAndFamily(h_, o.pitchAndFamily);
    t_.SetTextHeight(h_, o.textHeight);
    hvs::tagGRECT bounds{};
    _IMAMETRICS metrics{};
    // The bounds and metrics depend on the face, attributes and height, so they can be read only
    // after the calls above.
    if (!t_.GetTextBounds(h_, o.text, &bounds) || !t_.GetTextMetrics(h_, &metrics))
        return true; // nothing measurable: nothing to draw
    const double r = metrics.charWidth > 0 ? metrics.cellHeight / metrics.charWidth : 1.0;
    double aspect = std::isfinite(o.textAspect) && o.textAspect > 0 ? o.textAspect : r;
    double angle = o.textAngle;
    const double x = o.position[0], y = o.position[1];
    const double length = std::hypot(o.textEnd[0] - x, o.textEnd[1] - y);
    if ((o.headerFlags & 0x01) && length > 0) {
        angle = std::atan2(o.textEnd[1] - y, o.textEnd[0] - x);
        // The text is fitted to the distance between anchor and end. With r = 2, a natural width
        // of 10 and a length of 20, aspect is 2 * 10 / 20 = 1, and the scale r / aspect = 2 below
        // stretches the text to 20.
        aspect = r * (bounds.right - bounds.left) / length;
        if (!(std::isfinite(aspect) && aspect > 0))
            aspect = r;
    }
    t_.SetTextAlignment(h_, o.alignment);
    // The world is y up. A processor writing text of its own places it so;
    // glyph outlines are y down from the baseline and get turned over. A
    // stroke face is always drawn as glyphs (no processor has its strokes).
    hvs::GMat3 m;
    m.SetIdentity();
    m.PostTranslate(-x, -y, 0);
    // The scale has to come while the anchor is at the origin and before the rotation, so that it
    // stretches the text along its own baseline and not along the world's x axis. An aspect equal
    // to r gives a scale of 1.
    m.PostScale(r / aspect, 1, 1);
    if (!nativeText || StrokeFace(o.face))
        m.PostScale(1, -1, 1);
    m.RotateZ(angle);
    m.PostTranslate(x, y, 0);
    if (!FiniteMatrix(m))
        return true;
    if (!t_.PushCTM(h_))
        return false;
    const hvs::tagGPOINT at{x, y};
    const bool placed = t_.SetCTM3(h_, &m, 1);
    // drawcore stops a text at the first character its face has no glyph
    // for (the characters before it stay drawn): the text is counted as
    // skipped rather than ending the whole export.
    const bool drawn = placed && t_.TextOut(h_, &at, o.text);
    // The matrix is popped before the results are looked at, so the push is matched on each way
    // out. A matrix that could not be set ends the export, while a failed TextOut only counts as
    // skipped.
    t_.PopCTM(h_);
    if (!placed)
        return false;
    if (drawn)
        ++counts.drawn;
    else
        Skip();
    return true;
}

bool Road::StrokeFace(const char* face) {
    // The answer is remembered by face name, so the font list is searched once for each spelling.
    // The search ignores case but the cache does not, so "Roman" and "ROMAN" are two entries with
    // the same answer. A face that is not found counts as having no strokes.
    const std::string name(face, strnlen(face, sizeof(HviObject::face)));
    const auto known = strokeFaces_.find(name);
    if (known != strokeFaces_.end())
        return known->second;
    bool strokes = false;
    const int32_t fonts = t_.GetFontCount ? t_.GetFontCount() : 0;
    for (int32_t i = 0; i < fonts && !strokes; ++i) {
        _IMAFONTINFO info{};
        if (t_.GetFontInfo(i, &info) && strncasecmp(info.face, name.c_str(), sizeof info.face) == 0)
            strokes = (info.attributes & VYR_STROKES) != 0;
    }
    strokeFaces_.emplace(name, strokes);
    return strokes;
}

bool Road::DrawShape(const HviObject& o) {
    const auto kind = static_cast<HviObjectKind>(o.kind);
    std::vector<double>& xy = scratch_;
    bool closed = true;
    const bool arcLike =
        kind == HviObjectKind::Arc || kind == HviObjectKind::Pie || kind == HviObjectKind::Chord;
    // Arcs, pies and chords are drawn as outlines in any case. The other shapes become outlines
    // only with a converter, since a converted ellipse or rectangle need not be one any more;
    // without it they use the table's own primitives.
    if (converter || arcLike) {
        if (!ShapeOutline(o, xy, closed))
            return true;
        return DrawOutline(o, xy, closed);
    }
    const hvs::tagGRECT box{o.box[0], o.box[1], o.box[2], o.box[3]};
    if (box.left == box.right || box.top == box.bottom)
        return true;
    if (!SendAttributes(o) || !ApplyBundles(o, o.lineBundle, &o.fillBundle))
        return false;
    const hvs::tagGPOINT corner{o.corner[0], o.corner[1]};
    auto draw = [&] {
        return kind == HviObjectKind::Ellipse     ? t_.Ellipse(h_, &box)
               : kind == HviObjectKind::Rectangle ? t_.Rectangle(h_, &box)
                                                  : t_.RoundRect(h_, &box, &corner);
    };
    int32_t result;
    if (o.rotation == 0) {
        result = draw();
    } else {
        const hvs::GMat3 m = ShapeTurn(o);
        // A turn that is not finite passes over the shape and lets the export go on, whereas a
        // failed push stops it.
        if (!FiniteMatrix(m) || !t_.PushCTM(h_))
            return FiniteMatrix(m) ? false : true;
        result = t_.SetCTM3(h_, &m, 1) ? draw() : 0;
        t_.PopCTM(h_);
    }
    if (result)
        ++counts.drawn;
    return result != 0;
}

bool Road::DrawObject(const HviObject& o) {
    const auto kind = static_cast<HviObjectKind>(o.kind);
    std::vector<double>& xy = scratch_;
    switch (kind) {
    case HviObjectKind::Point: {
        xy.assign(o.position, o.position + 2);
        if (!Converted(xy)) {
            Skip();
            return true;
        }
        if (!SendAttributes(o) || !ApplyBundles(o, o.lineBundle, &o.fillBundle))
            return false;
        t_.SetMarker(h_, -1);
        t_.SetMarkerSize(h_, markerSize);
        t_.SetMarkerSizingMethod(h_, 1);
        if (!t_.Point(h_, {xy[0], xy[1]}))
            return false;
        ++counts.drawn;
        return true;
    }
    case HviObjectKind::Curve:
        if (o.count < 0 || (o.count > 0 && !o.points)) {
            failure = input_->path + ": a curve with a bad point count";
            return false;
        }
        if (o.count == 0)
            return true;
        xy.assign(o.points, o.points + 2 * size_t(o.count));
        return DrawOutline(o, xy, false);
    case HviObjectKind::Area: {
        const long long n = AreaPointCount(o);
        if (n < 0) {
            failure = input_->path + ": an area with a bad contour list";
            return false;
        }
        // Empty contours are dropped from the counts. They own no points in xy, so the others
        // still line up: counts of 4, 0, 3 become 4, 3 over the same 7 points.
        contourScratch_.clear();
        for (int32_t i = 0; i < o.count; ++i)
            if (o.contourCounts[i] > 0)
                contourScratch_.push_back(static_cast<unsigned>(o.contourCounts[i]));
        if (contourScratch_.empty())
            return true;
        xy.assign(o.points, o.points + 2 * n);
        if (!Converted(xy)) {
            Skip();
            return true;
        }
        if (!SendAttributes(o) || !ApplyBundles(o, o.lineBundle, &o.fillBundle))
            return false;
        const auto* p = reinterpret_cast<const hvs::tagGPOINT*>(xy.data());
        const int32_t drawn =
            contourScratch_.size() == 1
                ? t_.Polygon(h_, p, static_cast<int32_t>(contourScratch_[0]))
                : t_.PolyPolygon(h_, p, contourScratch_.data(), static_cast<int32_t>(contourScratch_.size()));
        if (!drawn)
            return false;
        ++counts.drawn;
        return true;
    }
    case HviObjectKind::Text:
        return DrawText(o);
    case HviObjectKind::Bitmap: {
        HVBitLib::_HVBITMAPINFO info{};
        // A bitmap that is missing or gives no information is passed over without being counted as
        // drawn or skipped, and the export goes on.
        if (!o.bitmap || o.bitmap->GetBitmapInfo(info) != HVBitLib::BL_OK)
            return true;
        IMABITMAP r;
        r.srcWidth = info.nWidth;
        r.srcHeight = info.nHeight;
        r.bitmap = o.bitmap;
        hvs::tagGRECT dest{o.bitmapBox[0], o.bitmapBox[1], o.bitmapBox[2], o.bitmapBox[3]};
        if (!SendAttributes(o) || !t_.DrawHVBitmap(h_, &dest, &r))
            return false;
        ++counts.drawn;
        return true;
    }
    case HviObjectKind::Metafile: {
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
        // dc only borrows h_, so it is detached before dc goes out of scope, whether or not the
        // metafile was drawn.
        dc.SetHGDC(nullptr);
        if (!drawn)
            return false;
        ++counts.drawn;
        return true;
    }
    default:
        if (IsShape(kind))
            return DrawShape(o);
        // Takes back the count Receive made before calling DrawObject.
        --counts.read; // a kind this host does not know: not an object
        return true;
    }
}

void Road::EndProgress() {
    // The line is ended only if a bar has been printed. Setting lastPercent_ back to -1 lets a
    // later bar start again from 0, which Progress would otherwise ignore as a step back.
    if (lastPercent_ >= 0 && terminal_ && !hvhost::HostCallback::Quiet())
        std::fputc('\n', stderr);
    lastPercent_ = -1;
}

} // namespace hvhost::road
