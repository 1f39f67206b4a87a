/*
 * Keeps one clipboard for the process: a list of formats with their handles, guarded by a single
 * lock. A thread opens it, usually empties it to make its window the owner, sets or reads data,
 * and closes it; the data and the owner outlast the close. A null handle in the list is a promise,
 * which GetClipboardData has the owner fulfil through WM_RENDERFORMAT and SetClipboardData. Stored
 * handles belong to the clipboard and are released when they are replaced or the clipboard is
 * emptied.
 */
#include "Core.h"

#include <platform/base/LastError.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Clipboard.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace plat::ui {

namespace {

// The opener lasts from open to close, while the owner stays until the next EmptyClipboard or
// until its window is found gone. The list has at most one entry per format, which
// EnumClipboardFormats relies on to step forward.
struct ClipboardState {
    std::recursive_mutex lock;
    bool open = false;
    DWORD openThread = 0;
    HWND opener = nullptr;
    HWND owner = nullptr;
    std::vector<std::pair<UINT, HANDLE>> data; // in the order set
    std::map<UINT, ClipboardDataDeleter> deleters;
};

ClipboardState& Clip() {
    // Never deleted, so the clipboard can still be used while static objects are being destroyed
    // at exit.
    static ClipboardState* c = new ClipboardState;
    return *c;
}

// Call with the lock held. openThread keeps its old value after a close, so it means nothing
// unless open is set.
bool OpenedHere(ClipboardState& c) {
    return c.open && c.openThread == GetCurrentThreadId();
}

// A null handle is an unfulfilled promise with nothing to release. The deleter is looked up now,
// so one registered after the data was set still applies, ahead of the built-in choices.
void Free(ClipboardState& c, UINT format, HANDLE h) {
    if (!h)
        return;
    auto it = c.deleters.find(format);
    if (it != c.deleters.end())
        it->second(h);
    else if (format == CF_BITMAP || format == CF_PALETTE)
        DeleteObject(h);
    else
        GlobalFree(static_cast<HGLOBAL>(h));
}

} // namespace

} // namespace plat::ui

