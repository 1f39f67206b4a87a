// Cutting lon/lat polylines and polygons to the part inside a projection's
// domain, with a shifted copy where they reach across the antimeridian.
#include <geoxform/Preclip.h>
#include <geoxform/ProjError.h>

#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

namespace Geoxform {

namespace {

// Cuts each line or ring into two-point segments, splits those with one end inside the domain at
// its edge, and passes the inside parts to the caller's callbacks. Both public functions check
// their arguments, run a worker on the points as given, then ask ProjLLOffsetSplitObject for an
// offset and, if there is one, run the same worker on a shifted copy. A false from a callback or a
// coordinate out of range ends the call, and whatever was delivered before that stands.
constexpr const char* kSource = "hvpclip";
constexpr double kBoundaryTolerance = 0.001; // degrees
constexpr int kOutOfMemory = 20201;
constexpr int kBadParameter = 20205;

// Not packed: the list lives only in memory, and a packed record would leave
// its points misaligned for the references taken to them.
struct PreclipSegment {
    PROJPOINT a;
    PROJPOINT b;
    unsigned char aInside;
    unsigned char bInside;
};

using PreclipSegmentList = std::vector<PreclipSegment>;

// NaN fails as well, since its comparisons are false. Shifted copies go through the same test, so
// they too must stay within 360 degrees of longitude.
bool ValidLL(const PROJPOINT& p) {
    return p.x >= -360.0 && p.x <= 360.0 && p.y >= -90.0 && p.y <= 90.0;
}

// The inside end of the segment moved by bisection to within the tolerance of
// the domain boundary.
PROJPOINT Boundary(HPROJ proj, PROJPOINT inside, PROJPOINT outside) {
    // Each pass halves both gaps, so ends 1 degree apart come within the tolerance after ten
    // passes (1/1024 of a degree).
    while (std::fabs(inside.x - outside.x) > kBoundaryTolerance ||
           std::fabs(inside.y - outside.y) > kBoundaryTolerance) {
        const PROJPOINT mid{(inside.x + outside.x) / 2.0, (inside.y + outside.y) / 2.0};
        if (ProjLLInProjection(proj, &mid))
            inside = mid;
        else
            outside = mid;
    }
    // Returning the inside end rather than the midpoint means the cut point has itself passed the
    // domain test.
    return inside;
}

// Classifies and splits every segment; false when a coordinate is out of range.
bool ClassifySegments(HPROJ proj, PreclipSegmentList& list) {
    for (size_t i = 0; i < list.size();) {
        // Taken as a copy because the entry is overwritten, and the insert may move the list's
        // storage, while the old ends are still needed.
        PreclipSegment s = list[i];
        if (!ValidLL(s.a) || !ValidLL(s.b))
            return false;
        const bool aIn = ProjLLInProjection(proj, &s.a);
        const bool bIn = ProjLLInProjection(proj, &s.b);
        // Only the ends decide: a segment with both on the same side stays whole. The flags start
        // at 1, so only the outside case has to be written.
        if (aIn == bIn) {
            if (!aIn)
                list[i].aInside = list[i].bInside = 0;
            ++i;
            continue;
        }
        const PROJPOINT p = aIn ? Boundary(proj, s.a, s.b) : Boundary(proj, s.b, s.a);
        list[i] = aIn ? PreclipSegment{s.a, p, 1, 1} : PreclipSegment{s.a, p, 0, 1};
        list.insert(list.begin() + static_cast<long>(i) + 1,
                    aIn ? PreclipSegment{p, s.b, 1, 0} : PreclipSegment{p, s.b, 1, 1});
        // Steps over both halves, which already carry their flags; visiting the half that leaves
        // the domain would split it again.
        i += 2;
    }
    return true;
}

bool BuildSegments(HPROJ proj, const PROJPOINT* points, int count, PreclipSegmentList& list) {
    list.clear();
    // Fewer than two points give an empty list, which still counts as success.
    for (int i = 0; i + 1 < count; ++i)
        list.push_back({points[i], points[i + 1], 1, 1});
    return ClassifySegments(proj, list);
}

bool Kept(const PreclipSegment& s) {
    return s.aInside && s.bInside;
}

// Joins consecutive kept segments into one piece and ends it at each dropped segment. Points in,
// in, out, in give two pieces: the first two points plus a cut point, then a second cut point plus
// the last point.
bool PreclipPolylineWorker(HPROJ proj, unsigned long user, const PROJPOINT* points, int count,
                           PreclipPolylineFunc func) {
    PreclipSegmentList list;
    if (!BuildSegments(proj, points, count, list))
        return false;
    std::vector<PROJPOINT> piece;
    auto flush = [&]() {
        bool ok = true;
        if (!piece.empty())
            ok = func(user, static_cast<int>(piece.size()), piece.data());
        // The buffer is reused for the next piece, so the callback must copy any points it wants
        // to keep.
        piece.clear();
        return ok;
    };
    for (const PreclipSegment& s : list) {
        if (!Kept(s)) {
            if (!flush())
                return false;
            continue;
        }
        if (piece.empty())
            piece.push_back(s.a);
        piece.push_back(s.b);
    }
    return flush();
}

bool PreclipPolygonWorker(HPROJ proj, unsigned long user, int rings, const int* counts,
                          const PROJPOINT* points, PreclipPolygonFunc polygon, PreclipPolylineFunc polyline) {
    std::vector<PROJPOINT> kept;
    std::vector<int> keptCounts;
    PreclipSegmentList list;
    const PROJPOINT* ring = points;
    for (int r = 0; r < rings; ++r) {
        if (!BuildSegments(proj, ring, counts[r], list))
            return false;
        // Dropping segments leaves a gap that the ring then bridges with a straight edge. A closed
        // square A B C D A with only C outside becomes A B p q D A, where p and q are the cut
        // points.
        std::erase_if(list, [](const PreclipSegment& s) { return !Kept(s); });
        if (list.size() > 2) {
            // No point that passed ValidLL can equal this start value, so the first point of a
            // ring is never taken for a repeat.
            PROJPOINT last{DBL_MAX, DBL_MAX};
            int n = 0;
            for (const PreclipSegment& s : list) {
                for (const PROJPOINT& p : {s.a, s.b}) {
                    if (p.x != last.x || p.y != last.y) {
                        kept.push_back(p);
                        last = p;
                        ++n;
                    }
                }
            }
            keptCounts.push_back(n);
        }
        ring += counts[r] > 0 ? counts[r] : 0;
    }
    if (!keptCounts.empty() && keptCounts.front() > 2 &&
        !polygon(user, static_cast<int>(keptCounts.size()), keptCounts.data(), kept.data()))
        return false;
    // The outlines are clipped from the original rings, so they leave out the bridging edges of
    // the filled polygon.
    if (polyline) {
        ring = points;
        for (int r = 0; r < rings; ++r) {
            if (!PreclipPolylineWorker(proj, user, ring, counts[r], polyline))
                return false;
            ring += counts[r] > 0 ? counts[r] : 0;
        }
    }
    return true;
}

bool OutOfMemory() {
    ProjReportError(kSource, __LINE__, kOutOfMemory, nullptr);
    return false;
}

} // namespace

bool ProjLLPreclipPolyline(HPROJ proj, unsigned long user, int count, const PROJPOINT* points,
                           PreclipPolylineFunc func) {
    if (!proj || count < 2 || !points || !func) {
        ProjReportError(kSource, __LINE__, kBadParameter, nullptr);
        return false;
    }
    try {
        if (!PreclipPolylineWorker(proj, user, points, count, func))
            return false;
        double dx = 0, dy = 0;
        if (ProjLLOffsetSplitObject(proj, points, static_cast<unsigned>(count), &dx, &dy)) {
            std::vector<PROJPOINT> shifted(points, points + count);
            for (PROJPOINT& p : shifted) {
                p.x += dx;
                p.y += dy;
            }
            if (!PreclipPolylineWorker(proj, user, shifted.data(), count, func))
                return false;
        }
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
    return true;
}

bool ProjLLPreclipPolygon(HPROJ proj, unsigned long user, int rings, const int* counts,
                          const PROJPOINT* points, PreclipPolygonFunc polygon, PreclipPolylineFunc polyline) {
    if (!proj || rings < 1 || !counts || !points || !polygon) {
        ProjReportError(kSource, __LINE__, kBadParameter, nullptr);
        return false;
    }
    try {
        if (!PreclipPolygonWorker(proj, user, rings, counts, points, polygon, polyline))
            return false;
        size_t total = 0;
        bool split = false;
        double dx = 0, dy = 0;
        for (int r = 0; r < rings; ++r) {
            const int n = counts[r] > 0 ? counts[r] : 0;
            // Kept apart from dx and dy so that a ring without a split cannot disturb an offset
            // already found; if several rings split, the last one's offset is used.
            double rx = 0, ry = 0;
            if (n > 0 && ProjLLOffsetSplitObject(proj, points + total, static_cast<unsigned>(n), &rx, &ry)) {
                split = true;
                dx = rx;
                dy = ry;
            }
            total += static_cast<size_t>(n);
        }
        if (split) {
            // All rings move by the same offset, including those that did not split, so holes keep
            // their place in the outer ring.
            std::vector<PROJPOINT> shifted(points, points + total);
            for (PROJPOINT& p : shifted) {
                p.x += dx;
                p.y += dy;
            }
            if (!PreclipPolygonWorker(proj, user, rings, counts, shifted.data(), polygon, polyline))
                return false;
        }
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
    return true;
}

} // namespace Geoxform
