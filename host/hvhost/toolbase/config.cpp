// hvhost config report [FILE]: the configuration report.
#include "Command.h"

#include <toolbase/ModuleList.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const char* kUsage = "usage: hvhost config report [FILE]\n"
                     "\n"
                     "Writes the configuration report: summary, environment (secret-looking values\n"
                     "masked), the classic start-up and profile files, the loaded modules and the\n"
                     "modules of the program folder. With FILE the report is appended to it (the\n"
                     "file is created when missing); without, it goes to standard output.\n";

int ReportToFile(std::string path) {
    if (std::FILE* f = std::fopen(path.c_str(), "ab"))
        std::fclose(f);
    if (!LogConfiguration(path.data(), nullptr)) {
        std::fprintf(stderr, "hvhost config: cannot write the report to %s\n", path.c_str());
        return hvhost::kFailed;
    }
    return hvhost::kOk;
}

int ReportToStdout() {
    char name[] = "/tmp/hvhost-config-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        std::perror("hvhost config: temporary file");
        return hvhost::kFailed;
    }
    close(fd);
    int status = ReportToFile(name);
    if (status == hvhost::kOk) {
        if (std::FILE* f = std::fopen(name, "rb")) {
            char block[4096];
            size_t n;
            while ((n = std::fread(block, 1, sizeof block, f)) > 0)
                std::fwrite(block, 1, n, stdout);
            std::fclose(f);
        }
    }
    unlink(name);
    return status;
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
