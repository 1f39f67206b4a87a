/*
 * Saves grid state as undo entries and puts it back on replay. Each Record function packs the
 * state or the move to be reversed into a small struct and pushes it, paired with a handler, into
 * the grid's undo buffer. A handler called with mode 1 discards its entry and releases what it
 * owns; with other modes it replays the entry and sees that the inverse of its own change is
 * recorded, so a replay can itself be reversed. Entries are raw bytes without destructors, so
 * texts, style uses and heap blocks are owned by hand: a stored entry keeps them until its mode 1
 * call, and when nothing was stored the Record function gives them back.
 */
#include "gridundo.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "style.h"
#include "wkserror.h"

namespace {

// Data of the entry kinds. Handlers check sizeof of their kind.
struct CellData {
    int row, column;
    WksCell saved; // owns its text copy and one use of its style
};

// State of the sheet-wide defaults. The limits are in the order first column, last column, first
// row, last row, and both ends of the replay rely on it.
struct DefaultsData {
    int style; // one use held
    uint32_t styleSequence;
    int width, height;
    int limits[4];
};

// One column or row entry; size is the width or the height. With present 0 the index had no entry,
// and size -1 and style 0 only fill the fields.
struct EntryData {
    int index;
    int present;
    int size;
    int style; // one use held
    uint32_t styleSequence;
};

// The flags are stored with kWksChangeFirst already flipped by RecordMark, so the handler can
// announce them as they are.
struct MarkData {
    WksRange range;
    int flags;
};

// An entry now at newIndex has to travel by d to get back: newIndex 7 with d -2 returns it to 5.
struct ShiftData {
    int newIndex, d;
};

// The range names where the cells are now, after the move, and d is the distance that takes them
// back.
struct CellShiftData {
    WksRange after;
    int d;
    int vertical;
};

struct SavedCell {
    int row, column;
    WksCell cell;
};

// Header of a heap block whose cells array runs on past its declared single element; count says
// how many are filled and therefore owned.
struct SavedBlock {
    size_t count;
    SavedCell cells[1];
};

// The undo buffer holds only the pointer. The block lives on the heap and belongs to the entry, so
// dropping these bytes without the mode 1 call would leak it.
struct ClearedData {
    WksRange range;
    int flags;
    SavedBlock* block;
};

struct ReclearData {
    WksRange range;
    int flags;
};

// Guards each handler before it reads raw bytes as T. The size must match exactly, and the grid's
// error is set only when there is a grid to set it on.
template <typename T> bool Check(WksGrid* g, unsigned char* data, uint32_t n) {
    if (g == nullptr || g->magic != WksGrid::kMagic || data == nullptr || n != sizeof(T)) {
        WKS_REPORT(kWksMsgInternal, kWksCheckFailed);
        if (g != nullptr)
            g->SetError(kWksErrInternal);
        return false;
    }
    return true;
}

// Copies the bytes out, so the entry data needs no alignment for T. The copy is shallow: a text or
// block pointer in it still belongs to the entry.
template <typename T> T Load(const unsigned char* data) {
    T t;
    std::memcpy(static_cast<void*>(&t), data, sizeof t);
    return t;
}

// Without a progress object the work goes on; a refusal becomes the cancelled error on the grid.
bool Poll(WksGrid* g, WksProgress* progress) {
    if (progress != nullptr && !progress->Continue()) {
        g->SetError(kWksErrCancelled);
        return false;
    }
    return true;
}

// Pushes an entry of kind T; null data with success means nothing is recorded.
template <typename T> int Push(WksGrid& g, WksUndoHandler handler, const T& value, bool* pushed = nullptr) {
    // Cleared before any return, so callers can read it even after a failure. It tells them
    // whether the entry took over what the value owns, which the return value alone does not: 1 is
    // also returned when nothing was recorded.
    if (pushed != nullptr)
        *pushed = false;
    if (!g.Recording())
        return 1;
    unsigned char* data = nullptr;
    if (!g.AddEntry(handler, sizeof(T), &data))
        return 0;
    if (data != nullptr) {
        std::memcpy(data, static_cast<const void*>(&value), sizeof value);
        if (pushed != nullptr)
            *pushed = true;
    }
    return 1;
}

// Clear frees the text but keeps the style, so the style use is given back separately, while the
// index can still be read.
void ReleaseSaved(WksCell& c) {
    c.Clear();
    WksStyleTable::Instance().Release(c.Style());
    c.SetStyleBits(0);
}

// ---- cell ------------------------------------------------------------------

int CellHandler(WksGrid* g, int mode, unsigned char* data, uint32_t n, WksProgress* progress) {
    if (!Check<CellData>(g, data, n))
        return 0;
    CellData d = Load<CellData>(data);
    if (mode == 1) {
        // This works on a copy, so the entry's bytes keep the freed text pointer and must not be
        // used again after this call.
        ReleaseSaved(d.saved);
        return 1;
    }
    if (!Poll(g, progress))
        return 0;
    // The present content is recorded before Assign overwrites it. Assign duplicates the text, so
    // the entry still owns its own copy afterwards and needs its mode 1 call all the same.
    WksCell* cell = g->GetOrCreateCell(d.row, d.column);
    if (cell == nullptr || !WksGridUndo::RecordCell(*g, d.row, d.column))
        return 0;
    if (cell->Assign(d.saved) != 0) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        g->SetError(kWksErrMemory);
        return 0;
    }
    g->ExtendChanged(d.row, d.column, d.row, d.column);
    return 1;
}

