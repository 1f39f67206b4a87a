// The natural cubic spline of one line of grid values at unit spacing, split
// at blank values.
#pragma once

#include <vector>

namespace grd {

class CSplineLine {
public:
    // Marks an interval side that borders a blank node.
    static constexpr double kMarker = 9.9e37;

    // Fits y[0..n-1]; values >= blank are blank.
    CSplineLine(const double* y, int n, double blank);

    // The value at position t (node k at k), or kMarker between a node and a blank.
    double Value(double t) const;

    // Interval i covers i..i+1: with u = t - i, w = 1 - u the value is A w³ + B u³ + C w + D u.
    struct Interval {
        double A, B, C, D;
    };
    const std::vector<Interval>& Intervals() const { return intervals_; }

private:
    void FitRun(const double* y, int m, int offset);

    std::vector<Interval> intervals_;
};

} // namespace grd
