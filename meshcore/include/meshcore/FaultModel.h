// The fault model behind the fault-aware distance: the host's polylines as
// points (CFaultLines), split into straight pieces that meet only at shared
// end points (CFaultSegments), and one node per piece end, placed just off
// the fault inside the free-space corner it stands for (CFaultNodes). A
// shortest path around faults bends only at nodes.
#pragma once

#include <cfloat>
#include <cstddef>
#include <vector>

#include <meshcore/Geometry.h>
#include <meshcore/meshcore_export.h>

namespace grd {

class CFaults;
class CGrdReport;

class MESHCORE_API CFaultLines {
public:
    CFaultLines() = default;
    // One polyline per polyline of faults, every vertex kept.
    explicit CFaultLines(const CFaults& faults);

    bool IsValid() const { return true; }
    void Report(CGrdReport& report) const;

    size_t Size() const { return lines.size(); }
    bool IsEmpty() const { return lines.empty(); }

    std::vector<std::vector<RPoint>> lines;
};

class MESHCORE_API CFaultSegments {
public:
    // Every segment of the polylines, split at every crossing; always true.
    bool Load(const CFaultLines& lines);
    void Report(CGrdReport& report) const;

    std::vector<RSegment> segments;
    // The distinct end points, in increasing x, then y.
    std::vector<RPoint> vertices;
    // The distance nodes stand off the faults: two lattice steps after a load.
    double epsilon = DBL_MIN;
};

// Splits the segments at every crossing, exactly, on an integer lattice of
// 2147483647 steps across the larger side of their box; crossings are
// rounded once onto the lattice. Afterwards two segments meet, if at all, at
// a shared end point; vertices holds every end point and epsilon one lattice
// step. Returns the number of segments (0 when nothing was done; with no
// segment of positive length the outputs are emptied and epsilon is kept).
MESHCORE_API int FindSegmentIntersections(std::vector<RSegment>& segments, std::vector<RPoint>& vertices,
                                          double& epsilon);

// The side predicates of the node wedges: p0 strictly right (left) of the
// directed line from p1 to p2; for collinear points, p0 on the far side of
// p2 from p1 counts as right when it lies further along x (or, on a
// vertical line, lower) than p1, as left otherwise.
MESHCORE_API bool IsRightOf(const RPoint& p0, const RPoint& p1, const RPoint& p2);
MESHCORE_API bool IsLeftOf(const RPoint& p0, const RPoint& p1, const RPoint& p2);

class MESHCORE_API CFaultNode {
public:
    // Setting one side recomputes convex when the other is already set.
    void SetSideA(CFaultNode* node);
    void SetSideB(CFaultNode* node);
    // p lies in the node's wedge: the corner between its two sides.
    bool Contains(const RPoint& p) const;
    bool IsConvex() const { return convex; }

    RPoint point;
    // The neighbouring nodes on the same side at the far ends of the two
    // segments that bound the corner (equal at a free fault end).
    CFaultNode* sideA = nullptr;
    CFaultNode* sideB = nullptr;
    bool convex = false;

private:
    void UpdateConvex();
};

class MESHCORE_API CFaultNodes {
public:
    CFaultNodes() = default;
    // A copy's sides point into the copy.
    CFaultNodes(const CFaultNodes& other);
    CFaultNodes& operator=(const CFaultNodes& other);
    CFaultNodes(CFaultNodes&&) = default;
    CFaultNodes& operator=(CFaultNodes&&) = default;

    // Two nodes per segment, 2k at its first end and 2k + 1 at its second;
    // always true.
    bool Load(const CFaultSegments& segments);
    bool IsValid() const;
    void Report(CGrdReport& report) const;

    size_t Size() const { return nodes.size(); }
    const CFaultNode& operator[](size_t i) const { return nodes[i]; }
    // The position of a node of this list, -1 for null.
    int IndexOf(const CFaultNode* node) const;

    std::vector<CFaultNode> nodes;
};

} // namespace grd
