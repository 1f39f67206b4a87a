// The datum table and its queries, the check of conversion records, the
// conversions against PROJ, the regression and grid shifts, custom datums.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <geoxform/Datum.h>
#include <geoxform/Ellipsoid.h>
#include <platform/base/Profile.h>
#include <testkit/Fixtures.h>
#include <testkit/ToolbaseHost.h>

#include "datum/DatumInternal.h"

using namespace Geoxform;

namespace {

// Zeroing the whole record leaves both parameter blocks empty; tests of user-defined datums (type
// 0) fill in the fields they need afterwards.
DATUMXFORM Xform(DatumType source, DatumType target) {
    DATUMXFORM x;
    std::memset(&x, 0, sizeof x);
    x.SourceType = source;
    x.TargetType = target;
    return x;
}

// Lets unique_ptr free handles through DatDeleteDatum. It does not call the deleter for a null
// handle, so a failed creation needs no special care.
struct HandleDeleter {
    void operator()(DatumHandle* h) const { DatDeleteDatum(h); }
};
using Handle = std::unique_ptr<DatumHandle, HandleDeleter>;

// The handle is empty when creation fails, which is why tests assert on it before converting.
Handle Make(const DATUMXFORM& x) {
    return Handle(DatCreateDatum(&x));
}

TEST(DatumTable, KeysStandInTheirOrderAndCodesAsListed) {
    std::vector<int> keys;
    // The rows end with a DATUM_TYPE_NONE entry rather than a count.
    for (const DatumTableEntry* r = DatumTableRows(); r->Type != DATUM_TYPE_NONE; ++r)
        keys.push_back(r->Type);
    std::vector<int> expected;
    // The table is not in numeric order: 1 to 223, then 236, 234, 235, then 237 to 243, then 224
    // to 233. That makes 243 rows, and the comparison fails if one is moved, added or lost.
    for (int k = 1; k <= 223; ++k)
        expected.push_back(k);
    for (int k : {236, 234, 235})
        expected.push_back(k);
    for (int k = 237; k <= 243; ++k)
        expected.push_back(k);
    for (int k = 224; k <= 233; ++k)
        expected.push_back(k);
    EXPECT_EQ(keys, expected);

    // Pairs of datum key and code. A code need not be unique: 6267 stands for keys 2, 124, 229 and
    // 233.
    const std::pair<int, int> codes[] = {
        {1, 6269},   {2, 6267},   {3, 6326},   {4, 6322},   {5, 6230},   {6, 6291},   {7, 6301},
        {8, 6201},   {14, 6296},  {15, 6205},  {21, 6209},  {30, 6210},  {37, 6202},  {38, 6203},
        {40, 6313},  {42, 6216},  {44, 6218},  {45, 6219},  {47, 6221},  {49, 6222},  {51, 6223},
        {53, 6224},  {54, 6225},  {80, 6233},  {81, 6272},  {86, 6255},  {89, 6236},  {93, 6239},
        {97, 6240},  {98, 6238},  {103, 6244}, {105, 6245}, {108, 6250}, {109, 6251}, {111, 6253},
        {112, 6256}, {115, 6261}, {118, 6263}, {121, 6270}, {123, 6271}, {124, 6267}, {147, 6275},
        {150, 6229}, {164, 6282}, {165, 6248}, {176, 6284}, {177, 6285}, {178, 6287}, {183, 6292},
        {184, 6293}, {202, 6297}, {213, 6309}, {214, 6311}, {229, 6267}, {233, 6267}};
    std::set<int> withCode;
    for (auto [key, code] : codes) {
        int got = 0;
        EXPECT_TRUE(DatGetDatumPOSCNumber(key, &got)) << key;
        EXPECT_EQ(got, code) << key;
        withCode.insert(key);
    }
    for (int key : keys)
        if (!withCode.count(key)) {
            // Keys outside the list must report that they have no code; the call also shows that a
            // null output pointer is accepted here.
            EXPECT_FALSE(DatGetDatumPOSCNumber(key, nullptr)) << key;
        }
}

TEST(DatumTable, Queries) {
    // Starting at -1 proves that the first lookup really writes 0 for the user-defined datum.
    DatumType t = -1;
    EXPECT_TRUE(DatGetDatumFromName(&t, "uSeR dEfInEd"));
    EXPECT_EQ(t, 0);
    EXPECT_TRUE(DatGetDatumFromName(&t, "north american datum 1927"));
    EXPECT_EQ(t, 2);
    // Letter case is ignored but spacing is not: the table name has two spaces, so the spelling
    // with one is not found.
    EXPECT_FALSE(DatGetDatumFromName(&t, "Gandajika 1970"));
    EXPECT_TRUE(DatGetDatumFromName(&t, "Gandajika  1970"));
    EXPECT_EQ(t, 80);
    // Four keys carry this code, and the lookup gives key 2, the first of them in table order.
    EXPECT_TRUE(DatGetDatumFromPOSCNumber(&t, 6267));
    EXPECT_EQ(t, 2);
    EXPECT_FALSE(DatGetDatumFromPOSCNumber(&t, 0));

    char name[64];
    DatGetDatumName(0, name);
    EXPECT_STREQ(name, "User Defined");
    DatGetDatumName(236, name);
    EXPECT_STREQ(name, "Pulkovo 1942 - Hungary (Bursa-Wolf)");
    // The buffer still holds the previous name, so an empty result shows that an unknown key
    // clears it.
    DatGetDatumName(300, name);
    EXPECT_STREQ(name, "");

    // Keys 224 and 232 are table datums that cannot be reversed, while 0 and 244 are not table
    // keys at all.
    for (int k : {3, 215})
        EXPECT_TRUE(DatReversible(k)) << k;
    for (int k : {224, 232, 0, 244})
        EXPECT_FALSE(DatReversible(k)) << k;

    DATUM2WGS84 p{};
    ASSERT_TRUE(DatGetDatumParams(147, &p));
    // The unary plus hands the macro a copy of the value, so no reference is bound to the field
    // itself.
    EXPECT_DOUBLE_EQ(+p.PrimeMeridian, 2.33722916666667);
    EXPECT_EQ(+p.Ellipsoid, 34);
    EXPECT_EQ(+p.MajorRadius, 6378388.0);
    EXPECT_DOUBLE_EQ(+p.Flattening, 1 / 297.0);
    // Key 229 is shifted by regression and 232 by a grid, so neither has parameters to give; 0, -1
    // and 244 have no table row.
    for (int k : {229, 232, 0, -1, 244})
        EXPECT_FALSE(DatGetDatumParams(k, &p)) << k;

    DatumMethod m;
    // A grid datum still reports its method although its parameters cannot be read.
    EXPECT_TRUE(DatGetDatumMethod(232, &m));
    EXPECT_EQ(m, DATUM_NADCON);
    EXPECT_FALSE(DatGetDatumMethod(0, &m));
    // The count includes the user-defined datum 0 beside the 243 table rows.
    EXPECT_EQ(DatNumDatums(), 244);
}

// One conversion record and the code its check must return. srcShift goes into dX and tgtRy into
// rY of the target.
struct CheckCase {
    const char* what;
    DatumType source, target;
    int srcMethod, srcEllipsoid;
    double srcRadius, srcFlattening, srcPm, srcShift;
    int tgtMethod;
    double tgtRy;
    int expected;
};

// A result of 0 means the record passes. Type 0 makes the check look at the parameters given here.
// Methods 1 and 5 pass even with ellipsoid 99, whereas method 3 refuses ellipsoid 50. Ellipsoid 0
// takes radius and flattening from the record, so a zero radius gives 13 and a flattening of one
// gives 14.
const CheckCase kCheckCases[] = {
    {"table rows", 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"source out of range", 244, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"target out of range", 3, -1, 0, 0, 0, 0, 0, 0, 0, 0, 2},
    {"user method 4", 0, 3, 4, 47, 0, 0, 0, 0, 0, 0, 3},
    {"user method 6", 0, 3, 6, 47, 0, 0, 0, 0, 0, 0, 3},
    {"method 1 passes", 0, 3, 1, 99, 0, 0, 0, 0, 0, 0, 0},
    {"method 5 passes", 0, 3, 5, 99, 0, 0, 0, 0, 0, 0, 0},
    {"bad ellipsoid", 0, 3, 3, 50, 0, 0, 0, 0, 0, 0, 4},
    {"zero radius", 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 13},
    {"flattening one", 0, 3, 3, 0, 6e6, 1, 0, 0, 0, 0, 14},
    {"prime meridian", 0, 3, 3, 47, 0, 0, 180.5, 0, 0, 0, 5},
    {"NaN shift", 0, 3, 3, 47, 0, 0, 0, NAN, 0, 0, 6},
    {"target rotation", 0, 0, 3, 47, 0, 0, 0, 0, 2, 4000, 22},
};

TEST(DatumCheck, Cases) {
    for (const CheckCase& c : kCheckCases) {
        DATUMXFORM x = Xform(c.source, c.target);
        x.SourceParams.Method = static_cast<DatumMethod>(c.srcMethod);
        x.SourceParams.Ellipsoid = c.srcEllipsoid;
        x.SourceParams.MajorRadius = c.srcRadius;
        x.SourceParams.Flattening = c.srcFlattening;
        x.SourceParams.PrimeMeridian = c.srcPm;
        x.SourceParams.dX = c.srcShift;
        x.TargetParams.Method = static_cast<DatumMethod>(c.tgtMethod);
        // A target ellipsoid that passes leaves the rotation as the only fault in the last case;
        // the other cases do not have a user-defined target.
        x.TargetParams.Ellipsoid = 47;
        x.TargetParams.rY = c.tgtRy;
        EXPECT_EQ(DatCheckParams(&x, nullptr, false), c.expected) << c.what;
    }
    char text[300];
    // A null record has its own code and text, while the loop above passes a null text buffer
    // without harm to the result.
    EXPECT_EQ(DatCheckParams(nullptr, text, false), 998);
    EXPECT_STREQ(text, "NULL Pointer to datum parameters");
}

// Creation runs the check itself and reports through the host, so the fixture must exist before
// the call to record it. Asking the check directly gives the cause: 2, for a target type out of
// range.
TEST(DatumCheck, CreateReportsOnceAndGivesNull) {
    testkit::CallerInstanceFixture host;
    DATUMXFORM x = Xform(3, 300);
    EXPECT_EQ(DatCreateDatum(&x), nullptr);
    ASSERT_EQ(host.Errors().Calls().size(), 1u);
    EXPECT_EQ(host.Errors().Calls()[0].messageId, 20261);
    char text[300];
    EXPECT_EQ(DatCheckParams(&x, text, false), 2);
    EXPECT_STRNE(text, "");
}

// One reference conversion: the two datum keys, the input longitude and latitude, and the expected
// pair.
struct RefLine {
    int source, target;
    double x, y, rx, ry;
};

// Blank lines and lines starting with # are skipped. A file that cannot be opened gives an empty
// list, which the caller's minimum size turns into a failure.
std::vector<RefLine> LoadRefs() {
    std::ifstream in(testkit::DataPath("datum_refs.txt"));
    std::vector<RefLine> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        // The zeroed record leaves no field undefined when a line is short.
        RefLine r{};
        s >> r.source >> r.target >> r.x >> r.y >> r.rx >> r.ry;
        out.push_back(r);
    }
    return out;
}

