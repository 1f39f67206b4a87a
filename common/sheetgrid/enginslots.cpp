// The function-table slots that reach a worksheet's grid: window lists, cell
// values and texts, styles, sizes, used ranges, undo records, structural
// edits, the path, the format code and the title. Each checks its arguments
// in the table's one order (slotcheck.h) and changes nothing when a check
// fails; a successful change sets the grid's modified flag.
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include <platform/gdi/Gdi.h>

#include <sheetgrid/StoredCells.h>

#include "context.h"
#include "fileio.h"
#include "numformat.h"
#include "slotcheck.h"
#include "style.h"
#include "utils.h"
#include "view.h"
#include "wkserror.h"

using namespace plat;

namespace {

// These numbers name the argument check that failed and go out through WksSlotRefuse or
// RefusedNull. kMsgBadAddress covers null pointers as well as buffer sizes that are negative or
// too small. kMsgBadContext alone is reported directly, because slot 6 has no grid at that point.
enum : int {
    kMsgBadContext = 10105,
    kMsgBadRow = 10107,
    kMsgBadColumn = 10108,
    kMsgBadAddress = 10109,
    kMsgBadOrder = 10110,
    kMsgBadType = 10102,
    kMsgBadStyle = 10113,
    kMsgBadMode = 10115,
    kMsgBadCode = 10116,
    kMsgBadValue = 10119,
};

// Progress titles of the structural edits.
enum : int {
    kTitleInsertCells = 3003,
    kTitleInsertColumns = 3004,
    kTitleInsertRows = 3005,
    kTitleDeleteCells = 3006,
    kTitleDeleteColumns = 3007,
    kTitleDeleteRows = 3008,
};

constexpr int kInvalidWindowError = 7; // slot 2 without a grid to read from

// ---------------------------------------------------------------------------
// Font handles handed out with style records

// A style keeps its font as a description; the host receives a handle that
// the component owns. One handle serves every style with an equal font, and
// all of them are deleted when the context ends.
std::vector<std::pair<LOGFONT, HFONT>>& ApiFonts() {
    // Built on first use. ApiFont adds to this list and WksReleaseApiFonts empties it, so a handle
    // belongs to the component exactly while it stands here.
    static std::vector<std::pair<LOGFONT, HFONT>> fonts;
    return fonts;
}

HFONT ApiFont(const LOGFONT& lf) {
    auto& fonts = ApiFonts();
    // The search by value keeps the list as long as the number of different fonts, however often
    // the host reads styles: reading the same style twice yields the same handle.
    for (const auto& [known, handle] : fonts)
        if (WksFontsEqual(known, lf))
            return handle;
    HFONT font = CreateFontIndirect(&lf);
    // The stock font is not entered in the list. It belongs to the system, so WksReleaseApiFonts
    // must not delete it, and the next request for this font tries to create it again.
    if (font == nullptr)
        return static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    try {
        fonts.emplace_back(lf, font);
    } catch (const std::bad_alloc&) {
        // A failed emplace_back leaves the list as it was, so nothing else would delete the new
        // font. It has to go here, before the stock font is answered in its place.
        DeleteObject(font);
        return static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT));
    }
    return font;
}

// The host's record of a style of the table; false when the index is not
// in use.
bool GetApiStyle(int index, WksApiStyle* out) {
    // An index that is not in use leaves the host's record untouched.
    const WksCellStyle* s = WksStyleTable::Instance().Get(index);
    if (s == nullptr)
        return false;
    s->ToApi(*out);
    // The handle is written after ToApi, so the record ends up with the component's handle
    // whatever ToApi does with that field.
    out->font = ApiFont(s->font);
    return true;
}

// ---------------------------------------------------------------------------
// Shared steps

// A failed check in a helper that answers a grid or a view.
std::nullptr_t RefusedNull(WksGrid* g, int message) {
    // The null answered here converts to a grid or a view pointer alike, which lets a helper
    // report and give up in one statement. The slot that called the helper only has to return its
    // own failure value and must not report again.
    WksSlotRefuse(g, message);
    return nullptr;
}
std::nullptr_t RefusedNull(WksView* v, int message) {
    WksSlotRefuse(v, message);
    return nullptr;
}

// Besides the indexes of the sheet, -1 passes. Only SizeGrid uses this test, so the size queries
// accept -1, while the size setters go through LineView and refuse it.
bool ValidOrDefault(int index) {
    return index == -1 || WksInSheet(index);
}

// Sets the modified flag after a successful change (notification 134).
int Changed(WksView* v, int result) {
    // A result of 0 leaves the flag as it was, so a failed edit does not mark the sheet as
    // modified. The result itself passes through unchanged and can be returned by the slot
    // directly.
    if (result != 0)
        v->SetModified(true);
    return result;
}

