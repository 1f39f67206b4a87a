// Fault-aware distances on small hand-made layouts whose answers are known,
// the report, cancel, and the two all-pairs path searches against each other.
#include "NodePaths.h"
#include "Utility.h"

#include <meshcore/Fault.h>
#include <meshcore/SpatialDomain.h>

#include <gtest/gtest.h>
#include <testkit/GrdRecorder.h>
#include <testkit/ReportRecorder.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace grd;

namespace {

CFaultLines LinesOf(std::vector<std::vector<RPoint>> polylines) {
    CFaultLines lines;
    lines.lines = std::move(polylines);
    return lines;
}

CSpatialDomain Built(std::vector<std::vector<RPoint>> polylines, const CAnisotropy& metric = CAnisotropy()) {
    CSpatialDomain domain;
    EXPECT_TRUE(domain.Build(metric, LinesOf(std::move(polylines))));
    return domain;
}

TEST(SpatialDomain, WithoutFaultsDistanceIsTheMetric) {
    CSpatialDomain plain;
    EXPECT_EQ(plain.Distance({1, 2}, {4, 6}), 25);
    CAnisotropy metric(90, 2);
    CSpatialDomain domain;
    ASSERT_TRUE(domain.Build(metric, CFaultLines(CFaults())));
    EXPECT_EQ(domain.NodeCount(), 0);
    EXPECT_TRUE(domain.IsVisible({0, 0}, {100, 100}));
    EXPECT_DOUBLE_EQ(domain.Distance({0, 0}, {3, 0}), metric.Distance2({0, 0}, {3, 0}));
    EXPECT_NEAR(domain.Distance({0, 0}, {3, 0}), 36, 1e-12);
}

TEST(SpatialDomain, AroundASingleFault) {
    CSpatialDomain domain = Built({{{0, 0}, {10, 0}}});
    EXPECT_FALSE(domain.IsVisible({5, 1}, {5, -1}));
    EXPECT_NEAR(domain.Distance({5, 1}, {5, -1}), 104, 1e-6) << "(2 sqrt(26))^2 round either end";
    EXPECT_EQ(domain.Distance({5, 1}, {6, 1}), 1) << "a visible pair is measured directly";
    // Off-centre: round the nearer end.
    double nearer = std::hypot(2.0, 1.0) + std::hypot(2.0, 3.0);
    EXPECT_NEAR(domain.Distance({2, 1}, {2, -3}), nearer * nearer, 1e-6);
}

TEST(SpatialDomain, AnisotropicPathRoundAFault) {
    CAnisotropy metric(30, 2);
    CSpatialDomain domain = Built({{{0, 0}, {10, 0}}}, metric);
    RPoint p(4, 2), q(3, -1), ends[] = {{0, 0}, {10, 0}};
    double best = 1e300;
    for (const RPoint& e : ends)
        best = std::min(best, metric.Distance(p, e) + metric.Distance(e, q));
    EXPECT_NEAR(domain.Distance(p, q), best * best, 1e-6);
}

TEST(SpatialDomain, WallsWithCorners) {
    // An L: the short way round is the free end at the origin, not the
    // corner, which belongs to the wall.
    CSpatialDomain l = Built({{{0, 0}, {10, 0}, {10, 10}}});
    double viaOrigin = std::sqrt(26.0) + std::sqrt(122.0);
    EXPECT_NEAR(l.Distance({5, 1}, {11, -1}), viaOrigin * viaOrigin, 1e-5);

    // A C open to the east: from inside to a point west of it the path
    // leaves by an open end and bends once more round the outer corner.
    CSpatialDomain c = Built({{{10, 10}, {0, 10}, {0, 0}, {10, 0}}});
    double twoBends = std::sqrt(50.0) + 10 + std::sqrt(50.0);
    EXPECT_NEAR(c.Distance({5, 5}, {-5, 5}), twoBends * twoBends, 1e-5);
    EXPECT_NEAR(c.Distance({-5, 5}, {5, 5}), twoBends * twoBends, 1e-5) << "symmetric";
}

TEST(SpatialDomain, UnreachablePoints) {
    // A closed square: no path leads through the wall.
    CSpatialDomain box = Built({{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}});
    EXPECT_EQ(box.Distance({5, 5}, {20, 5}), kLargeValue);
    EXPECT_EQ(box.Distance({20, 5}, {5, 5}), kLargeValue);
    EXPECT_EQ(box.Distance({2, 2}, {8, 8}), 72) << "inside to inside is direct";
    double round =
        std::hypot(10.0, 5.0) + 10 + std::hypot(5.0, 5.0); // over a corner, along a side, off the next
    EXPECT_NEAR(box.Distance({20, 5}, {-5, 5}), round * round, 1e-5);

    // A point on a fault's end is seen from nowhere and sees no node.
    CSpatialDomain single = Built({{{0, 0}, {10, 0}}});
    EXPECT_FALSE(single.IsVisible({0, 0}, {-5, 5}));
    EXPECT_EQ(single.Distance({0, 0}, {-5, 5}), kLargeValue);
    EXPECT_EQ(single.Distance({20, 20}, {0, 0}), kLargeValue);
}

TEST(SpatialDomain, ReportShowsTheMatrix) {
    CSpatialDomain box = Built({{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}});
    ASSERT_EQ(box.NodeCount(), 8);
    testkit::ReportRecorder report;
    box.Report(report);
    const std::string& text = report.Text();
    for (const char* heading :
         {"Spatial Domain Report", "Faults", "Segments", "Nodes", "Fault Tree", "Domain Distance Matrix"})
        EXPECT_NE(text.find(heading), std::string::npos) << heading;
    EXPECT_NE(text.find("inf\t"), std::string::npos) << "inner and outer nodes have no path";
    EXPECT_NE(text.find("\n7\t"), std::string::npos) << "a row per node";
    EXPECT_NE(text.find("\n\t0\t1\t2\t3\t4\t5\t6\t7\t\n"), std::string::npos) << "the column numbers";
    EXPECT_NE(text.find("0.000\t\n"), std::string::npos) << "the diagonal ends each row";
}

TEST(SpatialDomain, CopyAnswersAlike) {
    CSpatialDomain domain = Built({{{0, 0}, {10, 0}, {10, 10}}});
    CSpatialDomain copy = domain;
    EXPECT_EQ(copy.Distance({5, 1}, {11, -1}), domain.Distance({5, 1}, {11, -1}));
    EXPECT_TRUE(copy.Nodes().IsValid());
    EXPECT_EQ(copy.Nodes().IndexOf(copy.Nodes()[0].sideA), domain.Nodes().IndexOf(domain.Nodes()[0].sideA));
}

TEST(SpatialDomain, CancelInEveryPhase) {
    // Polls: the tree's merges (3 for four segments), then one per node for
    // the direct distances and one per node for the paths.
    for (int at : {1, 3, 4, 11, 12, 19}) {
        SCOPED_TRACE(at);
        testkit::GrdRecorder recorder;
        recorder.CancelAtPoll(at);
        CSpatialDomain domain;
        EXPECT_FALSE(domain.Build(CAnisotropy(), LinesOf({{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}})));
        EXPECT_TRUE(recorder.Of(kGrdError).empty());
    }
    testkit::GrdRecorder recorder;
    CSpatialDomain domain;
    ASSERT_TRUE(domain.Build(CAnisotropy(), LinesOf({{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}})));
    std::vector<testkit::GrdMessageRecord> captions = recorder.Of(kGrdText);
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[0].text, "正在初始化内部节点距离， 请等待 ........");
    EXPECT_EQ(captions[1].text, "正在计算内部节点最短路径， 请耐心等待......");
}

