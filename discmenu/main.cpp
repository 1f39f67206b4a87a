// discmenu: the start menu of the distribution disc.
//
//   discmenu [--folder DIR] [--headless] [--input FILE] [--capture OUT.png]
//            [--script FILE] [--trace]
//
// With DISPLAY set (and no --headless) the menu shows on that display until
// it is closed; otherwise it lives in memory, runs the events of --input on
// the test clock and ends. Exit status: 0 closed (or handed over to the copy
// already running), 1 no window (or a capture that could not be written),
// 2 a usage error.
#include "DiscMenu.h"
#include "EventScript.h"
#include "SingleInstance.h"

#include <platform/base/Kernel.h>
#include <platform/base/Sound.h>
#include <platform/ui/Input.h>
#include <platform/ui/Responder.h>
#ifdef DISCMENU_WITH_DISPLAY
#include <platform/display/Display.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace plat;

constexpr int kClosed = 0;
constexpr int kNoWindow = 1;
constexpr int kUsage = 2;
// The later copy waits 3000 ms for its answer, so a poll every 200 ms leaves ample room. A much
// longer period would let that wait run out.
constexpr uintptr_t kRequestTimer = 1;
constexpr UINT kRequestPollMs = 200;

constexpr const char kUsageText[] =
    "usage: discmenu [--folder DIR] [--headless] [--input FILE] [--capture OUT.png]\n"
    "                [--script FILE] [--trace]\n"
    "  --folder DIR       the disc's folder (default: the program's own)\n"
    "  --headless         no display: run the --input events on the test clock and end\n"
    "  --input FILE       events, one a line: move X,Y | click X,Y | key Enter|Escape |\n"
    "                     wait MS | capture FILE; X,Y are pixels of the window as a\n"
    "                     capture pictures it, its frame and caption included\n"
    "  --capture OUT.png  the window (frame and caption included) as a picture, once the\n"
    "                     events have run\n"
    "  --script FILE      answers for the boxes shown (the responder's text form)\n"
    "  --trace            print the sounds, starts and boxes on stdout\n";

// An empty string means the option was not given; ParseOptions refuses empty values, so the two
// cannot be confused.
struct Options {
    std::string folder;
    bool headless = false;
    std::string input;
    std::string capture;
    std::string script;
    bool trace = false;
};

// Hands back the exit status, so that callers can report and leave in one return statement.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "discmenu: %s\n%s", problem.c_str(), kUsageText);
    return kUsage;
}

bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    // An empty file still succeeds: copying nothing sets the fail bit on `all`, not on `in`, and
    // the text comes out empty.
    return !in.bad();
}

// 0 when the options are good, else the exit status.
int ParseOptions(int argc, char** argv, Options& options) {
    // Ties each option that takes a value to the field it fills, so one loop below serves them
    // all. A new option of this sort needs a row here and a line in kUsageText.
    struct Valued {
        const char* name;
        std::string* value;
    } const valued[] = {{"--folder", &options.folder},
                        {"--input", &options.input},
                        {"--capture", &options.capture},
                        {"--script", &options.script}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--headless") {
            options.headless = true;
            continue;
        }
        if (arg == "--trace") {
            options.trace = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsageText, stdout);
            // Help must stop the program yet is no error. Zero would mean "go on", so -1 stands
            // for it and main turns it into kClosed.
            return -1;
        }
        bool known = false;
        for (const Valued& v : valued)
            if (arg == v.name) {
                // The next argument is taken as the value even when it looks like an option:
                // "--input --trace" names a file "--trace". The step past it keeps the outer loop
                // from reading it again, and an option given twice keeps its last value.
                if (i + 1 >= argc || argv[i + 1][0] == '\0')
                    return Usage(arg + " needs a value");
                *v.value = argv[++i];
                known = true;
            }
        if (!known)
            return Usage("unknown argument '" + arg + "'");
    }
    // Left empty when not given; main then asks OwnProgramFolder.
    if (!options.folder.empty()) {
        // The programs start in the disc's folder: their paths must not
        // depend on where this program was started.
        std::error_code ignored;
        options.folder = std::filesystem::absolute(options.folder, ignored).string();
        if (options.folder.back() != '/')
            options.folder += '/';
    }
    return 0;
}

// A timer callback gets no pointer of the caller's, so the instance reaches PollRequests through
// here. It points at a local of main, does not own it, and is set only while the message loop
// runs.
discmenu::SingleInstance* g_instance = nullptr;

// Runs on the window's timer, in the same thread as the menu. Several requests waiting at one tick
// bring the window forward once.
void PollRequests(HWND hwnd, UINT, uintptr_t, DWORD) {
    if (!g_instance || !g_instance->TakeRequests())
        return;
    // Bringing a minimized window to the foreground does not restore it, so that comes first.
    if (IsIconic(hwnd))
        ShowWindow(hwnd, SW_RESTORE);
    SetForegroundWindow(hwnd);
}

int RunMessageLoop(HWND hwnd) {
    MSG msg;
    int got;
    // GetMessage answers 0 for WM_QUIT and -1 for an error, which is why the test is "> 0" and not
    // just non-zero.
    while ((got = GetMessage(&msg, nullptr, 0, 0)) > 0)
        discmenu::DispatchMenuMessage(hwnd, msg);
    return got < 0 ? kNoWindow : kClosed;
}

} // namespace

