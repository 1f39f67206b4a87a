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
#include <testkit/ToolbaseHost.h>

#include "Helpers.h"
#include "PolyClip.h"

using namespace shapetest;
using hvs::tagGCONTOURLIST;

namespace {

// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A polygon straight from a contour list, hole flags included.
class ListPolygon : public GPolygon {
public:
    // Construct takes the list's hole flags as they are. The class adds no members, so copying it
    // into a plain GPolygon loses nothing.
    explicit ListPolygon(const tagGCONTOURLIST& list) { Construct(list); }
};

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failed open
// the null stream goes on to GReadContourList, which returns false for it, so the test fails with
// messages instead of stopping here.
GPolygon ReadPolygonFile(const std::string& path) {
    File f(std::fopen(path.c_str(), "rb"));
    EXPECT_TRUE(f) << path;
    tagGCONTOURLIST list{0, nullptr, nullptr};
    std::string error;
    EXPECT_TRUE(hvs::GReadContourList(f.get(), 1, &list, &error)) << path << ": " << error;
    ListPolygon p(list);
    // The list is freed while the polygon lives on, so this relies on the polygon not using the
    // list's memory after Construct.
    hvs::GFreeContourList(&list);
    return p;
}

// A op B as hvhost computes it: the polygon keeps (other op this), and its
// Difference leaves other minus this.
GPolygon Apply(const std::string& op, const GPolygon& a, const GPolygon& b) {
    // B is the receiver and A the argument, which makes r.Difference(a) come out as A minus B.
    // With A = 0..10 and B = 5..20, both 10 high, that is 100 - 50 = 50. Swapping the two would
    // change only the difference rows. An op name that matches none of the three branches runs
    // XOR.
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
        // Fields are split at white space, so a fixture name cannot contain a blank. The order
        // must match the columns of the table.
        row >> name >> op >> shapelyArea >> shapelyHoles >> clipperArea >> clipperHoles >> agreement;
        SCOPED_TRACE(name + " " + op);
        // A row on which the references differ cannot judge the clipper, so it ends the test
        // instead of being counted.
        ASSERT_LT(agreement, 1e-9) << "the two references disagree";
        // The operand files depend on the name alone and are shared by its operations; the result
        // file also carries the operation.
        GPolygon a = ReadPolygonFile(testkit::DataPath("bool/" + name + "_a.txt").string());
        GPolygon b = ReadPolygonFile(testkit::DataPath("bool/" + name + "_b.txt").string());
        GPolygon expected =
            ReadPolygonFile(testkit::DataPath("bool/results/" + name + "_" + op + ".txt").string());
        GPolygon result = Apply(op, a, b);
        EXPECT_NEAR(Area(result), shapelyArea, 1e-9);
        EXPECT_NEAR(Area(result), clipperArea, 1e-9);
        EXPECT_EQ(Holes(result), shapelyHoles);
        EXPECT_EQ(Holes(result), clipperHoles);
        // Equal area and an equal hole count would still allow a wrong shape, so the result is
        // also compared with the stored polygon.
        EXPECT_NEAR(DifferenceArea(result, expected), 0.0, 1e-9);
        ++rows;
    }
    // A shortened or empty table would otherwise pass with few or no checks. Adding rows to the
    // table means raising this number.
    EXPECT_EQ(rows, 36);
}

namespace {

// A contour list owned for one test.
struct OwnedList {
    tagGCONTOURLIST list{0, nullptr, nullptr};
    OwnedList() = default;
    // The const_cast is needed because tagGCONTOUR holds a non-const vertex pointer. The rings may
    // be temporaries that die after this constructor, which works because GAddContour copies the
    // vertices, as AddContourCopiesVertices checks.
    OwnedList(std::initializer_list<Ring> rings) {
        for (const Ring& r : rings) {
            hvs::tagGCONTOUR c{static_cast<int>(r.size()), const_cast<tagGPOINT*>(r.data())};
            hvs::GAddContour(&list, &c, 0);
        }
    }
    // A copy would hold the same arrays, and both destructors would free them.
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    ~OwnedList() { hvs::GFreeContourList(&list); }
};

// The sign comes from the hole flag alone and ring orientation is ignored through fabs. An outer
// square of 100 with a hole of 9 gives 91. The sum is the true area only if outer rings do not
// overlap.
double ListArea(const tagGCONTOURLIST& l) {
    double sum = 0;
    for (int i = 0; i < l.numContours; ++i) {
        double a =
            std::fabs(SignedArea(l.contours[i].vertices, static_cast<unsigned>(l.contours[i].numVertices)));
        sum += l.holeFlags[i] ? -a : a;
    }
    return sum;
}

} // namespace

