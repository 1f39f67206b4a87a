// Coverage helpers shared by the faces: a filled quadrilateral (the test
// font's boxes, the underline and strike-out bars) and the compositing of
// glyph images into one text mask. Internal to the text engine.
#pragma once

#include "FontEngine.h"

#include <vector>

namespace plat::gdi {

// The largest text mask a string may draw (bytes); beyond it drawing fails.
inline constexpr int64_t kMaxMaskBytes = int64_t(1) << 26;

// A point on the device, y down.
struct DevicePoint {
    double x;
    double y;
};

// Covers, fully, each pixel inside `window` whose centre lies inside the
// convex quadrilateral (corners in order, either turn). An empty image when
// no centre does.
void FillQuad(const DevicePoint (&corners)[4], GlyphImage& image, const PixelWindow& window = {});

// Lays the parts of the images inside `window` into one mask by their
// positions, the larger coverage winning where they overlap. False when the
// mask would exceed kMaxMaskBytes.
bool Composite(const std::vector<GlyphImage>& images, TextMask& mask, const PixelWindow& window = {});

} // namespace plat::gdi
