// The interchange-format exporter: the file pair against goldens that
// ogrinfo reads, coordinate-system lines against what ogr2ogr writes, the
// attribute rows' quoting and conversion, the bounds, the companion file's
// name, the header of an export without primitives, push and pop,
// cancellation, options and the capability answers.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <testkit/HvoProbeFixture.h>

namespace {

// HV_TEST_DATA_DIR has to be defined by the build as a string literal; the goldens, the probe
// script and the reference lines are read from that directory.
const std::filesystem::path kData = std::filesystem::path(HV_TEST_DATA_DIR);

// ForgetOptions=1 keeps a test's options out of the profile, as MifOptions checks. Tests that call
// SetOptions themselves repeat it in their own string.
struct Mif : testing::Test, testkit::ProcessorExport {
    Mif() : ProcessorExport("mifexport", "mif") { Probe().SetOptions("ForgetOptions=1"); }
    // Reads the attribute rows as raw bytes, so expectations are in the charset the export chose.
    // Call it once the export has ended: after Write, or after Script followed by Delete.
    std::string Mid() const { return testkit::ReadWholeFile(Path("out.mid")); }
};

// The lines of the file from the first that starts with `from` up to the
// one before the first that starts with `to`.
std::string Lines(const std::string& text, const std::string& from, const std::string& to) {
    // Both `from` and `to` are matched at the start of a line, so leading spaces count: "  PEN"
    // finds the indented clause, "PEN" would not.
    std::istringstream in(text);
    std::string out, line;
    bool inside = false;
    while (std::getline(in, line)) {
        // The line that opens the slice is not tested against `to`. A `to` that no line starts
        // with, such as "none" in the tests below, lets the slice run to the end of the text.
        if (!inside && line.rfind(from, 0) == 0)
            inside = true;
        else if (inside && line.rfind(to, 0) == 0)
            break;
        if (inside)
            out += line + "\n";
    }
    // Empty when no line starts with `from`, so a missing clause shows up as a failed comparison.
    // Each line taken ends in a newline, even if the file's last one did not.
    return out;
}

TEST_F(Mif, TheDrawingMatchesTheGoldensOgrinfoReads) {
    std::ifstream script(kData / "drawing.probe");
    std::stringstream text;
    text << script.rdbuf();
    // Write runs the script, ends the export and returns the main file's text, so the companion
    // file and DeleteResult can be examined straight after it.
    EXPECT_EQ(Write(text.str()), testkit::ReadWholeFile(kData / "drawing.mif"));
    EXPECT_EQ(Mid(), testkit::ReadWholeFile(kData / "drawing.mid"));
    EXPECT_EQ(DeleteResult(), 1);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Mif, AnExportWithoutPrimitivesIsStillReadable) {
    // With no columns given, four default text columns come before the three fixed ones, ZLEVEL,
    // LAYERNUM and LAYERNAME, which makes 7. The other tests' column counts follow the same sum.
    // Bounds without any extent are written as zeros.
    EXPECT_EQ(Write(""),
              "VERSION 300\nCHARSET \"WindowsLatin1\"\nDELIMITER \",\"\n"
              "COORDSYS Nonearth\n  Units \"m\"\n"
              "  Bounds (        0.0000000000,         0.0000000000) "
              "(        0.0000000000,         0.0000000000)\n"
              "COLUMNS 7\n  Primary char (32)\n  Secondary char (32)\n  ID3 char (32)\n"
              "  ID4 char (32)\n  ZLEVEL float\n  LAYERNUM integer\n  LAYERNAME char (32)\nDATA\n");
    // Existence is checked on its own, because an empty string from the read need not prove that
    // the file is there.
    EXPECT_TRUE(std::filesystem::exists(Path("out.mid")));
    EXPECT_EQ(Mid(), "");
}

// The reference lines ogr2ogr wrote for each EPSG code.
std::map<std::string, std::string> ReferenceLines() {
    std::map<std::string, std::string> out;
    std::ifstream in(kData / "coordsys_reference.txt");
    // The key is the text before the first space and the value is the rest of the line, spaces
    // included. A code listed twice keeps its later line.
    for (std::string line; std::getline(in, line);)
        out[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    return out;
}

TEST(MifCoordSys, LinesMatchWhatOgr2ogrWrites) {
    struct Case {
        const char* name;
        const char* script;
        // One of `epsg` and `expected` has to be set in each row: a null `epsg` makes the test
        // read `expected`, which must then not be null.
        const char* epsg;     // the reference, or null
        const char* expected; // when there is none
    };
    // Some rows differ from their input on purpose. South zone 11 is given lon0=-115 but expects
    // -117, the central meridian of the zone from -120 to -114, and a false northing of 10000000.
    // The scale 3.2808 selects "survey ft". The legacy order puts lat0 before lon0 and also writes
    // alpha, so 23, -96 and 7 appear there.
    const Case cases[] = {
        {"transverse_mercator", "projection 17 lon0=-117 k0=0.9996 xorg=500000\ndatum 3", "32611", nullptr},
        {"utm_zone_11", "projection 4 lon0=-117\ndatum 3", "32611", nullptr},
        {"utm_zone_11_south", "projection 4 lon0=-115 south=1\ndatum 3", nullptr,
         "Projection 8, 104, \"m\", -117, 0, 0.9996, 500000, 10000000"},
        {"longitude_latitude", "projection 0\ndatum 3", "4326", nullptr},
        {"albers", "projection 2 lat0=23 lon0=-96 lat1=29.5 lat2=45.5 alpha=7\ndatum 1", "5070", nullptr},
        {"survey_feet", "projection 17 3.2808 lon0=-117 k0=0.9996 xorg=500000\ndatum 3", nullptr,
         "Projection 8, 104, \"survey ft\", -117, 0, 0.9996, 500000, 0"},
        {"digits_kept",
         "projection 5 lat0=33.3333333333 lon0=-117.123456789 lat1=1 lat2=2 xorg=2000000.125\n"
         "datum 1",
         nullptr, "Projection 3, 74, \"m\", -117.123456789, 33.3333333333, 1, 2, 2000000.125, 0"},
        {"legacy_order",
         "request options=ForgetOptions=1,LegacyCoordSysOrder=1\n"
         "projection 2 lat0=23 lon0=-96 lat1=29.5 lat2=45.5 alpha=7\ndatum 1",
         nullptr, "Projection 9, 74, \"m\", 23, -96, 29.5, 45.5, 7, 0, 0"},
        // The general rows of NAD27 and WGS72 (not the Adindan of MapInfo's 1).
        {"nad27", "projection 0\ndatum 2", "4267", nullptr},
        {"wgs72", "projection 0\ndatum 4", "4322", nullptr},
        {"unlisted_datum", "projection 1 lon0=10\ndatum 9", nullptr, "Projection 10, 1, \"m\", 10"},
    };
    const auto reference = ReferenceLines();
    for (const Case& c : cases) {
        // A fresh exporter for each row keeps the projection, datum and options of one case from
        // reaching the next.
        testkit::ProcessorExport e("mifexport", "mif");
        e.Probe().SetOptions("ForgetOptions=1");
        // The point follows the records because the coordinate system has to be known before the
        // first primitive is drawn.
        const std::string file = e.Write(std::string(c.script) + "\npoint 1,1");
        // at() throws for a code that the reference file lacks, so a missing or unreadable
        // reference fails the test instead of comparing with an empty line.
        const std::string expected = c.epsg ? reference.at(c.epsg) : c.expected;
        EXPECT_EQ(Lines(file, "COORDSYS", "  Bounds"), "COORDSYS Earth\n  " + expected + "\n") << c.name;
    }
}

TEST_F(Mif, RecordsWithoutANumberGiveTheNonEarthForm) {
    // Projection 9 has no counterpart in the format, so the plain metre form is expected and the
    // export still goes through.
    const std::string file = Write("projection 9\npoint 1,1");
    EXPECT_EQ(Lines(file, "COORDSYS", "  Bounds"), "COORDSYS Nonearth\n  Units \"m\"\n");
}

// Text that Windows-1252 holds is written in it; text beyond it makes both
// files UTF-8, declared so, and nothing is replaced.
TEST_F(Mif, ValuesAreQuotedAndConverted) {
    // Covers three conversions: a quote is doubled, a carriage return and a line feed become one
    // space each, and characters of Windows-1252 shrink to one byte, such as the euro sign to
    // 0x80. In a TEXT clause the line break stays visible as a backslash and n.
    Write(
        "id Primary \"A \\\"q\\\" b\"\nid Secondary \"two\\r\\nlines\"\nid ID3 \"caf\xC3\xA9 \xE2\x82\xAC\"\n"
        "point 1,1\ntext 2,2 10 0 0 \"say \\\"hi\\\"\\nthere \xC3\xA9\"");
    const std::string mid = Mid();
    // Only the first row is compared, since the text object adds a second one.
    EXPECT_EQ(mid.substr(0, mid.find('\n')),
              "\"A \"\"q\"\" b\",\"two  lines\",\"caf\xE9 \x80\",\"\",0,0,\"\"");
    const std::string file = testkit::ReadWholeFile(Out());
    EXPECT_NE(file.find("TEXT \"say \"\"hi\"\"\\nthere \xE9\"\n"), std::string::npos);
    EXPECT_NE(file.find("CHARSET \"WindowsLatin1\""), std::string::npos);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Mif, TextBeyondWindowsLatin1MakesTheFilesUtf8) {
    const std::string file =
        Write("columns H\xC3\xB6he\nid H\xC3\xB6he \"caf\xC3\xA9 \xE4\xB8\xAD\"\npoint 1,1\n"
              "text 2,2 10 0 0 \"\xC3\xA9t\xC3\xA9\"");
    EXPECT_EQ(file.substr(0, file.find("COORDSYS")), "VERSION 300\nCHARSET \"UTF-8\"\nDELIMITER \",\"\n");
    // The width counts characters, not bytes: the value has 6 characters but takes 9 bytes in
    // UTF-8.
    EXPECT_NE(file.find("  H\xC3\xB6he char (6)\n"), std::string::npos);
    EXPECT_NE(file.find("TEXT \"\xC3\xA9t\xC3\xA9\"\n"), std::string::npos);
    // The second row is empty in the named column because an id belongs to the next primitive and
    // is used up by it.
    EXPECT_EQ(Mid(), "\"caf\xC3\xA9 \xE4\xB8\xAD\",0,0,\"\"\n\"\",0,0,\"\"\n");
    EXPECT_TRUE(Reports().empty());
}

// Each column gets the type and width that hold its values: integers,
// decimal numbers, else text as wide as the longest value.
TEST_F(Mif, ColumnsTakeTheTypeOfTheirValues) {
    // The two points give each column a pair of values. "7" and "x7" make Mixed text of width 2,
    // and "1" followed by no value makes Gap text of width 1, not integer. E never gets a value
    // and keeps the default width of 32.
    const std::string file =
        Write("columns N F T E Mixed Gap\n"
              "id N \"12\"\nid F \"2.5\"\nid T \"Pond\"\nid Mixed \"7\"\nid Gap \"1\"\npoint 1,1\n"
              "id N \"-3\"\nid F \"1e3\"\nid T \"Stre\xC3\xA4m\"\nid Mixed \"x7\"\npoint 2,2");
    EXPECT_EQ(Lines(file, "COLUMNS", "  ZLEVEL"), "COLUMNS 9\n  N integer\n  F float\n  T char (6)\n"
                                                  "  E char (32)\n  Mixed char (2)\n  Gap char (1)\n");
    EXPECT_NE(file.find("\nDATA\nPOINT 1 1\n"), std::string::npos);
    // The types affect the header alone: rows keep the values quoted and as given, so 1e3 is not
    // rewritten as 1000.
    EXPECT_EQ(Mid(), "\"12\",\"2.5\",\"Pond\",\"\",\"7\",\"1\",0,0,\"\"\n"
                     "\"-3\",\"1e3\",\"Stre\xE4m\",\"\",\"x7\",\"\",0,0,\"\"\n");
}

// The pen's width in the format's units: pixels (1/96 inch) up to 7, else
// 10 + tenths of a point; a hairline is one pixel. The probe's logical
// resolution is 1000 units an inch.
TEST_F(Mif, PenWidthsArePixelsOrPoints) {
    // Worked from 1000 units an inch: 31 is 31*96/1000 = 2.98, so 3 pixels. 14 would be 1.34
    // pixels, too far from a whole one, so it is written in points: 14*72/1000 = 1.0 point gives
    // 10 + 10 = 20. 25 is 1.8 points, so 28, and 1000 is 72 points, so 730.
    const std::pair<int, const char*> cases[] = {{0, "  PEN (1, 2, 0)\n"},   {31, "  PEN (3, 2, 0)\n"},
                                                 {21, "  PEN (2, 2, 0)\n"},  {14, "  PEN (20, 2, 0)\n"},
                                                 {25, "  PEN (28, 2, 0)\n"}, {1000, "  PEN (730, 2, 0)\n"}};
    for (const auto& [width, clause] : cases) {
        testkit::ProcessorExport e(Caller(), "mifexport", "mif");
        e.Probe().SetOptions("ForgetOptions=1");
        const std::string file = e.Write("set linewidth " + std::to_string(width) + "\npolyline 0,0 10,10");
        EXPECT_EQ(Lines(file, "  PEN", "none"), clause) << width;
    }
}

TEST_F(Mif, TheBoundsAreTheExtentOfWhatWasWritten) {
    const std::string file = Write("polyline 100,200 300,50\npoint 700,900");
    // Minimum corner first, then maximum, taken over both objects: the lowest y, 50, comes from
    // the polyline and the highest, 900, from the point. Numbers are padded to 20 characters with
    // ten decimals.
    EXPECT_EQ(Lines(file, "  Bounds", "COLUMNS"), "  Bounds (      100.0000000000,        50.0000000000) (   "
                                                  "   700.0000000000,       900.0000000000)\n");
}

TEST_F(Mif, WideBoundsMoveTheRestOfTheFile) {
    // Maps 0 to 1000 onto -1e15 to 1e15. With ten decimals these bounds need 27 or 28 characters,
    // more than the usual 20, so the Bounds line grows and what follows it has to shift.
    Probe().SetRequest({0, 1000, 1000, 0}, {-1e15, 1e15, 1e15, -1e15});
    const std::string file = Write("polyline 0,0 1000,1000\npoint 500,500");
    EXPECT_EQ(Lines(file, "  Bounds", "COLUMNS"),
              "  Bounds (-1000000000000000.0000000000, -1000000000000000.0000000000) "
              "(1000000000000000.0000000000, 1000000000000000.0000000000)\n");
    // The data after the header must survive the shift whole, from the column list's end to the
    // last point; 500,500 is the middle of the mapping and becomes 0 0.
    EXPECT_NE(
        file.find("\nDATA\nPLINE 2\n-1000000000000000 -1000000000000000\n1000000000000000 1000000000000000\n"
                  "  PEN (1, 2, 0)\nPOINT 0 0\n"),
        std::string::npos)
        << file;
}

TEST(MifCompanion, TheAttributeFileIsNamedAfterTheExport) {
    struct Case {
        const char* file;
        const char* companion; // null: the export fails
    };
    // The companion's extension is lower case for "mif" in lower case and upper case otherwise,
    // including when it is appended to a name without one. The dot in "a.b/c" belongs to the
    // directory and is not taken for an extension. "x.mid" is refused, as the export and its
    // companion would be the same file.
    const Case cases[] = {{"out.mif", "out.mid"}, {"OUT.MIF", "OUT.MID"}, {"map.v2.Mif", "map.v2.MID"},
                          {"noext", "noext.MID"}, {"a.b/c", "a.b/c.MID"}, {"x.mid", nullptr}};
    for (const Case& c : cases) {
        testkit::ProcessorExport e("mifexport", "mif");
        // The directory must exist before Create, or the "a.b/c" case would fail for a reason this
        // test is not about.
        std::filesystem::create_directories(e.Path("a.b"));
        const std::string path = e.Path(c.file).string();
        const bool created = e.Probe().Create(path) != nullptr;
        EXPECT_EQ(created, c.companion != nullptr) << c.file;
        if (!created) {
            EXPECT_EQ(e.Reports(), (std::vector<uint16_t>{13612, 13609})) << c.file;
            continue;
        }
        EXPECT_EQ(e.Probe().Delete(), 1);
        // On a file system that ignores case this check cannot tell "MID" from "mid".
        EXPECT_TRUE(std::filesystem::exists(e.Path(c.companion))) << c.file;
    }
}

TEST_F(Mif, ACancelledExportLeavesNeitherFile) {
    // The temporary stream closes at the end of the statement, so both earlier files are complete
    // on disk before the export starts.
    std::ofstream(Out()) << "earlier";
    std::ofstream(Path("out.mid")) << "earlier rows";
    // The cancel falls between two primitives, when output has already begun; the point after it
    // must not revive the export.
    Script("point 1,1\ncancel\npoint 2,2");
    Probe().Delete();
    EXPECT_EQ(testkit::ReadWholeFile(Out()), "earlier");
    EXPECT_EQ(Mid(), "earlier rows");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(Caller().Dir().Path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left.size(), 2u) << left[0]; // the two earlier files
}

TEST_F(Mif, ASecondExportOnTheSameFileEndsTheFirst) {
    // The second create comes while the first export is still open on the same name.
    Script("create\npoint 1,1\ncreate\npoint 2,2\npoint 3,3");
    EXPECT_EQ(Probe().Delete(), 1);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(Caller().Dir().Path()))
        left.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no specified order, so the names are sorted before they
    // are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"out.mid", "out.mif"})); // no temporary of the first
    const std::string mif = testkit::ReadWholeFile(Out());
    EXPECT_EQ(mif.find("POINT 1 1"), std::string::npos);
    EXPECT_NE(mif.find("POINT 3 3"), std::string::npos);
}

TEST_F(Mif, PushAndPopKeepTheHeaderAndTheBounds) {
    const std::string file = Write("push\npoint 10,20\npop\npoint 30,40");
    EXPECT_EQ(Lines(file, "COORDSYS", "COORDSYS").find("COORDSYS", 1), std::string::npos);
    size_t headers = 0;
    // Counts the occurrences of COLUMNS; a header written again by push or pop would make it more
    // than one.
    for (size_t at = file.find("COLUMNS"); at != std::string::npos; at = file.find("COLUMNS", at + 1))
        ++headers;
    EXPECT_EQ(headers, 1u);
    // The extent covers the point drawn between push and pop as well as the one after, so pop must
    // not restore the earlier bounds.
    EXPECT_EQ(Lines(file, "  Bounds", "COLUMNS"), "  Bounds (       10.0000000000,        20.0000000000) (   "
                                                  "    30.0000000000,        40.0000000000)\n");
}

TEST_F(Mif, ColumnsGivenBeforeTheFirstPrimitiveDefineTheRows) {
    // The header's names are fixed by the first primitive. The later "columns Primary" only
    // changes which id fills the single field, so "later" lands under Road and widens it to char
    // (5). The first "id Primary" matches no column at that time and is dropped.
    const std::string file = Write("columns Road\nid Road \"A1\"\nid Primary \"ignored\"\npoint 1,1\n"
                                   "columns Primary\nid Primary \"later\"\npoint 2,2");
    EXPECT_EQ(Lines(file, "COLUMNS", "DATA"),
              "COLUMNS 4\n  Road char (5)\n  ZLEVEL float\n  LAYERNUM integer\n  LAYERNAME char (32)\n");
    EXPECT_EQ(Mid(), "\"A1\",0,0,\"\"\n\"later\",0,0,\"\"\n");
}

TEST_F(Mif, ColumnNamesAreInTheDeclaredCharset) {
    // A name outside Windows-1252 does not switch the files to UTF-8, unlike a value or a text:
    // the character becomes an underscore and the other name is written in one-byte characters.
    const std::string file = Write("columns H\xC3\xB6he \xE4\xB8\xAD\npoint 1,1");
    EXPECT_EQ(Lines(file, "COLUMNS", "  ZLEVEL"), "COLUMNS 5\n  H\xF6he char (32)\n  _ char (32)\n");
}

// A column name or value from the input never adds a clause or a row.
TEST_F(Mif, ColumnNamesAndValuesStayInTheirField) {
    // In names, line breaks and spaces turn into underscores and an empty name becomes "_". In
    // values, control characters turn into spaces, so "x", two controls and "y" give width 4. The
    // id is still matched by the name as given, not by its cleaned form.
    const std::string file = Write("columns \"a\\nDATA\\nPoint 9 9\" \"R\xC3\xA9gion nom\" \"\"\n"
                                   "id \"a\\nDATA\\nPoint 9 9\" \"x\x01\ty\"\npoint 1,1");
    EXPECT_EQ(Lines(file, "COLUMNS", "DATA"),
              "COLUMNS 6\n  a_DATA_Point_9_9 char (4)\n  R\xE9gion_nom char (32)\n"
              "  _ char (32)\n  ZLEVEL float\n  LAYERNUM integer\n"
              "  LAYERNAME char (32)\n");
    EXPECT_EQ(Mid(), "\"x  y\",\"\",\"\",0,0,\"\"\n");
}

TEST_F(Mif, LayersAndElevationsStayUntilChanged) {
    // The name is cut to 32 characters, the width of LAYERNAME. A layer record with an empty name
    // changes nothing, not even the number, so the third row keeps layer 4 while its elevation
    // moves on to 3.
    Write("layer 4 \"a layer name of forty characters, cut ...\"\nz 2.5\npoint 1,1\npoint 2,2\n"
          "layer 5 \"\"\nz 3\npoint 3,3");
    EXPECT_EQ(Mid(), "\"\",\"\",\"\",\"\",2.5,4,\"a layer name of forty characters\"\n"
                     "\"\",\"\",\"\",\"\",2.5,4,\"a layer name of forty characters\"\n"
                     "\"\",\"\",\"\",\"\",3,4,\"a layer name of forty characters\"\n");
}

TEST_F(Mif, PensAndBrushesFollowTheStyles) {
    struct Case {
        std::string script;
        const char* clauses;
    };
    // Colours swap their red and blue bytes: 0x0000FF is written as 16711680, which is 0xFF0000.
    // Background mode 1 leaves the brush's second colour out. The bitmaps claim 0x28 = 40 header
    // bytes; the first has them and its colours after, the second ends after 14.
    const Case cases[] = {
        {"set linestyle 1\nset fillstyle 0", "  PEN (1, 5, 0)\n  BRUSH (1, 0, 0)\n"},
        {"set linestyle 1004\nset fillstyle 5\nset fillcolor 0x0000FF\nset fillbkcolor 0xFF0000",
         "  PEN (1, 19, 0)\n  BRUSH (5, 16711680, 255)\n"},
        {"set fillbkmode 1\nset fillcolor 0x00FF00", "  PEN (1, 2, 0)\n  BRUSH (2, 65280)\n"},
        // fill style 8: the bitmap's two colour entries (blue, green, red, reserved)
        {"set fillstyle 8\nfillbitmap 28000000" + std::string(72, '0') + "0000FF00FF000000",
         "  PEN (1, 2, 0)\n  BRUSH (55, 16711680, 255)\n"},
        // a header that claims more than the bitmap holds leaves the fill colours
        {"set fillstyle 8\nset fillcolor 0x000080\nfillbitmap 28000000" + std::string(20, '0'),
         "  PEN (1, 2, 0)\n  BRUSH (55, 8388608, 0)\n"},
    };
    for (const Case& c : cases) {
        testkit::ProcessorExport e(Caller(), "mifexport", "mif");
        e.Probe().SetOptions("ForgetOptions=1");
        const std::string file = e.Write(c.script + "\npolygon 0,0 10,0 10,10");
        EXPECT_EQ(Lines(file, "  PEN", "none"), c.clauses) << c.script;
    }
}

TEST_F(Mif, AreasAsCurvesArePlinesWithoutBrushes) {
    Probe().SetOptions("ForgetOptions=1,AreasToCurves=1");
    // "3,2" splits the five points into a ring of three and one of two. Each becomes an object of
    // its own with its own attribute row, and the first point is not repeated to close the ring.
    const std::string file = Write("polypolygon 3,2 0,0 10,0 10,10 20,20 30,30");
    EXPECT_EQ(Lines(file, "PLINE", "none"),
              "PLINE 3\n0 0\n10 0\n10 10\n  PEN (1, 2, 0)\nPLINE 2\n20 20\n30 30\n  PEN (1, 2, 0)\n");
    EXPECT_EQ(Mid(), "\"\",\"\",\"\",\"\",0,0,\"\"\n\"\",\"\",\"\",\"\",0,0,\"\"\n");
}

TEST_F(Mif, TextKeepsItsAngleStyleAndSize) {
    // The box is given unrotated: two characters of width 100 reach from 100 to 300, and height
    // 500 from 100 to 600. The angle 450 is in tenths of a degree, and the font size is
    // 500*72/1000 = 36 points.
    const std::string file = Write("font Times 0x36\ntext 100,100 500:100 450 0x00FF00 \"ab\"");
    EXPECT_EQ(Lines(file, "TEXT", "none"),
              "TEXT \"ab\"\n  100 100 300 600\nAngle 45\n  FONT (\"Times\", 7, 36, 65280)\n");
}

// With the characters' advances the box is as long as the baseline they add
// up to, not the count times the average width (which grew a re-exported
// text's box each time).
TEST_F(Mif, TheTextBoxIsAsLongAsTheAdvances) {
    // The advances add up to 150 + 160 = 310, so the box ends at 410; two average widths would
    // have ended it at 300.
    const std::string file = Write("text 100,100 500:100 0 0 \"ab\" 150,0 160,0");
    EXPECT_EQ(Lines(file, "TEXT", "  FONT"), "TEXT \"ab\"\n  100 100 410 600\n");
}

TEST_F(Mif, ClippedEmptyAndNonFiniteObjectsWriteNothing) {
    // The clip drops the point and the text at 50,50 but lets 5,5 through. After it is lifted, a
    // coordinate that is not a number, an empty text and a polygon without points write nothing
    // either, and the whole script gives a single report.
    const std::string file = Write("clip 0,0 10,0 10,10 0,10\npoint 50,50\ntext 50,50 10 0 0 \"x\"\n"
                                   "point 5,5\nclip none\npolyline 0,0 nan,1\ntext 1,1 10 0 0 \"\"\npolygon");
    EXPECT_EQ(Lines(file, "DATA", "none"), "DATA\nPOINT 5 5\n");
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{13608}));
}

