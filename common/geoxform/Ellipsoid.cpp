// The fixed ellipsoid table and its lookups.
#include <geoxform/Ellipsoid.h>

#include <cstring>
#include <strings.h>

namespace Geoxform {

namespace {

// Answers questions about a fixed set of ellipsoids from one constant table. An ellipsoid type is
// simply a row index, so the lookups by name and by code search the rows and hand back an index,
// which the other functions use to read the radius, flattening, name or code. Row 0 stands for the
// user-defined ellipsoid and carries no dimensions, so functions that need real values treat it
// apart. Nothing here changes after start-up, and no call depends on an earlier one.
struct EllipsoidRow {
    // 0 means that the row has no code; many rows share it, so it can't serve as a search key.
    int EPSGCode;
    double MajorRadius;
    double InverseFlattening; // 0 marks a sphere
    const char* Name;
};

// The flattening is stored as 1 / (1/f) so that the table reads as published.
const EllipsoidRow EllipsoidTable[kNumEllipsoids] = {
    {0, 0.0, 0.0, "User Defined"},
    {0, 6378137.0, 298.257, "MERIT 1983"},
    {0, 6378136.0, 298.257, "Soviet Geodetic System 85"},
    {7019, 6378137.0, 298.257222101, "GRS 1980 / IUGG 1980"},
    {0, 6378140.0, 298.257, "IAU 1976"},
    {7001, 6377563.396, 299.3249646, "Airy 1830"},
    {0, 6378137.0, 298.25, "Appl. Physics. 1965"},
    {0, 6378145.0, 298.25, "Naval Weapons Lab., 1965"},
    {7002, 6377340.189, 299.3249646, "Modified Airy"},
    {0, 6377104.43, 300.0, "Andrae 1876 (Den., Iclnd.)"},
    {7003, 6378160.0, 298.25, "Australian Natl & S. Amer. 1969"},
    {0, 6378160.0, 298.247167427, "GRS 67(IUGG 1967)"},
    {7004, 6377397.155, 299.1528128, "Bessel 1841"},
    {7006, 6377483.865, 299.1528128, "Bessel 1841 (Namibia)"},
    {7005, 6377397.155, 299.1528153513, "Bessel Modified"},
    {7008, 6378206.4, 294.9786982, "Clarke 1866"},
    {7010, 6378249.145, 293.4663, "Clarke 1880 mod."},
    {0, 6375738.7, 334.29, "Comm. des Poids et Mesures 1799"},
    {0, 6376428.0, 311.5, "Delambre 1810 (Belgium)"},
    {0, 6378136.05, 298.2566, "Engelis 1985"},
    {7015, 6377276.345, 300.8017, "Everest 1830"},
    {0, 6377304.063, 300.8017, "Everest 1948"},
    {0, 6377301.0, 300.8017, "Everest 1956"},
    {0, 6377295.0, 300.8017, "Everest 1969"},
    {0, 6377298.556, 300.8017, "Everest - Brunei"},
    {0, 6377298.0, 300.8017, "Everest (Sabah & Sarawak)"},
    {0, 6377309.613, 300.8017, "Everest Pakistan"},
    {0, 6378166.0, 298.3, "Fischer (Mercury Datum) 1960"},
    {0, 6378155.0, 298.3, "Modified Fischer 1960"},
    {0, 6378150.0, 298.3, "Fischer 1968"},
    {7020, 6378200.0, 298.3, "Helmert 1906"},
    {0, 6378270.0, 297.0, "Hough"},
    {7021, 6378160.0, 298.247, "Indonesian 1974"},
    {0, 6378388.0, 297.0, "International 1909 (Hayford)"},
    {7022, 6378388.0, 297.0, "International 1924"},
    {7024, 6378245.0, 298.3, "Krassovsky, 1942"},
    {0, 6378163.0, 298.24, "Kaula 1961"},
    {0, 6378139.0, 298.257, "Lerch 1979"},
    {0, 6397300.0, 191.0, "Maupertius 1738"},
    {7023, 6378157.5, 298.25, "New International 1967"},
    {7027, 6376523.0, 308.64, "Plessis 1817 (France)"},
    {0, 6378155.0, 298.3, "Southeast Asia"},
    {7009, 6378450.047, 294.9786982, "State Plane 1927, Michigan"},
    {0, 6376896.0, 302.78, "Walbeck"},
    {0, 6378165.0, 298.3, "WGS 60"},
    {0, 6378145.0, 298.25, "WGS 66"},
    {0, 6378135.0, 298.26, "WGS 72"},
    {7030, 6378137.0, 298.257223563, "WGS 84"},
    {7035, 6370997.0, 0.0, "Standard Sphere of 6370997 Meters"},
    {0, 1.0, 0.0, "Standard Sphere of One Unit"},
};

// EPSG codes without a row of their own, mapped to the family member that
// stands for them.
struct EllipsoidFamily {
    // Both ends of the range are included.
    int first;
    int last;
    EllipsoidType member;
};
// Searched only after the table, so 7010 and 7015 find their own rows first, while 7012 gives 16
// and 7016 gives 20. The members are row indexes and must be changed along with any reordering of
// the table.
const EllipsoidFamily kFamilies[] = {
    {7010, 7014, 16}, // Clarke 1880 variants
    {7034, 7034, 16},
    {7015, 7018, 20}, // Everest 1830 variants
};

// Leaves out row 0 as well as indexes outside the table.
bool IsFixed(EllipsoidType type) {
    return type >= 1 && type < kNumEllipsoids;
}

// The zero test keeps a sphere from dividing by zero. For WGS 84, 1 / 298.257223563 gives about
// 0.00335281.
double Flattening(const EllipsoidRow& row) {
    return row.InverseFlattening == 0.0 ? 0.0 : 1.0 / row.InverseFlattening;
}

} // namespace

// Each output may be null and is then skipped. Type 0 fills in the name but returns false and
// leaves a and f untouched, so the dimensions may be used only after a true result.
bool EllipsoidInfo(EllipsoidType type, char* name, double* a, double* f) {
    if (type < 0 || type >= kNumEllipsoids)
        return false;
    if (type == 0) {
        if (name)
            std::strcpy(name, "user-defined");
        return false;
    }
    const EllipsoidRow& row = EllipsoidTable[type];
    if (name)
        std::strcpy(name, row.Name);
    if (a)
        *a = row.MajorRadius;
    if (f)
        *f = Flattening(row);
    return true;
}

// Type 0 and indexes outside the table give 1.0, which with the 0.0 from EllipsoidFlattening
// describes a unit sphere. The caller can't tell this fallback from the table's own unit sphere.
double EllipsoidRadius(EllipsoidType type) {
    return IsFixed(type) ? EllipsoidTable[type].MajorRadius : 1.0;
}

double EllipsoidFlattening(EllipsoidType type) {
    return IsFixed(type) ? Flattening(EllipsoidTable[type]) : 0.0;
}

// Compares whole names without regard to case. A miss also leaves 0 in the output, the same index
// as "User Defined", so only the return value tells the two apart.
bool EllipsoidFromName(EllipsoidType* out, const char* name) {
    if (!out || !name)
        return false;
    *out = 0;
    for (EllipsoidType i = 0; i < kNumEllipsoids; ++i) {
        if (strcasecmp(EllipsoidTable[i].Name, name) == 0) {
            *out = i;
            return true;
        }
    }
    return false;
}

bool EllipsoidFromPOSCNumber(int code, EllipsoidType* out) {
    // Without this test 0 would match row 0, whose code field is 0.
    if (code == 0)
        return false;
    for (EllipsoidType i = 0; i < kNumEllipsoids; ++i) {
        if (EllipsoidTable[i].EPSGCode == code) {
            if (out)
                *out = i;
            return true;
        }
    }
    // A family match fills in the member but the call still returns false; true is kept for a code
    // that has its own row.
    for (const EllipsoidFamily& family : kFamilies) {
        if (code >= family.first && code <= family.last) {
            if (out)
                *out = family.member;
            break;
        }
    }
    return false;
}

// Fails for type 0, for indexes outside the table and for rows without a code, leaving the output
// as it was. A null output just asks whether a code exists.
bool EllipsoidToPOSCNumber(EllipsoidType type, int* code) {
    if (!IsFixed(type) || EllipsoidTable[type].EPSGCode == 0)
        return false;
    if (code)
        *code = EllipsoidTable[type].EPSGCode;
    return true;
}

} // namespace Geoxform
