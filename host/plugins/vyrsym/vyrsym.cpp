// The stroke symbol engine. Every glyph set file of the vector font folder
// is one font: set "<NAME>.SYM", face "HV <NAME>", codes from 32 in file
// order, strokes drawn as lines. "DEFAULT.SYM" is the simplex Roman set and
// comes first. The design height is the capital height, and the cell is as
// high, so a symbol of height h has capitals h high.
#include "JhfReader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

#include <drawcore/Fonts.h>
#include <platform/base/ModuleEntry.h>
#include <platform/base/StringTable.h>
#include <toolbase/CallerInstance.h>

namespace {

// Set when the module is attached; Notice and QueryInfo pass it on.
plat::ModuleHandle g_module;

constexpr const char* kDefaultFolder = "/usr/share/hershey-fonts";
constexpr const char* kFolderVariable = "HV_STROKE_FONT_DIR";
constexpr const char* kDefaultSetFile = "rowmans.jhf";
// 4 << 20 is 4194304 bytes; ReadSetFile checks it before loading a file into memory.
constexpr uintmax_t kMaxFileBytes = uintmax_t(4) << 20;
constexpr int32_t kFirstCode = 32;
// 9 - (-12) = 21 rows.
constexpr int32_t kDesignHeight = vyrsym::kBaseline - vyrsym::kCapTop;
constexpr uint32_t kContextMagic = 0x56435359;

// Held through unique_ptr, so its address stays the same when the list of sets grows and a Context
// can keep a plain pointer to it.
struct SetEntry {
    VyrFontRecord record{};
    std::string setName; // "<NAME>.SYM"
    std::vector<vyrsym::StrokeGlyph> glyphs;
    std::vector<uint8_t> metrics;
};

// The handle given to the caller. It borrows its set, so it must not outlive the list of sets.
struct Context {
    uint32_t magic = kContextMagic;
    SetEntry* set = nullptr;
};

// The position of a set in sets is its font id, so entries must not be reordered or removed
// singly. The contexts are owned here as plain pointers and deleted by DestroyContext or CloseAll.
struct Engine {
    bool open = false;
    std::vector<std::unique_ptr<SetEntry>> sets;
    std::vector<Context*> contexts;
};

Engine& E() {
    static Engine engine;
    return engine;
}

// A variable that is set but empty counts as not set.
std::string Folder() {
    const char* env = std::getenv(kFolderVariable);
    return env && *env ? env : kDefaultFolder;
}

// Reports in two steps: the first call announces the event, and only if the handler answers that
// it wants details does a second call carry the message and source position. Without a caller
// instance or handler the notice is dropped.
void Notice(const std::string& text) {
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    if (!caller || !caller->GetErrorFunc())
        return;
    _HVERRINFO info{};
    info.wFlags = 0x8004;
    info.wModuleID = 104;
    info.wEventID = 2;
    if (caller->GetErrorFunc()(&info) != HVERR_ANSWER_DETAILS)
        return;
    info.wFlags = 0x8004 | HVERR_DETAILS;
    info.hInstance = g_module;
    info.pszModule = "VYRSYM";
    info.pszSourceFile = __FILE__;
    info.nSourceLine = __LINE__;
    info.pszMessage = text.c_str();
    caller->GetErrorFunc()(&info);
}

// Code 32 is the first glyph of the file, so 'A' (65) is index 33. Codes below 32 or past the last
// glyph give null.
const vyrsym::StrokeGlyph* Glyph(const SetEntry& s, int32_t code) {
    if (code < kFirstCode || size_t(code - kFirstCode) >= s.glyphs.size())
        return nullptr;
    return &s.glyphs[size_t(code - kFirstCode)];
}

// Needs the glyphs in place, as it derives the average and widest advance from them. The block is
// the header followed by 256 four-byte advances from offset 68, so code 65 lies at 68 + 260 = 328.
// Codes without a glyph get advance 0.
void FillMetrics(SetEntry& s) {
    VyrFontMetricsHeader h{};
    int32_t sum = 0, widest = 0, n = 0;
    for (const auto& g : s.glyphs) {
        sum += g.right - g.left;
        widest = std::max(widest, g.right - g.left);
        ++n;
    }
    h.m[0] = kDesignHeight;
    h.m[1] = kDesignHeight;
    h.m[2] = kDesignHeight;
    h.m[6] = n ? sum / n : 0;
    h.m[7] = widest;
    h.m[10] = 400;
    h.m[11] = 1;
    h.m[12] = kDesignHeight / 2;
    h.m[13] = 1;
    h.m[14] = -3;
    s.metrics.assign(VYR_METRICS_FIXED_BYTES, 0);
    std::memcpy(s.metrics.data(), &h, sizeof h);
    for (int32_t code = 0; code < 256; ++code) {
        const vyrsym::StrokeGlyph* g = Glyph(s, code);
        const int32_t advance = g ? g->right - g->left : 0;
        std::memcpy(s.metrics.data() + 68 + 4 * code, &advance, 4);
    }
}

// A file that fails for whatever reason is reported and skipped, so one bad file does not keep the
// other sets from loading. The preset "unreadable" stands unless the size check or the reader
// replaces it.
bool ReadSetFile(const std::filesystem::path& file, std::vector<vyrsym::StrokeGlyph>& glyphs) {
    std::error_code ec;
    const uintmax_t bytes = std::filesystem::file_size(file, ec);
    std::string error = "unreadable";
    if (!ec && bytes <= kMaxFileBytes) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (in && vyrsym::ReadJhf(text.str(), glyphs, error))
            return true;
    } else if (!ec) {
        error = "too large";
    }
    Notice("Stroke font file skipped (" + error + "): " + file.string());
    return false;
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void AddSet(const std::string& name, std::vector<vyrsym::StrokeGlyph> glyphs) {
    auto s = std::make_unique<SetEntry>();
    s->setName = name + ".SYM";
    s->glyphs = std::move(glyphs);
    VyrFontRecord& r = s->record;
    std::snprintf(r.face, sizeof r.face, "HV %s", name.c_str());
    r.attributes = uint16_t(4 | (2 << 8) | VYR_STROKES);
    r.pitchAndFamily = 0x52;
    r.aspect = 1.0;
    // Taken before the entry is appended, so the id equals the index that Set uses.
    r.fontId = uint16_t(E().sets.size());
    std::snprintf(reinterpret_cast<char*>(r.engineData), sizeof r.engineData, "%s", s->setName.c_str());
    FillMetrics(*s);
    E().sets.push_back(std::move(s));
}

void BuildSets() {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception; the engine then opens with no fonts.
    for (const auto& entry : fs::directory_iterator(Folder(), ec)) {
        const std::string ext = Upper(entry.path().extension().string());
        // With at most 14 characters in the stem, "HV " and the name need up to 18 bytes with the
        // terminator, and the name with ".SYM" up to 19.
        if (ext == ".JHF" && entry.path().stem().string().size() <= 14)
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps the font ids the same from run to run for the
    // same files.
    std::sort(files.begin(), files.end());
    std::vector<vyrsym::StrokeGlyph> glyphs;
    // The default set goes in first to get id 0. The second loop does not leave its file out, so
    // it also appears as ROWMANS.SYM. Both loops can share the glyph list because the reader
    // clears it and AddSet takes a copy.
    for (const auto& f : files)
        if (strcasecmp(f.filename().c_str(), kDefaultSetFile) == 0 && ReadSetFile(f, glyphs))
            AddSet("DEFAULT", glyphs);
    for (const auto& f : files)
        if (ReadSetFile(f, glyphs))
            AddSet(Upper(f.stem().string()), glyphs);
}

// Contexts go before the sets they point into. Every handle still held by a caller becomes
// invalid. Calling it with nothing open does no harm, which CloseEngine, a failed OpenEngine and
// the module detach rely on.
void CloseAll() {
    for (Context* c : E().contexts) {
        c->magic = 0;
        delete c;
    }
    E().contexts.clear();
    E().sets.clear();
    E().open = false;
}

SetEntry* Set(int32_t id) {
    if (id < 0 || size_t(id) >= E().sets.size())
        return nullptr;
    return E().sets[size_t(id)].get();
}

int32_t OpenEngine() {
    // Opens are not counted: a second open changes nothing, and a single CloseEngine ends them
    // all.
    if (E().open)
        return 1;
    // Reading the folder can throw; the exception is turned into a 0 for the caller, and sets
    // already built are dropped.
    try {
        BuildSets();
    } catch (...) {
        CloseAll();
        return 0;
    }
    E().open = true;
    return 1;
}

int32_t CloseEngine() {
    CloseAll();
    return 1;
}

// Called first with null to learn the bytes needed, then with a buffer of that size; the second
// answer is the number of records.
int32_t EnumFonts(void* buffer) {
    const auto& sets = E().sets;
    if (!buffer)
        return int32_t(sets.size() * sizeof(VyrFontRecord));
    for (size_t i = 0; i < sets.size(); ++i)
        std::memcpy(static_cast<uint8_t*>(buffer) + i * sizeof(VyrFontRecord), &sets[i]->record,
                    sizeof(VyrFontRecord));
    return int32_t(sets.size());
}

// Returns the size with or without a buffer, and 0 for an unknown id.
int32_t GetFontMetrics(int32_t id, void* buffer) {
    SetEntry* s = Set(id);
    if (!s)
        return 0;
    if (buffer)
        std::memcpy(buffer, s->metrics.data(), s->metrics.size());
    return int32_t(s->metrics.size());
}

// The glyph's points in font units: x from the pen, y up from the baseline.
int32_t UnitX(const vyrsym::StrokeGlyph& g, int x) {
    return x - g.left;
}
int32_t UnitY(int y) {
    // Flips the axis: the cap line -12 becomes 21 and the baseline 9 becomes 0.
    return vyrsym::kBaseline - y;
}

// An unknown font or null out gives 0, but a code without a glyph succeeds with all values zero.
// For the pairs MW RF RT, a lift, RY QZ, x runs from 4 to 5 and y from 1 to 21: the box is 1 by
// 20, the origin (4, 21) and the advance 10.
int32_t GetGlyphMetrics(int32_t id, int32_t code, VyrGlyphMetrics* out) {
    SetEntry* s = Set(id);
    const vyrsym::StrokeGlyph* g = s ? Glyph(*s, code) : nullptr;
    if (!out || !s)
        return 0;
    *out = {};
    if (!g)
        return 1;
    // The first point sets the bounds; starting from 0 would stretch the box to the origin. A
    // glyph without strokes keeps an empty box but still has its advance.
    bool any = false;
    int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (const auto& stroke : g->strokes)
        for (const auto& p : stroke) {
            const int32_t x = UnitX(*g, p.x), y = UnitY(p.y);
            x0 = any ? std::min(x0, x) : x, x1 = any ? std::max(x1, x) : x;
            y0 = any ? std::min(y0, y) : y, y1 = any ? std::max(y1, y) : y;
            any = true;
        }
    out->blackBoxWidth = uint32_t(x1 - x0);
    out->blackBoxHeight = uint32_t(y1 - y0);
    out->originX = x0;
    out->originY = y1;
    out->advance = g->right - g->left;
    return 1;
}

VyrContext CreateContext(const VyrContextKey* key) {
    if (!key || !Set(key->fontId))
        return nullptr;
    try {
        auto* c = new Context;
        c->set = Set(key->fontId);
        E().contexts.push_back(c);
        return c;
    } catch (...) {
        return nullptr;
    }
}

// Looks the handle up in the list and reads the magic only through the list's own pointer, so a
// handle already destroyed is not dereferenced.
Context* Live(VyrContext handle) {
    for (Context* c : E().contexts)
        if (c == handle && c->magic == kContextMagic)
            return c;
    return nullptr;
}

int32_t DestroyContext(VyrContext handle) {
    Context* c = Live(handle);
    if (!c)
        return 0;
    auto& list = E().contexts;
    // Live has just found c in this list, so find cannot return the end.
    list.erase(std::find(list.begin(), list.end(), c));
    c->magic = 0;
    delete c;
    return 1;
}

uint32_t RenderBitmap(VyrContext, int32_t, void*) {
    return 0;
}

// Stroke layout: a 16-bit stroke count, then per stroke a 32-bit point
// count, 4 reserved bytes and the points as doubles.
uint32_t RenderOutline(VyrContext handle, int32_t code, void* buffer) {
    Context* c = Live(handle);
    const vyrsym::StrokeGlyph* g = c ? Glyph(*c->set, code) : nullptr;
    if (!g)
        return 0;
    // Summed in 64 bits so that the limit below is tested on the true size. A glyph with no
    // strokes still takes 2 bytes, which sets it apart from the 0 for a missing one.
    uint64_t size = 2;
    for (const auto& stroke : g->strokes)
        size += 8 + 16 * uint64_t(stroke.size());
    // The stroke count is written as 16 bits, so more than 65535 strokes could not be stored.
    if (size > VYR_MAX_GLYPH_BYTES || g->strokes.size() > 0xFFFF)
        return 0;
    if (buffer) {
        auto* out = static_cast<uint8_t*>(buffer);
        const uint16_t k = uint16_t(g->strokes.size());
        // After the two-byte count the later fields are not aligned for their types, the first
        // point starting at offset 10, so everything is written with memcpy.
        std::memcpy(out, &k, 2);
        out += 2;
        for (const auto& stroke : g->strokes) {
            const uint32_t n = uint32_t(stroke.size());
            std::memcpy(out, &n, 4);
            std::memset(out + 4, 0, 4);
            out += 8;
            for (const auto& p : stroke) {
                const double xy[2] = {double(UnitX(*g, p.x)), double(UnitY(p.y))};
                std::memcpy(out, xy, 16);
                out += 16;
            }
        }
    }
    return VyrGlyphAnswer(uint32_t(size));
}

// Ignores case and returns the first match, so the default set added first wins over a file that
// is itself named default.jhf.
int32_t FindFontByName(const char* name) {
    if (!name)
        return 0xFFFF;
    for (const auto& s : E().sets)
        if (strcasecmp(s->setName.c_str(), name) == 0)
            return s->record.fontId;
    return 0xFFFF;
}

// Declared ahead because QueryInfo calls it while the table it builds holds QueryInfo.
VyrFunctionTable MakeTable();

const plat::StringEntry kStrings[] = {
    {HVPLUGIN_FONT_ENGINE.descriptionId, "Stroke symbol engine"},
    {HVPLUGIN_FONT_ENGINE.shortNameId, "Symbols"},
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
    t.FindFontByName = FindFontByName;
    return t;
}

} // namespace

// The entry point a host looks up by name in the library; C linkage keeps the name unmangled and
// the visibility attribute keeps it exported.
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
    // Frees sets and contexts when the host unloads the module without closing the engine; after a
    // CloseEngine the lists are already empty.
    CloseAll();
    plat::UnregisterStringTable(module);
}
