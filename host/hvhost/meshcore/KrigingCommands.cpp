// The kriging family of 'hvhost grid' and 'hvhost xval': kriging with its
// variogram, drift, blocks and standard deviations; local polynomial; and the
// data metrics, which grid a statistic of the neighbourhood instead of an
// estimate.
#include "CommandLine.h"
#include "GridFiles.h"
#include "GriddingMethod.h"

#include <meshcore/Callback.h>
#include <meshcore/DataMetrics.h>

#include <algorithm>
#include <meshcore/Kriging.h>
#include <meshcore/LocalPolynomial.h>
#include <meshcore/VariogramModel.h>
#include <platform/base/Numbers.h>

#include <cmath>
#include <cstdio>

namespace hvhost {

namespace {

// ---- variogram ----

std::string ModelList() {
    // The separator goes in front of a name only once s holds text, so the list neither starts nor
    // ends with a comma.
    std::string s;
    for (const char* name : grd::kVariogramTypeNames)
        s += (s.empty() ? "" : ", ") + std::string(name);
    return s;
}

// The fields of one component after its type; ratio and angle fall back on
// --anisotropy, the range on the data's diagonal.
struct ComponentFields {
    // NAN marks scale and param as not given. The other three have no initial value here, so
    // ParseComponent must fill them before it calls ParseFields.
    double scale = NAN, range, ratio, angle, param = NAN;
};

// Writes only the fields named in text, so the defaults already in f survive for the others:
// "scale=3,range=50" leaves ratio, angle and param as they were. A name given twice keeps its last
// value. Answers "" on success, else the message to print.
std::string ParseFields(const std::string& text, ComponentFields& f) {
    for (const std::string& item : SplitList(text)) {
        const auto eq = item.find('=');
        if (eq == std::string::npos)
            return "--variogram: '" + item + "' is not NAME=VALUE";
        const std::string name = item.substr(0, eq);
        // Ties each name to its place in f, so that ParseDouble writes straight into the caller's
        // struct. A new field needs a row here and its name in the message below.
        struct Field {
            const char* name;
            double* value;
        } fields[] = {{"scale", &f.scale},
                      {"range", &f.range},
                      {"ratio", &f.ratio},
                      {"angle", &f.angle},
                      {"param", &f.param}};
        bool known = false;
        for (const Field& field : fields)
            if (name == field.name) {
                if (!ParseDouble(item.substr(eq + 1), *field.value))
                    return "--variogram: " + name + " takes a number";
                known = true;
            }
        if (!known)
            return "--variogram: unknown field '" + name + "' (scale, range, ratio, angle, param)";
    }
    return {};
}

// Reads TYPE:NAME=VALUE,... such as "power:scale=2,param=1.5". A type without a colon passes the
// name lookup but is refused at the scale check, because scale has no default. On a refusal c may
// be half filled; Variogram then drops it.
std::string ParseComponent(const MethodInputs& in, const std::string& text, grd::VarioComponent& c) {
    const auto colon = text.find(':');
    const std::string type = text.substr(0, colon);
    c.type = -1;
    // The type code is the index of the name in the library's table; -1 stays when no name
    // matches.
    for (int code = 0; code < grd::kVariogramTypeCount; ++code)
        if (type == grd::kVariogramTypeNames[code])
            c.type = code;
    if (c.type < 0)
        return "--variogram: unknown model '" + type + "' (" + ModelList() + ")";
    ComponentFields f;
    // Data without extent have a diagonal of 0, and a range of 0 would fail the check below even
    // though the user gave none.
    f.range = in.diagonal > 0 ? in.diagonal : 1;
    f.ratio = in.ratio, f.angle = in.angle;
    if (colon != std::string::npos)
        if (std::string e = ParseFields(text.substr(colon + 1), f); !e.empty())
            return e;
    // The checks are written as negated comparisons because every comparison with NAN is false: a
    // scale that was never given is refused here, while "scale < 0" would let it pass.
    if (!(f.scale >= 0))
        return "--variogram: " + type + " needs scale=S from 0 on";
    // The product becomes range2, so it is tested too: a range of 1e300 and a ratio of 1e15 are
    // each accepted alone, but together they overflow to infinity.
    if (!(f.range > 0) || !(f.ratio >= 1e-15 && f.ratio <= 1e15) || !std::isfinite(f.range * f.ratio))
        return "--variogram: range must be above 0, ratio from 1e-15 to 1e15";
    if (!(f.angle >= -360 && f.angle <= 360))
        return "--variogram: angle takes a number from -360 to 360";
    // A missing param is still NAN here and fails the test, so power cannot run without its
    // exponent. This has to come before the line that turns a missing param into 0.
    if (c.type == grd::kVarioPower && !(f.param > 0 && f.param < 2))
        return "--variogram: power needs param=P, its exponent, above 0 and below 2";
    c.scale = f.scale;
    c.param = std::isnan(f.param) ? 0 : f.param;
    // Tests c.param and not f.param, so a nugget without param counts as 0 and passes.
    if (c.type == grd::kVarioNugget && !(c.param >= 0))
        return "--variogram: the nugget's param must be from 0 on";
    c.angle = f.angle;
    c.range1 = f.range;
    c.range2 = f.range * f.ratio;
    return {};
}

// The variance of the active z values.
double ZVariance(grd::CData& data) {
    // One pass gives the mean of the squares less the square of the mean, divided by n and not n -
    // 1. For z of 1, 2 and 3: 14 / 3 - 2 * 2 = 0.667.
    double sum = 0, sum2 = 0;
    int n = 0;
    for (const grd::CDatum& d : data.Points())
        if (d.IsActive())
            sum += d.z, sum2 += d.z * d.z, ++n;
    if (n < 2)
        return 0;
    const double mean = sum / n;
    const double v = sum2 / n - mean * mean;
    // For nearly equal z, rounding can push the difference a little below 0; the caller must not
    // get a negative variance.
    return v > 0 ? v : 0;
}

// Without --variogram: a linear model that reaches the variance of z at the
// data's diagonal, the usual first guess before a variogram is fitted. A
// constant z has no variance; any slope then reproduces it.
grd::VarioComponent DefaultVariogram(const MethodInputs& in) {
    const double variance = ZVariance(in.data);
    const double range = in.diagonal > 0 ? in.diagonal : 1;
    // The values are given by position, so reordering the members of VarioComponent would shift
    // them without an error wherever the types still convert.
    return {2, variance > 0 ? variance : 1, 0, in.angle, range, range * in.ratio};
}

// A callback that hears nothing, while a refusal is expected.
unsigned Unheard(unsigned, unsigned, const void*) {
    return 0;
}

// Fills out with the default model, or with one component per line of the option in the order
// given. After an error out may hold the components read so far, so callers must not use it.
std::string Variogram(const MethodInputs& in, std::vector<grd::VarioComponent>& out) {
    out.clear();
    const auto it = in.options.find("--variogram");
    if (it == in.options.end()) {
        out.push_back(DefaultVariogram(in));
        return {};
    }
    size_t start = 0;
    const std::string& all = it->second; // repeated options are joined by '\n'
    // The test is <= so that an empty piece is parsed, and refused, instead of skipped. For
    // "a\nb", of size 3, start goes 0, 2, 4 and the loop ends after two pieces; an empty value
    // still makes one pass.
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        end = end == std::string::npos ? all.size() : end;
        grd::VarioComponent c;
        if (std::string e = ParseComponent(in, all.substr(start, end - start), c); !e.empty())
            return e;
        out.push_back(c);
        start = end + 1;
    }
    // The library refuses a model that is zero at unit lag (scales of 0, or
    // ranges so long that the lag vanishes beside them) by throwing: ask it
    // without its report of an internal error.
    const grd::GrdCallback host = grd::SetGrdCallback(Unheard);
    // Stays false when the constructor or IsValid throws, so a thrown refusal and a plain "not
    // valid" end in the same message.
    bool valid = false;
    try {
        valid = grd::CVariogramModel(out).IsValid();
    } catch (int) {
    }
    grd::SetGrdCallback(host);
    if (!valid)
        return "--variogram: the model is zero at unit lag (give a component a scale above 0 and a range "
               "that does not dwarf the lags)";
    return {};
}

// ---- kriging ----

struct DriftName {
    const char* name;
    int drift;
};
// Each row's index equals its drift code; KrigingOptions relies on this when it uses p.drift to
// index both this table and kMinimumData. The minimums match the terms of each polynomial: 1, then
// x and y, then x², xy and y², which makes 6 for quadratic.
const DriftName kDrifts[] = {{"none", 0}, {"linear", 1}, {"quadratic", 2}};
// The fewest data each drift can be solved with.
const int kMinimumData[] = {1, 3, 6};

// KrigingOptions fills all but type, which stays 0 unless BlockOption sets it to 1 for block
// kriging.
struct KrigingParameters {
    std::vector<grd::VarioComponent> components;
    grd::CSearch search;
    int drift = 0, type = 0;
};

// The checks that gridding and cross-validation share, made before the library is called, so that
// the user gets a usage message naming the option to change.
std::string KrigingOptions(const MethodInputs& in, KrigingParameters& p) {
    if (std::string e = Variogram(in, p.components); !e.empty())
        return e;
    if (const auto it = in.options.find("--drift"); it != in.options.end()) {
        // -1 marks a name not found. The check after the loop must stay ahead of the lookups by
        // p.drift below, which would otherwise read before the start of the arrays.
        p.drift = -1;
        for (const DriftName& d : kDrifts)
            if (it->second == d.name)
                p.drift = d.drift;
        if (p.drift < 0)
            return "--drift takes none, linear or quadratic";
    }
    // Two data at the same place generally give the kriging system two equal rows, which leaves it
    // without a unique solution.
    if (in.data.DupRule() == 0)
        return "kriging needs the duplicates filtered first: give --dup RULE,XTOL,YTOL (e.g. --dup 2,0,0)";
    if (in.data.nActive() < kMinimumData[p.drift])
        return "too few data for the " + std::string(kDrifts[p.drift].name) + " drift";
    if (in.data.AreCollinear(2.220446049250313e-16))
        return "kriging needs data that are not all on one line";
    p.search = in.search ? *in.search : grd::CSearch();
    // With a search each node solves a system of at most maxCount data, so that is what is
    // limited. Without one all active data enter a single system, so the next check limits their
    // number instead.
    if (p.search.type == 1 && p.search.maxCount > grd::kKrigingMaxSystem)
        return "--search: kriging takes at most " + std::to_string(grd::kKrigingMaxSystem) +
               " data per node (max=)";
    if (p.search.type != 1 && in.data.nActive() > grd::kKrigingMaxSystem)
        return "kriging with all data takes at most " + std::to_string(grd::kKrigingMaxSystem) +
               " points: give a --search";
    if (!in.breaklines.IsEmpty() && p.search.type != 1)
        return "kriging with breaklines needs a --search";
    return {};
}

// --block DX,DY asks for block kriging over the grid cells, which must then be DX x DY.
std::string BlockOption(const MethodInputs& in, const grd::CGrid& grid, int& type) {
    type = 0;
    const auto it = in.options.find("--block");
    if (it == in.options.end())
        return {};
    const std::vector<std::string> items = SplitList(it->second);
    double dx, dy;
    if (items.size() != 2 || !ParseDouble(items[0], dx) || !ParseDouble(items[1], dy) || !(dx > 0) ||
        !(dy > 0))
        return "--block takes DX,DY above 0";
    const int nRow = grid.GetNRow(), nCol = grid.GetNCol();
    // The spacing is the extent divided by the gaps between nodes, not by the nodes: 0 to 100 with
    // 101 columns gives 1. A single column or row gives 0, which never matches a block size above
    // 0 and is therefore refused.
    const double w = nCol > 1 ? (grid.GetXMax() - grid.GetXMin()) / (nCol - 1) : 0;
    const double h = nRow > 1 ? (grid.GetYMax() - grid.GetYMin()) / (nRow - 1) : 0;
    // The tolerance is relative, so it takes up the rounding of the division at any scale: for DX
    // of 10 the spacing may differ by 1e-8.
    if (std::fabs(w - dx) > 1e-9 * dx || std::fabs(h - dy) > 1e-9 * dy) {
        return plat::FormatC("--block %.10g,%.10g: the blocks are the grid cells, %.10g x %.10g here "
                             "(give --spacing %.10g,%.10g)",
                             dx, dy, w, h, dx, dy);
    }
    type = 1;
    return {};
}

std::string KrigingGrid(const MethodInputs& in, grd::CGrid& grid, bool& done) {
    KrigingParameters p;
    if (std::string e = KrigingOptions(in, p); !e.empty())
        return e;
    if (std::string e = BlockOption(in, grid, p.type); !e.empty())
        return e;
    const auto stdDevPath = in.options.find("--stddev");
    const bool wantStdDev = stdDevPath != in.options.end();
    if (wantStdDev && p.search.type != 1)
        return "--stddev needs a --search (with all data only the estimates are gridded)";
    // Made even when --stddev is absent, because Kriging_Grid takes it as an argument either way.
    // It copies the size and box of the estimate grid so that the nodes of both coincide.
    grd::CGrid stdDev(grid.GetNRow(), grid.GetNCol());
    stdDev.SetXMin(grid.GetXMin()), stdDev.SetXMax(grid.GetXMax());
    stdDev.SetYMin(grid.GetYMin()), stdDev.SetYMax(grid.GetYMax());
    done = grd::Kriging_Grid(grid, in.data, p.search, p.components, p.drift, p.type, in.breaklines, stdDev,
                             wantStdDev);
    // Exported only after the kriging finished. done then carries the result of the export, so a
    // failed write is reported as a method that did not finish.
    if (done && wantStdDev)
        done = stdDev.Export(stdDevPath->second.c_str(), GridFormatByExtension(stdDevPath->second), true);
    return {};
}

// Refuses the options that only gridding uses instead of ignoring them, and passes 0 as the type,
// so the validation is of point kriging.
std::string KrigingXval(const MethodInputs& in, grd::CResults& r, grd::CCrossValidationRules& rules,
                        bool& done) {
    KrigingParameters p;
    if (std::string e = KrigingOptions(in, p); !e.empty())
        return e;
    if (in.options.count("--block") || in.options.count("--stddev"))
        return "--block and --stddev are for 'hvhost grid kriging'";
    done = grd::Kriging_CrossValidation(r, rules, in.data, p.search, p.components, p.drift, 0, in.breaklines);
    return {};
}

// ---- local polynomial ----

struct LocalPolynomialParameters {
    grd::CSearch search;
    int order = 1;
    double power = 2;
};

// Local polynomial always works on a neighbourhood: without --search, four
// sectors of 16 points within the data's diagonal.
grd::CSearch DefaultSearch(const MethodInputs& in) {
    grd::CSearch s;
    const double r = in.diagonal > 0 ? in.diagonal : 1;
    // Equal radii make the neighbourhood a circle. The cap of 64 is 4 sectors of 16, so it cuts
    // nothing the sectors allow; change the three numbers together.
    s.type = 1, s.angle = 0, s.radius1 = r, s.radius2 = r, s.sectors = 4, s.perSector = 16;
    s.maxEmpty = 0, s.minCount = 1, s.maxCount = 64;
    return s;
}

// An option that is absent leaves the defaults of the struct, order 1 and power 2. Unlike
// KrigingOptions, this asks for no duplicate rule and sets no upper limit on the data.
std::string LocalPolynomialOptions(const MethodInputs& in, LocalPolynomialParameters& p) {
    if (const auto it = in.options.find("--order"); it != in.options.end())
        if (!ParseInt(it->second, p.order) || p.order < 1 || p.order > 3)
            return "--order takes 1, 2 or 3";
    if (const auto it = in.options.find("--power"); it != in.options.end())
        if (!ParseDouble(it->second, p.power) || p.power < 0 || p.power > 20)
            return "--power takes a number from 0 to 20";
    if (in.data.nActive() < 3 || in.data.AreCollinear(2.220446049250313e-16))
        return "local polynomial needs at least 3 data not all on one line";
    p.search = in.search ? *in.search : DefaultSearch(in);
    return {};
}

std::string LocalPolynomialGrid(const MethodInputs& in, grd::CGrid& grid, bool& done) {
    LocalPolynomialParameters p;
    if (std::string e = LocalPolynomialOptions(in, p); !e.empty())
        return e;
    done = grd::LocalPolynomial_Grid(grid, in.data, p.search, p.power, p.order, in.breaklines);
    return {};
}

std::string LocalPolynomialXval(const MethodInputs& in, grd::CResults& r, grd::CCrossValidationRules& rules,
                                bool& done) {
    LocalPolynomialParameters p;
    if (std::string e = LocalPolynomialOptions(in, p); !e.empty())
        return e;
    done = grd::LocalPolynomial_CrossValidation(r, rules, in.data, p.search, p.power, p.order, in.breaklines);
    return {};
}

// ---- data metrics ----

// The command-line names of the metrics, by id.
const char* const kMetricNames[24] = {
    "minimum",
    "lower-quartile",
    "median",
    "upper-quartile",
    "maximum",
    "range",
    "midrange",
    "interquartile",
    "mean",
    "stddev",
    "variance",
    "coef-variation",
    "mad",
    "rms",
    "sum",
    "count",
    "density",
    "nearest",
    "farthest",
    "median-distance",
    "average-distance",
    "offset-distance",
    "slope",
    "aspect",
};

// Walks the library's table up to the row with level -1. Rows of level 1 are group headings; the
// others are metrics, whose id indexes kMetricNames and so must lie from 0 to 23.
void ListMetrics() {
    for (const grd::CDataMetricsTreeNode* row = grd::CDataMetricsTreeNode::TreeRoot(); row->level != -1;
         ++row) {
        if (row->level == 1)
            std::printf("%s\n", row->name);
        else
            std::printf("  %-17s %2d  %s  %s\n", kMetricNames[row->id], row->id, row->name, row->description);
    }
}

// All the data within the local radius of a node.
grd::CSearch LocalSearch(const MethodInputs& in) {
    grd::CSearch s;
    s.type = 1, s.radius1 = s.radius2 = in.localRadius;
    // One sector that may hold every active datum, so the radius alone decides what is used. The
    // max keeps the counts at 1 when no datum is active.
    s.sectors = 1, s.perSector = std::max(1, in.data.nActive()), s.maxCount = s.perSector;
    return s;
}

std::string MetricGrid(const MethodInputs& in, grd::CGrid& grid, bool& done) {
    const auto it = in.options.find("--metric");
    if (it == in.options.end())
        return "metric needs --metric NAME (--list lists them)";
    int metric = -1;
    // The position in kMetricNames is the id handed to the library, "median" giving 2, so the
    // order of that table must not change. The length 24 is repeated here and has to follow the
    // table.
    for (int id = 0; id < 24; ++id)
        if (it->second == kMetricNames[id])
            metric = id;
    if (metric < 0)
        return "unknown metric '" + it->second + "' (--list lists them)";
    grd::CSearch search = in.search ? *in.search : LocalSearch(in);
    done = grd::DataMetrics_Grid(grid, in.data, search, metric, in.faults, in.breaklines);
    return {};
}

// Always answers with a usage error and leaves done untouched, which gives the method a real xval
// runner in place of a null pointer.
std::string MetricXval(const MethodInputs&, grd::CResults&, grd::CCrossValidationRules&, bool&) {
    return "the data metrics are statistics, not estimates: they cannot be cross-validated";
}

// Constructed during static initialisation, so the method is registered without a call from here.
// The last value must agree with what the runners read: faults are left out because neither
// kriging runner uses them.
const MethodRegistration kKriging{{"kriging",
                                   "kriging",
                                   "",
                                   {"--variogram", "--drift", "--block", "--stddev"},
                                   KrigingGrid,
                                   KrigingXval,
                                   nullptr,
                                   kTakesSearch | kTakesAnisotropy | kTakesBreaklines}};
// Anisotropy and faults are left out because these runners read neither in.ratio and in.angle nor
// in.faults.
const MethodRegistration kLocalPolynomial{{"localpoly",
                                           "local polynomial",
                                           "",
                                           {"--order", "--power"},
                                           LocalPolynomialGrid,
                                           LocalPolynomialXval,
                                           nullptr,
                                           kTakesSearch | kTakesBreaklines}};
// The one method here with a list function, which serves the --list that the messages of
// MetricGrid point to.
const MethodRegistration kMetric{{"metric",
                                  "data metrics",
                                  "",
                                  {"--metric"},
                                  MetricGrid,
                                  MetricXval,
                                  ListMetrics,
                                  kTakesSearch | kTakesFaults | kTakesBreaklines}};

} // namespace

} // namespace hvhost
