// Reading a command's data file and the data set's filters, apart from the
// option parsers so that the unit tests can take those without the command
// registry.
#include "Command.h"
#include "CommandLine.h"
#include "ExclusionFilter.h"

#include <meshcore/Data.h>

#include <cstdio>

namespace hvhost {

// Replaces points only on success; after an error the caller's vector is left as it was. A file
// whose data lines were all skipped still gives kOk, with no points.
int LoadPoints(const char* command, const std::string& path, const PointOptions& o,
               std::vector<XyzPoint>& points) {
    PointReadResult read = ReadPointFile(path, o.format);
    // Tested before the general error because a misnamed column sets error as well: it is a usage
    // error, told with the chosenBy entry of its axis (0, 1 or 2), while other read errors end in
    // kFailed.
    if (read.unknownColumn >= 0)
        return UsageError(command, o.chosenBy[static_cast<size_t>(read.unknownColumn)] + ": " + path + ": " +
                                       read.error);
    if (!read.error.empty()) {
        std::fprintf(stderr, "hvhost %s: %s: %s\n", command, path.c_str(), read.error.c_str());
        return kFailed;
    }
    if (read.skipped > 0)
        std::fprintf(
            stderr,
            "hvhost %s: %s: skipped %d line%s without numbers in the chosen columns (first: line %d, %s)\n",
            command, path.c_str(), read.skipped, read.skipped == 1 ? "" : "s", read.firstSkippedLine,
            read.firstSkipReason.c_str());
    points = std::move(read.points);
    return kOk;
}

int LoadData(const char* command, const DataRequest& request, grd::CData& data) {
    std::vector<XyzPoint> points;
    if (int status = LoadPoints(command, request.path, request.points, points); status != kOk)
        return status;
    for (const XyzPoint& p : points)
        data.AddDatum(p.x, p.y, p.z, p.id);
    // The exclusion comes first, and the duplicates filter is not called once it returned false.
    // False from either is reported as a cancel, and data is not emptied again here.
    const DuplicateRule* dup = request.duplicates;
    if ((request.exclusion != nullptr && !ApplyExclusion(data, *request.exclusion, request.expression)) ||
        (dup != nullptr && !data.FilterDuplicates(dup->rule, dup->xTol, dup->yTol, true))) {
        std::fprintf(stderr, "hvhost %s: cancelled\n", command);
        return kFailed;
    }
    return kOk;
}

} // namespace hvhost
