// USGS DEM files in the native fixed-field text form: a 1024-byte A record
// of header fields, then one B record per profile (a column of elevations
// running south to north).
#include "ForeignIO.h"
#include "GridIO.h"

#include "MFCFile.h"
#include "TextUtil.h"
#include "Utility.h"

#include <platform/base/Numbers.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace grd {

namespace {

constexpr int kErrDemField = 25051;
constexpr int kErrColumnCount = 25066;
// One arc-second in degrees, 1 / 3600.
constexpr double kArcSecond = 0.0002777777777777778;
constexpr int kArcSeconds = 3;

// The A record's values after scanning, not an image of its bytes. label has one byte more than
// its 144-character field, for the terminator.
struct DemARecord {
    char label[145];
    int level, pattern, refSystem, zone;
    double projection[15];
    int xyUnit, zUnit, nSides;
    double corners[8]; // x, y of the south-west, north-west, north-east, south-east corners
    double zMin, zMax, rotation;
    int accuracy;
    // The spacing in x and in y, then the factor that scales stored elevations.
    double resolution[3];
    int nProfM, nProfN;
};

struct DemProfileHeader {
    // m * n is the number of elevations that follow the header; y places the first of them, and
    // datum is added after scaling.
    int row, col, m, n;
    double x, y, datum, zMin, zMax;
};

// Reads exactly n bytes and cuts trailing white space, so buffer needs n + 1 bytes. A short read
// still leaves terminated text but returns false.
bool ReadFixedField(std::FILE* f, char* buffer, int n) {
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(n), f);
    size_t end = got;
    while (end > 0 && std::isspace(static_cast<unsigned char>(buffer[end - 1])))
        --end;
    buffer[end] = '\0';
    return got == size_t(n);
}

bool ReadFixedInt(std::FILE* f, int n, int& value) {
    // Neighbouring fields may touch without a space, so the width decides where a number ends.
    // With the terminator, n can be at most 31.
    char buffer[32];
    return ReadFixedField(f, buffer, n) && plat::ScanC(buffer, "%d", &value) == 1;
}

bool ReadFixedReal(std::FILE* f, int n, double& value) {
    char buffer[32];
    if (!ReadFixedField(f, buffer, n))
        return false;
    // Fortran writes exponents with D, which C scanning does not take: 0.3D+02 becomes 0.3E+02,
    // that is 30.
    if (char* d = std::strpbrk(buffer, "dD"))
        *d = 'E';
    return plat::ScanC(buffer, "%lg", &value) == 1;
}

bool FieldError(const char* path, const char* field, std::FILE* f) {
    // The position is taken after the failed read, so for a field that was read in full but did
    // not scan it lies just past that field.
    return GRD_REPORT_ERROR(kErrDemField, path, field, static_cast<long>(std::ftell(f)));
}

bool ReadDemARecord(const char* path, std::FILE* f, DemARecord& a) {
    std::memset(&a, 0, sizeof a);
    if (!ReadFixedField(f, a.label, 144))
        return FieldError(path, "Label", f);
    const struct {
        const char* name;
        int* value;
    } ints[] = {
        {"DEM level", &a.level}, {"Pattern", &a.pattern}, {"RefSystem", &a.refSystem}, {"Zone", &a.zone}};
    for (const auto& field : ints)
        if (!ReadFixedInt(f, 6, *field.value))
            return FieldError(path, field.name, f);
    // A projection parameter that does not scan counts as 0 instead of failing the file. Its 24
    // bytes are consumed all the same, which keeps the later fields aligned.
    for (double& p : a.projection)
        if (!ReadFixedReal(f, 24, p))
            p = 0;
    const struct {
        const char* name;
        int* value;
    } units[] = {{"XYUnitCode", &a.xyUnit}, {"ZUnitCode", &a.zUnit}, {"nSides", &a.nSides}};
    for (const auto& field : units)
        if (!ReadFixedInt(f, 6, *field.value))
            return FieldError(path, field.name, f);
    for (double& c : a.corners)
        if (!ReadFixedReal(f, 24, c))
            return FieldError(path, "Corners", f);
    if (!ReadFixedReal(f, 24, a.zMin) || !ReadFixedReal(f, 24, a.zMax) || a.zMin > a.zMax)
        return FieldError(path, "zMin,zMax", f);
    if (!ReadFixedReal(f, 24, a.rotation))
        return FieldError(path, "Rotation", f);
    if (!ReadFixedInt(f, 6, a.accuracy))
        return FieldError(path, "AccuracyCode", f);
    for (double& r : a.resolution)
        if (!ReadFixedReal(f, 12, r))
            return FieldError(path, "XYZ Res", f);
    if (!ReadFixedInt(f, 6, a.nProfM) || !ReadFixedInt(f, 6, a.nProfN) || a.nProfM < 0 || a.nProfN < 0)
        return FieldError(path, "nProfM,nProfN", f);
    // The optional fields up to byte 1024 are not used.
    for (long pos = std::ftell(f); pos < 1024; ++pos) {
        // The fields read so far end at byte 864. A line break before byte 1024 ends the record
        // early, so that files broken into lines also leave the stream at the first profile.
        int c = std::getc(f);
        if (c == EOF || c == '\n')
            break;
    }
    return true;
}