TEST_F(Mif, TheReferenceFileNeedsTheHostsScaling) {
    Write("projection 17 lon0=-117\npoint 1,1");
    EXPECT_TRUE(std::filesystem::exists(Out().string() + ".hvr"));

    testkit::ProcessorExport saved(Caller(), "mifexport", "mif");
    // With UseSavedScale=1 no reference file is written, and one left from before has to go too,
    // since it would describe another scaling.
    std::ofstream(saved.Out().string() + ".hvr") << "earlier reference";
    saved.Probe().SetOptions("ForgetOptions=1,UseSavedScale=1");
    saved.Write("projection 17 lon0=-117\npoint 1,1");
    EXPECT_FALSE(std::filesystem::exists(saved.Out().string() + ".hvr"));
    EXPECT_TRUE(std::filesystem::exists(saved.Out()));
}

TEST_F(Mif, OptionsAnswerTheCapabilities) {
    struct Case {
        const char* options;
        // `indices` and `answers` run in parallel and must have the same length: the loop below
        // takes its count from `indices`.
        std::vector<int> indices;
        std::vector<int> answers;
    };
    const Case cases[] = {
        {"ForgetOptions=1",
         {10000, 10001, 10002, 10005, 10006, 10007, 10008, 10009, 10010, 44, 88},
         {1, 1, 1, 7663, 1, 1, 0, 1, 1, 141, 1000}},
        {"ForgetOptions=1,RenderText=1,RenderMarkers=1,RenderEndStyles=1,RenderCustomLines=1,"
         "SimulateUnderline=1",
         {10000, 10001, 10002, 10006, 10007, 10010, 10011},
         {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        testkit::ProcessorExport e(Caller(), "mifexport", "mif");
        e.Probe().SetOptions(c.options);
        // The script's transcript begins with the create, so the expected text does as well.
        std::string script, expected = "create -> odc\n";
        for (size_t i = 0; i < c.indices.size(); ++i) {
            script += "caps " + std::to_string(c.indices[i]) + "\n";
            expected += "caps " + std::to_string(c.indices[i]) + " -> " + std::to_string(c.answers[i]) + "\n";
        }
        EXPECT_EQ(e.Script(script), expected) << c.options;
    }
    // Capability 10009 answered 1 in the table above; after a clip to a triangle it answers 0, so
    // the answer depends on the current state and not just on the options.
    EXPECT_EQ(Script("clip 0,0 1,0 1,1\ncaps 10009\ncaps 10015"),
              "create -> odc\nclip -> 1\ncaps 10009 -> 0\ncaps 10015 -> 0\n");
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{13620}));
}

