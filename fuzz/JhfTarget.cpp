// The stroke engine's reader of vector glyph set files: any bytes either
// read as glyphs whose strokes all hold points, or refused with a reason.
#include "FuzzFiles.h"

#include <string>
#include <vector>

#include "JhfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<vyrsym::StrokeGlyph> glyphs;
    std::string error;
    const bool ok =
        vyrsym::ReadJhf(std::string_view(reinterpret_cast<const char*>(data), size), glyphs, error);
    if (!ok && (error.empty() || !glyphs.empty()))
        __builtin_trap();
    for (const auto& g : glyphs)
        for (const auto& s : g.strokes)
            if (s.empty())
                __builtin_trap();
    return 0;
}
