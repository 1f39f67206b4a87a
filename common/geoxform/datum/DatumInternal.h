// Internal parts of the datum units shared between the table, the
// conversion, the grid shifts and the custom datums.
#pragma once

#include <geoxform/Datum.h>

#include <string>

namespace Geoxform {

struct DatumTableEntry {
    DatumType Type;
    int32_t POSCNumber;
    const char* Name;
    int32_t Method;
    EllipsoidType Ellipsoid;
    double dX, dY, dZ, rX, rY, rZ, Scale, PrimeMeridian;
};

inline constexpr double kUnplottable = 1.7976931348623157e308;
inline constexpr DatumType kNumDatumTypes = 244; // 0 and the 243 table rows

// The table, ended by its terminator row (Type 244).
const DatumTableEntry* DatumTableRows();
const DatumTableEntry* DatFindRow(DatumType type);

struct DatumHandle {
    DATUMXFORM xform;
};

bool DatLookupParams(DatumType type, DATUM2WGS84* params, bool forTarget);

// Source stages that have no inverse.
void DatMultipleRegression(DatumType type, DATUMPOINT* points, int count);
bool DatNadcon(const char* grid, DATUMPOINT* points, int count);

// The environment variable naming a second folder searched for grid files.
inline constexpr const char* kNadconFolderVariable = "GEOXFORM_NADCON_DIR";

// The shift stages and normalisations of a conversion.
bool DatMolodensky(const DATUM2WGS84* params, DATUMPOINT* points, int count);
bool DatBursaWolf(const DATUM2WGS84* params, DATUMPOINT* points, int count);
void DatGeocentricToGeodetic(double a, double f, double X, double Y, double Z, double* lon, double* lat);
double DatWrapLongitude(double x);
double DatFoldLatitude(double y);

// The text forms of custom datums.
std::string DatEscapeName(const char* name);
std::string DatUnescapeName(const char* text);
bool DatFormatCustomRecord(const DATUM2WGS84* params, std::string& out);
bool DatParseCustomRecord(const char* text, DATUM2WGS84* params);

} // namespace Geoxform
