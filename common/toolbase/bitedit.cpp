// HV_BitEdit and HV_BitEdit2: one editor over two row layouts.
#include <toolbase/BitEdit.h>

#include <cstring>
#include <new>

#include <platform/gdi/Gdi.h>

#include "WinClass.h"

namespace {

using namespace plat;

constexpr int kDragging = 0x0001;

// Per-window state, created in WM_CREATE and freed in WM_DESTROY. Row sets the layout that callers
// exchange: eight ints for HV_BitEdit, eight bytes for HV_BitEdit2. Only the low eight bits of a
// row are shown or edited.
template <class Row> struct BitEditState {
    int flags = 0;
    int cellWidth = 0;
    int cellHeight = 0;
    int paintValue = 0;
    Row rows[8] = {};

    // Column 0 is the leftmost cell and the highest bit, so column 2 tests 0x20.
    bool Bit(int column, int row) const { return (unsigned(rows[row]) & (0x80u >> column)) != 0; }
};

struct Cell {
    int column = -1;
    int row = -1;
    bool Valid() const { return column >= 0; }
};

template <class Row> Cell CellAt(const BitEditState<Row>& state, LPARAM lParam) {
    // Cell sizes are zero until the first WM_SIZE, and also when the window is under 8 pixels wide
    // or high; without this check the divisions below would divide by zero.
    if (state.cellWidth < 1 || state.cellHeight < 1)
        return {};
    // With 10-pixel cells, x = 25 gives column 2. LOWORD is unsigned, so x = -1 during a captured
    // drag reads as 65535 and falls to the range check.
    const int column = LOWORD(uintptr_t(lParam)) / state.cellWidth;
    const int row = HIWORD(uintptr_t(lParam)) / state.cellHeight;
    if (column > 7 || row > 7)
        return {};
    return {column, row};
}

template <class Row> void FillBitCell(HDC dc, const BitEditState<Row>& state, int column, int row) {
    // FillRect leaves out the right and bottom edges, so a 10-pixel column 2 fills x 21 to 29 and
    // pixel 20 stays background as a grid line.
    const RECT r{column * state.cellWidth + 1, row * state.cellHeight + 1, (column + 1) * state.cellWidth,
                 (row + 1) * state.cellHeight};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(state.Bit(column, row) ? WHITE_BRUSH : BLACK_BRUSH)));
}

// Writes the drag's value into a cell, shows it and tells the parent.
template <class Row> void PaintBitCell(HWND hwnd, BitEditState<Row>& state, Cell cell, WORD code) {
    const unsigned mask = 0x80u >> cell.column;
    const unsigned row = unsigned(state.rows[cell.row]);
    state.rows[cell.row] = Row(state.paintValue ? row | mask : row & ~mask);
    if (HDC dc = GetDC(hwnd)) {
        FillBitCell(dc, state, cell.column, cell.row);
        ReleaseDC(hwnd, dc);
    }
    const int id = GetDlgCtrlID(hwnd);
    // The row is already updated here, so the parent can fetch the new pattern while handling this
    // synchronous message. Keep state untouched after it: a parent that destroys the control in
    // its handler frees it.
    SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

template <class Row> void PaintBitEdit(HWND hwnd, const BitEditState<Row>& state) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
            FillBitCell(dc, state, column, row);
    EndPaint(hwnd, &ps);
}

template <class Row> LRESULT BitEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, WORD code) {
    using State = BitEditState<Row>;
    if (message == WM_CREATE) {
        auto* created = new (std::nothrow) State;
        if (!created)
            return -1;
        toolbase::SetWindowState(hwnd, created);
        return 0;
    }
    auto* state = toolbase::WindowState<State>(hwnd);
    // Messages that arrive before WM_CREATE or after WM_DESTROY have no state and get default
    // handling.
    if (!state)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY:
        toolbase::SetWindowState(hwnd, nullptr);
        delete state;
        return 0;
    case WM_SIZE:
        // Division rounds down: a width of 100 gives 12-pixel cells, and the last 4 pixels belong
        // to no cell.
        state->cellWidth = LOWORD(uintptr_t(lParam)) / 8;
        state->cellHeight = HIWORD(uintptr_t(lParam)) / 8;
        return 0;
    case WM_PAINT:
        PaintBitEdit(hwnd, *state);
        return 0;
    case WM_LBUTTONDOWN: {
        const Cell cell = CellAt(*state, lParam);
        if (cell.Valid()) {
            state->flags |= kDragging;
            SetCapture(hwnd);
            // The first cell is inverted, and its new value is then painted across the whole drag.
            state->paintValue = state->Bit(cell.column, cell.row) ? 0 : 1;
            PaintBitCell(hwnd, *state, cell, code);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (state->flags & kDragging) {
            const Cell cell = CellAt(*state, lParam);
            // Cells that already hold the drag's value are skipped, so moving within one cell
            // sends no repeated notifications.
            if (cell.Valid() && int(state->Bit(cell.column, cell.row)) != state->paintValue)
                PaintBitCell(hwnd, *state, cell, code);
        }
        return 0;
    case WM_LBUTTONUP:
        ReleaseCapture();
        state->flags &= ~kDragging;
        return 0;
    case BITEDIT_SETPATTERN:
        // The caller's buffer must hold eight elements of this class's Row type. A null pointer is
        // ignored, and the parent isn't notified.
        if (lParam) {
            std::memcpy(state->rows, reinterpret_cast<const void*>(lParam), sizeof state->rows);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case BITEDIT_GETPATTERN:
        if (lParam)
            std::memcpy(reinterpret_cast<void*>(lParam), state->rows, sizeof state->rows);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

ATOM RegisterBitEdit(HINSTANCE instance) {
    return toolbase::RegisterWindowClass(instance, "HV_BitEdit", CS_HREDRAW | CS_VREDRAW, BitEditWndProc,
                                         static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

ATOM RegisterBitEdit2(HINSTANCE instance) {
    return toolbase::RegisterWindowClass(instance, "HV_BitEdit2", CS_HREDRAW | CS_VREDRAW, BitEdit2WndProc,
                                         static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

LRESULT BitEditWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return BitEditProc<int>(hwnd, message, wParam, lParam, BITEDIT_CHANGED);
}

LRESULT BitEdit2WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return BitEditProc<unsigned char>(hwnd, message, wParam, lParam, BITEDIT2_CHANGED);
}
