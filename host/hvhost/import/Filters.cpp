/*
 * Finds the import filter module for a file and loads it, and supplies the profile, report printer
 * and pen sample that go with running it. OpenFilter ties the choice together: ChooseFilter
 * matches the file's extension against entries read earlier by ReadFilterList, and the loader then
 * locates and loads the module. ProfileChoice settles which profile file is in use and owns a
 * temporary one if it had to write it. PrintReport and DrawPenSample are callbacks that keep no
 * state between calls.
 */
#include "Filters.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <platform/base/Files.h>
#include <platform/base/Library.h>
#include <platform/base/Paths.h>
#include <platform/gdi/Gdi.h>

namespace hvhost::imp {

std::string Lower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 can have.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<FilterEntry> ReadFilterList() {
    drawcore::ImportFilter loader;
    std::vector<FilterEntry> out;
    for (const HviFilterEntry& e : loader.List())
        out.push_back({e.description, e.dllName, Lower(e.extension)});
    return out;
}

std::string ChooseFilter(const std::string& file, const std::string& filter,
                         const std::vector<FilterEntry>& entries, std::string& error) {
    if (!filter.empty())
        return filter;
    std::string extension = Lower(std::string(plat::ExtensionOf(file)));
    // Drops the leading dot, as the list holds extensions without one: "Plan.DXF" is looked up as
    // "dxf".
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
    // The error_code form reports a failed check as "not a file" instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

bool ProfileChoice::Choose(const std::string& given, const char* fallback, std::string& error, bool shipped) {
    // A given profile is taken as it is, without testing that it exists.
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
    // Closed first, then written by name. The stream is a temporary object, so the text is flushed
    // and the file closed before path_ is handed out.
    temporary_.Close();
    std::ofstream(temporary_.Path()) << fallback;
    path_ = temporary_.Path();
    return true;
}

int32_t DrawPenSample(int32_t action, plat::HWND, void* dc, const void* rect, void* pen) {
    if (action != 2)
        return 1;
    if (dc == nullptr || rect == nullptr || pen == nullptr)
        return 0;
    const auto& line = *static_cast<const HviLineBundle*>(pen);
    const auto& r = *static_cast<const RECT*>(rect);
    if (line.style == 5)
        return 1; // an invisible pen shows nothing
    static constexpr int kStyles[5] = {plat::PS_SOLID, plat::PS_DASH, plat::PS_DOT, plat::PS_DASHDOT,
                                       plat::PS_DASHDOTDOT};
    const int style = line.style >= 0 && line.style < 5 ? kStyles[line.style] : plat::PS_SOLID;
    // A width outside 0 to 1 inch, or one that is not a number, counts as 0 and ends up as one
    // pixel.
    const double inches = line.width >= 0.0 && line.width <= 1.0 ? line.width : 0.0;
    // Converts at 96 pixels per inch with rounding: 0.02 inch gives 1.92 + 0.5, cut to 2 pixels.
    // Half the rectangle's height is the upper limit, and 1 is the lower one even in a flat
    // rectangle.
    const int width = std::max(1, std::min(int(inches * 96.0 + 0.5), (r.bottom - r.top) / 2));
    auto hdc = static_cast<plat::HDC>(dc);
    // GDI draws the dashed and dotted styles of CreatePen just for pens one pixel wide, so wider
    // ones are made solid.
    plat::HPEN drawn = plat::CreatePen(width > 1 ? plat::PS_SOLID : style, width,
                                       plat::RGB(line.red, line.green, line.blue));
    if (drawn == nullptr)
        return 0;
    plat::HGDIOBJ old = plat::SelectObject(hdc, drawn);
    // The inset grows with the pen because its round ends reach half a width past the end points.
    // A 10 pixel pen starts 9 pixels in.
    const int y = (r.top + r.bottom) / 2, inset = 4 + width / 2;
    plat::MoveToEx(hdc, r.left + inset, y, nullptr);
    plat::LineTo(hdc, r.right - inset, y);
    // The old pen goes back first, since a pen must not be deleted while it is selected into a
    // device context.
    plat::SelectObject(hdc, old);
    plat::DeleteObject(drawn);
    return 1;
}

int PrintReport(const _HVERRINFO* info) {
    // Nothing is printed without HVERR_DETAILS. The answer is then HVERR_ANSWER_DETAILS, except
    // for flags of exactly 4 or 0x8004, which get 0.
    if ((info->wFlags & HVERR_DETAILS) == 0)
        return info->wFlags == 4 || info->wFlags == 0x8004 ? 0 : HVERR_ANSWER_DETAILS;
    std::string text = info->pszMessage ? info->pszMessage : "";
    // Each CRLF pair becomes one space, which keeps a message with such breaks on a single line of
    // stderr.
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.replace(at, 2, " ");
    std::fprintf(stderr, "%s %u: %s\n", info->pszModule ? info->pszModule : "?", unsigned(info->wMessageID),
                 text.c_str());
    return 0;
}

bool OpenFilter(drawcore::ImportFilter& f, const std::string& file, const std::string& filter,
                const std::vector<FilterEntry>& entries, std::string& error) {
    // Cleared first so that an old message is not mistaken for a new one: callers read an empty
    // error after false as "the loader has reported it".
    error.clear();
    const std::string module = ChooseFilter(file, filter, entries, error);
    if (module.empty())
        return false;
    const std::string path = f.Locate(module.c_str());
    return !path.empty() && f.Load(path.c_str());
}

} // namespace hvhost::imp
