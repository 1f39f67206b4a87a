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

constexpr size_t kLeafSize = 8;

struct Node {
    double xMin, xMax, yMin, yMax;
    uint32_t first, last;        // the node's range of the tree order
    uint32_t minIndex, maxIndex; // smallest and largest list index below the node
    int32_t low = -1, high = -1; // children, -1 for a leaf
};

class NeighborTree {
public:
    explicit NeighborTree(const std::vector<CDatum>& points);

    // The nearest neighbour of point i, or -1 when there is none.
    int64_t Nearest(size_t i, double x, double y, double& bestSquare) const;

private:
    int32_t Build(uint32_t first, uint32_t last);
    double LowerBound(const Node& node, double x, double y) const;
    uint64_t KeyLowerBound(const Node& node, size_t i) const;
    uint64_t Key(size_t j, size_t i) const { return j > i ? j - i : n + i - j; }

    struct Query {
        size_t i;
        double x, y;
        double best;
        uint64_t bestKey;
        int64_t bestIndex;
    };
    void Visit(int32_t node, double bound, Query& q) const;
    bool Prune(const Node& node, double bound, const Query& q) const {
        return bound > q.best || (bound == q.best && KeyLowerBound(node, q.i) >= q.bestKey);
    }

    uint64_t n;
    std::vector<uint32_t> order; // list indices of the finite points, in tree order
    std::vector<double> xs, ys;  // their coordinates, in tree order
    std::vector<Node> nodes;
};

NeighborTree::NeighborTree(const std::vector<CDatum>& points) : n(points.size()) {
    for (size_t i = 0; i < points.size(); ++i)
        if (std::isfinite(points[i].x) && std::isfinite(points[i].y))
            order.push_back(static_cast<uint32_t>(i));
    xs.resize(points.size());
    ys.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        xs[i] = points[i].x;
        ys[i] = points[i].y;
    }
    if (!order.empty()) {
        nodes.reserve(2 * order.size() / kLeafSize + 2);
        Build(0, static_cast<uint32_t>(order.size()));
    }
    // From here on the coordinates are read in tree order.
    std::vector<double> treeX(order.size()), treeY(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        treeX[k] = xs[order[k]];
        treeY[k] = ys[order[k]];
    }
    xs.swap(treeX);
    ys.swap(treeY);
}

int32_t NeighborTree::Build(uint32_t first, uint32_t last) {
    Node node{};
    node.first = first;
    node.last = last;
    node.xMin = node.yMin = DBL_MAX;
    node.xMax = node.yMax = -DBL_MAX;
    node.minIndex = UINT32_MAX;
    node.maxIndex = 0;
    for (uint32_t k = first; k < last; ++k) {
        const uint32_t j = order[k];
        node.xMin = std::min(node.xMin, xs[j]);
        node.xMax = std::max(node.xMax, xs[j]);
        node.yMin = std::min(node.yMin, ys[j]);
        node.yMax = std::max(node.yMax, ys[j]);
        node.minIndex = std::min(node.minIndex, j);
        node.maxIndex = std::max(node.maxIndex, j);
    }
    const auto self = static_cast<int32_t>(nodes.size());
    nodes.push_back(node);
    if (last - first <= kLeafSize)
        return self;

    const uint32_t middle = first + (last - first) / 2;
    const std::vector<double>& axis = (node.xMax - node.xMin >= node.yMax - node.yMin) ? xs : ys;
    std::nth_element(
        order.begin() + first, order.begin() + middle, order.begin() + last,
        [&axis](uint32_t a, uint32_t b) { return axis[a] < axis[b] || (axis[a] == axis[b] && a < b); });
    const int32_t low = Build(first, middle);
    const int32_t high = Build(middle, last);
    nodes[static_cast<size_t>(self)].low = low;
    nodes[static_cast<size_t>(self)].high = high;
    return self;
}

// A lower bound of the squared distance from (x, y) to every point of the
// node, computed like the distance itself so that rounding keeps it below.
double NeighborTree::LowerBound(const Node& node, double x, double y) const {
    const double dx = x < node.xMin ? x - node.xMin : (x > node.xMax ? x - node.xMax : 0.0);
    const double dy = y < node.yMin ? y - node.yMin : (y > node.yMax ? y - node.yMax : 0.0);
    return dx * dx + dy * dy;
}

// A lower bound of the tie-break keys of the node's points for query i.
uint64_t NeighborTree::KeyLowerBound(const Node& node, size_t i) const {
    if (node.maxIndex > i)
        return node.minIndex > i ? node.minIndex - i : 1;
    return n + i - node.maxIndex;
}

void NeighborTree::Visit(int32_t index, double bound, Query& q) const {
    const Node& node = nodes[static_cast<size_t>(index)];
    if (Prune(node, bound, q))
        return;
    if (node.low < 0) {
        for (uint32_t k = node.first; k < node.last; ++k) {
            const size_t j = order[k];
            if (j == q.i)
                continue;
            const double dx = q.x - xs[k];
            const double dy = q.y - ys[k];
            const double d2 = dx * dx + dy * dy;
            if (d2 < q.best || (d2 == q.best && Key(j, q.i) < q.bestKey)) {
                q.best = d2;
                q.bestKey = Key(j, q.i);
                q.bestIndex = static_cast<int64_t>(j);
            }
        }
        return;
    }
    const Node& low = nodes[static_cast<size_t>(node.low)];
    const Node& high = nodes[static_cast<size_t>(node.high)];
    const double lowBound = LowerBound(low, q.x, q.y);
    const double highBound = LowerBound(high, q.x, q.y);
    if (lowBound <= highBound) {
        Visit(node.low, lowBound, q);
        Visit(node.high, highBound, q);
    } else {
        Visit(node.high, highBound, q);
        Visit(node.low, lowBound, q);
    }
}

int64_t NeighborTree::Nearest(size_t i, double x, double y, double& bestSquare) const {
    // The scan starts from the largest double below DBL_MAX and takes only
    // strictly smaller distances; key 0 makes that start unbeatable on a tie.
    Query q{i, x, y, std::nextafter(DBL_MAX, 0.0), 0, -1};
    if (!nodes.empty() && std::isfinite(x) && std::isfinite(y))
        Visit(0, LowerBound(nodes[0], x, y), q);
    bestSquare = q.best;
    return q.bestIndex;
}

} // namespace

void NearestNeighbors(const std::vector<CDatum>& points, std::vector<double>& separation,
                      std::vector<double>& dz, const std::function<void(size_t)>& onPoint) {
    NeighborTree tree(points);
    separation.resize(points.size());
    dz.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        onPoint(i);
        double best = 0;
        const int64_t j = tree.Nearest(i, points[i].x, points[i].y, best);
        separation[i] = std::sqrt(best);
        dz[i] = j >= 0 ? std::fabs(points[i].z - points[static_cast<size_t>(j)].z) : 0.0;
    }
}

} // namespace grd
