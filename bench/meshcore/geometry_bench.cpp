// The geometric kernels the gridding methods stand on: the Delaunay
// triangulation of scattered points, and the fault model with its
// fault-aware spatial domain.
#include "DelaunayTriangulation.h"

#include <meshcore/SpatialDomain.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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

namespace {

// Fault polylines as mapped faults look: a few dozen long, gently bending
// lines across the area, each a chain of short segments.
grd::CFaultLines BenchFaults(int polylines, int segmentsEach) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    std::normal_distribution<double> turn(0.0, 0.25);
    grd::CFaultLines lines;
    for (int k = 0; k < polylines; ++k) {
        std::vector<grd::RPoint>& line = lines.lines.emplace_back();
        double x = u(rng), y = u(rng), heading = u(rng) / 1000.0 * 6.283185307179586;
        line.emplace_back(x, y);
        for (int i = 0; i < segmentsEach; ++i) {
            heading += turn(rng);
            x += 12 * std::cos(heading);
            y += 12 * std::sin(heading);
            line.emplace_back(x, y);
        }
    }
    return lines;
}

void BM_SpatialDomainBuild(benchmark::State& state) {
    grd::CFaultLines lines = BenchFaults(40, static_cast<int>(state.range(0)) / 40);
    int nodes = 0;
    for (auto _ : state) {
        grd::CSpatialDomain domain;
        bool ok = domain.Build(grd::CAnisotropy(), lines);
        benchmark::DoNotOptimize(ok);
        nodes = domain.NodeCount();
    }
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_SpatialDomainBuild)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
