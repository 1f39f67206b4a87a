// Stroke glyphs in the text form of the public-domain vector font sets
// (.jhf): per glyph a 5-column number, a 3-column count of coordinate pairs,
// then the pairs as letters offset from 'R', the first pair the glyph's left
// and right edge, " R" lifting the pen. Long glyphs run on over line ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyrsym {

struct StrokePoint {
    int x; // to the right
    int y; // downwards, the baseline at kBaseline
};

struct StrokeGlyph {
    int left = 0;
    int right = 0;
    std::vector<std::vector<StrokePoint>> strokes;
};

// Rows from the top of capitals to the baseline of the sets.
inline constexpr int kBaseline = 9;
inline constexpr int kCapTop = -12;

// Glyphs in file order; false with `error` saying where when the text is
// not a glyph set. At most kMaxGlyphs glyphs are read.
inline constexpr size_t kMaxGlyphs = 4096;
bool ReadJhf(std::string_view text, std::vector<StrokeGlyph>& glyphs, std::string& error);

} // namespace vyrsym
