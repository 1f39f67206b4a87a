// The reference file beside a data file: the writer's lines, the tolerant
// reader, and the removal of a data file's georeference files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <geoxform/Georef.h>
#include <testkit/Fixtures.h>
#include <testkit/ToolbaseHost.h>

#include "reffile/RefFile.h"

using namespace Geoxform;
namespace fs = std::filesystem;

namespace {

// Opens every expected text below, since the writer puts it first even when no record follows. The
// reader accepts looser spellings of it.
constexpr const char* kTitleLine = "Halvorn Cartographic Reference Information : Version 1.10\n";

// Clearing the whole record first leaves the latitudes, yOrg, the radius and the flattening at 0.
// The worked example still expects a radius of 6378137, so the writer has to take it from the
// ellipsoid index.
PROJDATA Utm() {
    PROJDATA p;
    std::memset(&p, 0, sizeof p);
    p.Type = PROJ_UTM;
    p.Scale = 1;
    p.xOrg = 500000;
    p.Lon0 = -117;
    p.K0 = 0.9996;
    p.Ellipsoid = 47; // WGS 84
    p.Zone = 7;       // not a State Plane projection: never written
    return p;
}

DATUM2WGS84 Wgs84() {
    DATUM2WGS84 d;
    std::memset(&d, 0, sizeof d);
    d.Method = DATUM_MOLODENSKY;
    d.Ellipsoid = 47;
    return d;
}

// The control arrays start out null with a count of 0; a test that needs points hangs its own
// arrays on the result.
GEOREF Method(TransformMethod m) {
    GEOREF g;
    std::memset(&g, 0, sizeof g);
    g.Method = m;
    return g;
}

// Gives each test its own temporary folder and one set of records for the reader to fill. Control
// arrays that the reader allocates hang on georef_ and are released in TearDown, which gtest runs
// even after a failed ASSERT.
class RefFile : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return (dir_.Path() / name).string(); }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // anything reads it.
    void Write(const char* name, const std::string& text) const { std::ofstream(Path(name)) << text; }
    // A file that cannot be opened reads as an empty string, which no expected text here equals.
    std::string Read(const char* name) const {
        std::ifstream in(Path(name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Reads the reference file of `data` with every record given.
    bool ReadAll(const char* data, unsigned* flags) {
        return GeoxformRefFileReadEx(Path(data).c_str(), &proj_, &type_, &datum_, &georef_, flags);
    }
    // Also runs after tests that read nothing, so it has to accept a zeroed record. The
    // georeferences that tests build for the writer point at stack arrays and must not be passed
    // here.
    void TearDown() override { RefFreeControls(&georef_); }

    testkit::TempDir dir_;
    PROJDATA proj_{};
    DatumType type_ = 0;
    DATUM2WGS84 datum_{};
    GEOREF georef_{};
};

TEST_F(RefFile, WritesTheWorkedExampleAndReadsItBack) {
    const PROJDATA p = Utm();
    const DATUM2WGS84 d = Wgs84();
    GEOREF g = Method(GEOREF_HELMERT);
    GEOREFPOINT source[2] = {{0, 0}, {640, 480.5}};
    GEOREFPOINT target[2] = {{500000, 4000000}, {506400.25, 3995195}};
    g.pSource = source;
    g.pTarget = target;
    g.nPoints = 2;
    // The 3 is the datum type: the writer turns it into the datum's name, and the reader must turn
    // that name back into 3.
    ASSERT_TRUE(GeoxformRefFileWriteEx(Path("map.bna").c_str(), &p, 3, &d, &g));
    EXPECT_EQ(Read("map.bna.hvr"), std::string(kTitleLine) +
                                       "Projection Name : Universal Transverse Mercator (UTM)\n"
                                       "Projection Scale : 1\n"
                                       "Projection False Easting (meters) : 500000\n"
                                       "Projection False Northing (meters) : 0\n"
                                       "Projection Lat0 (degrees) : 0\n"
                                       "Projection Lon0 (degrees) : -117\n"
                                       "Projection Central Scale : 0.9996\n"
                                       "Projection In Southern Hemisphere (UTM only) : false\n"
                                       "Projection Ellipsoid Type : WGS 84\n"
                                       "Projection Ellipsoid Radius (meters) : 6378137\n"
                                       "Projection Ellipsoid Flattening : 0.00335281066474748\n"
                                       "Datum Name : World Geodetic System 1984\n"
                                       "Datum Method : Molodensky\n"
                                       "Datum Ellipsoid Type : WGS 84\n"
                                       "Datum Prime Meridian Shift (degrees) : 0\n"
                                       "Datum X-Shift in meters from WGS84 : 0\n"
                                       "Datum Y-Shift in meters from WGS84 : 0\n"
                                       "Datum Z-Shift in meters from WGS84 : 0\n"
                                       "Datum Ellipsoid Radius (meters) : 6378137\n"
                                       "Datum Ellipsoid Flattening : 0.00335281066474748\n"
                                       "Georef Method : Helmert\n"
                                       "Georef Control Point Count : 2\n"
                                       "Georef Point : 0  0  500000  4000000\n"
                                       "Georef Point : 640  480.5  506400.25  3995195\n");

    unsigned flags = 0;
    ASSERT_TRUE(ReadAll("map.bna", &flags));
    // Compared as a whole, so a coefficients flag set by mistake would fail here as well.
    EXPECT_EQ(flags, REF_READ_FILE | REF_READ_PROJECTION | REF_READ_DATUM | REF_READ_CONTROLS);
    // The unary plus makes a temporary of the field. The record is packed, and gtest takes its
    // arguments by reference, which cannot bind to a packed field.
    EXPECT_EQ(+proj_.Type, PROJ_UTM);
    EXPECT_EQ(+proj_.Lon0, -117);
    EXPECT_EQ(+proj_.K0, 0.9996);
    EXPECT_EQ(+proj_.Ellipsoid, 47);
    // The file holds the flattening to 17 decimals, so rounding can shift it by up to 5e-18, half
    // of what is allowed here.
    EXPECT_NEAR(+proj_.Flattening, 1 / 298.257223563, 1e-17);
    EXPECT_EQ(type_, 3);
    EXPECT_EQ(+datum_.Method, DATUM_MOLODENSKY);
    EXPECT_EQ(+georef_.Method, GEOREF_HELMERT);
    ASSERT_EQ(+georef_.nPoints, 2);
    EXPECT_EQ(georef_.pSource[1].y, 480.5);
    EXPECT_EQ(georef_.pTarget[1].x, 506400.25);
}

// The suffix is added to the full name and does not replace the extension. A name already ending
// in .hvr in any case is kept, but the dot counts: "ahvr" and "hvr" still get the suffix.
TEST_F(RefFile, FileNameEndsInHvr) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"map.bna", "map.bna.hvr"}, {"MAP.HVR", "MAP.HVR"}, {"a.Hvr", "a.Hvr"},
        {"hvr", "hvr.hvr"},         {"x.hvr", "x.hvr"},     {"ahvr", "ahvr.hvr"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefFileName(c.path), c.name) << c.path;
}

