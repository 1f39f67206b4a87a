// Helpers of the bitmap library's tests: images made pixel by pixel, their
// pixels read back, the reference fixtures, and the messages the host's
// string table gives the library's results.
#pragma once

#include <toolbase/BitLib.h>

#include <testkit/Fixtures.h>

#include <platform/base/StringTable.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bitmaptest {

inline constexpr uint32_t Rgb(int r, int g, int b) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

// The colour of pixel (x, y) of the test pattern of a depth.
inline uint32_t PatternColour(int bits, int x, int y) {
    const int i = (x * 7 + y * 3) % (bits == 1 ? 2 : bits == 4 ? 16 : 256);
    if (bits == 1)
        return i ? Rgb(255, 255, 255) : Rgb(0, 0, 0);
    if (bits == 4)
        return Rgb(i * 17, 255 - i * 17, i * 5);
    if (bits == 8)
        return Rgb(i, 255 - i, (i * 7) % 256);
    return Rgb((x * 29) % 256, (y * 41) % 256, (x * y) % 256);
}

// The pattern's palette for an indexed depth.
inline std::vector<plat::RGBQUAD> PatternPalette(int bits) {
    std::vector<plat::RGBQUAD> p;
    const int n = 1 << bits;
    for (int i = 0; i < n; ++i) {
        const uint32_t c = bits == 1   ? (i ? Rgb(255, 255, 255) : 0)
                           : bits == 4 ? Rgb(i * 17, 255 - i * 17, i * 5)
                                       : Rgb(i, 255 - i, (i * 7) % 256);
        p.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0});
    }
    return p;
}

// A new image of the pattern; 0 on failure.
inline HVBitLib::HIMAGE MakePattern(HVBitLib& lib, int width, int height, int bits) {
    HVBitLib::HIMAGE h = 0;
    std::vector<plat::RGBQUAD> palette = bits <= 8 ? PatternPalette(bits) : std::vector<plat::RGBQUAD>();
    if (lib.Create(&h, width, height, bits, palette.empty() ? nullptr : palette.data()) != HVBitLib::BL_OK)
        return 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            lib.SetPixelColor(h, x, y, PatternColour(bits, x, y));
    return h;
}

inline std::vector<uint32_t> Pixels(HVBitLib& lib, HVBitLib::HIMAGE h) {
    HVBitLib::_HVBITMAPINFO info{};
    lib.GetBitmapInfo(h, info);
    std::vector<uint32_t> out;
    for (int y = 0; y < info.nHeight; ++y)
        for (int x = 0; x < info.nWidth; ++x)
            out.push_back(lib.GetPixelColor(h, x, y));
    return out;
}

// A reference fixture: raw RGB rows from the top, as COLORREFs.
inline std::vector<uint32_t> Reference(const std::string& name) {
    std::ifstream in(testkit::DataPath("bitmap/" + name), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        out.push_back(Rgb(bytes[i], bytes[i + 1], bytes[i + 2]));
    return out;
}

inline std::string SourcePath() {
    return testkit::DataPath("bitmap/source.bmp").string();
}

// The host's messages of the results, under the fixture's module handle.
inline const plat::StringEntry kHostMessages[] = {
    {19703, "Internal error"},
    {19704, "Bad parameter"},
    {19705, "Cannot open the image file"},
    {19708, "Format not supported"},
};

} // namespace bitmaptest
