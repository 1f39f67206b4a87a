// The test font: every size and position a fixed fraction of the em, box
// glyphs, no font files. Its numbers, for an em of e pixels (a negative
// height -e, or a positive cell height h with e = round(4h/5)):
//   ascent e, descent round(e/4) (h - e for a cell height), so the internal
//   leading is the descent and there is no external leading;
//   narrow characters advance round(e/2) (or the requested width), East Asian
//   wide ones twice that;
//   a glyph is a filled box round(7e/10) high standing on the baseline, one
//   pixel in from each side of its advance (when that leaves it wider than
//   two pixels); blanks draw nothing;
//   the underline starts descent/2 rows below the baseline, the strike-out
//   ends round(3e/10) above it, both max(1, e/16) thick.
// Weight and italic are reported but drawn no differently.
#include "Coverage.h"
#include "FaceMap.h"
#include "Faces.h"
#include "TextChars.h"

#include <algorithm>

namespace plat::gdi {
namespace {

bool IsBlank(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0xA0 || c == 0x3000;
}

class TestFont final : public Font {
public:
    TestFont(const FontRequest& request, int32_t dpiY) : Font(request, true) {
        faceName_ = std::string(kTestFaceName);
        SetSizes(dpiY);
        SetMetrics(dpiY);
    }

private:
    void SetSizes(int32_t dpiY) {
        const int32_t h = ClampedMagnitude(request_.lfHeight);
        if (request_.lfHeight > 0) {
            em_ = std::max(1, (h * 4 + 2) / 5);
            descent_ = h - em_;
        } else {
            em_ = request_.lfHeight < 0 ? std::max(1, h) : DefaultEmHeight(dpiY);
            descent_ = (em_ + 2) / 4;
        }
        const int32_t width = ClampedMagnitude(request_.lfWidth);
        narrow_ = width > 0 ? width : std::max(1, (em_ + 1) / 2);
        box_ = std::max(1, (em_ * 7 + 5) / 10);
    }

    void SetMetrics(int32_t dpiY) {
        TextMetrics& m = metrics_;
        m.tmAscent = em_;
        m.tmDescent = descent_;
        m.tmHeight = em_ + descent_;
        m.tmInternalLeading = descent_;
        m.tmAveCharWidth = narrow_;
        m.tmMaxCharWidth = 2 * narrow_;
        m.tmWeight = request_.lfWeight > 0 ? std::min(request_.lfWeight, 1000) : FW_NORMAL;
        m.tmDigitizedAspectX = m.tmDigitizedAspectY = dpiY;
        m.tmItalic = request_.lfItalic ? 255 : 0;
        m.tmUnderlined = request_.lfUnderline ? 255 : 0;
        m.tmStruckOut = request_.lfStrikeOut ? 255 : 0;
        m.tmPitchAndFamily =
            TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE | (request_.lfPitchAndFamily & 0xF0);
        m.tmCharSet = request_.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : request_.lfCharSet;
        const int32_t thickness = std::max(1, em_ / 16);
        bars_ = {descent_ / 2, thickness, (em_ * 3 + 5) / 10, thickness};
    }

    int32_t GlyphAdvance(char32_t c) const override { return IsWideChar(c) ? 2 * narrow_ : narrow_; }

    bool RasterGlyph(char32_t c, double penX, double penY, const PixelWindow& window,
                     GlyphImage& image) const override {
        image = {};
        if (IsBlank(c))
            return true;
        const int32_t advance = GlyphAdvance(c);
        const double inset = advance > 3 ? 1 : 0;
        const double u0 = inset, u1 = advance - inset, v1 = box_;
        const DevicePoint along{Cos(), -Sin()}, up{-Sin(), -Cos()};
        auto at = [&](double u, double v) {
            return DevicePoint{penX + u * along.x + v * up.x, penY + u * along.y + v * up.y};
        };
        FillQuad({at(u0, 0), at(u1, 0), at(u1, v1), at(u0, v1)}, image, window);
        return true;
    }

    bool Mono() const override { return true; }

    int32_t em_ = 1;
    int32_t descent_ = 0;
    int32_t narrow_ = 1;
    int32_t box_ = 1;
};

} // namespace

FontPtr MakeTestFont(const FontRequest& request, int32_t dpiY) {
    return std::make_shared<TestFont>(request, dpiY);
}

} // namespace plat::gdi
