// Call traces of the area primitives on the recorder, fill patterns and
// hatch simulation, paths, the transformation pipeline and export.
#include "DrawcoreTest.h"
#include "Internal.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include <platform/ui/Responder.h>

using namespace drawcore_test;

namespace {

using Scene = std::function<void(const IMAFNTAB&, GDCHANDLE)>;

// Checks drawcore mainly by comparing the text that the recorder logs with the calls a scene
// should cause. The parameterized cases pair profile options with a scene and its exact trace,
// while the fixtures keep a Host and a Drawcore alive and look for single lines, return values and
// reported error ids. The log is cleared once a GDC exists, so it starts with the test's own
// calls. Further tests cover the fill pattern registry, the transformation stack, the matrix and
// rectangle helpers, and export from its page geometry to the save dialogs.
struct AreaCase {
    const char* name;
    std::string options;
    Scene scene;
    std::vector<std::string> expected;
};

void PrintTo(const AreaCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawcoreAreaTrace : public ::testing::TestWithParam<AreaCase> {};

// The log is compared after DestroyGDC, so a case also fails if destroying the GDC logs a call.
// The expected lists must match in full and in order, which is why the cases that draw nothing can
// simply expect an empty list.
TEST_P(DrawcoreAreaTrace, ReachesTheProcessorAsTraced) {
    const AreaCase& c = GetParam();
    Host host(StandardProcessors() + "[DRAWCORE]\nSimulatePies=1\n", c.options);
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    ASSERT_NE(h, nullptr);
    host.ClearLog();
    c.scene(dc.T(), h);
    dc->DestroyGDC(h);
    EXPECT_EQ(host.Log(), c.expected);
}

// The closing point is left out. A simulated outline therefore shows up as these three points plus
// a separate segment from 100,100 back to 0,0.
const hvs::tagGPOINT kTriangle[3] = {{0, 0}, {100, 0}, {100, 100}};

// Mode 3 replaces the current transformation, so the angle does not add to an earlier one.
void RotateCtm(const IMAFNTAB& t, GDCHANDLE h, double degrees) {
    hvs::tagGMAT2 m;
    t.IdentityGMat2(&m);
    t.RotateGMat2(&m, degrees * M_PI / 180);
    t.SetCTM2(h, &m, 3);
}

// The first dash of 1000 is longer than the triangle's whole outline of about 341 units, so the
// dash simulation runs but the lines come out in one piece and the trace stays readable.
int32_t LongDash(const IMAFNTAB& t) {
    const double dashes[2] = {1000, 1};
    return t.RegisterLineStyle(dashes, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Traces, DrawcoreAreaTrace,
    ::testing::Values(
        AreaCase{"PolygonWhole",
                 "",
                 [](const IMAFNTAB& t, GDCHANDLE h) { t.Polygon(h, kTriangle, 3); },
                 {"46 Polygon n=3 0,0 100,0 100,100 -> 1"}},
        AreaCase{"TwoPointsDrawNothing",
                 "",
                 [](const IMAFNTAB& t, GDCHANDLE h) {
                     // Too few points and a count of zero polygons are both covered here. The
                     // pointer to none is valid, so only the zero count can stop the second call.
                     t.Polygon(h, kTriangle, 2);
                     unsigned none = 0;
                     t.PolyPolygon(h, kTriangle, &none, 0);
                 },
                 {}},
        AreaCase{"HollowOutlineGetsItsClosingSegment",
                 "Caps10000=0\nCaps10009=0\n",
                 [](const IMAFNTAB& t, GDCHANDLE h) {
                     // The dashed style must go through the simulation, so the processor is sent
                     // style 0 for it and never the registered id. With a hollow fill no Polygon
                     // call is expected, only the open outline and then the segment that closes
                     // it.
                     t.SetLineStyle(h, LongDash(t));
                     t.SetFillStyle(h, 0);
                     t.Polygon(h, kTriangle, 3);
                 },
                 {"28 SetLineStyle 0 -> 1", "38 SetFillStyle 0 -> 1", "28 SetLineStyle 5 -> 1",
                  "28 SetLineStyle 0 -> 1", "63 PolyPolyline counts=3 n=3 0,0 100,0 100,100 -> 1",
                  "63 PolyPolyline counts=2 n=2 100,100 0,0 -> 1"}},
        AreaCase{"UserPatternGoesWholeAsSolid",
                 "",
                 [](const IMAFNTAB& t, GDCHANDLE h) {
                     // The processor knows nothing of pattern 1003 and is sent style 1 in its
                     // place, with the polygon in one call.
                     t.SetFillStyle(h, 1003);
                     t.Polygon(h, kTriangle, 3);
                 },
                 {"38 SetFillStyle 1 -> 1", "46 Polygon n=3 0,0 100,0 100,100 -> 1"}},
        AreaCase{"DashedPolyPolygonIsSimulated",
                 "Capabilities=0x81\nCaps10009=0\nCaps10000=0\n",
                 [](const IMAFNTAB& t, GDCHANDLE h) {
                     // Fill and outline are split: the area goes out while line style 5 is set,
                     // then style 1 returns and the outline follows as a polyline of three points
                     // and a closing one of two.
                     t.SetLineStyle(h, 1);
                     unsigned n = 3;
                     t.PolyPolygon(h, kTriangle, &n, 1);
                 },
                 {"28 SetLineStyle 1 -> 1", "28 SetLineStyle 5 -> 1",
                  "48 PolyPolygon counts=3 n=3 0,0 100,0 100,100 -> 1", "28 SetLineStyle 1 -> 1",
                  "44 Polyline n=3 0,0 100,0 100,100 -> 1", "44 Polyline n=2 100,100 0,0 -> 1"}},
        AreaCase{"PolyPolygonWholeWithTheCapability",
                 "Capabilities=0x81\n",
                 [](const IMAFNTAB& t, GDCHANDLE h) {
                     // The same polygon as in the dashed case, but without a line style set and
                     // without the two zeroed Caps entries, so a single call is enough.
                     unsigned n = 3;
                     t.PolyPolygon(h, kTriangle, &n, 1);
                 },
                 {"48 PolyPolygon counts=3 n=3 0,0 100,0 100,100 -> 1"}},
        AreaCase{"MissingPolyPolygonSlotFails",
                 "Null=48\n",
                 [](const IMAFNTAB& t, GDCHANDLE h) {
                     // The number that opens a trace line is also the one that Null= takes: 48
                     // removes the function logged as "48 PolyPolygon". The call must then report
                     // failure and log nothing, not fall back to another primitive.
                     unsigned n = 3;
                     EXPECT_EQ(t.PolyPolygon(h, kTriangle, &n, 1), 0);
                 },
                 {}},
        AreaCase{"RectangleIsAPolygon",
                 "",
                 [](const IMAFNTAB& t, GDCHANDLE h) {
                     // The corners run left,top, right,top, right,bottom and left,bottom, and the
                     // first is repeated at the end, which makes five points.
                     hvs::tagGRECT r{10, 20, 30, 40};
                     t.Rectangle(h, &r);
                 },
                 {"46 Polygon n=5 10,20 30,20 30,40 10,40 10,20 -> 1"}},
        AreaCase{"EllipseNativeAtATwentiethOfADegree",
                 "",
                 [](const IMAFNTAB& t, GDCHANDLE h) {
                     // The turn is small enough for the native call, which gets only the two
                     // transformed corners of the box. For 100,50 that is x = 100 cos 0.05° - 50
                     // sin 0.05° = 99.9563 and y = 100 sin 0.05° + 50 cos 0.05° = 50.0872. The
                     // test with 0.2 degrees holds the other side of the limit.
                     RotateCtm(t, h, 0.05);
                     hvs::tagGRECT r{0, 0, 100, 50};
                     t.Ellipse(h, &r);
                 },
                 {"50 Ellipse 0,0 99.95632869706319,50.08724741293598 -> 1"}},
        AreaCase{"CutThatLeavesNothingDrawsNothing",
                 "Caps10009=0\nCaps10000=0\n",
                 [](const IMAFNTAB& t, GDCHANDLE h) {
                     // The clip square starts at 1000,1000 while the triangle ends at 100,100, so
                     // no dash survives the cut. The clip and the line style are still logged, but
                     // no polyline may follow, not even an empty one.
                     hvs::tagGPOINT far[4] = {{1000, 1000}, {1100, 1000}, {1100, 1100}, {1000, 1100}};
                     CImaPolygon clip(far, 4);
                     t.SetClipPolygon(h, &clip);
                     const double d[2] = {5, 5};
                     t.SetLineStyle(h, t.RegisterLineStyle(d, 2));
                     t.Polygon(h, kTriangle, 3);
                 },
                 {"65 SetClipPolygon 1 counts=4 n=4 1000,1000 1100,1000 1100,1100 1000,1100 -> 1",
                  "28 SetLineStyle 0 -> 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Members are built in the order of their declaration, so host has to stay above dc, which is
// constructed from it and must be destroyed before it. Derived fixtures pass their recorder
// options through the constructor.
class DrawcoreAreas : public ::testing::Test {
protected:
    explicit DrawcoreAreas(const std::string& options = "") : host(StandardProcessors(), options), dc(host) {}
    // The caller must destroy the GDC. Clearing the log here keeps the creation calls out of the
    // counts and out of the checks for an empty log.
    GDCHANDLE Recorder() {
        GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
        host.ClearLog();
        return h;
    }
    // rfind with position 0 matches only at the start of a line. A prefix that ends in a number
    // also matches longer numbers: "38 SetFillStyle 1" would count a line for style 1000 too.
    int CountPrefix(const std::string& prefix) {
        int n = 0;
        for (const auto& line : host.Log())
            n += line.rfind(prefix, 0) == 0;
        return n;
    }
    Host host;
    Drawcore dc;
};

// At 0.2 degrees an upright ellipse would be visibly off, so the curve has to arrive as exactly
// one polygon and no native ellipse may be logged.
TEST_F(DrawcoreAreas, EllipseUnderARotationOfAFifthOfADegreeIsAPolygon) {
    GDCHANDLE h = Recorder();
    RotateCtm(dc.T(), h, 0.2);
    hvs::tagGRECT r{0, 0, 100, 50};
    EXPECT_EQ(dc->Ellipse(h, &r), 1);
    EXPECT_EQ(CountPrefix("50 Ellipse"), 0);
    EXPECT_EQ(CountPrefix("46 Polygon"), 1);
    dc->DestroyGDC(h);
}

TEST_F(DrawcoreAreas, PathCollectsAreasInOutputCoordinates) {
    GDCHANDLE h = Recorder();
    // The matrix maps x to 2x + 10 and y to 2y, so the rectangle 0,0 to 10,5 becomes x 10 to 30
    // and y 0 to 10. The box checked below has these numbers, which shows that the path stores
    // transformed points.
    hvs::tagGMAT2 m{2, 0, 0, 2, 10, 0};
    dc->SetCTM2(h, &m, 3);
    ASSERT_EQ(dc->BeginPath(h), 1);
    hvs::tagGRECT r{0, 0, 10, 5};
    EXPECT_EQ(dc->Rectangle(h, &r), 1);
    CImaPolygon path;
    // Emptied first so that the list of ids below can be compared as a whole: asking for the
    // polygon of a path that is still open must report this one error.
    host.Caller().Errors().Clear();
    EXPECT_EQ(dc->GetPathPolygon(h, &path), 0);
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{10803});
    dc->EndPath(h);
    ASSERT_EQ(dc->GetPathPolygon(h, &path), 1);
    ASSERT_EQ(path.GetNumContours(), 1u);
    // A rectangle is drawn with five points, but the path's contour does not count the repeated
    // first one.
    EXPECT_EQ(path.GetContourVertexCount(0), 4u);
    hvs::GRect box = path.GetBBox();
    // After this the top is the larger y, so it is 10 and not 0.
    box.Normalize();
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.right, 30);
    EXPECT_EQ(box.top, 10);
    EXPECT_TRUE(host.Log().empty()) << "nothing drawn while the path was open";
    dc->DestroyGDC(h);
}

TEST(DrawcorePies, PieWithSimulationBecomesAPolygon) {
    Host host(StandardProcessors() + "[DRAWCORE]\nSimulatePies=1\n");
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    host.ClearLog();
    hvs::tagGRECT r{0, 0, 100, 100};
    hvs::tagGPOINT a{100, 50}, b{50, 100};
    EXPECT_EQ(dc->Pie(h, &r, &a, &b), 1);
    auto log = host.Log();
    ASSERT_EQ(log.size(), 1u);
    // Only the start of the line is compared, because the number and position of the points depend
    // on how finely the arc is divided.
    EXPECT_EQ(log[0].rfind("46 Polygon", 0), 0u);
    dc->DestroyGDC(h);
}

class DrawcoreHatch : public DrawcoreAreas {
protected:
    DrawcoreHatch() : DrawcoreAreas("Caps10009=0\n") {}
};

// The hatch reaches the recorder as one PolyPolyline, whose counts field has an entry for each
// line, so the test counts lines from the text of the trace. The fill style must come through the
// simulation unchanged as seen by the caller, although the processor is given another one.
TEST_F(DrawcoreHatch, SimulatedCrossHatchDrawsThirtyTwoLinesACell) {
    GDCHANDLE h = Recorder();
    EXPECT_EQ(dc->SetHatchSimulation(1), 0);
    dc->SetFillStyle(h, 6);
    hvs::tagGRECT r{1, 1, 2001, 2001};
    EXPECT_EQ(dc->Rectangle(h, &r), 1);
    std::vector<std::string> fills;
    for (const auto& line : host.Log())
        if (line.rfind("63 PolyPolyline", 0) == 0)
            fills.push_back(line);
    ASSERT_EQ(fills.size(), 1u) << "one batch for lines of one width";
    // Cuts the field out up to the next blank. "counts=2,2,2 n=6" would leave "2,2,2", whose two
    // commas plus one make three lines.
    std::string counts = fills[0].substr(std::string("63 PolyPolyline counts=").size());
    counts = counts.substr(0, counts.find(' '));
    EXPECT_EQ(std::count(counts.begin(), counts.end(), ',') + 1, 32);
    EXPECT_EQ(dc->GetFillStyle(h), 6) << "the stock style is back";
    EXPECT_EQ(CountPrefix("38 SetFillStyle 1"), 1) << "the pattern is drawn as the processor's solid style";
    dc->DestroyGDC(h);
}

TEST_F(DrawcoreHatch, PatternCellsFollowTheOriginAndScale) {
    GDCHANDLE h = Recorder();
    dc->SetFillStyle(h, 1000); // horizontal lines every 125 units
    POINT origin{0, 60};
    dc->SetFillVectorPatternOrg(h, &origin);
    hvs::tagGPOINT box[4] = {{0, 0}, {300, 0}, {300, 300}, {0, 300}};
    EXPECT_EQ(dc->Polygon(h, box, 4), 1);
    std::string line;
    // If there are several such calls, the last one is kept.
    for (const auto& l : host.Log())
        if (l.rfind("63 PolyPolyline", 0) == 0)
            line = l;
    // Rows at 60 + 125k: y = 60, 185 inside; 60 - 125 + 125k covers -65 too.
    EXPECT_NE(line.find("0,60 300,60"), std::string::npos) << line;
    EXPECT_NE(line.find("0,185 300,185"), std::string::npos) << line;
    // The row after 185 would be at 310, above the box's edge at 300, so it must be cut away.
    EXPECT_EQ(line.find(",310"), std::string::npos);
    dc->DestroyGDC(h);
}

TEST_F(DrawcoreAreas, FillStylesAndPatternRegistry) {
    GDCHANDLE h = Recorder();
    EXPECT_EQ(dc->SetFillStyle(h, 1000), 1);
    EXPECT_EQ(dc->GetFillStyle(h), 1000);
    // Neither a stock style nor a registered pattern, so it is refused with its own error id. 1006
    // fails below for the same reason: the six stock patterns end at 1005, and that id is given
    // out only further down.
    EXPECT_EQ(dc->SetFillStyle(h, 9), 0);
    EXPECT_EQ(host.ReportedIds().back(), 10821);
    EXPECT_EQ(dc->SetFillStyle(h, 1006), 0);
    // A pattern scale of 0 is refused, while a line scale of 0 is accepted and only a negative one
    // fails.
    EXPECT_EQ(dc->SetFillVectorPatternScale(h, 0), 0);
    EXPECT_EQ(dc->SetFillVectorLineScale(h, 0), 1);
    EXPECT_EQ(dc->SetFillVectorLineScale(h, -1), 0);
    std::vector<int32_t> copy(408 / 4);
    ASSERT_EQ(dc->GetFillPattern(reinterpret_cast<ImaVectorPattern*>(copy.data()), 1000), 408);
    // Registering an equal record returns the existing id and adds nothing. The comparison covers
    // the reserved words as well, so changing one of them makes a new pattern, 1006, and raises
    // the count from 6 to 7.
    EXPECT_EQ(dc->RegisterFillPattern(reinterpret_cast<ImaVectorPattern*>(copy.data())), 1000);
    copy[1] = 7; // a reserved word
    EXPECT_EQ(dc->RegisterFillPattern(reinterpret_cast<ImaVectorPattern*>(copy.data())), 1006);
    EXPECT_EQ(dc->GetFillPattern(nullptr, -1), 7);
    dc->DestroyGDC(h);
}

// A seeded stream of copies of the stock hatches with one word changed here
// and there: each registers with the id of the first equal record (the six
// stock patterns included), new ones in order.
TEST_F(DrawcoreAreas, PatternRegistrationIdsMatchAFirstMatchWalk) {
    // Mirrors the registry in order of id: the record at position n has the id 1000 + n.
    std::vector<std::vector<int32_t>> registered;
    for (int32_t id = 1000; id < 1006; ++id) {
        // With a null buffer the answer is the record's length in bytes, which is divided by 4 to
        // get words.
        std::vector<int32_t> words(size_t(dc->GetFillPattern(nullptr, id)) / 4);
        dc->GetFillPattern(reinterpret_cast<ImaVectorPattern*>(words.data()), id);
        registered.push_back(words);
    }
    // The standard fixes the numbers of mt19937 for a given seed, and plain remainders are used
    // instead of a distribution, whose results may differ between libraries. A failing call number
    // can therefore be reproduced anywhere.
    std::mt19937 random(99);
    for (int n = 0; n < 2000; ++n) {
        // Only the six stock records are copied. With at most 40 values for the changed word, the
        // 2000 calls are bound to repeat many records, so both old and new ids are tested.
        std::vector<int32_t> words = registered[random() % 6];
        if (random() % 4 != 0)
            words[1] = int32_t(random() % 40); // a reserved word
        const auto first = std::find(registered.begin(), registered.end(), words);
        // Worked out before the record is added, since push_back may invalidate the iterator. For
        // a new record first is the end, so with 6 records known the expected id is 1006.
        const int32_t expected = int32_t(1000 + (first - registered.begin()));
        if (first == registered.end())
            registered.push_back(words);
        ASSERT_EQ(dc->RegisterFillPattern(reinterpret_cast<ImaVectorPattern*>(words.data())), expected)
            << "call " << n;
    }
    EXPECT_EQ(dc->GetFillPattern(nullptr, -1), int32_t(registered.size()));
}

// The first word is the record's length in bytes, the sixth the number of polylines. Each polyline
// then has one word, its number of points and two words for each point.
struct BadPatternCase {
    const char* name;
    std::vector<int32_t> words;
};

void PrintTo(const BadPatternCase& c, std::ostream* os) {
    *os << c.name;
}

// DrawcoreAreas already derives from Test, so the parameter comes in through the interface class
// and not through TestWithParam, which would bring in a second Test base.
class DrawcoreBadPattern : public DrawcoreAreas, public ::testing::WithParamInterface<BadPatternCase> {};

TEST_P(DrawcoreBadPattern, IsRefused) {
    std::vector<int32_t> w = GetParam().words;
    EXPECT_EQ(dc->RegisterFillPattern(reinterpret_cast<ImaVectorPattern*>(w.data())), 0);
    EXPECT_EQ(host.ReportedIds().back(), 10803);
    // A refused record must leave the registry as it was, with the six stock patterns.
    EXPECT_EQ(dc->GetFillPattern(nullptr, -1), 6);
}

// Each record breaks one rule. The fixed part is 24 bytes, so 20 is too short. One polyline of two
// points needs 24 + 8 + 16 = 48 bytes: a length of 40 cuts its points off and 52 leaves a word
// over. The last record claims 1048580 bytes but holds only 24, so its length has to be refused
// before the words beyond it are read.
INSTANTIATE_TEST_SUITE_P(
    Records, DrawcoreBadPattern,
    ::testing::Values(BadPatternCase{"Short", {20, 0, 0, 10, 10, 0}},
                      BadPatternCase{"NegativeCount", {24, 0, 0, 10, 10, -1}},
                      BadPatternCase{"NegativePoints", {32, 0, 0, 10, 10, 1, 1, -2}},
                      BadPatternCase{"LengthTooShortForPoints", {40, 0, 0, 10, 10, 1, 1, 2, 0, 0}},
                      BadPatternCase{"LengthBeyondPolylines", {52, 0, 0, 10, 10, 1, 1, 2, 0, 0, 5, 5, 0}},
                      BadPatternCase{"OverAMegabyte", {(1 << 20) + 4, 0, 0, 10, 10, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- transformation -------------------------------------------------------

TEST_F(DrawcoreAreas, CtmCombinationModes) {
    GDCHANDLE h = Recorder();
    hvs::tagGMAT3 scale, shift;
    dc->IdentityGMat3(&scale);
    dc->ScaleGMat3(&scale, 2, 2, 1, 1);
    dc->IdentityGMat3(&shift);
    dc->TranslateGMat3(&shift, 5, 0, 0, 1);
    hvs::tagGPOINT in{1, 0}, out{};
    dc->SetCTM3(h, &scale, 3);
    // Mode 2 applies the shift after the current scale, so x = 1 becomes 1 * 2 + 5 = 7. Mode 1
    // below applies it before the scale, which gives (1 + 5) * 2 = 12.
    dc->SetCTM3(h, &shift, 2);
    dc->Eval(h, &in, &out, 1, 17);
    EXPECT_EQ(out.x, 7);
    dc->SetCTM3(h, &scale, 3);
    dc->SetCTM3(h, &shift, 1);
    dc->Eval(h, &in, &out, 1, 17);
    EXPECT_EQ(out.x, 12);
    POINT pi{3, 4}, po{};
    // The last argument tells Eval the type of the points: 17 goes with the floating-point ones
    // above, 0 with POINT. The second combination is still set, so 3,4 becomes (3 + 5) * 2 = 16
    // and 4 * 2 = 8. A type of 3 is refused and must leave the output alone.
    EXPECT_EQ(dc->Eval(h, &pi, &po, 1, 0), 1);
    EXPECT_EQ(po.x, 16);
    EXPECT_EQ(po.y, 8);
    po = {99, 99};
    EXPECT_EQ(dc->Eval(h, &pi, &po, 1, 3), 0);
    EXPECT_EQ(po.x, 99) << "nothing written";
    EXPECT_EQ(dc->SetCTM3(h, &shift, 4), 0);
    dc->DestroyGDC(h);
}

TEST_F(DrawcoreAreas, TenSavedTransformationsAtMost) {
    GDCHANDLE h = Recorder();
    hvs::tagGMAT3 first, now;
    dc->GetCTM(h, &first);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(dc->PushCTM(h), 1);
        // Moves by 1,1 after each push, so the ten saved matrices all differ and a wrong order of
        // restoring would show.
        hvs::tagGMAT2 m{1, 0, 0, 1, 1, 1};
        dc->SetCTM2(h, &m, 1);
    }
    host.Caller().Errors().Clear();
    EXPECT_EQ(dc->PushCTM(h), 0);
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{10803});
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(dc->PopCTM(h), 1);
    EXPECT_EQ(dc->PopCTM(h), 0);
    dc->GetCTM(h, &now);
    // Compares bytes, so the first matrix must come back exactly and not merely within rounding.
    EXPECT_EQ(std::memcmp(&first, &now, sizeof now), 0);
    dc->DestroyGDC(h);
}

TEST_F(DrawcoreAreas, MatrixQueries) {
    hvs::tagGMAT3 m;
    dc->IdentityGMat3(&m);
    dc->RotateZGMat3(&m, 30 * M_PI / 180);
    dc->ScaleGMat3(&m, 3, 3, 1, 1);
    // A rotation with an equal scale in x and y keeps the axes at right angles. Adding 0.1 to one
    // element below breaks that and has to be noticed.
    EXPECT_FALSE(drawcore::HasSkewOrPerspective(&m));
    EXPECT_NEAR(drawcore::GetRotationAngle(&m), 30 * M_PI / 180, 1e-12);
    hvs::tagGMAT3 shear = m;
    shear.m[1][0] += 0.1;
    EXPECT_TRUE(drawcore::HasSkewOrPerspective(&shear));
    hvs::tagGMAT3 flat{};
    // The x axis has no length here, so the ratio has no finite value and the largest float is the
    // answer expected in its place.
    flat.m[1][1] = 1;
    EXPECT_EQ(drawcore::GetAspectRatio(&flat), 3.4028234663852886e38);
    hvs::tagGMAT3 persp;
    dc->IdentityGMat3(&persp);
    dc->SetPerspectiveGMat3(&persp, 10);
    GDCHANDLE h = Recorder();
    dc->SetCTM3(h, &persp, 3);
    hvs::tagGMAT2 plain{1, 0, 0, 1, 0, 0};
    // Replacing the transformation with a flat matrix has to reset the third dimension too, or the
    // perspective element would survive from the matrix before.
    dc->SetCTM2(h, &plain, 3);
    dc->GetCTM(h, &m);
    EXPECT_EQ(m.m[2][3], 0.0);
    hvs::tagGMAT3 singular{}, inverse;
    // The pattern makes any write visible: a failed inversion must leave the output bytes
    // untouched.
    std::memset(&inverse, 0x55, sizeof inverse);
    hvs::tagGMAT3 before = inverse;
    EXPECT_EQ(dc->InvertGMat3(&singular, &inverse), 0);
    EXPECT_EQ(std::memcmp(&before, &inverse, sizeof inverse), 0);
    host.Caller().Errors().Clear();
    POINT p{};
    EXPECT_EQ(dc->LogToDev(h, &p, &p, 1), 0) << "the recorder has no device coordinates";
    EXPECT_EQ(host.ReportedIds(), std::vector<uint16_t>{10803});
    dc->DestroyGDC(h);
}

TEST(DrawcoreRects, IntersectAndContain) {
    // The two only share the edge x = 10, which does not count as an overlap, and a must stay
    // unchanged.
    hvs::tagGRECT a{0, 0, 10, 10}, b{10, 0, 20, 10};
    EXPECT_FALSE(drawcore::IntersectRects(&a, &b));
    EXPECT_EQ(a.right, 10);
    // c runs from 10 down to 0. The common part is 5 to 10, and it is written back in c's own
    // direction, so left is 10 and right is 5.
    hvs::tagGRECT c{10, 10, 0, 0}, d{5, 5, 20, 20};
    EXPECT_TRUE(drawcore::IntersectRects(&c, &d));
    EXPECT_EQ(c.left, 10);
    EXPECT_EQ(c.top, 10);
    EXPECT_EQ(c.right, 5);
    EXPECT_EQ(c.bottom, 5);
    // The two have opposite vertical directions, so containment must not depend on which of top
    // and bottom is larger.
    hvs::tagGRECT outer{0, 10, 10, 0}, inner{2, 2, 8, 8};
    EXPECT_TRUE(drawcore::RectContainsRect(&outer, &inner));
}

// ---- export ---------------------------------------------------------------

TEST_F(DrawcoreAreas, ExportThroughTheRecorder) {
    std::string file = (host.Caller().Dir().Path() / "map.rec").string();
    int32_t index = -1;
    // The extension is matched without regard to case. The answer 1 means that one processor was
    // found, while 2 comes with an index of -1.
    EXPECT_EQ(dc->GetOutputProcessorForFile("C:\\maps\\MAP.REC", &index), 1);
    EXPECT_EQ(index, kRecorder);
    EXPECT_EQ(dc->GetOutputProcessorForFile("map.png", &index), 2);
    EXPECT_EQ(index, -1);
    CImaLogToWorld pair(hvs::tagGRECT{0, 1000, 2000, -250}, hvs::tagGRECT{100, 200, 300, 400});
    CImaExportInfo info(0x40, hvs::tagGRECT{0, 1000, 2000, -250}, hvs::tagGRECT{1, 2, 9, 12}, pair, "a=1");
    GDCHANDLE h = dc->Export(file.c_str(), &info, kRecorder, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(dc->GetGDCType(h), 5);
    const HvoIdentifierRecord id{3, "56"};
    // Kind 2 reaches the processor as kind 11 with the name "ID3" built from the record's number,
    // whereas kind 7 passes through without data.
    EXPECT_EQ(dc->MetaData(h, 2, &id), 1);
    EXPECT_EQ(dc->MetaData(h, 7, nullptr), 1);
    EXPECT_EQ(dc->DestroyGDC(h), 1);
    // Opened only after DestroyGDC has ended the export, so that the whole recording is there to
    // read.
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_GE(lines.size(), 4u);
    // The scale is the 250 units worked out for these boxes divided by the resolution of 1000. The
    // options are the caller's 0x40 plus 0x100, together 320.
    EXPECT_EQ(lines[0],
              "8 CreateExportODC \"" + file +
                  "\" scale=0.25 origin=-250,1500 resolution=1000 options=320 processor=\"Recorder\" "
                  "gdc=set -> odc");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "60 MetaData 11 \"ID3\" 3 \"56\" -> 1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "60 MetaData 7 -> 1"), lines.end());
}

TEST(DrawcoreExport, GeometryOfThePageBoxes) {
    double s, ox, oy;
    ASSERT_TRUE(drawcore::ExportGeometry({0, 0, 2000, 1000}, {0, 0, 8, 4}, s, ox, oy));
    EXPECT_EQ(s, 250);
    // The world is 2000 by 1250 and the page box 8 by 10, so the ratios are 250 and 125, and the
    // larger is used so that everything fits. The origin steps back by the page offsets: 0 - 1 *
    // 250 = -250 and 1000 + 2 * 250 = 1500. A page box without width is refused.
    ASSERT_TRUE(drawcore::ExportGeometry({0, 1000, 2000, -250}, {1, 2, 9, 12}, s, ox, oy));
    EXPECT_EQ(s, 250);
    EXPECT_EQ(ox, -250);
    EXPECT_EQ(oy, 1500);
    EXPECT_FALSE(drawcore::ExportGeometry({0, 0, 2000, 10}, {3, 0, 3, 8}, s, ox, oy));
}

TEST(DrawcoreExport, ExportInfoOwnsItsOptionString) {
    CImaExportInfo info(0, {}, {}, CImaLogToWorld(), "x=1");
    const char* before = info.GetOptionsStringPtr();
    // Assigning to itself must not free or replace the string, whereas a copy gets a buffer of its
    // own with the same text.
    info = info;
    EXPECT_EQ(info.GetOptionsStringPtr(), before);
    EXPECT_STREQ(info.GetOptionsStringPtr(), "x=1");
    CImaExportInfo copy(info);
    EXPECT_NE(copy.GetOptionsStringPtr(), before);
    EXPECT_STREQ(copy.GetOptionsStringPtr(), "x=1");
    _IMAEXPFILE file;
    EXPECT_EQ(file.fileName[0], 0);
    EXPECT_EQ(file.noSelection, 0);
}

TEST(DrawcoreExport, FileTypesSkipDeviceProcessors) {
    Host host("[Output Processors]\nScreen=HVSCREEN.DLL N\nDevice=HVRECORD.DLL D dev\nA=HVRECORD.DLL F aaa\n"
              "B=HVRECORD.DLL F bbb\nC=HVRECORD.DLL F AAA\n");
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    drawcore::ImaInstance* inst = drawcore::ImaFindInstance();
    std::string filter = drawcore::BuildExportFilter(inst);
    // The question marks are escaped because two of them before a closing parenthesis form a
    // trigraph. An array is used since the text has null characters inside, and the size less one
    // drops only the terminator that the compiler adds.
    static const char kExpected[] =
        "Screen (*.\?\?\?)\0*.\?\?\?\0A (*.aaa)\0*.aaa\0B (*.bbb)\0*.bbb\0C (*.aaa)\0*.aaa\0\0";
    std::string expected(kExpected, sizeof kExpected - 1);
    EXPECT_EQ(filter, expected);
    int32_t index = 0;
    EXPECT_EQ(dc->GetOutputProcessorForFile("x.AAA", &index), 2) << "two processors share the extension";
    EXPECT_EQ(index, -1);
    EXPECT_EQ(dc->GetOutputProcessorForFile("x.dev", &index), 2) << "device processors take no files";
    _IMAEXPFILE file;
    std::string path = (host.Caller().Dir().Path() / "map").string();
    // The two threes count differently. The filter counts from 1 and leaves Device out, so Screen,
    // A, B makes B the third. The processor index counts from 0 and includes Device, which also
    // gives 3 for B.
    ASSERT_TRUE(drawcore::ValidateExportFileName(inst, &file, "Save", "map", path, 3));
    EXPECT_EQ(std::string(file.fileName), path + ".bbb");
    EXPECT_EQ(file.processorIndex, 3);
}

} // namespace

namespace {

// A save dialog that accepts what the test typed, as the windowing layer's
// dialog would after the user pressed Save: the validation may keep it open.
struct ScriptedSave {
    // The dialog function is a plain pointer and cannot carry an object, so its script and
    // findings are static. They outlive a test, which is why each test sets the values it depends
    // on.
    static inline std::string typed;
    static inline std::string folder;
    static inline int filterIndex = 1;
    static inline int shown = 0;
    static inline int seenFilterIndex = 0;
    static inline std::string seenFile;
    static int Run(ImaSaveDialogRequest* r) {
        ++shown;
        seenFilterIndex = r->filterIndex;
        seenFile = r->fileBuffer;
        std::string full = folder + "/" + typed;
        // A refused name ends the dialog here as if it were cancelled, where a real one would stay
        // open for another try.
        return r->validate(r->context, typed.c_str(), full.c_str(), filterIndex) ? 1 : 0;
    }
};

class DrawcoreSaveAs : public ::testing::Test {
protected:
    void SetUp() override { ImaSetSaveDialogFunction(ScriptedSave::Run); }
    // Removing the function lets the tests of the windowing layer's own dialog run after these.
    void TearDown() override { ImaSetSaveDialogFunction(nullptr); }
    Host host{"[Output Processors]\nScreen=HVSCREEN.DLL N\nA=HVRECORD.DLL F aaa\nB=HVRECORD.DLL F bbb\n"};
    Drawcore dc{host};
};

TEST_F(DrawcoreSaveAs, TypedNameGetsTheSelectedTypesExtension) {
    ScriptedSave::folder = host.Caller().Dir().Path().string();
    ScriptedSave::typed = "map";
    ScriptedSave::filterIndex = 3; // Screen, A, B: the second file processor
    _IMAEXPFILE file;
    std::snprintf(file.fileName, sizeof file.fileName, "%s/old.bbb", ScriptedSave::folder.c_str());
    EXPECT_EQ(dc->ExportDialog("Export", &file), 1);
    EXPECT_EQ(ScriptedSave::seenFile, "old") << "the proposal without its folder and extension";
    EXPECT_EQ(ScriptedSave::seenFilterIndex, 3) << "the type of the proposed extension";
    EXPECT_EQ(std::string(file.fileName), ScriptedSave::folder + "/map.bbb");
    // The filter index 3 counts from 1, the processor index from 0, so B is 2.
    EXPECT_EQ(file.processorIndex, 2);
}

TEST_F(DrawcoreSaveAs, ExistingFileIsReplacedOnlyWhenTheUserSaysYes) {
    ScriptedSave::folder = host.Caller().Dir().Path().string();
    ScriptedSave::typed = "map.aaa";
    ScriptedSave::filterIndex = 2;
    host.Caller().Dir().Write("map.aaa", "old");
    host.Caller().Boxes().Answer(7); // No
    _IMAEXPFILE file;
    // Answering No makes the validation fail, the scripted dialog returns 0 and ExportDialog
    // answers 2, the same as for Escape.
    EXPECT_EQ(dc->ExportDialog("Export", &file), 2);
    ASSERT_EQ(host.Caller().Boxes().Boxes().size(), 1u);
    EXPECT_NE(host.Caller().Boxes().Boxes()[0].text.find("map.aaa"), std::string::npos);
    host.Caller().Boxes().Answer(6); // Yes
    EXPECT_EQ(dc->ExportDialog("Export", &file), 1);
    EXPECT_EQ(file.processorIndex, 1);
}

// Without a host's own dialog the windowing layer's file dialog asks, with
// drawcore's check box below it.
class DrawcorePlatformSaveAs : public ::testing::Test {
protected:
    DrawcorePlatformSaveAs() {
        script->OnFailure([this](const std::string& report) { failures.push_back(report); });
    }
    Host host{"[Output Processors]\nScreen=HVSCREEN.DLL N\nA=HVRECORD.DLL F aaa\nB=HVRECORD.DLL F bbb\n"};
    Drawcore dc{host};
    std::shared_ptr<plat::ScriptResponder> script = std::make_shared<plat::ScriptResponder>();
    // Built from script, so it has to be declared after it.
    plat::ScopedResponder scope{script};
    std::vector<std::string> failures;
};

TEST_F(DrawcorePlatformSaveAs, TheTypeSetsTheExtensionAndTheCheckBoxTheSelection) {
    const std::string folder = host.Caller().Dir().Path().string();
    // The name is typed with the extension aaa before the type is changed to B, so the result
    // shows that the change replaced the extension. The last two steps tick drawcore's check box,
    // 1049, and close the dialog.
    ASSERT_TRUE(script->AddText("text 1152 plan.aaa\n"
                                "select 1136 B (*.bbb)\n"
                                "check 1049 1\n"
                                "click 1\n"));
    _IMAEXPFILE file;
    std::snprintf(file.fileName, sizeof file.fileName, "%s/old.aaa", folder.c_str());
    EXPECT_EQ(dc->ExportDialog("Export", &file), 1);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(std::string(file.fileName), folder + "/plan.bbb")
        << "the type change gave the name its extension";
    EXPECT_EQ(file.processorIndex, 2);
    EXPECT_EQ(file.selectedOnly, 1);
    ASSERT_EQ(script->Record().size(), 1u);
    const plat::Shown& shown = script->Record()[0];
    EXPECT_EQ(shown.kind, plat::ShownKind::FileSave);
    EXPECT_EQ(shown.caption, "Export");
}

TEST_F(DrawcorePlatformSaveAs, WithoutASelectionTheCheckBoxIsDisabledAndEscapeCancels) {
    ASSERT_TRUE(script->AddText("key Esc\n"));
    _IMAEXPFILE file;
    // Tells the dialog that nothing is selected. The recorded state of control 1049 must show it
    // disabled, not missing.
    file.noSelection = 1;
    EXPECT_EQ(dc->ExportDialog("Export", &file), 2);
    EXPECT_TRUE(failures.empty()) << failures.front();
    ASSERT_EQ(script->Record().size(), 1u);
    const plat::ShownControl* check = script->Record()[0].Control(1049);
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(check->enabled);
}

} // namespace
