// What the interchange exporter writes: the opening lines, the header with
// its coordinate system, bounds and columns, one object per drawing call
// with its pen, brush, symbol or font clause, and one attribute row per
// object in the companion file.
#include "mifexport.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include <unistd.h>

#include <drawcore/Fonts.h>

namespace {

// ---- numbers and text --------------------------------------------------

std::string Num(double v) {
    return HvoFormatReal(v);
}

std::string Pair(const hvs::tagGPOINT& p) {
    return Num(p.x) + " " + Num(p.y);
}

// Unicode code points 0x80-0x9F of Windows-1252's upper half.
const uint16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The five zero slots of the table (0x81, 0x8D, 0x8F, 0x90, 0x9D) match nothing, so the result is
// -1 for a code point with no Windows-1252 byte. The euro sign 0x20AC sits in slot 0 and gives
// 0x80; 0x2014 sits in slot 23 and gives 0x97.
int To1252(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] && kHigh1252[i] == cp)
            return 0x80 + i;
    return -1;
}

// One code point of UTF-8 at text[i]; an ill-formed sequence is one byte
// with no code point (-1).
int64_t NextCodePoint(const unsigned char* s, size_t n, size_t& i) {
    // Precondition: i < n. The index moves on by at least one byte whatever is found, which is
    // what lets the callers loop until i reaches n.
    const unsigned char b = s[i++];
    if (b < 0x80)
        return b;
    int more = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
    if (more < 0)
        return -1;
    // The mask keeps the payload bits of the lead byte: 0x1F with one continuation byte, 0x0F with
    // two, 0x07 with three.
    uint32_t cp = b & (0x3F >> more);
    const size_t start = i;
    for (int k = 0; k < more; ++k) {
        if (i >= n || (s[i] & 0xC0) != 0x80) {
            // Step back to just after the lead byte, so that the bytes behind it are read again on
            // their own. A quote or line break after a truncated sequence is thus still seen and
            // escaped by Quoted.
            i = start;
            return -1;
        }
        cp = (cp << 6) | (s[i++] & 0x3F);
    }
    // The smallest value that needs each length, indexed by the count of continuation bytes. An
    // overlong form such as E0 80 80 decodes to 0, below 0x800, and is refused; so are surrogates
    // and values above 0x10FFFF.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        i = start;
        return -1;
    }
    return cp;
}

// Expects a code point that NextCodePoint accepted and does no checking itself. 0x20AC takes the
// third branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Where a quoted value goes: Mid is an attribute row, where a line break would end the row; Text
// is a string in the export itself, which can carry an escaped break.
enum class Field { Mid, Text };

// A value in double quotes, in UTF-8 ("?" for a byte that is no UTF-8;
// the end of the export converts it to the declared charset), embedded
// quotes doubled, line breaks a blank in a row and "\n" in text.
std::string Quoted(MifOdc* odc, const char* text, size_t n, Field field) {
    std::string out = "\"";
    bool replaced = false;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < n;) {
        const int64_t cp = NextCodePoint(s, n, i);
        if (cp == '\r' || cp == '\n') {
            if (field == Field::Mid) {
                out += ' ';
            } else {
                // A CR LF pair is one line break in text, so the LF is consumed along with the CR.
                // In a row the two give a blank each.
                if (cp == '\r' && i < n && s[i] == '\n')
                    ++i;
                out += "\\n";
            }
            continue;
        }
        if (cp == '"') {
            out += "\"\"";
            continue;
        }
        // Covers NUL and tab as well: the length comes from n, not from a terminator, so a zero
        // byte inside the text does get here.
        if ((cp >= 0 && cp < 0x20) || cp == 0x7F) {
            out += ' '; // no other control character either
            continue;
        }
        if (cp < 0) {
            out += '?';
            replaced = true;
            continue;
        }
        // One such character decides the charset of both files. The flag is not cleared here, and
        // MifPatchBounds reads it once all text has been written.
        if (To1252(static_cast<uint32_t>(cp)) < 0 && odc->mid)
            odc->mid->beyond1252 = true;
        AppendUtf8(out, static_cast<uint32_t>(cp));
    }
    out += '"';
    // The flag lives in the shared companion, so the warning is not repeated for later values or
    // by a pushed copy of the context.
    if (replaced && odc->mid && !odc->mid->replacedWarned) {
        odc->mid->replacedWarned = true;
        HvoReport(odc, HVO_MSG_CHARACTERS_REPLACED, HVO_FLAGS_WARNING, "mifio");
    }
    return out;
}

// A column name of the COLUMNS clause: letters, digits and '_' (one '_'
// for each other character), at most 31 of them; the caller converts the
// Latin letters to the declared charset.
std::string ColumnName(std::string_view name) {
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    size_t kept = 0; // characters, at most 31
    for (size_t i = 0; i < name.size() && kept < 31; ++kept) {
        const size_t start = i;
        const int64_t cp = NextCodePoint(s, name.size(), i);
        // The range is tested before std::isalnum is called, because that function is undefined
        // for negative values other than EOF and for values above an unsigned char.
        const bool ascii = cp >= 0 && cp < 0x80 && (std::isalnum(static_cast<int>(cp)) || cp == '_');
        // The Latin letters of the declared charset ("Höhe") stay letters.
        const bool latin = cp >= 0xC0 && cp <= 0xFF && cp != 0xD7 && cp != 0xF7;
        // Copies the character's original bytes, which may be two for a Latin letter. The limit of
        // 31 counts characters, so the name can be longer than 31 bytes.
        if (ascii || latin)
            out.append(name.substr(start, i - start));
        else
            out += '_';
    }
    // An empty name would leave the COLUMNS line without its first word, so it becomes "_".
    return out.empty() ? "_" : out;
}

// ---- writes ---------------------------------------------------------------

bool Put(MifOdc* odc, const std::string& text) {
    if (HvoWriteBytes(odc, text.data(), text.size()))
        return true;
    HvoReportWriteFailure(odc, "mifio");
    return false;
}

// A failure is sticky: once a row is lost the rows no longer line up with the objects, so no
// further row is written and MifPatchBounds leaves the companion unconverted. Without a companion
// this fails too.
bool PutMid(MifOdc* odc, const std::string& row) {
    MifCompanion* mid = odc->mid.get();
    if (mid && !mid->failed && std::fwrite(row.data(), 1, row.size(), mid->stream) == row.size())
        return true;
    if (mid)
        mid->failed = true;
    HvoReportWriteFailure(odc, "mifio");
    return false;
}

