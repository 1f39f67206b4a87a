// The objects behind the handles, and the checked handle table: a handle is
// a serial number (never reused) with the object's kind in its low bits, so a
// stale or foreign handle finds nothing and is never dereferenced.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <platform/gdi/Device.h>
#include <platform/gdi/GdiTypes.h>

#include "Region.h"
#include "Surface.h"

namespace plat::gdi {

enum class Kind : uint8_t { Dc = 1, Bitmap, Pen, Brush, Font, Region, Palette, Icon };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    uintptr_t handle = 0;
    bool stock = false;
    int selections = 0; // DCs whose current state holds it
};

struct PenObject : Object {
    PenObject() : Object(Kind::Pen) {}
    UINT style = PS_SOLID; // with type, cap and join bits
    int width = 0;
    COLORREF color = 0;
    bool extended = false;
    bool dcPen = false;
    std::vector<DWORD> userStyle;
    int Style() const { return int(style) & PS_STYLE_MASK; }
};

struct BrushObject : Object {
    BrushObject() : Object(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    bool dcBrush = false;
    // Pattern brushes: the pattern's pixels; a monochrome one paints its 0
    // bits in the text colour and its 1 bits in the background colour.
    std::shared_ptr<Surface> pattern;
    bool monoPattern = false;
    UINT dibUsage = DIB_RGB_COLORS;
};

struct FontObject : Object {
    FontObject() : Object(Kind::Font) {}
    LOGFONT font{};
};

struct RegionObject : Object {
    RegionObject() : Object(Kind::Region) {}
    Region region;
};

struct PaletteObject : Object {
    PaletteObject() : Object(Kind::Palette) {}
    std::vector<PALETTEENTRY> entries;
};

struct DcObject;

struct BitmapObject : Object {
    BitmapObject() : Object(Kind::Bitmap) {}
    std::shared_ptr<Surface> surface;
    DcObject* selectedIn = nullptr; // the one DC it is selected into
};

// What a DC answers for: the screen, a printer, or what a memory DC was
// made compatible with.
struct DeviceInfo {
    int technology = DT_RASDISPLAY;
    int width = 0; // printable pixels
    int height = 0;
    int bpp = 32;
    int dpiX = 96;
    int dpiY = 96;
    int physicalWidth = 0;
    int physicalHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
    bool paletteDevice = false;
    std::string printer;
};

// An optional region that carries a stamp of its value: every change gives it
// a stamp no other value has had, and a copy keeps it, so two equal stamps
// mean the same region. What is built from regions can be kept by stamp.
// A region that copies share until one of them changes (a saved DC state
// keeps the clip it saved without a copy of its bands).
class StampedRegion {
public:
    explicit operator bool() const { return value_ != nullptr; }
    const Region& operator*() const { return *value_; }
    const Region* operator->() const { return value_.get(); }
    StampedRegion& operator=(Region region) {
        value_ = std::make_shared<const Region>(std::move(region));
        stamp_ = NextStamp();
        return *this;
    }
    void reset() {
        value_.reset();
        stamp_ = 0;
    }
    void Offset(int64_t dx, int64_t dy) {
        Region moved = *value_;
        moved.Offset(dx, dy);
        *this = std::move(moved);
    }
    uint64_t Stamp() const { return stamp_; } // 0: no region

private:
    static uint64_t NextStamp();
    std::shared_ptr<const Region> value_;
    uint64_t stamp_ = 0;
};

struct DcState {
    std::shared_ptr<PenObject> pen;
    std::shared_ptr<BrushObject> brush;
    std::shared_ptr<FontObject> font;
    std::shared_ptr<PaletteObject> palette;
    std::shared_ptr<BitmapObject> bitmap;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF dcBrushColor = RGB(255, 255, 255);
    COLORREF dcPenColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    int arcDirection = AD_COUNTERCLOCKWISE;
    UINT textAlign = 0;
    POINT brushOrg{0, 0};
    POINT position{0, 0};
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0};
    SIZE windowExt{1, 1};
    POINT viewportOrg{0, 0};
    SIZE viewportExt{1, 1};
    StampedRegion clip; // device coordinates
};

