// The glyph-cache library: named caches of byte-exact keys and copies of the
// data stored under them, each bounded in bytes; the entries used least
// recently go first when a store would pass the bound.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <list>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <drawcore/Fonts.h>
#include <platform/base/ModuleEntry.h>
#include <platform/base/StringTable.h>

namespace {

// Callers name a cache by its pointer, and each call checks that pointer against one process-wide
// list before using it. Inside a cache, a list ordered by recency owns the entries and a hash
// index points into that list, so a key is found without walking it. Storing puts an entry at the
// front, a successful lookup moves it there, and eviction takes from the back. The byte count must
// change together with the list and the index.
plat::ModuleHandle g_module;

// Bytes one cache may hold, keys and bookkeeping included.
constexpr size_t kCacheBytes = size_t(32) << 20;
// Flat charge per entry, so that small or empty entries also count towards the bound. A 4-byte key
// with 1000 bytes of data costs 1132, so 29641 such entries fit.
constexpr size_t kEntryOverhead = 128;
constexpr int32_t kMaxKeySize = 64;
constexpr uint32_t kCacheMagic = 0x48564343;

struct Entry {
    std::string key;
    std::vector<uint8_t> data;
};

struct Cache {
    uint32_t magic = kCacheMagic;
    std::string name;
    size_t keySize = 0;
    size_t bytes = 0;
    std::list<Entry> order; // most recently used first
    // The views point at the key strings inside the list's entries. List nodes stay put when
    // others come and go, so views and iterators hold until their own entry is erased; an indexed
    // key must not be changed.
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index;

    static size_t Cost(const Entry& e) { return e.key.size() + e.data.size() + kEntryOverhead; }

    void Erase(std::list<Entry>::iterator it) {
        bytes -= Cost(*it);
        // The index goes first, because its view reads characters that die with the list node.
        index.erase(std::string_view(it->key));
        order.erase(it);
    }
};

std::list<Cache*>& Caches() {
    static std::list<Cache*> caches;
    return caches;
}

Cache* Live(HvcCache handle) {
    // Pointers are compared before the magic is read, so a handle that is not in the list is not
    // dereferenced.
    for (Cache* c : Caches())
        if (c == handle && c->magic == kCacheMagic)
            return c;
    return nullptr;
}

HvcCache CreateCache(const char* name, int32_t keySize) {
    if (keySize <= 0 || keySize > kMaxKeySize)
        return nullptr;
    try {
        auto* c = new Cache;
        c->name = name ? name : "";
        c->keySize = static_cast<size_t>(keySize);
        Caches().push_back(c);
        return c;
    } catch (...) {
        return nullptr;
    }
}

int32_t DestroyCache(HvcCache handle) {
    Cache* c = Live(handle);
    if (!c)
        return 0;
    Caches().remove(c);
    c->magic = 0;
    delete c;
    return 1;
}

int32_t Store(HvcCache handle, const void* key, const void* data, uint32_t size) {
    Cache* c = Live(handle);
    if (!c || !key || (size && !data))
        return 0;
    try {
        std::string k(static_cast<const char*>(key), c->keySize);
        // The old entry leaves before the new cost is counted, so a replacement is not charged
        // twice.
        if (auto found = c->index.find(std::string_view(k)); found != c->index.end())
            c->Erase(found->second);
        Entry e{std::move(k), {}};
        e.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        const size_t cost = Cache::Cost(e);
        // An entry that could not fit even alone is refused here, before the loop would empty the
        // cache for it.
        if (cost > kCacheBytes)
            return 0;
        while (!c->order.empty() && c->bytes + cost > kCacheBytes)
            c->Erase(std::prev(c->order.end()));
        c->order.push_front(std::move(e));
        // The view must come from the key in its final place: a short string keeps its characters
        // inside the object, so a view of k or e would not survive the moves.
        c->index.emplace(std::string_view(c->order.front().key), c->order.begin());
        c->bytes += cost;
        return 1;
    } catch (...) {
        return 0;
    }
}

// Answers the size of the data; a null buffer asks for the size alone, so the caller can allocate
// and call again. 0 means a missing key or an empty entry.
uint32_t Lookup(HvcCache handle, const void* key, void* buffer) {
    Cache* c = Live(handle);
    if (!c || !key)
        return 0;
    auto found = c->index.find(std::string_view(static_cast<const char*>(key), c->keySize));
    if (found == c->index.end())
        return 0;
    auto it = found->second;
    if (it != c->order.begin())
        c->order.splice(c->order.begin(), c->order, it);
    if (buffer && !it->data.empty())
        std::memcpy(buffer, it->data.data(), it->data.size());
    return static_cast<uint32_t>(it->data.size());
}

int32_t Close() {
    while (!Caches().empty())
        DestroyCache(Caches().front());
    return 1;
}

HvcFunctionTable MakeTable();

const plat::StringEntry kStrings[] = {
    {HVPLUGIN_GLYPH_CACHE.descriptionId, "Glyph cache"},
    {HVPLUGIN_GLYPH_CACHE.shortNameId, "Glyph cache"},
};

int32_t QueryInfo(HvPluginInfo* info, HvcFunctionTable* table) {
    const HvcFunctionTable source = MakeTable();
    return HvPluginHandshake(info, table, &source, HVPLUGIN_GLYPH_CACHE, {0, 54}, g_module);
}

HvcFunctionTable MakeTable() {
    HvcFunctionTable t{};
    t.Close = Close;
    t.QueryInfo = QueryInfo;
    t.CreateCache = CreateCache;
    t.DestroyCache = DestroyCache;
    t.Store = Store;
    t.Lookup = Lookup;
    return t;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t HVC_INFO(HvPluginInfo* info,
                                                                   HvcFunctionTable* table) {
    return QueryInfo(info, table);
}

HV_MODULE_ATTACH(module) {
    g_module = module;
    plat::RegisterStringTable(module, kStrings, std::size(kStrings));
    return true;
}

HV_MODULE_DETACH(module) {
    Close();
    plat::UnregisterStringTable(module);
}
