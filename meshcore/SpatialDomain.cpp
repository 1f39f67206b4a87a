/*
 * Measures how far apart two points are when straight lines may not cross faults, with paths
 * bending at fault nodes. Build turns the lines into segments, nodes and a crossing tree, fills a
 * packed triangular matrix with the direct distances between linked or mutually visible nodes,
 * then lowers those entries in place to shortest path lengths. Distance needs that finished
 * matrix: for a blocked pair it joins each point to the nodes it sees and looks up the stretch
 * between. Its two reach lists are members reused by every call, so calls on one object must not
 * overlap.
 */
#include <meshcore/GrdReport.h>
#include <meshcore/SpatialDomain.h>

#include "NodePaths.h"
#include "Utility.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <queue>
#include <unistd.h>
#include <utility>

namespace grd {

namespace {

const char kBuildCaption[] = "正在初始化断层拓扑和地形改正， 请耐心等待.......";
const char kDirectCaption[] = "正在初始化内部节点距离， 请等待 ........";
const char kPathsCaption[] = "正在计算内部节点最短路径， 请耐心等待......";

// Up to this many nodes the shortest paths come from Floyd and Warshall's
// relaxation (n^3 steps); beyond it from one Dijkstra search per node over
// the visibility graph, whose edges are few where faults block the view.
constexpr int kFloydWarshallLimit = 1024;

// The node distances may take at most half the machine's memory: beyond
// that the build reports exhausted memory rather than let the system fail.
size_t MatrixByteLimit() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // A failed sysconf gives -1, which is taken as no limit at all.
    if (pages <= 0 || pageSize <= 0)
        return SIZE_MAX;
    // For 16 GiB the limit is 8 GiB, or 2^30 doubles, which the packed triangle reaches at 46340
    // nodes.
    return static_cast<size_t>(pages) / 2 * static_cast<size_t>(pageSize);
}

} // namespace

// Position in the packed lower triangle, the same for (i, j) and (j, i): (1, 3) is swapped to (3,
// 1) and gives 3 * 4 / 2 + 1 = 7. The product is formed in size_t because it would overflow a
// 32-bit int from i = 46341 on.
size_t CSpatialDomain::Index(int i, int j) {
    if (i < j)
        std::swap(i, j);
    return static_cast<size_t>(i) * (static_cast<size_t>(i) + 1) / 2 + static_cast<size_t>(j);
}

double CSpatialDomain::NodeDistance(int i, int j) const {
    return matrix[Index(i, j)];
}

bool CSpatialDomain::Sees(const CFaultNode& node, const RPoint& p) const {
    return node.Contains(p) && !tree.Crosses(node.point, p);
}

// Stricter than Sees: each node must contain the other's point, and the tree is asked about
// crossings only once both do.
bool CSpatialDomain::SeeEachOther(int i, int j) const {
    const CFaultNode& m = nodes.nodes[i];
    const CFaultNode& n = nodes.nodes[j];
    return m.Contains(n.point) && n.Contains(m.point) && !tree.Crosses(m.point, n.point);
}

bool CSpatialDomain::Build(const CAnisotropy& newMetric, const CFaultLines& newLines) {
    CProgress progress(kBuildCaption, 3);
    metric = newMetric;
    lines = newLines;
    if (lines.IsEmpty())
        return true;
    try {
        // The order matters, since nodes and tree are both made from the loaded segments.
        if (!segments.Load(lines) || !nodes.Load(segments) || !tree.Create(segments))
            return false;
        const size_t n = nodes.Size();
        const size_t entries = n * (n + 1) / 2;
        // Dividing the limit, rather than multiplying entries by the size of a double, keeps the
        // test free of overflow. Throwing here sends an oversized matrix down the same path as a
        // failed allocation.
        if (entries > MatrixByteLimit() / sizeof(double))
            throw std::bad_alloc();
        nodeCount = static_cast<int>(n);
        // A reach list holds at most one entry per node, so this capacity spares the queries any
        // reallocation.
        reachA.reserve(n);
        reachB.reserve(n);
        matrix.resize(entries);
        if (!ComputeDirectDistances(progress))
            return false;
        return ComputeShortestPaths(progress);
    } catch (const std::bad_alloc&) {
        // With a count of zero the loops over nodes do not run, so nothing indexes the emptied
        // matrix.
        nodeCount = 0;
        matrix.clear();
        return GRD_REPORT_ERROR(kErrNoMemory);
    }
}

