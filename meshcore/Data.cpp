// Filling, sorting and filtering the data set.
#include <meshcore/Data.h>

#include "DataOrder.h"
#include "Utility.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace grd {

namespace {

const char kSortCaption[] = "正在排序数据.......";
const char kExclusionCaption[] = "正在过滤要排除的数据..........";

// Both values have bit 1 set, and progressFlag adds bit 0.
int ProgressFlags(bool progressFlag) {
    return progressFlag ? 3 : 2;
}

// The library-wide artificial-id counter, from -1 downwards.
int g_nextArtificialId = -1;

} // namespace

// Successive calls return -1, -2, -3 and so on. The counter is shared by all data sets and is not
// restarted by ResetData.
int CDatum::NextArtificialID() {
    return g_nextArtificialId--;
}

// The new point goes to the end, which may break the order, so the sorted mark is dropped.
void CData::AddDatum(double x, double y, double z, int id) {
    points.emplace_back(x, y, z, id, 0);
    validity = 0;
}

void CData::ResetData() {
    points.clear();
    removed.clear();
    validity = 0;
}

// Orders the active points by kDatumLess and the removed ones by kIdLess. The sorted mark is set
// only when both sorts finish, so a stopped sort returns false and runs again next time.
bool CData::Sort(bool progressFlag) {
    if (points.empty() || (validity & kSorted) != 0)
        return true;

    CProgress progress(kSortCaption, ProgressFlags(progressFlag));
    // Counts both lists so that one progress range covers both sorts. With 300 active and 100
    // removed points, the second sort starts at 300 / 400 = 0.75.
    const double total = static_cast<double>(points.size() + removed.size());
    if (!BlockedStableSort(points, kDatumLess, kSortBlock, [&](size_t done) {
            return progress.SetFraction(static_cast<double>(done) / total);
        }))
        return false;

    const size_t active = points.size();
    if (!BlockedStableSort(removed, kIdLess, kSortBlock, [&](size_t done) {
            return progress.SetFraction(static_cast<double>(active + done) / total);
        }))
        return false;

    validity |= kSorted;
    return true;
}

// Marks the points that the filter excludes and lets Clean move them in one step, so the list does
// not change while it is being scanned. A null filter succeeds and records no text.
bool CData::FilterExclusions(CExclusionFilter* filter, const char* text, bool progressFlag) {
    if (filter == nullptr)
        return true;

    CProgress progress(kExclusionCaption, ProgressFlags(progressFlag));
    filterTexts.emplace_back(text != nullptr ? text : "");
    const double n = static_cast<double>(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        if (!progress.SetFraction(static_cast<double>(i) / n))
            return false;
        CDatum& point = points[i];
        if (point.IsActive() && filter->Excludes(point))
            point.Exclude();
    }
    Clean();
    return true;
}

// Moves inactive points to the removed list, keeping the order within both groups. If there are
// none, validity stays as it is.
void CData::Clean() {
    auto firstOut = std::stable_partition(points.begin(), points.end(),
                                          [](const CDatum& point) { return point.IsActive(); });
    if (firstOut == points.end())
        return;
    removed.insert(removed.end(), firstOut, points.end());
    points.erase(firstOut, points.end());
    validity = 0;
}

void CData::ResetFilters() {
    filterTexts.clear();
    breakFilterUsed = 0;
    std::erase_if(points, [](const CDatum& point) { return point.IsArtificial(); });
    points.insert(points.end(), removed.begin(), removed.end());
    removed.clear();
    // Follows the merge so that restored points are reset along with those that were never
    // removed.
    for (CDatum& point : points)
        point.Reset();
    validity = 0;
}

namespace {

// The first point with the smallest and the first with the largest value of
// `coordinate`, scanning in list order.
template <class Coordinate>
std::pair<const CDatum*, const CDatum*> Extremes(const std::vector<CDatum>& points, Coordinate coordinate) {
    // Needs a list with at least one point. AreCollinear has returned before this for fewer than
    // three.
    const CDatum* low = &points.front();
    const CDatum* high = &points.front();
    for (const CDatum& point : points) {
        if (coordinate(point) < coordinate(*low))
            low = &point;
        if (coordinate(point) > coordinate(*high))
            high = &point;
    }
    return {low, high};
}

// Twice the area of the triangle a, p, b. The cross product relative to a
// keeps its precision far from the origin (map coordinates in metres).
double DoubleArea(const CDatum& a, const CDatum& p, const CDatum& b) {
    return (p.x - a.x) * (b.y - a.y) - (b.x - a.x) * (p.y - a.y);
}

} // namespace

bool CData::AreCollinear(double tolerance) {
    if (points.size() < 3)
        return true;
    const double xRange = XRange();
    const double yRange = YRange();
    // An extent that is tiny beside the other already means a line along an axis. DBL_MIN makes
    // the test hold for a zero extent as well.
    if (xRange < std::max(yRange * tolerance, DBL_MIN) || yRange < std::max(xRange * tolerance, DBL_MIN))
        return true;

    // The baseline joins the extremes of the wider axis, so its two ends are well apart.
    auto [a, b] = yRange < xRange ? Extremes(points, [](const CDatum& p) { return p.x; })
                                  : Extremes(points, [](const CDatum& p) { return p.y; });
    const double dx = b->x - a->x;
    const double dy = b->y - a->y;
    // An area above this means a distance from the baseline of more than 2 * tolerance * length.
    // From (0, 0) to (10, 10) with tolerance 0.001 the threshold is 0.2, and the point (5, 6) with
    // area 5 breaks the line.
    const double threshold = (dx * dx + dy * dy) * tolerance;
    for (const CDatum& point : points) {
        if (std::fabs(DoubleArea(*a, point, *b)) / 2 > threshold)
            return false;
    }
    return true;
}

} // namespace grd
