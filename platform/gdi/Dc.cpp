// Device contexts: creation, device capabilities, saved states, selection
// and attributes.
#include "Dc.h"
#include "MetafileInternal.h"

#include <platform/base/LastError.h>
#include <platform/gdi/Gdi.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat::gdi {

// The sign of d is folded into n first, so the division below works on magnitudes and can round by
// adding half the divisor. For n = -7 and d = 2, m is 7, q is (14 + 2) / 4 = 4, and the sign is
// put back to give -4.
int64_t DivRound(Int128 n, int64_t d) {
    if (d < 0) {
        n = -n;
        d = -d;
    }
    Int128 m = n < 0 ? -n : n;
    Int128 q = (2 * m + d) / (2 * Int128(d));
    if (n < 0)
        q = -q;
    // The result stays within half the 64-bit range, so Xform::X and Xform::Y can still add a
    // viewport origin and a device origin to it without overflow.
    const Int128 limit = INT64_MAX / 2;
    return int64_t(std::clamp(q, -limit, limit));
}

// Takes a snapshot of the mapping: a later change to the DC's origins or extents does not reach an
// Xform already made.
Xform MakeXform(const DcObject& dc) {
    const DcState& s = dc.state;
    Xform x;
    x.wox = s.windowOrg.x;
    x.woy = s.windowOrg.y;
    x.wex = s.windowExt.cx;
    x.wey = s.windowExt.cy;
    x.vox = s.viewportOrg.x;
    x.voy = s.viewportOrg.y;
    x.vex = s.viewportExt.cx;
    x.vey = s.viewportExt.cy;
    x.ox = dc.origin.x;
    x.oy = dc.origin.y;
    // Equal extents cancel out, so 100 to 100 counts as identity just as 1 to 1 does. The device
    // origin is left out of the test because Xform::X and Xform::Y add it in both cases.
    x.identity = x.wox == 0 && x.woy == 0 && x.vox == 0 && x.voy == 0 && x.wex == x.vex && x.wey == x.vey;
    return x;
}

// Intersects the surface bounds with the visible region and the DC's own clip. When both regions
// are absent or plain rectangles this is min/max work on boxes; otherwise a combined region is
// built and cached in the DC.
void BuildTarget(const DcObject& dc, Target& t) {
    Surface* s = dc.DrawSurface();
    t.surface = s;
    if (!s) {
        // Without a surface the box is empty. OpenContext tells this case from an empty clip by
        // the null surface pointer.
        t.box = RECT{0, 0, 0, 0};
        t.rectangular = true;
        return;
    }
    RECT bounds{0, 0, s->Width(), s->Height()};
    bool simpleClip = !dc.state.clip || dc.state.clip->Type() == SIMPLEREGION;
    bool simpleVisible = !dc.visible || dc.visible->Type() == SIMPLEREGION;
    // Empty regions are kept off the quick path, so the region arithmetic below handles them and
    // yields an empty box.
    if (simpleClip && simpleVisible && !(dc.state.clip && dc.state.clip->Empty()) &&
        !(dc.visible && dc.visible->Empty())) {
        RECT box = bounds;
        auto cut = [&](RECT r) {
            box.left = std::max(box.left, r.left);
            box.top = std::max(box.top, r.top);
            box.right = std::min(box.right, r.right);
            box.bottom = std::min(box.bottom, r.bottom);
        };
        // The visible region is already in surface coordinates, so it is cut in unshifted, while
        // the DC's clip is relative to the device origin and has to be moved first.
        if (dc.visible)
            cut(dc.visible->Box());
        if (dc.state.clip) {
            RECT c = dc.state.clip->Box();
            // The sums are made in 64 bits and clamped, so a clip edge near the 32-bit limit does
            // not wrap round to the other side. A left edge of 10 with an origin of 5 becomes 15.
            cut(RECT{ClampToInt32(int64_t(c.left) + dc.origin.x), ClampToInt32(int64_t(c.top) + dc.origin.y),
                     ClampToInt32(int64_t(c.right) + dc.origin.x),
                     ClampToInt32(int64_t(c.bottom) + dc.origin.y)});
        }
        // Rectangles that do not meet leave the box inverted, for example left 50 and right 20. It
        // becomes the zero box so that users of the target see a plain empty range.
        if (box.left >= box.right || box.top >= box.bottom)
            box = RECT{0, 0, 0, 0};
        t.box = box;
        t.rectangular = true;
        // The box says everything here, and a region left in the target from an earlier build must
        // not go on clipping.
        t.clip.reset();
        return;
    }
    // A complex clip takes region arithmetic: it is built once and kept
    // while the surface, the origin and both regions stay the same.
    DcObject::SurfaceClip& kept = dc.surfaceClip;
    // This list is the cache key: whatever the combined region depends on has to be compared here,
    // or drawing would go on with an outdated clip. The stamps stand for the contents of the two
    // regions, and the size is checked as well as the surface pointer.
    if (!kept.region || kept.surface != s || kept.width != s->Width() || kept.height != s->Height() ||
        kept.origin.x != dc.origin.x || kept.origin.y != dc.origin.y ||
        kept.clipStamp != dc.state.clip.Stamp() || kept.visibleStamp != dc.visible.Stamp()) {
        Region r = Region::FromRect(0, 0, s->Width(), s->Height());
        if (dc.visible)
            r = Region::Combine(r, *dc.visible, RGN_AND);
        if (dc.state.clip) {
            // Offset changes the region in place, so it works on a copy. Shifting the DC's own
            // clip would move it again at every rebuild.
            Region c = *dc.state.clip;
            c.Offset(dc.origin.x, dc.origin.y);
            r = Region::Combine(r, c, RGN_AND);
        }
        // The box and type are read before r is moved into the cache entry below. Two complex
        // regions may meet in a single rectangle or in nothing, and rectangular is then true
        // although the inputs were complex.
        const RECT box = r.Box();
        const bool rectangular = r.Type() != COMPLEXREGION;
        kept = DcObject::SurfaceClip{s,
                                     s->Width(),
                                     s->Height(),
                                     dc.origin,
                                     dc.state.clip.Stamp(),
                                     dc.visible.Stamp(),
                                     std::make_shared<const Region>(std::move(r)),
                                     box,
                                     rectangular};
    }
    t.box = kept.box;
    t.rectangular = kept.rectangular;
    t.clip = kept.region;
}

