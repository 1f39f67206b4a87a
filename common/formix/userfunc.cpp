#include "userfunc.h"

#include "CharClass.h"
#include "InternalError.h"

#include <cstring>
#include <new>
#include <vector>

namespace formix {

namespace {

// Emptied and freed when the library is unloaded; emptying it by registration
// keeps its storage.
std::vector<RegisteredFunction>& Registry() {
    static std::vector<RegisteredFunction> registry;
    return registry;
}

uint64_t g_lastSerial = 0;

void EmptyRegistry() {
    for (RegisteredFunction& record : Registry())
        record = RegisteredFunction{{}, -1, nullptr, 0, 0};
    Registry().clear();
}

// A record is known by the first kMaxRegisteredName characters of the name it
// was registered under, which is all it keeps; so registering a longer name again
// replaces that record instead of adding a second one that nothing could reach.
RegisteredFunction* FindRecord(const char* name) {
    char key[kMaxRegisteredName + 1];
    std::strncpy(key, name, kMaxRegisteredName);
    key[kMaxRegisteredName] = '\0';
    for (RegisteredFunction& record : Registry())
        if (SameName(record.name, key))
            return &record;
    return nullptr;
}

RegisteredFunction* AppendRecord(const char* name) {
    auto& registry = Registry();
    if (static_cast<int>(registry.size()) >= kMaxRegisteredFunctions)
        return nullptr;
    try {
        registry.push_back(RegisteredFunction{{}, -1, nullptr, 0, 0});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    RegisteredFunction& record = registry.back();
    std::strncpy(record.name, name, kMaxRegisteredName);
    record.name[kMaxRegisteredName] = '\0';
    return &record;
}

void Fill(RegisteredFunction& record, int argumentCount, FormixUserFunction function, intptr_t user) {
    bool unchanged =
        record.argumentCount == argumentCount && record.function == function && record.user == user;
    record.argumentCount = argumentCount;
    record.function = function;
    record.user = user;
    if (!unchanged)
        record.serial = ++g_lastSerial;
}

} // namespace

int RegisterFunction(const char* name, int argumentCount, FormixUserFunction function, intptr_t user) {
    if (name == nullptr && function == nullptr) {
        EmptyRegistry();
        return 1;
    }
    if (name == nullptr)
        return 0;
    if (argumentCount < 0 || argumentCount > kMaxRegisteredArguments || function == nullptr)
        return 0;
    if (!IsWellFormedName(name))
        return 0;
    RegisteredFunction* record = FindRecord(name);
    if (record == nullptr)
        record = AppendRecord(name);
    if (record == nullptr)
        return 0;
    Fill(*record, argumentCount, function, user);
    return 1;
}

bool FindRegistered(const char* name, Binding& binding) {
    const auto& registry = Registry();
    for (size_t i = 0; i < registry.size(); ++i) {
        if (SameName(registry[i].name, name)) {
            binding = Binding{static_cast<int>(i), registry[i].serial, registry[i].argumentCount};
            return true;
        }
    }
    return false;
}

const RegisteredFunction* BoundFunction(int position, uint64_t serial) {
    const auto& registry = Registry();
    if (position < 0 || position >= static_cast<int>(registry.size()))
        return nullptr;
    const RegisteredFunction& record = registry[static_cast<size_t>(position)];
    if (record.serial != serial || record.function == nullptr)
        return nullptr;
    return &record;
}

int CallRegistered(int position, uint64_t serial, double* base, double*& top, int& argumentCount) {
    const RegisteredFunction* record = BoundFunction(position, serial);
    if (record == nullptr) {
        FORMIX_INTERNAL_ERROR();
        return FORMIX_ERR_INTERNAL;
    }
    int n = record->argumentCount;
    if (top - base + 1 < n) {
        FORMIX_INTERNAL_ERROR();
        return FORMIX_ERR_INTERNAL;
    }
    // The function may register or remove functions itself, so everything it
    // needs is copied out of the registry before the call.
    FormixUserFunction function = record->function;
    intptr_t user = record->user;
    double args[kMaxRegisteredArguments];
    double* first = top - n + 1;
    std::memcpy(args, first, sizeof(double) * static_cast<size_t>(n));
    if (n == 0)
        *first = 0.0; // a new entry above the top
    top = first;
    argumentCount = n;
    return function(args, first, user);
}

const char* RegisteredName(int position, uint64_t serial, int& argumentCount) {
    const RegisteredFunction* record = BoundFunction(position, serial);
    if (record == nullptr) {
        FORMIX_INTERNAL_ERROR();
        argumentCount = 0;
        return "Unknown registered function";
    }
    argumentCount = record->argumentCount;
    return record->name;
}

} // namespace formix
