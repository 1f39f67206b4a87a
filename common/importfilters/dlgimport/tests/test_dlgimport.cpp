// The Digital Line Graph filter through the real loader, over the fixtures
// make_fixtures.py writes: both layouts with every kind of line end, the
// objects and their options, the coordinates against invproj, the header's
// projection, the option loading and the hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "RecordingHost.h"

#include <platform/base/Profile.h>
#include <testkit/ToolbaseHost.h>

namespace {

using hvitest::Recorded;
using hvitest::RecordingHost;

std::string Data(const std::string& name) {
    return std::string(HV_TEST_DATA_DIR) + "/" + name;
}

// A field of the packed projection record, copied out before it is compared.
template <typename T> T Value(T v) {
    // EXPECT_EQ takes its arguments by reference, and a reference cannot safely bind to a packed,
    // perhaps misaligned member. Passing by value gives it an aligned copy.
    return v;
}

// Reads in binary mode so that CR and LF bytes arrive unchanged, which the line-end fixtures
// depend on. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> Bytes(const std::string& name) {
    std::ifstream in(Data(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Import clears both the recorded objects and the error log, so Drawn, Listing and Reported speak
// of the latest import only.
class Dlg : public ::testing::Test {
protected:
    testkit::CallerInstanceFixture caller;
    RecordingHost host{"dlgimport"};

    // A null `options` passes no option text at all, which leaves the choice to the profile and
    // the defaults.
    int32_t Import(const std::string& name, const char* options = "ForgetOptions=1", uint16_t flags = 3) {
        host.Clear();
        caller.Errors().Clear();
        return host.ImportFile(Data(name), flags, options);
    }
    // The pointers lead into host.objects, so they end with the next Import or Clear. Copy what
    // must outlive it.
    std::vector<const Recorded*> Drawn() const {
        std::vector<const Recorded*> out;
        for (const auto& r : host.objects)
            if (r.Kind() != HviObjectKind::Header && r.Kind() != HviObjectKind::EndOfObjects)
                out.push_back(&r);
        return out;
    }
    // The drawn objects as "kind:primaryId" (or "kind" without an ID).
    std::string Listing() const {
        std::string out;
        for (const Recorded* r : Drawn()) {
            static const std::map<HviObjectKind, const char*> kNames = {
                {HviObjectKind::Point, "P"}, {HviObjectKind::Curve, "C"}, {HviObjectKind::Area, "A"}};
            out += out.empty() ? "" : " ";
            // `at` throws on a kind that is not in the map, so an unexpected object fails the test
            // instead of being left out.
            out += kNames.at(r->Kind());
            if (r->object.flags & HVIOBJ_PRIMARY_ID)
                out += std::string(":") + r->object.primaryId;
        }
        return out;
    }
    // Gives the message IDs in the order of the calls. Calls with flags equal to 4 or with bit
    // 0x4000 set are left out, so an empty result does not mean that nothing was logged.
    std::vector<uint16_t> Reported() {
        std::vector<uint16_t> ids;
        for (const auto& call : caller.Errors().Calls())
            if (call.flags != 4 && (call.flags & 0x4000) == 0)
                ids.push_back(call.messageId);
        return ids;
    }
};

// Map coordinates of the UTM fixtures: internal plus (400000, 4400000).
std::vector<double> Utm(std::initializer_list<std::pair<double, double>> internal) {
    std::vector<double> out;
    for (auto [x, y] : internal) {
        // Flattened to x, y, x, y as in Recorded::points: {100100, 800} becomes 500100, 4400800.
        out.push_back(x + 400000);
        out.push_back(y + 4400000);
    }
    return out;
}

// The file name is the whole case, because all eight files must pass the same checks.
struct LayoutCase {
    const char* file;
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.file; }
};

class Layouts : public Dlg, public ::testing::WithParamInterface<LayoutCase> {};

// Whatever the layout and the line ends, the same map arrives: the free
// line, the square with its island as a second ring, and the island; the
// map frame is skipped.
TEST_P(Layouts, GiveTheSameMap) {
    // Checked first, so that a filter that did not load shows as such and not as a wrong import
    // result.
    ASSERT_TRUE(host.Loaded());
    ASSERT_EQ(Import(GetParam().file, "ForgetOptions=1,Synthesize=1"), 1);
    EXPECT_EQ(Listing(), "C:L6 A:A2 A:A3");
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0]->points, Utm({{100100, 800}, {100150, 870}, {100200, 900}}));
    const Recorded& square = *drawn[1];
    // An exact comparison: HVIOBJ_NAMED_IDS must be absent, as it comes only with the AttributeIds
    // request.
    EXPECT_EQ(square.object.flags, HVIOBJ_LABEL_POINT | HVIOBJ_PRIMARY_ID);
    EXPECT_EQ(square.object.position[0], 100200 + 400000);
    // Points per ring, 6 + 4 = 10 in the list below. Each ring repeats its first point at the end,
    // and (101000, 500) is a vertex in the middle of the square's right side.
    EXPECT_EQ(square.contourCounts, (std::vector<int32_t>{6, 4}));
    EXPECT_EQ(square.points, Utm({{101000, 0},
                                  {100000, 0},
                                  {100000, 1000},
                                  {101000, 1000},
                                  {101000, 500},
                                  {101000, 0},
                                  {100300, 300},
                                  {100700, 300},
                                  {100500, 700},
                                  {100300, 300}}));
    EXPECT_EQ(drawn[2]->contourCounts, (std::vector<int32_t>{4}));
    // The same triangle as the square's second ring but walked the other way: clockwise as an area
    // of its own, counterclockwise as a hole.
    EXPECT_EQ(drawn[2]->points, Utm({{100300, 300}, {100500, 700}, {100700, 300}, {100300, 300}}));
    const HviObject& h = host.objects.front().object;
    EXPECT_EQ(h.moduleId, 110);
    EXPECT_EQ(h.headerFlags, HVIHDR_PROJECTION);
    EXPECT_EQ(h.headerFlags2, 0x01);
    // The system number goes with the projection: 4 for UTM here, with the zone as its first
    // parameter. The other tests expect 2 for Albers, 1 for longitude and latitude and 0 for none.
    EXPECT_EQ(h.coordSystem, 4);
    EXPECT_EQ(h.coordParams[0], 13);
    EXPECT_EQ(host.objects.back().Kind(), HviObjectKind::EndOfObjects);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Layouts,
    ::testing::Values(LayoutCase{"utm_optional_lf.dlg"}, LayoutCase{"utm_optional_crlf.dlg"},
                      LayoutCase{"utm_optional_cr.dlg"}, LayoutCase{"utm_optional_none.dlg"},
                      LayoutCase{"utm_standard_lf.dlg"}, LayoutCase{"utm_standard_crlf.dlg"},
                      LayoutCase{"utm_standard_cr.dlg"}, LayoutCase{"utm_standard_none.dlg"}),
    [](const auto& info) {
        // Cuts "utm_" and ".dlg", eight characters together: "utm_optional_lf.dlg" becomes
        // "optional_lf". The dot has to go because a test name may not contain one.
        std::string name = info.param.file;
        return name.substr(4, name.size() - 8);
    });

