// The header's CoordSys clause as a projection record and a datum: the
// Earth coordinate systems by their projection and datum numbers, units and
// parameters in the order the clause gives them.
#include <iterator>
#include <strings.h>

#include "MifImport.h"

#include <geoxform/Datum.h>

namespace mif {

namespace {

// The bits rise in the order in which ReadParameters takes the values from the clause. All eight
// bits of the byte are in use, so a further parameter needs a wider type here and in
// ProjectionRow. The function Parameter below hides this type's name; after it, the type has to be
// written as enum Parameter.
enum Parameter : uint8_t {
    kLon = 0x01,
    kLat = 0x02,
    kSp1 = 0x04,
    kSp2 = 0x08,
    kAzimuth = 0x10,
    kScale = 0x20,
    kFalseEasting = 0x40,
    kFalseNorthing = 0x80,
};

// The number is the one in the clause, the type is the library's, and the bits say which values
// follow the unit.
struct ProjectionRow {
    int number;
    Geoxform::ProjType type;
    uint8_t parameters;
};

// The range of the azimuthal projections is never read from the clause.
constexpr ProjectionRow kProjections[] = {
    {1, Geoxform::ProjType(0), 0},
    {3, Geoxform::ProjType(5), kLon | kLat | kSp1 | kSp2 | kFalseEasting | kFalseNorthing},
    {4, Geoxform::ProjType(20), kLon | kLat},
    {5, Geoxform::ProjType(28), kLon | kLat},
    {6, Geoxform::ProjType(26), kLon | kLat | kSp1 | kSp2 | kFalseEasting | kFalseNorthing},
    {7, Geoxform::ProjType(12), kLon | kLat | kAzimuth | kScale | kFalseEasting | kFalseNorthing},
    {8, Geoxform::ProjType(17), kLon | kLat | kScale | kFalseEasting | kFalseNorthing},
    {9, Geoxform::ProjType(2), kLon | kLat | kSp1 | kSp2 | kFalseEasting | kFalseNorthing},
    {10, Geoxform::ProjType(1), kLon},
    {11, Geoxform::ProjType(3), kLon},
    {12, Geoxform::ProjType(14), kLon},
    {13, Geoxform::ProjType(8), kLon},
    {14, Geoxform::ProjType(23), kLon},
    {15, Geoxform::ProjType(24), kLon},
    {16, Geoxform::ProjType(19), kLon},
    {20, Geoxform::ProjType(6), kLon | kLat | kScale | kFalseEasting | kFalseNorthing},
    {27, Geoxform::ProjType(11), kLon | kLat | kFalseEasting | kFalseNorthing},
};

// Datum numbers of the clause and the datum types they stand for.
constexpr int kDatums[][2] = {
    {1, 8},    {2, 15},   {3, 16},   {4, 18},    {5, 21},     {6, 30},    {7, 31},   {8, 32},     {9, 33},
    {10, 34},  {11, 36},  {12, 37},  {13, 38},   {110, 40},   {14, 41},   {15, 42},  {16, 44},    {17, 47},
    {18, 48},  {19, 49},  {20, 50},  {21, 51},   {22, 52},    {23, 53},   {24, 54},  {1000, 217}, {25, 58},
    {26, 61},  {27, 62},  {28, 5},   {29, 77},   {30, 80},    {31, 81},   {34, 83},  {35, 84},    {36, 174},
    {37, 87},  {38, 88},  {39, 89},  {40, 97},   {41, 91},    {43, 101},  {44, 102}, {45, 103},   {46, 104},
    {47, 105}, {48, 107}, {49, 109}, {113, 59},  {50, 110},   {51, 111},  {52, 112}, {53, 113},   {54, 114},
    {114, 60}, {55, 115}, {56, 116}, {57, 117},  {58, 120},   {59, 121},  {60, 122}, {61, 123},   {109, 146},
    {62, 124}, {63, 127}, {64, 131}, {65, 145},  {66, 132},   {67, 138},  {68, 139}, {69, 140},   {70, 141},
    {71, 142}, {72, 144}, {74, 1},   {107, 147}, {1002, 148}, {76, 150},  {77, 151}, {78, 156},   {79, 157},
    {80, 160}, {81, 161}, {82, 165}, {83, 175},  {1001, 176}, {84, 177},  {85, 178}, {86, 179},   {87, 180},
    {88, 181}, {89, 182}, {90, 183}, {91, 184},  {92, 6},     {93, 199},  {94, 200}, {95, 201},   {1003, 221},
    {96, 203}, {97, 7},   {98, 209}, {99, 210},  {100, 211},  {103, 215}, {104, 3},  {105, 213},  {106, 214},
};
// A row added or dropped by accident stops the build; an intended change has to update the count
// too.
static_assert(std::size(kDatums) == 108);

// The scale is the number of units in one metre: 1 for metres, 3.28083 for feet.
struct UnitRow {
    const char* name;
    double scale;
};
constexpr UnitRow kUnits[] = {
    {"m", 1.0},
    {"meters", 1.0},
    {"f", 3.28083},
    {"feet", 3.28083},
    {"survey ft", 3.28083},
    {"survey feet", 3.28083},
    {"us survey ft", 3.28083},
};

// Gives null for a number without a row. Otherwise the pointer is into the constant table and
// stays valid.
const ProjectionRow* FindProjection(int number) {
    for (const ProjectionRow& row : kProjections)
        if (row.number == number)
            return &row;
    return nullptr;
}

// Number 74 gives datum 1 and 1000 gives 217. A number not in the table, such as 999, leaves the
// datum as it was, and the ellipsoid is then taken from that earlier datum. If the library has no
// parameters for it, the ellipsoid stays unchanged too.
void SetDatum(MifImportContext* c, int number) {
    for (const auto& pair : kDatums)
        if (pair[0] == number) {
            c->datum = pair[1];
            break;
        }
    Geoxform::DATUM2WGS84 params{};
    if (Geoxform::DatGetDatumParams(c->datum, &params))
        c->projection.Ellipsoid = params.Ellipsoid;
}

// Case is ignored, and a name not in the table leaves the scale as it was.
void SetUnit(MifImportContext* c, const std::string& name) {
    for (const UnitRow& row : kUnits)
        if (strcasecmp(name.c_str(), row.name) == 0) {
            c->projection.Scale = row.scale;
            return;
        }
}

// The next parameter of the clause; a clause ends at its line, and the
// parameters it leaves out are 0.
double Parameter(MifImportContext* c) {
    // The line end is not consumed, so each later call in the same clause also gives 0, and
    // SkipLine still finds the end of this line and not of the next.
    if (AtEnd(c) || IsNewline(c))
        return 0;
    // The value has to be taken before Advance replaces the current token.
    const double value = TokenNumber(c);
    Advance(c);
    if (TokenIs(c, ","))
        Advance(c);
    return value;
}

// The order of the tests is the order of reading, so it must match the clause. A field whose bit
// is clear keeps its earlier value. Offsets are stored as written, with no unit conversion here.
void ReadParameters(MifImportContext* c, uint8_t parameters) {
    Geoxform::PROJDATA& p = c->projection;
    if (parameters & kLon)
        p.Lon0 = p.Lon1 = Parameter(c);
    if (parameters & kLat)
        p.Lat0 = p.Lat1 = Parameter(c);
    if (parameters & kSp1)
        p.Lat1 = Parameter(c);
    if (parameters & kSp2)
        p.Lat2 = Parameter(c);
    if (parameters & kAzimuth)
        p.Alpha = Parameter(c);
    if (parameters & kScale)
        p.K0 = Parameter(c);
    if (parameters & kFalseEasting)
        p.xOrg = Parameter(c);
    if (parameters & kFalseNorthing)
        p.yOrg = Parameter(c);
}

} // namespace

// Expects the clause's keyword as the current token. Systems other than Earth, and Earth without a
// projection, are skipped and still give true. False comes only from a missing comma after the
// projection number; the line is then not skipped, and the projection type may already be set.
bool ReadCoordSys(MifImportContext* c) {
    Advance(c);
    if (!TokenIs(c, "earth")) {
        SkipLine(c);
        return true;
    }
    Advance(c);
    // The clause may break its line once between these two words.
    if (IsNewline(c))
        Advance(c);
    if (!TokenIs(c, "projection")) {
        SkipLine(c);
        return true;
    }
    Advance(c);
    const ProjectionRow* row = FindProjection(TokenInt(c));
    Advance(c);
    // With an unknown number the type stays as it was and no projection is marked present, but the
    // datum and unit are still read.
    if (row != nullptr) {
        c->projection.Type = row->type;
        c->projectionPresent = true;
    }
    if (!TokenIs(c, ","))
        return false;
    Advance(c);
    SetDatum(c, TokenInt(c));
    Advance(c);
    if (TokenIs(c, ",")) {
        Advance(c);
        // SetUnit sees the token by reference, so it has to finish before the next Advance.
        SetUnit(c, c->token);
        Advance(c);
        // Taking this comma leaves the first parameter as the current token, where Parameter
        // expects it.
        if (TokenIs(c, ","))
            Advance(c);
    }
    ReadParameters(c, row != nullptr ? row->parameters : 0);
    // Drops whatever the row does not ask for, such as the range after the latitude of projections
    // 4 and 5.
    SkipLine(c);
    return true;
}

} // namespace mif
