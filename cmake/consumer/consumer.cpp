// Uses three libraries and one plug-in of an installed tree: grids four
// points by inverse distance, projects one longitude/latitude to UTM, asks
// drawcore its interface version and shakes hands with the BNA output
// processor, loaded by name from the plug-in folder the package names.
// Prints one line a result; exits 1 when one fails.
#include <drawcore/HvoProcessor.h>
#include <drawcore/drawcore.h>
#include <geoxform/Projection.h>
#include <meshcore/InverseDistance.h>
#include <platform/base/Library.h>
#include <platform/base/Module.h>

#include <cstdio>

#ifndef HV_PLUGIN_DIR
#error "HV_PLUGIN_DIR names the installed plug-in folder"
#endif

namespace {

bool Grid() {
    grd::CData data;
    const double points[4][3] = {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}};
    int id = 1;
    for (const auto& p : points)
        data.AddDatum(p[0], p[1], p[2], id++);
    grd::CGrid grid(3, 3);
    grid.SetXMin(0);
    grid.SetXMax(1);
    grid.SetYMin(0);
    grid.SetYMax(1);
    grd::CSearch search;
    grd::CFaults faults;
    grd::CBreakLines breaklines;
    if (!grd::InverseDistance_Grid(grid, data, search, 2, 0, 0, 1, faults, breaklines))
        return false;
    std::printf("grid centre %.6f\n", grid.GetNode(1, 1));
    return true;
}

bool Project() {
    Geoxform::PROJDATA d{};
    d.Type = Geoxform::PROJ_UTM;
    d.Lon0 = -117;
    d.K0 = 0.9996;
    d.Scale = 1;
    d.Ellipsoid = 47;
    Geoxform::HPROJ proj = Geoxform::ProjCreateProjection(&d);
    if (proj == nullptr)
        return false;
    Geoxform::PROJPOINT p{-117, 33};
    const bool ok = Geoxform::ProjForward(proj, &p, 1);
    Geoxform::ProjDeleteProjection(proj);
    if (ok)
        std::printf("utm %.3f %.3f\n", p.x, p.y);
    return ok;
}

bool Drawcore() {
    IMAINFO info{IMA_INTERFACE_VERSION, 0};
    if (ImaGetInfo(&info) == 0)
        return false;
    std::printf("drawcore interface %u\n", unsigned(info.drawcoreVersion));
    return true;
}

bool Plugin() {
    if (!plat::AddLibraryFolder(HV_PLUGIN_DIR))
        return false;
    plat::ModuleHandle module = plat::LoadLibrary("BNAEXPORT.DLL");
    if (module == nullptr) {
        std::fprintf(stderr, "consumer: %s\n", plat::LastLoadError().c_str());
        return false;
    }
    auto info = reinterpret_cast<HvoInfoFunction>(plat::GetProcAddress(module, HVO_INFO_NAME));
    HvPluginInfo block{};
    block.hostVersion = HVO_PROTOCOL_VERSION;
    block.requestFlags = HVPLUGIN_REQUEST_SHORT_NAME;
    HvoFunctionTable table{};
    const bool ok = info != nullptr && info(&block, &table) != 0;
    if (ok)
        std::printf("plug-in %s class %u from %s\n", block.name, unsigned(block.moduleClass),
                    plat::ModuleFileName(module).c_str());
    plat::FreeLibrary(module);
    return ok;
}

} // namespace

int main() {
    bool ok = true;
    for (bool (*step)() : {Grid, Project, Drawcore, Plugin})
        ok = step() && ok;
    return ok ? 0 : 1;
}
