// The cross-validations that reuse one model of all data against the plain
// forms that fit everything again per validation point, on many seeded data
// sets: scattered, on survey lines, on a lattice, with repeated places and
// with many points on the hull, with and without an exclusion rectangle.
#include <meshcore/GriddingMethods.h>

#include <gtest/gtest.h>
#include <testkit/GrdRecorder.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../SlowCrossValidation.h"
#include "MethodFixtures.h"

using namespace grd;

namespace {

// A small generator of our own, so that the sets do not depend on the
// library's.
class Draw {
public:
    explicit Draw(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double Next() {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        return (s >> 11) * (1.0 / 9007199254740992.0);
    }
    int Below(int n) { return static_cast<int>(Next() * n); }

private:
    uint64_t s;
};

double Surface(double x, double y) {
    return 50 + 20 * std::sin(x / 17) * std::cos(y / 23) + 0.1 * (x - y);
}

using Maker = std::function<CData(Draw&)>;

struct DataKind {
    const char* name;
    Maker make;
};

void Add(CData& data, double x, double y, double z) {
    data.AddDatum(x, y, z, static_cast<int>(data.Size()) + 1);
}

const std::vector<DataKind>& Kinds() {
    static const std::vector<DataKind> kinds = {
        {"scattered",
         [](Draw& d) {
             CData data;
             const int n = 30 + d.Below(50);
             for (int k = 0; k < n; ++k) {
                 const double x = 100 * d.Next(), y = 100 * d.Next();
                 Add(data, x, y, Surface(x, y) + d.Next());
             }
             return data;
         }},
        {"survey lines",
         [](Draw& d) {
             // Points along a few parallel lines and one slanted one, a few
             // stray points between them.
             CData data;
             const int lines = 3 + d.Below(4);
             for (int l = 0; l < lines; ++l)
                 for (int k = 0; k < 12; ++k) {
                     const double x = 8.0 * k + d.Next(), y = 15.0 * l + 5;
                     Add(data, x, y, Surface(x, y));
                 }
             for (int k = 0; k < 10; ++k)
                 Add(data, 9.0 * k, 2.0 + 7.0 * k, Surface(9.0 * k, 2.0 + 7.0 * k));
             for (int k = 0; k < 8; ++k) {
                 const double x = 90 * d.Next(), y = 15.0 * lines * d.Next();
                 Add(data, x, y, Surface(x, y));
             }
             return data;
         }},
        {"lattice",
         [](Draw& d) {
             // Every four neighbours on one circle: the triangulation of such
             // data is not unique.
             CData data;
             const int side = 5 + d.Below(4);
             for (int i = 0; i < side; ++i)
                 for (int j = 0; j < side; ++j)
                     Add(data, 10.0 * j, 10.0 * i, Surface(10.0 * j, 10.0 * i) + d.Next());
             return data;
         }},
        {"exact lattice",
         [](Draw& d) {
             // The same with a spacing that normalises to exact binary
             // fractions: the ties are exact, and a fresh triangulation
             // breaks them by the order of its own work.
             CData data;
             const int side = 5 + 4 * d.Below(2);
             for (int i = 0; i < side; ++i)
                 for (int j = 0; j < side; ++j)
                     Add(data, 16.0 * j, 16.0 * i, Surface(16.0 * j, 16.0 * i) + d.Next());
             return data;
         }},
        {"repeated places",
         [](Draw& d) {
             // A third of the points at the place of an earlier one, some
             // others a hair away from one.
             CData data;
             const int n = 40 + d.Below(40);
             for (int k = 0; k < n; ++k) {
                 double x = 100 * d.Next(), y = 100 * d.Next();
                 if (k > 3 && d.Next() < 0.35) {
                     const CDatum& o = data[d.Below(k)];
                     x = o.x, y = o.y;
                     if (d.Next() < 0.3)
                         x += 1e-9 * (1 + d.Next());
                 }
                 Add(data, x, y, Surface(x, y) + 3 * d.Next());
             }
             return data;
         }},
        {"hull-heavy",
         [](Draw& d) {
             // Points on a circle and on the sides of a square, few inside.
             CData data;
             const int m = 24 + d.Below(16);
             for (int k = 0; k < m; ++k) {
                 const double a = 2 * M_PI * k / m;
                 const double x = 50 + 45 * std::cos(a), y = 50 + 45 * std::sin(a);
                 Add(data, x, y, Surface(x, y));
             }
             for (int k = 0; k <= 10; ++k) {
                 Add(data, 10.0 * k, 0, Surface(10.0 * k, 0));
                 Add(data, 100, 10.0 * k + 5, Surface(100, 10.0 * k + 5));
             }
             for (int k = 0; k < 8; ++k) {
                 const double x = 30 + 40 * d.Next(), y = 30 + 40 * d.Next();
                 Add(data, x, y, Surface(x, y));
             }
             return data;
         }},
    };
    return kinds;
}

// The rules of a run: every point with the default exclusion, or a few drawn
// points with a rectangle that takes some neighbours out too.
std::vector<CCrossValidationRules> RuleSets() {
    CCrossValidationRules all;
    CCrossValidationRules rectangle;
    rectangle.xExclusion = 4;
    rectangle.yExclusion = 2.5;
    CCrossValidationRules window;
    window.xMin = 20, window.xMax = 80, window.yMin = 10, window.yMax = 90;
    return {all, rectangle, window};
}

struct Outcome {
    bool done = false;
    int errors = 0;
    CResults results;
};

template <typename Run> Outcome Validate(CData data, const CCrossValidationRules& rules, Run run) {
    testkit::GrdRecorder recorder;
    Outcome o;
    CCrossValidationRules r = rules;
    o.done = run(o.results, r, data);
    o.errors = static_cast<int>(recorder.Of(kGrdError).size());
    return o;
}

// Compares two runs: the same success, errors, validation points, counts
// and statuses, and estimates within `tolerance` (0: the same bits).
void ExpectSame(const Outcome& fast, const Outcome& plain, double tolerance, const std::string& where) {
    ASSERT_EQ(fast.done, plain.done) << where;
    ASSERT_EQ(fast.errors, plain.errors) << where;
    ASSERT_EQ(fast.results.Size(), plain.results.Size()) << where;
    for (size_t k = 0; k < plain.results.Size(); ++k) {
        const CResult &a = fast.results[k], &b = plain.results[k];
        ASSERT_EQ(a.ID(), b.ID()) << where;
        ASSERT_EQ(a.N(), b.N()) << where << " point " << b.ID();
        if (!b.IsActive())
            continue;
        if (tolerance == 0) {
            EXPECT_EQ(a.E(), b.E()) << where << " point " << b.ID();
            EXPECT_EQ(a.R(), b.R()) << where << " point " << b.ID();
        } else {
            EXPECT_NEAR(a.E(), b.E(), tolerance) << where << " point " << b.ID();
            EXPECT_NEAR(a.R(), b.R(), tolerance) << where << " point " << b.ID();
        }
    }
}

// Runs fast and plain over every kind, seed and rule set.
template <typename Fast, typename Plain>
void CompareEverywhere(int seeds, Fast fast, Plain plain, double tolerance) {
    const std::vector<CCrossValidationRules> rules = RuleSets();
    for (const DataKind& kind : Kinds())
        for (int seed = 1; seed <= seeds; ++seed)
            for (size_t r = 0; r < rules.size(); ++r) {
                Draw draw(seed);
                const CData data = kind.make(draw);
                const std::string where =
                    std::string(kind.name) + " seed " + std::to_string(seed) + " rules " + std::to_string(r);
                ExpectSame(Validate(data, rules[r], fast), Validate(data, rules[r], plain), tolerance, where);
                if (::testing::Test::HasFailure())
                    return;
            }
}

TEST(FastCrossValidation, ShepardRefitsOnlyWhatTheLeftOutPointTouchesToTheBit) {
    struct Setting {
        double smoothing;
        int nQ, nW;
        double angle, r1, r2;
    };
    // Quadratic, linear and constant nodal functions; smoothing; an ellipse.
    for (const Setting s : {Setting{0, 13, 19, 0, 200, 200}, Setting{0, 4, 6, 30, 40, 15},
                            Setting{0.5, 8, 3, 0, 25, 25}, Setting{0, 2, 2, 0, 12, 12}}) {
        CompareEverywhere(
            s.nQ == 13 ? 3 : 2,
            [&](CResults& res, CCrossValidationRules& rules, CData& data) {
                return ModifiedShepard_CrossValidation(res, rules, data, s.smoothing, s.nQ, s.nW, s.angle,
                                                       s.r1, s.r2);
            },
            [&](CResults& res, CCrossValidationRules& rules, CData& data) {
                return ModifiedShepard_CrossValidationRefitAll(res, rules, data, s.smoothing, s.nQ, s.nW,
                                                               s.angle, s.r1, s.r2);
            },
            0);
        if (HasFailure())
            return;
    }
}

// The filled star holds the same triangles as a fresh triangulation, but
// perhaps with their corners in another order, and the terms of a plane (or
// of the natural neighbour sums) are then added in another order. On these
// sets, with z about 1e2, the two differ by less than 1e-12; a real fault
// (another triangle, a missing contribution) moves an estimate by far more
// than this bound.
constexpr double kPlaneRounding = 1e-9;

TEST(FastCrossValidation, TriangulationFillsTheStarOfTheLeftOutPoint) {
    for (const double ratio : {1.0, 2.5}) {
        CompareEverywhere(
            4,
            [&](CResults& res, CCrossValidationRules& rules, CData& data) {
                return Triangulation_CrossValidation(res, rules, data, 30, ratio);
            },
            [&](CResults& res, CCrossValidationRules& rules, CData& data) {
                return Triangulation_CrossValidationRebuildAll(res, rules, data, 30, ratio);
            },
            kPlaneRounding);
        if (HasFailure())
            return;
    }
}

// Natural neighbour: the same triangles contribute the same areas, summed in
// another order; the estimate is their weighted mean, of the size of z.
TEST(FastCrossValidation, NaturalNeighbourTakesTheFillingOfTheStar) {
    for (const double ratio : {1.0, 2.5}) {
        CompareEverywhere(
            3,
            [&](CResults& res, CCrossValidationRules& rules, CData& data) {
                return NaturalNeighbor_CrossValidation(res, rules, data, 30, ratio);
            },
            [&](CResults& res, CCrossValidationRules& rules, CData& data) {
                return NaturalNeighbor_CrossValidationRebuildAll(res, rules, data, 30, ratio);
            },
            kPlaneRounding);
        if (HasFailure())
            return;
    }
}

} // namespace

// ---- minimum curvature ----

// One setting of minimum curvature: the geometry over the data box, the
// tensions, and optionally a breakline or a fault across the middle.
struct MincurvCase {
    const char* name;
    int rows, cols;
    double internalTension, boundaryTension, relaxation;
    bool breakline, fault;
};

struct MincurvRun {
    const MincurvCase& c;
    double maxResidual; // as a fraction of the z range

