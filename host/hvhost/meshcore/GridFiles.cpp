#include "GridFiles.h"

namespace hvhost {

namespace {

struct FormatName {
    const char* name;
    int code;
};
const FormatName kFormats[] = {{"kvbb", 1}, {"kvaa", 2}, {"xyz", 3}, {"kvrb", 6}};

} // namespace

bool GridFormatByName(const std::string& name, int& code) {
    for (const FormatName& f : kFormats)
        if (name == f.name)
            return code = f.code, true;
    return false;
}

int GridFormatByExtension(const std::string& path) {
    std::string::size_type dot = path.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    int code = 6;
    if (ext == "xyz" || ext == "dat")
        return 3;
    GridFormatByName(ext, code);
    return code;
}

} // namespace hvhost