TEST(DatumConvert, MatchesProjInBothDirections) {
    const std::vector<RefLine> refs = LoadRefs();
    // Guards against a missing or cut file, with which the loop would pass after checking little
    // or nothing.
    ASSERT_GT(refs.size(), 200u);
    for (const RefLine& r : refs) {
        Handle h = Make(Xform(r.source, r.target));
        ASSERT_TRUE(h);
        DATUMPOINT p{r.x, r.y};
        ASSERT_TRUE(DatConvertDatum(h.get(), &p, 1));
        double expectX = r.rx;
        // The conversion gives longitudes within -180..180 only after whole
        // turns were taken off and put back.
        if (expectX > 180)
            expectX -= 360;
        // Both sides are brought to the same turn before comparing: an expected 181 is compared as
        // -179.
        if (expectX < -180)
            expectX += 360;
        // The tolerance of 1e-8 degrees is about a millimetre on the ground.
        EXPECT_NEAR(+p.x, expectX, 1e-8) << r.source << "->" << r.target << " at " << r.x << "," << r.y;
        EXPECT_NEAR(+p.y, r.ry, 1e-8) << r.source << "->" << r.target << " at " << r.x << "," << r.y;
    }
}

TEST(DatumConvert, NormalisationAndTurns) {
    // With equal source and target the point comes back untouched, even a longitude of 370 and a
    // latitude of 100.
    Handle same = Make(Xform(3, 3));
    DATUMPOINT p{370, 100};
    ASSERT_TRUE(DatConvertDatum(same.get(), &p, 1));
    EXPECT_EQ(+p.x, 370);
    EXPECT_EQ(+p.y, 100);

    // All shifts are zero here, so what changes is the normalisation alone: longitude 370 loses a
    // whole turn and becomes 10, and latitude 100 folds over to 180 - 100 = 80.
    DATUMXFORM x = Xform(3, 0);
    x.TargetParams.Method = DATUM_MOLODENSKY;
    x.TargetParams.Ellipsoid = 47;
    x.TargetParams.bReversed = 1;
    Handle toUser = Make(x);
    p = {370, 100};
    ASSERT_TRUE(DatConvertDatum(toUser.get(), &p, 1));
    EXPECT_NEAR(+p.x, 10, 1e-12);
    EXPECT_NEAR(+p.y, 80, 1e-12);

    Handle nad = Make(Xform(2, 3));
    // The two inputs lie on the same meridian. Each result keeps the turn of its input, so they
    // differ by 360 in x and agree in y.
    DATUMPOINT a{190, 40}, b{-170, 40};
    ASSERT_TRUE(DatConvertDatum(nad.get(), &a, 1));
    ASSERT_TRUE(DatConvertDatum(nad.get(), &b, 1));
    EXPECT_NEAR(+a.x, b.x + 360, 1e-9);
    EXPECT_NEAR(+a.y, b.y, 1e-12);

    Handle paris = Make(Xform(147, 3));
    // Key 147 counts longitude from a prime meridian of about 2.3372 degrees, so 0 becomes roughly
    // that value. The wide tolerance leaves room for the datum shift itself.
    DATUMPOINT q{0, 48};
    ASSERT_TRUE(DatConvertDatum(paris.get(), &q, 1));
    EXPECT_NEAR(+q.x, 2.3372, 0.01);
}

