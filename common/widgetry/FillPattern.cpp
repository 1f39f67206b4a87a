/*
 * Stores named fill patterns, finds them, makes brushes from them and moves them to and from
 * archives and text files. A PATITEM owns one data block whose layout depends on its type, and
 * CFillPatternTable keeps the items in order. A pattern is passed around as one number: -1 to -8
 * is a stock pattern, zero and up an index into the table, so inserting or removing items shifts
 * the meaning of later indexes. Vector items are also registered with the drawing layer, which has
 * to happen after their data is in place.
 */
#include <algorithm>
#include <climits>
#include <cstring>
#include <strings.h>

#include "AttribFile.h"
#include <drawcore/drawcore.h>
#include <platform/base/Numbers.h>
#include <platform/gdi/Gdi.h>
#include <platform/mfc/AfxExcept.h>
#include <toolbase/Memory.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/Tables.h>
#include <widgetry/widgetry.h>

namespace hvc {
namespace {

constexpr const char* kFillUnit = "FillPatternTable";
constexpr const char* kFillSection = "Fill Patterns";
// Length without the terminator. The constructors test it before they strcpy into the fixed name
// buffer.
constexpr size_t kMaxPatternName = 29;
// Eight rows of 16 bits each; GetBrush uses just the low byte of a row.
constexpr unsigned kBitmapBytes = 16;
// The polylines start right after this header. ReadVectorValue builds the header as six 32-bit
// words, so the two sizes must agree.
constexpr unsigned kVectorHeader = sizeof(ImaVectorPattern);
// The smallest repeat cell: the vector editor's canvas.
constexpr int32_t kMinCell = 250;

[[noreturn]] void Damaged() {
    plat::AfxThrowArchiveException(plat::CArchiveException::genericException);
}

bool KnownType(int type) {
    return (type >= -8 && type <= -1) || type == PAT_BITMAP || type == PAT_VECTOR || type == PAT_OLD_BITMAP ||
           type == PAT_NONE;
}

// Copies through memcpy so that the address need not be aligned; the bytes are taken in the
// machine's own order.
int32_t ReadInt32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void WriteInt32(uint8_t* p, int32_t v) {
    std::memcpy(p, &v, 4);
}

// Whether the polylines of a vector record lie inside its block.
bool VectorFits(const uint8_t* data, uint32_t size) {
    // The size test comes first: it keeps the read of the length word inside the block and also
    // turns away a null block of size 0.
    if (size < kVectorHeader || uint32_t(ReadInt32(data)) != size)
        return false;
    int32_t lines = ReadInt32(data + 20);
    if (lines < 0)
        return false;
    // A 64-bit offset, so a point count near INT32_MAX times 8 cannot wrap round and pass the
    // test. A polyline takes 8 bytes plus 8 for each point: three points make 32.
    uint64_t at = kVectorHeader;
    for (int32_t i = 0; i < lines; ++i) {
        if (at + 8 > size)
            return false;
        int32_t points = ReadInt32(data + at + 4);
        if (points < 0 || at + 8 + uint64_t(points) * 8 > size)
            return false;
        at += 8 + uint64_t(points) * 8;
    }
    // Bytes left over after the last polyline are accepted.
    return true;
}

const char* StockPatternName(int type) {
    // The names are consecutive resource strings: type -1 gives 17882 and type -8 gives 17889.
    return LoadResString(unsigned(17881 - type));
}

} // namespace

// ---- PATITEM ----

PATITEM::PATITEM() {
    Initialize();
}

// Size 0 makes an item without a data block, as a stock pattern has. Otherwise the block is
// allocated here and the caller fills it.
PATITEM::PATITEM(const char* itemName, short itemType, unsigned size) {
    Initialize();
    if (std::strlen(itemName) > kMaxPatternName)
        HVC_INTERNAL(kFillUnit);
    std::strcpy(name, itemName);
    type = itemType;
    if (size != 0)
        AllocateDataMemory(size);
}

PATITEM::PATITEM(const char* itemName, const short* bits) : PATITEM(itemName, PAT_BITMAP, kBitmapBytes) {
    std::memcpy(data, bits, kBitmapBytes);
}

// The pattern must be the head of a contiguous block of byteLength bytes, because the copy runs
// past the struct into the polylines behind it.
PATITEM::PATITEM(const char* itemName, const ImaVectorPattern& pattern) {
    Initialize();
    if (std::strlen(itemName) > kMaxPatternName || pattern.byteLength < int32_t(kVectorHeader))
        HVC_INTERNAL(kFillUnit);
    std::strcpy(name, itemName);
    type = PAT_VECTOR;
    AllocateDataMemory(uint32_t(pattern.byteLength));
    std::memcpy(data, &pattern, dataSize);
    // Registration reads the item's own block, so it must follow the copy.
    RegisterVector();
}

PATITEM::PATITEM(const PATITEM& other) {
    // Copy starts by freeing the current block, so the pointer has to be null before it runs.
    Initialize();
    Copy(other);
}

PATITEM& PATITEM::operator=(const PATITEM& other) {
    // Copying an item onto itself would free the block before reading from it.
    if (this != &other)
        Copy(other);
    return *this;
}

PATITEM::~PATITEM() {
    FreeDataMemory();
}

// Sets the fields without freeing anything, so it is meant for items under construction; on an
// item that owns a block it would leak it.
void PATITEM::Initialize() {
    std::memset(name, 0, sizeof name);
    type = PAT_NONE;
    imaStyle = 0;
    dataSize = 0;
    data = nullptr;
}

void PATITEM::Copy(const PATITEM& other) {
    FreeDataMemory();
    std::memcpy(name, other.name, sizeof name);
    type = other.type;
    // The copy takes over the registered style, so it is not registered a second time.
    imaStyle = other.imaStyle;
    if (other.dataSize != 0) {
        AllocateDataMemory(other.dataSize);
        std::memcpy(data, other.data, dataSize);
    }
}

void PATITEM::AllocateDataMemory(unsigned size) {
    FreeDataMemory();
    data = memAlloc(size);
    if (data == nullptr)
        HVC_INTERNAL(kFillUnit);
    dataSize = size;
}

void PATITEM::FreeDataMemory() {
    memFree(data);
    data = nullptr;
    // Pointer and size are reset together; Copy relies on this when the source has no data and
    // nothing is allocated afterwards.
    dataSize = 0;
}

// Hands the vector data to the drawing layer and keeps the returned id as the item's style.
// Without a registration call in the table imaStyle stays as it is.
void PATITEM::RegisterVector() {
    const IMAFNTAB& t = ImaTable();
    if (type != PAT_VECTOR || data == nullptr || t.RegisterFillPattern == nullptr)
        return;
    int id = t.RegisterFillPattern(static_cast<const ImaVectorPattern*>(data));
    // The style has 16 bits, so the low half of the id decides: 0x10000 would be stored as 0 and
    // counts as no id.
    if ((id & 0xFFFF) != 0)
        imaStyle = int16_t(id);
}

int PATITEM::GetTypeCategory() const {
    if (IsStdType())
        return PAT_STOCK;
    if (type == PAT_BITMAP)
        return PAT_BITMAP_KIND;
    if (type == PAT_VECTOR)
        return PAT_VECTOR_KIND;
    return PAT_OTHER;
}

const int16_t* PATITEM::GetBitmapDataPtr() const {
    if (type != PAT_BITMAP)
        HVC_INTERNAL(kFillUnit);
    return static_cast<const int16_t*>(data);
}

const ImaVectorPattern* PATITEM::GetVectorDataPtr() const {
    if (type != PAT_VECTOR)
        HVC_INTERNAL(kFillUnit);
    return static_cast<const ImaVectorPattern*>(data);
}

bool PATITEM::IsDataEqual(const PATITEM& other) const {
    // Sizes are compared first so that memcmp stays inside both blocks; two items without data are
    // equal.
    return dataSize == other.dataSize && (dataSize == 0 || std::memcmp(data, other.data, dataSize) == 0);
}

// Recomputes the bounds from the points. Like the vector constructor it needs the whole block
// behind the header, and it stops at byteLength even if the counts promise more.
void CalcPatternBounds(ImaVectorPattern& pattern) {
    auto* bytes = reinterpret_cast<uint8_t*>(&pattern);
    int32_t xMin = INT32_MAX, yMin = INT32_MAX, xMax = INT32_MIN, yMax = INT32_MIN;
    uint32_t size = uint32_t(pattern.byteLength);
    uint64_t at = kVectorHeader;
    for (int32_t i = 0; i < pattern.polylineCount && at + 8 <= size; ++i) {
        int32_t points = ReadInt32(bytes + at + 4);
        at += 8;
        for (int32_t p = 0; p < points && at + 8 <= size; ++p, at += 8) {
            int32_t x = ReadInt32(bytes + at), y = ReadInt32(bytes + at + 4);
            xMin = std::min(xMin, x);
            yMin = std::min(yMin, y);
            xMax = std::max(xMax, x);
            yMax = std::max(yMax, y);
        }
    }
    pattern.reserved1 = xMin;
    pattern.reserved2 = yMin;
    // The cell reaches from the origin to the largest coordinate but not below the minimum: a
    // largest x of 400 gives width 400, one of 100 gives 250. With no points at all the maximum is
    // still INT32_MIN, so the minimum applies.
    pattern.cellWidth = std::max(kMinCell, xMax);
    pattern.cellHeight = std::max(kMinCell, yMax);
}

plat::CArchive& operator<<(plat::CArchive&, const PATITEM&) {
    // Items are not streamed singly; the table's Serialize reads and writes their fields itself.
    plat::AfxThrowNotSupportedException();
}

plat::CArchive& operator>>(plat::CArchive&, PATITEM&) {
    plat::AfxThrowNotSupportedException();
}

// ---- CFillPatternTable ----

void CFillPatternTable::CheckIndex(int index, int line) const {
    // Callers pass their own __LINE__, so the reported error points at them and not at this
    // helper.
    if (index < 0 || index >= int(GetSize())) {
        SetErrorSource(kFillUnit, line);
        SignalInternalError(kInternalError, kMsgInternal);
    }
}

// Kind 0 counts the whole table; a kind other than bitmap or vector gives 0.
int CFillPatternTable::GetCount(int kind) const {
    int n = int(GetSize());
    if (kind == 0)
        return n;
    if (kind != PATITEM::PAT_BITMAP_KIND && kind != PATITEM::PAT_VECTOR_KIND)
        return 0;
    int count = 0;
    for (int i = 0; i < n; ++i)
        count += GetAt(i).GetTypeCategory() == kind;
    return count;
}

int CFillPatternTable::Add(PATITEM& item, bool allowDuplicate) {
    return Insert(int(GetSize()), item, allowDuplicate);
}

// Returns the index where the item now is. Unless duplicates are allowed, an item with the same
// name, type and data is not added again and the existing one's index comes back. An index past
// the end appends.
int CFillPatternTable::Insert(int index, PATITEM& item, bool allowDuplicate) {
    if (index < 0)
        HVC_INTERNAL(kFillUnit);
    if (!allowDuplicate) {
        int found = Find(item, 1 | 2, 0);
        if (found >= 0)
            return found;
    }
    if (index > int(GetSize()))
        index = int(GetSize());
    InsertAt(index, item);
    return index;
}

void CFillPatternTable::Replace(int index, PATITEM& item) {
    CheckIndex(index, __LINE__);
    SetAt(index, item);
}

void CFillPatternTable::Remove(int index) {
    CheckIndex(index, __LINE__);
    RemoveAt(index);
}

// Unlike GetName and GetType, this accepts a bad index: an empty table gives a default item, and
// index 7 in a table of three gives item 0.
void CFillPatternTable::Get(int index, PATITEM& item) const {
    if (GetSize() == 0) {
        item = PATITEM();
        return;
    }
    item = GetAt(index >= 0 && index < int(GetSize()) ? index : 0);
}

void CFillPatternTable::GetName(int index, char* buffer, int size) const {
    CheckIndex(index, __LINE__);
    SafeStrCopy(buffer, GetAt(index).name, size);
}

int CFillPatternTable::GetType(int index) const {
    CheckIndex(index, __LINE__);
    return GetAt(index).type;
}

// Turns a position in a list showing one kind into a table index; GetControlIndex goes the other
// way. With stock, bitmap, vector, bitmap in the table, bitmap number 1 is index 3, and index 3 is
// again bitmap number 1.
int CFillPatternTable::GetTableIndex(int n, int kind) const {
    if (kind == 0)
        return n;
    if (kind != PATITEM::PAT_BITMAP_KIND && kind != PATITEM::PAT_VECTOR_KIND)
        return -1;
    for (int i = 0; i < int(GetSize()); ++i)
        if (GetAt(i).GetTypeCategory() == kind && n-- == 0)
            return i;
    return -1;
}

// Counts the items of the kind before the index; whether the item at the index is of that kind is
// not checked.
int CFillPatternTable::GetControlIndex(int index, int kind) const {
    if (kind == 0)
        return index;
    int count = 0;
    for (int i = 0; i < index && i < int(GetSize()); ++i)
        count += GetAt(i).GetTypeCategory() == kind;
    return count;
}

// Returns the first match or -1. Flag 1 compares names without regard to case, flag 4 the type,
// flag 2 type and data together. The kind narrows the search only along with flag 1: 1 is stock, 2
// bitmap, 3 vector.
int CFillPatternTable::Find(const PATITEM& item, unsigned flags, int kind) const {
    for (int i = 0; i < int(GetSize()); ++i) {
        const PATITEM& p = GetAt(i);
        if (flags & 1) {
            if (strcasecmp(p.name, item.name) != 0)
                continue;
            bool kindOk = kind == 1   ? p.IsStdType()
                          : kind == 2 ? p.type == PAT_BITMAP
                          : kind == 3 ? p.type == PAT_VECTOR
                                      : true;
            if (!kindOk)
                continue;
        }
        if ((flags & 4) && p.type != item.type)
            continue;
        if ((flags & 2) && (p.type != item.type || !p.IsDataEqual(item)))
            continue;
        return i;
    }
    return -1;
}

// Gives the pattern number for a name, or PAT_NONE. With a kind other than 1, 2 or 3 the stock
// names are tried first, then bitmaps, then vectors, so a stock name wins over a table item called
// the same.
int CFillPatternTable::PCFromName(const char* patternName, int kind) const {
    PATITEM probe;
    SafeStrCopy(probe.name, patternName, sizeof probe.name);
    // The probe holds a shortened copy of a long name, which could match a different item, so
    // byName refuses such names.
    bool tooLong = std::strlen(patternName) > kMaxPatternName;
    auto stock = [&]() -> int {
        for (int n = 0; n < 8; ++n)
            if (strcasecmp(StockPatternName(-(n + 1)), patternName) == 0)
                return -(n + 1);
        return PAT_NONE;
    };
    auto byName = [&](int k) -> int {
        if (tooLong)
            return PAT_NONE;
        int i = Find(probe, 1, k);
        return i >= 0 ? i : PAT_NONE;
    };
    if (kind == 1)
        return stock();
    if (kind == 2 || kind == 3)
        return byName(kind);
    int code = stock();
    if (code == PAT_NONE)
        code = byName(2);
    if (code == PAT_NONE)
        code = byName(3);
    return code;
}

// Takes a stock code or a table index; a number outside both ranges falls back to item 0. The
// solid, hatch and pattern brushes are new objects the caller must delete, while the null brush is
// a stock object. The colour matters for solid and hatch brushes; a monochrome pattern brush takes
// its colours from the device context.
plat::HBRUSH__* CFillPatternTable::GetBrush(int pattern, COLORREF colour) const {
    int count = int(GetSize());
    if (pattern >= 0 || pattern < -8) {
        if (count == 0)
            return static_cast<plat::HBRUSH>(plat::GetStockObject(plat::NULL_BRUSH));
        if (pattern < -8 || pattern >= count)
            pattern = 0;
        const PATITEM& item = GetAt(pattern);
        if (item.IsStdType()) {
            // A stock item in the table is replaced by its code and goes on to the cases at the
            // end.
            pattern = item.type;
        } else {
            // An item that is neither stock nor a full bitmap, such as a vector pattern, cannot
            // become a brush.
            if (item.type != PAT_BITMAP || item.dataSize < kBitmapBytes)
                HVC_INTERNAL(kFillUnit);
            const int16_t* rows = item.GetBitmapDataPtr();
            // CreateBitmap expects scan lines padded to 16 bits, so a row's eight pixels go into
            // the even byte and the odd one stays 0: row 0x00AA becomes AA 00.
            uint8_t bits[16] = {};
            for (int r = 0; r < 8; ++r)
                bits[r * 2] = uint8_t(rows[r] & 0xFF);
            plat::HBITMAP bitmap = plat::CreateBitmap(8, 8, 1, 1, bits, sizeof bits);
            plat::HBRUSH brush = plat::CreatePatternBrush(bitmap);
            plat::DeleteObject(bitmap);
            return brush;
        }
    }
    if (pattern == -1)
        return static_cast<plat::HBRUSH>(plat::GetStockObject(plat::NULL_BRUSH));
    if (pattern == -2)
        return plat::CreateSolidBrush(colour);
    // Codes -8 to -3 map onto the GDI hatch styles 0 to 5.
    return plat::CreateHatchBrush(pattern + 8, colour);
}

void CFillPatternTable::Serialize(plat::CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t(GetSize());
        for (int i = 0; i < int(GetSize()); ++i) {
            const PATITEM& p = GetAt(i);
            WriteArchiveString(ar, p.name);
            ar << p.type << p.dataSize;
            if (p.dataSize != 0)
                ar.Write(p.data, p.dataSize);
        }
        return;
    }
    int32_t count = 0;
    ar >> count;
    if (count < 0)
        Damaged();
    // A name length, a type and a size at least.
    ar.CheckCount(uint64_t(count), 2 + 2 + 4);
    // Records are gathered in a separate table, so an exception part way through leaves the
    // current one untouched.
    CFillPatternTable loaded;
    for (int32_t i = 0; i < count; ++i) {
        PATITEM item;
        ReadArchiveString(ar, item.name, sizeof item.name);
        if (item.name[0] == '\0')
            std::strcpy(item.name, "Unnamed");
        ar >> item.type;
        if (!KnownType(item.type))
            Damaged();
        // The old form comes in two shapes: the first word is either the block size, followed by
        // all 16 bytes, or already the first two rows, followed by the remaining 12 bytes.
        if (item.type == PAT_OLD_BITMAP) {
            int32_t first = 0;
            ar >> first;
            item.type = PAT_BITMAP;
            item.AllocateDataMemory(kBitmapBytes);
            auto* bytes = static_cast<uint8_t*>(item.data);
            if (first == int32_t(kBitmapBytes)) {
                ar.EnsureRead(bytes, kBitmapBytes);
            } else {
                WriteInt32(bytes, first);
                ar.EnsureRead(bytes + 4, kBitmapBytes - 4);
            }
        } else {
            uint32_t size = 0;
            ar >> size;
            // The bitmap code reads eight rows without asking for the size again, so another size
            // is rejected here.
            if (item.type == PAT_BITMAP && size != kBitmapBytes)
                Damaged();
            ar.CheckCount(size, 1);
            if (size != 0) {
                item.AllocateDataMemory(size);
                ar.EnsureRead(item.data, size);
            }
            if (item.type == PAT_VECTOR) {
                // Checked before registration, which hands over a bare pointer to the data.
                if (!VectorFits(static_cast<const uint8_t*>(item.data), size))
                    Damaged();
                item.RegisterVector();
            }
        }
        // With duplicates allowed Add appends, so the items keep the indexes they were saved
        // under.
        if (loaded.Add(item, true) != i)
            HVC_INTERNAL(kFillUnit);
    }
    Copy(loaded);
}

