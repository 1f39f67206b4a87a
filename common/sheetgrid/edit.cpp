/*
 * Inserts, deletes, moves and clears cells, rows and columns of a grid, with what is needed to
 * undo it recorded before the change. An edit first finds how far the used cells reach, announces
 * the range with kWksChangeFirst, does its work and announces it again; an edit that breaks off in
 * between ends in Fail. Cells that move pass through MakeStylesExplicit, then ShiftCells, which
 * records the way back, then MoveCellsRaw. All of it works on the map of columns, each with a list
 * of cell blocks, and on the map of row entries. Texts and style uses belong to the cells, so each
 * step either moves them with the bytes or gives them up.
 */
#include <algorithm>
#include <vector>

#include "grid.h"
#include "gridundo.h"
#include "style.h"
#include "wkserror.h"

namespace {

constexpr int kWksAllKinds = kWksChangeValues | kWksChangeStyles;
// Creating cells so that a cleared format hides inherited styles is bounded
// by this many cells; beyond it only cells of existing entries are made.
constexpr int64_t kWksCreateLimit = 1'000'000;

// A cell lifted out of the grid by its bytes. While it is held here its old place is zeroed, so
// its text and style use still have one owner.
struct MovedCell {
    int row, column;
    WksCell cell;
};

// A cell can exist in a block with neither content nor a style of its own; such a cell is not
// worth moving, saving or making a block for.
bool Occupied(const WksCell& c) {
    return c.CellType() != 0 || c.Style() != 0;
}

// Calls f(row, column, cell) for every existing cell of r.
template <typename F>
void ForExistingCells(const std::map<int, WksColumnEntry>& columns, const WksRange& r, F f) {
    // Existing means that the block is there, so f also gets empty cells. Columns come in
    // ascending order and the cells of one column together, which MoveCellsRaw relies on when it
    // counts. f may change the cell but must not remove the column or block being walked.
    for (auto it = columns.lower_bound(r.firstColumn); it != columns.end() && it->first <= r.lastColumn; ++it)
        for (WksCellBlock* b = it->second.firstBlock; b != nullptr; b = b->next) {
            int base = b->number * kWksBlockRows;
            if (base + kWksBlockRows - 1 < r.firstRow || base > r.lastRow)
                continue;
            // Cuts the range to this block. Were a block 100 rows, rows 150..320 would give cells
            // 50..99 of block 1, all of block 2 and cells 0..20 of block 3.
            int lo = std::max(r.firstRow - base, 0), hi = std::min(r.lastRow - base, kWksBlockRows - 1);
            for (int i = lo; i <= hi; ++i)
                f(base + i, it->first, b->cells[i]);
        }
}

// The result may lie outside the sheet; MoveCellsRaw checks for that before it touches a cell.
WksRange Shifted(const WksRange& r, int d, bool vertical) {
    WksRange t = r;
    if (vertical) {
        t.firstRow += d;
        t.lastRow += d;
    } else {
        t.firstColumn += d;
        t.lastColumn += d;
    }
    return t;
}

} // namespace

// The bare clearing step, without the announcements, the cut to the used range or the default
// style that ClearCells sees to. Cells that merely inherit a style still have to be made first, or
// there would be nothing to hold the style that hides it.
int WksGridClearAgain(WksGrid* g, const WksRange& r, int flags, WksProgress* progress) {
    if ((flags & 12) && !g->CreateInheritingCells(r, flags))
        return 0;
    return g->ClearRangeSaved(r, flags, progress);
}

// Null means that the column entry or the block could not be made.
WksCellBlock* WksGrid::GetOrCreateBlock(int block, int column) {
    if (WksCellBlock* b = FindBlock(block, column))
        return b;
    WksColumnEntry* entry = GetOrCreateColumn(column);
    return entry != nullptr ? CreateBlock(*entry, block) : nullptr;
}

