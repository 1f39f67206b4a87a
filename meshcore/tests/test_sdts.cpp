// SDTS raster transfers built module by module: the probe, geometry, nodes
// with sub-grids, the z scan, the information text, and damaged transfers.
#include <meshcore/Grid.h>

#include "GridIO/ForeignIO.h"
#include "GridIO/SdtsModule.h"
#include "Iso8211Builder.h"

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace testdata;
using grd::CGrid;
using testkit::GrdRecorder;
using testkit::TempDir;

namespace {

// Both missing-cell values fit a signed 16-bit integer, so every cell type the tests use can hold
// them. They go into the first two DDOM records, and the reader has to blank cells that carry
// either.
constexpr int kVoid = -32767;
constexpr int kFill = -32766;

// What a test transfer holds; the defaults make a sound 5 x 4 geographic
// transfer whose module names mix letter case, as copied transfers do.
struct Transfer {
    // Size, spacing and corners have to agree when one is changed: the corners are node positions,
    // so -5 + 3 * 0.25 = -4.25 and 40 + 4 * 0.5 = 42.
    int nRow = 5, nCol = 4;
    std::string format = "BI16";
    std::string refSystem = "GEO";
    double xs = 0.25, ys = 0.5;
    double corners[8] = {-5, 40, -5, 42, -4.25, 42, -4.25, 40}; // LL, UL, UR, LR
    // The recorded maximum is deliberately above the largest node, 371, so a test can tell
    // recorded limits from limits taken from the nodes.
    double zMin = -50, zMax = 400;
    std::string cellModule = "CEL0";
    bool withXhrs = true;
    // This index runs from the north while z runs from the south: with five rows, record 2 is
    // z[2], but record 0 is z[4].
    int shortRow = -1;                  // the record (from the north) that misses its last value
    int claimedRows = -1;               // NROW of the header when not nRow
    std::vector<std::vector<double>> z; // row 0 is the south

