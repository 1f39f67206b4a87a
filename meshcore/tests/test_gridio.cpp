// The library's own grid files: byte layouts, round trips, sub-grids,
// information texts, malformed files, the table of formats behind the
// dispatch, replacing writes and the host's locale.
#include <meshcore/Grid.h>

#include "GridIO/GridIO.h"
#include "MFCFile.h"

#include <gtest/gtest.h>
#include <testkit/Checks.h>
#include <testkit/FileFailures.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>
#include <testkit/Locale.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>

using grd::CGrid;
using testkit::GrdRecorder;
using testkit::ReadFile;
using testkit::TempDir;

namespace {

// nRow x nCol nodes holding 10 r + c, x from 100 by 0.5, y from -2 by 0.25.
CGrid Sample(int nRow, int nCol) {
    // The 0.125 added to each node is exact in a float as well as a double, so the values survive
    // the format with 4-byte nodes unchanged. For 3 x 4 nodes x ends at 101.5, y at -1.5, and z
    // runs from 0.125 to 23.125.
    CGrid g(nRow, nCol);
    g.SetXMin(100);
    g.SetXMax(100 + 0.5 * (nCol - 1));
    g.SetYMin(-2);
    g.SetYMax(-2 + 0.25 * (nRow - 1));
    for (int r = 0; r < nRow; ++r)
        for (int c = 0; c < nCol; ++c)
            g.SetNode(r, c, 10.0 * r + c + 0.125);
    g.UpdateZLimits();
    return g;
}

// The sizes are asserted first because the loops index both grids by the size of the first. It
// stops at the first node that differs, which keeps the output short for a grid that is wrong
// throughout.
void ExpectSameNodes(const CGrid& a, const CGrid& b) {
    ASSERT_EQ(a.GetNRow(), b.GetNRow());
    ASSERT_EQ(a.GetNCol(), b.GetNCol());
    for (int r = 0; r < a.GetNRow(); ++r)
        for (int c = 0; c < a.GetNCol(); ++c)
            ASSERT_EQ(a.GetNode(r, c), b.GetNode(r, c)) << r << "," << c;
}

using testkit::ThrownBy;

std::string Le32(int32_t v) {
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k)
        s[k] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xff);
    return s;
}

std::string Section(const char* tag, const std::string& data) {
    return std::string(tag, 4) + Le32(int32_t(data.size())) + data;
}

// The errors reported while running f, by code.
std::vector<unsigned> Codes(const GrdRecorder& recorder) {
    // The codes keep the order in which they were reported, and comparing the whole list also
    // catches a second message for the same failure.
    std::vector<unsigned> codes;
    for (const auto& m : recorder.Of(grd::kGrdError))
        codes.push_back(m.code);
    return codes;
}

// Each test gets a fixture object of its own, and so its own folder. Tests may reuse file names,
// and counting the folder's entries shows what one test left behind.
class GridFileTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return (dir / name).string(); }
    TempDir dir;
};

TEST_F(GridFileTest, TaggedFileLayoutAndSize) {
    CGrid g = Sample(3, 4);
    g.BlankNode(1, 2);
    std::string path = Path("a.grd");
    ASSERT_TRUE(g.Export(path.c_str(), 6, false));
    std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 8u + 4 + 8 + 72 + 8 + 3 * 4 * 8);
    EXPECT_EQ(bytes.substr(0, 12), Section("KVRB", Le32(1)));
    EXPECT_EQ(bytes.substr(12, 8), std::string("GRID") + Le32(72));
    EXPECT_EQ(bytes.substr(20, 8), Le32(3) + Le32(4));
    // The GRID data start at byte 20 with two 4-byte counts, followed by doubles. Offset 24 is
    // therefore the third double, the x spacing, and offset 56 the seventh, the rotation.
    double xSize, rotation, first;
    std::memcpy(&xSize, bytes.data() + 20 + 24, 8);
    std::memcpy(&rotation, bytes.data() + 20 + 56, 8);
    EXPECT_EQ(xSize, 0.5);
    EXPECT_EQ(rotation, 0.0);
    // The GRID data end at 20 + 72 = 92. The DATA head takes 8 bytes, so the first node is at byte
    // 100, and 96 is the size of 12 doubles.
    EXPECT_EQ(bytes.substr(92, 8), std::string("DATA") + Le32(96));
    std::memcpy(&first, bytes.data() + 100, 8);
    EXPECT_EQ(first, 0.125); // node (0, 0), the lowest row first
}