// ---- sheet defaults ----------------------------------------------------------

int DefaultsHandler(WksGrid* g, int mode, unsigned char* data, uint32_t n, WksProgress* progress) {
    if (!Check<DefaultsData>(g, data, n))
        return 0;
    DefaultsData d = Load<DefaultsData>(data);
    if (mode == 1) {
        WksStyleTable::Instance().Release(d.style);
        return 1;
    }
    if (!WksGridUndo::RecordDefaults(*g))
        return 0;
    // The new use is taken before the old one is released. If both are the same index, the
    // opposite order could drop its last use in between.
    WksStyleTable::Instance().AddUse(d.style);
    WksStyleTable::Instance().Release(g->defaultStyle);
    // The fields below are written directly, so what the grid keeps about itself, such as its used
    // range, has to be marked stale by hand.
    g->Touch();
    g->defaultStyle = d.style;
    g->defaultStyleSequence = d.styleSequence;
    g->defaultColumnWidth = d.width;
    g->defaultRowHeight = d.height;
    g->firstVisibleColumn = d.limits[0];
    g->lastVisibleColumn = d.limits[1];
    g->firstVisibleRow = d.limits[2];
    g->lastVisibleRow = d.limits[3];
    g->ExtendChanged(0, 0, kWksLast, kWksLast);
    return Poll(g, progress);
}

// ---- column and row entries ------------------------------------------------

template <bool Column>
int EntryHandler(WksGrid* g, int mode, unsigned char* data, uint32_t n, WksProgress* progress) {
    if (!Check<EntryData>(g, data, n))
        return 0;
    EntryData d = Load<EntryData>(data);
    if (mode == 1) {
        WksStyleTable::Instance().Release(d.style);
        return 1;
    }
    // Saves the present entry first, as the inverse. Say column 5 had no entry and then got width
    // 12800 (50 pixels): the undo entry has present 0, this call saves present 1 with size 12800,
    // and the column is then removed. Replaying the newly saved entry creates it again with that
    // width.
    if (!(Column ? WksGridUndo::RecordColumn(*g, d.index) : WksGridUndo::RecordRow(*g, d.index)))
        return 0;
    if (Column) {
        WksColumnEntry* e = g->FindColumn(d.index);
        if (!d.present) {
            // Entries replay in reverse order, so the column held no cells
            // at the time this state was saved and holds none now.
            g->RemoveColumnEntry(d.index);
        } else {
            if (e == nullptr && (e = g->GetOrCreateColumn(d.index)) == nullptr)
                return 0;
            WksStyleTable::Instance().AddUse(d.style);
            WksStyleTable::Instance().Release(e->style);
            e->style = d.style;
            e->styleSequence = d.styleSequence;
            e->width = d.size;
        }
        g->ExtendChanged(0, d.index, kWksLast, d.index);
    } else {
        WksRowEntry* e = g->FindRow(d.index);
        if (!d.present) {
            g->RemoveRowEntry(d.index);
        } else {
            if (e == nullptr && (e = g->GetOrCreateRow(d.index)) == nullptr)
                return 0;
            WksStyleTable::Instance().AddUse(d.style);
            WksStyleTable::Instance().Release(e->style);
            e->style = d.style;
            e->styleSequence = d.styleSequence;
            e->height = d.size;
        }
        g->ExtendChanged(d.index, 0, d.index, kWksLast);
    }
    // Progress is asked last, when the change and its inverse are both in place, so a cancellation
    // here does not separate them.
    return Poll(g, progress);
}