// The bounds start inverted, lows at the largest float and highs at its negative, so the first
// point sets both ends. Bounds still inverted at the end tell MifPatchBounds that nothing was
// drawn.
void Extend(MifOdc* odc, const hvs::tagGPOINT& p) {
    odc->bounds[0] = std::min(odc->bounds[0], p.x);
    odc->bounds[1] = std::min(odc->bounds[1], p.y);
    odc->bounds[2] = std::max(odc->bounds[2], p.x);
    odc->bounds[3] = std::max(odc->bounds[3], p.y);
}

// Twenty columns with ten decimals hold nine digits before the point, eight with a minus sign.
// Larger values make the line longer, which is allowed because RewriteFile moves the rest of the
// file when the header's length changes.
std::string BoundsLine(const double b[4]) {
    char line[200];
    std::snprintf(line, sizeof line, "  Bounds (%20.10f, %20.10f) (%20.10f, %20.10f)\n", b[0], b[1], b[2],
                  b[3]);
    return line;
}

// ---- the coordinate system ----------------------------------------------

enum Param { LAT0, LON0, LAT1, LAT2, ALPHA, K0, XORG, YORG, RANGE90 };

// One projection the format can express. The params list drives both the number and the order of
// the values on the line, so a new projection needs a row here and no other code, unless its
// record has to be converted first as UTM's is.
struct ProjectionRow {
    Geoxform::ProjType type;
    int number;
    std::vector<Param> params; // as the format reads them (longitude first)
};

// UTM shares number 8 with the transverse Mercator, because MifProjectionLine converts its record
// before the values are read. LegacyOrder counts on LON0, LAT0 coming first and on four angles
// preceding the offsets in the Albers row.
const ProjectionRow kProjections[] = {
    {Geoxform::PROJ_UNPROJECTED, 1, {}},
    {Geoxform::PROJ_LAMBERT_CONFORMAL, 3, {LON0, LAT0, LAT1, LAT2, XORG, YORG}},
    {Geoxform::PROJ_LAMBERT_AZIMUTHAL, 4, {LON0, LAT0, RANGE90}},
    {Geoxform::PROJ_AZIMUTHAL_EQUIDISTANT, 5, {LON0, LAT0, RANGE90}},
    {Geoxform::PROJ_EQUIDISTANT_CONIC, 6, {LON0, LAT0, LAT1, LAT2, XORG, YORG}},
    {Geoxform::PROJ_HOTINE, 7, {LON0, LAT0, ALPHA, K0, XORG, YORG}},
    {Geoxform::PROJ_TRANSVERSE_MERCATOR, 8, {LON0, LAT0, K0, XORG, YORG}},
    {Geoxform::PROJ_UTM, 8, {LON0, LAT0, K0, XORG, YORG}},
    {Geoxform::PROJ_ALBERS, 9, {LON0, LAT0, LAT1, LAT2, XORG, YORG}},
    {Geoxform::PROJ_MERCATOR, 10, {LON0}},
    {Geoxform::PROJ_MILLER, 11, {LON0}},
    {Geoxform::PROJ_ROBINSON, 12, {LON0}},
    {Geoxform::PROJ_MOLLWEIDE, 13, {LON0}},
    {Geoxform::PROJ_ECKERT_IV, 14, {LON0}},
    {Geoxform::PROJ_ECKERT_VI, 15, {LON0}},
    {Geoxform::PROJ_SINUSOIDAL, 16, {LON0}},
    {Geoxform::PROJ_STEREOGRAPHIC, 20, {LON0, LAT0, K0, XORG, YORG}},
    {Geoxform::PROJ_POLYCONIC, 27, {LON0, LAT0, XORG, YORG}},
};

// Maps a datum type of the projection library to the number written in the file. Several types may
// share a number, so the tables cannot be read backwards without choosing one.
struct DatumPair {
    int32_t type;
    int mif;
};

const DatumPair kDatums[] = {
    {8, 1},    {15, 2},   {16, 3},   {18, 4},    {21, 5},     {30, 6},    {31, 7},   {32, 8},     {33, 9},
    {34, 10},  {36, 11},  {37, 12},  {38, 13},   {40, 110},   {41, 14},   {42, 15},  {44, 16},    {47, 17},
    {48, 18},  {49, 19},  {50, 20},  {51, 21},   {52, 22},    {53, 23},   {54, 24},  {217, 1000}, {58, 25},
    {61, 26},  {62, 27},  {5, 28},   {77, 29},   {80, 30},    {81, 31},   {83, 34},  {84, 35},    {174, 36},
    {87, 37},  {88, 38},  {89, 39},  {97, 40},   {91, 41},    {101, 43},  {102, 44}, {103, 45},   {104, 46},
    {105, 47}, {107, 48}, {109, 49}, {59, 113},  {110, 50},   {111, 51},  {112, 52}, {113, 53},   {114, 54},
    {60, 114}, {115, 55}, {116, 56}, {117, 57},  {120, 58},   {121, 59},  {122, 60}, {123, 61},   {146, 109},
    {124, 62}, {127, 63}, {131, 64}, {145, 65},  {132, 66},   {138, 67},  {139, 68}, {140, 69},   {141, 70},
    {142, 71}, {144, 72}, {1, 74},   {147, 107}, {148, 1002}, {150, 76},  {151, 77}, {156, 78},   {157, 79},
    {160, 80}, {161, 81}, {165, 82}, {175, 83},  {176, 1001}, {177, 84},  {178, 85}, {179, 86},   {180, 87},
    {181, 88}, {182, 89}, {183, 90}, {184, 91},  {6, 92},     {199, 93},  {200, 94}, {201, 95},   {221, 1003},
    {203, 96}, {7, 97},   {209, 98}, {210, 99},  {211, 100},  {215, 103}, {3, 104},  {213, 105},  {214, 106},
};
// Catches a pair lost or added by accident when the table is edited; the count has to be changed
// together with the rows.
static_assert(std::size(kDatums) == 108);

// The datums of the table above under their general rows, and the rows of
// the datum table whose datum MapInfo numbers otherwise: the numbers GDAL's
// MapInfo writer gives their EPSG datums (tests/data/mif_datums.sh).
const DatumPair kMoreDatums[] = {
    {2, 62},   {4, 103},   {229, 62}, {45, 121},  {86, 127},  {93, 130},
    {98, 133}, {108, 136}, {118, 57}, {164, 142}, {202, 147},
};

