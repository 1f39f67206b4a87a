// hvhost triangulate: the Delaunay triangulation of an XYZ file, as the
// triangulating gridding methods build it.
#include "Command.h"

#include "CommandLine.h"
#include "GridFiles.h"
#include "HostCallback.h"
#include "OutputFile.h"
#include "PointReader.h"

#include <meshcore/Anisotropy.h>
#include <meshcore/Data.h>
#include <meshcore/Delaunay.h>
#include <platform/base/Numbers.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace hvhost {

namespace {

// Triangulates the points of an XYZ file and prints points, triangles and hull as text. Run loads
// the data through the duplicate filter, maps each point into the isotropic frame together with
// its index, sorts these vertices and gives them to CDelaunay. BuildTriangulation then combines
// the same sorted vertices with the data. Render prints the original coordinates, not the mapped
// ones, and needs the triangulation and the data to number the points alike.
const char kName[] = "triangulate";

const char kUsage[] =
    "usage: hvhost triangulate DATA [--x COL --y COL --z COL | --columns X,Y,Z] [--separator SEP]\n"
    "                          [--anisotropy RATIO,ANGLE] [--dup RULE,XTOL,YTOL] [-o FILE]\n"
    "\n"
    "Triangulates the points in DATA (Delaunay, by divide and conquer) and writes\n"
    "the points, the triangles and the convex hull as plain text, in three sections:\n"
    "\n"
    "  points N      N lines \"i id x y z\": the points triangulated, numbered i from 0\n"
    "                (id is the point's 1-based data line number)\n"
    "  triangles T   T lines \"i j k\": the point numbers of each triangle, clockwise\n"
    "  hull H        H lines \"i\": the convex hull, counter-clockwise, ending with the\n"
    "                rightmost point (in the anisotropic frame)\n"
    "\n"
    "Coordinates are written with 17 significant digits. Collinear points give no\n"
    "triangle; their hull runs along the line and back.\n"
    "\n"
    "DATA is delimited text (\"-\" reads standard input), read as for 'hvhost report'.\n"
    "\n" HVHOST_POINT_OPTIONS_HELP "  --anisotropy RATIO,ANGLE\n"
    "                       triangulate in the frame of an anisotropy, as the gridding\n"
    "                       methods do (the same order as 'hvhost grid'): distances across\n"
    "                       ANGLE (degrees counter-clockwise from +x) count RATIO times\n"
    "                       those along it (default 1,0)\n"
    "  --dup RULE,XTOL,YTOL the duplicate filter that runs first (rules as for 'hvhost\n"
    "                       report'); the default 2,0,0 keeps the first of points at\n"
    "                       exactly the same place, which the triangulation needs\n"
    "  -o FILE              write to FILE instead of standard output\n"
    "\n"
    "Progress appears on stderr when it is a terminal; Ctrl-C cancels.\n"
    "Exit status: 0 done, 1 failed or cancelled, 2 bad usage.\n";

// Upper limit for RULE; the error text in ParseOptions and the rule list of the report command
// state the same range in words.
constexpr int kMaxRule = 16;

// The initial values are a complete request: no anisotropy (ratio 1, angle 0), and duplicate rule
// 2 with zero tolerances, which keeps the first of coinciding points. The usage text names these
// defaults too.
struct Options {
    std::string data;
    PointOptions pointOptions;
    double angle = 0;
    double ratio = 1;
    int rule = 2;
    double xTol = 0;
    double yTol = 0;
    std::string output;
};

// Returns an empty string on success. After an error o may be partly changed, which does no harm
// because Run stops there.
std::string ParseOptions(const Args& args, Options& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // --aniso is listed although it is refused below, so without a value it gets the "needs a
        // value" message and with one the message about the new order.
        bool takesValue = a == "--anisotropy" || a == "--aniso" || a == "--dup" || a == "-o";
        if (takesValue && i + 1 >= args.size())
            return a + " needs a value";
        // The string is declared in the condition, so each argument starts with an empty error and
        // a true result with empty text means the option was taken.
        if (std::string error; TakePointOption(args, i, o.pointOptions, error)) {
            if (!error.empty())
                return error;
        } else if (a == "--aniso") {
            // Its values came in the other order: taking them now would turn the frame without a word.
            return "--aniso ANGLE,RATIO is now --anisotropy RATIO,ANGLE, in the order of 'hvhost grid'";
        } else if (a == "--anisotropy") {
            // RATIO comes first: "2,30" gives ratio 2 and angle 30.
            std::vector<std::string> items = SplitList(args[++i]);
            if (items.size() != 2 || !ParseDouble(items[0], o.ratio) || !ParseDouble(items[1], o.angle))
                return "--anisotropy takes RATIO,ANGLE (two numbers)";
            // Both ends of the angle range are allowed. Writing !(ratio > 0) instead of ratio <= 0
            // also turns away a ratio that is not a number, since every comparison with NaN is
            // false.
            if (o.angle < -360 || o.angle > 360 || !(o.ratio > 0))
                return "--anisotropy: RATIO must be above 0 and ANGLE within -360..360";
        } else if (a == "--dup") {
            std::vector<std::string> items = SplitList(args[++i]);
            if (items.size() != 3 || !ParseInt(items[0], o.rule) || !ParseDouble(items[1], o.xTol) ||
                !ParseDouble(items[2], o.yTol))
                return "--dup takes RULE,XTOL,YTOL (an integer and two numbers)";
            // Rule 0 passes here and later switches the filter off.
            if (o.rule < 0 || o.rule > kMaxRule || o.xTol < 0 || o.yTol < 0)
                return "--dup: RULE must be 0 to 16 and the tolerances not negative";
        } else if (a == "-o") {
            o.output = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option '" + a + "'";
        } else if (o.data.empty()) {
            o.data = a;
        } else {
            return "more than one data file given";
        }
    }
    return o.data.empty() ? "no data file given" : "";
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "hvhost %s: %s\n", kName, message.c_str());
    return kFailed;
}

