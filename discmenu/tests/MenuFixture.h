// A menu window in memory with the test font, its starts and boxes recorded.
#pragma once

#include "DiscMenu.h"
#include "EventScript.h"
#include "ResourceData.h"

#include <platform/base/LastError.h>
#include <platform/base/Sound.h>
#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Input.h>
#include <platform/ui/Metrics.h>
#include <platform/ui/Responder.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace discmenu::testing {

// Gives a test one menu window whose outward effects are recorded instead of carried out: starts
// go to starts_, message boxes to the responder's record and sounds to the sound layer's record. A
// test first sets options_, startError_, viewer_ or the screen, then calls Open(), which creates
// the window and pumps its messages. Move, Click and Key take client points or a key, inject the
// input and pump again, so the result can be checked as soon as they return. PictureColour reads
// the expected colour from the bitmap's bytes, apart from any drawing, for comparison with Pixel.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::UseTestFontForAllFaces(true);
        // The sound device and the responder are shared by the whole process, so the previous ones
        // are kept for TearDown to put back.
        previousSound_ = plat::SetSoundDevice({});
        plat::ClearRecordedSounds();
        plat::ResetInputState();
        RegisterMenuResources();
        ASSERT_TRUE(RegisterMenuClass());
        responder_ = std::make_shared<plat::ScriptResponder>(plat::ScriptResponder::Unscripted::Default);
        previousResponder_ = plat::SetResponder(responder_);
        options_.folder = "/media/disc/";
        // A start is recorded before startError_ is looked at, so a failing one shows in starts_
        // too. The hook reads the member when it is called, so a test may set it after SetUp.
        options_.hooks.start = [this](const std::vector<std::string>& argv, const std::string& folder) {
            starts_.push_back(Launch{argv, folder});
            if (startError_ == 0)
                return int64_t(4242);
            // The error is set right before the return, so that nothing in between can replace it.
            plat::SetLastError(startError_);
            return int64_t(-1);
        };
        options_.hooks.findProgram = [this](std::string_view name) -> std::optional<std::string> {
            if (!viewer_ || name != "xdg-open")
                return std::nullopt;
            return *viewer_;
        };
    }

    void TearDown() override {
        // Tests that click Exit or press Escape have already closed the window.
        if (hwnd_ && plat::IsWindow(hwnd_))
            plat::DestroyWindow(hwnd_);
        plat::MSG msg;
        // Messages left in the queue would otherwise reach the next test's window.
        while (plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        }
        UnregisterMenuClass();
        plat::SetResponder(previousResponder_);
        plat::SetSoundDevice(previousSound_);
        plat::SetScreenConfig(plat::ScreenConfig{});
        plat::SystemParametersInfo(plat::SPI_SETWORKAREA, 0, nullptr, 0);
        plat::UseTestFontForAllFaces(false);
        plat::ResetInputState();
    }

    // Returns null, without pumping, when the window cannot be made. hwnd_ holds the latest window
    // alone, so a test that opens several destroys the earlier ones itself.
    plat::HWND Open() {
        hwnd_ = CreateMenuWindow(options_);
        if (hwnd_)
            PumpMenu(hwnd_);
        return hwnd_;
    }

    // The index is not checked; it runs from 0 to kEntryCount - 1, top to bottom.
    const MenuEntry& Entry(int k) const { return MenuEntries(hwnd_)[k]; }
    static ::POINT Middle(const ::RECT& r) { return ::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    ::POINT LabelMiddle(int k) const { return Middle(Entry(k).rect); }
    ::POINT MarkerMiddle(int k) const {
        // The mean of the corners lies inside the triangle: x values 14, 14 and 22 give 16.
        const ::POINT* t = Entry(k).triangle;
        return ::POINT{(t[0].x + t[1].x + t[2].x) / 3, (t[0].y + t[1].y + t[2].y) / 3};
    }

    void Move(::POINT client) {
        ::POINT p = client;
        // Injected input is in screen coordinates, while the tests think in client ones.
        plat::ClientToScreen(hwnd_, &p);
        plat::InjectMouseMove(p);
        PumpMenu(hwnd_);
    }
    void Click(::POINT client) {
        ::POINT p = client;
        plat::ClientToScreen(hwnd_, &p);
        plat::InjectMouseMove(p);
        plat::InjectMouseButton(plat::VK_LBUTTON, true, p);
        plat::InjectMouseButton(plat::VK_LBUTTON, false, p);
        PumpMenu(hwnd_);
    }
    void Key(int vk) {
        plat::InjectKeyPress(vk);
        PumpMenu(hwnd_);
    }

    plat::COLORREF Pixel(::POINT client) const {
        plat::HDC dc = plat::GetDC(hwnd_);
        plat::COLORREF c = plat::GetPixel(dc, client.x, client.y);
        plat::ReleaseDC(hwnd_, dc);
        return c;
    }

    // Whether some pixel of the rectangle has the colour (a label's glyphs).
    bool AnyPixel(const ::RECT& r, plat::COLORREF colour) const {
        plat::HDC dc = plat::GetDC(hwnd_);
        bool found = false;
        // Both loops stop at the first match; the right and bottom edges are outside, as usual for
        // a RECT.
        for (int y = r.top; y < r.bottom && !found; ++y)
            for (int x = r.left; x < r.right && !found; ++x)
                found = plat::GetPixel(dc, x, y) == colour;
        plat::ReleaseDC(hwnd_, dc);
        return found;
    }

    // The pointers lead into the responder's record, so fetch them after the last input and do not
    // keep them past a change of responder.
    std::vector<const plat::Shown*> Boxes() const {
        std::vector<const plat::Shown*> boxes;
        for (const plat::Shown& s : responder_->Record())
            if (s.kind == plat::ShownKind::MessageBox)
                boxes.push_back(&s);
        return boxes;
    }

    static int PictureWidth() { return Header().biWidth; }
    static int PictureHeight() { return Header().biHeight; }
    // The picture's own colour at a point, read from its bytes.
    static plat::COLORREF PictureColour(int x, int y) {
        plat::BITMAPINFOHEADER h = Header();
        // A count of 0 in the header stands for the full 256 colours of an 8-bit bitmap.
        uint32_t colours = h.biClrUsed ? h.biClrUsed : 256;
        const unsigned char* table = data::kPicture + h.biSize;
        const unsigned char* bits = table + 4 * colours;
        // Rows are padded to a multiple of four bytes: a width of 501 takes 504.
        const int stride = (h.biWidth + 3) & ~3;
        // The rows are stored bottom first, so in a picture 300 high y = 0 is read from row 299.
        unsigned index = bits[size_t(h.biHeight - 1 - y) * size_t(stride) + size_t(x)];
        const unsigned char* q = table + 4 * index;
        // The table holds blue, green, red; a COLORREF has red in its lowest byte, so the order is
        // turned round.
        return plat::COLORREF(q[2]) | plat::COLORREF(q[1]) << 8 | plat::COLORREF(q[0]) << 16;
    }
    static plat::BITMAPINFOHEADER Header() {
        plat::BITMAPINFOHEADER h;
        // Copied out because a byte array need not be aligned for the header.
        std::memcpy(&h, data::kPicture, sizeof h);
        return h;
    }

    MenuOptions options_;
    plat::HWND hwnd_ = nullptr;
    std::vector<Launch> starts_;
    // Zero lets starts succeed; any other value is the error they fail with.
    plat::DWORD startError_ = 0;
    std::optional<std::string> viewer_ = std::string("/usr/bin/xdg-open");
    std::shared_ptr<plat::ScriptResponder> responder_;
    std::shared_ptr<plat::Responder> previousResponder_;
    plat::SoundDevice previousSound_;
};

} // namespace discmenu::testing