// Node count along one axis; 0 when the range and spacing give none that fits a grid.
int NodeCount(double range, double spacing) {
    // Rounds to the nearest whole number of intervals, then adds the closing node: a range of 300
    // at spacing 30 gives trunc(10.5) + 1 = 11. NaN fails the range test below and gives 0.
    double n = std::trunc(range / spacing + 0.5) + 1;
    return n >= 1 && n <= CGrid::kMaxDimension ? static_cast<int>(n) : 0;
}

bool ComputeDemGeometry(const char* path, std::FILE* f, const DemARecord& a, CGrid& grid) {
    const double xs = a.resolution[0], ys = a.resolution[1];
    // Written as negated comparisons so that a NaN spacing is refused along with zero and negative
    // ones.
    if (!(xs > 0) || !(ys > 0))
        return FieldError(path, "XYZ Res", f);
    double X[4], Y[4];
    for (int k = 0; k < 4; ++k)
        X[k] = a.corners[2 * k], Y[k] = a.corners[2 * k + 1];
    CornerLimits l = ComputeCornerLimits(X, Y, xs, ys, a.refSystem == 1);
    // With one row of profiles, nProfN should equal the column count from the corners. A mismatch
    // is reported but not fatal: the profile count wins and xMax follows it, so 5 profiles at
    // spacing 30 end 120 beyond xMin.
    if (a.nProfM == 1 && NodeCount(l.xMax - l.xMin, xs) != a.nProfN) {
        GRD_REPORT_ERROR(kErrColumnCount);
        l.xMax = l.xMin + (a.nProfN - 1) * xs;
    }
    const int nRow = NodeCount(l.yMax - l.yMin, ys);
    const int nCol = NodeCount(l.xMax - l.xMin, xs);
    if (nRow == 0 || nCol == 0)
        return FieldError(path, "Corners", f);
    // Limits become degrees only after the node counts are taken, because the spacing in the
    // header is still in arc-seconds.
    if (a.xyUnit == kArcSeconds) {
        l.xMin *= kArcSecond, l.xMax *= kArcSecond, l.yMin *= kArcSecond, l.yMax *= kArcSecond;
    }
    grid.SetNCol(nCol);
    grid.SetNRow(nRow);
    grid.SetXMin(l.xMin);
    grid.SetXMax(l.xMax);
    grid.SetYMin(l.yMin);
    grid.SetYMax(l.yMax);
    grid.SetZMin(a.zMin);
    grid.SetZMax(a.zMax);
    return true;
}

bool ReadDemProfileHeader(const char* path, std::FILE* f, DemProfileHeader& p, int expected) {
    // Profiles must come in column order without gaps, since the caller stores by its own counter
    // and not by p.col.
    if (std::fscanf(f, "%d%d", &p.row, &p.col) != 2 || p.col != expected)
        return FieldError(path, "Profile index", f);
    if (std::fscanf(f, "%d%d", &p.m, &p.n) != 2 || p.m < 0 || p.n < 0)
        return FieldError(path, "Profile count", f);
    // These are read by width, not with fscanf, because they may carry D exponents. The first
    // field starts right after the last digit of n.
    double* reals[] = {&p.x, &p.y, &p.datum, &p.zMin, &p.zMax};
    for (double* r : reals)
        if (!ReadFixedReal(f, 24, *r))
            return FieldError(path, "Profile header", f);
    return true;
}

// Whether the rest of the file can hold profiles covering `nodes` nodes, checked
// before they are allocated: the grid's size comes from the corners alone. An
// elevation takes six characters in the fixed fields (two at the least as free
// text), and the profiles of a quadrangle that does not fill its grid still
// cover most of it, so less than one byte per node means a file cut short or
// a header claiming a grid the file does not hold.
bool HoldsProfiles(CMFCStdioFile& file, const char* path, int64_t nodes) {
    const long length = file.GetLength();
    if (length - file.GetPosition() >= nodes)
        return true;
    return GRD_REPORT_ERROR(kErrDemField, path, "profile elevations", length);
}