// A vertical move of rows r1..r2 of one column by d rows done on the
// column's blocks: runs of cells that stay within one source and one target
// block are moved with one memmove, far end first, so that no cell is read
// after it was written over. `prepare` only makes every target block that
// will receive a cell in use (false when one cannot be made); the move
// itself then needs none.
bool WksGrid::ShiftColumnBlocks(int column, int r1, int r2, int d, bool prepare) {
    // Runs twice per column, driven by MoveCellsRaw: once with prepare, which makes blocks and
    // changes no cell, and once to move. False can come from the prepare call alone.
    int t1 = r1 + d, t2 = r2 + d;
    // Runs of rows, each inside one source block and one target block, in
    // the order they must move.
    auto forRuns = [&](auto&& each) {
        if (d > 0) {
            for (int te = t2; te >= t1;) {
                int se = te - d;
                // The run ends at whichever comes first going up: the start of the target block,
                // the start of the source block or the first row. Were a block 100 rows, moving
                // rows 0..249 down by 30 would begin with rows 200..249 to 230..279, then 170..199
                // to 200..229, then 100..169 to 130..199.
                int n = std::min({te % kWksBlockRows, se % kWksBlockRows, te - t1}) + 1;
                each(se - n + 1, te - n + 1, n);
                te -= n;
            }
        } else {
            for (int ts = t1; ts <= t2;) {
                int ss = ts - d;
                // The same towards higher rows, measured to the block ends. With blocks of 100
                // rows, moving rows 100..199 up by 30 gives rows 100..129 to 70..99, then 130..199
                // to 100..169.
                int n = std::min({kWksBlockRows - 1 - ts % kWksBlockRows,
                                  kWksBlockRows - 1 - ss % kWksBlockRows, t2 - ts}) +
                        1;
                each(ss, ts, n);
                ts += n;
            }
        }
    };
    bool made = true;
    forRuns([&](int from, int to, int n) {
        if (!prepare)
            return;
        const WksCellBlock* source = FindBlock(from / kWksBlockRows, column);
        if (!made || source == nullptr)
            return;
        // One occupied cell is enough to need the target block. A run without one gets no block,
        // so moving empty rows costs no memory.
        for (int i = 0; i < n; ++i)
            if (Occupied(source->cells[from % kWksBlockRows + i])) {
                made = GetOrCreateBlock(to / kWksBlockRows, column) != nullptr;
                return;
            }
    });
    if (prepare || !made)
        return made;
    // Cells the move lands on outside the source range are overwritten.
    WksRange over = d > 0 ? WksRange{std::max(t1, r2 + 1), column, t2, column}
                          : WksRange{t1, column, std::min(t2, r1 - 1), column};
    // These cells give up their texts and styles properly, as nothing else will hold them. Targets
    // inside the source range are left out because their contents are moving too. Rows 10..19
    // moved down by 3 land on 13..22, so just 20..22 are emptied here.
    ForExistingCells(m_columns, over, [](int, int, WksCell& c) {
        c.Clear();
        c.SetStyle(0);
    });
    forRuns([&](int from, int to, int n) {
        WksCellBlock* source = FindBlock(from / kWksBlockRows, column);
        WksCellBlock* target = FindBlock(to / kWksBlockRows, column);
        if (target == nullptr)
            return; // the source run holds nothing in use
        WksCell* into = &target->cells[to % kWksBlockRows];
        // Source and target can be the same block and overlap, hence memmove. Without a source
        // block the target run becomes empty; it is zeroed rather than cleared, since what it held
        // has been moved on or was given up above.
        if (source != nullptr)
            std::memmove(into, &source->cells[from % kWksBlockRows], size_t(n) * sizeof(WksCell));
        else
            std::memset(into, 0, size_t(n) * sizeof(WksCell));
    });
    // What the cells left behind is theirs no more.
    WksRange left = d > 0 ? WksRange{r1, column, std::min(r2, t1 - 1), column}
                          : WksRange{std::max(r1, t2 + 1), column, r2, column};
    // Zeroed, not cleared: the texts and style uses now belong to the moved cells, and Clear would
    // take them away. For rows 10..19 moved down by 3 this is rows 10..12.
    ForExistingCells(m_columns, left, [](int, int, WksCell& c) { std::memset(c.bytes, 0, sizeof c.bytes); });
    return true;
}

