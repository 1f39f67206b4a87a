// The gridding methods of 'hvhost grid' and 'hvhost xval' besides inverse
// distance: their own options and the calls into the library.
#include "CommandLine.h"
#include "GriddingMethod.h"

#include <meshcore/GriddingMethods.h>
#include <platform/base/Numbers.h>

#include <cmath>
#include <cstdio>

namespace hvhost {

// The list is a local static, built on the first call, so a MethodRegistration constructed during
// start-up in another source file finds it ready whichever file is initialised first.
std::vector<GriddingMethod>& MethodRegistry() {
    static std::vector<GriddingMethod> methods;
    return methods;
}

// Registering copies the method to the end of the list. That may move the entries already there,
// so a pointer from FindGriddingMethod holds only as long as nothing more is registered.
MethodRegistration::MethodRegistration(const GriddingMethod& method) {
    MethodRegistry().push_back(method);
}

const std::vector<GriddingMethod>& GriddingMethods() {
    return MethodRegistry();
}

// The match is exact and case counts. The first method registered under a name wins, and an
// unknown name gives null, which the caller must check.
const GriddingMethod* FindGriddingMethod(const std::string& name) {
    for (const GriddingMethod& m : MethodRegistry())
        if (name == m.name)
            return &m;
    return nullptr;
}

namespace {

// An option's number, or the fallback when it was not given; "" or the error.
std::string Number(const MethodInputs& in, const char* name, double fallback, double& out) {
    // The fallback is stored before parsing, so an absent option leaves it in out. After an error
    // the caller must not use out.
    const auto it = in.options.find(name);
    out = fallback;
    if (it != in.options.end() && !ParseDouble(it->second, out))
        return std::string(name) + " takes a number";
    return {};
}

// Works as Number does, for integers. The fallback comes by value, so a caller may pass one
// variable as both fallback and out, as PolyOrders does.
std::string Whole(const MethodInputs& in, const char* name, int fallback, int& out) {
    const auto it = in.options.find(name);
    out = fallback;
    if (it != in.options.end() && !ParseInt(it->second, out))
        return std::string(name) + " takes a whole number";
    return {};
}

// The ellipse of the methods that take one: the --search radii and angle,
// else a circle of the data's diagonal.
struct Ellipse {
    // SearchEllipse and AverageEllipse fill these by position, so the order angle, radius1,
    // radius2 must stay.
    double angle, radius1, radius2;
};
Ellipse SearchEllipse(const MethodInputs& in) {
    if (in.search)
        return {in.search->angle, in.search->radius1, in.search->radius2};
    return {0, in.diagonal, in.diagonal};
}

// The ellipse of a local average: the search's, else a circle of the local radius.
Ellipse AverageEllipse(const MethodInputs& in) {
    // Only the default differs from SearchEllipse: without a search, an average over the whole
    // diagonal would flatten the surface, so the local radius serves instead.
    if (in.search)
        return SearchEllipse(in);
    return {0, in.localRadius, in.localRadius};
}

// ---- nearest ----

std::string NearestGrid(const MethodInputs& in, grd::CGrid& grid, bool& done) {
    // As in all the handlers here, the returned string tells of refused options and done carries
    // the library's own result. Nearest has no options of its own, so its string is always empty.
    const Ellipse e = SearchEllipse(in);
    done = grd::NearestNeighbor_Grid(grid, in.data, e.angle, e.radius1, e.radius2, in.faults, in.breaklines);
    return {};
}
std::string NearestXval(const MethodInputs& in, grd::CResults& r, grd::CCrossValidationRules& rules,
                        bool& done) {
    const Ellipse e = SearchEllipse(in);
    done = grd::NearestNeighbor_CrossValidation(r, rules, in.data, e.angle, e.radius1, e.radius2, in.faults,
                                                in.breaklines);
    return {};
}

// ---- rbf ----

struct BasisName {
    const char* name;
    int basis;
};
// The names --basis accepts. The error text in RbfOptions repeats them, so a new basis has to be
// added in both places.
const BasisName kBases[] = {{"inverse-multiquadric", grd::kBasisInverseMultiquadric},
                            {"multilog", grd::kBasisMultilog},
                            {"multiquadric", grd::kBasisMultiquadric},
                            {"natural-cubic", grd::kBasisNaturalCubicSpline},
                            {"thin-plate", grd::kBasisThinPlateSpline}};

struct RbfParameters {
    grd::CSearch search;
    int basis = grd::kBasisMultiquadric;
    double R2 = 0;
};

// Fills p for both RbfGrid and RbfXval, so cross-validation judges the same settings that gridding
// would use. On an error p is only partly filled.
std::string RbfOptions(const MethodInputs& in, RbfParameters& p) {
    if (const auto it = in.options.find("--basis"); it != in.options.end()) {
        // -1 marks a name not found, which relies on the library's basis constants being zero or
        // more.
        p.basis = -1;
        for (const BasisName& b : kBases)
            if (it->second == b.name)
                p.basis = b.basis;
        if (p.basis < 0)
            return "--basis takes inverse-multiquadric, multilog, multiquadric, natural-cubic or thin-plate";
    }
    // By default the squared mean spacing of the data: the box's area per datum.
    const double n = static_cast<double>(in.data.Size());
    // For example, 200 data in a box of 100 by 50 give 5000 / 200 = 25, the square of a spacing of
    // 5.
    double spacing2 = in.data.XRange() * in.data.YRange() / n;
    // Data along a line parallel to an axis have a box without area, so the squared diagonal takes
    // its place: 50 data along a length of 100 give 10000 / 50 = 200. The negated test catches NaN
    // too.
    if (!(spacing2 > 0))
        spacing2 = in.diagonal * in.diagonal / n;
    if (std::string e = Number(in, "--r2", spacing2, p.R2); !e.empty())
        return e;
    // Written as a negation so that NaN, which fails every comparison, is refused as well. Zero is
    // allowed.
    if (!(p.R2 >= 0))
        return "--r2 takes a number from 0 on";
    // Without a search the library's default CSearch goes in, not the circle of SearchEllipse that
    // the other searching methods fall back on.
    p.search = in.search ? *in.search : grd::CSearch();
    return {};
}

std::string RbfGrid(const MethodInputs& in, grd::CGrid& grid, bool& done) {
    RbfParameters p;
    if (std::string e = RbfOptions(in, p); !e.empty())
        return e;
    done = grd::RadialBasisFunction_Grid(grid, in.data, p.search, p.basis, p.R2, in.angle, in.ratio,
                                         in.breaklines);
    return {};
}
std::string RbfXval(const MethodInputs& in, grd::CResults& r, grd::CCrossValidationRules& rules, bool& done) {
    RbfParameters p;
    if (std::string e = RbfOptions(in, p); !e.empty())
        return e;
    done = grd::RadialBasisFunction_CrossValidation(r, rules, in.data, p.search, p.basis, p.R2, in.angle,
                                                    in.ratio, in.breaklines);
    return {};
}

// ---- polyreg ----

struct SurfaceType {
    const char* name;
    // The highest power of x, the highest power of y, and the highest sum of the two powers in one
    // term.
    int x, y, total;
};
// The total is what parts simple from bilinear: both allow x and y to the first power, but the
// term xy has a sum of 2, so a total of 1 leaves it out.
const SurfaceType kSurfaces[] = {
    {"simple", 1, 1, 1}, {"bilinear", 1, 1, 2}, {"quadratic", 2, 2, 2}, {"cubic", 3, 3, 3}};

// Settles the orders in two steps: --type gives a starting set, then the single options replace
// its members. The order of the steps matters, since --type cubic with --total-order 2 must end as
// 3, 3, 2.
std::string PolyOrders(const MethodInputs& in, int& x, int& y, int& total) {
    // With no option at all the surface is the simple one, a plane.
    x = y = total = 1;
    if (const auto it = in.options.find("--type"); it != in.options.end()) {
        bool known = false;
        for (const SurfaceType& s : kSurfaces)
            if (it->second == s.name)
                x = s.x, y = s.y, total = s.total, known = true;
        if (!known)
            return "--type takes simple, bilinear, quadratic or cubic";
    }
    // The value so far is the fallback, so an order that is not given keeps what --type chose.
    if (std::string e = Whole(in, "--x-order", x, x); !e.empty())
        return e;
    if (std::string e = Whole(in, "--y-order", y, y); !e.empty())
        return e;
    if (std::string e = Whole(in, "--total-order", total, total); !e.empty())
        return e;
    // Checked last, on the final values, whichever option they came from.
    if (x < 0 || x > 15 || y < 0 || y > 15 || total < 0 || total > 31)
        return "--x-order and --y-order take 0 to 15, --total-order 0 to 31";
    return {};
}

std::string PolyGrid(const MethodInputs& in, grd::CGrid& grid, bool& done) {
    int x, y, total;
    if (std::string e = PolyOrders(in, x, y, total); !e.empty())
        return e;
    std::vector<double> a;
    done = grd::PolynomialRegression_Grid(grid, in.data, x, y, total, a);
    // The coefficients exist only after a successful fit, so nothing is printed otherwise. The
    // power of y changes fastest in the list.
    if (done) {
        std::printf("coefficients (x^i y^j, i outer, j inner):");
        // Seventeen significant digits are enough to read back the same double.
        for (double v : a)
            std::fputs(plat::FormatC(" %.17g", v).c_str(), stdout);
        std::printf("\n");
    }
    return {};
}
std::string PolyXval(const MethodInputs& in, grd::CResults& r, grd::CCrossValidationRules& rules,
                     bool& done) {
    int x, y, total;
    if (std::string e = PolyOrders(in, x, y, total); !e.empty())
        return e;
    // Unlike PolyGrid this prints no coefficients.
    done = grd::PolynomialRegression_CrossValidation(r, rules, in.data, x, y, total);
    return {};
}

// ---- triangulation, natural ----

std::string TriangulationGrid(const MethodInputs& in, grd::CGrid& grid, bool& done) {
    // There are no options to refuse here, so only done can tell of a failure. The angle and ratio
    // are the shared anisotropy; the same goes for the natural neighbour handlers below.
    done = grd::Triangulation_Grid(grid, in.data, in.angle, in.ratio, nullptr);
    return {};
}
std::string TriangulationXval(const MethodInputs& in, grd::CResults& r, grd::CCrossValidationRules& rules,
                              bool& done) {
    done = grd::Triangulation_CrossValidation(r, rules, in.data, in.angle, in.ratio);
    return {};
}
std::string NaturalGrid(const MethodInputs& in, grd::CGrid& grid, bool& done) {
    done = grd::NaturalNeighbor_Grid(grid, in.data, in.angle, in.ratio, nullptr);
    return {};
}
std::string NaturalXval(const MethodInputs& in, grd::CResults& r, grd::CCrossValidationRules& rules,
                        bool& done) {
    done = grd::NaturalNeighbor_CrossValidation(r, rules, in.data, in.angle, in.ratio);
    return {};
}

// ---- shepard ----

std::string ShepardCounts(const MethodInputs& in, int& nQ, int& nW) {
    // Reads and checks everything ShepardGrid and ShepardXval share. Without options it gives 13
    // and 19 neighbours.
    if (std::string e = Whole(in, "--quadratic-neighbors", 13, nQ); !e.empty())
        return e;
    if (std::string e = Whole(in, "--weighting-neighbors", 19, nW); !e.empty())
        return e;
    if (nQ < 1 || nQ > 32766 || nW < 1 || nW > 32766)
        return "--quadratic-neighbors and --weighting-neighbors take 1 to 32766";
    // The smoothing arrives as a field of the inputs, not through the options map, but its range
    // is checked here before the library sees it. NaN is refused too.
    if (!(in.smoothing >= 0))
        return "--smoothing takes a number from 0 on";
    return {};
}

std::string ShepardGrid(const MethodInputs& in, grd::CGrid& grid, bool& done) {
    int nQ, nW;
    if (std::string e = ShepardCounts(in, nQ, nW); !e.empty())
        return e;
    // Computed only after the counts have passed; without --search it is the circle of the data's
    // diagonal.
    const Ellipse el = SearchEllipse(in);
    done = grd::ModifiedShepard_Grid(grid, in.data, in.smoothing, nQ, nW, el.angle, el.radius1, el.radius2);
    return {};
}
std::string ShepardXval(const MethodInputs& in, grd::CResults& r, grd::CCrossValidationRules& rules,
                        bool& done) {
    int nQ, nW;
    if (std::string e = ShepardCounts(in, nQ, nW); !e.empty())
        return e;
    const Ellipse el = SearchEllipse(in);
    done = grd::ModifiedShepard_CrossValidation(r, rules, in.data, in.smoothing, nQ, nW, el.angle, el.radius1,
                                                el.radius2);
    return {};
}

// ---- movavg ----

std::string MinimumCount(const MethodInputs& in, int& minimum) {
    // One datum is enough by default.
    if (std::string e = Whole(in, "--min-data", 1, minimum); !e.empty())
        return e;
    // The upper bound counts active data, as a larger minimum could never be met. With no active
    // data even the default of 1 is refused.
    if (minimum < 1 || minimum > in.data.nActive())
        return "--min-data takes 1 to the number of data";
    return {};
}

std::string AverageGrid(const MethodInputs& in, grd::CGrid& grid, bool& done) {
    int minimum;
    if (std::string e = MinimumCount(in, minimum); !e.empty())
        return e;
    // Takes AverageEllipse rather than SearchEllipse, so the default radius is the local one.
    const Ellipse el = AverageEllipse(in);
    done = grd::MovingAverage_Grid(grid, in.data, el.angle, el.radius1, el.radius2, minimum, in.breaklines);
    return {};
}
std::string AverageXval(const MethodInputs& in, grd::CResults& r, grd::CCrossValidationRules& rules,
                        bool& done) {
    int minimum;
    if (std::string e = MinimumCount(in, minimum); !e.empty())
        return e;
    const Ellipse el = AverageEllipse(in);
    done = grd::MovingAverage_CrossValidation(r, rules, in.data, el.angle, el.radius1, el.radius2, minimum,
                                              in.breaklines);
    return {};
}

// These objects exist for their constructors, which add the methods to the registry in the order
// they stand here. The options listed must match the names the handlers look up, and the flags
// must match the shared inputs they pass on: here search, faults and breaklines.
const MethodRegistration kNearest{{"nearest",
                                   "nearest neighbour",
                                   "",
                                   {},
                                   NearestGrid,
                                   NearestXval,
                                   nullptr,
                                   kTakesSearch | kTakesFaults | kTakesBreaklines}};
// No kTakesFaults, since neither handler passes faults to the library.
const MethodRegistration kRbf{{"rbf",
                               "radial basis functions",
                               "",
                               {"--basis", "--r2"},
                               RbfGrid,
                               RbfXval,
                               nullptr,
                               kTakesSearch | kTakesAnisotropy | kTakesBreaklines}};
// The flags are 0 because the fit uses no search, anisotropy, faults or breaklines, only its own
// four options.
const MethodRegistration kPoly{{"polyreg",
                                "polynomial regression",
                                "",
                                {"--type", "--x-order", "--y-order", "--total-order"},
                                PolyGrid,
                                PolyXval,
                                nullptr,
                                0}};
const MethodRegistration kTriangulation{{"triangulation",
                                         "triangulation with linear interpolation",
                                         "",
                                         {},
                                         TriangulationGrid,
                                         TriangulationXval,
                                         nullptr,
                                         kTakesAnisotropy}};
const MethodRegistration kNatural{
    {"natural", "natural neighbour", "", {}, NaturalGrid, NaturalXval, nullptr, kTakesAnisotropy}};
// Anisotropy is not among the flags: a direction can enter only through the search ellipse.
const MethodRegistration kShepard{{"shepard",
                                   "modified Shepard",
                                   "",
                                   {"--quadratic-neighbors", "--weighting-neighbors"},
                                   ShepardGrid,
                                   ShepardXval,
                                   nullptr,
                                   kTakesSearch}};
// Breaklines are passed on by both handlers, faults by neither.
const MethodRegistration kAverage{{"movavg",
                                   "moving average",
                                   "",
                                   {"--min-data"},
                                   AverageGrid,
                                   AverageXval,
                                   nullptr,
                                   kTakesSearch | kTakesBreaklines}};

} // namespace

} // namespace hvhost