// Opens path and reads its A record and geometry into grid.
bool ReadDemStart(CMFCStdioFile& file, const char* path, DemARecord& a, CGrid& grid, int openError) {
    // On success the stream stands at the first profile, where ReadDemGrid goes on reading. The
    // geometry needs the complete A record, hence the order.
    if (!file.Open(path, CMFCFile::kModeRead))
        return GRD_REPORT_ERROR(openError, path);
    return ReadDemARecord(path, file.Stream(), a) && ComputeDemGeometry(path, file.Stream(), a, grid);
}

const char* NameOf(const char* const* names, int count, int code, int first) {
    // first is the code of names[0]: level 2 with first 1 gives names[1], "DEM-2".
    return code >= first && code < first + count ? names[code - first] : "Unknown";
}

} // namespace

bool IsDemFile(const GridProbe& probe) {
    // 864 is where the last field read by ReadDemARecord ends.
    if (!probe.Has(864))
        return false;
    // Copies six characters before converting, because atoi would otherwise run on into the next
    // field when no space parts them.
    auto field = [&](int offset) {
        char buffer[7];
        std::memcpy(buffer, probe.Text(offset), 6);
        buffer[6] = '\0';
        return std::atoi(buffer);
    };
    // The offsets follow the order in ReadDemARecord: the label takes 144 bytes, four integers 24
    // and fifteen reals 360, which puts the unit at 528. Blank text converts to 0, which is
    // accepted for the unit but not for the others.
    int level = field(144), pattern = field(150), unit = field(528), sides = field(540);
    return level >= 1 && level <= 3 && pattern >= 1 && pattern <= 2 && unit >= 0 && unit <= 3 && sides == 4;
}

bool ReadDemHeaderIntoGrid(const char* path, CGrid& grid) {
    CMFCStdioFile file;
    DemARecord a;
    return ReadDemStart(file, path, a, grid, kErrCannotOpen);
}

bool ReadDemGrid(CGrid& grid, const CGrid::SubGrid* sub) {
    const std::string path = grid.GetFileName();
    CMFCStdioFile file;
    DemARecord a;
    if (!ReadDemStart(file, path.c_str(), a, grid, kErrCannotFind))
        return false;
    std::FILE* f = file.Stream();
    // The profiles are scanned from the stream: their numbers have '.' as the
    // decimal point whatever the host's locale.
    plat::CLocaleScope cLocale;
    // Taken while the grid still has the limits of the whole file; the kept ranges and steps below
    // count in these file intervals.
    const double ySpacing = grid.GetYSize(), xSpacing = grid.GetXSize();
    if (!grid.Validate(56))
        return false;
    const int fileRows = grid.GetNRow();
    KeptNodes kept(sub, fileRows, grid.GetNCol());
    // Profiles after the last kept column are not read, so the file need not hold them. Those
    // before the first kept column count, since the stream has to pass through them.
    if (!HoldsProfiles(file, path.c_str(), int64_t(fileRows) * (kept.lastCol + 1)))
        return false;
    const double xMin = grid.GetXMin() + kept.firstCol * xSpacing;
    const double yMin = grid.GetYMin() + kept.firstRow * ySpacing;
    // Profile rows are counted from the file's own south edge, so it is saved before SetYMin moves
    // the grid's edge to the first kept row.
    const double fileYMin = grid.GetYMin();
    grid.SetXMin(xMin);
    // Spans the kept nodes only: 3 columns at step 2 and spacing 30 reach 2 * 2 * 30 = 120 beyond
    // xMin.
    grid.SetXMax(xMin + (kept.cols - 1) * kept.colStep * xSpacing);
    grid.SetYMin(yMin);
    grid.SetYMax(yMin + (kept.rows - 1) * kept.rowStep * ySpacing);
    grid.Allocate(kept.rows, kept.cols);

    CProgress progress(ReadingCaption(GetFileNamePart(path.c_str())).c_str(), 3, 300);
    const double yScale = a.xyUnit == kArcSeconds ? kArcSecond : 1.0;
    for (int i = 0; i <= kept.lastCol; ++i) {
        // Stopping here, or at an error below, leaves the grid partly filled; Import answers a
        // false result with DecRef.
        if (!progress.SetProgress(i, kept.lastCol + 1))
            return false;
        DemProfileHeader p;
        if (!ReadDemProfileHeader(path.c_str(), f, p, i + 1))
            return false;
        const int64_t count = int64_t(p.m) * p.n;
        // The row of the profile's first elevation: a y of 1090 over a south edge of 1000 at
        // spacing 30 gives row 3. It stays a double until the range check below, which also
        // refuses NaN.
        const double r0f = std::round((p.y * yScale - fileYMin) / ySpacing);
        if (count > fileRows)
            return FieldError(path.c_str(), "Profile count", f);
        if (!(r0f >= 0 && r0f < fileRows))
            return FieldError(path.c_str(), "Profile header", f);
        const int64_t r0 = static_cast<int64_t>(r0f), r1 = r0 + count - 1;
        const bool used = i >= kept.firstCol && (i - kept.firstCol) % kept.colStep == 0;
        // Runs past the grid's top when the profile does, so that its surplus elevations are still
        // consumed. With 10 rows, r0 = 8 and 4 elevations, r1 is 11 and rows 10 and 11 are read
        // but not stored.
        const int64_t last = std::max<int64_t>(fileRows, r1 + 1);
        for (int64_t j = 0; j < last; ++j) {
            // Rows the profile does not reach keep the blank value.
            double value = grid.GetBlankVal();
            if (j >= r0 && j <= r1) {
                double e;
                if (std::fscanf(f, "%lf", &e) != 1)
                    return FieldError(path.c_str(), "profile elevations", f);
                // -32767 marks a missing elevation and is tested before scaling. Otherwise 100
                // with factor 0.1 and datum 5 gives 15.
                if (std::round(e) != -32767)
                    value = e * a.resolution[2] + p.datum;
            }
            // With firstRow 2 and rowStep 3, file rows 2, 5 and 8 become grid rows 0, 1 and 2.
            if (used && j >= kept.firstRow && j <= kept.lastRow && (j - kept.firstRow) % kept.rowStep == 0)
                grid.SetNode(static_cast<int>((j - kept.firstRow) / kept.rowStep),
                             (i - kept.firstCol) / kept.colStep, value);
        }
    }
    // The header's zMin and zMax describe the whole file and need not fit a part of it.
    if (sub != nullptr)
        grid.UpdateZLimits();
    return true;
}

