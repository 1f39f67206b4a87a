// Polylines, Bezier flattening and dash generation.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <shapemath/Geometry.h>
#include <testkit/ToolbaseHost.h>

using namespace hvs;

namespace {

using Points = std::vector<tagGPOINT>;

// Lets a test compare the whole vertex list in one expression, merged and dropped points included.
Points Vertices(const GPolyline& l) {
    Points v;
    l.GetVertices(v);
    return v;
}

// Compares with no tolerance, so expected coordinates must be values a double holds exactly, such
// as 1.5. The size check comes first because the loop indexes both lists by the length of a.
bool Equal(const Points& a, const Points& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

// The two ends of a GLine2 as plain numbers, so that expected output can be written as four values
// in braces.
struct Piece {
    double x1, y1, x2, y2;
};

std::vector<Piece> Pieces(const std::vector<GLine2>& lines) {
    std::vector<Piece> out;
    for (const GLine2& l : lines)
        out.push_back({l.begin.x, l.begin.y, l.end.x, l.end.y});
    return out;
}

bool Equal(const std::vector<Piece>& a, const std::vector<Piece>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x1 != b[i].x1 || a[i].y1 != b[i].y1 || a[i].x2 != b[i].x2 || a[i].y2 != b[i].y2)
            return false;
    return true;
}

std::string Show(const std::vector<Piece>& pieces) {
    std::string s;
    for (const Piece& p : pieces)
        s += "(" + std::to_string(p.x1) + "," + std::to_string(p.y1) + ")-(" + std::to_string(p.x2) + "," +
             std::to_string(p.y2) + ") ";
    return s;
}

// Runs a call that would loop without end if a guard were missing. The call
// runs on a thread of its own; when it has not finished in time the test
// fails and the thread is left behind (the process ends with the test run).
bool FinishesInTime(std::function<void()> call) {
    // The thread's lambda holds its own share of the task, so the task outlives this function when
    // the wait runs out.
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(call));
    std::future<void> done = task->get_future();
    // Joining a call that never ends would hang the test itself. The future comes from a
    // packaged_task, so unlike one from std::async its destructor does not wait either.
    std::thread([task] { (*task)(); }).detach();
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return false;
    // Rethrows in the test's thread whatever the call threw; without it an exception would pass as
    // success.
    done.get();
    return true;
}

} // namespace

TEST(PolylineAppend, MergesAndDropsPoints) {
    struct Case {
        const char* name;
        Points in;
        Points vertices;
        GRect bounds;
    };
    // Bounds are given as left, top, right, bottom, with top the larger y. In the first case (1,0)
    // lies on the way to (2,0) and is replaced by it, while (3,1) changes direction and starts a
    // new vertex. In the second, (1,0) replaces (2,0) as the end, but the box still reaches to x =
    // 2.
    const Case cases[] = {
        {"collinear run merges", {{0, 0}, {1, 0}, {2, 0}, {3, 1}}, {{0, 0}, {2, 0}, {3, 1}}, {0, 1, 3, 0}},
        {"turning back replaces, bounds keep the reach",
         {{0, 0}, {2, 0}, {1, 0}},
         {{0, 0}, {1, 0}},
         {0, 0, 2, 0}},
        {"repeat of a lone first point", {{4, 4}, {4, 4}}, {{4, 4}}, {4, 4, 4, 4}},
        {"corner kept", {{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 0}, {1, 1}}, {0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        GPolyline l(c.in.data(), static_cast<unsigned>(c.in.size()));
        EXPECT_TRUE(Equal(Vertices(l), c.vertices)) << c.name;
        EXPECT_EQ(l.GetBBox(), c.bounds) << c.name;
    }
    GPolyline empty;
    // A polyline without points has a bogus box, not one of zeros, which would look like a real
    // point at the origin.
    EXPECT_TRUE(empty.GetBBox().IsBogus());
    // The line turns at (3,4), so none of the three points is merged away and index 2 is still the
    // last one given.
    const tagPOINT ints[] = {{1, 2}, {3, 4}, {6, 2}};
    GPolyline fromInts(ints, 3);
    EXPECT_EQ(fromInts.GetNumVertices(), 3u);
    EXPECT_EQ(fromInts[2], GPoint2(6, 2));
}

TEST(PolylineAppend, CopiesRoundingAndThinning) {
    const Points in = {{0.5, -0.5}, {2.5, 1}, {3, -2.5}};
    GPolyline l(in.data(), 3);
    std::vector<tagPOINT> ints;
    // The integer form rounds halves away from zero: 0.5 becomes 1, -0.5 becomes -1 and -2.5
    // becomes -3.
    l.GetVertices(ints);
    ASSERT_EQ(ints.size(), 3u);
    EXPECT_EQ(ints[0].x, 1);
    EXPECT_EQ(ints[0].y, -1);
    EXPECT_EQ(ints[2].y, -3);

    GPolyline copy(l), assigned;
    assigned = l;
    auto& self = assigned;
    // Assigning an object to itself must leave its vertices in place, so the assignment may not
    // clear the target before reading the source.
    assigned = self;
    EXPECT_TRUE(Equal(Vertices(copy), in));
    EXPECT_TRUE(Equal(Vertices(assigned), in));
    // Emptying the source after the copies were made shows that they hold vertices of their own.
    l.Empty();
    EXPECT_EQ(l.GetNumVertices(), 0u);
    EXPECT_TRUE(l.GetBBox().IsBogus());
    EXPECT_EQ(copy.GetNumVertices(), 3u);

    const Points zigzag = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 5}};
    GPolyline thin(zigzag.data(), 6);
    // The sharpest turn, at (4,0), is about 2.16 radians, less than the 3.0 passed. All inner
    // vertices go and the two ends stay.
    thin.ThinByAngularDeviation(3.0);
    EXPECT_TRUE(Equal(Vertices(thin), {{0, 0}, {5, 5}}));
}

