// Value types and matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>

#include <shapemath/Geometry.h>
#include <testkit/ToolbaseHost.h>

#include "Rounding.h"

using namespace hvs;

namespace {

constexpr double kPi = 3.141592653589793;

// Arrays of the classes and of their records are interchangeable across modules.
static_assert(sizeof(GPoint2) == sizeof(tagGPOINT));
static_assert(sizeof(GPoint3) == sizeof(tagGPOINT3));
static_assert(sizeof(GVec3) == sizeof(tagGPOINT3));
static_assert(sizeof(GRect) == sizeof(tagGRECT));
// Six doubles and nothing else: no padding and no virtual table pointer.
static_assert(sizeof(GRect3) == 6 * sizeof(double));
static_assert(sizeof(GMat2) == sizeof(tagGMAT2));
static_assert(sizeof(GMat3) == sizeof(tagGMAT3));
// The line classes have virtual destructors, so deleting a derived line through a base pointer is
// well defined. It also means that they carry more than their coordinates.
static_assert(std::has_virtual_destructor_v<GLine2> && std::has_virtual_destructor_v<GLine3>);

// Compares bytes, not values, so it tells -0.0 from 0.0, which == on doubles does not.
bool SameBits(const GMat2& a, const GMat2& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool SameBits(const GMat3& a, const GMat3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Sets the identity explicitly, so the tests do not depend on what the default constructor leaves
// in the matrix.
GMat2 Identity2() {
    GMat2 m;
    m.SetIdentity();
    return m;
}

GMat3 Identity3() {
    GMat3 m;
    m.SetIdentity();
    return m;
}

GPoint2 Map(const GMat2& m, double x, double y) {
    return GTransformed(m, GPoint2(x, y));
}

GPoint3 Map(const GMat3& m, double x, double y, double z) {
    return GTransformed(m, GPoint3(x, y, z));
}

// The tolerance is absolute, the same for large and small elements. A failure names the row and
// column.
void ExpectNear(const GMat3& a, const GMat3& b, double tol) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << r << "," << c;
}

} // namespace

TEST(GRectTest, AccumulatorState) {
    GRect r;
    r.SetBogus();
    EXPECT_TRUE(r.IsBogus());
    // The first point after SetBogus sets all four sides, giving a box of zero size at (3,4) that
    // is no longer bogus.
    r.AccumulatePoint({3, 4});
    EXPECT_EQ(r, GRect(3, 4, 3, 4));
    EXPECT_FALSE(r.IsBogus());
    // Only the sides that the point passes move: left falls to -1 and top rises to 9, while right
    // and bottom stay.
    r.AccumulatePoint({-1, 9});
    EXPECT_EQ(r, GRect(-1, 9, 3, 4));

    const tagGPOINT points[] = {{1, 1}};
    // BoundPoints starts over, not from the old box, so with no points it leaves the box bogus.
    r.BoundPoints(points, 0);
    EXPECT_TRUE(r.IsBogus());

    GRect u(0, 10, 10, 0), bogus;
    bogus.SetBogus();
    u.Union(bogus);
    EXPECT_EQ(u, GRect(0, 10, 10, 0)) << "a union with nothing changes nothing";
}

TEST(GRectTest, MeasuresAndContainment) {
    // The order is left, top, right, bottom, with y growing upwards: the height is 10 - 0.
    GRect r(0, 10, 20, 0);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 10);
    EXPECT_FALSE(r.IsEmpty());
    // Points on the edges count as inside, corners included.
    EXPECT_TRUE(r.ContainsPoint({20, 0}));
    EXPECT_TRUE(r.ContainsPoint({0, 10}));
    EXPECT_FALSE(r.ContainsPoint({20.5, 5}));
    EXPECT_EQ(r.TopLeft(), GPoint2(0, 10));
    EXPECT_EQ(r.BottomRight(), GPoint2(20, 0));

    GPoint2 c[4];
    // The corners run round the rectangle from the top left: top right, bottom right, bottom left.
    r.GetCorners(c);
    EXPECT_EQ(c[0], GPoint2(0, 10));
    EXPECT_EQ(c[1], GPoint2(20, 10));
    EXPECT_EQ(c[2], GPoint2(20, 0));
    EXPECT_EQ(c[3], GPoint2(0, 0));

