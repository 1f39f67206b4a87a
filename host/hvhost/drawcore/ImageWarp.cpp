// hvhost image warp: an image file warped through drawcore's bitmap transform
// engine by an affine map, a four-point perspective or its georeference, and
// written as OUT. Where the rows of OUT can be made a band at a time with the
// bytes the whole picture would have (no colour reduction carried across
// rows, a format that stores rows in order at the target's depth), the engine
// draws one band at a time onto a device of one band and the encoder writes
// the rows as they come; otherwise onto a memory device of OUT's size.
#include "Command.h"
#include "CommandLine.h"
#include "HostCallback.h"

#include <drawcore/Bxf.h>
#include <drawcore/drawcore.h>

#include <geoxform/GeoTIFF.h>
#include <geoxform/Georef.h>

#include <toolbase/Bitmap.h>
#include <toolbase/CallerInstance.h>

#include <platform/base/Files.h>
#include <platform/base/LargeMemory.h>
#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace hvhost {
// Warps an image by handing drawcore's TransformBitmap a parameter block, two callbacks and a
// device to draw on. ImageWarp parses the arguments; RunWarp loads IN, fills a WarpMap for the
// chosen kind of map, settles OUT's size and takes one of two paths. In SaveBands the encoder asks
// for rows and Bands runs the engine again for each band; otherwise the engine draws once on a
// full-size Target, which SaveTarget encodes. The size calculation, the strip calculation and both
// callbacks share the WarpMap, so its coefficients must be set before any of them runs.
int ImageWarp(const Args& args);
}

namespace {

const char* kCommand = "image warp";

const char* kWarpUsage =
    "usage: hvhost image warp IN OUT (--affine A,B,C,D,E,F | --perspective x,y,X,Y,... |\n"
    "                                 --georef [FILE] --extent X1,Y1,X2,Y2) [options]\n"
    "\n"
    "Pixel (x, y) of IN lands at (Ax + By + C, Dx + Ey + F) with --affine; --perspective\n"
    "takes four control pairs, pixel (x, y) of IN landing at (X, Y); --georef draws the\n"
    "--extent box of IN's georeference (its reference file, world, registration or\n"
    "GeoTIFF georeference, or the reference file FILE) north up and writes OUT's world\n"
    "file. Options:\n"
    "  --size W,H            OUT's size (default: the warped box, which then starts at 0,0)\n"
    "  --resample nearest|bilinear\n"
    "  --background #RRGGBB  the colour where IN does not reach (default #FFFFFF)\n"
    "  --depth 1|4|8|24|32   OUT's bits per pixel (default 24)\n"
    "  --dither | --quantize colour reduction for 1, 4 and 8 bits\n"
    "  --clip x,y,...        a polygon in landing (or world) coordinates to draw inside\n"
    "  --strip-bytes N       the byte budget of one strip (default 1000000)\n"
    "Formats by extension. Progress goes to standard error; Ctrl-C stops and leaves no OUT.\n";

int WarpUsage(const std::string& message) {
    return hvhost::UsageError("image", "warp: " + message);
}

int WarpFail(const std::string& message) {
    std::fprintf(stderr, "hvhost %s: %s\n", kCommand, message.c_str());
    return hvhost::kFailed;
}

// Replaces out with the numbers of a comma-separated list; the callers check the count. The loop
// runs while start <= size, so that a trailing comma still gives an empty item for ParseDouble to
// judge: in "1,2," start reaches 4, the size, and one more item is parsed.
bool ParseList(const std::string& text, std::vector<double>& out) {
    out.clear();
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double v = 0;
        if (!hvhost::ParseDouble(item, v) || !std::isfinite(v))
            return false;
        out.push_back(v);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

enum class WarpKind { None, Affine, Perspective, Georef };

// A width of 0 means that no --size was given and RunWarp has to derive it. If several map options
// are given, the last one sets kind. The lists hold raw numbers whose count ParseWarp has checked.
struct WarpOptions {
    std::string in, out;
    WarpKind kind = WarpKind::None;
    std::vector<double> affine, control, extent, clip;
    std::string georefFile;
    int width = 0, height = 0;
    bool bilinear = false;
    uint32_t background = 0xFFFFFF; // 0x00BBGGRR
    int depth = 24;
    bool dither = false, quantize = false;
    int stripBytes = 1000000;
    // Rows of a band; 0 draws the whole picture at once, -1 picks the band.
    int bandRows = -1;
};

struct WarpFormat {
    const char* extension;
    HVBitLib::FORMAT_TYPE format;
};
// Extensions are in lower case without the dot, as WarpFormatOf lowers the name's extension before
// comparing.
const WarpFormat kWarpFormats[] = {
    {"tif", HVBitLib::FORMAT_TIF}, {"tiff", HVBitLib::FORMAT_TIF}, {"bmp", HVBitLib::FORMAT_BMP},
    {"pcx", HVBitLib::FORMAT_PCX}, {"tga", HVBitLib::FORMAT_TGA},  {"gif", HVBitLib::FORMAT_GIF},
    {"dcx", HVBitLib::FORMAT_DCX}, {"jpg", HVBitLib::FORMAT_JPG},  {"jpeg", HVBitLib::FORMAT_JPG},
    {"png", HVBitLib::FORMAT_PNG},
};

bool WarpFormatOf(const std::string& path, HVBitLib::FORMAT_TYPE& format) {
    // The last dot counts only if it is in the file's own name: in "out.d/picture" it stands
    // before the slash, and there is no extension. When nothing matches, format is left as the
    // caller set it.
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const WarpFormat& f : kWarpFormats)
        if (ext == f.extension) {
            format = f.format;
            return true;
        }
    return false;
}

bool ParseColour(const std::string& text, uint32_t& colour) {
    if (text.size() != 7 || text[0] != '#')
        return false;
    // Collects the digits as 0xRRGGBB and stores them in the 0x00BBGGRR order of GDI: #FF8000
    // becomes 0x0080FF. On a bad digit colour is left alone.
    unsigned rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
        const char c = text[i];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0)
            return false;
        rgb = rgb << 4 | unsigned(d);
    }
    colour = plat::RGB(int(rgb >> 16), int(rgb >> 8 & 0xFF), int(rgb & 0xFF));
    return true;
}

