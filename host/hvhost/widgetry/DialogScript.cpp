/*
 * Turns the text of a dialog script into a list of steps and plays them on the windows that open
 * while a command runs. LoadDialogScript reads the file, ParseDialogScript cuts it into lines and
 * ParseLine checks each one, so the caller's list is filled only when the whole script is good.
 * The responder then walks that list with next_, an index shared by the windows it answers. Each
 * window shown is offered as many calls to Perform as there are steps left, and a call takes the
 * step due at that moment. Nested windows therefore carry on where the outer one stopped.
 */
#include "DialogScript.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <platform/base/Numbers.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>
#include <platform/ui/Window.h>

namespace hvhost::widgetry {
namespace {

// A spelling and the number it stands for, used for buttons and keys alike.
struct NamedId {
    const char* name;
    int id;
};

// The numbers are the standard Windows button ids. 8, IDCLOSE, is not in the list, so a script
// can't name it.
constexpr NamedId kButtons[] = {{"IDOK", 1},     {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4},
                                {"IDIGNORE", 5}, {"IDYES", 6},    {"IDNO", 7},    {"IDHELP", 9}};

// Virtual key codes under the script's own names, in lower case. Esc has two spellings; the Return
// key goes by "enter".
constexpr NamedId kKeyNames[] = {{"enter", 0x0D},    {"esc", 0x1B},    {"escape", 0x1B},   {"space", 0x20},
                                 {"tab", 0x09},      {"up", 0x26},     {"down", 0x28},     {"left", 0x25},
                                 {"right", 0x27},    {"home", 0x24},   {"end", 0x23},      {"pageup", 0x21},
                                 {"pagedown", 0x22}, {"delete", 0x2E}, {"backspace", 0x08}};

// The sizes are compared first, so one index is valid for both views. The casts matter because
// std::tolower is undefined for negative char values, which bytes of UTF-8 text can be.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Takes the next word off `rest` and leaves the blank after it in place: "check 12 1" gives
// "check" and leaves " 12 1". The text action relies on that blank. With nothing left the word is
// empty.
std::string_view NextWord(std::string_view& rest) {
    size_t i = 0;
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t'))
        ++i;
    size_t j = i;
    while (j < rest.size() && rest[j] != ' ' && rest[j] != '\t')
        ++j;
    std::string_view word = rest.substr(i, j - i);
    rest.remove_prefix(j);
    return word;
}

// Accepts decimal, or hex after 0x. `value` is written only on success.
bool Integer(std::string_view word, int& value) {
    int64_t v = 0;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        v = 0;
        for (char c : word.substr(2)) {
            const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                      : -1;
            // Tested before the digit is added, so a value up to 0xFFFF may grow by one more
            // digit: 0x12345 passes, and a sixth digit as in 0x123456 is refused.
            if (d < 0 || v > 0xFFFF)
                return false;
            v = v * 16 + d;
        }
    } else if (!plat::ParseInt(word, v) || v < -0x7FFFFFFF || v > 0x7FFFFFFF) {
        // Decimal values must lie within plus or minus 2147483647, so the cast to int below loses
        // nothing.
        return false;
    }
    value = int(v);
    return true;
}

// Takes names only: "answer 6" is refused although IDYES is 6.
bool Button(std::string_view word, int& id) {
    for (const NamedId& b : kButtons)
        if (SameNoCase(word, b.name)) {
            id = b.id;
            return true;
        }
    return false;
}

bool VirtualKey(std::string_view word, int& vk) {
    // Numbers are tried first, and one outside 1 to 255 fails without a look at the names. A
    // single digit is therefore a key code: 7 means code 7, not the key labelled 7, which is 0x37.
    if (Integer(word, vk))
        return vk > 0 && vk < 256;
    std::string_view name = word;
    // The prefix is optional, so VK_ESCAPE and escape are the same key. A bare "VK_" is left
    // whole.
    if (name.size() > 3 && SameNoCase(name.substr(0, 3), "VK_"))
        name.remove_prefix(3);
    for (const NamedId& k : kKeyNames)
        if (SameNoCase(name, k.name)) {
            vk = k.id;
            return true;
        }
    return false;
}

// One line into a step; empty error for a blank or comment line.
bool ParseLine(std::string_view text, ScriptStep& step, bool& blank, std::string& error) {
    // Lines are cut at the newline alone, so a CRLF file leaves a carriage return here. As a side
    // effect, a text value can't end in a blank.
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string_view rest = text;
    const std::string_view verb = NextWord(rest);
    // '#' counts only at the start of the first word; further along the line it is ordinary text.
    blank = verb.empty() || verb[0] == '#';
    if (blank)
        return true;
    // Verbs must match in case, unlike the button and key names.
    static const struct {
        const char* name;
        ScriptStep::Kind kind;
    } kVerbs[] = {{"text", ScriptStep::Text},   {"check", ScriptStep::Check}, {"select", ScriptStep::Select},
                  {"click", ScriptStep::Click}, {"key", ScriptStep::Key},     {"answer", ScriptStep::Answer},
                  {"end", ScriptStep::End}};
    bool known = false;
    for (const auto& v : kVerbs)
        if (verb == v.name) {
            step.kind = v.kind;
            known = true;
        }
    if (!known) {
        error = "unknown action '" + std::string(verb) + "'";
        return false;
    }
    // These two act on the window itself, so a button name follows the verb instead of a control
    // id. A missing name arrives as an empty word and fails in Button.
    if (step.kind == ScriptStep::Answer || step.kind == ScriptStep::End) {
        const std::string_view word = NextWord(rest);
        if (!Button(word, step.number) ||
            (step.kind == ScriptStep::End && step.number != 1 && step.number != 2)) {
            error = step.kind == ScriptStep::End ? "end takes IDOK or IDCANCEL"
                                                 : "answer takes a button (IDYES, IDNO, ...)";
            return false;
        }
    } else {
        const std::string_view id = NextWord(rest);
        if (!Integer(id, step.id)) {
            error = std::string(verb) + " needs a control id";
            return false;
        }
        switch (step.kind) {
        case ScriptStep::Text: {
            // The value is the rest of the line after one blank.
            if (!rest.empty())
                rest.remove_prefix(1);
            // For "text 5  a b" the rest was "  a b"; one blank went, and " a b" is typed. "text
            // 5" alone gives an empty value.
            step.value = std::string(rest);
            // Emptied so that the check for extra words at the end doesn't trip over the value.
            rest = {};
            break;
        }
        case ScriptStep::Check: {
            const std::string_view state = NextWord(rest);
            if (!Integer(state, step.number) || step.number < 0 || step.number > 1) {
                error = "check takes 0 or 1";
                return false;
            }
            break;
        }
        case ScriptStep::Select:
            // There is no upper limit here, because the number of items is known only once the
            // window is open.
            if (!Integer(NextWord(rest), step.number) || step.number < 0) {
                error = "select takes an item index from 0";
                return false;
            }
            break;
        case ScriptStep::Key:
            if (!VirtualKey(NextWord(rest), step.number)) {
                error = "key takes a virtual key (a number or a name such as Esc)";
                return false;
            }
            break;
        // Click needs nothing beyond the control id.
        default:
            break;
        }
    }
    if (!NextWord(rest).empty()) {
        error = "too many words";
        return false;
    }
    return true;
}

// Looks among the window's direct children first, then depth first through the visible ones.
// Skipping hidden children keeps a control on a hidden property page from being taken for the one
// with the same id on the page in view.
plat::HWND FindControl(plat::HWND window, int id) {
    if (plat::HWND direct = plat::GetDlgItem(window, id))
        return direct;
    for (plat::HWND child = plat::GetWindow(window, plat::GW_CHILD); child;
         child = plat::GetWindow(child, plat::GW_HWNDNEXT))
        if (plat::IsWindowVisible(child))
            if (plat::HWND deep = FindControl(child, id))
                return deep;
    return nullptr;
}

} // namespace