// Each island of an area is a ring of its own after the outer one, in the
// order the area lists them, and each is an area too.
TEST_F(Dlg, TwoIslandsAreTwoInnerRings) {
    ASSERT_EQ(Import("utm_two_islands.dlg", "ForgetOptions=1,Synthesize=1"), 1);
    EXPECT_EQ(Listing(), "C:L6 A:A2 A:A3 A:A4");
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 4u);
    // The outer ring of 6 points comes first, then 4 for area 3 and 4 for area 4.
    EXPECT_EQ(drawn[1]->contourCounts, (std::vector<int32_t>{6, 4, 4}));
    const std::vector<double> points = drawn[1]->points;
    const std::vector<double> second = Utm({{100650, 550}, {100900, 550}, {100775, 850}, {100650, 550}});
    // Fourteen points of two numbers each. It must hold before the next line steps back 8 numbers,
    // the 4 points of the last ring.
    ASSERT_EQ(points.size(), 2 * 14u);
    EXPECT_EQ(std::vector<double>(points.end() - 8, points.end()), second);
    EXPECT_EQ(drawn[3]->contourCounts, (std::vector<int32_t>{4}));
    // As an area of its own, the second island runs opposite to its ring in area 2.
    EXPECT_EQ(drawn[3]->points, Utm({{100650, 550}, {100775, 850}, {100900, 550}, {100650, 550}}));
}

