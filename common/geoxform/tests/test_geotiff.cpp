/*
 * Checks how georeferencing is read from TIFF files and how it is written as GeoTIFF tags. Reading
 * tests call GeoxformGetGeoTIFF on a stored file or on a small TIFF saved moments before; writing
 * tests let GeoxformBuildGeoTIFFTags fill a tag list and then look into its key directory and
 * arrays of doubles. Round trips join the two: build, save, read back, compare. Other tests call
 * the code tables and the key container directly.
 */
#include <geoxform/GeoTIFF.h>

#include <toolbase/BitLib.h>

#include <testkit/ToolbaseHost.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

using namespace Geoxform;

namespace {

std::string Fixture(const std::string& name) {
    return testkit::DataPath("geotiff/" + name).string();
}

// Holds the outcome of one read, preset to values that mean nothing was found. The reader may
// allocate control points in georef, and the destructor releases them, also when a failed ASSERT
// leaves the test early. A copy would release the same points twice, so pass it by reference.
struct GeoRead {
    bool ok = false;
    unsigned flags = 0;
    PROJDATA proj{};
    DatumType datum = DATUM_TYPE_NONE;
    DATUM2WGS84 params{};
    GEOREF georef{};
    ~GeoRead() { RefFreeControls(&georef); }
};

void Read(const std::string& path, GeoRead& r) {
    r.ok = GeoxformGetGeoTIFF(path.c_str(), &r.proj, &r.datum, &r.params, &r.georef, &r.flags);
}

// The shorts of the key directory in a tag list.
std::vector<uint16_t> Directory(const HVBitmapTagList& list) {
    for (unsigned i = 0; i < list.GetNumItems(); ++i)
        if (list.GetTagID(i) == kTagGeoKeyDirectory) {
            const HVBitmapTag* t = list.GetTagPtr(i);
            std::vector<uint16_t> d(t->GetItemCount());
            // Two bytes an item, so the tag must hold shorts; its type is not checked here.
            std::memcpy(d.data(), t->GetDataPtr(), 2 * d.size());
            return d;
        }
    return {};
}

// Copies the first tag with this id, eight bytes an item, so it suits tags of doubles. A missing
// tag gives an empty vector.
std::vector<double> Doubles(const HVBitmapTagList& list, int id) {
    for (unsigned i = 0; i < list.GetNumItems(); ++i)
        if (list.GetTagID(i) == id) {
            const HVBitmapTag* t = list.GetTagPtr(i);
            std::vector<double> d(t->GetItemCount());
            std::memcpy(d.data(), t->GetDataPtr(), 8 * d.size());
            return d;
        }
    return {};
}

// Key id -> its short value (or -location for others), from a directory.
std::vector<std::pair<int, int>> Keys(const std::vector<uint16_t>& d) {
    std::vector<std::pair<int, int>> keys;
    // The first four shorts are the header; after it come entries of id, location, count and
    // value. For 1, 1, 2, 1, 1024, 0, 1, 1 the loop runs once, at i = 4, and yields 1024 -> 1. The
    // bound i + 4 <= size drops an incomplete last entry.
    for (size_t i = 4; i + 4 <= d.size(); i += 4)
        keys.push_back({d[i], d[i + 1] == 0 ? d[i + 3] : -int(d[i + 1])});
    return keys;
}

int KeyValue(const std::vector<uint16_t>& d, int key) {
    for (auto [k, v] : Keys(d))
        if (k == key)
            return v;
    // Marks an absent key. Keys yields values from -65535 to 65535, so this number cannot be
    // mistaken for one.
    return -1000000;
}

// A UTM record in metres. The false origin stays 0, because the UTM type implies one and the
// library supplies it.
PROJDATA Utm(double lon0, bool south) {
    PROJDATA p{};
    p.Type = PROJ_UTM;
    p.Lon0 = lon0;
    p.bSouth = south;
    p.Scale = 1;
    p.K0 = 0.9996;
    p.Ellipsoid = 47;
    return p;
}

// x = a * column + b * row + c and y = d * column + e * row + f. With 30, 0, 500000, 0, -30,
// 4000000 the pixel corner at column 10, row 20 lies at 500300, 3999400. No control points are
// allocated, so there is nothing to release.
GEOREF Coefficients(double a, double b, double c, double d, double e, double f) {
    GEOREF g{};
    g.Method = GEOREF_KNOWN_COEFFICIENTS;
    g.A = a, g.B = b, g.C = c, g.D = d, g.E = e, g.F = f;
    return g;
}

} // namespace

