// The foreign elevation readers (USGS DEM, DTED, GTOPO30, SDTS raster) against node
// values and geometry read by GDAL (tests/data/make_foreign_grids.py), and
// their damaged files.
#include <meshcore/Grid.h>

#include "GridIO/ForeignIO.h"

#include <gtest/gtest.h>
#include <testkit/Checks.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>
#include <testkit/Locale.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using grd::CGrid;
using testkit::DataPath;
using testkit::GrdRecorder;
using testkit::ReadFile;
using testkit::TempDir;

namespace {

// Expected geometry and nodes of one fixture. Nodes stay as text so that the word "blank" can
// stand beside numbers and each number is converted only when compared.
struct Reference {
    int nRow = 0, nCol = 0;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    std::vector<std::vector<std::string>> z; // row 0 is the south
};

Reference LoadReference(const std::string& name) {
    std::istringstream in(ReadFile(DataPath("foreign/" + name + ".ref")));
    Reference r;
    in >> r.nRow >> r.nCol >> r.xMin >> r.xMax >> r.yMin >> r.yMax;
    // The table is sized from the header just read, and the words that follow fill it row by row
    // from the south, the same row order as CGrid.
    r.z.assign(static_cast<size_t>(r.nRow), std::vector<std::string>(static_cast<size_t>(r.nCol)));
    for (auto& row : r.z)
        for (auto& v : row)
            in >> v;
    return r;
}

std::string Fixture(const std::string& name) {
    return DataPath("foreign/" + name).string();
}

// The grid's node at (row, col) of the reference's full grid, with a sub-grid's offsets and steps.
void ExpectMatches(const CGrid& g, const Reference& ref, const CGrid::SubGrid& s) {
    // Node spacing is the extent over one less than the count, so a reference needs at least two
    // rows and two columns.
    const double dx = (ref.xMax - ref.xMin) / (ref.nCol - 1), dy = (ref.yMax - ref.yMin) / (ref.nRow - 1);
    // The tolerance grows with the coordinates: degrees get about 1e-9 scaled by their size, while
    // projected metres such as 500000 and 4500000 allow 0.005.
    const double tol = 1e-9 * std::max(1.0, std::fabs(ref.xMax) + std::fabs(ref.yMax));
    // The division drops a last index that the step does not reach: rows 1 to 4 by 2 keep 1 and 3,
    // so (4 - 1) / 2 + 1 = 2.
    const int rows = (s.lastRow - s.firstRow) / s.rowStep + 1,
              cols = (s.lastCol - s.firstCol) / s.colStep + 1;
    ASSERT_EQ(g.GetNRow(), rows);
    ASSERT_EQ(g.GetNCol(), cols);
    EXPECT_NEAR(g.GetXMin(), ref.xMin + s.firstCol * dx, tol);
    // The expected edge is the last column actually kept, which lies short of lastCol when the
    // step skips over it.
    EXPECT_NEAR(g.GetXMax(), ref.xMin + (s.firstCol + (cols - 1) * s.colStep) * dx, tol);
    EXPECT_NEAR(g.GetYMin(), ref.yMin + s.firstRow * dy, tol);
    EXPECT_NEAR(g.GetYMax(), ref.yMin + (s.firstRow + (rows - 1) * s.rowStep) * dy, tol);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const std::string& want = ref.z[static_cast<size_t>(s.firstRow + r * s.rowStep)]
                                           [static_cast<size_t>(s.firstCol + c * s.colStep)];
            if (want == "blank")
                EXPECT_TRUE(g.IsBlanked(r, c)) << r << "," << c;
            else
                EXPECT_EQ(g.GetNode(r, c), std::stod(want)) << r << "," << c;
        }
}

