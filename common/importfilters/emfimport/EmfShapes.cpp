// Geometric records into objects: polylines and polygons, flattened Bezier
// curves, lines, the box shapes and arcs, region rectangles and the figures
// of paths; and the dispatch of every drawing record.
#include <algorithm>
#include <cmath>

#include "EmfImport.h"

namespace emf {

namespace {

using namespace plat::emr;

using Points = std::vector<double>;

// Halves the cubic at its midpoint until depth runs out, left half first so the points come in
// curve order. A leaf adds just its end point, because its start is the end of the piece before;
// the caller adds the very first point.
void Subdivide(const double p[8], int depth, std::vector<double>& out) {
    if (depth == 0) {
        out.push_back(p[6]);
        out.push_back(p[7]);
        return;
    }
    double l[8], r[8];
    for (int k = 0; k < 2; ++k) {
        // Repeated midpoints give both halves' control points. For one coordinate with 0, 0, 8, 8:
        // a, b, c are 0, 4, 8, then d and e are 2 and 6, and m is 4, where the left half ends and
        // the right one begins.
        const double p0 = p[k], p1 = p[2 + k], p2 = p[4 + k], p3 = p[6 + k];
        const double a = (p0 + p1) / 2, b = (p1 + p2) / 2, c = (p2 + p3) / 2;
        const double d = (a + b) / 2, e = (b + c) / 2, m = (d + e) / 2;
        l[k] = p0, l[2 + k] = a, l[4 + k] = d, l[6 + k] = m;
        r[k] = m, r[2 + k] = e, r[4 + k] = c, r[6 + k] = p3;
    }
    Subdivide(l, depth - 1, out);
    Subdivide(r, depth - 1, out);
}

int32_t Deliver(EmfImportContext* c, HviObject& object) {
    return HviDeliverObject(c, &object);
}

// Takes points that are already mapped, two doubles each. The object borrows the caller's buffer,
// which must live until Deliver returns; the cast is there because the object's pointer is not
// const.
int32_t DeliverCurve(EmfImportContext* c, const double* points, size_t count) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Curve);
    SetBundles(c, o);
    o.count = int32_t(count);
    o.points = const_cast<double*>(points);
    return Deliver(c, o);
}

// The contours lie back to back in points, and counts tells how many points belong to each, so one
// object can carry an outline together with its holes.
int32_t DeliverArea(EmfImportContext* c, const double* points, int32_t* counts, int32_t contours) {
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Area);
    SetBundles(c, o);
    o.count = contours;
    o.contourCounts = counts;
    o.points = const_cast<double*>(points);
    return Deliver(c, o);
}

// The record's points mapped, as doubles; false when they do not fit.
bool MappedPoints(EmfImportContext* c, const Record& r, bool small, Points& out, uint32_t countAt = 24,
                  uint32_t pointsAt = 28) {
    // The product below is taken in 64 bits: 0x20000000 points of 8 bytes would wrap to 0 in 32
    // bits and pass the check. Testing before the resize also keeps a false count from asking for
    // a huge buffer.
    const uint32_t n = r.U32(countAt);
    const uint32_t width = small ? 4 : 8;
    if (!r.Has(pointsAt, uint64_t(n) * width))
        return false;
    out.resize(size_t(n) * 2);
    const DCState& s = c->Top();
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = pointsAt + i * width;
        const double x = small ? r.I16(at) : r.I32(at);
        const double y = small ? r.I16(at + 2) : r.I32(at + 4);
        s.MapPoint(x, y, out[2 * i], out[2 * i + 1]);
    }
    return true;
}

void MapInto(const DCState& s, double x, double y, Points& out) {
    double mx, my;
    s.MapPoint(x, y, mx, my);
    out.push_back(mx);
    out.push_back(my);
}

// Relies on the 16-bit record types being numbered as one unbroken run.
bool IsSmall(uint32_t type) {
    return type >= kPolyBezier16 && type <= kPolyDraw16;
}

// Expects the start point at the front, so the callers for the "To" records add it first. Fewer
// than four points come back from FlattenBezier as they are and are drawn as straight lines; a
// single point draws nothing.
int32_t DrawBezier(EmfImportContext* c, Points& mapped) {
    if (mapped.empty())
        return BadRecord(c);
    Points flat;
    FlattenBezier(mapped.data(), mapped.size() / 2, flat);
    if (flat.size() / 2 > 1)
        return DeliverCurve(c, flat.data(), flat.size() / 2);
    return 1;
}

