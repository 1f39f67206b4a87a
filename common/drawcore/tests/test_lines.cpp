// Call traces of the line primitives on the recorder: what reaches the
// processor whole, and what drawcore clips, dashes and draws as arrowheads.
#include "DrawcoreTest.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

using namespace drawcore_test;

namespace {

using Scene = std::function<void(const IMAFNTAB&, GDCHANDLE)>;

// One row of the trace table. The scene runs on a new handle after the log is cleared, and
// expected is the full log that follows, so a surplus, missing or reordered call fails the case.
struct TraceCase {
    const char* name;
    std::string options; // recorder options
    Scene scene;
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TraceCase; without it a failing case would be printed as raw bytes.
void PrintTo(const TraceCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state: the recorder options differ between cases, so the test body builds Host and
// Drawcore itself.
class DrawcoreLineTrace : public ::testing::TestWithParam<TraceCase> {};

TEST_P(DrawcoreLineTrace, ReachesTheProcessorAsTraced) {
    const TraceCase& c = GetParam();
    Host host(StandardProcessors(), c.options);
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    ASSERT_NE(h, nullptr);
    host.ClearLog();
    c.scene(dc.T(), h);
    dc->DestroyGDC(h);
    // Read after DestroyGDC, while host is still alive, so calls made during the destruction would
    // show up in the trace too.
    EXPECT_EQ(host.Log(), c.expected);
}

// Runs 50 past either end of the span 0 to 100, so a clip to that span has to cut both ends.
const hvs::tagGPOINT kLine[2] = {{-50, 50}, {150, 50}};

// The slanted side is x + y = 100, so along kLine, at y 50, the inside runs from x 0 to x 50.
void ClipTriangle(const IMAFNTAB& t, GDCHANDLE h) {
    hvs::tagGPOINT tri[3] = {{0, 0}, {100, 0}, {0, 100}};
    CImaPolygon clip(tri, 3);
    t.SetClipPolygon(h, &clip);
}

// A dash of 30 and a gap of 20 repeat every 50 units. As the first style registered in a new
// Drawcore it gets id 1000, the number seen in the trace of UserDashesByTheProcessor.
int32_t UserStyle(const IMAFNTAB& t) {
    const double dashes[2] = {30, 20};
    return t.RegisterLineStyle(dashes, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Traces, DrawcoreLineTrace,
    ::testing::Values(
        TraceCase{"PolylineWhole",
                  "",
                  [](const IMAFNTAB& t, GDCHANDLE h) { t.Polyline(h, kLine, 2); },
                  {"44 Polyline n=2 -50,50 150,50 -> 1"}},
        TraceCase{"FewerThanTwoPointsDrawNothing",
                  "",
                  [](const IMAFNTAB& t, GDCHANDLE h) { t.Polyline(h, kLine, 1); },
                  {}},
        TraceCase{"ClipRectangleCutsInWorld",
                  "",
                  [](const IMAFNTAB& t, GDCHANDLE h) {
                      // No clip call shows up in the trace: drawcore cuts the line itself and
                      // sends the one remaining piece as an ordinary Polyline.
                      hvs::tagGRECT r{0, 0, 100, 100};
                      t.SetClipRect(h, &r);
                      t.Polyline(h, kLine, 2);
                  },
                  {"44 Polyline n=2 0,50 100,50 -> 1"}},
        TraceCase{"ClipPolygonCutsInOutput",
                  "",
                  [](const IMAFNTAB& t, GDCHANDLE h) {
                      // The polygon goes to the processor as well, yet the line arrives already
                      // cut. Here the result goes out through PolyPolyline, although there is only
                      // one piece.
                      ClipTriangle(t, h);
                      t.Polyline(h, kLine, 2);
                  },
                  {"65 SetClipPolygon 1 counts=3 n=3 0,0 100,0 0,100 -> 1",
                   "63 PolyPolyline counts=2 n=2 0,50 50,50 -> 1"}},
        TraceCase{
            "ProcessorClipsItself",
            "Caps10013=1\n",
            [](const IMAFNTAB& t, GDCHANDLE h) {
                ClipTriangle(t, h);
                t.Polyline(h, kLine, 2);
            },
            {"65 SetClipPolygon 1 counts=3 n=3 0,0 100,0 0,100 -> 1", "44 Polyline n=2 -50,50 150,50 -> 1"}},
        TraceCase{"UserDashesByTheProcessor",
                  "",
                  [](const IMAFNTAB& t, GDCHANDLE h) {
                      t.SetLineStyle(h, UserStyle(t));
                      t.Polyline(h, kLine, 2);
                  },
                  {"28 SetLineStyle 1000 -> 1", "44 Polyline n=2 -50,50 150,50 -> 1"}},
        TraceCase{
            "UserDashesSimulated",
            "Caps10000=0\n",
            [](const IMAFNTAB& t, GDCHANDLE h) {
                // The processor is given style 0 instead of 1000 and receives the dashes as
                // separate lines. Starting at -50 with a period of 50, they cover -50 to -20, 0 to
                // 30, 50 to 80 and 100 to 130; the last gap ends exactly at 150.
                t.SetLineStyle(h, UserStyle(t));
                t.Polyline(h, kLine, 2);
            },
            {"28 SetLineStyle 0 -> 1",
             "63 PolyPolyline counts=2,2,2,2 n=8 -50,50 -20,50 0,50 30,50 50,50 80,50 100,50 130,50 -> 1"}},
        TraceCase{"DashPhaseRunsOnAtAJoin",
                  "Caps10000=0\n",
                  [](const IMAFNTAB& t, GDCHANDLE h) {
                      // The first line uses up the dash 0 to 30 and 10 of the gap. The second
                      // starts where it ended, waits out the other 10 and draws 50 to 80. A
                      // pattern starting afresh at 40 would draw 40 to 70 and 90 to 100.
                      t.SetLineStyle(h, UserStyle(t));
                      hvs::tagGPOINT a[2] = {{0, 0}, {40, 0}}, b[2] = {{40, 0}, {100, 0}};
                      t.Polyline(h, a, 2);
                      t.Polyline(h, b, 2);
                  },
                  {"28 SetLineStyle 0 -> 1", "63 PolyPolyline counts=2 n=2 0,0 30,0 -> 1",
                   "63 PolyPolyline counts=2 n=2 50,0 80,0 -> 1"}},
        TraceCase{"TriangleEndAtScaleTwo",
                  "Caps10006=0\n",
                  [](const IMAFNTAB& t, GDCHANDLE h) {
                      // Only the last point gets a head. At scale 2 the triangle reaches 200 back
                      // from the tip and 100 to either side, closed by repeating its first point.
                      // Fill style, fill colour and line style are set before it and put back in
                      // reverse order after it.
                      t.SetLineEndStyle(h, 1, 3);
                      t.SetLineEndScale(h, 2.0);
                      hvs::tagGPOINT p[2] = {{0, 500}, {1000, 500}};
                      t.Polyline(h, p, 2);
                  },
                  {"44 Polyline n=2 0,500 1000,500 -> 1", "38 SetFillStyle 1 -> 1",
                   "32 SetFillColor 0x00000000 -> 1", "28 SetLineStyle 0 -> 1",
                   "46 Polygon n=4 800,400 1000,500 800,600 800,400 -> 1", "28 SetLineStyle 0 -> 1",
                   "32 SetFillColor 0x00000000 -> 1", "38 SetFillStyle 1 -> 1"}},
        TraceCase{"EndsLeftToTheProcessor",
                  "",
                  [](const IMAFNTAB& t, GDCHANDLE h) {
                      t.SetLineEndStyle(h, 1, 3);
                      hvs::tagGPOINT p[2] = {{0, 500}, {1000, 500}};
                      t.Polyline(h, p, 2);
                  },
                  {"44 Polyline n=2 0,500 1000,500 -> 1"}},
        TraceCase{"AllEqualPointsDrawNoArrow",
                  "Caps10006=0\n",
                  [](const IMAFNTAB& t, GDCHANDLE h) {
                      // Equal points give no direction for a head, so none is drawn and no
                      // attributes are switched, while the line still goes out with all three
                      // points.
                      t.SetLineEndStyle(h, 0, 1);
                      hvs::tagGPOINT p[3] = {{5, 5}, {5, 5}, {5, 5}};
                      t.Polyline(h, p, 3);
                  },
                  {"44 Polyline n=3 5,5 5,5 5,5 -> 1"}},
        TraceCase{"PolyPolylineWhole",
                  "",
                  [](const IMAFNTAB& t, GDCHANDLE h) {
                      hvs::tagGPOINT p[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
                      unsigned counts[2] = {2, 2};
                      t.PolyPolyline(h, p, counts, 2);
                  },
                  {"63 PolyPolyline counts=2,2 n=4 0,0 1,1 2,2 3,3 -> 1"}},
        TraceCase{"BezierOfFivePointsFlattensOneSegment",
                  "",
                  [](const IMAFNTAB& t, GDCHANDLE h) {
                      // Four points make one cubic segment, and the fifth cannot complete another,
                      // so it is left out. Sixteen equal parameter steps give 17 points; halfway,
                      // y is (3*160 + 3*160)/8 = 120, which is the ninth point, 80,120.
                      hvs::tagGPOINT p[5] = {{0, 0}, {0, 160}, {160, 160}, {160, 0}, {999, 999}};
                      t.BezPolyline(h, p, 5);
                  },
                  {"44 Polyline n=17 0,0 1.796875,28.125 6.875,52.5 14.765625,73.125 25,90 37.109375,103.125 "
                   "50.625,112.5 65.078125,118.125 80,120 94.921875,118.125 109.375,112.5 122.890625,103.125 "
                   "135,90 145.234375,73.125 153.125,52.5 158.203125,28.125 160,0 -> 1"}},
        TraceCase{"WhilePathIsRecordedLinesDrawNothing",
                  "",
                  [](const IMAFNTAB& t, GDCHANDLE h) {
                      t.BeginPath(h);
                      t.Polyline(h, kLine, 2);
                      t.EndPath(h);
                  },
                  {}},
        TraceCase{"NonFiniteCoordinateFails",
                  "",
                  [](const IMAFNTAB& t, GDCHANDLE h) {
                      // A single NaN refuses the whole call, so the valid first point does not
                      // reach the processor either.
                      hvs::tagGPOINT p[2] = {{0, 0}, {NAN, 1}};
                      EXPECT_EQ(t.Polyline(h, p, 2), 0);
                  },
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

class DrawcoreLines : public ::testing::Test {
protected:
    // Declared before dc because dc is built on it and must be destroyed first.
    Host host{StandardProcessors()};
    Drawcore dc{host};
};

TEST_F(DrawcoreLines, RegisteredStylesAreDeduplicated) {
    const double a[2] = {10, 5};
    const double b[3] = {10, 5, 1};
    int32_t first = dc->RegisterLineStyle(a, 2);
    EXPECT_EQ(first, 1000);
    EXPECT_EQ(dc->RegisterLineStyle(a, 2), 1000);
    EXPECT_EQ(dc->RegisterLineStyle(b, 2), 1000) << "only the first count lengths count";
    EXPECT_EQ(dc->RegisterLineStyle(b, 3), 1001);
    // The next double above 5; getting a new id shows that lengths are compared exactly, without a
    // tolerance.
    const double c[2] = {10, std::nextafter(5.0, 6.0)};
    EXPECT_EQ(dc->RegisterLineStyle(c, 2), 1002);
    ImaLineStyleRecord record{};
    // The result is the number of registered styles, 1000 to 1002, whereas record.count is the
    // number of lengths in style 1001; both happen to be 3.
    EXPECT_EQ(dc->GetLineStyleInfo(&record, 1001), 3);
    EXPECT_EQ(record.count, 3);
    EXPECT_EQ(record.lengths[2], 1.0);
}

// Registration finds a list again by its lengths: on a seeded stream of
// lists with many repeats, every id is the one the first registration of
// that list got, and a new list gets the next id.
TEST_F(DrawcoreLines, RegistrationIdsMatchAFirstMatchWalk) {
    std::mt19937 random(1234);
    const double pool[4] = {1, 2, 2.5, 1e-300};
    std::vector<std::vector<double>> registered;
    for (int n = 0; n < 3000; ++n) {
        // About a third of the lists have up to 10 lengths; the others have at most 3, which
        // allows only 4 + 16 + 64 = 84 different lists, so repeats are frequent.
        std::vector<double> lengths(random() % 3 == 0 ? 1 + random() % 10 : 1 + random() % 3);
        for (double& l : lengths)
            l = pool[random() % 4];
        const auto first = std::find(registered.begin(), registered.end(), lengths);
        // For a list not seen before, first is the end, so the index equals the size and gives the
        // next id. This must come before push_back, which can invalidate first.
        const int32_t expected = int32_t(1000 + (first - registered.begin()));
        if (first == registered.end())
            registered.push_back(lengths);
        ASSERT_EQ(dc->RegisterLineStyle(lengths.data(), int32_t(lengths.size())), expected) << "call " << n;
    }
    EXPECT_EQ(dc->GetLineStyleInfo(nullptr, 0), int32_t(registered.size()));
    ImaLineStyleRecord record{};
    dc->GetLineStyleInfo(&record, int32_t(1000 + registered.size() - 1));
    EXPECT_EQ(std::vector<double>(record.lengths, record.lengths + record.count), registered.back());
}

TEST(DrawcoreLineRegistry, StartsAgainWithANewInstance) {
    Host host{StandardProcessors()};
    const double a[2] = {10, 5}, b[1] = {3};
    {
        // The inner scope destroys this instance before the next is built on the same host.
        // Registering in the opposite order then swaps the ids, which shows that nothing carried
        // over.
        Drawcore dc{host};
        EXPECT_EQ(dc->RegisterLineStyle(a, 2), 1000);
        EXPECT_EQ(dc->RegisterLineStyle(b, 1), 1001);
    }
    Drawcore dc{host};
    EXPECT_EQ(dc->RegisterLineStyle(b, 1), 1000);
    EXPECT_EQ(dc->RegisterLineStyle(a, 2), 1001);
}

struct BadStyleCase {
    const char* name;
    std::vector<double> lengths;
    // Passed separately from the size of lengths: NoLengths holds a valid length but passes 0.
    int count;
};

void PrintTo(const BadStyleCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes WithParamInterface and not TestWithParam, because DrawcoreLines already derives from
// ::testing::Test and a second Test base would be ambiguous.
class DrawcoreBadLineStyle : public DrawcoreLines, public ::testing::WithParamInterface<BadStyleCase> {};

TEST_P(DrawcoreBadLineStyle, IsRefusedAndNotRegistered) {
    const BadStyleCase& c = GetParam();
    EXPECT_EQ(dc->RegisterLineStyle(c.lengths.data(), c.count), 0);
    EXPECT_EQ(dc->GetLineStyleInfo(nullptr, 0), 0);
    EXPECT_EQ(host.ReportedIds().back(), 10803);
}

INSTANTIATE_TEST_SUITE_P(Records, DrawcoreBadLineStyle,
                         ::testing::Values(BadStyleCase{"NoLengths", {1}, 0},
                                           BadStyleCase{"ElevenLengths", std::vector<double>(11, 1.0), 11},
                                           BadStyleCase{"ZeroLength", {1, 0}, 2},
                                           BadStyleCase{"NegativeLength", {-1}, 1},
                                           BadStyleCase{"NaNLength", {NAN, 1}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawcoreLines, LineStyleAndScaleSetters) {
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    EXPECT_EQ(dc->SetLineStyle(h, 6), 0);
    // Nothing is registered in this new instance, so even the first user id is refused.
    EXPECT_EQ(dc->SetLineStyle(h, 1000), 0);
    EXPECT_EQ(host.ReportedIds().back(), 10817);
    EXPECT_EQ(dc->GetLineStyle(h), 0);
    EXPECT_EQ(dc->SetLineScale(h, 0.0), 0);
    EXPECT_EQ(dc->SetLineScale(h, NAN), 0);
    EXPECT_EQ(dc->GetLineScale(h), 1.0);
    EXPECT_EQ(dc->SetLineEndStyle(h, 2, 1), 0);
    EXPECT_EQ(dc->SetLineEndStyle(h, 0, 5), 0);
    EXPECT_EQ(dc->GetLineEndStyle(h, 3), 0);
    EXPECT_EQ(dc->GetLineScale(nullptr), 1.0);
    dc->DestroyGDC(h);
}

} // namespace
