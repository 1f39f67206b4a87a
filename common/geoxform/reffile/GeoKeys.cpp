// The GeoTIFF key directory and the code tables its reader and writer share.
#include <geoxform/GeoTIFF.h>
#include <geoxform/ProjError.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Geoxform {

namespace {

// These two tag ids go into an entry's location field when its value sits in the doubles or the
// text. A location of 0 means the entry holds the value itself.
constexpr unsigned short kDoublesLocation = 34736;
constexpr unsigned short kTextLocation = 34737;

struct CoordTransRow {
    int code;
    ProjType type;
};
// Looking a code up gives its first row, and a type its first row.
const CoordTransRow kCoordTrans[] = {
    {1, PROJ_TRANSVERSE_MERCATOR},
    {1, PROJ_GAUSS_KRUGER},
    {3, PROJ_HOTINE},
    {6, PROJ_OBLIQUE_MERCATOR},
    {7, PROJ_MERCATOR},
    {8, PROJ_LAMBERT_CONFORMAL},
    {10, PROJ_LAMBERT_AZIMUTHAL},
    {11, PROJ_ALBERS},
    {12, PROJ_AZIMUTHAL_EQUIDISTANT},
    {13, PROJ_EQUIDISTANT_CONIC},
    {14, PROJ_STEREOGRAPHIC},
    {15, PROJ_STEREOGRAPHIC},
    {16, PROJ_STEREOGRAPHIC},
    {18, PROJ_CASSINI},
    {19, PROJ_GNOMONIC},
    {20, PROJ_MILLER},
    {21, PROJ_ORTHOGRAPHIC},
    {22, PROJ_POLYCONIC},
    {23, PROJ_ROBINSON_STERLING},
    {23, PROJ_ROBINSON},
    {24, PROJ_SINUSOIDAL},
    {25, PROJ_VAN_DER_GRINTEN},
};

// The factor counts units in one metre, so a caller wanting metres per unit takes the reciprocal:
// 3.28084 for code 9002 becomes 0.3048.
struct LinearUnitRow {
    int code;
    double unitsPerMetre;
};
const LinearUnitRow kLinearUnits[] = {
    {9002, 3.280839895013123},   {9003, 3.2808333333464565},    {9004, 3.2807080101205774},
    {9005, 3.280845124129138},   {9006, 3.280845124129138},     {9007, 4.971014140820231},
    {9008, 4.970973864717668},   {9009, 4.970978156949322},     {9010, 0.04970973863630402},
    {9011, 0.04970978156553952}, {9012, 1.0936151944636148},    {9013, 1.0936150414959789},
    {9014, 0.5468066491688539},  {9015, 0.0005399568034557236},
};

struct KeyNameRow {
    int key;
    const char* name;
};
const KeyNameRow kKeyNames[] = {
    {1024, "GTModelTypeGeoKey"},
    {1025, "GTRasterTypeGeoKey"},
    {1026, "GTCitationGeoKey"},
    {2048, "GeographicTypeGeoKey"},
    {2049, "GeogCitationGeoKey"},
    {2050, "GeogGeodeticDatumGeoKey"},
    {2051, "GeogPrimeMeridianGeoKey"},
    {2052, "GeogLinearUnitsGeoKey"},
    {2053, "GeogLinearUnitSizeGeoKey"},
    {2054, "GeogAngularUnitsGeoKey"},
    {2055, "GeogAngularUnitSizeGeoKey"},
    {2056, "GeogEllipsoidGeoKey"},
    {2057, "GeogSemiMajorAxisGeoKey"},
    {2058, "GeogSemiMinorAxisGeoKey"},
    {2059, "GeogInvFlatteningGeoKey"},
    {2060, "GeogAzimuthUnitsGeoKey"},
    {2061, "GeogPrimeMeridianLongGeoKey"},
    {3072, "ProjectedCSTypeGeoKey"},
    {3073, "PCSCitationGeoKey"},
    {3074, "ProjectionGeoKey"},
    {3075, "ProjCoordTransGeoKey"},
    {3076, "ProjLinearUnitsGeoKey"},
    {3077, "ProjLinearUnitSizeGeoKey"},
    {3078, "ProjStdParallel1GeoKey"},
    {3079, "ProjStdParallel2GeoKey"},
    {3080, "ProjNatOriginLongGeoKey"},
    {3081, "ProjNatOriginLatGeoKey"},
    {3082, "ProjFalseEastingGeoKey"},
    {3083, "ProjFalseNorthingGeoKey"},
    {3084, "ProjFalseOriginLongGeoKey"},
    {3085, "ProjFalseOriginLatGeoKey"},
    {3086, "ProjFalseOriginEastingGeoKey"},
    {3087, "ProjFalseOriginNorthingGeoKey"},
    {3088, "ProjCenterLongGeoKey"},
    {3089, "ProjCenterLatGeoKey"},
    {3090, "ProjCenterEastingGeoKey"},
    {3091, "ProjCenterNorthingGeoKey"},
    {3092, "ProjScaleAtNatOriginGeoKey"},
    {3093, "ProjScaleAtCenterGeoKey"},
    {3094, "ProjAzimuthAngleGeoKey"},
    {3095, "ProjStraightVertPoleLongGeoKey"},
    {4096, "VerticalCSTypeGeoKey"},
    {4097, "VerticalCitationGeoKey"},
    {4098, "VerticalDatumGeoKey"},
    {4099, "VerticalUnitsGeoKey"},
};

// The false result lets a bool method report and fail in one return statement. Insert returns an
// index, so it calls this and then returns -1.
bool MemoryFailed() {
    ProjReportError("GeoKeys", __LINE__, 20201, nullptr);
    return false;
}

} // namespace