TEST(PolyClipStructure, ContoursHolesAndOrder) {
    struct Case {
        const char* name;
        int op;
        std::vector<Ring> subject, clip;
        int contours;
        int holes;
        double area;
    };
    const Case cases[] = {
        {"disjoint union", hvs::GCLIP_UNION, {Square(0, 0, 1, 1)}, {Square(5, 5, 6, 6)}, 2, 0, 2},
        {"corner intersection",
         hvs::GCLIP_INTERSECTION,
         {Square(0, 0, 10, 10)},
         {Square(5, 5, 15, 15)},
         1,
         0,
         25},
        {"square minus inner square",
         hvs::GCLIP_DIFFERENCE,
         {Square(0, 0, 10, 10)},
         {Square(3, 3, 6, 6)},
         2,
         1,
         91},
        {"shared edge leaves no sliver",
         hvs::GCLIP_INTERSECTION,
         {Square(0, 0, 5, 5)},
         {Square(5, 0, 10, 5)},
         0,
         0,
         0},
        {"collinear contour adds nothing",
         hvs::GCLIP_UNION,
         {Square(0, 0, 2, 2)},
         {{{5, 5}, {6, 6}, {7, 7}}},
         1,
         0,
         4},
        {"two-point contour adds nothing", hvs::GCLIP_XOR, {Square(0, 0, 2, 2)}, {{{5, 5}, {6, 9}}}, 1, 0, 4},
        {"difference subject minus clip",
         hvs::GCLIP_DIFFERENCE,
         {Square(0, 0, 10, 10)},
         {Square(5, 0, 20, 10)},
         1,
         0,
         50},
    };
    for (const Case& c : cases) {
        OwnedList subject, clip;
        // The contours are added one by one because OwnedList takes an initializer_list, which
        // cannot be made from the vector in the table.
        for (const Ring& r : c.subject) {
            hvs::tagGCONTOUR contour{static_cast<int>(r.size()), const_cast<tagGPOINT*>(r.data())};
            hvs::GAddContour(&subject.list, &contour, 0);
        }
        for (const Ring& r : c.clip) {
            hvs::tagGCONTOUR contour{static_cast<int>(r.size()), const_cast<tagGPOINT*>(r.data())};
            hvs::GAddContour(&clip.list, &contour, 0);
        }
        OwnedList result;
        // Here the difference is subject minus clip, the first list less the second.
        // GPolygon::Difference works the other way round, other minus this, so the two must not be
        // mixed up when adding rows.
        hvs::GClipPolygons(c.op, &subject.list, &clip.list, &result.list);
        EXPECT_EQ(result.list.numContours, c.contours) << c.name;
        int holes = 0;
        for (int i = 0; i < result.list.numContours; ++i) {
            // Comparing with 0 counts a hole once whatever its flag value is.
            holes += result.list.holeFlags[i] != 0;
            // Degenerate input contours must not come out again as rings of one or two points.
            EXPECT_GE(result.list.contours[i].numVertices, 3) << c.name;
        }
        EXPECT_EQ(holes, c.holes) << c.name;
        EXPECT_DOUBLE_EQ(ListArea(result.list), c.area) << c.name;
        EXPECT_EQ(subject.list.numContours, static_cast<int>(c.subject.size()))
            << "operands keep their counts";
        EXPECT_EQ(clip.list.numContours, static_cast<int>(c.clip.size()));
    }
}

TEST(PolyClipStructure, NewestContourFirstInReversedChainOrder) {
    // Union of two disjoint squares: the square met later in the sweep (the
    // upper one) was opened last and comes first.
    OwnedList subject{Square(0, 0, 1, 1)}, clip{Square(0, 5, 1, 6)};
    OwnedList result;
    hvs::GClipPolygons(hvs::GCLIP_UNION, &subject.list, &clip.list, &result.list);
    // An ASSERT, since the lines below index both contours.
    ASSERT_EQ(result.list.numContours, 2);
    // One vertex is enough to tell the squares apart: y is 5 or 6 on the upper one and 0 or 1 on
    // the lower one.
    EXPECT_EQ(result.list.contours[0].vertices[0].y >= 5, true);
    EXPECT_EQ(result.list.contours[1].vertices[0].y <= 1, true);
    // Each ring is the same orientation (its chain reversed on output).
    double a0 = SignedArea(result.list.contours[0].vertices, 4);
    double a1 = SignedArea(result.list.contours[1].vertices, 4);
    // Compares the two signs with each other, so the test does not fix which orientation is used.
    EXPECT_EQ(a0 > 0, a1 > 0);
}

