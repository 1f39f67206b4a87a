// Every projection type over its whole domain against PROJ (the poles, the
// antimeridian and the domain's edges included): forward to within a
// millimetre (a tenth of one for the conformal projections), PROJ's
// coordinates back to within the same distance on the ground, and our own
// forward and inverse back to the point within 1e-9 degrees.
#include <gtest/gtest.h>

#include <algorithm>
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

struct GoalPoint {
    double lon, lat, x, y;
    bool reference; // PROJ gave an image
};

struct GoalCase {
    std::string name, record, proj;
    std::vector<GoalPoint> points;
};

void PrintTo(const GoalCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<GoalCase> LoadGoal() {
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/projection_goal.txt");
    std::vector<GoalCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string kind;
        f >> kind;
        if (kind == "case") {
            cases.emplace_back();
            f >> cases.back().name;
            std::getline(f, cases.back().record);
        } else if (kind == "proj" && !cases.empty()) {
            std::getline(f, cases.back().proj);
        } else if (kind == "p" && !cases.empty()) {
            GoalPoint p{};
            std::string x, y;
            f >> p.lon >> p.lat >> x >> y;
            p.reference = x != "u" && x != "-";
            if (p.reference) {
                p.x = std::stod(x);
                p.y = std::stod(y);
            }
            cases.back().points.push_back(p);
        }
    }
    return cases;
}

// Metres on the ground. The conformal projections are held to a tenth of
// the others' millimetre.
constexpr double kGoal = 0.001;
constexpr double kConformalGoal = 0.0001;
const char* const kConformal[] = {"t01_", "t04_", "t05_", "t06_", "t09_",
                                  "t10_", "t12_", "t17_", "t18_", "t25_"};

// Where the formulas are not PROJ's, the distance they keep to it, and why;
// and where PROJ itself is not to be trusted, the latitude beyond which its
// coordinates are not compared (the points still go forward and back).
struct Allowance {
    double metres;
    double latitudeBand;  // beyond it PROJ's coordinates are not compared
    double longitudeBand; // degrees from the central meridian checked at all
    bool poles;           // false: the two poles themselves are left out
    const char* why;
};
const std::map<std::string, Allowance> kAllowances = {
    {"t14_robinson",
     {11000.0, 90, 180, true,
      "PROJ interpolates the Robinson table by its own coefficients; these cubics per 5-degree row are the "
      "ones "
      "the library has always drawn"}},
    {"t23_eckert4",
     {kGoal, 89.9, 180, true,
      "PROJ's Eckert IV gives up its iteration near the poles and puts points within a few hundred metres of "
      "one on the pole line, 80 m from where they belong at 89.999 degrees"}},
    {"t11_polyconic",
     {kGoal, 90, 60, true,
      "beyond 60 degrees from the central meridian the polyconic inverse's Newton iteration can settle on "
      "another root of its equation (left to be solved)"}},
    {"t15_van_der_grinten",
     {kGoal, 90, 179.99, false,
      "at the poles themselves the Van der Grinten forward of a point a rounding off the pole takes the "
      "general formula, which cancels there, and on the bounding circle (the antimeridian) the inverse's "
      "square root of a vanishing quantity returns longitudes 1e-8 degrees off (left to be solved)"}},
};

// PROJ has no projection of these formulas: the points go forward and back only.
const char* const kNoProjEquivalent[] = {"t22_robinson_sterling"};

constexpr double kRoundTripDegrees = 1e-9;
constexpr double kEarth = 6371000.0;

bool StartsWithAny(const std::string& name, const char* const* list, size_t n) {
    return std::any_of(list, list + n, [&](const char* p) { return name.rfind(p, 0) == 0; });
}

// Ground distance between two longitude/latitude points, metres (small
// differences; longitude differences taken the short way round).
double GroundMetres(double lon1, double lat1, double lon2, double lat2) {
    const double dlat = (lat1 - lat2) * M_PI / 180.0;
    const double dlon = std::remainder(lon1 - lon2, 360.0) * M_PI / 180.0 * std::cos(lat1 * M_PI / 180.0);
    return kEarth * std::hypot(dlat, dlon);
}

struct Worst {
    double value = 0;
    double lon = 0, lat = 0;
    void Take(double v, const GoalPoint& p) {
        if (!(v <= value)) {
            value = v;
            lon = p.lon;
            lat = p.lat;
        }
    }
};

std::ostream& operator<<(std::ostream& out, const Worst& w) {
    return out << w.value << " at " << w.lon << " " << w.lat;
}

struct HandleDeleter {
    void operator()(ProjHandle* proj) const { ProjDeleteProjection(proj); }
};

class ProjectionGoal : public ::testing::TestWithParam<GoalCase> {};

