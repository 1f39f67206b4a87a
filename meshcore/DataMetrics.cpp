/*
 * Fills a grid with one statistic of the data found around each node, such as a quartile of Z, a
 * distance or the slope of a fitted plane. DataMetrics_Grid checks its input and prepares the
 * grid, then NodeLoop asks the search engine for the neighbours of each node and passes them to a
 * short-lived Neighbourhood, which computes the single metric requested. A metric is known by its
 * number, and the table of captions, the switch in Metric and the constants below must agree on
 * it.
 */
#include <meshcore/DataMetrics.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include <meshcore/FaultModel.h>

#include "Constants.h"
#include "GriddingCommon.h"
#include "SearchEngine.h"
#include "Utility.h"

namespace grd {

namespace {

constexpr int kMetricCount = 24;
// For this metric and the density an empty neighbourhood has a true value of 0, while the others
// are undefined there and give the blank value.
constexpr int kCount = 15;
constexpr int kDensity = 16;
constexpr double kPi = 3.141592653589793;

const char* const kCaption = "正在计算选定数据的数据度量 ...........";

// A flat list in display order that stands for a two-level tree: a level 1 row is a heading with
// id -1, and the level 2 rows after it are its metrics. Metric ids are not in sequence here (14
// comes before 12), so rows must be found by id. The row with level -1 ends the list and has to
// stay last.
const CDataMetricsTreeNode kTree[] = {
    {1, -1, "Z 序列统计", " "},
    {2, 0, "最小值", "搜索范围内的最小的 Z 值..........."},
    {2, 1, "下部的四分位数", "在搜索范围内的最小的 Z 值四分位数 ......."},
    {2, 2, "中间值", "搜索范围内 Z 的中间的值.........."},
    {2, 3, "上部的四分位数", "搜索范围内最大的 Z 值四分位数............"},
    {2, 4, "最大值", "搜索范围内的最大的 Z 值..........."},
    {2, 5, "范围", "搜索范围内 Z 值的范围 .............."},
    {2, 6, "中列数", "在搜索范围内的 Z 值的中列数 ......."},
    {2, 7, "内四分位数范围", "在搜索范围内的内四分位数 Z 值 ................"},
    {1, -1, "Z 动差统计", " "},
    {2, 8, "均值", "在搜索范围内的平均的 Z 值 ....."},
    {2, 9, "标准偏差", "搜索范围内的 Z 值标准偏差（标准离差） ......."},
    {2, 10, "变异", "搜索范围内的 Z 的变异值 ..........."},
    {2, 11, "变异系数", "搜索范围内的 Z 的变异系数值 ................."},
    {1, -1, "其他  Z  统计", " "},
    {2, 14, "和", "搜索范围内的 Z 值的和..."},
    {2, 12, "M.A.D.", "搜索范围内 Z 的中值的绝对偏差 ................"},
    {2, 13, "R.M.S.", "搜索范围内 Z 的均方根值 ............."},
    {1, -1, "数据定位统计", " "},
    {2, 15, "计数", "搜索范围内的样本的个数 ............."},
    {2, 16, "近似密度", "搜索范围内的数据的密度........."},
    {2, 17, "到最近点距离", "搜索范围内到最近的样本的距离 ...................."},
    {2, 18, "到最远点距离", "搜索范围内到最远样本的距离........................"},
    {2, 19, "距离中值", "到搜索范围内样本的中间的距离， 请查看帮助和手册.."},
    {2, 20, "评剧距离", "到搜索范围内样本的平均距离， 帮助内有更详细信息..."},
    {2, 21, "偏移距离", "节点和搜索范围内样本质心之间的距离， 查看帮助获取更详细信息 ............"},
    {1, -1, "地形统计", " "},
    {2, 22, "地形倾斜", "搜索范围内样本的地形倾斜， 详细信息查看帮助...."},
    {2, 23, "地形方位", "搜索范围内样本的地形方位， 详细信息查看帮助 ...."},
    {-1, -1, "END-OF-LIST SENTINAL", " "},
};

// The value at 0-based rank k of v, by selection (v is reordered).
double Rank(std::vector<double>& v, size_t k) {
    // Selection puts the wanted value in place without sorting the rest. It needs k below the size
    // of v.
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

// The statistics of one neighbourhood around (x, y), computed on demand.
class Neighbourhood {
public:
    // Keeps a reference to the points, not a copy, so the list must outlive the object. It must
    // also hold at least one point, since the methods read points[0] or divide by n. NodeLoop
    // handles the empty case itself.
    Neighbourhood(const std::vector<CDatum>& points, double x, double y, double blank)
        : points(points), x(x), y(y), blank(blank), n(points.size()) {}

    double Metric(int id) {
        switch (id) {
        case 0:
            return MinZ();
        case 1:
            // Quartiles and the median are actual data values, with no interpolation between
            // neighbours. Ten points use the ranks 2, 5 and 7 counted from 0.
            return RankZ(n / 4);
        case 2:
            return RankZ(n / 2);
        case 3:
            return RankZ(3 * n / 4);
        case 4:
            return MaxZ();
        case 5:
            return MaxZ() - MinZ();
        case 6:
            return (MaxZ() + MinZ()) * 0.5;
        case 7:
            return RankZ(3 * n / 4) - RankZ(n / 4);
        case 8:
            return Mean();
        case 9:
            return std::sqrt(Variance());
        case 10:
            return Variance();
        case 11:
            // The ratio is formed only for a mean above the threshold, so a zero or negative mean
            // gives the blank value.
            return Mean() <= kNearZero ? blank : std::sqrt(Variance()) / Mean();
        case 12:
            return MedianAbsDev();
        case 13:
            return RootMeanSquare();
        case 14:
            return SumZ();
        case 15:
            return static_cast<double>(n);
        case 16:
            return Density();
        case 17:
            return MinMaxDistance().first;
        case 18:
            return MinMaxDistance().second;
        case 19:
            return RankDistance(n / 2);
        case 20:
            return AverageDistance();
        case 21:
            return OffsetDistance();
        case 22:
            return Slope();
        case 23:
            return Aspect();
        default:
            GRD_THROW_ERROR(-1);
        }
    }

private:
    std::vector<double> Zs() const {
        std::vector<double> z(n);
        for (size_t i = 0; i < n; ++i)
            z[i] = points[i].z;
        return z;
    }
    std::vector<double> Distances() const {
        std::vector<double> d(n);
        for (size_t i = 0; i < n; ++i)
            d[i] = std::hypot(points[i].x - x, points[i].y - y);
        return d;
    }
    // Works on a fresh copy of the Z values because Rank reorders its argument, while the points
    // must keep their order.
    double RankZ(size_t k) const {
        std::vector<double> z = Zs();
        return Rank(z, k);
    }
    double MinZ() const {
        double v = points[0].z;
        for (const CDatum& p : points)
            v = std::min(v, p.z);
        return v;
    }
    double MaxZ() const {
        double v = points[0].z;
        for (const CDatum& p : points)
            v = std::max(v, p.z);
        return v;
    }
    double SumZ() const {
        double s = 0;
        for (const CDatum& p : points)
            s += p.z;
        return s;
    }
    double Mean() const { return SumZ() / static_cast<double>(n); }
    // Divides by n, not n - 1, so a single point has variance 0 and the standard deviation is
    // defined for it.
    double Variance() const {
        const double mean = Mean();
        double s = 0;
        for (const CDatum& p : points)
            s += (p.z - mean) * (p.z - mean);
        return s > 0 ? s / static_cast<double>(n) : 0;
    }
    // Takes the median, replaces each value by its distance from it and takes the median again. Z
    // values 1, 2, 4, 8 have the median 4 at rank 2, the distances are 3, 2, 0, 4, and the result
    // is 3.
    double MedianAbsDev() const {
        std::vector<double> z = Zs();
        const double m = Rank(z, n / 2);
        for (double& v : z)
            v = std::fabs(v - m);
        return Rank(z, n / 2);
    }
    double RootMeanSquare() const {
        double s = 0;
        for (const CDatum& p : points)
            s += p.z * p.z;
        return std::sqrt(s / static_cast<double>(n));
    }
    std::pair<double, double> MinMaxDistance() const {
        const std::vector<double> d = Distances();
        const auto [lo, hi] = std::minmax_element(d.begin(), d.end());
        return {*lo, *hi};
    }
    // Every point on the node leaves no area to count over: blank.
    double Density() const {
        // The area is the circle around the node that reaches the farthest selected point, not the
        // search area itself.
        const double dmax = MinMaxDistance().second;
        return dmax > 0 ? static_cast<double>(n) / (kPi * dmax * dmax) : blank;
    }
    double RankDistance(size_t k) const {
        std::vector<double> d = Distances();
        return Rank(d, k);
    }
    double AverageDistance() const {
        double s = 0;
        for (double d : Distances())
            s += d;
        return s / static_cast<double>(n);
    }
    // The distance from the node to the centroid of the points. It is near 0 when they surround
    // the node evenly and grows when they lie to one side.
    double OffsetDistance() const {
        double sx = 0, sy = 0;
        for (const CDatum& p : points)
            sx += p.x, sy += p.y;
        const double dn = static_cast<double>(n);
        return std::hypot(sx / dn - x, sy / dn - y);
    }

    // The least-squares plane z = a x + b y + c on the raw coordinates;
    // false when its normal matrix is singular.
    bool Plane(double& a, double& b) const {
        double Sx = 0, Sy = 0, Sz = 0, Sxx = 0, Sxy = 0, Syy = 0, Sxz = 0, Syz = 0;
        for (const CDatum& p : points) {
            Sx += p.x, Sy += p.y, Sz += p.z;
            Sxx += p.x * p.x, Sxy += p.x * p.y, Syy += p.y * p.y;
            Sxz += p.x * p.z, Syz += p.y * p.z;
        }
        const double dn = static_cast<double>(n);
        // The determinant of the normal matrix. In exact arithmetic it is never negative, and it
        // is 0 for fewer than three points or for points on one line.
        const double D = (dn * Syy - Sy * Sy) * Sxx - (dn * Sxy - Sy * Sx) * Sxy + (Sxy * Sy - Syy * Sx) * Sx;
        // Written as a negated comparison so that a NaN determinant also counts as singular.
        if (!(D >= kNearZero))
            return false;
        // Cramer's rule for the two gradients. The constant c is not computed because neither
        // slope nor aspect depends on it.
        a = ((dn * Syy - Sy * Sy) * Sxz - (dn * Syz - Sy * Sz) * Sxy + (Syz * Sy - Syy * Sz) * Sx) / D;
        b = (Sxx * (dn * Syz - Sy * Sz) - Sxz * (dn * Sxy - Sy * Sx) + Sx * (Sxy * Sz - Syz * Sx)) / D;
        return true;
    }
    double Slope() const {
        double a, b;
        if (!Plane(a, b))
            return blank;
        // The angle of the gradient's length, in degrees: a = 1 and b = 0 rise one unit per unit
        // of distance and give 45.
        return std::atan(std::sqrt(a * a + b * b)) * 180 / kPi;
    }
    // The direction of steepest descent, counter-clockwise from +x, in (0, 360].
    double Aspect() const {
        double a, b;
        if (!Plane(a, b))
            return blank;
        // atan2 with a first measures the uphill direction from +y, and taking it from 270 turns
        // that into the downhill direction from +x. A plane rising along +x (a = 1, b = 0) gives
        // 270 - 90 = 180, and a = b = -1 gives 270 + 135 = 405, brought back to 45.
        double v = 270 - std::atan2(a, b) * 180 / kPi;
        if (v < 0)
            v += 360;
        else if (v > 360)
            v -= 360;
        return v;
    }

    const std::vector<CDatum>& points;
    double x, y, blank;
    size_t n;
};

// Visits the nodes row by row. Returns false if the engine cannot be built or the progress object
// asks to stop, and nodes already written then keep their new values.
bool NodeLoop(CGrid& grid, CData& data, const CSearch& search, int metric, const CFaultLines& lines,
              const CBreakLines& breaklines) {
    CProgress progress(kCaption, 3, 300);
    progress.Start();
    CSearchEngine engine(search, data);
    if (!engine.Build(lines, breaklines))
        return false;
    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    // A single column (row) has no spacing: its nodes lie at xMin (yMin).
    const double dx = nCol > 1 ? (grid.GetXMax() - grid.GetXMin()) / (nCol - 1) : 0;
    // Nodes lie on the limits themselves, so n nodes span n - 1 intervals: five rows from 0 to 10
    // are 2.5 apart.
    const double dy = nRow > 1 ? (grid.GetYMax() - grid.GetYMin()) / (nRow - 1) : 0;
    const double blank = grid.GetBlankVal();
    // Declared outside the loops so that one data set serves all the nodes.
    CData selected;
    for (int i = 0; i < nRow; ++i) {
        const double y = i * dy + grid.GetYMin();
        for (int j = 0; j < nCol; ++j) {
            const double x = j * dx + grid.GetXMin();
            double value;
            // A failed search and a search that finds nothing are treated alike.
            if (!engine.SelectNeighbors(RPoint(x, y), selected) || selected.Size() == 0)
                value = metric == kCount || metric == kDensity ? 0 : blank;
            else
                value = Neighbourhood(selected.Points(), x, y, blank).Metric(metric);
            grid.SetNode(i, j, value);
            if (!progress.SetProgress(i * nCol + j, nRow * nCol))
                return false;
        }
    }
    return true;
}

} // namespace

// The caller gets the static table itself and walks it up to the row with level -1.
const CDataMetricsTreeNode* CDataMetricsTreeNode::TreeRoot() {
    return kTree;
}

// Stops at the end row, and returns null when no row has the id. The headings share id -1, so
// asking for -1 finds the first of them.
const CDataMetricsTreeNode* CDataMetricsTreeNode::FromMetric(int id) {
    for (const CDataMetricsTreeNode* row = kTree; row->level != -1; ++row)
        if (row->id == id)
            return row;
    return nullptr;
}

// Returns false when the calculation did not run to its end. The grid must already have its size
// and limits, but its node storage may still be absent.
bool DataMetrics_Grid(CGrid& grid, CData& data, CSearch& search, int metric, CFaults& faults,
                      CBreakLines& breaklines) {
    GRD_CHECK_GRID_GEOMETRY(grid);
    GRD_ASSERT(data.Size() > 0 || !breaklines.IsEmpty());
    // The checks and the calculation both use this copy, so they see the same settings.
    const CSearch copy(search);
    GRD_ASSERT(copy.IsValid());
    GRD_ASSERT(metric >= 0 && metric < kMetricCount);
    const CFaultLines lines(faults);
    GRD_ASSERT(lines.IsValid());
    GRD_ASSERT(breaklines.IsValid());
    // Existing storage is kept and overwritten node by node.
    if (grid.GetData() == nullptr)
        grid.Allocate(grid.GetNRow(), grid.GetNCol());
    const bool done = NodeLoop(grid, data, copy, metric, lines, breaklines);
    // Done after a stopped run too, so the Z limits are refreshed for the nodes that were written.
    grid.UpdateZLimits();
    return done;
}

} // namespace grd
