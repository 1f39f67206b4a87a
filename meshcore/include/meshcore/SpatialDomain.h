// Distances as a gridding method with faults must measure them: in an
// anisotropic metric, and, where the straight segment between two points
// crosses a fault, along the shortest path around the faults. The shortest
// distances between all fault nodes are computed once per build, so a query
// only has to find which nodes each end point sees.
#pragma once

#include <vector>

#include <meshcore/Anisotropy.h>
#include <meshcore/FaultModel.h>
#include <meshcore/FaultTree.h>
#include <meshcore/Geometry.h>
#include <meshcore/meshcore_export.h>

namespace grd {

class CGrdReport;
class CProgress;

class MESHCORE_API CSpatialDomain {
public:
    // The identity metric and no faults.
    CSpatialDomain() = default;

    // Takes the metric and the faults and precomputes the node distances;
    // false when the host cancels or (reported) the node distances do not
    // fit in memory. Without fault lines only the metric is taken.
    bool Build(const CAnisotropy& metric, const CFaultLines& lines);
    // The segment p -> q crosses no fault.
    bool IsVisible(const RPoint& p, const RPoint& q) const { return !tree.Crosses(p, q); }
    // The squared distance in the metric, around the faults where they are
    // in the way; kLargeValue when no path leads from p to q.
    double Distance(const RPoint& p, const RPoint& q);
    void Report(CGrdReport& report) const;

    const CAnisotropy& Metric() const { return metric; }
    const CFaultLines& Lines() const { return lines; }
    const CFaultSegments& Segments() const { return segments; }
    const CFaultNodes& Nodes() const { return nodes; }
    const CFaultTree& Tree() const { return tree; }
    int NodeCount() const { return nodeCount; }
    // The shortest distance between nodes i and j (kLargeValue: no path).
    double NodeDistance(int i, int j) const;

private:
    struct Reach {
        int node;
        double distance;
    };

    double& D(int i, int j) { return matrix[Index(i, j)]; }
    static size_t Index(int i, int j);
    bool Sees(const CFaultNode& node, const RPoint& p) const;
    bool SeeEachOther(int i, int j) const;
    bool ComputeDirectDistances(CProgress& progress);
    bool ComputeShortestPaths(CProgress& progress);
    void FillReach(const RPoint& p, std::vector<Reach>& reach) const;

    CAnisotropy metric;
    CFaultLines lines;
    CFaultSegments segments;
    CFaultNodes nodes;
    CFaultTree tree;
    int nodeCount = 0;
    // The lower triangle with the diagonal, row by row.
    std::vector<double> matrix;
    std::vector<Reach> reachA;
    std::vector<Reach> reachB;
};

} // namespace grd
