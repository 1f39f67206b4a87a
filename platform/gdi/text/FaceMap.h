// The one table that says which installed face stands in for a face name the
// libraries ask for. The text engine resolves requests through it, tests read
// it, and the font-engine plug-in includes this header to answer the same
// way. Faces it does not name go to fontconfig as they are; a name no
// installed face carries (the stock fonts' "System", "Fixedsys", ...) and a
// request without a name take the face of the request's pitch and family
// (DefaultFamily), not fontconfig's substitute, so the look does not depend
// on the other faces a machine has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The charsets and font families (FF_*) come from the platform's own types.
#include <platform/gdi/GdiTypes.h>

namespace plat::gdi {

// A row matches a request by face name (ASCII letters compared without
// case; an empty name matches any face) and, when charSet is not kAnyCharSet,
// by the request's charset. Rows are tried in order.
inline constexpr int kAnyCharSet = -1;

struct FaceMapping {
    std::string_view requested; // UTF-8
    int charSet;
    std::string_view family; // the fontconfig family that is used
    uint8_t pitchAndFamily;  // FF_* of the face, reported in the text metrics
    uint8_t faceCharSet;     // the charset reported for a DEFAULT_CHARSET request
};

// A charset that only one installed face covers takes that face whatever the
// name, so it comes first.
inline constexpr FaceMapping kFaceMap[] = {
    {"", GB2312_CHARSET, "WenQuanYi Zen Hei", FF_DONTCARE, GB2312_CHARSET},
    {"Arial", kAnyCharSet, "Liberation Sans", FF_SWISS, ANSI_CHARSET},
    {"Helv", kAnyCharSet, "Liberation Sans", FF_SWISS, ANSI_CHARSET},
    {"MS Sans Serif", kAnyCharSet, "Liberation Sans", FF_SWISS, ANSI_CHARSET},
    {"MS Shell Dlg", kAnyCharSet, "Liberation Sans", FF_SWISS, ANSI_CHARSET},
    {"Times New Roman", kAnyCharSet, "Liberation Serif", FF_ROMAN, ANSI_CHARSET},
    {"Courier New", kAnyCharSet, "Liberation Mono", FF_MODERN, ANSI_CHARSET},
    {"宋体", kAnyCharSet, "WenQuanYi Zen Hei", FF_DONTCARE, GB2312_CHARSET},
    {"新宋体", kAnyCharSet, "WenQuanYi Zen Hei", FF_DONTCARE, GB2312_CHARSET},
    {"SimSun", kAnyCharSet, "WenQuanYi Zen Hei", FF_DONTCARE, GB2312_CHARSET},
};

// Equality of face names as the platform compares them: ASCII letters
// without case, every other byte exactly.
constexpr bool SameFaceName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The face for a request that names no face, or a face that is not
// installed: by the request's pitch and family (lfPitchAndFamily).
constexpr std::string_view DefaultFamily(uint8_t pitchAndFamily) {
    if ((pitchAndFamily & 0x03) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN)
        return "Liberation Mono";
    if ((pitchAndFamily & 0xF0) == FF_ROMAN)
        return "Liberation Serif";
    return "Liberation Sans";
}

// The row that stands for a request, or nullptr when fontconfig decides.
constexpr const FaceMapping* MapFace(std::string_view face, uint8_t charSet) {
    for (const FaceMapping& row : kFaceMap) {
        if (row.charSet != kAnyCharSet && row.charSet != charSet)
            continue;
        if (row.requested.empty() || SameFaceName(row.requested, face))
            return &row;
    }
    return nullptr;
}

} // namespace plat::gdi
