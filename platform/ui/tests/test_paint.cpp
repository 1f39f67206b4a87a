/*
 * Checks painting by reading back window pixels and update regions. A handler draws on WM_PAINT,
 * UpdateAllWindows, UpdateWindow or Pump delivers the pending paints, and pixels are compared
 * after that. Scrolling is tested twice: once by hand with a few points, and once from a table of
 * cases in which a small model works out for each pixel what ScrollWindowEx must have done. The
 * remaining tests cover clipping against children and siblings and saving windows as PNG files.
 */
#include "UiTest.h"

#include <testkit/Fixtures.h>

using namespace plat;
using namespace uitest;
using testkit::MessageSpy;

namespace {

using Lines = std::vector<std::string>;

class Paint : public UiTest {};

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Fills the client area of windows titled "red" or "blue" on WM_PAINT.
void PaintByTitle() {
    // The handler captures nothing and picks the colour from the window's title, so one handler
    // serves parents, children and siblings alike.
    TheHandler() = [](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT)
            return std::nullopt;
        std::string title = GetWindowTextString(h);
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run for other titles as well, since they validate the window;
        // without them WM_PAINT would come back endlessly.
        HDC dc = BeginPaint(h, &ps);
        if (title == "red" || title == "blue") {
            HBRUSH b = CreateSolidBrush(title == "red" ? kRed : kBlue);
            RECT r;
            GetClientRect(h, &r);
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
        EndPaint(h, &ps);
        return 0;
    };
}

TEST_F(Paint, ParentsPaintBeforeChildrenAndClipChildrenKeepsThemWhole) {
    PaintByTitle();
    // Both passes build their own windows and destroy them at the end, so nothing of the first
    // shows in the second.
    for (bool clip : {false, true}) {
        SCOPED_TRACE(clip ? "WS_CLIPCHILDREN" : "no clipping");
        HWND main = Top("red", WS_POPUP | WS_VISIBLE | (clip ? WS_CLIPCHILDREN : 0), 0, 0, 100, 80);
        HWND child = Child(main, "blue", 1, 10, 10, 30, 20);
        MessageSpy spy;
        spy.Only({main, child});
        spy.Ignore(WM_NCPAINT);
        spy.Ignore(WM_ERASEBKGND);
        spy.Name(main, "main");
        spy.Name(child, "child");
        UpdateAllWindows();
        EXPECT_EQ(spy.Take(), (Lines{"main WM_PAINT", "child WM_PAINT"}));
        // The child covers x 10 to 39 and y 10 to 29: (5, 5) lies outside it and shows the parent,
        // (15, 15) lies inside it.
        EXPECT_EQ(GetWindowPixel(main, 5, 5), kRed);
        EXPECT_EQ(GetWindowPixel(main, 15, 15), kBlue);
        // The parent alone repaints: without WS_CLIPCHILDREN it paints over
        // the child, which is invalid again and repaints after it.
        InvalidateRect(main, nullptr, TRUE);
        Pump();
        EXPECT_EQ(spy.Take(), clip ? Lines{"main WM_PAINT"} : (Lines{"main WM_PAINT", "child WM_PAINT"}));
        EXPECT_EQ(GetWindowPixel(main, 15, 15), kBlue);
        DestroyWindow(main);
    }
}

TEST_F(Paint, BeginPaintClipsToTheUpdateRegion) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40);
    // Gets the first full paint over before the handler is set, so that seen records just the
    // partial update.
    UpdateAllWindows();
    RECT seen{};
    Handle([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT)
            return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        seen = ps.rcPaint;
        // Deliberately fills the whole window and not rcPaint: if (30, 8) stays unpainted below,
        // clipping kept it so, not the handler.
        RECT all{0, 0, 60, 40};
        HBRUSH b = CreateSolidBrush(kRed);
        FillRect(dc, &all, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    });
    RECT part{10, 5, 20, 15};
    InvalidateRect(w, &part, FALSE);
    Pump();
    EXPECT_EQ(seen.left, 10);
    EXPECT_EQ(seen.bottom, 15);
    EXPECT_EQ(GetWindowPixel(w, 12, 8), kRed);
    EXPECT_NE(GetWindowPixel(w, 30, 8), kRed);
    RECT r;
    // The paint has validated the window, so no update region is left.
    EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
}

