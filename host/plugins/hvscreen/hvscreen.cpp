// The native screen and printer output processor: drawing contexts on the
// screen, a window, a paint, a printer, a memory bitmap or any client DC,
// each drawing through the platform's device contexts (a window's from the
// windowing layer).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include <drawcore/Fonts.h>
#include <drawcore/HvoProcessor.h>
#include <drawcore/ImaBitmap.h>
#include <drawcore/ImaPolygon.h>
#include <drawcore/drawcore.h>
#include <platform/base/ModuleEntry.h>
#include <platform/base/StringTable.h>
#include <platform/gdi/Gdi.h>
#include <platform/gdi/Metafile.h>
#include <platform/ui/Window.h>
#include <toolbase/Bitmap.h>
#include <toolbase/Dib.h>

namespace {

using plat::HDC;

// Implements an output processor's function table on top of the platform's device contexts. A
// factory wraps a DC in an Odc that records who owns it, and the handle then passes through the
// drawing, attribute and mapping calls until DeleteODC. Attribute setters only record values and
// mark the pen or brush stale; the drawing calls build and select the real objects just before
// they are needed. Coordinates arrive as doubles in logical units and are rounded to integers.
// Attaching the module stores its handle and registers its strings, and the exported entry point
// gives the host the table through a handshake.
plat::ModuleHandle g_module;

// Contexts keep no pointer to the instance, and the factories ignore the one they are passed, so
// closing an instance does not delete its contexts.
struct Instance {
    char appName[41];
};

// The drawing state kept beside the DC, because the DC itself holds only finished pens and
// brushes. PushODC copies the whole struct, fill bitmap bytes included, so a new member is saved
// and restored without further code.
struct Attributes {
    uint32_t lineColour = 0x000000;
    uint32_t lineBkColour = 0xFFFFFF;
    int32_t lineBkMode = 1; // transparent
    // Index into the pen table of SelectPen, 0 to 5. Style 5 is the null pen, and a value outside
    // the range draws solid.
    int32_t lineStyle = 0;
    // Logical units; 0 gives a pen one pixel wide under any mapping.
    int32_t lineWidth = 0;
    uint32_t fillColour = 0xFFFFFF;
    uint32_t fillBkColour = 0xFFFFFF;
    int32_t fillBkMode = 1;
    // 1 is solid, 2 to 7 are the hatches, 8 is the pattern in fillBitmap, and anything else fills
    // nothing.
    int32_t fillStyle = 1;
    // An own copy of the packed DIB, so the client's buffer need not outlive SetFillBitmap.
    std::vector<uint8_t> fillBitmap;
    POINT fillOrigin{0, 0};
};

// Decides how DeleteODC gives the DC back: Client leaves it to the caller, Delete calls DeleteDC,
// and Window calls ReleaseDC with the window it came from.
enum class DcOwner { Client, Delete, Window };

// What an HVOODC handle points to. It owns its pen and brush, while ownership of the DC depends on
// the owner field.
struct Odc {
    HDC dc = nullptr;
    DcOwner owner = DcOwner::Client;
    plat::HWND window = nullptr;
    Attributes attr;
    // Runs parallel to savedDCs: PushODC adds one entry to each and PopODC takes one from each, so
    // the two must stay equally long.
    std::vector<Attributes> savedAttributes;
    std::vector<int> savedDCs;
    plat::HPEN pen = nullptr;
    plat::HBRUSH brush = nullptr;
    // True while the selected pen no longer matches attr. Both flags start true because a new
    // context has no pen or brush of its own yet.
    bool penDirty = true;
    bool brushDirty = true;
    // An old-style metafile has no device coordinates: it plays in whatever
    // mapping its player sets.
    bool oldMetafile = false;
    std::vector<POINT> points; // scratch
};

Odc* O(HVOODC odc) {
    return static_cast<Odc*>(odc);
}

// Rounds halves away from zero and saturates at the int32 limits, since casting an out-of-range
// double is undefined. For example 2.4 gives 2, 2.5 gives 3 and -2.5 gives -3.
int32_t Round(double v) {
    // Only NaN differs from itself; it becomes 0 rather than reaching the cast.
    if (!(v == v))
        return 0;
    double r = v >= 0 ? v + 0.5 : v - 0.5;
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(r);
}

// Rounds into the context's scratch vector, which keeps its capacity between calls. The returned
// pointer holds only until the next ToInts on the same context, so it must not be kept.
const POINT* ToInts(Odc* o, const hvs::tagGPOINT* p, size_t n) {
    o->points.resize(n);
    for (size_t i = 0; i < n; ++i)
        o->points[i] = {Round(p[i].x), Round(p[i].y)};
    return o->points.data();
}

void ReleaseObjects(Odc* o) {
    // The stock objects go in first because a pen or brush must not be deleted while it is
    // selected into a DC.
    if (o->dc) {
        plat::SelectObject(o->dc, plat::GetStockObject(plat::BLACK_PEN));
        plat::SelectObject(o->dc, plat::GetStockObject(plat::WHITE_BRUSH));
    }
    if (o->pen)
        plat::DeleteObject(o->pen);
    if (o->brush)
        plat::DeleteObject(o->brush);
    o->pen = nullptr;
    o->brush = nullptr;
    // With both flags set, the next drawing call builds new objects instead of relying on the ones
    // just deleted.
    o->penDirty = o->brushDirty = true;
}

// Builds the pen from attr only if something about the line changed since the last call, so a run
// of lines with the same attributes shares one pen.
void SelectPen(Odc* o) {
    if (!o->penDirty)
        return;
    static const int kPenStyles[6] = {plat::PS_SOLID,   plat::PS_DASH,       plat::PS_DOT,
                                      plat::PS_DASHDOT, plat::PS_DASHDOTDOT, plat::PS_NULL};
    int style =
        o->attr.lineStyle >= 0 && o->attr.lineStyle <= 5 ? kPenStyles[o->attr.lineStyle] : plat::PS_SOLID;
    plat::HPEN pen = plat::CreatePen(style, o->attr.lineWidth, o->attr.lineColour);
    // The new pen replaces the old one in the DC before the old one is deleted, for a selected pen
    // must not be deleted. SelectBrush keeps the same order.
    plat::SelectObject(o->dc, pen);
    if (o->pen)
        plat::DeleteObject(o->pen);
    o->pen = pen;
    o->penDirty = false;
}

plat::HBRUSH MakeBrush(const Attributes& a) {
    int s = a.fillStyle;
    if (s == 1)
        return plat::CreateSolidBrush(a.fillColour);
    // Fill styles 2 to 7 map onto the platform's hatch numbers 0 to 5, so style 4 becomes hatch 2.
    if (s >= 2 && s <= 7)
        return plat::CreateHatchBrush(s - 2, a.fillColour);
    // A pattern fill without bitmap bytes drops through to the null brush below, leaving the
    // interior unpainted.
    if (s == 8 && !a.fillBitmap.empty())
        return plat::CreateDIBPatternBrushPt(a.fillBitmap.data(), a.fillBitmap.size(), plat::DIB_RGB_COLORS);
    plat::LOGBRUSH none{plat::BS_NULL, 0, 0};
    return plat::CreateBrushIndirect(&none);
}

void SelectBrush(Odc* o) {
    if (!o->brushDirty)
        return;
    plat::HBRUSH brush = MakeBrush(o->attr);
    plat::SelectObject(o->dc, brush);
    if (o->brush)
        plat::DeleteObject(o->brush);
    o->brush = brush;
    o->brushDirty = false;
}

// Background mode and colour are set on each call, not only when the pen is stale, because areas
// and text write the same DC settings with their own values.
void PrepareLine(Odc* o) {
    SelectPen(o);
    plat::SetBkMode(o->dc, o->attr.lineBkMode);
    plat::SetBkColor(o->dc, o->attr.lineBkColour);
}

// Areas need the pen too, since the platform outlines a shape with the current pen while filling
// it. The background settings here are those of the fill, which matter for hatched brushes.
void PrepareArea(Odc* o) {
    SelectPen(o);
    SelectBrush(o);
    plat::SetBkMode(o->dc, o->attr.fillBkMode);
    plat::SetBkColor(o->dc, o->attr.fillBkColour);
    plat::SetBrushOrgEx(o->dc, o->attr.fillOrigin.x, o->attr.fillOrigin.y, nullptr);
}

// The common end of the factories: it turns a failed DC creation into a null handle, so they can
// pass the platform's result straight in.
HVOODC Wrap(HDC dc, DcOwner owner, plat::HWND window = nullptr) {
    if (!dc)
        return nullptr;
    auto* o = new (std::nothrow) Odc;
    if (!o) {
        // No handle will exist to delete a DC created for this context, so it is deleted here. A
        // client's DC stays untouched.
        if (owner == DcOwner::Delete)
            plat::DeleteDC(dc);
        return nullptr;
    }
    o->dc = dc;
    o->owner = owner;
    o->window = window;
    // Even-odd filling: where two contours of a PolyPolygon overlap, the area is a hole.
    // SetClipPolygon builds its region with the same rule.
    plat::SetPolyFillMode(dc, plat::ALTERNATE);
    return o;
}

// ---- instance and creation ------------------------------------------------

HVOINSTANCE OpenInstance(const HvPluginOpenParams* params) {
    // The protocol version must match exactly; a newer or older host gets no instance.
    if (!params || params->version != HVO_PROTOCOL_VERSION)
        return nullptr;
    auto* inst = new (std::nothrow) Instance{};
    // A name longer than 40 characters is cut to fit, and the result is still terminated. Without
    // a name the zeroed buffer reads as an empty string.
    if (inst && params->appName)
        std::snprintf(inst->appName, sizeof inst->appName, "%s", params->appName);
    return inst;
}

void CloseInstance(HVOINSTANCE inst) {
    delete static_cast<Instance*>(inst);
}

// Without a window the context covers the whole display. That DC is created and so must be
// deleted, whereas a window's DC is borrowed and must be released.
HVOODC CreateWindowODC(HVOINSTANCE, plat::HWND window, const IMAFNTAB*, HvoFunctionTable*) {
    if (!window)
        return Wrap(plat::CreateDC("DISPLAY", nullptr, nullptr, nullptr), DcOwner::Delete);
    return Wrap(plat::GetDC(window), DcOwner::Window, window);
}

// The paint value is the client's paint record of BeginPaint; its DC stays the client's.
HVOODC CreateBeginPaintODC(HVOINSTANCE, void* paint, const IMAFNTAB*, HvoFunctionTable*) {
    if (!paint)
        return nullptr;
    return Wrap(static_cast<plat::PAINTSTRUCT*>(paint)->hdc, DcOwner::Client);
}

HVOODC CreatePrinterODC(HVOINSTANCE, const char* driver, const char* device, const char* port,
                        const void* devmode, const IMAFNTAB*, HvoFunctionTable*) {
    return Wrap(plat::CreateDC(driver, device, port, devmode), DcOwner::Delete);
}

// Without a model the memory DC is compatible with the screen. A new memory DC holds only a
// one-pixel monochrome bitmap, so the client selects its own through GetAssociatedDC before
// drawing.
HVOODC CreateBitmapODC(HVOINSTANCE, HVOODC model, const IMAFNTAB*, HvoFunctionTable*) {
    return Wrap(plat::CreateCompatibleDC(model ? O(model)->dc : nullptr), DcOwner::Delete);
}

// Metafile contexts record into a metafile in memory. The client takes the
// recording by closing the associated DC (CloseMetaFile or CloseEnhMetaFile)
// before it destroys the handle; a recording still open then is discarded.
HVOODC CreateMetafileODC(HVOINSTANCE, const IMAFNTAB*, HvoFunctionTable*) {
    HVOODC odc = Wrap(plat::CreateMetaFile(nullptr), DcOwner::Delete);
    if (odc)
        O(odc)->oldMetafile = true;
    return odc;
}

// `size` is the picture's width and height in .01 mm; without one (or with a
// side that is not positive) the frame is what was drawn. The two integers
// are not used.
HVOODC CreateEnhMetafileODC(HVOINSTANCE, const IMAFNTAB*, HvoFunctionTable*, const hvs::tagGPOINT* size,
                            int32_t, int32_t) {
    RECT frame{0, 0, 0, 0};
    // Each side must be at least 1, and a NaN fails the comparisons as well. The upper bound keeps
    // Round from saturating, so the frame has the size asked for.
    const bool sized =
        size && size->x >= 1 && size->y >= 1 && size->x < 2147483647.0 && size->y < 2147483647.0;
    if (sized)
        frame = {0, 0, Round(size->x), Round(size->y)};
    return Wrap(plat::CreateEnhMetaFile(nullptr, nullptr, sized ? &frame : nullptr, nullptr),
                DcOwner::Delete);
}

// Any client DC, whatever kind of output the client says it is.
HVOODC CreateODC(HVOINSTANCE, void* value, int32_t code, const IMAFNTAB*, HvoFunctionTable*) {
    // The code is only checked for its range and then dropped; all seven accepted values give the
    // same kind of context.
    if (code < 1 || code > 7 || !value)
        return nullptr;
    return Wrap(static_cast<HDC>(value), DcOwner::Client);
}

void* GetAssociatedDC(HVOODC odc) {
    return O(odc)->dc;
}

// Works back from the inside out: the context's own pen and brush, then the saved DC states, then
// the clip region, and the DC itself last, as the earlier steps still use it.
int32_t DeleteODC(HVOODC odc) {
    Odc* o = O(odc);
    ReleaseObjects(o);
    // States the client pushed without popping are undone newest first, because restoring an older
    // state also discards the ones saved after it.
    while (!o->savedDCs.empty()) {
        plat::RestoreDC(o->dc, o->savedDCs.back());
        o->savedDCs.pop_back();
    }
    plat::SelectClipRgn(o->dc, nullptr);
    if (o->owner == DcOwner::Delete)
        plat::DeleteDC(o->dc);
    else if (o->owner == DcOwner::Window)
        plat::ReleaseDC(o->window, o->dc);
    delete o;
    return 1;
}

// Saves the DC and the attributes together. If the platform cannot save the DC neither stack
// grows, which keeps them level.
int32_t PushODC(HVOODC odc) {
    Odc* o = O(odc);
    int saved = plat::SaveDC(o->dc);
    if (!saved)
        return 0;
    o->savedDCs.push_back(saved);
    o->savedAttributes.push_back(o->attr);
    return 1;
}

int32_t PopODC(HVOODC odc) {
    Odc* o = O(odc);
    if (o->savedDCs.empty())
        return 0;
    // Releasing first also marks pen and brush stale, so the next drawing call builds them from
    // the attributes restored below.
    ReleaseObjects(o);
    plat::RestoreDC(o->dc, o->savedDCs.back());
    o->savedDCs.pop_back();
    // The check on savedDCs covers this stack too, as the two always have the same length.
    o->attr = o->savedAttributes.back();
    o->savedAttributes.pop_back();
    return 1;
}

int32_t GetOutputCaps(HVOODC odc, int32_t index) {
    switch (index) {
    case HVOCAPS_USER_DASHES:
    case HVOCAPS_POINTS:
    case HVOCAPS_LINE_ENDS:
    case HVOCAPS_MARKERS:
    case HVOCAPS_AREAS_WHOLE:
        return 0;
    case HVOCAPS_TEXT_MODE:
    case HVOCAPS_BITMAPS:
        return 1;
    case HVOCAPS_DEVICE_COORDS:
        // An old-style metafile answers 0, for its recording has no device pixels to convert to.
        return O(odc)->oldMetafile ? 0 : 1;
    case HVOCAPS_CLIPS:
        return 0x2F | HVO_CLIPS_TEXT | HVO_CLIPS_BITMAPS | 0x400 | 0x800;
    case HVOCAPS_METAFILES_BY_FILTER:
        return 0;
    default:
        break;
    }
    // Only these indexes are passed on to the platform's own capability query; any other index not
    // handled above answers 0.
    bool device = (index >= 2 && index <= 10 && index % 2 == 0) ||
                  (index >= 40 && index <= 44 && index % 2 == 0) || index == 88 || index == 90;
    return device ? plat::GetDeviceCaps(O(odc)->dc, index) : 0;
}

// ---- map mode -------------------------------------------------------------

int32_t SetMapMode(HVOODC odc, int32_t mode) {
    return plat::SetMapMode(O(odc)->dc, mode);
}
int32_t GetMapMode(HVOODC odc) {
    return plat::GetMapMode(O(odc)->dc);
}
// A null origin or extent leaves that part unchanged. The call stands before "&& ok", so the
// origin is still set when the extent failed, though the result then reports failure.
int32_t SetWindow(HVOODC odc, POINT* origin, POINT* extent) {
    HDC dc = O(odc)->dc;
    bool ok = true;
    if (extent)
        ok = plat::SetWindowExtEx(dc, extent->x, extent->y, nullptr) && ok;
    if (origin)
        ok = plat::SetWindowOrgEx(dc, origin->x, origin->y, nullptr) && ok;
    return ok;
}
// The platform reports extents as a SIZE, which is copied into the POINT that the function table
// uses.
int32_t GetWindow(HVOODC odc, POINT* origin, POINT* extent) {
    HDC dc = O(odc)->dc;
    if (origin)
        plat::GetWindowOrgEx(dc, origin);
    if (extent) {
        SIZE s{};
        plat::GetWindowExtEx(dc, &s);
        *extent = {s.cx, s.cy};
    }
    return 1;
}
int32_t SetViewport(HVOODC odc, POINT* origin, POINT* extent) {
    HDC dc = O(odc)->dc;
    bool ok = true;
    if (extent)
        ok = plat::SetViewportExtEx(dc, extent->x, extent->y, nullptr) && ok;
    if (origin)
        ok = plat::SetViewportOrgEx(dc, origin->x, origin->y, nullptr) && ok;
    return ok;
}
int32_t GetViewport(HVOODC odc, POINT* origin, POINT* extent) {
    HDC dc = O(odc)->dc;
    if (origin)
        plat::GetViewportOrgEx(dc, origin);
    if (extent) {
        SIZE s{};
        plat::GetViewportExtEx(dc, &s);
        *extent = {s.cx, s.cy};
    }
    return 1;
}
int32_t LogToDev(HVOODC odc, POINT* in, POINT* out, int32_t count) {
    if (count < 0 || !in || !out)
        return 0;
    // Converts in the output array and leaves the input as it was. memmove allows both pointers to
    // name the same array.
    std::memmove(out, in, sizeof(POINT) * static_cast<size_t>(count));
    return plat::LPtoDP(O(odc)->dc, out, count);
}
int32_t DevToLog(HVOODC odc, POINT* in, POINT* out, int32_t count) {
    if (count < 0 || !in || !out)
        return 0;
    std::memmove(out, in, sizeof(POINT) * static_cast<size_t>(count));
    return plat::DPtoLP(O(odc)->dc, out, count);
}

// ---- attributes -----------------------------------------------------------

#define HVSCREEN_ATTRIBUTE(Name, Type, field, dirty)                                                         \
    int32_t Set##Name(HVOODC odc, Type v) {                                                                  \
        O(odc)->attr.field = v;                                                                              \
        O(odc)->dirty = true;                                                                                \
        return 1;                                                                                            \
    }                                                                                                        \
    Type Get##Name(HVOODC odc) {                                                                             \
        return O(odc)->attr.field;                                                                           \
    }

