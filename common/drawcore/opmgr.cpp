// The output-processor host: the processor list of the host's profile, the
// loading and handshake of processor libraries, and the processor instances
// opened per client.
#include "Internal.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include <platform/base/Library.h>
#include <platform/base/Profile.h>
#include <platform/base/StringTable.h>

namespace drawcore {

namespace {

// The position in this table is both the index into the modes array and the bit number in the
// flags of a text mode entry, so the order must not change. Each suffix is appended to a processor
// name to form the profile key.
const char* const kTextModeKeys[7] = {":Window:Text",           ":Printer:Text", ":Metafile:Text",
                                      ":EnhancedMetafile:Text", ":Bitmap:Text",  ":File:Text",
                                      ":BeginPaint:Text"};

bool ValidIndex(ImaInstance* inst, int index) {
    return index >= 0 && index < inst->processorCount;
}

// The instance and the entry of a processor index, or a report of 10803.
HvoOpEntry* EntryFor(int index, ImaInstance** instOut = nullptr) {
    ImaInstance* inst = ImaFindInstance();
    if (!inst || inst->magic != kInstanceMagic || !ValidIndex(inst, index)) {
        ImaReportError(SEV_INTERNAL, MSG_INTERNAL);
        return nullptr;
    }
    // The pointer returned below leads into the processor array itself, so it must not be kept
    // past FreeProcessors.
    if (instOut)
        *instOut = inst;
    return &inst->processors[index];
}

// All key names of a section, growing the buffer while the list was cut.
bool ReadKeyNames(const char* section, const char* ini, std::vector<char>& keys) {
    uint32_t size = 1000;
    for (;;) {
        try {
            keys.assign(size, '\0');
        } catch (const std::bad_alloc&) {
            ImaReportError(SEV_INTERNAL, MSG_NO_GLOBAL_MEMORY);
            return false;
        }
        uint32_t got = plat::GetPrivateProfileString(section, nullptr, "", keys.data(), size, ini);
        // With a null key the profile call returns size - 2 when the list was cut. At a size of
        // 1000, a result of 998 means another round with 2000, while 997 or less means the list is
        // complete.
        if (got < size - 2)
            return true;
        size += 1000;
    }
}

// The names lie one after another, each ended by a zero, and an empty name ends the list. An empty
// buffer text therefore gives an empty vector.
std::vector<std::string> SplitKeys(const std::vector<char>& keys) {
    std::vector<std::string> out;
    const char* p = keys.data();
    while (*p) {
        out.emplace_back(p);
        p += out.back().size() + 1;
    }
    return out;
}

// Leaves exactly one entry flagged native and moves it to index 0, where LoadOutputProcessor
// expects it. With the flags F, N, D, N the last entry loses its flag and the first two change
// places. The list must not be empty, since entry 0 is the fallback when none is flagged.
void ChooseNative(ImaInstance* inst) {
    int native = -1;
    for (int i = 0; i < inst->processorCount; ++i) {
        HvoOpEntry& e = inst->processors[i];
        if (!(e.flags & OP_FLAG_NATIVE))
            continue;
        if (native < 0) {
            native = i;
        } else {
            ImaReportError(SEV_ERROR, MSG_TWO_NATIVE);
            e.flags &= ~OP_FLAG_NATIVE;
        }
    }
    if (native < 0) {
        ImaReportError(SEV_ERROR, MSG_NO_NATIVE);
        inst->processors[0].flags |= OP_FLAG_NATIVE;
        native = 0;
    }
    if (native != 0)
        std::swap(inst->processors[0], inst->processors[native]);
}

void ReadTextModes(ImaInstance* inst) {
    for (int i = 0; i < inst->processorCount; ++i) {
        HvoTextModeEntry& modes = inst->textModes[i];
        modes = {};
        for (int k = 0; k < 7; ++k) {
            std::string key = std::string(inst->processors[i].pub.name) + kTextModeKeys[k];
            auto v =
                static_cast<int16_t>(plat::GetPrivateProfileInt("DRAWCORE", key.c_str(), 0, inst->iniPath));
            modes.modes[k] = v;
            // Bit k records that mode k is nonzero. If only the printer key is set, say to 2,
            // modes[1] becomes 2 and flags becomes 2 (bit 1).
            if (v)
                modes.flags = static_cast<uint8_t>(modes.flags | (1u << k));
        }
    }
}

std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

// The library beside drawcore, else on the plug-in search path.
std::string LocateProcessorLibrary(const char* library) {
    std::string name(library);
    // A name with a slash is taken as a path and is not searched for elsewhere. An empty string
    // tells the caller that nothing was found.
    if (name.find('/') != std::string::npos)
        return std::filesystem::exists(name) ? name : std::string();
    std::string found = plat::FindModuleInFolder(FolderOf(plat::ModuleFileName(LibraryModule())), name);
    if (!found.empty())
        return found;
    for (const std::string& folder : plat::LibrarySearchPath()) {
        found = plat::FindModuleInFolder(folder, name);
        if (!found.empty())
            return found;
    }
    return {};
}

// Fetches the info function and lets it fill a local block and table. The entry is written only
// after the function has agreed, so a refused handshake leaves its table and capabilities as they
// were.
bool Handshake(HvoOpEntry& e, plat::ModuleHandle module) {
    auto info = reinterpret_cast<HvoInfoFunction>(plat::GetProcAddress(module, HVO_INFO_NAME));
    if (!info) {
        ImaReportError(SEV_ERROR, MSG_INCOMPATIBLE, e.pub.library);
        return false;
    }
    HvPluginInfo block{};
    block.hostVersion = HVO_PROTOCOL_VERSION;
    HvoFunctionTable table{};
    if (!info(&block, &table)) {
        ImaReportError(SEV_ERROR, MSG_INCOMPATIBLE, e.pub.library);
        return false;
    }
    e.table = table;
    e.capabilities = block.capabilities;
    return true;
}

} // namespace

bool ParseOutputProcessorEntry(const char* profile, const char* section, const char* key, HvoOpEntry* out) {
    char value[336];
    plat::GetPrivateProfileString(section, key, "", value, sizeof value, profile);
    std::vector<std::string> tokens;
    std::string current;
    for (const char* p = value;; ++p) {
        if (*p == 0 || *p == ' ' || *p == '\t' || *p == ';') {
            if (!current.empty())
                tokens.push_back(current);
            current.clear();
            if (*p == 0)
                break;
        } else {
            current += *p;
        }
    }
    if (tokens.empty())
        return false;
    *out = HvoOpEntry{};
    std::snprintf(out->pub.name, sizeof out->pub.name, "%s", key);
    std::snprintf(out->pub.library, sizeof out->pub.library, "%s", tokens[0].c_str());
    if (tokens.size() > 1) {
        switch (std::toupper(static_cast<unsigned char>(tokens[1][0]))) {
        case 'N':
            out->flags = OP_FLAG_NATIVE;
            break;
        case 'D':
            out->flags = OP_FLAG_DEVICE;
            break;
        case 'F':
            out->flags = 0;
            break;
        default:
            return false;
        }
    }
    std::string ext = tokens.size() > 2 ? tokens[2] : "???";
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::snprintf(out->pub.extension, sizeof out->pub.extension, "%s", ext.c_str());
    return true;
}

// Builds the list in a local array and attaches it to the instance only when every entry has
// parsed; one bad entry discards the whole list. Surplus keys beyond kMaxProcessors are dropped
// with a report instead.
bool ReadOutputProcessorList(ImaInstance* inst) {
    char section[33];
    if (plat::LoadString(LibraryModule(), STR_PROCESSOR_SECTION, section, sizeof section) == 0)
        return false;
    std::vector<char> buffer;
    if (!ReadKeyNames(section, inst->iniPath, buffer))
        return false;
    std::vector<std::string> keys = SplitKeys(buffer);
    if (keys.empty()) {
        ImaReportError(SEV_ERROR, MSG_NO_PROCESSORS, inst->iniPath);
        return false;
    }
    if (keys.size() > static_cast<size_t>(kMaxProcessors)) {
        ImaReportError(SEV_ERROR3, MSG_TOO_MANY_PROCESSORS, kMaxProcessors);
        keys.resize(kMaxProcessors);
    }
    auto* entries = new (std::nothrow) HvoOpEntry[keys.size()]();
    if (!entries) {
        ImaReportError(SEV_INTERNAL, MSG_NO_LOCAL_MEMORY);
        return false;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!ParseOutputProcessorEntry(inst->iniPath, section, keys[i].c_str(), &entries[i])) {
            delete[] entries;
            ImaReportError(SEV_ERROR, MSG_BAD_ENTRY, inst->iniPath, static_cast<int>(i));
            return false;
        }
        // Records the place in the profile before ChooseNative may swap entries, so the original
        // position survives a changed index.
        entries[i].pub.listPosition = static_cast<int32_t>(i);
    }
    inst->processors = entries;
    inst->processorCount = static_cast<int32_t>(keys.size());
    ChooseNative(inst);
    // Text modes are stored by processor index, so they must be read after ChooseNative has
    // settled the order.
    ReadTextModes(inst);
    return true;
}

