// The Cairo peer of the drawing benchmark: the same scene on a 4000 x 3000
// 24-bit image surface, without antialiasing and then with Cairo's default.
// Prints "<layer> <seconds>" lines, the antialiased ones with the suffix -aa.
#include "Scene.h"

#include <cairo.h>
#include <chrono>
#include <cstdio>
#include <string>

using namespace bench_scene;

namespace {

// Draws the shared scene with Cairo and times it layer by layer. Run builds the geometry before
// any clock starts, then draws polylines and polygons twice on one surface, first unclipped and
// then inside the clip polygon. The cairo context carries the antialiasing, fill rule and line
// width through all four layers. main calls Run once for each antialiasing mode.
double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each polyline is stroked by itself, and the stroke empties the path for the next. The half-pixel
// shift puts whole coordinates at pixel centres.
void Polylines(cairo_t* cr, const std::vector<Pt>& p) {
    for (int i = 0; i < kPolylines; ++i) {
        const Pt* l = &p[static_cast<size_t>(i) * kPolylinePoints];
        cairo_move_to(cr, l[0].x + 0.5, l[0].y + 0.5);
        for (int k = 1; k < kPolylinePoints; ++k)
            cairo_line_to(cr, l[k].x + 0.5, l[k].y + 0.5);
        cairo_stroke(cr);
    }
}

// Adds a closed subpath without starting a new path, so two calls in a row make an outline with
// its hole.
void Ring(cairo_t* cr, const Pt* p, int n) {
    cairo_move_to(cr, p[0].x, p[0].y);
    for (int k = 1; k < n; ++k)
        cairo_line_to(cr, p[k].x, p[k].y);
    cairo_close_path(cr);
}

void Polygons(cairo_t* cr, const std::vector<Pt>& p) {
    for (int i = 0; i < kPolygons; ++i) {
        const Pt* g = &p[static_cast<size_t>(i) * (kOuter + kHole)];
        Ring(cr, g, kOuter);
        Ring(cr, g + kOuter, kHole);
        cairo_set_source_rgb(cr, 0.88, 0.63, 0.25);
        // Keeps the path so the stroke below can outline the same rings. The even-odd rule set in
        // Run leaves the hole unfilled.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.12, 0.12, 0.12);
        cairo_stroke(cr);
    }
}

void Run(cairo_antialias_t antialias, const char* suffix, const std::string& picture) {
    std::vector<Pt> lines = bench_scene::Polylines(), polygons = bench_scene::Polygons(),
                    clip = bench_scene::ClipPolygon();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, antialias);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (int clipped = 0; clipped < 2; ++clipped) {
        if (clipped) {
            // The last stroke left the path empty, so the clip polygon is all it holds. The clip
            // then stays for the rest of the run.
            Ring(cr, clip.data(), static_cast<int>(clip.size()));
            cairo_clip(cr);
        }
        const char* prefix = clipped ? "clipped-" : "";
        cairo_set_source_rgb(cr, 0.13, 0.25, 0.5);
        auto start = std::chrono::steady_clock::now();
        Polylines(cr, lines);
        // Flushed before the clock is read, so drawing still pending counts towards its layer.
        cairo_surface_flush(surface);
        std::printf("%spolylines%s %.4f\n", prefix, suffix, Seconds(start));
        start = std::chrono::steady_clock::now();
        Polygons(cr, polygons);
        cairo_surface_flush(surface);
        std::printf("%spolygons%s %.4f\n", prefix, suffix, Seconds(start));
    }
    // Written after all timing, so the picture shows the four layers on top of each other.
    if (!picture.empty())
        cairo_surface_write_to_png(surface, picture.c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace

int main(int argc, char** argv) {
    std::string picture = argc > 1 ? argv[1] : "";
    Run(CAIRO_ANTIALIAS_NONE, "", picture);
    Run(CAIRO_ANTIALIAS_DEFAULT, "-aa", "");
    return 0;
}
