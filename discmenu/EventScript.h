// The event file of --input: one event a line, run on the test clock.
//
//   move X,Y       the mouse to a point of the menu's client area
//   click X,Y      the mouse there, the left button down and up
//   key Enter      the Enter key (also Escape)
//   wait MS        the clock moves on MS milliseconds
//   capture FILE   the window, frame included, as a PNG file
//
// Blank lines and lines starting with '#' are skipped.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <platform/ui/Window.h>

namespace discmenu {

struct Event {
    enum Kind { Move, Click, Key, Wait, Capture } kind = Move;
    int x = 0, y = 0; // Move, Click
    int key = 0;      // Key: the virtual key
    unsigned ms = 0;  // Wait
    std::string file; // Capture
    int line = 0;
};

// Parses the whole file; false with "line N: reason" for the first bad line.
bool ParseEvents(std::string_view text, std::vector<Event>& events, std::string& error);

// Writes the window's pixels (frame included) as PNG.
bool CaptureWindow(plat::HWND hwnd, const std::string& path, std::string& error);

// Runs the events against the menu window, handing the messages they cause
// to the menu between events. Stops early when the window goes. False with
// the reason when a capture fails. `wait` lets the time pass (empty: the
// test clock moves on).
bool RunEvents(plat::HWND hwnd, const std::vector<Event>& events, std::string& error,
               const std::function<void(unsigned ms)>& wait = {});

// Hands every message waiting to the menu (accelerators included); false
// once the window is gone.
bool PumpMenu(plat::HWND hwnd);

} // namespace discmenu
