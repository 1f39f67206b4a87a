/*
 * Tests the scroll bars that belong to a window's frame, first through SetScrollInfo and
 * GetScrollInfo and then with injected mouse input. Range, page and position are set and read back
 * to check clamping and whether the bar stays. The mouse tests record WM_VSCROLL in a handler
 * while the pump runs, and the repeat of a held arrow is stepped with the simulated clock.
 */
#include "UiTest.h"

using namespace plat;
using namespace uitest;
using testkit::MessageSpy;

namespace {

using Lines = std::vector<std::string>;

class ScrollBars : public UiTest {};

TEST_F(ScrollBars, InfoIsClampedToTheRangeLessThePage) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 100, 100);
    // The last position is max - page + 1, so the final page ends on max: 99 - 10 + 1 = 90. The
    // page is cut to the length of the range, so 50 on 0 to 9 becomes 10 and leaves 0 as the one
    // position. With page 0 the limit is max itself.
    struct Case {
        const char* name;
        int min, max;
        UINT page;
        int pos;
        UINT wantPage;
        int wantPos;
    };
    const Case cases[] = {
        {"inside", 0, 99, 10, 50, 10, 50},
        {"past the end", 0, 99, 10, 95, 10, 90}, // max - page + 1
        {"before the start", 10, 99, 10, 3, 10, 10},
        {"page larger than range", 0, 9, 50, 5, 10, 0},
        {"no page", 0, 99, 0, 200, 0, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets range, page and position together, so none depends on the one before.
        // SIF_DISABLENOSCROLL keeps the bar when the page covers the range.
        SCROLLINFO si{
            sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, c.min, c.max, c.page, c.pos, 0};
        EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), c.wantPos);
        SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
        EXPECT_EQ(got.nPage, c.wantPage);
        EXPECT_EQ(got.nPos, c.wantPos);
    }
}

TEST_F(ScrollBars, MovingAWindowBarRepaintsOnlyTheFrame) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 100, 100);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    // Clears what creating the window and setting the range left invalid, so that the check below
    // sees the effect of the move alone.
    UpdateAllWindows();
    si.fMask = SIF_POS;
    si.nPos = 40;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));
}

TEST_F(ScrollBars, AWindowBarGoesWhenNotNeededUnlessAskedToStay) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 100, 100);
    RECT r;
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 100 - GetSystemMetrics(SM_CXVSCROLL));
    // The range 0 to 9 has ten units and the page is ten, so everything fits: the bar goes and the
    // client area gets its width back.
    SCROLLINFO fits{sizeof fits, SIF_RANGE | SIF_PAGE, 0, 9, 10, 0, 0};
    SetScrollInfo(w, SB_VERT, &fits, TRUE);
    EXPECT_FALSE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL);
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 100);
    // The same range and page with this flag bring the bar back although there is nothing to
    // scroll.
    fits.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(w, SB_VERT, &fits, TRUE);
    EXPECT_TRUE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL);
    SCROLLINFO scrolls{sizeof scrolls, SIF_RANGE | SIF_PAGE, 0, 99, 10, 0, 0};
    SetScrollInfo(w, SB_VERT, &scrolls, TRUE);
    EXPECT_TRUE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL);
    SCROLLINFO none{sizeof none, SIF_ALL, 0, 0, 0, 0, 0};
    // The window has no horizontal bar, so there is nothing to report.
    EXPECT_FALSE(GetScrollInfo(w, SB_HORZ, &none));
}

// Dragging the thumb of a range wider than 16 bits: the messages carry the
// low 16 bits, GetScrollInfo the whole track position.
TEST_F(ScrollBars, ThumbTrackingKeepsTheWholePositionInScrollInfo) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 100, 217);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 1000000, 1, 0, 0};
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    std::vector<std::pair<int, int>> seen; // code, 16-bit position
    std::vector<int> tracks;
    // Records the message and the tracked position side by side, so the same index in seen and
    // tracks means the same message.
    Handle([&](HWND h, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_VSCROLL)
            return std::nullopt;
        seen.push_back({LOWORD(wp), int16_t(HIWORD(wp))});
        SCROLLINFO t{sizeof t, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(h, SB_VERT, &t);
        tracks.push_back(t.nTrackPos);
        return 0;
    });
    Pump();
    int x = 100 - GetSystemMetrics(SM_CXVSCROLL) / 2;
    int arrow = GetSystemMetrics(SM_CXVSCROLL);
    InjectMouseButton(VK_LBUTTON, true, POINT{x, arrow + 2}); // on the thumb at the top
    // With 17-pixel arrows the track is 217 - 34 = 183 high, less the thumb. Moving 91 is about
    // half of it, so the position lands near 500000, well beyond 16 bits.
    InjectMouseMove(POINT{x, arrow + 2 + 91}); // past half the free track (217 - 2 * 17 - thumb)
    InjectMouseButton(VK_LBUTTON, false, POINT{x, arrow + 2 + 91});
    Pump();
    // Guards the indexing from the end below.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front().first, SB_THUMBTRACK);
    EXPECT_EQ(seen[seen.size() - 2].first, SB_THUMBPOSITION);
    EXPECT_EQ(seen.back().first, SB_ENDSCROLL);
    // The last entry is SB_ENDSCROLL, so the one before it holds the position at which the thumb
    // was let go.
    int whole = tracks[tracks.size() - 2];
    EXPECT_GT(whole, 0xFFFF);
    EXPECT_EQ(seen[seen.size() - 2].second, int16_t(whole & 0xFFFF));
}

TEST_F(ScrollBars, HeldArrowRepeatsOnTheClock) {
    ASSERT_TRUE(Top("w", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 100, 100));
    int lines = 0;
    Handle([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_VSCROLL && LOWORD(wp) == SB_LINEDOWN)
            ++lines;
        return std::nullopt;
    });
    Pump();
    int x = 100 - GetSystemMetrics(SM_CXVSCROLL) / 2;
    // Row 95 of a 100-pixel window lies on the down arrow at the bottom. The press itself scrolls
    // one line at once.
    InjectMouseButton(VK_LBUTTON, true, POINT{x, 95});
    Pump();
    EXPECT_EQ(lines, 1);
    // One tick short of the first delay must do nothing; the next tick brings the second line.
    // After that each shorter step of kScrollRepeatInterval adds one, 2 + 3 = 5.
    AdvanceTickCount(kScrollFirstDelay - 1);
    Pump();
    EXPECT_EQ(lines, 1);
    AdvanceTickCount(1);
    Pump();
    EXPECT_EQ(lines, 2);
    for (int i = 0; i < 3; ++i) {
        AdvanceTickCount(kScrollRepeatInterval);
        Pump();
    }
    EXPECT_EQ(lines, 5);
    InjectMouseButton(VK_LBUTTON, false, POINT{x, 95});
    Pump();
    // Long enough for many repeats, so an unchanged count shows that the release ended them.
    AdvanceTickCount(1000);
    Pump();
    EXPECT_EQ(lines, 5);
}

} // namespace
