// The committed fixtures: the drawing written from the published layouts
// comes back as its objects, and every hostile file ends with the format
// message, from a file and from memory alike.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "RecordingHost.h"
#include "SvgDrawing.h"

#include <testkit/ToolbaseHost.h>

namespace {

using hvitest::RecordingHost;

std::vector<uint8_t> Bytes(const std::filesystem::path& path) {
    const std::string s = testkit::ReadFile(path);
    return {s.begin(), s.end()};
}

TEST(Fixtures, TheDrawingComesBackAsItsObjects) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("emfimport");
    ASSERT_EQ(host.ImportFile(testkit::DataPath("drawing.emf").string()), 1);
    struct Expected {
        HviObjectKind kind;
        size_t points;
    };
    const Expected expected[] = {{HviObjectKind::Header, 0},    {HviObjectKind::Curve, 3},
                                 {HviObjectKind::Area, 3},      {HviObjectKind::Rectangle, 0},
                                 {HviObjectKind::Ellipse, 0},   {HviObjectKind::Curve, 17},
                                 {HviObjectKind::RoundRect, 0}, {HviObjectKind::Text, 0},
                                 {HviObjectKind::Bitmap, 0},    {HviObjectKind::EndOfObjects, 0}};
    ASSERT_EQ(host.objects.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(host.objects[i].Kind(), expected[i].kind) << i;
        EXPECT_EQ(host.objects[i].points.size(), 2 * expected[i].points) << i;
    }
    EXPECT_EQ(host.objects[6].object.fillBundle.green, 255) << "the brush selected before it";
    EXPECT_EQ(host.objects[7].text, "Grid");
    EXPECT_EQ(host.objects[8].bitmapWidth, 2);
    EXPECT_EQ(host.objects[8].bitmapBits, 24);
}

// The numbers of an object as the reference lists them.
std::vector<double> NumbersOf(const hvitest::Recorded& r) {
    const HviObject& o = r.object;
    switch (r.Kind()) {
    case HviObjectKind::Curve:
    case HviObjectKind::Area:
        return r.points;
    case HviObjectKind::Rectangle:
    case HviObjectKind::RoundRect:
    case HviObjectKind::Ellipse:
        return {o.box[0], o.box[1], o.box[2], o.box[3]};
    case HviObjectKind::Text:
        return {o.position[0], o.position[1]};
    case HviObjectKind::Bitmap:
        return {o.bitmapBox[0], o.bitmapBox[1], o.bitmapBox[2], o.bitmapBox[3]};
    default:
        return {};
    }
}

const char* NameOf(HviObjectKind kind) {
    switch (kind) {
    case HviObjectKind::Curve:
        return "Curve";
    case HviObjectKind::Area:
        return "Area";
    case HviObjectKind::Rectangle:
        return "Rectangle";
    case HviObjectKind::RoundRect:
        return "RoundRect";
    case HviObjectKind::Ellipse:
        return "Ellipse";
    case HviObjectKind::Text:
        return "Text";
    case HviObjectKind::Bitmap:
        return "Bitmap";
    default:
        return "";
    }
}

// drawing.reference comes from an independent reader of the format (its
// script lies beside it).
TEST(Fixtures, TheDrawingMatchesTheIndependentReading) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("emfimport");
    ASSERT_EQ(host.ImportFile(testkit::DataPath("drawing.emf").string()), 1);
    std::istringstream reference(testkit::ReadFile(testkit::DataPath("drawing.reference")));
    std::string line;
    size_t index = 1; // after the header
    while (std::getline(reference, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        std::vector<double> expected;
        for (double v; fields >> v;)
            expected.push_back(v);
        ASSERT_LT(index, host.objects.size());
        const auto& r = host.objects[index++];
        EXPECT_EQ(NameOf(r.Kind()), kind) << line;
        const std::vector<double> got = NumbersOf(r);
        ASSERT_EQ(got.size(), expected.size()) << line;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], expected[i], 1e-6 * std::max(1.0, std::fabs(expected[i]))) << line;
    }
    EXPECT_EQ(index + 1, host.objects.size()) << "then the end marker";
}

// A drawing as another program writes it (LibreOffice's export of
// libreoffice.svg, made by the script beside it): shapes as areas and
// curves, the text with its face, nothing else.
TEST(Fixtures, AnotherProgramsDrawingIsRead) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("emfimport");
    ASSERT_EQ(host.ImportFile(testkit::DataPath("libreoffice.emf").string()), 1);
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

// Inkscape's export of the same drawing (data/make_inkscape.sh), another
// writer: at its 1200 units an inch, y down as the SVG has it, every vertex
// within the rounding to whole units; the text arrives as glyph outlines.
TEST(Fixtures, InkscapesDrawingKeepsItsShapes) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("emfimport");
    ASSERT_EQ(host.ImportFile(testkit::DataPath("inkscape.emf").string()), 1);
    const double k = 1200 / 254.0;
    hvitest::ExpectSvgShapes(
        host.objects, [k](double& x, double& y) { x *= k, y *= -k; }, 0.5);
    EXPECT_EQ(host.objects.back().Kind(), HviObjectKind::EndOfObjects);
    EXPECT_GT(host.objects.size(), 10u) << "the shapes, then the outlines of the text";
}

// features.svg as Inkscape and LibreOffice write it (data/make_features.sh
// in emfimport's tests): the picture arrives (Inkscape's as a 32-bit DIB),
// the ring and the square with a hole are one area of two contours each, and
// LibreOffice's text keeps its face and its turn of 30 degrees
// anticlockwise (29.9 as written).
class Features : public ::testing::TestWithParam<std::string> {};

TEST_P(Features, ArriveWhole) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("emfimport");
    ASSERT_EQ(host.ImportFile(testkit::DataPath(GetParam() + "-features.emf").string()), 1);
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
    RecordingHost host("emfimport");
    const auto path = testkit::DataPath("hostile/" + GetParam() + ".emf");
    EXPECT_EQ(host.ImportFile(path.string()), 14109);
    const size_t fromFile = host.objects.size();
    host.Clear();
    EXPECT_EQ(host.ImportMemory(Bytes(path)), 14109);
    EXPECT_EQ(host.objects.size(), fromFile);
    int reports = 0;
    for (const auto& call : caller.Errors().Calls())
        reports += call.messageId == 14109;
    EXPECT_EQ(reports, 2);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile,
                         ::testing::Values("point_count", "polygon_counts", "text_length", "dib_without_bits",
                                           "region_count", "palette_entries", "size_zero"),
                         [](const auto& info) { return info.param; });

} // namespace
