// Leave-one-out on one Delaunay triangulation of all data, for the
// cross-validation of the triangulating methods: taking a datum out changes
// only its star, whose hole is filled by the triangulation of the star's
// outer vertices. Where the answer could depend on how the triangulator
// breaks a tie (four points on one circle, a datum on the hull, repeated
// places, an exclusion rectangle that takes out more than the datum) the
// caller triangulates the other data afresh instead.
#pragma once

#include <utility>
#include <vector>

#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>
#include <meshcore/Delaunay.h>

namespace grd {

class CAnisotropy;
class CProgress;

class CStarRemoval {
public:
    // Triangulates every active datum. False when the host cancelled; when
    // the data hold repeated places (which the triangulator refuses) or the
    // triangulation failed, IsUsable() is false and nothing is reported.
    bool Build(const CData& data, const CAnisotropy& metric, CProgress& progress);
    bool IsUsable() const { return usable; }

    // The datum a validation point leaves out when it is the only one (its
    // own id, no other inside the exclusion rectangle), else -1.
    int SoleExcluded(const CResult& r, const CCrossValidationRules& rules) const;

    // The triangles that fill the hole of datum k's star once it is taken
    // out, as positions in `local` (whose indices are data indices), and the
    // triangles just around the star, as positions in Vertices(). For a
    // datum on the hull, `chain` receives the new stretch of hull (data
    // indices, counter-clockwise); without it such a datum is refused.
    // False when the filling is not certain to be the one a fresh
    // triangulation would make.
    bool Fill(int k, std::vector<CTriVertex>& local, std::vector<CDelaunay::Triangle>& hole,
              std::vector<CDelaunay::Triangle>* ring, std::vector<std::pair<int, int>>* chain);
    bool IsOnHull(int k) const { return onHull[vertexOf[k]]; }

    const std::vector<CTriVertex>& Vertices() const { return vertices; }
    const CDelaunay& Whole() const { return whole; }
    // The normalising extent of the vertices.
    double Range() const { return range; }

private:
    void MarkSoleExtremes();
    bool NewHull(int v, const std::vector<CTriVertex>& local, const std::vector<CDelaunay::Triangle>& hole,
                 const std::vector<std::pair<int, int>>& outerEdges, std::vector<std::pair<int, int>>& chain,
                 double& starArea) const;
    bool Certain(const std::vector<CTriVertex>& local, const std::vector<CDelaunay::Triangle>& hole,
                 const std::vector<int>& nearby) const;

    const CData* data = nullptr;
    bool usable = false;
    double range = 0;
    std::vector<CTriVertex> vertices;
    CDelaunay whole;
    std::vector<int> vertexOf;              // data index -> vertex
    std::vector<std::vector<int>> incident; // vertex -> triangles
    std::vector<bool> onHull;               // vertex
    std::vector<bool> soleExtreme;          // data index: alone at an end of the box
    std::vector<int> byX;                   // data indices in x order
    std::vector<std::pair<int, int>> byId;  // (id, data index), sorted
    CProgress* progress = nullptr;
    std::vector<int> around;    // scratch of Fill
    std::vector<unsigned> seen; // vertex: the Fill that last met it
    unsigned visit = 0;
};

} // namespace grd
