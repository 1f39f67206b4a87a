// A worksheet import filter over an input from memory, as the worksheet runs
// it: the filter library loaded from the build's library folder, the
// handshake, one instance, one import with a receiver that keeps nothing.
// The sheet choice is settled by option, so no dialog is asked. With
// FUZZ_STORAGE_ONLY the compound-document reader alone reads every stream.
// With FUZZ_TEXT_SUBTYPES (the delimited-text filter) the first byte picks
// the text sub-type (bits 0-1: 0, 1, 3 or 4) and whether the rest is read
// from memory or, bit 2, from a file, with no format test before the run.
#include <cstddef>
#include <cstdint>
#include <vector>

#ifdef FUZZ_TEXT_SUBTYPES
#include <string>

#include <sys/mman.h>
#include <unistd.h>
#endif

#ifdef FUZZ_STORAGE_ONLY
#include <platform/storage/Storage.h>
#else
#include <platform/base/Library.h>
#include <sheetfilters/WsiProtocol.h>
#endif

namespace {

#ifndef FUZZ_STORAGE_ONLY
int32_t Discard(WsiRecord*, void*) {
    return 1;
}

struct Filter {
    void* module = nullptr;
    WsiFunctionTable table{};
    WsiHandle instance = nullptr;

    Filter() {
        module = plat::LoadModule(FUZZ_BUILD_DIR "/lib/" FUZZ_FILTER, nullptr);
        if (!module)
            return;
        auto info = reinterpret_cast<WsiInfoFunction>(plat::GetProcAddress(module, WSI_INFO_NAME));
        HvPluginInfo block{};
        block.hostVersion = 7;
        if (!info || !info(&block, &table))
            return;
        HvPluginOpenParams params{};
        params.version = 7;
        params.appName = "fuzz";
        params.iniPath = "";
        instance = table.Create(&params);
        table.ReceiveRecord = Discard;
    }
};
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef FUZZ_STORAGE_ONLY
    plat::StorageError error;
    auto document = plat::CompoundDocument::OpenMemory(data, size, error);
    if (!document)
        return 0;
    std::vector<uint8_t> buffer(4096);
    for (const plat::StorageEntry& entry : document->Entries()) {
        auto stream = document->OpenStream(entry.name, error);
        while (stream && stream->Read(buffer.data(), buffer.size()) > 0) {
        }
    }
#else
    static Filter filter;
    if (!filter.instance || size > 1u << 24)
        return 0;
    WsiImportRequest request{};
    request.flags = WSI_REQUEST_TEST | WSI_REQUEST_IMPORT;
    request.path = "";
    request.callbacks = &filter.table;
    request.options = "PromptForSheet=0";
#ifdef FUZZ_TEXT_SUBTYPES
    if (size == 0)
        return 0;
    static constexpr int32_t kSubTypes[] = {0, 1, 3, 4};
    request.flags = WSI_REQUEST_IMPORT;
    request.subType = kSubTypes[data[0] & 3];
    const bool fromFile = (data[0] & 4) != 0;
    ++data;
    --size;
    if (fromFile) {
        const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
        if (fd < 0)
            return 0;
        if (size == 0 || write(fd, data, size) == static_cast<ssize_t>(size)) {
            const std::string path = "/proc/self/fd/" + std::to_string(fd);
            request.path = path.c_str();
            filter.table.ImportFile(filter.instance, &request);
        }
        close(fd);
        return 0;
    }
#endif
    filter.table.ImportMemory(filter.instance, &request, data, static_cast<int32_t>(size));
#endif
    return 0;
}
