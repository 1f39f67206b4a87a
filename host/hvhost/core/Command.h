// The subcommand registry of hvhost. A command file registers itself with
//   static const hvhost::Registration reg{{"name", "summary", "usage", Run}};
// where Run(args) gets the arguments after the command name and returns the
// exit status: 0 success, 1 a failed operation, 2 bad usage.
#pragma once

#include <string>
#include <vector>

namespace hvhost {

using Args = std::vector<std::string>;

struct Command {
    const char* name;
    const char* summary; // one line for the command list
    const char* usage;   // the full help text of the command
    int (*run)(const Args& args);
};

struct Registration {
    explicit Registration(const Command& command);
};

const std::vector<Command>& Commands();

// Exit statuses.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// Prints "hvhost <name>: <message>" and the command's usage hint to stderr;
// returns kUsage.
int UsageError(const char* command, const std::string& message);

} // namespace hvhost
