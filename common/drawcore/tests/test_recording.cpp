// Metafile handles on the screen processor: drawing recorded into an
// old-style or enhanced metafile, taken by closing the handle's DC and
// played back into a bitmap, directly and through drawcore.
#include "DrawcoreTest.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <platform/gdi/Capture.h>
#include <platform/gdi/Gdi.h>
#include <platform/gdi/Metafile.h>

#include "Internal.h"

using namespace drawcore_test;

namespace {

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// A white 24-bit bitmap of a memory DC, with a drawing handle on it.
class PlaybackCanvas {
public:
    PlaybackCanvas(const Drawcore& dc, int width, int height) : dc_(dc) {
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
        const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
        std::memset(bits, 0xFF, stride * static_cast<size_t>(height));
        plat::SelectObject(Dc(), bitmap_);
    }
    ~PlaybackCanvas() {
        dc_->DestroyGDC(gdc_);
        dc_->DestroyGDC(screen_);
        plat::DeleteObject(bitmap_);
    }
    GDCHANDLE H() const { return gdc_; }
    plat::HDC Dc() const { return static_cast<plat::HDC>(dc_->GetAssociatedDC(gdc_)); }
    int Count(uint32_t colour) const {
        std::vector<uint32_t> pixels;
        plat::SurfaceSize size;
        plat::ReadSurface(Dc(), pixels, size);
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
    }
    uint32_t At(int x, int y) const { return plat::GetPixel(Dc(), x, y); }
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

// A filled rectangle without an outline.
void Fill(const IMAFNTAB& t, GDCHANDLE h, hvs::tagGRECT r, uint32_t colour) {
    t.SetFillColor(h, colour);
    t.SetFillStyle(h, 1);
    t.SetLineStyle(h, 5);
    EXPECT_EQ(t.Rectangle(h, &r), 1);
}

class DrawcoreRecording : public ::testing::Test {
protected:
    Host host{StandardProcessors()};
    Drawcore dc{host};
};

// An old-style metafile records logical units and plays them from the
// destination's corner; it has no device pixels to draw markers in.
TEST_F(DrawcoreRecording, OldMetafilePlaysBackWhatWasDrawn) {
    ASSERT_TRUE(dc.Started());
    GDCHANDLE h = dc->CreateMetafileGDC(kScreen, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(dc->GetGDCType(h), IMAGDC_METAFILE);
    EXPECT_EQ(dc->GetOutputCaps(h, 10012), 0);
    Fill(dc.T(), h, {10, 10, 50, 40}, kRed);
    dc->SetTextColor(h, kBlue);
    dc->SetMarker(h, -7); // a filled diamond
    dc->SetMarkerSize(h, 20);
    const hvs::tagGPOINT centre{70, 25};
    EXPECT_EQ(dc->PolyMarker(h, &centre, 1), 1);
    plat::HMETAFILE recorded = plat::CloseMetaFile(static_cast<plat::HDC>(dc->GetAssociatedDC(h)));
    EXPECT_EQ(dc->DestroyGDC(h), 1);
    ASSERT_NE(recorded, nullptr);

    PlaybackCanvas canvas(dc, 200, 60);
    ASSERT_TRUE(plat::PlayMetaFile(canvas.Dc(), recorded));
    EXPECT_EQ(canvas.Count(kRed), 40 * 30);
    EXPECT_EQ(canvas.At(30, 25), kRed);
    EXPECT_EQ(canvas.At(70, 25), kBlue);
    EXPECT_EQ(canvas.At(85, 25), kWhite) << "the diamond ends at its half size";
    // Through drawcore on the screen processor, into a box further right.
    hvs::tagGRECT box{100, 0, 200, 60}, bounds{};
    EXPECT_EQ(drawcore::WinMetafile(canvas.H(), recorded, &box, &bounds), 1);
    EXPECT_EQ(canvas.At(130, 25), kRed);
    EXPECT_EQ(canvas.At(170, 25), kBlue);
    canvas.Save("recorded_wmf.png");
    plat::DeleteMetaFile(recorded);
}

// An enhanced metafile keeps device pixels of its reference and a frame
// (given in .01 mm, or what was drawn); played into a box twice its size it
// is drawn twice as large.
TEST_F(DrawcoreRecording, EnhancedMetafileKeepsItsFrameAndScales) {
    ASSERT_TRUE(dc.Started());
    const hvs::tagGPOINT size{5000, 2500};
    for (const hvs::tagGPOINT* frame : {static_cast<const hvs::tagGPOINT*>(nullptr), &size}) {
        GDCHANDLE h = dc->CreateEnhMetafileGDC(kScreen, 0, frame, 0, 0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(dc->GetGDCType(h), IMAGDC_ENHMETAFILE);
        EXPECT_EQ(dc->GetOutputCaps(h, 10012), 1);
        Fill(dc.T(), h, {0, 0, 50, 50}, kRed);
        Fill(dc.T(), h, {50, 0, 100, 50}, kBlue);
        plat::HENHMETAFILE recorded = plat::CloseEnhMetaFile(static_cast<plat::HDC>(dc->GetAssociatedDC(h)));
        EXPECT_EQ(dc->DestroyGDC(h), 1);
        ASSERT_NE(recorded, nullptr);
        plat::ENHMETAHEADER header{};
        ASSERT_EQ(plat::GetEnhMetaFileHeader(recorded, sizeof header, &header), sizeof header);
        if (frame) {
            EXPECT_EQ(header.rclFrame.right, 5000);
            EXPECT_EQ(header.rclFrame.bottom, 2500);
        } else {
            // What was drawn, its last column and row included or not.
            EXPECT_GE(header.rclBounds.right, 99);
            EXPECT_LE(header.rclBounds.right, 100);
            EXPECT_GE(header.rclBounds.bottom, 49);
            EXPECT_LE(header.rclBounds.bottom, 50);
        }
        if (!frame) {
            PlaybackCanvas canvas(dc, 240, 120);
            const RECT box{20, 10, 220, 110};
            ASSERT_TRUE(plat::PlayEnhMetaFile(canvas.Dc(), recorded, &box));
            EXPECT_EQ(canvas.At(25, 15), kRed);
            EXPECT_EQ(canvas.At(115, 105), kRed);
            EXPECT_EQ(canvas.At(125, 105), kBlue);
            EXPECT_EQ(canvas.At(215, 15), kBlue);
            EXPECT_EQ(canvas.At(10, 5), kWhite);
            EXPECT_EQ(canvas.At(225, 115), kWhite);
            canvas.Save("recorded_emf.png");
        }
        plat::DeleteEnhMetaFile(recorded);
    }
}

// A recording the client never takes ends with its handle.
TEST_F(DrawcoreRecording, RecordingLeftOpenEndsWithTheHandle) {
    ASSERT_TRUE(dc.Started());
    for (bool enhanced : {false, true}) {
        GDCHANDLE h = enhanced ? dc->CreateEnhMetafileGDC(kScreen, 0, nullptr, 0, 0)
                               : dc->CreateMetafileGDC(kScreen, 0);
        ASSERT_NE(h, nullptr);
        Fill(dc.T(), h, {0, 0, 10, 10}, kRed);
        auto* hdc = static_cast<plat::HDC>(dc->GetAssociatedDC(h));
        EXPECT_EQ(dc->DestroyGDC(h), 1);
        if (enhanced)
            EXPECT_EQ(plat::CloseEnhMetaFile(hdc), nullptr);
        else
            EXPECT_EQ(plat::CloseMetaFile(hdc), nullptr);
    }
}

} // namespace
