// The enhanced-metafile filter through the real loader: options, the run,
// the reader's limits, the state the records set up, and the objects of
// shapes, paths, pens, brushes, text and bitmaps.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "EmfWriter.h"
#include "RecordingHost.h"

#include <platform/base/Profile.h>
#include <platform/gdi/Gdi.h>
#include <platform/gdi/Metafile.h>
#include <platform/imaging/Codec.h>
#include <testkit/ToolbaseHost.h>

namespace {

using emftest::EmfWriter;
using hvitest::Recorded;
using hvitest::RecordingHost;

// Record types used below.
using namespace plat::emr;

// Each test writes a metafile with EmfWriter, plays it through the filter from memory or from a
// file, and compares the objects RecordingHost collected with the expected ones. The fixture keeps
// the caller, whose error calls, directory and profile the tests inspect, beside the host that
// loads the filter. Play empties the host before a run, while tests that call the host directly
// clear it themselves between runs. Expected y values are negated, since logical y grows downward
// and output y grows upward.
class Emf : public ::testing::Test {
protected:
    testkit::CallerInstanceFixture caller;
    RecordingHost host{"emfimport"};

    int32_t Play(const std::vector<uint8_t>& bytes) {
        host.Clear();
        return host.ImportMemory(bytes);
    }
    // The drawable objects, without header and end marker.
    std::vector<const Recorded*> Drawn() const {
        // The pointers lead into host.objects, so they hold only until the host is cleared or
        // plays again.
        std::vector<const Recorded*> out;
        for (const auto& r : host.objects)
            if (r.Kind() != HviObjectKind::Header && r.Kind() != HviObjectKind::EndOfObjects)
                out.push_back(&r);
        return out;
    }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        return caller.Dir().Write(name, std::string(bytes.begin(), bytes.end())).string();
    }
    bool Reported(uint16_t id) {
        for (const auto& call : caller.Errors().Calls())
            if (call.messageId == id)
                return true;
        return false;
    }
};

TEST_F(Emf, TheDrawingCoresOptionsLeaveTheProfileAlone) {
    ASSERT_TRUE(host.Loaded());
    // The stored value is the opposite of the default. A run that saved its defaults would
    // therefore change the text compared below.
    const std::string profile = "[Options,EMFIMPORT]\nBreakApart=0\n";
    caller.Dir().Write("hvtest.ini", profile);
    EmfWriter w;
    w.Points(kPolyline, {0, 0, 10, 10});
    EXPECT_EQ(host.ImportMemory(w.Finish(), 3, "ForgetOptions=1,Defaults=1"), 1);
    EXPECT_EQ(Drawn().size(), 1u) << "defaults break the metafile apart";
    EXPECT_EQ(testkit::ReadFile(caller.ProfilePath()), profile);
    host.Clear();
    // Finish has already completed w.bytes in place. Calling it again would append a second
    // end-of-file record, so the bytes are reused directly.
    EXPECT_EQ(host.ImportMemory(w.bytes, 3, nullptr), 1)
        << "memory without options: defaults, nothing written";
    EXPECT_EQ(testkit::ReadFile(caller.ProfilePath()), profile);
}

TEST_F(Emf, BreakApartOffDeliversTheWholeMetafile) {
    EmfWriter w(4, 640, 480);
    w.Points(kPolyline, {0, 0, 10, 10});
    const std::vector<uint8_t> bytes = w.Finish();
    const std::string path = WriteFile("whole.emf", bytes);
    EXPECT_EQ(host.ImportFile(path, 3, "BreakApart=0"), 1);
    // Header, metafile and end marker; the polyline inside does not arrive as an object of its
    // own.
    ASSERT_EQ(host.objects.size(), 3u);
    EXPECT_EQ(host.objects[1].Kind(), HviObjectKind::Metafile);
    EXPECT_EQ(host.objects[1].object.metafileType, 2);
    // The host reads the bits back from the handle and they equal the input byte for byte.
    EXPECT_EQ(host.objects[1].metafileBytes, bytes);
    EXPECT_EQ(host.objects[1].object.metafileBounds[2], 640);
    EXPECT_EQ(host.objects[1].object.metafileBounds[1], 480) << "top above bottom";
    EXPECT_EQ(host.objects[2].Kind(), HviObjectKind::EndOfObjects);
    char value[8] = {};
    // Without ForgetOptions the option given for this run is saved, so the profile now holds it.
    plat::GetPrivateProfileString("Options,EMFIMPORT", "BreakApart", "", value, sizeof value,
                                  caller.ProfilePath().string().c_str());
    EXPECT_STREQ(value, "0");
}

