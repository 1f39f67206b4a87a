// The type manager: the glyph-cache library and the font engines named in
// the host's profile, the font table they fill, the choice of a font for a
// request, font metrics, font contexts and glyph images through the caches.
#include "Internal.h"
#include "TextState.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include <platform/base/Library.h>
#include <platform/base/Profile.h>
#include <platform/base/StringTable.h>
#include <platform/base/Text.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/FileUtil.h>

namespace drawcore {

namespace {

constexpr int16_t kCacheHostVersion = 3;
constexpr int16_t kEngineHostVersion = 5;
// Longest engine file name kept, without its terminator. LoadEngines reads the profile value into
// a buffer of this size plus one, the same size as EngineRecord::file, so the whole array can be
// copied across.
constexpr size_t kEngineFileChars = 79;
constexpr size_t kGlyphMetricsPerFont = 1 << 16;

// One engine library. The record has no destructor, so copies are plain and the module is released
// by hand, in FreeEngineLibraries or on LoadEngine's failure path. The pointers in table lead into
// module and must not be called once it is freed.
struct EngineRecord {
    char path[256];
    char file[kEngineFileChars + 1]; // as the profile lists it
    plat::ModuleHandle module;
    VyrFunctionTable table;
};

// State shared by the whole file. A font index is a position in fonts, and glyphMetrics runs
// parallel to it with one map per font. Each font record holds a position in engines, so engines
// must not be reordered or shortened while fonts is filled. contexts heads a doubly linked list of
// the open font contexts.
struct TypeManager {
    HvcCache outlineCache = nullptr;
    HvcCache bitmapCache = nullptr;
    plat::ModuleHandle cacheModule = nullptr;
    HvcFunctionTable cache{};
    std::vector<EngineRecord> engines;
    std::vector<VyrFontRecord> fonts;
    bool fontsBuilt = false;
    TmFontContext* contexts = nullptr;
    std::vector<std::unordered_map<int32_t, VyrGlyphMetrics>> glyphMetrics;
};

TypeManager& TM() {
    static TypeManager tm;
    return tm;
}

// ---- the glyph-cache library ------------------------------------------------

// The cache loader reports straight to the host with its own module ids.
bool ReportCacheLoader(const char* file, int line, unsigned id, const std::string& text) {
    HVCallerInstance* caller = HVGetCallerInstancePtr();
    if (!caller || !caller->GetErrorFunc())
        return false;
    HVErrorFunc fn = caller->GetErrorFunc();
    _HVERRINFO info{};
    info.wFlags = SEV_ERROR;
    info.wMessageID = static_cast<uint16_t>(id);
    info.wModuleID = 54;
    info.wEventID = 8;
    if (fn(&info) != HVERR_ANSWER_DETAILS)
        return false;
    // This string owns the characters that pszMessage points to, so it has to live until the
    // second fn call has returned. Empty text is replaced by the string resource with the same id,
    // or by a numbered message if there is none.
    std::string message = text;
    if (message.empty()) {
        char buffer[96];
        if (plat::LoadString(LibraryModule(), id, buffer, 81) > 0)
            message = buffer;
        else
            message = "HVCLOAD: Error #" + std::to_string(id);
    }
    info.wFlags = static_cast<uint16_t>(SEV_ERROR | HVERR_DETAILS);
    info.hInstance = caller->GetInstHandle();
    info.pszModule = caller->GetNamePtr();
    info.pszSourceFile = file;
    info.nSourceLine = line;
    info.pszMessage = message.c_str();
    info.pszHelpFile = caller->GetHelpFileNamePtr();
    fn(&info);
    return false;
}
// A macro, so that the file and line handed to the host are those of the failing call.
#define CACHE_REPORT(id, text) ReportCacheLoader(__FILE__, __LINE__, id, text)

std::string StringOr(unsigned id, const char* fallback) {
    char buffer[256];
    if (plat::LoadString(LibraryModule(), id, buffer, sizeof buffer) > 0)
        return buffer;
    return fallback;
}

// Finds, loads and checks the cache library. tm.cacheModule and tm.cache are set at the very end,
// after every check has passed, so a failure leaves the shared state untouched and the module
// freed.
bool LoadCacheLibrary() {
    TypeManager& tm = TM();
    char name[64];
    if (plat::LoadString(LibraryModule(), STR_CACHE_LIBRARY, name, sizeof name) == 0)
        return CACHE_REPORT(MSG_CACHE_STRING, "");
    char path[512];
    if (!LocateSharedFile(LibraryModule(), name, path, sizeof path, 0, 0))
        return CACHE_REPORT(MSG_CACHE_NOT_FOUND, "");
    plat::ModuleHandle module = plat::LoadModule(path, LibraryModule());
    if (!module)
        return CACHE_REPORT(MSG_CACHE_LOAD, "");
    auto entry = reinterpret_cast<HvcInfoFunction>(plat::GetProcAddress(module, HVC_INFO_NAME));
    if (!entry) {
        CACHE_REPORT(MSG_CACHE_ENTRY,
                     StringOr(MSG_CACHE_ENTRY, "GetProcAddress failure for HVC_INFO\n") + path);
        plat::FreeModule(module);
        return false;
    }
    HvPluginInfo block{};
    block.hostVersion = kCacheHostVersion;
    HvcFunctionTable table{};
    // The table starts zeroed, so an entry the library does not fill in stays null and is caught
    // here. The later calls through tm.cache rely on this and do not test the pointers again.
    if (!entry(&block, &table) || !table.CreateCache || !table.DestroyCache || !table.Store ||
        !table.Lookup || !table.Close) {
        CACHE_REPORT(MSG_CACHE_INCOMPATIBLE, "");
        plat::FreeModule(module);
        return false;
    }
    tm.cacheModule = module;
    tm.cache = table;
    return true;
}

void UnloadCacheLibrary() {
    TypeManager& tm = TM();
    if (!tm.cacheModule)
        return;
    // Close is code inside the module, so it has to run before the module is freed. Clearing
    // cacheModule afterwards makes a second call return early.
    tm.cache.Close();
    plat::FreeModule(tm.cacheModule);
    tm.cacheModule = nullptr;
    tm.cache = {};
}

// Needs tm.cache still filled, so it must run before UnloadCacheLibrary. Null handles are skipped,
// which lets the start call it when one or both caches could not be created.
void DestroyCaches() {
    TypeManager& tm = TM();
    if (tm.outlineCache)
        tm.cache.DestroyCache(tm.outlineCache);
    if (tm.bitmapCache)
        tm.cache.DestroyCache(tm.bitmapCache);
    tm.outlineCache = tm.bitmapCache = nullptr;
}

// ---- the font engines -------------------------------------------------------

// The key names of the section, the buffer growing until the list fits.
std::vector<std::string> SectionKeys(const char* section, const char* ini) {
    std::vector<char> buffer(1000);
    while (true) {
        // With a null key the call lists the key names, each ended by a zero and the list by one
        // more. A list cut to fit reports the buffer size less 2, so 998 for 1000 bytes means
        // another try with 2000, while 997 is accepted.
        uint32_t n = plat::GetPrivateProfileString(section, nullptr, "", buffer.data(),
                                                   static_cast<uint32_t>(buffer.size()), ini);
        if (n + 2 < buffer.size())
            break;
        // Ends the growth at about 16 MB, after which whatever part of the list did fit is used.
        if (buffer.size() >= (size_t(1) << 24))
            break;
        buffer.resize(buffer.size() + 1000);
    }
    std::vector<std::string> keys;
    for (const char* k = buffer.data(); *k; k += std::strlen(k) + 1)
        keys.emplace_back(k);
    return keys;
}

// Frees the modules and empties the list. Table pointers and references obtained from EngineOf are
// dead after this, so CloseEngine calls have to come first.
void FreeEngineLibraries() {
    for (EngineRecord& e : TM().engines)
        if (e.module)
            plat::FreeModule(e.module);
    TM().engines.clear();
}

// Loads one engine and takes its function table if all nine functions are present. On failure the
// module is freed and set to null, so that a following FreeEngineLibraries does not free it twice.
bool LoadEngine(EngineRecord& e) {
    e.module = plat::LoadModule(e.path, LibraryModule());
    if (!e.module) {
        ImaReportError(SEV_ERROR, 0, "%s%s",
                       StringOr(MSG_ENGINE_LOAD, "Problem loading font engine\n").c_str(), e.path);
        return false;
    }
    auto entry = reinterpret_cast<VyrInfoFunction>(plat::GetProcAddress(e.module, VYR_INFO_NAME));
    const char* problem = nullptr;
    unsigned id = 0;
    if (!entry) {
        id = MSG_ENGINE_ENTRY;
        problem = "GetProcAddress failure for VYR_INFO\n";
    } else {
        HvPluginInfo block{};
        block.hostVersion = kEngineHostVersion;
        VyrFunctionTable table{};
        const VyrFunctionTable& t = table;
        if (entry(&block, &table) && t.OpenEngine && t.CloseEngine && t.EnumFonts && t.GetFontMetrics &&
            t.GetGlyphMetrics && t.CreateContext && t.DestroyContext && t.RenderBitmap && t.RenderOutline) {
            e.table = table;
            return true;
        }
        id = MSG_ENGINE_INCOMPATIBLE;
        problem = "Font Engine not compatible with Type Manager\n";
    }
    ImaReportError(SEV_ERROR, 0, "%s%s", StringOr(id, problem).c_str(), e.path);
    plat::FreeModule(e.module);
    e.module = nullptr;
    return false;
}

// Reads the engine list from the profile, then loads every library on it. An entry whose file
// cannot be found is reported and passed over, but a file that is found and fails to load or to
// match undoes all engines and fails the call.
bool LoadEngines(ImaInstance* inst) {
    TypeManager& tm = TM();
    char section[64];
    if (plat::LoadString(LibraryModule(), STR_FONT_ENGINE_SECTION, section, sizeof section) == 0)
        std::snprintf(section, sizeof section, "Font Engines");
    std::vector<EngineRecord> records;
    try {
        for (const std::string& key : SectionKeys(section, inst->iniPath)) {
            // Keys that begin with a percent sign are left out, so an entry can be switched off in
            // the profile without being deleted.
            if (key.empty() || key[0] == '%')
                continue;
            char file[kEngineFileChars + 1];
            plat::GetPrivateProfileString(section, key.c_str(), "", file, sizeof file, inst->iniPath);
            EngineRecord e{};
            if (!file[0] || !LocateSharedFile(LibraryModule(), file, e.path, sizeof e.path, 0, 0)) {
                ImaReportError(SEV_ERROR3, MSG_ENGINE_NOT_FOUND, file);
                continue;
            }
            std::memcpy(e.file, file, sizeof e.file);
            records.push_back(e);
        }
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_ERROR, MSG_TM_NO_MEMORY);
        return false;
    }
    // The records go into the shared list before any library is loaded, so that
    // FreeEngineLibraries can reach the modules already loaded when a later one fails.
    tm.engines = std::move(records);
    for (EngineRecord& e : tm.engines) {
        if (!LoadEngine(e)) {
            FreeEngineLibraries();
            return false;
        }
    }
    return true;
}

void CloseEngines(size_t count) {
    for (size_t i = 0; i < count && i < TM().engines.size(); ++i)
        TM().engines[i].table.CloseEngine();
}

// ---- the font table ---------------------------------------------------------

bool BuildFontTable() {
    TypeManager& tm = TM();
    if (tm.fontsBuilt)
        return true;
    std::vector<VyrFontRecord> fonts;
    try {
        for (size_t e = 0; e < tm.engines.size(); ++e) {
            // A null buffer asks for the size in bytes. The second call's answer is compared with
            // a count of records: if the engine asked for room for 10 and answers 7, 7 are taken;
            // if it answers 500, 10 are.
            const int32_t bytes = tm.engines[e].table.EnumFonts(nullptr);
            if (bytes <= 0)
                continue;
            const size_t count = size_t(bytes) / sizeof(VyrFontRecord);
            // The engine writes into a buffer of the size it asked for;
            // whatever it answers, only whole records inside it are taken.
            std::vector<uint8_t> buffer(size_t(bytes) + sizeof(VyrFontRecord), 0);
            int32_t written = tm.engines[e].table.EnumFonts(buffer.data());
            if (written < 0)
                written = 0;
            const size_t taken = std::min(count, size_t(written));
            // The cap of 65535 fonts keeps every index within 16 bits, as the glyph cache key and
            // the index field of _IMAFONTINFO require.
            for (size_t i = 0; i < taken && fonts.size() < 0xFFFF; ++i) {
                VyrFontRecord r;
                std::memcpy(&r, buffer.data() + i * sizeof r, sizeof r);
                // The engine's bytes are not relied on for two fields: the face name is forced to
                // end inside its array, since SameFace reads up to the zero, and engineIndex is
                // overwritten with the engine's position in our own list.
                r.face[sizeof r.face - 1] = 0;
                r.engineIndex = static_cast<uint16_t>(e);
                fonts.push_back(r);
            }
        }
        tm.glyphMetrics.assign(fonts.size(), {});
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_ERROR, MSG_TM_NO_MEMORY);
        return false;
    }
    tm.fonts = std::move(fonts);
    tm.fontsBuilt = true;
    return true;
}