// Skips args[0] and returns kOk or a usage error's status. The checks that need several options
// together wait until the loop has ended, so the options may come in any order.
int ParseWarp(const hvhost::Args& args, WarpOptions& o) {
    std::vector<std::string> files;
    for (size_t k = 1; k < args.size(); ++k) {
        const std::string& a = args[k];
        const bool hasValue = k + 1 < args.size();
        // Moves k on to the value, so each branch may call it once only, and only after hasValue
        // has shown that there is one.
        auto value = [&]() -> const std::string& { return args[++k]; };
        std::vector<double> list;
        if (a == "--affine" && hasValue) {
            if (!ParseList(value(), o.affine) || o.affine.size() != 6)
                return WarpUsage("--affine takes six numbers");
            o.kind = WarpKind::Affine;
        } else if (a == "--perspective" && hasValue) {
            if (!ParseList(value(), o.control) || o.control.size() != 16)
                return WarpUsage("--perspective takes four control pairs (16 numbers)");
            o.kind = WarpKind::Perspective;
        } else if (a == "--georef") {
            o.kind = WarpKind::Georef;
            // FILE is optional, so the next word is taken for it only if it is no option and IN
            // and OUT have both been seen. In "--georef a.tif b.png" a.tif is therefore IN, while
            // in "a.tif b.png --georef c.ref" c.ref is FILE.
            if (hasValue && args[k + 1].rfind("--", 0) != 0 && files.size() >= 2)
                o.georefFile = value();
        } else if (a == "--extent" && hasValue) {
            // The corners may come in either order, as RunWarp sorts them, but a box without width
            // or height is refused because cell sizes are later divided by.
            if (!ParseList(value(), o.extent) || o.extent.size() != 4 || o.extent[0] == o.extent[2] ||
                o.extent[1] == o.extent[3])
                return WarpUsage("--extent takes X1,Y1,X2,Y2 of a box");
        } else if (a == "--size" && hasValue) {
            // Whole numbers only, which makes the casts below exact.
            if (!ParseList(value(), list) || list.size() != 2 || list[0] < 1 || list[1] < 1 ||
                list[0] > 65536 || list[1] > 65536 || list[0] != std::floor(list[0]) ||
                list[1] != std::floor(list[1]))
                return WarpUsage("--size takes W,H from 1 to 65536");
            o.width = int(list[0]);
            o.height = int(list[1]);
        } else if (a == "--resample" && hasValue) {
            const std::string& v = value();
            if (v != "nearest" && v != "bilinear")
                return WarpUsage("--resample takes nearest or bilinear");
            o.bilinear = v == "bilinear";
        } else if (a == "--background" && hasValue) {
            if (!ParseColour(value(), o.background))
                return WarpUsage("--background takes #RRGGBB");
        } else if (a == "--depth" && hasValue) {
            int d = 0;
            if (!hvhost::ParseInt(value(), d) || (d != 1 && d != 4 && d != 8 && d != 24 && d != 32))
                return WarpUsage("--depth takes 1, 4, 8, 24 or 32");
            o.depth = d;
        } else if (a == "--dither") {
            o.dither = true;
        } else if (a == "--quantize") {
            o.quantize = true;
        } else if (a == "--clip" && hasValue) {
            // Six numbers are three points, the fewest that enclose an area; an odd count would
            // leave a point without its y.
            if (!ParseList(value(), o.clip) || o.clip.size() < 6 || o.clip.size() % 2)
                return WarpUsage("--clip takes at least three x,y points");
        } else if (a == "--strip-bytes" && hasValue) {
            if (!hvhost::ParseInt(value(), o.stripBytes) || o.stripBytes < 1)
                return WarpUsage("--strip-bytes takes a positive number");
        } else if (a == "--band-rows" && hasValue) {
            // Not in the usage: for comparing the banded and whole pictures.
            if (!hvhost::ParseInt(value(), o.bandRows) || o.bandRows < 0)
                return WarpUsage("--band-rows takes 0 or a positive number");
        } else if (a.rfind("--", 0) == 0) {
            return WarpUsage("unknown option '" + a + "'");
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2)
        return WarpUsage("expected IN and OUT");
    o.in = files[0];
    o.out = files[1];
    if (o.kind == WarpKind::None)
        return WarpUsage("expected --affine, --perspective or --georef");
    // Checked here so that the later calls of WarpFormatOf on the same name need not test their
    // result.
    HVBitLib::FORMAT_TYPE format;
    if (!WarpFormatOf(o.out, format))
        return WarpUsage("unknown format of '" + o.out + "'");
    if (o.kind == WarpKind::Georef && o.extent.empty())
        return WarpUsage("--georef needs --extent");
    // Both flags reduce colours to a palette, which targets of 24 and 32 bits do not have.
    if ((o.dither || o.quantize) && o.depth > 8)
        return WarpUsage("--dither and --quantize need --depth 1, 4 or 8");
    return hvhost::kOk;
}

// ---- the point maps ----

// Solves the 8 x 8 system of a four-point perspective: X = (h0 x + h1 y + h2)
// / (h6 x + h7 y + 1), Y likewise with h3, h4, h5.
bool SolveHomography(const std::vector<double>& c, double h[9]) {
    // Each control pair fills two rows. Multiplying the fraction out gives h0 x + h1 y + h2 - h6 x
    // X - h7 y X = X, and the same with h3, h4, h5 for Y. Column 8 holds the right-hand side, and
    // h8 is fixed at 1, which leaves eight unknowns for eight equations.
    double m[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = c[4 * i], y = c[4 * i + 1], X = c[4 * i + 2], Y = c[4 * i + 3];
        const double r0[9] = {x, y, 1, 0, 0, 0, -x * X, -y * X, X};
        const double r1[9] = {0, 0, 0, x, y, 1, -x * Y, -y * Y, Y};
        std::memcpy(m[2 * i], r0, sizeof r0);
        std::memcpy(m[2 * i + 1], r1, sizeof r1);
    }
    // Gauss-Jordan elimination: each column is cleared above and below its pivot, so the matrix
    // ends up diagonal and needs no back substitution. The largest remaining entry is taken as the
    // pivot to keep rounding errors small.
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col]))
                pivot = r;
        // No usable pivot means that the pairs do not fix a single map, for instance because one
        // is given twice.
        if (std::fabs(m[pivot][col]) < 1e-12)
            return false;
        std::swap(m[col], m[pivot]);
        for (int r = 0; r < 8; ++r) {
            if (r == col)
                continue;
            // The factor is taken before the row changes, since the loop clears m[r][col] in its
            // first step. It can start at col because the pivot row is already zero to the left of
            // it.
            const double f = m[r][col] / m[col][col];
            for (int k = col; k < 9; ++k)
                m[r][k] -= f * m[col][k];
        }
    }
    for (int i = 0; i < 8; ++i)
        h[i] = m[i][8] / m[i][i];
    h[8] = 1;
    return true;
}

