// Metafile DCs and playback: a scene recorded as WMF and as EMF plays back
// to the pixels of drawing it directly; record layouts, the object table,
// bounds, clamping and text encodings; bad bytes refused.
#include "GdiTestUtil.h"

#include <platform/gdi/Capture.h>
#include <platform/gdi/Metafile.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace gditest;

// At 96 dpi this is 2 by 1.5 inches, sizes for which the frame below divides without a remainder:
// 192 * 2540 / 96 = 5080 and 144 * 2540 / 96 = 3810. A size that left a remainder would make the
// frame slightly smaller than the canvas and the playback no longer one to one.
constexpr int kW = 192, kH = 144;
// At 96 dpi 96 pixels are 2540 hundredths of a millimetre.
const RECT kFrame{0, 0, kW * 2540 / 96, kH * 2540 / 96};
// Playing an enhanced metafile framed by kFrame into this rectangle maps one recorded unit to one
// pixel, which is what lets the scene tests compare pixel by pixel.
const RECT kRect{0, 0, kW, kH};

// Metafile numbers are little-endian. The checked at() throws when a record is shorter than
// expected, so a short record fails the test instead of reading past its end.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b.at(at) | (b.at(at + 1) << 8));
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(U16(b, at)) | (uint32_t(U16(b, at + 2)) << 16);
}

// Asks twice: a null buffer gets the size, then the sized vector gets the bytes. A handle that
// yields no bytes gives an empty vector.
std::vector<uint8_t> WmfBytes(HMETAFILE mf) {
    std::vector<uint8_t> b(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, UINT(b.size()), b.data());
    return b;
}
std::vector<uint8_t> EmfBytes(HENHMETAFILE mf) {
    std::vector<uint8_t> b(GetEnhMetaFileBits(mf, 0, nullptr));
    GetEnhMetaFileBits(mf, UINT(b.size()), b.data());
    return b;
}

// The records of a WMF: function number and parameter bytes.
struct WmfRecord {
    uint16_t function;
    std::vector<uint8_t> params;
};
// Splits a metafile into records, starting after the 18-byte header (nine words). Sizes are
// followed as written, so this is for well-formed bytes, where each size is at least 3 words and
// stays inside the buffer. The end record comes out too, as function 0 with no parameters.
std::vector<WmfRecord> WmfRecords(const std::vector<uint8_t>& b) {
    std::vector<WmfRecord> out;
    for (size_t at = 18; at + 6 <= b.size();) {
        // WMF sizes count 16-bit words and include the six bytes of size and function. A rectangle
        // of size 7 is 14 bytes: 6 of head and 8 of parameters.
        size_t bytes = size_t(U32(b, at)) * 2;
        out.push_back(WmfRecord{
            U16(b, at + 4), std::vector<uint8_t>(b.begin() + long(at) + 6, b.begin() + long(at + bytes))});
        at += bytes;
    }
    return out;
}

// Keeps type and size in the bytes because offsets inside an EMF record count from the record's
// start, so a string offset read at byte 48 can index this vector directly.
struct EmfRecord {
    uint32_t type;
    std::vector<uint8_t> bytes; // the whole record
};
// Unlike a WMF, the header is itself the first record, so the walk starts at 0, and sizes are in
// bytes, not words. It too expects well-formed sizes.
std::vector<EmfRecord> EmfRecords(const std::vector<uint8_t>& b) {
    std::vector<EmfRecord> out;
    for (size_t at = 0; at + 8 <= b.size();) {
        size_t size = U32(b, at + 4);
        out.push_back(
            EmfRecord{U32(b, at), std::vector<uint8_t>(b.begin() + long(at), b.begin() + long(at + size))});
        at += size;
    }
    return out;
}

std::vector<uint16_t> Words(const std::vector<uint8_t>& b) {
    std::vector<uint16_t> w;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        w.push_back(U16(b, i));
    return w;
}

// Puts the screen back to its default configuration and draws text in the test font whatever face
// is asked for, so pixels, resolution and header sizes do not depend on the machine or on an
// earlier test. The font switch is turned off again afterwards because it reaches beyond the
// fixture object.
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
        // Red follows x, green follows y and blue alternates like a chessboard, so no two pixels
        // are equal and a blit that is off by one pixel shows. The largest values, 15 * 16 = 240
        // and 11 * 20 = 220, still fit a colour byte.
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

    // The DC's first objects are kept so that they can go back in at the end; an object that is
    // still selected cannot be deleted.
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
    // Takes the dashed pen out of the DC, without which the DeleteObject below would be refused.
    SelectObject(dc, red);
    DeleteObject(dash); // its slot is free for the next object
    Arc(dc, 84, 46, 120, 80, 120, 63, 84, 63);
    POINT star[] = {{140, 46}, {150, 80}, {124, 58}, {156, 58}, {130, 80}};
    // The star crosses itself, so its middle is filled in WINDING mode and would stay empty in the
    // default ALTERNATE mode. A recording that lost the mode would differ in those pixels.
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star, 5);
    // Two figures share one array: the first four points are a rectangle, the last three a
    // triangle. The counts must add up to the seven points.
    POINT two[] = {{160, 46}, {188, 46}, {188, 60}, {160, 60}, {164, 64}, {184, 64}, {174, 80}};
    int counts[] = {4, 3};
    PolyPolygon(dc, two, counts, 2);

    SetTextColor(dc, RGB(0, 0, 120));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 200));
    TextOut(dc, 4, 86, "Grid 1", 6);
    // One advance for each of the five characters of "Mesh!", uneven so that a recording that
    // dropped them would space the text differently.
    int dx[] = {9, 9, 9, 12, 9};
    RECT box{60, 84, 120, 104};
    ExtTextOut(dc, 62, 86, ETO_OPAQUE, &box, "Mesh!", 5, dx);
    // From here the x of TextOut is the right edge and the y the baseline, so "xyz" ends at 188
    // and stands on row 100.
    SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 188, 100, "xyz", 3);
    // Goes back to the default alignment so that it does not carry over to the DrawText near the
    // end.
    SetTextAlign(dc, TA_LEFT | TA_TOP);

    BitBlt(dc, 4, 110, 16, 12, source, 0, 0, SRCCOPY);
    // Takes the 8 x 6 pixels at (2, 2) to 32 x 24, four times as large each way, which tests the
    // source offset as well as the scaling.
    StretchBlt(dc, 24, 108, 32, 24, source, 2, 2, 8, 6, SRCCOPY);
    // Fills with the hatch brush, still selected since the pie.
    PatBlt(dc, 60, 110, 20, 10, PATCOPY);
    RECT fill{84, 110, 100, 126};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &fill, blue);
    FrameRect(dc, &fill, hatch);
    // Overlaps the lower right of the blue square and reaches beyond it, so both filled and
    // untouched pixels are inverted.
    RECT inv{90, 114, 110, 130};
    InvertRect(dc, &inv);

    // A 2x2 DIB stretched.
    struct {
        BITMAPINFOHEADER h;
    } info{{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}};
    // Rows of 24-bit pixels are padded to four bytes, so two pixels take 8 bytes, not 6. With a
    // positive height the bottom row comes first, and each pixel is stored blue, green, red: blue
    // and green below, red and white above.
    uint8_t bits[16] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
    StretchDIBits(dc, 114, 108, 20, 20, 0, 0, 2, 2, bits, sizeof bits, reinterpret_cast<BITMAPINFO*>(&info),
                  sizeof info, DIB_RGB_COLORS, SRCCOPY);

    // Brackets the clipping, the raster operation and the wide pen: RestoreDC brings back the
    // state saved here, so the drawing after it is neither clipped nor XORed.
    SaveDC(dc);
    IntersectClipRect(dc, 140, 104, 170, 140);
    HRGN more = CreateRectRgn(176, 104, 188, 118);
    // The clip is now two separate windows, and the ellipse below, larger than both, appears only
    // inside them. The DC keeps its own copy of the region, so the handle can be deleted at once.
    ExtSelectClipRgn(dc, more, RGN_OR);
    DeleteObject(more);
    SetROP2(dc, R2_XORPEN);
    SelectObject(dc, wide);
    Ellipse(dc, 130, 100, 188, 142);
    RestoreDC(dc, -1);
    HRGN rgn = CreateRectRgn(172, 128, 190, 142);
    FillRgn(dc, rgn, blue);
    DeleteObject(rgn);
    // A single pixel just right of the rounded rectangle, in a near-black colour that a playback
    // rounding colours would get wrong.
    SetPixel(dc, 190, 2, RGB(1, 2, 3));
    RECT lines{120, 130, 170, 144};
    SetTextColor(dc, RGB(0, 90, 0));
    DrawText(dc, "ab cd ef", -1, &lines, DT_LEFT | DT_WORDBREAK);

    // With the first objects back in the DC, the scene's own can be deleted. The dashed pen is not
    // in the list below because it went earlier.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    for (HGDIOBJ o : std::initializer_list<HGDIOBJ>{red, wide, yellow, hatch, font, blue})
        DeleteObject(o);
}

