// hvhost's gridding commands: grid scattered XYZ data into a grid file, and
// cross-validate a method on the same data into a results file.
#include "Command.h"
#include "CommandLine.h"
#include "ExclusionFilter.h"
#include "GridFiles.h"
#include "GriddingMethod.h"
#include "HostCallback.h"
#include "PointReader.h"
#include "TextReport.h"

#include <meshcore/BreakLine.h>
#include <meshcore/CrossValidation.h>
#include <meshcore/Data.h>
#include <meshcore/Fault.h>
#include <meshcore/Grid.h>
#include <meshcore/InverseDistance.h>
#include <meshcore/Search.h>
#include <platform/base/Numbers.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace hvhost {

namespace {

// The defaults and bounds quoted here are written out by hand; they repeat those of Options,
// ParseOptions and MakeSearch and have to be changed with them. HVHOST_POINT_OPTIONS_HELP is
// joined in as a string literal.
const char* const kGridUsage =
    "usage: hvhost grid METHOD DATA.csv OUT.grd [options]\n"
    "  METHOD: idw (inverse distance to a power), nearest, rbf, polyreg, triangulation, natural,\n"
    "          shepard, movavg, mincurv, kriging, localpoly, metric\n"
    "  DATA.csv is read as for 'hvhost report' (see 'hvhost help report'):\n" HVHOST_POINT_OPTIONS_HELP
    "  --geometry ROWS,COLS,XMIN,XMAX,YMIN,YMAX   the grid, 2 to 9999 rows and columns (default:\n"
    "                                            the data's box, 100 columns, rows for square-ish\n"
    "                                            spacing)\n"
    "  --spacing DX,DY                           node spacing over the data's box instead\n"
    "  --search none | sectors=N,per=P,min=M,max=K,empty=E,radius1=R1,radius2=R2,angle=A\n"
    "                                            neighbourhood (default none: all data); per is the\n"
    "                                            most data kept per sector (16), max the most in all\n"
    "  --anisotropy RATIO,ANGLE                  distance anisotropy of the method (1,0)\n"
    "  --faults F.bln  --breaklines B.bln        fault and breakline files\n"
    "  --dup RULE,XTOL,YTOL                      duplicate filter first (rule 0..16)\n"
    "  --exclude EXPR                            leave out the points where the expression over\n"
    "                                            x, y and z is true, e.g. 'z < 0' (before --dup)\n"
    "  --power P (2)  --smoothing S (0)          inverse-distance options\n"
    "  nearest: the search ellipse's radius1, radius2 and angle (default: the data's diagonal)\n"
    "  rbf --basis inverse-multiquadric|multilog|multiquadric|natural-cubic|thin-plate (multiquadric)\n"
    "      --r2 R2 (the squared data spacing)  with the search or all data, and the anisotropy\n"
    "  polyreg --type simple|bilinear|quadratic|cubic | --x-order X --y-order Y --total-order T\n"
    "  triangulation, natural: the anisotropy\n"
    "  shepard --quadratic-neighbors NQ (13) --weighting-neighbors NW (19) --smoothing S (0)\n"
    "          with the search ellipse's radii and angle\n"
    "  movavg --min-data N (1) with the search ellipse's radii and angle, and breaklines; without\n"
    "         --search the radius holds 16 data around an average node (at the data's mean\n"
    "         density over its box), not all data\n"
    "  mincurv --max-residual R (0.001 x z range) --max-iterations N (10000) --internal-tension T (0)\n"
    "          --boundary-tension B (0) --relaxation F (1), with faults, breaklines and the\n"
    "          anisotropy ratio; its cross-validation relaxes the default geometry\n"
    "  kriging --variogram 'TYPE:scale=S,range=R[,ratio=Q,angle=A][,param=P]' (repeat to add\n"
    "          components; TYPE exponential, gaussian, linear, logarithmic, nugget, power,\n"
    "          quadratic, rational-quadratic, spherical, wave, cubic, pentaspherical; range\n"
    "          defaults to the data's diagonal, ratio and angle to --anisotropy; power takes its\n"
    "          exponent as param, nugget its value at zero lag as scale and what it adds at\n"
    "          other lags as param). Without --variogram: linear, reaching the variance of z at\n"
    "          the data's diagonal, no nugget.\n"
    "          The two nugget forms: 'nugget:scale=0,param=C0' is the nugget seen at every\n"
    "          lag above zero, the estimate still passing through the data: it is gstat's\n"
    "          vgm(PSILL, MODEL, RANGE, nugget=C0), e.g. vgm(10, \"Sph\", 500, nugget=2) is\n"
    "            --variogram spherical:scale=10,range=500 --variogram nugget:scale=0,param=2\n"
    "          'nugget:scale=E' is a measurement error E at zero lag as well: the estimate\n"
    "          no longer honours the data, it smooths them. Both may be given (scale=E,param=C).\n"
    "          --drift none|linear|quadratic (none)  --block DX,DY block kriging over the grid\n"
    "          cells (DX,DY must be the node spacing)  --stddev OUT.grd the kriging standard\n"
    "          deviations (needs --search). Without --dup the data at exactly the place of\n"
    "          others are merged, the first kept (--dup 2,0,0), and their count is printed.\n"
    "  localpoly --order 1|2|3 (1) --power P (2); the search (default 4 sectors of 16 points\n"
    "          within the data's diagonal)\n"
    "  metric --metric NAME: a statistic of the data the search selects (without --search: the\n"
    "          data within movavg's default radius) ('hvhost grid metric\n"
    "          --list' lists the names); with faults and breaklines\n"
    "The output format follows the extension: .grd, .kvrb or none the tagged grid, .kvbb binary,\n"
    ".kvaa text, .xyz or .dat XYZ text; another extension is refused.\n"
    "The outputs are written under temporary names beside them and take their names once the\n"
    "method has finished: a cancelled (Ctrl-C) or failed run leaves earlier files as they were.\n"
    "idw over all data and kriging with a search spread the grid's rows over one thread per\n"
    "processor (the same grid on any number); HV_THREADS=N in the environment sets the number.\n";

const char* const kXvalUsage =
    "usage: hvhost xval METHOD DATA.csv RESULTS.csv [options]\n"
    "  the options of 'hvhost grid' (the data's columns and separator, --exclude EXPR,\n"
    "  no geometry), and\n"
    "  --subset N             validate at most N points drawn at random\n"
    "  --exclude-within XTOL,YTOL\n"
    "                         leave out of each estimate the data this close to its\n"
    "                         validation point\n"
    "  --report FILE          the cross-validation report (\"-\" for standard output)\n"
    "Prints the count, mean and RMS of the residuals; a residual is the estimate minus\n"
    "the observed value (positive where the method estimates too high).\n"
    "Cross-validation of minimum curvature solves the surface of all data once and then, for\n"
    "each validation point, only around the nodes its data were bound to, the points spread\n"
    "over one thread per processor (HV_THREADS=N sets the number).\n";

// The command line of either command, filled by ParseOptions. Two parts change later: RunCommand
// sets dup for kriging when the user gave no rule, and PrepareOutputs replaces the output paths in
// methodOptions by those of the temporaries.
struct Options {
    std::string method, data, output;
    PointOptions pointOptions;
    // Empty unless --geometry was given; the grid is then laid over the data's box.
    std::optional<grd::CGridGeom> geometry;
    // 0 means no --spacing, which accepts only values above 0.
    double dx = 0, dy = 0;
    std::optional<grd::CSearch> search;
    // Kept as text because the default radii and their upper bound depend on the data's diagonal,
    // which is not known while the options are parsed.
    std::string searchText;
    double ratio = 1, angle = 0;
    std::string faults, breaklines;
    // Empty and "rule 0" are different things: only an empty one lets kriging put its own rule in.
    std::optional<DuplicateRule> dup;
    double power = 2, smoothing = 0;
    // The values alone cannot show whether the user gave them, as --power 2 equals the default.
    // These flags let ParseOptions refuse an option that the method would otherwise ignore.
    bool powerGiven = false, smoothingGiven = false, anisotropyGiven = false;
    // 0 means no limit was asked for; --subset takes counts from 1 on.
    int subset = 0;
    // Negative means not given. 0 is a real value, so it could not serve as the mark.
    double xExclusion = -1, yExclusion = -1;
    std::string excludeExpression;                    // grid: leave out the points where it is true
    std::string report;                               // xval --report
    std::map<std::string, std::string> methodOptions; // the options of a registered method
};

// The duplicate rule that keeps the first of the data at one place.
constexpr int kKeepFirst = 2;
// The most nodes along a side of a grid the methods take.
constexpr int kMaxNodes = 9999;
// The methods' bounds of an anisotropy ratio and of the inverse-distance
// power (within DBL_EPSILON and 2^52), and of Shepard's smoothing (a float).
constexpr double kMinRatio = 1e-15, kMinPower = 1e-15, kMaxSmoothing = 3.4e38;
// A search radius beyond this many times the data's diagonal reaches nothing more.
constexpr double kMaxRadiusFactor = 1e15;

// Takes a double because ParseNumbers delivers doubles. 2.5 fails the floor test, and a value that
// is not a number fails the first comparison. What passes can be cast to int without loss.
bool IsCount(double v) {
    return v >= 2 && v <= kMaxNodes && v == std::floor(v);
}

// The widths are tested as well as the order, because two finite limits can be an infinite
// distance apart: -1e308 and 1e308 are in order, but their difference overflows.
bool HasArea(const grd::CGridGeom& g) {
    return g.xMin < g.xMax && g.yMin < g.yMax && std::isfinite(g.xMax - g.xMin) &&
           std::isfinite(g.yMax - g.yMin);
}

// Succeeds only with exactly count numbers. On failure out may hold the items read so far, so
// callers look at it only after a true answer.
bool ParseNumbers(const std::string& text, size_t count, std::vector<double>& out) {
    out.clear();
    for (const std::string& item : SplitList(text)) {
        double v;
        if (!ParseDouble(item, v))
            return false;
        out.push_back(v);
    }
    return out.size() == count;
}

// True when the registered method takes the option (inverse distance has its own).
bool TakesOption(const std::string& method, const std::string& option) {
    // idw is not in the register of methods, so it finds none here and its options are handled by
    // ParseOptions itself.
    const GriddingMethod* m = FindGriddingMethod(method);
    if (m == nullptr)
        return false;
    for (const std::string& name : m->options)
        if (name == option)
            return true;
    return false;
}

// Returns "" or the message for the usage error. The order of the branches matters: the method's
// own options, then those of the data file, then the common ones, then the unknown ones and last
// the plain words. METHOD has to come before its own options, since they are recognised by the
// method already read. grid decides which of the two commands' options are known.
std::string ParseOptions(const Args& args, bool grid, Options& o) {
    std::vector<double> v;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Everything that starts with two dashes and has more behind them takes a value; "-" or
        // "-5" counts as a plain word. The test below makes sure a value follows, which is why the
        // branches can read args[++i] without a check of their own.
        const bool takesValue = a.size() > 2 && a[0] == '-' && a[1] == '-';
        if (takesValue && i + 1 >= args.size())
            return a + " needs a value";
        std::string error;
        if (takesValue && TakesOption(o.method, a)) {
            // A method's own option comes first: localpoly has a --power of its own.
            std::string& value = o.methodOptions[a];
            // Values of a repeated option are joined by newlines: two --variogram options arrive
            // at the method as one text of two lines. An option that must be given once can be
            // checked by looking for a newline.
            value += (value.empty() ? "" : "\n") + args[++i];
        } else if (TakePointOption(args, i, o.pointOptions, error)) {
            if (!error.empty())
                return error;
        } else if (a == "--geometry" && grid) {
            if (!ParseNumbers(args[++i], 6, v) || !IsCount(v[0]) || !IsCount(v[1]))
                return std::string(
                           "--geometry takes ROWS,COLS,XMIN,XMAX,YMIN,YMAX with ROWS and COLS whole ") +
                       "numbers from 2 to " + std::to_string(kMaxNodes);
            // The casts are exact because IsCount has just accepted both numbers.
            o.geometry.emplace(static_cast<int>(v[0]), static_cast<int>(v[1]), v[2], v[3], v[4], v[5]);
            if (!HasArea(*o.geometry))
                return "--geometry: XMIN must be below XMAX and YMIN below YMAX, by a finite width";
        } else if (a == "--spacing" && grid) {
            // Written as "not above 0" instead of "at most 0", so that a value that is not a
            // number is refused too. The other range tests here have the same form for the same
            // reason.
            if (!ParseNumbers(args[++i], 2, v) || !(v[0] > 0) || !(v[1] > 0))
                return "--spacing takes DX,DY above 0";
            o.dx = v[0], o.dy = v[1];
        } else if (a == "--search") {
            o.searchText = args[++i];
        } else if (a == "--anisotropy") {
            if (!ParseNumbers(args[++i], 2, v) || !(v[0] >= kMinRatio && v[0] <= 1 / kMinRatio) ||
                !(v[1] >= -360 && v[1] <= 360))
                return "--anisotropy takes RATIO,ANGLE: RATIO from 1e-15 to 1e15, ANGLE from -360 to 360";
            o.ratio = v[0], o.angle = v[1];
            o.anisotropyGiven = true;
        } else if (a == "--faults") {
            o.faults = args[++i];
        } else if (a == "--breaklines") {
            o.breaklines = args[++i];
        } else if (a == "--dup") {
            if (!ParseNumbers(args[++i], 3, v))
                return "--dup takes RULE,XTOL,YTOL";
            // The range comes before the cast, since converting a double too large for an int is
            // undefined. The cast then finds fractions: 2.5 becomes 2, which differs, and is
            // refused.
            if (!(v[0] >= 0 && v[0] <= 16) || v[0] != static_cast<int>(v[0]) || !(v[1] >= 0) || !(v[2] >= 0))
                return "--dup: RULE is 0 to 16 and the tolerances are not negative";
            o.dup = DuplicateRule{static_cast<int>(v[0]), v[1], v[2]};
        } else if (a == "--power") {
            if (!ParseDouble(args[++i], o.power) || !(o.power >= kMinPower && o.power <= 1 / kMinPower))
                return "--power takes a number from 1e-15 to 1e15";
            // A method with a --power of its own never gets here, because its option was taken by
            // the first branch. That is why the check after the loop needs to name only idw,
            // though localpoly accepts --power too.
            o.powerGiven = true;
        } else if (a == "--smoothing") {
            if (!ParseDouble(args[++i], o.smoothing) || !(o.smoothing >= 0 && o.smoothing <= kMaxSmoothing))
                return "--smoothing takes a number from 0 to 3.4e38";
            o.smoothingGiven = true;
        } else if (a == "--subset" && !grid) {
            if (!ParseInt(args[++i], o.subset) || o.subset < 1)
                return "--subset takes a count from 1 on";
        } else if (a == "--exclude") {
            // Two numbers were the distances of xval's --exclude-within once.
            if (!grid && ParseNumbers(args[i + 1], 2, v))
                return "--exclude takes an expression; the distances around a validation point are "
                       "--exclude-within XTOL,YTOL";
            // The test above only looked at the value through i + 1; the index moves past it here.
            o.excludeExpression = args[++i];
        } else if (a == "--exclude-within" && !grid) {
            if (!ParseNumbers(args[++i], 2, v) || v[0] < 0 || v[1] < 0)
                return "--exclude-within takes XTOL,YTOL from 0 on";
            o.xExclusion = v[0], o.yExclusion = v[1];
        } else if (a == "--report" && !grid) {
            o.report = args[++i];
        } else if (takesValue) {
            // Stands after all the known options. It also catches an option that belongs to the
            // other command, such as --geometry given to xval, because those branches ask for
            // grid.
            return "unknown option '" + a + "'";
        } else if (o.method.empty()) {
            // Plain words fill METHOD, the data file and the output in that order; a fourth is an
            // error.
            o.method = a;
        } else if (o.data.empty()) {
            o.data = a;
        } else if (o.output.empty()) {
            o.output = a;
        } else {
            return "too many arguments";
        }
    }
    if (o.output.empty())
        return "expected METHOD, a data file and an output file";
    // idw is named apart because it is not in the register. After this test a method other than
    // idw is sure to be found, and the lookup for its flags below can be used without a null
    // check.
    if (o.method != "idw" && FindGriddingMethod(o.method) == nullptr) {
        std::string known = "idw";
        for (const GriddingMethod& m : GriddingMethods())
            known += std::string(", ") + m.name;
        return "unknown method '" + o.method + "' (known: " + known + ")";
    }
    // Said rather than ignored: the other methods have no use for them.
    if (o.powerGiven && o.method != "idw")
        return "--power is an option of idw and localpoly only";
    if (o.smoothingGiven && o.method != "idw" && o.method != "shepard")
        return "--smoothing is an option of idw and shepard only";
    const unsigned takes = o.method == "idw" ? kTakesAll : FindGriddingMethod(o.method)->takes;
    // Pairs each common option with the flag that says a method uses it. An option added to this
    // group needs a row here, or a method that has no use for it would ignore it without a word.
    const struct {
        unsigned flag;
        bool given;
        const char* option;
    } common[] = {{kTakesSearch, !o.searchText.empty(), "--search"},
                  {kTakesAnisotropy, o.anisotropyGiven, "--anisotropy"},
                  {kTakesFaults, !o.faults.empty(), "--faults"},
                  {kTakesBreaklines, !o.breaklines.empty(), "--breaklines"}};
    for (const auto& c : common)
        if (c.given && !(takes & c.flag))
            return std::string(c.option) + " is not an option of " + o.method;
    return {};
}

