// The processors' mapping-mode object (the fixed modes' extents, the
// isotropic fit, which setters store in which mode, conversions both ways,
// the integer flag) and the point arrays.
#include <hvoframework/Mapping.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Tests the mapping object and the two point arrays purely through their public calls, comparing
// results with numbers worked out by hand. Two small readers fetch the extents as whole-number
// POINTs, so an object holding real extents is seen rounded; where the fraction matters, the tests
// use ScaleX and ScaleY instead. Each test builds its own objects, and the order of the setters
// within a test is part of what it checks.
POINT WindowExt(const HvoMapping& m) {
    POINT p{};
    EXPECT_TRUE(m.GetWindowExt(&p));
    return p;
}

POINT ViewportExt(const HvoMapping& m) {
    POINT p{};
    EXPECT_TRUE(m.GetViewportExt(&p));
    return p;
}

// One mode with the window and viewport extents it should leave in a new object.
struct ModeCase {
    int mode;
    POINT window, viewport;
};

// An output 200 x 100 mm of 4000 x 1000 device units.
const ModeCase kModes[] = {
    {HVO_MM_TEXT, {1, 1}, {1, 1}},
    {HVO_MM_LOMETRIC, {2000, 1000}, {4000, -1000}},
    {HVO_MM_HIMETRIC, {20000, 10000}, {4000, -1000}},
    {HVO_MM_LOENGLISH, {787, 394}, {4000, -1000}},
    {HVO_MM_HIENGLISH, {7874, 3937}, {4000, -1000}},
    {HVO_MM_TWIPS, {11339, 5669}, {4000, -1000}},
    // x had two device units per window unit, y one: x comes down to one.
    {HVO_MM_ISOTROPIC, {2000, 1000}, {2000, -1000}},
    // Anisotropic keeps what the object held.
    {HVO_MM_ANISOTROPIC, {1, 1}, {1, 1}},
};

// The expected windows are the output's size in the mode's unit: 200 mm is 7.874 inches, so 787
// hundredths or 11339 twips (11338.6). The viewport y is negative because logical y runs upwards
// in the metric, English and twips modes.
TEST(Mapping, EachModeSetsTheExtentsOfItsUnits) {
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.mode);
        // A new object per case, so the previous mode is always the text mode and the anisotropic
        // case finds the initial 1 by 1 extents.
        HvoMapping m(false);
        EXPECT_EQ(m.SetMapMode(c.mode, 200, 100, 4000, 1000), HVO_MM_TEXT);
        EXPECT_EQ(m.MapMode(), c.mode);
        EXPECT_EQ(WindowExt(m).x, c.window.x);
        EXPECT_EQ(WindowExt(m).y, c.window.y);
        EXPECT_EQ(ViewportExt(m).x, c.viewport.x);
        EXPECT_EQ(ViewportExt(m).y, c.viewport.y);
    }
}

TEST(Mapping, ExtentsAreStoredOnlyInTheScalableModes) {
    HvoMapping m(false);
    // The anisotropic mode takes no extent from the sizes, so four zeros are accepted here,
    // whereas a metric mode refuses them.
    m.SetMapMode(HVO_MM_ANISOTROPIC, 0, 0, 0, 0);
    POINT previous{};
    EXPECT_TRUE(m.SetWindowExt(300, 50, &previous));
    EXPECT_EQ(previous.x, 1);
    EXPECT_EQ(WindowExt(m).x, 300);

    EXPECT_EQ(m.SetMapMode(HVO_MM_LOMETRIC, 200, 100, 4000, 1000), HVO_MM_ANISOTROPIC);
    // In a fixed mode the call says true and hands back the pair in force, yet the 7 by 7 is not
    // stored.
    EXPECT_TRUE(m.SetWindowExt(7, 7, &previous));
    EXPECT_EQ(previous.x, 2000); // still handed back
    EXPECT_EQ(previous.y, 1000);
    EXPECT_EQ(WindowExt(m).x, 2000);
    EXPECT_TRUE(m.SetViewportExt(7, 7, &previous));
    EXPECT_EQ(ViewportExt(m).y, -1000);
}

// Window 1000 x 500 against viewport 32767 x -32767 gives scales of 32.767 and -65.534; the larger
// one is reduced, so the viewport height becomes -16383.5. The origin is not touched by this.
TEST(Mapping, TheIsotropicModeFitsAgainAtEveryExtent) {
    HvoMapping m(false);
    m.SetMapMode(HVO_MM_ISOTROPIC, 254, 254, 10000, 10000);
    m.SetWindowOrg(0, 0);
    m.SetWindowExt(1000, 500);
    m.SetViewportOrg(0, 32767);
    m.SetViewportExt(32767, -32767);
    // y had twice x's scale: it comes down, keeping its sign.
    EXPECT_DOUBLE_EQ(m.ScaleX(), 32.767);
    EXPECT_DOUBLE_EQ(m.ScaleY(), -32.767);
    const POINT logical[2] = {{0, 0}, {400, 100}};
    POINT vdc[2];
    m.LogToDev(logical, vdc, 2);
    EXPECT_EQ(vdc[0].x, 0);
    EXPECT_EQ(vdc[0].y, 32767);
    EXPECT_EQ(vdc[1].x, 13107); // 13106.8
    EXPECT_EQ(vdc[1].y, 29490); // 32767 - 3276.7
}