// ---- marks -----------------------------------------------------------------

int MarkHandler(WksGrid* g, int mode, unsigned char* data, uint32_t n, WksProgress*) {
    if (!Check<MarkData>(g, data, n))
        return 0;
    if (mode == 1)
        return 1;
    MarkData d = Load<MarkData>(data);
    g->ExtendChanged(d.range.firstRow, d.range.firstColumn, d.range.lastRow, d.range.lastColumn);
    // Announce also notes the mark in the open undo record, which is why nothing is pushed here.
    return g->Announce(d.range, d.flags);
}

// ---- entry shifts ------------------------------------------------------------

template <bool Column>
int ShiftHandler(WksGrid* g, int mode, unsigned char* data, uint32_t n, WksProgress* progress) {
    if (!Check<ShiftData>(g, data, n))
        return 0;
    if (mode == 1)
        return 1;
    ShiftData d = Load<ShiftData>(data);
    int to = d.newIndex + d.d;
    // An index without an entry has nothing to move, so no inverse is recorded either.
    bool exists = Column ? g->FindColumn(d.newIndex) != nullptr : g->FindRow(d.newIndex) != nullptr;
    if (exists) {
        // The target must be free before the move. An entry there that holds nothing visible is
        // dropped; one in use makes the replay fail instead of being overwritten.
        bool free = Column ? g->DropEmptyColumn(to) : g->DropEmptyRow(to);
        bool moved = free && (Column ? g->MoveColumnEntry(d.newIndex, to) : g->MoveRowEntry(d.newIndex, to));
        if (!moved) {
            WKS_REPORT(kWksMsgInternal, kWksUserError);
            g->SetError(kWksErrInternal);
            return 0;
        }
        // Recorded only after the move succeeded, from the new position: 7 moved by -2 is recorded
        // as index 5 with distance 2.
        if (!(Column ? WksGridUndo::RecordColumnShift(*g, to, -d.d)
                     : WksGridUndo::RecordRowShift(*g, to, -d.d)))
            return 0;
    }
    return Poll(g, progress);
}

// ---- cell shifts -------------------------------------------------------------

int CellShiftHandler(WksGrid* g, int mode, unsigned char* data, uint32_t n, WksProgress* progress) {
    if (!Check<CellShiftData>(g, data, n))
        return 0;
    if (mode == 1)
        return 1;
    CellShiftData d = Load<CellShiftData>(data);
    if (!Poll(g, progress) || !g->MoveCellsRaw(d.after, d.d, d.vertical != 0, progress))
        return 0;
    // Where the cells are after this replay, which is the starting point of the inverse. Rows 10
    // to 12 moved by -3 give rows 7 to 9, recorded with distance 3.
    WksRange back = d.after;
    if (d.vertical) {
        back.firstRow += d.d;
        back.lastRow += d.d;
    } else {
        back.firstColumn += d.d;
        back.lastColumn += d.d;
    }
    // Both the left and the reached positions changed, so the reported range spans the two: rows 7
    // to 12 in that example.
    g->ExtendChanged(std::min(d.after.firstRow, back.firstRow),
                     std::min(d.after.firstColumn, back.firstColumn), std::max(d.after.lastRow, back.lastRow),
                     std::max(d.after.lastColumn, back.lastColumn));
    return WksGridUndo::RecordCellShift(*g, back, -d.d, d.vertical != 0);
}

// ---- cleared ranges ----------------------------------------------------------

void FreeBlock(SavedBlock* block) {
    if (block == nullptr)
        return;
    // Only counted cells are released, so a block that was abandoned while being filled can be
    // passed here too.
    for (size_t i = 0; i < block->count; ++i)
        ReleaseSaved(block->cells[i].cell);
    std::free(block);
}

// Declared ahead because the two handlers lead to each other: restoring a cleared range pushes a
// re-clear, and replaying that clears with saving again.
int ReclearHandler(WksGrid* g, int mode, unsigned char* data, uint32_t n, WksProgress* progress);

