// Value types, matrices, the point-sequence utilities and the rectangle clipper.
#include <shapemath/Geometry.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Raise.h"
#include "Rounding.h"

namespace hvs {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// Splits a sum of products into its positive and negative parts, so that a
// determinant can be judged against the size of its terms (a relative test).
struct SignedSum {
    // Sum of the terms above zero; its partner below holds the rest and is never above zero, so
    // positive minus negative is the sum of the magnitudes.
    double positive = 0.0;
    double negative = 0.0;
    void Add(double term) {
        if (term > 0)
            positive += term;
        else
            negative += term;
    }
    // Compares the determinant with the size of its terms, not with a fixed limit, so a uniformly
    // tiny matrix still counts as regular. Terms 1 and -1.00000001 have a spread of about 2 and a
    // limit near 2.4e-7; their sum of 1e-8 is below it, so they are singular.
    bool Singular() const {
        double spread = positive - negative;
        return spread < DBL_MIN || spread * FLT_EPSILON > std::fabs(positive + negative);
    }
    double Value() const { return positive + negative; }
};

// The homogeneous divisor of a 4x4 transform; a vanishing w counts as +DBL_MIN.
double SafeW(double w) {
    return std::fabs(w) >= DBL_MIN ? w : DBL_MIN;
}

} // namespace

// ---------------------------------------------------------------------------
// GVec3

double GVec3::Length() const {
    return std::sqrt(LengthSquared());
}

// A vector too short to give a direction, or one whose length is not a number, is left unchanged
// and reported as false.
bool GVec3::Normalize() {
    double length = Length();
    if (!(length > FLT_MIN))
        return false;
    x /= length;
    y /= length;
    z /= length;
    return true;
}

// Unsigned angle from 0 to pi; a vector without usable length gives 0.
double GVec3::AngleBetween(const GVec3& v) const {
    double g = Length() * v.Length();
    if (!(g > DBL_MIN))
        return 0.0;
    // Rounding can push the quotient for parallel vectors just past 1, where acos would return
    // NaN.
    double cosine = std::clamp(Dot(v) / g, -1.0, 1.0);
    return std::acos(cosine);
}

// ---------------------------------------------------------------------------
// GRect

void GRect::SetBogus() {
    // The edges are inverted to the extremes, so the first point or rectangle taken in replaces
    // all four and ContainsPoint holds for no ordinary point.
    Set(DBL_MAX, -DBL_MAX, -DBL_MAX, DBL_MAX);
}

bool GRect::IsBogus() const {
    return left == DBL_MAX && top == -DBL_MAX && right == -DBL_MAX && bottom == DBL_MAX;
}

// Puts the edges in the y-up order, bottom not above top, which ContainsPoint and the accumulating
// methods expect.
void GRect::Normalize() {
    if (left > right)
        std::swap(left, right);
    if (bottom > top)
        std::swap(bottom, top);
}