// Pixels that differ between two canvases, with the first one named.
std::string Differences(const Canvas& a, const Canvas& b) {
    // Walks the scene area row by row, so the place named is the topmost difference and the
    // leftmost in its row. Equal canvases give exactly "0 pixels differ", which callers compare
    // with; a failure then prints the count and the place to look at. Both canvases must cover kW
    // by kH.
    int n = 0;
    std::string first;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (a.At(x, y) != b.At(x, y)) {
                // The old value of n is zero just once, so later differences are counted without
                // changing the place.
                if (!n++)
                    first = " first at " + std::to_string(x) + "," + std::to_string(y);
                ;
            }
    return std::to_string(n) + " pixels differ" + first;
}

// The pictures are for looking at after a failure. The error text is dropped, so a picture that
// cannot be written does not fail the test.
void Save(const Canvas& c, const std::string& name) {
    std::string error;
    SaveDCAsPng(c.dc, ::testing::TempDir() + name, error);
}

// The recorded scenes go to the test's temporary folder, where
// data/metafile/readers.sh picks them up for other programs to read.
void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen((::testing::TempDir() + name).c_str(), "wb");
    // A failed assertion leaves just this function; the calling test is marked as failed but runs
    // on.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Puts the placeable header in front of the metafile, giving the box kRect at 96 units to the
// inch, so that other programs can tell the size of the picture, which a plain WMF does not state.
std::vector<uint8_t> PlaceableBytes(HMETAFILE mf) {
    std::vector<uint8_t> b(GetPlaceableMetaFileBits(mf, &kRect, 96, 0, nullptr));
    GetPlaceableMetaFileBits(mf, &kRect, 96, UINT(b.size()), b.data());
    return b;
}

// Draws the scene once straight onto a canvas and once through a recording, then compares the two.
// Coordinates are recorded as given and played in the canvas's default mapping, one unit to a
// pixel, so even a shift of one pixel fails.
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
    // Checked apart from the pixels, because a skipped record might happen to change nothing
    // visible.
    EXPECT_EQ(GetLastMetaFilePlayStats().skipped, 0u);
    WriteFile("scene.wmf", PlaceableBytes(mf));
    Save(direct, "scene_direct.png");
    Save(played, "scene_wmf.png");
    EXPECT_EQ(Differences(direct, played), "0 pixels differ");
    DeleteMetaFile(mf);
}

TEST_F(Metafile, SceneRecordedAsEmfPlaysBackAsDrawn) {
    Source src;
    Canvas direct(kW, kH), played(kW, kH);
    DrawScene(direct.dc, src.canvas.dc);
    // The description is two strings followed by an empty one: the second written \0 ends "scene"
    // and the literal's own NUL closes the list.
    HDC mdc = CreateEnhMetaFile(nullptr, nullptr, &kFrame, "test\0scene\0");
    ASSERT_NE(mdc, nullptr);
    DrawScene(mdc, src.canvas.dc);
    HENHMETAFILE mf = CloseEnhMetaFile(mdc);
    ASSERT_NE(mf, nullptr);
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, mf, &kRect));
    EXPECT_EQ(GetLastMetaFilePlayStats().skipped, 0u);
    WriteFile("scene.emf", EmfBytes(mf));
    Save(played, "scene_emf.png");
    EXPECT_EQ(Differences(direct, played), "0 pixels differ");
    DeleteEnhMetaFile(mf);
}

// Builds enhanced metafiles record by record, for inputs the recorder does
// not write: a 96-dpi screen reference and the frame of kFrame.
class EmfBuilder {
public:
    // Appends one record. The size counts the type and size words too: Add(43, {20, 20, 30, 30})
    // writes 43, 24 and the four fields. Fields are not checked against the type, so tests can put
    // in counts and offsets that make no sense.
    EmfBuilder& Add(uint32_t type, std::initializer_list<uint32_t> fields) {
        body_.push_back(type);
        body_.push_back(uint32_t(8 + 4 * fields.size()));
        body_.insert(body_.end(), fields);
        ++records_;
        return *this;
    }
    // Puts header, added records and end record together. The header is 27 words, 12 here and 15
    // inserted below, which gives the 108 bytes it states as its size. The object is left
    // unchanged.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint32_t> all{1,
                                  108,
                                  0,
                                  0,
                                  uint32_t(kW - 1),
                                  uint32_t(kH - 1),
                                  0,
                                  0,
                                  uint32_t(kFrame.right),
                                  uint32_t(kFrame.bottom),
                                  ENHMETA_SIGNATURE,
                                  0x10000};
        // The total is header, body and the 20-byte end record; a single rectangle gives 108 + 24
        // + 20 = 152. The record count below adds 2 for the header and the end record, which Add
        // does not count.
        uint32_t bytes = uint32_t(108 + 4 * body_.size() + 20);
        all.insert(all.end(),
                   {bytes, records_ + 2, 4, 0, 0, 0, 1920, 1080, 508, 286, 0, 0, 0, 508000, 285750});
        all.insert(all.end(), body_.begin(), body_.end());
        // The end record repeats its size, 20, in its last word.
        all.insert(all.end(), {14, 20, 0, 16, 20});
        std::vector<uint8_t> out(all.size() * 4);
        std::memcpy(out.data(), all.data(), out.size());
        return out;
    }

private:
    std::vector<uint32_t> body_;
    uint32_t records_ = 0;
};

