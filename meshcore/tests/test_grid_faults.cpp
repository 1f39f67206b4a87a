// The faults a grid carries: kept by the grid, stored in the tagged file and
// moved along with the nodes by the transforms.
#include <meshcore/Grid.h>
#include <meshcore/GridOps.h>

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using grd::CFaults;
using grd::CGrid;
using grd::xy;
using testkit::GrdRecorder;
using testkit::ReadFile;
using testkit::TempDir;

namespace {

CFaults Faults(std::vector<std::vector<xy>> lines) {
    CFaults f;
    f.lines = std::move(lines);
    return f;
}

// Coordinates are compared with EXPECT_EQ, so a value that lost its last bit fails. The ASSERT on
// the sizes guards the indexing below it, but it leaves just this helper, and the calling test
// runs on.
void ExpectSameFaults(const CFaults& a, const CFaults& b) {
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (size_t k = 0; k < a.lines.size(); ++k) {
        ASSERT_EQ(a.lines[k].size(), b.lines[k].size()) << "line " << k;
        for (size_t v = 0; v < a.lines[k].size(); ++v) {
            EXPECT_EQ(a.lines[k][v].x, b.lines[k][v].x) << k << "/" << v;
            EXPECT_EQ(a.lines[k][v].y, b.lines[k][v].y) << k << "/" << v;
        }
    }
}

// Copy construction and assignment are checked apart, since a class can get one right and miss the
// other. Replacing the copy's faults afterwards shows that the two grids do not share one list.
TEST(GridFaultsTest, GridKeepsCopiesAndDropsItsFaults) {
    CGrid g(2, 2);
    const CFaults f = Faults({{{0, 0}, {1, 1}}, {{5, 5}}});
    g.SetFaults(f);
    ExpectSameFaults(g.GetFaults(), f);

    CGrid copy(g);
    CGrid assigned;
    assigned = g;
    ExpectSameFaults(copy.GetFaults(), f);
    ExpectSameFaults(assigned.GetFaults(), f);

    copy.SetFaults(CFaults{}); // a deep copy: the source keeps its own
    ExpectSameFaults(g.GetFaults(), f);

    // Initialize has to drop the faults too, or a grid that is set up anew would carry the
    // polylines of its earlier contents.
    g.Initialize();
    EXPECT_TRUE(g.GetFaults().lines.empty());
}

// ---- the tagged file ----

std::string Le32(int32_t v) {
    // The shift works on the unsigned value, so a negative length has a defined byte pattern: -8
    // becomes F8 FF FF FF. The malformed cases below rely on this.
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k)
        s[k] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xff);
    return s;
}

std::string Doubles(std::initializer_list<double> values) {
    std::string s;
    for (double v : values)
        s.append(reinterpret_cast<const char*>(&v), 8); // the build is little-endian
    return s;
}

// The length counts the data alone, not the 8 bytes of tag and length before it. A tag must have
// at least four characters, since exactly four are read from the pointer.
std::string Section(const char* tag, const std::string& data) {
    return std::string(tag, 4) + Le32(int32_t(data.size())) + data;
}

// 3 x 4 nodes holding 10 r + c + 0.1.
CGrid Sample() {
    CGrid g(3, 4);
    g.SetXMin(0.1), g.SetXMax(0.4), g.SetYMin(-1), g.SetYMax(1);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            g.SetNode(r, c, 10.0 * r + c + 0.1);
    g.UpdateZLimits();
    return g;
}

// Bytes before any fault section: 12 for KVRB with its version, 80 for GRID with its 72 bytes, and
// 8 + 96 for DATA with 12 doubles, 196 in all. Fault sections start at this offset, so the
// constant holds just for the 3 x 4 sample.
constexpr size_t kGridOnlyBytes = 8 + 4 + 8 + 72 + 8 + 3 * 4 * 8;

class KvrbFaultsTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return (dir / name).string(); }
    TempDir dir;
};