// The opposite vertical order, top not above bottom, for coordinates that grow downwards.
// ContainsPoint rejects every point of such a rectangle if it has any height.
void GRect::NormalizeYDown() {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

// The "does not hold" forms make a failed comparison (a NaN edge) take the point.
void GRect::AccumulatePoint(const tagGPOINT& p) {
    if (!(p.x >= left))
        left = p.x;
    // Not an else branch: the first point put into a bogus rectangle has to set both sides.
    if (p.x > right)
        right = p.x;
    if (!(p.y >= bottom))
        bottom = p.y;
    if (p.y > top)
        top = p.y;
}

void GRect::BoundPoints(const tagGPOINT* points, int count) {
    SetBogus();
    for (int i = 0; i < count; ++i)
        AccumulatePoint(points[i]);
}

// The edges belong to the rectangle. A coordinate that is not a number fails the comparisons and
// counts as outside.
bool GRect::ContainsPoint(const tagGPOINT& p) const {
    return left <= p.x && p.x <= right && bottom <= p.y && p.y <= top;
}

void GRect::Union(const tagGRECT& r) {
    if (!(r.left >= left))
        left = r.left;
    if (r.right > right)
        right = r.right;
    if (!(r.bottom >= bottom))
        bottom = r.bottom;
    if (r.top > top)
        top = r.top;
}

// Disjoint rectangles leave inverted edges: 0..1 cut with 2..3 gives left 2 and right 1. No
// separate signal is returned, so a caller has to compare the edges.
void GRect::Intersect(const tagGRECT& r) {
    if (r.left > left)
        left = r.left;
    if (!(r.right >= right))
        right = r.right;
    if (r.bottom > bottom)
        bottom = r.bottom;
    if (!(r.top >= top))
        top = r.top;
}

// Negative amounts shrink the rectangle and can cross its edges: width 4 with dx = -3 leaves left
// 2 beyond right.
void GRect::Inflate(double dx, double dy) {
    left -= dx;
    right += dx;
    bottom -= dy;
    top += dy;
}

void GRect::Offset(double dx, double dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}

// The corners run clockwise from the top left when y points up.
void GRect::GetCorners(GPoint2 corners[4]) const {
    corners[0].Set(left, top);
    corners[1].Set(right, top);
    corners[2].Set(right, bottom);
    corners[3].Set(left, bottom);
}

// ---------------------------------------------------------------------------
// GRect3

void GRect3::SetBogus() {
    // Inverted extremes as in GRect, so a Union with an empty box changes nothing.
    x1 = y1 = z1 = DBL_MAX;
    x2 = y2 = z2 = -DBL_MAX;
}

void GRect3::AccumulatePoint(GPoint3 p) {
    if (!(p.x >= x1))
        x1 = p.x;
    if (p.x > x2)
        x2 = p.x;
    if (!(p.y >= y1))
        y1 = p.y;
    if (p.y > y2)
        y2 = p.y;
    if (!(p.z >= z1))
        z1 = p.z;
    if (p.z > z2)
        z2 = p.z;
}

void GRect3::Union(const GRect3& r) {
    x1 = std::min(x1, r.x1);
    y1 = std::min(y1, r.y1);
    z1 = std::min(z1, r.z1);
    x2 = std::max(x2, r.x2);
    y2 = std::max(y2, r.y2);
    z2 = std::max(z2, r.z2);
}

bool GRect3::ContainsPoint(GPoint3 p) const {
    return x1 <= p.x && p.x <= x2 && y1 <= p.y && p.y <= y2 && z1 <= p.z && p.z <= z2;
}

void GRect3::BoundPoints(GPoint3* points, int count) {
    SetBogus();
    for (int i = 0; i < count; ++i)
        AccumulatePoint(points[i]);
}

// Corners 0 to 3 lie at z1 and 4 to 7 at z2 in the same x and y order, so corners k and k + 4 are
// the ends of one edge along z.
void GRect3::GetCorners(GPoint3 corners[8]) const {
    const double zs[2] = {z1, z2};
    for (int k = 0; k < 2; ++k) {
        corners[4 * k + 0].Set(x1, y1, zs[k]);
        corners[4 * k + 1].Set(x1, y2, zs[k]);
        corners[4 * k + 2].Set(x2, y2, zs[k]);
        corners[4 * k + 3].Set(x2, y1, zs[k]);
    }
}

// ---------------------------------------------------------------------------
// GMat2

bool GMat2::IsIdentity() const {
    // The comparison is exact; a matrix turned forth and back may miss it through rounding.
    return m11 == 1.0 && m22 == 1.0 && m12 == 0.0 && m21 == 0.0 && dx == 0.0 && dy == 0.0;
}

// Points are row vectors, x' = m11 x + m21 y + dx, and a Pre operation acts before the matrix. The
// offset therefore passes through the linear part: with a scale of 2, a shift by 3 adds 6 to dx,
// where PostTranslate adds 3.
void GMat2::PreTranslate(double tx, double ty) {
    dx += tx * m11 + ty * m21;
    dy += tx * m12 + ty * m22;
}

void GMat2::PostTranslate(double tx, double ty) {
    dx += tx;
    dy += ty;
}

// Scales the input axes, so the translation stays as it is.
void GMat2::PreScale(double sx, double sy) {
    m11 *= sx;
    m12 *= sx;
    m21 *= sy;
    m22 *= sy;
}

// Scales the output, so the translation is scaled too.
void GMat2::PostScale(double sx, double sy) {
    m11 *= sx;
    m21 *= sx;
    dx *= sx;
    m12 *= sy;
    m22 *= sy;
    dy *= sy;
}

void GMat2::PreRotate(double angle) {
    if (angle == 0)
        return;
    double c = std::cos(angle), s = std::sin(angle);
    // All four products are formed before any element is stored, because each old element is used
    // twice.
    double a11 = c * m11 + s * m21, a12 = c * m12 + s * m22;
    double a21 = -s * m11 + c * m21, a22 = -s * m12 + c * m22;
    m11 = a11;
    m12 = a12;
    m21 = a21;
    m22 = a22;
}

void GMat2::PostRotate(double angle) {
    if (angle == 0)
        return;
    double c = std::cos(angle), s = std::sin(angle);
    // Turns one row as a vector, carrying (1, 0) to (cos, sin). The new a waits in na because b
    // still needs the old one.
    auto turn = [c, s](double& a, double& b) {
        double na = a * c - b * s;
        b = a * s + b * c;
        a = na;
    };
    turn(m11, m12);
    turn(m21, m22);
    turn(dx, dy);
}

// The product applies this matrix first and b second, so b's linear part also acts on this
// translation.
GMat2 GMat2::operator*(const GMat2& b) const {
    return GMat2(m11 * b.m11 + m12 * b.m21, m11 * b.m12 + m12 * b.m22, m21 * b.m11 + m22 * b.m21,
                 m21 * b.m12 + m22 * b.m22, dx * b.m11 + dy * b.m21 + b.dx, dx * b.m12 + dy * b.m22 + b.dy);
}

// The argument acts before the present transform; PostMultiply makes it act after.
void GMat2::PreMultiply(const GMat2& a) {
    *this = a * *this;
}

void GMat2::PostMultiply(const GMat2& a) {
    *this = *this * a;
}

bool GMat2::operator==(const GMat2& a) const {
    return m11 == a.m11 && m12 == a.m12 && m21 == a.m21 && m22 == a.m22 && dx == a.dx && dy == a.dy;
}

void GMat2::Transform(const GPoint2* in, GPoint2* out, unsigned count) const {
    for (unsigned i = 0; i < count; ++i) {
        // Both coordinates are read before out is written, so in and out may be the same array.
        double x = in[i].x, y = in[i].y;
        out[i].Set(m11 * x + m21 * y + dx, m12 * x + m22 * y + dy);
    }
}

void GMat2::Transform(const GPoint2* in, tagPOINT* out, unsigned count) const {
    for (unsigned i = 0; i < count; ++i) {
        double x = in[i].x, y = in[i].y;
        out[i].x = GRoundToInt(m11 * x + m21 * y + dx);
        out[i].y = GRoundToInt(m12 * x + m22 * y + dy);
    }
}

// Carries two opposite corners only, which suits matrices that keep the sides parallel to the
// axes. A negative scale swaps edges, so the result may need normalizing. In and out may be the
// same rectangle.
void GMat2::Transform(const GRect& in, GRect& out) const {
    GPoint2 corners[2] = {in.TopLeft(), in.BottomRight()};
    Transform(corners, corners, 2);
    out.Set(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
}

// Returns false and leaves out untouched when the matrix is singular. Inverting into the matrix
// itself is refused; the overload without an argument goes through a temporary.
bool GMat2::Inverse(GMat2& out) const {
    if (&out == this)
        HVS_RAISE_INCONSISTENCY();
    SignedSum det;
    det.Add(m11 * m22);
    det.Add(-(m12 * m21));
    if (det.Singular())
        return false;
    double d = 1.0 / det.Value();
    // The translation is the negated old one carried through the inverted linear part. For a scale
    // of 2 with dx = 6 the determinant is 4, the new m11 is 0.5 and the new dx is 0.25 * (0 - 12)
    // = -3.
    out.Set(m22 * d, -m12 * d, -m21 * d, m11 * d, d * (m21 * dy - m22 * dx), -d * (m11 * dy - m12 * dx));
    return true;
}

bool GMat2::Inverse() {
    GMat2 inverse;
    if (!Inverse(inverse))
        return false;
    *this = inverse;
    return true;
}

// Angle of the image of the x axis. The limit is absolute, so a matrix that shrinks that axis
// below 1e-5 reports 0.
double GMat2::GetRotation() const {
    if (std::fabs(m11) > 1e-5 || std::fabs(m12) > 1e-5)
        return std::atan2(m12, m11);
    return 0.0;
}

// Splits the matrix into the parts Compose takes; null outputs are skipped. The first row gives
// the x scale and the rotation; the second row splits into a part g along the first and a rest
// whose length is the y scale. Rows (2, 0) and (3, 3) give scales 2 and 3, g = 3 and shear 1. Both
// scales come out positive, so Compose restores matrices with a positive determinant.
bool GMat2::Decompose(GPoint2* translation, GPoint2* scale, double* rotation, double* shear) const {
    // A zero first row also makes this determinant zero, so the divisions by sx below are never
    // reached with sx = 0.
    if (m22 * m11 - m21 * m12 == 0)
        return false;
    double sx = std::hypot(m11, m12);
    double c = m11 / sx, s = m12 / sx;
    double g = m21 * c + m22 * s;
    double sy = std::hypot(m21 - g * c, m22 - g * s);
    if (translation)
        translation->Set(dx, dy);
    if (scale)
        scale->Set(sx, sy);
    if (shear)
        *shear = g / sy;
    if (rotation)
        *rotation = std::atan2(s, c);
    return true;
}

// The order scale, shear, rotate, translate is what Decompose assumes; another order would give
// the same four values a different meaning.
void GMat2::Compose(const GPoint2& translation, const GPoint2& scale, double rotation, double shear) {
    SetIdentity();
    PostScale(scale.x, scale.y);
    PostMultiply(GMat2(1, 0, shear, 1, 0, 0));
    PostRotate(rotation);
    PostTranslate(translation.x, translation.y);
}

// ---------------------------------------------------------------------------
// GMat3

GMat3::GMat3(const GMat2& a) {
    // The 2-D translation moves to the last row, where row vectors pick it up, and z passes
    // through unchanged.
    const double rows[4][4] = {{a.m11, a.m12, 0, 0}, {a.m21, a.m22, 0, 0}, {0, 0, 1, 0}, {a.dx, a.dy, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = rows[r][c];
}

void GMat3::SetIdentity() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0 : 0.0;
}

bool GMat3::IsIdentity() const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != (r == c ? 1.0 : 0.0))
                return false;
    return true;
}

// The offset passes through the first three rows. The last column is included so that a
// perspective matrix also gets its w right.
void GMat3::PreTranslate(double tx, double ty, double tz) {
    for (int c = 0; c < 4; ++c)
        m[3][c] += tx * m[0][c] + ty * m[1][c] + tz * m[2][c];
}

void GMat3::PostTranslate(double tx, double ty, double tz) {
    // The offset is weighted by the w column, because Apply divides by w later; after the division
    // it is exactly the shift asked for.
    for (auto& row : m) {
        row[0] += tx * row[3];
        row[1] += ty * row[3];
        row[2] += tz * row[3];
    }
}

// Scales the rows fed by x, y and z; the translation row stays as it is.
void GMat3::PreScale(double sx, double sy, double sz) {
    const double s[3] = {sx, sy, sz};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] *= s[r];
}

