// The answers of `hvhost attrib edit --script FILE`: one action a line on
// the innermost open dialog or box, in order:
//
//   text ID VALUE          type VALUE into control ID (the rest of the line)
//   check ID 0|1           set check box ID
//   select ID INDEX        choose item INDEX (from 0) of a list or combo box
//   click ID               click button ID
//   key ID VK              press virtual key VK (a number, or a key name such
//                          as Esc, Space, Enter, Down) with control ID focused
//   answer IDYES|IDNO      press that button of a box (also IDOK, IDCANCEL, ...)
//   end IDOK|IDCANCEL      close the dialog or box as its OK or Cancel would
//
// Blank lines and lines starting with '#' are skipped. What is still open
// when the lines run out is cancelled; stderr names each box and dialog.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <platform/ui/Responder.h>

namespace hvhost::widgetry {

struct ScriptStep {
    enum Kind { Text, Check, Select, Click, Key, Answer, End } kind = End;
    int id = 0;
    int number = 0; // the state, index, key or button
    std::string value;
    int line = 0;
};

// False with "line N: reason" for the first bad line.
bool ParseDialogScript(std::string_view text, std::vector<ScriptStep>& steps, std::string& error);

// Hands the steps one at a time to whatever window is innermost when each
// is due.
class DialogScriptResponder : public plat::Responder {
public:
    DialogScriptResponder(std::vector<ScriptStep> steps, std::string command);
    std::vector<plat::ResponderAction> Respond(const plat::Shown& shown) override;
    void Closed(const plat::Shown& shown) override;
    size_t Remaining() const { return steps_.size() - next_; }

private:
    void Perform(plat::HWND window);

    std::vector<ScriptStep> steps_;
    size_t next_ = 0;
    std::string command_;
};

// Reads and parses a script file; false with the message (a bad line is a
// usage error, an unreadable file a failure: `usage` says which).
bool LoadDialogScript(const std::string& path, std::vector<ScriptStep>& steps, std::string& error,
                      bool& usage);

} // namespace hvhost::widgetry