TEST_F(KvrbFaultsTest, FaultsRoundTripToTheByte) {
    CGrid g = Sample();
    // A third has no finite binary form, and 1e-300 and 1e300 lie outside the range of a float, so
    // a detour through float or shortened text would change these values.
    const CFaults f = Faults({{{0.1, -1}, {1.0 / 3, 0.7}, {-1e-300, 1e300}}, {{0.4, 1}, {0.25, 0.2}}});
    g.SetFaults(f);
    const std::string path = Path("f.grd");
    ASSERT_TRUE(g.Export(path.c_str(), 6, false));

    const std::string bytes = ReadFile(path);
    // Past the grid come 8 bytes of FLTI head, 8 for the two counts and 8 of DATA head. Then
    // follow 8 bytes for each of the 2 polylines and 16 for each of the 5 vertices, 96 together,
    // which makes a file of 316 bytes.
    ASSERT_EQ(bytes.size(), kGridOnlyBytes + 8 + 8 + 8 + (2 + 2 * 5) * 8);
    // FLTI gives the number of polylines and of vertices. DATA opens with a pair for each
    // polyline, its first vertex and its vertex count: (0, 3) and (3, 2). The coordinates of both
    // polylines follow as one run of x, y pairs.
    const std::string expected =
        Section("FLTI", Le32(2) + Le32(5)) +
        Section("DATA", Le32(0) + Le32(3) + Le32(3) + Le32(2) +
                            Doubles({0.1, -1, 1.0 / 3, 0.7, -1e-300, 1e300, 0.4, 1, 0.25, 0.2}));
    EXPECT_EQ(bytes.substr(kGridOnlyBytes), expected);

    CGrid back;
    ASSERT_TRUE(back.Import(path.c_str(), nullptr));
    ExpectSameFaults(back.GetFaults(), f);
    const std::string again = Path("again.grd");
    ASSERT_TRUE(back.Export(again.c_str(), 6, false));
    EXPECT_EQ(ReadFile(again), bytes);

    // A sub-grid read keeps the faults as well.
    CGrid::SubGrid sub{0, 2, 2, 1, 3, 1};
    // The sub-grid takes rows 0 and 2 and columns 1 to 3, so its x starts at 0.2. The vertex at x
    // = 0.1 lies outside and is still expected: faults are not clipped to the part that is read.
    CGrid part;
    ASSERT_TRUE(part.Import(path.c_str(), &sub));
    ExpectSameFaults(part.GetFaults(), f);
}

TEST_F(KvrbFaultsTest, PolylinesOfAnySizeAreKept) {
    // A grid keeps what the host gave it; the file does not drop short polylines.
    CGrid g = Sample();
    // Sizes 0, 1 and 2 cover the short cases. The empty polyline still takes its 8-byte pair, so
    // the data are (3 + 2 * 3) * 8 = 72 bytes, and it comes back as an empty entry that keeps the
    // later indices in place.
    const CFaults f = Faults({{}, {{2, 3}}, {{4, 5}, {6, 7}}});
    g.SetFaults(f);
    const std::string path = Path("short.grd");
    ASSERT_TRUE(g.Export(path.c_str(), 6, false));
    EXPECT_EQ(ReadFile(path).size(), kGridOnlyBytes + 16 + 8 + (3 + 2 * 3) * 8);
    CGrid back;
    ASSERT_TRUE(back.Import(path.c_str(), nullptr));
    ExpectSameFaults(back.GetFaults(), f);
}

TEST_F(KvrbFaultsTest, FileWithoutFaultsLeavesTheGridsFaults) {
    const std::string path = Path("plain.grd");
    ASSERT_TRUE(Sample().Export(path.c_str(), 6, false));
    // A grid without faults writes no fault sections at all, not an empty pair of them.
    EXPECT_EQ(ReadFile(path).size(), kGridOnlyBytes);
    CGrid g;
    const CFaults mine = Faults({{{9, 9}, {8, 8}}});
    g.SetFaults(mine);
    GrdRecorder recorder;
    ASSERT_TRUE(g.Import(path.c_str(), nullptr));
    // Missing fault sections are a normal file, so no error may be reported and the faults set
    // before the import stay.
    EXPECT_TRUE(recorder.Of(grd::kGrdError).empty());
    ExpectSameFaults(g.GetFaults(), mine);
}