TEST_F(GridFileTest, EveryWritableFormatRoundTrips) {
    for (int code : {1, 2, 6}) {
        SCOPED_TRACE(code);
        // Thirteen columns make the text writer break each row, as it puts ten values on a line.
        // The blank in column 11 falls on the second line.
        CGrid g = Sample(4, 13);
        g.BlankNode(2, 11);
        g.SetRotation(30);
        std::string path = Path("rt.grd");
        ASSERT_TRUE(g.Export(path.c_str(), code, true));
        CGrid back;
        // The written grid is turned by 30 and the reading one by 7. Ending with 7 shows that the
        // import neither takes the file's angle nor resets the grid's own.
        back.SetRotation(7);
        ASSERT_TRUE(back.Import(path.c_str(), nullptr));
        EXPECT_EQ(back.GetFileFormat(), code);
        EXPECT_EQ(back.GetFileName(), path);
        EXPECT_EQ(back.GetRotation(), 7); // no format keeps the rotation
        EXPECT_EQ(back.GetXMin(), g.GetXMin());
        EXPECT_EQ(back.GetXMax(), g.GetXMax());
        EXPECT_EQ(back.GetYMax(), g.GetYMax());
        EXPECT_EQ(back.GetZMin(), g.GetZMin());
        EXPECT_EQ(back.GetZMax(), g.GetZMax());
        EXPECT_TRUE(back.IsBlanked(2, 11));
        // The blank is checked with IsBlanked first and then overwritten with the original's
        // value, so that the exact comparison covers the other nodes. It is blanked again below,
        // before the second export, because the bytes must match the first file.
        back.SetNode(2, 11, g.GetNode(2, 11)); // the version-6 files keep a blank as the float blank
        ExpectSameNodes(g, back);
        // Written again, the file is the same to the byte.
        std::string again = Path("again.grd");
        back.BlankNode(2, 11);
        ASSERT_TRUE(back.Export(again.c_str(), code, false));
        EXPECT_EQ(ReadFile(again), ReadFile(path));
    }
}

