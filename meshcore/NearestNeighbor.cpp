// Nearest neighbours through a 2-d tree. The tree returns exactly what a scan
// of the x-sorted list forward, then backward, would: the smallest squared
// distance, and among equal ones the neighbour that scan meets first.
#include "NearestNeighbor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace grd {

namespace {

constexpr uint32_t kLeafSize = 8;

struct Box {
    double xMin = DBL_MAX, xMax = -DBL_MAX, yMin = DBL_MAX, yMax = -DBL_MAX;
};

struct Node {
    Box box;                     // the smallest box around the node's points
    uint32_t first, last;        // the node's range of the tree order
    uint32_t minIndex, maxIndex; // smallest and largest list index below the node
    int32_t low = -1, high = -1; // children, -1 for a leaf
};

struct TreePoint {
    double x, y;
    uint32_t index; // in the list
};

class NeighborTree {
public:
    explicit NeighborTree(const std::vector<CDatum>& points);

    // The points in the tree, in tree order (neighbours in the plane come
    // close together, which keeps the searches of consecutive points in cache).
    const std::vector<TreePoint>& Points() const { return tree; }
    // The nearest neighbour of tree point p, or -1 when there is none.
    int64_t Nearest(const TreePoint& p, double& bestSquare) const;

private:
    int32_t Build(uint32_t first, uint32_t last, const Box& region);

    struct Query {
        uint64_t i;
        double x, y;
        double best;
        uint64_t bestKey;
        int64_t bestIndex;
    };
    // The tie-break order of neighbour j for point i: the later points
    // first, nearest in the list first, then the earlier ones.
    uint64_t Key(uint64_t j, uint64_t i) const { return j > i ? j - i : n + i - j; }
    uint64_t KeyLowerBound(const Node& node, uint64_t i) const;
    void Visit(int32_t node, double bound, Query& q) const;
    void VisitLeaf(const Node& node, Query& q) const;

