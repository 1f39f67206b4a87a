/*
 * Stores a worksheet's cells sparsely and answers questions about their values, styles, sizes and
 * extent. Cells live in blocks of consecutive rows, each reachable both through a map keyed by
 * block and column and through a sorted list in its column's entry, and the two must stay in step.
 * Recorded changes announce themselves, save the old state for undo, alter the data and announce
 * again to redraw. Each cell, row, column and the default holds one counted use of its style,
 * which every removal has to give back.
 */
#include "grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include <platform/base/Kernel.h>

#include "gridundo.h"
#include "style.h"
#include "wkserror.h"

namespace {

// Initial sizes are worked out for this fixed resolution and not for the actual screen, so a new
// grid starts with the same sizes everywhere.
constexpr int kWksDpi = 96;
constexpr int kWksBaseUnitX = 8; // horizontal dialog base unit of the screen font

// The inner step gives 843 * 11520 / 9600, rounded to 1012 twips; the outer turns that into 17271
// units of 1/256 pixel, about 67 pixels.
int InitialColumnWidth() {
    return plat::MulDiv(plat::MulDiv(843, kWksBaseUnitX * 1440, kWksDpi * 100), kWksDpi * 256, 1440);
}

// 1275 hundredths of a point are 255 twips, which become 4352 units of 1/256 pixel, exactly 17
// pixels.
int InitialRowHeight() {
    return plat::MulDiv(plat::MulDiv(1275, 20, 100), kWksDpi * 256, 1440);
}

// Returns a malloc'ed copy, or null when memory is short. Once stored in a cell the copy belongs
// to it and is freed by WksCell::Clear.
char* CopyText(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* p = static_cast<char*>(std::malloc(n));
    if (p != nullptr)
        std::memcpy(p, text, n);
    return p;
}

} // namespace

// ---------------------------------------------------------------------------
// WksCell

void WksCell::Clear() {
    // The type has to be tested before it is reset, since it alone tells whether the value is a
    // text to free. The style is left alone.
    if (CellType() == kText)
        std::free(Text());
    SetNumberBits(0);
    SetTypeBits(kEmpty);
}

// Returns 0 for success and 1 when memory runs out, the reverse of the grid's setters. The text is
// copied before anything is changed, so a failure leaves this cell as it was.
int WksCell::Assign(const WksCell& source) {
    if (&source == this)
        return 0;
    char* copy = nullptr;
    if (source.CellType() == kText && source.Text() != nullptr) {
        copy = CopyText(source.Text());
        if (copy == nullptr)
            return 1;
    }
    Clear();
    SetStyle(source.Style());
    // For a text this also brings over the source's pointer, which is replaced at once by the
    // cell's own copy; otherwise both cells would free the same memory.
    std::memcpy(bytes, source.bytes, 8);
    if (copy != nullptr)
        SetTextBits(copy);
    SetTypeBits(source.CellType());
    return 0;
}

void WksCell::SetStyle(int index) {
    int old = Style();
    if (old == index)
        return;
    // The new style is counted before the old one is let go, so every cell owns exactly one use of
    // its current style.
    WksStyleTable::Instance().AddUse(index);
    WksStyleTable::Instance().Release(old);
    SetStyleBits(index);
}

// ---------------------------------------------------------------------------
// Construction

WksGrid::WksGrid(int sequence, uint32_t undoCapacity, int undoLevels, WksGridHost* gridHost)
    : WksUndoBuffer(undoCapacity, undoLevels), sequenceNumber(sequence),
      defaultColumnWidth(InitialColumnWidth()), defaultRowHeight(InitialRowHeight()), host(gridHost) {}

// The maps would drop their entries by themselves, but not the cell blocks or the style uses, so
// those are given back by hand. Blocks go first because freeing them needs the column entries.
WksGrid::~WksGrid() {
    DropOpenRecord();
    ClearLists();
    for (auto& [index, entry] : m_columns)
        FreeColumnBlocks(entry);
    for (auto& [index, entry] : m_rows)
        WksStyleTable::Instance().Release(entry.style);
    for (auto& [index, entry] : m_columns)
        WksStyleTable::Instance().Release(entry.style);
    WksStyleTable::Instance().Release(defaultStyle);
    magic = 0;
}

int WksGrid::Notify(int code, void* data) {
    return host != nullptr ? host->Notify(code, data) : 0;
}

// ---------------------------------------------------------------------------
// Blocks and entries

