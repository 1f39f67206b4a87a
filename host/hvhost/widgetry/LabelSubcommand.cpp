// The table of hvhost label's subcommands that live in files of their own.
#include "LabelSubcommand.h"

#include <cstdio>
#include <map>
#include <string>

namespace hvhost::label {
namespace {

std::map<std::string, int (*)(const Args&)>& Table() {
    static std::map<std::string, int (*)(const Args&)> table;
    return table;
}

} // namespace

Subcommand::Subcommand(const char* name, int (*run)(const Args& args)) {
    Table()[name] = run;
}

int (*FindSubcommand(const std::string& name))(const Args&) {
    const auto it = Table().find(name);
    return it != Table().end() ? it->second : nullptr;
}

int Fail(const std::string& message) {
    if (!message.empty())
        std::fprintf(stderr, "hvhost %s: %s\n", kName, message.c_str());
    return kFailed;
}

} // namespace hvhost::label
