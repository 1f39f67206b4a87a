// A font engine for drawcore's tests: one font, "Test Box", whose glyphs are
// rectangles of known boxes, an 8 x 8 bitmap for every glyph, and a count of
// the glyphs it rendered into a buffer. The host profile's section
// "Options,VYRTEST" can make it refuse to open (Refuse=1) or answer sizes
// larger than what it writes (Oversize=1).
#include <cstdint>
#include <cstring>
#include <iterator>

#include <drawcore/Fonts.h>
#include <platform/base/ModuleEntry.h>
#include <platform/base/Profile.h>
#include <platform/base/StringTable.h>
#include <toolbase/CallerInstance.h>

namespace {

// Offers a small fixed font through the plug-in handshake: VYR_INFO hands the caller's info and
// table to QueryInfo, which passes on the functions gathered by MakeTable. Metrics and outlines
// both take a glyph's size from Box, so they agree, while the bitmap is the same for every code. A
// null buffer asks for a size, a real one for the data. The module attach hook must run first
// because it sets the module handle used in the handshake, and OpenEngine sets the switch behind
// the oversized answers.
plat::ModuleHandle g_module;
int g_renders = 0;
bool g_oversize = false;
int g_contexts = 0;

int Option(const char* key) {
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    if (!caller || !caller->GetProfilePtr())
        return 0;
    return static_cast<int>(plat::GetPrivateProfileInt("Options,VYRTEST", key, 0, caller->GetProfilePtr()));
}

// Glyph boxes: 'B' is 200 x 100, every other code 500 x 700, all from the pen.
void Box(int32_t code, int32_t& w, int32_t& h) {
    w = code == 'B' ? 200 : 500;
    h = code == 'B' ? 100 : 700;
}

int32_t OpenEngine() {
    // Read before the refusal is decided and kept until the next OpenEngine, so a later change to
    // the profile does not reach an engine already open.
    g_oversize = Option("Oversize") != 0;
    return Option("Refuse") ? 0 : 1;
}
int32_t CloseEngine() {
    return 1;
}

// A null buffer gets the byte size of one record. A real one is filled with the record and gets
// the count, 1, or 1000 with Oversize although still only one record is written.
int32_t EnumFonts(void* buffer) {
    if (!buffer)
        return sizeof(VyrFontRecord);
    VyrFontRecord r{};
    std::strcpy(r.face, "Test Box");
    r.attributes = 4 | (1 << 8) | VYR_BITMAPS | VYR_POSITIONED_TEXT;
    r.pitchAndFamily = 0x22;
    r.aspect = 1.0;
    std::memcpy(buffer, &r, sizeof r);
    return g_oversize ? 1000 : 1;
}

int32_t GetFontMetrics(int32_t id, void* buffer) {
    if (id != 0)
        return 0;
    if (buffer) {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        std::memset(out, 0, VYR_METRICS_FIXED_BYTES);
        VyrFontMetricsHeader h{};
        const int32_t m[15] = {1000, 1200, 1000, 200, 200, 0, 600, 600, 0, 0, 400, 50, 300, 50, -100};
        std::memcpy(h.m, m, sizeof m);
        std::memcpy(out, &h, sizeof h);
        // The 256 advances of 4 bytes start at byte 68, so the last one ends at 68 + 1024 = 1092.
        for (int c = 0; c < 256; ++c) {
            const int32_t advance = 600;
            std::memcpy(out + 68 + 4 * c, &advance, 4);
        }
    }
    // An oversized answer claims extra entries it never writes.
    return static_cast<int32_t>(VYR_METRICS_FIXED_BYTES) + (g_oversize ? 8 * 4000 : 0);
}

// The last value is the advance and has to match the 600 in GetFontMetrics. 'B' gives 200, 100, 0,
// 100, 600.
int32_t GetGlyphMetrics(int32_t id, int32_t code, VyrGlyphMetrics* out) {
    if (id != 0 || !out)
        return 0;
    int32_t w, h;
    Box(code, w, h);
    *out = {uint32_t(w), uint32_t(h), 0, h, 600};
    return 1;
}

VyrContext CreateContext(const VyrContextKey* key) {
    if (!key)
        return nullptr;
    ++g_contexts;
    // Contexts carry no state, so the counter's address serves as a handle that is never null.
    return &g_contexts;
}
int32_t DestroyContext(VyrContext) {
    --g_contexts;
    return 1;
}

uint32_t RenderBitmap(VyrContext, int32_t, void* buffer) {
    // A row of 8 one-bit pixels needs 1 byte but is padded to 4, so the 8 rows take 32 bytes after
    // the header.
    const uint32_t size = sizeof(VyrBitmapGlyphHeader) + 8 * 4;
    if (buffer) {
        ++g_renders;
        VyrBitmapGlyphHeader h{};
        h.biSize = 40;
        h.biWidth = 8;
        h.biHeight = 8;
        h.biPlanes = 1;
        h.biBitCount = 1;
        h.colours[1] = 0xFFFFFF;
        h.offsetX = 1;
        h.offsetY = -2;
        std::memcpy(buffer, &h, sizeof h);
        std::memset(static_cast<uint8_t*>(buffer) + sizeof h, 0xFF, 32);
    }
    return VyrGlyphAnswer(size);
}

uint32_t RenderOutline(VyrContext, int32_t code, void* buffer) {
    // A 2-byte contour count, a 4-byte vertex count and four x,y pairs of doubles make 70 bytes.
    const uint32_t size = 2 + 4 + 4 * 16;
    if (buffer) {
        ++g_renders;
        int32_t w, h;
        Box(code, w, h);
        uint8_t* out = static_cast<uint8_t*>(buffer);
        const uint16_t k = 1;
        const uint32_t n = 4;
        const double points[8] = {0, 0, double(w), 0, double(w), double(h), 0, double(h)};
        // The vertex count lands at offset 2 and the doubles at offset 6, which suits the
        // alignment of neither type, hence the byte copies.
        std::memcpy(out, &k, 2);
        std::memcpy(out + 2, &n, 4);
        std::memcpy(out + 6, points, sizeof points);
    }
    return VyrGlyphAnswer(size);
}

// Declared ahead because QueryInfo needs the table and the table holds QueryInfo.
VyrFunctionTable MakeTable();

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

const plat::StringEntry kStrings[] = {
    {HVPLUGIN_FONT_ENGINE.descriptionId, "Test font engine"},
    {HVPLUGIN_FONT_ENGINE.shortNameId, "Test"},
};

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t VYR_INFO(HvPluginInfo* info,
                                                                   VyrFunctionTable* table) {
    return QueryInfo(info, table);
}

// How many glyphs the engine rendered into a buffer since it was loaded.
extern "C" __attribute__((visibility("default"))) int VyrTestRenders() {
    return g_renders;
}

HV_MODULE_ATTACH(module) {
    g_module = module;
    g_renders = 0;
    plat::RegisterStringTable(module, kStrings, std::size(kStrings));
    return true;
}

HV_MODULE_DETACH(module) {
    plat::UnregisterStringTable(module);
}
