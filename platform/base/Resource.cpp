#include <platform/base/Resource.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <strings.h>
#include <vector>

namespace plat {

namespace {

struct Registry {
    std::mutex lock;
    std::map<ModuleHandle, std::vector<const ResourceEntry*>> modules;
};

// Built on first use: modules register from their start-up code, which may
// run before this unit's statics exist.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

bool SameKey(const ResourceEntry& a, const ResourceEntry& b) {
    if (a.type != b.type || (a.name == nullptr) != (b.name == nullptr))
        return false;
    return a.name ? strcasecmp(a.name, b.name) == 0 : a.id == b.id;
}

const ResourceEntry* Find(ModuleHandle module, const ResourceEntry& key) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.modules.find(module);
    if (it == r.modules.end())
        return nullptr;
    for (const ResourceEntry* e : it->second)
        if (SameKey(*e, key))
            return e;
    return nullptr;
}

} // namespace

void RegisterResources(ModuleHandle module, const ResourceEntry* entries, size_t count) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    std::vector<const ResourceEntry*>& list = r.modules[module];
    for (size_t i = 0; i < count; ++i) {
        bool replaced = false;
        for (const ResourceEntry*& e : list) {
            if (SameKey(*e, entries[i])) {
                e = &entries[i];
                replaced = true;
            }
        }
        if (!replaced)
            list.push_back(&entries[i]);
    }
}

void UnregisterResources(ModuleHandle module) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.modules.erase(module);
}

const ResourceEntry* FindResource(ModuleHandle module, ResourceType type, unsigned id) {
    return Find(module, ResourceEntry{type, id, nullptr, nullptr, 0});
}

const ResourceEntry* FindResource(ModuleHandle module, ResourceType type, const char* name) {
    if (name == nullptr)
        return nullptr;
    return Find(module, ResourceEntry{type, 0, name, nullptr, 0});
}

std::vector<ResourceEntry> EnumResources(ModuleHandle module, ResourceType type) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    std::vector<ResourceEntry> found;
    auto it = r.modules.find(module);
    if (it != r.modules.end())
        for (const ResourceEntry* e : it->second)
            if (e->type == type)
                found.push_back(*e);
    // As a module's resource directory lists them: names first, in order
    // without regard to case, then numbers rising. (The order they were
    // registered in is the order of static constructors, which no build
    // keeps.)
    std::sort(found.begin(), found.end(), [](const ResourceEntry& a, const ResourceEntry& b) {
        if ((a.name == nullptr) != (b.name == nullptr))
            return a.name != nullptr;
        return a.name ? strcasecmp(a.name, b.name) < 0 : a.id < b.id;
    });
    return found;
}

} // namespace plat