// Each line makes a setter and a getter. The setter touches only attr and the named dirty flag;
// the DC sees the value at the next drawing call. The getter returns the recorded value, not what
// the DC holds. An attribute that shapes the pen or brush must name the right flag, or drawing
// goes on with the old object.
HVSCREEN_ATTRIBUTE(LineColor, uint32_t, lineColour, penDirty)
HVSCREEN_ATTRIBUTE(LineBkColor, uint32_t, lineBkColour, penDirty)
HVSCREEN_ATTRIBUTE(LineBkMode, int32_t, lineBkMode, penDirty)
HVSCREEN_ATTRIBUTE(LineStyle, int32_t, lineStyle, penDirty)
HVSCREEN_ATTRIBUTE(LineWidth, int32_t, lineWidth, penDirty)
HVSCREEN_ATTRIBUTE(FillColor, uint32_t, fillColour, brushDirty)
HVSCREEN_ATTRIBUTE(FillBkColor, uint32_t, fillBkColour, brushDirty)
HVSCREEN_ATTRIBUTE(FillBkMode, int32_t, fillBkMode, brushDirty)
HVSCREEN_ATTRIBUTE(FillStyle, int32_t, fillStyle, brushDirty)

int32_t SetFillBitmap(HVOODC odc, const void* dib, int32_t length) {
    // A length of 0 is accepted and clears the pattern, after which fill style 8 paints no
    // interior.
    if (length < 0 || (length > 0 && !dib))
        return 0;
    auto bytes = static_cast<const uint8_t*>(dib);
    O(odc)->attr.fillBitmap.assign(bytes, bytes + length);
    O(odc)->brushDirty = true;
    return 1;
}
// Returns the size in bytes whether or not it copies, so a caller can ask with a null buffer first
// and then allocate.
int32_t GetFillBitmap(HVOODC odc, void* out) {
    const auto& bytes = O(odc)->attr.fillBitmap;
    if (out && !bytes.empty())
        std::memcpy(out, bytes.data(), bytes.size());
    return static_cast<int32_t>(bytes.size());
}
int32_t SetFillPatternOrg(HVOODC odc, const POINT* p) {
    if (!p)
        return 0;
    // No dirty flag is needed here, as PrepareArea sets the origin on every call.
    O(odc)->attr.fillOrigin = *p;
    return 1;
}
int32_t GetFillPatternOrg(HVOODC odc, POINT* p) {
    if (!p)
        return 0;
    *p = O(odc)->attr.fillOrigin;
    return 1;
}

