// Delaunay triangulation by divide and conquer on a quad-edge structure, as
// the triangulating gridding methods use it: they pass the (isotropic) data
// points sorted by x then y, and read back triangles and the convex hull as
// positions in that vertex list.
#pragma once

#include <meshcore/Geometry.h>
#include <meshcore/Triangulation.h>

#include <cstdint>
#include <vector>

namespace grd {

class CData;
class CProgress;

class CTriVertex {
public:
    CTriVertex(const RPoint& p, int index) : position(p), index(index) {}

    int Index() const { return index; }
    void SetIndex(int i) { index = i; }
    const RPoint& Position() const { return position; }
    double X() const { return position.x; }
    double Y() const { return position.y; }

    // The order the triangulator expects its vertices in.
    bool operator<(const CTriVertex& o) const { return position < o.position; }

private:
    RPoint position;
    int index;
};

// Thrown by the quad-edge code when an edge cannot be removed consistently
// (coincident or otherwise singular vertices).
class DelaunayTriangulationError {};

// The predicates of the triangulation on vertex numbers. Each evaluates its
// points in a fixed order of their numbers, so that the answer for a set of
// vertices does not depend on the order in which they are asked about.
//   CCW: i, j, k run counter-clockwise (false for collinear or repeated numbers);
//        recomputed in double-double arithmetic near zero.
//   InCircle: d lies strictly inside the circle through a, b, c when these
//        run counter-clockwise (false when d repeats a, b or c).
bool DelaunayCCW(const RPoint* points, int i, int j, int k);
bool DelaunayInCircle(const RPoint* points, int a, int b, int c, int d);

class CDelaunay {
public:
    struct Triangle {
        int a = -1;
        int b = -1;
        int c = -1;
    };

    CDelaunay() = default;

    // Builds the triangles and appends the hull; false when the host cancels
    // (no message) or the triangulation cannot be built (reported).
    // With reportProgress the phases get captions and progress fractions;
    // without it the host is only polled. A null progress reports nothing.
    bool Triangulate(const std::vector<CTriVertex>& vertices, CProgress* progress, bool reportProgress);

    // Fills the host's record from the last Triangulate: data indices,
    // clockwise triangles, the directed edge set and the hull counter-clockwise.
    void BuildTriangulation(const CData& data, const std::vector<CTriVertex>& vertices,
                            CTriangulation& out) const;

    // Vertex numbers, each triangle counter-clockwise (or degenerate).
    const std::vector<Triangle>& Triangles() const { return triangles; }
    // Vertex numbers of the convex hull, clockwise from the rightmost vertex.
    const std::vector<int>& Hull() const { return hull; }

private:
    std::vector<Triangle> triangles;
    std::vector<int> hull;
};

} // namespace grd
