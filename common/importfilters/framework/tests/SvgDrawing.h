// The straight-edged shapes of the metafile filters' libreoffice.svg, for
// checking what another program's metafile export of it gives back. The
// drawing's unit is 0.1 mm on an 800-unit-high page.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "RecordingHost.h"

namespace hvitest {

struct SvgShape {
    const char* name;
    size_t index; // the object after the header, in drawing order
    HviObjectKind kind;
    std::vector<double> points; // x, y in the drawing's units, y down
    uint8_t red, green, blue;   // the fill, or the pen of an open line
};

inline const std::vector<SvgShape>& SvgDrawingShapes() {
    static const std::vector<SvgShape> shapes = {
        {"rectangle", 1, HviObjectKind::Area, {50, 50, 250, 50, 250, 170, 50, 170}, 255, 0, 0},
        {"triangle", 3, HviObjectKind::Area, {650, 50, 900, 50, 775, 200}, 0, 0, 255},
        {"polyline", 4, HviObjectKind::Curve, {50, 300, 200, 250, 350, 350, 500, 260}, 0, 0, 0},
    };
    return shapes;
}

// Each shape's vertices, mapped into the metafile's units by `map`, are the
// first vertices of its object within `tolerance`, in its colour. A closed
// outline may repeat its first vertex at the end.
inline void ExpectSvgShapes(const std::vector<Recorded>& objects,
                            const std::function<void(double& x, double& y)>& map, double tolerance) {
    for (const SvgShape& s : SvgDrawingShapes()) {
        ASSERT_LT(s.index, objects.size()) << s.name;
        const Recorded& r = objects[s.index];
        EXPECT_EQ(r.Kind(), s.kind) << s.name;
        ASSERT_GE(r.points.size(), s.points.size()) << s.name;
        EXPECT_LE(r.points.size(), s.points.size() + 2) << s.name;
        for (size_t i = 0; i + 1 < s.points.size(); i += 2) {
            double x = s.points[i], y = s.points[i + 1];
            map(x, y);
            EXPECT_NEAR(r.points[i], x, tolerance) << s.name << " vertex " << i / 2;
            EXPECT_NEAR(r.points[i + 1], y, tolerance) << s.name << " vertex " << i / 2;
        }
        if (s.kind == HviObjectKind::Area) {
            EXPECT_EQ(r.object.fillBundle.red, s.red) << s.name;
            EXPECT_EQ(r.object.fillBundle.green, s.green) << s.name;
            EXPECT_EQ(r.object.fillBundle.blue, s.blue) << s.name;
        } else {
            EXPECT_EQ(r.object.lineBundle.red, s.red) << s.name;
            EXPECT_EQ(r.object.lineBundle.green, s.green) << s.name;
            EXPECT_EQ(r.object.lineBundle.blue, s.blue) << s.name;
        }
    }
}

} // namespace hvitest
