// Regions, clipping and map modes.
#include "GdiTestUtil.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace gditest;

TEST(Regions, CombineAnswersTheResultType) {
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
    // The two 10 by 10 squares share a 5 by 5 corner, which gives the areas: 25 in common, 100 +
    // 100 - 25 = 175 together, 175 - 25 = 150 in just one, 100 - 25 = 75 in a alone.
    struct Case {
        int mode;
        int type;
        int area;
    } cases[] = {{RGN_AND, SIMPLEREGION, 25},
                 {RGN_OR, COMPLEXREGION, 175},
                 {RGN_XOR, COMPLEXREGION, 150},
                 {RGN_DIFF, COMPLEXREGION, 75},
                 {RGN_COPY, SIMPLEREGION, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.type) << c.mode;
        int area = 0;
        // Counts the points inside the region one by one. The scan runs from -1 to 15, one point
        // beyond the shapes on each side, so a region that spills over its edge changes the area
        // too.
        for (int y = -1; y < 16; ++y)
            for (int x = -1; x < 16; ++x)
                area += PtInRegion(d, x, y);
        EXPECT_EQ(area, c.area) << c.mode;
    }
    HRGN far = CreateRectRgn(50, 50, 60, 60);
    // Besides checking the disjoint case, this empties d, which is what the box check after the
    // two failing calls relies on.
    EXPECT_EQ(CombineRgn(d, a, far, RGN_AND), NULLREGION);
    EXPECT_EQ(CombineRgn(d, a, far, 99), ERROR);
    // Shifts the handle's value so that it no longer names a region created here.
    EXPECT_EQ(CombineRgn(d, a, reinterpret_cast<HRGN>(reinterpret_cast<uintptr_t>(a) + 0x10000000), RGN_OR),
              ERROR);
    // A failed combine leaves the destination as it was.
    RECT box;
    EXPECT_EQ(GetRgnBox(d, &box), NULLREGION);
    // Union of pieces that make a rectangle again is simple and equal to it.
    HRGN left = CreateRectRgn(0, 0, 5, 10), right = CreateRectRgn(5, 0, 10, 10);
    EXPECT_EQ(CombineRgn(d, left, right, RGN_OR), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(d, a));
    for (HRGN r : {a, b, d, far, left, right})
        DeleteObject(r);
}

TEST(Regions, ShapesTooTallForABandPerRowAreRefused) {
    // The triangle spans 4,000,000,000 rows, more than a signed 32-bit height can hold, and its
    // slanted sides give nearly every row a different extent.
    const POINT tall[3] = {{0, -2000000000}, {10, 2000000000}, {-10, 0}};
    EXPECT_EQ(CreatePolygonRgn(tall, 3, ALTERNATE), nullptr);
    EXPECT_EQ(CreateEllipticRgn(0, -2000000000, 10, 2000000000), nullptr);
    // A tall rectangle is one band and fine.
    HRGN rect = CreateRectRgn(0, -2000000000, 10, 2000000000);
    EXPECT_NE(rect, nullptr);
    DeleteObject(rect);
}

// An L of two rectangles: a clip that takes region arithmetic to draw in.
HRGN MakeL(int dx = 0) {
    // The bar covers x from dx to dx + 10 over ten rows; the arm continues it to dx + 20 over the
    // top five rows only.
    HRGN l = CreateRectRgn(dx, 0, dx + 10, 10), arm = CreateRectRgn(dx + 10, 0, dx + 20, 5);
    // The region l is both source and destination, so the handle returned is the first one
    // created, and the caller must delete it.
    CombineRgn(l, l, arm, RGN_OR);
    DeleteObject(arm);
    return l;
}

// Selects `region` as the clip and deletes it.
void SelectOnce(HDC dc, HRGN region) {
    // The DC keeps its own copy of the region, so the caller's handle can be deleted straight
    // away.
    SelectClipRgn(dc, region);
    DeleteObject(region);
}

void SelectL(HDC dc, int dx = 0) {
    SelectOnce(dc, MakeL(dx));
}

