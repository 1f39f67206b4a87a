// hvhost's delimited text reader of data points.
#include "FuzzFiles.h"

#include "PointReader.h"

#include <array>
#include <cmath>
#include <string>

namespace {

using hvhost::ColumnChoice;
using hvhost::PointFormat;
using hvhost::Separator;

// Column choices: the default, a permutation, one past most lines, and
// names that the seeds' headers hold in some letter case or lack.
const std::array<ColumnChoice, 3> kColumnSets[] = {
    {{{1, {}}, {2, {}}, {3, {}}}},
    {{{3, {}}, {1, {}}, {2, {}}}},
    {{{1, {}}, {2, {}}, {7, {}}}},
    {{{0, "x"}, {0, "Y"}, {0, "z"}}},
    {{{0, "Easting"}, {2, {}}, {0, "Depth"}}},
};
constexpr Separator kSeparators[] = {Separator::kAuto, Separator::kComma, Separator::kSemicolon,
                                     Separator::kTab, Separator::kBlank};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TempFolder folder;
    const std::string path = folder.Write({"input.csv", {reinterpret_cast<const char*>(data), size}});
    const uint32_t hash = fuzz::InputHash(data, size);
    PointFormat format;
    format.columns = kColumnSets[hash % std::size(kColumnSets)];
    format.separator = kSeparators[hash / 8 % std::size(kSeparators)];
    hvhost::PointReadResult result = hvhost::ReadPointFile(path, format);
    // Ids count data lines from 1 and grow; values are finite; every data
    // line is a point or a skipped one.
    int last = 0;
    for (const hvhost::XyzPoint& p : result.points) {
        if (p.id <= last || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            __builtin_trap();
        last = p.id;
    }
    if (result.error.empty() && result.skipped > 0 && result.firstSkippedLine < 1)
        __builtin_trap();
    if (result.error.empty() && last > static_cast<int>(result.points.size()) + result.skipped)
        __builtin_trap();
    if (result.separator == Separator::kAuto || (result.unknownColumn >= 0 && result.error.empty()))
        __builtin_trap();
    return 0;
}
