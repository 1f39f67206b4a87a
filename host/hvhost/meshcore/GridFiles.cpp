#include "GridFiles.h"

#include "HostCallback.h"
#include "OutputFile.h"

#include <meshcore/Grid.h>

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

bool ExportGrid(const char* command, grd::CGrid& grid, const std::string& file, const std::string& name,
                int code) {
    grid.UpdateZLimits();
    if (!(grid.GetZMin() <= grid.GetZMax())) {
        std::fprintf(stderr, "hvhost %s: every node of the result is blank; %s is not written\n", command,
                     name.c_str());
        return false;
    }
    if (!grid.Export(file.c_str(), code, false)) {
        std::fprintf(stderr, "hvhost %s: %s\n", command,
                     HostCallback::Cancelled() ? "cancelled" : (name + " was not written").c_str());
        return false;
    }
    return true;
}

bool SaveGrid(const char* command, grd::CGrid& grid, const std::string& path, int code) {
    std::string error;
    PendingOutput file;
    if (!file.Create(path, error)) {
        std::fprintf(stderr, "hvhost %s: %s\n", command, error.c_str());
        return false;
    }
    if (!ExportGrid(command, grid, file.Temporary(), path, code))
        return false;
    if (!file.Commit(error)) {
        std::fprintf(stderr, "hvhost %s: %s\n", command, error.c_str());
        return false;
    }
    return true;
}

bool SaveGrid(const char* command, grd::CGrid& grid, const std::string& path) {
    return SaveGrid(command, grid, path, GridFormatByExtension(path));
}

} // namespace hvhost
