// Imports through worksheet import filters and exports through export
// filters: a scripted import filter and a logging export filter show the
// run's records, bounds, results, progress and reports; the SYLK filters
// carry a sheet out and back.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/ToolbaseHost.h>

#include <platform/base/GlobalMemory.h>
#include <platform/base/Kernel.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Ui.h>
#include <toolbase/Progress.h>

#include "context.h"
#include "fileio.h"
#include "grid.h"
#include "style.h"
#include "view.h"

namespace {

using namespace plat;

// Records the codes the component sends and hands out the answers a test has queued.
struct FileHostLog {
    std::vector<int> codes;
    std::vector<int> answers; // answered in order, then 0
    int Answer() {
        if (answers.empty())
            return 0;
        int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

FileHostLog& Host() {
    static FileHostLog h;
    return h;
}

int FileNotify(void*, int code, void*) {
    Host().codes.push_back(code);
    // Only these three codes take an answer from the queue. Other notifications get 0 and use none
    // up, so a test can queue its answers without counting what comes between.
    return code == 126 || code == 128 || code == 129 ? Host().Answer() : 0;
}

// Gives each test a running component, a visible sheet frame and two filter rows: script imports
// through wsiscript, record exports through wswrecord.
class FileTest : public testing::Test {
protected:
    void SetUp() override {
        // The component is linked into this program, so its folder is the
        // program's; the filters are found on the library path as a host's
        // would be beside the component.
        ::setenv("LD_LIBRARY_PATH", HV_BUILD_DIR "/lib", 1);
        UseTestFontForAllFaces(true);
        Host() = {};
        // The recorder's function serves as the message callback, so the component's reports land
        // in caller.Errors(); the cast fits it to the type the init record takes.
        auto message = reinterpret_cast<int (*)(void*)>(caller.Errors().Function());
        WksInitRecord init{7, 42, "hvtest", nullptr, message, FileNotify, 1 << 20};
        handle = wksInitialize(&init, &table);
        ASSERT_NE(handle, nullptr);
        frame = CreateWindowEx(0, kWksFrameClass, "sheet", WS_OVERLAPPED | WS_VISIBLE | 0x003F, 0, 0, 600,
                               400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        caller.Errors().Clear(); // the start-up's version notice
        // The rows are added after the start, which cuts the filter table back to its built-in
        // rows. An empty library name leaves that direction without a filter.
        script = WksAdd("Script", "wsiscript", "");
        record = WksAdd("Record", "", "wswrecord");
    }
    void TearDown() override {
        if (frame != nullptr && IsWindow(frame))
            DestroyWindow(frame);
        if (WksValidContext(handle))
            table.EndContext(handle);
        UseTestFontForAllFaces(false);
        ::unsetenv("LD_LIBRARY_PATH");
    }
    // snprintf terminates what it writes, so a long name is cut and AddFilter does not refuse the
    // row for it. Returns the code by which requests name the row.
    int WksAdd(const char* name, const char* importLibrary, const char* exportLibrary) {
        WksFilterEntry e{};
        std::snprintf(e.name, sizeof e.name, "%s", name);
        std::snprintf(e.importLibrary, sizeof e.importLibrary, "%s", importLibrary);
        std::snprintf(e.exportLibrary, sizeof e.exportLibrary, "%s", exportLibrary);
        return table.AddFilter(&e);
    }
    WksGrid& Grid() const { return *WksView::FromFrame(frame)->grid; }
    std::string Write(const std::string& name, const std::string& text) const {
        std::string path = (caller.Dir().Path() / name).string();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before an import opens it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Runs the text through the script filter, its records offset by row and column. The answer
    // goes to result, and the request comes back with its output fields filled in. The file's path
    // is kept in a member because q.path points into it.
    WksImportRequest Import(const std::string& text, int row = 0, int column = 0) {
        path = Write("in.txt", text);
        WksImportRequest q{};
        q.targetRow = row;
        q.targetColumn = column;
        q.path = path.c_str();
        q.formatCode = script;
        result = table.ImportFile(frame, &q);
        return q;
    }
    std::string CellText(int row, int column) const {
        char text[256] = "";
        table.CellText(frame, row, column, text, sizeof text);
        return text;
    }
    // The last argument names what the pointer leads to: 1 a double, 2 a text.
    void Put(int row, int column, double v) { table.WriteCell(frame, row, column, &v, 1); }
    void Put(int row, int column, const char* t) { table.WriteCell(frame, row, column, t, 2); }
    // Exports the range through the logging filter and returns its log.
    std::string Export(int firstRow, int firstColumn, int rows, int columns) {
        std::string out = (caller.Dir().Path() / "out.log").string();
        // Removes the log of an earlier export, so that one that stops before writing gives an
        // empty string and not the old log.
        std::filesystem::remove(out);
        WksExportRequest q{firstRow,    firstColumn, rows, columns, nullptr,
                           out.c_str(), nullptr,     0,    record,  nullptr};
        result = table.ExportFile(frame, &q);
        std::ifstream in(out);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The message ids in call order, leaving out calls with bit 0x4000. Tests compare the whole
    // list, so an extra report fails them too.
    std::vector<int> Reported() {
        std::vector<int> ids;
        for (const auto& c : caller.Errors().Calls())
            if ((c.flags & 0x4000) == 0)
                ids.push_back(c.messageId);
        return ids;
    }
    // Searches back from the latest call for one that has a text, since a report's first call can
    // come without it.
    std::string LastMessage() {
        for (auto it = caller.Errors().Calls().rbegin(); it != caller.Errors().Calls().rend(); ++it)
            if (it->message)
                return *it->message;
        return "";
    }

    testkit::CallerInstanceFixture caller;
    WksFunctionTable table{};
    void* handle = nullptr;
    HWND frame = nullptr;
    int script = 0, record = 0, result = -1;
    std::string path;
};

TEST_F(FileTest, RecordsLandRelativeToTheTargetAndTheResultsSayHowFar) {
    WksImportRequest q = Import("B 100\nN 0 0 1.5\nT 1 2 hello\nE 3 0\nS 1 4 5 0 0 0 0\n", 10, 20);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(CellText(10, 20), "1.5");
    EXPECT_EQ(CellText(11, 22), "hello");
    // Counted from the target, the lowest record is the empty one in row 3, giving 3 + 1 = 4 rows;
    // the rightmost is the text in column 2, giving 3 columns.
    EXPECT_EQ(q.rowsRead, 4) << "an empty record for a missing cell still extends the result";
    EXPECT_EQ(q.columnsRead, 3);
    // The file's active cell comes back as written; the target 10, 20 is not added.
    EXPECT_EQ(q.activeRow, 4);
    EXPECT_EQ(q.activeColumn, 5);
    EXPECT_EQ(q.selectionFirstRow, -1) << "no selection in the file: the used range's size";
    EXPECT_EQ(q.selectionRows, 2);
    EXPECT_EQ(q.selectionColumns, 3);
    EXPECT_NE(std::find(Host().codes.begin(), Host().codes.end(), 133), Host().codes.end());
    EXPECT_TRUE(Reported().empty());
}

TEST_F(FileTest, AnImportThatWritesNothingReadsNoRowsOrColumns) {
    WksImportRequest q = Import("B 0\n");
    ASSERT_EQ(result, 1);
    EXPECT_EQ(q.rowsRead, 0);
    EXPECT_EQ(q.columnsRead, 0);
}

TEST_F(FileTest, RecordsBeyondTheSheetAreSkippedWithAWarning) {
    int target = 999'999'990;
    WksImportRequest q = Import("N 9 0 1\nN 10 0 2\n", target, 0);
    ASSERT_EQ(result, 1) << "the import still succeeds";
    // 999,999,990 + 9 is the sheet's last row, 999,999,999. The second record would fall one row
    // lower and is dropped, so 10 rows are read.
    EXPECT_EQ(CellText(999'999'999, 0), "1");
    EXPECT_EQ(q.rowsRead, 10);
    EXPECT_EQ(Reported(), std::vector<int>({10027}));
    EXPECT_EQ(caller.Errors().Calls().front().flags, 0x8002);
}

TEST_F(FileTest, FormatRecordsSetSizesAndStyles) {
    // Sheet default row height 300 twips; a cell centred with two decimals;
    // a row height alone, which does not extend the result.
    WksImportRequest q = Import("F 0x0014 0 0 0 300 0 0 0 0 0\n"
                                "F 20 0 0 0 300 0 0 0 0 0\n"
                                "N 0 0 3.14159\n"
                                "F 224 0 0 0 0 1 2 3 0 0\n"
                                "F 17 5 0 0 600 0 0 0 0 0\n"
                                "F 256 1 1 0 0 0 0 0 0 0 ###,###,###\n"
                                "N 1 1 1234567\n");
    ASSERT_EQ(result, 1);
    WksGrid& g = Grid();
    // Heights are kept in 1/256 pixel at 96 pixels to 1440 twips: 300 twips are 20 pixels, stored
    // as 5120.
    EXPECT_EQ(g.defaultRowHeight, 300 * 96 * 256 / 1440);
    // This cell's format comes after its number and the next one's before it; both orders must
    // give the formatted text.
    EXPECT_EQ(CellText(0, 0), "3.14");
    EXPECT_EQ(CellText(1, 1), "1,234,567");
    EXPECT_EQ(g.RowHeight(5), 600 * 96 * 256 / 1440);
    EXPECT_EQ(q.rowsRead, 2) << "the row height alone does not extend the result";
    // The record numbers alignments differently from the style: 3 in the file is 2 here.
    EXPECT_EQ(WksStyleTable::Instance().Get(g.FindCell(0, 0)->Style())->alignment, 2);
}

TEST_F(FileTest, TheTitleRecordNamesTheGridAndSeveralSheetsAskBeforeAFileExport) {
    Import("I 3 Sheet one\nN 0 0 1\n");
    ASSERT_EQ(result, 1);
    EXPECT_EQ(Grid().title, "Sheet one");
    Host().answers = {2};
    EXPECT_TRUE(Export(0, 0, 1, 1).empty());
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Reported().empty()) << "an answer of 2 stops without a message";
    Host().answers = {1};
    EXPECT_NE(Export(0, 0, 1, 1).find("title 'Sheet one'"), std::string::npos);
    EXPECT_EQ(result, 1);
}

TEST_F(FileTest, TextsThatFillTheirRecordFieldsWithoutANulAreReadToTheFieldsEnd) {
    // A title of 80 bytes, a face of 80 and a format text of 256, none of
    // them terminated in the record.
    std::string title(90, 't'), face(90, 'f'), format = std::string(250, '#') + "0.000000";
    Import("I 2 " + title + "\nF 2304 0 0 0 0 0 0 0 0 0 " + format + " ; " + face + " 200 4\nN 0 0 2.5\n");
    ASSERT_EQ(result, 1);
    EXPECT_EQ(Grid().title, std::string(80, 't'));
    const WksCellStyle* s = WksStyleTable::Instance().Get(Grid().FindCell(0, 0)->Style());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->font.lfFaceName), std::string(31, 'f')) << "the face is cut to the font's field";
    // The field keeps 256 of the 258 bytes: 250 '#' and "0.0000", so four decimals remain of six.
    EXPECT_EQ(CellText(0, 0), "2.5000") << "the format text ends at the field's end";
}

TEST_F(FileTest, AFaceCutToTheFontsFieldKeepsWholeCharacters) {
    // Eleven three-byte characters: 33 bytes, one character too many for
    // the font's 31 bytes; the cut falls before the character it would split.
    std::string face;
    // 33 bytes fit the record's field of 80, so the cut tested here is the one made for the font.
    for (int i = 0; i < 11; ++i)
        face += "宋";
    Import("F 2304 0 0 0 0 0 0 0 0 0 General ; " + face + " 200 4\nN 0 0 2.5\n");
    ASSERT_EQ(result, 1);
    const WksCellStyle* s = WksStyleTable::Instance().Get(Grid().FindCell(0, 0)->Style());
    ASSERT_NE(s, nullptr);
    // Ten whole characters of three bytes make 30; the 31st byte would have begun the eleventh.
    EXPECT_EQ(std::string(s->font.lfFaceName), face.substr(0, 30));
}

// One failing import and what must be seen of it: the reports in order and the error code left in
// the grid, 0 for none. name becomes part of the test's name, so it keeps to letters and digits.
struct ImportFailureCase {
    const char* name;
    const char* library; // the import library of the row used, or null for the script filter
    const char* script;
    bool missingFile;
    std::vector<int> messages;
    int errorCode;
};

class ImportFailure : public FileTest, public testing::WithParamInterface<ImportFailureCase> {};

TEST_P(ImportFailure, IsReportedAndRecorded) {
    const ImportFailureCase& c = GetParam();
    int code = c.library != nullptr ? WksAdd("Other", c.library, "") : script;
    path = c.missingFile ? (caller.Dir().Path() / "missing.txt").string() : Write("in.txt", c.script);
    WksImportRequest q{};
    q.path = path.c_str();
    q.formatCode = code;
    // Empties the grid's error code so that the one taken below comes from this import.
    Grid().TakeError();
    EXPECT_EQ(table.ImportFile(frame, &q), 0);
    EXPECT_EQ(Reported(), c.messages);
    EXPECT_EQ(Grid().TakeError(), c.errorCode);
}

// NoInfoEntry names the export filter as import library: it loads, but has WSW_INFO and no
// WSI_INFO. The last three use the script filter, which answers cannot open, 12 and 2. An answer
// of 2 counts as a cancel, so it leaves code 8 but no report.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportFailure,
    testing::Values(ImportFailureCase{"LibraryMissing", "nosuchfilter", "", false, {10022}, 0},
                    ImportFailureCase{"NoInfoEntry", "wswrecord", "", false, {12905, 10021}, 13},
                    ImportFailureCase{"CannotOpen", nullptr, "", true, {10020}, 10},
                    ImportFailureCase{"FilterFails", nullptr, "N 0 0 1\nR 12\n", false, {10023}, 14},
                    ImportFailureCase{"Cancelled", nullptr, "R 2\n", false, {}, 8}),
    [](const testing::TestParamInfo<ImportFailureCase>& i) { return std::string(i.param.name); });

// A row lower than a face its cells were given grows to hold it; a row the
// file made high enough, or a face the row holds, leaves it as it is.
TEST_F(FileTest, RowsGrowForTallFacesOfTheirCells) {
    int standard = Grid().RowHeight(0);
    // Sizes are in twips, 20 to a point: 320 is 16 points and 195 is 9.75. Row 3 has its 900
    // twips, or 45 points, before its font arrives, so it has no need to grow.
    Import("F 17 2 0 0 900 0 0 0 0 0\n"               // row 3: 900 twips of its own
           "F 2048 0 0 0 0 0 0 0 0 0 ; Arial 320 7\n" // A1: 16 point bold
           "F 2048 1 0 0 0 0 0 0 0 0 ; Arial 195 4\n" // A2: the standard face
           "F 2048 2 0 0 0 0 0 0 0 0 ; Arial 320 7\n" // A3: 16 point bold
           "N 0 0 1\nN 1 0 2\nN 2 0 3\n");
    ASSERT_EQ(result, 1);
    EXPECT_GT(Grid().RowHeight(0), standard + 4 * 256);
    EXPECT_EQ(Grid().RowHeight(1), standard);
    EXPECT_EQ(Grid().RowHeight(2), WksTwipsToHeight(900));
}

TEST_F(FileTest, AFailedMemoryImportNamesTheClipboardAndKeepsWhatWasWritten) {
    std::string text = "N 0 0 7\nR 9\n";
    // The block is asked for at the script's exact length, with no NUL, so the import must go by
    // memorySize.
    HGLOBAL block = GlobalAlloc(0, text.size());
    std::memcpy(GlobalLock(block), text.data(), text.size());
    GlobalUnlock(block);
    WksImportRequest q{};
    q.memory = block;
    q.memorySize = int(text.size());
    q.formatCode = script;
    caller.Errors().DefaultAnswer(1); // the text comes with the details
    EXPECT_EQ(table.ImportMemory(frame, &q), 0);
    EXPECT_EQ(Reported(), std::vector<int>({10023}));
    EXPECT_NE(LastMessage().find("clipboard"), std::string::npos);
    EXPECT_EQ(CellText(0, 0), "7") << "cells already written stay";
    GlobalFree(block);
}

TEST_F(FileTest, ProgressIsReportedPerTenPermilleAndAnAnswerOfOneCancels) {
    std::string text = "B 1000\n";
    // Positions run from 0 to 495 in steps of 5, each 5‰ of the input size 1000. A report comes at
    // 10, 20 and so on to 490, which makes 49.
    for (int i = 0; i < 100; ++i)
        text += "P " + std::to_string(i * 5) + "\nN " + std::to_string(i) + " 0 1\n";
    _HVPROGRESS progress{};
    path = Write("in.txt", text);
    WksImportRequest q{};
    q.path = path.c_str();
    q.formatCode = script;
    q.progress = &progress;
    ASSERT_EQ(table.ImportFile(frame, &q), 1);
    EXPECT_EQ(std::count(Host().codes.begin(), Host().codes.end(), 126), 49)
        << "every second record passes 10‰";

    Host() = {};
    // Two reports are let pass and the third is answered with 1. The grid then holds code 8, the
    // same as when a filter answers 2.
    Host().answers = {0, 0, 1};
    progress.bCancelled = 1;
    EXPECT_EQ(table.ImportFile(frame, &q), 0);
    EXPECT_EQ(Grid().TakeError(), 8);
    EXPECT_TRUE(Reported().empty());
}

// Each call mends the fault of the one before and has another, so the ids tell which check
// answered: path, target row, format code. The test makes no file x, yet 10020, the report for a
// file that cannot be opened, is not among them.
TEST_F(FileTest, BadRequestsAreRefusedBeforeAnyLoad) {
    WksImportRequest q{};
    q.formatCode = script;
    EXPECT_EQ(table.ImportFile(frame, &q), 0) << "a file import needs a path";
    q.path = "x";
    q.targetRow = -1;
    EXPECT_EQ(table.ImportFile(frame, &q), 0);
    q.targetRow = 0;
    q.formatCode = 999;
    EXPECT_EQ(table.ImportFile(frame, &q), 0);
    EXPECT_EQ(Reported(), std::vector<int>({10109, 10107, 10116}));
}

// Two passes over the cells the grid holds in the range, row by row: the
// positions between them, which hold nothing, are never visited (a cell at
// the far corner of the range costs one record, not the range's area).
TEST_F(FileTest, AnExportSendsTwoPassesOverTheCellsTheGridHolds) {
    // Reduces the log to the first word of each line. In a line without a blank, such as cells,
    // find gives npos and the line is kept whole.
    auto kinds = [](const std::string& log) {
        std::istringstream in(log);
        std::vector<std::string> k;
        for (std::string line; std::getline(in, line);)
            k.push_back(line.substr(0, line.find(' ')));
        return k;
    };
    Put(0, 0, 2.5);
    Put(1, 1, "two");
    std::string log = Export(0, 0, 2, 2);
    ASSERT_EQ(result, 1);
    // defaults appears twice because each pass begins with it, on either side of cells. Neither
    // cell has a format of its own, so the first pass sends no format line.
    EXPECT_EQ(kinds(log), (std::vector<std::string>{"begin", "defaults", "cells", "defaults", "number",
                                                    "text", "selection", "end"}));
    EXPECT_NE(log.find("number 0 0 source 0 = 2.5"), std::string::npos);
    EXPECT_NE(log.find("'General'"), std::string::npos);

    // Put in another order than the export must give: by row the cells lie in 0, 1, 50 and then
    // twice in 99.
    Put(99, 9, 7.0);
    Put(99, 2, "left");
    Put(50, 5, 1.0);
    log = Export(0, 0, 100, 10);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(kinds(log), (std::vector<std::string>{"begin", "defaults", "cells", "defaults", "number",
                                                    "text", "number", "text", "number", "selection", "end"}));
    EXPECT_LT(log.find("text 99 2"), log.find("number 99 9")) << "row by row, left to right";
    // Covers rows 1 to 50 and columns 1 to 5. The two cells found sit on opposite corners, so both
    // ends of the range belong to it.
    log = Export(1, 1, 50, 5);
    EXPECT_EQ(kinds(log), (std::vector<std::string>{"begin", "defaults", "cells", "defaults", "text",
                                                    "number", "selection", "end"}))
        << "only what lies inside the range";
}

TEST_F(FileTest, AnOwnCellFormatAsksWhetherToLoseIt) {
    Import("F 224 0 0 0 0 1 2 3 0 0\nN 0 0 1\n");
    // Forgets the notifications of the import, so that codes holds only the export's.
    Host() = {};
    Host().answers = {0};
    EXPECT_TRUE(Export(0, 0, 1, 1).empty());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Reported(), std::vector<int>({10000})) << "an answer other than 1 or 2";
    EXPECT_EQ(Host().codes, std::vector<int>({128}));
}

TEST_F(FileTest, TheFormatsLimitsAreCheckedOneBased) {
    Export(0, 0, 100, 10);
    EXPECT_EQ(result, 1) << "the last row is the filter's last";
    caller.Errors().DefaultAnswer(1);
    // 100 rows end at index 99, the filter's maxRow; 101 rows end at index 100, which the message
    // counts from one as row 101.
    Export(0, 0, 101, 10);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Reported(), std::vector<int>({10029}));
    EXPECT_EQ(LastMessage(), "单元格位置 (行: 101, 列: 10) 超出 Record 限制 (100,10)");
}