// The geometry squares distances and multiplies squares (the circle test of a
// triangulation is of fourth degree in the coordinates): coordinates up to
// this size, and spreads above the small one, keep those products inside the
// range of a double. The methods' sums of z and of its squares (variances,
// variograms) stay finite for z up to the third bound.
constexpr double kMaxCoordinate = 1e75, kMinSpread = 1e-70, kMaxZ = 1e150;

// "" or why the data's values are beyond what the methods compute with.
std::string CheckDataRange(grd::CData& data) {
    const double x0 = data.XMinimum(), x1 = data.XMaximum(), y0 = data.YMinimum(), y1 = data.YMaximum();
    const double z0 = data.ZMinimum(), z1 = data.ZMaximum();
    const std::string box = plat::FormatC("x from %.6g to %.6g, y from %.6g to %.6g", x0, x1, y0, y1);
    const double largest = std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
    // For scale: 1e75 to the fourth power is 1e300, still below the largest double of about
    // 1.8e308.
    if (!(largest <= kMaxCoordinate))
        return "the coordinates (" + box +
               ") are outside the range the geometry can handle: |x| and |y| up to 1e75; rescale or shift "
               "them";
    // A spread of exactly 0 passes here, since equal coordinates are no question of scale; whether
    // the points span a surface is tested later in RunCommand. Only a spread above 0 but not above
    // the bound is refused.
    const bool xSpread = x1 - x0 > kMinSpread, ySpread = y1 - y0 > kMinSpread;
    if ((x1 > x0 && !xSpread) || (y1 > y0 && !ySpread))
        return "the coordinates (" + box +
               ") spread too little for the geometry to handle: the spread of x and of y must be above "
               "1e-70; rescale them";
    // The square of 1e150 is 1e300, which leaves room to add up more than a hundred million such
    // terms before a double overflows.
    if (!(std::max(std::fabs(z0), std::fabs(z1)) <= kMaxZ))
        return plat::FormatC("the z values (from %.6g to %.6g) are outside the range the methods' sums can "
                             "hold: |z| up to 1e150; rescale them",
                             z0, z1);
    return {};
}