void FillAll(HDC dc) {
    // As large as the canvases of the clip test, so the black pixels left by the fill trace the
    // clip itself.
    RECT all{0, 0, 30, 12};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// A DC keeps the clip it built for one drawing call for the next; every way
// of changing the clip must reach the next drawing, exactly as on a DC that
// never drew.
TEST(Regions, EveryClipChangeReachesTheNextDrawing) {
    struct Case {
        const char* name;
        std::function<void(HDC)> before; // sets up and draws once
        std::function<void(HDC)> change;
        std::function<void(HDC)> direct; // the same final clip, selected at once on a fresh DC
    };
    const Case cases[] = {
        {"select another", [](HDC dc) { SelectL(dc); }, [](HDC dc) { SelectL(dc, 5); },
         [](HDC dc) { SelectL(dc, 5); }},
        {"select none", [](HDC dc) { SelectL(dc); }, [](HDC dc) { SelectClipRgn(dc, nullptr); }, [](HDC) {}},
        {"offset", [](HDC dc) { SelectL(dc); }, [](HDC dc) { OffsetClipRgn(dc, 3, 1); },
         [](HDC dc) {
             // Builds the expected clip with region functions alone, without the clip call being
             // tested.
             HRGN l = MakeL();
             OffsetRgn(l, 3, 1);
             SelectOnce(dc, l);
         }},
        {"exclude", [](HDC dc) { SelectL(dc); }, [](HDC dc) { ExcludeClipRect(dc, 2, 2, 4, 4); },
         [](HDC dc) {
             HRGN l = MakeL(), hole = CreateRectRgn(2, 2, 4, 4);
             CombineRgn(l, l, hole, RGN_DIFF);
             DeleteObject(hole);
             SelectOnce(dc, l);
         }},
        {"intersect", [](HDC dc) { SelectL(dc); }, [](HDC dc) { IntersectClipRect(dc, 0, 0, 15, 3); },
         [](HDC dc) { SelectOnce(dc, CreateRectRgn(0, 0, 15, 3)); }},
        {"restore an earlier clip",
         [](HDC dc) {
             SelectL(dc);
             SaveDC(dc);
             SelectL(dc, 5);
         },
         [](HDC dc) { RestoreDC(dc, -1); }, [](HDC dc) { SelectL(dc); }},
        // Saved states share the clip they saved: a later change is the live one's only.
        {"restore a clip moved after the save",
         [](HDC dc) {
             // The first SaveDC is level 1, so RestoreDC(dc, 1) goes back past the second save as
             // well. Both the offset and the intersection must be undone, leaving the plain L.
             SelectL(dc);
             SaveDC(dc);
             OffsetClipRgn(dc, 3, 1);
             SaveDC(dc);
             IntersectClipRect(dc, 0, 0, 6, 4);
         },
         [](HDC dc) { RestoreDC(dc, 1); }, [](HDC dc) { SelectL(dc); }},
        {"restore no clip",
         [](HDC dc) {
             // Saves the state before a clip is selected, so the restore has to bring back the
             // absence of a clip rather than another region.
             SaveDC(dc);
             SelectL(dc);
         },
         [](HDC dc) { RestoreDC(dc, -1); }, [](HDC) {}},
    };
    for (const Case& c : cases) {
        Canvas drawn(30, 12), fresh(30, 12);
        c.before(drawn.dc);
        // This first fill makes the DC build its clip. Without it there would be no earlier result
        // that the change could fail to replace.
        FillAll(drawn.dc);
        // Wipes the first fill, so that the comparison sees only what the second one drew.
        drawn.Clear(RGB(255, 255, 255));
        c.change(drawn.dc);
        FillAll(drawn.dc);
        c.direct(fresh.dc);
        FillAll(fresh.dc);
        EXPECT_EQ(drawn.Picture(), fresh.Picture()) << c.name;
        RECT a, b;
        // Compares the kind of clip and fills both boxes for the next check.
        EXPECT_EQ(GetClipBox(drawn.dc, &a), GetClipBox(fresh.dc, &b)) << c.name;
        EXPECT_TRUE(a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom)
            << c.name;
    }
}

TEST(Regions, GetClipRgnAnswersZeroAndLeavesTheRegionWithoutAClip) {
    Canvas c(10, 10);
    HRGN probe = CreateRectRgn(1, 2, 3, 4);
    EXPECT_EQ(GetClipRgn(c.dc, probe), 0);
    RECT box;
    GetRgnBox(probe, &box);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.bottom, 4);
    HRGN clip = CreateRectRgn(2, 2, 6, 6);
    EXPECT_EQ(SelectClipRgn(c.dc, clip), SIMPLEREGION);
    EXPECT_EQ(GetClipRgn(c.dc, probe), 1);
    EXPECT_TRUE(EqualRgn(probe, clip));
    // The hole lies strictly inside the 2 to 6 square, so the clip becomes a ring while its
    // bounding box stays the same.
    EXPECT_EQ(ExcludeClipRect(c.dc, 3, 3, 4, 4), COMPLEXREGION);
    EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.right, 6);
    EXPECT_EQ(SelectClipRgn(c.dc, nullptr), SIMPLEREGION);
    EXPECT_EQ(GetClipRgn(c.dc, probe), 0);
    // The rectangle itself isn't empty, but it lies wholly outside the 10 by 10 surface, and the
    // answer describes what remains visible.
    EXPECT_EQ(IntersectClipRect(c.dc, 20, 20, 30, 30), NULLREGION);
    DeleteObject(probe);
    DeleteObject(clip);
}