// One file to read, with the format code it must be recognised as and, where it has no reference
// of its own, the name of the one to use.
struct FixtureCase {
    const char* name;
    int type;
    const char* ref = nullptr; // the reference's name when not the fixture's
    Reference Load() const { return LoadReference(ref ? ref : name); }
};
// An SDTS transfer is read from any of its module files; GDAL opens the catalog.
const FixtureCase kFixtures[] = {
    {"geo.dem", grd::kGridFileDem},
    {"utm.dem", grd::kGridFileDem},
    {"tile.dem", grd::kGridFileGtopo},
    {"cell.dt1", grd::kGridFileDted},
    {"gdal.dt0", grd::kGridFileDted},
    {"sdts16/T016CEL0.DDF", grd::kGridFileSdts},
    {"sdts16/T016CATD.DDF", grd::kGridFileSdts, "sdts16/T016CEL0.DDF"},
    {"sdtsfp/T032CEL0.DDF", grd::kGridFileSdts},
};

TEST(ForeignGrids, EachFixtureIsClassifiedAndReadAsGdalReadsIt) {
    for (const FixtureCase& f : kFixtures) {
        SCOPED_TRACE(f.name);
        // A fresh recorder per fixture keeps the messages of one file from being counted against
        // another.
        GrdRecorder recorder;
        EXPECT_EQ(grd::GetGridFileType(Fixture(f.name).c_str()), f.type);
        Reference ref = f.Load();
        CGrid g;
        ASSERT_TRUE(g.Import(Fixture(f.name).c_str(), nullptr));
        EXPECT_EQ(g.GetFileFormat(), f.type);
        // The six numbers are first, last and step for rows and then for columns, here the full
        // grid; a null sub-grid passed to Import must mean the same.
        ExpectMatches(g, ref, {0, ref.nRow - 1, 1, 0, ref.nCol - 1, 1});
        EXPECT_TRUE(recorder.Of(1).empty());
        std::string info;
        EXPECT_TRUE(grd::GetGridInfo(Fixture(f.name).c_str(), info));
        EXPECT_NE(info.find("xMin"), std::string::npos);
    }
}

TEST(ForeignGrids, SubGridsWithStepsKeepTheRightNodes) {
    for (const FixtureCase& f : kFixtures) {
        SCOPED_TRACE(f.name);
        GrdRecorder recorder;
        Reference ref = f.Load();
        // Starting at 1 with step 2 makes the offset and the step both matter. A reader that
        // counts rows from the wrong end or applies the step before the offset picks other nodes.
        CGrid::SubGrid s{1, ref.nRow - 1, 2, 1, ref.nCol - 1, 2};
        CGrid g;
        ASSERT_TRUE(g.Import(Fixture(f.name).c_str(), &s));
        ExpectMatches(g, ref, s);
    }
}

TEST(ForeignGrids, HeadersGiveGeometryWithoutNodes) {
    for (const FixtureCase& f : kFixtures) {
        SCOPED_TRACE(f.name);
        Reference ref = f.Load();
        CGrid g;
        ASSERT_TRUE(g.ImportHeader(Fixture(f.name).c_str()));
        EXPECT_EQ(g.GetNRow(), ref.nRow);
        EXPECT_EQ(g.GetNCol(), ref.nCol);
        // The null node pointer proves that a host can ask for the geometry without paying for the
        // nodes.
        EXPECT_EQ(g.GetData(), nullptr);
        EXPECT_NEAR(g.GetXMin(), ref.xMin, 1e-7);
        EXPECT_NEAR(g.GetYMax(), ref.yMax, 1e-7);
        EXPECT_LE(g.GetZMin(), g.GetZMax());
    }
}

// Everything a host reads of a file: type, information text, header and nodes.
struct ReadBack {
    // Two readings are equal only if every field matches, nodes and header numbers bit for bit in
    // value and error codes in order, because the comparison is the defaulted one.
    int type = 0;
    int identified = 0; // through the table
    bool infoOk = false, headerOk = false, gridOk = false;
    std::string info;
    std::vector<double> header, nodes;
    std::vector<unsigned> errors;
    bool operator==(const ReadBack&) const = default;
};

