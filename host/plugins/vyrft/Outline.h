// A glyph outline flattened into contours of points and written in the
// engine's outline layout (filled contours).
#pragma once

#include <cstdint>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace vyrft {

struct FlatOutline {
    std::vector<uint32_t> counts;
    std::vector<double> xy; // x, y pairs in font units, y up
};

// Flattens with `steps` line pieces per curve; false when FreeType refuses.
bool Flatten(const FT_Outline& outline, int steps, FlatOutline& out);

// Bytes of the written layout: a 16-bit contour count, the 32-bit counts,
// then the points as doubles.
uint64_t OutlineBytes(const FlatOutline& f);
void WriteOutline(const FlatOutline& f, uint8_t* out);

} // namespace vyrft