// ---- primitives -----------------------------------------------------------

// Whether every point of a polyline lands on its first one.
bool OnePoint(const POINT* p, int32_t n) {
    for (int32_t i = 1; i < n; ++i)
        if (p[i].x != p[0].x || p[i].y != p[0].y)
            return false;
    return true;
}

int32_t Polyline(HVOODC odc, const hvs::tagGPOINT* p, int32_t n) {
    Odc* o = O(odc);
    // Fewer than two points draw nothing but count as success; only a negative count fails.
    if (n < 2 || !p)
        return n >= 0;
    PrepareLine(o);
    // The one-point test below runs on rounded points, so a short line counts as a dot too: (10.2,
    // 5.1) to (10.4, 5.3) becomes (10, 5) twice.
    const POINT* points = ToInts(o, p, static_cast<size_t>(n));
    // A thin line that never leaves its point would paint nothing, its last
    // pixel being left out: drawcore sends such a line for a dot (a marker
    // smaller than a pixel), which must show.
    // A dot outside the clip region is clipped, not failed.
    if (o->attr.lineWidth <= 1 && o->attr.lineStyle != 5 && OnePoint(points, n)) {
        plat::SetPixel(o->dc, points[0].x, points[0].y, o->attr.lineColour);
        return 1;
    }
    return plat::Polyline(o->dc, points, n);
}