// A view's grid with the row and column checked.
WksGrid* CellGrid(void* frame, int row, int column) {
    WksGrid* g = WksSlotGrid(frame);
    if (g == nullptr)
        return nullptr;
    // The row is tested before the column, so a call with both outside the sheet reports the row
    // only.
    if (!WksInSheet(row))
        return RefusedNull(g, kMsgBadRow);
    if (!WksInSheet(column))
        return RefusedNull(g, kMsgBadColumn);
    return g;
}

// The frames that show a grid, in the order the views were added; appends
// at most `room` of them to `out` (null: only counts) and answers how many
// it appended or counted.
int ListFrames(WksGrid* grid, HWND* out, int room) {
    // Without an array `room` has no meaning and is ignored, so callers may pass whatever count
    // the host gave them.
    if (out == nullptr)
        return grid->ViewWindows(nullptr, 0);
    return grid->ViewWindows(reinterpret_cast<void**>(out), room);
}

// ---------------------------------------------------------------------------
// Context, grid number, error code, modified flag, window lists

int Slot1GridNumber(void* frame) {
    // Looks the view up directly instead of through WksSlotGrid. A frame without a view answers 0.
    WksView* v = WksView::FromFrame(static_cast<HWND>(frame));
    return v != nullptr ? v->grid->sequenceNumber : 0;
}

int Slot2TakeError(void* frame) {
    WksGrid* g = WksSlotGrid(frame);
    return g != nullptr ? g->TakeError() : kInvalidWindowError;
}

int Slot3SetModified(void* frame, int on) {
    WksGrid* g = WksSlotGrid(frame);
    if (g == nullptr)
        return 0;
    // Goes through the view like Changed does, instead of writing the flag bit. Any nonzero `on`
    // sets the flag and 0 clears it.
    WksView::FromFrame(static_cast<HWND>(frame))->SetModified(on != 0);
    return 1;
}

int Slot4Modified(void* frame) {
    WksGrid* g = WksSlotGrid(frame);
    // The whole && expression is the condition of the ?:, so the flag bit comes out as 1 whatever
    // its position in `flags`.
    return g != nullptr && (g->flags & WksGrid::kFlagModified) ? 1 : 0;
}

int Slot6AllWindows(void* handle, HWND* buffer, int count) {
    // This slot takes the context handle and not a frame. With a bad handle there is no grid to
    // attach an error to, so the message is reported directly.
    if (!WksValidContext(handle)) {
        WKS_REPORT(kMsgBadContext, kWksCheckFailed);
        return 0;
    }
    // The cast gives the null a type, since refusals are made for grids and for views. A negative
    // count matters only with a buffer; a null buffer asks for the number of windows.
    if (buffer != nullptr && count < 0)
        return WksSlotRefuse(static_cast<WksGrid*>(nullptr), kMsgBadAddress);
    int n = 0;
    // `n` is both the running total and the next free place. With a count of 5 and grids shown in
    // 3 and 4 windows, the first fills places 0 to 2, the second gets buffer + 3 with room for 2,
    // and the result is 5. With a null buffer the same grids give 7.
    for (WksGrid* g : WksTheContext().grids)
        n += ListFrames(g, buffer != nullptr ? buffer + n : nullptr, count - n);
    return n;
}

int Slot7GridWindows(void* frame, HWND* buffer, int count) {
    WksGrid* g = WksSlotGrid(frame);
    if (g == nullptr)
        return 0;
    // With a null buffer the count is not looked at, so a negative one is refused only when there
    // is an array to fill.
    if (buffer != nullptr && count < 0)
        return WksSlotRefuse(g, kMsgBadAddress);
    return ListFrames(g, buffer, count);
}

// ---------------------------------------------------------------------------
// Cell values and texts

int Slot9Read(void* frame, int row, int column, void* buffer, int size) {
    WksGrid* g = CellGrid(frame, row, column);
    if (g == nullptr)
        return 0;
    if (buffer == nullptr)
        return WksSlotRefuse(g, kMsgBadAddress);
    const WksCell* c = g->FindCell(row, column);
    // A cell that is not held and a held cell of type kEmpty are the same to the host: 0, with the
    // buffer left as it was.
    if (c == nullptr || c->CellType() == WksCell::kEmpty)
        return 0;
    if (c->CellType() == WksCell::kText) {
        // A text may be cut to fit `size`, whereas a number is either copied whole or refused. The
        // results 2 and 1 are the type numbers that Slot10Write takes and Slot11Type answers.
        WksCopyText(static_cast<char*>(buffer), c->Text(), size);
        return 2;
    }
    // The cast to int keeps the comparison signed. Compared with the unsigned sizeof, a size of -1
    // would turn into a huge number and pass.
    if (size < int(sizeof(double)))
        return WksSlotRefuse(g, kMsgBadAddress);
    double d = c->Number();
    // Copied bytewise because the host's buffer need not be aligned for a double.
    std::memcpy(buffer, &d, sizeof d);
    return 1;
}

