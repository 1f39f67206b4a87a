// The export run: a range of a grid goes to a worksheet export filter in two
// passes, the formats first (so that the filter can build its format
// tables), then the formats again and every cell of the range.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <platform/base/Kernel.h>
#include <platform/base/Module.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Ui.h>
#include <toolbase/Progress.h>

#include "context.h"
#include "fileio.h"
#include "grid.h"
#include "style.h"
#include "view.h"
#include "wkserror.h"
#include "wswexp.h"

using namespace plat;

namespace {

constexpr int kSaveMsgLimits = 10029;

// One bit for each feature the exported range uses. They are compared directly with the filter's
// Capabilities(), so the values must agree with that numbering.
enum : int {
    kBitDefaultWidth = 0x1,
    kBitColumnWidth = 0x2,
    kBitDefaultHeight = 0x4,
    kBitRowHeight = 0x8,
    kBitDefaultStyle = 0x10,
    kBitRowStyle = 0x20,
    kBitColumnStyle = 0x40,
    kBitKind = 0x80,
    kBitDecimals = 0x100,
    kBitThousands = 0x200,
    kBitAlignment = 0x400,
    kBitFill = 0x800,
    kBitFont = 0x1000,
};

// The figures every export compares with, taken at the first export.
struct SaveStandards {
    int rowHeightTwips;
    int columnWidthTwips;
    WksApiStyle api;
    LOGFONT font;
};

const SaveStandards& Standards() {
    // A local static is set up once, so a later change of the screen's resolution does not alter
    // these figures.
    static const SaveStandards s = [] {
        SaveStandards t{};
        WksScreenMetrics m = WksScreen();
        // This gives 255 twips, or 12.75 points.
        t.rowHeightTwips = 1275 * 20 / 100;
        // The width is 8.43 characters. With 7 pixels a character at 96 dpi it comes to 885 twips.
        t.columnWidthTwips = MulDiv(843, m.charWidth * 1440, m.dpiX * 100); // rounded as the grid rounds
        const WksCellStyle* style0 = WksStyleTable::Instance().Get(0);
        WksCellStyle base = style0 != nullptr ? *style0 : WksCellStyle::Default();
        base.ToApi(t.api);
        t.font = base.font;
        return t;
    }();
    return s;
}

// Shared by both passes of one export. The driver and the request belong to ExportRangeOfGrid and
// must outlive it.
struct SaveRun {
    WksView* view;
    WksGrid* grid;
    WksExportRequest* request;
    WswFilter* driver;
    // Collected by the functions that send styles and sizes; ExportRangeOfGrid reads it after the
    // first pass.
    int bits = 0;
    int steps = 0, totalSteps = 0;
    std::map<std::string, int> charHeights; // LOGFONT bytes to twips, for one export
};

// The character height of a cell font (positive height) in twips.
int CharHeightTwips(SaveRun& run, const LOGFONT& lf) {
    // The raw bytes are the key. Bytes left over behind the face name's NUL can make equal fonts
    // differ, which costs only another measurement.
    std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
    if (auto it = run.charHeights.find(key); it != run.charHeights.end())
        return it->second;
    int dpiY = WksScreen().dpiY;
    // If nothing can be measured, the cell height itself is used as the character height.
    int pixels = lf.lfHeight;
    HDC dc = GetDC(nullptr);
    if (dc == nullptr) {
        WKS_REPORT(0, kWksNotice, "Can't create DC for text metrics");
    } else {
        HFONT font = CreateFontIndirect(&lf);
        HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
        TEXTMETRIC tm{};
        // The internal leading is what separates cell height from character height. A height of 16
        // with a measured 16 and a leading of 3 gives 13 pixels, which is 195 twips at 96 dpi.
        if (font != nullptr && GetTextMetrics(dc, &tm) && tm.tmHeight > 0)
            pixels = MulDiv(tm.tmHeight - tm.tmInternalLeading, lf.lfHeight, tm.tmHeight);
        else
            WKS_REPORT(0, kWksNotice, "Can't get text metrics");
        if (old != nullptr)
            SelectObject(dc, old);
        if (font != nullptr)
            DeleteObject(font);
        ReleaseDC(nullptr, dc);
    }
    int twips = MulDiv(pixels, 1440, dpiY);
    run.charHeights.emplace(std::move(key), twips);
    return twips;
}

// Builds the filter's form of a style and, as a side effect, marks in run.bits each property that
// differs from the standards. An index the table does not know is sent as the default style.
WswStyle MakeWswStyle(SaveRun& run, int index) {
    WswStyle w{};
    const WksCellStyle* s = WksStyleTable::Instance().Get(index);
    WksCellStyle fallback = WksCellStyle::Default();
    if (s == nullptr)
        s = &fallback;
    WksApiStyle api;
    s->ToApi(api);
    w.numberKind = api.formatKind;
    w.decimals = api.decimals;
    w.options = api.options;
    w.alignment = api.alignment;
    w.hasFill = api.fillColour != kWksSystemColour ? 1 : 0;
    w.textColour = int32_t(api.textColour);
    w.fillColour = int32_t(api.fillColour);
    w.font = s->font;
    // The filter expects twips. The stored size is exact and comes first; a negative height is
    // character height in pixels (-13 at 96 dpi gives 195); a positive one is cell height and has
    // to be measured.
    if (s->fontHeightTwips != 0)
        w.font.lfHeight = s->fontHeightTwips;
    else if (s->font.lfHeight < 0)
        w.font.lfHeight = MulDiv(-s->font.lfHeight, 1440, WksScreen().dpiY);
    else if (s->font.lfHeight > 0)
        w.font.lfHeight = CharHeightTwips(run, s->font);
    // A style without a format text gets one of two fixed texts, and MakeImportedStyle recognises
    // both when such a file is read again.
    if (s->numberFormat.GetText(w.formatString, sizeof w.formatString) <= 0)
        std::snprintf(w.formatString, sizeof w.formatString, "%s",
                      (api.options & 1) ? "###,###,###" : "General");

    const SaveStandards& d = Standards();
    if (api.formatKind != d.api.formatKind)
        run.bits |= kBitKind;
    if (api.decimals != d.api.decimals)
        run.bits |= kBitDecimals;
    // Only the lowest option, the thousands separator, is compared; other options do not set a
    // bit.
    if ((api.options & 1) != (d.api.options & 1))
        run.bits |= kBitThousands;
    if (api.alignment != d.api.alignment)
        run.bits |= kBitAlignment;
    if (api.fillColour != d.api.fillColour)
        run.bits |= kBitFill;
    if (!WksFontsEqual(s->font, d.font))
        run.bits |= kBitFont;
    return w;
}

// Two entries of the table can have different numbers and the same content. An unknown index
// equals only itself.
bool StylesEqual(int a, int b) {
    if (a == b)
        return true;
    const WksCellStyle* x = WksStyleTable::Instance().Get(a);
    const WksCellStyle* y = WksStyleTable::Instance().Get(b);
    return x != nullptr && y != nullptr && x->Equals(*y);
}

// False when the host asked to stop.
// The progress of a walk over the range: `phase` (0 to 3) counts whole
// walks over its rows, `offset` the row within one. Only rows that hold
// something are walked, so a step may jump ahead.
bool Step(SaveRun& run, int phase, int offset) {
    _HVPROGRESS* p = run.request->progress;
    if (p == nullptr)
        return true;
    // Each pass walks the rows twice, so four walks make the whole. With 100 rows, phase 2 and
    // offset 9 give step 210 of 400.
    run.steps = phase * run.request->rowCount + offset + 1;
    p->wType = 3;
    p->dFraction = run.totalSteps > 0 ? double(run.steps) / run.totalSteps : 1.0;
    // Here each answer other than 0 stops the run, whereas the import stops only on 1.
    return run.view->Notify(kWksNotifyProgress, p) == 0;
}

double WidthInChars(int widthUnits) {
    return double(WksWidthToTwips(widthUnits)) / WksScreen().BaseUnitTwips();
}

// The sheet's defaults are sent at the start of each pass, and the rows and columns after them
// send only what departs from them.
int SendDefaults(SaveRun& run) {
    WksGrid& g = *run.grid;
    WswSheetDefaults d{};
    int heightTwips = WksHeightToTwips(g.defaultRowHeight);
    int widthTwips = WksWidthToTwips(g.defaultColumnWidth);
    // A twentieth turns twips into points: 255 becomes 12.75. Widths go out in characters instead.
    d.rowHeight = heightTwips * 0.05;
    d.columnWidth = WidthInChars(g.defaultColumnWidth);
    d.style = MakeWswStyle(run, g.defaultStyle);
    if (heightTwips != Standards().rowHeightTwips)
        run.bits |= kBitDefaultHeight;
    if (widthTwips != Standards().columnWidthTwips)
        run.bits |= kBitDefaultWidth;
    const WksCellStyle* own = WksStyleTable::Instance().Get(g.defaultStyle);
    const WksCellStyle* style0 = WksStyleTable::Instance().Get(0);
    if (own == nullptr || style0 == nullptr || !own->Equals(*style0))
        run.bits |= kBitDefaultStyle;
    return run.driver->SheetDefaults(&d);
}

// Sends a row only if it has a height or a style of its own. With neither the answer is 1, so the
// pass goes on as after a record that was accepted.
int SendRow(SaveRun& run, int row) {
    WksGrid& g = *run.grid;
    WswRowFormat f{};
    f.index = row;
    if (!g.HasDefaultHeight(row)) {
        f.flags |= WSW_ROW_SIZE;
        f.size = WksHeightToTwips(g.RowHeight(row)) * 0.05;
        run.bits |= kBitRowHeight;
    }
    int style = g.RowStyle(row);
    // The numbers are compared first because that is cheap; the content is compared only if they
    // differ, so an equal style under another number is not sent.
    if (style != g.defaultStyle && !StylesEqual(style, g.defaultStyle)) {
        f.flags |= WSW_ROW_STYLE;
        f.style = MakeWswStyle(run, style);
        run.bits |= kBitRowStyle;
    }
    return f.flags == 0 ? 1 : run.driver->RowFormat(&f);
}

// Uses the same record as a row, with the column as its index and the size in characters instead
// of points.
int SendColumn(SaveRun& run, int column) {
    WksGrid& g = *run.grid;
    WswRowFormat f{};
    f.index = column;
    if (!g.HasDefaultWidth(column)) {
        f.flags |= WSW_ROW_SIZE;
        f.size = WidthInChars(g.ColumnWidth(column));
        run.bits |= kBitColumnWidth;
    }
    int style = g.ColumnStyle(column);
    if (style != g.defaultStyle && !StylesEqual(style, g.defaultStyle)) {
        f.flags |= WSW_ROW_STYLE;
        f.style = MakeWswStyle(run, style);
        run.bits |= kBitColumnStyle;
    }
    return f.flags == 0 ? 1 : run.driver->ColumnFormat(&f);
}

// Cells that take their style from row, column or sheet are passed over with 1. The FindCell below
// relies on an own style meaning that the cell exists.
int SendCellFormat(SaveRun& run, int row, int column) {
    if (run.grid->StyleSource(row, column) != WSW_STYLE_OWN)
        return 1;
    WswCell c{};
    c.flags = WSW_CELL_OWN_STYLE;
    c.row = row;
    c.column = column;
    c.styleSource = WSW_STYLE_OWN;
    c.style = MakeWswStyle(run, run.grid->FindCell(row, column)->Style());
    return run.driver->CellFormat(&c);
}

int SendCell(SaveRun& run, int row, int column) {
    WswCell c{};
    c.row = row;
    c.column = column;
    const WksCell* cell = run.grid->FindCell(row, column);
    int source = run.grid->StyleSource(row, column);
    c.styleSource = source;
    if (cell == nullptr) {
        // A cell that is not there cannot have its own style, so that source is replaced by the
        // sheet's.
        c.styleSource = source == WSW_STYLE_OWN ? WSW_STYLE_SHEET : source;
        return run.driver->BlankCell(&c);
    }
    if (source == WSW_STYLE_OWN) {
        c.flags = WSW_CELL_OWN_STYLE;
        c.style = MakeWswStyle(run, cell->Style());
    }
    switch (cell->CellType()) {
    case WksCell::kText:
        c.text = cell->Text();
        return run.driver->TextCell(&c);
    case WksCell::kNumber:
    case WksCell::kTypedNumber:
        c.value = cell->Number();
        return run.driver->NumberCell(&c);
    default:
        // A cell that holds only a style ends here and goes out as a blank with that style.
        return run.driver->BlankCell(&c);
    }
}

// The cells the store holds in the range, row by row: the cells of each
// band of block rows are gathered from the columns that hold a block there
// and visited across. The walk costs what the store holds, never the area
// of the range (one cell at the far corner of a sheet is one visit).
template <typename Visit> bool ForEachStoredCell(const WksGrid& g, const WksRange& range, Visit visit) {
    // The map keeps the bands in row order, and the columns are added in rising order. This is
    // what makes the visits run row by row and from left to right.
    std::map<int, std::vector<std::pair<int, const WksCellBlock*>>> bands; // block number: column, block
    for (auto it = g.Columns().lower_bound(range.firstColumn);
         it != g.Columns().end() && it->first <= range.lastColumn; ++it)
        for (const WksCellBlock* b = it->second.firstBlock; b != nullptr; b = b->next) {
            // The product is made in 64 bits so that a high block number cannot overflow.
            const int64_t top = int64_t(b->number) * kWksBlockRows;
            if (top + kWksBlockRows > range.firstRow && top <= range.lastRow)
                bands[b->number].emplace_back(it->first, b);
        }
    for (const auto& [number, blocks] : bands) {
        const int64_t top = int64_t(number) * kWksBlockRows;
        // The range is cut down to the rows of this block. If a block had 16 rows, rows 20 to 40
        // would take entries 4 to 15 of block 1.
        const int first = int(std::max<int64_t>(0, range.firstRow - top));
        const int last = int(std::min<int64_t>(kWksBlockRows - 1, range.lastRow - top));
        for (int i = first; i <= last; ++i) {
            const int row = int(top + i);
            for (const auto& [column, block] : blocks) {
                const WksCell& c = block->cells[i];
                // A block also holds entries never used, with neither type nor style, and these
                // are skipped. The first visit that answers false ends the whole walk.
                if ((c.CellType() != 0 || c.Style() != 0) && !visit(row, column))
                    return false;
            }
        }
    }
    return true;
}

// One pass over the formats; with `cells` the second pass's cell records
// take the place of the cell formats. Rows, columns and cells are those the
// grid holds inside the range: a row or column without an entry has neither
// a size nor a style of its own, and a cell the store does not hold needs no
// record (its row, column or sheet style is sent with those).
bool SendPass(SaveRun& run, bool cells) {
    const WksExportRequest& q = *run.request;
    const WksGrid& g = *run.grid;
    if (!SendDefaults(run))
        return false;
    // An empty range is a success: the defaults have been sent and there is nothing else to send.
    if (q.rowCount <= 0 || q.columnCount <= 0)
        return true;
    const WksRange range{q.firstRow, q.firstColumn, q.firstRow + q.rowCount - 1,
                         q.firstColumn + q.columnCount - 1};
    // The first pass reports as phases 0 and 1, the second as 2 and 3, so the fraction goes on
    // rising across both.
    const int phase = cells ? 2 : 0;
    for (auto it = g.Rows().lower_bound(range.firstRow); it != g.Rows().end() && it->first <= range.lastRow;
         ++it)
        if (!Step(run, phase, it->first - q.firstRow) || !SendRow(run, it->first))
            return false;
    for (auto it = g.Columns().lower_bound(range.firstColumn);
         it != g.Columns().end() && it->first <= range.lastColumn; ++it)
        if (!SendColumn(run, it->first))
            return false;
    // Progress is reported once for each row that holds cells, not for each cell; -1 matches no
    // row, so the first one is reported.
    int stepped = -1;
    return ForEachStoredCell(g, range, [&](int row, int column) {
        if (row != stepped && !Step(run, phase + 1, row - q.firstRow))
            return false;
        stepped = row;
        return (cells ? SendCell(run, row, column) : SendCellFormat(run, row, column)) != 0;
    });
}

// 1 go on, 0 stop without message, -1 stop with 10000.
int Ask(WksView* view, int code, void* data) {
    // The host's 1 means go on and 2 means the user declined, which needs no message. Other
    // answers, such as a host that does not handle the question, end in the general error.
    int answer = view->Notify(code, data);
    if (answer == 1)
        return 1;
    if (answer == 2)
        return 0;
    return -1;
}

// Turns an answer of Ask other than 1 into the export's failure result.
int Stop(int asked) {
    if (asked < 0)
        WKS_REPORT(kWksMsgInternal, kWksUserError);
    return 0;
}

// Only the first selected range is passed on. With no selection its four fields keep the zeros
// they were set up with.
void FillWindowFields(WksView* view, WswExportRequest& w) {
    w.activeRow = view->selection.ActiveRow();
    w.activeColumn = view->selection.ActiveColumn();
    int r1, c1, r2, c2;
    if (view->selection.Count() > 0 && view->selection.GetRange(0, &r1, &c1, &r2, &c2)) {
        w.selectionFirstRow = r1;
        w.selectionFirstColumn = c1;
        w.selectionRowCount = r2 - r1 + 1;
        w.selectionColumnCount = c2 - c1 + 1;
    }
}

// The colon counts as a separator too, so "C:book" gives "book". A path that ends in a separator
// gives an empty name.
const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            name = p + 1;
    return name;
}

} // namespace

