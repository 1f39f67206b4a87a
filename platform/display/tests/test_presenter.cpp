/*
 * These tests run the presenter against a private Xvfb server and look at the result through a
 * second X connection, as another client or a window manager would. The suite starts the server
 * once and keeps its name in display_; each test then starts the presenter, opens the peer
 * connection and registers a window class. PaintedProc records selected messages in the running
 * test's list through g_seen. Input made by the peer reaches that list only while PumpFor runs, so
 * a test flushes its requests, pumps, and then checks. Without a usable Xvfb the fixture's tests
 * skip.
 */
#include <gtest/gtest.h>

#include <platform/base/Kernel.h>
#include <platform/base/Module.h>
#include <platform/base/Resource.h>
#include <platform/display/Display.h>
#include <platform/gdi/Device.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Ui.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

using namespace plat;

namespace {

constexpr const char* kClass = "HvPresentedWindow";

} // namespace

// From test_icons_made.cpp: a 16 x 16 icon, red on the left half and
// transparent on the right with a blue top left pixel, or a monochrome one,
// black on the left with a white top row and transparent on the right.
HICON MakeTestIcon(bool monochrome);
void DestroyTestIcon(HICON icon);

namespace {
// Points at the running test's seen_, because a window procedure is a free function and cannot
// reach the fixture. Null outside a test, which turns recording off.
std::vector<MSG>* g_seen = nullptr;

LRESULT PaintedProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (g_seen &&
        (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_SIZE || m == WM_CLOSE || m == WM_KEYDOWN))
        g_seen->push_back(MSG{h, m, wp, lp, 0, POINT{0, 0}});
    // Paints fixed content from uneven colours: with red at 200 and blue at 30, swapped channels
    // would show up in the pixel comparison.
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r;
        GetClientRect(h, &r);
        HBRUSH red = CreateSolidBrush(RGB(200, 30, 30));
        FillRect(dc, &r, red);
        DeleteObject(red);
        RECT inner{10, 10, 50, 30};
        FillRect(dc, &inner, GetSysColorBrush(COLOR_HIGHLIGHT));
        TextOut(dc, 12, 40, "Xvfb", 4);
        EndPaint(h, &ps);
        return 0;
    }
    // Recorded messages still come here. The close test relies on it: the default handling of
    // WM_CLOSE destroys the window.
    return DefWindowProc(h, m, wp, lp);
}

