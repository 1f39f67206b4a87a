// The worksheet document: a sparse sheet of up to 1,000,000,000 rows and
// columns. Cells live in blocks of 1000 rows of one column, found through one
// hash; rows and columns with a size or style of their own are kept in two
// ordered maps. Every change records its inverse in the open undo record.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "undo.h"

inline constexpr int kWksLast = 999'999'999;
inline constexpr int kWksBlockRows = 1000;

// Kinds of change announcements.
enum : int {
    kWksChangeValues = 1,
    kWksChangeStyles = 2,
    kWksChangeWidths = 4,
    kWksChangeHeights = 8,
    kWksChangeFirst = 0x8000, // the announcement before a change
};

struct WksRange {
    int firstRow, firstColumn, lastRow, lastColumn;
    bool Empty() const { return lastRow < firstRow || lastColumn < firstColumn; }
    bool Contains(int row, int column) const {
        return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
    }
};
inline constexpr WksRange kWksWholeSheet{0, 0, kWksLast, kWksLast};

// A cell: an 8-byte value (a double, or for a text the pointer to the cell's
// own copy) and a word of type (bits 0-1) and style index (bits 2-15), packed
// into 10 bytes and read through memcpy.
struct WksCell {
    enum Type { kEmpty = 0, kNumber = 1, kTypedNumber = 2, kText = 3 };
    unsigned char bytes[10];

    uint16_t Word() const {
        uint16_t w;
        std::memcpy(&w, bytes + 8, 2);
        return w;
    }
    void SetWord(uint16_t w) { std::memcpy(bytes + 8, &w, 2); }
    int CellType() const { return Word() & 3; }
    int Style() const { return Word() >> 2; }
    void SetTypeBits(int type) { SetWord(uint16_t((Word() & ~3u) | unsigned(type))); }
    void SetStyleBits(int style) { SetWord(uint16_t((Word() & 3u) | unsigned(style << 2))); }
    double Number() const {
        double v;
        std::memcpy(&v, bytes, 8);
        return v;
    }
    void SetNumberBits(double v) { std::memcpy(bytes, &v, 8); }
    char* Text() const {
        char* p;
        std::memcpy(&p, bytes, sizeof p);
        return p;
    }
    void SetTextBits(char* p) {
        std::memset(bytes, 0, 8);
        std::memcpy(bytes, &p, sizeof p);
    }
    // Frees a text, sets type 0 and value 0; the style stays.
    void Clear();
    // Copies type, value (a text duplicated) and style (one use taken):
    // 0 done, 1 out of memory.
    int Assign(const WksCell& source);
    // Releases the old style index and takes a use of the new one.
    void SetStyle(int index);
};
static_assert(sizeof(WksCell) == 10, "a cell is 10 bytes");

struct WksCellBlock {
    int number;
    WksCellBlock* next;
    WksCellBlock* prev;
    WksCell cells[kWksBlockRows];
};

struct WksColumnEntry {
    int index = 0;
    int width = -1; // 1/256 pixel, -1 the default
    int style = 0;
    uint32_t styleSequence = 0;
    WksCellBlock* firstBlock = nullptr;
    WksCellBlock* lastBlock = nullptr;
};

struct WksRowEntry {
    int index = 0;
    int height = -1;
    int style = 0;
    uint32_t styleSequence = 0;
};

class WksView;
class WksGrid;

// Walks the visible rows or columns of a grid in one direction, jumping over
// runs of hidden entries. With a default size of 0 ("sparse") only entries
// with a positive size of their own are visible, and the walk goes from entry
// to entry; past the last one the index is 1,000,000,000 (ascending) or -1.
class WksIndexWalker {
public:
    virtual ~WksIndexWalker() = default;
    virtual void Advance() = 0;
    // No index is left in the walking direction.
    virtual bool Done() const = 0;
    virtual bool Hidden() const = 0;
    int Index() const { return m_index; }

protected:
    WksIndexWalker(int index, int direction) : m_index(index), m_direction(direction) {}
    int m_index;
    int m_direction;
};

// The walker over the row (rows true) or column entries of a grid.
class WksMapWalker : public WksIndexWalker {
public:
    WksMapWalker(const WksGrid& grid, bool rows, int index, int direction);
    void Advance() override;
    bool Done() const override { return m_index < 0 || m_index > kWksLast; }
    bool Hidden() const override;

private:
    int OwnSize(int index) const;   // -2 when the index has no entry
    int NextEntry(int after) const; // the next entry's index in the direction, or the end value
    const WksGrid& m_grid;
    bool m_rows;
    bool m_sparse;
};

// What the grid needs of its windows and host: notifications (125 undo
// space, 126 progress) and redraws. The window side implements it.
class WksGridHost {
public:
    virtual ~WksGridHost() = default;
    virtual int Notify(int code, void* data) = 0;
    virtual void Redraw(const WksRange& range, int flags) = 0;
};

