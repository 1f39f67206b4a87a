// The projection interface: parameter checks, handles, and the conversions
// that wrap each projection's formulas with unit conversion, normalisation,
// false origin, scale and the floating-point fault guard.
#include <geoxform/Ellipsoid.h>
#include <geoxform/ProjError.h>
#include <geoxform/Projection.h>
#include <geoxform/StatePlane.h>
#include <platform/base/Numbers.h>

#include "FloatGuard.h"
#include "ProjFormula.h"

#include <platform/base/StringTable.h>

#include <cstdio>
#include <cstdlib>

namespace Geoxform {

// Checks projection records, creates handles from them and converts points in both directions.
// ProjCreateProjection completes the record and stores it in degrees; each conversion works on a
// fresh copy in radians, so the handle changes only in iResult. Convert marks bad points, prepares
// the copy, brings the input into the formula's units, calls the table's formula under the fault
// guard and then applies the remaining steps. Marked points are skipped by the helpers in between,
// which keeps their marker intact. State plane types are expanded from their zone whenever their
// full parameters are needed.
plat::ModuleHandle GeoxformModule();

// The handle is made with malloc and memcpy and released with free, so it must stay a plain record
// without constructors or owned members.
struct ProjHandle {
    PROJDATA data;
};
static_assert(sizeof(ProjHandle) == sizeof(PROJDATA));

namespace {

using formula::IsUnplottable;
using formula::MarkUnplottable;

constexpr const char* kSource = "geoxform";
// Callers of ProjCheckParams who want the message must supply a buffer of this size.
constexpr int kMessageSize = 512;
constexpr double kHalfFloatMax = 1.7014117331926443e38; // origins must fit a float with room to spare
constexpr double kUTMFalseEasting = 500000.0;
constexpr double kUTMSouthFalseNorthing = 10000000.0;
constexpr double kUTMScale = 0.9996;
constexpr double kPi = 3.141592653589793;

// Set when the last formula call raised a floating-point fault.
unsigned char FloatFaultFlag = 0;

bool IsStatePlane(int type) {
    return type == PROJ_STATE_PLANE_1927 || type == PROJ_STATE_PLANE_1983;
}

bool IsTableType(int type) {
    return type >= 0 && type < kNumProjections;
}

// Writes the zone's parameters into the record, so callers that must keep the original pass a
// copy. Types other than the 1927 one go to the 1983 zones, so test with IsStatePlane first.
bool ZoneSetter(PROJDATA* data) {
    return data->Type == PROJ_STATE_PLANE_1927 ? StatePlane27Params(data) : StatePlane83Params(data);
}

bool OutsideOpen360(double v) {
    // Negating the in-range test makes NaN count as outside. The limits themselves are refused:
    // 359.9 passes, 360 does not.
    return !(v > -360.0 && v < 360.0);
}
bool OutsideClosed90(double v) {
    return !(v >= -90.0 && v <= 90.0);
}
bool OriginOutOfRange(double v) {
    return v >= kHalfFloatMax || v < -kHalfFloatMax;
}
// Types 0 and 4 and the state planes skip the origin range checks.
bool HasFalseOrigin(int type) {
    return type != 0 && type != 4 && !IsStatePlane(type);
}
bool UsesTableEllipsoid(int type) {
    return !IsStatePlane(type);
}

// The predicate returns true when the record is bad. Codes may repeat between entries, as 7 does,
// so the message id tells more than the code.
struct ParamCheck {
    bool (*fails)(const PROJDATA& d);
    int messageId;
    int code;
};

// The checks after the type test, in the order they are applied.
const ParamCheck kParamChecks[] = {
    {[](const PROJDATA& d) { return d.Scale < 0; }, 20231, 2},
    {[](const PROJDATA& d) { return d.K0 < 0; }, 20232, 13},
    {[](const PROJDATA& d) { return HasFalseOrigin(d.Type) && OriginOutOfRange(d.xOrg); }, 20233, 3},
    {[](const PROJDATA& d) { return HasFalseOrigin(d.Type) && OriginOutOfRange(d.yOrg); }, 20234, 4},
    {[](const PROJDATA& d) {
         if (!IsStatePlane(d.Type))
             return false;
         // The zone lookup is tried on a copy because it writes into the record, and checking must
         // leave the caller's data alone.
         PROJDATA copy = d;
         return !ZoneSetter(&copy);
     },
     20252, 15},
    {[](const PROJDATA& d) { return OutsideOpen360(d.Lon0); }, 20235, 6},
    {[](const PROJDATA& d) { return OutsideOpen360(d.Lon1); }, 20236, 10},
    {[](const PROJDATA& d) { return OutsideOpen360(d.Lon2); }, 20237, 11},
    {[](const PROJDATA& d) { return OutsideOpen360(d.Lon3); }, 20238, 12},
    {[](const PROJDATA& d) { return OutsideClosed90(d.Lat0); }, 20239, 5},
    {[](const PROJDATA& d) { return OutsideClosed90(d.Lat1); }, 20240, 7},
    {[](const PROJDATA& d) { return OutsideClosed90(d.Lat2); }, 20241, 8},
    {[](const PROJDATA& d) { return OutsideClosed90(d.Lat3); }, 20242, 9},
    {[](const PROJDATA& d) { return d.Type == PROJ_HOTINE && OutsideOpen360(d.Alpha); }, 20243, 17},
    {[](const PROJDATA& d) { return d.Type == PROJ_BONNE && d.Lat1 == 0; }, 20244, 7},
    {[](const PROJDATA& d) { return d.Type == PROJ_ALBERS && std::fabs(d.Lat1 + d.Lat2) < 0.001; }, 20245, 7},
    {[](const PROJDATA& d) { return d.Type == PROJ_ALBERS && std::fabs(d.Lat1 - d.Lat2) < 0.001; }, 20245, 7},
    {[](const PROJDATA& d) { return d.Type == PROJ_EQUIDISTANT_CONIC && std::fabs(d.Lat1 + d.Lat2) < 0.001; },
     20256, 7},
    {[](const PROJDATA& d) { return d.Type == PROJ_EQUIDISTANT_CONIC && std::fabs(d.Lat1 - d.Lat2) < 0.001; },
     20256, 7},
    {[](const PROJDATA& d) { return d.Type == PROJ_HOTINE && d.bUseAlpha && d.Alpha == 0; }, 20246, 17},
    {[](const PROJDATA& d) { return d.Type == PROJ_LAMBERT_CONFORMAL && std::fabs(d.Lat1 - d.Lat2) <= 0.1; },
     20247, 7},
    {[](const PROJDATA& d) { return d.Type == PROJ_MERCATOR && std::fabs(std::fabs(d.Lat0) - 90.0) < 0.01; },
     20251, 5},
    {[](const PROJDATA& d) { return d.Type == PROJ_OBLIQUE_MERCATOR && std::fabs(d.Lat1 - d.Lat2) < 0.001; },
     20253, 7},
    {[](const PROJDATA& d) { return d.Type == PROJ_OBLIQUE_MERCATOR && std::fabs(d.Lat1) < 0.001; }, 20254,
     7},
    {[](const PROJDATA& d) { return d.Type == PROJ_OBLIQUE_MERCATOR && std::fabs(d.Lat2 - 90.0) < 0.001; },
     20255, 8},
    {[](const PROJDATA& d) {
         // State planes are exempt because their ellipsoid comes from the zone.
         return UsesTableEllipsoid(d.Type) && (d.Ellipsoid < 0 || d.Ellipsoid >= kNumEllipsoids);
     },
     20248, 20},
    {[](const PROJDATA& d) { return UsesTableEllipsoid(d.Type) && d.Ellipsoid == 0 && !(d.MajorRadius > 0); },
     20249, 21},
    {[](const PROJDATA& d) {
         return UsesTableEllipsoid(d.Type) && d.Ellipsoid == 0 && !(d.Flattening >= 0 && d.Flattening < 1);
     },
     20250, 22},
};

// The line is passed in so that the report names the place of the check rather than this helper.
// If the string cannot be loaded, the text carries the message id instead.
int FailCheck(int messageId, int code, char* message, bool report, int line) {
    if (message) {
        if (plat::LoadString(GeoxformModule(), messageId, message, kMessageSize - 1) == 0)
            plat::FormatCTo(message, kMessageSize, "Unable to load error message text for error # %u",
                            static_cast<unsigned>(messageId));
    }
    if (report)
        ProjReportError(kSource, line, messageId, nullptr);
    return code;
}

// Longitudes keep their sign and stay within (-360, 360).
double NormalizeLonDegrees(double x) {
    // DBL_MAX marks an unplottable coordinate. Running it through fmod would turn it into an
    // ordinary-looking angle.
    if (x == DBL_MAX)
        return x;
    if (!std::isfinite(x))
        return DBL_MAX;
    // The remainder takes the sign of its input: 725 becomes 5 and -370 becomes -10.
    return std::fmod(x, 360.0);
}

// Latitudes past a pole fold back over it.
double FoldLatDegrees(double y) {
    if (y == DBL_MAX)
        return y;
    if (!std::isfinite(y))
        return DBL_MAX;
    // For example, 100 becomes 180 - 100 = 80, and -100 becomes 100 - 180 = -80. The longitude is
    // not touched.
    double v = std::fmod(y, 180.0);
    if (v > 90.0)
        v = 180.0 - v;
    else if (v < -90.0)
        v = std::fabs(v) - 180.0;
    return v;
}

// Marks every point with a coordinate that is not finite; true when any was.
bool MarkNonFinite(PROJPOINT* points, int count) {
    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
            // One bad coordinate spoils the whole point, so the point is marked as a unit.
            MarkUnplottable(points[i]);
            any = true;
        }
    }
    return any;
}