// Writes one line per item: "!" and numbers for a vector, eight hex rows for a bitmap, "#" and the
// type for the rest. One polyline of kind 1 from (0, 0) to (100, 50) becomes "!1 1 2 0 0 100 50".
bool CFillPatternTable::Export(const char* file) const {
    std::vector<std::string> lines;
    for (int i = 0; i < int(GetSize()); ++i) {
        const PATITEM& p = GetAt(i);
        std::string line = plat::FormatC("%s=", p.name);
        if (p.type == PAT_VECTOR && p.dataSize >= kVectorHeader) {
            const auto* bytes = static_cast<const uint8_t*>(p.data);
            uint32_t size = p.dataSize;
            int32_t lines32 = ReadInt32(bytes + 20);
            // Of the header just the polyline count is written; Import works out the length and
            // the bounds again.
            line += plat::FormatC("!%u", unsigned(lines32));
            uint64_t at = kVectorHeader;
            for (int32_t l = 0; l < lines32 && at + 8 <= size; ++l) {
                int32_t points = ReadInt32(bytes + at + 4);
                line += plat::FormatC(" %u %u", unsigned(ReadInt32(bytes + at)), unsigned(points));
                at += 8;
                for (int32_t k = 0; k < points && at + 8 <= size; ++k, at += 8)
                    line += plat::FormatC(" %u %u", unsigned(ReadInt32(bytes + at)),
                                          unsigned(ReadInt32(bytes + at + 4)));
            }
        } else if (p.type == PAT_BITMAP && p.dataSize >= kBitmapBytes) {
            const auto* rows = static_cast<const int16_t*>(p.data);
            line += plat::FormatC("%.2x %.2x %.2x %.2x %.2x %.2x %.2x %.2x", unsigned(int(rows[0])),
                                  unsigned(int(rows[1])), unsigned(int(rows[2])), unsigned(int(rows[3])),
                                  unsigned(int(rows[4])), unsigned(int(rows[5])), unsigned(int(rows[6])),
                                  unsigned(int(rows[7])));
        } else {
            line += plat::FormatC("#%d", p.type);
        }
        lines.push_back(std::move(line));
    }
    return WriteAttribSection(kFillSection, lines, file, kFillUnit);
}