TEST_F(Dlg, MemoryGivesWhatTheFileGives) {
    ASSERT_EQ(Import("utm_standard_crlf.dlg"), 1);
    // A copy and not a reference, since the Clear below empties the host's list.
    const auto fromFile = host.objects;
    host.Clear();
    const std::vector<uint8_t> bytes = Bytes("utm_standard_crlf.dlg");
    ASSERT_EQ(host.ImportMemory(bytes, 3, "ForgetOptions=1"), 1);
    ASSERT_EQ(host.objects.size(), fromFile.size());
    // Starts at 1 to pass over the header object.
    for (size_t i = 1; i < fromFile.size(); ++i)
        EXPECT_EQ(host.objects[i].points, fromFile[i].points) << i;
}

// `options` goes in front of the common keys and `listing` is the expected result of Listing, with
// the kind letter before each ID.
struct OptionCase {
    const char* name;
    const char* file;
    const char* options;
    const char* listing;
    friend void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }
};

class Options : public Dlg, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(Options, ChooseTheObjects) {
    // The first item of a key wins: the case's own keys come first.
    const std::string options = std::string(GetParam().options) + ",ForgetOptions=1,Synthesize=1";
    ASSERT_EQ(Import(GetParam().file, options.c_str()), 1);
    EXPECT_EQ(Listing(), GetParam().listing);
}