WksCellBlock* WksGrid::FindBlock(int block, int column) const {
    auto it = m_blocks.find(Key(block, column));
    return it != m_blocks.end() ? it->second : nullptr;
}

// Row / kWksBlockRows selects the block and the remainder selects the cell in it. Nothing is
// created, so null simply means that nothing is stored there.
WksCell* WksGrid::FindCell(int row, int column) const {
    WksCellBlock* b = FindBlock(row / kWksBlockRows, column);
    return b != nullptr ? &b->cells[row % kWksBlockRows] : nullptr;
}

WksColumnEntry* WksGrid::FindColumn(int column) {
    // Counts as a touch even for a plain lookup, because the caller receives an entry it can write
    // to.
    Touch();
    auto it = m_columns.find(column);
    return it != m_columns.end() ? &it->second : nullptr;
}

WksRowEntry* WksGrid::FindRow(int row) {
    Touch();
    auto it = m_rows.find(row);
    return it != m_rows.end() ? &it->second : nullptr;
}

// Returns null after reporting when memory runs out, so callers must test the result.
WksColumnEntry* WksGrid::GetOrCreateColumn(int column) {
    Touch();
    if (WksColumnEntry* e = FindColumn(column))
        return e;
    try {
        WksColumnEntry& e = m_columns[column];
        e.index = column;
        // A new entry takes over the default style together with a counted use of it. The
        // styleSequence is not advanced, so the style does not pass for one set on the column
        // itself.
        if (defaultStyle != 0) {
            e.style = defaultStyle;
            WksStyleTable::Instance().AddUse(defaultStyle);
        }
        return &e;
    } catch (const std::bad_alloc&) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        SetError(kWksErrMemory);
        return nullptr;
    }
}

WksRowEntry* WksGrid::GetOrCreateRow(int row) {
    Touch();
    if (WksRowEntry* e = FindRow(row))
        return e;
    // An allocation failure in the map is turned into a report and a null result here, so no
    // exception leaves the grid.
    try {
        WksRowEntry& e = m_rows[row];
        e.index = row;
        if (defaultStyle != 0) {
            e.style = defaultStyle;
            WksStyleTable::Instance().AddUse(defaultStyle);
        }
        return &e;
    } catch (const std::bad_alloc&) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        SetError(kWksErrMemory);
        return nullptr;
    }
}

// The caller must have made sure that the column has no block with this number: the map would keep
// the old one while the new one was still linked into the list. GetOrCreateCell does so through
// FindCell.
WksCellBlock* WksGrid::CreateBlock(WksColumnEntry& entry, int block) {
    // Zeroed memory is a valid block: type 0 is an empty cell and style 0 is no style of its own.
    auto* b = static_cast<WksCellBlock*>(std::calloc(1, sizeof(WksCellBlock)));
    if (b == nullptr) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        SetError(kWksErrMemory);
        return nullptr;
    }
    b->number = block;
    try {
        m_blocks.emplace(Key(block, entry.index), b);
    } catch (const std::bad_alloc&) {
        std::free(b);
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        SetError(kWksErrMemory);
        return nullptr;
    }
    // The search starts at the end, so filling a column downwards finds its place at once. With
    // blocks 0, 2 and 5 in the list, a new block 3 steps back over 5 and is linked behind 2.
    WksCellBlock* after = entry.lastBlock;
    while (after != nullptr && after->number > block)
        after = after->prev;
    b->prev = after;
    b->next = after != nullptr ? after->next : entry.firstBlock;
    if (b->next != nullptr)
        b->next->prev = b;
    else
        entry.lastBlock = b;
    if (after != nullptr)
        after->next = b;
    else
        entry.firstBlock = b;
    return b;
}

// Creates what is missing from the outside in: first the column entry, then the block. No row
// entry is made. If the block fails, a column entry created just before stays behind.
WksCell* WksGrid::GetOrCreateCell(int row, int column) {
    Touch();
    if (WksCell* c = FindCell(row, column))
        return c;
    WksColumnEntry* entry = GetOrCreateColumn(column);
    if (entry == nullptr)
        return nullptr;
    WksCellBlock* b = CreateBlock(*entry, row / kWksBlockRows);
    return b != nullptr ? &b->cells[row % kWksBlockRows] : nullptr;
}

