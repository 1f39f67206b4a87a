// hvhost picture: a shaded colour-ramp map of a grid with axes in grid
// coordinates, a colour bar with value labels, an optional title and the data
// points marked, drawn through the drawing layer and saved as PNG.
#include "Command.h"

#include "CommandLine.h"
#include "GridFiles.h"
#include "HostCallback.h"
#include "OutputFile.h"
#include "PointReader.h"

#include <meshcore/Grid.h>
#include <platform/base/Numbers.h>
#include <platform/gdi/Capture.h>
#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace hvhost {

namespace {

const char kName[] = "picture";

const char kUsage[] =
    "usage: hvhost picture GRID OUT.png [--points DATA [--x COL --y COL | --columns X,Y,Z]\n"
    "                              [--separator SEP]] [--width PIXELS] [--title TEXT]\n"
    "                              [--range ZMIN,ZMAX] [--ramp viridis|rainbow]\n"
    "\n"
    "Draws GRID (any readable grid file) as a map: heights as a colour ramp, shaded by\n"
    "a light from the north-west, blank nodes grey, north up, with axes labelled in\n"
    "grid coordinates and a colour bar labelled with heights. With --points, the\n"
    "points of DATA (delimited text as for 'hvhost report') are marked with black\n"
    "crosses, whole also on the map's edges.\n"
    "\n"
    "  --width PIXELS      width of the map (default 800; its height keeps the grid's\n"
    "                      aspect ratio; axes, labels and the bar come around it)\n"
    "  --title TEXT        a title above the map\n"
    "  --range ZMIN,ZMAX   the heights the ramp spans (default the grid's own range),\n"
    "                      so pictures of several grids compare; heights beyond take\n"
    "                      the end colours\n"
    "  --ramp NAME         viridis (default: reads in grey and for colour-blind eyes)\n"
    "                      or rainbow (blue, green, yellow, red)\n"
    "and how DATA is read:\n" HVHOST_POINT_OPTIONS_HELP "\n"
    "Exit status: 0 done, 1 failed, 2 bad usage.\n";

constexpr int kDefaultWidth = 800;
// Bounds the map's width in ParseOptions and its height in MapHeight. The message for a bad
// --width repeats the number as text, so the two change together.
constexpr int kMaxSide = 8000;

enum class RampKind { kViridis, kRainbow };

struct Options {
    std::string grid, output, points, title;
    PointOptions pointOptions;
    int width = kDefaultWidth;
    // zLow and zHigh count only while this is true; otherwise Run takes the grid's own height
    // limits.
    bool fixedRange = false;
    double zLow = 0, zHigh = 0;
    RampKind ramp = RampKind::kViridis;
};

// Splits at the first comma. The strict low < high keeps the span the heights are divided by above
// zero. On failure low may already be overwritten, which does no harm because ParseOptions then
// gives up with a message.
bool ParseRange(const std::string& text, double& low, double& high) {
    const size_t comma = text.find(',');
    return comma != std::string::npos && ParseDouble(text.substr(0, comma), low) &&
           ParseDouble(text.substr(comma + 1), high) && std::isfinite(low) && std::isfinite(high) &&
           low < high;
}

// Returns an empty string on success, else the message for the user, with o filled only up to the
// bad argument. Options and the two file names may come in any order.
std::string ParseOptions(const Args& args, Options& o) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool takesValue =
            a == "--points" || a == "--width" || a == "--title" || a == "--range" || a == "--ramp";
        // Checked ahead of the chain below so that each args[++i] there stays inside the vector.
        if (takesValue && i + 1 >= args.size())
            return a + " needs a value";
        // A true result ends the handling of this argument even when it was faulty; error then
        // tells the two cases apart.
        if (std::string error; TakePointOption(args, i, o.pointOptions, error)) {
            if (!error.empty())
                return error;
        } else if (a == "--points") {
            o.points = args[++i];
        } else if (a == "--width") {
            if (!ParseInt(args[++i], o.width) || o.width < 16 || o.width > kMaxSide)
                return "--width takes a pixel count from 16 to 8000";
        } else if (a == "--title") {
            o.title = args[++i];
        } else if (a == "--range") {
            if (!ParseRange(args[++i], o.zLow, o.zHigh))
                return "--range takes ZMIN,ZMAX with ZMIN below ZMAX";
            o.fixedRange = true;
        } else if (a == "--ramp") {
            const std::string& name = args[++i];
            if (name == "viridis")
                o.ramp = RampKind::kViridis;
            else if (name == "rainbow")
                o.ramp = RampKind::kRainbow;
            else
                return "--ramp takes viridis or rainbow";
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" has size 1 and passes on as a file name. A value such as the -5,5 of
            // --range never gets here, because its option has already stepped i past it.
            return "unknown option '" + a + "'";
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2)
        return "give a grid file and an output picture";
    o.grid = positional[0];
    o.output = positional[1];
    return {};
}

