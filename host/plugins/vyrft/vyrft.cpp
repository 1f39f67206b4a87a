// The FreeType font engine. Its fonts are the faces of the platform's
// face-mapping table under the names callers ask for, each style that has a
// file of its own, and "Symbol" in the Adobe symbol codes. Line metrics are
// the platform's text metrics of the face at one pixel per font unit, so the
// screen, exports and drawcore's measures agree; advances and glyph boxes
// are FreeType's in font units. Bitmaps are FreeType's mono rendering at a
// context's pixel size and rotation; outlines are flattened in font units.
#include "Outline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <drawcore/Fonts.h>
#include <platform/base/ModuleEntry.h>
#include <platform/base/StringTable.h>
#include <platform/gdi/FontFile.h>
#include <platform/gdi/Gdi.h>

namespace {

plat::ModuleHandle g_module;

constexpr const char* kSymbolFace = "Symbol";
constexpr const char* kSymbolFamily = "Standard Symbols PS";
// Line pieces per curve of a flattened outline, before it must shrink to fit.
constexpr int kCurveSteps = 8;
constexpr int32_t kMaxPixels = 4096;
constexpr uint8_t kDecorative = 0x50;

struct Style {
    int weight;
    bool italic;
};
constexpr Style kStyles[] = {{400, false}, {700, false}, {400, true}, {700, true}};

// A face that draws the characters a font lacks, as the platform's text
// picks it, so the advances given are those of the glyphs drawn.
struct FallbackFace {
    std::string file;
    int index = 0;
    FT_Face face = nullptr;   // unscaled: metrics and outlines
    FT_Face pixels = nullptr; // bitmaps
};

struct FontEntry {
    VyrFontRecord record{};
    std::string request; // the face name the platform resolves
    Style style{};
    std::string file;
    int faceIndex = 0;
    bool symbol = false;
    FT_Face face = nullptr;   // unscaled: metrics and outlines
    FT_Face pixels = nullptr; // the sizes of the bitmap contexts
    std::vector<uint8_t> metrics;
    std::map<int32_t, FallbackFace*> fallbackOf; // by character; nullptr: none
};

// A size of a font's bitmap face for one context key, shared by the
// contexts with that key; sizes are cheap beside opening a face.
struct SizedFace {
    FT_Face face = nullptr; // the font's, not owned
    FT_Size size = nullptr;
    FT_Matrix matrix{};
    int refs = 0;
    double ascentX = 0, ascentY = 0; // the cell top from the pen, pixels, y up
    FT_F26Dot6 emX = 64, emY = 64;   // the em size set
};

struct Context {
    uint32_t magic = 0x56435458;
    VyrContextKey key{};
    FontEntry* font = nullptr;
    SizedFace* sized = nullptr;
};

// The last bitmap rendered: callers ask for a glyph's size first and then
// for the glyph, and the second answer is a copy, not a second rendering.
struct LastBitmap {
    const void* context = nullptr;
    int32_t code = -1;
    std::vector<uint8_t> bytes;
};

struct Engine {
    FT_Library library = nullptr;
    LastBitmap last;
    bool open = false;
    std::vector<std::unique_ptr<FontEntry>> fonts;
    std::vector<std::unique_ptr<FallbackFace>> fallbacks;
    std::map<std::string, std::unique_ptr<SizedFace>> sized; // by key bytes
    std::vector<Context*> contexts;
};

Engine& E() {
    static Engine engine;
    return engine;
}

FontEntry* Font(int32_t id) {
    if (id < 0 || size_t(id) >= E().fonts.size())
        return nullptr;
    return E().fonts[size_t(id)].get();
}

// The symbol face is addressed by the Adobe symbol codes: a file of it must
// carry them as its own encoding. An OpenType file of the set may have that
// encoding table and leave it empty (its glyphs are reached by Unicode
// only), so the codes are tried on 'A', which is Alpha there.
bool SelectEncoding(FT_Face face, bool symbol) {
    if (!symbol)
        return FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
    return FT_Select_Charmap(face, FT_ENCODING_ADOBE_CUSTOM) == 0 && FT_Get_Char_Index(face, 0x41) != 0;
}

// Every installed file of a family, for the symbol face when the file the
// platform resolves it to lacks the symbol codes.
std::vector<std::string> FamilyFiles(const std::string& family) {
    std::vector<std::string> files;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* set = nullptr;
    if (pattern && objects &&
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str())))
        set = FcFontList(nullptr, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
            files.emplace_back(reinterpret_cast<const char*>(file));
    }
    if (set)
        FcFontSetDestroy(set);
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    std::sort(files.begin(), files.end());
    return files;
}

