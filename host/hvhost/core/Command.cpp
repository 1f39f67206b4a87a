#include "Command.h"

#include <cstdio>

namespace hvhost {

namespace {

std::vector<Command>& Registry() {
    static std::vector<Command> commands;
    return commands;
}

} // namespace

Registration::Registration(const Command& command) {
    Registry().push_back(command);
}

const std::vector<Command>& Commands() {
    return Registry();
}

int UsageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "hvhost %s: %s\n(see 'hvhost help %s')\n", command, message.c_str(), command);
    return kUsage;
}

} // namespace hvhost