// The search from its text once the data's box is known.
std::string MakeSearch(const std::string& text, double diagonal, std::optional<grd::CSearch>& out) {
    // An empty text and "none" mean the same: no search, hence all data.
    if (text.empty() || text == "none") {
        out.reset();
        return {};
    }
    constexpr int kMaxSectors = 360;
    // maxCount starts at -1 for "not given" and is then set to sectors times per, 4 * 16 = 64 with
    // the defaults. The other fields start at the defaults the usage text names.
    int sectors = 4, per = 16, minCount = 1, maxCount = -1, empty = 0;
    // Without radii of its own the search reaches as far as the data's diagonal.
    double r1 = diagonal, r2 = diagonal, angle = 0;
    // The fields may come in any order, and of a field given twice the last one counts. Range
    // checks wait until all are read, because some of them involve two fields.
    for (const std::string& item : SplitList(text)) {
        const auto eq = item.find('=');
        if (eq == std::string::npos)
            return "--search: '" + item + "' is not NAME=VALUE";
        const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
        // Both tables tie a field's name to the variable it sets, so a new field of the search
        // needs only a variable and a row.
        struct IntField {
            const char* name;
            int* field;
        } ints[] = {
            {"sectors", &sectors}, {"per", &per}, {"min", &minCount}, {"max", &maxCount}, {"empty", &empty}};
        struct RealField {
            const char* name;
            double* field;
        } reals[] = {{"radius1", &r1}, {"radius2", &r2}, {"angle", &angle}};
        bool known = false;
        for (auto& f : ints)
            if (name == f.name) {
                if (!ParseInt(value, *f.field))
                    return "--search: " + name + " takes a whole number";
                known = true;
            }
        for (auto& f : reals)
            if (name == f.name) {
                if (!ParseDouble(value, *f.field))
                    return "--search: " + name + " takes a number";
                known = true;
            }
        if (!known)
            return "--search: unknown field '" + name + "'";
    }
    if (!(angle >= -360 && angle <= 360))
        return "--search: angle takes a number from -360 to 360";
    // For data at a single place the diagonal is 0, and 1 stands in for it so that the bound does
    // not become 0.
    const double reach = kMaxRadiusFactor * (diagonal > 0 ? diagonal : 1);
    if (!(r1 > 0 && r1 <= reach && r2 > 0 && r2 <= reach))
        return "--search: the radii must be above 0 and at most 1e15 times the data's diagonal";
    // Every sector is searched at every node: past one a degree a search only
    // costs time (and a billion of them more memory than the machine has).
    if (sectors > kMaxSectors)
        return "--search: sectors takes 1 to " + std::to_string(kMaxSectors);
    // sectors is tested first, so the division never has a zero divisor. The division keeps the
    // product below from overflowing an int: with 360 sectors per may be at most 5965232. When max
    // is given the product is not formed, and per is not bounded this way.
    if (sectors < 1 || per < 1 || (maxCount < 0 && per > INT_MAX / sectors))
        return "--search: the sectors, counts or radii do not make a valid search";
    if (maxCount < 0)
        maxCount = sectors * per;
    grd::CSearch s;
    s.type = 1, s.angle = angle, s.radius1 = r1, s.radius2 = r2, s.sectors = sectors, s.perSector = per;
    s.maxEmpty = empty, s.minCount = minCount, s.maxCount = maxCount;
    // The fields not checked above, such as empty and min, are left to the search's own test.
    if (!s.IsValid())
        return "--search: the sectors, counts or radii do not make a valid search";
    out = s;
    return {};
}

