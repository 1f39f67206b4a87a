// What the math-text units share: UTF-8 decoding as drawcore decodes text,
// rounding, box joins and the look-up in drawcore's font list.
#pragma once

#include <cmath>
#include <cstdint>

#include <platform/mfc/AfxString.h>
#include <shapemath/Geometry.h>

#include <widgetry/Tables.h>

namespace hvc::mtx {

struct DecodedChar {
    int32_t code;
    int bytes;
};

// The character at text[0, left): well-formed UTF-8 gives its code point;
// any other byte stands for itself, 0x80-0x9F as the Windows-1252 letters.
DecodedChar DecodeChar(const unsigned char* text, size_t left);
bool IsScalar(int64_t code);
// The UTF-8 form of a code point; nothing for code 0 or a non-scalar.
void AppendUtf8(plat::CString& out, int32_t code);

inline double RoundHalfAway(double v) {
    return std::round(v);
}
// Integer coordinates stay within +-2^29 so that sums and widths of a few
// of them cannot overflow; a text that far out is off any device anyway.
inline constexpr double kCoordLimit = double(1 << 29);
inline int ClampInt(double v) {
    if (!(v > -kCoordLimit))
        return v != v ? 0 : -(1 << 29);
    return v < kCoordLimit ? int(v) : (1 << 29);
}
inline int RoundInt(double v) {
    return ClampInt(std::round(v));
}
inline int TruncInt(double v) {
    return ClampInt(v);
}

// Joins b into a; on a flipped context the larger y is the top.
void JoinBox(hvs::tagGRECT& a, const hvs::tagGRECT& b, bool flipped);
hvs::tagGRECT MovedBox(const hvs::tagGRECT& b, double dx, double dy);
// A box placed by an alignment word (horizontal and vertical anchor) and an
// offset.
hvs::tagGRECT PlacedBox(const hvs::tagGRECT& b, int alignment, const hvs::tagGPOINT& offset);
// The stand-in box of a text with no width: half as wide as high, placed by
// the horizontal anchor of the alignment word.
hvs::tagGRECT PlaceholderBox(const hvs::tagGRECT& b, int alignment);

// The face of drawcore's font list whose name equals name ignoring case.
bool FindListedFont(const char* name, FONTITEM& out);

// The text of a date (kind 1) or time (kind 2) field at this moment.
plat::CString FieldText(int kind, int code, const plat::CString& formatText);

// Text attributes of a style word and a font item's attribute word.
int TextAttributes(int32_t style, int16_t fontAttributes);

} // namespace hvc::mtx
