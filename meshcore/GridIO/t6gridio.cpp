// The version-6 grid files, binary ("KVBB", float nodes) and text ("KVAA"),
// and XYZ text, one line per node.
#include "GridIO.h"
#include "GridLayouts.h"
#include "KvText.h"

#include "MFCFile.h"
#include "TextUtil.h"
#include "Utility.h"

#include <platform/base/Files.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace grd {

namespace {

// Reads and writes version-6 grids in binary and text form and exports nodes as XYZ lines. Both
// readers decode their header into the same KvbbHeader, check the dimensions and the file's
// length, and only then allocate; KeptNodes tells them which rows and columns to store and
// SetKeptGeometry sets the matching limits. Data is read forward, with unwanted nodes skipped by
// seeking in binary and by scanning in text. The writers go through COutputFile and call Keep
// last, so an early return leaves the file already at the path in place.
constexpr char kKvbbTag[] = "KVBB";
constexpr char kKvaaTag[] = "KVAA";
constexpr int kValuesPerLine = 10;
// Two counts plus six limits; a smaller result from ScanKvaaHeader means the header is incomplete.
constexpr int kHeaderItems = 8;

std::string Caption(const char* format, const char* path) {
    std::string caption;
    FormatString(caption, format, GetFileNamePart(path));
    return caption;
}

// The returned function refers to the file without owning it, so the file has to stay open and in
// scope as long as the scanner is used.
CNumberScanner::Source SourceOf(CMFCFile& file) {
    return [&file](char* buffer, size_t size) { return file.Read(buffer, static_cast<unsigned>(size)); };
}

// Scans "KVAA", the two counts and the six limits; returns the items read.
int ScanKvaaHeader(CNumberScanner& scanner, layout::KvbbHeader& h) {
    if (!scanner.Literal(kKvaaTag))
        return 0;
    long counts[2];
    for (int k = 0; k < 2; ++k) {
        if (!scanner.Integer(counts[k]))
            return k;
    }
    // Counts beyond 16 bits cannot be a grid's; they fail the dimension check.
    h.cols = static_cast<int16_t>(counts[0] >= 1 && counts[0] <= CGrid::kMaxDimension ? counts[0] : -1);
    h.rows = static_cast<int16_t>(counts[1] >= 1 && counts[1] <= CGrid::kMaxDimension ? counts[1] : -1);
    double* limits[6] = {&h.xMin, &h.xMax, &h.yMin, &h.yMax, &h.zMin, &h.zMax};
    for (int k = 0; k < 6; ++k) {
        if (!scanner.Real(*limits[k]))
            return 2 + k;
    }
    return kHeaderItems;
}

// Opens a file with its tag read; reports and returns false on failure.
bool OpenTagged(CMFCFile& file, const char* path, char tag[4]) {
    if (!file.Open(path, CMFCFile::kModeRead))
        return GRD_REPORT_ERROR(kErrCannotFind, path);
    // Leaves the position just after the tag, where ReadKvbbHeaderRecord expects to start.
    if (file.Read(tag, 4) != 4)
        return GRD_REPORT_ERROR(kErrCannotRead, path);
    return true;
}

// Reads the fixed-size record as bytes and leaves the decoding to the layout code, so the struct's
// padding in memory does not matter. Afterwards the position is at the first node.
bool ReadKvbbHeaderRecord(CMFCFile& file, const char* path, layout::KvbbHeader& h) {
    uint8_t bytes[layout::kKvbbHeaderBytes];
    if (file.Read(bytes, sizeof bytes) != sizeof bytes)
        return GRD_REPORT_ERROR(kErrCannotRead, path);
    h = layout::DecodeKvbbHeader(bytes);
    return true;
}

// A single row or column has no spacing; 0 avoids dividing by zero. Eleven nodes from 0 to 100
// give 100 / 10 = 10.
double FileSpacing(double lo, double hi, int count) {
    return count > 1 ? (hi - lo) / (count - 1) : 0.0;
}

// The kept part's geometry: the header's limits for the whole grid, moved
// limits for a sub-grid.
void SetKeptGeometry(CGrid& grid, const layout::KvbbHeader& h, const KeptNodes& kept, bool sub) {
    // For a sub-grid these are provisional: the readers recompute them once the nodes are in.
    grid.SetZMin(h.zMin);
    grid.SetZMax(h.zMax);
    if (!sub) {
        grid.SetXMin(h.xMin), grid.SetXMax(h.xMax);
        grid.SetYMin(h.yMin), grid.SetYMax(h.yMax);
        return;
    }
    // The spacing comes from the whole file's limits and counts. With limits 0 to 100, 11 columns,
    // firstCol 2, colStep 3 and 3 kept columns, xMin is 20 and xMax is 20 + 2 * 3 * 10 = 80.
    double sx = FileSpacing(h.xMin, h.xMax, h.cols);
    double sy = FileSpacing(h.yMin, h.yMax, h.rows);
    double xMin = h.xMin + kept.firstCol * sx;
    double yMin = h.yMin + kept.firstRow * sy;
    grid.SetXMin(xMin);
    grid.SetXMax(xMin + (kept.cols - 1) * kept.colStep * sx);
    grid.SetYMin(yMin);
    grid.SetYMax(yMin + (kept.rows - 1) * kept.rowStep * sy);
}

// A file being written in place of the one at its path, which stays as it
// was unless Keep() succeeds.
class COutputFile {
public:
    // Opening does not throw on failure here; callers must ask IsOpen before the first Write.
    explicit COutputFile(const char* path) { open_ = file_.Open(path, error_); }
    bool IsOpen() const { return open_; }
    bool Write(const void* data, size_t size) { return file_.Write(data, size, error_); }
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    // Puts the file in place; false when that fails (the earlier file stays).
    bool Keep() { return file_.Commit(error_); }

private:
    plat::ReplacingFile file_;
    std::string error_;
    bool open_ = false;
};

} // namespace