// Which lines a record produces depends on its projection type and methods.
TEST_F(RefFile, WritesOnlyTheLinesOfItsRecords) {
    // Keeps the false easting, scale and ellipsoid of the UTM record, none of which may show up in
    // the file once the type is unprojected.
    PROJDATA unprojected = Utm();
    unprojected.Type = PROJ_UNPROJECTED;
    PROJDATA statePlane = Utm();
    statePlane.Type = PROJ_STATE_PLANE_1983;
    statePlane.Zone = STATE_ZONE_NONE;
    DATUM2WGS84 mre = Wgs84();
    mre.Method = DATUM_MRE;
    // A shift that must not be written: with the MRE method only the datum's name and method
    // appear.
    mre.dX = 12;
    // All the writes below go to the same file, so the exact comparisons also show that a write
    // replaces the earlier content and does not add to it.
    const std::string data = Path("d.dat");

    ASSERT_TRUE(GeoxformRefFileWrite(data.c_str(), &unprojected, DATUM_TYPE_NONE, nullptr));
    EXPECT_EQ(Read("d.dat.hvr"), std::string(kTitleLine) + "Projection Name : Unprojected Lat/Long\n");

    ASSERT_TRUE(GeoxformRefFileWrite(data.c_str(), &statePlane, DATUM_TYPE_NONE, nullptr));
    EXPECT_EQ(Read("d.dat.hvr").find("Zone"), std::string::npos);

    ASSERT_TRUE(GeoxformRefFileWrite(data.c_str(), nullptr, 224, &mre));
    EXPECT_EQ(Read("d.dat.hvr"), std::string(kTitleLine) + "Datum Name : Australian Geodetic 1966 (MRE)\n"
                                                           "Datum Method : MRE\n");

    // A datum type without its record, or the type none, leaves the datum out.
    ASSERT_TRUE(GeoxformRefFileWrite(data.c_str(), nullptr, 3, nullptr));
    EXPECT_EQ(Read("d.dat.hvr"), kTitleLine);
    ASSERT_TRUE(GeoxformRefFileWrite(data.c_str(), nullptr, DATUM_TYPE_NONE, &mre));
    EXPECT_EQ(Read("d.dat.hvr"), kTitleLine);
}

