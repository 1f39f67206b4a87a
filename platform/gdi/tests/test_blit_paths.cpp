// Plain copies and stretches take shortcuts (whole blocks, column tables);
// they must give the pixels the general raster-operation path gives. A
// merge with a white brush (P & S) is the same copy through that path.
#include "GdiTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace gditest;

struct BlitCase {
    const char* name;
    int x, y, w, h;     // destination
    int sx, sy, sw, sh; // source
};

const BlitCase kBlitCases[] = {
    {"Whole", 0, 0, 24, 16, 0, 0, 24, 16},          {"Inner", 3, 2, 11, 9, 5, 4, 11, 9},
    {"PastTheSource", 0, 0, 24, 16, 10, 6, 24, 16}, {"DoubleSize", 0, 0, 24, 16, 2, 1, 12, 8},
    {"Mirrored", 23, 15, -20, -14, 0, 0, 10, 7},    {"ShrunkByDeletingScans", 1, 1, 7, 5, 0, 0, 24, 16},
    {"ThreeThirds", 2, 0, 19, 13, 1, 2, 7, 5},
};

struct PathCase {
    int bpp;
    BlitCase blit;
};

class BlitPaths : public ::testing::TestWithParam<PathCase> {};

std::string PathName(const ::testing::TestParamInfo<PathCase>& info) {
    return std::string(info.param.blit.name) + "_" + std::to_string(info.param.bpp) + "bpp";
}

void Pattern(Canvas& c, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixelV(c.dc, x, y, RGB(x * 10, y * 15, (x * 7 + y * 3) % 256));
}

std::string Pixels(const Canvas& c, int w, int h) {
    std::string s;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s += std::to_string(c.At(x, y)) + (x + 1 == w ? "\n" : " ");
    return s;
}

TEST_P(BlitPaths, ShortcutsGiveTheGeneralPathsPixels) {
    const PathCase& p = GetParam();
    const BlitCase& b = p.blit;
    Canvas src(24, 16, p.bpp), fast(24, 16, p.bpp), general(24, 16, p.bpp);
    Pattern(src, 24, 16);
    SelectObject(general.dc, GetStockObject(WHITE_BRUSH));
    for (Canvas* c : {&fast, &general})
        SetStretchBltMode(c->dc, COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(fast.dc, b.x, b.y, b.w, b.h, src.dc, b.sx, b.sy, b.sw, b.sh, SRCCOPY));
    ASSERT_TRUE(StretchBlt(general.dc, b.x, b.y, b.w, b.h, src.dc, b.sx, b.sy, b.sw, b.sh, MERGECOPY));
    EXPECT_EQ(Pixels(fast, 24, 16), Pixels(general, 24, 16));
    if (b.w == b.sw && b.h == b.sh) {
        fast.Clear(RGB(255, 255, 255));
        ASSERT_TRUE(BitBlt(fast.dc, b.x, b.y, b.w, b.h, src.dc, b.sx, b.sy, SRCCOPY));
        EXPECT_EQ(Pixels(fast, 24, 16), Pixels(general, 24, 16));
    }
}

std::vector<PathCase> AllPathCases() {
    std::vector<PathCase> cases;
    for (int bpp : {8, 16, 24, 32})
        for (const BlitCase& b : kBlitCases)
            cases.push_back({bpp, b});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Depths, BlitPaths, ::testing::ValuesIn(AllPathCases()), PathName);

} // namespace
