// The bitmap filter over the committed images: the box of the bitmap
// object, pages of multi-image files, the spatial reference sources, the
// options and a memory input's temporary copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "RecordingHost.h"

#include <platform/base/Profile.h>
#include <platform/ui/Responder.h>
#include <testkit/ToolbaseHost.h>
#include <toolbase/Bitmap.h>

namespace {

using hvitest::RecordingHost;
using K = HviObjectKind;

std::string Fixture(const std::string& name) {
    return testkit::DataPath(name).string();
}

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The caller instance is declared before the host, so it exists before the host is built and
// outlives it.
class Bmp : public ::testing::Test {
protected:
    testkit::CallerInstanceFixture caller;
    RecordingHost host{"bmpimport"};

    // Clears earlier objects and errors so that assertions see just this run. The default
    // ForgetOptions=1 keeps a run from writing its choices to the profile, where a later import in
    // the same test would find them.
    int32_t Import(const std::string& path, uint16_t flags = 3, const char* options = "ForgetOptions=1") {
        host.Clear();
        caller.Errors().Clear();
        return host.ImportFile(path, flags, options);
    }
    bool Reported(uint16_t id) {
        for (const auto& call : caller.Errors().Calls())
            if (call.messageId == id)
                return true;
        return false;
    }
    // The header is the first object of a run; at() throws instead of reading past the end when
    // nothing was delivered.
    const HviObject& Header() const { return host.objects.at(0).object; }
    const hvitest::Recorded& Bitmap() const { return *host.OfKind(K::Bitmap).at(0); }
};

TEST_F(Bmp, ImageArrivesInItsPixelBox) {
    ASSERT_EQ(Import(Fixture("photo.png")), 1);
    // Header, bitmap and end marker.
    ASSERT_EQ(host.objects.size(), 3u);
    EXPECT_EQ(Header().moduleId, 120);
    EXPECT_EQ(Header().headerFlags, 0);
    const auto& b = Bitmap();
    EXPECT_EQ(std::vector<double>(b.object.bitmapBox, b.object.bitmapBox + 4),
              (std::vector<double>{0, 480, 640, 0}));
    EXPECT_EQ(b.bitmapWidth, 640);
    EXPECT_EQ(b.bitmapHeight, 480);
    ASSERT_EQ(Import(Fixture("small.bmp")), 1);
    EXPECT_EQ(Bitmap().bitmapWidth, 64);
}

// Checks the pixels themselves: the delivered bitmap is saved as PNG, which is lossless, and
// compared with the source file.
TEST_F(Bmp, SavedImageEqualsItsSource) {
    struct Save {
        // Saves during the callback, because the bitmap belongs to the filter's context and is
        // merely lent. Returning 1 lets the import continue.
        static int32_t Take(const HviObject* o, void* path) {
            if (o->kind == int32_t(K::Bitmap))
                o->bitmap->SaveToFile(static_cast<std::string*>(path)->c_str(), HVBitLib::FORMAT_PNG, -1,
                                      nullptr);
            return 1;
        }
    };
    std::string saved = (caller.Dir().Path() / "saved.png").string();
    HviFunctionTable callbacks = host.Table();
    // Replaces just the receiving function; the rest of the recording host's table stays in use.
    callbacks.ReceiveObject = &Save::Take;
    const std::string source = Fixture("photo.png");
    // The address of saved travels through the request and comes back as the path argument of
    // Take.
    HviImportRequest request{3, 0, source.c_str(), &callbacks, &saved, "ForgetOptions=1"};
    ASSERT_EQ(host.Table().ImportFile(host.Instance(), &request), 1);
    HVBitmap a, b;
    ASSERT_EQ(a.LoadFromFile(source.c_str(), 1), HVBitLib::BL_OK);
    ASSERT_EQ(b.LoadFromFile(saved.c_str(), 1), HVBitLib::BL_OK);
    int differ = 0;
    // Every seventh pixel in both directions: 69 rows of 92 samples, 6348 comparisons instead of
    // 307200.
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7)
            differ += a.GetPixelColor(x, y) != b.GetPixelColor(x, y);
    EXPECT_EQ(differ, 0);
}

// One import and its outcome. The width is compared just for result 1, so failing cases leave it
// at 0.
struct PageCase {
    const char* file;
    const char* options;
    int32_t result;
    int width;
    // GoogleTest finds this by argument lookup and prints file and options for a failing case
    // instead of raw bytes.
    friend void PrintTo(const PageCase& c, std::ostream* os) { *os << c.file << " " << c.options; }
};

class Pages : public ::testing::TestWithParam<PageCase> {};

