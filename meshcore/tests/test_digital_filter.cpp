// Digital filters: every filter under every edge and blank method against
// the committed scipy.ndimage outputs, and the framework's own rules (passes,
// cancellation, the tree, the factory, sizes, kernels and parameters).
#include <meshcore/DigitalFilter.h>

#include "DigitalFilterClasses.h"

#include <gtest/gtest.h>
#include <testkit/Checks.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using grd::CDigitalFilter;
using grd::CGrid;
using testkit::GrdRecorder;

namespace {

// Blanks are recognised by value: the tests treat a node at or above this as blank, so they
// compare with >= and not with equality.
constexpr double kB = CGrid::kDefaultBlank;

using testkit::ThrownBy;

// Takes z row by row, row 0 at the lowest y, and sets the limits to the node indices so that
// neighbouring nodes lie 1 apart: five columns give x from 0 to 4. The caller must supply at least
// nRow * nCol values, as the length is not checked.
CGrid Make(int nRow, int nCol, const std::vector<double>& z) {
    CGrid g(nRow, nCol);
    g.SetXMin(0), g.SetXMax(nCol - 1), g.SetYMin(0), g.SetYMax(nRow - 1);
    for (int r = 0; r < nRow; ++r)
        for (int c = 0; c < nCol; ++c)
            g.SetNode(r, c, z[static_cast<size_t>(r) * nCol + c]);
    return g;
}

// z = f(x, y) at node (r, c), x = c, y = r.
template <typename F> CGrid Surface(int nRow, int nCol, F f) {
    std::vector<double> z;
    // Rows run in the outer loop because Make reads the values in that order.
    for (int r = 0; r < nRow; ++r)
        for (int c = 0; c < nCol; ++c)
            z.push_back(f(c, r));
    return Make(nRow, nCol, z);
}

// Wraps the factory's raw pointer at once, so a failed assertion later in a test still frees the
// filter.
std::unique_ptr<CDigitalFilter> New(int id) {
    return std::unique_ptr<CDigitalFilter>(CDigitalFilter::New(id));
}

// A refused or cancelled Apply is recorded as a failure here but does not stop the test, so the
// caller still gets the grid in whatever state Apply left it.
CGrid Filtered(const CDigitalFilter& f, const CGrid& in, int passes = 1) {
    CGrid out;
    EXPECT_TRUE(f.Apply(in, out, passes));
    return out;
}

// The reference file writes a blank node as an asterisk. Text that is neither that nor a number
// makes std::stod throw, which ends the test.
double ParseValue(const std::string& s) {
    return s == "*" ? kB : std::stod(s);
}

// One input grid shared by all the cases; each case holds the filter id, the two methods and the
// expected nodes in the order of Make.
struct Reference {
    CGrid grid;
    struct Case {
        int id, edge, blank;
        std::vector<double> out;
    };
    std::vector<Case> cases;
};

// Reads a leading word, the grid size and the input nodes, then cases until the three leading
// integers can no longer be read. A truncated file therefore ends the loop quietly, and it is the
// case count asserted by the test that exposes it.
Reference LoadReference() {
    std::ifstream in(testkit::DataPath("filter_reference.txt"));
    Reference ref;
    std::string word;
    int rows = 0, cols = 0;
    in >> word >> rows >> cols;
    std::vector<double> z(static_cast<size_t>(rows) * cols);
    for (double& v : z)
        in >> word, v = ParseValue(word);
    ref.grid = Make(rows, cols, z);
    // One buffer serves all the cases: push_back copies it, so refilling it for the next case
    // leaves the stored ones intact.
    Reference::Case c;
    while (in >> c.id >> c.edge >> c.blank) {
        c.out.resize(z.size());
        for (double& v : c.out)
            in >> word, v = ParseValue(word);
        ref.cases.push_back(c);
    }
    return ref;
}

TEST(DigitalFilterTest, EveryFilterEdgeAndBlankMethodMatchesTheReference) {
    const Reference ref = LoadReference();
    // 64 filters times 6 edge methods times 4 blank methods make 1536 cases. Without this check an
    // unreadable file would let the loop below pass with nothing compared.
    ASSERT_EQ(ref.cases.size(), 64u * 6 * 4);
    for (const auto& c : ref.cases) {
        auto f = New(c.id);
        f->EdgeMethod(c.edge);
        f->BlankMethod(c.blank);
        // The two fill values differ from each other and from zero, so mixing them up or leaving
        // one unset changes the result. They belong to the reference outputs and cannot be changed
        // without regenerating those.
        f->EdgeFill(2.5);
        f->BlankFill(-1.25);
        CGrid out = Filtered(*f, ref.grid);
        for (int r = 0; r < out.GetNRow(); ++r)
            for (int col = 0; col < out.GetNCol(); ++col) {
                const double want = c.out[static_cast<size_t>(r) * out.GetNCol() + col];
                const double got = out.GetNode(r, col);
                // A blank is tested by threshold, since a tolerance relative to so large a value
                // would mean nothing. For other nodes the tolerance is absolute near zero and
                // relative for large values: 1e-12 at 0, about 1e-9 at 1000.
                if (want >= kB)
                    EXPECT_GE(got, kB) << "id " << c.id << " edge " << c.edge << " blank " << c.blank
                                       << " node " << r << "," << col;
                else
                    EXPECT_NEAR(got, want, 1e-12 * (1 + std::fabs(want)))
                        << "id " << c.id << " edge " << c.edge << " blank " << c.blank << " node " << r << ","
                        << col;
            }
    }
}

TEST(DigitalFilterTest, ApplyGivesTheOutputTheInputsGeometryAndZRange) {
    CGrid in = Surface(4, 6, [](int x, int y) { return x + 10.0 * y; });
    // These limits replace the unit spacing from Make: six columns over 50 are 10 apart, four rows
    // over 6 are 2 apart. The blank value also differs from the default, so an output that kept
    // its own settings is noticed.
    in.SetXMin(100), in.SetXMax(150), in.SetYMin(-3), in.SetYMax(3), in.SetBlankVal(1e30);
    // The output starts with another size on purpose, so Apply has to reshape it.
    CGrid out(2, 2);
    auto f = New(7);
    // Replicating keeps the border nodes valid. The surface rises in both x and y, so after
    // averaging the minimum is still at the first node and the maximum at the last.
    f->EdgeMethod(CDigitalFilter::kEdgeReplicate);
    ASSERT_TRUE(f->Apply(in, out, 1));
    EXPECT_EQ(out.GetNRow(), 4);
    EXPECT_EQ(out.GetNCol(), 6);
    EXPECT_EQ(out.GetXMin(), 100);
    EXPECT_EQ(out.GetXMax(), 150);
    EXPECT_EQ(out.GetYMax(), 3);
    EXPECT_EQ(out.GetBlankVal(), 1e30);
    // The average of a plane over a symmetric window is its centre value, here 1 + 10 * 1.
    EXPECT_DOUBLE_EQ(out.GetNode(1, 1), 11);
    EXPECT_DOUBLE_EQ(out.GetZMin(), out.GetNode(0, 0));
    EXPECT_DOUBLE_EQ(out.GetZMax(), out.GetNode(3, 5));
}

TEST(DigitalFilterTest, PassesRunInTurnAndZeroPassesLeaveTheOutputAlone) {
    // A spike spreads one ring further with every pass of the 3 x 3 maximum.
    std::vector<double> z(49, 0.0);
    // Index 24 is row 3, column 3, the centre of the 7 x 7 grid.
    z[24] = 1;
    const CGrid in = Make(7, 7, z);
    auto f = New(53);
    f->Resize(3, 3);
    f->EdgeMethod(CDigitalFilter::kEdgeReplicate);

    CGrid untouched(2, 3);
    untouched.SetNode(1, 2, 42);
    // With zero passes Apply succeeds but does not even resize the output, so the 2 x 3 grid keeps
    // its shape and its marked node.
    EXPECT_TRUE(f->Apply(in, untouched, 0));
    EXPECT_EQ(untouched.GetNRow(), 2);
    EXPECT_EQ(untouched.GetNode(1, 2), 42);

    for (int passes : {1, 2, 3}) {
        CGrid out = Filtered(*f, in, passes);
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c) {
                // The reached nodes form a square, not a disc: the larger of the row and column
                // distances counts. After three passes the square covers the whole grid.
                const bool reached = std::abs(r - 3) <= passes && std::abs(c - 3) <= passes;
                EXPECT_EQ(out.GetNode(r, c), reached ? 1.0 : 0.0) << passes << " " << r << "," << c;
            }
    }
}