// Packs a point as two signed 16-bit numbers, x in the low half. Going through uint16_t keeps the
// sign of a negative x out of the y half: Pts(-1, 0) is 0x0000FFFF.
uint32_t Pts(int x, int y) {
    return uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16);
}
uint32_t F(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A plain WMF from records given as words (size, function, parameters).
std::vector<uint8_t> MakeWmf(std::vector<std::vector<uint16_t>> records, uint16_t objects = 0) {
    // The nine header words. Words 3 and 7, the low halves of the total size and of the largest
    // record, are filled in once the records are in; their high halves stay 0, so the result must
    // stay below 65536 words.
    std::vector<uint16_t> w{1, 9, 0x300, 0, 0, objects, 0, 0, 0};
    uint16_t largest = 3;
    // The end record is added here, so callers list drawing records only. Each record's own size
    // word is taken as the caller wrote it.
    records.push_back({3, 0, 0});
    for (const auto& r : records) {
        w.insert(w.end(), r.begin(), r.end());
        largest = std::max<uint16_t>(largest, r[0]);
    }
    // Counts words, header included: one rectangle record gives 9 + 7 + 3 = 19.
    w[3] = uint16_t(w.size());
    w[7] = largest;
    std::vector<uint8_t> out(w.size() * 2);
    std::memcpy(out.data(), w.data(), out.size());
    return out;
}

// The scene as recorded once and read by other programs (see
// data/metafile/readers.sh) still plays back as drawn.
TEST_F(Metafile, RecordedFixturesPlayBackAsTheScene) {
    // Here the bytes come from stored files rather than from the recorder of the same run, so a
    // change made to recorder and player alike, which would cancel out in the two round-trip tests
    // above, still shows.
    Source src;
    Canvas direct(kW, kH), wmf(kW, kH), emf(kW, kH);
    DrawScene(direct.dc, src.canvas.dc);
    std::string dir = std::string(HV_TEST_DATA_DIR) + "/metafile/";
    HMETAFILE mf = GetMetaFile((dir + "scene.wmf").c_str());
    HENHMETAFILE ef = GetEnhMetaFile((dir + "scene.emf").c_str());
    ASSERT_NE(mf, nullptr);
    ASSERT_NE(ef, nullptr);
    ASSERT_TRUE(PlayMetaFile(wmf.dc, mf));
    ASSERT_TRUE(PlayEnhMetaFile(emf.dc, ef, &kRect));
    EXPECT_EQ(Differences(direct, wmf), "0 pixels differ");
    EXPECT_EQ(Differences(direct, emf), "0 pixels differ");
    DeleteMetaFile(mf);
    DeleteEnhMetaFile(ef);
}

TEST_F(Metafile, WmfRecordsHaveThePublishedLayoutAndClampTo16Bits) {
    // Compares the whole metafile word for word. Parameters are stored last argument first, so
    // Rectangle(1, 2, 3, 4) becomes 4, 3, 2, 1 and LineTo has its y before its x.
    HDC m = CreateMetaFile(nullptr);
    SetBkColor(m, RGB(1, 2, 3));
    Rectangle(m, 1, 2, 3, 4);
    MoveToEx(m, 5, 6, nullptr);
    // Neither coordinate fits 16 bits. They must stop at 32767 and -32768; cutting off the high
    // bits would turn 70000 into 4464.
    LineTo(m, 70000, -70000);
    SetMapMode(m, MM_ANISOTROPIC);
    SetWindowExtEx(m, 1000, -500, nullptr);
    HMETAFILE mf = CloseMetaFile(m);
    std::vector<uint16_t> expected{
        1,      9, 0x300,  0,
        0,      0, 7,      0,
        0, // header: memory, 9 words, version, size, objects, largest
        5,      0, 0x0201, 0x0201,
        0x0003, // SETBKCOLOR 0x00030201
        7,      0, 0x041B, 4,
        3,      2, 1, // RECTANGLE bottom, right, top, left
        5,      0, 0x0214, 6,
        5, // MOVETO y, x
        5,      0, 0x0213, 0x8000,
        0x7FFF,                            // LINETO clamped: y -32768, x 32767
        4,      0, 0x0103, MM_ANISOTROPIC, // SETMAPMODE
        5,      0, 0x020C, uint16_t(-500),
        1000,         // SETWINDOWEXT y, x
        3,      0, 0, // end
    };
    // Filled in afterwards so that the table can grow without a count to keep in step. It is 43
    // words now, and the 7 in the header is the rectangle, the largest record.
    expected[3] = uint16_t(expected.size());
    EXPECT_EQ(Words(WmfBytes(mf)), expected);
    DeleteMetaFile(mf);
}

// The counterpart for the 32-bit format, where a rectangle keeps the order left, top, right,
// bottom. The four records expected are the header, the two calls and the end record.
TEST_F(Metafile, EmfRecordsHaveThePublishedLayout) {
    HDC m = CreateEnhMetaFile(nullptr, nullptr, &kFrame, "app\0pic\0");
    SetBkColor(m, RGB(1, 2, 3));
    Rectangle(m, 10, 20, 30, 40);
    HENHMETAFILE mf = CloseEnhMetaFile(m);
    std::vector<uint8_t> b = EmfBytes(mf);
    std::vector<EmfRecord> records = EmfRecords(b);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].type, 1u);
    auto words32 = [](const std::vector<uint8_t>& r) {
        std::vector<uint32_t> w;
        for (size_t i = 0; i + 3 < r.size(); i += 4)
            w.push_back(U32(r, i));
        return w;
    };
    EXPECT_EQ(words32(records[1].bytes), (std::vector<uint32_t>{25, 12, 0x030201}));
    EXPECT_EQ(words32(records[2].bytes), (std::vector<uint32_t>{43, 24, 10, 20, 30, 40}));
    EXPECT_EQ(words32(records[3].bytes), (std::vector<uint32_t>{14, 20, 0, 16, 20}));
    ENHMETAHEADER h{};
    ASSERT_EQ(GetEnhMetaFileHeader(mf, sizeof h, &h), records[0].bytes.size() >= 108 ? 108u : 0u);
    EXPECT_EQ(h.dSignature, ENHMETA_SIGNATURE);
    EXPECT_EQ(h.nBytes, b.size());
    EXPECT_EQ(h.nRecords, 4u);
    // Slot 0 of the object table is reserved for the metafile itself, so a recording that makes no
    // objects still counts one handle.
    EXPECT_EQ(h.nHandles, 1);
    EXPECT_EQ(h.rclFrame.right, kFrame.right);
    // With no reference DC the screen is used: 1920 pixels at 96 dpi are 1920 * 25400 / 96 =
    // 508000 micrometres.
    EXPECT_EQ(h.szlDevice.cx, 1920);
    EXPECT_EQ(h.szlMicrometers.cx, 508000);
    // The description follows the header as UTF-16: two strings and a NUL.
    ASSERT_EQ(h.nDescription, 9u);
    // The nine units counted above are "app", NUL, "pic", NUL and the closing NUL. The second
    // string starts at unit 4, hence 8 bytes on.
    EXPECT_EQ(U16(b, h.offDescription), 'a');
    EXPECT_EQ(U16(b, h.offDescription + 8), 'p');
    DeleteEnhMetaFile(mf);
}

// A drawing and the bounds its header must state. The bounds include the right and bottom pixels,
// unlike the usual RECT. The drawing is a plain function pointer, so the lambdas in the table
// cannot capture anything.
struct BoundsCase {
    const char* name;
    void (*draw)(HDC);
    RECT bounds;
};

// A recording that draws nothing has the empty bounds 0, 0, -1, -1. Rectangle(10, 20, 30, 40)
// leaves out its right and bottom edges, so it ends at 29, 39, while a line's bounds take in its
// end point.
const BoundsCase kBoundsCases[] = {
    {"Nothing", [](HDC) {}, {0, 0, -1, -1}},
    {"Rectangle", [](HDC dc) { Rectangle(dc, 10, 20, 30, 40); }, {10, 20, 29, 39}},
    {"Line",
     [](HDC dc) {
         MoveToEx(dc, 3, 4, nullptr);
         LineTo(dc, 13, 9);
     },
     {3, 4, 13, 9}},
    {"Union",
     [](HDC dc) {
         Ellipse(dc, 0, 0, 5, 5);
         SetPixel(dc, 50, 60, 0);
     },
     {0, 0, 50, 60}},
    {"MappedRectangle",
     [](HDC dc) {
         // Bounds are in device pixels, not logical units: 10 units over 20 pixels doubles the
         // rectangle to 2..10, and without the excluded edge it ends at 9.
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 10, 10, nullptr);
         SetViewportExtEx(dc, 20, 20, nullptr);
         Rectangle(dc, 1, 1, 5, 5);
     },
     {2, 2, 9, 9}},
};

// Joins the parameter to the fixture above, so these cases run with the same default screen and
// test font.
class EmfBounds : public Metafile, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(EmfBounds, HeaderBoundsAreTheDrawnPixels) {
    HDC m = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    GetParam().draw(m);
    HENHMETAFILE mf = CloseEnhMetaFile(m);
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(mf, sizeof h, &h);
    const RECT& e = GetParam().bounds;
    // RECT has no comparison of its own; as vectors the four sides compare in one go and are
    // printed on failure.
    EXPECT_EQ((std::vector<LONG>{h.rclBounds.left, h.rclBounds.top, h.rclBounds.right, h.rclBounds.bottom}),
              (std::vector<LONG>{e.left, e.top, e.right, e.bottom}));
    DeleteEnhMetaFile(mf);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EmfBounds, ::testing::ValuesIn(kBoundsCases),
                         [](const ::testing::TestParamInfo<BoundsCase>& i) {
                             return std::string(i.param.name);
                         });