// Scales the output columns, translation included; the w column is left out, since scaling it
// would cancel the effect.
void GMat3::PostScale(double sx, double sy, double sz) {
    for (auto& row : m) {
        row[0] *= sx;
        row[1] *= sy;
        row[2] *= sz;
    }
}

// Acts after the present transform and turns y towards z. RotateY turns z towards x, and RotateZ
// turns x towards y.
void GMat3::RotateX(double angle) {
    if (angle == 0)
        return;
    double c = std::cos(angle), s = std::sin(angle);
    for (auto& row : m) {
        double m1 = row[1], m2 = row[2];
        row[1] = m1 * c - m2 * s;
        row[2] = m1 * s + m2 * c;
    }
}

void GMat3::RotateY(double angle) {
    if (angle == 0)
        return;
    double c = std::cos(angle), s = std::sin(angle);
    for (auto& row : m) {
        double m0 = row[0], m2 = row[2];
        row[0] = m0 * c + m2 * s;
        row[2] = m2 * c - m0 * s;
    }
}

void GMat3::RotateZ(double angle) {
    if (angle == 0)
        return;
    double c = std::cos(angle), s = std::sin(angle);
    for (auto& row : m) {
        double m0 = row[0], m1 = row[1];
        row[0] = m0 * c - m1 * s;
        row[1] = m0 * s + m1 * c;
    }
}