// Fills the context in order: the DC, its target, then the mapping. ctx.dc shares ownership, so
// the DC object outlives the drawing call. After a false return the context may be partly filled
// and must not be drawn with.
bool OpenContext(void* hdc, Context& ctx) {
    ctx.dc = LookupDc(hdc);
    if (!ctx.dc || ctx.dc->type == DcType::Info)
        return false;
    BuildTarget(*ctx.dc, ctx.target);
    if (!ctx.target.surface)
        return false;
    ctx.xf = MakeXform(*ctx.dc);
    return true;
}

// The top byte selects the meaning. With 1 there, the low 16 bits are an index into the selected
// palette, or into the default one if none is selected: 0x01000003 gives entry 3.
COLORREF Context::Resolve(COLORREF color) const {
    uint32_t flag = color >> 24;
    if (flag == 1) {
        const auto& pal = dc->state.palette ? dc->state.palette->entries : DefaultPalette()->entries;
        size_t i = color & 0xFFFF;
        // An index past the end falls back to entry 0 instead of reading outside the palette.
        if (i >= pal.size())
            i = 0;
        return RGB(pal[i].peRed, pal[i].peGreen, pal[i].peBlue);
    }
    // Other flag bytes are dropped and the low 24 bits are taken as the colour, so 0x02FF8040
    // becomes 0x00FF8040.
    return color & 0x00FFFFFF;
}

uint32_t Context::Encode(COLORREF color) const {
    return target.surface->Encode(Resolve(color));
}

Ink Context::Solid(COLORREF color) const {
    Ink ink;
    ink.value = Encode(color);
    return ink;
}

namespace {

// Tells whether a pixel of the 8 by 8 hatch cell belongs to a line; x and y must be 0 to 7.
// HS_BDIAGONAL, for instance, sets (7, 0), (6, 1) and so on to (0, 7). Styles without a case of
// their own get the diagonal cross.
bool HatchBit(int hatch, int x, int y) {
    switch (hatch) {
    case HS_HORIZONTAL:
        return y == 7;
    case HS_VERTICAL:
        return x == 7;
    case HS_FDIAGONAL:
        return x == y;
    case HS_BDIAGONAL:
        return x + y == 7;
    case HS_CROSS:
        return x == 7 || y == 7;
    default:
        return x == y || x + y == 7;
    }
}

} // namespace

