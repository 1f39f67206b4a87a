// Keyboard and mouse input: injected events wait in the thread's input
// queue and become messages when retrieved, where the target, the hit
// code, double clicks, activation by click and the cursor are settled.
#include "Core.h"

#include <platform/base/Kernel.h>
#include <platform/base/LastError.h>
#include <platform/base/Resource.h>
#include <platform/ui/Metrics.h>

#include <algorithm>
#include <cstring>

namespace plat::ui {

namespace {

// The last button press, kept to pair it with the next one. After a double click valid goes false,
// so a third quick press starts a new pair instead of making a second double click.
struct LastClick {
    bool valid = false;
    HWND hwnd = nullptr;
    UINT message = 0;
    DWORD time = 0;
    POINT pt{0, 0};
};

// Two key tables are kept: async changes as soon as an event is injected, sync when the event's
// message is handed to UpdateKeyStateFrom or the event is dropped. In both, bit 0x80 means down
// and bit 0x01 is the toggle.
struct InputGlobals {
    std::mutex lock;
    BYTE async[256] = {};
    BYTE sync[256] = {};
    POINT cursor{0, 0};
    UINT doubleClickTime = 500;
    LastClick click;
    HCURSOR cursorShape = nullptr;
    int cursorCount = 0;
    CaretState caret;
};

// The object is allocated once and not deleted, so it stays usable while other statics are
// destroyed at exit.
InputGlobals& Globals() {
    static InputGlobals* g = new InputGlobals;
    return *g;
}

// Set-1 scan codes of a US keyboard; `extended` marks the keys of the
// extended set (bit 24 of a key message's lParam).
struct ScanCode {
    int vk;
    int scan;
    bool extended;
};
// Searches take the first matching row. A scan code may stand twice, told apart by the extended
// flag: 0x35 is VK_OEM_2 plain and VK_DIVIDE extended.
constexpr ScanCode kScanCodes[] = {
    {VK_ESCAPE, 0x01, false},     {'1', 0x02, false},         {'2', 0x03, false},
    {'3', 0x04, false},           {'4', 0x05, false},         {'5', 0x06, false},
    {'6', 0x07, false},           {'7', 0x08, false},         {'8', 0x09, false},
    {'9', 0x0A, false},           {'0', 0x0B, false},         {VK_OEM_MINUS, 0x0C, false},
    {VK_OEM_PLUS, 0x0D, false},   {VK_BACK, 0x0E, false},     {VK_TAB, 0x0F, false},
    {'Q', 0x10, false},           {'W', 0x11, false},         {'E', 0x12, false},
    {'R', 0x13, false},           {'T', 0x14, false},         {'Y', 0x15, false},
    {'U', 0x16, false},           {'I', 0x17, false},         {'O', 0x18, false},
    {'P', 0x19, false},           {VK_OEM_4, 0x1A, false},    {VK_OEM_6, 0x1B, false},
    {VK_RETURN, 0x1C, false},     {VK_CONTROL, 0x1D, false},  {'A', 0x1E, false},
    {'S', 0x1F, false},           {'D', 0x20, false},         {'F', 0x21, false},
    {'G', 0x22, false},           {'H', 0x23, false},         {'J', 0x24, false},
    {'K', 0x25, false},           {'L', 0x26, false},         {VK_OEM_1, 0x27, false},
    {VK_OEM_7, 0x28, false},      {VK_OEM_3, 0x29, false},    {VK_SHIFT, 0x2A, false},
    {VK_OEM_5, 0x2B, false},      {'Z', 0x2C, false},         {'X', 0x2D, false},
    {'C', 0x2E, false},           {'V', 0x2F, false},         {'B', 0x30, false},
    {'N', 0x31, false},           {'M', 0x32, false},         {VK_OEM_COMMA, 0x33, false},
    {VK_OEM_PERIOD, 0x34, false}, {VK_OEM_2, 0x35, false},    {VK_RSHIFT, 0x36, false},
    {VK_MULTIPLY, 0x37, false},   {VK_MENU, 0x38, false},     {VK_SPACE, 0x39, false},
    {VK_CAPITAL, 0x3A, false},    {VK_F1, 0x3B, false},       {VK_F2, 0x3C, false},
    {VK_F3, 0x3D, false},         {VK_F4, 0x3E, false},       {VK_F5, 0x3F, false},
    {VK_F6, 0x40, false},         {VK_F7, 0x41, false},       {VK_F8, 0x42, false},
    {VK_F9, 0x43, false},         {VK_F10, 0x44, false},      {VK_NUMLOCK, 0x45, false},
    {VK_SCROLL, 0x46, false},     {VK_HOME, 0x47, true},      {VK_UP, 0x48, true},
    {VK_PRIOR, 0x49, true},       {VK_SUBTRACT, 0x4A, false}, {VK_LEFT, 0x4B, true},
    {VK_RIGHT, 0x4D, true},       {VK_ADD, 0x4E, false},      {VK_END, 0x4F, true},
    {VK_DOWN, 0x50, true},        {VK_NEXT, 0x51, true},      {VK_INSERT, 0x52, true},
    {VK_DELETE, 0x53, true},      {VK_F11, 0x57, false},      {VK_F12, 0x58, false},
    {VK_DIVIDE, 0x35, true},      {VK_LWIN, 0x5B, true},      {VK_RWIN, 0x5C, true},
    {VK_APPS, 0x5D, true},        {VK_NUMPAD0, 0x52, false},  {VK_DECIMAL, 0x53, false},
};

const ScanCode* ScanOf(int vk) {
    for (const auto& s : kScanCodes)
        if (s.vk == vk)
            return &s;
    return nullptr;
}

// The characters of the keys other than letters, plain and shifted.
struct KeyChars {
    int vk;
    char plain;
    char shifted;
};
// Row order matters to VkKeyScan, which stops at the first row holding a character: '*' is found
// as shifted '8' before VK_MULTIPLY is reached.
constexpr KeyChars kKeyChars[] = {
    {'0', '0', ')'},          {'1', '1', '!'},          {'2', '2', '@'},           {'3', '3', '#'},
    {'4', '4', '$'},          {'5', '5', '%'},          {'6', '6', '^'},           {'7', '7', '&'},
    {'8', '8', '*'},          {'9', '9', '('},          {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'},
    {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
    {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},     {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},
    {VK_OEM_7, '\'', '"'},    {VK_SPACE, ' ', ' '},     {VK_RETURN, '\r', '\r'},   {VK_BACK, '\b', '\b'},
    {VK_TAB, '\t', '\t'},     {VK_ESCAPE, 0x1B, 0x1B},  {VK_MULTIPLY, '*', '*'},   {VK_ADD, '+', '+'},
    {VK_SUBTRACT, '-', '-'},  {VK_DECIMAL, '.', '.'},   {VK_DIVIDE, '/', '/'},
};

// What Ctrl makes of the keys that give a control character.
struct ControlChar {
    int vk;
    char ch;
};
constexpr ControlChar kControlChars[] = {
    {VK_OEM_4, 0x1B}, {VK_OEM_5, 0x1C}, {VK_OEM_6, 0x1D},  {VK_RETURN, '\n'},
    {VK_BACK, 0x7F},  {VK_SPACE, ' '},  {VK_ESCAPE, 0x1B},
};

bool Down(const BYTE* state, int vk) {
    return (state[vk & 0xFF] & 0x80) != 0;
}

// The toggle flips on the change from up to down, so auto-repeat leaves it alone. From 0x00, a
// press gives 0x81, a repeat keeps 0x81, the release gives 0x01, and the next press gives 0x80.
void SetKey(BYTE* state, int vk, bool down) {
    vk &= 0xFF;
    if (down && !(state[vk] & 0x80))
        state[vk] ^= 0x01;
    state[vk] = BYTE(down ? (state[vk] | 0x80) : (state[vk] & ~0x80));
    // The side-specific keys move the generic one with them.
    int generic = (vk == VK_LSHIFT || vk == VK_RSHIFT)       ? VK_SHIFT
                  : (vk == VK_LCONTROL || vk == VK_RCONTROL) ? VK_CONTROL
                  : (vk == VK_LMENU || vk == VK_RMENU)       ? VK_MENU
                                                             : 0;
    // The generic key takes over just the down bit; its toggle bit is not touched here.
    if (generic)
        state[generic] = BYTE(down ? (state[generic] | 0x80) : (state[generic] & ~0x80));
}

// A null handle or a vanished window falls back to the calling thread, so the event still lands in
// a queue.
std::shared_ptr<ThreadState> ThreadOf(HWND hwnd) {
    if (auto w = Peek(hwnd); w && w->thread)
        return w->thread;
    return CurrentThreadShared();
}

// The event is added under the same lock TakeInputMessage reads with, and threads waiting on the
// queue are woken.
void Queue(const std::shared_ptr<ThreadState>& t, const InputEvent& ev) {
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    t->input.push_back(ev);
    t->wake.notify_all();
}

// Finds the deepest visible child at p, trying children in list order and recursing into the first
// that accepts the point. When no child takes it, w itself is the answer and the hit code found
// for w stays in place.
std::shared_ptr<Window> Descend(const std::shared_ptr<Window>& w, POINT p, LRESULT* hit) {
    // Over a caption or border the children are not considered.
    if (!PointIn(ClientRectScreen(*w), p))
        return w;
    // The list is copied because hit testing runs window procedures, which may add or remove
    // children during the loop.
    for (HWND h : std::vector<HWND>(w->children)) {
        auto c = Peek(h);
        if (!c || !(c->style & WS_VISIBLE) || !PointIn(WindowRectScreen(*c), p))
            continue;
        // A disabled child ends the search and its parent gets the mouse; siblings further down
        // the list are not tried.
        if (c->style & WS_DISABLED)
            return w;
        // A window of another thread is not sent WM_NCHITTEST from here; its whole rectangle
        // counts as client area.
        LRESULT ht = c->thread.get() == &CurrentThread() ? HitTest(c, p) : HTCLIENT;
        if (ht == HTTRANSPARENT)
            continue;
        *hit = ht;
        return Descend(c, p, hit);
    }
    return w;
}

WPARAM MouseKeys(const BYTE* state) {
    WPARAM mk = 0;
    if (Down(state, VK_LBUTTON))
        mk |= MK_LBUTTON;
    if (Down(state, VK_RBUTTON))
        mk |= MK_RBUTTON;
    if (Down(state, VK_MBUTTON))
        mk |= MK_MBUTTON;
    if (Down(state, VK_SHIFT))
        mk |= MK_SHIFT;
    if (Down(state, VK_CONTROL))
        mk |= MK_CONTROL;
    return mk;
}

UINT ButtonMessage(int vk, bool down) {
    switch (vk) {
    case VK_LBUTTON:
        return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case VK_RBUTTON:
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case VK_MBUTTON:
        return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    // Moves carry key 0 and end up here.
    default:
        return WM_MOUSEMOVE;
    }
}

// A null filter accepts every window; otherwise the filter window and its descendants pass.
bool FilterMatches(HWND hwnd, HWND filter) {
    return !filter || hwnd == filter || IsDescendant(filter, hwnd);
}

// Drop makes TakeInputMessage discard the event and go on to the next; Message says the MSG has
// been filled in and can be filtered.
enum class Cooked { None, Drop, Message };

// Keys go to the focus window, or to the active window as system keys when nothing has focus. The
// sync table is copied, so the lock is not held for the rest of the work.
Cooked CookKey(const InputEvent& ev, MSG* msg, bool remove) {
    InputGlobals& g = Globals();
    HWND focus = GetFocus();
    HWND target = focus ? focus : GetActiveWindow();
    if (!target)
        return Cooked::Drop;
    BYTE state[256];
    {
        std::lock_guard guard(g.lock);
        std::memcpy(state, g.sync, sizeof state);
    }
    // The press of Alt itself is not yet in the sync table, so the event's own key is tested as
    // well.
    bool alt = Down(state, VK_MENU) || ev.vk == VK_MENU;
    bool control = Down(state, VK_CONTROL);
    // Alt or F10 makes a system key unless Control is held too, so Ctrl+Alt combinations arrive as
    // ordinary keys.
    bool sys = !focus || ((alt || ev.vk == VK_F10) && !control);
    const ScanCode* sc = ScanOf(ev.vk);
    // The low 16 bits hold the repeat count, the scan code starts at bit 16, bit 29 marks Alt, bit
    // 30 a key that was down before and bit 31 a release. Pressing A once gives 0x001E0001 and
    // releasing it 0xC01E0001.
    DWORD lp = DWORD(std::clamp(ev.repeat, 1, 0xFFFF));
    if (sc)
        lp |= DWORD(sc->scan) << 16 | (sc->extended ? 1u << 24 : 0u);
    if (alt && !control)
        lp |= 1u << 29;
    // A key being released was down before, so bit 30 is set for each release.
    if (ev.previous || !ev.down)
        lp |= 1u << 30;
    if (!ev.down)
        lp |= 1u << 31;
    UINT message = ev.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    *msg = MSG{target, message, WPARAM(ev.vk), LPARAM(lp), ev.time, ev.pt};
    (void)remove;
    return Cooked::Message;
}

// Settles target, hit code and message first, then, if the event is being removed, activation and
// the cursor. With remove false no click is recorded and no window activated, so the same event
// can be looked at repeatedly and give the same kind of message.
Cooked CookMouse(const InputEvent& ev, MSG* msg, bool remove) {
    InputGlobals& g = Globals();
    UINT base = ev.kind == InputEvent::Wheel ? WM_MOUSEWHEEL : ButtonMessage(ev.vk, ev.down);
    BYTE state[256];
    {
        std::lock_guard guard(g.lock);
        std::memcpy(state, g.sync, sizeof state);
    }
    // The event's own button is applied to the local copy, so the message's key flags include it
    // while the shared table stays as it was.
    if (ev.vk)
        SetKey(state, ev.vk, ev.down);
    if (ev.kind == InputEvent::Wheel) {
        // The wheel goes to the focus window, or else the active one, wherever the pointer is, and
        // its position stays in screen coordinates.
        HWND target = GetFocus() ? GetFocus() : GetActiveWindow();
        if (!target)
            return Cooked::Drop;
        *msg = MSG{
            target,  WM_MOUSEWHEEL, MAKEWPARAM(int(MouseKeys(state)), ev.delta), MAKELPARAM(ev.pt.x, ev.pt.y),
            ev.time, ev.pt};
        return Cooked::Message;
    }
    // Under capture no hit test is made and the code stays HTCLIENT, so the capturing window gets
    // client messages even for points outside it.
    LRESULT ht = HTCLIENT;
    std::shared_ptr<Window> target;
    HWND capture = GetCapture();
    if (capture)
        target = Peek(capture);
    // A capture handle that no longer leads to a window counts as no capture, and the normal
    // search decides.
    if (!target) {
        capture = nullptr;
        target = MouseTarget(ev.pt, &ht, true);
    }
    if (!target)
        return Cooked::Drop;
    // MouseTarget reports a disabled top-level window this way. On removal the window hears of the
    // press or move through WM_SETCURSOR, and the event itself is discarded.
    if (ht == HTERROR) {
        if (remove)
            Deliver(target, WM_SETCURSOR, WPARAM(HandleValue(target->handle)),
                    MAKELPARAM(int(HTERROR), int(base)));
        return Cooked::Drop;
    }
    UINT message = base;
    bool client = ht == HTCLIENT;
    // Non-client messages lie in the same order as the client ones: WM_LBUTTONDOWN, 0x201, becomes
    // 0x201 - 0x200 + 0xA0 = 0xA1, which is WM_NCLBUTTONDOWN.
    if (!client)
        message = base - WM_MOUSEFIRST + WM_NCMOUSEMOVE;
    bool buttonDown = ev.vk && ev.down;
    if (buttonDown) {
        std::lock_guard guard(g.lock);
        LastClick& last = g.click;
        // Outside the client area double clicks need no class style; inside, the class must have
        // CS_DBLCLKS.
        bool wantsDouble = !client || (target->cls && (target->cls->style & CS_DBLCLKS));
        // The allowed distance is half the metric on each side: a width of 4 accepts a second
        // press 2 pixels away but not 3.
        int halfX = GetSystemMetrics(SM_CXDOUBLECLK) / 2, halfY = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        // The pair must agree in window and message, so left then right, or client then caption,
        // is not a double click. Subtracting as DWORD survives the tick counter wrapping: 0x10 -
        // 0xFFFFFFF0 is 0x20, or 32 milliseconds.
        bool isDouble = wantsDouble && last.valid && last.message == message && last.hwnd == target->handle &&
                        DWORD(ev.time - last.time) <= g.doubleClickTime &&
                        std::abs(ev.pt.x - last.pt.x) <= halfX && std::abs(ev.pt.y - last.pt.y) <= halfY;
        // A mere look must not change the record, or the later removal of the same press would
        // pair it with itself.
        if (remove) {
            if (isDouble)
                last.valid = false;
            else
                last = LastClick{true, target->handle, message, ev.time, ev.pt};
        }
        // The shift comes after recording, so the record holds the plain press. Double-click
        // messages lie two above the press: 0x201 becomes 0x203, and 0xA1 becomes 0xA3.
        if (isDouble)
            message += 2;
    }
    if (client) {
        // Client messages carry coordinates from the client origin: screen x 130 with the origin
        // at 100 gives 30. The MSG's own point stays in screen coordinates.
        POINT o = ClientOriginScreen(*target);
        *msg = MSG{target->handle, message, MouseKeys(state), MAKELPARAM(ev.pt.x - o.x, ev.pt.y - o.y),
                   ev.time,        ev.pt};
    } else {
        *msg = MSG{target->handle, message, WPARAM(ht), MAKELPARAM(ev.pt.x, ev.pt.y), ev.time, ev.pt};
    }
    if (!remove)
        return Cooked::Message;
    // A press in a window whose root is not active asks the target first whether to activate. The
    // press message is already built, so activation does not alter its coordinates or hit code.
    if (buttonDown && !capture) {
        auto root = RootOf(target);
        if (root && root->handle != GetActiveWindow() && !(root->exStyle & WS_EX_NOACTIVATE)) {
            LRESULT r = Deliver(target, WM_MOUSEACTIVATE, WPARAM(HandleValue(root->handle)),
                                MAKELPARAM(int(ht), int(base)));
            if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT)
                Activate(root->handle, WA_CLICKACTIVE);
            // The two EAT answers swallow the press; with MA_ACTIVATEANDEAT the activation has
            // already taken place by now.
            if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT)
                return Cooked::Drop;
            // Answering or being activated may have destroyed the target.
            if (Peek(target->handle) != target)
                return Cooked::Drop;
        }
    }
    // While a window has the capture, WM_SETCURSOR is not sent.
    if (!capture)
        Deliver(target, WM_SETCURSOR, WPARAM(HandleValue(target->handle)), MAKELPARAM(int(ht), int(base)));
    // The WM_SETCURSOR handler may also destroy the target, and a message for a dead window must
    // not be returned.
    return Peek(target->handle) == target ? Cooked::Message : Cooked::Drop;
}

} // namespace

// Walks the top-level windows from the front of the list. With stopAtDisabled a disabled window
// covers those behind it and is returned with HTERROR; without it the search looks through such
// windows. When null is returned, hit is left as the caller set it.
std::shared_ptr<Window> MouseTarget(POINT p, LRESULT* hit, bool stopAtDisabled) {
    std::vector<HWND> tops;
    {
        Core& c = TheCore();
        std::lock_guard guard(c.lock);
        // The list is copied so the core lock is free while window procedures answer the hit test.
        tops = c.topLevels;
    }
    for (HWND h : tops) {
        auto w = Peek(h);
        if (!w || !(w->style & WS_VISIBLE) || !PointIn(WindowRectScreen(*w), p))
            continue;
        if ((w->style & WS_DISABLED) && !stopAtDisabled)
            continue;
        if (w->style & WS_DISABLED) {
            *hit = HTERROR;
            return w;
        }
        LRESULT ht = w->thread.get() == &CurrentThread() ? HitTest(w, p) : HTCLIENT;
        // A window that calls itself transparent at this point lets the ones behind it be tried.
        if (ht == HTTRANSPARENT)
            continue;
        *hit = ht;
        return Descend(w, p, hit);
    }
    return nullptr;
}

LRESULT HitTest(const std::shared_ptr<Window>& w, POINT screen) {
    return Deliver(w, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
}

// Works on the front of the queue. Dropped events are removed and the loop goes on; a front event
// whose message fails the filter stays and ends the search, so later events cannot overtake it. On
// false, msg is not written.
bool TakeInputMessage(ThreadState& t, MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
    for (;;) {
        InputEvent ev;
        {
            Core& c = TheCore();
            std::lock_guard guard(c.lock);
            if (t.input.empty())
                return false;
            // The event is copied and stays queued while it is turned into a message, because that
            // step calls window procedures and must run without the core lock.
            ev = t.input.front();
        }
        auto pop = [&] {
            Core& c = TheCore();
            std::lock_guard guard(c.lock);
            // A handler may have retrieved input itself in the meantime and emptied the queue.
            if (!t.input.empty())
                t.input.pop_front();
        };
        // Events taken by tracking yield no message, even when the caller is just looking.
        if (ev.kind == InputEvent::Mouse && TrackingTakes(ev)) {
            pop();
            continue;
        }
        MSG m{};
        Cooked cooked;
        if (ev.kind == InputEvent::Leave) {
            // The window may have been destroyed after the event was queued.
            cooked = IsWindow(ev.window) ? Cooked::Message : Cooked::Drop;
            m = MSG{ev.window, WM_MOUSELEAVE, 0, 0, ev.time, ev.pt};
        } else if (ev.kind == InputEvent::Char) {
            // Characters without a key become WM_CHAR directly with a repeat count of 1; with no
            // focus window they are dropped. The BYTE cast keeps codes from 0x80 up from turning
            // negative.
            HWND target = GetFocus();
            cooked = target ? Cooked::Message : Cooked::Drop;
            m = MSG{target, WM_CHAR, WPARAM(BYTE(ev.vk)), 1, ev.time, ev.pt};
        } else if (ev.kind == InputEvent::Key) {
            cooked = CookKey(ev, &m, remove);
        } else {
            cooked = CookMouse(ev, &m, remove);
        }
        if (cooked == Cooked::Drop) {
            // Dropped events leave the queue even without remove; otherwise the loop would meet
            // the same one again.
            pop();
            if (ev.kind == InputEvent::Key || ev.kind == InputEvent::Mouse) {
                // The keys and buttons still move, as the hardware did.
                InputGlobals& g = Globals();
                // No message will carry this change to UpdateKeyStateFrom, so the sync table is
                // updated here. Without it a dropped release would leave the key looking held.
                std::lock_guard guard(g.lock);
                if (ev.vk)
                    SetKey(g.sync, ev.vk, ev.down);
            }
            continue;
        }
        if (!FilterMatches(m.hwnd, filter) || !InMessageRange(m.message, first, last))
            return false;
        if (remove)
            pop();
        *msg = m;
        return true;
    }
}

// Brings the sync table up to the given message. GetKeyState thus shows the keys as of the
// messages handled so far, while later injected events may already show in GetAsyncKeyState.
// Double clicks count as presses because they replace the press message.
void UpdateKeyStateFrom(const MSG& msg) {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        SetKey(g.sync, int(msg.wParam), true);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        SetKey(g.sync, int(msg.wParam), false);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        SetKey(g.sync, VK_LBUTTON, true);
        break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
        SetKey(g.sync, VK_LBUTTON, false);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
        SetKey(g.sync, VK_RBUTTON, true);
        break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
        SetKey(g.sync, VK_RBUTTON, false);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        SetKey(g.sync, VK_MBUTTON, true);
        break;
    case WM_MBUTTONUP:
        SetKey(g.sync, VK_MBUTTON, false);
        break;
    default:
        break;
    }
}

void ForgetCaret(HWND hwnd) {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    // A caret that has since moved to another window is kept.
    if (g.caret.hwnd == hwnd)
        g.caret = CaretState{};
}

} // namespace plat::ui

