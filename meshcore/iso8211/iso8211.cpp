// ISO/IEC 8211 record reader. Written against the C runtime alone (buffered
// file functions, malloc/free) so that it can be linked by C code as well.
#include <iso8211/iso8211.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <platform/base/Files.h>
#include <strings.h>

namespace {

// Buffers hold a record without its leader, while the leader counts offsets from the record's
// first byte. Subtracting this converts one to the other.
constexpr int kLeaderBytes = 24;

// Gives -1 when no stream is open or ftell fails, and stops at INT32_MAX for positions that a
// 32-bit offset cannot hold.
int32_t CurrentPosition(Iso8211Reader* r) {
    long pos = r->file != nullptr ? ftell(r->file) : -1;
    return pos > INT32_MAX ? INT32_MAX : static_cast<int32_t>(pos);
}

// Records the stream's position as the offset of a failure and passes the code on.
int FailAt(Iso8211Reader* r, int code) {
    r->errorOffset = CurrentPosition(r);
    return code;
}

// Decimal value of n characters; anything but digits and blanks makes it invalid.
bool ParseNumber(const char* text, int n, int32_t& value) {
    // Blanks are skipped wherever they stand, so "  042" gives 42, while an all-blank text or n =
    // 0 fails for lack of a digit. `value` is written on success alone.
    int64_t v = 0;
    bool digits = false;
    for (int k = 0; k < n; ++k) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            digits = true;
        } else if (c != ' ') {
            return false;
        }
    }
    if (!digits || v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

// A character that is no digit counts as width 0. Iso8211ParseLeader rejects that for the tag; for
// length or position the first directory entry fails, because ParseNumber refuses zero characters.
int DigitAt(const char* text, int k) {
    return text[k] >= '0' && text[k] <= '9' ? text[k] - '0' : 0;
}

// For the DDR's list, where ParseLabels gave each field its own subfield block. `count` has to be
// the entry count the list was allocated with.
void FreeFields(Iso8211Field*& fields, int count) {
    if (fields == nullptr)
        return;
    for (int k = 0; k < count; ++k)
        free(fields[k].subfields);
    free(fields);
    fields = nullptr;
}

// A data record's fields and their subfields are one block (BuildRecordFields).
void FreeRecordFields(Iso8211Field*& fields) {
    free(fields);
    fields = nullptr;
}

// Zeroing the leader also clears its identifier, so the next Iso8211ReadRecord expects a complete
// record with its own leader. recordCount and recordOffset are kept.
void FreeRecord(Iso8211Reader* r) {
    FreeRecordFields(r->drFields);
    free(r->drBuffer);
    r->drBuffer = nullptr;
    memset(&r->drLeader, 0, sizeof r->drLeader);
}

void FreeDdr(Iso8211Reader* r) {
    // Must come before the leader is cleared: entryCount says how many subfield blocks there are
    // to free.
    FreeFields(r->ddrFields, r->ddrLeader.entryCount);
    free(r->ddrBuffer);
    r->ddrBuffer = nullptr;
    memset(&r->ddrLeader, 0, sizeof r->ddrLeader);
}

void CloseStream(Iso8211Reader* r) {
    if (r->file != nullptr)
        fclose(r->file);
    r->file = nullptr;
}

// The directory of a record: tag, length and position of every field, each
// checked against the buffer. On failure `failed` is the index of the entry.
bool ReadDirectory(const Iso8211Leader& leader, const char* buffer, int32_t bufferSize, Iso8211Field* fields,
                   int& failed) {
    // Start of the field area as a buffer index: a leader value of 49 becomes 25, and a field at
    // position 0 then starts at buffer[25].
    const int32_t areaStart = leader.fieldAreaStart - kLeaderBytes;
    for (int k = 0; k < leader.entryCount; ++k) {
        failed = k;
        // An entry is tag, length, position, in that order and without separators. DirectoryFits
        // has to hold beforehand, as the entry itself is not checked against the buffer here.
        const char* entry = buffer + int64_t(k) * leader.entrySize;
        Iso8211Field& f = fields[k];
        memcpy(f.tag, entry, static_cast<size_t>(leader.sizeFieldTag));
        // Room for the terminator comes from Iso8211ParseLeader, which refuses tag widths of
        // ISO8211_NAME_SIZE or more.
        f.tag[leader.sizeFieldTag] = '\0';
        int32_t length = 0, position = 0;
        if (!ParseNumber(entry + leader.sizeFieldTag, leader.sizeFieldLength, length) ||
            !ParseNumber(entry + leader.sizeFieldTag + leader.sizeFieldLength, leader.sizeFieldPos, position))
            return false;
        // Summed in 64 bits so that large digits in the file cannot wrap around and pass the range
        // check below.
        int64_t start = int64_t(position) + areaStart;
        if (start < areaStart || start + length > bufferSize)
            return false;
        // Stored once the entry has passed, so a rejected entry keeps the zero from calloc and
        // FailedOffset reports the start of the record's buffer for it.
        f.position = static_cast<int32_t>(start);
        f.length = length;
    }
    return true;
}

// The leader's directory must fit in front of the field area, and the field
// area inside the record.
bool DirectoryFits(const Iso8211Leader& leader) {
    // The entry count is a rounded-down quotient, so a terminator after the directory is left
    // over: area start 49 with 12-byte entries gives 2 entries, and 24 + 24 = 48 fits. Passing
    // also means recordLength is at least kLeaderBytes, so the buffer sizes computed from it
    // cannot be negative.
    int64_t directory = int64_t(leader.entryCount) * leader.entrySize;
    return leader.entryCount >= 0 && leader.fieldAreaStart >= kLeaderBytes + directory &&
           leader.fieldAreaStart <= leader.recordLength;
}

// A name that does not fit with its terminator is an error, not cut short. An empty range gives an
// empty string.
bool CopyName(char* dest, const char* from, const char* to) {
    size_t n = static_cast<size_t>(to - from);
    if (n >= ISO8211_NAME_SIZE)
        return false;
    memcpy(dest, from, n);
    dest[n] = '\0';
    return true;
}

bool IsTerminator(char c) {
    return c == ISO8211_UT || c == ISO8211_FT;
}

// Counts and copies the labels of a field description's array descriptor,
// which runs from p to the next UT; returns the position after the UT, or
// null when the list is malformed.
const char* ParseLabels(Iso8211Field& f, const char* p, const char* end) {
    // The scan stops at FT too, and the pointer handed back is at the terminator itself.
    // ParseFieldDef then checks that it is a UT and steps over it.
    const char* listEnd = p;
    while (listEnd < end && *listEnd != ISO8211_UT && *listEnd != ISO8211_FT)
        ++listEnd;
    if (listEnd == p)
        return listEnd; // no labels
    // Labels are separated by '!', so there is one more label than there are marks: "A!B!C" has
    // two marks and three labels. Adjacent marks give an empty label.
    int count = 1;
    for (const char* q = p; q < listEnd; ++q)
        count += *q == '!';
    // Attached to the field before any name is copied, so that FreeDdr releases the block if a
    // later step fails.
    f.subfields = static_cast<Iso8211Subfield*>(calloc(static_cast<size_t>(count), sizeof(Iso8211Subfield)));
    if (f.subfields == nullptr)
        return nullptr;
    f.subfieldCount = count;
    const char* from = p;
    int k = 0;
    // Runs one step past the last character so that the final label, which has no '!' after it, is
    // copied as well. The end test comes first, which keeps *q from being read there.
    for (const char* q = p; q <= listEnd; ++q) {
        if (q == listEnd || *q == '!') {
            if (!CopyName(f.subfields[k++].name, from, q))
                return nullptr;
            from = q + 1;
        }
    }
    return listEnd;
}

// Walks the format controls "(item,item,...)" after the labels, giving each
// item's text to the next subfields. True when the list closes properly.
bool ParseFormats(Iso8211Field& f, const char* p, const char* end) {
    if (p >= end || *p != '(')
        return false;
    // For three labels, "(A(2),2I(3))" opens one level, gives "A(2)" to subfield 0 and "I(3)" to
    // subfields 1 and 2, then finds the one closing parenthesis it needs.
    int depth = 0;
    while (p < end && *p == '(') {
        ++depth;
        ++p;
    }
    int next = 0;
    while (p < end && next < f.subfieldCount && *p != ')' && !IsTerminator(*p)) {
        int repeat = 0;
        // Digits past the subfield count cannot make it smaller again; not
        // taking them keeps a long run from overflowing.
        for (; p < end && isdigit(static_cast<unsigned char>(*p)); ++p)
            if (repeat <= f.subfieldCount)
                repeat = repeat * 10 + (*p - '0');
        // An item without a repeat count, or with a count of 0, applies once.
        if (repeat < 1)
            repeat = 1;
        const char* from = p;
        // Tells the parenthesis that ends a width, as in "A(2)", from the one that closes the
        // whole list: the latter is met with no inner one open and ends the item.
        int inner = 0;
        while (p < end && *p != ',' && !IsTerminator(*p)) {
            if (*p == '(')
                ++inner;
            else if (*p == ')' && inner-- == 0)
                break;
            ++p;
        }
        // More repetitions than subfields left means more formats than labels.
        if (repeat > f.subfieldCount - next)
            return false;
        for (int k = 0; k < repeat; ++k)
            if (!CopyName(f.subfields[next++].format, from, p))
                return false;
        if (p < end && *p == ',')
            ++p;
    }
    // With fewer formats than labels the loop stops at ')' and the remaining formats stay empty,
    // which ParseField reads as delimited text. With more, it stops in front of an unused item, no
    // ')' is found here and the list is rejected.
    int closing = 0;
    while (p < end && *p == ')') {
        ++closing;
        ++p;
    }
    return closing >= depth;
}

// One field description of the DDR.
bool ParseFieldDef(Iso8211Field& f, const char* data) {
    const char* end = data + f.length;
    // The search is bounded by the field's length, which ReadDirectory has checked against the
    // buffer. A field of length 0 therefore counts as a control field.
    const char* p = static_cast<const char*>(memchr(data, ISO8211_UT, static_cast<size_t>(f.length)));
    if (p == nullptr)
        return true; // a control field: no subfields
    p = ParseLabels(f, p + 1, end);
    if (p == nullptr)
        return false;
    // Without labels there is nothing to attach formats to, so whatever follows is not examined.
    if (f.subfieldCount == 0)
        return true;
    if (p >= end || *p != ISO8211_UT)
        return false;
    return ParseFormats(f, p + 1, end);
}

// Case matters here, unlike in Iso8211FindSubfield, and the first of several descriptions with the
// same tag wins.
const Iso8211Field* FindFieldDef(const Iso8211Reader* r, const char* tag) {
    for (int k = 0; k < r->ddrLeader.entryCount; ++k)
        if (strcmp(r->ddrFields[k].tag, tag) == 0)
            return &r->ddrFields[k];
    return nullptr;
}

// Bytes taken by a binary format "B[1|2|4][w][(bits)]"; -1 when the bit count
// is not closed, which ends the walk of the field.
int BinaryLength(const char* format) {
    // "B(16)" gives 16 / 8 = 2 bytes, and "B(12)" also 2, since leftover bits take a whole byte.
    // In "B14" the 1 is stepped over and the 4 is the width in bytes.
    const char* p = format + 1;
    if (*p == '1' || *p == '2' || *p == '4')
        ++p;
    int width = 1;
    if (isdigit(static_cast<unsigned char>(*p)))
        width = *p++ - '0';
    if (*p != '(')
        return width;
    char* after = nullptr;
    // The upper bound on bits keeps the multiplication below well inside int. A count outside the
    // range gives -1, just as a missing parenthesis does.
    long bits = strtol(p + 1, &after, 10);
    if (after == nullptr || *after != ')' || bits < 0 || bits > 8 * 4096)
        return -1;
    return width * static_cast<int>(bits / 8) + (bits % 8 != 0 ? 1 : 0);
}

// The parenthesis decides: "A(5)" has a fixed width, while a bare "A" runs up to its terminator.
bool IsFixedText(const char* format) {
    return (format[0] == 'A' || format[0] == 'I' || format[0] == 'R') && format[1] == '(';
}

// Locates the subfields of one data-record field by their formats: fixed
// text widths, binary widths, and otherwise text up to its UT or FT. `def`
// is the field's description; f.subfields has room for its subfields,
// zero-filled.
bool ParseField(const Iso8211Field* def, Iso8211Field& f, const char* data) {
    // A field whose tag has no description in the DDR makes the whole record a format error.
    if (def == nullptr)
        return false;
    if (def->subfieldCount == 0)
        return true;
    f.subfieldCount = def->subfieldCount;
    // Counts from the field's first byte, not the buffer's. For the bytes "AB", UT, "123", FT with
    // formats "A" and "I(3)", the first subfield gets offset 0 and length 2, p moves past the UT
    // to 3, and the second gets offset 3 and length 3.
    int32_t p = 0;
    // Names and formats are copied in a pass of their own, so subfields that the data does not
    // reach still carry them, with offset and length 0.
    for (int k = 0; k < f.subfieldCount; ++k) {
        Iso8211Subfield& s = f.subfields[k];
        memcpy(s.name, def->subfields[k].name, sizeof s.name);
        memcpy(s.format, def->subfields[k].format, sizeof s.format);
    }
    for (int k = 0; k < f.subfieldCount && p < f.length; ++k) {
        Iso8211Subfield& s = f.subfields[k];
        s.offset = p;
        // -2 means that the format sets no width, which must stay distinct from BinaryLength's -1.
        int fixed = -2;
        if (IsFixedText(s.format))
            fixed = atoi(s.format + 2);
        else if (s.format[0] == 'B')
            fixed = BinaryLength(s.format);
        if (fixed == -1)
            return true; // an unclosed bit count ends the walk here
        if (fixed >= 0) {
            // A fixed width that reaches past the field is an error, whereas delimited text may
            // end with the field.
            if (int64_t(p) + fixed > f.length)
                return false;
            s.length = fixed;
            p += fixed;
            continue;
        }
        int32_t q = p;
        while (q < f.length && !IsTerminator(data[q]))
            ++q;
        s.length = q - p;
        // Steps over the terminator, which belongs to neither subfield; without one the text took
        // the rest of the field and the walk ends.
        p = q < f.length ? q + 1 : q;
    }
    return true;
}

// Allocates the field list of a record and fills it from the directory and
// the field bytes; on failure `failed` is the index of the offending field.
int BuildFields(const Iso8211Leader& leader, const char* buffer, int32_t size, Iso8211Field*& fields,
                int& failed, bool (*parse)(const Iso8211Reader*, Iso8211Field&, const char*),
                const Iso8211Reader* r) {
    failed = 0;
    if (leader.entryCount == 0)
        return ISO8211_OK;
    // Assigned through the reference, so the list stays with the caller on failure too: ReadDdr
    // still needs it for the error offset, and Iso8211Open then frees it.
    fields = static_cast<Iso8211Field*>(calloc(static_cast<size_t>(leader.entryCount), sizeof(Iso8211Field)));
    if (fields == nullptr)
        return ISO8211_NO_MEMORY;
    // All entries are read before the first field is parsed, because a parse relies on the checked
    // position and length.
    if (!ReadDirectory(leader, buffer, size, fields, failed))
        return ISO8211_BAD_FORMAT;
    for (int k = 0; k < leader.entryCount; ++k) {
        failed = k;
        if (!parse(r, fields[k], buffer + fields[k].position))
            return ISO8211_BAD_FORMAT;
    }
    return ISO8211_OK;
}

bool ParseDefAdapter(const Iso8211Reader*, Iso8211Field& f, const char* data) {
    return ParseFieldDef(f, data);
}

// The field list of the current data record, filled from the directory and
// the field bytes, with every field's subfields in the same block: a record
// takes one allocation instead of one for its list and one per field. On
// failure `failed` is the index of the offending field.
int BuildRecordFields(Iso8211Reader* r, int32_t size, int& failed) {
    const Iso8211Leader& leader = r->drLeader;
    failed = 0;
    if (leader.entryCount == 0)
        return ISO8211_OK;
    // Each field's description, by the tags of the directory (which lies
    // inside the buffer: DirectoryFits held for this leader); those of a
    // short directory are kept for the parse.
    constexpr int kKeptDefs = 64;
    const Iso8211Field* kept[kKeptDefs];
    // The block has to be sized before it can be filled, so a first pass adds up the subfields.
    // Descriptions with 0, 2 and 4 subfields need 3 field slots followed by 6 subfield slots.
    uint64_t subfields = 0;
    for (int k = 0; k < leader.entryCount; ++k) {
        char tag[ISO8211_NAME_SIZE];
        memcpy(tag, r->drBuffer + int64_t(k) * leader.entrySize, static_cast<size_t>(leader.sizeFieldTag));
        tag[leader.sizeFieldTag] = '\0';
        const Iso8211Field* def = FindFieldDef(r, tag);
        if (k < kKeptDefs)
            kept[k] = def;
        if (def != nullptr)
            subfields += static_cast<uint64_t>(def->subfieldCount);
    }
    const uint64_t bytes =
        uint64_t(leader.entryCount) * sizeof(Iso8211Field) + subfields * sizeof(Iso8211Subfield);
    // Keeps the 64-bit total from being cut when it is converted to size_t on a platform where
    // that is narrower.
    if (bytes > SIZE_MAX / 2)
        return ISO8211_NO_MEMORY;
    // The earlier list must already be freed, or this assignment would leak it; both
    // ReadRepeatedRecord and ReadFullRecord do that first.
    Iso8211Field*& fields = r->drFields;
    fields = static_cast<Iso8211Field*>(calloc(1, static_cast<size_t>(bytes)));
    if (fields == nullptr)
        return ISO8211_NO_MEMORY;
    if (!ReadDirectory(leader, r->drBuffer, size, fields, failed))
        return ISO8211_BAD_FORMAT;
    // The subfield slots begin right behind the last field. Each field takes as many as its
    // description was counted for, so the two passes must find the same description for an entry.
    auto* room = reinterpret_cast<Iso8211Subfield*>(fields + leader.entryCount);
    for (int k = 0; k < leader.entryCount; ++k) {
        failed = k;
        // Entries from index 64 on are searched for again, by the same tag bytes as in the first
        // pass.
        const Iso8211Field* def = k < kKeptDefs ? kept[k] : FindFieldDef(r, fields[k].tag);
        if (def != nullptr && def->subfieldCount > 0) {
            fields[k].subfields = room;
            room += def->subfieldCount;
        }
        if (!ParseField(def, fields[k], r->drBuffer + fields[k].position))
            return ISO8211_BAD_FORMAT;
    }
    return ISO8211_OK;
}

// recordOffset is the file position of the buffer's first byte, so a position in the buffer can be
// added directly: 24 + 25 = 49 for a DDR field at buffer position 25. Index 0 also stands for a
// failure not tied to a field and gives the start.
int32_t FailedOffset(const Iso8211Reader* r, const Iso8211Field* fields, int failed) {
    if (failed == 0 || fields == nullptr)
        return r->recordOffset;
    return r->recordOffset + fields[failed].position;
}

// recordCount is not lowered when a record is freed, so the buffer is what shows that one is
// loaded now.
bool HasRecord(const Iso8211Reader* r) {
    return r->drBuffer != nullptr && r->recordCount >= 1;
}

// Common check behind the record getters. FailAt is called for its side effect on errorOffset; the
// code is dropped and callers choose their own result for null.
const Iso8211Field* RecordField(Iso8211Reader* r, int i) {
    if (r == nullptr || r->file == nullptr || !HasRecord(r) || i < 0 || i >= r->drLeader.entryCount ||
        r->drFields == nullptr) {
        if (r != nullptr && r->file != nullptr)
            FailAt(r, ISO8211_BAD_INDEX);
        return nullptr;
    }
    return &r->drFields[i];
}

const Iso8211Subfield* RecordSubfield(Iso8211Reader* r, int i, int j) {
    const Iso8211Field* f = RecordField(r, i);
    if (f == nullptr)
        return nullptr;
    if (j < 0 || j >= f->subfieldCount) {
        FailAt(r, ISO8211_BAD_INDEX);
        return nullptr;
    }
    return &f->subfields[j];
}

// Counterpart of RecordField for the DDR. It needs no data record, so descriptions can be read as
// soon as Iso8211Open has succeeded.
const Iso8211Field* DefField(Iso8211Reader* r, int i) {
    if (r == nullptr || r->ddrFields == nullptr || i < 0 || i >= r->ddrLeader.entryCount) {
        if (r != nullptr && r->file != nullptr)
            FailAt(r, ISO8211_BAD_INDEX);
        return nullptr;
    }
    return &r->ddrFields[i];
}

const Iso8211Subfield* DefSubfield(Iso8211Reader* r, int i, int j) {
    const Iso8211Field* f = DefField(r, i);
    if (f == nullptr)
        return nullptr;
    if (j < 0 || j >= f->subfieldCount) {
        FailAt(r, ISO8211_BAD_INDEX);
        return nullptr;
    }
    return &f->subfields[j];
}

// Reads the DDR after its leader: buffer, directory and field descriptions.
int ReadDdr(Iso8211Reader* r) {
    // Failures here leave the buffer and list in place; Iso8211Open frees them and closes the
    // stream.
    const Iso8211Leader& leader = r->ddrLeader;
    if (!DirectoryFits(leader))
        return FailAt(r, ISO8211_BAD_FORMAT);
    const int32_t size = leader.recordLength - kLeaderBytes;
    r->ddrBuffer = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
    if (r->ddrBuffer == nullptr)
        return FailAt(r, ISO8211_NO_MEMORY);
    if (fread(r->ddrBuffer, 1, static_cast<size_t>(size), r->file) != static_cast<size_t>(size))
        return FailAt(r, ISO8211_SHORT_READ);
    int failed = 0;
    // The DDR is the first record, so its buffer starts in the file right after the leader.
    r->recordOffset = kLeaderBytes;
    int code = BuildFields(leader, r->ddrBuffer, size, r->ddrFields, failed, ParseDefAdapter, r);
    // The offending field is known for a format error alone. It has to be looked up now, while the
    // list still exists.
    if (code == ISO8211_BAD_FORMAT)
        r->errorOffset = FailedOffset(r, r->ddrFields, failed);
    return code;
}

// The field area of a record that repeats the previous leader and directory.
int ReadRepeatedRecord(Iso8211Reader* r) {
    FreeRecordFields(r->drFields);
    r->recordOffset = CurrentPosition(r);
    r->recordCount += 1;
    // The leader and directory in memory stay valid, so the new bytes go in behind the directory
    // entries and the old positions apply to them.
    const int64_t directory = int64_t(r->drLeader.entryCount) * r->drLeader.entrySize;
    const int64_t n = r->drLeader.recordLength - directory - kLeaderBytes;
    // n includes the byte between the last entry and the field area, which the file does not
    // repeat. Stepping back one byte lets the last byte already read fill that slot. With length
    // 100 and two 12-byte entries, n is 100 - 24 - 24 = 52, of which 51 bytes are new.
    if (n < 1 || fseek(r->file, -1, SEEK_CUR) != 0 ||
        fread(r->drBuffer + directory, 1, static_cast<size_t>(n), r->file) != static_cast<size_t>(n)) {
        FailAt(r, ISO8211_SHORT_READ);
        FreeRecord(r);
        return ISO8211_SHORT_READ;
    }
    return ISO8211_OK;
}

int ReadFullRecord(Iso8211Reader* r) {
    char text[kLeaderBytes];
    // Taken before the read, so that a bad leader is reported at its own first byte.
    const int32_t leaderOffset = CurrentPosition(r);
    if (fread(text, 1, kLeaderBytes, r->file) != kLeaderBytes)
        return FailAt(r, ISO8211_SHORT_READ);
    // Follows the leader read on purpose: when the file has ended, the call returns above and the
    // previous record stays available.
    FreeRecord(r);
    Iso8211Leader leader;
    if (Iso8211ParseLeader(text, &leader) != ISO8211_OK || !DirectoryFits(leader)) {
        r->errorOffset = leaderOffset;
        return ISO8211_BAD_FORMAT;
    }
    const int32_t size = leader.recordLength - kLeaderBytes;
    // The extra byte keeps the request above zero for a record that is nothing but a leader.
    r->drBuffer = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
    if (r->drBuffer == nullptr)
        return FailAt(r, ISO8211_NO_MEMORY);
    r->drLeader = leader;
    // File position of the buffer's first byte, which FailedOffset builds on.
    r->recordOffset = CurrentPosition(r);
    r->recordCount += 1;
    if (fread(r->drBuffer, 1, static_cast<size_t>(size), r->file) != static_cast<size_t>(size)) {
        FailAt(r, ISO8211_SHORT_READ);
        FreeRecord(r);
        return ISO8211_SHORT_READ;
    }
    return ISO8211_OK;
}

} // namespace

