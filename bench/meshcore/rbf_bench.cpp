// Radial basis functions with local systems: multiquadric, R2 the squared
// data spacing, the 32 nearest data per node; 1e4 scattered points onto
// 250 x 250. And the direct solve of one such local system alone. And one
// global system of 470 data: a grid of 100 x 100 beside the leave-one-out of
// every datum, which should take no more than ten such grids.
#include <benchmark/benchmark.h>

#include <meshcore/GriddingMethods.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "LinearSolvers.h"

namespace {

constexpr int kNeighbours = 32;
constexpr double kSide = 1000;
constexpr double kPoints = 10000;
const double kSpacing = std::sqrt(kSide * kSide / kPoints);

grd::CData Scattered(int n) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(0, kSide);
    grd::CData data;
    for (int k = 0; k < n; ++k) {
        const double x = u(rng), y = u(rng);
        data.AddDatum(x, y, 100 + 40 * std::sin(x / 160) * std::cos(y / 220) + 0.02 * (x - y), k + 1);
    }
    return data;
}

void BM_RadialBasisLocal(benchmark::State& state) {
    grd::CData data = Scattered(static_cast<int>(kPoints));
    grd::CSearch nearest(1, 0, 2 * kSide, 2 * kSide, 1, kNeighbours, 0, 1, kNeighbours);
    grd::CBreakLines none;
    for (auto _ : state) {
        grd::CGrid grid(250, 250);
        grid.SetXMin(0), grid.SetXMax(kSide), grid.SetYMin(0), grid.SetYMax(kSide);
        benchmark::DoNotOptimize(grd::RadialBasisFunction_Grid(grid, data, nearest, grd::kBasisMultiquadric,
                                                               kSpacing * kSpacing, 0, 1, none));
    }
}
BENCHMARK(BM_RadialBasisLocal)->Unit(benchmark::kMillisecond);

// The system of the 32 data nearest the middle of the square, as a node there builds it.
void BM_RadialBasisLocalSolve(benchmark::State& state) {
    grd::CData data = Scattered(static_cast<int>(kPoints));
    std::vector<grd::CDatum> near(data.Points());
    auto d2 = [](const grd::CDatum& p) {
        return std::pow(p.x - kSide / 2, 2) + std::pow(p.y - kSide / 2, 2);
    };
    std::partial_sort(near.begin(), near.begin() + kNeighbours, near.end(),
                      [&](const grd::CDatum& a, const grd::CDatum& b) { return d2(a) < d2(b); });
    grd::CMatrix K(kNeighbours, kNeighbours), F(1, kNeighbours);
    grd::CVector b(kNeighbours), x, c;
    for (int i = 0; i < kNeighbours; ++i) {
        for (int j = 0; j < kNeighbours; ++j)
            K(i, j) = -std::sqrt(std::pow(near[i].x - near[j].x, 2) + std::pow(near[i].y - near[j].y, 2) +
                                 kSpacing * kSpacing);
        F(0, i) = 1, b[i] = near[i].z;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(grd::SolveConstrainedNullSpace(K, F, b, x, c));
}
BENCHMARK(BM_RadialBasisLocalSolve)->Unit(benchmark::kMicrosecond);

void BM_RadialBasisGlobalGrid(benchmark::State& state) {
    grd::CData data = Scattered(static_cast<int>(state.range(0)));
    grd::CSearch all;
    grd::CBreakLines none;
    for (auto _ : state) {
        grd::CGrid grid(100, 100);
        grid.SetXMin(0), grid.SetXMax(kSide), grid.SetYMin(0), grid.SetYMax(kSide);
        benchmark::DoNotOptimize(
            grd::RadialBasisFunction_Grid(grid, data, all, grd::kBasisMultiquadric, 2500, 0, 1, none));
    }
}
BENCHMARK(BM_RadialBasisGlobalGrid)->Arg(470)->Unit(benchmark::kMillisecond);

void BM_RadialBasisGlobalCrossValidation(benchmark::State& state) {
    grd::CData data = Scattered(static_cast<int>(state.range(0)));
    grd::CSearch all;
    grd::CBreakLines none;
    for (auto _ : state) {
        grd::CResults results;
        grd::CCrossValidationRules rules;
        benchmark::DoNotOptimize(grd::RadialBasisFunction_CrossValidation(
            results, rules, data, all, grd::kBasisMultiquadric, 2500, 0, 1, none));
    }
}
BENCHMARK(BM_RadialBasisGlobalCrossValidation)->Arg(470)->Unit(benchmark::kMillisecond);

} // namespace
