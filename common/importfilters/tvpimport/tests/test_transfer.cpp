// The reader's own rules: which catalogue names are object modules or
// usable at all, and how a polygon's collected lines become rings.
#include <gtest/gtest.h>

#include "TvpTransfer.h"

namespace {

using namespace tvp;

TEST(TvpNames, ObjectModulesByTheirTwoLetters) {
    for (const char* name : {"FF01", "NE01", "NL01", "NA01", "NO01", "LS01", "LQ01", "LE01", "LL01", "PG01",
                             "PR01", "PC01", "PU01", "PW01", "PV01", "PX01", "le01"})
        EXPECT_TRUE(IsObjectModuleName(name)) << name;
    for (const char* name : {"AP01", "NP01", "LX01", "PA01", "F", "", "IDEN"})
        EXPECT_FALSE(IsObjectModuleName(name)) << name;
}

TEST(TvpNames, OnlyShortPlainNamesAreUsable) {
    EXPECT_TRUE(IsUsableModuleName("LE01"));
    EXPECT_TRUE(IsUsableModuleName("ABCDEFGHIJK"));
    for (const char* name : {"", "ABCDEFGHIJKL", "LE/../../x", "LE01.", "..", "LE 1"})
        EXPECT_FALSE(IsUsableModuleName(name)) << name;
}

// Lines between numbered nodes of module 0; the polygon's lines are given
// as (line, side) with side 1 walking the line forwards.
struct Net {
    std::vector<Record> lines;
    void Add(int from, int to) {
        Record r;
        r.kind = RecordKind::Line;
        r.start = {0, from, from};
        r.end = {0, to, to};
        r.id = int32_t(lines.size()) + 1;
        lines.push_back(r);
    }
    Record Polygon(std::vector<std::pair<int, uint8_t>> order) {
        Record p;
        p.kind = RecordKind::Polygon;
        for (auto [k, side] : order)
            p.lines.push_back({&lines[size_t(k)], side});
        OrderPolygonRings(p);
        return p;
    }
};

std::vector<int32_t> Ids(const Record& p) {
    std::vector<int32_t> out;
    for (const BoundingLine& b : p.lines)
        out.push_back(b.left ? b.line->id : -b.line->id);
    return out;
}

TEST(TvpRings, LinesOutOfOrderAreMovedBehind) {
    Net n;
    n.Add(1, 2);
    n.Add(2, 3);
    n.Add(3, 1);
    Record p = n.Polygon({{0, 1}, {2, 1}, {1, 1}});
    EXPECT_EQ(Ids(p), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(p.ringStarts, (std::vector<int32_t>{0}));
}

TEST(TvpRings, BackwardLinesJoinByTheirEndNode) {
    Net n;
    n.Add(1, 2);
    n.Add(3, 2);
    n.Add(3, 1);
    Record p = n.Polygon({{0, 1}, {1, 0}, {2, 1}});
    EXPECT_EQ(Ids(p), (std::vector<int32_t>{1, -2, 3}));
    EXPECT_EQ(p.ringStarts, (std::vector<int32_t>{0}));
}

TEST(TvpRings, ClosedLinesAndSecondRings) {
    Net n;
    n.Add(5, 5); // a closed island
    n.Add(1, 2);
    n.Add(2, 1);
    Record p = n.Polygon({{1, 1}, {2, 1}, {0, 0}});
    EXPECT_EQ(Ids(p), (std::vector<int32_t>{2, 3, -1}));
    EXPECT_EQ(p.ringStarts, (std::vector<int32_t>{0, 2}));
}

TEST(TvpRings, LinesThatNeverJoinEndTheOrderingAndStayInTheLastRing) {
    Net n;
    n.Add(1, 2);
    n.Add(2, 1);
    n.Add(7, 8);
    n.Add(8, 9);
    Record p = n.Polygon({{0, 1}, {1, 1}, {2, 1}, {3, 1}});
    EXPECT_EQ(p.ringStarts, (std::vector<int32_t>{0}));
    EXPECT_EQ(p.lines.size(), 4u);
    Record none = n.Polygon({{2, 1}, {3, 1}});
    EXPECT_TRUE(none.ringStarts.empty());
}

} // namespace
