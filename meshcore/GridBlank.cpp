// Blanking a grid inside or outside the polygons of a blanking file.
#include <meshcore/GridOps.h>

#include "GridBlank.h"
#include "MFCFile.h"
#include "TextUtil.h"
#include "Utility.h"

#include <cmath>
#include <string>

namespace grd {

namespace {

constexpr int kLineBytes = 256; // each read takes at most 255 characters
constexpr double kMaxCount = 2147483647.0;

// Reads the two numbers of a line into a and b; false when it has fewer.
bool ScanTwo(const char* line, double& a, double& b) {
    double values[2] = {};
    if (ScanNumbers(line, values, 2) < 2)
        return false;
    a = values[0];
    b = values[1];
    return true;
}

} // namespace

void CBlankingRing::Close() {
    if (points_.size() > 0 &&
        (points_.back().x != points_.front().x || points_.back().y != points_.front().y))
        points_.push_back(points_.front());
}

void CBlankingRing::SetRow(double y) {
    y_ = y;
    rowEdges_.clear();
    const size_t k = points_.size() - 1;
    for (size_t i = 0; i < k; ++i) {
        const Point& a = points_[i];
        const Point& b = points_[i + 1];
        // The end vertex belongs to the edge, the start vertex does not.
        if ((a.y < y && y <= b.y) || (b.y <= y && y < a.y))
            rowEdges_.push_back(i);
    }
}

bool CBlankingRing::OnlyTouches(size_t i) const {
    // From Pi+2 on (past the end continuing at P1) to the first vertex off the row.
    const size_t k = points_.size() - 1;
    size_t j = i + 2;
    for (size_t steps = 0; steps < k; ++steps, ++j) {
        if (j > k)
            j -= k;
        if (points_[j].y != y_)
            break;
    }
    double before = points_[i].y - y_;
    double after = points_[j].y - y_;
    return (before < 0) == (after < 0);
}

int CBlankingRing::Inside(double x) const {
    int crossings = 0;
    for (size_t i : rowEdges_) {
        const Point& a = points_[i];
        const Point& b = points_[i + 1];
        if (a.x >= x && b.x >= x)
            continue;
        if (b.y == y_ && OnlyTouches(i))
            continue;
        if (a.x < x && b.x < x) {
            ++crossings;
            continue;
        }
        double xc = b.x - (b.y - y_) * (b.x - a.x) / (b.y - a.y);
        if (xc < x)
            ++crossings;
    }
    return crossings & 1;
}

namespace {

// Reads the polygons of a blanking file one after the other.
class CBlankingReader {
public:
    CBlankingReader(CMFCStdioFile& file, const char* path) : file_(file), path_(path) {}

    // false at the end of the file (ok stays true) or on a bad line (ok false, reported).
    bool Next(CBlankingRing& ring, int& flag, bool& ok) {
        ok = true;
        char line[kLineBytes];
        if (!ReadLine(line))
            return false;
        double count = 0, flagValue = 0;
        if (!ScanTwo(line, count, flagValue) || !(std::trunc(count) >= 2 && count < kMaxCount + 1) ||
            !(std::trunc(flagValue) >= 0 && flagValue < kMaxCount + 1))
            return ok = Bad(lineNumber_);
        const long n = static_cast<long>(count);
        flag = static_cast<int>(flagValue);
        ring.Clear();
        for (long k = 0; k < n; ++k) {
            double x = 0, y = 0;
            if (!ReadLine(line))
                return ok = Bad(lineNumber_ + 1);
            if (!ScanTwo(line, x, y))
                return ok = Bad(lineNumber_);
            ring.Add(x, y);
        }
        ring.Close();
        return true;
    }

private:
    bool ReadLine(char* line) {
        if (file_.ReadString(line, kLineBytes) == nullptr)
            return false;
        ++lineNumber_;
        CommasToBlanks(line);
        return true;
    }
    bool Bad(long line) { return GRD_REPORT_ERROR(kErrBadFormatLine, line, path_); }

    CMFCStdioFile& file_;
    const char* path_;
    long lineNumber_ = 0;
};

} // namespace

bool BlankGrid(CGrid& grid, const char* blankingFile) {
    if (!grid.Validate(56))
        return false;
    GRD_ASSERT(grid.GetData() != nullptr);
    CMFCStdioFile file;
    if (!file.Open(blankingFile, CMFCFile::kModeRead | CMFCFile::kText))
        return GRD_REPORT_ERROR(kErrCannotFind, blankingFile);

    const double xs = grid.GetXSize();
    const double ys = grid.GetYSize();
    const int nRow = grid.GetNRow();
    const int nCol = grid.GetNCol();
    CProgress progress("Calculating...", 3);
    CBlankingReader reader(file, blankingFile);
    CBlankingRing ring;
    int flag = 0;
    bool ok = true;
    while (reader.Next(ring, flag, ok)) {
        for (int r = 0; r < nRow; ++r) {
            if (!progress.SetProgress(r, nRow))
                return false;
            if (flag != 0 && flag != 1)
                continue;
            ring.SetRow(grid.GetYMin() + r * ys);
            for (int c = 0; c < nCol; ++c)
                if (ring.Inside(grid.GetXMin() + c * xs) == flag)
                    grid.SetNode(r, c, grid.GetBlankVal());
        }
    }
    if (!ok)
        return false;
    grid.UpdateZLimits();
    return true;
}

} // namespace grd