// An Xvfb of our own for the test process, on a display it picks itself.
class Presenter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* xvfb = "/usr/bin/Xvfb";
        if (access(xvfb, X_OK) != 0)
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        // The server picks a free display number and writes it to this descriptor, which the child
        // inherits because the spawn is given no file actions.
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {xvfb,         "-displayfd", fd.c_str(), "-screen", "0",
                              "800x600x24", "-nolisten",  "tcp",      nullptr};
        if (posix_spawn(&server_, xvfb, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            server_ = 0;
            return;
        }
        // With our copy of the write end closed, a server that dies early gives end of file
        // instead of a full wait; read then returns 0 and the name stays empty.
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        // Zeroed and read one byte short, so the text is terminated for atoi: "99\n" becomes
        // ":99".
        char buf[32] = {};
        std::string name;
        if (poll(&p, 1, 10000) == 1 && read(fds[0], buf, sizeof buf - 1) > 0)
            name = ":" + std::to_string(std::atoi(buf));
        close(fds[0]);
        // On a busy machine the server may take a while more before it
        // takes connections.
        for (int i = 0; !name.empty() && i < 500; ++i) {
            // Only a successful connection sets display_, so an empty name means skip. 500 tries
            // 20 ms apart allow about ten seconds.
            if (::Display* probe = XOpenDisplay(name.c_str())) {
                XCloseDisplay(probe);
                display_ = name;
                return;
            }
            usleep(20000);
        }
    }

    static void TearDownTestSuite() {
        // The check matters: kill with pid 0 would signal the whole process group of the test. The
        // wait afterwards reaps the child.
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }

    void SetUp() override {
        if (display_.empty())
            GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(StartPresenter(display_.c_str()));
        // A connection apart from the presenter's own, so what the tests read is what the server
        // holds.
        peer_ = XOpenDisplay(display_.c_str());
        ASSERT_NE(peer_, nullptr);
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = PaintedProc;
        wc.hInstance = PLAT_THIS_MODULE();
        wc.lpszClassName = kClass;
        RegisterClassEx(&wc);
        g_seen = &seen_;
    }

    // Also runs after a skipped or failed SetUp, hence the null checks. Recording stops first so
    // that destruction adds nothing to seen_, and the window goes before its class is
    // unregistered.
    void TearDown() override {
        g_seen = nullptr;
        if (window_)
            DestroyWindow(window_);
        StopPresenter();
        UnregisterClass(kClass, PLAT_THIS_MODULE());
        if (peer_)
            XCloseDisplay(peer_);
    }

    // Returns after 100 ms of pumping, which gives the X window time to appear and be painted
    // before the caller asks for it.
    HWND Show(DWORD style, int x, int y, int cx, int cy, HWND owner = nullptr) {
        HWND h = CreateWindowEx(0, kClass, "presented", style | WS_VISIBLE, x, y, cx, cy, owner, nullptr,
                                PLAT_THIS_MODULE(), nullptr);
        UpdateWindow(h);
        PumpFor(100);
        return h;
    }

    // Runs the queue and the display for `ms` real milliseconds, or until
    // `done` holds.
    void PumpFor(int ms, const std::function<bool()>& done = nullptr) {
        // Each round feeds display events in, drains the message queue, and only then tests
        // `done`, so the condition sees handled messages. Running out of time is not reported; the
        // caller has to check the outcome itself.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            PumpPresenter(10);
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            // Waits until the server has handled the peer's requests, so their effects can reach
            // the presenter in the next round. False keeps the peer's queued events.
            XSync(peer_, False);
            if (done && done())
                return;
        }
    }

    bool Saw(UINT message) const {
        for (const MSG& m : seen_)
            if (m.message == message)
                return true;
        return false;
    }

    // Static because one server serves the whole suite; 0 means none was started.
    static inline pid_t server_ = 0;
    static inline std::string display_;
    ::Display* peer_ = nullptr;
    HWND window_ = nullptr;
    std::vector<MSG> seen_;
};

TEST_F(Presenter, AShownWindowLooksOnTheDisplayAsItsHeadlessSurface) {
    window_ = Show(WS_POPUP | WS_BORDER, 30, 40, 120, 80);
    Window xw = PresentedWindow(window_);
    ASSERT_NE(xw, 0u);
    XImage* image = XGetImage(peer_, xw, 0, 0, 120, 80, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    SurfacePixels px;
    ASSERT_TRUE(GetWindowSurface(window_, px));
    // Counted rather than checked pixel by pixel, so a bad copy gives one failure with its extent.
    int differing = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            // Surface bytes lie blue, green, red: the fill RGB(200, 30, 30) is stored as 30, 30,
            // 200 and gives 0xC81E1E. The fourth byte is ignored, as is the top byte of the X
            // pixel.
            const uint8_t* p = px.bits + y * px.stride + x * 4;
            unsigned long want = (unsigned long)(p[2]) << 16 | (unsigned long)(p[1]) << 8 | p[0];
            if ((XGetPixel(image, x, y) & 0xFFFFFF) != want)
                ++differing;
        }
    XDestroyImage(image);
    EXPECT_EQ(differing, 0);
}

TEST_F(Presenter, SyntheticClicksComeBackAsButtonMessages) {
    window_ = Show(WS_POPUP, 100, 100, 80, 60);
    // Screen coordinates. The popup has no border and sits at (100, 100), so (120, 115) must
    // arrive as client position (20, 15).
    XTestFakeMotionEvent(peer_, DefaultScreen(peer_), 120, 115, 0);
    XTestFakeButtonEvent(peer_, 1, True, 0);
    XTestFakeButtonEvent(peer_, 1, False, 0);
    XFlush(peer_);
    // Waits for the release, the later of the two events, so the press has been recorded by then.
    PumpFor(3000, [&] { return Saw(WM_LBUTTONUP); });
    ASSERT_TRUE(Saw(WM_LBUTTONDOWN));
    for (const MSG& m : seen_)
        if (m.message == WM_LBUTTONDOWN) {
            EXPECT_EQ(GET_X_LPARAM(m.lParam), 20);
            EXPECT_EQ(GET_Y_LPARAM(m.lParam), 15);
        }
    EXPECT_TRUE(Saw(WM_LBUTTONUP));
}

