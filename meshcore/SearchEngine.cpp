#include "SearchEngine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Utility.h"

namespace grd {

// ---- CSearch ----

CSearch::CSearch() {
    GRD_ASSERT(IsValid());
}

CSearch::CSearch(int type, double angle, double radius1, double radius2, int sectors, int perSector,
                 int maxEmpty, int minCount, int maxCount)
    : type(type), angle(angle), radius1(radius1), radius2(radius2), sectors(sectors), perSector(perSector),
      maxEmpty(maxEmpty), minCount(minCount), maxCount(maxCount) {
    GRD_ASSERT(IsValid());
}

CSearch::CSearch(const CSearch& o)
    : type(o.type), angle(o.angle), radius1(o.radius1), radius2(o.radius2), sectors(o.sectors),
      perSector(o.perSector), maxEmpty(o.maxEmpty), minCount(o.minCount), maxCount(o.maxCount) {
    GRD_ASSERT(IsValid());
}

bool CSearch::IsValid() const {
    if (type != 1)
        return true;
    // Written so that a NaN fails every test.
    if (!(radius1 >= DBL_MIN) || !(radius2 >= DBL_MIN))
        return false;
    if (!(radius1 / radius2 >= DBL_EPSILON) || !(radius2 / radius1 >= DBL_EPSILON))
        return false;
    return sectors >= 1 && perSector >= 1 && maxEmpty >= 0 && minCount >= 1 && maxCount >= minCount;
}

// ---- sectors ----

namespace {

// Function objects rather than functions, so that the heap code inlines them.
struct Farther {
    bool operator()(const SearchCandidate& a, const SearchCandidate& b) const {
        return a.distance2 < b.distance2;
    }
};
struct CellNearer {
    bool operator()(const QueuedCell& a, const QueuedCell& b) const { return a.key > b.key; }
};

// Closed: rectangles that touch overlap. A query on a cell divider must
// still reach the cells on both sides of it.
bool OverlapsClosed(const RRect& a, const RRect& b) {
    return a.xMin <= b.xMax && a.xMax >= b.xMin && a.yMin <= b.yMax && a.yMax >= b.yMin;
}

} // namespace

void CSearchSector::Reset(const RPoint& q, bool sortedWay) {
    kept.clear();
    sorted = sortedWay;
    tied = false;
    centre = q;
    UpdateBox();
}

void CSearchSector::UpdateBox() {
    const double R = IsFull() && !kept.empty() ? std::sqrt(Farthest()) : kLargeValue;
    box.xMin = centre.x + R * xMin;
    box.yMin = centre.y + R * yMin;
    box.xMax = centre.x + R * xMax;
    box.yMax = centre.y + R * yMax;
}

void CSearchSector::Offer(const SearchCandidate& c) {
    if (sorted)
        Insert(c);
    else
        Push(c);
}

// The same decisions as Push: a full sector takes only a nearer candidate and
// drops its farthest, which is a single one while no distance is kept twice.
void CSearchSector::Insert(const SearchCandidate& c) {
    const bool full = IsFull();
    if (full) {
        if (!(kept.back().distance2 > c.distance2))
            return;
        kept.pop_back();
    }
    size_t i = kept.size();
    kept.push_back(c);
    for (; i > 0 && kept[i - 1].distance2 > c.distance2; --i)
        kept[i] = kept[i - 1];
    kept[i] = c;
    if (i > 0 && kept[i - 1].distance2 == c.distance2)
        tied = true;
    if (IsFull())
        UpdateBox();
}

void CSearchSector::Push(const SearchCandidate& c) {
    if (!IsFull()) {
        kept.push_back(c);
        std::push_heap(kept.begin(), kept.end(), Farther());
        if (IsFull())
            UpdateBox();
        return;
    }
    // An equal distance keeps the earlier candidate.
    if (!(kept.front().distance2 > c.distance2))
        return;
    std::pop_heap(kept.begin(), kept.end(), Farther());
    kept.back() = c;
    std::push_heap(kept.begin(), kept.end(), Farther());
    UpdateBox();
}

// ---- CSearchEngine ----

CSearchEngine::CSearchEngine(const CSearch& s, CData& set) : search(s), data(set) {}

bool CSearchEngine::Build(const CFaultLines& faults, const CBreakLines& lines) {
    faultLines = faults;
    breaklines = lines.Lines();
    metric.Set(search.angle, search.radius1, search.radius2);
    if (!domain.Build(metric, faultLines))
        return false;
    plainDistance = faultLines.IsEmpty();
    tableau.Build(metric, data);
    MakeSectors();
    scratch.clear();
    scratch.reserve(breaklines.size() + 1);
    return true;
}

void CSearchEngine::MakeSectors() {
    const double pi = 3.141592653589793;
    const int n = search.sectors;
    sectors.assign(n, CSearchSector());
    const RPoint origin(0, 0);
    for (int k = 0; k < n; ++k) {
        CSearchSector& s = sectors[k];
        const double a0 = 2 * pi * k / n, a1 = 2 * pi * (k + 1) / n;
        const double c0 = std::cos(a0), c1 = std::cos(a1), s0 = std::sin(a0), s1 = std::sin(a1);
        s.capacity = search.perSector;
        s.endKey = origin.PseudoAngle(RPoint(c1, s1));
        // The box's sides come from the wedge's edges. cos(pi / 2) is 6e-17, not 0: times the
        // unbounded radius of a sector still filling, that leaked the box across the centre
        // and made a sector that points away from the data (at a node on its edge) visit every
        // cell within the search radius.
        const auto side = [](double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; };
        s.xMin = (a0 < pi && pi < a1) ? -1.0 : std::min({side(c0), side(c1), 0.0});
        s.xMax = std::max({side(c0), side(c1), 0.0});
        s.yMin = (a0 < 1.5 * pi && 1.5 * pi < a1) ? -1.0 : std::min({side(s0), side(s1), 0.0});
        s.yMax = (a0 < 0.5 * pi && 0.5 * pi < a1) ? 1.0 : std::max({side(s0), side(s1), 0.0});
        s.kept.reserve(s.capacity < 64 ? s.capacity : 64);
    }
}

bool CSearchEngine::SelectNeighbors(const RPoint& p, CData& selected) {
    std::vector<CDatum>& out = selected.Points();
    if (search.type == 0) {
        out.assign(data.Points().begin(), data.Points().end());
        selected.Invalidate();
        return true;
    }
    const RPoint q = metric.ToIsotropic(p);
    if (!Gather(p, q, true))
        Gather(p, q, false);
    int empty = 0;
    long total = 0;
    for (const CSearchSector& s : sectors) {
        empty += s.kept.empty() ? 1 : 0;
        total += static_cast<long>(s.kept.size());
    }
    Deliver(selected);
    return empty <= search.maxEmpty && total >= search.minCount;
}

bool CSearchEngine::Gather(const RPoint& p, const RPoint& q, bool sortedWay) {
    for (CSearchSector& s : sectors)
        s.Reset(q, sortedWay);
    queue.clear();
    queueHead = 0;
    queueSorted = sortedWay;
    queueTied = false;
    const TableauCell start = tableau.FindCell(q);
    queue.push_back({0, start.column, start.row});
    QueuedCell next;
    while (NextCell(next)) {
        const TableauCell cell = tableau.Cell(next.column, next.row);
        if (!AnySectorOverlaps(cell.rect))
            continue;
        VisitCell(cell, p, q);
        PushNeighbours(cell, start, q);
    }
    AddBreaklineRepresentatives(p, q, !sortedWay);
    if (queueTied)
        return false;
    for (const CSearchSector& s : sectors)
        if (s.tied)
            return false;
    return true;
}

// The nearest queued cell, taken out of the queue.
bool CSearchEngine::NextCell(QueuedCell& next) {
    if (queueSorted) {
        if (queueHead == queue.size())
            return false;
        next = queue[queueHead++];
        return true;
    }
    if (queue.empty())
        return false;
    std::pop_heap(queue.begin(), queue.end(), CellNearer());
    next = queue.back();
    queue.pop_back();
    return true;
}

bool CSearchEngine::AnySectorOverlaps(const RRect& r) const {
    for (const CSearchSector& s : sectors)
        if (OverlapsClosed(s.box, r))
            return true;
    return false;
}

double CSearchEngine::CellLimit() const {
    double limit = 0;
    for (const CSearchSector& s : sectors) {
        limit = std::max(limit, s.IsFull() && !s.kept.empty() ? s.Farthest() : kLargeValue);
        if (limit >= 1)
            return 1;
    }
    return limit;
}

void CSearchEngine::VisitCell(const TableauCell& cell, const RPoint& p, const RPoint& q) {
    const double limit = CellLimit();
    const std::vector<CDatum>& points = data.Points();
    const std::vector<RPoint>& t = tableau.Transformed();
    for (int i = cell.first; i < cell.last; ++i) {
        const CDatum& d = points[i];
        const double s =
            plainDistance ? metric.Distance2(d.x - p.x, d.y - p.y) : domain.Distance(p, {d.x, d.y});
        if (s <= limit)
            Offer(s, q, t[i], &d);
    }
}

// Sorted, nearest first from queueHead on, the queue takes its cells in the
// heap's order as long as no two waiting cells have the same key; the heap's
// order among equal keys is its own, so a tie sends the query the heap way.
void CSearchEngine::PushCell(int column, int row, const RPoint& q) {
    const double key = q.Distance2(tableau.CellRect(column, row));
    if (!(key <= 1))
        return;
    const QueuedCell cell{key, column, row};
    if (!queueSorted) {
        queue.push_back(cell);
        std::push_heap(queue.begin(), queue.end(), CellNearer());
        return;
    }
    size_t i = queue.size();
    queue.push_back(cell);
    for (; i > queueHead && queue[i - 1].key > key; --i)
        queue[i] = queue[i - 1];
    queue[i] = cell;
    if (i > queueHead && queue[i - 1].key == key)
        queueTied = true;
}

// The start column spreads up and down, every row reached spreads left and
// right, and no cell is queued twice.
void CSearchEngine::PushNeighbours(const TableauCell& cell, const TableauCell& start, const RPoint& q) {
    const int c = cell.column, r = cell.row, c0 = start.column, r0 = start.row;
    if (c <= c0) {
        if (c > 0)
            PushCell(c - 1, r, q);
        if (c < c0)
            return;
    }
    if (c < tableau.ColumnCount() - 1)
        PushCell(c + 1, r, q);
    if (c != c0)
        return;
    if (r <= r0) {
        if (r > 0)
            PushCell(c, r - 1, q);
        if (r < r0)
            return;
    }
    if (r < tableau.RowCount() - 1)
        PushCell(c, r + 1, q);
}

// Each line's representative gets a new artificial id: the heap way, which
// repeats a query, offers the ones the sorted way found.
void CSearchEngine::AddBreaklineRepresentatives(const RPoint& p, const RPoint& q, bool repeat) {
    if (!repeat) {
        scratch.clear();
        scratchDistance.clear();
        for (const CBreakLine& line : breaklines) {
            const CDatum rep = line.Representative(p, metric);
            const double s = plainDistance ? metric.Distance2(rep.x - p.x, rep.y - p.y)
                                           : domain.Distance(p, {rep.x, rep.y});
            if (s <= 1) {
                scratch.push_back(rep);
                scratchDistance.push_back(s);
            }
        }
    }
    for (size_t k = 0; k < scratch.size(); ++k)
        Offer(scratchDistance[k], q, metric.ToIsotropic(RPoint(scratch[k].x, scratch[k].y)), &scratch[k]);
}

void CSearchEngine::Offer(double distance2, const RPoint& q, const RPoint& t, const CDatum* datum) {
    const double angle = q.PseudoAngle(t);
    size_t k = 0;
    while (k < sectors.size() && !(sectors[k].endKey > angle))
        ++k;
    if (k == sectors.size())
        k = 0;
    sectors[k].Offer({distance2, datum});
}

void CSearchEngine::Deliver(CData& selected) {
    std::vector<CDatum>& out = selected.Points();
    out.clear();
    size_t total = 0;
    for (CSearchSector& s : sectors) {
        if (!s.sorted)
            std::sort_heap(s.kept.begin(), s.kept.end(), Farther()); // nearest first
        total += s.kept.size();
    }
    if (total > static_cast<size_t>(search.maxCount)) {
        // The maxCount nearest, taken sector by sector from each one's farthest.
        const size_t cap = static_cast<size_t>(search.maxCount);
        bounded.clear();
        for (const CSearchSector& s : sectors)
            for (auto it = s.kept.rbegin(); it != s.kept.rend(); ++it) {
                if (bounded.size() < cap) {
                    bounded.push_back(*it);
                    std::push_heap(bounded.begin(), bounded.end(), Farther());
                } else if (bounded.front().distance2 > it->distance2) {
                    std::pop_heap(bounded.begin(), bounded.end(), Farther());
                    bounded.back() = *it;
                    std::push_heap(bounded.begin(), bounded.end(), Farther());
                }
            }
        std::sort_heap(bounded.begin(), bounded.end(), Farther());
        for (auto it = bounded.rbegin(); it != bounded.rend(); ++it)
            out.push_back(*it->datum);
    } else {
        for (const CSearchSector& s : sectors)
            for (auto it = s.kept.rbegin(); it != s.kept.rend(); ++it)
                out.push_back(*it->datum);
    }
    selected.Invalidate();
}

void CSearchEngine::Report(CGrdReport& report) const {
    domain.Report(report);
    tableau.Report(report);
}

} // namespace grd
