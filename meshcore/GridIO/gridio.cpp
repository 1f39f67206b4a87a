// The tagged binary grid file and the information text of the library's own
// formats.
#include "GridIO.h"
#include "ForeignIO.h"
#include "GridLayouts.h"

#include "MFCFile.h"
#include "TextUtil.h"
#include "Utility.h"

#include <meshcore/Grid.h>
#include <platform/base/Endian.h>
#include <platform/base/Numbers.h>

#include <climits>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace grd {

namespace {

// The tags are compared and written as four characters without the terminator. WriteKvrbGrid
// writes the sections in this order, with the faults after them.
constexpr char kHeaderTag[] = "KVRB";
constexpr char kGridTag[] = "GRID";
constexpr char kDataTag[] = "DATA";
constexpr char kReadingCaption[] = "正在读  %s...";
constexpr char kWritingCaption[] = "正在写  %s...";

std::string Caption(const char* format, const char* path) {
    std::string caption;
    FormatString(caption, format, GetFileNamePart(path));
    return caption;
}

// Reads exactly `count` bytes; false on a short read.
bool ReadExactly(CMFCFile& file, void* buffer, size_t count) {
    return file.Read(buffer, static_cast<unsigned>(count)) == count;
}

// Zero is a normal argument, for instance when the first kept row or column is 0, and costs no
// seek.
void SkipForward(CMFCFile& file, int64_t bytes) {
    if (bytes > 0)
        file.Seek(static_cast<long>(bytes), CMFCFile::kCurrent);
}

} // namespace

// Turns an optional subgrid into concrete row and column ranges of the file, shared by the readers
// of the different formats. First and last are inclusive, and the asserts demand that last is
// greater than first. Without a subgrid the whole file is kept at step 1.
KeptNodes::KeptNodes(const CGrid::SubGrid* sub, int fileRows, int fileCols) {
    if (sub != nullptr) {
        GRD_ASSERT(sub->firstCol >= 0 && sub->lastCol > sub->firstCol && sub->lastCol < fileCols &&
                   sub->colStep >= 1);
        GRD_ASSERT(sub->firstRow >= 0 && sub->lastRow > sub->firstRow && sub->lastRow < fileRows &&
                   sub->rowStep >= 1);
        firstRow = sub->firstRow, lastRow = sub->lastRow, rowStep = sub->rowStep;
        firstCol = sub->firstCol, lastCol = sub->lastCol, colStep = sub->colStep;
    } else {
        firstRow = 0, lastRow = fileRows - 1, rowStep = 1;
        firstCol = 0, lastCol = fileCols - 1, colStep = 1;
    }
    // The division rounds down, so the last kept node may lie before lastCol. Columns 0 to 10 at
    // step 3 give 10 / 3 + 1 = 4 nodes: 0, 3, 6 and 9.
    cols = (lastCol - firstCol) / colStep + 1;
    rows = (lastRow - firstRow) / rowStep + 1;
}

// When the text is too long the result is false and out keeps its earlier content, since the text
// is built in a local string first.
bool FormatInfo(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = plat::FormatCV(format, args);
    va_end(args);
    // The same limit as the library's other formatted texts.
    if (text.size() > kMaxInfoBytes)
        return false;
    out = std::move(text);
    return true;
}

bool FormatGridInfo(const char* path, const CGrid& grid, std::string& text) {
    return FormatInfo(
        text,
        "名称:\t%s\r\n\r\n尺寸:\t%d 行 x %d 列       \r\n\r\nxMin:\t%.12G\txMax:\t%.12G\r\nyMin:\t%"
        ".12G\tyMax:\t%.12G\r\nzMin:\t%.12G\tzMax:\t%.12G\r\n",
        path, grid.GetNRow(), grid.GetNCol(), grid.GetXMin(), grid.GetXMax(), grid.GetYMin(), grid.GetYMax(),
        grid.GetZMin(), grid.GetZMax());
}

