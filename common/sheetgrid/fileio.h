// Importing into a grid through worksheet import filters and exporting a
// range through worksheet export filters. A filter library is loaded for one
// run and freed before the run returns.
#pragma once

#include <cstdint>

#include <platform/base/Handles.h>
#include <sheetfilters/WsiProtocol.h>
#include <sheetfilters/WswProtocol.h>
#include <sheetgrid/Worksheet.h>

class WksGrid;
class WksView;

// The screen figures sizes are converted with.
struct WksScreenMetrics {
    int charWidth; // horizontal dialog base unit, pixels
    int dpiX, dpiY;
    // The width of one dialog base unit in twips (at least 1).
    int BaseUnitTwips() const;
};
WksScreenMetrics WksScreen();
// Grid sizes are 1/256 pixel.
int WksTwipsToWidth(int64_t twips);
int WksTwipsToHeight(int64_t twips);
int WksWidthToTwips(int width);
int WksHeightToTwips(int height);

// The file of a filter library the table names ("NAME", as the desktop's
// "NAME.DLL"): in the worksheet's folder, else on the search path.
bool WksLocateFilterLibrary(plat::HINSTANCE self, const char* name, char* out, int size);

// --- the import loader ------------------------------------------------------

struct WsiLoaderParams {
    plat::HINSTANCE module; // source of message texts
    int16_t version;
    int32_t hostValue;
    const char* applicationName;
    const char* profilePath;
    HVErrorFunc messageCallback;
    plat::HWND owner;
};

// What the loader keeps for one run.
struct WsiLoader {
    plat::HINSTANCE module = nullptr;
    int16_t version = 0;
    int32_t hostValue = 0;
    char applicationName[40] = "";
    char profilePath[256] = "";
    HVErrorFunc messageCallback = nullptr;
    plat::HWND owner = nullptr;
    plat::ModuleHandle library = nullptr;
    WsiHandle instance = nullptr;
};

// Fills a loader in place (also one on the stack, for reports when no
// loader could be allocated).
void WsiFillLoader(WsiLoader* loader, const WsiLoaderParams& params);
WsiLoader* WsiCreateLoader(const WsiLoaderParams& params);
// Loads the library, handshakes and creates an instance; null after a report.
WsiHandle WsiOpenFilter(WsiLoader* loader, const char* libraryPath, WsiFunctionTable* table);
void WsiCloseFilter(WsiLoader* loader, WsiFunctionTable* table);
void WsiFreeLoader(WsiLoader* loader);
// 1 unless the report is a failure (flag bit 15) or the host answered 3.
int WsiReportLoaderError(WsiLoader* loader, const char* sourceUnit, int line, int messageId, const char* text,
                         uint16_t flags);

// The import run of slots 57 and 58 (the request already checked).
int ImportIntoGrid(WksView* view, WksGrid* grid, WksImportRequest* request);
// The export run of slots 59 and 60 (the request already checked).
int ExportRangeOfGrid(WksView* view, WksGrid* grid, WksExportRequest* request, bool toFile);

// Slots 57 to 60.
void WksFillFileSlots(WksFunctionTable* table);
