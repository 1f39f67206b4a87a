#include "HostCallback.h"

#include "CommandLine.h"

#include <meshcore/Callback.h>
#include <platform/base/Files.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <unistd.h>
#include <vector>

namespace hvhost {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
// The signal that asked to cancel: SIGINT, or SIGTERM or SIGHUP, which end the
// program with 128 + their number once the operation has stopped.
volatile std::sig_atomic_t g_signal = 0;
int g_errors = 0;

// The first Ctrl-C asks the operation to stop. A second one, before the
// operation answered, ends the program as the signal would, after removing
// the temporaries of unfinished outputs.
void OnInterrupt(int signal) {
    if (!g_interrupted) {
        g_interrupted = 1;
        g_signal = signal;
        return;
    }
    plat::RemovePendingTemporaries();
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

// For the tests of cancelling: HVHOST_TEST_INTERRUPT=[TEXT:]N,... sends
// the program SIGINT, as Ctrl-C would, at the Nth progress poll, or at the
// Nth poll of the progress reports whose caption holds TEXT (the file name
// in a caption of writing, say). An entry given twice sends it twice.
// HVHOST_TEST_SIGNAL=TERM or HUP sends that signal instead.
class InterruptHook {
public:
    void Load() {
        entries_.clear();
        captions_.clear();
        signal_ = SIGINT;
        if (const char* name = std::getenv("HVHOST_TEST_SIGNAL"))
            signal_ = std::strcmp(name, "TERM") == 0  ? SIGTERM
                      : std::strcmp(name, "HUP") == 0 ? SIGHUP
                                                      : SIGINT;
        if (const char* list = std::getenv("HVHOST_TEST_INTERRUPT"))
            for (const std::string& item : SplitList(list)) {
                const size_t colon = item.rfind(':');
                Entry entry{colon == std::string::npos ? "" : item.substr(0, colon), 0, 0};
                if (ParseInt(item.substr(colon == std::string::npos ? 0 : colon + 1), entry.at) &&
                    entry.at > 0)
                    entries_.push_back(entry);
            }
    }
    void Caption(unsigned handle, const char* caption) {
        if (!entries_.empty())
            captions_[handle] = caption ? caption : "";
    }
    void Poll(unsigned handle) {
        for (Entry& entry : entries_)
            if (captions_[handle].find(entry.text) != std::string::npos && ++entry.polls == entry.at)
                raise(signal_);
    }

private:
    struct Entry {
        std::string text;
        int at, polls;
    };
    std::vector<Entry> entries_;
    std::map<unsigned, std::string> captions_;
    int signal_ = SIGINT;
};

InterruptHook g_hook;

// The open progress reports by handle; the bar shows the newest.
struct Report {
    std::string caption;
    int percent = -1;
};

class ProgressBar {
public:
    static constexpr int kBarWidth = 30;

    unsigned Begin(const char* caption) {
        unsigned handle = nextHandle_++;
        reports_[handle].caption = caption ? caption : "";
        Draw(handle);
        return handle;
    }
    void Caption(unsigned handle, const char* caption) {
        auto it = reports_.find(handle);
        if (it == reports_.end())
            return;
        it->second.caption = caption ? caption : "";
        Draw(handle);
    }
    void Fraction(unsigned handle, double fraction) {
        auto it = reports_.find(handle);
        if (it == reports_.end())
            return;
        int percent = static_cast<int>(std::min(std::max(fraction, 0.0), 1.0) * 100);
        if (percent == it->second.percent)
            return;
        it->second.percent = percent;
        Draw(handle);
    }
    void End(unsigned handle) {
        reports_.erase(handle);
        if (reports_.empty())
            Erase();
        else
            Draw(reports_.rbegin()->first);
    }
    // Clears the bar's line so that other text can be printed.
    void Erase() {
        if (shown_) {
            std::fputs("\r\033[K", stderr);
            shown_ = false;
        }
    }

private:
    void Draw(unsigned handle) {
        if (!enabled_ || handle != reports_.rbegin()->first)
            return;
        const Report& r = reports_[handle];
        std::string line = "\r\033[K" + r.caption;
        if (r.percent >= 0) {
            int filled = r.percent * kBarWidth / 100;
            line += " [" + std::string(static_cast<size_t>(filled), '#') +
                    std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] " +
                    std::to_string(r.percent) + "%";
        }
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        shown_ = true;
    }

    std::map<unsigned, Report> reports_;
    unsigned nextHandle_ = 1;
    bool enabled_ = isatty(STDERR_FILENO) != 0;
    bool shown_ = false;
};

ProgressBar& Bar() {
    static ProgressBar bar;
    return bar;
}

// The library's texts may end lines with CR LF; the terminal wants LF.
std::string Lines(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p)
        if (*p != '\r')
            out += *p;
    return out;
}

