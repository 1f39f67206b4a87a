// HV_Button: a bevelled push button whose face the parent draws.
#include <toolbase/Button.h>

#include <new>

#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>

#include "WinClass.h"

namespace {

using namespace plat;

// Bits of ButtonState::flags. kShownPressed records which bevel was last drawn, kTracking that a
// press is in progress, kSpacePress that the space bar is down, and kDefault that the button
// carries the second frame.
constexpr int kShownPressed = 1;
constexpr int kTracking = 2;
constexpr int kSpacePress = 4;
constexpr int kDefault = 8;

// Allocated at WM_CREATE, kept with the window and deleted at WM_DESTROY. It owns both brushes;
// either can still be null when creation fails halfway, so the destructor tests each.
struct ButtonState {
    int flags = 0;
    HBRUSH face = nullptr;
    HBRUSH shadow = nullptr;

    ~ButtonState() {
        if (face)
            DeleteObject(face);
        if (shadow)
            DeleteObject(shadow);
    }
};

// The client rectangle the look is drawn on: one pixel in for a default
// button, whose second frame lies outside it.
RECT LookRect(HWND hwnd, const ButtonState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    if (s.flags & kDefault)
        toolbase::InflateRect(&r, -1, -1);
    return r;
}

// Callers get their lengths by subtraction, which reaches zero or less on a tiny button. Such
// lines are dropped here, so DrawBevel and DrawBorder need no size checks of their own.
void Line(HDC dc, int x, int y, int cx, int cy, HBRUSH brush) {
    if (cx <= 0 || cy <= 0)
        return;
    const RECT r{x, y, x + cx, y + cy};
    FillRect(dc, &r, brush);
}

// The bevel: white along the left and top, shadow along the bottom and
// right; a pressed button draws the same lines in the face colour.
void DrawBevel(HDC dc, const RECT& r, const ButtonState& s, bool pressed) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    HBRUSH light = pressed ? s.face : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HBRUSH dark = pressed ? s.face : s.shadow;
    // The lengths are staggered so that light and shadow meet on a diagonal without overlapping.
    // In a 20 by 20 rectangle at the origin the light columns are x 1, rows 1 to 18, and x 2, rows
    // 1 to 17; the shadow rows are y 17 from x 3 and y 18 from x 2. The outermost pixel is left
    // for the border.
    Line(dc, r.left + 1, r.top + 1, 1, h - 2, light);
    Line(dc, r.left + 2, r.top + 1, 1, h - 3, light);
    Line(dc, r.left + 3, r.top + 1, w - 4, 1, light);
    Line(dc, r.left + 3, r.top + 2, w - 5, 1, light);
    Line(dc, r.left + 3, r.bottom - 3, w - 4, 1, dark);
    Line(dc, r.left + 2, r.bottom - 2, w - 3, 1, dark);
    Line(dc, r.right - 3, r.top + 3, 1, h - 6, dark);
    Line(dc, r.right - 2, r.top + 2, 1, h - 5, dark);
}

// Draws straight to the window instead of waiting for WM_PAINT, then records the look in the flag
// so that a later PaintButton repeats it. The flag changes even when no device context is to be
// had.
void ShowPressed(HWND hwnd, ButtonState& s, bool pressed) {
    if (HDC dc = GetDC(hwnd)) {
        DrawBevel(dc, LookRect(hwnd, s), s, pressed);
        ReleaseDC(hwnd, dc);
    }
    if (pressed)
        s.flags |= kShownPressed;
    else
        s.flags &= ~kShownPressed;
}

// DrawFocusRect inverts pixels, so the same call shows the rectangle on WM_SETFOCUS and removes it
// on WM_KILLFOCUS. This depends on the inset of 5 being the one PaintButton uses; with different
// insets the old rectangle would stay behind.
void ToggleFocus(HWND hwnd, const ButtonState& s) {
    RECT r = LookRect(hwnd, s);
    toolbase::InflateRect(&r, -5, -5);
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    if (HDC dc = GetDC(hwnd)) {
        DrawFocusRect(dc, &r);
        ReleaseDC(hwnd, dc);
    }
}

// A black border of one pixel with the corner pixels left out.
void DrawBorder(HDC dc, const RECT& c) {
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const int w = c.right - c.left, h = c.bottom - c.top;
    Line(dc, c.left + 1, c.top, w - 2, 1, black);
    Line(dc, c.left + 1, c.bottom - 1, w - 2, 1, black);
    Line(dc, c.left, c.top + 1, 1, h - 2, black);
    Line(dc, c.right - 1, c.top + 1, 1, h - 2, black);
}

void AskParentToDrawFace(HWND hwnd, const ButtonState& s, HDC dc, const RECT& face) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = UINT(GetDlgCtrlID(hwnd));
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = (s.flags & kShownPressed ? ODS_SELECTED : 0) |
                     (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED) | (GetFocus() == hwnd ? ODS_FOCUS : 0);
    item.hwndItem = hwnd;
    item.hDC = dc;
    item.rcItem = face;
    // The parent may select its own objects and colours into the context, so the state is saved
    // and restored around the call, which also lifts the clip. SendMessage returns only after the
    // parent has drawn, so the structure can live on the stack.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, face.left, face.top, face.right, face.bottom);
    SendMessage(GetParent(hwnd), WM_DRAWITEM, WPARAM(item.CtlID), reinterpret_cast<LPARAM>(&item));
    RestoreDC(dc, saved);
}