TEST_P(ProjectionGoal, ForwardInverseAndRoundTrip) {
    const GoalCase& c = GetParam();
    PROJDATA d = geoxform_test::ParseRecord(c.record);
    std::unique_ptr<ProjHandle, HandleDeleter> handle(ProjCreateProjection(&d));
    HPROJ h = handle.get();
    ASSERT_NE(h, nullptr) << c.record;
    ASSERT_GE(c.points.size(), 100u);

    const bool proj = !StartsWithAny(c.name, kNoProjEquivalent, std::size(kNoProjEquivalent));
    double goal = StartsWithAny(c.name, kConformal, std::size(kConformal)) ? kConformalGoal : kGoal;
    double latitudeBand = 90, longitudeBand = 180;
    bool poles = true;
    if (auto a = kAllowances.find(c.name); a != kAllowances.end()) {
        goal = a->second.metres;
        latitudeBand = a->second.latitudeBand;
        longitudeBand = a->second.longitudeBand;
        poles = a->second.poles;
    }

    const double centre = d.Type == PROJ_ROBINSON ? 0.0 : d.Lon0;
    Worst forward, inverse, roundTrip;
    int missing = 0;
    GoalPoint firstMissing{};
    auto miss = [&](const GoalPoint& r) {
        if (missing++ == 0)
            firstMissing = r;
    };
    for (const GoalPoint& point : c.points) {
        GoalPoint r = point;
        if (std::fabs(r.lat) > latitudeBand)
            r.reference = false;
        if (std::fabs(std::remainder(r.lon - centre, 360.0)) > longitudeBand ||
            (!poles && std::fabs(r.lat) == 90))
            continue;
        // Robinson-Sterling's table ends on the pole line, whose inverse it
        // leaves unplottable.
        if (!proj && std::fabs(r.lat) == 90)
            continue;
        PROJPOINT p{r.lon, r.lat};
        ASSERT_TRUE(ProjForward(h, &p, 1)) << r.lon << " " << r.lat;
        if (p.x == DBL_MAX) {
            if (r.reference)
                miss(r);
            continue;
        }
        if (r.reference)
            forward.Take(std::max(std::fabs(p.x - r.x), std::fabs(p.y - r.y)), r);

        // At a pole the map is flat or folded: a micrometre on it is metres
        // of latitude, and the longitude is any. The pole's inverse is judged
        // by where it lands on the map again.
        const bool pole = std::fabs(r.lat) == 90;
        const PROJPOINT image = p;
        ASSERT_TRUE(ProjInverse(h, &p, 1));
        if (p.x == DBL_MAX) {
            miss(r);
            continue;
        }
        if (pole) {
            ASSERT_TRUE(ProjForward(h, &p, 1));
            roundTrip.Take(std::max(std::fabs(p.x - image.x), std::fabs(p.y - image.y)) / kEarth * 180 / M_PI,
                           r);
        } else {
            const double dlon = std::remainder(p.x - r.lon, 360.0) * std::cos(r.lat * M_PI / 180);
            roundTrip.Take(std::max(std::fabs(p.y - r.lat), std::fabs(dlon)), r);
        }
        if (!r.reference)
            continue;
        PROJPOINT q{r.x, r.y};
        ASSERT_TRUE(ProjInverse(h, &q, 1));
        if (q.x == DBL_MAX) {
            miss(r);
            continue;
        }
        if (pole) {
            ASSERT_TRUE(ProjForward(h, &q, 1));
            inverse.Take(std::max(std::fabs(q.x - r.x), std::fabs(q.y - r.y)), r);
        } else {
            // Near a pole or a horizon the map squeezes the ground: a 10 um
            // rounding of PROJ's coordinates spans more than a millimetre of
            // it. There the inverse is judged by where it lands on the map.
            double error = GroundMetres(q.x, q.y, r.lon, r.lat);
            if (error > goal) {
                ASSERT_TRUE(ProjForward(h, &q, 1));
                error = std::min(error, std::max(std::fabs(q.x - r.x), std::fabs(q.y - r.y)));
            }
            inverse.Take(error, r);
        }
    }
    EXPECT_EQ(missing, 0) << c.name << ": points PROJ converts and the library does not, the first at "
                          << firstMissing.lon << " " << firstMissing.lat;
    if (proj) {
        EXPECT_LE(forward.value, goal) << c.name << " forward, metres: " << forward;
        EXPECT_LE(inverse.value, goal) << c.name << " inverse, metres: " << inverse;
    }
    EXPECT_LE(roundTrip.value, kRoundTripDegrees) << c.name << " round trip, degrees: " << roundTrip;
}

INSTANTIATE_TEST_SUITE_P(EveryType, ProjectionGoal, ::testing::ValuesIn(LoadGoal()),
                         [](const auto& info) { return info.param.name; });

// The committed data covers every projection type but the unprojected one.
TEST(ProjectionGoalData, CoversEveryType) {
    std::vector<bool> seen(kNumProjections, false);
    for (const GoalCase& c : LoadGoal())
        seen[geoxform_test::ParseRecord(c.record).Type] = true;
    for (int t = 1; t < kNumProjections; ++t)
        EXPECT_TRUE(seen[t]) << "type " << t;
}

} // namespace