TEST_F(Emf, TheHeaderGivesTheDrawingSizeInInches) {
    EmfWriter w(4, 400, 200); // 1000 px on 250 mm: 0.25 mm a pixel
    ASSERT_EQ(Play(w.Finish()), 1);
    const HviObject& h = host.objects.front().object;
    EXPECT_EQ(h.moduleId, 148);
    // 400 pixels at 0.25 mm are 100 mm, or about 3.937 inches.
    EXPECT_NEAR(h.width, 400 * 0.25 / 25.4, 1e-12);
    EXPECT_NEAR(h.height, 200 * 0.25 / 25.4, 1e-12);
    EXPECT_EQ(h.headerFlags, HVIHDR_WIDTH | HVIHDR_HEIGHT);
    // The two records are the header and the end-of-file record, as this metafile draws nothing.
    EXPECT_EQ(h.inputSize, 2u) << "progress counts records";
    EXPECT_EQ(host.objects.back().object.inputPosition, 2u);
}

struct ReaderCase {
    const char* name;
    int extra; // bytes added (positive) or cut (negative) at the end
    int32_t result;

    friend void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }
};

class Reader : public Emf, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(Reader, TheMetafileEndsAtItsNBytes) {
    EmfWriter w;
    w.Points(kPolyline, {0, 0, 10, 10});
    // One palette colour makes the end-of-file record 24 bytes long. Cutting 4 bytes therefore
    // removes its closing size field and leaves the earlier records whole.
    std::vector<uint8_t> bytes = w.Finish({0x00112233});
    if (GetParam().extra > 0)
        bytes.insert(bytes.end(), size_t(GetParam().extra), 0xEE);
    else
        bytes.resize(bytes.size() - size_t(-GetParam().extra));
    EXPECT_EQ(Play(bytes), GetParam().result);
    host.Clear();
    // The same bytes go through the file as well, since memory and stream are opened on separate
    // ways in the reader.
    EXPECT_EQ(host.ImportFile(WriteFile("r.emf", bytes)), GetParam().result);
    if (GetParam().result == 1) {
        EXPECT_EQ(Drawn().size(), 1u);
    } else {
        // The shortage is found when the input is opened, not on reaching the last record, so not
        // even the header or the polyline gets out.
        EXPECT_TRUE(host.objects.empty());
    }
}

// 13 trailing bytes are not a multiple of four, so they could not pass for whole records either.
INSTANTIATE_TEST_SUITE_P(Cases, Reader,
                         ::testing::Values(ReaderCase{"Exact", 0, 1}, ReaderCase{"TrailingBytes", 13, 1},
                                           ReaderCase{"Truncated", -4, 14108}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Emf, AWindowsMetafileIsNotAnEnhancedOne) {
    const std::vector<uint8_t> wmf = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0,
                                      3, 0, 0, 0, 0, 0, 3,  0, 0, 0, 0, 0};
    // The name ends in .emf on purpose: the content has to decide, and it is refused before an
    // object is delivered.
    EXPECT_EQ(host.ImportFile(WriteFile("really.emf", wmf)), 14108);
    EXPECT_TRUE(host.objects.empty());
    EXPECT_TRUE(Reported(14108));
}

struct BezierCase {
    const char* name;
    std::vector<int32_t> xy;
    size_t points;

    friend void PrintTo(const BezierCase& c, std::ostream* os) { *os << c.name; }
};

class Bezier : public Emf, public ::testing::WithParamInterface<BezierCase> {};