int32_t PolyPolyline(HVOODC odc, const hvs::tagGPOINT* p, const unsigned* counts, int32_t lines) {
    Odc* o = O(odc);
    if (lines <= 0 || !p || !counts)
        return lines >= 0;
    size_t total = 0;
    std::vector<plat::DWORD> sizes(static_cast<size_t>(lines));
    // The points of all lines follow each other in one array, so the counts give both the sizes
    // and the number of points to convert. Counts 3 and 2 convert five points, the first three
    // being line one.
    for (int32_t i = 0; i < lines; ++i)
        total += sizes[static_cast<size_t>(i)] = counts[i];
    PrepareLine(o);
    return plat::PolyPolyline(o->dc, ToInts(o, p, total), sizes.data(), static_cast<plat::DWORD>(lines));
}

int32_t Polygon(HVOODC odc, const hvs::tagGPOINT* p, int32_t n) {
    Odc* o = O(odc);
    if (n < 2 || !p)
        return n >= 0;
    PrepareArea(o);
    return plat::Polygon(o->dc, ToInts(o, p, static_cast<size_t>(n)), n);
}

// The same layout as PolyPolyline, but the platform takes signed counts here and closes each
// contour itself.
int32_t PolyPolygon(HVOODC odc, const hvs::tagGPOINT* p, const unsigned* counts, int32_t contours) {
    Odc* o = O(odc);
    if (contours <= 0 || !p || !counts)
        return contours >= 0;
    size_t total = 0;
    std::vector<int> sizes(static_cast<size_t>(contours));
    for (int32_t i = 0; i < contours; ++i)
        total += static_cast<size_t>(sizes[static_cast<size_t>(i)] = static_cast<int>(counts[i]));
    PrepareArea(o);
    return plat::PolyPolygon(o->dc, ToInts(o, p, total), sizes.data(), contours);
}

