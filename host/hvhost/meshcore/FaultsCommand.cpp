// hvhost faults check: loads a fault file, builds the fault model the
// gridding methods measure distances with, and prints what it found.
#include "Command.h"

#include "CommandLine.h"
#include "GridFiles.h"
#include "HostCallback.h"
#include "OutputFile.h"
#include "TextReport.h"

#include <meshcore/Fault.h>
#include <meshcore/SpatialDomain.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace hvhost {

namespace {

const char kName[] = "faults";

// In this namespace kUsage is the help text and hides the exit status of that name, so bad usage
// leaves through UsageError.
const char kUsage[] = "usage: hvhost faults check FAULTS [--domain] [-o FILE]\n"
                      "\n"
                      "Loads the fault polylines of FAULTS and builds the fault model: the polylines\n"
                      "are split into straight segments that meet only at shared end points (crossings\n"
                      "are found exactly on an integer lattice), and every segment end gets a node just\n"
                      "off the fault, in the corner it stands for, from which paths bend around faults.\n"
                      "Writes a summary, then the segments and the nodes:\n"
                      "\n"
                      "  Segments   \"[k]  x1  y1  x2  y2\" per segment, then the node offset epsilon\n"
                      "  Nodes      \"[k]  a  b  L|R  (x,y)\": the nodes bounding the node's corner on\n"
                      "             either side, L for a convex corner (under half a turn), R otherwise\n"
                      "\n"
                      "FAULTS is boundary-line text: a line whose first number is a vertex count n,\n"
                      "then n lines of x and y (commas or blanks between numbers; further numbers are\n"
                      "ignored); blocks follow each other, blank lines between them are passed over.\n"
                      "Polylines of fewer than two vertices are dropped.\n"
                      "\n"
                      "  --domain   write the whole spatial-domain report instead: faults, segments,\n"
                      "             nodes, the fault tree and the shortest distances between all nodes\n"
                      "             (n x n numbers: large for big fault sets)\n"
                      "  -o FILE    write to FILE instead of standard output\n"
                      "\n"
                      "Progress appears on stderr when it is a terminal; Ctrl-C cancels.\n"
                      "Exit status: 0 done, 1 failed or cancelled, 2 bad usage.\n";

// An empty faults means no file was given yet; an empty output or "-" means standard output.
struct Options {
    std::string faults;
    bool domain = false;
    std::string output;
};

// Returns the complaint, or an empty string when the words are in order. The word after -o is
// taken whatever it looks like, so "-o -" works.
std::string ParseOptions(const Args& args, Options& o) {
    if (args.empty() || args[0] != "check")
        return args.empty() ? "no subcommand given (check)" : "unknown subcommand '" + args[0] + "'";
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--domain") {
            o.domain = true;
        } else if (a == "-o") {
            if (i + 1 >= args.size())
                return "-o needs a value";
            o.output = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option '" + a + "'";
        } else if (o.faults.empty()) {
            o.faults = a;
        } else {
            return "more than one fault file given";
        }
    }
    return o.faults.empty() ? "no fault file given" : "";
}

// Hands back kFailed so that a caller can report and return in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "hvhost %s: %s\n", kName, message.c_str());
    return kFailed;
}

// Vertices of the model that are no vertex of the file: the crossings the
// split found (within two lattice steps of rounding).
int CountCrossings(const grd::CFaultLines& lines, const grd::CFaultSegments& segments) {
    std::vector<grd::RPoint> given;
    for (const auto& line : lines.lines)
        given.insert(given.end(), line.begin(), line.end());
    // The search below needs this order, which must compare x before y.
    std::sort(given.begin(), given.end());
    const double tolerance = segments.epsilon;
    int crossings = 0;
    for (const grd::RPoint& v : segments.vertices) {
        // Starts at the first given point whose x is within reach; the lowest possible y puts the
        // probe ahead of points of equal x. With a tolerance of 0.5 and v at (10, 4), the scan
        // runs from x 9.5 to 10.5: a given point (10.2, 4.3) makes v known, (10.2, 5) does not.
        auto it = std::lower_bound(given.begin(), given.end(), grd::RPoint(v.x - tolerance, -DBL_MAX));
        bool known = false;
        for (; it != given.end() && it->x <= v.x + tolerance && !known; ++it)
            known = std::fabs(it->y - v.y) <= tolerance;
        crossings += !known;
    }
    return crossings;
}

