// What hvhost's grid commands share: the output format an extension asks
// for, the writer of a grid file, and the guard that turns the library's
// thrown errors into a failure.
#pragma once

#include "Command.h"

#include <cstdio>
#include <string>

namespace grd {
class CGrid;
}

namespace hvhost {

// The format code of a format name (kvrb, kvbb, kvaa, xyz); false when unknown.
bool GridFormatByName(const std::string& name, int& code);
// The format an output path's extension asks for; .grd and anything else is the tagged file.
int GridFormatByExtension(const std::string& path);

// Exports grid to file, a pending output's temporary, in the format of code;
// name is the output's own name for the messages. False after printing why;
// a grid whose nodes are all blank is not written (its z limits are empty).
bool ExportGrid(const char* command, grd::CGrid& grid, const std::string& file, const std::string& name,
                int code);

// Writes grid to path in the format of code, through a temporary moved into
// place once the whole file is written: a cancelled or failed write leaves
// an earlier file of that name as it was. False after printing why.
bool SaveGrid(const char* command, grd::CGrid& grid, const std::string& path, int code);
// The same in the format path's extension asks for.
bool SaveGrid(const char* command, grd::CGrid& grid, const std::string& path);

// Runs body, turning the library's thrown internal errors into a failure.
template <typename Body> int Guarded(Body body) {
    try {
        return body();
    } catch (int code) {
        std::fprintf(stderr, "hvhost: operation failed (%d)\n", code);
        return kFailed;
    }
}

} // namespace hvhost