int Slot10Write(void* frame, int row, int column, const void* value, int type) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr)
        return 0;
    if (!WksInSheet(row))
        return WksSlotRefuse(v, kMsgBadRow);
    if (!WksInSheet(column))
        return WksSlotRefuse(v, kMsgBadColumn);
    // Type 0 clears the cell and needs no value, so null is refused for types 1 and 2 only. An
    // unknown type with a null value falls through to the type check below.
    if ((type == 1 || type == 2) && value == nullptr)
        return WksSlotRefuse(v, kMsgBadAddress);
    if (type < 0 || type > 2)
        return WksSlotRefuse(v, kMsgBadType);
    // The busy test stands after all argument checks and before the first change, so a bad
    // argument is reported as such even while the view is busy.
    if (WksSlotBusy(v))
        return 0;
    WksGrid& g = *v->grid;
    if (type == 0)
        return Changed(v, g.ClearCell(row, column));
    if (type == 2)
        return Changed(v, g.SetText(row, column, static_cast<const char*>(value)));
    double d;
    // `value` may point to an unaligned double, so it is copied and not dereferenced. The steps
    // above leave only type 1 here, with a value that is not null.
    std::memcpy(&d, value, sizeof d);
    return Changed(v, g.SetNumber(row, column, d));
}

int Slot11Type(void* frame, int row, int column) {
    WksGrid* g = CellGrid(frame, row, column);
    // -1 marks a refused call, because 0 is the regular answer for an empty cell.
    if (g == nullptr)
        return -1;
    const WksCell* c = g->FindCell(row, column);
    switch (c != nullptr ? c->CellType() : WksCell::kEmpty) {
    case WksCell::kNumber:
    // Both kinds of number answer 1; the host cannot tell them apart through this slot.
    case WksCell::kTypedNumber:
        return 1;
    case WksCell::kText:
        return 2;
    default:
        return 0;
    }
}

int Slot12Size(void* frame, int row, int column) {
    WksGrid* g = CellGrid(frame, row, column);
    if (g == nullptr)
        return 0;
    const WksCell* c = g->FindCell(row, column);
    switch (c != nullptr ? c->CellType() : WksCell::kEmpty) {
    case WksCell::kNumber:
    case WksCell::kTypedNumber:
        return int(sizeof(double));
    case WksCell::kText:
        // The terminating zero is counted, so the answer is the buffer size Slot9Read needs for
        // the whole value: 4 for the text "abc", 8 for a number, 0 for an empty cell.
        return int(std::strlen(c->Text())) + 1;
    default:
        return 0;
    }
}

int Slot13Text(void* frame, int row, int column, char* buffer, int size) {
    WksGrid* g = CellGrid(frame, row, column);
    if (g == nullptr)
        return 0;
    if (buffer != nullptr && size < 0)
        return WksSlotRefuse(g, kMsgBadAddress);
    // The whole text first: a cell's text may be longer than any fixed
    // buffer, and the host asks for its length with a null buffer.
    int needed = g->CellText(row, column, nullptr, 0);
    // One byte more than the first call asked for leaves room for the terminating zero.
    std::string text(size_t(needed) + 1, '\0');
    g->CellText(row, column, text.data(), int(text.size()));
    // Cuts the string at its first zero byte, so that size() is the length of the text really
    // written and not that of the buffer prepared for it.
    text.resize(std::strlen(text.c_str()));
    if (buffer == nullptr)
        return int(text.size());
    WksCopyText(buffer, text.c_str(), size);
    // With a buffer the answer is the length copied, not the length needed. For "12345" a size of
    // 4 gives "123" and 3, while a null buffer gives 5. At size 0 there is no room even for a
    // terminator, so the buffer must not be measured.
    return size > 0 ? int(std::strlen(buffer)) : 0;
}

// ---------------------------------------------------------------------------
// Styles

// The style of `index` into the host's record.
int ReadStyle(WksGrid* g, int index, WksApiStyle* out) {
    if (out == nullptr)
        return WksSlotRefuse(g, kMsgBadAddress);
    // The index comes from the grid and not from the host, so an unknown one is recorded as an
    // internal error on the grid instead of being refused as a bad argument.
    if (!GetApiStyle(index, out)) {
        g->SetError(kWksErrInternal);
        return 0;
    }
    return 1;
}

