// Presenting a 1920 x 1080 window on an X display beside the bare Xlib copy
// of the same pixels. Uses DISPLAY, or starts an Xvfb of its own.
#include <benchmark/benchmark.h>

#include <platform/base/Module.h>
#include <platform/display/Display.h>
#include <platform/gdi/Device.h>
#include <platform/ui/Ui.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Two benchmarks push the same 1920 x 1080 frame to one X server, and both report bytes per
// second. PresentWindow goes through the platform's window and presenter, BareXPutImage through
// plain Xlib on a connection of its own. Both take the display name from Display(), which settles
// it once, on first use. An empty name means no display could be had, and the benchmarks then skip
// with an error.
extern char** environ;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The display to use: DISPLAY, else an Xvfb started for the run.
std::string Display() {
    static std::string name = [] {
        if (const char* d = std::getenv("DISPLAY"))
            return std::string(d);
        // Xvfb inherits the write end and writes the display number it chose there. Reading "99"
        // from the pipe gives the name ":99".
        int fds[2];
        if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(fds) != 0)
            return std::string();
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                              "2000x1200x24",  "-nolisten",  "tcp",      nullptr};
        // Static, because the exit handler has no captures and still needs the process id.
        static pid_t server = 0;
        if (posix_spawn(&server, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            return std::string();
        std::atexit([] { kill(server, SIGTERM); });
        // With the parent's write end closed, a server that dies early ends the pipe, so the poll
        // wakes at once instead of waiting its full 10 seconds.
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char buf[32] = {};
        std::string out;
        if (poll(&p, 1, 10000) == 1 && read(fds[0], buf, sizeof buf - 1) > 0)
            out = ":" + std::to_string(std::atoi(buf));
        close(fds[0]);
        // The server may take a moment more before it takes connections.
        for (int i = 0; !out.empty() && i < 500; ++i) {
            // The function Display hides the Xlib type of that name in this namespace, hence the
            // leading colons. 500 tries 20 ms apart give the server about 10 seconds.
            if (::Display* probe = XOpenDisplay(out.c_str())) {
                XCloseDisplay(probe);
                return out;
            }
            usleep(20000);
        }
        return std::string();
    }();
    return name;
}

// One window for every run of the benchmark: the presenter stays open.
plat::HWND BenchWindow() {
    static plat::HWND w = [] {
        plat::HWND made = nullptr;
        if (Display().empty() || !plat::StartPresenter(Display().c_str()))
            return made;
        plat::ScreenConfig screen = plat::GetScreenConfig();
        // Matches the 2000 x 1200 screen Xvfb is started with, so the window fits on it whole.
        screen.width = 2000;
        screen.height = 1200;
        plat::SetScreenConfig(screen);
        plat::WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = plat::DefWindowProc;
        wc.hInstance = PLAT_THIS_MODULE();
        wc.hbrBackground = reinterpret_cast<plat::HBRUSH>(uintptr_t(plat::COLOR_WINDOW + 1));
        wc.lpszClassName = "HvBenchWindow";
        plat::RegisterClassEx(&wc);
        made = plat::CreateWindowEx(0, "HvBenchWindow", "bench", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0,
                                    kWidth, kHeight, nullptr, nullptr, PLAT_THIS_MODULE(), nullptr);
        // The first paint and its presentation happen here, outside the timed loop.
        plat::UpdateWindow(made);
        plat::PumpPresenter(0);
        return made;
    }();
    return w;
}

void PresentWindow(benchmark::State& state) {
    plat::HWND w = BenchWindow();
    if (!w) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        plat::HDC dc = plat::GetDC(w);
        plat::ReleaseDC(w, dc); // marks the window painted
        plat::PumpPresenter(0);
    }
    // Four bytes a pixel, 8294400 bytes a frame, counted alike in both benchmarks so their rates
    // compare.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(PresentWindow)->Unit(benchmark::kMillisecond);

void BareXPutImage(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count, so
    // connection and window are static and made once.
    static ::Display* d = Display().empty() ? nullptr : XOpenDisplay(Display().c_str());
    if (!d) {
        state.SkipWithError("no X display");
        return;
    }
    int s = DefaultScreen(d);
    static Window xw = [] {
        Window made = XCreateSimpleWindow(d, RootWindow(d, DefaultScreen(d)), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapWindow(d, made);
        XSync(d, False);
        return made;
    }();
    std::vector<char> pixels(size_t(kWidth) * kHeight * 4, char(0x7F));
    XImage* image =
        XCreateImage(d, DefaultVisual(d, s), 24, ZPixmap, 0, pixels.data(), kWidth, kHeight, 32, kWidth * 4);
    for (auto _ : state) {
        XPutImage(d, xw, DefaultGC(d, s), image, 0, 0, 0, 0, kWidth, kHeight);
        // XPutImage may only queue the request. Waiting for the server each time puts the copy
        // itself into the measurement.
        XSync(d, False);
    }
    // XDestroyImage would free the data pointer, but the vector owns those pixels, so it is
    // cleared first.
    image->data = nullptr;
    XDestroyImage(image);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BareXPutImage)->Unit(benchmark::kMillisecond);

} // namespace
