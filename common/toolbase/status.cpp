// HV_Status: a status bar of one line of text (pane 0) or of sunken panes.
#include <toolbase/Gauge.h>

#include <cstring>
#include <new>
#include <vector>

#include <platform/gdi/Gdi.h>

#include "WinClass.h"

namespace {

using namespace plat;

// The inline size counts the terminator: a text of 79 characters is kept in the pane itself, one
// of 80 goes to the heap.
constexpr size_t kInlineText = 80;

// One slot of the bar. It has no destructor on purpose of ownership: growing the vector copies the
// raw longText pointer and drops the old element, so a destructor that freed it would leave the
// new element dangling. Whoever discards a pane must call FreeText.
struct StatusPane {
    int flags = STATUS_PANE_FREE;
    int left = 0;
    int right = 0;
    char* longText = nullptr; // texts of kInlineText bytes or more
    char text[kInlineText] = {};

    bool Used() const { return !(flags & STATUS_PANE_FREE); }
    const char* Text() const { return longText ? longText : text; }
    void FreeText() {
        delete[] longText;
        longText = nullptr;
        text[0] = 0;
    }
};

// What one window owns, from WM_CREATE to WM_DESTROY. The brush and the long texts are freed here;
// the font is only borrowed from the sender of WM_SETFONT and is not deleted.
struct StatusState {
    HBRUSH background = nullptr;
    HFONT font = nullptr;
    std::vector<StatusPane> panes;

    ~StatusState() {
        for (StatusPane& pane : panes)
            pane.FreeText();
        if (background)
            DeleteObject(background);
    }
    // Pane 0 carries the switch between the two displays in its own flags, so the vector must hold
    // at least that element; CreateStatus sees to it before the state is attached.
    bool PaneMode() const { return panes[0].flags & STATUS_PANE_MODE; }
    // Answers null for an index out of range or a free slot. WPARAM is unsigned, so a negative
    // index arrives as a huge one and fails the same comparison.
    StatusPane* Used(WPARAM index) {
        return index < panes.size() && panes[index].Used() ? &panes[index] : nullptr;
    }
};

// Measures in the given font, or in the DC's default font when it is null. The old font goes back
// before the DC is released. Without a DC the width is 0, which only costs the text its left
// margin.
int LetterMWidth(HWND hwnd, HFONT font) {
    HDC dc = GetDC(hwnd);
    if (!dc)
        return 0;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, "M", 1, &size);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return size.cx;
}

// Answering -1 to WM_CREATE makes the window's creation fail. The state is attached last, so
// neither failure path leaves the window pointing at freed memory.
LRESULT CreateStatus(HWND hwnd) {
    auto* state = new (std::nothrow) StatusState;
    if (!state)
        return -1;
    try {
        // Slot 0 is the text line; slots 1 and 2 start free for the first two panes.
        state->panes.resize(3);
    } catch (const std::bad_alloc&) {
        delete state;
        return -1;
    }
    state->background = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    state->panes[0].flags = STATUS_PANE_WHOLEWIDTH | STATUS_PANE_MODE;
    state->panes[0].left = LetterMWidth(hwnd, nullptr);
    toolbase::SetWindowState(hwnd, state);
    return 0;
}

// The inside of a pane's frame. For edges 10 and 60 in a bar 20 high it gives (11, 3, 60, 18):
// right and bottom are exclusive, so the frame lines at columns 10 and 60 and rows 2 and 18 stay
// untouched.
RECT PaneRect(HWND hwnd, const StatusPane& pane) {
    RECT client;
    GetClientRect(hwnd, &client);
    if (pane.flags & STATUS_PANE_WHOLEWIDTH)
        return client;
    return RECT{pane.left + 1, client.top + 3, pane.right, client.bottom - 2};
}

void DrawPaneText(HWND hwnd, HDC dc, const StatusState& state, const StatusPane& pane) {
    if (!IsWindowVisible(hwnd))
        return;
    RECT rect = PaneRect(hwnd, pane);
    FillRect(dc, &rect, state.background);
    // The fill above covers the full width; only the text is moved in by the width of an M.
    if (pane.flags & STATUS_PANE_WHOLEWIDTH)
        rect.left = pane.left;
    // The low two bits of the flags pick the alignment; the fourth entry keeps the value 3 inside
    // the table and treats it as right.
    static constexpr UINT kAlign[] = {DT_LEFT, DT_CENTER, DT_RIGHT, DT_RIGHT};
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, pane.Text(), -1, &rect, DT_SINGLELINE | DT_VCENTER | kAlign[pane.flags & 3]);
}

void FillLine(HDC dc, int left, int top, int right, int bottom, HBRUSH brush) {
    const RECT r{left, top, right, bottom};
    FillRect(dc, &r, brush);
}

// A pane sunk into the bar: light along the bottom and right, shadow along
// the top and left.
void DrawPaneFrame(HDC dc, const StatusPane& pane, int height) {
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    FillLine(dc, pane.left, height - 2, pane.right + 1, height - 1, white);
    // The side lines fill the rows between top and bottom line: at height 20 they run from 3 up to
    // but not including 18.
    FillLine(dc, pane.right, 3, pane.right + 1, 3 + (height - 5), white);
    FillLine(dc, pane.left, 2, pane.right, 3, shadow);
    FillLine(dc, pane.left, 3, pane.left + 1, 3 + (height - 5), shadow);
}