// ---- sections ----

SectionSearch FindKvrbSection(CMFCFile& file, const char* tag, int32_t& length) {
    const long fileLength = file.GetLength();
    for (;;) {
        uint8_t bytes[layout::kSectionHeadBytes];
        if (!ReadExactly(file, bytes, sizeof bytes))
            return SectionSearch::kMissing;
        // The position is already behind the head, so adding the length gives the section's end.
        // The sum is made in 64 bits because a damaged length can be close to the 32-bit limit.
        layout::SectionHead head = layout::DecodeSectionHead(bytes);
        // A length that points back or past the end is damage, not a section.
        if (head.length < 0 || file.GetPosition() + int64_t(head.length) > fileLength)
            return SectionSearch::kMalformed;
        if (layout::HasTag(head, tag)) {
            length = head.length;
            return SectionSearch::kFound;
        }
        SkipForward(file, head.length);
    }
}

// The stored length must equal the caller's, so the read cannot overrun the buffer. Other sections
// on the way are skipped, unlike in ExpectKvrbSection.
bool ReadKvrbSection(CMFCFile& file, const char* tag, void* buffer, int32_t length) {
    int32_t found = 0;
    if (FindKvrbSection(file, tag, found) != SectionSearch::kFound || found != length)
        return false;
    return ReadExactly(file, buffer, static_cast<size_t>(length));
}

// The section must come next in the file. The length is 64 bits wide so that a product of rows and
// columns too large for the stored field compares unequal instead of wrapping. On success the file
// stands at the data.
bool ExpectKvrbSection(CMFCFile& file, const char* tag, int64_t length) {
    uint8_t bytes[layout::kSectionHeadBytes];
    if (!ReadExactly(file, bytes, sizeof bytes))
        return false;
    layout::SectionHead head = layout::DecodeSectionHead(bytes);
    if (!layout::HasTag(head, tag) || head.length != length)
        return false;
    return file.GetPosition() + length <= file.GetLength();
}

void WriteKvrbSection(CMFCFile& file, const char* tag, int32_t length, const void* data) {
    layout::SectionHead head;
    std::memcpy(head.tag, tag, 4);
    head.length = length;
    uint8_t bytes[layout::kSectionHeadBytes];
    layout::Encode(head, bytes);
    file.Write(bytes, sizeof bytes);
    // With null data just the head is written, and the caller must then write exactly length bytes
    // itself, as WriteKvrbGrid does row by row for the data section.
    if (data != nullptr)
        file.Write(data, static_cast<unsigned>(length));
}

// ---- the tagged binary file ----

namespace {

// The first section of a tagged file: the header tag and its version's length.
bool IsKvrbHead(const uint8_t* bytes) {
    layout::SectionHead head = layout::DecodeSectionHead(bytes);
    return layout::HasTag(head, kHeaderTag) && head.length == int32_t(layout::kKvrbVersionBytes);
}

} // namespace

bool IsKvrbGridFile(const GridProbe& probe) {
    return probe.Has(layout::kSectionHeadBytes) && IsKvrbHead(probe.bytes);
}

// Leaves the file open and, on success, just behind the version section, where ReadKvrbHeader
// starts looking for the grid section. A file that is already open is rewound first, so its
// position on entry does not matter.
bool IsKvrbGridFile(CMFCFile& file, const char* path) {
    if (!file.IsOpen()) {
        if (!file.Open(path, CMFCFile::kModeRead))
            return false;
    } else {
        file.SeekToBegin();
    }
    uint8_t bytes[layout::kSectionHeadBytes];
    if (!ReadExactly(file, bytes, sizeof bytes) || !IsKvrbHead(bytes))
        return false;
    SkipForward(file, layout::kKvrbVersionBytes);
    return true;
}