// The main table is searched first, so an entry in the second cannot override it. A type found in
// neither, including the 0 that CoordSys passes when no datum is stored, gets 1, the same number
// as type 8.
int MifDatum(Geoxform::DatumType type) {
    for (const DatumPair& d : kDatums)
        if (d.type == type)
            return d.mif;
    for (const DatumPair& d : kMoreDatums)
        if (d.type == type)
            return d.mif;
    return 1;
}

// A universal transverse Mercator record as the transverse Mercator of its zone.
Geoxform::PROJDATA AsTransverseMercator(const Geoxform::PROJDATA& utm) {
    Geoxform::PROJDATA p = utm;
    // Adding 129780, which is 360 * 360 + 180, moves longitude -180 to 0 and keeps the sum
    // positive for negative longitudes. For 9 degrees: 129789 % 360 = 189, 189 / 6 = 31, zone 32.
    // For -3: 177, 29, zone 30.
    const int zone = ((static_cast<int>(std::trunc(utm.Lon0)) + 129780) % 360) / 6 + 1;
    p.Lon0 = Geoxform::ProjUTMZoneNumberToLon(zone);
    p.Lat0 = 0;
    p.K0 = 0.9996;
    p.xOrg = 500000;
    // The southern half takes a false northing of 10000000 so that its coordinates stay positive;
    // zone constants otherwise replace whatever the record held.
    p.yOrg = utm.bSouth ? 10000000 : 0;
    return p;
}

double ParamValue(const Geoxform::PROJDATA& p, Param which) {
    switch (which) {
    case LAT0:
        return p.Lat0;
    case LON0:
        return p.Lon0;
    case LAT1:
        return p.Lat1;
    case LAT2:
        return p.Lat2;
    case ALPHA:
        return p.Alpha;
    case K0:
        return p.K0;
    case XORG:
        return p.xOrg;
    case YORG:
        return p.yOrg;
    // Not a field of the record: the azimuthal rows need a range after the origin, and it is fixed
    // at 90 degrees.
    case RANGE90:
        return 90;
    }
    return 0;
}

// The order the first version of this exporter wrote: latitude before
// longitude, the azimuth in Albers, a unit for longitude/latitude.
std::vector<Param> LegacyOrder(const ProjectionRow& row) {
    // Works on a copy, as the table is shared. Albers turns from LON0, LAT0, LAT1, LAT2, XORG,
    // YORG into LAT0, LON0, LAT1, LAT2, ALPHA, XORG, YORG; rows with LON0 alone stay as they are.
    std::vector<Param> params = row.params;
    if (params.size() >= 2 && params[0] == LON0 && params[1] == LAT0)
        std::swap(params[0], params[1]);
    if (row.type == Geoxform::PROJ_ALBERS)
        params.insert(params.begin() + 4, ALPHA);
    return params;
}

// ---- header ---------------------------------------------------------------

std::string CoordSys(const MifOdc* odc) {
    // An Earth system needs both a stored projection and a row for it in the table. Otherwise the
    // coordinates are declared as plain metres, so a header can be written in either case.
    const _HVOCOM& c = odc->com;
    std::string line;
    if ((c.storeFlags & HVO_STORE_PROJECTION) &&
        MifProjectionLine(c.projection, (c.storeFlags & HVO_STORE_DATUM) ? c.datumType : 0,
                          odc->Option(MIF_LEGACY_COORDSYS), line))
        return "COORDSYS Earth\n" + line;
    return "COORDSYS Nonearth\n  Units \"m\"\n";
}

// ---- objects ----------------------------------------------------------

void UpdateAttributes(MifOdc* odc) {
    // The drawing slots call this before they decide whether to write anything, so that layer and
    // elevation move on even when an object is clipped or too short. Values stay in the context
    // until new ones arrive; WriteRow reads them from there.
    const _HVOCOM& c = odc->com;
    if (c.storeFlags & HVO_STORE_PAIR) {
        double z;
        // The pair's bytes are taken as one double; copying them avoids any demand on the
        // alignment or type of the source.
        std::memcpy(&z, c.pair, sizeof z);
        if (z != odc->elevation)
            odc->elevation = z;
    }
    if ((c.storeFlags & HVO_STORE_TEXT) && c.text && *c.text) {
        odc->layerNumber = static_cast<unsigned>(c.textNumber);
        // The cut at 255 bytes may split a character, but that does not reach the file: WriteRow
        // keeps 32 characters, which take 128 bytes at most.
        std::snprintf(odc->layerName, sizeof odc->layerName, "%s", c.text);
    }
    HvoPumpMessages(odc);
    HvoUpdateStatus(odc);
}

// Needs a non-empty value, since v[0] is read; NoteValue sees to that. At most ten digits are let
// through, so the conversion cannot overflow. The size is compared without its sign, so
// -2147483648 is refused along with 2147483648.
bool IsInteger(std::string_view v) {
    size_t i = v[0] == '-' || v[0] == '+' ? 1 : 0;
    if (i == v.size() || v.size() - i > 10)
        return false;
    for (size_t k = i; k < v.size(); ++k)
        if (v[k] < '0' || v[k] > '9')
            return false;
    long long n = 0;
    std::from_chars(v.data() + i, v.data() + v.size(), n);
    return n <= 2147483647LL;
}

// A decimal number as the attribute file's readers take it: sign, digits,
// a point, digits, an exponent; no blanks, no "inf" or "nan".
bool IsDecimal(std::string_view v) {
    // Also needs a non-empty value. At least one digit must stand before or after the point: ".5"
    // and "5." pass, "." does not. An exponent mark needs digits too, so "1e" fails and "1e-3"
    // passes.
    size_t i = v[0] == '-' || v[0] == '+' ? 1 : 0, digits = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        ++i, ++digits;
    if (i < v.size() && v[i] == '.')
        for (++i; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '-' || v[i] == '+'))
            ++i;
        const size_t from = i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9')
            ++i;
        if (i == from)
            return false;
    }
    return i == v.size();
}

// Folds one value into what is known of its column. The integer and number flags can only go from
// true to false, so one value that does not fit settles the type for the whole export.
void NoteValue(MifColumnValues& column, const char* value) {
    const std::string_view v(value);
    if (v.empty()) {
        column.empty = true;
        return;
    }
    size_t chars = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(v.data());
    // Counts characters, not bytes, and a byte that is not UTF-8 counts as one, just as Quoted
    // writes one "?" for it.
    for (size_t i = 0; i < v.size(); ++chars)
        NextCodePoint(s, v.size(), i);
    column.chars = std::max(column.chars, chars);
    column.integer = column.integer && IsInteger(v);
    column.number = column.number && IsDecimal(v);
}

