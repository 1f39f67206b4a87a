// The geometry library: double-precision points, vectors, rectangles, boxes,
// 2-D affine and 4x4 matrices, segments, polylines, polygons, rectangle and
// polygon clipping, and dash generation.
//
// Conventions: the y axis points up (a normalised rectangle has top >= bottom);
// matrices multiply row vectors from the left, p' = p x M, and A x B applies A
// first; angles are radians, counter-clockwise positive; equality is exact.
// Failures are raised as HVException (type 1 internal inconsistency, type 2
// out of memory); nothing returns an error code.
//
// The point, rectangle and matrix classes add nothing to the plain records
// they derive from, so arrays of a class and of its record are interchangeable.
#pragma once

#include <cfloat>
#include <cstddef>
#include <vector>

#include <platform/base/WinDef.h>
#include <shapemath/shapemath_export.h>

namespace hvs {

inline constexpr double G_DBL_BELOW_MAX = 1.7976931348623155e308; // nextafter(DBL_MAX, 0)
inline constexpr double G_HALF_PI = 1.5707963267948966;
inline constexpr double G_DEG_TO_RAD = 0.017453292519943295;
inline constexpr double G_RAD_TO_DEG = 57.29577951308232;

// ---------------------------------------------------------------------------
// Plain records: what crosses module boundaries.

struct tagGPOINT {
    double x;
    double y;
};

struct tagGPOINT3 {
    double x;
    double y;
    double z;
};

// (left, top) and (right, bottom) are two opposite corners, each laid out as a tagGPOINT.
struct tagGRECT {
    double left;
    double top;
    double right;
    double bottom;
};

// [[m11 m12 0] [m21 m22 0] [dx dy 1]]: x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
struct tagGMAT2 {
    double m11;
    double m12;
    double m21;
    double m22;
    double dx;
    double dy;
};

// Row by row; row 3 holds the translation, column 3 yields the homogeneous w.
struct tagGMAT3 {
    double m[4][4];
};

// ---------------------------------------------------------------------------
// Points and vectors. Default constructors leave the members unset.

class GPoint2 : public tagGPOINT {
public:
    GPoint2() {}
    GPoint2(double x_, double y_) { Set(x_, y_); }
    GPoint2(const tagPOINT& p) { Set(p.x, p.y); }
    GPoint2(const tagGPOINT& p) { Set(p.x, p.y); }
    GPoint2(const GPoint2& p) = default;
    GPoint2& operator=(const GPoint2& p) = default;

    void Set(double x_, double y_) {
        x = x_;
        y = y_;
    }

    bool operator==(const GPoint2& p) const { return x == p.x && y == p.y; }
    bool operator!=(const GPoint2& p) const { return !(*this == p); }

    GPoint2 operator+(const GPoint2& p) const { return GPoint2(x + p.x, y + p.y); }
    GPoint2 operator-(const GPoint2& p) const { return GPoint2(x - p.x, y - p.y); }
    GPoint2 operator*(const GPoint2& p) const { return GPoint2(x * p.x, y * p.y); }
    GPoint2 operator/(const GPoint2& p) const { return GPoint2(x / p.x, y / p.y); }
    GPoint2& operator+=(const GPoint2& p) { return *this = *this + p; }
    GPoint2& operator-=(const GPoint2& p) { return *this = *this - p; }
    GPoint2& operator*=(const GPoint2& p) { return *this = *this * p; }
    GPoint2& operator/=(const GPoint2& p) { return *this = *this / p; }
};

class GPoint3 : public tagGPOINT3 {
public:
    GPoint3() {}
    GPoint3(double x_, double y_, double z_) { Set(x_, y_, z_); }
    GPoint3(const tagGPOINT3& p) { Set(p.x, p.y, p.z); }
    GPoint3(const GPoint3& p) = default;
    GPoint3& operator=(const GPoint3& p) = default;

    void Set(double x_, double y_, double z_) {
        x = x_;
        y = y_;
        z = z_;
    }

    bool operator==(const GPoint3& p) const { return x == p.x && y == p.y && z == p.z; }
    bool operator!=(const GPoint3& p) const { return !(*this == p); }

