/*
 * Tests the vector pattern editor, first as a bare object fed with hand-built records, then as a
 * live control on a modal dialog. The record helpers lay out polylines as the bytes SetPattern
 * reads, and results come back through Segments, HitTest and GetPattern. The dialog tests queue
 * clicks, moves, keys and calls before Run, whose modal loop plays them, so values seen midway are
 * captured in locals and mostly checked after the dialog closes. Canvas coordinates start 3 pixels
 * inside the window and snap to a grid of 5, which explains most of the numbers.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "DialogFixture.h"
#include <drawcore/drawcore.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxDlg.h>
#include <platform/ui/Window.h>
#include <widgetry/VectorEditCtrl.h>

namespace {

using namespace plat;
using hvc::CVectorEditCtrl;
using hvc::VectorSegment;
using widgetry_test::DialogTest;

// A vector record of polylines, each {kind, points...}.
std::vector<uint8_t> SegmentRecord(const std::vector<std::vector<int32_t>>& lines) {
    // Six header words come first, with the number of polylines in the last. The first word is the
    // record's length in bytes and can only be filled in once the lines are appended: two lines of
    // two points give 6 + 6 + 6 = 18 words, so 72 bytes.
    std::vector<int32_t> words{0, 0, 0, 250, 250, int32_t(lines.size())};
    for (const auto& l : lines) {
        words.push_back(l[0]);
        // The kind is not a coordinate, so {1, 0, 0, 10, 0} counts (5 - 1) / 2 = 2 points.
        words.push_back(int32_t((l.size() - 1) / 2));
        words.insert(words.end(), l.begin() + 1, l.end());
    }
    words[0] = int32_t(words.size() * 4);
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

hvc::PATITEM SegmentItem(const std::vector<uint8_t>& record) {
    // The cast reads the vector's own bytes, so the record must exist while the item is built. A
    // temporary record in the tests lives until the whole SetPattern statement ends.
    return hvc::PATITEM("v", *reinterpret_cast<const ImaVectorPattern*>(record.data()));
}

struct SnapCase {
    int x, y, snappedX, snappedY;
};

TEST(VectorEdit, PointsSnapToTheNearestGridPointInsideTheCanvas) {
    // Each coordinate loses the offset of 3, is rounded to a multiple of 5, is held within 0 to
    // 250 and gets the 3 back. So 6 becomes 3, then 5, then 8; 300 becomes 297, then 250, then
    // 253; and 0 becomes -3, which is held at 0 and gives 3.
    const SnapCase cases[] = {{4, 4, 3, 3}, {6, 6, 8, 8}, {300, 300, 253, 253}, {0, 7, 3, 8}, {5, 12, 3, 13}};
    CVectorEditCtrl ctrl;
    for (const SnapCase& c : cases) {
        const CPoint p = ctrl.SnapPoint(CPoint(c.x, c.y));
        EXPECT_EQ(p.x, c.snappedX) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.snappedY) << c.x << "," << c.y;
    }
}

class VectorPatternTest : public DialogTest {};

// Distances are measured from canvas (50, 5) and must be below 4. The line at y = 2 is 3 away and
// is hit, the one at y = 1 is 4 away and is not. Lines at y = 3 and y = 7 tie at 2, so the lower
// index wins, while y = 6 at distance 1 beats y = 3. The line ending at x = 47 is 3 away from its
// end point.
TEST_F(VectorPatternTest, HitsWithinFourUnitsAndPrefersTheEarlierSegment) {
    CVectorEditCtrl ctrl;
    // Window (53, 8) snaps to canvas (50, 5).
    const struct {
        const char* name;
        std::vector<std::vector<int32_t>> lines;
        // Index of the expected segment, or -1 when none is near enough.
        int hit;
    } cases[] = {
        {"ThreeUnitsSelects", {{1, 0, 2, 100, 2}}, 0},
        {"FourUnitsDoesNot", {{1, 0, 1, 100, 1}}, -1},
        {"TheEarlierOfTwoAtTheSameDistance", {{1, 0, 3, 100, 3}, {1, 0, 7, 100, 7}}, 0},
        {"TheNearerOfTwo", {{1, 0, 3, 100, 3}, {1, 0, 6, 100, 6}}, 1},
        {"BeyondTheEndCountsFromTheEnd", {{1, 0, 5, 47, 5}}, 0},
        {"APointSegment", {{1, 50, 9, 50, 9}}, -1},
    };
    for (const auto& c : cases) {
        // Loading a pattern replaces the previous segments, so the indices start at 0 again for
        // each case.
        ctrl.SetPattern(SegmentItem(SegmentRecord(c.lines)));
        EXPECT_EQ(ctrl.HitTest(CPoint(53, 8)), c.hit) << c.name;
    }
}

TEST_F(VectorPatternTest, GetPatternWritesTheRepeatCellAndOnePolylinePerSegment) {
    CVectorEditCtrl ctrl;
    ctrl.SetPattern(SegmentItem(SegmentRecord({{1, 0, 0, 10, 0}, {3, 5, 5, 5, 20}})));
    const hvc::PATITEM item = ctrl.GetPattern("Mine");
    ASSERT_EQ(item.GetType(), hvc::PAT_VECTOR);
    // Six header words and two polylines of six words each (kind, count, four coordinates) make 18
    // words, or 72 bytes.
    ASSERT_EQ(item.GetDataSize(), 72u);
    EXPECT_STREQ(item.GetNamePtr(), "Mine");
    EXPECT_GT(item.GetImaStyle(), 0) << "registered with drawcore";
    std::vector<int32_t> words(18);
    std::memcpy(words.data(), item.GetDataPtr(), 72);
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 6),
              (std::vector<int32_t>{72, 0, 0, 250, 250, 2}));
    EXPECT_EQ(std::vector<int32_t>(words.begin() + 6, words.end()),
              (std::vector<int32_t>{1, 2, 0, 0, 10, 0, 3, 2, 5, 5, 5, 20}))
        << "each segment keeps its kind";

    // A control without segments still yields an item of the vector type, but one with no data.
    CVectorEditCtrl empty;
    const hvc::PATITEM none = empty.GetPattern("Empty");
    EXPECT_EQ(none.GetType(), hvc::PAT_VECTOR);
    EXPECT_EQ(none.GetDataSize(), 0u);
}

TEST_F(VectorPatternTest, SetPatternSplitsPolylinesAndStaysInsideTheRecord) {
    CVectorEditCtrl ctrl;
    // A single point makes no segment, so the first polyline vanishes. The three points of the
    // second make two segments that share (10, 0) and both carry kind 7.
    ctrl.SetPattern(SegmentItem(SegmentRecord({{2, 9, 9}, {7, 0, 0, 10, 0, 10, 10}, {1, 5, 5, 6, 6}})));
    std::vector<VectorSegment> expected{{7, 0, 0, 10, 0}, {7, 10, 0, 10, 10}, {1, 5, 5, 6, 6}};
    // This has to stop the test on a mismatch, because the loop below indexes Segments by the
    // expected count.
    ASSERT_EQ(ctrl.Segments().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::memcmp(&ctrl.Segments()[i], &expected[i], sizeof(VectorSegment)), 0) << i;

    // A record whose length ends inside its second polyline.
    std::vector<uint8_t> cut = SegmentRecord({{1, 0, 0, 10, 10}, {1, 20, 20, 30, 30, 40, 40}});
    // The header takes 24 bytes, the first polyline 24, the second's kind and count 8, and two of
    // its three points 16. That is 72 of the 80 bytes present, so each polyline yields one
    // segment.
    const int32_t shorter = 24 + 24 + 8 + 16;
    std::memcpy(cut.data(), &shorter, 4);
    // The item is sized and filled by hand so that it holds all 80 bytes while the record's length
    // word says 72.
    hvc::PATITEM item("cut", hvc::PAT_VECTOR, unsigned(cut.size()));
    std::memcpy(item.GetDataPtr(), cut.data(), cut.size());
    ctrl.SetPattern(item);
    EXPECT_EQ(ctrl.Segments().size(), 2u) << "the points past the record's length are not read";

    // Items that are not vectors with data change nothing.
    ctrl.SetPattern(hvc::PATITEM("solid", -2, 0));
    ctrl.SetPattern(hvc::PATITEM("empty", hvc::PAT_VECTOR, 0));
    EXPECT_EQ(ctrl.Segments().size(), 2u);
}

// ---- the control on a dialog ----

constexpr int kCanvasId = 200;

// The canvas is the first tab stop, which is where a dialog puts the initial focus when
// OnInitDialog returns TRUE. Its 10 by 10 size is replaced in OnInitDialog.
const DialogControl kCanvasControls[] = {
    {hvc::kVectorEditClass, "", kCanvasId, WS_TABSTOP, 0, 0, 10, 10},
    {"BUTTON", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 10, 10},
    {"BUTTON", "Cancel", IDCANCEL, WS_TABSTOP, 20, 0, 10, 10},
};
const DialogResource kCanvasDialog{kDialogResourceSignature,
                                   WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                                   0,
                                   0,
                                   300,
                                   300,
                                   "Canvas",
                                   nullptr,
                                   0,
                                   kCanvasControls,
                                   std::size(kCanvasControls)};

// Modal host for the canvas that logs its notification codes, and the coordinates of its position
// notices, in order of arrival.
class CCanvasDialog : public CDialog {
public:
    CVectorEditCtrl canvas;
    // OnInitDialog applies this once, so a test that wants another size must set it before Run.
    CSize size{260, 260};
    std::vector<UINT> codes;
    std::vector<CPoint> positions;

    INT_PTR Run() {
        // The template bytes are a local of Run and so outlast DoModal, which blocks until the
        // dialog ends.
        const std::vector<uint8_t> bytes = widgetry_test::TestTemplate(kCanvasDialog);
        InitModalIndirect(bytes.data(), bytes.size());
        return DoModal();
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kCanvasId, canvas); }
    BOOL OnInitDialog() override {
        // The base call runs DoDataExchange, which binds canvas to its window. Before it,
        // MoveWindow and InitView would have no window to work on.
        CDialog::OnInitDialog();
        canvas.MoveWindow(0, 30, size.cx, size.cy);
        canvas.InitView();
        return TRUE;
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->idFrom == kCanvasId) {
            codes.push_back(hdr->code);
            if (hdr->code == hvc::VEN_POSITION) {
                // The position notice begins with the common header, so lParam can be read as the
                // larger structure once the code is known.
                auto* p = reinterpret_cast<hvc::NMVECTORPOSITION*>(lParam);
                positions.emplace_back(p->x, p->y);
            }
        }
        return CDialog::OnNotify(wParam, lParam, pResult);
    }
};

ResponderAction ClickAt(CCanvasDialog& dlg, int x, int y) {
    // The action runs later, inside Run. The dialog is therefore captured by reference and must
    // outlive the script, while x and y are copied because the parameters are gone by then.
    return respond::Call([&dlg, x, y](HWND) { InjectClientClick(dlg.canvas.m_hWnd, x, y); });
}

ResponderAction MoveTo(CCanvasDialog& dlg, int x, int y) {
    return respond::Call([&dlg, x, y](HWND) {
        POINT p{x, y};
        // The move is injected in screen coordinates. The conversion waits until the action runs,
        // since the window does not exist while the script is being built.
        ClientToScreen(dlg.canvas.m_hWnd, &p);
        InjectMouseMove(p);
    });
}

// Reads a pixel in client coordinates as it stands now, so a repaint that is still pending does
// not show in the result.
COLORREF PixelAt(HWND hwnd, int x, int y) {
    HDC dc = GetDC(hwnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

class VectorCanvasTest : public DialogTest {
protected:
    bool Same(const VectorSegment& s, VectorSegment t) { return std::memcmp(&s, &t, sizeof s) == 0; }
};

TEST_F(VectorCanvasTest, TwoClicksDrawASnappedSegmentAndTheMoveReportsCanvasUnits) {
    CCanvasDialog dlg;
    COLORREF onSegment = 0, onGrid = 0, background = 0;
    // The clicks at (4, 4) and (56, 2) snap to canvas (0, 0) and (55, 0), and the move to (103,
    // 53) reports (100, 50).
    script->Then({ClickAt(dlg, 4, 4), MoveTo(dlg, 103, 53), ClickAt(dlg, 56, 2), respond::Call([&](HWND) {
                      dlg.canvas.UpdateWindow();
                      // Less the offset of 3, the three samples are canvas (23, 0) on the segment,
                      // (10, 10) on a grid point and (12, 12) between grid points.
                      onSegment = PixelAt(dlg.canvas.m_hWnd, 26, 3);
                      onGrid = PixelAt(dlg.canvas.m_hWnd, 13, 13);
                      background = PixelAt(dlg.canvas.m_hWnd, 15, 15);
                  }),
                  respond::Click(IDOK)});
    EXPECT_EQ(dlg.Run(), IDOK);
    // The canvas is a member of dlg, so its segments can still be read after the window is gone.
    ASSERT_EQ(dlg.canvas.Segments().size(), 1u);
    EXPECT_TRUE(Same(dlg.canvas.Segments()[0], {1, 0, 0, 55, 0}));
    EXPECT_NE(std::find(dlg.positions.begin(), dlg.positions.end(), CPoint(100, 50)), dlg.positions.end());
    EXPECT_EQ(onSegment, RGB(0, 0, 255));
    EXPECT_EQ(onGrid, RGB(192, 192, 192));
    EXPECT_EQ(background, RGB(255, 255, 255));
    EXPECT_NE(std::count(dlg.codes.begin(), dlg.codes.end(), hvc::VEN_CHANGED), 0);
    EXPECT_TRUE(dlg.canvas.CanUndo());
}

TEST_F(VectorCanvasTest, EscapeEndsTheLineFirstAndTheDialogSecond) {
    CCanvasDialog dlg;
    COLORREF during = 0, after = 0;
    bool openAfterFirst = false;
    // The line starts at canvas (100, 100) and is pulled to (200, 100). The sample at window x =
    // 150 is canvas x = 147, which is no grid column, so only the rubber band can colour it.
    script->Then({ClickAt(dlg, 103, 103), MoveTo(dlg, 203, 103),
                  respond::Call([&](HWND) { during = PixelAt(dlg.canvas.m_hWnd, 150, 103); }),
                  respond::Key("Esc"), respond::Call([&](HWND d) {
                      // Read between the two keys, this tells whether the first Escape left the
                      // dialog open.
                      openAfterFirst = IsWindowVisible(d) != 0;
                      dlg.canvas.UpdateWindow();
                      after = PixelAt(dlg.canvas.m_hWnd, 150, 103);
                  }),
                  respond::Key("Esc")});
    EXPECT_EQ(dlg.Run(), IDCANCEL);
    EXPECT_TRUE(openAfterFirst);
    EXPECT_NE(during, RGB(255, 255, 255)) << "the rubber band is shown while drawing";
    EXPECT_EQ(after, RGB(255, 255, 255)) << "and gone after Escape";
    EXPECT_TRUE(dlg.canvas.Segments().empty());
    EXPECT_EQ(dlg.canvas.GetMode(), CVectorEditCtrl::kIdle);
}

TEST_F(VectorCanvasTest, FiveChangesUndoAndTheSixthUndoDoesNothing) {
    CCanvasDialog dlg;
    std::vector<ResponderAction> actions;
    // Each pass draws one line from canvas x = 5 to 55, with the rows 10 apart, so six passes make
    // six separate changes.
    for (int i = 0; i < 6; ++i) {
        actions.push_back(ClickAt(dlg, 8, 8 + 10 * i));
        actions.push_back(ClickAt(dlg, 58, 8 + 10 * i));
    }
    size_t afterFive = 0, afterSix = 0;
    actions.push_back(respond::Call([&](HWND) {
        for (int i = 0; i < 5; ++i)
            dlg.canvas.Undo();
        afterFive = dlg.canvas.Segments().size();
        // One segment is left, yet nothing can be undone: the history reaches back five changes,
        // and the sixth Undo must leave the count at 1.
        EXPECT_FALSE(dlg.canvas.CanUndo());
        dlg.canvas.Undo();
        afterSix = dlg.canvas.Segments().size();
    }));
    actions.push_back(respond::Click(IDOK));
    script->Then(actions);
    EXPECT_EQ(dlg.Run(), IDOK);
    EXPECT_EQ(afterFive, 1u);
    EXPECT_EQ(afterSix, 1u);
}

TEST_F(VectorCanvasTest, SelectModePicksTheSegmentAndDeletingItCanBeUndone) {
    CCanvasDialog dlg;
    // Neither an index nor -1, so the check also fails if the action never ran. The counts below
    // start at 9 for the same reason.
    int selected = -2;
    COLORREF drawnAs = 0;
    size_t afterDelete = 9, afterUndo = 9, afterDoubleClick = 9;
    // The segments lie at canvas y = 5 and y = 55. The later click at (60, 60) snaps to (55, 55),
    // which is on the second one, index 1.
    script->Then({ClickAt(dlg, 8, 8), ClickAt(dlg, 108, 8), ClickAt(dlg, 8, 58), ClickAt(dlg, 108, 58),
                  respond::Call([&](HWND) { dlg.canvas.SetMode(CVectorEditCtrl::kSelect); }),
                  ClickAt(dlg, 60, 60), respond::Call([&](HWND) {
                      selected = dlg.canvas.GetSelection();
                      dlg.canvas.UpdateWindow();
                      drawnAs = PixelAt(dlg.canvas.m_hWnd, 50, 58);
                      dlg.canvas.DeleteSelected();
                      afterDelete = dlg.canvas.Segments().size();
                      // Undo brings the deleted segment back, so the double click below starts
                      // from two segments.
                      dlg.canvas.Undo();
                      afterUndo = dlg.canvas.Segments().size();
                  }),
                  respond::Call([&](HWND) {
                      RECT r;
                      GetClientRect(dlg.canvas.m_hWnd, &r);
                      // This snaps to canvas (55, 5), on the first segment.
                      POINT p{60, 10};
                      ClientToScreen(dlg.canvas.m_hWnd, &p);
                      // Two clicks at the same point with nothing between them arrive as a double
                      // click.
                      InjectClick(VK_LBUTTON, p);
                      InjectClick(VK_LBUTTON, p);
                  }),
                  respond::Call([&](HWND) { afterDoubleClick = dlg.canvas.Segments().size(); }),
                  respond::Click(IDOK)});
    EXPECT_EQ(dlg.Run(), IDOK);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(drawnAs, RGB(255, 0, 0));
    EXPECT_EQ(afterDelete, 1u);
    EXPECT_EQ(afterUndo, 2u);
    EXPECT_EQ(afterDoubleClick, 1u) << "a double click removes the segment under it";
}

TEST_F(VectorCanvasTest, ASmallCanvasScrollsAndKeepsCanvasCoordinates) {
    CCanvasDialog dlg;
    dlg.size = CSize(100, 100);
    int lo = 0, hi = 0;
    CPoint reported;
    script->Then({respond::Call([&](HWND) {
                      // With 100 pixels for a canvas of 250 units the control has to scroll, so
                      // the upper limit must be above 0.
                      GetScrollRange(dlg.canvas.m_hWnd, SB_HORZ, &lo, &hi);
                      dlg.canvas.SendMessage(WM_HSCROLL, SB_PAGEDOWN, 0);
                      dlg.canvas.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
                  }),
                  MoveTo(dlg, 13, 13), respond::Call([&](HWND) {
                      // A failed ASSERT leaves only this lambda; the script goes on and still
                      // closes the dialog.
                      ASSERT_FALSE(dlg.positions.empty());
                      reported = dlg.positions.back();
                  }),
                  respond::Click(IDOK)});
    EXPECT_EQ(dlg.Run(), IDOK);
    EXPECT_EQ(lo, 0);
    EXPECT_GT(hi, 0);
    // Unscrolled, window (13, 13) would report 10. A larger multiple of 5 shows that the scroll
    // offset is added and the result still lies on the canvas grid.
    EXPECT_EQ(reported.x % 5, 0);
    EXPECT_GT(reported.x, 10) << "a page to the right";
    EXPECT_GT(reported.y, reported.x) << "the bottom is further than a page";
}

} // namespace