// Frees the cells but leaves the entry and its own style use to the caller.
void WksGrid::FreeColumnBlocks(WksColumnEntry& entry) {
    Touch();
    for (WksCellBlock* b = entry.firstBlock; b != nullptr;) {
        WksCellBlock* next = b->next;
        // The block is released with plain free, which runs no destructors, so each cell's text
        // and style use must be given back first.
        for (WksCell& c : b->cells) {
            c.Clear();
            c.SetStyle(0);
        }
        // Relies on entry.index being equal to the key the blocks are filed under, which
        // MoveColumnEntry keeps true.
        m_blocks.erase(Key(b->number, entry.index));
        std::free(b);
        b = next;
    }
    entry.firstBlock = entry.lastBlock = nullptr;
}

void WksGrid::RemoveColumnEntry(int column) {
    WksColumnEntry* e = FindColumn(column);
    if (e == nullptr)
        return;
    FreeColumnBlocks(*e);
    // The style is released before the erase because e points into the map.
    WksStyleTable::Instance().Release(e->style);
    m_columns.erase(column);
}

void WksGrid::RemoveRowEntry(int row) {
    WksRowEntry* e = FindRow(row);
    if (e == nullptr)
        return;
    WksStyleTable::Instance().Release(e->style);
    m_rows.erase(row);
}

// True means that no entry is left for the column, whether it was dropped now or never existed.
bool WksGrid::DropEmptyColumn(int column) {
    WksColumnEntry* e = FindColumn(column);
    if (e == nullptr)
        return true;
    // An own width keeps the entry, and so does a style set on purpose. One merely inherited from
    // the default has a styleSequence of 0 and does not.
    if (e->width != -1 || (e->style != 0 && e->styleSequence != 0))
        return false;
    for (const WksCellBlock* b = e->firstBlock; b != nullptr; b = b->next)
        for (const WksCell& c : b->cells)
            if (c.CellType() != 0 || c.Style() != 0)
                return false;
    RemoveColumnEntry(column);
    return true;
}

// Looks at the row's entry alone. Cells belong to the columns, so dropping the entry does not
// touch them.
bool WksGrid::DropEmptyRow(int row) {
    WksRowEntry* e = FindRow(row);
    if (e == nullptr)
        return true;
    if (e->height != -1 || (e->style != 0 && e->styleSequence != 0))
        return false;
    RemoveRowEntry(row);
    return true;
}

// Refuses a missing source, an occupied target and an index off the sheet; moving a column onto
// itself therefore returns false as well. Style counts do not change, since the entry takes its
// use along.
bool WksGrid::MoveColumnEntry(int from, int to) {
    Touch();
    auto it = m_columns.find(from);
    if (it == m_columns.end() || m_columns.count(to) != 0 || to < 0 || to > kWksLast)
        return false;
    WksColumnEntry entry = it->second;
    m_columns.erase(it);
    // The blocks stay where they are in memory and in the list, but their keys contain the column,
    // so each one is filed again under the new number.
    for (WksCellBlock* b = entry.firstBlock; b != nullptr; b = b->next) {
        m_blocks.erase(Key(b->number, from));
        m_blocks.emplace(Key(b->number, to), b);
    }
    entry.index = to;
    m_columns.emplace(to, entry);
    return true;
}

bool WksGrid::MoveRowEntry(int from, int to) {
    Touch();
    auto it = m_rows.find(from);
    if (it == m_rows.end() || m_rows.count(to) != 0 || to < 0 || to > kWksLast)
        return false;
    WksRowEntry entry = it->second;
    m_rows.erase(it);
    entry.index = to;
    m_rows.emplace(to, entry);
    return true;
}

// ---------------------------------------------------------------------------
// Announcements

int WksGrid::Announce(const WksRange& range, int kinds) {
    Touch();
    // Called twice around a change. The first call, with kWksChangeFirst, only records the mark;
    // the second records its mark and redraws. A failed mark returns 0, and the caller must then
    // stop.
    if (!WksGridUndo::RecordMark(*this, range, kinds))
        return 0;
    if (!(kinds & kWksChangeFirst))
        RedrawRange(kinds, range);
    return 1;
}

// ---------------------------------------------------------------------------
// Cell setters: announce, record, change, announce again.

int WksGrid::ChangeCell(int row, int column, int kinds, bool create,
                        const std::function<int(WksCell&)>& change) {
    // Without create, a cell that is not stored counts as already done and gives 1. With create, a
    // null cell means that memory ran out and gives 0.
    WksCell* cell = create ? GetOrCreateCell(row, column) : FindCell(row, column);
    if (cell == nullptr)
        return create ? 0 : 1;
    WksRange r{row, column, row, column};
    // The cell must be recorded while it still holds its old contents, so both steps come before
    // change is called.
    if (!Announce(r, kinds | kWksChangeFirst) || !WksGridUndo::RecordCell(*this, row, column))
        return 0;
    if (!change(*cell))
        return 0;
    return Announce(r, kinds);
}

