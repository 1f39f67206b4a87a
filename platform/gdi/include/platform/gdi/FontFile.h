// Which font file draws a DC's text: for tools that show how face names
// were resolved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <platform/gdi/GdiTypes.h>
#include <platform_gdi/platform_gdi_export.h>

namespace plat {

// The file of the face the DC's selected font resolves to; empty for the
// built-in test font and for a handle that is no DC.
PLATFORM_GDI_API std::string GetFontFile(HDC hdc);

// The file and face index that draw character c in the DC's selected font:
// the font's own face when it has c, else the face that stands in for it.
// False when no installed face has c, for the test font and for a handle
// that is no DC.
PLATFORM_GDI_API bool GetFontFileFor(HDC hdc, char32_t c, std::string& file, int& index);

// One row of the face-mapping table: the face name callers ask for (UTF-8),
// the installed family that stands in for it, its FF_* family and charset.
// Rows that match by charset alone have an empty name.
struct MappedFace {
    std::string requested;
    std::string family;
    uint8_t pitchAndFamily = 0;
    uint8_t charSet = 0;
};

// The face-mapping table, in the order rows are tried.
PLATFORM_GDI_API std::vector<MappedFace> MappedFaces();

} // namespace plat
