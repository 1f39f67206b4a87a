// The spatial index of the neighbour search: a grid of cells over the data in
// the frame where the search ellipse is the unit circle, with about four
// points per cell. Building it sorts the data set in place so that every cell
// is a contiguous run of points; the cell boundaries are quantiles of the
// transformed coordinates, so cells hold similar counts however the data lie.
#pragma once

#include <cstddef>
#include <vector>

#include <meshcore/Anisotropy.h>
#include <meshcore/Geometry.h>

namespace grd {

class CData;
class CGrdReport;

// A cell as the search queue sees it.
struct TableauCell {
    int first = 0; // the cell's points are first .. last - 1 of the data set
    int last = 0;
    RRect rect;
    int row = 0;
    int column = 0;
    double key = kLargeValue; // squared distance from the query point

    int Count() const { return last - first; }
    bool IsEmpty() const { return first == last; }
};

class CSearchTableau {
public:
    CSearchTableau() = default;

    // Builds the cells over data in metric's frame; sorts data row by row
    // and, within a row, by transformed x. Cannot fail or be cancelled.
    void Build(const CAnisotropy& metric, CData& data);
    // The cell holding the transformed point q (coordinates below kLargeValue).
    TableauCell FindCell(const RPoint& q) const;
    // The cell's rectangle between its dividers (open ends at the outer bands).
    RRect CellRect(int column, int row) const {
        RRect r;
        r.xMin = columnDividers[column];
        r.xMax = columnDividers[column + 1];
        r.yMin = rowDividers[row];
        r.yMax = rowDividers[row + 1];
        return r;
    }
    TableauCell Cell(int column, int row) const {
        TableauCell cell;
        const Span& span = cells[static_cast<size_t>(row) * columnCount + column];
        cell.first = span.first;
        cell.last = span.last;
        cell.rect = CellRect(column, row);
        cell.row = row;
        cell.column = column;
        cell.key = kLargeValue;
        return cell;
    }
    void Report(CGrdReport& report) const;

    int ColumnCount() const { return columnCount; }
    int RowCount() const { return rowCount; }
    const std::vector<double>& ColumnDividers() const { return columnDividers; }
    const std::vector<double>& RowDividers() const { return rowDividers; }
    const CAnisotropy& Metric() const { return metric; }
    // The transformed coordinates of the data set's points, in its order after the build.
    const std::vector<RPoint>& Transformed() const { return transformed; }

private:
    struct Span {
        int first = 0;
        int last = 0;
    };

    int columnCount = 0;
    int rowCount = 0;
    std::vector<double> columnDividers;
    std::vector<double> rowDividers;
    std::vector<Span> cells;
    CAnisotropy metric;
    std::vector<RPoint> transformed;
    const CData* data = nullptr;
};

} // namespace grd
