/*
 * Decides what is done to a dialog, message box or menu in place of a user: a responder gets a
 * description of the shown window and answers with a list of actions. One responder is installed
 * process-wide behind a mutex; while there is none, a fallback takes default answers. Actions are
 * built in code or parsed from script text, one to a line, with an end or answer line closing the
 * step for one window. The script responder tries actions keyed to the window, then the next step
 * in order, then its policy for unscripted windows.
 */
#include <platform/ui/Responder.h>

#include "DialogRun.h"

#include <platform/base/MessageBox.h>
#include <platform/base/Numbers.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace plat {

namespace {

struct ButtonName {
    const char* name;
    int id;
};

// Searched by ButtonFromName ignoring case; a button without a name here can still be given by
// number.
constexpr ButtonName kButtonNames[] = {
    {"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
    {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO},       {"help", 300},
};

// Indexed by the numeric value of ShownKind, so the order must follow that enum and a new kind
// needs its name at the matching place.
constexpr const char* kShownKindNames[] = {
    "message box", "dialog",         "property sheet", "wizard",
    "open dialog", "save dialog",    "print dialog",   "page set-up dialog",
    "find dialog", "replace dialog", "popup menu",
};

// Folds ASCII letters only, whatever the locale; bytes of UTF-8 sequences pass unchanged.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // A script is split at '\n', so a line with a CRLF ending still carries its '\r' here.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Splits off the first blank-separated word.
std::string_view NextWord(std::string_view& rest) {
    // Leading blanks all go, but only one after the word: "100  hi" gives the word 100 and leaves
    // " hi", so a text value can begin with a blank.
    rest = Trim(rest);
    size_t end = 0;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t')
        ++end;
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    if (!rest.empty())
        rest.remove_prefix(1); // the one separator: VALUE keeps further blanks
    return word;
}

// Eleven characters are the longest 32-bit number, as in -2147483648. The id is written on success
// only.
bool ParseId(std::string_view word, int& id) {
    if (word.empty() || word.size() > 11)
        return false;
    int32_t value = 0;
    if (!ParseInt(word, value))
        return false;
    id = value;
    return true;
}

std::string Unescape(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        // Any escaped character besides n and t stands for itself, so two backslashes give one.
        out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return out;
}

// Returns false so that a parser can report and leave in one statement; error may be null when the
// caller wants no reason.
bool Failed(std::string* error, std::string why) {
    if (error)
        *error = std::move(why);
    return false;
}

// needsValue marks a value that must not be empty. Text and check say false because
// ParseResponderLine reads their optional values in branches of their own.
struct ActionWord {
    const char* word;
    ActionKind kind;
    bool needsId;
    bool needsValue;
};

constexpr ActionWord kActionWords[] = {
    {"text", ActionKind::Text, true, false},    {"check", ActionKind::Check, true, false},
    {"select", ActionKind::Select, true, true}, {"click", ActionKind::Click, true, false},
    {"key", ActionKind::Key, false, true},      {"answer", ActionKind::Answer, false, true},
    {"end", ActionKind::End, false, false},
};

// A function-local static is built on first use, so the lock is ready even for callers that run
// during static initialisation.
std::mutex& ResponderLock() {
    static std::mutex lock;
    return lock;
}

// Hands out a reference to the shared slot, so the caller must hold ResponderLock for as long as
// it uses it.
std::shared_ptr<Responder>& Installed() {
    static std::shared_ptr<Responder> responder;
    return responder;
}

// Takes the default answers and says on stderr what was asked.
class DefaultResponder : public Responder {
public:
    std::vector<ResponderAction> Respond(const Shown& shown) override {
        std::fprintf(stderr, "%s: taking the default answer\n", DescribeShown(shown).c_str());
        return DefaultActions(shown);
    }
};

// Strips modifiers from the front one at a time, then checks what is left. The key must not be
// empty, since key[0] is read; ParseResponderLine refuses an empty value first.
bool ParseKeyName(std::string_view key) {
    static constexpr const char* kNamed[] = {
        "enter", "return", "esc", "escape", "tab",      "space",  "up",        "down",   "left",
        "right", "home",   "end", "pageup", "pagedown", "delete", "backspace", "insert",
    };
    for (;;) {
        const size_t plus = key.find('+');
        // A plus in last place is the key itself: in "ctrl++" the first plus ends the modifier and
        // the second remains as the key.
        if (plus == std::string_view::npos || plus + 1 == key.size())
            break;
        const std::string_view modifier = key.substr(0, plus);
        if (!SameIgnoringCase(modifier, "ctrl") && !SameIgnoringCase(modifier, "shift") &&
            !SameIgnoringCase(modifier, "alt"))
            return false;
        key.remove_prefix(plus + 1);
    }
    if (key.size() == 1)
        return key[0] > ' ' && key[0] < 0x7F;
    for (const char* name : kNamed)
        if (SameIgnoringCase(key, name))
            return true;
    // F1 to F12; a lone "f" was already accepted above as a letter.
    if ((key[0] == 'F' || key[0] == 'f') && key.size() <= 3) {
        int n = 0;
        return ParseId(key.substr(1), n) && n >= 1 && n <= 12;
    }
    return false;
}

} // namespace

const char* ShownKindName(ShownKind kind) {
    return kShownKindNames[int(kind)];
}

// Finds the first control with the id, or null. The pointer goes into controls and is good only
// while that list is unchanged.
const ShownControl* Shown::Control(int id) const {
    for (const auto& c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

namespace respond {
// These builders fill ResponderAction by position: kind, id, value, state, function. A change in
// the order of its fields has to be followed here.
ResponderAction Text(int id, std::string value) {
    return {ActionKind::Text, id, std::move(value), 1, {}};
}
ResponderAction Check(int id, int state) {
    return {ActionKind::Check, id, {}, state, {}};
}
ResponderAction Select(int id, std::string item) {
    return {ActionKind::Select, id, std::move(item), 1, {}};
}
ResponderAction Click(int id) {
    return {ActionKind::Click, id, {}, 1, {}};
}
ResponderAction Key(std::string key) {
    return {ActionKind::Key, 0, std::move(key), 1, {}};
}
ResponderAction Answer(int button) {
    return {ActionKind::Answer, button, {}, 1, {}};
}
ResponderAction End() {
    return {ActionKind::End, 0, {}, 1, {}};
}
ResponderAction Call(std::function<void(HWND)> code) {
    return {ActionKind::Call, 0, {}, 1, std::move(code)};
}
} // namespace respond

Responder::~Responder() = default;
void Responder::Closed(const Shown&) {}

// Null uninstalls. The answer is what was installed before, null if nothing was, and can be passed
// back in to restore it; the fallback of CurrentResponder is not reported.
std::shared_ptr<Responder> SetResponder(std::shared_ptr<Responder> responder) {
    const bool on = responder != nullptr;
    std::shared_ptr<Responder> previous;
    {
        // The old responder is moved out rather than destroyed under the lock, and the bridge is
        // told after the lock is released.
        std::lock_guard guard(ResponderLock());
        previous = std::move(Installed());
        Installed() = std::move(responder);
    }
    dlg::BridgeMessageBoxes(on);
    return previous;
}

// Answers by value, so the caller's share keeps the responder alive even if another is installed
// meanwhile.
std::shared_ptr<Responder> CurrentResponder() {
    std::lock_guard guard(ResponderLock());
    if (!Installed()) {
        static const std::shared_ptr<Responder> fallback = std::make_shared<DefaultResponder>();
        return fallback;
    }
    return Installed();
}

// A menu is left with Esc so that no command is chosen; windows other than menus and message boxes
// get Enter.
std::vector<ResponderAction> DefaultActions(const Shown& shown) {
    if (shown.kind == ShownKind::MessageBox)
        return {respond::Answer(DefaultButtonAnswer(shown.style))};
    if (shown.kind == ShownKind::PopupMenu)
        return {respond::Key("Esc")};
    return {respond::Key("Enter")};
}

// Leaves out what is empty and prefers the numeric id to the name, as in: dialog 120 [Options]
// some text.
std::string DescribeShown(const Shown& shown) {
    std::string out = ShownKindName(shown.kind);
    if (shown.templateId)
        out += " " + std::to_string(shown.templateId);
    else if (!shown.templateName.empty())
        out += " \"" + shown.templateName + "\"";
    if (!shown.caption.empty())
        out += " [" + shown.caption + "]";
    if (!shown.text.empty())
        out += " " + shown.text;
    return out;
}

// Zero means no such button: "yes" gives IDYES and "7" gives 7, while "0", "-1" and unknown words
// give 0.
int ButtonFromName(std::string_view name) {
    name = Trim(name);
    for (const auto& b : kButtonNames)
        if (SameIgnoringCase(name, b.name))
            return b.id;
    int id = 0;
    return ParseId(name, id) && id > 0 ? id : 0;
}

// A blank line or a # comment succeeds with blank set. Then, as on failure, action is left
// untouched, because the fields are gathered in a local first.
bool ParseResponderLine(std::string_view line, ResponderAction& action, bool& blank, std::string* error) {
    std::string_view rest = Trim(line);
    blank = rest.empty() || rest.front() == '#';
    if (blank)
        return true;
    const std::string_view word = NextWord(rest);
    const ActionWord* found = nullptr;
    for (const auto& w : kActionWords)
        if (SameIgnoringCase(word, w.word))
            found = &w;
    if (found == nullptr)
        return Failed(error, "unknown action '" + std::string(word) + "'");
    ResponderAction parsed;
    parsed.kind = found->kind;
    if (found->needsId && !ParseId(NextWord(rest), parsed.id))
        return Failed(error, std::string(found->word) + " needs a control id");
    if (parsed.kind == ActionKind::Text) {
        parsed.value = Unescape(rest); // may be empty: clears the control
    } else if (parsed.kind == ActionKind::Check) {
        const std::string_view state = Trim(rest);
        // Without a state the action keeps its default one.
        if (!state.empty() && (!ParseId(state, parsed.state) || parsed.state < 0 || parsed.state > 2))
            return Failed(error, "check takes a state of 0, 1 or 2");
    } else if (found->needsValue) {
        parsed.value = Unescape(Trim(rest));
        if (parsed.value.empty())
            return Failed(error, std::string(found->word) + " needs a value");
    } else if (!Trim(rest).empty()) {
        return Failed(error, std::string(found->word) + " takes nothing after it");
    }
    if (parsed.kind == ActionKind::Key && !ParseKeyName(parsed.value))
        return Failed(error, "unknown key '" + parsed.value + "'");
    if (parsed.kind == ActionKind::Answer) {
        // The number goes into id, as respond::Answer puts it, so a misspelt button fails when the
        // script is read.
        parsed.id = ButtonFromName(parsed.value);
        if (parsed.id == 0)
            return Failed(error, "unknown button '" + parsed.value + "'");
    }
    action = std::move(parsed);
    return true;
}

// Steps are gathered apart and appended only once the whole text has parsed, so a failure adds
// nothing. The lines "text 100 hi", "answer ok", "check 101" give two steps, the second closed by
// the end of the text.
bool ParseResponderScript(std::string_view text, std::vector<std::vector<ResponderAction>>& steps,
                          std::string* error) {
    std::vector<std::vector<ResponderAction>> parsed;
    std::vector<ResponderAction> step;
    size_t lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        ResponderAction action;
        bool blank = false;
        std::string why;
        if (!ParseResponderLine(line, action, blank, &why))
            return Failed(error, "line " + std::to_string(lineNumber) + ": " + why);
        if (blank)
            continue;
        // An answer both belongs to its step and closes it; end only closes. An end with nothing
        // before it gives an empty step, which answers a window with no actions.
        const bool closes = action.kind == ActionKind::End || action.kind == ActionKind::Answer;
        if (action.kind != ActionKind::End)
            step.push_back(std::move(action));
        if (closes) {
            parsed.push_back(std::move(step));
            // A moved-from vector has no promised content, so it is emptied before the next step.
            step.clear();
        }
    }
    if (!step.empty())
        parsed.push_back(std::move(step));
    for (auto& s : parsed)
        steps.push_back(std::move(s));
    return true;
}

ScriptResponder::ScriptResponder(Unscripted unscripted) : unscripted_(unscripted) {}

ScriptResponder& ScriptResponder::For(unsigned templateId, std::vector<ResponderAction> actions) {
    keyed_.push_back({templateId, {}, {}, std::move(actions), false});
    return *this;
}

ScriptResponder& ScriptResponder::ForName(std::string templateName, std::vector<ResponderAction> actions) {
    keyed_.push_back({0, std::move(templateName), {}, std::move(actions), false});
    return *this;
}

ScriptResponder& ScriptResponder::ForText(std::string text, std::vector<ResponderAction> actions) {
    keyed_.push_back({0, {}, std::move(text), std::move(actions), false});
    return *this;
}

ScriptResponder& ScriptResponder::Then(std::vector<ResponderAction> actions) {
    steps_.push_back(std::move(actions));
    return *this;
}

bool ScriptResponder::AddText(std::string_view script, std::string* error) {
    return ParseResponderScript(script, steps_, error);
}

void ScriptResponder::OnFailure(std::function<void(const std::string&)> handler) {
    onFailure_ = std::move(handler);
}

// The first key that is set decides: the id, then the name ignoring case, then the text, which
// must equal the whole text or caption exactly.
bool ScriptResponder::Matches(const Keyed& keyed, const Shown& shown) const {
    if (keyed.templateId)
        return keyed.templateId == shown.templateId;
    if (!keyed.name.empty())
        return SameIgnoringCase(keyed.name, shown.templateName);
    return keyed.text == shown.text || keyed.text == shown.caption;
}

std::vector<ResponderAction> ScriptResponder::Respond(const Shown& shown) {
    // Keyed actions answer every showing of their window, first the unused
    // ones so that two entries for one id serve two showings in turn.
    Keyed* match = nullptr;
    // With entries A and B for one id, the showings get A, B, then A again: an unused entry
    // displaces a used one, and otherwise the first match stays.
    for (auto& keyed : keyed_)
        if (Matches(keyed, shown) && (match == nullptr || (match->used && !keyed.used)))
            match = &keyed;
    if (match) {
        match->used = true;
        return match->actions;
    }
    // Each step serves one window; a keyed match above does not use one up.
    if (nextStep_ < steps_.size())
        return steps_[nextStep_++];
    if (unscripted_ == Unscripted::Default) {
        std::fprintf(stderr, "%s: taking the default answer\n", DescribeShown(shown).c_str());
        return DefaultActions(shown);
    }
    const std::string report = "unscripted " + DescribeShown(shown);
    // With a handler the window gets an empty list; without one the process ends.
    if (onFailure_) {
        onFailure_(report);
    } else {
        std::fprintf(stderr, "%s\n", report.c_str());
        std::abort();
    }
    return {};
}

void ScriptResponder::Closed(const Shown& shown) {
    record_.push_back(shown);
}

// Steps not reached plus keyed entries that matched no window; zero means the script was used up.
size_t ScriptResponder::Unused() const {
    size_t unused = steps_.size() - nextStep_;
    for (const auto& keyed : keyed_)
        unused += keyed.used ? 0 : 1;
    return unused;
}

} // namespace plat