bool ReadKvrbHeader(CMFCFile& file, const char* path, CGrid& grid) {
    // Opened here rather than left to IsKvrbGridFile, which would return the same false for a file
    // that cannot be opened and for one of another format.
    if (!file.IsOpen() && !file.Open(path, CMFCFile::kModeRead))
        return GRD_REPORT_ERROR(kErrCannotFind, path);
    if (!IsKvrbGridFile(file, path))
        return GRD_REPORT_ERROR(kErrNotGridFile, path);
    uint8_t bytes[layout::kKvrbGridBytes];
    if (!ReadKvrbSection(file, kGridTag, bytes, int32_t(layout::kKvrbGridBytes)))
        return GRD_REPORT_ERROR(kErrNotGridFile, path);
    layout::KvrbGridRecord r = layout::DecodeKvrbGrid(bytes);
    // The dimensions come from the file and are checked before they enter arithmetic or size an
    // allocation. The grid is still unchanged at this point.
    if (!DimensionsFit(r.rows, r.cols))
        return GRD_REPORT_ERROR(kErrNotGridFile, path);
    grid.SetNCol(r.cols);
    grid.SetNRow(r.rows);
    grid.SetXMin(r.xLL);
    grid.SetYMin(r.yLL);
    // Limits are node positions: 5 columns of size 10 starting at 100 end at 140, not 150.
    grid.SetXMax(r.xLL + (r.cols - 1) * r.xSize);
    grid.SetYMax(r.yLL + (r.rows - 1) * r.ySize);
    grid.SetZMin(r.zMin);
    grid.SetZMax(r.zMax);
    grid.SetBlankVal(r.blank);
    grid.SetFileFormat(kGridFileKvrb);
    grid.SetFileName(path);
    return true;
}

// Relies on ReadKvrbHeader leaving the file right behind the grid section, where the data section
// must follow. The file's dimensions are copied out early because Allocate later gives the grid
// the kept ones.
bool ReadKvrbGrid(CMFCFile& file, const char* path, CGrid& grid, const CGrid::SubGrid* sub) {
    if (!ReadKvrbHeader(file, path, grid))
        return false;
    const int fileRows = grid.GetNRow();
    const int fileCols = grid.GetNCol();
    const int64_t rowBytes = int64_t(fileCols) * 8;
    if (!ExpectKvrbSection(file, kDataTag, fileRows * rowBytes))
        return GRD_REPORT_ERROR(kErrNotGridFile, path);
    // Remembered because a subgrid may stop reading well before the end of the data, while the
    // faults are read from behind it.
    const long dataEnd = static_cast<long>(file.GetPosition() + fileRows * rowBytes);

    KeptNodes kept(sub, fileRows, fileCols);
    if (sub != nullptr) {
        // Both spacings are taken while the grid still has the limits and counts of the whole
        // file; the setters below replace those limits.
        double sx = grid.GetXSize(), sy = grid.GetYSize();
        double xMin = grid.GetXMin() + kept.firstCol * sx;
        double yMin = grid.GetYMin() + kept.firstRow * sy;
        grid.SetXMin(xMin);
        grid.SetXMax(xMin + (kept.cols - 1) * kept.colStep * sx);
        grid.SetYMin(yMin);
        grid.SetYMax(yMin + (kept.rows - 1) * kept.rowStep * sy);
    }
    grid.Allocate(kept.rows, kept.cols);

    CProgress progress(Caption(kReadingCaption, grid.GetFileName()).c_str(), 3);
    const int span = kept.Span();
    std::vector<uint8_t> bytes(static_cast<size_t>(span) * 8);
    std::vector<double> values(static_cast<size_t>(span));
    SkipForward(file, kept.firstRow * rowBytes);
    for (int i = 0; i < kept.rows; ++i) {
        if (!progress.SetProgress(i, kept.rows))
            return false;
        // The position is at the start of a kept row here: the skip before the loop ensures it for
        // the first one, the skip at the end of the body for the others.
        SkipForward(file, int64_t(kept.firstCol) * 8);
        if (!ReadExactly(file, bytes.data(), bytes.size()))
            return GRD_REPORT_ERROR(kErrCannotRead, path);
        layout::DecodeDoubles(bytes.data(), values.size(), values.data());
        for (int j = 0; j < kept.cols; ++j)
            grid.SetNode(i, j, values[static_cast<size_t>(j) * kept.colStep]);
        // Finishes the current row and passes over the rows between two kept ones. With 10
        // columns, firstCol 2, span 5 and rowStep 3 this is 80 - 56 + 2 * 80 = 184 bytes. After
        // the last kept row the seek to dataEnd does the job.
        if (i < kept.rows - 1)
            SkipForward(file, rowBytes - int64_t(kept.firstCol + span) * 8 + (kept.rowStep - 1) * rowBytes);
    }
    file.Seek(dataEnd, CMFCFile::kBegin);
    // The stored elevation limits describe the whole grid, so a subgrid needs its own.
    if (sub != nullptr)
        grid.UpdateZLimits();
    ReadGridFaults(file, path, grid);
    return true;
}