void FreeProcessors(ImaInstance* inst) {
    delete[] inst->processors;
    inst->processors = nullptr;
    // A count of zero makes ValidIndex refuse every index from here on.
    inst->processorCount = 0;
}

// Loads are counted: a library already in memory only gains a reference, and each successful call
// needs one ReleaseOutputProcessor. The module is stored last, after handshake and native check,
// so a non-null module marks an entry that is ready for use.
bool LoadOutputProcessor(int index) {
    HvoOpEntry* e = EntryFor(index);
    if (!e)
        return false;
    if (e->module) {
        ++e->loadCount;
        return true;
    }
    std::string path = LocateProcessorLibrary(e->pub.library);
    if (path.empty() || path.size() > 255) {
        ImaReportError(SEV_ERROR, MSG_CANNOT_FIND, e->pub.library);
        return false;
    }
    plat::ModuleHandle module = plat::LoadModule(path.c_str(), nullptr);
    if (!module) {
        ImaReportError(SEV_ERROR, MSG_CANNOT_LOAD, path.c_str());
        return false;
    }
    if (!Handshake(*e, module)) {
        plat::FreeModule(module);
        return false;
    }
    if (index == 0 && !(e->capabilities & HVO_CAP_NATIVE)) {
        plat::FreeModule(module);
        // The handshake has already stored the table, whose pointers lead into the library just
        // unloaded, so it is emptied.
        e->table = HvoFunctionTable{};
        ImaReportError(SEV_ERROR, MSG_NOT_NATIVE);
        return false;
    }
    e->module = module;
    e->loadCount = 1;
    return true;
}

