// Whole runs of the plot-call filter through the loader on a host that only
// counts what it receives: generated files of 1e5 and 1e6 coordinate pairs
// in the text and the binary encoding, drawn as polylines of 1000 points (a
// move starts each), and the same pairs as one polyline. The peak resident
// size is reported beside the time: for polylines of 1000 points it should
// not grow with the file; one long polyline holds its points, and its time
// should grow in proportion to them.
#include "WholeRun.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void Binary(std::ofstream& out, uint8_t op, float x, float y) {
    char bytes[9];
    bytes[0] = char(op);
    std::memcpy(bytes + 1, &x, 4); // the build is little-endian, as the encoding
    std::memcpy(bytes + 5, &y, 4);
    out.write(bytes, sizeof bytes);
}

// `pairs` coordinate pairs, a move every `perLine` of them.
std::string Write(bool binary, int pairs, int perLine) {
    const std::string path = std::filesystem::temp_directory_path() /
                             ("bench_plt_" + std::to_string(getpid()) + (binary ? "_b" : "_t") +
                              std::to_string(pairs) + "_" + std::to_string(perLine) + ".plt");
    std::ofstream out(path, std::ios::binary);
    if (binary) {
        std::string head = "102758";
        head.resize(256, '\0');
        out << head;
    }
    for (int i = 0; i < pairs; ++i) {
        const bool move = i % perLine == 0;
        const float x = float(i % 1000) * 0.5f, y = float((i * 7 + i / 1000) % 997) * 0.25f;
        if (binary) {
            Binary(out, move ? 2 : 1, x, y);
        } else {
            char line[64];
            std::snprintf(line, sizeof line, "%s %.2f %.2f\r\n", move ? "MA" : "PA", double(x), double(y));
            out << line;
        }
    }
    return path;
}

void WholeRun(benchmark::State& state, bool binary, bool onePolyline) {
    static benchimport::Filter filter("pltimport");
    const int pairs = int(state.range(0));
    const std::string path = Write(binary, pairs, onePolyline ? pairs : 1000);
    benchimport::Run(state, filter, path, "ForgetOptions=1", pairs);
    std::filesystem::remove(path);
}

void TextLines(benchmark::State& state) {
    WholeRun(state, false, false);
}
void BinaryLines(benchmark::State& state) {
    WholeRun(state, true, false);
}
void BinaryOnePolyline(benchmark::State& state) {
    WholeRun(state, true, true);
}

BENCHMARK(TextLines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BinaryLines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BinaryOnePolyline)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