// Appends one formatted piece. The values are deduced and passed on as they are, so each has to
// fit its conversion in the format: %zu for sizes, %d for int, %g for double.
void Append(std::string& out, const char* format, auto... values) {
    out += plat::FormatC(format, values...);
}

// Builds the whole text in memory, each section headed by its count so that a reader knows how
// many lines follow.
std::string Render(const grd::CData& data, const grd::CTriangulation& t) {
    std::string out;
    Append(out, "points %zu\n", t.points.size());
    // The loop is bounded by t.points but reads data[i], so point i of the triangulation must be
    // record i of the data. Seventeen significant digits let a double be read back exactly: 0.1 is
    // written as 0.10000000000000001.
    for (size_t i = 0; i < t.points.size(); ++i)
        Append(out, "%zu %d %.17g %.17g %.17g\n", i, data[i].id, data[i].x, data[i].y, data[i].z);
    Append(out, "triangles %zu\n", t.triangles.size());
    // The corner numbers refer to the i column of the points section, not to the id column.
    for (const auto& tri : t.triangles)
        Append(out, "%d %d %d\n", tri[0], tri[1], tri[2]);
    Append(out, "hull %zu\n", t.hull.size());
    for (int i : t.hull)
        Append(out, "%d\n", i);
    return out;
}

int Run(const Args& args) {
    Options o;
    if (std::string error = ParseOptions(args, o); !error.empty())
        return UsageError(kName, error);
    if (int status = RefuseSameFiles(kName, {o.data}, {o.output}); status != kOk)
        return status;

    HostCallback callback;
    grd::CData data;
    // Lives in Run's scope because request keeps its address.
    const DuplicateRule dup{o.rule, o.xTol, o.yTol};
    // The null and the empty text stand for no exclusion filter. Rule 0 is sent as a null rule, so
    // "--dup 0,0,0" loads the points without the duplicate filter.
    const DataRequest request{o.data, o.pointOptions, nullptr, {}, o.rule != 0 ? &dup : nullptr};
    grd::CTriangulation triangulation;
    try {
        if (int status = LoadData(kName, request, data); status != kOk)
            return status;
        // Counts what is left after loading: with the default rule, four lines at two different
        // places leave 2 points and are refused.
        if (data.Size() < 3)
            return Fail("at least 3 distinct points are needed, " + std::to_string(data.Size()) + " given");
        // The constructor takes the angle first, the reverse of the option's RATIO,ANGLE order.
        grd::CAnisotropy metric(o.angle, o.ratio);
        std::vector<grd::CTriVertex> vertices;
        // Each vertex carries its index in data, since the sort below moves it away from that
        // position and the link to its record would otherwise be lost.
        vertices.reserve(data.Size());
        for (size_t i = 0; i < data.Size(); ++i)
            vertices.emplace_back(metric.ToIsotropic(grd::RPoint(data[i].x, data[i].y)), static_cast<int>(i));
        // Divide and conquer splits the points by position, so they have to be in order before
        // Triangulate sees them.
        std::sort(vertices.begin(), vertices.end());
        grd::CDelaunay delaunay;
        // False stands for failure as well as cancellation; the count of reported errors decides
        // which of the two the message names.
        if (!delaunay.Triangulate(vertices, nullptr, true))
            return Fail(HostCallback::Errors() > 0 ? "the triangulation failed" : "cancelled");
        // Needs the very vector that Triangulate worked on, still in the same order.
        delaunay.BuildTriangulation(data, vertices, triangulation);
    } catch (int code) {
        return Fail(ThrownCodeText(code));
    }

    std::string error;
    // The output is first touched here, after all the computing, so the earlier failures leave an
    // existing file as it was.
    if (!WriteOutput(o.output, Render(data, triangulation), error))
        return Fail(error);
    if (!o.output.empty() && o.output != "-")
        PrintSummary(kName, o.output, {});
    return kOk;
}

const Registration reg{{kName, "the Delaunay triangulation of an XYZ file", kUsage, Run}};

} // namespace

} // namespace hvhost