// Steps gather in a local list, so the caller's list is unchanged on failure.
bool ParseDialogScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& error) {
    std::vector<ScriptStep> out;
    int number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Blank and comment lines count too, so the number in a message matches what an editor
        // shows.
        ++number;
        ScriptStep step;
        step.line = number;
        bool blank = false;
        std::string reason;
        if (!ParseLine(line, step, blank, reason)) {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        }
        if (!blank)
            out.push_back(std::move(step));
    }
    steps = std::move(out);
    return true;
}

DialogScriptResponder::DialogScriptResponder(std::vector<ScriptStep> steps, std::string command)
    : steps_(std::move(steps)), command_(std::move(command)) {}

std::vector<plat::ResponderAction> DialogScriptResponder::Respond(const plat::Shown& shown) {
    std::fprintf(stderr, "hvhost %s: %s\n", command_.c_str(), plat::DescribeShown(shown).c_str());
    // One call per step still to come: each takes the next step when it is
    // due, so a window the steps open takes the steps that follow.
    std::vector<plat::ResponderAction> actions;
    // With five steps and next_ at 2 this gives three calls. A nested window may use up some of
    // them, and the outer window's surplus calls then return at once from Perform.
    for (size_t i = next_; i < steps_.size(); ++i)
        actions.push_back(plat::respond::Call([this](plat::HWND window) { Perform(window); }));
    return actions;
}

