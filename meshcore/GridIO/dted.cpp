// DTED cells: a 3428-byte header of three text records, then one binary
// record per longitude line (profile), west to east, each running south to north.
#include "ForeignIO.h"
#include "GridIO.h"

#include "MFCFile.h"
#include "TextUtil.h"
#include "Utility.h"

#include <platform/base/Endian.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace grd {

namespace {

// The three text records fill this exactly: UHL at 0, DSI at kDsi (80) and ACC at kAcc (728).
// ReadDtedGrid adds it to its seeks because the first data record follows at once.
constexpr int kHeaderBytes = 3428;
constexpr int kChecksumBytes = 4; // at the end of each data record
constexpr int kErrDtedFormat = 25070;
constexpr int kVoid = -32767;
// The interval fields count tenths of an arc second, so a field of 0030 gives 30 * 2.7778e-5 =
// 8.3333e-4 degrees, which is 3 seconds.
constexpr double kTenthSecond = 2.777777777777778e-5; // degrees

// Offsets of the header fields used.
enum : int {
    // Offsets count from the start of the raw header, not of the record a field belongs to. A
    // corner takes 15 bytes, 7 of latitude and then 8 of longitude, hence the steps 284, 299, 314,
    // 329.
    kUhl = 0,
    kAccuracy = 28,
    kSecurity = 32,
    kDsi = 80,
    kProductLevel = 139,
    kVerticalDatum = 221,
    kHorizontalDatum = 224,
    kSouthWest = 284,
    kNorthWest = 299,
    kNorthEast = 314,
    kSouthEast = 329,
    kLatInterval = 353,
    kLonInterval = 357,
    kLatCount = 361,
    kLonCount = 365,
    kAcc = 728,
};

// The raw text is kept beside the decoded values because GetDtedInfo formats accuracy, security,
// product level and datums straight from it. Limits and spacings are in degrees, and the limits
// are node positions: lonMax lies nLon - 1 spacings from lonMin.
struct DtedHeader {
    char raw[kHeaderBytes];
    int nLat, nLon;
    double lonMin, lonMax, latMin, latMax, lonSpacing, latSpacing;
};

// Header fields are packed without terminators, so the n characters are copied out first;
// otherwise atoi would run on into the digits of the next field. Text with no leading number gives
// 0, which for a post count then fails the minimum of 2.
int DtedFieldInt(const char* text, int n) {
    GRD_ASSERT(n >= 0 && n < 512);
    char buffer[512];
    std::memcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = '\0';
    return std::atoi(buffer);
}

// The text is degrees, two digits of minutes, two of seconds and a hemisphere letter. With three
// degree digits, "0103000W" is 10 + 30/60 and comes out as -10.5. Latitudes use two degree digits,
// so their letter sits at index 6.
double DtedFieldAngle(const char* text, int degreeDigits) {
    double degrees = DtedFieldInt(text, degreeDigits);
    double minutes = DtedFieldInt(text + degreeDigits, 2);
    double seconds = DtedFieldInt(text + degreeDigits + 2, 2);
    double v = seconds * 0.0002777777777777778 + minutes * 0.016666666666666666 + degrees;
    char h = text[degreeDigits + 4];
    return h == 'w' || h == 'W' || h == 's' || h == 'S' ? -v : v;
}

// A post is a sign and a 15-bit magnitude. Some producers write two's
// complement instead; a decoded value below -16000 (no elevation on earth)
// is read that way. -32767 (0xFFFF) is a void.
int DecodePost(const uint8_t* b) {
    // The sign bit is masked off before the bytes are joined: 0x80 0x05 gives magnitude 5, then
    // -5.
    int v = (b[0] & 0x7F) * 256 + b[1];
    if (b[0] & 0x80)
        v = -v;
    // A two's complement -5 is 0xFF 0xFB, which decodes first as -32763 and is then reread as -5.
    // Voids are left out of this, or 0xFFFF would turn into an elevation of -1.
    if (v < -16000 && v != kVoid)
        v = plat::ReadBEInt16(b);
    return v;
}

// The tolerance is relative to the larger magnitude, so it works for spacings far below one
// degree. Two zeros compare equal because the test is <=.
bool Nearly(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::fmax(std::fabs(a), std::fabs(b));
}

bool BadFormat(const char* path, const char* field, long offset) {
    return GRD_REPORT_ERROR(kErrDtedFormat, path, field, offset);
}

// Fills h and checks it against itself. On success the file stands at the first data record, which
// ReadDtedHeaderIntoGrid relies on to read the profiles in sequence without seeking.
bool ReadDtedHeader(CMFCFile& file, const char* path, DtedHeader& h) {
    // A file cut inside its header records is damaged, and says so.
    if (file.Read(h.raw, kHeaderBytes) != unsigned(kHeaderBytes))
        return BadFormat(path, "header", file.GetPosition());
    if (std::memcmp(h.raw + kUhl, "UHL", 3) != 0 || std::memcmp(h.raw + kDsi, "DSI", 3) != 0 ||
        std::memcmp(h.raw + kAcc, "ACC", 3) != 0)
        return BadFormat(path, "header signature", 0);
    h.nLat = DtedFieldInt(h.raw + kLatCount, 4);
    h.nLon = DtedFieldInt(h.raw + kLonCount, 4);
    // Two opposite corners define the limits; the other two are used below as a cross-check. Exact
    // comparison works there because the same digits pass through the same arithmetic.
    h.latMin = DtedFieldAngle(h.raw + kSouthWest, 2);
    h.lonMin = DtedFieldAngle(h.raw + kSouthWest + 7, 3);
    h.latMax = DtedFieldAngle(h.raw + kNorthEast, 2);
    h.lonMax = DtedFieldAngle(h.raw + kNorthEast + 7, 3);
    // A cell whose four corners are no rectangle is a damaged file, reported
    // as such rather than as an internal inconsistency.
    if (DtedFieldAngle(h.raw + kNorthWest + 7, 3) != h.lonMin ||
        DtedFieldAngle(h.raw + kSouthEast, 2) != h.latMin ||
        DtedFieldAngle(h.raw + kSouthEast + 7, 3) != h.lonMax ||
        DtedFieldAngle(h.raw + kNorthWest, 2) != h.latMax)
        return BadFormat(path, "corners", kDsi);
    h.lonSpacing = DtedFieldInt(h.raw + kLonInterval, 4) * kTenthSecond;
    h.latSpacing = DtedFieldInt(h.raw + kLatInterval, 4) * kTenthSecond;
    // The corners and intervals are rounded decimal text: they agree to a
    // few ulps, not always exactly.
    if (h.nLat < 2 || h.nLon < 2 || !Nearly((h.lonMax - h.lonMin) / (h.nLon - 1), h.lonSpacing) ||
        !Nearly((h.latMax - h.latMin) / (h.nLat - 1), h.latSpacing))
        return BadFormat(path, "nodal spacing", file.GetPosition());
    return true;
}

// Reads one profile of `count` posts into values (voids as kVoid).
bool ReadDtedProfile(CMFCFile& file, const char* path, int count, std::vector<int>& values) {
    // A record opens with 8 bytes, of which the 0xAA marker is tested. It shows that the position
    // really is the start of a record.
    uint8_t block[8];
    if (file.Read(block, 8) != 8 || block[0] != 0xAA)
        return BadFormat(path, "data record", file.GetPosition());
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
    if (file.Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size())
        return BadFormat(path, "profile", file.GetPosition());
    values.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        values[static_cast<size_t>(k)] = DecodePost(&bytes[static_cast<size_t>(k) * 2]);
    // Moves to the next record for a caller that reads in sequence. ReadDtedGrid seeks to an
    // absolute position before each profile and does not depend on it.
    file.Seek(kChecksumBytes, CMFCFile::kCurrent);
    return true;
}

bool OpenDted(CMFCFile& file, const char* path, DtedHeader& h) {
    if (!file.Open(path, CMFCFile::kModeRead))
        return GRD_REPORT_ERROR(kErrCannotOpen, path);
    return ReadDtedHeader(file, path, h);
}

const char* SecurityText(char code) {
    switch (code) {
    case 'c':
    case 'C':
        return "Confidential";
    case 'r':
    case 'R':
        return "Restricted";
    case 's':
    case 'S':
        return "Secret";
    case 'u':
    case 'U':
        return "Unclassified";
    default:
        return "Unknown";
    }
}

} // namespace