// Opens the face of a file whose family is `family`, trying each face of a
// collection.
FT_Face OpenFace(const std::string& file, const std::string& family, bool symbol, int& index) {
    FT_Face face = nullptr;
    for (int i = 0; i < 8; ++i) {
        if (FT_New_Face(E().library, file.c_str(), i, &face) != 0)
            return nullptr;
        const bool named = face->family_name && family == face->family_name;
        if ((named || i + 1 >= face->num_faces) && FT_IS_SCALABLE(face) && SelectEncoding(face, symbol)) {
            index = i;
            return face;
        }
        const long faces = face->num_faces;
        FT_Done_Face(face);
        face = nullptr;
        if (i + 1 >= faces)
            break;
    }
    return nullptr;
}

// The platform's resolution of a face and style: its file and metrics at
// one pixel per font unit.
struct Resolved {
    std::string file;
    plat::TEXTMETRIC tm{};
};

bool Resolve(const std::string& face, const Style& style, int32_t upem, Resolved& out) {
    plat::LOGFONT lf{};
    lf.lfHeight = -upem;
    lf.lfWeight = style.weight;
    lf.lfItalic = style.italic ? 1 : 0;
    lf.lfCharSet = plat::DEFAULT_CHARSET;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face.c_str());
    plat::HDC dc = plat::CreateCompatibleDC(nullptr);
    plat::HFONT font = plat::CreateFontIndirect(&lf);
    bool ok = dc && font;
    if (ok) {
        plat::HGDIOBJ old = plat::SelectObject(dc, font);
        out.file = plat::GetFontFile(dc);
        ok = !out.file.empty() && plat::GetTextMetrics(dc, &out.tm);
        plat::SelectObject(dc, old);
    }
    if (font)
        plat::DeleteObject(font);
    if (dc)
        plat::DeleteDC(dc);
    return ok;
}

int32_t Round(double v) {
    return int32_t(std::lround(v));
}

void FillMetrics(FontEntry& f, const plat::TEXTMETRIC& tm) {
    FT_Face face = f.face;
    VyrFontMetricsHeader h{};
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const bool haveOs2 = os2 && os2->version != 0xFFFF;
    const int32_t upem = face->units_per_EM;
    h.m[0] = upem;
    h.m[1] = tm.tmHeight;
    h.m[2] = tm.tmAscent;
    h.m[3] = tm.tmDescent;
    h.m[4] = tm.tmInternalLeading;
    h.m[5] = tm.tmExternalLeading;
    h.m[6] = tm.tmAveCharWidth;
    h.m[7] = tm.tmMaxCharWidth;
    h.m[10] = tm.tmWeight;
    h.m[11] = haveOs2 && os2->yStrikeoutSize > 0 ? os2->yStrikeoutSize
                                                 : std::max<int32_t>(1, face->underline_thickness);
    h.m[12] = haveOs2 && os2->yStrikeoutPosition > 0 ? os2->yStrikeoutPosition : Round(upem * 0.26);
    h.m[13] = std::max<int32_t>(1, face->underline_thickness);
    h.m[14] = face->underline_position != 0 ? face->underline_position : -Round(upem * 0.1);
    f.metrics.assign(VYR_METRICS_FIXED_BYTES, 0);
    std::memcpy(f.metrics.data(), &h, sizeof h);
    for (uint32_t code = 0; code < 256; ++code) {
        int32_t advance = 0;
        const FT_UInt glyph = FT_Get_Char_Index(face, code);
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0)
            advance = int32_t(face->glyph->metrics.horiAdvance);
        std::memcpy(f.metrics.data() + 68 + 4 * code, &advance, 4);
    }
}

uint16_t PitchAndFamily(FT_Face face, uint8_t family) {
    return uint16_t((FT_IS_FIXED_WIDTH(face) ? plat::FIXED_PITCH : plat::VARIABLE_PITCH) | (family & 0xF0));
}