// Meant for a working copy, once: the handle's record stays in degrees, and a second call would
// shrink the angles again.
void AnglesToRadians(PROJDATA& w) {
    const double k = kPi / 180.0;
    w.Lat0 *= k;
    w.Lon0 *= k;
    w.Lat1 *= k;
    w.Lon1 *= k;
    w.Lat2 *= k;
    w.Lon2 *= k;
    w.Lat3 *= k;
    w.Lon3 *= k;
    w.Alpha *= k;
}

void NormalizePoints(PROJPOINT* points, int count) {
    for (int i = 0; i < count; ++i) {
        // Arithmetic on a marked point would destroy its marker, so this and the helpers below
        // leave such points alone.
        if (IsUnplottable(points[i]))
            continue;
        points[i].x = NormalizeLonDegrees(points[i].x);
        points[i].y = FoldLatDegrees(points[i].y);
        if (IsUnplottable(points[i]))
            MarkUnplottable(points[i]);
    }
}

// The longitude halfway between two, the short way round.
double MidLongitude(double a, double b) {
    // In degrees, 170 and -170 differ by 340, so the second becomes 190 and the middle is 180
    // rather than 0. The result may lie beyond half a turn, which ReduceAbout copes with.
    if (b - a > kPi)
        b -= 2.0 * kPi;
    else if (a - b > kPi)
        b += 2.0 * kPi;
    return (a + b) / 2.0;
}

