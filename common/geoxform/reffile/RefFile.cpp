// The reference file: a text file beside a data file holding its projection,
// datum and georeference as "keyword : value" lines and control-point lines.
#include "RefFile.h"

#include <geoxform/Ellipsoid.h>
#include <geoxform/ProjError.h>
#include <geoxform/StatePlane.h>

#include "TextLine.h"

#include <platform/base/Numbers.h>
#include <platform/base/Paths.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Geoxform {

namespace {

// Writes and reads the text file that keeps projection, datum and georeference beside a data file.
// One keyword table drives both directions: a row names a record, a field offset, a value type
// and, where needed, converters. Writing completes copies of the records, walks the table in
// order, keeps the rows that the filter tables allow for the chosen projection or method, and adds
// the control points. Reading checks the title, looks up each keyword in the same table and stores
// into the records the caller gave. Control points go through a PointReader, and a last step
// settles count and flags.
constexpr const char* kSource = "RefFile";
constexpr const char* kTitle = "Halvorn Cartographic Reference Information";
constexpr double kVersion = 1.1;
constexpr int kLineLength = 258;
constexpr int kTextSize = 260;
// The shortest control-point line ("georefpoint:0 0 0 0"): no file holds more
// points than its size allows, so a larger count never drives an allocation.
constexpr long kShortestPointLine = 19;

constexpr int kMsgMemory = 20201;
constexpr int kMsgReadFailed = 20203;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* SkipBlanks(const char* s) {
    while (*s && IsBlank(*s))
        ++s;
    return s;
}

// ---- converters -----------------------------------------------------------

bool ProjNameToText(char* text, const PROJDATA* p, DatumType, const DATUM2WGS84*, const GEOREF*) {
    // The text is emptied first, so a type for which the lookup writes nothing is recognised below
    // and gets a placeholder name.
    text[0] = '\0';
    ProjGetProjectionInfo(p->Type, text);
    if (!text[0])
        std::strcpy(text, "UNKNOWN");
    return true;
}

bool ProjNameFromText(const char* value, PROJDATA* p, DatumType*, DATUM2WGS84*, GEOREF*) {
    // An unrecognised name is no error: the type stays PROJ_NONE, reading goes on, and Finish then
    // leaves REF_READ_PROJECTION unset.
    p->Type = PROJ_NONE;
    for (int t = 0; t < kNumProjections; ++t) {
        char name[kTextSize] = "";
        ProjGetProjectionInfo(static_cast<ProjType>(t), name);
        // RefNamesEqual is a three-way comparison, so 0 means that the names match.
        if (RefNamesEqual(name, value) == 0) {
            p->Type = static_cast<ProjType>(t);
            break;
        }
    }
    return true;
}

// Returning false makes ValueText drop the row, so a projection without a zone gets no zone line
// rather than an "UNKNOWN" one.
bool ZoneToText(char* text, const PROJDATA* p, DatumType, const DATUM2WGS84*, const GEOREF*) {
    if (p->Zone == STATE_ZONE_NONE)
        return false;
    text[0] = '\0';
    ProjGetStateZoneInfo(p->Zone, text, nullptr);
    if (!text[0])
        std::strcpy(text, "UNKNOWN");
    return true;
}

bool ZoneFromText(const char* value, PROJDATA* p, DatumType*, DATUM2WGS84*, GEOREF*) {
    StateZoneType zone = STATE_ZONE_NONE;
    // The lookup may fail after touching its output, so the zone is set back explicitly.
    if (!ProjGetStateZoneFromName(&zone, value))
        zone = STATE_ZONE_NONE;
    p->Zone = zone;
    return true;
}

// kNumEllipsoids stands for no ellipsoid and leaves the row out. A type that EllipsoidInfo does
// not know is written as "USER-DEFINED"; its radius and flattening have rows of their own.
bool EllipsoidToText(EllipsoidType type, char* text) {
    if (type == kNumEllipsoids)
        return false;
    if (!EllipsoidInfo(type, text, nullptr, nullptr))
        std::strcpy(text, "USER-DEFINED");
    return true;
}

// A name that is not found gives type 0. TakeEllipsoid leaves type 0 alone, so a later write keeps
// the radius and flattening the record carries.
EllipsoidType EllipsoidFromText(const char* value) {
    EllipsoidType type = 0;
    if (!EllipsoidFromName(&type, value))
        type = 0;
    return type;
}

bool ProjEllipsoidToText(char* text, const PROJDATA* p, DatumType, const DATUM2WGS84*, const GEOREF*) {
    return EllipsoidToText(p->Ellipsoid, text);
}

bool ProjEllipsoidFromText(const char* value, PROJDATA* p, DatumType*, DATUM2WGS84*, GEOREF*) {
    p->Ellipsoid = EllipsoidFromText(value);
    return true;
}

bool DatumEllipsoidToText(char* text, const PROJDATA*, DatumType, const DATUM2WGS84* d, const GEOREF*) {
    return EllipsoidToText(d->Ellipsoid, text);
}

bool DatumEllipsoidFromText(const char* value, PROJDATA*, DatumType*, DATUM2WGS84* d, GEOREF*) {
    d->Ellipsoid = EllipsoidFromText(value);
    return true;
}

bool DatumNameToText(char* text, const PROJDATA*, DatumType type, const DATUM2WGS84*, const GEOREF*) {
    text[0] = '\0';
    DatGetDatumName(type, text);
    if (!text[0])
        std::strcpy(text, "UNKNOWN");
    return true;
}

// The datum type is a separate argument and no field of DATUM2WGS84, which is why its table row
// has the offset -1 and is reached only through converters.
bool DatumNameFromText(const char* value, PROJDATA*, DatumType* type, DATUM2WGS84*, GEOREF*) {
    if (!DatGetDatumFromName(type, value))
        *type = DATUM_TYPE_NONE;
    return true;
}

struct MethodName {
    DatumMethod Method;
    const char* Name;
};
constexpr MethodName kDatumMethods[] = {
    {DATUM_NONE, "No transform"},     {DATUM_NADCON, "NADCON"}, {DATUM_BURSA_WOLF, "Bursa-Wolf"},
    {DATUM_MOLODENSKY, "Molodensky"}, {DATUM_MRE, "MRE"},
};
// What a method outside the list reads as.
constexpr DatumMethod kUnknownDatumMethod = static_cast<DatumMethod>(6);

bool DatumMethodToText(char* text, const PROJDATA*, DatumType, const DATUM2WGS84* d, const GEOREF*) {
    // The placeholder goes in first and a listed method overwrites it, so a method outside the
    // list still produces a line.
    std::strcpy(text, "UNKNOWN");
    for (const MethodName& m : kDatumMethods)
        if (m.Method == d->Method)
            std::strcpy(text, m.Name);
    return true;
}

// The whole list is searched without an early exit, which is harmless because the names differ
// from each other.
bool DatumMethodFromText(const char* value, PROJDATA*, DatumType*, DATUM2WGS84* d, GEOREF*) {
    d->Method = kUnknownDatumMethod;
    for (const MethodName& m : kDatumMethods)
        if (RefNamesEqual(m.Name, value) == 0)
            d->Method = m.Method;
    return true;
}

// Older files name the first methods in words of their own.
struct GeorefAlias {
    TransformMethod Method;
    const char* Name;
};
constexpr GeorefAlias kGeorefAliases[] = {
    {GEOREF_HELMERT, "Helmert"},         {GEOREF_AFFINE, "Affine"},
    {GEOREF_FIRST_ORDER, "First Order"}, {GEOREF_SECOND_ORDER, "Second Order"},
    {GEOREF_THIRD_ORDER, "Third Order"}, {GEOREF_KNOWN_COEFFICIENTS, "Known Coefficients"},
};

bool GeorefMethodToText(char* text, const PROJDATA*, DatumType, const DATUM2WGS84*, const GEOREF* g) {
    const char* name = RefMethodName(g->Method);
    std::strcpy(text, name && name[0] ? name : "UNKNOWN");
    return true;
}

bool GeorefMethodFromText(const char* value, PROJDATA*, DatumType*, DATUM2WGS84*, GEOREF* g) {
    // The names that RefMethodName gives, which are also the ones written, are tried before the
    // older aliases. The loop relies on the methods from GEOREF_HELMERT to
    // GEOREF_INVERSE_DISTANCE_SQUARED having consecutive values.
    for (int m = GEOREF_HELMERT; m <= GEOREF_INVERSE_DISTANCE_SQUARED; ++m) {
        const char* name = RefMethodName(static_cast<TransformMethod>(m));
        if (name && RefNamesEqual(name, value) == 0) {
            g->Method = static_cast<TransformMethod>(m);
            return true;
        }
    }
    // A name found in neither list means no georeference, and Finish then frees any points that
    // were read.
    g->Method = GEOREF_NONE;
    for (const GeorefAlias& a : kGeorefAliases)
        if (RefNamesEqual(a.Name, value) == 0) {
            g->Method = a.Method;
            break;
        }
    return true;
}

// ---- the keyword table ----------------------------------------------------

constexpr RefKeywordEntry Proj(int id, int type, size_t offset, const char* keyword,
                               RefFromText from = nullptr, RefToText to = nullptr) {
    // The id links a row to the filter tables; id 0 marks a row that is used with every projection
    // or method of its record. Rows with a plain value type need no converters, hence the null
    // defaults.
    return {id, REF_RECORD_PROJECTION, type, static_cast<int>(offset), from, to, keyword};
}
// The offset is signed here because the datum name row passes -1.
constexpr RefKeywordEntry Datum(int id, int type, ptrdiff_t offset, const char* keyword,
                                RefFromText from = nullptr, RefToText to = nullptr) {
    return {id, REF_RECORD_DATUM, type, static_cast<int>(offset), from, to, keyword};
}
constexpr RefKeywordEntry Georef(int id, int type, size_t offset, const char* keyword,
                                 RefFromText from = nullptr, RefToText to = nullptr) {
    return {id, REF_RECORD_GEOREF, type, static_cast<int>(offset), from, to, keyword};
}

// Inside the table, a letter as second argument is one of these value types, while the same letter
// inside offsetof is a field of GEOREF. In the row for coefficient D both appear.
constexpr int D = REF_VALUE_DOUBLE, B = REF_VALUE_BOOL, I = REF_VALUE_INT, C = REF_VALUE_CONVERTER;

} // namespace

