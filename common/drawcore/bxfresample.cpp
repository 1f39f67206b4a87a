// Cell resampling: the span table of one cell, then the covered pixels of the
// 24-bit strip filled from the source, nearest or bilinear, with a mask,
// transparent colours or alpha. The fast members step through a row in 16.16
// fixed point and exist per depth and option, so that their inner loops test
// only what their option needs; the generic member per depth does every
// option at once in doubles and records which pixels it wrote.
#include "bxfengine.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace drawcore {

namespace {

enum BxfTest { kBxfPlain, kBxfMask, kBxfColors };

// A source pixel as blue | green << 8 | red << 16 | alpha << 24.
using BxfPixel = uint32_t;

uint32_t BxfColorRef(BxfPixel p) {
    return (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16;
}

struct BxfSource {
    const uint8_t* pixels;
    int64_t stride;
    int width;
    int height;
    bool rgb565;
    const uint32_t* colors;
    uint32_t colorCount;
    BxfPixel table[256];
    bool transparentEntry[256];

    const uint8_t* Row(int y) const { return pixels + stride * (height - 1 - y); }
};

struct BxfMaskSource {
    const uint8_t* pixels = nullptr;
    int64_t stride = 0;
    int height = 0;

    bool Set(int x, int y) const {
        const uint8_t* row = pixels + stride * (height - 1 - y);
        return row[x >> 3] & (0x80 >> (x & 7));
    }
};

uint8_t BxfExpand5(unsigned level) {
    return uint8_t(level * 255 / 31);
}

template <int Bits> BxfPixel BxfFetch(const BxfSource& s, const uint8_t* row, int x) {
    if constexpr (Bits == 32) {
        const uint8_t* p = row + 4 * x;
        return BxfPixel(p[0]) | BxfPixel(p[1]) << 8 | BxfPixel(p[2]) << 16 | BxfPixel(p[3]) << 24;
    } else if constexpr (Bits == 24) {
        const uint8_t* p = row + 3 * x;
        return BxfPixel(p[0]) | BxfPixel(p[1]) << 8 | BxfPixel(p[2]) << 16;
    } else if constexpr (Bits == 16) {
        const unsigned v = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
        unsigned r, g, b = BxfExpand5(v & 31);
        if (s.rgb565) {
            r = BxfExpand5(v >> 11 & 31);
            g = (v >> 5 & 63) * 255 / 63;
        } else {
            r = BxfExpand5(v >> 10 & 31);
            g = BxfExpand5(v >> 5 & 31);
        }
        return BxfPixel(b) | BxfPixel(g) << 8 | BxfPixel(r) << 16;
    } else if constexpr (Bits == 8) {
        return s.table[row[x]];
    } else if constexpr (Bits == 4) {
        return s.table[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
    } else {
        return s.table[(row[x >> 3] >> (7 - (x & 7))) & 1];
    }
}

template <int Bits> bool BxfTransparent(const BxfSource& s, const uint8_t* row, int x, BxfPixel p) {
    if constexpr (Bits == 8) {
        return s.transparentEntry[row[x]];
    } else if constexpr (Bits == 4) {
        return s.transparentEntry[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
    } else if constexpr (Bits == 1) {
        return s.transparentEntry[(row[x >> 3] >> (7 - (x & 7))) & 1];
    } else {
        const uint32_t c = BxfColorRef(p);
        for (uint32_t k = 0; k < s.colorCount; ++k)
            if (s.colors[k] == c)
                return true;
        return false;
    }
}

void BxfPut(uint8_t* out, BxfPixel p) {
    out[0] = uint8_t(p);
    out[1] = uint8_t(p >> 8);
    out[2] = uint8_t(p >> 16);
}

// (background * (255 - a) + source * a) / 255 per channel.
void BxfBlend(uint8_t* out, const uint8_t* background, BxfPixel p, unsigned a) {
    for (int c = 0; c < 3; ++c)
        out[c] = uint8_t((background[c] * (255 - a) + ((p >> (8 * c)) & 0xFF) * a) / 255);
}

// The 16.16 bilinear blend of four pixels, channel by channel with the bytes
// scaled by 256 and floor divisions (arithmetic shifts).
template <int Channels>
inline BxfPixel BxfLerpFixed(BxfPixel p00, BxfPixel p01, BxfPixel p10, BxfPixel p11, int fu, int fv) {
    auto channel = [&](int shift) {
        const int c00 = int((p00 >> shift) & 0xFF) << 8, c01 = int((p01 >> shift) & 0xFF) << 8;
        const int c10 = int((p10 >> shift) & 0xFF) << 8, c11 = int((p11 >> shift) & 0xFF) << 8;
        const int top = c00 + (((c01 - c00) * fu) >> 8);
        const int bottom = c10 + (((c11 - c10) * fu) >> 8);
        const int value = top + (((bottom - top) * fv) >> 8);
        return BxfPixel(value >> 8) << shift;
    };
    // Spelt out channel by channel so that every shift is a constant.
    BxfPixel out = channel(0) | channel(8) | channel(16);
    if constexpr (Channels == 4)
        out |= channel(24);
    return out;
}

BxfPixel BxfLerpDouble(BxfPixel p00, BxfPixel p01, BxfPixel p10, BxfPixel p11, double fu, double fv,
                       int channels) {
    BxfPixel out = 0;
    for (int c = 0; c < channels; ++c) {
        const int shift = 8 * c;
        const double c00 = (p00 >> shift) & 0xFF, c01 = (p01 >> shift) & 0xFF;
        const double c10 = (p10 >> shift) & 0xFF, c11 = (p11 >> shift) & 0xFF;
        const double top = c00 + fu * (c01 - c00);
        const double bottom = c10 + fu * (c11 - c10);
        const double value = top + fv * (bottom - top);
        out |= BxfPixel(std::clamp(int(value), 0, 255)) << shift;
    }
    return out;
}

// Where one output pixel samples: p00 and its neighbours, and the fractions.
struct BxfSample {
    int x0, y0, x1, y1;
    int fu, fv;    // 16.16 forms: 0..255
    double du, dv; // double forms
};

int BxfClampIndex(int64_t i, int n) {
    return int(std::clamp<int64_t>(i, 0, n - 1));
}

inline BxfSample BxfFixedBilinear(int32_t U, int32_t V, int width, int height) {
    uint32_t uu = uint32_t(U), vv = uint32_t(V);
    uu -= std::min<uint32_t>(uu, 0x7FFF);
    vv -= std::min<uint32_t>(vv, 0x7FFF);
    BxfSample s{};
    s.x0 = BxfClampIndex(uu >> 16, width);
    s.y0 = BxfClampIndex(vv >> 16, height);
    s.x1 = s.x0 >= width - 1 ? s.x0 : s.x0 + 1;
    s.y1 = s.y0 >= height - 1 ? s.y0 : s.y0 + 1;
    s.fu = int((uu >> 8) & 0xFF);
    s.fv = int((vv >> 8) & 0xFF);
    return s;
}

BxfSample BxfDoubleBilinear(double u, double v, int width, int height) {
    u -= std::min(u, 0.5);
    v -= std::min(v, 0.5);
    BxfSample s{};
    s.x0 = BxfClampIndex(BxfTrunc64(u), width);
    s.y0 = BxfClampIndex(BxfTrunc64(v), height);
    s.x1 = u >= width - 1 ? s.x0 : std::min(s.x0 + 1, width - 1);
    s.y1 = v >= height - 1 ? s.y0 : std::min(s.y0 + 1, height - 1);
    s.du = u - std::floor(u);
    s.dv = v - std::floor(v);
    return s;
}

struct BxfRowFrame {
    int first, last; // columns, inclusive
    uint8_t* out;
    const uint8_t* background;
    uint8_t* marks;
};

bool BxfRowOf(const BxfResampleJob& job, int i, BxfRowFrame& f) {
    const BxfSpan& span = job.spans[i];
    if (BxfSpanEmpty(span))
        return false;
    f.first = std::max(0, BxfTrunc(span.xmin));
    f.last = std::min(BxfTrunc(span.xmax), job.width - 1);
    if (f.last < f.first)
        return false;
    const int64_t back = int64_t(job.rows - 1 - i);
    f.out = job.stripRow + BxfRowStride(job.width, 24) * back;
    f.background = job.backgroundRow ? job.backgroundRow + BxfRowStride(job.width, 24) * back : nullptr;
    f.marks = job.markingRow ? job.markingRow + BxfRowStride(job.width, 1) * back : nullptr;
    return true;
}

// The test a fast member applies at one source pixel.
template <int Bits, int Test> struct BxfPass {
    const BxfSource& s;
    const BxfMaskSource& m;
    bool operator()(int x, int y, const uint8_t* row, BxfPixel p) const {
        if constexpr (Test == kBxfMask)
            return m.Set(x, y);
        else if constexpr (Test == kBxfColors)
            return !BxfTransparent<Bits>(s, row, x, p);
        else
            return true;
    }
};

// One pixel of a fast member at 16.16 source position (U, V); false when the
// pixel's test leaves it as it is.
template <int Bits, int Test, bool Bilinear, bool Alpha>
inline void BxfFastPixel(const BxfSource& s, const BxfPass<Bits, Test>& pass, int32_t U, int32_t V,
                         uint8_t* out, const uint8_t* background) {
    constexpr int kChannels = Alpha ? 4 : 3;
    BxfPixel p;
    if constexpr (Bilinear) {
        const BxfSample q = BxfFixedBilinear(U, V, s.width, s.height);
        const uint8_t* r0 = s.Row(q.y0);
        const uint8_t* r1 = s.Row(q.y1);
        const BxfPixel p00 = BxfFetch<Bits>(s, r0, q.x0);
        if (!pass(q.x0, q.y0, r0, p00))
            return;
        const BxfPixel p01 = BxfFetch<Bits>(s, r0, q.x1), p10 = BxfFetch<Bits>(s, r1, q.x0),
                       p11 = BxfFetch<Bits>(s, r1, q.x1);
        p = p00;
        if (Test == kBxfPlain ||
            (pass(q.x1, q.y0, r0, p01) && pass(q.x0, q.y1, r1, p10) && pass(q.x1, q.y1, r1, p11)))
            p = BxfLerpFixed<kChannels>(p00, p01, p10, p11, q.fu, q.fv);
    } else {
        const int x = BxfClampIndex(U >> 16, s.width), y = BxfClampIndex(V >> 16, s.height);
        const uint8_t* row = s.Row(y);
        p = BxfFetch<Bits>(s, row, x);
        if (!pass(x, y, row, p))
            return;
    }
    if constexpr (Alpha)
        BxfBlend(out, background ? background : out, p, p >> 24);
    else
        BxfPut(out, p);
}

// The exact 16.16 value of a map at column j, when it is small enough to be
// computed without wrapping; false otherwise.
inline bool BxfExactFixed(const BxfFixedMap& map, int j, int64_t& out) {
    constexpr int64_t kOffsetLimit = int64_t(1) << 47, kSlopeLimit = int64_t(1) << 40;
    const int64_t steps = int64_t(j) - map.minIn;
    if (map.offset <= -kOffsetLimit || map.offset >= kOffsetLimit || map.slope <= -kSlopeLimit ||
        map.slope >= kSlopeLimit || steps <= -(int64_t(1) << 22) || steps >= (int64_t(1) << 22))
        return false;
    out = map.offset + steps * map.slope;
    return true;
}

// Whether the values of a map from column first to last all lie in
// [low, high] without wrapping (they run linearly between the two ends).
inline bool BxfFixedWithin(const BxfFixedMap& map, int first, int last, int64_t low, int64_t high) {
    int64_t a = 0, b = 0;
    return BxfExactFixed(map, first, a) && BxfExactFixed(map, last, b) && a >= low && a <= high && b >= low &&
           b <= high;
}

#if defined(__SSE2__)
// The weights by fraction, looked up rather than built for every pixel:
// across, 256 - fu for the left taps and fu for the right ones (24-bit taps
// in lanes 0-2 and 3-5, 32-bit ones in 0-2 and 4-6, their fourth bytes
// weighed 0); down, the pair (256 - fv, fv) in each 32-bit lane.
struct BxfBilinearWeights {
    alignas(16) int16_t across24[256][8];
    alignas(16) int16_t across32[256][8];
    alignas(16) int16_t down[256][8];
};

constexpr BxfBilinearWeights BxfMakeBilinearWeights() {
    BxfBilinearWeights t{};
    for (int f = 0; f < 256; ++f)
        for (int lane = 0; lane < 8; ++lane) {
            t.across24[f][lane] = int16_t(lane < 3 ? 256 - f : lane < 6 ? f : 0);
            t.across32[f][lane] = int16_t(lane < 3 ? 256 - f : lane > 3 && lane < 7 ? f : 0);
            t.down[f][lane] = int16_t(lane % 2 ? f : 256 - f);
        }
    return t;
}

constexpr BxfBilinearWeights kBxfBilinearWeights = BxfMakeBilinearWeights();

// The bilinear step of an interior run of 24- or 32-bit pixels, the three
// channels of a pixel at once. The same integers as the scalar step: with b
// the bytes, upper = b00 * (256 - fu) + b01 * fu (below 2^16, so 16-bit
// lanes hold it), likewise lower, and (upper * (256 - fv) + lower * fv) >> 16,
// its products taken as (upper >> 8) and (upper & 255) times the weights so
// that they fit signed 16-bit multiplies. Eight bytes from a tap pair are
// the pair at 32 bits; at 24, Wide says that the run has been found to read
// no further than the pixels end with them, and no pixel tests its column.
template <int Bits, bool Wide>
inline void BxfBilinearRunSse(const uint8_t* top, int64_t stride, int width, uint32_t U, uint32_t V,
                              uint32_t dU, uint32_t dV, int count, uint8_t* out) {
    constexpr int kBytes = Bits / 8;
    const auto& across = Bits == 32 ? kBxfBilinearWeights.across32 : kBxfBilinearWeights.across24;
    const __m128i zero = _mm_setzero_si128();
    const __m128i low8 = _mm_set1_epi16(0xFF);
    for (int k = 0; k < count; ++k, U += dU, V += dV, out += 3) {
        const uint32_t uu = U - 0x7FFF, vv = V - 0x7FFF;
        const int fu = int((uu >> 8) & 0xFF), fv = int((vv >> 8) & 0xFF);
        const int x0 = int(uu >> 16);
        const uint8_t* r0 = top - stride * int64_t(vv >> 16) + kBytes * int64_t(x0);
        const uint8_t* r1 = r0 - stride;
        __m128i a, b;
        if (Bits == 32 || Wide || x0 + 2 < width) {
            // Eight bytes from the tap pair on: inside the row, or past its
            // end into its padding or the next row stored.
            a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0));
            b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1));
        } else {
            uint64_t wa = 0, wb = 0;
            std::memcpy(&wa, r0, 6);
            std::memcpy(&wb, r1, 6);
            a = _mm_cvtsi64_si128(int64_t(wa));
            b = _mm_cvtsi64_si128(int64_t(wb));
        }
        a = _mm_unpacklo_epi8(a, zero);
        b = _mm_unpacklo_epi8(b, zero);
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(across[fu]));
        a = _mm_mullo_epi16(a, w);
        b = _mm_mullo_epi16(b, w);
        const __m128i upper = _mm_add_epi16(a, _mm_srli_si128(a, 2 * kBytes));
        const __m128i lower = _mm_add_epi16(b, _mm_srli_si128(b, 2 * kBytes));
        // Pairs (upper, lower) per channel, high and low bytes apart.
        const __m128i high = _mm_unpacklo_epi16(_mm_srli_epi16(upper, 8), _mm_srli_epi16(lower, 8));
        const __m128i low = _mm_unpacklo_epi16(_mm_and_si128(upper, low8), _mm_and_si128(lower, low8));
        const __m128i wv = _mm_load_si128(reinterpret_cast<const __m128i*>(kBxfBilinearWeights.down[fv]));
        const __m128i sum =
            _mm_add_epi32(_mm_slli_epi32(_mm_madd_epi16(high, wv), 8), _mm_madd_epi16(low, wv));
        __m128i v = _mm_srli_epi32(sum, 16);
        v = _mm_packs_epi32(v, v);
        v = _mm_packus_epi16(v, v);
        const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(v));
        if (k + 1 < count) {
            // As one word: its fourth byte lands on the next strip pixel,
            // which the next step writes.
            std::memcpy(out, &bytes, 4);
        } else {
            out[0] = uint8_t(bytes);
            out[1] = uint8_t(bytes >> 8);
            out[2] = uint8_t(bytes >> 16);
        }
    }
}
#endif

