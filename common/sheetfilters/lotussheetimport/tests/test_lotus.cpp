// The Lotus filter over small files built record by record.
#include <testkit/ToolbaseHost.h>
#include <testkit/WsiHost.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using testing::ElementsAreArray;

// Builds record bytes in the file's order, low byte first, and returns itself from each call so
// the fields of a record read in sequence.
struct Body {
    std::string bytes;
    // Keeps the low eight bits, so u16 can pass v and v >> 8 unmasked: 0x0406 becomes 06 04.
    Body& u8(unsigned v) {
        bytes += static_cast<char>(v & 0xFF);
        return *this;
    }
    Body& u16(unsigned v) { return u8(v).u8(v >> 8); }
    Body& f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i)
            u8(static_cast<unsigned>(bits >> (8 * i)));
        return *this;
    }
    // 80-bit extended real of a double.
    Body& f80(double v) {
        int exponent = 0;
        const double m = std::frexp(std::fabs(v), &exponent); // v = m * 2^exponent, 0.5 <= m < 1
        // m is at least 0.5, so m * 2^64 has its top bit set, as the format's explicit leading bit
        // needs. For -1.25, frexp gives 0.625 and 1, and the mantissa is 0xA000000000000000.
        const auto mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
        for (int i = 0; i < 8; ++i)
            u8(static_cast<unsigned>(mantissa >> (8 * i)));
        // The mantissa now reads as 1.x rather than 0.1x in binary, so the exponent drops by one
        // before the bias: 1 - 1 + 16383 with the sign bit is 0xBFFF for -1.25.
        return u16(static_cast<unsigned>(exponent - 1 + 16383) | (v < 0 ? 0x8000u : 0));
    }
    Body& text(const std::string& s) {
        bytes += s;
        return u8(0);
    }
};

// The length is taken from the body's real size. Bodies that are too short or too long for the
// filter therefore still come in well-formed records; a cut record is made by shortening the
// finished file.
std::string Record(unsigned type, const Body& body) {
    Body r;
    r.u16(type).u16(static_cast<unsigned>(body.bytes.size()));
    return r.bytes + body.bytes;
}

std::string Wk1(const std::vector<std::string>& records) {
    std::string out = Record(0, Body().u16(0x0406));
    for (const auto& r : records)
        out += r;
    return out + Record(1, Body());
}

// Cell body of WK1: format byte, column, row.
Body Cell1(unsigned format, unsigned column, unsigned row) {
    return Body().u8(format).u16(column).u16(row);
}

// The fields line up with what Import reads: first row at 4, sheet at 6, first column at 7, last
// row at 8, last column at 11. First row and column are 0, so cells in these cases keep their
// stored positions.
std::string Wk3(const std::vector<std::string>& records) {
    // Active range: rows 0-9, sheets 0-1, columns 0-5.
    std::string out = Record(0, Body().u16(0x1000).u16(0).u16(0).u8(0).u8(0).u16(9).u8(1).u8(5));
    for (const auto& r : records)
        out += r;
    return out + Record(1, Body());
}

Body Cell3(unsigned row, unsigned sheet, unsigned column) {
    return Body().u16(row).u8(sheet).u8(column);
}

class Lotus : public testing::Test {
protected:
    Lotus() { caller.Errors().DefaultAnswer(1); }
    testkit::CallerInstanceFixture caller;
    // Loads the built filter, so cases go through its hooks and the framework and are judged by
    // the records delivered, not by the helper functions.
    testkit::WsiFilterHost host{"lotussheetimport.so"};
};

struct Case {
    const char* name;
    std::string file;
    int result;
    std::vector<std::string> lines;
};

