// widgetry: the common controls' library. A host starts it with InitWidgetry
// after drawcore's ImaInit: the library keeps its own copy of drawcore's
// client table, through which every drawing context it opens is made, and
// reads the global colour, line style and fill pattern tables from the
// attribute file ("Attrib.ini" on the search path unless the host names one).
#pragma once

#include <platform/base/Handles.h>
#include <platform/gdi/GdiTypes.h>
#include <platform/mfc/AfxGeometry.h>
#include <platform/mfc/AfxString.h>

#include <widgetry/Tables.h>
#include <widgetry/widgetry_export.h>

struct IMAFNTAB;

namespace hvc {

// The library-wide settings and tables, one record for the process.
struct HvcGlobals {
    plat::HINSTANCE module = nullptr;
    plat::CString attributeFile;
    plat::CString templateLibrary;
    plat::CString profilePrefix;
    int logPerInch = 1000;
    int pageUnits = 1; // 1 inches, 2 centimetres
    plat::CSize displayLogPerInch;
    plat::HPALETTE palette = nullptr;
    CColorTable colorTable;
    CLineStyleTable lineStyleTable;
    CFillPatternTable fillPatternTable;
};

WIDGETRY_API HvcGlobals& Globals();
// The library's copy of drawcore's client table.
WIDGETRY_API const IMAFNTAB& ImaTable();

WIDGETRY_API bool InitWidgetry(const IMAFNTAB& table, const char* attributeFile, const char* templateLibrary,
                               const char* profilePrefix);
WIDGETRY_API void SetLogPerInch(int logPerInch);
WIDGETRY_API void SetPageUnits(int units);
WIDGETRY_API void SetDisplayLogPerInch(plat::CSize size);
WIDGETRY_API void SetPalette(plat::HPALETTE palette);
WIDGETRY_API CColorTable* GetGlobalColorTable();
WIDGETRY_API CLineStyleTable* GetGlobalLineStyleTable();
WIDGETRY_API CFillPatternTable* GetGlobalFillPatternTable();

} // namespace hvc
