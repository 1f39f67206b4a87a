// What a window does with the messages its procedure passes on: the frame
// (size, hit codes, painting), texts, erasing, closing, activation by
// click, the cursor, and the help and context-menu requests that climb to
// the parent.
#include "Core.h"

#include <platform/gdi/Gdi.h>
#include <platform/ui/Metrics.h>

#include <algorithm>
#include <cstring>

namespace plat::ui {

// Stays outside the unnamed namespace below, since a declaration in there would name a different,
// internal function.
void SendMoveSize(const std::shared_ptr<Window>& w, const WINDOWPOS& wp);

namespace {

// Shrinks a window rectangle by the frame insets of the window's styles; the result stays in the
// coordinates the frame came in.
RECT ClientFromFrame(const Window& w, const RECT& frame) {
    RECT in = FrameInsets(w.style, w.exStyle, HasMenuBar(w), true, (w.style & WS_CHILD) != 0);
    RECT c{frame.left + in.left, frame.top + in.top, frame.right - in.right, frame.bottom - in.bottom};
    // A frame smaller than its insets gives an empty client area, not an inverted one: with a
    // width of 6 and insets of 4 on both sides, left is 4 and right would be 2, so right becomes
    // 4.
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    return c;
}

// Rewrites the caller's rectangle in place, from window rectangle to client rectangle. With
// calcValid set, lParam points to an NCCALCSIZE_PARAMS and only its first rectangle is changed;
// otherwise it points to a bare RECT.
LRESULT CalcSize(const std::shared_ptr<Window>& w, WPARAM calcValid, LPARAM lParam) {
    if (!lParam)
        return 0;
    RECT* r =
        calcValid ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
    // A minimized window has no client area, so the rectangle collapses to its top left corner.
    if (w->style & WS_MINIMIZE) {
        r->right = r->left;
        r->bottom = r->top;
        return 0;
    }
    *r = ClientFromFrame(*w, *r);
    return 0;
}

// Caption buttons from the right edge: close, maximize, minimize, help.
struct CaptionButton {
    LRESULT hit;
    RECT rect;
};

// Lays the buttons out from right to left, so the last entry is the leftmost one. DefHitTest and
// PaintCaption both use this list, which keeps the clickable areas and the drawn buttons the same.
// Without a caption or WS_SYSMENU the list is empty.
std::vector<CaptionButton> CaptionButtons(const Window& w) {
    std::vector<CaptionButton> out;
    RECT cap = CaptionRect(w);
    if (cap.bottom <= cap.top || !(w.style & WS_SYSMENU))
        return out;
    // For a caption from top 0 to bottom 18 with its right edge at 100, size is 14 and x starts at
    // 98: close takes 82 to 98 across and 2 to 16 down, and the next button 66 to 82.
    int size = cap.bottom - cap.top - 4;
    int x = cap.right - 2;
    auto add = [&](LRESULT hit) {
        out.push_back(CaptionButton{hit, RECT{x - size - 2, cap.top + 2, x, cap.top + 2 + size}});
        x -= size + 2;
    };
    add(HTCLOSE);
    if (w.style & WS_MAXIMIZEBOX)
        add(HTMAXBUTTON);
    if (w.style & WS_MINIMIZEBOX)
        add(HTMINBUTTON);
    // The help button appears only when the window has neither a maximize nor a minimize box.
    if ((w.exStyle & WS_EX_CONTEXTHELP) && !(w.style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)))
        add(HTHELP);
    return out;
}

// Takes a point relative to the window's top left corner that DefHitTest has already found on the
// frame. Without WS_THICKFRAME the answer is plain HTBORDER, so no sizing code is given.
LRESULT FrameHit(const Window& w, POINT p, int width, int height) {
    if (!(w.style & WS_THICKFRAME))
        return HTBORDER;
    // Corners reach further along the edges than the frame is thick, which makes them easier to
    // grab. With a frame of 4 and a caption of 19, corner is 23, so the point (10, 2) is on the
    // top edge and near the left: HTTOPLEFT, not HTTOP. The corner tests must therefore come
    // before the plain edges.
    int corner = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    bool left = p.x < GetSystemMetrics(SM_CXFRAME), right = p.x >= width - GetSystemMetrics(SM_CXFRAME);
    bool top = p.y < GetSystemMetrics(SM_CYFRAME), bottom = p.y >= height - GetSystemMetrics(SM_CYFRAME);
    bool nearLeft = p.x < corner, nearRight = p.x >= width - corner;
    bool nearTop = p.y < corner, nearBottom = p.y >= height - corner;
    if ((top && nearLeft) || (left && nearTop))
        return HTTOPLEFT;
    if ((top && nearRight) || (right && nearTop))
        return HTTOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom))
        return HTBOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom))
        return HTBOTTOMRIGHT;
    if (top)
        return HTTOP;
    if (bottom)
        return HTBOTTOM;
    if (left)
        return HTLEFT;
    if (right)
        return HTRIGHT;
    return HTBORDER;
}