// Turns about any axis through the origin, after the present transform; for the z axis it builds
// the same matrix as RotateZ. An axis too short to normalize returns false and changes nothing.
bool GMat3::Rotate(double angle, const GVec3& axis) {
    GVec3 u = axis;
    if (!u.Normalize())
        return false;
    double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    double x = u.x, y = u.y, z = u.z;
    tagGMAT3 r = {{{c + k * x * x, k * x * y + s * z, k * x * z - s * y, 0},
                   {k * x * y - s * z, c + k * y * y, k * y * z + s * x, 0},
                   {k * x * z + s * y, k * y * z - s * x, c + k * z * z, 0},
                   {0, 0, 0, 1}}};
    PostMultiply(GMat3(r));
    return true;
}

// The view is put in front of the present transform, not in place of it. Elevation is measured
// from the positive z axis, and the resulting z is the depth from the eye: azimuth 0, elevation
// pi/2 and distance 10 take (1, 0, 0) to depth 9.
void GMat3::SetView(double azimuth, double elevation, double distance) {
    double sa = std::sin(azimuth), ca = std::cos(azimuth);
    double se = std::sin(elevation), ce = std::cos(elevation);
    tagGMAT3 v = {
        {{-sa, -ca * ce, -ca * se, 0}, {ca, -sa * ce, -sa * se, 0}, {0, se, -ce, 0}, {0, 0, distance, 1}}};
    PreMultiply(GMat3(v));
}

// Makes w = z / distance, so dividing by it shrinks x and y with depth: with distance 10, x = 4 at
// z = 20 has w = 2 and becomes 2. Distance must not be zero. Both this and SetView go in front of
// the matrix, so for the view to act first, SetView has to be called after this.
void GMat3::SetPerspective(double distance) {
    GMat3 p;
    p.SetIdentity();
    p.m[2][3] = 1.0 / distance;
    p.m[3][3] = 0.0;
    PreMultiply(p);
}

GMat3 GMat3::operator*(const GMat3& b) const {
    // The product is built in a separate matrix, so PreMultiply and PostMultiply can use *this as
    // an operand and assign the result to it.
    GMat3 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[row][k] * b.m[k][col];
            r.m[row][col] = sum;
        }
    return r;
}

void GMat3::PreMultiply(const GMat3& a) {
    *this = a * *this;
}

void GMat3::PostMultiply(const GMat3& a) {
    *this = *this * a;
}

bool GMat3::operator==(const GMat3& a) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != a.m[r][c])
                return false;
    return true;
}

namespace {

// One point through a 4x4 transform, divided by its w.
GPoint3 Apply(const tagGMAT3& t, double x, double y, double z) {
    const auto& m = t.m;
    // A point with w = 0 has no finite image; SafeW turns the division by zero into a very large
    // coordinate.
    double w = SafeW(x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3]);
    return GPoint3((x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0]) / w,
                   (x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1]) / w,
                   (x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2]) / w);
}

// The Store overloads pick the output form by type; the forms with two coordinates drop z.
void Store(const GPoint3& p, tagPOINT& out) {
    out.x = GRoundToInt(p.x);
    out.y = GRoundToInt(p.y);
}
void Store(const GPoint3& p, GPoint2& out) {
    out.Set(p.x, p.y);
}
void Store(const GPoint3& p, GPoint3& out) {
    out = p;
}

// Inputs with two coordinates lie in the plane z = 0.
double ZOf(const tagPOINT&) {
    return 0.0;
}
double ZOf(const GPoint2&) {
    return 0.0;
}
double ZOf(const GPoint3& p) {
    return p.z;
}

// Apply finishes a point before Store writes it, so in and out may be the same array.
template <class In, class Out> void TransformAll(const tagGMAT3& m, const In* in, Out* out, int count) {
    for (int i = 0; i < count; ++i)
        Store(Apply(m, in[i].x, in[i].y, ZOf(in[i])), out[i]);
}

} // namespace

void GMat3::Transform(const tagPOINT* in, tagPOINT* out, int count) const {
    TransformAll(*this, in, out, count);
}
void GMat3::Transform(const tagPOINT* in, GPoint2* out, int count) const {
    TransformAll(*this, in, out, count);
}
void GMat3::Transform(const GPoint2* in, tagPOINT* out, int count) const {
    TransformAll(*this, in, out, count);
}
void GMat3::Transform(const GPoint2* in, GPoint2* out, int count) const {
    TransformAll(*this, in, out, count);
}
void GMat3::Transform(const GPoint3* in, GPoint2* out, int count) const {
    TransformAll(*this, in, out, count);
}
void GMat3::Transform(const GPoint3* in, GPoint3* out, int count) const {
    TransformAll(*this, in, out, count);
}
void GMat3::Transform(const GPoint3* in, tagPOINT* out, int count) const {
    TransformAll(*this, in, out, count);
}

