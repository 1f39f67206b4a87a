// hvhost ui play's script reader over outside text: it accepts or refuses
// with a line number, and every step it accepts names a window made before.
#include "PlayScript.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<hvhost::PlayStep> steps;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!hvhost::ParsePlayScript(text, steps, error)) {
        if (error.rfind("script:", 0) != 0)
            std::abort();
        return 0;
    }
    std::set<std::string> made;
    for (const hvhost::PlayStep& step : steps) {
        if (step.verb == hvhost::PlayVerb::Window)
            made.insert(step.name);
        else if (!step.name.empty() && !made.count(step.name))
            std::abort();
    }
    return 0;
}