TEST(PolylineBezier, SubdivisionPoints) {
    const tagGPOINT p0{0, 0}, p1{0, 4}, p2{4, 4}, p3{4, 0};
    GPolyline one;
    // The start point is not added by this call. One halving gives the curve's middle, (p0 + 3*p1
    // + 3*p2 + p3) / 8: x is (12 + 4) / 8 = 2 and y is (12 + 12) / 8 = 3.
    one.SubDivideGBez(p0, p1, p2, p3, 1);
    EXPECT_TRUE(Equal(Vertices(one), {{2, 3}, {4, 0}})) << "the midpoint, then the end";

    GPolyline four(p0, p1, p2, p3, 4);
    ASSERT_EQ(four.GetNumVertices(), 17u) << "start point and 2^4 curve points";
    // Each halving splits at the middle of the parameter range, so at depth 4 vertex k lies at t =
    // k/16. Vertex 0 is the start point, which this constructor does add. The polynomials below
    // leave out the terms whose control coordinate is 0.
    for (unsigned k = 1; k <= 16; ++k) {
        double t = k / 16.0, u = 1 - t;
        double x = 3 * u * t * t * 4 + t * t * t * 4;
        double y = 3 * u * u * t * 4 + 3 * u * t * t * 4;
        EXPECT_NEAR(four[static_cast<int>(k)].x, x, 1e-12) << k;
        EXPECT_NEAR(four[static_cast<int>(k)].y, y, 1e-12) << k;
    }
}

TEST(PolylineBezier, DepthBelowOneStillFinishes) {
    // Halving has no end below depth 1; such a depth counts as 1.
    GPolyline line;
    ASSERT_TRUE(FinishesInTime([&] {
        const tagGPOINT p0{0, 0}, p1{0, 4}, p2{4, 4}, p3{4, 0};
        line.Append(p0, p1, p2, p3, 0);
        // Continues from the last vertex, (4,0), which therefore appears once. The middle of this
        // curve is x = (4 + 12 + 18 + 6) / 8 = 5 and y = (6 + 6) / 8 = 1.5.
        line.SubDivideGBez(p3, {4, 2}, {6, 2}, {6, 0}, -5);
    }));
    EXPECT_TRUE(Equal(Vertices(line), {{0, 0}, {2, 3}, {4, 0}, {5, 1.5}, {6, 0}}));
}