// The length is tested first so the comparison does not look at probe bytes that were not read.
bool IsKvbbGridFile(const GridProbe& probe) {
    return probe.Has(4) && std::memcmp(probe.bytes, kKvbbTag, 4) == 0;
}

bool IsKvaaGridFile(const GridProbe& probe) {
    return probe.Has(4) && std::memcmp(probe.bytes, kKvaaTag, 4) == 0;
}

// Accepts either format and finds out which from the tag. The grid is filled only after every
// check has passed, so a refused file leaves it unchanged.
bool ReadKvGridHeader(const char* path, CGrid& grid) {
    layout::KvbbHeader h{};
    int format = 0;
    {
        // The inner scope closes the binary handle before the same path is opened again in text
        // mode below.
        CMFCFile file;
        char tag[4];
        if (!OpenTagged(file, path, tag))
            return false;
        if (std::memcmp(tag, kKvbbTag, 4) == 0) {
            if (!ReadKvbbHeaderRecord(file, path, h))
                return false;
            format = kGridFileKvbb;
        } else if (std::memcmp(tag, kKvaaTag, 4) != 0) {
            return GRD_REPORT_ERROR(kErrNotGridFile, path);
        }
    }
    // Format still 0 means the tag was the text one. The new stream starts at the beginning, so
    // the scanner meets the tag again.
    if (format == 0) {
        CMFCStdioFile text;
        if (!text.Open(path, CMFCFile::kModeRead | CMFCFile::kText))
            return GRD_REPORT_ERROR(kErrCannotFind, path);
        CNumberScanner scanner(SourceOf(text));
        if (ScanKvaaHeader(scanner, h) < kHeaderItems)
            return GRD_REPORT_ERROR(kErrCannotRead, path);
        format = kGridFileKvaa;
    }
    // Shared by both formats. It also catches the -1 that ScanKvaaHeader stores for a count out of
    // range.
    if (!DimensionsFit(h.rows, h.cols))
        return GRD_REPORT_ERROR(kErrNotGridFile, path);
    grid.SetFileFormat(format);
    grid.SetXMin(h.xMin), grid.SetXMax(h.xMax);
    grid.SetYMin(h.yMin), grid.SetYMax(h.yMax);
    grid.SetNCol(h.cols), grid.SetNRow(h.rows);
    grid.SetZMin(h.zMin), grid.SetZMax(h.zMax);
    grid.SetFileName(path);
    return true;
}