TEST_F(GridFileTest, TaggedProbeChecksTheFirstSectionOnly) {
    struct Case {
        std::string bytes;
        int type;
    };
    // For the tagged file the probe wants a first section of exactly 4 bytes, so a length of 8 is
    // refused while version 99 passes. The other two formats are known by their four letters
    // alone, even when nothing useful follows.
    const Case cases[] = {
        {Section("KVRB", Le32(99)), 6}, // any version
        {Section("KVRB", Le32(1) + Le32(1)), 0},
        {"KVR", 0},
        {"", 0},
        {"KVBB....", 1},
        {"KVAA 2 2", 2},
        {"hello, world\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string path = dir.Write("p.bin", c.bytes).string();
        EXPECT_EQ(grd::GetGridFileType(path.c_str()), c.type);
    }
    // A path that does not exist gives -1, while one that exists but is no grid gives 0, as a
    // folder does.
    EXPECT_EQ(grd::GetGridFileType(Path("missing.grd").c_str()), -1);
    EXPECT_EQ(grd::GetGridFileType(dir.Path().string().c_str()), 0);
}

// A tagged file put together section by section.
std::string TaggedFile(int32_t rows, int32_t cols, const std::string& between = "",
                       const std::string& afterGrid = "", int32_t dataLength = -1, size_t nodes = SIZE_MAX) {
    std::string grid = Le32(rows) + Le32(cols);
    // Eight doubles after the two counts make up the 72 bytes of the GRID section. The third is
    // the x spacing of 1 and the seventh the rotation of 0.
    const double fields[8] = {0, 0, 1, 1, 0, 1, 0, 1.70141e38};
    grid.append(reinterpret_cast<const char*>(fields), sizeof fields);
    // Negative counts are taken as 0 here. Converted to size_t as they are, they would ask for an
    // enormous string.
    size_t count = nodes == SIZE_MAX ? size_t(std::max(rows, 0)) * size_t(std::max(cols, 0)) : nodes;
    std::string data(count * 8, '\0');
    // A dataLength of 0 or more is written as given, even if it contradicts the nodes that follow.
    // With the default -1 the true size is used.
    int32_t length = dataLength >= -1 && dataLength != -1 ? dataLength : int32_t(data.size());
    return Section("KVRB", Le32(1)) + between + Section("GRID", grid) + afterGrid + "DATA" + Le32(length) +
           data;
}

TEST_F(GridFileTest, TaggedSectionsAreFoundOrTheFileIsRefused) {
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
    };
    // An unknown section is skipped before GRID but refused between GRID and DATA. With 40000 x
    // 40000 nodes the count still fits 32 bits, but its 12.8e9 bytes do not. For 2 x 3 nodes 48
    // bytes are due: one case announces 40, another announces 48 and holds just 5 nodes. The
    // length 48 beside -3 columns is there so that the sign is what has to be noticed.
    const Case cases[] = {
        {"plain", TaggedFile(2, 3), true},
        {"unknown section before the grid", TaggedFile(2, 3, Section("NOTE", "hello")), true},
        {"unknown section before the data", TaggedFile(2, 3, "", Section("NOTE", "hello")), false},
        {"negative section length", TaggedFile(2, 3, std::string("NOTE") + Le32(-20)), false},
        {"section past the end", TaggedFile(2, 3, std::string("NOTE") + Le32(1 << 30)), false},
        {"no rows", TaggedFile(0, 3), false},
        {"huge dimensions", TaggedFile(40000, 40000, "", "", 0, 0), false},
        {"negative columns", TaggedFile(2, -3, "", "", 48, 6), false},
        {"data length differs", TaggedFile(2, 3, "", "", 40, 6), false},
        {"truncated nodes", TaggedFile(2, 3, "", "", 48, 5), false},
        {"grid section too short", Section("KVRB", Le32(1)) + Section("GRID", std::string(64, '\0')), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.Write("t.grd", c.bytes).string();
        GrdRecorder recorder;
        CGrid g;
        EXPECT_EQ(g.Import(path.c_str(), nullptr), c.ok);
        if (c.ok) {
            EXPECT_TRUE(recorder.Of(grd::kGrdError).empty());
            EXPECT_EQ(g.GetNRow(), 2);
            continue;
        }
        EXPECT_EQ(Codes(recorder), std::vector<unsigned>{25016});
        // A refused file must leave no partly filled nodes behind.
        EXPECT_EQ(g.GetData(), nullptr);
        EXPECT_EQ(g.GetFileName(), path); // kept, so a later statistics request tries again
        EXPECT_EQ(g.GetFileFormat(), 6);
    }
}

TEST_F(GridFileTest, TaggedSubGridTakesEveryStepthNode) {
    CGrid g = Sample(7, 7);
    std::string path = Path("s.grd");
    ASSERT_TRUE(g.Export(path.c_str(), 6, false));
    // The six numbers are first row, last row and row step, then the same for columns. This picks
    // rows 1, 3, 5 and columns 0, 3, 6.
    CGrid::SubGrid sub{1, 5, 2, 0, 6, 3};
    CGrid s;
    ASSERT_TRUE(s.Import(path.c_str(), &sub));
    ASSERT_EQ(s.GetNRow(), 3);
    ASSERT_EQ(s.GetNCol(), 3);
    const int rows[] = {1, 3, 5}, cols[] = {0, 3, 6};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(s.GetNode(i, j), g.GetNode(rows[i], cols[j]));
    // The limits belong to the picked nodes. Column 6 lies at 100 + 6 * 0.5 = 103 and row 1 at -2
    // + 0.25 = -1.75. The z limits come from nodes (1, 0) and (5, 6), where the whole file would
    // give 0.125 and 66.125.
    EXPECT_EQ(s.GetXMin(), 100);
    EXPECT_EQ(s.GetXMax(), 103);
    EXPECT_EQ(s.GetYMin(), -1.75);
    EXPECT_EQ(s.GetYMax(), -0.75);
    EXPECT_EQ(s.GetZMin(), 10.125);
    EXPECT_EQ(s.GetZMax(), 56.125);

    GrdRecorder recorder;
    // Seven rows end at index 6, so a last row of 7 is one too many. This is the caller's mistake
    // and is thrown as a code, not returned as false like a bad file.
    CGrid::SubGrid outside{0, 7, 1, 0, 6, 1};
    EXPECT_EQ(ThrownBy([&] { s.Import(path.c_str(), &outside); }), 25001);
}

TEST_F(GridFileTest, Version6BinaryLayoutAndSubGrid) {
    CGrid g = Sample(3, 4);
    g.BlankNode(2, 3);
    std::string path = Path("v6.grd");
    ASSERT_TRUE(g.Export(path.c_str(), 1, true));
    std::string bytes = ReadFile(path);
    // The header is 4 letters, two 16-bit counts and six doubles, 56 bytes. The 12 nodes take 4
    // bytes each.
    ASSERT_EQ(bytes.size(), 56u + 48);
    // Columns come before rows here, 4 and then 3, the reverse of the tagged file. The explicit
    // length 8 keeps the zero bytes, at which a plain literal would end.
    EXPECT_EQ(bytes.substr(0, 8), std::string("KVBB\x04\x00\x03\x00", 8));
    float first, last;
    std::memcpy(&first, bytes.data() + 56, 4);
    // Byte 100 is 56 + 11 * 4, the last of the 12 nodes. That is node (2, 3), which was blanked.
    std::memcpy(&last, bytes.data() + 100, 4);
    EXPECT_EQ(first, 0.125f);
    EXPECT_EQ(last, 1.70141e38f);

    // Rows 0 and 2 with columns 1 to 3 include the blanked node, which becomes (1, 2) of the part.
    // It must not count for the z limits, so zMax is 22.125 from node (2, 2).
    CGrid::SubGrid sub{0, 2, 2, 1, 3, 1};
    CGrid s;
    ASSERT_TRUE(s.Import(path.c_str(), &sub));
    ASSERT_EQ(s.GetNRow(), 2);
    ASSERT_EQ(s.GetNCol(), 3);
    EXPECT_EQ(s.GetNode(0, 0), 1.125);
    EXPECT_EQ(s.GetNode(1, 1), 22.125);
    EXPECT_TRUE(s.IsBlanked(1, 2));
    EXPECT_EQ(s.GetXMin(), 100.5);
    EXPECT_EQ(s.GetXMax(), 101.5);
    EXPECT_EQ(s.GetYMin(), -2);
    EXPECT_EQ(s.GetYMax(), -1.5);
    EXPECT_EQ(s.GetZMin(), 1.125);
    EXPECT_EQ(s.GetZMax(), 22.125);
}

TEST_F(GridFileTest, Version6TextLayout) {
    CGrid g(2, 12);
    g.SetXMin(0), g.SetXMax(11), g.SetYMin(0), g.SetYMax(1);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 12; ++c)
            g.SetNode(r, c, r * 100 + c + (c == 0 ? 0.5 : 0));
    g.BlankNode(1, 11);
    std::string path = Path("t.grd");
    ASSERT_TRUE(g.Export(path.c_str(), 2, true));
    // The header gives columns before rows, then the x, y and z ranges. The z range ends at 110,
    // as the blank is left out. Each value is followed by a space, a line holds up to ten values,
    // and an empty line closes each row.
    EXPECT_EQ(ReadFile(path), "KVAA\n12 2\n0 11\n0 1\n0.5 110\n"
                              "0.5 1 2 3 4 5 6 7 8 9 \n10 11 \n\n"
                              "100.5 101 102 103 104 105 106 107 108 109 \n110 1.70141E+38 \n\n");

    // Ten columns fill one line exactly. The row must then close with a single empty line and not
    // open a further line without values.
    CGrid ten(2, 10);
    ten.SetXMin(0), ten.SetXMax(1), ten.SetYMin(0), ten.SetYMax(1);
    for (int c = 0; c < 20; ++c)
        ten.SetNode(c / 10, c % 10, c);
    ASSERT_TRUE(ten.Export(path.c_str(), 2, true));
    EXPECT_EQ(ReadFile(path),
              "KVAA\n10 2\n0 1\n0 1\n0 19\n0 1 2 3 4 5 6 7 8 9 \n\n10 11 12 13 14 15 16 17 18 19 \n\n");
}