class GeoTIFFTest : public ::testing::Test {
protected:
    // Writes a small TIFF carrying the list's tags.
    std::string Save(HVBitmapTagList& list, const std::string& name) {
        HVBitLib lib;
        HVBitLib::HIMAGE h = 0;
        lib.Create(&h, 4, 3, 8, nullptr);
        const std::string path = (caller_.Dir().Path() / name).string();
        // EXPECT rather than ASSERT: ASSERT returns without a value, which a function returning a
        // string cannot do, and the image has to be freed even when saving fails.
        EXPECT_EQ(lib.SaveToFile(path.c_str(), h, HVBitLib::FORMAT_TIF, &list), HVBitLib::BL_OK);
        lib.FreeImage(h);
        return path;
    }

    testkit::CallerInstanceFixture caller_;
};

TEST_F(GeoTIFFTest, GdalUtmFileReadsItsCodeAndCoefficients) {
    GeoRead r;
    Read(Fixture("utm11.tif"), r);
    ASSERT_TRUE(r.ok);
    // 0x14 comes with coefficients alone, 0x1 is added for the projection and 0x2 for the datum,
    // as the other tests show.
    EXPECT_EQ(r.flags, 0x17u);
    // The unary plus hands over a copy. The record is packed (one 4-byte field sits at offset
    // 101), while EXPECT_EQ takes its arguments by reference, which needs aligned objects.
    EXPECT_EQ(+r.proj.Type, PROJ_UTM);
    EXPECT_EQ(+r.proj.Lon0, -117);
    EXPECT_FALSE(r.proj.bSouth);
    EXPECT_EQ(+r.proj.Ellipsoid, 47);
    EXPECT_EQ(r.datum, 3);
    EXPECT_EQ(+r.georef.Method, GEOREF_KNOWN_COEFFICIENTS);
    EXPECT_EQ(+r.georef.A, 30);
    EXPECT_EQ(+r.georef.E, -30);
    EXPECT_EQ(+r.georef.C, 500000);
    EXPECT_EQ(+r.georef.F, 4000000);
}

TEST_F(GeoTIFFTest, RotationComesFromTheTransformationMatrix) {
    GeoRead r;
    Read(Fixture("rotated.tif"), r);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.flags & REF_READ_COEFFICIENTS);
    EXPECT_EQ(+r.georef.Method, GEOREF_KNOWN_COEFFICIENTS);
    const double expected[6] = {8, 2.5, 1000, 1.5, -9, 5000};
    const double got[6] = {r.georef.A, r.georef.B, r.georef.C, r.georef.D, r.georef.E, r.georef.F};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
    EXPECT_EQ(+r.proj.Lon0, 15) << "EPSG:32633";
}

// C and F describe the raster's corner, so a tie point elsewhere has to be carried back by its
// pixel distance times the pixel size. With a size of 2, for instance, x = 110 at column 5 gives C
// = 110 - 5 * 2 = 100.
TEST_F(GeoTIFFTest, SouthernZoneAndTiePointOffRasterOrigin) {
    GeoRead r;
    Read(Fixture("utm33s_corner.tif"), r);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(+r.proj.Lon0, 15);
    EXPECT_TRUE(r.proj.bSouth);
    EXPECT_EQ(+r.georef.C, 100);
    EXPECT_EQ(+r.georef.F, 200);
    EXPECT_EQ(+r.georef.A, 2);
}

// Of the values checked here only the false origin is a length, so the conversion from feet
// touches xOrg and yOrg and leaves the parallels and meridian, which are degrees, as they are.
TEST_F(GeoTIFFTest, UserDefinedConicInFeetIsConvertedToMetres) {
    GeoRead r;
    Read(Fixture("lcc_feet.tif"), r);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.flags & REF_READ_PROJECTION);
    EXPECT_EQ(+r.proj.Type, PROJ_LAMBERT_CONFORMAL);
    EXPECT_EQ(+r.proj.Lat1, 33);
    EXPECT_EQ(+r.proj.Lat2, 45);
    EXPECT_EQ(+r.proj.Lon0, -96);
    EXPECT_EQ(+r.proj.Lat0, 23);
    EXPECT_NEAR(+r.proj.xOrg, 3000000, 1e-3) << "the file holds feet to 8 digits";
    EXPECT_NEAR(+r.proj.yOrg, 1000000, 1e-3);
    // NAD83 by its geographic system's code, and its ellipsoid with it.
    EXPECT_EQ(r.datum, 1);
    EXPECT_EQ(+r.proj.Ellipsoid, 3);
}