TEST(DashGenerator, Patterns) {
    struct Case {
        const char* name;
        std::vector<double> dashes;
        Points line;
        std::vector<Piece> pieces;
    };
    // Lengths alternate between drawn and blank, and the count runs on across vertices. With {3,
    // 1}, two units reach the corner and the third is drawn beyond it. With {2, 0, 1}, units 0-2
    // and 2-3 are drawn; the next repetition is swapped, so 3-5 is blank, the drawn zero at 5
    // gives no piece and 5-6 is blank; then 6-8 and 8-9 are drawn.
    const Case cases[] = {
        {"dash and gap",
         {2, 1},
         {{0, 0}, {10, 0}},
         {{0, 0, 2, 0}, {3, 0, 5, 0}, {6, 0, 8, 0}, {9, 0, 10, 0}}},
        {"a piece over a vertex comes in two",
         {3, 1},
         {{0, 0}, {2, 0}, {2, 4}},
         {{0, 0, 2, 0}, {2, 0, 2, 1}, {2, 2, 2, 4}}},
        {"a piece ending at a vertex ends with a zero-length step",
         {2, 1},
         {{0, 0}, {2, 0}, {2, 3}},
         {{0, 0, 2, 0}, {2, 0, 2, 0}, {2, 1, 2, 3}}},
        {"odd pattern swaps drawn and blank each repetition",
         {1},
         {{0, 0}, {4, 0}},
         {{0, 0, 1, 0}, {2, 0, 3, 0}}},
        {"no lengths draw solid", {}, {{0, 0}, {3, 0}, {3, 3}}, {{0, 0, 3, 0}, {3, 0, 3, 3}}},
        {"all-zero lengths draw solid", {0, 0}, {{0, 0}, {3, 0}}, {{0, 0, 3, 0}}},
        {"zero gap joins dashes at a break",
         {2, 0, 1},
         {{0, 0}, {10, 0}},
         {{0, 0, 2, 0}, {2, 0, 3, 0}, {6, 0, 8, 0}, {8, 0, 9, 0}}},
    };
    for (const Case& c : cases) {
        // An empty pattern arrives as a count of 0, which is accepted and means solid. A null
        // pointer with a larger count raises, as BadPatternsRaise checks.
        GDashLineGenerator dashes(c.dashes.data(), static_cast<unsigned>(c.dashes.size()));
        std::vector<GLine2> lines;
        ASSERT_TRUE(FinishesInTime([&] {
            dashes.Decompose(c.line.data(), static_cast<unsigned>(c.line.size()), lines);
        })) << c.name;
        EXPECT_TRUE(Equal(Pieces(lines), c.pieces)) << c.name << ": " << Show(Pieces(lines));
    }
}

TEST(DashGenerator, DefaultGeneratorDrawsSolidInsteadOfLoopingForEver) {
    GDashLineGenerator dashes;
    std::vector<GLine2> lines;
    const Points line = {{0, 0}, {5, 0}, {5, 5}};
    ASSERT_TRUE(FinishesInTime([&] { dashes.Decompose(line.data(), 3, lines); }));
    EXPECT_TRUE(Equal(Pieces(lines), {{0, 0, 5, 0}, {5, 0, 5, 5}}));

    // The three-dimensional generator is a class of its own, so its handling of a missing pattern
    // is checked separately.
    GDashLine3Generator dashes3;
    std::vector<GLine3> lines3;
    const tagGPOINT3 line3[] = {{0, 0, 0}, {0, 0, 7}};
    ASSERT_TRUE(FinishesInTime([&] { dashes3.Decompose(line3, 2, lines3); }));
    ASSERT_EQ(lines3.size(), 1u);
    EXPECT_EQ(lines3[0].end.z, 7);
}

TEST(DashGenerator, PhaseCarriesOverOnlyFromTheLastPoint) {
    const double pattern[] = {2, 1};
    GDashLineGenerator dashes(pattern, 2);
    std::vector<GLine2> lines;
    const Points first = {{0, 0}, {10, 0}};
    // Ten units hold three full repetitions of 3, and the dash begun at 9 is cut at 10 with one of
    // its two units used.
    dashes.Decompose(first.data(), 2, lines);
    // The copy must be made here, before the original moves on to other lines and its phase
    // changes.
    GDashLineGenerator copy(dashes);

    // Continues the last piece, which has 1 unit to run.
    const Points next = {{10, 0}, {10, 4}};
    lines.clear();
    dashes.Decompose(next.data(), 2, lines);
    EXPECT_TRUE(Equal(Pieces(lines), {{10, 0, 10, 1}, {10, 2, 10, 4}}));

    // A copy continues the same phase.
    lines.clear();
    copy.Decompose(next.data(), 2, lines);
    EXPECT_TRUE(Equal(Pieces(lines), {{10, 0, 10, 1}, {10, 2, 10, 4}}));

    // Elsewhere the pattern starts again; one point only restarts it.
    const Points elsewhere = {{0, 5}, {3, 5}};
    lines.clear();
    // The previous line ended at (10,4), so (0,5) does not continue it. The pattern begins afresh:
    // 0-2 drawn, 2-3 blank.
    dashes.Decompose(elsewhere.data(), 2, lines);
    EXPECT_TRUE(Equal(Pieces(lines), {{0, 5, 2, 5}}));
    lines.clear();
    dashes.Decompose(elsewhere.data() + 1, 1, lines);
    EXPECT_TRUE(lines.empty());
    const Points resumed = {{3, 5}, {5, 5}};
    dashes.Decompose(resumed.data(), 2, lines);
    EXPECT_TRUE(Equal(Pieces(lines), {{3, 5, 5, 5}})) << "after a restart the phase is the pattern's start";

    // New lengths restart the phase too.
    const double other[] = {1, 1};
    dashes.SetDashes(other, 2);
    lines.clear();
    // With {1, 1} from its start, 0-1 and 2-3 are drawn and the last unit is blank.
    dashes.Decompose(next.data(), 2, lines);
    EXPECT_TRUE(Equal(Pieces(lines), {{10, 0, 10, 1}, {10, 2, 10, 3}}));
}