// The meridian the projection's formulas are centred on, in the working
// record's radians. The oblique Mercators centre on their central line; the
// Robinson is always drawn about the meridian 0.
double CentreLongitude(const PROJDATA& w) {
    switch (w.Type) {
    case PROJ_ROBINSON:
        return 0.0;
    case PROJ_HOTINE:
        // With bUseAlpha set, Lon2 plays no part in the centre.
        return w.bUseAlpha ? w.Lon1 : MidLongitude(w.Lon1, w.Lon2);
    case PROJ_OBLIQUE_MERCATOR:
        return MidLongitude(w.Lon1, w.Lon2);
    default:
        return w.Lon0;
    }
}

// Brings every longitude to within half a turn of the centre, so that no
// formula sees a point the long way round the globe.
void ReduceAbout(PROJPOINT* points, int count, double centre, double turn) {
    for (int i = 0; i < count; ++i) {
        if (IsUnplottable(points[i]))
            continue;
        // The remainder is taken to the nearest multiple, so it lies within half a turn either
        // way. With a centre of 170 and a turn of 360, -170 gives -340, then 20, and ends as 190.
        // The turn must be in the units of the points.
        points[i].x = centre + std::remainder(points[i].x - centre, turn);
    }
}

void ScalePoints(PROJPOINT* points, int count, double factor) {
    for (int i = 0; i < count; ++i) {
        if (IsUnplottable(points[i]))
            continue;
        points[i].x *= factor;
        points[i].y *= factor;
    }
}