TEST_F(GeoTIFFTest, MissingOrForeignFilesReadNothing) {
    GeoRead missing, png;
    Read((caller_.Dir().Path() / "none.tif").string(), missing);
    // A file that does not exist is a successful read of nothing, so callers must look at the
    // flags and not just at the return value.
    EXPECT_TRUE(missing.ok);
    EXPECT_EQ(missing.flags, 0u);
    unsigned flags = 1;
    EXPECT_FALSE(GeoxformGetGeoTIFF("", nullptr, nullptr, nullptr, nullptr, &flags));
    EXPECT_FALSE(
        GeoxformGetGeoTIFF(Fixture("utm11.tif").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(GeoTIFFTest, CodesGiveProjectionAndDatum) {
    PROJDATA p{};
    DatumType d = 0;
    ASSERT_TRUE(GeoTIFFCoordSysCodeToProjectionAndDatum(32611, &p, &d, nullptr));
    EXPECT_EQ(+p.Type, PROJ_UTM);
    EXPECT_EQ(+p.Lon0, -117);
    EXPECT_EQ(d, 3);
    ASSERT_TRUE(GeoTIFFCoordSysCodeToProjectionAndDatum(32733, &p, &d, nullptr));
    EXPECT_EQ(+p.Lon0, 15);
    EXPECT_TRUE(p.bSouth);
    ASSERT_TRUE(GeoTIFFCoordSysCodeToProjectionAndDatum(26711, &p, &d, nullptr));
    EXPECT_EQ(+p.Ellipsoid, 15);
    EXPECT_EQ(d, 2);
    EXPECT_FALSE(GeoTIFFCoordSysCodeToProjectionAndDatum(32767, &p, &d, nullptr));
    EXPECT_FALSE(GeoTIFFCoordSysCodeToProjectionAndDatum(0, &p, &d, nullptr));
}

TEST(GeoKeys, KeysStaySortedAndTextIsBarSeparated) {
    GeoKeys keys;
    // Keys go in as 3072, 1024, 3082, 3073, 1026 to show that the container sorts them itself,
    // whatever the order of adding.
    EXPECT_EQ(keys.AddKey(3072, 32611), 1);
    EXPECT_EQ(keys.AddKey(1024, 1), 1);
    EXPECT_TRUE(keys.AddDoubleKey(3082, 500000));
    EXPECT_TRUE(keys.AddAsciiKey(3073, "first"));
    EXPECT_TRUE(keys.AddAsciiKey(1026, "second"));
    ASSERT_EQ(keys.GetEntryCount(), 6);
    const unsigned short* e = keys.Entries();
    EXPECT_EQ(e[3], 5);
    std::vector<int> order;
    for (int i = 1; i < 6; ++i)
        order.push_back(e[4 * i]);
    EXPECT_EQ(order, (std::vector<int>{1024, 1026, 3072, 3073, 3082}));
    // Text is kept in the order of adding, not of the keys: 3073 came before 1026.
    EXPECT_STREQ(keys.Text(), "first|second");
    EXPECT_EQ(std::string(keys.GetAscii(keys.FindKey(1026)), 6), "second");
    EXPECT_EQ(keys.GetLocation(keys.FindKey(3082)), 1);
    EXPECT_EQ(keys.GetDouble(keys.FindKey(3082), 0), 500000);
    // The key holds one double, so index 1 is past its end and gives DBL_MAX; asking a key of
    // doubles for a short gives -1.
    EXPECT_EQ(keys.GetDouble(keys.FindKey(3082), 1), DBL_MAX);
    EXPECT_EQ(keys.GetShort(keys.FindKey(3082)), -1);
    EXPECT_EQ(keys.GetLocation(99), 3);
    EXPECT_TRUE(keys.RenameKey(1024, 1025));
    EXPECT_FALSE(keys.RenameKey(4000, 1));
}

TEST(GeoTIFFTables, UnitsAndTransformations) {
    EXPECT_EQ(GeoTIFFLinearUnitCode(3.280839895013123), 9002);
    EXPECT_EQ(GeoTIFFLinearUnitCode(1), 0);
    // The two tables are not inverse to each other. Code 23 reads as PROJ_ROBINSON_STERLING though
    // PROJ_ROBINSON is written as 23, and Gauss-Kruger is written with the transverse Mercator's
    // code 1, so a type can change on its way through a file.
    EXPECT_EQ(GeoTIFFCoordTransToProjType(23), PROJ_ROBINSON_STERLING);
    EXPECT_EQ(GeoTIFFProjTypeToCoordTrans(PROJ_ROBINSON), 23);
    EXPECT_EQ(GeoTIFFProjTypeToCoordTrans(PROJ_GAUSS_KRUGER), 1);
    EXPECT_EQ(GeoTIFFCoordTransToProjType(2), PROJ_UNPROJECTED);
}

TEST_F(GeoTIFFTest, NothingToWriteLeavesTheList) {
    HVBitmapTagList list;
    EXPECT_TRUE(GeoxformBuildGeoTIFFTags(list, nullptr, DATUM_TYPE_NONE, nullptr, nullptr));
    EXPECT_EQ(list.GetNumItems(), 0u);
}

TEST_F(GeoTIFFTest, CoefficientsWriteScaleAndTiePointOrTheMatrix) {
    HVBitmapTagList list;
    GEOREF g = Coefficients(30, 0, 500000, 0, -30, 4000000);
    ASSERT_TRUE(GeoxformBuildGeoTIFFTags(list, nullptr, DATUM_TYPE_NONE, nullptr, &g));
    // The scale tag holds sizes without sign, so E = -30 becomes 30; the tie point puts raster 0,
    // 0, 0 at C, F, 0.
    EXPECT_EQ(Doubles(list, kTagModelPixelScale), (std::vector<double>{30, 30, 0}));
    EXPECT_EQ(Doubles(list, kTagModelTiepoint), (std::vector<double>{0, 0, 0, 500000, 4000000, 0}));
    GeoRead r;
    Read(Save(list, "coefficients.tif"), r);
    EXPECT_EQ(r.flags, 0x14u);
    EXPECT_EQ(+r.georef.C, 500000);
    EXPECT_EQ(+r.georef.E, -30);

    HVBitmapTagList rotated;
    GEOREF b = Coefficients(30, 0.5, 1, 0, -30, 2);
    ASSERT_TRUE(GeoxformBuildGeoTIFFTags(rotated, nullptr, DATUM_TYPE_NONE, nullptr, &b));
    // B = 0.5 rules out scale and tie point, so the matrix is the single tag. It is 4 by 4, row by
    // row: index 1 is B, index 15 the closing 1.
    ASSERT_EQ(rotated.GetNumItems(), 1u);
    const std::vector<double> m = Doubles(rotated, kTagModelTransformation);
    ASSERT_EQ(m.size(), 16u);
    EXPECT_EQ(m[1], 0.5);
    EXPECT_EQ(m[15], 1);
}

TEST_F(GeoTIFFTest, ControlPointsWriteTiePointsAndTheirScale) {
    GEOREF g{};
    ASSERT_TRUE(RefAllocControls(&g, 3));
    g.Method = GEOREF_AFFINE;
    g.pSource[0] = {0, 0}, g.pTarget[0] = {1000, 9000};
    g.pSource[1] = {100, 0}, g.pTarget[1] = {4000, 9000};
    g.pSource[2] = {100, 100}, g.pTarget[2] = {4000, 6000};
    HVBitmapTagList list;
    ASSERT_TRUE(GeoxformBuildGeoTIFFTags(list, nullptr, DATUM_TYPE_NONE, nullptr, &g));
    EXPECT_EQ(Doubles(list, kTagModelTiepoint).size(), 18u);
    // x grows by 4000 - 1000 = 3000 over 100 columns and y falls by 9000 - 6000 = 3000 over 100
    // rows: 30 a pixel in both.
    EXPECT_EQ(Doubles(list, kTagModelPixelScale), (std::vector<double>{30, 30, 0}));
    // One source x for every point: no scale follows.
    for (int i = 0; i < 3; ++i)
        g.pSource[i].x = 5;
    HVBitmapTagList bad;
    caller_.Errors().Clear();
    // The call fails over the scale, after the tie points went into the list, so a false result
    // does not mean that the list is untouched.
    EXPECT_FALSE(GeoxformBuildGeoTIFFTags(bad, nullptr, DATUM_TYPE_NONE, nullptr, &g));
    EXPECT_EQ(bad.GetNumItems(), 1u) << "the tie points merged before stay";
    ASSERT_EQ(caller_.Errors().Calls().size(), 1u);
    EXPECT_EQ(caller_.Errors().Calls()[0].messageId, 20200);
    RefFreeControls(&g);
}

TEST_F(GeoTIFFTest, UtmWithACodeWritesTheCodeAndReadsBack) {
    PROJDATA p = Utm(-117, false);
    DATUM2WGS84 params{};
    ASSERT_TRUE(DatGetDatumParams(3, &params));
    GEOREF g = Coefficients(30, 0, 500000, 0, -30, 4000000);
    HVBitmapTagList list;
    ASSERT_TRUE(GeoxformBuildGeoTIFFTags(list, &p, 3, &params, &g));
    const std::vector<uint16_t> d = Directory(list);
    ASSERT_GE(d.size(), 4u);
    EXPECT_EQ((std::vector<uint16_t>(d.begin(), d.begin() + 3)), (std::vector<uint16_t>{1, 1, 2}));
    EXPECT_EQ(KeyValue(d, 1025), 1);
    EXPECT_EQ(KeyValue(d, 1024), 1);
    // 32600 plus zone 11; the southern twin below gets 32700 + 11 = 32711.
    EXPECT_EQ(KeyValue(d, 3072), 32611);
    // The unit is written as user-defined with its size among the doubles (3077), even for plain
    // metres.
    EXPECT_EQ(KeyValue(d, 3076), 32767);
    EXPECT_EQ(KeyValue(d, 3077), -kTagGeoDoubleParams);
    EXPECT_EQ(KeyValue(d, 2056), 7030);
    EXPECT_EQ(KeyValue(d, 3073), -kTagGeoAsciiParams);
    EXPECT_EQ(KeyValue(d, 2054), -1000000) << "a decided coordinate system writes no angular unit";
    GeoRead r;
    Read(Save(list, "utm.tif"), r);
    EXPECT_EQ(r.flags, 0x17u);
    EXPECT_EQ(+r.proj.Type, PROJ_UTM);
    EXPECT_EQ(+r.proj.Lon0, -117);
    EXPECT_EQ(r.datum, 3);

    PROJDATA south = Utm(-117, true);
    HVBitmapTagList southList;
    ASSERT_TRUE(GeoxformBuildGeoTIFFTags(southList, &south, 3, &params, nullptr));
    EXPECT_EQ(KeyValue(Directory(southList), 3072), 32711);
}

TEST_F(GeoTIFFTest, UtmOnADatumWithoutBaseBecomesTransverseMercator) {
    // Datum 7 leads to no projected code, so the UTM is written out in full as a transverse
    // Mercator. The false origin that the type only implied, 500000 and 10000000 for a southern
    // zone, must then appear in the file, or the read would place points elsewhere.
    PROJDATA p = Utm(-117, true);
    DATUM2WGS84 params{};
    DatGetDatumParams(7, &params);
    HVBitmapTagList list;
    ASSERT_TRUE(GeoxformBuildGeoTIFFTags(list, &p, 7, &params, nullptr));
    const std::vector<uint16_t> d = Directory(list);
    EXPECT_EQ(KeyValue(d, 3074), 32767);
    EXPECT_EQ(KeyValue(d, 3075), 1);
    EXPECT_EQ(KeyValue(d, 3072), -1000000);
    GeoRead r;
    Read(Save(list, "tm.tif"), r);
    EXPECT_EQ(+r.proj.Type, PROJ_TRANSVERSE_MERCATOR);
    EXPECT_EQ(+r.proj.xOrg, 500000);
    EXPECT_EQ(+r.proj.yOrg, 10000000);
    EXPECT_EQ(+r.proj.Lon0, -117);
}

TEST_F(GeoTIFFTest, DatumWithoutProjection) {
    DATUM2WGS84 params{};
    ASSERT_TRUE(DatGetDatumParams(3, &params));
    HVBitmapTagList none;
    ASSERT_TRUE(GeoxformBuildGeoTIFFTags(none, nullptr, 3, &params, nullptr));
    EXPECT_EQ(KeyValue(Directory(none), 2054), 9102);
    // Longitude and latitude on a datum: a geographic model, named by the
    // datum's geographic system.
    PROJDATA unprojected{};
    // A zeroed record has type 0, longitude and latitude. That differs from passing no record: the
    // writer now names a model and a system.
    HVBitmapTagList list;
    ASSERT_TRUE(GeoxformBuildGeoTIFFTags(list, &unprojected, 3, &params, nullptr));
    const std::vector<uint16_t> d = Directory(list);
    EXPECT_EQ(KeyValue(d, 1024), 2);
    EXPECT_EQ(KeyValue(d, 2048), 4326);
    EXPECT_EQ(KeyValue(d, 2054), 9102);
    EXPECT_EQ(KeyValue(d, 2056), 7030);
}

// The projection works in metres and writes the file's unit through its
// Scale; the tie points stay in that unit.
TEST_F(GeoTIFFTest, FeetAndUserDefinedUnitSizeGiveMetres) {
    // First round: the unit by its code, 9002. Second round: 32767 with the size, 0.3048 m, in key
    // 3077.
    for (bool sized : {false, true}) {
        GeoKeys keys;
        keys.AddKey(1024, 1);
        keys.AddKey(3072, 32767);
        keys.AddKey(3075, 1);
        keys.AddKey(3076, sized ? 32767 : 9002);
        if (sized)
            keys.AddDoubleKey(3077, 0.3048);
        // 3280.839895013123 ft * 0.3048 = 1000 m.
        keys.AddDoubleKey(3082, 3280.839895013123);
        HVBitmapTagList list;
        ASSERT_TRUE(keys.WriteTags(list));
        GEOREF g{};
        ASSERT_TRUE(RefAllocControls(&g, 2));
        g.Method = GEOREF_HELMERT;
        g.pSource[0] = {0, 0}, g.pTarget[0] = {0, 0};
        g.pSource[1] = {10, 10}, g.pTarget[1] = {3280.839895013123, 3280.839895013123};
        ASSERT_TRUE(GeoxformBuildGeoTIFFTags(list, nullptr, DATUM_TYPE_NONE, nullptr, &g));
        RefFreeControls(&g);
        GeoRead r;
        Read(Save(list, "feet.tif"), r);
        const double expected = sized ? 3280.839895013123 * 0.3048 : 1000;
        EXPECT_NEAR(+r.proj.xOrg, expected, 1e-9) << sized;
        EXPECT_NEAR(+r.proj.Scale, sized ? 1 / 0.3048 : 3.280839895013123, 1e-12);
        ASSERT_EQ(+r.georef.nPoints, 2);
        EXPECT_EQ(+r.georef.pTarget[1].x, 3280.839895013123);
        EXPECT_EQ(+r.georef.Method, GEOREF_HELMERT);
    }
}

TEST_F(GeoTIFFTest, KeyPointingPastTheDoublesEndsTheReading) {
    HVBitmapTagList list;
    // The header announces two keys. The second, 3082, points at index 5 of the doubles, but the
    // list has no tag of key doubles.
    const uint16_t dir[] = {1, 1, 2, 2, 1024, 0, 1, 1, 3082, kTagGeoDoubleParams, 1, 5};
    HVBitmapTag tag(HVBitmapTag::TAG_SHORT, 12);
    std::memcpy(tag.GetDataPtr(), dir, sizeof dir);
    list.MergeTag(tag, kTagGeoKeyDirectory);
    GEOREF g = Coefficients(2, 0, 10, 0, -2, 20);
    ASSERT_TRUE(GeoxformBuildGeoTIFFTags(list, nullptr, DATUM_TYPE_NONE, nullptr, &g));
    GeoRead r;
    Read(Save(list, "past.tif"), r);
    EXPECT_TRUE(r.ok);
    // The bad key costs the projection and datum but not the placement, which comes from other
    // tags.
    EXPECT_EQ(r.flags, 0x14u);
    EXPECT_EQ(+r.georef.Method, GEOREF_KNOWN_COEFFICIENTS);
}

// Codes are shorts, but a key may place its value among the double
// parameters: one far beyond any code names none.
TEST_F(GeoTIFFTest, CodeKeysAmongTheDoublesBeyondAnyCodeNameNone) {
    HVBitmapTagList list;
    const uint16_t dir[] = {1,    1,
                            2,    5,
                            1024, 0,
                            1,    1,
                            3072, kTagGeoDoubleParams,
                            1,    0,
                            2056, kTagGeoDoubleParams,
                            1,    1,
                            3075, kTagGeoDoubleParams,
                            1,    2,
                            2050, kTagGeoDoubleParams,
                            1,    3};
    HVBitmapTag keys(HVBitmapTag::TAG_SHORT, std::size(dir));
    std::memcpy(keys.GetDataPtr(), dir, sizeof dir);
    list.MergeTag(keys, kTagGeoKeyDirectory);
    // Each value lies outside a 32-bit int: 3e9 is above 2147483647 and the last is one below
    // -2147483648. Converting such a double to int is undefined in C++, so the range has to be
    // tested before the conversion.
    const double values[] = {1e300, -1.0749e278, 3e9, -2147483649.0};
    HVBitmapTag doubles(HVBitmapTag::TAG_DOUBLE, std::size(values));
    std::memcpy(doubles.GetDataPtr(), values, sizeof values);
    list.MergeTag(doubles, kTagGeoDoubleParams);
    GEOREF g = Coefficients(2, 0, 10, 0, -2, 20);
    ASSERT_TRUE(GeoxformBuildGeoTIFFTags(list, nullptr, DATUM_TYPE_NONE, nullptr, &g));
    GeoRead r;
    Read(Save(list, "codes.tif"), r);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.datum, DATUM_TYPE_NONE);
    EXPECT_EQ(r.flags, 0x14u) << "the coefficients only";
}

// A UTM longitude of many turns still names the zone of its place.
TEST_F(GeoTIFFTest, UtmZoneOfALongitudeOfManyTurns) {
    DATUM2WGS84 params{};
    ASSERT_TRUE(DatGetDatumParams(3, &params));
    // Both wrap to -117, zone (-117 + 183) / 6 = 11. The second, -3600000117, does not fit a
    // 32-bit int, so it cannot be reduced through one.
    for (double lon0 : {-117.0 + 360 * 1e6, -117.0 - 360 * 1e7}) {
        PROJDATA p = Utm(lon0, false);
        HVBitmapTagList list;
        ASSERT_TRUE(GeoxformBuildGeoTIFFTags(list, &p, 3, &params, nullptr));
        EXPECT_EQ(KeyValue(Directory(list), 3072), 32611) << lon0;
    }
}

TEST_F(GeoTIFFTest, DiscardEmptiesTheList) {
    HVBitmapTagList list;
    // 305 is not one of the GeoTIFF tags, yet it goes too: the call clears the whole list.
    list.MergeTag(HVBitmapTag(HVBitmapTag::TAG_SHORT, 1), 305);
    GeoxformDiscardGeoTIFFTags(list);
    EXPECT_EQ(list.GetNumItems(), 0u);
}

// GeoTIFFs that gdal_translate wrote (make_crs_fixtures.sh): each reads as
// its coordinate system with the corner gdalinfo gives, in the file's unit,
// and writes back under the code it came with.
struct CrsCase {
    const char* file;
    int type;
    double lon0;
    bool south;
    DatumType datum;
    int ellipsoid;
    double scale;   // units per metre
    double c, f;    // the image's upper-left corner
    int key, code;  // the key that names the system on writing, and its value
};

// Zone 60 gives 6 * 60 - 183 = 177. The scale of ca5_feet.tif is close to 39.37 / 12, US survey
// feet per metre, and its corner is in those feet.
const CrsCase kCrsCases[] = {
    {"geo4326.tif", PROJ_UNPROJECTED, 0, false, 3, 47, 1, -120, 40, 2048, 4326},
    {"geo4269.tif", PROJ_UNPROJECTED, 0, false, 1, 3, 1, -100, 35, 2048, 4269},
    {"geo4267.tif", PROJ_UNPROJECTED, 0, false, 2, 15, 1, -90, 30, 2048, 4267},
    {"albers5070.tif", PROJ_ALBERS, -96, false, 1, 3, 1, 1000000, 2000000, 3072, 5070},
    {"bng27700.tif", PROJ_TRANSVERSE_MERCATOR, -2, false, 157, 5, 1, 400000, 300000, 3072, 27700},
    {"sirgas31985.tif", PROJ_UTM, -33, true, DATUM_TYPE_NONE, 3, 1, 500000, 9000000, 3072, 31985},
    {"utm60n.tif", PROJ_UTM, 177, false, 3, 47, 1, 300000, 5000000, 3072, 32660},
    {"utm60s.tif", PROJ_UTM, 177, true, 3, 47, 1, 300000, 5000000, 3072, 32760},
    {"ca5_feet.tif", PROJ_STATE_PLANE_1983, 0, false, 1, 3, 3.2808333333464565, 6400000, 1900000, 3072, 2229},
    {"point32611.tif", PROJ_UTM, -117, false, 3, 47, 1, 500000, 4000000, 3072, 32611},
};

TEST_F(GeoTIFFTest, GdalCoordinateSystemsReadAndWriteBackWhole) {
    for (const CrsCase& c : kCrsCases) {
        SCOPED_TRACE(c.file);
        GeoRead r;
        Read(Fixture(c.file), r);
        ASSERT_TRUE(r.ok);
        // The mask drops flags outside the three parts under test; without a datum 0x17 loses its
        // 0x2.
        EXPECT_EQ(r.flags & 0x17u, c.datum == DATUM_TYPE_NONE ? 0x15u : 0x17u);
        EXPECT_EQ(+r.proj.Type, c.type);
        if (c.type != PROJ_STATE_PLANE_1983 && c.type != PROJ_UNPROJECTED) {
            EXPECT_EQ(+r.proj.Lon0, c.lon0);
        }
        EXPECT_EQ(r.proj.bSouth, c.south);
        EXPECT_EQ(r.datum, c.datum);
        EXPECT_EQ(+r.proj.Ellipsoid, c.ellipsoid);
        EXPECT_NEAR(+r.proj.Scale, c.scale, 1e-12);
        EXPECT_NEAR(+r.georef.C, c.c, 1e-9);
        EXPECT_NEAR(+r.georef.F, c.f, 1e-9);

        HVBitmapTagList list;
        ASSERT_TRUE(GeoxformBuildGeoTIFFTags(list, &r.proj, r.datum, &r.params, &r.georef));
        const std::vector<uint16_t> d = Directory(list);
        EXPECT_EQ(KeyValue(d, c.key), c.code);
        EXPECT_EQ(KeyValue(d, 1024), c.type == PROJ_UNPROJECTED ? 2 : 1);
        EXPECT_EQ(KeyValue(d, 1025), 1) << "written as pixel is area";
        GeoRead back;
        Read(Save(list, "back.tif"), back);
        EXPECT_EQ(+back.proj.Type, c.type);
        EXPECT_EQ(back.datum, c.datum);
        EXPECT_NEAR(+back.proj.Scale, c.scale, 1e-12);
        EXPECT_NEAR(+back.georef.C, c.c, 1e-9);
        EXPECT_NEAR(+back.georef.F, c.f, 1e-9);
        EXPECT_EQ(+back.georef.A, +r.georef.A);
    }
}

TEST_F(GeoTIFFTest, PixelIsPointTiePointsNamePixelCentres) {
    // One tie point at the centre of pixel (1, 1), and five of them.
    for (int points : {1, 5}) {
        GeoKeys keys;
        keys.AddKey(1024, 1);
        // 2 is pixel is point: a tie names the middle of a pixel, half a pixel from the corner
        // that coefficients refer to.
        keys.AddKey(1025, 2);
        keys.AddKey(3072, 32611);
        HVBitmapTagList list;
        ASSERT_TRUE(keys.WriteTags(list));
        std::vector<double> ties;
        for (int i = 0; i < points; ++i)
            ties.insert(ties.end(), {1.0 + i, 1.0 + 2 * i, 0, 500045.0 + 30 * i, 3999955.0 - 60 * i, 0});
        HVBitmapTag tie(HVBitmapTag::TAG_DOUBLE, unsigned(ties.size()));
        std::memcpy(tie.GetDataPtr(), ties.data(), 8 * ties.size());
        list.MergeTag(tie, kTagModelTiepoint);
        const double scale[] = {30, 30, 0};
        HVBitmapTag pixel(HVBitmapTag::TAG_DOUBLE, 3);
        std::memcpy(pixel.GetDataPtr(), scale, sizeof scale);
        list.MergeTag(pixel, kTagModelPixelScale);
        GeoRead r;
        Read(Save(list, "point.tif"), r);
        SCOPED_TRACE(points);
        if (points == 1) {
            // The centre of pixel (1, 1) is 1.5 pixels from the corner: 500045 - 1.5 * 30 = 500000
            // and 3999955 + 1.5 * 30 = 4000000.
            EXPECT_EQ(+r.georef.C, 500000);
            EXPECT_EQ(+r.georef.F, 4000000);
        } else {
            ASSERT_EQ(+r.georef.nPoints, 5);
            // Source points move by half a pixel: 1 + 0.5 = 1.5 and, for the fifth, 1 + 2 * 4 +
            // 0.5 = 9.5.
            EXPECT_EQ(r.georef.pSource[0].x, 1.5);
            EXPECT_EQ(r.georef.pSource[4].y, 9.5);
        }
    }
}

// A projection whose ellipsoid is user-defined without axes writes the
// datum's ellipsoid, or none: never axes of 0.
TEST_F(GeoTIFFTest, EllipsoidWithoutAxesIsNotWritten) {
    PROJDATA p{};
    p.Type = PROJ_ALBERS;
    p.Scale = 1;
    p.Lat1 = 20, p.Lat2 = 60, p.Lon0 = 10;
    for (DatumType datum : {DatumType(DATUM_TYPE_NONE), DatumType(3)}) {
        DATUM2WGS84 params{};
        // Datum 3's parameters are passed in both rounds, so the first shows that parameters
        // without a datum number do not bring an ellipsoid into the file.
        DatGetDatumParams(3, &params);
        HVBitmapTagList list;
        ASSERT_TRUE(GeoxformBuildGeoTIFFTags(list, &p, datum, &params, nullptr));
        const std::vector<uint16_t> d = Directory(list);
        SCOPED_TRACE(datum);
        EXPECT_EQ(KeyValue(d, 1024), 1);
        EXPECT_EQ(KeyValue(d, 2056), datum == 3 ? 7030 : -1000000);
        EXPECT_EQ(KeyValue(d, 2057), -1000000);
    }
}
