// Surface normals of a grid and its resampling by natural cubic splines.
#include <meshcore/GridOps.h>

#include "GridSpline.h"
#include "Utility.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace grd {

namespace {

constexpr double kSixth = 0.16666666666666666;
// The shorter constant of the offset terms; it differs from 1/6 in the ninth digit.
constexpr double kSixthShort = 0.16666667;
// Value's node test. Doubles just below 1 lie far wider apart than this, so 1 - u passes only when
// it is exactly 0.
constexpr double kTiny = 1.1754943508222875e-38;

} // namespace

// Cuts the line into runs of nodes without a blank and fits each run as a spline of its own, so no
// curve crosses a gap. Value needs at least one interval, hence n of 2 or more.
CSplineLine::CSplineLine(const double* y, int n, double blank) : intervals_(n > 1 ? n - 1 : 0) {
    auto isBlank = [&](int k) { return y[k] >= blank; };
    int k = 0;
    while (k < n) {
        if (isBlank(k)) {
            ++k;
            continue;
        }
        int end = k;
        while (end + 1 < n && !isBlank(end + 1))
            ++end;
        if (end > k)
            FitRun(y + k, end - k + 1, k);
        k = end + 1;
    }
    // Intervals that touch a blank node carry the marker on the blank side.
    for (int i = 0; i + 1 < n; ++i) {
        // C holds the left node's side and D the right's. The nodes 1, blank, 3 give {0, 0, 1,
        // kMarker} and {0, 0, kMarker, 3}.
        if (isBlank(i))
            intervals_[i] = {0, 0, kMarker, isBlank(i + 1) ? kMarker : y[i + 1]};
        else if (isBlank(i + 1))
            intervals_[i] = {0, 0, y[i], kMarker};
    }
}

// M holds the second derivatives at the m nodes, 0 at both ends. Inner nodes obey M[k-1] + 4 M[k]
// + M[k+1] = 6 (y[k-1] - 2 y[k] + y[k+1]), solved by elimination into a and b, then back
// substitution. Two nodes leave M at 0, a straight line. For y = 0, 1, 0 the code gets M[1] = -3
// and a value of 0.6875 at t = 0.5.
void CSplineLine::FitRun(const double* y, int m, int offset) {
    std::vector<double> M(m, 0.0);
    if (m > 2) {
        std::vector<double> a(m - 2), b(m - 2);
        a[0] = -0.25;
        b[0] = 1.5 * (y[2] - 2 * y[1] + y[0]);
        for (int k = 1; k <= m - 3; ++k) {
            // The last a would multiply M[m - 1], which is 0, so it is not set.
            if (k <= m - 4)
                a[k] = -1.0 / (a[k - 1] + 4);
            b[k] = (6 * (y[k + 2] - 2 * y[k + 1] + y[k]) - b[k - 1]) / (a[k - 1] + 4);
        }
        M[m - 2] = b[m - 3];
        for (int k = m - 3; k >= 1; --k)
            M[k] = a[k - 1] * M[k + 1] + b[k - 1];
    }
    // C and D take off what the cubic terms add at the nodes, so that A + C gives y[i] at u = 0,
    // to about 3.3e-9 times M[i] with the shorter constant.
    for (int i = 0; i + 1 < m; ++i)
        intervals_[offset + i] = {M[i] * kSixth, M[i + 1] * kSixth, y[i] - M[i] * kSixthShort,
                                  y[i + 1] - M[i + 1] * kSixthShort};
}

double CSplineLine::Value(double t) const {
    int last = static_cast<int>(intervals_.size()) - 1;
    // The last node has no interval to its right: with 5 nodes, t = 4 gives i = 3 and u = 1.
    // Positions outside the line extend the first or last interval.
    int i = t > 0 ? static_cast<int>(std::min(std::trunc(t), static_cast<double>(last))) : 0;
    const Interval& s = intervals_[i];
    double u = t - i;
    double w = 1 - u;
    if (s.C == kMarker)
        return std::fabs(w) < kTiny ? s.D : kMarker;
    if (s.D == kMarker)
        return std::fabs(u) < kTiny ? s.C : kMarker;
    return s.A * w * w * w + s.B * u * u * u + s.C * w + s.D * u;
}