using Rgb = std::array<double, 3>;

// Colour of a height fraction t in [0, 1], piecewise linear between stops.
template <size_t N> Rgb Interpolate(const Rgb (&stops)[N], double t) {
    constexpr int kLast = static_cast<int>(N) - 1;
    // Scales t to count segments between stops. With the five rainbow stops, t = 0.6 becomes 2.4,
    // so i is 2, f is 0.4 and the colour is 60% of stop 2 and 40% of stop 3.
    t = std::clamp(t, 0.0, 1.0) * kLast;
    // At t = 1 the whole part would be the last stop, leaving no stop i + 1. Staying one segment
    // lower gives f = 1 there, which is exactly the last colour.
    int i = std::min(static_cast<int>(t), kLast - 1);
    double f = t - i;
    Rgb c;
    for (int k = 0; k < 3; ++k)
        c[k] = stops[i][k] * (1 - f) + stops[i + 1][k] * f;
    return c;
}

Rgb Ramp(RampKind kind, double t) {
    // Viridis sampled at ninths: dark violet through teal to yellow, lightness
    // rising evenly.
    static const Rgb kViridis[] = {{0.267, 0.005, 0.329}, {0.278, 0.176, 0.482}, {0.231, 0.322, 0.545},
                                   {0.173, 0.447, 0.557}, {0.129, 0.569, 0.549}, {0.157, 0.682, 0.502},
                                   {0.369, 0.788, 0.384}, {0.678, 0.863, 0.188}, {0.992, 0.906, 0.145}};
    // Five stops at quarters of the range. Interpolate takes the count from the array, so stops
    // can be added here alone, but they are always spread evenly.
    static const Rgb kRainbow[] = {
        {0.19, 0.27, 0.71}, {0.16, 0.62, 0.85}, {0.29, 0.73, 0.36}, {0.96, 0.87, 0.33}, {0.85, 0.25, 0.18}};
    return kind == RampKind::kViridis ? Interpolate(kViridis, t) : Interpolate(kRainbow, t);
}

// Stores a colour as one 24-bit pixel (blue, green, red).
void PutPixel(uint8_t* out, const Rgb& c) {
    // Channel k of red, green, blue goes to byte 2 - k. The 0.75 of the blank grey becomes 191.25
    // and is stored as 191.
    for (int k = 0; k < 3; ++k)
        out[2 - k] = static_cast<uint8_t>(std::lround(std::clamp(c[k], 0.0, 1.0) * 255));
}

// Round tick values covering [low, high]: steps of 1, 2 or 5 times a power of
// ten, at most about `most` of them.
std::vector<double> NiceTicks(double low, double high, int most) {
    // Written as a negation so that a NaN limit also ends here, with one tick, instead of reaching
    // the logarithm below.
    if (!(high > low) || most < 1)
        return {low};
    // For 3 to 47 with most = 10, rough is 4.4 and power 1. Of 1, 2 and 5 the first to reach 4.4
    // is 5, which gives the nine ticks 5, 10, up to 45.
    const double rough = (high - low) / most;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Stands when even 5 times the power is too small: for 0 to 730, rough is 73 and power 10, so
    // 50 falls short and the step is 100.
    double step = power * 10;
    for (double m : {1.0, 2.0, 5.0})
        if (power * m >= rough) {
            step = power * m;
            break;
        }
    std::vector<double> ticks;
    // Multiplying k by the step keeps rounding errors from adding up along the axis. The tolerance
    // of 1e-9 steps keeps an end tick that rounding has pushed just outside the range. Near-zero k
    // is stored as plain 0.0 because ceil of a small negative number is negative zero, which would
    // be labelled "-0".
    for (double k = std::ceil(low / step - 1e-9); k * step <= high + step * 1e-9 && ticks.size() < 1000; ++k)
        ticks.push_back(std::abs(k) < 1e-9 ? 0.0 : k * step);
    return ticks;
}

