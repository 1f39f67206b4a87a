// The order of the colour samples in a pixel: a DIB keeps blue, green, red
// (and alpha), most files keep red first. The codecs turn whole rows round
// through these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::codec {

// Copies `pixels` pixels of `bytesPerPixel` bytes (3 or 4) from `in` to `out`
// with the first and third byte of each exchanged; a fourth byte (alpha)
// stays where it is. `out` is `in` or a row of its own (no partial overlap).
// Takes the vector unit where the processor has one.
void SwapRedBlue(const uint8_t* in, uint8_t* out, size_t pixels, int bytesPerPixel);

// The same, a pixel at a time: what the vector one answers to.
void SwapRedBluePortable(const uint8_t* in, uint8_t* out, size_t pixels, int bytesPerPixel);

} // namespace plat::codec