TEST(PolyClipStructure, TrivialResultsAndResultInPlaceOfAnOperand) {
    OwnedList square{Square(0, 0, 1, 1)}, none;
    OwnedList out;
    hvs::GClipPolygons(hvs::GCLIP_INTERSECTION, &square.list, &none.list, &out.list);
    EXPECT_EQ(out.list.numContours, 0);
    hvs::GClipPolygons(hvs::GCLIP_DIFFERENCE, &none.list, &square.list, &out.list);
    EXPECT_EQ(out.list.numContours, 0);
    hvs::GClipPolygons(hvs::GCLIP_UNION, &none.list, &square.list, &out.list);
    EXPECT_EQ(out.list.numContours, 1);
    // Frees the one contour of the union, so that out is empty when it is used again below.
    hvs::GFreeContourList(&out.list);

    // The result may be written over an operand, which is freed first.
    OwnedList a{Square(0, 0, 10, 10)}, b{Square(5, 0, 20, 10)};
    // The union spans 0..20 by 0..10, which is 200. The destructor of a then frees the result, not
    // the old operand.
    hvs::GClipPolygons(hvs::GCLIP_UNION, &a.list, &b.list, &a.list);
    EXPECT_DOUBLE_EQ(ListArea(a.list), 200);

    // Set up before the first call that is expected to raise, as in the other tests that expect an
    // HVException.
    testkit::CallerInstanceFixture host;
    EXPECT_THROW(hvs::GClipPolygons(7, &square.list, &b.list, &out.list), HVException);
}

TEST(PolyClipStructure, NonFiniteContoursContributeNothing) {
    // The triangle with the NaN sits beside a good square in the same operand. Only the triangle
    // may be dropped: the expected 200 is the union of the two squares, and a NaN that got through
    // to the area would fail the comparison.
    OwnedList subject{Square(0, 0, 10, 10), {{1, 1}, {NAN, 2}, {3, 3}}}, clip{Square(5, 0, 20, 10)};
    OwnedList result;
    hvs::GClipPolygons(hvs::GCLIP_UNION, &subject.list, &clip.list, &result.list);
    EXPECT_DOUBLE_EQ(ListArea(result.list), 200);
}

TEST(PolyClipStructure, AddContourCopiesVertices) {
    Ring r = Square(0, 0, 1, 1);
    OwnedList l;
    hvs::tagGCONTOUR c{4, r.data()};
    hvs::GAddContour(&l.list, &c, 1);
    // The argument lies in the array that this very call has to extend, so the source must stay
    // readable until its vertices are copied.
    hvs::GAddContour(&l.list, &l.list.contours[0], 0); // from its own array
    // Changing the source after both calls shows whether the list still points at it; the stored x
    // must stay 0.
    r[0].x = 99;
    ASSERT_EQ(l.list.numContours, 2);
    EXPECT_EQ(l.list.holeFlags[0], 1);
    EXPECT_EQ(l.list.holeFlags[1], 0);
    EXPECT_EQ(l.list.contours[0].vertices[0].x, 0);
    EXPECT_NE(l.list.contours[0].vertices, l.list.contours[1].vertices);
    EXPECT_EQ(hvs::GClipAlloc(0), nullptr);
}

namespace {

// Reads a contour list from text through a C stream.
bool ReadText(const std::string& text, int holes, tagGCONTOURLIST& list, std::string* error) {
    // The stream is opened for reading only, so the const_cast does not lead to a write into the
    // string. The length is passed, so no terminator is needed.
    File f(fmemopen(const_cast<char*>(text.data()), text.size(), "r"));
    return hvs::GReadContourList(f.get(), holes, &list, error);
}

std::string WriteText(const tagGCONTOURLIST& list, int holes) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    hvs::GWriteContourList(f, holes, &list);
    // With open_memstream the buffer and size are valid only after a flush or close, so the stream
    // is closed before the string is built. The buffer then belongs to the caller and needs
    // std::free.
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

} // namespace

