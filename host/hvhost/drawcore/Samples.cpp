// The built-in scenes of `hvhost draw --sample`, drawn on 800 x 600 pixels
// with y pointing down.
#include "Scene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace hvhost::draw {

namespace {

// Settings carry from one line of a scene to the next, so the order counts. The style 1000
// selected here is the one that RegisterLineStyle adds just before it, and both end styles go back
// to 0 before the closing curve, which would otherwise get arrowheads as well.
const char kLines[] = R"(# line styles, widths, dashes and arrowheads
SetLineColor #000000
Polyline 40 40 760 40
SetLineStyle 1
Polyline 40 80 760 80
SetLineStyle 2
Polyline 40 120 760 120
SetLineStyle 3
Polyline 40 160 760 160
SetLineStyle 4
Polyline 40 200 760 200
SetLineStyle 0
SetLineWidth 5
SetLineColor #C03020
Polyline 40 250 300 320 520 250 760 320
RegisterLineStyle 30 10 5 10
SetLineStyle 1000
SetLineWidth 2
SetLineColor #2050C0
Polyline 40 380 760 380
SetLineStyle 0
SetLineWidth 1
SetLineColor #000000
SetLineEndStyle 0 1
SetLineEndStyle 1 3
SetLineEndScale 0.2
Polyline 60 450 360 450
SetLineEndStyle 0 4
SetLineEndStyle 1 2
Polyline 440 450 740 520
SetLineEndStyle 0 0
SetLineEndStyle 1 0
SetLineColor #208020
BezPolyline 60 560 200 480 400 640 740 560
)";

// The PolyPolygon has two rings of four points: 300..520 by 40..240 outside and 360..460 by
// 100..180 inside, the inner one being the hole. The clip comes last because nothing here lifts it
// again. It keeps only the band from y 480 to 580 of an ellipse that spans 460 to 700.
const char kAreas[] = R"(# fills, outlines, holes, shapes and a clip
SetLineColor #000000
SetFillColor #E05030
Polygon 40 40 240 60 200 220 60 180
SetFillColor #30A050
PolyPolygon 4,4 300 40 520 40 520 240 300 240 360 100 460 100 460 180 360 180
SetFillColor #3060D0
Ellipse 580 40 760 240
SetFillColor #E0C030
RoundRect 40 300 240 440 30 30
SetFillColor #A040C0
Pie 300 300 520 520 520 410 410 300
SetLineStyle 5
SetFillColor #40C0C0
Rectangle 580 300 760 440
SetLineStyle 0
SetClipRect 40 480 760 580
SetFillColor #808080
Ellipse 100 460 700 700
)";

// The rows at y 40 and y 200 repeat the same styles on either side of SetHatchSimulation 1, so
// that the two renderings can be compared. That switch stays on for the rest of the scene, so
// shapes meant to be drawn without it must stand above it.
const char kPatterns[] = R"(# the six hatches, simulated and by the processor, and an opaque background
SetLineColor #000000
SetFillColor #204080
SetFillStyle 2
Rectangle 40 40 160 160
SetFillStyle 3
Rectangle 170 40 290 160
SetFillStyle 4
Rectangle 300 40 420 160
SetFillStyle 5
Rectangle 430 40 550 160
SetFillStyle 6
Rectangle 560 40 680 160
SetLogicalResolution 100
SetHatchSimulation 1
SetFillColor #802020
SetFillStyle 2
Rectangle 40 200 160 320
SetFillStyle 3
Rectangle 170 200 290 320
SetFillStyle 4
Rectangle 300 200 420 320
SetFillStyle 5
Rectangle 430 200 550 320
SetFillStyle 6
Rectangle 560 200 680 320
SetFillStyle 7
Rectangle 690 200 780 320
SetFillBkMode 2
SetFillBkColor #F0E0A0
SetFillStyle 1005
Ellipse 40 360 380 580
SetFillBkMode 1
SetFillVectorPatternScale 2
SetFillStyle 1003
Polygon 420 360 780 380 700 580 450 560
)";

// MapSample rewrites this text line by line, so its layout matters. A width must stand alone on
// its line as a whole number, and the graticule's style line must read exactly "SetLineStyle 2".
// The railway's RegisterLineStyle must stay the first one, as style 1000 refers to it.
const char kMap[] =
    R"(# a small map: sea, land with a coast, a lake, a forest, rivers, roads, a railway, towns
