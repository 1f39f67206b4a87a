// Grid file throughput: the tagged binary file written and read whole rows at
// a time, beside a plain copy of the same file as the limit, and the text
// grid's locale-independent number parsing.
#include <meshcore/Grid.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Only builds the path; each benchmark creates the file and removes it after its loop. The process
// id keeps concurrent runs apart, and the caller's name must differ for files that exist together,
// as the source and target of the copy do.
std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string("hvbench-") + std::to_string(getpid()) + "-" + name))
        .string();
}

// Nodes lie one unit apart, since n nodes span 0 to n - 1. The ramp along the rows is added to the
// waves: node (100, 0) gets sin(1) * 1 * 1000 + 50, about 891.5.
grd::CGrid Surface(int n) {
    grd::CGrid g(n, n);
    g.SetXMin(0), g.SetXMax(n - 1), g.SetYMin(0), g.SetYMax(n - 1);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            g.SetNode(r, c, std::sin(r * 0.01) * std::cos(c * 0.013) * 1000.0 + r * 0.5);
    // Runs after the loop because the limits depend on every node set there.
    g.UpdateZLimits();
    return g;
}

void BM_WriteKvrb(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    grd::CGrid g = Surface(n);
    std::string path = TempPath("w.grd");
    for (auto _ : state)
        benchmark::DoNotOptimize(g.Export(path.c_str(), grd::kGridFileKvrb, false));
    // Counts eight bytes a node, the values alone: 4000 x 4000 nodes make 128,000,000 bytes an
    // iteration. The read and the copy count the same way, so the three rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * n * n * 8);
    std::filesystem::remove(path);
}

void BM_ReadKvrb(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string path = TempPath("r.grd");
    // Written once before the loop, so the export is not timed.
    Surface(n).Export(path.c_str(), grd::kGridFileKvrb, false);
    for (auto _ : state) {
        // A new grid for each pass, so no import starts from the nodes of the one before; creating
        // and destroying it is part of the time.
        grd::CGrid g;
        benchmark::DoNotOptimize(g.Import(path.c_str(), nullptr));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n * n * 8);
    std::filesystem::remove(path);
}

// The limit both are measured against: copying the same file.
void BM_CopyKvrbFile(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string path = TempPath("c.grd");
    std::string copy = TempPath("c2.grd");
    Surface(n).Export(path.c_str(), grd::kGridFileKvrb, false);
    // From the second iteration on the target exists, and without the overwrite option copy_file
    // would throw.
    for (auto _ : state)
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    state.SetBytesProcessed(int64_t(state.iterations()) * n * n * 8);
    std::filesystem::remove(path);
    std::filesystem::remove(copy);
}

void BM_ReadKvaa(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string path = TempPath("t.grd");
    Surface(n).Export(path.c_str(), grd::kGridFileKvaa, false);
    // The length of a number in text varies, so the byte rate takes the real file size, read while
    // the file still exists.
    auto bytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        grd::CGrid g;
        benchmark::DoNotOptimize(g.Import(path.c_str(), nullptr));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * n * n);
    std::filesystem::remove(path);
}

void BM_WriteKvaa(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    grd::CGrid g = Surface(n);
    std::string path = TempPath("tw.grd");
    for (auto _ : state)
        benchmark::DoNotOptimize(g.Export(path.c_str(), grd::kGridFileKvaa, false));
    // Reports nodes rather than bytes, to set beside the item rate of BM_ReadKvaa.
    state.SetItemsProcessed(int64_t(state.iterations()) * n * n);
    std::filesystem::remove(path);
}

} // namespace

BENCHMARK(BM_WriteKvrb)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadKvrb)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyKvrbFile)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadKvaa)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteKvaa)->Arg(1000)->Unit(benchmark::kMillisecond);