int32_t Ellipse(HVOODC odc, const hvs::tagGRECT* r) {
    Odc* o = O(odc);
    PrepareArea(o);
    return plat::Ellipse(o->dc, Round(r->left), Round(r->top), Round(r->right), Round(r->bottom));
}

// The corner holds radii, while the platform wants the full width and height of the corner
// ellipse. Doubling before rounding keeps the half units: 2.25 gives 5, where rounding first would
// give 4. The sign is ignored.
int32_t RoundRect(HVOODC odc, const hvs::tagGRECT* r, const hvs::tagGPOINT* corner) {
    Odc* o = O(odc);
    PrepareArea(o);
    return plat::RoundRect(o->dc, Round(r->left), Round(r->top), Round(r->right), Round(r->bottom),
                           Round(std::fabs(2 * corner->x)), Round(std::fabs(2 * corner->y)));
}

// The points a and b only set the directions of the two radial edges from the centre, so they need
// not lie on the ellipse.
int32_t Pie(HVOODC odc, const hvs::tagGRECT* r, const hvs::tagGPOINT* a, const hvs::tagGPOINT* b) {
    Odc* o = O(odc);
    PrepareArea(o);
    return plat::Pie(o->dc, Round(r->left), Round(r->top), Round(r->right), Round(r->bottom), Round(a->x),
                     Round(a->y), Round(b->x), Round(b->y));
}

// A glyph bitmap: its top-left corner at the device pixel of (x, y), the
// fill colour painted where its bits are set (the raster operation given).
int32_t DrawGlyphBitmap(HVOODC odc, double x, double y, int32_t, int32_t, const void* bits,
                        const void* header, uint32_t rop) {
    Odc* o = O(odc);
    if (!bits || !header)
        return 0;
    VyrBitmapGlyphHeader h;
    // Copied out so that the fields can be read whatever the alignment of the caller's header.
    std::memcpy(&h, header, sizeof h);
    // Only one-bit glyphs are taken, and the limits on both sides keep the size computed below
    // small. A glyph with an empty side, such as a blank, succeeds without drawing.
    if (h.biBitCount != 1 || h.biWidth < 0 || h.biHeight < 0 || h.biWidth > 0xFFFF || h.biHeight > 0xFFFF)
        return 0;
    if (h.biWidth == 0 || h.biHeight == 0)
        return 1;
    // DIB rows are padded to four bytes: a width of 32 takes 4 bytes a row, a width of 33 takes 8.
    const size_t bytes = size_t((h.biWidth + 31) / 32) * 4 * size_t(h.biHeight);
    POINT at{Round(x), Round(y)};
    // Must run while the client's mapping is still in place. After the switch to MM_TEXT the
    // logical position would be taken for pixels.
    plat::LPtoDP(o->dc, &at, 1);
    const int saved = plat::SaveDC(o->dc);
    plat::SetMapMode(o->dc, plat::MM_TEXT);
    plat::SetWindowOrgEx(o->dc, 0, 0, nullptr);
    plat::SetViewportOrgEx(o->dc, 0, 0, nullptr);
    plat::HBRUSH brush = plat::CreateSolidBrush(o->attr.fillColour);
    plat::SelectObject(o->dc, brush);
    const int lines = plat::StretchDIBits(
        o->dc, at.x, at.y, h.biWidth, h.biHeight, 0, 0, h.biWidth, h.biHeight, bits, bytes,
        reinterpret_cast<const plat::BITMAPINFO*>(header), VYR_BITMAP_INFO_BYTES, plat::DIB_RGB_COLORS, rop);
    // Brings back the mapping and also takes the temporary brush out of the DC, so it must come
    // before the brush is deleted.
    plat::RestoreDC(o->dc, saved);
    plat::DeleteObject(brush);
    o->brushDirty = true;
    return lines != 0;
}