// The grid made over the data's box: "" or what is wrong with it; usage
// tells whether --spacing asked for it.
std::string CheckGeometry(const Options& o, const grd::CGridGeom& g, bool& usage) {
    // Set before any return, as the caller reads it with every message. It makes a bad --spacing a
    // usage error, while a data box that is unsuitable by itself is a failure.
    usage = o.dx > 0;
    // A geometry the user gave was checked by ParseOptions, and it wins over --spacing when both
    // are given.
    if (o.geometry)
        return {};
    if (!HasArea(g))
        return "the data's box has no width or no height: give --geometry";
    // This is where a count out of range shows: DefaultGeometry delivers 10000 for anything above
    // the limit, and 10000 is refused here.
    if (!IsCount(g.nRow) || !IsCount(g.nCol))
        return usage ? "--spacing gives more than " + std::to_string(kMaxNodes) +
                           " nodes along a side of the data's box"
                     : "the data's box is too narrow for square cells across 100 columns: give --geometry or "
                       "--spacing";
    return {};
}

// For failures of the work itself. Mistakes on the command line go through UsageError, which gives
// another exit status.
int Fail(const char* command, const std::string& message) {
    std::fprintf(stderr, "hvhost %s: %s\n", command, message.c_str());
    return kFailed;
}

// Reads the data and the optional files; kOk, or the exit status after printing why.
int LoadInputs(const char* command, const Options& o, grd::CData& data, grd::CFaults& faults,
               grd::CBreakLines& breaklines, DataExclusionFilter* exclusion) {
    // The request carries a pointer to the rule inside o, or null without one. RunCommand must
    // therefore have settled o.dup before it calls this.
    const DataRequest request{o.data, o.pointOptions, exclusion, o.excludeExpression,
                              o.dup ? &*o.dup : nullptr};
    // LoadData is given the command's name and reports its own errors, so its status is passed on
    // as it is.
    if (int status = LoadData(command, request, data); status != kOk)
        return status;
    if (!o.faults.empty() && !faults.LoadFromFile(o.faults.c_str()))
        return Fail(command, o.faults + ": cannot read the faults");
    if (!o.breaklines.empty() && !breaklines.LoadFromFile(o.breaklines.c_str()))
        return Fail(command, o.breaklines + ": cannot read the breaklines");
    return kOk;
}

