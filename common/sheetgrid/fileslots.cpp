// The function-table slots that import into a worksheet window's grid and
// export a range of it, with their request checks; and the screen figures
// the runs convert sizes with.
#include <cstdio>
#include <cstring>

#include <platform/base/Kernel.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Ui.h>
#include <toolbase/FileUtil.h>

#include "context.h"
#include "fileio.h"
#include "grid.h"
#include "slotcheck.h"
#include "view.h"
#include "wkserror.h"

using namespace plat;

// Measures the screen on the first call and keeps the figures in a static, so a later change of
// resolution or font does not reach conversions made with them.
WksScreenMetrics WksScreen() {
    static const WksScreenMetrics m = [] {
        LONG units = GetDialogBaseUnits();
        WksScreenMetrics s{LOWORD(uintptr_t(units)), 0, 0};
        if (HDC dc = GetDC(nullptr); dc != nullptr) {
            s.dpiX = GetDeviceCaps(dc, LOGPIXELSX);
            s.dpiY = GetDeviceCaps(dc, LOGPIXELSY);
            ReleaseDC(nullptr, dc);
        }
        // If either resolution is missing, both are replaced together, so the two axes never mix a
        // measured value with a substitute.
        if (s.dpiX <= 0 || s.dpiY <= 0)
            s.dpiX = s.dpiY = 9 * HIWORD(uintptr_t(units));
        if (s.charWidth <= 0)
            s.charWidth = 8;
        return s;
    }();
    return m;
}

int WksScreenMetrics::BaseUnitTwips() const {
    // At 8 pixels a character and 96 dots an inch this gives 8 * 1440 / 96 = 120 twips. The floor
    // of 1 keeps the result usable as a divisor.
    int t = charWidth * 1440 / dpiX;
    return t >= 1 ? t : 1;
}

namespace {

// Only the upper end is limited; negative values go straight through the cast.
int Clamped(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : int(v);
}

} // namespace

// Widths are in 1/256 pixel: 1440 twips at 96 dots an inch become 96 * 256 = 24576. The product is
// formed in 64 bits, so a large size is clamped instead of wrapping.
int WksTwipsToWidth(int64_t twips) {
    return Clamped(twips * WksScreen().dpiX * 256 / 1440);
}
int WksTwipsToHeight(int64_t twips) {
    return Clamped(twips * WksScreen().dpiY * 256 / 1440);
}
// MulDiv rounds to the nearest twip, whereas the opposite conversion truncates, so a round trip
// can differ by a small amount.
int WksWidthToTwips(int width) {
    return MulDiv(width, 1440, WksScreen().dpiX * 256);
}
int WksHeightToTwips(int height) {
    return MulDiv(height, 1440, WksScreen().dpiY * 256);
}

bool WksLocateFilterLibrary(HINSTANCE self, const char* name, char* out, int size) {
    char module[40];
    // A dot anywhere in the name counts as an extension, and the name is then used unchanged.
    std::snprintf(module, sizeof module, std::strchr(name, '.') != nullptr ? "%s" : "%s.DLL", name);
    return LocateSharedFile(self, module, out, size, 0, 0) != 0;
}

namespace {

enum : int {
    kFileMsgBadCode = 10116,
};

// Refreshes every view of the grid after a run, whatever it did.
void RefreshViews(WksGrid* grid) {
    grid->RedrawRange(kWksChangeValues | kWksChangeStyles | kWksChangeWidths | kWksChangeHeights,
                      kWksWholeSheet);
}

// The first failing check decides which message is raised, so reordering them changes what a
// caller sees for a request with several faults.
bool ImportRequestValid(WksView* v, const WksImportRequest* q, bool memory) {
    if (q == nullptr)
        return WksSlotRefuse(v, 10109);
    if (!WksInSheet(q->targetRow))
        return WksSlotRefuse(v, 10107);
    if (!WksInSheet(q->targetColumn))
        return WksSlotRefuse(v, 10108);
    // The two sources exclude each other: a memory import must leave the path null, and a file
    // import must leave the memory fields empty.
    if (memory ? q->path != nullptr : q->path == nullptr)
        return WksSlotRefuse(v, memory ? 10119 : 10109);
    if (memory ? (q->memory == nullptr || q->memorySize <= 0) : (q->memory != nullptr || q->memorySize != 0))
        return WksSlotRefuse(v, 10119);
    if (!WksValidFormatCode(q->formatCode))
        return WksSlotRefuse(v, kFileMsgBadCode);
    return true;
}

int SlotImport(void* frame, WksImportRequest* request, bool memory) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr || !ImportRequestValid(v, request, memory))
        return 0;
    if (WksSlotBusy(v))
        return 0;
    int ok;
    {
        // The inner block ends the redraw hold before RefreshViews runs; the import's result is
        // kept in ok meanwhile.
        WksRedrawSuspender hold(v->grid);
        ok = ImportIntoGrid(v, v->grid, request);
    }
    RefreshViews(v->grid);
    return ok;
}

int Slot57ImportFile(void* frame, WksImportRequest* request) {
    return SlotImport(frame, request, false);
}
int Slot58ImportMemory(void* frame, WksImportRequest* request) {
    return SlotImport(frame, request, true);
}

bool ExportRequestValid(WksView* v, const WksExportRequest* q, bool memory) {
    if (q == nullptr)
        return WksSlotRefuse(v, 10109);
    if (!WksInSheet(q->firstRow))
        return WksSlotRefuse(v, 10107);
    if (!WksInSheet(q->firstColumn))
        return WksSlotRefuse(v, 10108);
    // The last row and column are computed in 64 bits so that a huge count cannot wrap past the
    // test. Starting at kWksLast, a count of 1 passes and 2 fails; a count of 0 passes too.
    if (q->rowCount < 0 || q->columnCount < 0 || int64_t(q->firstRow) + q->rowCount - 1 > kWksLast ||
        int64_t(q->firstColumn) + q->columnCount - 1 > kWksLast)
        return WksSlotRefuse(v, 10119);
    if (!memory && q->path == nullptr)
        return WksSlotRefuse(v, 10109);
    if (!WksValidFormatCode(q->formatCode))
        return WksSlotRefuse(v, kFileMsgBadCode);
    return true;
}

int SlotExport(void* frame, WksExportRequest* request, bool memory) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr || !ExportRequestValid(v, request, memory))
        return 0;
    if (WksSlotBusy(v))
        return 0;
    // The last argument has the opposite sense of memory: it is true for an export to a file.
    return ExportRangeOfGrid(v, v->grid, request, !memory);
}

int Slot59ExportFile(void* frame, WksExportRequest* request) {
    return SlotExport(frame, request, false);
}
int Slot60ExportMemory(void* frame, WksExportRequest* request) {
    return SlotExport(frame, request, true);
}

} // namespace

void WksFillFileSlots(WksFunctionTable* table) {
    table->ImportFile = &Slot57ImportFile;
    table->ImportMemory = &Slot58ImportMemory;
    table->ExportFile = &Slot59ExportFile;
    table->ExportMemory = &Slot60ExportMemory;
}