SetLineStyle 5
SetFillColor #A8D0EC
Rectangle 0 0 800 600
SetLineStyle 0
SetLineColor #4A6E2E
SetLineWidth 2
SetFillColor #D4E8B0
Polygon 60 120 150 60 290 80 380 40 520 70 640 50 740 110 760 230 700 320 740 430 650 540 480 560 330 520 200 560 90 480 110 360 40 260
SetLineWidth 1
SetLineColor #2060A0
SetFillColor #80B8E8
Ellipse 420 230 560 320
SetLogicalResolution 80
SetHatchSimulation 1
SetFillColor #3F7F2F
SetLineColor #3F7F2F
SetFillStyle 7
Polygon 160 160 300 130 340 220 260 300 150 260
SetFillStyle 1
SetLineColor #3070C0
SetLineWidth 3
BezPolyline 430 275 360 340 300 380 250 450 220 500 210 530 205 556
SetLineWidth 2
BezPolyline 620 100 600 160 560 200 540 250
SetLineColor #C03020
SetLineWidth 4
Polyline 100 420 250 400 400 430 560 400 700 380
SetLineWidth 2
Polyline 250 400 300 300 360 200 400 60
SetLineColor #202020
SetLineWidth 1
RegisterLineStyle 10 6
SetLineStyle 1000
Polyline 80 300 200 330 330 300 470 170 620 160 730 200
SetLineStyle 2
SetLineColor #607080
PolyPolyline 2,2,2,2,2,2 0 150 800 150 0 300 800 300 0 450 800 450 200 0 200 600 400 0 400 600 600 0 600 600
SetLineStyle 0
SetLineColor #000000
SetFillColor #E04030
Ellipse 244 394 256 406
Ellipse 394 424 406 436
Ellipse 554 394 566 406
Ellipse 354 194 366 206
SetLineWidth 2
SetLineEndStyle 1 2
SetLineEndScale 0.25
Polyline 750 580 750 500
SetLineEndStyle 1 0
SetFillStyle 0
SetLineWidth 3
Rectangle 2 2 798 598
)";

// Faces, sizes, rotations, alignments, bars and a Chinese line; the handle
// maps pixels with y down, so the text frame needs no mirror.
const char kText[] = R"(# text: faces, sizes, rotations, alignments, bars
SetTextColor #000000
SetTextAlignment 258
SetTextHeight 28
SetTextFace "Arial"
TextOut 40 40 "Arial 28: The quick brown fox"
SetTextPitchAndFamily 0
SetTextFace "Times New Roman"
TextOut 40 80 "Times New Roman: jumps over"
SetTextFace "Courier New"
TextOut 40 120 "Courier New: the lazy dog 0123"
SetTextFace "宋体"
SetTextColor #A02020
TextOut 40 170 "宋体：中文文本，等高线与网格"
SetTextColor #000000
SetTextFace "Arial"
SetTextHeight 12
TextOut 40 200 "Arial 12 pixels: small print stays legible"
SetTextHeight 18
SetTextAttributes 49415
TextOut 40 232 "Bold"
SetTextAttributes 49428
TextOut 140 232 "Italic"
SetTextAttributes 49476
TextOut 260 232 "Underlined"
SetTextAttributes 49508
TextOut 420 232 "Struck out"
SetTextAttributes 49156
SetTextFace "HV DEFAULT"
SetTextHeight 24
TextOut 40 280 "Stroke font HV DEFAULT"
SetTextFace "HV SCRIPTS"
TextOut 40 320 "Script strokes"
SetTextAttributes 49412
SetTextFace "Arial"
SetTextHeight 20
SetLineColor #C0C0C0
Polyline 500 360 500 590
Polyline 300 480 700 480
SetTextAlignment 257
TextOut 500 360 "top left"
SetTextAlignment 769
TextOut 500 360 "top right"
SetTextAlignment 514
TextOut 500 420 "baseline centre"
SetTextAlignment 515
TextOut 500 480 "bottom centre"
SetTextAlignment 258
SetTextColor #2050C0
SetCTM2 0.7071 -0.7071 0.7071 0.7071 120 580 3
TextOut 0 0 "rotated 45 degrees"
)";