// Code 1 gives PROJ_TRANSVERSE_MERCATOR, whose row stands before PROJ_GAUSS_KRUGER. An unlisted
// code gives PROJ_UNPROJECTED, which ReadProjected takes as no projection found.
ProjType GeoTIFFCoordTransToProjType(int code) {
    for (const CoordTransRow& row : kCoordTrans)
        if (row.code == code)
            return row.type;
    return PROJ_UNPROJECTED;
}

// PROJ_STEREOGRAPHIC gives 14 here whatever its latitude, so AddParameters chooses between 14, 15
// and 16 itself. 0 means that the type has no code.
int GeoTIFFProjTypeToCoordTrans(ProjType type) {
    for (const CoordTransRow& row : kCoordTrans)
        if (row.type == type)
            return row.code;
    return 0;
}

double GeoTIFFLinearUnitFactor(int code) {
    for (const LinearUnitRow& row : kLinearUnits)
        if (row.code == code)
            return row.unitsPerMetre;
    return 0;
}

// The tolerance is absolute: 9002 and 9003 differ by about 6.6e-6 and stay apart, while 9005 and
// 9006 share one factor and come back as 9005. 0 means no match.
int GeoTIFFLinearUnitCode(double unitsPerMetre) {
    for (const LinearUnitRow& row : kLinearUnits)
        if (std::fabs(row.unitsPerMetre - unitsPerMetre) <= 5e-8)
            return row.code;
    return 0;
}

const char* GeoTIFFKeyName(int key) {
    for (const KeyNameRow& row : kKeyNames)
        if (row.key == key)
            return row.name;
    return nullptr;
}

// ---- the directory ----

void GeoKeys::Clear() {
    // The pointers are dropped without being freed, so an object that still owns its arrays has to
    // go through Free.
    entryCount = 0;
    doubleCount = 0;
    entries = nullptr;
    doubles = nullptr;
    text = nullptr;
}

// Freeing null pointers does nothing, so an empty object is fine here. The Clear at the end makes
// the object usable again, since Insert can grow from a null array.
void GeoKeys::Free() {
    std::free(entries);
    std::free(doubles);
    std::free(text);
    Clear();
}

// Entries are groups of four shorts, with the directory header in slot 0 and the keys in ascending
// order from slot 1. Returns the slot used, or -1 with the existing entries unchanged.
int GeoKeys::Insert(int key, unsigned short location, unsigned short count, unsigned short value) {
    // The first insertion needs two slots, one for the header and one for the key.
    const int needed = entryCount == 0 ? 2 : entryCount + 1;
    auto* grown = static_cast<unsigned short*>(std::realloc(entries, sizeof(unsigned short) * 4 * needed));
    if (grown == nullptr) {
        MemoryFailed();
        return -1;
    }
    // The member changes only after realloc has succeeded; on failure the old block is still valid
    // and still owned.
    entries = grown;
    if (entryCount == 0) {
        // Directory version 1, key revision 1.2, and a key count that is set once the entry is in
        // place.
        const unsigned short header[4] = {1, 1, 2, 0};
        std::memcpy(entries, header, sizeof header);
        entryCount = 1;
    }
    // Before the first entry with a larger key, after those with the same.
    int at = 1;
    while (at < entryCount && entries[4 * at] <= key)
        ++at;
    // Source and target overlap, hence memmove. With keys 1024 and 3072 in slots 1 and 2, adding
    // 1025 gives at = 2 and moves one entry to slot 3.
    std::memmove(entries + 4 * (at + 1), entries + 4 * at, sizeof(unsigned short) * 4 * (entryCount - at));
    unsigned short* e = entries + 4 * at;
    e[0] = static_cast<unsigned short>(key);
    e[1] = location;
    e[2] = count;
    e[3] = value;
    ++entryCount;
    // The count in the header leaves out the header slot itself.
    entries[3] = static_cast<unsigned short>(entryCount - 1);
    return at;
}

int GeoKeys::AddKey(int key, unsigned short value) {
    return Insert(key, 0, 1, value);
}

bool GeoKeys::AddDoubleKey(int key, double value) {
    return AddDoubleKeys(key, 1, &value);
}