// Inverts affine matrices: the last column is not read and is taken to be 0, 0, 0, 1, which a
// matrix from SetPerspective does not meet. A singular 3x3 part returns false with out untouched,
// and out must not be this matrix.
bool GMat3::Inverse(GMat3& out) const {
    if (&out == this)
        HVS_RAISE_INCONSISTENCY();
    const auto& a = m;
    SignedSum det;
    // The six products go in one by one, because the singularity test needs the size of each and
    // not just their sum.
    det.Add(a[0][0] * a[1][1] * a[2][2]);
    det.Add(a[0][1] * a[1][2] * a[2][0]);
    det.Add(a[0][2] * a[1][0] * a[2][1]);
    det.Add(-a[0][2] * a[1][1] * a[2][0]);
    det.Add(-a[0][1] * a[1][0] * a[2][2]);
    det.Add(-a[0][0] * a[1][2] * a[2][1]);
    if (det.Singular())
        return false;
    double d = 1.0 / det.Value();
    auto& o = out.m;
    o[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * d;
    o[0][1] = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]) * d;
    o[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * d;
    o[1][0] = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]) * d;
    o[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * d;
    o[1][2] = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]) * d;
    o[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * d;
    o[2][1] = -(a[0][0] * a[2][1] - a[0][1] * a[2][0]) * d;
    o[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * d;
    for (int r = 0; r < 3; ++r)
        o[r][3] = 0.0;
    o[3][3] = 1.0;
    // Has to follow the 3x3 part, since it carries the negated translation through the elements
    // just written.
    for (int c = 0; c < 3; ++c)
        o[3][c] = -(a[3][0] * o[0][c] + a[3][1] * o[1][c] + a[3][2] * o[2][c]);
    return true;
}

bool GMat3::Inverse() {
    GMat3 inverse;
    // The temporary keeps the matrix as it was when it cannot be inverted.
    if (!Inverse(inverse))
        return false;
    *this = inverse;
    return true;
}

// ---------------------------------------------------------------------------
// Segments

GLine2::~GLine2() = default;
GLine3::~GLine3() = default;

// ---------------------------------------------------------------------------
// Point-sequence utilities

bool GAreCollinear(const GPoint2& a, const GPoint2& b, const GPoint2& c) {
    // Compares the triangle's area with its longest side, so the order of the points does not
    // matter: c may also lie between a and b. For (0,0), (1,0), (2,0) the area 0 is below 2 *
    // DBL_EPSILON and the test holds. Three equal points fail it, as 0 is not greater than 0.
    double longest = std::max({std::hypot(a.x - b.x, a.y - b.y), std::hypot(a.x - c.x, a.y - c.y),
                               std::hypot(b.x - c.x, b.y - c.y)});
    double area = std::fabs(a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y)) / 2;
    return longest * DBL_EPSILON > area;
}

namespace {

// Odd or even strip vertices fill the outline from the front, the others from the back.
void TriStripToOutline(const tagGPOINT* strip, unsigned count, tagGPOINT* outline, unsigned frontParity) {
    // The two cursors meet when the strip is used up, so each slot is filled once. Four vertices
    // with frontParity 1 give the order 1, 3, 2, 0. The outline needs room for count points and
    // must not overlap the strip.
    unsigned front = 0, back = count;
    for (unsigned i = 0; i < count; ++i) {
        if (i % 2 == frontParity)
            outline[front++] = strip[i];
        else
            outline[--back] = strip[i];
    }
}

// The bearing of a step, x difference first.
double Bearing(double dx, double dy) {
    // Zero points along positive y and the angle grows towards positive x; callers use just the
    // differences between bearings.
    return std::atan2(dx, dy);
}

} // namespace

// The turning direction holds with y up for a strip such as (0,0), (0,1), (1,0), (1,1), which
// comes out as (0,1), (1,1), (1,0), (0,0).
void GTriStripToCWPolygon(const tagGPOINT* strip, unsigned count, tagGPOINT* outline) {
    TriStripToOutline(strip, count, outline, 1);
}

void GTriStripToCCWPolygon(const tagGPOINT* strip, unsigned count, tagGPOINT* outline) {
    TriStripToOutline(strip, count, outline, 0);
}

// Keeps both ends and each vertex where the direction turns by more than maxAngle in radians. A
// step is compared with the one just before it, not with the last one kept, so a long arc made of
// small turns thins to its ends. Results are appended to kept, and fewer than five points are
// copied as they are.
void GThinByAngularDeviation(const tagGPOINT* points, unsigned count, double maxAngle,
                             std::vector<tagGPOINT>& kept) {
    if (count < 5) {
        HVS_GROW(kept.insert(kept.end(), points, points + count));
        return;
    }
    HVS_GROW(kept.push_back(points[0]));
    double running = Bearing(points[1].x - points[0].x, points[1].y - points[0].y);
    for (unsigned i = 1; i + 1 < count; ++i) {
        double dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
        // A repeated point has no direction, so it takes over the previous bearing and counts as
        // no turn.
        double bearing = (dx == 0 && dy == 0) ? running : Bearing(dx, dy);
        double deviation = std::fabs(bearing - running);
        // Bearings jump at plus and minus pi: 3.1 and -3.1 differ by 6.2, but the real turn is
        // about 0.083.
        if (deviation > kPi)
            deviation = kTwoPi - deviation;
        if (deviation > maxAngle)
            HVS_GROW(kept.push_back(points[i]));
        running = bearing;
    }
    HVS_GROW(kept.push_back(points[count - 1]));
}

