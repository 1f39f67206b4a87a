// The drawing-exchange exporter: the file's fixed structure in both layouts
// and both forms, entities with their layers, line types, colours, widths
// and elevations, fills, text, handles, options and the page-to-file mapping.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <platform/ui/Responder.h>
#include <testkit/HvoProbeFixture.h>

namespace {

using Group = std::pair<int, std::string>;

// The groups of an ASCII file.
std::vector<Group> Groups(const std::string& text) {
    // Lines are read in pairs, a code and then its value. Codes are padded with blanks ("  0"),
    // which std::stoi skips; a code line that is no number makes it throw, so binary files can't
    // be read this way.
    std::vector<Group> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        const std::string code = text.substr(at, end - at);
        at = end + 1;
        end = text.find('\n', at);
        out.emplace_back(std::stoi(code), text.substr(at, end - at));
        // The last value may lack its line end. find then gives npos, and npos + 1 would wrap to 0
        // and start the reading over, so the position is set to the end of the text instead.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// The groups of the entities section, each entity from its code 0 on.
std::vector<std::vector<Group>> Entities(const std::string& text) {
    std::vector<Group> all = Groups(text);
    std::vector<std::vector<Group>> out;
    bool inside = false;
    for (size_t i = 0; i < all.size(); ++i) {
        // The section's name is itself a group, 2 with ENTITIES. It opens the collecting and is
        // skipped, so the first entity starts at the next code 0.
        if (all[i] == Group{2, "ENTITIES"}) {
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        if (all[i].first == 0) {
            if (all[i].second == "ENDSEC")
                break;
            out.emplace_back();
        }
        // Groups before the first code 0 have no entity to belong to and are dropped; back() on an
        // empty list would be undefined.
        if (!out.empty())
            out.back().push_back(all[i]);
    }
    return out;
}

std::string Value(const std::vector<Group>& entity, int code, int nth = 0) {
    for (const Group& g : entity)
        if (g.first == code && nth-- == 0)
            return g.second;
    return "<none>";
}

int Count(const std::vector<Group>& entity, int code) {
    int n = 0;
    for (const Group& g : entity)
        n += g.first == code;
    return n;
}

// The test fixture is the export as well, so tests call Write, Script, Reports and Out directly.
// Options have to be set before the script is written, which WriteWith sees to. Tests that go
// through several cases make a local export for each, so one case's options don't stay on the
// object used by the next.
struct Dxf : testing::Test, testkit::ProcessorExport {
    Dxf() : ProcessorExport("dxfexport", "dxf") {}
    std::string WriteWith(const std::string& options, const std::string& script) {
        Probe().SetOptions(options);
        return Write(script);
    }
};

TEST_F(Dxf, AnEmptyOldLayoutFileHoldsTheFixedLines) {
    const std::string file = WriteWith("ForgetOptions=1,FileCompatibility=13", "");
    // Half a unit is added to each element's length, and once to the total, not once per element.
    // HVDASHED has a dash of 500 and a gap of 250: the elements are 500.5 and -250.5, the total
    // 750 + 0.5 = 750.5. A dot has length 0 and so becomes 0.5. Code 73 counts the elements that
    // follow as code 49.
    const char* const kLines[] = {
        "  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1006", "  0", "ENDSEC", "  0",
        "SECTION", "  2", "TABLES", "  0", "TABLE", "  2", "LTYPE", " 70", "5",
        // the five line types, lengths in drawing units of the identity mapping at 1000 per inch
        "  0", "LTYPE", "  2", "CONTINUOUS", " 70", "64", "  3", "HV Solid", " 72", "65", " 73", "0", " 40",
        "0.5", "  0", "LTYPE", "  2", "HVDASHED", " 70", "64", "  3", "HV Internal Dash", " 72", "65", " 73",
        "2", " 40", "750.5", " 49", "500.5", " 49", "-250.5", "  0", "LTYPE", "  2", "HVDOTTED", " 70", "64",
        "  3", "HV Internal Dot", " 72", "65", " 73", "2", " 40", "250.5", " 49", "0.5", " 49", "-250.5",
        "  0", "LTYPE", "  2", "HVDASHDOT", " 70", "64", "  3", "HV Internal Dash-Dot", " 72", "65", " 73",
        "4", " 40", "1000.5", " 49", "500.5", " 49", "-250.5", " 49", "0.5", " 49", "-250.5", "  0", "LTYPE",
        "  2", "HVDASHDOTDOT", " 70", "64", "  3", "HV Internal Dash-Dot-Dot", " 72", "65", " 73", "6", " 40",
        "1000.5", " 49", "250.5", " 49", "-250.5", " 49", "0.5", " 49", "-250.5", " 49", "0.5", " 49",
        "-250.5",
        // the rest
        "  0", "ENDTAB", "  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES", "  0", "ENDSEC", "  0", "EOF"};
    std::string expected;
    for (const char* line : kLines)
        expected += std::string(line) + "\n";
    // The comparison covers the whole file, so an added group, another order or a code padded
    // differently fails here.
    EXPECT_EQ(file, expected);
}

TEST_F(Dxf, TheCompatibilityChoosesTheLayout) {
    struct Case {
        const char* options;
        const char* version;
    };
    // The cases lie on both sides of the switch: 13 still gives the old layout, 14 already the new
    // one.
    const Case cases[] = {{"FileCompatibility=5", "AC1006"},
                          {"FileCompatibility=13", "AC1006"},
                          {"FileCompatibility=14", "AC1014"},
                          {"FileCompatibility=2000", "AC1014"}};
    for (const Case& c : cases) {
        testkit::ProcessorExport e(Caller(), "dxfexport", "dxf");
        e.Probe().SetOptions(std::string("ForgetOptions=1,") + c.options);
        const std::vector<Group> groups = Groups(e.Write(""));
        // Indexing a short vector below would be undefined. The groups before the one wanted are 0
        // SECTION, 2 HEADER and 9 $ACADVER, which puts the version value at index 3.
        ASSERT_GT(groups.size(), 4u);
        EXPECT_EQ(groups[3], (Group{1, c.version})) << c.options;
    }
}

TEST_F(Dxf, BinaryFilesStartWithTheSentinel) {
    struct Case {
        const char* options;
        std::string start; // what follows the sentinel
    };
    // The lengths are passed because the strings hold zero bytes, and a plain literal would end at
    // the first. They also show how codes are stored: one byte in the old layout (1 + 8 + 1 + 7 =
    // 17), two bytes with the low one first in the new (2 + 8 + 2 + 7 = 19). The length must be
    // changed along with the literal.
    const Case cases[] = {{"FileCompatibility=13", std::string("\0SECTION\0\x02HEADER\0", 17)},
                          {"FileCompatibility=14", std::string("\0\0SECTION\0\x02\0HEADER\0", 19)}};
    for (const Case& c : cases) {
        testkit::ProcessorExport e(Caller(), "dxfexport", "dxf");
        e.Probe().SetOptions(std::string("ForgetOptions=1,FormatASCII=0,") + c.options);
        const std::string file = e.Write("polyline 0,0 1,1");
        ASSERT_GT(file.size(), 22 + c.start.size());
        // The sentinel is 18 letters and blanks, CR, LF, 0x1A and a zero byte, 22 in all.
        EXPECT_EQ(file.substr(0, 22), std::string("AutoCAD Binary DXF\r\n\x1A\0", 22));
        EXPECT_EQ(file.substr(22, c.start.size()), c.start) << c.options;
        // One check serves both layouts: the zero before EOF is the whole code in the old one and
        // the high byte of the code in the new one.
        EXPECT_EQ(file.substr(file.size() - 5), std::string("\0EOF\0", 5));
    }
}

// Pen and layer settings hold until they are changed, so the third polyline is on LAYER3 without a
// layer command of its own. AllStylesSame is turned off because its default of 1 would hide the
// line style.
TEST_F(Dxf, PolylinesCarryLayerLinetypeColourAndWidth) {
    const std::string file = WriteWith("ForgetOptions=1,AllStylesSame=0",
                                       "set linecolor 0x808080\nset linewidth 20\nset linestyle 1\n"
                                       "polyline 0,0 100,0 100,100\nlayer 3 \"\"\nset linecolor 0x0000FF\n"
                                       "polyline 1,1 2,2\npolyline 3,3 4,4\nlayer 0 \"my layer\"\npoint 5,5");
    const auto entities = Entities(file);
    // Stops the test before the fixed indexes below could run past the end.
    ASSERT_EQ(entities.size(), 4u);
    const auto& first = entities[0];
    EXPECT_EQ(Value(first, 0), "LWPOLYLINE");
    EXPECT_EQ(Value(first, 5), "2000000"); // the tables are written after the entities
    EXPECT_EQ(Value(first, 8), "HVLAYER");
    EXPECT_EQ(Value(first, 6), "HVDASHED");
    EXPECT_EQ(Value(first, 62), "8");
    EXPECT_EQ(Value(first, 43), "20");
    EXPECT_EQ(Value(first, 90), "3");
    // 128 alone means an open polyline; a closed one has 1 added, giving 129.
    EXPECT_EQ(Value(first, 70), "128");
    // Code 10 comes once per vertex, so nth 1 is the x of the second vertex, 100,0.
    EXPECT_EQ(Value(first, 10, 1), "100");
    EXPECT_EQ(Value(entities[1], 8), "LAYER3");
    // The colour was given as 0x0000FF and comes out as 1, red: the low byte is the red one.
    EXPECT_EQ(Value(entities[1], 62), "1");
    EXPECT_EQ(Value(entities[2], 8), "LAYER3");
    EXPECT_EQ(Value(entities[3], 0), "POINT");
    // The blank in the given name is written as an underscore.
    EXPECT_EQ(Value(entities[3], 8), "my_layer");
    // The point has no colour group at all, although a line colour is still set.
    EXPECT_EQ(Count(entities[3], 62), 0);
}

// The names of the layer table's records, in the order written.
std::vector<std::string> TableLayers(const std::string& text) {
    std::vector<std::string> names;
    const std::vector<Group> all = Groups(text);
    bool inside = false;
    // The bound leaves room for all[i + 1], the group that says which table is starting. The inner
    // loop stops at the next code 0, so a record gives its own name and not that of a later one.
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i] == Group{0, "TABLE"} && all[i + 1] == Group{2, "LAYER"})
            inside = true;
        else if (all[i] == Group{0, "ENDTAB"})
            inside = false;
        else if (inside && all[i] == Group{0, "LAYER"})
            for (size_t k = i + 1; k < all.size() && all[k].first != 0; ++k)
                if (all[k].first == 2)
                    names.push_back(all[k].second);
    }
    return names;
}

