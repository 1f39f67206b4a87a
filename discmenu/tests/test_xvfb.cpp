// The program on a real display: an Xvfb of the tests' own, driven through
// XTest. Skipped where Xvfb is missing.
#ifdef DISCMENU_XVFB_TESTS

#include "DiscMenu.h"

#include <platform/base/Module.h>
#include <platform/imaging/Png.h>
#include <platform/ui/Window.h>

#include <testkit/Fixtures.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Handed whole to the X server, and to the menu only after SetUp has replaced three of its
// variables.
extern char** environ;

namespace fs = std::filesystem;

namespace discmenu {
namespace {

// Waits (at most half a minute) for a condition that the other side brings
// about in its own time.
bool Eventually(const std::function<bool()>& done) {
    // 3000 rounds of 10 ms make the half minute; the time done() itself takes comes on top. The
    // check comes before the sleep, so a condition that already holds costs no wait.
    for (int i = 0; i < 3000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    // posix_spawn wants writable char pointers, so the strings are copied. The pointers stay valid
    // only while these vectors are left unchanged, hence the two separate passes.
    std::vector<std::string> words = args;
    std::vector<char*> argv, envp;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = env;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // argv[0] must be a full path, as posix_spawn does not search PATH. A failure comes back as 0,
    // which is why callers test for a pid above 0.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return 0;
    return pid;
}

// The exit status once the process ends (in at most half a minute), else -1.
int Finished(pid_t pid) {
    int status = -1;
    // WNOHANG returns 0 while the child runs and its pid once it has ended. That also reaps it, so
    // a later waitpid on the same pid gives -1.
    bool ended = Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended)
        return -1;
    // A death by signal is reported as a shell does it: SIGTERM (15) gives 143, so a killed
    // program never passes for one that returned 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One X server serves the whole suite, while each test has its own connection, temporary folder
// and environment. The tests look at the menu from outside, as another X client, and steer it with
// faked input.
class OnXvfb : public ::testing::Test {
protected:
    // Each early return leaves display_ empty, and SetUp takes that as the sign to skip.
    static void SetUpTestSuite() {
        const char* xvfb = "/usr/bin/Xvfb";
        if (access(xvfb, X_OK) != 0)
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        // With -displayfd the server picks a free display number itself and writes it to this
        // descriptor, which the child inherits. No fixed number can then collide with a display
        // already in use.
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {xvfb,          "-displayfd", fd.c_str(), "-screen", "0",
                              "1024x768x24", "-nolisten",  "tcp",      nullptr};
        if (posix_spawn(&server_, xvfb, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            server_ = 0;
            return;
        }
        // The parent's copy of the write end has to go: if the server dies before it writes, the
        // read end then reports end of file at once instead of using up the ten seconds.
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        // Zeroed and read one byte short of its size, so atoi finds an end. A reply of "7" and a
        // newline gives the name ":7".
        char buf[32] = {};
        std::string name;
        if (poll(&p, 1, 10000) == 1 && read(fds[0], buf, sizeof buf - 1) > 0)
            name = ":" + std::to_string(std::atoi(buf));
        close(fds[0]);
        for (int i = 0; !name.empty() && i < 500; ++i) {
            if (::Display* probe = XOpenDisplay(name.c_str())) {
                XCloseDisplay(probe);
                // Set only after a connection has succeeded, so a name found here belongs to a
                // server that answers.
                display_ = name;
                return;
            }
            usleep(20000);
        }
    }

    static void TearDownTestSuite() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }

    void SetUp() override {
        if (display_.empty())
            GTEST_SKIP() << "no Xvfb";
        // A server that has just dropped a client may refuse the next one
        // for a moment.
        for (int tries = 0; !peer_ && tries < 250; ++tries) {
            // At 20 ms a try, 250 tries give the server about five seconds.
            peer_ = XOpenDisplay(display_.c_str());
            if (!peer_)
                usleep(20000);
        }
        ASSERT_NE(peer_, nullptr);
        // A disc with a setup, a viewer on PATH, and a runtime folder of the test's own.
        fs::create_directories(dir_ / "disc");
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "run");
        // Programs may refuse a runtime folder that others can enter, so it is open to its owner
        // alone.
        fs::permissions(dir_ / "run", fs::perms::owner_all);
        Recorder("bin/xdg-open", "viewer");
        Recorder("disc/SETUP", "setup");
        // The three variables are taken out before they are added anew, since with two entries of
        // one name it would be open which counts. strncmp gives non-zero for a mismatch, so an
        // entry stays only if it starts with none of the three.
        environment_.clear();
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) && std::strncmp(*e, "PATH=", 5) &&
                std::strncmp(*e, "XDG_RUNTIME_DIR=", 16))
                environment_.emplace_back(*e);
        environment_.push_back("DISPLAY=" + display_);
        // The test's bin comes first, so that its xdg-open is found before an installed one.
        environment_.push_back("PATH=" + (dir_ / "bin").string() + ":/usr/bin:/bin");
        environment_.push_back("XDG_RUNTIME_DIR=" + (dir_ / "run").string());
    }

