// GeoTIFF georeference: the key directory, reading the model tags and keys
// of an image into a projection, a datum and a georeference, and building
// the tags that write them back with an image.
#pragma once

#include <geoxform/Datum.h>
#include <geoxform/Georef.h>
#include <geoxform/Projection.h>

#include <toolbase/BitmapTag.h>

namespace Geoxform {

// Tag ids of the GeoTIFF format.
inline constexpr int kTagModelPixelScale = 33550;
inline constexpr int kTagModelTiepoint = 33922;
inline constexpr int kTagModelTransformation = 34264;
inline constexpr int kTagIntergraphMatrix = 33920;
inline constexpr int kTagGeoKeyDirectory = 34735;
inline constexpr int kTagGeoDoubleParams = 34736;
inline constexpr int kTagGeoAsciiParams = 34737;

// The key directory under construction: entries of four shorts, the first
// the header {1, 1, 2, number of keys}, the rest sorted by key id.
class GEOXFORM_API GeoKeys {
public:
    GeoKeys() { Clear(); }
    ~GeoKeys() { Free(); }
    GeoKeys(const GeoKeys&) = delete;
    GeoKeys& operator=(const GeoKeys&) = delete;

    void Clear();
    void Free();
    // Each answers -1 or false when memory runs out (reported as 20201).
    int AddKey(int key, unsigned short value);
    bool AddDoubleKey(int key, double value);
    bool AddDoubleKeys(int key, int n, const double* values);
    bool AddAsciiKey(int key, const char* text);
    bool WriteTags(HVBitmapTagList& list);

    int GetEntryCount() const { return entryCount; }
    int FindKey(int key) const;
    // 0 a value in the directory, 1 doubles, 2 text, 3 no such entry.
    int GetLocation(int index) const;
    int GetShort(int index) const;
    double GetDouble(int index, int i) const;
    const char* GetAscii(int index) const;
    bool RenameKey(int key, int newKey);

    const unsigned short* Entries() const { return entries; }
    const double* Doubles() const { return doubles; }
    int GetDoubleCount() const { return doubleCount; }
    const char* Text() const { return text; }

private:
    int Insert(int key, unsigned short location, unsigned short count, unsigned short value);

    int entryCount;
    int doubleCount;
    unsigned short* entries;
    double* doubles;
    char* text;
};

GEOXFORM_API bool GeoxformGetGeoTIFF(const char* file, PROJDATA* proj, DatumType* datum, DATUM2WGS84* params,
                                     GEOREF* georef, unsigned* flags);
GEOXFORM_API bool GeoxformGetBitmapGeoParams(const char* file, unsigned* flags, PROJDATA* proj,
                                             DatumType* datum, DATUM2WGS84* params, GEOREF* georef);
GEOXFORM_API bool GeoxformBuildGeoTIFFTags(HVBitmapTagList& list, PROJDATA* proj, DatumType datum,
                                           DATUM2WGS84* params, GEOREF* georef);
GEOXFORM_API void GeoxformDiscardGeoTIFFTags(HVBitmapTagList& list);

// The library's own steps, exported for its tests and tools.
GEOXFORM_API bool GeoTIFFCoordSysCodeToProjectionAndDatum(int code, PROJDATA* proj, DatumType* datum,
                                                          DATUM2WGS84* params);
GEOXFORM_API bool GetGeoTIFF(const char* file, PROJDATA* proj, DatumType* datum, DATUM2WGS84* params,
                             GEOREF* georef, unsigned* flags, int page);
GEOXFORM_API bool GeoTIFFProjectionAndDatumToCoordSysCode(PROJDATA* proj, DatumType datum,
                                                          DATUM2WGS84* params, int* code);
GEOXFORM_API bool GeoTIFFPixelScaleFromControls(GEOREF* georef, double* xScale, double* yScale);

// The code tables the reader and writer share.
GEOXFORM_API ProjType GeoTIFFCoordTransToProjType(int code);
GEOXFORM_API int GeoTIFFProjTypeToCoordTrans(ProjType type);
GEOXFORM_API double GeoTIFFLinearUnitFactor(int code);
GEOXFORM_API int GeoTIFFLinearUnitCode(double unitsPerMetre);
// The name of a GeoTIFF key id, or null.
GEOXFORM_API const char* GeoTIFFKeyName(int key);

} // namespace Geoxform