// Objects as the recorder numbers them: (record, object index) in order.
TEST_F(Metafile, ObjectTablesReuseTheLowestFreeSlot) {
    // The same calls run against both formats, since the calls are alike but the numbering
    // differs: EMF indices start at 1 and WMF indices at 0.
    for (bool enhanced : {false, true}) {
        SCOPED_TRACE(enhanced ? "EMF" : "WMF");
        HDC m = enhanced ? CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr) : CreateMetaFile(nullptr);
        HPEN p1 = CreatePen(PS_SOLID, 1, 1), p2 = CreatePen(PS_SOLID, 1, 2), p3 = CreatePen(PS_SOLID, 1, 3);
        HBRUSH b = CreateSolidBrush(4);
        // Making an object writes nothing to the metafile. Its create record appears at the first
        // selection, just before the select record, as the lists below show.
        SelectObject(m, p1);
        SelectObject(m, b);
        SelectObject(m, p2);
        SelectObject(m, GetStockObject(BLACK_PEN));
        // p1 left the DC when p2 was selected, so it can go. This writes a delete record and frees
        // the lowest slot, which p3 takes next.
        DeleteObject(p1);
        SelectObject(m, p3);
        // Replaces b in the DC so that it can be deleted; p2 was already replaced by the stock
        // pen.
        SelectObject(m, GetStockObject(WHITE_BRUSH));
        DeleteObject(b);
        DeleteObject(p2);
        EXPECT_FALSE(DeleteObject(p3)) << "still selected, so not deleted";
        std::vector<std::pair<std::string, uint32_t>> got;
        if (enhanced) {
            HENHMETAFILE mf = CloseEnhMetaFile(m);
            std::map<uint32_t, std::string> names{{37, "select"}, {38, "pen"}, {39, "brush"}, {40, "delete"}};
            for (const EmfRecord& r : EmfRecords(EmfBytes(mf)))
                if (names.count(r.type))
                    got.emplace_back(names[r.type], U32(r.bytes, 8));
            ENHMETAHEADER h{};
            GetEnhMetaFileHeader(mf, sizeof h, &h);
            // Three slots in use at once and the reserved slot 0. p3 took over p1's slot and adds
            // none.
            EXPECT_EQ(h.nHandles, 4);
            DeleteEnhMetaFile(mf);
            // The high bit marks a stock object in an EMF select record. Such an object takes no
            // slot and has no create record.
            const uint32_t stock = 0x80000000u;
            EXPECT_EQ(got, (std::vector<std::pair<std::string, uint32_t>>{{"pen", 1},
                                                                          {"select", 1},
                                                                          {"brush", 2},
                                                                          {"select", 2},
                                                                          {"pen", 3},
                                                                          {"select", 3},
                                                                          {"select", stock | BLACK_PEN},
                                                                          {"delete", 1},
                                                                          {"pen", 1},
                                                                          {"select", 1},
                                                                          {"select", stock | WHITE_BRUSH},
                                                                          {"delete", 2},
                                                                          {"delete", 3}}));
        } else {
            HMETAFILE mf = CloseMetaFile(m);
            std::map<uint16_t, std::string> names{
                {0x012D, "select"}, {0x02FA, "pen"}, {0x02FC, "brush"}, {0x01F0, "delete"}};
            std::vector<uint8_t> bytes = WmfBytes(mf);
            for (const WmfRecord& r : WmfRecords(bytes))
                if (names.count(r.function))
                    got.emplace_back(names[r.function],
                                     r.function == 0x012D || r.function == 0x01F0 ? U16(r.params, 0) : 0);
            // The header's object count, at byte 10: p1, b, p2, the stock pen and the stock brush
            // take slots 0 to 4, and p3 reuses slot 0.
            EXPECT_EQ(U16(bytes, 10), 5); // slots used at most
            DeleteMetaFile(mf);
            // Stock objects are created like any other; the deleted pen's slot 0
            // goes to the next object.
            EXPECT_EQ(got, (std::vector<std::pair<std::string, uint32_t>>{{"pen", 0},
                                                                          {"select", 0},
                                                                          {"brush", 0},
                                                                          {"select", 1},
                                                                          {"pen", 0},
                                                                          {"select", 2},
                                                                          {"pen", 0},
                                                                          {"select", 3},
                                                                          {"delete", 0},
                                                                          {"pen", 0},
                                                                          {"select", 0},
                                                                          {"brush", 0},
                                                                          {"select", 4},
                                                                          {"delete", 1},
                                                                          {"delete", 2}}));
        }
        // The earlier attempt failed because p3 was still in the metafile DC. That DC is closed by
        // now, so the pen can go, once for each format.
        DeleteObject(p3);
    }
}

// UTF-8 text as passed to TextOut and the bytes the WMF must hold for a font of that charset.
struct CodePageCase {
    const char* name;
    BYTE charset;
    const char* text;
    std::vector<uint8_t> bytes;
};

// Byte counts change with the encoding: the accented e goes from two bytes to one, a Chinese
// character from three to two. The last case has a character the font's code page lacks.
const CodePageCase kCodePageCases[] = {
    {"Western", ANSI_CHARSET, "caf\xC3\xA9", {'c', 'a', 'f', 0xE9}},
    {"Chinese", GB2312_CHARSET, "\xE4\xB8\xAD\xE6\x96\x87", {0xD6, 0xD0, 0xCE, 0xC4}},
    {"Cyrillic", 204, "\xD0\x94\xD0\xB0", {0xC4, 0xE0}},
    {"MissingBecomesQuestionMark", ANSI_CHARSET, "a\xE4\xB8\xAD", {'a', '?'}},
};

class WmfText : public Metafile, public ::testing::WithParamInterface<CodePageCase> {};

