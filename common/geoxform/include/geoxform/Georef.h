// Georeference transforms fitted to control points, the record that carries
// them, and the world files and registration files kept beside data files.
#pragma once

#include <cstdint>

#include <geoxform/Datum.h>

namespace Geoxform {

struct GEOREFPOINT {
    double x;
    double y;
};
static_assert(sizeof(GEOREFPOINT) == 16);

enum TransformMethod : int32_t {
    GEOREF_HELMERT = 0,
    GEOREF_AFFINE = 1,
    GEOREF_FIRST_ORDER = 2,
    GEOREF_SECOND_ORDER = 3,
    GEOREF_THIRD_ORDER = 4,
    GEOREF_KNOWN_COEFFICIENTS = 5,
    GEOREF_THIN_PLATE_SPLINE = 6,
    GEOREF_NATURAL_CUBIC_SPLINE = 7,
    GEOREF_MARCOV_SPLINE = 8,
    GEOREF_EXPONENTIAL_SPLINE = 9,
    GEOREF_RATIONAL_QUADRATIC_SPLINE = 10,
    GEOREF_INVERSE_DISTANCE_SQUARED = 11,
    GEOREF_NONE = 12,
};

#pragma pack(push, 1)
// Control points (source image or data coordinates, target world
// coordinates) and the affine coefficients X = A x + B y + C,
// Y = D x + E y + F.
struct GEOREF {
    TransformMethod Method;
    GEOREFPOINT* pSource;
    GEOREFPOINT* pTarget;
    int32_t nPoints;
    double A, B, C, D, E, F;
    uint8_t Reserved[208];
};
#pragma pack(pop)
static_assert(sizeof(GEOREF) == 64 + 208 + 2 * (sizeof(void*) - 4),
              "GEOREF keeps its field order with pointer-sized array fields");

using HGEOREF = void*;

GEOXFORM_API HGEOREF RefCreateSystem(const GEOREF* georef);
GEOXFORM_API void RefDeleteSystem(HGEOREF handle);
GEOXFORM_API bool RefForward(HGEOREF handle, GEOREFPOINT* points, int count);
GEOXFORM_API bool RefComputeError(HGEOREF handle, double* mean, double* residuals);
GEOXFORM_API bool RefGetHandleInfo(HGEOREF handle, GEOREF* georef);
GEOXFORM_API bool RefAllocControls(GEOREF* georef, int n);
GEOXFORM_API void RefFreeControls(GEOREF* georef);
GEOXFORM_API bool RefCoeffToControls(GEOREF* georef, int width, int height);
GEOXFORM_API bool RefControlsToCoeff(GEOREF* georef);
GEOXFORM_API bool RefResize(GEOREF* georef, int oldWidth, int oldHeight, int newWidth, int newHeight);
GEOXFORM_API const char* RefMethodName(TransformMethod method);

class GEOXFORM_API CGeorefTransform {
public:
    CGeorefTransform() = default;
    explicit CGeorefTransform(const GEOREF* georef);
    CGeorefTransform(const CGeorefTransform& other);
    CGeorefTransform& operator=(const CGeorefTransform&) = delete;
    virtual ~CGeorefTransform();

    bool Create(const GEOREF* georef);
    void Delete();
    bool IsCreated() const { return m_hGeoref != nullptr; }
    bool Forward(GEOREFPOINT* points, int count);
    bool ComputeError(double* mean, double* residuals);
    bool GetInfo(GEOREF* georef) const;

private:
    HGEOREF m_hGeoref = nullptr;
};

// Result flags of the georeference readers.
inline constexpr unsigned REF_READ_PROJECTION = 0x01;
inline constexpr unsigned REF_READ_DATUM = 0x02;
inline constexpr unsigned REF_READ_COEFFICIENTS = 0x04;
inline constexpr unsigned REF_READ_CONTROLS = 0x08;
inline constexpr unsigned REF_READ_FILE = 0x10;

// World files and registration files of a data file.
GEOXFORM_API bool GeoxformReadESRIWorld(const char* dataFile, GEOREF* out, unsigned* flags);
GEOXFORM_API bool GeoxformWriteESRIWorld(const char* dataFile, GEOREF* georef);
GEOXFORM_API bool GeoxformReadBlueMarbleRSF(const char* dataFile, GEOREF* out, unsigned* flags);
GEOXFORM_API bool GeoxformWriteBlueMarbleRSF(const char* dataFile, GEOREF* georef);

// The reference file beside a data file (its name ends in ".hvr"): the
// projection, datum and georeference of the data. Any record may be null.
GEOXFORM_API bool GeoxformRefFileWriteEx(const char* path, const PROJDATA* proj, DatumType type,
                                         const DATUM2WGS84* datum, const GEOREF* georef);
GEOXFORM_API bool GeoxformRefFileWrite(const char* path, const PROJDATA* proj, DatumType type,
                                       const DATUM2WGS84* datum);
// True also when there is no reference file (flags 0); the control arrays of
// the georeference come from RefAllocControls and belong to the caller.
GEOXFORM_API bool GeoxformRefFileReadEx(const char* path, PROJDATA* proj, DatumType* type, DATUM2WGS84* datum,
                                        GEOREF* georef, unsigned* flags);
GEOXFORM_API bool GeoxformRefFileRead(const char* path, PROJDATA* proj, DatumType* type, DATUM2WGS84* datum);
GEOXFORM_API bool GeoxformRefFileDelete(const char* path);
// Removes the reference file and the registration and world files of a data
// file; a missing file counts as removed.
GEOXFORM_API bool GeoxformRefFilesDelete(const char* path);

} // namespace Geoxform
