// The weight of inverse distance gridding, the plain sums of one estimate and
// the fast sums of a whole grid row over all data. The row sums must give the
// plain sums' numbers bit for bit, whichever machine code runs them.
#pragma once

#include <vector>

#include <meshcore/Anisotropy.h>
#include <meshcore/Data.h>

#include "Constants.h"
#include "PowerKernel.h"

namespace grd {

// The weight of a point at squared distance d2, kept finite by two limits.
// A power other than 2 goes through PowerOf, which the row sums' vectors
// compute lane by lane to the same bits.
class Weighting {
public:
    // faultRule: the all-data worker with faults takes its limits from p, the others from p / 2.
    Weighting(double power, double smoothing, double ratio, bool faultRule);
    // False when the point gets no weight at all.
    bool Weight(double d2, double& w) const {
        const double D = d2 + s2;
        if (D > dmax)
            return false;
        if (D < dmin)
            w = wmin;
        else if (inverseSquare)
            w = 1 / D;
        else if (rootWhole >= 0)
            w = InverseRootPower(D, rootWhole, rootQuarters, 1.0);
        else
            w = PowerOf(D, e);
        return true;
    }

    // The parts of the weight, for code that computes it many at a time.
    double Smoothing2() const { return s2; }
    double DMin() const { return dmin; }
    double DMax() const { return dmax; }
    double WMin() const { return wmin; }
    bool InverseSquare() const { return inverseSquare; }
    double Exponent() const { return e; }
    // For a power that is a multiple of 1/2 up to 32 (but 2), the weight
    // 1 / D^(whole + quarters / 4) through InverseRootPower; whole is -1 for
    // other powers.
    int RootWhole() const { return rootWhole; }
    int RootQuarters() const { return rootQuarters; }

private:
    double s2, e, dmin = 0, dmax = 0, wmin = 0;
    bool inverseSquare;
    int rootWhole = -1, rootQuarters = 0;
};

// Sum of weights and of weighted z for one estimate.
struct Sums {
    double w = 0, wz = 0;
    void Add(const Weighting& weighting, double d2, double z) {
        double weight;
        if (weighting.Weight(d2, weight)) {
            w += weight;
            wz += weight * z;
        }
    }
    bool HasEstimate() const { return w > kNearZero; }
    double Estimate() const { return wz / w; }
};

// A data set's coordinates and values as three arrays, in the set's order.
struct PointColumns {
    explicit PointColumns(const std::vector<CDatum>& points);
    std::vector<double> x, y, z;
};

// The least and greatest x and cy of a chunk of points (NaN when one is not finite).
struct ChunkBounds {
    double xMin, xMax, cyMin, cyMax;
};

// Which machine code computes the row sums: the best this processor runs
// (512-bit vectors where it has them), the 256-bit code where the processor
// runs it, or the one every x86-64 processor runs. All must agree exactly.
enum class RowCode { kBest, kAvx2, kBaseline };

// The sums of inverse distance over all data for one grid row after another:
// for every node (nodeX[j], y), sumW[j] and sumWZ[j] are the sums of the
// weights and weighted values of all points, each node's sums taken in the
// points' order exactly as Sums::Add takes them with metric.Distance2(point -
// node). Holds its own work arrays: one per thread.
class CRowSums {
public:
    CRowSums(const PointColumns& points, const CAnisotropy& metric, const Weighting& weighting,
             const std::vector<double>& nodeX);
    void Compute(double y, std::vector<double>& sumW, std::vector<double>& sumWZ,
                 RowCode code = RowCode::kBest);

private:
    const PointColumns& points;
    const CAnisotropy& metric;
    const Weighting& weighting;
    int nodeCount;
    std::vector<double> x;           // the nodes' x, padded to whole blocks
    std::vector<double> dy, cy;      // per point: its y - the row's y, and that step's part of the distance
    std::vector<double> w, wz;       // the sums, padded like x
    std::vector<ChunkBounds> bounds; // per chunk of points; cy's for the row
    double nodeXMin = 0, nodeXMax = 0;
};

} // namespace grd