// Tests the parts from the client area to the frame, caption, menu bar and scroll bars, and the
// first match wins. The point comes in screen coordinates and is moved to window coordinates, in
// which the client, caption, menu and bar rectangles are kept.
LRESULT DefHitTest(const std::shared_ptr<Window>& w, POINT screen) {
    RECT wr = WindowRectScreen(*w);
    if (!PointIn(wr, screen))
        return HTNOWHERE;
    POINT p{screen.x - wr.left, screen.y - wr.top};
    if (PointIn(w->client, p))
        return HTCLIENT;
    int width = wr.right - wr.left, height = wr.bottom - wr.top;
    int frame = 0;
    if (w->style & WS_THICKFRAME)
        frame = GetSystemMetrics(SM_CXFRAME);
    else if ((w->exStyle & WS_EX_DLGMODALFRAME) || (w->style & WS_DLGFRAME))
        frame = GetSystemMetrics(SM_CXDLGFRAME);
    else if (w->style & WS_BORDER)
        frame = GetSystemMetrics(SM_CXBORDER);
    if (p.x < frame || p.y < frame || p.x >= width - frame || p.y >= height - frame)
        return FrameHit(*w, p, width, height);
    RECT cap = CaptionRect(*w);
    // One row more than the caption itself, for the separating line PaintCaption draws under it.
    if (PointIn(RECT{cap.left, cap.top, cap.right, cap.bottom + 1}, p)) {
        for (const auto& b : CaptionButtons(*w))
            if (PointIn(b.rect, p))
                return b.hit;
        if ((w->style & WS_SYSMENU) && p.x < cap.left + GetSystemMetrics(SM_CXSIZE) &&
            !(w->exStyle & WS_EX_TOOLWINDOW))
            return HTSYSMENU;
        return HTCAPTION;
    }
    if (PointIn(MenuBarRect(*w), p))
        return HTMENU;
    RECT v = ScrollBarRect(*w, SB_VERT), h = ScrollBarRect(*w, SB_HORZ);
    if (PointIn(v, p))
        return HTVSCROLL;
    if (PointIn(h, p))
        return HTHSCROLL;
    // The square where the two bars meet takes its columns from the vertical bar and its rows from
    // the horizontal one. It acts as a size grip only on a sizable window that is not a child.
    if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL) &&
        PointIn(RECT{v.left, h.top, v.right, h.bottom}, p))
        return (w->style & WS_THICKFRAME) && !(w->style & WS_CHILD) ? HTGROWBOX : HTNOWHERE;
    return HTBORDER;
}

HBRUSH BackgroundBrush(const Window& w) {
    if (!w.cls || !w.cls->background)
        return nullptr;
    // A class may give a system colour index plus one in place of a brush handle; the one added
    // keeps index 0 apart from null. A value of 6 thus yields the brush of colour 5.
    uintptr_t v = reinterpret_cast<uintptr_t>(w.cls->background);
    if (v >= 1 && v <= 31)
        return GetSysColorBrush(int(v - 1));
    return w.cls->background;
}

// Fills the bounds of the DC's clip region, so only the part open for painting is touched. Zero
// reports that nothing was erased, as for a class without a background brush.
LRESULT Erase(const std::shared_ptr<Window>& w, HDC dc) {
    HBRUSH brush = BackgroundBrush(*w);
    if (!brush || !dc)
        return 0;
    RECT r;
    GetClipBox(dc, &r);
    FillRect(dc, &r, brush);
    return 1;
}

