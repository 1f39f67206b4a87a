// The handle table, stock objects, and the creation and inspection of pens,
// brushes, fonts and palettes.
#include "Objects.h"

#include <platform/gdi/Gdi.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace plat::gdi {

// Stamps start at 1. Relaxed order is enough because callers need only distinct numbers; the
// counter doesn't publish other data.
uint64_t StampedRegion::NextStamp() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

namespace meta {
// Metafile DCs record the deletion of the objects they hold.
void ObjectDeleted(const void* object);
} // namespace meta

namespace {

// The mutex guards the map and the serial number, not the objects themselves. The map holds a
// reference to each registered object.
struct Table {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    // Brush arguments 1..31 name system colours (COLOR_* + 1), so no handle
    // may be that small: the first is 0x100.
    uintptr_t serial = 0xF;
};

Table& TheTable() {
    static Table* table = new Table; // outlives every static that still holds handles
    return *table;
}

} // namespace

uintptr_t RegisterObject(std::shared_ptr<Object> object) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    // The kind sits in the low four bits and the serial above them. The first object gets serial
    // 0x10, so its handle is 0x100 plus its kind. Kinds must stay below 16 or they would run into
    // the serial. The serial only grows, so a deleted handle isn't given out again.
    uintptr_t handle = (++t.serial << 4) | uintptr_t(object->kind);
    object->handle = handle;
    t.objects.emplace(handle, std::move(object));
    return handle;
}

// The caller gets a reference of its own, so the object stays alive even if its handle is
// unregistered in the meantime. Null and unknown handles give null.
std::shared_ptr<Object> LookupObject(const void* handle) {
    if (!handle)
        return nullptr;
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool UnregisterObject(const void* handle) {
    Table& t = TheTable();
    // Declared before the lock, so it is destroyed after the mutex is released. A destructor that
    // came back to the table would otherwise block on a mutex its own thread holds.
    std::shared_ptr<Object> doomed; // released outside the lock
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end())
        return false;
    doomed = std::move(it->second);
    t.objects.erase(it);
    return true;
}

