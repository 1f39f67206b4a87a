/*
 * Turns text into checked numbers and map data into printable text. The builders only return
 * strings, each ending in a newline, and nothing reaches standard output until one is handed to
 * Print. No state is kept between calls. A line from PointLine can go back through
 * ReadLeadingNumbers with a count of 2.
 */
#include "MapText.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include <platform/base/Numbers.h>

namespace hvhost {

using namespace Geoxform;

namespace {

// The white space a stream skips before a number; a line read from a file
// written elsewhere may hold any of it.
void SkipSpace(std::string_view& text) {
    const size_t start = text.find_first_not_of(" \t\r\n\v\f");
    // A blank line gives npos, which is beyond what remove_prefix accepts, so the whole view is
    // dropped and the next scan finds no number.
    text.remove_prefix(start == std::string_view::npos ? text.size() : start);
}

} // namespace

bool ReadLeadingNumbers(std::string_view line, double* values, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        SkipSpace(line);
        // The scan has to advance line past the number it read, or the next pass would read the
        // same one again. On failure, earlier entries of values are already overwritten.
        if (!plat::ScanDouble(line, values[k]) || !std::isfinite(values[k]))
            return false;
    }
    return true;
}

bool ReadWholeNumber(std::string_view text, int32_t& value) {
    return plat::ParseInt(text, value);
}

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

std::string PointLine(double x, double y) {
    // Seventeen significant digits are enough to restore the same double when read back.
    return plat::FormatC("%.17g %.17g\n", x, y);
}

std::string DegreesLine(double lon, double lat) {
    return plat::FormatC("%.12f %.12f\n", lon, lat);
}

std::string EllipsoidLine(int number, const char* name, double majorRadius, double flattening) {
    // Prints the inverse, so a flattening of 0.004 shows as 250; the test for 0 avoids dividing by
    // zero.
    return plat::FormatC("  %2d  %-36s a=%.3f 1/f=%.10g\n", number, name, majorRadius,
                         flattening == 0 ? 0.0 : 1.0 / flattening);
}

std::string CoefficientLine(int axis, const char* term, double value) {
    return plat::FormatC("%c %-5s %.15g\n", axis == 0 ? 'X' : 'Y', term, value);
}

std::string MeanErrorLine(double mean) {
    return plat::FormatC("mean error %.15g\n", mean);
}

std::string GeorefText(const char* methodName, const GEOREF& g) {
    std::string text = plat::FormatC("georeference: %s\n", methodName);
    if (g.Method == GEOREF_KNOWN_COEFFICIENTS)
        text += plat::FormatC("  X = %.15g x + %.15g y + %.15g\n  Y = %.15g x + %.15g y + %.15g\n", +g.A,
                              +g.B, +g.C, +g.D, +g.E, +g.F);
    // With a null array or no points, the text simply ends here.
    for (int i = 0; i < g.nPoints && g.pSource && g.pTarget; ++i)
        text += plat::FormatC("  point %.15g %.15g -> %.15g %.15g\n", g.pSource[i].x, g.pSource[i].y,
                              g.pTarget[i].x, g.pTarget[i].y);
    return text;
}

std::string ProjectionText(const char* typeName, const PROJDATA& p) {
    return plat::FormatC("projection: %s\n  scale %.15g, false easting %.15g, false northing %.15g\n",
                         typeName, +p.Scale, +p.xOrg, +p.yOrg) +
           plat::FormatC("  lat0 %.15g lon0 %.15g lat1 %.15g lat2 %.15g k0 %.15g\n", +p.Lat0, +p.Lon0,
                         +p.Lat1, +p.Lat2, +p.K0) +
           plat::FormatC("  ellipsoid %d: a %.15g f %.15g\n", +p.Ellipsoid, +p.MajorRadius, +p.Flattening);
}

std::string DatumText(DatumType type, const char* name, const DATUM2WGS84& d) {
    return plat::FormatC("datum %d: %s, method %d\n  shifts %.15g %.15g %.15g, rotations %.15g %.15g %.15g, "
                         "scale %.15g\n",
                         type, name, static_cast<int>(d.Method), +d.dX, +d.dY, +d.dZ, +d.rX, +d.rY, +d.rZ,
                         +d.Scale);
}

} // namespace hvhost