TEST(DigitalFilterTest, FilteringAGridIntoItselfReadsTheOriginalNodes) {
    CGrid g = Surface(5, 5, [](int x, int y) { return x * x + 3.0 * y; });
    // The expected result goes to a separate grid before g is overwritten.
    const CGrid expected = Filtered(*New(7), g);
    auto f = New(7);
    // Input and output are the same object. Writing results straight into it would let later nodes
    // average neighbours that were already filtered.
    ASSERT_TRUE(f->Apply(g, g, 1));
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(g.GetNode(r, c), expected.GetNode(r, c));
}

TEST(DigitalFilterTest, CancellingStopsWithFalseAndReportsProgressPerRow) {
    const CGrid in = Surface(6, 5, [](int x, int y) { return x + y; });
    auto f = New(7);
    {
        // The inner block ends this recorder's life before the cancelling one below is created.
        GrdRecorder recorder;
        CGrid out;
        EXPECT_TRUE(f->Apply(in, out, 2));
        auto begin = recorder.Of(grd::kGrdBegin);
        ASSERT_EQ(begin.size(), 1u);
        EXPECT_EQ(begin[0].text, "正在对网格进行滤波...");
        EXPECT_EQ(begin[0].flags, 3);
        auto texts = recorder.Of(grd::kGrdText);
        // One text per pass, under the single begin message that covers the whole run.
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1].text, "正在对网格滤波:  通过 2 次共  2...");
        auto fractions = recorder.Of(grd::kGrdFraction);
        // Two passes over six rows give 12 steps. The fraction runs over the whole run instead of
        // restarting with each pass, so the first report is 1/12 and the last exactly 1.
        ASSERT_EQ(fractions.size(), 12u);
        EXPECT_DOUBLE_EQ(fractions[0].fraction, 1.0 / 12);
        EXPECT_DOUBLE_EQ(fractions.back().fraction, 1.0);
        EXPECT_EQ(recorder.Sequence().back(), grd::kGrdEnd);
    }
    GrdRecorder recorder;
    // The third poll falls inside the only pass, which has six rows. Cancelling is not an error:
    // Apply returns false, reports no error and still sends the end message that closes its begin.
    recorder.CancelAtPoll(3);
    CGrid out;
    EXPECT_FALSE(f->Apply(in, out, 1));
    EXPECT_EQ(recorder.Of(grd::kGrdError).size(), 0u);
    EXPECT_EQ(recorder.Sequence().back(), grd::kGrdEnd);
}

