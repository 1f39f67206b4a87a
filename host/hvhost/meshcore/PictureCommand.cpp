// hvhost picture: a shaded colour-ramp picture of a grid, with the data points
// marked, as a PNG file.
#include "Command.h"

#include "CommandLine.h"
#include "GridFiles.h"
#include "HostCallback.h"
#include "OutputFile.h"
#include "PointReader.h"

#include <meshcore/Grid.h>
#include <platform/imaging/Png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace hvhost {

namespace {

const char kName[] = "picture";

const char kUsage[] =
    "usage: hvhost picture GRID OUT.png [--points DATA [--x COL --y COL | --columns X,Y,Z]\n"
    "                              [--separator SEP]] [--width PIXELS]\n"
    "\n"
    "Draws GRID (any readable grid file) as a picture: heights as a colour ramp from\n"
    "blue (low) through green and yellow to red (high), shaded by a light from the\n"
    "north-west; blank nodes are grey. North is up. With --points, the points of DATA\n"
    "(delimited text as for 'hvhost report') are marked with small black crosses.\n"
    "\n"
    "  --width PIXELS      picture width (default 800; the height keeps the grid's\n"
    "                      aspect ratio)\n"
    "and how DATA is read:\n" HVHOST_POINT_OPTIONS_HELP "\n"
    "Exit status: 0 done, 1 failed, 2 bad usage.\n";

constexpr int kDefaultWidth = 800;
constexpr int kMaxSide = 8000;

struct Options {
    std::string grid, output, points;
    PointOptions pointOptions;
    int width = kDefaultWidth;
};

std::string ParseOptions(const Args& args, Options& o) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool takesValue = a == "--points" || a == "--width";
        if (takesValue && i + 1 >= args.size())
            return a + " needs a value";
        if (std::string error; TakePointOption(args, i, o.pointOptions, error)) {
            if (!error.empty())
                return error;
        } else if (a == "--points") {
            o.points = args[++i];
        } else if (a == "--width") {
            if (!ParseInt(args[++i], o.width) || o.width < 16 || o.width > kMaxSide)
                return "--width takes a pixel count from 16 to 8000";
        } else if (a.size() > 1 && a[0] == '-') {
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

// Colour of a height fraction t in [0, 1].
Rgb Ramp(double t) {
    static const Rgb kStops[] = {
        {0.19, 0.27, 0.71}, {0.16, 0.62, 0.85}, {0.29, 0.73, 0.36}, {0.96, 0.87, 0.33}, {0.85, 0.25, 0.18}};
    constexpr int kLast = static_cast<int>(std::size(kStops)) - 1;
    t = std::clamp(t, 0.0, 1.0) * kLast;
    int i = std::min(static_cast<int>(t), kLast - 1);
    double f = t - i;
    Rgb c;
    for (int k = 0; k < 3; ++k)
        c[k] = kStops[i][k] * (1 - f) + kStops[i + 1][k] * f;
    return c;
}

// The picture of a grid: every pixel samples the node grid bilinearly.
class GridPainter {
public:
    explicit GridPainter(const grd::CGrid& grid) : g(grid) {
        zMin = g.GetZMin();
        zRange = g.GetZMax() - g.GetZMin();
        // A relief that reads well whatever the units: heights scaled so the
        // whole z range spans a fifth of the grid's width.
        const double width = std::max(g.GetXMax() - g.GetXMin(), g.GetYMax() - g.GetYMin());
        exaggeration = zRange > 0 && width > 0 ? 0.2 * width / zRange : 1.0;
    }

    // The height at fractional node position (col, row); false when blank.
    bool Sample(double col, double row, double& z) const {
        int c0 = std::clamp(static_cast<int>(col), 0, std::max(g.GetNCol() - 2, 0));
        int r0 = std::clamp(static_cast<int>(row), 0, std::max(g.GetNRow() - 2, 0));
        int c1 = std::min(c0 + 1, g.GetNCol() - 1), r1 = std::min(r0 + 1, g.GetNRow() - 1);
        double fc = std::clamp(col - c0, 0.0, 1.0), fr = std::clamp(row - r0, 0.0, 1.0);
        double v[4] = {g.GetNode(r0, c0), g.GetNode(r0, c1), g.GetNode(r1, c0), g.GetNode(r1, c1)};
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
        if (!Sample(col - dc, row, zl) || !Sample(col + dc, row, zr) || !Sample(col, row - dr, zd) ||
            !Sample(col, row + dr, zu))
            return 1.0;
        const double dx = 2 * dc * std::max(g.GetXSize(), 1e-300),
                     dy = 2 * dr * std::max(g.GetYSize(), 1e-300);
        const double gx = (zr - zl) * exaggeration / dx, gy = (zu - zd) * exaggeration / dy;
        // Normal (-gx, -gy, 1); light (-1, 1, 1) normalised.
        const double n = std::sqrt(gx * gx + gy * gy + 1);
        const double light = (gx - gy + 1) / (n * std::sqrt(3.0));
        return 0.55 + 0.45 * std::clamp(light, 0.0, 1.0);
    }

    plat::RgbImage Paint(int width) const {
        const double aspect = (g.GetYMax() - g.GetYMin()) / std::max(g.GetXMax() - g.GetXMin(), 1e-300);
        int height = std::clamp(static_cast<int>(std::lround(width * aspect)), 16, kMaxSide);
        plat::RgbImage image(width, height);
        for (int py = 0; py < height; ++py) {
            // Row 0 of the grid lies at yMin, the bottom of the picture.
            double row = (height - 1 - py) * double(g.GetNRow() - 1) / std::max(height - 1, 1);
            for (int px = 0; px < width; ++px) {
                double col = px * double(g.GetNCol() - 1) / std::max(width - 1, 1);
                double z;
                Rgb c = {0.75, 0.75, 0.75};
                if (Sample(col, row, z)) {
                    c = Ramp(zRange > 0 ? (z - zMin) / zRange : 0.5);
                    double s = Shade(col, row);
                    for (double& k : c)
                        k *= s;
                }
                uint8_t* p = image.At(px, py);
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<uint8_t>(std::lround(std::clamp(c[k], 0.0, 1.0) * 255));
            }
        }
        return image;
    }

    void MarkPoints(plat::RgbImage& image, const std::vector<XyzPoint>& points) const {
        const double w = g.GetXMax() - g.GetXMin(), h = g.GetYMax() - g.GetYMin();
        if (!(w > 0) || !(h > 0))
            return;
        for (const XyzPoint& p : points) {
            int px = static_cast<int>(std::lround((p.x - g.GetXMin()) / w * (image.width - 1)));
            int py = static_cast<int>(std::lround((g.GetYMax() - p.y) / h * (image.height - 1)));
            for (int d = -2; d <= 2; ++d) {
                Set(image, px + d, py);
                Set(image, px, py + d);
            }
        }
    }

private:
    static void Set(plat::RgbImage& image, int x, int y) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height)
            return;
        uint8_t* p = image.At(x, y);
        p[0] = p[1] = p[2] = 0;
    }

    const grd::CGrid& g;
    double zMin = 0, zRange = 0, exaggeration = 1;
};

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
        if (grid.GetNRow() < 2 || grid.GetNCol() < 2)
            return Fail("the grid needs at least 2 rows and 2 columns");
        grid.UpdateZLimits();
        GridPainter painter(grid);
        plat::RgbImage image = painter.Paint(o.width);
        if (!o.points.empty()) {
            std::vector<XyzPoint> points;
            if (int status = LoadPoints(kName, o.points, o.pointOptions, points); status != kOk)
                return status;
            painter.MarkPoints(image, points);
        }
        std::string error;
        PendingOutput file;
        if (!file.Create(o.output, error) || !plat::WritePng(file.Temporary(), image, error) ||
            !file.Commit(error))
            return Fail(error);
        return kOk;
    });
}

const Registration reg{{kName, "a shaded colour picture of a grid (PNG)", kUsage, Run}};

} // namespace

} // namespace hvhost