// The 112 vector marker shapes, 14 to a row, each numbered with its shape
// index below it; code -1 - index draws shape index.
std::string MarkerSample() {
    // The grid fits the 800 x 600 page: 14 columns of 57 take 798 pixels, and 112 shapes make 8
    // rows of 74, which take 592. More shapes or larger cells would run off the page.
    constexpr int kColumns = 14, kCell = 57, kRowHeight = 74;
    std::string scene = "# the 112 vector marker shapes\nSetMarkerSize 30\nSetTextColor #000000\n"
                        "SetTextFace \"Arial\"\nSetTextHeight 13\nSetTextAlignment 513\n";
    for (int i = 0; i < 112; ++i) {
        // The remainder gives the column and the integer quotient the row. Shape 30 falls in
        // column 2 of row 2, at 142, 174; the last one, 111, lands at 769, 544, with its label at
        // y 566.
        int x = 28 + (i % kColumns) * kCell, y = 26 + (i / kColumns) * kRowHeight;
        std::string at = std::to_string(x) + " " + std::to_string(y);
        scene += "SetMarker " + std::to_string(-1 - i) + "\nPolyMarker " + at + "\n";
        scene += "TextOut " + std::to_string(x) + " " + std::to_string(y + 22) + " \"" + std::to_string(i) +
                 "\"\n";
    }
    return scene;
}

} // namespace

// Builds the scene afresh on each call, since the folder goes into its text; that is why it
// returns a string of its own and is not one of the names SampleScene knows. The files themselves
// are not opened here, only named.
std::string BitmapSampleScene(const std::string& folder) {
    // The path is quoted, as the texts of TextOut are, so that a folder with blanks in it stays
    // one argument.
    auto file = [&](const char* name) { return "\"" + folder + "/" + name + "\""; };
    const std::string bmp = file("gradient.bmp"), emf = file("drawing.emf"), wmf = file("drawing.wmf");
    // The placeholder is needed because the commands differ in argument order: the Draw and
    // metafile commands take the box before the file, Import takes it after.
    const struct {
        const char* label;
        int x, y;
        std::string call; // with the box for {box}
    } boxes[] = {
        {"DrawDIB (.bmp)", 40, 60, "DrawDIB {box} " + bmp},
        {"DrawHVBitmap (.bmp)", 290, 60, "DrawHVBitmap {box} " + bmp},
        {"WinEnhMetafile (.emf)", 540, 60, "WinEnhMetafile {box} " + emf},
        {"WinMetafile (.wmf)", 40, 330, "WinMetafile {box} " + wmf},
        {"Import emf", 290, 330, "Import emf " + emf + " {box}"},
        {"Import wmf", 540, 330, "Import wmf " + wmf + " {box}"},
    };
    std::string scene = "# one image and one metafile drawn each way a scene can draw a file\n"
                        "SetTextFace \"Arial\"\nSetTextHeight 16\nSetTextColor #000000\n"
                        "SetLineColor #808080\n";
    for (const auto& b : boxes) {
        // Every box is 220 x 150. With columns 250 apart this leaves gaps of 30, and the last box
        // ends at 760, 480.
        const std::string x1 = std::to_string(b.x), y1 = std::to_string(b.y), x2 = std::to_string(b.x + 220),
                          y2 = std::to_string(b.y + 150);
        std::string call = b.call;
        // The 5 is the length of "{box}". Each entry of the table must contain it: otherwise find
        // returns npos and replace throws std::out_of_range. The first entry becomes "DrawDIB 40
        // 60 260 210" and the file.
        call.replace(call.find("{box}"), 5, x1 + " " + y1 + " " + x2 + " " + y2);
        // Five points close the frame by returning to the first corner. The frame is written
        // before the call, so the picture is drawn after it and may cover its edge.
        scene += "Polyline " + x1 + " " + y1 + " " + x2 + " " + y1 + " " + x2 + " " + y2 + " " + x1 + " " +
                 y2 + " " + x1 + " " + y1 + "\n" + call + "\n";
        scene += "TextOut " + x1 + " " + std::to_string(b.y + 160) + " \"" + b.label + "\"\n";
    }
    return scene;
}

// The map at eight times its size, with a field of 10000 wells on it, each a
// dot with its name "Well NNNN" at 16 pixels to its right. The wells stand in
// rows of 64 wells 98 pixels apart (a name is 71 pixels wide) and rows 30
// pixels apart, so that every name stays clear of the next well and of the
// row below; the last row is not full.
constexpr int kMapScale = 8, kWells = 10000, kWellColumns = 64, kWellPitchX = 98, kWellPitchY = 30;
// The field has to fit the 6400 x 4800 map. The last column stands at 40 + 63 * 98 = 6214, and its
// name ends near 6294. The 10000 wells need 157 rows, the last at 70 + 156 * 30 = 4750.
constexpr int kWellLeft = 40, kWellTop = 70;
constexpr int kMapWidth = 800 * kMapScale, kMapHeight = 600 * kMapScale;