ReadBack ReadEverything(const std::string& path) {
    GrdRecorder recorder;
    ReadBack r;
    r.type = grd::GetGridFileType(path.c_str());
    // Identifies the file a second time through the format table, so that the two routes can be
    // held against each other; no match is stored as 0.
    const grd::GridFormat* format = grd::IdentifyGridFormat(grd::GridProbe::Of(path.c_str()));
    r.identified = format != nullptr ? format->code : 0;
    r.infoOk = grd::GetGridInfo(path.c_str(), r.info);
    CGrid h;
    r.headerOk = h.ImportHeader(path.c_str());
    // The header is copied even if ImportHeader failed, so a difference in what a failed call
    // leaves behind also counts.
    r.header = {double(h.GetNRow()), double(h.GetNCol()), h.GetXMin(), h.GetXMax(),
                h.GetYMin(),         h.GetYMax(),         h.GetZMin(), h.GetZMax()};
    CGrid g;
    r.gridOk = g.Import(path.c_str(), nullptr);
    // Nodes are copied only after a successful import, since otherwise the pointer may be null.
    if (r.gridOk)
        r.nodes.assign(g.GetData(), g.GetData() + size_t(g.GetNRow()) * size_t(g.GetNCol()));
    for (const auto& m : recorder.Of(grd::kGrdError))
        r.errors.push_back(m.code);
    return r;
}

// Named in failure messages by the fixture alone.
void PrintTo(const FixtureCase& f, std::ostream* out) {
    *out << f.name;
}

class ForeignLocale : public ::testing::TestWithParam<FixtureCase> {};

