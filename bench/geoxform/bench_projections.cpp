// Forward and inverse throughput of the projections most maps use: UTM,
// Lambert conformal conic and Albers, 1e7 points per call; and of every
// projection type over the whole of its domain, 1e5 points per call.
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
std::vector<PROJPOINT> LonLat(double lon0, double lat0, double dlon, double dlat, int count = kPoints) {
    std::vector<PROJPOINT> p(count);
    unsigned state = 12345;
    for (PROJPOINT& q : p) {
        state = state * 1103515245u + 12345u;
        // Dropping the 8 low bits leaves 24, so u and v lie in [0, 1) and the point within the
        // half-widths around the centre: u = 0.75 about 9 with dlon 3 gives 10.5. Longitudes are
        // not wrapped, so centre 150 with half-width 180 reaches up to 330.
        const double u = (state >> 8) / 16777216.0;
        state = state * 1103515245u + 12345u;
        const double v = (state >> 8) / 16777216.0;
        q = {lon0 + (2 * u - 1) * dlon, lat0 + (2 * v - 1) * dlat};
    }
    return p;
}

PROJDATA Record(ProjType type, double lon0, double lat0, double lat1, double lat2) {
    PROJDATA d;
    // Fields that are not set below must read as zero; RunType fills some of them in afterwards.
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

// A record with the centre and half-widths of the area for its points: 9, 45, 3, 30 means
// longitudes 6 to 12 and latitudes 15 to 75.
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
    // The inverse needs coordinates on the map plane, so its input is the same longitudes and
    // latitudes projected forward once, outside the timed loop.
    const std::vector<PROJPOINT> input = [&] {
        std::vector<PROJPOINT> p = LonLat(c.lon0, c.lat0, c.dlon, c.dlat);
        if (!forward)
            ProjForward(proj, p.data(), kPoints);
        return p;
    }();
    std::vector<PROJPOINT> work(input.size());
    for (auto _ : state) {
        // The calls overwrite their points, so each pass starts from a fresh copy; otherwise the
        // second would project what the first had produced. The copy is not timed, and as work
        // already has the full size it needs no new memory.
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
// The count is fixed at three passes instead of being left to the library, as one pass handles 10
// million points and copies them first.
BENCHMARK(Inverse)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// One record per projection type 1..28, set up as the accuracy tests set
// them up, with the area its points are drawn from.
struct TypeCase {
    // lon0 and lat0 are both parameters of the projection and the centre of the points, except for
    // Hotine, whose centre longitude is lon1. dlon and dlat are half-widths in degrees.
    ProjType type;
    double lon0, lat0, lat1, lat2, lon1, lon2, alpha;
    int ellipsoid;
    double dlon, dlat;
};

// The benchmark argument minus one is the index, so the order of the rows decides which projection
// a number runs: 4 takes the fourth row, UTM.
const TypeCase kTypes[] = {
    {PROJ_MERCATOR, 150, 20, 0, 0, 0, 0, 0, 47, 180, 85},
    {PROJ_ALBERS, -96, 23, 29.5, 45.5, 0, 0, 0, 15, 180, 90},
    {PROJ_MILLER, 10, 0, 0, 0, 0, 0, 0, 48, 180, 90},
    {PROJ_UTM, -177, 0, 0, 0, 0, 0, 0, 47, 45, 85},
    {PROJ_LAMBERT_CONFORMAL, -154, 50, 55, 65, 0, 0, 0, 3, 180, 85},
    {PROJ_STEREOGRAPHIC, 5, 52, 0, 0, 0, 0, 0, 47, 60, 35},
    {PROJ_ORTHOGRAPHIC, 20, 35, 0, 0, 0, 0, 0, 48, 60, 50},
    {PROJ_MOLLWEIDE, -160, 0, 0, 0, 0, 0, 0, 48, 180, 90},
    {PROJ_STATE_PLANE_1927, -118, 34.5, 0, 0, 0, 0, 0, 0, 3, 2},
    {PROJ_STATE_PLANE_1983, -85.8, 32.5, 0, 0, 0, 0, 0, 0, 3, 3},
    {PROJ_POLYCONIC, -96, 30, 0, 0, 0, 0, 0, 15, 60, 85},
    {PROJ_HOTINE, 0, 57, 0, 0, -133.6666666666667, 0, -36.86989764583333, 15, 15, 15},
    {PROJ_EQUIDISTANT_CYLINDRICAL, -30, 0, 30, 0, 0, 0, 0, 48, 180, 90},
    {PROJ_ROBINSON, 0, 0, 0, 0, 0, 0, 0, 48, 180, 90},
    {PROJ_VAN_DER_GRINTEN, 40, 0, 0, 0, 0, 0, 0, 48, 180, 90},
    {PROJ_CASSINI, 10, 40, 0, 0, 0, 0, 0, 48, 60, 40},
    {PROJ_TRANSVERSE_MERCATOR, 9, 10, 0, 0, 0, 0, 0, 47, 45, 85},
    {PROJ_GAUSS_KRUGER, 21, 0, 0, 0, 0, 0, 0, 35, 45, 85},
    {PROJ_SINUSOIDAL, -90, 0, 0, 0, 0, 0, 0, 47, 180, 90},
    {PROJ_LAMBERT_AZIMUTHAL, 10, 0, 52, 0, 0, 0, 0, 48, 180, 90},
    {PROJ_BONNE, 10, 0, 40, 0, 0, 0, 0, 47, 90, 85},
    {PROJ_ROBINSON_STERLING, 0, 0, 0, 0, 0, 0, 0, 48, 180, 90},
    {PROJ_ECKERT_IV, 0, 0, 0, 0, 0, 0, 0, 48, 180, 90},
    {PROJ_ECKERT_VI, 100, 0, 0, 0, 0, 0, 0, 48, 180, 90},
    {PROJ_OBLIQUE_MERCATOR, -80, 45, 40, 50, -100, -60, 0, 48, 45, 40},
    {PROJ_EQUIDISTANT_CONIC, -96, 23, 29.5, 45.5, 0, 0, 0, 48, 180, 90},
    {PROJ_GNOMONIC, -40, 0, 40, 0, 0, 0, 0, 48, 40, 30},
    {PROJ_AZIMUTHAL_EQUIDISTANT, 100, 0, 40, 0, 0, 0, 0, 48, 180, 90},
};

void RunType(benchmark::State& state, bool forward) {
    constexpr int kTypePoints = 100'000;
    const TypeCase& t = kTypes[state.range(0) - 1];
    PROJDATA d = Record(t.type, t.lon0, t.lat0, t.lat1, t.lat2);
    d.Lon1 = t.lon1;
    d.Lon2 = t.lon2;
    d.Alpha = t.alpha;
    d.Ellipsoid = t.ellipsoid;
    // Only Hotine gets a K0 and the three flags; the other records keep zero here.
    d.K0 = t.type == PROJ_HOTINE ? 0.9999 : 0;
    d.bUseAlpha = d.bRotate = d.bUOffset = t.type == PROJ_HOTINE;
    d.Zone = t.type == PROJ_STATE_PLANE_1927 ? 21 : t.type == PROJ_STATE_PLANE_1983 ? 0 : STATE_ZONE_NONE;
    if (t.type == PROJ_HOTINE)
        d.Lat0 = t.lat0;
    HPROJ proj = ProjCreateProjection(&d);
    // SkipWithError does not leave the function, so the return is needed to keep the null handle
    // from the calls below.
    if (!proj) {
        state.SkipWithError("the projection cannot be created");
        return;
    }
    // The Hotine row has lon0 = 0 and its longitude in lon1, so centring on lon0 would put the
    // points about 134 degrees away from it.
    const double lonCentre = t.type == PROJ_HOTINE ? t.lon1 : t.lon0;
    std::vector<PROJPOINT> input = LonLat(lonCentre, t.lat0, t.dlon, t.dlat, kTypePoints);
    if (!forward)
        ProjForward(proj, input.data(), kTypePoints);
    std::vector<PROJPOINT> work(input.size());
    for (auto _ : state) {
        state.PauseTiming();
        work = input;
        state.ResumeTiming();
        const bool ok = forward ? ProjForward(proj, work.data(), kTypePoints)
                                : ProjInverse(proj, work.data(), kTypePoints);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kTypePoints);
    ProjDeleteProjection(proj);
}

void TypeForward(benchmark::State& state) {
    RunType(state, true);
}
void TypeInverse(benchmark::State& state) {
    RunType(state, false);
}

// Argument: the projection type, 1..28.
BENCHMARK(TypeForward)->DenseRange(1, 28)->Unit(benchmark::kMillisecond);
// DenseRange includes both ends, one run for each row of kTypes. A row added there needs both
// ranges extended, and a number above the row count would read past the table.
BENCHMARK(TypeInverse)->DenseRange(1, 28)->Unit(benchmark::kMillisecond);

} // namespace
