// Cross-validation of every datum beside one grid of the same data, for the
// methods whose cross-validation reuses one model of all data:
// triangulation, natural neighbour, modified Shepard and minimum curvature
// on 2000 scattered points, kriging with all data on 500, a 100 x 100 grid
// over their box. Each
// cross-validation should cost no more than ten such grids. The plain
// forms, which fit (or triangulate, or relax) everything again per
// validation point, run beside them.
#include <benchmark/benchmark.h>

#include <meshcore/GriddingMethods.h>
#include <meshcore/Kriging.h>

#include <cmath>
#include <functional>
#include <random>

#include "RowWorkers.h"
#include "SlowCrossValidation.h"

namespace {

constexpr double kSide = 1000;
constexpr int kPoints = 2000;

grd::CData Scattered(int n) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0, kSide);
    std::normal_distribution<double> noise(0, 1);
    grd::CData data;
    for (int k = 0; k < n; ++k) {
        const double x = u(rng), y = u(rng);
        data.AddDatum(x, y, 100 + 40 * std::sin(x / 160) * std::cos(y / 220) + 0.02 * (x - y) + noise(rng),
                      k + 1);
    }
    return data;
}

// Modified Shepard as hvhost runs it by default: 13 and 19 neighbours
// within the data's diagonal.
const double kDiagonal = kSide * std::sqrt(2.0);

using GridFn = std::function<bool(grd::CGrid&, grd::CData&)>;
using CrossFn = std::function<bool(grd::CResults&, grd::CCrossValidationRules&, grd::CData&)>;

void Grid(benchmark::State& state, const GridFn& run, int points = kPoints) {
    grd::CData data = Scattered(points);
    for (auto _ : state) {
        grd::CGrid grid(100, 100);
        grid.SetXMin(0), grid.SetXMax(kSide), grid.SetYMin(0), grid.SetYMax(kSide);
        benchmark::DoNotOptimize(run(grid, data));
    }
}

void Cross(benchmark::State& state, const CrossFn& run, int points = kPoints) {
    grd::CData data = Scattered(points);
    for (auto _ : state) {
        grd::CResults results;
        grd::CCrossValidationRules rules;
        benchmark::DoNotOptimize(run(results, rules, data));
    }
}

void BM_TriangulationGrid(benchmark::State& state) {
    Grid(state, [](grd::CGrid& g, grd::CData& d) { return grd::Triangulation_Grid(g, d, 0, 1, nullptr); });
}
void BM_TriangulationCrossValidation(benchmark::State& state) {
    Cross(state, [](grd::CResults& r, grd::CCrossValidationRules& rules, grd::CData& d) {
        return grd::Triangulation_CrossValidation(r, rules, d, 0, 1);
    });
}
void BM_TriangulationCrossValidationPlain(benchmark::State& state) {
    Cross(state, [](grd::CResults& r, grd::CCrossValidationRules& rules, grd::CData& d) {
        return grd::Triangulation_CrossValidationRebuildAll(r, rules, d, 0, 1);
    });
}

void BM_NaturalNeighborGrid(benchmark::State& state) {
    Grid(state, [](grd::CGrid& g, grd::CData& d) { return grd::NaturalNeighbor_Grid(g, d, 0, 1, nullptr); });
}
void BM_NaturalNeighborCrossValidation(benchmark::State& state) {
    Cross(state, [](grd::CResults& r, grd::CCrossValidationRules& rules, grd::CData& d) {
        return grd::NaturalNeighbor_CrossValidation(r, rules, d, 0, 1);
    });
}
void BM_NaturalNeighborCrossValidationPlain(benchmark::State& state) {
    Cross(state, [](grd::CResults& r, grd::CCrossValidationRules& rules, grd::CData& d) {
        return grd::NaturalNeighbor_CrossValidationRebuildAll(r, rules, d, 0, 1);
    });
}

void BM_ModifiedShepardGrid(benchmark::State& state) {
    Grid(state, [](grd::CGrid& g, grd::CData& d) {
        return grd::ModifiedShepard_Grid(g, d, 0, 13, 19, 0, kDiagonal, kDiagonal);
    });
}
void BM_ModifiedShepardCrossValidation(benchmark::State& state) {
    Cross(state, [](grd::CResults& r, grd::CCrossValidationRules& rules, grd::CData& d) {
        return grd::ModifiedShepard_CrossValidation(r, rules, d, 0, 13, 19, 0, kDiagonal, kDiagonal);
    });
}
void BM_ModifiedShepardCrossValidationPlain(benchmark::State& state) {
    Cross(state, [](grd::CResults& r, grd::CCrossValidationRules& rules, grd::CData& d) {
        return grd::ModifiedShepard_CrossValidationRefitAll(r, rules, d, 0, 13, 19, 0, kDiagonal, kDiagonal);
    });
}