TEST(Regions, EllipticRegionMatchesTheEllipseFill) {
    Canvas c(16, 12);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    Ellipse(c.dc, 1, 1, 14, 10);
    HRGN rgn = CreateEllipticRgn(1, 1, 14, 10);
    // Covers the whole canvas rather than just the ellipse's box, so stray pixels outside the
    // shape fail as well.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(PtInRegion(rgn, x, y) != 0, c.At(x, y) == RGB(0, 0, 0)) << x << "," << y;
    DeleteObject(rgn);
}

TEST(MapModes, IsotropicShrinksTheViewportExtent) {
    Canvas c(10, 10);
    SetMapMode(c.dc, MM_ISOTROPIC);
    // In the isotropic mode the window extent has to be set before the viewport extent, since the
    // viewport is adjusted against it.
    SetWindowExtEx(c.dc, 100, 100, nullptr);
    SetViewportExtEx(c.dc, 400, -200, nullptr);
    SIZE v;
    GetViewportExtEx(c.dc, &v);
    // The request scales x by 400 / 100 = 4 and y by 200 / 100 = 2. The smaller factor wins, so x
    // shrinks to 200, while y keeps its size and its negative sign.
    EXPECT_EQ(v.cx, 200);
    EXPECT_EQ(v.cy, -200);
    SetMapMode(c.dc, MM_ANISOTROPIC);
    SetViewportExtEx(c.dc, 400, -200, nullptr);
    GetViewportExtEx(c.dc, &v);
    // The anisotropic mode lets the axes scale independently, so the same request stands
    // unchanged.
    EXPECT_EQ(v.cx, 400);
}

TEST(MapModes, ConversionRoundsToNearestWithHalvesAwayFromZero) {
    Canvas c(10, 10);
    SetMapMode(c.dc, MM_ANISOTROPIC);
    SetWindowExtEx(c.dc, 2, 2, nullptr);
    SetViewportExtEx(c.dc, 1, 1, nullptr);
    // Every odd coordinate halves to a tie: 1 to 0.5, 3 to 1.5, 5 to 2.5. Expecting 3 for 2.5
    // rules out rounding to even, and expecting -1 for -0.5 rules out rounding halves upwards.
    POINT pts[4] = {{1, -1}, {3, -3}, {2, 5}, {-5, 0}};
    LPtoDP(c.dc, pts, 4);
    EXPECT_EQ(pts[0].x, 1);
    EXPECT_EQ(pts[0].y, -1);
    EXPECT_EQ(pts[1].x, 2);
    EXPECT_EQ(pts[1].y, -2);
    EXPECT_EQ(pts[2].y, 3);
    EXPECT_EQ(pts[3].x, -3);
    // 64-bit products: no overflow for large extents.
    SetWindowExtEx(c.dc, 1, 1, nullptr);
    SetViewportExtEx(c.dc, 2000000000, 1, nullptr);
    POINT big{1, 0};
    LPtoDP(c.dc, &big, 1);
    EXPECT_EQ(big.x, 2000000000);
    SetViewportExtEx(c.dc, 3, 1, nullptr);
    // Three device units make one logical unit, so 4 / 3 = 1.33 rounds down to 1.
    POINT back{4, 0};
    DPtoLP(c.dc, &back, 1);
    EXPECT_EQ(back.x, 1);
    back = POINT{-5, 0}; // -5/3 = -1.67
    DPtoLP(c.dc, &back, 1);
    EXPECT_EQ(back.x, -2);
}

TEST(MapModes, MetricModesFlipYAndScaleByResolution) {
    Canvas c(100, 100);
    SetMapMode(c.dc, MM_LOENGLISH);
    POINT p{100, -50}; // one inch right, half an inch down
    LPtoDP(c.dc, &p, 1);
    // A logical unit is a hundredth of an inch, so 100 units at 96 pixels per inch give 96.
    // Logical y grows upwards, so -50 becomes 48 pixels down.
    EXPECT_EQ(p.x, 96);
    EXPECT_EQ(p.y, 48);
    // Drawing follows the mapping.
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    // The bottom is negative because y points up. Ten units are 9.6 pixels, rounded to 10, so
    // pixel 9 is the last one filled and pixel 10 stays white.
    RECT r{0, 0, 10, -10};
    FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.At(9, 9), RGB(0, 0, 0));
    EXPECT_EQ(c.At(10, 10), RGB(255, 255, 255));
}

} // namespace