// One font of the list, when the face resolves to a file not listed yet for
// that name.
void AddFont(const std::string& name, const std::string& family, uint8_t ffFamily, const Style& style,
             bool symbol, std::vector<std::string>& filesOfName) {
    Resolved probe;
    if (!Resolve(symbol ? family : name, style, 1000, probe))
        return;
    if (std::find(filesOfName.begin(), filesOfName.end(), probe.file) != filesOfName.end())
        return;
    auto f = std::make_unique<FontEntry>();
    f->file = probe.file;
    f->symbol = symbol;
    f->face = OpenFace(f->file, family, symbol, f->faceIndex);
    for (const std::string& file : symbol && !f->face ? FamilyFiles(family) : std::vector<std::string>{}) {
        f->face = OpenFace(file, family, symbol, f->faceIndex);
        if (f->face) {
            f->file = file;
            break;
        }
    }
    if (!f->face)
        return;
    const bool bold = (f->face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    const bool italic = (f->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    if (bold != (style.weight >= 600) || italic != style.italic) {
        FT_Done_Face(f->face);
        return;
    }
    filesOfName.push_back(probe.file);
    Resolved exact;
    if (!Resolve(symbol ? family : name, style, f->face->units_per_EM, exact)) {
        FT_Done_Face(f->face);
        return;
    }
    FillMetrics(*f, exact.tm);
    f->request = symbol ? family : name;
    f->style = style;
    VyrFontRecord& r = f->record;
    std::snprintf(r.face, sizeof r.face, "%s", symbol ? kSymbolFace : name.c_str());
    const int weightClass = std::clamp((exact.tm.tmWeight + 50) / 100, 1, 9);
    const uint16_t charset = symbol ? 2 : 1;
    // The symbol codes are the set's own, not characters a processor's text
    // could show.
    const uint16_t positioned = symbol ? 0 : VYR_POSITIONED_TEXT;
    r.attributes =
        uint16_t(weightClass | (italic ? VYR_ITALIC : 0) | (charset << 8) | positioned | VYR_BITMAPS);
    r.pitchAndFamily = PitchAndFamily(f->face, ffFamily);
    r.aspect = 1.0;
    r.fontId = uint16_t(E().fonts.size());
    E().fonts.push_back(std::move(f));
}

void BuildFontList() {
    const std::vector<plat::MappedFace> rows = plat::MappedFaces();
    std::vector<std::string> names;
    for (const plat::MappedFace& row : rows) {
        if (row.requested.empty())
            continue;
        names.push_back(row.requested);
        std::vector<std::string> files;
        for (const Style& s : kStyles)
            AddFont(row.requested, row.family, row.pitchAndFamily, s, false, files);
    }
    // The installed families that stand in for those names, under their own
    // names too: files written on this system name them ("Liberation Sans"),
    // and without them such a text would take another engine's font.
    for (const plat::MappedFace& row : rows) {
        if (row.family.empty() || std::find(names.begin(), names.end(), row.family) != names.end())
            continue;
        names.push_back(row.family);
        std::vector<std::string> files;
        for (const Style& s : kStyles)
            AddFont(row.family, row.family, row.pitchAndFamily, s, false, files);
    }
    std::vector<std::string> files;
    AddFont(kSymbolFace, kSymbolFamily, kDecorative, kStyles[0], true, files);
}

void CloseAll() {
    Engine& e = E();
    for (Context* c : e.contexts) {
        c->magic = 0;
        delete c;
    }
    e.contexts.clear();
    e.last.context = nullptr;
    for (auto& [key, s] : e.sized)
        if (s->size)
            FT_Done_Size(s->size);
    e.sized.clear();
    for (auto& f : e.fonts) {
        if (f->face)
            FT_Done_Face(f->face);
        if (f->pixels)
            FT_Done_Face(f->pixels);
    }
    e.fonts.clear();
    for (auto& fb : e.fallbacks) {
        if (fb->face)
            FT_Done_Face(fb->face);
        if (fb->pixels)
            FT_Done_Face(fb->pixels);
    }
    e.fallbacks.clear();
    if (e.library)
        FT_Done_FreeType(e.library);
    e.library = nullptr;
    e.open = false;
}

int32_t OpenEngine() {
    Engine& e = E();
    if (e.open)
        return 1;
    if (FT_Init_FreeType(&e.library) != 0) {
        e.library = nullptr;
        return 0;
    }
    try {
        BuildFontList();
    } catch (...) {
        CloseAll();
        return 0;
    }
    e.open = true;
    return 1;
}

int32_t CloseEngine() {
    CloseAll();
    return 1;
}

int32_t EnumFonts(void* buffer) {
    const auto& fonts = E().fonts;
    if (!buffer)
        return int32_t(fonts.size() * sizeof(VyrFontRecord));
    auto* out = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < fonts.size(); ++i)
        std::memcpy(out + i * sizeof(VyrFontRecord), &fonts[i]->record, sizeof(VyrFontRecord));
    return int32_t(fonts.size());
}

int32_t GetFontMetrics(int32_t id, void* buffer) {
    FontEntry* f = Font(id);
    if (!f)
        return 0;
    if (buffer)
        std::memcpy(buffer, f->metrics.data(), f->metrics.size());
    return int32_t(f->metrics.size());
}

constexpr size_t kMaxRemembered = 4096;

FT_Face OpenFile(const std::string& file, int index) {
    FT_Face face = nullptr;
    if (FT_New_Face(E().library, file.c_str(), index, &face) != 0)
        return nullptr;
    if (!FT_IS_SCALABLE(face) || !SelectEncoding(face, false)) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

// The face the platform draws `code` from when the font has no glyph for
// it, or nullptr (the font's missing-glyph box stands). Each character is
// asked for once per font; each face is opened once.
FallbackFace* FallbackFor(FontEntry& f, int32_t code) {
    if (f.symbol || code == 0 || FT_Get_Char_Index(f.face, FT_ULong(code)) != 0)
        return nullptr;
    if (auto known = f.fallbackOf.find(code); known != f.fallbackOf.end())
        return known->second;
    if (f.fallbackOf.size() >= kMaxRemembered)
        f.fallbackOf.clear();
    plat::LOGFONT lf{};
    lf.lfHeight = -int32_t(f.face->units_per_EM);
    lf.lfWeight = f.style.weight;
    lf.lfItalic = f.style.italic ? 1 : 0;
    lf.lfCharSet = plat::DEFAULT_CHARSET;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", f.request.c_str());
    std::string file;
    int index = 0;
    bool found = false;
    plat::HDC dc = plat::CreateCompatibleDC(nullptr);
    plat::HFONT font = plat::CreateFontIndirect(&lf);
    if (dc && font) {
        plat::HGDIOBJ old = plat::SelectObject(dc, font);
        found = plat::GetFontFileFor(dc, char32_t(code), file, index);
        plat::SelectObject(dc, old);
    }
    if (font)
        plat::DeleteObject(font);
    if (dc)
        plat::DeleteDC(dc);
    FallbackFace* chosen = nullptr;
    if (found && !(file == f.file && index == f.faceIndex)) {
        for (auto& fb : E().fallbacks)
            if (fb->file == file && fb->index == index)
                chosen = fb.get();
        if (!chosen) {
            auto fb = std::make_unique<FallbackFace>();
            fb->file = file;
            fb->index = index;
            fb->face = OpenFile(file, index);
            if (fb->face) {
                chosen = fb.get();
                E().fallbacks.push_back(std::move(fb));
            }
        }
        if (chosen && FT_Get_Char_Index(chosen->face, FT_ULong(code)) == 0)
            chosen = nullptr;
    }
    return f.fallbackOf[code] = chosen;
}

// Font units of a fallback face in those of the font it stands in for.
double UnitScale(const FontEntry& f, const FallbackFace& fb) {
    return double(f.face->units_per_EM) / std::max<double>(1, fb.face->units_per_EM);
}

int32_t GetGlyphMetrics(int32_t id, int32_t code, VyrGlyphMetrics* out) {
    FontEntry* f = Font(id);
    if (!f || !out || code < 0 || code > 0xFFFF)
        return 0;
    FallbackFace* fb = FallbackFor(*f, code);
    FT_Face face = fb ? fb->face : f->face;
    const double k = fb ? UnitScale(*f, *fb) : 1.0;
    const FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(code));
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0)
        return 0;
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    out->blackBoxWidth = uint32_t(std::max<int32_t>(0, Round(double(m.width) * k)));
    out->blackBoxHeight = uint32_t(std::max<int32_t>(0, Round(double(m.height) * k)));
    out->originX = Round(double(m.horiBearingX) * k);
    out->originY = Round(double(m.horiBearingY) * k);
    out->advance = Round(double(m.horiAdvance) * k);
    return 1;
}

