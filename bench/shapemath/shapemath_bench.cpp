// Boolean operations on two 1e5-vertex polygons and the point test on a
// 1e3-vertex polygon.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <shapemath/Geometry.h>

#include "PolygonInternal.h"

namespace {

// A circle of radius r about (cx, cy) whose radius wobbles with `lobes` waves,
// so that many edges cross the other operand and each scan beam holds several.
hvs::GPolygon Wobbly(unsigned n, double cx, double cy, double r, int lobes) {
    std::vector<hvs::tagGPOINT> points(n);
    for (unsigned i = 0; i < n; ++i) {
        // Evaluated from the left in double, so i / n is no integer division. Because i stops at n
        // - 1, the last vertex does not repeat the first.
        double a = 2 * M_PI * i / n;
        // The radius stays between 0.9 r and 1.1 r. A whole number of lobes makes the wave meet
        // itself after a full turn, so the outline closes without a jump.
        double radius = r * (1 + 0.1 * std::sin(lobes * a));
        points[i] = {cx + radius * std::cos(a), cy + radius * std::sin(a)};
    }
    return hvs::GPolygon(points.data(), n);
}

void BooleanOf1e5Vertices(benchmark::State& state) {
    const hvs::GPolygon a = Wobbly(100000, 0, 0, 1000, 50);
    // The centres lie about 539 apart and both radii stay between 900 and 1100, so the outlines
    // cross and neither polygon contains the other; all four operations have a non-empty result.
    const hvs::GPolygon b = Wobbly(100000, 500, 200, 1000, 37);
    const auto op = static_cast<hvs::GPolygon::SET_OPERATION>(state.range(0));
    size_t vertices = 0;
    for (auto _ : state) {
        // The operation replaces its left operand with the result, so each pass starts from a
        // fresh copy of a; that copy is part of the measured time.
        hvs::GPolygon r = a;
        switch (op) {
        case hvs::GPolygon::SET_INTERSECTION:
            r.Intersection(b);
            break;
        case hvs::GPolygon::SET_UNION:
            r.Union(b);
            break;
        case hvs::GPolygon::SET_DIFFERENCE:
            r.Difference(b);
            break;
        case hvs::GPolygon::SET_XOR:
            r.XOR(b);
            break;
        }
        vertices = r.GetTotalVertexCount();
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["result_vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BooleanOf1e5Vertices)
    ->ArgName("op")
    ->Arg(hvs::GPolygon::SET_INTERSECTION)
    ->Arg(hvs::GPolygon::SET_UNION)
    ->Arg(hvs::GPolygon::SET_DIFFERENCE)
    ->Arg(hvs::GPolygon::SET_XOR)
    ->Unit(benchmark::kMillisecond);

std::vector<hvs::tagGPOINT> Queries(unsigned n) {
    std::mt19937 rng(5);
    // The square reaches past the largest radius of 1100, so the queries fall on both sides of the
    // outline, about 55 percent of them inside.
    std::uniform_real_distribution<double> u(-1200, 1200);
    std::vector<hvs::tagGPOINT> q(n);
    for (auto& p : q)
        p = {u(rng), u(rng)};
    return q;
}

void PointInside1e6Queries(benchmark::State& state) {
    const hvs::GPolygon polygon = Wobbly(1000, 0, 0, 1000, 7);
    const std::vector<hvs::tagGPOINT> queries = Queries(1000000);
    for (auto _ : state) {
        unsigned inside = 0;
        for (const auto& p : queries)
            inside += polygon.PointInside(p);
        benchmark::DoNotOptimize(inside);
    }
}
BENCHMARK(PointInside1e6Queries)->Unit(benchmark::kMillisecond);

// The definition the point test answers like: two clipper runs per query.
void PointInsideByProbes1e3Queries(benchmark::State& state) {
    const hvs::GPolygon polygon = Wobbly(1000, 0, 0, 1000, 7);
    // The fixed seed makes these the first thousand of the million queries above. To compare the
    // two per query, multiply this time by 1000: a millisecond here is a microsecond per query,
    // there a nanosecond.
    const std::vector<hvs::tagGPOINT> queries = Queries(1000);
    for (auto _ : state) {
        unsigned inside = 0;
        for (const auto& p : queries)
            inside += hvs::GPointInsideByProbes(polygon, p);
        benchmark::DoNotOptimize(inside);
    }
}
BENCHMARK(PointInsideByProbes1e3Queries)->Unit(benchmark::kMillisecond);

} // namespace
