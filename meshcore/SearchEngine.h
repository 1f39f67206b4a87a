// The neighbour search a gridding method builds once per run and asks once
// per node: the data inside the search ellipse, nearest first per sector,
// measured around faults, plus one representative point per nearby breakline.
#pragma once

#include <vector>

#include <meshcore/Anisotropy.h>
#include <meshcore/BreakLine.h>
#include <meshcore/Data.h>
#include <meshcore/FaultModel.h>
#include <meshcore/Geometry.h>
#include <meshcore/Search.h>
#include <meshcore/SpatialDomain.h>

#include "SearchTableau.h"

namespace grd {

class CGrdReport;

struct SearchCandidate {
    double distance2 = kLargeValue; // squared search distance; 1 lies on the ellipse
    const CDatum* datum = nullptr;
};

// One angular slice of the search: its best candidates so far, bounded by its
// capacity, and the box that may still hold a better one. The candidates are
// kept in one of two ways that select the same points in the same order:
// sorted, nearest first, as long as no two of them have the same distance; or,
// when a query met such a tie, as a max-heap (the farthest on top), whose
// workings decide which of the tied candidates stay and in what order.
struct CSearchSector {
    std::vector<SearchCandidate> kept;
    bool sorted = true; // false: kept is the heap
    bool tied = false;  // sorted, and a candidate came in at a kept one's distance
    int capacity = 0;
    double endKey = 4;
    // The bounding box of the slice of the unit circle, centre included.
    double xMin = -1, xMax = 1, yMin = -1, yMax = 1;
    RPoint centre;
    RRect box;

    bool IsFull() const { return static_cast<int>(kept.size()) >= capacity; }
    // The farthest kept distance; kept must not be empty.
    double Farthest() const { return sorted ? kept.back().distance2 : kept.front().distance2; }
    void Reset(const RPoint& q, bool sortedWay);
    void UpdateBox();
    void Offer(const SearchCandidate& c);
    void Insert(const SearchCandidate& c);
    void Push(const SearchCandidate& c);
};

// A cell waiting in the search queue: its squared distance from the query point.
struct QueuedCell {
    double key;
    int column, row;
};

class CSearchEngine {
public:
    CSearchEngine(const CSearch& search, CData& data);

    // False only when the host cancelled the spatial domain's build. Sorts the data set.
    bool Build(const CFaultLines& faults, const CBreakLines& breaklines);
    // Fills selected with the neighbours of p, whatever the answer; false when
    // more sectors are empty than allowed or fewer data than the minimum qualify.
    bool SelectNeighbors(const RPoint& p, CData& selected);
    void Report(CGrdReport& report) const;

    const CSearch& Search() const { return search; }
    const CAnisotropy& Metric() const { return metric; }
    const CSearchTableau& Tableau() const { return tableau; }
    CSpatialDomain& Domain() { return domain; }

private:
    void MakeSectors();
    // False when the sorted way met a tie (the heap way never does).
    bool Gather(const RPoint& p, const RPoint& q, bool sortedWay);
    bool NextCell(QueuedCell& next);
    void VisitCell(const TableauCell& cell, const RPoint& p, const RPoint& q);
    void PushNeighbours(const TableauCell& cell, const TableauCell& start, const RPoint& q);
    void PushCell(int column, int row, const RPoint& q);
    void AddBreaklineRepresentatives(const RPoint& p, const RPoint& q, bool repeat);
    void Offer(double distance2, const RPoint& q, const RPoint& t, const CDatum* datum);
    bool AnySectorOverlaps(const RRect& r) const;
    double CellLimit() const;
    void Deliver(CData& selected);

    CSearch search;
    CData& data;
    CFaultLines faultLines;
    std::vector<CBreakLine> breaklines;
    CAnisotropy metric;
    CSpatialDomain domain;
    CSearchTableau tableau;
    std::vector<CSearchSector> sectors;
    std::vector<CDatum> scratch;         // the breaklines' representatives inside the ellipse
    std::vector<double> scratchDistance; // and their distances
    std::vector<QueuedCell> queue;       // sorted from queueHead on, or a heap
    size_t queueHead = 0;
    bool queueSorted = true;
    bool queueTied = false;
    std::vector<SearchCandidate> bounded;
    bool plainDistance = true; // no fault lines: the metric's quadratic form is the distance
};

} // namespace grd