bool CSpatialDomain::ComputeDirectDistances(CProgress& progress) {
    progress.SetText(kDirectCaption);
    progress.Start();
    for (int i = 0; i < nodeCount; ++i) {
        if (!progress.SetProgress(i, nodeCount))
            return false;
        const CFaultNode& ni = nodes.nodes[i];
        D(i, i) = 0;
        for (int j = 0; j < i; ++j) {
            const CFaultNode* nj = &nodes.nodes[j];
            // Nodes joined by a side are linked even if the visibility test fails. The match is by
            // address, so nodes.nodes must keep its elements where the side pointers aim, and only
            // the links of the higher-numbered node are looked at.
            bool linked = ni.sideA == nj || ni.sideB == nj || SeeEachOther(i, j);
            D(i, j) = linked ? metric.Distance(ni.point, nj->point) : kLargeValue;
        }
    }
    return true;
}

// Floyd and Warshall over the lower triangle in place. A pair through k with
// no path (the large value) cannot lower an entry, since every entry is at
// most the large value, so the inner loops need no test.
bool FloydWarshallPaths(std::vector<double>& m, int n, CProgress& progress) {
    auto row = [&m](int i) { return m.data() + static_cast<size_t>(i) * (static_cast<size_t>(i) + 1) / 2; };
    for (int k = 0; k < n; ++k) {
        if (!progress.SetProgress(k, n))
            return false;
        const double* rowK = row(k);
        for (int i = 0; i < n; ++i) {
            if (i == k)
                continue;
            // Only the lower triangle exists, so the distance between i and k is in row i when i >
            // k and in row k otherwise. Row and column k stay unchanged during round k, because i
            // == k and j == k are both skipped, which is what makes working in place sound.
            const double dik = i > k ? row(i)[k] : rowK[i];
            if (dik == kLargeValue)
                continue;
            double* rowI = row(i);
            const int below = std::min(i, k);
            for (int j = 0; j < below; ++j)
                rowI[j] = std::min(rowI[j], dik + rowK[j]);
            // For j above k the entry sits in row j, column k, so this half strides through the
            // rows while the loop before it reads row k straight along.
            for (int j = k + 1; j < i; ++j)
                rowI[j] = std::min(rowI[j], dik + row(j)[k]);
        }
    }
    return true;
}

