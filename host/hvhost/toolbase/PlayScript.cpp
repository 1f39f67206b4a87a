/*
 * Turns the text of a play script into a list of PlayStep records and runs none of them.
 * ParsePlayScript cuts the text into lines and gives each line that is neither blank nor a comment
 * to a fresh LineReader, which takes the first word as the verb and passes the remainder to that
 * verb's method. The readers share one set of window names, so a line can refer only to windows
 * that earlier lines declared. Failure travels upward as a reason string, empty meaning success,
 * and the first reason ends the reading.
 */
#include "PlayScript.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

namespace hvhost {

namespace {

// A row of the tables below. They are searched from name to value and not the other way, so names
// may share a value: GAUGE_SETRANGE and STATUS_ADDPANE are both 0x400, and it is the class of the
// receiving window that gives the number its meaning.
struct NamedNumber {
    const char* name;
    uint32_t value;
};

// The messages a script may send by name.
constexpr NamedNumber kMessages[] = {
    {"WM_SETFOCUS", 0x0007},
    {"WM_KILLFOCUS", 0x0008},
    {"WM_ENABLE", 0x000A},
    {"WM_SETTEXT", 0x000C},
    {"WM_GETTEXT", 0x000D},
    {"WM_PAINT", 0x000F},
    {"WM_CANCELMODE", 0x001F},
    {"WM_SETFONT", 0x0030},
    {"WM_GETFONT", 0x0031},
    {"WM_GETDLGCODE", 0x0087},
    {"WM_KEYDOWN", 0x0100},
    {"WM_KEYUP", 0x0101},
    {"WM_CHAR", 0x0102},
    {"WM_COMMAND", 0x0111},
    {"WM_TIMER", 0x0113},
    {"WM_HSCROLL", 0x0114},
    {"WM_VSCROLL", 0x0115},
    {"WM_MOUSEMOVE", 0x0200},
    {"WM_LBUTTONDOWN", 0x0201},
    {"WM_LBUTTONUP", 0x0202},
    {"WM_LBUTTONDBLCLK", 0x0203},
    {"BM_SETSTATE", 0x00F3},
    {"BM_SETSTYLE", 0x00F4},
    {"LB_SETCURSEL", 0x0186},
    {"LB_GETCURSEL", 0x0188},
    {"LB_GETCOUNT", 0x018B},
    {"LB_SETCARETINDEX", 0x019E},
    {"LB_GETCARETINDEX", 0x019F},
    {"GAUGE_SETRANGE", 0x400},
    {"GAUGE_SETPOS", 0x401},
    {"GAUGE_DELTAPOS", 0x402},
    {"GAUGE_SETFLAGS", 0x403},
    {"GAUGE_SETCOLOR", 0x404},
    {"STATUS_ADDPANE", 0x400},
    {"STATUS_REMOVEPANE", 0x401},
    {"STATUS_SETTEXT", 0x402},
    {"STATUS_GETTEXT", 0x403},
    {"PALETTE_SETGRID", 0x400},
    {"PALETTE_SETCOUNT", 0x401},
    {"PALETTE_GETCOUNT", 0x402},
    {"PALETTE_SETSEL", 0x403},
    {"PALETTE_GETSEL", 0x404},
    {"PALETTE_SETCOLWIDTHS", 0x405},
    {"PALETTE_REDRAWCELL", 0x406},
    {"BITEDIT_SETPATTERN", 0x400},
    {"BITEDIT_GETPATTERN", 0x401},
    {"RULER_SETSCALE", 0x401},
    {"RULER_SETFORMAT", 0x402},
    {"RULER_SETTICKS", 0x403},
    {"RULER_SETDIVISIONS", 0x404},
    {"RULER_SETMARKER", 0x405},
    {"UPDOWN_SETTARGET", 0x401},
    {"UPDOWN_GETTARGET", 0x402},
    {"UPDOWN_SETRANGE", 0x403},
    {"UPDOWN_GETRANGE", 0x404},
    {"UPDOWN_SETPOS", 0x405},
    {"UPDOWN_GETPOS", 0x406},
    {"UPDOWN_SETSTOPATLIMIT", 0x407},
    {"UPDOWN_GETSTOPATLIMIT", 0x408},
    {"UPDOWN_SETREVERSED", 0x409},
    {"UPDOWN_GETREVERSED", 0x40A},
    {"UPDOWN_SETCOLOR", 0x40B},
    {"UPDOWN_GETCOLOR", 0x40C},
    {"TOOLBOX_SETTOOL", 0x400},
    {"TOOLBOX_SETHEIGHT", 0x401},
};

constexpr NamedNumber kKeys[] = {
    {"BACK", 0x08},  {"TAB", 0x09},   {"RETURN", 0x0D}, {"ESCAPE", 0x1B}, {"SPACE", 0x20},
    {"PRIOR", 0x21}, {"NEXT", 0x22},  {"END", 0x23},    {"HOME", 0x24},   {"LEFT", 0x25},
    {"UP", 0x26},    {"RIGHT", 0x27}, {"DOWN", 0x28},   {"DELETE", 0x2E},
};

// The verbs are stored as plain numbers so that Lookup serves this table too; LineReader::Read
// casts them back. A new verb needs a row here and a case in that switch.
constexpr NamedNumber kVerbs[] = {
    {"window", unsigned(PlayVerb::Window)}, {"send", unsigned(PlayVerb::Send)},
    {"mouse", unsigned(PlayVerb::Mouse)},   {"key", unsigned(PlayVerb::Key)},
    {"focus", unsigned(PlayVerb::Focus)},   {"advance", unsigned(PlayVerb::Advance)},
    {"png", unsigned(PlayVerb::Png)},       {"respond", unsigned(PlayVerb::Respond)},
    {"msgbox", unsigned(PlayVerb::MsgBox)}, {"progress", unsigned(PlayVerb::Progress)},
};

// The position in this array is the value stored in PlayStep::mouse, so the order must match the
// numbers listed there.
constexpr const char* kMouseActions[] = {"down", "up", "move", "dblclk"};

// Longest script line and the most numbers one buffer may hold.
constexpr size_t kMaxLine = 4096;
constexpr size_t kMaxBuffer = 1024;

// The match is exact, including case. When no row fits, value keeps what it held, so callers must
// look at the result first.
template <size_t N> bool Lookup(const NamedNumber (&table)[N], std::string_view name, uint32_t& value) {
    for (const NamedNumber& n : table)
        if (name == n.name) {
            value = n.value;
            return true;
        }
    return false;
}

// Reads an optional sign and then decimal digits or 0x and hex digits. The digits are read
// unsigned, so a second sign is refused, and the whole word must be used up: "12px" fails. A bare
// "0x" is too short to count as hex and fails as a decimal at the x. On failure out may already
// have been written.
bool ToInt(std::string_view s, int64_t& out) {
    if (s.empty())
        return false;
    bool negative = s[0] == '-';
    if (negative || s[0] == '+')
        s.remove_prefix(1);
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    uint64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || v > (uint64_t(1) << 63))
        return false;
    // Negating through v - 1 reaches the smallest value without signed overflow: for v = 2^63, v -
    // 1 is INT64_MAX, and -INT64_MAX - 1 is INT64_MIN. For "-0", v - 1 wraps round to all ones,
    // which converts to -1 and gives 1 - 1 = 0. The positive 2^63 does not fit and is refused on
    // the next line.
    out = negative ? -int64_t(v - 1) - 1 : int64_t(v);
    return negative || v < (uint64_t(1) << 63);
}

// std::from_chars takes no leading plus sign but does accept "inf" and "nan", which is why the
// result is also checked for being finite.
bool ToDouble(std::string_view s, double& out) {
    if (s.empty())
        return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// Splits off the first blank-separated word.
std::string_view Word(std::string_view& rest) {
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t'))
        rest.remove_prefix(1);
    size_t end = 0;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t')
        ++end;
    std::string_view word = rest.substr(0, end);
    // The blank behind the word stays in rest, since the next Word or Trimmed skips it. At the end
    // of the line Word returns an empty view, which the callers treat as a missing argument.
    rest.remove_prefix(end);
    return word;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s[0] == ' ' || s[0] == '\t'))
        s.remove_prefix(1);
    // The carriage return is stripped only at the end, which lets scripts with CRLF line ends read
    // the same as those with LF.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Converts each piece between commas and appends it to out. Both converters refuse an empty piece,
// so "1,,2", "1," and an empty list all fail. The size is tested before each append, so exactly
// kMaxBuffer numbers pass and one more is an error.
template <class T, class Convert> bool List(std::string_view s, std::vector<T>& out, Convert convert) {
    while (true) {
        const size_t comma = s.find(',');
        if (out.size() >= kMaxBuffer || !convert(s.substr(0, comma), out))
            return false;
        if (comma == std::string_view::npos)
            return true;
        s.remove_prefix(comma + 1);
    }
}

// The prefix picks the kind of buffer, and starts() removes it from s when it matches, leaving
// only the payload. Without a known prefix the whole word has to be a number, so a misspelt prefix
// ends as a failed ToInt.
bool ParseLParam(std::string_view s, PlayParam& p) {
    auto starts = [&](std::string_view prefix) {
        if (s.substr(0, prefix.size()) != prefix)
            return false;
        s.remove_prefix(prefix.size());
        return true;
    };
    if (starts("text:")) {
        p.kind = PlayParam::Text;
        p.text = std::string(s);
        return true;
    }
    if (starts("ints:")) {
        p.kind = PlayParam::Ints;
        return List(s, p.ints, [](std::string_view v, std::vector<int32_t>& out) {
            int64_t n = 0;
            // The range covers signed and unsigned 32-bit writing alike: -1 and 0xFFFFFFFF both
            // store -1.
            if (!ToInt(v, n) || n < INT32_MIN || n > UINT32_MAX)
                return false;
            out.push_back(int32_t(uint32_t(n)));
            return true;
        });
    }
    if (starts("doubles:")) {
        p.kind = PlayParam::Doubles;
        return List(s, p.doubles, [](std::string_view v, std::vector<double>& out) {
            double d = 0;
            if (!ToDouble(v, d))
                return false;
            out.push_back(d);
            return true;
        });
    }
    if (starts("bytes:")) {
        p.kind = PlayParam::Bytes;
        return List(s, p.bytes, [](std::string_view v, std::vector<uint8_t>& out) {
            int64_t n = 0;
            if (!ToInt(v, n) || n < 0 || n > 255)
                return false;
            out.push_back(uint8_t(n));
            return true;
        });
    }
    if (starts("out:")) {
        int64_t n = 0;
        p.kind = PlayParam::Out;
        if (!ToInt(s, n) || n < 1 || n > 65536)
            return false;
        p.outSize = size_t(n);
        return true;
    }
    p.kind = PlayParam::Number;
    return ToInt(s, p.number);
}

// Reads exactly count numbers: a comma must follow each one but the last. With count 2, "10,20"
// passes, "10" fails at the first number and "10,20,30" at the second. Each value must fit a
// signed 16-bit word. A failure may leave the first entries of out filled.
bool ParsePoint(std::string_view s, int* out, int count) {
    for (int i = 0; i < count; ++i) {
        const size_t comma = s.find(',');
        if ((comma == std::string_view::npos) != (i == count - 1))
            return false;
        int64_t v = 0;
        if (!ToInt(s.substr(0, comma), v) || v < -32768 || v > 32767)
            return false;
        out[i] = int(v);
        if (comma != std::string_view::npos)
            s.remove_prefix(comma + 1);
    }
    return true;
}

// Fills one step from one line. It holds references, so the set and the step must outlive it, and
// after a failure the step may be half filled and has to be dropped.
class LineReader {
public:
    LineReader(std::set<std::string>& windows, PlayStep& step) : windows_(windows), step_(step) {}

