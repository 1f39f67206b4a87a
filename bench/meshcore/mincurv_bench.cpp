// Minimum curvature: 1e5 random points gridded onto 1000 x 1000 nodes with
// the host's default settings, and the relaxation alone on one level.
#include <meshcore/MinimumCurvature.h>

#include "MinimumCurvatureRelax.h"
#include "Random.h"
#include "Utility.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// z = sin(x) cos(y) over a few periods, at uniformly drawn points of [0, 10]^2.
grd::CData RandomSurfaceData(int n) {
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> u(0, 10);
    grd::CData data;
    for (int k = 0; k < n; ++k) {
        const double x = u(rng), y = u(rng);
        data.AddDatum(x, y, std::sin(x) * std::cos(y), k + 1);
    }
    return data;
}

// The host's defaults: max residual 0.001 of the z range, 10000 iterations,
// no anisotropy or tension, relaxation 1.
void BM_GridDefaults(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), size = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        grd::CData data = RandomSurfaceData(n);
        grd::CGrid grid(size, size);
        grid.SetXMin(0), grid.SetXMax(10), grid.SetYMin(0), grid.SetYMax(10);
        grd::CFaults faults;
        grd::CBreakLines breaklines;
        const double residual = 0.001 * data.ZRange();
        state.ResumeTiming();
        if (!grd::MinimumCurvature_Grid(grid, data, residual, 10000, 1, 0, 0, 1, faults, breaklines))
            state.SkipWithError("did not converge");
    }
}
BENCHMARK(BM_GridDefaults)->Args({100000, 1000})->Unit(benchmark::kMillisecond)->Iterations(1);

// Iterations per second of the relaxation on a free square level with a
// sparse lattice of fixed nodes; items are nodes relaxed.
void BM_RelaxIterations(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0)), iterations = 20;
    grd::CLevelValues values(size, size);
    grd::CNodeStates states(size, size);
    for (int i = 0; i < size; i += 10)
        for (int j = 0; j < size; j += 10) {
            values(i, j) = std::sin(i * 0.01) * std::cos(j * 0.01);
            states(i, j) = -1;
        }
    grd::CProgress progress("bench");
    for (auto _ : state)
        grd::MinimumCurvature_Relax(values, states, size, size, 1, 0, 0, 1, 0, iterations, 1, -1, progress);
    state.SetItemsProcessed(state.iterations() * iterations * size * size);
}
BENCHMARK(BM_RelaxIterations)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