// Every layer an entity names is declared in the layer table, once, in
// both layouts; the old layout has no table when nothing was drawn.
TEST_F(Dxf, TheLayerTableDeclaresTheEntitiesLayers) {
    // Layer 3 is chosen twice to show that it is declared once. The last layer is named 0: the new
    // layout lists it first, even with nothing drawn, while the old layout's table leaves it out.
    const std::string script = "polyline 0,0 1,1\nlayer 3 \"\"\npolyline 1,1 2,2\nlayer 0 \"my layer\"\n"
                               "point 5,5\nlayer 3 \"\"\npolyline 3,3 4,4\nlayer 0 \"0\"\npoint 6,6";
    struct Case {
        const char* options;
        const char* script;
        std::vector<std::string> layers;
    };
    // The cases keep pointers into script's buffer, so script must stay alive and unchanged while
    // they are used.
    const Case cases[] = {
        {"", script.c_str(), {"0", "HVLAYER", "LAYER3", "my_layer"}},
        {",FileCompatibility=12", script.c_str(), {"HVLAYER", "LAYER3", "my_layer"}},
        {",FormatASCII=1", "", {"0"}},
        {",FileCompatibility=12", "", {}},
    };
    for (const Case& c : cases) {
        testkit::ProcessorExport e(Caller(), "dxfexport", "dxf");
        e.Probe().SetOptions(std::string("ForgetOptions=1") + c.options);
        const std::string file = e.Write(c.script);
        EXPECT_EQ(TableLayers(file), c.layers) << c.options << " " << c.script;
        // The tables come first, the entities after them, whole.
        if (!c.layers.empty()) {
            // find returns the first place the name occurs. Were the table written after the
            // entities, that would be inside an entity and behind the word ENTITIES.
            EXPECT_LT(file.find(c.layers.back()), file.find("ENTITIES"));
        }
        EXPECT_EQ(file.substr(file.size() - 8), "  0\nEOF\n");
    }
}

