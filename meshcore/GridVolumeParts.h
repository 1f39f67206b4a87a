// The pieces of the volume computation: the weight rules of the three
// integrations, and the split of a half-cell triangle into its parts above
// and below zero.
#pragma once

#include <vector>

namespace grd {

void TrapezoidWeights(std::vector<double>& weights, double& factor, double h, int n);
void SimpsonWeights(std::vector<double>& weights, double& factor, double h, int n);
void Simpson38Weights(std::vector<double>& weights, double& factor, double h, int n);

struct TriangleVolume {
    double positiveVolume, negativeVolume, positiveArea, negativeArea;
};

// The right triangle of half the unit cell with values at its corners;
// values at or above blank count 0 and leave the triangle without area.
TriangleVolume TriangleParts(double za, double zb, double zc, double blank);
TriangleVolume TwoPositiveParts(double p, double q, double r);
TriangleVolume OnePositiveParts(double p, double q, double r);

} // namespace grd
