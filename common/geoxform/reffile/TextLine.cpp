// Line and token reading and the companion names of the georeference files.
#include "TextLine.h"

#include <platform/base/Files.h>
#include <platform/base/Numbers.h>
#include <platform/base/Paths.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <vector>

namespace Geoxform {

int ReadLine(FILE* file, char* buffer, int length) {
    int n = 0;
    buffer[0] = '\0';
    int c = 0;
    bool any = false;
    while (n < length && (c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            return 1;
        if (c == '\r')
            continue;
        buffer[n++] = static_cast<char>(c);
        buffer[n] = '\0';
    }
    if (c == EOF)
        return any ? 1 : 0;
    return 1; // the rest of a long line is left for the next call
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

const char* NextToken(const char* text, char* token, int length) {
    if (!text || !token || length <= 0)
        return nullptr;
    while (*text && IsBlank(*text))
        ++text;
    if (!*text)
        return nullptr;
    int n = 0;
    token[0] = '\0';
    auto store = [&](char c) {
        if (n < length) {
            token[n++] = c;
            token[n] = '\0';
            return true;
        }
        return false;
    };
    if (*text == '"' || *text == '\'') {
        const char quote = *text++;
        for (; *text && *text != quote; ++text)
            if (!store(*text))
                return text;
        if (*text == quote)
            ++text;
    } else {
        for (; *text && !IsBlank(*text); ++text)
            if (!store(*text))
                return text;
    }
    while (*text && IsBlank(*text))
        ++text;
    return text;
}

std::string DropExtension(const char* path) {
    const std::string_view p(path);
    return std::string(p.substr(0, p.size() - plat::ExtensionOf(p).size()));
}

std::string Extension(const char* path) {
    const std::string_view ext = plat::ExtensionOf(path);
    return std::string(ext.empty() ? ext : ext.substr(1));
}

FILE* OpenCompanion(const std::string& name) {
    const std::optional<std::string> found = plat::FindCompanion(name);
    return found ? plat::OpenInputStream(*found) : nullptr;
}

namespace {

// The world file follows the case of the data file's extension, so that
// programs that look for it by exact name find it: "map.pgw" beside
// "map.png", "MAP.TFW" beside "MAP.TIF". An extension of mixed case
// ("Png") gets the lower case, the usual spelling; an extension without
// letters, or none, keeps the capital W the names have always ended in
// ("mapW" beside "map").
bool UpperCaseExtension(std::string_view ext) {
    for (char c : ext)
        if (std::islower(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string InCaseOf(std::string text, std::string_view ext) {
    const bool upper = UpperCaseExtension(ext);
    for (char& c : text)
        c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::string WorldFileName(const char* dataFile) {
    const std::string ext = Extension(dataFile);
    if (ext.size() >= 3)
        return DropExtension(dataFile) + "." + InCaseOf({ext[0], ext[2], 'w'}, ext);
    return std::string(dataFile) + InCaseOf("w", ext);
}

std::vector<std::string> WorldFileCandidates(const char* dataFile) {
    const std::string stem = DropExtension(dataFile);
    const std::string ext = Extension(dataFile);
    return {ext.size() >= 3 ? stem + "." + InCaseOf({ext[0], ext[2], 'w'}, ext) : stem + "W",
            std::string(dataFile) + InCaseOf("w", ext), stem + ".WLD"};
}

std::string FormatNumber(double v) {
    return plat::FormatDouble(v, 15, 'G');
}

double NextNumber(std::string_view& text) {
    double v = 0;
    return plat::ScanDouble(text, v) ? v : 0.0;
}

double LeadingNumber(std::string_view text) {
    return NextNumber(text);
}

int32_t LeadingInt(std::string_view text) {
    int64_t v = 0;
    if (!plat::ScanInt(text, v))
        return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool WriteWholeFile(const std::string& path, std::string_view text) {
    std::string error;
    return plat::WriteFileReplacing(path, text, error);
}

} // namespace Geoxform
