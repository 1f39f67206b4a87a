/*
 * Records grid changes as groups of entries on a byte stack and plays them back to undo or redo
 * them. Changes made between BeginRecord and the matching EndRecord share one open record, into
 * which AddEntry puts data plus the handler that understands it. EndRecord hands the finished
 * record to Store, whose action depends on the record's state: keep it, roll it back, or drop the
 * whole history. Step serves both undo and redo: it replays a record from one list while the
 * handlers record the opposite change into a new record for the other list.
 */
#include "undo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <sheetgrid/Worksheet.h>

#include "grid.h"
#include "wkserror.h"

namespace {

constexpr int kWksOpenAttempts = 3;

struct WksEntryView {
    unsigned char* data;
    uint32_t n;
    WksUndoHandler handler;
};

// The entry whose handler word ends at `end`.
WksEntryView EntryBelow(unsigned char* end) {
    WksEntryView e;
    // An entry is read backwards from its end: n data bytes, then the size as 64 bits, then the
    // handler. With n = 10 the data fills offsets 0 to 9 and the size 10 to 17, with the handler
    // from 18. Entries are packed without padding, so the words may be unaligned and must be read
    // with memcpy.
    std::memcpy(&e.handler, end - sizeof(WksUndoHandler), sizeof(WksUndoHandler));
    uint64_t n;
    std::memcpy(&n, end - kWksEntryOverhead, sizeof n);
    e.n = uint32_t(n);
    e.data = end - kWksEntryOverhead - n;
    return e;
}

// Cuts the name to 39 bytes without splitting a UTF-8 character; a null name becomes empty. With
// 38 ASCII letters and one two-byte character, n starts at 39, name[39] is a continuation byte, so
// n drops to 38 and the whole character is left out.
void CopyName(char (&to)[40], const char* name) {
    size_t n = name != nullptr ? std::min<size_t>(std::strlen(name), 39) : 0;
    while (n > 0 && n < std::strlen(name) && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(to, name, n);
    to[n] = '\0';
}

} // namespace

// ---------------------------------------------------------------------------

bool WksByteStack::Allocate() {
    if (m_base != nullptr)
        return true;
    // malloc(0) may return null, which would look like a failure, so at least one byte is
    // requested.
    m_base = static_cast<unsigned char*>(std::malloc(std::max<size_t>(m_capacity, 1)));
    return m_base != nullptr;
}

// Never shrinks below the bytes in use. Growing can move the block, so pointers obtained from Push
// must not be kept across a call. On failure the old block and capacity stay valid.
bool WksByteStack::Resize(size_t capacity) {
    if (capacity < m_top)
        return false;
    if (capacity == 0) {
        std::free(m_base);
        m_base = nullptr;
        m_capacity = 0;
        return true;
    }
    void* p = std::realloc(m_base, capacity);
    if (p == nullptr) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        return false;
    }
    m_base = static_cast<unsigned char*>(p);
    m_capacity = capacity;
    return true;
}

unsigned char* WksByteStack::Push(size_t n) {
    // Comparing against the remaining space, not adding n to m_top, keeps a huge n from wrapping
    // round.
    if (m_base == nullptr || n > m_capacity - m_top)
        return nullptr;
    unsigned char* p = m_base + m_top;
    m_top += n;
    return p;
}

// The returned bytes stay readable only until the next Push or Resize.
unsigned char* WksByteStack::Pop(size_t n) {
    if (n > m_top)
        return nullptr;
    m_top -= n;
    return m_base + m_top;
}

// ---------------------------------------------------------------------------

WksUndoBuffer::~WksUndoBuffer() = default;

WksGrid* WksUndoBuffer::Grid() {
    return static_cast<WksGrid*>(this);
}

// Takes inclusive corners but stores an exclusive end. Rows 2 to 4 are stored as 2 and 5; adding
// rows 1 to 3 then gives 1 and 5. An empty stored range is replaced, as merging with it would pull
// in its meaningless corners.
void WksUndoBuffer::ExtendChanged(int r1, int c1, int r2, int c2) {
    if (changedEndRow <= changedFirstRow || changedEndColumn <= changedFirstColumn) {
        changedFirstRow = r1;
        changedFirstColumn = c1;
        changedEndRow = r2 + 1;
        changedEndColumn = c2 + 1;
        return;
    }
    changedFirstRow = std::min(changedFirstRow, r1);
    changedFirstColumn = std::min(changedFirstColumn, c1);
    changedEndRow = std::max(changedEndRow, r2 + 1);
    changedEndColumn = std::max(changedEndColumn, c2 + 1);
}

