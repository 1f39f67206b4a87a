// The variogram model: each component against values worked out by hand from
// its closed form (along and across an anisotropy), the caps and floors,
// validity, building from records, deep copies and the block averages
// against a fine numeric integration; the flat table of the kriging systems
// against the model.
#include <meshcore/VariogramModel.h>

#include "VariogramTable.h"

#include <gtest/gtest.h>
#include <testkit/GrdRecorder.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace grd;

namespace {

// Tests variogram models from single components up to the table the kriging systems use. Expected
// values come from closed forms, from a Simpson integration of the point function for block
// averages, and from the model itself for the table, which must agree exactly. The angle and the
// two unequal ranges below are shared by the helpers that build a one-component model and place a
// point at a chosen normalised lag, so both must use the same three values.
constexpr double kAngle = 30;
constexpr double kRange1 = 2;
constexpr double kRange2 = 0.5;

CVariogramModel Single(int type, double scale, double param = 1.5) {
    return CVariogramModel({VarioComponent(type, scale, param, kAngle, kRange1, kRange2)});
}

// A point at normalised lag h from a, along the anisotropy angle or across it.
RPoint AtLag(const RPoint& a, double h, bool across) {
    const double t = kAngle * 3.141592653589793 / 180;
    // A normalised lag is a distance divided by the range in its direction: h = 0.5 is 1 unit
    // along the angle but 0.25 across it. Both points must therefore give the same gamma.
    const double d = h * (across ? kRange2 : kRange1);
    return across ? RPoint(a.x - d * std::sin(t), a.y + d * std::cos(t))
                  : RPoint(a.x + d * std::cos(t), a.y + d * std::sin(t));
}

TEST(VariogramModel, ComponentsMatchHandValues) {
    // C = 1.5 (power: p = 1.5); lags h = 0, 0.3, 0.5, 1, 2.5.
    const double lags[] = {0, 0.3, 0.5, 1, 2.5};
    struct Row {
        int type;
        double values[5];
    };
    // At h = 0.5 the spherical type 8 gives 1.5 * (0.75 - 0.0625) = 1.03125 and the power type 5
    // gives 1.5 * 0.5^1.5 = 0.5303. Type 4, the nugget, does not depend on the lag's size and has
    // its own test. Type 3 is a logarithm, hence negative below h = 1 and finite at 0 only through
    // its floor.
    const Row rows[] = {
        {0, {0.0, 0.3887726689774232, 0.5902040104310499, 0.9481808382428365, 1.3768725020641517}},
        {1, {0.0, 0.12910322209315772, 0.3317988253928927, 0.9481808382428365, 1.4971043187956585}},
        {2, {0.0, 0.45, 0.75, 1.5, 3.75}},
        {3, {-265.9085871423075, -1.8059592064889043, -1.0397207708399179, 0.0, 1.3744360978112327}},
        {5, {0.0, 0.24647515087732472, 0.5303300858899107, 1.5, 5.929270612815711}},
        {6, {0.0, 0.765, 1.125, 1.5, 1.5}},
        {7, {0.0, 0.1238532110091743, 0.3, 0.75, 1.293103448275862}},
        {8, {0.0, 0.65475, 1.03125, 1.5, 1.5}},
        {9, {0.0, 0.022398966693302158, 0.061723384187390984, 0.23779352278815524, 1.1409167135376261}},
        {10, {0.0, 0.6031364625, 1.1396484375, 1.5, 1.5}},
        {11, {0.0, 0.794491875, 1.189453125, 1.5, 1.5}},
    };
    // A start away from the origin shows that only the difference of the points counts.
    const RPoint a(3, -2);
    for (const Row& row : rows) {
        const CVariogramModel model = Single(row.type, 1.5);
        for (int k = 0; k < 5; ++k)
            for (bool across : {false, true}) {
                // The tolerance is relative for values above 1 in size and absolute below, so the
                // zero entries can be compared too.
                const double g = model.Gamma(a, AtLag(a, lags[k], across));
                // The lag is rebuilt from rotated coordinates: a few ulps of it.
                EXPECT_NEAR(g, row.values[k], 1e-9 * std::max(1.0, std::fabs(row.values[k])))
                    << "type " << row.type << " h " << lags[k] << (across ? " across" : " along");
            }
    }
}

TEST(VariogramModel, CapsAndFloorsAtExtremeLags) {
    const RPoint o(0, 0);
    // The logarithm of a zero lag is floored at ln(e^(-709.09/2)) / 2 per unit C.
    EXPECT_NEAR(Single(3, 1).Gamma(o, o), -177.272391428205, 1e-9);
    // Beyond the caps the exponential and Gaussian give exactly C.
    EXPECT_EQ(Single(0, 1.5).Gamma(o, AtLag(o, 710, false)), 1.5);
    // The Gaussian squares the lag, so 26.7 already gives an exponent of about 713, while the
    // exponential needs a lag of 710 to get as far.
    EXPECT_EQ(Single(1, 1.5).Gamma(o, AtLag(o, 26.7, false)), 1.5);
    // At lag 30 the missing part is e^-30, about 1e-13 of C, which is within the bound.
    EXPECT_GT(Single(0, 1.5).Gamma(o, AtLag(o, 30, false)), 1.5 * (1 - 1e-12));
    // The wave component near zero lag takes its series form.
    const double tiny = 1e-9;
    // The wave is C * (1 - sin h / h), close to C * h^2 / 6, so C = 6 leaves h^2 = 1e-18.
    // Evaluated directly, the subtraction would lose that value to rounding.
    EXPECT_NEAR(Single(9, 6).Gamma(o, AtLag(o, tiny, false)), tiny * tiny, 1e-30);
}

TEST(VariogramModel, NuggetSeparatesCoincidentPoints) {
    const CVariogramModel model({VarioComponent(4, 0.25, 0.75, 0, 1, 1)});
    EXPECT_EQ(model.Gamma(RPoint(5, 5), RPoint(5, 5)), 0.25);
    // The first part applies even at zero distance; the second is added as soon as the points
    // differ at all, giving 0.25 + 0.75 = 1.
    EXPECT_EQ(model.Gamma(RPoint(5, 5), RPoint(5, 5 + 1e-9)), 1.0);
    // Data at the same place count as coincident although their values and ids differ.
    EXPECT_EQ(model.Gamma(CDatum(1, 2, 99, 7), CDatum(1, 2, -3, 8)), 0.25);
}

TEST(VariogramModel, EmptyModel) {
    const CVariogramModel model;
    EXPECT_FALSE(model.IsValid());
    // With no components each sum is 0, for points and blocks alike, so an empty model can be
    // evaluated although it is not valid.
    EXPECT_EQ(model.Gamma(RPoint(0, 0), RPoint(3, 4)), 0.0);
    EXPECT_EQ(model.Gamma(RPoint(0, 0), RRect(1, 1, 2, 2)), 0.0);
    EXPECT_EQ(model.Gamma(RRect(0, 0, 1, 1), RRect(1, 1, 2, 2)), 0.0);
}

TEST(VariogramModel, Validity) {
    const CAnisotropy iso;
    struct Row {
        const char* what;
        std::shared_ptr<CVariogramComponent> c;
        bool valid;
    };
    // The power exponent must lie strictly below 2 and not below DBL_MIN. A scale of zero is
    // accepted for a component; only the model as a whole must not vanish.
    const Row rows[] = {
        {"power p 1.999", std::make_shared<CPowerComponent>(iso, 1, 1.999), true},
        {"power p 2", std::make_shared<CPowerComponent>(iso, 1, 2), false},
        {"power p below DBL_MIN", std::make_shared<CPowerComponent>(iso, 1, DBL_MIN / 2), false},
        {"negative scale", std::make_shared<CSphericalComponent>(iso, -1), false},
        {"zero scale", std::make_shared<CSphericalComponent>(iso, 0), true},
        {"negative nugget part", std::make_shared<CNuggetComponent>(-1, 1), false},
        {"negative nugget distance part", std::make_shared<CNuggetComponent>(1, -1), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.c->IsValid(), row.valid) << row.what;

    CVariogramModel zero; // valid components, but zero everywhere
    zero.Add(CNuggetComponent(0, 0));
    EXPECT_FALSE(zero.IsValid());
    // One component that is not zero everywhere is enough to make the sum valid.
    zero.Add(CLinearComponent(iso, 1));
    EXPECT_TRUE(zero.IsValid());
}

TEST(VariogramModel, RecordsThatFailTheBuild) {
    testkit::GrdRecorder recorder;
    // In order: no records, a type above 11, a type below 0, a negative second nugget part, a
    // power exponent of 2, a zero range, an angle of 400, and a bad record after a good one. One
    // bad record is enough to reject the whole list.
    const std::vector<std::vector<VarioComponent>> bad = {
        {},
        {VarioComponent(12, 1, 0, 0, 1, 1)},
        {VarioComponent(-1, 1, 0, 0, 1, 1)},
        {VarioComponent(4, 1, -0.5, 0, 1, 1)},
        {VarioComponent(5, 1, 2, 0, 1, 1)},
        {VarioComponent(8, 1, 0, 0, 0, 1)},
        {VarioComponent(8, 1, 0, 400, 1, 1)},
        {VarioComponent(8, 1, 0, 0, 1, 1), VarioComponent(8, -2, 0, 0, 1, 1)},
    };
    for (const auto& records : bad) {
        recorder.Clear();
        EXPECT_THROW(CVariogramModel{records}, int) << records.size();
        // Each failed build reports exactly once, as internal error 25001, before the int is
        // thrown.
        ASSERT_EQ(recorder.Of(1).size(), 1u);
        EXPECT_EQ(recorder.Of(1)[0].code, 25001u);
    }
    // The nugget ignores its angle and ranges.
    EXPECT_NO_THROW(CVariogramModel({VarioComponent(4, 0, 1, 999, -1, 0)}));
}

TEST(VariogramModel, BuildsDescribesAndCopiesDeeply) {
    auto model = std::make_unique<CVariogramModel>(std::vector<VarioComponent>{
        VarioComponent(5, 2, 1.25, 45, 10, 5), VarioComponent(4, 0.5, 0.25, 0, 1, 1),
        VarioComponent(8, 3, 0, -30, 7, 9)});
    ASSERT_EQ(model->Components().size(), 3u);
    // The same description is reused for all three components, so each Describe must overwrite the
    // whole of it: the nugget has to replace the first component's scale of 10 by 1, and the
    // spherical has to drop the second parameter.
    VarioComponentDesc d;
    model->Components()[0]->Describe(d);
    EXPECT_EQ(d.type, 5);
    EXPECT_EQ(d.parameters, (std::vector<double>{2, 1.25}));
    EXPECT_EQ(d.anisotropy.GetAngle(), 45);
    EXPECT_EQ(d.anisotropy.GetScale1(), 10);
    EXPECT_EQ(d.anisotropy.GetScale2(), 5);
    model->Components()[1]->Describe(d);
    EXPECT_EQ(d.type, 4);
    EXPECT_EQ(d.parameters, (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(d.anisotropy.GetScale1(), 1);
    model->Components()[2]->Describe(d);
    EXPECT_EQ(d.type, 8);
    EXPECT_EQ(d.parameters, (std::vector<double>{3}));

    const RPoint a(1, 2), b(4, -1);
    const double expected = model->Gamma(a, b);
    CVariogramModel copy(*model);
    CVariogramModel assigned;
    assigned = *model;
    assigned = assigned; // self-assignment keeps the components
    // The source is destroyed before the copies are evaluated, so a copy that still pointed into
    // it would fail here.
    model.reset();
    EXPECT_EQ(copy.Gamma(a, b), expected);
    EXPECT_EQ(assigned.Gamma(a, b), expected);
    EXPECT_EQ(assigned.Components().size(), 3u);
}

// Composite Simpson over [lo, hi] with n (even) intervals.
template <class F> double Simpson(double lo, double hi, int n, F f) {
    // n must be even, since the inner weights alternate 4, 2, ..., 4 and the two ends weigh 1.
    // With n = 2 on [0, 1] this is (f(0) + 4 f(0.5) + f(1)) / 6.
    const double h = (hi - lo) / n;
    double s = f(lo) + f(hi);
    for (int k = 1; k < n; ++k)
        s += f(lo + k * h) * (k % 2 ? 4 : 2);
    return s * h / 3;
}

TEST(VariogramModel, BlockMeansMatchFineIntegration) {
    const CVariogramModel model({VarioComponent(1, 2, 0, 20, 40, 25), VarioComponent(2, 0.5, 0, 0, 30, 30)});
    // The blocks do not overlap and the point lies outside the first one. The lag is thus never
    // zero, and the linear part, which has a kink there, stays smooth over the integration.
    const RRect block(10, 5, 30, 20), other(-12, 30, 3, 42);
    const RPoint p(-5, 8);
    const double area = (block.xMax - block.xMin) * (block.yMax - block.yMin);
    // Mean of gamma between q and the points of r: the double integral divided by the area of r.
    auto pointMean = [&](const RPoint& q, const RRect& r, int n) {
        const double a = (r.xMax - r.xMin) * (r.yMax - r.yMin);
        return Simpson(r.xMin, r.xMax, n,
                       [&](double x) {
                           return Simpson(r.yMin, r.yMax, n,
                                          [&](double y) { return model.Gamma(RPoint(x, y), q); });
                       }) /
               a;
    };
    // The nine-point rule itself is good to a few parts in a million here.
    EXPECT_NEAR(model.Gamma(p, block), pointMean(p, block, 200), 1e-5 * pointMean(p, block, 200));
    // The mean over both blocks is a fourfold integral: for each of 17 by 17 points of the first,
    // the mean over 17 by 17 points of the second, or 83521 evaluations. That is why n is 16 here
    // and not 200.
    const double fine = Simpson(block.xMin, block.xMax, 16,
                                [&](double x) {
                                    return Simpson(block.yMin, block.yMax, 16, [&](double y) {
                                        return pointMean(RPoint(x, y), other, 16);
                                    });
                                }) /
                        area;
    EXPECT_NEAR(model.Gamma(block, other), fine, 1e-5 * fine);
    // A tolerance of 0 demands the same value from the datum overload as from the point.
    EXPECT_NEAR(model.Gamma(CDatum(-5, 8, 1, 1), block), model.Gamma(p, block), 0);

    // A block of no size gives the point value for each component kind.
    for (int type = 0; type < 12; ++type) {
        const CVariogramModel one({VarioComponent(type, 1.5, type == 4 ? 0.5 : 1.2, 10, 0.6, 0.4)});
        const RPoint q(1.5, -0.5), c(2.25, 0.75);
        // The area is zero here, so a mean formed by dividing by it would be 0 / 0.
        EXPECT_NEAR(one.Gamma(q, RRect(c.x, c.y, c.x, c.y)), one.Gamma(c, q), 1e-8) << type;
    }
}

// A component of a host's own class that describes itself as spherical:
// the table must ask it, not repeat the spherical formula.
class HostComponent : public CVariogramComponent {
public:
    CVariogramComponent* Clone() const override { return new HostComponent(*this); }
    // The result deliberately disagrees with the description: at distance 2 this gives 1.5, while
    // a spherical component of scale 1 never exceeds 1. A table that trusted the type would return
    // a wrong value.
    double Gamma(const RPoint& a, const RPoint& b) const override { return 0.75 * a.Distance(b); }
    bool IsValid() const override { return true; }
    void Describe(VarioComponentDesc& out) const override {
        out.type = 8;
        out.anisotropy = CAnisotropy();
        out.parameters = {1};
    }
};

// The table must give the model's values to the bit, in both orders of a
// pair, for every component kind alone and in a sum, at coincident points,
// inside the range and beyond the caps.
TEST(VariogramTable, GivesTheModelsValuesToTheBit) {
    std::vector<std::vector<VarioComponent>> models;
    for (int type = 0; type < 12; ++type)
        models.push_back({VarioComponent(type, 1.5, type == 4 ? 0.5 : 1.2, kAngle, kRange1, kRange2)});
    models.push_back({VarioComponent(8, 520, 0, 0, 300, 300), VarioComponent(4, 0, 1, 0, 1, 1)});
    models.push_back({VarioComponent(4, 0.1, 0.2, 0, 1, 1), VarioComponent(0, 2, 0, 15, 40, 10),
                      VarioComponent(5, 0.05, 1.5, 0, 1, 1), VarioComponent(9, 1, 0, 80, 5, 5)});
    // The fixed seed gives the same points on each run, so a mismatch can be reproduced.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-60, 60);
    std::vector<CDatum> points;
    for (int k = 0; k < 200; ++k)
        points.emplace_back(u(rng), u(rng), 0, k + 1);
    points.emplace_back(points[3].x, points[3].y, 0, 300); // coincident with another point
    // The start equals points[3] and the point appended last, so the row meets zero distance twice
    // among ordinary lags.
    const RPoint a(points[3].x, points[3].y);
    std::vector<CVariogramModel> built(models.begin(), models.end());
    built.emplace_back(std::vector<VarioComponent>{VarioComponent(4, 0, 0.5, 0, 1, 1)});
    // The host's component is added after a nugget, so the table has to combine a kind it knows
    // with one it must call.
    built.back().Add(HostComponent());
    for (size_t m = 0; m < built.size(); ++m) {
        const CVariogramModel& model = built[m];
        const CVariogramTable table(model);
        std::vector<double> row(points.size());
        table.GammaRow(a, points.data(), static_cast<int>(points.size()), row.data());
        for (size_t k = 0; k < points.size(); ++k) {
            const RPoint p(points[k].x, points[k].y);
            // The comparison is exact, so the table must also add the components in an order that
            // rounds as the model's does; another order could change the last bit.
            EXPECT_EQ(row[k], model.Gamma(a, p)) << "model " << m << " point " << k;
            EXPECT_EQ(row[k], model.Gamma(p, a)) << "model " << m << " point " << k;
            EXPECT_EQ(table.Gamma(points[k], points[0]), model.Gamma(points[k], points[0])) << m << " " << k;
        }
    }
}

TEST(VariogramTable, SillOfBoundedModelsOnly) {
    struct Row {
        std::vector<VarioComponent> components;
        double sill;
    };
    // The sill is the sum of the scales, with both nugget parts: 520 + 0.25 + 1 = 521.25. One
    // linear, logarithmic or power component makes it infinite, whatever bounded parts stand
    // beside it. For the wave, which swings above its scale before settling, the sill is the limit
    // and not the largest value.
    const Row rows[] = {
        {{VarioComponent(8, 520, 0, 0, 300, 300), VarioComponent(4, 0.25, 1, 0, 1, 1)}, 521.25},
        {{VarioComponent(0, 2, 0, 0, 5, 5), VarioComponent(1, 1, 0, 0, 5, 5),
          VarioComponent(9, 0.5, 0, 0, 5, 5)},
         3.5},
        {{VarioComponent(8, 2, 0, 0, 5, 5), VarioComponent(2, 1, 0, 0, 5, 5)}, HUGE_VAL},
        {{VarioComponent(3, 1, 0, 0, 0.5, 0.5)}, HUGE_VAL},
        {{VarioComponent(5, 1, 1.5, 0, 5, 5), VarioComponent(4, 0, 1, 0, 1, 1)}, HUGE_VAL},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CVariogramTable(CVariogramModel(row.components)).Sill(), row.sill);
    CVariogramModel host({VarioComponent(4, 0, 0.5, 0, 1, 1)});
    host.Add(HostComponent());
    // A component of the host's own class counts as unbounded even though it describes itself as
    // spherical, because its values come only from its own Gamma.
    EXPECT_EQ(CVariogramTable(host).Sill(), HUGE_VAL);
}

} // namespace