unsigned Ask(const grd::GrdErrorInfo& info) {
    std::string text = Lines(info.text);
    if (!isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "hvhost: %s\n(answered OK)\n", text.c_str());
        return 1;
    }
    std::fprintf(stderr, "hvhost: %s\n[O]K or [C]ancel? ", text.c_str());
    std::fflush(stderr);
    char answer[64];
    if (std::fgets(answer, sizeof answer, stdin) == nullptr)
        return 1;
    return (answer[0] == 'c' || answer[0] == 'C' || answer[0] == 'n' || answer[0] == 'N') ? 2u : 1u;
}

unsigned Callback(unsigned message, unsigned handle, const void* data) {
    ProgressBar& bar = Bar();
    switch (message) {
    case grd::kGrdError:
        bar.Erase();
        ++g_errors;
        std::fprintf(stderr, "hvhost: %s\n",
                     Lines(static_cast<const grd::GrdErrorInfo*>(data)->text).c_str());
        return 0;
    case grd::kGrdQuestion:
        bar.Erase();
        return Ask(*static_cast<const grd::GrdErrorInfo*>(data));
    case grd::kGrdBegin: {
        const char* caption = static_cast<const grd::GrdProgressInfo*>(data)->caption;
        const unsigned begun = bar.Begin(caption);
        g_hook.Caption(begun, caption);
        return begun;
    }
    case grd::kGrdText:
        bar.Caption(handle, static_cast<const char*>(data));
        g_hook.Caption(handle, static_cast<const char*>(data));
        return 0;
    case grd::kGrdPoll:
        g_hook.Poll(handle);
        return g_interrupted ? 0 : 1;
    case grd::kGrdFraction:
        bar.Fraction(handle, *static_cast<const double*>(data));
        g_hook.Poll(handle);
        return g_interrupted ? 0 : 1;
    case grd::kGrdEnd:
        bar.End(handle);
        return 0;
    default:
        return 0;
    }
}

// Ctrl-C, and the requests to end that a terminal or a service manager sends.
constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previousActions[std::size(kCancelSignals)];

} // namespace

HostCallback::HostCallback() {
    g_interrupted = 0;
    g_signal = 0;
    g_errors = 0;
    g_hook.Load();
    grd::SetGrdCallback(&Callback);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (size_t k = 0; k < std::size(kCancelSignals); ++k)
        sigaction(kCancelSignals[k], &action, &g_previousActions[k]);
}

HostCallback::~HostCallback() {
    Bar().Erase();
    grd::SetGrdCallback(nullptr);
    for (size_t k = 0; k < std::size(kCancelSignals); ++k)
        sigaction(kCancelSignals[k], &g_previousActions[k], nullptr);
}

bool HostCallback::Cancelled() {
    return g_interrupted != 0;
}

int HostCallback::TerminatingSignal() {
    return g_signal == SIGTERM || g_signal == SIGHUP ? static_cast<int>(g_signal) : 0;
}

int HostCallback::Errors() {
    return g_errors;
}

} // namespace hvhost