TEST(DigitalFilterTest, EdgeMethodsMapOutsideIndices) {
    // One row of five nodes 0..4 through a 1 x 5 kernel picking the farthest
    // left node reads index c - 2; the farthest right reads c + 2.
    const CGrid row = Make(1, 5, {0, 1, 2, 3, 4});
    struct Case {
        int edge;
        double leftOf0, leftOf1, rightOf3, rightOf4; // reads of -2, -1, 5, 6
    };
    // Each node's value is its own index, so the output names the node that was read. Method 2
    // clamps to the border; 3 reflects without repeating the border node, so -2 reads 2 and 5
    // reads 3; 4 wraps round, so -2 reads 3; 5 returns the fill value 9.
    const Case cases[] = {{2, 0, 0, 4, 4}, {3, 2, 1, 3, 2}, {4, 3, 4, 0, 1}, {5, 9, 9, 9, 9}};
    for (const Case& c : cases) {
        grd::CUserDefinedFilter left, right;
        left.Resize(1, 5), right.Resize(1, 5);
        // A new user kernel has weight 1 in the middle, so that is cleared before the end weight
        // is set. The single weight of 1 makes the output equal to the node read.
        left.Weight(0, 2, 0), left.Weight(0, 0, 1);
        right.Weight(0, 2, 0), right.Weight(0, 4, 1);
        for (auto* f : {&left, &right})
            f->EdgeMethod(c.edge), f->EdgeFill(9);
        CGrid l = Filtered(left, row), r = Filtered(right, row);
        EXPECT_EQ(l.GetNode(0, 0), c.leftOf0) << c.edge;
        EXPECT_EQ(l.GetNode(0, 1), c.leftOf1) << c.edge;
        EXPECT_EQ(r.GetNode(0, 3), c.rightOf3) << c.edge;
        EXPECT_EQ(r.GetNode(0, 4), c.rightOf4) << c.edge;
    }
    // Mirroring a single row reads it again instead of dividing by zero.
    grd::CUserDefinedFilter up;
    // The kernel reads two rows up, outside a grid of one row. Reflection repeats after 2 * (n -
    // 1) nodes, which is zero for n = 1 and needs its own treatment.
    up.Resize(5, 1), up.Weight(2, 0, 0), up.Weight(0, 0, 1);
    up.EdgeMethod(CDigitalFilter::kEdgeMirror);
    EXPECT_EQ(Filtered(up, row).GetNode(0, 3), 3);
}

