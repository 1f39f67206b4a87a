// The polygon test of grid blanking: crossing parity along a ray towards
// decreasing x, with the ring's edges that cross one row found once per row.
#pragma once

#include <cstddef>
#include <vector>

namespace grd {

class CBlankingRing {
public:
    void Clear() { points_.clear(); }
    void Add(double x, double y) { points_.push_back({x, y}); }
    // Appends the first vertex when the last one differs from it.
    void Close();
    // Finds the edges that cross the row at y; Inside then tests points of that row.
    void SetRow(double y);
    // 1 inside, 0 outside.
    int Inside(double x) const;

private:
    struct Point {
        double x, y;
    };
    // Whether the ring only touches the row at the end vertex of edge i.
    bool OnlyTouches(size_t i) const;

    std::vector<Point> points_;
    std::vector<size_t> rowEdges_;
    double y_ = 0;
};

} // namespace grd