// Errors after the Begin record still leave that line in the output, while a bad opening record
// leaves none. Damage that only ends the input, a cut record or an oversized body, gives result 1
// and the sheet info.
TEST_F(Lotus, Files) {
    // Worked values: in the first case the range starts at column 2, row 3, so that cell lands on
    // 0,0, while column 1, row 1 lies before it and stays. In the WK3 cases the word 2000 decodes
    // to 1000, which reads 26-Sep-02 under 0x72 and stays 1000 where no format applies.
    const Case cases[] = {
        {"range moves C4 to the origin",
         Wk1({Record(6, Body().u16(2).u16(3).u16(5).u16(9)), Record(14, Cell1(0x02, 2, 3).f64(1.5)),
              Record(14, Cell1(0x02, 1, 1).f64(2))}),
         1,
         {"Begin module=119 version=8", "Number 0,0 1.5", "Number 1,1 2", "SheetInfo flags=0"}},
        {"values and formats",
         Wk1({Record(14, Cell1(0x72, 0, 0).f64(35494)), Record(15, Cell1(0x76, 1, 0).text("'hidden")),
              Record(13, Cell1(0x02, 2, 0).u16(0xFFFE)), Record(16, Cell1(0x02, 3, 0).f64(7).u8(1).u8(2)),
              Record(51, Cell1(0x02, 3, 0).text("result")), Record(15, Cell1(0x02, 4, 0).text("^Gr\xfc\xdf")),
              Record(12, Cell1(0x02, 5, 0)), Record(8, Body().u16(4).u8(12)),
              Record(14, Cell1(0x79, 0, 1).f64(35494)), Record(14, Cell1(0x7B, 1, 1).f64(0.60434)),
              Record(14, Cell1(0x02, 2, 1).u16(0).u16(0).u16(0).u16(0xFFF8))}),
         1,
         {"Begin module=119 version=8", "Text 0,0 \"5-Mar-97\"", "Empty 0,1", "Number 0,2 -2", "Number 0,3 7",
          "Text 0,3 \"result\"", "Text 0,4 \"Grüß\"", "Empty 0,5", "Format -1,4 flags=0x000a width=12",
          "Text 1,0 \"03/05/97\"", "Text 1,1 \"14:30:15\"", "Text 1,2 \"NaN\"", "SheetInfo flags=0"}},
        {"no month stays a number",
         Wk1({Record(14, Cell1(0x72, 0, 0).f64(0.5))}),
         1,
         {"Begin module=119 version=8", "Number 0,0 0.5", "SheetInfo flags=0"}},
        {"password", Wk1({Record(75, Body().u16(0))}), 13910, {"Begin module=119 version=8"}},
        {"empty sheet",
         Wk1({Record(6, Body().u16(0xFFFF).u16(0).u16(0).u16(0))}),
         1,
         {"Begin module=119 version=8", "SheetInfo flags=0"}},
        {"not a BOF", Record(6, Body().u16(0).u16(0).u16(0).u16(0)), 13909, {}},
        {"unknown version", Record(0, Body().u16(0x0999)), 13909, {}},
        // A record past the limit ends the input: the cells before it arrive.
        {"body too long",
         Wk1({Record(14, Cell1(0x02, 0, 0).f64(1.5)), Record(14, Body().text(std::string(2100, 'x'))),
              Record(14, Cell1(0x02, 1, 0).f64(2))}),
         1,
         {"Begin module=119 version=8", "Number 0,0 1.5", "SheetInfo flags=0"}},
        {"body too short",
         Wk1({Record(14, Cell1(0x02, 0, 0).u16(1))}),
         13909,
         {"Begin module=119 version=8"}},
        {"cut in a record",
         Wk1({Record(14, Cell1(0x02, 0, 0).f64(1))}).substr(0, 12),
         1,
         {"Begin module=119 version=8", "SheetInfo flags=0"}},
        {"WK3 cells of the first sheet",
         Wk3({Record(24, Cell3(0, 0, 0).u16(0x0064)), Record(24, Cell3(0, 0, 1).u16(0x0641)),
              Record(24, Cell3(0, 1, 0).u16(0x0064)), Record(23, Cell3(1, 0, 0).f80(-1.25)),
              Record(25, Cell3(1, 0, 1).f80(3).u8(9)), Record(22, Cell3(1, 0, 2).text("'abc")),
              Record(26, Cell3(1, 0, 3).text("str")), Record(20, Cell3(2, 0, 0)), Record(21, Cell3(2, 0, 1)),
              Record(7, Body().u16(0).u16(0).u8(1).u8(9).u8(2).u8(11))}),
         1,
         {"Begin module=119 version=14", "Number 0,0 50", "Number 0,1 500000", "Number 1,0 -1.25",
          "Number 1,1 3", "Text 1,2 \"abc\"", "Text 1,3 \"str\"", "Text 2,0 \"Err\"", "Text 2,1 \"NaN\"",
          "Format -1,1 flags=0x000a width=9", "Format -1,2 flags=0x000a width=11", "SheetInfo flags=0"}},
        {"WK3 format runs",
         Wk3({// row 3: column 0 date, columns 1-2 hidden (repeat 1), column 3 general
              Record(19, Body()
                             .u8(0)
                             .u8(0)
                             .u16(3)
                             .u8(0x72)
                             .u16(0)
                             .u8(0)
                             .u8(0x76)
                             .u16(0)
                             .u8(0x80)
                             .u8(1)
                             .u8(0x02)
                             .u16(0)
                             .u8(0)),
              // row 4 copies row 3
              Record(19, Body().u8(0).u8(2).u16(4).u8(0).u8(0).u16(3)), Record(24, Cell3(3, 0, 0).u16(2000)),
              Record(26, Cell3(3, 0, 2).text("x")), Record(24, Cell3(3, 0, 3).u16(8)),
              Record(26, Cell3(4, 0, 1).text("y"))}),
         1,
         {"Begin module=119 version=14", "Text 3,0 \"26-Sep-02\"", "Empty 3,2", "Number 3,3 4", "Empty 4,1",
          "SheetInfo flags=0"}},
        {"WK3 copied rows share formats until one gets its own",
         Wk3({Record(19, Body().u8(0).u8(0).u16(3).u8(0x72).u16(0).u8(0)),
              Record(19, Body().u8(0).u8(2).u16(4).u8(0).u8(0).u16(3)),
              // row 4's own: column 0 keeps the copied date, column 1 becomes one
              Record(19, Body().u8(0).u8(0).u16(4).u8(0x02).u16(0).u8(0).u8(0x72).u16(0).u8(0)),
              Record(24, Cell3(3, 0, 0).u16(2000)), Record(24, Cell3(3, 0, 1).u16(2000)),
              Record(24, Cell3(4, 0, 0).u16(2000)), Record(24, Cell3(4, 0, 1).u16(2000))}),
         1,
         {"Begin module=119 version=14", "Text 3,0 \"26-Sep-02\"", "Number 3,1 1000",
          "Text 4,0 \"26-Sep-02\"", "Text 4,1 \"26-Sep-02\"", "SheetInfo flags=0"}},
        {"WK3 sheet end record",
         Wk3({Record(24, Cell3(0, 0, 0).u16(2)), Record(34, Body().u8(0)),
              Record(24, Cell3(1, 0, 0).u16(4))}),
         1,
         {"Begin module=119 version=14", "Number 0,0 1", "SheetInfo flags=0"}},
        {"WK3 password", Wk3({Record(2, Body())}), 13910, {"Begin module=119 version=14"}},
    };
    for (const Case& c : cases) {
        const auto run = host.ImportMemory(c.file);
        // The case name is streamed because all cases share this loop; both checks are EXPECT, so
        // one failure does not hide the rest.
        EXPECT_EQ(run.result, c.result) << c.name;
        EXPECT_THAT(run.lines, ElementsAreArray(c.lines)) << c.name;
    }
}