// Follows one string through both formats: UTF-8 to code page bytes in a WMF, then, by playing
// that WMF into an EMF, on to UTF-16. The font must be selected before TextOut, since its charset
// picks the code page.
TEST_P(WmfText, GoesOutInTheFontsCodePageAndPlaysBackAsUtf8) {
    const CodePageCase& c = GetParam();
    HFONT font = CreateFont(-10, 0, 0, 0, 0, 0, 0, 0, c.charset, 0, 0, 0, 0, "Arial");
    HDC m = CreateMetaFile(nullptr);
    SelectObject(m, font);
    TextOut(m, 1, 2, c.text, int(std::strlen(c.text)));
    // Releases the font from the metafile DC so that the next line can delete it.
    SelectObject(m, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    HMETAFILE mf = CloseMetaFile(m);
    std::vector<uint8_t> text;
    // The parameters of this text record start with the byte count, followed by the string. Taking
    // just the counted bytes leaves out the padding that follows a string of odd length.
    for (const WmfRecord& r : WmfRecords(WmfBytes(mf)))
        if (r.function == 0x0521)
            text.assign(r.params.begin() + 2, r.params.begin() + 2 + U16(r.params, 0));
    EXPECT_EQ(text, c.bytes);
    // Played into an EMF DC the text comes back as UTF-16 of what the code
    // page holds.
    HDC e = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    // Playing into a metafile DC records the calls again, so the new EMF shows what the player
    // made of the code page bytes.
    ASSERT_TRUE(PlayMetaFile(e, mf));
    HENHMETAFILE emf = CloseEnhMetaFile(e);
    std::u16string units;
    // Here the number of units is at byte 44 and the string's offset from the start of the record
    // at byte 48, with two bytes to a unit.
    for (const EmfRecord& r : EmfRecords(EmfBytes(emf)))
        if (r.type == 84)
            for (uint32_t i = 0; i < U32(r.bytes, 44); ++i)
                units += char16_t(U16(r.bytes, U32(r.bytes, 48) + 2 * i));
    std::u16string expected;
    // Decodes the UTF-8 by hand, so that the expected text does not come from the conversion under
    // test. The lead byte gives the length and its low bits: C3 A9 is (3 << 6) | 0x29 = 0xE9.
    // Sequences of up to three bytes are handled, which covers the cases above.
    for (const char* p = c.text; *p;) {
        auto b = uint8_t(*p);
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
        char32_t u = n == 1 ? b : n == 2 ? b & 0x1F : b & 0x0F;
        for (int k = 1; k < n; ++k)
            u = (u << 6) | (uint8_t(p[k]) & 0x3F);
        expected += char16_t(u);
        p += n;
    }
    // The character was already replaced when the WMF was recorded, so playback can bring back
    // nothing but the question mark.
    if (std::string(c.name) == "MissingBecomesQuestionMark")
        expected = u"a?";
    EXPECT_EQ(units, expected);
    DeleteEnhMetaFile(emf);
    DeleteMetaFile(mf);
}

INSTANTIATE_TEST_SUITE_P(Charsets, WmfText, ::testing::ValuesIn(kCodePageCases),
                         [](const ::testing::TestParamInfo<CodePageCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(Metafile, TextAdvancesFollowTheCharacters) {
    // Per-byte advances become one advance per character: per byte in the
    // WMF's code page, per UTF-16 unit in the EMF.
    const char* text = "a\xC3\xA9\xE2\x82\xAC"; // a, e acute, euro
    // One advance for each of the six bytes. Those of one character are added up: 1 for a, 2 + 3 =
    // 5 for the accented e and 4 + 5 + 6 = 15 for the euro.
    int dx[] = {1, 2, 3, 4, 5, 6};
    HDC w = CreateMetaFile(nullptr);
    ExtTextOut(w, 0, 0, 0, nullptr, text, 6, dx);
    HMETAFILE wmf = CloseMetaFile(w);
    for (const WmfRecord& r : WmfRecords(WmfBytes(wmf)))
        if (r.function == 0x0A32) {
            // The parameters are y, x, count, options and, with no rectangle given, the string at
            // byte 8. Its three bytes are padded to four, so the advances start at byte 12. The
            // euro is 0x80 in the Western code page.
            ASSERT_EQ(U16(r.params, 4), 3);
            EXPECT_EQ((std::vector<uint8_t>(r.params.begin() + 8, r.params.begin() + 11)),
                      (std::vector<uint8_t>{'a', 0xE9, 0x80}));
            EXPECT_EQ((std::vector<uint16_t>{U16(r.params, 12), U16(r.params, 14), U16(r.params, 16)}),
                      (std::vector<uint16_t>{1, 5, 15}));
        }
    HDC e = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    ExtTextOut(e, 0, 0, 0, nullptr, text, 6, dx);
    HENHMETAFILE emf = CloseEnhMetaFile(e);
    // Counts the text records met. Without it the checks inside the loop would pass unnoticed if
    // no text had been recorded.
    int found = 0;
    for (const EmfRecord& r : EmfRecords(EmfBytes(emf)))
        if (r.type == 84) {
            ++found;
            ASSERT_EQ(U32(r.bytes, 44), 3u);
            // Both are offsets from the start of the record, the first to the UTF-16 string and
            // the second to the 32-bit advances.
            uint32_t s = U32(r.bytes, 48), d = U32(r.bytes, 72);
            EXPECT_EQ((std::vector<uint32_t>{U16(r.bytes, s), U16(r.bytes, s + 2), U16(r.bytes, s + 4)}),
                      (std::vector<uint32_t>{'a', 0xE9, 0x20AC}));
            EXPECT_EQ((std::vector<uint32_t>{U32(r.bytes, d), U32(r.bytes, d + 4), U32(r.bytes, d + 8)}),
                      (std::vector<uint32_t>{1, 5, 15}));
        }
    EXPECT_EQ(found, 1);
    DeleteMetaFile(wmf);
    DeleteEnhMetaFile(emf);
}

TEST_F(Metafile, UnknownRecordsAreSkippedAndCounted) {
    // WMF: an unknown function between two rectangles.
    std::vector<uint8_t> wmf =
        MakeWmf({{7, 0, 0x041B, 10, 10, 0, 0}, {4, 0, 0x0999, 7}, {7, 0, 0x041B, 30, 30, 20, 20}});
    HMETAFILE mf = SetMetaFileBitsEx(UINT(wmf.size()), wmf.data());
    ASSERT_NE(mf, nullptr);
    Canvas c(kW, kH);
    ASSERT_TRUE(PlayMetaFile(c.dc, mf));
    // The end record is in neither number: two rectangles played, one unknown function skipped.
    // The second rectangle comes after the unknown record, so its outline shows that the play went
    // on.
    EXPECT_EQ(GetLastMetaFilePlayStats().skipped, 1u);
    EXPECT_EQ(GetLastMetaFilePlayStats().played, 2u);
    EXPECT_EQ(c.At(20, 20), RGB(0, 0, 0)); // the second rectangle's outline
    DeleteMetaFile(mf);
    // EMF: the same with an unknown type.
    std::vector<uint8_t> emf = EmfBuilder().Add(250, {1, 2}).Add(43, {20, 20, 30, 30}).Bytes();
    HENHMETAFILE e = SetEnhMetaFileBits(UINT(emf.size()), emf.data());
    ASSERT_NE(e, nullptr);
    // The WMF has already blackened the pixel checked below; without clearing, the EMF check would
    // pass even if nothing were drawn.
    c.Clear(RGB(255, 255, 255));
    ASSERT_TRUE(PlayEnhMetaFile(c.dc, e, &kRect));
    EXPECT_EQ(GetLastMetaFilePlayStats().skipped, 1u);
    EXPECT_EQ(c.At(20, 20), RGB(0, 0, 0));
    DeleteEnhMetaFile(e);
}

// Writers that count a placeable header into the metafile's size, or leave
// the size 0, are read to their end-of-file record, and the handle's bytes
// say their own size; without that record the bytes are no metafile.
TEST_F(Metafile, SizeFieldsOtherWritersGetWrongEndAtTheEndRecord) {
    // A good metafile of 9 + 7 + 3 = 19 words, against which the altered copies are measured.
    std::vector<uint8_t> w = MakeWmf({{7, 0, 0x041B, 10, 10, 2, 2}});
    EXPECT_EQ(WinMetafileLength(w.data(), w.size()), w.size());
    struct Case {
        const char* name;
        uint32_t words;
    } cases[] = {{"counts the placeable header", uint32_t(w.size() / 2 + 11)}, {"zero", 0}};
    // The first wrong size is 19 + 11 = 30 words, as if the 22 bytes of a placeable header
    // belonged to the metafile; the second says nothing at all.
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = w;
        // The total size is a 32-bit number at byte 6, words 3 and 4 of the header.
        std::memcpy(bad.data() + 6, &c.words, 4);
        EXPECT_EQ(WinMetafileLength(bad.data(), bad.size()), w.size()) << c.name;
        std::vector<uint8_t> file(22, 0);
        // Only the key is filled in. Box, units and checksum stay zero, and the bytes are still
        // accepted as a placeable file.
        const uint32_t key = PLACEABLE_KEY;
        std::memcpy(file.data(), &key, 4);
        file.insert(file.end(), bad.begin(), bad.end());
        HMETAFILE mf = SetMetaFileBitsEx(UINT(file.size()), file.data());
        ASSERT_NE(mf, nullptr) << c.name;
        // Equal to the good bytes, so the placeable header is gone and the size field has been put
        // right.
        EXPECT_EQ(WmfBytes(mf), w) << c.name;
        Canvas canvas(16, 16);
        EXPECT_TRUE(PlayMetaFile(canvas.dc, mf)) << c.name;
        EXPECT_EQ(canvas.At(2, 5), RGB(0, 0, 0)) << c.name; // the outline
        DeleteMetaFile(mf);
        // The end record is three words, 6 bytes. With neither a usable size nor an end record
        // there is nothing to tell where the metafile stops.
        bad.resize(bad.size() - 6); // the end record gone as well
        EXPECT_EQ(WinMetafileLength(bad.data(), bad.size()), 0u) << c.name;
    }
}

TEST_F(Metafile, BrokenBytesAreRefused) {
    HDC m = CreateMetaFile(nullptr);
    Rectangle(m, 1, 1, 5, 5);
    HMETAFILE good = CloseMetaFile(m);
    // Good bytes to start from; each case below spoils one thing in a fresh copy, so a refusal has
    // a single cause.
    std::vector<uint8_t> w = WmfBytes(good);
    DeleteMetaFile(good);
    EXPECT_EQ(SetMetaFileBitsEx(UINT(w.size() - 2), w.data()), nullptr) << "shorter than its size";
    EXPECT_EQ(SetMetaFileBitsEx(17, w.data()), nullptr) << "no room for the header";
    std::vector<uint8_t> bad = w;
    // Byte 2 is the header's size in words, which must be 9.
    bad[2] = 8;
    EXPECT_EQ(SetMetaFileBitsEx(UINT(bad.size()), bad.data()), nullptr) << "header size";
    Canvas c(8, 8);
    // A record whose size runs past the end, and one of size 0, stop the play.
    for (uint32_t size : {0x100u, 0u}) {
        bad = w;
        // Byte 18 is where the first record's size begins, right after the header.
        std::memcpy(bad.data() + 18, &size, 4);
        HMETAFILE mf = SetMetaFileBitsEx(UINT(bad.size()), bad.data());
        // Loading succeeds because the header is sound; the bad record is found only when the play
        // reaches it. A size of 0 would otherwise keep the walk on the same record for good.
        ASSERT_NE(mf, nullptr);
        EXPECT_FALSE(PlayMetaFile(c.dc, mf)) << size;
        DeleteMetaFile(mf);
    }
    // Counts larger than their record draw nothing.
    std::vector<uint8_t> poly = MakeWmf({{6, 0, 0x0324, 30000, 1, 1}, {5, 0, 0x0538, 2, 40}});
    // The first record claims 30000 points and holds one; the second claims two polygons and gives
    // one count. Their sizes are right, so the play steps over them and still succeeds.
    HMETAFILE pm = SetMetaFileBitsEx(UINT(poly.size()), poly.data());
    EXPECT_TRUE(PlayMetaFile(c.dc, pm));
    DeleteMetaFile(pm);

    std::vector<uint8_t> e = EmfBuilder().Add(43, {1, 1, 5, 5}).Bytes();
    // The header says 108 + 24 + 20 = 152 bytes, and four fewer are handed over.
    EXPECT_EQ(SetEnhMetaFileBits(UINT(e.size() - 4), e.data()), nullptr) << "shorter than nBytes";
    bad = e;
    bad[40] = 'X';
    EXPECT_EQ(SetEnhMetaFileBits(UINT(bad.size()), bad.data()), nullptr) << "signature";
    bad = e;
    // Byte 4 is the size of the header record. 200 lies beyond the 152 bytes of the whole file.
    bad[4] = 200;
    EXPECT_EQ(SetEnhMetaFileBits(UINT(bad.size()), bad.data()), nullptr) << "header past nBytes";
    for (uint32_t size : {4u, 0x1000u}) {
        bad = e;
        // The size of the first record after the header. 4 is less than the 8 bytes of type and
        // size, and 0x1000 runs past the end.
        std::memcpy(bad.data() + 108 + 4, &size, 4);
        HENHMETAFILE mf = SetEnhMetaFileBits(UINT(bad.size()), bad.data());
        ASSERT_NE(mf, nullptr);
        EXPECT_FALSE(PlayEnhMetaFile(c.dc, mf, &kRect)) << size;
        DeleteEnhMetaFile(mf);
    }
    // Counts and offsets past their record: played as nothing.
    std::vector<uint8_t> odd =
        EmfBuilder()
            .Add(87, {0, 0, 9, 9, 0x40000000, Pts(1, 1)})
            .Add(84, {0, 0, 9, 9, 1, 0, 0, 1, 1, 50, 5000, 0, 0, 0, 0, 0, 0})
            .Add(81, {0, 0, 9, 9, 0, 0, 0, 0, 2, 2, 80, 4000, 120, 16, 0, SRCCOPY, 2, 2})
            .Add(91, {0, 0, 9, 9, 3, 2, 1, 1, 0xFFFFFFFF, Pts(1, 1), Pts(2, 2)})
            .Bytes();
    // Each record's size is right, so the walk reaches the end; just the counts and offsets inside
    // point outside. The play therefore succeeds, unlike with the bad record sizes above.
    HENHMETAFILE om = SetEnhMetaFileBits(UINT(odd.size()), odd.data());
    ASSERT_NE(om, nullptr);
    EXPECT_TRUE(PlayEnhMetaFile(c.dc, om, &kRect));
    DeleteEnhMetaFile(om);
}

// What an enumeration's callback saw, and whether it plays the records.
struct Enumerated {
    // When false the callback only looks, which shows what the enumeration does by itself.
    bool play = true;
    int stopAfter = -1; // answer 0 at this record (0-based); -1: never
    std::vector<uint16_t> functions;
    std::vector<HGDIOBJ> created; // objects that appeared in the table
    // The table size passed with each call, to be compared with the object count in the header.
    std::vector<int> objectCounts;
    // This and the next flag start true and stay so only while each record passes, so one bad
    // record is remembered to the end.
    bool aligned = true;
    bool sizesAgree = true;
};

// The callback is a plain function, so its results travel through the LPARAM, which must point to
// an Enumerated that outlives the enumeration.
int EnumRecord(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data) {
    auto& e = *reinterpret_cast<Enumerated*>(data);
    e.functions.push_back(record->rdFunction);
    e.objectCounts.push_back(objects);
    e.aligned = e.aligned && reinterpret_cast<uintptr_t>(record) % alignof(METARECORD) == 0;
    e.sizesAgree = e.sizesAgree && record->rdSize >= 3;
    // Copied before the record is played, since playing a create record changes the table in
    // place.
    std::vector<HGDIOBJ> before(table->objectHandle, table->objectHandle + objects);
    if (e.play) {
        EXPECT_TRUE(PlayMetaFileRecord(dc, table, record, UINT(objects)));
    }
    // A handle that was not in its slot before is new. This also catches a slot that was freed
    // earlier and filled again, while a slot that has just been emptied is passed over.
    for (int i = 0; i < objects; ++i)
        if (table->objectHandle[i] && table->objectHandle[i] != before[size_t(i)])
            e.created.push_back(table->objectHandle[i]);
    // The record at stopAfter is still noted and played before 0 is answered, so stopAfter = 2
    // handles three records. Indices start at 0, so -1 never matches.
    return int(e.functions.size()) - 1 == e.stopAfter ? 0 : 1;
}

// The recorded scene, enumerated record by record and each record played
// through the callback, draws what PlayMetaFile draws; the callback sees
// every record in order, aligned, with the table the records fill.
TEST_F(Metafile, EnumMetaFilePlaysTheRecordsThroughTheCallback) {
    std::string file = std::string(HV_TEST_DATA_DIR) + "/metafile/scene.wmf";
    HMETAFILE mf = GetMetaFile(file.c_str());
    ASSERT_NE(mf, nullptr);
    std::vector<uint8_t> bytes = WmfBytes(mf);
    Canvas played(kW, kH), enumerated(kW, kH);
    ASSERT_TRUE(PlayMetaFile(played.dc, mf));
    // Remembered to check that the pens selected by the records do not stay in the DC.
    HGDIOBJ pen = GetCurrentObject(enumerated.dc, OBJ_PEN);
    Enumerated e;
    ASSERT_TRUE(EnumMetaFile(enumerated.dc, mf, EnumRecord, reinterpret_cast<LPARAM>(&e)));
    EXPECT_EQ(Differences(played, enumerated), "0 pixels differ");

    // The end record, function 0, is left out because the callback is not called for it.
    std::vector<uint16_t> expected;
    for (const WmfRecord& r : WmfRecords(bytes))
        if (r.function != 0)
            expected.push_back(r.function);
    EXPECT_EQ(e.functions, expected);
    EXPECT_TRUE(e.aligned);
    EXPECT_TRUE(e.sizesAgree);
    // front() below needs at least one call to have been made.
    ASSERT_FALSE(e.objectCounts.empty());
    EXPECT_EQ(e.objectCounts.front(), int(U16(bytes, 10)));
    // The pens, brushes and fonts the records made were in the table, and
    // are gone with the enumeration; the DC is as it was.
    EXPECT_GE(e.created.size(), 5u);
    // A type of 0 means the handle no longer names an object.
    for (HGDIOBJ o : e.created)
        EXPECT_EQ(GetObjectType(o), 0u);
    EXPECT_EQ(GetCurrentObject(enumerated.dc, OBJ_PEN), pen);
    DeleteMetaFile(mf);
}

TEST_F(Metafile, EnumMetaFileStopsWhenTheCallbackAnswersZero) {
    // A red pen made and selected, then two rectangles.
    std::vector<uint8_t> wmf = MakeWmf({{8, 0, 0x02FA, PS_SOLID, 1, 0, 200, 0},
                                        {4, 0, 0x012D, 0},
                                        {7, 0, 0x041B, 10, 10, 2, 2},
                                        {7, 0, 0x041B, 30, 30, 20, 20}},
                                       1);
    HMETAFILE mf = SetMetaFileBitsEx(UINT(wmf.size()), wmf.data());
    ASSERT_NE(mf, nullptr);
    Canvas c(kW, kH);
    HGDIOBJ pen = GetCurrentObject(c.dc, OBJ_PEN);
    Enumerated stop;
    // Index 2 is the first rectangle, so the pen is created and selected and one rectangle drawn
    // before the stop.
    stop.stopAfter = 2;
    // The enumeration returns the callback's last answer, so stopping early reads as FALSE,
    // although nothing went wrong.
    EXPECT_FALSE(EnumMetaFile(c.dc, mf, EnumRecord, reinterpret_cast<LPARAM>(&stop)));
    EXPECT_EQ(stop.functions, (std::vector<uint16_t>{0x02FA, 0x012D, 0x041B}));
    EXPECT_EQ(c.At(2, 2), RGB(200, 0, 0)) << "the first rectangle, in the recorded pen";
    EXPECT_EQ(c.At(20, 20), RGB(255, 255, 255)) << "the second never came";
    // Cleaning up does not depend on reaching the end: the pen made before the stop is deleted and
    // the DC's own pen is back.
    ASSERT_EQ(stop.created.size(), 1u);
    EXPECT_EQ(GetObjectType(stop.created[0]), 0u);
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), pen);

    // A callback that only looks: every record, nothing drawn, nothing made.
    c.Clear(RGB(255, 255, 255));
    Enumerated look;
    look.play = false;
    EXPECT_TRUE(EnumMetaFile(c.dc, mf, EnumRecord, reinterpret_cast<LPARAM>(&look)));
    // The pen, its selection and both rectangles. No objects appear, because records take effect
    // only when the callback plays them.
    EXPECT_EQ(look.functions.size(), 4u);
    EXPECT_TRUE(look.created.empty());
    EXPECT_EQ(c.Count(RGB(255, 255, 255)), kW * kH);
    DeleteMetaFile(mf);
}

