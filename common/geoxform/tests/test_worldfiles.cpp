// World files and registration files beside a data file, and the line and
// token readers they share.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <geoxform/GeoTIFF.h>
#include <geoxform/Georef.h>
#include <testkit/Fixtures.h>
#include <testkit/ToolbaseHost.h>

#include "reffile/TextLine.h"

using namespace Geoxform;

namespace {

// Each test gets its own temporary folder through dir_, so files left by one test cannot be found
// by another. The tests keep the result of Path in a named string, because the library takes the
// c_str() pointer of it over several calls.
class WorldFiles : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return (dir_.Path() / name).string(); }
    // The stream is a temporary, so the text is flushed and the file closed at the end of the
    // statement, before a reader opens it.
    void Write(const char* name, const std::string& text) const { std::ofstream(Path(name)) << text; }
    std::string Read(const char* name) const {
        std::ifstream in(Path(name));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    testkit::TempDir dir_;
};

// Half-unit pixels with the corner at 440720, 3751320.25; E is negative because y falls as the
// rows go down. The memset leaves the control point fields zero, as only the coefficients count
// here.
GEOREF Known() {
    GEOREF g;
    std::memset(&g, 0, sizeof g);
    g.Method = GEOREF_KNOWN_COEFFICIENTS;
    g.A = 0.5;
    g.B = 0;
    g.C = 440720;
    g.D = 0;
    g.E = -0.5;
    g.F = 3751320.25;
    return g;
}

TEST_F(WorldFiles, WorldFileRoundTripsAndEndsWithoutLineBreak) {
    GEOREF g = Known();
    const std::string data = Path("map.tif");
    // Half a pixel is 0.25, so the expected lines hold 440720 + 0.25 = 440720.25 and 3751320.25 -
    // 0.25 = 3751320. B and D are both 0, so this text does not tell their order apart.
    ASSERT_TRUE(GeoxformWriteESRIWorld(data.c_str(), &g));
    // The file names the centre of the upper-left pixel, a quarter unit in
    // from the corner that C and F name.
    EXPECT_EQ(Read("map.tfw"), "0.5\n0\n0\n-0.5\n440720.25\n3751320\n");
    GEOREF back;
    unsigned flags = 0;
    ASSERT_TRUE(GeoxformReadESRIWorld(data.c_str(), &back, &flags));
    EXPECT_EQ(flags, 0x14u);
    // The unary plus makes a temporary, so the macro binds its reference to that and not to the
    // field itself.
    EXPECT_EQ(+back.Method, GEOREF_KNOWN_COEFFICIENTS);
    // Reading undoes the quarter-unit shift. These values are exact in binary, so plain equality
    // holds.
    EXPECT_EQ(+back.C, 440720);
    EXPECT_EQ(+back.F, 3751320.25);
    EXPECT_EQ(+back.E, -0.5);

    // Written by other programs without a last line break, and as .WLD.
    std::filesystem::remove(Path("map.tfw"));
    // The .tfw is removed first, so that the .WLD is the one world file left to find.
    Write("map.WLD", "0.5\n0\n0\n-0.5\n440720\n3751320.25");
    ASSERT_TRUE(GeoxformReadESRIWorld(data.c_str(), &back, &flags));
    EXPECT_EQ(flags, 0x14u);
    // Five of six numbers still make the call succeed. The caller has to look at the flags: 0x10
    // stays because a file is there, 0x04 is missing because it gave no coefficients, and Method
    // is 0.
    Write("map.WLD", "0.5\n0\n0\n-0.5\n440720\n");
    ASSERT_TRUE(GeoxformReadESRIWorld(data.c_str(), &back, &flags));
    EXPECT_EQ(flags, 0x10u);
    EXPECT_EQ(+back.Method, 0);
    std::filesystem::remove(Path("map.WLD"));
    // With no file at all the call also succeeds, and only the zero flags tell the difference.
    ASSERT_TRUE(GeoxformReadESRIWorld(data.c_str(), &back, &flags));
    EXPECT_EQ(flags, 0u);
}

