// GeoTIFF georeference read from an image's tags, and the tags built to
// write it with an image.
#include <geoxform/Ellipsoid.h>
#include <geoxform/GeoTIFF.h>
#include <geoxform/ProjError.h>
#include <geoxform/ProjParams.h>
#include <geoxform/StatePlane.h>

#include <toolbase/BitLib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace Geoxform {

namespace {

// Key ids.
enum : int {
    kGTModelType = 1024,
    kGTRasterType = 1025,
    kGeographicType = 2048,
    kGeogGeodeticDatum = 2050,
    kGeogAngularUnits = 2054,
    kGeogEllipsoid = 2056,
    kGeogSemiMajorAxis = 2057,
    kGeogSemiMinorAxis = 2058,
    kGeogInvFlattening = 2059,
    kProjectedCSType = 3072,
    kPCSCitation = 3073,
    kProjection = 3074,
    kProjCoordTrans = 3075,
    kProjLinearUnits = 3076,
    kProjLinearUnitSize = 3077,
    kProjStdParallel1 = 3078,
    kProjStdParallel2 = 3079,
    kProjNatOriginLong = 3080,
    kProjNatOriginLat = 3081,
    kProjFalseEasting = 3082,
    kProjFalseNorthing = 3083,
    kProjFalseOriginLong = 3084,
    kProjFalseOriginLat = 3085,
    kProjFalseOriginEasting = 3086,
    kProjFalseOriginNorthing = 3087,
    kProjCenterLong = 3088,
    kProjCenterLat = 3089,
    kProjCenterEasting = 3090,
    kProjCenterNorthing = 3091,
    kProjScaleAtNatOrigin = 3092,
    kProjScaleAtCenter = 3093,
    kProjAzimuthAngle = 3094,
    kProjStraightVertPoleLong = 3095,
};

// In a code key this value says that the definition is spelled out in other keys.
constexpr int kUserDefined = 32767;
constexpr int kModelProjected = 1;
constexpr int kModelGeographic = 2;
constexpr int kRasterPixelIsPoint = 2;

// Projected coordinate systems known by their EPSG code beyond the UTM and
// state plane families; angles in degrees, false origin in metres.
struct NamedSystem {
    // Parameters that the projection does not use are left at 0, such as k0 for the Albers row;
    // the search by parameters skips them.
    int code;
    ProjType type;
    double lat0, lon0, lat1, lat2, k0, xOrg, yOrg;
    EllipsoidType ellipsoid;
    DatumType datum;
};
constexpr DatumType kDatumNAD83 = 1;
constexpr DatumType kDatumOSGB36 = 157;
constexpr EllipsoidType kGRS80 = 3;
constexpr EllipsoidType kAiry = 5;
const NamedSystem kNamedSystems[] = {
    {5070, PROJ_ALBERS, 23, -96, 29.5, 45.5, 0, 0, 0, kGRS80, kDatumNAD83},
    {27700, PROJ_TRANSVERSE_MERCATOR, 49, -2, 0, 0, 0.9996012717, 400000, -100000, kAiry, kDatumOSGB36},
};

// SIRGAS 2000 / UTM: zones 11 to 22 north from 31965, 17 to 25 south from
// 31977, on GRS 1980. geoxform has no SIRGAS datum: the systems carry the
// ellipsoid alone.
constexpr int kSirgasNorth = 31965, kSirgasNorthZone = 11, kSirgasNorthLast = 22;
constexpr int kSirgasSouth = 31977, kSirgasSouthZone = 17, kSirgasSouthLast = 25;

// The NAD83 state plane systems in feet: code, the zone's metric code, unit.
struct FeetZoneCode {
    // A row leads both ways: reading turns code into the metric code plus a scale, writing turns
    // the metric code and the unit back into code.
    int code, metric, unit;
};
const FeetZoneCode kFeetZoneCodes[] = {
#include "FeetZoneCodes.inc"
};

// EPSG numbers a geographic system 4nnn after its datum 6nnn.
constexpr int kGeographicFromDatum = 2000;

// The values of the keys the reader keeps, by key id.
struct KeyValues {
    // One slot for each id from 1024 to 3096, with 0 for an absent key. A key stored as 0
    // therefore looks the same as a missing one. The operators do not check their index.
    double v[3096 - 1024 + 1] = {};
    double& operator[](int key) { return v[key - 1024]; }
    double operator[](int key) const { return v[key - 1024]; }
    // A key's value as a code; one beyond the codes' range (a double
    // parameter can hold anything) names no code.
    int Code(int key) const {
        // The range is tested before the cast because converting a double outside int's range is
        // undefined. NaN fails both comparisons and gives 0 as well.
        const double value = v[key - 1024];
        return value >= -2147483648.0 && value < 2147483648.0 ? static_cast<int>(value) : 0;
    }
    static bool Kept(int key) {
        switch (key) {
        case kGTModelType:
        case kGTRasterType:
        case kGeographicType:
        case kGeogGeodeticDatum:
        case kGeogAngularUnits:
        case kGeogEllipsoid:
        case kGeogSemiMajorAxis:
        case kGeogSemiMinorAxis:
        case kGeogInvFlattening:
        case kProjectedCSType:
        case kProjCoordTrans:
        case kProjLinearUnits:
        case kProjLinearUnitSize:
            return true;
        default:
            // 3079 + 17 is 3096, the last slot of v, so the whole run of projection parameters
            // from 3078 on is kept.
            return key >= kProjStdParallel1 && key <= kProjStdParallel2 + 17;
        }
    }
};

// A double tag's values, when it has type 12, a count the test accepts and
// only finite values.
template <class CountOk>
bool ReadDoubles(HVBitLib& lib, const char* file, int id, int page, CountOk countOk,
                 std::vector<double>& out) {
    HVBitmapTag tag;
    if (lib.GetTagData(file, id, tag, page) != HVBitLib::BL_OK || tag.GetType() != HVBitmapTag::TAG_DOUBLE ||
        !countOk(tag.GetItemCount()))
        return false;
    // out is replaced once type and count have passed, so it can hold values even when a
    // non-finite one makes the result false.
    out.resize(tag.GetItemCount());
    std::memcpy(out.data(), tag.GetDataPtr(), sizeof(double) * out.size());
    for (double v : out)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The model tags into the georeference; false when the control points
// cannot be had.
bool ReadModelTags(HVBitLib& lib, const char* file, int page, GEOREF& georef, unsigned& flags) {
    // The pixel scale is read first because a lone tie point is of use only together with it.
    double sx = 0, sy = 0;
    std::vector<double> v;
    if (ReadDoubles(
            lib, file, kTagModelPixelScale, page, [](unsigned n) { return n == 3; }, v))
        sx = v[0], sy = v[1];
    if (ReadDoubles(
            lib, file, kTagModelTiepoint, page, [](unsigned n) { return n > 0 && n % 6 == 0; }, v)) {
        // A tie point is six doubles: raster i, j, k, then model x, y, z. The k and z values are
        // not used.
        const int n = static_cast<int>(v.size() / 6);
        if (!RefAllocControls(&georef, n)) {
            ProjReportError("GeoTIFF", __LINE__, 20201, nullptr);
            return false;
        }
        for (int i = 0; i < n; ++i) {
            georef.pSource[i] = {v[6 * i], v[6 * i + 1]};
            georef.pTarget[i] = {v[6 * i + 3], v[6 * i + 4]};
        }
        // Two or more ties stay as control points. The method set here is provisional; SetMethod
        // picks one by their number later.
        if (n >= 2) {
            flags |= REF_READ_CONTROLS;
            georef.Method = GEOREF_HELMERT;
        } else {
            if (sx != 0 && sy != 0) {
                // Coefficients mean x = A*i + B*j + C and y = D*i + E*j + F, with rows running
                // downwards. A tie from pixel (10, 20) to (500000, 4000000) at scale 30 gives C =
                // 499700, E = -30 and F = 4000600.
                const double i0 = v[0], j0 = v[1], x0 = v[3], y0 = v[4];
                georef.A = sx, georef.B = 0, georef.C = x0 - i0 * sx;
                georef.D = 0, georef.E = -sy, georef.F = y0 + j0 * sy;
                flags |= REF_READ_COEFFICIENTS;
            }
            // The arrays were allocated for the single tie as well, and a single tie does not
            // count as control points, so they are released with or without a scale.
            RefFreeControls(&georef);
        }
    }
    const auto sixteen = [](unsigned n) { return n == 16; };
    // A matrix is read last and replaces coefficients made from a tie point and scale. The second
    // tag is tried only when the first gives nothing usable.
    if (ReadDoubles(lib, file, kTagModelTransformation, page, sixteen, v) ||
        ReadDoubles(lib, file, kTagIntergraphMatrix, page, sixteen, v)) {
        // The sixteen values are a 4 by 4 matrix stored by rows. Items 2 and 6 multiply the height
        // and are passed over.
        georef.A = v[0], georef.B = v[1], georef.C = v[3];
        georef.D = v[4], georef.E = v[5], georef.F = v[7];
        flags |= REF_READ_COEFFICIENTS;
    }
    return true;
}

// Walks the key directory; false when an entry points past the doubles
// (the reading then ends).
bool WalkKeys(const std::vector<uint16_t>& dir, const std::vector<double>& doubles, KeyValues& keys) {
    if (ProjLogEnabled())
        ProjLogPrintf("GetGeoTIFF:  GeoTIFF version %d, Key version %d.%d, Key count %d\n", dir[0], dir[1],
                      dir[2], dir[3]);
    // The four header shorts are skipped. The loop is bounded by the tag's real length, not by the
    // count in the header, and an incomplete last entry is ignored.
    for (size_t i = 4; i + 4 <= dir.size(); i += 4) {
        const int key = dir[i], location = dir[i + 1], count = dir[i + 2], value = dir[i + 3];
        if (ProjLogEnabled())
            ProjLogPrintf("GetGeoTIFF:    iKey:%d  [%d][%d][%d][%d]\n", static_cast<int>(i / 4), key,
                          location, count, value);
        // A key whose value lies in the text, or at another location, keeps this 0 and so counts
        // as absent.
        double v = 0;
        if (location == 0) {
            v = value;
        } else if (location == kTagGeoDoubleParams) {
            // A count of 0 is taken as 1, so the read of the first value below stays in range.
            // Value 5 with count 2 needs at least seven doubles.
            if (static_cast<size_t>(value) + std::max(count, 1) > doubles.size())
                return false;
            v = doubles[static_cast<size_t>(value)];
            if (ProjLogEnabled())
                ProjLogPrintf("GetGeoTIFF:      Double Value:%f\n", v);
        }
        // The range test guards the array index in KeyValues. When a key occurs twice, the later
        // entry wins.
        if (key >= 1024 && key <= 3096 && KeyValues::Kept(key))
            keys[key] = v;
    }
    return true;
}

// Degrees per unit, by which the angle keys are multiplied: 9101 is the radian, 9103 the minute
// and 9104 the second of arc. Degrees (9102) and a missing key both end in the default of 1.
double AngularFactor(int code) {
    switch (code) {
    case 9101:
        return 180 / std::numbers::pi;
    case 9103:
        return 1.0 / 60;
    case 9104:
        return 1.0 / 3600;
    default:
        return 1;
    }
}

// Metres per unit of the projected coordinates.
double LinearFactor(const KeyValues& keys) {
    // A unit size given in the file counts only when the unit code is missing or user-defined.
    // Otherwise the table's factor is inverted, so 9002 gives 0.3048; a code without a row counts
    // as metres.
    const int code = keys.Code(kProjLinearUnits);
    if ((code == 0 || code == kUserDefined) && keys[kProjLinearUnitSize] != 0)
        return keys[kProjLinearUnitSize];
    const double perMetre = GeoTIFFLinearUnitFactor(code);
    return perMetre != 0 ? 1 / perMetre : 1;
}

// The field while it is nonzero, else the first nonzero value. (The packed
// record's fields are copied, never bound to references.)
double FirstNonzero(double field, std::initializer_list<double> values) {
    for (double v : values)
        if (field == 0 && v != 0)
            field = v;
    return field;
}

// Expects angles in degrees and lengths in metres. Values already in p, such as those of a known
// system code, win over the keys, except for K0.
void FillFromKeys(PROJDATA& p, const KeyValues& k) {
    // The order in the list is the order of preference: centre, natural origin, false origin, then
    // the pole's longitude.
    p.Lon0 = FirstNonzero(p.Lon0, {k[kProjCenterLong], k[kProjNatOriginLong], k[kProjFalseOriginLong],
                                   k[kProjStraightVertPoleLong]});
    p.Lat0 = FirstNonzero(p.Lat0, {k[kProjCenterLat], k[kProjNatOriginLat], k[kProjFalseOriginLat]});
    // K0 arrives here already set to a nonzero default, so filling only zeros would ignore the
    // file's scale. A scale at the centre overrides one at the natural origin.
    if (k[kProjScaleAtNatOrigin] != 0)
        p.K0 = k[kProjScaleAtNatOrigin];
    if (k[kProjScaleAtCenter] != 0)
        p.K0 = k[kProjScaleAtCenter];
    p.Lon1 = FirstNonzero(p.Lon1, {k[kProjNatOriginLong]});
    p.Lat1 = FirstNonzero(p.Lat1, {k[kProjStdParallel1]});
    p.Lat2 = FirstNonzero(p.Lat2, {k[kProjStdParallel2]});
    // Two-parallel conic projections carry their false origin in the
    // false-origin keys instead.
    p.xOrg = FirstNonzero(p.xOrg, {k[kProjFalseEasting], k[kProjFalseOriginEasting]});
    p.yOrg = FirstNonzero(p.yOrg, {k[kProjFalseNorthing], k[kProjFalseOriginNorthing]});
    // Without a first standard parallel, this projection takes the latitude of its origin in that
    // field.
    if (p.Type == PROJ_LAMBERT_AZIMUTHAL && p.Lat1 == 0)
        p.Lat1 = p.Lat0;
}

// The ellipsoid keys into the projection: a code, else the axes of a
// user-defined one; false when the keys name none.
bool EllipsoidFromKeys(const KeyValues& k, PROJDATA& proj) {
    EllipsoidType found = 0;
    if (EllipsoidFromPOSCNumber(k.Code(kGeogEllipsoid), &found)) {
        proj.Ellipsoid = found;
        return true;
    }
    const double major = k[kGeogSemiMajorAxis];
    // The inverse flattening is preferred; without it f is 1 - b / a. A missing semi-minor axis
    // gives f = 1 and a missing major axis gives -1, and the test below rejects both.
    const double f = k[kGeogInvFlattening] != 0 ? 1 / k[kGeogInvFlattening]
                                                : (major != 0 ? 1 - k[kGeogSemiMinorAxis] / major : -1);
    if (!(major > 0 && std::isfinite(major) && f >= 0 && f < 1))
        return false;
    // Number 0 marks an ellipsoid given by its own axes. GetGeoTIFF replaces the axes only for
    // numbers 1 to 49, so these survive.
    proj.Ellipsoid = 0;
    proj.MajorRadius = major;
    proj.Flattening = f;
    return true;
}

// Converts the keys' units in place, then defines the projection from the system code or, failing
// that, from the separate keys. The datum follows. Because k is rescaled, a second call on the
// same values would convert them twice.
void ReadProjected(KeyValues& k, PROJDATA& proj, DatumType& datum, DATUM2WGS84& params, GEOREF& georef,
                   unsigned& flags) {
    if (ProjLogEnabled())
        ProjLogWrite("  GTModelType is ModelTypeProjected\n");
    const double a = AngularFactor(k.Code(kGeogAngularUnits));
    const double u = LinearFactor(k);
    for (int key :
         {kProjStdParallel1, kProjStdParallel2, kProjNatOriginLong, kProjNatOriginLat, kProjFalseOriginLong,
          kProjFalseOriginLat, kProjCenterLong, kProjCenterLat, kProjAzimuthAngle, kProjStraightVertPoleLong})
        k[key] *= a;
    for (int key : {kProjFalseEasting, kProjFalseNorthing, kProjFalseOriginEasting, kProjFalseOriginNorthing,
                    kProjCenterEasting, kProjCenterNorthing})
        k[key] *= u;
    // The tie points, pixel scale and matrix stay in the file's unit: the
    // projection's Scale turns its metres into that unit.
    (void)georef;
    // Remembered so that a known system keeps the scale belonging to its code, such as a state
    // plane zone in feet, when the file names no unit.
    const bool unitGiven = k.Code(kProjLinearUnits) != 0 || k[kProjLinearUnitSize] != 0;
    const int code = k.Code(kProjectedCSType);
    if (ProjLogEnabled())
        ProjLogPrintf("  ProjectedCSType:%d\n", code);
    if (GeoTIFFCoordSysCodeToProjectionAndDatum(code, &proj, &datum, &params)) {
        if (ProjLogEnabled())
            ProjLogPrintf("  Projection:%d and Datum:%d retrieved.\n", static_cast<int>(proj.Type), datum);
        FillFromKeys(proj, k);
        // Scale is units per metre, the inverse of u: a file in feet has u = 0.3048 and Scale
        // 3.28084.
        if (unitGiven)
            proj.Scale = 1 / u;
        // The system's datum may be DATUM_TYPE_NONE, as for SIRGAS, so the two flags are decided
        // separately.
        if (proj.Type != PROJ_UNPROJECTED)
            flags |= REF_READ_PROJECTION;
        if (datum != DATUM_TYPE_NONE)
            flags |= REF_READ_DATUM;
    } else {
        if (ProjLogEnabled())
            ProjLogWrite("  Not a standard coordinate system.\n");
        // Drops whatever the caller passed in, so that FillFromKeys finds zeros to fill. Ellipsoid
        // 15 stands until a key or the datum says otherwise.
        proj = PROJDATA{};
        proj.Ellipsoid = 15;
        proj.Scale = 1;
        proj.K0 = 1;
        proj.Scale = 1 / u;
        proj.Type = GeoTIFFCoordTransToProjType(k.Code(kProjCoordTrans));
        if (ProjLogEnabled())
            ProjLogPrintf("  Projection type number is %d.\n", static_cast<int>(proj.Type));
        FillFromKeys(proj, k);
        const int ellipsoid = k.Code(kGeogEllipsoid);
        EllipsoidType found = proj.Ellipsoid;
        const bool known = EllipsoidFromPOSCNumber(ellipsoid, &found);
        proj.Ellipsoid = found;
        // The axes are used here only when the file calls its ellipsoid user-defined; a missing
        // ellipsoid key is dealt with after the datum is known.
        if (!known && ellipsoid == kUserDefined) {
            const double major = k[kGeogSemiMajorAxis];
            const double f = k[kGeogInvFlattening] != 0
                                 ? 1 / k[kGeogInvFlattening]
                                 : (major != 0 ? 1 - k[kGeogSemiMinorAxis] / major : -1);
            if (major > 0 && std::isfinite(major) && f >= 0 && f < 1) {
                proj.Ellipsoid = 0;
                proj.MajorRadius = major;
                proj.Flattening = f;
            }
        }
        if (proj.Type != PROJ_UNPROJECTED)
            flags |= REF_READ_PROJECTION;
    }
    // The datum by its own key, else by the geographic system's code.
    const int system = k.Code(kGeographicType);
    // A datum key comes first here, whereas ReadGeographic prefers the system code. System 4326
    // leads to datum 6326.
    const int datumCode = k.Code(kGeogGeodeticDatum) != 0                ? k.Code(kGeogGeodeticDatum)
                          : system > 4000 && system < 5000 ? system + kGeographicFromDatum
                                                                         : 0;
    DatumType known = 0;
    // Taken before the datum flag can be set just below, so the ellipsoid step further down still
    // knows that the system code brought no datum.
    const bool userDefined = !(flags & REF_READ_DATUM);
    if (userDefined && DatGetDatumFromPOSCNumber(&known, datumCode)) {
        datum = known;
        // When the full parameters cannot be had, the datum's method alone is asked for and
        // stored.
        if (!DatGetDatumParams(known, &params)) {
            DatumMethod method = params.Method;
            DatGetDatumMethod(known, &method);
            params.Method = method;
        }
        flags |= REF_READ_DATUM;
    }
    // A user-defined system without an ellipsoid key takes its datum's
    // ellipsoid, or the axes the keys give.
    if (userDefined && k.Code(kGeogEllipsoid) == 0) {
        // The datum's ellipsoid comes first; the axis keys serve only when there is no datum or it
        // names no ellipsoid.
        if ((flags & REF_READ_DATUM) && params.Ellipsoid > 0)
            proj.Ellipsoid = params.Ellipsoid;
        else
            EllipsoidFromKeys(k, proj);
    }
}

// A geographic model: longitude and latitude (projection type 0) on the
// datum that the geographic system's code or the datum key names.
void ReadGeographic(const KeyValues& k, PROJDATA& proj, DatumType& datum, DATUM2WGS84& params,
                    unsigned& flags) {
    if (ProjLogEnabled())
        ProjLogWrite("  GTModelType is ModelTypeGeographic\n");
    // The system code is used when it lies between 4000 and 5000, so 4326 becomes datum 6326;
    // otherwise the datum key decides.
    const int system = k.Code(kGeographicType);
    const int datumCode = system > 4000 && system < 5000 ? system + kGeographicFromDatum
                                                         : k.Code(kGeogGeodeticDatum);
    proj = PROJDATA{};
    proj.Type = PROJ_UNPROJECTED;
    proj.Scale = 1;
    proj.K0 = 1;
    // Ellipsoid 47 is the starting value. The datum's own ellipsoid replaces it, a coded ellipsoid
    // key replaces either, and the axis keys count only when neither of those was found.
    proj.Ellipsoid = 47;
    DatumType known = 0;
    bool ellipsoid = false;
    if (DatGetDatumFromPOSCNumber(&known, datumCode)) {
        datum = known;
        if (!DatGetDatumParams(known, &params)) {
            DatumMethod method = params.Method;
            DatGetDatumMethod(known, &method);
            params.Method = method;
        }
        flags |= REF_READ_DATUM;
        if (params.Ellipsoid > 0)
            proj.Ellipsoid = params.Ellipsoid, ellipsoid = true;
    }
    // The datum's own ellipsoid wins over axes that merely repeat it.
    EllipsoidType coded = 0;
    if (EllipsoidFromPOSCNumber(k.Code(kGeogEllipsoid), &coded))
        proj.Ellipsoid = coded;
    else if (!ellipsoid)
        EllipsoidFromKeys(k, proj);
    // Set although the type is PROJ_UNPROJECTED, so that a caller can tell a geographic model from
    // a file without any model.
    flags |= REF_READ_PROJECTION;
}

// A PixelIsPoint file's raster coordinates name pixel centres; ours count
// from the image's corner, half a pixel further out.
void PointToArea(GEOREF& georef, unsigned flags) {
    // When both flags are set only the control points move, in line with SetMethod, which also
    // prefers them.
    if (flags & REF_READ_CONTROLS) {
        for (int i = 0; i < georef.nPoints; ++i)
            georef.pSource[i].x += 0.5, georef.pSource[i].y += 0.5;
    } else if (flags & REF_READ_COEFFICIENTS) {
        // Putting i - 0.5 and j - 0.5 into the affine equations changes the constants only. With A
        // = 30, B = 0 and C = 500000 the new C is 499985; with D = 0 and E = -30, F grows by 15.
        georef.C -= 0.5 * (georef.A + georef.B);
        georef.F -= 0.5 * (georef.D + georef.E);
    }
}

void SetMethod(GEOREF& georef, unsigned flags) {
    if (flags & REF_READ_CONTROLS) {
        const int n = georef.nPoints;
        // A cubic in two variables has ten terms and a quadratic six, which match the first two
        // limits. Three points get an affine fit and two a Helmert one. Without either flag the
        // method is left alone.
        georef.Method = n >= 10  ? GEOREF_THIRD_ORDER
                        : n >= 6 ? GEOREF_SECOND_ORDER
                        : n >= 4 ? GEOREF_FIRST_ORDER
                        : n == 3 ? GEOREF_AFFINE
                                 : GEOREF_HELMERT;
    } else if (flags & REF_READ_COEFFICIENTS) {
        georef.Method = GEOREF_KNOWN_COEFFICIENTS;
    }
}

} // namespace

// Tries the UTM ranges, SIRGAS, the named systems and then the state plane zones; the first match
// wins. Any output pointer may be null, and nothing is written through them when the result is
// false.
bool GeoTIFFCoordSysCodeToProjectionAndDatum(int code, PROJDATA* proj, DatumType* datum,
                                             DATUM2WGS84* params) {
    if (ProjLogEnabled())
        ProjLogPrintf("GeoTIFFCoordSysCodeToProjectionAndDatum called for CS:%d\n", code);
    if (code == 0 || code == kUserDefined) {
        if (ProjLogEnabled())
            ProjLogWrite("  User-defined coordinate system.\n");
        return false;
    }
    // These defaults suit UTM on WGS 84. The ranges below replace the ellipsoid and datum but
    // leave K0 at 0.9996.
    PROJDATA p{};
    p.K0 = 0.9996;
    p.Ellipsoid = 47;
    p.Scale = 1;
    DatumType d = 3;
    struct UtmRange {
        int low, high, base;
        bool south;
        EllipsoidType ellipsoid;
        DatumType datum;
    };
    static const UtmRange kUtm[] = {
        {32200, 32260, 28601, false, 46, 4}, {32300, 32360, 28701, true, 46, 4},
        {32400, 32460, 28801, false, 46, 4}, {32500, 32560, 28901, true, 46, 4},
        {32600, 32660, 29001, false, 47, 3}, {32700, 32760, 29101, true, 47, 3},
        {26703, 26721, 23101, false, 15, 2}, {26903, 26922, 23301, false, 3, 1},
    };
    bool found = false;
    for (const UtmRange& r : kUtm) {
        if (code < r.low || code > r.high)
            continue;
        // The bases are set so that the remainder gives the zone in its hemisphere's series: 32633
        // - 29001 = 3632, which leaves 32, so zone 33. Its central meridian is then 6 * 33 - 183 =
        // 15 degrees.
        const int zone = (code - r.base) % 60 + 1;
        p.Type = PROJ_UTM;
        p.Lon0 = 6.0 * zone - 183;
        p.bSouth = r.south;
        p.Ellipsoid = r.ellipsoid;
        d = r.datum;
        found = true;
        break;
    }
    // The two runs of codes are adjacent but start at different zones. 31983 is the southern zone
    // 17 + 6 = 23, with central meridian -45.
    const int sirgasZone = code >= kSirgasNorth && code < kSirgasSouth ? code - kSirgasNorth + kSirgasNorthZone
                           : code >= kSirgasSouth && code <= kSirgasSouth + kSirgasSouthLast - kSirgasSouthZone
                               ? code - kSirgasSouth + kSirgasSouthZone
                               : 0;
    if (!found && sirgasZone != 0) {
        p.Type = PROJ_UTM;
        p.Lon0 = 6.0 * sirgasZone - 183;
        p.bSouth = code >= kSirgasSouth;
        p.Ellipsoid = kGRS80;
        // With no datum the caller sets no datum flag and params is left untouched below.
        d = DATUM_TYPE_NONE;
        found = true;
    }
    for (const NamedSystem& n : kNamedSystems) {
        if (found || n.code != code)
            continue;
        p.Type = n.type;
        // Replaces the UTM defaults, K0 included. Where the projection has no scale factor the
        // row's 0 is copied.
        p.Lat0 = n.lat0, p.Lon0 = n.lon0, p.Lat1 = n.lat1, p.Lat2 = n.lat2;
        p.K0 = n.k0, p.xOrg = n.xOrg, p.yOrg = n.yOrg;
        p.Ellipsoid = n.ellipsoid;
        d = n.datum;
        found = true;
    }
    int stateCode = code;
    for (const FeetZoneCode& f : kFeetZoneCodes)
        if (f.code == code) {
            // The zone lookup below knows a zone by its metric code, so a code in feet is
            // exchanged for it, while Scale keeps the unit.
            stateCode = f.metric;
            p.Scale = GeoTIFFLinearUnitFactor(f.unit);
        }
    if (!found) {
        ProjType type{};
        StateZoneType zone = 0;
        if (ProjGetStateZoneFromPOSCNumber(stateCode, &type, &zone)) {
            p.Type = type;
            p.Zone = zone;
            // The 1927 zones take ellipsoid 15 and datum 2, the 1983 zones ellipsoid 3 and datum
            // 1.
            const bool nad27 = type == PROJ_STATE_PLANE_1927;
            p.Ellipsoid = nad27 ? 15 : 3;
            d = nad27 ? 2 : 1;
            found = true;
        }
    }
    if (!found)
        return false;
    if (ProjLogEnabled())
        ProjLogPrintf("GeoTIFFCoordSysCodeToProjectionAndDatum:    Found matching CS Proj:%d Datum:%d.\n",
                      static_cast<int>(p.Type), d);
    if (proj != nullptr)
        *proj = p;
    if (datum != nullptr)
        *datum = d;
    if (params != nullptr && d != DATUM_TYPE_NONE && !DatGetDatumParams(d, params)) {
        DatumMethod method = params->Method;
        DatGetDatumMethod(d, &method);
        params->Method = method;
    }
    return true;
}

// The outputs are also inputs: what the file does not define keeps the caller's value, flags
// included. georefOut is filled directly, so after a failure the caller still has to free its
// control points; the other outputs are written only on success.
bool GetGeoTIFF(const char* file, PROJDATA* projOut, DatumType* datumOut, DATUM2WGS84* paramsOut,
                GEOREF* georefOut, unsigned* flagsOut, int page) {
    HVBitLib lib;
    PROJDATA proj = projOut ? *projOut : PROJDATA{};
    DatumType datum = datumOut ? *datumOut : DATUM_TYPE_NONE;
    DATUM2WGS84 params = paramsOut ? *paramsOut : DATUM2WGS84{};
    // Takes the place of a null georefOut, and its control points are freed at the end.
    GEOREF local{};
    GEOREF& georef = georefOut ? *georefOut : local;
    unsigned flags = flagsOut ? *flagsOut : 0;
    if (!ReadModelTags(lib, file, page, georef, flags))
        return false;
    HVBitmapTag dirTag;
    std::vector<uint16_t> dir;
    // Fewer than four shorts could not hold the directory header that WalkKeys reads without
    // checking.
    if (lib.GetTagData(file, kTagGeoKeyDirectory, dirTag, page) == HVBitLib::BL_OK &&
        dirTag.GetType() == HVBitmapTag::TAG_SHORT && dirTag.GetItemCount() >= 4) {
        dir.resize(dirTag.GetItemCount());
        std::memcpy(dir.data(), dirTag.GetDataPtr(), 2 * dir.size());
    }
    std::vector<double> doubles;
    ReadDoubles(
        lib, file, kTagGeoDoubleParams, page, [](unsigned n) { return n >= 1; }, doubles);
    KeyValues keys;
    // An entry pointing outside the doubles discards the keys as a whole, but the placement
    // already read from the model tags still stands.
    if (!dir.empty() && WalkKeys(dir, doubles, keys)) {
        if (keys.Code(kGTModelType) == kModelProjected)
            ReadProjected(keys, proj, datum, params, georef, flags);
        else if (keys.Code(kGTModelType) == kModelGeographic)
            ReadGeographic(keys, proj, datum, params, flags);
        // Runs for either model, and also when the file names no model but gives a raster type.
        if (keys.Code(kGTRasterType) == kRasterPixelIsPoint)
            PointToArea(georef, flags);
        // A numbered ellipsoid takes its axes from the table, so proj carries real radii even when
        // only a code was read. Number 0 keeps the axes from the keys.
        if (proj.Ellipsoid >= 1 && proj.Ellipsoid <= 49) {
            double a = proj.MajorRadius, f = proj.Flattening;
            EllipsoidInfo(proj.Ellipsoid, nullptr, &a, &f);
            proj.MajorRadius = a;
            proj.Flattening = f;
        }
    }
    SetMethod(georef, flags);
    if (projOut)
        *projOut = proj;
    if (datumOut)
        *datumOut = datum;
    if (paramsOut)
        *paramsOut = params;
    if (flagsOut)
        *flagsOut = flags;
    if (!georefOut)
        RefFreeControls(&local);
    return true;
}

// Reads the first page into fresh locals and hands over only what the flags say was found. flags
// is required and starts from 0. A true result with flags 0 means that the file has no
// georeference to offer.
bool GeoxformGetGeoTIFF(const char* file, PROJDATA* projOut, DatumType* datumOut, DATUM2WGS84* paramsOut,
                        GEOREF* georefOut, unsigned* flags) {
    if (ProjLogEnabled())
        ProjLogPrintf("GeoxformGetGeoTIFF called for file \"%s\"\n", file ? file : "");
    if (file == nullptr || *file == 0 || flags == nullptr) {
        ProjReportError("GeoTIFF", __LINE__, 20205, nullptr);
        return false;
    }
    *flags = 0;
    PROJDATA proj{};
    proj.Scale = 1;
    DatumType datum = DATUM_TYPE_NONE;
    DATUM2WGS84 params{};
    GEOREF georef{};
    if (!GetGeoTIFF(file, &proj, &datum, &params, &georef, flags, 1)) {
        RefFreeControls(&georef);
        return false;
    }
    // The pointers that are not covered by a flag keep what the caller had in them.
    if ((*flags & REF_READ_PROJECTION) && projOut)
        *projOut = proj;
    if (*flags & REF_READ_DATUM) {
        if (datumOut)
            *datumOut = datum;
        if (paramsOut)
            *paramsOut = params;
    }
    // With placement data the control arrays pass to the caller, who then has to free them. In the
    // other branch they are released here.
    if ((*flags & (REF_READ_COEFFICIENTS | REF_READ_CONTROLS)) && georefOut)
        *georefOut = georef;
    else
        RefFreeControls(&georef);
    if (*flags != 0)
        *flags |= REF_READ_FILE;
    return true;
}

// Merges three sources of placement, each stronger than the one before: the world file, RSF
// control points, then the GeoTIFF tags. Projection and datum come from the GeoTIFF alone.
bool GeoxformGetBitmapGeoParams(const char* file, unsigned* flagsOut, PROJDATA* projOut, DatumType* datumOut,
                                DATUM2WGS84* paramsOut, GEOREF* georefOut) {
    if (file == nullptr)
        return false;
    PROJDATA proj{};
    // Datum 3 is what the caller receives when no datum is found, so the datum flag has to be
    // checked.
    DatumType datum = 3;
    DATUM2WGS84 params{};
    GEOREF world{}, tiff{};
    unsigned w = 0, r = 0, g = 0;
    if (!GeoxformReadESRIWorld(file, &world, &w))
        return false;
    GEOREF rsf{};
    if (!GeoxformReadBlueMarbleRSF(file, &rsf, &r)) {
        RefFreeControls(&world);
        return false;
    }
    unsigned flags = w;
    // Only RSF control points displace the world file. The old arrays are freed first, and
    // ownership then moves to world, which is why rsf is not freed on this path.
    if (r & REF_READ_CONTROLS) {
        RefFreeControls(&world);
        world = rsf;
        flags = r;
    } else {
        RefFreeControls(&rsf);
    }
    if (!GeoxformGetGeoTIFF(file, &proj, &datum, &params, &tiff, &g)) {
        // tiff needs no cleanup here, since the failed call released its own control points.
        RefFreeControls(&world);
        return false;
    }
    // The flags are replaced together with the placement, so that they do not claim coefficients
    // from a source that was dropped.
    if (g & (REF_READ_COEFFICIENTS | REF_READ_CONTROLS)) {
        RefFreeControls(&world);
        world = tiff;
        flags = g;
    }
    // A GeoTIFF with a projection but no model tags thus adds its projection to the world file's
    // coefficients.
    flags |= g & (REF_READ_PROJECTION | REF_READ_DATUM);
    if (flags != 0)
        flags |= REF_READ_FILE;
    // Written even when nothing was found, in contrast to GeoxformGetGeoTIFF; the flags tell
    // whether the values mean anything.
    if (projOut)
        *projOut = proj;
    if (datumOut)
        *datumOut = datum;
    if (paramsOut)
        *paramsOut = params;
    // The control arrays go to the caller together with the structure, or are freed here when
    // nobody takes them.
    if (georefOut)
        *georefOut = world;
    else
        RefFreeControls(&world);
    if (flagsOut)
        *flagsOut = flags;
    return true;
}

// ---- writing ----

namespace {

// Takes the line from the caller so that the report names the step that failed, not this helper.
bool BuildFailed(int line) {
    ProjReportError("GeoTIFF", line, 20200, nullptr);
    return false;
}

bool MergeDoubles(HVBitmapTagList& list, int id, const std::vector<double>& values, int line) {
    HVBitmapTag tag(HVBitmapTag::TAG_DOUBLE, static_cast<unsigned>(values.size()));
    if (tag.GetDataPtr() == nullptr)
        return BuildFailed(line);
    std::memcpy(tag.GetDataPtr(), values.data(), sizeof(double) * values.size());
    if (!list.MergeTag(tag, id))
        return BuildFailed(line);
    return true;
}

// Turns the placement into the tags that ReadModelTags understands. Having nothing to place counts
// as success and adds no tag.
bool MergeModelTags(HVBitmapTagList& list, GEOREF* georef) {
    if (georef == nullptr || georef->Method == GEOREF_NONE)
        return true;
    const GEOREF& g = *georef;
    if (g.Method == GEOREF_KNOWN_COEFFICIENTS) {
        // Without rotation a scale and one tie at raster (0, 0) are enough. E is negative when
        // rows run downwards, so its sign is turned to give a positive scale; the reader turns it
        // back.
        if (g.B == 0 && g.D == 0)
            return MergeDoubles(list, kTagModelPixelScale, {g.A, -g.E, 0}, __LINE__) &&
                   MergeDoubles(list, kTagModelTiepoint, {0, 0, 0, g.C, g.F, 0}, __LINE__);
        // Rotation or shear needs the whole matrix, written by rows with nothing for the height,
        // in the positions the reader picks A to F from.
        return MergeDoubles(list, kTagModelTransformation,
                            {g.A, g.B, 0, g.C, g.D, g.E, 0, g.F, 0, 0, 0, 0, 0, 0, 0, 1}, __LINE__);
    }
    // A single control point fixes no scale, so nothing is written and the build goes on.
    if (g.nPoints <= 1 || g.pSource == nullptr || g.pTarget == nullptr)
        return true;
    std::vector<double> ties;
    for (int i = 0; i < g.nPoints; ++i)
        ties.insert(ties.end(), {g.pSource[i].x, g.pSource[i].y, 0, g.pTarget[i].x, g.pTarget[i].y, 0});
    if (!MergeDoubles(list, kTagModelTiepoint, ties, __LINE__))
        return false;
    double sx = 0, sy = 0;
    // Control points that share one row or one column give no scale for the other axis, and the
    // build fails even though the ties are already merged.
    if (!GeoTIFFPixelScaleFromControls(georef, &sx, &sy))
        return BuildFailed(__LINE__);
    return MergeDoubles(list, kTagModelPixelScale, {sx, sy, 0}, __LINE__);
}

// Only a real projection counts. A geographic system is of type PROJ_UNPROJECTED and is handled
// separately in BuildKeys.
bool Placed(const PROJDATA* proj) {
    return proj != nullptr && proj->Type != PROJ_UNPROJECTED && proj->Type != kNumProjections &&
           proj->Type != PROJ_NONE;
}

// The value is cut to 16 bits, so callers pass codes that fit an unsigned short.
bool AddShort(GeoKeys& keys, int key, int value) {
    return keys.AddKey(key, static_cast<unsigned short>(value)) >= 0;
}

// Scale is units per metre: 3.28084 finds code 9002. A scale of 1 has no row in the table and is
// written as user-defined with a size of 1 metre, which LinearFactor reads back as 1.
bool AddLinearUnits(GeoKeys& keys, const PROJDATA& proj) {
    const int code = GeoTIFFLinearUnitCode(proj.Scale);
    if (code != 0)
        return AddShort(keys, kProjLinearUnits, code);
    return AddShort(keys, kProjLinearUnits, kUserDefined) &&
           keys.AddDoubleKey(kProjLinearUnitSize, proj.Scale != 0 ? 1 / proj.Scale : 1);
}

bool AddParameters(GeoKeys& keys, const PROJDATA& source) {
    // A copy, because UTM is rewritten below and the caller's projection must stay as it is.
    PROJDATA p = source;
    int code = GeoTIFFProjTypeToCoordTrans(p.Type);
    // The latitude of origin selects the variant: 14 at the equator, 15 at either pole and 16
    // elsewhere, so 45 degrees gives 16.
    if (p.Type == PROJ_STEREOGRAPHIC)
        code = p.Lat0 == 0 ? 14 : (p.Lat0 == 90 || p.Lat0 == -90) ? 15 : 16;
    if (ProjLogEnabled())
        ProjLogPrintf("  Projection type code is %d.\n", code);
    if (p.Type == PROJ_UTM) {
        // The table has no row for UTM, so its fixed false origin is spelled out in metres. The
        // new type also matters below, where the parameter tests look at p.Type.
        p.Type = PROJ_TRANSVERSE_MERCATOR;
        p.xOrg = 500000;
        p.yOrg = p.bSouth ? 10000000 : 0;
        code = 1;
        if (ProjLogEnabled())
            ProjLogWrite("  UTM projection becomes Transverse Mercator.\n");
    }
    // A projection without a code still gets its parameter keys; only the transformation key is
    // left out.
    if (code != 0 && !AddShort(keys, kProjCoordTrans, code))
        return false;
    // The false origin is held in metres and written in the file's unit. At a Scale of 3.28084,
    // 500000 becomes about 1640420 feet, which the reader multiplies by 0.3048 again.
    const double unit = p.Scale != 0 ? p.Scale : 1;
    auto uses = [&](int id) { return ProjUsesParam(p.Type, id); };
    bool ok = true;
    if (uses(3))
        ok = ok && keys.AddDoubleKey(kProjFalseEasting, p.xOrg * unit);
    if (uses(4))
        ok = ok && keys.AddDoubleKey(kProjFalseNorthing, p.yOrg * unit);
    // Written under both the natural origin and the centre, since readers differ in which they
    // look at; FillFromKeys accepts either.
    if (uses(5))
        ok = ok && keys.AddDoubleKey(kProjNatOriginLat, p.Lat0) && keys.AddDoubleKey(kProjCenterLat, p.Lat0);
    if (uses(7))
        ok = ok && keys.AddDoubleKey(kProjStdParallel1, p.Lat1);
    if (uses(8))
        ok = ok && keys.AddDoubleKey(kProjStdParallel2, p.Lat2);
    // A projection defined by two longitudes puts the first in the natural origin key and the
    // second in the centre key. Otherwise those keys hold Lon0 and Lon1, as far as the projection
    // uses them.
    if (uses(10) && uses(11)) {
        ok =
            ok && keys.AddDoubleKey(kProjNatOriginLong, p.Lon1) && keys.AddDoubleKey(kProjCenterLong, p.Lon2);
    } else {
        if (uses(6))
            ok = ok && keys.AddDoubleKey(kProjNatOriginLong, p.Lon0);
        if (uses(10))
            ok = ok && keys.AddDoubleKey(kProjCenterLong, p.Lon1);
    }
    if (uses(17))
        ok = ok && keys.AddDoubleKey(kProjAzimuthAngle, p.Alpha);
    if (uses(13))
        ok = ok && keys.AddDoubleKey(kProjScaleAtNatOrigin, p.K0) &&
             keys.AddDoubleKey(kProjScaleAtCenter, p.K0);
    return ok;
}

// The ellipsoid keys: its code, else user-defined with its axis and
// flattening. A user-defined ellipsoid without a usable axis writes nothing
// (written stays false).
bool AddEllipsoid(GeoKeys& keys, EllipsoidType ellipsoid, double majorRadius, double flattening,
                  const char* codeLog, const char* unknownLog, bool& written) {
    // Reset first, so that the caller can tell "nothing to write" from "written" when the result
    // is true, and can then fall back on the datum's ellipsoid.
    written = false;
    int code = 0;
    if (EllipsoidToPOSCNumber(ellipsoid, &code) && code != 0) {
        if (ProjLogEnabled())
            ProjLogPrintf(codeLog, code);
        written = true;
        return AddShort(keys, kGeogEllipsoid, code);
    }
    if (ellipsoid == 0 && !(majorRadius > 0 && std::isfinite(majorRadius) && flattening >= 0 && flattening < 1))
        return true;
    if (ProjLogEnabled()) {
        ProjLogWrite(unknownLog);
        ProjLogWrite("  Projection ellipsoid must be stored as user-defined.\n");
    }
    // A numbered ellipsoid that the table cannot describe falls back to a sphere of radius 1.
    double a = 1, f = 0;
    if (ellipsoid == 0) {
        a = majorRadius, f = flattening;
    } else if (!EllipsoidInfo(ellipsoid, nullptr, &a, &f)) {
        a = 1, f = 0;
    }
    if (!AddShort(keys, kGeogEllipsoid, kUserDefined) || !keys.AddDoubleKey(kGeogSemiMajorAxis, a))
        return false;
    written = true;
    // A sphere has no finite inverse flattening, so its minor axis is written instead. The reader
    // then computes 1 - a / a = 0.
    return f != 0 ? keys.AddDoubleKey(kGeogInvFlattening, 1 / f) : keys.AddDoubleKey(kGeogSemiMinorAxis, a);
}

// Writes the raster type, one of three coordinate system forms, the ellipsoid, the datum and a
// citation. params must not be null when datumPresent is true. Insert sorts the keys, so the order
// of calls here does not matter to the directory.
bool BuildKeys(GeoKeys& keys, PROJDATA* proj, DatumType datum, DATUM2WGS84* params, bool datumPresent) {
    // Raster type 1 counts coordinates from the pixel's corner, so reading the file back applies
    // no half-pixel shift.
    if (!AddShort(keys, kGTRasterType, 1))
        return false;
    bool decided = false;
    bool ellipsoidWritten = false;
    int code = 0;
    // The geographic system of the datum (4326 for WGS 84), written with
    // every model so that readers need not rebuild it from the datum key.
    int datumCode = 0;
    // A failed lookup may have left something in datumCode, so it is reset to 0, which means no
    // code from here on.
    if (datumPresent && !(DatGetDatumPOSCNumber(datum, &datumCode) && datumCode != 0))
        datumCode = 0;
    const int geographic =
        datumCode > 6000 && datumCode < 7000 ? datumCode - kGeographicFromDatum : 0;
    if (proj != nullptr && proj->Type == PROJ_UNPROJECTED) {
        if (ProjLogEnabled())
            ProjLogWrite("  Coordinate system is unprojected.\n");
        // Without a code for the datum the system is marked user-defined, and the ellipsoid and
        // datum keys that follow have to describe it.
        if (!AddShort(keys, kGTModelType, kModelGeographic) ||
            !AddShort(keys, kGeographicType, geographic != 0 ? geographic : kUserDefined) ||
            !AddShort(keys, kGeogAngularUnits, 9102))
            return false;
        decided = true;
    } else if (proj != nullptr && GeoTIFFProjectionAndDatumToCoordSysCode(proj, datum, params, &code)) {
        if (ProjLogEnabled())
            ProjLogPrintf("  Coordinate system is code %d.\n", code);
        // A system with a code needs little more than that code and its unit, which ReadProjected
        // uses to set Scale.
        if (!AddShort(keys, kProjectedCSType, code) || !AddShort(keys, kGTModelType, 1) ||
            !AddLinearUnits(keys, *proj))
            return false;
        if (proj->Type == PROJ_STATE_PLANE_1927 || proj->Type == PROJ_STATE_PLANE_1983) {
            // The zone's parameters are looked up on a copy and written beside the code, with the
            // false origin in the zone's unit.
            PROJDATA zone = *proj;
            ProjGetStateZoneParams(&zone);
            if (!keys.AddDoubleKey(kProjNatOriginLong, zone.Lon0) ||
                !keys.AddDoubleKey(kProjNatOriginLat, zone.Lat0) ||
                !keys.AddDoubleKey(kProjFalseEasting, zone.xOrg * (zone.Scale != 0 ? zone.Scale : 1)) ||
                !keys.AddDoubleKey(kProjFalseNorthing, zone.yOrg * (zone.Scale != 0 ? zone.Scale : 1)) ||
                !keys.AddDoubleKey(kProjScaleAtNatOrigin, zone.K0))
                return false;
        }
        decided = true;
    } else if (Placed(proj)) {
        if (ProjLogEnabled())
            ProjLogWrite("  Coordinate system code is not known.\n");
        // No system code is written here, so ReadProjected finds 0 and rebuilds the projection
        // from the transformation code and parameters.
        if (!AddShort(keys, kGTModelType, 1) || !AddShort(keys, kProjection, kUserDefined) || !AddLinearUnits(keys, *proj) ||
            !AddParameters(keys, *proj) || !AddShort(keys, kGeogAngularUnits, 9102) ||
            (geographic != 0 && !AddShort(keys, kGeographicType, geographic)))
            return false;
        decided = true;
    }
    if (Placed(proj) || (proj != nullptr && proj->Type == PROJ_UNPROJECTED)) {
        if (!AddEllipsoid(keys, proj->Ellipsoid, proj->MajorRadius, proj->Flattening,
                          "  Projection ellipsoid code is %d.\n",
                          "  Projection ellipsoid code is not known.\n", ellipsoidWritten))
            return false;
    }
    if (datumPresent) {
        if (datumCode != 0) {
            if (ProjLogEnabled())
                ProjLogPrintf("  Datum code is %d.\n", datumCode);
            if (!AddShort(keys, kGeogGeodeticDatum, datumCode))
                return false;
        } else if (ProjLogEnabled()) {
            ProjLogWrite("  Datum not known.\n");
        }
        // Reached when a datum comes without a usable projection; the other keys then carry no
        // angular unit yet.
        if (!decided && !AddShort(keys, kGeogAngularUnits, 9102))
            return false;
        // The projection's ellipsoid has priority. The datum's is written only when that one was
        // not, so the key does not appear twice.
        if (!ellipsoidWritten &&
            !AddEllipsoid(keys, params->Ellipsoid, params->MajorRadius, params->Flattening,
                          "  Datum ellipsoid code is %d.\n", "  Datum ellipsoid code is not known.\n",
                          ellipsoidWritten))
            return false;
    }
    // The citation is the projection's name, two spaces and the datum's name. A geographic system
    // gives the datum's name alone.
    std::string citation;
    if (proj != nullptr && proj->Type != PROJ_UNPROJECTED) {
        char name[256] = {};
        ProjGetProjectionInfo(proj->Type, name);
        citation = name;
    }
    if (datumPresent) {
        char name[256] = {};
        DatGetDatumName(datum, name);
        if (!citation.empty())
            citation += "  ";
        citation += name;
    }
    // The "|" is part of the value passed on, so the entry's count includes it.
    if (!citation.empty() && !keys.AddAsciiKey(kPCSCitation, (citation + "|").c_str()))
        return false;
    return true;
}

} // namespace

// Compares later control points with the first and takes, for each axis, the first one that
// differs in both raster and model. (0, 0) to (100, 200) and (10, 20) to (400, -400) give 300 / 10
// = 30 and 600 / 20 = 30. The two axes may use different points, and rotation is not considered.
bool GeoTIFFPixelScaleFromControls(GEOREF* georef, double* xScale, double* yScale) {
    if (georef == nullptr || georef->nPoints < 2 || georef->pSource == nullptr || georef->pTarget == nullptr)
        return false;
    const GEOREFPOINT s0 = georef->pSource[0], t0 = georef->pTarget[0];
    double sx = 0, sy = 0;
    bool haveX = false, haveY = false;
    for (int i = 1; i < georef->nPoints && !haveX; ++i) {
        const GEOREFPOINT s = georef->pSource[i], t = georef->pTarget[i];
        // The test on the raster coordinate prevents a division by zero, the one on the model
        // coordinate a scale of 0.
        if (s.x != s0.x && t.x != t0.x)
            sx = std::fabs((t0.x - t.x) / (s0.x - s.x)), haveX = true;
    }
    for (int i = 1; i < georef->nPoints && !haveY; ++i) {
        const GEOREFPOINT s = georef->pSource[i], t = georef->pTarget[i];
        if (s.y != s0.y && t.y != t0.y)
            sy = std::fabs((t0.y - t.y) / (s0.y - s.y)), haveY = true;
    }
    if (!haveX || !haveY)
        return false;
    if (xScale)
        *xScale = sx;
    if (yScale)
        *yScale = sy;
    return true;
}

// The reverse of GeoTIFFCoordSysCodeToProjectionAndDatum. params must not be null even though its
// contents are not read; code may be null when only the answer is wanted.
bool GeoTIFFProjectionAndDatumToCoordSysCode(PROJDATA* proj, DatumType datum, DATUM2WGS84* params,
                                             int* code) {
    if (proj == nullptr || params == nullptr)
        return false;
    int found = 0;
    if (proj->Type == PROJ_UTM) {
        struct Base {
            // Several datums can share one series of codes. The zone number is added to the base,
            // so zone 33 north on datum 3 gives 32600 + 33 = 32633.
            std::initializer_list<DatumType> datums;
            int north, south; // 0: none
        };
        static const Base kBases[] = {
            {{5}, 23000, 0},          {{98}, 23800, 23840},        {{93}, 23900, 0},
            {{105}, 24500, 0},        {{165}, 24818, 24860},       {{2, 124, 229, 232}, 26700, 0},
            {{1}, 26900, 0},          {{120, 121, 122}, 27000, 0}, {{164}, 28000, 28000},
            {{6, 231}, 29100, 29160}, {{183}, 29200, 29200},       {{184}, 29300, 29300},
            {{14}, 29600, 29600},     {{202}, 29700, 29700},       {{203}, 29800, 29800},
            {{4, 215}, 32200, 32300}, {{3}, 32600, 32700},
        };
        // Whole turns dropped first: any finite longitude names a zone.
        const double lon = std::isfinite(proj->Lon0) ? std::fmod(std::trunc(proj->Lon0), 360.0) : 0;
        // 129780 is 360 whole turns plus 180 degrees; it keeps the sum positive and starts zone 1
        // at -180. Longitude 15 gives 129795, remainder 195, then 195 / 6 = 32 and zone 33.
        const int zone = ((static_cast<int>(lon) + 129780) % 360) / 6 + 1;
        for (const Base& b : kBases)
            for (DatumType d : b.datums)
                if (d == datum) {
                    // A base of 0 means that the datum has no codes in this hemisphere, and found
                    // stays 0.
                    const int base = proj->bSouth ? b.south : b.north;
                    if (base != 0)
                        found = base + zone;
                }
        // SIRGAS 2000 carries no datum of ours: a UTM zone on GRS 1980
        // without a datum.
        const int sirgas = !proj->bSouth && zone >= kSirgasNorthZone && zone <= kSirgasNorthLast
                               ? kSirgasNorth + zone - kSirgasNorthZone
                           : proj->bSouth && zone >= kSirgasSouthZone && zone <= kSirgasSouthLast
                               ? kSirgasSouth + zone - kSirgasSouthZone
                               : 0;
        // Ellipsoid and missing datum together are the only sign of SIRGAS here, matching what the
        // reader produces for its codes.
        if (found == 0 && datum == DATUM_TYPE_NONE && proj->Ellipsoid == kGRS80)
            found = sirgas;
    } else if (proj->Type == PROJ_STATE_PLANE_1927 || proj->Type == PROJ_STATE_PLANE_1983) {
        int c = 0;
        if (ProjStateZoneToPOSCNumber(proj->Type, proj->Zone, &c))
            found = c;
        // A NAD83 zone in feet has a code of its own.
        const int unit = GeoTIFFLinearUnitCode(proj->Scale);
        // A unit of 0 is no match in the table, as for a zone in metres, and the metric code
        // stays.
        for (const FeetZoneCode& f : kFeetZoneCodes)
            if (f.metric == found && f.unit == unit && unit != 0) {
                found = f.code;
                break;
            }
    } else {
        // The tolerance grows with the value: 1e-9 up to a magnitude of 1, but 0.0004 for a false
        // easting of 400000.
        const auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); };
        for (const NamedSystem& n : kNamedSystems) {
            const auto uses = [&](int id) { return ProjUsesParam(n.type, id); };
            // Type, datum and ellipsoid must be equal. Of the numbers, only those the projection
            // uses are compared, so leftovers in other fields do not spoil a match.
            if (proj->Type == n.type && datum == n.datum && proj->Ellipsoid == n.ellipsoid &&
                (!uses(5) || same(proj->Lat0, n.lat0)) && (!uses(6) || same(proj->Lon0, n.lon0)) &&
                (!uses(7) || same(proj->Lat1, n.lat1)) && (!uses(8) || same(proj->Lat2, n.lat2)) &&
                (!uses(13) || same(proj->K0, n.k0)) && (!uses(3) || same(proj->xOrg, n.xOrg)) &&
                (!uses(4) || same(proj->yOrg, n.yOrg)))
                found = n.code;
        }
    }
    // A code past the directory's shorts has no place in it.
    if (found <= 0 || found > 65535)
        return false;
    if (code)
        *code = found;
    return true;
}

// Model tags come first and are complete on their own: without a projection or a datum the build
// ends there with success. After a failure the list may already hold some of the tags.
bool GeoxformBuildGeoTIFFTags(HVBitmapTagList& list, PROJDATA* proj, DatumType datum, DATUM2WGS84* params,
                              GEOREF* georef) {
    if (ProjLogEnabled())
        ProjLogWrite("GeoxformBuildGeoTIFFTags\n");
    if (!MergeModelTags(list, georef))
        return false;
    // A datum without its parameters counts as absent, which gives BuildKeys the non-null params
    // it relies on.
    const bool datumPresent = datum != DATUM_TYPE_NONE && params != nullptr;
    if (!Placed(proj) && !datumPresent)
        return true;
    GeoKeys keys;
    if (!BuildKeys(keys, proj, datum, params, datumPresent))
        return false;
    return keys.WriteTags(list);
}

void GeoxformDiscardGeoTIFFTags(HVBitmapTagList& list) {
    // Empties the whole list, including tags that did not come from GeoxformBuildGeoTIFFTags.
    list.RemoveAll();
}

} // namespace Geoxform
