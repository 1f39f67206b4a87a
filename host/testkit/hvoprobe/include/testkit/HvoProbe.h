// A host for one output processor without drawcore: loads the module
// through platform/base's loader, handshakes, opens an instance, hands the
// processor a stand-in of drawcore's service table (matrices, point
// transforms, strip decomposition and outlines, user line styles, text
// metrics, line scale) and replays a script of slot calls, one a line.
//
// Script lines (numbers are C-locale reals; points are x,y):
//   request KEY=VALUE ...   scale, origin=x,y, resolution, box=l,t,r,b,
//                           scalebox=l,t,r,b, world=l,t,r,b, control, options="..."
//   linestyle L1 [L2 ...]   registers a user line style (ids from 1000)
//   metrics M1 M2 M3 M4     what the text-metrics slot answers
//   capital H               the black-box height the glyph-metrics slot answers
//   linescale S             what the line-scale slot answers
//   create                  CreateExportODC on the output path
//   polyline P ...  polygon P ...  polypolygon C1,C2,... P ...
//   rectangle l t r b  ellipse l t r b  point P  marker P
//   text P HEIGHT[:WIDTH] ANGLE COLOUR "TEXT" [DX,DY ...]
//   id NAME "VALUE" [TYPE]  z VALUE  long VALUE  layer NUMBER "NAME"
//   projection TYPE [SCALE] [lat0= lon0= lat1= lat2= k0= xorg= yorg= alpha= south=]
//   datum TYPE  georef N [SX,SY TX,TY ...]
//   roundrect l t r b rx ry  columns NAME ...  font FACE ATTRIBUTES  fillbitmap HEX
//   set ATTRIBUTE VALUE     linecolor, linestyle, linewidth, fillcolor, fillstyle, ...
//   clip P ... | clip none  push  pop  caps INDEX  begin  end  cancel  delete
//   window OX,OY EX,EY      SetWindow (an image exporter's drawing context maps it)
// Each primitive is bracketed by BeginPrimitive and EndPrimitive unless the
// script says "brackets off". Each call prints "NAME ... -> RESULT".
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include <drawcore/Fonts.h>
#include <drawcore/HvoProcessor.h>
#include <drawcore/drawcore.h>
#include <platform/base/Module.h>

namespace testkit {

class HvoProbe {
public:
    HvoProbe();
    ~HvoProbe();
    HvoProbe(const HvoProbe&) = delete;
    HvoProbe& operator=(const HvoProbe&) = delete;

    // Loads the module, calls its INFO entry with host version 3 and opens
    // one instance with the caller instance's profile. False with a reason.
    bool Load(const std::string& module, std::string& error);
    const HvPluginInfo& Info() const { return info_; }
    HvoFunctionTable& Table() { return table_; }
    HVOINSTANCE Instance() const { return instance_; }
    IMAFNTAB& Services() { return services_; }
    HvoExportRequest& Request() { return request_; }

    // The request drawcore would send for a drawing box of `box` logical
    // units at `resolution` units per inch whose scaling box stands for `world`.
    void SetRequest(const hvs::tagGRECT& box, const hvs::tagGRECT& world, int32_t resolution = 1000);
    void SetOptions(const std::string& options);
    // The library output processor 0 names (the image exporter draws through it).
    void SetProcessor0(const std::string& library);
    // The extension of the processor's entry in the request.
    void SetExtension(const std::string& extension);
    // The table drawing calls go through: the drawing context's copy once
    // an export exists (a processor may replace slots there), else the
    // processor's own.
    HvoFunctionTable& Calls() { return created_ && odc_ && gdcTable_.DeleteODC ? gdcTable_ : table_; }

    // The file a script's "create" writes.
    void SetOutput(const std::string& path) { path_ = path; }
    // Ends the export made before, if any, and starts one on the path.
    HVOODC Create(const std::string& path);
    HVOODC Odc() const { return odc_; }
    bool Created() const { return created_; }
    int32_t Delete();

    // Sets bCancelled in the next progress notification.
    void CancelAtNextProgress() { cancelAtNext_ = true; }
    int Notifications() const { return notifications_; }

    // One script line; false with a message for a line it cannot read.
    bool Run(const std::string& line, std::string& result, std::string& error);
    // A whole script: each result on its own line in out. Answers the
    // number of bad lines (reported on err).
    int RunScript(std::istream& script, std::ostream& out, std::ostream& err);

    // The stand-in's state, shared with its static slots.
    struct Stand {
        std::vector<ImaLineStyleRecord> styles;
        double metrics[4] = {0, 0, 0, 0};
        bool hasMetrics = false;
        double capital = 0; // 0: the glyph-metrics slot fails
        double lineScale = 1.0;
        std::string processor0;
    };

private:
    static void Notify(_HVOCOM* com, int32_t code, void* data);

    plat::ModuleHandle module_ = nullptr;
    HvPluginInfo info_{};
    HvoFunctionTable table_{};
    HvoFunctionTable gdcTable_{};
    HVOINSTANCE instance_ = nullptr;
    IMAFNTAB services_{};
    HvoExportRequest request_{};
    std::string options_;
    std::string path_;
    std::string extension_;
    HVOODC odc_ = nullptr;
    bool brackets_ = true;
    _IMAFONTINFO font_{};
    bool hasFont_ = false;
    bool created_ = false;
    bool cancelAtNext_ = false;
    int notifications_ = 0;
};

} // namespace testkit
