// The Excel export filter through its function table: the record sequence
// it writes, what the import filter reads back, the options and the ways
// the output can fail.
#include <testkit/ToolbaseHost.h>
#include <testkit/WsiHost.h>
#include <testkit/WswHost.h>

#include <platform/storage/Storage.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;

// One record of a BIFF stream. The offset is where its four-byte header begins, counted from the
// start of the stream, which is how a BOUNDSHEET record names its sheet.
struct BiffRecord {
    uint16_t number;
    std::vector<uint8_t> body;
    size_t offset;
};

// The records of the document's only stream, which must have that name.
std::vector<BiffRecord> Records(const std::vector<uint8_t>& document, const std::string& streamName) {
    plat::StorageError error;
    auto doc = plat::CompoundDocument::OpenMemory(document.data(), document.size(), error);
    // This function returns a value, so gtest's ASSERT macros, which return nothing, can't be used
    // here. Each EXPECT is paired with an early return, and the caller then gets an empty list
    // along with the recorded failure.
    EXPECT_TRUE(doc);
    if (!doc)
        return {};
    EXPECT_EQ(doc->Entries().size(), 1u);
    auto stream = doc->OpenStream(streamName, error);
    EXPECT_TRUE(stream) << streamName;
    if (!stream)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(stream->Size()));
    EXPECT_EQ(stream->Read(bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
    std::vector<BiffRecord> out;
    // A record is a number and a length, both 16 bits with the low byte first, then the body. The
    // bytes 03 02 0E 00 give number 0x0203 and length 14, so the next header lies 18 bytes on.
    // Fewer than four bytes left at the end stop the walk.
    for (size_t at = 0; at + 4 <= bytes.size();) {
        const uint16_t number = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        const size_t length = bytes[at + 2] | (bytes[at + 3] << 8);
        out.push_back(
            {number,
             std::vector<uint8_t>(bytes.begin() + long(at) + 4, bytes.begin() + long(at + 4 + length)), at});
        at += 4 + length;
    }
    return out;
}

std::vector<uint16_t> Numbers(const std::vector<BiffRecord>& records) {
    std::vector<uint16_t> out;
    for (const auto& r : records)
        out.push_back(r.number);
    return out;
}

std::vector<uint16_t> Repeat(uint16_t number, int n) {
    return std::vector<uint16_t>(static_cast<size_t>(n), number);
}

std::vector<uint16_t> Join(std::initializer_list<std::vector<uint16_t>> parts) {
    std::vector<uint16_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The XF of each NUMBER record of the workbook stream, in order.
std::vector<int> NumberXfs(const std::vector<uint8_t>& document) {
    // A NUMBER record (0x0203) begins with its row and column, two bytes each, so the XF index
    // sits at bytes 4 and 5. The stream name limits this helper to BIFF8 documents.
    std::vector<int> xfs;
    for (const auto& r : Records(document, "Workbook"))
        if (r.number == 0x0203)
            xfs.push_back(r.body[4] | (r.body[5] << 8));
    return xfs;
}

// The style is left as the cell's default here and in Txt; tests that want a style set it on the
// returned cell.
testkit::WswSheetCell Num(int32_t row, int32_t column, double value) {
    testkit::WswSheetCell c;
    c.row = row, c.column = column, c.kind = testkit::WswSheetCell::Number, c.value = value;
    return c;
}

testkit::WswSheetCell Txt(int32_t row, int32_t column, std::string text) {
    testkit::WswSheetCell c;
    c.row = row, c.column = column, c.kind = testkit::WswSheetCell::Text, c.text = std::move(text);
    return c;
}

// Each test gets its own caller and its own loaded filter. The caller is declared first, so it is
// built before the host and outlives it.
class Export : public testing::Test {
protected:
    Export() { caller.Errors().DefaultAnswer(1); }
    // Gives the id and flags of each report in the order they came, leaving out the detail calls
    // and those whose flags are exactly 4. A refused option shows as {18308, 0x8001}, a cut text
    // as {18312, 3}.
    std::vector<std::pair<int, int>> Reports() {
        std::vector<std::pair<int, int>> out;
        for (const auto& call : caller.Errors().Calls())
            if (!(call.flags & HVERR_DETAILS) && call.flags != 4)
                out.emplace_back(call.messageId, call.flags);
        return out;
    }
    testkit::WswSheet OneNumber() {
        testkit::WswSheet s;
        s.cells.push_back(Num(0, 0, 42.5));
        return s;
    }

    testkit::CallerInstanceFixture caller;
    testkit::WswFilterHost host{"xlssheetexport.so"};
};

TEST_F(Export, Handshake) {
    ASSERT_TRUE(host.Ready()) << host.Error();
    EXPECT_EQ(host.Info().tableSize, static_cast<int32_t>(22 * sizeof(void*)));
    EXPECT_EQ(host.Info().moduleId, 130);
    EXPECT_EQ(host.Info().moduleClass, 12);
    EXPECT_EQ(host.Info().maxRow, 65535);
    EXPECT_EQ(host.Info().capabilities, 0x1FFF);
    // Host versions 1 and 2 are accepted, while 0 and 3 are refused. The filter fills in its own
    // version, 2, even when it refuses, so a host can see what it would have to speak. Each round
    // starts from a zeroed record, so nothing carries over from the round before.
    for (int16_t version : {0, 1, 2, 3}) {
        WswInfo info{};
        info.hostVersion = version;
        info.requestFlags = 3;
        EXPECT_EQ(host.Table().QueryInfo(&info, nullptr) != 0, version == 1 || version == 2) << version;
        EXPECT_EQ(info.filterVersion, 2);
        if (version == 2) {
            EXPECT_STREQ(info.name, "Microsoft Excel");
        }
    }
}

TEST_F(Export, OneCellRecordSequence) {
    std::vector<uint8_t> doc;
    ASSERT_EQ(host.Export(OneNumber(), "", 16, nullptr, &doc), "");
    const auto records = Records(doc, "Workbook");
    // The worksheet part is the same in both versions, from its BOF (0x0809) to its EOF (0x000A),
    // with the single cell as 0x0203. Only the globals before it differ: BIFF5 adds 0x0042, eight
    // 0x041E records and 0x0092, and has no shared-string table (0x00FC).
    const auto sheet = Join({{0x0809, 0x0200, 0x0225, 0x0055, 0x007D, 0x0203, 0x023E, 0x001D, 0x000A}});
    EXPECT_THAT(Numbers(records), ElementsAreArray(Join({{0x0809, 0x003D},
                                                         Repeat(0x0031, 5),
                                                         Repeat(0x00E0, 15),
                                                         {0x00E0},
                                                         Repeat(0x00E0, 5),
                                                         {0x00E0},
                                                         {0x0293, 0x0085, 0x00FC, 0x000A},
                                                         sheet})));
    // The BOUNDSHEET offset names the worksheet's BOF.
    const auto& boundsheet = records[30];
    // The fixed indexes follow from the sequence just checked. Two records, five of 0x0031 and 22
    // XFs (15 + 1 + 5 + 1) fill places 0 to 28, 0x0293 is 29, BOUNDSHEET 30, the string table 31,
    // the globals' EOF 32 and the sheet's BOF 33. A record added to the globals moves both
    // indexes.
    ASSERT_EQ(boundsheet.number, 0x0085);
    const uint32_t offset = boundsheet.body[0] | (boundsheet.body[1] << 8) | (boundsheet.body[2] << 16) |
                            (uint32_t(boundsheet.body[3]) << 24);
    EXPECT_EQ(offset, records[33].offset);
    EXPECT_EQ(records[33].number, 0x0809);

    ASSERT_EQ(host.Export(OneNumber(), "", 15, nullptr, &doc), "");
    EXPECT_THAT(Numbers(Records(doc, "Book")), ElementsAreArray(Join({{0x0809, 0x0042, 0x003D},
                                                                      Repeat(0x0031, 5),
                                                                      Repeat(0x041E, 8),
                                                                      Repeat(0x00E0, 15),
                                                                      {0x00E0},
                                                                      Repeat(0x00E0, 5),
                                                                      {0x00E0},
                                                                      {0x0293, 0x0092, 0x0085, 0x000A},
                                                                      sheet})));
}

TEST_F(Export, FileFormatOption) {
    struct Case {
        int code;
        const char* options;
        const char* stream; // null: BeginExport fails
    };
    // Codes 5 and 99 leave the version to the option, which is read in any case and falls back to
    // BIFF8 when absent. Code 16 settles it alone, so the last case stays BIFF8 although its
    // option asks for BIFF5. An unknown value fails at once, before any output is made.
    const Case cases[] = {{5, nullptr, "Workbook"},
                          {5, "FileFormat=BIFF5", "Book"},
                          {5, "fileformat=biff8", "Workbook"},
                          {99, "FileFormat=biff5", "Book"},
                          {5, "FileFormat=biff7", nullptr},
                          {16, "FileFormat=biff5", "Workbook"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> doc;
        caller.Errors().Clear();
        const std::string failed = host.Export(OneNumber(), "", c.code, c.options, &doc);
        if (!c.stream) {
            EXPECT_EQ(failed, "BeginExport");
            EXPECT_EQ(Reports(), (std::vector<std::pair<int, int>>{{18308, 0x8001}}));
            host.Reopen();
            continue;
        }
        EXPECT_EQ(failed, "") << c.options;
        // Records also fails the test by itself when the document's stream has another name, so
        // this line checks the chosen version and not just that something was written.
        EXPECT_FALSE(Records(doc, c.stream).empty()) << c.stream;
    }
}

TEST_F(Export, ReadsBackThroughTheImporter) {
    testkit::WswSheet s;
    s.title = "Grüße";
    s.rows = 3;
    s.columns = 2;
    // Each cell tries one limit: a negative fraction, characters outside BIFF5's code page, a text
    // longer than 255 characters, and characters that are not ASCII but that both versions can
    // hold.
    s.cells = {Num(0, 0, -1.25), Txt(0, 1, "Grüße 北京"), Txt(1, 0, std::string(300, 'x')),
               Txt(2, 1, "€ and ü")};
    s.columnWidths[1] = 20;
    testkit::TempDir dir;
    for (int code : {16, 15}) {
        caller.Errors().Clear();
        const auto path = (dir / ("out" + std::to_string(code) + ".xls")).string();
        ASSERT_EQ(host.Export(s, path, code), "");
        // A text too long for a BIFF5 LABEL is cut, once reported, and
        // BIFF5 cannot hold the Chinese characters; BIFF8 keeps both.
        std::vector<std::pair<int, int>> expected;
        // The order is that of the cells: the Chinese text in row 0 is met before the long one in
        // row 1. Two characters are lost there, yet the conversion is reported once for the
        // export.
        if (code == 15)
            expected = {{12600, 3}, {18312, 3}};
        EXPECT_EQ(Reports(), expected) << code;

        testkit::WsiFilterHost importer("xlssheetimport.so");
        const auto run = importer.ImportFile(path);
        ASSERT_EQ(run.result, 1) << code;
        std::vector<std::string> cells;
        // The blank after "Text" matters: it keeps out the "TextItem" line that carries the sheet
        // title, which is checked separately below.
        for (const auto& l : run.lines)
            if (l.rfind("Number", 0) == 0 || l.rfind("Text ", 0) == 0)
                cells.push_back(l);
        EXPECT_THAT(cells, ElementsAre("Number 0,0 -1.25",
                                       code == 16 ? "Text 0,1 \"Grüße 北京\"" : "Text 0,1 \"Grüße ??\"",
                                       "Text 1,0 \"" + std::string(code == 16 ? 300 : 255, 'x') + "\"",
                                       "Text 2,1 \"€ and ü\""))
            << code;
        EXPECT_THAT(run.lines, Contains("TextItem flags=2 title=\"Grüße\""));
        // Row -1 marks a format that belongs to a whole column, here column 1 with the width set
        // above.
        EXPECT_THAT(run.lines, Contains("Format -1,1 flags=0x000a width=20"));
    }
}

TEST_F(Export, EqualCellStylesShareOneXf) {
    testkit::WswSheet s;
    s.columns = 3;
    // Two equal bold styles, each its own entry: the export must still
    // share one XF between them.
    for (int k = 0; k < 2; ++k) {
        s.styles.push_back(testkit::WswSheet::DefaultStyle());
        s.styles.back().font.lfWeight = 700;
    }
    for (int c = 0; c < 3; ++c) {
        testkit::WswSheetCell cell = Num(0, c, c);
        // Cell 0 takes the first bold entry, cell 2 the second, and cell 1 has no style of its own
        // (-1).
        cell.style = c == 0 ? 0 : c == 2 ? 1 : -1;
        s.cells.push_back(cell);
    }
    std::vector<uint8_t> doc;
    ASSERT_EQ(host.Export(s, "", 16, nullptr, &doc), "");
    const std::vector<int> xfs = NumberXfs(doc);
    // The one-cell export already has XFs 0 to 21, so the first look of a cell's own gets 22, and
    // the second bold entry finds it again. The unstyled cell uses 15, the single XF that follows
    // the first fifteen.
    EXPECT_THAT(xfs, ElementsAre(22, 15, 22));
}

TEST_F(Export, FileOutputFailuresKeepTheEarlierFile) {
    testkit::TempDir dir;
    const auto target = (dir / "locked.xls").string();
    const std::string earlier = "the earlier file";
    dir.Write("locked.xls", earlier);
    {
        // Another holder's write lock.
        const int fd = ::open(target.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // An open-file-description lock conflicts with other opens of the file even inside one
        // process; an ordinary F_SETLK lock belongs to the process and would not stop the filter,
        // which runs in this one. The zeroed fields make it cover the whole file, and the kernel
        // requires l_pid to be 0 for this command. Closing the descriptor releases it.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
        // The export returns the name of the slot that failed. A locked target is noticed in
        // BeginCells, where the output is created, and not when the path is handed over.
        EXPECT_EQ(host.Export(OneNumber(), target, 16), "BeginCells");
        ::close(fd);
    }
    EXPECT_THAT(Reports(), Contains(std::pair<int, int>{18311, 0x8001}));
    EXPECT_EQ(testkit::ReadFile(target), earlier);
    host.Reopen();

    caller.Errors().Clear();
    // A missing folder also shows only in BeginCells, but as 18305 and not as the lock's 18311.
    EXPECT_EQ(host.Export(OneNumber(), (dir / "no/such/folder/x.xls").string(), 16), "BeginCells");
    EXPECT_EQ(Reports(), (std::vector<std::pair<int, int>>{{18305, 0x8001}}));
    host.Reopen();

    caller.Errors().Clear();
    // A path of 301 characters is refused already in BeginExport, with the same id as the missing
    // folder, so the failing slot is what tells the two apart.
    EXPECT_EQ(host.Export(OneNumber(), "/" + std::string(300, 'p'), 16), "BeginExport");
    EXPECT_EQ(Reports(), (std::vector<std::pair<int, int>>{{18305, 0x8001}}));
    host.Reopen();

    // An export abandoned before its end leaves the earlier file and no temporary.
    WswExportRequest request{};
    // The slots are called by hand because host.Export would run through to the end. The export
    // stops after BeginCells, when the output has been started but not completed, and Reopen then
    // drops the instance.
    request.path = target.c_str();
    request.rowCount = request.columnCount = 1;
    request.formatCode = 16;
    WswSheetDefaults defaults{12.75, 8.43, testkit::WswSheet::DefaultStyle()};
    ASSERT_TRUE(host.Table().BeginExport(host.Instance(), &request));
    ASSERT_TRUE(host.Table().SheetDefaults(host.Instance(), &defaults));
    ASSERT_TRUE(host.Table().BeginCells(host.Instance(), nullptr));
    host.Reopen();
    EXPECT_EQ(testkit::ReadFile(target), earlier);
    // The one directory entry is the earlier file itself; a leftover temporary would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);

    // The same target now takes a complete export, which shows that neither the lock nor the
    // abandoned run still holds it and that a finished export does replace the file.
    ASSERT_EQ(host.Export(OneNumber(), target, 16), "");
    EXPECT_NE(testkit::ReadFile(target), earlier);
}

TEST_F(Export, SlotOrderAndHandles) {
    WswCell cell{};
    // Cells before the output exists, and a style in the writing pass.
    EXPECT_EQ(host.Table().NumberCell(host.Instance(), &cell), 0);
    std::vector<uint8_t> doc;
    ASSERT_EQ(host.Export(OneNumber(), "", 16, nullptr, &doc), "");
    // The instance is still the one that just finished an export, so this also shows that the end
    // of an export does not reopen the style pass.
    cell.flags = WSW_CELL_OWN_STYLE;
    EXPECT_EQ(host.Table().CellFormat(host.Instance(), &cell), 0); // styles belong to the first pass
    // After the end of an export a second end is out of order: refused and
    // reported, no second document (a file export's went through a null
    // memory target).
    testkit::TempDir dir;
    for (const bool toFile : {true, false}) {
        doc.clear();
        ASSERT_EQ(host.Export(OneNumber(), toFile ? (dir / "once.xls").string() : "", 16, nullptr, &doc), "");
        // Cleared after the good export, so the list below holds only what the second EndExport
        // reported.
        caller.Errors().Clear();
        EXPECT_EQ(host.Table().EndExport(host.Instance(), nullptr), 0) << toFile;
        EXPECT_EQ(Reports(), (std::vector<std::pair<int, int>>{{18302, 0x8001}})) << toFile;
    }
    uint16_t notAnInstance[32] = {};
    EXPECT_EQ(host.Table().Destroy(notAnInstance), 0);
    EXPECT_EQ(host.Table().EndExport(nullptr, nullptr), 0);
    // The two calls with bad handles have no instance whose callback could take the report, so
    // they appear as message boxes. The count spans the whole test, and the refusals made with a
    // live instance add none.
    EXPECT_EQ(caller.Boxes().Boxes().size(), 2u);
}

// Cells of random looks from a pool (faces in any case, weights, formats,
// fill colours, some alike but for the face's case): cells of one look
// share one XF, cells of different looks never do, and the fonts and
// formats read back through the importer as each cell was styled.
TEST_F(Export, RandomStylesShareXfsByLook) {
    // The seed is fixed and the numbers are reduced with %, not with a library distribution, so
    // each run and each standard library builds the same sheet.
    std::mt19937 random(4050);
    const char* const faces[] = {"Arial", "ARIAL", "arial", "Courier New", "courier new", "Times"};
    const char* const formats[] = {"General", "0.00", "m/d/yy", "#,##0", "0.000", "@", "0%"};
    struct Look {
        int face, weight, format, fill;
    };
    std::vector<Look> looks;
    testkit::WswSheet s;
    for (int k = 0; k < 60; ++k) {
        // The braces evaluate their members from left to right, which keeps the random sequence in
        // a defined order. The fill runs from -1, meaning none, to 2; the three fills become
        // 0x102030, 0x204060 and 0x306090.
        Look l{static_cast<int>(random() % 6), random() % 2 ? 700 : 400, static_cast<int>(random() % 7),
               static_cast<int>(random() % 4) - 1};
        looks.push_back(l);
        WswStyle style = testkit::WswSheet::DefaultStyle();
        std::strcpy(style.font.lfFaceName, faces[l.face]);
        style.font.lfWeight = l.weight;
        std::strcpy(style.formatString, formats[l.format]);
        style.hasFill = l.fill >= 0 ? 1 : 0;
        style.fillColour = l.fill >= 0 ? 0x102030 * (l.fill + 1) : -1;
        s.styles.push_back(style);
    }
    // Looks are equal when all but the face's case are.
    auto same = [&](size_t a, size_t b) {
        const Look &x = looks[a], &y = looks[b];
        // Dividing by 3 puts the three spellings of Arial in group 0, but both spellings of
        // Courier New and Times in group 1. The test for face 5 then takes Times out again: faces
        // 3 and 5 are both in group 1, yet only one of them is 5, so they differ.
        return (x.face / 3 == y.face / 3 || (x.face >= 3 && x.face <= 4 && y.face >= 3 && y.face <= 4)) &&
               (x.face == 5) == (y.face == 5) && x.weight == y.weight && x.format == y.format &&
               x.fill == y.fill;
    };
    s.rows = 50;
    s.columns = 8;
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 8; ++c) {
            testkit::WswSheetCell cell = Num(r, c, r * 8 + c);
            cell.style = static_cast<int32_t>(random() % looks.size());
            s.cells.push_back(cell);
        }
    std::vector<uint8_t> doc;
    ASSERT_EQ(host.Export(s, "", 16, nullptr, &doc), "");
    const std::vector<int> xfs = NumberXfs(doc);
    // The pairs below index both lists with one number, which needs one NUMBER record for each
    // cell, in the order in which the cells were added.
    ASSERT_EQ(xfs.size(), s.cells.size());
    for (size_t a = 0; a < s.cells.size(); ++a)
        for (size_t b = a + 1; b < s.cells.size(); ++b) {
            const bool alike =
                same(static_cast<size_t>(s.cells[a].style), static_cast<size_t>(s.cells[b].style));
            // Compares all 79,800 pairs of the 400 cells in both directions: a look split over two
            // XFs fails as surely as two looks merged into one.
            ASSERT_EQ(xfs[a] == xfs[b], alike) << a << " " << b;
        }
    testkit::WsiFilterHost importer("xlssheetimport.so");
    // Both conversions are switched off because the loop below expects formats such as "m/d/yy"
    // and "@" back exactly as they were given.
    const auto run = importer.ImportMemory(std::string(doc.begin(), doc.end()), WSI_REQUEST_IMPORT,
                                           "ConvertDateFormat=0;ConvertTextFormat=0");
    ASSERT_EQ(run.result, 1);
    size_t cell = 0;
    // A cell's format line comes directly before its "Number" line, so the loop looks one line
    // ahead and checks the current one. The counter follows the cells in the order they were
    // written.
    for (size_t i = 0; i + 1 < run.lines.size() && cell < s.cells.size(); ++i) {
        if (run.lines[i + 1].rfind("Number ", 0) != 0)
            continue;
        // What differs from the sheet's style is delivered: the format
        // when not General, the font when not the default's.
        const Look& l = looks[static_cast<size_t>(s.cells[cell].style)];
        const std::string& line = run.lines[i];
        const bool plainFormat = l.format == 0, plainFont = l.face <= 2 && l.weight == 400;
        EXPECT_EQ(line.find(std::string("format=\"") + formats[l.format] + "\"") != std::string::npos,
                  !plainFormat)
            << line;
        // Bold cells of any face expect 0x0107 and regular Courier New or Times 0x0104. Regular
        // Arial, in any spelling, is the sheet's own font, so 0x0104 must be missing there.
        EXPECT_EQ(line.find(l.weight == 700 ? ",0x0107," : ",0x0104,") != std::string::npos, !plainFont)
            << line;
        ++cell;
    }
    // Without this count the test would pass if the importer delivered no cells or stopped early.
    EXPECT_EQ(cell, s.cells.size());
}

// Random ASCII labels around the 255-character limit of BIFF5, with a few
// that are not ASCII among them, through both versions and back through
// the importer: BIFF5 keeps the text up to the limit, cut once reported;
// BIFF8 keeps it whole.
TEST_F(Export, RandomLabelsReadBackCut) {
    std::mt19937 random(255);
    testkit::WswSheet s;
    s.rows = 200;
    s.columns = 1;
    std::vector<std::string> expected, whole;
    // Builds the line the importer's log should hold, with a backslash before each quote and
    // backslash: a"b is logged as a\"b. The random characters include both.
    auto line = [](int r, const std::string& text) {
        std::string out = "Text " + std::to_string(r) + ",0 \"";
        for (const char ch : text) {
            if (ch == '"' || ch == '\\')
                out += '\\';
            out += ch;
        }
        return out + "\"";
    };
    for (int r = 0; r < 200; ++r) {
        // Every fifth row gets 250 to 259 characters, on both sides of the limit; the others get 0
        // to 39, so an empty text can occur and must still come back as a text cell.
        const size_t length = r % 5 == 0 ? 250 + random() % 10 : random() % 40;
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += static_cast<char>(' ' + random() % 95);
        if (r % 17 == 3)
            text += "ü";
        s.cells.push_back(Txt(r, 0, text));
        // Characters, not bytes, count; "ü" is one.
        const size_t characters = length + (r % 17 == 3 ? 1 : 0);
        // Cutting by bytes is right only because "ü" stands last. With 255 ASCII characters and
        // the "ü" there are 256 characters in 257 bytes; the first 255 bytes are all ASCII, and no
        // character is split.
        expected.push_back(line(r, characters > 255 ? text.substr(0, 255) : text));
        whole.push_back(line(r, text));
    }
    for (int code : {16, 15}) {
        std::vector<uint8_t> doc;
        caller.Errors().Clear();
        ASSERT_EQ(host.Export(s, "", code, nullptr, &doc), "");
        using Pairs = std::vector<std::pair<int, int>>;
        // One report stands for all the rows cut in an export. "ü" is in BIFF5's code page, so no
        // conversion warning is expected beside it.
        const Pairs cut = code == 15 ? Pairs{{18312, 3}} : Pairs{};
        EXPECT_EQ(Reports(), cut) << code;
        testkit::WsiFilterHost importer("xlssheetimport.so");
        const auto run = importer.ImportMemory(std::string(doc.begin(), doc.end()), WSI_REQUEST_IMPORT);
        ASSERT_EQ(run.result, 1) << code;
        std::vector<std::string> cells;
        for (const auto& l : run.lines)
            if (l.rfind("Text ", 0) == 0)
                cells.push_back(l);
        EXPECT_THAT(cells, ElementsAreArray(code == 15 ? expected : whole)) << code;
    }
}

// BIFF8 texts up to 32,767 characters, in 8 and 16 bits, through the
// shared-string table and its CONTINUE records and back through the
// importer; one character more is cut there, once reported. Equal texts
// share one string.
TEST_F(Export, LongTextsSurviveBiff8) {
    struct Case {
        std::string text;
        std::string kept;
    };
    // 4,600 characters that need 16 bits take 9,200 bytes, as many as the 9,200 letters "a" do in
    // 8 bits. Both exceed the 8,224 bytes a record body may hold, so each must go on in a CONTINUE
    // record.
    std::string wide;
    for (int k = 0; k < 4600; ++k)
        wide += k % 2 ? "北" : "ü";
    const Case cases[] = {{std::string(9200, 'a'), std::string(9200, 'a')},
                          {wide, wide},
                          {std::string(32767, 'b'), std::string(32767, 'b')},
                          {std::string(32768, 'c'), std::string(32767, 'c')},
                          {"", ""},
                          {std::string(9200, 'a'), std::string(9200, 'a')}};
    testkit::WswSheet s;
    s.columns = 1;
    s.rows = static_cast<int32_t>(std::size(cases));
    for (size_t r = 0; r < std::size(cases); ++r)
        s.cells.push_back(Txt(static_cast<int32_t>(r), 0, cases[r].text));
    std::vector<uint8_t> doc;
    ASSERT_EQ(host.Export(s, "", 16, nullptr, &doc), "");
    EXPECT_EQ(Reports(), (std::vector<std::pair<int, int>>{{18312, 3}}));
    const auto records = Records(doc, "Workbook");
    const auto numbers = Numbers(records);
    EXPECT_THAT(numbers, Contains(0x003C)) << "the table goes on in CONTINUE records";
    for (const auto& r : records)
        EXPECT_LE(r.body.size(), 8224u) << r.number;
    // Five different texts, six uses.
    const auto sst = std::find(numbers.begin(), numbers.end(), 0x00FC) - numbers.begin();
    // The index was found in the list of numbers, which runs parallel to the records. If there
    // were no string table it would equal the size, and the next line would read past the end.
    ASSERT_LT(size_t(sst), records.size());
    const auto& body = records[size_t(sst)].body;
    // The table opens with two 32-bit counts, uses at byte 0 and different texts at byte 4.
    // Reading the low 16 bits is enough for 6 and 5. The last text repeats the first, and the
    // empty text counts as one of its own.
    EXPECT_EQ(body[0] | (body[1] << 8), 6);
    EXPECT_EQ(body[4] | (body[5] << 8), 5);

    testkit::WsiFilterHost importer("xlssheetimport.so");
    const auto run = importer.ImportMemory(std::string(doc.begin(), doc.end()), WSI_REQUEST_IMPORT);
    ASSERT_EQ(run.result, 1);
    std::vector<std::string> cells, expected;
    for (const auto& l : run.lines)
        if (l.rfind("Text ", 0) == 0)
            cells.push_back(l);
    for (size_t r = 0; r < std::size(cases); ++r)
        expected.push_back("Text " + std::to_string(r) + ",0 \"" + cases[r].kept + "\"");
    EXPECT_THAT(cells, ElementsAreArray(expected));
}

// The text sheet form, written out from random cells with the spellings
// a stream reads (signs, exponents, tabs, a CR before the line end) and
// read back: every cell as it was made; "bold" styles only the cells
// listed before it; lines that are not plainly a cell keep their old
// reading or their error.
TEST(WswSheetText, ParsesRandomSheetsAsWritten) {
    std::mt19937 random(1904);
    std::ostringstream text;
    std::vector<testkit::WswSheetCell> cells;
    text << "title Random\nrange 40 9\n";
    for (int i = 0; i < 3000; ++i) {
        testkit::WswSheetCell c;
        c.row = static_cast<int32_t>(random() % 40);
        c.column = static_cast<int32_t>(random() % 9);
        const char* gap = random() % 4 ? " " : " \t ";
        if (random() % 2) {
            c.kind = testkit::WswSheetCell::Number;
            const int spelling = static_cast<int>(random() % 4);
            // Multiples of 1/8 between -12500 and 12500 have at most five digits before the point
            // and three after it. All the spellings, even "%.3f", therefore write them without
            // loss, and the values can be compared exactly below.
            const double value = static_cast<double>(static_cast<int>(random() % 200001) - 100000) / 8;
            char number[64];
            std::snprintf(number, sizeof number,
                          spelling == 0   ? "%.17g"
                          : spelling == 1 ? "%+.10e"
                                          : "%.3f",
                          value);
            c.value = value;
            text << "number" << gap << (spelling == 3 ? "+" : "") << c.row << gap << c.column << gap
                 << number;
        } else {
            c.kind = testkit::WswSheetCell::Text;
            // The text starts with a letter because blanks before it would merge with the gap. The
            // double blank inside must survive the reading.
            c.text = "t" + std::to_string(i) + (random() % 3 ? "" : " with  blanks");
            text << "text" << gap << c.row << gap << c.column << gap << c.text;
        }
        text << (random() % 5 ? "\n" : "\n# a comment\n\n");
        cells.push_back(c);
        // Happens six times, at cells 250, 750 and so on up to 2750. With 3,000 cells on 360
        // places, many share one: all those written so far, including the cell just added, turn
        // bold, while later ones on the same place stay plain.
        if (i % 500 == 250) {
            text << "bold " << c.row << " " << c.column << "\n";
            for (auto& earlier : cells)
                if (earlier.row == c.row && earlier.column == c.column)
                    earlier.style = 0;
        }
    }
    testkit::WswSheet sheet;
    std::string error;
    ASSERT_TRUE(testkit::WswSheet::Parse(text.str(), sheet, error)) << error;
    // Cells on the same place are neither merged nor replaced; the list keeps each in the order of
    // the text.
    ASSERT_EQ(sheet.cells.size(), cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        const auto& got = sheet.cells[i];
        const auto& want = cells[i];
        ASSERT_EQ(std::tie(got.row, got.column, got.kind, got.text, got.style),
                  std::tie(want.row, want.column, want.kind, want.text, want.style))
            << i;
        if (want.kind == testkit::WswSheetCell::Number) {
            ASSERT_EQ(got.value, want.value) << i;
        }
    }
    // The six "bold" lines share a single style entry, which is why each bold cell is expected to
    // have style 0.
    ASSERT_EQ(sheet.styles.size(), 1u);
    EXPECT_EQ(sheet.styles[0].font.lfWeight, 700);

    struct Case {
        const char* line;
        bool ok;
        double value;
    };
    // A number is read as far as it goes and the rest is dropped, so "12abc" gives 12 and "0x10"
    // gives 0, not 16. Infinity, a value beyond the range of double, a row that does not fit 32
    // bits and a missing value are errors.
    const Case cases[] = {{"number 0 0 12abc", true, 12},       {"number 0 0 inf", false, 0},
                          {"number 0 0 1e400", false, 0},       {"number 0 0 0x10", true, 0},
                          {"number 99999999999 0 1", false, 0}, {"number 0 0", false, 0}};
    for (const Case& c : cases) {
        testkit::WswSheet one;
        EXPECT_EQ(testkit::WswSheet::Parse(c.line, one, error), c.ok) << c.line;
        if (c.ok) {
            ASSERT_EQ(one.cells.size(), 1u) << c.line;
            EXPECT_EQ(one.cells[0].value, c.value) << c.line;
        }
    }
}

} // namespace