// Turns a brush into surface pixel values once, so that filling needs no colour conversion per
// pixel. The result depends on the DC's colours, background mode and origins, and on the surface
// format, so it has to be made again when one of these changes.
Ink Context::BrushInk(const BrushObject* brush) const {
    Ink ink;
    if (!brush || brush->style == BS_NULL) {
        ink.none = true;
        return ink;
    }
    const DcState& s = dc->state;
    if (brush->style == BS_SOLID) {
        // A brush with dcBrush set has no fixed colour; it takes whatever SetDCBrushColor last
        // stored in this DC.
        ink.value = Encode(brush->dcBrush ? s.dcBrushColor : brush->color);
        return ink;
    }
    ink.solid = false;
    // The pattern is anchored at the brush origin plus the device origin, so it moves with the
    // DC's place in the surface.
    ink.orgX = int64_t(s.brushOrg.x) + dc->origin.x;
    ink.orgY = int64_t(s.brushOrg.y) + dc->origin.y;
    if (brush->style == BS_HATCHED) {
        ink.w = ink.h = 8;
        ink.cells.resize(64);
        uint32_t fore = Encode(brush->color), back = Encode(s.bkColor);
        bool opaque = s.bkMode == OPAQUE;
        // The paint mask exists just for transparent backgrounds. There the cells off the hatch
        // lines still hold the background value, but their mask entry is false.
        if (!opaque)
            ink.paint.resize(64);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                bool on = HatchBit(brush->hatch, x, y);
                ink.cells[size_t(y * 8 + x)] = on ? fore : back;
                if (!opaque)
                    ink.paint[size_t(y * 8 + x)] = on;
            }
        return ink;
    }
    // Every style not handled above ends here and is expected to carry a pattern surface; the
    // pointer is used without a test.
    const Surface& p = *brush->pattern;
    ink.w = p.Width();
    ink.h = p.Height();
    ink.cells.resize(size_t(ink.w) * size_t(ink.h));
    // A monochrome pattern has no colours of its own: 0 bits take the DC's text colour and set
    // bits its background colour.
    uint32_t zero = Encode(s.textColor), one = Encode(s.bkColor);
    for (int y = 0; y < ink.h; ++y)
        for (int x = 0; x < ink.w; ++x) {
            uint32_t v = p.Get(x, y);
            uint32_t out;
            if (brush->monoPattern)
                out = v ? one : zero;
            else if (p.SameFormat(*target.surface))
                out = v;
            else
                out = target.surface->Encode(p.Decode(v));
            ink.cells[size_t(y * ink.w + x)] = out;
        }
    return ink;
}

// Reduces the selected pen to what the line code draws, with its width in device pixels. Dash
// styles survive for pens one pixel wide; wider ones come out solid.
PenInfo EffectivePen(const Context& ctx) {
    PenInfo info;
    const PenObject* pen = ctx.dc->state.pen.get();
    if (!pen || pen->Style() == PS_NULL) {
        info.none = true;
        return info;
    }
    info.color = pen->dcPen ? ctx.dc->state.dcPenColor : pen->color;
    info.style = pen->Style();
    bool geometric = pen->extended && (pen->style & PS_TYPE_MASK) == UINT(PS_GEOMETRIC);
    // An extended pen that is not geometric ignores its stored width and the mapping: it is one
    // pixel wide and keeps its style.
    if (pen->extended && !geometric) {
        info.width = 1;
        return info;
    }
    // A width of 0, or one the mapping shrinks to nothing, still draws one pixel. A width of 3
    // with a window extent of 100 and a viewport extent of 200 becomes 6.
    info.width = std::max<int64_t>(1, ctx.xf.Width(pen->width));
    // This is noted before the style may be replaced by PS_SOLID below, since the inside-frame
    // property must outlast that change.
    info.insideFrame = pen->Style() == PS_INSIDEFRAME;
    if (info.width > 1 || geometric) {
        info.cosmetic = info.width <= 1;
        // Caps and joins are read from extended pens; a plain wide pen keeps the round defaults of
        // PenInfo.
        if (!pen->extended) {
            info.style = PS_SOLID;
        } else {
            info.endCap = int(pen->style) & PS_ENDCAP_MASK;
            info.join = int(pen->style) & PS_JOIN_MASK;
        }
    }
    if (info.width > 1)
        info.style = PS_SOLID;
    return info;
}

// Gives the run lengths for a pen style. Solid and unknown styles leave the list empty, which
// stands for no dashing. The object is needed just for PS_USERSTYLE and may be null.
Dashes PenDashes(const PenInfo& pen, const PenObject* object) {
    Dashes d;
    switch (pen.style) {
    case PS_DASH:
        d.runs = {18, 6};
        break;
    case PS_DOT:
        d.runs = {3, 3};
        break;
    case PS_DASHDOT:
        d.runs = {9, 6, 3, 6};
        break;
    case PS_DASHDOTDOT:
        d.runs = {9, 3, 3, 3, 3, 3};
        break;
    case PS_ALTERNATE:
        d.runs = {1, 1};
        break;
    case PS_USERSTYLE:
        if (object)
            for (DWORD v : object->userStyle)
                d.runs.push_back(int(v));
        // Runs work in pairs, so an odd list repeats its last length: 5, 2, 4 becomes 5, 2, 4, 4.
        if (d.runs.size() % 2)
            d.runs.push_back(d.runs.back());
        break;
    default:
        break;
    }
    int64_t total = 0;
    for (int r : d.runs)
        total += r;
    // A list whose lengths add up to nothing is dropped, because the loop below looks for a run
    // that is not zero and would not end.
    if (total <= 0)
        d.runs.clear();
    if (!d.runs.empty()) {
        d.left = d.runs[0];
        d.Step(0);
        // Leading zero-length runs are stepped over, so the first pixel starts inside a real run.
        // A user style of 0, 4 begins in the run of 4.
        while (d.left == 0)
            d.Step(1);
    }
    return d;
}

