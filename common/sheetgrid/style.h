// Cell styles and the process-wide table that shares them: cells, rows,
// columns and each grid's sheet default refer to a style by its index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include <platform/gdi/GdiTypes.h>
#include <sheetgrid/Worksheet.h>

#include "numformat.h"

enum : int {
    kWksKindGeneral = 0x100,
    kWksKindFixed = 0x200,
    kWksKindExponential = 0x400,
    kWksKindCurrency = 0x800,
    kWksKindDate = 0x1000,
    kWksKindTime = 0x2000,
    kWksKindMask = 0x3F00,
    kWksFlagThousands = 0x10000,
    kWksFlagAbsolute = 0x20000,
};

inline constexpr uint32_t kWksSystemColour = 0xFFFFFFFFu;

struct WksCellStyle {
    int alignment = 0;
    WksNumberFormat numberFormat;
    int formatFlags = kWksKindGeneral | 2;
    uint32_t textColour = kWksSystemColour;
    uint32_t fillColour = kWksSystemColour;
    // The font description; the window side makes the handle from it.
    plat::LOGFONT font{};
    int fontHeightTwips = 0;
    // Text wraps at word breaks inside the cell (set by imports) instead of
    // running on in one line.
    bool wrap = false;

    static WksCellStyle Default();
    bool SetKind(int kind, int decimals, int options, int dateTimeType);
    void FromApi(const WksApiStyle& api);
    void ToApi(WksApiStyle& api) const;
    uint32_t TextColour() const;
    // The colour a number shows in: that of its number format's section, or
    // textColour where the section names none.
    uint32_t TextColourFor(double value) const;
    bool Equals(const WksCellStyle& other) const;
};

bool WksFontsEqual(const plat::LOGFONT& a, const plat::LOGFONT& b);
// Equal styles (as Equals has it) hash alike.
size_t WksStyleHash(const WksCellStyle& style);
// The font every style starts from: 10-point Arial at the screen's resolution.
plat::LOGFONT WksDefaultLogFont();
// Whether date and time number formats are allowed (the profile switch).
bool& WksDateTimeSupport();
bool WksApiStyleValid(const WksApiStyle& api);

class WksStyleTable {
public:
    static constexpr int kMaxIndex = 16383;

    static WksStyleTable& Instance();

    // Null for an index out of range or a free entry (reported as internal).
    const WksCellStyle* Get(int index) const;
    int Find(const WksCellStyle& style) const;
    // The index with one use taken, an equal entry shared; 0 on failure.
    int Add(const WksCellStyle& style);
    bool Replace(int index, const WksCellStyle& style);
    void AddUse(int index);
    void Release(int index);
    int UseCount(int index) const;
    // Back to the state after start-up: the default style and 50 free entries.
    void Reset();

private:
    WksStyleTable();
    struct Entry {
        WksCellStyle style;
        int uses = 0;
    };
    void Index(int index);
    void Unindex(int index);
    int Lookup(const WksCellStyle& style, size_t hash) const;

    WksCellStyle m_default;
    std::vector<Entry> m_entries; // entry i holds index i + 1
    // The entries in use by their styles' hashes, and the free indices.
    std::unordered_multimap<size_t, int> m_byHash;
    std::set<int> m_free;
};
