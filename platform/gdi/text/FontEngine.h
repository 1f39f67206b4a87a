// The text engine under the device contexts: a font request (the fields of
// a LOGFONT) resolved at a vertical resolution into a shared face object that
// measures and draws UTF-8 text. Faces come from FreeType through fontconfig,
// or from the built-in test font, which needs no font files.
//
// Text is UTF-8 and counts bytes: per-byte advances give a character's whole
// advance on its first byte and 0 on its continuation bytes; advances a caller
// passes in are added up over a character's bytes. Plain text output applies
// no kerning.
#pragma once

#include "FaceMap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat::gdi {

// tmPitchAndFamily bits. TMPF_FIXED_PITCH set means a variable-pitch face.
inline constexpr uint8_t TMPF_FIXED_PITCH = 0x01;
inline constexpr uint8_t TMPF_VECTOR = 0x02;
inline constexpr uint8_t TMPF_TRUETYPE = 0x04;

// The face name that selects the test font.
inline constexpr std::string_view kTestFaceName = "HV Test";

// What a caller asks for: the LOGFONT fields, the face name as UTF-8.
struct FontRequest {
    int32_t lfHeight = 0;     // < 0: character (em) height; > 0: cell height; 0: a default size
    int32_t lfWidth = 0;      // average character width; 0 keeps the face's proportions
    int32_t lfEscapement = 0; // tenths of a degree, counterclockwise: turns the baseline and the glyphs
    int32_t lfOrientation = 0;
    int32_t lfWeight = FW_DONTCARE;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = DEFAULT_QUALITY;
    uint8_t lfPitchAndFamily = 0;
    std::string faceName;

    bool operator==(const FontRequest&) const = default;
};

struct TextMetrics {
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmWeight = 0;
    int32_t tmOverhang = 0;
    int32_t tmDigitizedAspectX = 0;
    int32_t tmDigitizedAspectY = 0;
    uint8_t tmFirstChar = 0x1E;
    uint8_t tmLastChar = 0xFF;
    uint8_t tmDefaultChar = 0x1F;
    uint8_t tmBreakChar = 0x20;
    uint8_t tmItalic = 0;
    uint8_t tmUnderlined = 0;
    uint8_t tmStruckOut = 0;
    uint8_t tmPitchAndFamily = 0;
    uint8_t tmCharSet = 0;
};

// Where the underline and strike-out bars sit, in pixels from the baseline.
struct BarMetrics {
    int32_t underlineTop = 0; // rows below the baseline to the bar's first row
    int32_t underlineThickness = 1;
    int32_t strikeoutBottom = 0; // rows above the baseline to the bar's last row's bottom edge
    int32_t strikeoutThickness = 1;
};

// A drawn string as coverage: 0 (nothing) to 255 (covered). Pixel (x, y) of
// the mask lies at (left + x, top + y) from the reference point, the start of
// the baseline, with y growing downwards; the baseline runs along the top
// edge of the reference point's row.
struct TextMask {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool mono = false;             // only 0 and 255 occur (NONANTIALIASED_QUALITY and the test font)
    std::vector<uint8_t> coverage; // rows top-down, width bytes each
    int32_t endX = 0;              // the pen after the text, from the reference point
    int32_t endY = 0;

    uint8_t At(int32_t x, int32_t y) const { return coverage[size_t(y) * size_t(width) + size_t(x)]; }
};

// The device pixels a drawing can reach, in the coordinates its glyphs are
// placed in (right and bottom outside); a glyph's pixels beyond it need not
// be made. By default, every pixel.
struct PixelWindow {
    int64_t left = -(int64_t(1) << 40), top = -(int64_t(1) << 40);
    int64_t right = int64_t(1) << 40, bottom = int64_t(1) << 40;
};