// The record holds the number of polys at 24, the point total at 28, the counts from 32 and the
// points right after the counts. Closed polys become one area, open ones a curve each.
int32_t DrawPolyPoly(EmfImportContext* c, const Record& r, bool closed, bool small) {
    const uint32_t polys = r.U32(24), total = r.U32(28);
    if (!r.Has(32, uint64_t(polys) * 4))
        return BadRecord(c);
    std::vector<int32_t> counts(polys);
    uint64_t sum = 0;
    for (uint32_t i = 0; i < polys; ++i) {
        counts[i] = r.I32(32 + 4 * i);
        // Negative counts are refused because the values are added up as unsigned and also handed
        // on as int32_t contour counts.
        if (counts[i] < 0)
            return BadRecord(c);
        sum += uint32_t(counts[i]);
    }
    // With the sum equal to the total, which MappedPoints checks against the record, walking the
    // points by counts stays inside p.
    if (sum != total)
        return BadRecord(c);
    Points p;
    // The total at 28 serves as the point count. With 3 polys the counts take 12 bytes and the
    // points start at 44.
    if (!MappedPoints(c, r, small, p, 28, 32 + 4 * polys))
        return BadRecord(c);
    if (total < 2)
        return 1;
    if (closed)
        return DeliverArea(c, p.data(), counts.data(), int32_t(polys));
    // Counted in points, hence the factor of two when it indexes p. An empty poly is passed over,
    // and the first result other than 1 ends the record.
    size_t from = 0;
    for (int32_t n : counts) {
        const int32_t result = n > 0 ? DeliverCurve(c, p.data() + 2 * from, size_t(n)) : 1;
        if (result != 1)
            return result;
        from += size_t(n);
    }
    return 1;
}

// The two corners are mapped as they stand and not sorted, and MapPoint turns y over, so box[3]
// can be less than box[1].
void MappedBox(const DCState& s, const Record& r, uint32_t at, double box[4]) {
    s.MapPoint(r.I32(at), r.I32(at + 4), box[0], box[1]);
    s.MapPoint(r.I32(at + 8), r.I32(at + 12), box[2], box[3]);
}

// These records share a layout: the box at 8 to 23, then from 24 either the corner size of a
// rounded rectangle or the two radial points of an arc, pie or chord. The object's position is the
// centre of the mapped box.
int32_t DrawBoxShape(EmfImportContext* c, const Record& r, HviObjectKind kind) {
    const DCState& s = c->Top();
    HviObject o{};
    o.kind = int32_t(kind);
    SetBundles(c, o);
    MappedBox(s, r, 8, o.box);
    o.position[0] = o.box[0] + (o.box[2] - o.box[0]) / 2;
    o.position[1] = o.box[1] + (o.box[3] - o.box[1]) / 2;
    if (kind == HviObjectKind::RoundRect)
        s.MapSize(r.I32(24), r.I32(28), o.corner[0], o.corner[1]);
    // The radial points are mapped like the box, so they stay in the same coordinates as the box
    // they refer to.
    if (kind == HviObjectKind::Arc || kind == HviObjectKind::Pie || kind == HviObjectKind::Chord) {
        s.MapPoint(r.I32(24), r.I32(28), o.radials[0], o.radials[1]);
        s.MapPoint(r.I32(32), r.I32(36), o.radials[2], o.radials[3]);
    }
    return Deliver(c, o);
}

int32_t DrawAngleArc(EmfImportContext* c, const Record& r) {
    const DCState& s = c->Top();
    const double cx = r.I32(8), cy = r.I32(12), radius = r.U32(16);
    const double start = r.F32(20), sweep = r.F32(24);
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Arc);
    SetBundles(c, o);
    s.MapPoint(cx - radius, cy - radius, o.box[0], o.box[1]);
    s.MapPoint(cx + radius, cy + radius, o.box[2], o.box[3]);
    // Angles run counter-clockwise with y up in logical space; logical y
    // grows downward, so the radial's y goes up as the sine goes up.
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    // With centre (0, 0), radius 10, start 0 and sweep 90, the radials are (10, 0) and (0, -10) in
    // logical units; MapPoint's change of sign then puts the second one above the centre.
    const double a0 = start * kRadians, a1 = (start + sweep) * kRadians;
    s.MapPoint(cx + radius * std::cos(a0), cy - radius * std::sin(a0), o.radials[0], o.radials[1]);
    s.MapPoint(cx + radius * std::cos(a1), cy - radius * std::sin(a1), o.radials[2], o.radials[3]);
    o.position[0] = o.box[0] + (o.box[2] - o.box[0]) / 2;
    o.position[1] = o.box[1] + (o.box[3] - o.box[1]) / 2;
    return Deliver(c, o);
}