bool IsDtedFile(const GridProbe& probe) {
    // The probe has to reach the end of the last signature, at bytes 728 to 730, before the three
    // comparisons may touch its text.
    if (!probe.Has(kAcc + 3))
        return false;
    const char* raw = probe.Text();
    return std::memcmp(raw + kUhl, "UHL", 3) == 0 && std::memcmp(raw + kDsi, "DSI", 3) == 0 &&
           std::memcmp(raw + kAcc, "ACC", 3) == 0;
}

// The header fields used give no elevation range, so the whole cell is read to find it. The grid
// is changed after the last profile, so a failed read leaves it as it was.
bool ReadDtedHeaderIntoGrid(const char* path, CGrid& grid) {
    CMFCFile file;
    DtedHeader h;
    if (!OpenDted(file, path, h))
        return false;
    // The starting values lie at the opposite ends of the 16-bit range, so the first post that is
    // not void replaces them.
    int zMin = 32767, zMax = -32768;
    std::vector<int> values;
    for (int c = 0; c < h.nLon; ++c) {
        if (!ReadDtedProfile(file, path, h.nLat, values))
            return false;
        for (int v : values) {
            if (v == kVoid)
                continue;
            zMin = std::min(zMin, v);
            zMax = std::max(zMax, v);
        }
    }
    grid.SetNCol(h.nLon);
    grid.SetNRow(h.nLat);
    grid.SetXMin(h.lonMin);
    grid.SetXMax(h.lonMax);
    grid.SetYMin(h.latMin);
    grid.SetYMax(h.latMax);
    grid.SetZMin(zMin);
    grid.SetZMax(zMax);
    return true;
}

