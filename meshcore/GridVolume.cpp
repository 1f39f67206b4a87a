/*
 * Computes the volume and the areas between two surfaces, each a grid or a constant level, and
 * prints them as a report. Compute forms upper minus lower row by row and feeds it to two kinds of
 * estimate: three weighted sums over the nodes, and a split of each cell into two triangles whose
 * parts above and below zero are added up apart. The differences overwrite the lower grid, or the
 * upper one when there is no lower, so a caller who still needs those nodes must keep a copy.
 * GetResults and GenerateReport return false until a Compute has run to its end.
 */
#include <meshcore/GridVolume.h>

#include <meshcore/GrdReport.h>
#include <meshcore/Grid.h>

#include "GridVolumeParts.h"
#include "Utility.h"

#include <cmath>
#include <vector>

namespace grd {

namespace {

using WeightRule = void (*)(std::vector<double>& weights, double& factor, double h, int n);

// A null grid stands for a level surface, and only then is level printed.
void ReportSurface(CGrdReport& report, const CGrid* grid, double level) {
    if (grid == nullptr) {
        report.Printf("等级表面定义为 Z = %.14G          \n", level);
        return;
    }
    report.Printf("网格文件名称 :  \t%s\n", grid->GetFileName());
    report.Printf("网格尺寸 : \t%d 行 x %d 列       \n", grid->GetNRow(), grid->GetNCol());
    report.Write("\n");
    report.Printf("X 最小值 :\t%.14G\n", grid->GetXMin());
    report.Printf("X 最大值 :\t%.14G\n", grid->GetXMax());
    report.Printf("X 间距   :\t%.14G\n", CGrid::Spacing(grid->GetXMin(), grid->GetXMax(), grid->GetNCol()));
    report.Write("\n");
    report.Printf("Y 最小值 :\t%.14G\n", grid->GetYMin());
    report.Printf("Y 最大值 :\t%.14G\n", grid->GetYMax());
    report.Printf("Y 间距   :\t%.14G\n", CGrid::Spacing(grid->GetYMin(), grid->GetYMax(), grid->GetNRow()));
    report.Write("\n");
    report.Printf("Z 最小值 :\t%.14G\n", grid->GetZMin());
    report.Printf("Z 最大值 :\t%.14G\n", grid->GetZMax());
}

// The area of a sloping triangle divided by its plane area, from the height steps dz1 and dz2
// along the two grid directions. A step of 3 over a distance of 4, level the other way and with
// zScale 1, gives sqrt(1 + 9/16) = 1.25.
double SurfaceFactor(double zScale, double dz1, double d1, double dz2, double d2) {
    return std::sqrt(1 + zScale * zScale * dz1 * dz1 / (d1 * d1) + zScale * zScale * dz2 * dz2 / (d2 * d2));
}

} // namespace

// The three rules share one form: the integral is factor times the weighted sum of n values at
// spacing h. They need n of at least 1. Here 4 nodes get 1, 2, 2, 1 times h / 2, which adds up to
// the length 3h.
void TrapezoidWeights(std::vector<double>& w, double& factor, double h, int n) {
    w.assign(static_cast<size_t>(n), 2.0);
    w.front() = 1;
    w.back() = 1;
    factor = h * 0.5;
}

void SimpsonWeights(std::vector<double>& w, double& factor, double h, int n) {
    w.assign(static_cast<size_t>(n), 0.0);
    for (int k = 1; k < n - 1; ++k)
        w[static_cast<size_t>(k)] = k % 2 == 1 ? 4 : 2;
    w[0] = 1;
    // An odd n means an even number of intervals, which Simpson's pairs fill completely: 1, 4, 2,
    // 4, 1 for 5 nodes.
    if (n % 2 == 1) {
        w[static_cast<size_t>(n - 1)] = 1;
    } else if (n == 2) {
        w[0] = w[1] = 1.5;
    } else {
        // Simpson on every interval but the last, a trapezoid on the last.
        w[static_cast<size_t>(n - 2)] = 2.5;
        // In units of h / 3 a trapezoid weighs 1.5 at each end; the node before the last adds this
        // to its closing Simpson weight of 1. Four nodes get 1, 4, 2.5, 1.5, whose sum 9 times h /
        // 3 is 3h.
        w[static_cast<size_t>(n - 1)] = 1.5;
    }
    factor = h * 0.3333333333333333;
}

void Simpson38Weights(std::vector<double>& w, double& factor, double h, int n) {
    w.assign(static_cast<size_t>(n), 3.0);
    for (int k = 3; k < n; k += 3)
        w[static_cast<size_t>(k)] = 2;
    w[0] = 1;
    // The last node reached by whole groups of three intervals. Its weight is 1 as the end of a
    // group; with m = 0 there is no group, so the 1 set at node 0 is taken back and only the
    // remainder below counts.
    const int m = (n - 1) / 3 * 3;
    w[static_cast<size_t>(m)] = m > 0 ? 1 : 0;
    // One interval is left over and gets a trapezoid: 4/3 times 3/8 is 1/2. For 5 nodes the
    // weights are 1, 3, 3, 7/3, 4/3, adding up to 4h.
    if (m == n - 2) {
        w[static_cast<size_t>(m)] += 1.3333333333333333;
        w[static_cast<size_t>(n - 1)] = 1.3333333333333333;
    } else if (m == n - 3) {
        // Two intervals are left over and get Simpson's rule: 8/9 and 32/9 times 3/8 are 1/3 and
        // 4/3.
        w[static_cast<size_t>(m)] += 0.8888888888888888;
        w[static_cast<size_t>(n - 2)] = 3.5555555555555554;
        w[static_cast<size_t>(n - 1)] = 0.8888888888888888;
    }
    factor = h * 0.375;
}

// Takes p and q not negative, r not positive, and p - r and q - r above 0. The zero line cuts the
// edge from p to r at the fraction t1 and the edge from r to q at t2. As the surface is a plane,
// each part's volume is its area times the height at its centroid. For 1, 1, -1 the areas are
// 0.375 and 0.125 and the volumes 0.2083 and 0.0417, whose difference is the whole triangle's 1/6.
TriangleVolume TwoPositiveParts(double p, double q, double r) {
    TriangleVolume t{};
    const double t1 = p / (p - r), t2 = -r / (q - r), s = 1 - t2;
    const double A = (t2 * t1 + s) * 0.5;
    t.positiveArea = A;
    t.negativeArea = 0.5 - A;
    const double m = (1 - t1) * t2, g = 1 - m;
    double V = 0;
    // With p = q = 0 the positive part shrinks to an edge and g is 0; the test avoids the division
    // and leaves the volume 0.
    if (A > 0 && g > 0) {
        const double G = 3 * g;
        const double u = (1 - m * t2) / G, w = (t2 * t1 * t1 + (t2 * t1 + s) * s) / G;
        V = (1 - u - w) * p + u * q + w * r;
    }
    t.positiveVolume = V * A;
    const double c = (t1 + 1 - 2 * s) / 3 + s;
    t.negativeVolume = -((1 - t2 / 3 - c) * p + (t2 / 3) * q + c * r) * (0.5 - A);
    return t;
}

// The counterpart with p on one side and q, r on the other; p - q and p - r must be above 0. The
// zero line cuts off a triangle at p with the fractions w and u of its two edges, so its area is w
// * u / 2. The remainder's centroid is the whole triangle's less that of the cut-off part.
TriangleVolume OnePositiveParts(double p, double q, double r) {
    TriangleVolume t{};
    const double u = p / (p - r), w = p / (p - q);
    const double A = w * u * 0.5, N = 0.5 - A;
    t.positiveArea = A;
    t.negativeArea = N;
    t.positiveVolume = ((1 - w / 3 - u / 3) * p + (w / 3) * q + (u / 3) * r) * A;
    // N is 0 when q and r are both 0, and then there is no negative part to divide by.
    if (N > 0) {
        const double a = (1 - w * w * u) / (6 * N), b = (1 - w * u * u) / (6 * N);
        t.negativeVolume = -((1 - a - b) * p + a * q + b * r) * N;
    }
    return t;
}

namespace {

// Undoes a change of sign: the cases with negated corners get their positive and negative parts
// back in the right places.
TriangleVolume Exchanged(TriangleVolume t) {
    return {t.negativeVolume, t.positiveVolume, t.negativeArea, t.positiveArea};
}

} // namespace

TriangleVolume TriangleParts(double za, double zb, double zc, double blank) {
    bool marked = false;
    for (double* z : {&za, &zb, &zc}) {
        if (*z >= blank) {
            *z = 0;
            marked = true;
        }
    }
    // One bit per corner that is not negative, with 0 counting as positive. The values 2, -1, 5
    // give 5, and TwoPositiveParts gets them as 2, 5, -1, with the odd one last.
    const int key = 4 * (za >= 0) + 2 * (zb >= 0) + (zc >= 0);
    TriangleVolume t{};
    switch (key) {
    case 7:
        t = {(za + zb + zc) / 6, 0, 0.5, 0};
        break;
    case 0:
        // The factor is negative because negative volumes are kept as positive amounts.
        t = {0, (za + zb + zc) * -0.16666666666666666, 0, 0.5};
        break;
    case 6:
        t = TwoPositiveParts(za, zb, zc);
        break;
    case 5:
        t = TwoPositiveParts(za, zc, zb);
        break;
    case 1:
        t = Exchanged(TwoPositiveParts(-za, -zb, -zc));
        break;
    case 2:
        t = Exchanged(TwoPositiveParts(-za, -zc, -zb));
        break;
    case 4:
        t = OnePositiveParts(za, zb, zc);
        break;
    default: // 3
        t = Exchanged(OnePositiveParts(-za, -zb, -zc));
        break;
    }
    if (marked)
        t.positiveArea = t.negativeArea = 0;
    return t;
}

// The grids are kept as pointers, so they must live through Compute and GenerateReport. A null one
// makes its surface the constant level.
CGridVolume::CGridVolume(CGrid* upper, double upperLevel, CGrid* lower, double lowerLevel, double zScale)
    : computed(false), upperGrid(upper), lowerGrid(lower), upperLevel(upperLevel),
      lowerLevel(lowerLevel), results{}, zScale(zScale) {}

bool CGridVolume::Compute() {
    GRD_ASSERT(upperGrid != nullptr || lowerGrid != nullptr);
    for (CGrid* g : {upperGrid, lowerGrid}) {
        if (g == nullptr)
            continue;
        if (!g->Validate(56))
            return false;
        GRD_ASSERT(g->GetData() != nullptr);
    }
    if (upperGrid != nullptr && lowerGrid != nullptr)
        GRD_ASSERT(upperGrid->GetNRow() == lowerGrid->GetNRow() &&
                   upperGrid->GetNCol() == lowerGrid->GetNCol());
    // This grid receives the differences and supplies the size, spacing and blank value for the
    // whole run.
    CGrid& ref = lowerGrid != nullptr ? *lowerGrid : *upperGrid;
    const int nRow = ref.GetNRow(), nCol = ref.GetNCol();
    const double dx = ref.GetXSize(), dy = ref.GetYSize();
    const double blank = ref.GetBlankVal();

    const WeightRule rules[3] = {TrapezoidWeights, SimpsonWeights, Simpson38Weights};
    std::vector<double> colWeights[3], rowWeights[3];
    double hx[3], hy[3];
    for (int k = 0; k < 3; ++k) {
        rules[k](colWeights[k], hx[k], dx, nCol);
        rules[k](rowWeights[k], hy[k], dy, nRow);
    }
    for (double& r : results)
        r = 0;
    CProgress progress("Calculating...", 3, 300);
    std::vector<double> previous(static_cast<size_t>(nCol)), current(static_cast<size_t>(nCol));
    for (int j = 0; j < nRow; ++j) {
        // On a cancel the rows before j have already been replaced by differences.
        if (!progress.SetProgress(j, nRow))
            return false;
        for (int i = 0; i < nCol; ++i) {
            double u = upperLevel, l = lowerLevel;
            bool blanked = false;
            if (upperGrid != nullptr)
                blanked |= !upperGrid->GetNode(j, i, u);
            if (lowerGrid != nullptr)
                blanked |= !lowerGrid->GetNode(j, i, l);
            // Both nodes are read before this one is overwritten. A blank in either surface makes
            // the difference blank.
            const double d = blanked ? blank : u - l;
            ref.SetNode(j, i, d);
            current[static_cast<size_t>(i)] = d;
        }
        for (int k = 0; k < 3; ++k) {
            // Blank nodes are left out of the sum, which counts them as a difference of 0.
            double sum = 0;
            for (int i = 0; i < nCol; ++i)
                if (current[static_cast<size_t>(i)] < blank)
                    sum += current[static_cast<size_t>(i)] * colWeights[k][static_cast<size_t>(i)];
            results[k] += sum * rowWeights[k][static_cast<size_t>(j)];
        }
        if (j >= 1) {
            for (int i = 1; i < nCol; ++i) {
                const double a = previous[size_t(i - 1)], b = previous[size_t(i)], c = current[size_t(i - 1)],
                             e = current[size_t(i)];
                // The cell is cut along the diagonal from b to c, so a blank there spoils both
                // triangles, while a blank at a or e spoils only its own half. Areas are counted
                // in cells until the scaling after the loop.
                if (b >= blank || c >= blank) {
                    results[kBlankedArea] += 1;
                } else {
                    if (a >= blank) {
                        results[kBlankedArea] += 0.5;
                    } else {
                        TriangleVolume t = TriangleParts(a, b, c, blank);
                        const double s = SurfaceFactor(zScale, b - a, dx, c - a, dy);
                        results[kPositiveSurface] += s * t.positiveArea;
                        results[kNegativeSurface] += s * t.negativeArea;
                    }
                    if (e >= blank) {
                        results[kBlankedArea] += 0.5;
                    } else {
                        TriangleVolume t = TriangleParts(e, c, b, blank);
                        const double s = SurfaceFactor(zScale, e - c, dx, e - b, dy);
                        results[kPositiveSurface] += s * t.positiveArea;
                        results[kNegativeSurface] += s * t.negativeArea;
                    }
                }
                // Done for blank cells too: a blank corner counts as height 0 in the volume, and
                // TriangleParts gives such a triangle no plane area, so nothing is counted twice
                // with kBlankedArea.
                TriangleVolume lower = TriangleParts(a, b, c, blank), upper = TriangleParts(e, c, b, blank);
                results[kPositiveVolume] += lower.positiveVolume + upper.positiveVolume;
                results[kNegativeVolume] += lower.negativeVolume + upper.negativeVolume;
                results[kPositiveArea] += lower.positiveArea + upper.positiveArea;
                results[kNegativeArea] += lower.negativeArea + upper.negativeArea;
            }
        }
        // The current row becomes the lower edge of the next row of cells.
        previous.swap(current);
    }
    // These loops depend on the order of the result indices: the three rules at 0 to 2, the
    // volumes up to kNegativeVolume, then the areas. The surface areas already contain zScale
    // through SurfaceFactor, so the last loop must stop before them.
    for (int k = 0; k < 3; ++k)
        results[k] *= hx[k] * hy[k];
    for (int k = kPositiveVolume; k <= kBlankedArea; ++k)
        results[k] *= dx * dy;
    for (int k = 0; k <= kNegativeVolume; ++k)
        results[k] *= zScale;
    computed = true;
    return true;
}

// out must have room for kResultCount values; it is left untouched when the call returns false.
bool CGridVolume::GetResults(double* const out) const {
    if (!computed)
        return false;
    for (int k = 0; k < kResultCount; ++k)
        out[k] = results[k];
    return true;
}

bool CGridVolume::GenerateReport(CGrdReport& report) const {
    if (!computed)
        return false;
    const double* r = results;
    report.SetColor(0);
    report.SetTabSpacing(23, 18, 10);
    report.Heading(2, "-= 上表面 =- ");
    report.Write("\n");
    ReportSurface(report, upperGrid, upperLevel);
    report.Write("\n\n");
    report.Heading(2, "-= 下表面 =- ");
    report.Write("\n");
    ReportSurface(report, lowerGrid, lowerLevel);
    report.Write("\n\n");
    report.Heading(2, "体积...");
    report.Write("\n");
    report.Printf("Z 比例系数 : \t  %.14G\n", zScale);
    report.Write("\n");
    report.Heading(3, "按下列方法的体积:");
    report.Write("\n");
    report.Printf("梯形规则 : \t %.14G     \n", r[kTrapezoid]);
    report.Printf("辛普森规则 : \t %.14G \n", r[kSimpson]);
    report.Printf("辛普森 3/8 规则 : \t %.14G\n", r[kSimpson38]);
    report.Write("\n");
    report.Heading(3, "挖方和填方体积 ...");
    report.Write("\n");
    report.Printf("正体积 [挖方] : \t %.14G     \n", r[kPositiveVolume]);
    report.Printf("负体积 [填方] : \t %.14G      \n", r[kNegativeVolume]);
    // Both parts are stored as positive amounts, so the net is their difference.
    report.Printf("净体积 [挖方 - 填方] :\t%.14G\n", r[kPositiveVolume] - r[kNegativeVolume]);
    report.Write("\n\n");
    report.Heading(2, "面积 ");
    report.Write("\n");
    report.Heading(3, "平面面积 ...");
    report.Write("\n");
    report.Printf("正平面面积 [挖方] : \t %.14G       \n", r[kPositiveArea]);
    report.Printf("负平面面积 [填方] : \t %.14G        \n", r[kNegativeArea]);
    report.Printf("空白平面面积 : \t %.14G     \n", r[kBlankedArea]);
    report.Printf("总平面面积 :\t %.14G      \n", r[kPositiveArea] + r[kNegativeArea] + r[kBlankedArea]);
    report.Write("\n");
    report.Heading(3, "表面面积 ....");
    report.Write("\n");
    report.Printf("正表面面积 [挖方] : \t %.14G        \n", r[kPositiveSurface]);
    report.Printf("负表面面积 [填方] : \t %.14G         \n", r[kNegativeSurface]);
    return true;
}

} // namespace grd
