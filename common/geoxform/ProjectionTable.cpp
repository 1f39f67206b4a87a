// The projection table: one row per projection type, tying each type to its
// display name, capability bits and formula functions.
#include "ProjFormula.h"

namespace Geoxform {

#define GEOXFORM_ROW(prefix) prefix##Forward, prefix##Inverse, prefix##InProjection, prefix##OffsetSplit

const ProjectionRow ProjectionTable[kNumProjections] = {
    {"Unprojected Lat/Long", 0x00, nullptr, nullptr, nullptr, nullptr},
    {"Mercator", 0x2F, GEOXFORM_ROW(Merc)},
    {"Albers Equal Area Conic", 0x2F, GEOXFORM_ROW(Albers)},
    {"Miller Cylindrical", 0x2F, GEOXFORM_ROW(Miller)},
    {"Universal Transverse Mercator (UTM)", 0x1B, GEOXFORM_ROW(UTM)},
    {"Lambert Conformal Conic", 0x2F, GEOXFORM_ROW(Lambert)},
    {"Stereographic", 0x1B, GEOXFORM_ROW(Polar)},
    {"Orthographic", 0x1B, GEOXFORM_ROW(Ortho)},
    {"Mollweide", 0x3F, GEOXFORM_ROW(Molle)},
    {"State Plane 1927", 0x3B, nullptr, nullptr, nullptr, nullptr},
    {"State Plane 1983", 0x3B, nullptr, nullptr, nullptr, nullptr},
    {"Polyconic", 0x1B, GEOXFORM_ROW(Polycon)},
    {"Hotine Oblique Mercator", 0x03, GEOXFORM_ROW(Hotine)},
    {"Equidistant Cylindrical", 0x2F, GEOXFORM_ROW(EquiCyl)},
    {"Robinson", 0x3F, GEOXFORM_ROW(Robin)},
    {"Van Der Grinten", 0x3F, GEOXFORM_ROW(VanDer)},
    {"Cassini", 0x3B, GEOXFORM_ROW(Cassini)},
    {"Transverse Mercator", 0x1B, GEOXFORM_ROW(TMerc)},
    {"Gauss-Kruger / Gauss Conformal", 0x1B, GEOXFORM_ROW(TMerc)},
    {"Sinusoidal", 0x3F, GEOXFORM_ROW(Sinus)},
    {"Lambert Azimuthal Equal Area", 0x3B, GEOXFORM_ROW(LamAEA)},
    {"Bonne", 0x1B, GEOXFORM_ROW(Bonne)},
    {"Robinson-Sterling", 0x3F, GEOXFORM_ROW(RobSter)},
    {"Eckert IV", 0x3F, GEOXFORM_ROW(Eckert4)},
    {"Eckert VI", 0x3F, GEOXFORM_ROW(Eckert6)},
    {"Oblique Mercator", 0x03, GEOXFORM_ROW(OMerc)},
    {"Equidistant Conic", 0x2F, GEOXFORM_ROW(EquiCon)},
    {"Gnomonic", 0x1B, GEOXFORM_ROW(Gnom)},
    {"Azimuthal Equidistant", 0x3F, GEOXFORM_ROW(Azimuth)},
};

#undef GEOXFORM_ROW

} // namespace Geoxform
