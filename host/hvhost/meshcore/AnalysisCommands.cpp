// hvhost's grid analysis commands: the digital filters, the grid calculus
// operations, the correlogram and the periodogram.
#include "Command.h"
#include "CommandLine.h"
#include "GridFiles.h"
#include "HostCallback.h"

#include <meshcore/Calculus.h>
#include <meshcore/DigitalFilter.h>
#include <meshcore/Grid.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using hvhost::Args;

// The window sizes hvhost accepts; the library takes any odd size.
constexpr int kMaxWindow = 101;

// The tree is a flat run of nodes in print order, closed by a node of level -1. Level 1 starts at
// the margin and each deeper level adds two blanks, so level 3 is indented by four. Levels before
// the end must be 1 or more, since a 0 would make the size_t length of the indent huge. A negative
// id marks a heading, printed without a number.
void PrintTree() {
    for (const grd::CDigitalFilterTreeNode* n = grd::CDigitalFilter::TreeRoot(); n->level != -1; ++n) {
        std::string indent(static_cast<size_t>(2 * (n->level - 1)), ' ');
        if (n->id < 0)
            std::printf("%s%s\n", indent.c_str(), n->name);
        else
            std::printf("%s%2d  %s\n", indent.c_str(), n->id, n->name);
    }
}

// A filter id from a number or an exact name of the tree.
bool FilterId(const std::string& text, int& id) {
    // Text that reads as a whole integer is judged as an id only and not looked up as a name, so
    // -1 fails at once. id is overwritten even when the range refuses it.
    if (hvhost::ParseInt(text, id))
        return id >= 0 && id < grd::CDigitalFilter::kFilterCount;
    for (const grd::CDigitalFilterTreeNode* n = grd::CDigitalFilter::TreeRoot(); n->level != -1; ++n)
        if (n->id >= 0 && text == n->name)
            return id = n->id, true;
    return false;
}

// id -1 and rows 0 mean the option was not given. The two flags are needed because 0 is a valid
// parameter value and could not stand for an absent one.
struct FilterOptions {
    std::string in, out;
    int id = -1, rows = 0, cols = 0, edge = 0, blank = 0, passes = 1;
    double edgeFill = 0, blankFill = 0, param1 = 0, param2 = 0;
    bool haveParam1 = false, haveParam2 = false;
};

// Parses the options of the filter command; an empty message means success.
std::string ParseFilter(const Args& args, FilterOptions& o) {
    // k stands on an option's name; a branch that takes a value moves k over it, so that a value
    // such as -5 is not read as a word of its own. An option given twice keeps the last value.
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        const bool hasValue = k + 1 < args.size();
        const std::string value = hasValue ? args[k + 1] : "";
        // The step over the value comes last in the chain, so it happens only when a value is
        // there and parses. The incremented k is at least 1 and so counts as true.
        auto number = [&](double& target) { return hasValue && hvhost::ParseDouble(value, target) && ++k; };
        auto integer = [&](int& target) { return hasValue && hvhost::ParseInt(value, target) && ++k; };
        if (a == "--id" || a == "--filter") {
            if (!hasValue || !FilterId(value, o.id))
                return a + " wants a filter id 0 to 63 or a name from 'hvhost filter --list'";
            ++k;
        } else if (a == "--size") {
            // Rows come first: 5,3 gives 5 rows and 3 columns, while 4,3 fails for the even 4 and
            // a lone 5 for having one item. A missing value becomes an empty list and fails the
            // same count.
            std::vector<std::string> f = hasValue ? hvhost::SplitList(value) : std::vector<std::string>();
            bool ok = f.size() == 2 && hvhost::ParseInt(f[0], o.rows) && hvhost::ParseInt(f[1], o.cols);
            if (!ok || o.rows < 1 || o.cols < 1 || o.rows % 2 == 0 || o.cols % 2 == 0 ||
                o.rows > kMaxWindow || o.cols > kMaxWindow)
                return "--size wants two odd numbers from 1 to 101, as in 5,3";
            ++k;
        } else if (a == "--edge") {
            if (!integer(o.edge) || o.edge < 0 || o.edge > 5)
                return "--edge wants 0 (blank border), 1 (as blank), 2 (replicate), 3 (mirror), 4 (wrap) or "
                       "5 (fill)";
        } else if (a == "--blank") {
            if (!integer(o.blank) || o.blank < 0 || o.blank > 3)
                return "--blank wants 0 (blank if any), 1 (skip), 2 (fill holes) or 3 (use the fill value)";
        } else if (a == "--passes") {
            if (!integer(o.passes) || o.passes < 1 || o.passes > 1000)
                return "--passes wants a count from 1 to 1000";
        } else if (a == "--edge-fill" || a == "--blank-fill") {
            if (!number(a == "--edge-fill" ? o.edgeFill : o.blankFill))
                return a + " wants a number";
        } else if (a == "--param1" || a == "--param2") {
            // The flag lets Configure refuse a parameter the filter lacks; that cannot be judged
            // here, as --id may still follow.
            if (!number(a == "--param1" ? o.param1 : o.param2))
                return a + " wants a number";
            (a == "--param1" ? o.haveParam1 : o.haveParam2) = true;
        } else if (a.rfind("--", 0) == 0) {
            return "unknown option '" + a + "'";
        } else if (o.in.empty()) {
            o.in = a;
        } else if (o.out.empty()) {
            o.out = a;
        } else {
            return "unexpected argument '" + a + "'";
        }
    }
    if (o.out.empty() || o.id < 0)
        return "expected GRID OUT --id N";
    return "";
}

