// The point-to-point semivariance of a CVariogramModel from a flat copy of
// its components: one switch per component for a whole batch of pairs instead
// of two virtual calls per component and pair, for the kriging systems that
// ask for millions of values. The values are the model's to the bit (the same
// formulas, summed over the components in the same order).
#pragma once

#include <vector>

#include <meshcore/Data.h>
#include <meshcore/Geometry.h>
#include <meshcore/VariogramModel.h>

namespace grd {

class CVariogramTable {
public:
    explicit CVariogramTable(const CVariogramModel& model);

    // model.Gamma(a, b).
    double Gamma(const CDatum& a, const CDatum& b) const;
    // out[k] = model.Gamma(RPoint(a.x, a.y), points[k]) for k < n; as the
    // semivariance of the built-in components is symmetric to the bit, also
    // model.Gamma(points[k], a). A component of a class of the host's own is
    // asked through its Gamma.
    void GammaRow(const RPoint& a, const CDatum* points, int n, double* out) const;
    // The sum of the components' sills (the scale of every component that
    // levels off, both parts of a nugget): c - gamma is then a covariance.
    // Infinity when a component grows without bound (linear, logarithmic,
    // power) or is not a built-in one.
    double Sill() const;

private:
    struct Entry {
        int type; // -1: not a built-in class
        const CVariogramComponent* component;
        double A, B, C; // the anisotropy's quadratic form
        double scale;   // the component's C; the nugget's zero-lag part
        double param;   // the power's exponent; the nugget's distance part
    };
    template <class Shape>
    void AddScaled(const Entry& e, const RPoint& a, const CDatum* points, int n, double* out,
                   Shape shape) const;

    std::vector<Entry> entries;
};

} // namespace grd
