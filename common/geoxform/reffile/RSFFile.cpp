// Registration files: a count line "2 n", then one line per control point
// with its name, source x y z and target x y z.
#include <geoxform/Georef.h>
#include <geoxform/ProjError.h>

#include "TextLine.h"

#include <cstring>
#include <memory>

namespace Geoxform {

namespace {

// Reads and writes the control points of a registration file kept beside a data file, named like
// it but with the extension .RSF. Reading fills a local GEOREF and hands it to the caller only at
// the end, so the caller's record stays untouched when the file is missing or the read fails.
// Writing builds the whole text first, and turns coefficients into points when there are no
// control points to list. A missing file also returns true, so a caller needs the flags to learn
// whether anything was read.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

constexpr int kLineLength = 255;
// A count above this is no registration file of real control points.
constexpr int kMaxPoints = 1 << 20;

std::string RsfName(const char* dataFile) {
    return DropExtension(dataFile) + ".RSF";
}

// Tokens 2, 3, 5 and 6 of a point line; the others are read and dropped.
void ParsePoint(const char* line, GEOREFPOINT& source, GEOREFPOINT& target) {
    char token[kLineLength + 1];
    double v[8] = {};
    const char* p = line;
    // A short line ends the loop early and leaves the remaining values zero. The tokens P, 1, 2,
    // 0, 3, 4, 0, 1 give the source (1, 2) and the target (3, 4).
    for (int i = 0; i < 8 && p; ++i) {
        p = NextToken(p, token, kLineLength);
        if (p)
            v[i] = LeadingNumber(token);
    }
    source = {v[1], v[2]};
    target = {v[4], v[5]};
}

} // namespace

bool GeoxformReadBlueMarbleRSF(const char* dataFile, GEOREF* out, unsigned* flags) {
    if (flags)
        *flags = 0;
    GEOREF local;
    std::memset(&local, 0, sizeof local);
    if (!dataFile) {
        ProjReportError("RSFFile", __LINE__, 20205, nullptr);
        return false;
    }
    File file(OpenCompanion(RsfName(dataFile)));
    if (!file)
        return true;
    char line[kLineLength + 1];
    if (!ReadLine(file.get(), line, kLineLength))
        return true;
    char token[kLineLength + 1];
    const char* p = NextToken(line, token, kLineLength);
    const int count = p && NextToken(p, token, kLineLength) ? LeadingInt(token) : 0;
    if (count >= 1) {
        // The limit is tested first, so an oversized count never reaches the allocation.
        if (count > kMaxPoints || !RefAllocControls(&local, count)) {
            ProjReportError("RSFFile", __LINE__, 20201, nullptr);
            return false;
        }
        bool complete = true;
        for (int i = 0; i < count; ++i) {
            if (!ReadLine(file.get(), line, kLineLength)) {
                complete = false;
                break;
            }
            ParsePoint(line, local.pSource[i], local.pTarget[i]);
        }
        if (complete) {
            if (flags)
                *flags |= REF_READ_CONTROLS;
            local.Method = GEOREF_HELMERT;
        } else {
            // A file with fewer lines than its count yields no points at all, though REF_READ_FILE
            // is still set below.
            RefFreeControls(&local);
        }
    }
    if (flags)
        *flags |= REF_READ_FILE;
    // The byte copy hands the control arrays over: from here the caller owns them and has to free
    // them.
    if (out)
        std::memcpy(out, &local, sizeof local);
    else
        RefFreeControls(&local);
    return true;
}

bool GeoxformWriteBlueMarbleRSF(const char* dataFile, GEOREF* georef) {
    if (!dataFile || !georef)
        return true;
    GEOREF copy = *georef;
    GEOREF corners;
    std::memset(&corners, 0, sizeof corners);
    const bool needCorners = copy.Method == GEOREF_NONE || copy.Method == GEOREF_KNOWN_COEFFICIENTS ||
                             copy.nPoints < 1 || !copy.pSource || !copy.pTarget;
    if (needCorners) {
        corners = copy;
        // The copied pointers still belong to the caller. They are dropped so that the
        // RefFreeControls below releases only what RefCoeffToControls made.
        corners.pSource = corners.pTarget = nullptr;
        corners.nPoints = 0;
        if (!RefCoeffToControls(&corners, 0, 0))
            return true;
        copy = corners;
    }
    std::string text = "2 " + std::to_string(copy.nPoints) + "\n";
    for (int i = 0; i < copy.nPoints; ++i)
        text += "\"Point " + std::to_string(i) + "\" " + FormatNumber(copy.pSource[i].x) + " " +
                FormatNumber(copy.pSource[i].y) + " 0.0 " + FormatNumber(copy.pTarget[i].x) + " " +
                FormatNumber(copy.pTarget[i].y) + " 0.0 1\n";
    const bool ok = WriteWholeFile(RsfName(dataFile), text);
    if (needCorners)
        RefFreeControls(&corners);
    return ok;
}

} // namespace Geoxform