// A tick label with as many decimals as the step between ticks needs.
std::string TickLabel(double value, double step) {
    char text[64];
    // Taking the step into account lets the zero tick of an axis with huge steps follow the same
    // branch as its neighbours.
    const double magnitude = std::max(std::abs(value), std::abs(step));
    if (magnitude >= 1e7 || (magnitude > 0 && magnitude < 1e-4)) {
        std::snprintf(text, sizeof text, "%.3g", value);
    } else {
        // A step of 0.05 gives 1.3, rounded up to two decimals; a step of 50 gives a negative
        // count, clamped to none. The 1e-9 keeps a step such as 0.001 from getting a fourth
        // decimal through rounding in the logarithm.
        int decimals = step > 0 ? std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6) : 0;
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    }
    return text;
}

// The picture of a grid: every pixel samples the node grid bilinearly.
class GridPainter {
public:
    // Keeps a reference to the grid, so the grid must outlive the painter, and its z limits must
    // be up to date by now. The range passed in governs the colours only.
    GridPainter(const grd::CGrid& grid, double zLow, double zHigh, RampKind ramp) : g(grid), ramp_(ramp) {
        zMin = zLow;
        zRange = zHigh - zLow;
        // A relief that reads well whatever the units: heights scaled so the
        // whole z range spans a fifth of the grid's width.
        const double width = std::max(g.GetXMax() - g.GetXMin(), g.GetYMax() - g.GetYMin());
        // Taken from the grid's own limits and not from zLow and zHigh, so a --range changes the
        // colours but leaves the shading as it was.
        const double relief = g.GetZMax() - g.GetZMin();
        // A grid 1000 wide with a relief of 50 gets 0.2 * 1000 / 50 = 4. A flat grid would divide
        // by zero and takes 1.
        exaggeration = relief > 0 && width > 0 ? 0.2 * width / relief : 1.0;
    }

    // The height at fractional node position (col, row); false when blank.
    bool Sample(double col, double row, double& z) const {
        // The lower corner stops one short of the last node so that the far edge still has a cell:
        // with 11 columns, col 10 gives c0 = 9 and fc = 1. Positions outside the grid, which Shade
        // asks for at the edges, get the height of the nearest edge because the fractions are
        // clamped too.
        int c0 = std::clamp(static_cast<int>(col), 0, std::max(g.GetNCol() - 2, 0));
        int r0 = std::clamp(static_cast<int>(row), 0, std::max(g.GetNRow() - 2, 0));
        int c1 = std::min(c0 + 1, g.GetNCol() - 1), r1 = std::min(r0 + 1, g.GetNRow() - 1);
        double fc = std::clamp(col - c0, 0.0, 1.0), fr = std::clamp(row - r0, 0.0, 1.0);
        // Order matters for the weights below: the two nodes of row r0 first, then the two of r1,
        // lower column before higher.
        double v[4] = {g.GetNode(r0, c0), g.GetNode(r0, c1), g.GetNode(r1, c0), g.GetNode(r1, c1)};
        // One blank corner blanks the whole cell, even where its weight would be zero, so a blank
        // value never enters the mean. z is left unset then.
        for (double n : v)
            if (g.IsBlanked(n))
                return false;
        z = (v[0] * (1 - fc) + v[1] * fc) * (1 - fr) + (v[2] * (1 - fc) + v[3] * fc) * fr;
        return true;
    }

    // Lambert shading of the surface at a node position, light from the north-west.
    double Shade(double col, double row) const {
        const double dc = 0.5, dr = 0.5;
        double zl, zr, zd, zu;
        // Next to a blank cell there is no slope to measure, so the pixel keeps its full ramp
        // colour.
        if (!Sample(col - dc, row, zl) || !Sample(col + dc, row, zr) || !Sample(col, row - dr, zd) ||
            !Sample(col, row + dr, zu))
            return 1.0;
        // Distance between the two samples in grid units, here one node spacing. The floor keeps a
        // zero spacing from dividing by zero.
        const double dx = 2 * dc * std::max(g.GetXSize(), 1e-300),
                     dy = 2 * dr * std::max(g.GetYSize(), 1e-300);
        const double gx = (zr - zl) * exaggeration / dx, gy = (zu - zd) * exaggeration / dy;
        // Normal (-gx, -gy, 1); light (-1, 1, 1) normalised.
        const double n = std::sqrt(gx * gx + gy * gy + 1);
        // Level ground gives 1 / 1.732 = 0.58. A slope of 1 rising to the east faces the light and
        // gives 0.82; the same slope falling to the east gives 0.
        const double light = (gx - gy + 1) / (n * std::sqrt(3.0));
        // The factor stays between 0.55 and 1, so slopes turned from the light darken but keep a
        // colour that can be matched with the bar. Level ground comes out at about 0.81.
        return 0.55 + 0.45 * std::clamp(light, 0.0, 1.0);
    }

