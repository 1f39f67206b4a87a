// The import run: a worksheet import filter reads a file or memory block
// and hands its records one by one to the receiver here, which writes cells,
// styles, sizes and the title into the grid relative to the target cell.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <platform/base/GlobalMemory.h>
#include <platform/base/Kernel.h>
#include <platform/base/Text.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Ui.h>
#include <toolbase/FileUtil.h>
#include <toolbase/Progress.h>

#include "context.h"
#include "fileio.h"
#include "grid.h"
#include "style.h"
#include "view.h"
#include "wkserror.h"

using namespace plat;

namespace {

// Message numbers shown to the user through WKS_REPORT; the last one goes out through
// WsiReportLoaderError instead.
enum : int {
    kReadMsgCannotOpen = 10020,
    kReadMsgCannotLoad = 10021,
    kReadMsgNotFound = 10022,
    kReadMsgCannotRead = 10023,
    kReadMsgOutOfBounds = 10027,
    kReadMsgLoaderMemory = 12901,
};

// Codes left on the grid by SetError for the calling program. They are a separate numbering from
// the messages above, so a failure usually needs one of each.
enum : int {
    kReadErrCannotOpen = 10,
    kReadErrNoLoader = 11,
    kReadErrCannotLoad = 13,
    kReadErrCannotRead = 14,
};

// This value and the next lie outside 1 to 7, the results RunFilter lets through from a filter, so
// Finish can tell them from a filter's own answer.
constexpr int kReadFilterFailed = 8;
constexpr int kReadOtherFailure = 9;
constexpr uint16_t kReadWarning = 0x8002;

// The state of one import. It lives on the stack of ImportIntoGrid and travels through the filter
// as hostContext, so it must outlast the filter call.
struct WsiImportJob {
    WksView* view = nullptr;
    WksGrid* grid = nullptr;
    // Records count rows and columns from zero at the target cell; the grid's own positions are
    // these values plus the record's.
    int targetRow = 0, targetColumn = 0;
    int maxRelativeRow = 0, maxRelativeColumn = 0;
    // The furthest row and column written, in grid positions and not relative to the target; -1
    // means nothing has been reached.
    int lastRow = -1, lastColumn = -1;
    WsiLoader* loader = nullptr;
    WsiHandle instance = nullptr;
    WsiFunctionTable table{};
    _HVPROGRESS* progress = nullptr;
    int lastPermille = 0;
    int activeRow = 0, activeColumn = 0;
    // First row, first column, row count, column count. Both counts at zero mean the file named no
    // selection, which FillResults relies on.
    int selection[4] = {};
    HWND owner = nullptr;
    int inputSize = 0;
    bool outOfBounds = false;
    // Face heights in pixels by face, size, weight and slant, measured once
    // an import.
    std::map<std::string, int> faceHeights;
};

// A window for which GetParent gives nothing is passed over for the active window. The result is
// the top-level window of the one chosen, or null when there is none.
HWND OwnerOf(HWND window) {
    HWND start = GetParent(window) != nullptr ? window : GetActiveWindow();
    return start != nullptr ? GetAncestor(start, GA_ROOT) : nullptr;
}

// Both marks only grow. A caller that wants to move just one of them passes the current value of
// the other, as the row and column formats do.
void Reach(WsiImportJob& job, int row, int column) {
    if (row > job.lastRow)
        job.lastRow = row;
    if (column > job.lastColumn)
        job.lastColumn = column;
}

// Tests a record's relative position. A miss is remembered in the job while the receivers still
// answer 1, so the filter carries on and Finish gives one warning for all the dropped records.
bool InBounds(WsiImportJob& job, int row, int column) {
    if (row >= 0 && row <= job.maxRelativeRow && column >= 0 && column <= job.maxRelativeColumn)
        return true;
    job.outOfBounds = true;
    return false;
}

// --- styles of format records ------------------------------------------------

uint8_t CharSetOf(uint16_t style) {
    // Bits 8 to 10 pick the character set: 2 is the symbol set, 128 Shift-JIS and 255 the OEM set;
    // other values give the ANSI set, 0.
    switch (style & 0x700) {
    case 0x200:
        return 2;
    case 0x300:
        return 128;
    case 0x400:
        return 255;
    default:
        return 0;
    }
}

void ApplyFont(WksCellStyle& s, const WsiFontBlock& f) {
    LOGFONT lf{};
    // The size is in twips, 1440 to the inch, and a negative height asks for character height
    // rather than cell height. At 96 dpi, 200 twips give 13.33 and so -13.
    lf.lfHeight = -MulDiv(f.size, WksScreen().dpiY, 1440);
    // The low four bits hold the weight in hundreds: 7 becomes 700, which is bold.
    lf.lfWeight = (f.style & 0xF) * 100;
    lf.lfItalic = (f.style & WSI_FONT_ITALIC) ? 1 : 0;
    lf.lfUnderline = (f.style & WSI_FONT_UNDERLINE) ? 1 : 0;
    lf.lfStrikeOut = (f.style & WSI_FONT_STRIKEOUT) ? 1 : 0;
    lf.lfCharSet = CharSetOf(f.style);
    lf.lfPitchAndFamily = f.pitchAndFamily;
    // The face field holds 31 bytes and its NUL; a longer name is cut where
    // no UTF-8 character is split.
    const size_t face = Utf8PrefixLength(f.faceName, strnlen(f.faceName, sizeof f.faceName), 31);
    std::memcpy(lf.lfFaceName, f.faceName, face);
    lf.lfFaceName[face] = '\0';
    // The font is created only to see whether the system accepts the description. If it does not,
    // the style keeps its former font; the handle is not needed, since the style stores the
    // LOGFONT.
    HFONT font = CreateFontIndirect(&lf);
    if (font == nullptr)
        return;
    DeleteObject(font);
    s.font = lf;
    // The exact size is kept beside the rounded pixels, and the export prefers it. From -13 pixels
    // at 96 dpi it would get back 195 twips instead of 200.
    s.fontHeightTwips = f.size;
}

// Codes 0 and 1 both become 0, the codes 2 to 4 move down by one, and an unknown code leaves the
// style's alignment as it was.
int AlignmentOf(int recordAlignment, int current) {
    switch (recordAlignment) {
    case 0:
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    default:
        return current;
    }
}

// A format text of the style's own (the empty text: the general format);
// the kind then follows from the text. False leaves the style unchanged.
bool SetFormatText(WksCellStyle& s, const char* text) {
    // The text is tried on a temporary format, so that a rejected text cannot leave the style half
    // changed.
    WksNumberFormat format;
    if (!format.SetText(text))
        return false;
    s.numberFormat = format;
    s.formatFlags = format.IsGeneral() ? (kWksKindGeneral | 2) : 0;
    return true;
}

// The kind a format record names, in the host interface's numbering.
bool SetRecordKind(WksCellStyle& s, const WsiFormatData& f, bool thousands) {
    // Without their flags, kind and decimals fall back to 0 and 2. The decimals are then held
    // between 0 and 255.
    int kind = (f.flags & WSI_FORMAT_KIND) ? f.numberKind : 0;
    int decimals = (f.flags & WSI_FORMAT_DECIMALS) ? f.decimals : 2;
    if (decimals < 0)
        decimals = 0;
    if (decimals > 255)
        decimals = 255;
    int options = thousands ? 1 : 0;
    // Percent goes through a format text rather than SetKind. With two decimals and thousands the
    // text is "#,##0.00%"; at most 30 decimals are written out.
    if (kind == 4) { // percent: "0%" with the decimals
        std::string text = options ? "#,##0" : "0";
        if (decimals > 0)
            text += "." + std::string(size_t(decimals < 30 ? decimals : 30), '0');
        text += "%";
        return SetFormatText(s, text.c_str());
    }
    // The record's kinds 1 and 2 keep their number, 5 becomes 3, and the remaining ones become 0.
    int apiKind = kind == 1 ? 1 : kind == 2 ? 2 : kind == 5 ? 3 : 0;
    return s.SetKind(apiKind, decimals, options, 0);
}

// The base style changed by a format record; the index has a use taken.
int MakeImportedStyle(int baseIndex, const WsiFormatData& f) {
    WksStyleTable& table = WksStyleTable::Instance();
    const WksCellStyle* base = table.Get(baseIndex);
    if (base == nullptr)
        return 0;
    // The table's entry may serve many cells, so the changes are made on a copy. Each property is
    // touched only if its flag is set; the others come from the base style.
    WksCellStyle s = *base;
    if (f.flags & WSI_FORMAT_ALIGNMENT) {
        s.alignment = AlignmentOf(f.alignment & WSI_ALIGNMENT_CODE_MASK, s.alignment);
        s.wrap = (f.alignment & WSI_ALIGNMENT_WRAP) != 0;
    }
    if (f.flags & WSI_FORMAT_TEXT_COLOUR)
        s.textColour = uint32_t(f.textColour);
    if (f.flags & WSI_FORMAT_FILL_COLOUR)
        s.fillColour = uint32_t(f.fillColour);
    if (f.flags & WSI_FORMAT_FONT)
        ApplyFont(s, f.font);
    bool thousands = false, textSet = false;
    if (f.flags & WSI_FORMAT_STRING) {
        // The record's field may be filled to its last byte without a NUL, hence the extra byte
        // here.
        char text[sizeof f.formatString + 1];
        std::memcpy(text, f.formatString, sizeof f.formatString);
        text[sizeof f.formatString] = '\0';
        // This text stands for a plain number with thousands separators, not for a custom format.
        // The old format is cleared and the kind is set further down; MakeWswStyle writes the same
        // text on export.
        if (std::strcmp(text, "###,###,###") == 0) {
            s.numberFormat.Clear();
            thousands = true;
        } else {
            // "General" is passed on as null, which selects the general format.
            textSet = SetFormatText(s, std::strcmp(text, "General") == 0 ? nullptr : text);
        }
    }
    // An accepted format text wins over kind and decimals. They are used when there was no text,
    // when it was rejected, or when it was the thousands marker.
    if (!textSet && (thousands || (f.flags & (WSI_FORMAT_KIND | WSI_FORMAT_DECIMALS | WSI_FORMAT_COMMAS))))
        SetRecordKind(s, f, thousands || (f.flags & WSI_FORMAT_COMMAS) != 0);
    return table.Add(s);
}

// Sets a row's, column's or cell's style through `set` and drops the use
// MakeImportedStyle took (the setter takes its own).
template <typename Set> bool UseStyle(int index, Set set) {
    // The setter must run before the release: until it has taken its own use, ours may be the only
    // one that keeps a new style in the table.
    bool ok = set(index) != 0;
    WksStyleTable::Instance().Release(index);
    return ok;
}

// A row lower than its tallest face grows to hold it, as the programs that
// wrote the file show it: the face's height between the grid lines (the
// painter sets such a face in the cell's whole inside).
int FaceHeight(const WksCellStyle& s) {
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontIndirect(&s.font);
    TEXTMETRIC tm{};
    bool measured = false;
    if (font != nullptr) {
        // The old font has to be selected back before DeleteObject, because a font still selected
        // into a device context must not be deleted.
        HGDIOBJ old = SelectObject(screen, font);
        measured = GetTextMetrics(screen, &tm) != 0;
        SelectObject(screen, old);
        DeleteObject(font);
    }
    ReleaseDC(nullptr, screen);
    // Zero tells GrowRowForFont that there is no height to go by, and the row then stays as it is.
    return measured ? tm.tmHeight : 0;
}

// Only ever raises a row, so after several cells of one row the tallest face decides.
void GrowRowForFont(WsiImportJob& job, int row, int styleIndex) {
    const WksCellStyle* s = WksStyleTable::Instance().Get(styleIndex);
    int current = job.grid->RowHeight(row);
    // A row of height 0 keeps it; growing it would bring a hidden row into view.
    if (s == nullptr || current == 0)
        return;
    std::string key = std::string(s->font.lfFaceName) + "/" + std::to_string(s->font.lfHeight) + "/" +
                      std::to_string(s->font.lfWeight) + "/" + std::to_string(int(s->font.lfItalic));
    // A height is measured only when the key is new. A failed measurement is stored as 0 as well
    // and not tried again.
    auto [it, fresh] = job.faceHeights.try_emplace(key, 0);
    if (fresh)
        it->second = FaceHeight(*s);
    int face = it->second;
    // Row heights are in 1/256 pixel and are rounded to whole pixels for the test; one pixel is
    // added for the grid line. A face of 16 pixels needs 17, so a row of 4096 (16 pixels) grows to
    // 4352.
    if (face > 0 && (current + 128) / 256 < face + 1)
        job.grid->SetRowHeight(row, (face + 1) * 256, true);
}

int ColumnCharsToWidth(int chars) {
    return WksTwipsToWidth(int64_t(WksScreen().BaseUnitTwips()) * chars);
}

// --- records ---------------------------------------------------------------------

int ReceiveFormat(WsiImportJob& job, const WsiRecord& r) {
    // The scope flags are tested from sheet to row to column, and the first one set decides; a
    // record with none of them is for a single cell. Answer 0 is given only when the cell cannot
    // be created.
    const WsiFormatData& f = r.format;
    WksGrid& g = *job.grid;
    bool styled = (f.flags & WSI_FORMAT_STYLE_MASK) != 0;
    // A negative width or height counts as not given, even with its flag set.
    bool width = (f.flags & WSI_FORMAT_WIDTH) && f.columnWidth >= 0;
    bool height = (f.flags & WSI_FORMAT_HEIGHT) && f.rowHeight >= 0;
    if (f.flags & WSI_FORMAT_SHEET) {
        if (height)
            g.SetDefaultHeight(WksTwipsToHeight(f.rowHeight), true);
        if (width)
            g.SetDefaultWidth(ColumnCharsToWidth(f.columnWidth), true);
        if (styled)
            UseStyle(MakeImportedStyle(g.defaultStyle, f), [&](int i) { return g.SetDefaultStyle(i, true); });
        return 1;
    }
    if (f.flags & WSI_FORMAT_ROW) {
        // A row record has no column of its own, so column 0 is used for the test; the column
        // records below do the same with row 0.
        if (!InBounds(job, r.row, 0))
            return 1;
        int row = job.targetRow + r.row;
        if (height)
            g.SetRowHeight(row, WksTwipsToHeight(f.rowHeight), true);
        if (styled) {
            UseStyle(MakeImportedStyle(g.RowStyle(row), f),
                     [&](int i) { return g.SetRowStyle(row, i, true); });
            // Only a style extends the imported area, and only downwards, as the column mark is
            // passed back unchanged. A record with just a height does not count.
            Reach(job, row, job.lastColumn);
        }
        return 1;
    }
    if (f.flags & WSI_FORMAT_COLUMN) {
        if (!InBounds(job, 0, r.column))
            return 1;
        int column = job.targetColumn + r.column;
        if (width)
            g.SetColumnWidth(column, ColumnCharsToWidth(f.columnWidth), true);
        if (styled) {
            UseStyle(MakeImportedStyle(g.ColumnStyle(column), f),
                     [&](int i) { return g.SetColumnStyle(column, i, true); });
            Reach(job, job.lastRow, column);
        }
        return 1;
    }
    // The bounds test comes first, so a cell record outside the grid is noted for the warning even
    // if it carries no style.
    if (!InBounds(job, r.row, r.column) || !styled)
        return 1;
    int row = job.targetRow + r.row, column = job.targetColumn + r.column;
    WksCell* cell = g.GetOrCreateCell(row, column);
    if (cell == nullptr)
        return 0;
    // A cell without its own style starts from the one it shows through its row, column or sheet.
    // A record that sets only a font thus keeps, say, the row's fill colour.
    int base = cell->Style() != 0 ? cell->Style() : g.EffectiveStyle(row, column);
    UseStyle(MakeImportedStyle(base, f), [&](int i) { return g.SetCellStyle(row, column, i); });
    // This has to follow the change of style, because the height is measured for the style the
    // cell now shows.
    if (f.flags & WSI_FORMAT_FONT)
        GrowRowForFont(job, row, g.EffectiveStyle(row, column));
    Reach(job, row, column);
    return 1;
}

int ReceiveText(WsiImportJob& job, const WsiRecord& r) {
    if (!InBounds(job, r.row, r.column))
        return 1;
    int row = job.targetRow + r.row, column = job.targetColumn + r.column;
    WksGrid& g = *job.grid;
    // The error is cleared to find out whether SetText names one itself. After a success the
    // earlier error is put back, so this call does not hide it.
    int before = g.lastError;
    g.lastError = 0;
    if (!g.SetText(row, column, r.text != nullptr ? r.text : "")) {
        if (g.lastError == 0) // a failure the setter did not name
            g.SetError(kWksErrInternal);
        return 0;
    }
    g.lastError = before;
    Reach(job, row, column);
    return 1;
}

int ReceiveEmpty(WsiImportJob& job, const WsiRecord& r) {
    if (!InBounds(job, r.row, r.column))
        return 1;
    int row = job.targetRow + r.row, column = job.targetColumn + r.column;
    // A missing cell is not created just to be empty. An existing one loses its content and its
    // own style, and in both cases the position counts as reached.
    if (job.grid->FindCell(row, column) != nullptr) {
        job.grid->ClearCell(row, column);
        job.grid->SetCellStyle(row, column, 0);
    }
    Reach(job, row, column);
    return 1;
}

// Answers 1 to go on and 0 to stop the filter. Record types not listed are accepted and ignored.
int Dispatch(WsiImportJob& job, const WsiRecord& r) {
    switch (r.type) {
    case WSI_RECORD_BEGIN:
        job.outOfBounds = false;
        job.inputSize = r.begin.inputSize;
        job.lastRow = job.lastColumn = -1;
        return 1;
    case WSI_RECORD_SHEET_INFO:
        if (r.sheetInfo.flags & WSI_SHEET_ACTIVE_CELL) {
            job.activeRow = r.sheetInfo.activeRow;
            job.activeColumn = r.sheetInfo.activeColumn;
        }
        if (r.sheetInfo.flags & WSI_SHEET_SELECTION) {
            job.selection[0] = r.sheetInfo.firstRow;
            job.selection[1] = r.sheetInfo.firstColumn;
            job.selection[2] = r.sheetInfo.rowCount;
            job.selection[3] = r.sheetInfo.columnCount;
        }
        return 1;
    case WSI_RECORD_NUMBER: {
        if (!InBounds(job, r.row, r.column))
            return 1;
        int row = job.targetRow + r.row, column = job.targetColumn + r.column;
        if (!job.grid->SetNumber(row, column, r.value))
            return 0;
        Reach(job, row, column);
        return 1;
    }
    case WSI_RECORD_TEXT:
        return ReceiveText(job, r);
    case WSI_RECORD_EMPTY:
        return ReceiveEmpty(job, r);
    case WSI_RECORD_FORMAT:
        return ReceiveFormat(job, r);
    case WSI_RECORD_TEXT_ITEM:
        if (r.textItem.flags & WSI_TEXT_TITLE)
            job.grid->title.assign(r.textItem.title, strnlen(r.textItem.title, sizeof r.textItem.title));
        // ExportRangeOfGrid looks at this flag later and asks before it writes such a grid to a
        // file.
        if (r.textItem.flags & WSI_TEXT_SEVERAL_SHEETS)
            job.grid->flags |= WksGrid::kFlagSeveralSheets;
        return 1;
    default:
        return 1;
    }
}

// False when the host asked to cancel.
bool ReportProgress(WsiImportJob& job, int position) {
    if (job.progress == nullptr || job.inputSize <= 0)
        return true;
    // With 2500 of 10000 read, the position is 250 thousandths.
    int permille = MulDiv(position, 1000, job.inputSize);
    // The host is told only after a gain of at least 10 thousandths: after 250 a value of 255 is
    // skipped and 260 reported. From 1000 on, each call is reported.
    if (permille - job.lastPermille < 10 && permille < 1000)
        return true;
    job.lastPermille = permille;
    job.progress->wType = 3;
    job.progress->dFraction = permille * 0.001;
    return job.view->Notify(kWksNotifyProgress, job.progress) != 1;
}

// The filter calls this for each record, with the job as context. The record is stored before
// progress is reported, so a cancel stops the run after that record and does not undo it.
int32_t ReceiveWsiRecord(WsiRecord* record, void* hostContext) {
    auto& job = *static_cast<WsiImportJob*>(hostContext);
    if (record == nullptr)
        return 0;
    int answer = Dispatch(job, *record);
    if (!ReportProgress(job, record->inputPosition))
        return 0;
    return answer;
}

int SubTypeOf(int code) {
    switch (code) {
    case 1:
    case 4:
    case 12:
    case 14:
        return 1;
    case 3:
        return 4;
    case 13:
        return 3;
    default:
        return 0;
    }
}

// The filter's result: 1 to 7 as it gave them, 8 when it could not be
// opened, 9 for anything else.
int RunFilter(WsiImportJob& job, const char* library, const WksImportRequest& q) {
    job.instance = WsiOpenFilter(job.loader, library, &job.table);
    if (job.instance == nullptr)
        return kReadFilterFailed;
    WsiImportRequest request{};
    request.flags = WSI_REQUEST_IMPORT;
    request.ownerWindow = job.owner;
    request.path = q.path != nullptr ? q.path : "";
    request.callbacks = &job.table;
    request.hostContext = &job;
    request.options = WksTheContext().hostVersion >= 5 ? q.options : nullptr;
    request.subType = SubTypeOf(q.formatCode);
    // The receiver is entered once WsiOpenFilter has had the table to fill, and before the import
    // call that needs it.
    job.table.ReceiveRecord = &ReceiveWsiRecord;
    int result = kReadOtherFailure;
    // A path means a file, and a null path means the memory block, which stays locked for the
    // length of the call. An entry the filter does not offer gives 0, which ends as
    // kReadOtherFailure.
    if (q.path != nullptr) {
        result = job.table.ImportFile != nullptr ? job.table.ImportFile(job.instance, &request) : 0;
    } else if (void* data = GlobalLock(q.memory); data != nullptr) {
        result = job.table.ImportMemory != nullptr
                     ? job.table.ImportMemory(job.instance, &request, data, q.memorySize)
                     : 0;
        GlobalUnlock(q.memory);
    }
    // A cancel noted in the progress block outranks what the filter returned, even a success.
    if (job.progress != nullptr && job.progress->bCancelled)
        result = WSI_RESULT_DIALOG_CANCELLED;
    WsiCloseFilter(job.loader, &job.table);
    job.instance = nullptr;
    // An 8 returned by the filter itself becomes 9 here, so it cannot be taken for a filter that
    // failed to open.
    return result >= 1 && result <= 7 ? result : kReadOtherFailure;
}

void FillResults(WsiImportJob& job, WksImportRequest& q) {
    // The count starts at the target cell, not at the first row written: with target row 5 and
    // last row 9, five rows were read.
    q.rowsRead = job.lastRow >= 0 ? job.lastRow - job.targetRow + 1 : 0;
    q.columnsRead = job.lastColumn >= 0 ? job.lastColumn - job.targetColumn + 1 : 0;
    q.activeRow = job.activeRow;
    q.activeColumn = job.activeColumn;
    q.selectionFirstRow = job.selection[0];
    q.selectionFirstColumn = job.selection[1];
    q.selectionRows = job.selection[2];
    q.selectionColumns = job.selection[3];
    int r1, c1, r2, c2;
    // If the file named no selection, the size of the grid's used range is given instead, with -1
    // as the first row and column to mark it.
    if (q.selectionRows == 0 && q.selectionColumns == 0 && job.grid->UsedRange(&r1, &c1, &r2, &c2)) {
        q.selectionFirstRow = q.selectionFirstColumn = -1;
        q.selectionRows = r2 - r1 + 1;
        q.selectionColumns = c2 - c1 + 1;
    }
}

// A zero code or message leaves that part out. The answer is 0 so that callers can return it
// directly as their own failure.
int Failure(WksGrid* grid, int code, int message, const char* argument) {
    if (code != 0)
        grid->SetError(code);
    if (message != 0)
        WKS_REPORT(message, kWksUserError, argument);
    return 0;
}

int Finish(WsiImportJob& job, WksImportRequest& q, int result, const char* library) {
    const char* name = q.path != nullptr ? q.path : "clipboard";
    switch (result) {
    case WSI_RESULT_OK:
        // Records outside the grid were dropped, but the import still succeeds; the user only gets
        // a warning.
        if (job.outOfBounds)
            WKS_REPORT(kReadMsgOutOfBounds, kReadWarning);
        // The results must be in the request before the view is notified, since the notification
        // hands that request on.
        FillResults(job, q);
        job.view->Notify(kWksNotifyImported, &q);
        return 1;
    case WSI_RESULT_DIALOG_CANCELLED:
    case WSI_RESULT_STATUS_CANCELLED:
        return Failure(job.grid, kWksErrCancelled, 0, nullptr);
    case WSI_RESULT_CANNOT_OPEN:
        return Failure(job.grid, kReadErrCannotOpen, kReadMsgCannotOpen, name);
    case kReadFilterFailed:
        return Failure(job.grid, kReadErrCannotLoad, kReadMsgCannotLoad, library);
    default:
        return Failure(job.grid, kReadErrCannotRead, kReadMsgCannotRead, name);
    }
}

} // namespace

