// The undo and redo lists of a grid. While a record is open every changing
// grid operation pushes entries that put back what it changes; undo pops the
// newest record and replays it newest entry first, and the replay records the
// reverse entries into the record that becomes the newest redo step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

class WksGrid;

// Progress and cancellation of long operations; the window side reports it
// to the host as notification 126.
class WksProgress {
public:
    virtual ~WksProgress() = default;
    // False when the host asks to stop.
    virtual bool Continue() = 0;
};

// A growable block of bytes used as a stack of entries.
class WksByteStack {
public:
    explicit WksByteStack(size_t capacity = 0) : m_capacity(capacity) {}
    ~WksByteStack() { std::free(m_base); }
    WksByteStack(const WksByteStack&) = delete;
    WksByteStack& operator=(const WksByteStack&) = delete;

    bool Allocate();
    bool Resize(size_t capacity);
    unsigned char* Push(size_t n);
    unsigned char* Pop(size_t n);
    size_t Used() const { return m_top; }
    size_t Capacity() const { return m_capacity; }
    size_t Free() const { return m_capacity - m_top; }
    bool Allocated() const { return m_base != nullptr; }
    unsigned char* Top() const { return m_base + m_top; }

private:
    unsigned char* m_base = nullptr;
    size_t m_top = 0;
    size_t m_capacity;
};

// handler(grid, mode, data, n, progress): mode 0 replays the entry, mode 1
// only releases what the data owns.
using WksUndoHandler = int (*)(WksGrid* grid, int mode, unsigned char* data, uint32_t n,
                               WksProgress* progress);

// Every entry carries its size word and its handler's address on top of its
// data.
inline constexpr size_t kWksEntryOverhead = sizeof(uint64_t) + sizeof(WksUndoHandler);

struct WksUndoRecord {
    enum State { kRecording = 0, kComplete = 1, kAbandoned = 2, kRollBack = 3 };
    explicit WksUndoRecord(size_t capacity) : stack(capacity) {}
    WksByteStack stack;
    char name[40] = "";
    int state = kComplete;
    int nesting = 0;
};

// The data of notification 125.
struct WksUndoSpaceQuestion {
    int32_t answer;   // in 1; out: 1 grow by extra, 2 go on without undo, 3 cancel
    int32_t extra;    // out: bytes to add
    int32_t capacity; // current capacity (0 for a size check)
    int32_t free;
    int32_t needed;
};
static_assert(sizeof(WksUndoSpaceQuestion) == 20, "the undo question is 20 bytes");

class WksUndoBuffer {
public:
    WksUndoBuffer(uint32_t capacity, int levels) : m_capacity(capacity), m_levels(levels) {}
    virtual ~WksUndoBuffer();

    int firstError = 0, lastError = 0;
    void SetError(int code) {
        if (firstError == 0)
            firstError = code;
        lastError = code;
    }
    int TakeError() {
        int code = firstError;
        firstError = 0;
        return code;
    }

    int BeginRecord(const char* name);
    int EndRecord(bool ok);
    // The data area of a new entry through `data` (null when the operation
    // goes on without undo); 0 when the operation must fail.
    int AddEntry(WksUndoHandler handler, uint32_t n, unsigned char** data);
    // Whether undo data of `bytes` may be recorded (`record`) and whether the
    // operation may go on at all (the result).
    bool CheckUndoSize(uint64_t bytes, bool* record);
    // Whether entries are being recorded now.
    bool Recording() const { return m_open != nullptr && m_open->state == WksUndoRecord::kRecording; }
    int Undo(WksProgress* progress);
    int Redo(WksProgress* progress);
    void SetLevels(int levels);
    int Levels() const { return m_levels; }
    bool UndoName(char* out, int size) const;
    bool RedoName(char* out, int size) const;
    size_t UndoCount() const { return m_undo.size(); }
    size_t RedoCount() const { return m_redo.size(); }
    void ClearLists();
    bool RecordOpen() const { return m_open != nullptr; }
    // Marks a record that is still recording for rollback: closing it undoes
    // its changes and discards it (an edit the user cancelled).
    void CancelOpenRecord() {
        if (Recording())
            m_open->state = WksUndoRecord::kRollBack;
    }
    // Reports a record still open (10103), releases its entries and frees it.
    void DropOpenRecord();

    // The range a replay touched.
    int changedFirstRow = 0, changedFirstColumn = 0, changedEndRow = 0, changedEndColumn = 0;
    void ResetChangedRange() { changedFirstRow = changedFirstColumn = changedEndRow = changedEndColumn = 0; }
    void ExtendChanged(int r1, int c1, int r2, int c2);

protected:
    virtual int Notify(int code, void* data) = 0;
    WksGrid* Grid();

private:
    using RecordPtr = std::unique_ptr<WksUndoRecord>;
    int Negotiate(WksUndoSpaceQuestion& q);
    bool OpenRecord(WksUndoRecord& record);
    int Store(RecordPtr record, std::deque<RecordPtr>& list, bool fromEnd);
    int Replay(WksUndoRecord& record, WksProgress* progress);
    void Release(WksUndoRecord& record);
    int Step(std::deque<RecordPtr>& from, std::deque<RecordPtr>& to, WksProgress* progress);

    uint32_t m_capacity;
    int m_levels;
    RecordPtr m_open;
    std::deque<RecordPtr> m_undo, m_redo; // newest at the front
};