TEST(DatumConvert, ImpossiblePairsAndUnplottables) {
    testkit::CallerInstanceFixture host;
    DATUMPOINT p{-95, 37};
    // Keys 229 and 232 are refused as targets, but only when points are converted; creating the
    // handle succeeds. As a source, 229 works.
    for (int target : {229, 232}) {
        Handle h = Make(Xform(2, target));
        ASSERT_TRUE(h);
        EXPECT_FALSE(DatConvertDatum(h.get(), &p, 1)) << target;
    }
    Handle mre = Make(Xform(229, 2));
    EXPECT_TRUE(DatConvertDatum(mre.get(), &p, 1));

    // A user-defined datum with the regression method can be created too, yet it has no
    // conversion. With DATUM_NONE the conversion succeeds and leaves the point as it was.
    DATUMXFORM x = Xform(0, 3);
    x.SourceParams.Method = DATUM_MRE;
    Handle user5 = Make(x);
    ASSERT_TRUE(user5);
    DATUMPOINT q{1, 2};
    EXPECT_FALSE(DatConvertDatum(user5.get(), &q, 1));
    x.SourceParams.Method = DATUM_NONE;
    Handle user0 = Make(x);
    q = {1, 2};
    EXPECT_TRUE(DatConvertDatum(user0.get(), &q, 1));
    EXPECT_EQ(+q.x, 1);
    EXPECT_EQ(+q.y, 2);

    Handle h = Make(Xform(2, 3));
    // One NaN coordinate makes both coordinates unplottable, and a point that is already
    // unplottable stays so. Neither makes the call fail, so callers have to ask
    // DatHadUnplottables.
    DATUMPOINT pts[2] = {{10, NAN}, {kUnplottable, kUnplottable}};
    ASSERT_TRUE(DatConvertDatum(h.get(), pts, 2));
    EXPECT_EQ(pts[0].x, kUnplottable);
    EXPECT_EQ(pts[0].y, kUnplottable);
    EXPECT_EQ(pts[1].x, kUnplottable);
    EXPECT_TRUE(DatHadUnplottables(h.get()));
    DATUMPOINT good{10, 10};
    // The flag describes the latest conversion only: a call with one good point clears it.
    ASSERT_TRUE(DatConvertDatum(h.get(), &good, 1));
    EXPECT_FALSE(DatHadUnplottables(h.get()));
    // Null points, a count of zero and a null handle are each refused.
    EXPECT_FALSE(DatConvertDatum(h.get(), nullptr, 1));
    EXPECT_FALSE(DatConvertDatum(h.get(), &good, 0));
    EXPECT_FALSE(DatConvertDatum(nullptr, &good, 1));
}