void ShiftPoints(PROJPOINT* points, int count, double dx, double dy) {
    for (int i = 0; i < count; ++i) {
        if (IsUnplottable(points[i]))
            continue;
        points[i].x += dx;
        points[i].y += dy;
    }
}

// ProjCreateProjection replaces a Scale of zero by one, so the divisor from a handle is not zero.
void DivideScale(PROJPOINT* points, int count, double scale) {
    for (int i = 0; i < count; ++i) {
        if (IsUnplottable(points[i]))
            continue;
        points[i].x /= scale;
        points[i].y /= scale;
    }
}

enum class Direction { Forward, Inverse };

// Copies the handle into a working record in radians with any state plane
// zone expanded; null when the type has no formula for this direction.
ProjFormulaFunc PrepareWork(const PROJDATA& handle, PROJDATA& work, Direction direction, bool* done,
                            int* line) {
    work = handle;
    *done = false;
    // The line number goes back to Convert, which reports the failure on behalf of this function.
    if (!IsTableType(work.Type)) {
        *line = __LINE__;
        return nullptr;
    }
    // Unprojected data needs no formula. The done flag lets Convert tell this success from a null
    // that means failure.
    if (work.Type == PROJ_UNPROJECTED) {
        *done = true;
        return nullptr;
    }
    // The zone has to be expanded before the conversion to radians, so that its angles are
    // converted along with the others.
    if (IsStatePlane(work.Type))
        ZoneSetter(&work);
    const ProjectionRow& row = ProjectionTable[work.Type];
    ProjFormulaFunc f = direction == Direction::Forward ? row.Forward : row.Inverse;
    if (!f) {
        *line = __LINE__;
        return nullptr;
    }
    AnglesToRadians(work);
    return f;
}

bool CallFormula(ProjFormulaFunc f, PROJDATA& work, PROJPOINT* points, int count) {
    // Cleared on each call, so the flag describes only this formula run and Convert can tell a
    // fault from an ordinary refusal.
    FloatFaultFlag = 0;
    bool faulted = false;
    const bool ok = RunGuarded([&] { return f(&work, points, count); }, &faulted);
    if (faulted)
        FloatFaultFlag = 1;
    // A fault overrides the formula's own answer, since results computed around it cannot be
    // relied on.
    return ok && !FloatFaultFlag;
}