// Random graphs with no edge, some and many, and parts that are not joined:
// both searches find the same shortest distances.
TEST(NodePaths, FloydWarshallAndDijkstraAgree) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (double density : {0.0, 0.02, 0.1, 0.6}) {
        SCOPED_TRACE(density);
        const int n = 120;
        std::vector<double> m(n * (n + 1) / 2, kLargeValue);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) {
                bool sameHalf = (i < n / 2) == (j < n / 2);
                if (i == j)
                    m[i * (i + 1) / 2 + j] = 0;
                else if (sameHalf && u(rng) < density)
                    m[i * (i + 1) / 2 + j] = 1 + 100 * u(rng);
            }
        std::vector<double> floyd = m, dijkstra = m;
        CProgress progress("paths");
        ASSERT_TRUE(FloydWarshallPaths(floyd, n, progress));
        ASSERT_TRUE(DijkstraPaths(dijkstra, n, progress));
        for (size_t k = 0; k < m.size(); ++k) {
            if (floyd[k] == kLargeValue) {
                ASSERT_EQ(dijkstra[k], kLargeValue) << k;
                continue;
            }
            ASSERT_NEAR(dijkstra[k], floyd[k], 1e-12 * floyd[k]) << k;
            ASSERT_LE(floyd[k], m[k]);
        }
        EXPECT_EQ(floyd[(n - 1) * n / 2 + 0], kLargeValue) << "the two halves stay apart";
    }
}

} // namespace
