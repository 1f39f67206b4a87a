/*
 * Keeps named line styles and converts between two numberings: a table style, where 0 to 5 are
 * stock and 1000 + i is entry i, and drawcore's own number, held in imaStyle. An item with
 * imaStyle -1 has only dash lengths; it is registered with drawcore as it is inserted or replaces
 * another. Tables can be archived in binary or exchanged as a text section, and both ways of
 * reading build entries through Add.
 */
#include <cstring>
#include <strings.h>

#include "AttribFile.h"
#include <drawcore/drawcore.h>
#include <platform/base/Numbers.h>
#include <platform/mfc/AfxExcept.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/Tables.h>
#include <widgetry/widgetry.h>

namespace hvc {
namespace {

constexpr const char* kLineUnit = "LineStyleTable";
constexpr const char* kLineSection = "Line Styles";
constexpr size_t kMaxLineKey = 23;
constexpr int kStockStyles = 6;
constexpr int kMaxDashes = 10;
// Name, imaStyle, count and the ten dash entries of an archived item.
constexpr unsigned kArchivedLineBytes = 2 + 2 + 2 + 20;

bool SameDashes(const LINEITEM& a, const LINEITEM& b) {
    if (a.count != b.count)
        return false;
    // Clamping keeps the loop inside the dash array even if both items carry the same bad count.
    int n = a.count < 0 ? 0 : a.count > kMaxDashes ? kMaxDashes : a.count;
    for (int i = 0; i < n; ++i)
        if (a.dash[i] != b.dash[i])
            return false;
    return true;
}

const char* StockLineName(int lt) {
    // The stock names are consecutive strings, in the order of their style numbers.
    return LoadResString(unsigned(kMsgFirstLineName + lt));
}

// Takes 64 bits so that a parsed number can be tested before it is narrowed.
bool IsStockStyle(int64_t style) {
    return style >= 0 && style < kStockStyles;
}

// Dash lengths drawcore takes: 1 to 10 of them, each above 0.
bool Registrable(const LINEITEM& item) {
    if (item.count < 1 || item.count > kMaxDashes)
        return false;
    for (int i = 0; i < item.count; ++i)
        if (item.dash[i] <= 0)
            return false;
    return true;
}

} // namespace

// Callers pass their own __LINE__, so the error points at the method that was given the bad index.
void CLineStyleTable::CheckIndex(int index, int line) const {
    if (index < 0 || index >= GetCount()) {
        SetErrorSource(kLineUnit, line);
        SignalInternalError(kInternalError, kMsgInternal);
    }
}

bool CLineStyleTable::RegisterStyle(LINEITEM& item) {
    // Anything but -1 already names a drawcore style, so registering is skipped.
    if (item.imaStyle != -1)
        return true;
    const IMAFNTAB& t = ImaTable();
    if (t.RegisterLineStyle == nullptr || item.count < 1 || item.count > kMaxDashes)
        return false;
    double lengths[kMaxDashes];
    for (int i = 0; i < item.count; ++i)
        lengths[i] = item.dash[i] * Globals().logPerInch * 0.001;
    int id = t.RegisterLineStyle(lengths, item.count);
    item.imaStyle = int16_t(id);
    // An id of 0 counts as failure, although it has been written to the item; Insert and Replace
    // therefore pass a copy.
    return int16_t(id) != 0;
}

int CLineStyleTable::Add(LINEITEM& item, bool allowDuplicate) {
    return Insert(GetCount(), item, allowDuplicate);
}

// Returns the position used, that of an existing match if duplicates are refused, or -1 if
// registration fails. An index past the end appends.
int CLineStyleTable::Insert(int index, LINEITEM& item, bool allowDuplicate) {
    if (index < 0)
        HVC_INTERNAL(kLineUnit);
    if (!allowDuplicate) {
        // Flags 3 ask for the same name, ignoring case, and the same dashes.
        int found = Find(item, 3);
        if (found >= 0)
            return found;
    }
    LINEITEM copy = item;
    if (!RegisterStyle(copy))
        return -1;
    // Hands the drawcore number back, so the caller's item is not registered a second time if it
    // is used again.
    item.imaStyle = copy.imaStyle;
    if (index > GetCount())
        index = GetCount();
    InsertAt(index, copy);
    return index;
}

void CLineStyleTable::Replace(int index, LINEITEM& item) {
    CheckIndex(index, __LINE__);
    LINEITEM copy = item;
    // If registration fails, the old entry stays in place.
    if (RegisterStyle(copy))
        SetAt(index, copy);
}

void CLineStyleTable::Remove(int index) {
    CheckIndex(index, __LINE__);
    // Later entries move down by one, so their style numbers change too: 1005 becomes 1004 when
    // entry 2 goes.
    RemoveAt(index);
}

void CLineStyleTable::Get(int index, LINEITEM& item) const {
    CheckIndex(index, __LINE__);
    item = GetAt(index);
}

void CLineStyleTable::GetName(int index, char* buffer, int size) const {
    CheckIndex(index, __LINE__);
    SafeStrCopy(buffer, GetAt(index).name, size);
}

int CLineStyleTable::GetImaStyle(int index) const {
    CheckIndex(index, __LINE__);
    return GetAt(index).imaStyle;
}

// Each bit set in `flags` adds a condition: 1 the name, 2 the dashes, 4 the drawcore number. The
// first entry meeting them all wins; with no bits set that is entry 0.
int CLineStyleTable::Find(const LINEITEM& item, unsigned flags) const {
    for (int i = 0; i < GetCount(); ++i) {
        const LINEITEM& l = GetAt(i);
        if ((flags & 1) && strcasecmp(l.name, item.name) != 0)
            continue;
        if ((flags & 2) && !SameDashes(l, item))
            continue;
        if ((flags & 4) && l.imaStyle != item.imaStyle)
            continue;
        return i;
    }
    return -1;
}

int CLineStyleTable::LTFromName(const char* name) const {
    // Stock names are tried first, so an entry bearing a stock name is not reached by name.
    for (int lt = 0; lt < kStockStyles; ++lt)
        if (strcasecmp(StockLineName(lt), name) == 0)
            return lt;
    for (int i = 0; i < GetCount(); ++i)
        if (strcasecmp(GetAt(i).name, name) == 0)
            return i + 1000;
    return -1;
}

void CLineStyleTable::NameFromLT(int lt, char* buffer, int size) const {
    // Numbers from 6 to 999 become negative indexes here and end in CheckIndex.
    if (lt > 5)
        GetName(lt - 1000, buffer, size);
    else if (lt < 0)
        HVC_INTERNAL(kLineUnit);
    else
        SafeStrCopy(buffer, StockLineName(lt), size);
}

int CLineStyleTable::LTtoLS(int lt) const {
    return lt < kStockStyles ? lt : GetImaStyle(lt - 1000);
}

// Reverses LTtoLS. If several entries share a drawcore number, the first one is given; an unknown
// number is an internal error.
int CLineStyleTable::LStoLT(int ls) const {
    if (ls >= 0 && ls < kStockStyles)
        return ls;
    for (int i = 0; i < GetCount(); ++i)
        if (GetAt(i).imaStyle == ls)
            return i + 1000;
    HVC_INTERNAL(kLineUnit);
}

void CLineStyleTable::Serialize(plat::CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t(GetCount());
        for (int i = 0; i < GetCount(); ++i) {
            const LINEITEM& l = GetAt(i);
            WriteArchiveString(ar, l.name);
            ar << l.imaStyle << l.count;
            // All ten dashes are written whatever the count, so the reader can take a fixed
            // number.
            for (int16_t d : l.dash)
                ar << d;
        }
        return;
    }
    int32_t count = 0;
    ar >> count;
    if (count < 0)
        plat::AfxThrowArchiveException(plat::CArchiveException::genericException);
    // The claimed count is checked before the loop; 1000 items would need at least 26000 bytes.
    ar.CheckCount(uint64_t(count), kArchivedLineBytes);
    // Read aside, so that a damaged archive leaves the table as it was.
    CLineStyleTable loaded;
    for (int32_t i = 0; i < count; ++i) {
        LINEITEM item{};
        ReadArchiveString(ar, item.name, sizeof item.name);
        if (item.name[0] == '\0')
            std::strcpy(item.name, "Unnamed");
        ar >> item.imaStyle >> item.count;
        for (int16_t& d : item.dash)
            ar >> d;
        if (item.count < 0 || item.count > kMaxDashes)
            plat::AfxThrowArchiveException(plat::CArchiveException::genericException);
        // Numbers from 1000 up are treated as drawcore registrations, not as lasting values; -1
        // makes Add register the dashes again.
        if (item.imaStyle >= 1000)
            item.imaStyle = -1;
        // A stock item, or dash lengths that can be registered: anything
        // else is damage, not a failed registration.
        if (!IsStockStyle(item.imaStyle) && !(item.imaStyle == -1 && Registrable(item)))
            plat::AfxThrowArchiveException(plat::CArchiveException::genericException);
        // Appending must yield position i; a failed registration gives -1 and is caught here as
        // well.
        if (loaded.Add(item, true) != i)
            HVC_INTERNAL(kLineUnit);
    }
    Copy(loaded);
}

