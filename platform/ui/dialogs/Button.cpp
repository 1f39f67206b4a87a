// BUTTON: push buttons, check boxes, radio buttons, group boxes and
// owner-drawn buttons. A click counts on the release inside the button
// (mouse) or on the release of Space.
#include "ControlKit.h"

namespace plat {

namespace {

// Per-window state. pressed is what gets drawn; captured and spaceDown record whether the mouse or
// the Space key began the press, so that only a matching release clicks.
struct ButtonState {
    WPARAM check = BST_UNCHECKED;
    bool pressed = false;
    bool captured = false;
    bool spaceDown = false;
    bool focused = false;
};

// The button types are numbers within the masked bits, not separate flags, so they must be
// compared for equality after masking.
DWORD TypeOf(HWND hwnd) {
    return kit::StyleOf(hwnd) & BS_TYPEMASK;
}

bool IsPush(DWORD type) {
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}
bool IsRadio(DWORD type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}
bool IsCheck(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

void Redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
}

// An automatic radio button unchecks the other automatic ones of its group.
void CheckInGroup(HWND hwnd) {
    HWND parent = GetParent(hwnd);
    if (parent == nullptr)
        return;
    // The list is taken before any message is sent, so handlers that run meanwhile can't disturb
    // the walk through the siblings.
    std::vector<HWND> siblings;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        siblings.push_back(c);
    size_t at = 0;
    while (at < siblings.size() && siblings[at] != hwnd)
        ++at;
    // The group starts at the nearest sibling, this button included, that has WS_GROUP, or else at
    // the first child.
    size_t first = at;
    while (first > 0 && !(kit::StyleOf(siblings[first]) & WS_GROUP))
        --first;
    // The group ends before the next WS_GROUP. With siblings A (group), B, C, D (group) and a
    // click on C, the loop visits A, B and C and stops at D.
    for (size_t i = first; i < siblings.size(); ++i) {
        if (i > first && (kit::StyleOf(siblings[i]) & WS_GROUP))
            break;
        char name[16] = {};
        GetClassName(siblings[i], name, sizeof name);
        if (siblings[i] != hwnd && kit::CompareNoCase(name, "BUTTON") == 0 &&
            (kit::StyleOf(siblings[i]) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            SendMessage(siblings[i], BM_SETCHECK, BST_UNCHECKED, 0);
    }
    SendMessage(hwnd, BM_SETCHECK, BST_CHECKED, 0);
}

// The automatic types change their check first, so a parent handling BN_CLICKED reads the new
// state. For the other types the check is left to the parent, which only gets the notification.
void Click(HWND hwnd) {
    ButtonState* s = kit::StateOf<ButtonState>(hwnd);
    switch (TypeOf(hwnd)) {
    case BS_AUTOCHECKBOX:
        SendMessage(hwnd, BM_SETCHECK, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
    case BS_AUTO3STATE:
        // Cycles unchecked, checked, indeterminate and back: 0, 1, 2, 0.
        SendMessage(hwnd, BM_SETCHECK, (s->check + 1) % 3, 0);
        break;
    case BS_AUTORADIOBUTTON:
        CheckInGroup(hwnd);
        break;
    default:
        break;
    }
    kit::NotifyParent(hwnd, BN_CLICKED);
}

void DrawPush(HWND hwnd, HDC hdc, const RECT& r, const ButtonState& s) {
    const bool enabled = IsWindowEnabled(hwnd);
    const bool isDefault = TypeOf(hwnd) == BS_DEFPUSHBUTTON;
    kit::Fill(hdc, r, s.pressed ? kit::kPressed : RGB(225, 225, 225));
    // Disabled wins over default and focus, so a disabled default button gets the thin light
    // border.
    kit::Frame(hdc, r,
               !enabled                 ? kit::kLightBorder
               : isDefault || s.focused ? kit::kAccent
                                        : kit::kBorder,
               isDefault && enabled ? 2 : 1);
    // The label moves one pixel right and down while pressed; the frame stays put.
    RECT text = r;
    if (s.pressed)
        kit::Offset(&text, 1, 1);
    kit::Text(hdc, kit::TextOf(hwnd), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
              enabled ? kit::kText : kit::kGrayText);
    if (s.focused) {
        RECT focus = r;
        kit::Inflate(&focus, -3, -3);
        DrawFocusRect(hdc, &focus);
    }
}

void DrawMark(HWND hwnd, HDC hdc, const RECT& box, DWORD type, WPARAM check) {
    const bool enabled = IsWindowEnabled(hwnd);
    const COLORREF ink = enabled ? kit::kText : kit::kGrayText;
    if (IsRadio(type)) {
        kit::Disc(hdc, box, kit::kField, enabled ? kit::kBorder : kit::kLightBorder);
        if (check) {
            RECT dot = box;
            kit::Inflate(&dot, -3, -3);
            kit::Disc(hdc, dot, ink, ink);
        }
        return;
    }
    kit::Fill(hdc, box, kit::kField);
    kit::Frame(hdc, box, enabled ? kit::kBorder : kit::kLightBorder);
    if (check == BST_CHECKED) {
        const int x = box.left, y = box.top;
        // The two strokes of the tick meet at (5, 9), with offsets that fit the 13 pixel box of
        // DrawCheckable.
        kit::Line(hdc, x + 3, y + 6, x + 5, y + 9, ink, 2);
        kit::Line(hdc, x + 5, y + 9, x + 10, y + 3, ink, 2);
    } else if (check == BST_INDETERMINATE) {
        RECT inner = box;
        kit::Inflate(&inner, -3, -3);
        kit::Fill(hdc, inner, kit::kGrayText);
    }
}

void DrawCheckable(HWND hwnd, HDC hdc, const RECT& r, const ButtonState& s) {
    kit::FillBackground(hwnd, hdc, WM_CTLCOLORBTN, r);
    const DWORD style = kit::StyleOf(hwnd);
    const int boxSize = 13;
    const bool leftText = (style & BS_LEFTTEXT) != 0;
    // Centres the box vertically: in a height of 23 it starts 5 pixels down.
    const int top = r.top + (r.bottom - r.top - boxSize) / 2;
    const RECT box = leftText ? RECT{r.right - boxSize, top, r.right, top + boxSize}
                              : RECT{r.left, top, r.left + boxSize, top + boxSize};
    DrawMark(hwnd, hdc, box, TypeOf(hwnd), s.check);
    RECT text = leftText ? RECT{r.left, r.top, box.left - 4, r.bottom}
                         : RECT{box.right + 4, r.top, r.right, r.bottom};
    const UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK | DT_VCENTER : DT_SINGLELINE | DT_VCENTER;
    const std::string label = kit::TextOf(hwnd);
    kit::Text(hdc, label, text, format, IsWindowEnabled(hwnd) ? kit::kText : kit::kGrayText);
    if (s.focused && !label.empty()) {
        RECT measured = text;
        // DT_CALCRECT only measures, so the focus rectangle can hug the label instead of the whole
        // text area.
        DrawText(hdc, label.c_str(), int(label.size()), &measured, format | DT_CALCRECT);
        const int height = measured.bottom - measured.top;
        // Leaves one pixel around the text. A label 16 high in a client height of 24 gives a top
        // of 3 and a bottom of 21.
        RECT focus{text.left - 1, r.top + (r.bottom - r.top - height) / 2 - 1, measured.right + 1, 0};
        focus.bottom = focus.top + height + 2;
        DrawFocusRect(hdc, &focus);
    }
}

void DrawGroup(HWND hwnd, HDC hdc, const RECT& r) {
    kit::FillBackground(hwnd, hdc, WM_CTLCOLORSTATIC, r);
    const int lineHeight = kit::FontHeight(kit::ControlFont(hwnd));
    // The top edge runs through the middle of the caption line: with a line height of 16 it lies 8
    // pixels down.
    RECT frame{r.left, r.top + lineHeight / 2, r.right, r.bottom};
    kit::Frame(hdc, frame, kit::kLightBorder);
    const std::string label = kit::TextOf(hwnd);
    if (label.empty())
        return;
    RECT text{r.left + 8, r.top, r.right - 8, r.top + lineHeight};
    RECT measured = text;
    DrawText(hdc, label.c_str(), int(label.size()), &measured, DT_SINGLELINE | DT_CALCRECT);
    // The background is painted over the frame where the caption goes, so this must follow the
    // frame and precede the text. The gap stops 6 pixels short of the right edge, which keeps the
    // corner visible for a long caption.
    RECT gap{text.left - 2, text.top, std::min(measured.right + 2, r.right - 6), text.bottom};
    kit::FillBackground(hwnd, hdc, WM_CTLCOLORSTATIC, gap);
    kit::Text(hdc, label, text, DT_SINGLELINE, IsWindowEnabled(hwnd) ? kit::kText : kit::kGrayText);
}

// The parent does the drawing while SendMessage waits, so the structure can live on the stack. The
// parent must not keep a pointer to it.
void DrawOwner(HWND hwnd, HDC hdc, const RECT& r, const ButtonState& s, UINT action) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = UINT(GetDlgCtrlID(hwnd));
    dis.itemAction = action;
    dis.itemState = (s.pressed ? ODS_SELECTED : 0) | (s.focused ? ODS_FOCUS : 0) |
                    (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
    dis.hwndItem = hwnd;
    dis.hDC = hdc;
    dis.rcItem = r;
    SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, LPARAM(&dis));
}

// Owner-drawn and group boxes are picked out before BS_PUSHLIKE is looked at, so that style makes
// only check boxes and radio buttons look like push buttons.
void Paint(HWND hwnd, HDC hdc, UINT action = ODA_DRAWENTIRE) {
    ButtonState* s = kit::StateOf<ButtonState>(hwnd);
    RECT r;
    GetClientRect(hwnd, &r);
    // The font is selected here because the drawing functions measure their labels with DrawText
    // on this device context. The old font is put back before the context is released.
    HGDIOBJ oldFont = SelectObject(hdc, kit::ControlFont(hwnd));
    const DWORD type = TypeOf(hwnd);
    if (type == BS_OWNERDRAW)
        DrawOwner(hwnd, hdc, r, *s, action);
    else if (type == BS_GROUPBOX)
        DrawGroup(hwnd, hdc, r);
    else if (IsPush(type) || (kit::StyleOf(hwnd) & BS_PUSHLIKE))
        DrawPush(hwnd, hdc, r, *s);
    else
        DrawCheckable(hwnd, hdc, r, *s);
    SelectObject(hdc, oldFont);
}

// The dialog manager uses these codes to tell which buttons can take or lose the default role and
// which are radio buttons.
LRESULT DialogCode(HWND hwnd) {
    const DWORD type = TypeOf(hwnd);
    if (type == BS_DEFPUSHBUTTON)
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW)
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    if (IsRadio(type))
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    if (type == BS_GROUPBOX)
        return DLGC_STATIC;
    return DLGC_BUTTON;
}

// Redraws only on a change, since every mouse move during a capture comes through here.
void Press(HWND hwnd, bool pressed) {
    ButtonState* s = kit::StateOf<ButtonState>(hwnd);
    if (s->pressed != pressed) {
        s->pressed = pressed;
        Redraw(hwnd);
    }
}

bool Inside(HWND hwnd, LPARAM lParam) {
    RECT r;
    GetClientRect(hwnd, &r);
    // Under capture the pointer can be left of or above the client area, so the coordinates must
    // be read as signed values.
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        kit::MakeState<ButtonState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    // There is no state before WM_NCCREATE or after WM_NCDESTROY; messages at those times get
    // default handling.
    ButtonState* s = kit::StateOf<ButtonState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        kit::DeleteState<ButtonState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
        return DialogCode(hwnd);
    case WM_SETFONT:
        kit::SetControlFont(hwnd, reinterpret_cast<HFONT>(wParam));
        if (lParam)
            Redraw(hwnd);
        return 0;
    case WM_GETFONT:
        return LRESULT(kit::ControlFont(hwnd));
    case WM_SETTEXT: {
        // The new text must be stored before the redraw is requested, because drawing reads it
        // back from the window.
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        Redraw(hwnd);
        return r;
    }
    case WM_ENABLE:
        Redraw(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        Paint(hwnd, hdc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    // The second press of a double click arrives as this message instead of WM_LBUTTONDOWN.
    // Treating it as a press lets quick clicks each count.
    case WM_LBUTTONDBLCLK:
        if (TypeOf(hwnd) == BS_GROUPBOX)
            return 0;
        SetFocus(hwnd);
        SetCapture(hwnd);
        s->captured = true;
        Press(hwnd, true);
        if (message == WM_LBUTTONDBLCLK && (IsRadio(TypeOf(hwnd)) || (kit::StyleOf(hwnd) & BS_NOTIFY)))
            kit::NotifyParent(hwnd, BN_DOUBLECLICKED);
        return 0;
    case WM_MOUSEMOVE:
        // Dragging out of the button releases it visually, and dragging back in presses it again.
        if (s->captured)
            Press(hwnd, Inside(hwnd, lParam));
        return 0;
    case WM_LBUTTONUP:
        if (s->captured) {
            const bool inside = Inside(hwnd, lParam);
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler
            // then finds nothing to cancel. Click comes last because the parent may destroy the
            // button in response, and the state is not touched afterwards.
            s->captured = false;
            ReleaseCapture();
            Press(hwnd, false);
            if (inside)
                Click(hwnd);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // The capture was taken away before the release, so the press is cancelled without a
        // click.
        if (s->captured) {
            s->captured = false;
            Press(hwnd, false);
        }
        return 0;
    case WM_KEYDOWN:
        // Bit 30 is set when the key was already down, so auto-repeat doesn't start a new press.
        if (wParam == VK_SPACE && !(lParam & (1 << 30))) {
            s->spaceDown = true;
            Press(hwnd, true);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_KEYUP:
        // A release counts only if the press also came here; Space pressed in another control and
        // released here does nothing.
        if (wParam == VK_SPACE && s->spaceDown) {
            s->spaceDown = false;
            Press(hwnd, false);
            Click(hwnd);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETFOCUS:
        s->focused = true;
        kit::FocusTaken(hwnd);
        if (kit::StyleOf(hwnd) & BS_NOTIFY)
            kit::NotifyParent(hwnd, BN_SETFOCUS);
        if (TypeOf(hwnd) == BS_OWNERDRAW) {
            Redraw(hwnd);
            return 0;
        }
        Redraw(hwnd);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        // Losing the focus cancels a press by Space. A press by mouse stays, since the capture
        // still governs it.
        s->spaceDown = false;
        if (!s->captured)
            s->pressed = false;
        if (kit::StyleOf(hwnd) & BS_NOTIFY)
            kit::NotifyParent(hwnd, BN_KILLFOCUS);
        Redraw(hwnd);
        return 0;
    case BM_GETCHECK:
        return LRESULT(s->check);
    case BM_SETCHECK: {
        const DWORD type = TypeOf(hwnd);
        WPARAM check = wParam;
        // Types with two states turn an indeterminate value into checked: 2 becomes 1.
        if (!(type == BS_3STATE || type == BS_AUTO3STATE) && check > BST_CHECKED)
            check = BST_CHECKED;
        // Push buttons, group boxes and owner-drawn buttons ignore the message and keep their
        // check at zero.
        if ((IsCheck(type) || IsRadio(type)) && s->check != check) {
            s->check = check;
            Redraw(hwnd);
        }
        return 0;
    }
    case BM_GETSTATE:
        // The check value uses the low two bits and the flags lie above: checked, pushed and
        // focused gives 1 + 4 + 8 = 13.
        return LRESULT(s->check) | (s->pressed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
        Press(hwnd, wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        // Only the low 16 bits, the button's own styles, are replaced; window styles such as
        // WS_VISIBLE and WS_GROUP survive.
        const DWORD style = (kit::StyleOf(hwnd) & ~0xFFFFu) | DWORD(wParam & 0xFFFF);
        SetWindowLong(hwnd, GWL_STYLE, LONG(style));
        if (lParam)
            Redraw(hwnd);
        return 0;
    }
    case BM_CLICK:
        // Clicks directly, without a pressed look or a change of focus.
        if (IsWindowEnabled(hwnd) && TypeOf(hwnd) != BS_GROUPBOX)
            Click(hwnd);
        return 0;
    case WM_NCHITTEST:
        // A group box lets the mouse through, so controls inside its frame that lie beneath it
        // still get their clicks.
        return TypeOf(hwnd) == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kit {
void RegisterButton() {
    RegisterControlClass("BUTTON", ButtonProc);
}
} // namespace kit

} // namespace plat
