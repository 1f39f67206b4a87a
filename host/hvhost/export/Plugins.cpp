// hvhost plugins: every plug-in the profile lists, loaded and handshaken as
// its host would, with its name, module id, version and extensions, or why it
// did not load.
#include "Command.h"
#include "Filters.h"
#include "PluginSections.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <drawcore/Fonts.h>
#include <drawcore/HvoProcessor.h>
#include <platform/base/Library.h>
#include <platform/base/Profile.h>
#include <toolbase/CallerInstance.h>
#include <toolbase/PluginInfo.h>

namespace hvhost::plug {

namespace {

// Any run of separators counts as one and no field is empty: "a.so; 1  DXF" gives "a.so", "1" and
// "DXF". An empty value, or one of separators alone, gives no fields.
std::vector<std::string> Fields(const char* value) {
    std::vector<std::string> out;
    std::string current;
    for (const char* p = value;; ++p) {
        // The closing null counts as a separator too, so the last field is stored before the
        // return below.
        if (*p == 0 || *p == ';' || *p == ' ' || *p == '\t') {
            if (!current.empty())
                out.push_back(current);
            current.clear();
            if (*p == 0)
                return out;
        } else {
            current += *p;
        }
    }
}

} // namespace

// The table is built on the first call and lives as long as the program, so callers may keep
// references to its entries. The last number of a row is a zero-based index into the fields of a
// value, where field 0 is the library: 2 means the third field.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"Output Processors", HVO_INFO_NAME, HVO_PROTOCOL_VERSION, 2},
        {hvhost::imp::kFilterSection, "HVI_INFO", 5, 1},
        {"Font Engines", VYR_INFO_NAME, 5, -1},
        {"Glyph Cache", HVC_INFO_NAME, 3, -1},
    };
    return kinds;
}

std::vector<Entry> ReadSection(const std::string& profile, const Kind& kind) {
    std::vector<char> keys(32768);
    // With a null key name the call returns the names of the section's keys instead of a value,
    // each ended by a null, with one more null after the last.
    const uint32_t n = plat::GetPrivateProfileString(kind.section, nullptr, "", keys.data(),
                                                     uint32_t(keys.size()), profile.c_str());
    std::vector<Entry> out;
    // Each step skips a name and its null: for "A", "BC" the names start at 0 and 2, and the walk
    // ends at 5.
    for (size_t at = 0; at < n && keys[at] != 0; at += std::strlen(&keys[at]) + 1) {
        char value[512];
        plat::GetPrivateProfileString(kind.section, &keys[at], "", value, sizeof value, profile.c_str());
        std::vector<std::string> f = Fields(value);
        // A key without a value still makes an entry, with an empty library, so that Run can
        // report it.
        Entry e{&keys[at], f.empty() ? "" : f[0], ""};
        // A value with too few fields leaves the extension empty, which Run prints as "-".
        if (kind.extensionField >= 0 && size_t(kind.extensionField) < f.size())
            e.extension = hvhost::imp::Lower(f[size_t(kind.extensionField)]);
        out.push_back(e);
    }
    return out;
}

} // namespace hvhost::plug