bool Convert(HPROJ proj, PROJPOINT* points, int count, Direction direction) {
    const bool forward = direction == Direction::Forward;
    if (!proj) {
        ProjLogWrite("NULL hProj pointer!\n");
        return false;
    }
    if (!points || count < 1)
        return ProjAssertFailed(kSource, __LINE__);
    PROJDATA& handle = proj->data;
    // Each conversion starts with a clean result; ProjResult therefore speaks only of the latest
    // one.
    handle.iResult = 0;
    if (MarkNonFinite(points, count))
        handle.iResult = 1;

    PROJDATA work;
    bool done = false;
    int line = 0;
    // The working copy is taken after the first marking, so it carries an iResult of 1 into the
    // formula.
    const ProjFormulaFunc f = PrepareWork(handle, work, direction, &done, &line);
    if (done)
        return true;
    if (!f)
        return ProjAssertFailed(kSource, line);

    const double toRadians = kPi / 180.0;
    if (forward) {
        // Normalising works in degrees and so must come before the scaling to radians; ReduceAbout
        // follows because the working record's centre is in radians.
        NormalizePoints(points, count);
        ScalePoints(points, count, toRadians);
        ReduceAbout(points, count, CentreLongitude(work), 2.0 * kPi);
    } else {
        // Undoes the forward steps in reverse order. With xOrg 500000 and Scale 2, a formula x of
        // 1000 leaves the forward call as 1002000; here it is halved to 501000, then shifted back
        // to 1000.
        if (work.Scale != 1.0)
            DivideScale(points, count, work.Scale);
        if (work.xOrg != 0.0 || work.yOrg != 0.0)
            ShiftPoints(points, count, -work.xOrg, -work.yOrg);
    }

    // On failure the points have already been altered in place, so the caller cannot reuse them as
    // input.
    if (!CallFormula(f, work, points, count)) {
        ProjLogWrite(forward ? "Forward projection function failed!\n"
                             : "Inverse projection function failed!\n");
        if (FloatFaultFlag)
            handle.iResult = 1;
        return false;
    }
    // The formula's own verdict replaces the earlier one, and the second pass then catches values
    // that came out infinite or NaN.
    handle.iResult = work.iResult;
    if (MarkNonFinite(points, count))
        handle.iResult = 1;

    if (forward) {
        // The origin is added in unscaled units and then scaled together with the coordinates;
        // swapping the steps would break the match with the inverse.
        if (work.xOrg != 0.0 || work.yOrg != 0.0)
            ShiftPoints(points, count, work.xOrg, work.yOrg);
        if (work.Scale != 1.0)
            ScalePoints(points, count, work.Scale);
    } else {
        ScalePoints(points, count, 180.0 / kPi);
        // Longitudes come back in -180..180, or, when the caller keeps the
        // map's own sheet, within 180 degrees of its centre.
        ReduceAbout(points, count, work.bWrapLon ? CentreLongitude(work) * (180.0 / kPi) : 0.0, 360.0);
        NormalizePoints(points, count);
    }
    if (handle.iResult == 1)
        ProjLogWrite("  One or more unplottable points generated.\n");
    return true;
}

// The handle's record, with a state plane zone expanded into a copy.
const PROJDATA* ExpandedRecord(HPROJ proj, PROJDATA& copy, int* line) {
    // The result points either into the handle or at the caller's copy, so it is valid only while
    // both live. Its angles are in degrees.
    if (!IsStatePlane(proj->data.Type))
        return &proj->data;
    copy = proj->data;
    if (!ZoneSetter(&copy)) {
        *line = __LINE__;
        return nullptr;
    }
    return &copy;
}

} // namespace

// Returns 0 for an acceptable record, 998 for a null one, and otherwise the code of the first
// check that fails, so later faults stay hidden until that one is cured.
int ProjCheckParams(const PROJDATA* data, char* message, bool report) {
    ProjLogWrite("ProjCheckParams called with:\n");
    ProjLogDumpProjData(data);
    if (message)
        message[0] = '\0';
    if (!data) {
        if (message)
            plat::FormatCTo(message, kMessageSize, "NULL pointer to projection parameters");
        return 998;
    }
    if (!IsTableType(data->Type) && data->Type != PROJ_NONE)
        return FailCheck(20230, 1, message, report, __LINE__);
    // Neither type has parameters to test, so whatever the other fields hold is ignored.
    if (data->Type == PROJ_UNPROJECTED || data->Type == PROJ_NONE)
        return 0;
    for (const ParamCheck& check : kParamChecks) {
        if (check.fails(*data))
            return FailCheck(check.messageId, check.code, message, report, __LINE__);
    }
    return 0;
}