LRESULT GetText(const Window& w, WPARAM size, LPARAM lParam) {
    char* out = reinterpret_cast<char*>(lParam);
    // Size counts the terminator. Zero has to be turned away here, because size - 1 below would
    // wrap to a huge limit.
    if (!out || size == 0)
        return 0;
    // Cuts at a character boundary, so a short buffer never receives half a UTF-8 sequence; the
    // result is the number of bytes copied without the terminator.
    size_t n = Utf8Cut(w.text, size_t(size) - 1);
    std::memcpy(out, w.text.data(), n);
    out[n] = 0;
    return LRESULT(n);
}

LRESULT SetText(const std::shared_ptr<Window>& w, LPARAM lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    w->text = text ? text : "";
    // WS_CAPTION is made of two style bits, so both must be compared; a plain test would also
    // accept a window with only a border. Only the frame is marked for repainting, as the client
    // area doesn't show this text.
    if ((w->style & WS_CAPTION) == WS_CAPTION && VisibleChain(*w)) {
        w->ncPaint = true;
        InvalidateWindow(w, nullptr, false, true, false);
    }
    return TRUE;
}

// Help and context menus go up to the parent while the child passes them on.
LRESULT ToParent(const std::shared_ptr<Window>& w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!(w->style & WS_CHILD))
        return 0;
    // The climb ends at a missing parent or at the desktop, with 0 as the answer.
    auto parent = Peek(w->parent);
    if (!parent || IsDesktop(*parent))
        return 0;
    // This moves up one level. If the parent's procedure passes the message on as well,
    // DefWindowProc comes back here for the grandparent, and the first answer given travels down
    // as the result.
    return Deliver(parent, message, wParam, lParam);
}

// Starts a help request at the window itself, so its own procedure sees WM_HELP before any parent
// does. The structure lives on this stack frame: a handler may use the pointer only until it
// returns.
LRESULT Help(const std::shared_ptr<Window>& w) {
    HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, int(w->id), reinterpret_cast<void*>(w->handle),
                  uintptr_t(0),     POINT{0, 0}};
    GetCursorPos(&info.MousePos);
    return Deliver(w, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

LRESULT SetCursorDefault(const std::shared_ptr<Window>& w, WPARAM wParam, LPARAM lParam) {
    // The parent is asked first, and a nonzero answer means it has set the cursor, so the child
    // leaves it alone.
    if ((w->style & WS_CHILD) && ToParent(w, WM_SETCURSOR, wParam, lParam))
        return TRUE;
    // The hit code is a signed 16-bit value: HTERROR is -2 and arrives as 0xFFFE, which would not
    // match without the cast.
    LRESULT ht = LRESULT(int16_t(LOWORD(uintptr_t(lParam))));
    if (ht == HTERROR) {
        return FALSE;
    }
    if (ht == HTCLIENT) {
        // With no class cursor the current shape stays, which leaves the choice to the window's
        // own code.
        if (w->cls && w->cls->cursor)
            SetCursor(w->cls->cursor);
        return FALSE;
    }
    static const std::pair<LRESULT, const char*> kShapes[] = {
        {HTLEFT, IDC_SIZEWE},       {HTRIGHT, IDC_SIZEWE},        {HTTOP, IDC_SIZENS},
        {HTBOTTOM, IDC_SIZENS},     {HTTOPLEFT, IDC_SIZENWSE},    {HTBOTTOMRIGHT, IDC_SIZENWSE},
        {HTTOPRIGHT, IDC_SIZENESW}, {HTBOTTOMLEFT, IDC_SIZENESW}, {HTGROWBOX, IDC_SIZENWSE},
    };
    // Frame parts that are not in the table, such as the caption or the menu bar, get the arrow.
    const char* shape = IDC_ARROW;
    for (const auto& s : kShapes)
        if (s.first == ht)
            shape = s.second;
    SetCursor(LoadCursor(nullptr, shape));
    return FALSE;
}

// A nonzero answer from the parent chain decides; 0 counts as no answer and falls back to
// activating.
LRESULT MouseActivate(const std::shared_ptr<Window>& w, WPARAM wParam, LPARAM lParam) {
    if (w->style & WS_CHILD)
        if (LRESULT r = ToParent(w, WM_MOUSEACTIVATE, wParam, lParam))
            return r;
    return MA_ACTIVATE;
}

// Sets the text and background colours on the control's DC and returns the brush that matches that
// background. Edit and list boxes get the window colour, the other kinds the face colour.
LRESULT CtlColor(UINT message, WPARAM wParam) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    int back = window ? COLOR_WINDOW : COLOR_3DFACE;
    if (dc) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(back));
    }
    return reinterpret_cast<LRESULT>(GetSysColorBrush(back));
}

