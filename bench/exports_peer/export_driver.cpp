// One file output processor fed a generated drawing straight from memory,
// through the probe host (platform/base's loader, the service stand-in), so
// that a run measures the processor and no reader: half the shapes are open
// polylines, half solid-filled polygons with one hole each.
//
//   hvo_export_driver PROCESSOR.so OUT [--vertices N] [--shapes N] [--options "K=V,..."]
//
// Shape i sits on a 100-wide grid of 1000-unit cells (the drawing spans
// 0..100000 both ways at 1000 units an inch); a polyline is a circle of
// radius 400 opened at its start, a polygon a closed ring of radius 400 with
// a closed hole of radius 200, the two splitting the shape's vertices 3 : 2.
// bench/exports_peer/run.py writes the same shapes as GeoJSON for the peers.
// Exit 0 when every call answered 1 and the export was kept, 1 otherwise,
// 2 for bad usage.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <testkit/HvoProbe.h>
#include <toolbase/CallerInstance.h>

namespace {

int Usage() {
    std::cerr
        << "usage: hvo_export_driver PROCESSOR.so OUT [--vertices N] [--shapes N] [--options \"K=V,...\"]\n";
    return 2;
}

int IgnoreReports(const _HVERRINFO* info) {
    if (!(info->wFlags & HVERR_DETAILS))
        return HVERR_ANSWER_DETAILS;
    if (!(info->wFlags & 0x4000)) // version notes are not worth a line
        std::fprintf(stderr, "report %u %s\n", info->wMessageID, info->pszMessage ? info->pszMessage : "");
    return 0;
}

// A circle of `n` points about (cx, cy); closed repeats the first point last.
void Ring(double cx, double cy, double radius, int n, bool closed, bool reversed,
          std::vector<hvs::tagGPOINT>& out) {
    const int steps = n - 1;
    for (int k = 0; k < n; ++k) {
        const int j = closed && k == n - 1 ? 0 : k;
        const double a = 2 * M_PI * (reversed ? steps - j : j) / steps;
        out.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
}

bool Number(const char* text, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end && *end == '\0' && value > 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return Usage();
    long vertices = 1000000, shapes = 10000;
    std::string options = "ForgetOptions=1";
    for (int i = 3; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--vertices") == 0 && more && Number(argv[i + 1], vertices))
            ++i;
        else if (std::strcmp(argv[i], "--shapes") == 0 && more && Number(argv[i + 1], shapes))
            ++i;
        else if (std::strcmp(argv[i], "--options") == 0 && more)
            options += std::string(",") + argv[++i];
        else
            return Usage();
    }
    const long per = vertices / shapes;
    if (per < 10)
        return Usage();
    _HVCALLERINFO caller{nullptr, "hvo_export_driver", "/dev/null", IgnoreReports, nullptr};
    if (!TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP)) {
        std::cerr << "hvo_export_driver: cannot start toolbase\n";
        return 1;
    }
    int failed = 0;
    {
        testkit::HvoProbe probe;
        std::string error;
        if (!probe.Load(argv[1], error)) {
            std::cerr << "hvo_export_driver: " << error << "\n";
            TOOLBASETerminate();
            return 1;
        }
        const std::string out = argv[2];
        const size_t dot = out.find_last_of('.');
        if (dot != std::string::npos)
            probe.SetExtension(out.substr(dot + 1));
        const hvs::tagGRECT box{0, 100000, 100000, 0};
        probe.SetRequest(box, box, 1000);
        probe.SetOptions(options);
        if (!probe.Create(out)) {
            std::cerr << "hvo_export_driver: the processor made no export context\n";
            TOOLBASETerminate();
            return 1;
        }
        HvoFunctionTable& t = probe.Calls();
        const HVOODC odc = probe.Odc();
        failed += t.SetFillStyle(odc, 1) != 1;
        failed += t.SetFillColor(odc, 0x00C08040) != 1;
        const int outer = static_cast<int>(per * 3 / 5), hole = static_cast<int>(per - per * 3 / 5);
        const unsigned counts[2] = {unsigned(outer), unsigned(hole)};
        std::vector<hvs::tagGPOINT> points;
        points.reserve(static_cast<size_t>(per));
        for (long i = 0; i < shapes; ++i) {
            const double cx = double(i % 100) * 1000.0 + 500.0, cy = double(i / 100 % 100) * 1000.0 + 500.0;
            points.clear();
            t.BeginPrimitive(odc);
            if (i % 2 == 0) {
                Ring(cx, cy, 400, static_cast<int>(per), false, false, points);
                failed += t.Polyline(odc, points.data(), static_cast<int32_t>(points.size())) != 1;
            } else {
                Ring(cx, cy, 400, outer, true, false, points);
                Ring(cx, cy, 200, hole, true, true, points);
                failed += t.PolyPolygon(odc, points.data(), counts, 2) != 1;
            }
            t.EndPrimitive(odc);
        }
        failed += probe.Delete() != 1;
    }
    TOOLBASETerminate();
    if (failed)
        std::cerr << "hvo_export_driver: " << failed << " calls failed\n";
    return failed ? 1 : 0;
}