int WksGrid::ClearCell(int row, int column) {
    // Passes create as false, so clearing an unused cell allocates nothing. The cell keeps its
    // style, because Clear does not touch it.
    return ChangeCell(row, column, kWksChangeValues, false, [](WksCell& c) {
        c.Clear();
        return 1;
    });
}

int WksGrid::SetNumber(int row, int column, double value) {
    return ChangeCell(row, column, kWksChangeValues, true, [value](WksCell& c) {
        // Clearing first frees a text that the new number would otherwise overwrite and leak.
        c.Clear();
        c.SetNumberBits(value);
        c.SetTypeBits(WksCell::kNumber);
        return 1;
    });
}

// Stores the same value as SetNumber; only the type differs, and CellText passes that difference
// on to the number format.
int WksGrid::SetTypedNumber(int row, int column, double value) {
    return ChangeCell(row, column, kWksChangeValues, true, [value](WksCell& c) {
        c.Clear();
        c.SetNumberBits(value);
        c.SetTypeBits(WksCell::kTypedNumber);
        return 1;
    });
}

int WksGrid::SetText(int row, int column, const char* text) {
    return ChangeCell(row, column, kWksChangeValues, true, [this, text](WksCell& c) {
        // Handing a cell its own text pointer is treated as an internal error. Only the exact
        // pointer is recognised, not one into the middle of the text.
        if (c.CellType() == WksCell::kText && c.Text() == text) {
            WKS_REPORT(kWksMsgInternal, kWksUserError);
            SetError(kWksErrInternal);
            return 0;
        }
        // Copied before the cell is cleared, so a shortage of memory leaves the old value in
        // place.
        char* copy = CopyText(text);
        if (copy == nullptr) {
            WKS_REPORT(kWksMsgMemory, kWksUserError);
            SetError(kWksErrMemory);
            return 0;
        }
        c.Clear();
        c.SetTextBits(copy);
        c.SetTypeBits(WksCell::kText);
        return 1;
    });
}

// Creates the cell if need be, since an empty cell can carry a style.
int WksGrid::SetCellStyle(int row, int column, int styleIndex) {
    return ChangeCell(row, column, kWksChangeStyles, true, [styleIndex](WksCell& c) {
        c.SetStyle(styleIndex);
        return 1;
    });
}

// Empties the undo lists as well, so this cannot be undone. The default style and the default
// sizes stay as they are.
int WksGrid::ClearAll() {
    Touch();
    ClearLists();
    for (auto& [index, entry] : m_columns) {
        FreeColumnBlocks(entry);
        WksStyleTable::Instance().Release(entry.style);
    }
    for (auto& [index, entry] : m_rows)
        WksStyleTable::Instance().Release(entry.style);
    m_columns.clear();
    m_rows.clear();
    // Every block hangs in some column's list, so after the loop the map has to be empty; anything
    // left means that map and lists had drifted apart.
    if (!m_blocks.empty()) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        SetError(kWksErrInternal);
    }
    // Hidden columns and rows lost their entries above, so the visible limits are worked out again
    // before the views redraw.
    UpdateVisibleLimits();
    RedrawRange(kWksChangeValues | kWksChangeStyles | kWksChangeWidths | kWksChangeHeights, kWksWholeSheet);
    return 1;
}

// ---------------------------------------------------------------------------
// Styles

int WksGrid::ColumnStyle(int column) const {
    auto it = m_columns.find(column);
    return it != m_columns.end() ? it->second.style : defaultStyle;
}

int WksGrid::RowStyle(int row) const {
    auto it = m_rows.find(row);
    return it != m_rows.end() ? it->second.style : defaultStyle;
}

// With record false the style is set without marks, undo record or redraw; the style counts and
// the sequence are kept up either way.
int WksGrid::SetColumnStyle(int column, int styleIndex, bool record) {
    WksRange r{0, column, kWksLast, column};
    if (record &&
        (!Announce(r, kWksChangeStyles | kWksChangeFirst) || !WksGridUndo::RecordColumn(*this, column)))
        return 0;
    WksColumnEntry* e = GetOrCreateColumn(column);
    if (e == nullptr)
        return 0;
    WksStyleTable::Instance().AddUse(styleIndex);
    WksStyleTable::Instance().Release(e->style);
    e->style = styleIndex;
    // One counter serves columns, rows and the default, so comparing two sequences tells which
    // style was set later.
    e->styleSequence = ++styleSequence;
    return record ? Announce(r, kWksChangeStyles) : 1;
}

