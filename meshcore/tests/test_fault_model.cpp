// The fault model: exact splitting at crossings, the node topology with its
// wedges and placement, and the reports.
#include <meshcore/Fault.h>
#include <meshcore/FaultModel.h>

#include <gtest/gtest.h>
#include <testkit/ReportRecorder.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace grd;

namespace {

CFaultLines LinesOf(std::vector<std::vector<RPoint>> polylines) {
    CFaultLines lines;
    lines.lines = std::move(polylines);
    return lines;
}

// Keeps the nodes together with the segments they were built from, since the tests compare the
// two, for instance a node's offset with the segments' epsilon.
struct Model {
    CFaultSegments segments;
    CFaultNodes nodes;
};

// The order matters: the nodes are built from the segments that the first step has already split.
// The checks are EXPECT because gtest's ASSERT macros return without a value and so cannot be used
// in a function that returns a Model.
Model Load(std::vector<std::vector<RPoint>> polylines) {
    Model m;
    EXPECT_TRUE(m.segments.Load(LinesOf(std::move(polylines))));
    EXPECT_TRUE(m.nodes.Load(m.segments));
    return m;
}

// Compares each axis on its own, so the tolerance is half the side of a square and not a radius.
bool Near(const RPoint& a, const RPoint& b, double tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

TEST(FaultSegments, SplitsAtCrossingsAndSharedParts) {
    struct Case {
        const char* what;
        std::vector<std::vector<RPoint>> polylines;
        size_t segments;
        size_t vertices;
    };
    // The counts are those after splitting. In the X each segment becomes two, giving 4 pieces,
    // and the crossing joins the 4 ends as fifth vertex. In the collinear overlap the cuts at x =
    // 0, 1, 2, 3 give 3 pieces, the shared one from 1 to 2 counted once. The self-crossing
    // polyline has 3 segments, of which the first and last are cut at (2, 2): 2 + 1 + 2 = 5.
    const Case cases[] = {
        {"an X of two polylines", {{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}}, 4, 5},
        {"a T: one end on the other's interior", {{{0, 0}, {4, 0}}, {{1, 0}, {1, 3}}}, 3, 4},
        {"the same segment twice", {{{0, 0}, {3, 1}}, {{3, 1}, {0, 0}}}, 1, 2},
        {"collinear overlap", {{{0, 0}, {2, 0}}, {{1, 0}, {3, 0}}}, 3, 4},
        {"one contains the other", {{{0, 0}, {4, 4}}, {{1, 1}, {2, 2}}}, 3, 4},
        {"a polyline crossing itself", {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}}, 5, 5},
        {"meeting at an end only", {{{0, 0}, {1, 1}}, {{1, 1}, {2, 0}}}, 2, 3},
        {"all points coincide", {{{1, 1}, {1, 1}, {1, 1}}}, 0, 0},
        {"a single vertex", {{{1, 1}}}, 0, 0},
        {"no polyline", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFaultSegments s;
        ASSERT_TRUE(s.Load(LinesOf(c.polylines)));
        EXPECT_EQ(s.segments.size(), c.segments);
        EXPECT_EQ(s.vertices.size(), c.vertices);
        // The sorted order is a promise to callers: the random test below looks up ends by binary
        // search.
        EXPECT_TRUE(std::is_sorted(s.vertices.begin(), s.vertices.end()));
    }
    CFaultSegments x;
    x.Load(LinesOf({{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}}));
    EXPECT_TRUE(std::any_of(x.vertices.begin(), x.vertices.end(), [](const RPoint& p) {
        return Near(p, {1, 1}, 1e-8);
    })) << "the crossing is a vertex, rounded once onto the lattice";
}

TEST(FaultSegments, EpsilonIsTwoLatticeSteps) {
    CFaultSegments s;
    s.Load(LinesOf({{{-3, 1}, {7, 2}}, {{0, -1}, {1, 5}}}));
    // The box spans 10 in x, from -3 to 7, and 6 in y, from -1 to 5; the larger side sets the
    // step.
    EXPECT_DOUBLE_EQ(s.epsilon, 2 * 10 / 2147483647.0);

    // Without a segment of positive length, nothing is placed and epsilon
    // only doubles.
    CFaultSegments degenerate;
    degenerate.Load(LinesOf({{{2, 2}, {2, 2}}}));
    EXPECT_EQ(degenerate.epsilon, 2 * DBL_MIN);

    std::vector<RSegment> none;
    std::vector<RPoint> vertices{{5, 5}};
    double epsilon = 3;
    // Called directly, the function leaves its in-out arguments alone when there is nothing to
    // split. The doubling of epsilon seen above belongs to Load, not to this function.
    EXPECT_EQ(FindSegmentIntersections(none, vertices, epsilon), 0);
    EXPECT_EQ(vertices.size(), 1u) << "no segment: nothing changes";
    EXPECT_EQ(epsilon, 3);
}

// Random faults: afterwards no two pieces meet other than at a shared end,
// every end is a vertex, and the pieces add up to the input's length.
TEST(FaultSegments, RandomFaultsMeetOnlyAtSharedEnds) {
    // The generator lives outside the loop, so the five rounds continue one sequence and get
    // different faults.
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    for (int round = 0; round < 5; ++round) {
        std::vector<RSegment> segments;
        double length = 0;
        for (int i = 0; i < 40; ++i) {
            segments.emplace_back(u(rng), u(rng), u(rng), u(rng));
            // Summed now, because the call below replaces the segments by their pieces.
            length += segments.back().Length();
        }
        // One that ends on another. (Collinear overlaps are merged only
        // when the lattice keeps them collinear; the table above has them.)
        segments.emplace_back(50, 0, 50, 100);
        // It stops at (50, 60), inside the vertical one. That one runs from y = 0 to y = 100 while
        // the draws stay between these, so the larger side is 100 in every round.
        segments.emplace_back(40, 60, 50, 60);
        length += 100 + 10;

        std::vector<RPoint> vertices;
        double epsilon = 0;
        int count = FindSegmentIntersections(segments, vertices, epsilon);
        ASSERT_EQ(count, static_cast<int>(segments.size()));
        double pieces = 0;
        for (size_t i = 0; i < segments.size(); ++i) {
            const RSegment& s = segments[i];
            pieces += s.Length();
            EXPECT_TRUE(std::binary_search(vertices.begin(), vertices.end(), s.a));
            EXPECT_TRUE(std::binary_search(vertices.begin(), vertices.end(), s.b));
            // With j below i each pair is tested once.
            for (size_t j = 0; j < i; ++j)
                ASSERT_FALSE(s.Intersects(segments[j])) << "pieces " << i << " and " << j << " still meet";
        }
        // One lattice step is about 4.7e-8 here, so the bound allows some 200 steps of rounding,
        // summed over all the pieces.
        EXPECT_NEAR(pieces, length, 1e-5);
        EXPECT_DOUBLE_EQ(epsilon, 100.0 / 2147483647.0) << "one lattice step across the larger side, 100";
    }
}

TEST(FaultNodes, SingleStraightFault) {
    Model m = Load({{{0, 0}, {10, 0}}});
    ASSERT_EQ(m.nodes.Size(), 2u);
    const double eps = 20 / 2147483647.0;
    EXPECT_DOUBLE_EQ(m.segments.epsilon, eps);
    for (int i = 0; i < 2; ++i) {
        const CFaultNode& n = m.nodes[i];
        // With only two nodes, both sides of either lead to the other; 1 - i swaps 0 and 1.
        EXPECT_EQ(n.sideA, &m.nodes.nodes[1 - i]);
        EXPECT_EQ(n.sideB, &m.nodes.nodes[1 - i]);
        EXPECT_FALSE(n.IsConvex());
    }
    // Each node sits epsilon beyond its end, about 9.3e-9, so the tolerance must be far smaller to
    // see the shift. At x = 10 doubles are about 1.8e-15 apart, hence the wider 1e-13 there.
    EXPECT_NEAR(m.nodes[0].point.x, -eps, 1e-15);
    EXPECT_NEAR(m.nodes[0].point.y, 0, 1e-15);
    EXPECT_NEAR(m.nodes[1].point.x, 10 + eps, 1e-13);
    EXPECT_NEAR(m.nodes[1].point.y, 0, 1e-15);
    EXPECT_TRUE(m.nodes.IsValid());
    // A free end's wedge is the whole turn, but not its own point.
    EXPECT_TRUE(m.nodes[0].Contains({5, 5}));
    EXPECT_TRUE(m.nodes[0].Contains({5, -5}));
    EXPECT_FALSE(m.nodes[0].Contains(m.nodes[0].point));
}

TEST(FaultNodes, RightAngleTurnHasOneConvexCorner) {
    // East, then north: the 90 degree corner lies north-west of (10, 0).
    Model m = Load({{{0, 0}, {10, 0}, {10, 10}}});
    // One node at each free end and one for each of the two wedges at the corner.
    ASSERT_EQ(m.nodes.Size(), 4u);
    ASSERT_TRUE(m.nodes.IsValid());
    int convex = 0;
    for (int i : {1, 2}) { // the two nodes at (10, 0)
        const CFaultNode& n = m.nodes[i];
        ASSERT_TRUE(Near(n.point, {10, 0}, 1e-7));
        if (n.IsConvex()) {
            ++convex;
            // Each node is shifted into its own wedge, so strict comparisons with the corner tell
            // the two apart: this one lies to the north-west, the other to the south-east.
            EXPECT_LT(n.point.x, 10);
            EXPECT_GT(n.point.y, 0);
            EXPECT_TRUE(n.Contains({5, 5}));
            EXPECT_FALSE(n.Contains({15, -5}));
            EXPECT_FALSE(n.Contains({5, -5}));
        } else {
            EXPECT_GT(n.point.x, 10);
            EXPECT_LT(n.point.y, 0);
            // The wide wedge takes the other three quarters around (10, 0): south-east, south-west
            // and north-east, but not the north-west one that holds (5, 5).
            EXPECT_TRUE(n.Contains({15, -5}));
            EXPECT_TRUE(n.Contains({5, -5}));
            EXPECT_TRUE(n.Contains({15, 5}));
            EXPECT_FALSE(n.Contains({5, 5}));
        }
    }
    // Without this, two nodes on the same side of the corner would both pass their branch.
    EXPECT_EQ(convex, 1);

    testkit::ReportRecorder report;
    m.nodes.Report(report);
    std::vector<std::string> lines = report.Lines();
    int left = 0, right = 0;
    for (const std::string& line : lines) {
        // Each match adds 1. The convex corner is the L; the wide corner and the two free ends are
        // the three R.
        left += line.find("\tL\t") != std::string::npos;
        right += line.find("\tR\t") != std::string::npos;
    }
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 3);
}

TEST(FaultNodes, CrossingHasFourConvexCorners) {
    Model m = Load({{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}});
    // Four free ends and four wedges at the crossing.
    ASSERT_EQ(m.nodes.Size(), 8u);
    ASSERT_TRUE(m.nodes.IsValid());
    int atCrossing = 0;
    for (const CFaultNode& n : m.nodes.nodes) {
        if (!Near(n.point, {1, 1}, 1e-6))
            continue;
        ++atCrossing;
        EXPECT_TRUE(n.IsConvex()) << "each corner at the crossing is a quarter turn";
    }
    EXPECT_EQ(atCrossing, 4);
    // The four corner nodes lie in the four quarters around the crossing.
    int north = 0, east = 0;
    for (const CFaultNode& n : m.nodes.nodes)
        if (Near(n.point, {1, 1}, 1e-6)) {
            // A node counts as north only if it is farther above the crossing than it is to either
            // side, so one in the east or west quarter does not pass; east is tested likewise.
            north += n.point.y > 1 && std::fabs(n.point.x - 1) < n.point.y - 1;
            east += n.point.x > 1 && std::fabs(n.point.y - 1) < n.point.x - 1;
        }
    EXPECT_EQ(north, 1);
    EXPECT_EQ(east, 1);
}

TEST(FaultNodes, CopiesPointIntoThemselves) {
    Model m = Load({{{0, 0}, {10, 0}, {10, 10}}});
    // The sides are pointers to other nodes, so a copy must turn them towards its own array. They
    // are compared by index below, because the addresses differ between the arrays.
    CFaultNodes copy = m.nodes;
    for (size_t i = 0; i < copy.Size(); ++i) {
        EXPECT_EQ(copy.IndexOf(copy[i].sideA), m.nodes.IndexOf(m.nodes[i].sideA));
        EXPECT_EQ(copy.IndexOf(copy[i].sideB), m.nodes.IndexOf(m.nodes[i].sideB));
        EXPECT_NE(copy.IndexOf(copy[i].sideA), -1) << "sides point into the copy";
    }
    // Assignment is checked apart from copy construction, here onto an empty object; index 3 is
    // the last of the four nodes.
    CFaultNodes assigned;
    assigned = copy;
    EXPECT_EQ(assigned.IndexOf(assigned[3].sideB), m.nodes.IndexOf(m.nodes[3].sideB));
    EXPECT_TRUE(assigned.IsValid());
}

TEST(FaultNodes, SidePredicates) {
    struct Case {
        RPoint p0, p1, p2;
        bool right, left;
        const char* what;
    };
    // The side is that seen from p1 looking towards p2. In the first row p2 - p1 is (-2, 0) and p0
    // - p1 is (-1, -1); their cross product is 2, positive, so left. For collinear points both
    // answers are false unless p2 lies between the others; then p0 is left if it has the smaller
    // x, or on a vertical line the larger y, and right otherwise.
    const Case cases[] = {
        {{1, -1}, {2, 0}, {0, 0}, false, true, "south of the line from p1 west to p2: its left"},
        {{1, 1}, {2, 0}, {0, 0}, true, false, "north of it: its right"},
        {{3, 0}, {2, 0}, {0, 0}, false, false, "collinear beyond p1"},
        {{1, 0}, {2, 0}, {0, 0}, false, false, "collinear between"},
        {{-1, 0}, {2, 0}, {0, 0}, false, true, "collinear behind p2, left of p1"},
        {{5, 0}, {2, 0}, {4, 0}, true, false, "collinear, p2 between"},
        {{0, 5}, {0, 2}, {0, 4}, false, true, "vertical, p2 between, p0 above"},
        {{0, 1}, {0, 4}, {0, 2}, true, false, "vertical, p2 between, p0 below"},
        {{0, 1}, {0, 2}, {0, 4}, false, false, "vertical, p0 beyond p1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsRightOf(c.p0, c.p1, c.p2), c.right) << c.what;
        EXPECT_EQ(IsLeftOf(c.p0, c.p1, c.p2), c.left) << c.what;
    }
}

TEST(FaultModel, Reports) {
    CFaults faults;
    faults.lines = {{{0, 0}, {10, 0}}};
    // Goes through the conversion from CFaults, which LinesOf bypasses by filling the polylines
    // directly.
    CFaultLines lines(faults);
    Model m = Load(lines.lines);
    testkit::ReportRecorder report;
    lines.Report(report);
    m.segments.Report(report);
    m.nodes.Report(report);
    std::vector<std::string> text = report.Lines();
    // Matches whole lines anywhere in the three reports, so their order is not checked.
    auto has = [&](const std::string& line) {
        return std::find(text.begin(), text.end(), line) != text.end();
    };
    // rfind from position 0 can match only at the start of the line.
    auto starts = [&](const std::string& prefix) {
        return std::any_of(text.begin(), text.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("Faults"));
    EXPECT_TRUE(has("Fault [0]"));
    EXPECT_TRUE(has("\t10\t0"));
    EXPECT_TRUE(has("Segments"));
    EXPECT_TRUE(has("[0]\t0\t0\t10\t0"));
    // Twice 10 / 2147483647, printed with six significant digits.
    EXPECT_TRUE(has("Epsilon = 9.31323E-09"));
    EXPECT_TRUE(has("Nodes"));
    // The nodes sit epsilon beyond the ends; their y is off 0 by epsilon
    // times the sine of pi, which is not exactly 0.
    EXPECT_TRUE(starts("[0]\t1\t1\tR\t(-9.31323E-09,"));
    // At six digits 10 plus epsilon prints as plain 10. The two numbers after the index name the
    // nodes on either side, here node 0 twice.
    EXPECT_TRUE(starts("[1]\t0\t0\tR\t(10,"));
}

} // namespace
