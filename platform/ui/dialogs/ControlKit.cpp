/*
 * Paints the flat parts of controls, remembers the font given to a control, links controls to
 * their parents and steps through UTF-8 text. The painting helpers mostly end in Fill, which
 * borrows the stock DC brush and puts the DC back as it was. Fonts sit in one map keyed by window
 * and guarded by one mutex: SetControlFont writes an entry, ControlFont reads it and ForgetControl
 * drops it when the control dies. RegisterStandardClasses has to run before a control is created,
 * which dialog creation takes care of itself.
 */
#include "ControlKit.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace plat::kit {

namespace {

std::mutex& FontLock() {
    static std::mutex lock;
    return lock;
}

// Holds font handles without owning them; nothing here deletes a font. Reach it with FontLock
// held.
std::map<HWND, HFONT>& Fonts() {
    static std::map<HWND, HFONT> fonts;
    return fonts;
}

// Bytes from 0x80 up pass through unchanged, so the pieces of a UTF-8 character are never altered.
char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

} // namespace

// Recolouring the stock DC brush avoids creating and deleting a brush per call. The old brush
// colour goes back too, since other code may paint with the same DC brush.
void Fill(HDC hdc, const RECT& r, COLORREF color) {
    HGDIOBJ old = SelectObject(hdc, GetStockObject(DC_BRUSH));
    const COLORREF previous = SetDCBrushColor(hdc, color);
    FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    SetDCBrushColor(hdc, previous);
    SelectObject(hdc, old);
}

// A 17 x 17 box gives (17 + 3) / 4 = 5, so the base is 9 pixels. The floor of 2 keeps a tiny or
// empty box from reducing the arrow to a dot or nothing.
int ArrowGlyphSize(const RECT& box) {
    const int side = std::min(box.right - box.left, box.bottom - box.top);
    return std::max(2, (side + 3) / 4);
}

namespace {

// With k = 3 the rows cover pixels 0-4, 1-3 and 2, so the widths are 5, 3 and 1. Up and Left count
// i from the far side, which puts the base at the bottom or right.
void ArrowRows(HDC hdc, int left, int top, int k, ArrowDirection direction, COLORREF color) {
    for (int i = 0; i < k; ++i) {
        // Row i from the base: the base is 2k-1 pixels wide, the tip one.
        const int from = i, to = 2 * k - 1 - i;
        RECT row{};
        switch (direction) {
        case ArrowDirection::Down:
            row = {left + from, top + i, left + to, top + i + 1};
            break;
        case ArrowDirection::Up:
            row = {left + from, top + k - 1 - i, left + to, top + k - i};
            break;
        case ArrowDirection::Right:
            row = {left + i, top + from, left + i + 1, top + to};
            break;
        case ArrowDirection::Left:
            row = {left + k - 1 - i, top + from, left + k - i, top + to};
            break;
        }
        Fill(hdc, row, color);
    }
}

} // namespace

void DrawArrowGlyph(HDC hdc, const RECT& box, ArrowDirection direction, bool enabled) {
    const int k = ArrowGlyphSize(box);
    const bool vertical = direction == ArrowDirection::Up || direction == ArrowDirection::Down;
    const int width = vertical ? 2 * k - 1 : k, height = vertical ? k : 2 * k - 1;
    // For a Down arrow of size 5 in a 17 x 17 box the offsets are (17 - 9) / 2 = 4 and (17 - 5) /
    // 2 = 6. An odd leftover pixel falls on the right or bottom.
    const int left = box.left + (box.right - box.left - width) / 2;
    const int top = box.top + (box.bottom - box.top - height) / 2;
    if (enabled) {
        ArrowRows(hdc, left, top, k, direction, GetSysColor(COLOR_BTNTEXT));
        return;
    }
    // The highlight has to be drawn first, so that the grey copy covers it where the two overlap.
    ArrowRows(hdc, left + 1, top + 1, k, direction, GetSysColor(COLOR_3DHILIGHT));
    ArrowRows(hdc, left, top, k, direction, GetSysColor(COLOR_3DSHADOW));
}