// Also writes to the caller's record: the ellipsoid's radius and flattening, and for UTM the
// origin and an empty K0, are filled in there. Returns null on failure, possibly after some of
// those writes.
HPROJ ProjCreateProjection(PROJDATA* data) {
    ProjLogPrintf("ProjCreateProjection(pProjData=%p)\n", static_cast<void*>(data));
    if (!data)
        return nullptr;
    char message[kMessageSize];
    if (ProjCheckParams(data, message, true) != 0) {
        ProjLogPrintf("Invalid parameter error:  \"%s\"\n", message);
        return nullptr;
    }
    if (IsStatePlane(data->Type)) {
        // A zone brings its own ellipsoid; the caller's is replaced by it.
        PROJDATA zone = *data;
        ZoneSetter(&zone);
        data->Ellipsoid = zone.Ellipsoid;
        data->MajorRadius = zone.MajorRadius;
        data->Flattening = zone.Flattening;
    } else if (data->Type != PROJ_UNPROJECTED) {
        // The checks above refuse these; a record that still has one is the
        // caller's error, reported as such.
        if (data->Ellipsoid < 0 || data->Ellipsoid >= kNumEllipsoids) {
            ProjLogWrite("Bad ellipsoid type!\n");
            ProjReportError(kSource, __LINE__, 20248, nullptr);
            return nullptr;
        }
        // A listed ellipsoid overrides any radius and flattening the caller set; only ellipsoid 0
        // keeps them.
        if (data->Ellipsoid != 0) {
            data->MajorRadius = EllipsoidRadius(data->Ellipsoid);
            data->Flattening = EllipsoidFlattening(data->Ellipsoid);
        } else {
            ProjLogWrite("Have user-defined ellipsoid.\n");
            if (!(data->MajorRadius > 0)) {
                ProjLogWrite("Bad ellipsoid radius!\n");
                ProjReportError(kSource, __LINE__, 20249, nullptr);
                return nullptr;
            }
            if (!(data->Flattening >= 0 && data->Flattening < 1)) {
                ProjLogWrite("Bad ellipsoid flattening!\n");
                ProjReportError(kSource, __LINE__, 20250, nullptr);
                return nullptr;
            }
        }
    }
    // The UTM origin is fixed, so the caller's values are replaced; the southern northing keeps
    // coordinates below the equator positive. An unset K0 must become 0.9996 here, before the
    // general default further down would make it 1.
    if (data->Type == PROJ_UTM) {
        data->xOrg = kUTMFalseEasting;
        data->yOrg = data->bSouth ? kUTMSouthFalseNorthing : 0.0;
        if (data->K0 == 0.0)
            data->K0 = kUTMScale;
    }
    auto* proj = static_cast<ProjHandle*>(std::malloc(sizeof(ProjHandle)));
    if (!proj) {
        ProjAssertFailed(kSource, __LINE__);
        return nullptr;
    }
    std::memcpy(&proj->data, data, sizeof(PROJDATA));
    // These defaults go only into the handle; the caller's record keeps its zero.
    if (proj->data.Scale == 0.0) {
        proj->data.Scale = 1.0;
        ProjLogWrite("Warning:  Scale was zero.  Setting to one.\n");
    }
    if (proj->data.K0 == 0.0) {
        proj->data.K0 = 1.0;
        ProjLogWrite("Warning:  K0 was zero.  Setting to one.\n");
    }
    ProjLogDumpProjData(&proj->data);
    ProjLogPrintf("ProjCreateProjection:  Returning HPROJ of %p\n", static_cast<void*>(proj));
    return proj;
}

