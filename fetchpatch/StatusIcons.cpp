// The connect page's status icons, drawn with the drawing layer alone.
#include "StatusIcons.h"

#include <platform/gdi/Gdi.h>
#include <platform/gdi/Icon.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace fetchpatch {

using namespace plat;

namespace {

// The status icons, 16 x 16: one character a pixel ('.' clear).
struct IconArt {
    unsigned id;
    COLORREF colour;
    const char* rows[16];
};

// Rows run from top to bottom and must hold 16 characters each, as MakeIcon reads all 256 cells.
const IconArt kIcons[] = {
    {IDI_WAITING,
     RGB(128, 128, 128),
     {"................", "................", "................", "................", "......####......",
      ".....######.....", "....########....", "....########....", "....########....", "....########....",
      ".....######.....", "......####......", "................", "................", "................",
      "................"}},
    {IDI_RUNNING,
     RGB(0, 96, 208),
     {"................", "................", ".....#..........", ".....##.........", ".....###........",
      ".....####.......", ".....#####......", ".....######.....", ".....######.....", ".....#####......",
      ".....####.......", ".....###........", ".....##.........", ".....#..........", "................",
      "................"}},
    {IDI_DONE,
     RGB(0, 150, 40),
     {"................", "................", "..............#.", ".............##.", "............###.",
      "...........###..", "..#.......###...", "..##.....###....", "..###...###.....", "...###.###......",
      "....#####.......", ".....###........", "......#.........", "................", "................",
      "................"}},
    {IDI_FAILED,
     RGB(200, 0, 0),
     {"................", "................", "...##......##...", "...###....###...", "....###..###....",
      ".....######.....", "......####......", "......####......", ".....######.....", "....###..###....",
      "...###....###...", "...##......##...", "................", "................", "................",
      "................"}},
};
constexpr size_t kIconCount = sizeof kIcons / sizeof kIcons[0];

// Builds an icon from two bitmaps. A clear cell has mask 1 and colour 0, which leaves the
// background as it is; a set cell has mask 0, which blackens the background so that the XOR yields
// the plain colour.
HICON MakeIcon(const IconArt& art) {
    // The mask (1 keeps what is there) above the colour (XORed over it).
    struct {
        BITMAPINFOHEADER h;
        // A 1-bit bitmap needs its two colours directly behind the header, so both are kept in one
        // struct. Entry 0 stays black from the zero fill.
        RGBQUAD colours[2];
    } mono{};
    mono.h = {sizeof(BITMAPINFOHEADER), 16, 16, 1, 1, 0, 0, 0, 0, 2, 2};
    mono.colours[1] = RGBQUAD{255, 255, 255, 0};
    // 16 pixels of one bit need 2 bytes, but bitmap rows are padded to 4.
    uint8_t maskBits[16 * 4] = {};
    std::vector<uint32_t> colourBits(16 * 16, 0);
    for (int row = 0; row < 16; ++row) {
        // A positive height means that rows are stored bottom-up: art row 0 goes to y 15.
        const int y = 15 - row;
        for (int x = 0; x < 16; ++x) {
            // The leftmost pixel is the highest bit: x 10 is bit 0x20 of the row's second byte.
            // The colour is repacked because COLORREF keeps red in the low byte and a 32-bit pixel
            // keeps blue there: RGB(0, 96, 208) becomes 0x0060D0.
            const bool set = art.rows[row][x] == '#';
            if (!set)
                maskBits[y * 4 + x / 8] |= uint8_t(0x80 >> (x % 8));
            else
                colourBits[size_t(y) * 16 + size_t(x)] =
                    (GetRValue(art.colour) << 16) | (GetGValue(art.colour) << 8) | GetBValue(art.colour);
        }
    }
    // DIB sections need no device: the icon copies their pixels.
    void* bits = nullptr;
    HBITMAP mask = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&mono), sizeof mono,
                                    DIB_RGB_COLORS, &bits, nullptr, 0);
    if (mask && bits)
        std::memcpy(bits, maskBits, sizeof maskBits);
    BITMAPINFOHEADER ch{sizeof(BITMAPINFOHEADER), 16, 16, 1, 32, 0, 0, 0, 0, 0, 0};
    // Cleared so that the test below judges this bitmap's pixels and not the pointer left from the
    // mask.
    bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&ch), sizeof ch,
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    if (colour && bits)
        std::memcpy(bits, colourBits.data(), colourBits.size() * 4);
    ICONINFO info{TRUE, 8, 8, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they still belong to this function and would leak
    // if kept.
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

// The first call makes all the icons, and call_once holds back other threads until they are ready.
// The handles are shared and kept for the whole run, so a caller must not destroy one. An unknown
// id gives null, as does an icon that could not be made.
HICON StatusIcon(unsigned id) {
    static HICON icons[kIconCount] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < kIconCount; ++i)
            icons[i] = MakeIcon(kIcons[i]);
    });
    for (size_t i = 0; i < kIconCount; ++i)
        if (kIcons[i].id == id)
            return icons[i];
    return nullptr;
}

} // namespace

// Centres the icon at its fixed 16 pixels without scaling: a box 20 wide leaves 2 on each side,
// and one 10 wide gives an offset of -3, so the icon overhangs it. With no icon for the id,
// nothing is drawn.
void DrawStatusIcon(HDC dc, const RECT& box, unsigned id) {
    HICON icon = StatusIcon(id);
    if (icon == nullptr)
        return;
    const int x = box.left + (box.right - box.left - 16) / 2;
    const int y = box.top + (box.bottom - box.top - 16) / 2;
    DrawIconEx(dc, x, y, icon, 16, 16, 0, nullptr, DI_NORMAL);
}

} // namespace fetchpatch
