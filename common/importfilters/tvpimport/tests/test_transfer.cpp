// The reader's own rules: which catalogue names are object modules or
// usable at all, and how a polygon's collected lines become rings.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

#include "TvpTransfer.h"

#include <cstring>
#include <filesystem>

#include <testkit/Fixtures.h>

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

// The ordering as it was first written: the lines not yet placed form a
// queue, a line that does not follow goes to its back, and the search gives
// up after one miss per line of the polygon. Kept to pin the indexed search
// to the same order.
bool Same(const Reference& a, const Reference& b) {
    return a.module == b.module && a.record == b.record;
}

void OrderByQueue(Record& polygon) {
    std::vector<BoundingLine> placed;
    std::deque<BoundingLine> rest(polygon.lines.begin(), polygon.lines.end());
    const size_t n = rest.size();
    std::vector<int32_t> starts;
    size_t rings = 0, s = 0, c = 0, p = 0;
    while (placed.size() < n && c < n) {
        const size_t j = placed.size();
        const BoundingLine line = rest.front();
        bool next = false;
        if (j == s) {
            if (starts.size() <= rings)
                starts.resize(rings + 1);
            starts[rings] = int32_t(s);
            if (Same(TraversedEnd(line), TraversedStart(line))) {
                ++rings;
                c = 0;
                s = j + 1;
            }
            next = true;
        } else if (Same(TraversedStart(line), TraversedEnd(placed[p]))) {
            c = 0;
            if (Same(TraversedStart(placed[s]), TraversedEnd(line))) {
                ++rings;
                s = j + 1;
            }
            next = true;
        } else {
            rest.push_back(line);
            rest.pop_front();
            ++c;
        }
        if (next) {
            placed.push_back(line);
            rest.pop_front();
            p = j;
        }
    }
    placed.insert(placed.end(), rest.begin(), rest.end());
    polygon.lines = std::move(placed);
    starts.resize(rings);
    polygon.ringStarts = std::move(starts);
}

// Random polygons: some lines chained into rings and shuffled, with their
// sides mixed, others between random nodes of a small set (so that several
// lines leave one node, some lines are closed and some never join), and a
// few ends unresolved.
TEST(TvpRings, IndexedSearchGivesTheQueuesOrderOnRandomPolygons) {
    std::mt19937 random(33);
    for (int trial = 0; trial < 3000; ++trial) {
        std::vector<Record> lines;
        const int nodes = 1 + int(random() % 12);
        auto node = [&](int k) {
            Reference r;
            if (random() % 40 == 0)
                return r; // unresolved: -1 on both sides
            r.module = int32_t(k % 2);
            r.recordId = r.record = int32_t(k);
            return r;
        };
        auto add = [&](int from, int to) {
            Record r;
            r.kind = RecordKind::Line;
            r.id = int32_t(lines.size()) + 1;
            r.start = node(from);
            r.end = node(to);
            lines.push_back(r);
        };
        const int chains = int(random() % 4);
        for (int c = 0; c < chains; ++c) {
            const int length = 1 + int(random() % 6), first = 100 + 10 * c;
            for (int k = 0; k < length; ++k)
                add(first + k, first + (k + 1) % length);
        }
        const int loose = int(random() % 14);
        for (int k = 0; k < loose; ++k)
            add(int(random() % unsigned(nodes)), int(random() % unsigned(nodes)));
        Record fast, queue;
        fast.kind = queue.kind = RecordKind::Polygon;
        for (Record& line : lines) {
            const uint8_t left = random() % 3 != 0;
            if (!left)
                std::swap(line.start, line.end); // walked backwards, the same ring
            fast.lines.push_back({&line, left});
        }
        std::shuffle(fast.lines.begin(), fast.lines.end(), random);
        queue.lines = fast.lines;
        OrderPolygonRings(fast);
        OrderByQueue(queue);
        ASSERT_EQ(Ids(fast), Ids(queue)) << "trial " << trial;
        ASSERT_EQ(fast.ringStarts, queue.ringStarts) << "trial " << trial;
    }
}

// The filter's own subfield search gives what the library's gives on every
// record of the fixture transfers' modules, for names in any case, names a
// field lacks, tags a record lacks and the repeated-field prefix.
TEST(TvpSubfields, SearchMatchesTheLibraryOnEveryFixtureRecord) {
    const std::pair<const char*, const char*> wanted[] = {
        {"PIDL", "MODN"}, {"pidl", "rcid"}, {"SNID", "*MODN"}, {"ENID", "RcId"}, {"ATID", "MODN"},
        {"ATID", "RCID"}, {"SADR", "X"},    {"SADR", "Y"},     {"LINE", "OBRP"}, {"PNTS", "RCID"},
        {"ATTP", "NAME"}, {"PIDL", "NONE"}, {"NONE", "MODN"},  {"0001", "X"},    {"CATD", "NAME"}};
    int records = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testkit::DataPath())) {
        if (entry.path().extension() != ".DDF")
            continue;
        Iso8211Reader reader{};
        const std::string path = entry.path().string();
        ASSERT_LT(path.size(), sizeof reader.path);
        std::memcpy(reader.path, path.c_str(), path.size() + 1);
        if (Iso8211Open(&reader) != ISO8211_OK)
            continue;
        while (Iso8211ReadRecord(&reader) == ISO8211_OK) {
            ++records;
            for (const auto& [tag, label] : wanted) {
                int f1 = -7, s1 = -7, f2 = -7, s2 = -7;
                const bool ours = FindSubfield(&reader, tag, label, f1, s1);
                const bool theirs = Iso8211FindSubfield(&reader, tag, label, &f2, &s2) == 1;
                ASSERT_EQ(ours, theirs) << path << " " << tag << " " << label;
                EXPECT_EQ(f1, f2) << path << " " << tag << " " << label;
                EXPECT_EQ(s1, s2) << path << " " << tag << " " << label;
            }
        }
        Iso8211Close(&reader);
    }
    EXPECT_GT(records, 50);
}

} // namespace
