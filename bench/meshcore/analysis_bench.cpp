// Grid analysis kernels: 5 x 5 filters over large grids (a linear kernel and
// the median, the order statistic that selects), and the correlogram and
// periodogram of a 1000 x 1000 grid through the 2-D transforms.
#include <meshcore/Calculus.h>
#include <meshcore/DigitalFilter.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

grd::CGrid Surface(int n) {
    grd::CGrid g(n, n);
    g.SetXMin(0), g.SetXMax(n - 1), g.SetYMin(0), g.SetYMax(n - 1);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            g.SetNode(r, c,
                      std::sin(r * 0.01) * std::cos(c * 0.013) * 1000.0 + ((r * 7919 + c * 104729) % 97));
    return g;
}

// Filter id 0 is the 5 x 5 moving average, 51 the 5 x 5 median.
void BM_Filter5x5(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const grd::CGrid in = Surface(n);
    std::unique_ptr<grd::CDigitalFilter> f(grd::CDigitalFilter::New(static_cast<int>(state.range(1))));
    f->EdgeMethod(grd::CDigitalFilter::kEdgeReplicate);
    f->BlankMethod(grd::CDigitalFilter::kBlankSkip);
    for (auto _ : state) {
        grd::CGrid out;
        benchmark::DoNotOptimize(f->Apply(in, out, 1));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n * n);
}

void BM_Periodogram(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    grd::CGrid in = Surface(n);
    grd::CGrid out(n, n);
    for (auto _ : state) {
        grd::CGridCalculus k(in, out);
        benchmark::DoNotOptimize(k.ComputeGridPeriodogram());
    }
}

void BM_Correlogram(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    grd::CGrid in = Surface(n);
    in.SetNode(n / 2, n / 3, grd::CGrid::kDefaultBlank); // a blank adds the pair-count transform
    grd::CGrid out(n, n);
    for (auto _ : state) {
        grd::CGridCalculus k(in, out);
        benchmark::DoNotOptimize(k.ComputeGridCorrelogram());
    }
}

BENCHMARK(BM_Filter5x5)->ArgsProduct({{2000, 4000}, {0, 51}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Periodogram)->Arg(1000)->Arg(997)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Correlogram)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
