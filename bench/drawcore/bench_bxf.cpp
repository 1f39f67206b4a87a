// The bitmap transform engine alone: a 4000 x 4000 24-bit source warped onto
// a memory device by a 30-degree rotation (nearest and bilinear, at full size
// and shrunk to a third) and by a perspective (bilinear), in one-megabyte
// strips.
#include "bxfengine.h"

#include <platform/base/LargeMemory.h>
#include <platform/gdi/Gdi.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 4000;

const std::vector<uint8_t>& Source() {
    static const std::vector<uint8_t> dib = [] {
        const int64_t stride = drawcore::BxfRowStride(kSide, 24);
        // In huge pages, as hvhost's sources are (their packed form is a
        // global block, which asks for them).
        std::vector<uint8_t> d;
        plat::ReserveLarge(d, 40 + size_t(stride) * kSide);
        d.resize(40 + size_t(stride) * kSide);
        plat::BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = kSide;
        h.biHeight = kSide;
        h.biPlanes = 1;
        h.biBitCount = 24;
        std::memcpy(d.data(), &h, 40);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                uint8_t* p = d.data() + 40 + stride * y + 3 * x;
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = uint8_t((x ^ y) >> 3);
            }
        return d;
    }();
    return dib;
}

struct Target {
    plat::HDC dc;
    plat::HBITMAP bitmap;
    plat::HGDIOBJ previous;
    Target(int w, int h) {
        dc = plat::CreateCompatibleDC(nullptr);
        plat::BITMAPINFO info{};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        bitmap = plat::CreateDIBSection(dc, &info, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
        previous = plat::SelectObject(dc, bitmap);
        // A white device, its pages in place before the timing starts (a
        // fresh bitmap's pages would be faulted in by the first warp).
        std::memset(bits, 0xFF, size_t(drawcore::BxfRowStride(w, 24)) * size_t(h));
    }
    ~Target() {
        plat::SelectObject(dc, previous);
        plat::DeleteObject(bitmap);
        plat::DeleteDC(dc);
    }
};

struct Map {
    double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    double ox = 2000, oy = 0;
    bool perspective = false;
};

bool Forward(intptr_t user, const double*, const double* in, double* out, int n) {
    const Map& m = *reinterpret_cast<const Map*>(user);
    for (int i = 0; i < n; ++i) {
        const double x = in[2 * i], y = in[2 * i + 1];
        if (m.perspective) {
            const double w = 1 + 0.0001 * x;
            out[2 * i] = x / w;
            out[2 * i + 1] = (y - 2000) / w + 2000;
        } else {
            out[2 * i] = m.c * x - m.s * y + m.ox;
            out[2 * i + 1] = m.s * x + m.c * y + m.oy;
        }
    }
    return true;
}

bool Pass(intptr_t, const double* in, double* out, int n) {
    std::memmove(out, in, sizeof(double) * 2 * size_t(n));
    return true;
}

void Warp(benchmark::State& state, bool bilinear, bool perspective, double scale = 1) {
    const auto& dib = Source();
    Target target(5500, 5500);
    Map map;
    map.perspective = perspective;
    map.c *= scale;
    map.s *= scale;
    double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (perspective)
        matrix[3] = 0.0001;
    const double world[4] = {0, 0, kSide - 1, kSide - 1};
    BXF_PARAMS p;
    p.outputMode = BXF_MODE_DEVICE;
    p.source = dib.data();
    p.matrix = matrix;
    p.worldRect = world;
    p.matrixCallback = Forward;
    p.matrixUser = reinterpret_cast<intptr_t>(&map);
    p.transformCallback = Pass;
    p.hdc = target.dc;
    p.interpolate = bilinear;
    p.blitCoveredOnly = !perspective;
    for (auto _ : state)
        benchmark::DoNotOptimize(drawcore::BxfTransformBitmap(&p));
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void BM_BxfAffineNearest(benchmark::State& state) {
    Warp(state, false, false);
}
void BM_BxfAffineBilinear(benchmark::State& state) {
    Warp(state, true, false);
}
void BM_BxfPerspectiveBilinear(benchmark::State& state) {
    Warp(state, true, true);
}
// Shrunk to a third: a strip's band reads nine times the source it writes.
void BM_BxfAffineNearestThird(benchmark::State& state) {
    Warp(state, false, false, 1.0 / 3);
}
void BM_BxfAffineBilinearThird(benchmark::State& state) {
    Warp(state, true, false, 1.0 / 3);
}
BENCHMARK(BM_BxfAffineNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BxfAffineBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BxfPerspectiveBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BxfAffineNearestThird)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BxfAffineBilinearThird)->Unit(benchmark::kMillisecond);

} // namespace
