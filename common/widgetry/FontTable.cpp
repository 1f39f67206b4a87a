/*
 * Keeps an ordered list of fonts that other code refers to by index, and stores it in and loads it
 * from an archive. Adding goes through Insert, which can return the index of an equal entry
 * instead of storing a second one. Access by index is checked first and reports an internal error
 * when out of range. Loading builds a separate table and takes it over only once complete.
 */
#include <strings.h>

#include <platform/mfc/AfxExcept.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/Tables.h>

namespace hvc {
namespace {

constexpr const char* kFontUnit = "FontTable";

} // namespace

// The caller passes its own line, so the report points to the method that got the bad index.
void CFontTable::CheckIndex(int index, int line) const {
    if (index < 0 || index >= GetCount()) {
        SetErrorSource(kFontUnit, line);
        SignalInternalError(kInternalError, kMsgInternal);
    }
}

int CFontTable::Add(FONTITEM& item, bool allowDuplicate) {
    return Insert(GetCount(), item, allowDuplicate);
}

// Returns where the item is, which need not be the index asked for. Without duplicates an equal
// entry wins; otherwise an index past the end appends, so 9 in a table of 3 becomes 3.
int CFontTable::Insert(int index, FONTITEM& item, bool allowDuplicate) {
    if (index < 0)
        HVC_INTERNAL(kFontUnit);
    if (!allowDuplicate) {
        int found = Find(item, 1 | 2 | 4);
        if (found >= 0)
            return found;
    }
    if (index > GetCount())
        index = GetCount();
    InsertAt(index, item);
    return index;
}

void CFontTable::Replace(int index, FONTITEM& item) {
    CheckIndex(index, __LINE__);
    SetAt(index, item);
}

void CFontTable::Remove(int index) {
    CheckIndex(index, __LINE__);
    RemoveAt(index);
}

void CFontTable::Get(int index, FONTITEM& item) const {
    CheckIndex(index, __LINE__);
    item = GetAt(index);
}

void CFontTable::GetName(int index, char* buffer, int size) const {
    CheckIndex(index, __LINE__);
    SafeStrCopy(buffer, GetAt(index).face, size);
}

// Each flag bit adds a condition: 1 the face, ignoring case, 2 the attributes, 4 the pitch and
// family. The first match wins, and with no flags that is entry 0 of a non-empty table.
int CFontTable::Find(const FONTITEM& item, unsigned flags) const {
    for (int i = 0; i < GetCount(); ++i) {
        const FONTITEM& f = GetAt(i);
        if ((flags & 1) && strcasecmp(f.face, item.face) != 0)
            continue;
        if ((flags & 2) && f.attributes != item.attributes)
            continue;
        if ((flags & 4) && f.pitchAndFamily != item.pitchAndFamily)
            continue;
        return i;
    }
    return -1;
}

void CFontTable::Serialize(plat::CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t(GetCount());
        for (int i = 0; i < GetCount(); ++i) {
            const FONTITEM& f = GetAt(i);
            WriteArchiveString(ar, f.face);
            ar << f.attributes << f.pitchAndFamily;
        }
        return;
    }
    int32_t count = 0;
    ar >> count;
    if (count < 0)
        plat::AfxThrowArchiveException(plat::CArchiveException::genericException);
    ar.CheckCount(uint64_t(count), 2 + 2 + 2);
    // An exception halfway through reading leaves the current table untouched.
    CFontTable loaded;
    for (int32_t i = 0; i < count; ++i) {
        FONTITEM item{};
        ReadArchiveString(ar, item.face, sizeof item.face);
        ar >> item.attributes >> item.pitchAndFamily;
        // Duplicates are kept so that each entry returns to its stored position; merging them
        // would shift later fonts and break saved indexes.
        if (loaded.Add(item, true) != i)
            HVC_INTERNAL(kFontUnit);
    }
    Copy(loaded);
}

} // namespace hvc