// ApplyState has already taken this record's end point as the position, so the line starts at
// previous.
int32_t DrawLineTo(EmfImportContext* c) {
    const DCState& s = c->Top();
    Points p;
    MapInto(s, s.previous[0], s.previous[1], p);
    MapInto(s, s.position[0], s.position[1], p);
    return DeliverCurve(c, p.data(), 2);
}

// The path's figures: a stroke gives a curve per figure; a fill gives one
// area of all of them, so that a figure inside another (the hole of a
// letter, the inside of a ring) stays a hole. A figure of one point is left
// out.
int32_t DrawPath(EmfImportContext* c, uint32_t type) {
    DCState& s = c->Top();
    std::vector<PathNode> path;
    // Swapping takes the nodes out of the state, so the path is used up by one drawing record,
    // even when a delivery stops early.
    path.swap(s.path);
    Points p;
    std::vector<int32_t> counts;
    size_t i = 0;
    while (i < path.size()) {
        // A figure runs from i to just before the next move (kind 0), or through a closing point
        // (kind 2). The kinds 0 1 1 2 0 1 give one figure of four points and one of two.
        size_t end = i + 1;
        while (end < path.size() && path[end].kind != 0) {
            ++end;
            if (path[end - 1].kind == 2)
                break;
        }
        if (end - i >= 2) {
            // A stroke delivers each figure by itself and so reuses the buffer; for a fill the
            // points of all figures must pile up in p to match counts.
            if (type == kStrokePath)
                p.clear();
            for (size_t k = i; k < end; ++k)
                MapInto(s, path[k].x, path[k].y, p);
            if (type == kStrokePath) {
                HviObject o{};
                o.kind = int32_t(HviObjectKind::Curve);
                SetBundles(c, o);
                // SetBundles may have filled in the current brush; a default bundle takes its
                // place so that a stroked curve carries no fill from it.
                o.fillBundle = HviFillBundle{};
                o.count = int32_t(end - i);
                o.points = p.data();
                const int32_t result = Deliver(c, o);
                if (result != 1)
                    return result;
            } else {
                counts.push_back(int32_t(end - i));
            }
        }
        i = end;
    }
    // Empty after a stroke, whose curves have already gone out, and when no figure had two points.
    if (counts.empty())
        return 1;
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Area);
    SetBundles(c, o);
    // Filling alone must not draw the outline with the selected pen, while kStrokeAndFillPath
    // keeps the line bundle set above.
    if (type == kFillPath) {
        o.lineBundle = HviLineBundle{};
        o.lineBundle.style = 5;
    }
    o.count = int32_t(counts.size());
    o.contourCounts = counts.data();
    o.points = p.data();
    return Deliver(c, o);
}

int32_t DrawRegion(EmfImportContext* c, const Record& r, bool ownBrush) {
    // A record with its own brush has the handle at 28, which pushes the region data four bytes
    // on.
    const uint32_t dataAt = ownBrush ? 32 : 28;
    const uint32_t cbData = r.U32(24);
    // No region data at all means nothing to draw and is accepted; 1 to 31 bytes cannot hold the
    // region's 32-byte header and are an error.
    if (!r.Has(dataAt, cbData) || cbData < 32)
        return cbData == 0 ? 1 : BadRecord(c);
    const uint32_t count = r.U32(dataAt + 8);
    // The rectangles must fit both the record and the stated data size: three of them need 32 + 48
    // = 80 bytes.
    if (!r.Has(uint64_t(dataAt) + 32, uint64_t(count) * 16) || uint64_t(count) * 16 + 32 > cbData)
        return BadRecord(c);
    DCState& s = c->Top();
    HviObject o{};
    o.kind = int32_t(HviObjectKind::Rectangle);
    o.flags = HVIOBJ_LINE_BUNDLE | HVIOBJ_FILL_BUNDLE;
    o.lineBundle.style = 5;
    // Declared out here because brush may point to it until the fill bundle has been made.
    ObjectEntry stock;
    const ObjectEntry* brush = s.Entry(s.brush);
    if (ownBrush) {
        const uint32_t handle = r.U32(28);
        if (handle & 0x80000000u) {
            stock = StockEntry(handle & 0x7FFFFFFFu);
            brush = &stock;
        } else {
            // Slots from s.handles up are reserved for stock objects and must not be reached by a
            // handle from the record.
            brush = handle < s.handles ? s.Entry(handle) : nullptr;
        }
    }
    FillBundleFromBrush(c, brush, o.fillBundle);
    // One object serves all the rectangles, with just its box and position changing between
    // deliveries.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = dataAt + 32 + 16 * i;
        MappedBox(s, r, at, o.box);
        o.position[0] = o.box[0] + (o.box[2] - o.box[0]) / 2;
        o.position[1] = o.box[1] + (o.box[3] - o.box[1]) / 2;
        const int32_t result = Deliver(c, o);
        if (result != 1)
            return result;
    }
    return 1;
}

