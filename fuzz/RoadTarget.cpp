// drawcore's drawing road, as hvhost export runs it, over hostile files: the input's first file
// given to every import filter under that filter's extension (the others
// stay beside it as companions), surveyed and then drawn object by object
// onto an export of the recorder, once as read and once converted from
// longitude/latitude to Mercator, so that what the filters hand over (NaN,
// huge or zero counts, empty contours, unended text) meets the road's own
// measuring, outlines, conversion and attributes.
#include "FuzzFiles.h"

#include "Reproject.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <drawcore/HviLoad.h>
#include <drawcore/ImaExport.h>
#include <drawcore/ImportDraw.h>
#include <drawcore/drawcore.h>
#include <hviframework/HviProtocol.h>
#include <toolbase/CallerInstance.h>

namespace {

int Quiet(const _HVERRINFO*) {
    return 0;
}

struct FilterFile {
    const char* module;
    const char* name;
};

const FilterFile kFilters[] = {
    {"emfimport", "input.emf"}, {"wmfimport", "input.wmf"}, {"pltimport", "input.plt"},
    {"hvbimport", "input.hvb"}, {"hviimport", "input.hvi"}, {"bnaimport", "input.bna"},
    {"blnimport", "input.bln"}, {"dlgimport", "input.dlg"}, {"mifimport", "input.mif"},
    {"shpimport", "input.shp"}, {"bmpimport", "input.png"},
};

constexpr size_t kFilterCount = sizeof kFilters / sizeof kFilters[0];

// The filters stay loaded and open for the whole run: the fuzzer counts
// coverage in each module's own counters, which must not be unloaded.
struct Host {
    fuzz::TempFolder folder;
    std::string profile;
    IMAFNTAB t{};
    std::unique_ptr<drawcore::ImportFilter> filters[kFilterCount]; // made once toolbase runs
    bool ok = false;
    Host() {
        profile = folder.Write({"host.ini", "[Output Processors]\nRecorder=HVRECORD.DLL N rec\n"
                                            "[Font Engines]\nSymbols=VYRSYM.DLL\n"});
        _HVCALLERINFO caller{nullptr, "fuzz", profile.c_str(), Quiet, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
        IMAINITINFO init{IMA_INTERFACE_VERSION};
        ok = ImaInit(&init, &t) == 1;
        for (size_t i = 0; i < kFilterCount && ok; ++i) {
            filters[i] = std::make_unique<drawcore::ImportFilter>();
            const std::string path = filters[i]->Locate(kFilters[i].module);
            ok = !path.empty() && filters[i]->Load(path.c_str());
        }
    }
};

Host& TheHost() {
    static Host host;
    return host;
}

void Road(const IMAFNTAB& t, drawcore::ImportFilter& filter, const std::string& path, const std::string& out,
          hvhost::road::Reprojector* converter) {
    constexpr uint16_t kFlags = HviRequestFlag::Test | HviRequestFlag::Import | HviRequestFlag::AttributeIds |
                                HviRequestFlag::SpatialReference;
    drawcore::ImportDrawing road;
    road.sendAttributes = true;
    road.layerAttribute = "name";
    road.alignmentFallback = 0x0102;
    if (converter)
        road.convert = [converter](double* xy, size_t n) { return converter->Convert(xy, n); };
    hvs::GRect extent;
    extent.SetBogus();
    road.onHeader = [&](const HviObject& o) {
        if (!converter && (o.headerFlags & HVIHDR_EXTENT) &&
            std::isfinite(o.extent[0] + o.extent[1] + o.extent[2] + o.extent[3])) {
            extent = hvs::GRect(std::min(o.extent[0], o.extent[2]), std::max(o.extent[1], o.extent[3]),
                                std::max(o.extent[0], o.extent[2]), std::min(o.extent[1], o.extent[3]));
            return 0;
        }
        return 1;
    };
    road.Run(filter, drawcore::ImportDrawing::Pass::Measure, nullptr, path.c_str(), nullptr, 0, kFlags,
             "ForgetOptions=1");
    if (!road.failure.empty())
        return;
    hvs::GRect world = extent.IsBogus() ? road.box : extent;
    if (world.IsBogus() || !(world.Width() > 0) || !(world.Height() > 0) || !std::isfinite(world.Width()) ||
        !std::isfinite(world.Height()))
        world = hvs::GRect(0, 1, 1, 0);
    const hvs::tagGRECT box{world.left, world.top, world.right, world.bottom};
    CImaExportInfo info(0, box, hvs::tagGRECT{0, 0, world.Width(), world.Height()}, CImaLogToWorld(box, box),
                        "ForgetOptions=1");
    GDCHANDLE h = t.Export(out.c_str(), &info, 0, 0);
    if (!h)
        return;
    road.markerSize = world.Width() / 100;
    road.Run(filter, drawcore::ImportDrawing::Pass::Draw, h, path.c_str(), nullptr, 0, kFlags,
             "ForgetOptions=1");
    t.DestroyGDC(h);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Host& host = TheHost();
    if (!host.ok)
        __builtin_trap();
    const std::vector<fuzz::InputFile> files = fuzz::SplitInput(data, size, "input");
    if (files.empty())
        return 0;
    hvhost::road::SpatialReference lonLat, mercator;
    lonLat.hasProjection = mercator.hasProjection = true;
    std::string error;
    hvhost::road::ParseProjection("Type=0", lonLat.projection, error);
    hvhost::road::ParseProjection("Type=1 Ellipsoid=47 Scale=1", mercator.projection, error);
    for (size_t n = 0; n < kFilterCount; ++n) {
        drawcore::ImportFilter& filter = *host.filters[n];
        fuzz::TempFolder folder;
        for (size_t i = 1; i < files.size(); ++i)
            folder.Write(files[i]);
        const std::string path = folder.Write({kFilters[n].name, files[0].bytes});
        fuzz::Guarded([&] {
            Road(host.t, filter, path, folder.Path() + "/out.rec", nullptr);
            hvhost::road::Reprojector converter;
            if (converter.Create(lonLat, mercator, error))
                Road(host.t, filter, path, folder.Path() + "/out2.rec", &converter);
        });
    }
    return 0;
}
