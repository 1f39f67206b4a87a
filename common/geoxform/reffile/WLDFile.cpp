// World files: the six affine coefficients A, D, B, E, C, F, one per line.
// A world file places the centre of the upper-left pixel at (C, F); a
// GEOREF's pixel coordinates count from the pixel's outer corner (the
// corner of the image is (0, 0), as GeoTIFF's PixelIsArea tie points and
// every resize assume), so the origin moves half a pixel on both ways.
#include <geoxform/Georef.h>
#include <geoxform/ProjError.h>

#include "TextLine.h"

#include <cstring>
#include <memory>

namespace Geoxform {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

constexpr int kLineLength = 255;

File OpenForReading(const char* dataFile) {
    for (const std::string& name : WorldFileCandidates(dataFile))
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
        v[read++] = LeadingNumber(line);
    if (read == 6) {
        if (flags)
            *flags |= REF_READ_COEFFICIENTS;
        local.A = v[0];
        local.D = v[1];
        local.B = v[2];
        local.E = v[3];
        local.C = v[4];
        local.F = v[5];
        local.C -= 0.5 * (local.A + local.B);
        local.F -= 0.5 * (local.D + local.E);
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
    const double centreX = copy.C + 0.5 * (copy.A + copy.B);
    const double centreY = copy.F + 0.5 * (copy.D + copy.E);
    std::string text;
    for (double v : {copy.A, copy.D, copy.B, copy.E, centreX, centreY})
        text += FormatNumber(v) + "\n";
    return WriteWholeFile(WorldFileName(dataFile), text);
}

} // namespace Geoxform
