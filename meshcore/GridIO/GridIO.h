// The grid file readers and writers behind CGrid's file members.
#pragma once

#include <meshcore/Grid.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace grd {

class CMFCFile;
class CFaults;

inline constexpr int kErrNotGridFile = 25016;

// What a format's identify sees of a file: its path (for the formats known
// by their companion files) and its first bytes, read once for every format.
struct GridProbe {
    // Covers the longest fixed header a format checks (the DEM A record's
    // fields up to byte 864).
    static constexpr size_t kBytes = 1024;

    const char* path = nullptr;
    uint8_t bytes[kBytes] = {};
    size_t size = 0; // bytes read: fewer for a shorter (or unreadable) file

    // Reads the first bytes of path; a file that cannot be opened gives none.
    static GridProbe Of(const char* path);
    // The first bytes as text; empty past what was read.
    const char* Text(size_t offset = 0) const { return reinterpret_cast<const char*>(bytes) + offset; }
    bool Has(size_t count) const { return size >= count; }
};

// One grid file format and its entry points. identify is cheap and answers
// from the probe alone; a format that can only be written has none, and one
// that can only be read has no write.
struct GridFormat {
    int code;
    const char* name;
    bool (*identify)(const GridProbe& probe);
    bool (*readHeader)(const char* path, CGrid& grid);
    bool (*read)(const char* path, CGrid& grid, const CGrid::SubGrid* sub);
    bool (*info)(const char* path, std::string& text);
    bool (*write)(const CGrid& grid, const char* path);
};

// Every format, in the order they are probed; null when the code has none.
const GridFormat* FindGridFormat(int code);
// The formats in probe order.
const GridFormat* GridFormatsBegin();
const GridFormat* GridFormatsEnd();
// The format whose identify first accepts the probe; null when none does.
const GridFormat* IdentifyGridFormat(const GridProbe& probe);

// Tagged binary grid file.
bool IsKvrbGridFile(const GridProbe& probe);
bool IsKvrbGridFile(CMFCFile& file, const char* path);
bool ReadKvrbHeader(CMFCFile& file, const char* path, CGrid& grid);
bool ReadKvrbGrid(CMFCFile& file, const char* path, CGrid& grid, const CGrid::SubGrid* sub);
bool GetKvrbInfo(CMFCFile& file, const char* path, std::string& text);
bool WriteKvrbGrid(CMFCFile& file, const CGrid& grid, const char* path);
bool ReadKvrbFaults(CMFCFile& file, const char* path, CFaults& faults);
bool WriteKvrbFaults(CMFCFile& file, const char* path, const CFaults& faults);

// The grid's faults in the tagged file: whether their lengths fit the 32-bit
// fields, and writing and reading them after the nodes.
bool FaultsFitKvrb(const CGrid& grid);
bool WriteGridFaults(CMFCFile& file, const char* path, const CGrid& grid);
void ReadGridFaults(CMFCFile& file, const char* path, CGrid& grid);

// Section helpers of the tagged file.
enum class SectionSearch { kFound, kMissing, kMalformed };
SectionSearch FindKvrbSection(CMFCFile& file, const char* tag, int32_t& length);
bool ReadKvrbSection(CMFCFile& file, const char* tag, void* buffer, int32_t length);
bool ExpectKvrbSection(CMFCFile& file, const char* tag, int64_t length);
void WriteKvrbSection(CMFCFile& file, const char* tag, int32_t length, const void* data);

// Version-6 binary and text grid files and XYZ text.
bool IsKvbbGridFile(const GridProbe& probe);
bool IsKvaaGridFile(const GridProbe& probe);
bool ReadKvGridHeader(const char* path, CGrid& grid);
bool GetKvGridInfo(const char* path, std::string& text);
bool ReadKvbbGrid(const char* path, CGrid& grid, const CGrid::SubGrid* sub);
bool ReadKvaaGrid(const char* path, CGrid& grid, const CGrid::SubGrid* sub);
bool WriteKvbbGrid(const CGrid& grid, const char* path);
bool WriteKvaaGrid(const CGrid& grid, const char* path);
bool WriteXyzGrid(const CGrid& grid, const char* path);

// Shared by the readers.

// The kept part of a file's grid: node ranges, steps and counts.
struct KeptNodes {
    int firstRow, lastRow, rowStep;
    int firstCol, lastCol, colStep;
    int rows, cols; // kept counts
    // Checks sub against the file's dimensions (an internal error when it does
    // not fit) or takes the whole grid when sub is null.
    KeptNodes(const CGrid::SubGrid* sub, int fileRows, int fileCols);
    // Nodes from the first to the last kept column of a row.
    int Span() const { return (cols - 1) * colStep + 1; }
};

// Formats an information text in the C locale, so that its numbers read the
// same whatever the host's locale; false (out unchanged) past kMaxInfoBytes.
inline constexpr size_t kMaxInfoBytes = 8191;
bool FormatInfo(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The information text shared by the library's own formats.
bool FormatGridInfo(const char* path, const CGrid& grid, std::string& text);

// Dimensions a reader may pass to Allocate.
inline bool DimensionsFit(long rows, long cols) {
    return rows >= 1 && rows <= CGrid::kMaxDimension && cols >= 1 && cols <= CGrid::kMaxDimension;
}

} // namespace grd