// The scales are 800 / 400 = 2 and 100 / -200 = -0.5, so the two axes differ in size and sign, and
// a mix-up of axes or origins would show.
TEST(Mapping, ConversionsGoBothWays) {
    for (bool integer : {false, true}) {
        SCOPED_TRACE(integer);
        HvoMapping m(integer);
        m.SetMapMode(HVO_MM_ANISOTROPIC, 0, 0, 0, 0);
        m.SetWindowOrg(-100, 50);
        m.SetWindowExt(400, -200);
        m.SetViewportOrg(10, 20);
        m.SetViewportExt(800, 100);
        const hvs::tagGPOINT logical[2] = {{-100, 50}, {1.25, -3}};
        hvs::tagGPOINT device[2], back[2];
        m.LogToDev(logical, device, 2);
        EXPECT_EQ(device[0].x, 10);
        EXPECT_EQ(device[0].y, 20);
        // 10 + 2 * 101.25 and 20 - 0.5 * -53
        EXPECT_EQ(device[1].x, integer ? 213 : 212.5);
        EXPECT_EQ(device[1].y, integer ? 47 : 46.5);
        m.DevToLog(device, back, 2);
        EXPECT_EQ(back[0].x, -100);
        EXPECT_EQ(back[0].y, 50);
        // With the flag set the round trip is not exact: device x 213 goes back to 1.5, which is
        // rounded to 2 instead of 1.25.
        if (!integer) {
            EXPECT_DOUBLE_EQ(back[1].x, 1.25);
            EXPECT_DOUBLE_EQ(back[1].y, -3);
        }
        // POINT results are whole with or without the flag, so the same numbers hold in both
        // passes of the loop.
        POINT p{1, -3};
        m.LogToDev(&p, &p, 1); // in place; 10 + 2 * 101, 20 - 0.5 * -53 = 46.5
        EXPECT_EQ(p.x, 212);
        EXPECT_EQ(p.y, 47);
        m.DevToLog(&p, &p, 1);
        EXPECT_EQ(p.x, 1);
        EXPECT_EQ(p.y, -4); // 50 - 2 * 27
    }
}

TEST(Mapping, TheIntegerFlagRoundsTheExtents) {
    HvoMapping whole(true), real(false);
    for (HvoMapping* m : {&whole, &real})
        m->SetMapMode(HVO_MM_LOENGLISH, 200, 100, 4000, 1000);
    // With the flag the window is 787 units wide, without it 787.4, which only the scale can show
    // because WindowExt rounds both to 787.
    EXPECT_DOUBLE_EQ(whole.ScaleX(), 4000.0 / 787);
    EXPECT_DOUBLE_EQ(real.ScaleX(), 4000.0 / (200 * 3.937007874015748));
}

TEST(Mapping, ImpossibleRequestsChangeNothing) {
    HvoMapping m(true);
    m.SetMapMode(HVO_MM_ANISOTROPIC, 0, 0, 0, 0);
    // Gives the object an extent other than the initial one, so that an unwanted reset would be
    // noticed at the end.
    m.SetWindowExt(300, 50);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(m.SetMapMode(0, 200, 100, 4000, 1000), 0);
    EXPECT_EQ(m.SetMapMode(9, 200, 100, 4000, 1000), 0);
    EXPECT_EQ(m.SetMapMode(HVO_MM_HIMETRIC, 0, 100, 4000, 1000), 0);
    EXPECT_EQ(m.SetMapMode(HVO_MM_TWIPS, 200, 100, nan, 1000), 0);
    EXPECT_EQ(m.SetMapMode(HVO_MM_LOMETRIC, 200, 100, 0.4, 1000), 0); // rounds to a zero extent
    EXPECT_EQ(m.MapMode(), HVO_MM_ANISOTROPIC);
    EXPECT_FALSE(m.SetWindowExt(0, 5));
    // One bad half refuses the pair: the valid 5 must not be stored either, which the later check
    // for 1 confirms.
    EXPECT_FALSE(m.SetViewportExt(5, INFINITY));
    EXPECT_EQ(WindowExt(m).x, 300);
    EXPECT_EQ(ViewportExt(m).x, 1);
    EXPECT_FALSE(m.GetWindowOrg(nullptr));
}

TEST(PointArrays, RoundHalfAwayAndSaturate) {
    const hvs::tagGRECT rects[2] = {{-2.5, 2.5, 0.49, -0.5}, {1e20, -1e20, NAN, 7}};
    HvoIntArray ints;
    ASSERT_TRUE(ints.FromRects(rects, 2));
    ASSERT_EQ(ints.Count(), 4u);
    const POINT want[4] = {{-3, 3}, {0, -1}, {INT32_MAX, INT32_MIN}, {0, 7}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ints.Points()[i].x, want[i].x) << i;
        EXPECT_EQ(ints.Points()[i].y, want[i].y) << i;
    }
    // Reuses the filled object: an empty request has to drop the earlier points, not merely
    // succeed.
    ASSERT_TRUE(ints.FromPoints(nullptr, 0));
    EXPECT_EQ(ints.Count(), 0u);
    EXPECT_EQ(ints.Points(), nullptr);

    HvoPointArray reals;
    ASSERT_TRUE(reals.FromPoints(want, 2));
    EXPECT_EQ(reals.Data()[0].x, -3.0);
    EXPECT_EQ(reals.Data()[1].y, -1.0);
    const hvs::tagGPOINT copied[1] = {{0.25, -0.75}};
    ASSERT_TRUE(reals.FromPoints(copied, 1));
    EXPECT_EQ(reals.Count(), 1u);
    EXPECT_EQ(reals.Data()[0].y, -0.75);
    // The typed array is needed even for a count of zero, as a bare nullptr would fit both
    // FromPoints overloads.
    ASSERT_TRUE(reals.FromPoints(copied, 0));
    EXPECT_EQ(reals.Data(), nullptr);
}

} // namespace
