// A grid file through every entry a host uses: the type probe, the
// information text, the header, the whole grid and a sub-grid. Built once
// per format with the name the main file gets (FUZZ_GRID_NAME); sibling
// files come in the input's container. With FUZZ_PROBE_ONLY only the probe
// and the information text run, over a corpus of every format.
#include "FuzzFiles.h"

#include <meshcore/Grid.h>

#include <algorithm>
#include <string>

namespace {

// A sub-grid of at least two rows and columns that fits rows x cols (both
// 2 or more), picked by h.
grd::CGrid::SubGrid PickSubGrid(uint32_t h, int rows, int cols) {
    auto range = [&](int n, int shift, int& first, int& last, int& step) {
        first = static_cast<int>((h >> shift) % static_cast<uint32_t>(n - 1));
        last = first + 1 + static_cast<int>((h >> (shift + 8)) % static_cast<uint32_t>(n - 1 - first));
        step = 1 + static_cast<int>((h >> (shift + 4)) % 3);
    };
    grd::CGrid::SubGrid sub{};
    range(rows, 0, sub.firstRow, sub.lastRow, sub.rowStep);
    range(cols, 16, sub.firstCol, sub.lastCol, sub.colStep);
    return sub;
}

void ReadEveryWay(const std::string& path, uint32_t h) {
    grd::GetGridFileType(path.c_str());
    std::string info;
    grd::GetGridInfo(path.c_str(), info);
#ifdef FUZZ_PROBE_ONLY
    return;
#endif

    // A host may import without reading the header first, so the whole grid
    // is read even when the header alone was refused.
    grd::CGrid whole;
    if (whole.Import(path.c_str(), nullptr))
        whole.UpdateZLimits();
    grd::CGrid header;
    if (!header.ImportHeader(path.c_str()))
        return;

    const int rows = header.GetNRow(), cols = header.GetNCol();
    if (rows >= 2 && cols >= 2) {
        grd::CGrid part;
        grd::CGrid::SubGrid sub = PickSubGrid(h, rows, cols);
        part.Import(path.c_str(), &sub);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLibrary();
    fuzz::TempFolder folder;
    const std::string path = fuzz::WriteInput(folder, data, size, FUZZ_GRID_NAME);
    const uint32_t h = fuzz::InputHash(data, size);
    fuzz::Guarded([&] { ReadEveryWay(path, h); });
    return 0;
}