Ink Context::PenInk() const {
    PenInfo pen = EffectivePen(*this);
    if (pen.none) {
        Ink ink;
        ink.none = true;
        return ink;
    }
    return Solid(pen.color);
}

// The screen.

namespace {

struct ScreenState {
    ScreenConfig config;
    std::vector<RGBQUAD> systemPalette;
};

// The state is made on first use and never freed, so it remains valid while other static objects
// are destroyed at exit. Only its creation is guarded against concurrent calls; later reads and
// writes take no lock.
ScreenState& Screen() {
    static ScreenState* s = [] {
        auto* st = new ScreenState;
        st->systemPalette = Colors256();
        return st;
    }();
    return *s;
}

} // namespace

// Builds the description from the current configuration. DCs store the result by value, so those
// that exist keep their old size and depth after SetScreenConfig.
DeviceInfo ScreenDevice() {
    const ScreenConfig& c = Screen().config;
    DeviceInfo d;
    d.technology = DT_RASDISPLAY;
    d.width = c.width;
    d.height = c.height;
    d.bpp = c.bitsPerPixel;
    d.dpiX = d.dpiY = c.dpi;
    d.paletteDevice = c.bitsPerPixel == 8;
    return d;
}

// Returns the live palette, not a copy. Changes made through it reach the shared screen surface
// when CreateDC next runs on an 8-bit screen.
std::vector<RGBQUAD>& SystemPalette() {
    return Screen().systemPalette;
}

// Makes a surface at the screen's depth and may return null. An 8-bit surface receives the system
// palette as it is now; later palette changes do not reach it from here.
std::shared_ptr<Surface> CreateScreenSurface(int width, int height) {
    int bpp = Screen().config.bitsPerPixel;
    auto s = Surface::Create(width, height, bpp);
    if (s && bpp == 8)
        s->SetColors(SystemPalette());
    if (s && bpp == 1)
        s->monochrome = true;
    return s;
}

namespace {

// Starts a DC with the stock objects selected. Just memory DCs get a bitmap in their state; screen
// and surface DCs receive their pixels through target, which the caller sets.
std::shared_ptr<DcObject> NewDc(DcType type, const DeviceInfo& device) {
    auto dc = std::make_shared<DcObject>();
    dc->type = type;
    dc->device = device;
    DcState st;
    st.pen = std::static_pointer_cast<PenObject>(StockObject(BLACK_PEN));
    st.brush = std::static_pointer_cast<BrushObject>(StockObject(WHITE_BRUSH));
    st.font = std::static_pointer_cast<FontObject>(StockObject(SYSTEM_FONT));
    st.palette = DefaultPalette();
    if (type == DcType::Memory)
        st.bitmap = StockBitmap();
    SelectState(*dc, std::move(st));
    return dc;
}

std::shared_ptr<BitmapObject> WrapSurface(std::shared_ptr<Surface> s) {
    auto bm = std::make_shared<BitmapObject>();
    bm->surface = std::move(s);
    return bm;
}

} // namespace

std::shared_ptr<DcObject> CreatePrinterDc(const std::string& name, bool info);

} // namespace plat::gdi

