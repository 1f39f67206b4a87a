/*
 * Sorts the data set in place into a grid of cells so that a search can scan a cell as one run of
 * consecutive points. Build places the dividers at ranks of the transformed coordinates, so dense
 * areas get narrow bands, then reorders the points row by row and column by column within a row.
 * Each cell keeps only a first and a past-the-end index, valid for both the data set and the
 * parallel list of transformed points. FindCell looks a point up in the dividers and Report prints
 * the result, so Build must come first, and reordering the points afterwards would break the index
 * ranges.
 */
#include "SearchTableau.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include <meshcore/Data.h>
#include <meshcore/GrdReport.h>

#include "Utility.h"

namespace grd {

namespace {

const char* const kCaptionBuild = "正在初始化搜索引擎， 请等待......";
const char* const kCaptionColumns = "正在初始化搜索引擎 （水平调整尺寸）， 请耐心等待.....";
const char* const kCaptionRows = "正在初始化搜索引擎 （垂直调整尺寸）， 请等待.......";
const char* const kCaptionCells = "正在初始化搜索引擎 ( 正在填充哈希表 )， 请耐心等待 .......";

constexpr int kPointsPerCell = 4;

// Keeps a datum and its transformed point together through the sorts, so that both lists can be
// written back in the same order.
struct Item {
    RPoint t; // transformed coordinates
    CDatum d;
};

bool ByTx(const Item& a, const Item& b) {
    return a.t.x < b.t.x;
}
bool ByTy(const Item& a, const Item& b) {
    return a.t.y < b.t.y;
}

// A band count from its real-valued estimate: 1 below 2, also for a NaN.
int BandCount(double estimate) {
    // The comparison comes before the cast because converting a NaN to int is undefined. Fractions
    // are dropped: 2.5 gives 2.
    return estimate >= 2 ? static_cast<int>(estimate) : 1;
}

// dividers[k] = the key of the item at trunc(k n / count), with open ends.
template <class Key>
void SetDividers(const std::vector<Item>& items, int count, Key key, std::vector<double>& dividers) {
    // The items must already be sorted by the same key. As a double, n also keeps k * n from
    // overflowing an int. With 10 items and 3 bands the inner dividers are the keys of items 3 and
    // 6.
    const double n = static_cast<double>(items.size());
    dividers.assign(count + 1, 0.0);
    dividers[0] = -kLargeValue;
    for (int k = 1; k < count; ++k)
        dividers[k] = key(items[static_cast<size_t>(k * n / count)]);
    dividers[count] = kLargeValue;
}

// The band of value: (number of dividers <= value) - 1, kept inside the bands.
int BandOf(const std::vector<double>& dividers, double value) {
    // A value equal to a divider belongs to the band above it, as in Build. With dividers -large,
    // 3, 7, +large, the value 3 gives band 1 and 2.9 gives band 0. The clamp catches values at or
    // beyond the open ends.
    const int band =
        static_cast<int>(std::upper_bound(dividers.begin(), dividers.end(), value) - dividers.begin()) - 1;
    return std::clamp(band, 0, static_cast<int>(dividers.size()) - 2);
}

void ReportDivider(CGrdReport& report, double value) {
    if (value <= -kLargeValue)
        report.Write("-inf \t");
    else if (value >= kLargeValue)
        report.Write("+inf \t");
    else
        report.Printf("%10.2lf\t", value);
}

} // namespace

void CSearchTableau::Build(const CAnisotropy& m, CData& set) {
    // In the default environment a division by zero yields an infinity or a NaN instead of
    // trapping, which the estimate of the column count below relies on.
    std::fesetenv(FE_DFL_ENV);
    CProgress progress(kCaptionBuild, 2);
    metric = m;
    // Only the address is kept; Report reads the points through it later.
    data = &set;
    std::vector<CDatum>& points = set.Points();
    const int n = static_cast<int>(points.size());

    std::vector<Item> items(n);
    double x0 = kLargeValue, x1 = -kLargeValue, y0 = kLargeValue, y1 = -kLargeValue;
    for (int i = 0; i < n; ++i) {
        items[i].d = points[i];
        items[i].t = metric.ToIsotropic(RPoint(points[i].x, points[i].y));
        x0 = std::min(x0, items[i].t.x);
        x1 = std::max(x1, items[i].t.x);
        y0 = std::min(y0, items[i].t.y);
        y1 = std::max(y1, items[i].t.y);
    }

    // Aims at square cells of about four points. For 100 points over an area 4 wide and 1 high,
    // quarter is 25 and square is sqrt(4 * 25) = 10 columns; the rows are 100 / 40 = 2.5, cut to
    // 2. With no height, square is infinite and the cap at quarter applies, leaving one row.
    const double quarter = n / static_cast<double>(kPointsPerCell);
    const double square = std::sqrt((x1 - x0) * quarter / (y1 - y0));
    // All points in one place give 0 / 0: a single column.
    columnCount = BandCount(std::isnan(square) ? square : std::min(square, quarter));
    // Points all in one place need no more than one cell either way.
    rowCount = std::isnan(square) ? 1 : BandCount(n / (static_cast<double>(kPointsPerCell) * columnCount));
    cells.resize(static_cast<size_t>(columnCount) * rowCount);

    progress.SetText(kCaptionColumns);
    // This order serves only to pick the column dividers; the sort by y that follows replaces it.
    std::sort(items.begin(), items.end(), ByTx);
    SetDividers(
        items, columnCount, [](const Item& it) { return it.t.x; }, columnDividers);

    progress.SetText(kCaptionRows);
    std::sort(items.begin(), items.end(), ByTy);
    SetDividers(
        items, rowCount, [](const Item& it) { return it.t.y; }, rowDividers);

    progress.SetText(kCaptionCells);
    // The items are now in y order, so each row is a consecutive run, and start moves from one run
    // to the next.
    auto start = items.begin();
    for (int r = 0; r < rowCount; ++r) {
        progress.SetProgress(r, rowCount); // the build cannot be cancelled
        // The last band takes whatever is left, even at the far end itself.
        auto rowEnd = r + 1 == rowCount
                          ? items.end()
                          : std::lower_bound(start, items.end(), rowDividers[r + 1],
                                             [](const Item& it, double v) { return it.t.y < v; });
        // Reorders within the row only, so row membership stands, and gives the x order that the
        // binary search for the cell ends needs.
        std::sort(start, rowEnd, ByTx);
        auto cellStart = start;
        for (int c = 0; c < columnCount; ++c) {
            auto cellEnd = c + 1 == columnCount
                               ? rowEnd
                               : std::lower_bound(cellStart, rowEnd, columnDividers[c + 1],
                                                  [](const Item& it, double v) { return it.t.x < v; });
            // Cells lie row by row, each one starting where the previous one ended. The column
            // dividers come from the whole set, so a cell in a given row may be empty, with first
            // equal to last.
            Span& cell = cells[static_cast<size_t>(r) * columnCount + c];
            cell.first = static_cast<int>(cellStart - items.begin());
            cell.last = static_cast<int>(cellEnd - items.begin());
            cellStart = cellEnd;
        }
        start = rowEnd;
    }

    // Points and transformed points are written in the same final order, which lets one index
    // serve both.
    transformed.resize(n);
    for (int i = 0; i < n; ++i) {
        points[i] = items[i].d;
        transformed[i] = items[i].t;
    }
    // The order changed: the data set must not claim to be sorted any more.
    set.Invalidate();
}

TableauCell CSearchTableau::FindCell(const RPoint& q) const {
    return Cell(BandOf(columnDividers, q.x), BandOf(rowDividers, q.y));
}

void CSearchTableau::Report(CGrdReport& report) const {
    report.SetTabSpacing(10, 10, 20);
    report.Write("\n\n");
    report.Heading(1, "Search Tableau Report");
    report.Write("\n");

    report.Heading(2, "Dividing Rows");
    report.Printf("# of rows: %10d\n", rowCount);
    for (double d : rowDividers)
        ReportDivider(report, d);
    report.Write("\n");
    report.Write("\n");

    report.Heading(2, "Dividing Columns");
    report.Printf("# of columns: %10d\n", columnCount);
    for (double d : columnDividers)
        ReportDivider(report, d);
    report.Write("\n");
    report.Write("\n");

    report.Heading(2, "Tableau Cell Sizes");
    // Highest row first, so that y increases up the page.
    for (int r = rowCount - 1; r >= 0; --r) {
        for (int c = 0; c < columnCount; ++c)
            report.Printf("%10d\t", Cell(c, r).Count());
        report.Write("\n");
    }
    report.Write("\n");

    report.Heading(2, "Search List");
    const int rule = (columnCount + 1) * 6;
    report.ReportLine(rule, true);
    report.Write("\t-inf\t");
    // Two heading lines: the lower edge of each column, then the upper edge.
    for (int c = 1; c < columnCount; ++c)
        report.Printf("%10.2lf\t", columnDividers[c]);
    report.Write("\n");
    report.Write("\t");
    for (int c = 1; c < columnCount; ++c)
        report.Printf("%10.2lf\t", columnDividers[c]);
    report.Write("+inf\n");
    report.ReportLine(rule, true);
    // Each row takes two lines as well: its upper edge with the cells' first indices, then its
    // lower edge with their past-the-end indices.
    for (int r = rowCount - 1; r >= 0; --r) {
        report.Write("\n");
        if (r == rowCount - 1)
            report.Write("+inf\t");
        else
            report.Printf("%10.2lf\t", rowDividers[r + 1]);
        for (int c = 0; c < columnCount; ++c)
            report.Printf("%10d\t", Cell(c, r).first);
        report.Write("\n");
        if (r == 0)
            report.Write("-inf\t");
        else
            report.Printf("%10.2lf\t", rowDividers[r]);
        for (int c = 0; c < columnCount; ++c)
            report.Printf("%10d\t", Cell(c, r).last);
        report.Write("\n");
    }
    report.ReportLine(rule, true);
    report.ReportLine(19, true);

    report.Write("\n\n");
    report.Heading(2, "Active Data \n(in transformed coordinates)");
    report.ReportLine(19, true);
    if (data) {
        const std::vector<CDatum>& points = data->Points();
        // The points are read from the set as it is now, so the second bound keeps the index
        // inside transformed should the set have grown since Build.
        for (size_t i = 0; i < points.size() && i < transformed.size(); ++i)
            report.Printf("%10d\t%10d\t%10.2lf\t%10.2lf\n", static_cast<int>(i), points[i].id,
                          transformed[i].x, transformed[i].y);
    }
    report.ReportLine(19, true);
}

} // namespace grd