// clang-format off
const RefKeywordEntry RefKeywordTable[kRefKeywordRows] = {
    Proj(0, C, offsetof(PROJDATA, Type), "Projection Name", ProjNameFromText, ProjNameToText),
    Proj(0, D, offsetof(PROJDATA, Scale), "Projection Scale"),
    Proj(0, D, offsetof(PROJDATA, xOrg), "Projection False Easting (meters)"),
    Proj(0, D, offsetof(PROJDATA, yOrg), "Projection False Northing (meters)"),
    Proj(1, D, offsetof(PROJDATA, Lat0), "Projection Lat0 (degrees)"),
    Proj(2, D, offsetof(PROJDATA, Lon0), "Projection Lon0 (degrees)"),
    Proj(3, D, offsetof(PROJDATA, Lat1), "Projection Lat1 (degrees)"),
    Proj(4, D, offsetof(PROJDATA, Lat2), "Projection Lat2 (degrees)"),
    Proj(5, D, offsetof(PROJDATA, Lat3), "Projection Lat3 (degrees)"),
    Proj(6, D, offsetof(PROJDATA, Lon1), "Projection Lon1 (degrees)"),
    Proj(7, D, offsetof(PROJDATA, Lon2), "Projection Lon2 (degrees)"),
    Proj(8, D, offsetof(PROJDATA, Lon3), "Projection Lon3 (degrees)"),
    Proj(9, D, offsetof(PROJDATA, K0), "Projection Central Scale"),
    Proj(10, B, offsetof(PROJDATA, bSouth), "Projection In Southern Hemisphere (UTM only)"),
    Proj(11, C, offsetof(PROJDATA, Zone), "Projection State Zone", ZoneFromText, ZoneToText),
    Proj(12, B, offsetof(PROJDATA, bUseAlpha), "Projection Uses Alpha Parameter (Hotine only)"),
    Proj(13, D, offsetof(PROJDATA, Alpha), "Projection Alpha"),
    Proj(14, B, offsetof(PROJDATA, bRotate), "Projection Rotates UV to XY (Hotine only)"),
    Proj(15, B, offsetof(PROJDATA, bUOffset), "Projection Offets by U (Hotine only)"),
    Proj(0, C, offsetof(PROJDATA, Ellipsoid), "Projection Ellipsoid Type", ProjEllipsoidFromText, ProjEllipsoidToText),
    Proj(0, D, offsetof(PROJDATA, MajorRadius), "Projection Ellipsoid Radius (meters)"),
    Proj(0, D, offsetof(PROJDATA, Flattening), "Projection Ellipsoid Flattening"),
    Datum(0, C, -1, "Datum Name", DatumNameFromText, DatumNameToText),
    Datum(0, C, offsetof(DATUM2WGS84, Method), "Datum Method", DatumMethodFromText, DatumMethodToText),
    Datum(16, C, offsetof(DATUM2WGS84, Ellipsoid), "Datum Ellipsoid Type", DatumEllipsoidFromText, DatumEllipsoidToText),
    Datum(17, D, offsetof(DATUM2WGS84, PrimeMeridian), "Datum Prime Meridian Shift (degrees)"),
    Datum(18, D, offsetof(DATUM2WGS84, dX), "Datum X-Shift in meters from WGS84"),
    Datum(19, D, offsetof(DATUM2WGS84, dY), "Datum Y-Shift in meters from WGS84"),
    Datum(20, D, offsetof(DATUM2WGS84, dZ), "Datum Z-Shift in meters from WGS84"),
    Datum(21, D, offsetof(DATUM2WGS84, rX), "Datum X-rotation in arcseconds from WGS84"),
    Datum(22, D, offsetof(DATUM2WGS84, rY), "Datum Y-rotation in arcseconds from WGS84"),
    Datum(23, D, offsetof(DATUM2WGS84, rZ), "Datum Z-rotation in arcseconds from WGS84"),
    Datum(24, D, offsetof(DATUM2WGS84, Scale), "Datum Scale relative to WGS84"),
    Datum(25, D, offsetof(DATUM2WGS84, MajorRadius), "Datum Ellipsoid Radius (meters)"),
    Datum(26, D, offsetof(DATUM2WGS84, Flattening), "Datum Ellipsoid Flattening"),
    Georef(0, C, offsetof(GEOREF, Method), "Georef Method", GeorefMethodFromText, GeorefMethodToText),
    Georef(28, I, offsetof(GEOREF, nPoints), "Georef Control Point Count"),
    Georef(29, D, offsetof(GEOREF, A), "Georef Coefficient A"),
    Georef(30, D, offsetof(GEOREF, B), "Georef Coefficient B"),
    Georef(31, D, offsetof(GEOREF, C), "Georef Coefficient C"),
    Georef(32, D, offsetof(GEOREF, D), "Georef Coefficient D"),
    Georef(33, D, offsetof(GEOREF, E), "Georef Coefficient E"),
    Georef(34, D, offsetof(GEOREF, F), "Georef Coefficient F"),
    {0, REF_RECORD_DATUM, C, -1, nullptr, nullptr, nullptr},
};
// clang-format on

