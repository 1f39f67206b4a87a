// Drawing into a window of the windowing layer through the screen processor:
// the window's DC, and a paint's DC.
#include "DrawcoreTest.h"

#include <platform/base/Module.h>
#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Ui.h>

using namespace drawcore_test;

namespace {

// Draws a solid rectangle through a graphics handle on a real window, then counts the pixels of
// its colour on the window's surface. The fixture registers a class and shows a window before each
// test, and removes both afterwards. Each test makes its handle a different way, draws the same
// rectangle, destroys the handle and only then counts, so the count sees finished output.
constexpr const char* kDrawClass = "HvDrawcoreWindow";

plat::LRESULT DrawProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

class DrawcoreWindow : public ::testing::Test {
protected:
    void SetUp() override {
        plat::WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DrawProc;
        wc.hInstance = PLAT_THIS_MODULE();
        wc.hbrBackground = static_cast<plat::HBRUSH>(plat::GetStockObject(plat::WHITE_BRUSH));
        wc.lpszClassName = kDrawClass;
        ASSERT_NE(plat::RegisterClassEx(&wc), 0);
        window = plat::CreateWindowEx(0, kDrawClass, "map", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 200, 100,
                                      nullptr, nullptr, PLAT_THIS_MODULE(), nullptr);
        ASSERT_NE(window, nullptr);
        plat::UpdateWindow(window);
    }
    void TearDown() override {
        plat::DestroyWindow(window);
        plat::UnregisterClass(kDrawClass, PLAT_THIS_MODULE());
    }
    int CountInWindow(uint32_t colour) {
        plat::HDC dc = plat::GetDC(window);
        std::vector<uint32_t> pixels;
        plat::SurfaceSize size;
        plat::ReadSurface(dc, pixels, size);
        plat::ReleaseDC(window, dc);
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
    }
    // The rectangle spans 110 - 10 = 100 by 60 - 10 = 50 pixels, which is the 5000 both tests
    // expect; an outline adding pixels of this colour would break the count.
    void SolidRectangle(GDCHANDLE h) {
        dc->SetFillColor(h, 0x0000FF);
        dc->SetFillStyle(h, 1);
        dc->SetLineStyle(h, 5);
        hvs::tagGRECT r{10, 10, 110, 60};
        EXPECT_EQ(dc->Rectangle(h, &r), 1);
    }

    // The host is declared before the Drawcore built from it, so it is constructed first and
    // destroyed last.
    Host host{StandardProcessors()};
    Drawcore dc{host};
    plat::HWND window = nullptr;
};

TEST_F(DrawcoreWindow, DrawsThroughTheWindowsDC) {
    GDCHANDLE h = dc->CreateWindowGDC(window, kScreen, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(dc->GetGDCType(h), 1);
    SolidRectangle(h);
    EXPECT_EQ(dc->DestroyGDC(h), 1);
    EXPECT_EQ(CountInWindow(0x0000FF), 5000);
}

TEST_F(DrawcoreWindow, DrawsThroughAPaint) {
    // A paint DC is clipped to the update region, so the whole window is invalidated first.
    plat::InvalidateRect(window, nullptr, plat::TRUE);
    plat::PAINTSTRUCT ps{};
    ASSERT_NE(plat::BeginPaint(window, &ps), nullptr);
    GDCHANDLE h = dc->CreateBeginPaintGDC(&ps, kScreen, 0);
    ASSERT_NE(h, nullptr);
    SolidRectangle(h);
    // The handle draws on the paint's DC, so it goes before EndPaint ends that DC's life.
    dc->DestroyGDC(h);
    plat::EndPaint(window, &ps);
    EXPECT_EQ(CountInWindow(0x0000FF), 5000);
}

} // namespace