    void TearDown() override {
        for (pid_t pid : started_)
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                // Reached only for a child that still runs; one that Finished has reaped gives -1
                // above and gets no signal.
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        if (peer_)
            XCloseDisplay(peer_);
    }

    // A program that writes its arguments, a line each, to dir/NAME.txt.
    void Recorder(const std::string& path, const std::string& name) {
        // The script writes to a .part file and renames it at the end, so a test that sees
        // NAME.txt finds it complete.
        fs::path out = dir_ / (name + ".txt");
        fs::path script =
            dir_.Write(path, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + out.string() +
                                 ".part\"\nmv \"" + out.string() + ".part\" \"" + out.string() + "\"\n");
        fs::permissions(script, fs::perms::owner_all);
    }

    pid_t StartMenu(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {DISCMENU_PROGRAM, "--folder", (dir_ / "disc").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_t pid = Spawn(args, environment_);
        if (pid > 0)
            started_.push_back(pid);
        // The pid has been noted for TearDown by now, so the program is ended even when an
        // assertion stops the test early.
        return pid;
    }

    // The top-level X windows titled as the menu.
    std::vector<Window> MenuWindows() {
        std::vector<Window> found;
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XSync(peer_, False);
        if (!XQueryTree(peer_, DefaultRootWindow(peer_), &root, &parent, &children, &count))
            return found;
        for (unsigned k = 0; k < count; ++k) {
            // XFetchName may leave this null for a window without a title. A name it does hand out
            // is freed whether or not it matches.
            char* name = nullptr;
            XWindowAttributes a{};
            if (XFetchName(peer_, children[k], &name) && name && std::strcmp(name, kWindowTitle) == 0 &&
                XGetWindowAttributes(peer_, children[k], &a) && a.map_state == IsViewable)
                found.push_back(children[k]);
            if (name)
                XFree(name);
        }
        if (children)
            XFree(children);
        return found;
    }

    // Whether `upper` lies above `lower` among the top-level windows.
    bool StackedAbove(Window upper, Window lower) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XSync(peer_, False);
        if (!XQueryTree(peer_, DefaultRootWindow(peer_), &root, &parent, &children, &count))
            return false;
        // A window that is not found keeps -1, and the answer is then false whatever the other's
        // place.
        int up = -1, low = -1;
        for (unsigned k = 0; k < count; ++k) { // bottom first
            if (children[k] == upper)
                up = int(k);
            if (children[k] == lower)
                low = int(k);
        }
        if (children)
            XFree(children);
        return up >= 0 && low >= 0 && up > low;
    }

