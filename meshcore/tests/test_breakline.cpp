// Breaklines: the breakline file with its error paths, the validity rule,
// the representative point and the data set's breakline filter.
#include <meshcore/BreakLine.h>

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace grd;
using testkit::GrdRecorder;
using testkit::TempDir;

namespace {

// The braces of a vertex give x, y, z, id and group in that order, with the last ones optional.
// The order of the list is the order in which the vertices are joined.
CBreakLine Line(std::initializer_list<CDatum> vertices) {
    CBreakLine line;
    for (const CDatum& v : vertices)
        line.AddDatum(v);
    return line;
}

// Loads each text into an empty set and compares the return value, the breaklines kept and the one
// error reported. Sizes are checked for failures too, since blocks completed before the error stay
// in the set.
TEST(BreakLineFile, LoadsBlocksOrReportsTheLine) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        std::vector<int> sizes; // vertices of each breakline read
        unsigned code;          // the error reported
        std::string message;    // with PATH for the file's path
    };
    const Case cases[] = {
        {"commas and blanks", "2\n0,0,1\n1 1 2\n", true, {2}, 0, ""},
        {"two blocks, tabs, extra fields, CR LF",
         "3 flag\r\n0\t0\t0\r\n1 0 0 9\r\n2,0,0\r\n2\r\n5 5 5\r\n6 6 6\r\n",
         true,
         {3, 2},
         0,
         ""},
        {"no line end at the end", "2\n0 0 0\n1 1 1", true, {2}, 0, ""},
        {"empty file", "", false, {}, 25055, "坏格式在行 1， 文件 PATH"},
        {"count of 1", "1\n0 0 0\n", false, {}, 25055, "坏格式在行 1， 文件 PATH"},
        {"header of words", "two\n0 0 0\n1 1 1\n", false, {}, 25055, "坏格式在行 1， 文件 PATH"},
        {"count beyond int", "99999999999\n0 0 0\n", false, {}, 25055, "坏格式在行 1， 文件 PATH"},
        {"missing z", "2\n0 0 0\n1 1\n", false, {}, 25056, "缺少 Z 坐标, 文件 PATH, 行 3"},
        {"one number", "2\n0\n1 1 1\n", false, {}, 25055, "坏格式在行 2， 文件 PATH"},
        {"words for numbers", "2\nx y z\n1 1 1\n", false, {}, 25055, "坏格式在行 2， 文件 PATH"},
        {"ends inside a block", "3\n0 0 0\n1 1 1\n", false, {}, 25055, "坏格式在行 4， 文件 PATH"},
        {"huge count, short file", "2147483647\n0 0 0\n", false, {}, 25055, "坏格式在行 3， 文件 PATH"},
        {"second block broken", "2\n0 0 0\n1 1 1\n2\n5 5 5\n", false, {2}, 25055, "坏格式在行 6， 文件 PATH"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file. The path is kept as a string because it also has to
        // appear in the expected message.
        std::string path = dir.Write("lines.bln", c.text).string();
        GrdRecorder recorder;
        CBreakLines lines;
        EXPECT_EQ(lines.LoadFromFile(path.c_str()), c.ok);
        std::vector<int> sizes;
        for (const CBreakLine& l : lines.Lines())
            sizes.push_back(static_cast<int>(l.Size()));
        EXPECT_EQ(sizes, c.sizes);
        std::vector<testkit::GrdMessageRecord> errors = recorder.Of(kGrdError);
        if (c.ok) {
            EXPECT_TRUE(errors.empty());
            continue;
        }
        // Stops here if the count is wrong, since errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, c.code);
        std::string message = c.message;
        // Cases that load have left the loop by now, so the message contains PATH; without it,
        // find would return npos and replace would throw.
        message.replace(message.find("PATH"), 4, path);
        EXPECT_EQ(errors[0].text, message);
    }
}

TEST(BreakLineFile, VerticesAndBounds) {
    TempDir dir;
    std::string path = dir.Write("a.bln", "2\n0,0,1\n1 1 2\n3\n-5 1 0\n-2 -4 0\n-3 2 0\n").string();
    CBreakLines lines;
    // A breakline already in the set puts the loaded ones at indexes 1 and 2.
    lines.Add(Line({{9, 9, 9}}));
    ASSERT_TRUE(lines.LoadFromFile(path.c_str()));
    ASSERT_EQ(lines.Size(), 3u) << "loading appends";
    const CBreakLine& first = lines[1];
    EXPECT_EQ(first.XMin(), 0);
    EXPECT_EQ(first.YMin(), 0);
    EXPECT_EQ(first.XMax(), 1);
    EXPECT_EQ(first.YMax(), 1);
    EXPECT_EQ(first[1].z, 2);
    // The file holds only x, y and z, so a loaded vertex has id and group 0.
    EXPECT_EQ(first[1].id, 0);
    EXPECT_EQ(first[1].group, 0);
    // The x values are -5, -2 and -3. A maximum that started from 0 would wrongly stay at 0.
    EXPECT_EQ(lines[2].XMax(), -2) << "all x negative";
    EXPECT_EQ(lines[2].YMin(), -4);
    // One vertex added by hand, then 2 and 3 from the file.
    EXPECT_EQ(lines.GetVertexCount(), 6);
}

