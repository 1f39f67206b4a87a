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
    TheHandler() = [](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT)
            return std::nullopt;
        std::string title = GetWindowTextString(h);
        PAINTSTRUCT ps;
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
    UpdateAllWindows();
    RECT seen{};
    Handle([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT)
            return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        seen = ps.rcPaint;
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
    RECT pending{0, 20, 10, 25};
    InvalidateRect(w, &pending, FALSE);

    HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
    RECT box;
    EXPECT_EQ(ScrollWindowEx(w, 0, 5, nullptr, nullptr, uncovered, &box, SW_INVALIDATE), SIMPLEREGION);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.bottom, 5);
    EXPECT_EQ(GetWindowPixel(w, 5, 12), kRed); // the band moved down by 5
    EXPECT_NE(GetWindowPixel(w, 5, 16), kRed);
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(w, update, FALSE);
    EXPECT_TRUE(PtInRegion(update, 5, 2));   // uncovered
    EXPECT_TRUE(PtInRegion(update, 5, 27));  // moved with the pixels
    EXPECT_FALSE(PtInRegion(update, 5, 21)); // no longer where it was
    DeleteObject(update);
    DeleteObject(uncovered);
}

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
    EXPECT_TRUE(std::filesystem::file_size(dir / "main.png") > 100);
    EXPECT_FALSE(SaveWindowAsPng(reinterpret_cast<HWND>(uintptr_t(0x7777)), (dir / "x.png").string(), error));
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
        UpdateWindow(below);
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
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 17);
}

} // namespace
