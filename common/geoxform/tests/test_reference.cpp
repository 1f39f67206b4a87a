// Every projection against the committed PROJ references, and back again.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <geoxform/Projection.h>

#include "RecordText.h"

using namespace Geoxform;

namespace {

struct RefPoint {
    double lon, lat, x, y;
    bool unplottable;
};

struct RefCase {
    std::string name;
    std::string record;
    std::vector<RefPoint> points;
    // Where PROJ puts the origin elsewhere, coordinates are measured from
    // the image of this point.
    bool relative = false;
    double fromLon = 0, fromLat = 0;
};

std::vector<RefCase> LoadCases() {
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/projection_reference.txt");
    std::vector<RefCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "case") {
            RefCase c;
            fields >> c.name;
            std::getline(fields, c.record);
            cases.push_back(c);
        } else if (kind == "from" && !cases.empty()) {
            cases.back().relative = true;
            fields >> cases.back().fromLon >> cases.back().fromLat;
        } else if (kind == "pt" && !cases.empty()) {
            RefPoint p{};
            std::string x, y;
            fields >> p.lon >> p.lat >> x >> y;
            p.unplottable = x == "unplottable";
            if (!p.unplottable) {
                p.x = std::stod(x);
                p.y = std::stod(y);
            }
            cases.back().points.push_back(p);
        }
    }
    return cases;
}

// Tolerances in metres where the formulas differ in kind from PROJ's: the
// table projections interpolate differently, the iterative inverses stop at
// about 1.2e-6 rad, which the forward does not involve.
const std::map<std::string, double> kForwardTolerance = {
    {"robinson_sphere", 1.0}, // single-precision table coefficients
    {"mollweide_sphere", 0.01},
    {"eckert4_sphere", 10.0}, // its Newton loop stops at 1.2e-6 rad, several metres here
    {"eckert6_sphere", 0.5},
};
constexpr double kDefaultTolerance = 0.001;

// Round trips come back to within the inverse iterations' tolerance.
constexpr double kRoundTripDegrees = 1e-4;

void PrintTo(const RefCase& c, std::ostream* out) {
    *out << c.name;
}

struct HandleDeleter {
    void operator()(ProjHandle* proj) const { ProjDeleteProjection(proj); }
};
using Handle = std::unique_ptr<ProjHandle, HandleDeleter>;

class ProjectionReference : public ::testing::TestWithParam<RefCase> {};

TEST_P(ProjectionReference, ForwardMatchesAndInverseReturns) {
    const RefCase& c = GetParam();
    PROJDATA data = geoxform_test::ParseRecord(c.record);
    Handle handle(ProjCreateProjection(&data));
    HPROJ proj = handle.get();
    ASSERT_NE(proj, nullptr) << c.record;
    const auto tolerance = kForwardTolerance.count(c.name) ? kForwardTolerance.at(c.name) : kDefaultTolerance;
    double xOrg = data.xOrg, yOrg = data.yOrg;
    if (c.relative) {
        PROJPOINT from{c.fromLon, c.fromLat};
        ASSERT_TRUE(ProjForward(proj, &from, 1));
        xOrg = from.x;
        yOrg = from.y;
    }
    for (const RefPoint& r : c.points) {
        PROJPOINT p{r.lon, r.lat};
        ASSERT_TRUE(ProjForward(proj, &p, 1)) << c.name << " " << r.lon << " " << r.lat;
        if (r.unplottable) {
            EXPECT_EQ(p.x, DBL_MAX) << c.name << " " << r.lon << " " << r.lat;
            continue;
        }
        // PROJ's Mollweide stops its iteration short of the pole and leaves
        // the pole itself tens of metres off the central meridian.
        if (!(c.name == "mollweide_sphere" && std::fabs(r.lat) == 90)) {
            EXPECT_NEAR(p.x - xOrg, r.x, tolerance) << c.name << " " << r.lon << " " << r.lat;
        }
        EXPECT_NEAR(p.y - yOrg, r.y, tolerance) << c.name << " " << r.lon << " " << r.lat;
        if (std::fabs(r.lat) > 89.9)
            continue; // the longitude of a pole is arbitrary
        ASSERT_TRUE(ProjInverse(proj, &p, 1));
        EXPECT_NEAR(p.y, r.lat, kRoundTripDegrees) << c.name << " " << r.lon << " " << r.lat;
        EXPECT_NEAR(std::remainder(p.x - r.lon, 360.0), 0.0, kRoundTripDegrees / std::cos(r.lat * M_PI / 180))
            << c.name << " " << r.lon << " " << r.lat;
    }
}

INSTANTIATE_TEST_SUITE_P(Proj, ProjectionReference, ::testing::ValuesIn(LoadCases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