class WksGrid : public WksUndoBuffer {
public:
    static constexpr uint32_t kMagic = 0xFEDCBA98;

    WksGrid(int sequenceNumber, uint32_t undoCapacity, int undoLevels, WksGridHost* host);
    ~WksGrid();
    WksGrid(const WksGrid&) = delete;
    WksGrid& operator=(const WksGrid&) = delete;

    uint32_t magic = kMagic;
    int sequenceNumber;
    static constexpr uint32_t kFlagModified = 1;
    static constexpr uint32_t kFlagSeveralSheets = 4; // an import left sheets of the file behind
    // Updates held back, and what arrived meanwhile.
    static constexpr uint32_t kFlagUpdatesHeld = 1u << 1;
    static constexpr uint32_t kFlagRedrawPending = 1u << 28;
    static constexpr uint32_t kFlagColumnsPending = 1u << 29;
    static constexpr uint32_t kFlagRowsPending = 1u << 30;
    uint32_t flags = 0;
    int formatCode = -2;
    std::string path, title;
    uint32_t styleSequence = 0;
    int defaultStyle = 0;
    uint32_t defaultStyleSequence = 0;
    int defaultColumnWidth, defaultRowHeight;
    int firstVisibleColumn = 0, lastVisibleColumn = kWksLast;
    int firstVisibleRow = 0, lastVisibleRow = kWksLast;
    WksGridHost* host;

    // Cells.
    WksCell* FindCell(int row, int column) const;
    WksCell* GetOrCreateCell(int row, int column);
    int ClearCell(int row, int column);
    int SetNumber(int row, int column, double value);
    int SetTypedNumber(int row, int column, double value);
    int SetText(int row, int column, const char* text);
    int SetCellStyle(int row, int column, int styleIndex);
    int ClearAll();
    bool CellInUse(const WksCell& cell) const {
        return cell.CellType() != 0 || (cell.Style() != 0 && cell.Style() != defaultStyle);
    }
    size_t BlockCount() const { return m_blocks.size(); }
    // Calls f(row, column, cell) for each cell holding a value or an own
    // style, column by column and down each column, while f returns true;
    // false when f stopped the walk.
    template <typename F> bool ForEachHeldCell(F f) const {
        for (const auto& [column, entry] : m_columns)
            for (const WksCellBlock* b = entry.firstBlock; b != nullptr; b = b->next)
                for (int i = 0; i < kWksBlockRows; ++i) {
                    const WksCell& c = b->cells[i];
                    if ((c.CellType() != 0 || c.Style() != 0) && !f(b->number * kWksBlockRows + i, column, c))
                        return false;
                }
        return true;
    }
    const std::map<int, WksColumnEntry>& Columns() const { return m_columns; }
    const std::map<int, WksRowEntry>& Rows() const { return m_rows; }

    // Styles.
    int ColumnStyle(int column) const;
    int RowStyle(int row) const;
    int SetColumnStyle(int column, int styleIndex, bool record);
    int SetRowStyle(int row, int styleIndex, bool record);
    int SetDefaultStyle(int styleIndex, bool record);
    int EffectiveStyle(int row, int column) const;
    int StyleSource(int row, int column) const;

    // Sizes in 1/256 pixel.
    int ColumnWidth(int column) const;
    int RowHeight(int row) const;
    bool HasDefaultWidth(int column) const;
    bool HasDefaultHeight(int row) const;
    int SetColumnWidth(int column, int size, bool record);
    int SetRowHeight(int row, int size, bool record);
    int SetDefaultWidth(int size, bool record);
    int SetDefaultHeight(int size, bool record);

    // Used ranges.
    bool UsedRowsOfColumn(int column, int* first, int* last);
    bool UsedColumnsOfRow(int row, int* first, int* last);
    // The used range is kept from one call to the next until the grid
    // changes (scroll bars ask for it at every step); ScanUsedRange walks
    // the cells for it each time (tests compare the two).
    bool UsedRange(int* firstRow, int* firstColumn, int* lastRow, int* lastColumn);
    bool ScanUsedRange(int* firstRow, int* firstColumn, int* lastRow, int* lastColumn) const;
    // Marks the grid changed for what it keeps of itself; every path that
    // hands out or changes cells and entries calls it.
    void Touch() { ++m_generation; }
    // The last row in use within columns c1..c2 (-1 when none); with entries
    // the row entries in use count too.
    int LastUsedRow(int c1, int c2, bool withEntries) const;
    int LastUsedColumn(int r1, int r2, bool withEntries) const;

    // The text a cell shows without width fitting (slot 13).
    int CellText(int row, int column, char* out, int size) const;

    // Structural edits.
    int InsertCellsDown(const WksRange& r, WksProgress* progress);
    int InsertCellsRight(const WksRange& r, WksProgress* progress);
    int DeleteCellsUp(const WksRange& r, WksProgress* progress);
    int DeleteCellsLeft(const WksRange& r, WksProgress* progress);
    int ClearCells(const WksRange& r, int clearFlags, WksProgress* progress);
    int InsertRows(int r1, int r2, WksProgress* progress);
    int DeleteRows(int r1, int r2, WksProgress* progress);
    int InsertColumns(int c1, int c2, WksProgress* progress);
    int DeleteColumns(int c1, int c2, WksProgress* progress);