    // Reads the window's pixels back as RGB bytes. The shifts fit the 24-bit screen the server is
    // started with: 0xFF8000 becomes 255, 128, 0. The result is an empty image if the server hands
    // out no picture.
    plat::RgbImage Grab(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(peer_, w, &a);
        plat::RgbImage out(a.width, a.height);
        XImage* image = XGetImage(peer_, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image)
            return plat::RgbImage();
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                uint8_t* q = out.At(x, y);
                q[0] = uint8_t(p >> 16);
                q[1] = uint8_t(p >> 8);
                q[2] = uint8_t(p);
            }
        XDestroyImage(image);
        return out;
    }

    static bool Same(const plat::RgbImage& a, const plat::RgbImage& b) {
        return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
    }

    // One pixel of pure red is enough. Only the right and bottom edges are clipped to the image,
    // so the rectangle must not start left of it or above it.
    static bool HasRed(const plat::RgbImage& image, const RECT& r) {
        for (int y = r.top; y < r.bottom && y < image.height; ++y)
            for (int x = r.left; x < r.right && x < image.width; ++x) {
                const uint8_t* q = image.At(x, y);
                if (q[0] == 255 && q[1] == 0 && q[2] == 0)
                    return true;
            }
        return false;
    }

    // Where an entry lies in the presented window (frame included): the same
    // layout made here, with the same fonts.
    RECT EntryInWindow(int entry) {
        RegisterMenuResources();
        EXPECT_TRUE(RegisterMenuClass());
        MenuOptions options;
        options.folder = (dir_ / "disc").string() + "/";
        plat::HWND hwnd = CreateMenuWindow(options);
        EXPECT_NE(hwnd, nullptr);
        RECT r = MenuEntries(hwnd)[entry].rect;
        // Widened by one text height, so that the search for red also covers the strip just left
        // of the entry.
        r.left -= MenuTextHeight(hwnd);
        RECT frame;
        plat::GetWindowRect(hwnd, &frame);
        ::POINT origin{0, 0};
        plat::ClientToScreen(hwnd, &origin);
        plat::DestroyWindow(hwnd);
        UnregisterMenuClass();
        // The client area's origin less the window's corner is the width of the frame. With the
        // window at (100, 100) and the origin at (104, 123), a client point (50, 10) lies at (54,
        // 33) in the window.
        const int dx = origin.x - frame.left, dy = origin.y - frame.top;
        return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    }

    void PointerTo(Window w, int x, int y) {
        Window child;
        int rx = 0, ry = 0;
        // XTest moves the pointer in screen coordinates. The given point is relative to the window
        // and may lie outside it, even at negative values.
        XTranslateCoordinates(peer_, w, DefaultRootWindow(peer_), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(peer_, DefaultScreen(peer_), rx, ry, 0);
        // Nothing here waits for a reply, so without the flush the motion could stay in this
        // client's buffer.
        XFlush(peer_);
    }

    void Close(Window w) {
        // The same message a window manager sends for its close button. The program is asked to
        // close, not killed, so its own exit status can be checked afterwards.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(peer_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(peer_, "WM_DELETE_WINDOW", False));
        XSendEvent(peer_, w, False, NoEventMask, &e);
        XFlush(peer_);
    }

    static inline pid_t server_ = 0;
    static inline std::string display_;
    ::Display* peer_ = nullptr;
    testkit::TempDir dir_;
    std::vector<std::string> environment_;
    std::vector<pid_t> started_;
};

TEST_F(OnXvfb, TheWindowShowsWhatItsCaptureHolds) {
    fs::path capture = dir_ / "menu.png";
    pid_t menu = StartMenu({"--capture", capture.string()});
    ASSERT_GT(menu, 0);
    ASSERT_TRUE(Eventually([&] { return MenuWindows().size() == 1 && fs::exists(capture); }));
    plat::RgbImage expected;
    std::string error;
    // The file can exist before it is fully written, so reading is tried again until the PNG
    // decodes.
    ASSERT_TRUE(Eventually([&] { return plat::ReadPng(capture.string(), expected, error); })) << error;
    Window w = MenuWindows()[0];
    EXPECT_TRUE(Eventually([&] { return Same(Grab(w), expected); }));
    // Centred on this screen.
    XWindowAttributes a{};
    XGetWindowAttributes(peer_, w, &a);
    // Twice the left edge plus the width equals the screen's width when centred. The 1 allows for
    // an odd remainder: width 301 sits at 361, and 722 + 301 is 1023.
    EXPECT_LE(std::abs(2 * a.x + a.width - 1024), 1);
    EXPECT_LE(std::abs(2 * a.y + a.height - 768), 1);

    Close(w);
    EXPECT_EQ(Finished(menu), 0);
}

