// Grid calculus: grids derived from a grid by finite differences (slope,
// aspect, curvatures, directional derivatives, gradient, Laplacian,
// biharmonic), its cumulative volume, and its correlogram and periodogram.
#pragma once

#include <meshcore/Grid.h>
#include <meshcore/meshcore_export.h>

namespace grd {

// Holds the input (read) and the output (written), owning neither. The output
// must have the input's rows and columns and a node block. Every operation
// fills every output node, sets the output's limits and z range, and returns
// false when the host cancelled. Angles are degrees counter-clockwise from +x;
// minGradient is a gradient magnitude below which a node is blank.
class MESHCORE_API CGridCalculus {
public:
    CGridCalculus(CGrid& input, CGrid& output);

    bool ComputeTerrainSlope();
    bool ComputeTerrainAspect(double minGradient);
    bool ComputeProfileCurvature(double minGradient);
    bool ComputePlanCurvature(double minGradient);
    bool ComputeTangentialCurvature(double minGradient);
    bool ComputeDirectionalFirstDerivative(double angle);
    bool ComputeDirectionalSecondDerivative(double angle);
    bool ComputeDirectionalCurvature(double angle);
    bool ComputeGradientOperator();
    bool ComputeLaplacianOperator();
    bool ComputeBiharmonicOperator();
    bool ComputeIntegratedVolume();

    // The normalised autocovariance of every lag, and the power of every
    // spatial frequency, centred on lag (frequency) 0. False also when the
    // input has no non-blank node or (correlogram) no variation.
    bool ComputeGridCorrelogram();
    bool ComputeGridPeriodogram();

private:
    struct Differences;
    using ValueFunction = bool (*)(const Differences& d, double parameter, double& v);
    // The common frame of the local operations.
    bool Local(const char* caption, int stencil, ValueFunction value, double parameter);
    void FinishLimits(double zMin, double zMax);

    CGrid& input_;
    CGrid& output_;
};

} // namespace grd