TEST_F(Presenter, ResizeAndCloseComeBackAsSizeAndClose) {
    window_ = Show(WS_POPUP, 10, 10, 100, 50);
    Window xw = PresentedWindow(window_);
    XResizeWindow(peer_, xw, 160, 90);
    XFlush(peer_);
    PumpFor(3000, [&] { return Saw(WM_SIZE); });
    RECT r;
    GetClientRect(window_, &r);
    // The popup has no frame, so its client area equals the X window's new size.
    EXPECT_EQ(r.right, 160);
    EXPECT_EQ(r.bottom, 90);

    // The close request as a window manager sends it: a WM_PROTOCOLS client message, format 32,
    // whose first long is the WM_DELETE_WINDOW atom.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xw;
    e.xclient.message_type = XInternAtom(peer_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(peer_, "WM_DELETE_WINDOW", False));
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is the presenter.
    XSendEvent(peer_, xw, False, NoEventMask, &e);
    XFlush(peer_);
    PumpFor(3000, [&] { return !IsWindow(window_); });
    EXPECT_TRUE(Saw(WM_CLOSE));
    EXPECT_FALSE(IsWindow(window_));
    // Already destroyed by the close; cleared so that TearDown does not destroy it again.
    window_ = nullptr;
}

TEST_F(Presenter, OwnedPopupsAreOverrideRedirect) {
    window_ = Show(WS_OVERLAPPEDWINDOW, 0, 0, 200, 150);
    HWND popup = Show(WS_POPUP | WS_BORDER, 20, 20, 60, 40, window_);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(peer_, PresentedWindow(popup), &a));
    EXPECT_TRUE(a.override_redirect);
    ASSERT_TRUE(XGetWindowAttributes(peer_, PresentedWindow(window_), &a));
    EXPECT_FALSE(a.override_redirect);
}

// The window manager's icon comes from the window's class icon: its size,
// then ARGB rows from the top, opaque where the mask is clear (a colour icon
// and a monochrome one); a class without an icon sets none.
TEST_F(Presenter, AClassIconBecomesTheWindowsIcon) {
    const struct {
        const char* className;
        HICON icon;
        uint32_t topLeft, left, right;
    } cases[] = {
        {"HvIconColour", MakeTestIcon(false), 0xFF0000FF, 0xFFFF0000, 0},
        {"HvIconMono", MakeTestIcon(true), 0xFFFFFFFF, 0xFF000000, 0},
        {kClass, nullptr, 0, 0, 0},
    };
    const Atom property = XInternAtom(peer_, "_NET_WM_ICON", False);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        if (c.icon) {
            WNDCLASSEX wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = PaintedProc;
            wc.hInstance = PLAT_THIS_MODULE();
            wc.lpszClassName = c.className;
            wc.hIcon = c.icon;
            ASSERT_NE(RegisterClassEx(&wc), 0);
        }
        HWND h = CreateWindowEx(0, c.className, "icon", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 100, 80,
                                nullptr, nullptr, PLAT_THIS_MODULE(), nullptr);
        PumpFor(100);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // A property that does not exist is still Success, with no data and a count of 0, so the
        // case without an icon passes here and is told apart by its empty values.
        ASSERT_EQ(XGetWindowProperty(peer_, PresentedWindow(h), property, 0, 1 << 16, False, AnyPropertyType,
                                     &type, &format, &count, &after, &data),
                  Success);
        std::vector<unsigned long> values;
        if (data) {
            // Xlib returns format 32 items as C longs, 8 bytes each on 64-bit Linux, so reading
            // them as uint32_t would go wrong.
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            values.assign(longs, longs + count);
            XFree(data);
        }
        DestroyWindow(h);
        // Compares pointers, which works because the table holds kClass itself. That class belongs
        // to the fixture and is unregistered in TearDown.
        if (c.className != kClass)
            UnregisterClass(c.className, PLAT_THIS_MODULE());
        if (!c.icon) {
            EXPECT_TRUE(values.empty()) << "no icon, no property";
            continue;
        }
        DestroyTestIcon(c.icon);
        // Width, height, then 256 pixels: 258 values. Pixel (3, 8) is at 2 + 8 * 16 + 3 = 133.
        ASSERT_EQ(values.size(), 2u + 16 * 16);
        EXPECT_EQ(format, 32);
        EXPECT_EQ(values[0], 16u);
        EXPECT_EQ(values[1], 16u);
        const auto at = [&](int x, int y) { return uint32_t(values[2 + size_t(y) * 16 + size_t(x)]); };
        EXPECT_EQ(at(0, 0), c.topLeft);
        EXPECT_EQ(at(3, 8), c.left);
        EXPECT_EQ(at(12, 8), c.right);
        // Only the alpha is checked: in the monochrome icon this pixel has both its AND and XOR
        // bits set, so its colour is left open.
        EXPECT_EQ(at(12, 0) >> 24, 0u) << "transparent where the mask is set";
    }
}