namespace {

// ---- filter tables --------------------------------------------------------

struct FilterRow {
    int Key;
    // The longest list, for Hotine, has 11 ids, which still leaves a zero at the end. The ids are
    // the ParamId values of the keyword table, and their order has no effect because rows are
    // written in table order.
    int Ids[12]; // zero-terminated
};

// For example, UTM lists 9, 2, 1 and 10: central scale, Lon0, Lat0 and the southern hemisphere
// flag. An empty list leaves just the rows with id 0.
constexpr FilterRow kProjectionFilter[] = {
    {PROJ_UNPROJECTED, {}},
    {PROJ_MERCATOR, {2, 1}},
    {PROJ_ALBERS, {2, 1, 3, 4}},
    {PROJ_MILLER, {2}},
    {PROJ_UTM, {9, 2, 1, 10}},
    {PROJ_LAMBERT_CONFORMAL, {2, 1, 3, 4}},
    {PROJ_STEREOGRAPHIC, {9, 2, 1}},
    {PROJ_ORTHOGRAPHIC, {2, 1}},
    {PROJ_MOLLWEIDE, {2}},
    {PROJ_STATE_PLANE_1927, {11}},
    {PROJ_STATE_PLANE_1983, {11}},
    {PROJ_POLYCONIC, {2, 1}},
    {PROJ_HOTINE, {9, 12, 2, 13, 1, 3, 6, 4, 7, 14, 15}},
    {PROJ_EQUIDISTANT_CYLINDRICAL, {2, 3}},
    {PROJ_ROBINSON, {}},
    {PROJ_VAN_DER_GRINTEN, {2}},
    {PROJ_CASSINI, {1, 2}},
    {PROJ_TRANSVERSE_MERCATOR, {9, 2, 1}},
    {PROJ_GAUSS_KRUGER, {9, 2, 1}},
    {PROJ_SINUSOIDAL, {2}},
    {PROJ_LAMBERT_AZIMUTHAL, {2, 3}},
    {PROJ_BONNE, {2, 3}},
    {PROJ_ROBINSON_STERLING, {2}},
    {PROJ_ECKERT_IV, {2}},
    {PROJ_ECKERT_VI, {2}},
    {PROJ_OBLIQUE_MERCATOR, {6, 3, 7, 4}},
    {PROJ_EQUIDISTANT_CONIC, {2, 1, 3, 4}},
    {PROJ_GNOMONIC, {2, 3}},
    {PROJ_AZIMUTHAL_EQUIDISTANT, {2, 3}},
};

// Molodensky has the ellipsoid, prime meridian and three shifts, but not ids 21 to 24, so
// rotations and scale are written for Bursa-Wolf alone.
constexpr FilterRow kDatumFilter[] = {
    {DATUM_NONE, {}},
    {DATUM_NADCON, {}},
    {DATUM_BURSA_WOLF, {16, 25, 26, 17, 18, 19, 20, 21, 22, 23, 24}},
    {DATUM_MOLODENSKY, {16, 25, 26, 17, 18, 19, 20}},
    {DATUM_MRE, {}},
};

// Methods fitted to points write the count, id 28, and known coefficients write ids 29 to 34
// instead. The count has to be in the file, since ReadPoint ignores points until it has seen one.
constexpr FilterRow kGeorefFilter[] = {
    {GEOREF_HELMERT, {28}},
    {GEOREF_AFFINE, {28}},
    {GEOREF_FIRST_ORDER, {28}},
    {GEOREF_SECOND_ORDER, {28}},
    {GEOREF_THIRD_ORDER, {28}},
    {GEOREF_KNOWN_COEFFICIENTS, {29, 30, 31, 32, 33, 34}},
    {GEOREF_THIN_PLATE_SPLINE, {28}},
    {GEOREF_NATURAL_CUBIC_SPLINE, {28}},
    {GEOREF_MARCOV_SPLINE, {28}},
    {GEOREF_EXPONENTIAL_SPLINE, {28}},
    {GEOREF_RATIONAL_QUADRATIC_SPLINE, {28}},
    {GEOREF_INVERSE_DISTANCE_SQUARED, {28}},
};

// The first row with the key decides. A key without a row lists nothing, so only the rows with id
// 0 remain in use for it.
template <size_t N> bool FilterLists(const FilterRow (&table)[N], int key, int id) {
    for (const FilterRow& row : table) {
        if (row.Key != key)
            continue;
        // The loop also passes over the zero padding. That cannot give a false match, because
        // UsesParam settles id 0 before it calls here.
        for (int listed : row.Ids)
            if (listed == id)
                return true;
        return false;
    }
    return false;
}

template <size_t N> bool UsesParam(const FilterRow (&table)[N], int record, int key, int row) {
    // The last table row is the terminator without a keyword and is excluded along with indexes
    // outside the table. A row of another record is refused too, because the ids alone do not say
    // which record they belong to.
    if (row < 0 || row >= kRefKeywordRows - 1 || RefKeywordTable[row].Record != record)
        return false;
    const int id = RefKeywordTable[row].ParamId;
    return id == 0 || FilterLists(table, key, id);
}

} // namespace