// The method options that name output files.
const char* const kOutputOptions[] = {"--stddev"};

// Creates the temporaries of every output before the work starts, so that an
// output that cannot be written is known at once; the method options that
// name outputs get their temporaries' paths. "" or a message.
std::string PrepareOutputs(Options& o, bool grid, PendingOutputs& outputs, std::string& output,
                           PendingOutput*& report) {
    // outputs keeps the files it adds; the pointers here are only borrowed and must not be used
    // after it is gone. On a message some outputs may already have been added, and the caller then
    // gives up without committing.
    std::string error;
    PendingOutput* file = outputs.Add(o.output, error);
    if (file == nullptr)
        return error;
    output = file->Temporary();
    for (const char* option : kOutputOptions) {
        auto it = o.methodOptions.find(option);
        if (it == o.methodOptions.end())
            continue;
        // Repeated values were joined by a newline in ParseOptions, so a newline here means two
        // paths.
        if (it->second.find('\n') != std::string::npos)
            return std::string(option) + " is given more than once";
        if ((file = outputs.Add(it->second, error)) == nullptr)
            return error;
        // The method writes to this path without knowing that it is temporary. The user's own path
        // is gone from o afterwards, so RunCommand takes it for its checks before this call.
        it->second = file->Temporary();
    }
    // "-" means standard output and gets no file. report then stays null, as it does for the grid
    // command.
    if (!grid && !o.report.empty() && o.report != "-" && (report = outputs.Add(o.report, error)) == nullptr)
        return error;
    return {};
}