// Moves the cells and nothing else: recording the move for undo is up to ShiftCells, and
// announcing it to the edit that called. Cells in the target range that are not themselves moving
// are emptied. The result is 0 when the target leaves the sheet or memory runs out.
int WksGrid::MoveCellsRaw(const WksRange& r, int d, bool vertical, WksProgress*) {
    Touch();
    WksRange t = Shifted(r, d, vertical);
    if (t.firstRow < 0 || t.firstColumn < 0 || t.lastRow > kWksLast || t.lastColumn > kWksLast) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        SetError(kWksErrInternal);
        return 0;
    }
    int dr = vertical ? d : 0, dc = vertical ? 0 : d;
    // Cells are placed in the order they were taken out, so that runs of
    // them land in one block: the block is looked up once a run.
    WksCellBlock* block = nullptr;
    int blockColumn = -1;
    auto place = [&](const MovedCell& m) {
        int row = m.row + dr, column = m.column + dc;
        // A block that could not be had leaves the pointer null, so the next cell looks it up
        // again.
        if (block == nullptr || blockColumn != column || block->number != row / kWksBlockRows) {
            block = GetOrCreateBlock(row / kWksBlockRows, column);
            blockColumn = column;
        }
        if (block == nullptr) {
            // Memory ran out: the cell goes back where it was.
            *FindCell(m.row, m.column) = m.cell;
            return false;
        }
        block->cells[row % kWksBlockRows] = m.cell;
        return true;
    };
    // A vertical move over rows most of whose blocks exist moves whole runs
    // of cells within the blocks; a sparse one (a few cells over a long
    // span) moves cell by cell.
    bool blockwise = vertical && d != 0;
    // About how many blocks one column would need to cover both source and target. Were a block
    // 100 rows, rows 150..320 moved by 40 would give 360 / 100 - 150 / 100 + 1 = 3.
    int64_t span = (int64_t(r.lastRow) + std::abs(d)) / kWksBlockRows - r.firstRow / kWksBlockRows + 1;
    for (auto it = m_columns.lower_bound(r.firstColumn);
         blockwise && it != m_columns.end() && it->first <= r.lastColumn; ++it) {
        // Counts the blocks this column really has within the source range widened by d on both
        // sides. The sums are done in 64 bits, as rows near the end of the sheet plus d might not
        // fit an int.
        int64_t blocks = 0;
        for (const WksCellBlock* b = it->second.firstBlock; b != nullptr; b = b->next)
            blocks +=
                b->number * int64_t(kWksBlockRows) + kWksBlockRows > r.firstRow - int64_t(std::abs(d)) &&
                b->number * int64_t(kWksBlockRows) <= int64_t(r.lastRow) + std::abs(d);
        // A column qualifies if about a quarter of its blocks exist or the span is short: 3 blocks
        // allow a span of 20, none at all still one of 8. The first column that fails settles it
        // for the whole range.
        blockwise = span <= 4 * blocks + 8;
    }
    // Memory can run out in the prepare pass only, when no cell of a column has moved yet.
    // Preparing and moving one column after the other would lose that.
    if (blockwise) {
        // Every target block first, for all columns, then the moves.
        for (bool prepare : {true, false})
            for (auto it = m_columns.lower_bound(r.firstColumn);
                 it != m_columns.end() && it->first <= r.lastColumn; ++it)
                if (!ShiftColumnBlocks(it->first, r.firstRow, r.lastRow, d, prepare)) {
                    WKS_REPORT(kWksMsgMemory, kWksUserError);
                    SetError(kWksErrMemory);
                    return 0;
                }
        return 1;
    }
    // Take the cells out first (their texts and style uses move with them),
    // so overlapping source and target need no particular order; a
    // vertical move does so one column at a time, as columns stay apart.
    // The room for the most cells taken out at once is found first, so that
    // nothing has moved when it cannot be had.
    size_t most = 0;
    {
        size_t count = 0;
        int column = -1;
        // A vertical move empties the list after each column, so the fullest column counts; a
        // sideways move takes out the whole range at once. Two columns with 5 and 9 occupied cells
        // need room for 9 or for 14.
        ForExistingCells(m_columns, r, [&](int, int c, WksCell& cell) {
            if (vertical && c != column) {
                column = c;
                count = 0;
            }
            count += Occupied(cell) ? 1 : 0;
            most = std::max(most, count);
        });
    }
    std::vector<MovedCell> moved;
    try {
        moved.reserve(most);
    } catch (const std::bad_alloc&) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        SetError(kWksErrMemory);
        return 0;
    }
    // The bytes are copied and the place zeroed without Clear, so the text stays alive in the
    // list. With the room reserved above, push_back does not have to allocate here.
    auto takeOut = [&](const WksRange& from) {
        moved.clear();
        ForExistingCells(m_columns, from, [&](int row, int column, WksCell& c) {
            if (!Occupied(c))
                return;
            moved.push_back(MovedCell{row, column, c});
            std::memset(c.bytes, 0, sizeof c.bytes);
        });
    };
    auto empty = [](int, int, WksCell& c) {
        c.Clear();
        c.SetStyle(0);
    };
    int ok = 1;
    if (vertical) {
        for (auto it = m_columns.lower_bound(r.firstColumn);
             it != m_columns.end() && it->first <= r.lastColumn; ++it) {
            int column = it->first;
            // The source has to be out before the target is emptied: where the two overlap,
            // emptying first would destroy cells that are about to move.
            takeOut(WksRange{r.firstRow, column, r.lastRow, column});
            ForExistingCells(m_columns, WksRange{t.firstRow, column, t.lastRow, column}, empty);
            // Goes on after a failure, because stopping would drop the cells still in the list
            // together with their texts.
            for (const MovedCell& m : moved)
                if (!place(m))
                    ok = 0;
        }
        return ok;
    }
    // Sideways, the target may be made of source columns, so every column is taken out before the
    // first cell is placed.
    takeOut(r);
    ForExistingCells(m_columns, t, empty);
    for (const MovedCell& m : moved)
        if (!place(m))
            ok = 0;
    return ok;
}

