/*
 * Keeps an ordered list of named colours and turns colours into text and back. Additions go
 * through Insert, which can use Find to reject an entry already present, while access by index
 * passes CheckIndex first. A colour without a name is written as "R%d G%d B%d", and the name
 * lookup accepts the same form. Export and Import carry the list through a section of an attribute
 * file, one line per colour, and Import replaces the current contents.
 */
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "AttribFile.h"
#include <platform/base/Numbers.h>
#include <widgetry/LocalUtil.h>
#include <widgetry/Tables.h>

namespace hvc {
namespace {

constexpr const char* kColorUnit = "ColorTable";
constexpr const char* kColorSection = "Colors";
constexpr size_t kMaxColorKey = 29;

int Red(COLORREF c) {
    return int(c & 0xFF);
}
int Green(COLORREF c) {
    return int((c >> 8) & 0xFF);
}
int Blue(COLORREF c) {
    return int((c >> 16) & 0xFF);
}
// Red sits in the lowest byte. Each part is cut to its low eight bits, so 300 becomes 44.
COLORREF MakeRgb(int64_t r, int64_t g, int64_t b) {
    return COLORREF(r & 0xFF) | COLORREF(g & 0xFF) << 8 | COLORREF(b & 0xFF) << 16;
}

// "R%d G%d B%d" with upper-case letters; false when the text is not of that form.
bool ReadRgbText(const char* text, COLORREF& rgb) {
    std::string_view t(text);
    int64_t v[3];
    const char letters[3] = {'R', 'G', 'B'};
    // Checks the three letters in order; text after the third number is not examined, and rgb is
    // left alone on failure.
    for (int i = 0; i < 3; ++i) {
        SkipBlanks(t);
        if (t.empty() || t.front() != letters[i])
            return false;
        t.remove_prefix(1);
        if (!ScanDecimal(t, v[i]))
            return false;
    }
    rgb = MakeRgb(v[0], v[1], v[2]);
    return true;
}

} // namespace

// Callers pass their own line number, so the error names the method that was given the bad index.
void CColorTable::CheckIndex(int index, int line) const {
    if (index < 0 || index >= GetCount()) {
        SetErrorSource(kColorUnit, line);
        SignalInternalError(kInternalError, kMsgInternal);
    }
}

int CColorTable::Add(COLORITEM& item, bool allowDuplicate) {
    return Insert(GetCount(), item, allowDuplicate);
}

// Returns where the item now is: the new index, or that of an existing entry with the same name
// and colour when duplicates are refused. An index past the end appends.
int CColorTable::Insert(int index, COLORITEM& item, bool allowDuplicate) {
    if (index < 0)
        HVC_INTERNAL(kColorUnit);
    if (!allowDuplicate) {
        int found = Find(item, 3);
        if (found >= 0)
            return found;
    }
    if (index > GetCount())
        index = GetCount();
    InsertAt(index, item);
    return index;
}

void CColorTable::Replace(int index, COLORITEM& item) {
    CheckIndex(index, __LINE__);
    SetAt(index, item);
}

void CColorTable::Remove(int index) {
    CheckIndex(index, __LINE__);
    RemoveAt(index);
}

void CColorTable::Get(int index, COLORITEM& item) const {
    CheckIndex(index, __LINE__);
    item = GetAt(index);
}

void CColorTable::GetName(int index, char* buffer, int size) const {
    CheckIndex(index, __LINE__);
    SafeStrCopy(buffer, GetAt(index).name, size);
}

COLORREF CColorTable::GetColor(int index) const {
    CheckIndex(index, __LINE__);
    return GetAt(index).rgb;
}

// Bit 1 compares names without regard to case, bit 2 compares colours, and 3 asks for both. The
// first match wins.
int CColorTable::Find(const COLORITEM& item, unsigned flags) const {
    for (int i = 0; i < GetCount(); ++i) {
        const COLORITEM& c = GetAt(i);
        if ((flags & 1) && strcasecmp(c.name, item.name) != 0)
            continue;
        if ((flags & 2) && c.rgb != item.rgb)
            continue;
        return i;
    }
    return -1;
}

void CColorTable::LookupRGB(COLORREF rgb, char* buffer, int size) const {
    COLORITEM probe{};
    probe.rgb = rgb;
    int i = Find(probe, 2);
    if (i >= 0 && GetAt(i).name[0] != '\0') {
        SafeStrCopy(buffer, GetAt(i).name, size);
        return;
    }
    char text[48];
    std::snprintf(text, sizeof text, "R%d G%d B%d", Red(rgb), Green(rgb), Blue(rgb));
    SafeStrCopy(buffer, text, size);
}

// Table names take precedence over the numeric form. The failure value 0xFFFFFFFF cannot clash
// with parsed text, because MakeRgb leaves the top byte zero.
COLORREF CColorTable::LookupName(const char* name) const {
    for (int i = 0; i < GetCount(); ++i)
        if (strcasecmp(GetAt(i).name, name) == 0)
            return GetAt(i).rgb;
    COLORREF rgb = 0;
    return ReadRgbText(name, rgb) ? rgb : 0xFFFFFFFF;
}

bool CColorTable::Export(const char* file) const {
    std::vector<std::string> lines;
    for (int i = 0; i < GetCount(); ++i) {
        const COLORITEM& c = GetAt(i);
        lines.push_back(plat::FormatC("%s=%d %d %d", c.name, Red(c.rgb), Green(c.rgb), Blue(c.rgb)));
    }
    return WriteAttribSection(kColorSection, lines, file, kColorUnit);
}

bool CColorTable::Import(const char* file) {
    std::vector<AttribEntry> entries;
    if (!ReadAttribSection(kColorSection, file, kColorUnit, entries))
        return false;
    // Cleared only after the section was read, so a failed read keeps the old colours.
    RemoveAll();
    for (const AttribEntry& e : entries) {
        if (e.key.size() > kMaxColorKey)
            continue;
        std::string_view t(e.value);
        int64_t r, g, b;
        // A line without three numbers is skipped and the import goes on.
        if (!ScanDecimal(t, r) || !ScanDecimal(t, g) || !ScanDecimal(t, b))
            continue;
        COLORITEM item{};
        SafeStrCopy(item.name, e.key.c_str(), sizeof item.name);
        item.rgb = MakeRgb(r, g, b);
        Add(item, true);
    }
    return true;
}

} // namespace hvc