// 'hvhost grid METHOD --list' of a method that lists something; false when not asked.
bool ListAsked(const Args& args, bool grid) {
    // Must run before ParseOptions, which would answer that --list needs a value. Only the exact
    // form of a method followed by --list counts.
    if (!grid || args.size() != 2 || args[1] != "--list")
        return false;
    const GriddingMethod* m = FindGriddingMethod(args[0]);
    if (m == nullptr || m->list == nullptr)
        return false;
    m->list();
    return true;
}

// The failure statuses by the labels the results file gives them.
struct FailureKind {
    int status;
    const char* label;
};
// The order here is the order of the reasons in the summary. A status missing from the table still
// counts in the total but is not named.
const FailureKind kFailureKinds[] = {
    {grd::CResult::kOutOfBounds, "Out of bounds"},
    {grd::CResult::kSearchFailure, "Search failure"},
    {grd::CResult::kDataFailure, "Data failure"},
    {grd::CResult::kInterpolationFailure, "Interpolation failure"},
};

// "N failed", then how many failed for each reason: "3 failed: 2 Out of
// bounds, 1 Interpolation failure".
std::string FailedCounts(const grd::CResults& results, int nFailed) {
    std::string text = std::to_string(nFailed) + " failed";
    // Starts as the colon after the total and turns into a comma after the first reason, so
    // reasons with a count of zero leave no stray punctuation.
    const char* separator = ": ";
    for (const FailureKind& kind : kFailureKinds) {
        const auto count = std::count_if(results.Failed().begin(), results.Failed().end(),
                                         [&](const grd::CResult& r) { return r.Status() == kind.status; });
        if (count > 0) {
            text += separator + std::to_string(count) + " " + kind.label;
            separator = ", ";
        }
    }
    return text;
}

// The residuals in a line, then the report on standard output when asked for.
void Summarise(grd::CResults& results, const std::string& reportText, bool reportToStdout) {
    const grd::CResults::Statistics& s = results.GetStatistics();
    const std::string failed = FailedCounts(results, s.nFailed);
    // Without an active result there is nothing to average, so the count of failures is printed
    // alone.
    if (s.nActive > 0)
        std::fputs(plat::FormatC("residuals: count %d, mean %.6g, RMS %.6g (%s)\n", s.nActive,
                                 s.residualStats.Mean, s.residualStats.RootMeanSquare, failed.c_str())
                       .c_str(),
                   stdout);
    else
        std::printf("residuals: none (%s)\n", failed.c_str());
    if (reportToStdout)
        std::fputs(reportText.c_str(), stdout);
}