    // Visible limits and stepping over hidden rows and columns.
    void ColumnSizeChanged(int column, int width);
    void RowSizeChanged(int row, int height);
    void RecomputeColumnLimits(int newDefaultWidth);
    void RecomputeRowLimits(int newDefaultHeight);
    // Steps |steps| visible indexes from *index (backwards for steps <= 0;
    // with countCurrent a visible *index counts as the first step): 1 with
    // the new index, 0 when the walk leaves the limits first.
    int StepColumn(int* index, int steps, bool countCurrent) const;
    int StepRow(int* index, int steps, bool countCurrent) const;
    // The nearest visible index from `index` (itself included) in
    // `direction` after clamping into the limits; -1 when there is none.
    int NearestColumn(int index, int direction) const;
    int NearestRow(int index, int direction) const;

    // Views and redraw.
    bool AddView(WksView* view);
    int RemoveView(WksView* view);
    const std::vector<WksView*>& Views() const { return m_views; }
    int ViewWindows(void** buffer, int max) const;
    bool AllRedrawOff() const;
    void DestroyAllViews();
    bool UpdatesHeld() const { return (flags & kFlagUpdatesHeld) != 0; }
    void SetUpdatesHeld(bool redrawOn);
    void RedrawRange(int kinds, const WksRange& range);

    // Announces a change of `range`; with kWksChangeFirst only the open undo
    // record notes it, else the views are refreshed as well.
    int Announce(const WksRange& range, int kinds);
    int Notify(int code, void* data) override;

    // --- used by the undo entries -----------------------------------------
    WksColumnEntry* FindColumn(int column);
    WksRowEntry* FindRow(int row);
    WksColumnEntry* GetOrCreateColumn(int column);
    WksRowEntry* GetOrCreateRow(int row);
    void RemoveColumnEntry(int column); // frees its blocks
    void RemoveRowEntry(int row);
    // Removes the entry at the index when it holds nothing a user sees (undo
    // leaves such entries behind where it recreated cells); false when an
    // entry in use stays.
    bool DropEmptyColumn(int column);
    bool DropEmptyRow(int row);
    // Re-keys a column entry and its blocks (the target must be free).
    bool MoveColumnEntry(int from, int to);
    bool MoveRowEntry(int from, int to);
    // Moves the cells of `r` by d rows (vertical) or d columns, emptying what
    // is left behind; target cells are overwritten.
    int MoveCellsRaw(const WksRange& r, int d, bool vertical, WksProgress* progress);
    // Clears the existing cells of `r` with `clearFlags` (1 values, 2 own
    // styles, 4 and 8 the sheet default style as own), saving them for undo.
    int ClearRangeSaved(const WksRange& r, int clearFlags, WksProgress* progress);
    int CreateInheritingCells(const WksRange& r, int clearFlags);

private:
    struct BlockKey {
        size_t operator()(uint64_t key) const {
            uint64_t block = key >> 32, column = key & 0xFFFFFFFFu;
            return size_t(column + block * 64);
        }
    };
    static uint64_t Key(int block, int column) {
        return (uint64_t(uint32_t(block)) << 32) | uint32_t(column);
    }
    WksCellBlock* FindBlock(int block, int column) const;
    WksCellBlock* CreateBlock(WksColumnEntry& entry, int block);
    WksCellBlock* GetOrCreateBlock(int block, int column);
    bool ShiftColumnBlocks(int column, int r1, int r2, int d, bool prepare);
    void FreeColumnBlocks(WksColumnEntry& entry);
    int ChangeCell(int row, int column, int kinds, bool create, const std::function<int(WksCell&)>& change);
    int MakeStylesExplicit(const WksRange& src, int d, bool vertical);
    int GiveOwnStyle(int row, int column, int styleIndex);
    int DefaultEqualStyle();
    int Fail(const WksRange& announced);
    int ShiftCells(const WksRange& r, int d, bool vertical, WksProgress* progress);
    void EmptyCell(WksCell& cell, int clearFlags);
    void UpdateVisibleLimits();
    int Step(bool rows, int* index, int steps, bool countCurrent) const;
    void SizeChanged(bool rows, int index, int size);
    void RecomputeLimits(bool rows, int newDefault);

    uint64_t m_generation = 1;
    uint64_t m_usedGeneration = 0;
    bool m_usedAny = false;
    int m_used[4] = {0, 0, -1, -1};

    std::map<int, WksColumnEntry> m_columns;
    std::map<int, WksRowEntry> m_rows;
    std::unordered_map<uint64_t, WksCellBlock*, BlockKey> m_blocks;
    std::vector<WksView*> m_views;

    friend struct WksGridUndo;
};
