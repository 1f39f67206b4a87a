// The image exporter drawing through the screen processor: the image size
// from the desktop's resolution and the size options, the format from the
// extension, a white page, the GeoTIFF keys and world file of a
// georeferenced export, the size answers and the refusals.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <geoxform/GeoTIFF.h>
#include <geoxform/Georef.h>
#include <platform/base/MessageBox.h>
#include <platform/ui/Responder.h>
#include <platform/ui/Window.h>
#include <testkit/HvoProbeFixture.h>
#include <toolbase/Bitmap.h>

namespace {

// Tests build an export with Export, run a probe script through Write or Script, and then read
// back the file at Out(). After Write the delete result and the finished image can be read; after
// Script the export is still open, so a test can go on calling its Probe().
struct Image : testing::Test {
    testkit::CallerInstanceFixture caller;

    // An export to out.EXT of a drawing `inches` wide and high at 1000 units an inch.
    std::unique_ptr<testkit::ProcessorExport> Export(const std::string& extension, const std::string& options,
                                                     double wide = 4, double high = 2) {
        auto e = std::make_unique<testkit::ProcessorExport>(caller, "bmpexport", extension);
        e->Probe().SetProcessor0(testkit::ProcessorModulePath("hvscreen"));
        e->Probe().SetExtension(extension);
        // At 1000 units an inch the default 4 x 2 inches become a box of 4000 by 2000 units, which
        // on 96 dpi gives 384 by 192 pixels.
        const hvs::tagGRECT box{0, high * 1000, wide * 1000, 0};
        e->Probe().SetRequest(box, box, 1000);
        // The comma is added only when there are further options, so "" gives "ForgetOptions=1"
        // and "Width=800" gives "ForgetOptions=1,Width=800".
        e->Probe().SetOptions("ForgetOptions=1" + std::string(options.empty() ? "" : ",") + options);
        return e;
    }
    // The origin is the upper-left corner and the vertical extent is negative, so y grows upward.
    // For 4 x 2 inches the line is "window 0,2000 4000,-2000": y = 2000 falls on the top row and y
    // = 0 at the bottom.
    static std::string Window(double wide, double high) {
        return "window 0," + std::to_string(int(high * 1000)) + " " + std::to_string(int(wide * 1000)) +
               ",-" + std::to_string(int(high * 1000)) + "\n";
    }
};

struct Size {
    int width, height;
};

// A file that is absent or cannot be loaded gives 0 by 0, so it shows up as a failed size
// comparison in the caller.
Size SizeOf(const std::filesystem::path& path) {
    HVBitmap b;
    if (b.LoadFromFile(path.string().c_str(), 1) != 1)
        return {0, 0};
    HVBitLib::_HVBITMAPINFO info{};
    b.GetBitmapInfo(info);
    return {info.nWidth, info.nHeight};
}

TEST_F(Image, TheSizeFollowsTheResolutionAndTheOptions) {
    struct Case {
        const char* options;
        Size size;
    };
    // A size option fixes the resolution of its axis, and the other axis follows unless
    // KeepAspect=0. Width=800 over 4 inches is 200 dpi, so 2 inches become 400 pixels; HDPI=50
    // gives 4 * 50 by 2 * 50.
    const Case cases[] = {
        {"", {384, 192}},                        // 4 x 2 inches on a 96-dpi desktop
        {"Width=800", {800, 400}},               // 200 dpi both ways
        {"Height=300,KeepAspect=0", {384, 300}}, // 150 dpi vertically only
        {"HDPI=50", {200, 100}},
    };
    for (const Case& c : cases) {
        auto e = Export("png", c.options);
        e->Write(Window(4, 2) + "polyline 0,0 4000,2000");
        EXPECT_EQ(e->DeleteResult(), 1) << c.options;
        const Size s = SizeOf(e->Out());
        EXPECT_EQ(s.width, c.size.width) << c.options;
        EXPECT_EQ(s.height, c.size.height) << c.options;
    }
}

TEST_F(Image, TheExtensionChoosesTheFormat) {
    struct Case {
        const char* extension;
        std::string magic;
    };
    // Each magic is the start of the file's bytes, and its own length decides how much is
    // compared. The last case pins that only "jpg" chooses JPEG: an export named .jpeg is written
    // as a BMP.
    const Case cases[] = {
        {"png", "\x89PNG"}, {"bmp", "BM"}, {"tif", "II*"}, {"jpg", "\xFF\xD8"}, {"jpeg", "BM"}};
    for (const Case& c : cases) {
        auto e = Export(c.extension, "");
        const std::string file = e->Write(Window(4, 2) + "polyline 0,0 4000,2000");
        EXPECT_EQ(file.substr(0, c.magic.size()), c.magic) << c.extension;
    }
}

TEST_F(Image, AnEmptyDrawingIsWhite) {
    auto e = Export("bmp", "");
    // The script creates the context and draws nothing, so every pixel read below comes from the
    // page's initial painting. The points are the first and the last pixel of a 384 by 192 image
    // and one inside it.
    e->Write("create");
    HVBitmap b;
    ASSERT_EQ(b.LoadFromFile(e->Out().string().c_str(), 1), 1);
    for (const auto& [x, y] : {std::pair{0, 0}, {383, 191}, {200, 100}})
        EXPECT_EQ(b.GetPixelColor(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
}

TEST_F(Image, TheDrawingReachesTheImage) {
    auto e = Export("bmp", "");
    e->Write(Window(4, 2) +
             "set fillstyle 1\nset fillcolor 0x0000FF\npolygon 1000,1500 3000,1500 3000,500 1000,500");
    HVBitmap b;
    ASSERT_EQ(b.LoadFromFile(e->Out().string().c_str(), 1), 1);
    // The polygon covers x 1000 to 3000 and y 500 to 1500, which is 96 to 288 across and 48 to 144
    // down in pixels. (192, 96) is its centre and (10, 10) lies outside. The mask drops the top
    // byte, leaving the colour with red lowest.
    EXPECT_EQ(b.GetPixelColor(192, 96) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(b.GetPixelColor(10, 10) & 0xFFFFFF, 0xFFFFFFu);
}

// The drawing's window runs y up; an image drawn into it keeps its top row
// at the top (drawcore hands the processor the rectangle ordered).
TEST_F(Image, AnImageDrawnUnderAYUpWindowStaysUpright) {
    auto e = Export("bmp", "");
    e->Write(Window(4, 2) + "dib 1000 500 3000 1500");
    HVBitmap b;
    ASSERT_EQ(b.LoadFromFile(e->Out().string().c_str(), 1), 1);
    // The picture fills rows 48 to 144 with its middle at 96, so row 60 tests its upper half and
    // row 130 its lower half. A flipped picture would swap the two colours.
    EXPECT_EQ(b.GetPixelColor(192, 60) & 0xFFFFFF, 0x0000FFu) << "red above";
    EXPECT_EQ(b.GetPixelColor(192, 130) & 0xFFFFFF, 0xFF0000u) << "blue below";
    EXPECT_EQ(b.GetPixelColor(10, 10) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(Image, AGeoreferencedTiffCarriesItsKeysAndWorldFile) {
    const std::string script = Window(4, 2) +
                               "projection 4 lon0=-117\ndatum 3\n"
                               "georef 3 0,0 500000,3800000 384,0 504000,3800000 0,192 500000,3798000\n"
                               "polyline 0,0 4000,2000";
    // IgnoreRefInfo=0 is needed because the reference is ignored by default, and then neither keys
    // nor world file would be written.
    auto tif = Export("tif", "IgnoreRefInfo=0,SaveRefInfoAsESRIWorld=1");
    tif->Write(script);
    ASSERT_EQ(tif->DeleteResult(), 1);
    Geoxform::PROJDATA p{};
    Geoxform::DatumType datum = 0;
    Geoxform::DATUM2WGS84 shift{};
    Geoxform::GEOREF g{};
    unsigned flags = 0;
    ASSERT_TRUE(Geoxform::GeoxformGetGeoTIFF(tif->Out().string().c_str(), &p, &datum, &shift, &g, &flags));
    // The unary plus turns both sides into plain integers, so they are compared and printed as
    // numbers.
    EXPECT_EQ(+p.Type, +Geoxform::PROJ_UTM);
    EXPECT_DOUBLE_EQ(p.Lon0, -117);
    // Called before g is passed in again for the PNG below.
    Geoxform::RefFreeControls(&g);
    EXPECT_TRUE(std::filesystem::exists(tif->Path("out.tfw")));

    auto png = Export("png", "IgnoreRefInfo=0,SaveRefInfoAsESRIWorld=1");
    png->Write(script);
    // Passes when the file has no readable keys or when bit 0x01 of the flags is clear. The flags
    // are looked at only after a successful read, so the value left from the TIFF cannot decide
    // the result.
    EXPECT_FALSE(Geoxform::GeoxformGetGeoTIFF(png->Out().string().c_str(), &p, &datum, &shift, &g, &flags) &&
                 (flags & 0x01));
    EXPECT_TRUE(std::filesystem::exists(png->Path("out.pgw")));
}

// The world file of the fixture's drawing, whose corners gdalinfo reads
// from the GeoTIFF keys as the control points give them (data/gdalinfo.txt).
TEST_F(Image, TheWorldFileMatchesTheReference) {
    const std::filesystem::path data = std::filesystem::path(HV_TEST_DATA_DIR);
    std::ifstream script(data / "georeferenced.probe");
    std::stringstream text;
    text << script.rdbuf();
    auto e = Export("tif", "IgnoreRefInfo=0,SaveRefInfoAsESRIWorld=1");
    e->Write(text.str());
    // The comparison is of the whole text, so a change in the number of digits or in the line ends
    // fails as well as a wrong coordinate.
    EXPECT_EQ(testkit::ReadWholeFile(e->Path("out.tfw")), testkit::ReadWholeFile(data / "world_file.txt"));
    EXPECT_EQ(SizeOf(e->Out()).width, 384);
}

TEST_F(Image, ReferenceFilesAreLeftAloneByDefault) {
    auto e = Export("png", "");
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // the export runs.
    std::ofstream(e->Path("out.pgw")) << "earlier";
    e->Write(Window(4, 2) + "projection 4 lon0=-117\npolyline 0,0 4000,2000");
    EXPECT_EQ(testkit::ReadWholeFile(e->Path("out.pgw")), "earlier");
}

TEST_F(Image, SizeQueriesAnswerFromTheImage) {
    auto e = Export("png", "Width=1000", 3, 2);
    // With 3 inches at 1000 pixels the resolution is 333.33 dpi, reported as 333. The height is 2
    // * 333.33, rounded to 667, and the width in millimetres is 3 * 25.4 = 76.2, reported as 76.
    EXPECT_EQ(
        e->Script("caps 88\ncaps 8\ncaps 10\ncaps 4\ncaps 10005"),
        "create -> odc\ncaps 88 -> 333\ncaps 8 -> 1000\ncaps 10 -> 667\ncaps 4 -> 76\ncaps 10005 -> 1216\n");
}

TEST_F(Image, AHandleOfAnotherExportIsAnInternalError) {
    auto e = Export("png", "");
    e->Script("create");
    std::vector<std::string> boxes;
    // The responder answers in place of a user and holds a reference to the local list, so the
    // previous one must be put back before this test returns.
    auto previous = plat::SetMessageBoxResponder([&](const plat::MessageBoxRequest& box) {
        boxes.push_back(box.caption + ": " + box.text);
        return plat::IDOK;
    });
    int stranger = 0;
    const hvs::tagGPOINT p[2] = {{0, 0}, {1, 1}};
    EXPECT_EQ(e->Probe().Calls().Polyline(&stranger, p, 2), 0);
    EXPECT_EQ(e->Probe().Calls().GetOutputCaps(&stranger, 8), 0);
    plat::SetMessageBoxResponder(previous);
    // One box for each of the two calls: the handle is looked up and refused anew every time.
    EXPECT_EQ(boxes,
              (std::vector<std::string>(2, "BMPEXPORT Error: BMPEXPORT: ghBITFindOurODC Internal Error!")));
}

TEST_F(Image, ImagesAboveTheLimitAreRefused) {
    // One pixel above BIT_MAX_SIDE. The height that follows, 16384, is within the limit, so the
    // width alone causes the refusal.
    auto e = Export("png", "Width=32768");
    EXPECT_EQ(e->Script("create"), "create -> null\n");
    EXPECT_EQ(e->Reports(), (std::vector<uint16_t>{17003}));
    EXPECT_FALSE(std::filesystem::exists(e->Out()));
}

TEST_F(Image, ACancelledExportLeavesNoFile) {
    auto e = Export("png", "");
    // The second polyline comes after the cancel, so the export also has to stand a drawing call
    // in that state.
    e->Script(Window(4, 2) + "polyline 0,0 4000,2000\ncancel\npolyline 0,0 4000,2000");
    EXPECT_EQ(e->Probe().Delete(), 0);
    EXPECT_FALSE(std::filesystem::exists(e->Out()));
}

// Control option 2 shows the framework's status dialog for the export: the
// processor and the file, no byte count (the image is drawn in memory, not
// written as it goes); its Cancel ends the export with an earlier file left
// as it was, and the dialog goes with the export.
TEST_F(Image, TheStatusDialogShowsTheExportAndItsCancelEndsIt) {
    constexpr int32_t kStatusDialog = 0x2;
    const char* kCaption = "输出状态";
    for (const bool cancel : {false, true}) {
        auto e = Export("png", "");
        // The old file serves both runs: a cancelled export must leave its text, a completed one
        // must replace it with an image.
        std::ofstream(e->Out()) << "earlier";
        e->Probe().Request().controlOptions |= kStatusDialog;
        const std::string drawn = e->Script(Window(4, 2) + "polyline 0,0 4000,2000");
        EXPECT_NE(drawn.find("polyline -> 1"), std::string::npos) << drawn;
        plat::HWND status = plat::FindWindow(nullptr, kCaption);
        ASSERT_NE(status, nullptr) << cancel;
        const plat::Shown shown = plat::SnapshotShown(status, plat::ShownKind::Dialog);
        std::vector<std::string> texts;
        for (const int id : {101, 102, 105, 106})
            texts.push_back(shown.Control(id) ? shown.Control(id)->text : "(none)");
        EXPECT_EQ(texts, (std::vector<std::string>{"Bitmap", "out.png", "", ""}));
        if (cancel) {
            ASSERT_TRUE(plat::PerformResponderAction(status, plat::respond::Click(plat::IDCANCEL)));
            // The click is handled only when the dialog's messages are pumped, so this has to come
            // before Delete.
            plat::PumpModalMessages(status);
        }
        EXPECT_EQ(e->Probe().Delete(), cancel ? 0 : 1);
        // Finding no window with the caption shows that the dialog was destroyed, and it keeps the
        // next run from finding this one's dialog.
        EXPECT_EQ(plat::FindWindow(nullptr, kCaption), nullptr) << cancel;
        if (cancel)
            EXPECT_EQ(testkit::ReadWholeFile(e->Out()), "earlier");
        else
            EXPECT_EQ(SizeOf(e->Out()).width, 384);
        EXPECT_TRUE(e->Reports().empty()) << cancel;
    }
}

} // namespace
