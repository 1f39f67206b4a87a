// The fault tree: crossing queries, the greedy build (against a plain
// all-pairs rendering of the same rule), copies and cancel.
#include <meshcore/FaultModel.h>
#include <meshcore/FaultTree.h>

#include <gtest/gtest.h>
#include <testkit/GrdRecorder.h>
#include <testkit/ReportRecorder.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace grd;

namespace {

// Builds fault trees from short segment lists and checks them from two sides: the yes or no
// answers of Crosses, and the text of Report, which lays open the node numbers, the child links
// and the boxes. The expected text is a literal for small trees and comes from PlainGreedyReport
// for larger ones, so numbering and tie-breaking count as behavior here. The last tests change or
// cancel a build and then query again to see which nodes a tree still holds.
CFaultSegments SegmentsOf(std::vector<RSegment> list) {
    CFaultSegments s;
    s.segments = std::move(list);
    return s;
}

std::string ReportOf(const CFaultTree& tree) {
    testkit::ReportRecorder report;
    tree.Report(report);
    return report.Text();
}

TEST(FaultTree, CrossingQueries) {
    CFaultTree tree;
    ASSERT_TRUE(tree.Create(SegmentsOf({{0, 0, 10, 0}, {20, -5, 20, 5}})));
    struct Case {
        RPoint p, q;
        bool crosses;
        const char* what;
    };
    // The faults are y = 0 for x from 0 to 10, and x = 20 for y from -5 to 5. Touching counts as
    // crossing, at an end or inside. The last case passes y = 0 at x = 15, in the gap between
    // them.
    const Case cases[] = {
        {{5, 1}, {5, -1}, true, "straight across"},
        {{0, 0}, {-5, 5}, true, "starts at a fault end, leading away"},
        {{-5, 5}, {10, 0}, true, "ends at a fault end"},
        {{5, 1}, {6, 2}, false, "same side, not touching"},
        {{5, 0}, {5, 5}, true, "starts on the interior"},
        {{-5, 0}, {-1, 0}, false, "on the fault's line, short of it"},
        {{15, 0}, {25, 0}, true, "across the second fault"},
        {{11, -1}, {19, 1}, false, "between the faults"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tree.Crosses(c.p, c.q), c.crosses) << c.what;
        EXPECT_EQ(tree.Crosses(c.q, c.p), c.crosses) << c.what << ", reversed";
    }
    // A tree that was never created must answer queries too, and creating it from no segments
    // succeeds, leaving it empty with just the report heading.
    CFaultTree empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.Crosses({0, 0}, {1, 1}));
    ASSERT_TRUE(empty.Create(SegmentsOf({})));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(ReportOf(empty), "\nFault Tree\n");
}

TEST(FaultTree, ShapeOfSmallBuilds) {
    CFaultTree one;
    ASSERT_TRUE(one.Create(SegmentsOf({{0, 0, 10, 0}})));
    EXPECT_EQ(ReportOf(one), "\nFault Tree\n[0]\tL\t0\t0\t10\t0\n");

    // Two close parallel segments and one far away: the close ones merge
    // first, the later of the pair on the left.
    CFaultTree three;
    // The boxes of segments 0 and 2 join to 1 by 1, cost 2, against 101 for 0 with 1 and 100 for 2
    // with 1. Their branch gets number 3 and goes to the end of the list, so it is the later one,
    // and the left child, in the next merge.
    ASSERT_TRUE(three.Create(SegmentsOf({{0, 0, 0, 1}, {100, 0, 100, 1}, {1, 0, 1, 1}})));
    EXPECT_EQ(ReportOf(three), "\nFault Tree\n"
                               "[4]\tB\t[3]\t[1]\t0\t1\t100\t0\n"
                               "[3]\tB\t[2]\t[0]\t0\t1\t1\t0\n"
                               "[2]\tL\t1\t0\t1\t1\n"
                               "[0]\tL\t0\t0\t0\t1\n"
                               "[1]\tL\t100\t0\t100\t1\n");
}