// Runs both commands, since they differ only in the middle. Everything that can be told from the
// command line is checked first, then the temporaries are created, then the data is read and
// tested, then the method runs, and the outputs take their names last. Keeping that order means a
// mistake costs no computing time and a failure leaves earlier files alone.
int RunCommand(const Args& args, bool grid) {
    const char* command = grid ? "grid" : "xval";
    if (ListAsked(args, grid))
        return kOk;
    Options o;
    if (std::string error = ParseOptions(args, grid, o); !error.empty())
        return UsageError(command, error);
    // xval writes a table and not a grid, so its output must not be held to the grid extensions.
    // The empty text keeps the place and is passed over by that check.
    std::vector<std::string> grids{grid ? o.output : std::string()};
    if (auto it = o.methodOptions.find("--stddev"); it != o.methodOptions.end())
        grids.push_back(it->second);
    const std::vector<std::string> inputs{o.data, o.faults, o.breaklines};
    if (int status = CheckGridOutputs(command, inputs, grids); status != kOk)
        return status;
    // The second comparison covers the outputs that are not grids: the results and the report of
    // xval. For grid the output is already in the list and is not added again, since it would then
    // be refused as the same file as itself.
    std::vector<std::string> outputs = grids;
    outputs.insert(outputs.end(), {grid ? std::string() : o.output, o.report});
    if (int status = RefuseSameFiles(command, inputs, outputs); status != kOk)
        return status;
    // The search's own fields are checked before the data is read; only its
    // radii wait for the data's extent.
    if (std::optional<grd::CSearch> probe; !o.searchText.empty()) {
        // Large enough that the radius bound, 1e15 times this, is about 1e305: still finite, so a
        // radius the data might allow is not refused early. The search made here is thrown away;
        // it is built again with the real diagonal.
        constexpr double kAnyExtent = 1e290;
        if (std::string error = MakeSearch(o.searchText, kAnyExtent, probe); !error.empty())
            return UsageError(command, error);
    }
    std::unique_ptr<DataExclusionFilter> exclusion;
    // The expression is compiled before the data is read, so a mistake in it is a usage error at
    // once.
    if (!o.excludeExpression.empty()) {
        std::string error;
        if (exclusion = MakeDataExclusionFilter(o.excludeExpression, error); !exclusion)
            return UsageError(command, error);
    }
    HostCallback callback;
    try {
        // Declared inside the try block, so that a return or a thrown code before CommitAll ends
        // its life with the files uncommitted.
        PendingOutputs outputs;
        std::string output;
        PendingOutput* report = nullptr;
        if (std::string error = PrepareOutputs(o, grid, outputs, output, report); !error.empty())
            return Fail(command, error);
        grd::CData data;
        grd::CFaults faults;
        grd::CBreakLines breaklines;
        // Kriging's system is singular with two data at one place: without a
        // rule of the user's, the first of them is kept.
        const bool ownDup = o.method == "kriging" && !o.dup;
        // Both tolerances are 0, so only data at exactly the same place are merged. It has to
        // happen before LoadInputs, which hands the rule on.
        if (ownDup)
            o.dup = DuplicateRule{kKeepFirst, 0, 0};
        if (int status = LoadInputs(command, o, data, faults, breaklines, exclusion.get()); status != kOk)
            return status;
        // Printed only for the rule set here; a user who chose a rule expects points to go.
        if (ownDup && data.nDeleted() > 0)
            std::fprintf(stderr,
                         "hvhost %s: kriging merged %d data at the place of another (the first kept; "
                         "--dup chooses another rule)\n",
                         command, data.nDeleted());
        // Comes before the range check, because the minimum and maximum of no points mean nothing.
        if (data.nActive() < 1)
            return Fail(command, o.data + ": no data points");
        if (std::string error = CheckDataRange(data); !error.empty())
            return Fail(command, o.data + ": " + error);
        // Every method but the data metrics fits a surface, which needs a plane's worth of points.
        if (o.method != "metric" && (data.nActive() < 3 || data.AreCollinear(2.220446049250313e-16)))
            return Fail(command, o.data + ": " + std::to_string(data.nActive()) +
                                     " data points, which do not span a surface (at least 3 not on one line "
                                     "are needed)");
        const double diagonal = std::hypot(data.XRange(), data.YRange());
        std::optional<grd::CSearch> search;
        // Can still fail after the trial above: a radius of 1e100 passed there but is beyond the
        // bound for data of ordinary extent.
        if (std::string error = MakeSearch(o.searchText, diagonal, search); !error.empty())
            return UsageError(command, error);
        // idw takes this object, which is a default search when none was asked for. The registered
        // methods get the optional itself and can tell the two cases apart.
        grd::CSearch chosen = search ? *search : grd::CSearch();

        // Has no value yet. Each path below either sets it or returns, and a registered method
        // must set it whenever it returns no message.
        bool done;
        std::string zRange; // of the grid written, for the summary line
        const GriddingMethod* method = FindGriddingMethod(o.method);
        // Hides the list of input files of the same name above. The values are matched by
        // position, and several neighbours are plain doubles, so a swapped pair would compile
        // without a complaint.
        const MethodInputs inputs{data,           faults,   breaklines,
                                  search,         o.ratio,  o.angle,
                                  o.smoothing,    diagonal, LocalRadius(data, diagonal),
                                  o.methodOptions};
        if (grid) {
            const grd::CGridGeom g = o.geometry ? *o.geometry : DefaultGeometry(data, o.dx, o.dy);
            bool usage;
            if (std::string error = CheckGeometry(o, g, usage); !error.empty())
                return usage ? UsageError(command, error) : Fail(command, error);
            // Waits until here because the bound depends on the data: with ranges of 500 in x and
            // 200 in y it is 500000. The cross-validation below applies the same rule.
            if (o.method == "idw" && !(o.smoothing <= 1000 * std::max(data.XRange(), data.YRange())))
                return UsageError(command, "--smoothing must be at most 1000 times the data's extent");
            grd::CGrid out(g.nRow, g.nCol);
            // The limits are set before the method runs, because out is all it receives about
            // where the nodes lie.
            out.SetXMin(g.xMin), out.SetXMax(g.xMax), out.SetYMin(g.yMin), out.SetYMax(g.yMax);
            if (method != nullptr) {
                if (std::string error = method->grid(inputs, out, done); !error.empty())
                    return UsageError(command, error);
            } else {
                done = grd::InverseDistance_Grid(out, data, chosen, o.power, o.smoothing, o.angle, o.ratio,
                                                 faults, breaklines);
            }
            // The grid goes to the temporary, but the messages and the format use the user's own
            // name. ExportGrid has printed the reason when it fails, so only the status is
            // returned.
            if (done && !ExportGrid(command, out, output, o.output, GridFormatByExtension(o.output)))
                return kFailed;
            // Taken after the export, which brings the z limits up to date. When the method failed
            // the text is not used.
            zRange = ZRangeText(out);
        } else {
            grd::CResults results;
            grd::CCrossValidationRules rules;
            // Rules that were not given keep the library's defaults.
            if (o.subset > 0)
                rules.maxCount = o.subset;
            // Both distances come from one option, so testing one of them is enough.
            if (o.xExclusion >= 0)
                rules.xExclusion = o.xExclusion, rules.yExclusion = o.yExclusion;
            if (method != nullptr) {
                if (std::string error = method->xval(inputs, results, rules, done); !error.empty())
                    return UsageError(command, error);
            } else if (!(o.smoothing <= 1000 * std::max(data.XRange(), data.YRange()))) {
                return UsageError(command, "--smoothing must be at most 1000 times the data's extent");
            } else {
                done = grd::InverseDistance_CrossValidation(
                    results, rules, data, chosen, o.power, o.smoothing, o.angle, o.ratio, faults, breaklines);
            }
            // The results go to the temporary, and the message names the file the user asked for.
            if (done && !results.WriteToFile(output.c_str()))
                return Fail(command, o.output + " was not written");
            if (done) {
                TextReport text;
                results.GenerateReport(text);
                const std::string reportText = text.Text();
                std::string error;
                if (report != nullptr && !WriteReportFile(*report, text, error))
                    return Fail(command, error);
                // The results and the report take their names together, and only then is anything
                // printed: the summary never announces files that were not put in place.
                if (!outputs.CommitAll(error))
                    return Fail(command, error);
                Summarise(results, reportText, o.report == "-");
                PrintSummary(command, o.output,
                             std::to_string(results.GetStatistics().nActive) + " validation points");
                return kOk;
            }
        }
        // Reached by both commands when the method stopped early; a successful cross-validation
        // has already returned.
        if (!done)
            return Fail(command, HostCallback::Cancelled() ? "cancelled" : "failed");
        // Only the grid command gets this far. It also moves the standard deviations of --stddev
        // into place, so the two grids appear only after both are complete.
        if (std::string error; !outputs.CommitAll(error))
            return Fail(command, error);
        PrintSummary(command, o.output, zRange);
    } catch (int code) {
        // The library throws plain int codes, and they end here as a failure with the command's
        // name.
        return Fail(command, ThrownCodeText(code));
    }
    return kOk;
}

