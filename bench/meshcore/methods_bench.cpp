// Gridding methods on a million random points onto a 1000 x 1000 grid:
// nearest neighbour and moving average with a radius of about three data
// spacings, and triangulation with linear interpolation.
#include <meshcore/GriddingMethods.h>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int kPoints = 1000000;
constexpr int kNodes = 1000;
constexpr double kSide = 1000;
// A million points on a 1000 x 1000 square give one per unit area, a spacing of about 1; a circle
// of radius 3 then holds about 28 of them.
constexpr double kRadius = 3; // about three data spacings

// The generator starts from the same seed in each call, so all three benchmarks grid identical
// points.
grd::CData RandomPoints(int n) {
    grd::CData data;
    uint64_t s = 88172645463325252ull;
    auto next = [&s]() {
        // The xorshift state must never be zero, as zero would only yield zero again; a nonzero
        // seed ensures that.
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        // Keeps the top 53 bits and divides by 2^53, which a double holds exactly, so the result
        // is at least 0 and below 1.
        return (s >> 11) * (1.0 / 9007199254740992.0);
    };
    for (int i = 0; i < n; ++i) {
        // Declarators are evaluated in order, so x takes the first draw and y the second, whatever
        // the compiler.
        const double x = kSide * next(), y = kSide * next();
        data.AddDatum(x, y, x * 0.01 + y * 0.02 + 10 * next(), i + 1);
    }
    return data;
}

grd::CGrid Nodes() {
    grd::CGrid g(kNodes, kNodes);
    g.SetXMin(0), g.SetXMax(kSide), g.SetYMin(0), g.SetYMax(kSide);
    return g;
}

void BM_NearestNeighbor(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        grd::CData data = RandomPoints(kPoints);
        grd::CGrid grid = Nodes();
        grd::CFaults faults;
        grd::CBreakLines breaklines;
        // Input is rebuilt with the clock stopped, so each pass times the gridding on fresh data;
        // the locals are destroyed after this, with the clock running.
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            grd::NearestNeighbor_Grid(grid, data, 0, kRadius, kRadius, faults, breaklines));
    }
}

void BM_MovingAverage(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        grd::CData data = RandomPoints(kPoints);
        grd::CGrid grid = Nodes();
        grd::CBreakLines breaklines;
        state.ResumeTiming();
        benchmark::DoNotOptimize(grd::MovingAverage_Grid(grid, data, 0, kRadius, kRadius, 1, breaklines));
    }
}

void BM_Triangulation(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        grd::CData data = RandomPoints(kPoints);
        grd::CGrid grid = Nodes();
        state.ResumeTiming();
        benchmark::DoNotOptimize(grd::Triangulation_Grid(grid, data, 0, 1, nullptr));
    }
}

} // namespace

// Fixed at one pass, so the library does not repeat these long runs to fill its minimum time.
BENCHMARK(BM_NearestNeighbor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MovingAverage)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Triangulation)->Unit(benchmark::kMillisecond)->Iterations(1);
