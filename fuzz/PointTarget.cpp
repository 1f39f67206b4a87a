// hvhost's delimited text reader of data points.
#include "FuzzFiles.h"

#include "PointReader.h"

#include <string>

namespace {

// Column choices: the default, a permutation, and one past most lines.
constexpr hvhost::XyzColumns kColumnSets[] = {hvhost::kDefaultColumns, {3, 1, 2}, {1, 2, 7}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TempFolder folder;
    const std::string path = folder.Write({"input.csv", {reinterpret_cast<const char*>(data), size}});
    const hvhost::XyzColumns& columns = kColumnSets[fuzz::InputHash(data, size) % 3];
    hvhost::PointReadResult result = hvhost::ReadPointFile(path, columns);
    for (const hvhost::XyzPoint& p : result.points)
        if (p.id < 1)
            __builtin_trap(); // ids count data lines from 1
    return 0;
}