// Keeps both ends and the vertices where x or y reverses: in a longer line, the (1,1) between
// (0,0) and (2,0) stays because y turns from rising to falling. Appends to kept.
void GThinToMinimalDetail(const tagGPOINT* points, unsigned count, std::vector<tagGPOINT>& kept) {
    if (count < 5) {
        HVS_GROW(kept.insert(kept.end(), points, points + count));
        return;
    }
    HVS_GROW(kept.push_back(points[0]));
    double pdx = points[1].x - points[0].x, pdy = points[1].y - points[0].y;
    for (unsigned i = 1; i + 1 < count; ++i) {
        double dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
        // A step parallel to an axis does not keep the vertex it starts from, but it still becomes
        // the previous step for the next test.
        if (dx != 0 && dy != 0 && (dx * pdx < 0 || dy * pdy < 0))
            HVS_GROW(kept.push_back(points[i]));
        pdx = dx;
        pdy = dy;
    }
    HVS_GROW(kept.push_back(points[count - 1]));
}

void GEllipseRayIsect(const GPoint2& centre, const GPoint2& radii, const GPoint2& through,
                      tagGPOINT& result) {
    double dx = through.x - centre.x, dy = through.y - centre.y;
    double a = radii.x * radii.x, b = radii.y * radii.y;
    double f = a * dy * dy + b * dx * dx;
    // f = 0 (the through point is the centre, or the ray runs along a collapsed
    // axis) has no meeting point; the centre stands for it.
    if (f > 0 && a * b >= f * 4.930380657631324e-32) {
        // k scales the vector from the centre to the through point onto the ellipse. It is
        // positive, so the result lies on that point's side: radii 4 and 2 with through (8, 0)
        // give f = 256, k = 0.5 and the point (4, 0).
        double k = std::sqrt(a * b / f);
        result.x = centre.x + k * dx;
        result.y = centre.y + k * dy;
    } else {
        result.x = centre.x;
        result.y = centre.y;
    }
}

// Joins lines greedily in input order. Each line is tried against both ends of the current chain
// only, so one that would fit a chain already written starts a new one. The results are appended
// to points, with one vertex count per chain.
void GLineArrayToPolyPolyline(const std::vector<GLine2>& lines, std::vector<GPoint2>& points,
                              std::vector<unsigned int>& counts) {
    std::vector<GPoint2> chain;
    // The chain is not cleared here, because the assignment after each flush inside the loop
    // replaces it.
    auto flush = [&] {
        HVS_GROW(points.insert(points.end(), chain.begin(), chain.end()));
        HVS_GROW(counts.push_back(static_cast<unsigned>(chain.size())));
    };
    for (const GLine2& line : lines) {
        const GPoint2& b = line.begin;
        const GPoint2& e = line.end;
        if (chain.empty()) {
            HVS_GROW(chain.assign({b, e}));
        } else if (chain.back() == b) {
            HVS_GROW(chain.push_back(e));
        } else if (chain.back() == e) {
            HVS_GROW(chain.push_back(b));
        } else if (chain.front() == e) {
            // A line that meets the front is joined by reversing the chain, so growth happens at
            // the back: A-B followed by A-C becomes B, A, C.
            std::reverse(chain.begin(), chain.end());
            HVS_GROW(chain.push_back(b));
        } else if (chain.front() == b) {
            std::reverse(chain.begin(), chain.end());
            HVS_GROW(chain.push_back(e));
        } else {
            flush();
            HVS_GROW(chain.assign({b, e}));
        }
    }
    // Writes the chain still open after the last line. With no lines at all it adds a single count
    // of 0.
    flush();
}

void GPolylineArrayToPolyPolyline(const std::vector<GPolyline>& polylines, std::vector<GPoint2>& points,
                                  std::vector<unsigned int>& counts) {
    for (const GPolyline& line : polylines) {
        unsigned n = line.GetNumVertices();
        for (unsigned i = 0; i < n; ++i)
            HVS_GROW(points.push_back(line[static_cast<int>(i)]));
        // An empty polyline still adds its count of 0, so counts keeps one entry per polyline.
        HVS_GROW(counts.push_back(n));
    }
}

// ---------------------------------------------------------------------------
// GClipRect: a Sutherland-Hodgman pipeline of four edge stages, each handing the
// vertices it keeps straight to the next one.

GClipRect::GClipRect(const tagGRECT& r) : rect(r), firstStage(nullptr) {
    Construct(r);
}

GClipRect::GClipRect(const tagRECT& r) : rect(GRect(r)), firstStage(nullptr) {
    Construct(rect);
}

// The stages are owned through a raw pointer, so a copy builds its own chain from the rectangle.
// Collected output is not taken over.
GClipRect::GClipRect(const GClipRect& other) : rect(other.rect), firstStage(nullptr) {
    Construct(other.rect);
}

GClipRect& GClipRect::operator=(const GClipRect& other) {
    if (this != &other) {
        // Construct overwrites firstStage without freeing it, so the old chain has to go first.
        FreeAll();
        Construct(other.rect);
    }
    return *this;
}

GClipRect::~GClipRect() {
    FreeAll();
}