int WksGrid::SetRowStyle(int row, int styleIndex, bool record) {
    WksRange r{row, 0, row, kWksLast};
    if (record && (!Announce(r, kWksChangeStyles | kWksChangeFirst) || !WksGridUndo::RecordRow(*this, row)))
        return 0;
    WksRowEntry* e = GetOrCreateRow(row);
    if (e == nullptr)
        return 0;
    WksStyleTable::Instance().AddUse(styleIndex);
    WksStyleTable::Instance().Release(e->style);
    e->style = styleIndex;
    e->styleSequence = ++styleSequence;
    return record ? Announce(r, kWksChangeStyles) : 1;
}

// Entries that copied the old default keep it, but the higher sequence taken here makes
// StyleSource prefer the new default over them.
int WksGrid::SetDefaultStyle(int styleIndex, bool record) {
    if (record && (!Announce(kWksWholeSheet, kWksChangeStyles | kWksChangeFirst) ||
                   !WksGridUndo::RecordDefaults(*this)))
        return 0;
    WksStyleTable::Instance().AddUse(styleIndex);
    WksStyleTable::Instance().Release(defaultStyle);
    Touch();
    defaultStyle = styleIndex;
    defaultStyleSequence = ++styleSequence;
    return record ? Announce(kWksWholeSheet, kWksChangeStyles) : 1;
}

// Returns 3 for the cell, 2 for the row, 1 for the column and 0 for the default. A cell's own
// style always wins; among the others the latest does. With column 5, row 8 and default 6 the
// answer is 2, and with default 9 it would be 0. Style 0 on a row or column counts as not set.
int WksGrid::StyleSource(int row, int column) const {
    if (const WksCell* c = FindCell(row, column); c != nullptr && c->Style() != 0)
        return 3;
    auto r = m_rows.find(row);
    auto col = m_columns.find(column);
    uint32_t rowSeq = r != m_rows.end() && r->second.style != 0 ? r->second.styleSequence : 0;
    uint32_t colSeq = col != m_columns.end() && col->second.style != 0 ? col->second.styleSequence : 0;
    if (colSeq > rowSeq)
        return colSeq > defaultStyleSequence ? 1 : 0;
    return rowSeq > defaultStyleSequence ? 2 : 0;
}

int WksGrid::EffectiveStyle(int row, int column) const {
    switch (StyleSource(row, column)) {
    case 3:
        return FindCell(row, column)->Style();
    // The lookups with at cannot fail here, because StyleSource returns 2 or 1 only after finding
    // that row or column with a style.
    case 2:
        return m_rows.at(row).style;
    case 1:
        return m_columns.at(column).style;
    default:
        return defaultStyle;
    }
}

// ---------------------------------------------------------------------------
// Sizes

int WksGrid::ColumnWidth(int column) const {
    // A width of -1 means that the column follows the default, while 0 is a real width and hides
    // it.
    auto it = m_columns.find(column);
    return it != m_columns.end() && it->second.width != -1 ? it->second.width : defaultColumnWidth;
}

int WksGrid::RowHeight(int row) const {
    auto it = m_rows.find(row);
    return it != m_rows.end() && it->second.height != -1 ? it->second.height : defaultRowHeight;
}

bool WksGrid::HasDefaultWidth(int column) const {
    auto it = m_columns.find(column);
    return it == m_columns.end() || it->second.width == -1;
}

bool WksGrid::HasDefaultHeight(int row) const {
    auto it = m_rows.find(row);
    return it == m_rows.end() || it->second.height == -1;
}

int WksGrid::SetColumnWidth(int column, int size, bool record) {
    // The range runs to the last column because everything to the right of this one shifts when
    // its width changes.
    WksRange r{0, column, kWksLast, kWksLast};
    if (record &&
        (!Announce(r, kWksChangeWidths | kWksChangeFirst) || !WksGridUndo::RecordColumn(*this, column)))
        return 0;
    WksColumnEntry* e = GetOrCreateColumn(column);
    if (e == nullptr)
        return 0;
    e->width = size;
    if (!record)
        return 1;
    // Reached only when recording; otherwise the caller gets the bare change, with neither this
    // step nor a redraw.
    ColumnSizeChanged(column, size);
    return Announce(r, kWksChangeWidths);
}

