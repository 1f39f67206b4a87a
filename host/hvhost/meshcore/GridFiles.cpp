/*
 * Picks the format of an output grid from a name or an extension, refuses unsuitable outputs
 * before the work, and writes grids through a temporary file. SaveGrid creates the pending file,
 * lets ExportGrid fill it, commits it and prints the summary. ExportGrid brings the grid's z
 * limits up to date, and ZRangeText reads them, so the summary must come after the export.
 * Failures are printed where they are found, and callers only pass the status on.
 */
#include "GridFiles.h"

#include "HostCallback.h"
#include "OutputFile.h"

#include <meshcore/Grid.h>

#include <cmath>
#include <platform/base/Numbers.h>

namespace hvhost {

namespace {

struct FormatName {
    const char* name;
    int code;
};
// The same table serves format names and extensions, because GridFormatByExtension looks an
// extension up as a name.
const FormatName kFormats[] = {{"kvbb", 1}, {"kvaa", 2}, {"xyz", 3}, {"kvrb", 6}};

// The lower-case extension of the file name (not of a folder); "" when it has none.
std::string ExtensionOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string::size_type dot = name.find_last_of('.');
    // A dot in first place starts a hidden file's name, not an extension: ".grd" has none,
    // "a.b.kvaa" has "kvaa".
    std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

// Nodes no finite number: a sum that overflowed. An infinity at or above the
// blank value would otherwise pass for a blank node.
long long NonFiniteNodes(const grd::CGrid& grid) {
    const double* z = grid.GetData();
    // Widened before the multiplication, so the product is not computed as an int.
    const long long n = static_cast<long long>(grid.GetNRow()) * grid.GetNCol();
    long long bad = 0;
    for (long long k = 0; k < n; ++k)
        bad += std::isfinite(z[k]) ? 0 : 1;
    return bad;
}

} // namespace

bool IsGridExtension(const std::string& path) {
    const std::string ext = ExtensionOf(path);
    int code;
    // code is only a place for the answer; what counts is whether the name was found.
    return ext.empty() || ext == "grd" || ext == "xyz" || ext == "dat" || GridFormatByName(ext, code);
}

int CheckGridOutputs(const char* command, const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs, bool formatChosen) {
    if (int status = RefuseSameFiles(command, inputs, outputs); status != kOk)
        return status;
    // Empty names are passed over, so a caller may leave a place for an output it does not write.
    for (const std::string& out : outputs)
        if (!formatChosen && !out.empty() && !IsGridExtension(out))
            return UsageError(command, out + ": ." + ExtensionOf(out) +
                                           " names no grid format hvhost writes; name the file .grd or "
                                           ".kvrb (tagged grid), .kvbb (binary), .kvaa (text), .xyz or .dat "
                                           "(XYZ text)");
    return kOk;
}

// code is left untouched when the name is unknown; GridFormatByExtension relies on that for its
// default.
bool GridFormatByName(const std::string& name, int& code) {
    for (const FormatName& f : kFormats)
        if (name == f.name)
            return code = f.code, true;
    return false;
}

int GridFormatByExtension(const std::string& path) {
    const std::string ext = ExtensionOf(path);
    int code = 6;
    if (ext == "xyz" || ext == "dat")
        return 3;
    GridFormatByName(ext, code);
    return code;
}

bool ExportGrid(const char* command, grd::CGrid& grid, const std::string& file, const std::string& name,
                int code) {
    // Must come first: the blank test below and the summary read these limits.
    grid.UpdateZLimits();
    if (const long long bad = NonFiniteNodes(grid); bad > 0) {
        std::fprintf(stderr,
                     "hvhost %s: %lld node%s of the result overflowed (infinite or not a number); %s is not "
                     "written\n",
                     command, bad, bad == 1 ? "" : "s", name.c_str());
        return false;
    }
    // The limits of an all-blank grid are empty, minimum above maximum. The negated form also
    // refuses limits that are not numbers.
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
    // An early return leaves the file uncommitted, so an earlier file of that name stays.
    if (!ExportGrid(command, grid, file.Temporary(), path, code))
        return false;
    if (!file.Commit(error)) {
        std::fprintf(stderr, "hvhost %s: %s\n", command, error.c_str());
        return false;
    }
    PrintSummary(command, path, ZRangeText(grid));
    return true;
}

std::string ZRangeText(const grd::CGrid& grid) {
    return plat::FormatC("z %.6g to %.6g", grid.GetZMin(), grid.GetZMax());
}

bool SaveGrid(const char* command, grd::CGrid& grid, const std::string& path) {
    return SaveGrid(command, grid, path, GridFormatByExtension(path));
}

} // namespace hvhost