int RunGrid(const Args& args) {
    return RunCommand(args, true);
}
int RunXval(const Args& args) {
    return RunCommand(args, false);
}

const Registration gridReg{{"grid", "grid scattered XYZ data into a grid file", kGridUsage, RunGrid}};
const Registration xvalReg{
    {"xval", "cross-validate a gridding method into a results file", kXvalUsage, RunXval}};

} // namespace

namespace {

// Nodes from a real count, past the methods' limit when it is larger, so that
// the conversion stays defined.
int Nodes(double count) {
    // An out-of-range double must not be cast to int, so it is replaced first: 0.5 gives 1, 1e12
    // gives 10000. A count that is not a number fails both comparisons and gives 10000 as well,
    // which CheckGeometry refuses.
    return count >= 1 && count <= kMaxNodes ? static_cast<int>(count) : count < 1 ? 1 : kMaxNodes + 1;
}

} // namespace

// The radius of a circle expected to hold kLocalData points at the data's mean density: n points
// over the area give pi * r * r * n / area = kLocalData, solved for r. With a kLocalData of 16,
// 1600 points over 100 by 100 give a radius of about 5.64.
double LocalRadius(grd::CData& data, double diagonal) {
    const double area = data.XRange() * data.YRange();
    const int n = data.nActive();
    // With so few points, or a box without area, there is no useful density, and the diagonal
    // takes in all the data.
    if (n <= kLocalData || !(area > 0))
        return diagonal;
    // In a long, thin box the circle could come out larger than the data; the diagonal limits it.
    return std::min(diagonal, std::sqrt(kLocalData * area / (3.141592653589793 * n)));
}

// Gives a grid over the data's box, from the spacing when there is one, otherwise with 100 columns
// and rows to match. It does not judge the result: too many nodes or a flat box come back as they
// are, and CheckGeometry has to be asked afterwards.
grd::CGridGeom DefaultGeometry(grd::CData& data, double dx, double dy) {
    const double x0 = data.XMinimum(), x1 = data.XMaximum(), y0 = data.YMinimum(), y1 = data.YMaximum();
    if (dx > 0) {
        // The small subtraction keeps a quotient that rounding put just above a whole number from
        // adding a column.
        const int cols = Nodes(std::ceil((x1 - x0) / dx - 1e-9) + 1);
        const int rows = Nodes(std::ceil((y1 - y0) / dy - 1e-9) + 1);
        // The upper limits move out to the last node so that the spacing stays exactly as given: a
        // width of 10 at a DX of 3 needs 5 columns and ends at 12.
        return {rows, cols, x0, x0 + (cols - 1) * dx, y0, y0 + (rows - 1) * dy};
    }
    const int cols = 100;
    const double step = (x1 - x0) / (cols - 1);
    // 100 columns make 99 steps: a box 990 wide and 400 high has a step of 10 and gets 41 rows.
    // The limits stay those of the data, so the cells are only nearly square. A step of 0, from
    // data with one x, would divide by zero and takes the column count instead.
    int rows = step > 0 ? Nodes(std::round((y1 - y0) / step) + 1) : cols;
    // A very low box rounds to a single row, but a grid needs two.
    rows = rows < 2 ? 2 : rows;
    return {rows, cols, x0, x1, y0, y1};
}

} // namespace hvhost
