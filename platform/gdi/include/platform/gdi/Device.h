// The devices behind the drawing layer: the screen, configured printers,
// DCs over a surface the windowing layer owns, and what tests read back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <platform/gdi/GdiTypes.h>
#include <platform_gdi/platform_gdi_export.h>

namespace plat {

// The screen every screen DC and window DC answers for. 8 bits a pixel makes
// a palette screen; 1 and 4 bits a fixed colour table.
struct ScreenConfig {
    int width = 1920;
    int height = 1080;
    int bitsPerPixel = 32;
    int dpi = 96;
};
PLATFORM_GDI_API void SetScreenConfig(const ScreenConfig& config);
PLATFORM_GDI_API ScreenConfig GetScreenConfig();

// A printer CreateDC can open by name. Sizes are in device pixels; the
// printable area is the paper less the margins, and device coordinates start
// at its top-left corner.
struct PrinterConfig {
    std::string name;
    int dpiX = 600;
    int dpiY = 600;
    int paperWidth = 5100; // pixels
    int paperHeight = 6600;
    int marginLeft = 0;
    int marginTop = 0;
    int marginRight = 0;
    int marginBottom = 0;
    int technology = DT_RASPRINTER;
    int bitsPerPixel = 24;
};
PLATFORM_GDI_API void AddPrinter(const PrinterConfig& config);
PLATFORM_GDI_API void RemoveAllPrinters();
PLATFORM_GDI_API std::vector<PrinterConfig> ConfiguredPrinters();

// A finished page: the whole sheet as 0x00BBGGRR colours, rows from the top.
struct PrintedPage {
    std::string printer;
    std::string document;
    int number = 0; // from 1 within the document
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
};
// Pages finished since the last TakePrintedPages, oldest first.
PLATFORM_GDI_API std::vector<PrintedPage> TakePrintedPages();
// Called with each page as EndPage finishes it (instead of keeping it); an
// empty function keeps pages again.
PLATFORM_GDI_API void SetPrintedPageSink(std::function<void(const PrintedPage&)> sink);

// A DC that draws into `target` (a bitmap the caller keeps), with device
// coordinate (0, 0) at `origin` in the bitmap and nothing drawn outside
// `visible` (bitmap coordinates; null for the whole bitmap). It answers
// GetDeviceCaps as the screen. The bitmap stays selected until DeleteDC;
// several surface DCs may draw into one bitmap at a time.
PLATFORM_GDI_API HDC CreateSurfaceDC(HBITMAP target, POINT origin, HRGN visible);
PLATFORM_GDI_API BOOL SetSurfaceDCOrigin(HDC hdc, POINT origin);
// A copy of `visible` is kept; null means the whole bitmap.
PLATFORM_GDI_API BOOL SetSurfaceDCVisibleRegion(HDC hdc, HRGN visible);

// Test access to the pixels behind a DC, in surface coordinates (map mode,
// origin and clip ignored).
struct SurfaceSize {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};
PLATFORM_GDI_API SurfaceSize GetSurfaceSize(HDC hdc);
PLATFORM_GDI_API COLORREF GetSurfacePixel(HDC hdc, int x, int y);
// Every pixel as a colour, rows from the top; false for a DC without pixels.
PLATFORM_GDI_API bool ReadSurface(HDC hdc, std::vector<COLORREF>& pixels, SurfaceSize& size);
PLATFORM_GDI_API bool ReadBitmap(HBITMAP bitmap, std::vector<COLORREF>& pixels, SurfaceSize& size);

} // namespace plat
