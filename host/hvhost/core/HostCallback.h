// hvhost's side of the gridding library's callback: errors go to stderr,
// questions are asked on the terminal (or take the default, OK, when stdin
// is not one), progress reports draw a bar on stderr when it is a terminal
// and a line "Caption: 0...10...20 ... 100 - done." when it is not (a log),
// and Ctrl-C cancels the running operation through the answer to its polls.
#pragma once

#include <string>

namespace hvhost {

// Installs the callback and the Ctrl-C handler for its lifetime (SIGTERM and
// SIGHUP are handled alike). A second signal while the first is still
// unanswered ends the program, after removing the temporaries of unfinished
// outputs.
class HostCallback {
public:
    HostCallback();
    ~HostCallback();
    HostCallback(const HostCallback&) = delete;
    HostCallback& operator=(const HostCallback&) = delete;

    // True once Ctrl-C (or SIGTERM or SIGHUP) asked to cancel.
    static bool Cancelled();
    // A progress poll of a library that reports through a callback of its
    // own (caption names the work for the tests' interrupts); answers
    // Cancelled().
    static bool Poll(const char* caption);
    // SIGTERM or SIGHUP when one of them asked to cancel, else 0: the program
    // then ends with 128 + that number.
    static int TerminatingSignal();
    // The number of errors the library reported.
    static int Errors();

    // A progress report of hvhost's own work drawn as the library's are: a
    // bar on a terminal, the line of marks in a log. Fraction answers false
    // once Ctrl-C asked to cancel.
    static unsigned BeginReport(const char* caption);
    static bool ReportFraction(unsigned report, double fraction);
    static void EndReport(unsigned report);

    // Quiet: no progress and no summary line (-q).
    static void SetQuiet(bool quiet);
    static bool Quiet();
};

// One operation's progress on the bar every command shares (its log lines
// when stderr is no terminal): the percentage only moves forward, and the
// bar goes when the report does. Quiet shows nothing.
class ProgressReport {
public:
    explicit ProgressReport(const char* caption);
    ~ProgressReport();
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;
    void Show(double fraction);
    // Ends the bar's line so that a message gets a line of its own.
    static void MakeRoomForMessage();

private:
    unsigned handle_;
    double shown_ = 0;
};

// The summary line of a command that wrote a file, on stderr unless quiet:
// "hvhost grid: wrote out.grd (40 KB, z 1.5 to 9.25) in 0.42 s". details
// (the z range, a count) may be empty.
void PrintSummary(const char* command, const std::string& path, const std::string& details);

} // namespace hvhost
