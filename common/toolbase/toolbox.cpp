// HV_Toolbox: a column of tools over bitmaps.
#include <toolbase/Toolbox.h>

#include <cstdint>
#include <new>
#include <vector>

#include <platform/gdi/Gdi.h>

#include "WinClass.h"

namespace {

using namespace plat;

// One slot of the column. An untouched slot keeps command 0 and no bitmap: it is drawn as an empty
// cell and sends 0 when chosen.
struct Tool {
    int command = 0;
    HBITMAP bitmap = nullptr;
};

// The data of one window, made on WM_CREATE and deleted on WM_DESTROY. The highlight exists on
// screen only as inverted pixels, so current must match what is shown and changes only through
// Highlight. It is -1 or an index below count.
struct ToolboxState {
    int cellHeight = 19;
    int current = -1;
    // One past the highest index ever set. It never shrinks and never exceeds slots.size().
    int count = 0;
    std::vector<Tool> slots = std::vector<Tool>(20);

    // The state owns its bitmaps. A copy would delete them a second time, so it is passed by
    // reference.
    ~ToolboxState() {
        for (Tool& tool : slots)
            if (tool.bitmap)
                DeleteObject(tool.bitmap);
    }
    // Below 1 counts as 1; the cap keeps every band of the 65536 possible
    // tools within int coordinates.
    int Cell() const { return cellHeight < 1 ? 1 : cellHeight > kMaxCell ? kMaxCell : cellHeight; }
    // The last possible band ends at 65536 * 16383 = 1073676288, which fits in a 32-bit int.
    static constexpr int kMaxCell = 16383;
};

// One drag at a time in the process: the pointer is captured during it.
struct ToolDrag {
    bool active = false;
    int former = -1;
};
// Shared by all toolboxes, so an active drag alone does not tell a window that the drag is its
// own.
ToolDrag& TheToolDrag() {
    static ToolDrag drag;
    return drag;
}

// The client-wide strip of one tool, bottom row excluded: at height 19, index 2 covers rows 38 to
// 56.
RECT ToolBand(HWND hwnd, const ToolboxState& state, int index) {
    RECT client;
    GetClientRect(hwnd, &client);
    return RECT{client.left, index * state.Cell(), client.right, (index + 1) * state.Cell()};
}

// Inverting twice restores the pixels, so the same call switches the highlight on and off.
void InvertTool(HWND hwnd, HDC dc, const ToolboxState& state, int index) {
    const RECT band = ToolBand(hwnd, state, index);
    InvertRect(dc, &band);
}

// Switches the old tool off and the new one on, with -1 meaning none. If no device context is
// available current stays unchanged, so it still agrees with the screen.
void Highlight(HWND hwnd, ToolboxState& state, int index) {
    if (index == state.current)
        return;
    HDC dc = GetDC(hwnd);
    if (!dc)
        return;
    if (state.current != -1)
        InvertTool(hwnd, dc, state, state.current);
    state.current = index;
    if (index != -1)
        InvertTool(hwnd, dc, state, index);
    ReleaseDC(hwnd, dc);
}

int ToolAt(HWND hwnd, const ToolboxState& state, LPARAM lParam) {
    RECT client;
    GetClientRect(hwnd, &client);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    // While the mouse is captured, coordinates can be negative or beyond the window. They must be
    // rejected before the division, because -5 / 19 rounds to 0 and would pick the first tool.
    if (x < client.left || x >= client.right || y < client.top || y >= client.bottom)
        return -1;
    const int index = y / state.Cell();
    return index < state.count ? index : -1;
}

void DrawToolBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
    BITMAP info{};
    if (!GetObject(bitmap, sizeof info, &info))
        return;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory)
        return;
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    // The bitmap must be released from the memory context so that it can later be selected again
    // or deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
}

