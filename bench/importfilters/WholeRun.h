// Whole runs of one import filter through the loader, on a host that only
// counts the coordinate pairs it receives: the filter, loaded once per
// program, and the run's counters (pairs and the peak resident size, which
// should not grow with the file when the filter holds one object at a time).
#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <string>

#include <hviframework/HviProtocol.h>
#include <platform/base/Library.h>
#include <platform/base/Module.h>
#include <toolbase/CallerInstance.h>

namespace benchimport {

inline int Quiet(const _HVERRINFO*) {
    return 0;
}

struct Filter {
    explicit Filter(const char* name) {
        // One caller instance serves every filter of the program.
        static const bool initialized = [] {
            _HVCALLERINFO info{nullptr, "bench", "/dev/null", Quiet, nullptr};
            return TOOLBASEInitialize(info, HVCallerInstance::HELPTYPE_WINHELP);
        }();
        (void)initialized;
        module = plat::LoadModule(
            name, plat::ModuleFromAddress(reinterpret_cast<const void*>(&HVGetCallerInstancePtr)));
        if (module == nullptr)
            return;
        auto entry = reinterpret_cast<HviInfoFunction>(plat::GetProcAddress(module, HVI_INFO_NAME));
        HvPluginInfo block{};
        block.hostVersion = HviProtocolVersion;
        if (entry == nullptr || !entry(&block, &table))
            return;
        const int16_t version = HviProtocolVersion;
        instance = table.OpenInstance(&version);
    }
    plat::ModuleHandle module = nullptr;
    HviFunctionTable table{};
    HviInstance* instance = nullptr;
};

inline int32_t CountPairs(const HviObject* o, void* context) {
    *static_cast<int64_t*>(context) += o->count;
    return 1;
}

// Imports `path` (flags Test and Import) once per iteration; `pairs` is
// what the file holds, the items each iteration processes.
inline void Run(benchmark::State& state, Filter& filter, const std::string& path, const char* options,
                int64_t pairs) {
    if (filter.instance == nullptr) {
        state.SkipWithError("the filter was not loaded");
        return;
    }
    HviFunctionTable callbacks = filter.table;
    callbacks.ReceiveObject = CountPairs;
    int64_t received = 0;
    for (auto _ : state) {
        received = 0;
        HviImportRequest request{3, 0, path.c_str(), &callbacks, &received, options};
        const int32_t result = filter.table.ImportFile(filter.instance, &request);
        if (result != 1)
            state.SkipWithError("the import failed");
        benchmark::DoNotOptimize(received);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["pairs"] = double(received);
    state.counters["peak_rss_kb"] = double(usage.ru_maxrss);
    state.SetItemsProcessed(state.iterations() * pairs);
}

} // namespace benchimport
