// wsw-probe FILTER.so SHEET OUT [--format 5|15|16] [--options "..."] [--memory]
//
// Exports the sheet described by the text file SHEET (see WswSheet::Parse)
// through a worksheet export filter into OUT, driving the two passes as the
// worksheet does, and prints the reports. With --memory the filter writes
// into memory and the block is then written to OUT. Exit status 0 on
// success, 1 when a slot failed, 2 for a usage or load error.
#include <testkit/WswHost.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <toolbase/CallerInstance.h>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: wsw-probe FILTER.so SHEET OUT [--format 5|15|16] [--options \"K=V;...\"] "
                         "[--memory]\n");
    return 2;
}

int PrintReport(const _HVERRINFO* info) {
    if (!(info->wFlags & HVERR_DETAILS))
        return 1;
    std::printf("Report %u flags=0x%04x %s\n", info->wMessageID, info->wFlags & ~HVERR_DETAILS,
                info->pszMessage ? info->pszMessage : "");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return Usage();
    int format = 16;
    std::string options;
    bool haveOptions = false, memory = false;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--format" && i + 1 < argc)
            format = std::atoi(argv[++i]);
        else if (a == "--options" && i + 1 < argc)
            options = argv[++i], haveOptions = true;
        else if (a == "--memory")
            memory = true;
        else
            return Usage();
    }
    testkit::WswSheet sheet;
    {
        // The text is read once into place and let go once it is parsed.
        std::ifstream in(argv[2], std::ios::binary);
        std::string text;
        if (in) {
            in.seekg(0, std::ios::end);
            const std::streamoff size = in.tellg();
            in.seekg(0, std::ios::beg);
            if (size >= 0) {
                text.resize(static_cast<size_t>(size));
                in.read(text.data(), static_cast<std::streamsize>(size));
            }
        }
        if (!in) {
            std::fprintf(stderr, "wsw-probe: cannot read %s\n", argv[2]);
            return 2;
        }
        std::string error;
        if (!testkit::WswSheet::Parse(text, sheet, error)) {
            std::fprintf(stderr, "wsw-probe: %s: %s\n", argv[2], error.c_str());
            return 2;
        }
    }
    _HVCALLERINFO caller{};
    caller.pfnErrorFunc = PrintReport;
    caller.pszName = "wsw-probe";
    TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    int status = 2;
    {
        testkit::WswFilterHost host(argv[1]);
        if (!host.Ready()) {
            std::fprintf(stderr, "wsw-probe: %s\n", host.Error().c_str());
        } else {
            std::vector<uint8_t> bytes;
            const std::string failed =
                host.Export(sheet, memory ? std::string() : argv[3], format,
                            haveOptions ? options.c_str() : nullptr, memory ? &bytes : nullptr);
            if (failed.empty() && memory) {
                std::ofstream out(argv[3], std::ios::binary);
                out.write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<std::streamsize>(bytes.size()));
            }
            std::printf("%s\n", failed.empty() ? "Exported" : ("Failed in " + failed).c_str());
            status = failed.empty() ? 0 : 1;
        }
    }
    TOOLBASETerminate();
    return status;
}