int ClearedHandler(WksGrid* g, int mode, unsigned char* data, uint32_t n, WksProgress* progress) {
    if (!Check<ClearedData>(g, data, n))
        return 0;
    ClearedData d = Load<ClearedData>(data);
    if (mode == 1) {
        FreeBlock(d.block);
        return 1;
    }
    // The inverse needs only the range and flags, not the contents, since the re-clear saves the
    // cells anew. Pushing it first means a failure here leaves the cells untouched.
    if (!Push(*g, ReclearHandler, ReclearData{d.range, d.flags}))
        return 0;
    for (size_t i = 0; d.block != nullptr && i < d.block->count; ++i) {
        const SavedCell& s = d.block->cells[i];
        WksCell* cell = g->GetOrCreateCell(s.row, s.column);
        if (cell == nullptr)
            return 0;
        // The cells are duplicated out of the block, which stays whole until the entry is
        // discarded.
        if (cell->Assign(s.cell) != 0) {
            WKS_REPORT(kWksMsgMemory, kWksUserError);
            g->SetError(kWksErrMemory);
            return 0;
        }
        // Asks after every 512th cell, first at i = 511, to keep the cost of polling low.
        if ((i & 511) == 511 && !Poll(g, progress))
            return 0;
    }
    g->ExtendChanged(d.range.firstRow, d.range.firstColumn, d.range.lastRow, d.range.lastColumn);
    return 1;
}

} // namespace

// The re-clear replays the clear with saving through the grid.
int WksGridClearAgain(WksGrid* g, const WksRange& r, int flags, WksProgress* progress);

namespace {

int ReclearHandler(WksGrid* g, int mode, unsigned char* data, uint32_t n, WksProgress* progress) {
    if (!Check<ReclearData>(g, data, n))
        return 0;
    if (mode == 1)
        return 1;
    ReclearData d = Load<ReclearData>(data);
    // The range is reported as changed before the clear runs, so it is included even if the clear
    // stops partway.
    g->ExtendChanged(d.range.firstRow, d.range.firstColumn, d.range.lastRow, d.range.lastColumn);
    return WksGridClearAgain(g, d.range, d.flags, progress);
}

} // namespace

// ---------------------------------------------------------------------------

int WksGridUndo::RecordCell(WksGrid& g, int row, int column) {
    // Leaves early so that no text is duplicated when nothing is being recorded.
    if (!g.Recording())
        return 1;
    CellData d{row, column, {}};
    // A cell that does not exist is saved as type 0 with style 0; its replay empties the cell
    // rather than removing it from its block.
    std::memset(d.saved.bytes, 0, sizeof d.saved.bytes);
    if (const WksCell* c = g.FindCell(row, column)) {
        if (d.saved.Assign(*c) != 0) {
            WKS_REPORT(kWksMsgMemory, kWksUserError);
            g.SetError(kWksErrMemory);
            return 0;
        }
    }
    bool pushed;
    int ok = Push(g, CellHandler, d, &pushed);
    // The copy already owns a text and a style use, so it is released whenever no entry took it,
    // on failure as well as when recording was declined.
    if (!pushed)
        ReleaseSaved(d.saved);
    return ok;
}

int WksGridUndo::RecordDefaults(WksGrid& g) {
    if (!g.Recording())
        return 1;
    DefaultsData d{g.defaultStyle,
                   g.defaultStyleSequence,
                   g.defaultColumnWidth,
                   g.defaultRowHeight,
                   {g.firstVisibleColumn, g.lastVisibleColumn, g.firstVisibleRow, g.lastVisibleRow}};
    bool pushed;
    if (!Push(g, DefaultsHandler, d, &pushed))
        return 0;
    // The use is taken only once the entry is stored. Unlike RecordCell, there is then nothing to
    // give back on the other paths.
    if (pushed)
        WksStyleTable::Instance().AddUse(d.style);
    return 1;
}

int WksGridUndo::RecordColumn(WksGrid& g, int column) {
    if (!g.Recording())
        return 1;
    const WksColumnEntry* e = g.FindColumn(column);
    // Only size and style are saved, not the column's cells; those need entries of their own.
    EntryData d{column, e != nullptr, e ? e->width : -1, e ? e->style : 0, e ? e->styleSequence : 0};
    bool pushed;
    if (!Push(g, EntryHandler<true>, d, &pushed))
        return 0;
    if (pushed)
        WksStyleTable::Instance().AddUse(d.style);
    return 1;
}

int WksGridUndo::RecordRow(WksGrid& g, int row) {
    if (!g.Recording())
        return 1;
    const WksRowEntry* e = g.FindRow(row);
    EntryData d{row, e != nullptr, e ? e->height : -1, e ? e->style : 0, e ? e->styleSequence : 0};
    bool pushed;
    if (!Push(g, EntryHandler<false>, d, &pushed))
        return 0;
    if (pushed)
        WksStyleTable::Instance().AddUse(d.style);
    return 1;
}

