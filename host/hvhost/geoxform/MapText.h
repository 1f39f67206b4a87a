// The numbers of hvhost's map commands (project, georef, datum): the points
// they read and the lines they print, always with '.' as the decimal point
// whatever locale the process runs in, so that their output can be read back
// and compared byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <geoxform/Datum.h>
#include <geoxform/Georef.h>
#include <geoxform/Projection.h>

namespace hvhost {

// Reads the first count numbers of line, each after any white space; what
// follows them is ignored. False unless the line starts with count finite
// numbers (an infinity, a NaN or a value too large for a double is refused).
bool ReadLeadingNumbers(std::string_view line, double* values, size_t count);

// An argument that is a whole number and nothing else (blanks around it
// allowed); false for anything else, such as a name or a number out of range.
bool ReadWholeNumber(std::string_view text, int32_t& value);

// Writes text to standard output as it is.
void Print(const std::string& text);

// A projected or unprojected point, to full precision: "x y\n".
std::string PointLine(double x, double y);
// A point converted between datums, in degrees to 12 decimals.
std::string DegreesLine(double lon, double lat);
// One entry of the ellipsoid list: its number, name, major radius and inverse
// flattening (0 for a sphere).
std::string EllipsoidLine(int number, const char* name, double majorRadius, double flattening);

// A fitted coefficient of the X (axis 0) or Y (axis 1) polynomial by term.
std::string CoefficientLine(int axis, const char* term, double value);
std::string MeanErrorLine(double mean);

// The georeference of a file: its method, the known coefficients when it has
// them and its control points.
std::string GeorefText(const char* methodName, const Geoxform::GEOREF& georef);
// The projection of a reference file, with the name of its type.
std::string ProjectionText(const char* typeName, const Geoxform::PROJDATA& projection);
// The datum of a reference file and its shift to WGS 84.
std::string DatumText(Geoxform::DatumType type, const char* name, const Geoxform::DATUM2WGS84& shift);

} // namespace hvhost
