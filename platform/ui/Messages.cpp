// The message queue of each thread: sending, posting, retrieving in the
// platform's order (posted, quit, input, WM_PAINT, WM_TIMER) and
// dispatching; and the timers behind WM_TIMER.
#include "Core.h"

#include <platform/base/Kernel.h>
#include <platform/base/LastError.h>

#include <algorithm>
#include <chrono>

namespace plat::ui {

namespace {

// Filter value that selects messages posted to the thread itself, those with a null hwnd.
// GetMessage lets the same value through without looking it up as a window.
const HWND kThreadOnly = reinterpret_cast<HWND>(intptr_t(-1));

bool WindowMatches(HWND hwnd, HWND filter) {
    if (!filter)
        return true;
    if (filter == kThreadOnly)
        return hwnd == nullptr;
    return hwnd == filter || IsDescendant(filter, hwnd);
}

POINT CursorNow() {
    POINT p{0, 0};
    GetCursorPos(&p);
    return p;
}

// WindowMatches under the core lock.
bool WindowMatchesLocked(Core& c, HWND hwnd, HWND filter) {
    if (!filter)
        return true;
    if (filter == kThreadOnly)
        return hwnd == nullptr;
    // Handles index the table up to 0xFFFF, so a longer climb could only be going round in a
    // circle; the bound ends it with no match.
    for (int depth = 0; hwnd && depth < 0x10000; ++depth) {
        if (hwnd == filter)
            return true;
        uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
        auto w = v <= 0xFFFF ? c.table[v] : nullptr;
        if (!w || !(w->style & WS_CHILD))
            return false;
        hwnd = w->parent;
    }
    return false;
}

// Scans the posted messages oldest first and takes the first that passes both filters. The quit
// flag is looked at only after that scan fails: with WM_USER queued and quit set, unfiltered
// removing calls give WM_USER first and WM_QUIT next. The window filter has no say over WM_QUIT,
// so a loop that retrieves for one window still ends.
bool TakePosted(ThreadState& t, MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    for (auto it = t.posted.begin(); it != t.posted.end(); ++it)
        if (WindowMatchesLocked(c, it->hwnd, filter) && InMessageRange(it->message, first, last)) {
            *msg = *it;
            if (remove)
                t.posted.erase(it);
            return true;
        }
    if (t.quit && InMessageRange(WM_QUIT, first, last)) {
        *msg = MSG{nullptr, WM_QUIT, WPARAM(t.quitCode), 0, GetTickCount(), CursorNow()};
        if (remove)
            t.quit = false;
        return true;
    }
    return false;
}

// Takes no remove flag because this WM_PAINT has no queue entry: it is made up from the window's
// marks and comes again until painting or validation clears them.
bool TakePaint(ThreadState& t, MSG* msg, HWND filter, UINT first, UINT last) {
    if (!InMessageRange(WM_PAINT, first, last) || filter == kThreadOnly)
        return false;
    HWND h = FindPaintWindow(t, filter);
    if (!h)
        return false;
    *msg = MSG{h, WM_PAINT, 0, 0, GetTickCount(), CursorNow()};
    return true;
}

// The signed difference survives the wrap of the tick count: due 0xFFFFFFF0 and now 0x10 give 32,
// so the timer is due. It holds while the two lie less than 2^31 ms apart, the limit SetTimer
// keeps elapse under.
bool Due(const Timer& timer, DWORD now) {
    return int32_t(now - timer.due) >= 0;
}

bool TakeTimer(ThreadState& t, MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
    if (!InMessageRange(WM_TIMER, first, last))
        return false;
    DWORD now = GetTickCount();
    Timer* pick = nullptr;
    for (auto& timer : t.timers)
        if (Due(timer, now) && WindowMatches(timer.hwnd, filter) &&
            (!pick || int32_t(timer.due - pick->due) < 0))
            pick = &timer;
    if (!pick)
        return false;
    *msg = MSG{pick->hwnd, WM_TIMER, pick->id, reinterpret_cast<LPARAM>(pick->proc), now, CursorNow()};
    // A look without removal leaves due alone, so the same timer is found again. On removal due
    // moves past now in whole periods: due 1000, elapse 100 and now 1350 give 4 periods and due
    // 1400, which keeps the original beat.
    if (remove) {
        // Periods that passed unseen make no extra messages.
        DWORD periods = (now - pick->due) / std::max<UINT>(pick->elapse, 1) + 1;
        pick->due += periods * std::max<UINT>(pick->elapse, 1);
    }
    return true;
}

// Under the core lock: whether something posted or injected waits.
bool Pending(const ThreadState& t) {
    // Paint marks and due timers are not counted, so callers have to look again with PeekInternal
    // after a wait even when this is false.
    return !t.posted.empty() || !t.input.empty() || t.quit;
}

bool WaitForSomething(ThreadState& t, bool once) {
    Core& c = TheCore();
    std::unique_lock guard(c.lock);
    // Tested under the same lock the posting functions push under, so a message posted since the
    // caller's last look is seen here and not slept through.
    if (Pending(t))
        return true;
    // Timers and held scroll arrows run on the tick clock, which a test may
    // move from another thread: look again every few milliseconds.
    bool timed = !t.timers.empty() || once || TrackingActive();
    if (timed)
        t.wake.wait_for(guard, std::chrono::milliseconds(5));
    else
        t.wake.wait(guard);
    return Pending(t);
}

} // namespace

// Asks the sources in turn, and the first with a match ends the search; reordering the chain
// changes which message a program sees first. msg is written only on success.
bool PeekInternal(MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
    ThreadState& t = CurrentThread();
    MSG m{};
    bool got = TakePosted(t, &m, filter, first, last, remove) ||
               TakeInputMessage(t, &m, filter, first, last, remove) ||
               TakePaint(t, &m, filter, first, last) || TrackingTimerDue(t, &m) ||
               TakeTimer(t, &m, filter, first, last, remove);
    if (!got)
        return false;
    *msg = m;
    // Key state and the time and position behind GetMessageTime and GetMessagePos follow removed
    // messages; a mere look changes none of them.
    if (remove) {
        t.last = m;
        UpdateKeyStateFrom(m);
    }
    return true;
}

} // namespace plat::ui

