// The polygon clipper: boolean results against two independent libraries,
// the result's contour structure, the list operations and the text form.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <shapemath/ContourText.h>
#include <testkit/Fixtures.h>

#include "Helpers.h"
#include "PolyClip.h"

using namespace shapetest;
using hvs::tagGCONTOURLIST;

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A polygon straight from a contour list, hole flags included.
class ListPolygon : public GPolygon {
public:
    explicit ListPolygon(const tagGCONTOURLIST& list) { Construct(list); }
};

GPolygon ReadPolygonFile(const std::string& path) {
    File f(std::fopen(path.c_str(), "rb"));
    EXPECT_TRUE(f) << path;
    tagGCONTOURLIST list{0, nullptr, nullptr};
    std::string error;
    EXPECT_TRUE(hvs::GReadContourList(f.get(), 1, &list, &error)) << path << ": " << error;
    ListPolygon p(list);
    hvs::GFreeContourList(&list);
    return p;
}

// A op B as hvhost computes it: the polygon keeps (other op this), and its
// Difference leaves other minus this.
GPolygon Apply(const std::string& op, const GPolygon& a, const GPolygon& b) {
    GPolygon r = b;
    if (op == "intersection")
        r.Intersection(a);
    else if (op == "union")
        r.Union(a);
    else if (op == "difference")
        r.Difference(a);
    else
        r.XOR(a);
    return r;
}

} // namespace

// Reference rows made by tests/data/bool/make_oracles.py from shapely and Clipper.
TEST(PolyClipOracles, FixtureTableAgreesWithBothLibraries) {
    std::ifstream table(testkit::DataPath("bool/expected.tsv"));
    ASSERT_TRUE(table) << "expected.tsv missing";
    std::string line;
    std::getline(table, line); // header
    int rows = 0;
    while (std::getline(table, line)) {
        std::istringstream row(line);
        std::string name, op;
        double shapelyArea, clipperArea, agreement;
        int shapelyHoles, clipperHoles;
        row >> name >> op >> shapelyArea >> shapelyHoles >> clipperArea >> clipperHoles >> agreement;
        SCOPED_TRACE(name + " " + op);
        ASSERT_LT(agreement, 1e-9) << "the two references disagree";
        GPolygon a = ReadPolygonFile(testkit::DataPath("bool/" + name + "_a.txt").string());
        GPolygon b = ReadPolygonFile(testkit::DataPath("bool/" + name + "_b.txt").string());
        GPolygon expected =
            ReadPolygonFile(testkit::DataPath("bool/results/" + name + "_" + op + ".txt").string());
        GPolygon result = Apply(op, a, b);
        EXPECT_NEAR(Area(result), shapelyArea, 1e-9);
        EXPECT_NEAR(Area(result), clipperArea, 1e-9);
        EXPECT_EQ(Holes(result), shapelyHoles);
        EXPECT_EQ(Holes(result), clipperHoles);
        EXPECT_NEAR(DifferenceArea(result, expected), 0.0, 1e-9);
        ++rows;
    }
    EXPECT_EQ(rows, 36);
}
