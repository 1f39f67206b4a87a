// The fast all-data row sums of inverse distance against the plain per-node
// sums, bit for bit, on the vector code this processor runs and on the
// baseline code: powers, anisotropy, smoothing, nodes on data points, points
// past the weight's far limit, rows longer than a block and data longer than
// a pass.
#include "InverseDistanceSums.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

using namespace grd;

namespace {

std::vector<CDatum> RandomPoints(int n) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<CDatum> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(unit(random) * 100, unit(random) * 100, unit(random) * 50 - 25, i + 1);
    return points;
}

// Each node's sums the plain way, over the points in their order.
Sums PlainSums(const std::vector<CDatum>& points, const CAnisotropy& metric, const Weighting& weighting,
               double x, double y) {
    Sums sums;
    for (const CDatum& d : points)
        sums.Add(weighting, metric.Distance2(d.x - x, d.y - y), d.z);
    return sums;
}

uint64_t Bits(double v) {
    return std::bit_cast<uint64_t>(v);
}

TEST(InverseDistanceSums, RowsMatchThePlainSumsBitForBit) {
    struct Row {
        const char* what;
        double power, smoothing, angle, ratio;
        int points;
        bool farPoint; // a point beyond the far limit of the weight
    };
    const Row rows[] = {
        {"power 2", 2, 0, 0, 1, 2500, false},
        {"power 2, smoothing", 2, 1.5, 0, 1, 300, false},
        {"power 2, anisotropy", 2, 0, 30, 2.5, 300, false},
        {"power 2, anisotropy, smoothing", 2, 0.7, -75, 0.4, 300, false},
        {"power 2, 90 degrees", 2, 0, 90, 1, 300, false},
        {"power 2, a far point", 2, 0, 0, 1, 300, true},
        {"power 2, anisotropy, a far point", 2, 0, 30, 2.5, 300, true},
        {"power 3", 3, 0.5, 20, 1.5, 300, true},
        {"power 1", 1, 0, 0, 1, 300, false},
        {"power 1.5", 1.5, 0, 0, 1, 300, false},
        {"power 2.7", 2.7, 0.5, 20, 1.5, 300, true},
    };
    for (const Row& row : rows) {
        std::vector<CDatum> points = RandomPoints(row.points);
        if (row.farPoint)
            points.emplace_back(1e40, 50, 7, row.points + 1);
        const CAnisotropy metric(row.angle, row.ratio);
        const Weighting weighting(row.power, row.smoothing, row.ratio, false);
        const PointColumns columns(points);
        // 21 nodes: not a whole number of blocks of any width; node 4 of row 0 sits on a data point.
        std::vector<double> nodeX;
        for (int j = 0; j < 21; ++j)
            nodeX.push_back(-10 + 9.5 * j);
        nodeX[4] = points[17].x;
        const double rowY[] = {points[17].y, 0, 33.3, 120};
        // The widest code this processor runs, the 256-bit code (where it runs) and the baseline.
        const RowCode codes[] = {RowCode::kBest, RowCode::kAvx2, RowCode::kBaseline};
        for (RowCode code : codes) {
            CRowSums sums(columns, metric, weighting, nodeX);
            std::vector<double> w, wz;
            for (double y : rowY) {
                sums.Compute(y, w, wz, code);
                ASSERT_EQ(w.size(), nodeX.size());
                for (size_t j = 0; j < nodeX.size(); ++j) {
                    const Sums plain = PlainSums(points, metric, weighting, nodeX[j], y);
                    EXPECT_EQ(Bits(w[j]), Bits(plain.w))
                        << row.what << " code " << static_cast<int>(code) << " y " << y << " node " << j;
                    EXPECT_EQ(Bits(wz[j]), Bits(plain.wz))
                        << row.what << " code " << static_cast<int>(code) << " y " << y << " node " << j;
                }
            }
        }
    }
}

} // namespace

namespace {

// The weight's power for powers other than 2: near the library's pow over the
// whole range the weights' limits let through, from barely above the
// smallest normal double to near the largest, and for powers up to 2^52.
TEST(PowerOf, IsNearTheExactPower) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    const double powers[] = {1e-15, 0.3, 1, 1.5, 3, 4.7, 10, 1e6, 4503599627370496.0};
    for (double power : powers) {
        const Weighting w(power, 0, 1, false);
        const double e = -power / 2, lo = std::log(w.DMin()), hi = std::log(w.DMax());
        double worst = 0;
        for (int k = 0; k < 20000; ++k) {
            const double x = std::exp(lo + (hi - lo) * unit(random));
            const double exact = std::pow(x, e);
            worst = std::max(worst, std::fabs(PowerOf(x, e) - exact) / exact);
        }
        // Of the order of |e ln x| units in the last place, e ln x at most 178 here.
        EXPECT_LT(worst, 5e-14) << "power " << power;
    }
    for (double x : {1.0, 2.0, 0.5, 1e-50, 1e50})
        EXPECT_NEAR(PowerOf(x, -1.5), std::pow(x, -1.5), 5e-14 * std::pow(x, -1.5)) << x;
}

// Multiples of 1/2 take their weight from square roots, the other powers
// from PowerOf: either is near the exact power over the weight's limits.
TEST(Weighting, EveryFormIsNearTheExactPower) {
    struct Case {
        double power;
        bool rootForm;
    };
    const Case cases[] = {{0.5, true}, {1, true},    {1.5, true},  {2.5, true},   {3, true},   {7.5, true},
                          {32, true},  {0.3, false}, {2.7, false}, {32.5, false}, {1e6, false}};
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> unit(0, 1);
    for (const Case& c : cases) {
        const Weighting w(c.power, 0, 1, false);
        EXPECT_EQ(w.RootWhole() >= 0, c.rootForm) << "power " << c.power;
        const double lo = std::log(w.DMin()), hi = std::log(w.DMax());
        double worst = 0;
        for (int k = 0; k < 20000; ++k) {
            const double x = std::exp(lo + (hi - lo) * unit(random)), exact = std::pow(x, -c.power / 2);
            double weight = 0;
            ASSERT_TRUE(w.Weight(x, weight));
            worst = std::max(worst, std::fabs(weight - exact) / exact);
        }
        EXPECT_LT(worst, c.rootForm ? 1e-14 : 5e-14) << "power " << c.power;
    }
}

} // namespace