// EMR_POLYDRAW outside a bracket: moves, lines and Bezier segments by
// point type.
int32_t DrawPolyDraw(EmfImportContext* c, const Record& r, bool small) {
    const uint32_t n = r.U32(24);
    const uint32_t width = small ? 4 : 8;
    // One type byte per point follows the points: five 16-bit points take 20 bytes, so the types
    // start at 48.
    const uint64_t typesAt = 28 + uint64_t(n) * width;
    if (!r.Has(28, uint64_t(n) * width) || !r.Has(typesAt, n))
        return BadRecord(c);
    DCState& s = c->Top();
    // The state step moved the position to the last point; the drawing
    // runs from where the record started.
    int32_t cur[2] = {s.previous[0], s.previous[1]};
    auto pointAt = [&](uint32_t i, int32_t& x, int32_t& y) {
        const uint32_t at = 28 + i * width;
        x = small ? r.I16(at) : r.I32(at);
        y = small ? r.I16(at + 2) : r.I32(at + 4);
    };
    Points p;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t t = r.U8(uint32_t(typesAt) + i);
        int32_t x, y;
        pointAt(i, x, y);
        int32_t result = 1;
        if (t == 6) {
            cur[0] = x, cur[1] = y;
        } else if (t == 2 || t == 3) {
            p.clear();
            MapInto(s, cur[0], cur[1], p);
            MapInto(s, x, y, p);
            result = DeliverCurve(c, p.data(), 2);
            cur[0] = x, cur[1] = y;
        } else if ((t & ~1) == 4) {
            // A segment needs three points of its own; when fewer are left, the drawing ends there
            // and what came before stands.
            if (i + 2 >= n)
                break;
            p.clear();
            MapInto(s, cur[0], cur[1], p);
            for (uint32_t k = 0; k < 3; ++k) {
                pointAt(i + k, x, y);
                MapInto(s, x, y, p);
            }
            result = DrawBezier(c, p);
            cur[0] = x, cur[1] = y;
            // Together with the loop's own step this passes all three points of the segment.
            i += 2;
        }
        if (result != 1)
            return result;
    }
    return 1;
}

} // namespace

// Neighbouring segments share an end point, so 7 points make 2 segments, and 1 or 2 points left
// over after the last whole segment are dropped. out is cleared first and so must not be the
// buffer that points refers to.
void FlattenBezier(const double* points, size_t count, std::vector<double>& out) {
    out.clear();
    if (count < 4) {
        out.assign(points, points + 2 * count);
        return;
    }
    const size_t segments = (count - 1) / 3;
    // Each segment gives its start and 16 end points from four halvings, 17 points or 34 doubles.
    // Where two segments meet, the shared point appears twice.
    out.reserve(segments * 34);
    for (size_t k = 0; k < segments; ++k) {
        const double* p = points + 6 * k;
        out.push_back(p[0]);
        out.push_back(p[1]);
        Subdivide(p, 4, out);
    }
}

// Returns a code other than 1, which the drawing functions here pass straight up as a reason to
// stop.
int32_t BadRecord(EmfImportContext* c) {
    HVI_REPORT(c, HVI_MSG_BAD_FORMAT, HVI_REPORT_ERROR);
    return HVI_MSG_BAD_FORMAT;
}

// Reports a warning yet returns 1, so one bitmap that cannot be read does not end the import.
int32_t SkipBitmap(EmfImportContext* c) {
    HVI_REPORT(c, HVI_MSG_BAD_FORMAT, HVI_REPORT_WARNING);
    return 1;
}