// Takes a pixel of IN to a pixel of OUT in two steps: Forward applies the map and gives landing or
// world coordinates, ToPixels places those on OUT's grid. The engine's callbacks get a pointer to
// it as their user value, so it must outlive the transform. Its coefficients start as the
// identity.
struct WarpMap {
    WarpKind kind = WarpKind::None;
    double a[6] = {1, 0, 0, 0, 1, 0};
    double h[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Geoxform::HGEOREF georef = nullptr;
    // Page to OUT pixels: a shift, or the extent's north-up grid.
    double offsetX = 0, offsetY = 0;
    double x1 = 0, y2 = 0, dx = 1, dy = 1;
    // Counts the four-point calls of WarpToPixels, of which the first is the placement.
    int calls = 0;
    int strips = 0;

    // Maps n points stored as x, y pairs. Each point is read before its result is stored, so in
    // and out may be the same array. On false, the points before the failing one have been
    // written.
    bool Forward(const double* in, double* out, int n) const {
        for (int i = 0; i < n; ++i) {
            const double x = in[2 * i], y = in[2 * i + 1];
            if (kind == WarpKind::Affine) {
                out[2 * i] = a[0] * x + a[1] * y + a[2];
                out[2 * i + 1] = a[3] * x + a[4] * y + a[5];
            } else if (kind == WarpKind::Perspective) {
                // The perspective divisor. With h6 = h7 = 0 it is 1 everywhere and the map is
                // affine.
                const double w = h[6] * x + h[7] * y + h[8];
                out[2 * i] = (h[0] * x + h[1] * y + h[2]) / w;
                out[2 * i + 1] = (h[3] * x + h[4] * y + h[5]) / w;
            } else {
                Geoxform::GEOREFPOINT p{x, y};
                if (!Geoxform::RefForward(georef, &p, 1))
                    return false;
                out[2 * i] = p.x;
                out[2 * i + 1] = p.y;
            }
        }
        return true;
    }
    void ToPixels(const double* in, double* out, int n) const {
        for (int i = 0; i < n; ++i) {
            if (kind == WarpKind::Georef) {
                // x1 and y2 are the outer edges of the extent and a pixel stands for its centre,
                // hence the half: with x1 = 100 and dx = 10, world 105 is column 0. Rows count
                // down from the top edge y2.
                out[2 * i] = (in[2 * i] - x1) / dx - 0.5;
                out[2 * i + 1] = (y2 - in[2 * i + 1]) / dy - 0.5;
            } else {
                out[2 * i] = in[2 * i] - offsetX;
                out[2 * i + 1] = in[2 * i + 1] - offsetY;
            }
        }
    }
};

// The engine passes its own matrix too, but it is ignored: the WarpMap behind user holds the real
// map. A cancel is passed on by answering false here and in WarpToPixels.
bool WarpMatrix(intptr_t user, const double*, const double* in, double* out, int n) {
    if (hvhost::HostCallback::Cancelled())
        return false;
    return reinterpret_cast<const WarpMap*>(user)->Forward(in, out, n);
}

bool WarpToPixels(intptr_t user, const double* in, double* out, int n) {
    // Not const, unlike in WarpMatrix, because four-point calls are counted, whether or not
    // progress is printed. RunWarp later reads the count to decide on a closing newline.
    auto* map = reinterpret_cast<WarpMap*>(user);
    if (hvhost::HostCallback::Cancelled())
        return false;
    map->ToPixels(in, out, n);
    // After the placement, every four-point call is a cell of a strip.
    if (n == 4 && map->calls++ > 0 && isatty(STDERR_FILENO) && !hvhost::HostCallback::Quiet())
        std::fprintf(stderr, "\rwarp: %d cells", map->calls - 1);
    return true;
}

// ---- georeference ----

struct WarpGeoref {
    unsigned flags = 0;
    Geoxform::PROJDATA proj{};
    Geoxform::DatumType datum = Geoxform::DATUM_TYPE_NONE;
    Geoxform::DATUM2WGS84 params{};
    Geoxform::GEOREF georef{};
    // Releases the control points that reading may have put into georef, on whichever path RunWarp
    // returns.
    ~WarpGeoref() { Geoxform::RefFreeControls(&georef); }
};

bool ReadWarpGeoref(const WarpOptions& o, WarpGeoref& g) {
    // Reads from FILE if one was named, else from the reference file that goes with IN. The
    // image's own georeference is tried only if that gave neither coefficients nor controls and no
    // FILE was named, so a named FILE is never replaced by what IN carries.
    const std::string& refFile = o.georefFile.empty() ? o.in : o.georefFile;
    if (!Geoxform::GeoxformRefFileReadEx(refFile.c_str(), &g.proj, &g.datum, &g.params, &g.georef, &g.flags))
        return false;
    if (!(g.flags & (Geoxform::REF_READ_COEFFICIENTS | Geoxform::REF_READ_CONTROLS)) &&
        o.georefFile.empty() &&
        !Geoxform::GeoxformGetBitmapGeoParams(o.in.c_str(), &g.flags, &g.proj, &g.datum, &g.params,
                                              &g.georef))
        return false;
    // A projection or datum alone is not enough: without coefficients or controls there is nothing
    // to place pixels with.
    return g.flags & (Geoxform::REF_READ_COEFFICIENTS | Geoxform::REF_READ_CONTROLS);
}

// ---- the target ----

void FixedPalette(plat::RGBQUAD* table, int bits) {
    // The rows are red, green, blue; quad puts them into the blue, green, red order of RGBQUAD.
    static const uint8_t k16[16][3] = {{0, 0, 0},     {127, 0, 0},   {0, 127, 0},     {127, 127, 0},
                                       {0, 0, 127},   {127, 0, 127}, {0, 127, 127},   {127, 127, 127},
                                       {255, 0, 0},   {0, 255, 0},   {255, 255, 0},   {0, 0, 255},
                                       {255, 0, 255}, {0, 255, 255}, {192, 192, 192}, {255, 255, 255}};
    auto quad = [](int r, int g, int b) { return plat::RGBQUAD{uint8_t(b), uint8_t(g), uint8_t(r), 0}; };
    if (bits == 1) {
        table[0] = quad(0, 0, 0);
        table[1] = quad(255, 255, 255);
    } else if (bits == 4) {
        for (int i = 0; i < 16; ++i)
            table[i] = quad(k16[i][0], k16[i][1], k16[i][2]);
    } else if (bits == 8) {
        // A 6 x 6 x 6 colour cube in steps of 51, blue changing fastest: entry 100 is 51 * 2, 51 *
        // 4, 51 * 4, that is (102, 204, 204).
        for (int i = 0; i < 216; ++i)
            table[i] = quad(51 * (i / 36), 51 * (i / 6 % 6), 51 * (i % 6));
        // Entries 216 to 235 are a ramp of 20 greys from black to white; the rest are black, so
        // that the table has all of its 256 entries defined.
        for (int k = 0; k < 20; ++k)
            table[216 + k] = quad(255 * k / 19, 255 * k / 19, 255 * k / 19);
        for (int i = 236; i < 256; ++i)
            table[i] = quad(0, 0, 0);
    }
}

// A memory device with a DIB section to draw on. It owns both, and pixels points into the bitmap's
// memory, so it is valid only while the bitmap is held. It must not be copied, as two destructors
// would then delete the same handles.
struct Target {
    plat::HDC dc = nullptr;
    plat::HBITMAP bitmap = nullptr;
    plat::HGDIOBJ previous = nullptr;
    std::vector<uint8_t> info; // header and colour table
    uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;

