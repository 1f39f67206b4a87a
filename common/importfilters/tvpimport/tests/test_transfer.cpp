// The reader's own rules: which catalogue names are object modules or
// usable at all, how a polygon's collected lines become rings, how record
// IDs are read and found, and what one pass over a module file tells.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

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

// IDs read where they lie give what strtoll gives on the same text ended,
// clamped to 32 bits; a text need not be ended.
TEST(TvpIds, DecimalsReadAsStrtollReadsThem) {
    const char* texts[] = {"",
                           "7",
                           "  12",
                           "\t\n\v\f\r 5",
                           "+7",
                           "-0012",
                           "- 5",
                           "+-3",
                           "12ab",
                           "1 2",
                           "0x1A",
                           "2147483647",
                           "2147483648",
                           "-2147483648",
                           "-2147483649",
                           "99999999999999999999999",
                           "-99999999999999999999999",
                           "000000000000000000000000042",
                           "abc"};
    for (const char* text : texts) {
        const long long v = std::strtoll(text, nullptr, 10);
        EXPECT_EQ(DecimalInt(text), int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX))) << text;
    }
    // Fixed-width IDs back to back: only the given width is read.
    EXPECT_EQ(DecimalInt(std::string_view("000123000456", 6)), 123);
}

// The index finds the first record of each ID, as a search from the start
// of the module does, whether the module's IDs are dense (a table) or
// sparse (a hash map), repeated or negative.
TEST(TvpIds, IndexFindsTheFirstRecordOfEachId) {
    std::mt19937 random(11);
    struct Shape {
        int records;
        int32_t lowest, highest;
    };
    const Shape shapes[] = {
        {0, 0, 0},      {1, 0, 0},         {50, 1, 50},         {50, 1, 20},
        {50, -10, 40},  {200, 0, 2000},    {30, 1, 1000000000}, {30, INT32_MAX - 5, INT32_MAX},
        {40, -3, 3000}, {5, INT32_MIN, -1}};
    Transfer t;
    for (const Shape& shape : shapes) {
        Module m;
        std::uniform_int_distribution<int64_t> id(shape.lowest, shape.highest);
        for (int i = 0; i < shape.records; ++i)
            m.records.emplace_back().id = int32_t(id(random));
        t.modules.push_back(std::move(m));
    }
    const RecordIndex index(t);
    for (size_t mi = 0; mi < t.modules.size(); ++mi) {
        const auto& records = t.modules[mi].records;
        std::vector<int32_t> asked = {
            -1, 0, 1, INT32_MAX, INT32_MIN, 3000, 1024 + 2 * int32_t(records.size())};
        for (const Record& r : records)
            asked.insert(asked.end(), {r.id, r.id == INT32_MAX ? r.id : r.id + 1});
        for (int32_t id : asked) {
            Reference ref{int32_t(mi), id, 99};
            index.Resolve(ref);
            int32_t first = -1;
            for (size_t i = 0; id >= 0 && i < records.size() && first < 0; ++i)
                if (records[i].id == id)
                    first = int32_t(i);
            EXPECT_EQ(ref.record, first) << "module " << mi << " id " << id;
        }
    }
    Reference unknown{int32_t(t.modules.size()), 1, 5};
    index.Resolve(unknown);
    EXPECT_EQ(unknown.record, -1);
}

// A leader of length `length` (at least 24) and filler up to that length.
std::string Record8211(size_t length) {
    char digits[6];
    std::snprintf(digits, sizeof digits, "%05zu", length);
    return std::string(digits) + std::string(length - 5, 'x');
}

// One pass over a module file counts the data records whose bytes are all
// there, as the reader reads them, and tells one byte's change.
TEST(TvpScan, CountsWholeRecordsAndTellsAnyChange) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testkit::DataPath())) {
        if (entry.path().extension() != ".DDF")
            continue;
        Iso8211Reader reader{};
        const std::string path = entry.path().string();
        std::memcpy(reader.path, path.c_str(), path.size() + 1);
        size_t records = 0;
        if (Iso8211Open(&reader) == ISO8211_OK)
            while (Iso8211ReadRecord(&reader) == ISO8211_OK)
                ++records;
        Iso8211Close(&reader);
        ModuleScan scan;
        ASSERT_TRUE(ScanModuleFile(path, scan)) << path;
        EXPECT_EQ(scan.records, records) << path;
        EXPECT_EQ(scan.size, int64_t(std::filesystem::file_size(entry.path()))) << path;
        ++files;
    }
    EXPECT_GT(files, 20);

    // Leaders across the scan's blocks: the first data record's five
    // digits straddle the 64 KB boundary, and the file ends inside the
    // tenth data record.
    testkit::TempDir dir;
    std::string bytes = Record8211(65533);
    for (int i = 0; i < 10; ++i)
        bytes += Record8211(100);
    bytes.resize(bytes.size() - 50);
    const std::string cases[][2] = {{"straddle", bytes},
                                    {"bad digits", Record8211(30) + "12a45" + std::string(40, 'x')},
                                    {"short", Record8211(30) + Record8211(23)},
                                    {"tiny", "001"}};
    const size_t expected[] = {9, 0, 0, 0};
    for (size_t i = 0; i < std::size(cases); ++i) {
        ModuleScan scan;
        ASSERT_TRUE(ScanModuleFile(dir.Write("M.DDF", cases[i][1]).string(), scan));
        EXPECT_EQ(scan.records, expected[i]) << cases[i][0];
    }

    ModuleScan a, b, c;
    ASSERT_TRUE(ScanModuleFile(dir.Write("A.DDF", bytes).string(), a));
    ASSERT_TRUE(ScanModuleFile(dir.Write("B.DDF", bytes).string(), b));
    bytes.at(66001) = 'y';
    ASSERT_TRUE(ScanModuleFile(dir.Write("C.DDF", bytes).string(), c));
    EXPECT_EQ(a.digest, b.digest);
    EXPECT_NE(a.digest, c.digest);
    EXPECT_FALSE(ScanModuleFile((dir / "none.DDF").string(), a));
}

} // namespace