// A disabled toolbox shows its pictures greyed: each pixel's brightness,
// washed halfway toward the button face, so the shapes stay readable.
void DrawGreyedToolBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
    BITMAP info{};
    // The size limit keeps the pixel copy below at no more than 4096 * 4096 * 4 bytes, 64 MiB.
    if (!GetObject(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0 ||
        info.bmWidth > 4096 || info.bmHeight > 4096)
        return;
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = info.bmWidth;
    // A negative height asks for rows from the top down. At 32 bits a pixel rows need no padding,
    // so the buffer is exactly width times height.
    header.bmiHeader.biHeight = -info.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels;
    try {
        pixels.resize(size_t(info.bmWidth) * size_t(info.bmHeight));
    } catch (const std::bad_alloc&) {
        // Without memory the picture is left out, and no exception escapes from the window
        // procedure.
        return;
    }
    if (!GetDIBits(dc, bitmap, 0, UINT(info.bmHeight), pixels.data(), pixels.size() * sizeof(uint32_t),
                   &header, sizeof header, DIB_RGB_COLORS))
        return;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const unsigned faceGrey = (GetRValue(face) * 30u + GetGValue(face) * 59u + GetBValue(face) * 11u) / 100u;
    for (uint32_t& p : pixels) {
        const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // The weights add up to 100, so the brightness stays within 0 to 255, and the added 1
        // rounds the average up. With a face grey of 192, RGB(40, 40, 200) gives (57 + 192 + 1) /
        // 2 = 125.
        const unsigned grey = ((r * 30u + g * 59u + b * 11u) / 100u + faceGrey + 1u) / 2u;
        p = (grey << 16) | (grey << 8) | grey;
    }
    // Only the copy was greyed; the tool's own bitmap keeps its colours for when the window is
    // enabled again.
    SetDIBitsToDevice(dc, x, y, DWORD(info.bmWidth), DWORD(info.bmHeight), 0, 0, 0, UINT(info.bmHeight),
                      pixels.data(), &header, DIB_RGB_COLORS);
}

void FillToolLine(HDC dc, int left, int top, int right, int bottom, HBRUSH brush) {
    const RECT r{left, top, right, bottom};
    FillRect(dc, &r, brush);
}

// A black frame and, one pixel inside it, a raised bevel.
void DrawToolCell(HDC dc, const RECT& r) {
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const int left = r.left + 1, top = r.top + 1, right = r.right - 1, bottom = r.bottom - 1;
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    // The white lines stop one pixel short, which leaves the top right and bottom left corners to
    // the shadow.
    FillToolLine(dc, left, top, right - 1, top + 1, white);
    FillToolLine(dc, left, top, left + 1, bottom - 1, white);
    FillToolLine(dc, left, bottom - 1, right, bottom, shadow);
    FillToolLine(dc, right - 1, top, right, bottom, shadow);
}

void PaintToolbox(HWND hwnd, const ToolboxState& state) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    const int cell = state.Cell();
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // Starts at the first band that needs painting: a top of 40 gives 40 / 19 = 2.
    int i = ps.rcPaint.top > 0 ? ps.rcPaint.top / cell : 0;
    // The cell reaches one pixel beyond its band at the top and sides. The side frames thus fall
    // outside the window, and neighbours share one frame row: tool 1 spans rows 18 to 37 and tool
    // 2 starts at 37.
    RECT r{client.left - 1, i * cell - 1, client.right + 1, (i + 1) * cell};
    for (; i < state.count && r.top < ps.rcPaint.bottom; ++i) {
        if (HBITMAP bitmap = state.slots[size_t(i)].bitmap) {
            if (enabled)
                DrawToolBitmap(dc, bitmap, r.left + 2, r.top + 2);
            else
                DrawGreyedToolBitmap(dc, bitmap, r.left + 2, r.top + 2);
        }
        // Drawn after the picture, so the frame and bevel stay visible over a bitmap that reaches
        // them.
        DrawToolCell(dc, r);
        r.top += cell;
        r.bottom += cell;
    }
    // Painting has wiped the highlight, so it is applied again last. BeginPaint clips to the
    // invalid area, so pixels that were not repainted are not inverted twice.
    if (state.current != -1)
        InvertTool(hwnd, dc, state, state.current);
    EndPaint(hwnd, &ps);
}