// A curve of 1 + 3n points is flattened segment by segment into 17 points each, with both ends
// included. The points are stored as x, y pairs, so point i starts at index 2 * i.
TEST_P(Bezier, SeventeenPointsPerSegment) {
    EmfWriter w;
    w.Begin(kPolyBezier).Rect(0, 0, 0, 0).U32(uint32_t(GetParam().xy.size() / 2));
    for (int32_t v : GetParam().xy)
        w.I32(v);
    w.End();
    ASSERT_EQ(Play(w.Finish()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    const std::vector<double>& p = drawn[0]->points;
    ASSERT_EQ(p.size(), 2 * GetParam().points);
    EXPECT_EQ(p[0], GetParam().xy[0]);
    EXPECT_EQ(p[1], -GetParam().xy[1]) << "y grows upward";
    if (GetParam().points >= 17) {
        // Point 16 is the end of the first segment, t = 1, and must hit the fourth control point
        // without rounding drift.
        EXPECT_DOUBLE_EQ(p[2 * 16], GetParam().xy[6]);
        // Midpoint of the segment (0,0) (0,100) (100,100) (100,0): t = 1/2.
        EXPECT_DOUBLE_EQ(p[2 * 8], 50);
        // At t = 1/2 the weights are 1, 3, 3, 1 over 8, so y is (0 + 300 + 300 + 0) / 8 = 75,
        // negated for the output.
        EXPECT_DOUBLE_EQ(p[2 * 8 + 1], -75);
    }
    if (GetParam().points == 34) {
        // Point 16 closes the first segment and point 17 opens the second, at the same place.
        EXPECT_EQ(p[2 * 16], p[2 * 17]) << "the joint repeats";
    }
}

// Three points are one short of a segment and come through as they are. Seven points are 1 + 3 *
// 2, two segments, and give 2 * 17 = 34.
INSTANTIATE_TEST_SUITE_P(
    Cases, Bezier,
    ::testing::Values(BezierCase{"ThreePointsPassUnchanged", {0, 0, 5, 5, 9, 0}, 3},
                      BezierCase{"OneSegment", {0, 0, 0, 100, 100, 100, 100, 0}, 17},
                      BezierCase{
                          "TwoSegments", {0, 0, 0, 100, 100, 100, 100, 0, 100, -50, 200, -50, 200, 0}, 34}),
    [](const auto& info) { return std::string(info.param.name); });

// No object is selected here, so the rectangle takes the initial state: a solid black pen of width
// 0 and a solid white brush.
TEST_F(Emf, ADefaultStateDrawsWithStockObjects) {
    EmfWriter w;
    w.Simple(kRectangle, {10, 20, 30, 40});
    ASSERT_EQ(Play(w.Finish()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    const HviObject& o = drawn[0]->object;
    EXPECT_EQ(o.lineBundle.style, 0);
    EXPECT_EQ(o.lineBundle.width, 0);
    EXPECT_EQ(o.lineBundle.red + o.lineBundle.green + o.lineBundle.blue, 0);
    EXPECT_EQ(o.fillBundle.style, 1);
    EXPECT_EQ(o.fillBundle.red, 255);
    EXPECT_EQ(o.box[0], 10);
    // The top edge of 20 arrives as -20 and the bottom edge of 40 as -40.
    EXPECT_EQ(o.box[1], -20);
    EXPECT_EQ(o.box[3], -40);
}

TEST_F(Emf, StateRecordsShapeTheBundles) {
    EmfWriter w;
    // The high bit marks a stock object rather than a slot of the handle table, so nothing has to
    // be created first.
    w.Simple(kSelectObject, {int32_t(0x80000005)}); // null brush
    w.Simple(kRectangle, {0, 0, 1, 1});
    // The colour has red in its lowest byte, so 0x0000FF is pure red and shows as fillBundle.red
    // 255 below.
    w.Simple(kCreateBrushIndirect, {0, 2, 0x0000FF, 5}); // hatched, diagonal cross
    w.Simple(kSelectObject, {0});
    w.Simple(kRectangle, {0, 0, 1, 1});
    // A user-styled pen with 12 entries and a geometric dashed one.
    w.Begin(kExtCreatePen)
        .U32(1)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0x10007)
        .U32(3)
        .U32(0)
        .U32(0x00FF00)
        .U32(0)
        .U32(12);
    // Dash i has length i + 1, so a length also tells which entry it came from.
    for (int i = 0; i < 12; ++i)
        w.U32(uint32_t(i + 1));
    w.End();
    w.Simple(kSelectObject, {1});
    w.Simple(kRectangle, {0, 0, 1, 1});
    // The dashed pen brings no dash entries of its own, as its count is 0; its dashes come from
    // the style number alone.
    w.Begin(kExtCreatePen)
        .U32(2)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0x10000 | 0x200 | 1)
        .U32(5)
        .U32(0)
        .U32(0)
        .U32(0)
        .U32(0)
        .End();
    w.Simple(kSelectObject, {2});
    w.Simple(kRectangle, {0, 0, 1, 1});
    ASSERT_EQ(Play(w.Finish()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 4u);
    // The null brush turns the filling off, where the default state would have given style 1.
    EXPECT_EQ(drawn[0]->object.fillBundle.style, 0);
    EXPECT_EQ(drawn[1]->object.fillBundle.style, 7);
    EXPECT_EQ(drawn[1]->object.fillBundle.red, 255);
    EXPECT_EQ(drawn[2]->object.lineBundle.style, -1);
    // Of the 12 entries the line bundle keeps the first ten; dashes[9] being 10 shows that the
    // surplus was cut from the end.
    EXPECT_EQ(drawn[2]->object.lineBundle.dashCount, 10);
    EXPECT_EQ(drawn[2]->object.lineBundle.dashes[9], 10.0f);
    EXPECT_EQ(drawn[2]->object.lineBundle.width, 3);
    EXPECT_EQ(drawn[3]->object.lineBundle.style, 1);
}

TEST_F(Emf, RestoreUndoesWhatFollowedTheSave) {
    EmfWriter w;
    w.Simple(kSaveDC);
    w.Simple(kCreatePen, {0, 0, 4, 4, 0x0000FF});
    w.Simple(kSelectObject, {0});
    w.Simple(kRectangle, {0, 0, 1, 1});
    w.Simple(kSaveDC);
    // Only two states were saved, so five steps back reach below the bottom of the stack. The
    // restore stops at the first state instead of failing.
    w.Simple(kRestoreDC, {-5});
    w.Simple(kRectangle, {0, 0, 1, 1});
    ASSERT_EQ(Play(w.Finish()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0]->object.lineBundle.red, 255);
    // The red pen was selected after the first save, so the state from before it still has the
    // black stock pen.
    EXPECT_EQ(drawn[1]->object.lineBundle.red, 0) << "the first state, with the stock pen";
}

struct MappingCase {
    const char* name;
    int32_t mode;
    double x; // output x of logical x 100

    friend void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }
};

class Mapping : public Emf, public ::testing::WithParamInterface<MappingCase> {};

// The writer's reference device stays the same in all cases; only the mode changes the scale.
TEST_P(Mapping, MappingModesScaleLogicalUnits) {
    EmfWriter w;
    w.Simple(kSetMapMode, {GetParam().mode});
    w.Points(kPolyline, {0, 0, 100, 100});
    ASSERT_EQ(Play(w.Finish()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    // Index 2 is the x of the second point, whose logical value is 100.
    EXPECT_NEAR(drawn[0]->points[2], GetParam().x, 1e-9);
}

// Output has 1000 units to the inch for the English and twip modes. 100 hundredths of an inch make
// 1000, and 100 twips make 100 * 1000 / 1440, about 69.4. Text mode leaves the value alone.
INSTANTIATE_TEST_SUITE_P(Cases, Mapping,
                         ::testing::Values(MappingCase{"Text", 1, 100}, MappingCase{"LowEnglish", 4, 1000},
                                           MappingCase{"LowMetric", 2, 100 * 1000 / 2540.0},
                                           MappingCase{"Twips", 6, 100 * 1000 / 1440.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Emf, LeftMultiplyAppliesTheRecordsTransformFirst) {
    EmfWriter w;
    // The fields are m11, m12, m21, m22, dx, dy, with x' = m11 * x + m21 * y + dx and y' = m12 * x
    // + m22 * y + dy, so (1,0) turns to (0,1).
    w.Begin(kSetWorldTransform).F32(0).F32(1).F32(-1).F32(0).F32(0).F32(0).End(); // quarter turn
    w.Begin(kModifyWorldTransform).F32(1).F32(0).F32(0).F32(1).F32(10).F32(0).U32(2).End();
    w.Points(kPolyline, {0, 0, 1, 0});
    ASSERT_EQ(Play(w.Finish()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    // (0,0) translated to (10,0), then turned to (0,10): output y -10.
    EXPECT_NEAR(drawn[0]->points[0], 0, 1e-9);
    // The other order would turn (0,0) onto itself and then move it to (10,0), so this point tells
    // the two orders apart.
    EXPECT_NEAR(drawn[0]->points[1], -10, 1e-9);
}

TEST_F(Emf, PathsDeliverTheirFigures) {
    EmfWriter w;
    // An open path collects lines and polygons without delivering them. The ellipse does not wait
    // for the fill, which makes it the first object although the lines were written before it.
    w.Simple(kBeginPath);
    w.Simple(kMoveToEx, {0, 0});
    w.Simple(kLineTo, {10, 0});
    w.Simple(kLineTo, {10, 10});
    w.Simple(kCloseFigure);
    w.Simple(kEllipse, {0, 0, 5, 5});                                 // drawn at once
    w.Begin(kArc).Rect(0, 0, 5, 5).I32(0).I32(0).I32(5).I32(5).End(); // not drawn
    w.Simple(kEndPath);
    w.Simple(kFillPath, {0, 0, 0, 0});
    // The first fill consumed the path, so this one must add no object; the count of 3 below
    // depends on it.
    w.Simple(kFillPath, {0, 0, 0, 0}); // the path is empty now
    w.Simple(kBeginPath);
    w.Points(kPolygon, {0, 0, 4, 0, 4, 4, 0, 4});
    w.Simple(kEndPath);
    w.Simple(kStrokePath, {0, 0, 0, 0});
    ASSERT_EQ(Play(w.Finish()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0]->Kind(), HviObjectKind::Ellipse);
    EXPECT_EQ(drawn[1]->Kind(), HviObjectKind::Area);
    // Closing the figure does not repeat its first point: three corners, three points.
    EXPECT_EQ(drawn[1]->contourCounts, std::vector<int32_t>{3});
    // Filling alone draws no outline, which the line bundle says with style 5.
    EXPECT_EQ(drawn[1]->object.lineBundle.style, 5);
    EXPECT_EQ(drawn[2]->Kind(), HviObjectKind::Curve);
    // Four corners of x and y make 8 numbers, delivered as a curve because the path was stroked
    // and not filled.
    EXPECT_EQ(drawn[2]->points.size(), 8u);
    // Stroking alone leaves the inside empty.
    EXPECT_EQ(drawn[2]->object.fillBundle.style, 0);
}

TEST_F(Emf, TextArrivesAsUtf8WithItsFont) {
    EmfWriter w;
    w.Begin(kExtTextOutW).Rect(0, 0, 0, 0).U32(1).F32(1).F32(1);
    // The string begins at 76: 36 bytes up to the scales and 40 for the text description with its
    // position, count, offsets and rectangle.
    w.I32(100).I32(200).U32(5).U32(76).U32(0).Rect(0, 0, 0, 0).U32(0).Utf16("Arial").End();
    w.Begin(kExtTextOutA).Rect(0, 0, 0, 0).U32(1).F32(1).F32(1);
    w.I32(0).I32(0).U32(2).U32(76).U32(0).Rect(0, 0, 0, 0).U32(0).U8(0xE9).U8(0x80).U16(0).End();
    w.Begin(kPolyTextOutA).Rect(0, 0, 0, 0).U32(1).F32(1).F32(1).U32(2);
    // Two descriptions of 40 bytes follow the first 40 bytes of the record, so the characters
    // begin at 120. The first string has two of them, which puts the second at 122.
    w.I32(0).I32(0).U32(2).U32(120).U32(0).Rect(0, 0, 0, 0).U32(0);
    w.I32(5).I32(5).U32(3).U32(122).U32(0).Rect(0, 0, 0, 0).U32(0);
    w.U8('a').U8('b').U8('x').U8('y').U8('z').U8(0).U16(0).End();
    ASSERT_EQ(Play(w.Finish()), 1);
    auto drawn = Drawn();
    // The last record carries two strings and gives two text objects.
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0]->text, "Arial");
    EXPECT_EQ(drawn[0]->object.position[0], 100);
    EXPECT_EQ(drawn[0]->object.position[1], -200);
    EXPECT_EQ(drawn[0]->object.textAngle, 0);
    plat::LOGFONT stock{};
    // The expected face is read from the platform's stock font, since no font was selected and its
    // name may differ between systems.
    plat::GetObject(plat::GetStockObject(17), sizeof stock, &stock);
    EXPECT_STREQ(drawn[0]->object.face, stock.lfFaceName);
    EXPECT_EQ(drawn[1]->text, "\xC3\xA9\xE2\x82\xAC") << "Windows-1252 e-acute and euro";
    EXPECT_EQ(drawn[2]->text, "ab");
    EXPECT_EQ(drawn[3]->text, "xyz");
}

// A one-bit bitmap of 33 x 2 pixels: rows of 8 bytes.
void MonoBitBlt(EmfWriter& w, uint32_t type, uint32_t rop) {
    const bool stretch = type == kStretchBlt;
    // StretchBlt has two more fields than BitBlt, the source width and height, which push the
    // bitmap header from 100 to 108.
    const uint32_t bmi = stretch ? 108 : 100;
    w.Begin(type).Rect(0, 0, 0, 0).I32(0).I32(0).I32(33).I32(2).U32(rop).I32(0).I32(0);
    // 48 bytes are the 40-byte bitmap header and two colours; 16 bytes are the two pixel rows.
    w.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(0).U32(bmi).U32(48).U32(bmi + 48).U32(16);
    if (stretch)
        w.I32(33).I32(2);
    // 33 one-bit pixels need 5 bytes, and rows are padded to a multiple of four, hence 8. The
    // width just past 32 shows whether that padding is respected.
    w.U32(40).I32(33).I32(2).U16(1).U16(1).U32(0).U32(0).I32(0).I32(0).U32(2).U32(0);
    w.U32(0).U32(0xFFFFFF);
    for (int i = 0; i < 16; ++i)
        w.U8(uint8_t(0xA0 + i));
    w.End();
}

TEST_F(Emf, BitmapRecordsByRasterOperation) {
    EmfWriter w;
    // A source copy has to deliver the bitmap itself.
    MonoBitBlt(w, kBitBlt, 0xCC0020);
    // Whiteness ignores the source, so it becomes a white rectangle without an outline even though
    // the record carries pixels.
    MonoBitBlt(w, kStretchBlt, 0xFF0062);
    MonoBitBlt(w, kBitBlt, 0x550009); // destination invert: nothing to deliver
    ASSERT_EQ(Play(w.Finish()), 1);
    auto drawn = Drawn();
    // Three records, two objects: the inversion of the destination has no counterpart among the
    // objects and is passed over without ending the run.
    ASSERT_EQ(drawn.size(), 2u);
    ASSERT_EQ(drawn[0]->Kind(), HviObjectKind::Bitmap);
    EXPECT_TRUE(drawn[0]->hadBitmap);
    EXPECT_EQ(drawn[0]->bitmapWidth, 33);
    EXPECT_EQ(drawn[0]->bitmapBits, 1);
    EXPECT_EQ(drawn[0]->bitmapBytes, 16) << "two rows of 8 bytes";
    EXPECT_EQ(drawn[0]->object.bitmapBox[2], 33);
    EXPECT_EQ(drawn[1]->Kind(), HviObjectKind::Rectangle);
    EXPECT_EQ(drawn[1]->object.fillBundle.red, 255);
    EXPECT_EQ(drawn[1]->object.lineBundle.style, 5);
}

// A bitmap header of width x 2 pixels with the given depth and coding and
// two colours for the indexed depths.
std::vector<uint8_t> BitmapInfo(int32_t width, uint16_t bpp, uint32_t compression, uint32_t imageBytes) {
    EmfWriter h;
    // The constructor has already written a metafile header. It is dropped so that the writer
    // serves as a plain byte buffer, and offsets then count from the bitmap header.
    h.bytes.clear();
    h.U32(40).I32(width).I32(2).U16(1).U16(bpp).U32(compression).U32(imageBytes).I32(0).I32(0);
    h.U32(bpp <= 8 ? 2 : 0).U32(0);
    // Indexed depths announce and carry two colours, making 48 bytes in all; deeper ones end after
    // the 40 bytes.
    if (bpp <= 8)
        h.U32(0x000000).U32(0xFFFFFF);
    return h.bytes;
}

void StretchDibits(EmfWriter& w, const std::vector<uint8_t>& info, const std::vector<uint8_t>& bits) {
    // The fixed fields take 80 bytes and the bitmap header follows directly, so the pixels begin
    // at 80 plus its size: 128 for an indexed bitmap, 120 for the others.
    const uint32_t offBits = 80 + uint32_t(info.size());
    w.Begin(kStretchDIBits).Rect(0, 0, 0, 0).I32(0).I32(0).I32(0).I32(0).I32(4).I32(2);
    w.U32(80).U32(uint32_t(info.size())).U32(offBits).U32(uint32_t(bits.size())).U32(0).U32(0xCC0020);
    w.I32(40).I32(20).Raw(info).Raw(bits).End();
}

// Pixels other writers compress (run lengths, JPEG, PNG) are decoded, in a
// bitmap record and in a pattern brush alike; pixels that cannot be
// decoded leave out their bitmap with a warning, and the records after it
// are read on.
TEST_F(Emf, CompressedBitmapsAreDecodedAndUnreadableOnesLeftOut) {
    const std::vector<uint8_t> rle8 = {4, 1, 0, 0, 2, 0, 2, 1, 0, 1}; // rows 1 1 1 1 and 0 0 1 1
    plat::Image picture;
    picture.width = 3;
    picture.height = 2;
    picture.bitsPerPixel = 24;
    picture.bits.assign(picture.Stride() * 2, 0x40);
    std::vector<uint8_t> png;
    // The picture is encoded by the platform's own codec, so no image bytes have to be kept in the
    // test.
    ASSERT_TRUE(plat::WriteImage(plat::ImageSink::ToMemory(png), picture, plat::ImageFormat::Png));
    EmfWriter w;
    StretchDibits(w, BitmapInfo(4, 8, plat::BI_RLE8, uint32_t(rle8.size())), rle8);
    StretchDibits(w, BitmapInfo(3, 24, 5, uint32_t(png.size())), png);
    std::vector<uint8_t> broken = png;
    // 20 bytes end inside the first chunk after the PNG signature, so the size of the picture
    // cannot be read completely.
    broken.resize(20);
    StretchDibits(w, BitmapInfo(3, 24, 5, uint32_t(broken.size())), broken);
    const std::vector<uint8_t> info = BitmapInfo(4, 8, plat::BI_RLE8, uint32_t(rle8.size()));
    // The brush record has 32 fixed bytes, then the bitmap header and the coded pixels. It takes
    // slot 1, which the next record selects.
    w.Begin(kCreateDibPatternBrushPt).U32(1).U32(0).U32(32).U32(uint32_t(info.size()));
    w.U32(32 + uint32_t(info.size())).U32(uint32_t(rle8.size())).Raw(info).Raw(rle8).End();
    w.Simple(kSelectObject, {1});
    w.Simple(kRectangle, {0, 0, 10, 10});
    ASSERT_EQ(Play(w.Finish()), 1);
    auto drawn = Drawn();
    // The broken picture is the missing fourth object. That the brush and the rectangle still
    // arrive shows that reading went on after it.
    ASSERT_EQ(drawn.size(), 3u);
    ASSERT_TRUE(drawn[0]->hadBitmap);
    EXPECT_EQ(drawn[0]->bitmapWidth, 4);
    EXPECT_EQ(drawn[0]->bitmapBits, 8);
    ASSERT_TRUE(drawn[1]->hadBitmap);
    EXPECT_EQ(drawn[1]->bitmapWidth, 3);
    EXPECT_EQ(drawn[1]->bitmapHeight, 2);
    ASSERT_EQ(drawn[2]->Kind(), HviObjectKind::Rectangle);
    EXPECT_EQ(drawn[2]->object.fillBundle.style, 8);
    const std::vector<uint8_t> rows = {1, 1, 1, 1, 0, 0, 1, 1};
    // 40 bytes of header, two colours of 4 bytes and eight pixels make 56. The pattern holds the
    // decoded pixels, one byte each, not the run lengths.
    ASSERT_EQ(drawn[2]->pattern.size(), 40u + 8 + rows.size());
    EXPECT_EQ(std::vector<uint8_t>(drawn[2]->pattern.end() - 8, drawn[2]->pattern.end()), rows);
    int warnings = 0;
    // A comparison adds 1 when it holds. The flags are checked too, because the same message id is
    // used when a malformed record ends the run.
    for (const auto& call : caller.Errors().Calls())
        warnings += call.messageId == 14109 && call.flags == 3;
    EXPECT_EQ(warnings, 1);
}

// A path's figures filled together stay one area, so that a figure inside
// another is a hole (a ring, the counter of a letter).
TEST_F(Emf, AFilledPathOfSeveralFiguresIsOneArea) {
    EmfWriter w;
    w.Simple(kBeginPath);
    w.Points(kPolygon, {0, 0, 10, 0, 10, 10, 0, 10});
    w.Simple(kMoveToEx, {3, 3});
    w.Simple(kLineTo, {6, 3});
    w.Simple(kLineTo, {6, 6});
    w.Simple(kCloseFigure);
    // A move starts a new figure. With no line after it, it encloses nothing and must not show up
    // as a third contour.
    w.Simple(kMoveToEx, {20, 20}); // a figure of one point
    w.Simple(kEndPath);
    w.Simple(kFillPath, {0, 0, 0, 0});
    ASSERT_EQ(Play(w.Finish()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->Kind(), HviObjectKind::Area);
    // The counts split one shared list of points: the first four belong to the square, the next
    // three to the triangle inside it.
    EXPECT_EQ(drawn[0]->contourCounts, (std::vector<int32_t>{4, 3}));
    // Seven points of x and y, so the single point at 20, 20 has left no trace.
    EXPECT_EQ(drawn[0]->points.size(), 14u);
    // The square takes indexes 0 to 7, so index 8 is the x of the triangle's first corner.
    EXPECT_EQ(drawn[0]->points[8], 3) << "the second figure follows the first";
}

TEST_F(Emf, ARecordedDrawingComesBackAsItsObjects) {
    // Here the records come from the platform's recorder and not from EmfWriter, which guards
    // against both the filter and the writer sharing one mistaken idea of the layout.
    plat::HDC dc = plat::CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    POINT line[3] = {{10, 10}, {50, 10}, {50, 40}};
    plat::Polyline(dc, line, 3);
    plat::Rectangle(dc, 60, 60, 90, 80);
    plat::Ellipse(dc, 0, 0, 20, 30);
    plat::HENHMETAFILE mf = plat::CloseEnhMetaFile(dc);
    // The first call, with no buffer, only asks for the size; the second fills the buffer.
    std::vector<uint8_t> bytes(plat::GetEnhMetaFileBits(mf, 0, nullptr));
    plat::GetEnhMetaFileBits(mf, uint32_t(bytes.size()), bytes.data());
    plat::DeleteEnhMetaFile(mf);
    ASSERT_EQ(Play(bytes), 1);
    // Objects are looked up by kind, because the recorder may add records of its own and the test
    // should not depend on their number.
    auto curves = host.OfKind(HviObjectKind::Curve);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0]->points, (std::vector<double>{10, -10, 50, -10, 50, -40}));
    auto rects = host.OfKind(HviObjectKind::Rectangle);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0]->object.box[2], 90);
    EXPECT_EQ(host.OfKind(HviObjectKind::Ellipse).size(), 1u);
}

// Records whose counts, offsets or sizes reach past themselves.
struct HostileCase {
    const char* name;
    // Appends the one malformed record. The test has put a good rectangle before it and closes the
    // metafile after it.
    void (*write)(EmfWriter& w);

    friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

class Hostile : public Emf, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(Hostile, EndsWithTheFormatMessage) {
    EmfWriter w;
    w.Simple(kRectangle, {0, 0, 1, 1});
    GetParam().write(w);
    // Opening succeeds and the fault is met on the way through the records, hence the format
    // message and not the read error of a truncated input.
    EXPECT_EQ(Play(w.Finish()), 14109);
    EXPECT_TRUE(Reported(14109));
    EXPECT_EQ(Drawn().size(), 1u) << "what came before stands";
    // Without the end marker the host can tell a run that broke off from a complete one.
    EXPECT_NE(host.objects.back().Kind(), HviObjectKind::EndOfObjects);
}

// The numbers are chosen to slip past simple checks. 0x40000000 points of 8 bytes are 2^33, which
// is 0 in 32 bits. The two polygons claim 2 + 2 points where the total says 3. A size of zero
// would keep a reader on the same record for good, and one of 100000 points far past the input.
INSTANTIATE_TEST_SUITE_P(
    Cases, Hostile,
    ::testing::Values(
        HostileCase{"PointCount",
                    [](EmfWriter& w) { w.Begin(kPolyline).Rect(0, 0, 0, 0).U32(0x40000000).I32(1).End(); }},
        HostileCase{"PointCount16",
                    [](EmfWriter& w) { w.Begin(kPolyline16).Rect(0, 0, 0, 0).U32(1000).End(); }},
        HostileCase{
            "PolygonCounts",
            [](EmfWriter& w) { w.Begin(kPolyPolygon).Rect(0, 0, 0, 0).U32(2).U32(3).U32(2).U32(2).End(); }},
        HostileCase{"TextLength",
                    [](EmfWriter& w) {
                        w.Begin(kExtTextOutA).Rect(0, 0, 0, 0).U32(1).F32(1).F32(1);
                        // The record ends at byte 76, just where the 5000 characters are said to
                        // begin.
                        w.I32(0).I32(0).U32(5000).U32(76).U32(0).Rect(0, 0, 0, 0).U32(0).End();
                    }},
        HostileCase{
            "BitmapHeader",
            [](EmfWriter& w) {
                w.Begin(kBitBlt).Rect(0, 0, 0, 0).I32(0).I32(0).I32(8).I32(8).U32(0xCC0020).I32(0).I32(0);
                w.F32(1).F32(0).F32(0).F32(1).F32(0).F32(0).U32(0).U32(0).U32(100).U32(40).U32(140).U32(64);
                // The bitmap header ends at 140 and so does the record, yet 64 bytes of pixels are
                // announced from there on.
                w.U32(40).I32(8).I32(8).U16(1).U16(24).U32(0).U32(0).I32(0).I32(0).U32(0).U32(0).End();
            }},
        HostileCase{"RegionRectangles",
                    [](EmfWriter& w) {
                        w.Begin(kFillRgn).Rect(0, 0, 0, 0).U32(48).U32(0x80000000);
                        // The region data has 48 bytes: 32 of header and a single rectangle of 16.
                        // The count claims 100 rectangles, and 1600 bytes to match, so the two
                        // lies agree with each other but not with the record.
                        w.U32(32).U32(1).U32(100).U32(1600).Rect(0, 0, 1, 1).Rect(0, 0, 1, 1).End();
                    }},
        HostileCase{"PenDashes",
                    [](EmfWriter& w) {
                        // Announces 500 dash lengths and ends right after the count, so reading
                        // the first one would already leave the record.
                        w.Begin(kExtCreatePen)
                            .U32(0)
                            .U32(0)
                            .U32(0)
                            .U32(0)
                            .U32(0)
                            .U32(7)
                            .U32(1)
                            .U32(0)
                            .U32(0)
                            .U32(0)
                            .U32(500)
                            .End();
                    }},
        HostileCase{"SizeZero", [](EmfWriter& w) { w.Begin(kRectangle).Rect(0, 0, 1, 1).EndWithSize(0); }},
        HostileCase{"SizePastTheEnd",
                    [](EmfWriter& w) { w.Begin(kRectangle).Rect(0, 0, 1, 1).EndWithSize(100000); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Emf, ManySavesOfAHugeTableStayBounded) {
    // A full copy of the handle table for each of the 3000 saves would come to some 196 million
    // slots, from an input of a few dozen kilobytes.
    EmfWriter w(65535);
    for (int i = 0; i < 3000; ++i)
        w.Simple(kSaveDC);
    w.Simple(kRectangle, {0, 0, 1, 1});
    // One step back for each save, so the last rectangle is drawn in the state the run began with.
    for (int i = 0; i < 3000; ++i)
        w.Simple(kRestoreDC, {-1});
    w.Simple(kRectangle, {0, 0, 1, 1});
    ASSERT_EQ(Play(w.Finish()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    // Drawing still works without a table; the rectangle is merely left unfilled, where the stock
    // brush would have given style 1.
    EXPECT_EQ(drawn[0]->object.fillBundle.style, 0) << "past the budget the state has no table";
    EXPECT_EQ(drawn[1]->object.fillBundle.style, 1) << "the first state kept its own";
}

TEST_F(Emf, OnlyTheFirstRecordIsTheHeader) {
    EmfWriter w(65535);
    w.Simple(kCreatePen, {0, 0, 4, 4, 0x0000FF});
    w.Simple(kSelectObject, {0});
    // The header record the writer produces is 108 bytes long. It is copied whole, with its claim
    // of 65535 handles.
    const std::vector<uint8_t> header(w.bytes.begin(), w.bytes.begin() + 108);
    for (int i = 0; i < 2000; ++i) {
        w.bytes.insert(w.bytes.end(), header.begin(), header.end());
        // The copies bypass End, which normally counts, and the total that Finish writes into the
        // header has to include them.
        ++w.records;
    }
    w.Simple(kRectangle, {0, 0, 1, 1});
    ASSERT_EQ(Play(w.Finish()), 1);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    // A repeated header that set up the table again would lose the red pen in slot 0, besides
    // allocating the large table 2000 times.
    EXPECT_EQ(drawn[0]->object.lineBundle.red, 255) << "the table was not built again";
}

TEST_F(Emf, ARefusedObjectEndsTheRun) {
    EmfWriter w;
    w.Simple(kRectangle, {0, 0, 1, 1});
    w.Simple(kRectangle, {0, 0, 1, 1});
    // Objects count from 0, so this refuses the first rectangle and accepts the header before it.
    host.refuseAt = 1;
    // The host's answer comes back unchanged as the result of the run.
    EXPECT_EQ(Play(w.Finish()), 4);
    // The header and the refused rectangle were offered; the second rectangle and the end marker
    // were not.
    EXPECT_EQ(host.objects.size(), 2u);
}

} // namespace