TEST(DigitalFilterTest, UnknownEdgeOrBlankMethodIsAnInternalErrorWhenNeeded) {
    GrdRecorder recorder;
    // The blank in the middle makes the filter consult the blank method, while the border nodes
    // make it consult the edge method.
    const CGrid in = Make(3, 3, {1, 2, 3, 4, kB, 6, 7, 8, 9});
    auto f = New(7);
    // One past the last edge method, 5. ThrownBy gives the thrown code, and the expectation of 0
    // further down stands for no exception.
    f->EdgeMethod(6);
    CGrid out;
    EXPECT_EQ(ThrownBy([&] { f->Apply(in, out, 1); }), 25001);
    EXPECT_EQ(recorder.Of(grd::kGrdError).at(0).sourceFile, "DigitalFilter.cpp");
    // The edge method is made valid again so that the next error can come from the blank method
    // alone; 4 is one past the last of those.
    f->EdgeMethod(CDigitalFilter::kEdgeReplicate);
    f->BlankMethod(4);
    EXPECT_EQ(ThrownBy([&] { f->Apply(in, out, 1); }), 25001);
    // Without an invalid node the blank method is never consulted.
    EXPECT_EQ(ThrownBy([&] { f->Apply(Make(3, 3, std::vector<double>(9, 1.0)), out, 1); }), 0);
    EXPECT_EQ(ThrownBy([&] { f->Apply(CGrid(), out, 1); }), 25001);
}

TEST(DigitalFilterTest, WindowSizesMustBeOddAndPositive) {
    GrdRecorder recorder;
    // The constructor and Resize both enforce the rule: 4 is even, 0 is not positive and -3 is odd
    // but negative. Rows and columns are checked separately and may differ, as 7 x 3 shows.
    EXPECT_EQ(ThrownBy([] { grd::CLinearFilter f(4, 3); }), 25001);
    EXPECT_EQ(ThrownBy([] { grd::CMedianFilter().Resize(3, 0); }), 25001);
    EXPECT_EQ(ThrownBy([] { grd::CMovingAverageFilter().Resize(-3, 3); }), 25001);
    grd::CMedianFilter m;
    m.Resize(7, 3);
    EXPECT_EQ(m.nRow(), 7);
    EXPECT_EQ(m.nCol(), 3);
}

TEST(DigitalFilterTest, FactoryTreeAndFlags) {
    GrdRecorder recorder;
    EXPECT_EQ(ThrownBy([] { CDigitalFilter::New(64); }), 25001);
    EXPECT_EQ(ThrownBy([] { CDigitalFilter::New(-1); }), 25001);

    // The tree is a flat array in which the level gives the depth, closed by an entry with level
    // -1 that the loop needs in order to stop.
    const grd::CDigitalFilterTreeNode* root = CDigitalFilter::TreeRoot();
    int rows = 0, filters = 0;
    std::vector<int> seen(64, 0);
    for (; root[rows].level != -1; ++rows) {
        const auto& n = root[rows];
        EXPECT_GE(n.level, 1);
        EXPECT_LE(n.level, 4);
        EXPECT_STRNE(n.description, "");
        // Headings carry a negative id and are counted as rows only. With 80 rows and 64 filters,
        // 16 are headings.
        if (n.id >= 0)
            ++filters, ++seen[static_cast<size_t>(n.id)];
    }
    EXPECT_EQ(rows + 1, 81);
    EXPECT_EQ(filters, 64);
    // Each id from 0 to 63 must occur exactly once; the total of 64 alone would also allow one
    // duplicate and one gap.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 64);
    EXPECT_STREQ(root[rows].name, "END-OF-LIST SENTINAL");
    EXPECT_STREQ(CDigitalFilter::FromMetric(63)->name, "Robinson 5-级 (3x3)");
    EXPECT_STREQ(CDigitalFilter::FromMetric(35)->name, "南向 (3x3) ");
    EXPECT_EQ(CDigitalFilter::FromMetric(64), nullptr);
    // Searching for -1 finds the first entry, because headings carry that id, whereas an id
    // outside the table gives a null pointer.
    EXPECT_EQ(CDigitalFilter::FromMetric(-1), root);

    struct Case {
        int id, flags, size;
    };
    // Bit 8 of the flags announces a first parameter and bit 16 a second. Filter 2 has flags 27 =
    // 16 + 8 + 2 + 1 and so has both, while filter 59 with 10 = 8 + 2 has just the first.
    const Case cases[] = {{0, 3, 5},  {1, 11, 5}, {2, 27, 5}, {3, 11, 5}, {4, 7, 5},   {5, 1, 3},
                          {29, 1, 7}, {30, 1, 9}, {49, 2, 5}, {58, 2, 5}, {59, 10, 5}, {60, 0, 3}};
    for (const Case& c : cases) {
        auto f = New(c.id);
        EXPECT_EQ(f->Flags(), c.flags) << c.id;
        EXPECT_EQ(f->nRow(), c.size) << c.id;
        EXPECT_EQ(f->nCol(), c.size) << c.id;
        EXPECT_EQ(f->Param1Prop() != nullptr, (c.flags & 8) != 0) << c.id;
        EXPECT_EQ(f->Param2Prop() != nullptr, (c.flags & 16) != 0) << c.id;
    }
    // The temporary filter lives until the end of the statement, so its property can still be read
    // here.
    EXPECT_STREQ(New(2)->Param2Prop()->name, "Central Weight");
    EXPECT_EQ(New(59)->Param1Prop()->minimum, 0);
}