TEST_F(Presenter, WindowsArePlacedOnTheDisplaysScreen) {
    // The server's screen, and its whole area for work (no desktop panels).
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.right - work.left, 800);
    EXPECT_EQ(work.bottom - work.top, 600);
    // Stopping must bring back the default screen size. TearDown stops the presenter a second
    // time.
    StopPresenter();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), ScreenConfig{}.width);
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.right, ScreenConfig{}.width);
}

// A monochrome cursor image of 8 x 8 pixels with its hot spot at (3, 4),
// cut to `size` bytes.
std::vector<uint8_t> CursorImage(size_t size) {
    std::vector<uint8_t> out;
    // Little-endian, low byte first, whatever the host's byte order.
    auto put16 = [&](unsigned v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    put16(0), put16(2), put16(1); // a cursor directory of one
    // The directory takes 6 bytes and this entry 16, so the image starts at offset 22. Its size is
    // a 40-byte header, 8 bytes of palette and two masks of 8 rows at 4 bytes each, 112 in all.
    out.insert(out.end(), {8, 8, 2, 0}), put16(3), put16(4), put32(40 + 8 + 64), put32(22);
    // The height is doubled because the XOR and AND masks are stacked in one bitmap.
    put32(40), put32(8), put32(16), put16(1), put16(1); // header: 8 x (2 x 8), 1 bit
    for (int k = 0; k < 6; ++k)
        put32(0);
    put32(0), put32(0x00FFFFFF); // black and white
    // Rows are padded to 4 bytes and the 8 pixels sit in the first, which put32 writes first. They
    // are stored bottom up, so rows 0 to 3 are the lower half.
    for (int row = 0; row < 8; ++row)
        put32(row < 4 ? 0xF0 : 0x0F); // XOR
    for (int row = 0; row < 8; ++row)
        put32(row % 2 ? 0x00 : 0xAA); // AND
    // A size beyond the full 134 bytes, such as size_t(-1), leaves the image whole.
    out.resize(std::min(size, out.size()));
    return out;
}

TEST_F(Presenter, CursorChangesReachTheDisplay) {
    window_ = Show(WS_POPUP, 10, 10, 60, 40);
    // Module cursors are made from their images, a damaged one falls back to
    // the arrow; none of it upsets the connection.
    static const std::vector<uint8_t> whole = CursorImage(size_t(-1)), cut = CursorImage(60);
    // The cut image's 60 bytes end inside the bitmap header, which spans bytes 22 to 62. The
    // entries hold bare pointers, and the static vectors keep the bytes alive.
    const ResourceEntry cursors[] = {
        {ResourceType::Cursor, 1, nullptr, whole.data(), whole.size()},
        {ResourceType::Cursor, 2, nullptr, cut.data(), cut.size()},
    };
    RegisterResources(PLAT_THIS_MODULE(), cursors, 2);
    for (HCURSOR c : {LoadCursor(nullptr, IDC_HAND), LoadCursor(PLAT_THIS_MODULE(), MAKEINTRESOURCE(1)),
                      LoadCursor(PLAT_THIS_MODULE(), MAKEINTRESOURCE(2)), LoadCursor(nullptr, IDC_ARROW),
                      HCURSOR(nullptr)}) {
        SetCursor(c);
        PumpFor(20);
    }
    UnregisterResources(PLAT_THIS_MODULE());
    XSync(peer_, False);
    EXPECT_TRUE(PresenterRunning());
    EXPECT_NE(PresentedWindow(window_), 0u);
}

TEST(PresenterWithoutDisplay, StartFailsAndNothingChanges) {
    // Uses no fixture, so it runs even where Xvfb is not installed.
    EXPECT_FALSE(StartPresenter(":987654"));
    EXPECT_FALSE(PresenterRunning());
}

} // namespace