// The row is an index into RefKeywordTable. For PROJ_UTM, row 5 (Lon0, id 2) is used, while row 6
// (Lat1, id 3) is not.
bool RefUsesProjParam(int type, int row) {
    return UsesParam(kProjectionFilter, REF_RECORD_PROJECTION, type, row);
}

// The key is the transform method of the datum, not the datum type.
bool RefUsesDatumParam(int method, int row) {
    return UsesParam(kDatumFilter, REF_RECORD_DATUM, method, row);
}

bool RefUsesGeorefParam(int method, int row) {
    return UsesParam(kGeorefFilter, REF_RECORD_GEOREF, method, row);
}

// Orders two names without regard to case or blanks, returning -1, 0 or 1. Blanks are skipped
// wherever they occur, so "Georef Point" and "georefpoint" give 0, and two keywords may never
// differ in blanks alone.
int RefNamesEqual(const char* a, const char* b) {
    for (;;) {
        // Skipping before each comparison also covers trailing blanks, such as the one left
        // between a keyword and its colon.
        while (*a && IsBlank(*a))
            ++a;
        while (*b && IsBlank(*b))
            ++b;
        // The cast matters: tolower is undefined for negative values, which a plain char above 127
        // can have.
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both characters are equal here, so a zero means that both names ended together.
        if (!ca)
            return 0;
        ++a;
        ++b;
    }
}