TEST_F(WorldFiles, WorldNamesAndFits) {
    GEOREF g = Known();
    // A data file without an extension gets a W added to its name, and the reader finds it by the
    // same rule.
    const std::string plain = Path("map");
    ASSERT_TRUE(GeoxformWriteESRIWorld(plain.c_str(), &g));
    EXPECT_TRUE(std::filesystem::exists(Path("mapW")));
    unsigned flags = 0;
    // A null georeference is accepted when the caller wants just the flags.
    ASSERT_TRUE(GeoxformReadESRIWorld(plain.c_str(), nullptr, &flags));
    EXPECT_EQ(flags, 0x14u);

    // The three pairs fit x' = 5 + 2x and y' = 5 - 2y exactly. The centre of the first pixel is
    // then 5 + 1 = 6 and 5 - 1 = 4, the last two lines of fit.pgw.
    GEOREFPOINT s[3] = {{0, 0}, {10, 0}, {0, 10}}, t[3] = {{5, 5}, {25, 5}, {5, -15}};
    GEOREF controls;
    std::memset(&controls, 0, sizeof controls);
    controls.Method = GEOREF_AFFINE;
    controls.pSource = s;
    controls.pTarget = t;
    controls.nPoints = 3;
    const std::string fitted = Path("fit.png");
    ASSERT_TRUE(GeoxformWriteESRIWorld(fitted.c_str(), &controls));
    EXPECT_EQ(Read("fit.pgw"), "2\n0\n0\n-2\n6\n4\n");
    // Two points give four equations for the six affine coefficients. The call still answers true
    // but writes no file, so success does not prove that a world file exists.
    controls.nPoints = 2;
    const std::string few = Path("few.png");
    EXPECT_TRUE(GeoxformWriteESRIWorld(few.c_str(), &controls));
    EXPECT_FALSE(std::filesystem::exists(Path("few.pgw")));
    const std::string unwritable = Path("no/such/folder/map.tif");
    EXPECT_FALSE(GeoxformWriteESRIWorld(unwritable.c_str(), &g));

    // Made after the write that fails, so the one error counted below comes from the null path.
    testkit::CallerInstanceFixture host;
    EXPECT_FALSE(GeoxformReadESRIWorld(nullptr, nullptr, &flags));
    ASSERT_EQ(host.Errors().Calls().size(), 1u);
    EXPECT_EQ(host.Errors().Calls()[0].messageId, 20205);
}

// Known coefficients are written as four control points at the corners of a 100 by 100 pixel
// square: 440720 + 0.5 * 100 = 440770 and 3751320.25 - 50 = 3751270.25. Reading gives those points
// back with a Helmert method, so the kind of georeference changes on the way.
TEST_F(WorldFiles, RegistrationFileRoundTrips) {
    GEOREF g = Known();
    const std::string data = Path("scan.bmp");
    ASSERT_TRUE(GeoxformWriteBlueMarbleRSF(data.c_str(), &g));
    EXPECT_EQ(Read("scan.RSF"), "2 4\n"
                                "\"Point 0\" 0 0 0.0 440720 3751320.25 0.0 1\n"
                                "\"Point 1\" 100 0 0.0 440770 3751320.25 0.0 1\n"
                                "\"Point 2\" 100 100 0.0 440770 3751270.25 0.0 1\n"
                                "\"Point 3\" 0 100 0.0 440720 3751270.25 0.0 1\n");
    GEOREF back;
    unsigned flags = 0;
    ASSERT_TRUE(GeoxformReadBlueMarbleRSF(data.c_str(), &back, &flags));
    EXPECT_EQ(flags, 0x18u);
    EXPECT_EQ(+back.Method, GEOREF_HELMERT);
    ASSERT_EQ(+back.nPoints, 4);
    EXPECT_EQ(back.pSource[2].x, 100);
    EXPECT_EQ(back.pTarget[2].y, 3751270.25);
    // Frees the point arrays that the reader attached to the result, so it has to follow the last
    // look at pSource and pTarget.
    RefFreeControls(&back);
}