TEST_F(Paint, ScrollWindowExMovesPixelsAndInvalidRegionsAndInvalidatesWhatItUncovers) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40);
    UpdateAllWindows();
    HDC dc = GetDC(w);
    RECT band{0, 0, 40, 10};
    HBRUSH b = CreateSolidBrush(kRed);
    FillRect(dc, &band, b);
    DeleteObject(b);
    ReleaseDC(w, dc);
    // An update region that is already waiting when the scroll comes: rows 20 to 24 must become
    // rows 25 to 29.
    RECT pending{0, 20, 10, 25};
    InvalidateRect(w, &pending, FALSE);

    HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
    RECT box;
    // Null rectangles mean the whole client area. A move down by 5 uncovers the top five rows, one
    // rectangle, hence SIMPLEREGION and a box from 0 to 5.
    EXPECT_EQ(ScrollWindowEx(w, 0, 5, nullptr, nullptr, uncovered, &box, SW_INVALIDATE), SIMPLEREGION);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.bottom, 5);
    EXPECT_EQ(GetWindowPixel(w, 5, 12), kRed); // the band moved down by 5
    // The band held rows 0 to 9 and now ends at row 14, so 12 is red and 16 is not.
    EXPECT_NE(GetWindowPixel(w, 5, 16), kRed);
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(w, update, FALSE);
    EXPECT_TRUE(PtInRegion(update, 5, 2));   // uncovered
    EXPECT_TRUE(PtInRegion(update, 5, 27));  // moved with the pixels
    EXPECT_FALSE(PtInRegion(update, 5, 21)); // no longer where it was
    DeleteObject(update);
    DeleteObject(uncovered);
}

// ScrollWindowEx on a 40 x 30 window whose every pixel has its own colour,
// checked pixel by pixel against what the move must do: a pixel the move
// covers takes the colour from (x - dx, y - dy) when both are seen; what the
// move uncovers, and what lands where it is seen from where it was not (a
// child left in place), is the returned region and, with SW_INVALIDATE, the
// window's update region; everything else keeps its colour.
struct ScrollCase {
    const char* name;
    int dx, dy;
    // An empty optional is passed on as a null pointer, which means no limit.
    std::optional<RECT> scroll, clip;
    UINT flags;
    bool child; // a child at kScrollChild, painted over by its parent
    int kind;   // the region type returned
};

constexpr int kScrollW = 40, kScrollH = 30;
// Right and bottom are exclusive, so the child is 10 wide and 8 high; the test creates it with
// those sizes.
constexpr RECT kScrollChild{8, 8, 18, 16};

COLORREF Unique(int x, int y) {
    // The factors keep each colour part within a byte, at most 39 * 6 = 234 and 29 * 8 = 232, so
    // no two pixels of the window share a colour.
    return RGB(x * 6, y * 8, 0x40);
}

