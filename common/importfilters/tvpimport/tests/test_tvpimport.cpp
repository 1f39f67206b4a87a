// The SDTS vector filter through the real loader over the committed
// transfers: the objects an independent reader lists for them, the
// polygons as rings of their lines, the selections and IDs of the options,
// the header's reference system, the conversion to longitude and latitude,
// the transfers it must refuse, and the records an instance keeps from one
// run for the next.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RecordingHost.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <platform/base/Profile.h>
#include <platform/ui/Responder.h>
#include <testkit/Fixtures.h>
#include <testkit/ToolbaseHost.h>
#include <toolbase/NamedID.h>

namespace {

using hvitest::Recorded;
using hvitest::RecordingHost;

// Most runs ask for the test and the import in one request; the refusal cases also pass the Test
// flag alone.
constexpr uint16_t kFlags = HviRequestFlag::Test | HviRequestFlag::Import;

// A prefix names a whole transfer by its catalogue: "TR01" gives TR01CATD.DDF in the data folder.
std::string Transfer(const char* prefix) {
    return testkit::DataPath(std::string(prefix) + "CATD.DDF").string();
}

// The caller is declared before the host, so it is built first and still exists while the host is
// being destroyed.
class Tvp : public ::testing::Test {
protected:
    testkit::CallerInstanceFixture caller;
    RecordingHost host{"tvpimport"};
    // Named IDs of each object, copied while the list lives.
    std::vector<std::map<std::string, std::string>> named;