namespace {

// A "%u" field that fits a 32-bit int.
bool ScanCount(std::string_view& t, int32_t& value) {
    // Scanned into 64 bits so that a number too large for the record is noticed and not cut.
    int64_t v = 0;
    if (!ScanDecimal(t, v) || v < 0 || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

// The vector form after its '!': the record, cut to what its counts use.
bool ReadVectorValue(std::string_view t, std::vector<int32_t>& record) {
    // Six header words come first: word 0 is the length in bytes, word 5 the polyline count, and
    // the others stay zero for CalcPatternBounds to deal with.
    record.assign(6, 0);
    int32_t lines = 0;
    if (!ScanCount(t, lines))
        return false;
    record[5] = lines;
    for (int32_t l = 0; l < lines; ++l) {
        int32_t kind = 0, points = 0;
        if (!ScanCount(t, kind) || !ScanCount(t, points))
            return false;
        // Every point takes at least four characters of the value.
        if (uint64_t(points) > t.size())
            return false;
        record.push_back(kind);
        record.push_back(points);
        for (int32_t p = 0; p < points; ++p) {
            int32_t x = 0, y = 0;
            if (!ScanCount(t, x) || !ScanCount(t, y))
                return false;
            record.push_back(x);
            record.push_back(y);
        }
    }
    // Set last, when the record is complete: "1 1 2 0 0 100 50" gives 6 + 2 + 4 = 12 words, so 48
    // bytes.
    record[0] = int32_t(record.size() * sizeof(int32_t));
    return true;
}

bool ReadBitmapValue(std::string_view t, short rows[8]) {
    for (int r = 0; r < 8; ++r) {
        uint64_t v = 0;
        if (!ScanHex(t, v))
            return false;
        // Export writes a negative row sign-extended, for example ffffffaa; keeping the low 16
        // bits restores 0xFFAA.
        rows[r] = short(uint16_t(v & 0xFFFF));
    }
    return true;
}

} // namespace

bool CFillPatternTable::Import(const char* file) {
    std::vector<AttribEntry> entries;
    if (!ReadAttribSection(kFillSection, file, kFillUnit, entries))
        return false;
    // Emptied only after the section was read, so a failed read keeps the old table. From here on
    // a malformed line is skipped and the rest still load.
    RemoveAll();
    for (const AttribEntry& e : entries) {
        // Longer names are left out here because the PATITEM constructors treat them as an
        // internal error.
        if (!e.hasEquals || e.key.size() > kMaxPatternName)
            continue;
        std::string_view value(e.value);
        SkipBlanks(value);
        if (!value.empty() && value.front() == '!') {
            std::vector<int32_t> record;
            if (!ReadVectorValue(value.substr(1), record))
                continue;
            auto* pattern = reinterpret_cast<ImaVectorPattern*>(record.data());
            // The bounds must be in the record before the item is made, since the constructor
            // copies and registers it. The item then has its own block and the record can go.
            CalcPatternBounds(*pattern);
            PATITEM item(e.key.c_str(), *pattern);
            if (Add(item, true) < 0)
                return false;
        } else if (!value.empty() && value.front() == '#') {
            value.remove_prefix(1);
            // A stock pattern under a name of its own; another number makes
            // no item (a type without its data, which no archive could load).
            int64_t type = 0;
            if (!ScanDecimal(value, type) || type < -8 || type > -1)
                continue;
            PATITEM item(e.key.c_str(), short(type), 0);
            if (Add(item, true) < 0)
                return false;
        } else {
            short rows[8];
            if (!ReadBitmapValue(value, rows))
                continue;
            PATITEM item(e.key.c_str(), rows);
            if (Add(item, true) < 0)
                return false;
        }
    }
    // Also reached when lines were skipped, so success does not mean that the whole section was
    // taken over.
    return true;
}

} // namespace hvc
