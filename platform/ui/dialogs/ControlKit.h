// What the dialog manager and the controls share: the flat colours they
// paint with, the font a control was given, notifications to the parent and
// small text helpers. Internal to platform/ui.
#pragma once

#include <platform/gdi/Gdi.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>

#include <string>

namespace plat::kit {

// The flat look: light face, white fields, dark text, one accent.
inline constexpr COLORREF kFace = RGB(240, 240, 240);
inline constexpr COLORREF kField = RGB(255, 255, 255);
inline constexpr COLORREF kText = RGB(0, 0, 0);
inline constexpr COLORREF kGrayText = RGB(120, 120, 120);
inline constexpr COLORREF kBorder = RGB(122, 122, 122);
inline constexpr COLORREF kLightBorder = RGB(190, 190, 190);
inline constexpr COLORREF kAccent = RGB(0, 120, 215);
inline constexpr COLORREF kAccentText = RGB(255, 255, 255);
inline constexpr COLORREF kPressed = RGB(204, 228, 247);
inline constexpr COLORREF kHot = RGB(229, 241, 251);

void Fill(HDC hdc, const RECT& r, COLORREF color);
void Frame(HDC hdc, const RECT& r, COLORREF color, int width = 1);

enum class ArrowDirection { Up, Down, Left, Right };
// The triangle of a scroll, spin or drop-down arrow, centred in `box`: rows
// of pixels one narrower on each side per step, so that it is whole and
// symmetric at every size. A disabled arrow is embossed: a highlight copy
// one pixel down and to the right, under a grey one.
void DrawArrowGlyph(HDC hdc, const RECT& box, ArrowDirection direction, bool enabled);
// The glyph's size for a box: its height along the arrow's direction (its
// base is twice that less one).
int ArrowGlyphSize(const RECT& box);

// Draws text in a rectangle with DrawText's format, in `color`, transparent.
void Text(HDC hdc, const std::string& text, RECT r, UINT format, COLORREF color);

// The font a control was given (WM_SETFONT), or the default GUI font.
HFONT ControlFont(HWND hwnd);
void SetControlFont(HWND hwnd, HFONT font);
void ForgetControl(HWND hwnd);

// WM_COMMAND to the parent with the control's id and `code`.
void NotifyParent(HWND hwnd, WORD code);

// The parent's background for a control (WM_CTLCOLOR*): the brush it
// answers, or null for the plain face. Sets up the DC's colours either way.
HBRUSH ControlColor(HWND hwnd, HDC hdc, UINT message);

// Tells the dialog a control took the focus (the default button follows it).
void FocusTaken(HWND control);

// The low-order style bits a control's type lives in.
inline DWORD StyleOf(HWND hwnd) {
    return DWORD(GetWindowLong(hwnd, GWL_STYLE));
}

// The length of the UTF-8 character starting at s[i] (1 for a stray byte).
size_t Utf8CharLength(const std::string& s, size_t i);
// The start of the character before position i.
size_t Utf8PrevStart(const std::string& s, size_t i);
// Moves a position back to a character boundary.
size_t Utf8Boundary(const std::string& s, size_t i);
// Appends code point c as UTF-8.
void AppendCodePoint(std::string& s, uint32_t c);
// Case-insensitive (ASCII) comparison for sorted lists.
int CompareNoCase(const std::string& a, const std::string& b);
bool StartsNoCase(const std::string& text, const std::string& prefix);

// An icon's own size (0 x 0 for a handle that is none) and the icon drawn
// at that size; in the icons' unit, which sees the drawing layer's types.
SIZE IconSize(HICON icon);
void DrawIconAt(HDC hdc, int x, int y, HICON icon);

// Line height and average character width of a font.
int FontHeight(HFONT font);

// Registration of each control class.
void RegisterStatic();
void RegisterButton();
void RegisterEdit();
void RegisterListBox();
void RegisterComboBox();
void RegisterDialogClass();
void RegisterTabControl();
void RegisterRichEdit();
void RegisterUpDown();
void RegisterAnimation();
void RegisterHeader();
void RegisterTooltips();
void RegisterScrollBar();
void RegisterToolbar();

} // namespace plat::kit

namespace plat::kit {

// A control's state object lives behind the first pointer of its extra
// bytes: made at WM_NCCREATE, deleted at WM_NCDESTROY.
template <class State> State* StateOf(HWND hwnd) {
    return reinterpret_cast<State*>(GetWindowLongPtr(hwnd, 0));
}
template <class State> void MakeState(HWND hwnd) {
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<intptr_t>(new State()));
}
template <class State> void DeleteState(HWND hwnd) {
    delete StateOf<State>(hwnd);
    SetWindowLongPtr(hwnd, 0, 0);
    ForgetControl(hwnd);
}

// Registers a control class with one pointer of extra bytes.
void RegisterControlClass(const char* name, WNDPROC proc, UINT style = CS_DBLCLKS);

// Fills the control with its parent's background (WM_CTLCOLOR* message).
void FillBackground(HWND hwnd, HDC hdc, UINT message, const RECT& r);

// A line with a pen of `width` and `color`.
void Line(HDC hdc, int x0, int y0, int x1, int y1, COLORREF color, int width = 1);
// A filled ellipse with an outline.
void Disc(HDC hdc, const RECT& r, COLORREF fill, COLORREF outline);

inline void Inflate(RECT* r, int dx, int dy) {
    r->left -= dx;
    r->top -= dy;
    r->right += dx;
    r->bottom += dy;
}
inline void Offset(RECT* r, int dx, int dy) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}

// The text of a window as UTF-8.
inline std::string TextOf(HWND hwnd) {
    return GetWindowTextString(hwnd);
}

} // namespace plat::kit
