// The polygon clipper through GPolygon's set operations and directly.
#include <gtest/gtest.h>

#include "Helpers.h"
#include "PolyClip.h"

using namespace shapetest;

TEST(PolyClipSmoke, SquaresOverlap) {
    GPolygon a = MakePolygon({Square(0, 0, 10, 10)});
    GPolygon b = MakePolygon({Square(5, 5, 15, 15)});
    struct Case {
        const char* name;
        int op;
        double area;
    };
    const Case cases[] = {{"intersection", 0, 25}, {"union", 1, 175}, {"difference", 2, 75}, {"xor", 3, 150}};
    for (const Case& c : cases) {
        GPolygon r = a;
        switch (c.op) {
        case 0:
            r.Intersection(b);
            break;
        case 1:
            r.Union(b);
            break;
        case 2:
            r.Difference(b);
            break;
        case 3:
            r.XOR(b);
            break;
        }
        EXPECT_DOUBLE_EQ(Area(r), c.area) << c.name;
    }
}