TEST(PolyClipText, ReadsWithAndWithoutHoleFlags) {
    OwnedList l;
    std::string error;
    // The second contour has one vertex, flag 7 and the point (-2.5, 300). The text also checks
    // that a carriage return counts as white space, that a plus sign and an exponent are accepted,
    // and that a flag is stored as read and not reduced to 1.
    ASSERT_TRUE(ReadText("2\n3\n1\n0 0\n1 0\n0 1\r\n1\n7\n-2.5 +3e2\n", 1, l.list, &error)) << error;
    ASSERT_EQ(l.list.numContours, 2);
    EXPECT_EQ(l.list.holeFlags[0], 1);
    EXPECT_EQ(l.list.holeFlags[1], 7);
    EXPECT_EQ(l.list.contours[1].vertices[0].x, -2.5);
    EXPECT_EQ(l.list.contours[1].vertices[0].y, 300);

    OwnedList plain;
    // With holes set to 0 the coordinates follow the vertex count directly, and the flag is filled
    // in as 0. Line breaks have no meaning to the reader.
    ASSERT_TRUE(ReadText("1 3  0 0  4 0  0 4", 0, plain.list, &error)) << error;
    EXPECT_EQ(plain.list.holeFlags[0], 0);
    EXPECT_EQ(plain.list.contours[0].numVertices, 3);

    OwnedList none;
    ASSERT_TRUE(ReadText("0\n", 1, none.list, &error));
    EXPECT_EQ(none.list.numContours, 0);
    EXPECT_EQ(none.list.contours, nullptr);
}

TEST(PolyClipText, CheckedReaderFailsCleanly) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason; // part of the message
    };
    // A hundred ones are a finite double, about 1.1e99, so only the length limit can reject this
    // token.
    const std::string longToken(100, '1');
    // Contours and vertices are numbered from 1 in the messages. The two huge counts must fail
    // where the text ends, at contour 2 or vertex 2, which shows that the count itself is accepted
    // and the data is read step by step.
    const Case cases[] = {
        {"empty input", "", "contour count: unexpected end"},
        {"negative contour count", "-1\n", "negative"},
        {"negative vertex count", "1\n-4\n0\n", "negative"},
        {"count beyond int", "99999999999\n", "not an integer"},
        {"huge count on a short file", "2147483647\n3\n0\n0 0\n1 0\n0 1\n",
         "contour 2 vertex count: unexpected end"},
        {"huge vertex count on a short file", "1\n2000000000\n0\n0 0\n",
         "contour 1 vertex 2 x: unexpected end"},
        {"missing hole flag", "1\n3\n", "hole flag: unexpected end"},
        {"not a number", "1\n3\n0\n0 0\n1 x\n0 1\n", "'x' is not a finite number"},
        {"not finite", "1\n3\n0\n0 0\nnan 0\n0 1\n", "not a finite number"},
        {"trailing garbage in a count", "1\n3z\n0\n", "not an integer"},
        {"runaway token", "1\n3\n0\n" + longToken + " 0\n", "too long"},
    };
    for (const Case& c : cases) {
        // Starts with a false count and an invalid pointer, so the reader has to reset the list on
        // failure without following or freeing what was in it.
        tagGCONTOURLIST list{5, reinterpret_cast<int*>(8), nullptr};
        std::string error;
        EXPECT_FALSE(ReadText(c.text, 1, list, &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(list.numContours, 0) << c.name;
        EXPECT_EQ(list.holeFlags, nullptr) << c.name;
    }
    tagGCONTOURLIST list;
    EXPECT_FALSE(hvs::GReadContourList(nullptr, 1, &list));
}

TEST(PolyClipText, WritesFifteenDecimalsAndReadsBack) {
    // The values cover the format: a non-negative number gets a blank where a negative one has its
    // sign, a large number is not cut, and -0.0 keeps its minus sign.
    Ring r = {{1, -2.5}, {0.1, 1e6}, {-0.0, 3}};
    OwnedList l;
    hvs::tagGCONTOUR c{3, r.data()};
    hvs::GAddContour(&l.list, &c, 1);
    std::string text = WriteText(l.list, 1);
    EXPECT_EQ(text, "1\n3\n1\n"
                    " 1.000000000000000 -2.500000000000000\n"
                    " 0.100000000000000  1000000.000000000000000\n"
                    "-0.000000000000000  3.000000000000000\n");
    EXPECT_EQ(WriteText(l.list, 0).substr(0, 4), "1\n3\n");
    OwnedList back;
    // Also checks that a null error pointer is accepted.
    ASSERT_TRUE(ReadText(text, 1, back.list, nullptr));
    EXPECT_EQ(back.list.contours[0].vertices[1].y, 1e6);
    EXPECT_EQ(back.list.holeFlags[0], 1);
}
