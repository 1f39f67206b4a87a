// The four-parameter similarity fitted by least squares.
#include "GeorefInternal.h"

#include <geoxform/ProjError.h>

#include <cmath>

namespace Geoxform {

// Fits X = a x - b y + c, Y = b x + a y + d to the control points from running sums in one pass,
// and applies it. HelmertFit stores the four values only once they are known to be finite, and
// HelmertForward reads them in the same order.
bool HelmertFit(GeorefSystem& s) {
    const int n = s.Info.nPoints;
    if (n < 2)
        return ProjAssertFailed("gHelmert", __LINE__);
    double sx = 0, sy = 0, sX = 0, sY = 0, sxx = 0, syy = 0, sxX = 0, syY = 0, sxY = 0, syX = 0;
    for (int i = 0; i < n; ++i) {
        const GEOREFPOINT& p = s.Info.pSource[i];
        const GEOREFPOINT& q = s.Info.pTarget[i];
        sx += p.x;
        sy += p.y;
        sX += q.x;
        sY += q.y;
        sxx += p.x * p.x;
        syy += p.y * p.y;
        sxX += p.x * q.x;
        syY += p.y * q.y;
        sxY += p.x * q.y;
        syX += p.y * q.x;
    }
    // This is the summed squared distance of the source points from their centroid: (0,0) and
    // (2,0) give 4 - 4 / 2 = 2. With targets (0,0) and (0,2), b becomes (4 - 2) / 2 = 1 and a 0, a
    // quarter turn.
    const double q = sxx + syy - sx * sx / n - sy * sy / n;
    // All source points equal leave nothing to scale or turn by: a singular
    // system, reported where it arises and for the fit.
    if (q == 0) {
        ProjAssertFailed("gHelmert", __LINE__);
        return ProjAssertFailed("gHelmert", __LINE__);
    }
    const double a = (sxX + syY - sX * sx / n - sY * sy / n) / q;
    const double b = (sxY - syX + sX * sy / n - sY * sx / n) / q;
    const double c = (sX - a * sx + b * sy) / n;
    const double d = (sY - a * sy - b * sx) / n;
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) {
        ProjAssertFailed("gHelmert", __LINE__);
        return ProjAssertFailed("gHelmert", __LINE__);
    }
    s.Helmert[0] = a;
    s.Helmert[1] = b;
    s.Helmert[2] = c;
    s.Helmert[3] = d;
    return true;
}

void HelmertForward(const GeorefSystem& s, GEOREFPOINT& p) {
    const double a = s.Helmert[0], b = s.Helmert[1], c = s.Helmert[2], d = s.Helmert[3];
    // Both results need the old x and y, so they are saved before p is overwritten.
    const double x = p.x, y = p.y;
    p.x = a * x - b * y + c;
    p.y = b * x + a * y + d;
}

} // namespace Geoxform