// The shifts are polynomials in the offset from a centre, so at the centre only the constant term
// is left. The table gives it in seconds of arc, hence the division by 3600: for key 229 longitude
// moves by -0.88437 / 3600, about -0.000246 degrees.
TEST(DatumConvert, RegressionDatumsMoveByConstantTermsAtTheirCentres) {
    const struct {
        DatumType type;
        double lon, lat, dLon, dLat;
    } centres[] = {{224, 134, -27, 4.69250, 5.19238},
                   {226, -64, -35, -2.93117, 1.67470},
                   {228, 10, 52, -4.13447, -2.65261},
                   {229, -95, 37, -0.88437, 0.16984},
                   {231, -60, -20, -1.77967, -1.67504}};
    for (const auto& c : centres) {
        DATUMPOINT p{c.lon, c.lat};
        DatMultipleRegression(c.type, &p, 1);
        EXPECT_NEAR(+p.x, c.lon + c.dLon / 3600, 1e-13) << c.type;
        EXPECT_NEAR(+p.y, c.lat + c.dLat / 3600, 1e-13) << c.type;
    }
    // An unplottable point must pass through without a shift added to it.
    DATUMPOINT u{kUnplottable, kUnplottable};
    DatMultipleRegression(229, &u, 1);
    EXPECT_EQ(+u.x, kUnplottable);
    // Away from the centre every term counts: key 229 at U = V = K.
    DATUMPOINT q{-94, 38};
    DatMultipleRegression(229, &q, 1);
    EXPECT_NE(+q.y, 38 + 0.16984 / 3600);
}