void Summary(TextReport& report, const Options& o, const grd::CFaults& faults,
             const grd::CSpatialDomain& domain) {
    const grd::CFaultNodes& nodes = domain.Nodes();
    int convex = static_cast<int>(std::count_if(nodes.nodes.begin(), nodes.nodes.end(),
                                                [](const grd::CFaultNode& n) { return n.IsConvex(); }));
    // A polyline of n vertices has n - 1 segments, so lines of 4 and 2 vertices give 3 + 1 = 4. An
    // empty line would subtract 1, so the sum counts on each line having a vertex.
    int raw = 0;
    for (const auto& line : faults.lines)
        raw += static_cast<int>(line.size()) - 1;
    report.Printf("Fault file: %s\n", std::filesystem::path(o.faults).filename().c_str());
    report.Printf("Polylines: %d, vertices: %d, segments in the file: %d\n",
                  static_cast<int>(faults.lines.size()), faults.GetVertexCount(), raw);
    report.Printf("Crossings found: %d\n", CountCrossings(domain.Lines(), domain.Segments()));
    report.Printf("Segments after splitting: %d, distinct end points: %d\n",
                  static_cast<int>(domain.Segments().segments.size()),
                  static_cast<int>(domain.Segments().vertices.size()));
    // With no nodes there are no corners to contradict each other, so an empty model counts as
    // consistent whatever IsValid says.
    report.Printf("Nodes: %d (%d convex), corners consistent: %s\n", domain.NodeCount(), convex,
                  nodes.IsValid() || nodes.Size() == 0 ? "yes" : "no");
}

int Run(const Args& args) {
    Options o;
    if (std::string error = ParseOptions(args, o); !error.empty())
        return UsageError(kName, error);
    if (int status = RefuseSameFiles(kName, {o.faults}, {o.output}); status != kOk)
        return status;

    // Declared before the fault data and the model, so it is destroyed after them.
    HostCallback callback;
    grd::CFaults faults;
    grd::CSpatialDomain domain;
    TextReport report;
    try {
        // The load returns false for an error and for a cancel alike; the count of errors tells
        // them apart. A count of 0 is taken as a cancel, here and after the build.
        if (!faults.LoadFromFile(o.faults.c_str()))
            return Fail(HostCallback::Errors() > 0 ? "cannot load " + o.faults : "cancelled");
        if (!domain.Build(grd::CAnisotropy(), grd::CFaultLines(faults)))
            return Fail(HostCallback::Errors() > 0 ? "the fault model failed" : "cancelled");
        // Either form is gathered in report and goes out only when complete, so a failure on the
        // way writes nothing to the output.
        if (o.domain) {
            domain.Report(report);
        } else {
            Summary(report, o, faults, domain);
            domain.Segments().Report(report);
            domain.Nodes().Report(report);
        }
    } catch (int code) {
        // Only plain int codes are caught here; a failed allocation thrown as bad_alloc passes on
        // to RunGuarded in main.cpp, which reports it.
        return Fail(ThrownCodeText(code));
    }

    std::string error;
    if (!WriteReportOutput(o.output, report, error))
        return Fail(error);
    // The summary line is for a report that went to a file; with the report on standard output
    // none is asked for.
    if (!o.output.empty() && o.output != "-")
        PrintSummary(kName, o.output, {});
    return kOk;
}

// main finds the command by kName and passes on the words after it, so Run sees "check" as its
// first argument.
const Registration reg{{kName, "check a fault file and its fault model", kUsage, Run}};

} // namespace

} // namespace hvhost