// Works on a temporary grid that receives header values only, so even a large file is described
// without reading its nodes.
bool GetKvGridInfo(const char* path, std::string& text) {
    CGrid header;
    if (!ReadKvGridHeader(path, header))
        return false;
    FormatGridInfo(path, header, text);
    return true;
}

// Loads the whole grid, or the part chosen by sub, storing float nodes as doubles. The grid's
// geometry is set before the nodes are read, so after a later failure or a stopped progress its
// content is not to be used.
bool ReadKvbbGrid(const char* path, CGrid& grid, const CGrid::SubGrid* sub) {
    CMFCFile file;
    char tag[4];
    if (!OpenTagged(file, path, tag))
        return false;
    if (std::memcmp(tag, kKvbbTag, 4) != 0)
        return GRD_REPORT_ERROR(kErrNotGridFile, path);
    layout::KvbbHeader h;
    if (!ReadKvbbHeaderRecord(file, path, h))
        return false;
    if (!DimensionsFit(h.rows, h.cols))
        return GRD_REPORT_ERROR(kErrNotGridFile, path);
    const int64_t rowBytes = int64_t(h.cols) * 4;
    // A file too short for its nodes is refused before the nodes are allocated.
    if (file.GetLength() < int64_t(layout::kKvTagBytes + layout::kKvbbHeaderBytes) + h.rows * rowBytes)
        return GRD_REPORT_ERROR(kErrCannotRead, path);

    KeptNodes kept(sub, h.rows, h.cols);
    SetKeptGeometry(grid, h, kept, sub != nullptr);
    grid.SetFileName(path);
    grid.SetFileFormat(kGridFileKvbb);
    grid.Allocate(kept.rows, kept.cols);
    CProgress progress(Caption("正在读  %s...", path).c_str(), 3);

    // Each kept row is read in one piece from its first to its last kept column, and the steps are
    // picked out in memory. That costs one read per row, not one per node.
    const int span = kept.Span();
    std::vector<uint8_t> bytes(static_cast<size_t>(span) * 4);
    std::vector<double> values(static_cast<size_t>(span));
    if (kept.firstRow > 0)
        file.Seek(static_cast<long>(kept.firstRow * rowBytes), CMFCFile::kCurrent);
    for (int i = 0; i < kept.rows; ++i) {
        if (!progress.SetProgress(i, kept.rows))
            return false;
        if (kept.firstCol > 0)
            file.Seek(kept.firstCol * 4L, CMFCFile::kCurrent);
        if (file.Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size())
            return GRD_REPORT_ERROR(kErrCannotRead, path);
        layout::DecodeFloats(bytes.data(), values.size(), values.data());
        for (int j = 0; j < kept.cols; ++j)
            grid.SetNode(i, j, values[static_cast<size_t>(j) * kept.colStep]);
        // The distance from the end of this read to the start of the next kept row. With 12
        // columns, firstCol 2, span 9 and rowStep 2, it is 48 - 44 + 48 = 52 bytes: the last
        // column and one whole row. The seek to firstCol then follows at the top of the loop.
        int64_t rest = rowBytes - int64_t(kept.firstCol + span) * 4 + (kept.rowStep - 1) * rowBytes;
        // After the last kept row there is nothing more to reach, so the position is left alone.
        if (i < kept.rows - 1 && rest > 0)
            file.Seek(static_cast<long>(rest), CMFCFile::kCurrent);
    }
    // A whole grid keeps the limits stated in its header; a part may not reach them.
    if (sub != nullptr)
        grid.UpdateZLimits();
    return true;
}

