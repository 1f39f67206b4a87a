// GTOPO30 tiles: a text header ".hdr", a statistics file ".stx" and the raw
// elevations ".dem", rows north to south of big-endian 16-bit integers.
#include "ForeignIO.h"
#include "GridIO.h"

#include "MFCFile.h"
#include "TextUtil.h"
#include "Utility.h"

#include <platform/base/Endian.h>
#include <platform/base/Numbers.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace grd {

namespace {

enum : int {
    kErrNoHeader = 25037,
    kErrBadField = 25038,
    kErrNoStats = 25039,
    kErrBadStats = 25040,
    kErrBadHeader = 25041,
    kErrTooLong = 25042,
    kErrIncomplete = 25050,
};

// Header and statistics files are a few hundred bytes; more is no tile.
constexpr size_t kMaxTextBytes = 65536;

// Plain data throughout, which lets ReadGtopoHeader clear it with memset. The two text arrays have
// one byte more than the scan widths %4s and %19s in ParseHeader; change them together.
struct GtopoHeader {
    bool isPolar;
    char byteOrder[5];
    char layout[20];
    int nRows, nCols, nBands, nBits, bandRowBytes, totalRowBytes, bandGapBytes, noData;
    double ulxMap, ulyMap, xDim, yDim;
    int statBand, statMin, statMax;
    double statMean, statStdDev;
};

// The minimum elevation of each standard tile, which the statistics files of
// the distribution do not always give.
const struct {
    // Upper case and without extension, because GetGtopoZMin compares it exactly with the
    // upper-cased stem of the file name.
    const char* name;
    int minimum;
} kGtopoTileMinimum[] = {
    {"W180N90", 1},    {"W140N90", 1},    {"W100N90", 1}, {"W060N90", 1},    {"W020N90", -30},
    {"E020N90", -137}, {"E060N90", -152}, {"E100N90", 1}, {"E140N90", 1},    {"W180N40", 1},
    {"W140N40", -79},  {"W100N40", 1},    {"W060N40", 1}, {"W020N40", -103}, {"E020N40", -407},
    {"E060N40", 1},    {"E100N40", -40},  {"E140N40", 1}, {"W180S10", 1},    {"W140S10", 1},
    {"W100S10", 1},    {"W060S10", 1},    {"W020S10", 1}, {"E020S10", 1},    {"E060S10", 1},
    {"E100S10", 1},    {"E140S10", 1},    {"W180S60", 1}, {"W120S60", 1},    {"W060S60", 1},
    {"W000S60", 1},    {"E060S60", 1},    {"E120S60", 1}, {"ANTARCPS", 1},
};

// The whole text of a small file; false when it cannot be opened.
bool ReadSmallText(const std::string& path, std::string& text) {
    CMFCStdioFile file;
    if (!file.Open(path.c_str(), CMFCFile::kModeRead | CMFCFile::kText))
        return false;
    char buffer[4096];
    text.clear();
    unsigned n;
    // The limit is tested before each read, so a larger file is cut rather than refused, at most
    // one buffer beyond the limit. An empty file succeeds with empty text, and the callers' scans
    // then fail on it.
    while (text.size() < kMaxTextBytes && (n = file.Read(buffer, sizeof buffer)) > 0)
        text.append(buffer, n);
    return true;
}

// Serves both to recognise a header and to begin parsing it. On success rest points just behind
// the keyword, inside text, so it is valid only while that string is unchanged.
bool FirstTokenIsByteOrder(const std::string& text, const char** rest) {
    char token[20];
    int used = 0;
    // The %n conversion stores the characters consumed and does not add to the returned count,
    // hence 1 for two arguments.
    if (plat::ScanC(text.c_str(), "%19s%n", token, &used) != 1 || strcasecmp(token, "byteorder") != 0)
        return false;
    if (rest)
        *rest = text.c_str() + used;
    return true;
}

// Starts at the value of the byte order. Each %*s drops a keyword unread, so the fields are taken
// by position: in "M LAYOUT BIL NROWS 6000" the scan keeps M, BIL and 6000. All 14 stored values
// must be present.
bool ParseHeader(const char* rest, GtopoHeader& h) {
    return plat::ScanC(rest, "%4s%*s%19s%*s%d%*s%d%*s%d%*s%d%*s%d%*s%d%*s%d%*s%d%*s%lf%*s%lf%*s%lf%*s%lf",
                       h.byteOrder, h.layout, &h.nRows, &h.nCols, &h.nBands, &h.nBits, &h.bandRowBytes,
                       &h.totalRowBytes, &h.bandGapBytes, &h.noData, &h.ulxMap, &h.ulyMap, &h.xDim,
                       &h.yDim) == 14;
}

// The first failing field check of the header, or null.
const char* BadField(const GtopoHeader& h) {
    // ReadGtopoGrid decodes big-endian 16-bit values from a single band, and this check and the
    // ones on layout, bands and bits hold the header to that.
    if (strcasecmp(h.byteOrder, "M") != 0)
        return "ByteOrder";
    if (strcasecmp(h.layout, "BIL") != 0)
        return "Layout";
    if (h.nRows < 1 || h.nCols < 1 || h.nRows > CGrid::kMaxDimension || h.nCols > CGrid::kMaxDimension)
        return "nRows or nCols";
    if (h.nBands != 1)
        return "nBands";
    if (h.nBits != 16)
        return "nBits";
    // A row must hold its values; anything shorter would read past the rows.
    if (int64_t(h.totalRowBytes) < 2 * int64_t(h.nCols))
        return "TotalRowBytes";
    return nullptr;
}

bool ReadGtopoHeader(const char* path, GtopoHeader& h) {
    // Clearing must come before isPolar is set, or it would erase the flag.
    std::memset(&h, 0, sizeof h);
    // The given path may name any file of the tile; the header and statistics files are looked up
    // beside it by extension.
    const std::string hdr = FindSibling(path, ".hdr");
    h.isPolar = strcasecmp(GetFileNamePart(hdr.c_str()), "antarcps.hdr") == 0;
    std::string text;
    if (!ReadSmallText(hdr, text))
        return GRD_REPORT_ERROR(kErrNoHeader, hdr.c_str());
    // The scan of rest has to finish before text is reused for the statistics file below, since
    // rest points into it.
    const char* rest = nullptr;
    if (!FirstTokenIsByteOrder(text, &rest) || !ParseHeader(rest, h))
        return GRD_REPORT_ERROR(kErrBadHeader, hdr.c_str());
    if (const char* field = BadField(h))
        return GRD_REPORT_ERROR(kErrBadField, field, hdr.c_str());
    const std::string stx = FindSibling(path, ".stx");
    if (!ReadSmallText(stx, text))
        return GRD_REPORT_ERROR(kErrNoStats, stx.c_str());
    if (plat::ScanC(text.c_str(), "%d%d%d%lf%lf", &h.statBand, &h.statMin, &h.statMax, &h.statMean,
                    &h.statStdDev) != 5)
        return GRD_REPORT_ERROR(kErrBadStats, stx.c_str());
    return true;
}

// The table wins over the statistics file: "w020n40.dem" becomes W020N40 and gives -103. For other
// names the statistical minimum is used, except that a minimum equal to the no-data value, which
// is no elevation, becomes 0.
int GetGtopoZMin(const char* path, const GtopoHeader& h) {
    std::string stem = GetFileNamePart(path);
    // The extension pointer lies inside stem, so the difference is the length to keep.
    if (const char* ext = FindExtension(stem.c_str()))
        stem.resize(size_t(ext - stem.c_str()));
    for (char& c : stem)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& tile : kGtopoTileMinimum)
        if (stem == tile.name)
            return tile.minimum;
    return h.statMin == h.noData ? 0 : h.statMin;
}