// The build rule written out plainly: all pairs of the list looked at for
// every merge. Returns the report lines the tree must give.
std::string PlainGreedyReport(const std::vector<RSegment>& segments) {
    struct Node {
        int id;
        RRect box;
        int left = -1, right = -1; // node numbers; -1 for a leaf
        RSegment segment;
    };
    std::vector<Node> nodes;
    std::vector<int> list;
    for (const RSegment& s : segments) {
        // The list holds the numbers of nodes not merged yet. A leaf's number is its segment's
        // place in the input.
        list.push_back(static_cast<int>(nodes.size()));
        nodes.push_back({static_cast<int>(nodes.size()), RRect(s), -1, -1, s});
    }
    while (list.size() >= 2) {
        size_t bestA = 0, bestB = 0;
        double best = 0;
        bool found = false;
        // As b stays below a, a is the later of the pair. With the strict comparison below, the
        // first pair found wins a tie: the lowest a, then the lowest b.
        for (size_t a = 0; a < list.size(); ++a)
            for (size_t b = 0; b < a; ++b) {
                RRect u = nodes[list[a]].box | nodes[list[b]].box;
                double cost = u.Width() + u.Height();
                if (!found || cost < best) {
                    found = true;
                    best = cost;
                    bestA = a;
                    bestB = b;
                }
            }
        Node branch{static_cast<int>(nodes.size()),
                    nodes[list[bestA]].box | nodes[list[bestB]].box,
                    list[bestA],
                    list[bestB],
                    {}};
        // bestA goes first: it is the larger index, so bestB still names the same entry
        // afterwards. Erasing keeps the order of the rest, on which later ties depend.
        list.erase(list.begin() + static_cast<long>(bestA));
        list.erase(list.begin() + static_cast<long>(bestB));
        list.push_back(branch.id);
        nodes.push_back(branch);
    }
    std::string text = "\nFault Tree\n";
    char line[256];
    std::vector<int> stack;
    if (!list.empty())
        stack.push_back(list[0]);
    while (!stack.empty()) {
        const Node& n = nodes[stack.back()];
        stack.pop_back();
        if (n.left < 0) {
            std::snprintf(line, sizeof line, "[%d]\tL\t%G\t%G\t%G\t%G\n", n.id, n.segment.a.x, n.segment.a.y,
                          n.segment.b.x, n.segment.b.y);
        } else {
            // A branch prints its box as xMin, yMax, xMax, yMin, not in the order of a leaf's two
            // end points.
            std::snprintf(line, sizeof line, "[%d]\tB\t[%d]\t[%d]\t%G\t%G\t%G\t%G\n", n.id, n.left, n.right,
                          n.box.xMin, n.box.yMax, n.box.xMax, n.box.yMin);
            // The right child is pushed first so that the left one is popped first, which prints a
            // node, its left subtree, then its right.
            stack.push_back(n.right);
            stack.push_back(n.left);
        }
        text += line;
    }
    return text;
}

TEST(FaultTree, GreedyBuildMatchesThePlainRule) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> u(0.0, 50.0);
    std::vector<std::vector<RSegment>> sets;
    // Random segments of all sizes.
    for (int round = 0; round < 3; ++round) {
        std::vector<RSegment> s;
        for (int i = 0; i < 45; ++i) {
            double x = u(rng), y = u(rng);
            // The order in which the two last draws are made is up to the compiler. That does no
            // harm, since both builds get the same finished list.
            s.emplace_back(x, y, x + u(rng) / 5, y + u(rng) / 5);
        }
        sets.push_back(s);
    }
    // Unit segments on a grid: many pairs cost the same, so the order in
    // which ties are broken shows.
    std::vector<RSegment> grid;
    // 36 segments, two apart, alternately flat and diagonal: i = 0, j = 0 gives (0,0)-(1,0), and j
    // = 1 gives (0,2)-(1,3).
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            grid.emplace_back(2 * i, 2 * j, 2 * i + 1, 2 * j + (i + j) % 2);
    sets.push_back(grid);

    for (const auto& segments : sets) {
        CFaultTree tree;
        ASSERT_TRUE(tree.Create(SegmentsOf(segments)));
        EXPECT_EQ(ReportOf(tree), PlainGreedyReport(segments));
    }
}

TEST(FaultTree, CopiesAreIndependent) {
    CFaultTree a;
    ASSERT_TRUE(a.Create(SegmentsOf({{0, 0, 10, 0}, {5, -5, 5, -1}, {20, 0, 30, 0}})));
    CFaultTree copy(a);
    EXPECT_EQ(ReportOf(copy), ReportOf(a));
    EXPECT_TRUE(copy.Crosses({5, 1}, {5, -1}));
    CFaultTree other;
    other = a;
    // Rebuilding the source after both copies were made shows whether they share its nodes: x = 25
    // crosses only the third of the old segments.
    a.Create(SegmentsOf({{100, 100, 101, 101}}));
    EXPECT_TRUE(other.Crosses({25, 1}, {25, -1})) << "the assigned copy keeps its own nodes";
    EXPECT_TRUE(copy.Crosses({25, 1}, {25, -1}));
    EXPECT_FALSE(a.Crosses({25, 1}, {25, -1}));
    // Self-assignment must not drop the nodes before they are copied.
    other = other;
    EXPECT_TRUE(other.Crosses({25, 1}, {25, -1}));
}

TEST(FaultTree, CancelKeepsThePreviousTree) {
    CFaultTree tree;
    ASSERT_TRUE(tree.Create(SegmentsOf({{0, 0, 10, 0}})));
    // Made after the first build, so the recorder sees just the build that is to be cancelled.
    testkit::GrdRecorder recorder;
    recorder.CancelAtPoll(2);
    EXPECT_FALSE(tree.Create(SegmentsOf({{0, 5, 1, 5}, {2, 5, 3, 5}, {4, 5, 5, 5}, {6, 5, 7, 5}})));
    EXPECT_TRUE(tree.Crosses({5, 1}, {5, -1}));
    // This line would cross the new segment from (0,5) to (1,5), so a false answer shows that
    // nothing of the cancelled build got in.
    EXPECT_FALSE(tree.Crosses({0.5, 4}, {0.5, 6}));
    // A cancel is no error: Create returns false and no error message is sent.
    EXPECT_TRUE(recorder.Of(kGrdError).empty());
    ASSERT_FALSE(recorder.Of(kGrdBegin).empty());
    EXPECT_EQ(recorder.Of(kGrdBegin)[0].text, "Creating the fault tree...");
}

} // namespace