TEST(DxfColours, NearestIndexFirstWins) {
    testkit::ProcessorExport e("dxfexport", "dxf");
    e.Probe().SetOptions("ForgetOptions=1");
    const std::string file =
        e.Write("set linecolor 0x808080\npolyline 0,0 1,1\nset linecolor 0x0000FF\npolyline 0,0 1,1\n"
                "set linecolor 0\npolyline 0,0 1,1\nset linecolor 0xFFFFFF\npolyline 0,0 1,1\n"
                "set linecolor 0x0A0AF0\npolyline 0,0 1,1");
    // One index per polyline, in script order: grey 8, red 1, black 7, white 255. The last colour,
    // 0x0A0AF0, is off pure red by 15, 10 and 10 and still gets 1, so a near match is enough.
    std::vector<std::string> indexes;
    for (const auto& entity : Entities(file))
        indexes.push_back(Value(entity, 62));
    EXPECT_EQ(indexes, (std::vector<std::string>{"8", "1", "7", "255", "1"}));
}

TEST_F(Dxf, SolidFillsComeBeforeTheirOpenOutline) {
    struct Case {
        const char* options;
        const char* fillStyle;
        std::vector<std::string> kinds;
        const char* outlineFlag;
    };
    // A fill entity is written only for fill style 1 with FillSolidAreas on. The outline then
    // stays open (128); without a fill the polygon is a closed polyline (129). The old layout
    // splits the square into two SOLIDs and writes the outline as a POLYLINE with VERTEX entities
    // and a SEQEND.
    const Case cases[] = {
        {"ForgetOptions=1", "1", {"HATCH", "LWPOLYLINE"}, "128"},
        {"ForgetOptions=1,FillSolidAreas=0", "1", {"LWPOLYLINE"}, "129"},
        {"ForgetOptions=1", "3", {"LWPOLYLINE"}, "129"},
        {"ForgetOptions=1,FileCompatibility=12",
         "1",
         {"SOLID", "SOLID", "POLYLINE", "VERTEX", "SEQEND"},
         "128"},
    };
    for (const Case& c : cases) {
        testkit::ProcessorExport e(Caller(), "dxfexport", "dxf");
        e.Probe().SetOptions(c.options);
        const auto entities = Entities(e.Write(std::string("set fillcolor 0x00FF00\nset fillstyle ") +
                                               c.fillStyle + "\npolygon 0,0 10,0 10,10 0,10"));
        std::vector<std::string> kinds;
        std::string flag;
        for (const auto& entity : entities) {
            // A run of VERTEX entities is kept as one entry, so the expected list doesn't depend
            // on their number. Other kinds are kept one by one, which is why two SOLIDs in a row
            // both count.
            if (kinds.empty() || kinds.back() != Value(entity, 0) || Value(entity, 0) != "VERTEX")
                kinds.push_back(Value(entity, 0));
            // Matches LWPOLYLINE as well as POLYLINE, so the flag is found in both layouts.
            if (Value(entity, 0).find("POLYLINE") != std::string::npos)
                flag = Value(entity, 70);
        }
        EXPECT_EQ(kinds, c.kinds) << c.options << " style " << c.fillStyle;
        EXPECT_EQ(flag, c.outlineFlag) << c.options;
        if (kinds.front() == "HATCH") {
            EXPECT_EQ(Value(entities[0], 62), "3");
            EXPECT_EQ(Value(entities[0], 93), "4"); // the square is one strip of four
            // Each edge of the fill's boundary has its own code 72, so their number must agree
            // with the count in code 93.
            EXPECT_EQ(Count(entities[0], 72), 4);
        }
    }
}

