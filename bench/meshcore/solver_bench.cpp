// One kriging neighbourhood's system, 32 or 64 points with a spherical
// variogram and a nugget, solved directly through the shifted Cholesky
// factor, through the null space of the drift, and by the projected
// conjugate gradients from the values.
#include "LinearSolvers.h"
#include "Matrix.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

struct Neighbourhood {
    grd::CMatrix K, F;
    grd::CVector b;

    explicit Neighbourhood(int n) : K(n, n), F(1, n), b(n) {
        std::mt19937_64 rng(3);
        std::uniform_real_distribution<double> u(0, 30);
        std::vector<double> x(n), y(n);
        for (int i = 0; i < n; ++i)
            x[i] = u(rng), y[i] = u(rng), b[i] = 100 + u(rng), F(0, i) = 1;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const double h = std::hypot(x[i] - x[j], y[i] - y[j]) / 300;
                K(i, j) = i == j ? 0 : -(1 + 520 * (h > 1 ? 1 : h * (1.5 - 0.5 * h * h)));
            }
    }
};

void BM_SolveShifted(benchmark::State& state) {
    const Neighbourhood s(static_cast<int>(state.range(0)));
    grd::ShiftedWorkspace work;
    grd::CVector x, d;
    for (auto _ : state)
        benchmark::DoNotOptimize(grd::SolveConstrainedShifted(s.K, s.F, s.b, 521, x, d, work));
}
BENCHMARK(BM_SolveShifted)->Arg(32)->Arg(64);

void BM_SolveNullSpace(benchmark::State& state) {
    const Neighbourhood s(static_cast<int>(state.range(0)));
    grd::CVector x, d;
    for (auto _ : state)
        benchmark::DoNotOptimize(grd::SolveConstrainedNullSpace(s.K, s.F, s.b, x, d));
}
BENCHMARK(BM_SolveNullSpace)->Arg(32)->Arg(64);

void BM_SolveConjugateGradients(benchmark::State& state) {
    const Neighbourhood s(static_cast<int>(state.range(0)));
    grd::ConstrainedWorkspace work;
    grd::CVector x, d;
    for (auto _ : state) {
        x = s.b;
        benchmark::DoNotOptimize(grd::SolveConstrained(s.K, s.F, s.b, x, d, nullptr, work));
    }
}
BENCHMARK(BM_SolveConjugateGradients)->Arg(32)->Arg(64);

} // namespace
