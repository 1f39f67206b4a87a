// Markers on the recorder: what the processor draws itself, the vector shapes
// drawcore draws in world coordinates and in device pixels, the clip test of
// the centres, and the attributes a marker call leaves behind.
#include "DrawcoreTest.h"

#include <cmath>
#include <functional>

#include "Marker.h"

using namespace drawcore_test;

namespace {

using Scene = std::function<int32_t(const IMAFNTAB&, GDCHANDLE)>;

// Lines of the drawing slots only: polylines, polygons, ellipses, pies,
// points, markers and clip polygons.
std::vector<std::string> Drawing(const std::vector<std::string>& log) {
    // The trailing space makes the whole slot number match. Attribute calls such as 22
    // SetLineColor or 38 SetFillStyle are dropped, so the traces below don't depend on them.
    static const char* const kSlots[] = {"44 ", "46 ", "48 ", "50 ", "55 ", "59 ", "61 ", "63 ", "65 "};
    std::vector<std::string> out;
    for (const std::string& line : log)
        for (const char* s : kSlots)
            if (line.rfind(s, 0) == 0)
                out.push_back(line);
    return out;
}

// One row of the marker table. The scene's return value is checked against result, and expected
// holds the drawing calls in order; an empty list with result 1 means that the call succeeded
// without drawing.
struct MarkerCase {
    const char* name;
    std::string profile; // [DRAWCORE] keys
    std::string options; // recorder options
    Scene scene;
    int32_t result;
    std::vector<std::string> expected;
};

void PrintTo(const MarkerCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawcoreMarkerTrace : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(DrawcoreMarkerTrace, ReachesTheProcessorAsTraced) {
    const MarkerCase& c = GetParam();
    Host host(StandardProcessors() + c.profile, c.options);
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    ASSERT_NE(h, nullptr);
    host.ClearLog();
    EXPECT_EQ(c.scene(dc.T(), h), c.result);
    dc->DestroyGDC(h);
    EXPECT_EQ(Drawing(host.Log()), c.expected);
}

const hvs::tagGPOINT kTwo[2] = {{10, 20}, {30, 40}};

// Sets both attributes on the handle and draws. Only the result of PolyMarker comes back; a
// refused code would leave the earlier one in force unnoticed, so cases must pass codes from -255
// to 255.
int32_t Marker(const IMAFNTAB& t, GDCHANDLE h, int code, double size, const hvs::tagGPOINT* p, int n) {
    t.SetMarker(h, code);
    t.SetMarkerSize(h, size);
    return t.PolyMarker(h, p, n);
}

// Scales about the origin with no translation: with 3 and 3 the centre 10,20 lands on 30,60, and a
// marker size of 2 becomes 6.
int32_t Scaled(const IMAFNTAB& t, GDCHANDLE h, double sx, double sy) {
    hvs::tagGMAT2 m{sx, 0, 0, sy, 0, 0};
    return t.SetCTM2(h, &m, 3);
}

const std::string kSymbolFace = "[DRAWCORE]\nDefault Symbol Typeface=Symbol\n";
const std::string kDrawcoreDraws = "Caps10007=0\n";
// Adds the option that moves the shapes to whole device pixels. Half sizes are rounded: size 3
// gives 1.5, drawn as 2, so a plus at 10,20 runs from 18 to 22 in y. Size 0.5 shrinks to a line of
// no length, a dot.
const std::string kDevicePixels = "Caps10007=0\nCaps10012=1\n";

// Shapes are stored in units up to 64 from the centre, so size 128 makes one unit one world unit:
// the diamond at 10,20 reaches from -54 to 74 in x. The ring is a single polygon of 19 points,
// nine for the closed outline, nine for the closed hole and one back to the start.
INSTANTIATE_TEST_SUITE_P(
    Traces, DrawcoreMarkerTrace,
    ::testing::Values(MarkerCase{"ProcessorTakesCentresAndOutputSize",
                                 "",
                                 "",
                                 [](auto& t, auto h) {
                                     // Each centre goes out in its own PolyMarker call, already
                                     // transformed. The code is logged unsigned, so -5 appears as
                                     // 4294967291, which is 4294967296 - 5.
                                     Scaled(t, h, 3, 3);
                                     return Marker(t, h, -5, 2, kTwo, 2);
                                 },
                                 1,
                                 {"61 PolyMarker 30,60 4294967291 6 \"\" -> 1",
                                  "61 PolyMarker 90,120 4294967291 6 \"\" -> 1"}},
                      MarkerCase{"ClipRectangleKeepsCentresOnItsEdge",
                                 "",
                                 "",
                                 [](auto& t, auto h) {
                                     // 30,40 is the corner of the rectangle and counts as inside;
                                     // 10,20 lies outside and is dropped without changing the
                                     // result.
                                     hvs::tagGRECT r{30, 40, 100, 100};
                                     t.SetClipRect(h, &r);
                                     return Marker(t, h, -5, 2, kTwo, 2);
                                 },
                                 1,
                                 {"61 PolyMarker 30,40 4294967291 2 \"\" -> 1"}},
                      MarkerCase{"ProcessorGetsTheSymbolGlyph",
                                 kSymbolFace,
                                 "",
                                 [](auto& t, auto h) { return Marker(t, h, -1, 2, kTwo, 1); },
                                 1,
                                 {"61 PolyMarker 10,20 32 2 \"Symbol\" -> 1"}},
                      MarkerCase{"SymbolGlyphPast255IsLeftOut",
                                 kSymbolFace,
                                 "",
                                 [](auto& t, auto h) { return Marker(t, h, -225, 2, kTwo, 1); },
                                 1,
                                 {}},
                      MarkerCase{"PlusInWorld",
                                 "",
                                 kDrawcoreDraws,
                                 [](auto& t, auto h) { return Marker(t, h, -1, 2, kTwo, 1); },
                                 1,
                                 {"44 Polyline n=2 10,19 10,21 -> 1", "44 Polyline n=2 9,20 11,20 -> 1"}},
                      MarkerCase{"FilledDiamondIsClosed",
                                 "",
                                 kDrawcoreDraws,
                                 [](auto& t, auto h) { return Marker(t, h, -7, 128, kTwo, 1); },
                                 1,
                                 {"46 Polygon n=5 10,-44 74,20 10,84 -54,20 10,-44 -> 1"}},
                      MarkerCase{"HollowCircleDrawsWithoutFill",
                                 "",
                                 kDrawcoreDraws,
                                 [](auto& t, auto h) { return Marker(t, h, -12, 2, kTwo, 1); },
                                 1,
                                 {"50 Ellipse 9,19 11,21 -> 1"}},
                      MarkerCase{
                          "LastShapeIsTheOctagonRingWithABar",
                          "",
                          kDrawcoreDraws,
                          [](auto& t, auto h) { return Marker(t, h, -112, 128, kTwo, 1); },
                          1,
                          {"46 Polygon n=19 -26,-44 46,-44 74,-16 74,56 46,84 -26,84 -54,56 -54,-16 -26,-44 "
                           "-15,-25 -35,-5 -35,45 -15,65 35,65 55,45 55,-5 35,-25 -15,-25 -26,-44 -> 1",
                           "46 Polygon n=5 4,-26 16,-26 16,20 4,20 4,-26 -> 1"}},
                      MarkerCase{"CodesPastTheTableDrawNothing",
                                 "",
                                 kDrawcoreDraws,
                                 [](auto& t, auto h) { return Marker(t, h, -113, 2, kTwo, 2); },
                                 1,
                                 {}},
                      MarkerCase{"OutsideTheClipRectangleNothingAtAll",
                                 "",
                                 kDrawcoreDraws,
                                 [](auto& t, auto h) {
                                     // The marker would cover 10 to 50 in x and 20 to 60 in y and
                                     // so overlap the rectangle, but its centre 30,40 is outside.
                                     // The centre decides, so no part is drawn.
                                     hvs::tagGRECT r{0, 0, 20, 30};
                                     t.SetClipRect(h, &r);
                                     return Marker(t, h, -1, 40, kTwo + 1, 1);
                                 },
                                 1,
                                 {}},
                      MarkerCase{"SubPixelMarkersAreDots",
                                 "",
                                 kDevicePixels,
                                 [](auto& t, auto h) { return Marker(t, h, -12, 0.5, kTwo, 2); },
                                 1,
                                 {"44 Polyline n=2 10,20 10,20 -> 1", "44 Polyline n=2 30,40 30,40 -> 1"}},
                      MarkerCase{"DevicePixelsRoundTheHalfSizes",
                                 "",
                                 kDevicePixels,
                                 [](auto& t, auto h) { return Marker(t, h, -1, 3, kTwo, 1); },
                                 1,
                                 {"44 Polyline n=2 10,18 10,22 -> 1", "44 Polyline n=2 8,20 12,20 -> 1"}},
                      MarkerCase{"DeviceEllipseGoesStraightToTheProcessor",
                                 "",
                                 kDevicePixels,
                                 [](auto& t, auto h) { return Marker(t, h, -13, 4, kTwo, 1); },
                                 1,
                                 {"50 Ellipse 8,18 12,22 -> 1"}},
                      MarkerCase{"DeviceClipRegionIsTheBoxCutByThePolygon",
                                 "",
                                 kDevicePixels + "ClipBox=0,0,50,50\n",
                                 [](auto& t, auto h) {
                                     // The option ClipBox limits the device to 0 to 50, and the
                                     // square starts at 20, so the region set for the marker is
                                     // the common part, 20 to 50 both ways. The handle's own
                                     // polygon is sent again afterwards.
                                     hvs::tagGPOINT square[4] = {{20, 20}, {100, 20}, {100, 100}, {20, 100}};
                                     CImaPolygon clip(square, 4);
                                     t.SetClipPolygon(h, &clip);
                                     hvs::tagGPOINT c{30, 30};
                                     return Marker(t, h, -1, 4, &c, 1);
                                 },
                                 1,
                                 {"65 SetClipPolygon 1 counts=4 n=4 20,20 100,20 100,100 20,100 -> 1",
                                  "65 SetClipPolygon 1 counts=4 n=4 50,20 20,20 20,50 50,50 -> 1",
                                  "44 Polyline n=2 30,28 30,32 -> 1", "44 Polyline n=2 28,30 32,30 -> 1",
                                  "65 SetClipPolygon 1 counts=4 n=4 20,20 100,20 100,100 20,100 -> 1"}},
                      MarkerCase{"PointByTheProcessor",
                                 "",
                                 "",
                                 [](auto& t, auto h) {
                                     Scaled(t, h, 2, 2);
                                     return t.Point(h, {5, 6});
                                 },
                                 1,
                                 {"59 Point 10,12 -> 1"}},
                      MarkerCase{"PointWithoutProcessorPointsIsAMarker",
                                 "",
                                 "Caps10002=0\n",
                                 [](auto& t, auto h) {
                                     // Without processor points a marker stands in, here with the
                                     // defaults of a new handle: code -1, logged as 4294967295,
                                     // and size 0.2.
                                     return t.Point(h, {5, 6});
                                 },
                                 1,
                                 {"61 PolyMarker 5,6 4294967295 0.2 \"\" -> 1"}}),
    [](const ::testing::TestParamInfo<MarkerCase>& info) { return std::string(info.param.name); });

// A triangle points the same way whether drawn in world coordinates or in
// device pixels, for a transformation that turns y up wherever it moves it.
TEST(DrawcoreMarkers, DevicePixelsKeepTheWorldOrientation) {
    // The matrix turns y into ty - y, so the centre at 100 lands on -100 or on 400. With both
    // signs covered, an orientation taken from where the point ends up, and not from the matrix
    // itself, could not hold for both.
    for (double ty : {0.0, 500.0}) {
        std::vector<std::string> traces[2];
        for (int device = 0; device < 2; ++device) {
            Host host(StandardProcessors(), device ? kDevicePixels : kDrawcoreDraws);
            Drawcore dc(host);
            ASSERT_TRUE(dc.Started());
            GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
            hvs::tagGMAT2 m{1, 0, 0, -1, 0, ty};
            dc->SetCTM2(h, &m, 3);
            host.ClearLog();
            hvs::tagGPOINT c{100, 100};
            // At size 128 and scale 1 the half size is 64, a whole number, so rounding to pixels
            // cannot make the two traces differ.
            EXPECT_EQ(Marker(dc.T(), h, -17, 128, &c, 1), 1);
            dc->DestroyGDC(h);
            traces[device] = Drawing(host.Log());
        }
        // Exactly one call is required first, because two empty traces would compare equal and
        // prove nothing.
        ASSERT_EQ(traces[0].size(), 1u);
        EXPECT_EQ(traces[0], traces[1]) << "translation " << ty;
    }
}

// With a symbol typeface, code -1 is its glyph 32 (a space): the face
// becomes the handle's text face, with attributes and pitch-and-family 0, and
// stays so; the sizing method changes for the call only.
TEST(DrawcoreMarkers, SymbolTypefaceBecomesTheTextFace) {
    Host host(StandardProcessors() + kSymbolFace + kAllEngines, kDrawcoreDraws);
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    // The face is set to something other than Symbol, and the sizing method to something other
    // than the default 1, so the checks below can tell a change or a restored value from an
    // untouched handle.
    dc->SetTextFace(h, "Arial");
    dc->SetMarkerSizingMethod(h, 2);
    hvs::tagGPOINT c{100, 100};
    host.ClearLog();
    EXPECT_EQ(Marker(dc.T(), h, -1, 20, &c, 1), 1);
    char face[64] = "";
    dc->GetTextFace(h, face);
    EXPECT_STREQ(face, "Symbol");
    EXPECT_EQ(dc->GetTextAttributes(h), 0);
    EXPECT_EQ(dc->GetTextPitchAndFamily(h), 0);
    EXPECT_EQ(dc->GetMarkerSizingMethod(h), 2);
    // A space has no visible outline, so the effect shows in the result and the handle's face, not
    // in a drawing call.
    EXPECT_TRUE(Drawing(host.Log()).empty());
    // Glyph numbers are 31 minus the code, so -225 asks for 31 + 225 = 256, one past the last that
    // can be drawn. The call still returns 1.
    EXPECT_EQ(Marker(dc.T(), h, -225, 20, &c, 1), 1);
    EXPECT_TRUE(Drawing(host.Log()).empty());
    dc->DestroyGDC(h);
}

// The symbol face's glyphs are reached by the symbol codes: -34 is its glyph
// 65 (Alpha), -134 its glyph 165 (infinity), whichever file of the set is
// installed first.
TEST(DrawcoreMarkers, SymbolGlyphsAreDrawn) {
    Host host(StandardProcessors() + kSymbolFace + kAllEngines, kDrawcoreDraws);
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    hvs::tagGPOINT c{100, 100};
    for (int code : {-34, -66, -134}) {
        host.ClearLog();
        EXPECT_EQ(Marker(dc.T(), h, code, 20, &c, 1), 1);
        // Checks only that something is drawn, since the outline depends on which installed file
        // supplies the face.
        EXPECT_FALSE(Drawing(host.Log()).empty()) << code;
    }
    dc->DestroyGDC(h);
}

// The snapshot compared before and after a marker call. The defaulted comparison covers each
// field, so an attribute added here is compared as soon as Read fills it.
struct Attributes {
    uint32_t lineColour, fillColour;
    int32_t lineStyle, lineWidth, fillStyle, mapMode;
    bool operator==(const Attributes&) const = default;
};

// The values are matched to the fields by position, so their order must follow the declaration of
// Attributes.
Attributes Read(const IMAFNTAB& t, GDCHANDLE h) {
    return {t.GetLineColor(h), t.GetFillColor(h), t.GetLineStyle(h),
            t.GetLineWidth(h), t.GetFillStyle(h), t.GetMapMode(h)};
}

// The marker draws in the text colour with thin solid lines and solid fills
// (or with the handle's own when the profile says so) and leaves the handle's
// attributes, map mode and clip polygon as they were.
TEST(DrawcoreMarkers, AttributesAndClipAreRestored) {
    for (bool fromLineAndFill : {false, true}) {
        Host host(StandardProcessors() +
                      (fromLineAndFill ? "[DRAWCORE]\nMarkerAttribsFromLineAndFill=1\n" : std::string()),
                  kDevicePixels);
        Drawcore dc(host);
        ASSERT_TRUE(dc.Started());
        GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
        // Each value differs from what the marker sets for itself, such as fill style 1 or map
        // mode 1, so a forgotten restore would show in the comparison.
        dc->SetLineColor(h, 0x0000FF);
        dc->SetFillColor(h, 0x00FF00);
        dc->SetLineStyle(h, 2);
        dc->SetLineWidth(h, 7);
        dc->SetFillStyle(h, 3);
        dc->SetMapMode(h, 8);
        hvs::tagGPOINT square[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        CImaPolygon clip(square, 4);
        dc->SetClipPolygon(h, &clip);
        Attributes before = Read(dc.T(), h);
        // Clears the setup calls above, including the first SetClipPolygon, which would otherwise
        // be counted among the clips.
        host.ClearLog();
        hvs::tagGPOINT c{50, 50};
        EXPECT_EQ(Marker(dc.T(), h, -7, 20, &c, 1), 1);
        EXPECT_EQ(Read(dc.T(), h), before);
        CImaPolygon after;
        dc->GetClipPolygon(h, &after);
        EXPECT_EQ(after.GetTotalVertexCount(), clip.GetTotalVertexCount());
        std::vector<std::string> log = host.Log();
        auto has = [&](const std::string& line) {
            return std::find(log.begin(), log.end(), line) != log.end();
        };
        // 0x00000000 is the text colour, which the test leaves alone. The handle's own line colour
        // is 0x0000FF, so restoring it logs a different line and cannot satisfy this check.
        EXPECT_EQ(has("22 SetLineColor 0x00000000 -> 1"), !fromLineAndFill);
        EXPECT_EQ(has("38 SetFillStyle 1 -> 1"), !fromLineAndFill);
        // The recorder answers with the mode it had, so the line shows both the switch to 1 and
        // the former mode 8. It is expected in both runs, whatever the profile key says.
        EXPECT_TRUE(has("14 SetMapMode 1 -> 8"));
        // The pixel copy of the clip region goes in, the handle's own comes back.
        std::vector<std::string> clips;
        for (const std::string& line : log)
            if (line.rfind("65 ", 0) == 0)
                clips.push_back(line);
        EXPECT_EQ(clips.size(), 2u);
        dc->DestroyGDC(h);
    }
}

// One call or short sequence whose outcome is packed into a single number. Where a refusal must
// also leave the old value in place, a term 10 * (...) is added, so that a changed value cannot
// pass as 0.
struct AttributeCase {
    const char* name;
    std::function<int32_t(const IMAFNTAB&, GDCHANDLE)> call;
    int32_t result;
    bool reported; // 10803
};

void PrintTo(const AttributeCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawcoreMarkerAttribute : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(DrawcoreMarkerAttribute, AnswersAndReports) {
    const AttributeCase& c = GetParam();
    Host host(StandardProcessors());
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    EXPECT_EQ(c.call(dc.T(), h), c.result);
    // Works both ways: a case with reported false fails if 10803 appears at all. Reports are not
    // cleared after the handle is created, so creation must not cause one either.
    EXPECT_EQ(Contains(host.ReportedIds(), 10803), c.reported);
    dc->DestroyGDC(h);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawcoreMarkerAttribute,
    ::testing::Values(
        AttributeCase{"NewHandleDefaults",
                      [](auto& t, auto h) {
                          return t.GetMarker(h) == -1 && t.GetMarkerSize(h) == 0.2 &&
                                 t.GetMarkerSizingMethod(h) == 1;
                      },
                      1, false},
        AttributeCase{"MarkerLimitsAreKept",
                      [](auto& t, auto h) { return t.SetMarker(h, 255) && t.SetMarker(h, -255); }, 1, false},
        AttributeCase{"Marker256Refused",
                      [](auto& t, auto h) { return t.SetMarker(h, 256) + 10 * (t.GetMarker(h) != -1); }, 0,
                      true},
        AttributeCase{"MarkerMinus256Refused", [](auto& t, auto h) { return t.SetMarker(h, -256); }, 0, true},
        AttributeCase{"SizingMethodThreeQuietlyRefused",
                      [](auto& t, auto h) {
                          return t.SetMarkerSizingMethod(h, 3) + 10 * (t.GetMarkerSizingMethod(h) != 1);
                      },
                      0, false},
        AttributeCase{"DefaultSizingMethodReachesNewHandles",
                      [](auto& t, auto) {
                          // The default reaches handles created after the change, so a second
                          // handle is made here and h is not asked.
                          t.SetDefaultMarkerSizingMethod(2);
                          GDCHANDLE second = t.CreateWindowGDC(nullptr, kRecorder, 0);
                          int32_t method = t.GetMarkerSizingMethod(second);
                          t.DestroyGDC(second);
                          return t.GetDefaultMarkerSizingMethod() == 2 && method == 2 &&
                                 t.SetDefaultMarkerSizingMethod(0) == 0;
                      },
                      1, false},
        AttributeCase{"BadHandleMarkerSizeIsZero",
                      [](auto& t, auto) { return t.GetMarkerSize(nullptr) == 0.0 ? 7 : 0; }, 7, true},
        AttributeCase{"NoCentresIsDone", [](auto& t, auto h) { return t.PolyMarker(h, nullptr, 0); }, 1,
                      false},
        AttributeCase{"NegativeCountRefused", [](auto& t, auto h) { return t.PolyMarker(h, kTwo, -1); }, 0,
                      true},
        AttributeCase{"NonFiniteCentreRefused",
                      [](auto& t, auto h) {
                          hvs::tagGPOINT p{std::nan(""), 0};
                          return t.PolyMarker(h, &p, 1);
                      },
                      0, true}),
    [](const ::testing::TestParamInfo<AttributeCase>& info) { return std::string(info.param.name); });

// Every shape of the table is well formed: known kinds, enough points for
// their kind, coordinates inside the marker box.
TEST(DrawcoreMarkers, ShapeTableIsWellFormed) {
    // Valid indexes run from 0 to kVectorMarkerShapes - 1, and the lookup answers null just
    // outside either end.
    EXPECT_EQ(drawcore::VectorMarkerShape(-1), nullptr);
    EXPECT_EQ(drawcore::VectorMarkerShape(drawcore::kVectorMarkerShapes), nullptr);
    // Fewest points for each kind, indexed by kind; entry 0 is a filler, because a kind of 0 ends
    // the shape.
    const int minimum[7] = {0, 2, 3, 2, 2, 4, 4};
    for (int i = 0; i < drawcore::kVectorMarkerShapes; ++i) {
        // A shape is a run of parts: a kind byte, a count byte, then count pairs of x and y. A
        // kind byte of 0 follows the last part.
        const int8_t* at = drawcore::VectorMarkerShape(i);
        ASSERT_NE(at, nullptr);
        int parts = 0;
        for (; *at; ++parts) {
            // The count is read as unsigned, since one above 127 would come out negative from
            // int8_t.
            int kind = at[0], count = static_cast<uint8_t>(at[1]);
            // Has to stop the test, because kind indexes minimum in the next line, and a wrong
            // kind would also mean that the walk has lost its place.
            ASSERT_TRUE(kind >= 1 && kind <= 6) << "shape " << i;
            EXPECT_GE(count, minimum[kind]) << "shape " << i << " part " << parts;
            for (int k = 0; k < 2 * count; ++k)
                EXPECT_LE(std::abs(at[2 + k]), 64) << "shape " << i;
            // Skips the two header bytes and the points: a part of 4 points takes 2 + 8 = 10
            // bytes.
            at += 2 + 2 * count;
        }
        EXPECT_GT(parts, 0) << "shape " << i;
    }
}

} // namespace
