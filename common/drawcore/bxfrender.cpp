// The bitmap transform request: validation, placement through the caller's
// callbacks, strip geometry and buffers, and the strip loop that prepares,
// resamples, clips, reduces and outputs each strip. The client table's
// TransformBitmap slot is the only way in.
#include "bxfengine.h"

#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

using namespace plat;

// Draws a source bitmap, strip by strip, through the caller's matrix and point transform onto a
// device, a printer, a stretched window or a scanline callback. BxfRender fills one BxfCall in a
// fixed order, where each step relies on fields set by those before it: source window, target
// size, corner placement, clip, cells, strip size, buffers. BxfStrips then runs the strips from
// top to bottom through those shared buffers. Steps answer 0 to go on, a negative code for
// failure, or 1 for nothing to draw, which the caller sees as success.
BXF_PARAMS::BXF_PARAMS() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    size = int32_t(sizeof(BXF_PARAMS));
    // Mode 4 lies outside the 0 to 3 that BxfValidate accepts, so a request whose mode was left
    // unset is refused.
    outputMode = 4;
    stripBytes = 1000000;
    cellSize = 64;
    blitCoveredOnly = 1;
    backgroundColor = 0xFFFFFF;
    targetWidth = BXF_FROM_DEVICE;
    targetHeight = BXF_FROM_DEVICE;
    targetBitCount = BXF_FROM_DEVICE;
}

// The copy is shallow: both requests point at the same matrix, rectangles, polygon and bitmaps,
// which the caller must keep alive for either.
BXF_PARAMS::BXF_PARAMS(const BXF_PARAMS& other) {
    std::memcpy(static_cast<void*>(this), &other, sizeof *this);
}

BXF_PARAMS& BXF_PARAMS::operator=(const BXF_PARAMS& other) {
    if (this != &other)
        std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    return *this;
}

// The texts stand in the order of the negated result codes, so a new code needs its text at the
// matching index and a wider range check; -3 gives "unsupported source depth".
const char* BxfResultText(int code) {
    static const char* const kTexts[] = {
        "done",
        "bad request",
        "out of memory",
        "unsupported source depth",
        "the matrix callback failed",
        "the point-transform callback failed",
        "no memory device context",
        "cannot create a strip buffer",
        "a blit to or from the device failed",
        "the stretching blit failed",
        "target size or depth missing or invalid",
        "the mask is not of the source's size",
        "the mask is not 1 bit per pixel",
        "a dimension over 32767 pixels on this platform",
    };
    if (code > 0 || code < -13)
        return "unknown result";
    return kTexts[-code];
}

