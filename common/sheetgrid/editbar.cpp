// The edit bar (reference and contents boxes) and the in-cell editor that
// mirrors the contents box over the active cell.
#include <algorithm>
#include <cstring>

#include <platform/base/Kernel.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>

#include "style.h"
#include "view.h"
#include "wkserror.h"

using namespace plat;

namespace {

// Returns null unless the window carries the property and the object's stamp matches. ContentsProc
// and ReferenceProc answer null by going to DefWindowProc, since the original edit procedure is
// stored in the very object they could not find.
WksEditBar* BarOf(HWND hwnd) {
    auto* b = static_cast<WksEditBar*>(GetProp(hwnd, kWksEditBarProp));
    return b != nullptr && b->magic == WksEditBar::kMagic ? b : nullptr;
}

// Turns mouse messages into view notifications without consuming them: the callers still pass the
// message on afterwards. Messages other than those tested here fall through silently, so it can
// sit in a default branch.
void MouseNotify(WksView* v, UINT message) {
    // The client button messages are consecutive, so the offset gives the code: WM_LBUTTONDOWN
    // sends 105, WM_LBUTTONUP 106, and WM_RBUTTONDBLCLK, five further on, 110. The two non-client
    // presses continue with 111 and 112.
    if (message >= WM_LBUTTONDOWN && message <= WM_RBUTTONDBLCLK)
        v->Notify(105 + int(message - WM_LBUTTONDOWN));
    else if (message == WM_NCLBUTTONDOWN)
        v->Notify(111);
    else if (message == WM_NCRBUTTONDOWN)
        v->Notify(112);
}

// Copies text and caret from the contents box to the in-cell editor, one way only. It does nothing
// when there is no in-cell editor or the view is not in editing mode, so changes to the box
// outside an edit do not reach the cell.
void RefreshEditCell(WksEditBar* b) {
    if (b->view->editCell != nullptr && b->view->mode == kWksModeEditing) {
        std::string text = b->GetText();
        b->view->editCell->SetText(text.c_str(), b->GetCaret());
    }
}

// Subclass procedure of the contents box. Keys that finish an edit are intercepted here; whatever
// is not handled goes on to the edit control's own procedure, which does the actual text editing.
LRESULT ContentsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WksEditBar* b = BarOf(hwnd);
    if (b == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    WNDPROC previous = b->contentsProc;
    WksView* v = b->view;
    switch (message) {
    case WM_SETFOCUS:
        // A view that is not interactive must not take typing, so the focus goes to the frame and
        // the edit control never sees the message.
        if (!v->Interactive()) {
            SetFocus(v->frame);
            return 0;
        }
        v->OnFocusGain();
        break;
    case WM_KILLFOCUS:
        v->OnFocusLoss(reinterpret_cast<HWND>(wParam));
        break;
    case WM_KEYDOWN: {
        // Zero means the key does not end the edit. Other values are handed to the view through
        // EndEdit, which tells them apart: Enter gives 4, for example, and Ctrl+Enter gives 1.
        int kind = 0;
        switch (int(wParam)) {
        case VK_TAB:
            kind = 5;
            break;
        case VK_RETURN:
            kind = GetKeyState(VK_CONTROL) < 0 ? 1 : 4;
            break;
        case VK_ESCAPE:
            kind = 3;
            break;
        case VK_LEFT:
            // Arrow keys finish the edit only when BeginEdit was given the flag that sets
            // arrowsEnd. Otherwise they stay 0 and move the caret inside the box.
            kind = b->arrowsEnd ? 6 : 0;
            break;
        case VK_UP:
            kind = b->arrowsEnd ? 8 : 0;
            break;
        case VK_RIGHT:
            kind = b->arrowsEnd ? 7 : 0;
            break;
        case VK_DOWN:
            kind = b->arrowsEnd ? 9 : 0;
            break;
        default:
            break;
        }
        // Outside editing mode these keys fall through to the edit control instead of ending
        // anything.
        if (kind != 0 && v->mode == kWksModeEditing) {
            b->EndEdit(kind);
            return 0;
        }
        // The control must process the key first, because the refresh below reads the caret
        // position that results from it.
        LRESULT r = CallWindowProc(previous, hwnd, message, wParam, lParam);
        // 33 to 41 are the virtual keys from Page Up to Select, including End, Home and the
        // arrows. They can move the caret without changing the text, so no EN_UPDATE would bring
        // the in-cell editor up to date.
        if (wParam >= 33 && wParam <= 41)
            RefreshEditCell(b);
        return r;
    }
    case WM_CHAR:
        // The box is multiline and would insert these characters. The key press was already dealt
        // with in WM_KEYDOWN, but its translated character still arrives separately and has to be
        // dropped.
        if (wParam == '\r' || wParam == '\t' || wParam == '\n')
            return 0;
        break;
    case WM_HELP:
        return SendMessage(b->bar, message, wParam, lParam);
    case WM_DESTROY:
        // Undo the subclassing before the window goes: the property is removed and the old
        // procedure put back. The saved pointer is then called directly, so the control still gets
        // its own WM_DESTROY.
        RemoveProp(hwnd, kWksEditBarProp);
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<intptr_t>(previous));
        return CallWindowProc(previous, hwnd, message, wParam, lParam);
    default:
        MouseNotify(v, message);
        break;
    }
    return CallWindowProc(previous, hwnd, message, wParam, lParam);
}

