/*
 * Loads, saves and checks breaklines, and uses them to filter a data set. In the text format a
 * block is a header line with a vertex count followed by that many x y z lines; LoadFromFile()
 * reads the header and ReadBlock() the vertices, sharing one line counter for error messages.
 * FilterForBreakLines() asks each nearby breakline for its Representative(), the closest point
 * under an anisotropic metric, and marks data points that lie within the tolerances of it.
 */
#include <meshcore/BreakLine.h>

#include "MFCFile.h"
#include "PolylineFile.h"
#include "TextUtil.h"
#include "Utility.h"

#include <platform/base/Numbers.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace grd {

namespace {

enum : int {
    kErrMissingZ = 25056,
};

const char kReadCaption[] = "Reading breakline file...";
const char kWriteCaption[] = "Writing breakline file...";
const char kFilterCaption[] = "正在过滤将由折断线替代的数据， 请耐心等待......";

// Lines are read in pieces of at most 255 characters; the rest of a longer
// line is read as the next line.
constexpr int kLineBuffer = 256;
// The shortest vertex line, "0 0 0" without its line end: no count may
// reserve more vertices than the rest of the file could hold.
constexpr long kShortestVertexLine = 5;

// The vertex count at the start of a header line: an integer of 2 up to
// INT_MAX, further fields ignored. False for anything else.
bool ScanCount(const char* line, int& count) {
    std::string_view text(line);
    int64_t value = 0;
    if (!plat::ScanInt(text, value) || value < 2 || value > INT_MAX)
        return false;
    count = static_cast<int>(value);
    return true;
}

// The number of leading numbers (at most three) of a vertex line.
int ScanVertex(char* line, double& x, double& y, double& z) {
    // Changes the caller's buffer in place, so that "1,2,3" scans like "1 2 3".
    CommasToBlanks(line);
    double values[3] = {x, y, z};
    int n = ScanNumbers(line, values, 3);
    x = values[0];
    y = values[1];
    z = values[2];
    return n;
}

// Reads one breakline block after its header; false after a reported error.
bool ReadBlock(CMFCStdioFile& file, const char* path, int count, long& lineNumber, CBreakLine& line) {
    long left = std::max(0L, file.GetLength() - file.GetPosition());
    // The header's count is not enough to size the memory: with 100 bytes left, a count of 1000000
    // reserves 100 / 5 + 1 = 21 vertices.
    line.Reserve(static_cast<size_t>(std::min<long>(count, left / kShortestVertexLine + 1)));
    char buffer[kLineBuffer];
    for (int i = 0; i < count; ++i) {
        // Counted before the read, so that an error names the line that failed, even when the file
        // ends too early.
        ++lineNumber;
        if (file.ReadString(buffer, kLineBuffer) == nullptr)
            return GRD_REPORT_ERROR(kErrBadFormatLine, lineNumber, path);
        double x = 0, y = 0, z = 0;
        int fields = ScanVertex(buffer, x, y, z);
        // Two numbers get their own message, since the likely mistake is a file of plain x y
        // pairs.
        if (fields == 2)
            return GRD_REPORT_ERROR(kErrMissingZ, path, static_cast<int>(lineNumber));
        if (fields != 3)
            return GRD_REPORT_ERROR(kErrBadFormatLine, lineNumber, path);
        line.AddDatum(CDatum(x, y, z, 0, 0));
    }
    return true;
}

bool ShowFilePosition(CProgress& progress, CMFCStdioFile& file, long length) {
    long position = file.GetPosition();
    if (position <= 0)
        return true;
    return progress.SetFraction(static_cast<double>(position) / static_cast<double>(length));
}

} // namespace

// ---- CBreakLine ------------------------------------------------------------

void CBreakLine::AddDatum(const CDatum& d) {
    // The box grows with each vertex; the filter depends on it to pass over distant breaklines.
    xMin = std::min(xMin, d.x);
    xMax = std::max(xMax, d.x);
    yMin = std::min(yMin, d.y);
    yMax = std::max(yMax, d.y);
    vertices.push_back(d);
}

CDatum CBreakLine::Representative(const RPoint& p, const CAnisotropy& a) const {
    // at() throws for a breakline without vertices. Starting from the first vertex also gives a
    // line of a single vertex an answer.
    const CDatum& first = vertices.at(0);
    CDatum candidate = first;
    double best = a.Distance2(p, RPoint(first.x, first.y));
    bool firstWins = true;
    for (size_t i = 0; i + 1 < vertices.size(); ++i) {
        const CDatum& u = vertices[i];
        const CDatum& v = vertices[i + 1];
        // With equal scales and no rotation, p = (3, 4) and the segment (0, 0) to (10, 0) give t =
        // 0.3, so q is (3, 0) and the squared distance 16. The z value is interpolated with the
        // same t.
        double t = a.ProjectionParameter(p, RSegment(u.x, u.y, v.x, v.y));
        CDatum q((1 - t) * u.x + t * v.x, (1 - t) * u.y + t * v.y, (1 - t) * u.z + t * v.z, 0, 0);
        double d = a.Distance2(p, RPoint(q.x, q.y));
        // On a tie the earlier candidate stays. When the first vertex is nearest, the copy of it
        // therefore survives and keeps its group, while a point found further along gets group 0.
        if (d < best) {
            candidate = q;
            best = d;
            firstWins = false;
        }
    }
    candidate.id = CDatum::NextArtificialID();
    if (!firstWins)
        candidate.group = 0;
    return candidate;
}

