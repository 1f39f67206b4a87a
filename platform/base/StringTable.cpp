/*
 * Keeps one string table per module and finds strings in it by id. Registering sorts a copy of the
 * entries, and the binary search in FindString depends on that order. LoadString goes through
 * FindString and copies the text it gets into a caller's buffer. One mutex guards the map while
 * tables are stored, erased or searched.
 */
#include <platform/base/StringTable.h>
#include <platform/base/Text.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace plat {

namespace {

struct Registry {
    std::mutex lock;
    std::map<ModuleHandle, std::vector<StringEntry>> tables; // each sorted by id
};

// Modules register from their start-up code, possibly before this unit's
// own statics exist, so the registry is built on first use.
Registry& TheRegistry() {
    static Registry* registry = new Registry; // never destroyed: unload order is unknown
    return *registry;
}

} // namespace

void RegisterStringTable(ModuleHandle module, const StringEntry* entries, size_t count) {
    std::vector<StringEntry> table(entries, entries + count);
    // Stable, so of several entries with the same id the first one given stays first, and that is
    // the one FindString returns.
    std::stable_sort(table.begin(), table.end(),
                     [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; });
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    // Registering a module again replaces its whole table; nothing is merged.
    r.tables[module] = std::move(table);
}

void UnregisterStringTable(ModuleHandle module) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.tables.erase(module);
}

const char* FindString(ModuleHandle module, unsigned id) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto t = r.tables.find(module);
    if (t == r.tables.end())
        return nullptr;
    auto it = std::lower_bound(t->second.begin(), t->second.end(), id,
                               [](const StringEntry& e, unsigned key) { return e.id < key; });
    // The search stops at the first id not below the key: with ids 10 and 20, asking for 15 lands
    // on 20.
    if (it == t->second.end() || it->id != id)
        return nullptr;
    return it->text;
}

int LoadString(ModuleHandle module, unsigned id, char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    const char* text = FindString(module, id);
    if (text == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<int>(CopyTruncated(buffer, static_cast<size_t>(size), text));
}

} // namespace plat