// Works in place and never lengthens the text; a text of blanks alone becomes empty.
void RefTrim(char* text) {
    const char* start = SkipBlanks(text);
    size_t n = std::strlen(start);
    while (n > 0 && IsBlank(start[n - 1]))
        --n;
    // Source and destination overlap when there are leading blanks, so memcpy would not do. The
    // terminator is not among the n bytes moved and is set afterwards.
    std::memmove(text, start, n);
    text[n] = '\0';
}

// A path that already names a reference file is kept, in upper or lower case; the shortest is like
// "a.hvr", 5 characters. Otherwise the ending is appended and not swapped, so "map.tif" gives
// "map.tif.hvr" and data files that differ only in extension get separate reference files.
std::string RefFileName(const char* path) {
    const size_t n = std::strlen(path);
    if (n >= 5 && strcasecmp(path + n - 3, "hvr") == 0)
        return path;
    return std::string(path) + ".hvr";
}

namespace {

// ---- writing --------------------------------------------------------------

struct Records {
    PROJDATA Proj;
    DatumType Type;
    DATUM2WGS84 Datum;
    // A plain copy whose point arrays still belong to the caller. They are read while writing and
    // must not be freed through this record.
    GEOREF Georef;
};

// The records are packed, so their fields are set through the record.
template <typename Record> void TakeEllipsoid(Record& r) {
    // Type 0 and kNumEllipsoids have no table values to take, so the radius and flattening already
    // in the record stay. For other types the table values replace whatever the caller had there.
    if (r.Ellipsoid != 0 && r.Ellipsoid != kNumEllipsoids) {
        r.MajorRadius = EllipsoidRadius(r.Ellipsoid);
        r.Flattening = EllipsoidFlattening(r.Ellipsoid);
    }
}

// Builds the state that is written, so the caller's records are never changed. A record that is
// not given becomes its "none" value, which makes RowWanted drop all of its rows.
Records CompletedCopies(const PROJDATA* proj, DatumType type, const DATUM2WGS84* datum,
                        const GEOREF* georef) {
    Records r;
    std::memset(&r, 0, sizeof r);
    if (proj)
        r.Proj = *proj;
    else
        r.Proj.Type = PROJ_NONE;
    // A type without its datum record is ignored, because the datum rows need both.
    r.Type = datum ? type : DATUM_TYPE_NONE;
    if (datum)
        r.Datum = *datum;
    if (georef)
        r.Georef = *georef;
    else
        r.Georef.Method = GEOREF_NONE;

    if (r.Proj.Type == PROJ_UNPROJECTED) {
        // This clears the type as well, and RowWanted must still see PROJ_UNPROJECTED afterwards,
        // so the step depends on that constant being zero.
        std::memset(&r.Proj, 0, sizeof r.Proj);
        // Marks the ellipsoid as absent, so that TakeEllipsoid leaves the cleared radius and
        // flattening at zero.
        r.Proj.Ellipsoid = kNumEllipsoids;
    }
    if (r.Proj.Type != PROJ_STATE_PLANE_1927 && r.Proj.Type != PROJ_STATE_PLANE_1983)
        r.Proj.Zone = STATE_ZONE_NONE;
    if (r.Proj.Type != PROJ_HOTINE)
        r.Proj.Alpha = 0;
    // Must come after the steps above, which may have replaced the ellipsoid type.
    TakeEllipsoid(r.Proj);
    TakeEllipsoid(r.Datum);
    return r;
}

// Decides whether a row belongs in the file: first whether the record holds anything, then whether
// its projection or method uses the parameter.
bool RowWanted(const Records& r, int row) {
    const RefKeywordEntry& e = RefKeywordTable[row];
    switch (e.Record) {
    case REF_RECORD_PROJECTION:
        // Scale, false origin and ellipsoid rows have id 0 and would pass the filter, so for an
        // unprojected record everything but the name in row 0 is stopped here.
        if (r.Proj.Type == PROJ_NONE || (r.Proj.Type == PROJ_UNPROJECTED && row != 0))
            return false;
        return RefUsesProjParam(r.Proj.Type, row);
    case REF_RECORD_DATUM:
        // The type decides whether there is a datum at all, the method which of its parameters
        // count.
        return r.Type != DATUM_TYPE_NONE && RefUsesDatumParam(r.Datum.Method, row);
    default:
        return r.Georef.Method != GEOREF_NONE && RefUsesGeorefParam(r.Georef.Method, row);
    }
}

// Must not be used for a row with the offset -1. ValueText keeps to this by calling it for plain
// value types only.
const uint8_t* FieldOf(const Records& r, const RefKeywordEntry& e) {
    const uint8_t* base = e.Record == REF_RECORD_PROJECTION ? reinterpret_cast<const uint8_t*>(&r.Proj)
                          : e.Record == REF_RECORD_DATUM    ? reinterpret_cast<const uint8_t*>(&r.Datum)
                                                            : reinterpret_cast<const uint8_t*>(&r.Georef);
    return base + e.Offset;
}

// The value text of a row; false when the row is left out.
bool ValueText(const Records& r, const RefKeywordEntry& e, std::string* out) {
    switch (e.ValueType) {
    case REF_VALUE_DOUBLE: {
        double v;
        // The record is packed and the field may be unaligned, so the bytes are copied out instead
        // of being read through a double pointer.
        std::memcpy(&v, FieldOf(r, e), sizeof v);
        *out = FormatNumber(v);
        return true;
    }
    case REF_VALUE_BOOL:
        *out = *FieldOf(r, e) ? "true" : "false";
        return true;
    case REF_VALUE_INT: {
        int32_t v;
        std::memcpy(&v, FieldOf(r, e), sizeof v);
        *out = std::to_string(v);
        return true;
    }
    default: {
        char text[kTextSize] = "";
        // A converter gets all the records and picks its own. Its false return, as for a missing
        // zone, leaves the row out of the file.
        if (!e.ToText || !e.ToText(text, &r.Proj, r.Type, &r.Datum, &r.Georef))
            return false;
        *out = text;
        return true;
    }
    }
}

// Lines come out in table order. A UTM projection with a known ellipsoid and neither datum nor
// georeference gives 11 lines: the 7 projection rows with id 0 and the 4 that its filter lists.
std::string Parameters(const Records& r) {
    std::string text;
    for (int row = 0; RefKeywordTable[row].Keyword; ++row) {
        std::string value;
        if (!RowWanted(r, row) || !ValueText(r, RefKeywordTable[row], &value))
            continue;
        text += std::string(RefKeywordTable[row].Keyword) + " : " + value + "\n";
    }
    return text;
}

std::string Points(const GEOREF& g) {
    std::string text;
    // Known coefficients describe the georeference by themselves, so arrays that happen to be
    // present are not written with them.
    if (g.Method == GEOREF_KNOWN_COEFFICIENTS || g.Method == GEOREF_NONE || g.nPoints <= 0 || !g.pSource ||
        !g.pTarget)
        return text;
    for (int i = 0; i < g.nPoints; ++i)
        text += "Georef Point : " + FormatNumber(g.pSource[i].x) + "  " + FormatNumber(g.pSource[i].y) +
                "  " + FormatNumber(g.pTarget[i].x) + "  " + FormatNumber(g.pTarget[i].y) + "\n";
    return text;
}

} // namespace