TEST(MifOptions, AreWrittenBackUnlessForgotten) {
    // Built without the Mif fixture, whose ForgetOptions=1 would suppress the write this test
    // looks for.
    testkit::ProcessorExport e("mifexport", "mif");
    e.Probe().SetOptions("AreasToCurves=1,SaveScale=1");
    e.Write("");
    const std::string profile = e.Profile();
    EXPECT_NE(profile.find("[Options,MIFEXPORT]"), std::string::npos);
    EXPECT_NE(profile.find("AreasToCurves=1"), std::string::npos);
    // Options that were not given are written back too, with the values in effect.
    EXPECT_NE(profile.find("LegacyCoordSysOrder=0"), std::string::npos);
    EXPECT_NE(profile.find("OutURX=1000"), std::string::npos) << profile;

    // The profile of the first export is removed, or its AreasToCurves line would still be found
    // after the second, which uses the same caller.
    std::filesystem::remove(e.Caller().ProfilePath());
    testkit::ProcessorExport forgot(e.Caller(), "mifexport", "mif");
    forgot.Probe().SetOptions("ForgetOptions=1,AreasToCurves=1");
    forgot.Write("");
    EXPECT_EQ(forgot.Profile().find("AreasToCurves"), std::string::npos);
}

TEST_F(Mif, AFlatSavedRectangleRefusesTheExport) {
    // AppURX=0 leaves the saved rectangle without width, so no scale can be worked out from it.
    // Create has to fail before either output file appears.
    Probe().SetOptions("ForgetOptions=1,UseSavedScale=1,AppURX=0");
    EXPECT_EQ(Probe().Create(Out().string()), nullptr);
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{23301, 13609}));
    EXPECT_FALSE(std::filesystem::exists(Out()));
    EXPECT_FALSE(std::filesystem::exists(Path("out.mid")));
}

} // namespace