TEST_F(GridFileTest, Version6TextReadsAnyLineLayout) {
    // The numbers count, not the lines they stand on. The texts try everything on one line, CRLF
    // ends with no final line break, and tabs with a plus sign and exponents. The 7, 8 and 9 after
    // the sixth node of the last text are ignored.
    const std::string texts[] = {
        "KVAA 3 2 0 2 10 11 1 6\n1 2 3 4 5 6\n",
        "KVAA\r\n3\r\n2\r\n0 2\r\n10 11\r\n1 6\r\n1\r\n2 3\r\n\r\n4 5\r\n6",
        "KVAA\t3 +2 0.0 2E0 1e1 11 1 6 1 2 3 4 5 6 7 8 9",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::string path = dir.Write("k.grd", text).string();
        CGrid g;
        ASSERT_TRUE(g.Import(path.c_str(), nullptr));
        ASSERT_EQ(g.GetNRow(), 2);
        ASSERT_EQ(g.GetNCol(), 3);
        EXPECT_EQ(g.GetYMax(), 11);
        EXPECT_EQ(g.GetNode(1, 2), 6);
        EXPECT_EQ(g.GetNode(0, 1), 2);
    }
    std::string path = dir.Write("k.grd", texts[0]).string();
    // Columns 1 and 2 of both rows hold 2, 3, 5 and 6. With x running from 0 to 2 the part starts
    // at 1, and its zMin is 2 rather than the header's 1.
    CGrid::SubGrid sub{0, 1, 1, 1, 2, 1};
    CGrid s;
    ASSERT_TRUE(s.Import(path.c_str(), &sub));
    EXPECT_EQ(s.GetNCol(), 2);
    EXPECT_EQ(s.GetNode(0, 0), 2);
    EXPECT_EQ(s.GetNode(1, 1), 6);
    EXPECT_EQ(s.GetXMin(), 1);
    EXPECT_EQ(s.GetZMin(), 2);
}

TEST_F(GridFileTest, MalformedVersion6FilesAreRefused) {
    // A complete 56-byte header for 2 x 2 nodes with its six doubles zero. Adding 12 bytes
    // supplies three of the four 4-byte nodes, so just the node data are short.
    std::string kvbbHeader = std::string("KVBB") + std::string("\x02\x00\x02\x00", 4) + std::string(48, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        unsigned code;
    };
    // Text that ends early or does not parse, and binary data cut short, give 25005; counts that
    // cannot be a grid give 25016. 30000 x 30000 fits 16-bit counts, so that file fails for its
    // missing values. The bytes FE FF are -2 rows.
    const Case cases[] = {
        {"text header of seven numbers", "KVAA 3 2 0 2 10 11 1", 25005},
        {"text values missing", "KVAA 3 2 0 2 10 11 1 6 1 2 3 4 5", 25005},
        {"text value not a number", "KVAA 3 2 0 2 10 11 1 6 1 2 x 4 5 6", 25005},
        {"text zero columns", "KVAA 0 2 0 2 10 11 1 6", 25016},
        {"text counts past 16 bits", "KVAA 70000 2 0 2 10 11 1 6 1 2", 25016},
        {"text huge counts, short file", "KVAA 30000 30000 0 2 10 11 1 6 1 2", 25005},
        {"binary header cut", "KVBB\x02\x00", 25005},
        {"binary nodes cut", kvbbHeader + std::string(12, '\0'), 25005},
        {"binary negative rows", std::string("KVBB\x02\x00\xfe\xff", 8) + std::string(48, '\0'), 25016},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.Write("m.grd", c.bytes).string();
        GrdRecorder recorder;
        CGrid g;
        EXPECT_FALSE(g.Import(path.c_str(), nullptr));
        EXPECT_EQ(Codes(recorder), std::vector<unsigned>{c.code});
        EXPECT_EQ(g.GetData(), nullptr);
    }
}