// An empty value would read as 0 in a numeric column: a column with one stays text.
std::string ColumnType(const MifColumnValues& c) {
    // Integer is tried before float, since every value that passes as an integer is a decimal too.
    // Values "12" and "7" give integer, "12" and "7.5" give float, "12" and an empty one give char
    // (2).
    if (c.chars > 0 && !c.empty && c.integer)
        return "integer";
    if (c.chars > 0 && !c.empty && c.number)
        return "float";
    // A column that never held a value keeps the width of the first header.
    return "char (" + std::to_string(c.chars == 0 ? 32 : std::min<size_t>(c.chars, 254)) + ")";
}

bool WriteRow(MifOdc* odc) {
    std::string row;
    // The statistics are created with the first row and grow if columns are added. An export
    // without objects leaves them empty, and ColumnsClause then falls back to char (32).
    if (odc->mid && odc->mid->values.size() < odc->columns.size())
        odc->mid->values.resize(odc->columns.size());
    for (size_t i = 0; i < odc->columns.size(); ++i) {
        // The column name is the lookup key. An identifier that is missing or has no value gives
        // an empty field rather than no field, so that the row keeps its number of columns.
        const HVNamedID* id = HvoFindNamedID(odc, odc->columns[i].c_str());
        const char* value = id && id->GetIDPtr() ? id->GetIDPtr() : "";
        if (odc->mid)
            NoteValue(odc->mid->values[i], value);
        row += Quoted(odc, value, std::strlen(value), Field::Mid);
        row += ',';
    }
    // Elevation, layer number and layer name follow in the order in which ColumnsClause declares
    // ZLEVEL, LAYERNUM and LAYERNAME; the two places must change together.
    row += Num(odc->elevation) + ",";
    row += std::to_string(odc->layerNumber) + ",";
    // The layer name keeps to the column's 32 characters, whole characters only.
    const size_t n = std::strlen(odc->layerName);
    std::string name(odc->layerName, n);
    size_t cut = 0, chars = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    while (cut < n && chars < 32) {
        NextCodePoint(s, n, cut);
        ++chars;
    }
    row += Quoted(odc, name.data(), cut, Field::Mid);
    row += '\n';
    return PutMid(odc, row);
}

// The input holds red in its low byte, the format wants red in the high one. Pure red 0x0000FF
// therefore becomes 255 * 65536 = 16711680.
unsigned Colour(uint32_t colorref) {
    const unsigned r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
    return r * 65536 + g * 256 + b;
}

// "KEYWORD (a, b, ...)" and its line end, the numbers in decimal (written
// for every object: without a format string to parse each time).
std::string Clause(const char* keyword, std::initializer_list<unsigned> numbers) {
    // The opening parenthesis is carried by the first separator, so the list must not be empty.
    // Sixteen characters are ample for a 32-bit number, which has ten digits at most. "  PEN" with
    // 1, 2, 255 gives "  PEN (1, 2, 255)".
    std::string s = keyword;
    const char* separator = " (";
    for (unsigned v : numbers) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        s += separator;
        s.append(digits, end);
        separator = ", ";
    }
    s += ")\n";
    return s;
}

} // namespace

unsigned MifPenWidth(double width, int32_t logicalResolution) {
    // A pen's width is pixels from 1 to 7 or, from 11 on, 10 + tenths of a
    // point; a pixel is taken as 1/96 inch, as the importer reads it.
    if (!(width > 0) || logicalResolution <= 0)
        return 1;
    const double pixels = width / logicalResolution * 96;
    const double whole = std::round(pixels);
    // A width within one percent of a whole pixel count up to 7 counts as that many pixels; this
    // absorbs rounding in the logical units.
    if (whole >= 1 && whole <= 7 && std::fabs(pixels - whole) <= 0.01 * whole)
        return static_cast<unsigned>(whole);
    const double tenths = std::round(width / logicalResolution * 720);
    // Less than half a tenth rounds to 0 and becomes 1. The upper end is held at 2037 tenths,
    // giving 2047, which also keeps an infinite width from reaching the conversion to unsigned.
    return tenths < 1 ? 1u : tenths > 2037 ? 2047u : static_cast<unsigned>(10 + tenths);
}

