// The anisotropic metric: distances along and across its direction, the
// transforms into and out of the isotropic frame, and its checks.
#include <meshcore/Anisotropy.h>

#include <gtest/gtest.h>
#include <testkit/GrdRecorder.h>

#include <cfloat>
#include <cmath>

using grd::CAnisotropy;
using grd::RPoint;
using grd::RSegment;

namespace {

// Each metric is tested by four routes that must agree: the distance of two points, the squared
// distance of a step, the length of the step in the isotropic frame, and the way back from that
// frame. With scales 4 and 2 at angle 0, a step of 8 measures 8 / 4 = 2 along x and 8 / 2 = 4
// along y.
TEST(Anisotropy, DistancesAlongAndAcross) {
    // The square root of one half, so that (r, r) and (-r, r) are unit steps along and across 45
    // degrees.
    const double r = M_SQRT1_2;
    struct Case {
        CAnisotropy metric;
        RPoint step;
        double distance;
        const char* what;
    };
    const Case cases[] = {
        {CAnisotropy(), {3, 4}, 5, "identity"},
        {CAnisotropy(0, 1), {3, 4}, 5, "ratio 1 is Euclidean"},
        {CAnisotropy(90, 2), {0, 1}, 1, "along 90 degrees"},
        {CAnisotropy(90, 2), {1, 0}, 2, "across 90 degrees"},
        {CAnisotropy(45, 2), {r, r}, 1, "along 45 degrees"},
        {CAnisotropy(45, 2), {-r, r}, 2, "across 45 degrees"},
        {CAnisotropy(30, 1, 1), {3, 4}, 5, "equal scales at any angle"},
        {CAnisotropy(-330, 1, 1), {-3, 4}, 5, "equal scales, negative angle"},
        {CAnisotropy(0, 4, 2), {8, 0}, 2, "scale1 is the unit along the angle"},
        {CAnisotropy(0, 4, 2), {0, 8}, 4, "scale2 the unit across it"},
        {CAnisotropy(360, 3), {0, 1}, 3, "a full turn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A start away from the origin shows that the distance depends on the difference of the
        // points alone.
        RPoint p(10, -7);
        RPoint q = p + c.step;
        EXPECT_NEAR(c.metric.Distance(p, q), c.distance, 1e-12);
        EXPECT_NEAR(c.metric.Distance2(c.step.x, c.step.y), c.distance * c.distance, 1e-12);
        RPoint iso = c.metric.ToIsotropic(c.step);
        EXPECT_NEAR(std::hypot(iso.x, iso.y), c.distance, 1e-12) << "the quadratic form is |ToIsotropic|^2";
        RPoint back = c.metric.FromIsotropic(iso);
        EXPECT_NEAR(back.x, c.step.x, 1e-12);
        EXPECT_NEAR(back.y, c.step.y, 1e-12);
    }
}

TEST(Anisotropy, ProjectionParameter) {
    RSegment s(0, 0, 10, 0);
    CAnisotropy identity;
    EXPECT_EQ(identity.ProjectionParameter({-5, 3}, s), 0) << "before a";
    EXPECT_EQ(identity.ProjectionParameter({15, 3}, s), 1) << "beyond b";
    // The foot of the perpendicular is 4 of 10 units along; the offset of 3 in y plays no part.
    EXPECT_DOUBLE_EQ(identity.ProjectionParameter({4, 3}, s), 0.4);
    EXPECT_EQ(identity.ProjectionParameter({4, 3}, RSegment(2, 2, 2, 2)), 0) << "zero length";

    // With steps across 45 degrees counting double, the point of the x axis
    // nearest to (0, -10) is (6, 0), not the foot of the perpendicular; from
    // (0, 10) it would lie before the start.
    CAnisotropy skewed(45, 2);
    // The squared distance from (0, -10) to (x, 0) is (x + 10)^2 / 2 + 2 (10 - x)^2, which is
    // least at x = 6, or 0.6 of the length. From (0, 10) the least lies at x = -6, which is
    // clamped to 0.
    EXPECT_NEAR(skewed.ProjectionParameter({0, -10}, s), 0.6, 1e-12);
    EXPECT_EQ(skewed.ProjectionParameter({0, 10}, s), 0);
}

TEST(Anisotropy, BrokenInvariantsRaiseTheInternalError) {
    struct Case {
        double angle, scale1, scale2;
        bool valid;
    };
    const Case cases[] = {
        {360, 1, 1, true},    {-360, 1, 1, true},   {360.5, 1, 1, false}, {-361, 1, 1, false},
        {0, 1, 1e-17, false}, {0, 1e-17, 1, false}, {0, 1, 1e-15, true},  {0, 0, 1, false},
        {0, 1, -2, false},    {NAN, 1, 1, false},   {0, NAN, 1, false},   {0, 1, INFINITY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.scale1 << " " << c.scale2);
        // A fresh recorder for each case, so the single error expected below belongs to this
        // constructor call.
        testkit::GrdRecorder recorder;
        if (c.valid) {
            EXPECT_NO_THROW(CAnisotropy(c.angle, c.scale1, c.scale2));
            EXPECT_TRUE(recorder.Messages().empty());
            continue;
        }
        try {
            CAnisotropy a(c.angle, c.scale1, c.scale2);
            ADD_FAILURE() << "accepted";
        } catch (int code) {
            EXPECT_EQ(code, 25001);
        }
        // An assertion rather than an expectation, because the next line indexes the first record.
        ASSERT_EQ(recorder.Of(grd::kGrdError).size(), 1u);
        EXPECT_EQ(recorder.Of(grd::kGrdError)[0].sourceFile, "Anisotropy.cpp");
    }
}

TEST(Anisotropy, FailedSetKeepsTheDerivedMetric) {
    testkit::GrdRecorder recorder;
    CAnisotropy a(90, 2);
    EXPECT_THROW(a.Set(400, 1, 1), int);
    EXPECT_EQ(a.GetAngle(), 400) << "the stored angle stays";
    EXPECT_NEAR(a.Distance(1, 0), 2, 1e-12) << "the derived values keep their contents";
    // Refused before it is stored, unlike the angle above, so scale2 still reads the 1 passed to
    // the failed Set. The metric stays invalid because of the stored angle of 400.
    EXPECT_THROW(a.SetScale2(0), int);
    EXPECT_DOUBLE_EQ(a.GetScale2(), 1.0) << "a refused scale is not stored";
    EXPECT_FALSE(a.IsValid());
}

} // namespace