// The check builds the font table if needed, so the first call to any function that uses it may
// enumerate every engine. It is also false when the table could not be built.
bool ValidIndex(int32_t index) {
    return BuildFontTable() && index >= 0 && size_t(index) < TM().fonts.size();
}

// Does no range check: the index must have passed ValidIndex first. The reference points into the
// engines list and lasts until that list is cleared.
const VyrFunctionTable& EngineOf(int32_t index) {
    return TM().engines[TM().fonts[size_t(index)].engineIndex].table;
}

// Compares whole names with A to Z folded to lower case. Other bytes, such as those of accented
// letters, must match exactly.
bool SameFace(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

// Rates a font against a request. A zero charset, pitch, family or weight, or an empty face, in
// the request means no preference and earns full points. The italic bit and the two low-valued
// bits have no such neutral value: they score when both sides agree, so a zeroed request leans
// towards upright fonts.
int Score(const _IMAFONTINFO& q, const VyrFontRecord& f) {
    const int qCharset = (q.attributes >> 8) & 7, fCharset = (f.attributes >> 8) & 7;
    const int qWeight = q.attributes & 0xF, fWeight = f.attributes & 0xF;
    const int qPitch = q.pitchAndFamily & 3, qFamily = (q.pitchAndFamily >> 4) & 0xF;
    int s = 0;
    s += (qCharset == 0 || qCharset == fCharset) ? 400 : 0;
    s += (q.face[0] == 0 || SameFace(q.face, f.face)) ? 300 : 0;
    s += (qPitch == 0 || qPitch == (f.pitchAndFamily & 3)) ? 300 : 0;
    s += (qFamily == 0 || qFamily == ((f.pitchAndFamily >> 4) & 0xF)) ? 300 : 0;
    // Each step of weight difference costs 10 points: a request for 4 against a font of 7 gives 10
    // * (10 - 3) = 70, and an equal weight gives 100.
    s += qWeight == 0 ? 100 : 10 * (10 - std::abs(fWeight - qWeight));
    s += ((q.attributes ^ f.attributes) & VYR_ITALIC) == 0 ? 100 : 0;
    s += ((q.attributes ^ f.attributes) & 0x8000) == 0 ? 5 : 0;
    s += ((q.attributes ^ f.attributes) & 0x4000) == 0 ? 5 : 0;
    return s;
}

// ---- font contexts ----------------------------------------------------------

void Link(TmFontContext* c) {
    TypeManager& tm = TM();
    c->prev = nullptr;
    c->next = tm.contexts;
    if (tm.contexts)
        tm.contexts->prev = c;
    tm.contexts = c;
}

void Unlink(TmFontContext* c) {
    if (c->prev)
        c->prev->next = c->next;
    else if (TM().contexts == c)
        TM().contexts = c->next;
    if (c->next)
        c->next->prev = c->prev;
    c->prev = c->next = nullptr;
}

bool LiveContext(const TmFontContext* c) {
    return c && c->tag == kFontContextTag && ValidIndex(c->key.fontIndex);
}

// Fetches a glyph image from the cache or, on a miss, from the engine, and stores what the engine
// gave. A null or too small buffer turns the call into a size query: nothing is copied, but the
// answer still tells the size, so callers must compare it with their capacity.
uint32_t GetGlyph(TmFontContext* c, int32_t code, void* buffer, uint32_t capacity, bool bitmap) {
    if (!LiveContext(c) || code < 0 || code > 0xFFFF) {
        ImaReportError(SEV_ERROR, MSG_TM_BAD_PARAMETER);
        return 0;
    }
    TypeManager& tm = TM();
    // The outline key is the first 4 bytes, character code then font index, and a bitmap adds
    // width, height and rotation to make 16. These lengths must match those given to CreateCache
    // in TypeManagerStart. The array is zeroed, so an outline key has no stray bytes behind it.
    uint8_t key[16] = {};
    const uint16_t code16 = static_cast<uint16_t>(code);
    std::memcpy(key, &code16, 2);
    std::memcpy(key + 2, &c->key.fontIndex, 2);
    if (bitmap) {
        std::memcpy(key + 4, &c->key.pixelWidth, 4);
        std::memcpy(key + 8, &c->key.pixelHeight, 4);
        std::memcpy(key + 12, &c->key.rotation, 4);
    }
    HvcCache cache = bitmap ? tm.bitmapCache : tm.outlineCache;
    if (cache) {
        // Without a buffer Lookup gives the stored size, and 0 means a miss. The bytes are copied
        // by a second call, once the size is known to fit.
        const uint32_t size = tm.cache.Lookup(cache, key, nullptr);
        if (size) {
            if (buffer && size <= capacity)
                tm.cache.Lookup(cache, key, buffer);
            return VyrGlyphAnswer(size);
        }
    }
    const VyrFunctionTable& engine = EngineOf(c->key.fontIndex);
    auto render = bitmap ? engine.RenderBitmap : engine.RenderOutline;
    // The answer has two halves: the upper 16 bits are the size in bytes, and a zero lower half
    // means there is no image to fetch. For 0x01200001 the size is 0x120, or 288 bytes, so a
    // capacity of 256 gets the answer back with the buffer unfilled.
    const uint32_t answer = render(c->engineContext, code, nullptr);
    if (!(answer & 0xFFFF) || !buffer || (answer >> 16) > capacity)
        return answer;
    const uint32_t filled = render(c->engineContext, code, buffer);
    // An image is stored only if the second call succeeded and claims no more bytes than the first
    // announced. That first size was checked against the capacity, so Store does not read past the
    // caller's buffer.
    if ((filled & 0xFFFF) && (filled >> 16) <= (answer >> 16) && cache)
        tm.cache.Store(cache, key, buffer, filled >> 16);
    return filled;
}

// ---- the start and the stop -------------------------------------------------

bool StartFails() {
    ImaReportError(SEV_ERROR, MSG_CANNOT_INIT, "type system");
    return false;
}

int32_t GetFontCountSlot() {
    return FontCount();
}

int32_t GetFontInfoSlot(int32_t index, _IMAFONTINFO* out) {
    return FontInfo(index, out) ? 1 : 0;
}

} // namespace