// Processor text through the platform's text: the record's face, weight and
// italic at the em height, turned by the rotation, each character placed by
// its offset along the baseline. The bars are drawcore's.
int32_t TextOutAny(HVOODC odc, hvs::tagGPOINT at, const double* dx, const double* dy, const char* text,
                   int32_t n, const _IMAFONTINFO* face, double em, double, int32_t rotation,
                   uint32_t colour) {
    Odc* o = O(odc);
    if (!text || !face || n < 0 || !dx || !dy)
        return 0;
    if (n == 0)
        return 1;
    plat::LOGFONT lf{};
    // A negative height asks for the em height rather than the cell height. The minimum of 1
    // avoids 0, which would ask for a default size.
    lf.lfHeight = -std::max(1, Round(em));
    lf.lfEscapement = lf.lfOrientation = rotation;
    const int weight = face->attributes & VYR_WEIGHT_MASK;
    // The stored weight counts in hundreds, so 7 becomes 700; 0 means none was given and falls
    // back to normal.
    lf.lfWeight = weight ? weight * 100 : plat::FW_NORMAL;
    lf.lfItalic = (face->attributes & VYR_ITALIC) ? 1 : 0;
    lf.lfCharSet = plat::DEFAULT_CHARSET;
    // Copies at most one byte less than the field, so the last byte keeps the zero from the
    // initialisation and ends the name.
    std::memcpy(lf.lfFaceName, face->face, std::min(sizeof lf.lfFaceName, sizeof face->face) - 1);
    std::vector<int> advances(static_cast<size_t>(n));
    double along = 0;
    int placed = 0;
    for (int32_t i = 0; i < n; ++i) {
        along += std::hypot(dx[i], dy[i]);
        // Rounds the running total, not each step, so errors do not add up along the line. Three
        // offsets of 2.4 reach 2, 5 and 7 and give advances 2, 3 and 2; rounding each alone would
        // end at 6.
        const int next = Round(along);
        advances[static_cast<size_t>(i)] = next - placed;
        placed = next;
    }
    plat::HFONT font = plat::CreateFontIndirect(&lf);
    if (!font)
        return 0;
    plat::HGDIOBJ old = plat::SelectObject(o->dc, font);
    plat::SetTextColor(o->dc, colour);
    plat::SetBkMode(o->dc, plat::TRANSPARENT);
    plat::SetTextAlign(o->dc, plat::TA_BASELINE);
    const bool ok = plat::ExtTextOut(o->dc, Round(at.x), Round(at.y), 0, nullptr, text,
                                     static_cast<plat::UINT>(n), advances.data());
    // The font must leave the DC before it can be deleted.
    plat::SelectObject(o->dc, old);
    plat::DeleteObject(font);
    return ok;
}

// The clip polygon becomes the DC's clip region, in device coordinates.
int32_t SetClipPolygon(HVOODC odc, const CImaPolygon* polygon) {
    Odc* o = O(odc);
    // No polygon, or one without contours, removes the clip region instead of clipping everything
    // away.
    if (!polygon || polygon->GetNumContours() == 0)
        return plat::SelectClipRgn(o->dc, nullptr) != plat::ERROR;
    std::vector<POINT> points;
    std::vector<int> counts;
    if (!polygon->GetPolyPolygon(points, counts, false))
        return 0;
    // A clip region is held in device units, so the points are converted with the mapping in force
    // now; a later change of mapping does not move the clip.
    if (!points.empty())
        plat::LPtoDP(o->dc, points.data(), static_cast<int>(points.size()));
    plat::HRGN region = plat::CreatePolyPolygonRgn(points.data(), counts.data(),
                                                   static_cast<int>(counts.size()), plat::ALTERNATE);
    if (!region)
        return 0;
    int result = plat::SelectClipRgn(o->dc, region);
    // The DC keeps its own copy of a region selected for clipping, so this one can go at once.
    plat::DeleteObject(region);
    return result != plat::ERROR;
}

// ---- bitmaps and metafiles ------------------------------------------------

// The bytes a packed DIB's header describes (header, colours, bits), or 0.
size_t PackedDibBytes(const plat::BITMAPINFOHEADER* h) {
    // Callers rely on 0 for a null or unusable header. A negative height passes, since it marks a
    // DIB stored top row first.
    if (!h || h->biSize < 40 || h->biWidth <= 0 || h->biHeight == 0 || h->biWidth > (1 << 30) ||
        std::abs(static_cast<long long>(h->biHeight)) > (1 << 30))
        return 0;
    // Widened before taking the absolute value, because the lowest 32-bit height has no positive
    // 32-bit counterpart.
    long long rows = std::abs(static_cast<long long>(h->biHeight));
    return GDib::BitsOffset(*h) + GDib::RowBytes(h->biWidth, h->biBitCount) * static_cast<size_t>(rows);
}