namespace plat {

using namespace gdi;

// Bad values are corrected, not refused: an unlisted depth such as 15 becomes 32, and sizes are
// held to 1 to 32768. A dpi of at least 1 also keeps the divisions in GetDeviceCaps away from
// zero.
void SetScreenConfig(const ScreenConfig& config) {
    ScreenConfig c = config;
    if (c.bitsPerPixel != 1 && c.bitsPerPixel != 4 && c.bitsPerPixel != 8 && c.bitsPerPixel != 16 &&
        c.bitsPerPixel != 24 && c.bitsPerPixel != 32)
        c.bitsPerPixel = 32;
    c.width = std::clamp(c.width, 1, 1 << 15);
    c.height = std::clamp(c.height, 1, 1 << 15);
    c.dpi = std::clamp(c.dpi, 1, 10000);
    Screen().config = c;
    // Changes made through SystemPalette are lost here, even when the new configuration equals the
    // old one.
    Screen().systemPalette = Colors256();
}

ScreenConfig GetScreenConfig() {
    return Screen().config;
}

// Copies the device description of the source, or of the screen for a null handle. Colours,
// selected objects and the bitmap are not taken over; the new DC starts from the defaults of
// NewDc.
HDC CreateCompatibleDC(HDC hdc) {
    DeviceInfo device = ScreenDevice();
    if (hdc) {
        auto src = LookupDc(hdc);
        if (!src)
            return nullptr;
        device = src->device;
    }
    return NewHandle<HDC>(NewDc(DcType::Memory, device));
}

HDC CreateDC(const char* driver, const char* device, const char* port, const void* devmode) {
    (void)port;
    (void)devmode;
    // The display is meant when both names are null, or when either names it. A driver name other
    // than DISPLAY with a null device is not the display and fails further down.
    bool display = (!device && !driver) ||
                   (driver && (std::strcmp(driver, "DISPLAY") == 0 || std::strcmp(driver, "display") == 0)) ||
                   (device && std::strcmp(device, "DISPLAY") == 0);
    if (display) {
        auto dc = NewDc(DcType::Screen, ScreenDevice());
        // Screen DCs share this one bitmap, so what one draws the others see. It is replaced when
        // the size or depth has changed; DCs made earlier hold on to the old bitmap through their
        // own target.
        static std::shared_ptr<BitmapObject> screen;
        DeviceInfo d = dc->device;
        if (!screen || screen->surface->Width() != d.width || screen->surface->Height() != d.height ||
            screen->surface->Bpp() != d.bpp) {
            std::shared_ptr<Surface> surface = CreateScreenSurface(d.width, d.height);
            if (!surface) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            screen = WrapSurface(std::move(surface));
        }
        // Done on every call, not just for a new surface, because the system palette may have
        // changed since the bitmap was made.
        if (d.paletteDevice)
            screen->surface->SetColors(SystemPalette());
        dc->target = screen;
        return NewHandle<HDC>(dc);
    }
    if (!device)
        return nullptr;
    auto dc = CreatePrinterDc(device, false);
    return dc ? NewHandle<HDC>(dc) : nullptr;
}

// Builds a full DC and then takes its pixels away. Device capabilities and attributes still work,
// while OpenContext refuses the Info type, so nothing can be drawn.
HDC CreateIC(const char* driver, const char* device, const char* port, const void* devmode) {
    HDC hdc = CreateDC(driver, device, port, devmode);
    if (auto dc = LookupDc(hdc)) {
        dc->type = DcType::Info;
        dc->target.reset();
    }
    return hdc;
}

BOOL DeleteDC(HDC hdc) {
    gdi::meta::DcDeleted(hdc);
    auto dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    ReleaseState(*dc);
    // selectedIn is a plain pointer and would dangle once this DC is gone. It is cleared just when
    // it names this DC, since a shared bitmap may be recorded under another one.
    if (dc->target && dc->target->selectedIn == dc.get())
        dc->target->selectedIn = nullptr;
    dc->target.reset();
    UnregisterObject(hdc);
    return TRUE;
}

// Draws into an existing bitmap with an offset and an optional visible region. The region handle
// is resolved before the DC is made, so a bad one fails without touching the bitmap.
HDC CreateSurfaceDC(HBITMAP target, POINT origin, HRGN visible) {
    auto bm = LookupBitmap(target);
    // Surface DCs may share their bitmap (a window's DCs all draw into its
    // backing surface); a bitmap in a memory DC stays that DC's own.
    if (!bm || bm->stock || (bm->selectedIn && bm->selectedIn->type != DcType::Surface))
        return nullptr;
    std::shared_ptr<RegionObject> rgn;
    if (visible) {
        rgn = LookupRegion(visible);
        if (!rgn)
            return nullptr;
    }
    auto dc = NewDc(DcType::Surface, ScreenDevice());
    dc->target = bm;
    // The first surface DC on a bitmap is the one recorded; later ones share the target without
    // taking its place. The entry also makes SelectObject refuse the bitmap for a memory DC.
    if (!bm->selectedIn)
        bm->selectedIn = dc.get();
    dc->origin = origin;
    if (rgn)
        dc->visible = rgn->region;
    return NewHandle<HDC>(dc);
}

// Storing the value is enough: BuildTarget compares the origin with the cached one and rebuilds
// the clip when it differs.
BOOL SetSurfaceDCOrigin(HDC hdc, POINT origin) {
    auto dc = LookupDc(hdc);
    if (!dc || dc->type != DcType::Surface)
        return FALSE;
    dc->origin = origin;
    return TRUE;
}

// A null handle removes the restriction, so the whole surface is visible again. An invalid handle
// fails and leaves the former region in place.
BOOL SetSurfaceDCVisibleRegion(HDC hdc, HRGN visible) {
    auto dc = LookupDc(hdc);
    if (!dc || dc->type != DcType::Surface)
        return FALSE;
    if (!visible) {
        dc->visible.reset();
        return TRUE;
    }
    auto rgn = LookupRegion(visible);
    if (!rgn)
        return FALSE;
    dc->visible = rgn->region;
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
    auto dc = LookupDc(hdc);
    if (!dc)
        return 0;
    const DeviceInfo& d = dc->device;
    bool printer = d.technology != DT_RASDISPLAY;
    switch (index) {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return d.technology;
    case HORZSIZE:
        // Pixels become millimetres through the dpi: 1920 pixels at 96 dpi give 1920 * 25.4 / 96 =
        // 508.
        return int(std::lround(d.width * 25.4 / d.dpiX));
    case VERTSIZE:
        return int(std::lround(d.height * 25.4 / d.dpiY));
    case HORZRES:
        return d.width;
    case VERTRES:
        return d.height;
    case BITSPIXEL:
        return d.bpp;
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
        return -1;
    case NUMFONTS:
        return 0;
    case NUMCOLORS:
        // Above 8 bits the count is reported as -1. A palette device reports its 20 reserved
        // colours, and other depths their full range, such as 16 for 4 bits.
        if (d.bpp > 8)
            return -1;
        return d.paletteDevice ? 20 : (1 << d.bpp);
    case CURVECAPS:
        return 0xFF;
    case LINECAPS:
        return 0xFE;
    case POLYGONALCAPS:
        return 0xFF;
    case TEXTCAPS:
        return 0x7E99;
    case CLIPCAPS:
        return 1;
    case RASTERCAPS: {
        int caps = RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
                   RC_FLOODFILL;
        if (d.paletteDevice)
            caps |= RC_PALETTE;
        return caps;
    }
    case ASPECTX:
    case ASPECTY:
        return 36;
    case ASPECTXY:
        // The diagonal of the 36 by 36 aspect above: 36 times the square root of 2 is about 50.9.
        return 51;
    case LOGPIXELSX:
        return d.dpiX;
    case LOGPIXELSY:
        return d.dpiY;
    case SIZEPALETTE:
        return d.paletteDevice ? 256 : 0;
    case NUMRESERVED:
        return d.paletteDevice ? 20 : 0;
    case COLORRES:
        return d.paletteDevice ? 18 : (d.bpp > 8 ? 24 : 0);
    case PHYSICALWIDTH:
        return printer ? d.physicalWidth : 0;
    case PHYSICALHEIGHT:
        return printer ? d.physicalHeight : 0;
    case PHYSICALOFFSETX:
        return printer ? d.offsetX : 0;
    case PHYSICALOFFSETY:
        return printer ? d.offsetY : 0;
    case SCALINGFACTORX:
    case SCALINGFACTORY:
        return 0;
    case VREFRESH:
        return printer ? 0 : 60;
    case DESKTOPHORZRES:
        return printer ? 0 : d.width;
    case DESKTOPVERTRES:
        return printer ? 0 : d.height;
    default:
        return 0;
    }
}

// Pushes a copy of the state and returns the new depth, which is also the 1-based level that
// RestoreDC accepts. Zero is therefore free to mean failure.
int SaveDC(HDC hdc) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SaveDC, {});
    auto dc = LookupDc(hdc);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->state);
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::RestoreDC, {saved});
    auto dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    int count = int(dc->saved.size());
    // Negative values count back from the newest level. With three saved, -1 gives 3 and -3 gives
    // 1; 0 stays 0 and is refused by the range check.
    int level = saved < 0 ? count + saved + 1 : saved;
    if (level < 1 || level > count)
        return FALSE;
    // A copy is taken so that the refusal below leaves the stack as it was, and so that the state
    // survives the resize.
    DcState state = dc->saved[size_t(level - 1)];
    // A saved bitmap now selected elsewhere cannot come back.
    if (state.bitmap && state.bitmap != dc->state.bitmap && state.bitmap->selectedIn &&
        state.bitmap->selectedIn != dc.get())
        return FALSE;
    // The restored level goes as well as those above it: restoring level 2 of 3 leaves one saved
    // state.
    dc->saved.resize(size_t(level - 1));
    SelectState(*dc, std::move(state));
    return TRUE;
}

