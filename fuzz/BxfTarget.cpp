// The bitmap transform engine over outside bytes: the first 96 bytes choose
// the request (mode, placement corners, clip polygon, options, strip budget),
// the rest is the packed source. A caller owes the engine a block that holds
// what its header claims, so only such sources are handed on; everything the
// header may claim within that (sides, depth, colours, masks) is fair game.
#include "bxfengine.h"

#include <platform/gdi/Gdi.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace plat;

struct Reader {
    const uint8_t* p;
    size_t n;
    double Number(double scale) {
        int16_t v = 0;
        if (n >= 2) {
            std::memcpy(&v, p, 2);
            p += 2;
            n -= 2;
        }
        return v * scale;
    }
    uint8_t Byte() {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
};

// The bytes a packed bitmap's header asks for, or 0 when it is refused.
size_t Claimed(const std::vector<uint8_t>& block) {
    drawcore::BxfDibInfo info;
    if (block.size() < 40)
        return 0;
    // A 40-byte header with bit-field masks claims the three masks after it,
    // which the header reader reads.
    uint32_t compression = 0;
    std::memcpy(&compression, block.data() + 16, 4);
    if (compression == BI_BITFIELDS && block.size() < 52)
        return 0;
    if (!drawcore::BxfReadDib(block.data(), info))
        return 0;
    if (int64_t(info.width) * info.height > (1 << 20))
        return 0;
    return size_t(info.pixels - block.data()) + size_t(info.stride * info.height);
}

struct Warp {
    double corners[8];
};

bool MapCorners(intptr_t user, const double*, const double* in, double* out, int n) {
    const Warp& w = *reinterpret_cast<const Warp*>(user);
    // A bilinear map of the world rectangle (0..1 in both directions) onto the
    // four corners the input chose.
    for (int i = 0; i < n; ++i) {
        const double s = in[2 * i], t = in[2 * i + 1];
        for (int k = 0; k < 2; ++k)
            out[2 * i + k] = (1 - s) * (1 - t) * w.corners[k] + s * (1 - t) * w.corners[2 + k] +
                             s * t * w.corners[4 + k] + (1 - s) * t * w.corners[6 + k];
    }
    return true;
}

bool Pass(intptr_t, const double* in, double* out, int n) {
    std::memmove(out, in, sizeof(double) * 2 * size_t(n));
    return true;
}

// Where the strip bytes read go, so that the reads stay.
volatile uint8_t g_bxfSink = 0;

void Drain(intptr_t, const void* strip, const int32_t* rows, const double*, const void* marks) {
    drawcore::BxfDibInfo info;
    if (!drawcore::BxfReadDib(strip, info))
        __builtin_trap();
    uint8_t sum = 0;
    for (int r = rows[1]; r <= rows[3]; ++r)
        sum = uint8_t(sum ^ info.pixels[info.stride * r]);
    if (marks)
        sum = uint8_t(sum ^ *static_cast<const uint8_t*>(marks));
    g_bxfSink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 96)
        return 0;
    Reader r{data, 96};
    std::vector<uint8_t> block(data + 96, data + size);
    const size_t claimed = Claimed(block);
    if (claimed == 0 || claimed > block.size())
        return 0;
    Warp warp;
    for (double& c : warp.corners)
        c = r.Number(1.0 / 64);
    double clip[8];
    for (double& c : clip)
        c = r.Number(1.0 / 64);
    double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const uint8_t flags = r.Byte();
    if (flags & 1)
        matrix[3] = 0.5;
    const double world[4] = {0, 0, 1, 1};
    const uint32_t colors[2] = {uint32_t(r.Byte()) * 0x010101u, 0xFFFFFF};
    BXF_PARAMS p;
    p.outputMode = (flags & 2) ? BXF_MODE_SCANLINES : BXF_MODE_DEVICE;
    p.source = block.data();
    p.matrix = matrix;
    p.worldRect = world;
    p.matrixCallback = MapCorners;
    p.matrixUser = reinterpret_cast<intptr_t>(&warp);
    p.transformCallback = Pass;
    p.scanlineCallback = Drain;
    p.interpolate = (flags >> 2) & 1;
    p.useAlpha = (flags >> 3) & 1;
    p.blitCoveredOnly = (flags >> 4) & 1;
    p.dither = (flags >> 5) & 1;
    p.quantize = (flags >> 6) & 1;
    p.scanlineMask = flags >> 7;
    if (r.Byte() & 1) {
        p.transparentColors = colors;
        p.transparentColorCount = 2;
    }
    if (r.Byte() & 1) {
        p.clipPolygon = clip;
        p.clipPointCount = 4;
    }
    static const int kBits[] = {1, 4, 8, 16, 24, 32};
    p.targetBitCount = kBits[r.Byte() % 6];
    p.stripBytes = 1 + r.Byte() * 97;
    p.cellSize = r.Byte();
    // The scanline mode keeps its own raster; the device is a small bitmap.
    HDC dc = CreateCompatibleDC(nullptr);
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[256];
    } info{};
    const DWORD entries = p.targetBitCount <= 8 ? DWORD(1) << p.targetBitCount : 0;
    info.h = {40, 64, 48, 1, WORD(p.targetBitCount), BI_RGB, 0, 0, 0, entries, 0};
    for (DWORD i = 0; i < entries; ++i)
        info.colors[i] = RGBQUAD{BYTE(i * 255 / (entries - 1)), BYTE(i * 255 / (entries - 1)),
                                 BYTE(i * 255 / (entries - 1)), 0};
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), sizeof info, DIB_RGB_COLORS,
                                      &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, target);
    p.hdc = dc;
    drawcore::BxfTransformBitmap(&p);
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    drawcore::BxfResetEngineFlagsForTest();
    return 0;
}
