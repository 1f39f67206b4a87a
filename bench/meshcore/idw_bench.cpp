// Inverse distance with a sector search: a million random points onto a
// 1000 x 1000 grid, 4 sectors of 16 points each; and the search alone.
// Inverse distance over all data: 10^4 points onto 500 x 500, on one thread
// and on as many as the machine has, and on one thread with powers 2, 3, 1.5.
#include <meshcore/InverseDistance.h>

#include "RowWorkers.h"
#include "SearchEngine.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kPoints = 1000000;
constexpr double kSide = 1000;

grd::CData RandomData(int n) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    grd::CData data;
    for (int i = 0; i < n; ++i)
        data.AddDatum(unit(random) * kSide, unit(random) * kSide, unit(random) * 100, i + 1);
    return data;
}

const grd::CSearch kSectors(1, 0, 15, 15, 4, 16, 0, 1, 64);

void BM_InverseDistanceSectors(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    grd::CData original = RandomData(kPoints);
    for (auto _ : state) {
        state.PauseTiming();
        grd::CData data = original;
        grd::CGrid grid(n, n);
        grid.SetXMin(0), grid.SetXMax(kSide), grid.SetYMin(0), grid.SetYMax(kSide);
        grd::CSearch search = kSectors;
        grd::CFaults faults;
        grd::CBreakLines breaklines;
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            grd::InverseDistance_Grid(grid, data, search, 2, 0, 0, 1, faults, breaklines));
    }
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_InverseDistanceSectors)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(1);

void BM_InverseDistanceAllData(benchmark::State& state) {
    grd::SetRowThreads(static_cast<int>(state.range(0)));
    grd::CData original = RandomData(10000);
    for (auto _ : state) {
        state.PauseTiming();
        grd::CData data = original;
        grd::CGrid grid(500, 500);
        grid.SetXMin(0), grid.SetXMax(kSide), grid.SetYMin(0), grid.SetYMax(kSide);
        grd::CSearch all;
        grd::CFaults faults;
        grd::CBreakLines breaklines;
        state.ResumeTiming();
        benchmark::DoNotOptimize(grd::InverseDistance_Grid(grid, data, all, 2, 0, 0, 1, faults, breaklines));
    }
    grd::SetRowThreads(0);
    state.SetItemsProcessed(state.iterations() * 500 * 500 * 10000);
}
// Argument: threads (0: one per processor).
BENCHMARK(BM_InverseDistanceAllData)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with another power (in tenths): each weight a power of its own
// instead of one division, in the vector kernel too; it should take at most
// three times power 2's time.
void BM_InverseDistanceAllDataPower(benchmark::State& state) {
    grd::SetRowThreads(1);
    const double power = static_cast<double>(state.range(0)) / 10;
    grd::CData original = RandomData(10000);
    for (auto _ : state) {
        state.PauseTiming();
        grd::CData data = original;
        grd::CGrid grid(500, 500);
        grid.SetXMin(0), grid.SetXMax(kSide), grid.SetYMin(0), grid.SetYMax(kSide);
        grd::CSearch all;
        grd::CFaults faults;
        grd::CBreakLines breaklines;
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            grd::InverseDistance_Grid(grid, data, all, power, 0, 0, 1, faults, breaklines));
    }
    grd::SetRowThreads(0);
    state.SetItemsProcessed(state.iterations() * 500 * 500 * 10000);
}
BENCHMARK(BM_InverseDistanceAllDataPower)
    ->Arg(20)
    ->Arg(30)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Selections at random nodes, on y = 0 when onTheEdge.
void Selections(benchmark::State& state, const grd::CSearch& search, bool onTheEdge) {
    grd::CData data = RandomData(kPoints);
    grd::CSearchEngine engine(search, data);
    engine.Build(grd::CFaultLines(), grd::CBreakLines());
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> unit(0, kSide);
    grd::CData selected;
    for (auto _ : state) {
        const double x = unit(random), y = onTheEdge ? 0.0 : unit(random);
        benchmark::DoNotOptimize(engine.SelectNeighbors(grd::RPoint(x, y), selected));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SelectNeighbors(benchmark::State& state) {
    Selections(state, kSectors, false);
}
BENCHMARK(BM_SelectNeighbors);

// Nodes on the bottom edge of the data with a radius over all of it: the
// sectors that point away from the data never fill, and must still stop at
// the cells their wedges can reach.
void BM_SelectNeighborsOnTheEdge(benchmark::State& state) {
    Selections(state, grd::CSearch(1, 0, 1.5 * kSide, 1.5 * kSide, 4, 16, 3, 1, 64), true);
}
BENCHMARK(BM_SelectNeighborsOnTheEdge);

} // namespace