    bool Create(int width, int height, int bits, uint32_t background) {
        if (!Allocate(width, height, bits))
            return false;
        Fill(width, height, background);
        return true;
    }
    bool Allocate(int width, int height, int bits) {
        // Depths up to 8 bits have a full colour table, 256 entries for 8 bits; 24 and 32 bits
        // have none.
        const size_t entries = bits <= 8 ? size_t(1) << bits : 0;
        info.assign(40 + entries * 4, 0);
        auto* h = reinterpret_cast<plat::BITMAPINFOHEADER*>(info.data());
        h->biSize = 40;
        h->biWidth = width;
        // A positive height stores the rows from the bottom up, which Bands::RowAt relies on.
        h->biHeight = height;
        h->biPlanes = 1;
        h->biBitCount = uint16_t(bits);
        h->biClrUsed = uint32_t(entries);
        FixedPalette(reinterpret_cast<plat::RGBQUAD*>(info.data() + 40), bits);
        dc = plat::CreateCompatibleDC(nullptr);
        void* bits0 = nullptr;
        bitmap = plat::CreateDIBSection(dc, reinterpret_cast<plat::BITMAPINFO*>(info.data()), info.size(),
                                        plat::DIB_RGB_COLORS, &bits0, nullptr, 0);
        // What was made before the failure stays in the members, and the destructor deletes it.
        if (!dc || !bitmap || !bits0)
            return false;
        previous = plat::SelectObject(dc, bitmap);
        pixels = static_cast<uint8_t*>(bits0);
        // Rows are rounded up to 32 bits: 5 pixels of 24 bits are 120 bits and take 16 bytes.
        pixelBytes = size_t((int64_t(width) * bits + 31) / 32 * 4) * size_t(height);
        return true;
    }
    // Draws through the device, so the rectangle is moved by the viewport origin. Bands sets that
    // back to 0 before it calls this.
    void Fill(int width, int height, uint32_t background) {
        plat::HBRUSH brush = plat::CreateSolidBrush(background);
        const RECT r{0, 0, width, height};
        plat::FillRect(dc, &r, brush);
        plat::DeleteObject(brush);
    }
    // The bitmap has to be deselected before it is deleted. After Release only the device context
    // is left to delete.
    ~Target() {
        if (dc && previous)
            plat::SelectObject(dc, previous);
        if (bitmap)
            plat::DeleteObject(bitmap);
        if (dc)
            plat::DeleteDC(dc);
    }
    // The device bitmap, deselected and no longer the target's to delete.
    plat::HBITMAP Release() {
        // The caller has to delete the bitmap or hand it on. The device context remains with the
        // target.
        if (previous)
            plat::SelectObject(dc, previous);
        previous = nullptr;
        pixels = nullptr;
        return std::exchange(bitmap, nullptr);
    }
    // The target as one packed bitmap.
    std::vector<uint8_t> Packed() const {
        std::vector<uint8_t> dib;
        // Reserving the full size first lets both parts be added without moving the data; header,
        // colour table and rows must lie in one block.
        plat::ReserveLarge(dib, info.size() + pixelBytes);
        dib.assign(info.begin(), info.end());
        dib.insert(dib.end(), pixels, pixels + pixelBytes);
        return dib;
    }
};

// ---- the command ----

int WarpFormatDepthBit(int bits) {
    // Gives the depth's bit in the mask of GetExportColorDepths. 32 bits has none, so a mask test
    // fails for it, and SaveTarget decides about that depth separately.
    switch (bits) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 8:
        return 4;
    case 24:
        return 8;
    default:
        return 0;
    }
}