TEST_F(GridFileTest, XyzTextHasOneLinePerNode) {
    CGrid g(2, 2);
    g.SetXMin(1), g.SetXMax(2), g.SetYMin(5), g.SetYMax(7.5);
    g.SetNode(0, 0, 0.1), g.SetNode(0, 1, -3), g.SetNode(1, 0, 1e-20);
    g.BlankNode(1, 1);
    std::string path = Path("g.xyz");
    ASSERT_TRUE(g.Export(path.c_str(), 3, true));
    // The lowest row comes first and x changes fastest. The blanked node gets a line as well, with
    // the blank value as its z, so the number of lines is always rows times columns.
    EXPECT_EQ(ReadFile(path), "1 5 0.1\n2 5 -3\n1 7.5 1E-20\n2 7.5 1.70141E+38\n");
    EXPECT_EQ(grd::GetGridFileType(path.c_str()), 0); // written only
}

TEST_F(GridFileTest, InformationTextIsTheSameForEveryOwnFormat) {
    CGrid g = Sample(3, 4);
    for (int code : {1, 2, 6}) {
        SCOPED_TRACE(code);
        std::string path = Path("info.grd");
        ASSERT_TRUE(g.Export(path.c_str(), code, false));
        std::string text;
        ASSERT_TRUE(grd::GetGridInfo(path.c_str(), text));
        EXPECT_EQ(text, "名称:\t" + path +
                            "\r\n\r\n尺寸:\t3 行 x 4 列       \r\n\r\nxMin:\t100\txMax:\t101.5\r\n"
                            "yMin:\t-2\tyMax:\t-1.5\r\nzMin:\t0.125\tzMax:\t23.125\r\n");
    }
    // Asking for information is a quiet question: a missing or foreign file gives false, reports
    // nothing and leaves the caller's text as it was.
    GrdRecorder recorder;
    std::string text = "unchanged";
    EXPECT_FALSE(grd::GetGridInfo(Path("missing").c_str(), text));
    EXPECT_FALSE(grd::GetGridInfo(dir.Write("x.txt", "no grid").string().c_str(), text));
    EXPECT_TRUE(recorder.Messages().empty());
    EXPECT_EQ(text, "unchanged");
}

TEST_F(GridFileTest, HeaderOnlyImportLeavesNoNodes) {
    CGrid g = Sample(3, 4);
    g.SetBlankVal(1e30);
    std::string path = Path("h.grd");
    ASSERT_TRUE(g.Export(path.c_str(), 6, false));
    // The reading grid starts with nodes of its own, to show that a header import discards them.
    // Otherwise old 2 x 2 nodes would stand beside the new size of 3 x 4.
    CGrid h = Sample(2, 2);
    ASSERT_TRUE(h.ImportHeader(path.c_str()));
    EXPECT_EQ(h.GetData(), nullptr);
    EXPECT_EQ(h.GetNRow(), 3);
    EXPECT_EQ(h.GetXMax(), 101.5);
    EXPECT_EQ(h.GetBlankVal(), 1e30);
    EXPECT_EQ(h.GetFileName(), path);
    // A statistics request loads the nodes from the file name.
    EXPECT_EQ(h.nFilled(), 12);
    EXPECT_NE(h.GetData(), nullptr);
}

