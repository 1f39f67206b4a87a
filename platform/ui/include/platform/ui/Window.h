// Window classes, windows, their messages and painting: the windowing layer
// without a display. Windows belong to the thread that makes them; handles
// are small nonzero numbers, checked on every call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <platform/base/Handles.h>
#include <platform/gdi/GdiTypes.h>
#include <platform/ui/Messages.h>
#include <platform_ui/platform_ui_export.h>

namespace plat {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, uintptr_t, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
struct HICON__;
struct HCURSOR__;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;
inline constexpr UINT CS_CLASSDC = 0x0040;
inline constexpr UINT CS_PARENTDC = 0x0080;
inline constexpr UINT CS_NOCLOSE = 0x0200;
inline constexpr UINT CS_SAVEBITS = 0x0800;
inline constexpr UINT CS_GLOBALCLASS = 0x4000;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
inline constexpr DWORD WS_CHILDWINDOW = WS_CHILD;

// Extended styles.
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_MDICHILD = 0x00000040;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
inline constexpr DWORD WS_EX_RIGHT = 0x00001000;
inline constexpr DWORD WS_EX_LEFTSCROLLBAR = 0x00004000;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
inline constexpr DWORD WS_EX_OVERLAPPEDWINDOW = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

inline constexpr int CW_USEDEFAULT = int(0x80000000u);

struct WNDCLASSEX {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground; // a brush, or a system colour index + 1
    const char* lpszMenuName;
    const char* lpszClassName;
    HICON hIconSm;
};
struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};

// The record WM_NCCREATE and WM_CREATE point at.
struct CREATESTRUCT {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    const char* lpszName;
    const char* lpszClass;
    DWORD dwExStyle;
};

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    WINDOWPOS* lppos;
};

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct STYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// A class name given as an atom.
inline const char* MAKEINTATOM(ATOM atom) {
    return reinterpret_cast<const char*>(uintptr_t(atom));
}
inline bool IS_INTRESOURCE(const void* p) {
    return (uintptr_t(p) >> 16) == 0;
}

// ---- classes ----

// Fails with ERROR_CLASS_ALREADY_EXISTS when the module (or, for a global
// class, any module) has a class of that name.
PLATFORM_UI_API ATOM RegisterClassEx(const WNDCLASSEX* wc);
PLATFORM_UI_API ATOM RegisterClass(const WNDCLASS* wc);
// Fails while windows of the class exist.
PLATFORM_UI_API BOOL UnregisterClass(const char* className, HINSTANCE instance);
PLATFORM_UI_API BOOL GetClassInfoEx(HINSTANCE instance, const char* className, WNDCLASSEX* wc);
PLATFORM_UI_API BOOL GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* wc);
// Returns the bytes copied, cut at a character boundary.
PLATFORM_UI_API int GetClassName(HWND hwnd, char* out, int size);

inline constexpr int GCLP_MENUNAME = -8;
inline constexpr int GCLP_HBRBACKGROUND = -10;
inline constexpr int GCLP_HCURSOR = -12;
inline constexpr int GCLP_HICON = -14;
inline constexpr int GCLP_HMODULE = -16;
inline constexpr int GCL_CBWNDEXTRA = -18;
inline constexpr int GCL_CBCLSEXTRA = -20;
inline constexpr int GCLP_WNDPROC = -24;
inline constexpr int GCL_STYLE = -26;
inline constexpr int GCW_ATOM = -32;
PLATFORM_UI_API uintptr_t GetClassLongPtr(HWND hwnd, int index);
PLATFORM_UI_API uintptr_t SetClassLongPtr(HWND hwnd, int index, intptr_t value);

// ---- windows ----

PLATFORM_UI_API HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                                    int x, int y, int width, int height, HWND parent, HMENU menu,
                                    HINSTANCE instance, void* param);
inline HWND CreateWindow(const char* className, const char* windowName, DWORD style, int x, int y, int width,
                         int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu, instance,
                          param);
}
PLATFORM_UI_API BOOL DestroyWindow(HWND hwnd);
PLATFORM_UI_API BOOL IsWindow(HWND hwnd);
PLATFORM_UI_API BOOL IsWindowVisible(HWND hwnd);
PLATFORM_UI_API BOOL IsWindowEnabled(HWND hwnd);
PLATFORM_UI_API BOOL IsChild(HWND parent, HWND hwnd);
PLATFORM_UI_API BOOL IsIconic(HWND hwnd);
PLATFORM_UI_API BOOL IsZoomed(HWND hwnd);
// The thread that made the window (0 for a bad handle); `process` gets 1.
PLATFORM_UI_API DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process);
PLATFORM_UI_API DWORD GetCurrentThreadId();

// Window words: the negative indexes below, or a byte offset into the
// window's extra bytes.
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
PLATFORM_UI_API intptr_t GetWindowLongPtr(HWND hwnd, int index);
PLATFORM_UI_API intptr_t SetWindowLongPtr(HWND hwnd, int index, intptr_t value);
PLATFORM_UI_API LONG GetWindowLong(HWND hwnd, int index);
PLATFORM_UI_API LONG SetWindowLong(HWND hwnd, int index, LONG value);

