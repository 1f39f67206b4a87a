// The reference ellipsoids and the degree text conversions.
#pragma once

#include <geoxform/Projection.h>

namespace Geoxform {

// Declares lookups between an ellipsoid type and its name, dimensions or POSC number, and
// conversions between degrees and text, with results passed back through pointers except for the
// two plain radius and flattening queries.
GEOXFORM_API bool EllipsoidInfo(EllipsoidType type, char* name, double* a, double* f);
GEOXFORM_API double EllipsoidRadius(EllipsoidType type);
GEOXFORM_API double EllipsoidFlattening(EllipsoidType type);
GEOXFORM_API bool EllipsoidFromName(EllipsoidType* out, const char* name);
GEOXFORM_API bool EllipsoidFromPOSCNumber(int code, EllipsoidType* out);
GEOXFORM_API bool EllipsoidToPOSCNumber(EllipsoidType type, int* code);

// Flags of DegreesToLatLon.
inline constexpr int LL_DECIMALS_MASK = 0x000F;
// Each flag from here on is a single bit above the mask's four, so flags combine by OR with a
// value of 0 to 15: LL_DECIMAL_DEGREES | LL_HEMISPHERE | 3 is 0x1013.
inline constexpr int LL_DECIMAL_DEGREES = 0x0010;
inline constexpr int LL_MINUS = 0x0020;
inline constexpr int LL_PLUS = 0x0040;
inline constexpr int LL_SPACE = 0x0080;
inline constexpr int LL_DEGREES_MINUTES = 0x0100;
inline constexpr int LL_BLANKS = 0x0200;
inline constexpr int LL_HEMISPHERE = 0x1000;
inline constexpr int LL_LATITUDE = 0x2000;
inline constexpr int LL_ZERO_FILL = 0x4000;

GEOXFORM_API bool LatLonToDegrees(const char* text, double* degrees, char separator);
GEOXFORM_API bool DegreesToLatLon(char* out, double degrees, int flags, char degreeMark, char minuteMark,
                                  char secondMark);

} // namespace Geoxform