TEST_F(Metafile, EnumMetaFileRefusesWhatItCannotWalk) {
    std::vector<uint8_t> wmf = MakeWmf({{7, 0, 0x041B, 10, 10, 2, 2}});
    HMETAFILE mf = SetMetaFileBitsEx(UINT(wmf.size()), wmf.data());
    std::vector<uint8_t> bad = wmf;
    const uint32_t past = 0x100;
    // Makes the first record reach past the end. Loading accepts it, as the assertion below shows;
    // walking the records does not.
    std::memcpy(bad.data() + 18, &past, 4);
    HMETAFILE overrun = SetMetaFileBitsEx(UINT(bad.size()), bad.data());
    ASSERT_NE(mf, nullptr);
    ASSERT_NE(overrun, nullptr);
    Canvas c(8, 8);
    Enumerated e;
    auto data = reinterpret_cast<LPARAM>(&e);
    EXPECT_FALSE(EnumMetaFile(c.dc, mf, nullptr, data));
    EXPECT_FALSE(EnumMetaFile(c.dc, nullptr, EnumRecord, data));
    EXPECT_FALSE(EnumMetaFile(nullptr, mf, EnumRecord, data));
    EXPECT_FALSE(EnumMetaFile(c.dc, overrun, EnumRecord, data)) << "a record past the end";
    // The callback was not called once, not even for the overrunning metafile, whose first record
    // is already the bad one.
    EXPECT_TRUE(e.functions.empty());

    // Outside an enumeration the caller's own table takes the objects.
    const uint16_t create[] = {8, 0, 0x02FA, PS_SOLID, 1, 0, 200, 0};
    // An array of 16-bit words need not be aligned for a METARECORD, whose size field is 32 bits,
    // so the words are copied into a buffer that is.
    alignas(METARECORD) uint8_t record[sizeof create];
    std::memcpy(record, create, sizeof create);
    // HANDLETABLE is declared with one handle but used as an array of any length; two handles in a
    // row serve as a table of two slots.
    HGDIOBJ slots[2] = {nullptr, nullptr};
    auto* table = reinterpret_cast<HANDLETABLE*>(slots);
    auto* rec = reinterpret_cast<const METARECORD*>(record);
    EXPECT_TRUE(PlayMetaFileRecord(c.dc, table, rec, 2));
    EXPECT_EQ(GetObjectType(slots[0]), UINT(OBJ_PEN));
    EXPECT_EQ(slots[1], nullptr);
    // No enumeration cleans up here, so the created pen belongs to the caller.
    DeleteObject(slots[0]);
    EXPECT_FALSE(PlayMetaFileRecord(c.dc, table, nullptr, 2));
    const uint16_t tiny[] = {2, 0, 0x041B, 0};
    // Overwrites the start of the same buffer, which rec still points to. The size of 2 words is
    // less than the 3 that size and function take.
    std::memcpy(record, tiny, sizeof tiny);
    EXPECT_FALSE(PlayMetaFileRecord(c.dc, table, rec, 2)) << "shorter than a record header";
    DeleteMetaFile(mf);
    DeleteMetaFile(overrun);
}