TEST_F(FileTest, AMemoryExportHandsBackTheBlockAndFailsQuietlyBeyondTheLimits) {
    Put(0, 0, 1.0);
    WksExportRequest q{0, 0, 1, 1, nullptr, nullptr, nullptr, 0, record, nullptr};
    ASSERT_EQ(table.ExportMemory(frame, &q), 1);
    ASSERT_NE(q.memory, nullptr);
    std::string text(static_cast<const char*>(GlobalLock(q.memory)), q.memorySize);
    GlobalUnlock(q.memory);
    GlobalFree(q.memory);
    EXPECT_NE(text.find("number 0 0"), std::string::npos);
    // A file export reports the same breach as 10029; here only the answer 0 tells of it.
    WksExportRequest far{0, 0, 500, 1, nullptr, nullptr, nullptr, 0, record, nullptr};
    EXPECT_EQ(table.ExportMemory(frame, &far), 0);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(FileTest, AnExportFilterThatCannotBeFoundGivesOneLoaderMessage) {
    int code = WksAdd("Gone", "", "nosuchexport");
    std::string out = (caller.Dir().Path() / "x").string();
    WksExportRequest q{0, 0, 1, 1, nullptr, out.c_str(), nullptr, 0, code, nullptr};
    // A missing import library is reported as 10022; here the loader's message is the only one,
    // under module id 58.
    EXPECT_EQ(table.ExportFile(frame, &q), 0);
    EXPECT_EQ(Reported(), std::vector<int>({18100}));
    EXPECT_EQ(caller.Errors().Calls().front().moduleId, 58);
}

TEST_F(FileTest, ASheetGoesOutAndBackThroughTheSylkFilters) {
    // The values try the format: 0.1 has no exact binary form, the semicolon separates fields in
    // SYLK, and row 1 stays empty between filled ones.
    Put(0, 0, 0.1);
    Put(0, 1, "a;b");
    Put(2, 0, -12345.678);
    std::string out = (caller.Dir().Path() / "sheet.slk").string();
    WksExportRequest q{0, 0, 3, 2, nullptr, out.c_str(), nullptr, 0, 2, nullptr};
    Host().answers = {1};
    ASSERT_EQ(table.ExportFile(frame, &q), 1) << LastMessage();

    // A second frame starts empty, so what is read back can only come from the file. TearDown
    // knows only frame, so the test destroys this one itself.
    HWND second = CreateWindowEx(0, kWksFrameClass, "copy", WS_OVERLAPPED | WS_VISIBLE | 0x003F, 0, 0, 600,
                                 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    WksImportRequest in{};
    in.path = out.c_str();
    in.formatCode = 2;
    ASSERT_EQ(table.ImportFile(second, &in), 1) << LastMessage();
    char text[64];
    for (auto [row, column, expected] : {std::tuple{0, 0, "0.1"}, {0, 1, "a;b"}, {2, 0, "-12345.678"}}) {
        table.CellText(second, row, column, text, sizeof text);
        EXPECT_STREQ(text, expected) << row << "," << column;
    }
    DestroyWindow(second);
}

} // namespace
