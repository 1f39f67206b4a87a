// The data set's hot paths on a million random points: sorting, the
// duplicate filter and the statistics; and the statistics of a million
// points at one place, which once took a quadratic neighbour search.
#include <meshcore/Data.h>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kPoints = 1000000;

grd::CData RandomData(int n) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> unit(0, 1);
    grd::CData data;
    for (int i = 0; i < n; ++i)
        data.AddDatum(unit(random) * 10000, unit(random) * 10000, unit(random) * 100, i + 1);
    return data;
}

void BM_Sort(benchmark::State& state) {
    const grd::CData original = RandomData(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        grd::CData data = original;
        state.ResumeTiming();
        benchmark::DoNotOptimize(data.Sort(false));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sort)->Arg(kPoints)->Unit(benchmark::kMillisecond);

// Includes the sort the filter starts with.
void BM_FilterDuplicatesZeroTolerance(benchmark::State& state) {
    const grd::CData original = RandomData(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        grd::CData data = original;
        state.ResumeTiming();
        benchmark::DoNotOptimize(data.FilterDuplicates(2, 0, 0, false));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FilterDuplicatesZeroTolerance)->Arg(kPoints)->Unit(benchmark::kMillisecond);

// Points on 100 survey lines: each line shares one x, a case that makes a
// plain scan of the sorted list quadratic.
void BM_FilterDuplicatesSurveyLines(benchmark::State& state) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    grd::CData original;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i)
        original.AddDatum((i % 100) * 100.0, unit(random) * 10000, unit(random), i + 1);
    for (auto _ : state) {
        state.PauseTiming();
        grd::CData data = original;
        state.ResumeTiming();
        benchmark::DoNotOptimize(data.FilterDuplicates(2, 0, 0.01, false));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FilterDuplicatesSurveyLines)->Arg(kPoints)->Unit(benchmark::kMillisecond);

// The X, Y and Z blocks and the nearest-neighbour blocks with their indices.
void BM_UnivariateAndNeighborStats(benchmark::State& state) {
    const grd::CData original = RandomData(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        grd::CData data = original;
        state.ResumeTiming();
        data.ComputeUnivariateStats();
        data.ComputeNeighborStats();
        benchmark::DoNotOptimize(data.SMean());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnivariateAndNeighborStats)->Arg(kPoints)->Unit(benchmark::kMillisecond);

void BM_NeighborStatsOfSortedData(benchmark::State& state) {
    grd::CData original = RandomData(static_cast<int>(state.range(0)));
    original.Sort(false);
    for (auto _ : state) {
        state.PauseTiming();
        grd::CData data = original;
        state.ResumeTiming();
        data.ComputeNeighborStats();
        benchmark::DoNotOptimize(data.SMean());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NeighborStatsOfSortedData)->Arg(kPoints)->Unit(benchmark::kMillisecond);

// Every point at one place: the nearest neighbour of each is the next in the
// list, found by the tie-break; it should cost no more than random points.
void BM_NeighborStatsOfIdenticalPoints(benchmark::State& state) {
    grd::CData original;
    for (int i = 0; i < state.range(0); ++i)
        original.AddDatum(5, 5, i % 10, i + 1);
    for (auto _ : state) {
        state.PauseTiming();
        grd::CData data = original;
        state.ResumeTiming();
        data.ComputeNeighborStats();
        benchmark::DoNotOptimize(data.SMean());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NeighborStatsOfIdenticalPoints)->Arg(kPoints)->Unit(benchmark::kMillisecond);

} // namespace
