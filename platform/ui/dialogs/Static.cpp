// STATIC: labels, rectangles, frames, etched lines and icons. A label is
// transparent to the mouse unless SS_NOTIFY asks for clicks.
#include "ControlKit.h"

#include <cstdlib>

namespace plat {

namespace {

// The handle is an HICON or an HBITMAP according to the control's style, and 0 means no image.
// Nothing here destroys it: SetImage hands the previous one back to its caller.
struct StaticState {
    uintptr_t image = 0; // STM_SETICON / STM_SETIMAGE
};

bool ShowsImage(DWORD style) {
    // The type is a number in the low bits, not a set of flags, so it is masked out and compared
    // whole.
    const DWORD type = style & SS_TYPEMASK;
    return type == SS_ICON || type == SS_BITMAP;
}

// The pixel size of an icon (its colour bitmap, or half its double-height
// mask) or of a bitmap; 0 x 0 for a handle that is neither.
SIZE ImageSize(DWORD style, uintptr_t image) {
    SIZE size{0, 0};
    BITMAP bm{};
    if ((style & SS_TYPEMASK) == SS_BITMAP) {
        // GetObject answers 0 for a handle that is not a bitmap, which leaves the size at 0 x 0;
        // FitToImage and DrawImage take that as nothing to do.
        if (image && GetObject(reinterpret_cast<HBITMAP>(image), sizeof bm, &bm))
            size = {bm.bmWidth, bm.bmHeight};
        return size;
    }
    return image ? kit::IconSize(reinterpret_cast<HICON>(image)) : size;
}

// An image control takes the size of its image, unless it centres the image
// or keeps its own size.
void FitToImage(HWND hwnd, const StaticState& s) {
    const DWORD style = kit::StyleOf(hwnd);
    if (style & (SS_CENTERIMAGE | SS_REALSIZEIMAGE))
        return;
    const SIZE size = ImageSize(style, s.image);
    if (size.cx <= 0 || size.cy <= 0)
        return;
    RECT window, client;
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    // The client rectangle starts at 0, 0, so its right and bottom are its size, and the
    // difference is what the borders take. A 40 x 40 window with a 36 x 36 client and a 32 x 32
    // image becomes 36 x 36, leaving a client of exactly 32 x 32.
    const int frameX = (window.right - window.left) - client.right;
    const int frameY = (window.bottom - window.top) - client.bottom;
    SetWindowPos(hwnd, nullptr, 0, 0, size.cx + frameX, size.cy + frameY,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// An icon control's text names the icon in its module's resources: "#N" is
// resource N, anything else a resource name.
HICON IconOfText(HWND hwnd, const std::string& text) {
    // A null answer covers empty text, a bad number and a failed load alike; callers then keep the
    // image they have.
    if (text.empty())
        return nullptr;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtr(hwnd, GWLP_HINSTANCE));
    if (text[0] == '#' && text.size() > 1) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(text.c_str() + 1, &end, 10);
        // The number must reach the end of the text and fit the 16 bits of a resource id: "#12"
        // loads 12, while "#12a", "#0" and "#70000" give null. A lone "#" does not come here and
        // is looked up as a name.
        if (*end != '\0' || id == 0 || id > 0xFFFF)
            return nullptr;
        return LoadIcon(instance, MAKEINTRESOURCE(id));
    }
    return LoadIcon(instance, text.c_str());
}

// Takes a new image: resized to it, repainted; answers the one it replaces.
uintptr_t SetImage(HWND hwnd, StaticState& s, uintptr_t image) {
    const uintptr_t old = s.image;
    // Stored before FitToImage, which measures the image found in the state. An image of 0 clears
    // the control and leaves its size alone.
    s.image = image;
    FitToImage(hwnd, s);
    // Needed even though FitToImage may resize, since an image of the same size, or a control that
    // keeps its size, would otherwise go on showing the old one.
    InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

void DrawImage(HWND hwnd, HDC hdc, const RECT& r, const StaticState& s) {
    const DWORD style = kit::StyleOf(hwnd);
    const SIZE size = ImageSize(style, s.image);
    if (size.cx <= 0 || size.cy <= 0)
        return;
    int x = r.left, y = r.top;
    if (style & SS_CENTERIMAGE) {
        // A 32 x 32 image in a 100 x 50 client lands at 34, 9. An image larger than the client
        // gets a negative offset, so its middle is what shows.
        x += (r.right - r.left - size.cx) / 2;
        y += (r.bottom - r.top - size.cy) / 2;
    }
    if ((style & SS_TYPEMASK) == SS_ICON) {
        kit::DrawIconAt(hdc, x, y, reinterpret_cast<HICON>(s.image));
        return;
    }
    HDC memory = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(memory, reinterpret_cast<HBITMAP>(s.image));
    BitBlt(hdc, x, y, size.cx, size.cy, memory, 0, 0, SRCCOPY);
    // The bitmap must be out of the memory DC before that is deleted, and it can be selected into
    // only one DC at a time.
    SelectObject(memory, old);
    DeleteDC(memory);
}

void DrawLabel(HWND hwnd, HDC hdc, const RECT& r, DWORD style) {
    const DWORD type = style & SS_TYPEMASK;
    // Left, centred and right labels wrap at words; the remaining types that reach the default
    // case of Paint are drawn as a single left-aligned line.
    UINT format = type == SS_CENTER  ? DT_CENTER | DT_WORDBREAK
                  : type == SS_RIGHT ? DT_RIGHT | DT_WORDBREAK
                  : type == SS_LEFT  ? DT_LEFT | DT_WORDBREAK
                                     : DT_LEFT | DT_SINGLELINE;
    // Otherwise an ampersand is taken as the mark of an underlined access key instead of being
    // drawn.
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    // DT_VCENTER works only on single-line text, so word wrapping is given up for vertical
    // centring.
    if (style & SS_CENTERIMAGE)
        format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    kit::Text(hdc, kit::TextOf(hwnd), r, format | DT_EXPANDTABS,
              IsWindowEnabled(hwnd) ? kit::kText : kit::kGrayText);
}

// Each case covers the whole client area, except owner draw, which leaves that to the parent; this
// is why WM_ERASEBKGND has nothing to do.
void Paint(HWND hwnd, HDC hdc) {
    RECT r;
    GetClientRect(hwnd, &r);
    const DWORD style = kit::StyleOf(hwnd);
    const DWORD type = style & SS_TYPEMASK;
    // Selected before the switch so that labels and an owner-drawing parent both find the
    // control's font in the DC; the previous font goes back before EndPaint.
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
        // The line is one pixel thick along the top edge, whatever the height of the control; the
        // vertical kind does the same along the left edge.
        kit::Fill(hdc, {r.left, r.top, r.right, r.top + 1}, kit::kLightBorder);
        break;
    case SS_ETCHEDVERT:
        kit::FillBackground(hwnd, hdc, WM_CTLCOLORSTATIC, r);
        kit::Fill(hdc, {r.left, r.top, r.left + 1, r.bottom}, kit::kLightBorder);
        break;
    case SS_ICON:
    case SS_BITMAP:
        kit::FillBackground(hwnd, hdc, WM_CTLCOLORSTATIC, r);
        // The state cannot be null here: Paint is called only from StaticProc, after its null
        // check.
        DrawImage(hwnd, hdc, r, *kit::StateOf<StaticState>(hwnd));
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
        // SendMessage waits for the parent, so dis and the DC remain valid for as long as it
        // draws.
        SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, LPARAM(&dis));
        break;
    }
    default:
        kit::FillBackground(hwnd, hdc, WM_CTLCOLORSTATIC, r);
        DrawLabel(hwnd, hdc, r, style);
        break;
    }
    // Drawn last so that the content of any type does not cover it.
    if (style & SS_SUNKEN)
        kit::Frame(hdc, r, kit::kBorder);
    SelectObject(hdc, oldFont);
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        kit::MakeState<StaticState>(hwnd);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    // Null before WM_NCCREATE and after WM_NCDESTROY, when only default handling applies.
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
        // HTTRANSPARENT passes the mouse on to the window underneath, so clicks reach this control
        // only with SS_NOTIFY.
        return (kit::StyleOf(hwnd) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_SETFONT:
        kit::SetControlFont(hwnd, reinterpret_cast<HFONT>(wParam));
        // lParam is the sender's request for a redraw; without it the new font shows at the next
        // paint.
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return LRESULT(kit::ControlFont(hwnd));
    case WM_CREATE:
        // The window text is already in place, as WM_NCCREATE went through DefWindowProc. An icon
        // that does not load leaves the control empty but does not stop its creation.
        if ((kit::StyleOf(hwnd) & SS_TYPEMASK) == SS_ICON)
            if (HICON icon = IconOfText(hwnd, kit::TextOf(hwnd)))
                SetImage(hwnd, *s, uintptr_t(icon));
        return 0;
    case WM_SETTEXT: {
        // DefWindowProc stores the text first, so the repaint below reads the new one. If the text
        // names no icon that loads, the former image stays.
        const LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        // An icon control's new text names its new icon.
        if ((kit::StyleOf(hwnd) & SS_TYPEMASK) == SS_ICON && lParam)
            if (HICON icon = IconOfText(hwnd, reinterpret_cast<const char*>(lParam)))
                SetImage(hwnd, *s, uintptr_t(icon));
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        // Label text is drawn in another colour when disabled.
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
        if ((kit::StyleOf(hwnd) & SS_TYPEMASK) != SS_ICON)
            return 0;
        // The icon comes in wParam here, while STM_SETIMAGE carries its handle in lParam. The
        // answer is the previous image, 0 if there was none.
        return LRESULT(SetImage(hwnd, *s, uintptr_t(wParam)));
    case STM_SETIMAGE:
        // The image's kind must be the control's: icons (or cursors) for an
        // icon control, bitmaps for a bitmap control.
        if (!ShowsImage(kit::StyleOf(hwnd)) ||
            (wParam == IMAGE_BITMAP) != ((kit::StyleOf(hwnd) & SS_TYPEMASK) == SS_BITMAP))
            return 0;
        return LRESULT(SetImage(hwnd, *s, uintptr_t(lParam)));
    case STM_GETICON:
        return (kit::StyleOf(hwnd) & SS_TYPEMASK) == SS_ICON ? LRESULT(s->image) : 0;
    case STM_GETIMAGE:
        // Answers for either kind of image control without looking at wParam, whereas STM_GETICON
        // answers for icon controls alone.
        return ShowsImage(kit::StyleOf(hwnd)) ? LRESULT(s->image) : 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

namespace kit {
// Dialog templates and CreateWindow find the control by this class name, so registration has to
// come before the first such window.
void RegisterStatic() {
    RegisterControlClass("STATIC", StaticProc);
}
} // namespace kit

} // namespace plat