namespace {

std::string PenClause(const MifOdc* odc) {
    static const unsigned kPatterns[] = {2, 5, 3, 14, 20, 1};
    const int style = odc->lineStyle;
    // The line style is the index into the table, so the order of its entries matters; a style
    // outside 0 to 5 gets pattern 19.
    const unsigned pattern = style >= 0 && style <= 5 ? kPatterns[style] : 19;
    return Clause("  PEN",
                  {MifPenWidth(odc->lineWidth, odc->logicalResolution), pattern, Colour(odc->lineColor)});
}

// The first two colour-table entries of the packed bitmap, when its header
// and length hold them.
bool BitmapColours(const std::vector<uint8_t>& dib, uint32_t& first, uint32_t& second) {
    // When this returns false both colours are left untouched, and BrushClause relies on that to
    // keep the context's own fill colours.
    if (dib.size() < 4)
        return false;
    uint32_t headerSize = 0;
    std::memcpy(&headerSize, dib.data(), 4);
    if (headerSize < 12 || headerSize > dib.size())
        return false;
    // A 12-byte header is followed by three-byte table entries, the larger headers by four-byte
    // ones. The header was checked against the buffer's length above, so the subtraction below
    // cannot wrap.
    const size_t entry = headerSize == 12 ? 3 : 4;
    if (dib.size() - headerSize < 2 * entry)
        return false;
    const uint8_t* t = dib.data() + headerSize;
    // Table entries are blue, green, red; colours here are red, green, blue in COLORREF order.
    first = uint32_t(t[2]) | uint32_t(t[1]) << 8 | uint32_t(t[0]) << 16;
    second = uint32_t(t[entry + 2]) | uint32_t(t[entry + 1]) << 8 | uint32_t(t[entry]) << 16;
    return true;
}

std::string BrushClause(const MifOdc* odc) {
    struct StylePattern {
        int style;
        unsigned pattern;
    };
    static const StylePattern kPatterns[] = {{0, 1}, {2, 3}, {3, 4}, {4, 6}, {5, 5}, {6, 7}, {7, 8}, {8, 55}};
    // The pattern for a fill style that the table does not list, style 1 among them.
    unsigned pattern = 2;
    for (const StylePattern& p : kPatterns)
        if (p.style == odc->fillStyle)
            pattern = p.pattern;
    uint32_t fore = odc->fillColor, back = odc->fillBkColor;
    if (odc->fillStyle == 8)
        BitmapColours(odc->fillBitmap, fore, back);
    // With background mode 1 the clause carries no second colour; in the other modes the
    // background is written after the foreground.
    if (odc->fillBkMode == 1)
        return Clause("  BRUSH", {pattern, Colour(fore)});
    return Clause("  BRUSH", {pattern, Colour(fore), Colour(back)});
}

// Transformed points; false (nothing to write) after 13603 or 13608.
bool Transformed(MifOdc* odc, const hvs::tagGPOINT* p, size_t n, std::vector<hvs::tagGPOINT>& out) {
    if (!HvoTransformPoints(odc, p, n, out))
        return false;
    // The results are checked, not just the input, because finite coordinates can overflow in the
    // transformation, and a value like "inf" would make the object unreadable.
    if (!HvoFinite(out.data(), out.size())) {
        HvoWarnBadCoordinate(odc);
        return false;
    }
    return true;
}

// Readers pair objects with attribute rows by position, so an object must be followed by exactly
// one row. Whatever writes an object should go through here; if the object fails, no row is added.
bool WriteObject(MifOdc* odc, const std::string& object) {
    return Put(odc, object) && WriteRow(odc);
}

// "x y" lines of the points appended to s, each number formatted straight
// into the line (a string for each number and each pair cost more than the
// formatting).
void AppendPointLines(MifOdc* odc, const std::vector<hvs::tagGPOINT>& t, size_t from, size_t n,
                      std::string& s) {
    // The buffer holds two numbers of up to 40 characters, the blank and the newline. The
    // formatter returns the length it wrote, and the second number starts right behind the blank.
    constexpr size_t kNumber = 40; // as Num formats: room for the short path
    char line[2 * kNumber + 2];
    for (size_t i = from; i < from + n; ++i) {
        const size_t x = size_t(HvoFormatReal(t[i].x, line, kNumber));
        line[x] = ' ';
        const size_t y = size_t(HvoFormatReal(t[i].y, line + x + 1, kNumber));
        line[x + 1 + y] = '\n';
        // Both lengths plus blank and newline: "10 5.5" has x = 2 and y = 3, so seven bytes are
        // appended.
        s.append(line, x + y + 2);
        Extend(odc, t[i]);
    }
}

// Writes n points starting at index from as an object with its own row. Fewer than two points are
// skipped as a success, so one short contour does not stop the others in Areas.
bool Pline(MifOdc* odc, const std::vector<hvs::tagGPOINT>& t, size_t from, size_t n) {
    if (n < 2)
        return true;
    std::string s = "PLINE " + std::to_string(n) + "\n";
    AppendPointLines(odc, t, from, n, s);
    s += PenClause(odc);
    return WriteObject(odc, s);
}

// A null pointer is accepted with a count of zero. The callers rely on a negative count being
// refused before they cast it to an unsigned type.
bool ValidPoints(const hvs::tagGPOINT* p, int32_t n) {
    return n >= 0 && (n == 0 || p);
}

int32_t Polyline(HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
    MifOdc* odc = MifOdcFrom(h);
    if (!odc || !ValidPoints(p, n))
        return 0;
    UpdateAttributes(odc);
    if (n < 2)
        return 1;
    std::vector<hvs::tagGPOINT> t;
    // Points that were already not finite when given are skipped and the call still counts as
    // handled (1); if the given points were finite, the failure is returned as 0. Areas makes the
    // same distinction.
    if (!Transformed(odc, p, size_t(n), t))
        return HvoFinite(p, size_t(n)) ? 0 : 1;
    return Pline(odc, t, 0, t.size()) ? 1 : 0;
}

// The counts are taken on trust: p must hold as many points as they add up to. All contours are
// transformed in one go, then addressed by a running offset, so with counts 4 and 3 the second
// contour starts at index 4.
bool Areas(MifOdc* odc, const hvs::tagGPOINT* p, const unsigned* counts, int32_t contours) {
    size_t total = 0;
    for (int32_t i = 0; i < contours; ++i)
        total += counts[i];
    if (total == 0)
        return true; // no area to write
    std::vector<hvs::tagGPOINT> t;
    if (!Transformed(odc, p, total, t))
        return !HvoFinite(p, total);
    // As curves, each contour of two or more points becomes an object of its own and repeats the
    // attribute row; as a region, all contours together form one object with one row.
    if (odc->Option(MIF_AREAS_TO_CURVES)) {
        size_t at = 0;
        for (int32_t i = 0; i < contours; ++i) {
            if (!Pline(odc, t, at, counts[i]))
                return false;
            at += counts[i];
        }
        return true;
    }
    std::string s = "REGION " + std::to_string(contours) + "\n";
    size_t at = 0;
    for (int32_t i = 0; i < contours; ++i) {
        s += "  " + std::to_string(counts[i]) + "\n";
        AppendPointLines(odc, t, at, counts[i], s);
        at += counts[i];
    }
    s += PenClause(odc);
    s += BrushClause(odc);
    return WriteObject(odc, s);
}

// A polygon is a region with a single contour, so the count is passed by address as a list of one.
int32_t Polygon(HVOODC h, const hvs::tagGPOINT* p, int32_t n) {
    MifOdc* odc = MifOdcFrom(h);
    if (!odc || !ValidPoints(p, n))
        return 0;
    UpdateAttributes(odc);
    const unsigned count = static_cast<unsigned>(n);
    return Areas(odc, p, &count, 1) ? 1 : 0;
}

int32_t PolyPolygon(HVOODC h, const hvs::tagGPOINT* p, const unsigned* counts, int32_t contours) {
    MifOdc* odc = MifOdcFrom(h);
    if (!odc || contours < 0 || (contours > 0 && (!counts || !p)))
        return 0;
    UpdateAttributes(odc);
    return Areas(odc, p, counts, contours) ? 1 : 0;
}

// Both corners transformed, smallest first.
bool Corners(MifOdc* odc, const hvs::tagGRECT* r, hvs::tagGPOINT& low, hvs::tagGPOINT& high) {
    // The transformation may mirror an axis, so low and high are sorted after it rather than taken
    // from the rectangle's sides. The bounds are extended here, and callers need not do so again.
    const hvs::tagGPOINT in[2] = {{r->left, r->top}, {r->right, r->bottom}};
    std::vector<hvs::tagGPOINT> t;
    if (!Transformed(odc, in, 2, t))
        return false;
    low = {std::min(t[0].x, t[1].x), std::min(t[0].y, t[1].y)};
    high = {std::max(t[0].x, t[1].x), std::max(t[0].y, t[1].y)};
    Extend(odc, low);
    Extend(odc, high);
    return true;
}

// The keyword must bring its own trailing blank, as the first coordinate follows it directly. A
// rectangle that cannot be transformed is skipped and still returns 1.
int32_t Box(HVOODC h, const hvs::tagGRECT* r, const char* keyword) {
    MifOdc* odc = MifOdcFrom(h);
    if (!odc || !r)
        return 0;
    UpdateAttributes(odc);
    hvs::tagGPOINT low, high;
    if (!Corners(odc, r, low, high))
        return 1;
    std::string s = std::string(keyword) + Pair(low) + " " + Pair(high) + "\n";
    s += PenClause(odc);
    s += BrushClause(odc);
    return WriteObject(odc, s) ? 1 : 0;
}

int32_t Rectangle(HVOODC h, const hvs::tagGRECT* r) {
    return Box(h, r, "RECT ");
}

int32_t Ellipse(HVOODC h, const hvs::tagGRECT* r) {
    return Box(h, r, "ELLIPSE ");
}

// A length along x or y in file units.
double FileLength(const MifOdc* odc, double length, bool alongX) {
    // Transforming the origin and a second point and taking the difference cancels the offset.
    // With scale 0.5 and offset 100, a length of 10 maps to 100 and 105, which gives 5.
    const hvs::tagGPOINT in[2] = {{0, 0}, {length, length}};
    hvs::tagGPOINT out[2];
    odc->services->TransformPoints(&odc->transform, in, out, 2, 17);
    return alongX ? std::fabs(out[1].x - out[0].x) : std::fabs(out[1].y - out[0].y);
}

int32_t RoundRect(HVOODC h, const hvs::tagGRECT* r, const hvs::tagGPOINT* radii) {
    MifOdc* odc = MifOdcFrom(h);
    if (!odc || !r || !radii)
        return 0;
    UpdateAttributes(odc);
    hvs::tagGPOINT low, high;
    if (!Corners(odc, r, low, high))
        return 1;
    // The format takes one corner size for both directions, so the two converted lengths are
    // averaged: 4 and 6 give 5. FileLength does not check its result, hence the test that follows.
    const double corner = (FileLength(odc, radii->x, true) + FileLength(odc, radii->y, false)) / 2;
    if (!std::isfinite(corner)) {
        HvoWarnBadCoordinate(odc);
        return 1;
    }
    std::string s = "ROUNDRECT " + Pair(low) + " " + Pair(high) + " " + Num(corner) + "\n";
    s += PenClause(odc);
    s += BrushClause(odc);
    return WriteObject(odc, s) ? 1 : 0;
}

int32_t WritePoint(HVOODC h, hvs::tagGPOINT p, bool marker) {
    MifOdc* odc = MifOdcFrom(h);
    if (!odc)
        return 0;
    UpdateAttributes(odc);
    // The clip test uses the point as given, so it has to come before the transformation. A
    // clipped point writes neither object nor row and counts as handled.
    if (HvoClipHeld(odc) && !odc->clip->PointInside(p))
        return 1;
    std::vector<hvs::tagGPOINT> t;
    if (!Transformed(odc, &p, 1, t))
        return 1;
    Extend(odc, t[0]);
    std::string s = "POINT " + Pair(t[0]) + "\n";
    if (marker)
        s += "  SYMBOL (1, 0, 12)\n";
    return WriteObject(odc, s) ? 1 : 0;
}

int32_t Point(HVOODC h, hvs::tagGPOINT p) {
    return WritePoint(h, p, false);
}

int32_t PolyMarker(HVOODC h, hvs::tagGPOINT p, uint32_t, double, const char*) {
    return WritePoint(h, p, true);
}

unsigned FontStyle(const _IMAFONTINFO* face) {
    if (!face)
        return 0;
    // Three independent parts are added up: a low nibble above 5 gives 1, bit 0x10 gives 2 and bit
    // 0x20 gives 4. Attributes 0x17 therefore give 1 + 2 = 3.
    const uint16_t a = face->attributes;
    return ((a & 0x0F) > 5 ? 1u : 0u) + ((a & 0x10) ? 2u : 0u) + ((a & 0x20) ? 4u : 0u);
}

int32_t TextOut(HVOODC h, hvs::tagGPOINT at, const double* dx, const double* dy, const char* text,
                int32_t length, const _IMAFONTINFO* face, double height, double width, int32_t angle,
                uint32_t colour) {
    MifOdc* odc = MifOdcFrom(h);
    if (!odc || length < 0 || (length > 0 && !text))
        return 0;
    UpdateAttributes(odc);
    // Clipping looks at the anchor point alone: text that starts inside is written whole, text
    // that starts outside is left out.
    if (length == 0 || (HvoClipHeld(odc) && !odc->clip->PointInside(at)))
        return 1;
    std::vector<hvs::tagGPOINT> t;
    if (!Transformed(odc, &at, 1, t))
        return 1;
    const hvs::tagGPOINT p = t[0];
    const double hh = FileLength(odc, height, false);
    // The box is as long as the text's baseline, the sum of the characters'
    // advances drawcore gives; the average character width stands in without
    // them.
    double run = length * FileLength(odc, width, true);
    if (dx && dy) {
        hvs::tagGPOINT end = at;
        for (int32_t i = 0; i < length; ++i)
            end.x += dx[i], end.y += dy[i];
        std::vector<hvs::tagGPOINT> e;
        // The end of the baseline is transformed like any other point and its distance from the
        // anchor is the length, so it holds for slanted advances as well. If the advances add up
        // to nothing, or the end cannot be transformed, the estimate above stays.
        if ((end.x != at.x || end.y != at.y) && Transformed(odc, &end, 1, e))
            run = std::hypot(e[0].x - p.x, e[0].y - p.y);
    }
    const hvs::tagGPOINT q{p.x + run, p.y + hh};
    // The lengths added here come from FileLength, which checks nothing, so the far corner is
    // tested before it can reach the bounds or the output.
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) {
        HvoWarnBadCoordinate(odc);
        return 1;
    }
    Extend(odc, p);
    Extend(odc, q);
    std::string s = "TEXT " + Quoted(odc, text, size_t(length), Field::Text) + "\n";
    s += "  " + Pair(p) + " " + Pair(q) + "\n";
    // The angle arrives in tenths of a degree, 450 meaning 45, and is left out for level text. The
    // box above stays unrotated.
    if (angle != 0)
        s += "Angle " + Num(angle * 0.1) + "\n";
    std::string faceName = "Arial";
    if (face) {
        // The length is bounded by the field's size, because a face name that fills the field need
        // not have a terminator.
        faceName.assign(face->face, strnlen(face->face, sizeof face->face));
    }
    // Height in points: 240 units at 1440 per inch are 12. A resolution of zero or less gives 0
    // instead of a division by it.
    const double points = odc->logicalResolution > 0 ? height / odc->logicalResolution * 72 : 0;
    // Converting a double that does not fit an unsigned is undefined, so the range is checked
    // first; 4e9 lies just under the 32-bit limit. Fractions are cut off, so 12.9 becomes 12.
    const unsigned size =
        std::isfinite(points) && points > 0 && points < 4e9 ? static_cast<unsigned>(points) : 0;
    char tail[80];
    std::snprintf(tail, sizeof tail, ", %u, %u, %u)\n", FontStyle(face), size, Colour(colour));
    s += "  FONT (" + Quoted(odc, faceName.data(), faceName.size(), Field::Text) + tail;
    return WriteObject(odc, s) ? 1 : 0;
}

