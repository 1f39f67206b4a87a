// The attribute tables: named colours, custom line styles, fill patterns and
// typefaces. The first three have a global instance each, read from and
// written back to the attribute file; documents keep tables of their own and
// save them in archives. Every index argument counts from 0; an index
// outside a table is an internal error (reported, then CUserException).
#pragma once

#include <cstdint>

#include <platform/mfc/AfxArchive.h>
#include <platform/mfc/AfxColl.h>
#include <platform/mfc/AfxString.h>

#include <widgetry/widgetry_export.h>

struct ImaVectorPattern;

namespace plat {
struct HBRUSH__;
}

namespace hvc {

using COLORREF = uint32_t;

// ---- colours ----

struct COLORITEM {
    char name[32]; // at most 31 bytes; may be empty
    COLORREF rgb;
};
static_assert(sizeof(COLORITEM) == 36);

class WIDGETRY_API CColorTable : public plat::CArray<COLORITEM, COLORITEM&> {
public:
    CColorTable() = default;
    CColorTable(const CColorTable&) = default;
    CColorTable& operator=(const CColorTable&) = default;
    ~CColorTable() override = default;

    int GetCount() const { return int(GetSize()); }
    int Add(COLORITEM& item, bool allowDuplicate);
    int Insert(int index, COLORITEM& item, bool allowDuplicate);
    void Replace(int index, COLORITEM& item);
    void Remove(int index);
    void Get(int index, COLORITEM& item) const;
    void GetName(int index, char* buffer, int size) const;
    COLORREF GetColor(int index) const;
    // Flags: 1 the name (any case), 2 the colour.
    int Find(const COLORITEM& item, unsigned flags) const;
    // The first name of the colour, else "R%d G%d B%d".
    void LookupRGB(COLORREF rgb, char* buffer, int size) const;
    // The colour of a name or of "R%d G%d B%d" text; 0xFFFFFFFF for none.
    COLORREF LookupName(const char* name) const;
    // The "Colors" section; a null file is the attribute file.
    bool Export(const char* file) const;
    bool Import(const char* file);

private:
    void CheckIndex(int index, int line) const;
};

// ---- line styles ----

struct LINEITEM {
    char name[24];    // at most 23 bytes
    int16_t imaStyle; // -1 not registered, 0-5 stock, 1000+ registered
    int16_t count;    // dash lengths in use, 0 to 10
    int16_t dash[10]; // thousandths of an inch
};
static_assert(sizeof(LINEITEM) == 48);

class WIDGETRY_API CLineStyleTable : public plat::CArray<LINEITEM, LINEITEM&> {
public:
    CLineStyleTable() = default;
    CLineStyleTable(const CLineStyleTable&) = default;
    CLineStyleTable& operator=(const CLineStyleTable&) = default;
    ~CLineStyleTable() override = default;

    int GetCount() const { return int(GetSize()); }
    int Add(LINEITEM& item, bool allowDuplicate);
    int Insert(int index, LINEITEM& item, bool allowDuplicate);
    void Replace(int index, LINEITEM& item);
    void Remove(int index);
    void Get(int index, LINEITEM& item) const;
    void GetName(int index, char* buffer, int size) const;
    int GetImaStyle(int index) const;
    // Flags: 1 the name (any case), 2 the dash lengths, 4 imaStyle.
    int Find(const LINEITEM& item, unsigned flags) const;
    int LTFromName(const char* name) const;
    void NameFromLT(int lt, char* buffer, int size) const;
    int LTtoLS(int lt) const;
    int LStoLT(int ls) const;
    void Serialize(plat::CArchive& ar) override;
    bool Export(const char* file) const;
    bool Import(const char* file);

protected:
    static bool RegisterStyle(LINEITEM& item);

private:
    void CheckIndex(int index, int line) const;
};

// ---- fill patterns ----

inline constexpr int16_t PAT_NONE = -32767;
inline constexpr int16_t PAT_BITMAP = -3000;
inline constexpr int16_t PAT_VECTOR = -2000;
inline constexpr int16_t PAT_OLD_BITMAP = -1000;

class WIDGETRY_API PATITEM {
public:
    enum PAT_TYPE { PAT_OTHER = 0, PAT_STOCK = 1, PAT_BITMAP_KIND = 2, PAT_VECTOR_KIND = 3 };

