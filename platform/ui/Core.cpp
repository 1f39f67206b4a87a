/*
 * Keeps the one process-wide state of the window layer and the ways into it: handle lookup, the
 * calling thread's record and message delivery. A lookup turns a handle into a shared Window, and
 * FindOwn goes on to compare its thread with the caller's. Each access here to the table, the
 * thread map or the observer takes the core's lock for a short block and drops it before an
 * observer or window procedure runs.
 */
#include "Core.h"

#include <platform/base/LastError.h>

#include <atomic>
#include <cstdio>

namespace plat::ui {

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        // Folding to lower case puts '_' (0x5F) before 'B', which compares as 'b' (0x62); unsigned
        // bytes place non-ASCII text after ASCII.
        if (x >= 'A' && x <= 'Z')
            x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = (unsigned char)(y - 'A' + 'a');
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

bool SameNoCase(const std::string& a, const std::string& b) {
    NoCaseLess less;
    return !less(a, b) && !less(b, a);
}

Core& TheCore() {
    // Never destroyed: windows may still be asked about while statics go.
    static Core* core = [] {
        Core* c = new Core;
        // Peek indexes this table with handle values up to 0xFFFF and no size check, so all
        // 0x10000 slots must exist.
        c->table.resize(0x10000);
        return c;
    }();
    return *core;
}

namespace {

std::atomic<DWORD> g_nextThreadId{1};

std::shared_ptr<ThreadState> NewThreadState() {
    auto t = std::make_shared<ThreadState>();
    t->id = g_nextThreadId.fetch_add(1);
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    c.threads[t->id] = t;
    return t;
}

thread_local std::shared_ptr<ThreadState> t_thread;

} // namespace

std::shared_ptr<ThreadState> CurrentThreadShared() {
    if (!t_thread)
        t_thread = NewThreadState();
    return t_thread;
}

ThreadState& CurrentThread() {
    return *CurrentThreadShared();
}

std::shared_ptr<Window> Peek(HWND hwnd) {
    uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
    if (v == 0 || v > 0xFFFF)
        return nullptr;
    Core& c = TheCore();
    std::lock_guard guard(c.lock);
    return c.table[v];
}

std::shared_ptr<Window> Find(HWND hwnd) {
    auto w = Peek(hwnd);
    if (!w)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

bool IsDesktop(const Window& w) {
    return w.handle == TheCore().desktop;
}

std::shared_ptr<Window> FindOwn(HWND hwnd, const char* call) {
    auto w = Find(hwnd);
    if (!w)
        return nullptr;
    // A window with no thread passes for every caller.
    if (w->thread && w->thread.get() != &CurrentThread()) {
        std::fprintf(stderr, "platform/ui: %s on a window of another thread refused\n", call);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return w;
}

LRESULT Deliver(const std::shared_ptr<Window>& w, UINT message, WPARAM wParam, LPARAM lParam, bool posted) {
    MessageObserver observer;
    {
        // The observer is copied and the non-recursive lock dropped first, so it can call
        // functions that take the same lock.
        Core& c = TheCore();
        std::lock_guard guard(c.lock);
        observer = c.observer;
    }
    if (observer)
        observer(DeliveredMessage{w->handle, message, wParam, lParam, posted});
    WNDPROC proc = w->proc;
    if (proc == nullptr)
        return DefWindowProc(w->handle, message, wParam, lParam);
    return proc(w->handle, message, wParam, lParam);
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = Peek(hwnd);
    if (!w || IsDesktop(*w))
        return 0;
    return Deliver(w, message, wParam, lParam);
}

size_t Utf8Cut(const std::string& s, size_t limit) {
    if (limit >= s.size())
        return s.size();
    size_t n = limit;
    // Steps back off UTF-8 continuation bytes: "aé" is three bytes, so limit 2 lands inside the é
    // and gives 1.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace plat::ui

namespace plat {

MessageObserver SetMessageObserver(MessageObserver observer) {
    ui::Core& c = ui::TheCore();
    std::lock_guard guard(c.lock);
    std::swap(c.observer, observer);
    return observer;
}

DWORD GetCurrentThreadId() {
    return ui::CurrentThread().id;
}

} // namespace plat
