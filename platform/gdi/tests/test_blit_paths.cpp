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

// A scroll: a surface copied onto itself by (dx, dy) under a clip of several
// rectangles (a band of whole rows, then two boxes side by side), as a
// window with a child left in place clips it. Rows and runs must be taken
// before they are overwritten, whichever way the pixels go.
struct MoveCase {
    const char* name;
    int dx, dy;
};

const MoveCase kMoveCases[] = {{"Down", 0, 3},  {"Up", 0, -3},      {"Right", 4, 0},
                               {"Left", -4, 0}, {"UpRight", 3, -2}, {"DownLeft", -5, 4}};

class ClippedMoves : public ::testing::TestWithParam<std::tuple<int, MoveCase>> {};

TEST_P(ClippedMoves, ACopyOntoItselfUnderAComplexClipGivesTheGeneralPathsPixels) {
    const auto& [bpp, move] = GetParam();
    Canvas fast(24, 16, bpp), general(24, 16, bpp), other(24, 16, bpp);
    HRGN clip = CreateRectRgn(0, 1, 24, 5);
    for (RECT r : {RECT{3, 5, 12, 12}, RECT{15, 8, 20, 14}}) {
        HRGN part = CreateRectRgnIndirect(&r);
        CombineRgn(clip, clip, part, RGN_OR);
        DeleteObject(part);
    }
    for (Canvas* c : {&fast, &general}) {
        Pattern(*c, 24, 16);
        SelectClipRgn(c->dc, clip);
    }
    SelectObject(general.dc, GetStockObject(WHITE_BRUSH));
    ASSERT_TRUE(BitBlt(fast.dc, move.dx, move.dy, 24, 16, fast.dc, 0, 0, SRCCOPY));
    ASSERT_TRUE(BitBlt(general.dc, move.dx, move.dy, 24, 16, general.dc, 0, 0, MERGECOPY));
    EXPECT_EQ(Pixels(fast, 24, 16), Pixels(general, 24, 16));
    // The same clip copying from another surface.
    Pattern(other, 24, 16);
    fast.Clear(RGB(255, 255, 255));
    general.Clear(RGB(255, 255, 255));
    ASSERT_TRUE(BitBlt(fast.dc, move.dx, move.dy, 24, 16, other.dc, 0, 0, SRCCOPY));
    ASSERT_TRUE(BitBlt(general.dc, move.dx, move.dy, 24, 16, other.dc, 0, 0, MERGECOPY));
    EXPECT_EQ(Pixels(fast, 24, 16), Pixels(general, 24, 16));
    DeleteObject(clip);
}

INSTANTIATE_TEST_SUITE_P(Depths, ClippedMoves,
                         ::testing::Combine(::testing::Values(8, 16, 24, 32),
                                            ::testing::ValuesIn(kMoveCases)),
                         [](const ::testing::TestParamInfo<std::tuple<int, MoveCase>>& i) {
                             return std::string(std::get<1>(i.param).name) + "_" +
                                    std::to_string(std::get<0>(i.param)) + "bpp";
                         });

} // namespace