// Slots that draw nothing here still move the attributes on.
int32_t Unwritten(HVOODC h, bool warn) {
    // No object is written, so no attribute row may be written either, or the later rows would
    // shift against their objects.
    MifOdc* odc = MifOdcFrom(h);
    if (!odc)
        return 0;
    if (warn)
        HvoReport(odc, HVO_MSG_INTERNAL, HVO_FLAGS_WARNING, "mifio");
    UpdateAttributes(odc);
    return 1;
}

int32_t GlyphBitmap(HVOODC h, double, double, int32_t, int32_t, const void*, const void*, uint32_t) {
    return Unwritten(h, true);
}
int32_t TextPositioned(HVOODC h, hvs::tagGPOINT, const double*, const double*, const char*, int32_t,
                       const _IMAFONTINFO*, double, double, int32_t, uint32_t) {
    return Unwritten(h, true);
}
int32_t Dib(HVOODC h, const hvs::tagGRECT*, const IMADIB*) {
    return Unwritten(h, true);
}
int32_t Bitmap(HVOODC h, const hvs::tagGRECT*, IMABITMAP*) {
    return Unwritten(h, true);
}
int32_t Pie(HVOODC h, const hvs::tagGRECT*, const hvs::tagGPOINT*, const hvs::tagGPOINT*) {
    return Unwritten(h, false);
}

