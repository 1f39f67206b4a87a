// The projection table: one row per projection type, tying each type to its
// display name, capability bits and formula functions.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

// Supplies the constant data by which a projection type is turned into behaviour. Rows carry no
// type number, so their position is the key: it runs from 0 to 28, in step with the types in the
// parameter lists of ProjParams.cpp, and a row inserted in the middle would shift all those after
// it. Row 0 and the two state plane rows have null functions, so code calling through a row must
// test for null first. State plane records get their formulas indirectly, when the zone setters in
// StatePlane.cpp replace the type with that of the zone's definition.
#define GEOXFORM_FORMULAS(prefix) prefix##Forward, prefix##Inverse

// Each row: the name, the capability bits, the forward and inverse formulas,
// the in-projection test and the antimeridian rule.
// clang-format off
const ProjectionRow ProjectionTable[kNumProjections] = {
    {"Unprojected Lat/Long", 0x00, nullptr, nullptr, nullptr, nullptr},
    {"Mercator", 0x2F, GEOXFORM_FORMULAS(Merc), CylinderSheet, SplitAboutLon0},
    {"Albers Equal Area Conic", 0x2F, GEOXFORM_FORMULAS(Albers), WithinOfLon0<180>, SplitAboutLon0},
    {"Miller Cylindrical", 0x2F, GEOXFORM_FORMULAS(Miller), CylinderSheet, SplitAboutLon0},
    {"Universal Transverse Mercator (UTM)", 0x1B, GEOXFORM_FORMULAS(UTM), WithinOfLon0<45>, SplitAboutLon0},
    {"Lambert Conformal Conic", 0x2F, GEOXFORM_FORMULAS(Lambert), WithinOfLon0<180>, SplitAboutLon0},
    {"Stereographic", 0x1B, GEOXFORM_FORMULAS(Polar), HemisphereOfLat0, NoOffsetSplit},
    {"Orthographic", 0x1B, GEOXFORM_FORMULAS(Ortho), HemisphereOfLat0, NoOffsetSplit},
    {"Mollweide", 0x3F, GEOXFORM_FORMULAS(Molle), WithinOfLon0<180>, SplitAboutLon0},
    {"State Plane 1927", 0x3B, nullptr, nullptr, nullptr, nullptr},
    {"State Plane 1983", 0x3B, nullptr, nullptr, nullptr, nullptr},
    {"Polyconic", 0x1B, GEOXFORM_FORMULAS(Polycon), WithinOfLon0<90>, SplitAboutLon0},
    {"Hotine Oblique Mercator", 0x03, GEOXFORM_FORMULAS(Hotine), WithinOfLon0Lat0<15>, NoOffsetSplit},
    {"Equidistant Cylindrical", 0x2F, GEOXFORM_FORMULAS(EquiCyl), AnyPoint, NoOffsetSplit},
    {"Robinson", 0x3F, GEOXFORM_FORMULAS(Robin), WithinOfMeridian0<180>, SplitAboutMeridian0},
    {"Van Der Grinten", 0x3F, GEOXFORM_FORMULAS(VanDer), WithinOfLon0<180>, SplitAboutLon0},
    {"Cassini", 0x3B, GEOXFORM_FORMULAS(Cassini), HemisphereOfLat0, NoOffsetSplit},
    {"Transverse Mercator", 0x1B, GEOXFORM_FORMULAS(TMerc), WithinOfLon0<45>, SplitAboutLon0},
    {"Gauss-Kruger / Gauss Conformal", 0x1B, GEOXFORM_FORMULAS(TMerc), WithinOfLon0<45>, SplitAboutLon0},
    {"Sinusoidal", 0x3F, GEOXFORM_FORMULAS(Sinus), WithinOfLon0<180>, SplitAboutLon0},
    {"Lambert Azimuthal Equal Area", 0x3B, GEOXFORM_FORMULAS(LamAEA), AnyPoint, NoOffsetSplit},
    {"Bonne", 0x1B, GEOXFORM_FORMULAS(Bonne), WithinOfLon0<90>, SplitAboutLon0},
    {"Robinson-Sterling", 0x3F, GEOXFORM_FORMULAS(RobSter), WithinOfLon0<180>, SplitAboutLon0},
    {"Eckert IV", 0x3F, GEOXFORM_FORMULAS(Eckert4), WithinOfLon0<180>, SplitAboutLon0},
    {"Eckert VI", 0x3F, GEOXFORM_FORMULAS(Eckert6), WithinOfLon0<180>, SplitAboutLon0},
    {"Oblique Mercator", 0x03, GEOXFORM_FORMULAS(OMerc), WithinOfLon0Lat1Lat2<45>, SplitAboutLon0},
    {"Equidistant Conic", 0x2F, GEOXFORM_FORMULAS(EquiCon), WithinOfLon0<180>, SplitAboutLon0},
    {"Gnomonic", 0x1B, GEOXFORM_FORMULAS(Gnom), WithinArcOfLat1<60>, NoOffsetSplit},
    {"Azimuthal Equidistant", 0x3F, GEOXFORM_FORMULAS(Azimuth), WithinArcOfLat1<170>, NoOffsetSplit},
};
// clang-format on

#undef GEOXFORM_FORMULAS

} // namespace Geoxform
