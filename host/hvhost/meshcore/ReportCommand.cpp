// hvhost report: the data-set report of an XYZ file.
#include "Command.h"

#include "CommandLine.h"
#include "ExclusionFilter.h"
#include "GridFiles.h"
#include "HostCallback.h"
#include "OutputFile.h"
#include "PointReader.h"
#include "TextReport.h"

#include <meshcore/Data.h>

#include <cstdio>
#include <optional>

namespace hvhost {

namespace {

// Turns one XYZ file into a text report. Run parses the arguments into Options, compiles the
// exclusion expression, and hands LoadData a DataRequest holding raw pointers to the filter and
// the duplicate rule. The loaded data then writes itself into a TextReport, which goes to a file
// or standard output. Bad arguments end in UsageError, later failures in Fail, and writing comes
// last so that a failed or cancelled run produces no report.
const char kName[] = "report";

// HVHOST_POINT_OPTIONS_HELP is joined in by literal concatenation, so it has to stay a string
// literal. The rule range and the default of 100 are written out here by hand and must follow
// kMaxRule and kDefaultListCap.
const char kUsage[] =
    "usage: hvhost report DATA [--x COL --y COL --z COL | --columns X,Y,Z] [--separator SEP]\n"
    "                          [--exclude EXPR] [--dup RULE,XTOL,YTOL] [--list N] [-o FILE]\n"
    "\n"
    "Writes the data-set report of the points in DATA: counts, univariate statistics\n"
    "of X, Y and Z, correlations and covariances, the plane Z = AX+BY+C with its\n"
    "analysis of variance, nearest-neighbour statistics, and the exclusion, duplicate\n"
    "and breakline filter sections.\n"
    "\n"
    "DATA is delimited text (\"-\" reads standard input): fields separated by commas,\n"
    "semicolons or tabs, or else by blanks; the one found in the most of the first\n"
    "ten lines is used (tab, then semicolon, then comma on a tie). A field in double\n"
    "quotes may hold separators (\"\" in it is one quote). Numbers are read with a\n"
    "decimal point, whatever the locale. The first line is a header when none of the\n"
    "chosen columns holds a number there and it holds text (always when a column is\n"
    "chosen by name). A line without numbers in all three chosen columns is skipped;\n"
    "how many were and the first of them are reported on stderr. Each point's id is\n"
    "its 1-based data line number (the header and blank lines are not counted,\n"
    "skipped lines are).\n"
    "\n" HVHOST_POINT_OPTIONS_HELP
    "  --exclude EXPR      leave out the points for which the expression over x, y and\n"
    "                      z is true (non-zero), e.g. 'z < 0 or x > 1000'; it runs\n"
    "                      before the duplicate filter\n"
    "  --dup RULE,XTOL,YTOL\n"
    "                      run the duplicate filter first: points within XTOL in x and\n"
    "                      YTOL in y of a group's first point are duplicates; RULE keeps\n"
    "                      0 all (no filter), 1 none, 2 first id, 3 last id, 4/5/6 min/\n"
    "                      max/median x, 7/8/9 the same of y, 10/11/12 of z, or replaces\n"
    "                      the group by one point with 13 the sum, 14 the mean, 15 the\n"
    "                      midrange of z; 16 keeps one at random\n"
    "  --list N            list at most N points in each filter section (default 100)\n"
    "  -o FILE             write the report to FILE instead of standard output\n"
    "\n"
    "The report is plain UTF-8 text: tab stops are expanded to blanks (Chinese\n"
    "characters count two columns); font sizes, bold, italics and colours of the\n"
    "report are not shown. Progress appears on stderr when it is a terminal; Ctrl-C\n"
    "cancels the duplicate filter (a second Ctrl-C ends the program).\n"
    "Exit status: 0 done, 1 failed or cancelled, 2 bad usage.\n";

// Highest duplicate rule accepted. The error text in ParseDup repeats the 16, so both have to
// change together.
constexpr int kMaxRule = 16;
constexpr int kDefaultListCap = 100;

// What the command line asked for. An empty dup means that --dup was not given, which Run passes
// on as a null pointer; an empty exclude means no exclusion filter, and an empty output means
// standard output.
struct Options {
    std::string data;
    std::string exclude;
    std::optional<DuplicateRule> dup;
    PointOptions pointOptions;
    int listCap = kDefaultListCap;
    std::string output;
};

// Fills dup while it parses, so after a false return dup may be half written; ParseOptions
// therefore passes a local and copies it only on success. For "2,0.5,0.25" the rule becomes 2,
// xTol 0.5 and yTol 0.25; "2,0.5" has two items and is refused.
bool ParseDup(const std::string& text, DuplicateRule& dup, std::string& error) {
    std::vector<std::string> items = SplitList(text);
    // The size test comes first so that the indexing after it stays within the list.
    if (items.size() != 3 || !ParseInt(items[0], dup.rule) || !ParseDouble(items[1], dup.xTol) ||
        !ParseDouble(items[2], dup.yTol)) {
        error = "--dup takes RULE,XTOL,YTOL (an integer and two numbers), not '" + text + "'";
        return false;
    }
    if (dup.rule < 0 || dup.rule > kMaxRule) {
        error = "--dup: RULE must be 0 to 16";
        return false;
    }
    if (dup.xTol < 0 || dup.yTol < 0) {
        error = "--dup: the tolerances must not be negative";
        return false;
    }
    return true;
}

// Parses the arguments; an error text when they are not usable.
std::string ParseOptions(const Args& args, Options& o) {
    std::string error;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool takesValue = a == "--dup" || a == "--exclude" || a == "--list" || a == "-o";
        // Checked once here so that the branches below can read args[++i] without a bounds test of
        // their own.
        if (takesValue && i + 1 >= args.size())
            return a + " needs a value";
        // A true result means that the argument was a point option, not that it was valid: error
        // tells whether its value was refused.
        if (TakePointOption(args, i, o.pointOptions, error)) {
            if (!error.empty())
                return error;
        } else if (a == "--dup") {
            DuplicateRule dup{};
            if (!ParseDup(args[++i], dup, error))
                return error;
            o.dup = dup;
        } else if (a == "--exclude") {
            o.exclude = args[++i];
        } else if (a == "--list") {
            // A cap of 0 is accepted; negative caps are refused here so that GenerateReport gets
            // none.
            if (!ParseInt(args[++i], o.listCap) || o.listCap < 0)
                return "--list takes a count from 0 on";
        } else if (a == "-o") {
            // The size test in the next branch lets a lone "-" through as the data name for
            // standard input, while "-x" is reported as an unknown option.
            o.output = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option '" + a + "'";
        } else if (o.data.empty()) {
            o.data = a;
        } else {
            return "more than one data file given";
        }
    }
    if (o.data.empty())
        return "no data file given";
    return {};
}

// Returns the failure status so that callers can print and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "hvhost %s: %s\n", kName, message.c_str());
    return kFailed;
}