// Flag 1 empties the content, 2 takes away the cell's own style, and 4 or 8 give it the sheet's
// default style as its own. The last comes after flag 2 and so wins when both are set; it hides a
// row or column style that style 0 would let through.
void WksGrid::EmptyCell(WksCell& cell, int clearFlags) {
    if (clearFlags & 1)
        cell.Clear();
    if (clearFlags & 2)
        cell.SetStyle(0);
    if (clearFlags & 12)
        cell.SetStyle(defaultStyle);
}

// The range is recorded before the cells lose what the record needs, and if that fails nothing has
// been cleared.
int WksGrid::ClearRangeSaved(const WksRange& r, int clearFlags, WksProgress* progress) {
    Touch();
    if (!WksGridUndo::RecordClearedRange(*this, r, clearFlags, progress))
        return 0;
    ForExistingCells(m_columns, r, [&](int, int, WksCell& c) { EmptyCell(c, clearFlags); });
    return 1;
}

int WksGrid::ShiftCells(const WksRange& r, int d, bool vertical, WksProgress* progress) {
    // Cells the move overwrites (styled cells that count as unused, such as
    // those holding the sheet default as their own) are saved one by one.
    WksRange t = Shifted(r, d, vertical);
    std::vector<std::pair<int, int>> overwritten;
    ForExistingCells(m_columns, t, [&](int row, int column, WksCell& c) {
        // Source cells are left out, as the shift recorded below brings them back.
        if (Occupied(c) && !r.Contains(row, column))
            overwritten.emplace_back(row, column);
    });
    for (auto [row, column] : overwritten)
        if (!WksGridUndo::RecordCell(*this, row, column))
            return 0;
    // What is recorded is the way back: rows 5..9 moved down by 3 are noted as rows 8..12 moved by
    // -3.
    if (!WksGridUndo::RecordCellShift(*this, t, -d, vertical))
        return 0;
    return MoveCellsRaw(r, d, vertical, progress);
}

// The cell is made first, so that there is one to record, and recorded before its style changes.
int WksGrid::GiveOwnStyle(int row, int column, int styleIndex) {
    WksCell* c = GetOrCreateCell(row, column);
    if (c == nullptr || !WksGridUndo::RecordCell(*this, row, column))
        return 0;
    c->SetStyle(styleIndex);
    return 1;
}

// An entry equal to the table's default style, for cells that must show the
// default style as their own.
int WksGrid::DefaultEqualStyle() {
    // Style 0 in a cell means that it has none of its own, so table entry 0 cannot be given to a
    // cell directly; a second entry with the same content can. The caller holds a use of the
    // returned entry and has to release it. 0 means failure, with the error set.
    const WksCellStyle* def = WksStyleTable::Instance().Get(0);
    int index = def != nullptr ? WksStyleTable::Instance().Add(*def) : 0;
    if (index == 0)
        SetError(kWksErrMemory);
    return index;
}