TEST(DigitalFilterTest, GeneratedWeightsFollowSizeAndParameters) {
    auto dw = New(1); // distance weighting, power 1
    // In a window of five the weight falls as 1 - d / 3, where d is the larger of the row and
    // column offsets: 1 at the centre, 2/3 one node away, 1/3 two away. The power then applies to
    // that, so 2/3 becomes 4/9.
    EXPECT_DOUBLE_EQ(dw->Weight(2, 2), 1);
    EXPECT_DOUBLE_EQ(dw->Weight(1, 2), 2.0 / 3);
    EXPECT_DOUBLE_EQ(dw->Weight(0, 3), 1.0 / 3);
    dw->Param1(2);
    EXPECT_DOUBLE_EQ(dw->Weight(1, 1), 4.0 / 9);

    auto id = New(2);
    id->Resize(3, 3);
    // The centre has no distance to invert and takes the central weight, 2 unless changed. The
    // others are 1 / d: 1 beside the centre and 1 / sqrt(2) at a corner.
    EXPECT_DOUBLE_EQ(id->Weight(1, 1), 2);
    EXPECT_DOUBLE_EQ(id->Weight(0, 1), 1);
    EXPECT_DOUBLE_EQ(id->Weight(0, 0), 1 / std::sqrt(2.0));

    auto gauss = New(3);
    // Offsets are scaled by the half size, so a corner has squared distance 1 + 1 = 2 and exp(-8)
    // implies a factor of 4. With the parameter at 1, the middle of a side has squared distance 1
    // and weight exp(-1).
    EXPECT_DOUBLE_EQ(gauss->Weight(0, 0), std::exp(-8.0));
    gauss->Param1(1);
    EXPECT_DOUBLE_EQ(gauss->Weight(2, 4), std::exp(-1.0));
    // A single row has no half height to scale by: every node is blank.
    gauss->Resize(1, 5);
    EXPECT_GE(Filtered(*gauss, Surface(3, 6, [](int x, int) { return x; })).GetNode(1, 2), kB);

    auto user = New(4);
    user->Weight(0, 0, 5);
    EXPECT_EQ(user->Weight(0, 0), 5);
    user->Resize(3, 5); // resizing resets the user's kernel to the identity
    EXPECT_EQ(user->Weight(0, 0), 0);
    EXPECT_EQ(user->Weight(1, 2), 1);

    auto fixed = New(8);
    // A filter with a built-in kernel ignores both calls without an error: the weight stays 1 and
    // the size 3 x 3.
    fixed->Weight(0, 0, 5);
    fixed->Resize(5, 5);
    EXPECT_EQ(fixed->Weight(0, 0), 1);
    EXPECT_EQ(fixed->nRow(), 3);
}

