// The in-memory dialog template reader over outside bytes: whatever it
// accepts must write back and read again to the same model.
#include <platform/ui/DialogTemplate.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat::DialogTemplateModel model;
    if (!plat::ReadDialogTemplate(data, size, model))
        return 0;
    const std::vector<uint8_t> bytes = plat::WriteDialogTemplate(model);
    plat::DialogTemplateModel again;
    if (!plat::ReadDialogTemplate(bytes.data(), bytes.size(), again) ||
        again.items.size() != model.items.size() || again.caption != model.caption)
        std::abort();
    return 0;
}
