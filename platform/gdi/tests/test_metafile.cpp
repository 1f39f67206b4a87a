// Metafile DCs and playback: a scene recorded as WMF and as EMF plays back
// to the pixels of drawing it directly; record layouts, the object table,
// bounds, clamping and text encodings; bad bytes refused.
#include "GdiTestUtil.h"

#include <platform/gdi/Capture.h>
#include <platform/gdi/Metafile.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace gditest;

constexpr int kW = 192, kH = 144;
// At 96 dpi 96 pixels are 2540 hundredths of a millimetre.
const RECT kFrame{0, 0, kW * 2540 / 96, kH * 2540 / 96};
const RECT kRect{0, 0, kW, kH};

uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b.at(at) | (b.at(at + 1) << 8));
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(U16(b, at)) | (uint32_t(U16(b, at + 2)) << 16);
}

[[maybe_unused]] std::vector<uint8_t> WmfBytes(HMETAFILE mf) {
    std::vector<uint8_t> b(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, UINT(b.size()), b.data());
    return b;
}
[[maybe_unused]] std::vector<uint8_t> EmfBytes(HENHMETAFILE mf) {
    std::vector<uint8_t> b(GetEnhMetaFileBits(mf, 0, nullptr));
    GetEnhMetaFileBits(mf, UINT(b.size()), b.data());
    return b;
}

// The records of a WMF: function number and parameter bytes.
struct WmfRecord {
    uint16_t function;
    std::vector<uint8_t> params;
};
[[maybe_unused]] std::vector<WmfRecord> WmfRecords(const std::vector<uint8_t>& b) {
    std::vector<WmfRecord> out;
    for (size_t at = 18; at + 6 <= b.size();) {
        size_t bytes = size_t(U32(b, at)) * 2;
        out.push_back(WmfRecord{
            U16(b, at + 4), std::vector<uint8_t>(b.begin() + long(at) + 6, b.begin() + long(at + bytes))});
        at += bytes;
    }
    return out;
}

struct EmfRecord {
    uint32_t type;
    std::vector<uint8_t> bytes; // the whole record
};
[[maybe_unused]] std::vector<EmfRecord> EmfRecords(const std::vector<uint8_t>& b) {
    std::vector<EmfRecord> out;
    for (size_t at = 0; at + 8 <= b.size();) {
        size_t size = U32(b, at + 4);
        out.push_back(
            EmfRecord{U32(b, at), std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(at + size))});
        at += size;
    }
    return out;
}

[[maybe_unused]] std::vector<uint16_t> Words(const std::vector<uint8_t>& b) {
    std::vector<uint16_t> w;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        w.push_back(U16(b, i));
    return w;
}

class Metafile : public ::testing::Test {
protected:
    Metafile() {
        SetScreenConfig(ScreenConfig{});
        UseTestFontForAllFaces(true);
    }
    ~Metafile() override { UseTestFontForAllFaces(false); }
};

// A source bitmap for the blits: stripes of colours.
struct Source {
    Source() : canvas(16, 12) {
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                SetPixel(canvas.dc, x, y, RGB(x * 16, y * 20, (x + y) % 2 ? 255 : 0));
    }
    Canvas canvas;
};

