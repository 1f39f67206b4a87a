// One output processor driven by a probe script taken from the input: the
// script's calls go to the processor's slots as drawcore would send them,
// and the export ends. Whatever the script says, the run must end without a
// crash, and no temporary file may be left beside the output.
#include "FuzzFiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <platform/base/Library.h>
#include <testkit/HvoProbe.h>
#include <toolbase/CallerInstance.h>

namespace {

const char* const kModule = FUZZ_BUILD_DIR "/lib/" FUZZ_PROCESSOR ".so";

int Quiet(const _HVERRINFO*) {
    return 0;
}

struct Host {
    fuzz::TempFolder folder;
    std::string profile;
    plat::ModuleHandle keep = nullptr; // the module stays loaded between inputs
    Host() {
        profile = folder.Write({"host.ini", ""});
        _HVCALLERINFO caller{nullptr, "fuzz", profile.c_str(), Quiet, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
        // A processor that does not load would leave every input untried.
        keep = plat::LoadModule(kModule, nullptr);
        if (!keep) {
            std::fprintf(stderr, "cannot load %s: %s\n", kModule, plat::LastLoadError().c_str());
            std::abort();
        }
    }
};

Host& TheHost() {
    static Host host;
    return host;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TheHost();
    if (size > 65536)
        return 0;
    fuzz::TempFolder out;
    {
        testkit::HvoProbe probe;
        std::string error;
        if (!probe.Load(kModule, error))
            __builtin_trap();
        probe.SetOutput(out.Path() + "/out." FUZZ_EXTENSION);
        probe.SetOptions("ForgetOptions=1");
        std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
        std::ostringstream results, errors;
        probe.RunScript(script, results, errors);
    }
    for (const auto& entry : std::filesystem::directory_iterator(out.Path())) {
        const std::string name = entry.path().filename().string();
        const bool companion = *FUZZ_COMPANION && name == "out." FUZZ_COMPANION;
        if (name != "out." FUZZ_EXTENSION && name != "out." FUZZ_EXTENSION ".hvr" && !companion) {
            std::fprintf(stderr, "left beside the output: %s\n", name.c_str());
            __builtin_trap();
        }
    }
    return 0;
}
