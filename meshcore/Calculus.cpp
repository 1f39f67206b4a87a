// Grid calculus by finite differences over 3 x 3 (and, for the biharmonic
// operator, 5-point cross) stencils, and the cumulative volume.
#include <meshcore/Calculus.h>

#include "CalculusCommon.h"
#include "Utility.h"

#include <cfloat>
#include <cmath>

namespace grd {

// Three nodes each way leave at least one interior node for a 3 x 3 stencil, and increasing limits
// keep the spacings above zero. The two grids must be separate, because Local() blanks the border
// of the output before it reads the input.
CGridCalculus::CGridCalculus(CGrid& input, CGrid& output) : input_(input), output_(output) {
    GRD_ASSERT(input.GetNCol() >= 3 && input.GetNRow() >= 3);
    GRD_ASSERT(output.GetNRow() == input.GetNRow() && output.GetNCol() == input.GetNCol());
    GRD_ASSERT(input.GetXMin() < input.GetXMax() && input.GetYMin() < input.GetYMax());
    GRD_ASSERT(input.GetData() != nullptr && output.GetData() != nullptr);
}

// The differences at one node: z[1..9] the 3 x 3 block (z[5] the centre,
// z[2] the row below, z[8] the row above), the four far cross nodes, and the
// derivatives made from them.
struct CGridCalculus::Differences {
    // z[0] is filler, so that the indices run from 1 to 9.
    double z[10];
    // Filled in only for kBlock13; they stay 0 for the other stencils.
    double left2, right2, down2, up2;
    double dx, dy;
    double p, q, zxx, zyy, zxy;
};

namespace {

// Stencils: which nodes must be non-blank.
enum Stencil { kCross4 = 4, kCross5 = 5, kBlock9 = 9, kBlock13 = 13 };

// Row by row from below: the node at r - 1, c goes to index 0 * 3 + 1 + 1 = 2 and the centre to 5.
// The caller must keep r and c at least one node away from the edge.
void Gather(const CGrid& g, int r, int c, double z[10]) {
    z[0] = 0;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            z[(i + 1) * 3 + (j + 1) + 1] = g.GetNode(r + i, c + j);
}

// Each larger stencil adds nodes to the test of the smaller ones. kCross4 leaves out the centre,
// as p and q do not use it, so a node that is blank itself can still get a slope from its four
// neighbours.
bool StencilBlank(const CGrid& g, int r, int c, int stencil, const double z[10]) {
    const double b = g.GetBlankVal();
    if (z[2] >= b || z[4] >= b || z[6] >= b || z[8] >= b)
        return true;
    if (stencil >= kCross5 && z[5] >= b)
        return true;
    if (stencil >= kBlock9 && (z[1] >= b || z[3] >= b || z[7] >= b || z[9] >= b))
        return true;
    if (stencil == kBlock13 && (g.GetNode(r, c - 2) >= b || g.GetNode(r, c + 2) >= b ||
                                g.GetNode(r - 2, c) >= b || g.GetNode(r + 2, c) >= b))
        return true;
    return false;
}

double Radians(double angle) {
    return M_PI * angle * 0.005555555555555556;
}

} // namespace

// The loop behind all the operators except the integrated volume. It blanks the border, gathers
// the differences at each inner node and lets value() turn them into a result; value() returns
// false for a node that has none, which is then blanked. The parameter is handed through
// unchanged, as the callbacks capture nothing.
bool CGridCalculus::Local(const char* caption, int stencil, ValueFunction value, double parameter) {
    CProgress progress(caption, 3);
    const int nRow = input_.GetNRow(), nCol = input_.GetNCol();
    // The far nodes of kBlock13 lie two steps away. A grid with fewer than five rows or columns
    // therefore comes out all blank for that stencil.
    const int border = stencil == kBlock13 ? 2 : 1;
    const double blank = input_.GetBlankVal();
    for (int r = 0; r < nRow; ++r)
        for (int c = 0; c < nCol; ++c)
            if (r < border || r >= nRow - border || c < border || c >= nCol - border)
                output_.SetNode(r, c, blank);

    Differences d{};
    d.dx = (input_.GetXMax() - input_.GetXMin()) / (nCol - 1);
    d.dy = (input_.GetYMax() - input_.GetYMin()) / (nRow - 1);
    ZRange range;
    for (int r = border; r < nRow - border; ++r) {
        // Stopping here leaves the output partly written and its limits not yet updated.
        if (!progress.SetProgress(r, nRow))
            return false;
        for (int c = border; c < nCol - border; ++c) {
            Gather(input_, r, c, d.z);
            if (StencilBlank(input_, r, c, stencil, d.z)) {
                output_.SetNode(r, c, blank);
                continue;
            }
            const double* z = d.z;
            // Central differences span two cells: neighbours of 10 and 14 at a spacing of 2 give a
            // slope of 4 / 4 = 1.
            d.p = (z[6] - z[4]) / (2 * d.dx);
            d.q = (z[8] - z[2]) / (2 * d.dy);
            d.zxx = (z[4] - 2 * z[5] + z[6]) / (d.dx * d.dx);
            d.zyy = (z[2] - 2 * z[5] + z[8]) / (d.dy * d.dy);
            d.zxy = (z[9] - z[7] - z[3] + z[1]) / (4 * d.dx * d.dy);
            if (stencil == kBlock13) {
                d.left2 = input_.GetNode(r, c - 2);
                d.right2 = input_.GetNode(r, c + 2);
                d.down2 = input_.GetNode(r - 2, c);
                d.up2 = input_.GetNode(r + 2, c);
            }
            double v = 0;
            // StoreDerived() also widens the range, so blanked nodes do not affect the z limits.
            output_.SetNode(r, c, value(d, parameter, v) ? StoreDerived(v, blank, range) : blank);
        }
    }
    // If no value entered the range, lo is still DBL_MAX and hi -DBL_MAX.
    FinishLimits(range.lo, range.hi);
    return true;
}

void CGridCalculus::FinishLimits(double zMin, double zMax) {
    output_.SetXMin(input_.GetXMin());
    output_.SetXMax(input_.GetXMax());
    output_.SetYMin(input_.GetYMin());
    output_.SetYMax(input_.GetYMax());
    output_.SetZMin(zMin);
    output_.SetZMax(zMax);
}

bool CGridCalculus::ComputeTerrainSlope() {
    return Local(
        "地形倾斜", kCross4,
        [](const Differences& d, double, double& v) {
            // Degrees from the horizontal: p = 1 and q = 0 give 45.
            v = std::atan(std::hypot(d.p, d.q)) * 180.0 / M_PI;
            return true;
        },
        0);
}

bool CGridCalculus::ComputeTerrainAspect(double minGradient) {
    return Local(
        "地形方位", kCross4,
        [](const Differences& d, double minG, double& v) {
            // Too flat a node has no meaningful direction and is blanked. A minGradient of 0
            // blanks nothing here.
            if (std::hypot(d.p, d.q) < minG)
                return false;
            // The compass direction, clockwise from +y, in which the surface falls.
            double a = 270.0 - std::atan2(d.q, d.p) * 180.0 / M_PI;
            // With p = q = -1 the surface falls toward +x and +y: 270 + 135 = 405 wraps to 45.
            // Exactly 360 is left as it is.
            if (a < 0)
                a += 360.0;
            else if (a > 360.0)
                a -= 360.0;
            v = a;
            return true;
        },
        minGradient);
}

bool CGridCalculus::ComputeProfileCurvature(double minGradient) {
    return Local(
        "剖面曲率", kBlock9,
        [](const Differences& d, double minG, double& v) {
            if (std::hypot(d.p, d.q) < minG)
                return false;
            const double p2 = d.p * d.p, q2 = d.q * d.q;
            // The second derivative along the gradient, corrected for steepness. For q = 0 it
            // reduces to zxx / (1 + p2)^1.5. If minGradient is 0, a flat node gives 0/0, which
            // StoreDerived() stores as 0.
            v = (d.zxx * p2 + 2 * d.zxy * d.p * d.q + d.zyy * q2) / ((p2 + q2) * std::pow(1 + p2 + q2, 1.5));
            return true;
        },
        minGradient);
}

bool CGridCalculus::ComputePlanCurvature(double minGradient) {
    return Local(
        "平面曲率", kBlock9,
        [](const Differences& d, double minG, double& v) {
            if (std::hypot(d.p, d.q) < minG)
                return false;
            const double p2 = d.p * d.p, q2 = d.q * d.q;
            // The bending across the gradient, measured in the horizontal plane: for q = 0 it is
            // zyy / |p|, which grows without bound as the surface flattens. A larger minGradient
            // cuts off such nodes.
            v = (d.zxx * q2 - 2 * d.zxy * d.p * d.q + d.zyy * p2) / std::pow(p2 + q2, 1.5);
            return true;
        },
        minGradient);
}

bool CGridCalculus::ComputeTangentialCurvature(double minGradient) {
    return Local(
        "切线曲率", kBlock9,
        [](const Differences& d, double minG, double& v) {
            if (std::hypot(d.p, d.q) < minG)
                return false;
            const double p2 = d.p * d.p, q2 = d.q * d.q;
            // Same numerator as the plan curvature, but for q = 0 the result is zyy / sqrt(1 +
            // p2), so it does not blow up on gentle slopes. It equals the plan curvature times the
            // sine of the slope angle.
            v = (d.zxx * q2 - 2 * d.zxy * d.p * d.q + d.zyy * p2) / ((p2 + q2) * std::sqrt(1 + p2 + q2));
            return true;
        },
        minGradient);
}

namespace {

// The angle t runs counterclockwise from +x, unlike the terrain aspect: 0 gives p and a quarter
// turn gives q.
double FirstAlong(double p, double q, double t) {
    return p * std::cos(t) + q * std::sin(t);
}

// The second derivative along t; the mixed term counts twice because zxy and zyx are equal.
double SecondAlong(double zxx, double zxy, double zyy, double t) {
    const double c = std::cos(t), s = std::sin(t);
    return zxx * c * c + 2 * zxy * s * c + zyy * s * s;
}

} // namespace

bool CGridCalculus::ComputeDirectionalFirstDerivative(double angle) {
    return Local(
        "Directional First Derivative", kCross4,
        [](const Differences& d, double a, double& v) {
            v = FirstAlong(d.p, d.q, Radians(a));
            return true;
        },
        angle);
}

bool CGridCalculus::ComputeDirectionalSecondDerivative(double angle) {
    return Local(
        "Directional Second Derivative", kBlock9,
        [](const Differences& d, double a, double& v) {
            v = SecondAlong(d.zxx, d.zxy, d.zyy, Radians(a));
            return true;
        },
        angle);
}

bool CGridCalculus::ComputeDirectionalCurvature(double angle) {
    return Local(
        "Directional Curvature", kBlock9,
        [](const Differences& d, double a, double& v) {
            const double t = Radians(a);
            const double d1 = FirstAlong(d.p, d.q, t);
            // The absolute value drops the sign, so ridges and hollows give the same curvature. d1
            // is the slope along the same direction, not the full gradient.
            v = std::fabs(SecondAlong(d.zxx, d.zxy, d.zyy, t)) / std::pow(1 + d1 * d1, 1.5);
            return true;
        },
        angle);
}

bool CGridCalculus::ComputeGradientOperator() {
    return Local(
        "Gradient", kCross4,
        [](const Differences& d, double, double& v) {
            // Rise over run, where ComputeTerrainSlope() gives the same steepness in degrees.
            v = std::hypot(d.p, d.q);
            return true;
        },
        0);
}

bool CGridCalculus::ComputeLaplacianOperator() {
    // Both second differences use the centre value, hence kCross5 and not kCross4.
    return Local(
        "Laplacian", kCross5,
        [](const Differences& d, double, double& v) {
            v = d.zxx + d.zyy;
            return true;
        },
        0);
}

bool CGridCalculus::ComputeBiharmonicOperator() {
    return Local(
        "Biharmonic", kBlock13,
        [](const Differences& d, double, double& v) {
            const double* z = d.z;
            const double dx2 = d.dx * d.dx, dy2 = d.dy * d.dy;
            // The weights 1, -4, 6, -4, 1 are the second difference applied twice, which is why
            // this operator reaches two nodes out.
            const double zxxxx = (d.left2 - 4 * z[4] + 6 * z[5] - 4 * z[6] + d.right2) / (dx2 * dx2);
            const double zyyyy = (d.down2 - 4 * z[2] + 6 * z[5] - 4 * z[8] + d.up2) / (dy2 * dy2);
            // The second difference in x of the second differences in y, over the whole 3 x 3
            // block; the weights add up to 0, so a constant grid gives 0.
            const double zxxyy =
                (z[7] - 2 * z[8] + z[9] - 2 * z[4] + 4 * z[5] - 2 * z[6] + z[1] - 2 * z[2] + z[3]) /
                (dx2 * dy2);
            v = zxxxx + 2 * zxxyy + zyyyy;
            return true;
        },
        0);
}

// Each node receives the volume over the cells below and to the left of it, so the last node holds
// the total.
bool CGridCalculus::ComputeIntegratedVolume() {
    CProgress progress("Integrated Volume", 3);
    const int nRow = input_.GetNRow(), nCol = input_.GetNCol();
    const double blank = input_.GetBlankVal();
    const double dx = (input_.GetXMax() - input_.GetXMin()) / (nCol - 1);
    const double dy = (input_.GetYMax() - input_.GetYMin()) / (nRow - 1);
    // The first row and column have no cells before them; their zeros start the running sums.
    for (int c = 0; c < nCol; ++c)
        output_.SetNode(0, c, 0.0);
    for (int r = 0; r < nRow; ++r)
        output_.SetNode(r, 0, 0.0);
    ZRange range;
    // Rows and columns must be visited in rising order, since each node builds on three output
    // nodes already written.
    for (int r = 1; r < nRow; ++r) {
        if (!progress.SetProgress(r, nRow))
            return false;
        for (int c = 1; c < nCol; ++c) {
            const double a = input_.GetNode(r, c), b = input_.GetNode(r, c - 1);
            const double e = input_.GetNode(r - 1, c), f = input_.GetNode(r - 1, c - 1);
            const bool cellOk = a < blank && b < blank && e < blank && f < blank;
            // Mean corner height times cell area: corners 1, 2, 3 and 4 with unit spacing give
            // 2.5.
            const double cell = cellOk ? (a + b + e + f) * dx * dy * 0.25 : blank;
            const double left = output_.GetNode(r, c - 1), down = output_.GetNode(r - 1, c);
            // Both down and left include the volume up to the diagonal node, so it is subtracted
            // once: down 5, left 4, diag 2 and a cell of 3 give 10.
            const double diag = output_.GetNode(r - 1, c - 1);
            // A blank cell blanks every node above and to the right of it.
            if (cell < blank && left < blank && down < blank && diag < blank)
                output_.SetNode(r, c, StoreDerived(down + left - diag + cell, blank, range));
            else
                output_.SetNode(r, c, blank);
        }
    }
    FinishLimits(range.lo, range.hi);
    return true;
}

} // namespace grd
