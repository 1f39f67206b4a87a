// Moving, scaling, turning and mirroring a grid in place, its faults along
// with its nodes.
#include <meshcore/GridOps.h>

#include "GridTransform.h"
#include "Utility.h"

#include <cmath>
#include <utility>

namespace grd {

namespace {

constexpr double kInverseQuarter = 0.011111111111111112; // 1 / 90

// The common start: a sound grid with nodes.
bool Prepare(const CGrid& grid) {
    if (!grid.Validate(56))
        return false;
    GRD_ASSERT(grid.GetData() != nullptr);
    return true;
}

// One counter-clockwise quarter turn of src into dst (dimensions swapped).
void QuarterTurn(const CGrid& src, CGrid& dst) {
    const int nRow = src.GetNRow();
    const int nCol = src.GetNCol();
    dst.Allocate(nCol, nRow);
    // The bottom row becomes the last column. In a grid of 2 rows and 3 columns the bottom right
    // node (0, 2) goes to (2, 1), the top right of the turned grid.
    for (int r = 0; r < nRow; ++r)
        for (int c = 0; c < nCol; ++c)
            dst.SetNode(c, nRow - 1 - r, src.GetNode(r, c));
    dst.SetXMin(src.GetYMin());
    dst.SetXMax(src.GetYMax());
    dst.SetYMin(src.GetXMin());
    dst.SetYMax(src.GetXMax());
    dst.SetZMin(src.GetZMin());
    dst.SetZMax(src.GetZMax());
}

} // namespace

// Truncates the magnitude to whole quarters, then counts negative angles backwards: 135 gives 1,
// -90 gives 3, -360 gives 0. The small addend lets an angle up to 0.0009 degrees short of a
// quarter still count as one.
int QuarterTurns(double angle) {
    int k = static_cast<int>(std::trunc(std::fabs(angle) * kInverseQuarter + 0.00001)) % 4;
    if (angle < 0)
        k = (4 - k) % 4;
    return k;
}

bool OffsetGrid(CGrid& grid, double dx, double dy) {
    if (!Prepare(grid))
        return false;
    MapFaults(grid, [&](double& x, double& y) { x += dx, y += dy; });
    grid.SetXMin(grid.GetXMin() + dx);
    grid.SetXMax(grid.GetXMax() + dx);
    grid.SetYMin(grid.GetYMin() + dy);
    grid.SetYMax(grid.GetYMax() + dy);
    return true;
}

// Scales about the corner (XMin, YMin), which stays put: with limits 10..20 and sx = 2, XMax
// becomes 30 and a vertex at 12 moves to 14. The factors are taken to be positive; a negative one
// would put a maximum below its minimum.
bool ScaleGrid(CGrid& grid, double sx, double sy) {
    if (!Prepare(grid))
        return false;
    const double x0 = grid.GetXMin();
    const double y0 = grid.GetYMin();
    MapFaults(grid, [&](double& x, double& y) { x = x0 + (x - x0) * sx, y = y0 + (y - y0) * sy; });
    grid.SetXMax(x0 + (grid.GetXMax() - x0) * sx);
    grid.SetYMax(y0 + (grid.GetYMax() - y0) * sy);
    return true;
}

// Turns in steps of 90 degrees, with grid and other taking turns as source and target. The faults
// stay with grid throughout, whichever of the two holds the current nodes.
bool RotateGrid(CGrid& grid, double angle) {
    if (!Prepare(grid))
        return false;
    const int k = QuarterTurns(angle);
    if (k == 0)
        return true;
    // Each turn maps the faults with the limits from before that turn.
    CGrid other;
    CGrid* src = &grid;
    CGrid* dst = &other;
    for (int t = 0; t < k; ++t) {
        // Sends (x, y) to (ySum - y, x), matching QuarterTurn's node order. With y limits 0..10,
        // the point (4, 2) goes to (8, 4).
        const double ySum = src->GetYMin() + src->GetYMax();
        MapFaults(grid, [&](double& x, double& y) { std::swap(x, y), x = ySum - x; });
        QuarterTurn(*src, *dst);
        std::swap(src, dst);
    }
    // One or three turns end in other; two end in grid itself, which then needs no copying back.
    if (src != &grid) {
        // The grid keeps its own blank value, name, format, rotation and faults.
        CGrid kept(grid);
        grid = *src;
        grid.SetBlankVal(kept.GetBlankVal());
        grid.SetFileName(kept.GetFileName());
        grid.SetFileFormat(kept.GetFileFormat());
        grid.SetRotation(kept.GetRotation());
        CopyFaults(kept, grid);
    }
    return true;
}

bool MirrorXGrid(CGrid& grid) {
    if (!Prepare(grid))
        return false;
    const int nCol = grid.GetNCol();
    for (int r = 0; r < grid.GetNRow(); ++r) {
        // Going only halfway swaps each pair once; a middle column stays in place.
        for (int c = 0; c < nCol / 2; ++c) {
            double a = grid.GetNode(r, c);
            grid.SetNode(r, c, grid.GetNode(r, nCol - 1 - c));
            grid.SetNode(r, nCol - 1 - c, a);
        }
    }
    // Mirroring about the middle leaves the limits as they are: with 2..10, x = 3 becomes 9.
    const double xSum = grid.GetXMin() + grid.GetXMax();
    MapFaults(grid, [&](double& x, double&) { x = xSum - x; });
    return true;
}

bool MirrorYGrid(CGrid& grid) {
    if (!Prepare(grid))
        return false;
    const int nRow = grid.GetNRow();
    for (int c = 0; c < grid.GetNCol(); ++c) {
        // Stops halfway for the same reason as the mirroring in x.
        for (int r = 0; r < nRow / 2; ++r) {
            double a = grid.GetNode(r, c);
            grid.SetNode(r, c, grid.GetNode(nRow - 1 - r, c));
            grid.SetNode(nRow - 1 - r, c, a);
        }
    }
    const double ySum = grid.GetYMin() + grid.GetYMax();
    MapFaults(grid, [&](double&, double& y) { y = ySum - y; });
    return true;
}

} // namespace grd
