// Text drawn through the DC with FreeType faces, held byte for byte to the
// pictures in data/text_pixels.txt: level and turned baselines, antialiased
// and plain glyphs, synthesised styles and bars, ideographs from the face
// that stands in for a Latin one, clip rectangles and regions, opaque
// cells, caller advances, alignment, DrawText's lines and a scaled mapping,
// on surfaces of 8 to 32 bits over a background of many colours (so every
// blended pixel shows). Each picture is saved under the build folder's
// text_pictures/ to look at.
//
// The digests were written by this program with HV_WRITE_TEXT_PIXELS=1 in
// the environment (it then rewrites the file instead of comparing); they
// change only when the drawing does, or with the font files.
#include "GdiTestUtil.h"

#include <platform/gdi/Capture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace gditest;

// Rect reaches ExtTextOut as its own clip argument, while Ellipse and Region are selected into the
// DC as a region, so the two ways of clipping are held apart.
enum class Clip { None, Rect, Ellipse, Region };

// A case names just the fields that differ from these defaults. Designated initialisers must
// follow declaration order, so moving a field here breaks the cases that set it.
struct PixelCase {
    // Doubles as the key in the digest file and as the picture's file name, so it has to be unique
    // and free of spaces: Expected() splits a line at white space.
    const char* name;
    int bpp = 24;
    const char* face = "Arial";
    // Negative asks for the em height, positive for the height of the whole cell, as CreateFont
    // defines it.
    int height = -16;
    // Tenths of a degree, anticlockwise: 300 is a baseline climbing at 30 degrees.
    int escapement = 0;
    int weight = FW_NORMAL;
    bool italic = false, underline = false, strike = false;
    BYTE quality = DEFAULT_QUALITY;
    const char* text = "Well 1234 Contour";
    int x = 6, y = 40;
    UINT align = TA_LEFT | TA_BASELINE;
    COLORREF colour = RGB(20, 40, 160);
    Clip clip = Clip::None;
    bool opaque = false;
    bool spaced = false; // advances of our own, three pixels wider each
    bool drawText = false;
    bool scaled = false; // MM_ANISOTROPIC, logical units half a pixel
};

// Digest() derives its row lengths from these, and Paint() its colours by position, so another
// size changes the digests of all cases.
constexpr int kWidth = 180, kHeight = 110;

const char* const kCjk = "Map \xE4\xB8\xAD\xE6\x96\x87 \xE5\xAE\x8B\xE4\xBD\x93 text";
const char* const kSong = "\xE5\xAE\x8B\xE4\xBD\x93";