// The header gives the position of the top row, so the bottom one is nRows - 1 steps below: 3 rows
// of 2 under 10 end at 6.
double YMinOf(const GtopoHeader& h) {
    return h.ulyMap - (h.nRows - 1) * h.yDim;
}

} // namespace

// The raw elevations carry no signature, so the decision rests on the header file beside the path,
// not on the probed bytes.
bool IsGtopoFile(const GridProbe& probe) {
    std::string text;
    return ReadSmallText(FindSibling(probe.path, ".hdr"), text) && FirstTokenIsByteOrder(text, nullptr);
}

// Takes the limits from the header, the table and the statistics, so the elevation file is not
// opened.
bool ReadGtopoHeaderIntoGrid(const char* path, CGrid& grid) {
    GtopoHeader h;
    if (!ReadGtopoHeader(path, h))
        return false;
    grid.SetNCol(h.nCols);
    grid.SetNRow(h.nRows);
    grid.SetXMin(h.ulxMap);
    grid.SetXMax(h.ulxMap + (h.nCols - 1) * h.xDim);
    grid.SetYMin(YMinOf(h));
    grid.SetYMax(h.ulyMap);
    grid.SetZMin(GetGtopoZMin(path, h));
    grid.SetZMax(h.statMax);
    return true;
}

