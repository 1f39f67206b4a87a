// STATIC: labels, rectangles, frames, etched lines and icons. A label is
// transparent to the mouse unless SS_NOTIFY asks for clicks.
#include "ControlKit.h"

namespace plat {

namespace {

struct StaticState {
    uintptr_t image = 0; // STM_SETICON / STM_SETIMAGE
};

void DrawLabel(HWND hwnd, HDC hdc, const RECT& r, DWORD style) {
    const DWORD type = style & SS_TYPEMASK;
    UINT format = type == SS_CENTER  ? DT_CENTER | DT_WORDBREAK
                  : type == SS_RIGHT ? DT_RIGHT | DT_WORDBREAK
                  : type == SS_LEFT  ? DT_LEFT | DT_WORDBREAK
                                     : DT_LEFT | DT_SINGLELINE;
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    if (style & SS_CENTERIMAGE)
        format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    kit::Text(hdc, kit::TextOf(hwnd), r, format | DT_EXPANDTABS,
              IsWindowEnabled(hwnd) ? kit::kText : kit::kGrayText);
}

void DrawIconPlaceholder(HDC hdc, const RECT& r) {
    // No icon images here: a plain mark keeps the layout visible.
    RECT box = r;
    kit::Inflate(&box, -2, -2);
    kit::Disc(hdc, box, kit::kAccent, kit::kAccent);
}

void Paint(HWND hwnd, HDC hdc) {
    RECT r;
    GetClientRect(hwnd, &r);
    const DWORD style = kit::StyleOf(hwnd);
    const DWORD type = style & SS_TYPEMASK;
    HGDIOBJ oldFont = SelectObject(hdc, kit::ControlFont(hwnd));
    switch (type) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
        kit::Fill(hdc, r,
                  type == SS_BLACKRECT  ? kit::kText
                  : type == SS_GRAYRECT ? kit::kBorder
                                        : kit::kField);
        break;
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
    case SS_ETCHEDFRAME:
        kit::FillBackground(hwnd, hdc, WM_CTLCOLORSTATIC, r);
        kit::Frame(hdc, r,
                   type == SS_BLACKFRAME   ? kit::kText
                   : type == SS_WHITEFRAME ? kit::kField
                                           : kit::kLightBorder);
        break;
    case SS_ETCHEDHORZ:
        kit::FillBackground(hwnd, hdc, WM_CTLCOLORSTATIC, r);
        kit::Fill(hdc, {r.left, r.top, r.right, r.top + 1}, kit::kLightBorder);
        break;
    case SS_ETCHEDVERT:
        kit::FillBackground(hwnd, hdc, WM_CTLCOLORSTATIC, r);
        kit::Fill(hdc, {r.left, r.top, r.left + 1, r.bottom}, kit::kLightBorder);
        break;
    case SS_ICON:
    case SS_BITMAP:
        kit::FillBackground(hwnd, hdc, WM_CTLCOLORSTATIC, r);
        if (kit::StateOf<StaticState>(hwnd)->image || !kit::TextOf(hwnd).empty())
            DrawIconPlaceholder(hdc, r);
        break;
    case SS_OWNERDRAW: {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = UINT(GetDlgCtrlID(hwnd));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED;
        dis.hwndItem = hwnd;
        dis.hDC = hdc;
        dis.rcItem = r;
        SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, LPARAM(&dis));
        break;
    }
    default:
        kit::FillBackground(hwnd, hdc, WM_CTLCOLORSTATIC, r);
        DrawLabel(hwnd, hdc, r, style);
        break;
    }
    if (style & SS_SUNKEN)
        kit::Frame(hdc, r, kit::kBorder);
    SelectObject(hdc, oldFont);
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        kit::MakeState<StaticState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    StaticState* s = kit::StateOf<StaticState>(hwnd);
    if (s == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY:
        kit::DeleteState<StaticState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCHITTEST:
        return (kit::StyleOf(hwnd) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_SETFONT:
        kit::SetControlFont(hwnd, reinterpret_cast<HFONT>(wParam));
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return LRESULT(kit::ControlFont(hwnd));
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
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
    case WM_LBUTTONDBLCLK:
        if (kit::StyleOf(hwnd) & SS_NOTIFY)
            kit::NotifyParent(hwnd, message == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
        return 0;
    case STM_SETICON:
    case STM_SETIMAGE: {
        const uintptr_t old = s->image;
        s->image = message == STM_SETICON ? uintptr_t(wParam) : uintptr_t(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE:
        return LRESULT(s->image);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kit {
void RegisterStatic() {
    RegisterControlClass("STATIC", StaticProc);
}
} // namespace kit

} // namespace plat