// The source rectangle of a record stretched onto the output rectangle.
int32_t StretchPacked(Odc* o, const hvs::tagGRECT* r, const plat::BITMAPINFOHEADER* h, int32_t srcX,
                      int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint32_t rop) {
    size_t bytes = PackedDibBytes(h);
    if (!bytes)
        return 0;
    size_t offset = GDib::BitsOffset(*h);
    const auto* info = reinterpret_cast<const plat::BITMAPINFO*>(h);
    int x1 = Round(r->left), y1 = Round(r->top), x2 = Round(r->right), y2 = Round(r->bottom);
    // The rectangle comes ordered as output coordinates run on a page, top
    // row first. Under a mapping whose axes run the other way on the device
    // (a window with a negative extent, y up) the image starts from the edge
    // that lands at the device's top and left, so that it stays upright.
    POINT corners[2] = {{x1, y1}, {x2, y2}};
    // With y up, a top of 0 and a bottom of 100 put the bottom higher on the device. The swap
    // makes y1 100 and the height -100, so drawing starts at the upper edge. If the conversion
    // fails, the rectangle is used as it came.
    if (plat::LPtoDP(o->dc, corners, 2)) {
        if (corners[0].x > corners[1].x)
            std::swap(x1, x2);
        if (corners[0].y > corners[1].y)
            std::swap(y1, y2);
    }
    // A shrunk colour image keeps one of the rows and columns it drops; the
    // DC's default mode would AND them together, darkening the picture in
    // bands. Two-colour images keep the default, which holds thin black lines.
    const int mode = h->biBitCount > 1 ? plat::SetStretchBltMode(o->dc, plat::COLORONCOLOR) : 0;
    // The packed record is one block: header and colours up to offset, then the bits, so the two
    // sizes passed add up to bytes.
    int lines = plat::StretchDIBits(o->dc, x1, y1, x2 - x1, y2 - y1, srcX, srcY, srcWidth, srcHeight,
                                    reinterpret_cast<const uint8_t*>(h) + offset, bytes - offset, info,
                                    offset, plat::DIB_RGB_COLORS, rop);
    // The setter returned the previous mode, or 0 when it failed or was not called, and only a
    // real previous mode is put back.
    if (mode)
        plat::SetStretchBltMode(o->dc, mode);
    return lines != 0 ? 1 : 0;
}

int32_t DrawDIB(HVOODC odc, const hvs::tagGRECT* r, const IMADIB* dib) {
    if (!dib || !dib->dib)
        return 0;
    return StretchPacked(O(odc), r, static_cast<const plat::BITMAPINFOHEADER*>(dib->dib), dib->srcX,
                         dib->srcY, dib->srcWidth, dib->srcHeight, dib->rasterOp);
}

int32_t DrawHVBitmap(HVOODC odc, const hvs::tagGRECT* r, IMABITMAP* b) {
    if (!b || !b->bitmap || !b->bitmap->HasImage())
        return 0;
    // The header pointer is used only between lock and unlock. If it is null, StretchPacked fails
    // through the size check and the unlock still runs.
    const plat::BITMAPINFOHEADER* h = b->bitmap->LockImage();
    int32_t result = StretchPacked(O(odc), r, h, b->srcX, b->srcY, b->srcWidth, b->srcHeight, b->rasterOp);
    b->bitmap->UnlockImage();
    return result;
}

// The destination in device pixels, ordered.
bool DeviceRect(Odc* o, const hvs::tagGRECT* dest, const hvs::tagGMAT3* ctm, RECT& out) {
    const auto& m = ctm->m;
    auto map = [&](double x, double y) {
        // Points are row vectors, with the translation in the third index row. A scale of 2 and a
        // translation of (10, 20) take (5, 5) to (20, 30).
        return POINT{Round(x * m[0][0] + y * m[1][0] + m[3][0]), Round(x * m[0][1] + y * m[1][1] + m[3][1])};
    };
    POINT p[2] = {map(dest->left, dest->top), map(dest->right, dest->bottom)};
    plat::LPtoDP(o->dc, p, 2);
    // Sorting the corners makes a mirrored mapping yield a proper rectangle as well. False means
    // it has no area in pixels, which both players treat as a success with nothing to draw.
    out = {std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
           std::max(p[0].y, p[1].y)};
    return out.right > out.left && out.bottom > out.top;
}

// Both metafile kinds play in device pixels, so the DC's own mapping is set
// aside for the play and restored after it.
int32_t PlayEnhMetafile(HVOODC odc, void* metafile, const hvs::tagGRECT* dest, const hvs::tagGMAT3* ctm) {
    Odc* o = O(odc);
    RECT box{};
    if (!DeviceRect(o, dest, ctm, box))
        return 1;
    // The box is already in device pixels at this point. The saved state also undoes whatever DC
    // settings the recording leaves behind.
    int saved = plat::SaveDC(o->dc);
    plat::SetMapMode(o->dc, plat::MM_TEXT);
    plat::SetWindowOrgEx(o->dc, 0, 0, nullptr);
    plat::SetViewportOrgEx(o->dc, 0, 0, nullptr);
    int ok = plat::PlayEnhMetaFile(o->dc, static_cast<plat::HENHMETAFILE>(metafile), &box);
    plat::RestoreDC(o->dc, saved);
    return ok ? 1 : 0;
}

int32_t PlayMetafile(HVOODC odc, void* metafile, const hvs::tagGRECT* dest, const hvs::tagGMAT3* ctm) {
    Odc* o = O(odc);
    RECT box{};
    if (!DeviceRect(o, dest, ctm, box))
        return 1;
    int saved = plat::SaveDC(o->dc);
    // A metafile that sets no window of its own draws in pixels from the
    // destination's corner.
    plat::SetMapMode(o->dc, plat::MM_ANISOTROPIC);
    plat::SetWindowOrgEx(o->dc, 0, 0, nullptr);
    // Window and viewport get equal extents, so one unit is one pixel: in a box at (50, 20), the
    // point (10, 10) lands at (60, 30). A metafile that sets a window extent of its own, say 1000
    // wide, is scaled to fill the viewport instead. That needs the anisotropic mode set first, as
    // fixed modes ignore extents.
    plat::SetWindowExtEx(o->dc, box.right - box.left, box.bottom - box.top, nullptr);
    plat::SetViewportOrgEx(o->dc, box.left, box.top, nullptr);
    plat::SetViewportExtEx(o->dc, box.right - box.left, box.bottom - box.top, nullptr);
    int ok = plat::PlayMetaFile(o->dc, static_cast<plat::HMETAFILE>(metafile));
    plat::RestoreDC(o->dc, saved);
    return ok ? 1 : 0;
}

