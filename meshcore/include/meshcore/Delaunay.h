// Delaunay triangulation by divide and conquer on a quad-edge structure, as
// the triangulating gridding methods use it: they pass the (isotropic) data
// points sorted by x then y, and read back triangles and the convex hull as
// positions in that vertex list; BuildTriangulation hands the result to the
// host in data-set terms.
#pragma once

#include <meshcore/Geometry.h>
#include <meshcore/Triangulation.h>
#include <meshcore/meshcore_export.h>

#include <vector>

namespace grd {

class CData;
class CProgress;

class MESHCORE_API CTriVertex {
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
class MESHCORE_API DelaunayTriangulationError {};

class MESHCORE_API CDelaunay {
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
    // without it the host is only polled. Without a progress report of the
    // caller's, the triangulation opens one of its own.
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
