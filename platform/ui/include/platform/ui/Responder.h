// The responder: every modal thing (message box, modal dialog, property
// sheet, common dialog, popup menu) is answered by the responder the host
// installs, once its window is up, initialised and painted. A responder
// answers with actions that the modal loop then performs one at a time as
// real input would arrive: typing into an edit, clicking a button, pressing
// a key. A loop the actions leave open is closed with IDCANCEL and reported.
//
// Scripts come in two forms: C++ actions per template id or box text, and a
// text form of one action a line:
//
//   text ID VALUE    type VALUE into control ID (replacing its text)
//   check ID [0|1|2] click check box ID until it shows the state (default 1)
//   select ID ITEM   choose ITEM (its text, or #N for the N-th, from 0) in a list or combo box
//   click ID         click button ID
//   key KEY          press KEY (Enter, Esc, Tab, Shift+Tab, Space, Up, Down, Left, Right,
//                    Home, End, PageUp, PageDown, Delete, Backspace, F1..F12, a letter or
//                    digit, with Ctrl+, Shift+ or Alt+ before it)
//   answer BUTTON    press the button (ok, cancel, yes, no, abort, retry, ignore, help, or an id)
//   end              the actions for this window end here; the next ones go to the next
//
// Blank lines and lines starting with '#' are skipped; in VALUE, \n, \t and
// \\ stand for a line break, a tab and a backslash.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <platform/base/Handles.h>
#include <platform_ui/platform_ui_export.h>

namespace plat {

enum class ShownKind {
    MessageBox,
    Dialog,
    PropertySheet,
    Wizard,
    FileOpen,
    FileSave,
    Print,
    PageSetup,
    Find,
    Replace,
    PopupMenu,
};

PLATFORM_UI_API const char* ShownKindName(ShownKind kind);

// One control of a shown window as it stood when the responder was asked.
struct ShownControl {
    int id = 0;
    std::string className;
    std::string text;
    int check = -1; // a check box or radio button: 0, 1 or 2; else -1
    std::vector<std::string> items;
    int selection = -1;
    bool enabled = true;
    bool visible = true;
};

// What was shown, and how it ended.
struct Shown {
    ShownKind kind = ShownKind::Dialog;
    HWND window = nullptr;
    HWND owner = nullptr;
    unsigned templateId = 0; // 0: by name, or built at run time
    std::string templateName;
    std::string caption;
    std::string text;   // a message box's text
    unsigned style = 0; // a message box's style
    std::vector<ShownControl> controls;
    int result = 0;
    bool leftOpen = false; // the actions ran out with the window open: closed with IDCANCEL

