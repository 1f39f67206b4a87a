// Parameter descriptors and the parameter lists of each projection type.
#include <geoxform/ProjParams.h>

#include <cstddef>
#include <cstring>

namespace Geoxform {

namespace {

// Describes the fields of PROJDATA by numeric id and lists which ids each projection type takes.
// Callers can walk a type's parameters with ProjNumParams and ProjEnumParam, look up a name, type,
// offset and size with ProjParamInfo, and then move the value with ProjGetParam or ProjSetParam.
// Both tables are constant and searched linearly up to an end marker, so their last rows must stay
// last.
struct ParamDescriptor {
    int id;
    const char* name;
    ProjDataType type;
    int offset;
    int size;
};

// Expands to two initialisers, the offset and the size, so a row follows its field when PROJDATA
// changes.
#define GEOXFORM_FIELD(field)                                                                                \
    static_cast<int>(offsetof(PROJDATA, field)), static_cast<int>(sizeof(PROJDATA::field))

// Id 0 ends the table and therefore can't be used for a parameter. The first row gives its offset
// and size by hand, covering the first four bytes of the record.
const ParamDescriptor ParamDescriptorTable[] = {
    {1, "Projection", PROJDT_PROJECTION, 0, 4},
    {2, "Scale", PROJDT_DOUBLE, GEOXFORM_FIELD(Scale)},
    {3, "False Easting", PROJDT_DOUBLE, GEOXFORM_FIELD(xOrg)},
    {4, "False Northing", PROJDT_DOUBLE, GEOXFORM_FIELD(yOrg)},
    {5, "Central Latitude", PROJDT_DOUBLE, GEOXFORM_FIELD(Lat0)},
    {6, "Central Longitude", PROJDT_DOUBLE, GEOXFORM_FIELD(Lon0)},
    {7, "Standard Parallel", PROJDT_DOUBLE, GEOXFORM_FIELD(Lat1)},
    {8, "2nd Standard Parallel", PROJDT_DOUBLE, GEOXFORM_FIELD(Lat2)},
    {9, "3rd Standard Parallel", PROJDT_DOUBLE, GEOXFORM_FIELD(Lat3)},
    {10, "1st Meridian", PROJDT_DOUBLE, GEOXFORM_FIELD(Lon1)},
    {11, "2nd Meridian", PROJDT_DOUBLE, GEOXFORM_FIELD(Lon2)},
    {12, "3rd Meridian", PROJDT_DOUBLE, GEOXFORM_FIELD(Lon3)},
    {13, "Central Scale Factor (K0)", PROJDT_DOUBLE, GEOXFORM_FIELD(K0)},
    {14, "Projection in Southern Hemisphere", PROJDT_BOOL, GEOXFORM_FIELD(bSouth)},
    {15, "State Zone", PROJDT_STATEZONE, GEOXFORM_FIELD(Zone)},
    {16, "Use Alpha Parameter", PROJDT_BOOL, GEOXFORM_FIELD(bUseAlpha)},
    {17, "Alpha (Azimuth)", PROJDT_DOUBLE, GEOXFORM_FIELD(Alpha)},
    {18, "Rotate U/V to X/Y", PROJDT_BOOL, GEOXFORM_FIELD(bRotate)},
    {19, "Offset by U", PROJDT_BOOL, GEOXFORM_FIELD(bUOffset)},
    {20, "Ellipsoid", PROJDT_ELLIPSOID, GEOXFORM_FIELD(Ellipsoid)},
    {21, "Ellipsoid Radius (meters)", PROJDT_DOUBLE, GEOXFORM_FIELD(MajorRadius)},
    {22, "Ellipsoid Flattening", PROJDT_DOUBLE, GEOXFORM_FIELD(Flattening)},
    {0, "", PROJDT_NONE, -1, -1},
};

#undef GEOXFORM_FIELD

// Stops the build if the record's layout shifts. Zone begins at the odd offset 101, so a field
// can't be assumed to be aligned for its type; the accessors below copy bytes instead of casting
// pointers.
static_assert(offsetof(PROJDATA, Zone) == 101 && offsetof(PROJDATA, Ellipsoid) == 116 &&
              offsetof(PROJDATA, bWrapLon) == 140);

// The longest list, for type 12, holds 15 ids. The array has one more element than this limit so a
// full list still has room for its closing 0.
constexpr int kMaxListed = 20;
// One past the last type in the table. A new type 29 would need this marker moved up, since
// FindList stops at the first row that carries it.
constexpr int kListEnd = 29;

struct ParamList {
    int type;
    int ids[kMaxListed + 1]; // ended by 0
};

// The order within a row is the order in which ProjEnumParam hands out the ids. Types 9 and 10
// take only the scale and the zone, because the zone supplies the ellipsoid, angles and origin.
// Ids 1, 9, 12, 21 and 22 are in no row, yet they can still be read and set by id.
const ParamList ProjectionParamLists[] = {
    {0, {0}},
    {1, {20, 2, 3, 4, 6, 5, 0}},
    {2, {20, 2, 3, 4, 6, 5, 7, 8, 0}},
    {3, {20, 2, 3, 4, 6, 0}},
    {4, {20, 2, 13, 6, 5, 14, 0}},
    {5, {20, 2, 3, 4, 6, 5, 7, 8, 0}},
    {6, {20, 2, 3, 4, 13, 6, 5, 0}},
    {7, {20, 2, 3, 4, 6, 5, 0}},
    {8, {20, 2, 3, 4, 6, 0}},
    {9, {2, 15, 0}},
    {10, {2, 15, 0}},
    {11, {20, 2, 3, 4, 6, 5, 0}},
    {12, {20, 2, 3, 4, 13, 16, 6, 17, 5, 7, 10, 8, 11, 18, 19, 0}},
    {13, {20, 2, 3, 4, 6, 7, 0}},
    {14, {20, 2, 3, 4, 0}},
    {15, {20, 2, 3, 4, 6, 0}},
    {16, {20, 2, 3, 4, 5, 6, 0}},
    {17, {20, 2, 3, 4, 13, 6, 5, 0}},
    {18, {20, 2, 3, 4, 13, 6, 5, 0}},
    {19, {20, 2, 3, 4, 6, 0}},
    {20, {20, 2, 3, 4, 6, 7, 0}},
    {21, {20, 2, 3, 4, 6, 7, 0}},
    {22, {20, 2, 3, 4, 6, 0}},
    {23, {20, 2, 3, 4, 6, 0}},
    {24, {20, 2, 3, 4, 6, 0}},
    {25, {20, 2, 3, 4, 10, 7, 11, 8, 13, 0}},
    {26, {20, 2, 3, 4, 6, 5, 7, 8, 0}},
    {27, {20, 2, 3, 4, 6, 7, 0}},
    {28, {20, 2, 3, 4, 6, 7, 0}},
    {kListEnd, {0}},
};

const ParamList* FindList(ProjType type) {
    for (const ParamList* list = ProjectionParamLists; list->type != kListEnd; ++list) {
        if (list->type == type)
            return list;
    }
    return nullptr;
}

int Count(const ParamList& list) {
    int n = 0;
    while (list.ids[n] != 0)
        ++n;
    return n;
}

const ParamDescriptor* FindDescriptor(int id) {
    for (const ParamDescriptor* d = ParamDescriptorTable; d->id != 0; ++d) {
        if (d->id == id)
            return d;
    }
    return nullptr;
}

} // namespace

// Returns -1 for an unknown type, which keeps it apart from type 0, whose list is known but empty.
int ProjNumParams(ProjType type) {
    const ParamList* list = FindList(type);
    return list ? Count(*list) : -1;
}

// Returns 0 for an unknown type or an index outside the list, which is unambiguous because no
// parameter has id 0. For type 4, index 2 gives 13 and index 6 gives 0.
int ProjEnumParam(ProjType type, int index) {
    const ParamList* list = FindList(type);
    if (!list || index < 0 || index >= Count(*list))
        return 0;
    return list->ids[index];
}

bool ProjUsesParam(ProjType type, int id) {
    const ParamList* list = FindList(type);
    if (!list || id == 0)
        return false;
    for (int i = 0; list->ids[i] != 0; ++i) {
        if (list->ids[i] == id)
            return true;
    }
    return false;
}

// Each output may be null. The name buffer's size is not passed in, so it must hold the longest
// name, 33 characters plus the terminator.
bool ProjParamInfo(int id, char* name, ProjDataType* type, int* offset, int* size) {
    const ParamDescriptor* d = FindDescriptor(id);
    if (!d)
        return false;
    if (name)
        std::strcpy(name, d->name);
    if (type)
        *type = d->type;
    if (offset)
        *offset = d->offset;
    if (size)
        *size = d->size;
    return true;
}

// The value buffer must have room for the size that ProjParamInfo reports for this id.
bool ProjGetParam(const PROJDATA* data, int id, void* value) {
    const ParamDescriptor* d = FindDescriptor(id);
    if (!d || !data || !value)
        return false;
    std::memcpy(value, reinterpret_cast<const unsigned char*>(data) + d->offset,
                static_cast<size_t>(d->size));
    return true;
}

// Copies the bytes without a range check and without asking whether the record's type uses the
// parameter; ProjUsesParam answers that.
bool ProjSetParam(PROJDATA* data, int id, const void* value) {
    const ParamDescriptor* d = FindDescriptor(id);
    if (!d || !data || !value)
        return false;
    std::memcpy(reinterpret_cast<unsigned char*>(data) + d->offset, value, static_cast<size_t>(d->size));
    return true;
}

} // namespace Geoxform