// Applies the options to a new filter; an empty message means success.
std::string Configure(grd::CDigitalFilter& f, const FilterOptions& o) {
    // Options the chosen filter cannot honour are refused, not passed over. rows above 0 means
    // --size was given, and ParseFilter has then checked both sizes.
    if (o.rows > 0) {
        if (!(f.Flags() & grd::CDigitalFilter::kResizable))
            return "filter " + std::to_string(o.id) + " has a fixed window";
        f.Resize(o.rows, o.cols);
    }
    if (o.haveParam1 && !f.Param1Prop())
        return "filter " + std::to_string(o.id) + " has no parameter 1";
    if (o.haveParam2 && !f.Param2Prop())
        return "filter " + std::to_string(o.id) + " has no parameter 2";
    if (o.haveParam1)
        f.Param1(o.param1);
    if (o.haveParam2)
        f.Param2(o.param2);
    // These four are set on each successful call, so the defaults of FilterOptions apply whatever
    // the filter started with.
    f.EdgeMethod(o.edge);
    f.EdgeFill(o.edgeFill);
    f.BlankMethod(o.blank);
    f.BlankFill(o.blankFill);
    return "";
}

// --list counts only as the sole argument; beside other words it is left to ParseFilter, which
// knows no such option.
int RunFilter(const Args& args) {
    if (args.size() == 1 && args[0] == "--list") {
        PrintTree();
        return hvhost::kOk;
    }
    FilterOptions o;
    std::string problem = ParseFilter(args, o);
    if (!problem.empty())
        return hvhost::UsageError("filter", problem);
    if (int status = hvhost::CheckGridOutputs("filter", {o.in}, {o.out}); status != hvhost::kOk)
        return status;
    // Built outside the guarded body, the callback is destroyed after the filter and the grids, so
    // it is there for all the work on them.
    hvhost::HostCallback callback;
    return hvhost::Guarded([&] {
        std::unique_ptr<grd::CDigitalFilter> f(grd::CDigitalFilter::New(o.id));
        if (!f) {
            std::fprintf(stderr, "hvhost filter: out of memory\n");
            return hvhost::kFailed;
        }
        // The settings are tried before the import, so a combination the filter cannot take ends
        // as bad usage without reading the grid.
        std::string bad = Configure(*f, o);
        if (!bad.empty())
            return hvhost::UsageError("filter", bad);
        grd::CGrid in, out;
        if (!in.Import(o.in.c_str(), nullptr))
            return hvhost::kFailed;
        if (!f->Apply(in, out, o.passes)) {
            std::fprintf(stderr, "hvhost filter: cancelled\n");
            return hvhost::kFailed;
        }
        return hvhost::SaveGrid("filter", out, o.out) ? hvhost::kOk : hvhost::kFailed;
    });
}

