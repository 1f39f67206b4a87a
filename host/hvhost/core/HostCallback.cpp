#include "HostCallback.h"

#include "CommandLine.h"

#include <meshcore/Callback.h>
#include <platform/base/Files.h>
#include <platform/base/Numbers.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hvhost {

namespace {

// The start of the run, for the time a summary line gives.
const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
bool g_quiet = false;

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

// A caption without the names of the hidden temporaries the outputs are
// written under ("dir/.out.Ab3dEf.grd" reads "dir/out.grd").
std::string WithoutTemporaries(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        const bool starts = caption[i] == '.' && (i == 0 || caption[i - 1] == '/' || caption[i - 1] == ' ' ||
                                                  caption[i - 1] == '\'');
        const size_t end = starts ? caption.find_first_of(" '\n", i) : std::string::npos;
        const std::string word =
            starts ? caption.substr(i + 1, end == std::string::npos ? end : end - i - 1) : "";
        // name.XXXXXX or name.XXXXXX.ext: the six characters the temporary added.
        const size_t first = word.find('.');
        const size_t second = first == std::string::npos ? first : word.find('.', first + 1);
        const size_t tagEnd = second == std::string::npos ? word.size() : second;
        if (starts && first != std::string::npos && first > 0 && tagEnd - first == 7) {
            out += word.substr(0, first) + word.substr(tagEnd);
            i += word.size();
        } else {
            out += caption[i];
        }
    }
    return out;
}

// The progress line of a log: the caption of the outermost report, then a
// mark at every tenth of the work.
class ProgressLine {
public:
    void Begin(unsigned handle, const std::string& caption) {
        if (handle_ != 0)
            return;
        handle_ = handle, caption_ = Trimmed(caption), nextMark_ = 0, shown_ = false;
    }
    void Caption(unsigned handle, const std::string& caption) {
        if (handle == handle_ && !shown_ && nextMark_ == 0)
            caption_ = Trimmed(caption);
    }
    void Fraction(unsigned handle, int percent) {
        if (handle != handle_)
            return;
        std::string text;
        for (; nextMark_ <= percent && nextMark_ <= 100; nextMark_ += 10)
            text += nextMark_ == 0 ? "0" : "..." + std::to_string(nextMark_);
        if (text.empty())
            return;
        if (!shown_)
            text = (caption_.empty() ? "" : caption_ + ": ") + text;
        shown_ = true;
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
    // A report that ends without a cancel has done its work, though its last
    // fraction may have been short of the whole.
    void End(unsigned handle, bool cancelled) {
        if (handle != handle_)
            return;
        if (shown_ && !cancelled)
            Fraction(handle, 100);
        if (shown_)
            std::fputs(nextMark_ > 100 ? " - done.\n" : "\n", stderr);
        handle_ = 0, shown_ = false;
    }
    // Ends the line so that other text can be printed; the marks go on in a line of their own.
    void Erase() {
        if (shown_)
            std::fputc('\n', stderr);
        shown_ = false;
    }

private:
    // The caption without temporaries and without the dots and colons that
    // lead up to a bar.
    static std::string Trimmed(const std::string& caption) {
        std::string text = WithoutTemporaries(caption);
        while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == ':'))
            text.pop_back();
        return text;
    }

    unsigned handle_ = 0;
    std::string caption_;
    int nextMark_ = 0;
    bool shown_ = false;
};

class ProgressBar {
public:
    static constexpr int kBarWidth = 30;

    unsigned Begin(const char* caption) {
        unsigned handle = nextHandle_++;
        reports_[handle].caption = caption ? caption : "";
        if (logLines_)
            line_.Begin(handle, reports_[handle].caption);
        Draw(handle);
        return handle;
    }
    void Caption(unsigned handle, const char* caption) {
        auto it = reports_.find(handle);
        if (it == reports_.end())
            return;
        it->second.caption = caption ? caption : "";
        if (logLines_)
            line_.Caption(handle, it->second.caption);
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
        if (logLines_ && !g_quiet)
            line_.Fraction(handle, percent);
        Draw(handle);
    }
    void End(unsigned handle) {
        if (logLines_)
            line_.End(handle, g_interrupted != 0);
        reports_.erase(handle);
        if (reports_.empty())
            Erase();
        else
            Draw(reports_.rbegin()->first);
    }
    // Clears the bar's line so that other text can be printed.
    void Erase() {
        line_.Erase();
        if (shown_) {
            std::fputs("\r\033[K", stderr);
            shown_ = false;
        }
    }

private:
    void Draw(unsigned handle) {
        if (!enabled_ || g_quiet || handle != reports_.rbegin()->first)
            return;
        const Report& r = reports_[handle];
        std::string line = "\r\033[K" + WithoutTemporaries(r.caption);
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
    bool logLines_ = !enabled_;
    bool shown_ = false;
    ProgressLine line_;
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

unsigned Callback(unsigned message, unsigned handle, const void* data);

} // namespace

unsigned HostCallback::BeginReport(const char* caption) {
    const grd::GrdProgressInfo info{caption, 0, 300};
    return Callback(grd::kGrdBegin, 0, &info);
}

bool HostCallback::ReportFraction(unsigned report, double fraction) {
    return Callback(grd::kGrdFraction, report, &fraction) != 0;
}

void HostCallback::EndReport(unsigned report) {
    Callback(grd::kGrdEnd, report, nullptr);
}

namespace {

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

bool HostCallback::Poll(const char* caption) {
    // The reports of other libraries share one handle past the meshcore ones.
    constexpr unsigned kOtherReports = 0xFFFFFFF0u;
    g_hook.Caption(kOtherReports, caption);
    g_hook.Poll(kOtherReports);
    return g_interrupted != 0;
}

int HostCallback::TerminatingSignal() {
    return g_signal == SIGTERM || g_signal == SIGHUP ? static_cast<int>(g_signal) : 0;
}

int HostCallback::Errors() {
    return g_errors;
}

void HostCallback::SetQuiet(bool quiet) {
    g_quiet = quiet;
}

bool HostCallback::Quiet() {
    return g_quiet;
}

namespace {

std::string SizeText(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return "?";
    const double bytes = static_cast<double>(status.st_size);
    if (bytes < 10000)
        return std::to_string(status.st_size) + " bytes";
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = bytes / 1024;
    size_t unit = 0;
    while (value >= 10000 && unit + 1 < std::size(units))
        value /= 1024, ++unit;
    return std::to_string(static_cast<long long>(value + 0.5)) + " " + units[unit];
}

} // namespace

ProgressReport::ProgressReport(const char* caption) : handle_(Bar().Begin(caption)) {}

ProgressReport::~ProgressReport() {
    Bar().End(handle_);
}

void ProgressReport::MakeRoomForMessage() {
    Bar().Erase();
}

void ProgressReport::Show(double fraction) {
    if (!std::isfinite(fraction) || fraction <= shown_)
        return;
    shown_ = std::min(fraction, 1.0);
    Bar().Fraction(handle_, shown_);
}

void PrintSummary(const char* command, const std::string& path, const std::string& details) {
    if (g_quiet)
        return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
    Bar().Erase();
    std::string text = "hvhost " + std::string(command) + ": wrote " + path + " (" + SizeText(path) +
                       (details.empty() ? "" : ", " + details) + ") in " + plat::FormatC("%.2f", seconds) +
                       " s\n";
    std::fputs(text.c_str(), stderr);
}

} // namespace hvhost
