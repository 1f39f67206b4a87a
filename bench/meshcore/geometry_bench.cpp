// The geometric kernels the gridding methods stand on: the Delaunay
// triangulation of scattered points, and the fault model with its
// fault-aware spatial domain.
#include "DelaunayTriangulation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

std::vector<grd::CTriVertex> UniformVertices(int n) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<grd::CTriVertex> v;
    v.reserve(n);
    for (int i = 0; i < n; ++i)
        v.emplace_back(grd::RPoint(u(rng), u(rng)), i);
    std::sort(v.begin(), v.end());
    return v;
}

void BM_DelaunayUniform(benchmark::State& state) {
    std::vector<grd::CTriVertex> v = UniformVertices(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        grd::CDelaunay d;
        bool ok = d.Triangulate(v, nullptr, false);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(d.Triangles().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DelaunayUniform)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
