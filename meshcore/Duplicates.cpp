// The duplicate filter: points within a tolerance in X and in Y of a group's
// first point form a duplicate group, and a keep rule decides which of them
// stays active (or replaces them all by one combined point).
#include <meshcore/Data.h>

#include "DataOrder.h"
#include "DuplicateRules.h"
#include "Random.h"
#include "Utility.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

namespace grd {

namespace {

const char kDuplicateCaption[] = "正在过滤重复的数据， 请等待....";

// The keep rules' names as the report prints them, indexed by the rule code.
const char* const kRuleNames[] = {
    "All",      "无",        "首个",      "末个",     "最小值  X", "最大值  X",
    "中间值 X", "最小值  Y", "最大值  Y", "中间值 Y", "最小值  Z", "最大值  Z",
    "中间值 Z", "和",        "平均值",    "中列数",   "随机",
};

// What a keep rule keeps: one member chosen by its id, by an extreme or the
// median of a coordinate, or at random; no member; or a combined point.
enum class Keep { All, None, FirstId, LastId, Min, Max, Median, Sum, Average, Midrange, Random };

struct KeepRule {
    Keep keep;
    double CDatum::*coordinate;
};

// Indexed by the rule code.
const KeepRule kKeepRules[] = {
    {Keep::All, nullptr},       // 0: no grouping
    {Keep::None, nullptr},      // 1
    {Keep::FirstId, nullptr},   // 2: smallest id
    {Keep::LastId, nullptr},    // 3: largest id
    {Keep::Min, &CDatum::x},    // 4
    {Keep::Max, &CDatum::x},    // 5
    {Keep::Median, &CDatum::x}, // 6
    {Keep::Min, &CDatum::y},    // 7
    {Keep::Max, &CDatum::y},    // 8
    {Keep::Median, &CDatum::y}, // 9
    {Keep::Min, &CDatum::z},    // 10
    {Keep::Max, &CDatum::z},    // 11
    {Keep::Median, &CDatum::z}, // 12
    {Keep::Sum, nullptr},       // 13: combined, sum of z
    {Keep::Average, nullptr},   // 14: combined, mean z
    {Keep::Midrange, nullptr},  // 15: combined, mid-range of z
    {Keep::Random, nullptr},    // 16
};
constexpr int kRuleCount = kDupRuleCount;
static_assert(std::size(kKeepRules) == kDupRuleCount);
static_assert(std::size(kRuleNames) == std::size(kKeepRules));

// The free points (not yet in a group, valid, finite) that lie after the
// current point and within xTol of it in x, ordered by y. The list is sorted
// by x, so the window only ever moves forward, and each point enters and
// leaves it once: many points sharing one x cost a tree lookup each, not a
// scan of all of them per point.
class DuplicateWindow {
public:
    DuplicateWindow(const std::vector<CDatum>& points, double xTol, double yTol)
        : points(points), xTol(xTol), yTol(yTol) {}

    // The members that join the group of point i: the free points of its
    // window with |yi - y| <= yTol, in list order. They leave the window.
    std::vector<size_t> Collect(size_t i);

private:
    struct Entry {
        double y;
        size_t index;
    };
    // Entries by y, then by list index. Probing with a Below finds the first
    // entry that is not below the y tolerance of the group's first point.
    struct Below {
        double y;
        double tol;
    };
    struct Order {
        using is_transparent = void;
        bool operator()(const Entry& a, const Entry& b) const {
            return a.y < b.y || (a.y == b.y && a.index < b.index);
        }
        bool operator()(const Entry& e, const Below& b) const { return e.y < b.y && b.y - e.y > b.tol; }
        bool operator()(const Below& b, const Entry& e) const { return !(e.y < b.y && b.y - e.y > b.tol); }
    };

    static bool Joins(const CDatum& p) { return p.id != 0 && std::isfinite(p.x) && std::isfinite(p.y); }
    void Advance(size_t i);