bool Inside(const RECT& r, int x, int y) {
    // Right and bottom edges are outside, as in RECT and regions.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The kind follows from the shape uncovered. In the diagonal case scroll and clip meet in {5, 5,
// 30, 20}; moving by (3, -2) uncovers columns 5 to 7 and rows 18 and 19, an L and so
// COMPLEXREGION. With the child left in place the top three rows are uncovered, plus a strip below
// the child at rows 16 to 18, where the child's own area would have landed.
const ScrollCase kScrollCases[] = {
    {"UpBy3", 0, -3, {}, {}, SW_INVALIDATE, false, SIMPLEREGION},
    {"DownBy5", 0, 5, {}, {}, SW_INVALIDATE | SW_ERASE, false, SIMPLEREGION},
    {"LeftBy4", -4, 0, {}, {}, SW_INVALIDATE, false, SIMPLEREGION},
    {"RightBy7", 7, 0, {}, {}, SW_INVALIDATE, false, SIMPLEREGION},
    {"DiagonalInAScrollRectCutByTheClip", 3, -2, RECT{5, 5, 30, 25}, RECT{0, 0, 40, 20}, SW_INVALIDATE, false,
     COMPLEXREGION},
    {"ClipOnly", 5, 0, {}, RECT{10, 0, 30, 30}, SW_INVALIDATE, false, SIMPLEREGION},
    {"BelowTheHeadingsWithoutInvalidating", 0, 4, RECT{0, 10, 40, 30}, RECT{0, 10, 40, 30}, 0, false,
     SIMPLEREGION},
    {"PastTheWholeArea", 0, 40, {}, {}, SW_INVALIDATE, false, SIMPLEREGION},
    {"NotAtAll", 0, 0, {}, {}, SW_INVALIDATE, false, NULLREGION},
    {"ChildLeftInPlace", 0, 3, {}, {}, SW_INVALIDATE, true, COMPLEXREGION},
    {"ChildScrolledAlong", -4, 2, {}, {}, SW_INVALIDATE | SW_SCROLLCHILDREN, true, COMPLEXREGION},
};

class ScrollWindowExCases : public UiTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollWindowExCases, MovesTheCoveredPixelsAndReturnsWhatItUncovers) {
    const ScrollCase& c = GetParam();
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, kScrollW, kScrollH);
    HWND child = c.child ? Child(w, "c", 1, kScrollChild.left, kScrollChild.top, 10, 8) : nullptr;
    // Pending paints must be done first, or a later one would wipe out the colours set next.
    UpdateAllWindows();
    HDC dc = GetDC(w);
    // The window lacks WS_CLIPCHILDREN, so its DC draws over the child as well and the pixels
    // there get their unique colour too.
    for (int y = 0; y < kScrollH; ++y)
        for (int x = 0; x < kScrollW; ++x)
            SetPixelV(dc, x, y, Unique(x, y));
    ReleaseDC(w, dc);

    HRGN returned = CreateRectRgn(0, 0, 0, 0);
    // Starts at -1 so that a box left unwritten is noticed; where nothing is uncovered, zeros are
    // expected.
    RECT box{-1, -1, -1, -1};
    EXPECT_EQ(ScrollWindowEx(w, c.dx, c.dy, c.scroll ? &*c.scroll : nullptr, c.clip ? &*c.clip : nullptr,
                             returned, &box, c.flags),
              c.kind);

    const RECT all{0, 0, kScrollW, kScrollH};
    // True for pixels that may take part in the move at all: inside the window, the scroll
    // rectangle and the clip.
    auto source = [&](int x, int y) {
        return Inside(all, x, y) && (!c.scroll || Inside(*c.scroll, x, y)) &&
               (!c.clip || Inside(*c.clip, x, y));
    };
    // A child that stays put hides the pixels beneath it; with SW_SCROLLCHILDREN it moves along
    // and counts as part of the picture.
    auto seen = [&](int x, int y) {
        return !c.child || (c.flags & SW_SCROLLCHILDREN) || !Inside(kScrollChild, x, y);
    };
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(w, update, FALSE);
    RECT expectBox{0, 0, 0, 0};
    bool any = false;
    for (int y = 0; y < kScrollH; ++y)
        for (int x = 0; x < kScrollW; ++x) {
            // Works back from a pixel to where its colour came from. Moving down by 5, (0, 7)
            // comes from (0, 2) and takes its colour, while (0, 3) would come from (0, -2),
            // outside, and is uncovered.
            int fx = x - c.dx, fy = y - c.dy;
            bool moved = source(x, y) && source(fx, fy);
            bool landed = moved && seen(x, y) && seen(fx, fy);
            // Pixels under a fixed child are not uncovered by having a hidden source. With the
            // child in place and dy 3, (10, 17) comes from (10, 14) under the child and is
            // uncovered; (10, 12) is itself under the child and keeps its colour.
            bool uncovered = source(x, y) && (!moved || (seen(x, y) && !seen(fx, fy)));
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            EXPECT_EQ(GetWindowPixel(w, x, y), landed ? Unique(fx, fy) : Unique(x, y));
            EXPECT_EQ(PtInRegion(returned, x, y) != FALSE, uncovered);
            EXPECT_EQ(PtInRegion(update, x, y) != FALSE, uncovered && (c.flags & SW_INVALIDATE));
            if (uncovered) {
                // The first uncovered pixel starts the box; growing it from the zero rectangle
                // would pin left and top to 0. The + 1 makes right and bottom exclusive.
                expectBox = any ? RECT{std::min<LONG>(expectBox.left, x), std::min<LONG>(expectBox.top, y),
                                       std::max<LONG>(expectBox.right, x + 1),
                                       std::max<LONG>(expectBox.bottom, y + 1)}
                                : RECT{x, y, x + 1, y + 1};
                any = true;
            }
        }
    EXPECT_EQ(box.left, expectBox.left);
    EXPECT_EQ(box.top, expectBox.top);
    EXPECT_EQ(box.right, expectBox.right);
    EXPECT_EQ(box.bottom, expectBox.bottom);
    if (child) {
        RECT cr{};
        GetWindowRect(child, &cr);
        bool along = (c.flags & SW_SCROLLCHILDREN) != 0;
        EXPECT_EQ(cr.left, kScrollChild.left + (along ? c.dx : 0));
        EXPECT_EQ(cr.top, kScrollChild.top + (along ? c.dy : 0));
    }
    // SW_ERASE asks for the background of the invalid part.
    bool erased = false;
    // Set after the scroll and before the update, so the erase it hears belongs to the region the
    // scroll left invalid.
    Handle([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h == w && m == WM_ERASEBKGND)
            erased = true;
        return std::nullopt;
    });
    UpdateAllWindows();
    // A scroll that uncovers nothing has nothing to erase, hence the test of any.
    EXPECT_EQ(erased, any && (c.flags & SW_INVALIDATE) && (c.flags & SW_ERASE));
    DeleteObject(update);
    DeleteObject(returned);
    DestroyWindow(w);
}