// A valid host record, made a style of the table and handed to `apply`
// (which takes its own use of the index).
template <typename Apply> int WriteStyle(WksView* v, const WksApiStyle* style, Apply apply) {
    // The record is checked before the busy test and before the style table is touched, so a
    // refused call leaves the table as it was.
    if (style == nullptr || !WksApiStyleValid(*style))
        return WksSlotRefuse(v, kMsgBadStyle);
    if (WksSlotBusy(v))
        return 0;
    // Starting from the default style gives a defined value to whatever the host's record does not
    // set.
    WksCellStyle s = WksCellStyle::Default();
    s.FromApi(*style);
    int index = WksStyleTable::Instance().Add(s);
    // Index 0 is how Add tells that it failed; no use was taken then, so there is nothing to
    // release.
    if (index == 0) {
        v->grid->SetError(kWksErrMemory);
        return 0;
    }
    int ok = apply(index);
    // Add gave this function a use of its own, which ends here whether `apply` worked or not.
    // Released before `apply`, the index could be gone before the grid took its use; left out, the
    // style would stay in the table for good.
    WksStyleTable::Instance().Release(index);
    return Changed(v, ok);
}

int Slot14CellStyle(void* frame, int row, int column, WksApiStyle* out) {
    WksGrid* g = CellGrid(frame, row, column);
    return g != nullptr ? ReadStyle(g, g->EffectiveStyle(row, column), out) : 0;
}

int Slot15SetCellStyle(void* frame, int row, int column, const WksApiStyle* style) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr)
        return 0;
    if (!WksInSheet(row))
        return WksSlotRefuse(v, kMsgBadRow);
    if (!WksInSheet(column))
        return WksSlotRefuse(v, kMsgBadColumn);
    // Capturing by reference is enough, because WriteStyle runs the lambda before it returns.
    return WriteStyle(v, style, [&](int i) { return v->grid->SetCellStyle(row, column, i); });
}

int Slot16StyleSource(void* frame, int row, int column) {
    WksGrid* g = CellGrid(frame, row, column);
    return g != nullptr ? g->StyleSource(row, column) : -1;
}

// Row and column styles share their checks: `rows` picks the index kind.
WksGrid* LineGrid(void* frame, bool rows, int index) {
    WksGrid* g = WksSlotGrid(frame);
    if (g != nullptr && !WksInSheet(index))
        return RefusedNull(g, rows ? kMsgBadRow : kMsgBadColumn);
    return g;
}

WksView* LineView(void* frame, bool rows, int index) {
    WksView* v = WksSlotView(frame);
    if (v != nullptr && !WksInSheet(index))
        return RefusedNull(v, rows ? kMsgBadRow : kMsgBadColumn);
    return v;
}

int Slot17RowStyle(void* frame, int row, WksApiStyle* out) {
    WksGrid* g = LineGrid(frame, true, row);
    return g != nullptr ? ReadStyle(g, g->RowStyle(row), out) : 0;
}

int Slot18SetRowStyle(void* frame, int row, const WksApiStyle* style) {
    WksView* v = LineView(frame, true, row);
    return v != nullptr ? WriteStyle(v, style, [&](int i) { return v->grid->SetRowStyle(row, i, true); }) : 0;
}

int Slot19RowHasStyle(void* frame, int row) {
    WksGrid* g = LineGrid(frame, true, row);
    // Style index 0 means that the row has no style of its own. A refused call answers 0 too.
    return g != nullptr && g->RowStyle(row) != 0 ? 1 : 0;
}

int Slot20ColumnStyle(void* frame, int column, WksApiStyle* out) {
    WksGrid* g = LineGrid(frame, false, column);
    return g != nullptr ? ReadStyle(g, g->ColumnStyle(column), out) : 0;
}

int Slot21SetColumnStyle(void* frame, int column, const WksApiStyle* style) {
    WksView* v = LineView(frame, false, column);
    return v != nullptr
               ? WriteStyle(v, style, [&](int i) { return v->grid->SetColumnStyle(column, i, true); })
               : 0;
}

int Slot22ColumnHasStyle(void* frame, int column) {
    WksGrid* g = LineGrid(frame, false, column);
    return g != nullptr && g->ColumnStyle(column) != 0 ? 1 : 0;
}

int Slot23SheetStyle(void* frame, WksApiStyle* out) {
    WksGrid* g = WksSlotGrid(frame);
    return g != nullptr ? ReadStyle(g, g->defaultStyle, out) : 0;
}

int Slot24SetSheetStyle(void* frame, const WksApiStyle* style) {
    WksView* v = WksSlotView(frame);
    return v != nullptr ? WriteStyle(v, style, [&](int i) { return v->grid->SetDefaultStyle(i, true); }) : 0;
}

// ---------------------------------------------------------------------------
// Sizes, in twips at the interface

WksGrid* SizeGrid(void* frame, bool rows, int index) {
    WksGrid* g = WksSlotGrid(frame);
    // The one difference from LineGrid is that -1 is let through, so the slots that read sizes can
    // be asked with it.
    if (g != nullptr && !ValidOrDefault(index))
        return RefusedNull(g, rows ? kMsgBadRow : kMsgBadColumn);
    return g;
}

