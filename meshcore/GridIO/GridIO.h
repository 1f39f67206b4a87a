// The grid file readers and writers behind CGrid's file members.
#pragma once

#include <meshcore/Grid.h>

#include <string>

namespace grd {

class CMFCFile;
class CFaults;

inline constexpr int kErrNotGridFile = 25016;

// Tagged binary grid file.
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
int GetKvGridType(const char* path);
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

// The information text shared by the library's own formats.
bool FormatGridInfo(const char* path, const CGrid& grid, std::string& text);

// Dimensions a reader may pass to Allocate.
inline bool DimensionsFit(long rows, long cols) {
    return rows >= 1 && rows <= CGrid::kMaxDimension && cols >= 1 && cols <= CGrid::kMaxDimension;
}

} // namespace grd
