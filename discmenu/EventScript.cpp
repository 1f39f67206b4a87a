/*
 * Turns event text into a list of Event records and plays that list against a live menu window.
 * ParseEvents cuts the text into lines, and ParseLine fills one Event from each or gives a reason
 * for refusing it. RunEvents then feeds mouse and key events in as injected input, lets time pass
 * or writes captures, and calls PumpMenu before each event so that the effects of the one before
 * have reached the window. Parsing touches no window, so a bad line is found before anything runs.
 */
#include "EventScript.h"

#include "DiscMenu.h"

#include <platform/base/Kernel.h>
#include <platform/base/Numbers.h>
#include <platform/gdi/Capture.h>
#include <platform/ui/Input.h>

namespace discmenu {

using namespace plat;

namespace {

// The longest wait one line may ask for: a day.
constexpr int64_t kLongestWait = 24LL * 3600 * 1000;

// The result is a view into the caller's text, so it lives no longer than that text. A '\r' is
// dropped at the end alone, which lets files with CRLF line ends parse.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Splits at the first comma and trims both halves, so "12, 40" gives x 12 and y 40. The event is
// written once both numbers have parsed; a failure leaves it unchanged.
bool ParsePoint(std::string_view text, Event& e) {
    size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return false;
    int32_t x, y;
    if (!ParseInt(Trim(text.substr(0, comma)), x) || !ParseInt(Trim(text.substr(comma + 1)), y))
        return false;
    e.x = x;
    e.y = y;
    return true;
}

struct KeyName {
    const char* name;
    int vk;
};
// Names are compared exactly, case included: "enter" is refused.
constexpr KeyName kKeys[] = {{"Enter", VK_RETURN}, {"Escape", VK_ESCAPE}};

// Parses one line; false with the reason.
bool ParseLine(std::string_view line, Event& e, std::string& reason) {
    size_t space = line.find_first_of(" \t");
    std::string_view word = line.substr(0, space);
    // The first blank ends the word and the rest stays whole, so "capture my menu.png" names the
    // file "my menu.png". A line without a blank has an empty rest, which each kind of event
    // refuses.
    std::string_view rest = space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));
    if (word == "move" || word == "click") {
        e.kind = word == "move" ? Event::Move : Event::Click;
        if (!ParsePoint(rest, e)) {
            reason = std::string(word) + " needs a point X,Y";
            return false;
        }
        return true;
    }
    if (word == "key") {
        e.kind = Event::Key;
        for (const KeyName& k : kKeys)
            if (rest == k.name) {
                e.key = k.vk;
                return true;
            }
        reason = "key needs Enter or Escape";
        return false;
    }
    if (word == "wait") {
        e.kind = Event::Wait;
        int64_t ms;
        if (!ParseInt(rest, ms) || ms < 0 || ms > kLongestWait) {
            reason = "wait needs milliseconds from 0 to 86400000";
            return false;
        }
        // The range check above makes this cast lossless: 86400000 fits in 32 bits.
        e.ms = unsigned(ms);
        return true;
    }
    if (word == "capture") {
        e.kind = Event::Capture;
        if (rest.empty()) {
            reason = "capture needs a file";
            return false;
        }
        e.file = std::string(rest);
        return true;
    }
    reason = "unknown event '" + std::string(word) + "'";
    return false;
}

// An event's point is a pixel of the window as a capture pictures it (and
// the display shows it): its frame and caption included.
POINT ScreenPointOf(HWND hwnd, int x, int y) {
    // Read anew for each event, because the window may have moved since the last. With the
    // window's corner at 100,50 the event point 10,20 becomes 110,70 on the screen.
    RECT r{};
    GetWindowRect(hwnd, &r);
    return POINT{r.left + x, r.top + y};
}

} // namespace

bool ParseEvents(std::string_view text, std::vector<Event>& events, std::string& error) {
    // Filled aside and moved out at the end, so the caller's list is untouched when a line is bad.
    std::vector<Event> parsed;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before blank and '#' lines are skipped, so the number matches what an editor
        // shows.
        ++number;
        if (line.empty() || line.front() == '#')
            continue;
        Event e;
        e.line = number;
        std::string reason;
        if (!ParseLine(line, e, reason)) {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        }
        parsed.push_back(std::move(e));
    }
    events = std::move(parsed);
    return true;
}

bool CaptureWindow(HWND hwnd, const std::string& path, std::string& error) {
    HDC dc = GetWindowDC(hwnd);
    if (!dc) {
        error = "there is no window to capture";
        return false;
    }
    bool ok = SaveDCAsPng(dc, path, error);
    ReleaseDC(hwnd, dc);
    return ok;
}

bool PumpMenu(HWND hwnd) {
    MSG msg;
    // The window is checked on each round, since a dispatched message may destroy it. The null
    // filter takes messages for the thread's other windows too.
    while (IsWindow(hwnd) && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            break;
        DispatchMenuMessage(hwnd, msg);
    }
    return IsWindow(hwnd) != FALSE;
}

bool RunEvents(HWND hwnd, const std::vector<Event>& events, std::string& error,
               const std::function<void(unsigned ms)>& wait) {
    for (const Event& e : events) {
        // A window closed by an earlier event, such as key Escape, ends the run as a success; the
        // events left are dropped.
        if (!PumpMenu(hwnd))
            return true;
        switch (e.kind) {
        case Event::Move:
            InjectMouseMove(ScreenPointOf(hwnd, e.x, e.y));
            break;
        case Event::Click: {
            POINT p = ScreenPointOf(hwnd, e.x, e.y);
            // The move goes first, so the pointer is already at the point when the button goes
            // down.
            InjectMouseMove(p);
            InjectMouseButton(VK_LBUTTON, true, p);
            InjectMouseButton(VK_LBUTTON, false, p);
            break;
        }
        case Event::Key:
            InjectKeyPress(e.key);
            break;
        case Event::Wait:
            if (wait)
                wait(e.ms);
            else
                AdvanceTickCount(e.ms);
            break;
        case Event::Capture:
            if (!CaptureWindow(hwnd, e.file, error)) {
                error = "line " + std::to_string(e.line) + ": " + error;
                return false;
            }
            break;
        }
    }
    // The loop pumps before each event, so the last event's messages are still waiting here.
    PumpMenu(hwnd);
    return true;
}

} // namespace discmenu