// Brings up the cache library, the two caches and the engines, in that order. Each failure undoes
// the steps already done in reverse and ends in StartFails. Fonts are not enumerated here but on
// first use, by BuildFontTable.
bool TypeManagerStart() {
    ImaInstance* inst = RequireInstance();
    TypeManager& tm = TM();
    tm.contexts = nullptr;
    if (!inst)
        return StartFails();
    if (!LoadCacheLibrary())
        return StartFails();
    tm.outlineCache = tm.cache.CreateCache("HVTVectorGlyphs", 4);
    // The second cache is tried only if the first exists, so a null bitmapCache stands for the
    // failure of either one.
    tm.bitmapCache = tm.outlineCache ? tm.cache.CreateCache("HVTBitmapGlyphs", 16) : nullptr;
    if (!tm.bitmapCache) {
        DestroyCaches();
        UnloadCacheLibrary();
        return StartFails();
    }
    // Engines still loaded are kept and just opened again; the profile is read only when the list
    // is empty.
    if (tm.engines.empty() && !LoadEngines(inst)) {
        DestroyCaches();
        UnloadCacheLibrary();
        return StartFails();
    }
    for (size_t i = 0; i < tm.engines.size(); ++i) {
        if (!tm.engines[i].table.OpenEngine()) {
            CloseEngines(tm.engines.size());
            ImaReportError(SEV_ERROR, MSG_ENGINE_OPEN);
            FreeEngineLibraries();
            DestroyCaches();
            UnloadCacheLibrary();
            return StartFails();
        }
    }
    return true;
}