std::vector<PixelCase> Cases() {
    std::vector<PixelCase> c;
    auto add = [&c](PixelCase p) { c.push_back(p); };
    add({.name = "Level16"});
    add({.name = "Level16Mono", .quality = NONANTIALIASED_QUALITY});
    add({.name = "Level16Depth32", .bpp = 32});
    add({.name = "Level16Depth16", .bpp = 16});
    add({.name = "Level16Depth8", .bpp = 8});
    add({.name = "Level16Depth8Mono", .bpp = 8, .quality = NONANTIALIASED_QUALITY});
    add({.name = "Times13", .face = "Times New Roman", .height = -13, .text = "Hello, world (Times)"});
    // The positive height takes the cell-height path. ExtTextOut draws the ampersand as a glyph,
    // unlike DrawText, which by default reads it as a prefix.
    add({.name = "Cell48", .height = 48, .text = "Qgy&8", .y = 70});
    add({.name = "BoldItalicBars",
         .height = -20,
         .weight = FW_BOLD,
         .italic = true,
         .underline = true,
         .strike = true});
    add({.name = "BoldItalicBarsDepth32",
         .bpp = 32,
         .height = -20,
         .weight = FW_BOLD,
         .italic = true,
         .underline = true,
         .strike = true});
    add({.name = "Turn30", .escapement = 300, .y = 90});
    add({.name = "Turn30Mono", .escapement = 300, .quality = NONANTIALIASED_QUALITY, .y = 90});
    add({.name = "Turn30Depth32", .bpp = 32, .escapement = 300, .y = 90});
    // The quarter turns start near the edge that the text runs away from: 900 goes up from y =
    // 105, 1800 goes left from x = 170, and 2700 goes down from y = 4.
    add({.name = "Turn90", .escapement = 900, .x = 40, .y = 105});
    add({.name = "Turn180", .escapement = 1800, .x = 170, .y = 40});
    add({.name = "Turn270", .escapement = 2700, .x = 80, .y = 4});
    add({.name = "Turn45BarsOpaque",
         .height = -14,
         .escapement = 450,
         .underline = true,
         .strike = true,
         .y = 100,
         .opaque = true});
    add({.name = "Cjk", .text = kCjk});
    add({.name = "CjkMono", .quality = NONANTIALIASED_QUALITY, .text = kCjk});
    add({.name = "CjkDepth32", .bpp = 32, .text = kCjk});
    add({.name = "CjkTurn20", .escapement = 200, .text = kCjk, .y = 90});
    add({.name = "SongFace", .face = kSong, .height = -18, .text = kCjk});
    add({.name = "ClipRect", .height = -24, .clip = Clip::Rect});
    add({.name = "ClipRectDepth32", .bpp = 32, .height = -24, .clip = Clip::Rect});
    add({.name = "ClipRectTurn30", .escapement = 300, .y = 90, .clip = Clip::Rect});
    add({.name = "ClipEllipse", .height = -24, .clip = Clip::Ellipse});
    add({.name = "ClipEllipseDepth32", .bpp = 32, .height = -24, .clip = Clip::Ellipse});
    add({.name = "ClipRegionRect", .height = -24, .clip = Clip::Region});
    add({.name = "Opaque", .opaque = true});
    add({.name = "OpaqueDepth32", .bpp = 32, .opaque = true});
    add({.name = "Spaced", .spaced = true});
    add({.name = "CentredTop", .x = 90, .y = 20, .align = TA_CENTER | TA_TOP});
    // The reference point, x = 200, lies beyond the 180-pixel surface, so the end of the text is
    // cut by the surface itself and not by a clip. LeftEdge does the same at x = -12.
    add({.name = "RightBottomAcrossEdges", .height = -30, .x = 200, .y = 60, .align = TA_RIGHT | TA_BOTTOM});
    add({.name = "LeftEdge", .height = -30, .text = "Wide text past both edges of it", .x = -12});
    // In logical units of half a pixel: height 40 becomes 20 pixels, and (12, 80) lands on pixel
    // (6, 40).
    add({.name = "Scaled", .height = -40, .x = 12, .y = 80, .scaled = true});
    add({.name = "DrawTextLines",
         .text = "Lines &wrapped at words, tab\there and \xE4\xB8\xAD\xE6\x96\x87.",
         .drawText = true});
    add({.name = "DrawTextLinesMono",
         .quality = NONANTIALIASED_QUALITY,
         .text = "Lines &wrapped at words, tab\there and \xE4\xB8\xAD\xE6\x96\x87.",
         .drawText = true});
    return c;
}

// A background of many colours: every channel of a blended pixel shows.
void Paint(Canvas& canvas) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            SetPixel(canvas.dc, x, y, RGB((x * 7) & 255, (y * 11 + x) & 255, 255 - ((x + y) * 3 & 255)));
}

// Leaves the colours, alignment and mapping changed in the DC, so a canvas serves one case. The
// font and region are given back here.
void Draw(const PixelCase& c, Canvas& canvas) {
    HFONT font = CreateFont(c.height, 0, c.escapement, c.escapement, c.weight, c.italic, c.underline,
                            c.strike, DEFAULT_CHARSET, 0, 0, c.quality, 0, c.face);
    HGDIOBJ old = SelectObject(canvas.dc, font);
    SetTextColor(canvas.dc, c.colour);
    SetBkColor(canvas.dc, RGB(250, 240, 120));
    SetBkMode(canvas.dc, c.opaque ? OPAQUE : TRANSPARENT);
    SetTextAlign(canvas.dc, c.align);
    if (c.scaled) {
        // The mode comes first because the extents take effect in a mode that lets them be set.
        // Window 2 to viewport 1 makes two logical units one pixel.
        SetMapMode(canvas.dc, MM_ANISOTROPIC);
        SetWindowExtEx(canvas.dc, 2, 2, nullptr);
        SetViewportExtEx(canvas.dc, 1, 1, nullptr);
    }
    // Stays null for Rect as well, which is dealt with at the ExtTextOut call.
    HRGN region = nullptr;
    if (c.clip == Clip::Ellipse)
        region = CreateEllipticRgn(20, 10, 150, 70);
    else if (c.clip == Clip::Region)
        region = CreateRectRgn(24, 26, 110, 48);
    if (region)
        SelectClipRgn(canvas.dc, region);
    // Counts bytes, not characters: kCjk is 22 bytes long but has fewer characters, and the text
    // calls and the advances below go by bytes.
    const int n = int(std::strlen(c.text));
    if (c.drawText) {
        // Takes the place of x and y, which this path ignores. Lines break at the box's width of
        // 142 units.
        RECT box{8, 8, 150, 100};
        DrawText(canvas.dc, c.text, n, &box, DT_WORDBREAK | DT_EXPANDTABS);
    } else {
        // Text from x = 6 loses its first 24 pixels to this rectangle.
        const RECT cut{30, 22, 120, 44};
        std::vector<int> dx;
        // Builds one advance per byte, as the engine expects. Measuring single bytes suits ASCII
        // text; a longer UTF-8 sequence would be measured in pieces. A character 11 wide gets 14.
        if (c.spaced) {
            SIZE one{};
            for (int i = 0; i < n; ++i) {
                GetTextExtentPoint32(canvas.dc, c.text + i, 1, &one);
                dx.push_back(one.cx + 3);
            }
        }
        const UINT options = c.clip == Clip::Rect ? ETO_CLIPPED : 0;
        // A null dx leaves the spacing to the font. Opaque cells come from the background mode set
        // above, not from an option here.
        EXPECT_TRUE(ExtTextOut(canvas.dc, c.x, c.y, options, c.clip == Clip::Rect ? &cut : nullptr, c.text,
                               UINT(n), dx.empty() ? nullptr : dx.data()));
    }
    SelectClipRgn(canvas.dc, nullptr);
    if (region)
        DeleteObject(region);
    // The font must leave the DC before it is deleted, since GDI does not delete an object that is
    // still selected.
    SelectObject(canvas.dc, old);
    DeleteObject(font);
}