TEST_P(Pages, ImageNumberChoosesThePage) {
    testkit::CallerInstanceFixture caller;
    RecordingHost host("bmpimport");
    EXPECT_EQ(host.ImportFile(Fixture(GetParam().file), 3, GetParam().options), GetParam().result);
    if (GetParam().result == 1) {
        ASSERT_EQ(host.OfKind(K::Bitmap).size(), 1u);
        EXPECT_EQ(host.OfKind(K::Bitmap)[0]->bitmapWidth, GetParam().width);
    } else {
        // A page that cannot be loaded must both report 14109 and deliver no bitmap; the header
        // has already gone out by then.
        bool reported = false;
        for (const auto& call : caller.Errors().Calls())
            reported = reported || call.messageId == 14109;
        EXPECT_TRUE(reported) << "a failed load reports its result";
        EXPECT_TRUE(host.OfKind(K::Bitmap).empty());
    }
}

// The pages differ in width, 32 for the first and 24 for the second, so the width shows which one
// was loaded. Page 3 lies past the end. The last case gives the TIFF key to a DCX file, where it
// has no effect and page 1 arrives. Cases are named by index because file names contain dots,
// which test names may not.
INSTANTIATE_TEST_SUITE_P(Files, Pages,
                         ::testing::Values(PageCase{"two_pages.tif", "ForgetOptions=1", 1, 32},
                                           PageCase{"two_pages.tif", "ForgetOptions=1,TIFImageNum=2", 1, 24},
                                           PageCase{"two_pages.tif", "ForgetOptions=1,TIFImageNum=3", 14109,
                                                    0},
                                           PageCase{"two_pages.dcx", "ForgetOptions=1,DCXImageNum=2", 1, 24},
                                           PageCase{"two_pages.dcx", "ForgetOptions=1,TIFImageNum=2", 1, 32}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Bmp, ProfileImageNumberZeroMeansOne) {
    plat::WritePrivateProfileString("Options,BMPIMPORT", "TIFImageNum", "0",
                                    caller.ProfilePath().string().c_str());
    // Null options leave out ForgetOptions, so this run reads the profile and also writes to it.
    ASSERT_EQ(Import(Fixture("two_pages.tif"), 3, nullptr), 1);
    EXPECT_EQ(Bitmap().bitmapWidth, 32);
    char value[8] = {};
    plat::GetPrivateProfileString("Options,BMPIMPORT", "TIFImageNum", "", value, sizeof value,
                                  caller.ProfilePath().string().c_str());
    // The corrected number is saved, not the 0 that was read.
    EXPECT_STREQ(value, "1");
}

// The georeference listgeo reports for the GeoTIFF (geo.expected).
std::map<std::string, std::vector<double>> Expected() {
    std::map<std::string, std::vector<double>> out;
    std::ifstream in(Fixture("geo.expected"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        for (double v; words >> v;)
            out[key].push_back(v);
    }
    return out;
}

TEST_F(Bmp, GeoTiffKeysMatchListgeo) {
    const uint16_t flags = 3 | HviRequestFlag::SpatialReference;
    ASSERT_EQ(Import(Fixture("geo.tif"), flags, "ForgetOptions=1,SpatialReferenceSource=1"), 1);
    const auto expected = Expected();
    const HviObject& h = Header();
    EXPECT_EQ(h.headerFlags & (HVIHDR_PROJECTION | HVIHDR_GEOREF), HVIHDR_PROJECTION | HVIHDR_GEOREF);
    // The unary plus makes a plain value of the member, so the macro binds no reference to the
    // field inside the header.
    EXPECT_EQ(+h.projection.Type, Geoxform::PROJ_UTM);
    EXPECT_NEAR(+h.projection.Lon0, expected.at("Lon0")[0], 1e-9);
    EXPECT_NEAR(+h.projection.K0, expected.at("K0")[0], 1e-9);
    // Pixel (0, 0) maps to the tie point, one pixel to the scale.
    const auto& tie = expected.at("Tiepoint");
    const auto& scale = expected.at("PixelScale");
    const HviHeaderGeoref& g = h.georef;
    // The georef may come as coefficients or as control points. Coefficients must map the tie
    // pixel onto its map position; otherwise the first control point must be that position.
    if (g.flags & 0x02) {
        EXPECT_NEAR(g.A * tie[0] + g.B * tie[1] + g.C, tie[2], 1e-6);
        EXPECT_NEAR(g.D * tie[0] + g.E * tie[1] + g.F, tie[3], 1e-6);
        EXPECT_NEAR(g.A, scale[0], 1e-9);
        // Compared without sign, since image rows usually run downwards while map coordinates grow
        // upwards.
        EXPECT_NEAR(std::abs(g.E), scale[1], 1e-9);
    } else {
        ASSERT_GT(g.count, 0);
        EXPECT_NEAR(g.target[0], tie[2], 1e-6);
        EXPECT_NEAR(g.target[1], tie[3], 1e-6);
    }
}

TEST_F(Bmp, SourcesOnlyWhenAskedAndAvailable) {
    const uint16_t spatial = 3 | HviRequestFlag::SpatialReference;
    // Asking for a source the input lacks is no error: the import succeeds and falls back to None.
    ASSERT_EQ(Import(Fixture("bare.png"), spatial, "ForgetOptions=1,SpatialReferenceSource=3"), 1);
    EXPECT_EQ(Header().headerFlags, 0) << "no world file: none";
    ASSERT_EQ(Import(Fixture("world.png"), spatial, "ForgetOptions=1,SpatialReferenceSource=3"), 1);
    EXPECT_EQ(Header().headerFlags, HVIHDR_GEOREF);
    // The world file names the centre of the upper-left 10 m pixel; the
    // header carries its outer corner, as GeoTIFF's tie points do.
    EXPECT_EQ(Header().georef.C, 1000);
    EXPECT_EQ(Header().georef.F, 3000);
    ASSERT_EQ(Import(Fixture("world.png"), 3, "ForgetOptions=1,SpatialReferenceSource=3"), 1);
    EXPECT_EQ(Header().headerFlags, 0) << "without the request flag nothing is read";
    ASSERT_EQ(Import(Fixture("geo.tif"), 3, "ForgetOptions=1,SpatialReferenceSource=1"), 1);
    EXPECT_EQ(Header().headerFlags, 0);
}

// Stands in for the user: answers each dialog with the same actions and keeps its caption, so the
// number of captions is the number of dialogs shown.
class Script : public plat::Responder {
public:
    explicit Script(std::vector<plat::ResponderAction> actions) : actions_(std::move(actions)) {}
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override {
        captions.push_back(shown.caption);
        return actions_;
    }
    std::vector<std::string> captions;

private:
    std::vector<plat::ResponderAction> actions_;
};

TEST_F(Bmp, DialogOnlyWithSomethingToChoose) {
    // Picks a row in the source combo box (103), then presses OK (1).
    auto script = std::make_shared<Script>(
        std::vector{plat::respond::Select(103, "ESRI World File"), plat::respond::Click(1)});
    auto previous = plat::SetResponder(script);
    const uint16_t asked = 3 | HviRequestFlag::OptionsDialog | HviRequestFlag::SpatialReference;
    // A BMP has no image number, and with no source found either, the dialog is skipped although
    // it was asked for.
    EXPECT_EQ(Import(Fixture("small.bmp"), asked), 1);
    EXPECT_TRUE(script->captions.empty()) << "a BMP without sources shows no dialog";
    EXPECT_EQ(Import(Fixture("world.png"), asked), 1);
    // Put back before the ASSERT below, which would leave the test on failure and keep the script
    // installed for later tests.
    plat::SetResponder(previous);
    ASSERT_EQ(script->captions.size(), 1u);
    EXPECT_EQ(script->captions[0], "位图输入选项 - world.png");
    // The options name no source, so the georef can come just from the choice made in the dialog.
    EXPECT_EQ(Header().headerFlags, HVIHDR_GEOREF);
}

TEST_F(Bmp, MemoryInputLeavesNoTemporaryFile) {
    // A folder of its own for temporary files, so that one left behind shows up as a non-empty
    // folder.
    const std::filesystem::path folder = caller.Dir().Path() / "tmp";
    std::filesystem::create_directories(folder);
    const char* before = std::getenv("TMPDIR");
    // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string saved = before ? before : "";
    ::setenv("TMPDIR", folder.c_str(), 1);
    const std::vector<uint8_t> png = Bytes(Fixture("photo.png"));
    host.Clear();
    EXPECT_EQ(host.ImportMemory(png, 3, "ForgetOptions=1"), 1);
    EXPECT_EQ(host.OfKind(K::Bitmap).size(), 1u);
    std::vector<uint8_t> bad(100, 7);
    // The same 100 bytes fail with 5 under flags 3 and with the load error 14109 under flags 2.
    // Both failures must remove the copy just as success does.
    EXPECT_EQ(host.ImportMemory(bad, 3, "ForgetOptions=1"), 5);
    EXPECT_EQ(host.ImportMemory(bad, 2, "ForgetOptions=1"), 14109);
    if (before)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

} // namespace
