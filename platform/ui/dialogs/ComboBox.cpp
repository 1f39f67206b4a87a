// COMBOBOX: a selection field (an EDIT for CBS_SIMPLE and CBS_DROPDOWN,
// drawn by the combo for CBS_DROPDOWNLIST) over a list. The list of a
// drop-down combo is a popup that the combo drives while it holds the
// mouse; the list of a simple combo is a child below the field.
#include "ControlKit.h"

#include <platform/base/Text.h>
#include <platform/ui/Metrics.h>

#include <algorithm>

namespace plat {

namespace {

constexpr int kListId = 1000;
constexpr int kArrowWidth = 17;

// Everything one combo remembers between messages, made at WM_NCCREATE and freed at WM_NCDESTROY.
// The list window holds the items and the current selection. This struct adds what the field last
// showed, so that the two can be compared and the parent told only of a real change.
struct ComboState {
    HWND edit = nullptr;
    HWND list = nullptr;
    int listHeight = 100;
    bool dropped = false;
    bool focused = false;
    // Index of the item the field was last set from, -1 for none. While the popup is open the
    // list's own selection may run ahead of it, following the mouse or the arrow keys, and CloseUp
    // compares the two to decide whether the choice changed.
    int lastSelection = -1;
    bool filling = false; // the combo itself sets the edit's text
    // Scroll styles taken from the combo's own style at WM_NCCREATE and handed to the list in
    // Create.
    DWORD listScroll = WS_VSCROLL;
};

// The low two style bits hold the kind as a number, not as separate flags: simple is 1, drop-down
// 2 and drop-down list 3. They must be compared as a whole, since 3 contains the bits of both
// others.
DWORD Kind(HWND hwnd) {
    return kit::StyleOf(hwnd) & 3;
}
bool Simple(HWND hwnd) {
    return Kind(hwnd) == CBS_SIMPLE;
}
bool DropList(HWND hwnd) {
    return Kind(hwnd) == CBS_DROPDOWNLIST;
}

// The field follows the font: 4 pixels above and below the text, so a font 13 pixels high gives a
// field of 21. Layout, Paint, Create and DroppedRect take the height from here and so agree on
// where the field ends.
int FieldHeight(HWND hwnd) {
    return kit::FontHeight(kit::ControlFont(hwnd)) + 8;
}

void Notify(HWND hwnd, WORD code) {
    kit::NotifyParent(hwnd, code);
}

// Returns the text of one list item, or an empty string when the list answers with an error, as it
// does for index -1. Callers may therefore pass the result of LB_GETCURSEL unchecked.
std::string ItemText(const ComboState& s, LRESULT index) {
    const LRESULT length = SendMessage(s.list, LB_GETTEXTLEN, WPARAM(index), 0);
    if (length < 0)
        return {};
    // LB_GETTEXTLEN does not count the closing zero but LB_GETTEXT writes it, hence one byte more
    // here and the cut back afterwards.
    std::string text(size_t(length) + 1, '\0');
    SendMessage(s.list, LB_GETTEXT, WPARAM(index), LPARAM(text.data()));
    text.resize(size_t(length));
    return text;
}

// The field shows the selected item.
void ShowSelection(HWND hwnd, ComboState& s) {
    const LRESULT sel = SendMessage(s.list, LB_GETCURSEL, 0, 0);
    s.lastSelection = int(sel);
    if (s.edit) {
        const std::string text = sel >= 0 ? ItemText(s, sel) : std::string();
        // Setting the text makes the edit send EN_UPDATE and EN_CHANGE during the call. The flag
        // lets WM_COMMAND drop them, so the parent does not take a list choice for typing.
        s.filling = true;
        SetWindowText(s.edit, text.c_str());
        s.filling = false;
        SendMessage(s.edit, EM_SETSEL, 0, -1);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

void Layout(HWND hwnd, ComboState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    const int field = FieldHeight(hwnd);
    // The edit sits 3 pixels inside the frame. In a drop-down combo 200 wide it gets 200 - 22 =
    // 178 pixels and ends at 181, just short of the arrow box that Paint starts at 183. A simple
    // combo has no arrow and keeps 3 pixels on either side.
    if (s.edit)
        MoveWindow(s.edit, 3, 3, (r.right - r.left) - (Simple(hwnd) ? 6 : kArrowWidth + 5), field - 6, FALSE);
    if (Simple(hwnd) && s.list)
        MoveWindow(s.list, 0, field, r.right - r.left, std::max(0, int(r.bottom - r.top) - field), FALSE);
}

// Screen rectangle of the popup: as wide as the combo, directly below it, and at least one field
// high even when the combo was created with no room for a list.
RECT DroppedRect(HWND hwnd, const ComboState& s) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return {r.left, r.bottom, r.right, r.bottom + std::max(s.listHeight, FieldHeight(hwnd))};
}

// Hides the popup and reports how it ended. With accept, a list selection that differs from
// lastSelection becomes the field's. If the field showed item 2 and the list is at 5, the parent
// gets CBN_SELCHANGE, CBN_SELENDOK and CBN_CLOSEUP in that order; if both are 2, CBN_SELCHANGE is
// left out. Cancelling does not touch the list's selection, so Escape and a press outside put it
// back before calling.
void CloseUp(HWND hwnd, ComboState& s, bool accept) {
    if (!s.dropped)
        return;
    // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED back
    // to this window. With the flag still set, that handler would close the list too and send a
    // second CBN_CLOSEUP.
    s.dropped = false;
    ShowWindow(s.list, SW_HIDE);
    if (GetCapture() == hwnd)
        ReleaseCapture();
    const LRESULT sel = SendMessage(s.list, LB_GETCURSEL, 0, 0);
    if (accept && sel != s.lastSelection) {
        ShowSelection(hwnd, s);
        Notify(hwnd, CBN_SELCHANGE);
    }
    Notify(hwnd, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
    Notify(hwnd, CBN_CLOSEUP);
    InvalidateRect(hwnd, nullptr, FALSE);
}

void DropDown(HWND hwnd, ComboState& s) {
    if (s.dropped || Simple(hwnd))
        return;
    // The parent hears of the drop before the list is shown, so it can still fill the list in its
    // handler.
    Notify(hwnd, CBN_DROPDOWN);
    const RECT r = DroppedRect(hwnd, s);
    // SWP_NOACTIVATE leaves activation and focus where they are. Losing the focus would bring
    // WM_KILLFOCUS, which closes the list again.
    SetWindowPos(s.list, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    s.dropped = true;
    SetCapture(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Moves the selection by delta and keeps it within the list. While the list is dropped only its
// highlight moves, and the field waits for CloseUp; while it is closed the field follows at once
// and the parent gets CBN_SELCHANGE.
void Step(HWND hwnd, ComboState& s, int delta) {
    const LRESULT count = SendMessage(s.list, LB_GETCOUNT, 0, 0);
    if (count <= 0)
        return;
    LRESULT sel = SendMessage(s.list, LB_GETCURSEL, 0, 0);
    // With 5 items and item 3 selected, End passes +5 and 8 is cut to 4; Home passes -5 and -2 is
    // raised to 0. With nothing selected the step lands on item 0.
    sel = std::clamp<LRESULT>(sel < 0 ? 0 : sel + delta, 0, count - 1);
    SendMessage(s.list, LB_SETCURSEL, WPARAM(sel), 0);
    if (!s.dropped && sel != s.lastSelection) {
        ShowSelection(hwnd, s);
        Notify(hwnd, CBN_SELCHANGE);
    }
}

// Draws the field alone: the frame, then the arrow box for the two drop-down kinds, then the text
// for a drop-down list. In the other kinds the edit child draws the text, and the list is a window
// that draws itself.
void Paint(HWND hwnd, HDC hdc, const ComboState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    const int field = FieldHeight(hwnd);
    RECT box{0, 0, r.right, std::min<int>(field, r.bottom)};
    kit::FillBackground(hwnd, hdc, WM_CTLCOLOREDIT, box);
    const bool enabled = IsWindowEnabled(hwnd);
    kit::Frame(hdc, box,
               enabled ? (s.focused || s.dropped ? kit::kAccent : kit::kBorder) : kit::kLightBorder);
    if (Simple(hwnd))
        return;
    RECT arrow{box.right - kArrowWidth, box.top + 1, box.right - 1, box.bottom - 1};
    kit::Fill(hdc, arrow, s.dropped ? kit::kPressed : kit::kFace);
    kit::DrawArrowGlyph(hdc, arrow, kit::ArrowDirection::Down, enabled);
    if (!DropList(hwnd))
        return;
    const LRESULT sel = SendMessage(s.list, LB_GETCURSEL, 0, 0);
    RECT text{box.left + 3, box.top + 3, arrow.left - 2, box.bottom - 3};
    HGDIOBJ oldFont = SelectObject(hdc, kit::ControlFont(hwnd));
    const bool highlight = s.focused && !s.dropped;
    if (highlight)
        kit::Fill(hdc, text, kit::kAccent);
    RECT inner = text;
    inner.left += 2;
    kit::Text(hdc, sel >= 0 ? ItemText(s, sel) : std::string(), inner,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
              !enabled    ? kit::kGrayText
              : highlight ? kit::kAccentText
                          : kit::kText);
    SelectObject(hdc, oldFont);
}

// Builds the child windows at WM_CREATE. A missing list makes WM_CREATE return -1, which makes the
// creation of the combo fail.
void Create(HWND hwnd, ComboState& s, const CREATESTRUCT* cs) {
    const DWORD style = kit::StyleOf(hwnd);
    DWORD listStyle = s.listScroll | WS_BORDER | LBS_NOINTEGRALHEIGHT;
    if (style & CBS_SORT)
        listStyle |= LBS_SORT;
    if (style & CBS_HASSTRINGS)
        listStyle |= LBS_HASSTRINGS;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtr(hwnd, GWLP_HINSTANCE));
    // The height a caller gives a combo includes its list. With 121 asked for and a field of 21,
    // the list gets 100. This must be read before the combo is shrunk to its field below.
    s.listHeight = std::max(0, cs->cy - FieldHeight(hwnd));
    // Only the simple combo's list has LBS_NOTIFY: it takes the mouse itself, and its
    // LBN_SELCHANGE arrives in WM_COMMAND. The popup is worked by the combo, which sends the
    // parent's notifications itself.
    if (Simple(hwnd)) {
        s.list = CreateWindowEx(0, "ComboLBox", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | listStyle, 0, 0, 0,
                                0, hwnd, reinterpret_cast<HMENU>(uintptr_t(kListId)), instance, nullptr);
    } else {
        s.list = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "ComboLBox", "", WS_POPUP | listStyle, 0,
                                0, 0, 0, GetAncestor(hwnd, GA_ROOT), nullptr, instance, nullptr);
        // The field is all a drop-down combo shows of itself.
        SetWindowPos(hwnd, nullptr, 0, 0, cs->cx, FieldHeight(hwnd),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!DropList(hwnd)) {
        DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        if (style & CBS_UPPERCASE)
            editStyle |= ES_UPPERCASE;
        if (style & CBS_LOWERCASE)
            editStyle |= ES_LOWERCASE;
        s.edit = CreateWindowEx(0, "EDIT", cs->lpszName && !IS_INTRESOURCE(cs->lpszName) ? cs->lpszName : "",
                                editStyle, 0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(uintptr_t(kComboEditId)),
                                instance, nullptr);
    }
    Layout(hwnd, s);
}

bool InsideList(const ComboState& s, POINT screen) {
    RECT r;
    GetWindowRect(s.list, &r);
    return screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom;
}

// While dropped the combo holds the mouse and hands it to the list.
void DroppedMouse(HWND hwnd, ComboState& s, UINT message, WPARAM wParam, LPARAM lParam) {
    // The coordinates are signed and relative to the combo. With the mouse captured they lie
    // outside it whenever the pointer is over the list, so they go through screen coordinates
    // before they are tested.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(hwnd, &pt);
    if (InsideList(s, pt)) {
        POINT local = pt;
        ScreenToClient(s.list, &local);
        const LPARAM at = MAKELPARAM(local.x, local.y);
        // The release picks the item, and the list gets a press and a release together. This lets
        // the user press on the field, drag into the list and let go there.
        if (message == WM_LBUTTONUP) {
            SendMessage(s.list, WM_LBUTTONDOWN, wParam, at);
            SendMessage(s.list, WM_LBUTTONUP, wParam, at);
            CloseUp(hwnd, s, true);
        } else if (message == WM_MOUSEMOVE) {
            RECT item;
            const LRESULT top = SendMessage(s.list, LB_GETTOPINDEX, 0, 0);
            const LRESULT height = SendMessage(s.list, LB_GETITEMHEIGHT, 0, 0);
            // Row under the pointer: with item 3 at the top, rows 16 high and y at 40, this is 3 +
            // 40 / 16 = 5. The count check below drops the empty space after the last item, so the
            // highlight stays where it was.
            const LRESULT index = top + (height > 0 ? local.y / height : 0);
            if (index < SendMessage(s.list, LB_GETCOUNT, 0, 0) &&
                SendMessage(s.list, LB_GETITEMRECT, WPARAM(index), LPARAM(&item)) > 0)
                SendMessage(s.list, LB_SETCURSEL, WPARAM(index), 0);
        }
        return;
    }
    // Outside the list only a press closes it. The release of the click that opened the list also
    // falls on the field and must be ignored, or the list would vanish at once.
    if (message == WM_LBUTTONDOWN) {
        RECT self;
        GetWindowRect(hwnd, &self);
        const bool onField = pt.x >= self.left && pt.x < self.right && pt.y >= self.top && pt.y < self.bottom;
        SendMessage(s.list, LB_SETCURSEL, WPARAM(s.lastSelection), 0);
        CloseUp(hwnd, s, false);
        (void)onField;
    }
}

// Answers the CB_ messages. Those in the table mean the same to a list and pass with their
// parameters and result unchanged, errors included, since CB_ERR and LB_ERR are both -1. The
// switch handles those that also concern the field, the edit or the popup.
LRESULT Forward(HWND hwnd, ComboState& s, UINT message, WPARAM wParam, LPARAM lParam) {
    static const struct {
        UINT cb;
        UINT lb;
    } kMap[] = {
        {CB_ADDSTRING, LB_ADDSTRING},     {CB_DELETESTRING, LB_DELETESTRING},
        {CB_GETCOUNT, LB_GETCOUNT},       {CB_GETLBTEXT, LB_GETTEXT},
        {CB_GETLBTEXTLEN, LB_GETTEXTLEN}, {CB_INSERTSTRING, LB_INSERTSTRING},
        {CB_FINDSTRING, LB_FINDSTRING},   {CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT},
        {CB_GETITEMDATA, LB_GETITEMDATA}, {CB_SETITEMDATA, LB_SETITEMDATA},
        {CB_GETCURSEL, LB_GETCURSEL},
    };
    for (const auto& m : kMap)
        if (m.cb == message) {
            const LRESULT r = SendMessage(s.list, m.lb, wParam, lParam);
            // A deletion can remove the selected item or shift its index. The field is refreshed
            // when the list's selection no longer equals lastSelection.
            if (message == CB_DELETESTRING && SendMessage(s.list, LB_GETCURSEL, 0, 0) != s.lastSelection)
                ShowSelection(hwnd, s);
            return r;
        }
    switch (message) {
    case CB_RESETCONTENT:
        SendMessage(s.list, LB_RESETCONTENT, 0, 0);
        ShowSelection(hwnd, s);
        return CB_OKAY;
    // The field is refreshed even when the list returns an error, because index -1 is the way to
    // clear the selection and must empty the field. No CBN_SELCHANGE is sent, as the parent asked
    // for this itself.
    case CB_SETCURSEL: {
        const LRESULT r = SendMessage(s.list, LB_SETCURSEL, wParam, 0);
        ShowSelection(hwnd, s);
        return r;
    }
    case CB_SELECTSTRING: {
        const LRESULT r = SendMessage(s.list, LB_SELECTSTRING, wParam, lParam);
        if (r >= 0)
            ShowSelection(hwnd, s);
        return r;
    }
    case CB_SHOWDROPDOWN:
        if (wParam)
            DropDown(hwnd, s);
        else
            CloseUp(hwnd, s, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return s.dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT:
        if (lParam)
            *reinterpret_cast<RECT*>(lParam) = DroppedRect(hwnd, s);
        return TRUE;
    case CB_LIMITTEXT:
        if (!s.edit)
            return FALSE;
        SendMessage(s.edit, EM_LIMITTEXT, wParam, 0);
        return TRUE;
    case CB_GETEDITSEL:
        return s.edit ? SendMessage(s.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
        if (!s.edit)
            return CB_ERR;
        // Both positions come packed as 16-bit halves. The signed cast turns 0xFFFF into -1, so
        // the halves 0 and 0xFFFF reach EM_SETSEL as 0 and -1, which selects the whole text.
        SendMessage(s.edit, EM_SETSEL, WPARAM(int16_t(LOWORD(uintptr_t(lParam)))),
                    LPARAM(int16_t(HIWORD(uintptr_t(lParam)))));
        return TRUE;
    case CB_SETITEMHEIGHT:
        // Item -1 stands for the field, whose height comes from the font, so that request is
        // accepted without effect.
        return intptr_t(wParam) == -1 ? 0 : SendMessage(s.list, LB_SETITEMHEIGHT, 0, lParam);
    case CB_GETITEMHEIGHT:
        return intptr_t(wParam) == -1 ? FieldHeight(hwnd) : SendMessage(s.list, LB_GETITEMHEIGHT, 0, 0);
    default:
        return CB_ERR;
    }
}

LRESULT ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        kit::MakeState<ComboState>(hwnd);
        // The scroll bars asked for belong to the list, not to the field.
        const DWORD style = kit::StyleOf(hwnd);
        kit::StateOf<ComboState>(hwnd)->listScroll = style & (WS_VSCROLL | WS_HSCROLL);
        // Taken off before the default handling of WM_NCCREATE, or the field window would get
        // scroll bars of its own.
        SetWindowLong(hwnd, GWL_STYLE, LONG(style & ~(WS_VSCROLL | WS_HSCROLL)));
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    ComboState* s = kit::StateOf<ComboState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    // The CB_ messages lie in one run of numbers. Once WM_DESTROY has cleared the list handle they
    // answer CB_ERR instead of reaching a dead window.
    if (message >= CB_GETEDITSEL && message <= CB_FINDSTRINGEXACT)
        return s->list ? Forward(hwnd, *s, message, wParam, lParam) : CB_ERR;
    switch (message) {
    case WM_CREATE:
        Create(hwnd, *s, reinterpret_cast<const CREATESTRUCT*>(lParam));
        return s->list ? 0 : -1;
    case WM_DESTROY:
        // The popup is owned by the top-level window, not by the combo, so it would outlive the
        // combo if it were not destroyed here. A simple combo's list is a child and goes with its
        // parent.
        if (s->list && !Simple(hwnd))
            DestroyWindow(s->list);
        s->list = nullptr;
        return 0;
    case WM_NCDESTROY:
        kit::DeleteState<ComboState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        // Enter and Escape are claimed only while the list is open. Otherwise the dialog keeps
        // them for its default and cancel buttons.
        if (s->dropped && msg && msg->message == WM_KEYDOWN &&
            (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETFONT:
        kit::SetControlFont(hwnd, reinterpret_cast<HFONT>(wParam));
        if (s->edit)
            SendMessage(s->edit, WM_SETFONT, wParam, lParam);
        if (s->list)
            SendMessage(s->list, WM_SETFONT, wParam, lParam);
        Layout(hwnd, *s);
        return 0;
    case WM_GETFONT:
        return LRESULT(kit::ControlFont(hwnd));
    case WM_SIZE:
        Layout(hwnd, *s);
        return 0;
    case WM_SETTEXT:
        if (s->edit)
            return SendMessage(s->edit, WM_SETTEXT, wParam, lParam);
        {
            // A drop-down list has no free text, so setting its text selects the item that equals
            // it. Without such an item nothing changes and the caller gets CB_ERR.
            const LRESULT found = SendMessage(s->list, LB_FINDSTRINGEXACT, WPARAM(-1), lParam);
            if (found < 0)
                return CB_ERR;
            SendMessage(s->list, LB_SETCURSEL, WPARAM(found), 0);
            ShowSelection(hwnd, *s);
            return TRUE;
        }
    case WM_GETTEXT:
        if (s->edit)
            return SendMessage(s->edit, message, wParam, lParam);
        if (wParam == 0 || lParam == 0)
            return 0;
        return LRESULT(CopyTruncated(reinterpret_cast<char*>(lParam), size_t(wParam),
                                     ItemText(*s, SendMessage(s->list, LB_GETCURSEL, 0, 0)).c_str()));
    case WM_GETTEXTLENGTH:
        if (s->edit)
            return SendMessage(s->edit, message, wParam, lParam);
        return LRESULT(ItemText(*s, SendMessage(s->list, LB_GETCURSEL, 0, 0)).size());
    case WM_ENABLE:
        if (s->edit)
            EnableWindow(s->edit, wParam ? TRUE : FALSE);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        Paint(hwnd, hdc, *s);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETFOCUS:
        // The edit takes the focus and answers with EN_SETFOCUS, and the WM_COMMAND branch then
        // sends CBN_SETFOCUS. Returning here keeps the parent from being told twice.
        if (s->edit) {
            SetFocus(s->edit);
            return 0;
        }
        s->focused = true;
        kit::FocusTaken(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        CloseUp(hwnd, *s, false);
        s->focused = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_COMMAND:
        if (HWND(lParam) == s->edit && s->edit) {
            if (s->filling)
                return 0;
            if (HIWORD(wParam) == EN_CHANGE)
                Notify(hwnd, CBN_EDITCHANGE);
            else if (HIWORD(wParam) == EN_UPDATE)
                Notify(hwnd, CBN_EDITUPDATE);
            else if (HIWORD(wParam) == EN_SETFOCUS) {
                s->focused = true;
                kit::FocusTaken(hwnd);
                Notify(hwnd, CBN_SETFOCUS);
            } else if (HIWORD(wParam) == EN_KILLFOCUS) {
                s->focused = false;
                Notify(hwnd, CBN_KILLFOCUS);
            }
        } else if (HWND(lParam) == s->list && HIWORD(wParam) == LBN_SELCHANGE) {
            ShowSelection(hwnd, *s);
            Notify(hwnd, CBN_SELCHANGE);
        } else if (HWND(lParam) == s->list && HIWORD(wParam) == LBN_DBLCLK) {
            Notify(hwnd, CBN_DBLCLK);
        }
        return 0;
    case WM_KEYDOWN:
        // F4, or an arrow with Alt held (GetKeyState is negative while a key is down), opens the
        // list, or closes it and takes the choice.
        if (wParam == VK_F4 || ((wParam == VK_DOWN || wParam == VK_UP) && GetKeyState(VK_MENU) < 0)) {
            if (s->dropped)
                CloseUp(hwnd, *s, true);
            else
                DropDown(hwnd, *s);
        } else if (s->dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
            // The arrow keys and the mouse have moved the list's selection, so Escape puts it back
            // to what the field shows before the list is cancelled.
            if (wParam == VK_ESCAPE)
                SendMessage(s->list, LB_SETCURSEL, WPARAM(s->lastSelection), 0);
            CloseUp(hwnd, *s, wParam == VK_RETURN);
        } else if (wParam == VK_DOWN || wParam == VK_UP || wParam == VK_HOME || wParam == VK_END) {
            const LRESULT count = SendMessage(s->list, LB_GETCOUNT, 0, 0);
            Step(hwnd, *s,
                 wParam == VK_DOWN   ? 1
                 : wParam == VK_UP   ? -1
                 : wParam == VK_HOME ? -int(count)
                                     : int(count));
        }
        return 0;
    case WM_CHAR:
        if (DropList(hwnd) && wParam >= 0x20 && wParam < 0x7F) {
            const char prefix[2] = {char(wParam), 0};
            // LB_FINDSTRING starts after the given item and wraps round, so pressing the same
            // letter again walks through the items that begin with it. With nothing selected, -1
            // starts at the top.
            const LRESULT found =
                SendMessage(s->list, LB_FINDSTRING, WPARAM(s->lastSelection), LPARAM(prefix));
            if (found >= 0 && found != s->lastSelection) {
                SendMessage(s->list, LB_SETCURSEL, WPARAM(found), 0);
                ShowSelection(hwnd, *s);
                Notify(hwnd, CBN_SELCHANGE);
            }
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (s->dropped) {
            DroppedMouse(hwnd, *s, message, wParam, lParam);
            return 0;
        }
        if (!Simple(hwnd)) {
            if (!s->edit)
                SetFocus(hwnd);
            DropDown(hwnd, *s);
        }
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        if (s->dropped)
            DroppedMouse(hwnd, *s, message, wParam, lParam);
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse while the list was open. The list cannot follow the
        // pointer without it, so it closes and CBN_CLOSEUP is sent. CloseUp does not come through
        // here, having cleared dropped first.
        if (s->dropped && HWND(lParam) != hwnd) {
            s->dropped = false;
            ShowWindow(s->list, SW_HIDE);
            Notify(hwnd, CBN_CLOSEUP);
        }
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kit {
void RegisterComboBox() {
    RegisterControlClass("COMBOBOX", ComboProc);
}
} // namespace kit

} // namespace plat