int Slot25ColumnWidth(void* frame, int column) {
    WksGrid* g = SizeGrid(frame, false, column);
    // The grid keeps sizes in 1/256 pixel, so they are converted on the way out here and on the
    // way in by SetSize and SetDefaultSize.
    return g != nullptr ? WksWidthToTwips(g->ColumnWidth(column)) : 0;
}

int SetSize(void* frame, bool rows, int index, int twips) {
    WksView* v = LineView(frame, rows, index);
    if (v == nullptr)
        return 0;
    // Only negative sizes are refused; 0 is passed on as a size like others.
    if (twips < 0)
        return WksSlotRefuse(v, kMsgBadValue);
    if (WksSlotBusy(v))
        return 0;
    WksGrid& g = *v->grid;
    return Changed(v, rows ? g.SetRowHeight(index, WksTwipsToHeight(twips), true)
                           : g.SetColumnWidth(index, WksTwipsToWidth(twips), true));
}

int Slot26SetColumnWidth(void* frame, int column, int twips) {
    return SetSize(frame, false, column, twips);
}

int Slot27ColumnHasWidth(void* frame, int column) {
    WksGrid* g = SizeGrid(frame, false, column);
    // The grid is asked for the opposite, hence the negation: 1 means a width other than by
    // default, 0 covers the default and a refused call.
    return g != nullptr && !g->HasDefaultWidth(column) ? 1 : 0;
}

int Slot28RowHeight(void* frame, int row) {
    WksGrid* g = SizeGrid(frame, true, row);
    return g != nullptr ? WksHeightToTwips(g->RowHeight(row)) : 0;
}

int Slot29SetRowHeight(void* frame, int row, int twips) {
    return SetSize(frame, true, row, twips);
}

int Slot30RowHasHeight(void* frame, int row) {
    WksGrid* g = SizeGrid(frame, true, row);
    return g != nullptr && !g->HasDefaultHeight(row) ? 1 : 0;
}

int Slot31DefaultWidth(void* frame) {
    WksGrid* g = WksSlotGrid(frame);
    return g != nullptr ? WksWidthToTwips(g->defaultColumnWidth) : 0;
}

int SetDefaultSize(void* frame, bool rows, int twips) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr)
        return 0;
    // The same order as in SetSize, but without an index to check: first the value, then the busy
    // test, then the change.
    if (twips < 0)
        return WksSlotRefuse(v, kMsgBadValue);
    if (WksSlotBusy(v))
        return 0;
    WksGrid& g = *v->grid;
    return Changed(v, rows ? g.SetDefaultHeight(WksTwipsToHeight(twips), true)
                           : g.SetDefaultWidth(WksTwipsToWidth(twips), true));
}

int Slot32SetDefaultWidth(void* frame, int twips) {
    return SetDefaultSize(frame, false, twips);
}

int Slot33DefaultHeight(void* frame) {
    WksGrid* g = WksSlotGrid(frame);
    return g != nullptr ? WksHeightToTwips(g->defaultRowHeight) : 0;
}

int Slot34SetDefaultHeight(void* frame, int twips) {
    return SetDefaultSize(frame, true, twips);
}

// ---------------------------------------------------------------------------
// Used ranges

int Slot35UsedRows(void* frame, int column, int* first, int* last) {
    WksGrid* g = LineGrid(frame, false, column);
    return g != nullptr && g->UsedRowsOfColumn(column, first, last) ? 1 : 0;
}

int Slot36UsedColumns(void* frame, int row, int* first, int* last) {
    WksGrid* g = LineGrid(frame, true, row);
    return g != nullptr && g->UsedColumnsOfRow(row, first, last) ? 1 : 0;
}