// The readers' numbers (header fields, profiles, statistics, subfields) and
// the information texts are the same whatever locale the host has set.
TEST_P(ForeignLocale, ADecimalCommaLocaleReadsTheSame) {
    const FixtureCase& f = GetParam();
    // The baseline has to be read before the locale object below is created. A conversion that
    // follows the locale would stop at the point in "0.5" and yield 0 under a decimal comma.
    ReadBack inC = ReadEverything(Fixture(f.name));
    EXPECT_EQ(inC.type, f.type);
    EXPECT_EQ(inC.identified, f.type);
    EXPECT_TRUE(inC.infoOk && inC.headerOk && inC.gridOk);
    EXPECT_TRUE(inC.errors.empty());
    testkit::DecimalCommaLocale locale;
    // Without a working decimal-comma locale the comparison would pass without testing anything,
    // so the test stops here and gives the reason.
    ASSERT_TRUE(locale.Ok()) << locale.Error();
    EXPECT_EQ(ReadEverything(Fixture(f.name)), inC);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ForeignLocale, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "sdts16/T016CEL0.DDF" becomes "sdts16_T016CEL0_DDF". Names must
                             // also stay distinct after the replacement.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Code of the earliest error, or 0 when none was recorded; later errors may only be consequences
// of the first.
int FirstError(const GrdRecorder& recorder) {
    auto errors = recorder.Of(1);
    return errors.empty() ? 0 : static_cast<int>(errors[0].code);
}

using testkit::ThrownBy;

// ---- DTED ----

std::string Dted() {
    return ReadFile(Fixture("cell.dt1"));
}

// A post is two bytes, high byte first, with the top bit as sign: 0x8032 is -50. Some files hold
// two's complement instead: 0xFF38 would be -32568 as signed magnitude but is read as -200.
// 0xFFFF, which is -32767 as signed magnitude, is the void value and becomes blank.
TEST(Dted, PostsAreSignedMagnitudeWithTwosComplementTolerated) {
    const struct {
        unsigned char hi, lo;
        double value; // 1e300: blank
    } cases[] = {
        {0x80, 0x32, -50}, {0x00, 0x32, 50},   {0xFF, 0xFF, 1e300}, {0x80, 0x01, -1},
        {0xFF, 0xFE, -2},  {0xFF, 0x38, -200}, {0x7F, 0xFE, 32766},
    };
    TempDir dir;
    for (const auto& c : cases) {
        std::string bytes = Dted();
        // The three header records take 80 + 648 + 2700 = 3428 bytes, and each profile opens with
        // 8 bytes of its own. The first post of the first profile is the south-west corner, node
        // (0, 0). The record's checksum is not updated here, so the import must succeed although
        // it no longer matches.
        bytes[3428 + 8] = static_cast<char>(c.hi); // the first post of the first profile
        bytes[3428 + 9] = static_cast<char>(c.lo);
        auto path = dir.Write("x.dt1", bytes);
        CGrid g;
        ASSERT_TRUE(g.Import(path.c_str(), nullptr));
        if (c.value == 1e300)
            EXPECT_TRUE(g.IsBlanked(0, 0));
        else
            EXPECT_EQ(g.GetNode(0, 0), c.value) << int(c.hi) << " " << int(c.lo);
    }
}

TEST(Dted, DamagedCellsAreReported) {
    std::string good = Dted();
    // Overwrites as many bytes as the text is long, so the file keeps its length and the offsets
    // of everything else stay valid.
    auto edit = [&](size_t at, const std::string& text) {
        std::string b = good;
        b.replace(at, text.size(), text);
        return b;
    };
    const struct {
        const char* name;
        std::string bytes;
        int error;
    } cases[] = {
        {"interval one tenth off", edit(80 + 273, "0301"), 25070},
        {"corners that are no rectangle", edit(80 + 219 + 7, "0045900W"), 25070},
        {"second record without 0xAA", edit(3428 + 20, "\x55"), 25070},
        {"cut inside a profile", good.substr(0, good.size() - 10), 25070},
        {"header cut short", good.substr(0, 3000), 25070},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir.Write("x.dt1", c.bytes);
        GrdRecorder recorder;
        CGrid g;
        // The format readers take no path; they open the file named in the grid, so the name has
        // to be set before the call.
        g.SetFileName(path.c_str());
        EXPECT_FALSE(grd::ReadDtedGrid(g, nullptr));
        EXPECT_EQ(FirstError(recorder), c.error);
    }
    // The probe needs all three signatures.
    auto noAcc = dir.Write("y.dt1", edit(728, "XYZ"));
    EXPECT_EQ(grd::GetGridFileType(noAcc.c_str()), grd::kGridFileUnknown);
}

// bytes with each (offset, text) written over it.
std::string Patched(std::string bytes, std::initializer_list<std::pair<size_t, std::string>> edits) {
    // The edits work on the by-value copy and replace equal lengths, so each offset refers to the
    // original layout whatever the order.
    for (const auto& [at, text] : edits)
        bytes.replace(at, text.size(), text);
    return bytes;
}

// The last error's text names the field.
bool LastErrorNames(const GrdRecorder& recorder, const std::string& field) {
    // Looks at the latest message, and an empty list counts as no match instead of being an access
    // past the end.
    auto errors = recorder.Of(1);
    return !errors.empty() && errors.back().text.find(field) != std::string::npos;
}

TEST(Dted, CellsTooShortForTheirRecordsAreRefusedBeforeAllocating) {
    const std::string good = Dted(); // five records of 20 bytes, the last 4 a checksum
    // 9001 x 9001 posts at one tenth of a second over a quarter degree: 650 MB of nodes.
    const std::string huge =
        Patched(good, {{80 + 204, "400000N0050000W401500N0050000W401500N0044500W400000N0044500W"},
                       {80 + 273, "0001000190019001"}});
    // Columns 0 to 3 of the five, so the reader has no need of the cut fifth profile.
    const CGrid::SubGrid firstFour{0, 3, 1, 0, 3, 1};
    // Only the posts a request needs must be present. Cutting 10 bytes removes the 4 checksum
    // bytes and three 2-byte posts of the last profile, which fails for the whole grid but not for
    // the sub-grid. Cutting 4 removes the checksum alone, and the file still reads.
    const struct {
        const char* name;
        std::string bytes;
        const CGrid::SubGrid* sub;
        bool reads;
    } cases[] = {
        {"header claiming 9001 x 9001 posts", huge, nullptr, false},
        {"last profile's posts cut short", good.substr(0, good.size() - 10), nullptr, false},
        {"a sub-grid that stops before the cut profile", good.substr(0, good.size() - 10), &firstFour, true},
        {"only the last checksum cut", good.substr(0, good.size() - 4), nullptr, true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir.Write("x.dt1", c.bytes);
        GrdRecorder recorder;
        CGrid g;
        g.SetFileName(path.c_str());
        EXPECT_EQ(grd::ReadDtedGrid(g, c.sub), c.reads);
        if (c.reads) {
            EXPECT_EQ(FirstError(recorder), 0);
            continue;
        }
        EXPECT_EQ(FirstError(recorder), 25070);
        EXPECT_TRUE(LastErrorNames(recorder, "data record"));
        // No node memory may exist after the refusal: the size claimed by the header has to be
        // held against the file's length first.
        EXPECT_EQ(g.GetData(), nullptr);
    }
}

TEST(Dted, HeaderZRangeSkipsVoids) {
    CGrid g;
    ASSERT_TRUE(grd::ReadDtedHeaderIntoGrid(Fixture("cell.dt1").c_str(), g));
    // DTED headers carry no elevation limits, so the range comes from the posts. A void counted as
    // an elevation would drag the minimum down to -32767.
    EXPECT_EQ(g.GetZMin(), -178);
    EXPECT_EQ(g.GetZMax(), 150);
}

// ---- GTOPO30 ----

struct Tile {
    // A GTOPO30 tile in its own temporary directory, started from the fixture's three files. Tests
    // change the public strings first and then call Write, which puts them on disk; the directory
    // must outlive the path it returns.
    TempDir dir;
    std::string dem, hdr, stx;
    explicit Tile(const std::string& stem = "tile", const std::string& demExt = ".dem") {
        hdr = ReadFile(Fixture("tile.hdr"));
        stx = ReadFile(Fixture("tile.stx"));
        dem = ReadFile(Fixture("tile.dem"));
        this->stem = stem;
        this->demExt = demExt;
    }
    // The side files get upper-case extensions while the elevation file keeps its lower-case one,
    // so each read also exercises the search that ignores case. Leaving one out simulates an
    // incomplete tile.
    std::string Write(bool withHdr = true, bool withStx = true) {
        if (withHdr)
            dir.Write(stem + ".HDR", hdr);
        if (withStx)
            dir.Write(stem + ".STX", stx);
        return dir.Write(stem + demExt, dem).string();
    }
    std::string stem, demExt;
};

TEST(Gtopo30, SiblingsAreFoundIgnoringCaseAndTheTileNameGivesZMin) {
    Tile tile("e020n40");
    std::string path = tile.Write();
    CGrid g;
    // The nodes and side files are the fixture's own; the stem is what differs, and it selects the
    // minimum expected below.
    ASSERT_TRUE(g.ImportHeader(path.c_str()));
    EXPECT_EQ(g.GetZMin(), -407);
    ASSERT_TRUE(g.Import(path.c_str(), nullptr));
    EXPECT_TRUE(g.IsBlanked(4, 1));   // the no-data value in the first (northern) file row
    EXPECT_EQ(g.GetNode(0, 0), -150); // row 0 comes from the last file row
}

TEST(Gtopo30, StatisticsMinimumEqualToNoDataGivesZMinZero) {
    Tile tile;
    // The fields are band, minimum, maximum, mean and deviation. A minimum of -9999 is the no-data
    // value and no real elevation, so it is replaced by 0 while the maximum of 400 stays.
    tile.stx = "1 -9999 400 1 1\n";
    std::string path = tile.Write();
    CGrid g;
    ASSERT_TRUE(g.ImportHeader(path.c_str()));
    EXPECT_EQ(g.GetZMin(), 0);
    EXPECT_EQ(g.GetZMax(), 400);
}

TEST(Gtopo30, BadTilesAreReported) {
    // The text searched for must occur in the fixture's header with the same spacing; otherwise
    // find returns npos and replace throws.
    auto with = [](const std::string& from, const std::string& to) {
        std::string h = ReadFile(Fixture("tile.hdr"));
        h.replace(h.find(from), from.size(), to);
        return h;
    };
    // An empty hdr or stx keeps the fixture's text. The full elevation file is 5 rows of 12 bytes,
    // so 58 bytes lack the last 2-byte value. Each kind of damage has its own code: 25039 to 25041
    // for the side files' form, 25038 for unsupported layouts, 25050 for short data.
    const struct {
        const char* name;
        std::string hdr, stx;
        bool withStx;
        int demBytes; // -1: as it is
        int error;
    } cases[] = {
        {"no statistics", "", "", false, -1, 25039},
        {"header not starting with byteorder", "LAYOUT BIL\n", "", true, -1, 25041},
        {"little-endian", with("BYTEORDER      M", "BYTEORDER      I"), "", true, -1, 25038},
        {"two bands", with("NBANDS        1", "NBANDS        2"), "", true, -1, 25038},
        {"rows shorter than their values", with("TOTALROWBYTES        12", "TOTALROWBYTES        10"), "",
         true, -1, 25038},
        {"bad statistics", "", "1 2\n", true, -1, 25040},
        {"dem cut short", "", "", true, 58, 25050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tile tile;
        if (!c.hdr.empty())
            tile.hdr = c.hdr;
        if (!c.stx.empty())
            tile.stx = c.stx;
        if (c.demBytes >= 0)
            tile.dem.resize(static_cast<size_t>(c.demBytes));
        std::string path = tile.Write(true, c.withStx);
        GrdRecorder recorder;
        CGrid g;
        g.SetFileName(path.c_str());
        EXPECT_FALSE(grd::ReadGtopoGrid(g, nullptr));
        EXPECT_EQ(FirstError(recorder), c.error);
    }
    Tile bare;
    // The .dem extension alone does not make a GTOPO30 tile: without its side files the probe must
    // decline.
    EXPECT_FALSE(grd::IsGtopoFile(grd::GridProbe::Of(bare.Write(false, false).c_str())));
}

TEST(Gtopo30, ALongerDemAsksAndReadsOnlyWhenTold) {
    // Extra bytes at the end are a question to the host, not an error: answer 1 reads the grid and
    // answer 2 makes the import fail.
    for (unsigned answer : {1u, 2u}) {
        Tile tile;
        tile.dem += "\r\n";
        std::string path = tile.Write();
        GrdRecorder recorder;
        recorder.QuestionAnswer(answer);
        CGrid g;
        EXPECT_EQ(g.Import(path.c_str(), nullptr), answer == 1);
        // Exactly one question may be asked, and the size has to be asserted before element 0 is
        // used.
        ASSERT_EQ(recorder.Of(2).size(), 1u);
        EXPECT_EQ(recorder.Of(2)[0].code, 25042u);
    }
}

TEST(Gtopo30, ThePolarTileShowsMeters) {
    Tile tile("antarcps");
    std::string path = tile.Write();
    std::string info;
    ASSERT_TRUE(grd::GetGtopoInfo(path.c_str(), info));
    // The header is unchanged, so the number is still the fixture's spacing in degrees; the unit
    // in the text is decided by the tile's name alone.
    EXPECT_NE(info.find("Spacing:\tX=0.00833333333333 meters"), std::string::npos) << info;
}

// ---- USGS DEM ----

std::string Dem(const char* name = "geo.dem") {
    return ReadFile(Fixture(name));
}

// Replaces the 6-character integer at offset with v.
std::string WithInt(std::string bytes, size_t offset, int v, int width = 6) {
    char buf[32];
    // Right-aligns the number in its field. A value with more characters than the width would
    // lengthen the file and shift every later field, so v has to fit.
    std::snprintf(buf, sizeof buf, "%*d", width, v);
    bytes.replace(offset, static_cast<size_t>(width), buf);
    return bytes;
}

TEST(UsgsDem, DamagedFilesAreReported) {
    std::string good = Dem();
    // The first B record starts at 1024: row id, column id, m, n.
    const struct {
        const char* name;
        std::string bytes;
        int error;
    } cases[] = {
        {"zMin above zMax",
         [&] {
             std::string b = good;
             // The 24 characters at 738 hold zMin: 20 blanks and four digits fill the field
             // exactly, so zMax behind it stays in place.
             b.replace(738, 24, std::string(20, ' ') + "9999");
             return b;
         }(),
         25051},
        {"negative profile count", WithInt(good, 852 + 6, -1), 25051},
        {"wrong column id", WithInt(good, 1024 + 6, 3), 25051},
        {"profile longer than the grid", WithInt(good, 1024 + 12, 9), 25051},
        {"elevations cut short", good.substr(0, 1024 + 144 + 12), 25051},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir.Write("x.dem", c.bytes);
        GrdRecorder recorder;
        CGrid g;
        EXPECT_FALSE(g.Import(path.c_str(), nullptr));
        EXPECT_EQ(FirstError(recorder), c.error);
    }
    // The row and column counts end at 852 + 12 = 864, so a file of 863 bytes cannot hold a
    // complete header and is not recognised.
    EXPECT_FALSE(grd::IsDemFile(grd::GridProbe::Of(dir.Write("short.dem", good.substr(0, 863)).c_str())));
}

TEST(UsgsDem, GridsTheProfilesCannotHoldAreRefusedBeforeAllocating) {
    // The grid's size comes from the corners and the resolution alone: a finer
    // resolution makes the fixture's 5 short profiles claim a huge grid.
    const struct {
        const char* name;
        const char *xRes, *yRes;
        int rows, cols;
    } cases[] = {
        {"4001 x 5001 nodes", "3.000000D-02", "3.000000D-02", 5001, 4001},
        {"10000 x 10000 nodes, the most a DEM grid takes", "1.200120D-02", "1.500150D-02", 10000, 10000},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile count is raised to match the new column count. Otherwise the two would
        // disagree, and the refusal could come from that instead of from the file's length.
        const std::string bytes = WithInt(Patched(Dem(), {{816, c.xRes}, {828, c.yRes}}), 852 + 6, c.cols);
        auto path = dir.Write("x.dem", bytes);
        GrdRecorder recorder;
        CGrid header;
        // The header by itself is consistent and must still read, which pins the later failure on
        // the profiles.
        ASSERT_TRUE(header.ImportHeader(path.c_str()));
        EXPECT_EQ(header.GetNRow(), c.rows);
        EXPECT_EQ(header.GetNCol(), c.cols);
        CGrid g;
        g.SetFileName(path.c_str());
        EXPECT_FALSE(grd::ReadDemGrid(g, nullptr));
        EXPECT_EQ(FirstError(recorder), 25051);
        EXPECT_TRUE(LastErrorNames(recorder, "profile elevations"));
        EXPECT_EQ(g.GetData(), nullptr);
    }
}

TEST(UsgsDem, ElevationsRoundingToMinus32767AreBlank) {
    // Profile 1's elevations follow its 144-byte header as 6-character fields.
    const struct {
        const char* text;
        bool blank;
    } cases[] = {{"-32767", true}, {"-32767.4", true}, {"-32766.6", true}, {"-32766.4", false}};
    TempDir dir;
    for (const auto& c : cases) {
        // Elevations are read in free format: the number replaces profile 1's first elevation.
        std::string b = Dem();
        // Cuts out the first 6-character field and inserts a blank and the new number, which may
        // be longer. The blank separates it from the profile header before it.
        std::string bytes = b.substr(0, 1024 + 144) + " " + c.text + b.substr(1024 + 150);
        auto path = dir.Write("x.dem", bytes);
        CGrid g;
        GrdRecorder recorder;
        ASSERT_TRUE(g.Import(path.c_str(), nullptr)) << c.text;
        EXPECT_EQ(g.IsBlanked(0, 0), c.blank) << c.text;
    }
}

TEST(UsgsDem, WithoutASubGridTheZLimitsAreTheHeaders) {
    std::string b = Dem();
    // The zMax field follows zMin at 738 + 24 = 762 and is 24 characters wide. The exponent is
    // written with a D, as Fortran does, and 9999 is higher than the fixture's nodes.
    b.replace(762, 24, "   9.999000000000000D+03");
    TempDir dir;
    auto path = dir.Write("x.dem", b);
    CGrid whole;
    ASSERT_TRUE(whole.Import(path.c_str(), nullptr));
    // Importing everything keeps the header's limit even though no node reaches it.
    EXPECT_EQ(whole.GetZMax(), 9999);
    CGrid part;
    CGrid::SubGrid s{0, 2, 1, 0, 2, 1};
    ASSERT_TRUE(part.Import(path.c_str(), &s));
    EXPECT_EQ(part.GetZMax(), 50); // from the nodes kept
}

} // namespace