TEST_F(Dxf, ElevationGoesOnEveryVertexAndCorner) {
    const auto entities = Entities(WriteWith("ForgetOptions=1,FileCompatibility=12",
                                             "z 7.5\npolyline 0,0 1,1\nz 2\nset fillstyle 1\n"
                                             "set linestyle 5\npolygon 0,0 4,0 4,4"));
    // The old layout gives POLYLINE, two VERTEX, SEQEND and then the SOLID, at indexes 0 to 4.
    // Index 4 is read below, so at least five entities must be there.
    ASSERT_GE(entities.size(), 5u);
    EXPECT_EQ(Value(entities[1], 0), "VERTEX");
    EXPECT_EQ(Value(entities[1], 30), "7.5");
    EXPECT_EQ(Value(entities[2], 30), "7.5");
    EXPECT_EQ(Value(entities[4], 0), "SOLID");
    // Code 33 is the z of the fourth corner. It is written even for a triangle, and with the
    // elevation set last, 2 and not 7.5.
    EXPECT_EQ(Value(entities[4], 33), "2");
    EXPECT_EQ(entities.size(), 5u); // no outline with no pen
}

TEST_F(Dxf, TextKeepsOneBlankPerForeignCharacter) {
    const auto entities =
        Entities(WriteWith("ForgetOptions=1,AllTextToAreas=0", "metrics 3 1 0 0\n"
                                                               "text 10,10 12 900 0 \"é1\" 6,0 6,0"));
    ASSERT_EQ(entities.size(), 1u);
    const auto& text = entities[0];
    EXPECT_EQ(Value(text, 0), "TEXT");
    // The é takes two bytes in UTF-8 but leaves a single blank, so the text keeps its number of
    // characters and matches the two advances given.
    EXPECT_EQ(Value(text, 1), " 1");
    EXPECT_EQ(Value(text, 40), "9"); // 12 of which three quarters are the characters'
    // The script gives the angle in tenths of a degree, the file holds degrees: 900 becomes 90.
    EXPECT_EQ(Value(text, 50), "90");
    char factor[40];
    // Values are compared as text, so the expected factor, about 0.8014, is printed here with
    // sixteen significant digits to match the file's digits exactly.
    std::snprintf(factor, sizeof factor, "%.16G", 12 / ((1.0 + 0.6638) * 9));
    EXPECT_EQ(Value(text, 41), factor);
    EXPECT_EQ(Value(text, 11), "22");
    EXPECT_EQ(Count(text, 100), 3);
}

