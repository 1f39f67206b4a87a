// drawcore's side of the drawing benchmark: the scene through the screen
// processor into a 4000 x 3000 24-bit bitmap, layer by layer, and drawcore's
// own cost per polyline on a recorder that writes nothing. Prints
// "<layer> <seconds>" lines.
//
//   drawcore_scene_peer [PICTURE.png] [--only polygons|polylines]
//
// --only draws one kind of layer (plain and clipped), for a profile of it.
#include "Scene.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include <drawcore/ImaPolygon.h>
#include <drawcore/drawcore.h>
#include <platform/gdi/Capture.h>
#include <platform/gdi/Gdi.h>
#include <toolbase/CallerInstance.h>

using namespace bench_scene;

namespace {

// Times the shared scene through drawcore's function table. main writes a profile naming the
// output processors, starts toolbase and then drawcore with it, and draws into a bitmap selected
// into the screen handle's device context. Plain layers come first, then the clipped ones on top.
// A last run of polylines on the recorder gives the cost per polyline, and shutdown goes in
// reverse order of the start.
int Quiet(const _HVERRINFO*) {
    return 0;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Views the points in place without a copy, which needs tagGPOINT to have the layout of Pt: two
// doubles, x then y.
const hvs::tagGPOINT* G(const std::vector<Pt>& p) {
    return reinterpret_cast<const hvs::tagGPOINT*>(p.data());
}

void DrawPolylines(const IMAFNTAB& t, GDCHANDLE h, const std::vector<Pt>& lines) {
    for (int i = 0; i < kPolylines; ++i)
        t.Polyline(h, G(lines) + static_cast<size_t>(i) * kPolylinePoints, kPolylinePoints);
}

void DrawPolygons(const IMAFNTAB& t, GDCHANDLE h, const std::vector<Pt>& polygons) {
    // Every polygon takes 32 + 12 = 44 consecutive points, so polygon i starts at point 44 * i.
    // The counts tell the call where the outline ends and the hole begins.
    const unsigned counts[2] = {kOuter, kHole};
    for (int i = 0; i < kPolygons; ++i)
        t.PolyPolygon(h, G(polygons) + static_cast<size_t>(i) * (kOuter + kHole), counts, 2);
}

} // namespace

int main(int argc, char** argv) {
    std::string picture, only;
    for (int i = 1; i < argc; ++i) {
        // The word after --only is consumed with it. Any other argument is taken as the picture
        // path, and the last one wins.
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else
            picture = argv[i];
    }
    const bool drawLines = only.empty() || only == "polylines",
               drawPolygons = only.empty() || only == "polygons";
    // The process id keeps runs at the same time from sharing a profile.
    std::string profile = "/tmp/drawcore_bench_" + std::to_string(::getpid()) + ".ini";
    // The unnamed stream closes at the end of this statement, so the profile is complete on disk
    // before toolbase is given its path.
    std::ofstream(profile) << "[Output Processors]\nScreen=HVSCREEN.DLL N\nRecorder=HVRECORD.DLL F rec\n"
                              "[Font Engines]\nSymbols=VYRSYM.DLL\n";
    _HVCALLERINFO caller{nullptr, "bench", profile.c_str(), Quiet, nullptr};
    TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
    IMAINITINFO init{3};
    IMAFNTAB t{};
    if (!ImaInit(&init, &t)) {
        std::fprintf(stderr, "drawcore did not start\n");
        return 1;
    }
    std::vector<Pt> lines = Polylines(), polygons = Polygons(), clip = ClipPolygon();

    GDCHANDLE screen = t.CreateWindowGDC(nullptr, 0, 0);
    GDCHANDLE h = t.CreateCompatibleGDC(screen, 0, 0);
    plat::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    plat::HBITMAP bitmap = plat::CreateDIBSection(nullptr, &info, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
    // White background. A row is 4000 * 3 = 12000 bytes, already a multiple of four, so the rows
    // have no padding to count. Writing here also keeps the first touch of the pages out of the
    // timings.
    std::memset(bits, 0xFF, static_cast<size_t>(kWidth) * 3 * kHeight);
    auto dc = static_cast<plat::HDC>(t.GetAssociatedDC(h));
    plat::SelectObject(dc, bitmap);

    t.SetLineColor(h, 0x804020);
    auto start = std::chrono::steady_clock::now();
    if (drawLines) {
        DrawPolylines(t, h, lines);
        std::printf("polylines %.4f\n", Seconds(start));
    }
    t.SetFillColor(h, 0x40A0E0);
    t.SetFillStyle(h, 1);
    t.SetLineColor(h, 0x202020);
    start = std::chrono::steady_clock::now();
    if (drawPolygons) {
        DrawPolygons(t, h, polygons);
        std::printf("polygons %.4f\n", Seconds(start));
    }
    CImaPolygon region(G(clip), static_cast<unsigned>(clip.size()));
    // Set outside the timed parts, so the clipped timings cover only drawing under the clip, not
    // setting it.
    t.SetClipPolygon(h, &region);
    t.SetLineColor(h, 0x2020C0);
    start = std::chrono::steady_clock::now();
    if (drawLines) {
        DrawPolylines(t, h, lines);
        std::printf("clipped-polylines %.4f\n", Seconds(start));
    }
    t.SetFillColor(h, 0x30C060);
    start = std::chrono::steady_clock::now();
    if (drawPolygons) {
        DrawPolygons(t, h, polygons);
        std::printf("clipped-polygons %.4f\n", Seconds(start));
    }
    // Must come before the handles are destroyed, since dc was obtained from h.
    if (!picture.empty()) {
        std::string error;
        plat::SaveDCAsPng(dc, picture, error);
    }
    t.DestroyGDC(h);
    t.DestroyGDC(screen);
    plat::DeleteObject(bitmap);

    if (drawLines) {
        // The 1 selects the recorder, where 0 above selected the screen.
        GDCHANDLE silent = t.CreateWindowGDC(nullptr, 1, 0);
        start = std::chrono::steady_clock::now();
        DrawPolylines(t, silent, lines);
        // Seconds for the whole run become microseconds for one polyline: 0.05 s over 100000
        // polylines prints 0.5.
        std::printf("own-cost-per-polyline-us %.4f\n", Seconds(start) / kPolylines * 1e6);
        t.DestroyGDC(silent);
    }

    t.TerminateInstance();
    TOOLBASETerminate();
    std::remove(profile.c_str());
    return 0;
}
