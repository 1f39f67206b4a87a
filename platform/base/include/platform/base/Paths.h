// File paths as the libraries' callers write them: '/' and '\' both separate
// folders, and ':' marks a drive only as the second character ("C:\maps").
// Companion files (".MID" beside ".MIF", ".DBF" beside ".SHP") are found by
// one rule everywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <platform_base/platform_base_export.h>

namespace plat {

// A path cut into drive ("C:" or empty), folder (with its trailing
// separator), name without extension, and extension (with its dot, or
// empty). The four parts joined give the path back. A name that starts with
// its only dot (".profile") has no extension.
struct PathParts {
    std::string_view drive;
    std::string_view folder;
    std::string_view stem;
    std::string_view extension;
};

PLATFORM_API bool IsPathSeparator(char c);
PLATFORM_API PathParts SplitPath(std::string_view path);

// The index where the file name starts: after the last separator or the drive.
PLATFORM_API size_t FileNameStart(std::string_view path);
// "dir/name.ext" -> "name.ext".
PLATFORM_API std::string_view FileNameOf(std::string_view path);
// "dir/name.ext" -> "dir/" (drive and trailing separator kept; "" for a bare name).
PLATFORM_API std::string_view FolderOf(std::string_view path);
// "dir/name.ext" -> ".ext"; "" when the name has none.
PLATFORM_API std::string_view ExtensionOf(std::string_view path);
// The path with its extension replaced (extension given with its dot, or
// empty to remove it).
PLATFORM_API std::string ReplaceExtension(std::string_view path, std::string_view extension);
// folder and name joined with one '/' unless folder is empty or already ends
// in a separator or a drive.
PLATFORM_API std::string JoinPath(std::string_view folder, std::string_view name);

// ASCII case-insensitive equality, for file names and extensions.
PLATFORM_API bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The file to open for path: path itself when it exists, else the first
// entry of its folder (in byte order of the names) whose name equals path's
// name ignoring case; nothing when neither exists. "roads.DBF" beside
// "roads.shp" and "TR01CATD.DDF" for "tr01catd.ddf" are found.
PLATFORM_API std::optional<std::string> FindCompanion(const std::string& path);

} // namespace plat
