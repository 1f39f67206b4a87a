/*
 * Turns font requests into shared Font objects and holds the measuring and drawing that the faces
 * have in common. ResolveFont looks in a cache under a mutex, then tries a FreeType face and falls
 * back on the test font. Render places the characters along the baseline, has the face raster each
 * one, adds the bars and passes the images to Composite. Widths and drawing decode UTF-8 the same
 * way, so per-byte advances from one fit the other.
 */
#include "FontEngine.h"

#include "Coverage.h"
#include "FaceMap.h"
#include "Faces.h"
#include "TextChars.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>
#include <unordered_map>

namespace plat::gdi {
namespace {

// Exact directions for the right angles, so a turned baseline stays on the
// pixel grid.
void Direction(int32_t escapement, double& c, double& s) {
    // The remainder keeps the sign in C++, so 3600 is added before the second one: -900 becomes
    // 2700.
    const int32_t tenths = ((escapement % 3600) + 3600) % 3600;
    // std::cos of a quarter turn is not exactly zero, and FitsMask compares with zero to tell a
    // slanted baseline from a straight one.
    switch (tenths) {
    case 0:
        c = 1, s = 0;
        return;
    case 900:
        c = 0, s = 1;
        return;
    case 1800:
        c = -1, s = 0;
        return;
    case 2700:
        c = 0, s = -1;
        return;
    default:
        const double a = tenths * std::numbers::pi / 1800.0;
        c = std::cos(a), s = std::sin(a);
    }
}

// Per-character offsets along the baseline: from the font, or from the
// caller's per-byte advances.
struct PlacedChar {
    char32_t code;
    int64_t offset;
};

// Sets end to the pen after the last character. When dx is given it must hold at least one entry
// per byte of text, which Render checks first.
std::vector<PlacedChar> PlaceChars(const Font& font, std::string_view text, std::span<const int32_t> dx,
                                   int64_t& end) {
    std::vector<PlacedChar> chars;
    int64_t pen = 0;
    for (size_t at = 0; at < text.size();) {
        const DecodedChar ch = DecodeUtf8(text, at);
        chars.push_back({ch.code, pen});
        if (dx.empty()) {
            pen += font.CharWidth(ch.code);
        } else {
            // A character moves the pen by the sum over its bytes: 12, 0, 0 for a three-byte one
            // moves it 12. Advances() fills its result in that form.
            for (uint32_t i = 0; i < ch.length; ++i)
                pen += dx[at + i];
        }
        at += ch.length;
    }
    end = pen;
    return chars;
}

struct CacheKey {
    FontRequest request;
    int32_t dpiY;
    bool test;
    bool operator==(const CacheKey&) const = default;
};

// Equality compares the whole key, so a request field left out of the hash costs collisions but
// cannot return the wrong font.
struct CacheKeyHash {
    size_t operator()(const CacheKey& k) const {
        const FontRequest& r = k.request;
        size_t h = std::hash<std::string>()(r.faceName);
        // The flags and small fields sit a byte apart in one value. The last value is the dpi
        // doubled plus the test flag: 96 gives 192 or 193.
        for (int64_t v :
             {int64_t(r.lfHeight), int64_t(r.lfWidth), int64_t(r.lfEscapement), int64_t(r.lfWeight),
              int64_t(r.lfItalic) | int64_t(r.lfUnderline) << 8 | int64_t(r.lfStrikeOut) << 16 |
                  int64_t(r.lfCharSet) << 24 | int64_t(r.lfQuality) << 32 | int64_t(r.lfPitchAndFamily) << 40,
              int64_t(k.dpiY) * 2 + k.test})
            h = h * 1000003u ^ std::hash<int64_t>()(v);
        return h;
    }
};

// Faces a program keeps asking for stay open; the cache forgets faces no one
// holds once it has this many.
constexpr size_t kCacheLimit = 256;

// Part of the cache key, so switching it does not return fonts cached under the other setting.
std::atomic<bool> g_testForAll{false};

struct FontCache {
    std::mutex mutex;
    std::unordered_map<CacheKey, FontPtr, CacheKeyHash> fonts;

