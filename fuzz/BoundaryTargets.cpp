// The boundary-line files: breaklines, faults and blanking polygons. Built
// once per kind with FUZZ_BOUNDARY naming it.
#include "FuzzFiles.h"

#include <meshcore/BreakLine.h>
#include <meshcore/Fault.h>
#include <meshcore/Grid.h>
#include <meshcore/GridOps.h>

#include <string>

namespace {

enum class Kind { breaklines, faults, blanking };

// A small grid with every node set, for the blanking polygons to cut.
grd::CGrid SmallGrid() {
    constexpr int kNodes = 12;
    grd::CGrid grid(kNodes, kNodes);
    grid.SetXMin(0), grid.SetXMax(10), grid.SetYMin(0), grid.SetYMax(10);
    for (int r = 0; r < kNodes; ++r)
        for (int c = 0; c < kNodes; ++c)
            grid.SetNode(r, c, r + c);
    grid.UpdateZLimits();
    return grid;
}

void Read(Kind kind, const std::string& path) {
    switch (kind) {
    case Kind::breaklines: {
        grd::CBreakLines lines;
        lines.LoadFromFile(path.c_str());
        lines.GetVertexCount();
        break;
    }
    case Kind::faults: {
        grd::CFaults faults;
        faults.LoadFromFile(path.c_str());
        faults.GetVertexCount();
        break;
    }
    case Kind::blanking: {
        grd::CGrid grid = SmallGrid();
        grd::BlankGrid(grid, path.c_str());
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLibrary();
    fuzz::TempFolder folder;
    const std::string path = folder.Write({"input.bln", {reinterpret_cast<const char*>(data), size}});
    fuzz::Guarded([&] { Read(FUZZ_BOUNDARY, path); });
    return 0;
}