std::string MapSample() {
    // Line widths and dash lengths are pixels of the output, so both grow
    // with the map: the dashes by the line scale, or their round ends would
    // close the gaps. The stock dots are the processor's one-pixel dots, drawn
    // solid by a wider pen, so the graticule's become a dash style of their own
    // (registered after the railway's, which keeps its number).
    std::string scene = "SetCTM2 " + std::to_string(kMapScale) + " 0 0 " + std::to_string(kMapScale) +
                        " 0 0 3\nSetLineScale " + std::to_string(kMapScale) + "\n";
    std::istringstream base(kMap);
    for (std::string line; std::getline(base, line);) {
        // rfind with position 0 is a prefix test, and 13 is the length of "SetLineWidth " with its
        // blank, so "SetLineWidth 2" becomes "SetLineWidth 16". The style line is compared whole,
        // which leaves the railway's "SetLineStyle 1000" as it is.
        if (line.rfind("SetLineWidth ", 0) == 0)
            line = "SetLineWidth " + std::to_string(std::stoi(line.substr(13)) * kMapScale);
        else if (line == "SetLineStyle 2")
            line = "RegisterLineStyle 1 3\nSetLineStyle 1001";
        // getline drops the line end, so it is put back to keep one command to a line.
        scene += line + "\n";
    }
    // The identity transform ends the eightfold scaling, so the well positions and text offsets
    // below are output pixels. Without it the field would spread far beyond the map. Marker -13 is
    // shape 12 by the numbering of the marker sample.
    scene += "# the well field\nSetCTM2 1 0 0 1 0 0 3\nSetLineStyle 0\nSetMarker -13\nSetMarkerSize 9\n"
             "SetTextFace \"Arial\"\nSetTextHeight 16\nSetTextColor #101010\nSetTextAlignment 258\n";
    for (int first = 0; first < kWells; first += kWellColumns) {
        // Evaluated from left to right: the integer division gives the row before the pitch is
        // applied. The row starting at well 128 is row 2, so y is 70 + 60 = 130.
        const int y = kWellTop + first / kWellColumns * kWellPitchY;
        // All dots of a row go into one PolyMarker command, while each name needs its own TextOut;
        // the names are collected apart and follow the dots.
        std::string dots = "PolyMarker";
        std::string names;
        // The minimum cuts the last row short: it starts at well 9984 and holds 16 wells.
        for (int well = first; well < std::min(first + kWellColumns, kWells); ++well) {
            const int x = kWellLeft + (well - first) * kWellPitchX;
            dots += " " + std::to_string(x) + " " + std::to_string(y);
            char name[16];
            // Numbers are padded to four digits, 0000 to 9999, so that all names have the same
            // length.
            std::snprintf(name, sizeof name, "%04d", well);
            names +=
                "TextOut " + std::to_string(x + 9) + " " + std::to_string(y + 6) + " \"Well " + name + "\"\n";
        }
        scene += dots + "\n" + names;
    }
    return scene;
}

// Returns text that lives as long as the program, so the caller may keep the pointer and must not
// free it. Names are matched exactly, including case, and an unknown one gives nullptr.
const char* SampleScene(const std::string& name) {
    static const struct {
        const char* name;
        const char* text;
    } kSamples[] = {{"lines", kLines}, {"areas", kAreas}, {"patterns", kPatterns}, {"text", kText}};
    for (const auto& s : kSamples)
        if (name == s.name)
            return s.text;
    if (name == "markers") {
        // Built on the first request and kept; being static, the string stays in place and c_str()
        // remains valid after the return.
        static const std::string markers = MarkerSample();
        return markers.c_str();
    }
    if (name == "map") {
        static const std::string map = MapSample();
        return map.c_str();
    }
    return nullptr;
}

// False means that the sample has no size of its own, or is unknown; width and height are then
// left as the caller set them, so a default put there beforehand survives.
bool SampleSize(const std::string& name, int& width, int& height) {
    if (name != "map")
        return false;
    width = kMapWidth;
    height = kMapHeight;
    return true;
}

} // namespace hvhost::draw