// Minimum curvature as hvhost runs it by default: a residual of a thousandth
// of the z range, 10000 iterations, no tension, relaxation 1; the
// cross-validation on the level of the same 100 x 100 geometry.
bool MincurvCross(grd::CResults& r, grd::CCrossValidationRules& rules, grd::CData& d, bool plain) {
    grd::CGridGeom geometry(100, 100, 0, kSide, 0, kSide);
    grd::CFaults faults;
    grd::CBreakLines lines;
    const auto run =
        plain ? grd::MinimumCurvature_CrossValidationResolveAll : grd::MinimumCurvature_CrossValidation;
    return run(r, rules, d, geometry, 0.001 * d.ZRange(), 10000, 1, 0, 0, 1, faults, lines);
}

void BM_MinimumCurvatureGrid(benchmark::State& state) {
    Grid(state, [](grd::CGrid& g, grd::CData& d) {
        grd::CFaults faults;
        grd::CBreakLines lines;
        return grd::MinimumCurvature_Grid(g, d, 0.001 * d.ZRange(), 10000, 1, 0, 0, 1, faults, lines);
    });
}
// On one thread, as the grid runs, and on as many as the machine offers.
void BM_MinimumCurvatureCrossValidation(benchmark::State& state) {
    grd::SetRowThreads(static_cast<int>(state.range(0)));
    Cross(state, [](grd::CResults& r, grd::CCrossValidationRules& rules, grd::CData& d) {
        return MincurvCross(r, rules, d, false);
    });
    grd::SetRowThreads(0);
}
void BM_MinimumCurvatureCrossValidationPlain(benchmark::State& state) {
    Cross(state, [](grd::CResults& r, grd::CCrossValidationRules& rules, grd::CData& d) {
        return MincurvCross(r, rules, d, true);
    });
}

// Kriging with all data (at most 750 points in one system): 500 points,
// a spherical model with a nugget; the plain form solves the system of
// every point but one for each validation point.
constexpr int kKrigingPoints = 500;

std::vector<grd::VarioComponent> KrigingModel() {
    return {grd::VarioComponent(8, 520, 0, 0, 300, 300), grd::VarioComponent(4, 0, 1, 0, 1, 1)};
}

bool KrigingCross(grd::CResults& r, grd::CCrossValidationRules& rules, grd::CData& d, bool plain) {
    d.FilterDuplicates(1, 0, 0, false);
    grd::CSearch all;
    grd::CBreakLines none;
    std::vector<grd::VarioComponent> model = KrigingModel();
    const auto run = plain ? grd::Kriging_CrossValidationSolveEach : grd::Kriging_CrossValidation;
    return run(r, rules, d, all, model, 0, 0, none);
}

void BM_KrigingGrid(benchmark::State& state) {
    Grid(
        state,
        [](grd::CGrid& g, grd::CData& d) {
            d.FilterDuplicates(1, 0, 0, false);
            grd::CSearch all;
            grd::CBreakLines none;
            grd::CGrid unused;
            std::vector<grd::VarioComponent> model = KrigingModel();
            return grd::Kriging_Grid(g, d, all, model, 0, 0, none, unused, false);
        },
        kKrigingPoints);
}
void BM_KrigingCrossValidation(benchmark::State& state) {
    Cross(
        state,
        [](grd::CResults& r, grd::CCrossValidationRules& rules, grd::CData& d) {
            return KrigingCross(r, rules, d, false);
        },
        kKrigingPoints);
}
void BM_KrigingCrossValidationPlain(benchmark::State& state) {
    Cross(
        state,
        [](grd::CResults& r, grd::CCrossValidationRules& rules, grd::CData& d) {
            return KrigingCross(r, rules, d, true);
        },
        kKrigingPoints);
}

} // namespace

BENCHMARK(BM_TriangulationGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulationCrossValidation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulationCrossValidationPlain)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NaturalNeighborGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaturalNeighborCrossValidation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaturalNeighborCrossValidationPlain)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ModifiedShepardGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModifiedShepardCrossValidation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModifiedShepardCrossValidationPlain)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MinimumCurvatureGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimumCurvatureCrossValidation)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinimumCurvatureCrossValidationPlain)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_KrigingGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KrigingCrossValidation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KrigingCrossValidationPlain)->Unit(benchmark::kMillisecond)->Iterations(1);
