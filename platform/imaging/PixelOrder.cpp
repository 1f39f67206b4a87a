// Red and blue exchanged a row at a time. An 8000 x 8000 picture is 192 MB of
// samples; turned a byte at a time that pass took about a tenth of a TIFF LZW
// save. With SSSE3 one byte shuffle turns five 3-byte pixels (or four 4-byte
// ones) in a 16-byte register.
#include "PixelOrder.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HV_PIXEL_ORDER_SSSE3 1
#endif

namespace plat::codec {

namespace {

void SwapTail(const uint8_t* in, uint8_t* out, size_t pixels, int bytesPerPixel) {
    if (bytesPerPixel == 4) {
        for (size_t x = 0; x < pixels; ++x, in += 4, out += 4) {
            const uint8_t b = in[0], g = in[1], r = in[2], a = in[3];
            out[0] = r, out[1] = g, out[2] = b, out[3] = a;
        }
        return;
    }
    for (size_t x = 0; x < pixels; ++x, in += 3, out += 3) {
        const uint8_t b = in[0], g = in[1], r = in[2];
        out[0] = r, out[1] = g, out[2] = b;
    }
}

#ifdef HV_PIXEL_ORDER_SSSE3
// Five 3-byte pixels a register: the 16th byte is stored as it was read, so
// that the next store (which starts on it) may follow in place.
__attribute__((target("ssse3"))) void SwapSsse3(const uint8_t* in, uint8_t* out, size_t pixels,
                                                int bytesPerPixel) {
    if (bytesPerPixel == 4) {
        const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
        size_t x = 0;
        for (; x + 4 <= pixels; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_shuffle_epi8(v, order));
        }
        SwapTail(in + 4 * x, out + 4 * x, pixels - x, 4);
        return;
    }
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    size_t x = 0;
    // A load takes 16 bytes: six pixels or more must be left for it.
    for (; x + 6 <= pixels; x += 5) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(v, order));
    }
    SwapTail(in + 3 * x, out + 3 * x, pixels - x, 3);
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

} // namespace

void SwapRedBluePortable(const uint8_t* in, uint8_t* out, size_t pixels, int bytesPerPixel) {
    SwapTail(in, out, pixels, bytesPerPixel);
}

void SwapRedBlue(const uint8_t* in, uint8_t* out, size_t pixels, int bytesPerPixel) {
#ifdef HV_PIXEL_ORDER_SSSE3
    if (HasSsse3()) {
        SwapSsse3(in, out, pixels, bytesPerPixel);
        return;
    }
#endif
    SwapTail(in, out, pixels, bytesPerPixel);
}

} // namespace plat::codec