// With the glyph's metrics the height is that of the capitals: the H's
// black box over the em (the cell less its internal leading), 7 of 10.
TEST_F(Dxf, TextIsAsHighAsItsCapitals) {
    const auto entities = Entities(WriteWith("ForgetOptions=1,AllTextToAreas=0",
                                             "metrics 11 8 3 1\ncapital 7\ntext 10,10 100 0 0 \"H\" 60,0"));
    ASSERT_EQ(entities.size(), 1u);
    // The em is 11 - 1 = 10 and the capital 7, so a text height of 100 becomes 100 * 7 / 10 = 70.
    EXPECT_EQ(Value(entities[0], 40), "70");
}

// Names and texts from the input never write group codes of their own.
TEST_F(Dxf, InputTextStaysInsideItsGroupValue) {
    struct Case {
        const char* layer;    // as the host names it
        const char* expected; // the layer written
    };
    // The doubled backslashes reach the probe script as escapes, which it turns into real line
    // breaks; the tab is a real one already. Each unsuitable character becomes one underscore, so
    // CR and LF give two, while é gives one despite its two bytes.
    const Case cases[] = {
        {"x\\n0\\nLINE\\n8\\nEVIL", "x_0_LINE_8_EVIL"},
        {"a\\r\\nb", "a__b"},
        {"tab\there", "tab_here"},
        {"a<b>:c", "a_b__c"},
        {"é", "_"},
    };
    for (const Case& c : cases) {
        testkit::ProcessorExport e(Caller(), "dxfexport", "dxf");
        e.Probe().SetOptions("ForgetOptions=1,AllTextToAreas=0");
        const std::string file =
            e.Write(std::string("layer 0 \"") + c.layer +
                    "\"\npoint 5,5\nmetrics 3 1 0 0\n"
                    "text 10,10 12 0 0 \"one\\ntwo\\r0\" 6,0 6,0 6,0 6,0 6,0 6,0 6,0 6,0 6,0");
        const auto entities = Entities(file);
        // A line break that got through from the layer name would start a LINE entity, and
        // Entities would split it off as an extra one. Two entities mean the name and the text
        // stayed inside their values.
        ASSERT_EQ(entities.size(), 2u) << c.layer;
        EXPECT_EQ(Value(entities[0], 8), c.expected) << c.layer;
        EXPECT_EQ(Value(entities[1], 8), c.expected) << c.layer;
        // In texts a line break becomes a blank, not an underscore as in layer names.
        EXPECT_EQ(Value(entities[1], 1), "one two 0") << c.layer;
        EXPECT_EQ(Count(entities[1], 0), 1) << c.layer;
    }
}