void PaintStatus(HWND hwnd, const StatusState& state) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    HGDIOBJ oldFont = state.font ? SelectObject(dc, state.font) : nullptr;
    if (state.PaneMode()) {
        RECT client;
        GetClientRect(hwnd, &client);
        FillLine(dc, 0, 0, client.right, 1, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Slot 0 is the text line and is not drawn in pane mode.
        for (size_t i = 1; i < state.panes.size(); ++i) {
            if (!state.panes[i].Used())
                continue;
            DrawPaneFrame(dc, state.panes[i], client.bottom);
            DrawPaneText(hwnd, dc, state, state.panes[i]);
        }
    } else {
        DrawPaneText(hwnd, dc, state, state.panes[0]);
    }
    if (oldFont)
        SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

// Takes the first free slot from 1 on, so a removed pane's index is handed out again. The answer
// is that index; 0 can mean failure because it is never given to an added pane.
LRESULT AddPane(HWND hwnd, StatusState& state, WPARAM flags, LPARAM edges) {
    size_t index = 1;
    while (index < state.panes.size() && state.panes[index].Used())
        ++index;
    if (index == state.panes.size()) {
        try {
            state.panes.resize(state.panes.size() + 2);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    StatusPane& pane = state.panes[index];
    // Clearing the free bit, whatever the caller passed, is what makes the slot count as used.
    pane.flags = int(unsigned(flags)) & ~STATUS_PANE_FREE;
    // Both edges travel in one LPARAM: 0x00640005 means left 5, right 100.
    pane.left = LOWORD(uintptr_t(edges));
    pane.right = HIWORD(uintptr_t(edges));
    pane.FreeText();
    InvalidateRect(hwnd, nullptr, TRUE);
    return LRESULT(index);
}

// Frees the slot without shifting the others, so the indexes callers hold stay valid. Pane 0 can't
// be removed, and an unknown index still answers 1.
LRESULT RemovePane(HWND hwnd, StatusState& state, WPARAM index) {
    if (index >= 1)
        if (StatusPane* pane = state.Used(index)) {
            pane->FreeText();
            pane->flags = STATUS_PANE_FREE;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
    return 1;
}

void RedrawPane(HWND hwnd, const StatusPane& pane) {
    const RECT rect = PaneRect(hwnd, pane);
    // No erase is asked for, since DrawPaneText fills the same rectangle itself; erasing first
    // would flicker.
    InvalidateRect(hwnd, &rect, FALSE);
    UpdateWindow(hwnd);
}

// Text for pane 0 switches the bar to the single line, and a null text for it switches back to the
// panes. The old text is freed first, so when the allocation fails the answer is 0 and the pane is
// empty.
LRESULT SetPaneText(HWND hwnd, StatusState& state, WPARAM index, const char* text) {
    StatusPane* pane = state.Used(index);
    if (!pane)
        return 1;
    pane->FreeText();
    if (!text) {
        if (index == 0) {
            pane->flags |= STATUS_PANE_MODE;
            InvalidateRect(hwnd, nullptr, TRUE);
        } else if (state.PaneMode()) {
            RedrawPane(hwnd, *pane);
        }
        return 1;
    }
    if (index == 0)
        pane->flags &= ~STATUS_PANE_MODE;
    const size_t length = std::strlen(text);
    if (length < kInlineText) {
        std::memcpy(pane->text, text, length + 1);
    } else {
        pane->longText = new (std::nothrow) char[length + 1];
        if (!pane->longText)
            return 0;
        std::memcpy(pane->longText, text, length + 1);
    }
    // While the single line shows, text for another pane is only stored; it appears once pane mode
    // returns.
    if (index == 0 || state.PaneMode())
        RedrawPane(hwnd, *pane);
    return 1;
}

} // namespace

ATOM RegisterStatus(HINSTANCE instance) {
    return toolbase::RegisterWindowClass(instance, "HV_Status", 0, StatusWndProc,
                                         toolbase::SysColorBackground(COLOR_BTNFACE));
}

LRESULT StatusWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // This must come before the state lookup, as the state does not exist until CreateStatus has
    // run.
    if (message == WM_CREATE)
        return CreateStatus(hwnd);
    auto* state = toolbase::WindowState<StatusState>(hwnd);
    // Messages that arrive before WM_CREATE or after WM_DESTROY find no state and get the default
    // handling.
    if (!state)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY:
        // The window lets go of the state before it is deleted, so a later message finds null and
        // not a dead pointer.
        toolbase::SetWindowState(hwnd, nullptr);
        delete state;
        return 0;
    case WM_SETFOCUS:
        SetFocus(GetParent(hwnd));
        return 0;
    case WM_SETFONT:
        state->font = reinterpret_cast<HFONT>(wParam);
        // The left margin is measured again because the width of an M changes with the font.
        state->panes[0].left = LetterMWidth(hwnd, state->font);
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(state->font);
    case WM_PAINT:
        PaintStatus(hwnd, *state);
        return 0;
    case STATUS_ADDPANE:
        return AddPane(hwnd, *state, wParam, lParam);
    case STATUS_REMOVEPANE:
        return RemovePane(hwnd, *state, wParam);
    case STATUS_SETTEXT:
        return SetPaneText(hwnd, *state, wParam, reinterpret_cast<const char*>(lParam));
    case STATUS_GETTEXT:
        if (StatusPane* pane = state->Used(wParam))
            if (lParam)
                std::strcpy(reinterpret_cast<char*>(lParam), pane->Text());
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