    template <class Validate>
    bool operator()(Validate validate, CResults& res, CCrossValidationRules& rules, CData& data) const {
        CGridGeom geometry(c.rows, c.cols, data.XMinimum(), data.XMaximum(), data.YMinimum(),
                           data.YMaximum());
        CFaults faults;
        if (c.fault)
            faults.lines.push_back({{30, -5}, {55, 60}});
        CBreakLines lines;
        if (c.breakline) {
            CBreakLine line;
            line.AddDatum(CDatum(10, 70, 60, 0));
            line.AddDatum(CDatum(90, 40, 45, 0));
            lines.Add(line);
        }
        return validate(res, rules, data, geometry, maxResidual * data.ZRange(), 20000, 1.0,
                        c.internalTension, c.boundaryTension, c.relaxation, faults, lines);
    }
};

// An iterative solver's answer depends on where it starts and stops: both
// forms stop when the largest correction of an iteration is at most the
// limit r, and that leaves each estimate up to tens or hundreds of r from
// the converged surface on these sets (the error of successive
// over-relaxation is its last correction over one minus its rate). So each
// is held against the plain form run to a hundredth of the limit: the
// estimates that reuse the surface of all data must lie as close to it as
// the plain ones at the limit do, and within 5 r where those happen to be
// closer still. Leaving a datum bound, or the window's sides too near, is
// off by far more. Statuses (outside, isolated) agree exactly.
TEST(FastCrossValidation, MinimumCurvatureStaysAsCloseToTheConvergedSurface) {
    const std::vector<MincurvCase> cases = {
        {"plain", 15, 15, 0, 0, 1, false, false},
        {"tension", 17, 12, 0.3, 0.5, 1.2, false, false},
        {"breakline", 15, 15, 0, 0, 1, true, false},
        {"fault", 15, 15, 0, 0, 1, false, true},
    };
    const double r = 1e-3;
    const std::vector<CCrossValidationRules> rules = RuleSets();
    for (const MincurvCase& c : cases)
        for (const DataKind& kind : Kinds())
            for (size_t q : {static_cast<size_t>(&c - cases.data()) % 2}) {
                Draw draw(c.name[0] + q);
                const CData data = kind.make(draw);
                const std::string where =
                    std::string(c.name) + " " + kind.name + " rules " + std::to_string(q);
                const auto run = [&](auto validate, double limit) {
                    return Validate(data, rules[q], [&](CResults& rs, CCrossValidationRules& ru, CData& d) {
                        return MincurvRun{c, limit}(validate, rs, ru, d);
                    });
                };
                const Outcome converged = run(MinimumCurvature_CrossValidationResolveAll, r * 1e-2);
                const Outcome plain = run(MinimumCurvature_CrossValidationResolveAll, r);
                const Outcome fast = run(MinimumCurvature_CrossValidation, r);
                ASSERT_TRUE(fast.done && plain.done && converged.done) << where;
                ASSERT_EQ(fast.results.Size(), converged.results.Size()) << where;
                double plainOff = 0, fastOff = 0;
                int active = 0;
                for (size_t k = 0; k < converged.results.Size(); ++k) {
                    const CResult &f = fast.results[k], &p = plain.results[k], &e = converged.results[k];
                    ASSERT_EQ(f.ID(), e.ID()) << where;
                    ASSERT_EQ(f.N(), e.N()) << where << " point " << e.ID();
                    ASSERT_EQ(p.N(), e.N()) << where << " point " << e.ID();
                    if (!e.IsActive())
                        continue;
                    ++active;
                    plainOff = std::max(plainOff, std::fabs(p.E() - e.E()));
                    fastOff = std::max(fastOff, std::fabs(f.E() - e.E()));
                    EXPECT_NEAR(f.R(), f.E() - f.Z(), 1e-12 * std::fabs(f.Z())) << where;
                }
                EXPECT_GT(active, 0) << where;
                CData copy = data;
                const double limit = r * copy.ZRange();
                EXPECT_LE(fastOff, std::max(plainOff, 5 * limit))
                    << where << ": the plain form lies " << plainOff / limit << " r away";
                if (HasFailure())
                    return;
            }
}