    // The cells are sized here from the default counts. A test that changes nRow or nCol
    // afterwards must refill z itself, because Write indexes it by those counts.
    Transfer() {
        z.assign(size_t(nRow), std::vector<double>(size_t(nCol)));
        // Every sound cell gets its own value, so a swapped row or column shows up. The range runs
        // from -50 at z[0][0] to 100 * 4 + 7 * 3 - 50 = 371 at z[4][3].
        for (int r = 0; r < nRow; ++r)
            for (int c = 0; c < nCol; ++c)
                z[size_t(r)][size_t(c)] = 100 * r + 7 * c - 50;
        // Neither missing cell sits at the smallest or largest node, so the range of the remaining
        // nodes stays -50 to 371.
        z[1][2] = kVoid;
        z[3][0] = kFill;
    }
};

// Ends each value with UT and then turns the last one into the field terminator: a and b become a,
// UT, b, FT. The list must not be empty, since back() of an empty string is undefined.
std::string Subfields(std::initializer_list<std::string> values) {
    std::string s;
    for (const std::string& v : values)
        s += v + UT;
    s.back() = FT[0];
    return s;
}

// Seventeen significant digits bring any double back unchanged when it is parsed, so the tests can
// compare coordinates exactly. Short values stay short: 0.25 is written as 0.25.
std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// A module file of one field (besides the record id) described by labels
// and formats, with one record per entry of `records`.
std::string Module(const std::string& tag, const std::string& labels, const std::string& formats,
                   const std::vector<std::string>& records, const Fields* extraDefs = nullptr,
                   const std::vector<Fields>* extraFields = nullptr) {
    // The definitions and the fields of each data record must name the same tags in the same
    // order, so anything in extraDefs needs its counterpart in extraFields.
    Fields defs{{"0001", ControlDef("RECORD ID")}, {tag, FieldDef(tag, labels, formats)}};
    if (extraDefs)
        defs.insert(defs.end(), extraDefs->begin(), extraDefs->end());
    // In ISO 8211 the leader letter L marks the descriptive record, which comes first and defines
    // the fields; the D records after it carry the data.
    std::string file = Record('L', defs, true);
    for (size_t k = 0; k < records.size(); ++k) {
        // Record ids count from 1. The entry is appended as it stands, so the caller must already
        // have closed it with FT.
        Fields fields{{"0001", std::to_string(k + 1) + FT}, {tag, records[k]}};
        // extraFields is indexed by record and therefore needs at least one entry for each entry
        // of records.
        if (extraFields)
            fields.insert(fields.end(), (*extraFields)[k].begin(), (*extraFields)[k].end());
        file += Record('D', fields, false);
    }
    return file;
}

// Encodes one cell with the most significant byte first, whatever the byte order of the host. A
// format other than BI16 and BI32 comes out as a four-byte float, so the made-up BI8 still gives a
// complete module.
std::string Cell(const Transfer& t, double v) {
    std::string s(t.format == "BI16" ? 2 : 4, '\0');
    uint32_t bits = 0;
    if (t.format == "BI16") {
        // Going through int16_t first keeps the two's complement pattern of negative values: -50
        // becomes 0xFFCE and is stored as FF CE. Converting a negative double straight to an
        // unsigned type would be undefined.
        auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
        s[0] = char(u >> 8), s[1] = char(u & 0xff);
        return s;
    }
    if (t.format == "BI32") {
        bits = static_cast<uint32_t>(static_cast<int32_t>(v));
    } else {
        float f = static_cast<float>(v);
        // Copying the bytes gives the float's bit pattern without breaking the aliasing rules; the
        // shifts below can then order it like an integer.
        std::memcpy(&bits, &f, 4);
    }
    for (int k = 0; k < 4; ++k)
        s[size_t(k)] = char(bits >> (24 - 8 * k));
    return s;
}

// Writes the transfer's modules into dir; returns the cell module's path.
std::string Write(const TempDir& dir, const Transfer& t, const std::string& stem = "TINY") {
    // Lower case is chosen per module: IREF and the cell module keep their capitals, the others
    // become names like tinyiden.ddf. Where file names are case-sensitive, the reader must
    // therefore find siblings without relying on the case of the path it was given.
    auto name = [&](const std::string& module, bool lower) {
        std::string n = stem + module + ".DDF";
        if (lower)
            for (char& c : n)
                c = char(std::tolower(static_cast<unsigned char>(c)));
        return n;
    };
    dir.Write(name("IDEN", true), Module("IDEN", "TITL!DAID!MPDT!PRID", "(4A)",
                                         {Subfields({"A TINY DEM", "D01", "1999", "PRF"})}));
    std::string iref = t.withXhrs ? "SFAX!SFAY!XORG!YORG!XHRS!YHRS" : "SFAX!SFAY!XORG!YORG!YHRS";
    std::vector<std::string> irefValues = {"1", "1", "0", "0"};
    // XHRS must come before YHRS to match the label list. Leaving it out drops the label, the
    // value and one R of the format together, so the module stays well formed and only the
    // subfield is absent.
    if (t.withXhrs)
        irefValues.push_back(Num(t.xs));
    irefValues.push_back(Num(t.ys));
    std::string irefRecord;
    for (const auto& v : irefValues)
        irefRecord += v + UT;
    irefRecord.back() = FT[0];
    dir.Write(name("IREF", false), Module("IREF", iref, t.withXhrs ? "(6R)" : "(5R)", {irefRecord}));
    // claimedRows changes only this header count; the cell module below is still written from
    // nRow, which lets the two disagree.
    dir.Write(name("LDEF", true),
              Module("LDEF", "NROW!NCOL", "(2I)",
                     {Subfields({std::to_string(t.claimedRows >= 0 ? t.claimedRows : t.nRow),
                                 std::to_string(t.nCol)})}));
    // VATT is a second field within the same XREF record, not a module of its own, so it travels
    // through the extra definitions and fields.
    const Fields vattDef{{"VATT", FieldDef("VATT", "*VDAT", "(A)")}};
    const std::vector<Fields> vatt{{{"VATT", "NGVD" + FT}}};
    dir.Write(name("XREF", true),
              Module("XREF", "RSNM!HDAT!ZONE!COMT", "(A,A,I,A)",
                     {Subfields({t.refSystem, "NAS", "31", "a comment"})}, &vattDef, &vatt));
    // The eight numbers form four X, Y pairs under the repeating label *X!Y, in the order of
    // Transfer::corners.
    std::string dmsa;
    for (double v : t.corners)
        dmsa += Num(v) + UT;
    dmsa.back() = FT[0];
    const Fields dmsaDef{{"DMSA", FieldDef("DMSA", "*X!Y", "(2R)")}};
    const std::vector<Fields> dmsaField{{{"DMSA", dmsa}}};
    dir.Write(name("SPDM", true), Module("SPDM", "MODN", "(A)", {Subfields({"SPDM"})}, &dmsaDef, &dmsaField));
    // Each DDOM record holds nothing but a value, so position alone tells them apart: void, fill,
    // minimum, maximum. Reordering them changes the meaning of the transfer.
    dir.Write(name("DDOM", true), Module("DDOM", "DVAL", "(R)",
                                         {Subfields({Num(kVoid)}), Subfields({Num(kFill)}),
                                          Subfields({Num(t.zMin)}), Subfields({Num(t.zMax)})}));
    dir.Write(name("DDSH", true), Module("DDSH", "UNIT!FMT", "(2A)", {Subfields({"METERS", t.format})}));
    std::vector<std::string> rows;
    // Records run from north to south, so the last row of z is written first and a reader has to
    // turn the rows over.
    for (int r = t.nRow - 1; r >= 0; --r) {
        std::string bytes;
        // (nRow - 1 - r) is the record's index from the north. A short record loses its last cell
        // but still gets its terminator, so the module can be parsed and only the cell count is
        // wrong.
        const int cols = (t.nRow - 1 - r) == t.shortRow ? t.nCol - 1 : t.nCol;
        for (int c = 0; c < cols; ++c)
            bytes += Cell(t, t.z[size_t(r)][size_t(c)]);
        rows.push_back(bytes + FT);
    }
    // The widths are in bits and must match what Cell writes: two bytes for BI16, four for
    // everything else.
    const std::string cellFormat = t.format == "BI16" ? "(B(16))" : "(B(32))";
    return dir.Write(name(t.cellModule, false), Module("CVLS", "*ELEVATION", cellFormat, rows)).string();
}

// Keeps the error codes in the order they were recorded. Comparing the whole list lets a test
// catch a surplus or repeated message as well as an absent one.
std::vector<unsigned> Errors(const GrdRecorder& recorder) {
    std::vector<unsigned> codes;
    for (const auto& m : recorder.Of(grd::kGrdError))
        codes.push_back(m.code);
    return codes;
}

TEST(Sdts, TransferIsRecognisedAndReadNodeByNode) {
    for (const char* format : {"BI16", "BI32", "BFP32"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        Transfer t;
        t.format = format;
        const std::string path = Write(dir, t);
        // The recorder is in place before the probe and stays through Import, so the empty error
        // list below covers both.
        GrdRecorder recorder;
        EXPECT_EQ(grd::GetGridFileType(path.c_str()), grd::kGridFileSdts);
        CGrid g;
        ASSERT_TRUE(g.Import(path.c_str(), nullptr));
        EXPECT_TRUE(Errors(recorder).empty());
        EXPECT_EQ(g.GetFileFormat(), grd::kGridFileSdts);
        ASSERT_EQ(g.GetNRow(), 5);
        ASSERT_EQ(g.GetNCol(), 4);
        // Exact comparison is sound here because multiples of 0.25 and 0.5 have exact binary
        // forms.
        EXPECT_EQ(g.GetXMin(), -5);
        EXPECT_EQ(g.GetXMax(), -4.25);
        EXPECT_EQ(g.GetYMin(), 40);
        EXPECT_EQ(g.GetYMax(), 42);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 4; ++c) {
                // Grid row 0 is the south, as in t.z, although the file starts in the north; a
                // reader that did not flip the rows would fail here.
                const double want = t.z[size_t(r)][size_t(c)];
                if (want == kVoid || want == kFill)
                    EXPECT_TRUE(g.IsBlanked(r, c)) << r << "," << c;
                else
                    EXPECT_EQ(g.GetNode(r, c), want) << r << "," << c;
            }
        EXPECT_EQ(g.GetZMin(), -50);
        EXPECT_EQ(g.GetZMax(), 371); // the nodes', not the recorded 400
    }
}

TEST(Sdts, SubGridsTakeTheKeptRowsAndColumns) {
    TempDir dir;
    Transfer t;
    const std::string path = Write(dir, t);
    // Every second row from 0 to 4 (file rows 4, 2, 0 from the top down) and
    // columns 1 and 3.
    CGrid::SubGrid sub{0, 4, 2, 1, 3, 2};
    CGrid g;
    ASSERT_TRUE(g.Import(path.c_str(), &sub));
    ASSERT_EQ(g.GetNRow(), 3);
    ASSERT_EQ(g.GetNCol(), 2);
    // The kept rows and columns miss both missing cells, z[1][2] and z[3][0], so every node can be
    // compared by value.
    const int rows[] = {0, 2, 4}, cols[] = {1, 3};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(g.GetNode(i, j), t.z[size_t(rows[i])][size_t(cols[j])]) << i << "," << j;
    // The limits shrink to the kept nodes: column 1 lies at -5 + 0.25 = -4.75 and column 3 at
    // -4.25, while rows 0 and 4 keep the full range in y.
    EXPECT_EQ(g.GetXMin(), -4.75);
    EXPECT_EQ(g.GetXMax(), -4.25);
    EXPECT_EQ(g.GetYMin(), 40);
    EXPECT_EQ(g.GetYMax(), 42);

    // A sub-grid of a single row is a caller's mistake: Import throws an int instead of returning
    // false. If nothing were thrown, the 0 in thrown would fail the comparison.
    CGrid::SubGrid oneRow{2, 2, 1, 0, 3, 1};
    int thrown = 0;
    try {
        g.Import(path.c_str(), &oneRow);
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, 25001);
}

TEST(Sdts, RecordedZLimitsAreScannedOnlyWhenMissing) {
    struct Case {
        const char* what;
        double zMin, zMax;
        bool allMissing;
        double wantMin, wantMax;
    };
    // One missing limit discards both: with a void minimum the recorded 500 also gives way to the
    // scanned 371. When the scan finds no valid cell, the recorded pair stays, missing values
    // included.
    const Case cases[] = {
        {"recorded", -60, 500, false, -60, 500},
        {"minimum is the void value", kVoid, 500, false, -50, 371},
        {"maximum is the fill value", -60, kFill, false, -50, 371},
        {"every cell missing keeps the recorded", kVoid, kFill, true, kVoid, kFill},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Transfer t;
        t.zMin = c.zMin, t.zMax = c.zMax;
        if (c.allMissing)
            for (auto& row : t.z)
                for (double& v : row)
                    v = kVoid;
        const std::string path = Write(dir, t);
        CGrid g;
        ASSERT_TRUE(g.ImportHeader(path.c_str()));
        // Only the header is kept, so no nodes are held even after a scan of the cells.
        EXPECT_EQ(g.GetData(), nullptr);
        EXPECT_EQ(g.GetNRow(), 5);
        EXPECT_EQ(g.GetNCol(), 4);
        EXPECT_EQ(g.GetZMin(), c.wantMin);
        EXPECT_EQ(g.GetZMax(), c.wantMax);
    }
}

TEST(Sdts, InformationText) {
    TempDir dir;
    Transfer t;
    t.refSystem = "UTM";
    t.xs = t.ys = 30;
    // The corners follow the 30 m spacing: 500010 + 3 * 30 = 500100 and 3999990 + 4 * 30 =
    // 4000110.
    const double corners[8] = {500010, 3999990, 500010, 4000110, 500100, 4000110, 500100, 3999990};
    std::memcpy(t.corners, corners, sizeof corners);
    const std::string path = Write(dir, t);
    std::string info;
    ASSERT_TRUE(grd::GetGridInfo(path.c_str(), info));
    // The z limits are the recorded ones, 400 and not 371, because the text describes the header.
    // The last line has no line end.
    const std::string expected =
        "Name:\t" + path +
        "\r\nTitle:\tA TINY DEM\r\nID:\tD01\r\nProfile ID:\tPRF\r\n\r\nSize:\t5 rows x 4 columns\r\n"
        "Spacing:\tX=30 meters\tY=30 meters\r\n\r\nRef System:\tUTM, Zone 31\r\nHorz Datum:\tNAS\r\n"
        "Vert Datum:\tNGVD, a comment\r\nxMin:\t500010\txMax:\t500100\r\nyMin:\t3999990\tyMax:\t4000110\r\n"
        "zMin:\t-50 meters\tzMax:\t400 meters\r\n\r\nCorners:\t500010\t3999990\r\n\t500010\t4000110\r\n"
        "\t500100\t4000110\r\n\t500100\t3999990\r\n\r\nVoid Value:\t-32767\r\nFill Value:\t-32766\r\n"
        "Cell Type:\tBI16";
    EXPECT_EQ(info, expected);
}

TEST(Sdts, CellModuleMayBeNamedCell) {
    TempDir dir;
    Transfer t;
    t.cellModule = "CELL";
    const std::string path = Write(dir, t);
    CGrid g;
    ASSERT_TRUE(g.Import(path.c_str(), nullptr));
    // The north-east node is the last cell of the first record, so this value also shows that the
    // rows were turned over.
    EXPECT_EQ(g.GetNode(4, 3), 371);
}

TEST(Sdts, DamagedTransfersAreReported) {
    struct Case {
        const char* what;
        void (*change)(Transfer&);
        int type;       // what the probe says
        unsigned error; // reported by Import (0: none)
    };
    // Only the unknown cell type makes the probe decline the file, and Import then ends with
    // 25007. The other cases pass the probe and fail while being read. Both cases that clear z
    // also set nRow to 0, so 40000 columns cost no cell data.
    const Case cases[] = {
        {"short cell record", [](Transfer& t) { t.shortRow = 2; }, 7, 25033},
        {"unknown cell type", [](Transfer& t) { t.format = "BI8"; }, 0, 25007},
        {"no rows", [](Transfer& t) { t.nRow = 0, t.z.clear(); }, 7, 25033},
        {"too many columns", [](Transfer& t) { t.nCol = 40000, t.z.clear(), t.nRow = 0; }, 7, 25033},
        {"required spacing missing", [](Transfer& t) { t.withXhrs = false; }, 7, 25032},
        {"more rows than the cell module holds", [](Transfer& t) { t.claimedRows = 30000; }, 7, 25033},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Transfer t;
        c.change(t);
        // Refills a cleared z to match nRow. With nRow at 0 it stays empty, and the cell module
        // consists of its descriptive record alone.
        if (t.z.empty())
            t.z.assign(size_t(std::max(t.nRow, 0)), std::vector<double>(size_t(t.nCol), 1.0));
        const std::string path = Write(dir, t);
        GrdRecorder recorder;
        EXPECT_EQ(grd::GetGridFileType(path.c_str()), c.type);
        EXPECT_TRUE(Errors(recorder).empty()); // the probe says nothing
        CGrid g;
        EXPECT_FALSE(g.Import(path.c_str(), nullptr));
        EXPECT_EQ(g.GetData(), nullptr);
        // Expects exactly one message. The probe shares this recorder, so its silence has to be
        // checked before Import runs.
        EXPECT_EQ(Errors(recorder), std::vector<unsigned>{c.error});
    }
}

TEST(Sdts, DirectEntriesReportWhatTheProbeHides) {
    TempDir dir;
    {
        Transfer t;
        t.format = "BI8";
        const std::string path = Write(dir, t);
        GrdRecorder recorder;
        CGrid g;
        // Import gives 25007 for this same transfer because the probe turns it away first; the
        // direct call names the SDTS reason.
        EXPECT_FALSE(grd::GetSdtsGeometry(path.c_str(), g));
        EXPECT_EQ(Errors(recorder), std::vector<unsigned>{25036});
    }
    // Without the cell module the header still reads; the nodes cannot.
    const std::string cells = Write(dir, Transfer{}, "SND");
    // The z limits in this transfer are recorded, so reading the geometry needs no scan of the
    // cells and can succeed without them.
    std::filesystem::remove(cells);
    CGrid h;
    // ReadSdtsGrid receives no path, so the grid must carry the file name before the call.
    h.SetFileName(cells.c_str());
    GrdRecorder recorder;
    EXPECT_TRUE(grd::GetSdtsGeometry(cells.c_str(), h));
    EXPECT_FALSE(grd::ReadSdtsGrid(h, nullptr));
    EXPECT_EQ(Errors(recorder), std::vector<unsigned>{25004});
}

TEST(Sdts, NamesThatCannotHoldAModuleAreNoTransfer) {
    TempDir dir;
    GrdRecorder recorder;
    for (const char* name : {"a.ddf", "noextension", "CEL0.DDF"}) {
        const std::string path = dir.Write(name, "x").string();
        EXPECT_FALSE(grd::IsSdtsRasterFile(grd::GridProbe::Of(path.c_str()))) << name;
    }
    EXPECT_TRUE(Errors(recorder).empty());
}

TEST(Sdts, OverLongModulePathsAreRefused) {
    TempDir dir;
    std::filesystem::path deep = dir.Path();
    // Directories of 60 characters keep each name within usual limits while the whole path grows
    // to at least 520.
    while (deep.string().size() < 520)
        deep /= std::string(60, 'd');
    std::filesystem::create_directories(deep);
    // The module files exist; only their path is too long for the reader.
    Transfer t;
    std::string cells;
    {
        // The transfer is written under a short path and copied while scratch still exists.
        // Afterwards cells serves only for its file name.
        TempDir scratch;
        cells = Write(scratch, t);
        for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
            std::filesystem::copy_file(entry.path(), deep / entry.path().filename());
    }
    const std::string path = (deep / std::filesystem::path(cells).filename()).string();
    GrdRecorder recorder;
    EXPECT_FALSE(grd::IsSdtsRasterFile(grd::GridProbe::Of(path.c_str())));
    std::string info;
    EXPECT_FALSE(grd::GetSdtsInfo(path.c_str(), info));
    // The single error comes from GetSdtsInfo; the probe before it refused the same path without a
    // message.
    EXPECT_EQ(Errors(recorder), std::vector<unsigned>{25004});
}

TEST(Sdts, CancelledReadFailsQuietly) {
    TempDir dir;
    const std::string path = Write(dir, Transfer{});
    GrdRecorder recorder;
    // The second poll answers with a cancel, so Import stops on its way and returns false. A
    // cancel is the user's choice and must not appear as an error.
    recorder.CancelAtPoll(2);
    CGrid g;
    EXPECT_FALSE(g.Import(path.c_str(), nullptr));
    EXPECT_TRUE(Errors(recorder).empty());
}

TEST(SdtsModule, ResultCodesGetTheirMessages) {
    struct Case {
        int code;
        unsigned message;
    };
    // Codes without a message of their own, 0 and 3 here, share 25035. The module was never
    // opened, so the mapping needs no file.
    const Case cases[] = {{-7, 25034}, {-6, 25033}, {-3, 25002}, {-2, 25005},
                          {-1, 25004}, {0, 25035},  {3, 25035}};
    grd::CSdtsModule m;
    for (const Case& c : cases) {
        GrdRecorder recorder;
        EXPECT_FALSE(m.ReportCode(c.code));
        EXPECT_EQ(Errors(recorder), std::vector<unsigned>{c.message}) << c.code;
    }
    // These two codes are thrown as 25001 and not reported, so the caller gets an exception where
    // the others return false.
    for (int internal : {-4, -5}) {
        int thrown = 0;
        try {
            m.ReportCode(internal);
        } catch (int code) {
            thrown = code;
        }
        EXPECT_EQ(thrown, 25001) << internal;
    }
}

TEST(SdtsModule, BinaryAndTextIntegers) {
    TempDir dir;
    // The binary subfield has a fixed width and no UT after it, so the text 12 follows at once.
    // The bytes stand in a literal of their own because in "\xfe12" the digits would count as part
    // of the hex escape.
    const std::string file =
        Module("LDEF", "NROW!NCOL", "(B(32),I)", {std::string("\xff\xff\xff\xfe", 4) + "12" + FT});
    const std::string path = dir.Write("XLDEF.DDF", file).string();
    grd::CSdtsModule m;
    ASSERT_TRUE(m.Open(path.c_str(), true));
    ASSERT_TRUE(m.ReadRecord(true));
    int rows = 0, cols = 0;
    EXPECT_TRUE(m.GetInt("LDEF", "NROW", rows, true));
    // Tag and label are found in lower case too. FF FF FF FE is read as a signed big-endian
    // integer, which gives -2 for the first subfield.
    EXPECT_TRUE(m.GetInt("ldef", "ncol", cols, true));
    EXPECT_EQ(rows, -2);
    EXPECT_EQ(cols, 12);
    GrdRecorder recorder;
    EXPECT_FALSE(m.GetInt("LDEF", "NONE", rows, true));
    EXPECT_EQ(Errors(recorder), std::vector<unsigned>{25032});
}

} // namespace