bool ReadDtedGrid(CGrid& grid, const CGrid::SubGrid* sub) {
    const std::string path = grid.GetFileName();
    CMFCFile file;
    DtedHeader h;
    if (!OpenDted(file, path.c_str(), h))
        return false;
    KeptNodes kept(sub, h.nLat, h.nLon);
    // Every record has the same size: before the posts are allocated, the
    // file must reach the posts' end in the last record read (its checksum is
    // skipped, never read).
    const int64_t recordBytes = (int64_t(h.nLat) + 6) * 2;
    const int64_t lastRecord = kept.firstCol + int64_t(kept.cols - 1) * kept.colStep;
    const long length = file.GetLength();
    if (length < kHeaderBytes + recordBytes * (lastRecord + 1) - kChecksumBytes)
        return BadFormat(path.c_str(), "data record", length);
    // The limits follow the nodes actually kept, not the requested last column or row, which the
    // step may not hit.
    const double xMin = h.lonMin + kept.firstCol * h.lonSpacing;
    const double yMin = h.latMin + kept.firstRow * h.latSpacing;
    grid.SetXMin(xMin);
    grid.SetXMax(xMin + (kept.cols - 1) * kept.colStep * h.lonSpacing);
    grid.SetYMin(yMin);
    grid.SetYMax(yMin + (kept.rows - 1) * kept.rowStep * h.latSpacing);
    grid.Allocate(kept.rows, kept.cols);

    CProgress progress(ReadingCaption(path.c_str()).c_str(), 3, 300);
    std::vector<int> values;
    // Profiles are columns, so the outer loop runs over columns and one record serves a whole grid
    // column.
    for (int c = 0; c < kept.cols; ++c) {
        if (!progress.SetProgress(c, kept.cols))
            return false;
        file.Seek(static_cast<long>(kHeaderBytes + recordBytes * (kept.firstCol + int64_t(c) * kept.colStep)),
                  CMFCFile::kBegin);
        if (!ReadDtedProfile(file, path.c_str(), h.nLat, values))
            return false;
        for (int r = 0; r < kept.rows; ++r) {
            // The full profile is in memory, so rows are picked by index. Index 0 is the
            // southernmost post, matching grid row 0 at yMin.
            int v = values[static_cast<size_t>(kept.firstRow + r * kept.rowStep)];
            grid.SetNode(r, c, v == kVoid ? grid.GetBlankVal() : double(v));
        }
    }
    grid.UpdateZLimits();
    return true;
}

bool GetDtedInfo(const char* path, std::string& text) {
    CMFCFile file;
    DtedHeader h;
    if (!OpenDted(file, path, h))
        return false;
    // The datum and product fields have no terminator in the raw header, so the precisions %.5s
    // and %.3s must stay. Spacings are multiplied by 3600 to show seconds.
    return FormatInfo(
        text,
        "Name:\t%s\r\n\r\nSize:\t%d rows x %d columns\r\n\r\nSpacing:\tX=%.12lG seconds\tY=%.12lG "
        "seconds\r\nxMin:\t%.8lG deg\txMax:\t%.8lG deg\r\nyMin:\t%.8lG deg\tyMax:\t%.8lG "
        "deg\r\n\r\nVertical Accuracy: \t%d meters\r\nSecurity Class: \t%s\r\nProduct Level: "
        "\t%.5s\r\nVertical datum: \t%.3s\r\nHorizontal datum: \t%.5s\r\n",
        path, h.nLat, h.nLon, h.lonSpacing * 3600, h.latSpacing * 3600, h.lonMin, h.lonMax, h.latMin,
        h.latMax, DtedFieldInt(h.raw + kAccuracy, 4), SecurityText(h.raw[kSecurity]), h.raw + kProductLevel,
        h.raw + kVerticalDatum, h.raw + kHorizontalDatum);
}

} // namespace grd