int Slot37Used(void* frame, int* r1, int* c1, int* r2, int* c2) {
    WksGrid* g = WksSlotGrid(frame);
    if (g == nullptr)
        return 0;
    // All four pointers are checked before the first is written, so a refused call leaves the
    // host's variables alone.
    if (r1 == nullptr || c1 == nullptr || r2 == nullptr || c2 == nullptr)
        return WksSlotRefuse(g, kMsgBadAddress);
    // An empty sheet answers the range 0 to -1 in both directions, so a loop from first to last
    // runs zero times. The result 0 also stands for a refusal, but then the four values are
    // untouched.
    if (!g->UsedRange(r1, c1, r2, c2)) {
        *r1 = *c1 = 0;
        *r2 = *c2 = -1;
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Undo records

int Slot38BeginUndo(void* frame, const char* name) {
    WksGrid* g = WksSlotGrid(frame);
    if (g == nullptr)
        return 0;
    // Only the name is checked here. The record is closed by Slot39EndUndo, whose `ok` tells the
    // grid how the step ended.
    if (name == nullptr)
        return WksSlotRefuse(g, kMsgBadAddress);
    return g->BeginRecord(name);
}

int Slot39EndUndo(void* frame, int ok) {
    WksGrid* g = WksSlotGrid(frame);
    if (g == nullptr)
        return 0;
    // The suspender needs a name: as a local it lives until EndRecord has returned, while an
    // unnamed temporary would end with its own statement.
    WksRedrawSuspender quiet(g);
    return g->EndRecord(ok != 0);
}

int StepName(void* frame, bool redo, char* buffer, int size) {
    WksGrid* g = WksSlotGrid(frame);
    if (g == nullptr)
        return 0;
    if (buffer == nullptr)
        return WksSlotRefuse(g, kMsgBadAddress);
    // The answer tells only whether the grid supplied a name, not how long it is.
    return (redo ? g->RedoName(buffer, size) : g->UndoName(buffer, size)) ? 1 : 0;
}

int Slot40UndoName(void* frame, char* buffer, int size) {
    return StepName(frame, false, buffer, size);
}

int Slot41RedoName(void* frame, char* buffer, int size) {
    return StepName(frame, true, buffer, size);
}

// ---------------------------------------------------------------------------
// Structural edits

// The view for an edit of rows r1..r2 and columns c1..c2; `rows` or
// `columns` false leaves that pair unchecked.
WksView* EditView(void* frame, bool rows, int r1, int r2, bool columns, int c1, int c2) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr)
        return nullptr;
    // Slots that edit whole columns pass false and 0, 0 for the rows, and the row slots do the
    // same for the columns.
    if (rows && (!WksInSheet(r1) || !WksInSheet(r2)))
        return RefusedNull(v, kMsgBadRow);
    if (columns && (!WksInSheet(c1) || !WksInSheet(c2)))
        return RefusedNull(v, kMsgBadColumn);
    // Order is compared last, when both ends are known to be in the sheet. Ends may be equal: rows
    // 4 to 4 pass as one row, rows 5 to 3 are refused with kMsgBadOrder.
    if ((rows && r1 > r2) || (columns && c1 > c2))
        return RefusedNull(v, kMsgBadOrder);
    return v;
}

// Runs an edit with the progress reporter of its title and sets the
// modified flag when it worked.
template <typename Edit> int RunEdit(WksView* v, int title, Edit edit) {
    // Callers have finished their argument checks by now, including the mode, so the busy test
    // again comes last before the change.
    if (WksSlotBusy(v))
        return 0;
    // Created only once the edit is going to run, and alive until it has ended, since the edit
    // works with its address.
    WksProgressReporter progress(v->frame, title, 0, false);
    return Changed(v, edit(*v->grid, &progress));
}

int Slot44InsertCells(void* frame, int r1, int c1, int r2, int c2, int mode) {
    WksView* v = EditView(frame, true, r1, r2, true, c1, c2);
    if (v == nullptr)
        return 0;
    if (mode != 1 && mode != 2)
        return WksSlotRefuse(v, kMsgBadMode);
    WksRange r{r1, c1, r2, c2};
    return RunEdit(v, kTitleInsertCells, [&](WksGrid& g, WksProgress* p) {
        // Mode 1 inserts downwards and mode 2 to the right; the check above leaves no third case.
        return mode == 1 ? g.InsertCellsDown(r, p) : g.InsertCellsRight(r, p);
    });
}

// Slot 45's modes 1 to 3 clear with these flags: formats of rows and
// columns, values, both.
constexpr int kClearFlags[] = {12, 1, 13};

int Slot45ClearCells(void* frame, int r1, int c1, int r2, int c2, int mode) {
    WksView* v = EditView(frame, true, r1, r2, true, c1, c2);
    if (v == nullptr)
        return 0;
    if (mode < 1 || mode > 5)
        return WksSlotRefuse(v, kMsgBadMode);
    WksRange r{r1, c1, r2, c2};
    // Modes 1 to 3 clear the cells in place, 4 and 5 delete them and move others up or left. All
    // five run under the same progress title.
    return RunEdit(v, kTitleDeleteCells, [&](WksGrid& g, WksProgress* p) {
        if (mode == 4)
            return g.DeleteCellsUp(r, p);
        if (mode == 5)
            return g.DeleteCellsLeft(r, p);
        // Modes 4 and 5 have returned, so mode - 1 lies between 0 and 2. Mode 1 gives 12, mode 2
        // gives 1, and mode 3 gives 13, the bits of both. A new mode must be handled before this
        // line or get an entry in the table.
        return g.ClearCells(r, kClearFlags[mode - 1], p);
    });
}

int Slot46InsertColumns(void* frame, int c1, int c2) {
    WksView* v = EditView(frame, false, 0, 0, true, c1, c2);
    return v != nullptr ? RunEdit(v, kTitleInsertColumns,
                                  [&](WksGrid& g, WksProgress* p) { return g.InsertColumns(c1, c2, p); })
                        : 0;
}

