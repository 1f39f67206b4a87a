// The state behind the window functions: classes, windows, the per-thread
// queues and the focus. Windows are touched only by the thread that owns
// them; the table, the queues and the class registry are shared under one
// lock, which is never held while a window procedure runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <platform/ui/Input.h>
#include <platform/ui/Presenter.h>
#include <platform/ui/ScrollBar.h>
#include <platform/ui/Window.h>

namespace plat::ui {

// Case-insensitive ordering of ASCII names (class names, properties).
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
bool SameNoCase(const std::string& a, const std::string& b);

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    std::vector<uint8_t> classExtra;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menuName;
    uintptr_t menuId = 0; // a menu named by number
    bool global = false;
    int windows = 0;
};

struct ThreadState;

struct ScrollState {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool tracking = false;
    bool exists = false;
    UINT disabled = ESB_ENABLE_BOTH;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    std::shared_ptr<ThreadState> thread;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    uintptr_t id = 0;
    HMENU menu = nullptr;
    HMENU systemMenu = nullptr;
    intptr_t userData = 0;
    HINSTANCE instance = nullptr;
    HWND parent = nullptr; // null for a top-level window
    HWND owner = nullptr;
    std::vector<HWND> children; // z-order, topmost first
    std::string text;
    std::vector<uint8_t> extra;
    std::map<std::string, void*, NoCaseLess> props;
    RECT rect{0, 0, 0, 0};   // parent client coordinates (screen for a top-level window)
    RECT client{0, 0, 0, 0}; // window coordinates (frame origin)
    RECT restore{0, 0, 0, 0};
    ScrollState bars[2];
    HRGN update = nullptr; // client coordinates; null when nothing is invalid
    bool erase = false;
    bool ncPaint = false;
    bool internalPaint = false;
    bool inPaint = false;
    bool destroying = false;
    bool created = false;
    HBITMAP surface = nullptr; // top-level windows only
    uint8_t* surfaceBits = nullptr;
    HDC ownDC = nullptr;
    std::vector<HDC> dcs; // open window DCs, deleted with the window
};

struct InputEvent {
    enum Kind { Key, Mouse, Wheel, Char, Leave } kind = Key;
    HWND window = nullptr; // the window a Leave leaves
    int vk = 0;
    bool down = false;
    int repeat = 1;
    bool previous = false;
    POINT pt{0, 0};
    DWORD time = 0;
    int delta = 0;
};

struct Timer {
    HWND hwnd = nullptr;
    uintptr_t id = 0;
    UINT elapse = 0;
    DWORD due = 0;
    TIMERPROC proc = nullptr;
};

struct ThreadState {
    DWORD id = 0;
    // Shared with posting threads, under the core lock.
    std::deque<MSG> posted;
    std::deque<InputEvent> input;
    std::condition_variable wake;
    bool quit = false;
    int quitCode = 0;
    // The owner thread's own.
    std::vector<Timer> timers;
    uintptr_t nextThreadTimer = 1;
    MSG last{};
};

struct Core {
    std::mutex lock;
    std::vector<std::shared_ptr<Window>> table; // by handle value
    uint32_t nextHandle = 2;
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::vector<HWND> topLevels; // z-order, topmost first
    std::map<DWORD, std::weak_ptr<ThreadState>> threads;
    std::map<std::string, UINT, NoCaseLess> registeredMessages;
    UINT nextRegisteredMessage = 0xC000;
    HWND desktop = nullptr;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    MessageObserver observer;
};

// Tells the presenter, if one is installed, about a top-level window.
void Present(HWND hwnd, PresenterChange change);
// Tells the presenter the cursor's new shape.
void PresentCursor(HCURSOR cursor);
// The presenter's idle wait; false when there is none.
bool PresenterWait(int milliseconds);

Core& TheCore();
ThreadState& CurrentThread();
std::shared_ptr<ThreadState> CurrentThreadShared();

inline uint32_t HandleValue(HWND h) {
    return uint32_t(reinterpret_cast<uintptr_t>(h));
}
inline HWND MakeHandle(uint32_t v) {
    return reinterpret_cast<HWND>(uintptr_t(v));
}