// Contexts go first, because destroying one calls its engine and needs the font table. Caches and
// engines follow, and the font table is emptied last so that the next start enumerates afresh.
bool TypeManagerStop() {
    TypeManager& tm = TM();
    if (!RequireInstance())
        return false;
    while (tm.contexts) {
        TmFontContext* c = tm.contexts;
        // The holder's pointer is set to null before the context is deleted, so it is not left
        // pointing at freed memory. The loop ends because DestroyFontContext unlinks the context,
        // which it does only while the tag is intact.
        if (c->owner)
            *c->owner = nullptr;
        c->owner = nullptr;
        DestroyFontContext(c);
        ImaReportError(SEV_NOTICE, MSG_CONTEXT_LEFT);
    }
    DestroyCaches();
    UnloadCacheLibrary();
    bool ok = true;
    for (EngineRecord& e : tm.engines) {
        // An engine that fails to close is reported and makes the result false, but the remaining
        // engines are still closed and all libraries are freed.
        if (!e.table.CloseEngine()) {
            ImaReportError(SEV_NOTICE, MSG_ENGINE_CLOSE);
            ok = false;
        }
    }
    FreeEngineLibraries();
    tm.fonts.clear();
    tm.glyphMetrics.clear();
    tm.fontsBuilt = false;
    return ok;
}