namespace plat {

using namespace ui;

// Delivers at once, without the queue. A broadcast goes only to the calling thread's top-level
// windows and returns 1 whatever they answer, while the broadcast of PostMessage reaches other
// threads too.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        std::vector<HWND> tops;
        {
            Core& c = TheCore();
            std::lock_guard guard(c.lock);
            for (HWND h : c.topLevels)
                if (auto w = c.table[HandleValue(h)]; w && w->thread.get() == &CurrentThread())
                    tops.push_back(h);
        }
        // The handles are collected under the lock but sent to after its release, since a window
        // procedure may call back into functions that take it.
        for (HWND h : tops)
            Send(h, message, wParam, lParam);
        return 1;
    }
    auto w = FindOwn(hwnd, "SendMessage");
    if (!w || IsDesktop(*w))
        return 0;
    return Deliver(w, message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!hwnd)
        return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
    Core& c = TheCore();
    DWORD time = GetTickCount();
    POINT pt = CursorNow();
    std::lock_guard guard(c.lock);
    if (hwnd == HWND_BROADCAST) {
        for (HWND h : c.topLevels)
            if (auto w = c.table[HandleValue(h)]; w && w->thread) {
                w->thread->posted.push_back(MSG{h, message, wParam, lParam, time, pt});
                w->thread->wake.notify_all();
            }
        return TRUE;
    }
    uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
    std::shared_ptr<Window> w = v <= 0xFFFF ? c.table[v] : nullptr;
    if (!w || !w->thread) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->thread->posted.push_back(MSG{hwnd, message, wParam, lParam, time, pt});
    w->thread->wake.notify_all();
    return TRUE;
}

BOOL PostThreadMessage(DWORD thread, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD time = GetTickCount();
    POINT pt = CursorNow();
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    auto it = c.threads.find(thread);
    // The map holds weak references: an entry whose thread state is gone fails like an unknown id,
    // and the locked pointer keeps the state alive during the push.
    auto t = it == c.threads.end() ? nullptr : it->second.lock();
    if (!t) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    t->posted.push_back(MSG{nullptr, message, wParam, lParam, time, pt});
    t->wake.notify_all();
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    ThreadState& t = CurrentThread();
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    // Only a flag is set, so a second call replaces the exit code rather than adding another
    // WM_QUIT. No wake is needed: the thread that would wait is the one running this.
    t.quit = true;
    t.quitCode = exitCode;
}