// Puts the object in the slot of its kind and returns the handle of the one it replaces, which
// callers use to put it back. Regions are the exception and return a region type.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->Select(object);
    auto dc = LookupDc(hdc);
    auto o = LookupObject(object);
    if (!dc || !o)
        return nullptr;
    DcState& s = dc->state;
    switch (o->kind) {
    case Kind::Pen: {
        auto old = s.pen;
        Reselect(s.pen, std::static_pointer_cast<PenObject>(o));
        return HandleOf<HGDIOBJ>(old);
    }
    case Kind::Brush: {
        auto old = s.brush;
        Reselect(s.brush, std::static_pointer_cast<BrushObject>(o));
        return HandleOf<HGDIOBJ>(old);
    }
    case Kind::Font: {
        auto old = s.font;
        Reselect(s.font, std::static_pointer_cast<FontObject>(o));
        return HandleOf<HGDIOBJ>(old);
    }
    case Kind::Bitmap: {
        auto bm = std::static_pointer_cast<BitmapObject>(o);
        if (dc->type != DcType::Memory)
            return nullptr;
        // A bitmap belongs to one DC at a time; selecting it again into the same DC is allowed.
        if (bm->selectedIn && bm->selectedIn != dc.get())
            return nullptr;
        auto old = s.bitmap;
        // The old bitmap is released first, so that another DC can take it. Reselecting the same
        // bitmap skips this step.
        if (old && old != bm && old->selectedIn == dc.get())
            old->selectedIn = nullptr;
        Reselect(s.bitmap, bm);
        // The stock bitmap is the starting bitmap of every memory DC, so it gets no owner;
        // recording one would block it for the others.
        if (!bm->stock)
            bm->selectedIn = dc.get();
        return HandleOf<HGDIOBJ>(old);
    }
    case Kind::Region: {
        int type = SelectClipRgn(hdc, static_cast<HRGN>(object));
        return reinterpret_cast<HGDIOBJ>(intptr_t(type));
    }
    default:
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    auto dc = LookupDc(hdc);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN:
        return HandleOf<HGDIOBJ>(dc->state.pen);
    case OBJ_BRUSH:
        return HandleOf<HGDIOBJ>(dc->state.brush);
    case OBJ_FONT:
        return HandleOf<HGDIOBJ>(dc->state.font);
    case OBJ_PAL:
        return HandleOf<HGDIOBJ>(dc->state.palette);
    case OBJ_BITMAP:
        // Screen and surface DCs answer with their target, memory DCs with the bitmap in their
        // state.
        return HandleOf<HGDIOBJ>(dc->target ? dc->target : dc->state.bitmap);
    default:
        return nullptr;
    }
}