inline bool InMessageRange(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}
inline bool PointIn(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// A window rectangle from a position and size as callers give them:
// coordinates and sizes stay within what the 16-bit fields of WM_MOVE and
// WM_SIZE can carry, so no sum overflows.
inline RECT PlacedRect(int x, int y, int cx, int cy) {
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    x = clamp(x, -0x8000, 0x7FFF);
    y = clamp(y, -0x8000, 0x7FFF);
    cx = clamp(cx, 0, 0x7FFF);
    cy = clamp(cy, 0, 0x7FFF);
    return RECT{x, y, x + cx, y + cy};
}

// The live window of a handle (the low 16 bits name it), or null with
// ERROR_INVALID_WINDOW_HANDLE. The desktop counts as live.
std::shared_ptr<Window> Find(HWND hwnd);
// The same without touching the last error.
std::shared_ptr<Window> Peek(HWND hwnd);
// A window of the calling thread; others are refused with
// ERROR_ACCESS_DENIED (reported on stderr once per kind of call).
std::shared_ptr<Window> FindOwn(HWND hwnd, const char* call);
bool IsDesktop(const Window& w);

// Calls the window's procedure through the message observer.
LRESULT Deliver(const std::shared_ptr<Window>& w, UINT message, WPARAM wParam, LPARAM lParam,
                bool posted = false);
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Geometry.
RECT WindowRectScreen(const Window& w);
POINT ClientOriginScreen(const Window& w);
RECT ClientRectScreen(const Window& w);
std::shared_ptr<Window> RootOf(const std::shared_ptr<Window>& w);
bool IsDescendant(HWND ancestor, HWND hwnd); // hwnd inside ancestor, or the same
bool VisibleChain(const Window& w);
// The frame insets of a style: left, top, right, bottom (caption and menu
// in the top, scroll bars only when asked).
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu, bool scrollBars, bool child);
// The window's own parts in window coordinates.
RECT CaptionRect(const Window& w);
RECT MenuBarRect(const Window& w);
RECT ScrollBarRect(const Window& w, int bar);
bool HasMenuBar(const Window& w);

// Painting.
void InvalidateWindow(const std::shared_ptr<Window>& w, HRGN clientRgn, bool erase, bool frame,
                      bool children);
void InvalidateAll(const std::shared_ptr<Window>& w);
void InvalidateParentArea(const std::shared_ptr<Window>& w, const RECT& screenRect);
bool NeedsPaint(const Window& w);
void EnsureSurface(const std::shared_ptr<Window>& root);
void PaintFrame(const std::shared_ptr<Window>& w);
void ReleaseWindowDCs(Window& w);
// Visible region of the window (client area or whole window) in the
// coordinates of the root's surface.
HRGN VisibleRegion(const Window& w, bool wholeWindow, bool clipChildren, bool clipSiblings);
HWND FindPaintWindow(ThreadState& thread, HWND filter);

// Focus and activation.
void Activate(HWND hwnd, WORD how);
void ForgetWindow(HWND hwnd);

// Input.
bool TakeInputMessage(ThreadState& thread, MSG* msg, HWND filter, UINT first, UINT last, bool remove);
void UpdateKeyStateFrom(const MSG& msg);
LRESULT HitTest(const std::shared_ptr<Window>& w, POINT screen);
// The window a mouse event at the point goes to and its hit code; a
// disabled top-level window answers HTERROR when `stopAtDisabled`, else the
// search goes on below it. Null when there is none.
std::shared_ptr<Window> MouseTarget(POINT screen, LRESULT* hit, bool stopAtDisabled);
void CancelTracking(HWND hwnd);
// The caret goes with the window that has it.
void ForgetCaret(HWND hwnd);
// A scroll bar being dragged or held takes the mouse events itself.
bool TrackingTakes(const InputEvent& ev);
// Runs the auto-repeat of a held scroll arrow; never yields a message.
bool TrackingTimerDue(ThreadState& thread, MSG* msg);
bool TrackingActive();

// Scroll bars.
LRESULT ScrollBarMouse(const std::shared_ptr<Window>& w, int bar, POINT screen);
void DrawScrollBar(HDC hdc, const RECT& r, const ScrollState& s, bool vertical, bool enabled);
void InitScrollBars(Window& w);

// Text helpers.
size_t Utf8Cut(const std::string& s, size_t limit);

// Menus.
LRESULT DefSysCommand(const std::shared_ptr<Window>& w, WPARAM command, LPARAM lParam);
void DrawMenuBar(HDC hdc, const Window& w, const RECT& bar);
void DestroyWindowMenus(Window& w);

} // namespace plat::ui