// Draws `width` nested rings that grow inwards, so the frame stays inside r and a width of 0 draws
// nothing.
void Frame(HDC hdc, const RECT& r, COLORREF color, int width) {
    for (int i = 0; i < width; ++i) {
        const RECT edges[] = {
            {r.left + i, r.top + i, r.right - i, r.top + i + 1},
            {r.left + i, r.bottom - i - 1, r.right - i, r.bottom - i},
            {r.left + i, r.top + i, r.left + i + 1, r.bottom - i},
            {r.right - i - 1, r.top + i, r.right - i, r.bottom - i},
        };
        // In a rectangle 3 pixels wide the top edge of ring 2 would run from left + 2 to left + 1;
        // such inverted edges are skipped.
        for (const RECT& e : edges)
            if (e.right > e.left && e.bottom > e.top)
                Fill(hdc, e, color);
    }
}

// r is a copy, so a format that makes DrawText change the rectangle (DT_CALCRECT) does not reach
// the caller.
void Text(HDC hdc, const std::string& text, RECT r, UINT format, COLORREF color) {
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(hdc, color);
    DrawText(hdc, text.c_str(), int(text.size()), &r, format);
    SetTextColor(hdc, oldColor);
    SetBkMode(hdc, oldMode);
}

// A null font stored by SetControlFont counts as no font and also yields the default.
HFONT ControlFont(HWND hwnd) {
    {
        std::lock_guard guard(FontLock());
        auto it = Fonts().find(hwnd);
        if (it != Fonts().end() && it->second)
            return it->second;
    }
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void SetControlFont(HWND hwnd, HFONT font) {
    std::lock_guard guard(FontLock());
    Fonts()[hwnd] = font;
}

// DeleteState calls this when a control dies. Without it, a later window that gets the same handle
// value would inherit the old font.
void ForgetControl(HWND hwnd) {
    std::lock_guard guard(FontLock());
    Fonts().erase(hwnd);
}

// The message is sent, not posted: the parent's handler has finished on return and may even have
// destroyed the control.
void NotifyParent(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), LPARAM(hwnd));
}

HBRUSH ControlColor(HWND hwnd, HDC hdc, UINT message) {
    // The colours are set before the parent is asked, so that its handler can override them on the
    // same DC.
    SetTextColor(hdc, kText);
    SetBkColor(hdc, message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX ? kField : kFace);
    HWND parent = GetParent(hwnd);
    if (parent == nullptr)
        return nullptr;
    return reinterpret_cast<HBRUSH>(SendMessage(parent, message, WPARAM(hdc), LPARAM(hwnd)));
}

namespace {

// Matches the standard dialog class only; a dialog whose template names another class is not
// recognised here.
bool IsDialogWindow(HWND hwnd) {
    char name[16] = {};
    GetClassName(hwnd, name, sizeof name);
    return std::string(name) == kDialogClassName;
}

} // namespace