int WksGrid::SetRowHeight(int row, int size, bool record) {
    WksRange r{row, 0, kWksLast, kWksLast};
    if (record && (!Announce(r, kWksChangeHeights | kWksChangeFirst) || !WksGridUndo::RecordRow(*this, row)))
        return 0;
    WksRowEntry* e = GetOrCreateRow(row);
    if (e == nullptr)
        return 0;
    e->height = size;
    if (!record)
        return 1;
    RowSizeChanged(row, size);
    return Announce(r, kWksChangeHeights);
}

// Setting the default also takes away every column's own width, so that all columns follow the new
// value.
int WksGrid::SetDefaultWidth(int size, bool record) {
    Touch();
    if (record) {
        if (!Announce(kWksWholeSheet, kWksChangeWidths | kWksChangeFirst) ||
            !WksGridUndo::RecordDefaults(*this))
            return 0;
        for (auto& [index, entry] : m_columns)
            if (entry.width != -1) {
                // Each own width is saved for undo just before it is cleared, which is why this
                // loop cannot be merged with the unconditional one below.
                if (!WksGridUndo::RecordColumn(*this, index))
                    return 0;
                entry.width = -1;
            }
    }
    for (auto& [index, entry] : m_columns)
        entry.width = -1;
    // While updates are held the limits are only marked as pending. Otherwise the new size is
    // passed along, because defaultColumnWidth still has its old value at this point.
    if (UpdatesHeld())
        flags |= kFlagColumnsPending;
    else
        RecomputeColumnLimits(size);
    defaultColumnWidth = size;
    return record ? Announce(kWksWholeSheet, kWksChangeWidths) : 1;
}

int WksGrid::SetDefaultHeight(int size, bool record) {
    Touch();
    if (record) {
        if (!Announce(kWksWholeSheet, kWksChangeHeights | kWksChangeFirst) ||
            !WksGridUndo::RecordDefaults(*this))
            return 0;
        for (auto& [index, entry] : m_rows)
            if (entry.height != -1) {
                // Only rows with a height of their own are recorded; the others have nothing to
                // restore beyond the default.
                if (!WksGridUndo::RecordRow(*this, index))
                    return 0;
                entry.height = -1;
            }
    }
    for (auto& [index, entry] : m_rows)
        entry.height = -1;
    if (UpdatesHeld())
        flags |= kFlagRowsPending;
    else
        RecomputeRowLimits(size);
    defaultRowHeight = size;
    return record ? Announce(kWksWholeSheet, kWksChangeHeights) : 1;
}

namespace {

// The first index from `start` in direction `step` whose size is not zero,
// or -1.
template <typename Map, typename Size>
int FirstVisible(const Map& map, int start, int step, int defaultSize, Size size) {
    if (defaultSize != 0) {
        // Only indexes with an entry of size 0 are hidden: walk past them.
        int i = start;
        // An entry with size -1 follows the non-zero default and so counts as visible. If indexes
        // 0 and 1 have size 0, a search from 0 upwards returns 2.
        for (;;) {
            auto it = map.find(i);
            if (it == map.end() || size(it->second) != 0)
                return i;
            i += step;
            if (i < 0 || i > kWksLast)
                return -1;
        }
    }
    // Everything without its own non-zero size is hidden.
    if (step > 0) {
        // With a default of 0 only entries can be visible, so the map is searched instead of every
        // index. The test for more than 0 rejects both hidden entries and those at -1.
        for (auto it = map.lower_bound(start); it != map.end(); ++it)
            if (size(it->second) > 0)
                return it->first;
    } else {
        // upper_bound lies one past the largest index not above start, so stepping back before
        // each test begins with that index.
        for (auto it = map.upper_bound(start); it != map.begin();) {
            --it;
            if (size(it->second) > 0)
                return it->first;
        }
    }
    return -1;
}

} // namespace

// Must run after sizes or entries have changed. A limit of -1 means that nothing is visible in
// that direction.
void WksGrid::UpdateVisibleLimits() {
    auto width = [](const WksColumnEntry& e) { return e.width; };
    auto height = [](const WksRowEntry& e) { return e.height; };
    firstVisibleColumn = FirstVisible(m_columns, 0, 1, defaultColumnWidth, width);
    lastVisibleColumn = FirstVisible(m_columns, kWksLast, -1, defaultColumnWidth, width);
    firstVisibleRow = FirstVisible(m_rows, 0, 1, defaultRowHeight, height);
    lastVisibleRow = FirstVisible(m_rows, kWksLast, -1, defaultRowHeight, height);
}