// A null handle is accepted, as free ignores it.
void ProjDeleteProjection(HPROJ proj) {
    ProjLogPrintf("ProjDeleteProjection(hProj=%p)\n", static_cast<void*>(proj));
    std::free(proj);
}

bool ProjForward(HPROJ proj, PROJPOINT* points, int count) {
    ProjLogPrintf("ProjForward(hProj=%p, pPts=%p, nPts=%d)\n", static_cast<void*>(proj),
                  static_cast<void*>(points), count);
    return Convert(proj, points, count, Direction::Forward);
}

bool ProjInverse(HPROJ proj, PROJPOINT* points, int count) {
    ProjLogPrintf("ProjInverse(hProj=%p, pPts=%p, nPts=%d)\n", static_cast<void*>(proj),
                  static_cast<void*>(points), count);
    return Convert(proj, points, count, Direction::Inverse);
}

// Gives 1 when the latest conversion met unplottable points. A conversion can return true and
// still leave 1 here, so check both.
int ProjResult(HPROJ proj) {
    return proj ? proj->data.iResult : 0;
}

bool ProjGetHandleInfo(HPROJ proj, PROJDATA* data) {
    ProjLogPrintf("ProjGetHandleInfo(hProj=%p, pProjData=%p)\n", static_cast<void*>(proj),
                  static_cast<void*>(data));
    if (!proj || !data)
        return false;
    // The copy shows the record as completed at creation, with defaults filled in and iResult from
    // the latest conversion.
    std::memcpy(data, &proj->data, sizeof(PROJDATA));
    return true;
}

bool ProjLLInProjection(HPROJ proj, const PROJPOINT* point) {
    if (!proj || !point)
        return false;
    // Here 360 and -360 are accepted, unlike in the parameter checks. A NaN coordinate is refused
    // by either test.
    if (OutsideClosed90(point->y) || !(point->x >= -360.0 && point->x <= 360.0))
        return false;
    PROJDATA copy;
    // Holds a line to report even when the table lacks the function; ExpandedRecord replaces it if
    // the zone lookup fails.
    int line = __LINE__;
    const PROJDATA* data = ExpandedRecord(proj, copy, &line);
    if (!data || !IsTableType(data->Type) || !ProjectionTable[data->Type].InProjection)
        return ProjAssertFailed(kSource, line);
    return ProjectionTable[data->Type].InProjection(data, point);
}

bool ProjLLOffsetSplitObject(HPROJ proj, const PROJPOINT* points, unsigned count, double* dx, double* dy) {
    if (!proj || !points || !dx || !dy || count == 0)
        return false;
    PROJDATA copy;
    int line = __LINE__;
    const PROJDATA* data = ExpandedRecord(proj, copy, &line);
    // The tests run left to right, so the type is known to be a valid index before the table is
    // read.
    if (!data || !IsTableType(data->Type) || !ProjectionTable[data->Type].OffsetSplit)
        return ProjAssertFailed(kSource, line);
    return ProjectionTable[data->Type].OffsetSplit(data, points, count, dx, dy);
}

unsigned ProjGetProjectionInfo(ProjType type, char* name) {
    // Both this type and an unknown one return 0; the name tells them apart, being "undefined"
    // here and empty for the other.
    if (type == PROJ_NONE) {
        if (name)
            std::strcpy(name, "undefined");
        return 0;
    }
    if (!IsTableType(type)) {
        if (name)
            name[0] = '\0';
        return 0;
    }
    if (name)
        std::strcpy(name, ProjectionTable[type].Name);
    return ProjectionTable[type].Caps;
}

int ProjNumProjections() {
    return kNumProjections;
}

const char* ProjTypeName(int type) {
    // Unlike ProjGetProjectionInfo, an unknown type gives null instead of an empty name, PROJ_NONE
    // included if it lies outside the table, so test before printing.
    return IsTableType(type) ? ProjectionTable[type].Name : nullptr;
}

} // namespace Geoxform
