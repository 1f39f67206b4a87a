#include <meshcore/Fault.h>

#include "MFCFile.h"
#include "PolylineFile.h"
#include "TextUtil.h"
#include "Utility.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace grd {

namespace {

const char kReadCaption[] = "Reading BLN file...";
const char kWriteCaption[] = "Writing fault file...";

// Lines are read in pieces of at most 255 characters; the rest of a longer
// line is read as the next line.
constexpr int kLineBuffer = 256;
// The shortest vertex line, "0 0" without its line end.
constexpr long kShortestVertexLine = 3;
// Progress is shown every this many vertices.
constexpr int kProgressStep = 100;
// What ReadNumbers finds besides a count of numbers.
constexpr int kBlankLine = -1;
constexpr int kEndOfFile = -2;

// Reads one line and scans up to two numbers from it, commas counting as
// blanks: the count of numbers, kBlankLine or kEndOfFile.
int ReadNumbers(CMFCStdioFile& file, double& a, double& b) {
    char buffer[kLineBuffer];
    if (file.ReadString(buffer, kLineBuffer) == nullptr)
        return kEndOfFile;
    CommasToBlanks(buffer);
    double values[2] = {a, b};
    int n = ScanNumbers(buffer, values, 2);
    a = values[0];
    b = values[1];
    return n == kNoNumbers ? kBlankLine : n;
}

// The vertex count of a header's first number, which may carry a small
// rounding error (2.9999 means 3). False for a count that is not finite or
// outside 0..INT_MAX.
bool CountOf(double value, int& count) {
    double n = std::trunc(value + 0.0001);
    if (!std::isfinite(n) || n < 0 || n > INT_MAX)
        return false;
    count = static_cast<int>(n);
    return true;
}

// Shows the file position; false when the host cancels.
bool ShowPosition(CProgress& progress, CMFCStdioFile& file) {
    long position = file.GetPosition();
    long length = file.GetLength();
    if (position <= 0 || length <= 0)
        return true;
    return progress.SetFraction(static_cast<double>(position) / static_cast<double>(length));
}

} // namespace

bool CFaults::LoadFromFile(const char* path) {
    CMFCStdioFile file;
    if (!file.Open(path, CMFCFile::kModeRead | CMFCFile::kShareRead | CMFCFile::kText))
        return GRD_REPORT_ERROR(kErrCannotFind, path);
    CProgress progress(kReadCaption, 3);
    lines.clear();

    long lineNumber = 1;
    double first = 0, second = 0;
    for (int header = ReadNumbers(file, first, second);; header = ReadNumbers(file, first, second)) {
        if (header == kEndOfFile)
            return true;
        if (header == kBlankLine) {
            // Blank lines between blocks are passed over.
            ++lineNumber;
            continue;
        }
        int count = 0;
        if (header == 0 || !CountOf(first, count))
            return GRD_REPORT_ERROR(kErrBadFormatLine, lineNumber, path);

        std::vector<xy> polyline;
        long left = std::max(0L, file.GetLength() - file.GetPosition());
        polyline.reserve(static_cast<size_t>(std::min<long>(count, left / kShortestVertexLine + 1)));
        for (int i = 0; i < count; ++i) {
            if (i % kProgressStep == 0 && !ShowPosition(progress, file))
                return false;
            ++lineNumber;
            double x = 0, y = 0;
            if (ReadNumbers(file, x, y) < 2)
                return GRD_REPORT_ERROR(kErrBadFormatLine, lineNumber, path);
            polyline.push_back({x, y});
        }
        if (count >= 2)
            lines.push_back(std::move(polyline));
        ++lineNumber;
    }
}

bool CFaults::SaveToFile(const char* path) const {
    return SavePolylines(
        path, kWriteCaption, 2, lines.size(), [this](size_t line) { return lines[line].size(); },
        [this](size_t line, size_t vertex, double* coordinates) {
            coordinates[0] = lines[line][vertex].x;
            coordinates[1] = lines[line][vertex].y;
        });
}

int CFaults::GetVertexCount() const {
    size_t count = 0;
    for (const std::vector<xy>& line : lines)
        count += line.size();
    return static_cast<int>(count);
}

} // namespace grd