    // Call with the mutex held. A count of one means that the cache is the sole owner, and
    // ResolveFont hands out cached fonts under that same mutex.
    void Trim() {
        std::erase_if(fonts, [](const auto& entry) { return entry.second.use_count() == 1; });
    }
};

// Never destroyed: faces may be released after static destructors have run.
FontCache& Cache() {
    static FontCache* cache = new FontCache;
    return *cache;
}

bool IsTestFace(std::string_view face) {
    return SameFaceName(face, kTestFaceName);
}

} // namespace

Font::Font(FontRequest request, bool testFont) : request_(std::move(request)), testFont_(testFont) {
    // Reads the member, because the parameter has been moved from by now.
    Direction(request_.lfEscapement, cos_, sin_);
}

bool Font::CharWidths(uint32_t first, uint32_t last, int32_t* out) const {
    if (last < first || out == nullptr)
        return false;
    // Ends by equality inside the loop: with last at UINT32_MAX, a test of c <= last would hold
    // for ever.
    for (uint32_t c = first;; ++c) {
        out[c - first] = GlyphAdvance(c);
        if (c == last)
            break;
    }
    return true;
}

// One entry per byte: a character's advance stands at its first byte and its other bytes stay 0.
std::vector<int32_t> Font::Advances(std::string_view text) const {
    std::vector<int32_t> advances(text.size(), 0);
    for (size_t at = 0; at < text.size();) {
        const DecodedChar ch = DecodeUtf8(text, at);
        advances[at] = GlyphAdvance(ch.code);
        at += ch.length;
    }
    return advances;
}

int32_t Font::TextWidth(std::string_view text) const {
    int64_t width = 0;
    for (size_t at = 0; at < text.size();) {
        const DecodedChar ch = DecodeUtf8(text, at);
        width += GlyphAdvance(ch.code);
        at += ch.length;
    }
    return int32_t(std::min<int64_t>(width, INT32_MAX));
}

// Measured along the baseline as if it were level; the escapement plays no part.
void Font::Extent(std::string_view text, int32_t& cx, int32_t& cy) const {
    cx = TextWidth(text);
    cy = metrics_.tmHeight;
}

bool Font::Render(std::string_view text, std::span<const int32_t> dx, TextMask& out,
                  const PixelWindow& window) const {
    out = {};
    out.mono = Mono();
    if (!dx.empty() && dx.size() < text.size())
        return false;
    int64_t end = 0;
    // Advances may be negative, so the range comes from all the offsets, not just the end: 0, 10,
    // -5 with end 3 spans -5 to 10.
    const std::vector<PlacedChar> chars = PlaceChars(*this, text, dx, end);
    // How far along the baseline the pen ranges, either way.
    int64_t lowest = std::min<int64_t>(0, end), highest = std::max<int64_t>(0, end);
    for (const PlacedChar& ch : chars)
        lowest = std::min(lowest, ch.offset), highest = std::max(highest, ch.offset);
    if (!FitsMask(lowest, highest))
        return false;
    // The baseline's direction and the glyphs' up direction on the device.
    const DevicePoint along{cos_, -sin_}, up{-sin_, -cos_};
    auto at = [&](double u, double v) { return DevicePoint{u * along.x + v * up.x, u * along.y + v * up.y}; };

    std::vector<GlyphImage> images;
    images.reserve(chars.size() + 2);
    for (const PlacedChar& ch : chars) {
        const DevicePoint pen = at(double(ch.offset), 0);
        GlyphImage image;
        if (!RasterGlyph(ch.code, pen.x, pen.y, window, image))
            return false;
        if (image.width > 0 && image.height > 0)
            images.push_back(std::move(image));
    }
    // Spans the text from its start to the final pen, between two heights above the baseline, and
    // turns with it. Without any advance the quad has no area and FillQuad leaves the image empty.
    auto bar = [&](double v0, double v1) {
        const double u1 = double(end);
        GlyphImage image;
        FillQuad({at(0, v0), at(u1, v0), at(u1, v1), at(0, v1)}, image, window);
        images.push_back(std::move(image));
    };
    // The underline is measured down from the baseline and the strike-out up: top 2 and thickness
    // 1 span -3 to -2.
    if (request_.lfUnderline)
        bar(-double(bars_.underlineTop + bars_.underlineThickness), -double(bars_.underlineTop));
    if (request_.lfStrikeOut)
        bar(double(bars_.strikeoutBottom), double(bars_.strikeoutBottom + bars_.strikeoutThickness));

    if (!Composite(images, out, window)) {
        out = {};
        return false;
    }
    // Relative to the start of the text: an end of 50 at 900 gives (0, -50).
    const DevicePoint pen = at(double(end), 0);
    out.endX = int32_t(std::lround(pen.x));
    out.endY = int32_t(std::lround(pen.y));
    return true;
}

bool Font::FitsMask(int64_t lowest, int64_t highest) const {
    // A bound on the picture before any glyph is drawn: the pen's range along
    // the baseline and the cell, with half a cell around them for glyphs
    // that reach out; squared when the baseline is slanted.
    constexpr int64_t kFarthest = int64_t(1) << 30;
    // Limits the range before any multiplying: a side near 2^31 squares to about 2^62, which still
    // fits 64 bits.
    if (lowest < -kFarthest || highest > kFarthest)
        return false;
    // For a cell 18 high the margin is 10 and across is 38; a pen range of 100 makes along 120, so
    // 4560 bytes level, or 158 squared, 24964, when slanted.
    const int64_t margin = metrics_.tmHeight / 2 + 1;
    const int64_t along = highest - lowest + 2 * margin, across = metrics_.tmHeight + 2 * margin;
    const int64_t side = along + across;
    const bool square = cos_ != 0 && sin_ != 0;
    return (square ? side * side : along * across) <= kMaxMaskBytes;
}

int32_t ClampedMagnitude(int32_t value) {
    // Widened before negating, since INT32_MIN has no positive counterpart in 32 bits.
    const int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    return int32_t(std::min<int64_t>(magnitude, kMaxPixelSize));
}

int32_t DefaultEmHeight(int32_t dpiY) {
    // Twelve points.
    return int32_t(std::max<int64_t>(1, (int64_t(dpiY) * 12 + 36) / 72));
}

FontPtr ResolveFont(const FontRequest& request, int32_t dpiY) {
    // Settled before the key is built, so a dpi of 0 and one of 96 share an entry.
    dpiY = std::clamp(dpiY <= 0 ? 96 : dpiY, 1, 100000);
    const bool test = g_testForAll.load() || IsTestFace(request.faceName);
    CacheKey key{request, dpiY, test};
    FontCache& cache = Cache();
    // Held while the font is made too, so threads asking for the same new font wait and then share
    // one.
    std::lock_guard lock(cache.mutex);
    if (auto found = cache.fonts.find(key); found != cache.fonts.end())
        return found->second;
    FontPtr font = test ? nullptr : MakeFreeTypeFont(request, dpiY);
    if (!font)
        font = MakeTestFont(request, dpiY);
    // Trimming frees nothing if all entries are in use. The new font is then returned without
    // being cached, and the next equal request makes another.
    if (cache.fonts.size() >= kCacheLimit)
        cache.Trim();
    if (cache.fonts.size() < kCacheLimit)
        cache.fonts.emplace(std::move(key), font);
    return font;
}

void SetTestFontForAllFaces(bool on) {
    g_testForAll.store(on);
}

bool TestFontForAllFaces() {
    return g_testForAll.load();
}

} // namespace plat::gdi
