// What hvhost's grid commands share: the output format an extension asks
// for, the writer of a grid file, and the guard that turns the library's
// thrown errors into a failure.
#pragma once

#include "Command.h"

#include <cstdio>
#include <string>
#include <vector>

namespace grd {
class CGrid;
}

namespace hvhost {

// The format code of a format name (kvrb, kvbb, kvaa, xyz); false when unknown.
bool GridFormatByName(const std::string& name, int& code);
// The format an output path's extension asks for; .grd and anything else is the tagged file.
int GridFormatByExtension(const std::string& path);

// Whether the extension of an output path's file name names a grid format
// hvhost writes (.grd .kvrb .kvbb .kvaa .xyz .dat); a name without one gets
// the tagged grid.
bool IsGridExtension(const std::string& path);

// What a command that writes grids checks before its work: an output that is
// the same file as an input or another output, and an output whose extension
// names no grid format (unless the format was chosen). kOk, or kUsage after
// printing why.
int CheckGridOutputs(const char* command, const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs, bool formatChosen = false);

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

// "z MIN to MAX" of a grid whose z limits are up to date, for a summary line.
std::string ZRangeText(const grd::CGrid& grid);

// The gridding library's code for memory it could not get (kErrGridMemory).
inline constexpr int kGridMemoryCode = 25008;

// What a code the library threw says: memory running out is named.
inline std::string ThrownCodeText(int code) {
    if (code == kGridMemoryCode)
        return "out of memory (error " + std::to_string(code) + ")";
    return "failed (error " + std::to_string(code) + ")";
}

// Runs body, turning the library's thrown internal errors into a failure.
template <typename Body> int Guarded(Body body) {
    try {
        return body();
    } catch (int code) {
        if (code == kGridMemoryCode)
            std::fprintf(stderr, "hvhost: %s\n", ThrownCodeText(code).c_str());
        else
            std::fprintf(stderr, "hvhost: operation failed (%d)\n", code);
        return kFailed;
    }
}

} // namespace hvhost