bool GeoxformRefFileWriteEx(const char* path, const PROJDATA* proj, DatumType type, const DATUM2WGS84* datum,
                            const GEOREF* georef) {
    if (!path || !path[0])
        return false;
    // The title, the parameters and the points all have to come from this one completed copy, and
    // the points go last because the reader needs the count before them.
    const Records r = CompletedCopies(proj, type, datum, georef);
    const std::string title =
        std::string(kTitle) + " : Version " + plat::FormatDouble(kVersion, 2, 'f') + "\n";
    return WriteWholeFile(RefFileName(path), title + Parameters(r) + Points(r.Georef));
}

// The text written has no georeference rows; a caller that wants to keep a georeference has to
// pass it to GeoxformRefFileWriteEx.
bool GeoxformRefFileWrite(const char* path, const PROJDATA* proj, DatumType type, const DATUM2WGS84* datum) {
    return GeoxformRefFileWriteEx(path, proj, type, datum, nullptr);
}

namespace {

// ---- reading --------------------------------------------------------------

struct ReadTargets {
    // Each pointer may be null when the caller does not want that record. Lines for it are then
    // read and skipped.
    PROJDATA* Proj;
    DatumType* Type;
    DATUM2WGS84* Datum;
    GEOREF* Georef;
};

// Brings each given record to its "none" state. The GEOREF is overwritten without freeing its
// arrays, so a caller has to release old control points before reading into it again.
void ClearTargets(const ReadTargets& t) {
    if (t.Proj) {
        std::memset(t.Proj, 0, sizeof *t.Proj);
        t.Proj->Type = PROJ_NONE;
    }
    if (t.Datum)
        std::memset(t.Datum, 0, sizeof *t.Datum);
    if (t.Type)
        *t.Type = DATUM_TYPE_NONE;
    if (t.Georef) {
        std::memset(t.Georef, 0, sizeof *t.Georef);
        t.Georef->Method = GEOREF_NONE;
    }
}

// Checks the title line; the version it names, or a negative number when the
// line is not a title line.
double TitleVersion(const char* line) {
    const size_t n = std::strlen(kTitle);
    // Case is ignored here, but blanks inside the title count, unlike in the keyword lines.
    if (strncasecmp(line, kTitle, n) != 0)
        return -1;
    const char* s = SkipBlanks(line + n);
    if (*s != ':')
        return -1;
    s = SkipBlanks(s + 1);
    if (strncasecmp(s, "Version", 7) != 0)
        return -1;
    // Seven is the length of "Version"; the number follows it.
    return LeadingNumber(s + 7);
}

// Callers check RecordGiven first, since a null record would make the sum a bad pointer. As with
// writing, the row with the offset -1 must not get here.
uint8_t* FieldOf(const ReadTargets& t, const RefKeywordEntry& e) {
    uint8_t* base = e.Record == REF_RECORD_PROJECTION ? reinterpret_cast<uint8_t*>(t.Proj)
                    : e.Record == REF_RECORD_DATUM    ? reinterpret_cast<uint8_t*>(t.Datum)
                                                      : reinterpret_cast<uint8_t*>(t.Georef);
    return base + e.Offset;
}

bool RecordGiven(const ReadTargets& t, int record) {
    switch (record) {
    case REF_RECORD_PROJECTION:
        return t.Proj != nullptr;
    case REF_RECORD_DATUM:
        // Datum rows go partly to the type and partly to the record. Unless both are given, none
        // of them is stored.
        return t.Type && t.Datum;
    default:
        return t.Georef != nullptr;
    }
}

// Writes one value into its record. A keyword that occurs twice simply stores twice, so the last
// line wins.
void StoreValue(const ReadTargets& t, const RefKeywordEntry& e, const char* value) {
    switch (e.ValueType) {
    case REF_VALUE_BOOL:
        *FieldOf(t, e) = strncasecmp(value, "true", 4) == 0 ? 1 : 0;
        break;
    case REF_VALUE_DOUBLE: {
        const double v = LeadingNumber(value);
        // Copied bytewise for the same reason as in ValueText: the field may be unaligned.
        std::memcpy(FieldOf(t, e), &v, sizeof v);
        break;
    }
    case REF_VALUE_INT: {
        const int32_t v = LeadingInt(value);
        std::memcpy(FieldOf(t, e), &v, sizeof v);
        break;
    }
    default: {
        // A value is part of a line, and the line buffer is 259 bytes, so it fits these 260
        // without being cut.
        char trimmed[kTextSize];
        plat::FormatCTo(trimmed, sizeof trimmed, "%s", value);
        // The value still has its trailing blanks, which the lookups by name in the converters
        // might not accept.
        RefTrim(trimmed);
        // These only give the converters non-null pointers. Nothing of them is used, because a
        // converter writes just its own row's record, and RecordGiven has confirmed that one.
        PROJDATA scratchProj;
        DatumType scratchType = DATUM_TYPE_NONE;
        DATUM2WGS84 scratchDatum;
        GEOREF scratchGeoref;
        e.FromText(trimmed, t.Proj ? t.Proj : &scratchProj, t.Type ? t.Type : &scratchType,
                   t.Datum ? t.Datum : &scratchDatum, t.Georef ? t.Georef : &scratchGeoref);
        break;
    }
    }
}

// The control points being read: the arrays hold `Capacity` points, fixed at
// the first point line, however often a count line repeats afterwards.
struct PointReader {
    // Zero means that no arrays have been allocated yet.
    int Capacity = 0;
    // Points stored so far, which is also the index of the next one; it never exceeds Capacity.
    int Filled = 0;
    long MaxPoints = 0;
};

// Stores one point line, allocating the arrays on the first. It returns false only when memory
// runs out; lines that cannot be used are skipped with true.
bool ReadPoint(GEOREF* g, PointReader* pr, const char* value) {
    if (pr->Capacity == 0) {
        // No usable count line has come before this point, so there is no size to allocate.
        if (g->nPoints < 1)
            return true;
        // The smaller of the stated count and what the file can hold: in a file of 1900 bytes,
        // 1900 / 19 = 100, so a count of 5000 allocates 100 points.
        const int n = static_cast<int>(g->nPoints < pr->MaxPoints ? g->nPoints : pr->MaxPoints);
        if (!RefAllocControls(g, n)) {
            ProjReportError(kSource, __LINE__, kMsgMemory, nullptr);
            return false;
        }
        pr->Capacity = n;
    }
    // Tested against the allocated size and not nPoints, which a later count line may have raised.
    if (pr->Filled >= pr->Capacity)
        return true;
    double v[4] = {0, 0, 0, 0};
    // Each NextNumber call advances this view, so the values arrive in file order: source x,
    // source y, target x, target y, as Points writes them.
    std::string_view s = value;
    for (double& x : v)
        x = NextNumber(s);
    g->pSource[pr->Filled] = {v[0], v[1]};
    g->pTarget[pr->Filled] = {v[2], v[3]};
    ++pr->Filled;
    return true;
}

// Splits the line in place at its first colon, so the buffer is changed and a value may contain
// further colons. Lines without a colon and unknown keywords are skipped; false comes only from a
// failed point allocation.
bool ReadLineInto(const ReadTargets& t, PointReader* pr, char* line) {
    char* colon = std::strchr(line, ':');
    if (!colon)
        return true;
    *colon = '\0';
    const char* value = SkipBlanks(colon + 1);
    // Tested before the table is searched because point lines have no row there.
    if (RefNamesEqual(line, "Georef Point") == 0)
        return !t.Georef || ReadPoint(t.Georef, pr, value);
    for (int row = 0; RefKeywordTable[row].Keyword; ++row) {
        const RefKeywordEntry& e = RefKeywordTable[row];
        if (RefNamesEqual(e.Keyword, line) != 0)
            continue;
        if (RecordGiven(t, e.Record))
            StoreValue(t, e, value);
        return true;
    }
    return true;
}

// Rewinds afterwards so that the title is the next line read. On failure the result is -1, which
// the caller's division by 19 turns into 0.
long FileSize(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(f);
    std::rewind(f);
    return size;
}

// Runs after the last line because the lines may come in any order: only now are the final method
// and the number of points both known.
unsigned Finish(const ReadTargets& t, const PointReader& pr) {
    unsigned flags = REF_READ_FILE;
    if (t.Proj && t.Proj->Type != PROJ_NONE)
        flags |= REF_READ_PROJECTION;
    if (t.Type && *t.Type != DATUM_TYPE_NONE)
        flags |= REF_READ_DATUM;
    if (GEOREF* g = t.Georef) {
        // The count is what the point lines gave, never what a count line said.
        g->nPoints = pr.Filled;
        // Points are kept only for a method that is fitted to them. Arrays filled before the
        // method turned out to be something else are released here.
        if (g->Method == GEOREF_NONE || g->Method == GEOREF_KNOWN_COEFFICIENTS || pr.Filled == 0)
            RefFreeControls(g);
        // Coefficients and control points exclude each other, so at most one of the two flags is
        // set.
        if (g->Method == GEOREF_KNOWN_COEFFICIENTS)
            flags |= REF_READ_COEFFICIENTS;
        else if (g->Method != GEOREF_NONE && g->nPoints > 0)
            flags |= REF_READ_CONTROLS;
    }
    return flags;
}

} // namespace

