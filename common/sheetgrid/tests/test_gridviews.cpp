// The views of a grid: ending the component with windows open, and held
// updates that repaint a burst of edits once.
#include <map>

#include "ViewFixture.h"

namespace viewtest {
namespace {

class GridViewsTest : public ViewTest {
protected:
    // Only frames that are still alive are destroyed, because a test may have closed them already
    // by ending the context. They go before the base class tears down, while the component they
    // belong to is still there.
    void TearDown() override {
        for (HWND f : frames)
            if (IsWindow(f))
                DestroyWindow(f);
        ViewTest::TearDown();
    }
    HWND NewFrame() {
        HWND f = CreateWindowEx(0, kWksFrameClass, "sheet", WS_OVERLAPPED | WS_VISIBLE | 0x003F, 0, 0, 400,
                                300, nullptr, nullptr, nullptr, nullptr);
        frames.push_back(f);
        Pump();
        return f;
    }
    static WksView* ViewOf(HWND f) { return WksView::FromFrame(f); }
    int Count(int code) const { return int(std::count(Heard().begin(), Heard().end(), code)); }
    std::vector<HWND> frames;
};

TEST_F(GridViewsTest, EndingTheContextDestroysEveryWindowBeforeItsGrid) {
    HWND a = NewFrame(), b = NewFrame(), c = NewFrame();
    // After this the three frames stand on two grids: a and b show one, c keeps its own. The three
    // destructions and two reports expected below follow from that.
    ASSERT_EQ(table.ShareGrid(a, b), 1) << "b shows a's grid";
    double one = 1;
    ASSERT_EQ(table.WriteCell(a, 0, 0, &one, 1), 1);
    HWND listed[4] = {};
    EXPECT_EQ(table.GridWindows(a, listed, 4), 2);
    EXPECT_EQ(std::vector<HWND>(listed, listed + 2), (std::vector<HWND>{a, b}));
    // With no buffer and a capacity of 0 the call just counts the windows.
    EXPECT_EQ(ViewOf(a)->grid->ViewWindows(nullptr, 0), 2);
    Heard().clear();
    caller.Errors().Clear();

    ASSERT_EQ(table.EndContext(handle), 1);
    for (HWND f : {a, b, c})
        EXPECT_FALSE(IsWindow(f));
    EXPECT_EQ(Count(132), 3) << "every frame went through its destruction";
    int notClosed = 0;
    for (const auto& call : caller.Errors().Calls())
        notClosed += call.messageId == 10101;
    EXPECT_EQ(notClosed, 2) << "one report per open grid";
    EXPECT_TRUE(WksTheContext().grids.empty());
}

// Paints of each draw window while the host switches redraw off, edits, and
// switches it on again.
TEST_F(GridViewsTest, ABurstOfEditsWithRedrawOffRepaintsOnceWhenRedrawComesBack) {
    HWND a = NewFrame(), b = NewFrame();
    ASSERT_EQ(table.ShareGrid(a, b), 1);
    WksGrid* grid = ViewOf(a)->grid;
    UpdateAllWindows();
    std::map<HWND, int> paints;
    HWND drawA = ViewOf(a)->drawWindow, drawB = ViewOf(b)->drawWindow;
    MessageObserver old = SetMessageObserver([&](const DeliveredMessage& m) {
        if (m.message == WM_PAINT && (m.hwnd == drawA || m.hwnd == drawB))
            ++paints[m.hwnd];
    });
    // Runs the waiting messages and then updates the windows, so that a paint an edit has caused
    // is counted before the next check.
    auto settle = [&] {
        Pump();
        UpdateAllWindows();
    };

    ASSERT_EQ(table.SetRedraw(a, 0), 1);
    EXPECT_FALSE(grid->UpdatesHeld()) << "b still draws";
    ASSERT_EQ(table.SetRedraw(b, 0), 1);
    EXPECT_TRUE(grid->UpdatesHeld());
    // Settling after each of the 40 writes gives every edit its own chance to paint; a single
    // settle at the end could hide repaints by merging them.
    for (int row = 0; row < 40; ++row) {
        double v = row;
        ASSERT_EQ(table.WriteCell(a, row, 1, &v, 1), 1);
        settle();
    }
    // A width of 0 hides column 0, so the first visible column should become 1. While updates are
    // held the grid still answers 0.
    ASSERT_EQ(table.SetColumnWidth(a, 0, 0), 1);
    settle();
    EXPECT_EQ(paints[drawA] + paints[drawB], 0);
    EXPECT_EQ(grid->firstVisibleColumn, 0) << "stale while held";

    // One view drawing again is enough to release the grid, though b stays off.
    ASSERT_EQ(table.SetRedraw(a, 1), 1);
    settle();
    EXPECT_EQ(paints[drawA], 1);
    EXPECT_EQ(paints[drawB], 0) << "b's redraw is still off";
    EXPECT_EQ(grid->firstVisibleColumn, 1) << "limits recomputed at the release";
    ASSERT_EQ(table.SetRedraw(b, 1), 1);
    settle();
    EXPECT_EQ(paints[drawB], 1) << "a view drawing again repaints whole";

    // Nothing arrives while held: nothing to repaint.
    ASSERT_EQ(table.SetRedraw(a, 0), 1);
    ASSERT_EQ(table.SetRedraw(b, 0), 1);
    ASSERT_EQ(table.SetRedraw(a, 1), 1);
    settle();
    // The counts are never reset, so 1 here means that no paint was added since the first release.
    EXPECT_EQ(paints[drawA], 1);
    // The observer holds references to paints, drawA and drawB, so the old one is put back before
    // they go out of scope.
    SetMessageObserver(old);
}

} // namespace
} // namespace viewtest