namespace plat {

using namespace ui;

BOOL OpenClipboard(HWND owner) {
    if (owner && !FindOwn(owner, "OpenClipboard"))
        return FALSE;
    ClipboardState& c = Clip();
    std::lock_guard guard(c.lock);
    // Opening again from the same thread with the same window succeeds but is not counted: a
    // single CloseClipboard ends it.
    if (c.open && !(c.openThread == GetCurrentThreadId() && c.opener == owner)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    c.openThread = GetCurrentThreadId();
    c.opener = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    ClipboardState& c = Clip();
    std::lock_guard guard(c.lock);
    if (!OpenedHere(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    c.open = false;
    c.opener = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() {
    ClipboardState& c = Clip();
    std::unique_lock guard(c.lock);
    if (!OpenedHere(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    HWND old = c.owner;
    // The lock is dropped during the message so that a handler on another thread can use the
    // clipboard without a deadlock. The old owner hears of it before its data is released.
    guard.unlock();
    if (old)
        Send(old, WM_DESTROYCLIPBOARD, 0, 0);
    guard.lock();
    for (auto& [format, h] : c.data)
        Free(c, format, h);
    c.data.clear();
    // After an open without a window the owner becomes null, and formats then set as promises have
    // nobody to render them.
    c.owner = c.opener;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    ClipboardState& c = Clip();
    std::lock_guard guard(c.lock);
    if (!OpenedHere(c) || format == 0) {
        SetLastError(format == 0 ? ERROR_INVALID_PARAMETER : ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    bool gdiObject = format == CF_BITMAP || format == CF_PALETTE;
    bool custom = c.deleters.count(format) != 0;
    // Bitmaps, palettes and formats with a deleter are not global memory, so the memory test is
    // skipped for them, as it is for a null promise.
    if (data && !gdiObject && !custom && GlobalSize(static_cast<HGLOBAL>(data)) == 0 &&
        GlobalLock(static_cast<HGLOBAL>(data)) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto it = std::find_if(c.data.begin(), c.data.end(), [&](const auto& e) { return e.first == format; });
    if (it != c.data.end()) {
        // Setting the same handle again must not release it, or the entry would keep a dead
        // handle. A replaced format keeps its place in the order.
        if (it->second != data)
            Free(c, format, it->second);
        it->second = data;
    } else {
        c.data.push_back({format, data});
    }
    return data;
}

HANDLE GetClipboardData(UINT format) {
    ClipboardState& c = Clip();
    std::unique_lock guard(c.lock);
    if (!OpenedHere(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    auto find = [&] {
        return std::find_if(c.data.begin(), c.data.end(), [&](const auto& e) { return e.first == format; });
    };
    auto it = find();
    if (it == c.data.end())
        return nullptr;
    if (!it->second && c.owner) {
        HWND owner = c.owner;
        // The owner renders through SetClipboardData while we wait.
        bool wasOpen = c.open;
        DWORD thread = c.openThread;
        HWND opener = c.opener;
        // Lends the open clipboard to the owner, under the calling thread's id, so that
        // SetClipboardData accepts the rendered data when the message is handled on this thread.
        // The caller's state is put back afterwards.
        c.open = true;
        c.openThread = GetCurrentThreadId();
        c.opener = owner;
        guard.unlock();
        Send(owner, WM_RENDERFORMAT, format, 0);
        guard.lock();
        c.open = wasOpen;
        c.openThread = thread;
        c.opener = opener;
        // Searches again because the handler may have added or removed entries, which makes the
        // earlier iterator invalid. If the owner rendered nothing, the handle is still null and is
        // returned so.
        it = find();
        if (it == c.data.end())
            return nullptr;
    }
    return it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    ClipboardState& c = Clip();
    std::lock_guard guard(c.lock);
    // A promised format counts as available, and the clipboard need not be open.
    return std::any_of(c.data.begin(), c.data.end(), [&](const auto& e) { return e.first == format; });
}

int CountClipboardFormats() {
    ClipboardState& c = Clip();
    std::lock_guard guard(c.lock);
    return int(c.data.size());
}

// Start with 0 and pass back each answer to get the next. With formats 1 and 13 set in that order,
// 0 gives 1, 1 gives 13 and 13 gives 0.
UINT EnumClipboardFormats(UINT format) {
    ClipboardState& c = Clip();
    std::lock_guard guard(c.lock);
    if (!OpenedHere(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return 0;
    }
    if (format == 0)
        return c.data.empty() ? 0 : c.data.front().first;
    for (size_t i = 0; i + 1 < c.data.size(); ++i)
        if (c.data[i].first == format)
            return c.data[i + 1].first;
    // Clears the error so that a 0 at the end of the list can be told from a clipboard that is not
    // open.
    SetLastError(ERROR_SUCCESS);
    return 0;
}

// Formats and window messages share one table of names and ids, which is why
// GetClipboardFormatName searches the registered messages.
UINT RegisterClipboardFormat(const char* name) {
    return RegisterWindowMessage(name);
}

int GetClipboardFormatName(UINT format, char* out, int size) {
    if (!out || size <= 0)
        return 0;
    out[0] = 0;
    Core& core = TheCore();
    std::lock_guard guard(core.lock);
    for (const auto& [name, id] : core.registeredMessages)
        if (id == format) {
            size_t n = Utf8Cut(name, size_t(size - 1));
            std::memcpy(out, name.data(), n);
            out[n] = 0;
            return int(n);
        }
    return 0;
}

HWND GetClipboardOwner() {
    ClipboardState& c = Clip();
    std::lock_guard guard(c.lock);
    // The owner's window may have been destroyed since, so a stale handle is dropped when somebody
    // asks.
    if (c.owner && !IsWindow(c.owner))
        c.owner = nullptr;
    return c.owner;
}

HWND GetOpenClipboardWindow() {
    ClipboardState& c = Clip();
    std::lock_guard guard(c.lock);
    // Null can also mean that the clipboard was opened without a window.
    return c.open ? c.opener : nullptr;
}

// An empty deleter removes the entry. Having one also exempts the format from the memory check in
// SetClipboardData, so register it before setting handles that are not global memory.
void SetClipboardDataDeleter(UINT format, ClipboardDataDeleter deleter) {
    ClipboardState& c = Clip();
    std::lock_guard guard(c.lock);
    if (deleter)
        c.deleters[format] = deleter;
    else
        c.deleters.erase(format);
}

} // namespace plat
