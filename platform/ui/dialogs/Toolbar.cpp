// The toolbar control: flat image buttons in a row, from one bitmap strip.
#include "ControlKit.h"

#include <algorithm>
#include <vector>

#include <platform/ui/Input.h>
#include <platform/ui/Window.h>

namespace plat {
namespace {

// The state of one toolbar window, made in WM_NCCREATE and deleted in WM_NCDESTROY. The sizes
// below serve painting, hit testing and the tooltip areas alike.
struct ToolbarState {
    std::vector<TBBUTTON> buttons;
    HBITMAP strip = nullptr; // our copy
    SIZE image{16, 15};
    SIZE button{23, 22};
    // Index into buttons (not a command id) of the button held down by the mouse, or -1.
    int pressed = -1;
    HWND tips = nullptr;
};

// Buttons lie edge to edge from x = 0, so the index alone gives the place: at the default width of
// 23, button 2 spans 46 up to but not including 69.
RECT ButtonRect(const ToolbarState& s, size_t i) {
    const int left = int(i) * s.button.cx;
    return RECT{left, 0, left + s.button.cx, s.button.cy};
}

// Right and bottom edges are exclusive, so a point on a shared edge belongs to the button on its
// right. Gives -1 outside the row.
int ButtonAt(const ToolbarState& s, int x, int y) {
    for (size_t i = 0; i < s.buttons.size(); ++i) {
        RECT r = ButtonRect(s, i);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return int(i);
    }
    return -1;
}

// Turns a command id into an index; if several buttons share the id, the first one is found.
int IndexOf(const ToolbarState& s, int command) {
    for (size_t i = 0; i < s.buttons.size(); ++i)
        if (s.buttons[i].idCommand == command)
            return int(i);
    return -1;
}

// Copies a bitmap the caller keeps owning.
HBITMAP CopyStrip(HBITMAP source) {
    BITMAP info{};
    if (!GetObject(source, sizeof info, &info))
        return nullptr;
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
    // Made compatible with the screen DC, not with a memory DC: a new memory DC holds a monochrome
    // bitmap, and a bitmap made to match it would lose the colours.
    HBITMAP copy = CreateCompatibleBitmap(screen, info.bmWidth, info.bmHeight);
    HGDIOBJ oldFrom = SelectObject(from, source), oldTo = SelectObject(to, copy);
    BitBlt(to, 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, SRCCOPY);
    // The caller's bitmap must leave our DC, since a bitmap can be selected into just one DC at a
    // time and the caller may want to use it.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    ReleaseDC(nullptr, screen);
    return copy;
}

// Registers one tooltip area per button, identified by toolbar window and command id. Has to run
// again whenever buttons are added or the button size changes, because the tip keeps its own copy
// of the rectangles.
void AddTools(HWND hwnd, ToolbarState& s) {
    if (s.tips == nullptr)
        return;
    for (size_t i = 0; i < s.buttons.size(); ++i) {
        TOOLINFO ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = hwnd;
        ti.uId = uintptr_t(s.buttons[i].idCommand);
        ti.rect = ButtonRect(s, i);
        ti.lpszText = LPSTR_TEXTCALLBACK;
        // Removing the tool first keeps a repeated call from adding a second copy; for a new
        // button the delete finds nothing and does no harm.
        SendMessage(s.tips, TTM_DELTOOL, 0, LPARAM(&ti));
        SendMessage(s.tips, TTM_ADDTOOL, 0, LPARAM(&ti));
    }
}

void Paint(HWND hwnd, ToolbarState& s) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client{};
    GetClientRect(hwnd, &client);
    kit::FillBackground(hwnd, hdc, WM_CTLCOLORSTATIC, client);
    HDC images = s.strip ? CreateCompatibleDC(hdc) : nullptr;
    HGDIOBJ old = images ? SelectObject(images, s.strip) : nullptr;
    for (size_t i = 0; i < s.buttons.size(); ++i) {
        const TBBUTTON& b = s.buttons[i];
        RECT r = ButtonRect(s, i);
        const bool enabled = (b.fsState & TBSTATE_ENABLED) != 0;
        if (int(i) == s.pressed)
            kit::Fill(hdc, r, kit::kPressed);
        // Centres the image in the button: with the default sizes (23 - 16) / 2 and (22 - 15) / 2
        // both give an offset of 3.
        const int x = r.left + (s.button.cx - s.image.cx) / 2;
        const int y = r.top + (s.button.cy - s.image.cy) / 2;
        // The strip holds the images side by side, so image 2 at a width of 16 starts at x = 32.
        if (images)
            BitBlt(hdc, x, y, s.image.cx, s.image.cy, images, b.iBitmap * s.image.cx, 0, SRCCOPY);
        if (!enabled) {
            // Disabled: the image's dark strokes grey, the rest the face.
            for (int py = y; py < y + s.image.cy; ++py)
                for (int px = x; px < x + s.image.cx; ++px) {
                    // Works on the pixels just drawn, so it must follow the BitBlt. Black averages
                    // 0 and turns grey; a light grey of 192 is above the limit of 128 and takes
                    // the face colour.
                    const COLORREF c = GetPixel(hdc, px, py);
                    const int light = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
                    SetPixel(hdc, px, py, light < 128 ? kit::kGrayText : kit::kFace);
                }
        }
    }
    if (images) {
        // The strip has to be deselected before the DC goes, or a later DeleteObject on it could
        // fail.
        SelectObject(images, old);
        DeleteDC(images);
    }
    EndPaint(hwnd, &ps);
}

LRESULT ToolbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        kit::MakeState<ToolbarState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    ToolbarState* s = kit::StateOf<ToolbarState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        if (kit::StyleOf(hwnd) & TBSTYLE_TOOLTIPS)
            s->tips =
                CreateWindowEx(0, TOOLTIPS_CLASS, "", WS_POPUP, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
        return 0;
    case WM_NCDESTROY:
        // The tip is owned by the toolbar and may already have been destroyed along with it, hence
        // the IsWindow test.
        if (s->tips != nullptr && IsWindow(s->tips))
            DestroyWindow(s->tips);
        if (s->strip != nullptr)
            DeleteObject(s->strip);
        kit::DeleteState<ToolbarState>(hwnd);
        return 0;
    case TB_BUTTONSTRUCTSIZE:
        return 0;
    case TB_SETBITMAPSIZE:
        s->image = SIZE{std::max(int(LOWORD(lParam)), 1), std::max(int(HIWORD(lParam)), 1)};
        return TRUE;
    case TB_SETBUTTONSIZE:
        s->button = SIZE{std::max(int(LOWORD(lParam)), 1), std::max(int(HIWORD(lParam)), 1)};
        AddTools(hwnd, *s);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case TB_ADDBITMAP: {
        const auto* add = reinterpret_cast<const TBADDBITMAP*>(lParam);
        if (add == nullptr || add->hInst != nullptr)
            return -1;
        // The copy is made before the old strip is deleted, so a failure leaves the toolbar with
        // the images it had.
        HBITMAP copy = CopyStrip(reinterpret_cast<HBITMAP>(add->nID));
        if (copy == nullptr)
            return -1;
        if (s->strip != nullptr)
            DeleteObject(s->strip);
        s->strip = copy;
        return 0;
    }
    case TB_ADDBUTTONS: {
        const auto* buttons = reinterpret_cast<const TBBUTTON*>(lParam);
        if (buttons == nullptr)
            return FALSE;
        s->buttons.insert(s->buttons.end(), buttons, buttons + wParam);
        AddTools(hwnd, *s);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case TB_BUTTONCOUNT:
        return LRESULT(s->buttons.size());
    case TB_GETTOOLTIPS:
        return LRESULT(s->tips);
    case TB_GETITEMRECT: {
        if (wParam >= s->buttons.size() || lParam == 0)
            return FALSE;
        *reinterpret_cast<RECT*>(lParam) = ButtonRect(*s, size_t(wParam));
        return TRUE;
    }
    // Takes a command id in wParam, while TB_GETITEMRECT takes an index. A repaint is asked for
    // just when the enabled bit changes.
    case TB_ENABLEBUTTON: {
        const int i = IndexOf(*s, int(wParam));
        if (i < 0)
            return FALSE;
        BYTE& state = s->buttons[size_t(i)].fsState;
        const BYTE next = LOWORD(lParam) ? BYTE(state | TBSTATE_ENABLED) : BYTE(state & ~TBSTATE_ENABLED);
        if (next != state) {
            state = next;
            RECT r = ButtonRect(*s, size_t(i));
            InvalidateRect(hwnd, &r, TRUE);
        }
        return TRUE;
    }
    case TB_ISBUTTONENABLED: {
        const int i = IndexOf(*s, int(wParam));
        return i >= 0 && (s->buttons[size_t(i)].fsState & TBSTATE_ENABLED) ? TRUE : FALSE;
    }
    case WM_PAINT:
        Paint(hwnd, *s);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
        // The tip sees the mouse message before the toolbar acts on it, so a press hides the tip
        // before any command reaches the parent.
        if (s->tips != nullptr) {
            MSG relay{hwnd, message, wParam, lParam, 0, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}};
            SendMessage(s->tips, TTM_RELAYEVENT, 0, LPARAM(&relay));
        }
        const int at = ButtonAt(*s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (message == WM_LBUTTONDOWN) {
            // A disabled button does not take the press. The capture brings the button-up here
            // even if the pointer has left the toolbar.
            if (at >= 0 && (s->buttons[size_t(at)].fsState & TBSTATE_ENABLED)) {
                s->pressed = at;
                SetCapture(hwnd);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
        } else if (message == WM_LBUTTONUP && s->pressed >= 0) {
            // pressed is cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this
            // procedure; that handler then finds nothing to cancel.
            const int pressed = s->pressed;
            s->pressed = -1;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            InvalidateRect(hwnd, nullptr, TRUE);
            // A click counts if the button is released over the one it was pressed on and that one
            // is still enabled. WM_COMMAND goes out last, so the parent's handler finds the
            // toolbar already at rest.
            if (at == pressed && (s->buttons[size_t(at)].fsState & TBSTATE_ENABLED))
                SendMessage(GetParent(hwnd), WM_COMMAND,
                            MAKEWPARAM(WORD(s->buttons[size_t(at)].idCommand), 0), LPARAM(hwnd));
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Capture taken by another window during a press cancels it without sending a command.
        if (s->pressed >= 0) {
            s->pressed = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_NOTIFY: {
        // The tips ask the toolbar; the toolbar's parent answers.
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // The same structure is passed on, so the text the parent writes into it reaches the tip
        // directly. Other notifications, such as TTN_SHOW and TTN_POP, end here.
        if (hdr != nullptr && hdr->code == TTN_NEEDTEXT)
            return SendMessage(GetParent(hwnd), WM_NOTIFY, wParam, lParam);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kit {
// Has to run before a window of this class can be created.
void RegisterToolbar() {
    RegisterControlClass(TOOLBARCLASSNAME, ToolbarProc);
}
} // namespace kit

} // namespace plat