// Subclass procedure of the reference box, which is for display only: it gives the focus away and
// suppresses the context menu, while mouse presses are still reported to the view.
LRESULT ReferenceProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WksEditBar* b = BarOf(hwnd);
    if (b == nullptr)
        return DefWindowProc(hwnd, message, wParam, lParam);
    WNDPROC previous = b->referenceProc;
    switch (message) {
    case WM_SETFOCUS:
        // The bar passes the focus on in its turn, so it ends up at the view's frame.
        SetFocus(b->bar);
        return 0;
    case WM_CONTEXTMENU:
        return 0;
    case WM_HELP:
        return SendMessage(b->bar, message, wParam, lParam);
    case WM_DESTROY:
        RemoveProp(hwnd, kWksEditBarProp);
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<intptr_t>(previous));
        return CallWindowProc(previous, hwnd, message, wParam, lParam);
    default:
        MouseNotify(b->view, message);
        return CallWindowProc(previous, hwnd, message, wParam, lParam);
    }
}

// Runs during the bar's WM_CREATE. Returning false makes that message answer -1, which cancels the
// creation of the bar, and Create then reports failure.
bool MakeBoxes(WksEditBar* b, HWND hwnd) {
    b->contents =
        CreateWindowEx(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL, 0,
                       0, 0, 0, hwnd, reinterpret_cast<HMENU>(uintptr_t(1)), WksModule(), nullptr);
    b->reference =
        CreateWindowEx(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_CENTER, 0, 0,
                       0, 0, hwnd, reinterpret_cast<HMENU>(uintptr_t(2)), WksModule(), nullptr);
    if (b->contents == nullptr || b->reference == nullptr)
        return false;
    // The property has to be in place before the procedures are swapped below, because the new
    // procedures find their object only through it.
    if (!SetProp(b->contents, kWksEditBarProp, b) || !SetProp(b->reference, kWksEditBarProp, b))
        return false;
    b->contentsProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(b->contents, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&ContentsProc)));
    b->referenceProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(b->reference, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&ReferenceProc)));
    // Needs both boxes to exist, since it measures the font in the reference box and sends the
    // font to both.
    b->ResetMetrics();
    return true;
}