// Moves the bytes from `from` to the end of the file by `shift` bytes
// towards the end, last block first.
bool ShiftTail(int fd, off_t from, off_t end, off_t shift) {
    // Source and destination overlap when the shift is smaller than the tail, so copying from the
    // front would overwrite bytes not yet read. Going from the end, each block lands on bytes that
    // are already copied or lie beyond the old end.
    std::vector<char> block(1 << 16);
    off_t at = end;
    while (at > from) {
        const off_t n = std::min<off_t>(static_cast<off_t>(block.size()), at - from);
        at -= n;
        if (::pread(fd, block.data(), size_t(n), at) != n ||
            ::pwrite(fd, block.data(), size_t(n), at + shift) != n)
            return false;
    }
    return true;
}

// Where a block of UTF-8 may be cut without splitting a character.
size_t WholeCharacters(const char* s, size_t n) {
    // Steps back over trailing continuation bytes to the lead byte and asks whether its character
    // is complete. A block ending in E2 82 lacks a third byte, so the cut falls before E2 and the
    // next read starts there.
    size_t k = n;
    while (k > 0 && n - k < 4 && (static_cast<unsigned char>(s[k - 1]) & 0xC0) == 0x80)
        --k;
    if (k == 0)
        return n;
    const auto lead = static_cast<unsigned char>(s[k - 1]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return k - 1 + length > n ? k - 1 : n;
}

// Characters without a Windows-1252 byte and ill-formed bytes become "?". In every case one byte
// comes out for one or more read, which is what lets RewriteFile convert in place.
void Utf8To1252(const char* text, size_t n, std::string& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < n;) {
        const int64_t cp = NextCodePoint(s, n, i);
        const int c = cp < 0 ? -1 : To1252(static_cast<uint32_t>(cp));
        out += c < 0 ? '?' : static_cast<char>(c);
    }
}

// Puts header over the file's first headerEnd bytes and, with to1252,
// converts the rest from UTF-8 (which never grows doing so).
bool RewriteFile(int fd, off_t headerEnd, const std::string& utf8Header, bool to1252) {
    std::string header;
    if (to1252)
        Utf8To1252(utf8Header.data(), utf8Header.size(), header);
    else
        header = utf8Header;
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < headerEnd)
        return false;
    const auto size = static_cast<off_t>(header.size());
    // A longer header needs room first: the tail is moved back before the header is written, or
    // its first bytes would be lost. From then on the tail starts at the new header's end.
    if (size > headerEnd) {
        if (!ShiftTail(fd, headerEnd, end, size - headerEnd))
            return false;
        end += size - headerEnd;
        headerEnd = size;
    }
    if (!header.empty() && ::pwrite(fd, header.data(), header.size(), 0) != size)
        return false;
    // Two positions run through the file, one reading and one writing. After a header that became
    // shorter, writing starts earlier and the tail closes the gap; since conversion never grows
    // the text, writing does not overtake reading.
    off_t from = headerEnd, to = size;
    if (!to1252 && from == to)
        return true;
    std::vector<char> block(1 << 16);
    std::string out;
    while (from < end) {
        const off_t n = std::min<off_t>(static_cast<off_t>(block.size()), end - from);
        if (::pread(fd, block.data(), size_t(n), from) != n)
            return false;
        size_t cut = size_t(n);
        // The last block is taken whole, as nothing follows that could complete a character. Bytes
        // cut off an earlier block are read again with the next one, because the read position
        // advances by the cut.
        if (to1252 && from + n < end)
            cut = WholeCharacters(block.data(), cut);
        out.clear();
        if (to1252)
            Utf8To1252(block.data(), cut, out);
        else
            out.assign(block.data(), cut);
        if (::pwrite(fd, out.data(), out.size(), to) != static_cast<ssize_t>(out.size()))
            return false;
        to += static_cast<off_t>(out.size());
        from += static_cast<off_t>(cut);
    }
    // The text may have become shorter, so what is left of the old contents behind the write
    // position is dropped.
    return ::ftruncate(fd, to) == 0;
}

} // namespace