bool GeoxformRefFileReadEx(const char* path, PROJDATA* proj, DatumType* type, DATUM2WGS84* datum,
                           GEOREF* georef, unsigned* flags) {
    if (flags)
        *flags = 0;
    if (!path || !path[0])
        return false;
    const ReadTargets t{proj, type, datum, georef};
    // Done before the file is opened, so a missing file leaves the records in their "none" state
    // instead of with old contents.
    ClearTargets(t);
    File file(OpenCompanion(RefFileName(path)));
    // A missing file counts as success with flags 0. REF_READ_FILE is what tells a caller that one
    // was read.
    if (!file)
        return true;
    PointReader pr;
    pr.MaxPoints = FileSize(file.get()) / kShortestPointLine;
    char line[kLineLength + 1];
    // A file without even a first line is a failure, unlike a missing one.
    if (!ReadLine(file.get(), line, kLineLength))
        return false;
    const double version = TitleVersion(line);
    if (version < 0) {
        ProjReportError(kSource, __LINE__, kMsgReadFailed, nullptr);
        return false;
    }
    // A newer version, such as 1.2, is not interpreted: the result is true, with cleared records
    // and flags 0.
    if (version > kVersion)
        return true;
    while (ReadLine(file.get(), line, kLineLength)) {
        if (!ReadLineInto(t, &pr, line)) {
            // Points read before the failure are released, so the caller gets no half-filled
            // arrays. The other records keep what was stored, but the flags stay 0.
            if (georef)
                RefFreeControls(georef);
            return false;
        }
    }
    const unsigned result = Finish(t, pr);
    if (flags)
        *flags = result;
    return true;
}