    // The reason the line is bad, or empty.
    std::string Read(std::string_view rest) {
        uint32_t verb = 0;
        const std::string_view word = Word(rest);
        if (!Lookup(kVerbs, word, verb))
            return "unknown action '" + std::string(word) + "'";
        step_.verb = PlayVerb(verb);
        switch (step_.verb) {
        case PlayVerb::Window:
            return Window(rest);
        case PlayVerb::Send:
            return Send(rest);
        case PlayVerb::Mouse:
            return Mouse(rest);
        case PlayVerb::Key:
            return Key(rest);
        case PlayVerb::Focus:
            return Named(rest) ? End(rest) : NoWindow();
        case PlayVerb::Advance:
            return Advance(rest);
        case PlayVerb::Png:
            if (!Named(rest))
                return NoWindow();
            step_.text = std::string(Trimmed(rest));
            return step_.text.empty() ? "png needs a file" : "";
        case PlayVerb::Respond:
            step_.text = std::string(Trimmed(rest));
            return step_.text.empty() ? "respond needs an action" : "";
        case PlayVerb::MsgBox:
            return MsgBox(rest);
        case PlayVerb::Progress:
            return Progress(rest);
        }
        return "unknown action";
    }

private:
    bool Named(std::string_view& rest) {
        // The name is stored before it is looked up because NoWindow reads it back to word the
        // error.
        step_.name = std::string(Word(rest));
        return windows_.count(step_.name) != 0;
    }
    std::string NoWindow() const {
        return step_.name.empty() ? "a window name is missing" : "no window named '" + step_.name + "'";
    }
    static std::string End(std::string_view rest) {
        return Trimmed(rest).empty() ? "" : "unexpected '" + std::string(Trimmed(rest)) + "'";
    }
    std::string Window(std::string_view rest) {
        step_.name = std::string(Word(rest));
        step_.cls = std::string(Word(rest));
        if (step_.name.empty() || step_.cls.empty())
            return "window needs NAME CLASS X,Y,W,H";
        if (windows_.count(step_.name))
            return "a window named '" + step_.name + "' exists";
        if (!ParsePoint(Word(rest), step_.rect, 4) || step_.rect[2] < 0 || step_.rect[3] < 0)
            return "bad rectangle (X,Y,W,H)";
        // The style is optional, so the next word is tried on a copy and rest moves on only if it
        // is a number. A title that begins with a number therefore needs a style in front: "0 2024
        // data" gives style 0 and the title "2024 data", while "2024 data" alone gives style 2024
        // and the title "data".
        std::string_view after = rest;
        const std::string_view style = Word(after);
        int64_t v = 0;
        if (!style.empty() && ToInt(style, v)) {
            if (v < 0 || v > UINT32_MAX)
                return "bad style '" + std::string(style) + "'";
            step_.style = uint32_t(v);
            rest = after;
        }
        step_.text = std::string(Trimmed(rest));
        // The name is added only after everything else on the line has passed, which makes it
        // known to the lines that follow.
        windows_.insert(step_.name);
        return "";
    }
    std::string Send(std::string_view rest) {
        if (!Named(rest))
            return NoWindow();
        const std::string_view message = Word(rest);
        if (!PlayMessageNumber(message, step_.message))
            return "unknown message '" + std::string(message) + "'";
        const std::string_view wParam = Word(rest);
        if (!ToInt(wParam, step_.wParam))
            return "bad WPARAM '" + std::string(wParam) + "'";
        const std::string_view lParam = Trimmed(rest);
        if (lParam.empty())
            return "send needs NAME MSG WPARAM LPARAM";
        // Only a text: buffer may contain blanks; it runs to the end of the line.
        if (lParam.substr(0, 5) != "text:" && lParam.find(' ') != std::string_view::npos)
            return "unexpected text after LPARAM";
        return ParseLParam(lParam, step_.lParam) ? "" : "bad LPARAM '" + std::string(lParam) + "'";
    }
    std::string Mouse(std::string_view rest) {
        if (!Named(rest))
            return NoWindow();
        const std::string_view action = Word(rest);
        step_.mouse = -1;
        for (int i = 0; i < 4; ++i)
            if (action == kMouseActions[i])
                step_.mouse = i;
        if (step_.mouse < 0)
            return "mouse needs down, up, move or dblclk";
        if (!ParsePoint(Word(rest), step_.rect, 2))
            return "bad point (X,Y)";
        return End(rest);
    }
    std::string Key(std::string_view rest) {
        if (!Named(rest))
            return NoWindow();
        const std::string_view key = Word(rest);
        uint32_t vk = 0;
        int64_t n = 0;
        // Names are tried before numbers. A number is a virtual key code and not a character, so
        // "9" means Tab (0x09), not the digit key.
        if (Lookup(kKeys, key, vk))
            step_.key = int(vk);
        else if (ToInt(key, n) && n > 0 && n < 256)
            step_.key = int(n);
        else
            return "unknown key '" + std::string(key) + "'";
        const std::string_view up = Word(rest);
        if (!up.empty() && up != "up")
            return "unexpected '" + std::string(up) + "'";
        step_.keyUp = !up.empty();
        return End(rest);
    }
    std::string Advance(std::string_view rest) {
        int64_t ms = 0;
        // The upper limit is one day: 24 * 60 * 60 * 1000 milliseconds.
        if (!ToInt(Word(rest), ms) || ms < 0 || ms > 86400000)
            return "advance needs milliseconds (0 to 86400000)";
        step_.amount = uint32_t(ms);
        return End(rest);
    }
    std::string MsgBox(std::string_view rest) {
        int64_t type = 0, flags = 0;
        // The operands of || run from left to right, and each Word call moves rest on, so TYPE is
        // taken before FLAGS. What remains is the text, which may be empty.
        if (!ToInt(Word(rest), type) || type < 0 || type > UINT32_MAX || !ToInt(Word(rest), flags) ||
            flags < 0 || flags > UINT32_MAX)
            return "msgbox needs TYPE FLAGS TEXT";
        step_.amount = uint32_t(type);
        step_.flags = uint32_t(flags);
        step_.text = std::string(Trimmed(rest));
        return "";
    }
    std::string Progress(std::string_view rest) {
        const std::string_view mode = Word(rest);
        step_.text = std::string(mode);
        // Only "at" takes an argument. It must be finite but is not held to the range 0 to 1, and
        // End refuses anything after the other modes.
        if (mode == "at") {
            if (!ToDouble(Word(rest), step_.fraction))
                return "progress at needs a fraction";
        } else if (mode != "start" && mode != "title" && mode != "end") {
            return "progress needs start, title, at F or end";
        }
        return End(rest);
    }