int Run(const Args& args) {
    Options o;
    if (std::string error = ParseOptions(args, o); !error.empty())
        return UsageError(kName, error);
    // Runs before anything is opened, so an output that would overwrite the data is turned down
    // while the data is still intact.
    if (int status = RefuseSameFiles(kName, {o.data}, {o.output}); status != kOk)
        return status;

    // Owns the compiled expression for the whole of Run, because request holds just the bare
    // pointer from get(). It stays null without --exclude.
    std::unique_ptr<DataExclusionFilter> exclusion;
    if (!o.exclude.empty()) {
        std::string error;
        // A null result means the expression could not be used. That counts as bad usage, not as a
        // failed run, and is found before the data is read.
        exclusion = MakeDataExclusionFilter(o.exclude, error);
        if (!exclusion)
            return UsageError(kName, error);
    }

    // Not used by name again, but it lives through loading and reporting; the cancel state is
    // asked through the class below.
    HostCallback callback;
    grd::CData data;
    // The last member points into o.dup, so o must stay alive and unchanged while request is in
    // use.
    const DataRequest request{o.data, o.pointOptions, exclusion.get(), o.exclude, o.dup ? &*o.dup : nullptr};
    TextReport report;
    try {
        // The status is passed on as it is, without a message from here.
        if (int status = LoadData(kName, request, data); status != kOk)
            return status;
        // A report of zeros would look like a result; there is nothing to report on.
        if (data.nOriginal() < 1)
            return Fail(o.data + ": no data points");
        // One --list value caps all three filter sections alike.
        data.GenerateReport(report, o.listCap, o.listCap, o.listCap);
    } catch (int code) {
        // Catches thrown int codes only; an exception of another type leaves Run.
        return Fail(ThrownCodeText(code));
    }
    // Has to come before the output is written: a cancelled filter may still let GenerateReport
    // finish, and its report would describe an incomplete run.
    if (HostCallback::Cancelled())
        return Fail("cancelled");

    std::string error;
    if (!WriteReportOutput(o.output, report, error))
        return Fail(error);
    // With the report on standard output there is no file to name, so no summary is printed.
    if (!o.output.empty() && o.output != "-")
        PrintSummary(kName, o.output, {});
    return kOk;
}

// The rest of this code has internal linkage, so constructing this object during static
// initialization is what makes the command reachable.
const Registration reg{{kName, "the data-set report of an XYZ file", kUsage, Run}};

} // namespace

} // namespace hvhost
