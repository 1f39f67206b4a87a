#include "Filters.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <platform/base/Files.h>
#include <platform/base/Paths.h>
#include <platform/base/Profile.h>
#include <toolbase/CallerInstance.h>

namespace hvhost::imp {

namespace {

std::vector<std::string> Tokens(const std::string& value) {
    // Split as a C tokenizer does: runs of ';' count as one.
    std::vector<std::string> out;
    std::string token;
    for (char c : value) {
        if (c == ';') {
            if (!token.empty())
                out.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty())
        out.push_back(token);
    return out;
}

} // namespace

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<FilterEntry> ReadFilterList(const std::string& profile) {
    std::vector<char> keys(32768);
    const uint32_t n = plat::GetPrivateProfileString(kFilterSection, nullptr, "", keys.data(),
                                                     uint32_t(keys.size()), profile.c_str());
    std::vector<FilterEntry> out;
    for (size_t at = 0; at < n && keys[at] != 0; at += std::strlen(&keys[at]) + 1) {
        char value[80];
        plat::GetPrivateProfileString(kFilterSection, &keys[at], "", value, sizeof value, profile.c_str());
        std::vector<std::string> t = Tokens(value);
        t.resize(3);
        out.push_back({&keys[at], t[0], Lower(t[1])});
        if (out.size() == 50)
            break;
    }
    return out;
}

std::string ChooseFilter(const std::string& file, const std::string& filter,
                         const std::vector<FilterEntry>& entries, std::string& error) {
    if (!filter.empty())
        return filter;
    std::string extension = Lower(std::string(plat::ExtensionOf(file)));
    if (!extension.empty())
        extension.erase(0, 1);
    std::vector<std::string> matches;
    for (const auto& e : entries)
        if (e.extension == extension &&
            std::find(matches.begin(), matches.end(), Lower(e.dll)) == matches.end())
            matches.push_back(Lower(e.dll));
    if (matches.size() == 1)
        return matches[0];
    error = matches.empty() ? "no import filter for '." + extension + "' (name one with --filter)"
                            : "several import filters for '." + extension + "' (name one with --filter)";
    return {};
}

std::string ShippedProfile() {
    const std::string program = plat::ProgramFileName();
    if (program.empty())
        return {};
    const std::string path = plat::JoinPath(plat::FolderOf(program), "hvhost.ini");
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

bool ProfileChoice::Choose(const std::string& given, const char* fallback, std::string& error, bool shipped) {
    if (!given.empty()) {
        path_ = given;
        return true;
    }
    path_ = shipped ? ShippedProfile() : std::string();
    if (!path_.empty())
        return true;
    if (fallback == nullptr) {
        error = "no hvhost.ini beside the program (name a profile with --profile)";
        return false;
    }
    if (!temporary_.Create(error, "hvprofile", ".ini"))
        return false;
    temporary_.Close();
    std::ofstream(temporary_.Path()) << fallback;
    path_ = temporary_.Path();
    return true;
}

int PrintReport(const _HVERRINFO* info) {
    if ((info->wFlags & HVERR_DETAILS) == 0)
        return info->wFlags == 4 || info->wFlags == 0x8004 ? 0 : HVERR_ANSWER_DETAILS;
    std::string text = info->pszMessage ? info->pszMessage : "";
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.replace(at, 2, " ");
    std::fprintf(stderr, "%s %u: %s\n", info->pszModule ? info->pszModule : "?", unsigned(info->wMessageID),
                 text.c_str());
    return 0;
}

// Filters sit beside the libraries; the loader looks beside the module that
// asks.
bool LoadedFilter::Load(const std::string& name, std::string& error) {
    module = plat::LoadModule(
        name.c_str(), plat::ModuleFromAddress(reinterpret_cast<const void*>(&HVGetCallerInstancePtr)));
    if (module == nullptr) {
        error = "cannot load " + name + ": " + plat::LastLoadError();
        return false;
    }
    auto info = reinterpret_cast<HviInfoFunction>(plat::GetProcAddress(module, HVI_INFO_NAME));
    if (info == nullptr) {
        error = name + " is not an import filter";
        return false;
    }
    HvPluginInfo block{};
    block.hostVersion = HviProtocolVersion;
    block.requestFlags = HVPLUGIN_REQUEST_SHORT_NAME;
    if (!info(&block, &table) || block.moduleClass != HVPLUGIN_CLASS_IMPORT_FILTER) {
        error = name + " refused the handshake";
        return false;
    }
    shortName = block.name;
    block.requestFlags = HVPLUGIN_REQUEST_DESCRIPTION;
    if (info(&block, nullptr))
        description = block.name;
    return true;
}

bool LoadedFilter::Open() {
    const int16_t version = HviProtocolVersion;
    instance = table.OpenInstance ? table.OpenInstance(&version) : nullptr;
    return instance != nullptr;
}

LoadedFilter::~LoadedFilter() {
    if (instance != nullptr)
        table.CloseInstance(instance);
    if (module != nullptr)
        plat::FreeModule(module);
}

} // namespace hvhost::imp