// The text counterpart of ReadKvbbGrid. Values have no fixed width, so unwanted ones must be
// scanned past, and line breaks play no part in finding a row.
bool ReadKvaaGrid(const char* path, CGrid& grid, const CGrid::SubGrid* sub) {
    CMFCStdioFile file;
    if (!file.Open(path, CMFCFile::kModeRead | CMFCFile::kText))
        return GRD_REPORT_ERROR(kErrCannotFind, path);
    // Taken before the scanner starts to read from the file.
    const int64_t fileLength = file.GetLength();
    CNumberScanner scanner(SourceOf(file));
    layout::KvbbHeader h{};
    if (ScanKvaaHeader(scanner, h) < kHeaderItems)
        return GRD_REPORT_ERROR(kErrCannotRead, path);
    if (!DimensionsFit(h.rows, h.cols))
        return GRD_REPORT_ERROR(kErrNotGridFile, path);

    KeptNodes kept(sub, h.rows, h.cols);
    // Every value takes a byte and a separator: a file too short for the values
    // asked for is refused before the nodes are allocated.
    int64_t needed = int64_t(kept.lastRow) * h.cols + kept.lastCol + 1;
    // Six one-digit values need at least 6 digits and 5 separators, 2 * 6 - 1 = 11 bytes, as the
    // last one may end the file. Values after the last kept node are not demanded.
    if (fileLength < 2 * needed - 1)
        return GRD_REPORT_ERROR(kErrCannotRead, path);
    SetKeptGeometry(grid, h, kept, sub != nullptr);
    grid.SetFileName(path);
    grid.SetFileFormat(kGridFileKvaa);
    grid.Allocate(kept.rows, kept.cols);
    CProgress progress(Caption("正在读  %s...", path).c_str(), 3);

    // Joins the skip with its error message, so each caller below only has to return false.
    auto skip = [&](int64_t count) { return scanner.Skip(count) || GRD_REPORT_ERROR(kErrCannotRead, path); };
    if (!skip(int64_t(h.cols) * kept.firstRow))
        return false;
    // Counts the values between the last kept one of a row and the start of the next kept row.
    // With 12 columns, firstCol 2, 3 kept columns, colStep 4 and rowStep 2, that is 12 + 12 - 10 -
    // 1 = 13: column 11 and one full row.
    const int64_t rest = int64_t(kept.rowStep - 1) * h.cols + h.cols -
                         (kept.firstCol + int64_t(kept.cols - 1) * kept.colStep) - 1;
    for (int i = 0; i < kept.rows; ++i) {
        if (!progress.SetProgress(i, kept.rows))
            return false;
        if (!skip(kept.firstCol))
            return false;
        for (int j = 0; j < kept.cols; ++j) {
            double z;
            if (!scanner.Real(z))
                return GRD_REPORT_ERROR(kErrCannotRead, path);
            grid.SetNode(i, j, z);
            // Skips only between kept values, because rest is counted from directly after the last
            // one.
            if (j < kept.cols - 1 && !skip(kept.colStep - 1))
                return false;
        }
        // Not done after the final row: the file may end there, and the length check did not ask
        // for more.
        if (i < kept.rows - 1 && !skip(rest))
            return false;
    }
    if (sub != nullptr)
        grid.UpdateZLimits();
    return true;
}

// Writes tag, header and then rows of floats from row 0, the one at yMin, upward. Returning before
// Keep, on an error or a stopped progress, abandons the new file.
bool WriteKvbbGrid(const CGrid& grid, const char* path) {
    COutputFile out(path);
    if (!out.IsOpen())
        return GRD_REPORT_ERROR(kErrCannotOpen, path);
    CProgress progress(Caption("正在写  %s...", path).c_str(), 3);
    const int rows = grid.GetNRow();
    const int cols = grid.GetNCol();
    // Tag and header go out as one block, with the encoded fields starting right behind the 4 tag
    // bytes.
    uint8_t header[layout::kKvTagBytes + layout::kKvbbHeaderBytes];
    std::memcpy(header, kKvbbTag, 4);
    layout::Encode(layout::KvbbHeader{static_cast<int16_t>(cols), static_cast<int16_t>(rows), grid.GetXMin(),
                                      grid.GetXMax(), grid.GetYMin(), grid.GetYMax(), grid.GetZMin(),
                                      grid.GetZMax()},
                   header + 4);
    if (!out.Write(header, sizeof header))
        return GRD_REPORT_ERROR(kErrCannotWrite, path);

    // The file has no blank value: blank nodes become the float nearest the grid's.
    const double blank = grid.GetBlankVal();
    // Both buffers hold one row and are reused, so memory does not grow with the number of rows.
    std::vector<double> row(static_cast<size_t>(cols));
    std::vector<uint8_t> bytes(static_cast<size_t>(cols) * 4);
    for (int r = 0; r < rows; ++r) {
        if (!progress.SetProgress(r, rows))
            return false;
        for (int c = 0; c < cols; ++c) {
            double z = grid.GetNode(r, c);
            row[static_cast<size_t>(c)] = grid.IsBlanked(z) ? blank : z;
        }
        layout::EncodeFloats(row.data(), row.size(), bytes.data());
        if (!out.Write(bytes.data(), bytes.size()))
            return GRD_REPORT_ERROR(kErrCannotWrite, path);
    }
    // The last step, once every row is written; a failure to put the file in place is reported
    // like a failed write.
    return out.Keep() || GRD_REPORT_ERROR(kErrCannotWrite, path);
}