// Before cells move, styles that belong to the rows (vertical) or columns
// they leave or reach become the cells' own, so moved cells keep their look.
// Only cells in existing column (vertical) or row entries are considered.
int WksGrid::MakeStylesExplicit(const WksRange& src, int d, bool vertical) {
    // Has to run before the cells move, since the style a cell shows is worked out from the row
    // and column it is in now. Both steps gather their cells first and change them afterwards, so
    // that creating cells does not disturb the walk over the maps.
    std::vector<std::pair<int, int>> cells; // (row, column)
    // Visits the row entries (vertical) or column entries in lo..hi that have a style; lines
    // without one cannot change how a cell looks.
    auto lines = [&](int lo, int hi, auto&& each) {
        if (vertical) {
            for (auto it = m_rows.lower_bound(lo); it != m_rows.end() && it->first <= hi; ++it)
                if (it->second.style != 0)
                    each(it->first);
        } else {
            for (auto it = m_columns.lower_bound(lo); it != m_columns.end() && it->first <= hi; ++it)
                if (it->second.style != 0)
                    each(it->first);
        }
    };
    // Visits the cells of one line inside the source range that are worth a look, whether or not
    // they exist yet; GiveOwnStyle makes those that do not.
    auto across = [&](int line, auto&& each) {
        if (vertical) {
            for (auto it = m_columns.lower_bound(src.firstColumn);
                 it != m_columns.end() && it->first <= src.lastColumn; ++it)
                each(line, it->first);
        } else {
            for (auto it = m_rows.lower_bound(src.firstRow); it != m_rows.end() && it->first <= src.lastRow;
                 ++it)
                each(it->first, line);
            // The loop above went by row entries, but a cell can exist in a row without one. The
            // count check keeps a cell from being visited twice.
            auto col = m_columns.find(line);
            if (col != m_columns.end())
                ForExistingCells(m_columns, WksRange{src.firstRow, line, src.lastRow, line},
                                 [&](int row, int column, WksCell&) {
                                     if (m_rows.count(row) == 0)
                                         each(row, column);
                                 });
        }
    };
    int first = vertical ? src.firstRow : src.firstColumn, last = vertical ? src.lastRow : src.lastColumn;
    int line = vertical ? 2 : 1; // the StyleSource of the line's own style
    // 1. Cells of styled source lines that show that line's style.
    lines(first, last, [&](int l) {
        // A cell with a style of its own, or one that shows some other style, is passed over; it
        // does not depend on the line it leaves.
        across(l, [&](int row, int column) {
            if (StyleSource(row, column) == line)
                cells.emplace_back(row, column);
        });
    });
    for (auto [row, column] : cells)
        if (!GiveOwnStyle(row, column, EffectiveStyle(row, column)))
            return 0;
    // 2. Cells arriving in a styled line take the style they show now.
    cells.clear();
    // The lines walked are the targets, the cells looked at still stand d before them: with d = 3
    // and a style on row 12, the cells of row 9 are checked. Without a style of their own they
    // would take on that of row 12 on arrival.
    lines(first + d, last + d, [&](int l) {
        across(l - d, [&](int row, int column) {
            const WksCell* c = FindCell(row, column);
            if (c == nullptr || c->Style() == 0)
                cells.emplace_back(row, column);
        });
    });
    for (auto [row, column] : cells) {
        int style = EffectiveStyle(row, column);
        // A cell that shows the default has to carry it as its own, and for that needs an entry
        // other than 0.
        bool made = style == 0;
        if (made && (style = DefaultEqualStyle()) == 0)
            return 0;
        int ok = GiveOwnStyle(row, column, style);
        // Gives back the use taken by DefaultEqualStyle, whether or not the cell took the style,
        // and so comes before the check.
        if (made)
            WksStyleTable::Instance().Release(style);
        if (!ok)
            return 0;
    }
    return 1;
}

// The common way out once an edit has been announced. How far it got is not known here, so the
// whole sheet is redrawn; nothing is rolled back. The error is left to whoever ran into it. Always
// 0, so callers can return it directly.
int WksGrid::Fail(const WksRange& announced) {
    Touch();
    (void)announced;
    RedrawRange(kWksAllKinds | kWksChangeWidths | kWksChangeHeights, kWksWholeSheet);
    return 0;
}

// ---------------------------------------------------------------------------

int WksGrid::InsertCellsDown(const WksRange& r, WksProgress* progress) {
    // Moves everything from the first row of r to the last used row down by the height of r.
    // Nothing in use in these columns, or nothing from that row on, counts as done, without an
    // announcement.
    int n = r.lastRow - r.firstRow + 1;
    int last = LastUsedRow(r.firstColumn, r.lastColumn, false);
    if (last < 0)
        return 1;
    // Added in 64 bits, because last + n can go past the range of an int. Refusing here leaves the
    // sheet as it was.
    if (int64_t(last) + n > kWksLast) {
        WKS_REPORT(kWksMsgPastBoundary, kWksUserError);
        SetError(kWksErrPastLastRow);
        return 0;
    }
    if (last < r.firstRow)
        return 1;
    // Covers where the cells are and where they go: inserting at rows 5..7 with row 20 the last
    // used one moves rows 5..20 by 3 to 8..23, and 5..23 is announced.
    WksRange announced{r.firstRow, r.firstColumn, last + n, r.lastColumn};
    // A refusal stops the edit before the first change, so there is nothing to redraw and Fail is
    // not needed.
    if (!Announce(announced, kWksAllKinds | kWksChangeFirst))
        return 0;
    WksRange src{r.firstRow, r.firstColumn, last, r.lastColumn};
    if (!MakeStylesExplicit(src, n, true) || !ShiftCells(src, n, true, progress))
        return Fail(announced);
    return Announce(announced, kWksAllKinds);
}

