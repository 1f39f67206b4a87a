// widgetry's drawing contexts: drawcore's CGDC with colours marked
// palette-relative while the host has set a palette, the bundle setters and
// the selection of a fill pattern item; opened on a window or on a device
// context through the library's copy of drawcore's client table.
#pragma once

#include <drawcore/GDC.h>
#include <platform/base/Handles.h>
#include <platform/gdi/GdiTypes.h>

#include <widgetry/widgetry_export.h>

namespace hvc {

class PATITEM;
class CLineStyleTable;
class CFillPatternTable;
class CFontTable;
struct LINEBUNDLE;
struct FILLBUNDLE;
struct FONTBUNDLE;
struct MARKERBUNDLE;

class WIDGETRY_API HvcDC : public CGDC {
public:
    HvcDC();
    ~HvcDC() override;

    bool SetLineColor(uint32_t colour) override;
    bool SetLineBkColor(uint32_t colour) override;
    bool SetFillColor(uint32_t colour) override;
    bool SetFillBkColor(uint32_t colour) override;
    bool SetTextColor(uint32_t colour) override;

    void SetLineBundle(const LINEBUNDLE& bundle, const CLineStyleTable& table);
    bool SetFillBundle(const FILLBUNDLE& bundle, const CFillPatternTable& table);
    void SetMarkerBundle(const MARKERBUNDLE& bundle, const CFontTable& table, double size);
    void SetFontAttributes(const FONTBUNDLE& bundle, const CFontTable& table, double height,
                           unsigned alignment);
    bool SetFillPattern(const PATITEM& item, uint32_t fore, uint32_t back, int bkMode, float scale);
};

class WIDGETRY_API HvcWindowDC : public HvcDC {
public:
    HvcWindowDC(plat::HWND window, int processor, int extraBytes);
};

class WIDGETRY_API HvcDeviceDC : public HvcDC {
public:
    // kind: drawcore's ImaGdcKind, 1 to 6.
    HvcDeviceDC(plat::HDC dc, int kind, int processor, int extraBytes);
};

} // namespace hvc
