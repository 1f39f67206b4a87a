// Evaluation speed of a parsed formula: the handle is made once and evaluated
// many times, as the host does over the points of a data set.
#include <formix/Formix.h>

#include <benchmark/benchmark.h>

namespace {

// Twenty two-operand operators over three variables and ten constants.
constexpr char kFormula[] =
    "r = (x + 1) * (y - 2) / (z + 3) + x * y - 4 * z / (x + 5) - (y - 6) * (z + 7) + x / 8 "
    "- 9 * (y - 10)";

void BM_EvaluateTwentyOperators(benchmark::State& state) {
    int code = 0;
    char message[FORMIX_MESSAGE_SIZE];
    void* handle = FormixParseExpression(kFormula, "x y z r", &code, message);
    if (handle == nullptr) {
        state.SkipWithError(message);
        return;
    }
    double values[4] = {0.5, 1.5, 2.5, 0.0};
    for (auto _ : state) {
        values[0] += 1e-9;
        benchmark::DoNotOptimize(FormixEvalExpression(handle, values));
        benchmark::DoNotOptimize(values[3]);
    }
    state.SetItemsProcessed(state.iterations());
    FormixDestroyExpression(handle);
}
BENCHMARK(BM_EvaluateTwentyOperators);

// The same with a built-in function call in every term, where the C library's
// functions dominate.
constexpr char kFunctionFormula[] =
    "r = sin(x) * cos(y) + sqrt(z) - exp(x / 10) + ln(y) * atan2(x, z) - pow(y, 2)";

void BM_EvaluateBuiltinFunctions(benchmark::State& state) {
    int code = 0;
    char message[FORMIX_MESSAGE_SIZE];
    void* handle = FormixParseExpression(kFunctionFormula, "x y z r", &code, message);
    if (handle == nullptr) {
        state.SkipWithError(message);
        return;
    }
    double values[4] = {0.5, 1.5, 2.5, 0.0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormixEvalExpression(handle, values));
        benchmark::DoNotOptimize(values[3]);
    }
    state.SetItemsProcessed(state.iterations());
    FormixDestroyExpression(handle);
}
BENCHMARK(BM_EvaluateBuiltinFunctions);

void BM_Parse(benchmark::State& state) {
    int code = 0;
    char message[FORMIX_MESSAGE_SIZE];
    for (auto _ : state) {
        void* handle = FormixParseExpression(kFormula, "x y z r", &code, message);
        benchmark::DoNotOptimize(handle);
        FormixDestroyExpression(handle);
    }
}
BENCHMARK(BM_Parse);

} // namespace