TEST_F(Lotus, TestFlagAndFileInput) {
    const std::string file = Wk1({Record(14, Cell1(0x72, 0, 0).f64(35494))});
    EXPECT_EQ(host.ImportMemory(file, WSI_REQUEST_TEST).result, 1);
    // Taken as a record header, "ID;P" has type 0x4449 and length 20539, above kMaxBody, so the
    // filter declines it as another format.
    EXPECT_EQ(host.ImportMemory("ID;PWXL\n", WSI_REQUEST_TEST).result, 5);
    // A record of type 0 without a version word is declined too: ReadBof wants two bytes.
    EXPECT_EQ(host.ImportMemory(Record(0, Body()), WSI_REQUEST_TEST).result, 5);
    testkit::TempDir dir;
    const auto path = dir.Write("a.wk1", file);
    // Both flags in one request: the test reads the opening record and the import has to start
    // from the beginning again, giving the same lines as the import from memory.
    const auto fromFile = host.ImportFile(path.string(), WSI_REQUEST_TEST | WSI_REQUEST_IMPORT);
    EXPECT_EQ(fromFile.result, 1);
    EXPECT_EQ(fromFile.lines, host.ImportMemory(file).lines);
    EXPECT_EQ(fromFile.inputSize, static_cast<int32_t>(file.size()));
    // The end record is the last thing read and closes the file, so the last reported position
    // equals its size.
    EXPECT_EQ(fromFile.positions.back(), static_cast<int32_t>(file.size()));
}

} // namespace
