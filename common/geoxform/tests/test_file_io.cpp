// The georeference files and the other texts geoxform writes and reads: the
// same bytes and values whatever locale the host sets, world-file names in
// the case of the data file's extension, and replacing writes that leave an
// earlier file intact when any step fails.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <geoxform/Datum.h>
#include <geoxform/Ellipsoid.h>
#include <geoxform/Georef.h>
#include <geoxform/ProjError.h>
#include <platform/base/Numbers.h>
#include <testkit/FileFailures.h>
#include <testkit/Fixtures.h>
#include <testkit/Locale.h>

#include "reffile/TextLine.h"

using namespace Geoxform;
namespace fs = std::filesystem;

namespace {

// Binary mode hands over the bytes exactly as they were written, line ends included. A file that
// is missing gives an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next call looks at it.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The trailing space keeps neighbouring values apart when the results are joined into one string.
std::string Number(double v) {
    return plat::FormatDouble(v) + " ";
}

// The cleared record leaves B at zero, the point arrays null and their count zero, so there are no
// controls to free. D is small enough to call for an exponent in text, and A, C, E and F all need
// a decimal separator.
GEOREF Known() {
    GEOREF g;
    std::memset(&g, 0, sizeof g);
    g.Method = GEOREF_KNOWN_COEFFICIENTS;
    g.A = 0.125;
    g.C = 440720.5;
    g.E = -0.1;
    g.F = 3751320.25;
    g.D = 1.5e-7;
    return g;
}

// The record borrows both arrays: they need at least three entries each and must outlive it. It is
// not passed to RefFreeControls, unlike the records that the readers fill.
GEOREF WithPoints(GEOREFPOINT* s, GEOREFPOINT* t) {
    GEOREF g;
    std::memset(&g, 0, sizeof g);
    g.Method = GEOREF_AFFINE;
    g.pSource = s;
    g.pTarget = t;
    g.nPoints = 3;
    return g;
}

std::string Coefficients(const GEOREF& g) {
    return Number(g.A) + Number(g.B) + Number(g.C) + Number(g.D) + Number(g.E) + Number(g.F);
}

// The count comes first, so a lost or added point changes the text even before its values do. Call
// this before RefFreeControls, as it reads through the record's arrays.
std::string Controls(const GEOREF& g) {
    std::string out = std::to_string(g.nPoints) + ": ";
    for (int i = 0; i < g.nPoints; ++i)
        out +=
            Number(g.pSource[i].x) + Number(g.pSource[i].y) + Number(g.pTarget[i].x) + Number(g.pTarget[i].y);
    return out;
}

// One family of readers and writers: writes into a folder and reads back,
// answering the bytes written and the values read as text.
struct Family {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Everything a run learns goes into the returned string, so one comparison covers the bytes,
    // the flags and the values.
    std::function<std::string(const std::string& folder)> run;
};

// Every coordinate here and in gTarget is a sum of powers of two, so it is held exactly as a
// double. The arrays are not const because GEOREF takes plain pointers.
GEOREFPOINT gSource[3] = {{0.5, 0.25}, {100.75, 0}, {0, 80.125}};
GEOREFPOINT gTarget[3] = {{1000.5, 2000.25}, {1100.0625, 2000.5}, {1000.5, 1919.75}};

const Family kFamilies[] = {
    {"WorldFile",
     [](const std::string& folder) {
         GEOREF g = Known();
         const std::string data = folder + "/map.tif";
         if (!GeoxformWriteESRIWorld(data.c_str(), &g))
             return std::string("write failed");
         GEOREF back;
         unsigned flags = 0;
         GeoxformReadESRIWorld(data.c_str(), &back, &flags);
         // The extension tif becomes tfw, its first and third letters followed by w. The bytes
         // stand before the bar and the values after it, so a mismatch shows whether the writing
         // or the reading went astray.
         return Read(folder + "/map.tfw") + "|" + std::to_string(flags) + " " + Coefficients(back);
     }},
    {"RegistrationFile",
     [](const std::string& folder) {
         GEOREF g = WithPoints(gSource, gTarget);
         const std::string data = folder + "/scan.bmp";
         if (!GeoxformWriteBlueMarbleRSF(data.c_str(), &g))
             return std::string("write failed");
         GEOREF back;
         unsigned flags = 0;
         GeoxformReadBlueMarbleRSF(data.c_str(), &back, &flags);
         // The text is built before the next line releases the point arrays that Controls walks
         // through.
         std::string out = Read(folder + "/scan.RSF") + "|" + std::to_string(flags) + " " + Controls(back);
         RefFreeControls(&back);
         return out;
     }},
    {"ReferenceFile",
     [](const std::string& folder) {
         PROJDATA p;
         // Each run builds this record anew on the stack. Clearing it keeps leftover bytes in the
         // fields not set below from making the two runs differ.
         std::memset(&p, 0, sizeof p);
         p.Type = PROJ_LAMBERT_CONFORMAL;
         p.Lat0 = 23.5;
         p.Lon0 = -96.25;
         p.Lat1 = 33.125;
         p.Lat2 = 45.5;
         p.Scale = 1;
         p.Ellipsoid = 15;
         p.Zone = STATE_ZONE_NONE;
         DATUM2WGS84 d;
         std::memset(&d, 0, sizeof d);
         d.Method = DATUM_BURSA_WOLF;
         d.dX = -8.5;
         d.rZ = 0.35;
         d.Scale = 1.25e-6;
         GEOREF g = WithPoints(gSource, gTarget);
         const std::string data = folder + "/map.bna";
         if (!GeoxformRefFileWriteEx(data.c_str(), &p, 3, &d, &g))
             return std::string("write failed");
         PROJDATA pb;
         DatumType type = 0;
         DATUM2WGS84 db;
         GEOREF gb;
         unsigned flags = 0;
         GeoxformRefFileReadEx(data.c_str(), &pb, &type, &db, &gb, &flags);
         // The reference file's name is the whole data name with .hvr added, map.bna.hvr, where
         // the world file replaces the extension.
         std::string out = Read(data + ".hvr") + "|" + std::to_string(flags) + " " + Number(pb.Lat0) +
                           Number(pb.Lon0) + Number(pb.Lat1) + Number(db.dX) + Number(db.rZ) +
                           Number(db.Scale) + Controls(gb);
         RefFreeControls(&gb);
         return out;
     }},
    {"CustomDatums",
     [](const std::string& folder) {
         const std::string profile = folder + "/datums.ini";
         DATUM2WGS84 d;
         std::memset(&d, 0, sizeof d);
         d.Method = DATUM_BURSA_WOLF;
         d.MajorRadius = 6378137.5;
         d.Flattening = 0.0033528106647474805;
         d.PrimeMeridian = 2.3372291667;
         d.dX = -168.5;
         d.dY = -60.25;
         d.dZ = 320.125;
         d.rX = 0.5;
         d.Scale = 1.5e-6;
         // The datum's name itself holds a space and a decimal point, and the same spelling has to
         // find the entry again below.
         if (!NDatSave(profile.c_str(), "Survey 1.5", &d))
             return std::string("write failed");
         DATUM2WGS84 back;
         // Cleared so that a failed read gives zeros, the same on every run, next to a read result
         // of 0.
         std::memset(&back, 0, sizeof back);
         const bool read = NDatGetDatumParams(profile.c_str(), "Survey 1.5", &back);
         // The values half leaves out Flattening, dX and dY; a change in how those are written can
         // show only in the bytes.
         return Read(profile) + "|" + std::to_string(read) + " " + Number(back.MajorRadius) +
                Number(back.PrimeMeridian) + Number(back.dZ) + Number(back.rX) + Number(back.Scale);
     }},
    {"AngleText",
     [](const std::string&) {
         std::string out;
         // This family touches no file and ignores the folder. Each pass formats the same negative
         // angle in another style.
         for (int flags : {LL_DECIMAL_DEGREES | 4 | LL_MINUS, LL_DEGREES_MINUTES | 3 | LL_HEMISPHERE, 2}) {
             char text[300];
             DegreesToLatLon(text, -33.8568123, flags, 'd', '\'', '"');
             double back = 0;
             out += std::string(text) + " ";
             // Both the minutes and the seconds carry a fraction, so the parser meets the decimal
             // point twice. A refused text adds no number, which makes the result differ from a
             // run that accepted it.
             if (LatLonToDegrees("12 30.5 15.25", &back, ' '))
                 out += Number(back);
         }
         return out;
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Family.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const Family& f, std::ostream* out) {
    *out << f.name;
}

class LocaleFree : public ::testing::TestWithParam<Family> {};

TEST_P(LocaleFree, SameBytesAndValuesUnderADecimalComma) {
    // Two folders, so the second run cannot read back a file that the first one left.
    testkit::TempDir plain, comma;
    const std::string expected = GetParam().run(plain.Path().string());
    std::string got;
    {
        testkit::DecimalCommaLocale locale;
        // A host that cannot supply such a locale fails the test here; going on would compare two
        // runs under the same locale.
        ASSERT_TRUE(locale.Ok()) << locale.Error();
        got = GetParam().run(comma.Path().string());
    }
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Families, LocaleFree, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorldFileNames, FollowTheCaseOfTheDataFilesExtension) {
    // An extension of three or more letters keeps its first and third and gains a w: jpeg gives
    // jew, not jgw. A shorter one is kept whole, ab giving abw, and a name without one just gains
    // the letter. Mixed case, as in Png, comes out lower, while names whose extension has no
    // letters get a capital W. The dot in the folder d.x must not be taken for the start of an
    // extension.
    const struct {
        const char* data;
        const char* world;
    } cases[] = {
        {"map.png", "map.pgw"},
        {"MAP.PNG", "MAP.PGW"},
        {"map.Png", "map.pgw"},
        {"map.tif", "map.tfw"},
        {"MAP.TIF", "MAP.TFW"},
        {"photo.jpeg", "photo.jew"},
        {"photo.JPEG", "photo.JEW"},
        {"d.x/scan.bmp", "d.x/scan.bpw"},
        {"map", "mapW"},
        {"map.ab", "map.abw"},
        {"MAP.AB", "MAP.ABW"},
        {"tile.001", "tile.01W"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorldFileName(c.data), c.world) << c.data;
}

TEST(WorldFileNames, AWorldFileOfAnyCaseIsRead) {
    // The file names the centre of the upper-left pixel; the record its corner.
    GEOREF g = Known();
    const double centreX = g.C, centreY = g.F;
    // With A 0.125 and B 0 the corner lies 0.0625 left of the centre, at 440720.4375. F moves by
    // half of D + E, which is negative, so the corner's value is the larger one.
    g.C = centreX - 0.5 * (g.A + g.B);
    g.F = centreY - 0.5 * (g.D + g.E);
    // The data file is map.png throughout, and it is never created: reading and deleting work from
    // its name alone. The names cover the short form, the appended w and the general wld, each in
    // a folder of its own so that none is found in place of another.
    for (const char* name : {"map.pgW", "map.pgw", "MAP.PGW", "map.pngw", "map.WLD", "map.wld"}) {
        testkit::TempDir dir;
        const std::string folder = dir.Path().string();
        // The lines run A, D, B, E, C, F, not in the order of the record's fields.
        Write(folder + "/" + name, "0.125\n1.5E-07\n0\n-0.1\n440720.5\n3751320.25\n");
        GEOREF back;
        unsigned flags = 0;
        ASSERT_TRUE(GeoxformReadESRIWorld((folder + "/map.png").c_str(), &back, &flags)) << name;
        EXPECT_EQ(flags, 0x14u) << name;
        EXPECT_EQ(Coefficients(back), Coefficients(g)) << name;
        // Deleting the georeference files finds it by the same rule.
        ASSERT_TRUE(GeoxformRefFilesDelete((folder + "/map.png").c_str()));
        EXPECT_FALSE(fs::exists(folder + "/" + name)) << name;
    }
}

TEST(WorldFileNames, CompanionsOfOtherCaseAreRead) {
    testkit::TempDir dir;
    const std::string folder = dir.Path().string();
    // Only A is given, and the read must still succeed and report coefficients. The null arguments
    // below leave out the projection and the datum.
    Write(folder + "/MAP.BNA.HVR", "Halvorn Cartographic Reference Information : Version 1.1\n"
                                   "Georef Method : Precalculated Affine Coefficients\n"
                                   "Georef Coefficient A : 0.125\n");
    Write(folder + "/map.rsf", "2 1\n\"P\" 1.5 2 0 3 4.25 0 1\n");
    GEOREF g;
    unsigned flags = 0;
    ASSERT_TRUE(GeoxformRefFileReadEx((folder + "/map.bna").c_str(), nullptr, nullptr, nullptr, &g, &flags));
    EXPECT_EQ(flags, REF_READ_FILE | REF_READ_COEFFICIENTS);
    // The unary plus hands the macro a copy of the value, where the bare field would be bound by
    // reference.
    EXPECT_EQ(+g.A, 0.125);
    ASSERT_TRUE(GeoxformReadBlueMarbleRSF((folder + "/map.bna").c_str(), &g, &flags));
    EXPECT_EQ(flags, 0x18u);
    // Has to stop the test on a wrong count, because the next line reads the first target point.
    ASSERT_EQ(+g.nPoints, 1);
    // 4.25 is the fifth number after the quoted name, behind the source point's three and the
    // target's x.
    EXPECT_EQ(g.pTarget[0].y, 4.25);
    RefFreeControls(&g);
}

TEST(WorldFileNames, WrittenBesideAnUpperCaseDataFile) {
    testkit::TempDir dir;
    GEOREF g = Known();
    const std::string data = (dir.Path() / "SCAN.TIF").string();
    ASSERT_TRUE(GeoxformWriteESRIWorld(data.c_str(), &g));
    EXPECT_TRUE(fs::exists(dir.Path() / "SCAN.TFW"));
    // Guards against a name that mixes the cases, with small letters kept before a capital W.
    EXPECT_FALSE(fs::exists(dir.Path() / "SCAN.tfW"));
}

// ---- replacing writes --------------------------------------------------------

struct Writer {
    const char* name;
    const char* file; // written beside data
    std::function<bool(const std::string& data)> write;
};

// Each file entry must be exactly the name its writer derives from map.tif. Otherwise the tests
// would plant their obstacle at a path the writer never touches.
const Writer kWriters[] = {
    {"WorldFile", "map.tfw",
     [](const std::string& data) {
         GEOREF g = Known();
         return GeoxformWriteESRIWorld(data.c_str(), &g);
     }},
    {"RegistrationFile", "map.RSF",
     [](const std::string& data) {
         // Coefficients without any control points are enough for this writer: the link test below
         // requires the write to succeed.
         GEOREF g = Known();
         return GeoxformWriteBlueMarbleRSF(data.c_str(), &g);
     }},
    {"ReferenceFile", "map.tif.hvr",
     [](const std::string& data) {
         GEOREF g = Known();
         return GeoxformRefFileWriteEx(data.c_str(), nullptr, DATUM_TYPE_NONE, nullptr, &g);
     }},
    {"CustomDatums", "datums.ini",
     [](const std::string& data) {
         DATUM2WGS84 d;
         std::memset(&d, 0, sizeof d);
         d.Method = DATUM_MOLODENSKY;
         d.Ellipsoid = 15;
         d.dX = -8;
         // The profile takes no name from the data file, only its folder, which keeps it inside
         // the test's temporary directory.
         const std::string profile = (fs::path(data).parent_path() / "datums.ini").string();
         return NDatSave(profile.c_str(), "Local", &d);
     }},
};

void PrintTo(const Writer& w, std::ostream* out) {
    *out << w.name;
}

// GoogleTest builds a new fixture for every test, so each writer starts in an empty folder. The
// data file map.tif is never created; the writers only derive names from it.
class ReplacingWrites : public ::testing::TestWithParam<Writer> {
protected:
    std::string Data() const { return (dir_.Path() / "map.tif").string(); }
    std::string Target() const { return (dir_.Path() / GetParam().file).string(); }
    testkit::TempDir dir_;
};

TEST_P(ReplacingWrites, AFailedStepLeavesTheEarlierFile) {
    // A well-formed profile, because the custom datums writer reads the earlier file before it
    // replaces it.
    const std::string earlier = "[Custom Datums]\nEarlier=none,\n";
    Write(Target(), earlier);
    const auto points = testkit::ForEachFileFailure([&] { return GetParam().write(Data()); }, {Target()});
    // An empty list would mean that no failing step was ever tried and the test had shown nothing.
    EXPECT_FALSE(points.empty());
}

TEST_P(ReplacingWrites, RefusesADirectoryFifoOrDeviceAndFollowsALink) {
    // All the obstacles take the same path in turn, so each must be removed before the next is
    // made.
    fs::create_directory(Target());
    EXPECT_FALSE(GetParam().write(Data()));
    EXPECT_TRUE(fs::is_directory(Target()));
    fs::remove(Target());

    // The profile of the custom datums is read before it is written, and a
    // FIFO is no file to read; the others write without reading.
    if (std::string(GetParam().name) != "CustomDatums") {
        // Opening a FIFO for writing normally blocks until a reader appears. A writer that does
        // not look first would hang here instead of returning false.
        ASSERT_EQ(::mkfifo(Target().c_str(), 0600), 0);
        EXPECT_FALSE(GetParam().write(Data()));
        EXPECT_TRUE(fs::is_fifo(Target()));
        fs::remove(Target());
    }

    if (fs::exists("/dev/null")) {
        // The link leads to a device, so following it must not turn into a write. The link itself
        // has to survive the refusal.
        fs::create_symlink("/dev/null", Target());
        EXPECT_FALSE(GetParam().write(Data()));
        EXPECT_TRUE(fs::is_symlink(Target()));
        fs::remove(Target());
    }

    const fs::path real = dir_.Path() / "real";
    Write(real.string(), "[Custom Datums]\n");
    fs::create_symlink(real, Target());
    ASSERT_TRUE(GetParam().write(Data()));
    // A rename straight over the target would leave a plain file where the link was. The link must
    // remain and the new text must arrive in the file behind it.
    EXPECT_TRUE(fs::is_symlink(Target()));
    EXPECT_NE(Read(real.string()), "[Custom Datums]\n");
}

INSTANTIATE_TEST_SUITE_P(Writers, ReplacingWrites, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProjLog, NumbersIgnoreTheHostLocale) {
    testkit::TempDir dir;
    const std::string log = (dir.Path() / "geoxform.log").string();
    ProjLogInit(true, log.c_str());
    ProjLogPrintf("%f %.3g\n", 1.5, 0.25);
    {
        testkit::DecimalCommaLocale comma;
        ASSERT_TRUE(comma.Ok()) << comma.Error();
        ProjLogPrintf("%f %.3g\n", 1.5, 0.25);
    }
    // Logging is switched off before the file is read back.
    ProjLogInit(false, nullptr);
    // A printf that obeyed the locale would give 1,500000 0,25 on the second line. The %.3g drops
    // trailing zeros, hence 0.25 and not 0.250.
    EXPECT_EQ(Read(log), "1.500000 0.25\n1.500000 0.25\n");
}

} // namespace
