// wsi-probe FILTER.so IN [--flags N] [--options "..."] [--memory] [--responder FILE] [--count]
//
// Runs one import of a worksheet import filter as the worksheet would and
// prints each record it delivers, one a line, then the reports and the
// result; with --count only the number of records. Exit status 0 for result 1, 1 for another result, 2 for a
// usage or load error.
#include <testkit/WsiHost.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <platform/ui/Responder.h>
#include <toolbase/CallerInstance.h>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: wsi-probe FILTER.so IN [--flags N] [--options \"K=V;...\"] [--memory] "
                         "[--responder FILE]\n");
    return 2;
}

// A report arrives in two steps: the first call, without HVERR_DETAILS, is answered 1, and the
// call that carries the flag is printed and answered 0. The flag is masked out of the printed
// value, so the line shows just the report's own flags.
int PrintReport(const _HVERRINFO* info) {
    if (info->wFlags & HVERR_DETAILS) {
        std::printf("Report %u flags=0x%04x %s\n", info->wMessageID, info->wFlags & ~HVERR_DETAILS,
                    info->pszMessage ? info->pszMessage : "");
        return 0;
    }
    return 1; // ask for the details
}

// Binary mode keeps the bytes unchanged for --memory. An empty file succeeds with an empty string;
// only a failed open answers false.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    const std::string filter = argv[1], input = argv[2];
    uint16_t flags = WSI_REQUEST_TEST | WSI_REQUEST_IMPORT;
    std::string options;
    // haveOptions keeps an explicit empty --options apart from none at all: the first passes an
    // empty string to the filter, the second a null pointer.
    bool haveOptions = false, memory = false, count = false;
    std::string responderFile;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        // Base 0 accepts hexadecimal and octal: "0x10" is 16 and "010" is 8. The cast keeps the
        // low 16 bits. An option that lacks its value fails the i + 1 test and ends in the usage
        // message.
        if (a == "--flags" && i + 1 < argc)
            flags = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 0));
        else if (a == "--options" && i + 1 < argc)
            options = argv[++i], haveOptions = true;
        else if (a == "--memory")
            memory = true;
        else if (a == "--count")
            count = true;
        else if (a == "--responder" && i + 1 < argc)
            responderFile = argv[++i];
        else
            return Usage();
    }
    // Declared at function level so that the scripted responder stays in place for the whole
    // import; an inner scope would end it before the filter is loaded.
    std::shared_ptr<plat::ScriptResponder> script;
    std::unique_ptr<plat::ScopedResponder> scope;
    if (!responderFile.empty()) {
        std::string text, error;
        script = std::make_shared<plat::ScriptResponder>(plat::ScriptResponder::Unscripted::Default);
        if (!ReadFile(responderFile, text) || !script->AddText(text, &error)) {
            std::fprintf(stderr, "wsi-probe: bad responder script %s %s\n", responderFile.c_str(),
                         error.c_str());
            return 2;
        }
        scope = std::make_unique<plat::ScopedResponder>(script);
    }
    _HVCALLERINFO caller{};
    caller.pfnErrorFunc = PrintReport;
    caller.pszName = "wsi-probe";
    // Comes before the filter is loaded, so that reports made during loading can already reach
    // PrintReport.
    TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    // Stays 2 when the filter cannot be loaded; a finished import replaces it with 0 or 1.
    int status = 2;
    {
        testkit::WsiFilterHost host(filter);
        if (!host.Ready()) {
            std::fprintf(stderr, "wsi-probe: %s\n", host.Error().c_str());
        } else {
            // Counting turns off both the echo and the kept lines, so a large import does not pile
            // up text; recordCount still includes each record.
            host.echo = !count;
            if (count)
                host.keepLines = 0;
            const char* opts = haveOptions ? options.c_str() : nullptr;
            testkit::WsiRun run;
            if (memory) {
                std::string bytes;
                if (!ReadFile(input, bytes)) {
                    std::fprintf(stderr, "wsi-probe: cannot read %s\n", input.c_str());
                    TOOLBASETerminate();
                    return 2;
                }
                run = host.ImportMemory(bytes, flags, opts);
            } else {
                run = host.ImportFile(input, flags, opts);
            }
            if (count)
                std::printf("Records %lld\n", static_cast<long long>(run.recordCount));
            std::printf("Result %d\n", run.result);
            status = run.result == 1 ? 0 : 1;
        }
    }
    TOOLBASETerminate();
    return status;
}