// The calculus operations by name, with the parameter each takes.
enum class Parameter { kNone, kMinGradient, kAngle };
// Just one of the two member pointers is set, in step with parameter: plain for kNone, withValue
// for the other two. Calculate chooses by whether plain is null, so a new row must keep to this.
struct CalcOperation {
    const char* name;
    Parameter parameter;
    bool (grd::CGridCalculus::*plain)();
    bool (grd::CGridCalculus::*withValue)(double);
};
// The correlogram and periodogram rows must keep the names of their commands, because RunSpectrum
// looks them up by command name and relies on finding them.
const CalcOperation kCalcOperations[] = {
    {"slope", Parameter::kNone, &grd::CGridCalculus::ComputeTerrainSlope, nullptr},
    {"aspect", Parameter::kMinGradient, nullptr, &grd::CGridCalculus::ComputeTerrainAspect},
    {"profile-curvature", Parameter::kMinGradient, nullptr, &grd::CGridCalculus::ComputeProfileCurvature},
    {"plan-curvature", Parameter::kMinGradient, nullptr, &grd::CGridCalculus::ComputePlanCurvature},
    {"tangential-curvature", Parameter::kMinGradient, nullptr,
     &grd::CGridCalculus::ComputeTangentialCurvature},
    {"derivative", Parameter::kAngle, nullptr, &grd::CGridCalculus::ComputeDirectionalFirstDerivative},
    {"second-derivative", Parameter::kAngle, nullptr,
     &grd::CGridCalculus::ComputeDirectionalSecondDerivative},
    {"directional-curvature", Parameter::kAngle, nullptr, &grd::CGridCalculus::ComputeDirectionalCurvature},
    {"gradient", Parameter::kNone, &grd::CGridCalculus::ComputeGradientOperator, nullptr},
    {"laplacian", Parameter::kNone, &grd::CGridCalculus::ComputeLaplacianOperator, nullptr},
    {"biharmonic", Parameter::kNone, &grd::CGridCalculus::ComputeBiharmonicOperator, nullptr},
    {"volume", Parameter::kNone, &grd::CGridCalculus::ComputeIntegratedVolume, nullptr},
    {"correlogram", Parameter::kNone, &grd::CGridCalculus::ComputeGridCorrelogram, nullptr},
    {"periodogram", Parameter::kNone, &grd::CGridCalculus::ComputeGridPeriodogram, nullptr},
};

const CalcOperation* FindOperation(const std::string& name) {
    for (const CalcOperation& op : kCalcOperations)
        if (name == op.name)
            return &op;
    return nullptr;
}

// Does the work for calc, correlogram and periodogram. value reaches the library only for
// operations that take one.
int Calculate(const char* command, const std::string& inPath, const std::string& outPath,
              const CalcOperation& op, double value) {
    if (int status = hvhost::CheckGridOutputs(command, {inPath}, {outPath}); status != hvhost::kOk)
        return status;
    hvhost::HostCallback callback;
    return hvhost::Guarded([&] {
        grd::CGrid in;
        if (!in.Import(inPath.c_str(), nullptr))
            return hvhost::kFailed;
        // A 3 by 3 grid is the smallest with a node that has neighbours on all sides. The rule
        // holds for the whole table, volume included, so a grid of 2 rows and 50 columns is
        // refused.
        if (in.GetNRow() < 3 || in.GetNCol() < 3) {
            std::fprintf(stderr, "hvhost %s: the grid needs at least 3 rows and 3 columns\n", command);
            return hvhost::kFailed;
        }
        grd::CGrid out(in); // the input's size, blank value and a node block
        grd::CGridCalculus calculus(in, out);
        // The inner parentheses are needed, as a call binds tighter than the member-pointer
        // operator. For slope, plain is set and value is ignored; for aspect, plain is null and
        // value goes in as the minimum gradient.
        const bool done = op.plain ? (calculus.*op.plain)() : (calculus.*op.withValue)(value);
        if (!done) {
            // The operation returns just true or false, so the callback is asked whether a cancel
            // was the cause.
            std::fprintf(stderr, "hvhost %s: %s\n", command,
                         hvhost::HostCallback::Cancelled()
                             ? "cancelled"
                             : "the grid has no non-blank node or no variation");
            return hvhost::kFailed;
        }
        return hvhost::SaveGrid(command, out, outPath) ? hvhost::kOk : hvhost::kFailed;
    });
}