// Only the first opening allocates; later ones just raise the nesting count. If memory is short
// the size is halved, so a capacity of 1000 is tried as 1000, 500 and 250. A smaller stack is
// workable because AddEntry can grow it later.
bool WksUndoBuffer::OpenRecord(WksUndoRecord& record) {
    if (!record.stack.Allocated()) {
        size_t capacity = record.stack.Capacity();
        bool ok = false;
        for (int i = 0; i < kWksOpenAttempts && !ok; ++i) {
            if (record.stack.Resize(capacity))
                ok = true;
            else
                capacity /= 2;
        }
        if (!ok)
            return false;
        record.state = WksUndoRecord::kRecording;
    }
    ++record.nesting;
    return true;
}

int WksUndoBuffer::BeginRecord(const char* name) {
    // A nested call joins the record already open, and its name is ignored.
    if (m_open == nullptr) {
        auto record = std::unique_ptr<WksUndoRecord>(new (std::nothrow) WksUndoRecord(m_capacity));
        if (record == nullptr) {
            WKS_REPORT(kWksMsgMemory, kWksUserError);
            SetError(kWksErrMemory);
            return 0;
        }
        CopyName(record->name, name);
        m_open = std::move(record);
    }
    if (!OpenRecord(*m_open)) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        SetError(kWksErrMemory);
        // Only a record that never opened is discarded; one still held by an outer caller must
        // survive.
        if (m_open->nesting == 0)
            m_open.reset();
        return 0;
    }
    return 1;
}

int WksUndoBuffer::EndRecord(bool ok) {
    if (m_open == nullptr) {
        SetError(kWksErrNoStep);
        return 0;
    }
    // A failure at any depth marks the whole record, but the rollback waits for the outermost
    // EndRecord. An abandoned record stays abandoned.
    if (!ok && m_open->state == WksUndoRecord::kRecording)
        m_open->state = WksUndoRecord::kRollBack;
    if (m_open->nesting <= 0) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        SetError(kWksErrInternal);
        return 0;
    }
    if (--m_open->nesting > 0)
        return 1;
    if (m_open->state == WksUndoRecord::kRecording) {
        // Trims the stack to what was used; an empty record frees its block, which Replay and
        // Release accept as nothing to do.
        m_open->stack.Resize(m_open->stack.Used());
        m_open->state = WksUndoRecord::kComplete;
    }
    // m_open must be empty before Store runs, so that handlers called during a rollback do not add
    // to the record being replayed.
    RecordPtr record = std::move(m_open);
    return Store(std::move(record), m_undo, true);
}

int WksUndoBuffer::Negotiate(WksUndoSpaceQuestion& q) {
    Notify(kWksNotifyUndoSpace, &q);
    // A grow answer is raised to cover at least the shortfall: with 120 needed, 100 free and an
    // extra of 5, extra becomes 20.
    if (q.answer == 1 && q.extra < q.needed - q.free)
        q.extra = q.needed - q.free;
    return q.answer;
}

// On success the caller fills the n bytes at *data before adding anything else, since growth can
// move them. A return of 1 with *data null means recording was given up and the edit may go on, so
// callers must test the pointer as well.
int WksUndoBuffer::AddEntry(WksUndoHandler handler, uint32_t n, unsigned char** data) {
    *data = nullptr;
    if (!Recording()) {
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        SetError(kWksErrInternal);
        return 0;
    }
    WksByteStack& stack = m_open->stack;
    for (;;) {
        if (uint64_t(n) + kWksEntryOverhead <= stack.Free()) {
            unsigned char* p = stack.Push(n + kWksEntryOverhead);
            uint64_t size = n;
            std::memcpy(p + n, &size, sizeof size);
            std::memcpy(p + n + sizeof size, &handler, sizeof handler);
            *data = p;
            return 1;
        }
        uint64_t needed = uint64_t(n) + kWksEntryOverhead;
        WksUndoSpaceQuestion q{1, 0, int32_t(std::min<size_t>(stack.Capacity(), INT32_MAX)),
                               int32_t(std::min<size_t>(stack.Free(), INT32_MAX)),
                               int32_t(std::min<uint64_t>(needed, INT32_MAX))};
        switch (Negotiate(q)) {
        case 1:
            if (q.extra > 0 && stack.Resize(stack.Capacity() + size_t(q.extra)))
                continue;
            m_open->state = WksUndoRecord::kRollBack;
            SetError(kWksErrMemory);
            return 0;
        case 2:
            // Entries already written stay until the record ends, when Store releases them and
            // clears both lists.
            m_open->state = WksUndoRecord::kAbandoned;
            return 1;
        case 3:
            SetError(kWksErrCancelled);
            m_open->state = WksUndoRecord::kRollBack;
            return 0;
        default:
            WKS_REPORT(kWksMsgBadAnswer, kWksCheckFailed);
            SetError(kWksErrAnswer);
            m_open->state = WksUndoRecord::kRollBack;
            return 0;
        }
    }
}

