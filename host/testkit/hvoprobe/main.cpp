// hvo-probe: drives one output processor through platform/base's loader
// without drawcore, from a script of slot calls (see testkit/HvoProbe.h).
//
//   hvo-probe PROCESSOR.so OUT SCRIPT [--options "K=V,..."] [--profile FILE] [--processor0 LIB]
//             [--responder FILE]
//
// Dialogs and message boxes the processor shows are answered by the
// responder script FILE (platform/ui's text form) when it is given, else
// each takes its default answer, said on stderr.
//
// Prints each call's result and each report the processor sends; exit 0
// when every line was read, 1 when the processor cannot be loaded, 2 for bad
// usage or a script line that cannot be read.
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include <platform/ui/Responder.h>
#include <testkit/HvoProbe.h>
#include <toolbase/CallerInstance.h>

namespace {

int PrintReport(const _HVERRINFO* info) {
    if (!(info->wFlags & HVERR_DETAILS))
        return HVERR_ANSWER_DETAILS;
    std::printf("report %u flags 0x%04X %s\n", info->wMessageID, info->wFlags & ~HVERR_DETAILS,
                info->pszMessage ? info->pszMessage : "");
    return 0;
}

int Usage() {
    std::cerr << "usage: hvo-probe PROCESSOR.so OUT SCRIPT [--options \"K=V,...\"] [--profile FILE] "
                 "[--processor0 LIB] [--responder FILE]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return Usage();
    std::string options, profile = "hvo-probe.ini", processor0, responder;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--options") == 0 && i + 1 < argc)
            options = argv[++i];
        else if (std::strcmp(argv[i], "--profile") == 0 && i + 1 < argc)
            profile = argv[++i];
        else if (std::strcmp(argv[i], "--processor0") == 0 && i + 1 < argc)
            processor0 = argv[++i];
        else if (std::strcmp(argv[i], "--responder") == 0 && i + 1 < argc)
            responder = argv[++i];
        else
            return Usage();
    }
    if (!responder.empty()) {
        std::ifstream in(responder, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        auto answers = std::make_shared<plat::ScriptResponder>(plat::ScriptResponder::Unscripted::Default);
        std::string error;
        if (!in || !answers->AddText(text.str(), &error)) {
            std::cerr << "hvo-probe: " << responder << ": " << (in ? error : "cannot be read") << "\n";
            return 2;
        }
        plat::SetResponder(answers);
    }
    std::ifstream script(argv[3]);
    if (!script) {
        std::cerr << "hvo-probe: cannot read " << argv[3] << "\n";
        return 2;
    }
    _HVCALLERINFO caller{nullptr, "hvo-probe", profile.c_str(), PrintReport, nullptr};
    if (!TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP)) {
        std::cerr << "hvo-probe: cannot start toolbase\n";
        return 1;
    }
    int bad = 0;
    {
        testkit::HvoProbe probe;
        std::string error;
        if (!probe.Load(argv[1], error)) {
            std::cerr << "hvo-probe: " << error << "\n";
            TOOLBASETerminate();
            return 1;
        }
        probe.SetOutput(argv[2]);
        if (!processor0.empty())
            probe.SetProcessor0(processor0);
        // The output's extension selects an image exporter's format.
        const std::string out = argv[2];
        const size_t dot = out.find_last_of('.');
        if (dot != std::string::npos && out.find('/', dot) == std::string::npos)
            probe.SetExtension(out.substr(dot + 1));
        if (!options.empty())
            probe.SetOptions(options);
        std::cout.flush();
        bad = probe.RunScript(script, std::cout, std::cerr);
        if (probe.Odc())
            std::cout << "delete -> " << probe.Delete() << "\n";
    }
    TOOLBASETerminate();
    return bad ? 2 : 0;
}