// A pop brings back the drawing state but must not bring back the handle counter, or the third
// point would repeat a handle already given out.
TEST_F(Dxf, HandlesKeepRisingAcrossPops) {
    const auto entities =
        Entities(WriteWith("ForgetOptions=1", "push\npoint 1,1\npoint 2,2\npop\npoint 3,3"));
    ASSERT_EQ(entities.size(), 3u);
    // Handles are written in hexadecimal, so they are parsed with base 16 before they are compared
    // as numbers.
    const unsigned long a = std::stoul(Value(entities[0], 5), nullptr, 16);
    const unsigned long b = std::stoul(Value(entities[1], 5), nullptr, 16);
    const unsigned long c = std::stoul(Value(entities[2], 5), nullptr, 16);
    EXPECT_GE(a, 0x2000000ul);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

TEST_F(Dxf, UserLineStylesBecomeLinetypes) {
    const std::string file = WriteWith("ForgetOptions=1,AllStylesSame=0",
                                       "linestyle 0.1\nlinestyle 0.2 0.1 0.05\nset linestyle 1001\n"
                                       "polyline 0,0 1,1\nset linestyle 1002\npolyline 0,0 1,1");
    // The table's own name is the group 2 LTYPE and doesn't match; only records, which start with
    // 0 LTYPE, give a name.
    const std::vector<Group> groups = Groups(file);
    std::vector<std::string> names;
    for (size_t i = 0; i + 1 < groups.size(); ++i)
        if (groups[i] == Group{0, "LTYPE"})
            for (size_t j = i + 1; j < groups.size() && groups[j].first != 0; ++j)
                if (groups[j].first == 2)
                    names.push_back(groups[j].second);
    // User styles follow the built-in ones in the order they were defined.
    EXPECT_EQ(names, (std::vector<std::string>{"BYBLOCK", "BYLAYER", "CONTINUOUS", "HVDASHED", "HVDOTTED",
                                               "HVDASHDOT", "HVDASHDOTDOT", "HVCUSTOM0", "HVCUSTOM1"}));
    const auto entities = Entities(file);
    ASSERT_EQ(entities.size(), 1u);
    // User styles are numbered from 1000, so 1001 is the second one, HVCUSTOM1. Style 1002 was
    // never defined: its polyline is left out and 15001 is reported, which is why a single entity
    // remains.
    EXPECT_EQ(Value(entities[0], 6), "HVCUSTOM1");
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{15001}));
}

TEST_F(Dxf, ASingleElementStyleGetsItsGap) {
    const std::vector<Group> groups = Groups(WriteWith("ForgetOptions=1", "linestyle 2\nlinescale 10"));
    size_t at = 0;
    while (at < groups.size() && groups[at] != Group{2, "HVCUSTOM0"})
        ++at;
    // If the record is missing the search ends at the size of the vector, and the test stops here
    // instead of going on with no values.
    ASSERT_LT(at, groups.size());
    std::vector<std::string> values;
    // Starts at the record's name and ends at the next code 0, so the values belong to this line
    // type alone. With the gap added, the total is 20 + 20 + 0.5 = 40.5.
    for (size_t j = at; j < groups.size() && groups[j].first != 0; ++j)
        if (groups[j].first == 73 || groups[j].first == 40 || groups[j].first == 49)
            values.push_back(groups[j].second);
    // 2 units at a line scale of 10, half a unit added: 20.5, the total twice 2.
    EXPECT_EQ(values, (std::vector<std::string>{"2", "40.5", "20.5", "-20.5"}));
}

// Both corners are given the wrong way round, the upper right at 0 and the lower left at 10. Only
// y follows that reversal.
TEST_F(Dxf, TheMappingMirrorsYButNeverX) {
    const auto entities =
        Entities(WriteWith("ForgetOptions=1,ScalingSourceApp=0,DXFLowerLeftX=10,DXFUpperRightX=0,"
                           "DXFLowerLeftY=10,DXFUpperRightY=0",
                           "point 1000,-1000"));
    ASSERT_EQ(entities.size(), 1u);
    // One inch right and one down from the origin: x grows from the lower-left x, y is mirrored.
    EXPECT_EQ(Value(entities[0], 10), "11");
    // A thousand units are one inch, so y is 10 - 1 = 9.
    EXPECT_EQ(Value(entities[0], 20), "9");
}

