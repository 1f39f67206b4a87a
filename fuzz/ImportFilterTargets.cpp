// The import filters as a host meets them: the filter module loaded through
// platform/base's loader, each input imported from memory and from a file,
// with every object taken and its points walked, so that a count the filter
// hands over is checked against what it points at. The input stream of the
// framework gets a target of its own over memory and a file.
#include "FuzzFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <hviframework/HviProtocol.h>
#include <platform/base/Library.h>
#include <platform/base/Module.h>
#include <toolbase/CallerInstance.h>

#ifdef FUZZ_HVI_STREAM
#include <hviframework/HviFramework.h>
#endif

namespace {

// Feeds each input either to a loaded import filter or, when FUZZ_HVI_STREAM is defined, straight
// to the framework's stream functions. Both builds set up the caller instance first. In the filter
// build one static Filter holds the module, its function table and an open instance; the entry
// point imports the same bytes twice through it, and objects come back to Take by way of the
// request's callbacks. In the stream build the entry point makes its own instance and context,
// then runs the text calls before the raw ones.
int Quiet(const _HVERRINFO*) {
    return 0;
}

// The static initialiser does the set-up on the first call only, so it can be called for every
// input.
void Caller() {
    static const bool ready = [] {
        _HVCALLERINFO info{nullptr, "fuzz", "/dev/null", Quiet, nullptr};
        return TOOLBASEInitialize(info, HVCallerInstance::HELPTYPE_WINHELP);
    }();
    (void)ready;
}

#ifndef FUZZ_HVI_STREAM

volatile double g_sink = 0;

int32_t Take(const HviObject* o, void*) {
    double sum = 0;
    const auto kind = HviObjectKind(o->kind);
    if (kind == HviObjectKind::Curve && o->points)
        for (int32_t i = 0; i < 2 * o->count; ++i)
            sum += o->points[i];
    if (kind == HviObjectKind::Area && o->points && o->contourCounts) {
        // The contours' points lie one after another, two values a point: counts of 4 and 3 make a
        // total of 7, so 14 values are read. The sum is 64 bits wide because 32-bit counts could
        // overflow a narrower one.
        int64_t total = 0;
        for (int32_t i = 0; i < o->count; ++i)
            total += o->contourCounts[i];
        for (int64_t i = 0; i < 2 * total; ++i)
            sum += o->points[i];
    }
    if (kind == HviObjectKind::Text && o->text)
        for (const char* p = o->text; *p; ++p)
            sum += *p;
    if (o->fillBundle.style == 8 && o->fillBundle.pattern) {
        const auto* p = static_cast<const uint8_t*>(o->fillBundle.pattern);
        for (uint32_t i = 0; i < o->fillBundle.patternSize; ++i)
            sum += p[i];
    }
    // The volatile store keeps the compiler from dropping the reads above as unused.
    g_sink = g_sink + sum;
    return 1;
}

// Any early return in the constructor leaves instance null, which is what the entry point tests
// before using the tables.
struct Filter {
    Filter() {
        Caller();
        module =
            plat::LoadModule(FUZZ_IMPORT_FILTER,
                             plat::ModuleFromAddress(reinterpret_cast<const void*>(&HVGetCallerInstancePtr)));
        if (module == nullptr)
            return;
        auto info = reinterpret_cast<HviInfoFunction>(plat::GetProcAddress(module, HVI_INFO_NAME));
        HvPluginInfo block{};
        block.hostVersion = HviProtocolVersion;
        if (info == nullptr || !info(&block, &table))
            return;
        const int16_t version = HviProtocolVersion;
        instance = table.OpenInstance(&version);
        // Only ReceiveObject is replaced; the other slots still hold what the filter put in its
        // table.
        callbacks = table;
        callbacks.ReceiveObject = Take;
    }
    plat::ModuleHandle module = nullptr;
    HviFunctionTable table{};
    HviFunctionTable callbacks{};
    HviInstance* instance = nullptr;
};

#endif

} // namespace

#ifdef FUZZ_HVI_STREAM
// The filter descriptor the framework reads; the stream needs none of its steps.
struct FuzzContext : HviImportContext {};
const HviFilterDescriptor kHviFilter = {
    .moduleId = 1,
    .capabilities = 0,
    .version = "1.00",
    .context = HviContextOf<FuzzContext>,
    .steps = {},
    .resources = {nullptr, 0, nullptr, 0},
};
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef FUZZ_HVI_STREAM
    Caller();
    static HviInstance instance{HviInstanceMagic, nullptr, "fuzz", "/dev/null", nullptr, nullptr, 1, 6, 5,
                                nullptr,          nullptr};
    fuzz::TempFolder folder;
    const std::string path = fuzz::WriteInput(folder, data, size, "input.txt");
    for (int memory = 0; memory < 2; ++memory) {
        HviImportRequest request{0, 0, path.c_str(), nullptr, nullptr, nullptr};
        HviImportContext c;
        HviInitContext(&c, &instance, &request, memory ? data : nullptr, uint32_t(size));
        // With null data the memory pass would make the same call as the file pass, so it is
        // skipped.
        if (memory && data == nullptr)
            continue;
        char line[64];
        // The parity of the size picks the mode, so one input always runs in the same one: 7 bytes
        // open as text, 8 as binary.
        if (HviStreamOpen(&c, (size & 1) ? "rt" : "rb")) {
            while (HviStreamGetLine(&c, line, sizeof line) > 0) {
            }
            // The line loop has run the stream to its end; going back to the middle makes the
            // character loop start afresh from there.
            HviStreamSeek(&c, uint32_t(size / 2));
            while (HviStreamGetChar(&c) >= 0) {
            }
            HviStreamClose(&c);
        }
        if (HviRawOpen(&c, 0)) {
            uint8_t block[40000];
            HviRawReadHuge(&c, block, sizeof block);
            HviRawSeek(&c, uint32_t(size / 3));
            HviRawRead(&c, block, 17);
            HviRawClose(&c);
        }
    }
#else
    // Built on the first input and kept, so the module is loaded once and its instance serves all
    // later inputs.
    static Filter filter;
    if (filter.instance == nullptr)
        return 0;
    HviImportRequest request{3, 0, "", &filter.callbacks, nullptr, nullptr};
    filter.table.ImportMemory(filter.instance, &request, data, uint32_t(size));
    fuzz::TempFolder folder;
    const std::string path = fuzz::WriteInput(folder, data, size, FUZZ_IMPORT_FILE);
    // The request keeps bare pointers, so path and folder must outlive the ImportFile call.
    request.path = path.c_str();
    request.options = "ForgetOptions=1";
    filter.table.ImportFile(filter.instance, &request);
#endif
    return 0;
}
