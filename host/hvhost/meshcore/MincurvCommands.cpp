// Minimum curvature in 'hvhost grid' and 'hvhost xval'.
#include "CommandLine.h"
#include "GriddingMethod.h"

#include <meshcore/MinimumCurvature.h>
#include <platform/base/Numbers.h>

#include <cstdio>

namespace hvhost {

namespace {

struct MincurvSettings {
    double maxResidual, internalTension, boundaryTension, relaxation;
    int maxIterations;
};

std::string Option(const MethodInputs& in, const char* name, double fallback, double& out) {
    const auto it = in.options.find(name);
    out = fallback;
    if (it != in.options.end() && !ParseDouble(it->second, out))
        return std::string(name) + " takes a number";
    return {};
}

// The settings given, with the defaults: a residual of a thousandth of the z
// range, 10000 iterations, no tension, relaxation 1.
std::string Settings(const MethodInputs& in, MincurvSettings& s) {
    // The method's anisotropy is a ratio of the axes x and y; it has no angle.
    if (in.angle != 0)
        return "--anisotropy: mincurv takes a RATIO only (its ANGLE must be 0)";
    const double zRange = in.data.ZRange();
    double iterations = 0;
    for (std::string e : {Option(in, "--max-residual", 0.001 * zRange, s.maxResidual),
                          Option(in, "--max-iterations", 10000, iterations),
                          Option(in, "--internal-tension", 0, s.internalTension),
                          Option(in, "--boundary-tension", 0, s.boundaryTension),
                          Option(in, "--relaxation", 1, s.relaxation)})
        if (!e.empty())
            return e;
    // The library wants a residual it can reach in doubles and no larger than the z range.
    if (!(s.maxResidual >= 2.220446049250313e-16 * zRange && s.maxResidual <= zRange)) {
        return plat::FormatC(
            "--max-residual takes a number from 2.2e-16 times the z range to the z range (%.6g)", zRange);
    }
    if (!(iterations >= 1 && iterations <= 1e9) || iterations != static_cast<int>(iterations))
        return "--max-iterations takes a whole number from 1 on";
    s.maxIterations = static_cast<int>(iterations);
    if (!(s.internalTension >= 0 && s.internalTension <= 1) ||
        !(s.boundaryTension >= 0 && s.boundaryTension <= 1))
        return "the tensions take numbers from 0 to 1";
    if (!(s.relaxation > 0 && s.relaxation < 2))
        return "--relaxation takes a number between 0 and 2";
    return {};
}

std::string MincurvGrid(const MethodInputs& in, grd::CGrid& grid, bool& done) {
    MincurvSettings s{};
    if (std::string e = Settings(in, s); !e.empty())
        return e;
    done =
        grd::MinimumCurvature_Grid(grid, in.data, s.maxResidual, s.maxIterations, in.ratio, s.internalTension,
                                   s.boundaryTension, s.relaxation, in.faults, in.breaklines);
    return {};
}

// Cross-validation relaxes one level of the geometry 'hvhost grid' would use.
std::string MincurvXval(const MethodInputs& in, grd::CResults& results, grd::CCrossValidationRules& rules,
                        bool& done) {
    MincurvSettings s{};
    if (std::string e = Settings(in, s); !e.empty())
        return e;
    grd::CGridGeom geometry = DefaultGeometry(in.data, 0, 0);
    done = grd::MinimumCurvature_CrossValidation(results, rules, in.data, geometry, s.maxResidual,
                                                 s.maxIterations, in.ratio, s.internalTension,
                                                 s.boundaryTension, s.relaxation, in.faults, in.breaklines);
    return {};
}

const MethodRegistration kMincurv{
    {"mincurv",
     "minimum curvature",
     "  --max-residual R (0.001 x z range)  --max-iterations N (10000)\n"
     "  --internal-tension T (0)  --boundary-tension B (0)  --relaxation F (1)\n",
     {"--max-residual", "--max-iterations", "--internal-tension", "--boundary-tension", "--relaxation"},
     MincurvGrid,
     MincurvXval,
     nullptr,
     kTakesAnisotropy | kTakesFaults | kTakesBreaklines}};

} // namespace

} // namespace hvhost