INSTANTIATE_TEST_SUITE_P(Moves, ScrollWindowExCases, ::testing::ValuesIn(kScrollCases),
                         [](const ::testing::TestParamInfo<ScrollCase>& i) {
                             // Becomes part of the test's name, where GoogleTest takes letters,
                             // digits and underscores; names in the table therefore have no
                             // spaces.
                             return std::string(i.param.name);
                         });

TEST_F(Paint, WindowsAreCapturedAsPng) {
    PaintByTitle();
    HWND main = Top("Capture", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE, 0, 0, 200, 120);
    HWND child = Child(main, "blue", 1, 20, 20, 60, 30);
    ASSERT_TRUE(child);
    UpdateAllWindows();
    testkit::TempDir dir;
    std::string error;
    ASSERT_TRUE(SaveWindowAsPng(main, (dir / "main.png").string(), error)) << error;
    ASSERT_TRUE(SaveWindowAsPng(child, (dir / "child.png").string(), error)) << error;
    // A rough lower bound that shows a picture was written without tying the test to an exact
    // size.
    EXPECT_TRUE(std::filesystem::file_size(dir / "main.png") > 100);
    EXPECT_FALSE(SaveWindowAsPng(reinterpret_cast<HWND>(uintptr_t(0x7777)), (dir / "x.png").string(), error));
    // Setting this variable to a directory keeps a copy of the picture for viewing. The result is
    // ignored, so it cannot fail the test.
    if (const char* keep = std::getenv("HV_UI_PICTURES"))
        SaveWindowAsPng(main, std::string(keep) + "/window.png", error);
}

TEST_F(Paint, ClipSiblingsKeepsAWindowOffTheSiblingAboveIt) {
    PaintByTitle();
    for (bool clip : {false, true}) {
        SCOPED_TRACE(clip ? "WS_CLIPSIBLINGS" : "no clipping");
        HWND main = Top("main", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 80);
        DWORD style = WS_CHILD | WS_VISIBLE | (clip ? WS_CLIPSIBLINGS : 0);
        HWND top = Child(main, "blue", 1, 10, 10, 40, 40, style);
        HWND below = Child(main, "red", 2, 30, 30, 40, 40, style); // later children lie below
        UpdateAllWindows();
        // Painting the lower one again shows through the upper one only
        // without WS_CLIPSIBLINGS.
        InvalidateRect(below, nullptr, TRUE);
        // Paints the lower window alone and at once. Pumping instead could repaint the upper one
        // too and hide the difference.
        UpdateWindow(below);
        // The siblings overlap from 30 to 49 both ways: (40, 40) belongs to both, (60, 60) to the
        // lower one alone.
        EXPECT_EQ(GetWindowPixel(main, 40, 40), clip ? kBlue : kRed);
        EXPECT_EQ(GetWindowPixel(main, 60, 60), kRed);
        (void)top;
        DestroyWindow(main);
    }
}

TEST_F(Paint, ScrollingChildrenMovesThemWithThePixels) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND c = Child(w, "c", 1, 10, 10, 20, 20);
    ScrollWindowEx(w, 5, 7, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE);
    RECT r;
    GetWindowRect(c, &r);
    // The parent sits at the screen origin without a border, so screen and client coordinates
    // agree: 10 + 5 = 15 and 10 + 7 = 17.
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 17);
}

} // namespace
