// The committed fixtures: the drawing written from the published layouts
// comes back as its objects, and every hostile file ends with the format
// message, from a file and from memory alike.
#include <gtest/gtest.h>

#include <filesystem>

#include "RecordingHost.h"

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