// Returns 1 after a complete import and 0 otherwise. Cells written before a failure or a cancel
// stay in the grid.
int ImportIntoGrid(WksView* view, WksGrid* grid, WksImportRequest* request) {
    WksImportRequest& q = *request;
    WksContext& c = WksTheContext();
    WsiImportJob job;
    job.view = view;
    job.grid = grid;
    job.targetRow = q.targetRow;
    job.targetColumn = q.targetColumn;
    // The greatest relative row that still fits: with target row 10 it is kWksLast - 10. InBounds
    // compares with this, so the sum with the target cannot pass the last row.
    job.maxRelativeRow = kWksLast - q.targetRow;
    job.maxRelativeColumn = kWksLast - q.targetColumn;
    job.progress = q.progress;
    job.owner = OwnerOf(view->frame);
    // The address of this very function gives the module that holds this code, which need not be
    // the program's main module.
    HINSTANCE self =
        reinterpret_cast<HINSTANCE>(ModuleFromAddress(reinterpret_cast<const void*>(&ImportIntoGrid)));
    WsiLoaderParams params{
        self,     7, c.hostValue, c.applicationName, "", reinterpret_cast<HVErrorFunc>(c.messageCallback),
        job.owner};
    job.loader = WsiCreateLoader(params);
    if (job.loader == nullptr) {
        grid->SetError(kReadErrNoLoader);
        // There is no loader to report its own failure, so a local one is filled with the same
        // parameters just to carry the message.
        WsiLoader reporter;
        WsiFillLoader(&reporter, params);
        WsiReportLoaderError(&reporter, __FILE_NAME__, __LINE__, kReadMsgLoaderMemory, nullptr,
                             kWksUserError);
        return Failure(grid, 0, kWksMsgInternal, nullptr);
    }
    int result = 0;
    char library[256] = "";
    WksFilterEntry entry{};
    if (!WksFilterOfCode(q.formatCode, &entry) || entry.importLibrary[0] == '\0') {
        // The result of Failure is not needed: `result` is still 0, and control must go on to
        // WsiFreeLoader below.
        Failure(grid, 0, kWksMsgInternal, nullptr);
    } else if (!WksLocateFilterLibrary(self, entry.importLibrary, library, sizeof library)) {
        Failure(grid, 0, kReadMsgNotFound, entry.importLibrary);
    } else {
        result = Finish(job, q, RunFilter(job, library, q), library);
    }
    WsiFreeLoader(job.loader);
    return result;
}