// One glyph's pixels on the device, placed by the face that drew it. The
// pixels may be shared with the face's glyph cache.
struct GlyphImage {
    int32_t left = 0; // device position of column 0
    int32_t top = 0;  // device position of row 0
    int32_t width = 0;
    int32_t height = 0;
    std::shared_ptr<const std::vector<uint8_t>> coverage; // rows top-down, width bytes each

    const uint8_t* Row(int32_t y) const { return coverage->data() + size_t(y) * size_t(width); }
};

class Font {
public:
    virtual ~Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const FontRequest& Request() const { return request_; }
    const TextMetrics& Metrics() const { return metrics_; }
    const BarMetrics& Bars() const { return bars_; }
    // The family of the face that is actually used.
    const std::string& FaceName() const { return faceName_; }
    // The font file the face was read from; empty for the test font.
    const std::string& FilePath() const { return filePath_; }
    bool IsTestFont() const { return testFont_; }
    // The font file and face index that draw c: this face's when it has a
    // glyph for c, else the face that stands in for it; false when none does
    // (c then draws as this face's missing-glyph box) and for the test font.
    virtual bool GlyphFile(char32_t c, std::string& path, int& index) const {
        (void)c, (void)path, (void)index;
        return false;
    }

    // The hinted advance of one character, in pixels.
    int32_t CharWidth(char32_t c) const { return GlyphAdvance(c); }
    // Advances of the characters first..last into out[0..last-first]; false
    // when last < first.
    bool CharWidths(uint32_t first, uint32_t last, int32_t* out) const;
    // One advance per byte of text: a character's advance on its first byte,
    // 0 on its continuation bytes. A byte that starts no valid sequence is a
    // character of its own.
    std::vector<int32_t> Advances(std::string_view text) const;
    int32_t TextWidth(std::string_view text) const;
    // GetTextExtentPoint32: the advance width of the text and the cell height.
    void Extent(std::string_view text, int32_t& cx, int32_t& cy) const;

    // Draws text at the reference point along the escapement's baseline,
    // with the request's underline and strike-out. dx, when not empty, holds
    // one advance per byte (a continuation byte's value is added to its
    // character's). False, with out empty, when dx is shorter than the text
    // or the picture would be unreasonably large. Only the pixels inside
    // `window` (the mask's coordinates) are made; the mask holds no others.
    bool Render(std::string_view text, std::span<const int32_t> dx, TextMask& out,
                const PixelWindow& window = {}) const;

protected:
    Font(FontRequest request, bool testFont);

    virtual int32_t GlyphAdvance(char32_t c) const = 0;
    // Draws one glyph with its pen at the device point (penX, penY), turned by
    // the escapement; an empty image for a blank.
    // The glyph with its pen at (penX, penY); a face may leave out the pixels
    // outside `window`.
    virtual bool RasterGlyph(char32_t c, double penX, double penY, const PixelWindow& window,
                             GlyphImage& image) const = 0;
    virtual bool Mono() const = 0;

    // The baseline's direction on the device (y down) and the glyphs' up.
    double Cos() const { return cos_; }
    double Sin() const { return sin_; }

    FontRequest request_;
    TextMetrics metrics_;
    BarMetrics bars_;
    std::string faceName_;
    std::string filePath_;

private:
    bool FitsMask(int64_t lowest, int64_t highest) const;

    bool testFont_;
    double cos_ = 1;
    double sin_ = 0;
};

using FontPtr = std::shared_ptr<const Font>;

// The face for a request at a vertical resolution (dots per inch; it gives
// the default size and the digitized aspect). Equal requests share one
// object. A face that cannot be found or opened falls back to the test font,
// so a request always gets a font; FaceName() says which.
FontPtr ResolveFont(const FontRequest& request, int32_t dpiY);

// With the switch on every request gets the test font, whatever its face.
void SetTestFontForAllFaces(bool on);
bool TestFontForAllFaces();

// The em height in pixels a request asks for when its height is 0.
int32_t DefaultEmHeight(int32_t dpiY);

} // namespace plat::gdi
