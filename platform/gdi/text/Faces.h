// The two kinds of face behind ResolveFont. Internal to the text engine.
#pragma once

#include "FontEngine.h"

namespace plat::gdi {

// Heights and widths beyond this many pixels are taken as this many.
inline constexpr int32_t kMaxPixelSize = 16384;

// |value| limited to kMaxPixelSize (INT32_MIN included).
int32_t ClampedMagnitude(int32_t value);

FontPtr MakeTestFont(const FontRequest& request, int32_t dpiY);
// nullptr when no face can be found or opened.
FontPtr MakeFreeTypeFont(const FontRequest& request, int32_t dpiY);

} // namespace plat::gdi