TEST_F(Metafile, PlayEnhMetaFileMapsTheFrameOntoTheRectangle) {
    HDC m = CreateEnhMetaFile(nullptr, nullptr, &kFrame, nullptr);
    SelectObject(m, GetStockObject(NULL_PEN));
    SelectObject(m, GetStockObject(BLACK_BRUSH));
    // Doubled, the corner (51, 31) becomes (102, 62). The last pixel inside would be (101, 61),
    // and without a pen one more row and column fall away, leaving (100, 60).
    Rectangle(m, 10, 10, 51, 31);
    HENHMETAFILE mf = CloseEnhMetaFile(m);
    Canvas c(2 * kW, 2 * kH);
    RECT twice{0, 0, 2 * kW, 2 * kH};
    ASSERT_TRUE(PlayEnhMetaFile(c.dc, mf, &twice));
    EXPECT_EQ(c.At(20, 20), RGB(0, 0, 0));
    // Without a pen the rectangle stops a pixel short of its scaled corner.
    EXPECT_EQ(c.At(100, 60), RGB(0, 0, 0));
    EXPECT_EQ(c.At(19, 20), RGB(255, 255, 255));
    EXPECT_EQ(c.At(101, 60), RGB(255, 255, 255));
    EXPECT_EQ(c.At(100, 61), RGB(255, 255, 255));
    // The DC's own state comes back after the play.
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    DeleteEnhMetaFile(mf);
}