int RunCalc(const Args& args) {
    std::string in, out;
    const CalcOperation* op = nullptr;
    double minGradient = 0, angle = 0;
    bool haveMin = false, haveAngle = false;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a == "--op") {
            if (k + 1 >= args.size() || !(op = FindOperation(args[++k])))
                return hvhost::UsageError("calc", "unknown --op; see 'hvhost help calc'");
        } else if (a == "--min-gradient" || a == "--angle") {
            // The next word is taken as the value whatever it starts with, so --angle -45 works.
            double& target = a == "--angle" ? angle : minGradient;
            if (k + 1 >= args.size() || !hvhost::ParseDouble(args[++k], target))
                return hvhost::UsageError("calc", a + " wants a number");
            (a == "--angle" ? haveAngle : haveMin) = true;
        } else if (a.rfind("--", 0) == 0) {
            return hvhost::UsageError("calc", "unknown option '" + a + "'");
        } else if (in.empty()) {
            in = a;
        } else if (out.empty()) {
            out = a;
        } else {
            return hvhost::UsageError("calc", "unexpected argument '" + a + "'");
        }
    }
    // Past this point op is non-null and both paths are set, as out is filled only once in is
    // taken.
    if (out.empty() || !op)
        return hvhost::UsageError("calc", "expected GRID OUT --op OPERATION");
    // Tested after the loop because --op may follow its parameter. With --angle 30 --op slope,
    // haveAngle is true and slope's parameter is kNone, so the command is refused; with --op
    // derivative it passes. An explicit 0 is refused too, since the flag counts and not the value.
    if ((haveMin && op->parameter != Parameter::kMinGradient) ||
        (haveAngle && op->parameter != Parameter::kAngle))
        return hvhost::UsageError("calc", std::string("--op ") + op->name + " takes no such parameter");
    // Operations without a parameter get minGradient, still 0 here because the test above refused
    // a given one.
    return Calculate("calc", in, out, *op, op->parameter == Parameter::kAngle ? angle : minGradient);
}

// command is both the name in messages and the key into kCalcOperations. There are no options
// here, so both words are taken as paths as they stand. The final 0 goes unused, since both rows
// have a plain function.
int RunSpectrum(const char* command, const Args& args) {
    if (args.size() != 2)
        return hvhost::UsageError(command, "expected GRID OUT");
    return Calculate(command, args[0], args[1], *FindOperation(command), 0);
}

int RunCorrelogram(const Args& args) {
    return RunSpectrum("correlogram", args);
}

int RunPeriodogram(const Args& args) {
    return RunSpectrum("periodogram", args);
}

// Nothing refers to this object by name; constructing it is what offers the command. The count 64
// here and the range 0 to 63 in ParseFilter's message are plain text, while FilterId tests
// kFilterCount, so they have to change together.
const hvhost::Registration filterReg{
    {"filter", "filter a grid with one of the 64 digital filters",
     "usage: hvhost filter GRID OUT --id N [--size R,C] [--edge E] [--edge-fill V]\n"
     "                     [--blank B] [--blank-fill V] [--param1 V] [--param2 V] [--passes P]\n"
     "       hvhost filter --list\n"
     "--list prints the filter tree with the ids. --id (or --filter) takes an id or an\n"
     "exact name from the tree. --size sets an odd window (filters marked m x n).\n"
     "Edge methods: 0 blank border (default), 1 outside counts as blank, 2 replicate,\n"
     "3 mirror, 4 wrap, 5 the value of --edge-fill. Blank methods: 0 any blank in the\n"
     "window blanks the node (default), 1 leave blanks out, 2 leave them out and fill\n"
     "holes, 3 blanks take the value of --blank-fill. --param1/--param2 set the\n"
     "filter's parameters (power, central weight, alpha, threshold). OUT's format\n"
     "follows its extension.\n",
     RunFilter}};
// The operations are spelled out by hand: a new row in kCalcOperations needs its name added here,
// in the group of its parameter.
const hvhost::Registration calcReg{
    {"calc", "derive a grid by grid calculus",
     "usage: hvhost calc GRID OUT --op OPERATION [--min-gradient G] [--angle DEGREES]\n"
     "Operations: slope, aspect, profile-curvature, plan-curvature,\n"
     "tangential-curvature (these four take --min-gradient, default 0), derivative,\n"
     "second-derivative, directional-curvature (these take --angle, counter-clockwise\n"
     "from +x, default 0), gradient, laplacian, biharmonic, volume, correlogram,\n"
     "periodogram. Border nodes without a full stencil are blank.\n",
     RunCalc}};
// Runs the same table row as calc --op correlogram, under its own command name.
const hvhost::Registration correlogramReg{
    {"correlogram", "the normalised autocovariance of a grid for every lag",
     "usage: hvhost correlogram GRID OUT\n"
     "OUT has the grid's size; its centre is lag 0 and its axes are lag distances.\n",
     RunCorrelogram}};
const hvhost::Registration periodogramReg{
    {"periodogram", "the power of every spatial frequency of a grid",
     "usage: hvhost periodogram GRID OUT\n"
     "OUT has the grid's size; its centre is frequency 0 and its axes are angular\n"
     "wavenumbers.\n",
     RunPeriodogram}};

} // namespace