int PrintWarpError(const _HVERRINFO* info) {
    // Notices (the drawing core's start-up line) are not errors.
    if (info->wFlags == 0x8004)
        return 0;
    // As in a two-step report: without the details flag the answer asks for the details, and only
    // a call that has them is printed.
    if (!(info->wFlags & HVERR_DETAILS))
        return HVERR_ANSWER_DETAILS;
    std::fprintf(stderr, "hvhost %s: %s\n", kCommand, info->pszMessage ? info->pszMessage : "error");
    return 0;
}

// Keeps the toolbase and the drawing core running for as long as the object lives. The destructor
// ends them in the reverse order, the core only if it started. The constructor cannot report
// failure, so Started must be asked before Transform is used.
class WarpSession {
public:
    WarpSession() {
        // The drawing core starts only with a processor listed; the engine
        // itself draws through none.
        std::string error;
        if (profile_.Create(error, "hvwarp", ".ini")) {
            profile_.Close();
            // The unnamed stream closes at the end of the statement, so the profile is complete on
            // disk before the toolbase is given its path.
            std::ofstream(profile_.Path())
                << "[Output Processors]\nScreen=HVSCREEN.DLL N\n[Font Engines]\nFreeType=VYRFT.DLL\n";
        }
        _HVCALLERINFO caller{PLAT_THIS_MODULE(), "hvhost", profile_.Path().c_str(), PrintWarpError, nullptr};
        TOOLBASEInitialize(caller, HVCallerInstance::HELPTYPE_WINHELP);
        IMAINFO version{IMA_INTERFACE_VERSION, 0};
        IMAINITINFO init{IMA_INTERFACE_VERSION};
        started_ = ImaGetInfo(&version) && ImaInit(&init, &table_);
    }
    ~WarpSession() {
        if (started_)
            table_.TerminateInstance();
        TOOLBASETerminate();
    }
    bool Started() const { return started_; }
    int Transform(BXF_PARAMS* p) const {
        // The table entry is cast to the signature with BXF_PARAMS before it is called. The answer
        // is BXF_OK or an error that BxfResultText can name.
        return reinterpret_cast<int (*)(BXF_PARAMS*)>(table_.TransformBitmap)(p);
    }

private:
    plat::TempFile profile_;
    IMAFNTAB table_{};
    bool started_ = false;
};

// The warped box of the source's pixel grid, for the default size.
void WarpedBox(const WarpMap& map, int w, int h, double box[4]) {
    // The corners are pixel positions and so run to w - 1 and h - 1: under the identity a 100 x 50
    // image gives the box 0,0 to 99,49, from which RunWarp makes 100 x 50 again. Corners are
    // enough because RunWarp asks only for affine and perspective maps, which keep straight edges
    // straight.
    const double corners[8] = {0, 0, double(w - 1), 0, double(w - 1), double(h - 1), 0, double(h - 1)};
    double out[8];
    map.Forward(corners, out, 4);
    box[0] = std::min({out[0], out[2], out[4], out[6]});
    box[1] = std::min({out[1], out[3], out[5], out[7]});
    box[2] = std::max({out[0], out[2], out[4], out[6]});
    box[3] = std::max({out[1], out[3], out[5], out[7]});
}

int SaveTarget(Target& target, const std::string& out) {
    HVBitmap result;
    const auto* header = reinterpret_cast<const plat::BITMAPINFOHEADER*>(target.info.data());
    if (header->biBitCount == 24) {
        // The image takes the device bitmap over and keeps its pixels where
        // they are: no second 90 MB of a 5500 x 5500 picture, fresh pages the
        // kernel has to clear, then filled by a copy.
        plat::HBITMAP bitmap = target.Release();
        if (result.ChangeFromDDB(target.dc, bitmap, nullptr) != HVBitLib::BL_OK) {
            // Release has ended the target's ownership, so after a failure the bitmap has to be
            // deleted here.
            plat::DeleteObject(bitmap);
            return WarpFail("cannot make the image of the result");
        }
    } else {
        // Other depths are copied into one block with their header and colour table, from which
        // the image is made.
        std::vector<uint8_t> dib = target.Packed();
        if (result.CreateFromDIB(reinterpret_cast<plat::BITMAPINFOHEADER*>(dib.data())) != HVBitLib::BL_OK)
            return WarpFail("cannot make the image of the result");
    }
    HVBitLib::FORMAT_TYPE format = HVBitLib::FORMAT_PNG;
    WarpFormatOf(out, format);
    HVBitLib::_HVBITMAPINFO info{};
    result.GetBitmapInfo(info);
    // 32 bits has no bit in the depth mask and would be converted below; for these three formats
    // it is written as it is, with its alpha.
    const bool alphaKept =
        info.nBitsPerPixel == 32 &&
        (format == HVBitLib::FORMAT_PNG || format == HVBitLib::FORMAT_TIF || format == HVBitLib::FORMAT_TGA);
    if (!alphaKept && !(HVBitLib::GetExportColorDepths(format) & WarpFormatDepthBit(info.nBitsPerPixel))) {
        // The format cannot hold the depth, so the picture is converted to the format's default
        // one.
        const int bits = HVBitLib::BitsOfDepthMask(HVBitLib::GetDefaultExportColorDepth(format));
        if (result.ConvertColorDepth(bits, nullptr, 0) != HVBitLib::BL_OK)
            return hvhost::kFailed;
    }
    if (result.SaveToFile(out.c_str(), format, -1, nullptr) != HVBitLib::BL_OK)
        return hvhost::kFailed;
    return hvhost::kOk;
}