extern "C" {

// Needs 24 readable characters. Length is at 0 to 4, identifier at 6, field area start at 12 to
// 16, and the widths of length, position and tag at 20, 21 and 23. Widths ending in "4404" give
// 12-byte entries. On failure the output may be partly filled.
int Iso8211ParseLeader(const char* text, Iso8211Leader* leader) {
    if (text == nullptr || leader == nullptr || text[4] == '^')
        return ISO8211_BAD_FORMAT;
    memset(leader, 0, sizeof *leader);
    if (!ParseNumber(text, 5, leader->recordLength) || !ParseNumber(text + 12, 5, leader->fieldAreaStart))
        return ISO8211_BAD_FORMAT;
    leader->leaderId = static_cast<unsigned char>(text[6]);
    leader->sizeFieldLength = DigitAt(text, 20);
    leader->sizeFieldPos = DigitAt(text, 21);
    leader->sizeFieldTag = DigitAt(text, 23);
    leader->entrySize = leader->sizeFieldLength + leader->sizeFieldPos + leader->sizeFieldTag;
    // An entry size of 0 has to be refused before the division below.
    if (leader->entrySize < 1 || leader->recordLength < 1 || leader->sizeFieldTag < 1 ||
        leader->sizeFieldTag >= ISO8211_NAME_SIZE)
        return ISO8211_BAD_FORMAT;
    leader->entryCount = (leader->fieldAreaStart - kLeaderBytes) / leader->entrySize;
    return ISO8211_OK;
}

// The caller sets reader->path first. The reader must be zeroed or used before, since Iso8211Close
// acts on whatever pointers it holds.
int Iso8211Open(Iso8211Reader* reader) {
    if (reader == nullptr)
        return ISO8211_NOT_OPEN;
    Iso8211Close(reader);
    reader->errorOffset = -1;
    reader->path[ISO8211_PATH_SIZE - 1] = '\0';
    reader->file = plat::OpenInputStream(reader->path);
    if (reader->file == nullptr)
        return ISO8211_CANNOT_OPEN;
    long size = -1;
    if (fseek(reader->file, 0, SEEK_END) == 0)
        size = ftell(reader->file);
    if (size < 1 || fseek(reader->file, 0, SEEK_SET) != 0) {
        // The position must be taken while the stream is open; after CloseStream it would be -1.
        FailAt(reader, ISO8211_BAD_FORMAT);
        CloseStream(reader);
        return ISO8211_BAD_FORMAT;
    }
    reader->fileSize = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
    char text[kLeaderBytes];
    if (fread(text, 1, kLeaderBytes, reader->file) != kLeaderBytes)
        return ISO8211_SHORT_LEADER;
    if (Iso8211ParseLeader(text, &reader->ddrLeader) != ISO8211_OK) {
        // Drops the values that a rejected leader may have left behind.
        memset(&reader->ddrLeader, 0, sizeof reader->ddrLeader);
        FailAt(reader, ISO8211_BAD_FORMAT);
        CloseStream(reader);
        return ISO8211_BAD_FORMAT;
    }
    int code = ReadDdr(reader);
    if (code != ISO8211_OK) {
        FreeDdr(reader);
        CloseStream(reader);
    }
    return code;
}

// Can be repeated, since each release clears its pointer. The reader itself, its path and
// errorOffset remain, so it can be opened again.
void Iso8211Close(Iso8211Reader* reader) {
    if (reader == nullptr)
        return;
    CloseStream(reader);
    FreeDdr(reader);
    FreeRecord(reader);
}

// The stream stays open when reading the bytes fails, but a failure to build the field list closes
// the reader, and later calls then return ISO8211_NOT_OPEN. A successful read frees the previous
// record, so pointers from the record getters do not outlive it.
int Iso8211ReadRecord(Iso8211Reader* reader) {
    if (reader == nullptr || reader->file == nullptr)
        return ISO8211_NOT_OPEN;
    int code = reader->drBuffer != nullptr && reader->drLeader.leaderId == 'R' ? ReadRepeatedRecord(reader)
                                                                               : ReadFullRecord(reader);
    if (code != ISO8211_OK)
        return code;
    int failed = 0;
    const int32_t size = reader->drLeader.recordLength - kLeaderBytes;
    code = BuildRecordFields(reader, size, failed);
    if (code != ISO8211_OK) {
        // Worked out before Iso8211Close, which frees the field list and closes the stream that it
        // depends on.
        int32_t offset = code == ISO8211_BAD_FORMAT ? FailedOffset(reader, reader->drFields, failed)
                                                    : CurrentPosition(reader);
        Iso8211Close(reader);
        reader->errorOffset = offset;
    }
    return code;
}

int32_t Iso8211GetFileSize(Iso8211Reader* reader) {
    return reader != nullptr && reader->file != nullptr ? reader->fileSize : ISO8211_NOT_OPEN;
}

int32_t Iso8211GetFilePos(Iso8211Reader* reader) {
    return reader != nullptr && reader->file != nullptr ? CurrentPosition(reader) : ISO8211_NOT_OPEN;
}

int Iso8211GetRecordLeader(Iso8211Reader* reader, Iso8211Leader* out) {
    if (reader == nullptr || out == nullptr || reader->file == nullptr)
        return ISO8211_NOT_OPEN;
    if (!HasRecord(reader))
        return FailAt(reader, ISO8211_NO_RECORD);
    *out = reader->drLeader;
    return ISO8211_OK;
}

// Size of the buffer from Iso8211GetRecordBuffer: directory and field area, without the leader.
int32_t Iso8211GetRecordLength(Iso8211Reader* reader) {
    if (reader == nullptr || reader->file == nullptr)
        return ISO8211_NOT_OPEN;
    if (!HasRecord(reader))
        return FailAt(reader, ISO8211_NO_RECORD);
    return reader->drLeader.recordLength - kLeaderBytes;
}

// The bytes are not zero-terminated; Iso8211GetRecordLength tells how many there are.
const char* Iso8211GetRecordBuffer(Iso8211Reader* reader) {
    return reader != nullptr ? reader->drBuffer : nullptr;
}

int Iso8211GetFieldDefCount(Iso8211Reader* reader) {
    return reader != nullptr && reader->file != nullptr ? reader->ddrLeader.entryCount : ISO8211_NOT_OPEN;
}

const Iso8211Field* Iso8211GetFieldDef(Iso8211Reader* reader, int i) {
    return DefField(reader, i);
}

int32_t Iso8211GetFieldDefLength(Iso8211Reader* reader, int i) {
    if (reader == nullptr || reader->file == nullptr)
        return ISO8211_NOT_OPEN;
    const Iso8211Field* f = DefField(reader, i);
    return f != nullptr ? f->length : ISO8211_BAD_INDEX;
}

const char* Iso8211GetFieldDefData(Iso8211Reader* reader, int i) {
    const Iso8211Field* f = DefField(reader, i);
    return f != nullptr ? reader->ddrBuffer + f->position : nullptr;
}

// 0 stands for a control field as well as for a bad index.
int Iso8211GetSubfieldDefCount(Iso8211Reader* reader, int i) {
    const Iso8211Field* f = DefField(reader, i);
    return f != nullptr ? f->subfieldCount : 0;
}

const Iso8211Subfield* Iso8211GetSubfieldDef(Iso8211Reader* reader, int i, int j) {
    return DefSubfield(reader, i, j);
}

const char* Iso8211GetSubfieldDefFormat(Iso8211Reader* reader, int i, int j) {
    const Iso8211Subfield* s = DefSubfield(reader, i, j);
    return s != nullptr ? s->format : nullptr;
}

int Iso8211GetFieldCount(Iso8211Reader* reader) {
    if (reader == nullptr || reader->file == nullptr)
        return ISO8211_NOT_OPEN;
    if (!HasRecord(reader))
        return FailAt(reader, ISO8211_NO_RECORD);
    return reader->drLeader.entryCount;
}

const Iso8211Field* Iso8211GetField(Iso8211Reader* reader, int i) {
    return RecordField(reader, i);
}

// Points into the record buffer, without a terminating zero; the extent comes from
// Iso8211GetFieldLength.
const char* Iso8211GetFieldData(Iso8211Reader* reader, int i) {
    const Iso8211Field* f = RecordField(reader, i);
    return f != nullptr ? reader->drBuffer + f->position : nullptr;
}

int32_t Iso8211GetFieldLength(Iso8211Reader* reader, int i) {
    if (reader == nullptr || reader->file == nullptr)
        return ISO8211_NOT_OPEN;
    if (!HasRecord(reader))
        return FailAt(reader, ISO8211_NO_RECORD);
    const Iso8211Field* f = RecordField(reader, i);
    return f != nullptr ? f->length : ISO8211_BAD_INDEX;
}

int Iso8211GetSubfieldCount(Iso8211Reader* reader, int i) {
    const Iso8211Field* f = RecordField(reader, i);
    return f != nullptr ? f->subfieldCount : 0;
}

const Iso8211Subfield* Iso8211GetSubfield(Iso8211Reader* reader, int i, int j) {
    return RecordSubfield(reader, i, j);
}

const char* Iso8211GetSubfieldFormat(Iso8211Reader* reader, int i, int j) {
    const Iso8211Subfield* s = RecordSubfield(reader, i, j);
    return s != nullptr ? s->format : nullptr;
}

// With no record loaded this gives ISO8211_BAD_INDEX, not the ISO8211_NO_RECORD of
// Iso8211GetFieldLength.
int32_t Iso8211GetSubfieldLength(Iso8211Reader* reader, int i, int j) {
    if (reader == nullptr || reader->file == nullptr)
        return ISO8211_NOT_OPEN;
    const Iso8211Subfield* s = RecordSubfield(reader, i, j);
    return s != nullptr ? s->length : ISO8211_BAD_INDEX;
}

const char* Iso8211GetSubfieldData(Iso8211Reader* reader, int i, int j) {
    const Iso8211Subfield* s = RecordSubfield(reader, i, j);
    // Two steps of offset: the field's position in the buffer, then the subfield's offset in the
    // field, so 25 + 3 reaches buffer[28]. RecordSubfield has already checked i.
    return s != nullptr ? reader->drBuffer + reader->drFields[i].position + s->offset : nullptr;
}

// Returns 1 when found, else 0. Tag and name match without regard to case. Only the first field
// with the tag is searched, and *fieldIndex is set for it even if the name is not there.
int Iso8211FindSubfield(Iso8211Reader* reader, const char* tag, const char* name, int* fieldIndex,
                        int* subfieldIndex) {
    if (reader == nullptr || tag == nullptr || name == nullptr || fieldIndex == nullptr ||
        subfieldIndex == nullptr || tag[0] == '\0' || name[0] == '\0')
        return 0;
    if (reader->file != nullptr && HasRecord(reader) && reader->drFields != nullptr) {
        for (int i = 0; i < reader->drLeader.entryCount; ++i) {
            const Iso8211Field& f = reader->drFields[i];
            if (strcasecmp(f.tag, tag) != 0)
                continue;
            *fieldIndex = i;
            for (int j = 0; j < f.subfieldCount; ++j) {
                if (strcasecmp(f.subfields[j].name, name) == 0) {
                    *subfieldIndex = j;
                    return 1;
                }
            }
            break;
        }
    }
    reader->errorOffset = CurrentPosition(reader);
    return 0;
}

// Returns where the next subfield starts, so calls can be chained. With a null `end` the text must
// contain a UT or FT, as nothing else stops the walk.
const char* Iso8211CopySubfield(const char* source, const char* end, char* dest, int n) {
    if (dest != nullptr && n >= 1)
        dest[0] = '\0';
    if (source == nullptr)
        return nullptr;
    int copied = 0;
    const char* p = source;
    // The walk goes on to the terminator after dest is full: "AB", UT, "CD" with n = 2 copies "A"
    // and returns the position of 'C'. A null dest skips the subfield.
    for (; (end == nullptr || p < end) && !IsTerminator(*p); ++p)
        if (dest != nullptr && copied < n - 1)
            dest[copied++] = *p;
    if (dest != nullptr && n >= 1)
        dest[copied] = '\0';
    // Stopping at `end` gives `end` itself, so the result never lies past it; otherwise the
    // terminator is stepped over.
    return end != nullptr && p >= end ? end : p + 1;
}

void Iso8211SwapBytes(void* buffer, int n) {
    if (buffer == nullptr || n < 2)
        return;
    auto* b = static_cast<unsigned char*>(buffer);
    // Exchanges bytes from both ends towards the middle, so 01 02 03 04 becomes 04 03 02 01; with
    // an odd n the middle byte stays.
    for (int k = 0; k < n / 2; ++k) {
        unsigned char t = b[k];
        b[k] = b[n - 1 - k];
        b[n - 1 - k] = t;
    }
}

} // extern "C"