void DialogScriptResponder::Closed(const plat::Shown& shown) {
    if (shown.leftOpen)
        std::fprintf(stderr, "hvhost %s: %s cancelled at the end of the script\n", command_.c_str(),
                     plat::DescribeShown(shown).c_str());
}

void DialogScriptResponder::Perform(plat::HWND window) {
    // An earlier step may have closed the window. The step isn't consumed in that case and waits
    // for the next window.
    if (next_ >= steps_.size() || !plat::IsWindow(window))
        return;
    // next_ moves on before the action runs, because the action may open a modal window that comes
    // back into Perform. Moved afterwards, that window would repeat this same step.
    const ScriptStep& s = steps_[next_++];
    switch (s.kind) {
    case ScriptStep::Text:
        plat::PerformResponderAction(window, plat::respond::Text(s.id, s.value));
        break;
    case ScriptStep::Check:
        plat::PerformResponderAction(window, plat::respond::Check(s.id, s.number));
        break;
    case ScriptStep::Select:
        // Select takes a string, in which "#3" stands for the item at index 3.
        plat::PerformResponderAction(window, plat::respond::Select(s.id, "#" + std::to_string(s.number)));
        break;
    case ScriptStep::Click:
        plat::PerformResponderAction(window, plat::respond::Click(s.id));
        break;
    case ScriptStep::Answer:
        plat::PerformResponderAction(window, plat::respond::Answer(s.number));
        break;
    case ScriptStep::Key: {
        plat::HWND control = FindControl(window, s.id);
        // The step is used up all the same, and the script goes on with the next line.
        if (control == nullptr) {
            std::fprintf(stderr, "hvhost %s: script line %d: no control %d\n", command_.c_str(), s.line,
                         s.id);
            break;
        }
        // The injected key carries no target, so the control needs the focus first.
        plat::SetFocus(control);
        plat::InjectKeyPress(s.number);
        break;
    }
    case ScriptStep::End:
        // As the button would: OK validates first and may keep the window.
        plat::SendMessage(window, plat::WM_COMMAND, plat::WPARAM(s.number), 0);
        break;
    }
}

bool LoadDialogScript(const std::string& path, std::vector<ScriptStep>& steps, std::string& error,
                      bool& usage) {
    // Binary mode leaves the bytes as they are; ParseLine strips any carriage returns.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the script '" + path + "': " + std::strerror(errno);
        usage = false;
        return false;
    }
    std::ostringstream all;
    // An empty file copies nothing and parses to no steps, which counts as success.
    all << in.rdbuf();
    if (!ParseDialogScript(all.str(), steps, error)) {
        error = "script '" + path + "': " + error;
        usage = true;
        return false;
    }
    return true;
}

} // namespace hvhost::widgetry