std::string KeyBytes(const VyrContextKey& k) {
    return std::string(reinterpret_cast<const char*>(&k), sizeof k);
}

// The face sized and turned for a key; the cell's top is kept for placing
// bitmaps.
SizedFace* SizedFor(const VyrContextKey& key, FontEntry* f) {
    auto& slot = E().sized[KeyBytes(key)];
    if (slot)
        return slot.get();
    auto s = std::make_unique<SizedFace>();
    if (!f->pixels) {
        int index = 0;
        f->pixels = OpenFace(f->file, f->face->family_name ? f->face->family_name : "", f->symbol, index);
    }
    s->face = f->pixels;
    if (!s->face || FT_New_Size(s->face, &s->size) != 0 || FT_Activate_Size(s->size) != 0) {
        if (s->size)
            FT_Done_Size(s->size);
        E().sized.erase(KeyBytes(key));
        return nullptr;
    }
    const auto* h = reinterpret_cast<const VyrFontMetricsHeader*>(f->metrics.data());
    const double m0 = h->m[0], m1 = std::max(1, h->m[1]);
    const double emY = key.pixelHeight * m0 / m1, emX = key.pixelWidth * m0 / m1;
    s->emX = FT_F26Dot6(std::max(1L, std::lround(emX * 64)));
    s->emY = FT_F26Dot6(std::max(1L, std::lround(emY * 64)));
    FT_Set_Char_Size(s->face, s->emX, s->emY, 72, 72);
    const double a = key.rotation * M_PI / 1800.0;
    const double c = std::cos(a), sn = std::sin(a);
    s->matrix = {FT_Fixed(std::lround(c * 65536)), FT_Fixed(std::lround(-sn * 65536)),
                 FT_Fixed(std::lround(sn * 65536)), FT_Fixed(std::lround(c * 65536))};
    const double ascent = key.pixelHeight * h->m[2] / m1;
    s->ascentX = -ascent * sn;
    s->ascentY = ascent * c;
    slot = std::move(s);
    return slot.get();
}