// Texts are UTF-8; the lengths count bytes and a cut never splits a
// character.
PLATFORM_UI_API BOOL SetWindowText(HWND hwnd, const char* text);
PLATFORM_UI_API int GetWindowText(HWND hwnd, char* out, int size);
PLATFORM_UI_API int GetWindowTextLength(HWND hwnd);
// The whole text through WM_GETTEXTLENGTH and WM_GETTEXT.
PLATFORM_UI_API std::string GetWindowTextString(HWND hwnd);

PLATFORM_UI_API HWND GetDlgItem(HWND parent, int id);
PLATFORM_UI_API int GetDlgCtrlID(HWND hwnd);
PLATFORM_UI_API LRESULT SendDlgItemMessage(HWND parent, int id, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_UI_API BOOL SetDlgItemText(HWND parent, int id, const char* text);
PLATFORM_UI_API UINT GetDlgItemText(HWND parent, int id, char* out, int size);

// Properties: named values per window.
PLATFORM_UI_API BOOL SetProp(HWND hwnd, const char* name, void* value);
PLATFORM_UI_API void* GetProp(HWND hwnd, const char* name);
PLATFORM_UI_API void* RemoveProp(HWND hwnd, const char* name);

// ---- relations and z-order ----

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
inline constexpr UINT GW_ENABLEDPOPUP = 6;
inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;
PLATFORM_UI_API HWND GetWindow(HWND hwnd, UINT relation);
PLATFORM_UI_API HWND GetParent(HWND hwnd);
PLATFORM_UI_API HWND SetParent(HWND hwnd, HWND parent);
PLATFORM_UI_API HWND GetAncestor(HWND hwnd, UINT kind);
PLATFORM_UI_API HWND GetTopWindow(HWND hwnd);
PLATFORM_UI_API HWND GetNextWindow(HWND hwnd, UINT relation);
PLATFORM_UI_API HWND GetDesktopWindow();
// Children (and their children) in z-order, until the callback answers FALSE.
PLATFORM_UI_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
PLATFORM_UI_API BOOL EnumThreadWindows(DWORD thread, WNDENUMPROC proc, LPARAM lParam);
PLATFORM_UI_API HWND FindWindow(const char* className, const char* windowName);

// ---- placement ----

inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(uintptr_t(1));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t(-2));

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// Returns whether the window was visible before.
PLATFORM_UI_API BOOL ShowWindow(HWND hwnd, int command);
PLATFORM_UI_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
PLATFORM_UI_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
PLATFORM_UI_API BOOL BringWindowToTop(HWND hwnd);
// Screen coordinates.
PLATFORM_UI_API BOOL GetWindowRect(HWND hwnd, RECT* rect);
// Client coordinates: (0, 0) to the client size.
PLATFORM_UI_API BOOL GetClientRect(HWND hwnd, RECT* rect);
PLATFORM_UI_API BOOL ClientToScreen(HWND hwnd, POINT* point);
PLATFORM_UI_API BOOL ScreenToClient(HWND hwnd, POINT* point);
// From the client coordinates of `from` to those of `to` (null: the screen).
PLATFORM_UI_API int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// The frame for a client rectangle by the style's non-client parts (no
// scroll bars, as the platform does).
PLATFORM_UI_API BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
PLATFORM_UI_API BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);

// The deepest visible, enabled window under a screen point whose hit test
// is not HTTRANSPARENT (a disabled child stops the search at its parent).
PLATFORM_UI_API HWND WindowFromPoint(POINT point);
inline constexpr UINT CWP_ALL = 0x0000;
inline constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
inline constexpr UINT CWP_SKIPDISABLED = 0x0002;
inline constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;
PLATFORM_UI_API HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags);
PLATFORM_UI_API HWND ChildWindowFromPoint(HWND parent, POINT point);

// ---- state ----

// Returns whether the window was disabled before. Disabling sends
// WM_CANCELMODE and then WM_ENABLE; the focus leaves a disabled window.
PLATFORM_UI_API BOOL EnableWindow(HWND hwnd, BOOL enable);
PLATFORM_UI_API HWND SetFocus(HWND hwnd);
PLATFORM_UI_API HWND GetFocus();
PLATFORM_UI_API HWND SetActiveWindow(HWND hwnd);
PLATFORM_UI_API HWND GetActiveWindow();
PLATFORM_UI_API BOOL SetForegroundWindow(HWND hwnd);
PLATFORM_UI_API HWND GetForegroundWindow();
PLATFORM_UI_API HWND SetCapture(HWND hwnd);
PLATFORM_UI_API HWND GetCapture();
PLATFORM_UI_API BOOL ReleaseCapture();

// ---- messages ----

