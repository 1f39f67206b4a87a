/*
 * Checks the selection's ranges and active cell, the way a cell style turns into a format text and
 * back into API fields, and the table that shares equal styles. Style tests go in both directions:
 * SetKind builds a text, and ToApi reads the kind and decimals back. The table hands out indices
 * from 1 and counts uses, and a long random run compares it with a simple model that must give the
 * same indices. The locale, the date support switch and the table outlive a test, so each test
 * that changes them cleans up at its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "select.h"
#include "style.h"

namespace {

TEST(Selection, StoresOrderedRangesAndWholeLines) {
    WksSelection s;
    // The corners are given in reverse: (5,3) and (2,1) are stored as top left (2,1) and bottom
    // right (5,3).
    ASSERT_EQ(s.Add(5, 3, 2, 1), 1);
    int r1, c1, r2, c2;
    ASSERT_EQ(s.GetRange(0, &r1, &c1, &r2, &c2), 1);
    EXPECT_EQ(std::vector<int>({r1, c1, r2, c2}), std::vector<int>({2, 1, 5, 3}));
    s.Add(7, -1, 8, 0);
    EXPECT_TRUE(s.Contains(7, 999'999'998)) << "a first column of -1 selects whole rows";
    EXPECT_FALSE(s.Contains(9, 0));
}

TEST(Selection, CurrentRangeFollowsTheActiveCell) {
    WksSelection s;
    s.Add(0, 0, 0, 0);
    s.SetActiveCell(2, 2);
    // Starts a second range, from the active cell (2,2) to (4,4), beside the one added before.
    ASSERT_EQ(s.ExtendCurrent(4, 4), 1);
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s.SetActiveCell(3, 3), 0) << "inside the current range";
    EXPECT_EQ(s.SetActiveCell(9, 9), 1) << "outside it";
    s.EndCurrent(false);
    EXPECT_EQ(s.Count(), 1) << "ending without keep removes only the current range";
    EXPECT_EQ(s.CurrentRange(nullptr), 0);
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
    // Clear removes the ranges but leaves the active cell where it was last set.
    EXPECT_EQ(s.ActiveRow(), 9);
}

std::string FormatText(const WksCellStyle& s) {
    char text[64] = "";
    s.numberFormat.GetText(text, sizeof text);
    return text;
}

TEST(CellStyle, KindsBuildTheirFormatTexts) {
    WksLocale saved = WksCurrentLocale();
    WksCellStyle s = WksCellStyle::Default();
    WksCurrentLocale().currencyPosition = 1;
    // Kind 3 with two decimals and option 1, which brings the grouping comma. The currency
    // position set above puts the '$' behind the digits.
    ASSERT_TRUE(s.SetKind(3, 2, 1, 0));
    EXPECT_EQ(FormatText(s), "#,0.00$");
    EXPECT_EQ(s.formatFlags, 0x800 | 2 | 0x10000);
    WksCurrentLocale() = saved;
    // The flags keep the 25 decimals asked for, while the text stops at 20 zeros.
    ASSERT_TRUE(s.SetKind(1, 25, 0, 0));
    EXPECT_EQ(s.formatFlags & 0xFF, 25);
    EXPECT_EQ(FormatText(s), "0." + std::string(20, '0'));
    ASSERT_TRUE(s.SetKind(2, 1, 2, 0));
    EXPECT_EQ(FormatText(s), "#.0E+00");
    WksApiStyle api;
    s.ToApi(api);
    EXPECT_EQ(api.formatKind, 2);
    EXPECT_EQ(api.decimals, 1);
    EXPECT_EQ(api.options, 2);
}

TEST(CellStyle, OwnFormatTextsReadBackAsKinds) {
    struct Case {
        const char* text;
        int kind, decimals;
    } cases[] = {{"0.000", 1, 3}, {"0.0E+00", 2, 1}, {"$#,##0", 3, 0}, {"0", 1, 0}, {"0.0 \"$\"", 3, 1}};
    for (const Case& c : cases) {
        WksCellStyle s = WksCellStyle::Default();
        // Clears the flags that the default style brings, so that kind and decimals must be found
        // from the text alone.
        s.formatFlags = 0;
        ASSERT_TRUE(s.numberFormat.SetText(c.text)) << c.text;
        WksApiStyle api;
        s.ToApi(api);
        EXPECT_EQ(api.formatKind, c.kind) << c.text;
        EXPECT_EQ(api.decimals, c.decimals) << c.text;
    }
}

TEST(CellStyle, DateKindNeedsDateTimeSupport) {
    WksApiStyle api{};
    api.formatKind = 4;
    api.dateTimeType = 2;
    WksDateTimeSupport() = false;
    EXPECT_FALSE(WksApiStyleValid(api));
    WksDateTimeSupport() = true;
    EXPECT_TRUE(WksApiStyleValid(api));
    api.dateTimeType = 99;
    EXPECT_FALSE(WksApiStyleValid(api));
    WksDateTimeSupport() = false;
    // Starts from a fresh style, so the refusal comes from the options and not from the date
    // fields set above.
    api = WksApiStyle{};
    api.options = 4;
    EXPECT_FALSE(WksApiStyleValid(api));
}

TEST(StyleTable, SharesEqualStylesAndReusesFreeEntries) {
    WksStyleTable& t = WksStyleTable::Instance();
    WksCellStyle s = WksCellStyle::Default();
    s.SetKind(1, 7, 0, 0);
    int a = t.Add(s);
    EXPECT_EQ(t.Add(s), a);
    EXPECT_EQ(t.UseCount(a), 2);
    WksCellStyle other = s;
    std::strcpy(other.font.lfFaceName, "ARIAL");
    EXPECT_TRUE(other.Equals(s)) << "face names compare without case";
    other.font.lfWeight = 700;
    int b = t.Add(other);
    EXPECT_NE(a, b);
    // Two adds shared the entry, so it takes two releases to free it. Find then gives 0, which is
    // no valid index.
    t.Release(a);
    t.Release(a);
    EXPECT_EQ(t.UseCount(a), 0);
    EXPECT_EQ(t.Find(s), 0);
    t.Release(b);
}

// A plain list searched from the front: the lowest equal entry is shared,
// the lowest free one taken, and the list grows by its size up to 500.
struct PlainStyleTable {
    struct Entry {
        WksCellStyle style;
        int uses = 0;
    };
    std::vector<Entry> entries = std::vector<Entry>(50);

    int Find(const WksCellStyle& s) const {
        // Free entries hold a default style, so the use count is checked first; otherwise a search
        // for that style would find an unused entry.
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].uses > 0 && entries[i].style.Equals(s))
                return int(i) + 1;
        return 0;
    }
    int Add(const WksCellStyle& s) {
        if (int found = Find(s)) {
            ++entries[size_t(found - 1)].uses;
            return found;
        }
        size_t i = 0;
        while (i < entries.size() && entries[i].uses > 0)
            ++i;
        // Doubles from 50 up to 800, then adds 500 to reach 1300. After growing, i already points
        // at the first new entry, which is free.
        if (i == entries.size())
            entries.resize(entries.size() + std::min<size_t>(entries.size(), 500));
        entries[i] = {s, 1};
        return int(i) + 1;
    }
};

TEST(StyleTable, RandomUsesMatchAPlainTable) {
    WksStyleTable& t = WksStyleTable::Instance();
    // The model starts empty, so the table must too, or the first indices would already differ.
    t.Reset();
    // 900 distinct styles, each under faces that differ only in case.
    const char* faces[] = {"Arial", "ARIAL", "arial", "Courier New", "COURIER new"};
    // Each n gives its own mix of decimals, weight and colour: 7 has one decimal, weight 400 and
    // colour 1. The face changes nothing, as names compare without case within a family but
    // Courier New differs from Arial.
    auto styleOf = [&](int n, int face) {
        WksCellStyle s = WksCellStyle::Default();
        s.SetKind(1, n % 3, 0, 0);
        s.textColour = uint32_t(n / 6);
        s.font.lfWeight = (n / 3) % 2 ? 700 : 400;
        std::strcpy(s.font.lfFaceName, faces[face]);
        return s;
    };
    PlainStyleTable model;
    std::mt19937 random(36);
    std::vector<int> held; // one element a use
    for (int step = 0; step < 20000; ++step) {
        int op = int(random() % 10);
        // Early on mostly adds, so the table grows past its first steps.
        int spread = step < 8000 ? 900 : 120;
        WksCellStyle s = styleOf(int(random() % spread), int(random() % 5));
        if (op < 5 || held.empty()) {
            int got = t.Add(s);
            ASSERT_EQ(got, model.Add(s)) << "step " << step;
            held.push_back(got);
        } else if (op < 8) {
            size_t k = random() % held.size();
            int index = held[k];
            // Takes out one use by moving the last one into its place; the order of held does not
            // matter.
            held[k] = held.back();
            held.pop_back();
            t.Release(index);
            auto& e = model.entries[size_t(index - 1)];
            if (--e.uses == 0)
                e.style = WksCellStyle();
        } else if (op == 8) {
            // Replacing changes the style for every use of the index and can leave two entries
            // equal. Later searches must then agree on the lowest one.
            int index = held[random() % held.size()];
            ASSERT_TRUE(t.Replace(index, s));
            model.entries[size_t(index - 1)].style = s;
        } else {
            ASSERT_EQ(t.Find(s), model.Find(s)) << "step " << step;
        }
    }
    // Free entries are compared as well, so a use the table failed to drop would be noticed.
    for (size_t i = 0; i < model.entries.size(); ++i) {
        int index = int(i) + 1;
        ASSERT_EQ(t.UseCount(index), model.entries[i].uses) << "index " << index;
        if (model.entries[i].uses > 0) {
            EXPECT_TRUE(t.Get(index)->Equals(model.entries[i].style)) << "index " << index;
        }
    }
    t.Reset();
}

} // namespace