// A band of at most this many bytes (but one strip of the engine at least):
// a device whose pages are cleared once, in place of a whole picture's (90 MB
// at 5500 x 5500), below the size from which surfaces ask for huge pages. A
// 5500-pixel row's band is one strip of 1 MB; bands of 4, 8 and 16 MB were no
// faster.
constexpr int64_t kBandBytes = int64_t(2) << 20;

// Whether OUT can be made a band at a time with the whole picture's bytes:
// colour reduction carries its errors and its palette across the rows of a
// strip, a 32-bit picture's alpha is known only from all of its pixels, and
// a depth the format does not hold is converted from the whole picture.
bool Bandable(const WarpOptions& o) {
    HVBitLib::FORMAT_TYPE format = HVBitLib::FORMAT_PNG;
    WarpFormatOf(o.out, format);
    // GIF and DCX, which WarpFormatOf also accepts, are missing here and so take the path of the
    // whole picture.
    static const HVBitLib::FORMAT_TYPE kRowFormats[] = {HVBitLib::FORMAT_TIF, HVBitLib::FORMAT_PNG,
                                                        HVBitLib::FORMAT_BMP, HVBitLib::FORMAT_JPG,
                                                        HVBitLib::FORMAT_PCX, HVBitLib::FORMAT_TGA};
    // --band-rows 0 forces the whole picture, while the default -1 and positive values allow
    // bands.
    return o.bandRows != 0 && !o.dither && !o.quantize && o.depth != 32 &&
           std::find(std::begin(kRowFormats), std::end(kRowFormats), format) != std::end(kRowFormats) &&
           (HVBitLib::GetExportColorDepths(format) & WarpFormatDepthBit(o.depth));
}

// OUT's rows for the encoder, each band drawn by the engine onto one device
// of a band's rows whose origin is moved to the band's first row.
struct Bands {
    const WarpSession* session = nullptr;
    // The same block is used again for every band; only the device's origin changes between runs.
    BXF_PARAMS* params = nullptr;
    Target device;
    int width = 0, height = 0, rows = 0;
    // The first row of band 0, at or above row 0.
    int origin = 0;
    uint32_t background = 0;
    // The band now on the device, or -1 if there is none or the last drawing failed.
    int current = -1;
    // The engine's last answer is kept because Row can tell the encoder of a failure only by
    // returning null.
    int result = BXF_OK;

    // The encoder knows only a function and a pointer, so this turns self back into the Bands that
    // SaveBands passed along.
    static const void* Row(void* self, int y) { return static_cast<Bands*>(self)->RowAt(y); }
    const void* RowAt(int y) {
        // The origin is never positive, so the division rounds down properly: with rows = 4 and
        // origin = -1, rows 0 to 2 are in band 0 and row 3 begins band 1. Rows may be asked for in
        // any order, but going back to an earlier band draws it again.
        const int band = (y - origin) / rows;
        if (band != current && !Draw(band))
            return nullptr;
        const auto* h = reinterpret_cast<const plat::BITMAPINFOHEADER*>(device.info.data());
        const size_t stride = size_t((int64_t(width) * h->biBitCount + 31) / 32 * 4);
        // The device stores its rows from the bottom up: with rows = 4 and origin = 0, y = 5 is
        // row 1 of band 1 and lies at memory row 4 - 1 - 1 = 2. The pointer holds good until
        // another band is drawn.
        return device.pixels + size_t(rows - 1 - (y - origin - band * rows)) * stride;
    }
    bool Draw(int band) {
        // Forgotten first, so that after a failure the half-drawn device is not taken for a
        // finished band.
        current = -1;
        // The origin must be 0 while filling, or the rectangle would miss the device and leave the
        // earlier band's pixels.
        plat::SetViewportOrgEx(device.dc, 0, 0, nullptr);
        device.Fill(width, rows, background);
        // Moves the band's first row to device row 0: with origin 0 and rows 4, band 2 gets -8, so
        // target row 8 lands on device row 0 and the rows outside the band fall off the device.
        plat::SetViewportOrgEx(device.dc, 0, -(origin + band * rows), nullptr);
        if ((result = session->Transform(params)) != BXF_OK)
            return false;
        current = band;
        return true;
    }
};

// The engine's strips on the whole target: the first one's top row and the
// rows of each, worked out as the engine does from the warped world corners
// and the strip budget. Bands that hold whole strips and start where one does
// make each strip once; were this to drift from the engine, the bands would
// still give the same bytes, only a strip across two bands would be made in
// both.
bool EngineStrips(const WarpMap& map, int w, int h, int width, int stripBytes, int64_t& top, int64_t& rows) {
    // False means that no strips can be worked out: the map failed, a corner is too far out, or no
    // column meets the target. SaveBands then picks a band by its budget alone.
    const double world[8] = {0, 0, double(w - 1), 0, double(w - 1), double(h - 1), 0, double(h - 1)};
    double page[8], target[8];
    if (!map.Forward(world, page, 4))
        return false;
    map.ToPixels(page, target, 4);
    double x0 = target[0], x1 = target[0], y0 = target[1], y1 = target[1];
    for (int k = 1; k < 4; ++k) {
        x0 = std::min(x0, target[2 * k]);
        x1 = std::max(x1, target[2 * k]);
        y0 = std::min(y0, target[2 * k + 1]);
        y1 = std::max(y1, target[2 * k + 1]);
    }
    constexpr double kLimit = 1e9;
    // Written as a negated conjunction so that a NaN, for which every comparison is false, is
    // refused too. The limit also keeps the casts to integers below in range.
    if (!(std::fabs(x0) < kLimit && std::fabs(x1) < kLimit && std::fabs(y0) < kLimit &&
          std::fabs(y1) < kLimit))
        return false;
    // Only the columns that meet the target count towards a strip's bytes, so a warp running past
    // the edges gets more rows to a strip.
    const int64_t xstart = std::max<int64_t>(int64_t(x0), 0);
    const int64_t xend = std::min<int64_t>(int64_t(x1), width - 1);
    if (xend < xstart)
        return false;
    // A strip is reckoned at three bytes a pixel whatever the target's depth: 5500 columns take
    // 16500 bytes, so the default budget of 1000000 gives 60 rows.
    const int64_t stride = std::max<int64_t>(((xend - xstart + 1) * 3 + 3) & ~int64_t(3), 4);
    top = int64_t(y0);
    rows = std::max<int64_t>(
        std::min<int64_t>(std::max<int64_t>(stripBytes / stride, 1), int64_t(y1 - y0) + 1), 1);
    return true;
}

