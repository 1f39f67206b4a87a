// World files: the six affine coefficients A, D, B, E, C, F, one per line.
#include <geoxform/Georef.h>
#include <geoxform/ProjError.h>

#include "TextLine.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace Geoxform {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

constexpr int kLineLength = 255;

std::string WrittenName(const char* dataFile) {
    const std::string ext = Extension(dataFile);
    if (ext.size() >= 3)
        return DropExtension(dataFile) + "." + ext[0] + ext[2] + "W";
    return std::string(dataFile) + "W";
}

File OpenForReading(const char* dataFile) {
    const std::string stem = DropExtension(dataFile);
    const std::string ext = Extension(dataFile);
    const std::string names[] = {ext.size() >= 3 ? stem + "." + ext[0] + ext[2] + "W" : stem + "W",
                                 std::string(dataFile) + "w", stem + ".WLD"};
    for (const std::string& name : names)
        if (FILE* f = OpenCompanion(name))
            return File(f);
    return nullptr;
}

} // namespace

bool GeoxformReadESRIWorld(const char* dataFile, GEOREF* out, unsigned* flags) {
    if (flags)
        *flags = 0;
    GEOREF local;
    std::memset(&local, 0, sizeof local);
    if (!dataFile) {
        ProjReportError("WLDFile", __LINE__, 20205, nullptr);
        return false;
    }
    File file = OpenForReading(dataFile);
    if (!file)
        return true;
    double v[6];
    int read = 0;
    char line[kLineLength + 1];
    while (read < 6 && ReadLine(file.get(), line, kLineLength))
        v[read++] = std::strtod(line, nullptr);
    if (read == 6) {
        if (flags)
            *flags |= REF_READ_COEFFICIENTS;
        local.A = v[0];
        local.D = v[1];
        local.B = v[2];
        local.E = v[3];
        local.C = v[4];
        local.F = v[5];
        local.Method = GEOREF_KNOWN_COEFFICIENTS;
    }
    if (out)
        std::memcpy(out, &local, sizeof local);
    if (flags)
        *flags |= REF_READ_FILE;
    return true;
}

bool GeoxformWriteESRIWorld(const char* dataFile, GEOREF* georef) {
    if (!dataFile || !georef)
        return true;
    GEOREF copy = *georef;
    if (copy.Method != GEOREF_KNOWN_COEFFICIENTS && !RefControlsToCoeff(&copy))
        return true;
    File file(std::fopen(WrittenName(dataFile).c_str(), "w"));
    if (!file)
        return false;
    for (double v : {copy.A, copy.D, copy.B, copy.E, copy.C, copy.F})
        if (std::fprintf(file.get(), "%s\n", FormatNumber(v).c_str()) < 0)
            return false;
    return std::fclose(file.release()) == 0;
}

} // namespace Geoxform