// ---- CBreakLines -----------------------------------------------------------

bool CBreakLines::LoadFromFile(const char* path) {
    CMFCStdioFile file;
    if (!file.Open(path, CMFCFile::kModeRead | CMFCFile::kShareRead | CMFCFile::kText))
        return GRD_REPORT_ERROR(kErrCannotFind, path);
    CProgress progress(kReadCaption, 3);
    long length = file.GetLength();
    // Rejecting an empty file here also keeps ShowFilePosition() from dividing by zero.
    if (length == 0)
        return GRD_REPORT_ERROR(kErrBadFormatLine, 1L, path);

    char buffer[kLineBuffer];
    long lineNumber = 1;
    if (file.ReadString(buffer, kLineBuffer) == nullptr)
        return true;
    for (;;) {
        int count = 0;
        if (!ScanCount(buffer, count))
            return GRD_REPORT_ERROR(kErrBadFormatLine, lineNumber, path);
        CBreakLine line;
        if (!ReadBlock(file, path, count, lineNumber, line))
            return false;
        // Blocks are appended as they are completed: lines already present stay, and so do the
        // blocks read before a later error.
        lines.push_back(std::move(line));
        if (!ShowFilePosition(progress, file, length))
            return false;
        ++lineNumber;
        // Running out of lines here, after a whole block, is the normal end; inside ReadBlock() it
        // is an error.
        if (file.ReadString(buffer, kLineBuffer) == nullptr)
            return true;
    }
}

bool CBreakLines::SaveToFile(const char* path) const {
    return SavePolylines(
        path, kWriteCaption, 3, lines.size(), [this](size_t line) { return lines[line].Size(); },
        [this](size_t line, size_t vertex, double* coordinates) {
            const CDatum& v = lines[line][vertex];
            coordinates[0] = v.x;
            coordinates[1] = v.y;
            coordinates[2] = v.z;
        });
}

bool CBreakLines::IsValid() const {
    for (size_t l = 0; l < lines.size(); ++l) {
        const std::vector<CDatum>& a = lines[l].Vertices();
        // Compares segments of different breaklines only, so a line that crosses itself is not
        // detected. The work grows with the product of the vertex counts.
        for (size_t m = l + 1; m < lines.size(); ++m) {
            const std::vector<CDatum>& b = lines[m].Vertices();
            for (size_t i = 0; i + 1 < a.size(); ++i) {
                RSegment s(a[i].x, a[i].y, a[i + 1].x, a[i + 1].y);
                for (size_t j = 0; j + 1 < b.size(); ++j)
                    if (s.Intersects(RSegment(b[j].x, b[j].y, b[j + 1].x, b[j + 1].y)))
                        return false;
            }
        }
    }
    return true;
}

int CBreakLines::GetVertexCount() const {
    size_t count = 0;
    for (const CBreakLine& line : lines)
        count += line.Size();
    return static_cast<int>(count);
}

// ---- The data set's breakline filter ---------------------------------------

bool CData::FilterForBreakLines(const CBreakLines& lines, double angle, double ratio, double xTol,
                                double yTol, bool progressFlag) {
    // Without breaklines the stored filter settings are left as they were.
    if (lines.IsEmpty())
        return true;
    breakAngle = angle;
    breakRatio = ratio;
    breakXTol = xTol;
    breakYTol = yTol;
    breakFilterUsed = 1;
    CProgress progress(kFilterCaption, progressFlag ? 3 : 2);
    CAnisotropy metric(angle, ratio);

    const int n = static_cast<int>(points.size());
    for (int k = 0; k < n; ++k) {
        if (!progress.SetProgress(k, n))
            return false;
        CDatum& point = points[k];
        for (const CBreakLine& line : lines.Lines()) {
            // Only inside the breakline's box widened by the tolerances.
            bool near = line.XMin() - point.x <= xTol && point.x - line.XMax() <= xTol &&
                        line.YMin() - point.y <= yTol && point.y - line.YMax() <= yTol;
            // The representative lies on the breakline and thus inside its box, so a point that
            // fails this test could not pass the one below either.
            if (!near)
                continue;
            CDatum rep = line.Representative(RPoint(point.x, point.y), metric);
            // The tolerances apply along the plain x and y axes, although the nearest point was
            // chosen in the rotated metric. With xTol 2 and yTol 1, an offset of (1.5, 0.5) is
            // marked and (0.5, 1.5) is not.
            if (std::fabs(point.x - rep.x) <= xTol && std::fabs(point.y - rep.y) <= yTol)
                point.group = CDatum::kSuperseded;
        }
    }
    // The loop only marks points, which keeps n and the indices valid; Clean() runs once after the
    // last point.
    Clean();
    return true;
}

} // namespace grd