TEST_F(GridFileTest, DispatchReportsMissingAndForeignFiles) {
    std::string missing = Path("missing.grd");
    std::string text = dir.Write("notes.txt", "just text\n").string();
    struct Case {
        std::string path;
        bool header; // ImportHeader, else Import
        unsigned code;
        std::string message;
    };
    // A missing file gives the same code from both entry points, but a foreign file does not:
    // ImportHeader reports 25016 and Import 25007, each with its own wording.
    const Case cases[] = {
        {missing, true, 25003, "找不到 " + missing},
        {missing, false, 25003, "找不到 " + missing},
        {text, true, 25016, text + " 不是合法的网格文件"},
        {text, false, 25007, "'" + text + "' 不是合法的 grid 文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        GrdRecorder recorder;
        CGrid g;
        EXPECT_FALSE(c.header ? g.ImportHeader(c.path.c_str()) : g.Import(c.path.c_str(), nullptr));
        ASSERT_EQ(recorder.Of(grd::kGrdError).size(), 1u);
        EXPECT_EQ(recorder.Of(grd::kGrdError)[0].code, c.code);
        EXPECT_EQ(recorder.Of(grd::kGrdError)[0].text, c.message);
    }
}

TEST_F(GridFileTest, ImportOfTheSamePathReadsOnce) {
    CGrid g = Sample(3, 4);
    std::string path = Path("once.grd");
    ASSERT_TRUE(g.Export(path.c_str(), 6, false));
    GrdRecorder recorder;
    CGrid h;
    ASSERT_TRUE(h.Import(path.c_str(), nullptr));
    // Begin messages serve as the count of reads. If the second import of the same path adds none,
    // it used the nodes already in memory.
    size_t reads = recorder.Of(grd::kGrdBegin).size();
    ASSERT_TRUE(h.Import(path.c_str(), nullptr));
    EXPECT_EQ(recorder.Of(grd::kGrdBegin).size(), reads);
    CGrid::SubGrid sub{0, 1, 1, 0, 1, 1};
    ASSERT_TRUE(h.Import(path.c_str(), &sub)); // a sub-grid always reads
    EXPECT_EQ(h.GetNRow(), 2);
    ASSERT_TRUE(h.Import(path.c_str(), nullptr)); // and the whole grid is read again after it
    EXPECT_EQ(h.GetNRow(), 3);
    h.SetNode(0, 0, -1); // changed nodes are no longer the file's
    ASSERT_TRUE(h.Import(path.c_str(), nullptr));
    EXPECT_EQ(h.GetNode(0, 0), 0.125);
}

TEST_F(GridFileTest, ExportRefusesWhatItCannotWrite) {
    GrdRecorder recorder;
    CGrid g = Sample(3, 4);
    std::string path = Path("e.grd");
    // Codes 4 and 7 and a grid of a single row are thrown as 25001, not returned as false. No file
    // may appear at the path, so the refusal has to come before anything is created.
    EXPECT_EQ(ThrownBy([&] { g.Export(path.c_str(), 4, false); }), 25001);
    EXPECT_EQ(ThrownBy([&] { g.Export(path.c_str(), 7, false); }), 25001);
    CGrid oneRow = Sample(1, 4);
    EXPECT_EQ(ThrownBy([&] { oneRow.Export(path.c_str(), 6, true); }), 25001);
    EXPECT_FALSE(std::filesystem::exists(path));

    struct Map {
        int code, expected;
    };
    // Codes that can be written map to themselves and the others tried here to 6, the tagged file.
    // That includes -1 and 0, which stand for no format in the table.
    for (Map m : {Map{-1, 6}, {0, 6}, {1, 1}, {2, 2}, {3, 3}, {4, 6}, {5, 6}, {6, 6}, {8, 6}})
        EXPECT_EQ(grd::ConvertToExportFormat(m.code), m.expected) << m.code;
}

TEST_F(GridFileTest, TaggedWriterRefusesLengthsPastItsField) {
    // The writer checks the length field before it looks at the nodes.
    CGrid g(1, 1);
    // 30000 x 30000 nodes of 8 bytes are 7.2e9 bytes, more than the signed 32-bit length of a
    // section can hold.
    g.SetNRow(30000);
    g.SetNCol(30000);
    std::string path = Path("big.grd");
    GrdRecorder recorder;
    grd::CMFCFile file;
    EXPECT_FALSE(grd::WriteKvrbGrid(file, g, path.c_str()));
    EXPECT_EQ(Codes(recorder), std::vector<unsigned>{25006});
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(GridFileTest, CancelledWritesLeaveNoFile) {
    for (int code : {1, 2, 3, 6}) {
        SCOPED_TRACE(code);
        std::string path = Path("c.grd");
        GrdRecorder recorder;
        // Cancelling is the user's choice and not a failure: Export returns false, but no error
        // may be reported.
        recorder.CancelAtPoll(2);
        EXPECT_FALSE(Sample(4, 4).Export(path.c_str(), code, false));
        EXPECT_TRUE(recorder.Of(grd::kGrdError).empty());
        EXPECT_FALSE(std::filesystem::exists(path));
        // Nor do they touch the file they were to replace.
        dir.Write("c.grd", "earlier");
        recorder.CancelAtPoll(2);
        EXPECT_FALSE(Sample(4, 4).Export(path.c_str(), code, false));
        EXPECT_EQ(ReadFile(path), "earlier");
        // Just the earlier file may remain in the folder, so a file written on the side would be
        // noticed here.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
        std::filesystem::remove(path);
    }
}

TEST_F(GridFileTest, UnwritablePathReportsCannotOpen) {
    std::string path = Path("no/such/folder/x.grd");
    for (int code : {1, 2, 3, 6}) {
        GrdRecorder recorder;
        EXPECT_FALSE(Sample(2, 2).Export(path.c_str(), code, false));
        EXPECT_EQ(Codes(recorder), std::vector<unsigned>{25004}) << code;
    }
}

// ---- every writer replaces the earlier file

struct Writer {
    const char* name;
    int code;
};
// The tests below run over this table, so a writer added here is covered by them. XYZ text, code
// 3, can be written but not read back, which is why several tests treat it apart.
const Writer kWriters[] = {{"version-6 binary", 1}, {"version-6 text", 2}, {"XYZ text", 3}, {"tagged", 6}};

// A grid with faults, so that the tagged writer writes every section.
CGrid SampleWithFaults() {
    CGrid g = Sample(5, 7);
    g.BlankNode(3, 2);
    grd::CFaults faults;
    faults.lines = {{{100, -2}, {101, -1.5}}, {{102, -2}, {102.5, -1.25}, {103, -1}}};
    g.SetFaults(faults);
    return g;
}

// Export as a host calls it: a failure thrown by the file class counts as false.
bool ExportCatching(CGrid& g, const std::string& path, int code) {
    try {
        return g.Export(path.c_str(), code, false);
    } catch (int) {
        return false;
    }
}

TEST_F(GridFileTest, EveryInjectedWriteFailureIsReportedAndKeepsTheEarlierFile) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        std::string path = dir.Write("w.grd", "earlier grid").string();
        CGrid g = SampleWithFaults();
        // One list of codes for each run of the writer. The first run goes undisturbed and must
        // report nothing; the run with failure point k is at index k + 1.
        std::vector<std::vector<unsigned>> reported;
        auto write = [&] {
            GrdRecorder recorder;
            bool ok = ExportCatching(g, path, w.code);
            reported.push_back(Codes(recorder));
            return ok;
        };
        // The last argument puts the earlier file back, so that each run starts with a file to
        // lose. The path in the braces is the one whose contents must survive a failed write.
        auto points = testkit::ForEachFileFailure(write, {path}, [&] { dir.Write("w.grd", "earlier grid"); });
        ASSERT_EQ(reported.size(), points.size() + 1);
        EXPECT_EQ(reported[0], std::vector<unsigned>{});
        for (size_t k = 0; k < points.size(); ++k) {
            SCOPED_TRACE(testkit::Describe(points[k]));
            // The version-6 and XYZ writers report a failed write themselves;
            // the tagged writer's file class reports the step that failed.
            unsigned expected = 25006;
            if (points[k].step == plat::FileStep::Open)
                expected = 25004;
            else if (w.code == 6)
                expected = points[k].step == plat::FileStep::Write ? 25063 : 25060;
            EXPECT_EQ(reported[k + 1], std::vector<unsigned>{expected});
        }
    }
}