    const std::vector<CDatum>& points;
    const double xTol, yTol;
    size_t end = 0; // the first list index not yet examined for the window
    std::set<Entry, Order> window;
};

void DuplicateWindow::Advance(size_t i) {
    const CDatum& p = points[i];
    window.erase(Entry{p.y, i});
    end = std::max(end, i + 1);
    // Sorted by x, the first point too far away in x ends the window of
    // this point and of every earlier one.
    while (end < points.size() && !(std::fabs(p.x - points[end].x) > xTol)) {
        const CDatum& q = points[end];
        if (Joins(q) && q.group == 0)
            window.insert(Entry{q.y, end});
        ++end;
    }
}

std::vector<size_t> DuplicateWindow::Collect(size_t i) {
    const CDatum& p = points[i];
    if (!Joins(p))
        return {}; // never entered the window
    Advance(i);
    std::vector<size_t> members;
    auto it = window.lower_bound(Below{p.y, yTol});
    while (it != window.end() && std::fabs(p.y - it->y) <= yTol) {
        members.push_back(it->index);
        it = window.erase(it);
    }
    std::sort(members.begin(), members.end());
    return members;
}

// The id that stays active in a group, 0 for none.
int KeptId(const KeepRule& rule, const std::vector<CDatum*>& group) {
    const auto count = group.size();
    switch (rule.keep) {
    case Keep::FirstId:
        return (*std::min_element(group.begin(), group.end(),
                                  [](const CDatum* a, const CDatum* b) { return a->id < b->id; }))
            ->id;
    case Keep::LastId:
        return (*std::max_element(group.begin(), group.end(),
                                  [](const CDatum* a, const CDatum* b) { return a->id < b->id; }))
            ->id;
    case Keep::Min:
    case Keep::Max: {
        const CDatum* best = group.front();
        for (const CDatum* member : group) {
            const double v = member->*rule.coordinate, b = best->*rule.coordinate;
            if (rule.keep == Keep::Min ? v < b : v > b)
                best = member;
        }
        return best->id;
    }
    case Keep::Median: {
        std::vector<const CDatum*> ordered(group.begin(), group.end());
        std::stable_sort(ordered.begin(), ordered.end(), [&rule](const CDatum* a, const CDatum* b) {
            return KeyLess(a->*rule.coordinate, b->*rule.coordinate);
        });
        return ordered[(count - 1) / 2]->id;
    }
    case Keep::Random:
        return group[static_cast<size_t>(CRandom::Shared().Next()) % count]->id;
    default:
        return 0;
    }
}

// The point that replaces the group under the sum, average and midrange rules.
CDatum CombinedPoint(Keep keep, const std::vector<CDatum*>& group, int g) {
    double sx = 0, sy = 0, sz = 0;
    double zMin = group.front()->z, zMax = group.front()->z;
    for (const CDatum* member : group) {
        sx += member->x;
        sy += member->y;
        sz += member->z;
        zMin = std::min(zMin, member->z);
        zMax = std::max(zMax, member->z);
    }
    const double n = static_cast<double>(group.size());
    const double z = keep == Keep::Sum ? sz : keep == Keep::Average ? sz / n : (zMin + zMax) / 2;
    return CDatum(sx / n, sy / n, z, CDatum::NextArtificialID(), g);
}

bool IsCombining(Keep keep) {
    return keep == Keep::Sum || keep == Keep::Average || keep == Keep::Midrange;
}

// Brings back the points an earlier run deleted and drops the points it
// combined. Returns 2 when the lists changed, 1 when only group codes did.
int UndoDuplicates(std::vector<CDatum>& points, std::vector<CDatum>& removed) {
    int change = 0;
    auto duplicates = std::stable_partition(removed.begin(), removed.end(),
                                            [](const CDatum& p) { return !p.IsDuplicate(); });
    if (duplicates != removed.end()) {
        points.insert(points.end(), duplicates, removed.end());
        removed.erase(duplicates, removed.end());
        change = 2;
    }
    if (std::erase_if(points, [](const CDatum& p) { return p.IsArtificial(); }) > 0)
        change = 2;
    for (CDatum& p : points) {
        if (p.group != 0) {
            p.group = 0;
            change = std::max(change, 1);
        }
    }
    return change;
}

} // namespace

const char* DuplicateRuleName(int rule) {
    return rule >= 0 && rule < kRuleCount ? kRuleNames[rule] : "";
}

bool CData::FilterDuplicates(int rule, double xTol, double yTol, bool progressFlag) {
    GRD_ASSERT(rule >= 0 && rule < kRuleCount);
    dupRule = rule;
    xDupTol = xTol;
    yDupTol = yTol;
    CProgress progress(kDuplicateCaption, progressFlag ? 3 : 2);

    const int undone = UndoDuplicates(points, removed);
    if (undone == 2)
        validity = 0;
    else if (undone == 1)
        validity &= static_cast<uint8_t>(~kCountsValid);
    if (rule == 0 || points.size() < 2)
        return true;

    if (!Sort(true))
        return false;
    const KeepRule& keepRule = kKeepRules[rule];
    if (keepRule.keep == Keep::Random)
        CRandom::Shared().SeedFromTime();

    DuplicateWindow window(points, xTol, yTol);
    std::vector<CDatum> combined;
    std::vector<CDatum*> group;
    int g = 0;
    const double n = static_cast<double>(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        if (!progress.SetFraction(static_cast<double>(i) / n))
            return false;
        if (points[i].group != 0 || points[i].id == 0)
            continue;
        const std::vector<size_t> members = window.Collect(i);
        if (members.empty())
            continue;

        group.assign(1, &points[i]);
        for (size_t m : members)
            group.push_back(&points[m]);
        ++g;
        const int kept = KeptId(keepRule, group);
        for (CDatum* member : group)
            member->group = member->id == kept ? g : -g;
        if (IsCombining(keepRule.keep))
            combined.push_back(CombinedPoint(keepRule.keep, group, g));
    }

    if (g > 0)
        validity &= static_cast<uint8_t>(~kCountsValid);
    Clean();
    if (!combined.empty()) {
        points.insert(points.end(), combined.begin(), combined.end());
        validity = 0;
    }
    return true;
}

} // namespace grd
