// Keyboard and mouse: virtual keys, the key state, the cursor and caret,
// and the injection of input for tests (and for a presenter).
#pragma once

#include <cstddef>
#include <cstdint>

#include <platform/ui/Window.h>
#include <platform_ui/platform_ui_export.h>

namespace plat {

inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_CANCEL = 0x03;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_CLEAR = 0x0C;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_SNAPSHOT = 0x2C;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_HELP = 0x2F;
inline constexpr int VK_LWIN = 0x5B;
inline constexpr int VK_RWIN = 0x5C;
inline constexpr int VK_APPS = 0x5D;
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SEPARATOR = 0x6C;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F2 = 0x71;
inline constexpr int VK_F3 = 0x72;
inline constexpr int VK_F4 = 0x73;
inline constexpr int VK_F5 = 0x74;
inline constexpr int VK_F6 = 0x75;
inline constexpr int VK_F7 = 0x76;
inline constexpr int VK_F8 = 0x77;
inline constexpr int VK_F9 = 0x78;
inline constexpr int VK_F10 = 0x79;
inline constexpr int VK_F11 = 0x7A;
inline constexpr int VK_F12 = 0x7B;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4;
inline constexpr int VK_RMENU = 0xA5;
inline constexpr int VK_OEM_1 = 0xBA;      // ;:
inline constexpr int VK_OEM_PLUS = 0xBB;   // =+
inline constexpr int VK_OEM_COMMA = 0xBC;  // ,<
inline constexpr int VK_OEM_MINUS = 0xBD;  // -_
inline constexpr int VK_OEM_PERIOD = 0xBE; // .>
inline constexpr int VK_OEM_2 = 0xBF;      // /?
inline constexpr int VK_OEM_3 = 0xC0;      // `~
inline constexpr int VK_OEM_4 = 0xDB;      // [{
inline constexpr int VK_OEM_5 = 0xDC;      // \|
inline constexpr int VK_OEM_6 = 0xDD;      // ]}
inline constexpr int VK_OEM_7 = 0xDE;      // '"

// The key state as of the message last retrieved: bit 15 down, bit 0
// toggled.
PLATFORM_UI_API int16_t GetKeyState(int vk);
// The key state as of the last injected input.
PLATFORM_UI_API int16_t GetAsyncKeyState(int vk);
PLATFORM_UI_API BOOL GetKeyboardState(BYTE* state256);
PLATFORM_UI_API BOOL SetKeyboardState(const BYTE* state256);
// The character of a key in a US layout under `state256` (shift, control,
// caps lock): 1 with the character in out[0], 0 for none.
PLATFORM_UI_API int ToAscii(UINT vk, UINT scanCode, const BYTE* state256, WORD* out, UINT flags);
inline constexpr UINT MAPVK_VK_TO_VSC = 0;
inline constexpr UINT MAPVK_VSC_TO_VK = 1;
inline constexpr UINT MAPVK_VK_TO_CHAR = 2;
PLATFORM_UI_API UINT MapVirtualKey(UINT code, UINT mapType);
// The virtual key (low byte) and shift state (high byte: 1 shift, 2 control)
// that type a character in a US layout; -1 for none.
PLATFORM_UI_API int16_t VkKeyScan(char ch);

// ---- injection ----

// A key going down (`repeat` times, as an auto-repeating key sends) or up,
// to the focus window (or the active window when nothing has the focus).
PLATFORM_UI_API void InjectKey(int vk, bool down, int repeat = 1);
// Down and up of one key, with shift, control and alt held as asked.
inline constexpr unsigned INJECT_SHIFT = 1;
inline constexpr unsigned INJECT_CONTROL = 2;
inline constexpr unsigned INJECT_ALT = 4;
PLATFORM_UI_API void InjectKeyPress(int vk, unsigned modifiers = 0);
// Types text: each character as its key with the shift it needs (US layout).
PLATFORM_UI_API void InjectText(const char* text);
// The mouse at a screen point, then a button (VK_LBUTTON, VK_RBUTTON,
// VK_MBUTTON) down or up there.
PLATFORM_UI_API void InjectMouseMove(POINT screen);
PLATFORM_UI_API void InjectMouseButton(int button, bool down, POINT screen);
// Down and up at a screen point.
PLATFORM_UI_API void InjectClick(int button, POINT screen);
// Down and up at a point of a window's client area.
PLATFORM_UI_API void InjectClientClick(HWND hwnd, int x, int y, int button = VK_LBUTTON);
PLATFORM_UI_API void InjectMouseWheel(int delta, POINT screen);
// The pointer left a top-level window for a place outside it (a display
// presenter's window): WM_MOUSELEAVE to it, in order with the other input.
PLATFORM_UI_API void InjectMouseLeave(HWND window);
// Forgets the key and button state and the pending double click (between
// tests).
PLATFORM_UI_API void ResetInputState();

// ---- cursor and caret ----

PLATFORM_UI_API UINT GetDoubleClickTime();
PLATFORM_UI_API BOOL SetDoubleClickTime(UINT milliseconds);
PLATFORM_UI_API BOOL GetCursorPos(POINT* point);
PLATFORM_UI_API BOOL SetCursorPos(int x, int y);
PLATFORM_UI_API HCURSOR SetCursor(HCURSOR cursor);
PLATFORM_UI_API HCURSOR GetCursor();
PLATFORM_UI_API int ShowCursor(BOOL show);
// The system cursors by their ids (IDC_ARROW ...): small nonzero handles.
inline const char* const IDC_ARROW = reinterpret_cast<const char*>(uintptr_t(32512));
inline const char* const IDC_IBEAM = reinterpret_cast<const char*>(uintptr_t(32513));
inline const char* const IDC_WAIT = reinterpret_cast<const char*>(uintptr_t(32514));
inline const char* const IDC_CROSS = reinterpret_cast<const char*>(uintptr_t(32515));
inline const char* const IDC_UPARROW = reinterpret_cast<const char*>(uintptr_t(32516));
inline const char* const IDC_SIZENWSE = reinterpret_cast<const char*>(uintptr_t(32642));
inline const char* const IDC_SIZENESW = reinterpret_cast<const char*>(uintptr_t(32643));
inline const char* const IDC_SIZEWE = reinterpret_cast<const char*>(uintptr_t(32644));
inline const char* const IDC_SIZENS = reinterpret_cast<const char*>(uintptr_t(32645));
inline const char* const IDC_SIZEALL = reinterpret_cast<const char*>(uintptr_t(32646));
inline const char* const IDC_NO = reinterpret_cast<const char*>(uintptr_t(32648));
inline const char* const IDC_HAND = reinterpret_cast<const char*>(uintptr_t(32649));
// A system cursor (instance null) or the module's cursor resource; null
// when there is none.
PLATFORM_UI_API HCURSOR LoadCursor(HINSTANCE instance, const char* name);
// The id a cursor handle stands for (test access), 0 for none.
PLATFORM_UI_API uintptr_t CursorId(HCURSOR cursor);
// The bytes of a module's cursor resource (a .CUR image), for a presenter
// that shows it; false for a system cursor.
PLATFORM_UI_API bool CursorResourceData(HCURSOR cursor, const void** data, size_t* size);

PLATFORM_UI_API BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
PLATFORM_UI_API BOOL DestroyCaret();
PLATFORM_UI_API BOOL SetCaretPos(int x, int y);
PLATFORM_UI_API BOOL GetCaretPos(POINT* point);
PLATFORM_UI_API BOOL ShowCaret(HWND hwnd);
PLATFORM_UI_API BOOL HideCaret(HWND hwnd);
// The caret as tests read it.
struct CaretState {
    HWND hwnd = nullptr;
    int width = 0;
    int height = 0;
    POINT pos{0, 0};
    int hideCount = 1; // shown while 0
};
PLATFORM_UI_API CaretState GetCaretState();

} // namespace plat
