/*
 * Tests the tables of colours, line styles, fill patterns and fonts in three respects: the text
 * sections they write to and read from an attribute file, their lookups and numbering, and the
 * exact bytes of their archives. Small builders make the items and the expected bytes, and Store
 * and Load pass a table through an archive in memory. Line and vector patterns are registered with
 * drawcore, which gives them ids, so the tests that use them call Start first. A recurring rule is
 * that refused input leaves the table as it was.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WidgetryTest.h"
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxExcept.h>
#include <platform/mfc/AfxFile.h>
#include <widgetry/LocalUtil.h>

namespace {

using widgetry_test::ReadFile;
using widgetry_test::WidgetryHost;

// The red part is in the low byte: 0x00FACE87 is red 135, green 206, blue 250. The name is copied
// with its terminator and must fit the item's field.
hvc::COLORITEM Colour(const char* name, uint32_t rgb) {
    hvc::COLORITEM c{};
    std::strcpy(c.name, name);
    c.rgb = rgb;
    return c;
}

// The default imaStyle of -1 marks a pattern that has no id yet and gets one when the item is
// added. At most ten dashes fit an item.
hvc::LINEITEM Line(const char* name, std::vector<int16_t> dashes, int16_t imaStyle = -1) {
    hvc::LINEITEM l{};
    std::strcpy(l.name, name);
    l.imaStyle = imaStyle;
    l.count = int16_t(dashes.size());
    for (size_t i = 0; i < dashes.size(); ++i)
        l.dash[i] = dashes[i];
    return l;
}

// A vector record of polylines given as (kind, points...).
std::vector<int32_t> VectorRecord(const std::vector<std::vector<int32_t>>& lines) {
    // The record begins with six numbers: its length in bytes, four for the bounds and the
    // polyline count. Each polyline follows as kind, point count and coordinates.
    std::vector<int32_t> r(6, 0);
    r[5] = int32_t(lines.size());
    for (const auto& l : lines) {
        r.push_back(l[0]);
        // The first number of a line is its kind and the rest are x, y pairs, so {1, 0, 0, 250,
        // 250} has (5 - 1) / 2 = 2 points.
        r.push_back(int32_t((l.size() - 1) / 2));
        r.insert(r.end(), l.begin() + 1, l.end());
    }
    // Set once everything is appended: one line of two points gives 6 + 2 + 4 = 12 numbers, or 48
    // bytes.
    r[0] = int32_t(r.size() * 4);
    // Comes last because the bounds are worked out from the counts and points, which must be
    // complete by then.
    hvc::CalcPatternBounds(*reinterpret_cast<ImaVectorPattern*>(r.data()));
    return r;
}

std::vector<uint8_t> Store(plat::CObject& table) {
    plat::CMemFile file;
    {
        // The archive buffers its output and writes it out when it is destroyed. The inner block
        // ends its life before the file's length is taken; without it the bytes could be short.
        plat::CArchive ar(&file, plat::CArchive::store);
        table.Serialize(ar);
    }
    std::vector<uint8_t> bytes(size_t(file.GetLength()));
    // Writing left the file position at the end, so it goes back to the start before reading.
    file.SeekToBegin();
    file.Read(bytes.data(), plat::UINT(bytes.size()));
    return bytes;
}

// Does not catch what Serialize throws, so the tests for damaged data can wrap a call to it and
// check the exception's type.
void Load(plat::CObject& table, const std::vector<uint8_t>& bytes) {
    plat::CMemFile file;
    file.Write(bytes.data(), plat::UINT(bytes.size()));
    file.SeekToBegin();
    plat::CArchive ar(&file, plat::CArchive::load);
    table.Serialize(ar);
}

// Little-endian pieces of an archive, spelled field by field.
struct Bytes {
    std::vector<uint8_t> b;
    // Low byte first, and negative numbers in two's complement: -3000 becomes 48 F4. Returning the
    // object lets a record be written as one chain.
    Bytes& U16(int v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
        return *this;
    }
    // Takes 64 bits so that counts such as -1 and 0x7FFFFFFF can both be passed; -1 becomes four
    // bytes of FF.
    Bytes& U32(int64_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    // A 16-bit length and then the characters without a terminator, so "Dash" takes 2 + 4 bytes.
    Bytes& Str(const std::string& s) {
        U16(int(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

class TablesTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.Started()); }
    WidgetryHost host;
    hvc::HvcGlobals& g = hvc::Globals();
    // Kept apart from SetUp so that a test can do without it, as the colour lookups do.
    void Start() { ASSERT_TRUE(host.Init("")); }
};

// ---- the attribute file ----

TEST_F(TablesTest, ExportWritesEachFormAndImportGivesTheTablesBack) {
    Start();
    hvc::COLORITEM sky = Colour("Sky", 0x00FACE87), unnamed = Colour("", 0x00030201);
    g.colorTable.Add(sky, true);
    g.colorTable.Add(unnamed, true);
    hvc::LINEITEM dash = Line("Dash", {100, 50}), dot = Line("Dot", {}, 2);
    ASSERT_EQ(g.lineStyleTable.Add(dash, true), 0);
    ASSERT_EQ(g.lineStyleTable.Add(dot, true), 1);
    // The rows are written as hex numbers of the sign-extended value, so -1 appears as ffffffff
    // and 0x0F as 0f.
    const short rows[8] = {-1, 0x55, 0x00AA, 0, -1, 0x0F, 0xF0, 0x7F};
    hvc::PATITEM bits("Bits", rows);
    std::vector<int32_t> diag = VectorRecord({{1, 0, 0, 250, 250}});
    hvc::PATITEM vector("Diag", *reinterpret_cast<ImaVectorPattern*>(diag.data()));
    hvc::PATITEM cross("Cross", -4, 0);
    g.fillPatternTable.Add(bits, true);
    g.fillPatternTable.Add(vector, true);
    g.fillPatternTable.Add(cross, true);
    // Adding the vector pattern registered it; registered ids lie at 1000 and above, clear of the
    // stock numbers.
    ASSERT_GE(g.fillPatternTable.GetAt(1).GetImaStyle(), 1000);

    // The file already holds a foreign section, and all three exports go to the same file. Each
    // must replace or add its own section alone, so [Other] is still expected afterwards.
    std::string file = host.Attrib("[Other]\nKeep=1\n", "out.ini");
    ASSERT_TRUE(g.colorTable.Export(file.c_str()));
    ASSERT_TRUE(g.lineStyleTable.Export(file.c_str()));
    ASSERT_TRUE(g.fillPatternTable.Export(file.c_str()));
    std::string text = ReadFile(file);
    // Each kind of item has its own form: colours as three decimal numbers, dashes as a list,
    // stock items as # and their number. A vector pattern is ! and the polyline count, then kind,
    // point count and coordinates for each line. The unnamed colour has an empty key.
    for (const char* line : {"Sky=135 206 250\n", "\n=1 2 3\n", "Dash=100 50 \n", "Dot=#2\n",
                             "Bits=ffffffff 55 aa 00 ffffffff 0f f0 7f\n", "Diag=!1 1 2 0 0 250 250\n",
                             "Cross=#-4\n", "[Other]\nKeep=1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

    // Imports into fresh tables, so that nothing compared below can be left over from the global
    // ones.
    hvc::CColorTable colours;
    hvc::CLineStyleTable lines;
    hvc::CFillPatternTable patterns;
    ASSERT_TRUE(colours.Import(file.c_str()));
    ASSERT_TRUE(lines.Import(file.c_str()));
    ASSERT_TRUE(patterns.Import(file.c_str()));
    ASSERT_EQ(colours.GetCount(), 2);
    EXPECT_EQ(colours.GetColor(1), 0x00030201u);
    ASSERT_EQ(lines.GetCount(), 2);
    EXPECT_EQ(lines.GetImaStyle(0), g.lineStyleTable.GetImaStyle(0)) << "drawcore knows the pattern";
    EXPECT_EQ(lines.GetImaStyle(1), 2);
    ASSERT_EQ(patterns.GetCount(0), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(patterns.GetType(i), g.fillPatternTable.GetType(i));
        EXPECT_TRUE(patterns.GetAt(i).IsDataEqual(g.fillPatternTable.GetAt(i))) << i;
    }
    EXPECT_EQ(patterns.GetAt(1).GetImaStyle(), g.fillPatternTable.GetAt(1).GetImaStyle());
}

// data/exported.ini is what this test exports; python3's configparser read
// it into data/exported.configparser.txt (make_configparser_reference.py).
TEST_F(TablesTest, ExportedSectionsAreWhatConfigparserReads) {
    Start();
    hvc::COLORITEM sky = Colour("Sky", 0x00FACE87), unnamed = Colour("", 0x00030201);
    g.colorTable.Add(sky, true);
    g.colorTable.Add(unnamed, true);
    hvc::LINEITEM dash = Line("Dash", {100, 50}), dot = Line("Dot", {}, 2);
    g.lineStyleTable.Add(dash, true);
    g.lineStyleTable.Add(dot, true);
    const short rows[8] = {-1, 0x55, 0x00AA, 0, -1, 0x0F, 0xF0, 0x7F};
    hvc::PATITEM bits("Bits", rows), cross("Cross", -4, 0);
    std::vector<int32_t> diag = VectorRecord({{1, 0, 0, 250, 250}});
    hvc::PATITEM vector("Diag", *reinterpret_cast<ImaVectorPattern*>(diag.data()));
    for (hvc::PATITEM* p : {&bits, &vector, &cross})
        g.fillPatternTable.Add(*p, true);
    // The path starts without a file, so the result holds the three exported sections alone and
    // can be compared as a whole.
    std::string file = host.Path("exported.ini").string();
    ASSERT_TRUE(g.colorTable.Export(file.c_str()));
    ASSERT_TRUE(g.lineStyleTable.Export(file.c_str()));
    ASSERT_TRUE(g.fillPatternTable.Export(file.c_str()));
    std::string data = HV_TEST_DATA_DIR;
    EXPECT_EQ(ReadFile(file), ReadFile(data + "/exported.ini"));
    std::ifstream in(data + "/exported.configparser.txt");
    std::string text = ReadFile(file);
    int entries = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("error|", 0) == 0)
            continue; // the empty key, which configparser reads but flags
        ++entries;
        // A reference line is section, key and value divided by bars; a line for the Dot style,
        // with value #2, is turned back into Dot=#2.
        size_t a = line.find('|'), b = line.find('|', a + 1);
        std::string entry = line.substr(a + 1, b - a - 1) + "=" + line.substr(b + 1);
        // The entry must start a line but need not reach its end, since the file has a blank after
        // the last dash and the reference may not.
        EXPECT_NE(text.find("\n" + entry), std::string::npos) << entry;
    }
    // Two colours, the unnamed one included, two line styles and three patterns. The count also
    // catches a reference file that cannot be opened, for which the loop would not run at all.
    EXPECT_EQ(entries, 7);
}

TEST_F(TablesTest, ExportToAFileThatCannotBeWrittenFailsAndKeepsTheOldFile) {
    Start();
    hvc::COLORITEM sky = Colour("Sky", 1);
    g.colorTable.Add(sky, true);
    // A directory stands where the file should go, so the export cannot write there.
    std::filesystem::create_directory(host.Path("dir"));
    std::string dir = host.Path("dir").string();
    // Empties the error list first, so the one id expected below can only come from the export.
    host.Caller().Errors().Clear();
    EXPECT_FALSE(g.colorTable.Export(dir.c_str()));
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{17833});
}

struct EntryCase {
    const char* name;
    // Text of the attribute file; its section heading also decides which table the test imports
    // into.
    const char* section;
    int count;     // items read
    int64_t first; // colour, dash count or type of the first item
};

// Found by googletest when it prints a parameter; without it a failure would show the raw bytes of
// the struct.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class EntryTest : public TablesTest, public testing::WithParamInterface<EntryCase> {};

// Import returns true even when it skips every entry: a bad entry costs only itself, and the count
// shows what was kept.
TEST_P(EntryTest, ReadsOrSkipsTheEntry) {
    const EntryCase& c = GetParam();
    Start();
    std::string file = host.Attrib(c.section, "entries.ini");
    if (std::strstr(c.section, "[Colors]")) {
        ASSERT_TRUE(g.colorTable.Import(file.c_str()));
        ASSERT_EQ(g.colorTable.GetCount(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(g.colorTable.GetColor(0), uint32_t(c.first));
        }
    } else if (std::strstr(c.section, "[Line Styles]")) {
        ASSERT_TRUE(g.lineStyleTable.Import(file.c_str()));
        ASSERT_EQ(g.lineStyleTable.GetCount(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(g.lineStyleTable.GetAt(0).count, c.first);
        }
    } else {
        ASSERT_TRUE(g.fillPatternTable.Import(file.c_str()));
        ASSERT_EQ(g.fillPatternTable.GetCount(0), c.count);
        if (c.count > 0) {
            EXPECT_EQ(g.fillPatternTable.GetType(0), c.first);
        }
    }
}

// Most cases sit on either side of a limit. Colour and pattern keys may have 29 characters and are
// skipped at 30; a line key of 24 is skipped. A colour part keeps its low 8 bits, so 300 becomes
// 300 - 256 = 44. Stock lines run from 0 to 5, which refuses #6 and #-1. The vector number
// 2147483648 is one more than a signed 32-bit value can hold, and !2 announces two polylines where
// the text has one.
const EntryCase kEntries[] = {
    {"ColourWithExtraText", "[Colors]\nSky=135 206 250 extra\n", 1, 0xFACE87},
    {"ColourOfTwoNumbers", "[Colors]\nSky=135 206\n", 0, 0},
    {"ColourKeyOf30", "[Colors]\nabcdefghijabcdefghijabcdefghij=1 2 3\n", 0, 0},
    {"ColourKeyOf29", "[Colors]\nabcdefghijabcdefghijabcdefghi=1 2 3\n", 1, 0x030201},
    {"ColourLowBits", "[Colors]\nX=300 0 0\n", 1, 44},
    {"ColourHexIsNotRead", "[Colors]\nX=0x1A 0 0\n", 0, 0},
    {"DashesSkipNonPositive", "[Line Styles]\nX=100 -5 0 50\n", 1, 2},
    {"TwelveDashesKeepTen", "[Line Styles]\nX=1 2 3 4 5 6 7 8 9 10 11 12\n", 1, 10},
    {"NoPositiveDash", "[Line Styles]\nX=0 -1\n", 0, 0},
    {"StockLine", "[Line Styles]\nX=#3\n", 1, 0},
    {"StockLineOutsideTheSix", "[Line Styles]\nX=#6\nY=#-1\nZ=#1500\n", 0, 0},
    {"LineKeyOf24", "[Line Styles]\nabcdefghijabcdefghijabcd=1\n", 0, 0},
    {"BitmapAllSet", "[Fill Patterns]\nX=ff ff ff ff ff ff ff ff\n", 1, -3000},
    {"BitmapSevenRows", "[Fill Patterns]\nX=ff ff ff ff ff ff ff\n", 0, 0},
    {"VectorMissingPolyline", "[Fill Patterns]\nX=!2 1 2 0 0 10 10\n", 0, 0},
    {"VectorNumberTooLarge", "[Fill Patterns]\nX=!1 1 2 0 0 2147483648 10\n", 0, 0},
    {"VectorNoPoints", "[Fill Patterns]\nX=!0\n", 1, -2000},
    {"NoEquals", "[Fill Patterns]\nJustAKey\n", 0, 0},
    {"PatternKeyOf30", "[Fill Patterns]\nabcdefghijabcdefghijabcdefghij=#-2\n", 0, 0},
    {"PatternKeyOf29", "[Fill Patterns]\nabcdefghijabcdefghijabcdefghi=#-2\n", 1, -2},
    {"PatternTypeNotStock", "[Fill Patterns]\nX=#2\nY=#-9\nZ=#-3000\nW=#-2000\n", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(AttributeFile, EntryTest, testing::ValuesIn(kEntries),
                         [](const testing::TestParamInfo<EntryCase>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the list and consist of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// A NUL byte inside a line ends an entry there; the rest of the line is an
// entry of its own whose key loses the blanks around it, as every key does,
// so that it is written and read back the same.
TEST_F(TablesTest, KeysLoseTheirBlanksAlsoAfterANulByte) {
    Start();
    // The length is given because a plain C string would end at the NUL. It counts 14 for the
    // heading, 11 for the first entry, 1 for the NUL and 20 for the rest.
    const std::string text("[Line Styles]\nDash=100 50\0 Long Dash =200 100\n", 46);
    const std::string file = host.Attrib(text, "nul.ini");
    ASSERT_TRUE(g.lineStyleTable.Import(file.c_str()));
    ASSERT_EQ(g.lineStyleTable.GetCount(), 2);
    EXPECT_STREQ(g.lineStyleTable.GetAt(0).name, "Dash");
    EXPECT_STREQ(g.lineStyleTable.GetAt(1).name, "Long Dash");
    const std::string again = host.Path("again.ini").string();
    // Goes through a second file to show that the trimmed key survives a write and a read
    // unchanged.
    ASSERT_TRUE(g.lineStyleTable.Export(again.c_str()));
    hvc::CLineStyleTable back;
    ASSERT_TRUE(back.Import(again.c_str()));
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_STREQ(back.GetAt(1).name, "Long Dash");
}

TEST_F(TablesTest, AVectorEntryKeepsOnlyTheBytesItsCountsUse) {
    Start();
    std::string file =
        host.Attrib("[Fill Patterns]\nA=!1 1 2 10 20 300 40 99 99\nB=!1 1 2 10 20 300 40\n", "v.ini");
    ASSERT_TRUE(g.fillPatternTable.Import(file.c_str()));
    ASSERT_EQ(g.fillPatternTable.GetCount(0), 2);
    const hvc::PATITEM& a = g.fillPatternTable.GetAt(0);
    // The header of six numbers, the kind and point count, and two points of 8 bytes each: 48 in
    // all.
    EXPECT_EQ(a.GetDataSize(), 24u + 8 + 16);
    EXPECT_TRUE(a.IsDataEqual(g.fillPatternTable.GetAt(1)));
    EXPECT_EQ(a.GetImaStyle(), g.fillPatternTable.GetAt(1).GetImaStyle());
    // The bounds start at the smallest coordinates, 10 and 20. The cell is at least 250 each way
    // and grows with the points: x reaches 300 and widens it, y reaches only 40 and does not.
    const ImaVectorPattern* v = a.GetVectorDataPtr();
    EXPECT_EQ(v->reserved1, 10) << "xMin";
    EXPECT_EQ(v->reserved2, 20) << "yMin";
    EXPECT_EQ(v->cellWidth, 300) << "past the 250 canvas";
    EXPECT_EQ(v->cellHeight, 250);
}

TEST_F(TablesTest, AFullSectionIsRefusedAndTheTableKept) {
    Start();
    hvc::COLORITEM sky = Colour("Sky", 1);
    g.colorTable.Add(sky, true);
    std::string text = "[Colors]\n";
    // Each entry is valid by itself; it is the size of the section, at least 33000 characters,
    // that makes the import fail.
    for (int i = 0; text.size() < 33000; ++i)
        text += "Colour" + std::to_string(i) + "=1 2 3\n";
    std::string file = host.Attrib(text, "big.ini");
    host.Caller().Errors().Clear();
    EXPECT_FALSE(g.colorTable.Import(file.c_str()));
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{17871});
    EXPECT_EQ(g.colorTable.GetCount(), 1);
}

// ---- the tables' own behaviour ----

TEST_F(TablesTest, ColourLookups) {
    hvc::CColorTable t;
    for (auto c :
         {Colour("Red", 0xFF), Colour("Green", 0xFF00), Colour("Blue", 0xFF0000), Colour("", 0x808080)})
        t.Add(c, true);
    // With false, Add first looks for an equal item and returns its index. BLUE matches Blue at 2
    // because case is ignored, while Navy has the same colour but another name and is appended as
    // 4.
    hvc::COLORITEM blue = Colour("BLUE", 0xFF0000), other = Colour("Navy", 0xFF0000);
    EXPECT_EQ(t.Add(blue, false), 2);
    EXPECT_EQ(t.GetCount(), 4);
    EXPECT_EQ(t.Add(other, false), 4);
    hvc::COLORITEM x = Colour("X", 1);
    // An index past the end appends, here as item 5; a negative one raises an exception, as
    // checked below.
    EXPECT_EQ(t.Insert(100, x, true), 5);
    char name[32];
    // An item with an empty name is given a name made of its parts, and LookupName can read that
    // form back.
    t.LookupRGB(0x808080, name, sizeof name);
    EXPECT_STREQ(name, "R128 G128 B128");
    EXPECT_EQ(t.LookupName(name), 0x808080u);
    EXPECT_EQ(t.LookupName("green"), 0xFF00u);
    // Red 128 goes to the low byte and blue 255 to the third, giving 0xFF0080. This form needs its
    // capital letters, unlike the stored names; 0xFFFFFFFF means not found.
    EXPECT_EQ(t.LookupName("R128 G0 B255"), 0xFF0080u);
    EXPECT_EQ(t.LookupName("r128 g0 b255"), 0xFFFFFFFFu);
    EXPECT_EQ(t.LookupName("abcdefghijabcdefghijabcdefghijabc"), 0xFFFFFFFFu);
    // Six items have the indices 0 to 5, so 6 is the first one out of range.
    EXPECT_TRUE(widgetry_test::Raises<plat::CUserException>([&] { t.GetColor(6); }));
    EXPECT_TRUE(widgetry_test::Raises<plat::CUserException>([&] { t.Insert(-1, x, true); }));
    EXPECT_EQ(t.GetCount(), 6) << "a failing call changes nothing";
}

TEST_F(TablesTest, LineStyleNumbering) {
    Start();
    hvc::CLineStyleTable t;
    hvc::LINEITEM a = Line("Long", {200, 100}), b = Line("Other", {200, 100}), c = Line("LONG", {200, 100});
    ASSERT_EQ(t.Add(a, true), 0);
    ASSERT_EQ(t.Add(b, true), 1);
    EXPECT_EQ(t.GetImaStyle(0), t.GetImaStyle(1)) << "drawcore keeps one id for one pattern";
    EXPECT_EQ(t.Add(c, false), 0);
    // Line types 0 to 5 are the stock styles and the table's own items start at 1000, so item 1 is
    // 1001. Names are matched without regard to case, and -1 means no such name.
    EXPECT_EQ(t.LTFromName("invisible"), 5);
    EXPECT_EQ(t.LTFromName("other"), 1001);
    EXPECT_EQ(t.LTFromName("none"), -1);
    EXPECT_EQ(t.LTtoLS(4), 4);
    EXPECT_EQ(t.LTtoLS(1001), t.GetImaStyle(1));
    // Items 0 and 1 share one id, so the way back from the id ends at the first of them, 1000
    // rather than 1001.
    EXPECT_EQ(t.LStoLT(t.GetImaStyle(1)), 1000);
    char name[24];
    t.NameFromLT(3, name, sizeof name);
    EXPECT_STREQ(name, "Internal Dash-Dot");
    hvc::LINEITEM empty = Line("Empty", {});
    EXPECT_EQ(t.Add(empty, true), -1) << "a pattern without dashes cannot be registered";
    hvc::CLineStyleTable none;
    // An empty table has no item behind 1000 and no style with id 1234; both raise an exception
    // instead of returning a default.
    EXPECT_TRUE(widgetry_test::Raises<plat::CUserException>([&] { none.LTtoLS(1000); }));
    EXPECT_TRUE(widgetry_test::Raises<plat::CUserException>([&] { none.LStoLT(1234); }));
}

TEST_F(TablesTest, FillPatternLookups) {
    Start();
    hvc::CFillPatternTable t;
    const short rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<int32_t> rec = VectorRecord({{1, 0, 0, 100, 100}});
    hvc::PATITEM b1("B1", rows), v1("V1", *reinterpret_cast<ImaVectorPattern*>(rec.data())), b2("B2", rows),
        v2("V2", *reinterpret_cast<ImaVectorPattern*>(rec.data())), hatch("MyCross", -4, 0);
    // Mixes the kinds on purpose: bitmaps land at 0 and 2, vectors at 1 and 3, the hatch at 4, so
    // an index within one kind differs from the index in the table.
    for (hvc::PATITEM* p : {&b1, &v1, &b2, &v2, &hatch})
        t.Add(*p, true);
    EXPECT_EQ(t.GetCount(2), 2);
    EXPECT_EQ(t.GetCount(3), 2);
    // Second vector pattern, counted from 0 as 1, is item 3 of the table; the next line goes the
    // opposite way.
    EXPECT_EQ(t.GetTableIndex(1, 3), 3);
    EXPECT_EQ(t.GetControlIndex(3, 3), 1);
    EXPECT_EQ(t.PCFromName("crosshatch", 0), -4);
    // V1 is a vector pattern, so a search limited to kind 2 does not find it, while kind 0
    // searches all kinds.
    EXPECT_EQ(t.PCFromName("V1", 2), hvc::PAT_NONE);
    EXPECT_EQ(t.PCFromName("v1", 0), 1);
    EXPECT_EQ(t.PCFromName("MyCross", 0), hvc::PAT_NONE) << "stock items are not found by name";
    hvc::PATITEM copy;
    // A negative index is taken as the first item, and on an empty table Get yields an item of
    // type PAT_NONE instead of failing.
    t.Get(-5, copy);
    EXPECT_STREQ(copy.GetNamePtr(), "B1");
    hvc::CFillPatternTable empty;
    empty.Get(3, copy);
    EXPECT_EQ(copy.GetType(), hvc::PAT_NONE);
    EXPECT_EQ(empty.GetBrush(0, 0), plat::GetStockObject(plat::NULL_BRUSH));
    // Item 4 is the hatch of type -4, for which a hatched brush is made. The caller owns that
    // brush and deletes it at the end.
    plat::HBRUSH brush = t.GetBrush(4, 0xFF);
    plat::LOGBRUSH lb{};
    ASSERT_NE(plat::GetObject(brush, sizeof lb, &lb), 0);
    EXPECT_EQ(lb.lbStyle, plat::BS_HATCHED);
    EXPECT_EQ(lb.lbHatch, plat::HS_CROSS);
    plat::DeleteObject(brush);
}

// ---- archives ----

TEST_F(TablesTest, LineStyleArchiveBytes) {
    Start();
    hvc::CLineStyleTable t;
    hvc::LINEITEM dash = Line("Dash", {100, 50}), stock = Line("Dot", {}, 2);
    t.Add(dash, true);
    t.Add(stock, true);
    // Read from the table, since drawcore chooses the id and the test cannot know it beforehand.
    int id = t.GetImaStyle(0);
    Bytes expected;
    expected.U32(2);                                      // item count
    expected.Str("Dash").U16(id).U16(2).U16(100).U16(50); // name, imaStyle, count, dashes...
    // All ten dash entries are stored whatever the count says, so Dash has eight zeros after its
    // two and Dot has ten.
    for (int i = 2; i < 10; ++i)
        expected.U16(0); // ...all ten entries
    expected.Str("Dot").U16(2).U16(0);
    for (int i = 0; i < 10; ++i)
        expected.U16(0);
    EXPECT_EQ(Store(t), expected.b);

    hvc::CLineStyleTable back;
    Load(back, expected.b);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetImaStyle(0), id) << "registered anew, drawcore gives the same id";
    EXPECT_EQ(back.GetImaStyle(1), 2);
}

TEST_F(TablesTest, FillPatternArchiveBytesAndOldBitmaps) {
    Start();
    hvc::CFillPatternTable t;
    const short rows[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    hvc::PATITEM bits("B", rows), solid("S", -2, 0);
    t.Add(bits, true);
    t.Add(solid, true);
    Bytes expected;
    // A bitmap is stored as type -3000 and a data length of 16, eight rows of 2 bytes. The solid
    // pattern below has no data and a length of 0.
    expected.U32(2).Str("B").U16(-3000).U32(16);
    for (short r : rows)
        expected.U16(r);
    expected.Str("S").U16(-2).U32(0);
    EXPECT_EQ(Store(t), expected.b);

    // Older archives use type -1000 for bitmaps in two layouts. The first item has the length 16
    // before its rows. The second has no length: the four bytes there are already rows 0 and 1,
    // 0x11 and 0x22, which read as one number give 0x00220011, so only rows 2 to 7 follow.
    Bytes old;
    old.U32(2).Str("").U16(-1000).U32(16);
    for (short r : rows)
        old.U16(r);
    old.Str("Two").U16(-1000).U32(0x00220011);
    for (int i = 2; i < 8; ++i)
        old.U16(rows[i]);
    hvc::CFillPatternTable back;
    Load(back, old.b);
    ASSERT_EQ(back.GetCount(0), 2);
    // An empty name in an old bitmap is replaced on loading, and both layouts come back as the
    // current type.
    EXPECT_STREQ(back.GetAt(0).GetNamePtr(), "Unnamed");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.GetType(i), -3000);
        EXPECT_TRUE(back.GetAt(i).IsDataEqual(bits)) << i;
    }
}

struct DamagedCase {
    const char* name;
    Bytes bytes;
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.name;
}

// Each record breaks one rule of the format. In the length mismatch the block is 24 bytes long but
// its own first number says 28. In the polyline case the block has 32 bytes, while a line of 5
// points would need 24 + 8 + 40 = 72.
std::vector<DamagedCase> DamagedFills() {
    std::vector<DamagedCase> v;
    v.push_back({"NegativeCount", Bytes().U32(-1)});
    // The count is valid as a number, but no item follows it, so the load must notice the end of
    // the data.
    v.push_back({"CountPastTheData", Bytes().U32(1000000)});
    v.push_back({"UnknownType", Bytes().U32(1).Str("X").U16(-5000).U32(0)});
    v.push_back({"BitmapOf15", Bytes().U32(1).Str("X").U16(-3000).U32(15).U32(0).U32(0).U32(0).U16(0)});
    v.push_back({"DataPastTheEnd", Bytes().U32(1).Str("X").U16(-2).U32(0x7FFFFFFF)});
    v.push_back({"VectorLengthMismatch",
                 Bytes().U32(1).Str("X").U16(-2000).U32(24).U32(28).U32(0).U32(0).U32(250).U32(250).U32(0)});
    v.push_back(
        {"VectorPolylinePastTheBlock",
         Bytes().U32(1).Str("X").U16(-2000).U32(32).U32(32).U32(0).U32(0).U32(250).U32(250).U32(1).U32(1).U32(
             5)});
    v.push_back({"NameLongerThanTheData", Bytes().U32(1).U16(500)});
    return v;
}

class DamagedFillTest : public TablesTest, public testing::WithParamInterface<DamagedCase> {};

// The table holds an item before the load. Finding it alone afterwards shows that nothing was
// cleared or half added before the exception.
TEST_P(DamagedFillTest, RaisesTheArchiveExceptionAndKeepsTheTable) {
    Start();
    hvc::CFillPatternTable t;
    hvc::PATITEM keep("Keep", -3, 0);
    t.Add(keep, true);
    EXPECT_TRUE(widgetry_test::Raises<plat::CArchiveException>([&] { Load(t, GetParam().bytes.b); }));
    ASSERT_EQ(t.GetCount(0), 1);
    EXPECT_STREQ(t.GetAt(0).GetNamePtr(), "Keep");
}

INSTANTIATE_TEST_SUITE_P(Archives, DamagedFillTest, testing::ValuesIn(DamagedFills()),
                         [](const testing::TestParamInfo<DamagedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TablesTest, DamagedLineStyleAndFontArchivesKeepTheTables) {
    Start();
    hvc::CLineStyleTable lines;
    hvc::LINEITEM keep = Line("Keep", {10});
    lines.Add(keep, true);
    // Claims 11 dashes although the record has room for ten, which would lead a reader past the
    // end of the array.
    Bytes elevenDashes;
    elevenDashes.U32(1).Str("X").U16(-1).U16(11);
    for (int i = 0; i < 10; ++i)
        elevenDashes.U16(1);
    EXPECT_TRUE(widgetry_test::Raises<plat::CArchiveException>([&] { Load(lines, elevenDashes.b); }));
    EXPECT_TRUE(
        widgetry_test::Raises<plat::CArchiveException>([&] { Load(lines, Bytes().U32(5).Str("X").b); }));
    EXPECT_EQ(lines.GetCount(), 1);
    // Items drawcore could not take are damage too, not a failed
    // registration: a pattern without dashes, one with a dash of 0, a style
    // id that is neither stock nor registered.
    struct Item {
        const char* name;
        int imaStyle;
        std::vector<int> dashes; // count, then the ten entries
    };
    const Item unusable[] = {
        {"NoDashes", 1000, {0}},  {"ZeroDash", -1, {2, 100, 0}},  {"NegativeDash", 1200, {1, -5}},
        {"StyleSix", 6, {1, 10}}, {"StyleMinusTwo", -2, {1, 10}},
    };
    for (const Item& item : unusable) {
        Bytes b;
        b.U32(1).Str(item.name).U16(item.imaStyle);
        // The first number is the dash count and the other ten are the entries, padded with zeros.
        // The record thus has its full length and is refused for its content alone.
        for (size_t i = 0; i < 11; ++i)
            b.U16(i < item.dashes.size() ? item.dashes[i] : 0);
        EXPECT_TRUE(widgetry_test::Raises<plat::CArchiveException>([&] { Load(lines, b.b); })) << item.name;
        ASSERT_EQ(lines.GetCount(), 1) << item.name;
        EXPECT_STREQ(lines.GetAt(0).name, "Keep") << item.name;
    }

    hvc::CFontTable fonts;
    hvc::FONTITEM arial{"ARIAL", 4, 0x22};
    fonts.Add(arial, true);
    // Font names match without regard to case, so Arial finds ARIAL at 0. A different second
    // value, 7 instead of 4, makes a new item, and true adds a duplicate without searching.
    hvc::FONTITEM other{"Arial", 4, 0x22}, bold{"Arial", 7, 0x22};
    EXPECT_EQ(fonts.Add(other, false), 0);
    EXPECT_EQ(fonts.Add(bold, false), 1);
    EXPECT_EQ(fonts.Add(other, true), 2);
    std::vector<uint8_t> saved = Store(fonts);
    // Each font is its name and two 16-bit values, with the spelling kept as given, so ARIAL and
    // Arial stay distinct in the archive.
    EXPECT_EQ(saved, Bytes()
                         .U32(3)
                         .Str("ARIAL")
                         .U16(4)
                         .U16(0x22)
                         .Str("Arial")
                         .U16(7)
                         .U16(0x22)
                         .Str("Arial")
                         .U16(4)
                         .U16(0x22)
                         .b);
    hvc::CFontTable back;
    Load(back, saved);
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.Find(bold, 2), 1);
    // A negative count is refused before the three fonts loaded above are touched.
    EXPECT_TRUE(widgetry_test::Raises<plat::CArchiveException>([&] { Load(back, Bytes().U32(-2).b); }));
    EXPECT_EQ(back.GetCount(), 3);
}

} // namespace