// Reads the header into a scratch grid, so the nodes are not loaded.
bool GetKvrbInfo(CMFCFile& file, const char* path, std::string& text) {
    CGrid header;
    if (!ReadKvrbHeader(file, path, header))
        return false;
    return FormatGridInfo(path, header, text);
}

bool WriteKvrbGrid(CMFCFile& file, const CGrid& grid, const char* path) {
    GRD_ASSERT(!file.IsOpen());
    const int rows = grid.GetNRow();
    const int cols = grid.GetNCol();
    // Computed in 64 bits so that the limit can be tested: 16384 x 16384 nodes need 2147483648
    // bytes, one more than INT32_MAX. The test comes before the file is opened for creation, so a
    // refused grid leaves the target alone.
    const int64_t dataLength = int64_t(rows) * cols * 8;
    // The length fields are 32 bits: a grid they cannot describe is not written at all.
    if (dataLength > INT32_MAX || !FaultsFitKvrb(grid))
        return GRD_REPORT_ERROR(kErrCannotWrite, path);
    if (!file.Open(path, CMFCFile::kModeWrite | CMFCFile::kCreate))
        return GRD_REPORT_ERROR(kErrCannotOpen, path);

    CProgress progress(Caption(kWritingCaption, path).c_str(), 3);
    uint8_t version[layout::kKvrbVersionBytes];
    plat::WriteLE32(version, layout::kKvrbVersion);
    WriteKvrbSection(file, kHeaderTag, int32_t(layout::kKvrbVersionBytes), version);

    layout::KvrbGridRecord record{rows,
                                  cols,
                                  grid.GetXMin(),
                                  grid.GetYMin(),
                                  grid.GetXSize(),
                                  grid.GetYSize(),
                                  grid.GetZMin(),
                                  grid.GetZMax(),
                                  0.0,
                                  grid.GetBlankVal()};
    uint8_t recordBytes[layout::kKvrbGridBytes];
    layout::Encode(record, recordBytes);
    WriteKvrbSection(file, kGridTag, int32_t(layout::kKvrbGridBytes), recordBytes);
    // Only the head goes out here; the loop below must supply exactly dataLength bytes, rows *
    // cols * 8.
    WriteKvrbSection(file, kDataTag, static_cast<int32_t>(dataLength), nullptr);

    std::vector<uint8_t> bytes(static_cast<size_t>(cols) * 8);
    for (int r = 0; r < rows; ++r) {
        if (!progress.SetProgress(r, rows)) {
            file.Abandon(); // the earlier file stays
            return false;
        }
        // Nodes are stored row after row, so row r begins at r * cols. Encoding one row at a time
        // keeps the buffer to a single row.
        layout::EncodeDoubles(grid.GetData() + static_cast<size_t>(r) * cols, static_cast<size_t>(cols),
                              bytes.data());
        file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    if (!WriteGridFaults(file, path, grid))
        return false;
    file.Close();
    return true;
}

} // namespace grd