TEST(BreakLineFile, MissingFileAndUnwritablePath) {
    TempDir dir;
    GrdRecorder recorder;
    CBreakLines lines;
    std::string missing = (dir / "none.bln").string();
    EXPECT_FALSE(lines.LoadFromFile(missing.c_str()));
    // The set needs a breakline here, because saving an empty one succeeds without opening the
    // file and would report nothing.
    lines.Add(Line({{0, 0, 0}, {1, 1, 1}}));
    std::string unwritable = (dir / "no-such-folder" / "x.bln").string();
    EXPECT_FALSE(lines.SaveToFile(unwritable.c_str()));
    std::vector<testkit::GrdMessageRecord> errors = recorder.Of(kGrdError);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].text, "找不到 " + missing);
    EXPECT_EQ(errors[1].text, "不能打开 " + unwritable);
}

// Numbers are written with 14 significant digits, so 2/3 becomes 0.66666666666667 and
// 123456.789012345678 becomes 123456.78901235. A save followed by a load therefore returns rounded
// values, and the check after reading back compares with the rounded number.
TEST(BreakLineFile, SaveWritesTheFormatAndReadsBack) {
    TempDir dir;
    CBreakLines lines;
    lines.Add(Line({{0.1, 2.0 / 3.0, -1e-20}, {123456.789012345678, 1e300, 7}}));
    lines.Add(Line({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    std::string path = (dir / "out.bln").string();
    ASSERT_TRUE(lines.SaveToFile(path.c_str()));
    EXPECT_EQ(testkit::ReadFile(path), "2\n0.1,0.66666666666667,-1e-20\n123456.78901235,1e+300,7\n"
                                       "3\n1,2,3\n4,5,6\n7,8,9\n");
    CBreakLines back;
    ASSERT_TRUE(back.LoadFromFile(path.c_str()));
    ASSERT_EQ(back.Size(), 2u);
    EXPECT_DOUBLE_EQ(back[0][0].y, 0.66666666666667);
    EXPECT_EQ(back[1][2].z, 9);

    // An empty set succeeds without touching an existing file.
    std::string kept = dir.Write("kept.bln", "old contents").string();
    EXPECT_TRUE(CBreakLines().SaveToFile(kept.c_str()));
    EXPECT_EQ(testkit::ReadFile(kept), "old contents");
}

// A cancel makes both directions return false like a failure, but without an error message, so a
// caller can't tell the two apart by the return value alone.
TEST(BreakLineFile, CancelStopsWithoutAMessage) {
    TempDir dir;
    std::string path = dir.Write("c.bln", "2\n0 0 0\n1 1 1\n2\n2 2 2\n3 3 3\n").string();
    {
        GrdRecorder recorder;
        recorder.CancelAtPoll(1);
        CBreakLines lines;
        EXPECT_FALSE(lines.LoadFromFile(path.c_str()));
        EXPECT_EQ(lines.Size(), 1u) << "the breakline completed before the cancel stays";
        EXPECT_TRUE(recorder.Of(kGrdError).empty());
    }
    {
        CBreakLines lines;
        // Loaded before the recorder exists, so the cancel can only meet the polls of the save.
        ASSERT_TRUE(lines.LoadFromFile(path.c_str()));
        GrdRecorder recorder;
        recorder.CancelAtPoll(2);
        std::string out = dir.Write("earlier.bln", "earlier\n").string();
        EXPECT_FALSE(lines.SaveToFile(out.c_str()));
        // Holds only if the target is left alone until the writing has got past its polls.
        EXPECT_EQ(testkit::ReadFile(out), "earlier\n") << "a cancelled write leaves the earlier file";
        EXPECT_TRUE(recorder.Of(kGrdError).empty());
    }
}

TEST(BreakLines, ValidityRule) {
    struct Case {
        const char* what;
        std::vector<CBreakLine> lines;
        bool valid;
    };
    // A set is invalid when a breakline meets the inside of another's segment. Shared end points,
    // a line crossing itself and overlap along one line are allowed. In the last case the segment
    // from (2, 1) to (3, -1) cuts y = 0 at x = 2.5, so the first and third lines must be compared,
    // not just neighbours in the set.
    const Case cases[] = {
        {"empty set", {}, true},
        {"a cross", {Line({{0, 0, 0}, {2, 2, 0}}), Line({{0, 2, 0}, {2, 0, 0}})}, false},
        {"common end point", {Line({{0, 0, 0}, {1, 1, 0}}), Line({{1, 1, 0}, {2, 0, 0}})}, true},
        {"one crossing itself", {Line({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}})}, true},
        {"end inside the other's segment",
         {Line({{0, 0, 0}, {2, 0, 0}}), Line({{1, 0, 0}, {1, 1, 0}})},
         false},
        {"overlap along one line", {Line({{0, 0, 0}, {2, 0, 0}}), Line({{1, 0, 0}, {3, 0, 0}})}, true},
        {"third crosses the first",
         {Line({{0, 0, 0}, {4, 0, 0}}), Line({{0, 5, 0}, {4, 5, 0}}),
          Line({{1, 3, 0}, {2, 1, 0}, {3, -1, 0}})},
         false},
    };
    for (const Case& c : cases) {
        CBreakLines set;
        for (const CBreakLine& l : c.lines)
            set.Add(l);
        EXPECT_EQ(set.IsValid(), c.valid) << c.what;
    }
}

// The representative is the point of the breakline nearest to the given position in the given
// metric. Inside a segment its z is interpolated and its group is 0; at a vertex it takes that
// vertex's z.
TEST(BreakLines, Representative) {
    CBreakLine line = Line({{0, 0, 10, 5, 7}, {10, 0, 20, 6, 0}, {10, 10, 40, 8, 0}});
    CAnisotropy identity;

    // The foot (4, 0) lies 0.4 along the first segment, so z is 10 + 0.4 * (20 - 10) = 14.
    CDatum mid = line.Representative({4, 3}, identity);
    EXPECT_DOUBLE_EQ(mid.x, 4);
    EXPECT_DOUBLE_EQ(mid.y, 0);
    EXPECT_DOUBLE_EQ(mid.z, 14) << "z interpolated along the segment";
    EXPECT_EQ(mid.group, 0);
    EXPECT_LT(mid.id, 0);

    // The foot on the second segment would lie at y = 15, beyond its end, so the last vertex is
    // taken with its own z.
    CDatum beyond = line.Representative({12, 15}, identity);
    EXPECT_EQ(beyond.x, 10);
    EXPECT_EQ(beyond.y, 10);
    EXPECT_EQ(beyond.z, 40);
    EXPECT_EQ(beyond.id, mid.id - 1) << "every representative gets the next artificial id";

    CDatum before = line.Representative({-3, -4}, identity);
    EXPECT_EQ(before.x, 0);
    EXPECT_EQ(before.group, 7) << "the first vertex won and keeps its group";

    // Steps across 90 degrees (along x) count ten times: from (8, 6) the
    // first segment (y = 0) is nearer than the second (x = 10), which is the
    // nearer one by plain distance.
    CDatum plain = line.Representative({8, 6}, identity);
    EXPECT_DOUBLE_EQ(plain.x, 10);
    EXPECT_DOUBLE_EQ(plain.y, 6);
    // The first segment is 6 away and the second 2 * 10 = 20, so the choice moves from (10, 6) to
    // (8, 0).
    CDatum stretched = line.Representative({8, 6}, CAnisotropy(90, 10));
    EXPECT_DOUBLE_EQ(stretched.x, 8);
    EXPECT_DOUBLE_EQ(stretched.y, 0);

    // Without a vertex there is no nearest point to return.
    EXPECT_THROW(CBreakLine().Representative({0, 0}, identity), std::out_of_range);
}

TEST(BreakLines, DataFilterSupersedesPointsOnALine) {
    CBreakLines lines;
    lines.Add(Line({{0, 0, 0}, {10, 0, 0}}));
    CData data;
    // The fields are x, y, z and id. With limits of 0.1, point 1 is 0.05 from the line and point 3
    // is 0.08 beyond its end, so both go. Points 2 and 4 are 0.5 and 1 away and stay, as does the
    // distant point 5.
    data.Points() = {{5, 0.05, 1, 1}, {5, 0.5, 2, 2}, {10.08, 0, 3, 3}, {-1, 0, 4, 4}, {20, 20, 5, 5}};
    ASSERT_TRUE(data.FilterForBreakLines(lines, 0, 1, 0.1, 0.1, true));
    std::vector<int> kept, removed;
    for (const CDatum& d : data.Points())
        kept.push_back(d.id);
    for (const CDatum& d : data.Removed()) {
        removed.push_back(d.id);
        EXPECT_TRUE(d.IsSuperseded());
    }
    // Both lists keep the order of the input.
    EXPECT_EQ(kept, (std::vector<int>{2, 4, 5}));
    EXPECT_EQ(removed, (std::vector<int>{1, 3}));

    CData untouched;
    untouched.Points() = {{0, 0, 1, 1}};
    // With no breaklines the filter succeeds and keeps the point, however wide the limits.
    EXPECT_TRUE(untouched.FilterForBreakLines(CBreakLines(), 0, 1, 1, 1, true));
    EXPECT_EQ(untouched.Size(), 1u);

    GrdRecorder recorder;
    recorder.CancelAtPoll(2);
    CData cancelled;
    // All three points lie on the line, and the cancel comes before the filter is done. As with
    // the files, that gives false and no error.
    cancelled.Points() = {{5, 0, 1, 1}, {6, 0, 1, 2}, {7, 0, 1, 3}};
    EXPECT_FALSE(cancelled.FilterForBreakLines(lines, 0, 1, 0.1, 0.1, true));
    EXPECT_TRUE(recorder.Of(kGrdError).empty());
}

} // namespace
