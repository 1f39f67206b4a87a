// The drawing layer's primitives, each as many times as one busy scene draws
// them, into a 2048 x 2048 DIB section of 32 bits a pixel.
#include <platform/gdi/Gdi.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace plat;

constexpr int kSide = 2048;

class Scene {
public:
    Scene() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kSide;
        info.bmiHeader.biHeight = kSide;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, sizeof(BITMAPINFOHEADER), DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(dc, bitmap);
        brush = CreateSolidBrush(RGB(30, 120, 200));
        SelectObject(dc, brush);
    }
    ~Scene() {
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        DeleteDC(dc);
        DeleteObject(bitmap);
        DeleteObject(brush);
    }
    // A repeatable coordinate in [0, range).
    int Next(int range) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return int((state_ >> 33) % uint64_t(range));
    }
    HDC dc;
    HBITMAP bitmap;
    HBRUSH brush;

private:
    uint64_t state_ = 12345;
};

void Rectangles(benchmark::State& state) {
    Scene s;
    for (auto _ : state)
        for (int i = 0; i < 100000; ++i) {
            int x = s.Next(kSide), y = s.Next(kSide);
            Rectangle(s.dc, x, y, x + s.Next(64) + 2, y + s.Next(64) + 2);
        }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(Rectangles)->Unit(benchmark::kMillisecond);

void Polygons(benchmark::State& state) {
    Scene s;
    SetPolyFillMode(s.dc, WINDING);
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            int x = s.Next(kSide), y = s.Next(kSide);
            POINT p[6];
            for (POINT& q : p)
                q = POINT{x + s.Next(120) - 60, y + s.Next(120) - 60};
            Polygon(s.dc, p, 6);
        }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(Polygons)->Unit(benchmark::kMillisecond);

void ThinLines(benchmark::State& state) {
    Scene s;
    for (auto _ : state)
        for (int i = 0; i < 100000; ++i) {
            MoveToEx(s.dc, s.Next(kSide), s.Next(kSide), nullptr);
            LineTo(s.dc, s.Next(kSide), s.Next(kSide));
        }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(ThinLines)->Unit(benchmark::kMillisecond);

void WidePolylines(benchmark::State& state) {
    Scene s;
    HPEN pen = CreatePen(PS_SOLID, 5, RGB(200, 10, 10));
    SelectObject(s.dc, pen);
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            int x = s.Next(kSide), y = s.Next(kSide);
            POINT p[5];
            for (POINT& q : p)
                q = POINT{x + s.Next(200) - 100, y + s.Next(200) - 100};
            Polyline(s.dc, p, 5);
        }
    state.SetItemsProcessed(state.iterations() * 10000);
    SelectObject(s.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}
BENCHMARK(WidePolylines)->Unit(benchmark::kMillisecond);

void Ellipses(benchmark::State& state) {
    Scene s;
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            int x = s.Next(kSide), y = s.Next(kSide);
            Ellipse(s.dc, x, y, x + s.Next(100) + 2, y + s.Next(100) + 2);
        }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(Ellipses)->Unit(benchmark::kMillisecond);

void BlitCopy(benchmark::State& state) {
    Scene src, dst;
    for (auto _ : state)
        BitBlt(dst.dc, 0, 0, kSide, kSide, src.dc, 0, 0, SRCCOPY);
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
BENCHMARK(BlitCopy)->Unit(benchmark::kMillisecond);

void StretchHalf(benchmark::State& state) {
    Scene src, dst;
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    for (auto _ : state)
        StretchBlt(dst.dc, 0, 0, kSide, kSide, src.dc, 0, 0, kSide / 2, kSide / 2, SRCCOPY);
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(StretchHalf)->Unit(benchmark::kMillisecond);

} // namespace