int WksGrid::InsertCellsRight(const WksRange& r, WksProgress* progress) {
    // The sideways twin of InsertCellsDown: inserting at columns 2..3 with column 9 the last used
    // one moves columns 2..9 by 2 to 4..11.
    int n = r.lastColumn - r.firstColumn + 1;
    int last = LastUsedColumn(r.firstRow, r.lastRow, false);
    if (last < 0)
        return 1;
    if (int64_t(last) + n > kWksLast) {
        WKS_REPORT(kWksMsgPastBoundary, kWksUserError);
        SetError(kWksErrPastLastColumn);
        return 0;
    }
    if (last < r.firstColumn)
        return 1;
    WksRange announced{r.firstRow, r.firstColumn, r.lastRow, last + n};
    if (!Announce(announced, kWksAllKinds | kWksChangeFirst))
        return 0;
    WksRange src{r.firstRow, r.firstColumn, r.lastRow, last};
    if (!MakeStylesExplicit(src, n, false) || !ShiftCells(src, n, false, progress))
        return Fail(announced);
    return Announce(announced, kWksAllKinds);
}

int WksGrid::DeleteCellsUp(const WksRange& r, WksProgress* progress) {
    int last = LastUsedRow(r.firstColumn, r.lastColumn, false);
    if (last < 0 || last < r.firstRow || m_columns.empty())
        return 1;
    // Narrowed to the columns that have an entry; outside them there are no cells to clear or
    // move.
    int c1 = std::max(r.firstColumn, m_columns.begin()->first);
    int c2 = std::min(r.lastColumn, m_columns.rbegin()->first);
    if (c1 > c2)
        return 1;
    int n = r.lastRow - r.firstRow + 1;
    WksRange announced{r.firstRow, c1, last, c2};
    if (!Announce(announced, kWksAllKinds | kWksChangeFirst))
        return 0;
    if (r.lastRow < last) {
        // Deleting rows 5..7 with row 20 the last used one clears 5..7, then moves rows 8..20 up
        // by 3 to 5..17. The deleted cells are cleared first, which saves them for undo and leaves
        // ShiftCells nothing to save in their place.
        WksRange src{r.lastRow + 1, c1, last, c2};
        if (!ClearRangeSaved(WksRange{r.firstRow, c1, r.lastRow, c2}, 3, progress) ||
            !MakeStylesExplicit(src, -n, true) || !ShiftCells(src, -n, true, progress))
            return Fail(announced);
    } else if (!ClearRangeSaved(announced, 3, progress)) {
        // Here nothing in use lies below the deleted rows, so clearing down to the last used row
        // was all there was to do.
        return Fail(announced);
    }
    return Announce(announced, kWksAllKinds);
}

int WksGrid::DeleteCellsLeft(const WksRange& r, WksProgress* progress) {
    int last = LastUsedColumn(r.firstRow, r.lastRow, false);
    if (last < 0 || last < r.firstColumn)
        return 1;
    int n = r.lastColumn - r.firstColumn + 1;
    WksRange announced{r.firstRow, r.firstColumn, r.lastRow, last};
    if (!Announce(announced, kWksAllKinds | kWksChangeFirst))
        return 0;
    if (r.lastColumn < last) {
        // Deleting columns 2..3 with column 9 the last used one clears 2..3, then moves columns
        // 4..9 left by 2 to 2..7. If nothing lies to the right, clearing is enough.
        WksRange src{r.firstRow, r.lastColumn + 1, r.lastRow, last};
        if (!ClearRangeSaved(WksRange{r.firstRow, r.firstColumn, r.lastRow, r.lastColumn}, 3, progress) ||
            !MakeStylesExplicit(src, -n, false) || !ShiftCells(src, -n, false, progress))
            return Fail(announced);
    } else if (!ClearRangeSaved(announced, 3, progress)) {
        return Fail(announced);
    }
    return Announce(announced, kWksAllKinds);
}

// Cells that only inherit a row's (flag 4) or column's (flag 8) style are
// made, so that a cleared format hides the inherited one too.
int WksGrid::CreateInheritingCells(const WksRange& r, int clearFlags) {
    // The cells made here are empty and look as before; they are there for EmptyCell to give the
    // default style to. On failure those already made stay.
    int64_t width = int64_t(r.lastColumn) - r.firstColumn + 1, height = int64_t(r.lastRow) - r.firstRow + 1;
    if (clearFlags & 4)
        for (auto it = m_rows.lower_bound(r.firstRow); it != m_rows.end() && it->first <= r.lastRow; ++it) {
            if (it->second.style == 0)
                continue;
            // The limit holds for each styled row by itself. A wider range makes cells in existing
            // columns only, so the inherited style stays visible in the others.
            if (width <= kWksCreateLimit) {
                for (int c = r.firstColumn; c <= r.lastColumn; ++c)
                    if (GetOrCreateCell(it->first, c) == nullptr)
                        return 0;
            } else {
                for (auto col = m_columns.lower_bound(r.firstColumn);
                     col != m_columns.end() && col->first <= r.lastColumn; ++col)
                    if (GetOrCreateCell(it->first, col->first) == nullptr)
                        return 0;
            }
        }
    if (clearFlags & 8)
        for (auto it = m_columns.lower_bound(r.firstColumn);
             it != m_columns.end() && it->first <= r.lastColumn; ++it) {
            if (it->second.style == 0)
                continue;
            // The same limit per styled column; a taller range makes cells just in the rows that
            // have an entry.
            if (height <= kWksCreateLimit) {
                for (int row = r.firstRow; row <= r.lastRow; ++row)
                    if (GetOrCreateCell(row, it->first) == nullptr)
                        return 0;
            } else {
                for (auto row = m_rows.lower_bound(r.firstRow);
                     row != m_rows.end() && row->first <= r.lastRow; ++row)
                    if (GetOrCreateCell(row->first, it->first) == nullptr)
                        return 0;
            }
        }
    return 1;
}

