// Forward and inverse throughput of the projections most maps use: UTM,
// Lambert conformal conic and Albers, 1e7 points per call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <geoxform/Projection.h>

using namespace Geoxform;

namespace {

constexpr int kPoints = 10'000'000;

// Points spread over the map's useful area, the same sequence every run;
// scripts/bench-geoxform feeds cct points over the same area.
std::vector<PROJPOINT> LonLat(double lon0, double lat0, double dlon, double dlat) {
    std::vector<PROJPOINT> p(kPoints);
    unsigned state = 12345;
    for (PROJPOINT& q : p) {
        state = state * 1103515245u + 12345u;
        const double u = (state >> 8) / 16777216.0;
        state = state * 1103515245u + 12345u;
        const double v = (state >> 8) / 16777216.0;
        q = {lon0 + (2 * u - 1) * dlon, lat0 + (2 * v - 1) * dlat};
    }
    return p;
}

PROJDATA Record(ProjType type, double lon0, double lat0, double lat1, double lat2) {
    PROJDATA d;
    std::memset(&d, 0, sizeof d);
    d.Type = type;
    d.Lon0 = lon0;
    d.Lat0 = lat0;
    d.Lat1 = lat1;
    d.Lat2 = lat2;
    d.Ellipsoid = 47;
    d.Zone = STATE_ZONE_NONE;
    return d;
}

struct Case {
    PROJDATA data;
    double lon0, lat0, dlon, dlat;
};

Case MakeCase(int which) {
    switch (which) {
    case 0:
        return {Record(PROJ_UTM, 9, 0, 0, 0), 9, 45, 3, 30};
    case 1:
        return {Record(PROJ_LAMBERT_CONFORMAL, -96, 23, 33, 45), -96, 38, 25, 15};
    default:
        return {Record(PROJ_ALBERS, -96, 23, 29.5, 45.5), -96, 38, 25, 15};
    }
}

void Run(benchmark::State& state, bool forward) {
    Case c = MakeCase(static_cast<int>(state.range(0)));
    HPROJ proj = ProjCreateProjection(&c.data);
    const std::vector<PROJPOINT> input = [&] {
        std::vector<PROJPOINT> p = LonLat(c.lon0, c.lat0, c.dlon, c.dlat);
        if (!forward)
            ProjForward(proj, p.data(), kPoints);
        return p;
    }();
    std::vector<PROJPOINT> work(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        const bool ok =
            forward ? ProjForward(proj, work.data(), kPoints) : ProjInverse(proj, work.data(), kPoints);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    ProjDeleteProjection(proj);
}

void Forward(benchmark::State& state) {
    Run(state, true);
}
void Inverse(benchmark::State& state) {
    Run(state, false);
}

// Arguments: 0 UTM, 1 Lambert conformal conic, 2 Albers.
BENCHMARK(Forward)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Inverse)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
