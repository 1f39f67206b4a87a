// Subcommands of hvhost label that live in files of their own register
// themselves here:
//   static const hvhost::label::Subcommand sub{"name", Run};
// where Run gets the arguments after "label" (the subcommand's name first);
// the label command hands them what it does not know itself.
#pragma once

#include "Command.h"

namespace hvhost::label {

inline constexpr const char* kName = "label";

struct Subcommand {
    Subcommand(const char* name, int (*run)(const Args& args));
};

// The registered subcommand of that name, or null.
int (*FindSubcommand(const std::string& name))(const Args&);

// "hvhost label: <message>" on stderr; kFailed.
int Fail(const std::string& message);

} // namespace hvhost::label