int WksGrid::ClearCells(const WksRange& range, int clearFlags, WksProgress* progress) {
    int ur1, uc1, ur2, uc2;
    if (!UsedRange(&ur1, &uc1, &ur2, &uc2))
        return 1;
    // Cut to the used range, so that clearing whole rows or columns does not make or walk cells
    // far outside of it.
    WksRange r{std::max(range.firstRow, ur1), std::max(range.firstColumn, uc1), std::min(range.lastRow, ur2),
               std::min(range.lastColumn, uc2)};
    if (r.Empty())
        return 1;
    // Comes before the cut below, so that the cells made here are part of the range that is
    // announced and cleared.
    if (!CreateInheritingCells(r, clearFlags))
        return 0;
    // Cut to the existing cells.
    WksRange cut{kWksLast, kWksLast, 0, 0};
    bool any = false;
    // cut starts inside out, with its first row and column at the far end, so the first cell found
    // sets all four sides.
    ForExistingCells(m_columns, r, [&](int row, int column, WksCell&) {
        any = true;
        cut.firstRow = std::min(cut.firstRow, row);
        cut.lastRow = std::max(cut.lastRow, row);
        cut.firstColumn = std::min(cut.firstColumn, column);
        cut.lastColumn = std::max(cut.lastColumn, column);
    });
    if (!any)
        return 1;
    if (!Announce(cut, kWksAllKinds | kWksChangeFirst))
        return 0;
    // EmptyCell gives cells the sheet's default style, and a default of 0 would leave them without
    // one of their own and showing the inherited one again. So the sheet first gets an entry that
    // equals the table's default.
    if ((clearFlags & 12) && defaultStyle == 0) {
        int style = DefaultEqualStyle();
        if (style == 0)
            return Fail(cut);
        int ok = SetDefaultStyle(style, true);
        WksStyleTable::Instance().Release(style);
        if (!ok)
            return Fail(cut);
    }
    if (!ClearRangeSaved(cut, clearFlags, progress))
        return Fail(cut);
    return Announce(cut, kWksAllKinds);
}

int WksGrid::InsertRows(int r1, int r2, WksProgress* progress) {
    int n = r2 - r1 + 1;
    int fr, fc, lr, lc;
    if (!UsedRange(&fr, &fc, &lr, &lc))
        return 1;
    // The cells go first, over the used columns, and this step also refuses a move past the end of
    // the sheet before a row entry is touched. Heights and row styles follow below, with an
    // announcement of their own.
    if (!InsertCellsDown(WksRange{r1, fc, r2, lc}, progress))
        return 0;
    WksRange announced{r1, 0, kWksLast, kWksLast};
    if (!Announce(announced, kWksChangeHeights | kWksChangeStyles | kWksChangeFirst))
        return 0;
    // The indexes are copied because the loop below adds and removes entries of m_rows.
    std::vector<int> indexes;
    for (auto it = m_rows.lower_bound(r1); it != m_rows.end(); ++it)
        indexes.push_back(it->first);
    // From the last row to the first, so that each entry moves to a place already left: with n =
    // 2, row 7 goes to 9 before row 5 goes to 7.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        int index = *it;
        // The entry would end up past the last row, so it is recorded whole and dropped instead of
        // moved.
        if (int64_t(index) >= int64_t(kWksLast) + 1 - n) {
            if (!WksGridUndo::RecordRow(*this, index))
                return Fail(announced);
            RemoveRowEntry(index);
        } else if (!WksGridUndo::RecordRowShift(*this, index + n, -n) || !MoveRowEntry(index, index + n)) {
            return Fail(announced);
        }
    }
    return Announce(announced, kWksChangeHeights | kWksChangeStyles);
}