// Slopes come from central differences, from one-sided ones when a neighbour does not take part,
// and are 0 when fewer than two of the three nodes do. The normal is (-dz/dx, -dz/dy, 1) at unit
// length: west 1, east 3, dx 1 and a level y direction give about (-0.707, 0, 0.707).
void CalcGridNormal(const CGrid& grid, int row, int col, bool skipBlanks, double substitute,
                    double normal[3]) {
    double dx = grid.GetXSize();
    double dy = grid.GetYSize();
    // A node takes part when it exists and, with skipBlanks, is not blank.
    auto take = [&](bool exists, int r, int c, double& z) {
        if (!exists)
            return false;
        z = grid.GetNode(r, c);
        if (!grid.IsBlanked(z))
            return true;
        if (skipBlanks)
            return false;
        z = substitute;
        return true;
    };
    double zc = 0, zn = 0, zs = 0, ze = 0, zw = 0;
    bool centre = take(true, row, col, zc);
    bool north = take(row < grid.GetNRow() - 1, row + 1, col, zn);
    bool south = take(row > 0, row - 1, col, zs);
    bool east = take(col < grid.GetNCol() - 1, row, col + 1, ze);
    bool west = take(col > 0, row, col - 1, zw);

    double nx = 0;
    if (west && east)
        nx = (zw - ze) / (2 * dx);
    else if (west && centre)
        nx = (zw - zc) / dx;
    else if (centre && east)
        nx = (zc - ze) / dx;
    double ny = 0;
    if (south && north)
        ny = (zs - zn) / (2 * dy);
    else if (south && centre)
        ny = (zs - zc) / dy;
    else if (centre && north)
        ny = (zc - zn) / dy;

    double length = std::sqrt(nx * nx + ny * ny + 1);
    normal[0] = nx / length;
    normal[1] = ny / length;
    normal[2] = 1 / length;
}

void CalcAllGridNormals(const CGrid& grid, bool skipBlanks, double substitute, float* normals) {
    for (int r = 0; r < grid.GetNRow(); ++r) {
        for (int c = 0; c < grid.GetNCol(); ++c) {
            double n[3];
            CalcGridNormal(grid, r, c, skipBlanks, substitute, n);
            for (int k = 0; k < 3; ++k)
                *normals++ = static_cast<float>(n[k]);
        }
    }
}

// Resamples each row to cols values, then each column to rows values. Input and output have to be
// two grids, since output is written while input rows are still to be read. A cancel returns false
// with output half filled.
bool SplineSmooth(const CGrid& input, CGrid& output, int rows, int cols) {
    if (!input.Validate(56))
        return false;
    GRD_ASSERT(input.GetData() != nullptr && rows >= 2 && cols >= 2);
    const int inRows = input.GetNRow();
    const int inCols = input.GetNCol();
    const double inBlank = input.GetBlankVal();

    // The row pass writes input-many rows, so the block holds at least that many.
    output.Allocate(std::max(rows, inRows), cols);
    output.SetXMin(input.GetXMin());
    output.SetXMax(input.GetXMax());
    output.SetYMin(input.GetYMin());
    output.SetYMax(input.GetYMax());
    const double outBlank = output.GetBlankVal();
    // Tiny values are stored as 0 and values past the blank value as blank.
    auto store = [&](int r, int c, double v) {
        // The marker is tested by itself because it may lie below outBlank.
        if (v == CSplineLine::kMarker || v > outBlank)
            v = outBlank;
        else if (std::fabs(v) < DBL_MIN)
            v = 0;
        output.SetNode(r, c, v);
    };

    CProgress progress("正在创建网格 ...", 3);
    const int total = (inRows + rows) * cols;
    int counter = 0;

    std::vector<double> line(std::max(inRows, inCols));
    for (int r = 0; r < inRows; ++r) {
        if (!progress.SetProgress(counter, total))
            return false;
        counter += cols;
        for (int c = 0; c < inCols; ++c)
            line[c] = input.GetNode(r, c);
        CSplineLine spline(line.data(), inCols, inBlank);
        // Multiplying before dividing puts the last column exactly on node inCols - 1. From 3
        // columns to 5 the positions are 0, 0.5, 1, 1.5 and 2.
        for (int j = 0; j < cols; ++j)
            store(r, j, spline.Value(static_cast<double>(j) * (inCols - 1) / (cols - 1)));
    }

    // The row pass stored blanks as the output's blank value; they stay blank here.
    const double columnBlank = std::min(inBlank, outBlank);
    for (int j = 0; j < cols; ++j) {
        if (!progress.SetProgress(counter, total))
            return false;
        counter += rows;
        // The column is copied out first, because its new values overwrite the same nodes.
        for (int r = 0; r < inRows; ++r)
            line[r] = output.GetNode(r, j);
        CSplineLine spline(line.data(), inRows, columnBlank);
        for (int i = 0; i < rows; ++i)
            store(i, j, spline.Value(static_cast<double>(i) * (inRows - 1) / (rows - 1)));
    }
    // With fewer rows than the input, the rows past the new count still hold row-pass values, so
    // the count is cut before the z range is taken.
    output.SetNRow(rows);
    output.UpdateZLimits();
    return true;
}

} // namespace grd
