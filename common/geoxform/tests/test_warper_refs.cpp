// Every warping method fitted to one scattered set of control points and
// evaluated away from them, against values computed independently with
// numpy and scipy (tests/data/make_warper_refs.py). Reproducing the controls
// alone would not notice a wrong kernel sign, a wrong normalisation or a
// swapped coefficient that still interpolates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <geoxform/ImageRegistration.h>
#include <testkit/Fixtures.h>

#include "registration/Warpers.h"

namespace {

struct Probe {
    RPoint query, expected;
};

struct WarperRefs {
    RPoints source, target;
    std::map<int, std::vector<Probe>> probes;
};

WarperRefs LoadWarperRefs() {
    WarperRefs r;
    std::ifstream in(testkit::DataPath("warper_refs.txt"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        std::string tag;
        double a, b, c, d;
        s >> tag >> a >> b >> c >> d;
        if (tag == "cp") {
            r.source.emplace_back(a, b);
            r.target.emplace_back(c, d);
        } else {
            r.probes[std::stoi(tag)].push_back({{a, b}, {c, d}});
        }
    }
    return r;
}

struct MethodCase {
    int method;
    const char* name;
    double relTol;
};

// The radial splines are fitted by conjugate gradients that stop once the
// residual is below 1e-8 of the targets' norm, so their values agree only to
// about that; the least-squares fits are direct and agree to rounding.
constexpr MethodCase kMethods[] = {
    {WARP_THIN_PLATE_SPLINE, "thin plate", 1e-8},
    {WARP_NATURAL_CUBIC_SPLINE, "natural cubic", 1e-8},
    {WARP_MARCOV_SPLINE, "Marcov", 1e-8},
    {WARP_EXPONENTIAL_SPLINE, "exponential", 1e-8},
    {WARP_RATIONAL_QUADRATIC_SPLINE, "rational quadratic", 1e-8},
    {WARP_INVERSE_DISTANCE_SQUARED, "inverse distance", 1e-12},
    {WARP_QUADRATIC, "quadratic", 1e-12},
    {WARP_AFFINE, "affine", 1e-12},
    {WARP_SIMILARITY, "similarity", 1e-12},
    {WARP_AXIS_SCALE, "axis scale", 1e-12},
    {WARP_UNIFORM_SCALE, "uniform scale", 1e-12},
    {WARP_TRANSLATION, "translation", 1e-12},
};

TEST(WarperRefs, EveryMethodMatchesIndependentFitAwayFromControls) {
    const WarperRefs refs = LoadWarperRefs();
    ASSERT_EQ(refs.source.size(), 10u);
    for (const MethodCase& mc : kMethods) {
        SCOPED_TRACE(mc.name);
        const auto it = refs.probes.find(mc.method);
        ASSERT_NE(it, refs.probes.end());
        ASSERT_FALSE(it->second.empty());
        std::unique_ptr<CWarper> w(MakeWarper(mc.method));
        ASSERT_TRUE(w && w->Fit(refs.source, refs.target));
        for (const Probe& p : it->second) {
            const RPoint got = w->Evaluate(p.query);
            EXPECT_NEAR(got.x, p.expected.x, mc.relTol * std::max(1.0, std::fabs(p.expected.x)))
                << "at " << p.query.x << " " << p.query.y;
            EXPECT_NEAR(got.y, p.expected.y, mc.relTol * std::max(1.0, std::fabs(p.expected.y)))
                << "at " << p.query.x << " " << p.query.y;
        }
    }
}

} // namespace