TEST(DashGenerator, ThreeDimensionalLengths) {
    const double pattern[] = {5, 5};
    GDashLine3Generator dashes(pattern, 2);
    const tagGPOINT3 line[] = {{0, 0, 0}, {3, 4, 12}}; // length 13
    std::vector<GLine3> lines;
    dashes.Decompose(line, 2, lines);
    ASSERT_EQ(lines.size(), 2u);
    // The first dash ends 5/13 of the way along. The second starts after 5 drawn and 5 blank
    // units, at 10/13, and is cut at the end point, whose z must come out as exactly 12.
    EXPECT_NEAR(lines[0].end.z, 12.0 * 5 / 13, 1e-12);
    EXPECT_NEAR(lines[1].begin.x, 3.0 * 10 / 13, 1e-12);
    EXPECT_EQ(lines[1].end.z, 12);
}

TEST(DashGenerator, BadPatternsRaise) {
    testkit::CallerInstanceFixture host;
    const double negative[] = {2, -1};
    try {
        GDashLineGenerator dashes(negative, 2);
        FAIL() << "a negative length was taken";
    } catch (const HVException& e) {
        EXPECT_EQ(e.GetType(), HVException::INTERNAL_INCONSISTENCY);
    }
    // Counted before the raises below, which may add reports of their own.
    ASSERT_EQ(host.Errors().Calls().size(), 1u);
    EXPECT_EQ(host.Errors().Calls()[0].sourceFile, "Polyline.cpp");
    EXPECT_THROW(GDashLineGenerator(nullptr, 3), HVException);
    EXPECT_THROW(GDashLine3Generator(nullptr, 1), HVException);
    GDashLineGenerator dashes;
    // SetDashes refuses the same lengths as the constructor.
    EXPECT_THROW(dashes.SetDashes(negative, 2), HVException);
}

TEST(DashGenerator, RefusedPatternKeepsTheOneInHand) {
    testkit::CallerInstanceFixture host;
    const double pattern[] = {2, 1};
    const double negative[] = {2, -1};
    GDashLineGenerator dashes(pattern, 2);
    // The lengths must be checked before the old ones are replaced. The line below still shows {2,
    // 1}: 0-2 drawn, 2-3 blank, 3-5 drawn.
    EXPECT_THROW(dashes.SetDashes(negative, 2), HVException);
    std::vector<GLine2> lines;
    const Points line = {{0, 0}, {5, 0}};
    dashes.Decompose(line.data(), 2, lines);
    EXPECT_TRUE(Equal(Pieces(lines), {{0, 0, 2, 0}, {3, 0, 5, 0}}));

    GDashLine3Generator dashes3(pattern, 2);
    EXPECT_THROW(dashes3.SetDashes(negative, 2), HVException);
    GDashLine3Generator assigned;
    // Assignment carries the pattern over, so the second piece starts at z = 3, after two drawn
    // units and one blank.
    assigned = dashes3;
    std::vector<GLine3> lines3;
    const tagGPOINT3 line3[] = {{0, 0, 0}, {0, 0, 5}};
    assigned.Decompose(line3, 2, lines3);
    ASSERT_EQ(lines3.size(), 2u);
    EXPECT_EQ(lines3[1].begin.z, 3);
}