    GPoint3 operator+(const GPoint3& p) const { return GPoint3(x + p.x, y + p.y, z + p.z); }
    GPoint3 operator-(const GPoint3& p) const { return GPoint3(x - p.x, y - p.y, z - p.z); }
    GPoint3 operator*(const GPoint3& p) const { return GPoint3(x * p.x, y * p.y, z * p.z); }
    GPoint3 operator/(const GPoint3& p) const { return GPoint3(x / p.x, y / p.y, z / p.z); }
    GPoint3& operator+=(const GPoint3& p) { return *this = *this + p; }
    GPoint3& operator-=(const GPoint3& p) { return *this = *this - p; }
    GPoint3& operator*=(const GPoint3& p) { return *this = *this * p; }
    GPoint3& operator/=(const GPoint3& p) { return *this = *this / p; }
};

class SHAPEMATH_API GVec3 {
public:
    double x;
    double y;
    double z;

    GVec3() {}
    GVec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    GVec3(const GPoint3& p) : x(p.x), y(p.y), z(p.z) {}
    GVec3(const tagGPOINT3& p) : x(p.x), y(p.y), z(p.z) {}
    GVec3(const GVec3& v) = default;
    GVec3& operator=(const GVec3& v) = default;

    GVec3& operator+=(double s) { return *this = *this + s; }
    GVec3& operator-=(double s) { return *this = *this - s; }
    GVec3& operator*=(double s) { return *this = *this * s; }
    GVec3& operator/=(double s) { return *this = *this / s; }
    GVec3& operator+=(const GVec3& v) { return *this = *this + v; }
    GVec3& operator-=(const GVec3& v) { return *this = *this - v; }
    GVec3& operator*=(const GVec3& v) { return *this = *this * v; }
    GVec3& operator/=(const GVec3& v) { return *this = *this / v; }

    GVec3 operator+(double s) const { return GVec3(x + s, y + s, z + s); }
    GVec3 operator-(double s) const { return GVec3(x - s, y - s, z - s); }
    GVec3 operator*(double s) const { return GVec3(x * s, y * s, z * s); }
    GVec3 operator/(double s) const { return GVec3(x / s, y / s, z / s); }
    GVec3 operator+(const GVec3& v) const { return GVec3(x + v.x, y + v.y, z + v.z); }
    GVec3 operator-(const GVec3& v) const { return GVec3(x - v.x, y - v.y, z - v.z); }
    GVec3 operator*(const GVec3& v) const { return GVec3(x * v.x, y * v.y, z * v.z); }
    GVec3 operator/(const GVec3& v) const { return GVec3(x / v.x, y / v.y, z / v.z); }