bool WriteKvaaGrid(const CGrid& grid, const char* path) {
    COutputFile out(path);
    if (!out.IsOpen())
        return GRD_REPORT_ERROR(kErrCannotOpen, path);
    CProgress progress(Caption("正在写  %s...", path).c_str(), 3);
    const int rows = grid.GetNRow();
    const int cols = grid.GetNCol();

    // Columns come before rows, the order in which ScanKvaaHeader reads them back.
    std::string text = "KVAA\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n";
    const double limits[6] = {grid.GetXMin(), grid.GetXMax(), grid.GetYMin(),
                              grid.GetYMax(), grid.GetZMin(), grid.GetZMax()};
    for (int k = 0; k < 6; ++k) {
        AppendG14(text, limits[k]);
        // Even positions are minimums and odd ones maximums, so this gives three lines of "min
        // max" for X, Y and Z.
        text += k % 2 == 0 ? ' ' : '\n';
    }
    if (!out.Write(text))
        return GRD_REPORT_ERROR(kErrCannotWrite, path);
    for (int r = 0; r < rows; ++r) {
        if (!progress.SetProgress(r, rows))
            return false;
        text.clear();
        for (int c = 0; c < cols; ++c) {
            AppendG14(text, grid.GetNode(r, c));
            text += ' ';
            // Lines break after each tenth value. Twelve columns make a line of 10 and one of 2.
            if ((c + 1) % kValuesPerLine == 0)
                text += '\n';
        }
        // Ends an unfinished line only; with 20 columns the loop has already ended it. The newline
        // after this then leaves one empty line between rows in both cases.
        if (cols % kValuesPerLine != 0)
            text += '\n';
        text += '\n';
        if (!out.Write(text))
            return GRD_REPORT_ERROR(kErrCannotWrite, path);
    }
    return out.Keep() || GRD_REPORT_ERROR(kErrCannotWrite, path);
}

// Exports every node as "x y z", with x varying fastest and rows going up from yMin. There is no
// header, so the grid's size and limits are not stored as such.
bool WriteXyzGrid(const CGrid& grid, const char* path) {
    COutputFile out(path);
    if (!out.IsOpen())
        return GRD_REPORT_ERROR(kErrCannotOpen, path);
    CProgress progress(Caption("正在写  %s...", path).c_str(), 3);
    const int rows = grid.GetNRow();
    const int cols = grid.GetNCol();
    const double xs = grid.GetXSize();
    const double ys = grid.GetYSize();
    std::string text;
    for (int r = 0; r < rows; ++r) {
        if (!progress.SetProgress(r, rows))
            return false;
        // Coordinates are computed from the index and not by adding the spacing repeatedly, so
        // rounding errors do not build up along a row or column.
        const double y = grid.GetYMin() + r * ys;
        text.clear();
        for (int c = 0; c < cols; ++c) {
            AppendG14(text, grid.GetXMin() + c * xs);
            text += ' ';
            AppendG14(text, y);
            text += ' ';
            AppendG14(text, grid.GetNode(r, c));
            text += '\n';
        }
        // Text is gathered for a whole row and written once, which keeps the number of writes at
        // one per row.
        if (!out.Write(text))
            return GRD_REPORT_ERROR(kErrCannotWrite, path);
    }
    return out.Keep() || GRD_REPORT_ERROR(kErrCannotWrite, path);
}

} // namespace grd
