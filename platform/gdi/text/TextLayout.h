// DrawText's layout over a face: where each line of a text goes in a
// rectangle, what it says once prefixes, tabs and ellipses are dealt with,
// where its prefix underlines are, and the height DrawText answers. The
// device context paints the lines; nothing here draws.
#pragma once

#include "FontEngine.h"

#include <platform/base/WinDef.h>
#include <platform/gdi/GdiTypes.h> // the DT_* format flags

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::gdi {

struct TextLine {
    std::string text;        // what is drawn: no prefix marks, tabs as blanks, ellipses put in
    std::vector<int32_t> dx; // one advance per byte of text (ExtTextOut's), tabs expanded
    int32_t x = 0;           // the top-left corner of the line's cell
    int32_t y = 0;
    int32_t width = 0;
    std::vector<RECT> underlines; // the prefix underlines to fill
};

struct TextLayout {
    std::vector<TextLine> lines;
    int32_t height = 0; // DrawText's answer
    RECT bounds{};      // the rectangle DT_CALCRECT gives back
    bool draw = true;   // false for DT_CALCRECT
    bool clip = true;   // the lines are clipped to the rectangle (no DT_NOCLIP)
};

// Lays text out in rect as DrawText does for format. Lines end at CR LF, LF
// or CR unless DT_SINGLELINE; DT_WORDBREAK also ends them where the next word
// would cross the right edge, at blanks (which are dropped there) and
// between ideographs; a word wider than the rectangle stands alone on its
// line. DT_VCENTER and DT_BOTTOM apply to DT_SINGLELINE only.
TextLayout LayoutText(const Font& font, std::string_view text, const RECT& rect, uint32_t format);

} // namespace plat::gdi
