/*
 * Routes both kinds of help call through one dispatcher to a replaceable handler. While no handler
 * is set, the request is stored under the mutex, the call returns false, and the newest stored
 * request can be read back.
 */
#include <platform/base/Help.h>

#include <mutex>
#include <optional>

namespace plat {

namespace {

struct State {
    std::mutex lock;
    HelpHandler handler;
    std::optional<HelpRequest> last;
};

State& TheState() {
    static State* state = new State;
    return *state;
}

bool Dispatch(const HelpRequest& request) {
    State& s = TheState();
    HelpHandler handler;
    {
        // The handler is copied under the lock but called after its release, so it may itself call
        // SetHelpHandler or LastHelpRequest without deadlock.
        std::lock_guard guard(s.lock);
        handler = s.handler;
        if (!handler)
            s.last = request;
    }
    return handler ? handler(request) : false;
}

} // namespace

HelpHandler SetHelpHandler(HelpHandler handler) {
    State& s = TheState();
    std::lock_guard guard(s.lock);
    HelpHandler previous = std::move(s.handler);
    s.handler = std::move(handler);
    return previous;
}

bool WinHelp(HWND owner, const char* file, unsigned command, uintptr_t data) {
    return Dispatch(HelpRequest{HelpViewer::WinHelp, owner, file ? file : "", command, data});
}

bool HtmlHelp(HWND owner, const char* file, unsigned command, uintptr_t data) {
    return Dispatch(HelpRequest{HelpViewer::HtmlHelp, owner, file ? file : "", command, data});
}

bool LastHelpRequest(HelpRequest& out) {
    State& s = TheState();
    std::lock_guard guard(s.lock);
    if (!s.last)
        return false;
    out = *s.last;
    return true;
}

} // namespace plat
