// The two kinds of face behind ResolveFont. Internal to the text engine.
#pragma once

#include "FontEngine.h"

#include <cstddef>

namespace plat::gdi {

// Heights and widths beyond this many pixels are taken as this many.
inline constexpr int32_t kMaxPixelSize = 16384;

// |value| limited to kMaxPixelSize (INT32_MIN included).
int32_t ClampedMagnitude(int32_t value);

FontPtr MakeTestFont(const FontRequest& request, int32_t dpiY);
// nullptr when no face can be found or opened.
FontPtr MakeFreeTypeFont(const FontRequest& request, int32_t dpiY);

// How many times a face has asked fontconfig for a face to stand in for a
// character it lacks, since the program started.
size_t FallbackSearches();

} // namespace plat::gdi
