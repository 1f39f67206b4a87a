// Named options: a name, a value held as text and the kind of content the
// text holds; and ordered lists of them with unique names, merged by name.
// Lists cross library boundaries; only toolbase's code destroys them.
#pragma once

#include <cstddef>

#include <toolbase/toolbase_export.h>

class TOOLBASE_API HVNamedID {
public:
    enum CONTENT_TYPE : int {
        CONTENT_AUTO = 0, // determined from the text when asked
        CONTENT_STRING = 1,
        CONTENT_REAL = 2,
        CONTENT_INTEGER = 3,
        CONTENT_BOOLEAN = 4 // "_true_" or "_false_"
    };

    // Copies both texts (null reads as empty); exhausted memory raises
    // OUT_OF_GLOBAL_MEMORY.
    HVNamedID(const char* name, const char* idText, CONTENT_TYPE type);
    HVNamedID(const HVNamedID& other);
    HVNamedID(HVNamedID&& other) noexcept;
    HVNamedID& operator=(const HVNamedID& other);
    ~HVNamedID();

    const char* GetNamePtr() const { return m_pszName; }
    const char* GetIDPtr() const { return m_pszID; }
    CONTENT_TYPE GetContentType() const { return m_type; }

    // Exact, case-sensitive comparison of the names.
    bool NamesAreSame(const char* name) const;
    bool NamesAreSame(const HVNamedID& other) const;

    // The text read as a C decimal number (0 when it is none).
    double GetRealValue() const;
    // GetRealValue rounded half away from zero (held to the int range).
    int GetIntegerValue() const;
    // True for "_true_", false for "_false_"; other text raises
    // INTERNAL_INCONSISTENCY.
    bool GetBooleanValue() const;
    // Real or integer content (determined first when automatic).
    bool ContentsAreNumeric() const;
    CONTENT_TYPE AutoDetermineContentType() const;

protected:
    void Initialize(const char* name, const char* idText, CONTENT_TYPE type);
    void FreeAll();

private:
    char* m_pszName = nullptr;
    char* m_pszID = nullptr;
    CONTENT_TYPE m_type = CONTENT_AUTO;
};

class TOOLBASE_API HVNamedIDList {
public:
    HVNamedIDList();
    HVNamedIDList(const HVNamedIDList& other);
    HVNamedIDList& operator=(const HVNamedIDList& other);
    ~HVNamedIDList();

    void Empty();
    int GetNumItems() const { return int(m_count); }
    // An index outside the list raises INTERNAL_INCONSISTENCY.
    const HVNamedID* GetItemPtr(int index) const;
    // Index of the first option with that name (case-sensitive), -1 when none.
    int FindNamedItem(const char* name) const;
    // Replaces the option of the same name or appends a copy; exhausted memory
    // raises OUT_OF_GLOBAL_MEMORY with the list unchanged.
    void MergeID(const HVNamedID& id);

protected:
    void FreeAll();

private:
    bool Reserve(size_t capacity);

    // A buffer of options that doubles from one element.
    HVNamedID* m_items = nullptr;
    size_t m_count = 0;
    size_t m_capacity = 0;
};

// Whether the text reads as a number: blanks, an optional sign (blanks may
// follow it), digits with at most one point, an exponent letter (D, E, d, e)
// with at most one sign after it. No digit is required.
TOOLBASE_API bool HVIsNumber(const char* text);
