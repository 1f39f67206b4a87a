// Small MIF/MID files written here: the header and its format test, the
// attribute rows and their fields, the CoordSys clauses, every object with
// its style clauses, the options, and the hostile counts and truncations
// that must end with the format message.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ExpectedObjects.h"

#include <platform/base/Profile.h>
#include <platform/ui/Responder.h>
#include <testkit/ToolbaseHost.h>

namespace {

using hvitest::RecordingHost;

// A complete header up to Data, ready for objects to be appended. Its columns are numbered from 0,
// so PrimaryIDField=0 means "name" and 1 means "kind".
const char* const kHeader = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                            "Columns 2\n  name Char(20)\n  kind Char(10)\nData\n\n";

// One import with its own directory, profile and recording host. The order of the members matters:
// run is built on host, so host must be declared before it.
struct MifRun {
    testkit::CallerInstanceFixture caller;
    RecordingHost host{"mifimport"};
    maptest::AttributeRun run{host};

    // Writes the two inputs side by side under the same base name. An empty mid writes no d.mid at
    // all, which is how a test gets a missing attribute file. A null options string leaves
    // ForgetOptions out, so the run saves its options.
    int32_t Import(const std::string& mif, const std::string& mid = "", uint16_t flags = 3,
                   const char* options = "ForgetOptions=1") {
        const std::string path = caller.Dir().Write("d.mif", mif).string();
        if (!mid.empty())
            caller.Dir().Write("d.mid", mid);
        return run.ImportFile(path, flags, options);
    }
    // The pointers lead into host.objects, so call this after the import and use them before the
    // host records more.
    std::vector<const hvitest::Recorded*> Drawn() const {
        std::vector<const hvitest::Recorded*> out;
        for (size_t i : maptest::Drawables(host))
            out.push_back(&host.objects[i]);
        return out;
    }
    const HviObject& Header() const { return host.objects.at(0).object; }
    // True if the message was raised with both bits of 0x8001 set; a call carrying just one of
    // them does not count.
    bool Reported(uint16_t id) {
        for (const auto& call : caller.Errors().Calls())
            if (call.messageId == id && (call.flags & 0x8001) == 0x8001)
                return true;
        return false;
    }
};

// ---- header and format test ----

struct FormatCase {
    const char* name;
    const char* text;
    int32_t result;
    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

// Result 1 accepts the input and 5 refuses it. The Data line decides: unknown lines before it are
// passed over and its case is ignored. A column count of 1000000 with two lines left has to fail.
const FormatCase kFormats[] = {
    {"data_after_other_lines", "anything goes\nVersion 300\n\nData\n", 1},
    {"data_in_any_case", "DATA\n", 1},
    {"no_data", "Version 300\nColumns 1\n  a Char(1)\n", 5},
    {"version_without_number", "Version", 5},
    {"columns_beyond_input", "Columns 1000000\n a\nData\n", 5},
};

class Format : public ::testing::TestWithParam<FormatCase> {};

// Requests the test alone, so the result is that of the header check and no object is read.
TEST_P(Format, TestFindsData) {
    MifRun r;
    EXPECT_EQ(r.Import(GetParam().text, "", HviRequestFlag::Test), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Files, Format, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Asks for the import without the test, so the broken header is met by the import itself. The
// result is then the message id, not the 5 that a failed test gives.
TEST(Header, FailsTheImportWithTheFormatMessage) {
    MifRun r;
    EXPECT_EQ(r.Import("Version 300\n", "", HviRequestFlag::Import), 14109);
    EXPECT_TRUE(r.Reported(14109));
    EXPECT_TRUE(r.host.objects.empty());
}

// ---- attribute rows ----

struct RowCase {
    // One attribute row and the two values it must split into.
    const char* name;
    const char* delimiter; // the header line, or null for none
    const char* row;
    std::vector<std::string> fields; // the named IDs' values in column order ("" for unlisted)
    friend void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }
};

// A missing trailing field counts as empty. Without a Delimiter line the tab separates, and a
// leading tab marks an empty first field instead of being trimmed as a blank. The delimiter ";;;"
// is longer than one character, so the tab stays in force and "a;b" remains whole.
const RowCase kRows[] = {
    {"quoted_delimiter", "Delimiter \",\"", "\"a,b\",\"c\"", {"a,b", "c"}},
    {"doubled_quote", "Delimiter \",\"", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
    {"blanks_around", "Delimiter \",\"", "  left  ,right ", {"left", "right"}},
    {"short_row", "Delimiter \",\"", "only", {"only", ""}},
    {"tab_by_default", nullptr, "one\ttwo", {"one", "two"}},
    {"empty_tab_field", nullptr, "\ttwo", {"", "two"}},
    {"long_delimiter_ignored", "Delimiter \";;;\"", "a;b\tc", {"a;b", "c"}},
};

class Rows : public ::testing::TestWithParam<RowCase> {};

TEST_P(Rows, SplitIntoFields) {
    MifRun r;
    // Builds its own header instead of using kHeader, whose Delimiter line would hide the default.
    std::string mif = "Version 300\n";
    if (GetParam().delimiter)
        mif += std::string(GetParam().delimiter) + "\n";
    mif += "Columns 2\n name Char(20)\n kind Char(10)\nData\nPoint 1 2\n";
    ASSERT_EQ(r.Import(mif, std::string(GetParam().row) + "\n", 3 | HviRequestFlag::AttributeIds), 1);
    ASSERT_EQ(r.Drawn().size(), 1u);
    const size_t index = maptest::Drawables(r.host)[0];
    // Starts with two empty strings, so a column that the named IDs leave out compares as "".
    std::vector<std::string> values(2);
    for (const auto& id : r.run.ids[index])
        values[id.name == "name" ? 0 : 1] = id.value;
    EXPECT_EQ(values, GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(Files, Rows, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// None draws nothing and Text carries no IDs, yet each uses up its row. If both failed to, the
// second point would get "none" instead of "p2".
TEST(Rows, NoneAndTextKeepTheRowsInStep) {
    MifRun r;
    const std::string mif =
        std::string(kHeader) + "Point 1 1\nNone\nText\n  \"label\"\n  0 0 10 2\nPoint 2 2\n";
    ASSERT_EQ(
        r.Import(mif, "\"p1\",a\n\"none\",b\n\"text\",c\n\"p2\",d\n", 3, "PrimaryIDField=0,ForgetOptions=1"),
        1);
    const auto points = r.host.OfKind(HviObjectKind::Point);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_STREQ(points[0]->object.primaryId, "p1");
    EXPECT_STREQ(points[1]->object.primaryId, "p2");
    // The options name no secondary field, so it stays at -1 and the ID is empty although the row
    // has a second value.
    EXPECT_STREQ(points[1]->object.secondaryId, "");
    const auto texts = r.host.OfKind(HviObjectKind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->object.flags & (HVIOBJ_PRIMARY_ID | HVIOBJ_SECONDARY_ID), 0);
}

// No d.mid is written. The import still succeeds, and the ID flags are set even though the strings
// and the list of named values are empty.
TEST(Rows, AMissingAttributeFileLeavesTheIdsEmpty) {
    MifRun r;
    ASSERT_EQ(r.Import(std::string(kHeader) + "Point 1 1\n", "", 3 | HviRequestFlag::AttributeIds,
                       "PrimaryIDField=0,ForgetOptions=1"),
              1);
    ASSERT_EQ(r.Drawn().size(), 1u);
    EXPECT_STREQ(r.Drawn()[0]->object.primaryId, "");
    EXPECT_EQ(r.Drawn()[0]->object.flags, HVIOBJ_PRIMARY_ID | HVIOBJ_SECONDARY_ID | HVIOBJ_NAMED_IDS);
    EXPECT_TRUE(r.run.ids[maptest::Drawables(r.host)[0]].empty());
}

// ---- CoordSys ----

struct ClauseCase {
    const char* name;
    const char* clause;
    bool projected;
    int type, datum;
    double scale, lon0, lat0, lat1, k0, xOrg, yOrg;
    friend void PrintTo(const ClauseCase& c, std::ostream* os) { *os << c.name; }
};

// The figures after the unit fill the projection in turn: 10, 20, 0.9996, 500000, 0 become lon0,
// lat0, k0, xOrg and yOrg, while projection 10 takes its 12 as lon0. Clauses that give no
// projection leave type 999 and datum 244. Projection may stand on the line after Earth, but the
// figures end with their own line.
const ClauseCase kClauses[] = {
    {"longlat", "CoordSys Earth Projection 1, 104", true, 0, 3, 0, 0, 0, 0, 0, 0, 0},
    {"not_earth", "CoordSys NonEarth Units \"m\"", false, 999, 244, 0, 0, 0, 0, 0, 0, 0},
    {"unknown_projection", "CoordSys Earth Projection 99, 74, \"m\", 1, 2", false, 999, 244, 0, 0, 0, 0, 0, 0,
     0},
    {"transverse_mercator", "CoordSys Earth Projection 8, 74, \"m\", 10, 20, 0.9996, 500000, 0", true, 17, 1,
     1, 10, 20, 20, 0.9996, 500000, 0},
    {"survey_feet", "CoordSys Earth Projection 8, 74, \"survey ft\", 10, 20, 1, 2, 3", true, 17, 1, 3.28083,
     10, 20, 20, 1, 2, 3},
    {"projection_on_next_line", "CoordSys Earth\nProjection 10, 104, \"m\", 12", true, 1, 3, 1, 12, 0, 0, 0,
     0, 0},
    {"clause_ends_at_its_line", "CoordSys Earth Projection 8, 74, \"m\", 10\nColumns 0", true, 17, 1, 1, 10,
     0, 0, 0, 0, 0},
};

class CoordSys : public ::testing::TestWithParam<ClauseCase> {};

TEST_P(CoordSys, GivesTheProjectionAndDatum) {
    MifRun r;
    ASSERT_EQ(r.Import(std::string("Version 300\n") + GetParam().clause + "\nData\nPoint 1 2\n"), 1);
    const HviObject& h = r.Header();
    const ClauseCase& c = GetParam();
    EXPECT_EQ((h.headerFlags & 0xA0) == 0xA0, c.projected);
    EXPECT_EQ(int(h.projection.Type), c.type);
    EXPECT_EQ(h.datum, c.datum);
    if (c.projected) {
        EXPECT_DOUBLE_EQ(h.projection.Scale, c.scale);
        EXPECT_DOUBLE_EQ(h.projection.Lon0, c.lon0);
        // The clause names one central meridian, and the header must carry it in both places.
        EXPECT_DOUBLE_EQ(h.projection.Lon1, c.lon0);
        EXPECT_DOUBLE_EQ(h.projection.Lat0, c.lat0);
        EXPECT_DOUBLE_EQ(h.projection.Lat1, c.lat1);
        EXPECT_DOUBLE_EQ(h.projection.K0, c.k0);
        EXPECT_DOUBLE_EQ(h.projection.xOrg, c.xOrg);
        EXPECT_DOUBLE_EQ(h.projection.yOrg, c.yOrg);
    }
    // The point has to arrive even when the clause gave no projection.
    EXPECT_EQ(r.Drawn().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Clauses, CoordSys, ::testing::ValuesIn(kClauses),
                         [](const auto& info) { return std::string(info.param.name); });

// An unknown projection number merely leaves the header without a projection, but a missing comma
// between the number and the datum makes the whole header unreadable.
TEST(CoordSys, AProjectionWithoutCommaFailsTheHeader) {
    MifRun r;
    EXPECT_EQ(r.Import("CoordSys Earth Projection 8 74\nData\n", "", HviRequestFlag::Import), 14109);
    EXPECT_TRUE(r.Reported(14109));
}

// ---- objects and styles ----

TEST(Objects, MultiplePolylineGivesOneCurvePerSectionWithTheSameIdsAndPen) {
    MifRun r;
    const std::string mif = std::string(kHeader) +
                            "Pline Multiple 2\n  2\n0 0\n1 1\n  3\n2 2\n3 3\n4 4\n    Pen (1,2,16711680)\n";
    // The MID text has a single row, so both curves must take their IDs from it; using a row per
    // section would leave the second curve without any.
    ASSERT_EQ(r.Import(mif, "road,x\n", 3, "PrimaryIDField=0,SecondaryIDField=1,ForgetOptions=1"), 1);
    const auto curves = r.host.OfKind(HviObjectKind::Curve);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[1]->points, (std::vector<double>{2, 2, 3, 3, 4, 4}));
    for (const auto* c : curves) {
        EXPECT_STREQ(c->object.primaryId, "road");
        EXPECT_STREQ(c->object.secondaryId, "x");
        EXPECT_EQ(c->object.flags, HVIOBJ_PRIMARY_ID | HVIOBJ_SECONDARY_ID | HVIOBJ_LINE_BUNDLE);
        // The colour 16711680 is 255 times 65536, which puts 255 in the red byte and 0 in green
        // and blue.
        EXPECT_EQ(c->object.lineBundle.red, 255);
        EXPECT_EQ(c->object.lineBundle.style, 0);
    }
}

// Polygons of 4, 3 and 2 points, so that the contour counts show their order. The last has too few
// points to enclose an area and must be kept all the same.
const char* const kThreePolygons = "Region 3\n  4\n0 0\n0 1\n1 1\n0 0\n  3\n5 5\n6 6\n5 5\n  2\n9 9\n8 8\n"
                                   "    Pen (1,1,0)\n    Brush (2,255)\n";

// Runs the same region twice: by default it is one area with three contours, and with
// AreasToCurves three separate curves.
TEST(Objects, RegionIsOneAreaOrACurvePerPolygon) {
    for (const bool curves : {false, true}) {
        MifRun r;
        ASSERT_EQ(r.Import(std::string(kHeader) + kThreePolygons, "r,k\n", 3 | HviRequestFlag::AttributeIds,
                           curves ? "AreasToCurves=1,ForgetOptions=1" : "ForgetOptions=1"),
                  1);
        if (curves) {
            const auto c = r.host.OfKind(HviObjectKind::Curve);
            ASSERT_EQ(c.size(), 3u);
            EXPECT_EQ(c[2]->points, (std::vector<double>{9, 9, 8, 8}));
            continue;
        }
        const auto areas = r.host.OfKind(HviObjectKind::Area);
        ASSERT_EQ(areas.size(), 1u);
        const HviObject& o = areas[0]->object;
        EXPECT_EQ(areas[0]->contourCounts, (std::vector<int32_t>{4, 3, 2}));
        // Together 0x5E. The IgnoreStyles test expects 0x46 for the same region, and the
        // difference, 0x18, is the line and fill flags.
        EXPECT_EQ(o.flags, 0x06 | 0x08 | 0x10 | 0x40);
        EXPECT_EQ(o.lineBundle.style, 5);
        EXPECT_EQ(o.fillBundle.style, 1);
        EXPECT_EQ(o.fillBundle.blue, 255);
        EXPECT_EQ(o.fillBundle.red, 0);
        // The brush gives no second colour, so the background mode is 1; the rectangle further
        // down gives one and gets 2.
        EXPECT_EQ(o.fillBundle.backMode, 1);
    }
}

// The flags tell the receiver whether a style applies. The brush is still read, so the blue 255 is
// in the bundle, but the flag that would announce it is off.
TEST(Objects, IgnoreStylesFillsTheBundlesButLeavesTheirFlags) {
    MifRun r;
    ASSERT_EQ(r.Import(std::string(kHeader) + kThreePolygons, "r,k\n", 3 | HviRequestFlag::AttributeIds,
                       "IgnoreStyles=1,ForgetOptions=1"),
              1);
    const auto areas = r.host.OfKind(HviObjectKind::Area);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0]->object.flags, 0x46);
    EXPECT_EQ(areas[0]->object.fillBundle.blue, 255);
}

TEST(Objects, DefaultsTakeOnlyTheKeysOfTheOptionString) {
    MifRun r;
    // Saves a setting that would suppress styles, so the run can show that Defaults=1 passes over
    // the profile.
    plat::WritePrivateProfileString("Options,MIFIMPORT", "IgnoreStyles", "1", r.caller.ProfilePath().c_str());
    ASSERT_EQ(
        r.Import(std::string(kHeader) + kThreePolygons, "", 3, "Defaults=1,AreasToCurves=1,ForgetOptions=1"),
        1);
    const auto curves = r.host.OfKind(HviObjectKind::Curve);
    ASSERT_EQ(curves.size(), 3u);
    // The line flag is set, so the saved IgnoreStyles=1 had no effect, while three curves show
    // that AreasToCurves from the option string did.
    EXPECT_NE(curves[0]->object.flags & HVIOBJ_LINE_BUNDLE, 0);
}

struct PenCase {
    int pattern, style;
};

// Pairs a MIF pen pattern with the line style it must become. Pattern 7 ends at style 0, as
// pattern 2 does. A new run per pair keeps one object in each host.
TEST(Objects, PenPatternsGiveLineStyles) {
    const PenCase cases[] = {{1, 5}, {2, 0}, {3, 2}, {5, 1}, {14, 3}, {20, 4}, {7, 0}};
    for (const PenCase& c : cases) {
        MifRun r;
        ASSERT_EQ(r.Import(std::string(kHeader) + "Line 0 0 1 1\n    Pen (1," + std::to_string(c.pattern) +
                           ",0)\n"),
                  1);
        ASSERT_EQ(r.Drawn().size(), 1u);
        EXPECT_EQ(r.Drawn()[0]->object.lineBundle.style, c.style) << c.pattern;
    }
}

// A figure too large for a whole number is held at the end of the range, not
// converted past it.
TEST(Objects, FiguresBeyondTheRangeOfWholeNumbersAreHeld) {
    // Places oversized figures where whole numbers are read: the version, the projection and
    // datum, a pen pattern and the font's figures. Converting a floating-point value outside an
    // integer's range is undefined in C++, hence the holding.
    MifRun r;
    const std::string mif = "Version 30077476169\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                            "CoordSys Earth Projection 1e20, -1e20\n"
                            "Columns 2\n  name Char(20)\n  kind Char(10)\nData\n\n"
                            "Line 0 0 1 1\n    Pen (1,1e12,0)\n"
                            "Text \"a\"\n  0 0 1 1\n    Font (\"Arial\",-1e15,1e15,0)\n";
    ASSERT_EQ(r.Import(mif), 1);
    ASSERT_EQ(r.Drawn().size(), 2u);
    // The held pattern matches none of the special line styles, so the line gets style 0.
    EXPECT_EQ(r.Drawn()[0]->object.lineBundle.style, 0);
}

// Gives corners out of order on purpose. The box is stored as left, top, right, bottom with y
// growing upward, so "10 0 0 20" becomes 0, 20, 10, 0.
TEST(Objects, BoxesAreOrderedAndArcsGetTheirEndPoints) {
    MifRun r;
    const std::string mif = std::string(kHeader) + "Rect 10 0 0 20\n    Brush (3,65280,255)\n"
                                                   "RoundRect 0 0 10 20\n  2\n"
                                                   "Ellipse 4 4 0 0\n"
                                                   "Arc 0 0 20 10\n  0 90\n";
    ASSERT_EQ(r.Import(mif), 1);
    const auto drawn = r.Drawn();
    ASSERT_EQ(drawn.size(), 4u);
    const HviObject& rect = drawn[0]->object;
    EXPECT_EQ(drawn[0]->Kind(), HviObjectKind::Rectangle);
    EXPECT_EQ(std::vector<double>(rect.box, rect.box + 4), (std::vector<double>{0, 20, 10, 0}));
    EXPECT_EQ(rect.fillBundle.style, 2);
    // The foreground 65280 is 255 times 256, so it is pure green; the background 255 is pure blue.
    EXPECT_EQ(rect.fillBundle.green, 255);
    EXPECT_EQ(rect.fillBundle.backRed, 0);
    EXPECT_EQ(rect.fillBundle.backBlue, 255);
    EXPECT_EQ(rect.fillBundle.backMode, 2);
    const HviObject& round = drawn[1]->object;
    EXPECT_EQ(drawn[1]->Kind(), HviObjectKind::RoundRect);
    EXPECT_EQ(round.corner[0], 2);
    // The position is the middle of the box: half of 10 and half of 20.
    EXPECT_EQ(round.position[0], 5);
    EXPECT_EQ(round.position[1], 10);
    EXPECT_EQ(drawn[2]->Kind(), HviObjectKind::Ellipse);
    EXPECT_EQ(std::vector<double>(drawn[2]->object.box, drawn[2]->object.box + 4),
              (std::vector<double>{0, 4, 4, 0}));
    const HviObject& arc = drawn[3]->object;
    EXPECT_EQ(drawn[3]->Kind(), HviObjectKind::Arc);
    EXPECT_EQ(arc.position[0], 10);
    EXPECT_EQ(arc.position[1], 5);
    // The arc's box gives centre 10, 5 and radii 10 and 5. Angle 0 lies at 10 + 10, so the start
    // is 20, 5; angle 90 lies at 5 + 5, so the end is 10, 10. The end is compared with a tolerance
    // because the cosine of 90 degrees is not exactly 0 in floating point.
    EXPECT_DOUBLE_EQ(arc.radials[0], 20);
    EXPECT_DOUBLE_EQ(arc.radials[1], 5);
    EXPECT_NEAR(arc.radials[2], 10, 1e-6);
    EXPECT_NEAR(arc.radials[3], 10, 1e-9);
    EXPECT_EQ(arc.flags & HVIOBJ_FILL_BUNDLE, 0);
}

// Covers a text with all its clauses and two with none, which fall back to Arial and the alignment
// 0x0102.
TEST(Objects, TextTakesItsBoxFontAndJustification) {
    MifRun r;
    const std::string mif = std::string(kHeader) +
                            "Point 0 0\nPoint 300 400\n"
                            "Text \"M\xFCnchen\"\n  10 10 110 30\n    Font (\"Courier New\",3,0,255)\n"
                            "    Angle 90\n    Justify Right\n"
                            "Text\n  \"nine char\"\n  0 0 100 20\n"
                            "Text \"same\"\n  5 5 5 5\n";
    ASSERT_EQ(r.Import(mif), 1);
    const auto texts = r.host.OfKind(HviObjectKind::Text);
    ASSERT_EQ(texts.size(), 3u);
    const HviObject& t = texts[0]->object;
    EXPECT_EQ(texts[0]->text, "M\xC3\xBCnchen");
    EXPECT_STREQ(t.face, "Courier New");
    EXPECT_EQ(t.textAttributes, 7 | 0x10);
    EXPECT_EQ(t.alignment, 0x0302);
    EXPECT_EQ(t.textFillBundle.blue, 255);
    EXPECT_EQ(t.flags, HVIOBJ_FILL_BUNDLE);
    EXPECT_DOUBLE_EQ(t.textAngle, M_PI / 2);
    EXPECT_EQ(t.headerFlags & 0x01, 0x01);
    // The box is 100 wide and the text is turned by 90 degrees, so its end lies 100 above the
    // start at 10, 10, not to the right of it.
    EXPECT_NEAR(t.textEnd[0], 10, 1e-9);
    EXPECT_NEAR(t.textEnd[1], 110, 1e-9);
    // The height of the box, 30 - 10.
    EXPECT_DOUBLE_EQ(t.textHeight, 20);
    EXPECT_GT(t.textAspect, 0);
    // The points and boxes span 300 by 400: a hundredth of the diagonal.
    const double diagonal = std::hypot(300.0, 400.0) / 100;
    // The diagonal is 500, so the height must be 5, even though this text's box is 20 tall.
    EXPECT_DOUBLE_EQ(texts[1]->object.textHeight, diagonal);
    EXPECT_STREQ(texts[1]->object.face, "Arial");
    EXPECT_EQ(texts[1]->object.alignment, 0x0102);
    // A box whose corners coincide has no height of its own, and the text must still not end up
    // with height 0.
    EXPECT_DOUBLE_EQ(texts[2]->object.textHeight, diagonal);
}

// ---- hostile input ----

struct HostileCase {
    const char* name;
    const char* objects;
    friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

// Each entry follows a sound header, so the fault lies in the objects. The counts announce far
// more than the text holds or are negative, and the truncated entries stop where a point, a
// coordinate or a string is still due.
const HostileCase kHostile[] = {
    {"unknown_keyword", "Circle 1 2 3\n"},
    {"point_count_beyond_input", "Pline 100000000\n0 0\n1 1\n"},
    {"section_count_beyond_input", "Pline Multiple 2000000000\n 2\n0 0\n1 1\n"},
    {"polygon_count_beyond_input", "Region 1000000\n 1\n0 0\n"},
    {"negative_count", "Region -3\n"},
    {"ends_inside_a_polyline", "Pline 3\n0 0\n1 1\n"},
    {"ends_inside_a_box", "Rect 0 0 1\n"},
    {"ends_before_the_text", "Text\n"},
};

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EndsWithTheFormatMessage) {
    MifRun r;
    EXPECT_EQ(r.Import(std::string(kHeader) + GetParam().objects), 14109);
    EXPECT_TRUE(r.Reported(14109));
    // The bounds pass meets the fault before anything is delivered.
    EXPECT_TRUE(r.host.objects.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, Hostile, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- options dialog ----

class Script : public plat::Responder {
public:
    // Gives the same prepared actions to every dialog that appears and notes its caption, so a
    // test can also tell how many were shown.
    explicit Script(std::vector<plat::ResponderAction> actions) : actions_(std::move(actions)) {}
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override {
        captions.push_back(shown.caption);
        return actions_;
    }
    std::vector<std::string> captions;

private:
    std::vector<plat::ResponderAction> actions_;
};

// Follows the choices from the dialog to the delivered objects and on to the saved profile.
TEST(OptionsDialog, ListsTheColumnsAndStoresTheChoices) {
    MifRun r;
    auto script = std::make_shared<Script>(std::vector<plat::ResponderAction>{
        plat::respond::Check(100), plat::respond::Select(110, "kind"), plat::respond::Click(plat::IDOK)});
    auto previous = plat::SetResponder(script);
    // The null option string matters: with ForgetOptions=1 the choices would not be written, and
    // the check of the profile below would find nothing.
    const int32_t result =
        r.Import(std::string(kHeader) + kThreePolygons, "r,k\n", 3 | HviRequestFlag::OptionsDialog, nullptr);
    // Restored before the first ASSERT, since a failing ASSERT leaves the test at once and would
    // keep this script in place for later tests.
    plat::SetResponder(previous);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(script->captions.size(), 1u);
    EXPECT_EQ(script->captions[0], "MapInfo 交换格式 (MIF) 输入选项 - d.mif");
    const auto curves = r.host.OfKind(HviObjectKind::Curve);
    ASSERT_EQ(curves.size(), 3u);
    // "kind" is column 1, so the primary ID is the row's "k". The secondary list is left alone and
    // stays on column 0, which gives "r".
    EXPECT_STREQ(curves[0]->object.primaryId, "k");
    EXPECT_STREQ(curves[0]->object.secondaryId, "r");
    char value[16];
    plat::GetPrivateProfileString("Options,MIFIMPORT", "PrimaryIDField", "", value, sizeof value,
                                  r.caller.ProfilePath().c_str());
    // The profile stores the column's number, not its name.
    EXPECT_STREQ(value, "1");
}

// A cancelled dialog has a result of its own, 2, distinct from the 1 of a finished run and the 5
// of a refused input, and nothing reaches the host.
TEST(OptionsDialog, CancelEndsTheRunWithTwo) {
    MifRun r;
    auto script =
        std::make_shared<Script>(std::vector<plat::ResponderAction>{plat::respond::Click(plat::IDCANCEL)});
    auto previous = plat::SetResponder(script);
    const int32_t result = r.Import(std::string(kHeader), "", 3 | HviRequestFlag::OptionsDialog);
    plat::SetResponder(previous);
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(r.host.objects.empty());
}

} // namespace