// ---------------------------------------------------------------------------
// Used ranges

namespace {

// Finds the first and last used cell within rows r1 to r2. One pass goes forward for the first and
// another backward for the last, so the cells between them need not be read. Both results are -1
// if nothing is in use.
bool UsedInBlocks(const WksGrid& g, const WksColumnEntry& e, int r1, int r2, int* first, int* last) {
    int lo = -1, hi = -1;
    for (const WksCellBlock* b = e.firstBlock; b != nullptr && lo < 0; b = b->next) {
        int base = b->number * kWksBlockRows;
        if (base + kWksBlockRows - 1 < r1 || base > r2)
            continue;
        // Starts inside the block when the range does. If a block held 16 rows, r1 = 20 would skip
        // block 0 and begin at cell 4 of block 1.
        for (int i = std::max(r1 - base, 0); i < kWksBlockRows && base + i <= r2; ++i)
            if (g.CellInUse(b->cells[i])) {
                lo = base + i;
                break;
            }
    }
    for (const WksCellBlock* b = e.lastBlock; b != nullptr && hi < 0; b = b->prev) {
        int base = b->number * kWksBlockRows;
        if (base + kWksBlockRows - 1 < r1 || base > r2)
            continue;
        for (int i = std::min(r2 - base, kWksBlockRows - 1); i >= 0 && base + i >= r1; --i)
            if (g.CellInUse(b->cells[i])) {
                hi = base + i;
                break;
            }
    }
    if (first != nullptr)
        *first = lo;
    if (last != nullptr)
        *last = hi;
    return lo >= 0;
}

// Judges the entry alone, without its cells. A width of 0 counts as use, since it hides the
// column.
bool EntryInUse(const WksColumnEntry& e) {
    return e.style != 0 || e.width != -1;
}
bool EntryInUse(const WksRowEntry& e) {
    return e.style != 0 || e.height != -1;
}

} // namespace

// An unused column gives 0 and -1, so a loop from first to last does nothing.
bool WksGrid::UsedRowsOfColumn(int column, int* first, int* last) {
    int lo = 0, hi = -1;
    auto it = m_columns.find(column);
    bool used = it != m_columns.end() && UsedInBlocks(*this, it->second, 0, kWksLast, &lo, &hi);
    if (!used) {
        lo = 0;
        hi = -1;
    }
    if (first != nullptr)
        *first = lo;
    if (last != nullptr)
        *last = hi;
    return used;
}

bool WksGrid::UsedColumnsOfRow(int row, int* first, int* last) {
    int lo = -1, hi = -1;
    // The map is ordered by column, so the first hit is the leftmost column and the last hit the
    // rightmost.
    for (auto& [index, entry] : m_columns) {
        const WksCell* c = FindCell(row, index);
        if (c != nullptr && CellInUse(*c)) {
            if (lo < 0)
                lo = index;
            hi = index;
        }
    }
    if (first != nullptr)
        *first = lo < 0 ? 0 : lo;
    if (last != nullptr)
        *last = hi;
    return lo >= 0;
}

bool WksGrid::UsedRange(int* firstRow, int* firstColumn, int* lastRow, int* lastColumn) {
    // The scan walks the whole grid, so its result is kept until m_generation moves on.
    if (m_usedGeneration != m_generation) {
        m_usedAny = ScanUsedRange(&m_used[0], &m_used[1], &m_used[2], &m_used[3]);
        m_usedGeneration = m_generation;
    }
    int* out[4] = {firstRow, firstColumn, lastRow, lastColumn};
    for (int i = 0; i < 4; ++i)
        if (out[i] != nullptr)
            *out[i] = m_used[i];
    return m_usedAny;
}

