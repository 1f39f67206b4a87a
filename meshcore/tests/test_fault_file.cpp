// The fault polyline file: reading with its error paths, writing, and the
// round trip.
#include <meshcore/Fault.h>

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <string>
#include <vector>

using namespace grd;
using testkit::GrdRecorder;
using testkit::TempDir;

namespace {

// Reduces the polylines to their vertex counts, in order, so that one comparison checks both how
// many were kept and how long each is: {2, 2} means two polylines of two vertices.
std::vector<size_t> Sizes(const CFaults& f) {
    std::vector<size_t> sizes;
    for (const auto& line : f.lines)
        sizes.push_back(line.size());
    return sizes;
}

TEST(FaultFile, LoadsBlocksOrReportsTheLine) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        std::vector<size_t> sizes;
        long badLine; // the line named by error 25055
    };
    const Case cases[] = {
        {"commas", "3\n0,0\n1,1\n2,0\n", true, {3}, 0},
        {"blanks, a flag after the count, CR LF", "3 1\r\n0 0\r\n1 1 7\r\n2 0\r\n", true, {3}, 0},
        {"2.9999 counts as 3", "2.9999 1\n0 0\n1 1\n2 2\n", true, {3}, 0},
        {"2.9998 counts as 2", "2.9998 0\n0 0\n1 1\n", true, {2}, 0},
        {"a count of 1 consumes its line", "1\n5 5\n2\n0 0\n1 1\n", true, {2}, 0},
        {"a count of 0 consumes none", "0\n2\n0 0\n1 1\n", true, {2}, 0},
        {"blank lines between blocks", "2\n0 0\n1 1\n\n   \n2\n3 3\n4 4\n", true, {2, 2}, 0},
        {"empty file", "", true, {}, 0},
        {"vertex line of one number", "2\n0 0\n1\n", false, {}, 3},
        {"blank line inside a block", "2\n0 0\n\n1 1\n", false, {}, 3},
        {"header of letters", "abc\n0 0\n", false, {}, 1},
        {"negative count", "2\n0 0\n1 1\n-3\n", false, {2}, 4},
        {"count beyond int", "1e300\n0 0\n", false, {}, 1},
        {"count not a number", "nan\n0 0\n", false, {}, 1},
        {"count longer than the file", "5\n0 0\n1 1\n", false, {}, 4},
        {"huge count, short file", "2147483647\n0 0\n", false, {}, 3},
        {"later block broken", "2\n0 0\n1 1\n2\n0 0\nx\n", false, {2}, 6},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.Write("f.bln", c.text).string();
        // A new recorder per row, in place before the load, so that the error count below belongs
        // to this row alone.
        GrdRecorder recorder;
        CFaults faults;
        faults.lines = {{{9, 9}, {8, 8}}}; // replaced by the load
        EXPECT_EQ(faults.LoadFromFile(path.c_str()), c.ok);
        EXPECT_EQ(Sizes(faults), c.sizes);
        std::vector<testkit::GrdMessageRecord> errors = recorder.Of(kGrdError);
        if (c.ok) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        // Stops the test here if the count is wrong, because the next lines index errors[0].
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, 25055u);
        EXPECT_EQ(errors[0].text, "坏格式在行 " + std::to_string(c.badLine) + "， 文件 " + path);
    }
}

TEST(FaultFile, CoordinatesAndVertexCount) {
    TempDir dir;
    std::string path = dir.Write("f.bln", "3\n0,0\n1.5,-2\n2,0\n2\n7 8\n9 10\n").string();
    CFaults faults;
    ASSERT_TRUE(faults.LoadFromFile(path.c_str()));
    ASSERT_EQ(Sizes(faults), (std::vector<size_t>{3, 2}));
    EXPECT_EQ(faults.lines[0][1].x, 1.5);
    EXPECT_EQ(faults.lines[0][1].y, -2);
    EXPECT_EQ(faults.lines[1][1].y, 10);
    // Vertices are summed over the polylines, 3 + 2, and no polylines give 0.
    EXPECT_EQ(faults.GetVertexCount(), 5);
    EXPECT_EQ(CFaults().GetVertexCount(), 0);
}

TEST(FaultFile, MissingFileKeepsThePolylines) {
    TempDir dir;
    GrdRecorder recorder;
    CFaults faults;
    faults.lines = {{{0, 0}, {1, 1}}};
    std::string missing = (dir / "none.bln").string();
    EXPECT_FALSE(faults.LoadFromFile(missing.c_str()));
    // Unlike a file with a bad line, which drops the old polylines, a file that cannot be found
    // leaves them alone.
    EXPECT_EQ(faults.lines.size(), 1u);
    ASSERT_EQ(recorder.Of(kGrdError).size(), 1u);
    EXPECT_EQ(recorder.Of(kGrdError)[0].text, "找不到 " + missing);

    std::string unwritable = (dir / "no-such-folder" / "f.bln").string();
    EXPECT_FALSE(faults.SaveToFile(unwritable.c_str()));
    // The recorder still holds the error of the failed load, so the save's error is the last one.
    EXPECT_EQ(recorder.Of(kGrdError).back().code, 25004u);
}

TEST(FaultFile, SaveAndReadBack) {
    TempDir dir;
    CFaults faults;
    // The values show the 14 significant digits of the written form: 1/3 becomes 0.33333333333333
    // and -123456789.123456789 becomes -123456789.12346.
    faults.lines = {{{0.1, 1.0 / 3.0}, {1e-7, -123456789.123456789}}, {{5, 5}}, {}, {{1, 2}, {3, 4}, {5, 6}}};
    std::string path = (dir / "out.bln").string();
    ASSERT_TRUE(faults.SaveToFile(path.c_str()));
    EXPECT_EQ(testkit::ReadFile(path),
              "2\n0.1,0.33333333333333\n1e-07,-123456789.12346\n1\n5,5\n0\n3\n1,2\n3,4\n5,6\n");

    CFaults back;
    ASSERT_TRUE(back.LoadFromFile(path.c_str()));
    ASSERT_EQ(Sizes(back), (std::vector<size_t>{2, 3})) << "polylines of fewer than 2 vertices are dropped";
    EXPECT_DOUBLE_EQ(back.lines[0][0].y, 0.33333333333333);
    EXPECT_DOUBLE_EQ(back.lines[0][1].y, -123456789.12346);
    // Index 1 is the fourth polyline written, since the blocks of one and of no vertices are not
    // read back.
    EXPECT_EQ(back.lines[1][2].x, 5);

    // Saving an empty set succeeds without touching the file, so an existing one keeps its
    // content.
    std::string kept = dir.Write("kept.bln", "untouched").string();
    EXPECT_TRUE(CFaults().SaveToFile(kept.c_str()));
    EXPECT_EQ(testkit::ReadFile(kept), "untouched");
}

TEST(FaultFile, CancelReturnsFalseWithoutAMessage) {
    TempDir dir;
    std::string text = "2\n0 0\n1 1\n";
    std::string path = dir.Write("c.bln", text + text).string();
    GrdRecorder recorder;
    // The text holds two equal blocks; at the second poll the first is already stored and the
    // second is not, which gives the one polyline expected below.
    recorder.CancelAtPoll(2);
    CFaults faults;
    EXPECT_FALSE(faults.LoadFromFile(path.c_str()));
    EXPECT_EQ(faults.lines.size(), 1u) << "the polyline being read is dropped";
    EXPECT_TRUE(recorder.Of(kGrdError).empty());
}

} // namespace