bool GetDemInfo(const char* path, std::string& text) {
    static const char* const kRefSystems[] = {"Latitude/Longitude", "UTM", "State plane"};
    static const char* const kUnits[] = {"radians", "feet", "meters", "arc-seconds"};
    static const char* const kLevels[] = {"DEM-1", "DEM-2", "DEM-3"};
    static const char* const kPatterns[] = {"Regular", "随机"};
    CMFCStdioFile file;
    DemARecord a;
    // A scratch grid that receives the geometry only; no nodes are allocated.
    CGrid g;
    if (!ReadDemStart(file, path, a, g, kErrCannotOpen))
        return false;
    const char* xyUnit = NameOf(kUnits, 4, a.xyUnit, 0);
    // The corners are printed as stored. For a file in arc-seconds they and the spacing stay in
    // that unit, while the limits taken from g are already in degrees.
    const double* c = a.corners;
    return FormatInfo(
        text,
        "名称:\t%s\r\n\r\n尺寸:\t%d 行 x %d 列 ......\r\n间距 :  \tX=%.12G %s,   Y=%.12G %s,   Z=%.12G "
        "%s\r\n投影:      \t%s\r\n区带:\t%d\r\n\r\nxMin:\t%.12G\txMax:\t%.12G\r\nyMin:\t%.12G\tyMax:\t%."
        "12G\r\nzMin:\t%.12G\tzMax:\t%.12G\r\n\r\n等级 \t%s\r\n图案:   \t%s\r\n旋转:    \t%.12G\r\n精确度:  "
        "\t%d\r\n\r\nSW 角:    \t%.12G, %.12G\r\nNW 角:    \t%.12G, %.12G\r\nNE 角:    \t%.12G, %.12G\r\nSE "
        "角:    \t%.12G, %.12G\r\n",
        a.label, g.GetNRow(), g.GetNCol(), a.resolution[0], xyUnit, a.resolution[1], xyUnit, a.resolution[2],
        NameOf(kUnits, 4, a.zUnit, 0), NameOf(kRefSystems, 3, a.refSystem, 0), a.zone, g.GetXMin(),
        g.GetXMax(), g.GetYMin(), g.GetYMax(), g.GetZMin(), g.GetZMax(), NameOf(kLevels, 3, a.level, 1),
        NameOf(kPatterns, 2, a.pattern, 1), a.rotation, a.accuracy, c[0], c[1], c[2], c[3], c[4], c[5], c[6],
        c[7]);
}

} // namespace grd