int SaveBands(const WarpSession& session, BXF_PARAMS& p, const WarpOptions& o, const WarpMap& map, int w,
              int h, int width, int height, int& engineResult) {
    Bands bands;
    bands.session = &session;
    bands.params = &p;
    bands.width = width;
    bands.height = height;
    bands.background = o.background;
    // The band budget is measured in rows of the target's depth. For 5500 pixels at 24 bits and
    // strips of 60 rows, 2097152 / 16500 is 127 rows, which holds 2 whole strips, so a band has
    // 120 rows.
    const int64_t stride = (int64_t(width) * o.depth + 31) / 32 * 4;
    int64_t top = 0, strip = 0;
    if (o.bandRows > 0) {
        bands.rows = std::min(o.bandRows, height);
    } else if (EngineStrips(map, w, h, width, o.stripBytes, top, strip)) {
        // Whole strips, as many as the band's budget holds (one at least, and
        // no more than the target's).
        bands.rows = int(std::clamp<int64_t>(kBandBytes / stride / strip, 1, height / strip + 1) * strip);
        // Places a band's start on the first strip's top row, which may be negative; the double
        // remainder makes the result non-negative. With rows = 120, a top of 50 gives 50 and then
        // -70, so band 1 starts at row 50; a top of -30 gives 90 and then -30.
        bands.origin = int(((top % bands.rows) + bands.rows) % bands.rows);
        if (bands.origin > 0)
            bands.origin -= bands.rows;
    } else {
        // Nothing the engine draws: any band will do.
        bands.rows = int(std::clamp<int64_t>(kBandBytes / stride, 1, height));
    }
    // Allocated but not filled, as Bands::Draw fills the device before each band.
    if (!bands.device.Allocate(width, bands.rows, o.depth))
        return WarpFail("cannot create the " + std::to_string(width) + " x " + std::to_string(bands.rows) +
                        " band of the target");
    p.hdc = bands.device.dc;
    // The device's bitmap is one band high, so the engine has to be told the size of the whole
    // picture.
    p.targetWidth = width;
    p.targetHeight = height;
    // The header of the whole picture the bands make.
    std::vector<uint8_t> header = bands.device.info;
    // Copied from the band, so depth and colour table agree with the rows; only the height
    // differs.
    reinterpret_cast<plat::BITMAPINFOHEADER*>(header.data())->biHeight = height;
    HVBitLib::FORMAT_TYPE format = HVBitLib::FORMAT_PNG;
    WarpFormatOf(o.out, format);
    // As HVBitmap's SaveToFile with the default quality.
    HVBitLib lib;
    lib.SetCompressionQuality(-1);
    // All drawing happens inside this call, as the encoder asks Bands::Row for one row after
    // another.
    const HVBitLib::RETVAL saved =
        lib.SaveRowsToFile(o.out.c_str(), reinterpret_cast<const plat::BITMAPINFOHEADER*>(header.data()),
                           Bands::Row, &bands, format, nullptr);
    // Handed out before any return, so that RunWarp can name the engine's error and not only a
    // failed save.
    engineResult = bands.result;
    if (bands.result != BXF_OK)
        return hvhost::kFailed;
    return saved == HVBitLib::BL_OK ? hvhost::kOk : hvhost::kFailed;
}