namespace {

using hvhost::plug::Entry;
using hvhost::plug::Kind;

constexpr const char* kName = "plugins";

// Set to loaded only once the plug-in's entry has accepted the handshake, not when its module
// merely loads. Until then why holds the reason, and name, id and version keep their defaults.
struct Handshake {
    bool loaded = false;
    std::string why, name;
    unsigned id = 0;
    int version = 0;
};

// The library loaded beside the libraries (where the hosts look) and its
// entry asked for its short name, as the kind's host asks.
Handshake Shake(const std::string& library, const Kind& kind) {
    Handshake h;
    plat::ModuleHandle module = plat::LoadModule(
        library.c_str(), plat::ModuleFromAddress(reinterpret_cast<const void*>(&HVGetCallerInstancePtr)));
    if (!module) {
        h.why = "cannot load: " + plat::LastLoadError();
        return h;
    }
    using Info = int32_t (*)(HvPluginInfo*, void*);
    auto info = reinterpret_cast<Info>(plat::GetProcAddress(module, kind.entry));
    if (!info) {
        h.why = std::string("no ") + kind.entry + " entry";
    } else {
        // Zeroed first, so the fields not set here reach the plug-in as zero.
        HvPluginInfo block{};
        block.hostVersion = kind.hostVersion;
        block.requestFlags = HVPLUGIN_REQUEST_SHORT_NAME;
        if (!info(&block, nullptr)) {
            h.why = "refused the handshake of host version " + std::to_string(kind.hostVersion);
        } else {
            h.loaded = true;
            // The length is bounded by the array, since a name that fills it may have no closing
            // null.
            h.name.assign(block.name, strnlen(block.name, sizeof block.name));
            h.id = block.moduleId;
            h.version = block.pluginVersion;
        }
    }
    // Reached whether or not the entry was found or agreed. The result holds its own copies, so it
    // stays valid after the module is released.
    plat::FreeModule(module);
    return h;
}

int Run(const hvhost::Args& args) {
    std::string given;
    for (size_t i = 0; i < args.size(); ++i) {
        // A "--profile" at the end of the line has no value and falls to the error branch, which
        // picks its message by the same test. If given twice, the last one counts.
        if (args[i] == "--profile" && i + 1 < args.size())
            given = args[++i];
        else
            return hvhost::UsageError(kName, args[i] == "--profile" ? "--profile needs a value"
                                                                    : "unknown argument '" + args[i] + "'");
    }
    hvhost::imp::ProfileChoice profile;
    std::string error;
    // Failures up to here return before the toolbase is started; past that point the only way out
    // is through TOOLBASETerminate.
    if (!profile.Choose(given, nullptr, error)) {
        std::fprintf(stderr, "hvhost %s: %s\n", kName, error.c_str());
        return hvhost::kFailed;
    }
    _HVCALLERINFO caller{nullptr, "hvhost", profile.Path().c_str(), hvhost::imp::PrintReport, nullptr};
    TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    int status = hvhost::kOk;
    for (const Kind& kind : hvhost::plug::Kinds()) {
        const std::vector<Entry> entries = hvhost::plug::ReadSection(profile.Path(), kind);
        // A section that is missing or empty prints no heading and does not count as a failure.
        if (entries.empty())
            continue;
        std::printf("[%s]\n", kind.section);
        // One handshake a library: the entries of one library share it.
        std::map<std::string, Handshake> shaken;
        for (const Entry& e : entries) {
            const std::string key = hvhost::imp::Lower(e.library);
            // The map is new for each section, because a library listed in two sections must
            // answer a different entry in each.
            if (!shaken.count(key))
                shaken[key] = e.library.empty() ? Handshake{false, "no library named", "", 0, 0}
                                                : Shake(e.library, kind);
            const Handshake& h = shaken[key];
            // One failure decides the exit status, but the remaining entries are still tried and
            // printed.
            if (!h.loaded)
                status = hvhost::kFailed;
            std::printf("%-32s %-16s %-6s %s\n", e.key.c_str(), e.library.c_str(),
                        e.extension.empty() ? "-" : e.extension.c_str(),
                        h.loaded ? ("loaded " + h.name + " id " + std::to_string(h.id) + " version " +
                                    std::to_string(h.version))
                                       .c_str()
                                 : ("not loaded: " + h.why).c_str());
        }
    }
    TOOLBASETerminate();
    return status;
}

// The help text names the sections by hand, so a change to the table in Kinds needs one here too.
const hvhost::Registration reg{{kName, "load every plug-in the profile lists and show its handshake",
                                "usage: hvhost plugins [--profile FILE]\n"
                                "\n"
                                "Loads each plug-in of the profile's sections (\"Output Processors\",\n"
                                "\"HV Import Filters\", \"Font Engines\", \"Glyph Cache\"; by default\n"
                                "hvhost.ini beside the program) and asks its handshake as its host\n"
                                "would: one line an entry with its library, extension and the answer\n"
                                "(short name, module id, version) or why it did not load.\n"
                                "Exit status: 0 every entry loaded, 1 one did not, 2 bad usage.\n",
                                Run}};

} // namespace