// Reads all input first, then picks display or memory, claims the single instance, makes the
// window, runs the events, writes the capture and, on a display, stays in the message loop until
// the menu closes. The order matters: a usage error ends the program before a socket or window
// exists, and the clock is chosen before the window is made.
int main(int argc, char** argv) {
    Options options;
    if (int status = ParseOptions(argc, argv, options))
        return status < 0 ? kClosed : status;

    std::vector<discmenu::Event> events;
    if (!options.input.empty()) {
        std::string text, error;
        if (!ReadText(options.input, text))
            return Usage("cannot read the events '" + options.input + "': " + std::strerror(errno));
        if (!discmenu::ParseEvents(text, events, error))
            return Usage("events '" + options.input + "': " + error);
    }
    auto responder = std::make_shared<ScriptResponder>(ScriptResponder::Unscripted::Default);
    if (!options.script.empty()) {
        std::string text, error;
        if (!ReadText(options.script, text))
            return Usage("cannot read the script '" + options.script + "': " + std::strerror(errno));
        if (!responder->AddText(text, &error))
            return Usage("script '" + options.script + "': " + error);
    }
    // Needs a name: a temporary would be destroyed at the end of this line, while this one lasts
    // until main returns.
    ScopedResponder scoped(responder);

    // Stays false without display support, with --headless, with DISPLAY unset or empty, and when
    // the presenter fails to start. All of these take the in-memory path below.
    bool presenting = false;
#ifdef DISCMENU_WITH_DISPLAY
    if (!options.headless && std::getenv("DISPLAY") && *std::getenv("DISPLAY")) {
        presenting = StartPresenter();
        if (!presenting)
            std::fprintf(stderr, "discmenu: the display cannot be opened; the menu runs in memory\n");
    }
#endif
    // Declared at this level because its destructor closes the listener and removes the socket
    // file. Inside the block below, the name would be given up before the menu even showed.
    discmenu::SingleInstance instance;
    if (presenting) {
        std::string error;
        std::string folder = discmenu::SocketFolder(error);
        // The display's name is the key, so the same user can have one menu on each of two
        // displays. Failing to claim is no reason to stop: Alone only prints a warning.
        auto outcome = folder.empty() ? discmenu::SingleInstance::Outcome::Alone
                                      : instance.Claim(folder, std::getenv("DISPLAY"), error);
        if (outcome == discmenu::SingleInstance::Outcome::HandedOver)
            return kClosed;
        if (outcome == discmenu::SingleInstance::Outcome::Alone)
            std::fprintf(stderr, "discmenu: %s; a second copy will not find this one\n", error.c_str());
    } else {
        // In memory nothing is heard and time is the test clock's.
        SetSoundDevice({});
        // Starts the clock at 0; from here the wait events move it on through AdvanceTickCount.
        UseManualTickCount(0);
    }

    discmenu::MenuOptions menuOptions;
    menuOptions.folder = options.folder.empty() ? discmenu::OwnProgramFolder() : options.folder;
    if (options.trace)
        menuOptions.hooks.trace = [](const std::string& line) {
            std::fprintf(stdout, "%s\n", line.c_str());
            // Output to a pipe is buffered in blocks, so without the flush a reader would see
            // these lines late.
            std::fflush(stdout);
        };
    discmenu::RegisterMenuResources();
    if (!discmenu::RegisterMenuClass()) {
        std::fprintf(stderr, "discmenu: the window class cannot be registered\n");
        return kNoWindow;
    }
    HWND hwnd = discmenu::CreateMenuWindow(menuOptions);
    if (!hwnd) {
        std::fprintf(stderr, "discmenu: the menu window cannot be made\n");
        return kNoWindow;
    }

    // Left empty in memory, which tells RunEvents to advance the test clock. On a display, real
    // time has to pass.
    std::function<void(unsigned)> wait;
#ifdef DISCMENU_WITH_DISPLAY
    if (presenting)
        wait = [hwnd](unsigned ms) {
            // The steady clock is unaffected by changes to the system time. Messages are handled
            // throughout the wait, so the menu stays responsive, and the wait ends early when the
            // window goes.
            auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < end && discmenu::PumpMenu(hwnd))
                PumpPresenter(10);
        };
#endif
    std::string error;
    discmenu::PumpMenu(hwnd);
    if (!discmenu::RunEvents(hwnd, events, error, wait)) {
        std::fprintf(stderr, "discmenu: %s\n", error.c_str());
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
        return kNoWindow;
    }
    // The events may have closed the window; then no picture is written and the status stays
    // kClosed.
    if (!options.capture.empty() && IsWindow(hwnd)) {
        discmenu::PumpMenu(hwnd);
        if (!discmenu::CaptureWindow(hwnd, options.capture, error)) {
            std::fprintf(stderr, "discmenu: capture %s: %s\n", options.capture.c_str(), error.c_str());
            DestroyWindow(hwnd);
            return kNoWindow;
        }
    }

    int status = kClosed;
    // On a display the menu stays open for the user after the events have run.
    if (presenting && IsWindow(hwnd)) {
        g_instance = &instance;
        // Requests are first answered once this timer runs. A copy asking while events are still
        // playing waits in the listener's queue, and counts this one as present even if its wait
        // runs out.
        SetTimer(hwnd, kRequestTimer, kRequestPollMs, PollRequests);
        status = RunMessageLoop(hwnd);
        g_instance = nullptr;
    } else if (IsWindow(hwnd)) {
        // In memory there is no user to close the menu, so it is closed here.
        DestroyWindow(hwnd);
    }
#ifdef DISCMENU_WITH_DISPLAY
    if (presenting)
        StopPresenter();
#endif
    return status;
}