TEST_F(WorldFiles, RegistrationFileOddContents) {
    const std::string data = Path("scan.bmp");
    // Left uninitialised, so the null pSource expected below must have been set by the reader.
    GEOREF back;
    unsigned flags = 0;
    Write("scan.RSF", "2 0\n");
    ASSERT_TRUE(GeoxformReadBlueMarbleRSF(data.c_str(), &back, &flags));
    EXPECT_EQ(flags, 0x10u);
    EXPECT_TRUE(back.pSource == nullptr);

    // The header promises two points and one follows. The point that was read is dropped too, and
    // nPoints is 0 instead of 1.
    Write("scan.RSF", "2 2\n\"Corner one\" 1 2 0 3 4 0 1\n");
    ASSERT_TRUE(GeoxformReadBlueMarbleRSF(data.c_str(), &back, &flags));
    EXPECT_EQ(flags, 0x10u);
    EXPECT_EQ(+back.nPoints, 0);

    // A quoted name with a blank counts as one token, and the last line needs no line break.
    Write("scan.RSF", "2 1\n\"Corner one\" 1 2 0 3 4 0 1");
    ASSERT_TRUE(GeoxformReadBlueMarbleRSF(data.c_str(), &back, &flags));
    EXPECT_EQ(flags, 0x18u);
    EXPECT_EQ(back.pSource[0].x, 1);
    EXPECT_EQ(back.pTarget[0].y, 4);
    RefFreeControls(&back);

    // Unlike the short file above, a huge count makes the call itself fail and report an error.
    Write("scan.RSF", "2 99999999\n");
    testkit::CallerInstanceFixture host;
    EXPECT_FALSE(GeoxformReadBlueMarbleRSF(data.c_str(), &back, &flags));
    EXPECT_EQ(host.Errors().Calls().at(0).messageId, 20201);
}

TEST(TextLine, TokensAndLines) {
    char token[8];
    // The limit of 4 leaves out the terminator, so a buffer needs one byte more. Quotes of either
    // kind are removed. A token that is too long is not lost: the next call goes on where the last
    // one stopped, so "long-token" gives "long" and then "-tok".
    const char* p = NextToken("  \"a b\" 'c'  long-token", token, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(token, "a b");
    p = NextToken(p, token, 4);
    EXPECT_STREQ(token, "c");
    p = NextToken(p, token, 4);
    EXPECT_STREQ(token, "long");
    p = NextToken(p, token, 4);
    EXPECT_STREQ(token, "-tok");
    EXPECT_EQ(NextToken("   ", token, 4), nullptr);
    EXPECT_EQ(NextToken("x", token, 0), nullptr);

    FILE* f = std::tmpfile();
    // Covers a CR LF ending, a line longer than the limit and a last line without a break. "cdefg"
    // comes as "cdef" and "g", and the break after "g" makes no extra empty line.
    std::fputs("ab\r\ncdefg\nlast", f);
    std::rewind(f);
    char line[5];
    EXPECT_EQ(ReadLine(f, line, 4), 1);
    EXPECT_STREQ(line, "ab");
    EXPECT_EQ(ReadLine(f, line, 4), 1);
    EXPECT_STREQ(line, "cdef");
    EXPECT_EQ(ReadLine(f, line, 4), 1);
    EXPECT_STREQ(line, "g");
    EXPECT_EQ(ReadLine(f, line, 4), 1);
    EXPECT_STREQ(line, "last");
    EXPECT_EQ(ReadLine(f, line, 4), 0);
    std::fclose(f);
}

} // namespace

// The world file GDAL writes beside a GeoTIFF (make_crs_fixtures.sh) places
// the image where the GeoTIFF's own tie point does.
TEST(WorldFilesOfOthers, GdalWorldFileAgreesWithTheGeoTIFF) {
    const std::string tiff = testkit::DataPath("geotiff/utm11.tif").string();
    const std::string beside = testkit::DataPath("geotiff/utm11_gdal.tif").string();
    GEOREF world{}, keys{};
    unsigned worldFlags = 0, keyFlags = 0;
    // The world file holds pixel centres, so the corners agree only if the reader shifts them back
    // by half a pixel. The flags are checked first, since a missing file would also return true.
    ASSERT_TRUE(GeoxformReadESRIWorld(beside.c_str(), &world, &worldFlags));
    ASSERT_EQ(worldFlags, 0x14u);
    ASSERT_TRUE(GeoxformGetGeoTIFF(tiff.c_str(), nullptr, nullptr, nullptr, &keys, &keyFlags));
    EXPECT_EQ(world.C, keys.C);
    EXPECT_EQ(world.F, keys.F);
    EXPECT_EQ(world.A, keys.A);
    EXPECT_EQ(world.E, keys.E);
}