LRESULT BarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // The object pointer passed to CreateWindowEx is stored as early as possible, so that
        // WM_CREATE already finds it. Messages that arrive before it is stored get default
        // handling.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(cs->lpCreateParams));
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    auto* b = reinterpret_cast<WksEditBar*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (b == nullptr || b->magic != WksEditBar::kMagic)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        b->bar = hwnd;
        return MakeBoxes(b, hwnd) ? 0 : -1;
    case WM_SIZE:
        b->Layout(LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
        return 0;
    case WM_SETFOCUS:
        // The bar never keeps the focus. Code that wants to leave the contents box can simply
        // focus the bar, as EndEdit does, and the frame receives it.
        SetFocus(b->view->frame);
        return 0;
    case WM_PAINT:
        b->Paint();
        return 0;
    case WM_COMMAND:
        // EN_UPDATE arrives once the box's text has changed, so typing, pasting and deleting are
        // all mirrored to the cell from this one place.
        if (HIWORD(wParam) == EN_UPDATE && reinterpret_cast<HWND>(lParam) == b->contents)
            RefreshEditCell(b);
        return 0;
    case WM_HELP: {
        if (lParam != 0) {
            // Works on a copy, so the sender's structure stays as it was. Control id and handle
            // are replaced by the frame's, and help requested in either box is thus reported as
            // help for the whole control.
            HELPINFO info = *reinterpret_cast<const HELPINFO*>(lParam);
            info.iCtrlId = GetDlgCtrlID(b->view->frame);
            info.hItemHandle = b->view->frame;
            return SendMessage(b->view->frame, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        }
        return 0;
    }
    default:
        MouseNotify(b->view, message);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Succeeds at once if the class is already registered for this module, so each Create call can go
// through here without a separate flag.
bool RegisterWindowClass(const char* name, WNDPROC proc, HCURSOR cursor) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoEx(WksModule(), name, &wc))
        return true;
    wc = WNDCLASSEX{};
    wc.cbSize = sizeof wc;
    // Without this style Windows sends no double-click messages to the window, and MouseNotify
    // could not report them for the bar.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = WksModule();
    wc.hCursor = cursor;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = name;
    return RegisterClassEx(&wc) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Edit bar

WksEditBar::~WksEditBar() {
    if (font != nullptr)
        DeleteObject(font);
    magic = 0;
}

// Creates the bar hidden and with zero size; the caller has to position and show it. The bar
// handle is set by WM_CREATE during the CreateWindowEx call, not from the return value.
bool WksEditBar::Create(HWND frame, int id) {
    if (!RegisterWindowClass(kWksEditBarClass, BarProc, LoadCursor(nullptr, IDC_ARROW)))
        return false;
    HWND w = CreateWindowEx(WS_EX_NOPARENTNOTIFY, kWksEditBarClass, "", WS_CHILD, 0, 0, 0, 0, frame,
                            reinterpret_cast<HMENU>(uintptr_t(id)), WksModule(), this);
    return w != nullptr;
}

// Recomputes widths, font and height from the current system settings. It only stores the sizes:
// the boxes move when Layout runs with the next WM_SIZE.
void WksEditBar::ResetMetrics() {
    int avg = LOWORD(uintptr_t(GetDialogBaseUnits()));
    // Fifteen average character widths: with a base unit of 8 pixels this is 1500 * 8 / 100 = 120.
    referenceWidth = MulDiv(1500, avg, 100);
    gap = MulDiv(0, avg, 100);
    HDC screen = GetDC(nullptr);
    int dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (font != nullptr)
        DeleteObject(font);
    LOGFONT lf{};
    font = nullptr;
    if (GetObject(GetStockObject(ANSI_VAR_FONT), sizeof lf, &lf) != 0) {
        // 1200/7200 of an inch is 12 points, or 16 pixels at 96 dpi. The positive sign asks for a
        // cell height, which includes the internal leading.
        lf.lfHeight = MulDiv(1200, dpiY, 7200);
        lf.lfWidth = 0;
        lf.lfWeight = 400;
        lf.lfItalic = lf.lfUnderline = lf.lfStrikeOut = 0;
        font = CreateFontIndirect(&lf);
    }
    // If the font could not be created, a stock font takes its place. It is kept out of the font
    // member, which holds only what this class must delete.
    HGDIOBJ use = font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT);
    int textHeight = 0;
    if (reference != nullptr) {
        HDC dc = GetDC(reference);
        HGDIOBJ old = SelectObject(dc, use);
        TEXTMETRIC tm{};
        if (GetTextMetrics(dc, &tm))
            textHeight = tm.tmHeight;
        SelectObject(dc, old);
        ReleaseDC(reference, dc);
    }
    // Reached when there is no reference box or its metrics could not be read. The requested font
    // height stands in, or 12 points if even that is unknown.
    if (textHeight == 0)
        textHeight = lf.lfHeight != 0 ? std::abs(lf.lfHeight) : MulDiv(12, dpiY, 72);
    // The edit box sets its first line two pixels below its inside's top:
    // those two pixels come on top, or the descenders are cut.
    constexpr int kEditTextMargin = 2;
    // At 96 dpi, with 2-pixel edges and a 16-pixel font, this is 0 + 4 + 16 + 1 + 2 = 23. The
    // single pixel is the bottom row that Layout leaves free for the line drawn by Paint.
    height = MulDiv(15, dpiY, 7200) + 2 * GetSystemMetrics(SM_CYEDGE) + textHeight + 1 + kEditTextMargin;
    for (HWND box : {contents, reference})
        if (box != nullptr) {
            SendMessage(box, WM_SETFONT, reinterpret_cast<WPARAM>(use), TRUE);
            InvalidateRect(box, nullptr, TRUE);
        }
}