int WksGridUndo::RecordMark(WksGrid& g, const WksRange& range, int flags) {
    // Replay runs in reverse order, so the announcement before a change comes back after it and
    // the other way round. Flipping the bit keeps the roles right: 0x8001 is stored as 0x0001, and
    // 0x0001 as 0x8001.
    return Push(g, MarkHandler, MarkData{range, flags ^ kWksChangeFirst});
}

int WksGridUndo::RecordColumnShift(WksGrid& g, int newIndex, int d) {
    return Push(g, ShiftHandler<true>, ShiftData{newIndex, d});
}

int WksGridUndo::RecordRowShift(WksGrid& g, int newIndex, int d) {
    return Push(g, ShiftHandler<false>, ShiftData{newIndex, d});
}

int WksGridUndo::RecordCellShift(WksGrid& g, const WksRange& after, int d, bool vertical) {
    return Push(g, CellShiftHandler, CellShiftData{after, d, vertical ? 1 : 0});
}

// Must run before the clear, while the cells still hold their contents. The first pass counts and
// the second copies; both need the same row and column tests, because the block is sized from the
// count.
int WksGridUndo::RecordClearedRange(WksGrid& g, const WksRange& r, int flags, WksProgress* progress) {
    if (!g.Recording())
        return 1;
    // Only existing cells are saved: a cleared range of a sparse sheet costs
    // what it holds, not its area.
    size_t count = 0;
    for (auto it = g.Columns().lower_bound(r.firstColumn);
         it != g.Columns().end() && it->first <= r.lastColumn; ++it)
        for (const WksCellBlock* b = it->second.firstBlock; b != nullptr; b = b->next) {
            // Block n covers rows n * 1000 to n * 1000 + 999. For rows 1500 to 2499, block 0 is
            // skipped, block 1 gives its slots 500 to 999 and block 2 its slots 0 to 499, 1000
            // cells in all. Slots of an existing block count even when empty.
            int base = b->number * kWksBlockRows;
            if (base + kWksBlockRows - 1 < r.firstRow || base > r.lastRow)
                continue;
            for (int i = 0; i < kWksBlockRows; ++i)
                if (base + i >= r.firstRow && base + i <= r.lastRow)
                    ++count;
        }
    bool record = true;
    // The cells lie outside the undo buffer, so their size is put to it separately. When it
    // declines to record, the function still succeeds and the clear simply has no saved cells.
    if (!g.CheckUndoSize(uint64_t(count) * sizeof(SavedCell), &record))
        return 0;
    if (!record)
        return 1;
    // Zeroed memory gives a count of 0, which the copying loop uses as its index, and cells that
    // start empty with style 0. A range without cells still gets a block, so its entry can record
    // the re-clear on replay.
    auto* block = static_cast<SavedBlock*>(std::calloc(1, sizeof(SavedBlock) + count * sizeof(SavedCell)));
    if (block == nullptr) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        g.SetError(kWksErrMemory);
        return 0;
    }
    for (auto it = g.Columns().lower_bound(r.firstColumn);
         it != g.Columns().end() && it->first <= r.lastColumn; ++it)
        for (const WksCellBlock* b = it->second.firstBlock; b != nullptr; b = b->next) {
            int base = b->number * kWksBlockRows;
            if (base + kWksBlockRows - 1 < r.firstRow || base > r.lastRow)
                continue;
            for (int i = 0; i < kWksBlockRows; ++i) {
                if (base + i < r.firstRow || base + i > r.lastRow)
                    continue;
                SavedCell& s = block->cells[block->count];
                s.row = base + i;
                s.column = it->first;
                if (s.cell.Assign(b->cells[i]) != 0) {
                    WKS_REPORT(kWksMsgMemory, kWksUserError);
                    g.SetError(kWksErrMemory);
                    FreeBlock(block);
                    return 0;
                }
                // Raised only after the copy succeeded, so FreeBlock on an error path does not
                // touch the cell that failed.
                ++block->count;
                if ((block->count & 511) == 0 && !Poll(&g, progress)) {
                    FreeBlock(block);
                    return 0;
                }
            }
        }
    bool pushed;
    int ok = Push(g, ClearedHandler, ClearedData{r, flags, block}, &pushed);
    // Without a stored entry nobody else knows the block, so it is freed here.
    if (!pushed)
        FreeBlock(block);
    return ok;
}