// Stores the command and bitmap for the index in the low word, and owns the bitmap from then on.
// If the table cannot grow it returns -1 before changing anything, and the bitmap stays with the
// caller.
LRESULT SetTool(HWND hwnd, ToolboxState& state, WPARAM wParam, LPARAM lParam) {
    const int index = LOWORD(uintptr_t(wParam));
    if (size_t(index) >= state.slots.size()) {
        try {
            // Grows with a few slots to spare: index 25 gives 30.
            state.slots.resize(size_t(index) + 5);
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    if (index >= state.count)
        state.count = index + 1;
    Tool& tool = state.slots[size_t(index)];
    if (tool.bitmap)
        DeleteObject(tool.bitmap);
    tool.command = HIWORD(uintptr_t(wParam));
    tool.bitmap = reinterpret_cast<HBITMAP>(lParam);
    const RECT band = ToolBand(hwnd, state, index);
    InvalidateRect(hwnd, &band, TRUE);
    return 1;
}

// The first tool with the command wins, and an unknown command leaves the highlight alone. The
// parent is not notified, so it can call this from its own command handling.
void OwnerCommand(HWND hwnd, ToolboxState& state, WPARAM wParam) {
    const int command = LOWORD(uintptr_t(wParam));
    if (command == TOOLBOX_NOTOOL) {
        Highlight(hwnd, state, -1);
        return;
    }
    for (int i = 0; i < state.count; ++i)
        if (state.slots[size_t(i)].command == command) {
            // Any pending paint is done first, so that the inversion works on a finished picture.
            UpdateWindow(hwnd);
            Highlight(hwnd, state, i);
            return;
        }
}

void ToolPress(HWND hwnd, ToolboxState& state, LPARAM lParam) {
    const int tool = ToolAt(hwnd, state, lParam);
    if (tool == -1)
        return;
    // The capture brings the moves and the release here even when the pointer leaves the window.
    SetCapture(hwnd);
    // The former tool must be saved before Highlight overwrites current.
    TheToolDrag() = {true, state.current};
    Highlight(hwnd, state, tool);
}

// Only a release that ends a press on a tool sends a command.
void ToolRelease(HWND hwnd, ToolboxState& state, LPARAM lParam) {
    ToolDrag& drag = TheToolDrag();
    if (!drag.active)
        return;
    // Cleared before anything is sent, so messages handled during the calls below no longer see a
    // drag.
    drag.active = false;
    ReleaseCapture();
    const int tool = ToolAt(hwnd, state, lParam);
    if (tool == -1) {
        Highlight(hwnd, state, drag.former);
        return;
    }
    // The highlight already follows the moves, so only the command is sent. The state is not used
    // after this, which matters if the parent destroys the toolbox in response.
    SendMessage(GetParent(hwnd), WM_COMMAND, WPARAM(WORD(state.slots[size_t(tool)].command)), 0);
}

LRESULT ToolboxMessage(HWND hwnd, ToolboxState& state, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETFOCUS:
        // The toolbox never keeps the keyboard focus.
        SetFocus(GetParent(hwnd));
        return 0;
    case WM_PAINT:
        PaintToolbox(hwnd, state);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_COMMAND:
        OwnerCommand(hwnd, state, wParam);
        return 0;
    case WM_LBUTTONDOWN:
        ToolPress(hwnd, state, lParam);
        return 0;
    case WM_MOUSEMOVE:
        // The capture check picks out the window that owns the shared drag. Off the tools ToolAt
        // gives -1, which switches the highlight off until the pointer returns.
        if (TheToolDrag().active && GetCapture() == hwnd)
            Highlight(hwnd, state, ToolAt(hwnd, state, lParam));
        return 0;
    case WM_LBUTTONUP:
        ToolRelease(hwnd, state, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (state.current != -1)
            SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), TOOLBOX_DBLCLK),
                        reinterpret_cast<LPARAM>(hwnd));
        return 0;
    case TOOLBOX_SETTOOL:
        return SetTool(hwnd, state, wParam, lParam);
    case TOOLBOX_SETHEIGHT:
        // Zero and values that turn negative as int become 1; the upper limit is applied in Cell.
        state.cellHeight = int(unsigned(wParam)) < 1 ? 1 : int(unsigned(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

ATOM RegisterToolbox(HINSTANCE instance) {
    // Double clicks arrive only with CS_DBLCLKS. The white background is what inversion turns
    // black for the highlighted tool.
    return toolbase::RegisterWindowClass(instance, "HV_Toolbox", CS_DBLCLKS, ToolWndProc,
                                         static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

// Ties the state to the window's life. Messages that come before WM_CREATE or after WM_DESTROY
// find no state and get default handling, and running out of memory makes the creation fail with
// -1.
LRESULT ToolWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        ToolboxState* created = nullptr;
        try {
            created = new ToolboxState;
        } catch (const std::bad_alloc&) {
            return -1;
        }
        toolbase::SetWindowState(hwnd, created);
        return 0;
    }
    auto* state = toolbase::WindowState<ToolboxState>(hwnd);
    if (!state)
        return DefWindowProc(hwnd, message, wParam, lParam);
    if (message == WM_DESTROY) {
        // A toolbox destroyed in mid-drag must end it, or the shared flag would stay set for the
        // other toolboxes.
        if (GetCapture() == hwnd)
            TheToolDrag().active = false;
        // Detached before the delete, so later messages to this window cannot reach freed memory.
        toolbase::SetWindowState(hwnd, nullptr);
        delete state;
        return 0;
    }
    return ToolboxMessage(hwnd, *state, message, wParam, lParam);
}