void PaintButton(HWND hwnd, const ButtonState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    if (IsWindowVisible(hwnd)) {
        RECT client;
        GetClientRect(hwnd, &client);
        const RECT r = LookRect(hwnd, s);
        DrawBorder(dc, client);
        if (s.flags & kDefault)
            FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        DrawBevel(dc, r, s, s.flags & kShownPressed);
        // The bevel ends two pixels in from the border, so the fill starts at 3. The focus
        // rectangle at 5 and the parent's face at 7 nest inside it: on a default button 40 wide, r
        // runs from 1 to 39 and the face from 8 to 32.
        RECT inset = r;
        toolbase::InflateRect(&inset, -3, -3);
        if (inset.left < inset.right && inset.top < inset.bottom)
            FillRect(dc, &inset, s.face);
        RECT focus = r;
        toolbase::InflateRect(&focus, -5, -5);
        // The fill above has wiped an earlier focus rectangle, so inverting once here draws it and
        // cannot cancel one.
        if (GetFocus() == hwnd && focus.left < focus.right && focus.top < focus.bottom)
            DrawFocusRect(dc, &focus);
        RECT face = r;
        toolbase::InflateRect(&face, -7, -7);
        if (face.left < face.right && face.top < face.bottom)
            AskParentToDrawFace(hwnd, s, dc, face);
    }
    EndPaint(hwnd, &ps);
}

bool Inside(HWND hwnd, LPARAM lParam) {
    RECT client;
    GetClientRect(hwnd, &client);
    // The coordinates are read as signed, because a captured mouse to the left of or above the
    // window reports negative ones.
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

void Press(HWND hwnd, ButtonState& s) {
    // With the mouse captured, the button-up message arrives here even when the pointer has left
    // the button, so Release can end the press.
    SetCapture(hwnd);
    s.flags |= kTracking;
    SetFocus(hwnd);
    ShowPressed(hwnd, s, true);
}

// Only a release that ends a press clicks: the space bar's always, the
// mouse's when the pointer is still on the button.
void Release(HWND hwnd, ButtonState& s, bool fromKey, LPARAM lParam) {
    if (!(s.flags & kTracking))
        return;
    if (s.flags & kShownPressed)
        ShowPressed(hwnd, s, false);
    // Tracking ends and capture goes before the parent hears of the click. Its handler may destroy
    // the window, which deletes s, so nothing reads s after the SendMessage.
    s.flags &= ~kTracking;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    // For a key the lParam holds no pointer position, so fromKey has to be tested before Inside.
    if (fromKey || Inside(hwnd, lParam))
        SendMessage(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(hwnd)), BN_CLICKED),
                    reinterpret_cast<LPARAM>(hwnd));
}

void Track(HWND hwnd, ButtonState& s, LPARAM lParam) {
    // A press from the space bar stays drawn as pressed wherever the mouse moves; only a mouse
    // press follows the pointer in and out.
    if ((s.flags & (kTracking | kSpacePress)) != kTracking)
        return;
    const bool inside = Inside(hwnd, lParam);
    if (inside != bool(s.flags & kShownPressed))
        ShowPressed(hwnd, s, inside);
}

LRESULT ButtonMessage(HWND hwnd, ButtonState& s, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        ToggleFocus(hwnd, s);
        return 0;
    case WM_PAINT:
        PaintButton(hwnd, s);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_BUTTON | (s.flags & kDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case BM_SETSTYLE:
        if ((wParam & 0x0F) == BS_DEFPUSHBUTTON)
            s.flags |= kDefault;
        else
            s.flags &= ~kDefault;
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_KEYDOWN:
        if (wParam != WPARAM(VK_SPACE))
            return 0;
        // Set before Press so that mouse moves during the space press are already ignored by
        // Track.
        s.flags |= kSpacePress;
        Press(hwnd, s);
        return 0;
    case WM_LBUTTONDOWN:
        Press(hwnd, s);
        return 0;
    case WM_KEYUP:
        if (wParam != WPARAM(VK_SPACE))
            return 0;
        // Cleared whether or not a press is still being tracked. If a mouse release has ended the
        // press meanwhile, Release returns early and no second click is sent.
        s.flags &= ~kSpacePress;
        Release(hwnd, s, true, lParam);
        return 0;
    case WM_LBUTTONUP:
        Release(hwnd, s, false, lParam);
        return 0;
    case WM_MOUSEMOVE:
        Track(hwnd, s, lParam);
        return 0;
    case BM_SETSTATE:
        ShowPressed(hwnd, s, wParam != 0);
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

ATOM RegisterButton(HINSTANCE instance) {
    // The two redraw styles repaint the whole button on a size change, as the bevel follows the
    // right and bottom edges.
    return toolbase::RegisterWindowClass(instance, "HV_Button", CS_HREDRAW | CS_VREDRAW, HVButtonWndProc,
                                         nullptr);
}

LRESULT HVButtonWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto* created = new (std::nothrow) ButtonState;
        if (!created)
            return -1;
        created->face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        created->shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        // Returning -1 makes the window's creation fail. The destructor frees whichever brush was
        // made.
        if (!created->face || !created->shadow) {
            delete created;
            return -1;
        }
        toolbase::SetWindowState(hwnd, created);
        return 0;
    }
    auto* state = toolbase::WindowState<ButtonState>(hwnd);
    // Messages that come before WM_CREATE or after WM_DESTROY find no state and get the default
    // handling.
    if (!state)
        return DefWindowProc(hwnd, message, wParam, lParam);
    if (message == WM_DESTROY) {
        // Detached before the delete, so that later messages to the window do not find a dangling
        // pointer.
        toolbase::SetWindowState(hwnd, nullptr);
        delete state;
        return 0;
    }
    return ButtonMessage(hwnd, *state, message, wParam, lParam);
}
