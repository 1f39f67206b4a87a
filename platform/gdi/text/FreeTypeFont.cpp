// Faces from font files: fontconfig finds the file for a family, FreeType
// measures and draws. Sizes follow the platform's height rule (a negative
// height is the em, a positive one the cell, ascent plus descent, taken from
// the face's Windows ascent and descent); advances are the hinted ones;
// bold and italic are synthesised when the file found has neither.
#include "FaceMap.h"
#include "Faces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <platform/base/LastError.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plat::gdi {
namespace {

// FreeType's library object is shared by all faces; opening and closing
// faces takes this lock, everything else the face's own.
std::mutex& LibraryMutex() {
    static std::mutex mutex;
    return mutex;
}

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        return FT_Init_FreeType(&lib) == 0 ? lib : nullptr;
    }();
    return library;
}

struct FaceFile {
    std::string path;
    int index = 0;
};

// Whether one of the match's family names is `family` (names compared as
// the platform compares face names).
bool HasFamily(FcPattern* match, const std::string& family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (name != nullptr && SameFaceName(reinterpret_cast<const char*>(name), family))
            return true;
    return false;
}

// fontconfig does not check every allocation of its substitutions and its
// matcher: asked when memory is nearly gone, it reads through a null
// pointer. So it is asked only while a few megabytes can still be had, and
// a match fails as memory running out otherwise.
constexpr size_t kFontconfigHeadroom = 8u << 20;
void* volatile g_headroomProbe = nullptr;

bool FontconfigHasHeadroom() {
    g_headroomProbe = std::malloc(kFontconfigHeadroom);
    const bool ok = g_headroomProbe != nullptr;
    std::free(g_headroomProbe);
    g_headroomProbe = nullptr;
    if (!ok)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return ok;
}

// The request's family, weight, slant and scalability put into pattern, and
// fontconfig's substitutions made; false when memory ran out on the way, so
// that a half-made pattern never reaches the matcher.
bool FillPattern(FcPattern* pattern, const std::string& family, int32_t weight, bool italic) {
    const bool made =
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str())) == FcTrue &&
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight)) == FcTrue &&
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN) == FcTrue &&
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue) == FcTrue;
    return made && FcConfigSubstitute(nullptr, pattern, FcMatchPattern) == FcTrue;
}

// The pattern fontconfig is asked: the family with the weight and slant.
// With `exact`, a face of another family (fontconfig's substitute) is no
// match.
bool MatchFace(const std::string& family, int32_t weight, bool italic, bool exact, FaceFile& out) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!FontconfigHasHeadroom())
        return false;
    static const bool ready = FcInit() == FcTrue;
    if (!ready)
        return false;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return false;
    if (!FillPattern(pattern, family, weight, italic)) {
        FcPatternDestroy(pattern);
        return false;
    }
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return false;
    FcChar8* file = nullptr;
    int index = 0;
    const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr &&
                       (!exact || HasFamily(match, family));
    if (found) {
        out.path = reinterpret_cast<const char*>(file);
        out.index = FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
    }
    FcPatternDestroy(match);
    return found;
}

std::atomic<size_t> gFallbackSearches{0};

// A face of the family's weight and slant whose character set holds c; false
// when no installed face has it. Character set ranks above family in
// fontconfig's match, so the best match covers c whenever any face does.
bool MatchFallbackFace(const std::string& family, int32_t weight, bool italic, char32_t c, FaceFile& out) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    gFallbackSearches.fetch_add(1, std::memory_order_relaxed);
    if (!FontconfigHasHeadroom() || FcInit() != FcTrue)
        return false;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    if (pattern == nullptr || wanted == nullptr || FcCharSetAddChar(wanted, FcChar32(c)) != FcTrue) {
        if (pattern != nullptr)
            FcPatternDestroy(pattern);
        if (wanted != nullptr)
            FcCharSetDestroy(wanted);
        return false;
    }
    const bool filled = FcPatternAddCharSet(pattern, FC_CHARSET, wanted) == FcTrue &&
                        FillPattern(pattern, family, weight, italic);
    FcCharSetDestroy(wanted);
    if (!filled) {
        FcPatternDestroy(pattern);
        return false;
    }
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return false;
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    const bool found = FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
                       FcCharSetHasChar(has, FcChar32(c)) == FcTrue &&
                       FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr;
    if (found) {
        out.path = reinterpret_cast<const char*>(file);
        out.index = FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
    }
    FcPatternDestroy(match);
    return found;
}

