// The drawing scripts of `hvhost gdi draw`: one platform call a line, run
// against one DC. The syntax is in kScriptSyntaxHelp.
#pragma once

#include <platform/gdi/GdiTypes.h>

#include <string>
#include <string_view>

namespace hvhost::gdi {

// The syntax as the command's help text gives it.
extern const char kScriptSyntaxHelp[];
// The calls a script may make, one a line with the names of their arguments.
std::string ScriptCallList();

struct ScriptError {
    int line = 0; // 1-based
    std::string message;
};

// Runs the script's lines in order against dc. False at the first line that
// cannot be parsed or whose call fails, with the line and a message; the
// lines before it have drawn.
bool RunScript(plat::HDC dc, std::string_view script, ScriptError& error);

} // namespace hvhost::gdi