std::string MifCompanionName(const std::string& exportName) {
    const size_t slash = exportName.find_last_of('/');
    const size_t dot = exportName.find_last_of('.');
    // A dot in a directory name is no extension: "/a.b/map" gives "/a.b/map.MID".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return exportName + ".MID";
    const std::string extension = exportName.substr(dot + 1);
    // Lower case needs at least one small letter and no capital: "map.mif" gives "map.mid", while
    // "map.Mif", "map.123" and "map." get "MID".
    const bool lower = !extension.empty() && std::all_of(extension.begin(), extension.end(), [](char c) {
        return !(c >= 'A' && c <= 'Z');
    }) && std::any_of(extension.begin(), extension.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    return exportName.substr(0, dot + 1) + (lower ? "mid" : "MID");
}

bool MifProjectionLine(const Geoxform::PROJDATA& given, Geoxform::DatumType datum, bool legacy,
                       std::string& line) {
    const ProjectionRow* row = nullptr;
    for (const ProjectionRow& r : kProjections)
        if (r.type == given.Type)
            row = &r;
    if (!row)
        return false;
    // The row is chosen by the type as given, the values come from the converted record. The scale
    // is carried over in the copy, so the unit below is still that of the original.
    const Geoxform::PROJDATA p = given.Type == Geoxform::PROJ_UTM ? AsTransverseMercator(given) : given;
    line = "  Projection " + std::to_string(row->number) + ", " + std::to_string(MifDatum(datum));
    // The unit is left out for longitude/latitude except in the legacy form. A scale within 0.0001
    // of 3.2808 units per metre is written as survey feet, any other as metres.
    if (row->number != 1 || legacy)
        line += std::fabs(p.Scale - 3.2808) <= 0.0001 ? ", \"survey ft\"" : ", \"m\"";
    for (Param param : legacy ? LegacyOrder(*row) : row->params)
        line += ", " + Num(ParamValue(p, param));
    line += "\n";
    return true;
}

static std::string Opening(const char* charset) {
    return std::string("VERSION 300\nCHARSET \"") + charset + "\"\nDELIMITER \",\"\n";
}

bool MifWriteOpening(MifOdc* odc) {
    // The charset here is provisional. MifPatchBounds writes these lines again, and "UTF-8" is
    // eight characters shorter than "WindowsLatin1", so the header's length can change.
    return Put(odc, Opening("WindowsLatin1"));
}

// The columns clause and "DATA"; a column's type is that of its values
// once they are known, char (32) before.
static std::string ColumnsClause(const std::vector<std::string>& columns,
                                 const std::vector<MifColumnValues>* values) {
    // Three more than the given columns, for the fixed ones at the end; the four default names
    // make COLUMNS 7. WriteRow must produce the same number of fields.
    std::string s = "COLUMNS " + std::to_string(columns.size() + 3) + "\n";
    for (size_t i = 0; i < columns.size(); ++i) {
        const bool known = values && i < values->size();
        s += "  " + ColumnName(columns[i]) + " " + (known ? ColumnType((*values)[i]) : "char (32)") + "\n";
    }
    s += "  ZLEVEL float\n  LAYERNUM integer\n  LAYERNAME char (32)\nDATA\n";
    return s;
}

bool MifWriteHeader(MifOdc* odc) {
    // Set before anything is written, so a header that fails part-way still counts as written and
    // is not started a second time in the middle of the output.
    odc->headerWritten = true;
    odc->elevation = 0;
    odc->layerNumber = 0;
    odc->layerName[0] = '\0';
    if (!odc->columnsGiven)
        odc->columns = {"Primary", "Secondary", "ID3", "ID4"};
    const std::string coordSys = CoordSys(odc);
    if (!Put(odc, coordSys))
        return false;
    odc->boundsPosition = static_cast<long>(HvoBytesWritten(odc));
    const double zeros[4] = {0, 0, 0, 0};
    // Zeros and char (32) hold the place until the drawing has shown the real bounds and values.
    if (!Put(odc, BoundsLine(zeros) + ColumnsClause(odc->columns, nullptr)))
        return false;
    // Kept so that the final header repeats the same coordinate system and columns even if the
    // context changes while drawing. dataEnd marks where the objects begin, which is the part
    // RewriteFile has to preserve.
    if (odc->mid) {
        odc->mid->coordSys = coordSys;
        odc->mid->headerColumns = odc->columns;
        odc->mid->dataEnd = static_cast<long>(HvoBytesWritten(odc));
    }
    return true;
}

bool MifPatchBounds(MifOdc* odc) {
    MifCompanion* mid = odc->mid.get();
    // The rewrite depends on what MifWriteHeader stored, so it must have run to its end with a
    // companion attached.
    if (odc->boundsPosition < 0 || !odc->com.stream || !mid || mid->dataEnd < 0)
        return false;
    double b[4];
    std::copy(odc->bounds, odc->bounds + 4, b);
    if (!(b[0] <= b[2] && b[1] <= b[3]))
        std::fill(b, b + 4, 0.0); // nothing was drawn
    const bool utf8 = mid->beyond1252;
    // The parts must come in the order in which they were first written, because this text
    // replaces everything up to dataEnd.
    const std::string header = Opening(utf8 ? "UTF-8" : "WindowsLatin1") + mid->coordSys + BoundsLine(b) +
                               ColumnsClause(mid->headerColumns, &mid->values);
    // RewriteFile works on the descriptor, past the stream's buffer. Without the flush, buffered
    // objects would be missing from the size it reads and would be written later at a stale
    // position.
    bool ok = std::fflush(odc->com.stream) == 0 &&
              RewriteFile(fileno(odc->com.stream), mid->dataEnd, header, !utf8);
    // The companion has no header, so its text is converted from the first byte, and not at all
    // when UTF-8 is declared. Both files thus end up in the one charset that the header names.
    if (ok && !utf8 && !mid->failed)
        ok = std::fflush(mid->stream) == 0 && RewriteFile(fileno(mid->stream), 0, "", true);
    if (!ok)
        HvoReportWriteFailure(odc, "mifio");
    return ok;
}

// Slots not assigned here keep what the table already held. The kinds of drawing that are not
// written still get a function, so that layer and elevation follow them.
void MifFillDrawingSlots(HvoFunctionTable& t) {
    t.Polyline = Polyline;
    t.Polygon = Polygon;
    t.PolyPolygon = PolyPolygon;
    t.Rectangle = Rectangle;
    t.Ellipse = Ellipse;
    t.RoundRect = RoundRect;
    t.DrawGlyphBitmap = GlyphBitmap;
    t.TextOutPositioned = TextPositioned;
    t.TextOut = TextOut;
    t.Pie = Pie;
    t.DrawDIB = Dib;
    t.DrawHVBitmap = Bitmap;
    t.Point = Point;
    t.PolyMarker = PolyMarker;
}
