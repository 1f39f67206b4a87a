// The correlogram and the periodogram of a grid. Both are the sums over node
// pairs (or nodes) that their definitions give, computed by discrete Fourier
// transforms: the autocovariance of every lag from a zero-padded transform,
// the power of every frequency from the grid's own 2-D transform.
#include <meshcore/Calculus.h>

#include "CalculusCommon.h"
#include "Fft.h"
#include "Utility.h"

#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

namespace grd {

namespace {

// The deviations from the mean of the non-blank nodes (0 at blank nodes),
// the mask of non-blank nodes, and their count.
struct Deviations {
    std::vector<double> d;
    std::vector<double> mask;
    size_t count = 0;
};

Deviations Deviate(const CGrid& g) {
    const size_t n = static_cast<size_t>(g.GetNRow()) * g.GetNCol();
    const double* z = g.GetData();
    const double blank = g.GetBlankVal();
    Deviations out;
    // Sums about the first value, so a constant grid has a mean equal to its
    // value and deviations of exactly 0.
    double first = 0, sum = 0;
    for (size_t k = 0; k < n; ++k)
        if (z[k] < blank) {
            if (out.count++ == 0)
                first = z[k];
            sum += z[k] - first;
        }
    if (out.count == 0)
        return out;
    const double mean = first + sum / static_cast<double>(out.count);
    out.d.assign(n, 0.0);
    out.mask.assign(n, 0.0);
    for (size_t k = 0; k < n; ++k)
        if (z[k] < blank) {
            out.d[k] = z[k] - mean;
            out.mask[k] = 1.0;
        }
    return out;
}

// The products summed over every pair of nodes (r, c), (r + a, c + b) for
// |a| < rows, |b| < cols, in a padded array: lag (a, b) at row a mod pr,
// column b mod pc.
struct Autocorrelation {
    std::vector<Complex> sums;
    size_t pr = 0, pc = 0;
    double At(int a, int b) const {
        size_t i = a < 0 ? pr - static_cast<size_t>(-a) : static_cast<size_t>(a);
        size_t j = b < 0 ? pc - static_cast<size_t>(-b) : static_cast<size_t>(b);
        return sums[i * pc + j].real();
    }
};

Autocorrelation Autocorrelate(const std::vector<double>& v, int rows, int cols) {
    Autocorrelation out;
    // Padding to at least 2n - 1 keeps the circular sums from wrapping.
    out.pr = SmoothLength(2 * static_cast<size_t>(rows) - 1);
    out.pc = SmoothLength(2 * static_cast<size_t>(cols) - 1);
    out.sums.assign(out.pr * out.pc, Complex(0, 0));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            out.sums[static_cast<size_t>(r) * out.pc + c] = v[static_cast<size_t>(r) * cols + c];
    Dft2(out.sums, out.pr, out.pc, false);
    const double scale = 1.0 / static_cast<double>(out.pr * out.pc);
    for (Complex& x : out.sums)
        x = std::norm(x) * scale;
    Dft2(out.sums, out.pr, out.pc, true);
    return out;
}

// The layout both outputs share: row i and column j stand for lag (or
// frequency) i - hr, j - hc.
struct Layout {
    int nRow, nCol, hr, hc;
    explicit Layout(const CGrid& g)
        : nRow(g.GetNRow()), nCol(g.GetNCol()), hr((nRow - 1) / 2), hc((nCol - 1) / 2) {}
};

// Fills the left half from the right by central symmetry, blanks the row and
// column outside the symmetric range, and returns the range of what is left.
ZRange Complete(CGrid& out, const Layout& L, double blank) {
    for (int i = 0; i <= 2 * L.hr; ++i)
        for (int t = 1; t <= L.hc; ++t)
            out.SetNode(2 * L.hr - i, L.hc - t, out.GetNode(i, L.hc + t));
    if (L.nRow % 2 == 0)
        for (int c = 0; c < L.nCol; ++c)
            out.SetNode(L.nRow - 1, c, blank);
    if (L.nCol % 2 == 0)
        for (int r = 0; r < L.nRow; ++r)
            out.SetNode(r, L.nCol - 1, blank);
    ZRange range;
    for (int r = 0; r < L.nRow; ++r)
        for (int c = 0; c < L.nCol; ++c)
            if (out.GetNode(r, c) < blank)
                range.Add(out.GetNode(r, c));
    return range;
}

void SetLimits(CGrid& out, double xMin, double xMax, double yMin, double yMax, const ZRange& range) {
    out.SetXMin(xMin);
    out.SetXMax(xMax);
    out.SetYMin(yMin);
    out.SetYMax(yMax);
    out.SetZMin(range.lo);
    out.SetZMax(range.hi);
}

// Stores by the rule for derived nodes without keeping a range.
double Store(double v, double blank) {
    ZRange unused;
    return StoreDerived(v, blank, unused);
}

// Polls the host as the row-by-row sums would: at every tenth column of the right half.
bool Poll(CProgress& progress, int i, int j, int nRow) {
    return j % 10 != 0 || progress.SetProgress(i, nRow);
}

} // namespace

bool CGridCalculus::ComputeGridCorrelogram() {
    CProgress progress("Correlogram", 3);
    const Layout L(input_);
    const double blank = input_.GetBlankVal();
    try {
        Deviations dev = Deviate(input_);
        if (dev.count == 0)
            return false;
        const Autocorrelation sums = Autocorrelate(dev.d, L.nRow, L.nCol);
        // Pairs are counted only where blanks could leave a lag without one.
        Autocorrelation pairs;
        const bool blanks = dev.count < dev.mask.size();
        if (blanks)
            pairs = Autocorrelate(dev.mask, L.nRow, L.nCol);
        dev = Deviations();

        for (int i = 0; i < L.nRow; ++i)
            for (int j = L.hc; j < L.nCol; ++j) {
                if (!Poll(progress, i, j, L.nRow))
                    return false;
                const int a = i - L.hr, b = j - L.hc;
                const bool none = blanks && pairs.At(a, b) < 0.5;
                output_.SetNode(i, j, none ? blank : Store(sums.At(a, b), blank));
            }
    } catch (const std::bad_alloc&) {
        GRD_THROW_ERROR(kErrNoMemory);
    }

    const double c0 = output_.GetNode(L.hr, L.hc);
    if (!(c0 > DBL_MIN) || !(c0 < blank))
        return false;
    for (int i = 0; i < L.nRow; ++i)
        for (int j = L.hc; j < L.nCol; ++j)
            if (output_.GetNode(i, j) < blank)
                output_.SetNode(i, j, output_.GetNode(i, j) / c0);

    const ZRange range = Complete(output_, L, blank);
    const double dx = (input_.GetXMax() - input_.GetXMin()) / (L.nCol - 1);
    const double dy = (input_.GetYMax() - input_.GetYMin()) / (L.nRow - 1);
    const double xMin = -L.hc * dx, yMin = -L.hr * dy;
    SetLimits(output_, xMin, xMin + (L.nCol - 1) * dx, yMin, yMin + (L.nRow - 1) * dy, range);
    return true;
}

bool CGridCalculus::ComputeGridPeriodogram() {
    CProgress progress("Periodogram", 3);
    const Layout L(input_);
    const double blank = input_.GetBlankVal();
    try {
        const Deviations dev = Deviate(input_);
        if (dev.count == 0)
            return false;
        std::vector<Complex> spectrum(dev.d.begin(), dev.d.end());
        Dft2(spectrum, static_cast<size_t>(L.nRow), static_cast<size_t>(L.nCol), false);
        // P = (C^2 + S^2) / (4 pi^2 N) with C - iS the transform at that frequency.
        const double n = static_cast<double>(L.nRow) * L.nCol;
        const double scale = 1.0 / (4.0 * M_PI * M_PI * n);
        for (int i = 0; i < L.nRow; ++i)
            for (int j = L.hc; j < L.nCol; ++j) {
                if (!Poll(progress, i, j, L.nRow))
                    return false;
                const int kr = (i - L.hr + L.nRow) % L.nRow, kc = (j - L.hc + L.nCol) % L.nCol;
                const double power = std::norm(spectrum[static_cast<size_t>(kr) * L.nCol + kc]) * scale;
                output_.SetNode(i, j, Store(power, blank));
            }
    } catch (const std::bad_alloc&) {
        GRD_THROW_ERROR(kErrNoMemory);
    }

    const ZRange range = Complete(output_, L, blank);
    const double dx = (input_.GetXMax() - input_.GetXMin()) / (L.nCol - 1);
    const double dy = (input_.GetYMax() - input_.GetYMin()) / (L.nRow - 1);
    const double wx = 2 * M_PI / (dx * (L.nCol - 1)), wy = 2 * M_PI / (dy * (L.nRow - 1));
    SetLimits(output_, -L.hc * wx, (L.nCol - 1 - L.hc) * wx, -L.hr * wy, (L.nRow - 1 - L.hr) * wy, range);
    return true;
}

} // namespace grd