TEST_F(GridFileTest, WritersRefuseWhatIsNoRegularFile) {
    std::string fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for writing normally waits until something reads from it. A writer that did
    // not look at the kind of target first could hang here instead of reporting 25004.
    const std::string targets[] = {"/dev/null", fifo, dir.Path().string()};
    for (const Writer& w : kWriters) {
        for (const std::string& target : targets) {
            SCOPED_TRACE(std::string(w.name) + " onto " + target);
            GrdRecorder recorder;
            CGrid g = Sample(3, 3);
            EXPECT_FALSE(ExportCatching(g, target, w.code));
            ASSERT_EQ(recorder.Of(grd::kGrdError).size(), 1u);
            EXPECT_EQ(recorder.Of(grd::kGrdError)[0].code, 25004u);
            EXPECT_EQ(recorder.Of(grd::kGrdError)[0].text, "不能打开 " + target);
        }
    }
    // The pipe must still be a pipe and the one entry in the folder. A writer that replaced its
    // target by renaming a finished file over it would have turned it into a regular file.
    struct stat info;
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST_F(GridFileTest, WritingThroughALinkReplacesItsTarget) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        TempDir here;
        std::string real = here.Write("real.grd", "earlier").string();
        std::filesystem::path link = here / "link.grd";
        // The link holds a relative name, which counts from the link's own folder and not from the
        // working directory. A writer that follows the link by hand has to join the two.
        std::filesystem::create_symlink("real.grd", link);
        CGrid g = SampleWithFaults();
        ASSERT_TRUE(g.Export(link.c_str(), w.code, false));
        std::string direct = (here / "direct.grd").string();
        ASSERT_TRUE(g.Export(direct.c_str(), w.code, false));
        // The link itself has to survive and still name the same target. Renaming a new file over
        // the link would leave the old grid in real.grd.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), "real.grd");
        EXPECT_EQ(ReadFile(real), ReadFile(direct));
    }
}

// ---- the host's locale

// Everything a reader gives for a file: the type, the information text, the
// header and the nodes.
struct ReadBack {
    // The parts start out empty and stay so when a reader refuses the file. For XYZ text the
    // result is type 0 and nothing else, which still compares equal between two locales.
    int type = 0;
    std::string info;
    std::vector<double> header, nodes;
    // Compares the members one by one, the doubles exactly, so a decimal fraction cut off at the
    // wrong separator shows as a difference.
    bool operator==(const ReadBack&) const = default;
};

ReadBack ReadEverything(const std::string& path) {
    ReadBack r;
    r.type = grd::GetGridFileType(path.c_str());
    grd::GetGridInfo(path.c_str(), r.info);
    CGrid h;
    if (h.ImportHeader(path.c_str()))
        r.header = {double(h.GetNRow()), double(h.GetNCol()), h.GetXMin(), h.GetXMax(),
                    h.GetYMin(),         h.GetYMax(),         h.GetZMin(), h.GetZMax()};
    CGrid g;
    if (g.Import(path.c_str(), nullptr))
        r.nodes.assign(g.GetData(), g.GetData() + size_t(g.GetNRow()) * size_t(g.GetNCol()));
    return r;
}

// GoogleTest finds this through the namespace of Writer, so it must stay beside the type. Without
// it a failing case would be shown as raw bytes.
void PrintTo(const Writer& w, std::ostream* out) {
    *out << w.name;
}