PLATFORM_UI_API LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Safe from any thread; wakes the owner thread's GetMessage.
PLATFORM_UI_API BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_UI_API BOOL PostThreadMessage(DWORD thread, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_UI_API void PostQuitMessage(int exitCode);
// 0 for WM_QUIT, -1 for a bad window handle, else nonzero.
PLATFORM_UI_API BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;
PLATFORM_UI_API BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags);
// Posts WM_CHAR (WM_SYSCHAR) for a key message that makes a character.
PLATFORM_UI_API BOOL TranslateMessage(const MSG* msg);
PLATFORM_UI_API LRESULT DispatchMessage(const MSG* msg);
// Waits until the thread has something to retrieve.
PLATFORM_UI_API BOOL WaitMessage();
// Time and screen position of the message last retrieved.
PLATFORM_UI_API LONG GetMessageTime();
PLATFORM_UI_API DWORD GetMessagePos();
// Always false: sends between threads are refused, so a procedure never
// runs for another thread's send.
PLATFORM_UI_API BOOL InSendMessage();

PLATFORM_UI_API LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
PLATFORM_UI_API LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Registered message numbers (0xC000 up; names ignore case).
PLATFORM_UI_API UINT RegisterWindowMessage(const char* name);

// ---- painting ----

inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_INTERNALPAINT = 0x0002;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
inline constexpr UINT RDW_NOERASE = 0x0020;
inline constexpr UINT RDW_NOCHILDREN = 0x0040;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ERASENOW = 0x0200;
inline constexpr UINT RDW_FRAME = 0x0400;
inline constexpr UINT RDW_NOFRAME = 0x0800;

PLATFORM_UI_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
PLATFORM_UI_API BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
PLATFORM_UI_API BOOL ValidateRect(HWND hwnd, const RECT* rect);
PLATFORM_UI_API BOOL ValidateRgn(HWND hwnd, HRGN region);
PLATFORM_UI_API BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
// Sends WM_PAINT now when the window has something to paint.
PLATFORM_UI_API BOOL UpdateWindow(HWND hwnd);
PLATFORM_UI_API BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
PLATFORM_UI_API int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
PLATFORM_UI_API HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
PLATFORM_UI_API BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// DCs on the window's backing surface: the client area, or the whole window.
PLATFORM_UI_API HDC GetDC(HWND hwnd);
PLATFORM_UI_API HDC GetWindowDC(HWND hwnd);
inline constexpr DWORD DCX_WINDOW = 0x00000001;
inline constexpr DWORD DCX_CACHE = 0x00000002;
inline constexpr DWORD DCX_CLIPCHILDREN = 0x00000008;
inline constexpr DWORD DCX_CLIPSIBLINGS = 0x00000010;
inline constexpr DWORD DCX_PARENTCLIP = 0x00000020;
inline constexpr DWORD DCX_EXCLUDERGN = 0x00000040;
inline constexpr DWORD DCX_INTERSECTRGN = 0x00000080;
PLATFORM_UI_API HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
PLATFORM_UI_API int ReleaseDC(HWND hwnd, HDC hdc);
PLATFORM_UI_API HWND WindowFromDC(HDC hdc);
PLATFORM_UI_API BOOL LockWindowUpdate(HWND hwnd);

inline constexpr UINT SW_SCROLLCHILDREN = 0x0001;
inline constexpr UINT SW_INVALIDATE = 0x0002;
inline constexpr UINT SW_ERASE = 0x0004;
// Moves the client pixels by (dx, dy) inside `scroll` (null: the client
// area), clipped to `clip`; the invalid region moves with them and what the
// move uncovers becomes invalid. Returns the region kind, ERROR on failure.
PLATFORM_UI_API int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip,
                                   HRGN update, RECT* updateRect, UINT flags);
PLATFORM_UI_API BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);

// ---- timers ----

// Returns the timer id (the given id for a window timer, a new one for a
// thread timer), 0 on failure. Setting an existing id restarts it.
PLATFORM_UI_API uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapse, TIMERPROC proc);
PLATFORM_UI_API BOOL KillTimer(HWND hwnd, uintptr_t id);

// ---- test access ----

// Writes the window (frame included) as it stands on its surface; false
// with `error` set when the handle is bad or the file cannot be written.
PLATFORM_UI_API bool SaveWindowAsPng(HWND hwnd, const std::string& path, std::string& error);
// Paints everything invalid in the thread's windows (WM_NCPAINT, WM_PAINT)
// without running other messages.
PLATFORM_UI_API void UpdateAllWindows();
// The colour at a window coordinate (frame origin) of its surface.
PLATFORM_UI_API COLORREF GetWindowPixel(HWND hwnd, int x, int y);

// Called before every delivery of a message to a window procedure, for
// message spies in tests; an empty function removes it. Returns the old one.
struct DeliveredMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool posted; // came through the queue (DispatchMessage)
};
using MessageObserver = std::function<void(const DeliveredMessage&)>;
PLATFORM_UI_API MessageObserver SetMessageObserver(MessageObserver observer);

// Called for every window as soon as its handle exists, before its first
// message: an object layer can subclass a window of any class here and so
// see its WM_NCCREATE and WM_CREATE. Null removes it; returns the old one.
using CreationHook = void (*)(HWND hwnd, const CREATESTRUCT& cs);
PLATFORM_UI_API CreationHook SetCreationHook(CreationHook hook);

} // namespace plat
