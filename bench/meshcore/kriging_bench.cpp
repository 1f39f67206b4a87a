// Ordinary kriging of 1e5 scattered points onto a 500 x 500 grid with a
// four-sector search of 16 points each, on one thread and on one per processor.
#include <benchmark/benchmark.h>

#include <meshcore/Kriging.h>

#include "RowWorkers.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

void BM_OrdinaryKrigingSearch(benchmark::State& state) {
    grd::SetRowThreads(static_cast<int>(state.range(0)));
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0, 1000);
    grd::CData data;
    for (int k = 0; k < 100000; ++k) {
        const double x = u(rng), y = u(rng);
        data.AddDatum(x, y, std::sin(x / 90) * 20 + std::cos(y / 70) * 15 + 0.01 * x, k + 1);
    }
    data.FilterDuplicates(1, 0, 0, false);
    std::vector<grd::VarioComponent> model = {grd::VarioComponent(8, 10, 0, 0, 150, 150),
                                              grd::VarioComponent(4, 0, 0.5, 0, 1, 1)};
    grd::CSearch search(1, 0, 60, 60, 4, 16, 0, 1, 64);
    grd::CBreakLines none;
    for (auto _ : state) {
        grd::CGrid grid(500, 500), unused;
        grid.SetXMin(0), grid.SetXMax(1000), grid.SetYMin(0), grid.SetYMax(1000);
        benchmark::DoNotOptimize(grd::Kriging_Grid(grid, data, search, model, 0, 0, none, unused, false));
    }
    grd::SetRowThreads(0);
}
// Argument: threads (0: one per processor).
BENCHMARK(BM_OrdinaryKrigingSearch)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