void ReleaseOutputProcessor(int index) {
    HvoOpEntry* e = EntryFor(index);
    if (!e)
        return;
    if (!e->module) {
        ImaReportError(SEV_ERROR3, MSG_INTERNAL);
        return;
    }
    if (--e->loadCount > 0)
        return;
    plat::FreeModule(e->module);
    e->module = nullptr;
    e->loadCount = 0;
    // The function pointers lose their target with the library, so the table is cleared along with
    // the handle.
    e->table = HvoFunctionTable{};
}

// Hands out one shared instance per processor index and counts its users. The library must have
// been loaded with LoadOutputProcessor first, because the open function comes from its table.
HVOINSTANCE OpenProcessorInstance(int index) {
    ImaInstance* inst = nullptr;
    HvoOpEntry* e = EntryFor(index, &inst);
    if (!e)
        return nullptr;
    if (!e->module) {
        ImaReportError(SEV_ERROR, MSG_INTERNAL);
        return nullptr;
    }
    ProcessorInstance& pair = inst->processorInstances[index];
    if (pair.instance) {
        ++pair.refs;
        return pair.instance;
    }
    HvPluginOpenParams params{};
    params.version = HVO_PROTOCOL_VERSION;
    params.hostModule = inst->callerModule;
    params.appName = inst->appName;
    params.iniPath = inst->iniPath;
    params.messageCallback = inst->errorFunction;
    params.ownerWindow = inst->ownerWindow;
    // An empty slot and an open function that returns null are treated alike: the failure is
    // reported and the pair stays unset, so a later call tries again.
    HVOINSTANCE opened = e->table.OpenInstance ? e->table.OpenInstance(&params) : nullptr;
    if (!opened) {
        ImaReportError(SEV_ERROR, MSG_CANNOT_INIT, e->pub.library);
        return nullptr;
    }
    pair.instance = opened;
    pair.refs = 1;
    return opened;
}

void ReleaseProcessorInstance(int index) {
    ImaInstance* inst = nullptr;
    HvoOpEntry* e = EntryFor(index, &inst);
    if (!e)
        return;
    ProcessorInstance& pair = inst->processorInstances[index];
    // The library must still be loaded here, since closing goes through its table. Instances
    // therefore have to be released before the last reference to the library.
    if (!e->module || !pair.instance) {
        ImaReportError(SEV_ERROR, MSG_INTERNAL);
        return;
    }
    if (--pair.refs > 0)
        return;
    if (e->table.CloseInstance)
        e->table.CloseInstance(pair.instance);
    // Resetting the pair makes the next OpenProcessorInstance open a new instance rather than
    // return the closed one.
    pair = {};
}

int32_t GetOutputProcessorCount() {
    ImaInstance* inst = RequireInstance();
    return inst ? inst->processorCount : 0;
}

int32_t GetOutputProcessorInfo(int32_t index, HvoProcessorInfo* out) {
    // Takes a reference of its own, so the table is valid during the query even if nobody else has
    // loaded the processor. If this was the only reference, the release at the end unloads the
    // library again.
    if (!out || !LoadOutputProcessor(index))
        return 0;
    HvoOpEntry* e = EntryFor(index);
    std::memcpy(&out->entry, &e->pub, sizeof out->entry);
    out->info = HvPluginInfo{};
    out->info.hostVersion = HVO_PROTOCOL_VERSION;
    int32_t result = e->table.QueryInfo ? e->table.QueryInfo(&out->info, nullptr) : 0;
    ReleaseOutputProcessor(index);
    return result;
}

void FillProcessorSlots(IMAFNTAB& t) {
    t.GetOutputProcessorCount = GetOutputProcessorCount;
    t.GetOutputProcessorInfo = GetOutputProcessorInfo;
}

} // namespace drawcore
