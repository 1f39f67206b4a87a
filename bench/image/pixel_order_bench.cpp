// Red and blue turned round over one row of an 8000-pixel picture: the kernel
// the TIFF and PNG writers use (SSSE3 where there is one) beside the
// pixel-at-a-time loop it answers to.
#include "PixelOrder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr size_t kWidth = 8000;

template <void (*Swap)(const uint8_t*, uint8_t*, size_t, int)> void BM_Swap(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<uint8_t> in(kWidth * size_t(n)), out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 7);
    for (auto _ : state) {
        Swap(in.data(), out.data(), kWidth, n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

BENCHMARK(BM_Swap<plat::codec::SwapRedBlue>)->Name("SwapRedBlue")->Arg(3)->Arg(4);
BENCHMARK(BM_Swap<plat::codec::SwapRedBluePortable>)->Name("SwapRedBluePortable")->Arg(3)->Arg(4);

} // namespace