class OwnFormatLocale : public GridFileTest, public ::testing::WithParamInterface<Writer> {};

TEST_P(OwnFormatLocale, ADecimalCommaLocaleWritesAndReadsTheSame) {
    CGrid g = SampleWithFaults();
    // A third needs many digits and -2.5e-7 has both a fraction and an exponent, so a wrong
    // decimal separator would show in the text formats.
    g.SetNode(0, 0, 1.0 / 3);
    g.SetNode(1, 1, -2.5e-7);
    g.UpdateZLimits();
    const Writer& w = GetParam();
    std::string plain = Path("plain.grd"), comma = Path("comma.grd");
    ASSERT_TRUE(g.Export(plain.c_str(), w.code, false));
    ReadBack inC = ReadEverything(plain);
    ReadBack inComma;
    {
        // The comma locale is limited to this block, so the comparisons after it run in the usual
        // one.
        testkit::DecimalCommaLocale locale;
        ASSERT_TRUE(locale.Ok()) << locale.Error();
        ASSERT_TRUE(g.Export(comma.c_str(), w.code, false));
        // Reads plain.grd again and not comma.grd. The information text contains the path, so
        // reading the other file would differ in its name alone; that both files hold the same
        // bytes is checked on its own.
        inComma = ReadEverything(plain);
    }
    EXPECT_EQ(ReadFile(comma), ReadFile(plain));
    EXPECT_EQ(inComma, inC);
    EXPECT_EQ(inC.type, w.code == 3 ? 0 : w.code);
    if (w.code != 3) {
        // The highest node is (4, 6) with 40 + 6 + 0.125, and 5 x 7 nodes make 35. These fixed
        // values catch the case where both locales go wrong in the same way.
        EXPECT_NE(inC.info.find("zMax:\t46.125"), std::string::npos) << inC.info;
        EXPECT_EQ(inC.nodes.size(), 35u);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, OwnFormatLocale, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                             // GoogleTest allows letters, digits and underscores in these names,
                             // so the others are replaced: "version-6 binary" becomes
                             // version_6_binary. Names must remain distinct after that.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// ---- the table of formats

TEST(GridFormats, EachFormatHasOneEntryWithTheEntryPointsItNeeds) {
    std::set<int> codes;
    for (const grd::GridFormat* f = grd::GridFormatsBegin(); f != grd::GridFormatsEnd(); ++f) {
        SCOPED_TRACE(f->name);
        // The insert fails for a code that is already in the set, which finds duplicates. The
        // search on the next line must return this very entry and not merely one with the same
        // code.
        EXPECT_TRUE(codes.insert(f->code).second);
        EXPECT_EQ(grd::FindGridFormat(f->code), f);
        // What can be identified can be read whole, by its header and for its information.
        const bool readable = f->identify != nullptr;
        EXPECT_EQ(f->readHeader != nullptr, readable);
        EXPECT_EQ(f->read != nullptr, readable);
        EXPECT_EQ(f->info != nullptr, readable);
        // Export writes exactly the formats ConvertToExportFormat keeps.
        EXPECT_EQ(f->write != nullptr, grd::ConvertToExportFormat(f->code) == f->code);
    }
    EXPECT_EQ(codes, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(grd::FindGridFormat(0), nullptr);
    EXPECT_EQ(grd::FindGridFormat(9), nullptr);
}

TEST_F(GridFileTest, TheProbeHoldsTheFirstBytesAndOnlyItsFormatAcceptsThem) {
    // The file is 5004 bytes long, more than the probe holds, so the size stops at kBytes. A file
    // of two bytes gives 2 and a missing one 0, and an identify function must check the size
    // before it looks at the text.
    std::string big = dir.Write("big.grd", "KVAA" + std::string(5000, ' ')).string();
    grd::GridProbe probe = grd::GridProbe::Of(big.c_str());
    EXPECT_EQ(probe.size, grd::GridProbe::kBytes);
    EXPECT_EQ(probe.path, big.c_str());
    EXPECT_EQ(std::string(probe.Text(), 4), "KVAA");
    EXPECT_EQ(grd::GridProbe::Of(Path("absent").c_str()).size, 0u);
    EXPECT_EQ(grd::GridProbe::Of(dir.Write("short", "KV").string().c_str()).size, 2u);

    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        std::string path = Path("own.grd");
        CGrid g = Sample(3, 3);
        ASSERT_TRUE(g.Export(path.c_str(), w.code, false));
        const grd::GridFormat* found = grd::IdentifyGridFormat(grd::GridProbe::Of(path.c_str()));
        if (w.code == 3) {
            EXPECT_EQ(found, nullptr); // written only
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->code, w.code);
        // Only its own format's identify accepts it.
        for (const grd::GridFormat* f = grd::GridFormatsBegin(); f != grd::GridFormatsEnd(); ++f) {
            if (f->identify != nullptr) {
                // Trying each identify function on the file shows that the result does not depend
                // on the order of the table. Entries without one cannot be recognised and are
                // passed over.
                EXPECT_EQ(f->identify(grd::GridProbe::Of(path.c_str())), f == found) << f->name;
            }
        }
    }
}

} // namespace
