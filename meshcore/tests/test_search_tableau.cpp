// The search tableau: band counts, cell contents and boundaries, FindCell
// and the report's layout.
#include "SearchTableau.h"

#include <meshcore/Data.h>

#include <gtest/gtest.h>
#include <testkit/GrdRecorder.h>
#include <testkit/ReportRecorder.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using grd::CAnisotropy;
using grd::CData;
using grd::CSearchTableau;
using grd::RPoint;

namespace {

// Points are added row by row with x running fastest, so the point at (i, j) gets id j * nx + i +
// 1.
CData Lattice(int nx, int ny, double dx, double dy) {
    CData data;
    int id = 1;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            data.AddDatum(i * dx, j * dy, i + j, id++);
    return data;
}

// Expected counts keep close to four points per cell: the 100-point square gives 5 x 5 = 25 cells,
// and the 40-point lines give ten bands along their only extent.
TEST(SearchTableau, BandCounts) {
    struct Row {
        const char* what;
        CData data;
        CAnisotropy metric;
        int columns, rows;
    };
    CData three;
    for (int i = 1; i <= 3; ++i)
        three.AddDatum(i, i, i, i);
    // By number alone twenty points would fill five cells, but coincident points leave no extent
    // to divide, so one cell is expected.
    CData onePlace;
    for (int i = 1; i <= 20; ++i)
        onePlace.AddDatum(2, 3, i, i);
    Row rows[] = {
        {"square", Lattice(10, 10, 1, 1), CAnisotropy(), 5, 5},
        {"twice as wide", Lattice(14, 7, 1, 1), CAnisotropy(), 7, 3},
        // The metric's frame decides: an ellipse half as wide across doubles
        // the transformed y extent, so the cells come out taller.
        {"wide in the metric", Lattice(10, 10, 1, 1), CAnisotropy(0, 1, 0.5), 3, 8},
        {"three points", three, CAnisotropy(), 1, 1},
        {"one horizontal line", Lattice(40, 1, 1, 1), CAnisotropy(), 10, 1},
        {"one vertical line", Lattice(1, 40, 1, 1), CAnisotropy(), 1, 10},
        {"one place", onePlace, CAnisotropy(), 1, 1},
        {"empty", CData(), CAnisotropy(), 1, 1},
    };
    for (Row& row : rows) {
        CSearchTableau t;
        t.Build(row.metric, row.data);
        EXPECT_EQ(t.ColumnCount(), row.columns) << row.what;
        EXPECT_EQ(t.RowCount(), row.rows) << row.what;
        // The outermost dividers are infinite in effect, so even a single band has two dividers
        // and no point lies outside the table.
        EXPECT_EQ(t.ColumnDividers().front(), -grd::kLargeValue);
        EXPECT_EQ(t.ColumnDividers().back(), grd::kLargeValue);
    }
}

TEST(SearchTableau, CellsPartitionTheSortedData) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 100);
    CData data;
    for (int i = 1; i <= 500; ++i)
        data.AddDatum(u(rng), u(rng) * 0.3, i, i);
    // Ids were handed out in ascending order, so this list is already sorted and only the one
    // taken after Build needs sorting before the two are compared.
    std::vector<int> idsBefore;
    for (const auto& p : data.Points())
        idsBefore.push_back(p.id);

    // A metric other than the default makes transformed coordinates differ from x and y, so bands
    // laid over the raw coordinates would fail the checks below.
    const CAnisotropy metric(30, 10, 4);
    CSearchTableau t;
    t.Build(metric, data);

    std::vector<int> idsAfter;
    for (const auto& p : data.Points())
        idsAfter.push_back(p.id);
    std::sort(idsAfter.begin(), idsAfter.end());
    EXPECT_EQ(idsAfter, idsBefore);

    // Cells are walked row by row, columns fastest, which must be the order of their index ranges
    // in the data: each range starts where the previous one ended.
    int expectedFirst = 0;
    for (int r = 0; r < t.RowCount(); ++r)
        for (int c = 0; c < t.ColumnCount(); ++c) {
            const grd::TableauCell cell = t.Cell(c, r);
            EXPECT_EQ(cell.first, expectedFirst) << c << "," << r; // no gaps between cells
            expectedFirst = cell.last;
            for (int i = cell.first; i < cell.last; ++i) {
                const RPoint tp = metric.ToIsotropic(RPoint(data[i].x, data[i].y));
                // Transformed() runs parallel to the reordered data, so one index i serves both.
                EXPECT_EQ(t.Transformed()[i], tp);
                // Half-open bands: a point on a divider belongs above it.
                EXPECT_GE(tp.x, cell.rect.xMin);
                EXPECT_LT(tp.x, cell.rect.xMax);
                EXPECT_GE(tp.y, cell.rect.yMin);
                EXPECT_LT(tp.y, cell.rect.yMax);
                // Inside a cell x ascends. The first point is skipped because its predecessor
                // belongs to another cell.
                if (i > cell.first) {
                    EXPECT_LE(t.Transformed()[i - 1].x, tp.x);
                }
                const grd::TableauCell found = t.FindCell(tp);
                EXPECT_EQ(found.column, c);
                EXPECT_EQ(found.row, r);
                EXPECT_EQ(found.key, grd::kLargeValue);
            }
        }
    // Starting at 0, without gaps and ending at 500, the ranges hold each point exactly once.
    EXPECT_EQ(expectedFirst, 500);
    // About four points per cell.
    EXPECT_NEAR(500.0 / (t.ColumnCount() * t.RowCount()), 4.0, 1.0);
}