bool CLineStyleTable::Export(const char* file) const {
    std::vector<std::string> lines;
    for (int i = 0; i < GetCount(); ++i) {
        const LINEITEM& l = GetAt(i);
        std::string line = plat::FormatC("%s=", l.name);
        // A registered style is written as its dashes, such as "Name=250 125 ", a stock one as its
        // number, such as "Name=#3".
        if (l.imaStyle > 999) {
            for (int d = 0; d < l.count && d < kMaxDashes; ++d)
                line += plat::FormatC("%d ", l.dash[d]);
        } else {
            line += plat::FormatC("#%d", l.imaStyle);
        }
        lines.push_back(std::move(line));
    }
    return WriteAttribSection(kLineSection, lines, file, kLineUnit);
}

namespace {

// The value of a "Line Styles" entry; false when it makes no item.
bool ReadLineValue(std::string_view t, LINEITEM& item) {
    // A second view is used to look for '#', so the dash scan below still starts at the beginning
    // of the value.
    std::string_view stock = t;
    SkipBlanks(stock);
    int64_t v = 0;
    if (!stock.empty() && stock.front() == '#') {
        // A stock style under a name of its own; another number makes no
        // item (it would stand for no style drawcore has).
        stock.remove_prefix(1);
        if (ScanDecimal(stock, v)) {
            item.imaStyle = int16_t(v);
            item.count = 0;
            // Tests the full number: 65539 would narrow to 3 and pass for a stock style.
            return IsStockStyle(v);
        }
    }
    item.imaStyle = -1;
    item.count = 0;
    while (item.count < kMaxDashes && ScanDecimal(t, v)) {
        int16_t d = int16_t(v);
        // Lengths that are not positive are dropped: "250 0 125" gives two dashes, 250 and 125.
        // Scanning stops after ten kept.
        if (d > 0)
            item.dash[item.count++] = d;
    }
    return item.count > 0;
}

} // namespace

bool CLineStyleTable::Import(const char* file) {
    std::vector<AttribEntry> entries;
    if (!ReadAttribSection(kLineSection, file, kLineUnit, entries))
        return false;
    // The old entries go only once the section has been read; if reading fails, the table is
    // untouched.
    RemoveAll();
    for (const AttribEntry& e : entries) {
        // Names that are too long are skipped rather than cut, so two of them cannot end up alike.
        if (e.key.size() > kMaxLineKey)
            continue;
        LINEITEM item{};
        SafeStrCopy(item.name, e.key.c_str(), sizeof item.name);
        if (!ReadLineValue(e.value, item))
            continue;
        // Unlike an unusable value, which is skipped, a failed registration ends the import;
        // entries added before it remain.
        if (Add(item, true) == -1)
            return false;
    }
    return true;
}

} // namespace hvc
