// Bitmaps: which processor slot a DIB or a toolbase image reaches, with the
// source rectangle narrowed to the clip rectangle, and the pixels processor
// 0 draws from them.
#include "DrawcoreTest.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include <drawcore/ImaBitmap.h>
#include <platform/gdi/Capture.h>
#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>
#include <toolbase/Bitmap.h>

using namespace drawcore_test;

namespace {

// Both records fill in their own size, so a caller may leave that field alone. Fields are ORed
// together because the result is zero only if each of them is zero. The byte comparison at the end
// covers fields that have no check of their own, and srcX and word44 are changed first so that the
// copy differs from a fresh record.
TEST(DrawcoreBitmapRecords, DefaultsAndCopies) {
    IMADIB d;
    EXPECT_EQ(d.size, static_cast<int32_t>(sizeof(IMADIB)));
    EXPECT_EQ(d.rasterOp, 0xCC0020u);
    EXPECT_EQ(d.srcX | d.srcY | d.srcWidth | d.srcHeight | d.flags, 0);
    EXPECT_EQ(d.dib, nullptr);
    EXPECT_EQ(d.word32 | d.trigger36 | d.trigger40 | d.word44, 0u);
    IMABITMAP b;
    EXPECT_EQ(b.size, static_cast<int32_t>(sizeof(IMABITMAP)));
    EXPECT_EQ(b.rasterOp, 0xCC0020u);
    EXPECT_EQ(b.bitmap, nullptr);
    EXPECT_EQ(b.trigger32 | b.trigger36 | b.word40, 0u);
    d.srcX = 7;
    d.word44 = 9;
    IMADIB e;
    e = d;
    EXPECT_EQ(std::memcmp(&e, &d, sizeof d), 0);
}

// ---- slot traces on the recorder ---------------------------------------------

using Scene = std::function<int32_t(const IMAFNTAB&, GDCHANDLE)>;

// The name becomes the googletest parameter name, so it must be unique and hold only letters and
// digits. The options text configures the host, the scene makes the calls, and expected must equal
// the filtered log exactly, so an empty list asserts that no slot was logged.
struct BitmapCase {
    const char* name;
    std::string options;
    Scene scene;
    int32_t result;
    std::vector<std::string> expected;
};

// googletest finds this overload through the type's namespace and prints the name in failure
// messages instead of the raw bytes of the record.
void PrintTo(const BitmapCase& c, std::ostream* os) {
    *os << c.name;
}

// 100 wide and 50 high, the same as the default source of Dib(), so a clip offset in the
// destination equals the offset expected in the source.
const hvs::tagGRECT kDest{10, 20, 110, 70};
// Without this option the same plain draw still returns 1 but logs no slot, as the first case
// shows, so the other cases start from it.
constexpr const char* kBitmaps = "Caps10003=1\n";

// The dib pointer stays null: these traces compare only rectangles and flags, so no pixels are
// needed.
IMADIB Dib(int w = 100, int h = 50) {
    IMADIB d;
    d.srcWidth = w;
    d.srcHeight = h;
    return d;
}

// Calls the function table directly. The record and the rectangle are taken by value, so whatever
// happens to them during the draw cannot leak into another case.
int32_t Draw(const IMAFNTAB& t, GDCHANDLE h, IMADIB d = Dib(), hvs::tagGRECT dest = kDest) {
    return t.DrawDIB(h, &dest, &d);
}

// Maps (x, y) to (x cos a - y sin a, x sin a + y cos a), with the angle in radians and no
// translation.
void Rotate(const IMAFNTAB& t, GDCHANDLE h, double a) {
    hvs::tagGMAT2 m{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0};
    t.SetCTM2(h, &m, 3);
}

void ClipRect(const IMAFNTAB& t, GDCHANDLE h, hvs::tagGRECT r) {
    t.SetClipRect(h, &r);
}

// The square holds all of kDest, so it cuts nothing away. Only the presence of a clip polygon can
// change the slot that is reached.
void ClipSquare(const IMAFNTAB& t, GDCHANDLE h) {
    hvs::tagGPOINT sq[4] = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    CImaPolygon clip(sq, 4);
    t.SetClipPolygon(h, &clip);
}

class DrawcoreBitmapTrace : public ::testing::TestWithParam<BitmapCase> {};

// The log is cleared after the context is created, so a case lists only what its own scene causes.
// The return value and the log are checked separately because several scenes succeed without
// drawing anything.
TEST_P(DrawcoreBitmapTrace, ReachesTheSlotAsTraced) {
    const BitmapCase& c = GetParam();
    Host host(StandardProcessors(), c.options);
    Drawcore dc(host);
    ASSERT_TRUE(dc.Started());
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    ASSERT_NE(h, nullptr);
    host.ClearLog();
    EXPECT_EQ(c.scene(dc.T(), h), c.result);
    std::vector<std::string> log;
    // Lines of slot 65 are left out of the comparison. The space in the prefix keeps a longer
    // number that begins with 65 from matching.
    for (const std::string& line : host.Log())
        if (line.rfind("65 ", 0) != 0)
            log.push_back(line);
    EXPECT_EQ(log, c.expected);
    dc->DestroyGDC(h);
}

// An expected line holds the slot number and name, the two destination corners, the source as x,
// y, width and height, the flags and the slot's result. Plain draws reach 56 for a DIB and 58 for
// an image, transformed ones 66 and 64, and these also log whether a clip polygon came along.
INSTANTIATE_TEST_SUITE_P(
    Traces, DrawcoreBitmapTrace,
    ::testing::Values(
        BitmapCase{
            "WithoutBitmapSupportNothingIsDrawn", "", [](auto& t, auto h) { return Draw(t, h); }, 1, {}},
        BitmapCase{"PlainBlit",
                   kBitmaps,
                   [](auto& t, auto h) { return Draw(t, h); },
                   1,
                   {"56 DrawDIB 10,20 110,70 src=0,0,100,50 flags=0 -> 1"}},
        BitmapCase{"OutputRectangleIsOrdered",
                   kBitmaps,
                   [](auto& t, auto h) {
                       // The corners are given in reverse, lower right first. The slot must still
                       // receive 10,20 110,70, with the source unchanged.
                       return Draw(t, h, Dib(), {110, 70, 10, 20});
                   },
                   1,
                   {"56 DrawDIB 10,20 110,70 src=0,0,100,50 flags=0 -> 1"}},
        BitmapCase{"ClipOnTheRightHalfNarrowsTheSource",
                   kBitmaps,
                   [](auto& t, auto h) {
                       // The overlap runs from 60 to 110, half of the destination. Half of 101
                       // source columns is 50.5, so offset and width each round to 51; the width
                       // is not what remains after the rounded offset.
                       ClipRect(t, h, {60, 0, 200, 100});
                       return Draw(t, h, Dib(101, 50));
                   },
                   1,
                   {"56 DrawDIB 60,20 110,70 src=51,0,51,50 flags=0 -> 1"}},
        BitmapCase{"ClipOnTheTopHalfOfAScreenCountsFromTheLowerEdge",
                   kBitmaps,
                   [](auto& t, auto h) {
                       // The overlap runs from y 20 to 45, the upper 25 of 50 rows. The source
                       // offset is counted from the lower edge, 70 - 45 = 25, because rows of a
                       // bottom-up DIB start at the bottom.
                       ClipRect(t, h, {0, 0, 200, 45});
                       return Draw(t, h);
                   },
                   1,
                   {"56 DrawDIB 10,20 110,45 src=0,25,100,25 flags=0 -> 1"}},
        BitmapCase{"ClipOutsideDrawsNothing",
                   kBitmaps,
                   [](auto& t, auto h) {
                       // An empty overlap counts as success: the result is 1 although no slot is
                       // called.
                       ClipRect(t, h, {300, 300, 400, 400});
                       return Draw(t, h);
                   },
                   1,
                   {}},
        BitmapCase{"ClipTouchingAnEdgeDrawsNothing",
                   kBitmaps,
                   [](auto& t, auto h) {
                       // The clip starts at x 110, exactly where the destination ends. The shared
                       // edge has no width, so it counts as empty too.
                       ClipRect(t, h, {110, 0, 200, 100});
                       return Draw(t, h);
                   },
                   1,
                   {}},
        BitmapCase{"ZeroWidthDestinationDrawsNothing",
                   kBitmaps,
                   [](auto& t, auto h) {
                       // Left and right are both 10, so even inside a clip that covers the area
                       // there is no width to map source columns onto.
                       ClipRect(t, h, {0, 0, 200, 100});
                       return Draw(t, h, Dib(), {10, 20, 10, 70});
                   },
                   1,
                   {}},
        BitmapCase{"RotationBelowATenthOfADegreeStaysPlain",
                   kBitmaps,
                   [](auto& t, auto h) {
                       // 0.0017 radians is about 0.097 degrees, under the limit, so the plain slot
                       // gets the rotated corners: x = 100 cos a - 50 sin a = 99.915 and y = 100
                       // sin a + 50 cos a = 50.170.
                       Rotate(t, h, 0.0017);
                       return Draw(t, h, Dib(), {0, 0, 100, 50});
                   },
                   1,
                   {"56 DrawDIB 0,0 99.91485554097646,50.16992766813408 src=0,0,100,50 flags=0 -> 1"}},
        BitmapCase{"RotationOfATenthOfADegreeIsTransformed",
                   kBitmaps,
                   [](auto& t, auto h) {
                       // This is a tenth of a degree in radians, rounded up in the last digit, so
                       // it lies just on the far side of the limit. The transformed slot gets the
                       // destination as the caller gave it, not the rotated corners.
                       Rotate(t, h, 0.001745329252);
                       return Draw(t, h);
                   },
                   1,
                   {"66 DrawDIBTransformed 10,20 110,70 src=0,0,100,50 flags=0 clip=0 -> 1"}},
        BitmapCase{"FlagAsksForTheTransformedSlot",
                   kBitmaps,
                   [](auto& t, auto h) {
                       IMADIB d = Dib();
                       // No rotation is set, so the flag alone selects the transformed slot. It is
                       // also passed on and appears in the log.
                       d.flags = 0x2;
                       return Draw(t, h, d);
                   },
                   1,
                   {"66 DrawDIBTransformed 10,20 110,70 src=0,0,100,50 flags=2 clip=0 -> 1"}},
        BitmapCase{"TriggerWordAsksForTheTransformedSlot",
                   kBitmaps,
                   [](auto& t, auto h) {
                       IMADIB d = Dib();
                       // A nonzero trigger word has the same effect as the flag, but the logged
                       // flags stay 0.
                       d.trigger40 = 1;
                       return Draw(t, h, d);
                   },
                   1,
                   {"66 DrawDIBTransformed 10,20 110,70 src=0,0,100,50 flags=0 clip=0 -> 1"}},
        BitmapCase{"TransformedWithAClipRectangleGetsItsCornersAsPolygon",
                   kBitmaps,
                   [](auto& t, auto h) {
                       // Unlike in the plain case, the source is not narrowed to the clip: it
                       // stays 0,0,100,50 and the clip travels separately, as clip=1.
                       ClipRect(t, h, {60, 0, 200, 100});
                       IMADIB d = Dib();
                       d.flags = 0x4;
                       return Draw(t, h, d);
                   },
                   1,
                   {"66 DrawDIBTransformed 10,20 110,70 src=0,0,100,50 flags=4 clip=1 -> 1"}},
        BitmapCase{"ActiveClipPolygonDivertsToTheTransformedSlot",
                   kBitmaps,
                   [](auto& t, auto h) {
                       // The draw is diverted although the square cuts nothing off; the polygon is
                       // not tested against the destination first.
                       ClipSquare(t, h);
                       return Draw(t, h);
                   },
                   1,
                   {"66 DrawDIBTransformed 10,20 110,70 src=0,0,100,50 flags=0 clip=1 -> 1"}},
        BitmapCase{"ProcessorThatClipsBitmapsGetsThePlainSlot",
                   std::string(kBitmaps) + "Caps10013=256\n",
                   [](auto& t, auto h) {
                       // The same scene as the case before. Only the added option differs, and it
                       // keeps the draw on the plain slot, whose log line carries no clip.
                       ClipSquare(t, h);
                       return Draw(t, h);
                   },
                   1,
                   {"56 DrawDIB 10,20 110,70 src=0,0,100,50 flags=0 -> 1"}},
        BitmapCase{"MissingPlainSlotFails",
                   std::string(kBitmaps) + "Null=56\n",
                   [](auto& t, auto h) { return Draw(t, h); },
                   0,
                   {}},
        BitmapCase{"MissingTransformedSlotDrawsNothing",
                   std::string(kBitmaps) + "Null=66\n",
                   [](auto& t, auto h) {
                       // Half a radian is far past the limit, so slot 66 is needed. Its absence
                       // gives 1 with nothing logged, while a missing plain slot 56 gives 0, so
                       // callers cannot rely on the result to learn whether something was drawn.
                       Rotate(t, h, 0.5);
                       return Draw(t, h);
                   },
                   1,
                   {}},
        BitmapCase{"WrongRecordSizeFails",
                   kBitmaps,
                   [](auto& t, auto h) {
                       IMADIB d = Dib();
                       // A size field that does not match the record makes the call fail with 0
                       // before any slot is reached.
                       d.size = 48;
                       return Draw(t, h, d);
                   },
                   0,
                   {}},
        BitmapCase{"ImagePlain",
                   kBitmaps,
                   [](auto& t, auto h) {
                       // The image pointer stays null, since the recorder logs only the geometry.
                       // This image takes the same plain route as a DIB but arrives at slot 58.
                       IMABITMAP b;
                       b.srcWidth = 100;
                       b.srcHeight = 50;
                       return t.DrawHVBitmap(h, &kDest, &b);
                   },
                   1,
                   {"58 DrawHVBitmap 10,20 110,70 src=0,0,100,50 flags=0 -> 1"}},
        BitmapCase{"ImageTransformed",
                   kBitmaps,
                   [](auto& t, auto h) {
                       IMABITMAP b;
                       b.srcWidth = 100;
                       b.srcHeight = 50;
                       b.trigger32 = 1;
                       return t.DrawHVBitmap(h, &kDest, &b);
                   },
                   1,
                   {"64 DrawHVBitmapTransformed 10,20 110,70 src=0,0,100,50 flags=0 clip=0 -> 1"}}),
    [](const ::testing::TestParamInfo<BitmapCase>& info) { return std::string(info.param.name); });

// Both a wrong size and a null record must fail after the bracket is opened, and the bracket must
// still be closed. Two failing calls therefore leave 67, 68, 67, 68, with no 67 left open.
TEST(DrawcoreBitmapErrors, BadRecordsAreReportedInsideThePrimitiveBracket) {
    Host host(StandardProcessors(), kBitmaps);
    Drawcore dc(host);
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    host.ClearLog();
    IMADIB d = Dib();
    d.size = 0;
    EXPECT_EQ(dc->DrawDIB(h, &kDest, &d), 0);
    EXPECT_EQ(dc->DrawDIB(h, &kDest, nullptr), 0);
    std::vector<std::string> brackets;
    for (const std::string& line : host.Log(true))
        if (line.rfind("67 ", 0) == 0 || line.rfind("68 ", 0) == 0)
            brackets.push_back(line.substr(0, 2));
    EXPECT_EQ(brackets, (std::vector<std::string>{"67", "68", "67", "68"}));
    EXPECT_TRUE(Contains(host.ReportedIds(), 10803));
    // A null context fails as well. It is called after the bracket lines were collected, so it has
    // no part in that comparison.
    EXPECT_EQ(dc->DrawDIB(nullptr, &kDest, &d), 0);
    dc->DestroyGDC(h);
}

// With slot 58 taken out, the failure must show up both as the result 0 and as a reported id.
TEST(DrawcoreBitmapErrors, MissingPlainSlotIsReported) {
    Host host(StandardProcessors(), std::string(kBitmaps) + "Null=58\n");
    Drawcore dc(host);
    GDCHANDLE h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
    IMABITMAP b;
    EXPECT_EQ(dc->DrawHVBitmap(h, &kDest, &b), 0);
    EXPECT_TRUE(Contains(host.ReportedIds(), 10818));
    dc->DestroyGDC(h);
}

// ---- pixels through processor 0 ----------------------------------------------------

class BitmapCanvas {
public:
    // Builds an in-memory 24-bit surface and selects it into a context compatible with the screen.
    // The Drawcore is held by reference and must outlive the canvas, because the destructor still
    // uses it.
    BitmapCanvas(const Drawcore& dc, int width, int height) : dc_(dc) {
        screen_ = dc->CreateWindowGDC(nullptr, kScreen, 0);
        gdc_ = dc->CreateCompatibleGDC(screen_, kScreen, 0);
        plat::BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        bitmap_ = plat::CreateDIBSection(nullptr, &info, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
        // DIB rows are padded to a multiple of 4 bytes: a width of 2 needs 6 bytes and takes 8, a
        // width of 100 takes exactly 300. The fill with 0xFF makes every pixel white, so an
        // untouched pixel compares equal to kWhite.
        size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
        std::memset(bits, 0xFF, stride * static_cast<size_t>(height));
        plat::SelectObject(Dc(), bitmap_);
    }
    // The contexts go before the bitmap, since GDI does not delete a bitmap that is still selected
    // into a device context.
    ~BitmapCanvas() {
        dc_->DestroyGDC(gdc_);
        dc_->DestroyGDC(screen_);
        plat::DeleteObject(bitmap_);
    }
    GDCHANDLE H() const { return gdc_; }
    plat::HDC Dc() const { return static_cast<plat::HDC>(dc_->GetAssociatedDC(gdc_)); }
    // Copies the whole surface for each pixel asked for, which is slow but fine for a few checks.
    // Rows are indexed from the top. An x beyond the width is not caught and would read from a
    // following row.
    uint32_t At(int x, int y) const {
        std::vector<uint32_t> pixels;
        plat::SurfaceSize size;
        plat::ReadSurface(Dc(), pixels, size);
        return pixels.at(static_cast<size_t>(y) * static_cast<size_t>(size.width) + static_cast<size_t>(x));
    }
    // The picture is there for a person to look at; the test checks only that it could be written.
    void Save(const std::string& name) const {
        std::filesystem::create_directories(std::string(HV_BUILD_DIR) + "/drawcore_pictures");
        std::string error;
        EXPECT_TRUE(plat::SaveDCAsPng(Dc(), std::string(HV_BUILD_DIR) + "/drawcore_pictures/" + name, error))
            << error;
    }

private:
    const Drawcore& dc_;
    GDCHANDLE screen_ = nullptr;
    GDCHANDLE gdc_ = nullptr;
    plat::HBITMAP bitmap_ = nullptr;
};

// Colours are 0x00BBGGRR as in a GDI COLORREF, so red sits in the lowest byte.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kBlack = 0, kWhite = 0xFFFFFF;

// A packed 24-bit DIB of 2x2 pixels: bottom row red, green; top row blue, black.
struct PackedDib {
    // The header must stay the first member with the rows right after it: a packed DIB is one
    // block, and at 24 bits no colour table comes between them.
    plat::BITMAPINFOHEADER header{};
    // Each pixel is stored as blue, green, red, so 0, 0, 255 is red. Two pixels take 6 bytes, and
    // the last two pad the row to 8.
    uint8_t rows[2][8] = {{0, 0, 255, 0, 255, 0, 0, 0}, {255, 0, 0, 0, 0, 0, 0, 0}};
    PackedDib() {
        header.biSize = sizeof header;
        header.biWidth = 2;
        header.biHeight = 2;
        header.biPlanes = 1;
        header.biBitCount = 24;
    }
};

class DrawcoreBitmapPixels : public ::testing::Test {
protected:
    // The host is declared first because the Drawcore is built on it; members are destroyed in
    // reverse, so the Drawcore goes first.
    Host host{StandardProcessors()};
    Drawcore dc{host};
};

// Two pixels across 40 give each source pixel a 20 by 20 block, and the four samples lie well
// inside their blocks, away from the seams. The right and lower edges are exclusive, so (50, 50)
// stays white.
TEST_F(DrawcoreBitmapPixels, DibStretchesUprightOntoTheDestination) {
    BitmapCanvas canvas(dc, 100, 60);
    PackedDib packed;
    IMADIB d;
    d.dib = &packed;
    d.srcWidth = 2;
    d.srcHeight = 2;
    hvs::tagGRECT dest{10, 10, 50, 50};
    EXPECT_EQ(dc->DrawDIB(canvas.H(), &dest, &d), 1);
    EXPECT_EQ(canvas.At(15, 15), kBlue);
    EXPECT_EQ(canvas.At(45, 15), kBlack);
    EXPECT_EQ(canvas.At(15, 45), kRed);
    EXPECT_EQ(canvas.At(45, 45), kGreen);
    EXPECT_EQ(canvas.At(9, 9), kWhite);
    EXPECT_EQ(canvas.At(50, 50), kWhite);
    canvas.Save("bitmap_dib.png");
}

TEST_F(DrawcoreBitmapPixels, ClipRectangleDrawsTheMatchingPartOfTheImage) {
    BitmapCanvas canvas(dc, 100, 60);
    PackedDib packed;
    IMADIB d;
    d.dib = &packed;
    d.srcWidth = 2;
    d.srcHeight = 2;
    // The clip starts halfway through the destination, 20 of 40, so only source column 1 of 2
    // remains: black above green. (29, 45) lies one pixel left of the clip and must stay white.
    hvs::tagGRECT clip{30, 0, 100, 60};
    dc->SetClipRect(canvas.H(), &clip);
    hvs::tagGRECT dest{10, 10, 50, 50};
    EXPECT_EQ(dc->DrawDIB(canvas.H(), &dest, &d), 1);
    EXPECT_EQ(canvas.At(15, 15), kWhite);
    EXPECT_EQ(canvas.At(45, 15), kBlack);
    EXPECT_EQ(canvas.At(45, 45), kGreen);
    EXPECT_EQ(canvas.At(29, 45), kWhite);
}

TEST_F(DrawcoreBitmapPixels, ToolboxImageIsDrawnWithinTheClipPolygon) {
    BitmapCanvas canvas(dc, 100, 60);
    HVBitmap image;
    ASSERT_EQ(image.Create(4, 4, 24, nullptr), HVBitLib::BL_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.SetPixelColor(x, y, y < 2 ? kBlue : kRed); // rows from the top
    // A point is inside where x/100 + y/60 is below 1. (5, 35) gives about 0.63 and is drawn; (75,
    // 35) gives about 1.33 and stays white although the destination covers it. The image's colour
    // changes at y 20, half of the destination height.
    hvs::tagGPOINT tri[3] = {{0, 0}, {100, 0}, {0, 60}};
    CImaPolygon clip(tri, 3);
    dc->SetClipPolygon(canvas.H(), &clip);
    IMABITMAP b;
    b.bitmap = &image;
    b.srcWidth = 4;
    b.srcHeight = 4;
    hvs::tagGRECT dest{0, 0, 80, 40};
    EXPECT_EQ(dc->DrawHVBitmap(canvas.H(), &dest, &b), 1);
    EXPECT_EQ(canvas.At(5, 5), kBlue);
    EXPECT_EQ(canvas.At(5, 35), kRed);
    EXPECT_EQ(canvas.At(75, 35), kWhite) << "outside the clip triangle";
    canvas.Save("bitmap_image_clipped.png");
}

} // namespace