bool ReadGtopoGrid(CGrid& grid, const CGrid::SubGrid* sub) {
    const std::string path = grid.GetFileName();
    GtopoHeader h;
    if (!ReadGtopoHeader(path.c_str(), h))
        return false;
    const std::string dem = FindSibling(path.c_str(), ".dem");
    CMFCFile file;
    if (!file.Open(dem.c_str(), CMFCFile::kModeRead))
        return GRD_REPORT_ERROR(kErrCannotFind, dem.c_str());
    // Uses the row length from the header, which may be larger than two bytes per column. The
    // length is settled before the grid is allocated: a short file is refused, a long one is read
    // only if the question is answered with 1.
    const int64_t expected = int64_t(h.nRows) * h.totalRowBytes;
    const int64_t length = file.GetLength();
    if (length < expected)
        return GRD_REPORT_ERROR(kErrIncomplete, dem.c_str());
    if (length > expected && GRD_ASK_QUESTION(kErrTooLong, dem.c_str()) != 1)
        return false;

    KeptNodes kept(sub, h.nRows, h.nCols);
    const double xMin = h.ulxMap + kept.firstCol * h.xDim;
    const double yMin = YMinOf(h) + kept.firstRow * h.yDim;
    grid.SetXMin(xMin);
    grid.SetXMax(xMin + (kept.cols - 1) * kept.colStep * h.xDim);
    grid.SetYMin(yMin);
    grid.SetYMax(yMin + (kept.rows - 1) * kept.rowStep * h.yDim);
    grid.Allocate(kept.rows, kept.cols);

    CProgress progress(ReadingCaption(dem.c_str()).c_str(), 3, 300);
    // Holds the columns from firstCol to lastCol inclusive; the step is applied when the values
    // are picked out.
    std::vector<uint8_t> buffer(static_cast<size_t>(kept.lastCol - kept.firstCol + 1) * 2);
    for (int r = 0; r < kept.rows; ++r) {
        if (!progress.SetProgress(r, kept.rows))
            return false;
        // File rows run north to south and grid rows south to north, so the index is mirrored. In
        // a file of 6000 rows, grid row 0 of a full read is file row 5999 and grid row 5999 is
        // file row 0.
        const int64_t fileRow = h.nRows - 1 - (kept.firstRow + int64_t(r) * kept.rowStep);
        // Stepping by totalRowBytes passes over padding at the row ends, which 2 * nCols would
        // not.
        file.Seek(static_cast<long>(fileRow * h.totalRowBytes + int64_t(kept.firstCol) * 2),
                  CMFCFile::kBegin);
        if (file.Read(buffer.data(), static_cast<unsigned>(buffer.size())) != buffer.size())
            return GRD_REPORT_ERROR(kErrCannotRead, dem.c_str());
        for (int c = 0; c < kept.cols; ++c) {
            // Compared as an integer with the header's no-data value, before the conversion to
            // double.
            int v = plat::ReadBEInt16(&buffer[static_cast<size_t>(c) * kept.colStep * 2]);
            grid.SetNode(r, c, v == h.noData ? grid.GetBlankVal() : double(v));
        }
    }
    // Done after the last node is set, so the limits describe the nodes kept and not the whole
    // tile's statistics.
    grid.UpdateZLimits();
    return true;
}

bool GetGtopoInfo(const char* path, std::string& text) {
    GtopoHeader h;
    if (!ReadGtopoHeader(path, h))
        return false;
    // The polar tile gives its positions and spacings in meters, the others in degrees. Elevations
    // are in meters for both.
    const char* unit = h.isPolar ? "meters" : "deg";
    return FormatInfo(
        text,
        "Name:\t%s\r\n\r\nSize:\t%d rows x %d columns\r\n\r\nSpacing:\tX=%.12lG %s\tY=%.12lG "
        "%s\r\nxMin:\t%.8lG %s\txMax:\t%.8lG %s\r\nyMin:\t%.8lG %s\tyMax:\t%.8lG %s\r\nzMin:\t%d "
        "meters\tzMax:\t%d meters\r\n\r\nNoData:\t%d",
        path, h.nRows, h.nCols, h.xDim, unit, h.yDim, unit, h.ulxMap, unit, h.ulxMap + (h.nCols - 1) * h.xDim,
        unit, YMinOf(h), unit, h.ulyMap, unit, GetGtopoZMin(path, h), h.statMax, h.noData);
}

} // namespace grd
