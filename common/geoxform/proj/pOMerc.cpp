// Oblique Mercator on the sphere, defined by two points on the central line.
#include "ProjFormula.h"

namespace Geoxform {

using namespace formula;

namespace {

// Turns the sphere so that the great circle through two points becomes the equator, applies a
// Mercator projection to the result, and reverses both steps. Setup finds a pole of that circle
// from (Lat1, Lon1) and (Lat2, Lon2), and keeps the sine and cosine of its latitude along with
// lonC, the longitude a quarter turn east of it. Forward and Inverse both measure longitude from
// lonC. Lat0 and Lon0 play no part.
constexpr const char* kSource = "pOMerc";

struct Setup {
    double rk0, sinP, cosP, lonC;
    bool degenerate;
    explicit Setup(const PROJDATA* w)
        : rk0(w->MajorRadius * w->K0), sinP(0), cosP(0), lonC(0), degenerate(false) {
        const double lat1 = w->Lat1, lat2 = w->Lat2, lon1 = w->Lon1, lon2 = w->Lon2;
        const double lonP = std::atan2(std::cos(lat1) * std::sin(lat2) * std::cos(lon1) -
                                           std::sin(lat1) * std::cos(lat2) * std::cos(lon2),
                                       std::sin(lat1) * std::cos(lat2) * std::sin(lon2) -
                                           std::cos(lat1) * std::sin(lat2) * std::sin(lon1));
        const double tanLat1 = std::tan(lat1);
        // tanLat1 is a divisor in latP. A first point on the equator leaves sinP, cosP and lonC at
        // 0, and the flag keeps both directions from using them.
        if (tanLat1 == 0.0) {
            degenerate = true;
            return;
        }
        // The pole lies at right angles to both points: latitude 45, longitude 0 with latitude 0,
        // longitude 90 gives lonP = 0 and latP = atan(-1 / 1) = -45 degrees.
        const double latP = std::atan(-std::cos(lonP - lon1) / tanLat1);
        sinP = std::sin(latP);
        cosP = std::cos(latP);
        lonC = lonP + kHalfPi;
    }
};

Outcome Forward(const Setup& s, PROJPOINT& p) {
    const double lam = p.x, phi = p.y;
    if (std::fabs(std::fabs(phi) - kHalfPi) < kFloatEps || s.degenerate)
        return Outcome::Unplottable;
    const double dl = lam - s.lonC, cosDl = std::cos(dl);
    if (cosDl == 0.0)
        return Outcome::Unplottable;
    const double x = s.rk0 * std::atan2(std::tan(phi) * s.cosP + s.sinP * std::sin(dl), cosDl);
    // The sine of the latitude measured from the central line. It is 0 on the line, which gives y
    // = 0, and plus or minus 1 at the oblique poles, where the logarithm has no finite value.
    const double a = s.sinP * std::sin(phi) - s.cosP * std::cos(phi) * std::sin(dl);
    if (std::fabs(std::fabs(a) - 1.0) < kFloatEps10)
        return Outcome::Unplottable;
    p.x = x;
    p.y = (s.rk0 / 2.0) * std::log((1.0 + a) / (1.0 - a));
    return Outcome::Done;
}

Outcome Inverse(const Setup& s, PROJPOINT& p) {
    if (s.degenerate)
        return Outcome::Unplottable;
    const double d = p.y / s.rk0, x = p.x / s.rk0;
    const double coshD = std::cosh(d);
    if (coshD == 0.0 || std::cos(x) == 0.0)
        return Outcome::Unplottable;
    // tanh(d) is the value Forward calls a, and 1 / cosh(d) is the matching cosine, so this
    // rotates the point back to its geographic latitude.
    const double phi = std::asin(s.sinP * std::tanh(d) + s.cosP * std::sin(x) / coshD);
    double lam = std::atan2(s.sinP * std::sin(x) - s.cosP * std::sinh(d), std::cos(x)) + s.lonC;
    // lonC lies between -90 and 270 degrees and atan2 adds at most 180 either way, so the sum
    // stays within -270 to 450 and one turn is enough to bring it into range.
    if (lam <= -kPi)
        lam += kTwoPi;
    if (lam > kPi)
        lam -= kTwoPi;
    p.x = lam;
    p.y = phi;
    return Outcome::Done;
}

} // namespace

bool OMercForward(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Forward(s, p); });
}

bool OMercInverse(PROJDATA* work, PROJPOINT* points, int count) {
    if (!work)
        return false;
    const Setup s(work);
    return ForEachPoint(work, points, count, kSource, __LINE__, [&](PROJPOINT& p) { return Inverse(s, p); });
}

} // namespace Geoxform
