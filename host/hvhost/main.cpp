// hvhost: the stand-in host application, a command-line program that drives
// the libraries the way the desktop host does.
#include "Command.h"
#include "HostCallback.h"
#ifdef HVHOST_WITH_UI
#include "ui/ResponderOptions.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hvhost {

namespace {

const Command* Find(const std::string& name) {
    for (const auto& c : Commands())
        if (name == c.name)
            return &c;
    return nullptr;
}

void PrintOverview() {
    std::printf("usage: hvhost <command> [arguments]\n"
                "       hvhost help <command>\n\n"
                "commands:\n");
    std::vector<Command> sorted = Commands();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const auto& c : sorted)
        std::printf("  %-12s %s\n", c.name, c.summary);
}

int Run(int argc, char** argv) {
    if (argc < 2) {
        PrintOverview();
        return kUsage;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        if (name == "help" && argc > 2) {
            if (const Command* c = Find(argv[2])) {
                std::printf("%s", c->usage);
                return kOk;
            }
            std::fprintf(stderr, "hvhost: unknown command '%s'\n", argv[2]);
            return kUsage;
        }
        PrintOverview();
        return kOk;
    }
    const Command* command = Find(name);
    if (command == nullptr) {
        std::fprintf(stderr, "hvhost: unknown command '%s' (see 'hvhost --help')\n", name.c_str());
        return kUsage;
    }
    Args args(argv + 2, argv + argc);
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        std::printf("%s", command->usage);
        return kOk;
    }
    return command->run(args);
}

// What went to standard output must have arrived: a full disk or a closed
// pipe behind it is a failure, not a success.
int CheckStandardOutput(int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    const int code = errno;
    std::fprintf(stderr, "hvhost: cannot write the output: %s\n", code ? std::strerror(code) : "write error");
    return status == kOk ? kFailed : status;
}

} // namespace

} // namespace hvhost

int main(int argc, char** argv) {
#ifdef HVHOST_WITH_UI
    if (!hvhost::TakeResponderOptions(argc, argv))
        return hvhost::kUsage;
#endif
    int status = hvhost::Run(argc, argv);
    if (int signal = hvhost::HostCallback::TerminatingSignal())
        status = 128 + signal; // as a shell reports a program that the signal ended
    return hvhost::CheckStandardOutput(status);
}