// Clears the whole field first, so the name is always terminated and no old bytes remain after it.
// A null face gives an empty name.
void CopyFaceName(char (&field)[LF_FACESIZE], const char* face) {
    std::memset(field, 0, sizeof field);
    if (!face)
        return;
    size_t n = std::strlen(face);
    // With a field of 32 bytes the cut falls at 31. If byte 31 continues a UTF-8 character that
    // began at 30, n steps back to 30 and that character is left out whole.
    if (n > LF_FACESIZE - 1) {
        n = LF_FACESIZE - 1;
        // Back up over continuation bytes so no character is split.
        while (n > 0 && (uint8_t(face[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, face, n);
}

namespace {

// Builds the object without a handle. The stock table and the public functions register it
// themselves, after setting whatever else they need.
std::shared_ptr<PenObject> MakePen(UINT style, int width, COLORREF color) {
    auto pen = std::make_shared<PenObject>();
    pen->style = style;
    pen->width = width;
    pen->color = color;
    return pen;
}

// Only the colour is set, and the style stays at the object's default. CreateHatchBrush starts
// from this too and then changes the style.
std::shared_ptr<BrushObject> MakeSolid(COLORREF color) {
    auto brush = std::make_shared<BrushObject>();
    brush->color = color;
    return brush;
}

std::shared_ptr<FontObject> MakeStockFont(const char* face, int height, BYTE pitch) {
    auto font = std::make_shared<FontObject>();
    font->font.lfHeight = height;
    font->font.lfWeight = FW_NORMAL;
    font->font.lfPitchAndFamily = pitch;
    CopyFaceName(font->font.lfFaceName, face);
    return font;
}

// The array is indexed by the public stock constants. An index without an object stays null.
struct Stock {
    std::array<std::shared_ptr<Object>, 20> objects;
    std::shared_ptr<BitmapObject> bitmap;
};

Stock& TheStock() {
    // Built on first use, by one thread, as the language guarantees for local statics. It is not
    // freed, so the stock objects last until the process ends.
    static Stock* stock = [] {
        auto* s = new Stock;
        // Registration stores the handle in the object, and the table and this array then share
        // it. The stock mark is set first, so the object can't be reached through its handle
        // without it.
        auto put = [&](int index, std::shared_ptr<Object> o) {
            o->stock = true;
            RegisterObject(o);
            s->objects[size_t(index)] = std::move(o);
        };
        put(WHITE_BRUSH, MakeSolid(RGB(255, 255, 255)));
        put(LTGRAY_BRUSH, MakeSolid(RGB(192, 192, 192)));
        put(GRAY_BRUSH, MakeSolid(RGB(128, 128, 128)));
        put(DKGRAY_BRUSH, MakeSolid(RGB(64, 64, 64)));
        put(BLACK_BRUSH, MakeSolid(RGB(0, 0, 0)));
        auto null = std::make_shared<BrushObject>();
        null->style = BS_NULL;
        put(NULL_BRUSH, null);
        put(WHITE_PEN, MakePen(PS_SOLID, 0, RGB(255, 255, 255)));
        put(BLACK_PEN, MakePen(PS_SOLID, 0, RGB(0, 0, 0)));
        put(NULL_PEN, MakePen(PS_NULL, 0, 0));
        put(OEM_FIXED_FONT, MakeStockFont("Terminal", 12, FIXED_PITCH | FF_MODERN));
        put(ANSI_FIXED_FONT, MakeStockFont("Courier", 13, FIXED_PITCH | FF_MODERN));
        put(ANSI_VAR_FONT, MakeStockFont("MS Sans Serif", 13, VARIABLE_PITCH | FF_SWISS));
        put(SYSTEM_FONT, MakeStockFont("System", 16, VARIABLE_PITCH | FF_SWISS));
        put(DEVICE_DEFAULT_FONT, MakeStockFont("System", 16, VARIABLE_PITCH | FF_SWISS));
        auto palette = std::make_shared<PaletteObject>();
        // The two colour types order their bytes differently, so each field is copied by name.
        for (const RGBQUAD& q : StaticColors20())
            palette->entries.push_back(PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
        put(DEFAULT_PALETTE, palette);
        put(SYSTEM_FIXED_FONT, MakeStockFont("Fixedsys", 15, FIXED_PITCH | FF_MODERN));
        // A negative height asks for the height of the characters, whereas the positive heights
        // above are those of the whole cell.
        put(DEFAULT_GUI_FONT, MakeStockFont("MS Shell Dlg", -11, VARIABLE_PITCH | FF_SWISS));
        auto dcBrush = MakeSolid(RGB(255, 255, 255));
        // Marks the brush whose colour comes from the DC: the WMF recorder, for one, writes the DC
        // state's dcBrushColor for it and not the colour stored here. The pen below works the same
        // way.
        dcBrush->dcBrush = true;
        put(DC_BRUSH, dcBrush);
        auto dcPen = MakePen(PS_SOLID, 0, RGB(0, 0, 0));
        dcPen->dcPen = true;
        put(DC_PEN, dcPen);
        // The 1x1 monochrome bitmap a fresh memory DC holds.
        s->bitmap = std::make_shared<BitmapObject>();
        s->bitmap->surface = Surface::Create(1, 1, 1);
        s->bitmap->surface->monochrome = true;
        // As a stock object it is exempt from the selectedIn rule in SelectState, so many memory
        // DCs can hold it at the same time.
        s->bitmap->stock = true;
        RegisterObject(s->bitmap);
        return s;
    }();
    return *stock;
}

} // namespace

// Null for an index out of range, and also for one inside the range that has no object.
std::shared_ptr<Object> StockObject(int index) {
    if (index < 0 || index >= 20)
        return nullptr;
    return TheStock().objects[size_t(index)];
}

std::shared_ptr<BitmapObject> StockBitmap() {
    return TheStock().bitmap;
}

// The cast relies on TheStock putting a PaletteObject at this index.
std::shared_ptr<PaletteObject> DefaultPalette() {
    return std::static_pointer_cast<PaletteObject>(StockObject(DEFAULT_PALETTE));
}

// Replaces the DC's whole state and keeps the selection counts that DeleteObject checks. Code that
// swaps selected objects without going through here has to adjust those counts itself.
void SelectState(DcObject& dc, DcState&& state) {
    DcState old = std::move(dc.state);
    dc.state = std::move(state);
    auto up = [](const auto& p) {
        if (p)
            ++p->selections;
    };
    auto down = [](const auto& p) {
        if (p)
            --p->selections;
    };
    // New objects are counted up before old ones are counted down. A pen present in both states
    // goes from 1 to 2 and back to 1, so its count doesn't touch 0 while it is still selected.
    up(dc.state.pen);
    up(dc.state.brush);
    up(dc.state.font);
    up(dc.state.palette);
    up(dc.state.bitmap);
    down(old.pen);
    down(old.brush);
    down(old.font);
    down(old.palette);
    down(old.bitmap);
    // Cleared only if the bitmap has really left and still names this DC, so a claim by another DC
    // is left alone.
    if (old.bitmap && old.bitmap != dc.state.bitmap && old.bitmap->selectedIn == &dc)
        old.bitmap->selectedIn = nullptr;
    // Stock bitmaps are shared between DCs, so they aren't tied to one.
    if (dc.state.bitmap && !dc.state.bitmap->stock)
        dc.state.bitmap->selectedIn = &dc;
}

void ReleaseState(DcObject& dc) {
    // Moving to an empty state lowers the count of everything the DC had selected. The saved
    // states are then simply dropped, with no counts changed for them.
    SelectState(dc, DcState{});
    dc.saved.clear();
}

} // namespace plat::gdi

namespace plat {

using namespace gdi;

HGDIOBJ GetStockObject(int index) {
    auto o = StockObject(index);
    return o ? reinterpret_cast<HGDIOBJ>(o->handle) : nullptr;
}

// Unknown handles and icons both give 0. A DC counts as a memory DC only for DcType::Memory; its
// other types are reported as OBJ_DC.
DWORD GetObjectType(HGDIOBJ object) {
    auto o = LookupObject(object);
    if (!o)
        return 0;
    switch (o->kind) {
    case Kind::Dc: {
        auto* dc = static_cast<DcObject*>(o.get());
        return dc->type == DcType::Memory ? OBJ_MEMDC : OBJ_DC;
    }
    case Kind::Bitmap:
        return OBJ_BITMAP;
    case Kind::Pen:
        return static_cast<PenObject*>(o.get())->extended ? OBJ_EXTPEN : OBJ_PEN;
    case Kind::Brush:
        return OBJ_BRUSH;
    case Kind::Font:
        return OBJ_FONT;
    case Kind::Region:
        return OBJ_REGION;
    case Kind::Palette:
        return OBJ_PAL;
    case Kind::Icon:
        break; // not a drawing object
    }
    return 0;
}

BOOL DeleteObject(HGDIOBJ object) {
    auto o = LookupObject(object);
    // DCs share the handle table but aren't deleted by this call.
    if (!o || o->kind == Kind::Dc)
        return FALSE;
    // Stock objects stay; a selected object stays until it is deselected.
    if (o->stock)
        return TRUE;
    // Counts selections in any DC state set through SelectState.
    if (o->selections > 0)
        return FALSE;
    if (o->kind == Kind::Bitmap && static_cast<BitmapObject*>(o.get())->selectedIn)
        return FALSE;
    // Called while the handle is still registered. Recorders that hold the object write its
    // deletion and free its slot.
    meta::ObjectDeleted(object);
    return UnregisterObject(object) ? TRUE : FALSE;
}

namespace {

// The convention of GetObject: a null buffer asks for the size needed, a buffer that is too small
// gets nothing and returns 0, and a larger one is filled only up to the structure's size.
template <class T> int CopyOut(const T& value, int size, void* buffer) {
    if (!buffer)
        return int(sizeof(T));
    if (size < int(sizeof(T)))
        return 0;
    std::memcpy(buffer, &value, sizeof(T));
    return int(sizeof(T));
}

int PenInfo(const PenObject& pen, int size, void* buffer) {
    if (!pen.extended) {
        LOGPEN lp{pen.style, POINT{pen.width, 0}, pen.color};
        return CopyOut(lp, size, buffer);
    }
    // The structure ends in a style array of variable length, and one entry is counted even when
    // there are none. Three styles need the fixed part plus 12 bytes, no styles the fixed part
    // plus 4.
    int bytes =
        int(offsetof(EXTLOGPEN, elpStyleEntry) + sizeof(DWORD) * std::max<size_t>(1, pen.userStyle.size()));
    if (!buffer)
        return bytes;
    if (size < bytes)
        return 0;
    EXTLOGPEN head{};
    head.elpPenStyle = pen.style;
    head.elpWidth = DWORD(pen.width);
    head.elpBrushStyle = BS_SOLID;
    head.elpColor = pen.color;
    head.elpNumEntries = DWORD(pen.userStyle.size());
    // Copies only the part before the array; the entries follow separately because there may be
    // more of them than the structure declares.
    std::memcpy(buffer, &head, offsetof(EXTLOGPEN, elpStyleEntry));
    auto* entries = static_cast<uint8_t*>(buffer) + offsetof(EXTLOGPEN, elpStyleEntry);
    // Without user styles the size returned still includes one entry, so it is set to zero rather
    // than left as the caller had it.
    std::memset(entries, 0, sizeof(DWORD));
    if (!pen.userStyle.empty())
        std::memcpy(entries, pen.userStyle.data(), pen.userStyle.size() * sizeof(DWORD));
    return bytes;
}

// Describes a surface in the terms of the public structure. Only a DIB section shows its pixels;
// for other bitmaps bmBits stays null from the initialisation.
BITMAP BitmapInfo(const Surface& s) {
    BITMAP bm{};
    bm.bmWidth = s.Width();
    bm.bmHeight = s.Height();
    bm.bmPlanes = 1;
    bm.bmBitsPixel = WORD(s.Bpp());
    if (s.dibSection) {
        bm.bmWidthBytes = LONG(s.Stride());
        bm.bmBits = const_cast<uint8_t*>(s.Bits());
    } else {
        // Rows are reported as rounded up to 16 bits, whatever the surface's own stride. A
        // monochrome row of 10 pixels gives (10 + 15) / 16 = 1 word, or 2 bytes.
        bm.bmWidthBytes = LONG(((int64_t(s.Width()) * s.Bpp() + 15) / 16) * 2);
    }
    return bm;
}

int BitmapObjectInfo(const Surface& s, int size, void* buffer) {
    BITMAP bm = BitmapInfo(s);
    // A caller that passes a buffer with room only for a BITMAP gets just that, even for a DIB
    // section. A null buffer on a DIB section goes on and reports the larger size.
    if (!s.dibSection || (buffer && size < int(sizeof(DIBSECTION))))
        return CopyOut(bm, size, buffer);
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    ds.dsBmih.biWidth = s.Width();
    // A negative height is how a bitmap header marks rows stored from the top down.
    ds.dsBmih.biHeight = s.TopDown() ? -s.Height() : s.Height();
    ds.dsBmih.biPlanes = 1;
    ds.dsBmih.biBitCount = WORD(s.Bpp());
    // The default masks, 5-5-5 at 16 bits and the standard ones at 32, are implied by BI_RGB.
    // Anything else, such as 5-6-5, must be announced as bit fields for the masks to be used.
    bool fields = (s.Bpp() == 16 || s.Bpp() == 32) &&
                  !(s.Bpp() == 16 ? s.Red().mask == 0x7C00 && s.Green().mask == 0x3E0 && s.Blue().mask == 0x1F
                                  : s.StandardMasks());
    ds.dsBmih.biCompression = fields ? BI_BITFIELDS : BI_RGB;
    ds.dsBmih.biSizeImage = DWORD(s.ByteSize());
    ds.dsBmih.biClrUsed = s.Bpp() <= 8 ? DWORD(s.Colors().size()) : 0;
    // The masks are filled in at these depths even if they are the default ones.
    if (s.Bpp() == 16 || s.Bpp() == 32) {
        ds.dsBitfields[0] = s.Red().mask;
        ds.dsBitfields[1] = s.Green().mask;
        ds.dsBitfields[2] = s.Blue().mask;
    }
    return CopyOut(ds, size, buffer);
}

} // namespace

int GetObject(HGDIOBJ object, int size, void* buffer) {
    auto o = LookupObject(object);
    // A negative size is refused here, before any of the helpers compares it.
    if (!o || size < 0)
        return 0;
    switch (o->kind) {
    case Kind::Pen:
        return PenInfo(*static_cast<PenObject*>(o.get()), size, buffer);
    case Kind::Brush: {
        auto* b = static_cast<BrushObject*>(o.get());
        // The hatch field is given only for hatched brushes. For a pattern brush it is 0, so the
        // brush's private copy of the bitmap isn't exposed.
        LOGBRUSH lb{b->style, b->color, uintptr_t(b->style == BS_HATCHED ? b->hatch : 0)};
        return CopyOut(lb, size, buffer);
    }
    case Kind::Font:
        return CopyOut(static_cast<FontObject*>(o.get())->font, size, buffer);
    case Kind::Bitmap:
        return BitmapObjectInfo(*static_cast<BitmapObject*>(o.get())->surface, size, buffer);
    case Kind::Palette: {
        // A palette reports only its number of entries, as a WORD; GetPaletteEntries returns the
        // colours.
        WORD count = WORD(static_cast<PaletteObject*>(o.get())->entries.size());
        return CopyOut(count, size, buffer);
    }
    default:
        return 0;
    }
}

HPEN CreatePen(int style, int width, COLORREF color) {
    // An unknown style isn't an error but becomes a solid pen.
    if (style < PS_SOLID || style > PS_INSIDEFRAME)
        style = PS_SOLID;
    // A wide pen draws solid with round ends and joins.
    if (width > 1 && style != PS_NULL && style != PS_INSIDEFRAME)
        style = PS_SOLID;
    // Negative widths become 0.
    return NewHandle<HPEN>(MakePen(UINT(style), std::max(width, 0), color));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (!pen)
        return nullptr;
    // The width is a point in this structure, and only its x is used.
    return CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
    if (!brush)
        return nullptr;
    int base = int(style) & PS_STYLE_MASK;
    bool geometric = (style & PS_TYPE_MASK) == DWORD(PS_GEOMETRIC);
    // A cosmetic pen must have width 1, and PS_ALTERNATE must be cosmetic. Style entries are
    // required with PS_USERSTYLE and refused without it, 16 at most. The width limit also keeps
    // the conversion to int below in range.
    if (base > PS_ALTERNATE || (!geometric && width != 1) || (base == PS_USERSTYLE) != (styleCount > 0) ||
        styleCount > 16 || (styleCount && !styles) || (base == PS_ALTERNATE && geometric) ||
        width > (1u << 24))
        return nullptr;
    auto pen = MakePen(style, int(width), brush->lbColor);
    pen->extended = true;
    // A null brush means the pen draws nothing, so the line style becomes PS_NULL while the type,
    // cap and join bits are kept.
    if (brush->lbStyle == BS_NULL)
        pen->style = (style & ~DWORD(PS_STYLE_MASK)) | DWORD(PS_NULL);
    // The entries are copied, so the caller's array isn't needed afterwards. Each is capped at
    // 65536.
    for (DWORD i = 0; i < styleCount; ++i)
        pen->userStyle.push_back(std::min<DWORD>(styles[i], 1u << 16));
    return NewHandle<HPEN>(pen);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    return NewHandle<HBRUSH>(MakeSolid(color));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    // Checked here because a bad hatch has no fallback, unlike the style in CreatePen.
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    auto brush = MakeSolid(color);
    brush->style = BS_HATCHED;
    brush->hatch = hatch;
    return NewHandle<HBRUSH>(brush);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto bm = LookupBitmap(bitmap);
    if (!bm)
        return nullptr;
    auto brush = std::make_shared<BrushObject>();
    brush->style = BS_PATTERN;
    // The brush keeps its own copy: later changes to the bitmap do not show.
    brush->pattern = std::make_shared<Surface>(*bm->surface);
    // The WMF recorder reads this mark to store the pattern as one that takes the DC's colours.
    brush->monoPattern = bm->surface->monochrome;
    return NewHandle<HBRUSH>(brush);
}

// The meaning of lbHatch depends on the style: a hatch number, a bitmap handle or a pointer to a
// packed DIB. In the last case lbColor is passed on as the colour usage and isn't a colour.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb)
        return nullptr;
    switch (lb->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(lb->lbColor);
    case BS_NULL:
        // Returns the shared stock handle and not a new object. Passing it to DeleteObject
        // succeeds and changes nothing.
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED:
        return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    case BS_DIBPATTERNPT:
        return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(lb->lbHatch), lb->lbColor);
    default:
        return nullptr;
    }
}

HFONT CreateFontIndirect(const LOGFONT* font) {
    if (!font)
        return nullptr;
    auto f = std::make_shared<FontObject>();
    f->font = *font;
    // The face is text: make sure it ends inside the field.
    char face[LF_FACESIZE + 1] = {};
    // The field may be full with no terminator. The buffer is one byte longer and zeroed, so the
    // length count in CopyFaceName stops inside it, and a name of 32 bytes is then cut to fit.
    std::memcpy(face, font->lfFaceName, LF_FACESIZE);
    CopyFaceName(f->font.lfFaceName, face);
    return NewHandle<HFONT>(f);
}

// Takes the fields of LOGFONT one by one. Those stored as bytes keep only their low 8 bits, so a
// character set of 256 would become 0.
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, const char* face) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = BYTE(italic);
    lf.lfUnderline = BYTE(underline);
    lf.lfStrikeOut = BYTE(strikeOut);
    lf.lfCharSet = BYTE(charSet);
    lf.lfOutPrecision = BYTE(outPrecision);
    lf.lfClipPrecision = BYTE(clipPrecision);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitchAndFamily);
    CopyFaceName(lf.lfFaceName, face);
    auto f = std::make_shared<FontObject>();
    f->font = lf;
    return NewHandle<HFONT>(f);
}

