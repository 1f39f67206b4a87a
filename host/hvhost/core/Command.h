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
    // A subcommand whose `--help` its run answers with a help of its own
    // (`image warp`); null when --help after the command always gets `usage`.
    const char* subcommandWithHelp = nullptr;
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
// returns kUsage. A message "unknown option 'X'" gets the nearest option of
// the command's usage text as a suggestion.
int UsageError(const char* command, const std::string& message);

// " (did you mean 'NAME'?)" for the candidate nearest to given, when one is
// near enough to be a slip of the keyboard; else "".
std::string Suggestion(const std::string& given, const std::vector<std::string>& candidates);

// The command names, for the suggestion of an unknown one.
std::vector<std::string> CommandNames();

} // namespace hvhost