    // Each side moves outwards, by 1 in x and 2 in y, so the width grows by 2 and the height by 4.
    // Offset then shifts both ends of an axis by the same amount.
    r.Inflate(1, 2);
    EXPECT_EQ(r, GRect(-1, 12, 21, -2));
    r.Offset(1, 2);
    EXPECT_EQ(r, GRect(0, 14, 22, 0));
}

TEST(GRectTest, NormaliseBothAxisConventions) {
    // Here top is 0 and bottom 10. IsEmpty expects top above bottom, so a rectangle with y growing
    // downwards counts as empty until it is normalised.
    GRect yDown(0, 0, 20, 10);
    EXPECT_TRUE(yDown.IsEmpty());
    GRect up = yDown;
    up.Normalize();
    EXPECT_EQ(up, GRect(0, 10, 20, 0));
    GRect down(0, 10, 20, 0);
    down.NormalizeYDown();
    EXPECT_EQ(down, GRect(0, 0, 20, 10));
    // Both axes are out of order, and each is swapped on its own: 5 and -5 in x, 0 and 3 in y.
    GRect mirrored(5, 0, -5, 3);
    mirrored.Normalize();
    EXPECT_EQ(mirrored, GRect(-5, 3, 5, 0));
}

TEST(GRectTest, IntersectionOfDisjointRectanglesIsEmpty) {
    GRect r(0, 10, 10, 0);
    // Takes the inner side of each pair even when the sides cross: left max(0,20) = 20, right
    // min(10,30) = 10, top min(10,30) = 10, bottom max(0,20) = 20. The crossed sides are what
    // IsEmpty recognises, so callers must ask it before using the result.
    r.Intersect(GRect(20, 30, 30, 20));
    EXPECT_EQ(r, GRect(20, 10, 10, 20));
    EXPECT_TRUE(r.IsEmpty());

    GRect s(0, 10, 10, 0);
    s.Intersect(GRect(5, 20, 20, 5));
    EXPECT_EQ(s, GRect(5, 10, 10, 5));
}