    // The control with `id`, or null.
    PLATFORM_UI_API const ShownControl* Control(int id) const;
};

enum class ActionKind { Text, Check, Select, Click, Key, Answer, End, Call };

struct ResponderAction {
    ActionKind kind = ActionKind::End;
    int id = 0;
    std::string value; // the text, the item, the key or the button
    int state = 1;     // Check
    std::function<void(HWND)> call;
};

// Builders for the C++ form.
namespace respond {
PLATFORM_UI_API ResponderAction Text(int id, std::string value);
PLATFORM_UI_API ResponderAction Check(int id, int state = 1);
PLATFORM_UI_API ResponderAction Select(int id, std::string item);
PLATFORM_UI_API ResponderAction Click(int id);
PLATFORM_UI_API ResponderAction Key(std::string key);
PLATFORM_UI_API ResponderAction Answer(int button);
PLATFORM_UI_API ResponderAction End();
// C++ code run with the window at this point of the script.
PLATFORM_UI_API ResponderAction Call(std::function<void(HWND)> code);
} // namespace respond

class PLATFORM_UI_API Responder {
public:
    virtual ~Responder();
    // The actions for what is shown.
    virtual std::vector<ResponderAction> Respond(const Shown& shown) = 0;
    // Told once the window is gone (`shown` carries the result).
    virtual void Closed(const Shown& shown);
};

// Installs a responder (null restores the default) and returns the one it
// replaces. The default takes each window's default answer (its default
// button) and says on stderr what was asked.
PLATFORM_UI_API std::shared_ptr<Responder> SetResponder(std::shared_ptr<Responder> responder);
// The installed responder (the default when none is).
PLATFORM_UI_API std::shared_ptr<Responder> CurrentResponder();

// The default answer's action: the message box's default button, or Enter
// (the default push button) for another window.
PLATFORM_UI_API std::vector<ResponderAction> DefaultActions(const Shown& shown);

// Performs one action on a window as the modal loops do (the messages it
// causes are left in the queue); false, with the reason on stderr, when it
// names a control the window does not have.
PLATFORM_UI_API bool PerformResponderAction(HWND window, const ResponderAction& action);

// A line describing what was shown, for stderr and reports.
PLATFORM_UI_API std::string DescribeShown(const Shown& shown);

// Text form. A line into an action: false with the reason for a bad one;
// `blank` is set for a blank or comment line.
PLATFORM_UI_API bool ParseResponderLine(std::string_view line, ResponderAction& action, bool& blank,
                                        std::string* error = nullptr);
// A whole script into its steps (each ended by `end`, an `answer`, or the
// end of the text). False with "line N: reason" for the first bad line.
PLATFORM_UI_API bool ParseResponderScript(std::string_view text,
                                          std::vector<std::vector<ResponderAction>>& steps,
                                          std::string* error = nullptr);
// The button id of an answer name ("ok", "Yes", "7"); 0 for none.
PLATFORM_UI_API int ButtonFromName(std::string_view name);

// A script: actions per template id, per box text (or caption), then steps in
// order for whatever else is shown. Everything shown is recorded.
class PLATFORM_UI_API ScriptResponder : public Responder {
public:
    // What happens to a window the script has no actions for.
    enum class Unscripted {
        Default, // its default answer, said on stderr
        Fail,    // reported through the failure handler, then closed with IDCANCEL
    };

    explicit ScriptResponder(Unscripted unscripted = Unscripted::Fail);

    ScriptResponder& For(unsigned templateId, std::vector<ResponderAction> actions);
    ScriptResponder& ForName(std::string templateName, std::vector<ResponderAction> actions);
    ScriptResponder& ForText(std::string text, std::vector<ResponderAction> actions);
    ScriptResponder& Then(std::vector<ResponderAction> actions);
    // Adds the steps of a text script; false (nothing added) on a bad line.
    bool AddText(std::string_view script, std::string* error = nullptr);

    // Replaces the failure handler; the default prints the report on stderr
    // and aborts, so that an unscripted question can never pass unseen.
    void OnFailure(std::function<void(const std::string&)> handler);

    std::vector<ResponderAction> Respond(const Shown& shown) override;
    void Closed(const Shown& shown) override;

    // Everything shown, in order, as it was when it closed.
    const std::vector<Shown>& Record() const { return record_; }
    // Keyed and ordered steps not used yet.
    size_t Unused() const;

private:
    struct Keyed {
        unsigned templateId = 0;
        std::string name;
        std::string text;
        std::vector<ResponderAction> actions;
        bool used = false;
    };
    bool Matches(const Keyed& keyed, const Shown& shown) const;

    Unscripted unscripted_;
    std::vector<Keyed> keyed_;
    std::vector<std::vector<ResponderAction>> steps_;
    size_t nextStep_ = 0;
    std::vector<Shown> record_;
    std::function<void(const std::string&)> onFailure_;
};

// The modal loop's parts, for a program that runs a window's loop itself
// because the window waits for a worker between the responder's answers (a
// wizard whose pages download): what the window shows now, one action
// performed on it (false, said on stderr, when it names no control), and the
// messages waiting in the queue run through the window's dialog manager
// (WM_QUIT among them ends the window with IDCANCEL and is posted again).
PLATFORM_UI_API Shown SnapshotShown(HWND window, ShownKind kind);
PLATFORM_UI_API bool PerformResponderAction(HWND window, const ResponderAction& action);
PLATFORM_UI_API void PumpModalMessages(HWND window);

// Installs a responder for a scope and puts the earlier one back after it.
class ScopedResponder {
public:
    explicit ScopedResponder(std::shared_ptr<Responder> responder)
        : previous_(SetResponder(std::move(responder))) {}
    ~ScopedResponder() { SetResponder(std::move(previous_)); }
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;

private:
    std::shared_ptr<Responder> previous_;
};

} // namespace plat
