// Whole runs of the Digital Line Graph filter through the loader on a host
// that only counts what it receives: generated files of the optional and the
// standard layout holding from 1e5 to 1e6 coordinate pairs in lines of 1000
// points. The peak resident size is reported beside the time; it should not
// grow with the file, since the filter holds one line's points at a time.
#include "WholeRun.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string Pad(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

std::string Field(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A UTM file of `lines` lines of `points` points each, every line free
// (area 1 on both sides), all in one area.
std::string Write(bool standard, int lines, int points) {
    const std::string path =
        std::filesystem::temp_directory_path() /
        ("bench_dlg_" + std::to_string(getpid()) + (standard ? "_s" : "_o") + std::to_string(lines) + ".dlg");
    std::ofstream out(path, std::ios::binary);
    const size_t w = standard ? 144 : 80;
    auto rec = [&](const std::string& text) { out << Pad(text, w) << '\n'; };
    auto i6 = [](long v) { return Field("%6.0f", double(v)); };
    if (standard) {
        rec("BENCH CELL");
        rec(i6(3) + i6(1) + i6(13));
        rec("");
        rec("");
        rec("");
        rec("");
        rec(Field("%24.15E", 1) + Field("%24.15E", 0) + Field("%24.15E", 400000) + Field("%24.15E", 4400000));
        rec("SW");
        rec("");
        rec(Pad("BENCH", 26) + i6(0) + Pad("", 6) + i6(1) + Pad("", 6) + i6(lines));
        rec("A " + i6(1) + i6(0) + i6(0) + i6(0));
        for (int l = 1; l <= lines; ++l) {
            rec("L " + i6(l) + i6(0) + i6(0) + i6(1) + i6(1) + i6(points) + i6(0));
            std::string r;
            for (int p = 0; p < points; ++p) {
                r += i6(p % 1000) + i6((p * p * 37 + l) % 1000);
                if ((p + 1) % 12 == 0 || p + 1 == points) {
                    rec(r);
                    r.clear();
                }
            }
        }
    } else {
        rec("BENCH");
        rec("BENCH CELL");
        rec("");
        rec(i6(3) + i6(1) + i6(13));
        for (int i = 0; i < 5; ++i)
            rec("");
        rec(Field("%18.10E", 1) + Field("%18.10E", 0) + Field("%18.10E", 400000) + Field("%18.10E", 4400000));
        rec("SW");
        rec("NW");
        rec("NE");
        rec("SE");
        rec(Pad("BENCH", 30) + i6(0) + Pad("", 10) + i6(1) + Pad("", 10) + i6(lines));
        rec("A" + Field("%5.0f", 1) + Field("%12.2f", 0) + Field("%12.2f", 0));
        for (int l = 1; l <= lines; ++l) {
            rec("L" + Field("%5.0f", l) + i6(0) + i6(0) + i6(1) + i6(1) + Pad("", 12) + i6(points) + i6(0));
            std::string r;
            for (int p = 0; p < points; ++p) {
                r += Field("%12.2f", p % 1000) + Field("%12.2f", (p * p * 37 + l) % 1000);
                if ((p + 1) % 3 == 0 || p + 1 == points) {
                    rec(r);
                    r.clear();
                }
            }
        }
    }
    return path;
}

void WholeRun(benchmark::State& state, bool standard) {
    static benchimport::Filter filter("dlgimport");
    const int pairs = int(state.range(0));
    const int points = 1000;
    const std::string path = Write(standard, pairs / points, points);
    benchimport::Run(state, filter, path, "ForgetOptions=1,ThinAuto=0,AllAreas=0,AttribSelListBox=1", pairs);
    std::filesystem::remove(path);
}

void Optional(benchmark::State& state) {
    WholeRun(state, false);
}
void Standard(benchmark::State& state) {
    WholeRun(state, true);
}

BENCHMARK(Optional)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Standard)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