namespace {

// Runs the callable on the DC's state and returns its result, or the failure value for a bad
// handle. Getters use it too, with a callable that just reads. The type of failure fixes the
// return type.
template <class T, class F> T SetField(HDC hdc, T failure, F&& swap) {
    auto dc = LookupDc(hdc);
    if (!dc)
        return failure;
    return swap(dc->state);
}

// Both arguments must have the same type, as T is deduced from each of them.
template <class T> T Exchange(T& field, T value) {
    T old = field;
    field = value;
    return old;
}

} // namespace

// The call goes to the metafile recorder, if the handle has one, and then to the DC state. The
// attribute setters that record follow this same order.
COLORREF SetBkColor(HDC hdc, COLORREF color) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SetBkColor, {color});
    return SetField(hdc, CLR_INVALID, [&](DcState& s) { return Exchange(s.bkColor, color); });
}
COLORREF GetBkColor(HDC hdc) {
    return SetField(hdc, CLR_INVALID, [](DcState& s) { return s.bkColor; });
}
int SetBkMode(HDC hdc, int mode) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SetBkMode, {mode});
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return SetField(hdc, 0, [&](DcState& s) { return Exchange(s.bkMode, mode); });
}
int GetBkMode(HDC hdc) {
    return SetField(hdc, 0, [](DcState& s) { return s.bkMode; });
}
COLORREF SetTextColor(HDC hdc, COLORREF color) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SetTextColor, {color});
    return SetField(hdc, CLR_INVALID, [&](DcState& s) { return Exchange(s.textColor, color); });
}
COLORREF GetTextColor(HDC hdc) {
    return SetField(hdc, CLR_INVALID, [](DcState& s) { return s.textColor; });
}
UINT SetTextAlign(HDC hdc, UINT align) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SetTextAlign, {align});
    // GDI_ERROR marks failure here because 0 is a valid alignment, left and top.
    return SetField(hdc, GDI_ERROR, [&](DcState& s) { return Exchange(s.textAlign, align); });
}
UINT GetTextAlign(HDC hdc) {
    return SetField(hdc, GDI_ERROR, [](DcState& s) { return s.textAlign; });
}
int SetROP2(HDC hdc, int rop2) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SetROP2, {rop2});
    // The raster operations run without gaps from 1 to 16, so a range check is enough and 0 is
    // left to mean failure.
    if (rop2 < R2_BLACK || rop2 > R2_WHITE)
        return 0;
    return SetField(hdc, 0, [&](DcState& s) { return Exchange(s.rop2, rop2); });
}
int GetROP2(HDC hdc) {
    return SetField(hdc, 0, [](DcState& s) { return s.rop2; });
}
int SetPolyFillMode(HDC hdc, int mode) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SetPolyFillMode, {mode});
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    return SetField(hdc, 0, [&](DcState& s) { return Exchange(s.polyFillMode, mode); });
}
int GetPolyFillMode(HDC hdc) {
    return SetField(hdc, 0, [](DcState& s) { return s.polyFillMode; });
}
int SetStretchBltMode(HDC hdc, int mode) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SetStretchBltMode, {mode});
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return SetField(hdc, 0, [&](DcState& s) { return Exchange(s.stretchMode, mode); });
}
int GetStretchBltMode(HDC hdc) {
    return SetField(hdc, 0, [](DcState& s) { return s.stretchMode; });
}
int SetArcDirection(HDC hdc, int direction) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SetArcDirection, {direction});
    if (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE)
        return 0;
    return SetField(hdc, 0, [&](DcState& s) { return Exchange(s.arcDirection, direction); });
}
int GetArcDirection(HDC hdc) {
    return SetField(hdc, 0, [](DcState& s) { return s.arcDirection; });
}
// Takes effect for brushes with dcBrush set, the next time BrushInk makes an ink; other brushes
// keep their own colour.
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
    return SetField(hdc, CLR_INVALID, [&](DcState& s) { return Exchange(s.dcBrushColor, color); });
}
COLORREF GetDCBrushColor(HDC hdc) {
    return SetField(hdc, CLR_INVALID, [](DcState& s) { return s.dcBrushColor; });
}
// The counterpart for pens: EffectivePen reads this colour when the selected pen has dcPen set.
COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
    return SetField(hdc, CLR_INVALID, [&](DcState& s) { return Exchange(s.dcPenColor, color); });
}
COLORREF GetDCPenColor(HDC hdc) {
    return SetField(hdc, CLR_INVALID, [](DcState& s) { return s.dcPenColor; });
}

