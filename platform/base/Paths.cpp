/*
 * Takes paths apart and joins them as text, accepting both slash kinds and a drive prefix, and
 * finds files whose names differ only in case. FileNameStart decides where the folder ends, and
 * the splitting functions build on it. FindCompanion is the part that touches the file system.
 */
#include <platform/base/Paths.h>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace plat {

namespace {

char LowerAscii(char c) {
    // Only A to Z are folded, so the result does not depend on the locale.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool HasDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':';
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

// Returns the path's size when it ends in a separator, which makes the file name empty.
size_t FileNameStart(std::string_view path) {
    size_t start = HasDrive(path) ? 2 : 0;
    for (size_t k = start; k < path.size(); ++k)
        if (IsPathSeparator(path[k]))
            start = k + 1;
    return start;
}

PathParts SplitPath(std::string_view path) {
    PathParts parts;
    const size_t driveEnd = HasDrive(path) ? 2 : 0;
    const size_t nameStart = FileNameStart(path);
    parts.drive = path.substr(0, driveEnd);
    parts.folder = path.substr(driveEnd, nameStart - driveEnd);
    std::string_view name = path.substr(nameStart);
    const size_t dot = name.rfind('.');
    // A leading dot does not start an extension: ".profile" is all stem. Otherwise the last dot
    // counts, so "map.tar.gz" splits into "map.tar" and ".gz".
    if (dot == std::string_view::npos || dot == 0) {
        parts.stem = name;
    } else {
        parts.stem = name.substr(0, dot);
        parts.extension = name.substr(dot);
    }
    return parts;
}

std::string_view FileNameOf(std::string_view path) {
    return path.substr(FileNameStart(path));
}

std::string_view FolderOf(std::string_view path) {
    return path.substr(0, FileNameStart(path));
}

std::string_view ExtensionOf(std::string_view path) {
    return SplitPath(path).extension;
}

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
    std::string_view current = ExtensionOf(path);
    // The extension is the tail of the path and includes its dot, so the new one must bring its
    // own dot.
    std::string out(path.substr(0, path.size() - current.size()));
    out += extension;
    return out;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // A bare drive gets no slash, since "C:a" and "C:/a" name different places. An empty folder
    // yields the name alone.
    if (!out.empty() && !IsPathSeparator(out.back()) && !(out.size() == 2 && out[1] == ':'))
        out += '/';
    out += name;
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::optional<std::string> FindCompanion(const std::string& path) {
    if (path.empty())
        return std::nullopt;
    // An exact match wins without reading the directory. After that only the last component is
    // compared loosely; the folder must be spelled as it is on disk.
    if (Exists(path))
        return path;
    const std::string folder(FolderOf(path));
    const std::string_view name = FileNameOf(path);
    if (name.empty())
        return std::nullopt;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return std::nullopt;
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(dir))
        if (EqualsIgnoringCase(entry->d_name, name))
            matches.emplace_back(entry->d_name);
    ::closedir(dir);
    if (matches.empty())
        return std::nullopt;
    // Directory order is the file system's; the smallest name is the same
    // answer on every machine.
    return folder + *std::min_element(matches.begin(), matches.end());
}

} // namespace plat