    double Dot(const GVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    GVec3 Cross(const GVec3& v) const {
        return GVec3(y * v.z - v.y * z, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    double LengthSquared() const { return x * x + y * y + z * z; }
    double Length() const;
    // Divides by the length; false and unchanged when the length is not above FLT_MIN.
    bool Normalize();
    // The angle in [0, pi]; 0 when either vector is (nearly) zero.
    double AngleBetween(const GVec3& v) const;
};

// ---------------------------------------------------------------------------
// Rectangles and boxes.

class SHAPEMATH_API GRect : public tagGRECT {
public:
    GRect() {}
    GRect(double left_, double top_, double right_, double bottom_) { Set(left_, top_, right_, bottom_); }
    GRect(const tagRECT& r) { Set(r.left, r.top, r.right, r.bottom); }
    GRect(const tagGRECT& r) { Set(r.left, r.top, r.right, r.bottom); }
    GRect(const GRect& r) = default;
    GRect& operator=(const GRect& r) = default;

    void Set(double left_, double top_, double right_, double bottom_) {
        left = left_;
        top = top_;
        right = right_;
        bottom = bottom_;
    }

    bool operator==(const GRect& r) const {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    bool operator!=(const GRect& r) const { return !(*this == r); }

    // The corners stored in the rectangle, viewed as points.
    const GPoint2& TopLeft() const { return *reinterpret_cast<const GPoint2*>(&left); }
    const GPoint2& BottomRight() const { return *reinterpret_cast<const GPoint2*>(&right); }
    GPoint2& TopLeft() { return *reinterpret_cast<GPoint2*>(&left); }
    GPoint2& BottomRight() { return *reinterpret_cast<GPoint2*>(&right); }

    double Width() const { return right - left; }
    double Height() const { return top - bottom; }
    bool IsEmpty() const { return left >= right || bottom >= top; }

    // The accumulator state: nothing accumulated yet.
    void SetBogus();
    bool IsBogus() const;
    // Swap edges so that left <= right and bottom <= top (y up) ...
    void Normalize();
    // ... or left <= right and top <= bottom (y down, device rectangles).
    void NormalizeYDown();

    void AccumulatePoint(const tagGPOINT& p);
    void BoundPoints(const tagGPOINT* points, int count);
    bool ContainsPoint(const tagGPOINT& p) const; // edges included
    void Union(const tagGRECT& r);
    void Intersect(const tagGRECT& r); // no emptiness test follows
    void Inflate(double dx, double dy);
    void Offset(double dx, double dy);
    // (left, top), (right, top), (right, bottom), (left, bottom).
    void GetCorners(GPoint2 corners[4]) const;
};

class SHAPEMATH_API GRect3 {
public:
    double x1;
    double y1;
    double z1;
    double x2;
    double y2;
    double z2;

    // Note the argument order: both x values, both y values, both z values.
    GRect3(double x1_ = 0, double x2_ = 0, double y1_ = 0, double y2_ = 0, double z1_ = 0, double z2_ = 0) {
        Set(x1_, x2_, y1_, y2_, z1_, z2_);
    }
    GRect3(const GRect3& r) = default;
    GRect3& operator=(const GRect3& r) = default;

    void Set(double x1_, double x2_, double y1_, double y2_, double z1_, double z2_) {
        x1 = x1_;
        y1 = y1_;
        z1 = z1_;
        x2 = x2_;
        y2 = y2_;
        z2 = z2_;
    }

    void SetBogus();
    void AccumulatePoint(GPoint3 p);
    void Union(const GRect3& r);
    bool ContainsPoint(GPoint3 p) const;
    void BoundPoints(GPoint3* points, int count);
    // (x1,y1,z1), (x1,y2,z1), (x2,y2,z1), (x2,y1,z1), then the same four at z2.
    void GetCorners(GPoint3 corners[8]) const;
};

// ---------------------------------------------------------------------------
// Matrices.

class SHAPEMATH_API GMat2 : public tagGMAT2 {
public:
    GMat2() {}
    GMat2(double m11_, double m12_, double m21_, double m22_, double dx_, double dy_) {
        Set(m11_, m12_, m21_, m22_, dx_, dy_);
    }
    GMat2(const tagGMAT2& m) { Set(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy); }
    GMat2(const GMat2& m) = default;
    GMat2& operator=(const GMat2& m) = default;

    void Set(double m11_, double m12_, double m21_, double m22_, double dx_, double dy_) {
        m11 = m11_;
        m12 = m12_;
        m21 = m21_;
        m22 = m22_;
        dx = dx_;
        dy = dy_;
    }

    void SetIdentity() { Set(1.0, 0.0, 0.0, 1.0, 0.0, 0.0); }
    bool IsIdentity() const;

    // Pre- applies before the current transform, Post- after it.
    void PreTranslate(double tx, double ty);
    void PreTranslate(const GPoint2& t) { PreTranslate(t.x, t.y); }
    void PostTranslate(double tx, double ty);
    void PostTranslate(const GPoint2& t) { PostTranslate(t.x, t.y); }
    void PreScale(double sx, double sy);
    void PreScale(const GPoint2& s) { PreScale(s.x, s.y); }
    void PostScale(double sx, double sy);
    void PostScale(const GPoint2& s) { PostScale(s.x, s.y); }
    void PreRotate(double angle);
    void PostRotate(double angle);

    void PreMultiply(const GMat2& a);  // this = a x this
    void PostMultiply(const GMat2& a); // this = this x a
    GMat2& operator*=(const GMat2& a) {
        PostMultiply(a);
        return *this;
    }
    GMat2 operator*(const GMat2& a) const;

    bool operator==(const GMat2& a) const;
    bool operator!=(const GMat2& a) const { return !(*this == a); }

    // out may be the same array as in.
    void Transform(const GPoint2* in, GPoint2* out, unsigned count) const;
    // Rounded half away from zero and clamped to the 32-bit range.
    void Transform(const GPoint2* in, tagPOINT* out, unsigned count) const;
    // Maps the two stored corners; the result is not re-ordered.
    void Transform(const GRect& in, GRect& out) const;

    // false (and out untouched) for a singular matrix; out must be another matrix.
    bool Inverse(GMat2& out) const;
    bool Inverse();

    double GetRotation() const;
    bool Decompose(GPoint2* translation, GPoint2* scale, double* rotation, double* shear) const;
    void Compose(const GPoint2& translation, const GPoint2& scale, double rotation, double shear);
};

class SHAPEMATH_API GMat3 : public tagGMAT3 {
public:
    GMat3() {}
    GMat3(const GMat2& a);
    GMat3(const tagGMAT3& a) : tagGMAT3(a) {}
    GMat3(const GMat3& a) = default;
    GMat3& operator=(const tagGMAT3& a) {
        tagGMAT3::operator=(a);
        return *this;
    }
    GMat3& operator=(const GMat3& a) = default;

    void SetIdentity();
    bool IsIdentity() const;

    void PreTranslate(double tx, double ty, double tz);
    void PreTranslate(const GPoint3& t) { PreTranslate(t.x, t.y, t.z); }
    void PostTranslate(double tx, double ty, double tz);
    void PostTranslate(const GPoint3& t) { PostTranslate(t.x, t.y, t.z); }
    void PreScale(double sx, double sy, double sz);
    void PreScale(const GPoint3& s) { PreScale(s.x, s.y, s.z); }
    void PostScale(double sx, double sy, double sz);
    void PostScale(const GPoint3& s) { PostScale(s.x, s.y, s.z); }

    // Rotations about an axis, applied after the current transform.
    void RotateX(double angle);
    void RotateY(double angle);
    void RotateZ(double angle);
    bool Rotate(double angle, const GVec3& axis);

    // Put a viewing or a perspective transform before the current one.
    void SetView(double azimuth, double elevation, double distance);
    void SetPerspective(double distance);

    void PreMultiply(const GMat3& a);
    void PostMultiply(const GMat3& a);
    GMat3& operator*=(const GMat3& a) {
        PostMultiply(a);
        return *this;
    }
    GMat3 operator*(const GMat3& a) const;

    bool operator==(const GMat3& a) const;
    bool operator!=(const GMat3& a) const { return !(*this == a); }

    // Points are divided by w (a |w| below DBL_MIN counts as +DBL_MIN); 2-D and
    // integer inputs take z = 0; integer outputs are rounded half away from zero
    // and clamped to the 32-bit range. in and out may be one array where the
    // types match.
    void Transform(const tagPOINT* in, tagPOINT* out, int count) const;
    void Transform(const tagPOINT* in, GPoint2* out, int count) const;
    void Transform(const GPoint2* in, tagPOINT* out, int count) const;
    void Transform(const GPoint2* in, GPoint2* out, int count) const;
    void Transform(const GPoint3* in, GPoint2* out, int count) const;
    void Transform(const GPoint3* in, GPoint3* out, int count) const;
    void Transform(const GPoint3* in, tagPOINT* out, int count) const;

    // The affine inverse (column 3 ignored); false and out untouched when singular.
    bool Inverse(GMat3& out) const;
    bool Inverse();
};

// One point through a matrix, returned, or mapped in place.
inline GPoint2 GTransformed(const GMat2& m, const GPoint2& p) {
    GPoint2 r;
    m.Transform(&p, &r, 1);
    return r;
}
inline GPoint2& GTransformInPlace(const GMat2& m, GPoint2& p) {
    m.Transform(&p, &p, 1);
    return p;
}
inline GPoint3 GTransformed(const GMat3& m, const GPoint3& p) {
    GPoint3 r;
    m.Transform(&p, &r, 1);
    return r;
}
inline GPoint3& GTransformInPlace(const GMat3& m, GPoint3& p) {
    m.Transform(&p, &p, 1);
    return p;
}

// ---------------------------------------------------------------------------
// Segments.

class SHAPEMATH_API GLine2 {
public:
    GLine2(const GPoint2& begin_, const GPoint2& end_) : begin(begin_), end(end_) {}
    GLine2(const GLine2& l) = default;
    GLine2& operator=(const GLine2& l) = default;
    virtual ~GLine2();

    void Set(const GPoint2& begin_, const GPoint2& end_) {
        begin = begin_;
        end = end_;
    }
    GPoint2 GetBegin() const { return begin; }
    GPoint2 GetEnd() const { return end; }

    GPoint2 begin;
    GPoint2 end;
};

class SHAPEMATH_API GLine3 {
public:
    GLine3(const GPoint3& begin_, const GPoint3& end_) : begin(begin_), end(end_) {}
    GLine3(const GLine3& l) = default;
    GLine3& operator=(const GLine3& l) = default;
    virtual ~GLine3();

    void Set(const GPoint3& begin_, const GPoint3& end_) {
        begin = begin_;
        end = end_;
    }
    GPoint3 GetBegin() const { return begin; }
    GPoint3 GetEnd() const { return end; }

    GPoint3 begin;
    GPoint3 end;
};

// ---------------------------------------------------------------------------
// Polylines.

class SHAPEMATH_API GPolyline {
public:
    GPolyline();
    GPolyline(const tagGPOINT* points, unsigned count);
    GPolyline(const tagPOINT* points, int count);
    // The cubic Bezier p0..p3 flattened with the given subdivision depth.
    GPolyline(tagGPOINT p0, tagGPOINT p1, tagGPOINT p2, tagGPOINT p3, int depth);
    GPolyline(const GPolyline& other);
    GPolyline& operator=(const GPolyline& other);
    virtual ~GPolyline();

    unsigned GetNumVertices() const { return static_cast<unsigned>(vertices.size()); }
    GPoint2 operator[](int index) const { return GPoint2(vertices[static_cast<std::size_t>(index)]); }
    GRect GetBBox() const { return bounds; }

    unsigned GetVertices(tagGPOINT* out) const;
    unsigned GetVertices(tagPOINT* out) const;
    void GetVertices(std::vector<tagGPOINT>& out) const;
    void GetVertices(std::vector<tagPOINT>& out) const;

    // Appending drops a point equal to a lone first vertex and replaces the last
    // vertex by a point collinear with the last two.
    void Append(const tagGPOINT* points, unsigned count);
    void Append(const tagPOINT* points, int count);
    void Append(tagGPOINT p0, tagGPOINT p1, tagGPOINT p2, tagGPOINT p3, int depth);
    // Appends the 2^depth curve points after p0 (a depth below 1 counts as 1).
    void SubDivideGBez(tagGPOINT p0, tagGPOINT p1, tagGPOINT p2, tagGPOINT p3, int depth);
    void Empty();

    void ThinByAngularDeviation(double maxAngle);
    void ThinToMinimalDetail();

protected:
    void AppendPoint(const tagGPOINT& p);

    std::vector<tagGPOINT> vertices;
    // Everything accepted since construction or Empty, so it may be wider than
    // the current vertices.
    GRect bounds;
};

// Cuts polylines into the pieces of a dash pattern. The lengths are used in
// turn, starting with a drawn piece; the phase carries over to the next call
// when that call starts where this one ended. A pattern whose total length is
// not positive draws lines solid; zero lengths inside a pattern are stepped
// over; negative lengths are refused (type 1).
class SHAPEMATH_API GDashLineGenerator {
public:
    GDashLineGenerator(const double* dashes = nullptr, unsigned count = 0);
    GDashLineGenerator(const GDashLineGenerator& other) = default;
    GDashLineGenerator& operator=(const GDashLineGenerator& other) = default;
    virtual ~GDashLineGenerator();

    // Refused lengths raise and leave the pattern in hand.
    void SetDashes(const double* lengths, unsigned count) { Construct(lengths, count); }
    void Decompose(const tagGPOINT* points, unsigned count, std::vector<GLine2>& lines);
    void Decompose(const GPolyline& line, std::vector<GLine2>& lines);

protected:
    void Construct(const double* dashes, unsigned count);
    void InitState();
    void FreeAll();

    std::vector<double> dashes;
    double lastX;
    double lastY;
    unsigned index;
    bool penDown;
    double remaining;
};

class SHAPEMATH_API GDashLine3Generator {
public:
    GDashLine3Generator(const double* dashes = nullptr, unsigned count = 0);
    GDashLine3Generator(const GDashLine3Generator& other) = default;
    GDashLine3Generator& operator=(const GDashLine3Generator& other) = default;
    virtual ~GDashLine3Generator();

    // Refused lengths raise and leave the pattern in hand.
    void SetDashes(const double* lengths, unsigned count) { Construct(lengths, count); }
    void Decompose(const tagGPOINT3* points, unsigned count, std::vector<GLine3>& lines);

protected:
    void Construct(const double* dashes, unsigned count);
    void InitState();
    void FreeAll();

    std::vector<double> dashes;
    double lastX;
    double lastY;
    double lastZ;
    unsigned index;
    bool penDown;
    double remaining;
};

// ---------------------------------------------------------------------------
// Polygons.

class SHAPEMATH_API GPolygon {
public:
    // One contour: its vertices, stored open (a closing repeat of the first vertex is dropped).
    struct tagGCONTOUR {
        int numVertices;
        tagGPOINT* vertices;
    };
    // The contour list the polygon clipper takes and returns. Every array is a
    // block of the C heap.
    struct tagGCONTOURLIST {
        int numContours;
        int* holeFlags; // 0 outer, non-zero hole
        tagGCONTOUR* contours;
    };

    enum SET_OPERATION { SET_INTERSECTION = 0, SET_UNION = 1, SET_DIFFERENCE = 2, SET_XOR = 3 };

    // A triangle-strip consumer for Decompose; false stops the walk.
    using DecomposeCallback = bool (*)(const tagGPOINT* points, unsigned count, unsigned long user);

    GPolygon();
    GPolygon(const tagGPOINT* points, unsigned count);
    GPolygon(const tagGPOINT* points, const unsigned* counts, unsigned numContours);
    GPolygon(const tagPOINT* points, int count);
    GPolygon(const tagPOINT* points, const int* counts, int numContours);
    // The rectangle (x1,y1), (x2,y1), (x2,y2), (x1,y2).
    GPolygon(double x1, double y1, double x2, double y2);
    GPolygon(const tagRECT& r);
    GPolygon(const GPolyline& line);
    // The ellipse inscribed in the rectangle.
    explicit GPolygon(const tagGRECT& r);
    // The rounded rectangle with corner radii corner.x and corner.y.
    GPolygon(const tagGRECT& r, tagGPOINT corner);
    // The pie of the inscribed ellipse between the rays through first and second.
    GPolygon(const tagGRECT& r, const tagGPOINT& first, const tagGPOINT& second);
    GPolygon(const GPolygon& other);
    GPolygon& operator=(const GPolygon& other);
    virtual ~GPolygon();

    unsigned GetNumContours() const { return static_cast<unsigned>(contourList.numContours); }
    unsigned GetContourVertexCount(unsigned index) const;
    unsigned GetTotalVertexCount() const;
    GRect GetBBox() const { return bounds; }

    bool PointInside(const tagGPOINT& p) const;
    bool IsRectangle(tagGRECT* rect);

    // Null arrays ask for the sizes only; the result is the total point count.
    unsigned GetPolyPolygon(tagGPOINT* points, unsigned* counts, bool close) const;
    int GetPolyPolygon(tagPOINT* points, int* counts, bool close) const;
    // All contours as one outline that one fill draws.
    unsigned GetPolygon(tagGPOINT* points) const;
    unsigned GetPolygon(tagPOINT* points) const;
    void GetPolyPolygon(std::vector<tagGPOINT>& points, std::vector<unsigned>& counts, bool close) const;
    void GetPolyPolygon(std::vector<tagPOINT>& points, std::vector<int>& counts, bool close) const;
    void GetPolygon(std::vector<tagGPOINT>& points) const;
    void GetPolygon(std::vector<tagPOINT>& points) const;

    // This polygon becomes (other op this); Difference leaves other minus this.
    void Intersection(const GPolygon& other) { Combine(other, SET_INTERSECTION); }
    void Union(const GPolygon& other) { Combine(other, SET_UNION); }
    void Difference(const GPolygon& other) { Combine(other, SET_DIFFERENCE); }
    void XOR(const GPolygon& other) { Combine(other, SET_XOR); }

    void AddContours(const GPolygon& other);
    void AddContours(const tagGPOINT* points, const unsigned* counts, unsigned numContours);

    void ThinByAngularDeviation(double maxAngle);
    void ThinToMinimalDetail();

    bool Decompose(DecomposeCallback callback, unsigned long user) const;

protected:
    void Construct(const GPolyline& line);
    void Construct(const tagGPOINT* points, const unsigned* counts, unsigned numContours);
    void Construct(const tagPOINT* points, const int* counts, int numContours);
    void Construct(const tagGCONTOURLIST& list);
    void MoveTo(GPolygon& target);
    void Combine(const GPolygon& other, SET_OPERATION op);
    void CalcBBox();
    void FreeAll();

    tagGCONTOURLIST contourList;
    GRect bounds;
};

// ---------------------------------------------------------------------------
// Rectangle clipping: polygons through four re-entrant edge stages,
// polylines segment by segment with region codes.

class SHAPEMATH_API GClipRect {
public:
    enum {
        CLIP_KEEP_RIGHT_OF_X = 0,
        CLIP_KEEP_LEFT_OF_X = 1,
        CLIP_KEEP_BELOW_Y = 2,
        CLIP_KEEP_ABOVE_Y = 3,
        CLIP_OBLIQUE = 4
    };

    struct tagCLIPEDGE {
        tagCLIPEDGE* next;
        int started;
        tagGPOINT first;
        tagGPOINT previous;
        bool firstVisible;
        bool previousVisible;
        tagGPOINT from;
        tagGPOINT to;
        double delta[2];
        int kind;
    };

    GClipRect(const tagGRECT& r);
    GClipRect(const tagRECT& r);
    GClipRect(const GClipRect& other);
    GClipRect& operator=(const GClipRect& other);
    virtual ~GClipRect();

    // Appends the clipped contours of in to out.
    void Clip(const GPolygon& in, GPolygon& out);
    // Appends the inside pieces of an open polyline to pieces.
    void Clip(const tagGPOINT* points, unsigned count, std::vector<GPolyline>& pieces);

    GRect GetRect() const { return GRect(rect); }
    bool PointInside(const tagGPOINT& p) const;

protected:
    void Construct(const tagGRECT& r);
    tagCLIPEDGE* ConstructEdge(tagGPOINT from, tagGPOINT to);
    void FreeAll();
    void ClipPolygon(const tagGPOINT* points, unsigned count);
    bool ClipVertex(tagCLIPEDGE* stage, tagGPOINT p);
    void Clip(tagCLIPEDGE* stage, tagGPOINT p0, tagGPOINT p1, tagGPOINT* intersection);
    bool Close(tagCLIPEDGE* stage);
    bool IsVisible(tagCLIPEDGE* stage, tagGPOINT p);
    bool Output(tagCLIPEDGE* stage, tagGPOINT p);
    bool ClipLine(tagGPOINT* p0, tagGPOINT* p1, const tagGRECT* r);

    tagGRECT rect;
    tagCLIPEDGE* firstStage;
    std::vector<tagGPOINT> output;
};

// ---------------------------------------------------------------------------
// Clipping of lines against a polygon in integer (device) coordinates.

class SHAPEMATH_API GLineClipPolygon {
public:
    struct edge {
        int x1;
        int y1;
        int x2;
        int y2;
        edge* next;
        edge* prev;
    };
    struct contour {
        unsigned char flags; // bit 0: pieces must lie inside; clear: a hole
        edge* first;
        contour* next;
        int minX;
        int minY;
        int maxX;
        int maxY;
    };
    struct segment {
        int x1;
        int y1;
        int x2;
        int y2;
    };
    struct CLIST {
        int x;
        int y;
        short touch; // 0 a crossing, 1 an end of a stretch along an edge
    };
    using PieceCallback = void (*)(int x1, int y1, int x2, int y2, void* user);

    GLineClipPolygon();
    GLineClipPolygon(const GPolygon& polygon);
    GLineClipPolygon(const tagGPOINT* points, const unsigned* counts, unsigned numContours);
    GLineClipPolygon(const GLineClipPolygon& other);
    GLineClipPolygon& operator=(const GLineClipPolygon& other);
    virtual ~GLineClipPolygon();

    GRect GetBBox() const { return bounds; }
    void GetPolygon(std::vector<tagGPOINT>& points) const;

    // Append the inside pieces, end of smaller x (then y) first; pieces shorter
    // than 3 units along both axes are dropped.
    void Clip(const GLine2& line, std::vector<GLine2>& out) const;
    void Clip(const tagGPOINT* points, unsigned count, std::vector<GLine2>& out) const;
    void Clip(const GPolyline& line, std::vector<GLine2>& out) const;

    bool PointInside(const tagGPOINT& p) const;

protected:
    void Construct(const GPolygon& polygon);
    void Construct(const GLineClipPolygon& other);
    static void def_contour(contour** list, const tagPOINT* points, unsigned count, int flag);
    static void del_contours(contour** list);
    static bool contours_bbox(const contour* list, tagRECT* rect);
    static void clip_to_contours(const contour* c, segment s, PieceCallback callback, void* user);
    static void cross_calc(const contour* c, const segment& s, CLIST** list, int* count, int* capacity);
    static int p_where(const tagPOINT& a, const tagPOINT& b, const segment& s);
    static bool p_inside(const contour* c, const tagPOINT& p);
    static bool on_contour(const contour* c, const tagPOINT& p);
    static bool disjunct(const contour* c, const segment& s);

    contour* contours;
    GRect bounds;
};

// ---------------------------------------------------------------------------
// Point-sequence utilities. Output vectors are appended to, never emptied.

SHAPEMATH_API bool GAreCollinear(const GPoint2& a, const GPoint2& b, const GPoint2& c);
// The outline of a triangle strip; strip and outline are different arrays of count points.
SHAPEMATH_API void GTriStripToCWPolygon(const tagGPOINT* strip, unsigned count, tagGPOINT* outline);
SHAPEMATH_API void GTriStripToCCWPolygon(const tagGPOINT* strip, unsigned count, tagGPOINT* outline);
SHAPEMATH_API void GThinByAngularDeviation(const tagGPOINT* points, unsigned count, double maxAngle,
                                           std::vector<tagGPOINT>& kept);
SHAPEMATH_API void GThinToMinimalDetail(const tagGPOINT* points, unsigned count,
                                        std::vector<tagGPOINT>& kept);
// Where the ray from centre through `through` meets the axis-parallel ellipse.
SHAPEMATH_API void GEllipseRayIsect(const GPoint2& centre, const GPoint2& radii, const GPoint2& through,
                                    tagGPOINT& result);
SHAPEMATH_API void GLineArrayToPolyPolyline(const std::vector<GLine2>& lines, std::vector<GPoint2>& points,
                                            std::vector<unsigned int>& counts);
SHAPEMATH_API void GPolylineArrayToPolyPolyline(const std::vector<GPolyline>& polylines,
                                                std::vector<GPoint2>& points,
                                                std::vector<unsigned int>& counts);

} // namespace hvs