namespace {

// One body serves the brush origin, the position and both mapping origins; the member pointer
// picks the field. The old value is written out before it is replaced, and old may be null.
BOOL SetPoint(HDC hdc, POINT DcState::*field, int x, int y, POINT* old) {
    auto dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    if (old)
        *old = dc->state.*field;
    dc->state.*field = POINT{x, y};
    return TRUE;
}

// Unlike the optional old of SetPoint, out is required, and a null pointer makes the call fail.
BOOL GetPoint(HDC hdc, POINT DcState::*field, POINT* out) {
    auto dc = LookupDc(hdc);
    if (!dc || !out)
        return FALSE;
    *out = dc->state.*field;
    return TRUE;
}

} // namespace

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SetBrushOrg, {x, y});
    return SetPoint(hdc, &DcState::brushOrg, x, y, old);
}
BOOL GetBrushOrgEx(HDC hdc, POINT* origin) {
    return GetPoint(hdc, &DcState::brushOrg, origin);
}
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::MoveTo, {x, y});
    return SetPoint(hdc, &DcState::position, x, y, old);
}
BOOL GetCurrentPositionEx(HDC hdc, POINT* position) {
    return GetPoint(hdc, &DcState::position, position);
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SetWindowOrg, {x, y});
    return SetPoint(hdc, &DcState::windowOrg, x, y, old);
}
BOOL GetWindowOrgEx(HDC hdc, POINT* origin) {
    return GetPoint(hdc, &DcState::windowOrg, origin);
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::SetViewportOrg, {x, y});
    return SetPoint(hdc, &DcState::viewportOrg, x, y, old);
}
BOOL GetViewportOrgEx(HDC hdc, POINT* origin) {
    return GetPoint(hdc, &DcState::viewportOrg, origin);
}

BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::OffsetWindowOrg, {dx, dy});
    auto dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    POINT p = dc->state.windowOrg;
    // The sum is made in 64 bits and clamped, so 2147483647 plus 1 stays at 2147483647.
    // SetWindowOrgEx fills old with the origin from before the offset.
    return SetWindowOrgEx(hdc, ClampToInt32(int64_t(p.x) + dx), ClampToInt32(int64_t(p.y) + dy), old);
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
    if (auto* rec = gdi::meta::Find(hdc))
        rec->State(gdi::meta::Op::OffsetViewportOrg, {dx, dy});
    auto dc = LookupDc(hdc);
    if (!dc)
        return FALSE;
    POINT p = dc->state.viewportOrg;
    // Clamped in the same way as the window origin, so a large offset stops at the 32-bit limit
    // and does not change sign.
    return SetViewportOrgEx(hdc, ClampToInt32(int64_t(p.x) + dx), ClampToInt32(int64_t(p.y) + dy), old);
}

} // namespace plat