namespace plat {

using namespace ui;

// The down bit moves to the sign bit, so a held key reads as negative: 0x81 becomes 0x8001, and
// 0x01 stays 1 for a key that is up but toggled on.
int16_t GetKeyState(int vk) {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    BYTE s = g.sync[vk & 0xFF];
    return int16_t(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

// Reports just the down bit, as of the latest injected event; the toggle bit is left out.
int16_t GetAsyncKeyState(int vk) {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    return (g.async[vk & 0xFF] & 0x80) ? int16_t(0x8000) : 0;
}

BOOL GetKeyboardState(BYTE* state256) {
    if (!state256)
        return FALSE;
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    std::memcpy(state256, g.sync, 256);
    return TRUE;
}

// Replaces the sync table whole, toggles included. The async table is not affected.
BOOL SetKeyboardState(const BYTE* state256) {
    if (!state256)
        return FALSE;
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    std::memcpy(g.sync, state256, 256);
    return TRUE;
}

// Returns 1 with a character stored, or 0 with out untouched. The scan code and flags are ignored,
// and Ctrl+Alt gives no character.
int ToAscii(UINT vk, UINT, const BYTE* state, WORD* out, UINT) {
    if (!state || !out)
        return 0;
    bool shift = Down(state, VK_SHIFT), control = Down(state, VK_CONTROL), alt = Down(state, VK_MENU);
    bool caps = (state[VK_CAPITAL] & 0x01) != 0;
    if (control && alt)
        return 0;
    // Control turns letters into 1 to 26, so Ctrl+C gives 67 - 65 + 1 = 3. Otherwise Shift and
    // Caps Lock cancel each other: both or neither give lower case.
    if (vk >= 'A' && vk <= 'Z') {
        if (control)
            *out = WORD(vk - 'A' + 1);
        else
            *out = WORD((shift != caps) ? vk : vk - 'A' + 'a');
        return 1;
    }
    if (vk >= UINT(VK_NUMPAD0) && vk <= UINT(VK_NUMPAD0 + 9)) {
        if (control)
            return 0;
        *out = WORD('0' + (vk - VK_NUMPAD0));
        return 1;
    }
    // With Control held, keys outside this short table give nothing, so Ctrl+1 does not type a
    // digit.
    if (control) {
        for (const auto& c : kControlChars)
            if (UINT(c.vk) == vk) {
                *out = WORD(BYTE(c.ch));
                return 1;
            }
        return 0;
    }
    for (const auto& k : kKeyChars)
        if (UINT(k.vk) == vk) {
            *out = WORD(BYTE(shift ? k.shifted : k.plain));
            return 1;
        }
    return 0;
}

UINT MapVirtualKey(UINT code, UINT mapType) {
    switch (mapType) {
    case MAPVK_VK_TO_VSC:
        if (const ScanCode* s = ScanOf(int(code)))
            return UINT(s->scan);
        return 0;
    case MAPVK_VSC_TO_VK:
        // Extended rows are skipped, so 0x52 gives VK_NUMPAD0 and not VK_INSERT.
        for (const auto& s : kScanCodes)
            if (UINT(s.scan) == code && !s.extended)
                return UINT(s.vk);
        return 0;
    case MAPVK_VK_TO_CHAR: {
        // An all-up keyboard gives the unshifted character. Letters come out in lower case and are
        // raised again below, so the A key maps to 65.
        BYTE none[256] = {};
        WORD ch = 0;
        if (ToAscii(code, 0, none, &ch, 0) != 1)
            return 0;
        return (ch >= 'a' && ch <= 'z') ? UINT(ch - 'a' + 'A') : ch;
    }
    default:
        return 0;
    }
}

// The low byte is the key, 0x100 asks for Shift and 0x200 for Control; -1 means no key gives the
// character. 'a' returns 0x41 and 'A' returns 0x141.
int16_t VkKeyScan(char ch) {
    unsigned char c = (unsigned char)ch;
    if (c >= 'a' && c <= 'z')
        return int16_t(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z')
        return int16_t(0x100 | c);
    for (const auto& k : kKeyChars) {
        if ((unsigned char)k.plain == c)
            return int16_t(k.vk);
        if ((unsigned char)k.shifted == c)
            return int16_t(0x100 | k.vk);
    }
    // Tested after the table, so 8, 9 and 13 come back as Backspace, Tab and Return. 10 is not in
    // the table and becomes 0x200 | 'J', that is Ctrl+J.
    if (c >= 1 && c <= 26)
        return int16_t(0x200 | (c - 1 + 'A'));
    return -1;
}

void InjectKey(int vk, bool down, int repeat) {
    InputGlobals& g = Globals();
    InputEvent ev;
    ev.kind = InputEvent::Key;
    ev.vk = vk & 0xFF;
    ev.down = down;
    ev.repeat = std::clamp(repeat, 1, 0xFFFF);
    ev.time = GetTickCount();
    {
        std::lock_guard guard(g.lock);
        // Read before SetKey, or the press would count itself as an earlier one.
        ev.previous = Down(g.async, ev.vk);
        SetKey(g.async, ev.vk, down);
        ev.pt = g.cursor;
    }
    // This picks the queue; the window that gets the message is chosen again in CookKey, by the
    // focus at retrieval.
    HWND target = GetFocus() ? GetFocus() : GetActiveWindow();
    Queue(ThreadOf(target), ev);
}

// Modifiers go down first and come up in reverse order around the key, so the key's own press and
// release both see them held.
void InjectKeyPress(int vk, unsigned modifiers) {
    const std::pair<unsigned, int> mods[] = {
        {INJECT_CONTROL, VK_CONTROL}, {INJECT_SHIFT, VK_SHIFT}, {INJECT_ALT, VK_MENU}};
    for (const auto& m : mods)
        if (modifiers & m.first)
            InjectKey(m.second, true);
    InjectKey(vk, true);
    InjectKey(vk, false);
    for (auto it = std::rbegin(mods); it != std::rend(mods); ++it)
        if (modifiers & it->first)
            InjectKey(it->second, false);
}

// Each character is typed as the key press VkKeyScan names, with its modifiers. Characters from
// 0x80 up, or without a key, are queued as Char events and produce no key messages. A null text
// types nothing.
void InjectText(const char* text) {
    for (const char* p = text; p && *p; ++p) {
        int16_t scan = VkKeyScan(*p);
        if (((unsigned char)*p) >= 0x80 || scan == -1) {
            InputEvent ev;
            ev.kind = InputEvent::Char;
            ev.vk = (unsigned char)*p;
            ev.time = GetTickCount();
            Queue(ThreadOf(GetFocus()), ev);
            continue;
        }
        unsigned mods = ((scan & 0x100) ? INJECT_SHIFT : 0) | ((scan & 0x200) ? INJECT_CONTROL : 0);
        InjectKeyPress(scan & 0xFF, mods);
    }
}

namespace {

// The cursor position and async table change at once, before any thread retrieves the event. The
// window under the pointer is looked up here just to choose a queue; CookMouse settles the real
// target later.
void QueueMouse(int vk, bool down, POINT screen, InputEvent::Kind kind = InputEvent::Mouse, int delta = 0) {
    InputGlobals& g = Globals();
    InputEvent ev;
    ev.kind = kind;
    ev.vk = vk;
    ev.down = down;
    ev.pt = screen;
    ev.delta = delta;
    ev.time = GetTickCount();
    {
        std::lock_guard guard(g.lock);
        g.cursor = screen;
        if (vk)
            SetKey(g.async, vk, down);
    }
    HWND capture = GetCapture();
    std::shared_ptr<ThreadState> thread;
    // The capturing window's thread comes first, then that of the frontmost visible top-level
    // window around the point, and at last the calling thread.
    if (auto w = Peek(capture))
        thread = w->thread;
    if (!thread) {
        Core& c = TheCore();
        std::vector<HWND> tops;
        {
            std::lock_guard guard(c.lock);
            tops = c.topLevels;
        }
        for (HWND h : tops)
            if (auto w = Peek(h); w && (w->style & WS_VISIBLE) && PointIn(WindowRectScreen(*w), screen)) {
                thread = w->thread;
                break;
            }
    }
    Queue(thread ? thread : CurrentThreadShared(), ev);
}

} // namespace

void InjectMouseMove(POINT screen) {
    // Key 0 marks a plain move, so no button state is changed.
    QueueMouse(0, false, screen);
}

void InjectMouseButton(int button, bool down, POINT screen) {
    QueueMouse(button, down, screen);
}

void InjectClick(int button, POINT screen) {
    QueueMouse(button, true, screen);
    QueueMouse(button, false, screen);
}

void InjectClientClick(HWND hwnd, int x, int y, int button) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    InjectClick(button, p);
}

void InjectMouseWheel(int delta, POINT screen) {
    QueueMouse(0, false, screen, InputEvent::Wheel, delta);
}

// Goes to the named window's thread whatever the pointer is over, and carries the last known
// cursor position.
void InjectMouseLeave(HWND window) {
    InputEvent ev;
    ev.kind = InputEvent::Leave;
    ev.window = window;
    ev.time = GetTickCount();
    {
        InputGlobals& g = Globals();
        std::lock_guard guard(g.lock);
        ev.pt = g.cursor;
    }
    Queue(ThreadOf(window), ev);
}

// Clears key states, the pending click and the double-click time. The cursor, the caret and events
// already queued stay as they are.
void ResetInputState() {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    std::memset(g.async, 0, sizeof g.async);
    std::memset(g.sync, 0, sizeof g.sync);
    g.click = LastClick{};
    g.doubleClickTime = 500;
}

UINT GetDoubleClickTime() {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    return g.doubleClickTime;
}

BOOL SetDoubleClickTime(UINT milliseconds) {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    // Zero restores the default of 500 milliseconds.
    g.doubleClickTime = milliseconds ? milliseconds : 500;
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    if (!point)
        return FALSE;
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    *point = g.cursor;
    return TRUE;
}

// Just the stored position changes; no mouse event is queued, so no window hears of a move.
BOOL SetCursorPos(int x, int y) {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    g.cursor = POINT{x, y};
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old;
    {
        InputGlobals& g = Globals();
        std::lock_guard guard(g.lock);
        old = g.cursorShape;
        g.cursorShape = cursor;
    }
    // The display is told after the lock is released, and not when the shape is unchanged.
    if (old != cursor)
        ui::PresentCursor(cursor);
    return old;
}

HCURSOR GetCursor() {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    return g.cursorShape;
}

// Calls add up: two hides need two shows to return to the former count. The result is the count
// after the change.
int ShowCursor(BOOL show) {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    g.cursorCount += show ? 1 : -1;
    return g.cursorCount;
}

// Without an instance the handle is the system cursor's number itself, from 32512 to 32650; with
// one it is a pointer to the resource entry. Values up to 0xFFFF therefore mean a number, which
// CursorResourceData and CursorId rely on.
HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
    if (!instance) {
        uintptr_t id = reinterpret_cast<uintptr_t>(name);
        if (!IS_INTRESOURCE(name) || id < 32512 || id > 32650)
            return nullptr;
        return reinterpret_cast<HCURSOR>(id);
    }
    const ResourceEntry* e = IS_INTRESOURCE(name) ? FindResource(instance, ResourceType::Cursor,
                                                                 unsigned(reinterpret_cast<uintptr_t>(name)))
                                                  : FindResource(instance, ResourceType::Cursor, name);
    if (!e) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(const_cast<ResourceEntry*>(e));
}

// Null and system cursors have no entry to read, so they return false and leave the outputs unset.
bool CursorResourceData(HCURSOR cursor, const void** data, size_t* size) {
    if (reinterpret_cast<uintptr_t>(cursor) <= 0xFFFF || !data || !size)
        return false;
    const auto* entry = reinterpret_cast<const ResourceEntry*>(cursor);
    *data = entry->data;
    *size = entry->size;
    return true;
}

uintptr_t CursorId(HCURSOR cursor) {
    uintptr_t v = reinterpret_cast<uintptr_t>(cursor);
    if (v <= 0xFFFF)
        return v;
    return reinterpret_cast<const ResourceEntry*>(cursor)->id;
}

// Replaces any caret there was, whichever window had it. A zero width or height becomes the border
// metric, and the bitmap is ignored.
BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
    if (!FindOwn(hwnd, "CreateCaret"))
        return FALSE;
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    g.caret = CaretState{hwnd, width ? width : GetSystemMetrics(SM_CXBORDER),
                         height ? height : GetSystemMetrics(SM_CYBORDER), POINT{0, 0}, 1};
    return TRUE;
}

BOOL DestroyCaret() {
    InputGlobals& g = Globals();
    HWND hwnd = nullptr;
    {
        std::lock_guard guard(g.lock);
        hwnd = g.caret.hwnd;
    }
    // Only the thread whose window has the caret may take it away.
    auto owner = Peek(hwnd);
    if (!owner || owner->thread.get() != &CurrentThread())
        return FALSE;
    std::lock_guard guard(g.lock);
    // The owner was checked without the lock, so the caret may have passed to another window in
    // between; that one is left alone.
    if (g.caret.hwnd == hwnd)
        g.caret = CaretState{};
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    if (!g.caret.hwnd)
        return FALSE;
    g.caret.pos = POINT{x, y};
    return TRUE;
}

BOOL GetCaretPos(POINT* point) {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    // Unlike SetCaretPos, this does not require that a caret exists.
    if (!point)
        return FALSE;
    *point = g.caret.pos;
    return TRUE;
}

// Hides nest, so two HideCaret calls need two ShowCaret calls. The call fails once the count is 0,
// which keeps it from going below. A null hwnd accepts whichever window has the caret.
BOOL ShowCaret(HWND hwnd) {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    if (!g.caret.hwnd || (hwnd && hwnd != g.caret.hwnd) || g.caret.hideCount == 0)
        return FALSE;
    --g.caret.hideCount;
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    if (!g.caret.hwnd || (hwnd && hwnd != g.caret.hwnd))
        return FALSE;
    ++g.caret.hideCount;
    return TRUE;
}

CaretState GetCaretState() {
    InputGlobals& g = Globals();
    std::lock_guard guard(g.lock);
    return g.caret;
}

HWND WindowFromPoint(POINT point) {
    LRESULT ht = HTNOWHERE;
    // Disabled top-level windows are looked through here, while a disabled child gives its parent,
    // as Descend decides.
    auto w = MouseTarget(point, &ht, false);
    if (!w || ht == HTERROR)
        return nullptr;
    return w->handle;
}

} // namespace plat