VyrContext CreateContext(const VyrContextKey* key) {
    if (!key)
        return nullptr;
    FontEntry* f = Font(key->fontId);
    if (!f)
        return nullptr;
    try {
        auto c = std::make_unique<Context>();
        c->key = *key;
        c->font = f;
        if (key->pixelHeight > 0 && key->pixelHeight <= kMaxPixels && key->pixelWidth > 0 &&
            key->pixelWidth <= kMaxPixels) {
            c->sized = SizedFor(*key, f);
            if (c->sized)
                ++c->sized->refs;
        }
        E().contexts.push_back(c.get());
        return c.release();
    } catch (...) {
        return nullptr;
    }
}

Context* Live(VyrContext handle) {
    for (Context* c : E().contexts)
        if (c == handle && c->magic == 0x56435458)
            return c;
    return nullptr;
}

int32_t DestroyContext(VyrContext handle) {
    Context* c = Live(handle);
    if (!c)
        return 0;
    auto& list = E().contexts;
    list.erase(std::find(list.begin(), list.end(), c));
    if (E().last.context == c)
        E().last.context = nullptr;
    if (c->sized && --c->sized->refs == 0) {
        FT_Done_Size(c->sized->size);
        E().sized.erase(KeyBytes(c->key));
    }
    c->magic = 0;
    delete c;
    return 1;
}

bool DrawBitmap(Context* c, int32_t code, std::vector<uint8_t>& out);

uint32_t RenderBitmap(VyrContext handle, int32_t code, void* buffer) {
    Context* c = Live(handle);
    if (!c || !c->sized || code < 0 || code > 0xFFFF)
        return 0;
    LastBitmap& last = E().last;
    if (last.context != c || last.code != code) {
        last.context = nullptr;
        if (!DrawBitmap(c, code, last.bytes))
            return 0;
        last.context = c;
        last.code = code;
    }
    if (buffer)
        std::memcpy(buffer, last.bytes.data(), last.bytes.size());
    return VyrGlyphAnswer(uint32_t(last.bytes.size()));
}