// Expects left not above right and bottom not above top. With inverted edges the directions turn
// round, and the stages would keep the wrong side.
void GClipRect::Construct(const tagGRECT& r) {
    rect = r;
    firstStage = nullptr;
    const tagGPOINT lb{r.left, r.bottom}, rb{r.right, r.bottom}, rt{r.right, r.top}, lt{r.left, r.top};
    // Counter-clockwise edges; each new stage goes directly behind the first,
    // so the chain runs bottom, left, top, right.
    const tagGPOINT edges[4][2] = {{lb, rb}, {rb, rt}, {rt, lt}, {lt, lb}};
    try {
        firstStage = ConstructEdge(edges[0][0], edges[0][1]);
        for (int i = 1; i < 4; ++i) {
            tagCLIPEDGE* stage = ConstructEdge(edges[i][0], edges[i][1]);
            // Linked in at once, so that FreeAll reaches every finished stage if a later one
            // cannot be built.
            stage->next = firstStage->next;
            firstStage->next = stage;
        }
    } catch (...) {
        FreeAll();
        throw;
    }
}

// The memory comes from malloc and is released with free in FreeAll, so the two have to be changed
// together.
GClipRect::tagCLIPEDGE* GClipRect::ConstructEdge(tagGPOINT from, tagGPOINT to) {
    auto* stage = static_cast<tagCLIPEDGE*>(std::malloc(sizeof(tagCLIPEDGE)));
    if (stage == nullptr)
        HVS_RAISE_OUT_OF_MEMORY();
    *stage = tagCLIPEDGE{};
    stage->next = nullptr;
    stage->started = 0;
    stage->from = from;
    stage->to = to;
    double dx = to.x - from.x, dy = to.y - from.y;
    stage->delta[0] = dx;
    stage->delta[1] = dy;
    // The inside lies to the left of the edge's direction, so the sign of its one non-zero
    // difference names the side to keep: the bottom edge runs to the right and keeps what is above
    // it.
    if (dx == 0)
        stage->kind = dy > 0 ? CLIP_KEEP_LEFT_OF_X : CLIP_KEEP_RIGHT_OF_X;
    else if (dy != 0)
        stage->kind = CLIP_OBLIQUE;
    else
        stage->kind = dx > 0 ? CLIP_KEEP_ABOVE_Y : CLIP_KEEP_BELOW_Y;
    return stage;
}

void GClipRect::FreeAll() {
    while (firstStage != nullptr) {
        tagCLIPEDGE* next = firstStage->next;
        std::free(firstStage);
        firstStage = next;
    }
}

// A point on the edge counts as visible, so a polygon that only touches the edge is not cut there.
bool GClipRect::IsVisible(tagCLIPEDGE* stage, tagGPOINT p) {
    const tagGPOINT& f = stage->from;
    switch (stage->kind) {
    case CLIP_KEEP_RIGHT_OF_X:
        return p.x >= f.x;
    case CLIP_KEEP_LEFT_OF_X:
        return p.x <= f.x;
    case CLIP_KEEP_BELOW_Y:
        return p.y <= f.y;
    case CLIP_KEEP_ABOVE_Y:
        return p.y >= f.y;
    case CLIP_OBLIQUE:
        return (p.y - f.y) * stage->delta[0] - (p.x - f.x) * stage->delta[1] >= 0;
    default:
        HVS_RAISE_INCONSISTENCY();
    }
}

// Meets the line through p0 and p1 with the stage's edge, t being the position along that edge. It
// is called for points on different sides only, which keeps the divisor from being zero. For an
// edge from (0,0) with delta (10,0) and the points (2,-1) and (4,1), t is 6 / 20 = 0.3 and the
// crossing is (3,0).
void GClipRect::Clip(tagCLIPEDGE* stage, tagGPOINT p0, tagGPOINT p1, tagGPOINT* intersection) {
    double ex = p1.x - p0.x, ey = p1.y - p0.y;
    double dx = stage->delta[0], dy = stage->delta[1];
    const tagGPOINT& f = stage->from;
    double t = (ex * (f.y - p0.y) - ey * (f.x - p0.x)) / (ey * dx - ex * dy);
    intersection->x = f.x + t * dx;
    intersection->y = f.y + t * dy;
}

// Each vertex runs through all later stages before the next one is taken, so only the last stage
// collects points and no lists are kept between stages.
bool GClipRect::Output(tagCLIPEDGE* stage, tagGPOINT p) {
    if (stage->next != nullptr)
        return ClipVertex(stage->next, p);
    HVS_GROW(output.push_back(p));
    return true;
}

bool GClipRect::ClipVertex(tagCLIPEDGE* stage, tagGPOINT p) {
    bool visible = IsVisible(stage, p);
    // The first vertex has no edge leading to it yet; it is remembered with its side so that Close
    // can treat the edge from the last vertex back to it.
    if (!stage->started) {
        stage->started = 1;
        stage->first = p;
        stage->firstVisible = visible;
    } else if (visible != stage->previousVisible) {
        tagGPOINT crossing;
        Clip(stage, stage->previous, p, &crossing);
        Output(stage, crossing);
    }
    if (visible)
        Output(stage, p);
    stage->previous = p;
    stage->previousVisible = visible;
    return true;
}

bool GClipRect::Close(tagCLIPEDGE* stage) {
    // A stage that received no vertex has passed none on either, so the stages behind it need no
    // closing.
    if (!stage->started)
        return true;
    if (stage->previousVisible != stage->firstVisible) {
        tagGPOINT crossing;
        Clip(stage, stage->previous, stage->first, &crossing);
        Output(stage, crossing);
    }
    // Later stages close after this one has sent its last crossing, which may still be a vertex
    // for them.
    if (stage->next != nullptr)
        Close(stage->next);
    // Readies the stage for the next contour, which would otherwise be joined to this one.
    stage->started = 0;
    return true;
}

