// Geodetic datums: the records that describe a datum by its shift to WGS 84,
// the table of built-in datums, conversion handles, and the custom datums a
// user keeps in a profile file.
#pragma once

#include <cstdint>

#include <geoxform/Projection.h>

namespace Geoxform {

// 0 user-defined, 1..243 rows of the datum table, 244 none (and, for the
// custom-datum functions only, 244 + index of a custom datum).
using DatumType = int32_t;

inline constexpr DatumType DATUM_USER_DEFINED = 0;
inline constexpr DatumType DATUM_TYPE_NONE = 244;

enum DatumMethod : int32_t {
    DATUM_NONE = 0,
    DATUM_NADCON = 1,
    DATUM_BURSA_WOLF = 2,
    DATUM_MOLODENSKY = 3,
    DATUM_USER = 4,
    DATUM_MRE = 5,
};

#pragma pack(push, 1)
// A datum described by its shift to WGS 84. Shifts in metres, rotations in
// arc-seconds, scale in parts per million, prime meridian in degrees east.
struct DATUM2WGS84 {
    DatumMethod Method;
    uint8_t bReversed;
    EllipsoidType Ellipsoid;
    double PrimeMeridian;
    double dX;
    double dY;
    double dZ;
    double rX;
    double rY;
    double rZ;
    double Scale;
    double MajorRadius;
    double Flattening;
    uint8_t Reserved[64];
};

// One conversion from a source datum to a target datum.
struct DATUMXFORM {
    DatumType SourceType;
    DatumType TargetType;
    uint8_t Reserved1;
    DATUM2WGS84 SourceParams;
    DATUM2WGS84 TargetParams;
    uint8_t bUnplottables;
    uint8_t Reserved2[63];
};
#pragma pack(pop)
static_assert(sizeof(DATUM2WGS84) == 153, "DATUM2WGS84 is a fixed 153-byte record");
static_assert(sizeof(DATUMXFORM) == 379, "DATUMXFORM is a fixed 379-byte record");

// Longitude then latitude, degrees.
struct DATUMPOINT {
    double x;
    double y;
};
static_assert(sizeof(DATUMPOINT) == 16);

using HDATUM = struct DatumHandle*;

GEOXFORM_API int DatCheckParams(const DATUMXFORM* xform, char* text, bool report);
GEOXFORM_API HDATUM DatCreateDatum(const DATUMXFORM* xform);
GEOXFORM_API void DatDeleteDatum(HDATUM datum);
GEOXFORM_API bool DatConvertDatum(HDATUM datum, DATUMPOINT* points, int count);
GEOXFORM_API bool DatHadUnplottables(HDATUM datum);
GEOXFORM_API bool DatGetHandleInfo(HDATUM datum, DATUMXFORM* xform);
GEOXFORM_API void DatGetDatumName(DatumType type, char* name);
GEOXFORM_API bool DatGetDatumFromName(DatumType* type, const char* name);
GEOXFORM_API bool DatGetDatumPOSCNumber(DatumType type, int* code);
GEOXFORM_API bool DatGetDatumFromPOSCNumber(DatumType* type, int code);
GEOXFORM_API bool DatReversible(DatumType type);
GEOXFORM_API bool DatGetDatumParams(DatumType type, DATUM2WGS84* params);
GEOXFORM_API bool DatGetDatumMethod(DatumType type, DatumMethod* method);
GEOXFORM_API int DatNumDatums();

// Owns one conversion handle; copies make handles of their own.
class GEOXFORM_API CDatumTransform {
public:
    CDatumTransform() = default;
    explicit CDatumTransform(const DATUMXFORM* xform);
    CDatumTransform(const CDatumTransform& other);
    CDatumTransform& operator=(const CDatumTransform& other);
    virtual ~CDatumTransform();

    bool Create(const DATUMXFORM* xform);
    void Delete();
    bool IsCreated() const { return m_hDatum != nullptr; }
    bool Convert(DATUMPOINT* points, int count);
    bool HadUnplottables() const;
    bool GetInfo(DATUMXFORM* xform) const;

private:
    HDATUM m_hDatum = nullptr;
};

// Custom datums in the section "Custom Datums" of the named profile file.
GEOXFORM_API int NDatNumDatums(const char* profile);
GEOXFORM_API bool NDatEnumDatumName(const char* profile, char* name, int index);
GEOXFORM_API bool NDatSave(const char* profile, const char* name, const DATUM2WGS84* params);
GEOXFORM_API bool NDatDelete(const char* profile, const char* name);
GEOXFORM_API bool NDatGetDatumParams(const char* profile, const char* name, DATUM2WGS84* params);
GEOXFORM_API bool NDatExists(const char* profile, const char* name, int* number);
GEOXFORM_API bool NDatIsBuiltIn(const char* profile, const char* name, DatumType* type);
GEOXFORM_API bool NDatReversible(const char* profile, const char* name);
GEOXFORM_API bool NDatGetDatumMethod(const char* profile, const char* name, DatumMethod* method);

} // namespace Geoxform