// Finds the outermost dialog, then restyles its direct child push buttons so that the one Enter
// would press looks like the default.
void FocusTaken(HWND control) {
    // The default button belongs to the outermost dialog: a page or child
    // dialog inside it has none of its own.
    HWND dialog = GetParent(control);
    while (dialog && (GetWindowLong(dialog, GWL_STYLE) & WS_CHILD) && GetParent(dialog) &&
           IsDialogWindow(GetParent(dialog)))
        dialog = GetParent(dialog);
    if (dialog == nullptr || !IsDialogWindow(dialog))
        return;
    // An owner-drawn button counts as no push button here: with the focus on it, the dialog's own
    // default keeps the default look.
    const auto ownerDrawn = [](HWND h) { return (StyleOf(h) & BS_TYPEMASK) == BS_OWNERDRAW; };
    const LRESULT code = ownerDrawn(control) ? 0 : SendMessage(control, WM_GETDLGCODE, 0, 0);
    const LRESULT defId = SendMessage(dialog, DM_GETDEFID, 0, 0);
    // The high word says whether the dialog has a default id at all; only then is the low word an
    // id.
    HWND original =
        HIWORD(uintptr_t(defId)) == DC_HASDEFID ? GetDlgItem(dialog, LOWORD(uintptr_t(defId))) : nullptr;
    // A push button with the focus shows as the default; elsewhere the
    // dialog's own default does.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const LRESULT c = SendMessage(child, WM_GETDLGCODE, 0, 0);
        if (!(c & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) || ownerDrawn(child))
            continue;
        // With OK as the default, focus on Cancel makes Cancel the default and OK plain; moving on
        // to an edit field turns both back.
        const bool makeDefault =
            (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? child == control : child == original;
        const bool isDefault = (c & DLGC_DEFPUSHBUTTON) != 0;
        // Buttons already in the right style are left alone, which spares them a redraw.
        if (makeDefault != isDefault)
            SendMessage(child, BM_SETSTYLE, makeDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

// The lead byte gives the length, and the bytes after it must exist and be continuation bytes. E2
// 82 AC gives 3, but a string cut after E2 82 gives 1, so a caller stepping by the result always
// moves on.
size_t Utf8CharLength(const std::string& s, size_t i) {
    const auto b = uint8_t(s[i]);
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (i + n > s.size())
        return 1;
    for (size_t k = 1; k < n; ++k)
        if ((uint8_t(s[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

// Walks back over at most three continuation bytes, then checks that the character found there
// really covers i. In 61 E2 82 AC, position 3 moves to 1; in 61 82, position 1 stays, because 61
// is one byte long and the 82 is a stray.
size_t Utf8Boundary(const std::string& s, size_t i) {
    if (i >= s.size())
        return s.size();
    size_t start = i;
    while (start > 0 && i - start < 3 && (uint8_t(s[start]) & 0xC0) == 0x80)
        --start;
    return start + Utf8CharLength(s, start) > i ? start : i;
}

size_t Utf8PrevStart(const std::string& s, size_t i) {
    if (i == 0)
        return 0;
    return Utf8Boundary(s, i - 1);
}

// U+20AC takes the three-byte branch and becomes E2 82 AC. Values from 0x110000 up append nothing.
void AppendCodePoint(std::string& s, uint32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

// Compares unsigned bytes, so non-ASCII text sorts after ASCII. Letters fold to upper case, which
// puts '_' after them. When one string is a prefix of the other, the shorter comes first.
int CompareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = UpperAscii(a[i]), y = UpperAscii(b[i]);
        if (x != y)
            return uint8_t(x) < uint8_t(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// An empty prefix matches any text.
bool StartsNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

int FontHeight(HFONT font) {
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(hdc, font);
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    SelectObject(hdc, old);
    DeleteDC(hdc);
    // 13 stands in when the metrics could not be read, so that callers never get a zero or
    // negative line height.
    return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

} // namespace plat::kit

namespace plat {

// Safe to call repeatedly: the first call registers the classes, and a call from another thread
// meanwhile waits until that is done.
void RegisterStandardClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        kit::RegisterDialogClass();
        kit::RegisterStatic();
        kit::RegisterButton();
        kit::RegisterEdit();
        kit::RegisterListBox();
        kit::RegisterComboBox();
        kit::RegisterTabControl();
        kit::RegisterRichEdit();
        kit::RegisterUpDown();
        kit::RegisterAnimation();
        kit::RegisterHeader();
        kit::RegisterTooltips();
        kit::RegisterScrollBar();
        kit::RegisterToolbar();
    });
}

} // namespace plat

namespace plat::kit {

// The extra bytes hold the one pointer that StateOf reads at offset 0. CS_GLOBALCLASS lets windows
// created with another module's instance use the class.
void RegisterControlClass(const char* name, WNDPROC proc, UINT style) {
    WNDCLASS wc{};
    wc.style = style | CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = int(sizeof(void*));
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

void FillBackground(HWND hwnd, HDC hdc, UINT message, const RECT& r) {
    HBRUSH brush = ControlColor(hwnd, hdc, message);
    if (brush)
        FillRect(hdc, &r, brush);
    else
        Fill(hdc, r, message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX ? kField : kFace);
}

// LineTo leaves out the end point, so a one-pixel line from x 0 to 10 covers pixels 0 to 9. The
// pen must be deselected before it can be deleted.
void Line(HDC hdc, int x0, int y0, int x1, int y1, COLORREF color, int width) {
    HPEN pen = CreatePen(PS_SOLID, width, color);
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, x0, y0, nullptr);
    LineTo(hdc, x1, y1);
    SelectObject(hdc, old);
    DeleteObject(pen);
}

void Disc(HDC hdc, const RECT& r, COLORREF fill, COLORREF outline) {
    HPEN pen = CreatePen(PS_SOLID, 1, outline);
    HBRUSH brush = CreateSolidBrush(fill);
    HGDIOBJ oldPen = SelectObject(hdc, pen);
    HGDIOBJ oldBrush = SelectObject(hdc, brush);
    Ellipse(hdc, r.left, r.top, r.right, r.bottom);
    SelectObject(hdc, oldPen);
    SelectObject(hdc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

} // namespace plat::kit