int Slot47DeleteColumns(void* frame, int c1, int c2) {
    WksView* v = EditView(frame, false, 0, 0, true, c1, c2);
    return v != nullptr ? RunEdit(v, kTitleDeleteColumns,
                                  [&](WksGrid& g, WksProgress* p) { return g.DeleteColumns(c1, c2, p); })
                        : 0;
}

int Slot48InsertRows(void* frame, int r1, int r2) {
    WksView* v = EditView(frame, true, r1, r2, false, 0, 0);
    return v != nullptr ? RunEdit(v, kTitleInsertRows,
                                  [&](WksGrid& g, WksProgress* p) { return g.InsertRows(r1, r2, p); })
                        : 0;
}

int Slot49DeleteRows(void* frame, int r1, int r2) {
    WksView* v = EditView(frame, true, r1, r2, false, 0, 0);
    return v != nullptr ? RunEdit(v, kTitleDeleteRows,
                                  [&](WksGrid& g, WksProgress* p) { return g.DeleteRows(r1, r2, p); })
                        : 0;
}

int Slot50ClearSheet(void* frame) {
    WksView* v = WksSlotView(frame);
    if (v == nullptr || WksSlotBusy(v))
        return 0;
    return v->grid->ClearAll();
}

// ---------------------------------------------------------------------------
// Path, format code, title

// Copies `text` cut to size - 1 bytes; the whole length is the result.
int ReadText(void* frame, const std::string WksGrid::*field, char* buffer, int size) {
    WksGrid* g = WksSlotGrid(frame);
    if (g == nullptr)
        return 0;
    // Unlike slot 13, these slots do not take a null buffer as a request for the length.
    if (buffer == nullptr)
        return WksSlotRefuse(g, kMsgBadAddress);
    const std::string& text = g->*field;
    WksCopyText(buffer, text.c_str(), size);
    // A result of `size` or more tells the host that the text was cut: a path of 10 bytes read
    // into a buffer of 8 leaves 7 bytes and answers 10.
    return int(text.size());
}

// Stores a text field; 10001 and error 2 when memory runs out.
bool StoreText(WksGrid* g, std::string& field, const char* text) {
    try {
        // A failed assignment leaves the string as it was, so the field keeps its old text when
        // memory runs out.
        field = text;
    } catch (const std::bad_alloc&) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        g->SetError(kWksErrMemory);
        return false;
    }
    return true;
}

// Tells every window of the grid.
void NotifyWindows(WksGrid* g, int code, void* data) {
    // Runs over a copy of the list, because a window may open or close views while it handles the
    // notification, and that would invalidate an iterator into the grid's own list.
    for (WksView* v : std::vector<WksView*>(g->Views()))
        v->Notify(code, data);
}

int Slot51Path(void* frame, char* buffer, int size) {
    return ReadText(frame, &WksGrid::path, buffer, size);
}

// The data of notification 123: the old path, then the new one.
struct PathChange {
    // Both pointers are borrowed for the length of the notification. A receiver that needs the
    // paths later has to copy them.
    const char* oldPath;
    const char* newPath;
};

int Slot52SetPath(void* frame, const char* path) {
    WksGrid* g = WksSlotGrid(frame);
    if (g == nullptr)
        return 0;
    if (path == nullptr)
        return WksSlotRefuse(g, kMsgBadAddress);
    // Letter case does not count as a difference. Going from "Book.wks" to "BOOK.WKS" stores the
    // new spelling but notifies no window.
    bool differs = strcasecmp(g->path.c_str(), path) != 0;
    std::string old;
    // The old path must be copied before the field is overwritten, and only a notification needs
    // it. If the copy fails, the grid still has its old path.
    if (differs && !StoreText(g, old, g->path.c_str()))
        return 0;
    if (!StoreText(g, g->path, path))
        return 0;
    if (differs) {
        // Built after the store, so `newPath` points into the grid's own string and not at the
        // host's argument.
        PathChange change{old.c_str(), g->path.c_str()};
        NotifyWindows(g, kWksNotifyPathChanged, &change);
    }
    return 1;
}

int Slot53FormatCode(void* frame) {
    WksGrid* g = WksSlotGrid(frame);
    // -1 stands for a frame without a grid.
    return g != nullptr ? g->formatCode : -1;
}

int Slot54SetFormatCode(void* frame, int code) {
    WksGrid* g = WksSlotGrid(frame);
    if (g == nullptr)
        return 0;
    if (!WksValidFormatCode(code))
        return WksSlotRefuse(g, kMsgBadCode);
    bool differs = g->formatCode != code;
    // The code is stored before the windows are told, so one that reads it while handling the
    // notification gets the new value. Setting the same code again notifies nobody.
    g->formatCode = code;
    if (differs)
        NotifyWindows(g, kWksNotifyFormatChanged, nullptr);
    return 1;
}