namespace drawcore {

// Shared by the whole process. BxfAllowLarge only adds a bit to it, so one oversized request
// affects the later ones too.
uint32_t BxfEngineFlags = 0;

namespace {
// When false, BxfAllowLarge refuses dimensions over the limit instead of falling back to the
// generic members.
bool g_bxfNtPlatform = true;
}

bool BxfIsNtPlatform() {
    return g_bxfNtPlatform;
}

void BxfSetNtPlatformForTest(bool nt) {
    g_bxfNtPlatform = nt;
}

void BxfResetEngineFlagsForTest() {
    BxfEngineFlags = 0;
}

// A null matrix counts as not perspective. Elements 3, 7 and 11 are compared by value, so a
// negative zero passes, but element 15 must have exactly the bits of 1.0: even 1.0000000000000002
// makes the matrix a perspective and splits the source into cells.
bool BxfIsPerspective(const double* matrix) {
    if (!matrix)
        return false;
    const double one = 1.0;
    return !(matrix[3] == 0.0 && matrix[7] == 0.0 && matrix[11] == 0.0 &&
             std::memcmp(&matrix[15], &one, sizeof one) == 0);
}

// Depth is tested first, so a mask wrong in both respects reports its depth.
int BxfCheckMask(const BxfDibInfo& mask, int width, int height) {
    if (mask.bits != 1)
        return BXF_E_MASK_DEPTH;
    if (mask.width != width || mask.height != height)
        return BXF_E_MASK_SIZE;
    return BXF_OK;
}

// Points are x, y pairs. With no points the outputs are left untouched, so callers must initialize
// them; width and height may be null, the four bounds may not.
void BxfBounds(int n, const double* points, double* minX, double* maxX, double* minY, double* maxY,
               double* width, double* height) {
    if (n < 1 || !points)
        return;
    double x0 = DBL_MAX, x1 = -DBL_MAX, y0 = DBL_MAX, y1 = -DBL_MAX;
    for (int i = 0; i < n; ++i) {
        x0 = std::min(x0, points[2 * i]);
        x1 = std::max(x1, points[2 * i]);
        y0 = std::min(y0, points[2 * i + 1]);
        y1 = std::max(y1, points[2 * i + 1]);
    }
    *minX = x0;
    *maxX = x1;
    *minY = y0;
    *maxY = y1;
    if (width)
        *width = x1 - x0;
    if (height)
        *height = y1 - y0;
}

namespace {

constexpr double kBxfThin = 1.1920928955078125e-07; // 2^-23
constexpr int kBxfFastLimit = 32767;

// Run on corners before and after each transform, since the truncations and box arithmetic that
// follow need finite numbers.
bool BxfAllFinite(const double* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

bool BxfListedTargetBits(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A dimension beyond the fast members' 16.16 range switches the process to
// the generic members; off the NT family it cannot be drawn at all.
bool BxfAllowLarge(int64_t extent) {
    if (extent <= kBxfFastLimit)
        return true;
    // The flag is set even when the answer is false.
    BxfEngineFlags |= BxfForceGeneric;
    return BxfIsNtPlatform();
}

struct BxfBox {
    double minX = 0, maxX = 0, minY = 0, maxY = 0, width = 0, height = 0;
};

// For no points the box stays all zero, from the member defaults, because BxfBounds then writes
// nothing.
BxfBox BxfBoxOf(int n, const double* points) {
    BxfBox b;
    BxfBounds(n, points, &b.minX, &b.maxX, &b.minY, &b.maxY, &b.width, &b.height);
    return b;
}

// Everything one call works with; the buffers release themselves.
struct BxfCall {
    // Held by reference, so the request must outlive the call.
    const BXF_PARAMS& p;
    BxfDibInfo source;
    BxfDibInfo mask;
    bool hasMask = false;
    bool printer = false;
    bool perspective = false;
    // The source window in pixels, both ends included.
    int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int targetWidth = 0, targetHeight = 0, targetBits = 0;
    // The placed corners of the world rectangle, first as the matrix callback gives them and then
    // in target pixels, both in the order of BxfCorners.
    double page[8] = {};
    BxfBox pageBox;
    double target[8] = {};
    BxfBox targetBox;
    // Target pixels per page unit; ToTarget uses it only in the raster modes.
    double rasterScale = 1;
    // The clip polygon in target coordinates; empty means no clipping.
    std::vector<double> clip;
    // Side of a square cell in source pixels.
    int64_t cell = 1;
    int64_t cellsAcross = 1, cellsDown = 1;
    int xstart = 0, stripWidth = 0, rowsPerStrip = 1;
    int64_t stride = 0;

    // Only the sections a request needs are created; code elsewhere tests a member's dc or pixels
    // to learn whether it exists.
    BxfDibSection stripSection, paletteReader, reducedSection, polygonMask;
    BxfMemoryDib stripMemory, reducedMemory, marks;
    // The strip as it was before any cell was drawn, used for alpha blending and to put back what
    // lies outside the clip polygon.
    std::unique_ptr<uint8_t[]> background;
    bool reduce = false;

    explicit BxfCall(const BXF_PARAMS& params) : p(params) {}

    // These modes render to a raster of the engine's own, laid over the page box, instead of
    // directly in device pixels.
    bool Raster() const { return p.outputMode == BXF_MODE_STRETCH || p.outputMode == BXF_MODE_SCANLINES; }
    bool Memory() const { return p.outputMode == BXF_MODE_SCANLINES; }
    uint8_t* StripPixels() const { return Memory() ? stripMemory.pixels : stripSection.pixels; }
    int64_t StripBytes() const { return stride * rowsPerStrip; }

    // Page points to target points, by the callback or the engine's raster.
    int ToTarget(const double* in, double* out, int n) const {
        if (!Raster())
            return p.transformCallback(p.transformUser, in, out, n) ? BXF_OK : BXF_E_TRANSFORM;
        for (int i = 0; i < n; ++i) {
            // The page box's lowest corner becomes the raster's origin: with minX 100 and a scale
            // of 2, page x 110 lands at 20.
            out[2 * i] = (in[2 * i] - pageBox.minX) * rasterScale;
            out[2 * i + 1] = (in[2 * i + 1] - pageBox.minY) * rasterScale;
        }
        return BXF_OK;
    }
};

int BxfValidate(const BXF_PARAMS& p) {
    if (p.outputMode < 0 || p.outputMode > 3)
        return BXF_E_REQUEST;
    if (!p.matrix || !p.worldRect || !p.matrixCallback || !p.source)
        return BXF_E_REQUEST;
    if (p.clipPointCount && !p.clipPolygon)
        return BXF_E_REQUEST;
    // Drawing straight to a device or printer needs the point transform for its target pixels. The
    // raster modes scale by themselves and may leave it null.
    const bool device = p.outputMode == BXF_MODE_DEVICE || p.outputMode == BXF_MODE_PRINTER;
    if (device && !p.transformCallback)
        return BXF_E_REQUEST;
    if (p.outputMode == BXF_MODE_SCANLINES && !p.scanlineCallback)
        return BXF_E_REQUEST;
    if (p.outputMode != BXF_MODE_SCANLINES && !p.hdc)
        return BXF_E_REQUEST;
    return BXF_OK;
}

int BxfReadInputs(BxfCall& c) {
    if (!BxfReadDib(c.p.source, c.source))
        return BXF_E_REQUEST;
    // The larger side alone decides: 32767 passes quietly, 32768 turns on the generic members or
    // fails by platform.
    if (!BxfAllowLarge(std::max(c.source.width, c.source.height)))
        return BXF_E_PLATFORM;
    if (c.p.mask) {
        if (!BxfReadDib(c.p.mask, c.mask))
            return BXF_E_REQUEST;
        if (int r = BxfCheckMask(c.mask, c.source.width, c.source.height))
            return r;
        c.hasMask = true;
    }
    if (c.p.outputMode == BXF_MODE_PRINTER) {
        c.printer = true;
    } else if (c.p.outputMode == BXF_MODE_DEVICE) {
        // In device mode the context itself is asked, so a plotter or raster printer gets the
        // printer path without the caller choosing it.
        const int technology = GetDeviceCaps(c.p.hdc, TECHNOLOGY);
        c.printer = technology == DT_PLOTTER || technology == DT_RASPRINTER;
    }
    return BXF_OK;
}

// Without a clip the window is the whole source. Otherwise the two corners may come in any order
// but must both lie inside: {80, 10, 20, 50} gives x 20 to 80 and y 10 to 50, while x 100 in a
// source 100 wide is refused.
int BxfSourceWindow(BxfCall& c) {
    if (!c.p.sourceClip) {
        c.xmin = 0;
        c.xmax = c.source.width - 1;
        c.ymin = 0;
        c.ymax = c.source.height - 1;
        return BXF_OK;
    }
    const int32_t* s = c.p.sourceClip;
    auto inside = [](int32_t v, int n) { return v >= 0 && v < n; };
    if (!inside(s[0], c.source.width) || !inside(s[2], c.source.width) || !inside(s[1], c.source.height) ||
        !inside(s[3], c.source.height))
        return BXF_E_REQUEST;
    c.xmin = std::min(s[0], s[2]);
    c.xmax = std::max(s[0], s[2]);
    c.ymin = std::min(s[1], s[3]);
    c.ymax = std::max(s[1], s[3]);
    return BXF_OK;
}

int BxfTarget(BxfCall& c) {
    c.targetWidth = c.p.targetWidth;
    c.targetHeight = c.p.targetHeight;
    c.targetBits = c.p.targetBitCount;
    if (c.Raster()) {
        // A raster has no device bitmap to measure, so only the limit bounds it. The depth is not
        // looked up either: the caller must give a listed one.
        c.targetWidth = c.targetHeight = kBxfFastLimit;
    } else {
        BITMAP bm{};
        HGDIOBJ current = GetCurrentObject(c.p.hdc, OBJ_BITMAP);
        // Sizes the caller gave win over the selected bitmap's. If the context yields no bitmap
        // description, whatever was left to the device stays unset and the request fails below.
        if (current && GetObject(current, int(sizeof bm), &bm) == int(sizeof bm)) {
            if (c.targetWidth == BXF_FROM_DEVICE)
                c.targetWidth = bm.bmWidth;
            if (c.targetHeight == BXF_FROM_DEVICE)
                c.targetHeight = bm.bmHeight;
            if (c.targetBits == BXF_FROM_DEVICE)
                c.targetBits = bm.bmBitsPixel;
        }
        if (c.targetWidth < 1 || c.targetHeight < 1 || c.targetWidth == BXF_FROM_DEVICE ||
            c.targetHeight == BXF_FROM_DEVICE)
            return BXF_E_TARGET;
    }
    return BxfListedTargetBits(c.targetBits) ? BXF_OK : BXF_E_TARGET;
}

// The world corners of a source rectangle, in the order the span tables
// expect: (x0, y0), (x1, y0), (x1, y1), (x0, y1).
void BxfCorners(double x0, double y0, double x1, double y1, double* out) {
    const double corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    std::memcpy(out, corners, sizeof corners);
}

// Answers 1 when there is nothing to draw.
int BxfPlacement(BxfCall& c) {
    const double* w = c.p.worldRect;
    double world[8];
    BxfCorners(w[0], w[1], w[2], w[3], world);
    if (!c.p.matrixCallback(c.p.matrixUser, c.p.matrix, world, c.page, 4))
        return BXF_E_MATRIX;
    // Corners that go to infinity or NaN are not an error; the picture is just not drawn.
    if (!BxfAllFinite(c.page, 8))
        return 1;
    c.pageBox = BxfBoxOf(4, c.page);
    // A degenerate box ends here, which also keeps the division by the box's width plus height
    // below from being by zero.
    if (!(c.pageBox.width > kBxfThin) || !(c.pageBox.height > kBxfThin))
        return 1;
    // The raster keeps the box's aspect, and a window placed one world unit
    // per pixel renders one pixel per pixel: its pixel steps across plus down
    // equal the window's.
    const double steps = std::max(double(c.xmax - c.xmin) + double(c.ymax - c.ymin), 1.0);
    c.rasterScale = steps / (c.pageBox.width + c.pageBox.height);
    // Must follow the line above, since ToTarget reads rasterScale and pageBox in the raster
    // modes.
    if (int r = c.ToTarget(c.page, c.target, 4))
        return r;
    if (!BxfAllFinite(c.target, 8))
        return 1;
    c.targetBox = BxfBoxOf(4, c.target);
    if (!(c.targetBox.width > kBxfThin) || !(c.targetBox.height > kBxfThin))
        return 1;
    return BXF_OK;
}

int BxfClipPolygon(BxfCall& c) {
    const uint32_t n = c.p.clipPointCount;
    if (n == 0)
        return BXF_OK;
    // The bound keeps the count valid as an int for the callback and for the polygon fill.
    if (n > (1u << 24))
        return BXF_E_REQUEST;
    std::vector<double> page(c.p.clipPolygon, c.p.clipPolygon + 2 * size_t(n));
    if (!BxfAllFinite(page.data(), page.size()))
        return 1;
    c.clip.assign(page.size(), 0.0);
    if (int r = c.ToTarget(page.data(), c.clip.data(), int(n)))
        return r;
    if (!BxfAllFinite(c.clip.data(), c.clip.size()))
        return 1;
    const BxfBox b = BxfBoxOf(int(n), c.clip.data());
    const BxfBox& t = c.targetBox;
    // Only the boxes are compared, so a polygon that misses the picture but whose box overlaps it
    // still goes through the strips. Boxes that merely touch count as overlapping.
    if (b.minX > t.maxX || b.maxX < t.minX || b.minY > t.maxY || b.maxY < t.minY)
        return 1;
    return BXF_OK;
}

// A plain matrix is drawn as one cell, since the cell is then as large as the window's longer
// side. A perspective is approximated by small cells of about cellSize target pixels a side. A
// 1000 by 1000 window on a 500 by 500 target with cellSize 64 gives 1000 / 500 * 64 = 128 source
// pixels, hence 8 cells each way.
void BxfCells(BxfCall& c) {
    const int64_t cols = int64_t(c.xmax) - c.xmin + 1, rows = int64_t(c.ymax) - c.ymin + 1;
    c.perspective = BxfIsPerspective(c.p.matrix);
    if (c.perspective) {
        const double edge = std::sqrt(double(rows) * double(cols)) /
                            std::sqrt(c.targetBox.height * c.targetBox.width) * std::max(c.p.cellSize, 4);
        // The floor of 8 source pixels limits the number of cells when the picture is strongly
        // enlarged.
        c.cell = std::max<int64_t>(BxfTrunc64(edge), 8);
    } else {
        c.cell = std::max(cols, rows);
    }
    c.cellsAcross = std::max<int64_t>((cols + c.cell - 1) / c.cell, 1);
    c.cellsDown = std::max<int64_t>((rows + c.cell - 1) / c.cell, 1);
}

// Answers 1 when there is nothing to draw.
int BxfStripGeometry(BxfCall& c) {
    const int64_t left = BxfTrunc64(c.targetBox.minX);
    // The strip covers only visible columns: a box from -20 to 130 on a target 100 wide gives
    // xstart 0, xend 99 and a width of 100.
    c.xstart = left > 0 ? int(std::min<int64_t>(left, INT32_MAX)) : 0;
    const int64_t xend = std::min<int64_t>(BxfTrunc64(c.targetBox.maxX), int64_t(c.targetWidth) - 1);
    const int64_t width = xend - c.xstart + 1;
    // The box lies beside the target, so no column is left.
    if (width < 1)
        return 1;
    if (!BxfAllowLarge(width))
        return BXF_E_PLATFORM;
    c.stripWidth = int(width);
    c.stride = std::max<int64_t>(BxfRowStride(width, 24), 4);
    // As many rows as fit the byte budget: the default 1000000 with a stride of 300 gives 3333. A
    // row larger than the budget still gets a strip of one row.
    int64_t rows = std::max<int64_t>(c.p.stripBytes / c.stride, 1);
    // A small picture gets no more buffer than its own height needs.
    rows = std::min<int64_t>(rows, BxfTrunc64(c.targetBox.height) + 1);
    if (!BxfAllowLarge(rows))
        return BXF_E_PLATFORM;
    c.rowsPerStrip = int(std::max<int64_t>(rows, 1));
    return BXF_OK;
}

int BxfCreateBuffers(BxfCall& c) {
    const int w = c.stripWidth, h = c.rowsPerStrip;
    // The memory mode keeps its pixels in a packed bitmap for the scanline callback; the others
    // need a section with a device context to blit from.
    int r = c.Memory() ? c.stripMemory.Create(w, h, 24) : c.stripSection.Create(c.p.hdc, w, h, 24, false);
    if (r)
        return r;
    // An 8-bit device is read into this 8-bit section first and blitted from there into the 24-bit
    // strip.
    if (c.p.outputMode == BXF_MODE_DEVICE && c.targetBits == 8 &&
        (r = c.paletteReader.Create(c.p.hdc, w, h, 8, true)))
        return r;
    // Drawing is done at 24 bits throughout; a second buffer at the target's depth is made only
    // when dithering or quantizing is asked for and the depth is 8 or less.
    c.reduce = (c.p.dither || c.p.quantize) && c.targetBits <= 8;
    if (c.reduce) {
        r = c.Memory() ? c.reducedMemory.Create(w, h, c.targetBits)
                       : c.reducedSection.Create(c.p.hdc, w, h, c.targetBits, false);
        if (r)
            return r;
    }
    const bool alphaBlend = c.source.bits == 32 && c.p.useAlpha && c.perspective;
    if (alphaBlend || !c.clip.empty()) {
        // The nothrow form turns a failed allocation into a result code.
        c.background.reset(new (std::nothrow) uint8_t[size_t(c.StripBytes())]);
        if (!c.background)
            return BXF_E_MEMORY;
    }
    if (!c.clip.empty() && (r = c.polygonMask.Create(c.p.hdc, w, h, 1, false)))
        return r;
    // Printers need the marks for BxfBlitMarked; the scanline callback gets them only on request.
    if (c.printer || (c.Memory() && c.p.scanlineMask == 1)) {
        if ((r = c.marks.Create(w, h, 1)))
            return r;
    }
    return BXF_OK;
}

// BitBlt that tries once more with one row fewer.
bool BxfReadRows(HDC to, HDC from, int x, int y, int width, int rows) {
    if (BitBlt(to, 0, 0, width, rows, from, x, y, SRCCOPY))
        return true;
    // The row test keeps the second try from asking for a blit of no rows.
    return rows > 1 && BitBlt(to, 0, 0, width, rows - 1, from, x, y, SRCCOPY);
}

// True when some target pixel may have to show through the strip: output not limited to covered
// spans, a mask, transparent colors, alpha or a clip polygon. The strip must then start as a copy
// of the device.
bool BxfReadsDevice(const BxfCall& c) {
    const BXF_PARAMS& p = c.p;
    return !p.blitCoveredOnly || c.hasMask || (p.transparentColors && p.transparentColorCount > 0) ||
           (c.source.bits == 32 && p.useAlpha) || !c.clip.empty();
}

int BxfPrepareStrip(BxfCall& c, int ystart, int stripRows) {
    // Rasters and printers are never read back; they start from the background color.
    if (c.Raster() || c.printer) {
        if (c.Memory())
            c.stripMemory.Fill(c.p.backgroundColor);
        else
            c.stripSection.Fill(c.p.backgroundColor);
    } else if (BxfReadsDevice(c)) {
        if (c.paletteReader.dc) {
            if (!BxfReadRows(c.paletteReader.dc, c.p.hdc, c.xstart, ystart, c.stripWidth, stripRows) ||
                !BitBlt(c.stripSection.dc, 0, 0, c.stripWidth, stripRows, c.paletteReader.dc, 0, 0, SRCCOPY))
                return BXF_E_BLIT;
        } else if (!BxfReadRows(c.stripSection.dc, c.p.hdc, c.xstart, ystart, c.stripWidth, stripRows)) {
            return BXF_E_BLIT;
        }
    } else if (c.perspective) {
        // Cells of a perspective need not tile the placement's spans to the
        // pixel: what no cell reaches goes out as the background, not as
        // whatever the strip before left in the buffer.
        if (c.Memory())
            c.stripMemory.Fill(c.p.backgroundColor);
        else
            c.stripSection.Fill(c.p.backgroundColor);
    } else {
        // Leaving before the snapshot is harmless to the rest: alpha or a clip polygon would have
        // taken the device-reading branch, so no background buffer exists here.
        return BXF_OK;
    }
    // Taken after the fill or read and before the first cell is drawn; any later it would already
    // hold parts of the picture.
    if (c.background)
        std::memcpy(c.background.get(), c.StripPixels(), size_t(c.StripBytes()));
    return BXF_OK;
}

int BxfRenderCells(BxfCall& c, int ystart, int yend, int stripRows) {
    // A and B turn source pixels into world coordinates. They depend on the whole window and not
    // on the strip, so a cell lands in the same place in every strip it crosses.
    const BxfLinearMap A(c.xmin, c.xmax, c.p.worldRect[0], c.p.worldRect[2]);
    const BxfLinearMap B(c.ymin, c.ymax, c.p.worldRect[1], c.p.worldRect[3]);
    // A strip shorter than the buffer uses the buffer's last rows in memory, which are the top
    // rows of a bottom-up bitmap, where the blits from 0, 0 look. With 100 rows of buffer and 30
    // in the strip, drawing starts at memory row 70.
    const int64_t lastRow = c.rowsPerStrip - stripRows;
    uint8_t* stripRow = c.StripPixels() + c.stride * lastRow;
    uint8_t* markingRow = c.marks.pixels ? c.marks.pixels + c.marks.stride * lastRow : nullptr;
    const uint8_t* backgroundRow = c.background ? c.background.get() + c.stride * lastRow : nullptr;
    const int xend = c.xstart + c.stripWidth - 1;
    for (int64_t cy = 0; cy < c.cellsDown; ++cy) {
        for (int64_t cx = 0; cx < c.cellsAcross; ++cx) {
            const double sx0 = double(c.xmin + cx * c.cell);
            // Neighbors share their edge, and the last cell stops at the window: for 0 to 999 and
            // cells of 128 they run 0 to 128, 128 to 256, and finally 896 to 999.
            const double sx1 = double(std::min<int64_t>(c.xmin + (cx + 1) * c.cell, c.xmax));
            const double sy0 = double(c.ymin + cy * c.cell);
            const double sy1 = double(std::min<int64_t>(c.ymin + (cy + 1) * c.cell, c.ymax));
            double world[8], page[8], quad[8];
            BxfCorners(A(sx0), B(sy0), A(sx1), B(sy1), world);
            if (!c.p.matrixCallback(c.p.matrixUser, c.p.matrix, world, page, 4))
                return BXF_E_MATRIX;
            if (int r = c.ToTarget(page, quad, 4))
                return r;
            // A cell that the transform sends to infinity is left out while the others are still
            // drawn.
            if (!BxfAllFinite(quad, 8))
                continue;
            auto all = [&quad](int axis, auto test) {
                for (int k = 0; k < 4; ++k)
                    if (!test(quad[2 * k + axis]))
                        return false;
                return true;
            };
            // A cell is skipped only when all four corners lie beyond the same side of the strip.
            // One whose corners lie beyond different sides may still cross it and goes on.
            if (all(1, [&](double y) { return y < ystart; }) || all(1, [&](double y) { return y > yend; }) ||
                all(0, [&](double x) { return x < c.xstart; }) || all(0, [&](double x) { return x > xend; }))
                continue;
            // The resampler gets corners relative to the strip, not to the target.
            for (int k = 0; k < 4; ++k) {
                quad[2 * k] -= c.xstart;
                quad[2 * k + 1] -= ystart;
            }
            const double cellRect[4] = {sx0, sy0, sx1, sy1};
            const int r =
                BxfResampleCell(c.source, c.hasMask ? &c.mask : nullptr, c.p.transparentColors,
                                c.p.transparentColorCount, cellRect, quad, stripRow, markingRow,
                                backgroundRow, c.stripWidth, stripRows, c.p.interpolate, c.p.useAlpha);
            if (r)
                return r;
        }
    }
    return BXF_OK;
}

// Clipping follows drawing: the polygon is filled black on a white mask, and pixels outside it are
// taken back from the background copy. It covers the whole buffer, not just the strip's rows, so
// mask, strip and copy share one layout.
int BxfApplyClip(BxfCall& c, int ystart) {
    if (c.clip.empty())
        return BXF_OK;
    const size_t n = c.clip.size() / 2;
    std::vector<POINT> points(n);
    // Vertices are bounded so that the fill's arithmetic stays in range.
    constexpr double kLimit = 16777216.0;
    for (size_t i = 0; i < n; ++i) {
        points[i].x = BxfTrunc(std::clamp(c.clip[2 * i], -kLimit, kLimit)) - c.xstart;
        points[i].y = BxfTrunc(std::clamp(c.clip[2 * i + 1], -kLimit, kLimit)) - ystart;
    }
    c.polygonMask.ClearWhite();
    HGDIOBJ oldBrush = SelectObject(c.polygonMask.dc, GetStockObject(BLACK_BRUSH));
    // Without a pen the outline adds no pixels beyond the fill.
    HGDIOBJ oldPen = SelectObject(c.polygonMask.dc, GetStockObject(NULL_PEN));
    Polygon(c.polygonMask.dc, points.data(), int(n));
    // The old objects go back in before the section is released, as GDI expects of a context.
    SelectObject(c.polygonMask.dc, oldPen);
    SelectObject(c.polygonMask.dc, oldBrush);
    if (!BxfRestoreOutside(c.background.get(), c.StripPixels(), c.polygonMask.pixels, c.stripWidth,
                           c.rowsPerStrip))
        return BXF_E_REQUEST;
    // The marks must follow the polygon too, or they would still describe the picture before
    // clipping.
    if (c.marks.pixels && !BxfMergeMask(c.marks.pixels, c.polygonMask.pixels, c.stripWidth, c.rowsPerStrip))
        return BXF_E_REQUEST;
    return BXF_OK;
}

int BxfReduce(BxfCall& c, int ystart) {
    if (!c.reduce)
        return BXF_OK;
    uint8_t* in = c.StripPixels();
    uint8_t* out = c.Memory() ? c.reducedMemory.pixels : c.reducedSection.pixels;
    const int w = c.stripWidth, h = c.rowsPerStrip;
    // The pattern's phase comes from the target position, so it runs on unbroken from strip to
    // strip: a strip starting at row 100 begins at phase 4. Dithering wins when quantizing is also
    // set.
    if (c.p.dither)
        return BxfDither(in, out, w, h, c.xstart % 8, ystart % 8, c.targetBits) ? BXF_OK : BXF_E_REQUEST;
    if (c.targetBits == 1)
        return BxfThresholdMono(w, h, in, out) ? BXF_OK : BXF_E_REQUEST;
    // The palette is built anew from each strip, so it must be stored with the reduced pixels
    // before that strip goes out.
    RGBQUAD palette[256] = {};
    int used = 0;
    const bool done = c.targetBits == 8 ? BxfQuantize256(w, h, in, out, palette, 256, &used)
                                        : BxfQuantize16(w, h, in, out, palette, 16, &used);
    if (!done)
        return BXF_E_REQUEST;
    if (c.Memory())
        std::memcpy(c.reducedMemory.colors, palette, size_t(used) * sizeof(RGBQUAD));
    else
        SetDIBColorTable(c.reducedSection.dc, 0, UINT(used), palette);
    return BXF_OK;
}

int BxfOutput(BxfCall& c, int ystart, int stripRows) {
    HDC strip = c.reduce ? c.reducedSection.dc : c.stripSection.dc;
    const double windowRect[4] = {double(c.xmin), double(c.ymin), double(c.xmax), double(c.ymax)};
    // Tested before the mode, because a device-mode request may also have been found to be a
    // printer.
    if (c.printer)
        return BxfBlitMarked(strip, &c.marks, c.p.hdc, c.xstart, ystart, c.stripWidth, stripRows, windowRect,
                             c.target);
    if (c.p.outputMode == BXF_MODE_DEVICE)
        return BxfBlitSpans(strip, c.p.hdc, c.xstart, ystart, c.stripWidth, stripRows, windowRect, c.target,
                            c.p.blitCoveredOnly != 0);
    // C and D lead from raster pixels back to page coordinates, undoing the scaling of ToTarget.
    const BxfLinearMap C(c.targetBox.minX, c.targetBox.maxX, c.pageBox.minX, c.pageBox.maxX);
    const BxfLinearMap D(c.targetBox.minY, c.targetBox.maxY, c.pageBox.minY, c.pageBox.maxY);
    // The strip's first corner and the one just past its last column and row, in page units.
    double pair[4] = {double(BxfTrunc(C(c.xstart))), double(BxfTrunc(D(ystart))),
                      double(BxfTrunc(C(double(c.xstart) + c.stripWidth))),
                      double(BxfTrunc(D(double(ystart) + stripRows)))};
    // Optional in these modes. The same array is both input and output, so the callback must allow
    // for transforming in place.
    if (c.p.transformCallback && !c.p.transformCallback(c.p.transformUser, pair, pair, 2))
        return BXF_E_TRANSFORM;
    if (c.p.outputMode == BXF_MODE_STRETCH) {
        const int x = BxfTrunc(pair[0]), y = BxfTrunc(pair[1]);
        // The extra pixel closes seams: strips with tops at 0 and 100 are drawn 101 high, so the
        // first reaches row 100, where the next begins.
        const int w = BxfTrunc(pair[2] - pair[0]) + 1, h = BxfTrunc(pair[3] - pair[1]) + 1;
        return StretchBlt(c.p.hdc, x, y, w, h, strip, 0, 0, c.stripWidth, stripRows, SRCCOPY) ? BXF_OK
                                                                                              : BXF_E_STRETCH;
    }
    // Left, first, right and last, ends included, as memory rows of the packed bitmap: 30 rows in
    // a buffer of 100 give 70 to 99.
    const int32_t rows[4] = {0, c.rowsPerStrip - stripRows, c.stripWidth - 1, c.rowsPerStrip - 1};
    const void* packed = c.reduce ? c.reducedMemory.header : c.stripMemory.header;
    c.p.scanlineCallback(c.p.scanlineUser, packed, rows, pair, c.marks.header);
    return BXF_OK;
}

// The target rows the device's clip lets through. A caller that draws a
// large target a band at a time hands a device of one band, its origin moved
// to the band's first row and the target's size given: only the strips that
// cross the band are made, each as it would be on the whole target.
void BxfDeviceRows(const BxfCall& c, int64_t& first, int64_t& last) {
    first = INT64_MIN;
    last = INT64_MAX;
    // A raster is not in device pixels, so no rows are excluded.
    if (c.Raster())
        return;
    RECT box{};
    const int type = GetClipBox(c.p.hdc, &box);
    // The clip box's bottom is exclusive, hence the minus one. With any other answer all rows stay
    // allowed.
    if (type == SIMPLEREGION || type == COMPLEXREGION) {
        first = box.top;
        last = int64_t(box.bottom) - 1;
    }
}

int BxfStrips(BxfCall& c) {
    int64_t firstRow = 0, lastRow = 0;
    BxfDeviceRows(c, firstRow, lastRow);
    const int64_t top = BxfTrunc64(c.targetBox.minY), bottom = BxfTrunc64(c.targetBox.maxY);
    const int64_t lastDy = BxfTrunc64(c.targetBox.height);
    const int64_t step = c.rowsPerStrip;
    // Strips wholly above the target are skipped without visiting them.
    int64_t dy = 0;
    // Rounds up to whole strips, so the grid still starts at the picture's top: top -250 with step
    // 100 gives dy 200, and the first strip visited runs from -50 to 49.
    if (top + step - 1 < 0)
        dy = (-(top + step - 1) + step - 1) / step * step;
    for (; dy <= lastDy; dy += step) {
        int64_t ystart = top + dy;
        int64_t yend = std::min(bottom, ystart + step - 1);
        // Strips only move downward, so none after this one can be visible.
        if (ystart >= c.targetHeight || ystart > lastRow)
            break;
        // A strip above the band is passed over, since later ones may still reach it.
        if (yend < 0 || yend < firstRow)
            continue;
        // Trimmed to the target but not to the band: a strip from -50 to 49 becomes rows 0 to 49.
        // The trimmed top is what every later step takes as the strip's origin.
        ystart = std::max<int64_t>(ystart, 0);
        yend = std::min<int64_t>(yend, c.targetHeight - 1);
        const int stripRows = int(yend - ystart + 1);
        if (stripRows < 1)
            continue;
        const int y0 = int(ystart);
        // The order matters: preparing takes the snapshot that clipping restores from, clipping
        // works on the 24-bit pixels, and reducing must see the final ones before output.
        if (int r = BxfPrepareStrip(c, y0, stripRows))
            return r;
        // The marks buffer is reused, so those of the strip before must go.
        if (c.marks.pixels)
            c.marks.ClearWhite();
        if (int r = BxfRenderCells(c, y0, int(yend), stripRows))
            return r;
        if (int r = BxfApplyClip(c, y0))
            return r;
        if (int r = BxfReduce(c, y0))
            return r;
        if (int r = BxfOutput(c, y0, stripRows))
            return r;
    }
    return BXF_OK;
}

int BxfRender(const BXF_PARAMS& p) {
    if (int r = BxfValidate(p))
        return r;
    BxfCall c(p);
    int r = BxfReadInputs(c);
    if (!r)
        r = BxfSourceWindow(c);
    if (!r)
        r = BxfTarget(c);
    if (!r)
        r = BxfPlacement(c);
    if (!r)
        r = BxfClipPolygon(c);
    if (!r) {
        // Both need the target box, and the buffers need the sizes worked out here.
        BxfCells(c);
        r = BxfStripGeometry(c);
    }
    if (!r)
        r = BxfCreateBuffers(c);
    if (!r)
        r = BxfStrips(c);
    return r == 1 ? BXF_OK : r;
}

int TransformBitmapSlot(BXF_PARAMS* params) {
    return BxfTransformBitmap(params);
}

} // namespace

int BxfTransformBitmap(const BXF_PARAMS* params) {
    // The size must match exactly, so a caller built with another layout of the request is refused
    // before any other field is read.
    if (!params || params->size != int32_t(sizeof(BXF_PARAMS)))
        return BXF_E_REQUEST;
    return BxfRender(*params);
}

void FillTransformBitmapSlot(IMAFNTAB& t) {
    // The slot is untyped: whoever calls through it must cast back to a function taking
    // BXF_PARAMS* and returning int.
    t.TransformBitmap = reinterpret_cast<void*>(&TransformBitmapSlot);
}

} // namespace drawcore