// The answer 0 covers both an empty table and one that could not be built.
int32_t FontCount() {
    return BuildFontTable() ? static_cast<int32_t>(TM().fonts.size()) : 0;
}

// The pointer leads into the engine record and is valid until the engines are freed, so a caller
// that keeps the name must copy it.
const char* FontEngineFile(int32_t index) {
    if (!ValidIndex(index))
        return nullptr;
    return TM().engines[TM().fonts[size_t(index)].engineIndex].file;
}

bool FontInfo(int32_t index, _IMAFONTINFO* out) {
    if (!ValidIndex(index) || !out) {
        ImaReportError(SEV_ERROR, MSG_TM_BAD_PARAMETER);
        return false;
    }
    const VyrFontRecord& r = TM().fonts[size_t(index)];
    *out = {};
    std::memcpy(out->face, r.face, sizeof out->face);
    out->attributes = r.attributes;
    out->pitchAndFamily = r.pitchAndFamily;
    out->aspect = r.aspect;
    out->index = static_cast<uint16_t>(index);
    return true;
}

// Returns the index of the best scoring font, or -1 if there are none. Only a strictly higher
// score replaces the current best, so among equals the font listed first wins, which makes the
// engine order in the profile matter.
int32_t FindFont(const _IMAFONTINFO& request) {
    if (!BuildFontTable() || TM().fonts.empty())
        return -1;
    int best = -1, bestScore = -1;
    for (size_t i = 0; i < TM().fonts.size(); ++i) {
        const int s = Score(request, TM().fonts[i]);
        if (s > bestScore) {
            best = static_cast<int>(i);
            bestScore = s;
            // 1510 is the highest possible score, 400 + 3 * 300 + 2 * 100 + 2 * 5, so no later
            // font could beat it. Changing any weight in Score means changing this number too.
            if (s == 1510)
                break;
        }
    }
    return best;
}