// Does the work once the options are valid. The order matters: the map comes before the size,
// which is derived from it, and the size before the target and the engine's parameters.
int RunWarp(const WarpOptions& o) {
    WarpSession session;
    hvhost::HostCallback callback;
    if (!session.Started())
        return WarpFail("cannot start the drawing core");
    HVBitmap source;
    // Decoded straight into the packed form the engine reads below.
    if (source.LoadDIBFromFile(o.in.c_str(), 1) != HVBitLib::BL_OK)
        return hvhost::kFailed;
    HVBitLib::_HVBITMAPINFO info{};
    source.GetBitmapInfo(info);
    const int w = int(info.nWidth), h = int(info.nHeight);

    WarpMap map;
    map.kind = o.kind;
    WarpGeoref g;
    int width = o.width, height = o.height;
    // Stays the identity for an affine map, because the callbacks do the mapping. Only the
    // perspective entries and matrix[11] are changed, to show the engine a map that is not affine.
    double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (o.kind == WarpKind::Affine) {
        std::copy(o.affine.begin(), o.affine.end(), map.a);
    } else if (o.kind == WarpKind::Perspective) {
        if (!SolveHomography(o.control, map.h))
            return WarpFail("the control points do not give a perspective");
        // The engine cuts a perspective into cells.
        matrix[3] = map.h[6];
        matrix[7] = map.h[7];
        matrix[15] = map.h[8];
        // With h6 and h7 both 0 the control points gave an affine map after all, and no cells are
        // needed.
        if (!(matrix[3] == 0 && matrix[7] == 0))
            matrix[11] = 1;
    } else {
        if (!ReadWarpGeoref(o, g))
            return WarpFail("cannot read the georeference of " +
                            (o.georefFile.empty() ? o.in : o.georefFile));
        map.georef = Geoxform::RefCreateSystem(&g.georef);
        if (!map.georef)
            return WarpFail("the georeference cannot be used");
        // Maps of these three methods are linear and are drawn like an affine one; the other
        // methods bend, so they are cut into cells.
        if (g.georef.Method != Geoxform::GEOREF_AFFINE && g.georef.Method != Geoxform::GEOREF_HELMERT &&
            g.georef.Method != Geoxform::GEOREF_KNOWN_COEFFICIENTS)
            matrix[11] = 1;
        const double ex = std::fabs(o.extent[2] - o.extent[0]), ey = std::fabs(o.extent[3] - o.extent[1]);
        // By default OUT is as wide as IN and keeps the extent's proportions: a 1000-pixel IN and
        // an extent of 200 by 100 give 1000 x 500.
        if (width == 0) {
            width = std::max(w, 1);
            height = std::max(1, int(std::lround(width * ey / ex)));
        }
        // The left and top edges of the extent and the world size of a pixel, on which both
        // ToPixels and the world file rest.
        map.x1 = std::min(o.extent[0], o.extent[2]);
        map.y2 = std::max(o.extent[1], o.extent[3]);
        map.dx = ex / width;
        map.dy = ey / height;
    }
    if (o.kind != WarpKind::Georef && width == 0) {
        double box[4];
        WarpedBox(map, w, h, box);
        // An extent of up to 65535 makes at most 65536 pixels, the same limit as --size has.
        if (!std::isfinite(box[0]) || !std::isfinite(box[1]) || !std::isfinite(box[2]) ||
            !std::isfinite(box[3]) || box[2] - box[0] > 65535 || box[3] - box[1] > 65535)
            return WarpFail("the warped box is too large; give --size");
        // The offset moves the box to pixel 0 and counts both end pixels: a box from -10.5 to 89.2
        // gives offset -11 and width 89 + 11 + 1 = 101. With --size the offsets stay 0, and
        // landing coordinates are OUT's pixels.
        map.offsetX = std::floor(box[0]);
        map.offsetY = std::floor(box[1]);
        width = int(std::floor(box[2]) - map.offsetX) + 1;
        height = int(std::floor(box[3]) - map.offsetY) + 1;
    }

    const bool banded = Bandable(o);
    Target target;
    // In the banded case the target stays empty, as SaveBands makes a smaller device of its own.
    if (!banded && !target.Create(width, height, o.depth, o.background))
        return WarpFail("cannot create the " + std::to_string(width) + " x " + std::to_string(height) +
                        " target");
    // p.source points at the locked image, so the lock has to last through both paths below.
    const plat::BITMAPINFOHEADER* dib = source.LockImage();
    if (!dib)
        return hvhost::kFailed;
    const double world[4] = {0, 0, double(w - 1), double(h - 1)};
    BXF_PARAMS p;
    p.outputMode = BXF_MODE_DEVICE;
    p.source = dib;
    p.matrix = matrix;
    p.worldRect = world;
    // No polygon is passed as null with a count of 0; the points stay in o, which outlives the
    // transform.
    p.clipPolygon = o.clip.empty() ? nullptr : o.clip.data();
    p.clipPointCount = uint32_t(o.clip.size() / 2);
    p.stripBytes = o.stripBytes;
    p.interpolate = o.bilinear;
    p.dither = o.dither;
    p.quantize = o.quantize;
    // Cells of a perspective need not tile the placement's spans exactly: the
    // device is read first so that nothing uncovered is written back.
    p.blitCoveredOnly = matrix[11] == 0;
    p.backgroundColor = o.background;
    p.matrixCallback = WarpMatrix;
    p.matrixUser = reinterpret_cast<intptr_t>(&map);
    p.transformCallback = WarpToPixels;
    p.transformUser = reinterpret_cast<intptr_t>(&map);
    int result = BXF_OK, saved = hvhost::kOk;
    if (banded) {
        saved = SaveBands(session, p, o, map, w, h, width, height, result);
    } else {
        p.hdc = target.dc;
        result = session.Transform(&p);
    }
    source.UnlockImage();
    // More than one four-point call means that a progress line without a newline may have been
    // printed; this ends it before other messages.
    if (map.calls > 1 && isatty(STDERR_FILENO) && !hvhost::HostCallback::Quiet())
        std::fputc('\n', stderr);
    if (map.georef)
        Geoxform::RefDeleteSystem(map.georef);
    // Asked before the results are looked at: the callbacks answer false after a cancel, and the
    // user should read "cancelled" and not an engine error that follows from it.
    if (hvhost::HostCallback::Cancelled())
        return WarpFail("cancelled");
    if (result != BXF_OK)
        return WarpFail("the transform engine answered " + std::to_string(result) + " (" +
                        BxfResultText(result) + ")");
    if (saved != hvhost::kOk)
        return saved;
    // The bands were already encoded as they were drawn; only the whole picture is still to be
    // saved.
    if (int status = banded ? hvhost::kOk : SaveTarget(target, o.out))
        return status;
    if (o.kind == WarpKind::Georef) {
        Geoxform::GEOREF out{};
        // A world file refers to the centre of the first pixel, hence the half cells: with x1 =
        // 100 and dx = 10, C is 105, which ToPixels puts in column 0. E is negative because rows
        // run south, and B and D stay 0 for a north-up picture.
        out.Method = Geoxform::GEOREF_KNOWN_COEFFICIENTS;
        out.A = map.dx;
        out.C = map.x1 + map.dx / 2;
        out.E = -map.dy;
        out.F = map.y2 - map.dy / 2;
        if (!Geoxform::GeoxformWriteESRIWorld(o.out.c_str(), &out))
            return WarpFail("cannot write the world file of " + o.out);
    }
    hvhost::PrintSummary("image warp", o.out, std::to_string(width) + " x " + std::to_string(height));
    return hvhost::kOk;
}

} // namespace

namespace hvhost {

int ImageWarp(const Args& args) {
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
        std::fputs(kWarpUsage, stdout);
        return kOk;
    }
    WarpOptions o;
    if (int usage = ParseWarp(args, o))
        return usage;
    const int status = RunWarp(o);
    // Follows the shell's convention for a process ended by a signal, so an interrupt (signal 2)
    // gives 130 whatever RunWarp returned.
    if (HostCallback::TerminatingSignal() != 0)
        return 128 + HostCallback::TerminatingSignal();
    return status;
}

} // namespace hvhost
