// A spy on the messages windows receive, written as lines of a table so
// that a test reads like the message order it checks:
//     "main WM_KILLFOCUS child1"
// Windows are named by the title they were created with (or by Name());
// others print as #NNNN. Parameters are shown for the messages whose order
// callers rely on.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <platform/ui/Window.h>

namespace testkit {

class MessageSpy {
public:
    // Records from now on; the noisy messages (hit tests, cursor, min-max
    // information, text queries) are left out unless Keep() asks for them.
    MessageSpy();
    ~MessageSpy();
    MessageSpy(const MessageSpy&) = delete;
    MessageSpy& operator=(const MessageSpy&) = delete;

    void Name(plat::HWND hwnd, const std::string& name);
    void Keep(plat::UINT message);
    void Ignore(plat::UINT message);
    // Only the windows given are recorded (none given: all).
    void Only(std::initializer_list<plat::HWND> windows);

    const std::vector<std::string>& Lines() const { return lines_; }
    // The lines so far, and forget them.
    std::vector<std::string> Take();
    void Clear() { lines_.clear(); }

    // The name of a message number ("WM_CREATE", or 0xNNNN).
    static std::string MessageName(plat::UINT message);

private:
    void Record(const plat::DeliveredMessage& m);
    std::string WindowName(plat::HWND hwnd) const;
    std::string Params(const plat::DeliveredMessage& m) const;

    plat::MessageObserver previous_;
    std::map<plat::HWND, std::string> names_;
    std::set<plat::UINT> ignored_;
    std::set<plat::HWND> only_;
    std::vector<std::string> lines_;
};

} // namespace testkit
