// The script of `hvhost ui play`: one action a line, read whole before
// anything runs, so that a bad line stops the script with nothing done.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hvhost {

enum class PlayVerb { Window, Send, Mouse, Key, Focus, Advance, Png, Respond, MsgBox, Progress };

// An LPARAM of `send`: a number, or a buffer the message points at.
struct PlayParam {
    enum Kind { Number, Ints, Doubles, Bytes, Text, Out } kind = Number;
    int64_t number = 0;
    std::vector<int32_t> ints;
    std::vector<double> doubles;
    std::vector<uint8_t> bytes;
    std::string text;
    size_t outSize = 0;
};

struct PlayStep {
    PlayVerb verb = PlayVerb::Window;
    int line = 0;
    std::string name;   // the window the step is about
    std::string cls;    // window: its class
    int rect[4] = {};   // window: x, y, width, height; mouse: x, y
    uint32_t style = 0; // window
    std::string text;   // window text, png file, respond action, msgbox text, progress mode
    uint32_t message = 0;
    int64_t wParam = 0;
    PlayParam lParam;
    int mouse = 0; // 0 down, 1 up, 2 move, 3 double click
    int key = 0;   // virtual key
    bool keyUp = false;
    uint32_t amount = 0; // advance: milliseconds; msgbox: type
    uint32_t flags = 0;  // msgbox: the extras' flags
    double fraction = 0; // progress at F
};

// Reads the whole script; false with "script:LINE: message" for the first
// bad line. Windows must be made before a line names them.
bool ParsePlayScript(std::string_view text, std::vector<PlayStep>& steps, std::string& error);

// The number of a message name (WM_COMMAND, PALETTE_SETSEL, ...) or of a
// decimal number; false for neither.
bool PlayMessageNumber(std::string_view name, uint32_t& number);

} // namespace hvhost