// Free lines and areas are on by default, so a case that looks at one kind turns the others off;
// otherwise C:L6 A:A2 A:A3 would join its listing. With both line keys set, FreeLines wins over
// AllLines. With Synthesize=0 the objects still arrive but carry no ID, which leaves the bare
// kinds.
INSTANTIATE_TEST_SUITE_P(
    Cases, Options,
    ::testing::Values(
        // Nodes without attribute codes fail the default ranges (node 4).
        OptionCase{"AllNodes", "utm_optional_lf.dlg", "AllNodes=1,AllAreas=0,FreeLines=0",
                   "P:P1 P:P2 P:P3 P:P5 P:P6 P:P7 P:P8"},
        OptionCase{"FreeNodes", "utm_optional_lf.dlg", "FreeNodes=1,AllAreas=0,FreeLines=0", "P:P6"},
        OptionCase{"StandardNodesAreNeverFree", "utm_standard_lf.dlg", "FreeNodes=1,AllAreas=0,FreeLines=0",
                   ""},
        OptionCase{"AllLines", "utm_optional_lf.dlg", "AllLines=1,AllAreas=0",
                   "C:L1 C:L2 C:L3 C:L4 C:L5 C:L6"},
        OptionCase{"BothLineKeysGiveFreeLines", "utm_optional_lf.dlg", "AllLines=1,FreeLines=1,AllAreas=0",
                   "C:L6"},
        OptionCase{"MapFrameOnRequest", "utm_standard_lf.dlg", "NoMapFrame=0,FreeLines=0", "A:A1 A:A2 A:A3"},
        // Area 2's lines, then area 3's: line 5 arrives once each way.
        OptionCase{"AreasToCurves", "utm_optional_lf.dlg", "AreasToCurves=1,FreeLines=0",
                   "C:L1 C:L4 C:L3 C:L2 C:L5 C:L5"},
        OptionCase{"ListModeWithoutPicksTakesAll", "utm_optional_lf.dlg", "AttribSelListBox=1,AllNodes=1",
                   "P:P1 P:P2 P:P3 P:P5 P:P6 P:P7 P:P8 C:L6 A:A2 A:A3"},
        OptionCase{"NoIds", "utm_optional_lf.dlg", "Synthesize=0", "C A A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dlg, AreasToCurvesRunsSharedLinesBothWays) {
    ASSERT_EQ(Import("utm_optional_lf.dlg", "ForgetOptions=1,AreasToCurves=1,FreeLines=0"), 1);
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 6u);
    const std::vector<double> island = Utm({{100300, 300}, {100700, 300}, {100500, 700}, {100300, 300}});
    EXPECT_EQ(drawn[4]->points, island);
    EXPECT_EQ(drawn[5]->points, Utm({{100300, 300}, {100500, 700}, {100700, 300}, {100300, 300}}));
    EXPECT_EQ(drawn[0]->points, Utm({{101000, 0}, {100000, 0}})) << "line 1 backwards for area 2";
}

// ---- coordinates ----

struct Reference {
    // Positions per file, where index i stands for node i + 1. Entries are appended as they are
    // read and the node number is not used to place them, so the reference must list the nodes in
    // ascending order without gaps.
    std::map<std::string, std::vector<std::pair<double, double>>> nodes;
    Reference() {
        std::ifstream in(Data("lonlat.reference"));
        std::string file;
        int node;
        double lon, lat;
        // Stops at the first entry that does not parse. Without the reference file the map stays
        // empty, and the lookup in the test throws.
        while (in >> file >> node >> lon >> lat)
            nodes[file].push_back({lon, lat});
    }
};

class LonLat : public Dlg, public ::testing::WithParamInterface<const char*> {};

TEST_P(LonLat, NodesMatchInvproj) {
    // Static, so the reference is read once and shared by all the files of this suite.
    static const Reference reference;
    const auto& expected = reference.nodes.at(GetParam());
    ASSERT_EQ(Import(GetParam(), "ForgetOptions=1,投影=1,AllNodes=1,Synthesize=1,AllAreas=0,FreeLines=0"), 1);
    const auto drawn = Drawn();
    // Makes sure that no node but the one without codes is missing; the loop alone would not
    // notice a short list.
    ASSERT_EQ(drawn.size(), expected.size() - 1) << "node 4 has no attribute codes";
    for (const Recorded* r : drawn) {
        // Goes by the ID and not by the position in the list, since the missing node 4 shifts all
        // that follow. "P5" without its letter is 5, which gives index 4.
        const size_t i = size_t(std::stoi(r->object.primaryId + 1)) - 1;
        // Also catches an ID of zero, where the subtraction wraps to a huge unsigned number.
        ASSERT_LT(i, expected.size());
        // In degrees; 1e-5 of latitude is about one metre on the ground.
        EXPECT_NEAR(r->object.position[0], expected[i].first, 1e-5) << "node " << i + 1;
        EXPECT_NEAR(r->object.position[1], expected[i].second, 1e-5) << "node " << i + 1;
    }
    const HviObject& h = host.objects.front().object;
    EXPECT_EQ(h.coordSystem, 1);
    EXPECT_EQ(Value(h.projection.Type), Geoxform::PROJ_UNPROJECTED);
}

INSTANTIATE_TEST_SUITE_P(Files, LonLat,
                         ::testing::Values("utm_optional_lf.dlg", "utm_south.dlg", "albers_optional.dlg"),
                         [](const auto& info) {
                             // Keeps the part before the dot, as a test name may not contain one.
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

TEST_F(Dlg, EastingOfTheCentralMeridianGivesItsLongitude) {
    ASSERT_EQ(Import("utm_standard_none.dlg", "ForgetOptions=1,投影=1,AllNodes=1,AllAreas=0,FreeLines=0"), 1);
    ASSERT_FALSE(Drawn().empty());
    // The formula for the central meridian of a UTM zone, here 13: 78 - 183 = -105. The first node
    // sits at easting 500000, which UTM gives to that meridian, so its latitude does not matter.
    EXPECT_NEAR(Drawn()[0]->object.position[0], 6 * 13 - 183, 1e-5);
}

TEST_F(Dlg, HeaderProjections) {
    ASSERT_EQ(Import("albers_standard.lgo"), 1);
    // A copy, because each Import below replaces the recorded objects.
    const Geoxform::PROJDATA albers = host.objects.front().object.projection;
    EXPECT_EQ(Value(albers.Type), Geoxform::PROJ_ALBERS);
    EXPECT_EQ(Value(albers.Ellipsoid), 15) << "zero axis and eccentricity fields mean Clarke 1866";
    EXPECT_NEAR(albers.Lat1, 29.5, 1e-5);
    EXPECT_NEAR(albers.Lat2, 45.5, 1e-5);
    EXPECT_NEAR(albers.Lat0, 23, 1e-5);
    EXPECT_NEAR(albers.Lon0, -96, 1e-5);
    EXPECT_EQ(host.objects.front().object.coordSystem, 2);
    // The semi-major axis of Clarke 1866 in metres, in keeping with the ellipsoid number expected
    // above.
    EXPECT_EQ(host.objects.front().object.coordParams[0], 6378206.4);

    ASSERT_EQ(Import("albers_grs80.dlg"), 1);
    const Geoxform::PROJDATA grs80 = host.objects.front().object.projection;
    EXPECT_EQ(Value(grs80.Ellipsoid), 0);
    // The radius and flattening of GRS 80, which this file's header gives in place of zeros.
    EXPECT_EQ(Value(grs80.MajorRadius), 6378137.0);
    EXPECT_NEAR(grs80.Flattening, 1 / 298.257222101, 1e-11);

    ASSERT_EQ(Import("utm_optional_lf.dlg"), 1);
    const Geoxform::PROJDATA utm = host.objects.front().object.projection;
    EXPECT_EQ(Value(utm.Type), Geoxform::PROJ_UTM);
    EXPECT_EQ(Value(utm.K0), 0.9996);
    // Zone 13 again: 6 * 13 - 183.
    EXPECT_EQ(Value(utm.Lon0), -105);
    EXPECT_EQ(Value(utm.Ellipsoid), 15);
    EXPECT_FALSE(Value(utm.bSouth));

    ASSERT_EQ(Import("utm_south.dlg"), 1);
    // A southern file changes the hemisphere flag but not the central meridian.
    EXPECT_TRUE(Value(host.objects.front().object.projection.bSouth));
    EXPECT_EQ(Value(host.objects.front().object.projection.Lon0), -105);

    // Value 2 of the projection key drops the projection from the header, while the points stay in
    // the file's map coordinates, with no conversion.
    ASSERT_EQ(Import("utm_optional_lf.dlg", "ForgetOptions=1,投影=2,Synthesize=1"), 1);
    EXPECT_EQ(Value(host.objects.front().object.projection.Type), Geoxform::PROJ_NONE);
    EXPECT_EQ(host.objects.front().object.coordSystem, 0);
    EXPECT_EQ(Drawn()[0]->points, Utm({{100100, 800}, {100150, 870}, {100200, 900}})) << "map coordinates";
}

TEST_F(Dlg, AttributeRequestNamesThePrimaryId) {
    ASSERT_EQ(Import("utm_optional_lf.dlg", "ForgetOptions=1,Synthesize=1", 3 | HviRequestFlag::AttributeIds),
              1);
    // The plain import gives 0x01 here, so the request adds bit 0x02.
    EXPECT_EQ(host.objects.front().object.headerFlags2, 0x03);
    EXPECT_EQ(Drawn()[0]->object.flags, HVIOBJ_PRIMARY_ID | HVIOBJ_NAMED_IDS);
}

// ---- options from the profile ----

TEST_F(Dlg, DefaultsStillReadTheTextsFromTheProfile) {
    const std::string profile = caller.ProfilePath().string();
    plat::WritePrivateProfileString("Options,DLGIMPORT", "IDSel", "3", profile.c_str());
    plat::WritePrivateProfileString("Options,DLGIMPORT", "AllAreas", "0", profile.c_str());
    ASSERT_EQ(Import("utm_optional_lf.dlg", "Defaults=1,ForgetOptions=1,Synthesize=1"), 1);
    EXPECT_EQ(Listing(), "A:A3") << "AllAreas comes back, IDSel 3 stays";
}

TEST_F(Dlg, SavedOptionsComeBack) {
    const std::string profile = caller.ProfilePath().string();
    // Runs without ForgetOptions, so these three choices are written to the profile that the next
    // import reads.
    ASSERT_EQ(Import("utm_optional_lf.dlg", "AttribSelListBox=1,AllNodes=1,投影=1"), 1);
    char value[16];
    plat::GetPrivateProfileString("Options,DLGIMPORT", "AttribSelListBox", "", value, sizeof value,
                                  profile.c_str());
    EXPECT_STREQ(value, "1");
    plat::GetPrivateProfileString("Options,DLGIMPORT", "投影", "", value, sizeof value, profile.c_str());
    EXPECT_STREQ(value, "1");
    ASSERT_EQ(Import("utm_optional_lf.dlg", nullptr), 1);
    EXPECT_EQ(Drawn().size(), 10u) << "list mode, all nodes";
    EXPECT_EQ(host.objects.front().object.coordSystem, 1);
    ASSERT_EQ(Import("utm_optional_lf.dlg", "AttribSelListBox=0"), 1);
    // This run gets no options, so the 0 checked below has passed through the profile: saved by
    // the run before, read here and saved again.
    ASSERT_EQ(Import("utm_optional_lf.dlg", nullptr), 1);
    plat::GetPrivateProfileString("Options,DLGIMPORT", "AttribSelListBox", "", value, sizeof value,
                                  profile.c_str());
    EXPECT_STREQ(value, "0") << "range mode read back and written again";
}

TEST_F(Dlg, SelectionByRanges) {
    const std::string profile = caller.ProfilePath().string();
    plat::WritePrivateProfileString("Options,DLGIMPORT", "MajorSel", "50", profile.c_str());
    plat::WritePrivateProfileString("Options,DLGIMPORT", "MinorSel", "100-300", profile.c_str());
    // The two ranges work together. Area 2 has the pair (50, 421), whose major code fits, but 421
    // lies outside 100-300, so the area drops out.
    ASSERT_EQ(Import("utm_optional_lf.dlg", "ForgetOptions=1,Synthesize=1,AllNodes=1,AllLines=1"), 1);
    EXPECT_EQ(Listing(), "P:P6 C:L5 A:A3");
}

// ---- the format test and hostile files ----

struct BadCase {
    // `result` is expected from the file and from memory alike; `reported` is compared for the
    // file run only.
    const char* name;
    const char* file;
    int32_t result;
    std::vector<uint16_t> reported;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

class BadInput : public Dlg, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadInput, EndsWithAClearResult) {
    EXPECT_EQ(Import(std::string("hostile/") + GetParam().file), GetParam().result);
    // Must come before the memory import, which would add its own messages, since the Clear below
    // empties the host and not the error log.
    EXPECT_EQ(Reported(), GetParam().reported);
    const std::vector<uint8_t> bytes = Bytes(std::string("hostile/") + GetParam().file);
    host.Clear();
    EXPECT_EQ(host.ImportMemory(bytes, 3, "ForgetOptions=1"), GetParam().result) << "from memory";
}

// Three outcomes. Result 5 means that the file is not taken as this format, and nothing is
// reported. 14109 is both the result and the message for a file that is accepted and then found
// broken. Message 14104 goes with result 1: one area is lost, and the import still succeeds.
INSTANTIATE_TEST_SUITE_P(Files, BadInput,
                         ::testing::Values(BadCase{"Level2Optional", "level2_optional.dlg", 5, {}},
                                           BadCase{"Level2Standard", "level2_standard.dlg", 5, {}},
                                           BadCase{"StatePlaneOptional", "state_plane_optional.dlg", 5, {}},
                                           BadCase{"StatePlaneStandard", "state_plane_standard.dlg", 5, {}},
                                           BadCase{"HugeCounts", "huge_counts.dlg", 14109, {14109}},
                                           BadCase{"ZoneOutOfRange", "zone_out_of_range.dlg", 14109, {14109}},
                                           BadCase{"OutOfSequence", "out_of_sequence.dlg", 14109, {14109}},
                                           BadCase{"BlankLine", "blank_line.dlg", 14109, {14109}},
                                           BadCase{"UnknownElement", "unknown_element.dlg", 14109, {14109}},
                                           BadCase{"HugeAttributes", "huge_attributes.dlg", 14109, {14109}},
                                           BadCase{"HugeCoordinates", "huge_coordinates.dlg", 14109, {14109}},
                                           BadCase{"Truncated", "truncated.dlg", 14109, {14109}},
                                           BadCase{"LaterArea", "later_area.dlg", 14109, {14109}},
                                           BadCase{"LaterNode", "later_node.dlg", 14109, {14109}},
                                           BadCase{"RingsBroken", "rings_broken.dlg", 14109, {14109}},
                                           // The area is skipped, the run goes on.
                                           BadCase{"FreeLineInRing", "free_line_in_ring.dlg", 1, {14104}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dlg, FreeLineInRingSkipsOnlyThatArea) {
    ASSERT_EQ(Import("hostile/free_line_in_ring.dlg", "ForgetOptions=1,Synthesize=1"), 1);
    // Area 2 is the one with the broken ring. Its island, area 3, does not depend on it and still
    // arrives.
    EXPECT_EQ(Listing(), "C:L6 A:A3");
}

TEST_F(Dlg, ShortCoordinateRecordFailsWhenTheLineIsRead) {
    EXPECT_EQ(Import("hostile/short_coordinates.dlg", "ForgetOptions=1,AllAreas=0"), 1) << "line 2 unread";
    EXPECT_EQ(Import("hostile/short_coordinates.dlg", "ForgetOptions=1,AllLines=1"), 14109);
    EXPECT_EQ(Reported(), std::vector<uint16_t>{14109});
}

TEST_F(Dlg, ThinningByAngleKeepsTheCorners) {
    // ThinAuto off: the deviation angle (0.0 by default) keeps every turn.
    ASSERT_EQ(Import("utm_optional_lf.dlg", "ForgetOptions=1,ThinAuto=0,AllLines=1,AllAreas=0"), 1);
    ASSERT_EQ(Drawn().size(), 6u);
    EXPECT_EQ(Drawn()[4]->points.size(), 8u);
}

TEST_F(Dlg, FreeLineAmongAnAreasCurvesEndsTheRunQuietly) {
    // The same file as in FreeLineInRingSkipsOnlyThatArea, but as curves the broken area is not
    // skipped: the run ends with 14109, and the empty list below shows that no message goes with
    // it.
    EXPECT_EQ(Import("hostile/free_line_in_ring.dlg", "ForgetOptions=1,AreasToCurves=1"), 14109);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(Dlg, RequestFlags) {
    EXPECT_EQ(Import("utm_standard_lf.dlg", "ForgetOptions=1", HviRequestFlag::Test), 1);
    EXPECT_TRUE(host.objects.empty()) << "the test alone delivers nothing";
    // The test alone already turns the file down, with the same result as a full import.
    EXPECT_EQ(Import("hostile/level2_standard.dlg", "ForgetOptions=1", HviRequestFlag::Test), 5);
    // Every request flag at once must not change what is delivered, only add the status reports
    // checked below.
    const uint16_t all = HviRequestFlag::Test | HviRequestFlag::Import | HviRequestFlag::WaitCursor |
                         HviRequestFlag::StatusDialog | HviRequestFlag::DisableParent |
                         HviRequestFlag::PumpMessages;
    EXPECT_EQ(Import("utm_standard_lf.dlg", "ForgetOptions=1", all), 1);
    EXPECT_EQ(Drawn().size(), 3u);
    // Stops here on an empty list, as front() and back() need at least one entry.
    ASSERT_FALSE(host.statuses.empty());
    EXPECT_EQ(host.statuses.front().stage, 1);
    EXPECT_EQ(host.statuses.back().stage, 4);
}

TEST_F(Dlg, CancelDuringTheFirstPass) {
    // Set before Import, whose host.Clear() has to leave it in place. The empty list afterwards
    // shows that the whole first pass comes before the header is delivered.
    host.cancelAtProgress = 2;
    EXPECT_EQ(Import("utm_optional_lf.dlg"), HviResult::Cancelled);
    EXPECT_TRUE(host.objects.empty());
}

TEST_F(Dlg, NotDlgIsNotThisFormat) {
    const std::string path = caller.Dir().Write("x.dlg", "hello\nworld\n").string();
    host.Clear();
    // Calls the host directly, since Import would look for the name in the test data folder and
    // not in the caller's directory.
    EXPECT_EQ(host.ImportFile(path, 3, "ForgetOptions=1"), 5);
    EXPECT_TRUE(host.objects.empty());
}

TEST_F(Dlg, RefusedObjectEndsTheRun) {
    // Counted from zero: the header is object 0, so the first drawn object is the one refused.
    host.refuseAt = 1;
    EXPECT_EQ(Import("utm_optional_lf.dlg"), HviResult::AbortedByHost);
    // The header and the refused object, which is recorded as well. Nothing follows the refusal,
    // not even the end marker.
    EXPECT_EQ(host.objects.size(), 2u);
}

} // namespace
