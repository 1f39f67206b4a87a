// Small builders and measures the geometry tests share.
#pragma once

#include <cmath>
#include <initializer_list>
#include <vector>

#include <shapemath/Geometry.h>

namespace shapetest {

using hvs::GPolygon;
using hvs::tagGPOINT;

using Ring = std::vector<tagGPOINT>;

// A polygon of the given contours (hole flags 0, as point arrays give them).
inline GPolygon MakePolygon(std::initializer_list<Ring> rings) {
    std::vector<tagGPOINT> points;
    std::vector<unsigned> counts;
    for (const Ring& r : rings) {
        points.insert(points.end(), r.begin(), r.end());
        counts.push_back(static_cast<unsigned>(r.size()));
    }
    return GPolygon(points.data(), counts.data(), static_cast<unsigned>(counts.size()));
}

inline Ring Square(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline double SignedArea(const tagGPOINT* v, unsigned n) {
    double sum = 0;
    for (unsigned i = 0; i < n; ++i) {
        const tagGPOINT& a = v[i];
        const tagGPOINT& b = v[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

// Exposes the contour list of a polygon: hole flags are visible nowhere else.
class Inspect : public GPolygon {
public:
    explicit Inspect(const GPolygon& p) : GPolygon(p) {}
    const tagGCONTOURLIST& List() const { return contourList; }
    int Holes() const {
        int n = 0;
        for (int i = 0; i < contourList.numContours; ++i)
            n += contourList.holeFlags[i] != 0;
        return n;
    }
    // Outer contours count positive, holes negative, whatever their orientation.
    double Area() const {
        double sum = 0;
        for (int i = 0; i < contourList.numContours; ++i) {
            const tagGCONTOUR& c = contourList.contours[i];
            double a = std::fabs(SignedArea(c.vertices, static_cast<unsigned>(c.numVertices)));
            sum += contourList.holeFlags[i] ? -a : a;
        }
        return sum;
    }
};

inline double Area(const GPolygon& p) {
    return Inspect(p).Area();
}
inline int Holes(const GPolygon& p) {
    return Inspect(p).Holes();
}

// The area where two polygons differ, measured by the clipper's exclusive or.
inline double DifferenceArea(const GPolygon& a, const GPolygon& b) {
    GPolygon x = a;
    x.XOR(b);
    return Area(x);
}

} // namespace shapetest