bool LoadFontMetrics(int32_t index, TextMetricsArea* out) {
    if (!ValidIndex(index) || !out) {
        ImaReportError(SEV_ERROR, MSG_TM_BAD_PARAMETER);
        return false;
    }
    const VyrFontRecord& f = TM().fonts[size_t(index)];
    const VyrFunctionTable& engine = EngineOf(index);
    // A null buffer asks for the size, of which the low 16 bits count. Zero means the engine has
    // no metrics for the font, and the call fails without a report.
    const int32_t size = engine.GetFontMetrics(f.fontId, nullptr) & 0xFFFF;
    if (size <= 0)
        return false;
    std::vector<uint8_t> buffer;
    try {
        // Never smaller than the fixed part, so a short answer reads zeros.
        buffer.assign(std::max<size_t>(size_t(size), VYR_METRICS_FIXED_BYTES) + 8, 0);
    } catch (const std::bad_alloc&) {
        ImaReportError(SEV_ERROR, MSG_TM_NO_MEMORY);
        return false;
    }
    engine.GetFontMetrics(f.fontId, buffer.data());
    VyrFontMetricsHeader h;
    std::memcpy(&h, buffer.data(), sizeof h);
    // When the engine announced less than the fixed part, everything beyond that size is cleared
    // before the advances are read, so the missing ones come out as 0.
    if (size < static_cast<int32_t>(VYR_METRICS_FIXED_BYTES))
        std::memset(buffer.data() + size, 0, buffer.size() - size_t(size));
    std::memcpy(out->m, h.m, sizeof out->m);
    out->words[0] = h.words[0];
    out->words[1] = h.words[1];
    out->words[2] = static_cast<int16_t>(h.extraCount);
    for (int c = 0; c < 256; ++c) {
        int32_t w;
        // The 256 advances are 32-bit values starting at byte 68, so the one for code 65 is at 68
        // + 260 = 328. Only the low 16 bits of each are kept.
        std::memcpy(&w, buffer.data() + 68 + 4 * c, 4);
        out->advances[c] = static_cast<uint16_t>(w);
    }
    return true;
}

