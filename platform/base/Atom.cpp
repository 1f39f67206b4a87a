/*
 * Keeps one process-wide table of strings, each known by a 16-bit number and counted by reference.
 * Adding a text that is already there raises its count and gives the same atom; deleting lowers
 * the count and frees the slot at zero. The entry points take the table's lock before they touch
 * it.
 */
#include <platform/base/Atom.h>
#include <platform/base/Text.h>

#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace plat {

namespace {

constexpr ATOM kFirst = 0xC000;
constexpr size_t kMaxLength = 255;

struct Slot {
    std::string text;
    unsigned refs = 0; // 0: free
};

struct Table {
    std::mutex lock;
    std::vector<Slot> slots; // atom kFirst + index
};

Table& TheTable() {
    static Table* table = new Table; // lives as long as the process
    return *table;
}

// Letter case is ignored, so "Foo" finds "foo".
long FindLocked(Table& t, const char* text) {
    for (size_t i = 0; i < t.slots.size(); ++i)
        if (t.slots[i].refs != 0 && strcasecmp(t.slots[i].text.c_str(), text) == 0)
            return long(i);
    return -1;
}

// Use the pointer only under the lock, since a later push_back may move the slots.
Slot* SlotOf(Table& t, ATOM atom) {
    if (atom < kFirst || size_t(atom - kFirst) >= t.slots.size())
        return nullptr;
    Slot& s = t.slots[atom - kFirst];
    return s.refs != 0 ? &s : nullptr;
}

} // namespace

ATOM GlobalAddAtom(const char* text) {
    if (text == nullptr || !*text || std::strlen(text) > kMaxLength)
        return 0;
    Table& t = TheTable();
    std::lock_guard guard(t.lock);
    long found = FindLocked(t, text);
    if (found >= 0) {
        ++t.slots[size_t(found)].refs;
        return ATOM(kFirst + found);
    }
    // Freed slots are reused first, so an old atom value can come to name another text.
    for (size_t i = 0; i < t.slots.size(); ++i) {
        if (t.slots[i].refs == 0) {
            t.slots[i] = Slot{text, 1};
            return ATOM(kFirst + i);
        }
    }
    // 0x10000 - 0xC000 allows 16384 slots, the last being atom 0xFFFF.
    if (t.slots.size() >= size_t(0x10000 - kFirst))
        return 0;
    t.slots.push_back(Slot{text, 1});
    return ATOM(kFirst + t.slots.size() - 1);
}

ATOM GlobalFindAtom(const char* text) {
    if (text == nullptr || !*text)
        return 0;
    Table& t = TheTable();
    std::lock_guard guard(t.lock);
    long found = FindLocked(t, text);
    return found >= 0 ? ATOM(kFirst + found) : 0;
}

ATOM GlobalDeleteAtom(ATOM atom) {
    Table& t = TheTable();
    std::lock_guard guard(t.lock);
    Slot* s = SlotOf(t, atom);
    // An unknown atom comes back unchanged, while success gives 0.
    if (s == nullptr)
        return atom;
    if (--s->refs == 0)
        s->text.clear();
    return 0;
}

unsigned GlobalGetAtomName(ATOM atom, char* out, int size) {
    if (out == nullptr || size <= 0)
        return 0;
    Table& t = TheTable();
    std::lock_guard guard(t.lock);
    Slot* s = SlotOf(t, atom);
    if (s == nullptr) {
        out[0] = '\0';
        return 0;
    }
    return unsigned(CopyTruncated(out, size_t(size), s->text.c_str()));
}

} // namespace plat
