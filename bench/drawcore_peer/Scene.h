// The benchmark scene drawcore and the Cairo peer both draw: random-walk
// polylines, star polygons with a hole, and a wavy clip polygon, from one
// seeded generator so both programs draw the same geometry.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace bench_scene {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kPolylines = 100000;
constexpr int kPolylinePoints = 20;
constexpr int kPolygons = 10000;
constexpr int kOuter = 32;
constexpr int kHole = 12;
constexpr int kClipVertices = 1000;

struct Pt {
    double x, y;
};

class Random {
public:
    explicit Random(uint64_t seed) : s_(seed) {}
    double Next() { // [0, 1)
        s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s_ >> 11) / 9007199254740992.0;
    }

private:
    uint64_t s_;
};

inline std::vector<Pt> Polylines() {
    Random r(1);
    std::vector<Pt> p;
    p.reserve(static_cast<size_t>(kPolylines) * kPolylinePoints);
    for (int i = 0; i < kPolylines; ++i) {
        Pt at{r.Next() * kWidth, r.Next() * kHeight};
        for (int k = 0; k < kPolylinePoints; ++k) {
            p.push_back(at);
            at.x = std::fmin(kWidth - 1, std::fmax(0, at.x + (r.Next() - 0.5) * 80));
            at.y = std::fmin(kHeight - 1, std::fmax(0, at.y + (r.Next() - 0.5) * 80));
        }
    }
    return p;
}

// Each polygon: kOuter points of a star, then kHole points of a hole inside.
inline std::vector<Pt> Polygons() {
    Random r(2);
    std::vector<Pt> p;
    p.reserve(static_cast<size_t>(kPolygons) * (kOuter + kHole));
    const double pi = 3.141592653589793;
    for (int i = 0; i < kPolygons; ++i) {
        double cx = 60 + r.Next() * (kWidth - 120), cy = 60 + r.Next() * (kHeight - 120);
        double radius = 15 + r.Next() * 45;
        for (int k = 0; k < kOuter; ++k) {
            double a = 2 * pi * k / kOuter, rr = radius * (k % 2 ? 0.75 : 1.0);
            p.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
        }
        for (int k = 0; k < kHole; ++k) {
            double a = -2 * pi * k / kHole;
            p.push_back({cx + radius * 0.35 * std::cos(a), cy + radius * 0.35 * std::sin(a)});
        }
    }
    return p;
}

inline std::vector<Pt> ClipPolygon() {
    std::vector<Pt> p;
    const double pi = 3.141592653589793;
    for (int k = 0; k < kClipVertices; ++k) {
        double a = 2 * pi * k / kClipVertices;
        double rr = 1250 + 200 * std::sin(9 * a);
        p.push_back({kWidth / 2 + rr * std::cos(a), kHeight / 2 + rr * 0.8 * std::sin(a)});
    }
    return p;
}

} // namespace bench_scene
