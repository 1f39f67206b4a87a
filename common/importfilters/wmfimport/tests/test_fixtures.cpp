// The committed fixtures: the drawing written from the published layouts
// comes back as its objects from the placeable file and from the clipboard
// file alike, and every hostile file ends with the format message.
#include <gtest/gtest.h>

#include <cmath>

#include "RecordingHost.h"
#include "SvgDrawing.h"

#include <testkit/ToolbaseHost.h>

namespace {

using hvitest::RecordingHost;

class Drawing : public ::testing::TestWithParam<std::string> {};

TEST_P(Drawing, ComesBackAsItsObjects) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("wmfimport");
    ASSERT_EQ(host.ImportFile(testkit::DataPath(GetParam()).string()), 1);
    const HviObjectKind expected[] = {
        HviObjectKind::Header,    HviObjectKind::Curve,   HviObjectKind::Area,
        HviObjectKind::Rectangle, HviObjectKind::Ellipse, HviObjectKind::RoundRect,
        HviObjectKind::Text,      HviObjectKind::Bitmap,  HviObjectKind::EndOfObjects};
    ASSERT_EQ(host.objects.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(host.objects[i].Kind(), expected[i]) << i;
    EXPECT_EQ(host.objects[1].points, (std::vector<double>{10, 10, 110, 10, 110, 60}));
    EXPECT_EQ(host.objects[1].object.lineBundle.blue, 255);
    EXPECT_EQ(host.objects[1].object.lineBundle.width, 2);
    EXPECT_EQ(host.objects[2].object.fillBundle.red, 255);
    EXPECT_EQ(host.objects[5].object.corner[0], 10);
    EXPECT_EQ(host.objects[6].text, "Grid");
    EXPECT_EQ(host.objects[6].object.textHeight, 40);
    EXPECT_EQ(host.objects[7].bitmapWidth, 2);
}

INSTANTIATE_TEST_SUITE_P(Files, Drawing, ::testing::Values("drawing.wmf", "drawing.clp"),
                         [](const auto& info) { return info.param.substr(info.param.size() - 3); });

// Inkscape's export of the same drawing (data/make_inkscape.sh in
// emfimport's tests), another writer whose metafile size counts the
// placeable header too, so that it runs past the file: the records end at
// the end-of-file record, every shape where the SVG puts it (1200 units an
// inch, y up from the page's foot) within a unit (the page's height is
// rounded to whole units as well as each vertex).
TEST(Fixtures, InkscapesDrawingKeepsItsShapes) {
    for (const char* options : {"BreakApart=1", "BreakApart=0"}) {
        testkit::CallerInstanceFixture caller;
        RecordingHost host("wmfimport");
        ASSERT_EQ(host.ImportFile(testkit::DataPath("inkscape.wmf").string(), 3, options), 1) << options;
        for (const auto& call : caller.Errors().Calls())
            EXPECT_TRUE(call.messageId != 14108 && call.messageId != 14109) << options;
        EXPECT_EQ(host.objects.back().Kind(), HviObjectKind::EndOfObjects) << options;
        if (std::string(options) == "BreakApart=0") {
            ASSERT_EQ(host.objects.size(), 3u);
            EXPECT_EQ(host.objects[1].Kind(), HviObjectKind::Metafile);
            EXPECT_EQ(host.objects[1].metafileBytes.size(), 2702u - 22u);
            continue;
        }
        const double k = 1200 / 254.0;
        hvitest::ExpectSvgShapes(
            host.objects, [k](double& x, double& y) { x *= k, y = (800 - y) * k; }, 1.0);
    }
}

// A drawing as another program writes it (LibreOffice's export of
// libreoffice.svg, made by the script beside it): shapes as areas and
// curves, the text with its face, nothing else.
TEST(Fixtures, AnotherProgramsDrawingIsRead) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("wmfimport");
    ASSERT_EQ(host.ImportFile(testkit::DataPath("libreoffice.wmf").string()), 1);
    ASSERT_GE(host.objects.size(), 3u);
    EXPECT_EQ(host.objects.front().Kind(), HviObjectKind::Header);
    EXPECT_EQ(host.objects.back().Kind(), HviObjectKind::EndOfObjects);
    int areas = 0, texts = 0, others = 0;
    for (size_t i = 1; i + 1 < host.objects.size(); ++i) {
        const auto& r = host.objects[i];
        if (r.Kind() == HviObjectKind::Area || r.Kind() == HviObjectKind::Curve)
            ++areas;
        else if (r.Kind() == HviObjectKind::Text) {
            ++texts;
            EXPECT_EQ(r.text, "Grid 网格");
            EXPECT_STREQ(r.object.face, "Liberation Sans");
        } else
            ++others;
        for (double v : r.points)
            EXPECT_TRUE(std::isfinite(v)) << i;
    }
    EXPECT_GE(areas, 7) << "one at least for each shape of the drawing";
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(others, 0);
}

// features.svg as Inkscape and LibreOffice write it (data/make_features.sh
// in emfimport's tests): the picture arrives (Inkscape's as a 32-bit DIB),
// the ring and the square with a hole are one area of two contours each, and
// LibreOffice's text keeps its face and its turn of 30 degrees
// anticlockwise (29.9 as written).
class Features : public ::testing::TestWithParam<std::string> {};

TEST_P(Features, ArriveWhole) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("wmfimport");
    ASSERT_EQ(host.ImportFile(testkit::DataPath(GetParam() + "-features.wmf").string()), 1);
    for (const auto& call : caller.Errors().Calls())
        EXPECT_TRUE(call.messageId != 14108 && call.messageId != 14109) << call.messageId;
    auto bitmaps = host.OfKind(HviObjectKind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_TRUE(bitmaps[0]->hadBitmap);
    EXPECT_EQ(bitmaps[0]->bitmapWidth, 4);
    EXPECT_EQ(bitmaps[0]->bitmapBits, GetParam() == "inkscape" ? 32 : 24);
    auto areas = host.OfKind(HviObjectKind::Area);
    ASSERT_GE(areas.size(), 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(areas[size_t(i)]->contourCounts.size(), 2u) << i;
    if (GetParam() == "libreoffice") {
        auto texts = host.OfKind(HviObjectKind::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->text, "Rotated");
        EXPECT_STREQ(texts[0]->object.face, "DejaVu Serif");
        EXPECT_NEAR(texts[0]->object.textAngle, 29.9 * M_PI / 180, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, Features, ::testing::Values("inkscape", "libreoffice"),
                         [](const auto& info) { return info.param; });

class HostileFile : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileFile, EndsWithTheFormatMessage) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("wmfimport");
    EXPECT_EQ(host.ImportFile(testkit::DataPath("hostile/" + GetParam() + ".wmf").string()), 14109);
    bool reported = false;
    for (const auto& call : caller.Errors().Calls())
        reported = reported || (call.messageId == 14109 && (call.flags & 0x8001) == 0x8001);
    EXPECT_TRUE(reported);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile,
                         ::testing::Values("above_largest", "below_header", "text_count", "slot_outside",
                                           "empty_slot", "palette_entries_without_palette",
                                           "dib_without_bits"),
                         [](const auto& info) { return info.param; });

} // namespace