    // The map's height in pixels for a map `width` pixels wide.
    int MapHeight(int width) const {
        // A grid 2000 wide and 500 high has aspect 0.25, so a map of 800 pixels becomes 200 high.
        // Very flat or very tall grids hit the limits below and are then stretched to fit.
        const double aspect = (g.GetYMax() - g.GetYMin()) / std::max(g.GetXMax() - g.GetXMin(), 1e-300);
        return std::clamp(static_cast<int>(std::lround(width * aspect)), 16, kMaxSide);
    }

    // The colour of a height fraction of the ramp.
    Rgb RampColor(double t) const { return Ramp(ramp_, t); }

    // Paints the map into rows of 24-bit pixels (blue, green, red), `left`
    // and `top` the map's corner, `row(y)` the start of picture row y.
    template <class RowFn> void Paint(int left, int top, int width, int height, RowFn row) const {
        for (int py = 0; py < height; ++py) {
            // Row 0 of the grid lies at yMin, the bottom of the map.
            double gridRow = (height - 1 - py) * double(g.GetNRow() - 1) / std::max(height - 1, 1);
            uint8_t* out = row(top + py) + 3 * static_cast<size_t>(left);
            for (int px = 0; px < width; ++px, out += 3) {
                // Puts the first pixel on the first node and the last on the last: with 800 pixels
                // and 11 columns, px 799 gives col 10. Pixel uses the same spacing, so ticks and
                // crosses line up with the map.
                double col = px * double(g.GetNCol() - 1) / std::max(width - 1, 1);
                double z;
                // The grey for blanks; it stays when Sample fails.
                Rgb c = {0.75, 0.75, 0.75};
                if (Sample(col, gridRow, z)) {
                    // Heights outside the range give fractions below 0 or above 1, which
                    // Interpolate clamps to the end colours. A range of no extent takes the middle
                    // of the ramp, as PaintBar does.
                    c = RampColor(zRange > 0 ? (z - zMin) / zRange : 0.5);
                    double s = Shade(col, gridRow);
                    for (double& k : c)
                        k *= s;
                }
                PutPixel(out, c);
            }
        }
    }

private:
    const grd::CGrid& g;
    RampKind ramp_;
    double zMin = 0, zRange = 0, exaggeration = 1;
};

// Where the parts of the picture go.
struct Layout {
    // Pixels from the picture's top left corner, y downwards. The map covers mapLeft up to but not
    // including mapLeft + mapWidth, and likewise downwards; the bar shares its top and height.
    int mapLeft = 0, mapTop = 0, mapWidth = 0, mapHeight = 0;
    int barLeft = 0, barWidth = 18;
    int width = 0, height = 0;
};

// A font of the drawing layer, selected into a DC for as long as it lives.
class Font {
public:
    Font(plat::HDC dc, int pixels, int weight) : dc_(dc) {
        // A negative height asks for the character height rather than the cell height, which also
        // includes internal leading.
        font_ = plat::CreateFont(-pixels, 0, 0, 0, weight, 0, 0, 0, plat::DEFAULT_CHARSET,
                                 plat::OUT_DEFAULT_PRECIS, plat::CLIP_DEFAULT_PRECIS,
                                 plat::ANTIALIASED_QUALITY, plat::DEFAULT_PITCH, "Arial");
        old_ = plat::SelectObject(dc, font_);
    }
    ~Font() {
        // The earlier font goes back first, since GDI objects must not be deleted while selected.
        // Fonts on one DC must therefore end in the reverse order of their making, as nested
        // scopes do, and before the DC is deleted.
        plat::SelectObject(dc_, old_);
        plat::DeleteObject(font_);
    }
    // A copy would delete the same font twice.
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

private:
    plat::HDC dc_;
    plat::HFONT font_;
    plat::HGDIOBJ old_;
};