// Asks about a large operation before it starts. *record tells the caller whether to add entries;
// a false return means the operation must not proceed.
bool WksUndoBuffer::CheckUndoSize(uint64_t bytes, bool* record) {
    *record = Recording();
    if (!*record || bytes <= m_capacity)
        return true;
    WksUndoSpaceQuestion q{1, 0, 0, 0, int32_t(std::min<uint64_t>(bytes + 8, INT32_MAX))};
    switch (Negotiate(q)) {
    case 1:
        // Nothing is reserved here; AddEntry grows the stack when the entries arrive.
        return true;
    case 2:
        m_open->state = WksUndoRecord::kAbandoned;
        *record = false;
        return true;
    case 3:
        SetError(kWksErrCancelled);
        m_open->state = WksUndoRecord::kRollBack;
        *record = false;
        return false;
    default:
        WKS_REPORT(kWksMsgBadAnswer, kWksCheckFailed);
        SetError(kWksErrAnswer);
        m_open->state = WksUndoRecord::kRollBack;
        *record = false;
        return false;
    }
}

// Replays every entry newest first without taking them off the stack, so a
// failed replay leaves the record whole; the caller releases or keeps it.
int WksUndoBuffer::Replay(WksUndoRecord& record, WksProgress* progress) {
    if (!record.stack.Allocated())
        return 1;
    unsigned char* base = record.stack.Top() - record.stack.Used();
    for (unsigned char* end = record.stack.Top(); end > base;) {
        WksEntryView e = EntryBelow(end);
        // Mode 0 applies the entry and can fail by returning 0; Release passes mode 1, which lets
        // the handler give up whatever the entry holds.
        if (e.handler(Grid(), 0, e.data, e.n, progress) == 0)
            return 0;
        end = e.data;
    }
    return 1;
}

void WksUndoBuffer::Release(WksUndoRecord& record) {
    if (!record.stack.Allocated())
        return;
    while (record.stack.Used() > 0) {
        WksEntryView e = EntryBelow(record.stack.Top());
        e.handler(Grid(), 1, e.data, e.n, nullptr);
        // Popped only after the handler has run, because e.data points into the stack.
        record.stack.Pop(e.n + kWksEntryOverhead);
    }
}

// The changes already made stay in the grid: the entries are released, not replayed.
void WksUndoBuffer::DropOpenRecord() {
    if (m_open == nullptr)
        return;
    WKS_REPORT(kWksMsgUndoOpen, kWksCheckFailed, m_open->name);
    RecordPtr record = std::move(m_open);
    Release(*record);
}

void WksUndoBuffer::ClearLists() {
    for (auto* list : {&m_undo, &m_redo}) {
        for (RecordPtr& r : *list)
            Release(*r);
        list->clear();
    }
}

int WksUndoBuffer::Store(RecordPtr record, std::deque<RecordPtr>& list, bool fromEnd) {
    switch (record->state) {
    case WksUndoRecord::kComplete:
        // A new edit makes the redo steps obsolete. Step passes false, as its own result must not
        // wipe the remaining redo steps.
        if (fromEnd) {
            for (RecordPtr& r : m_redo)
                Release(*r);
            m_redo.clear();
        }
        list.push_front(std::move(record));
        // The newest record is at the front, so the oldest go first. With two levels, pushing C
        // onto B, A leaves C, B. Zero or negative levels keep nothing.
        while (int(list.size()) > std::max(m_levels, 0)) {
            Release(*list.back());
            list.pop_back();
        }
        return 1;
    case WksUndoRecord::kAbandoned:
        Release(*record);
        // The grid now holds changes no record describes, so older steps no longer match it.
        ClearLists();
        return 1;
    case WksUndoRecord::kRollBack: {
        int ok = Replay(*record, nullptr);
        Release(*record);
        if (!ok) {
            SetError(kWksErrStepFailed);
            // A partly undone record leaves the grid in a state that no stored step fits.
            ClearLists();
        }
        return 0;
    }
    default:
        WKS_REPORT(kWksMsgInternal, kWksUserError);
        SetError(kWksErrInternal);
        Release(*record);
        ClearLists();
        return 0;
    }
}