// Leaves bare the pixels on which Paint draws its lines, so the two must change together. With
// referenceWidth 120, gap 0 and width 500, the contents box starts at 121 and is 379 wide, leaving
// column 120 for the divider. Sizes are clamped to zero for a very small bar.
void WksEditBar::Layout(int width, int h) {
    MoveWindow(reference, 0, 0, referenceWidth, std::max(0, h - 1), TRUE);
    int x = gap + referenceWidth + 1;
    MoveWindow(contents, x, 0, std::max(0, width - x), std::max(0, h - 1), TRUE);
    if (ContentsHasFocus())
        SendMessage(contents, EM_SCROLLCARET, 0, 0);
}

void WksEditBar::Paint() {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(bar, &ps);
    RECT client{};
    GetClientRect(bar, &client);
    HPEN pen = CreatePen(PS_SOLID, 0, GetSysColor(COLOR_WINDOWFRAME));
    HGDIOBJ old = SelectObject(dc, pen);
    // Both edges of the gap get a line; with a gap of 0 they fall on the same column.
    for (int x : {referenceWidth, referenceWidth + gap}) {
        MoveToEx(dc, x, 0, nullptr);
        LineTo(dc, x, client.bottom);
    }
    MoveToEx(dc, 0, client.bottom - 1, nullptr);
    LineTo(dc, client.right, client.bottom - 1);
    SelectObject(dc, old);
    DeleteObject(pen);
    EndPaint(bar, &ps);
}

// The kind is a set of bits: 1 selects all, 2 empties the box, 4 puts the caret at the end, 8 lets
// arrow keys finish the edit. A value of 10 therefore starts with an empty box that an arrow key
// will close. If 1 and 4 are both given, 4 wins because it is applied last.
void WksEditBar::BeginEdit(int kind) {
    if (kind & 8)
        arrowsEnd = true;
    if (kind & 2)
        SetWindowText(contents, "");
    if (kind & 1)
        SendMessage(contents, EM_SETSEL, 0, -1);
    if (kind & 4) {
        int n = GetWindowTextLength(contents);
        SendMessage(contents, EM_SETSEL, WPARAM(n), n);
    }
    // Focus comes last, so the view's OnFocusGain runs with text and selection already prepared.
    if (GetFocus() != contents)
        SetFocus(contents);
}

// The view finishes the edit while the contents box still has the focus; only then does the focus
// move, by way of the bar, to the frame. The arrow-key setting lasts for one edit and is cleared
// here.
int WksEditBar::EndEdit(int kind) {
    view->EndEdit(kind);
    SetFocus(bar);
    arrowsEnd = false;
    return 1;
}

std::string WksEditBar::GetText() const {
    return GetWindowTextString(contents);
}

// Gives the index of the character before the caret, not the caret position: at the end of "abc"
// the selection end is 3 and the result 2. Positions 0 and 1 both give 0. WksEditCell::Paint
// relies on this when it tests whether the caret's character is visible.
int WksEditBar::GetCaret() const {
    DWORD start = 0, end = 0;
    SendMessage(contents, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return end == 0 ? 0 : int(end) - 1;
}

void WksEditBar::Enable(bool on) {
    EnableWindow(contents, on);
    EnableWindow(reference, on);
    EnableWindow(bar, on);
}

// Takes screen coordinates and returns -1 if they cannot be converted, 0 outside the bar, 1 over
// the reference box including its divider column, and 2 for the rest.
int WksEditBar::HitTest(POINT screen) const {
    POINT c = screen;
    if (!ScreenToClient(bar, &c))
        return -1;
    RECT r{};
    GetClientRect(bar, &r);
    if (c.x < 0 || c.y < 0 || c.x >= r.right || c.y >= r.bottom)
        return 0;
    return c.x <= referenceWidth ? 1 : 2;
}

// ---------------------------------------------------------------------------
// In-cell editor

namespace {

LRESULT EditCellProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<intptr_t>(cs->lpCreateParams));
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    auto* e = reinterpret_cast<WksEditCell*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (e == nullptr || e->magic != WksEditCell::kMagic)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_SETFOCUS:
        // The in-cell editor only displays text; typing goes to the contents box, so the focus is
        // passed on.
        SetFocus(e->view->drawWindow);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
        // Button messages are handed to the draw window as if the editor were not there, which
        // requires converting the point to that window's coordinates first.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        MapWindowPoints(hwnd, e->view->drawWindow, &p, 1);
        return SendMessage(e->view->drawWindow, message, wParam, MAKELPARAM(p.x, p.y));
    }
    case WM_PAINT:
        e->Paint();
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, because Paint covers the whole window itself and an
        // erase before it would only flicker.
        return 1;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Byte index just past the last character that fits from `from`.