TEST(SearchTableau, PointOnADividerLiesAboveIt) {
    CData data = Lattice(10, 10, 1, 1);
    CSearchTableau t;
    t.Build(CAnisotropy(), data);
    // Quantile dividers of the lattice fall on lattice lines: x = 2, 4, 6, 8.
    ASSERT_EQ(t.ColumnDividers().size(), 6u);
    // Each x value occurs ten times, so x = 0 and x = 1 fill the first band of 20 points and the
    // next one starts at 2.
    EXPECT_EQ(t.ColumnDividers()[1], 2.0);
    EXPECT_EQ(t.FindCell(RPoint(2.0, 0)).column, 1);
    EXPECT_EQ(t.FindCell(RPoint(1.999, 0)).column, 0);
    // Positions far outside the data still get a cell, in the outermost bands: column 0 on the
    // left and row 4, the last of five, at the top.
    EXPECT_EQ(t.FindCell(RPoint(-1e300, 1e300)).column, 0);
    EXPECT_EQ(t.FindCell(RPoint(-1e300, 1e300)).row, 4);
}

TEST(SearchTableau, BuildReportsProgressAndMarksTheDataUnsorted) {
    CData data = Lattice(6, 6, 1, 1);
    // Build regroups the points by cell, so an order established beforehand no longer holds and
    // the flag must be clear afterwards.
    ASSERT_TRUE(data.Sort(false));
    testkit::GrdRecorder recorder;
    recorder.CancelAtPoll(1); // ignored: the build cannot be cancelled
    CSearchTableau t;
    t.Build(CAnisotropy(), data);
    EXPECT_EQ(data.Validity() & CData::kSorted, 0);
    auto begins = recorder.Of(3);
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].flags, 2);
    EXPECT_EQ(begins[0].text, "正在初始化搜索引擎， 请等待......");
    auto captions = recorder.Of(4);
    ASSERT_EQ(captions.size(), 3u);
    EXPECT_EQ(captions[2].text, "正在初始化搜索引擎 ( 正在填充哈希表 )， 请耐心等待 .......");
    // Progress advances once per row of the table, not per point or cell.
    EXPECT_EQ(recorder.Of(7).size(), static_cast<size_t>(t.RowCount()));
    EXPECT_EQ(recorder.Of(8).size(), 1u);
}

TEST(SearchTableau, Report) {
    CData data;
    // Ids 11 to 18 differ from the indices 0 to 7, so the report cannot mix up the two unnoticed.
    data.AddDatum(0, 0, 1, 11);
    data.AddDatum(1, 0, 1, 12);
    data.AddDatum(2, 1, 1, 13);
    data.AddDatum(3, 1, 1, 14);
    data.AddDatum(4, 0, 1, 15);
    data.AddDatum(5, 1, 1, 16);
    data.AddDatum(6, 0, 1, 17);
    data.AddDatum(7, 1, 1, 18);
    CSearchTableau t;
    t.Build(CAnisotropy(), data); // 2 columns (divider x = 4), 1 row
    ASSERT_EQ(t.ColumnCount(), 2);
    ASSERT_EQ(t.RowCount(), 1);
    testkit::ReportRecorder r;
    t.Report(r);
    const std::string& text = r.Text();
    EXPECT_NE(text.find("# of rows:          1\n-inf \t+inf \t\n\n"), std::string::npos);
    EXPECT_NE(text.find("# of columns:          2\n-inf \t      4.00\t+inf \t\n\n"), std::string::npos);
    EXPECT_NE(text.find("         4\t         4\t\n"), std::string::npos);
    EXPECT_NE(text.find("\t-inf\t      4.00\t\n\t      4.00\t+inf\n"), std::string::npos);
    // The row's upper bound is printed above its lower one. Beside +inf stand the cells' first
    // indices, 0 and 4, beside -inf their ends, 4 and 8.
    EXPECT_NE(text.find("\n+inf\t         0\t         4\t\n-inf\t         4\t         8\t\n"),
              std::string::npos);
    // A point's line gives index, id, x and y. The points were added by ascending x, so index 0 is
    // still id 11.
    EXPECT_NE(text.find("         0\t        11\t      0.00\t      0.00\n"), std::string::npos);
    EXPECT_NE(text.find("         7\t        18\t      7.00\t      1.00\n"), std::string::npos);
}

} // namespace