// One Dijkstra search per node i over the graph of the direct distances,
// stopped once every node below i is settled, fills row i of the triangle.
bool DijkstraPaths(std::vector<double>& m, int n, CProgress& progress) {
    auto row = [&m](int i) { return m.data() + static_cast<size_t>(i) * (static_cast<size_t>(i) + 1) / 2; };
    // The edges in compressed rows, both directions.
    std::vector<int> degree(n, 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (row(i)[j] != kLargeValue) {
                ++degree[i];
                ++degree[j];
            }
    std::vector<size_t> start(static_cast<size_t>(n) + 1, 0);
    // Prefix sums: degrees 2, 1, 1 give starts 0, 2, 3, 4, and the edges of node u lie from
    // start[u] up to start[u + 1].
    for (int i = 0; i < n; ++i)
        start[i + 1] = start[i] + static_cast<size_t>(degree[i]);
    std::vector<int> to(start[n]);
    std::vector<double> weight(start[n]);
    // The next free slot of each node. The edges are copied out of the matrix before any search,
    // so the searches can overwrite its rows with path lengths.
    std::vector<size_t> fill(start.begin(), start.end() - 1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (double w = row(i)[j]; w != kLargeValue) {
                to[fill[i]] = j;
                weight[fill[i]++] = w;
                to[fill[j]] = i;
                weight[fill[j]++] = w;
            }

    using Item = std::pair<double, int>;
    std::vector<double> dist(n, kLargeValue);
    std::vector<char> settled(n, 0);
    std::vector<int> touched;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (int source = 0; source < n; ++source) {
        if (!progress.SetProgress(source, n))
            return false;
        // Resets only what the previous search reached, which is cheaper than clearing all n
        // entries when faults split the graph into small parts.
        for (int v : touched) {
            dist[v] = kLargeValue;
            settled[v] = 0;
        }
        touched.clear();
        queue = {};
        dist[source] = 0;
        touched.push_back(source);
        queue.push({0.0, source});
        int below = source; // nodes below the source still to settle
        while (!queue.empty() && below > 0) {
            auto [d, u] = queue.top();
            queue.pop();
            // A node is queued again whenever its distance drops, and the outdated entries are
            // discarded here.
            if (settled[u])
                continue;
            settled[u] = 1;
            if (u < source)
                --below;
            for (size_t e = start[u]; e < start[u + 1]; ++e) {
                int v = to[e];
                double candidate = d + weight[e];
                // A settled node is never nearer by way of u.
                if (candidate < dist[v]) {
                    if (dist[v] == kLargeValue)
                        touched.push_back(v);
                    dist[v] = candidate;
                    queue.push({candidate, v});
                }
            }
        }
        double* r = row(source);
        // Nodes the search could not reach still hold the large value. Those above the source may
        // hold unfinished distances, but they are not read.
        for (int j = 0; j < source; ++j)
            r[j] = dist[j];
    }
    return true;
}

bool CSpatialDomain::ComputeShortestPaths(CProgress& progress) {
    progress.SetText(kPathsCaption);
    progress.Start();
    if (nodeCount <= kFloydWarshallLimit)
        return FloydWarshallPaths(matrix, nodeCount, progress);
    return DijkstraPaths(matrix, nodeCount, progress);
}

// Lists the non-convex nodes that see p, nearest first. Distance relies on that order to stop
// early.
void CSpatialDomain::FillReach(const RPoint& p, std::vector<Reach>& reach) const {
    reach.clear();
    for (int k = 0; k < nodeCount; ++k) {
        const CFaultNode& node = nodes.nodes[k];
        if (!node.IsConvex() && Sees(node, p))
            reach.push_back({k, metric.Distance(node.point, p)});
    }
    std::sort(reach.begin(), reach.end(),
              [](const Reach& a, const Reach& b) { return a.distance < b.distance; });
}

// Returns a squared distance on both branches, or the large value if no path exists. If p is 3 and
// q is 4 from the same node, the matrix adds 0 and the result is 49.
double CSpatialDomain::Distance(const RPoint& p, const RPoint& q) {
    if (IsVisible(p, q))
        return metric.Distance2(p, q);
    FillReach(p, reachA);
    FillReach(q, reachB);
    double best = kLargeValue;
    for (const Reach& a : reachA) {
        // No later node can help, as the lists ascend and the remaining parts of a path are not
        // negative. With best = 10, a = 6 and b = 4 already end the inner loop before the matrix
        // is read.
        if (a.distance >= best)
            break;
        for (const Reach& b : reachB) {
            double s = a.distance + b.distance;
            if (s >= best)
                break;
            s += matrix[Index(a.node, b.node)];
            if (s < best)
                best = s;
        }
    }
    return best == kLargeValue ? kLargeValue : best * best;
}

void CSpatialDomain::Report(CGrdReport& report) const {
    report.SetTabSpacing(10, 10, 20);
    report.Write("\n\n");
    report.Heading(1, "Spatial Domain Report");
    lines.Report(report);
    segments.Report(report);
    nodes.Report(report);
    tree.Report(report);

    report.Write("\n");
    report.Heading(2, "Domain Distance Matrix");
    report.SetTabSpacing(8, 30);
    // Prints the triangle with its diagonal, one row per node, and the column numbers underneath.
    for (int i = 0; i < nodeCount; ++i) {
        report.Printf("%d\t", i);
        for (int j = 0; j <= i; ++j) {
            double d = matrix[Index(i, j)];
            if (d == kLargeValue)
                report.Write("inf\t");
            else
                report.Printf("%.3lf\t", d);
        }
        report.Write("\n");
    }
    report.Write("\t");
    for (int j = 0; j < nodeCount; ++j)
        report.Printf("%d\t", j);
    report.Write("\n\n");
}

} // namespace grd