BOOL UnrealizeObject(HGDIOBJ object) {
    // Nothing is reset; the result only tells whether the handle is known.
    return LookupObject(object) ? TRUE : FALSE;
}

// Palettes (the objects; realising is the DC's business).

HPALETTE CreatePalette(const LOGPALETTE* lp) {
    if (!lp || lp->palNumEntries == 0 || lp->palVersion != 0x300)
        return nullptr;
    auto p = std::make_shared<PaletteObject>();
    // palPalEntry is the start of a trailing array, so the caller's memory must really hold
    // palNumEntries entries.
    p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return NewHandle<HPALETTE>(p);
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    auto p = LookupPalette(palette);
    if (!p)
        return 0;
    UINT size = UINT(p->entries.size());
    // A null buffer asks for the number of entries, and start isn't looked at in that case.
    if (!entries)
        return size;
    if (start >= size)
        return 0;
    // Subtracting from the size avoids the overflow that start + count could have. With 256
    // entries, a start of 250 and a count of 10 gives 6.
    count = std::min(count, size - start);
    std::memcpy(entries, p->entries.data() + start, count * sizeof(PALETTEENTRY));
    return count;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    auto p = LookupPalette(palette);
    // Stock palettes are shared by every user of them, so they can't be changed here or in
    // ResizePalette.
    if (!p || !entries || p->stock)
        return 0;
    UINT size = UINT(p->entries.size());
    if (start >= size)
        return 0;
    count = std::min(count, size - start);
    std::memcpy(p->entries.data() + start, entries, count * sizeof(PALETTEENTRY));
    return count;
}