int FitFrom(HDC dc, const std::string& text, int from, int width) {
    int n = int(text.size()), last = from;
    for (int i = from; i < n;) {
        int len = 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are taken together with
        // their lead byte and a character is never split.
        while (i + len < n && (static_cast<unsigned char>(text[size_t(i + len)]) & 0xC0) == 0x80)
            ++len;
        SIZE s{};
        // Measures the whole run from the start each time instead of adding up single widths. If
        // not even the first character fits, the result equals the starting index.
        GetTextExtentPoint32(dc, text.c_str() + from, i + len - from, &s);
        if (s.cx > width)
            break;
        i += len;
        last = i;
    }
    return last;
}

// Steps over one whole UTF-8 character: from the first byte of a two-byte character at 0 it
// returns 2. At or past the end it returns the text's length.
int NextChar(const std::string& t, int i) {
    int n = int(t.size());
    if (i >= n)
        return n;
    ++i;
    while (i < n && (static_cast<unsigned char>(t[size_t(i)]) & 0xC0) == 0x80)
        ++i;
    return i;
}

} // namespace

WksEditCell::~WksEditCell() {
    FreeBackground();
    magic = 0;
}

bool WksEditCell::Create(HWND drawWindow, int id) {
    if (!RegisterWindowClass(kWksEditCellClass, EditCellProc, WksCursor(kWksCursorSheet)))
        return false;
    window = CreateWindowEx(WS_EX_NOPARENTNOTIFY, kWksEditCellClass, "", WS_CHILD, 0, 0, 0, 0, drawWindow,
                            reinterpret_cast<HMENU>(uintptr_t(id)), WksModule(), this);
    return window != nullptr;
}

void WksEditCell::FreeBackground() {
    if (background != nullptr)
        DeleteObject(background);
    // Cleared so that repeated calls do nothing and Paint can tell that there is no snapshot.
    background = nullptr;
}

// Keeps the caret of the preceding call, because Paint scrolls differently for a single step than
// for a jump. A null text empties the editor and sets both carets to -1, which turns scrolling
// off.
void WksEditCell::SetText(const char* text, int caretIndex) {
    if (text != nullptr) {
        previousCaret = caret;
        caret = caretIndex;
    } else {
        caret = previousCaret = -1;
    }
    SetWindowText(window, text != nullptr ? text : "");
    InvalidateRect(window, nullptr, FALSE);
}

void WksEditCell::Show() {
    shown = true;
    Place();
}

void WksEditCell::Hide() {
    shown = false;
    ShowWindow(window, SW_HIDE);
    FreeBackground();
}