// Expects ApplyState to have run on the same record, since it starts lines at previous and draws
// the path that step has gathered. A return of 1 means go on, also for records that draw nothing.
int32_t DrawRecord(EmfImportContext* c, const Record& r) {
    const uint32_t type = r.Type();
    const bool inBracket = c->Top().bracket;
    const bool small = IsSmall(type);
    Points p;
    switch (type) {
    case kPolyline:
    case kPolyline16:
        // Inside a path bracket PathStep has already put these points into the path, and drawing
        // them here as well would show them twice.
        if (inBracket)
            return 1;
        if (!MappedPoints(c, r, small, p))
            return BadRecord(c);
        // p holds two doubles per point, so 4 means two points, the least that makes a line.
        return p.size() >= 4 ? DeliverCurve(c, p.data(), p.size() / 2) : 1;
    case kPolylineTo:
    case kPolylineTo16: {
        if (inBracket)
            return 1;
        if (!MappedPoints(c, r, small, p))
            return BadRecord(c);
        if (p.empty())
            return 1;
        Points q;
        MapInto(c->Top(), c->Top().previous[0], c->Top().previous[1], q);
        q.insert(q.end(), p.begin(), p.end());
        return DeliverCurve(c, q.data(), q.size() / 2);
    }
    case kPolyBezier:
    case kPolyBezier16:
        if (inBracket)
            return 1;
        if (!MappedPoints(c, r, small, p))
            return BadRecord(c);
        return DrawBezier(c, p);
    case kPolyBezierTo:
    case kPolyBezierTo16: {
        if (inBracket)
            return 1;
        if (!MappedPoints(c, r, small, p))
            return BadRecord(c);
        // Tested before the start point goes in, because q is then never empty and DrawBezier's
        // own test could not catch it.
        if (p.empty())
            return BadRecord(c);
        Points q;
        MapInto(c->Top(), c->Top().previous[0], c->Top().previous[1], q);
        q.insert(q.end(), p.begin(), p.end());
        return DrawBezier(c, q);
    }
    case kPolygon:
    case kPolygon16: {
        if (inBracket)
            return 1;
        if (!MappedPoints(c, r, small, p))
            return BadRecord(c);
        // A local with an address, since DeliverArea wants a list of counts and this polygon is
        // its one contour.
        int32_t count = int32_t(p.size() / 2);
        return count >= 2 ? DeliverArea(c, p.data(), &count, 1) : 1;
    }
    case kPolyPolyline:
    case kPolyPolyline16:
        return inBracket ? 1 : DrawPolyPoly(c, r, false, small);
    case kPolyPolygon:
    case kPolyPolygon16:
        return inBracket ? 1 : DrawPolyPoly(c, r, true, small);
    case kLineTo:
        return inBracket ? 1 : DrawLineTo(c);
    case kPolyDraw:
    case kPolyDraw16:
        return inBracket ? 1 : DrawPolyDraw(c, r, small);
    case kEllipse:
        return DrawBoxShape(c, r, HviObjectKind::Ellipse);
    case kRectangle:
        return DrawBoxShape(c, r, HviObjectKind::Rectangle);
    case kRoundRect:
        return DrawBoxShape(c, r, HviObjectKind::RoundRect);
    case kChord:
        return DrawBoxShape(c, r, HviObjectKind::Chord);
    case kPie:
        return DrawBoxShape(c, r, HviObjectKind::Pie);
    case kArc:
    case kArcTo:
        return inBracket ? 1 : DrawBoxShape(c, r, HviObjectKind::Arc);
    case kAngleArc:
        return inBracket ? 1 : DrawAngleArc(c, r);
    case kFillPath:
    case kStrokeAndFillPath:
    case kStrokePath:
        return DrawPath(c, type);
    case kFillRgn:
        return DrawRegion(c, r, true);
    case kPaintRgn:
        return DrawRegion(c, r, false);
    case kBitBlt:
    case kStretchBlt:
    case kStretchDIBits:
        return DrawBitmapRecord(c, r);
    case kExtTextOutA:
    case kExtTextOutW:
        return DrawText(c, r, 36, type == kExtTextOutW);
    case kPolyTextOutA:
    case kPolyTextOutW:
        return DrawPolyText(c, r, type == kPolyTextOutW);
    default:
        return 1;
    }
}

} // namespace emf
