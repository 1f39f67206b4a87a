// The plot-call filter's pen text: the input becomes the value of a pen key
// in the option string (commas and NULs, which would end it, read as ';'),
// and a fixed two-point plot is imported with it.
#include "FuzzFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <hviframework/HviProtocol.h>
#include <platform/base/Library.h>
#include <platform/base/Module.h>
#include <toolbase/CallerInstance.h>

namespace {

// Runs one fixed plot through the pltimport module with a different pen text each time. A static
// Filter loads the module and opens its instance once; the entry point cleans the input, puts it
// into the option string and imports the plot from memory, and Take reads the line bundle of each
// object received.
int Quiet(const _HVERRINFO*) {
    return 0;
}

volatile double g_sink = 0;

int32_t Take(const HviObject* o, void*) {
    g_sink = g_sink + o->lineBundle.width + o->lineBundle.dashCount;
    // Reads at most 11 dashes whatever the count says: a dashCount of 14 reads entries 0 to 10.
    for (int32_t i = 0; i < o->lineBundle.dashCount && i < 11; ++i)
        g_sink = g_sink + o->lineBundle.dashes[i];
    return 1;
}

// The instance stays null if loading or the info call fails, and the entry point then skips the
// input.
struct Filter {
    Filter() {
        static const bool ready = [] {
            _HVCALLERINFO info{nullptr, "fuzz", "/dev/null", Quiet, nullptr};
            return TOOLBASEInitialize(info, HVCallerInstance::HELPTYPE_WINHELP);
        }();
        (void)ready;
        module = plat::LoadModule(
            "pltimport", plat::ModuleFromAddress(reinterpret_cast<const void*>(&HVGetCallerInstancePtr)));
        if (module == nullptr)
            return;
        auto info = reinterpret_cast<HviInfoFunction>(plat::GetProcAddress(module, HVI_INFO_NAME));
        HvPluginInfo block{};
        block.hostVersion = HviProtocolVersion;
        if (info == nullptr || !info(&block, &table))
            return;
        const int16_t version = HviProtocolVersion;
        instance = table.OpenInstance(&version);
        callbacks = table;
        callbacks.ReceiveObject = Take;
    }
    plat::ModuleHandle module = nullptr;
    HviFunctionTable table{};
    HviFunctionTable callbacks{};
    HviInstance* instance = nullptr;
};

constexpr char kPlot[] = "SP 3\nMA 0 0\nPA 1 0\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Filter filter;
    if (filter.instance == nullptr)
        return 0;
    // Longer inputs are cut to their first 400 bytes.
    std::string pen(reinterpret_cast<const char*>(data), size < 400 ? size : 400);
    for (char& c : pen)
        if (c == ',' || c == '\0')
            c = ';';
    // Pen3 comes last, so the input runs to the end of the string: the bytes 2,5 arrive as
    // Pen3=2;5.
    const std::string options = "ForgetOptions=1,Defaults=1,Pen3=" + pen;
    HviImportRequest request{HviRequestFlag::Import, 0, "", &filter.callbacks, nullptr, options.c_str()};
    // The length leaves out the literal's closing NUL, so 19 of its 20 bytes are passed.
    filter.table.ImportMemory(filter.instance, &request, kPlot, sizeof kPlot - 1);
    return 0;
}