TEST(GRect3Test, ArgumentOrderAccumulationAndCorners) {
    // The arguments come in pairs by axis, x1, x2, y1, y2, z1, z2, and not as two corner points.
    GRect3 box(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(box.x1, 1);
    EXPECT_EQ(box.y1, 3);
    EXPECT_EQ(box.z1, 5);
    EXPECT_EQ(box.x2, 2);
    EXPECT_EQ(box.y2, 4);
    EXPECT_EQ(box.z2, 6);
    EXPECT_TRUE(box.ContainsPoint(GPoint3(2, 3, 6)));
    EXPECT_FALSE(box.ContainsPoint(GPoint3(2, 3, 6.5)));

    GPoint3 c[8];
    // Goes round the z1 face first, then round the z2 face in the same order, so corner i + 4 lies
    // opposite corner i along z.
    box.GetCorners(c);
    const GPoint3 expected[8] = {{1, 3, 5}, {1, 4, 5}, {2, 4, 5}, {2, 3, 5},
                                 {1, 3, 6}, {1, 4, 6}, {2, 4, 6}, {2, 3, 6}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c[i], expected[i]) << i;

    GPoint3 points[] = {{1, -2, 3}, {-4, 5, 0}};
    // The earlier box is discarded; had it been kept, x2 would still be 2 and z2 still 6.
    box.BoundPoints(points, 2);
    EXPECT_EQ(box.x1, -4);
    EXPECT_EQ(box.y1, -2);
    EXPECT_EQ(box.z1, 0);
    EXPECT_EQ(box.x2, 1);
    EXPECT_EQ(box.y2, 5);
    EXPECT_EQ(box.z2, 3);
    EXPECT_EQ(GRect3().x2, 0) << "the default box is all zero";
}

TEST(GVec3Test, NormaliseAndAngles) {
    GVec3 zero(0, 0, 0);
    // A vector without length has no direction: the call answers false and leaves it as it was,
    // which avoids a division by zero.
    EXPECT_FALSE(zero.Normalize());
    EXPECT_EQ(zero.x, 0);
    GVec3 v(3, 0, 4);
    ASSERT_TRUE(v.Normalize());
    EXPECT_DOUBLE_EQ(v.Length(), 1.0);
    EXPECT_DOUBLE_EQ(GVec3(1, 0, 0).AngleBetween(GVec3(-1, 0, 0)), kPi);
    // The second vector has length 5, so the result must not depend on the lengths. An angle with
    // the zero vector is defined as 0.
    EXPECT_DOUBLE_EQ(GVec3(1, 0, 0).AngleBetween(GVec3(0, 5, 0)), kPi / 2);
    EXPECT_EQ(GVec3(1, 0, 0).AngleBetween(zero), 0);
    GVec3 c = GVec3(1, 0, 0).Cross(GVec3(0, 1, 0));
    EXPECT_EQ(c.z, 1);
    EXPECT_EQ((GVec3(1, 2, 3) + 1.0).z, 4) << "a scalar adds to every component";
}

TEST(RoundingTest, HalfAwayFromZeroAndClamped) {
    struct Case {
        double in;
        int32_t out;
    };
    // Inputs beyond the 32-bit range stop at its ends, infinity included. NaN compares false with
    // both limits, so clamping alone would not settle it; the result is 0. The smallest value is
    // written with LL because 2147483648 does not fit a 32-bit int before the minus is applied.
    const Case cases[] = {{2.5, 3},
                          {-2.5, -3},
                          {2.4999, 2},
                          {-2.4999, -2},
                          {0.0, 0},
                          {3e9, 2147483647},
                          {-3e9, -2147483648LL},
                          {2147483647.0, 2147483647},
                          {NAN, 0},
                          {INFINITY, 2147483647}};
    for (const Case& c : cases)
        EXPECT_EQ(GRoundToInt(c.in), c.out) << c.in;

    // The matrix outputs use the same rule.
    GMat2 m = Identity2();
    const GPoint2 in[3] = {{2.5, -2.5}, {3e9, -3e9}, {0.49, -0.49}};
    tagPOINT out[3];
    m.Transform(in, out, 3);
    EXPECT_EQ(out[0].x, 3);
    EXPECT_EQ(out[0].y, -3);
    EXPECT_EQ(out[1].x, 2147483647);
    EXPECT_EQ(out[1].y, INT32_MIN);
    EXPECT_EQ(out[2].x, 0);
    EXPECT_EQ(out[2].y, 0);
}

TEST(GMat2Test, OrderOfPreAndPostOperations) {
    struct Case {
        const char* name;
        void (*build)(GMat2&);
        GPoint2 in;
        GPoint2 out;
    };
    // Post operations act after what the matrix already does, pre operations before it. With the
    // translation by (5,5) in place, PreScale(2,3) takes (1,1) to (2,3) first and then to (7,8).
    // The first two cases call in opposite order and build the same mapping: 0 + 1 = 1, then 1 * 2
    // = 2.
    const Case cases[] = {
        {"pre-translate then post-scale",
         [](GMat2& m) {
             m.PreTranslate(1, 0);
             m.PostScale(2, 2);
         },
         {0, 0},
         {2, 0}},
        {"post-scale then pre-translate",
         [](GMat2& m) {
             m.PostScale(2, 2);
             m.PreTranslate(1, 0);
         },
         {0, 0},
         {2, 0}},
        {"post-scale then post-translate",
         [](GMat2& m) {
             m.PostScale(2, 2);
             m.PostTranslate(1, 0);
         },
         {0, 0},
         {1, 0}},
        {"pre-scale after translation",
         [](GMat2& m) {
             m.PostTranslate(5, 5);
             m.PreScale(2, 3);
         },
         {1, 1},
         {7, 8}},
        {"post-rotate a quarter", [](GMat2& m) { m.PostRotate(kPi / 2); }, {1, 0}, {0, 1}},
        {"pre-rotate before translation",
         [](GMat2& m) {
             m.PostTranslate(10, 0);
             m.PreRotate(kPi / 2);
         },
         {1, 0},
         {10, 1}},
    };
    for (const Case& c : cases) {
        GMat2 m = Identity2();
        c.build(m);
        GPoint2 p = GTransformed(m, c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-12) << c.name;
        EXPECT_NEAR(p.y, c.out.y, 1e-12) << c.name;
    }
}

TEST(GMat2Test, ProductAppliesLeftOperandFirst) {
    GMat2 scale(2, 0, 0, 2, 0, 0), shift(1, 0, 0, 1, 1, 0);
    // Scaling first gives 1 * 2 + 1 = 3; shifting first gives (1 + 1) * 2 = 4. Swapping the
    // operands therefore changes the result.
    EXPECT_EQ(Map(scale * shift, 1, 1), GPoint2(3, 2));
    EXPECT_EQ(Map(shift * scale, 1, 1), GPoint2(4, 2));
    GMat2 m = scale;
    m.PreMultiply(shift);
    EXPECT_EQ(m, shift * scale);
    m = scale;
    // The right operand is applied last, the opposite of PreMultiply above.
    m *= shift;
    EXPECT_EQ(m, scale * shift);
}

TEST(GMat2Test, ZeroRotationLeavesMatrixBitIdentical) {
    GMat2 m(1.1, 0.3, -0.7, 2.9, 5.5, -1.25);
    GMat2 before = m;
    // A zero angle must leave the elements untouched, so the comparison below allows no rounding.
    m.PostRotate(0);
    m.PreRotate(0);
    EXPECT_TRUE(SameBits(m, before));
}

TEST(GMat2Test, InverseIsRelativeAndRefusesSingular) {
    // The determinant is 1 * 4 - 2 * 2 = 0. The refused call must not have written to the matrix.
    GMat2 singular(1, 2, 2, 4, 0, 0), copy = singular;
    EXPECT_FALSE(singular.Inverse());
    EXPECT_TRUE(SameBits(singular, copy));

    // The determinant is only 1e-20, yet the matrix is invertible. A fixed limit on the
    // determinant would refuse it, so the test for singularity must be relative to the size of the
    // elements.
    GMat2 tiny(1e-10, 0, 0, 1e-10, 5, 5);
    ASSERT_TRUE(tiny.Inverse());
    // The inverse has elements near 1e10, so large terms cancel here and a wider tolerance than
    // elsewhere is needed.
    EXPECT_NEAR(Map(tiny, 5, 5).x, 0, 1e-6);

    GMat2 m(2, 1, -1, 3, 4, -2), inverse;
    ASSERT_TRUE(m.Inverse(inverse));
    GMat2 product = m * inverse;
    EXPECT_NEAR(product.m11, 1, 1e-15);
    EXPECT_NEAR(product.m12, 0, 1e-15);
    EXPECT_NEAR(product.dx, 0, 1e-15);
    EXPECT_NEAR(product.dy, 0, 1e-15);
}

TEST(GMat2Test, InverseIntoItselfRaisesInternalInconsistency) {
    testkit::CallerInstanceFixture host;
    GMat2 m = Identity2();
    try {
        // Source and output are the same object, which the form with an output refuses. Inverting
        // in place is done by the form without arguments.
        m.Inverse(m);
        FAIL() << "no raise";
    } catch (const HVException& e) {
        EXPECT_EQ(e.GetType(), HVException::INTERNAL_INCONSISTENCY);
        EXPECT_TRUE(e.ErrorFuncCalled());
    }
    // Checked before the GMat3 raise at the end, which may add a report. The assertion also guards
    // the index 0 below.
    ASSERT_EQ(host.Errors().Calls().size(), 1u);
    const testkit::ErrorCall& call = host.Errors().Calls()[0];
    EXPECT_EQ(call.flags, 0x8000);
    EXPECT_EQ(call.messageId, 24201);
    EXPECT_EQ(call.moduleId, 149);
    EXPECT_EQ(call.eventId, 2);
    EXPECT_EQ(call.module, "SHAPEMATH");
    EXPECT_EQ(call.sourceFile, "Primitive.cpp");
    // The line moves whenever the source is edited, so its exact value is not checked.
    EXPECT_GT(call.line, 0);

    GMat3 t = Identity3();
    EXPECT_THROW(t.Inverse(t), HVException);
}

TEST(GMat2Test, DecomposeRebuildsComposedParts) {
    GMat2 m;
    // The parts go in as translation, scale, rotation and shear, and Decompose must return the
    // same ones.
    m.Compose(GPoint2(5, 6), GPoint2(2, 3), 0.5, 0.25);
    GPoint2 t, s;
    double rotation, shear;
    ASSERT_TRUE(m.Decompose(&t, &s, &rotation, &shear));
    EXPECT_NEAR(t.x, 5, 1e-12);
    EXPECT_NEAR(t.y, 6, 1e-12);
    EXPECT_NEAR(s.x, 2, 1e-12);
    EXPECT_NEAR(s.y, 3, 1e-12);
    EXPECT_NEAR(rotation, 0.5, 1e-12);
    EXPECT_NEAR(shear, 0.25, 1e-12);
    // Each output may be null, so a caller can ask for just the parts it wants, or merely whether
    // the matrix can be decomposed.
    EXPECT_TRUE(m.Decompose(nullptr, nullptr, nullptr, nullptr));

    GPoint2 untouched(7, 7);
    // A singular matrix has no such parts; the outputs keep what the caller had in them.
    EXPECT_FALSE(GMat2(1, 2, 2, 4, 0, 0).Decompose(&untouched, nullptr, nullptr, nullptr));
    EXPECT_EQ(untouched, GPoint2(7, 7));
}

TEST(GMat2Test, RotationOfNearlyCollapsedFirstRowIsZero) {
    // The row is too short to give a reliable direction, so the angle is 0 where an arc tangent
    // would give -pi/4.
    EXPECT_EQ(GMat2(1e-6, -1e-6, 0, 1, 0, 0).GetRotation(), 0);
    EXPECT_NEAR(GMat2(0, 1, -1, 0, 0, 0).GetRotation(), kPi / 2, 1e-15);
}

TEST(GMat2Test, RectangleMapsCornersWithoutReordering) {
    GMat2 mirror(-1, 0, 0, 1, 0, 0);
    GRect out;
    // Mirroring takes the right side from 20 to -20 while left stays 0, so left ends up greater
    // than right. Callers that need ordered sides must normalise the result.
    mirror.Transform(GRect(0, 10, 20, 0), out);
    EXPECT_EQ(out, GRect(0, 10, -20, 0));
}

TEST(GMat3Test, WidenedFromTwoDimensionalMatrix) {
    GMat2 a(1, 2, 3, 4, 5, 6);
    GMat3 m(a);
    // Points are row vectors, so the translation goes into the fourth row. The z row and column
    // stay those of the identity.
    const double rows[4][4] = {{1, 2, 0, 0}, {3, 4, 0, 0}, {0, 0, 1, 0}, {5, 6, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.m[r][c], rows[r][c]);
    GPoint2 p = Map(a, 1.5, -2), q;
    GPoint2 in(1.5, -2);
    m.Transform(&in, &q, 1);
    EXPECT_EQ(p, q);
}

TEST(GMat3Test, PerspectiveDividesByDepth) {
    GMat3 m = Identity3();
    m.SetPerspective(10);
    // At a depth equal to the distance set, x and y come out unchanged.
    GPoint3 far = Map(m, 1, 1, 10);
    EXPECT_DOUBLE_EQ(far.x, 1);
    EXPECT_DOUBLE_EQ(far.y, 1);
    // On the eye plane w is 0 and counts as DBL_MIN: a zero numerator stays 0.
    GPoint3 eye = Map(m, 0, 0, 0);
    EXPECT_EQ(eye.x, 0);
    EXPECT_EQ(eye.y, 0);
    // 1e-300 divided by DBL_MIN, about 2.2e-308, is some 4.5e7: large but finite.
    GPoint3 huge = Map(m, 1e-300, 0, 0);
    EXPECT_GT(huge.x, 1e7);
}

TEST(GMat3Test, RotationsAndView) {
    GMat3 m = Identity3();
    GMat3 before = m;
    m.RotateX(0);
    m.RotateY(0);
    m.RotateZ(0);
    EXPECT_TRUE(SameBits(m, before));

    GMat3 z = Identity3(), axis = Identity3();
    // Both matrices start with a translation, so the comparison also shows that the rotations turn
    // the translation row. The axis has length 2, so Rotate must not depend on it being a unit
    // vector.
    z.PostTranslate(1, 2, 3);
    axis.PostTranslate(1, 2, 3);
    z.RotateZ(0.7);
    ASSERT_TRUE(axis.Rotate(0.7, GVec3(0, 0, 2)));
    ExpectNear(z, axis, 1e-15);
    EXPECT_FALSE(axis.Rotate(0.7, GVec3(0, 0, 0)));

    GMat3 rz = Identity3();
    // Positive quarter turns go round the axes in order: RotateZ takes x to y, RotateX takes y to
    // z and RotateY takes z to x.
    rz.RotateZ(kPi / 2);
    GPoint3 p = Map(rz, 1, 0, 0);
    EXPECT_NEAR(p.x, 0, 1e-15);
    EXPECT_NEAR(p.y, 1, 1e-15) << "turns like GMat2::PostRotate";
    GMat3 rx = Identity3();
    rx.RotateX(kPi / 2);
    EXPECT_NEAR(Map(rx, 0, 1, 0).z, 1, 1e-15);
    GMat3 ry = Identity3();
    ry.RotateY(kPi / 2);
    EXPECT_NEAR(Map(ry, 0, 0, 1).x, 1, 1e-15);

    double az = 0.3, el = 0.4, d = 7;
    GMat3 view = Identity3();
    view.SetView(az, el, d);
    GPoint3 v = Map(view, 1, 2, 3);
    // The origin maps to (0, 0, d). With a second angle of 0 the depth is d - z, so that angle is
    // measured from the z axis, not from the xy plane.
    double sa = std::sin(az), ca = std::cos(az), se = std::sin(el), ce = std::cos(el);
    EXPECT_NEAR(v.x, -1 * sa + 2 * ca, 1e-14);
    EXPECT_NEAR(v.y, -(1 * ca + 2 * sa) * ce + 3 * se, 1e-14);
    EXPECT_NEAR(v.z, -(1 * ca + 2 * sa) * se - 3 * ce + d, 1e-14);
}

TEST(GMat3Test, AffineInverse) {
    GMat3 m = Identity3();
    // Unequal scales followed by rotations give rows that are not orthogonal, so transposing the
    // 3x3 part would not invert it.
    m.PostScale(2, 3, 4);
    m.RotateX(0.3);
    m.RotateZ(-1.1);
    m.PostTranslate(5, -6, 7);
    GMat3 inverse;
    ASSERT_TRUE(m.Inverse(inverse));
    ExpectNear(m * inverse, Identity3(), 1e-14);

    GMat3 flat = Identity3();
    // Flattening z to 0 loses a dimension, so no inverse exists and the matrix must stay as it
    // was.
    flat.PostScale(1, 1, 0);
    GMat3 copy = flat;
    EXPECT_FALSE(flat.Inverse());
    EXPECT_TRUE(SameBits(flat, copy));
}

TEST(GMat3Test, IntegerOutputsRoundAndClamp) {
    GMat3 m = Identity3();
    // 5000 * 1e6 is 5e9, beyond the 32-bit range, so x clamps while y passes through unchanged.
    m.PostScale(1e6, 1, 1);
    const tagPOINT in[2] = {{5000, -3}, {-5000, 7}};
    tagPOINT out[2];
    m.Transform(in, out, 2);
    EXPECT_EQ(out[0].x, INT32_MAX);
    EXPECT_EQ(out[0].y, -3);
    EXPECT_EQ(out[1].x, INT32_MIN);
    GMat3 half = Identity3();
    half.PostScale(0.5, 0.5, 1);
    const GPoint3 p3[1] = {{5, -5, 9}};
    // Halving 5 and -5 gives 2.5 and -2.5, which round away from zero to 3 and -3. The output
    // point has no z, so the 9 is dropped.
    half.Transform(p3, out, 1);
    EXPECT_EQ(out[0].x, 3);
    EXPECT_EQ(out[0].y, -3);
}
