// DrawText's layout over a face: where each line of a text goes in a
// rectangle, what it says once prefixes, tabs and ellipses are dealt with,
// where its prefix underlines are, and the height DrawText answers. The
// device context paints the lines; nothing here draws.
#pragma once

#include "FontEngine.h"

#include <platform/base/WinDef.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::gdi {

inline constexpr uint32_t DT_TOP = 0x00000000;
inline constexpr uint32_t DT_LEFT = 0x00000000;
inline constexpr uint32_t DT_CENTER = 0x00000001;
inline constexpr uint32_t DT_RIGHT = 0x00000002;
inline constexpr uint32_t DT_VCENTER = 0x00000004;
inline constexpr uint32_t DT_BOTTOM = 0x00000008;
inline constexpr uint32_t DT_WORDBREAK = 0x00000010;
inline constexpr uint32_t DT_SINGLELINE = 0x00000020;
inline constexpr uint32_t DT_EXPANDTABS = 0x00000040;
inline constexpr uint32_t DT_NOCLIP = 0x00000100;
inline constexpr uint32_t DT_EXTERNALLEADING = 0x00000200;
inline constexpr uint32_t DT_CALCRECT = 0x00000400;
inline constexpr uint32_t DT_NOPREFIX = 0x00000800;
inline constexpr uint32_t DT_PATH_ELLIPSIS = 0x00004000;
inline constexpr uint32_t DT_END_ELLIPSIS = 0x00008000;
inline constexpr uint32_t DT_HIDEPREFIX = 0x00100000;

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