    uint64_t n;
    std::vector<TreePoint> tree; // the points with finite coordinates
    std::vector<Node> nodes;
};

// A lower bound of the squared distance from (x, y) to every point of the
// box, computed like the distance itself so that rounding keeps it below.
double LowerBound(const Box& box, double x, double y) {
    const double dx = x < box.xMin ? x - box.xMin : (x > box.xMax ? x - box.xMax : 0.0);
    const double dy = y < box.yMin ? y - box.yMin : (y > box.yMax ? y - box.yMax : 0.0);
    return dx * dx + dy * dy;
}

Box Union(const Box& a, const Box& b) {
    return Box{std::min(a.xMin, b.xMin), std::max(a.xMax, b.xMax), std::min(a.yMin, b.yMin),
               std::max(a.yMax, b.yMax)};
}

NeighborTree::NeighborTree(const std::vector<CDatum>& points) : n(points.size()) {
    tree.reserve(points.size());
    Box all;
    for (size_t i = 0; i < points.size(); ++i) {
        const CDatum& p = points[i];
        if (std::isfinite(p.x) && std::isfinite(p.y)) {
            tree.push_back(TreePoint{p.x, p.y, static_cast<uint32_t>(i)});
            all = Union(all, Box{p.x, p.x, p.y, p.y});
        }
    }
    if (!tree.empty()) {
        nodes.reserve(4 * tree.size() / kLeafSize + 2);
        Build(0, static_cast<uint32_t>(tree.size()), all);
    }
}

// Splits at the median along the longer side of the node's region; the
// boxes of the nodes are tightened from their leaves upward. Points of one
// coordinate are split by their list index, so that points at one place
// fill nodes of consecutive indices: among them the search finds the winner
// of the tie-break (the next in the list) at once and prunes the other nodes
// by their keys, where an arbitrary split left every node holding some near
// index (a million points at one place took a quadratic search).
int32_t NeighborTree::Build(uint32_t first, uint32_t last, const Box& region) {
    const auto self = static_cast<int32_t>(nodes.size());
    nodes.push_back(Node{{}, first, last, UINT32_MAX, 0});
    Node node = nodes.back();
    if (last - first <= kLeafSize) {
        for (uint32_t k = first; k < last; ++k) {
            const TreePoint& p = tree[k];
            node.box = Union(node.box, Box{p.x, p.x, p.y, p.y});
            node.minIndex = std::min(node.minIndex, p.index);
            node.maxIndex = std::max(node.maxIndex, p.index);
        }
        nodes[static_cast<size_t>(self)] = node;
        return self;
    }

    const uint32_t middle = first + (last - first) / 2;
    const auto begin = tree.begin();
    Box lowRegion = region, highRegion = region;
    if (region.xMax - region.xMin >= region.yMax - region.yMin) {
        std::nth_element(begin + first, begin + middle, begin + last,
                         [](const TreePoint& a, const TreePoint& b) {
                             return a.x < b.x || (a.x == b.x && a.index < b.index);
                         });
        lowRegion.xMax = highRegion.xMin = tree[middle].x;
    } else {
        std::nth_element(begin + first, begin + middle, begin + last,
                         [](const TreePoint& a, const TreePoint& b) {
                             return a.y < b.y || (a.y == b.y && a.index < b.index);
                         });
        lowRegion.yMax = highRegion.yMin = tree[middle].y;
    }
    node.low = Build(first, middle, lowRegion);
    node.high = Build(middle, last, highRegion);
    const Node& low = nodes[static_cast<size_t>(node.low)];
    const Node& high = nodes[static_cast<size_t>(node.high)];
    node.box = Union(low.box, high.box);
    node.minIndex = std::min(low.minIndex, high.minIndex);
    node.maxIndex = std::max(low.maxIndex, high.maxIndex);
    nodes[static_cast<size_t>(self)] = node;
    return self;
}

// A lower bound of the tie-break keys of the node's points for point i.
uint64_t NeighborTree::KeyLowerBound(const Node& node, uint64_t i) const {
    if (node.maxIndex > i)
        return node.minIndex > i ? node.minIndex - i : 1;
    return n + i - node.maxIndex;
}

void NeighborTree::VisitLeaf(const Node& node, Query& q) const {
    for (uint32_t k = node.first; k < node.last; ++k) {
        const TreePoint& p = tree[k];
        if (p.index == q.i)
            continue;
        const double dx = q.x - p.x;
        const double dy = q.y - p.y;
        const double d2 = dx * dx + dy * dy;
        if (d2 < q.best || (d2 == q.best && Key(p.index, q.i) < q.bestKey)) {
            q.best = d2;
            q.bestKey = Key(p.index, q.i);
            q.bestIndex = p.index;
        }
    }
}

void NeighborTree::Visit(int32_t index, double bound, Query& q) const {
    const Node& node = nodes[static_cast<size_t>(index)];
    // A node can only matter when it may hold a point nearer than the best,
    // or one as near that comes earlier in the tie-break order.
    if (bound > q.best || (bound == q.best && KeyLowerBound(node, q.i) >= q.bestKey))
        return;
    if (node.low < 0) {
        VisitLeaf(node, q);
        return;
    }
    const Node& low = nodes[static_cast<size_t>(node.low)];
    const Node& high = nodes[static_cast<size_t>(node.high)];
    const double lowBound = LowerBound(low.box, q.x, q.y);
    const double highBound = LowerBound(high.box, q.x, q.y);
    // The nearer child first; of two as near, the one whose points may come
    // first in the tie-break, so that the other is then pruned by its keys.
    if (lowBound < highBound ||
        (lowBound == highBound && KeyLowerBound(low, q.i) <= KeyLowerBound(high, q.i))) {
        Visit(node.low, lowBound, q);
        Visit(node.high, highBound, q);
    } else {
        Visit(node.high, highBound, q);
        Visit(node.low, lowBound, q);
    }
}

int64_t NeighborTree::Nearest(const TreePoint& p, double& bestSquare) const {
    // The scan starts from the largest double below DBL_MAX and takes only
    // strictly smaller distances; key 0 makes that start unbeatable on a tie.
    Query q{p.index, p.x, p.y, std::nextafter(DBL_MAX, 0.0), 0, -1};
    Visit(0, LowerBound(nodes[0].box, p.x, p.y), q);
    bestSquare = q.best;
    return q.bestIndex;
}

} // namespace

void NearestNeighbors(const std::vector<CDatum>& points, std::vector<double>& separation,
                      std::vector<double>& dz, const std::function<void(size_t)>& onPoint) {
    // Points outside the tree (coordinates not finite) keep these.
    separation.assign(points.size(), std::sqrt(std::nextafter(DBL_MAX, 0.0)));
    dz.assign(points.size(), 0.0);
    const NeighborTree tree(points);
    size_t done = 0;
    for (const TreePoint& p : tree.Points()) {
        onPoint(done++);
        double best = 0;
        const int64_t j = tree.Nearest(p, best);
        separation[p.index] = std::sqrt(best);
        if (j >= 0)
            dz[p.index] = std::fabs(points[p.index].z - points[static_cast<size_t>(j)].z);
    }
    while (done < points.size())
        onPoint(done++);
}

} // namespace grd
