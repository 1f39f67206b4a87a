// hvhost config report [FILE]: the configuration report.
#include "Command.h"

#include <toolbase/ModuleList.h>

#include <platform/base/Files.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

const char* kUsage = "usage: hvhost config report [FILE]\n"
                     "\n"
                     "Writes the configuration report: summary, environment (secret-looking values\n"
                     "masked), the classic start-up and profile files, the loaded modules and the\n"
                     "modules of the program folder. With FILE the report is appended to it (the\n"
                     "file is created when missing); without, it goes to standard output.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "hvhost config: %s\n", message.c_str());
    return hvhost::kFailed;
}

bool ReadWhole(const std::string& path, std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    char block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        text.append(block, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The report, made in a temporary file of our own (the module list appends
// to a file it is given by name).
bool MakeReport(std::string& report, std::string& error) {
    plat::TempFile temporary;
    if (!temporary.Create(error, "hvhost-config-", ".txt"))
        return false;
    temporary.Close();
    std::string path = temporary.Path();
    if (!LogConfiguration(path.data(), nullptr) || !ReadWhole(path, report)) {
        error = "cannot make the report";
        return false;
    }
    return true;
}

// Appends the report to path: the earlier contents and the report are
// written together under a temporary name, so a failed write leaves the
// earlier file as it was.
int ReportToFile(const std::string& path) {
    std::string report, error, resolved;
    int code = 0;
    if (!plat::CheckReplaceable(path, resolved, error, code))
        return Fail(error);
    std::string text;
    struct stat info;
    if (::stat(resolved.c_str(), &info) == 0 && !ReadWhole(resolved, text))
        return Fail("cannot read " + path + ": " + std::strerror(errno));
    if (!MakeReport(report, error))
        return Fail(error);
    if (!plat::WriteFileReplacing(path, text + report, error))
        return Fail(error);
    return hvhost::kOk;
}

int ReportToStdout() {
    std::string report, error;
    if (!MakeReport(report, error))
        return Fail(error);
    if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size() || std::fflush(stdout) != 0)
        return Fail(std::string("cannot write the report: ") + std::strerror(errno));
    return hvhost::kOk;
}

int Run(const hvhost::Args& args) {
    if (args.empty() || args[0] != "report")
        return hvhost::UsageError("config", "expected 'report'");
    if (args.size() > 2)
        return hvhost::UsageError("config", "too many arguments");
    return args.size() == 2 ? ReportToFile(args[1]) : ReportToStdout();
}

const hvhost::Registration reg{{"config", "configuration report of this process", kUsage, Run}};

} // namespace