// Growing adds black entries at the end, and shrinking drops the last ones. The entries that
// remain keep their index and colour.
BOOL ResizePalette(HPALETTE palette, UINT count) {
    auto p = LookupPalette(palette);
    if (!p || p->stock || count == 0 || count > 1024)
        return FALSE;
    p->entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
    return TRUE;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    auto p = LookupPalette(palette);
    if (!p || p->entries.empty())
        return CLR_INVALID;
    UINT best = 0;
    // The largest possible distance is 3 * 255 * 255 = 195075, well below this start value, so the
    // first entry is always taken as a candidate.
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < p->entries.size(); ++i) {
        int dr = p->entries[i].peRed - GetRValue(color), dg = p->entries[i].peGreen - GetGValue(color),
            db = p->entries[i].peBlue - GetBValue(color);
        int d = dr * dr + dg * dg + db * db;
        // Strictly smaller, so the lowest index wins among equally near colours. An exact match
        // has distance 0 and can't be displaced.
        if (d < bestDistance) {
            bestDistance = d;
            best = UINT(i);
        }
    }
    return best;
}

// System colours: the platform's standard scheme.
namespace {
// The position in the array is the system colour's index, so entries can't be reordered.
constexpr COLORREF kSysColors[31] = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(0, 120, 215),
    RGB(240, 240, 240)};
} // namespace

COLORREF GetSysColor(int index) {
    if (index < 0 || index >= 31)
        return 0;
    return kSysColors[index];
}

HBRUSH GetSysColorBrush(int index) {
    // All 31 brushes are created together on the first call, whatever index it asks for, and later
    // calls return the same handles.
    static std::array<HBRUSH, 31> brushes = [] {
        std::array<HBRUSH, 31> b{};
        for (int i = 0; i < 31; ++i) {
            auto brush = MakeSolid(kSysColors[i]);
            // The stock mark makes DeleteObject leave these shared brushes in place.
            brush->stock = true;
            b[size_t(i)] = NewHandle<HBRUSH>(brush);
        }
        return b;
    }();
    if (index < 0 || index >= 31)
        return nullptr;
    return brushes[size_t(index)];
}

} // namespace plat