TEST_F(Dxf, DefaultsAloneAreWrittenBack) {
    WriteWith("Defaults=1", "");
    // These are the defaults the other tests start from. AllStylesSame and AllTextToAreas are 1,
    // so tests of line styles and of TEXT entities have to turn them off.
    EXPECT_EQ(Profile(), "[Options,DXFEXPORT]\nFormatASCII=1\nScalingSourceApp=1\nAllColorsSame=0\n"
                         "AllStylesSame=1\nAllWidthsSame=0\nAllTextToAreas=1\nFillSolidAreas=1\n"
                         "UseSpatialInfo=0\nFileCompatibility=14\n");
}

TEST_F(Dxf, SpatialInformationOnlyWritesPlainGeometry) {
    // The capabilities differ from those of a normal export: 10006 is 1 here and 0 there, and
    // 10009 stays 1 after the same triangular clip that makes it 0 there.
    const std::string results = Script("request options=ForgetOptions=1,UseSpatialInfo=1,AllStylesSame=0\n"
                                       "caps 10006\ncaps 10008\nclip 0,0 9,0 9,9\ncaps 10009\n");
    EXPECT_EQ(results, "create -> odc\ncaps 10006 -> 1\ncaps 10008 -> 1\nclip -> 1\ncaps 10009 -> 1\n");
    const auto entities =
        Entities(Write("set linecolor 0x0000FF\nset linestyle 2\nset fillstyle 1\npolygon 0,0 4,0 4,4"));
    ASSERT_EQ(entities.size(), 1u);
    // The script sets red, a line style and a solid fill, and none of them arrives: one closed
    // outline in colour 7 with a continuous line. AllStylesSame is off, so that option can't be
    // what flattens the style.
    EXPECT_EQ(Value(entities[0], 6), "CONTINUOUS");
    EXPECT_EQ(Value(entities[0], 62), "7");
    EXPECT_EQ(Value(entities[0], 70), "129");
}

TEST_F(Dxf, AnswersTheCapabilityQueries) {
    // The dropped point still answers 1, so a caller can't tell from the result that nothing was
    // written.
    EXPECT_EQ(Script("request options=ForgetOptions=1\ncaps 10001\ncaps 10005\ncaps 10006\ncaps 10010\n"
                     "caps 10009\nclip 0,0 9,0 9,9\ncaps 10009\npoint 20,20\npolyline 20,20 30,30"),
              "create -> odc\ncaps 10001 -> 0\ncaps 10005 -> 1504\ncaps 10006 -> 0\ncaps 10010 -> 1\n"
              "caps 10009 -> 1\nclip -> 1\ncaps 10009 -> 0\npoint -> 1\npolyline -> 1\n");
    // The export begun by Script is still the current one, so writing an empty script finishes it
    // and returns what Script had drawn.
    const auto entities = Entities(Write(""));
    ASSERT_EQ(entities.size(), 1u); // the point outside the clip is dropped, the line never
    EXPECT_EQ(Value(entities[0], 0), "LWPOLYLINE");
}

TEST_F(Dxf, RefusesAFlatRectangle) {
    // With ScalingSourceApp off the rectangle comes from the options, and equal y values leave it
    // no height. The refusal comes at creation, with report 15000 and before a file exists.
    Probe().SetOptions("ScalingSourceApp=0,DXFUpperRightY=0,DXFLowerLeftY=0");
    EXPECT_EQ(Probe().Create(Out().string()), nullptr);
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{15000}));
    EXPECT_FALSE(std::filesystem::exists(Out()));
}

} // namespace