// Runs of 24- and 32-bit pixels that need neither a test nor a clamp: every
// position of the run lies inside the source (bilinear: with its right and
// lower neighbours inside too). They give what the general step gives, with
// the bytes copied and blended straight from the source rows.
template <int Bits, bool Bilinear>
bool BxfInteriorRun(const BxfSource& s, const BxfFixedMap& mu, const BxfFixedMap& mv, int first, int last,
                    uint8_t* out) {
    constexpr int kBytes = Bits / 8;
    constexpr int64_t kWrap = int64_t(0x7FFFFFFF);
    if constexpr (Bilinear) {
        // x0 = (U - 0x7FFF) >> 16 at most width - 2, likewise y0.
        const int64_t highU = (int64_t(s.width) - 1) * 65536 + 0x7FFF - 1;
        const int64_t highV = (int64_t(s.height) - 1) * 65536 + 0x7FFF - 1;
        if (s.width < 2 || s.height < 2 || !BxfFixedWithin(mu, first, last, 0x7FFF, std::min(highU, kWrap)) ||
            !BxfFixedWithin(mv, first, last, 0x7FFF, std::min(highV, kWrap)))
            return false;
    } else {
        const int64_t highU = int64_t(s.width) * 65536 - 1, highV = int64_t(s.height) * 65536 - 1;
        if (!BxfFixedWithin(mu, first, last, 0, std::min(highU, kWrap)) ||
            !BxfFixedWithin(mv, first, last, 0, std::min(highV, kWrap)))
            return false;
    }
    int64_t u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    BxfExactFixed(mu, first, u0);
    BxfExactFixed(mv, first, v0);
    BxfExactFixed(mu, last, u1);
    BxfExactFixed(mv, last, v1);
    uint32_t U = uint32_t(u0), V = uint32_t(v0);
    const uint32_t dU = uint32_t(uint64_t(mu.slope)), dV = uint32_t(uint64_t(mv.slope));
    const int64_t stride = s.stride;
    const uint8_t* top = s.pixels + stride * (s.height - 1); // row 0
    const int count = last - first + 1;
    // A load wider than the taps reads on into the row's padding or into the
    // next row stored, which is the row above; only row 0, stored last, has
    // nothing after it. The positions run linearly, so the ends of the run
    // bound its columns and rows.
    const int64_t shift = Bilinear ? 0x7FFF : 0;
    const int64_t maxX = (std::max(u0, u1) - shift) >> 16, minY = (std::min(v0, v1) - shift) >> 16;
    auto wideLoads = [&](int loadBytes) { return minY > 0 || kBytes * maxX + loadBytes <= stride; };
#if defined(__SSE2__)
    if constexpr (Bilinear) {
        if (!(BxfEngineFlags & BxfForceScalar)) {
            if (kBytes == 4 || wideLoads(8))
                BxfBilinearRunSse<Bits, true>(top, stride, s.width, U, V, dU, dV, count, out);
            else
                BxfBilinearRunSse<Bits, false>(top, stride, s.width, U, V, dU, dV, count, out);
            return true;
        }
    }
#endif
    if constexpr (!Bilinear) {
        if (!(BxfEngineFlags & BxfForceScalar)) {
            // Each pixel as one four-byte word: its fourth byte, the next
            // source pixel's first, lands on the next strip pixel, which the
            // next step writes. The last pixel goes byte by byte, and so does
            // a source pixel at the end of row 0 when no padding follows it.
            if (kBytes == 4 || wideLoads(4)) {
                for (int k = 1; k < count; ++k, U += dU, V += dV, out += 3) {
                    const uint8_t* p = top - stride * int64_t(V >> 16) + kBytes * int64_t(U >> 16);
                    uint32_t v;
                    std::memcpy(&v, p, 4);
                    std::memcpy(out, &v, 4);
                }
            } else {
                for (int k = 1; k < count; ++k, U += dU, V += dV, out += 3) {
                    const int x = int(U >> 16);
                    const uint8_t* p = top - stride * int64_t(V >> 16) + kBytes * int64_t(x);
                    if (x + 1 < s.width) {
                        uint32_t v;
                        std::memcpy(&v, p, 4);
                        std::memcpy(out, &v, 4);
                    } else {
                        out[0] = p[0];
                        out[1] = p[1];
                        out[2] = p[2];
                    }
                }
            }
            const uint8_t* p = top - stride * int64_t(V >> 16) + kBytes * int64_t(U >> 16);
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            return true;
        }
    }
    for (int j = first; j <= last; ++j, U += dU, V += dV, out += 3) {
        if constexpr (Bilinear) {
            const uint32_t uu = U - 0x7FFF, vv = V - 0x7FFF;
            const int fu = int((uu >> 8) & 0xFF), fv = int((vv >> 8) & 0xFF);
            const uint8_t* r0 = top - stride * int64_t(vv >> 16) + kBytes * int64_t(uu >> 16);
            const uint8_t* r1 = r0 - stride;
            // The blend of the general step, c00 + ((c01 - c00) * fu >> 8)
            // with c = byte * 256 and then the same down the column, is
            // exact in weights: with b the bytes, the horizontal blends are
            // b0 * (256 - fu) + b1 * fu, and the vertical one, a floor of a
            // sum of those scaled by 256, needs one shift at the end.
            const unsigned gu = 256 - unsigned(fu), gv = 256 - unsigned(fv);
            auto channel = [&](int c) {
                const unsigned upper = r0[c] * gu + r0[kBytes + c] * unsigned(fu);
                const unsigned lower = r1[c] * gu + r1[kBytes + c] * unsigned(fu);
                out[c] = uint8_t((upper * gv + lower * unsigned(fv)) >> 16);
            };
            channel(0);
            channel(1);
            channel(2);
        } else {
            const uint8_t* p = top - stride * int64_t(V >> 16) + kBytes * int64_t(U >> 16);
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
    }
    return true;
}

// A row of a fixed-point member: its frame and its two 16.16 maps.
struct BxfFixedRow {
    BxfRowFrame frame{};
    BxfFixedMap mu{0, 0, 0, 0}, mv{0, 0, 0, 0};
};

// Columns of the strip resampled together, row after row. A warped row walks
// the source across many of its rows; a band of columns keeps the source
// pixels it reads, and their pages, close together for every row of the
// strip. Bilinear rows take their time blending, and narrow bands suit
// them; a nearest row is little more than its loads and stores, and goes
// fastest when a band's row is long enough for the caches to stream its
// strip bytes, so it takes bands of about 64K strip pixels (1024 columns of
// a 1 MB strip of a 5500-pixel row), at least 64 columns wide: the source
// they read, and the band of the strip, still stay in a core's own cache.
constexpr int kBxfBandColumns = 64;
constexpr int kBxfNearestBandPixels = 65536;

inline int BxfBandColumns(bool bilinear, size_t rows) {
    if (bilinear || rows == 0)
        return kBxfBandColumns;
    return int(std::clamp<size_t>(kBxfNearestBandPixels / rows, kBxfBandColumns, kBxfNearestBandPixels));
}

// How many rows of a bilinear band ahead of the one being resampled ask the
// caches for their source pixels, and every how many columns: a row of a band
// takes about as long as a source row takes to come in from memory, and the
// lines a row needs that the rows before it have not brought lie along its
// whole length.
constexpr size_t kBxfAheadRows = 4;
constexpr int kBxfAheadColumns = 8;

template <int Bits> void BxfPrefetchRow(const BxfSource& s, const BxfFixedRow& r, int first, int last) {
    first = std::max(first, r.frame.first);
    last = std::min(last, r.frame.last);
    if (first > last)
        return;
    uint32_t U = uint32_t(r.mu(first)), V = uint32_t(r.mv(first));
    const uint32_t dU = uint32_t(uint64_t(r.mu.slope) * kBxfAheadColumns),
                   dV = uint32_t(uint64_t(r.mv.slope) * kBxfAheadColumns);
    for (int j = first; j <= last; j += kBxfAheadColumns, U += dU, V += dV) {
        const int x = BxfClampIndex(int32_t(U) >> 16, s.width), y = BxfClampIndex(int32_t(V) >> 16, s.height);
        __builtin_prefetch(s.Row(y) + int64_t(x) * Bits / 8);
    }
}

template <int Bits, int Test, bool Bilinear, bool Alpha>
void BxfFastMember(const BxfResampleJob& job, const BxfSource& s, const BxfMaskSource& m) {
    const BxfPass<Bits, Test> pass{s, m};
    if constexpr (Bilinear && Alpha) {
        for (int i = 0; i < job.rows; ++i) {
            BxfRowFrame f;
            if (!BxfRowOf(job, i, f))
                continue;
            const BxfSpan& span = job.spans[i];
            // The blended bilinear forms step in doubles.
            const double a = BxfTrunc(span.xmin), b = BxfTrunc(span.xmax);
            const BxfLinearMap mu(a, b, span.uMin, span.uMax), mv(a, b, span.vMin, span.vMax);
            for (int j = f.first; j <= f.last; ++j) {
                const BxfSample q = BxfDoubleBilinear(mu(j), mv(j), s.width, s.height);
                const uint8_t* r0 = s.Row(q.y0);
                const uint8_t* r1 = s.Row(q.y1);
                const BxfPixel p00 = BxfFetch<Bits>(s, r0, q.x0);
                if (!pass(q.x0, q.y0, r0, p00))
                    continue;
                const BxfPixel p01 = BxfFetch<Bits>(s, r0, q.x1), p10 = BxfFetch<Bits>(s, r1, q.x0),
                               p11 = BxfFetch<Bits>(s, r1, q.x1);
                BxfPixel p = p00;
                if (Test == kBxfPlain ||
                    (pass(q.x1, q.y0, r0, p01) && pass(q.x0, q.y1, r1, p10) && pass(q.x1, q.y1, r1, p11)))
                    p = BxfLerpDouble(p00, p01, p10, p11, q.du, q.dv, 4);
                uint8_t* out = f.out + 3 * j;
                BxfBlend(out, f.background ? f.background + 3 * j : out, p, p >> 24);
            }
        }
    } else {
        auto segment = [&](const BxfFixedRow& r, int first, int last) {
            if constexpr (Test == kBxfPlain && !Alpha && (Bits == 24 || Bits == 32))
                if (BxfInteriorRun<Bits, Bilinear>(s, r.mu, r.mv, first, last,
                                                   r.frame.out + 3 * int64_t(first)))
                    return;
            // Stepping by the slopes in 32 bits gives what the maps give at
            // every column: both wrap their sums to 32 bits.
            uint32_t U = uint32_t(r.mu(first)), V = uint32_t(r.mv(first));
            const uint32_t dU = uint32_t(uint64_t(r.mu.slope)), dV = uint32_t(uint64_t(r.mv.slope));
            uint8_t* out = r.frame.out + 3 * int64_t(first);
            const uint8_t* background =
                r.frame.background ? r.frame.background + 3 * int64_t(first) : nullptr;
            for (int j = first; j <= last; ++j, U += dU, V += dV, out += 3) {
                BxfFastPixel<Bits, Test, Bilinear, Alpha>(s, pass, int32_t(U), int32_t(V), out, background);
                if (background)
                    background += 3;
            }
        };
        auto rowOf = [&](int i, BxfFixedRow& r) {
            if (!BxfRowOf(job, i, r.frame))
                return false;
            const BxfSpan& span = job.spans[i];
            r.mu = BxfFixedMap(span.xmin, span.xmax, span.uMin, span.uMax);
            r.mv = BxfFixedMap(span.xmin, span.xmax, span.vMin, span.vMax);
            return true;
        };
        std::vector<BxfFixedRow> rows;
        try {
            rows.reserve(size_t(job.rows));
        } catch (const std::bad_alloc&) {
            // Without room for the rows' maps, row after row.
            for (int i = 0; i < job.rows; ++i) {
                BxfFixedRow r{};
                if (rowOf(i, r))
                    segment(r, r.frame.first, r.frame.last);
            }
            return;
        }
        int left = job.width, right = -1;
        for (int i = 0; i < job.rows; ++i) {
            BxfFixedRow r{};
            if (!rowOf(i, r))
                continue;
            rows.push_back(r);
            left = std::min(left, r.frame.first);
            right = std::max(right, r.frame.last);
        }
        const int bandColumns = (BxfEngineFlags & BxfForceScalar) ? std::max(1, right - left + 1)
                                                                  : BxfBandColumns(Bilinear, rows.size());
        for (int64_t start = left; start <= right; start += bandColumns) {
            const int band = int(start), bandLast = int(std::min<int64_t>(right, start + bandColumns - 1));
            for (size_t k = 0; k < rows.size(); ++k) {
                if (Bilinear && k + kBxfAheadRows < rows.size())
                    BxfPrefetchRow<Bits>(s, rows[k + kBxfAheadRows], band, bandLast);
                const BxfFixedRow& r = rows[k];
                const int first = std::max(r.frame.first, band), last = std::min(r.frame.last, bandLast);
                if (first <= last)
                    segment(r, first, last);
            }
        }
    }
}

template <int Bits>
void BxfGenericMember(const BxfResampleJob& job, const BxfSource& s, const BxfMaskSource& m) {
    const bool useColors = job.transparentColors && job.transparentColorCount > 0;
    const bool useMask = m.pixels != nullptr;
    const bool alpha = Bits == 32 && job.useAlpha;
    auto pass = [&](int x, int y, const uint8_t* row, BxfPixel p) {
        if (useColors && BxfTransparent<Bits>(s, row, x, p))
            return false;
        return !useMask || m.Set(x, y);
    };
    for (int i = 0; i < job.rows; ++i) {
        BxfRowFrame f;
        if (!BxfRowOf(job, i, f))
            continue;
        const BxfSpan& span = job.spans[i];
        const double a = BxfTrunc(span.xmin), b = BxfTrunc(span.xmax);
        const BxfLinearMap mu(a, b, span.uMin, span.uMax), mv(a, b, span.vMin, span.vMax);
        for (int j = f.first; j <= f.last; ++j) {
            const double u = mu(j), v = mv(j);
            BxfPixel p;
            if (job.interpolate) {
                const BxfSample q = BxfDoubleBilinear(u, v, s.width, s.height);
                const uint8_t* r0 = s.Row(q.y0);
                const uint8_t* r1 = s.Row(q.y1);
                const BxfPixel p00 = BxfFetch<Bits>(s, r0, q.x0);
                if (!pass(q.x0, q.y0, r0, p00))
                    continue;
                const BxfPixel p01 = BxfFetch<Bits>(s, r0, q.x1), p10 = BxfFetch<Bits>(s, r1, q.x0),
                               p11 = BxfFetch<Bits>(s, r1, q.x1);
                p = p00;
                if (pass(q.x1, q.y0, r0, p01) && pass(q.x0, q.y1, r1, p10) && pass(q.x1, q.y1, r1, p11))
                    p = BxfLerpDouble(p00, p01, p10, p11, q.du, q.dv, 4);
            } else {
                const int x = BxfClampIndex(BxfTrunc64(u), s.width),
                          y = BxfClampIndex(BxfTrunc64(v), s.height);
                const uint8_t* row = s.Row(y);
                p = BxfFetch<Bits>(s, row, x);
                if (!pass(x, y, row, p))
                    continue;
            }
            uint8_t* out = f.out + 3 * j;
            if (alpha)
                BxfBlend(out, f.background ? f.background + 3 * j : out, p, p >> 24);
            else
                BxfPut(out, p);
            if (f.marks)
                f.marks[j >> 3] &= uint8_t(~(0x80 >> (j & 7)));
        }
    }
}

using BxfMember = void (*)(const BxfResampleJob&, const BxfSource&, const BxfMaskSource&);

// The members of one depth: [test][bilinear][alpha], then the generic one.
struct BxfMembers {
    BxfMember fast[3][2][2];
    BxfMember generic;
};

template <int Bits, bool Alpha> constexpr BxfMember BxfPick(int test, bool bilinear) {
    constexpr bool kAlpha = Alpha && Bits == 32;
    if (test == kBxfPlain)
        return bilinear ? BxfFastMember<Bits, kBxfPlain, true, kAlpha>
                        : BxfFastMember<Bits, kBxfPlain, false, kAlpha>;
    if (test == kBxfMask)
        return bilinear ? BxfFastMember<Bits, kBxfMask, true, kAlpha>
                        : BxfFastMember<Bits, kBxfMask, false, kAlpha>;
    return bilinear ? BxfFastMember<Bits, kBxfColors, true, kAlpha>
                    : BxfFastMember<Bits, kBxfColors, false, kAlpha>;
}

template <int Bits> constexpr BxfMembers BxfMembersOf() {
    BxfMembers m{};
    for (int t = 0; t < 3; ++t)
        for (int b = 0; b < 2; ++b) {
            m.fast[t][b][0] = BxfPick<Bits, false>(t, b != 0);
            m.fast[t][b][1] = BxfPick<Bits, true>(t, b != 0);
        }
    m.generic = BxfGenericMember<Bits>;
    return m;
}

const BxfMembers* BxfMembersForBits(int bits) {
    static const BxfMembers k32 = BxfMembersOf<32>(), k24 = BxfMembersOf<24>(), k16 = BxfMembersOf<16>(),
                            k8 = BxfMembersOf<8>(), k4 = BxfMembersOf<4>(), k1 = BxfMembersOf<1>();
    switch (bits) {
    case 32:
        return &k32;
    case 24:
        return &k24;
    case 16:
        return &k16;
    case 8:
        return &k8;
    case 4:
        return &k4;
    case 1:
        return &k1;
    default:
        return nullptr;
    }
}

void BxfPrepareSource(BxfSource& s, const BxfDibInfo& info, const uint32_t* colors, uint32_t count) {
    s.pixels = info.pixels;
    s.stride = info.stride;
    s.width = info.width;
    s.height = info.height;
    s.rgb565 = info.rgb565;
    s.colors = colors;
    s.colorCount = colors ? count : 0;
    std::fill(std::begin(s.table), std::end(s.table), BxfPixel(0));
    std::fill(std::begin(s.transparentEntry), std::end(s.transparentEntry), false);
    if (info.bits > 8)
        return;
    // Indices beyond the table draw black and are never transparent.
    const uint32_t entries = std::min<uint32_t>(info.colorCount, 256);
    for (uint32_t k = 0; k < entries; ++k) {
        const plat::RGBQUAD& q = info.colors[k];
        s.table[k] = BxfPixel(q.rgbBlue) | BxfPixel(q.rgbGreen) << 8 | BxfPixel(q.rgbRed) << 16;
    }
    if (info.bits == 1 && entries == 2 && std::memcmp(&info.colors[0], &info.colors[1], 4) == 0) {
        s.table[0] = 0;
        s.table[1] = 0xFFFFFF;
    }
    for (uint32_t k = 0; k < entries; ++k)
        s.transparentEntry[k] = BxfTransparent<24>(s, nullptr, 0, s.table[k]);
}

} // namespace