TEST_F(RefFile, KnownCoefficientsRoundTripWithoutPoints) {
    GEOREF g = Method(GEOREF_KNOWN_COEFFICIENTS);
    g.A = 0.5;
    g.B = 1e-20;
    g.C = 440720;
    g.D = -2;
    g.E = -0.5;
    g.F = 3751320.25;
    // With known coefficients the points are not written, so this one must be missing from the
    // file and the count must read back as 0.
    GEOREFPOINT pts[1] = {{1, 2}};
    g.pSource = g.pTarget = pts;
    g.nPoints = 1;
    ASSERT_TRUE(GeoxformRefFileWriteEx(Path("k.tif").c_str(), nullptr, DATUM_TYPE_NONE, nullptr, &g));
    EXPECT_EQ(Read("k.tif.hvr"), std::string(kTitleLine) +
                                     "Georef Method : Precalculated Affine Coefficients\n"
                                     "Georef Coefficient A : 0.5\n"
                                     "Georef Coefficient B : 1E-20\n"
                                     "Georef Coefficient C : 440720\n"
                                     "Georef Coefficient D : -2\n"
                                     "Georef Coefficient E : -0.5\n"
                                     "Georef Coefficient F : 3751320.25\n");
    unsigned flags = 0;
    ASSERT_TRUE(ReadAll("k.tif", &flags));
    // The coefficients flag stands in place of the controls flag, which lets a caller tell the two
    // kinds of georeference apart.
    EXPECT_EQ(flags, REF_READ_FILE | REF_READ_COEFFICIENTS);
    EXPECT_EQ(+georef_.B, 1e-20);
    EXPECT_EQ(+georef_.F, 3751320.25);
    EXPECT_EQ(+georef_.nPoints, 0);
    EXPECT_EQ(+georef_.pSource, nullptr);
}