TEST_F(KvrbFaultsTest, MalformedFaultSectionsAreReportedAndTheGridIsRead) {
    const std::string plainPath = Path("plain.grd");
    ASSERT_TRUE(Sample().Export(plainPath.c_str(), 6, false));
    const std::string plain = ReadFile(plainPath);
    // One pair (0, 2) and four doubles, 40 bytes, which is the DATA length that counts of 1
    // polyline and 2 vertices call for.
    const std::string oneTrace = Le32(0) + Le32(2) + Doubles({1, 2, 3, 4}); // one trace of 2 vertices
    struct Case {
        const char* what;
        std::string tail; // appended to a good grid file
        unsigned error;   // 0: read without a message
        size_t lines;     // polylines read
    };
    // Some cases pass the simpler checks on purpose. With counts -1 and 3 the sum is still the
    // announced 2 vertices, so the sign needs its own test. With pairs (0, 1) and (1, 2) the
    // section has the right 2 * 8 + 2 * 16 = 48 bytes, yet the pairs add up to 3 vertices instead
    // of 2.
    const Case cases[] = {
        {"good", Section("FLTI", Le32(1) + Le32(2)) + Section("DATA", oneTrace), 0, 1},
        {"unknown section first",
         Section("NOTE", "x") + Section("FLTI", Le32(1) + Le32(2)) + Section("DATA", oneTrace), 0, 1},
        {"no traces", Section("FLTI", Le32(0) + Le32(0)) + Section("DATA", ""), 0, 0},
        {"index too long", Section("FLTI", Le32(1) + Le32(2) + Le32(0)) + Section("DATA", oneTrace), 25016,
         0},
        {"index length negative", std::string("FLTI") + Le32(-8) + Le32(1) + Le32(2), 25016, 0},
        {"index truncated", std::string("FLTI") + Le32(8) + Le32(1), 25016, 0},
        {"negative traces", Section("FLTI", Le32(-1) + Le32(2)) + Section("DATA", oneTrace), 25016, 0},
        {"negative vertices", Section("FLTI", Le32(1) + Le32(-2)) + Section("DATA", oneTrace), 25016, 0},
        {"data length differs", Section("FLTI", Le32(1) + Le32(2)) + Section("DATA", oneTrace + "12345678"),
         25016, 0},
        {"data tag differs", Section("FLTI", Le32(1) + Le32(2)) + Section("DATB", oneTrace), 25016, 0},
        {"data truncated",
         Section("FLTI", Le32(1) + Le32(2)) + std::string("DATA") + Le32(40) + oneTrace.substr(0, 30), 25016,
         0},
        {"counts past 32 bits", // (2^30 + 2^31) x 8 wraps a 32-bit product to 0
         Section("FLTI", Le32(1 << 30) + Le32(1 << 30)) + Section("DATA", ""), 25016, 0},
        {"vertex count negative",
         Section("FLTI", Le32(2) + Le32(2)) +
             Section("DATA", Le32(0) + Le32(-1) + Le32(0) + Le32(3) + Doubles({1, 2, 3, 4})),
         25016, 0},
        {"counts do not add up",
         Section("FLTI", Le32(2) + Le32(2)) +
             Section("DATA", Le32(0) + Le32(1) + Le32(1) + Le32(2) + Doubles({1, 2, 3, 4})),
         25016, 0},
    };
    // Faults unlike those in the files, so that a list left alone can be told from one that was
    // read or emptied.
    const CFaults mine = Faults({{{9, 9}, {8, 8}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Write("m.grd", plain + c.tail).string();
        CGrid g;
        g.SetFaults(mine);
        GrdRecorder recorder;
        // A bad fault section does not fail the import. It still returns true with the nodes in
        // place, and node (2, 3) must hold 20 + 3 + 0.1.
        ASSERT_TRUE(g.Import(path.c_str(), nullptr));
        EXPECT_EQ(g.GetNode(2, 3), 23.1);
        std::vector<unsigned> codes;
        for (const auto& m : recorder.Of(grd::kGrdError))
            codes.push_back(m.code);
        EXPECT_EQ(codes, c.error ? std::vector<unsigned>{c.error} : std::vector<unsigned>{});
        // Zero polylines covers both the refused sections and the well-formed one with no traces.
        // In either case the grid keeps the faults it had.
        if (c.lines == 0) {
            ExpectSameFaults(g.GetFaults(), mine);
        } else {
            ExpectSameFaults(g.GetFaults(), Faults({{{1, 2}, {3, 4}}}));
        }
    }
}

// ---- transforms ----

// 2 x 3 nodes holding 10 r + c, x from 1 to 5 (spacing 2), y from 10 to 13.
CGrid Small() {
    // The six node values 0, 1, 2, 10, 11 and 12 differ from each other, so a node can be found
    // again by its value after a transform.
    CGrid g(2, 3);
    g.SetXMin(1), g.SetXMax(5), g.SetYMin(10), g.SetYMax(13);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            g.SetNode(r, c, 10.0 * r + c);
    g.UpdateZLimits();
    return g;
}

// The first polyline sits on the nodes holding 0, 12 and 1; the second
// starts inside a cell and ends on the node holding 2.
const CFaults kSmallFaults = Faults({{{1, 10}, {5, 13}, {3, 10}}, {{2, 11.5}, {5, 10}}});
// Entry v is the value under vertex v of the first polyline: (1, 10) is row 0, column 0, (5, 13)
// is row 1, column 2, and (3, 10) is row 0, column 1. Both lists must change together.
const double kNodeValues[] = {0, 12, 1};

TEST(GridTransformFaultsTest, FaultsMoveWithTheNodes) {
    struct Case {
        const char* what;
        std::function<bool(CGrid&)> transform;
        CFaults expected;
    };
    using std::vector;
    // Scaling holds the lower left corner: x = 5 goes to 1 + 4 * 2 = 9 and y = 13 to 10 + 3 * 0.5
    // = 11.5. Mirroring keeps the extent: x becomes 6 - x, y becomes 23 - y. Turning by 90 maps
    // (x, y) to (23 - y, x), so (1, 10) lands on (13, 1). Turning by 45 succeeds but leaves the
    // faults as they were.
    const Case cases[] = {
        {"offset", [](CGrid& g) { return grd::OffsetGrid(g, 10, -1); },
         Faults({{{11, 9}, {15, 12}, {13, 9}}, {{12, 10.5}, {15, 9}}})},
        {"scale", [](CGrid& g) { return grd::ScaleGrid(g, 2, 0.5); },
         Faults({{{1, 10}, {9, 11.5}, {5, 10}}, {{3, 10.75}, {9, 10}}})},
        {"mirror x", [](CGrid& g) { return grd::MirrorXGrid(g); },
         Faults({{{5, 10}, {1, 13}, {3, 10}}, {{4, 11.5}, {1, 10}}})},
        {"mirror y", [](CGrid& g) { return grd::MirrorYGrid(g); },
         Faults({{{1, 13}, {5, 10}, {3, 13}}, {{2, 11.5}, {5, 13}}})},
        {"rotate 90", [](CGrid& g) { return grd::RotateGrid(g, 90); },
         Faults({{{13, 1}, {10, 5}, {13, 3}}, {{11.5, 2}, {13, 5}}})},
        {"rotate 180", [](CGrid& g) { return grd::RotateGrid(g, 180); },
         Faults({{{5, 13}, {1, 10}, {3, 13}}, {{4, 11.5}, {1, 13}}})},
        {"rotate -90", [](CGrid& g) { return grd::RotateGrid(g, -90); },
         Faults({{{10, 5}, {13, 1}, {10, 3}}, {{11.5, 4}, {10, 1}}})},
        {"rotate 45", [](CGrid& g) { return grd::RotateGrid(g, 45); }, kSmallFaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGrid g = Small();
        g.SetFaults(kSmallFaults);
        const CGrid before(g); // shares the nodes and holds its own faults
        ASSERT_TRUE(c.transform(g));
        ExpectSameFaults(g.GetFaults(), c.expected);
        // The copy shares its nodes with the grid being changed, so this shows that the transform
        // did not reach the copy's faults.
        ExpectSameFaults(before.GetFaults(), kSmallFaults);

        // Each vertex that sat on a node still sits where that node's value went.
        const vector<xy>& line = g.GetFaults().lines[0];
        // The expected lists were worked out by hand; this loop ties them to the nodes. Row and
        // column counts come from the grid, because a quarter turn makes 2 x 3 into 3 x 2.
        // Positions are computed from the spacing, hence the comparison with a small tolerance.
        for (size_t v = 0; v < line.size(); ++v) {
            bool found = false;
            for (int r = 0; r < g.GetNRow(); ++r)
                for (int col = 0; col < g.GetNCol(); ++col)
                    if (g.GetNode(r, col) == kNodeValues[v]) {
                        found = true;
                        EXPECT_DOUBLE_EQ(line[v].x, g.GetXMin() + col * g.GetXSize()) << v;
                        EXPECT_DOUBLE_EQ(line[v].y, g.GetYMin() + r * g.GetYSize()) << v;
                    }
            // Without this a value that vanished from the nodes would skip the position checks and
            // pass unnoticed.
            EXPECT_TRUE(found) << v;
        }
    }
}

TEST(GridTransformFaultsTest, GridWithoutFaultsStaysWithout) {
    CGrid g = Small();
    ASSERT_TRUE(grd::RotateGrid(g, 90));
    ASSERT_TRUE(grd::OffsetGrid(g, 1, 1));
    EXPECT_TRUE(g.GetFaults().lines.empty());
}

} // namespace