bool WksGrid::ScanUsedRange(int* firstRow, int* firstColumn, int* lastRow, int* lastColumn) const {
    int r1 = -1, r2 = -1, c1 = -1, c2 = -1;
    for (auto& [index, entry] : m_columns) {
        int lo, hi;
        if (!UsedInBlocks(*this, entry, 0, kWksLast, &lo, &hi))
            continue;
        if (c1 < 0)
            c1 = index;
        c2 = index;
        r1 = r1 < 0 ? lo : std::min(r1, lo);
        r2 = std::max(r2, hi);
    }
    // Cells and entries are measured separately, because a row or column that has only a style or
    // a size also extends the used range.
    int ec1 = -1, ec2 = -1, er1 = -1, er2 = -1;
    for (auto& [index, entry] : m_columns)
        if (EntryInUse(entry)) {
            if (ec1 < 0)
                ec1 = index;
            ec2 = index;
        }
    for (auto& [index, entry] : m_rows)
        if (EntryInUse(entry)) {
            if (er1 < 0)
                er1 = index;
            er2 = index;
        }
    bool used = true;
    if (c1 >= 0) {
        if (er1 >= 0) {
            r1 = std::min(r1, er1);
            r2 = std::max(r2, er2);
        }
        if (ec1 >= 0) {
            c1 = std::min(c1, ec1);
            c2 = std::max(c2, ec2);
        }
    } else if (er1 >= 0 || ec1 >= 0) {
        // Without used cells, a direction that has no entries is reduced to index 0. If only
        // column 3 has its own width, the result is row 0 and column 3.
        r1 = er1 >= 0 ? er1 : 0;
        r2 = er1 >= 0 ? er2 : 0;
        c1 = ec1 >= 0 ? ec1 : 0;
        c2 = ec1 >= 0 ? ec2 : 0;
    } else {
        used = false;
        // An empty sheet is reported as 0 to -1 in both directions.
        r1 = c1 = 0;
        r2 = c2 = -1;
    }
    if (firstRow != nullptr)
        *firstRow = r1;
    if (firstColumn != nullptr)
        *firstColumn = c1;
    if (lastRow != nullptr)
        *lastRow = r2;
    if (lastColumn != nullptr)
        *lastColumn = c2;
    return used;
}

int WksGrid::LastUsedRow(int c1, int c2, bool withEntries) const {
    int last = -1;
    for (auto it = m_columns.lower_bound(c1); it != m_columns.end() && it->first <= c2; ++it) {
        int hi;
        if (UsedInBlocks(*this, it->second, 0, kWksLast, nullptr, &hi))
            last = std::max(last, hi);
    }
    // Row entries apply across all columns, so they count whatever c1 and c2 are. Going backwards,
    // the first one in use is the last row wanted.
    if (withEntries)
        for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it)
            if (EntryInUse(it->second)) {
                last = std::max(last, it->first);
                break;
            }
    return last;
}

// Without withEntries only cells in rows r1 to r2 count. With it, a column with its own style or
// size counts too, even if it has no cell in those rows.
int WksGrid::LastUsedColumn(int r1, int r2, bool withEntries) const {
    int last = -1;
    for (auto it = m_columns.rbegin(); it != m_columns.rend() && last < 0; ++it)
        if (UsedInBlocks(*this, it->second, r1, r2, nullptr, nullptr))
            last = it->first;
    if (withEntries)
        for (auto it = m_columns.rbegin(); it != m_columns.rend(); ++it)
            if (EntryInUse(it->second)) {
                last = std::max(last, it->first);
                break;
            }
    return last;
}

// ---------------------------------------------------------------------------
// Cell text

int WksGrid::CellText(int row, int column, char* out, int size) const {
    // For a text the result is its full length plus 1, however little fits into out, so a caller
    // can pass null to learn the size needed: "abc" gives 4. An empty cell gives 0.
    const WksCell* c = FindCell(row, column);
    if (out != nullptr && size > 0)
        out[0] = '\0';
    if (c == nullptr || c->CellType() == WksCell::kEmpty)
        return 0;
    if (c->CellType() == WksCell::kText) {
        int n = int(std::strlen(c->Text()));
        if (out != nullptr && size > 0) {
            int k = std::min(n, size - 1);
            // Steps back so that the cut never splits a UTF-8 character. An "a" followed by a
            // two-byte letter in a buffer of 3 would be cut at 2, inside that letter, so only the
            // "a" is copied.
            while (k > 0 && k < n && (static_cast<unsigned char>(c->Text()[k]) & 0xC0) == 0x80)
                --k;
            std::memcpy(out, c->Text(), size_t(k));
            out[k] = '\0';
        }
        return n + 1;
    }
    // The format comes from whichever style wins for this cell; if the table has no such style, a
    // default-constructed format is used.
    const WksCellStyle* style = WksStyleTable::Instance().Get(EffectiveStyle(row, column));
    WksNumberFormat general;
    const WksNumberFormat& f = style != nullptr ? style->numberFormat : general;
    return f.Format(nullptr, c->Number(), c->CellType() == WksCell::kTypedNumber, 0, out, size);
}