// A synthetic grid of 24 columns and 3 rows whose values are known functions
// of the node, written as N.LAS and N.LOS.
class NadconGrid : public ::testing::Test {
protected:
    static constexpr int kNC = 24, kNR = 3; // the header fills 23 words of record 0
    // Columns run from -100 to -88.5 and rows from 30 to 30.5. Steps of 0.5 and 0.25 are exact in
    // binary, so nodes can be hit exactly.
    static constexpr float kXMin = -100, kDX = 0.5f, kYMin = 30, kDY = 0.25f;

    // Nodes count from 1, and the values are seconds of arc. The tests expect LasValue to be added
    // to x and LosValue to y.
    static float LasValue(int i, int j) { return static_cast<float>(i * 1.5 + j * 0.25); }
    static float LosValue(int i, int j) { return static_cast<float>(-i * 0.5 + j * 2.0); }

    // Writes one grid file whose node values come from the given function; cut removes that many
    // bytes from the end to imitate a truncated file.
    void WriteFile(const std::string& path, float (*value)(int, int), size_t cut = 0) {
        // Four records of 25 four-byte words make 400 bytes. Record 0 is the header, and word 0 of
        // each later record stays zero.
        std::vector<unsigned char> bytes(4 * (kNC + 1) * (kNR + 1), 0);
        auto put = [&](size_t word, uint32_t w) {
            // Bytes are written lowest first, so the file does not depend on the byte order of the
            // machine running the test.
            for (int b = 0; b < 4; ++b)
                bytes[word * 4 + b] = static_cast<unsigned char>(w >> (8 * b));
        };
        auto putf = [&](size_t word, float f) {
            uint32_t w;
            // Copying the bits gives the float's stored form without converting its value to an
            // integer.
            std::memcpy(&w, &f, 4);
            put(word, w);
        };
        put(16, kNC);
        put(17, kNR);
        putf(19, kXMin);
        putf(20, kDX);
        putf(21, kYMin);
        putf(22, kDY);
        // Row j starts at word 25j and node i follows i words later, so node (1, 1) is word 26.
        for (int j = 1; j <= kNR; ++j)
            for (int i = 1; i <= kNC; ++i)
                putf(static_cast<size_t>(j * (kNC + 1) + i), value(i, j));
        if (cut)
            bytes.resize(bytes.size() - cut);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The grid folder is found through an environment variable, so the files must be written and
    // the variable set before a test converts anything.
    void SetUp() override {
        folder_ = dir_.Path().string();
        WriteFile(folder_ + "/conus.LAS", LasValue);
        WriteFile(folder_ + "/conus.LOS", LosValue);
        setenv(kNadconFolderVariable, folder_.c_str(), 1);
    }
    // The variable belongs to the whole process and would otherwise point later tests at a deleted
    // folder.
    void TearDown() override { unsetenv(kNadconFolderVariable); }

    testkit::TempDir dir_;
    std::string folder_;
};

TEST_F(NadconGrid, NodesExactlyAndBilinearBetween) {
    // The first point is node (1, 1), where the values are 1.75 and 1.5 seconds; the second is
    // node (3, 2); the third lies inside a cell.
    DATUMPOINT pts[] = {{kXMin, kYMin}, {kXMin + 2 * kDX, kYMin + kDY}, {-99.75 + 0.125, 30.1}};
    ASSERT_TRUE(DatNadcon("conus", pts, 3));
    EXPECT_DOUBLE_EQ(pts[0].x, kXMin + LasValue(1, 1) / 3600.0);
    EXPECT_DOUBLE_EQ(pts[0].y, kYMin + LosValue(1, 1) / 3600.0);
    EXPECT_DOUBLE_EQ(pts[1].x, kXMin + 2 * kDX + LasValue(3, 2) / 3600.0);
    // Both grids are linear in i and j, so bilinear interpolation is exact.
    const double c = (-99.75 + 0.125 - kXMin) / kDX + 1, r = (30.1 - kYMin) / kDY + 1;
    // The third point is at column 1.75 and row 1.4, so x moves by 1.75 * 1.5 + 1.4 * 0.25 = 2.975
    // seconds and y by -0.875 + 2.8 = 1.925.
    EXPECT_NEAR(pts[2].x, -99.625 + (c * 1.5 + r * 0.25) / 3600, 1e-12);
    EXPECT_NEAR(pts[2].y, 30.1 + (-c * 0.5 + r * 2.0) / 3600, 1e-12);
}

TEST_F(NadconGrid, OutsideAndUnplottableStay) {
    // Interpolation needs a neighbour on the far side, so points exactly on the last column or
    // last row count as outside, like the one half a step west. The call still succeeds, and the
    // byte comparison shows that nothing moved.
    DATUMPOINT pts[] = {{kXMin - kDX / 2, kYMin},
                        {kXMin + (kNC - 1) * kDX, kYMin},
                        {kXMin, kYMin + (kNR - 1) * kDY},
                        {kUnplottable, kUnplottable}};
    DATUMPOINT before[4];
    std::memcpy(before, pts, sizeof pts);
    ASSERT_TRUE(DatNadcon("conus", pts, 4));
    EXPECT_EQ(std::memcmp(before, pts, sizeof pts), 0);
}

// Takes the path through a handle instead of calling DatNadcon, which shows that key 232 reads the
// conus files and adds the same shift at the node.
TEST_F(NadconGrid, ConversionFromKey232UsesTheGrid) {
    Handle h = Make(Xform(232, 3));
    DATUMPOINT p{kXMin, kYMin};
    ASSERT_TRUE(DatConvertDatum(h.get(), &p, 1));
    EXPECT_NEAR(+p.x, kXMin + LasValue(1, 1) / 3600.0, 1e-12);
}

TEST_F(NadconGrid, MissingOrShortFilesFailWithOneReport) {
    testkit::CallerInstanceFixture host;
    // One file of the pair is not enough: without conus.LOS the call fails, with a single report
    // for both files.
    std::remove((folder_ + "/conus.LOS").c_str());
    DATUMPOINT p{kXMin, kYMin};
    EXPECT_FALSE(DatNadcon("conus", &p, 1));
    EXPECT_EQ(host.Errors().Calls().size(), 1u);

    // The last row cut short: the first point could be shifted, the second
    // needs the missing bytes, and neither moves.
    WriteFile(folder_ + "/conus.LOS", LosValue, 8);
    // The 8 missing bytes are nodes 23 and 24 of row 3. The second point lies at column 23.5 and
    // row 2.5, so it needs both of them.
    DATUMPOINT pts[] = {{kXMin, kYMin}, {kXMin + (kNC - 1.5) * kDX, kYMin + 1.5 * kDY}};
    DATUMPOINT before[2];
    std::memcpy(before, pts, sizeof pts);
    // Clears the report of the missing file so that the count below covers the short file alone.
    host.Errors().Clear();
    EXPECT_FALSE(DatNadcon("conus", pts, 2));
    EXPECT_EQ(std::memcmp(before, pts, sizeof pts), 0);
    EXPECT_EQ(host.Errors().Calls().size(), 1u);
}

// Each copy must keep working after the object it came from is deleted, which fails if copies
// share one handle. Assigning an object to itself must not lose its handle, and copying an empty
// object gives another empty one.
TEST(DatumTransformClass, CopiesOwnTheirHandles) {
    DATUMXFORM x = Xform(2, 3);
    CDatumTransform a(&x);
    ASSERT_TRUE(a.IsCreated());
    CDatumTransform b(a);
    CDatumTransform c;
    c = b;
    c = c;
    CDatumTransform empty;
    CDatumTransform emptyCopy(empty);
    EXPECT_FALSE(emptyCopy.IsCreated());
    DATUMXFORM info;
    ASSERT_TRUE(c.GetInfo(&info));
    EXPECT_EQ(+info.SourceType, 2);
    a.Delete();
    DATUMPOINT p{-100, 40};
    EXPECT_TRUE(c.Convert(&p, 1));
    EXPECT_FALSE(empty.GetInfo(&info));
}

// GoogleTest builds a new fixture for each test, so each starts with its own folder and no custom
// entries, and the first saved datum gets number 244.
class CustomDatums : public ::testing::Test {
protected:
    std::string Profile() const { return (dir_.Path() / "custom.ini").string(); }
    // Reads the stored text directly, past the datum functions; an empty result means that the key
    // is absent.
    std::string Value(const char* key) const {
        char buf[600];
        plat::GetPrivateProfileString("Custom Datums", key, "", buf, sizeof buf, Profile().c_str());
        return buf;
    }
    testkit::TempDir dir_;
};

// Ellipsoid 0 means that radius and flattening come from the record itself. The three different
// shifts would show up any swap of axes.
DATUM2WGS84 Molodensky123() {
    DATUM2WGS84 p{};
    p.Method = DATUM_MOLODENSKY;
    p.Ellipsoid = 0;
    p.MajorRadius = 6378137;
    p.dX = 1;
    p.dY = 2;
    p.dZ = 3;
    return p;
}

const DATUM2WGS84 kMolodensky123 = Molodensky123();

TEST_F(CustomDatums, RecordTextAndBuiltInNames) {
    const std::string path = Profile();
    const DATUM2WGS84 p = Molodensky123();
    // Names of built-in datums, the user-defined one included, cannot be taken by a custom entry,
    // and a null path is refused. The count of 244 confirms that none of these calls stored
    // anything.
    EXPECT_FALSE(NDatSave(path.c_str(), "World Geodetic System 1984", &p));
    EXPECT_FALSE(NDatSave(path.c_str(), "User Defined", &p));
    EXPECT_FALSE(NDatSave(nullptr, "Mine", &p));
    EXPECT_EQ(NDatNumDatums(path.c_str()), 244);
    ASSERT_TRUE(NDatSave(path.c_str(), "Mine", &p));
    // Fixes the stored form exactly, with its number of decimals and the trailing comma, because
    // files already written must remain readable.
    EXPECT_EQ(Value("Mine"), "molodensky,0,user-defined,6378137.0000000000,0.0000000000,0.000000,"
                             "1.0000000000,2.0000000000,3.0000000000,");
    EXPECT_EQ(NDatNumDatums(path.c_str()), 245);
}

TEST_F(CustomDatums, EscapedNamesRoundTrip) {
    const std::string path = Profile();
    const DATUM2WGS84 p = Molodensky123();
    // A comma or an equals sign would break the record or the key, so such bytes are stored as a
    // percent sign and three decimal digits: the comma is %044, the equals sign %061 and byte E9
    // %233. In the stored key the last 1 of %0611 is the name's own digit.
    ASSERT_TRUE(NDatSave(path.c_str(), "Ma,p=1", &p));
    ASSERT_TRUE(NDatSave(path.c_str(), "Caf\xe9", &p));
    EXPECT_NE(Value("Ma%044p%0611"), "");
    EXPECT_NE(Value("Caf%233"), "");
    char name[300];
    // Custom entries are numbered after the built-in ones, in the order they were saved: 244, then
    // 245, and no 246.
    ASSERT_TRUE(NDatEnumDatumName(path.c_str(), name, 244));
    EXPECT_STREQ(name, "Ma,p=1");
    ASSERT_TRUE(NDatEnumDatumName(path.c_str(), name, 245));
    EXPECT_STREQ(name, "Caf\xe9");
    EXPECT_FALSE(NDatEnumDatumName(path.c_str(), name, 246));
    // Without a path there are no custom entries, but built-in numbers still resolve.
    EXPECT_FALSE(NDatEnumDatumName(nullptr, name, 244));
    ASSERT_TRUE(NDatEnumDatumName(nullptr, name, 3));
    EXPECT_STREQ(name, "World Geodetic System 1984");
    // A percent sign without three digits after it is kept as text, so %04x stays while %061 is
    // decoded to an equals sign.
    EXPECT_EQ(DatUnescapeName("100%"), "100%");
    EXPECT_EQ(DatUnescapeName("%04x%0611"), "%04x=1");
}

// Numbers are positions and not lasting identifiers: once First is deleted, Second moves from 245
// to 244. Names are matched without regard to case, and built-in names keep their table number.
TEST_F(CustomDatums, NumbersFollowTheSection) {
    const std::string path = Profile();
    const DATUM2WGS84 p = Molodensky123();
    ASSERT_TRUE(NDatSave(path.c_str(), "First", &p));
    ASSERT_TRUE(NDatSave(path.c_str(), "Second", &p));
    int n = 0;
    ASSERT_TRUE(NDatExists(path.c_str(), "second", &n));
    EXPECT_EQ(n, 245);
    ASSERT_TRUE(NDatDelete(path.c_str(), "FIRST"));
    ASSERT_TRUE(NDatExists(path.c_str(), "Second", &n));
    EXPECT_EQ(n, 244);
    EXPECT_FALSE(NDatDelete(path.c_str(), "First"));
    ASSERT_TRUE(NDatExists(path.c_str(), "Tokyo", &n));
    EXPECT_EQ(n, 7);
    // Saving again moves the entry to the end under the new spelling.
    ASSERT_TRUE(NDatSave(path.c_str(), "Third", &p));
    // Second was 244 and Third 245; after this save Third is 244 and SECOND is 245.
    ASSERT_TRUE(NDatSave(path.c_str(), "SECOND", &p));
    char name[300];
    ASSERT_TRUE(NDatEnumDatumName(path.c_str(), name, 245));
    EXPECT_STREQ(name, "SECOND");
}

TEST_F(CustomDatums, ReadingKeepsWhatTheTextDoesNotCarry) {
    const std::string path = Profile();
    ASSERT_TRUE(NDatSave(path.c_str(), "Mine", &kMolodensky123));
    DATUM2WGS84 got{};
    // Values set beforehand show what reading leaves alone: the text of a Molodensky datum holds
    // no rotations or scale, so 7 and 9 survive.
    got.rX = 7;
    got.Scale = 9;
    ASSERT_TRUE(NDatGetDatumParams(path.c_str(), "mine", &got));
    EXPECT_EQ(+got.Method, DATUM_MOLODENSKY);
    EXPECT_EQ(+got.dZ, 3);
    EXPECT_EQ(+got.rX, 7);
    EXPECT_EQ(+got.Scale, 9);
    EXPECT_TRUE(NDatReversible(path.c_str(), "Mine"));

    // A Bursa-Wolf entry does carry rotations and scale. The radius was saved as zero, so the
    // value read back comes from ellipsoid 34.
    DATUM2WGS84 bursa{};
    bursa.Method = DATUM_BURSA_WOLF;
    bursa.bReversed = 1;
    bursa.Ellipsoid = 34;
    bursa.rZ = -0.5;
    bursa.Scale = 2.25;
    ASSERT_TRUE(NDatSave(path.c_str(), "BW", &bursa));
    DATUM2WGS84 back{};
    ASSERT_TRUE(NDatGetDatumParams(path.c_str(), "BW", &back));
    EXPECT_EQ(+back.bReversed, 1);
    EXPECT_EQ(+back.Ellipsoid, 34);
    EXPECT_EQ(+back.MajorRadius, 6378388.0);
    EXPECT_EQ(+back.rZ, -0.5);
    EXPECT_EQ(+back.Scale, 2.25);

    DATUM2WGS84 parsed{};
    // The second field accepts 0 or 1 as written by saving, and 2 is refused.
    EXPECT_FALSE(DatParseCustomRecord("molodensky,2,user-defined,1,0,0,0,0,0,", &parsed));
    EXPECT_FALSE(DatParseCustomRecord("nadcon,0,", &parsed));
}

// The entry can be saved, found and deleted by name, but parameters, method and reversibility are
// unavailable because the parser does not accept the grid method. Code that lists entries must
// therefore expect a listed name whose parameters cannot be read.
TEST_F(CustomDatums, GridAndRegressionEntriesAreListedButNotRead) {
    const std::string path = Profile();
    DATUM2WGS84 grid{};
    grid.Method = DATUM_NADCON;
    grid.Ellipsoid = 15;
    ASSERT_TRUE(NDatSave(path.c_str(), "Grid", &grid));
    int n = 0;
    EXPECT_TRUE(NDatExists(path.c_str(), "Grid", &n));
    DATUM2WGS84 p{};
    DatumMethod m;
    EXPECT_FALSE(NDatGetDatumParams(path.c_str(), "Grid", &p));
    EXPECT_FALSE(NDatGetDatumMethod(path.c_str(), "Grid", &m));
    EXPECT_FALSE(NDatReversible(path.c_str(), "Grid"));
    EXPECT_TRUE(NDatDelete(path.c_str(), "Grid"));
}

// The first name is too long as it stands. The second has only 87 characters but grows when
// escaped, as each comma turns into the four characters %044. Both must be refused without leaving
// an entry, so the count stays at 244.
TEST_F(CustomDatums, NamesBeyondTheLimitsAreRefused) {
    const std::string path = Profile();
    const std::string longName(259, 'a');
    EXPECT_FALSE(NDatSave(path.c_str(), longName.c_str(), &kMolodensky123));
    const std::string escapedTooLong(87, ','); // 261 bytes once escaped
    EXPECT_FALSE(NDatSave(path.c_str(), escapedTooLong.c_str(), &kMolodensky123));
    EXPECT_EQ(NDatNumDatums(path.c_str()), 244);
}

} // namespace