// Moves the editor over the active cell and, when it goes from hidden to visible, takes a snapshot
// of the sheet beneath it.
void WksEditCell::Place() {
    if (window == nullptr)
        return;
    RECT cell{};
    // With no rectangle for the active cell the window is hidden, but shown stays set, so a later
    // call brings the editor back once the cell has one again.
    if (!view->CellRect(view->selection.ActiveRow(), view->selection.ActiveColumn(), &cell)) {
        ShowWindow(window, SW_HIDE);
        FreeBackground();
        return;
    }
    // Extends beyond the cell to make room for the frame: a cell from 100 to 164 gives x = 99 and
    // a width of 67.
    int x = cell.left - 1, y = cell.top - 1, w = cell.right - cell.left + 3, h = cell.bottom - cell.top + 3;
    SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    if (!IsWindowVisible(window) && shown) {
        FreeBackground();
        HDC dc = GetDC(view->drawWindow);
        HDC mem = CreateCompatibleDC(dc);
        background = CreateCompatibleBitmap(dc, w, h);
        if (mem != nullptr && background != nullptr) {
            HGDIOBJ old = SelectObject(mem, background);
            // Must happen before the window is shown, or the copy would contain the editor itself
            // instead of the sheet.
            BitBlt(mem, 0, 0, w, h, dc, x, y, SRCCOPY);
            SelectObject(mem, old);
        }
        if (mem != nullptr)
            DeleteDC(mem);
        ReleaseDC(view->drawWindow, dc);
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
}

// Draws in layers: sheet snapshot, clipping, frame, then text. It also decides which part of a
// long text is visible and remembers that in firstShown for the next paint.
void WksEditCell::Paint() {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    RECT r{};
    GetClientRect(window, &r);
    if (background != nullptr) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, background);
        BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    // Only the draw window's cell area shows the editor.
    POINT origin{0, 0};
    MapWindowPoints(window, view->drawWindow, &origin, 1);
    // The limits are converted to the editor's own coordinates: with a heading 40 wide and the
    // editor at x = 30, drawing starts at column 10. The ten columns before it keep the snapshot
    // painted above, so the heading seems to lie over the editor.
    IntersectClipRect(dc, view->rowHeadingWidth - origin.x, view->columnHeadingHeight - origin.y,
                      view->ClientWidth() - origin.x, view->ClientHeight() - origin.y);
    auto line = [&](int x1, int y1, int x2, int y2, int colour) {
        HPEN pen = CreatePen(PS_SOLID, 0, GetSysColor(colour));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    line(1, 1, 1, r.bottom - 1, COLOR_BTNSHADOW);
    line(1, 1, r.right - 1, 1, COLOR_BTNSHADOW);
    line(r.right - 2, 1, r.right - 2, r.bottom - 1, COLOR_BTNHIGHLIGHT);
    line(1, r.bottom - 2, r.right - 1, r.bottom - 2, COLOR_BTNHIGHLIGHT);
    line(2, 2, 2, r.bottom - 2, COLOR_WINDOWFRAME);
    line(2, 2, r.right - 2, 2, COLOR_WINDOWFRAME);
    line(r.right - 3, 2, r.right - 3, r.bottom - 2, COLOR_BTNFACE);
    line(2, r.bottom - 3, r.right - 2, r.bottom - 3, COLOR_BTNFACE);
    // The frame is three pixels deep on each side, one for each ring drawn above.
    RECT inner{3, 3, r.right - 3, r.bottom - 3};
    FillRect(dc, &inner, GetSysColorBrush(COLOR_WINDOW));
    std::string text = GetWindowTextString(window);
    const WksCellStyle* s = WksStyleTable::Instance().Get(
        view->grid->EffectiveStyle(view->selection.ActiveRow(), view->selection.ActiveColumn()));
    LOGFONT lf = s != nullptr ? s->font : WksDefaultLogFont();
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    int width = inner.right - inner.left + 1;
    int n = int(text.size());
    // The text may have become shorter since the last paint, leaving the old start beyond its end.
    if (firstShown < 0 || firstShown >= n)
        firstShown = 0;
    int fit = FitFrom(dc, text, firstShown, width);
    // Scrolls only if the caret's character lies outside the visible range, so the text stays
    // still while the caret moves within it. A caret of -1 never scrolls.
    if (!(caret >= firstShown && caret < fit) && caret >= 0) {
        int half = std::max(1, (fit - firstShown) / 2);
        if (caret < firstShown) {
            // After a single step left the view goes back by about half its length, so that the
            // next steps need no scrolling. With 20 to 29 visible and the caret moving from 20 to
            // 19, half is 5 and the text then starts at 15. A longer jump starts the text at the
            // caret instead.
            if (previousCaret - caret == 1) {
                int f = firstShown;
                for (int k = 0; k < half && f > 0; ++k) {
                    --f;
                    while (f > 0 && (static_cast<unsigned char>(text[size_t(f)]) & 0xC0) == 0x80)
                        --f;
                }
                firstShown = f;
                if (!(caret >= firstShown && caret < FitFrom(dc, text, firstShown, width)))
                    firstShown = caret;
            } else {
                firstShown = caret;
            }
        } else if (fit < n) {
            // One step right advances by half the visible length: with 30 equally wide characters,
            // 10 fitting and the caret going from 9 to 10, the start moves from 0 to 5. A jump
            // advances towards the caret. Both stop as soon as the end of the text fits, so a jump
            // to 29 starts at 20 and leaves no empty space.
            bool oneRight = caret - previousCaret == 1;
            for (int k = 0;
                 (oneRight ? k < half : firstShown < caret) && FitFrom(dc, text, firstShown, width) < n; ++k)
                firstShown = NextChar(text, firstShown);
        }
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // DT_NOPREFIX makes an ampersand appear as typed, and DT_BOTTOM takes effect only together
    // with DT_SINGLELINE.
    DrawText(dc, text.c_str() + firstShown, n - firstShown, &inner, DT_NOPREFIX | DT_SINGLELINE | DT_BOTTOM);
    // The font has to be out of the device context before it can be deleted.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    EndPaint(window, &ps);
}