// The family fontconfig is asked for: the table's, the request's own, or a
// generic one from the pitch and family when the request names none.
std::string FamilyFor(const FontRequest& request, const FaceMapping* row) {
    if (row != nullptr)
        return std::string(row->family);
    if (!request.faceName.empty())
        return request.faceName;
    return std::string(DefaultFamily(request.lfPitchAndFamily));
}

int32_t Round(double v) {
    return int32_t(std::lround(v));
}

// The face's own vertical numbers, in font units.
struct FaceUnits {
    double upem = 0;
    double winAscent = 0;
    double winDescent = 0;
    double avgWidth = 0;
    double strikeoutSize = 0;
    double strikeoutPosition = 0;
    int32_t weightClass = FW_NORMAL;
};

bool ReadUnits(FT_Face face, FaceUnits& u) {
    u.upem = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const bool haveOs2 = os2 != nullptr && os2->version != 0xFFFF;
    u.winAscent = haveOs2 ? os2->usWinAscent : face->ascender;
    u.winDescent = haveOs2 ? os2->usWinDescent : -face->descender;
    if (u.winAscent + u.winDescent <= 0) {
        u.winAscent = face->ascender;
        u.winDescent = -face->descender;
    }
    u.avgWidth = haveOs2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : u.upem / 2;
    u.strikeoutSize = haveOs2 && os2->yStrikeoutSize > 0 ? os2->yStrikeoutSize : face->underline_thickness;
    u.strikeoutPosition = haveOs2 && os2->yStrikeoutPosition > 0 ? os2->yStrikeoutPosition : u.upem * 0.26;
    u.weightClass = haveOs2 && os2->usWeightClass > 0
                        ? os2->usWeightClass
                        : ((face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL);
    return u.upem > 0 && u.winAscent + u.winDescent > 0;
}

// Faking the slant of an italic: x moves by this much of y.
constexpr double kObliqueShear = 0.2126;

class FreeTypeFont final : public Font {
public:
    explicit FreeTypeFont(const FontRequest& request) : Font(request, false) {
        for (auto& advance : ascii_)
            advance.store(-1, std::memory_order_relaxed);
    }

    ~FreeTypeFont() override {
        if (face_ != nullptr) {
            std::lock_guard lock(LibraryMutex());
            FT_Done_Face(face_);
        }
    }

    bool GlyphFile(char32_t c, std::string& path, int& index) const override {
        std::lock_guard lock(mutex_);
        const FreeTypeFont* face = FT_Get_Char_Index(face_, c) != 0 ? this : FallbackFor(c);
        if (face == nullptr)
            return false;
        path = face->filePath_;
        index = int(face->face_->face_index);
        return true;
    }

    bool Open(const FaceFile& file, const FaceMapping* row, const std::string& family, int32_t dpiY) {
        FaceUnits units;
        if (!OpenFace(file, units) || !SetSize(units, dpiY))
            return false;
        SetStyle(units);
        SetMetrics(units, row, dpiY);
        SetBars(units);
        faceName_ = face_->family_name != nullptr ? face_->family_name : file.path;
        filePath_ = file.path;
        family_ = family;
        findsFallbacks_ = true;
        return true;
    }

private:
    bool OpenFace(const FaceFile& file, FaceUnits& units) {
        {
            std::lock_guard lock(LibraryMutex());
            if (Library() == nullptr || FT_New_Face(Library(), file.path.c_str(), file.index, &face_) != 0) {
                face_ = nullptr;
                return false;
            }
        }
        return FT_IS_SCALABLE(face_) && ReadUnits(face_, units);
    }

    // A face that stands in for characters this one lacks: the same pixel
    // size and style, its own glyphs and advances; the line metrics stay
    // this face's.
    std::unique_ptr<FreeTypeFont> OpenFallback(const FaceFile& file) const {
        auto fallback = std::make_unique<FreeTypeFont>(request_);
        FaceUnits units;
        if (!fallback->OpenFace(file, units))
            return nullptr;
        fallback->emX_ = emX_, fallback->emY_ = emY_;
        if (FT_Set_Char_Size(fallback->face_, FT_F26Dot6(std::max(1L, std::lround(emX_ * 64))),
                             FT_F26Dot6(std::max(1L, std::lround(emY_ * 64))), 72, 72) != 0)
            return nullptr;
        fallback->SetStyle(units);
        fallback->faceName_ =
            fallback->face_->family_name != nullptr ? fallback->face_->family_name : file.path;
        fallback->filePath_ = file.path;
        return fallback;
    }

    // The face that draws c when this one has no glyph for it, or nullptr
    // (c then draws as this face's missing-glyph box). Each character is
    // looked up once; faces found are opened once. Called with mutex_ held.
    const FreeTypeFont* FallbackFor(char32_t c) const {
        if (!findsFallbacks_ || c == 0)
            return nullptr;
        if (auto known = fallbackOf_.find(c); known != fallbackOf_.end())
            return known->second;
        if (fallbackOf_.size() >= kMaxRemembered)
            fallbackOf_.clear();
        const FreeTypeFont* chosen = nullptr;
        FaceFile file;
        const int32_t weight = request_.lfWeight > 0 ? std::min(request_.lfWeight, 1000) : FW_NORMAL;
        if (MatchFallbackFace(family_, weight, request_.lfItalic != 0, c, file))
            chosen = OpenedFallback(file);
        if (chosen != nullptr && FT_Get_Char_Index(chosen->face_, c) == 0)
            chosen = nullptr;
        return fallbackOf_[c] = chosen;
    }

    const FreeTypeFont* OpenedFallback(const FaceFile& file) const {
        for (const auto& [key, face] : fallbacks_)
            if (key.path == file.path && key.index == file.index)
                return face.get();
        if (fallbacks_.size() >= kMaxFallbackFaces)
            return nullptr;
        fallbacks_.emplace_back(file, OpenFallback(file));
        return fallbacks_.back().second.get();
    }

    bool SetSize(const FaceUnits& u, int32_t dpiY) {
        const int32_t h = ClampedMagnitude(request_.lfHeight);
        if (request_.lfHeight < 0)
            emY_ = h;
        else if (request_.lfHeight > 0)
            emY_ = h * u.upem / (u.winAscent + u.winDescent);
        else
            emY_ = DefaultEmHeight(dpiY);
        const int32_t w = ClampedMagnitude(request_.lfWidth);
        emX_ = w > 0 ? w * u.upem / u.avgWidth : emY_;
        emY_ = std::clamp(emY_, 1.0 / 64, double(kMaxPixelSize));
        emX_ = std::clamp(emX_, 1.0 / 64, double(kMaxPixelSize));
        return FT_Set_Char_Size(face_, FT_F26Dot6(std::max(1L, std::lround(emX_ * 64))),
                                FT_F26Dot6(std::max(1L, std::lround(emY_ * 64))), 72, 72) == 0;
    }

    void SetStyle(const FaceUnits& u) {
        const int32_t weight = request_.lfWeight > 0 ? std::min(request_.lfWeight, 1000) : FW_NORMAL;
        if (weight >= 600 && u.weightClass < 600) {
            boldPx_ = std::max(1, Round(emY_ / 24));
            weight_ = weight;
        } else {
            weight_ = u.weightClass;
        }
        const bool faceItalic = (face_->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        oblique_ = request_.lfItalic && !faceItalic;
        italic_ = request_.lfItalic || faceItalic;
        mono_ = request_.lfQuality == NONANTIALIASED_QUALITY;
        // Glyphs are drawn upright with the slant, then turned with the
        // baseline (y up, as FreeType counts).
        const double k = oblique_ ? kObliqueShear : 0.0;
        const double c = Cos(), s = Sin();
        auto fixed = [](double v) { return FT_Fixed(std::lround(v * 65536.0)); };
        matrix_ = {fixed(c), fixed(c * k - s), fixed(s), fixed(s * k + c)};
        transformed_ = oblique_ || s != 0 || c != 1;
    }

    void SetMetrics(const FaceUnits& u, const FaceMapping* row, int32_t dpiY) {
        TextMetrics& m = metrics_;
        const double scaleY = emY_ / u.upem, scaleX = emX_ / u.upem;
        if (request_.lfHeight > 0) {
            const int32_t h = ClampedMagnitude(request_.lfHeight);
            m.tmAscent = Round(u.winAscent * h / (u.winAscent + u.winDescent));
            m.tmDescent = h - m.tmAscent;
        } else {
            m.tmAscent = Round(u.winAscent * scaleY);
            m.tmDescent = Round(u.winDescent * scaleY);
        }
        m.tmHeight = m.tmAscent + m.tmDescent;
        m.tmInternalLeading = std::max(0, m.tmHeight - Round(emY_));
        const double lineGap = double(face_->height) - (face_->ascender - face_->descender);
        const double extra = lineGap - ((u.winAscent + u.winDescent) - (face_->ascender - face_->descender));
        m.tmExternalLeading = std::max(0, Round(extra * scaleY));
        m.tmAveCharWidth = Round(u.avgWidth * scaleX) + boldPx_;
        m.tmMaxCharWidth = Round(face_->max_advance_width * scaleX) + boldPx_;
        m.tmWeight = weight_;
        m.tmDigitizedAspectX = m.tmDigitizedAspectY = dpiY;
        m.tmItalic = italic_ ? 255 : 0;
        m.tmUnderlined = request_.lfUnderline ? 255 : 0;
        m.tmStruckOut = request_.lfStrikeOut ? 255 : 0;
        const bool fixedPitch = FT_IS_FIXED_WIDTH(face_);
        const uint8_t family = row != nullptr
                                   ? row->pitchAndFamily
                                   : (fixedPitch ? FF_MODERN : uint8_t(request_.lfPitchAndFamily & 0xF0));
        m.tmPitchAndFamily =
            uint8_t((fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE | family);
        const uint8_t faceCharSet = row != nullptr ? row->faceCharSet : ANSI_CHARSET;
        m.tmCharSet = request_.lfCharSet == DEFAULT_CHARSET ? faceCharSet : request_.lfCharSet;
    }

    void SetBars(const FaceUnits& u) {
        const double scaleY = emY_ / u.upem;
        const int32_t thick = std::max(1, Round(face_->underline_thickness * scaleY));
        const double centre = -face_->underline_position * scaleY;
        const int32_t strike = std::max(1, Round(u.strikeoutSize * scaleY));
        bars_.underlineThickness = thick;
        bars_.underlineTop = std::max(0, Round(centre - thick / 2.0));
        bars_.strikeoutThickness = strike;
        bars_.strikeoutBottom = std::max(0, Round(u.strikeoutPosition * scaleY) - strike);
    }

    int32_t LoadAdvance(char32_t c) const {
        const FT_UInt glyph = FT_Get_Char_Index(face_, c);
        if (glyph == 0) {
            if (const FreeTypeFont* fallback = FallbackFor(c))
                return fallback->GlyphAdvance(c);
        }
        if (FT_Load_Glyph(face_, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0)
            return 0;
        return int32_t((face_->glyph->advance.x + 32) >> 6) + boldPx_;
    }

    int32_t GlyphAdvance(char32_t c) const override {
        if (c < ascii_.size()) {
            const int32_t known = ascii_[c].load(std::memory_order_relaxed);
            if (known >= 0)
                return known;
        }
        std::lock_guard lock(mutex_);
        if (c < ascii_.size()) {
            const int32_t advance = LoadAdvance(c);
            ascii_[c].store(advance, std::memory_order_relaxed);
            return advance;
        }
        if (auto found = others_.find(c); found != others_.end())
            return found->second;
        if (others_.size() >= kMaxRemembered)
            others_.clear();
        return others_[c] = LoadAdvance(c);
    }

    // The cached glyph is whole: the window is left to the compositing.
    bool RasterGlyph(char32_t c, double penX, double penY, const PixelWindow&,
                     GlyphImage& image) const override {
        image = {};
        const double baseX = std::floor(penX), baseY = std::floor(penY);
        // A pen on a whole pixel (every pen of a level or right-angled
        // baseline) draws the glyph the cache keeps.
        const bool whole = baseX == penX && baseY == penY;
        std::lock_guard lock(mutex_);
        if (whole) {
            if (auto found = glyphs_.find(c); found != glyphs_.end()) {
                image = found->second;
                image.left += int32_t(baseX), image.top += int32_t(baseY);
                return true;
            }
        }
        DrawGlyph(c, penX - baseX, penY - baseY, image);
        if (whole)
            Remember(c, image);
        image.left += int32_t(baseX), image.top += int32_t(baseY);
        return true;
    }

    // The glyph with its pen at (fx, fy) within pixel (0, 0); an empty image
    // for a glyph that does not load or draw.
    void DrawGlyph(char32_t c, double fx, double fy, GlyphImage& image) const {
        const FT_UInt glyph = FT_Get_Char_Index(face_, c);
        if (glyph == 0) {
            if (const FreeTypeFont* fallback = FallbackFor(c)) {
                fallback->RasterGlyph(c, fx, fy, PixelWindow{}, image);
                return;
            }
        }
        const FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono_ ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT);
        if (FT_Load_Glyph(face_, glyph, flags) != 0 || face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return;
        FT_Outline& outline = face_->glyph->outline;
        if (boldPx_ > 0) {
            FT_Outline_EmboldenXY(&outline, boldPx_ * 64, 0);
            FT_Outline_Translate(&outline, boldPx_ * 32, 0);
        }
        if (transformed_)
            FT_Outline_Transform(&outline, &matrix_);
        FT_Outline_Translate(&outline, std::lround(fx * 64), -std::lround(fy * 64));
        if (FT_Render_Glyph(face_->glyph, mono_ ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
            return;
        CopyBitmap(face_->glyph->bitmap, image);
        image.left = face_->glyph->bitmap_left;
        image.top = -face_->glyph->bitmap_top;
    }

    // Keeps a drawn glyph (placed from its pen) for the next time, within
    // bounds on the count and the bytes kept.
    void Remember(char32_t c, const GlyphImage& image) const {
        const size_t bytes = image.coverage ? image.coverage->size() : 0;
        if (bytes > kMaxCachedBytes / 16)
            return;
        if (glyphs_.size() >= kMaxCachedGlyphs || cachedBytes_ + bytes > kMaxCachedBytes) {
            glyphs_.clear();
            cachedBytes_ = 0;
        }
        glyphs_.emplace(c, image);
        cachedBytes_ += bytes;
    }

    static void CopyBitmap(const FT_Bitmap& bitmap, GlyphImage& image) {
        image.width = int32_t(bitmap.width);
        image.height = int32_t(bitmap.rows);
        if (image.width <= 0 || image.height <= 0) {
            image = {};
            return;
        }
        auto pixels = std::make_shared<std::vector<uint8_t>>(size_t(image.width) * size_t(image.height), 0);
        for (int32_t y = 0; y < image.height; ++y) {
            const unsigned char* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
            uint8_t* out = pixels->data() + size_t(y) * size_t(image.width);
            for (int32_t x = 0; x < image.width; ++x) {
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                else
                    out[x] = row[x];
            }
        }
        image.coverage = std::move(pixels);
    }

    bool Mono() const override { return mono_; }

    static constexpr size_t kMaxRemembered = 1 << 16;
    static constexpr size_t kMaxCachedGlyphs = 2048;
    static constexpr size_t kMaxCachedBytes = size_t(8) << 20;
    static constexpr size_t kMaxFallbackFaces = 16;

    FT_Face face_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::array<std::atomic<int32_t>, 128> ascii_;
    mutable std::unordered_map<char32_t, int32_t> others_;
    mutable std::unordered_map<char32_t, GlyphImage> glyphs_; // placed from a pen at (0, 0)
    mutable size_t cachedBytes_ = 0;
    double emX_ = 1;
    double emY_ = 1;
    int32_t boldPx_ = 0;
    int32_t weight_ = FW_NORMAL;
    bool oblique_ = false;
    bool italic_ = false;
    bool mono_ = false;
    bool transformed_ = false;
    FT_Matrix matrix_{};
    // Fallback faces belong to a main face only; they look for none of their own.
    bool findsFallbacks_ = false;
    std::string family_;
    mutable std::unordered_map<char32_t, const FreeTypeFont*> fallbackOf_;
    mutable std::vector<std::pair<FaceFile, std::unique_ptr<FreeTypeFont>>> fallbacks_;
};

} // namespace

size_t FallbackSearches() {
    return gFallbackSearches.load(std::memory_order_relaxed);
}

FontPtr MakeFreeTypeFont(const FontRequest& request, int32_t dpiY) {
    const FaceMapping* row = MapFace(request.faceName, request.lfCharSet);
    FaceFile file;
    const int32_t weight = request.lfWeight > 0 ? std::min(request.lfWeight, 1000) : FW_NORMAL;
    std::string family = FamilyFor(request, row);
    // A name no installed face carries takes the default face, not whatever
    // fontconfig would substitute on this machine.
    if (row == nullptr && !request.faceName.empty() &&
        !MatchFace(family, weight, request.lfItalic != 0, true, file))
        family = std::string(DefaultFamily(request.lfPitchAndFamily));
    if (file.path.empty() && !MatchFace(family, weight, request.lfItalic != 0, false, file))
        return nullptr;
    auto font = std::make_shared<FreeTypeFont>(request);
    if (!font->Open(file, row, family, dpiY))
        return nullptr;
    return font;
}

} // namespace plat::gdi

#if defined(__SANITIZE_ADDRESS__)
// fontconfig loses a few bytes while it parses its configuration files on
// FcInit; every program that draws text under the leak checker would report
// them. (The sanitizer runtime looks this hook up by name.)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