// The glyph as a 1-bit bitmap with its header; false when it does not render
// or would not fit the answer's 16-bit size.
bool DrawBitmap(Context* c, int32_t code, std::vector<uint8_t>& out) {
    FT_Face face = c->sized->face;
    FallbackFace* fb = FallbackFor(*c->font, code);
    if (fb) {
        // The stand-in face at the font's em size and turn.
        if (!fb->pixels)
            fb->pixels = OpenFile(fb->file, fb->index);
        face = fb->pixels;
        if (!face || FT_Set_Char_Size(face, c->sized->emX, c->sized->emY, 72, 72) != 0)
            return false;
    } else {
        // The face's size and turn are those of the context asking.
        FT_Activate_Size(c->sized->size);
    }
    FT_Set_Transform(face, &c->sized->matrix, nullptr);
    const FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(code));
    if (FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
        return 0;
    const FT_Bitmap& b = face->glyph->bitmap;
    const uint32_t width = b.width, rows = b.rows;
    const uint32_t stride = ((width + 31) / 32) * 4;
    const uint64_t size = sizeof(VyrBitmapGlyphHeader) + uint64_t(stride) * rows;
    if (size > VYR_MAX_GLYPH_BYTES)
        return false;
    out.assign(size_t(size), 0);
    {
        VyrBitmapGlyphHeader h{};
        h.biSize = 40;
        h.biWidth = int32_t(width);
        h.biHeight = int32_t(rows);
        h.biPlanes = 1;
        h.biBitCount = 1;
        h.biSizeImage = stride * rows;
        h.biClrUsed = 2;
        h.colours[0] = 0x000000;
        h.colours[1] = 0xFFFFFF;
        h.offsetX = Round(face->glyph->bitmap_left - c->sized->ascentX);
        h.offsetY = Round(face->glyph->bitmap_top - c->sized->ascentY);
        std::memcpy(out.data(), &h, sizeof h);
        uint8_t* bits = out.data() + sizeof h;
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(bits + size_t(rows - 1 - y) * stride, b.buffer + ptrdiff_t(y) * b.pitch,
                        (width + 7) / 8);
    }
    return true;
}

uint32_t RenderOutline(VyrContext handle, int32_t code, void* buffer) {
    Context* c = Live(handle);
    if (!c || code < 0 || code > 0xFFFF)
        return 0;
    FallbackFace* fb = FallbackFor(*c->font, code);
    FT_Face face = fb ? fb->face : c->font->face;
    const FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(code));
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return 0;
    if (fb) {
        const FT_Fixed k = FT_Fixed(std::lround(UnitScale(*c->font, *fb) * 65536));
        const FT_Matrix scale{k, 0, 0, k};
        FT_Outline_Transform(&face->glyph->outline, &scale);
    }
    vyrft::FlatOutline flat;
    int steps = kCurveSteps;
    while (true) {
        if (!vyrft::Flatten(face->glyph->outline, steps, flat))
            return 0;
        if (vyrft::OutlineBytes(flat) <= VYR_MAX_GLYPH_BYTES && flat.counts.size() <= 0xFFFF)
            break;
        if (steps == 1)
            return 0;
        steps /= 2;
    }
    const uint32_t size = uint32_t(vyrft::OutlineBytes(flat));
    if (buffer)
        vyrft::WriteOutline(flat, static_cast<uint8_t*>(buffer));
    return VyrGlyphAnswer(size);
}

VyrFunctionTable MakeTable();

const plat::StringEntry kStrings[] = {
    {HVPLUGIN_FONT_ENGINE.descriptionId, "FreeType font engine"},
    {HVPLUGIN_FONT_ENGINE.shortNameId, "FreeType"},
};

int32_t QueryInfo(HvPluginInfo* info, VyrFunctionTable* table) {
    const VyrFunctionTable source = MakeTable();
    return HvPluginHandshake(info, table, &source, HVPLUGIN_FONT_ENGINE, {0, 0}, g_module);
}

VyrFunctionTable MakeTable() {
    VyrFunctionTable t{};
    t.OpenEngine = OpenEngine;
    t.CloseEngine = CloseEngine;
    t.QueryInfo = QueryInfo;
    t.EnumFonts = EnumFonts;
    t.GetFontMetrics = GetFontMetrics;
    t.GetGlyphMetrics = GetGlyphMetrics;
    t.CreateContext = CreateContext;
    t.DestroyContext = DestroyContext;
    t.RenderBitmap = RenderBitmap;
    t.RenderOutline = RenderOutline;
    return t;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t VYR_INFO(HvPluginInfo* info,
                                                                   VyrFunctionTable* table) {
    return QueryInfo(info, table);
}

HV_MODULE_ATTACH(module) {
    g_module = module;
    plat::RegisterStringTable(module, kStrings, std::size(kStrings));
    return true;
}

HV_MODULE_DETACH(module) {
    CloseAll();
    plat::UnregisterStringTable(module);
}
