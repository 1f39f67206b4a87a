/*
 * Wraps drawcore drawing contexts and prepares colours, fills and palettes for them. Colours given
 * to the setters get a palette mark before they reach CGDC, and bundle calls go on to the
 * library's free functions with this object as target. The two constructors ask drawcore's
 * function table for a context, attach it, then select the library's palette where it applies.
 */
#include <widgetry/HvcDC.h>

#include <cstring>

#include <drawcore/drawcore.h>
#include <platform/gdi/Gdi.h>
#include <widgetry/Bundles.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/widgetry.h>

namespace hvc {
namespace {

constexpr const char* kDCUnit = "HvcInter";
constexpr uint32_t kPaletteRelative = 0x80000000u;
// 40 bytes of header, 2 colours of 4 bytes and 8 rows of 4 bytes: 40 + 8 + 32 = 80.
constexpr int kDibBytes = 80;

// With a library palette, 0x000000FF becomes 0x800000FF; without one the colour passes unchanged.
uint32_t Marked(uint32_t colour) {
    return Globals().palette != nullptr ? colour | kPaletteRelative : colour;
}

void SelectGlobalPalette(plat::HDC dc) {
    plat::HPALETTE palette = Globals().palette;
    if (palette == nullptr || dc == nullptr)
        return;
    // Realizing maps the palette selected at that moment, so the selection has to come first.
    plat::SelectPalette(dc, palette, plat::FALSE);
    plat::RealizePalette(dc);
}

// The 8 x 8 monochrome bitmap of fill style 8: header, two colours (0 the
// fore colour: clear bits), then the rows from the bottom up.
void BuildPatternDib(const int16_t rows[8], uint32_t fore, uint32_t back, uint8_t out[kDibBytes]) {
    // Clearing first leaves zeros in the fourth byte of each colour and in the three padding bytes
    // that fill each row to 4 bytes.
    std::memset(out, 0, kDibBytes);
    plat::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 8;
    header.biHeight = 8;
    header.biPlanes = 1;
    header.biBitCount = 1;
    std::memcpy(out, &header, sizeof header);
    const uint32_t colours[2] = {fore, back};
    for (int i = 0; i < 2; ++i) {
        // The DIB wants blue first, while the colour holds red in its low byte: 0x00FF8040 is
        // stored as FF, 80, 40. The top byte is not copied.
        uint8_t* q = out + 40 + 4 * i;
        q[0] = uint8_t(colours[i] >> 16); // blue
        q[1] = uint8_t(colours[i] >> 8);  // green
        q[2] = uint8_t(colours[i]);       // red
    }
    for (int r = 0; r < 8; ++r)
        out[48 + 4 * r] = uint8_t(rows[7 - r] & 0xFF);
}

} // namespace

HvcDC::HvcDC() = default;
HvcDC::~HvcDC() = default;

bool HvcDC::SetLineColor(uint32_t colour) {
    return CGDC::SetLineColor(Marked(colour));
}
bool HvcDC::SetLineBkColor(uint32_t colour) {
    return CGDC::SetLineBkColor(Marked(colour));
}
bool HvcDC::SetFillColor(uint32_t colour) {
    return CGDC::SetFillColor(Marked(colour));
}
bool HvcDC::SetFillBkColor(uint32_t colour) {
    return CGDC::SetFillBkColor(Marked(colour));
}
bool HvcDC::SetTextColor(uint32_t colour) {
    return CGDC::SetTextColor(Marked(colour));
}

void HvcDC::SetLineBundle(const LINEBUNDLE& bundle, const CLineStyleTable& table) {
    hvc::SetLineBundle(*this, bundle, table);
}
bool HvcDC::SetFillBundle(const FILLBUNDLE& bundle, const CFillPatternTable& table) {
    return hvc::SetFillBundle(*this, bundle, table);
}
void HvcDC::SetMarkerBundle(const MARKERBUNDLE& bundle, const CFontTable& table, double size) {
    hvc::SetMarkerBundle(*this, bundle, table, size);
}
void HvcDC::SetFontAttributes(const FONTBUNDLE& bundle, const CFontTable& table, double height,
                              unsigned alignment) {
    hvc::SetFontAttributes(*this, bundle, table, height, alignment);
}

// The item's type picks the fill. Whichever branch runs, the background mode is set last and the
// result is true.
bool HvcDC::SetFillPattern(const PATITEM& item, uint32_t fore, uint32_t back, int bkMode, float scale) {
    int type = item.GetType();
    // Eight 16-bit rows take 16 bytes; with less data the item is handled by the later branches.
    if (type == PAT_BITMAP && item.GetDataSize() >= 16) {
        alignas(4) uint8_t dib[kDibBytes];
        BuildPatternDib(item.GetBitmapDataPtr(), fore, back, dib);
        SetFillBitmap(*reinterpret_cast<const plat::BITMAPINFO*>(dib), kDibBytes);
        SetFillStyle(8);
    } else if (type >= -8 && type <= -3) {
        // Types -8 to -3 land on styles 2 to 7.
        SetFillStyle(type + 10);
        SetFillColor(fore);
        SetFillBkColor(back);
    } else if (type == -2) {
        SetFillStyle(1);
        SetFillColor(fore);
    } else if (type == -1) {
        SetFillStyle(0);
    } else {
        SetFillBkColor(back);
        SetFillColor(fore);
        SetFillStyle(item.GetImaStyle());
        SetFillVectorPatternScale(scale);
        SetFillVectorLineScale(1.0);
        SetFillVectorPatternOrg(POINT{0, 0});
    }
    SetFillBkMode(bkMode);
    return true;
}

HvcWindowDC::HvcWindowDC(plat::HWND window, int processor, int extraBytes) {
    if (processor < 0)
        HVC_INTERNAL(kDCUnit);
    const IMAFNTAB& t = ImaTable();
    GDCHANDLE gdc = t.CreateWindowGDC != nullptr ? t.CreateWindowGDC(window, processor, extraBytes) : nullptr;
    if (gdc == nullptr) {
        HVC_SOURCE(kDCUnit);
        SignalError(kUserError, kMsgCannotCreateGDC);
        return;
    }
    // The handle must be attached before GetAssociatedDC can be asked for its device context. On
    // failure the constructor has already returned with no handle set.
    SetHGDC(gdc);
    SelectGlobalPalette(GetAssociatedDC());
}

HvcDeviceDC::HvcDeviceDC(plat::HDC dc, int kind, int processor, int extraBytes) {
    if (kind < IMAGDC_WINDOW || kind > IMAGDC_BEGINPAINT || processor < 0)
        HVC_INTERNAL(kDCUnit);
    const IMAFNTAB& t = ImaTable();
    GDCHANDLE gdc = t.CreateGDC != nullptr ? t.CreateGDC(dc, kind, processor, extraBytes) : nullptr;
    if (gdc == nullptr) {
        HVC_SOURCE(kDCUnit);
        SignalError(kUserError, kMsgCannotCreateGDC);
        return;
    }
    SetHGDC(gdc);
    // The other kinds keep the palette their device context came with.
    if (kind == IMAGDC_WINDOW || kind == IMAGDC_BEGINPAINT)
        SelectGlobalPalette(dc);
}

} // namespace hvc