LRESULT KeyDown(const std::shared_ptr<Window>& w, WPARAM vk) {
    // Bit 0x8000 of GetKeyState means the key is down, so only F1 without Ctrl or Shift asks for
    // help.
    if (vk == VK_F1 && !(GetKeyState(VK_CONTROL) & 0x8000) && !(GetKeyState(VK_SHIFT) & 0x8000))
        Help(w);
    return 0;
}

LRESULT SysKeyDown(const std::shared_ptr<Window>& w, WPARAM vk, LPARAM lParam) {
    // Bit 29 of lParam is set while Alt is held. It tells Alt+F4 from a bare F10, which also
    // arrives as a system key.
    bool alt = (uintptr_t(lParam) >> 29) & 1;
    if (alt && vk == VK_F4) {
        // The command goes to the top-level window, so Alt+F4 in a focused child closes the whole
        // window. It is delivered as WM_SYSCOMMAND to let that window's procedure step in.
        auto root = RootOf(w);
        Deliver(root, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    if (vk == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)) {
        // The position (-1, -1) marks a request from the keyboard, for which there is no mouse
        // point.
        Deliver(w, WM_CONTEXTMENU, WPARAM(HandleValue(w->handle)), MAKELPARAM(-1, -1));
        return 0;
    }
    return 0;
}

void PaintCaption(HDC dc, const Window& w, bool active) {
    RECT cap = CaptionRect(w);
    if (cap.bottom <= cap.top)
        return;
    FillRect(dc, &cap, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    RECT line{cap.left, cap.bottom, cap.right, cap.bottom + 1};
    FillRect(dc, &line, GetSysColorBrush(COLOR_3DFACE));
    // The buttons are needed again after they are drawn: the title's width depends on the leftmost
    // one.
    auto buttons = CaptionButtons(w);
    for (const auto& b : buttons) {
        RECT r = b.rect;
        FillRect(dc, &r, GetSysColorBrush(COLOR_3DFACE));
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
        HGDIOBJ old = SelectObject(dc, pen);
        int m = 4;
        if (b.hit == HTCLOSE) {
            MoveToEx(dc, b.rect.left + m, b.rect.top + m, nullptr);
            LineTo(dc, b.rect.right - m, b.rect.bottom - m);
            // LineTo leaves out its end point, so this stroke starts at right - m - 1 and aims at
            // left + m - 1. On a button from 0 to 16 with m = 4, both strokes cover columns 4 to
            // 11.
            MoveToEx(dc, b.rect.right - m - 1, b.rect.top + m, nullptr);
            LineTo(dc, b.rect.left + m - 1, b.rect.bottom - m);
        } else if (b.hit == HTMAXBUTTON) {
            Rectangle(dc, b.rect.left + m, b.rect.top + m - 1, b.rect.right - m, b.rect.bottom - m);
        } else if (b.hit == HTMINBUTTON) {
            MoveToEx(dc, b.rect.left + m, b.rect.bottom - m - 1, nullptr);
            LineTo(dc, b.rect.right - m, b.rect.bottom - m - 1);
        } else if (b.hit == HTHELP) {
            // The context-help button's question mark.
            RECT mark = b.rect;
            HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            DrawText(dc, "?", 1, &mark, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, oldFont);
        }
        // The pen must be out of the DC before it is deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    // Ends the title 2 pixels before the leftmost button, or before the caption's edge when there
    // are none; longer text gets an ellipsis.
    RECT text{cap.left + 4, cap.top, (buttons.empty() ? cap.right : buttons.back().rect.left) - 2,
              cap.bottom};
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    DrawText(dc, w.text.c_str(), int(w.text.size()), &text,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    SelectObject(dc, oldFont);
}

void PaintBorders(HDC dc, const Window& w) {
    int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
    RECT r{0, 0, width, height};
    if ((w.style & WS_THICKFRAME) || (w.style & WS_DLGFRAME) || (w.exStyle & WS_EX_DLGMODALFRAME)) {
        int b = (w.style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME) : GetSystemMetrics(SM_CXDLGFRAME);
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
        // The raised edge takes the outer two pixels, and one-pixel rings fill the rest of the
        // frame. With b = 4 these are the rings at 2 and 3.
        for (int i = 2; i < b; ++i) {
            RECT ring{i, i, width - i, height - i};
            FrameRect(dc, &ring, GetSysColorBrush(COLOR_3DFACE));
        }
        r = RECT{b, b, width - b, height - b};
    } else if (w.style & WS_BORDER) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        r = RECT{1, 1, width - 1, height - 1};
    }
    // The sunken edge runs around the client area together with its scroll bars. The bars lie
    // outside w.client, so right and bottom grow by their thickness when the styles are set.
    if (w.exStyle & WS_EX_CLIENTEDGE) {
        RECT e{w.client.left, w.client.top, w.client.right, w.client.bottom};
        int edge = GetSystemMetrics(SM_CXEDGE) + ((w.exStyle & WS_EX_STATICEDGE) ? 1 : 0);
        e.left -= edge;
        e.top -= edge;
        e.right += edge + ((w.style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
        e.bottom += edge + ((w.style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
        DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
    } else if (w.exStyle & WS_EX_STATICEDGE) {
        RECT e{w.client.left - 1, w.client.top - 1,
               w.client.right + 1 + ((w.style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0),
               w.client.bottom + 1 + ((w.style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0)};
        DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT);
    }
}

void PaintScrollBars(HDC dc, const Window& w) {
    bool enabled = !(w.style & WS_DISABLED);
    if (w.style & WS_VSCROLL)
        DrawScrollBar(dc, ScrollBarRect(w, SB_VERT), w.bars[SB_VERT], true, enabled);
    if (w.style & WS_HSCROLL)
        DrawScrollBar(dc, ScrollBarRect(w, SB_HORZ), w.bars[SB_HORZ], false, enabled);
    // Neither bar covers the square between them, so it is filled separately.
    if ((w.style & WS_VSCROLL) && (w.style & WS_HSCROLL)) {
        RECT v = ScrollBarRect(w, SB_VERT), h = ScrollBarRect(w, SB_HORZ);
        RECT corner{v.left, h.top, v.right, h.bottom};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_3DFACE));
    }
}

} // namespace

// Draws the whole non-client area at once through a window DC, whose origin is the window's
// corner; that is why the rectangles in window coordinates can be used unchanged.
void PaintFrame(const std::shared_ptr<Window>& w) {
    HDC dc = GetWindowDC(w->handle);
    if (!dc)
        return;
    // Takes the client area out of the clip region, so that nothing drawn for the frame can
    // overwrite the window's contents.
    ExcludeClipRect(dc, w->client.left, w->client.top, w->client.right, w->client.bottom);
    PaintBorders(dc, *w);
    // The caption colour follows the top-level window, so a child with a caption looks active
    // whenever its root is the active window.
    PaintCaption(dc, *w, RootOf(w)->handle == GetActiveWindow());
    if (HasMenuBar(*w))
        DrawMenuBar(dc, *w, MenuBarRect(*w));
    PaintScrollBars(dc, *w);
    ReleaseDC(w->handle, dc);
}

} // namespace plat::ui

namespace plat {

using namespace ui;

// Several cases don't act themselves but deliver a follow-up message to the window's procedure,
// which may handle it or pass it back here. A right click, for example, becomes WM_CONTEXTMENU,
// and that climbs to the parent if nobody takes it.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // This reference keeps the Window object alive until the function returns, even if a case
    // destroys the window or a delivered message does. Peek leaves the last error alone.
    auto w = Peek(hwnd);
    if (!w || IsDesktop(*w))
        return 0;
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        // A name that is really a resource number is no pointer and must not be read as a string.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            w->text = cs->lpszName;
        return TRUE;
    }
    case WM_NCCALCSIZE:
        return CalcSize(w, wParam, lParam);
    case WM_NCHITTEST:
        return DefHitTest(w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
        PaintFrame(w);
        return 0;
    case WM_NCACTIVATE:
        // The new colour comes from GetActiveWindow inside PaintFrame, not from wParam.
        if ((w->style & WS_CAPTION) == WS_CAPTION && VisibleChain(*w))
            PaintFrame(w);
        return TRUE;
    case WM_ERASEBKGND:
        return Erase(w, reinterpret_cast<HDC>(wParam));
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The BeginPaint and EndPaint pair validates the update region even though nothing is
        // drawn; without it WM_PAINT would keep coming.
        if (BeginPaint(hwnd, &ps))
            EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETTEXT:
        return SetText(w, lParam);
    case WM_GETTEXT:
        return GetText(*w, wParam, lParam);
    case WM_GETTEXTLENGTH:
        // Counts bytes, not characters: "é" gives 2.
        return LRESULT(w->text.size());
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        return DefSysCommand(w, wParam, lParam);
    case WM_WINDOWPOSCHANGED:
        // A procedure that keeps this message to itself skips this call.
        if (lParam)
            SendMoveSize(w, *reinterpret_cast<const WINDOWPOS*>(lParam));
        return 0;
    case WM_MOUSEACTIVATE:
        return MouseActivate(w, wParam, lParam);
    case WM_SETCURSOR:
        return SetCursorDefault(w, wParam, lParam);
    case WM_ACTIVATE:
        // A nonzero high word means the window is minimized, and then it gets no focus. Focus
        // already inside the window stays where it is, so a focused child doesn't lose it to its
        // parent.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam) && !IsDescendant(hwnd, GetFocus()))
            SetFocus(hwnd);
        return 0;
    case WM_CANCELMODE:
        CancelTracking(hwnd);
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    // Changes only the style bit and invalidates nothing, so a caller who turns drawing back on
    // has to ask for the repaint.
    case WM_SETREDRAW:
        if (wParam)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~WS_VISIBLE;
        return 0;
    case WM_KEYDOWN:
        return KeyDown(w, wParam);
    case WM_SYSKEYDOWN:
        return SysKeyDown(w, wParam, lParam);
    case WM_SYSCHAR:
        // Alt and a character: the system menu for a space, else the menu
        // bar item with that mnemonic.
        if ((uintptr_t(lParam) >> 29) & 1)
            Deliver(RootOf(w), WM_SYSCOMMAND, SC_KEYMENU, LPARAM(wParam & 0xFF));
        return 0;
    case WM_KEYUP:
        if (wParam == WPARAM(VK_APPS))
            Deliver(w, WM_CONTEXTMENU, WPARAM(HandleValue(hwnd)), MAKELPARAM(-1, -1));
        return 0;
    case WM_RBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // WM_RBUTTONUP carries client coordinates while WM_CONTEXTMENU wants screen ones. The
        // non-client case below already has screen coordinates and hands lParam on as it is.
        ClientToScreen(hwnd, &p);
        Deliver(w, WM_CONTEXTMENU, WPARAM(HandleValue(hwnd)), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_NCRBUTTONUP:
        if (wParam == WPARAM(HTCAPTION) || wParam == WPARAM(HTSYSMENU))
            Deliver(w, WM_CONTEXTMENU, WPARAM(HandleValue(hwnd)), lParam);
        return 0;
    case WM_CONTEXTMENU:
    case WM_HELP:
        return ToParent(w, message, wParam, lParam);
    case WM_NCLBUTTONDOWN:
        if (wParam == WPARAM(HTVSCROLL) || wParam == WPARAM(HTHSCROLL))
            return ScrollBarMouse(w, wParam == WPARAM(HTVSCROLL) ? SB_VERT : SB_HORZ,
                                  POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (wParam == WPARAM(HTSYSMENU) || wParam == WPARAM(HTMENU))
            return DefSysCommand(w, wParam == WPARAM(HTSYSMENU) ? SC_MOUSEMENU + HTSYSMENU : SC_MOUSEMENU,
                                 lParam);
        return 0;
    case WM_NCLBUTTONUP: {
        static const std::pair<WPARAM, WPARAM> kButtons[] = {{HTCLOSE, SC_CLOSE},
                                                             {HTMAXBUTTON, SC_MAXIMIZE},
                                                             {HTMINBUTTON, SC_MINIMIZE},
                                                             {HTHELP, SC_CONTEXTHELP}};
        for (const auto& b : kButtons)
            if (wParam == b.first) {
                WPARAM command = b.second;
                // On a maximized window the same button restores, as does a double click on the
                // caption below.
                if (command == SC_MAXIMIZE && (w->style & WS_MAXIMIZE))
                    command = SC_RESTORE;
                Deliver(w, WM_SYSCOMMAND, command, lParam);
            }
        return 0;
    }
    case WM_NCLBUTTONDBLCLK:
        if (wParam == WPARAM(HTCAPTION) && (w->style & WS_MAXIMIZEBOX))
            Deliver(w, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return CtlColor(message, wParam);
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        // Minus one tells the list box to go on with its own handling of the key.
        return -1;
    default:
        return 0;
    }
}

} // namespace plat