int Slot73Title(void* frame, char* buffer, int size) {
    return ReadText(frame, &WksGrid::title, buffer, size);
}

int Slot74SetTitle(void* frame, const char* title) {
    WksGrid* g = WksSlotGrid(frame);
    if (g == nullptr)
        return 0;
    if (title == nullptr)
        return WksSlotRefuse(g, kMsgBadAddress);
    return StoreText(g, g->title, title) ? 1 : 0;
}

} // namespace

// Sets only the entries served by the functions above and leaves the others as they are; slots 57
// to 60, for instance, belong to WksFillFileSlots. The table must exist.
void WksFillEngineSlots(WksFunctionTable* table) {
    table->GridNumber = &Slot1GridNumber;
    table->TakeError = &Slot2TakeError;
    table->SetModified = &Slot3SetModified;
    table->Modified = &Slot4Modified;
    table->AllWindows = &Slot6AllWindows;
    table->GridWindows = &Slot7GridWindows;
    table->ReadCell = &Slot9Read;
    table->WriteCell = &Slot10Write;
    table->CellType = &Slot11Type;
    table->CellSize = &Slot12Size;
    table->CellText = &Slot13Text;
    table->CellStyle = &Slot14CellStyle;
    table->SetCellStyle = &Slot15SetCellStyle;
    table->CellStyleSource = &Slot16StyleSource;
    table->RowStyle = &Slot17RowStyle;
    table->SetRowStyle = &Slot18SetRowStyle;
    table->RowHasStyle = &Slot19RowHasStyle;
    table->ColumnStyle = &Slot20ColumnStyle;
    table->SetColumnStyle = &Slot21SetColumnStyle;
    table->ColumnHasStyle = &Slot22ColumnHasStyle;
    table->SheetStyle = &Slot23SheetStyle;
    table->SetSheetStyle = &Slot24SetSheetStyle;
    table->ColumnWidth = &Slot25ColumnWidth;
    table->SetColumnWidth = &Slot26SetColumnWidth;
    table->ColumnHasWidth = &Slot27ColumnHasWidth;
    table->RowHeight = &Slot28RowHeight;
    table->SetRowHeight = &Slot29SetRowHeight;
    table->RowHasHeight = &Slot30RowHasHeight;
    table->DefaultWidth = &Slot31DefaultWidth;
    table->SetDefaultWidth = &Slot32SetDefaultWidth;
    table->DefaultHeight = &Slot33DefaultHeight;
    table->SetDefaultHeight = &Slot34SetDefaultHeight;
    table->UsedRows = &Slot35UsedRows;
    table->UsedColumns = &Slot36UsedColumns;
    table->UsedRange = &Slot37Used;
    table->BeginUndo = &Slot38BeginUndo;
    table->EndUndo = &Slot39EndUndo;
    table->UndoName = &Slot40UndoName;
    table->RedoName = &Slot41RedoName;
    table->InsertCells = &Slot44InsertCells;
    table->ClearCells = &Slot45ClearCells;
    table->InsertColumns = &Slot46InsertColumns;
    table->DeleteColumns = &Slot47DeleteColumns;
    table->InsertRows = &Slot48InsertRows;
    table->DeleteRows = &Slot49DeleteRows;
    table->ClearSheet = &Slot50ClearSheet;
    table->Path = &Slot51Path;
    table->SetPath = &Slot52SetPath;
    table->FormatCode = &Slot53FormatCode;
    table->SetFormatCode = &Slot54SetFormatCode;
    table->Title = &Slot73Title;
    table->SetTitle = &Slot74SetTitle;
}

void WksReleaseApiFonts() {
    for (const auto& [lf, handle] : ApiFonts())
        DeleteObject(handle);
    // Emptying the list matters as much as deleting the fonts: otherwise a later ApiFont would
    // find an equal font and hand out a deleted handle. Handles the host still holds from style
    // records are invalid from here on.
    ApiFonts().clear();
}

long long wksVisitStoredCells(void* frame, int (*visit)(void*, int, int), void* context) {
    WksGrid* g = WksSlotGrid(frame);
    // -1 marks a refused call, because 0 is a valid count for a sheet that holds no cells.
    if (g == nullptr)
        return -1;
    if (visit == nullptr) {
        WksSlotRefuse(g, kMsgBadAddress);
        return -1;
    }
    long long count = 0;
    g->ForEachHeldCell([&](int row, int column, const WksCell&) {
        // Counted before the visitor is called, so a cell for which it answers 0 is included in
        // the result. `context` is handed through without being looked at.
        ++count;
        return visit(context, row, column) != 0;
    });
    return count;
}