// Measures in the font selected into dc at the moment, so a caller needs a live Font of the size
// it will draw with.
SIZE Extent(plat::HDC dc, const std::string& text) {
    SIZE size{0, 0};
    plat::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

void Text(plat::HDC dc, int x, int y, unsigned align, const std::string& text) {
    // The alignment stays set in the DC, so it is given anew for each text.
    plat::SetTextAlign(dc, align);
    plat::TextOut(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

// LineTo leaves out the end pixel, so callers pass an end one beyond the last pixel they want.
void Line(plat::HDC dc, int x0, int y0, int x1, int y1) {
    plat::MoveToEx(dc, x0, y0, nullptr);
    plat::LineTo(dc, x1, y1);
}

// The labelled ticks of one axis: as many as fit without their labels
// touching.
struct Axis {
    std::vector<double> ticks;
    std::vector<std::string> labels;
    double step = 0;
};

// Needs the label font selected into dc. Tries ever fewer ticks and keeps the first set whose
// labels fit.
Axis MakeAxis(plat::HDC dc, double low, double high, int pixels, bool horizontal) {
    Axis axis;
    for (int most = 10; most >= 1; --most) {
        axis.ticks = NiceTicks(low, high, most);
        // Taken from the ticks themselves; a lone tick has no step, and 0 marks that for TickLabel
        // and the spacing below.
        axis.step = axis.ticks.size() > 1 ? axis.ticks[1] - axis.ticks[0] : 0;
        axis.labels.clear();
        int widest = 0;
        for (double t : axis.ticks) {
            axis.labels.push_back(TickLabel(t, axis.step));
            SIZE e = Extent(dc, axis.labels.back());
            // Only the extent along the axis counts: the width of labels set side by side, the
            // height of labels set one above another.
            widest = std::max(widest, static_cast<int>(horizontal ? e.cx : e.cy));
        }
        // For 0 to 1000 over 800 pixels, ten ticks' worth gives a step of 100 and a spacing of 80,
        // so labels up to 64 pixels wide pass with the 16 pixels between them.
        const double spacing = high > low && axis.step > 0 ? pixels * axis.step / (high - low) : pixels;
        // At most = 1 the result is taken whether it fits or not, so an axis with a range is not
        // left without an attempt at ticks.
        if (spacing >= widest + (horizontal ? 16 : 8) || most == 1)
            break;
    }
    return axis;
}

// Keeps references to the grid and the options, which must outlive it. Save runs the steps in a
// fixed order, since Measure fills the axes that the drawing then reads.
class MapPicture {
public:
    MapPicture(const grd::CGrid& grid, const Options& o, double zLow, double zHigh)
        : grid_(grid), o_(o), zLow_(zLow), zHigh_(zHigh), painter_(grid, zLow, zHigh, o.ramp) {}

    // Draws the whole picture and saves it; false with `error` set.
    bool Save(const std::vector<XyzPoint>& points, const std::string& path, std::string& error) {
        plat::HDC dc = plat::CreateCompatibleDC(nullptr);
        if (!dc) {
            error = "cannot make a drawing surface";
            return false;
        }
        // Comes before the bitmap because the label and title sizes decide how large the picture
        // is.
        Layout layout = Measure(dc);
        void* bits = nullptr;
        plat::BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(plat::BITMAPINFOHEADER);
        info.bmiHeader.biWidth = layout.width;
        // A positive height makes a bottom-up bitmap: the first row in memory is the lowest of the
        // picture, which is why row() below counts backwards.
        info.bmiHeader.biHeight = layout.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        plat::HBITMAP bitmap = plat::CreateDIBSection(dc, &info, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
        bool saved = false;
        if (!bitmap || !bits) {
            error = "out of memory for a " + std::to_string(layout.width) + " x " +
                    std::to_string(layout.height) + " picture";
        } else {
            plat::HGDIOBJ oldBitmap = plat::SelectObject(dc, bitmap);
            // Bitmap rows are padded to a multiple of four bytes: 901 pixels take 2703 bytes and a
            // stride of 2704.
            const size_t stride = (static_cast<size_t>(layout.width) * 3 + 3) & ~size_t(3);
            std::memset(bits, 0xFF, stride * static_cast<size_t>(layout.height));
            auto row = [&](int y) {
                return static_cast<uint8_t*>(bits) + stride * static_cast<size_t>(layout.height - 1 - y);
            };
            // The pixels written straight to memory come first, because they overwrite their whole
            // rectangles. The frame and labels follow, and the crosses come last so that those on
            // an edge lie over the frame.
            painter_.Paint(layout.mapLeft, layout.mapTop, layout.mapWidth, layout.mapHeight, row);
            PaintBar(layout, row);
            DrawFrameAndLabels(dc, layout);
            MarkPoints(dc, layout, points);
            saved = plat::SaveDCAsPng(dc, path, error);
            // The bitmap must leave the DC before it can be deleted, and SaveDCAsPng needs it
            // still selected.
            plat::SelectObject(dc, oldBitmap);
            plat::DeleteObject(bitmap);
        }
        plat::DeleteDC(dc);
        return saved;
    }

private:
    static constexpr int kLabelPixels = 13, kTitlePixels = 17, kTick = 5, kGap = 4, kMargin = 12;

    // Besides returning the layout, fills xAxis_, yAxis_ and zAxis_. The font sizes here must
    // match those in DrawFrameAndLabels, or the labels won't fit the room left for them.
    Layout Measure(plat::HDC dc) {
        Layout l;
        l.mapWidth = o_.width;
        l.mapHeight = painter_.MapHeight(o_.width);
        Font font(dc, kLabelPixels, plat::FW_NORMAL);
        xAxis_ = MakeAxis(dc, grid_.GetXMin(), grid_.GetXMax(), l.mapWidth, true);
        yAxis_ = MakeAxis(dc, grid_.GetYMin(), grid_.GetYMax(), l.mapHeight, false);
        // Spans the ramp's range, not the grid's, so the bar's labels follow a given --range.
        zAxis_ = MakeAxis(dc, zLow_, zHigh_, l.mapHeight, false);
        int yLabels = 0, zLabels = 0;
        for (const std::string& s : yAxis_.labels)
            yLabels = std::max(yLabels, static_cast<int>(Extent(dc, s).cx));
        for (const std::string& s : zAxis_.labels)
            zLabels = std::max(zLabels, static_cast<int>(Extent(dc, s).cx));
        const int lineHeight = static_cast<int>(Extent(dc, "0").cy);
        // Half a label beyond the map's corners, so end labels are whole.
        const int xOverhang =
            xAxis_.labels.empty() ? 0 : static_cast<int>(Extent(dc, xAxis_.labels.back()).cx) / 2;
        SIZE title{0, 0};
        if (!o_.title.empty()) {
            // Selected for this block only; the label font comes back at its end.
            Font bold(dc, kTitlePixels, plat::FW_BOLD);
            title = Extent(dc, o_.title);
        }
        l.mapLeft = kMargin + yLabels + kGap + kTick;
        // Without a title, half a line stays free above the map, so that a y or bar label centred
        // on the top edge isn't cut off.
        l.mapTop =
            o_.title.empty() ? kMargin + lineHeight / 2 : kMargin + static_cast<int>(title.cy) + kMargin;
        // Room for the last x label, which may stick out past the map: one 60 pixels wide
        // overhangs by 30, which moves the bar 38 pixels away instead of 24.
        l.barLeft = l.mapLeft + l.mapWidth + std::max(24, xOverhang + 8);
        // A title wider than the map and bar widens the picture, with the extra room on the right.
        l.width = std::max(l.barLeft + l.barWidth + kTick + kGap + zLabels + kMargin,
                           static_cast<int>(title.cx) + 2 * kMargin);
        l.height = l.mapTop + l.mapHeight + kTick + kGap + lineHeight + kMargin;
        return l;
    }

    template <class RowFn> void PaintBar(const Layout& l, RowFn row) const {
        for (int py = 0; py < l.mapHeight; ++py) {
            // Runs from 1 in the top row to 0 in the bottom row, so the largest height is at the
            // top as on the bar's axis.
            const double t = l.mapHeight > 1 ? double(l.mapHeight - 1 - py) / (l.mapHeight - 1) : 0.5;
            const Rgb c = zHigh_ > zLow_ ? painter_.RampColor(t) : painter_.RampColor(0.5);
            uint8_t* out = row(l.mapTop + py) + 3 * static_cast<size_t>(l.barLeft);
            for (int px = 0; px < l.barWidth; ++px, out += 3)
                PutPixel(out, c);
        }
    }

    void DrawFrameAndLabels(plat::HDC dc, const Layout& l) const {
        plat::SetBkMode(dc, plat::TRANSPARENT);
        plat::SetTextColor(dc, plat::RGB(0, 0, 0));
        plat::HGDIOBJ oldPen = plat::SelectObject(dc, plat::GetStockObject(plat::BLACK_PEN));
        // Rectangle fills its inside with the current brush; the null brush keeps it from wiping
        // out the painted map and bar.
        plat::HGDIOBJ oldBrush = plat::SelectObject(dc, plat::GetStockObject(plat::NULL_BRUSH));
        const int right = l.mapLeft + l.mapWidth, bottom = l.mapTop + l.mapHeight;
        // Rectangle leaves out its right and bottom coordinates, so the + 1 puts the frame on the
        // pixels just outside the map on all four sides.
        plat::Rectangle(dc, l.mapLeft - 1, l.mapTop - 1, right + 1, bottom + 1);
        plat::Rectangle(dc, l.barLeft - 1, l.mapTop - 1, l.barLeft + l.barWidth + 1, bottom + 1);
        {
            Font font(dc, kLabelPixels, plat::FW_NORMAL);
            const double xSpan = grid_.GetXMax() - grid_.GetXMin(), ySpan = grid_.GetYMax() - grid_.GetYMin();
            for (size_t i = 0; i < xAxis_.ticks.size(); ++i) {
                const int x = l.mapLeft + Pixel(xAxis_.ticks[i] - grid_.GetXMin(), xSpan, l.mapWidth);
                Line(dc, x, bottom, x, bottom + kTick);
                Text(dc, x, bottom + kTick + kGap, plat::TA_CENTER | plat::TA_TOP, xAxis_.labels[i]);
            }
            for (size_t i = 0; i < yAxis_.ticks.size(); ++i) {
                // bottom - 1 is the map's last row, the grid's lowest y; larger values go upwards.
                const int y = bottom - 1 - Pixel(yAxis_.ticks[i] - grid_.GetYMin(), ySpan, l.mapHeight);
                Line(dc, l.mapLeft - 1, y, l.mapLeft - 1 - kTick, y);
                // The text is placed by its top, so half its height is taken off to centre it on
                // the tick.
                const int half = static_cast<int>(Extent(dc, yAxis_.labels[i]).cy) / 2;
                Text(dc, l.mapLeft - 1 - kTick - kGap, y - half, plat::TA_RIGHT | plat::TA_TOP,
                     yAxis_.labels[i]);
            }
            const int barRight = l.barLeft + l.barWidth;
            for (size_t i = 0; i < zAxis_.ticks.size(); ++i) {
                // With a range of one value there is no scale, and its tick goes to the middle of
                // the evenly coloured bar.
                const int y = zHigh_ > zLow_
                                  ? bottom - 1 - Pixel(zAxis_.ticks[i] - zLow_, zHigh_ - zLow_, l.mapHeight)
                                  : l.mapTop + l.mapHeight / 2;
                Line(dc, barRight, y, barRight + kTick, y);
                const int half = static_cast<int>(Extent(dc, zAxis_.labels[i]).cy) / 2;
                Text(dc, barRight + kTick + kGap, y - half, plat::TA_LEFT | plat::TA_TOP, zAxis_.labels[i]);
            }
        }
        if (!o_.title.empty()) {
            Font title(dc, kTitlePixels, plat::FW_BOLD);
            Text(dc, l.width / 2, kMargin, plat::TA_CENTER | plat::TA_TOP, o_.title);
        }
        plat::SelectObject(dc, oldBrush);
        plat::SelectObject(dc, oldPen);
    }

    // The pixel offset of `value` along a map side of `pixels` spanning `span`.
    static int Pixel(double value, double span, int pixels) {
        // Also true for a NaN span, so the division below is reached with a positive span only.
        if (!(span > 0))
            return 0;
        // Multiplies by pixels - 1 so that the full span lands on the last pixel: 25 of 100 over
        // 800 pixels is 199.75, rounded to 200.
        return static_cast<int>(std::lround(std::clamp(value / span, 0.0, 1.0) * (pixels - 1)));
    }

    void MarkPoints(plat::HDC dc, const Layout& l, const std::vector<XyzPoint>& points) const {
        const double w = grid_.GetXMax() - grid_.GetXMin(), h = grid_.GetYMax() - grid_.GetYMin();
        // DrawCrosses divides by both spans.
        if (!(w > 0) || !(h > 0))
            return;
        // Black crosses over white ones three pixels wide read on any colour.
        plat::HPEN halo = plat::CreatePen(plat::PS_SOLID, 3, plat::RGB(255, 255, 255));
        plat::HGDIOBJ oldPen = plat::SelectObject(dc, halo);
        // All white crosses are drawn before the first black one, so that the halo of one point
        // can't cover the cross of a close neighbour.
        DrawCrosses(dc, l, points);
        plat::SelectObject(dc, plat::GetStockObject(plat::BLACK_PEN));
        DrawCrosses(dc, l, points);
        plat::SelectObject(dc, oldPen);
        plat::DeleteObject(halo);
    }

    void DrawCrosses(plat::HDC dc, const Layout& l, const std::vector<XyzPoint>& points) const {
        const double w = grid_.GetXMax() - grid_.GetXMin(), h = grid_.GetYMax() - grid_.GetYMin();
        for (const XyzPoint& p : points) {
            // The tolerance of 1e-9 keeps points that rounding has put just outside an edge; Pixel
            // then clamps them onto it. A NaN fails the test and is skipped.
            const double fx = (p.x - grid_.GetXMin()) / w, fy = (p.y - grid_.GetYMin()) / h;
            // Points off the map are not drawn; those on its edges are, whole.
            if (!(fx >= -1e-9 && fx <= 1 + 1e-9 && fy >= -1e-9 && fy <= 1 + 1e-9))
                continue;
            const int x = l.mapLeft + Pixel(p.x - grid_.GetXMin(), w, l.mapWidth);
            const int y = l.mapTop + l.mapHeight - 1 - Pixel(p.y - grid_.GetYMin(), h, l.mapHeight);
            // From x - 3 to x + 3, seven pixels, as LineTo omits the last. At an edge the arms
            // reach beyond the map.
            Line(dc, x - 3, y, x + 4, y);
            Line(dc, x, y - 3, x, y + 4);
        }
    }

    const grd::CGrid& grid_;
    const Options& o_;
    double zLow_, zHigh_;
    GridPainter painter_;
    // Empty until Measure has run.
    Axis xAxis_, yAxis_, zAxis_;
};

// Returns the exit status so that a caller can report and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "hvhost %s: %s\n", kName, message.c_str());
    return kFailed;
}

int Run(const Args& args) {
    Options o;
    if (std::string error = ParseOptions(args, o); !error.empty())
        return UsageError(kName, error);
    if (int status = RefuseSameFiles(kName, {o.grid, o.points}, {o.output}); status != kOk)
        return status;
    HostCallback callback;
    return Guarded([&] {
        grd::CGrid grid;
        if (!grid.Import(o.grid.c_str(), nullptr))
            return Fail("cannot read the grid " + o.grid);
        // Fewer nodes leave no cell to interpolate in.
        if (grid.GetNRow() < 2 || grid.GetNCol() < 2)
            return Fail("the grid needs at least 2 rows and 2 columns");
        // Must come before the limits are read, both just below and in GridPainter's constructor.
        grid.UpdateZLimits();
        std::vector<XyzPoint> points;
        if (!o.points.empty())
            if (int status = LoadPoints(kName, o.points, o.pointOptions, points); status != kOk)
                return status;
        const double zLow = o.fixedRange ? o.zLow : grid.GetZMin();
        const double zHigh = o.fixedRange ? o.zHigh : grid.GetZMax();
        MapPicture picture(grid, o, zLow, zHigh);
        std::string error;
        PendingOutput file;
        // Each step runs only if the one before it succeeded, so an incomplete picture is never
        // moved into place. On any failure file goes out of scope uncommitted and removes its
        // temporary.
        if (!file.Create(o.output, error) || !picture.Save(points, file.Temporary(), error) ||
            !file.Commit(error))
            return Fail(error);
        PrintSummary(kName, o.output, plat::FormatC("z %.6g to %.6g", zLow, zHigh));
        return kOk;
    });
}

// Run has no caller in this file and is local to it, so the pointer handed over here is the only
// way to reach it.
const Registration reg{{kName, "a shaded colour picture of a grid (PNG)", kUsage, Run}};

} // namespace

} // namespace hvhost