int WksGrid::DeleteRows(int r1, int r2, WksProgress* progress) {
    int n = r2 - r1 + 1;
    int fr, fc, lr, lc;
    if (!UsedRange(&fr, &fc, &lr, &lc))
        return 1;
    if (!DeleteCellsUp(WksRange{r1, fc, r2, lc}, progress))
        return 0;
    WksRange announced{r1, 0, r2, kWksLast};
    if (!Announce(announced, kWksChangeHeights | kWksChangeStyles | kWksChangeFirst))
        return 0;
    std::vector<int> removed, moved;
    // Rows inside the deleted range lose their entries, those behind it move up. Both lists are in
    // ascending order, so each entry moves into a gap: deleting rows 3..4 removes entry 3, then
    // takes 5 to 3 and 6 to 4.
    for (auto it = m_rows.lower_bound(r1); it != m_rows.end(); ++it)
        (it->first <= r2 ? removed : moved).push_back(it->first);
    for (int index : removed) {
        if (!WksGridUndo::RecordRow(*this, index))
            return Fail(announced);
        RemoveRowEntry(index);
    }
    for (int index : moved)
        if (!WksGridUndo::RecordRowShift(*this, index - n, n) || !MoveRowEntry(index, index - n))
            return Fail(announced);
    return Announce(announced, kWksChangeHeights | kWksChangeStyles);
}

int WksGrid::InsertColumns(int c1, int c2, WksProgress* progress) {
    int n = c2 - c1 + 1;
    if (m_columns.empty())
        return 1;
    int lastUsed = LastUsedColumn(0, kWksLast, false);
    // Checked before the first change: used cells must not be pushed off the sheet. Entries that
    // are pushed off below therefore hold no used cell.
    if (lastUsed >= 0 && int64_t(lastUsed) >= int64_t(kWksLast) + 1 - n) {
        WKS_REPORT(kWksMsgPastBoundary, kWksUserError);
        SetError(kWksErrPastLastColumn);
        return 0;
    }
    WksRange announced{0, c1, kWksLast, m_columns.rbegin()->first};
    int kinds = kWksAllKinds | kWksChangeWidths;
    if (!Announce(announced, kinds | kWksChangeFirst))
        return 0;
    std::vector<int> indexes;
    for (auto it = m_columns.lower_bound(c1); it != m_columns.end(); ++it)
        indexes.push_back(it->first);
    // Whole column entries move, cells and column style included, so no cell is shifted by itself
    // and no style has to be made explicit. The last one goes first, to find its new place empty.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        int index = *it;
        if (int64_t(index) >= int64_t(kWksLast) + 1 - n) {
            // The entry would leave the sheet: dropped with its cells.
            if (!ClearRangeSaved(WksRange{0, index, kWksLast, index}, 3, progress) ||
                !WksGridUndo::RecordColumn(*this, index))
                return Fail(announced);
            RemoveColumnEntry(index);
        } else if (!WksGridUndo::RecordColumnShift(*this, index + n, -n) ||
                   !MoveColumnEntry(index, index + n)) {
            return Fail(announced);
        }
        // Asked after each complete column, so a cancelled insert never leaves a column half
        // moved. The columns moved so far stay where they are, with their shifts recorded.
        if (progress != nullptr && !progress->Continue()) {
            SetError(kWksErrCancelled);
            return Fail(announced);
        }
    }
    return Announce(announced, kinds);
}

int WksGrid::DeleteColumns(int c1, int c2, WksProgress* progress) {
    int n = c2 - c1 + 1;
    if (m_columns.empty())
        return 1;
    // If all entries lie left of c1, the maximum keeps the range from turning inside out; the
    // loops below then find nothing to do.
    WksRange announced{0, c1, kWksLast, std::max(m_columns.rbegin()->first, c1)};
    int kinds = kWksAllKinds | kWksChangeWidths;
    if (!Announce(announced, kinds | kWksChangeFirst))
        return 0;
    std::vector<int> removed, moved;
    for (auto it = m_columns.lower_bound(c1); it != m_columns.end(); ++it)
        (it->first <= c2 ? removed : moved).push_back(it->first);
    for (int index : removed) {
        // The cells are saved and cleared before their column entry is recorded and removed, as
        // removing it takes their place away.
        if (!ClearRangeSaved(WksRange{0, index, kWksLast, index}, 3, progress) ||
            !WksGridUndo::RecordColumn(*this, index))
            return Fail(announced);
        RemoveColumnEntry(index);
    }
    for (int index : moved) {
        // In ascending order, so that each entry moves left into a place already freed; the
        // recorded shift leads from there back by n.
        if (!WksGridUndo::RecordColumnShift(*this, index - n, n) || !MoveColumnEntry(index, index - n))
            return Fail(announced);
        if (progress != nullptr && !progress->Continue()) {
            SetError(kWksErrCancelled);
            return Fail(announced);
        }
    }
    return Announce(announced, kinds);
}