TEST_F(Metafile, EmfPlaybackKeepsWorldTransformsPathsAndBeziers) {
    std::vector<uint8_t> emf =
        EmfBuilder()
            .Add(37, {0x80000000u | NULL_PEN})
            .Add(37, {0x80000000u | BLACK_BRUSH})
            // Scaled by 2 and moved by (5, 5): a rectangle 10 units wide fills 20 pixels.
            .Add(35, {F(2), 0, 0, F(2), F(5), F(5)})
            .Add(43, {0, 0, 11, 11})
            .Add(36, {0, 0, 0, 0, 0, 0, 1}) // back to identity
            .Add(59, {})                    // a triangle path, filled
            .Add(86, {0, 0, 0, 0, 3, Pts(100, 10), Pts(140, 10), Pts(120, 40)})
            .Add(60, {})
            .Add(62, {0, 0, 0, 0})
            .Add(37, {0x80000000u | BLACK_PEN})
            .Add(85, {0, 0, 0, 0, 4, Pts(10, 100), Pts(40, 70), Pts(70, 130), Pts(100, 100)})
            .Bytes();
    HENHMETAFILE mf = SetEnhMetaFileBits(UINT(emf.size()), emf.data());
    ASSERT_NE(mf, nullptr);
    Canvas c(kW, kH);
    ASSERT_TRUE(PlayEnhMetaFile(c.dc, mf, &kRect));
    EXPECT_EQ(GetLastMetaFilePlayStats().skipped, 0u);
    Save(c, "transforms.png");
    // The transform takes x to 2x + 5, so unit 0 lands on pixel 5 and the tenth unit ends at pixel
    // 24; 26 is already outside.
    EXPECT_EQ(c.At(5, 5), RGB(0, 0, 0));
    EXPECT_EQ(c.At(24, 24), RGB(0, 0, 0));
    EXPECT_EQ(c.At(26, 26), RGB(255, 255, 255));
    // Inside the triangle, provided the transform was reset: otherwise its corner at x = 100 would
    // land at 205, off the 192-pixel canvas. At row 30 the left edge is near x = 113, so (100, 30)
    // stays white.
    EXPECT_EQ(c.At(120, 20), RGB(0, 0, 0));
    EXPECT_EQ(c.At(100, 30), RGB(255, 255, 255));
    // The curve passes its ends and, halfway, (55, 100).
    EXPECT_EQ(c.At(10, 100), RGB(0, 0, 0));
    // The middle of a Bezier curve is (P0 + 3 P1 + 3 P2 + P3) / 8: x is (10 + 120 + 210 + 100) / 8
    // = 55 and y is (100 + 210 + 390 + 100) / 8 = 100. Two rows either way allow for rounding when
    // the curve is drawn.
    int near = 0;
    for (int y = 98; y <= 102; ++y)
        near += c.At(55, y) == RGB(0, 0, 0);
    EXPECT_GE(near, 1);
    DeleteEnhMetaFile(mf);
}

TEST_F(Metafile, ConversionsBetweenTheFormatsKeepTheDrawing) {
    HDC m = CreateEnhMetaFile(nullptr, nullptr, &kFrame, nullptr);
    SelectObject(m, GetStockObject(NULL_PEN));
    SelectObject(m, GetStockObject(BLACK_BRUSH));
    Rectangle(m, 40, 40, 100, 80);
    HENHMETAFILE emf = CloseEnhMetaFile(m);
    // The first call asks for the size only, and the second must report the same size when it
    // writes.
    std::vector<uint8_t> wmf(GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, nullptr));
    ASSERT_FALSE(wmf.empty());
    ASSERT_EQ(GetWinMetaFileBits(emf, UINT(wmf.size()), wmf.data(), MM_ANISOTROPIC, nullptr), wmf.size());
    HMETAFILE mf = SetMetaFileBitsEx(UINT(wmf.size()), wmf.data());
    ASSERT_NE(mf, nullptr);
    Canvas c(kW, kH);
    // An anisotropic WMF brings its window extent but leaves the viewport to the player. Setting
    // it to the canvas size puts the drawing back at its recorded place.
    SetMapMode(c.dc, MM_ANISOTROPIC);
    SetViewportExtEx(c.dc, kW, kH, nullptr);
    ASSERT_TRUE(PlayMetaFile(c.dc, mf));
    EXPECT_EQ(c.At(70, 60), RGB(0, 0, 0));
    EXPECT_EQ(c.At(30, 60), RGB(255, 255, 255));
    // A WMF does not say how large it is, so the size goes in here, in hundredths of a millimetre.
    // Using kFrame's size makes the way back one to one on kRect.
    METAFILEPICT pict{MM_ANISOTROPIC, kFrame.right, kFrame.bottom, nullptr};
    HENHMETAFILE back = SetWinMetaFileBits(UINT(wmf.size()), wmf.data(), nullptr, &pict);
    ASSERT_NE(back, nullptr);
    Canvas d(kW, kH);
    ASSERT_TRUE(PlayEnhMetaFile(d.dc, back, &kRect));
    EXPECT_EQ(d.At(70, 60), RGB(0, 0, 0));
    EXPECT_EQ(d.At(30, 60), RGB(255, 255, 255));
    DeleteMetaFile(mf);
    DeleteEnhMetaFile(emf);
    DeleteEnhMetaFile(back);
}

TEST_F(Metafile, FilesCarryTheBytesAndThePlaceableHeader) {
    std::string wpath = ::testing::TempDir() + "meta_test.wmf",
                epath = ::testing::TempDir() + "meta_test.emf";
    // A file name makes this a disk metafile, whose header starts with 2 instead of 1. Closing it
    // must come before the file is read back below.
    HDC m = CreateMetaFile(wpath.c_str());
    Rectangle(m, 1, 1, 9, 9);
    HMETAFILE mf = CloseMetaFile(m);
    HMETAFILE loaded = GetMetaFile(wpath.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(WmfBytes(loaded), WmfBytes(mf));
    EXPECT_EQ(U16(WmfBytes(mf), 0), 2) << "a disk metafile";
    RECT box{0, 0, 10, 10};
    std::vector<uint8_t> placeable(GetPlaceableMetaFileBits(mf, &box, 96, 0, nullptr));
    ASSERT_EQ(placeable.size(), 22 + WmfBytes(mf).size());
    GetPlaceableMetaFileBits(mf, &box, 96, UINT(placeable.size()), placeable.data());
    EXPECT_EQ(U32(placeable, 0), PLACEABLE_KEY);
    // Byte 10 is the right side of the box and byte 14 the number of units to the inch.
    EXPECT_EQ(U16(placeable, 10), 10);
    EXPECT_EQ(U16(placeable, 14), 96);
    // The checksum is the XOR of the ten words before it and fills the last two of the header's 22
    // bytes.
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= U16(placeable, i);
    EXPECT_EQ(U16(placeable, 20), sum);
    HMETAFILE fromPlaceable = SetMetaFileBitsEx(UINT(placeable.size()), placeable.data());
    ASSERT_NE(fromPlaceable, nullptr);
    EXPECT_EQ(WmfBytes(fromPlaceable), WmfBytes(mf));

    HDC e = CreateEnhMetaFile(nullptr, epath.c_str(), nullptr, nullptr);
    Rectangle(e, 1, 1, 9, 9);
    HENHMETAFILE emf = CloseEnhMetaFile(e);
    HENHMETAFILE eloaded = GetEnhMetaFile(epath.c_str());
    ASSERT_NE(eloaded, nullptr);
    EXPECT_EQ(EmfBytes(eloaded), EmfBytes(emf));
    // Without a file name the copy lives in memory. It is a metafile of its own, so original,
    // loaded file and copy are each deleted below.
    HENHMETAFILE copy = CopyEnhMetaFile(emf, nullptr);
    EXPECT_EQ(EmfBytes(copy), EmfBytes(emf));
    for (HENHMETAFILE h : {emf, eloaded, copy})
        EXPECT_TRUE(DeleteEnhMetaFile(h));
    EXPECT_FALSE(DeleteEnhMetaFile(emf)) << "deleted twice";
    for (HMETAFILE h : {mf, loaded, fromPlaceable})
        EXPECT_TRUE(DeleteMetaFile(h));
}

TEST_F(Metafile, DcsAnswerForTheirReferenceDevice) {
    PrinterConfig printer;
    printer.name = "Meta 600";
    // The printer must be registered before CreateDC can find it by name.
    AddPrinter(printer);
    HDC p = CreateDC(nullptr, "Meta 600", nullptr, nullptr);
    HDC e = CreateEnhMetaFile(p, nullptr, nullptr, nullptr);
    HDC w = CreateMetaFile(nullptr);
    EXPECT_EQ(GetDeviceCaps(e, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(e, HORZRES), GetDeviceCaps(p, HORZRES));
    // A WMF DC takes no reference device and answers with the screen's resolution, even though a
    // printer is present.
    EXPECT_EQ(GetDeviceCaps(w, LOGPIXELSX), 96);
    HENHMETAFILE emf = CloseEnhMetaFile(e);
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    EXPECT_EQ(h.szlDevice.cx, printer.paperWidth);
    DeleteEnhMetaFile(emf);
    DeleteMetaFile(CloseMetaFile(w));
    DeleteDC(p);
    // The printer list outlives the test, so it is emptied here, after the printer's DC is gone.
    RemoveAllPrinters();
}

} // namespace