TEST_F(OnXvfb, ThePointerTurnsReadMeRedAndAClickOpensIt) {
    pid_t menu = StartMenu();
    ASSERT_GT(menu, 0);
    ASSERT_TRUE(Eventually([&] { return MenuWindows().size() == 1; }));
    Window w = MenuWindows()[0];
    const RECT readMe = EntryInWindow(1);
    EXPECT_TRUE(Eventually([&] { return !Grab(w).pixels.empty(); }));
    // Nothing may be red before the pointer arrives, or the wait for red below would prove
    // nothing.
    EXPECT_FALSE(HasRed(Grab(w), readMe));

    PointerTo(w, (readMe.left + readMe.right) / 2, (readMe.top + readMe.bottom) / 2);
    EXPECT_TRUE(Eventually([&] { return HasRed(Grab(w), readMe); }));

    // The click lands where the pointer was last put, so the move above has to come first.
    XTestFakeButtonEvent(peer_, 1, True, 0);
    XTestFakeButtonEvent(peer_, 1, False, 0);
    XFlush(peer_);
    fs::path viewer = dir_ / "viewer.txt";
    ASSERT_TRUE(Eventually([&] { return fs::exists(viewer); }));
    EXPECT_EQ(testkit::ReadFile(viewer), (dir_ / "disc").string() + "/README.TXT\n");

    // Leaving the entry puts it back at rest.
    PointerTo(w, 400, 40);
    EXPECT_TRUE(Eventually([&] { return !HasRed(Grab(w), readMe); }));
    // So does leaving the window straight from it, left of its marker.
    PointerTo(w, (readMe.left + readMe.right) / 2, (readMe.top + readMe.bottom) / 2);
    EXPECT_TRUE(Eventually([&] { return HasRed(Grab(w), readMe); }));
    // 40 pixels outside the window, so the pointer jumps out without resting on another part of
    // the menu.
    PointerTo(w, -40, (readMe.top + readMe.bottom) / 2);
    EXPECT_TRUE(Eventually([&] { return !HasRed(Grab(w), readMe); }));
    Close(w);
    EXPECT_EQ(Finished(menu), 0);
}

TEST_F(OnXvfb, ASecondStartKeepsOneWindow) {
    pid_t first = StartMenu();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(Eventually([&] { return MenuWindows().size() == 1; }));
    // Another program's window covers the menu.
    Window cover = XCreateSimpleWindow(peer_, DefaultRootWindow(peer_), 0, 0, 1024, 768, 0, 0, 0);
    // The cover has the size of the screen, so it hides the menu wherever that stands.
    XMapRaised(peer_, cover);
    XSync(peer_, False);
    ASSERT_TRUE(Eventually([&] { return StackedAbove(cover, MenuWindows()[0]); }));

    pid_t second = StartMenu();
    ASSERT_GT(second, 0);
    // The second copy has to end by itself, and with success, not merely go without a window.
    EXPECT_EQ(Finished(second), 0);
    EXPECT_EQ(MenuWindows().size(), 1u);
    // The first copy came forward.
    EXPECT_TRUE(Eventually([&] { return StackedAbove(MenuWindows()[0], cover); }));
    XDestroyWindow(peer_, cover);
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0); // the first still runs
    Close(MenuWindows()[0]);
    EXPECT_EQ(Finished(first), 0);
}

} // namespace
} // namespace discmenu

#endif
