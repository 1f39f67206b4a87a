// hvhost label: the math text of widgetry from the command line. Each
// subcommand lives in a file of its own and registers itself here:
//   static const hvhost::label::Subcommand sub{"name", Run};
// where Run gets the arguments after "label" (the subcommand's name first).
#pragma once

#include "Command.h"

namespace hvhost::label {

inline constexpr const char* kName = "label";

struct Subcommand {
    Subcommand(const char* name, int (*run)(const Args& args));
};

// "hvhost label: <message>" on stderr; kFailed.
int Fail(const std::string& message);

} // namespace hvhost::label