// Returns 0 for WM_QUIT and -1 for a null msg or a bad window. As -1 is nonzero, a loop that tests
// only for zero runs on after an error.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
    if (msg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (hwnd && hwnd != reinterpret_cast<HWND>(intptr_t(-1)) && !FindOwn(hwnd, "GetMessage"))
        return -1;
    ThreadState& t = CurrentThread();
    for (;;) {
        if (PeekInternal(msg, hwnd, first, last, true))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        // With a display its events wake us too: wait on it in short
        // steps, looking at our own queue between them.
        if (!PresenterWait(10))
            WaitForSomething(t, false);
    }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags) {
    if (msg == nullptr)
        return FALSE;
    return PeekInternal(msg, hwnd, first, last, (flags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WaitMessage() {
    ThreadState& t = CurrentThread();
    MSG m;
    while (!PeekInternal(&m, nullptr, 0, 0, false))
        if (!PresenterWait(10))
            WaitForSomething(t, true);
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    BYTE state[256];
    GetKeyboardState(state);
    WORD ch = 0;
    // The scan code sits in bits 16 to 23 of lParam: 0x001E0001 gives 0x1E. Any result but exactly
    // one character, such as a dead key, posts nothing.
    if (ToAscii(UINT(msg->wParam), (UINT(msg->lParam) >> 16) & 0xFF, state, &ch, 0) != 1)
        return FALSE;
    UINT kind = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    ThreadState& t = CurrentThread();
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    // The character comes before anything posted after the key.
    t.posted.push_front(MSG{msg->hwnd, kind, WPARAM(ch & 0xFF), msg->lParam, msg->time, msg->pt});
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (msg == nullptr)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        ThreadState& t = CurrentThread();
        // The message carries a raw function pointer, so it is called only while a timer with that
        // procedure and id still exists. A timer killed between retrieval and dispatch is dropped
        // here.
        bool live = std::any_of(t.timers.begin(), t.timers.end(), [&](const Timer& timer) {
            return timer.proc == proc && timer.id == msg->wParam;
        });
        if (live)
            proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    auto w = FindOwn(msg->hwnd, "DispatchMessage");
    if (!w || IsDesktop(*w))
        return 0;
    return Deliver(w, msg->message, msg->wParam, msg->lParam, true);
}

LONG GetMessageTime() {
    return LONG(CurrentThread().last.time);
}

DWORD GetMessagePos() {
    const POINT& p = CurrentThread().last.pt;
    // Each coordinate wraps to 16 bits: x -5 and y 10 pack as 0x000AFFFB.
    return DWORD(WORD(int16_t(p.x))) | (DWORD(WORD(int16_t(p.y))) << 16);
}

BOOL InSendMessage() {
    return FALSE;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (proc == nullptr)
        return 0;
    return proc(hwnd, message, wParam, lParam);
}

UINT RegisterWindowMessage(const char* name) {
    if (name == nullptr || name[0] == 0 || IS_INTRESOURCE(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    auto it = c.registeredMessages.find(name);
    if (it != c.registeredMessages.end())
        return it->second;
    if (c.nextRegisteredMessage > 0xFFFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    UINT id = c.nextRegisteredMessage++;
    c.registeredMessages.emplace(name, id);
    return id;
}

uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapse, TIMERPROC proc) {
    if (hwnd && !FindOwn(hwnd, "SetTimer"))
        return 0;
    ThreadState& t = CurrentThread();
    // The platform keeps periods between 10 ms and about 24.8 days.
    elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
    // Without a window, id counts only if it names a live thread timer, which is then replaced.
    // Otherwise the counter, running from 1 to 0x7FFF, supplies the id, and the caller must keep
    // the returned one for KillTimer.
    if (!hwnd) {
        auto existing = std::find_if(t.timers.begin(), t.timers.end(),
                                     [&](const Timer& x) { return !x.hwnd && x.id == id && id != 0; });
        if (existing == t.timers.end()) {
            id = t.nextThreadTimer++;
            if (t.nextThreadTimer > 0x7FFF)
                t.nextThreadTimer = 1;
        }
    }
    auto it = std::find_if(t.timers.begin(), t.timers.end(),
                           [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
    Timer timer{hwnd, id, elapse, GetTickCount() + elapse, proc};
    if (it != t.timers.end())
        *it = timer;
    else
        t.timers.push_back(timer);
    // A window timer with id 0 is stored under 0 but reported as 1, because a result of 0 means
    // failure.
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, uintptr_t id) {
    ThreadState& t = CurrentThread();
    auto it = std::find_if(t.timers.begin(), t.timers.end(),
                           [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
    if (it == t.timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    t.timers.erase(it);
    return TRUE;
}

} // namespace plat