// FNV-1a over the pixel bytes of each row (not the row padding).
uint64_t Digest(const Canvas& canvas, int bpp) {
    const auto* bits = static_cast<const uint8_t*>(canvas.bits);
    // Rows are padded to whole 32-bit words: 180 pixels at 24 bits are 4320 bits, or 135 words, or
    // 540 bytes. At this width the depths used leave no padding, so stride equals used.
    const size_t stride = (size_t(kWidth) * size_t(bpp) + 31) / 32 * 4;
    const size_t used = (size_t(kWidth) * size_t(bpp) + 7) / 8;
    uint64_t h = 1469598103934665603ull;
    // Goes through the rows in memory order. At 32 bits a pixel's fourth byte is hashed too, so
    // what drawing leaves there counts.
    for (int y = 0; y < kHeight; ++y)
        for (size_t i = 0; i < used; ++i)
            h = (h ^ bits[size_t(y) * stride + i]) * 1099511628211ull;
    return h;
}

std::string DigestFile() {
    return std::string(HV_TEST_DATA_DIR) + "/text_pixels.txt";
}

// An absent file gives an empty map, which suits a writing run and makes a comparing run stop at
// its first case. If a name comes twice, the later line wins.
std::map<std::string, std::string> Expected() {
    std::map<std::string, std::string> digests;
    std::ifstream in(DigestFile());
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, digest;
        fields >> name >> digest;
        digests[name] = digest;
    }
    return digests;
}

std::string Hex(uint64_t v) {
    // Sixteen digits and the terminator. Leading zeros are kept, so 255 reads 00000000000000ff and
    // digests compare as plain strings.
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
    return s;
}

TEST(TextPixels, EveryCaseDrawsThePictureItDrewBefore) {
    // Being set is enough: an empty value or "0" switches to writing too.
    const bool write = std::getenv("HV_WRITE_TEXT_PIXELS") != nullptr;
    const std::map<std::string, std::string> expected = Expected();
    const std::string pictures = std::string(HV_BUILD_DIR) + "/text_pictures";
    std::filesystem::create_directories(pictures);
    std::ostringstream out;
    // Starts with '#', which Expected() skips when it reads the file back.
    out << "# name digest: FNV-1a of each row's pixel bytes, " << kWidth << " x " << kHeight
        << " (platform_gdi_tests TextPixels with HV_WRITE_TEXT_PIXELS=1)\n";
    for (const PixelCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        Canvas canvas(kWidth, kHeight, c.bpp);
        Paint(canvas);
        Draw(c, canvas);
        const std::string digest = Hex(Digest(canvas, c.bpp));
        std::string error;
        // Saved before the comparison, so a case that fails has its picture to look at.
        EXPECT_TRUE(SaveDCAsPng(canvas.dc, pictures + "/" + c.name + ".png", error)) << error;
        out << c.name << ' ' << digest << '\n';
        if (write)
            continue;
        auto found = expected.find(c.name);
        // A missing digest ends the test here, leaving later cases undrawn, while a differing one
        // is reported and the loop goes on.
        ASSERT_NE(found, expected.end()) << "no digest for " << c.name;
        EXPECT_EQ(digest, found->second) << "see " << pictures << "/" << c.name << ".png";
    }
    // Written after the loop, so the file is replaced in one go with the lines in the order of
    // Cases().
    if (write)
        std::ofstream(DigestFile()) << out.str();
}

} // namespace