// Answers from the font's map if the code was asked for before, otherwise asks the engine and
// remembers the result. A refusal by the engine is not remembered, so the next call asks again.
bool GetEngineGlyphMetrics(int32_t index, int32_t code, VyrGlyphMetrics* out) {
    if (!ValidIndex(index) || code < 0 || code > 0xFFFF || !out) {
        ImaReportError(SEV_ERROR, MSG_TM_BAD_PARAMETER);
        return false;
    }
    auto& known = TM().glyphMetrics[size_t(index)];
    if (auto found = known.find(code); found != known.end()) {
        *out = found->second;
        return true;
    }
    VyrGlyphMetrics m{};
    if (!EngineOf(index).GetGlyphMetrics(TM().fonts[size_t(index)].fontId, code, &m))
        return false;
    try {
        if (known.size() >= kGlyphMetricsPerFont)
            known.clear();
        known.emplace(code, m);
    } catch (const std::bad_alloc&) {
    }
    *out = m;
    return true;
}

// The engine's context is made before the new one is linked, so the list holds no half-built
// contexts. owner may be null; otherwise the variable it points to must outlive the context, since
// TypeManagerStop writes null through it.
TmFontContext* CreateFontContext(const TextContextKey* key, TmFontContext** owner) {
    if (!key || !ValidIndex(key->fontIndex)) {
        ImaReportError(SEV_ERROR, MSG_TM_BAD_PARAMETER);
        return nullptr;
    }
    auto* c = new (std::nothrow) TmFontContext{};
    if (!c) {
        ImaReportError(SEV_ERROR, MSG_TM_NO_MEMORY);
        return nullptr;
    }
    const VyrFontRecord& f = TM().fonts[key->fontIndex];
    VyrContextKey k{
        key->resolutionX, key->resolutionY, key->pixelWidth, key->pixelHeight, key->rotation, f.fontId, 0};
    c->engineContext = EngineOf(key->fontIndex).CreateContext(&k);
    if (!c->engineContext) {
        delete c;
        return nullptr;
    }
    c->tag = kFontContextTag;
    c->key = *key;
    c->owner = owner;
    Link(c);
    return c;
}

// Frees the context even if the engine reports a failure, which shows only in the result. It does
// not write through owner, so a caller that destroys a context must clear its own pointer.
bool DestroyFontContext(TmFontContext* c) {
    if (!c || c->tag != kFontContextTag)
        return false;
    bool ok = true;
    if (c->engineContext && ValidIndex(c->key.fontIndex))
        ok = EngineOf(c->key.fontIndex).DestroyContext(c->engineContext) != 0;
    Unlink(c);
    c->tag = 0;
    delete c;
    return ok;
}

uint32_t GetBitmapGlyph(TmFontContext* c, int32_t code, void* buffer, uint32_t capacity) {
    return GetGlyph(c, code, buffer, capacity, true);
}

uint32_t GetOutlineGlyph(TmFontContext* c, int32_t code, void* buffer, uint32_t capacity) {
    return GetGlyph(c, code, buffer, capacity, false);
}

void FillTypeManagerSlots(IMAFNTAB& t) {
    t.GetFontCount = GetFontCountSlot;
    t.GetFontInfo = GetFontInfoSlot;
}

} // namespace drawcore

// Copies the engine's file name as listed in the profile and returns its length without the
// terminator, or -1 for a bad index or buffer. A name too long for the buffer is shortened with no
// error, so with a size of 1 the result is an empty string and 0.
extern "C" int32_t ImaGetFontEngine(int32_t index, char* out, int32_t size) {
    const char* file = drawcore::FontEngineFile(index);
    if (!file || !out || size < 1)
        return -1;
    // One byte is held back for the terminator, and the cut is left to Utf8PrefixLength so that it
    // does not fall inside a multi-byte character.
    const size_t n = plat::Utf8PrefixLength(file, std::strlen(file), size_t(size) - 1);
    std::memcpy(out, file, n);
    out[n] = '\0';
    return static_cast<int32_t>(n);
}