TEST_F(RefFile, ReaderIsTolerant) {
    // The title differs from the written one in case, spacing and line ending, and
    // "projectionname" lacks its space, yet both must match. Unknown lines and lines without a
    // colon are passed over without failing the read.
    Write("t.hvr", "HALVORN cartographic reference information\t:  version 1.1\r\n"
                   "projectionname:Mercator\r\n"
                   "Some Line We Do Not Know : 12\n"
                   "no colon here\n"
                   "Projection Lon0 (degrees) : 5\n"
                   "Projection Lon0 (degrees) : 7.5E+001\n"
                   "Projection Scale : not a number\n"
                   "Projection In Southern Hemisphere (UTM only) : TRUE\n"
                   "Datum Name :  North American Datum 1927 \n"
                   "Datum Method : something else\n"
                   "Georef Method : Second Order\n"
                   "Georef Control Point Count : 2\n"
                   "Georef Point : 1 2\t3 4\n"
                   "Georef Point : 5 6 7 8\n"
                   "Georef Point : 9 9 9 9\n");
    unsigned flags = 0;
    ASSERT_TRUE(ReadAll("t.hvr", &flags));
    EXPECT_EQ(flags, REF_READ_FILE | REF_READ_PROJECTION | REF_READ_DATUM | REF_READ_CONTROLS);
    EXPECT_EQ(+proj_.Type, PROJ_MERCATOR);
    // The later of two equal keys wins: 5 is replaced by 7.5E+001, which is 75.
    EXPECT_EQ(+proj_.Lon0, 75);
    // Text that is no number leaves 0 and does not fail the read.
    EXPECT_EQ(+proj_.Scale, 0);
    EXPECT_TRUE(+proj_.bSouth);
    EXPECT_EQ(type_, 2);
    EXPECT_EQ(+datum_.Method, 6);
    EXPECT_EQ(+georef_.Method, GEOREF_SECOND_ORDER);
    // The count line announced two points, so the third point line is dropped.
    ASSERT_EQ(+georef_.nPoints, 2);
    // A point line holds source x, source y, target x and target y, parted by blanks or tabs: "1
    // 2", a tab and "3 4" give the target (3, 4).
    EXPECT_EQ(georef_.pTarget[0].y, 4);
    EXPECT_EQ(georef_.pSource[1].x, 5);

    // Without a datum record the datum lines are skipped.
    DatumType type = 0;
    // Only the type is asked for, without a record to go with it, so the reader reports that it
    // found the file but sets no datum flag.
    ASSERT_TRUE(GeoxformRefFileReadEx(Path("t.hvr").c_str(), nullptr, &type, nullptr, nullptr, &flags));
    EXPECT_EQ(flags, REF_READ_FILE);
    EXPECT_EQ(type, DATUM_TYPE_NONE);
}

// The arrays hold what the first point line found for a count; later count
// lines change nothing, and the count is what the point lines gave.
TEST_F(RefFile, ControlPointCountNeverOutrunsTheArrays) {
    const std::string title = kTitleLine;
    // In "repeated" the first point line fixes room for one point, so the later count of 50 adds
    // none and points 2 and 3 are dropped. In "huge" the two thousand million announced do not
    // matter, as only one point follows. In "late" the point line comes while the count is still
    // missing, and the count after it does not bring the point back.
    const struct {
        const char* name;
        std::string body;
        int points;
    } cases[] = {
        {"repeated.hvr",
         "Georef Control Point Count : 1\nGeoref Point : 1 1 1 1\n"
         "Georef Control Point Count : 50\nGeoref Point : 2 2 2 2\nGeoref Point : 3 3 3 3\n",
         1},
        {"fewer.hvr", "Georef Control Point Count : 5\nGeoref Point : 1 1 1 1\nGeoref Point : 2 2 2 2\n", 2},
        {"huge.hvr", "Georef Control Point Count : 2000000000\nGeoref Point : 1 1 1 1\n", 1},
        {"negative.hvr", "Georef Control Point Count : -3\nGeoref Point : 1 1 1 1\n", 0},
        {"late.hvr", "Georef Point : 1 1 1 1\nGeoref Control Point Count : 1\n", 0},
        {"nopoints.hvr", "Georef Control Point Count : 4\n", 0},
    };
    for (const auto& c : cases) {
        Write(c.name, title + "Georef Method : Affine\n" + c.body);
        unsigned flags = 0;
        ASSERT_TRUE(ReadAll(c.name, &flags)) << c.name;
        EXPECT_EQ(+georef_.nPoints, c.points) << c.name;
        // Arrays, count and flag must agree: with no points the pointer is null and the controls
        // flag is clear.
        EXPECT_EQ(georef_.pSource != nullptr, c.points > 0) << c.name;
        EXPECT_EQ((flags & REF_READ_CONTROLS) != 0, c.points > 0) << c.name;
        // Releases the arrays before the next case reads into the same record. TearDown calls this
        // once more after the last case, so it must leave the record fit to be released again.
        RefFreeControls(&georef_);
    }
}