// Each call draws at once on the DC, so there is nothing to open or close around a primitive.
void BeginPrimitive(HVOODC) {}
void EndPrimitive(HVOODC) {}

// The surface clips to its own extent: the clip box in logical units.
int32_t GetDeviceClipBox(HVOODC odc, RECT* box) {
    RECT r{};
    // An empty clip area is not an error and succeeds with an empty box. A null box just asks
    // whether the query works.
    if (plat::GetClipBox(O(odc)->dc, &r) == plat::ERROR)
        return 0;
    if (box)
        *box = r;
    return 1;
}

// Declared ahead because QueryInfo needs the table and the table holds the address of QueryInfo.
HvoFunctionTable MakeTable();

const plat::StringEntry kStrings[] = {
    {HVPLUGIN_OUTPUT_PROCESSOR.descriptionId, "Native screen and printer output"},
    {HVPLUGIN_OUTPUT_PROCESSOR.shortNameId, "Screen"},
};

// Builds a fresh table for each query and lets the shared handshake fill the host's structures
// from it, with the capabilities and the module handle that was stored on attach.
int32_t QueryInfo(HvPluginInfo* info, HvoFunctionTable* table) {
    const HvoFunctionTable source = MakeTable();
    return HvPluginHandshake(
        info, table, &source, HVPLUGIN_OUTPUT_PROCESSOR,
        {static_cast<uint16_t>(HVO_CAP_NATIVE | HVO_CAP_POLYPOLYGON | HVO_CAP_TEXTMODES), 180}, g_module);
}

// The one place where functions are bound to table entries, so a new function stays unreachable
// until it is assigned here. Entries not assigned keep their value-initialised state.
HvoFunctionTable MakeTable() {
    HvoFunctionTable t{};
    t.OpenInstance = OpenInstance;
    t.CloseInstance = CloseInstance;
    t.QueryInfo = QueryInfo;
    t.CreateWindowODC = CreateWindowODC;
    t.CreateBeginPaintODC = CreateBeginPaintODC;
    t.CreateMetafileODC = CreateMetafileODC;
    t.CreatePrinterODC = CreatePrinterODC;
    t.CreateBitmapODC = CreateBitmapODC;
    t.GetAssociatedDC = GetAssociatedDC;
    t.DeleteODC = DeleteODC;
    t.PushODC = PushODC;
    t.PopODC = PopODC;
    t.GetOutputCaps = GetOutputCaps;
    t.SetMapMode = SetMapMode;
    t.GetMapMode = GetMapMode;
    t.SetWindow = SetWindow;
    t.GetWindow = GetWindow;
    t.SetViewport = SetViewport;
    t.GetViewport = GetViewport;
    t.LogToDev = LogToDev;
    t.DevToLog = DevToLog;
    t.SetLineColor = SetLineColor;
    t.GetLineColor = GetLineColor;
    t.SetLineBkColor = SetLineBkColor;
    t.GetLineBkColor = GetLineBkColor;
    t.SetLineBkMode = SetLineBkMode;
    t.GetLineBkMode = GetLineBkMode;
    t.SetLineStyle = SetLineStyle;
    t.GetLineStyle = GetLineStyle;
    t.SetLineWidth = SetLineWidth;
    t.GetLineWidth = GetLineWidth;
    t.SetFillColor = SetFillColor;
    t.GetFillColor = GetFillColor;
    t.SetFillBkColor = SetFillBkColor;
    t.GetFillBkColor = GetFillBkColor;
    t.SetFillBkMode = SetFillBkMode;
    t.GetFillBkMode = GetFillBkMode;
    t.SetFillStyle = SetFillStyle;
    t.GetFillStyle = GetFillStyle;
    t.SetFillBitmap = SetFillBitmap;
    t.GetFillBitmap = GetFillBitmap;
    t.SetFillPatternOrg = SetFillPatternOrg;
    t.GetFillPatternOrg = GetFillPatternOrg;
    t.Polyline = Polyline;
    t.Polygon = Polygon;
    t.PolyPolygon = PolyPolygon;
    t.Ellipse = Ellipse;
    t.RoundRect = RoundRect;
    t.DrawGlyphBitmap = DrawGlyphBitmap;
    t.TextOutPositioned = TextOutAny;
    // Both text entries share one function, since it takes an offset for each character in either
    // case.
    t.TextOut = TextOutAny;
    t.Pie = Pie;
    t.DrawDIB = DrawDIB;
    t.DrawHVBitmap = DrawHVBitmap;
    t.PlayEnhMetafile = PlayEnhMetafile;
    t.PlayMetafile = PlayMetafile;
    t.CreateODC = CreateODC;
    t.CreateEnhMetafileODC = CreateEnhMetafileODC;
    t.PolyPolyline = PolyPolyline;
    t.SetClipPolygon = SetClipPolygon;
    t.BeginPrimitive = BeginPrimitive;
    t.EndPrimitive = EndPrimitive;
    t.GetDeviceClipBox = GetDeviceClipBox;
    return t;
}

} // namespace

// C linkage and default visibility keep the exported name plain, so a host can look it up in the
// loaded module.
extern "C" __attribute__((visibility("default"))) int32_t HVO_INFO(HvPluginInfo* info,
                                                                   HvoFunctionTable* table) {
    return QueryInfo(info, table);
}

HV_MODULE_ATTACH(module) {
    // Stored before any query can come in, because QueryInfo passes this handle on.
    g_module = module;
    plat::RegisterStringTable(module, kStrings, std::size(kStrings));
    return true;
}

HV_MODULE_DETACH(module) {
    // Uses the same handle the strings were registered under, so the table does not stay
    // registered after its module is gone.
    plat::UnregisterStringTable(module);
}