TEST(DigitalFilterTest, CompassSetsTurnTheirFirstKernelAndKeepTheEarlierOfTies) {
    // The Prewitt set is the gradient directional kernels in this order.
    grd::CPrewittCompassFilter prewitt;
    // The ids step down by one and wrap from 33 to 40, following the eight directions round the
    // compass. Element e is row e / 3, column e % 3, so 5 means row 1, column 2.
    const int ids[] = {37, 36, 35, 34, 33, 40, 39, 38};
    for (int t = 0; t < 8; ++t) {
        auto k = New(ids[t]);
        for (int e = 0; e < 9; ++e)
            EXPECT_EQ(prewitt.KernelAt(t)[static_cast<size_t>(e)], k->Weight(e / 3, e % 3)) << t << " " << e;
    }
    const CGrid plane = Surface(3, 3, [](int x, int) { return 7.0 + x; });
    // The response keeps its sign. On a plane, opposite turns of the kernel give the same size
    // with opposite signs, and the earlier turn, here the negative one, wins.
    EXPECT_EQ(Filtered(*New(61), plane).GetNode(1, 1), -24);
    // On a level grid no direction stands out, and the four compass filters answer with a blank
    // instead of 0.
    for (int id = 60; id < 64; ++id)
        EXPECT_GE(Filtered(*New(id), Make(3, 3, std::vector<double>(9, 4.0))).GetNode(1, 1), kB) << id;
}

TEST(DigitalFilterTest, StatisticsOfSmallWindows) {
    // Pairs each value with its validity flag, which is false for blanks.
    auto window = [](std::vector<double> v) {
        grd::FilterWindow w;
        for (double z : v)
            w.push_back({z, z < kB});
        return w;
    };
    double r = 0;
    // 24 valid values 1..24 and a blank: position 12 is the 13th smallest.
    std::vector<double> values;
    // The values are added from 24 down to 1, so a filter that forgot to sort would pick the wrong
    // one.
    for (int k = 1; k <= 24; ++k)
        values.push_back(25 - k);
    values.push_back(kB);
    grd::FilterWindow w = window(values);
    ASSERT_TRUE(grd::CMedianFilter().Evaluate(w, r));
    EXPECT_EQ(r, 13);
    // The window is rebuilt for each filter, so none depends on what the one before did to the
    // order. Positions count valid values only: 24 / 4 = 6 is the 7th smallest and 3 * 24 / 4 = 18
    // the 19th.
    w = window(values);
    grd::CLowerQuartileFilter().Evaluate(w, r);
    EXPECT_EQ(r, 7);
    w = window(values);
    grd::CUpperQuartileFilter().Evaluate(w, r);
    EXPECT_EQ(r, 19);

    grd::FilterWindow flat = window(std::vector<double>(25, 3.5));
    ASSERT_TRUE(grd::CVarianceFilter().Evaluate(flat, r));
    EXPECT_EQ(r, 0);
    // The mean is exactly zero, so the ratio of deviation to mean has no value; the filter reports
    // 0 instead of dividing.
    grd::FilterWindow zeroMean = window({-2, 2, -1, 1, 0, 0, 0, 0, 0});
    ASSERT_TRUE(grd::CCoefficientOfVariationFilter().Evaluate(zeroMean, r));
    EXPECT_EQ(r, 0);
    // With no valid value the maximum returns false to say there is no result, but the median
    // difference still succeeds with 0.
    grd::FilterWindow empty = window(std::vector<double>(25, kB));
    EXPECT_FALSE(grd::CMaximumFilter().Evaluate(empty, r));
    EXPECT_TRUE(grd::CMedianDifferenceFilter().Evaluate(empty, r));
    EXPECT_EQ(r, 0);
}

TEST(DigitalFilterTest, BlankMethodsAroundAnIsolatedBlank) {
    std::vector<double> z(25, 2.0);
    // Index 12 is node (2, 2) and index 6 is node (1, 1). Both nodes checked below have the blank
    // and the 11 in their windows, so they differ only in being blank themselves.
    z[12] = kB;
    z[6] = 11.0;
    const CGrid in = Make(5, 5, z);
    struct Case {
        int blank;
        double centre, neighbour; // output at (2, 2) and at (1, 2)
    };
    // The 9-node average; (1, 2)'s window holds the blank, 11 and seven 2s.
    const Case cases[] = {{0, kB, kB}, {1, kB, 25.0 / 8}, {2, 25.0 / 8, 25.0 / 8}, {3, 20.0 / 9, 20.0 / 9}};
    for (const Case& c : cases) {
        auto f = New(7);
        f->EdgeMethod(CDigitalFilter::kEdgeReplicate);
        f->BlankMethod(c.blank);
        f->BlankFill(-5);
        CGrid out = Filtered(*f, in);
        EXPECT_DOUBLE_EQ(out.GetNode(2, 2), c.centre) << c.blank;
        EXPECT_DOUBLE_EQ(out.GetNode(1, 2), c.neighbour) << c.blank;
    }
}

} // namespace
