// Line and token reading and the companion names of the georeference files.
#include "TextLine.h"

#include <toolbase/FileUtil.h>

#include <cctype>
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
    std::vector<char> buf(std::char_traits<char>::length(path) + 1);
    std::char_traits<char>::copy(buf.data(), path, buf.size());
    HVDropFileExt(buf.data());
    return buf.data();
}

std::string Extension(const char* path) {
    std::vector<char> buf(std::char_traits<char>::length(path) + 1);
    HVGetFileExt(path, buf.data());
    return buf.data();
}

FILE* OpenCompanion(const std::string& name) {
    if (FILE* f = std::fopen(name.c_str(), "r"))
        return f;
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    for (int upper = 1; upper >= 0; --upper) {
        std::string variant = name;
        for (size_t i = dot + 1; i < variant.size(); ++i)
            variant[i] = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(variant[i]))
                                                 : std::tolower(static_cast<unsigned char>(variant[i])));
        if (FILE* f = std::fopen(variant.c_str(), "r"))
            return f;
    }
    return nullptr;
}

std::string FormatNumber(double v) {
    char format[16], text[64];
    std::snprintf(format, sizeof format, "%%.%dlG", 15);
    std::snprintf(text, sizeof text, format, v);
    return text;
}

} // namespace Geoxform