TEST_F(RefFile, ReaderFailures) {
    testkit::CallerInstanceFixture host;
    // Starts non-zero so that the 0 expected below proves the reader wrote it.
    unsigned flags = 7;
    // No file is no error.
    EXPECT_TRUE(ReadAll("missing.dat", &flags));
    EXPECT_EQ(flags, 0u);
    // The records are reset even though there was nothing to read, so a caller does not go on with
    // values from an earlier file.
    EXPECT_EQ(+proj_.Type, PROJ_NONE);
    EXPECT_EQ(+georef_.Method, GEOREF_NONE);
    // A later version is left alone.
    Write("new.hvr",
          "Halvorn Cartographic Reference Information : Version 2.0\nProjection Name : Mercator\n");
    EXPECT_TRUE(ReadAll("new.hvr", &flags));
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(+proj_.Type, PROJ_NONE);
    // An empty file fails quietly.
    Write("empty.hvr", "");
    // Unlike a missing file this returns false, but without an error report, which the next check
    // confirms.
    EXPECT_FALSE(ReadAll("empty.hvr", &flags));
    EXPECT_TRUE(host.Errors().Calls().empty());
    // A file that is no reference file is reported.
    for (const char* title :
         {"Some Other Header : Version 1.1\n", "Halvorn Cartographic Reference Information Version 1.1\n",
          "Halvorn Cartographic Reference Information : 1.1\n"}) {
        // The three titles fail for a wrong heading, a missing colon and a missing word "Version".
        // Each must add exactly one report, which makes the count of 3 below.
        Write("bad.hvr", title);
        EXPECT_FALSE(ReadAll("bad.hvr", &flags)) << title;
    }
    ASSERT_EQ(host.Errors().Calls().size(), 3u);
    EXPECT_EQ(host.Errors().Calls()[0].messageId, 20203);
    EXPECT_FALSE(GeoxformRefFileReadEx(nullptr, &proj_, nullptr, nullptr, nullptr, &flags));
    EXPECT_FALSE(GeoxformRefFileRead("", &proj_, nullptr, nullptr));
}

TEST_F(RefFile, WriterFailures) {
    const PROJDATA p = Utm();
    EXPECT_FALSE(GeoxformRefFileWrite(nullptr, &p, DATUM_TYPE_NONE, nullptr));
    EXPECT_FALSE(GeoxformRefFileWrite("", &p, DATUM_TYPE_NONE, nullptr));
    // What the writer could not open stays as it was, even an empty folder
    // that a plain remove would take away.
    fs::create_directory(Path("busy.hvr"));
    // The name already ends in .hvr, so the writer uses it unchanged and runs into the folder
    // itself.
    EXPECT_FALSE(GeoxformRefFileWrite(Path("busy.hvr").c_str(), &p, DATUM_TYPE_NONE, nullptr));
    EXPECT_TRUE(fs::is_directory(Path("busy.hvr")));
    // A link to a device is refused and stays as it was.
    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", Path("full.hvr"));
        EXPECT_FALSE(GeoxformRefFileWrite(Path("full.hvr").c_str(), &p, DATUM_TYPE_NONE, nullptr));
        EXPECT_TRUE(fs::is_symlink(Path("full.hvr")));
    }
}

TEST_F(RefFile, DeletesTheGeoreferenceFilesOfADataFile) {
    // The names derived from map.tif: .hvr goes after the full name, RSF and WLD replace the
    // extension, and the last two build on it, as tif plus W and as its first and last letters
    // plus W.
    const std::vector<const char*> companions = {"map.tif.hvr", "map.RSF", "map.WLD", "map.tifW", "map.tfW"};
    for (const char* name : companions)
        Write(name, "x");
    Write("map.tif", "data");
    EXPECT_TRUE(GeoxformRefFilesDelete(Path("map.tif").c_str()));
    for (const char* name : companions)
        EXPECT_FALSE(fs::exists(Path(name))) << name;
    // The data file itself must survive the removal of its companions.
    EXPECT_TRUE(fs::exists(Path("map.tif")));

    // Files that are already gone count as removed, so a second call succeeds too.
    EXPECT_TRUE(GeoxformRefFilesDelete(Path("map.tif").c_str()));
    EXPECT_TRUE(GeoxformRefFileDelete(Path("map.tif").c_str()));
    EXPECT_FALSE(GeoxformRefFilesDelete(""));
    EXPECT_FALSE(GeoxformRefFileDelete(nullptr));

    // A file that cannot be removed fails the call.
    fs::create_directories(Path("map.RSF") + "/inside");
    EXPECT_FALSE(GeoxformRefFilesDelete(Path("map.tif").c_str()));
}

} // namespace