    PATITEM();
    PATITEM(const char* name, short type, unsigned size);
    PATITEM(const char* name, const short* bits);
    PATITEM(const char* name, const ImaVectorPattern& pattern);
    PATITEM(const PATITEM& other);
    PATITEM& operator=(const PATITEM& other);
    ~PATITEM();

    const char* GetNamePtr() const { return name; }
    int GetType() const { return type; }
    int GetImaStyle() const { return imaStyle; }
    void SetImaStyle(int style) { imaStyle = int16_t(style); }
    unsigned GetDataSize() const { return dataSize; }
    void* GetDataPtr() const { return data; }
    bool IsStdType() const { return type >= -8 && type <= -1; }
    int GetTypeCategory() const;
    const int16_t* GetBitmapDataPtr() const;
    const ImaVectorPattern* GetVectorDataPtr() const;
    bool IsDataEqual(const PATITEM& other) const;

    // Registers vector data with the drawing core; imaStyle takes the id.
    void RegisterVector();

protected:
    void Initialize();
    void Copy(const PATITEM& other);
    void AllocateDataMemory(unsigned size);
    void FreeDataMemory();

    char name[30];
    int16_t type;
    int16_t imaStyle;
    uint32_t dataSize;
    void* data;

    friend class CFillPatternTable;
};

// Items travel only inside a table's Serialize, which writes their fields;
// these refuse (CNotSupportedException).
WIDGETRY_API plat::CArchive& operator<<(plat::CArchive& ar, const PATITEM& item);
WIDGETRY_API plat::CArchive& operator>>(plat::CArchive& ar, PATITEM& item);

class WIDGETRY_API CFillPatternTable : public plat::CArray<PATITEM, PATITEM&> {
public:
    CFillPatternTable() = default;
    CFillPatternTable(const CFillPatternTable&) = default;
    CFillPatternTable& operator=(const CFillPatternTable&) = default;
    ~CFillPatternTable() override = default;

    // Kind 0 all, 2 bitmap, 3 vector items.
    int GetCount(int kind) const;
    int Add(PATITEM& item, bool allowDuplicate);
    int Insert(int index, PATITEM& item, bool allowDuplicate);
    void Replace(int index, PATITEM& item);
    void Remove(int index);
    // Outside the table: the first item; an empty table gives an empty item.
    void Get(int index, PATITEM& item) const;
    void GetName(int index, char* buffer, int size) const;
    int GetType(int index) const;
    int GetTableIndex(int n, int kind) const;
    int GetControlIndex(int index, int kind) const;
    // Flags: 1 the name (with the kind filter), 2 type and data, 4 type.
    int Find(const PATITEM& item, unsigned flags, int kind) const;
    int PCFromName(const char* name, int kind) const;
    // A brush the caller deletes; a null brush on an empty table.
    plat::HBRUSH__* GetBrush(int pattern, COLORREF colour) const;
    void Serialize(plat::CArchive& ar) override;
    bool Export(const char* file) const;
    bool Import(const char* file);

private:
    void CheckIndex(int index, int line) const;
};

// The bounding box of a vector record's points into xMin, yMin (+4, +8) and
// the repeat cell max(250, xMax), max(250, yMax) (+12, +16).
WIDGETRY_API void CalcPatternBounds(ImaVectorPattern& pattern);

// ---- typefaces ----

struct FONTITEM {
    char face[32]; // at most 31 bytes
    int16_t attributes;
    int16_t pitchAndFamily;
};
static_assert(sizeof(FONTITEM) == 36);

class WIDGETRY_API CFontTable : public plat::CArray<FONTITEM, FONTITEM&> {
public:
    CFontTable() = default;
    CFontTable(const CFontTable&) = default;
    CFontTable& operator=(const CFontTable&) = default;
    ~CFontTable() override = default;

    int GetCount() const { return int(GetSize()); }
    int Add(FONTITEM& item, bool allowDuplicate);
    int Insert(int index, FONTITEM& item, bool allowDuplicate);
    void Replace(int index, FONTITEM& item);
    void Remove(int index);
    void Get(int index, FONTITEM& item) const;
    void GetName(int index, char* buffer, int size) const;
    // Flags: 1 the face (any case), 2 attributes, 4 pitch and family.
    int Find(const FONTITEM& item, unsigned flags) const;
    void Serialize(plat::CArchive& ar) override;

private:
    void CheckIndex(int index, int line) const;
};

} // namespace hvc
