// hvhost's side of the gridding library's callback: errors go to stderr,
// questions are asked on the terminal (or take the default, OK, when stdin
// is not one), progress reports draw a bar on stderr when it is a terminal,
// and Ctrl-C cancels the running operation through the answer to its polls.
#pragma once

#include <string>

namespace hvhost {

// Installs the callback and the Ctrl-C handler for its lifetime. A second
// Ctrl-C while the first is still unanswered ends the program.
class HostCallback {
public:
    HostCallback();
    ~HostCallback();
    HostCallback(const HostCallback&) = delete;
    HostCallback& operator=(const HostCallback&) = delete;

    // True once Ctrl-C asked to cancel.
    static bool Cancelled();
    // The number of errors the library reported.
    static int Errors();
};

} // namespace hvhost
