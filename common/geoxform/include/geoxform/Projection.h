// Projection records, handles and the conversions between longitude/latitude
// in degrees and projected plane coordinates.
#pragma once

#include <cstdint>

#include <geoxform/geoxform_export.h>

namespace Geoxform {

enum ProjType : int32_t {
    PROJ_UNPROJECTED = 0,
    PROJ_MERCATOR,
    PROJ_ALBERS,
    PROJ_MILLER,
    PROJ_UTM,
    PROJ_LAMBERT_CONFORMAL,
    PROJ_STEREOGRAPHIC,
    PROJ_ORTHOGRAPHIC,
    PROJ_MOLLWEIDE,
    PROJ_STATE_PLANE_1927,
    PROJ_STATE_PLANE_1983,
    PROJ_POLYCONIC,
    PROJ_HOTINE,
    PROJ_EQUIDISTANT_CYLINDRICAL,
    PROJ_ROBINSON,
    PROJ_VAN_DER_GRINTEN,
    PROJ_CASSINI,
    PROJ_TRANSVERSE_MERCATOR,
    PROJ_GAUSS_KRUGER,
    PROJ_SINUSOIDAL,
    PROJ_LAMBERT_AZIMUTHAL,
    PROJ_BONNE,
    PROJ_ROBINSON_STERLING,
    PROJ_ECKERT_IV,
    PROJ_ECKERT_VI,
    PROJ_OBLIQUE_MERCATOR,
    PROJ_EQUIDISTANT_CONIC,
    PROJ_GNOMONIC,
    PROJ_AZIMUTHAL_EQUIDISTANT,
    PROJ_NONE = 999,
};

// Index into the ellipsoid table (0 = user-defined, 1..49 the fixed ones).
using EllipsoidType = int32_t;
// Index into the state plane zone table (0..141; 142 = none).
using StateZoneType = int32_t;

inline constexpr int kNumProjections = 29;
inline constexpr int kNumEllipsoids = 50;
inline constexpr StateZoneType kNumStateZones = 142;
inline constexpr StateZoneType STATE_ZONE_NONE = 142;

#pragma pack(push, 1)
// The projection record. Its byte layout is shared with files and with other
// programs that copy it whole, so it is packed and its size is fixed.
struct PROJDATA {
    ProjType Type;
    double Scale;
    double xOrg;
    double yOrg;
    double Lat0;
    double Lon0;
    double Lat1;
    double Lat2;
    double Lat3;
    double Lon1;
    double Lon2;
    double Lon3;
    double K0;
    bool bSouth;
    StateZoneType Zone;
    bool bUseAlpha;
    double Alpha;
    bool bRotate;
    bool bUOffset;
    EllipsoidType Ellipsoid;
    double MajorRadius;
    double Flattening;
    int32_t iResult;
    uint8_t bWrapLon;
    uint8_t Reserved[255]; // carried along unchanged, never written
};
#pragma pack(pop)
static_assert(sizeof(PROJDATA) == 396, "PROJDATA is a fixed 396-byte record");

// A point: longitude/easting then latitude/northing. Both coordinates at
// DBL_MAX mark a point that cannot be drawn.
struct PROJPOINT {
    double x;
    double y;
};
static_assert(sizeof(PROJPOINT) == 16);

using HPROJ = struct ProjHandle*;

GEOXFORM_API int ProjCheckParams(const PROJDATA* data, char* message, bool report);
GEOXFORM_API HPROJ ProjCreateProjection(PROJDATA* data);
GEOXFORM_API void ProjDeleteProjection(HPROJ proj);
GEOXFORM_API bool ProjForward(HPROJ proj, PROJPOINT* points, int count);
GEOXFORM_API bool ProjInverse(HPROJ proj, PROJPOINT* points, int count);
GEOXFORM_API int ProjResult(HPROJ proj);
GEOXFORM_API bool ProjGetHandleInfo(HPROJ proj, PROJDATA* data);
GEOXFORM_API bool ProjLLInProjection(HPROJ proj, const PROJPOINT* point);
GEOXFORM_API bool ProjLLOffsetSplitObject(HPROJ proj, const PROJPOINT* points, unsigned count, double* dx,
                                          double* dy);
GEOXFORM_API unsigned ProjGetProjectionInfo(ProjType type, char* name);
GEOXFORM_API int ProjNumProjections();

// UTM zones.
enum UTMZoneNameFormat { UTMZN_SHORT = 0, UTMZN_EW_RANGE = 1, UTMZN_SIGNED_RANGE = 2 };

GEOXFORM_API int ProjUTMLonToZoneNumber(double longitude);
GEOXFORM_API double ProjUTMZoneNumberToLon(int zone);
GEOXFORM_API bool ProjUTMZoneNumberToName(int zone, bool south, char* text, int size,
                                          UTMZoneNameFormat format);
GEOXFORM_API bool ProjUTMZoneNameToNumber(const char* text, int* zone, bool* south);

} // namespace Geoxform