// Writes to the file named in the request, or to a memory block when toFile is false; questions to
// the user and the message about limits are for files only. Returns 1 only if the filter took
// every step.
int ExportRangeOfGrid(WksView* view, WksGrid* grid, WksExportRequest* request, bool toFile) {
    WksExportRequest& q = *request;
    WksFilterEntry entry{};
    if (!WksFilterOfCode(q.formatCode, &entry) || entry.exportLibrary[0] == '\0') {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        return 0;
    }
    HINSTANCE self =
        reinterpret_cast<HINSTANCE>(ModuleFromAddress(reinterpret_cast<const void*>(&ExportRangeOfGrid)));
    WswFilter driver(self, entry.exportLibrary,
                     reinterpret_cast<HVErrorFunc>(WksTheContext().messageCallback));

    WswExportRequest w{};
    w.path = toFile ? q.path : nullptr;
    // The filter gets the addresses of the request's own fields, so the block it makes and its
    // size reach the caller without copying.
    w.memoryHandle = toFile ? nullptr : &q.memory;
    w.memorySize = toFile ? nullptr : &q.memorySize;
    w.firstRow = q.firstRow;
    w.firstColumn = q.firstColumn;
    w.rowCount = q.rowCount;
    w.columnCount = q.columnCount;
    w.formatCode = q.formatCode;
    w.options = q.options;
    FillWindowFields(view, w);

    if ((grid->flags & WksGrid::kFlagSeveralSheets) && toFile) {
        // A copy is needed because the notification takes a pointer to data that is not const.
        std::string name = FileNamePart(q.path);
        if (int asked = Ask(view, kWksNotifyLeavesSheets, name.data()); asked != 1)
            return Stop(asked);
    }
    if (!driver.Load())
        return 0;
    // Reckoned in 64 bits, because first row plus count can pass the range of int.
    int64_t lastRow = int64_t(q.firstRow) + q.rowCount - 1,
            lastColumn = int64_t(q.firstColumn) + q.columnCount - 1;
    // Both sides count from zero, while the message counts from one: 300 rows starting at row 0
    // have 299 as the last row and are reported as 300.
    if (lastRow > driver.MaxRow() || lastColumn > driver.MaxColumn()) {
        if (toFile)
            WKS_REPORT(kSaveMsgLimits, kWksUserError, q.firstRow + q.rowCount, q.firstColumn + q.columnCount,
                       entry.name, driver.MaxRow() + 1, driver.MaxColumn() + 1);
        return 0;
    }
    // The filter gets a pointer into the grid's title, so the title must not change while the
    // export runs.
    w.title = grid->title.c_str();
    if (!driver.BeginExport(&w))
        return 0;

    SaveRun run{view, grid, request, &driver, 0, 0, 0, {}};
    run.totalSteps = 4 * q.rowCount;
    // The first pass must be complete before the question below, because it is what fills
    // run.bits.
    if (!SendPass(run, false))
        return 0;
    // What remains are features the range uses and the filter cannot store: with kBitFont in the
    // bits but not in the capabilities, the user is asked. An export to memory goes on without
    // asking.
    if ((run.bits & ~driver.Capabilities()) != 0 && toFile)
        if (int asked = Ask(view, kWksNotifyLosesFormatting, &entry); asked != 1)
            return Stop(asked);
    // The order is fixed by the short circuit: each step runs only if the one before it succeeded,
    // and the cells must lie between BeginCells and EndExport.
    if (!driver.BeginCells() || !SendPass(run, true) || !driver.Selection() || !driver.EndExport())
        return 0;
    return 1;
}