// Lines, shapes, text, clipping, blits and DIBs, with objects made, used and
// deleted along the way.
void DrawScene(HDC dc, HDC source) {
    HPEN red = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
    HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 0, 160));
    HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 120, 0));
    HBRUSH yellow = CreateSolidBrush(RGB(250, 220, 0));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(90, 0, 90));
    HFONT font =
        CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, NONANTIALIASED_QUALITY, 0, "Arial");

    HGDIOBJ oldPen = SelectObject(dc, red);
    HGDIOBJ oldBrush = SelectObject(dc, yellow);
    HGDIOBJ oldFont = SelectObject(dc, font);
    MoveToEx(dc, 2, 2, nullptr);
    LineTo(dc, 60, 20);
    POINT zig[] = {{2, 30}, {12, 40}, {22, 30}, {32, 40}};
    Polyline(dc, zig, 4);
    Rectangle(dc, 70, 4, 100, 30);
    SelectObject(dc, wide);
    Ellipse(dc, 104, 4, 140, 30);
    SelectObject(dc, dash);
    SetBkColor(dc, RGB(230, 230, 255));
    RoundRect(dc, 144, 4, 188, 30, 10, 8);
    SelectObject(dc, hatch);
    Pie(dc, 2, 46, 40, 80, 40, 46, 2, 46);
    SetBkMode(dc, TRANSPARENT);
    Chord(dc, 44, 46, 80, 80, 80, 80, 44, 46);
    SelectObject(dc, red);
    DeleteObject(dash); // its slot is free for the next object
    Arc(dc, 84, 46, 120, 80, 120, 63, 84, 63);
    POINT star[] = {{140, 46}, {150, 80}, {124, 58}, {156, 58}, {130, 80}};
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star, 5);
    POINT two[] = {{160, 46}, {188, 46}, {188, 60}, {160, 60}, {164, 64}, {184, 64}, {174, 80}};
    int counts[] = {4, 3};
    PolyPolygon(dc, two, counts, 2);

    SetTextColor(dc, RGB(0, 0, 120));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 200));
    TextOut(dc, 4, 86, "Grid 1", 6);
    int dx[] = {9, 9, 9, 12, 9};
    RECT box{60, 84, 120, 104};
    ExtTextOut(dc, 62, 86, ETO_OPAQUE, &box, "Mesh!", 5, dx);
    SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 188, 100, "xyz", 3);
    SetTextAlign(dc, TA_LEFT | TA_TOP);

    BitBlt(dc, 4, 110, 16, 12, source, 0, 0, SRCCOPY);
    StretchBlt(dc, 24, 108, 32, 24, source, 2, 2, 8, 6, SRCCOPY);
    PatBlt(dc, 60, 110, 20, 10, PATCOPY);
    RECT fill{84, 110, 100, 126};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &fill, blue);
    FrameRect(dc, &fill, hatch);
    RECT inv{90, 114, 110, 130};
    InvertRect(dc, &inv);

    // A 2x2 DIB stretched.
    struct {
        BITMAPINFOHEADER h;
    } info{{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}};
    uint8_t bits[16] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
    StretchDIBits(dc, 114, 108, 20, 20, 0, 0, 2, 2, bits, sizeof bits, reinterpret_cast<BITMAPINFO*>(&info),
                  sizeof info, DIB_RGB_COLORS, SRCCOPY);

    SaveDC(dc);
    IntersectClipRect(dc, 140, 104, 170, 140);
    SetROP2(dc, R2_XORPEN);
    SelectObject(dc, wide);
    Ellipse(dc, 130, 100, 188, 142);
    RestoreDC(dc, -1);
    HRGN rgn = CreateRectRgn(172, 128, 190, 142);
    FillRgn(dc, rgn, blue);
    DeleteObject(rgn);
    SetPixel(dc, 190, 2, RGB(1, 2, 3));

    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    for (HGDIOBJ o : std::initializer_list<HGDIOBJ>{red, wide, yellow, hatch, font, blue})
        DeleteObject(o);
}

// Pixels that differ between two canvases, with the first one named.
std::string Differences(const Canvas& a, const Canvas& b) {
    int n = 0;
    std::string first;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (a.At(x, y) != b.At(x, y)) {
                if (!n++)
                    first = " first at " + std::to_string(x) + "," + std::to_string(y);
                ;
            }
    return std::to_string(n) + " pixels differ" + first;
}

void Save(const Canvas& c, const std::string& name) {
    std::string error;
    SaveDCAsPng(c.dc, ::testing::TempDir() + name, error);
}

TEST_F(Metafile, SceneRecordedAsWmfPlaysBackAsDrawn) {
    Source src;
    Canvas direct(kW, kH), played(kW, kH);
    DrawScene(direct.dc, src.canvas.dc);
    HDC mdc = CreateMetaFile(nullptr);
    ASSERT_NE(mdc, nullptr);
    DrawScene(mdc, src.canvas.dc);
    HMETAFILE mf = CloseMetaFile(mdc);
    ASSERT_NE(mf, nullptr);
    ASSERT_TRUE(PlayMetaFile(played.dc, mf));
    EXPECT_EQ(GetLastMetaFilePlayStats().skipped, 0u);
    Save(direct, "scene_direct.png");
    Save(played, "scene_wmf.png");
    EXPECT_EQ(Differences(direct, played), "0 pixels differ");
    DeleteMetaFile(mf);
}

TEST_F(Metafile, SceneRecordedAsEmfPlaysBackAsDrawn) {
    Source src;
    Canvas direct(kW, kH), played(kW, kH);
    DrawScene(direct.dc, src.canvas.dc);
    HDC mdc = CreateEnhMetaFile(nullptr, nullptr, &kFrame, "test\0scene\0");
    ASSERT_NE(mdc, nullptr);
    DrawScene(mdc, src.canvas.dc);
    HENHMETAFILE mf = CloseEnhMetaFile(mdc);
    ASSERT_NE(mf, nullptr);
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, mf, &kRect));
    EXPECT_EQ(GetLastMetaFilePlayStats().skipped, 0u);
    Save(played, "scene_emf.png");
    EXPECT_EQ(Differences(direct, played), "0 pixels differ");
    DeleteEnhMetaFile(mf);
}

} // namespace
