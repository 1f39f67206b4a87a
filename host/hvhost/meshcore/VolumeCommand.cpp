// hvhost volume: volumes and areas between two surfaces, each a grid file
// or a level.
#include "Command.h"
#include "CommandLine.h"
#include "GridFiles.h"
#include "HostCallback.h"
#include "OutputFile.h"
#include "TextReport.h"

#include <meshcore/Grid.h>
#include <meshcore/GridVolume.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace hvhost;

// Measures the volume between two surfaces and writes the report. Run gathers two names, the
// second possibly from --level, and LoadSurface turns each into a constant level or an imported
// grid. CGridVolume receives both forms side by side, a null grid pointer marking a level, and its
// report is generated only after Compute succeeds.
const char kName[] = "volume";
const char kUsage[] = "usage: hvhost volume UPPER [LOWER] [--level Z] [--zscale S] [--report FILE]\n"
                      "Computes the volume between the upper and the lower surface (trapezoid, Simpson\n"
                      "and Simpson 3/8 rules), the cut and fill volumes and the planar and surface\n"
                      "areas, and writes the volume report to standard output or FILE.\n"
                      "UPPER and LOWER are grid files of any readable format, or numbers for a level;\n"
                      "--level Z gives the lower surface as the level Z when LOWER is left out.\n"
                      "Two grids must have the same rows and columns.";

// Either a grid or a level: when grid is set it owns the surface, and level counts only while grid
// is null.
struct Surface {
    std::unique_ptr<grd::CGrid> grid; // null for a level
    double level = 0;
};

// A number is tried first, so a grid file named "100" is taken as the level 100; "./100" reaches
// the file.
bool LoadSurface(const std::string& text, Surface& s) {
    if (ParseDouble(text, s.level))
        return true;
    s.grid = std::make_unique<grd::CGrid>();
    return s.grid->Import(text.c_str(), nullptr);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "hvhost %s: %s\n", kName, message.c_str());
    return kFailed;
}

int Run(const Args& args) {
    // The level stays text until loading, so it can stand in for LOWER as an ordinary name.
    std::vector<std::string> names;
    std::string level, output;
    double zScale = 1;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool takesValue = a == "--level" || a == "--zscale" || a == "--report";
        if (takesValue && i + 1 >= args.size())
            return UsageError(kName, a + " needs a value");
        if (a == "--level") {
            level = args[++i];
        } else if (a == "--zscale") {
            if (!ParseDouble(args[++i], zScale))
                return UsageError(kName, "--zscale takes a number");
        } else if (a == "--report") {
            output = args[++i];
        } else if (a.size() > 1 && a[0] == '-' && !ParseDouble(a, zScale)) {
            return UsageError(kName, "unknown option '" + a + "'");
        } else {
            names.push_back(a);
        }
    }
    // For "top.grd --level 5" the names become top.grd and 5. With both surfaces named, --level
    // has no effect.
    if (names.size() == 1 && !level.empty())
        names.push_back(level);
    if (names.size() != 2)
        return UsageError(kName, "expected UPPER and LOWER (or UPPER with --level Z)");
    if (int status = RefuseSameFiles(kName, names, {output}); status != kOk)
        return status;

    HostCallback callback;
    Surface upper, lower;
    TextReport report;
    try {
        if (!LoadSurface(names[0], upper) || !LoadSurface(names[1], lower))
            return Fail("cannot read the surfaces");
        // Can be tested only after loading, when it is known which names were numbers. Two levels
        // such as "5 3" have no grid to give an extent or spacing.
        if (!upper.grid && !lower.grid)
            return UsageError(kName, "at least one surface must be a grid");
        // Gets bare pointers; upper and lower are declared outside the try block and so outlive
        // volume.
        grd::CGridVolume volume(upper.grid.get(), upper.level, lower.grid.get(), lower.level, zScale);
        // False covers cancellation as well as grids that do not fit together, so the cancel state
        // selects the message.
        if (!volume.Compute())
            return Fail(HostCallback::Cancelled() ? "cancelled" : "the grids cannot be measured");
        volume.GenerateReport(report);
    } catch (int code) {
        return Fail(ThrownCodeText(code));
    }
    std::string error;
    // Reached only with a finished report, so a failed computation does not touch the output file.
    if (!WriteReportOutput(output, report, error))
        return Fail(error);
    if (!output.empty() && output != "-")
        PrintSummary(kName, output, {});
    return kOk;
}

const Registration reg{{kName, "volumes and areas between two grids or a grid and a level", kUsage, Run}};

} // namespace