    // Clearing the host first lets one test import more than once and see only the last run's
    // objects. ForgetOptions=1 goes in front of the given options, and with none given no comma is
    // left behind. It does not stop options saved earlier from being read, as the test of the
    // saved options relies on.
    int32_t Import(const char* prefix, const std::string& options, uint16_t flags = kFlags) {
        host.Clear();
        const std::string all = "ForgetOptions=1" + (options.empty() ? "" : "," + options);
        return host.ImportFile(Transfer(prefix), flags, all.c_str());
    }
    std::vector<const Recorded*> Of(HviObjectKind kind) const { return host.OfKind(kind); }
    // The header is the first object a run delivers. front() needs a filled list, so a test
    // asserts the import's result before it asks for the header.
    const HviObject& Header() const { return host.objects.front().object; }
    // Both bits of 0x8001 must be set for a message to count; a call with only one of them is
    // passed over. The calls add up over a test, so a test that looks for one run's message clears
    // them before that run.
    bool Reported(uint16_t id) {
        for (const auto& call : caller.Errors().Calls())
            if (call.messageId == id && (call.flags & 0x8001) == 0x8001)
                return true;
        return false;
    }
};

// A file that cannot be opened gives an empty list, so a comparison with real objects then fails
// instead of throwing here.
std::vector<std::string> Lines(const std::string& file) {
    std::ifstream in(testkit::DataPath(file));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// The stream's default of 6 digits would write 4400000 as 4.4e+06; with 15 it stays 4400000, the
// form in which the reference is compared.
std::string Number(double v) {
    std::ostringstream s;
    s.precision(15);
    s << v;
    return s.str();
}

// One object as the reference lists it: kind, module, record ID, points
// and attribute values.
std::string Describe(const Recorded& r, const std::map<std::string, std::string>& attributes) {
    const bool point = r.Kind() == HviObjectKind::Point;
    std::string out =
        std::string(point ? "point" : "line") + " " + r.object.primaryId + " " + r.object.secondaryId;
    // A point keeps its coordinates in the object itself, a line in the list of points written
    // below.
    if (point)
        out += " " + Number(r.object.position[0]) + " " + Number(r.object.position[1]);
    for (double v : r.points)
        out += " " + Number(v);
    for (const auto& [name, value] : attributes)
        out += " " + name + "=" + value;
    return out;
}

// The map sorts the labels by name whatever their order in the list, and a label that comes twice
// keeps its last value. A null list gives an empty map. The strings are copies, so they stay valid
// when the list is gone.
std::map<std::string, std::string> Attributes(const HVNamedIDList* list) {
    std::map<std::string, std::string> out;
    for (int i = 0; list && i < list->GetNumItems(); ++i)
        out[list->GetItemPtr(i)->GetNamePtr()] = list->GetItemPtr(i)->GetIDPtr();
    return out;
}

// A host that also copies each object's named IDs.
struct NamedCopy {
    // Both members are static because the callback is a plain function and its context pointer
    // already belongs to the recording host. They must be set before the run starts.
    static std::vector<std::map<std::string, std::string>>* target;
    static int32_t (*inner)(const HviObject*, void*);
    // Pushes one map for each object received, an empty one where there are no names, so that
    // entry i belongs to host.objects[i]. The header keeps its names in a field of its own; other
    // objects have them only when their flag says so. The inner callback's result is passed on, so
    // the host still decides whether the run goes on.
    static int32_t Receive(const HviObject* o, void* context) {
        const bool header = o->kind == int32_t(HviObjectKind::Header);
        const HVNamedIDList* list = header                          ? o->headerNamedIds
                                    : (o->flags & HVIOBJ_NAMED_IDS) ? o->namedIds
                                                                    : nullptr;
        target->push_back(Attributes(list));
        return inner(o, context);
    }
};
std::vector<std::map<std::string, std::string>>* NamedCopy::target = nullptr;
int32_t (*NamedCopy::inner)(const HviObject*, void*) = nullptr;

// The value 0 for 节点 and 线条 takes all points and lines, where the defaults would leave only the
// free ones. The lists are compared as a whole, so the order of the objects counts too.
TEST_F(Tvp, EveryPointAndLineIsWhatTheIndependentReaderLists) {
    ASSERT_EQ(Import("TR01", "节点=0,线条=0"), 1);
    std::vector<std::string> got;
    for (const Recorded& r : host.objects)
        if (r.Kind() == HviObjectKind::Point || r.Kind() == HviObjectKind::Curve)
            got.push_back(Describe(r, {}));
    std::vector<std::string> expected;
    for (const std::string& line : Lines("TR01.reference")) {
        // The reference lists the attribute values after the numbers; the
        // plain run carries none.
        std::istringstream words(line);
        // Reading stops at the first word with an equals sign, so an attribute value that contains
        // spaces cannot leak into the kept part.
        std::string w, kept;
        while (words >> w && w.find('=') == std::string::npos)
            kept += (kept.empty() ? "" : " ") + w;
        expected.push_back(kept);
    }
    EXPECT_EQ(got, expected);
}

// The request is put together by hand here because its callback table has to be changed before the
// run.
TEST_F(Tvp, AttributeRunsCarryTheReferencedValues) {
    NamedCopy::target = &named;
    std::vector<std::string> got;
    {
        // The table is a local copy. The recording callback must be saved before it is replaced,
        // or Receive would have nothing to hand the objects to.
        HviFunctionTable callbacks = host.Callbacks();
        NamedCopy::inner = callbacks.ReceiveObject;
        callbacks.ReceiveObject = NamedCopy::Receive;
        HviImportRequest request{uint16_t(kFlags | HviRequestFlag::AttributeIds),
                                 0,
                                 nullptr,
                                 &callbacks,
                                 &host,
                                 "ForgetOptions=1,节点=0,线条=0"};
        // The request holds only a pointer into this string, so the string has to live until the
        // import returns.
        const std::string path = Transfer("TR01");
        request.path = path.c_str();
        ASSERT_EQ(host.Table().ImportFile(host.Instance(), &request), 1);
    }
    // The loop below uses one index for both lists, so a difference in length has to end the test
    // here.
    ASSERT_EQ(named.size(), host.objects.size());
    std::vector<std::string> values;
    for (size_t i = 0; i < host.objects.size(); ++i) {
        const Recorded& r = host.objects[i];
        if (r.Kind() != HviObjectKind::Point && r.Kind() != HviObjectKind::Curve)
            continue;
        // With attribute IDs asked for, the module name and record ID are not sent as primary and
        // secondary IDs, and the named-ID flag is set exactly when there are names.
        EXPECT_EQ((r.object.flags & (HVIOBJ_PRIMARY_ID | HVIOBJ_SECONDARY_ID)), 0);
        EXPECT_EQ((r.object.flags & HVIOBJ_NAMED_IDS) != 0, !named[i].empty());
        std::string v;
        // The map's order puts ENTITY_LABEL before NAME, which is also how the reference line is
        // cut below.
        for (const auto& [name, value] : named[i])
            v += (v.empty() ? "" : " ") + name + "=" + value;
        values.push_back(v);
    }
    std::vector<std::string> expected;
    for (const std::string& line : Lines("TR01.reference")) {
        // The search includes the space before the label and the cut starts one character later,
        // so the rest of the line begins with ENTITY_LABEL. A line without attributes gives an
        // empty text, which must match an object without names.
        const size_t at = line.find(" ENTITY_LABEL=");
        expected.push_back(at == std::string::npos ? "" : line.substr(at + 1));
    }
    EXPECT_EQ(values, expected);
    // The header lists every label of the used attribute module once.
    EXPECT_EQ(Header().headerFlags2, 0x03);
    // In the header each label has a single space as its value. The flags compared above are 0x03
    // here and 0x01 in a run without attribute IDs.
    EXPECT_EQ(named.front(), (std::map<std::string, std::string>{{"ENTITY_LABEL", " "}, {"NAME", " "}}));
}

// With no options, one of the nine points and one of the six lines come through, and both
// polygons.
TEST_F(Tvp, DefaultsGiveFreePointsFreeLinesAndPolygonsAsRings) {
    ASSERT_EQ(Import("TR01", ""), 1);
    ASSERT_EQ(Of(HviObjectKind::Point).size(), 1u);
    EXPECT_STREQ(Of(HviObjectKind::Point)[0]->object.secondaryId, "5");
    ASSERT_EQ(Of(HviObjectKind::Curve).size(), 1u);
    EXPECT_STREQ(Of(HviObjectKind::Curve)[0]->object.primaryId, "LE01");
    EXPECT_STREQ(Of(HviObjectKind::Curve)[0]->object.secondaryId, "5");
    const auto areas = Of(HviObjectKind::Area);
    // A contour count is in points, not numbers: 6 points are the 12 doubles below, and the last
    // point repeats the first to close the ring.
    ASSERT_EQ(areas.size(), 2u);
    // The world polygon: its lines walked against their direction.
    EXPECT_EQ(areas[0]->contourCounts, (std::vector<int32_t>{6}));
    // The order of the corners is part of the check, since it shows the direction in which each
    // line was walked.
    EXPECT_EQ(areas[0]->points, (std::vector<double>{501000, 4400000, 500000, 4400000, 500000, 4401000,
                                                     500500, 4401000, 501000, 4401000, 501000, 4400000}));
    // The square: its top stored the other way round; the dangling line
    // makes a second ring of 3 points, so the first ring comes alone.
    EXPECT_EQ(areas[1]->contourCounts, (std::vector<int32_t>{6}));
    EXPECT_EQ(areas[1]->points, (std::vector<double>{500000, 4400000, 501000, 4400000, 501000, 4401000,
                                                     500500, 4401000, 500000, 4401000, 500000, 4400000}));
    // The end mark must be the last object, so nothing may be sent after the polygons.
    EXPECT_EQ(host.objects.back().Kind(), HviObjectKind::EndOfObjects);
}

// The value 2 for points and lines turns the plain ones off, so every curve counted here comes
// from a polygon. The module name is given in lower case and must still match.
TEST_F(Tvp, AreasToCurvesSendsEachBoundingLineInRingOrder) {
    ASSERT_EQ(Import("TR01", "区域=0,节点=2,线条=2,AreasToCurves=1,模块=pc01"), 1);
    const auto curves = Of(HviObjectKind::Curve);
    // Polygon 1 has four lines, polygon 2 four and the dangling one twice.
    ASSERT_EQ(curves.size(), 10u);
    EXPECT_STREQ(curves[0]->object.secondaryId, "1");
    EXPECT_STREQ(curves[9]->object.secondaryId, "2");
    // The dangling line is walked once each way or twice the same; either way its two curves must
    // hold equal points.
    EXPECT_EQ(curves[8]->points, curves[9]->points);
    EXPECT_TRUE(Of(HviObjectKind::Area).empty());
}

// The name serves as the test's name, so it must be unique and hold letters, digits or underscores
// only. PrintTo makes a failure show the name instead of the raw bytes of the struct.
struct SelectionCase {
    const char* name;
    const char* options;
    size_t points, curves, areas;
    friend void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }
};

class Selection : public Tvp, public ::testing::WithParamInterface<SelectionCase> {};

// The fixture is built anew for each case, so no case sees the objects of another.
TEST_P(Selection, PicksTheRecords) {
    const SelectionCase& c = GetParam();
    ASSERT_EQ(Import("TR01", c.options), 1);
    EXPECT_EQ(Of(HviObjectKind::Point).size(), c.points);
    EXPECT_EQ(Of(HviObjectKind::Curve).size(), c.curves);
    EXPECT_EQ(Of(HviObjectKind::Area).size(), c.areas);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Selection,
    ::testing::Values(
        SelectionCase{"Everything", "节点=0,线条=0,区域=0", 9, 6, 2},
        SelectionCase{"NothingButAreas", "节点=2,线条=2", 0, 0, 2},
        SelectionCase{"AllButTheMapFrame", "节点=2,线条=2,区域=1", 0, 0, 1},
        SelectionCase{"NoAreas", "节点=0,线条=0,区域=2", 9, 6, 0},
        SelectionCase{"OneModule", "节点=0,线条=0,模块=le01", 0, 6, 0},
        SelectionCase{"MinimumWithoutMaximum", "节点=0,线条=0,MinRecordID=3", 9, 6, 2},
        SelectionCase{"RecordRange", "节点=0,线条=0,MinRecordID=2,MaxRecordID=3", 2, 2, 1},
        SelectionCase{"PrimaryValue", "节点=0,线条=0,PrimaryType=NAME,PrimaryValue=spring", 1, 1, 0},
        SelectionCase{"BothValues",
                      "节点=0,线条=0,PrimaryType=NAME,PrimaryValue=lake,SecondaryType=ENTITY_LABEL,"
                      "SecondaryValue=0210001",
                      0, 0, 1},
        SelectionCase{"UnknownLabel", "节点=0,线条=0,PrimaryType=DEPTH,PrimaryValue=1", 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tvp, SynthesizedIdsNameTheKindAndRecord) {
    ASSERT_EQ(Import("TR01", "SynthesizeIDs=1"), 1);
    EXPECT_STREQ(Of(HviObjectKind::Point)[0]->object.primaryId, "N5");
    EXPECT_STREQ(Of(HviObjectKind::Curve)[0]->object.primaryId, "L5");
    EXPECT_STREQ(Of(HviObjectKind::Area)[1]->object.primaryId, "A2");
    EXPECT_STREQ(Of(HviObjectKind::Area)[1]->object.secondaryId, "2");
    EXPECT_EQ(Of(HviObjectKind::Area)[1]->object.flags, HVIOBJ_PRIMARY_ID | HVIOBJ_SECONDARY_ID);
}

TEST_F(Tvp, UtmHeaderCarriesZoneDatumAndProjection) {
    ASSERT_EQ(Import("TR01", ""), 1);
    const HviObject& h = Header();
    EXPECT_EQ(h.moduleId, 135);
    // The flags are compared for equality, so a further flag in the header would fail the test as
    // well.
    EXPECT_EQ(h.headerFlags, HVIHDR_PROJECTION | HVIHDR_DATUM);
    EXPECT_EQ(h.headerFlags2, 0x01);
    EXPECT_EQ(h.inputSize, 100000u);
    EXPECT_EQ(h.coordSystem, 4);
    // Zone 13 has its central meridian at 13 * 6 - 183 = -105 degrees, which the next check
    // expects in radians.
    EXPECT_EQ(h.coordParams[0], 13);
    EXPECT_NEAR(h.coordParams[1], -105 * 0.017453292519943295, 1e-15);
    EXPECT_EQ(h.coordParams[2], 0.7853981633974483);
    EXPECT_EQ(h.projection.Type, Geoxform::PROJ_UTM);
    EXPECT_EQ(h.projection.Ellipsoid, 15);
    const double k0 = h.projection.K0;
    EXPECT_EQ(k0, 0.9996);
    EXPECT_EQ(h.datum, 2);
}

// A transfer whose projection is not carried over is still imported: the datum is set, the
// projection flag is not, and the coordinates stay in the plane.
TEST_F(Tvp, StatePlaneTransferHasNoProjection) {
    ASSERT_EQ(Import("TR02", ""), 1);
    const HviObject& h = Header();
    EXPECT_EQ(h.headerFlags, HVIHDR_DATUM);
    EXPECT_EQ(h.coordSystem, 0);
    EXPECT_EQ(h.projection.Type, Geoxform::PROJ_NONE);
    EXPECT_EQ(h.datum, 1);
    // The coordinates are the stored values scaled and shifted.
    EXPECT_EQ(Of(HviObjectKind::Point)[0]->object.position[0], 501500);
}

TEST_F(Tvp, ForceLatLonMatchesTheIndependentInverse) {
    ASSERT_EQ(Import("TR01", "节点=0,线条=0,ForceLatLon=1"), 1);
    EXPECT_EQ(Header().coordSystem, 1);
    EXPECT_EQ(Header().projection.Type, Geoxform::PROJ_UNPROJECTED);
    // The reference holds one line for each point or line object, in the order in which the run
    // sends them.
    const std::vector<std::string> expected = Lines("TR01.lonlat");
    size_t k = 0;
    for (const Recorded& r : host.objects) {
        if (r.Kind() != HviObjectKind::Point && r.Kind() != HviObjectKind::Curve)
            continue;
        // Without this check an object too many would read past the end of the reference.
        ASSERT_LT(k, expected.size());
        std::istringstream words(expected[k++]);
        std::string kind, module, id;
        // Kind and module are read only to step over them; the record ID ties the line to the
        // object, and the numbers follow.
        words >> kind >> module >> id;
        EXPECT_EQ(id, r.object.secondaryId);
        std::vector<double> want;
        for (double v; words >> v;)
            want.push_back(v);
        const std::vector<double> got = r.Kind() == HviObjectKind::Point
                                            ? std::vector<double>{r.object.position[0], r.object.position[1]}
                                            : r.points;
        // The counts must agree before the numbers are compared by index, or the loop could run
        // past the shorter list.
        ASSERT_EQ(got.size(), want.size()) << expected[k - 1];
        // Two separate calculations of the inverse need not agree in the last digits, so the
        // values are compared with a tolerance and not exactly.
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-7) << expected[k - 1];
    }
    // Catches the opposite case, reference lines for which no object came.
    EXPECT_EQ(k, expected.size());
}

// The value 501500 cannot be a longitude, which makes it a good witness: it comes through
// unchanged only if no conversion touched it.
TEST_F(Tvp, ForceLatLonLeavesGeographicCoordinates) {
    ASSERT_EQ(Import("GE01", "ForceLatLon=1"), 1);
    EXPECT_EQ(Header().coordSystem, 1);
    EXPECT_EQ(Of(HviObjectKind::Point)[0]->object.position[0], 501500);
}

// The import still succeeds and gives the same six lines as TR01 with these options, so such names
// are passed over and do not end the run.
TEST_F(Tvp, CatalogueNamesOutsideTheFolderOpenNothing) {
    ASSERT_EQ(Import("TR03", "节点=0,线条=0"), 1);
    EXPECT_EQ(Of(HviObjectKind::Curve).size(), 6u);
}

// The result doubles as the ID of the message expected in the caller's error list.
struct RefusedCase {
    const char* name;
    const char* file;
    uint16_t flags;
    int32_t result;
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class Refused : public Tvp, public ::testing::WithParamInterface<RefusedCase> {};

// The host is called directly because the file and the flags vary from case to case, while Import
// can only name a catalogue. Not even a header may have been sent before the refusal.
TEST_P(Refused, WithItsMessage) {
    const RefusedCase& c = GetParam();
    EXPECT_EQ(host.ImportFile(testkit::DataPath(c.file).string(), c.flags, "ForgetOptions=1"), c.result);
    EXPECT_TRUE(Reported(uint16_t(c.result)));
    EXPECT_TRUE(host.objects.empty());
}

// With the Test flag alone the same refusal is expected, so a wrong file is told before an import
// is asked for. The script make_transfer.py stands for a file that exists but belongs to no
// transfer.
INSTANTIATE_TEST_SUITE_P(
    Transfers, Refused,
    ::testing::Values(RefusedCase{"CompositeWithoutLines", "TR04CATD.DDF", kFlags, 14109},
                      RefusedCase{"Raster", "RS01CATD.DDF", kFlags, 20600},
                      RefusedCase{"RasterOnATest", "RS01CATD.DDF", HviRequestFlag::Test, 20600},
                      RefusedCase{"NoTransferOnATest", "make_transfer.py", HviRequestFlag::Test, 14109}),
    [](const auto& info) { return std::string(info.param.name); });

// A module is found beside the named file, by the prefix its name carries;
// a folder above it or a name without a prefix finds nothing.
TEST_F(Tvp, TheNamedFileDecidesTheTransfer) {
    testkit::TempDir dir;
    const std::filesystem::path sub = dir / "xy";
    std::filesystem::create_directory(sub);
    // rfind with position 0 matches only at the start of the name, so this copies the files of
    // TR01 and no others.
    for (const auto& entry : std::filesystem::directory_iterator(testkit::DataPath("")))
        if (entry.path().filename().string().rfind("TR01", 0) == 0)
            std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
    // The subfolder gets nothing but a line module, once under a plain name and once under its
    // real one, while the complete transfer lies one folder up.
    std::filesystem::copy_file(dir / "TR01LE01.DDF", sub / "a.ddf");
    std::filesystem::copy_file(dir / "TR01LE01.DDF", sub / "TR01LE01.DDF");
    for (const char* copy : {"CATD.DDF", "TR01CATD.TXT", "tr01catd.ddf"})
        std::filesystem::copy_file(dir / "TR01CATD.DDF", dir / copy);
    // A FIFO in place of a module is passed over, never waited on.
    std::filesystem::rename(dir / "TR01NO01.DDF", dir / "saved");
    // Opening a FIFO for reading normally blocks until a writer comes, so a reader that took it
    // for a module would hang the test. The real module was renamed to a name without the
    // extension and so cannot be found instead.
    ASSERT_EQ(::mkfifo((dir / "TR01NO01.DDF").c_str(), 0600), 0);
    const struct {
        std::filesystem::path file;
        int32_t result;
    } cases[] = {
        {sub / "a.ddf", 14109},        // the parent's transfer is not this file's
        {sub / "TR01LE01.DDF", 14109}, // its transfer's other modules are not beside it
        {dir / "CATD.DDF", 14109},     // no prefix
        {dir / "TR01CATD.TXT", 14109}, // not a module name
        {dir / "tr01catd.ddf", 1},     // found whatever the case
        {dir / "TR01LE01.DDF", 1},     // any module of the transfer names it
    };
    // Objects may arrive only when the result is 1; each refused file must leave the host empty.
    for (const auto& c : cases) {
        host.Clear();
        EXPECT_EQ(host.ImportFile(c.file.string(), kFlags, "ForgetOptions=1"), c.result) << c.file;
        EXPECT_EQ(host.objects.empty(), c.result != 1) << c.file;
    }
}

// Bytes in memory have no file name, so there is no prefix and no folder in which to look for the
// other modules.
TEST_F(Tvp, MemoryNamesNoTransfer) {
    const std::vector<uint8_t> bytes(100, 'x');
    EXPECT_EQ(host.ImportMemory(bytes), 14109);
    EXPECT_TRUE(host.objects.empty());
}

// A full run with these options sends at least six objects: header, point, line, two polygons and
// the end mark. The count stops at three, so nothing, not even the end mark, follows the refusal.
TEST_F(Tvp, HostRefusalEndsTheRun) {
    host.refuseAt = 2;
    EXPECT_EQ(host.ImportFile(Transfer("TR01"), kFlags, "ForgetOptions=1"), HviResult::AbortedByHost);
    EXPECT_EQ(host.objects.size(), 3u);
}

TEST_F(Tvp, OptionsAreSavedAndDefaultsReadOnlyTheOptionString) {
    // The host is called directly because Import would put ForgetOptions=1 in front of the
    // options, and here they are meant to be saved.
    ASSERT_EQ(host.ImportFile(Transfer("TR01"), kFlags, "节点=2,MinRecordID=4"), 1);
    char value[32];
    plat::GetPrivateProfileString("Options,TVPIMPORT", "节点", "", value, sizeof value,
                                  caller.ProfilePath().string().c_str());
    EXPECT_STREQ(value, "2");
    plat::GetPrivateProfileString("Options,TVPIMPORT", "MinRecordID", "", value, sizeof value,
                                  caller.ProfilePath().string().c_str());
    EXPECT_STREQ(value, "4");
    host.Clear();
    // The saved 节点=2 still applies to a run that does not name it, so no point comes.
    ASSERT_EQ(host.ImportFile(Transfer("TR01"), kFlags, "ForgetOptions=1"), 1);
    EXPECT_TRUE(Of(HviObjectKind::Point).empty());
    host.Clear();
    // Defaults=1 sets the saved values aside, and the one free point is back.
    ASSERT_EQ(host.ImportFile(Transfer("TR01"), kFlags, "ForgetOptions=1,Defaults=1"), 1);
    EXPECT_EQ(Of(HviObjectKind::Point).size(), 1u);
}

// Gives the same answers to every dialog and notes each caption, so a test can tell how many
// dialogs were shown and not only what came of them.
class Script : public plat::Responder {
public:
    explicit Script(std::vector<plat::ResponderAction> actions) : actions_(std::move(actions)) {}
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override {
        captions.push_back(shown.caption);
        return actions_;
    }
    std::vector<std::string> captions;

private:
    std::vector<plat::ResponderAction> actions_;
};

// The answers come from a function, to which a lambda without captures converts, so the list is
// built when the test runs and not when the cases are registered.
struct DialogCase {
    const char* name;
    std::vector<plat::ResponderAction> (*actions)();
    int32_t result;
    size_t points, curves, areas;
    friend void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }
};

class OptionsDialog : public Tvp, public ::testing::WithParamInterface<DialogCase> {};

// The previous responder is put back before the first check, because a failed ASSERT leaves the
// test at once and would otherwise leave this script in place for later tests.
TEST_P(OptionsDialog, AnswersDecideTheRun) {
    const DialogCase& c = GetParam();
    auto script = std::make_shared<Script>(c.actions());
    auto previous = plat::SetResponder(script);
    const int32_t result = Import("TR01", "", kFlags | HviRequestFlag::OptionsDialog);
    plat::SetResponder(previous);
    EXPECT_EQ(result, c.result);
    // Exactly one dialog may appear, and the check also guards the access to the first caption.
    ASSERT_EQ(script->captions.size(), 1u);
    EXPECT_EQ(script->captions[0], "SDTS TVP 输入选项 - TR01CATD.DDF");
    EXPECT_EQ(Of(HviObjectKind::Point).size(), c.points);
    EXPECT_EQ(Of(HviObjectKind::Curve).size(), c.curves);
    EXPECT_EQ(Of(HviObjectKind::Area).size(), c.areas);
}

// Click(2) cancels, and the run returns 2 without objects. Click(1) alone accepts the dialog as it
// stands and gives the same counts as a run without options.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsDialog,
    ::testing::Values(
        DialogCase{"Cancelled", [] { return std::vector{plat::respond::Click(2)}; }, 2, 0, 0, 0},
        DialogCase{"Unchanged", [] { return std::vector{plat::respond::Click(1)}; }, 1, 1, 1, 2},
        DialogCase{"OneModuleEveryLine",
                   [] {
                       // Choosing LE01 drops the points and areas of the other modules, and the
                       // first click raises the lines from the free one to all six.
                       return std::vector{plat::respond::Click(1003), plat::respond::Select(1009, "LE01"),
                                          plat::respond::Click(1)};
                   },
                   1, 0, 6, 0},
        DialogCase{"RecordRangeNoAreas",
                   [] {
                       // The range 8 to 9 leaves two points. The free line has ID 5 and falls
                       // outside it, and the areas are turned off by the second click.
                       return std::vector{plat::respond::Click(1000), plat::respond::Click(1008),
                                          plat::respond::Text(1010, "8"), plat::respond::Text(1011, "9"),
                                          plat::respond::Click(1)};
                   },
                   1, 2, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the records kept from one run for the next ---------------------------

// Every object of a run as text, with the numbers exact.
std::vector<std::string> Objects(const RecordingHost& h) {
    std::vector<std::string> out;
    // The format %a writes a double in hexadecimal without rounding, so a difference in the last
    // bit shows, which 15 decimal digits could hide. The longest such text takes about 25
    // characters.
    char number[40];
    for (const Recorded& r : h.objects) {
        const HviObject& o = r.object;
        std::string line = std::to_string(o.kind) + " " + o.primaryId + " " + o.secondaryId + " " +
                           std::to_string(o.flags) + " " + std::to_string(o.count);
        if (r.Kind() == HviObjectKind::Header)
            line += " header " + std::to_string(o.coordSystem) + " " + std::to_string(o.projection.Type) +
                    " " + std::to_string(o.headerFlags);
        if (r.Kind() == HviObjectKind::Point)
            for (double v : {o.position[0], o.position[1]}) {
                std::snprintf(number, sizeof number, " %a", v);
                line += number;
            }
        for (double v : r.points) {
            std::snprintf(number, sizeof number, " %a", v);
            line += number;
        }
        // The counts are part of the text because the same points split into other rings would
        // look equal without them.
        for (int32_t n : r.contourCounts)
            line += " #" + std::to_string(n);
        out.push_back(line);
    }
    return out;
}

// Two outcomes are equal only if the result and the text of every object agree in order. A failure
// prints just the number of objects, as the full lists would be long.
struct Outcome {
    int32_t result;
    std::vector<std::string> objects;
    bool operator==(const Outcome&) const = default;
    friend void PrintTo(const Outcome& r, std::ostream* os) {
        *os << "result " << r.result << ", " << r.objects.size() << " objects";
    }
};

// Does what Import does, but for any host and any catalogue path. The result is stored before
// Objects reads the host, so the list belongs to this run.
Outcome RunOn(RecordingHost& h, const std::filesystem::path& catalogue, const std::string& options,
              uint16_t flags = kFlags) {
    h.Clear();
    const std::string all = "ForgetOptions=1" + (options.empty() ? "" : "," + options);
    const int32_t result = h.ImportFile(catalogue.string(), flags, all.c_str());
    return {result, Objects(h)};
}

// The run of an instance that has read nothing before.
Outcome Fresh(const std::filesystem::path& catalogue, const std::string& options, uint16_t flags = kFlags) {
    // The host lives for this one run only. Its run also replaces the transfer kept from earlier
    // runs, so a test does its runs on the lasting host first and calls this afterwards, or
    // collects all fresh outcomes beforehand.
    RecordingHost fresh{"tvpimport"};
    return RunOn(fresh, catalogue, options, flags);
}

// The TR01 transfer copied into a folder of its own, to be changed there.
class KeptTransfer : public Tvp {
protected:
    // The tests rewrite modules, so they work on copies and leave the committed files as they are.
    testkit::TempDir dir;
    void SetUp() override {
        for (const auto& entry : std::filesystem::directory_iterator(testkit::DataPath()))
            if (entry.path().filename().string().rfind("TR01", 0) == 0)
                std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
    }
    std::filesystem::path Catalogue() const { return dir / "TR01CATD.DDF"; }
    // Inside this fixture's tests the name means this path and hides the function of the same name
    // that reads a reference file.
    std::filesystem::path Lines() const { return dir / "TR01LE01.DDF"; }
};

// The file offset of data record k (1 the first) of a module's bytes, by
// the record lengths in the leaders.
size_t RecordStart(const std::string& bytes, int k) {
    // The file begins with the record that describes the fields, so skipping one record gives the
    // first data record. With lengths 300 and 100 at the front, k = 2 gives 400.
    size_t at = 0;
    for (int i = 0; i < k; ++i)
        at += size_t(std::stoul(bytes.substr(at, 5)));
    return at;
}

void Rewrite(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are written before
    // the next import opens the file. The file is overwritten in place, not replaced by a new one.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(KeptTransfer, EveryRunEqualsAFreshRead) {
    // Runs of one instance, each against what an instance that has read
    // nothing gives: the same transfer again, converted and not, another
    // instance's runs in between, another transfer.
    RecordingHost other{"tvpimport"};
    const std::filesystem::path geographic = testkit::DataPath("GE01CATD.DDF");
    const uint16_t named = kFlags | HviRequestFlag::AttributeIds;
    struct Step {
        RecordingHost* host;
        std::filesystem::path catalogue;
        const char* options;
        uint16_t flags;
    };
    // The order matters: an unconverted run after the two converted ones shows that the conversion
    // did not alter the kept records, the other instance's run comes between two of this one, and
    // the two transfers take turns at the end.
    const Step steps[] = {
        {&host, Catalogue(), "节点=0,线条=0", kFlags},
        {&host, Catalogue(), "节点=0,线条=0", kFlags},
        {&host, Catalogue(), "节点=0,线条=0", named},
        {&host, Catalogue(), "节点=0,线条=0,ForceLatLon=1", kFlags},
        {&host, Catalogue(), "ForceLatLon=1", kFlags},
        {&host, Catalogue(), "节点=0,线条=0", kFlags},
        {&other, Catalogue(), "AreasToCurves=1", kFlags},
        {&host, Catalogue(), "AreasToCurves=1", kFlags},
        {&host, geographic, "ForceLatLon=1", kFlags},
        {&host, Catalogue(), "", kFlags},
        {&host, geographic, "", kFlags},
    };
    // The fresh runs first: one transfer is kept in all, so a fresh run
    // between two steps would take the place of what the first one kept.
    std::vector<Outcome> expected;
    for (const Step& s : steps) {
        expected.push_back(Fresh(s.catalogue, s.options, s.flags));
        // Two runs that both fail would compare equal, so each expected run has to succeed first.
        ASSERT_EQ(expected.back().result, 1);
    }
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(RunOn(*s.host, s.catalogue, s.options, s.flags), expected[i]) << "step " << i;
    }
}

TEST_F(KeptTransfer, ModuleRewrittenInPlaceIsReadAgain) {
    // This first run is what fills the kept records that the later run must not use.
    const Outcome first = RunOn(host, Catalogue(), "节点=0,线条=0");
    ASSERT_EQ(first.result, 1);
    // One more in the low byte of the first line's first X, the size and
    // the modification time kept.
    std::string bytes = testkit::ReadFile(Lines());
    const size_t record = RecordStart(bytes, 1);
    // The leader gives at offset 12, in five digits, where the field area starts, counted from the
    // start of the record.
    const size_t areaStart = size_t(std::stoul(bytes.substr(record + 12, 5)));
    // The leader takes 24 bytes and the directory ends with one closing byte, which the division
    // drops: four entries give a start of 89, and 65 / 16 is 4.
    const size_t entries = (areaStart - 24) / 16; // tag 4, length 6, position 6
    size_t sadr = std::string::npos;
    // An entry's position is its last six digits, from offset 10, and counts from the start of the
    // field area.
    for (size_t e = 0; e < entries; ++e)
        if (bytes.compare(record + 24 + 16 * e, 4, "SADR") == 0)
            sadr = record + areaStart + std::stoul(bytes.substr(record + 24 + 16 * e + 10, 6));
    ASSERT_NE(sadr, std::string::npos);
    // X is stored with its high byte first, so the fourth byte is the lowest and the change moves
    // the line by one stored unit.
    bytes[sadr + 3] = char(bytes[sadr + 3] + 1);
    struct stat before {};
    // The times must be taken before the file is rewritten, since writing changes them.
    ASSERT_EQ(::stat(Lines().c_str(), &before), 0);
    Rewrite(Lines(), bytes);
    // With size and modification time as before, only the content can tell that the module
    // changed.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, Lines().c_str(), times, 0), 0);

    // This run has to come before the fresh one, which would displace the kept records and leave
    // nothing to test.
    const Outcome again = RunOn(host, Catalogue(), "节点=0,线条=0");
    const Outcome changed = Fresh(Catalogue(), "节点=0,线条=0");
    // Makes sure that the changed byte reaches the objects; otherwise the comparison below would
    // also hold for stale records.
    ASSERT_NE(changed, first);
    EXPECT_EQ(again, changed);
}

TEST_F(KeptTransfer, DamagedModuleGivesWhatAFreshReadGivesEveryTime) {
    const std::string good = testkit::ReadFile(Lines());
    // The third line's record loses its identifying field (its tag becomes
    // one the line records also carry), or the file ends inside the fourth.
    std::string untagged = good;
    // The first directory entry follows the 24 bytes of the leader, so this replaces its tag and
    // keeps the file's size.
    untagged.replace(RecordStart(good, 3) + 24, 4, "PIDL");
    // The file ends 30 bytes into the fourth record, six bytes past its leader, so three whole
    // line records remain.
    const std::string cut = good.substr(0, RecordStart(good, 4) + 30);
    for (const std::string& damaged : {untagged, cut}) {
        // Each round starts with a successful run over the good file, so that there are kept
        // records which the damaged file must not bring back.
        Rewrite(Lines(), good);
        ASSERT_EQ(RunOn(host, Catalogue(), "节点=0,线条=0").result, 1);
        Rewrite(Lines(), damaged);
        // Only messages of the next run may count, so the earlier ones are dropped, and Reported
        // is asked before the two runs that follow can add their own.
        caller.Errors().Clear();
        const Outcome got = RunOn(host, Catalogue(), "节点=0,线条=0");
        const bool reported = Reported(14109);
        // The second run over the same damaged file shows that the first left nothing behind,
        // neither half-read records nor the earlier good ones.
        const Outcome again = RunOn(host, Catalogue(), "节点=0,线条=0");
        const Outcome expected = Fresh(Catalogue(), "节点=0,线条=0");
        EXPECT_EQ(got, expected);
        EXPECT_EQ(reported, expected.result == 14109);
        EXPECT_EQ(again, expected);
    }
    // The identifying field gone, the read fails; the end of the file
    // inside a record ends the module there.
    Rewrite(Lines(), untagged);
    // The loop only compares runs with each other; these two results fix what each kind of damage
    // leads to.
    EXPECT_EQ(RunOn(host, Catalogue(), "").result, 14109);
    Rewrite(Lines(), cut);
    EXPECT_EQ(RunOn(host, Catalogue(), "节点=0,线条=0").result, 1);
}

} // namespace