    std::set<std::string>& windows_;
    PlayStep& step_;
};

} // namespace

// Tries the table first and then any number ToInt can read, hex included, that fits 32 bits. On
// failure number is left alone.
bool PlayMessageNumber(std::string_view name, uint32_t& number) {
    if (Lookup(kMessages, name, number))
        return true;
    int64_t v = 0;
    if (!ToInt(name, v) || v < 0 || v > 0xFFFFFFFF)
        return false;
    number = uint32_t(v);
    return true;
}

bool ParsePlayScript(std::string_view text, std::vector<PlayStep>& steps, std::string& error) {
    std::vector<PlayStep> read;
    std::set<std::string> windows;
    int lineNumber = 0;
    while (!text.empty()) {
        // Counted before blank lines and comments are skipped, so that error messages give the
        // line number an editor shows.
        ++lineNumber;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        line = Trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        std::string reason;
        if (line.size() > kMaxLine) {
            reason = "line too long";
        } else {
            PlayStep step;
            step.line = lineNumber;
            reason = LineReader(windows, step).Read(line);
            if (reason.empty())
                read.push_back(std::move(step));
        }
        if (!reason.empty()) {
            error = "script:" + std::to_string(lineNumber) + ": " + reason;
            return false;
        }
    }
    // The caller's list is replaced only here, once every line has passed; after an error it still
    // holds what it held before. An empty script succeeds with no steps.
    steps = std::move(read);
    return true;
}

} // namespace hvhost