namespace {

// The goldens that ezdxf and ogrinfo read (data/check_references.sh).
struct FormCase {
    // Used both in the golden's file name and as the test's name, so it must be unique and made of
    // letters, digits and underscores.
    const char* name;
    const char* options;
};

// GoogleTest finds this function through the argument's namespace, so it has to stay in the same
// one as FormCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

class DxfForms : public testing::TestWithParam<FormCase> {};

TEST_P(DxfForms, EqualTheCheckedGoldens) {
    testkit::ProcessorExport e("dxfexport", "dxf");
    // The fixed options end in a comma because the case's own are appended directly. Styles and
    // text areas are turned off so that line types and TEXT entities reach the file.
    e.Probe().SetOptions(std::string("ForgetOptions=1,AllTextToAreas=0,AllStylesSame=0,") +
                         GetParam().options);
    std::ifstream script(std::string(HV_TEST_DATA_DIR) + "/drawing.probe");
    std::ostringstream text;
    text << script.rdbuf();
    const std::string golden =
        testkit::ReadWholeFile(std::string(HV_TEST_DATA_DIR) + "/drawing_" + GetParam().name + ".dxf");
    // An empty golden fails at once, so an export that writes nothing can't pass by being equal to
    // it.
    ASSERT_FALSE(golden.empty());
    // Compared with == inside EXPECT_TRUE so that a mismatch prints the case's name and not two
    // whole files, half of which are binary.
    EXPECT_TRUE(e.Write(text.str()) == golden) << GetParam().name;
}

// Both forms in both layouts; a new entry needs its own drawing_<name>.dxf among the test data.
const FormCase kForms[] = {{"ascii_r14", "FormatASCII=1,FileCompatibility=14"},
                           {"ascii_old", "FormatASCII=1,FileCompatibility=12"},
                           {"binary_r14", "FormatASCII=0,FileCompatibility=14"},
                           {"binary_old", "FormatASCII=0,FileCompatibility=12"}};

INSTANTIATE_TEST_SUITE_P(Goldens, DxfForms, testing::ValuesIn(kForms),
                         [](const testing::TestParamInfo<FormCase>& i) { return std::string(i.param.name); });

} // namespace

namespace {

// script_ must be declared before scope_, which is built from it; members are destroyed in
// reverse, so the scope ends first. The failure handler is set in the constructor's body, when
// failures_ already exists, and each test checks that it stayed empty.
struct DxfDialog : testing::Test, testkit::ProcessorExport {
    DxfDialog() : ProcessorExport("dxfexport", "dxf") {
        script_->OnFailure([this](const std::string& report) { failures_.push_back(report); });
        Probe().Request().controlOptions |= 0x10;
    }
    std::shared_ptr<plat::ScriptResponder> script_ = std::make_shared<plat::ScriptResponder>();
    plat::ScopedResponder scope_{script_};
    std::vector<std::string> failures_;
};

TEST_F(DxfDialog, CancelMakesNoFileAndNoMessage) {
    // The answers have to be in place before Create, since the dialog is shown during that call
    // and not afterwards.
    script_->ForName("DXFOPTIONSDLG", {plat::respond::Click(plat::IDCANCEL)});
    EXPECT_EQ(Probe().Create(Out().string()), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Out()));
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(failures_.empty());
}

TEST_F(DxfDialog, ItsChoicesDecideTheFile) {
    // The two clicks before OK move the export away from its defaults, ASCII and 14: the file
    // comes out binary and in the old layout.
    script_->ForName("DXFOPTIONSDLG", {plat::respond::Click(101), plat::respond::Click(112),
                                       plat::respond::Click(plat::IDOK)});
    Probe().SetOptions("ForgetOptions=1");
    const std::string file = Write("point 1,1");
    EXPECT_EQ(file.substr(0, 18), "AutoCAD Binary DXF");
    EXPECT_NE(file.find(std::string("AC1006")), std::string::npos);
    EXPECT_TRUE(failures_.empty());
}

TEST_F(DxfDialog, AZeroWidthRectangleIsRefusedAndTheDialogStays) {
    // The first OK is refused with report 15000, the same as for a flat rectangle in the options,
    // and leaves the dialog open. The Cancel after it is needed to close the dialog, and Create
    // then returns null.
    script_->ForName("DXFOPTIONSDLG",
                     {plat::respond::Text(206, "0"), plat::respond::Text(202, "0"),
                      plat::respond::Click(plat::IDOK), plat::respond::Click(plat::IDCANCEL)});
    EXPECT_EQ(Probe().Create(Out().string()), nullptr);
    EXPECT_EQ(Reports(), (std::vector<uint16_t>{15000}));
    EXPECT_TRUE(failures_.empty());
}

} // namespace