// Without flags, a caller can tell a missing file only by the records still being in their "none"
// state. Georeference and point lines are skipped.
bool GeoxformRefFileRead(const char* path, PROJDATA* proj, DatumType* type, DATUM2WGS84* datum) {
    return GeoxformRefFileReadEx(path, proj, type, datum, nullptr, nullptr);
}

bool GeoxformRefFileDelete(const char* path) {
    if (!path || !path[0])
        return false;
    // A file that is already gone counts as deleted. errno is looked at only after remove has
    // failed.
    return std::remove(RefFileName(path).c_str()) == 0 || errno == ENOENT;
}

bool GeoxformRefFilesDelete(const char* path) {
    if (!path || !path[0])
        return false;
    GeoxformRefFileDelete(path);
    // Whatever name a reader would find each file under goes.
    std::vector<std::string> names = WorldFileCandidates(path);
    names.push_back(DropExtension(path) + ".RSF");
    for (const std::string& name : names) {
        const std::optional<std::string> found = plat::FindCompanion(name);
        // A name with no file behind it is passed over. The first file that exists but cannot be
        // removed ends the loop, so files later in the list stay.
        if (found && std::remove(found->c_str()) != 0 && errno != ENOENT)
            return false;
    }
    return true;
}

} // namespace Geoxform