// Leaves the clipped contour in output, with the first point repeated at the end, or empty when
// nothing remains. A contour cut into several parts stays one outline, its parts joined along the
// rectangle's edges.
void GClipRect::ClipPolygon(const tagGPOINT* points, unsigned count) {
    output.clear();
    if (count == 0 || firstStage == nullptr)
        return;
    // Close supplies the edge back to the start, so a repeated end point is left out. A single
    // point equals itself and is dropped altogether.
    if (points[0].x == points[count - 1].x && points[0].y == points[count - 1].y)
        --count;
    for (unsigned i = 0; i < count; ++i)
        ClipVertex(firstStage, points[i]);
    Close(firstStage);
    if (!output.empty())
        HVS_GROW(output.push_back(output.front()));
}

void GClipRect::Clip(const GPolygon& in, GPolygon& out) {
    if (in.GetNumContours() == 0)
        return;
    std::vector<tagGPOINT> points;
    std::vector<unsigned> counts;
    in.GetPolyPolygon(points, counts, false);
    size_t start = 0;
    // Contours are clipped one at a time, as ClipPolygon clears output at its start; those left
    // with nothing add no contour to out.
    for (unsigned count : counts) {
        ClipPolygon(points.data() + start, count);
        start += count;
        if (!output.empty()) {
            unsigned n = static_cast<unsigned>(output.size());
            out.AddContours(output.data(), &n, 1);
        }
    }
}

namespace {

// One bit per side, so a common bit in two codes means both points lie beyond the same edge.
enum : int { kOutLeft = 1, kOutRight = 2, kOutBelow = 4, kOutAbove = 8 };

// Region code; a failed comparison (NaN) counts as outside left or below.
int RegionCode(const tagGPOINT& p, const tagGRECT& r) {
    int code = 0;
    if (!(p.x >= r.left))
        code |= kOutLeft;
    else if (p.x > r.right)
        code |= kOutRight;
    if (!(p.y >= r.bottom))
        code |= kOutBelow;
    else if (p.y > r.top)
        code |= kOutAbove;
    return code;
}

} // namespace

// Shortens the segment in place to its part inside the rectangle, moving one outside end at a time
// onto an edge. On false the ends may already have been moved and are not to be used.
bool GClipRect::ClipLine(tagGPOINT* p0, tagGPOINT* p1, const tagGRECT* r) {
    if (!std::isfinite(p0->x) || !std::isfinite(p0->y) || !std::isfinite(p1->x) || !std::isfinite(p1->y))
        return false;
    int c1 = RegionCode(*p1, *r);
    // Each move puts one coordinate on an edge, so four moves per end suffice;
    // the bound keeps rounding from cycling.
    for (int moves = 0; moves <= 8; ++moves) {
        int c0 = RegionCode(*p0, *r);
        if (c0 == 0 && c1 == 0)
            return true;
        // Both ends lie beyond the same edge, so no part of the segment can be inside.
        if (c0 & c1)
            return false;
        tagGPOINT* p = p0;
        tagGPOINT* o = p1;
        int code = c0;
        if (c0 == 0) {
            std::swap(p, o);
            code = c1;
        }
        // The other end is not beyond this edge, or the test above would have ended the search, so
        // the two x values differ and the division is defined. With left = 0, o = (5,5) and p =
        // (-5,0), y becomes 5 - 2.5 = 2.5.
        if (code & (kOutLeft | kOutRight)) {
            double x = (code & kOutLeft) ? r->left : r->right;
            p->y = o->y + (p->y - o->y) * (x - o->x) / (p->x - o->x);
            // Set after y, which still needed the old x, and set to the edge value itself so that
            // this side's bit is clear in the next round.
            p->x = x;
        } else {
            double y = (code & kOutBelow) ? r->bottom : r->top;
            p->x = o->x + (p->x - o->x) * (y - o->y) / (p->y - o->y);
            p->y = y;
        }
        // The first end gets its code anew in each round; the second one's is refreshed only when
        // it has moved.
        if (p == p1)
            c1 = RegionCode(*p1, *r);
    }
    return false;
}

// Splits a polyline into the runs inside the rectangle and appends them to pieces. For 0..10 in
// both directions, (5,5), (15,5), (5,8) gives one piece ending at (10,5) and another starting at
// (10,6.5).
void GClipRect::Clip(const tagGPOINT* points, unsigned count, std::vector<GPolyline>& pieces) {
    GPolyline piece;
    for (unsigned i = 0; i + 1 < count; ++i) {
        tagGPOINT a0 = points[i], a1 = points[i + 1];
        bool ok = ClipLine(&a0, &a1, &rect);
        // A moved start means the line was outside and has come back in, so the piece so far ends
        // and a new one begins.
        bool entered = a0.x != points[i].x || a0.y != points[i].y;
        if ((!ok || entered) && piece.GetNumVertices() >= 1) {
            HVS_GROW(pieces.push_back(piece));
            piece.Empty();
        }
        if (ok) {
            // Later segments start at the end already stored, so the start is added for a new
            // piece only.
            if (piece.GetNumVertices() == 0)
                piece.Append(&a0, 1);
            piece.Append(&a1, 1);
        }
    }
    if (piece.GetNumVertices() >= 2)
        HVS_GROW(pieces.push_back(piece));
}

// Points on the edges are inside, which agrees with IsVisible and RegionCode.
bool GClipRect::PointInside(const tagGPOINT& p) const {
    return GRect(rect).ContainsPoint(p);
}

} // namespace hvs