bool GeoKeys::AddDoubleKeys(int key, int n, const double* values) {
    // Offsets into the doubles are stored as 16-bit values, which limits the total.
    if (n <= 0 || values == nullptr || doubleCount + n > 0xFFFF)
        return false;
    auto* grown = static_cast<double*>(std::realloc(doubles, sizeof(double) * (doubleCount + n)));
    if (grown == nullptr)
        return MemoryFailed();
    doubles = grown;
    // The entry records doubleCount as its offset, so the count may grow only afterwards. If
    // Insert fails, the extra room stays beyond doubleCount and is ignored.
    if (Insert(key, kDoublesLocation, static_cast<unsigned short>(n),
               static_cast<unsigned short>(doubleCount)) < 0)
        return false;
    std::memcpy(doubles + doubleCount, values, sizeof(double) * n);
    doubleCount += n;
    return true;
}

// Appends to one shared string and records offset and length. With "NAD" stored, adding "WGS"
// gives "NAD|WGS", offset 4 and count 3. value must not point into text, because realloc may move
// that block before the copy.
bool GeoKeys::AddAsciiKey(int key, const char* value) {
    if (value == nullptr)
        return false;
    const size_t have = text ? std::strlen(text) : 0;
    const size_t add = std::strlen(value);
    // A "|" ends the text before it, so the offset counts it.
    const size_t offset = have > 0 ? have + 1 : 0;
    if (offset + add > 0xFFFF)
        return false;
    auto* grown = static_cast<char*>(std::realloc(text, offset + add + 1));
    if (grown == nullptr)
        return MemoryFailed();
    text = grown;
    if (have > 0)
        text[have] = '|';
    // The extra byte copies the terminator, which the next call's strlen depends on.
    std::memcpy(text + offset, value, add + 1);
    if (Insert(key, kTextLocation, static_cast<unsigned short>(add), static_cast<unsigned short>(offset)) < 0)
        return false;
    return true;
}

// Writes a tag for each of the three arrays that has content. A failure part way leaves the tags
// already merged in the list.
bool GeoKeys::WriteTags(HVBitmapTagList& list) {
    if (entryCount > 0) {
        entries[3] = static_cast<unsigned short>(entryCount - 1);
        HVBitmapTag tag(HVBitmapTag::TAG_SHORT, static_cast<unsigned>(4 * entryCount));
        if (tag.GetDataPtr() == nullptr)
            return MemoryFailed();
        std::memcpy(tag.GetDataPtr(), entries, tag.GetSize());
        if (!list.MergeTag(tag, kTagGeoKeyDirectory))
            return MemoryFailed();
    }
    if (doubleCount > 0) {
        HVBitmapTag tag(HVBitmapTag::TAG_DOUBLE, static_cast<unsigned>(doubleCount));
        if (tag.GetDataPtr() == nullptr)
            return MemoryFailed();
        std::memcpy(tag.GetDataPtr(), doubles, tag.GetSize());
        if (!list.MergeTag(tag, kTagGeoDoubleParams))
            return MemoryFailed();
    }
    if (text != nullptr) {
        HVBitmapTag tag(HVBitmapTag::TAG_ASCII, static_cast<unsigned>(std::strlen(text) + 1));
        if (tag.GetDataPtr() == nullptr)
            return MemoryFailed();
        std::memcpy(tag.GetDataPtr(), text, tag.GetSize());
        if (!list.MergeTag(tag, kTagGeoAsciiParams))
            return MemoryFailed();
    }
    return true;
}

// Returns the slot of the first entry with this key, or -1. Insert puts equal keys in order of
// arrival, so the earliest one is found.
int GeoKeys::FindKey(int key) const {
    for (int i = 1; i < entryCount; ++i)
        if (entries[4 * i] == key)
            return i;
    return -1;
}

// Returns 0 for a value in the entry, 1 for doubles, 2 for text and 3 for anything else. Slot 0 is
// the header and counts as out of range; so does the -1 from FindKey, which lets the getters take
// that result unchecked.
int GeoKeys::GetLocation(int index) const {
    if (index < 1 || index >= entryCount)
        return 3;
    switch (entries[4 * index + 1]) {
    case 0:
        return 0;
    case kDoublesLocation:
        return 1;
    case kTextLocation:
        return 2;
    default:
        return 3;
    }
}

int GeoKeys::GetShort(int index) const {
    return GetLocation(index) == 0 ? entries[4 * index + 3] : -1;
}

// Two different failure values: 0 when the entry does not point at doubles, and the largest finite
// double when i lies outside the entry's count or the stored doubles.
double GeoKeys::GetDouble(int index, int i) const {
    if (GetLocation(index) != 1)
        return 0;
    const unsigned short* e = entries + 4 * index;
    if (i < 0 || i >= e[2] || e[3] + i >= doubleCount)
        return 1.7976931348623157e308;
    return doubles[e[3] + i];
}

// The pointer leads into the shared string, which is terminated only at its end, so later keys'
// text follows this one's. Adding another text key or calling Free can invalidate it.
const char* GeoKeys::GetAscii(int index) const {
    if (GetLocation(index) != 2 || text == nullptr)
        return nullptr;
    return text + entries[4 * index + 3];
}

// Only the id changes and the entry keeps its slot, so newKey has to fit between its neighbours
// for the directory to stay in ascending order.
bool GeoKeys::RenameKey(int key, int newKey) {
    const int i = FindKey(key);
    if (i < 0)
        return false;
    entries[4 * i] = static_cast<unsigned short>(newKey);
    return true;
}

} // namespace Geoxform