int BxfResampleCell(const BxfDibInfo& source, const BxfDibInfo* mask, const uint32_t* transparentColors,
                    uint32_t transparentColorCount, const double* cellRect, const double* quad,
                    uint8_t* stripRow, uint8_t* markingRow, const uint8_t* backgroundRow, int width, int rows,
                    uint8_t interpolate, uint8_t useAlpha) {
    if (width < 1 || rows < 1)
        return BXF_OK;
    const BxfMembers* members = BxfMembersForBits(source.bits);
    std::unique_ptr<BxfSpan[]> spans(new (std::nothrow) BxfSpan[size_t(rows)]);
    if (!spans)
        return BXF_E_MEMORY;
    BxfBuildSpans(spans.get(), cellRect, quad, width, rows);
    if (!members)
        return BXF_E_DEPTH;
    auto s = std::make_unique<BxfSource>();
    BxfPrepareSource(*s, source, transparentColors, transparentColorCount);
    BxfMaskSource m;
    if (mask && mask->pixels) {
        m.pixels = mask->pixels;
        m.stride = mask->stride;
        m.height = mask->height;
    }
    const bool useColors = transparentColors && transparentColorCount > 0;
    const BxfResampleJob job{&source,
                             mask && mask->pixels ? mask : nullptr,
                             transparentColors,
                             transparentColorCount,
                             spans.get(),
                             stripRow,
                             backgroundRow,
                             markingRow,
                             width,
                             rows,
                             interpolate,
                             useAlpha};
    BxfMember member;
    if (markingRow || (BxfEngineFlags & BxfForceGeneric)) {
        member = members->generic;
    } else {
        const int test = m.pixels ? kBxfMask : useColors ? kBxfColors : kBxfPlain;
        member = members->fast[test][interpolate ? 1 : 0][useAlpha ? 1 : 0];
    }
    member(job, *s, m);
    return BXF_OK;
}

} // namespace drawcore
