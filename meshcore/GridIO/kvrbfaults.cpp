// The fault sections of the tagged binary grid file: an index section with
// the trace and vertex counts, then one data section holding a record per
// trace followed by every vertex.
#include "GridIO.h"
#include "GridLayouts.h"

#include "GridTransform.h"
#include "MFCFile.h"
#include "Utility.h"

#include <meshcore/Fault.h>

#include <climits>
#include <cstring>
#include <vector>

namespace grd {

namespace {

constexpr char kFaultIndexTag[] = "FLTI";
constexpr char kDataTag[] = "DATA";

// Bytes of the fault data section for these counts, in 64 bits so that no
// count read from a file can wrap it.
int64_t FaultDataLength(int64_t traces, int64_t vertices) {
    return (traces + 2 * vertices) * 8;
}

int64_t TotalVertices(const CFaults& faults) {
    int64_t total = 0;
    for (const auto& line : faults.lines)
        total += static_cast<int64_t>(line.size());
    return total;
}

bool ReadExactly(CMFCFile& file, void* buffer, size_t count) {
    return file.Read(buffer, static_cast<unsigned>(count)) == count;
}

// The vertex counts of the trace records, checked against the index before
// any polyline is made: none negative and together exactly `vertices`.
bool DecodeTraceCounts(const std::vector<uint8_t>& bytes, int64_t vertices, std::vector<int32_t>& counts) {
    int64_t sum = 0;
    for (size_t k = 0; k < counts.size(); ++k) {
        layout::KvrbTrace trace = layout::DecodeKvrbTrace(bytes.data() + k * layout::kKvrbTraceBytes);
        if (trace.count < 0)
            return false;
        counts[k] = trace.count;
        sum += trace.count;
    }
    return sum == vertices;
}

void EncodeVertices(const std::vector<xy>& line, std::vector<uint8_t>& bytes) {
    bytes.resize(line.size() * layout::kKvrbVertexBytes);
    std::vector<double> values;
    values.reserve(line.size() * 2);
    for (const xy& p : line)
        values.push_back(p.x), values.push_back(p.y);
    layout::EncodeDoubles(values.data(), values.size(), bytes.data());
}

void DecodeVertices(const std::vector<uint8_t>& bytes, std::vector<xy>& line) {
    std::vector<double> values(line.size() * 2);
    layout::DecodeDoubles(bytes.data(), values.size(), values.data());
    for (size_t k = 0; k < line.size(); ++k)
        line[k] = xy{values[2 * k], values[2 * k + 1]};
}

} // namespace

bool ReadKvrbFaults(CMFCFile& file, const char* path, CFaults& faults) {
    GRD_ASSERT(file.IsOpen());
    int32_t indexLength = 0;
    switch (FindKvrbSection(file, kFaultIndexTag, indexLength)) {
    case SectionSearch::kMissing:
        return false; // a grid without faults
    case SectionSearch::kMalformed:
        return GRD_REPORT_ERROR(kErrNotGridFile, path);
    case SectionSearch::kFound:
        break;
    }
    if (indexLength != int32_t(layout::kKvrbFaultIndexBytes))
        return GRD_REPORT_ERROR(kErrNotGridFile, path);
    uint8_t indexBytes[layout::kKvrbFaultIndexBytes];
    if (!ReadExactly(file, indexBytes, sizeof indexBytes))
        return GRD_REPORT_ERROR(kErrCannotRead, path);
    const layout::KvrbFaultIndex index = layout::DecodeKvrbFaultIndex(indexBytes);
    if (index.traces < 0 || index.vertices < 0)
        return GRD_REPORT_ERROR(kErrNotGridFile, path);
    // The section must be exactly as long as the counts say and lie within
    // the file, so nothing below allocates more than the file holds.
    if (!ExpectKvrbSection(file, kDataTag, FaultDataLength(index.traces, index.vertices)))
        return GRD_REPORT_ERROR(kErrNotGridFile, path);

    std::vector<uint8_t> bytes(static_cast<size_t>(index.traces) * layout::kKvrbTraceBytes);
    if (!ReadExactly(file, bytes.data(), bytes.size()))
        return GRD_REPORT_ERROR(kErrCannotRead, path);
    std::vector<int32_t> counts(static_cast<size_t>(index.traces));
    if (!DecodeTraceCounts(bytes, index.vertices, counts))
        return GRD_REPORT_ERROR(kErrNotGridFile, path);

    CFaults read;
    read.lines.resize(counts.size());
    for (size_t k = 0; k < counts.size(); ++k) {
        read.lines[k].resize(static_cast<size_t>(counts[k]));
        bytes.resize(read.lines[k].size() * layout::kKvrbVertexBytes);
        if (!ReadExactly(file, bytes.data(), bytes.size()))
            return GRD_REPORT_ERROR(kErrCannotRead, path);
        DecodeVertices(bytes, read.lines[k]);
    }
    faults = std::move(read);
    return true;
}

bool WriteKvrbFaults(CMFCFile& file, const char*, const CFaults& faults) {
    GRD_ASSERT(file.IsOpen());
    if (faults.lines.empty())
        return true;
    const auto traces = static_cast<int32_t>(faults.lines.size());
    const auto vertices = static_cast<int32_t>(faults.GetVertexCount());
    uint8_t indexBytes[layout::kKvrbFaultIndexBytes];
    layout::Encode(layout::KvrbFaultIndex{traces, vertices}, indexBytes);
    WriteKvrbSection(file, kFaultIndexTag, int32_t(layout::kKvrbFaultIndexBytes), indexBytes);
    WriteKvrbSection(file, kDataTag, static_cast<int32_t>(FaultDataLength(traces, vertices)), nullptr);

    std::vector<uint8_t> bytes(faults.lines.size() * layout::kKvrbTraceBytes);
    int32_t first = 0;
    for (size_t k = 0; k < faults.lines.size(); ++k) {
        const auto count = static_cast<int32_t>(faults.lines[k].size());
        layout::Encode(layout::KvrbTrace{first, count}, bytes.data() + k * layout::kKvrbTraceBytes);
        first += count;
    }
    file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    for (const auto& line : faults.lines) {
        EncodeVertices(line, bytes);
        file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    return true;
}

bool FaultsFitKvrb(const CGrid& grid) {
    const CFaults& faults = grid.GetFaults();
    const auto traces = static_cast<int64_t>(faults.lines.size());
    return traces <= INT32_MAX && FaultDataLength(traces, TotalVertices(faults)) <= INT32_MAX;
}

bool WriteGridFaults(CMFCFile& file, const char* path, const CGrid& grid) {
    return WriteKvrbFaults(file, path, grid.GetFaults());
}

void ReadGridFaults(CMFCFile& file, const char* path, CGrid& grid) {
    // A damaged fault section has been reported; the grid read before it stands.
    CFaults faults;
    ReadKvrbFaults(file, path, faults);
    if (!faults.lines.empty())
        grid.SetFaults(faults);
}

void MapFaults(CGrid& grid, const std::function<void(double& x, double& y)>& map) {
    if (grid.GetFaults().lines.empty())
        return;
    CFaults mapped = grid.GetFaults();
    for (auto& line : mapped.lines)
        for (xy& p : line)
            map(p.x, p.y);
    grid.SetFaults(mapped);
}

void CopyFaults(const CGrid& from, CGrid& to) {
    to.SetFaults(from.GetFaults());
}

} // namespace grd