enum class DcType { Memory, Screen, Printer, Surface, Info };

struct DcObject : Object {
    DcObject() : Object(Kind::Dc) {}
    DcType type = DcType::Memory;
    DeviceInfo device;
    DcState state;
    std::vector<DcState> saved;
    // Screen, printer and surface DCs draw into a surface of their own.
    std::shared_ptr<BitmapObject> target;
    POINT origin{0, 0};    // device (0, 0) in surface coordinates
    StampedRegion visible; // surface coordinates
    // The surface clip the last drawing call built, with what it was built from.
    struct SurfaceClip {
        const Surface* surface = nullptr;
        int width = 0, height = 0;
        POINT origin{0, 0};
        uint64_t clipStamp = 0, visibleStamp = 0;
        std::shared_ptr<const Region> region;
        RECT box{0, 0, 0, 0};
        bool rectangular = true;
    };
    mutable SurfaceClip surfaceClip;
    // Printing.
    bool inDoc = false;
    bool inPage = false;
    std::string docName;
    int pageNumber = 0;

    Surface* DrawSurface() const {
        if (target)
            return target->surface.get();
        return state.bitmap ? state.bitmap->surface.get() : nullptr;
    }
};

// The handle table.
uintptr_t RegisterObject(std::shared_ptr<Object> object);
std::shared_ptr<Object> LookupObject(const void* handle);
bool UnregisterObject(const void* handle);

template <class T> std::shared_ptr<T> Lookup(const void* handle, Kind kind) {
    auto object = LookupObject(handle);
    if (!object || object->kind != kind)
        return nullptr;
    return std::static_pointer_cast<T>(object);
}
inline std::shared_ptr<DcObject> LookupDc(const void* h) {
    return Lookup<DcObject>(h, Kind::Dc);
}
inline std::shared_ptr<BitmapObject> LookupBitmap(const void* h) {
    return Lookup<BitmapObject>(h, Kind::Bitmap);
}
inline std::shared_ptr<PenObject> LookupPen(const void* h) {
    return Lookup<PenObject>(h, Kind::Pen);
}
inline std::shared_ptr<BrushObject> LookupBrush(const void* h) {
    return Lookup<BrushObject>(h, Kind::Brush);
}
inline std::shared_ptr<RegionObject> LookupRegion(const void* h) {
    return Lookup<RegionObject>(h, Kind::Region);
}
inline std::shared_ptr<PaletteObject> LookupPalette(const void* h) {
    return Lookup<PaletteObject>(h, Kind::Palette);
}

template <class H, class T> H HandleOf(const std::shared_ptr<T>& object) {
    return object ? reinterpret_cast<H>(object->handle) : nullptr;
}

// Registers a new object and answers its handle.
template <class H, class T> H NewHandle(std::shared_ptr<T> object) {
    return reinterpret_cast<H>(RegisterObject(std::move(object)));
}

std::shared_ptr<Object> StockObject(int index);
std::shared_ptr<BitmapObject> StockBitmap();
std::shared_ptr<PaletteObject> DefaultPalette();

// The screen as configured, and the system palette of a palette screen.
DeviceInfo ScreenDevice();
std::vector<RGBQUAD>& SystemPalette();
// A surface with the screen's pixel format.
std::shared_ptr<Surface> CreateScreenSurface(int width, int height);

// Sets one of the current state's objects, keeping selection counts.
template <class T> void Reselect(std::shared_ptr<T>& slot, std::shared_ptr<T> object) {
    if (slot == object)
        return;
    if (object)
        ++object->selections;
    if (slot)
        --slot->selections;
    slot = std::move(object);
}
void SelectState(DcObject& dc, DcState&& state);
void ReleaseState(DcObject& dc);

// Copies a UTF-8 face name into a fixed field, cutting at a character
// boundary.
void CopyFaceName(char (&field)[LF_FACESIZE], const char* face);

} // namespace plat::gdi
