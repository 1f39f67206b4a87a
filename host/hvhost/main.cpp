// hvhost: the stand-in host application, a command-line program that drives
// the libraries the way the desktop host does.
#include "Command.h"
#include "HostCallback.h"

#include <platform/base/MemoryRanOut.h>
#ifdef HVHOST_WITH_UI
#include "ui/ResponderOptions.h"
#endif

#include <platform/base/Library.h>
#include <platform/base/Paths.h>
#include <platform/base/Profile.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>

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
    std::printf("\noptions: --help (also after a command), --version\n"
                "        -q, --quiet (anywhere): no progress and no summary line\n"
#ifdef HVHOST_WITH_UI
                "        --ask, --script FILE (before the command): questions the command asks are\n"
                "        answered on the terminal, or by the responder script FILE; otherwise each\n"
                "        takes its default answer, said on stderr\n"
#endif
                "exit status: 0 done, 1 the operation failed, 2 bad usage (nothing done),\n"
                "             128+N ended by signal N (SIGTERM 143, SIGHUP 129)\n");
}

// A help text as printed: it ends with a line end whatever its source.
void PrintUsage(const char* usage) {
    std::printf("%s", usage);
    const size_t n = std::strlen(usage);
    if (n == 0 || usage[n - 1] != '\n')
        std::putchar('\n');
}

int Run(const Args& words) {
    if (words.empty()) {
        PrintOverview();
        return kUsage;
    }
    const std::string& name = words[0];
    if (name == "--version") {
        std::printf("hvhost %s\n", HVHOST_VERSION);
        return kOk;
    }
    if (name == "--help" || name == "-h" || name == "help") {
        if (name == "help" && words.size() > 1) {
            if (const Command* c = Find(words[1])) {
                PrintUsage(c->usage);
                return kOk;
            }
            std::fprintf(stderr, "hvhost: unknown command '%s'%s\n", words[1].c_str(),
                         Suggestion(words[1], CommandNames()).c_str());
            return kUsage;
        }
        PrintOverview();
        return kOk;
    }
    const Command* command = Find(name);
    if (command == nullptr) {
        std::fprintf(stderr, "hvhost: unknown command '%s'%s (see 'hvhost --help')\n", name.c_str(),
                     Suggestion(name, CommandNames()).c_str());
        return kUsage;
    }
    Args args(words.begin() + 1, words.end());
    const bool ownHelp =
        command->subcommandWithHelp != nullptr && args.size() == 2 && args[0] == command->subcommandWithHelp;
    if (!ownHelp && std::find(args.begin(), args.end(), "--help") != args.end()) {
        PrintUsage(command->usage);
        return kOk;
    }
    return command->run(args);
}

bool g_saidOutOfMemory = false;

int SayOutOfMemory() {
    std::fprintf(stderr, "hvhost: out of memory\n");
    g_saidOutOfMemory = true;
    return kFailed;
}

// An allocation that fails is noted before it throws, so that a library
// that turned the exception into a failure of its own is still heard as
// memory running out.
void NoteFailedAllocation() {
    plat::NoteMemoryRanOut();
    std::set_new_handler(nullptr); // the allocation now throws
}

// Memory the system cannot give ends the command like any failed operation:
// the outputs not yet moved into place are abandoned as the stack unwinds.
int RunGuarded(int argc, char** argv) {
    try {
        // -q anywhere: the commands never see it.
        Args words;
        for (int k = 1; k < argc; ++k)
            if (std::strcmp(argv[k], "-q") == 0 || std::strcmp(argv[k], "--quiet") == 0)
                HostCallback::SetQuiet(true);
            else
                words.emplace_back(argv[k]);
        return Run(words);
    } catch (const std::bad_alloc&) {
        return SayOutOfMemory();
    } catch (const std::length_error&) {
        return SayOutOfMemory();
    }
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

// An installed tree keeps the plug-ins apart from the libraries, in the
// folder the shipped profile names ("Folders", "Plug-ins", relative to the
// profile's own folder); the libraries and hvhost look for a plug-in there
// after their own folders, whichever profile a command reads.
void AddPluginFolder() {
    const std::string program = plat::ProgramFileName();
    if (program.empty())
        return;
    const std::string folder(plat::FolderOf(program));
    const std::string profile = plat::JoinPath(folder, "hvhost.ini");
    char value[1024] = "";
    plat::GetPrivateProfileString("Folders", "Plug-ins", "", value, sizeof value, profile.c_str());
    if (*value)
        plat::AddLibraryFolder((std::filesystem::path(folder) / value).lexically_normal().string());
}

} // namespace

} // namespace hvhost

int main(int argc, char** argv) {
#ifdef HVHOST_WITH_UI
    if (!hvhost::TakeResponderOptions(argc, argv))
        return hvhost::kUsage;
#endif
    // A closed pipe behind standard output is a failed write, said as such.
    std::signal(SIGPIPE, SIG_IGN);
    std::set_new_handler(hvhost::NoteFailedAllocation);
    hvhost::AddPluginFolder();
    int status = hvhost::RunGuarded(argc, argv);
    // A failure that came of memory running out, in whichever library, is
    // said as such.
    if (status == hvhost::kFailed && plat::MemoryRanOut() && !hvhost::g_saidOutOfMemory)
        hvhost::SayOutOfMemory();
    // A command that finished has done its work, even when the signal came
    // after its outputs took their names; one that it stopped ends as a shell
    // reports a program the signal ended.
    if (int signal = hvhost::HostCallback::TerminatingSignal(); signal && status != hvhost::kOk)
        status = 128 + signal;
    return hvhost::CheckStandardOutput(status);
}