int WksUndoBuffer::Step(std::deque<RecordPtr>& from, std::deque<RecordPtr>& to, WksProgress* progress) {
    if (from.empty()) {
        SetError(kWksErrNoStep);
        return 0;
    }
    if (m_open != nullptr) {
        WKS_REPORT(kWksMsgUndoOpen, kWksCheckFailed, m_open->name);
        SetError(kWksErrRecordOpen);
        return 0;
    }
    // The reverse record is set up before the lists are touched, so running out of memory here
    // loses no step.
    auto reverse = std::unique_ptr<WksUndoRecord>(new (std::nothrow) WksUndoRecord(m_capacity));
    if (reverse == nullptr || !OpenRecord(*reverse)) {
        WKS_REPORT(kWksMsgMemory, kWksUserError);
        SetError(kWksErrMemory);
        return 0;
    }
    std::memcpy(reverse->name, from.front()->name, sizeof reverse->name);
    RecordPtr step = std::move(from.front());
    from.pop_front();
    // While it is the open record, AddEntry calls made by the handlers land in it. Its nesting of
    // 1 keeps a nested BeginRecord and EndRecord pair from storing it early.
    m_open = std::move(reverse);
    int firstBefore = firstError;
    int replayed = Replay(*step, progress);
    reverse = std::move(m_open);
    if (!replayed) {
        // Put the grid back as it was before the step: the reverse entries
        // recorded so far replay at once, with nothing recorded, and the step
        // goes back to the head of its list with both lists kept.
        int cause = lastError == kWksErrCancelled ? kWksErrCancelled : kWksErrStepFailed;
        bool restored = Replay(*reverse, nullptr) != 0;
        Release(*reverse);
        // Errors raised during the failed replay and the restore are dropped from firstError, then
        // the cause saved beforehand is set.
        firstError = firstBefore;
        if (restored) {
            from.push_front(std::move(step));
            SetError(cause);
            return 0;
        }
        // Neither direction could be completed, so the step and both lists are discarded.
        Release(*step);
        SetError(kWksErrStepFailed);
        ClearLists();
        return 0;
    }
    Release(*step);
    // Balances the OpenRecord call above; EndRecord is bypassed because the result goes to the
    // other list.
    --reverse->nesting;
    if (reverse->state == WksUndoRecord::kRecording) {
        reverse->stack.Resize(reverse->stack.Used());
        reverse->state = WksUndoRecord::kComplete;
    }
    return Store(std::move(reverse), to, false);
}

int WksUndoBuffer::Undo(WksProgress* progress) {
    return Step(m_undo, m_redo, progress);
}
int WksUndoBuffer::Redo(WksProgress* progress) {
    return Step(m_redo, m_undo, progress);
}

// Trims both lists at once, oldest records first, releasing each before it is removed.
void WksUndoBuffer::SetLevels(int levels) {
    m_levels = levels;
    for (auto* list : {&m_undo, &m_redo})
        while (int(list->size()) > std::max(levels, 0)) {
            Release(*list->back());
            list->pop_back();
        }
}

namespace {

bool CopyRecordName(const std::deque<std::unique_ptr<WksUndoRecord>>& list, char* out, int size) {
    if (list.empty())
        return false;
    // A null buffer or a size of zero only asks whether a step exists.
    if (out != nullptr && size > 0) {
        size_t n = std::min<size_t>(std::strlen(list.front()->name), size_t(size - 1));
        std::memcpy(out, list.front()->name, n);
        out[n] = '\0';
    }
    return true;
}

} // namespace

bool WksUndoBuffer::UndoName(char* out, int size) const {
    return CopyRecordName(m_undo, out, size);
}
bool WksUndoBuffer::RedoName(char* out, int size) const {
    return CopyRecordName(m_redo, out, size);
}
