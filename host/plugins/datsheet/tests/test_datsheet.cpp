// The delimited-text filters through their function tables, as the worksheet
// loads them: what the import makes of its inputs, what the export writes,
// and that the one reads back what the other wrote.
#include <testkit/Fixtures.h>
#include <testkit/ToolbaseHost.h>
#include <testkit/WsiHost.h>
#include <testkit/WswHost.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <platform/base/GlobalMemory.h>
#include <platform/base/Kernel.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;

struct Cell {
    enum Kind { Empty, Number, Text };
    int32_t row = 0, column = 0;
    Kind kind = Empty;
    double value = 0;
    std::string text;

    // The value counts only for numbers, and the sign bit is compared too because -0.0 == 0.0 is
    // true in C++: a -0 that comes back as 0 must fail. A NaN equals nothing here, itself
    // included.
    bool operator==(const Cell& o) const {
        return row == o.row && column == o.column && kind == o.kind && text == o.text &&
               (kind != Number || (value == o.value && std::signbit(value) == std::signbit(o.value)));
    }
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints "0,1 text "b""
// instead of the raw bytes of a Cell. It has to stay in the namespace of Cell and keep this
// signature.
void PrintTo(const Cell& c, std::ostream* out) {
    *out << c.row << "," << c.column << " ";
    if (c.kind == Cell::Empty)
        *out << "empty";
    else if (c.kind == Cell::Number)
        *out << "number " << testing::PrintToString(c.value);
    else
        *out << "text " << testing::PrintToString(c.text);
}

Cell Number(int32_t row, int32_t column, double value) {
    return {row, column, Cell::Number, value, {}};
}
Cell Text(int32_t row, int32_t column, std::string text) {
    return {row, column, Cell::Text, 0, std::move(text)};
}
Cell Empty(int32_t row, int32_t column) {
    return {row, column, Cell::Empty, 0, {}};
}

// Bounds the memory a test uses for an input that yields millions of cells. Cells past it are
// counted in cellCount but not stored, so tests of huge inputs compare cellCount and not
// cells.size().
constexpr size_t kKeptCells = 100000;

// One import: its result, the cells it delivered, its Begin record's
// separator and the reports besides the version note.
struct Imported {
    int32_t result = 0;
    std::vector<Cell> cells; // the first kKeptCells
    size_t cellCount = 0;
    char separator = 0;
    // Stays -1 until a Begin record arrives, so a run that never sent one cannot be taken for an
    // empty input of size 0.
    int32_t inputSize = -1;
    // One entry for each record of any type, in the order of arrival, so index 0 belongs to Begin
    // and the cells follow from index 1.
    std::vector<int32_t> positions;
    std::vector<std::pair<int, int>> reports; // message id, flags
    std::vector<std::string> messages;
};

// Drives the two filters as loaded libraries. An import goes through Run, which resets run_, lets
// the filter call Keep for each record, then sorts the host's error calls into reports and
// messages. Export goes the other way and returns the written bytes.
class DatSheet : public testing::Test {
protected:
    DatSheet() {
        caller.Errors().DefaultAnswer(1);
        importer.keepLines = 0;
        // The callback captures this and writes to run_, so records are collected only while it is
        // installed. A test that assigns its own onRecord gets nothing in run_.
        importer.onRecord = [this](const WsiRecord& r) { Keep(r); };
    }

    Imported FromMemory(const std::string& bytes, int32_t subType) {
        return Run(subType, [&] { return importer.ImportMemory(bytes); });
    }
    // Goes through the reader's block-by-block path, where FromMemory goes through its in-place
    // path. The two treat NUL and Ctrl-Z differently, so one cannot stand in for the other. Each
    // call writes the same in.txt again.
    Imported FromFile(const std::string& bytes, int32_t subType) {
        const auto path = dir.Write("in.txt", bytes);
        return Run(subType, [&] { return importer.ImportFile(path.string()); });
    }

    // Exports the cells as a sheet of rows x columns with the format code.
    std::string Export(const std::vector<Cell>& cells, int32_t rows, int32_t columns, int32_t formatCode) {
        testkit::WswSheet sheet;
        sheet.rows = rows;
        sheet.columns = columns;
        // Empty cells are left out, so the exporter has to fill the gaps from rows and columns
        // alone. This lets the cells of an import, which include Empty ones, be passed in
        // unchanged.
        for (const Cell& c : cells) {
            if (c.kind == Cell::Empty)
                continue;
            testkit::WswSheetCell out;
            out.row = c.row;
            out.column = c.column;
            out.kind = c.kind == Cell::Number ? testkit::WswSheetCell::Number : testkit::WswSheetCell::Text;
            out.value = c.value;
            out.text = c.text;
            sheet.cells.push_back(out);
        }
        std::vector<uint8_t> bytes;
        // The empty path together with a byte vector selects export to memory. The call returns
        // the name of the step that failed, or an empty string.
        const std::string failed = exporter.Export(sheet, "", formatCode, nullptr, &bytes);
        // EXPECT is needed here, since ASSERT returns without a value and does not compile in a
        // function that returns a string.
        EXPECT_EQ(failed, "");
        return std::string(bytes.begin(), bytes.end());
    }

    // Members are constructed in this order and destroyed in reverse, so caller exists before
    // either filter host is built and outlives both.
    testkit::CallerInstanceFixture caller;
    testkit::WsiFilterHost importer{"datsheetimport.so"};
    testkit::WswFilterHost exporter{"datsheetexport.so"};
    testkit::TempDir dir;

private:
    // The state must be cleared before import() runs, because Keep appends to run_ during that
    // call. The error list is cleared too, so that only this run's calls are sorted afterwards.
    // The result is a copy, which a later run does not change.
    template <class Import> Imported Run(int32_t subType, Import import) {
        run_ = Imported{};
        caller.Errors().Clear();
        importer.subType = subType;
        run_.result = import().result;
        for (const auto& call : caller.Errors().Calls()) {
            // A call with this flag carries the text of a report, so it goes to messages and adds
            // no entry to reports. Otherwise one warning would show up as two reports.
            if (call.flags & HVERR_DETAILS) {
                run_.messages.push_back(call.message.value_or(""));
                continue;
            }
            if (call.flags != 4)
                run_.reports.emplace_back(call.messageId, call.flags);
        }
        return run_;
    }

    void Keep(const WsiRecord& r) {
        // Noted before the switch, so that records which carry no cell, such as Begin and the
        // sheet information, count as well. PositionsGrowToTheInputSize relies on that when it
        // works out an index.
        run_.positions.push_back(r.inputPosition);
        switch (r.type) {
        case WSI_RECORD_BEGIN:
            // The reader passes its chosen separator in the Begin record's formatVersion, as an
            // unsigned char. The cast back gives ',' for 44.
            run_.separator = static_cast<char>(r.begin.formatVersion);
            run_.inputSize = r.begin.inputSize;
            break;
        case WSI_RECORD_NUMBER:
            Add(Number(r.row, r.column, r.value));
            break;
        case WSI_RECORD_TEXT:
            Add(Text(r.row, r.column, r.text ? r.text : ""));
            break;
        case WSI_RECORD_EMPTY:
            Add(Empty(r.row, r.column));
            break;
        default:
            break;
        }
    }

    void Add(Cell cell) {
        // The count goes up whether or not the cell is kept: the cell that finds 99999 is still
        // stored, the one that finds 100000 is only counted.
        if (run_.cellCount++ < kKeptCells)
            run_.cells.push_back(std::move(cell));
    }

    Imported run_;
};

TEST_F(DatSheet, HandshakesAnswerTheWorksheetsVersions) {
    ASSERT_TRUE(importer.Ready()) << importer.Error();
    ASSERT_TRUE(exporter.Ready()) << exporter.Error();
    EXPECT_EQ(importer.Info().moduleClass, 7);
    EXPECT_EQ(importer.Info().tableSize, 16 * sizeof(void*));
    // Tries one version on either side of the accepted pair, 7 and 8. The plugin's own version is
    // expected in the answer even when the host's is refused.
    for (int16_t version : {6, 7, 8, 9}) {
        HvPluginInfo info{};
        info.hostVersion = version;
        info.requestFlags = 2;
        EXPECT_EQ(importer.Table().QueryInfo(&info, nullptr) != 0, version == 7 || version == 8) << version;
        EXPECT_EQ(info.pluginVersion, 8);
        if (version == 8) {
            EXPECT_STREQ(info.name, "DATSHEETIMPORT");
        }
    }
    // The export filter accepts host versions 1 and 2 and has to refuse 0 and 3. As with the
    // import, filterVersion is filled in either way.
    for (int16_t version : {0, 1, 2, 3}) {
        WswInfo info{};
        info.hostVersion = version;
        info.requestFlags = 2;
        EXPECT_EQ(exporter.Table().QueryInfo(&info, nullptr) != 0, version == 1 || version == 2) << version;
        EXPECT_EQ(info.filterVersion, 2);
        if (version == 1) {
            EXPECT_STREQ(info.name, "DATSHEETEXPORT");
            EXPECT_EQ(info.moduleClass, 12);
            EXPECT_EQ(info.tableSize, 22 * sizeof(void*));
            EXPECT_EQ(info.capabilities, 0); // no formatting is kept
            EXPECT_EQ(info.maxRow, 999999999);
            EXPECT_EQ(info.maxColumn, 999999999);
        }
    }
}

// ---- reading ----

struct ReferenceCase {
    std::string name;
    int32_t subType = 0;
    std::string input;
    std::vector<Cell> cells;
};

// Two hex digits make one byte, so "612c" becomes "a,". An odd last digit is dropped by the loop's
// bound, and std::stoi throws when a pair does not start with a hex digit.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// csv_reference.txt, written by make_csv_reference.py beside it: the cells
// Python's csv module finds in each input.
std::vector<ReferenceCase> LoadReference() {
    // A file that cannot be opened gives an empty list, not an error.
    // ReadsWhatPythonsCsvModuleReads catches that with its minimum of 30 cases.
    std::ifstream in(HV_TEST_DATA_DIR "/csv_reference.txt");
    std::vector<ReferenceCase> cases;
    // Each line starts with a keyword. "case" opens a new entry and the other keywords fill the
    // last one, so "case" has to come first: back() on an empty vector is undefined. Lines with an
    // unknown keyword are passed over.
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string word;
        f >> word;
        if (word == "case") {
            cases.emplace_back();
            // Takes the rest of the line, as a case name may hold blanks.
            std::getline(f >> std::ws, cases.back().name);
        } else if (word == "subtype") {
            f >> cases.back().subType;
        } else if (word == "input") {
            f >> word;
            cases.back().input = FromHex(word);
        } else if (word == "cell") {
            Cell c;
            std::string kind, value;
            // An empty cell has no value on its line. The last extraction then fails and leaves
            // value an empty string, which does no harm since each line has its own stream.
            f >> c.row >> c.column >> kind >> value;
            if (kind == "number") {
                c.kind = Cell::Number;
                // std::from_chars does not depend on the locale and rounds to the nearest double,
                // so the exact comparison in Cell's operator== is fair.
                std::from_chars(value.data(), value.data() + value.size(), c.value);
            } else if (kind == "text") {
                c.kind = Cell::Text;
                c.text = FromHex(value);
            }
            cases.back().cells.push_back(c);
        }
    }
    return cases;
}

TEST_F(DatSheet, ReadsWhatPythonsCsvModuleReads) {
    const auto cases = LoadReference();
    ASSERT_GE(cases.size(), 30u);
    for (const ReferenceCase& c : cases) {
        // Each input runs from memory and from a file, and both must give the same cells.
        // Sub-types 4 and 3 fix the separator as comma and tab, so no guess is involved.
        const Imported memory = FromMemory(c.input, c.subType);
        EXPECT_EQ(memory.result, 1) << c.name;
        EXPECT_EQ(memory.separator, c.subType == 4 ? ',' : '\t') << c.name;
        EXPECT_EQ(memory.cells, c.cells) << c.name;
        const Imported file = FromFile(c.input, c.subType);
        EXPECT_EQ(file.result, 1) << c.name;
        EXPECT_EQ(file.cells, c.cells) << c.name << " (from a file)";
    }
}

TEST_F(DatSheet, OtherTextFormatsTakeTheSeparatorOfTheirFirstLines) {
    struct Case {
        const char* name;
        std::string input;
        char separator;
    };
    // In the steady-count case semicolons come 2, 2 and 2 to a line and commas 1, 0 and 2, so only
    // the semicolon is steady and in all three lines. On the tie, tab and comma each stand once in
    // the single line. Tab is tried first, and a later candidate needs strictly more lines to
    // replace it.
    const Case cases[] = {
        {"commas", "x,y,z\n1,2,3\n", ','},
        {"tabs", "x\ty\n1\t2\n", '\t'},
        {"semicolons", "x;y\n1,5;2\n3;4\n", ';'},
        {"the one in every line wins", "a,b\tc\nd,e\n", ','},
        {"the steady count wins", "a;b;c,d\ne;f;g\nh;i;j,k,l\n", ';'},
        {"separators in quotes do not count", "\"a,b,c\";d\n\"e,f\";g\n", ';'},
        {"tab before comma on a tie", "a,b\tc\n", '\t'},
        {"columns at runs of blanks", "  1.0   2.0  3\n4 5 6\n", ' '},
        {"blanks, but lines differ: one column", "John Smith\nJane\n", ','},
        {"one word a line: one column", "alpha\nbeta\n", ','},
        {"empty input", "", ','},
    };
    // Neither sub-type names a separator, so DatSeparatorOfSubType returns 0 and the reader has to
    // guess from the text.
    for (const Case& c : cases)
        for (int32_t subType : {0, 1})
            EXPECT_EQ(FromMemory(c.input, subType).separator, c.separator)
                << c.name << " sub-type " << subType;
}

TEST_F(DatSheet, ColumnsAtBlanksSkipTheBlanksAroundThem) {
    // Both lines with text split into three columns, so blanks are guessed. The LF after the CR is
    // passed over and the next LF ends an empty line, which still counts as row 1 though it has no
    // cells. The blank after y must not open a fourth field.
    const Imported run = FromMemory("  1.5   -2  \"a b\"\r\n\n3   x  y \n", 1);
    EXPECT_EQ(run.result, 1);
    EXPECT_THAT(run.cells, ElementsAre(Number(0, 0, 1.5), Number(0, 1, -2), Text(0, 2, "a b"),
                                       Number(2, 0, 3), Text(2, 1, "x"), Text(2, 2, "y")));
}

TEST_F(DatSheet, ControlBytesAndDamagedText) {
    struct Case {
        const char* name;
        std::string input;
        bool fromFile;
        int32_t result;
        std::vector<Cell> cells;
        std::vector<std::pair<int, int>> reports;
        const char* message; // part of the first report's text, or null
    };
    // The explicit lengths are needed because the text holds NUL bytes, where a plain string
    // literal would be cut. The first NUL is the fourth byte, before any field has ended, so the
    // case expects no cells at all.
    const std::string utf16 = std::string("\xff\xfe", 2) + std::string("a\0,\0b\0\n\0", 8);
    const Case cases[] = {
        {"an unclosed quote keeps the rest as its text",
         "a,\"b\nc",
         false,
         1,
         {Text(0, 0, "a"), Text(0, 1, "b\nc")},
         {{13922, 3}},
         "引号没有结束，字段延续到文件末尾\r\n Line 1"},
        {"a NUL in a file ends the run",
         std::string("a,b\nc\0d\n", 8),
         true,
         13921,
         {Text(0, 0, "a"), Text(0, 1, "b")},
         {{13921, 0x8001}},
         " Line 2"},
        {"a UTF-16 file is not read as text", utf16, true, 13921, {}, {{13921, 0x8001}}, nullptr},
        {"a NUL ends memory input",
         std::string("a,b\0c,d", 7),
         false,
         1,
         {Text(0, 0, "a"), Text(0, 1, "b")},
         {},
         nullptr},
        {"Ctrl-Z ends memory input",
         "a\nb\x1a\nc\n",
         false,
         1,
         {Text(0, 0, "a"), Text(1, 0, "b")},
         {},
         nullptr},
        {"Ctrl-Z ending a file is dropped",
         "a\nb\n\x1a",
         true,
         1,
         {Text(0, 0, "a"), Text(1, 0, "b")},
         {},
         nullptr},
        {"Ctrl-Z inside a file is text",
         "a\x1a"
         "b\n",
         true,
         1,
         {Text(0, 0,
               "a\x1a"
               "b")},
         {},
         nullptr},
        {"bytes that are not UTF-8 read as Windows-1252, said once",
         "Gr\xfc\xdf"
         "e,\x80\n\xe4\xb8\n",
         false,
         1,
         {Text(0, 0, "Grüße"), Text(0, 1, "€"), Text(1, 0, "ä¸")},
         {{12600, 3}},
         "文本转换错误\r\n Line 1"},
        {"a cut UTF-8 sequence at the end",
         "ok,\xe5\x8c",
         true,
         1,
         {Text(0, 0, "ok"), Text(0, 1, "åŒ")},
         {{12600, 3}},
         nullptr},
        {"nothing at all", "", false, 1, {}, {}, nullptr},
        {"a byte-order mark alone", "\xef\xbb\xbf", true, 1, {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        // Sub-type 4 fixes the comma, so damaged bytes cannot change the outcome by way of a
        // different guess.
        const Imported run = c.fromFile ? FromFile(c.input, 4) : FromMemory(c.input, 4);
        EXPECT_EQ(run.result, c.result) << c.name;
        EXPECT_EQ(run.cells, c.cells) << c.name;
        EXPECT_EQ(run.reports, c.reports) << c.name;
        if (c.message) {
            // ASSERT leaves the test here, since messages[0] on an empty vector would be
            // undefined.
            ASSERT_FALSE(run.messages.empty()) << c.name;
            EXPECT_THAT(run.messages[0], testing::HasSubstr(c.message)) << c.name;
        }
    }
}

TEST_F(DatSheet, OverlongLinesEndTheRunWithoutGrowingPastTheLimit) {
    const size_t limit = 4u << 20;
    struct Case {
        const char* name;
        std::string input;
        size_t cellsBefore;
    };
    // Line breaks inside quotes do not reset the byte count: one quote, 2097152 breaks and 2097152
    // letters make limit + 1 bytes. In the last case the first 4194304 commas each end an empty
    // field and the next one fails before it is handled, so with the cell "a" there are 1 + limit
    // cells.
    const Case cases[] = {
        {"one long field", "a\n" + std::string(limit + 1, 'x') + "\n", 1},
        {"a quoted field over many lines",
         "a\n\"" + std::string(limit / 2, '\n') + std::string(limit / 2, 'y'), 1},
        {"many short fields", "a\n" + std::string(limit + 1, ','), 1 + limit},
    };
    for (const Case& c : cases) {
        const Imported run = FromMemory(c.input, 4);
        EXPECT_EQ(run.result, 13920) << c.name;
        EXPECT_EQ(run.cellCount, c.cellsBefore) << c.name;
        EXPECT_EQ(run.reports, (std::vector<std::pair<int, int>>{{13920, 0x8001}})) << c.name;
    }
    // A line just under the limit is read.
    const Imported fits = FromFile(std::string(limit - 1, '7') + "\n", 4);
    // The line break counts toward the length as well: limit - 1 digits and the LF make exactly
    // limit bytes, the most that passes.
    EXPECT_EQ(fits.result, 1);
    ASSERT_EQ(fits.cells.size(), 1u);
    EXPECT_EQ(fits.cells[0].kind, Cell::Text); // too large for a double
}

TEST_F(DatSheet, PositionsGrowToTheInputSize) {
    // The lines come to well over 400000 bytes, so the file is read in several 64 KB pieces and
    // the positions must carry on across them.
    std::string input;
    for (int i = 0; i < 30000; ++i)
        input += std::to_string(i) + ",\"t" + std::to_string(i) + "\"\n";
    for (bool file : {false, true}) {
        const Imported run = file ? FromFile(input, 4) : FromMemory(input, 4);
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.inputSize, static_cast<int32_t>(input.size()));
        EXPECT_EQ(run.cells.size(), 60000u);
        // Equal neighbours are allowed: the sheet information comes after the last cell without
        // any further input being read.
        EXPECT_TRUE(std::is_sorted(run.positions.begin(), run.positions.end())) << file;
        EXPECT_EQ(run.positions.back(), static_cast<int32_t>(input.size())) << file;
        // The file is read in pieces: a position in the middle lies where
        // its record's field ends.
        const size_t middle = 2 * 15000 + 1; // Begin, then two cells a line
        EXPECT_EQ(input[static_cast<size_t>(run.positions[middle]) - 1], ',') << file;
    }
}

TEST_F(DatSheet, TheHostsReceiverStopsTheRun) {
    // The host refuses to go on part of the way, and the run must end there with its own result:
    // three of the five cells arrive.
    importer.abortAt = 3;
    const Imported run = FromMemory("1\n2\n3\n4\n5\n", 4);
    EXPECT_EQ(run.result, 4);
    EXPECT_EQ(run.cells.size(), 3u);
    // Switches the stop off again, so that the result below comes from the file that does not
    // exist.
    importer.abortAt = -1;
    EXPECT_EQ(importer.ImportFile((dir / "no_such.csv").string()).result, 7);
}

// A global because NoteDialog is installed as a plain function pointer, which can capture nothing.
plat::HWND g_statusDialog = nullptr;

int32_t NoteDialog(plat::HWND dialog, void*) {
    g_statusDialog = dialog;
    return 1;
}

TEST_F(DatSheet, TheStatusDialogsCancelEndsTheRun) {
    plat::UseManualTickCount(0);
    // Cleared so that a handle left by an earlier pass through this test cannot satisfy the check
    // below.
    g_statusDialog = nullptr;
    importer.Table().DialogCreated = NoteDialog;
    std::string input;
    for (int i = 0; i < 20; ++i)
        input += std::to_string(i) + "\n";
    const auto path = dir.Write("status.csv", input);
    int records = 0;
    // Replaces the fixture's callback, so this test counts records itself and leaves run_ alone.
    // It refers to a local variable and must not be called after the test body ends.
    importer.onRecord = [&](const WsiRecord&) {
        // The fifth record is the cell of row 3, after Begin and rows 0 to 2. The message is sent
        // while that cell is being delivered. EndRow then finds the run cancelled as it closes the
        // same row, so no sixth record may follow.
        if (++records == 5 && g_statusDialog)
            plat::SendMessage(g_statusDialog, plat::WM_COMMAND, 2, 0);
    };
    // Set by hand because the import is called directly and not through Run.
    importer.subType = 4;
    const auto run = importer.ImportFile(path.string(), WSI_REQUEST_IMPORT | WSI_REQUEST_STATUS_DIALOG);
    EXPECT_TRUE(g_statusDialog);
    EXPECT_EQ(run.result, 3);
    EXPECT_EQ(records, 5);
}

// ---- writing ----

TEST_F(DatSheet, WritesOneLineARowAndOneFieldAColumn) {
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        int32_t rows, columns, formatCode;
        std::string expected;
    };
    // Quoting depends on how the text will be read. Format 3 quotes for commas, quotes and line
    // breaks but leaves a tab bare, and 13 leaves commas and blanks bare. Formats 4 and 1 are read
    // back with a guessed separator, so blanks, tabs, commas and semicolons are quoted whichever
    // one is written. A text that is empty and a cell that is missing both give an empty field.
    const Case cases[] = {
        {"numbers in their shortest form",
         {Number(0, 0, 0.1), Number(0, 1, 1.0 / 3), Number(0, 2, -2.5e-7), Number(0, 3, 1e21),
          Number(0, 4, 100), Number(0, 5, -0.0), Number(0, 6, 5e-324), Number(0, 7, 1e10)},
         1,
         8,
         3,
         "0.1,0.3333333333333333,-2.5e-07,1e+21,100,-0,5e-324,1e+10\n"},
        {"texts quoted when they must be",
         {Text(0, 0, "plain"), Text(0, 1, "a,b"), Text(0, 2, "say \"hi\""), Text(0, 3, "two\nlines"),
          Text(0, 4, "cr\rhere"), Text(0, 5, "tab\tok"), Text(0, 6, " spaced "), Text(0, 7, "北京")},
         1,
         8,
         3,
         "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\rhere\",tab\tok, spaced ,北京\n"},
        {"tabs for ASCII data, whose separator is guessed on reading",
         {Text(0, 0, "a,b"), Text(0, 1, "t\tu"), Text(0, 2, "x"), Text(1, 0, "c d"), Text(1, 1, "e;f"),
          Number(1, 2, 2)},
         2,
         3,
         4,
         "\"a,b\"\t\"t\tu\"\tx\n\"c d\"\t\"e;f\"\t2\n"},
        {"tabs for clipboard text",
         {Number(0, 0, 1), Text(0, 1, "a,b c"), Text(0, 2, "t\tu")},
         1,
         3,
         13,
         "1\ta,b c\t\"t\tu\"\n"},
        {"commas for the other text formats",
         {Number(0, 0, 1), Text(0, 1, "a b"), Text(0, 2, "x;y"), Text(0, 3, "t\tu")},
         1,
         4,
         1,
         "1,\"a b\",\"x;y\",\"t\tu\"\n"},
        {"blanks keep their fields and rows",
         {Text(0, 1, "b"), Number(2, 0, 7)},
         4,
         3,
         3,
         ",b,\n,,\n7,,\n,,\n"},
        {"one column", {Text(0, 0, "x"), Text(2, 0, "")}, 3, 1, 3, "x\n\n\n"},
        {"an empty range", {}, 0, 0, 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Export(c.cells, c.rows, c.columns, c.formatCode), c.expected) << c.name;
}

TEST_F(DatSheet, CellsComeRelativeToTheRangeAndInOrder) {
    ASSERT_TRUE(exporter.Ready());
    WswFunctionTable& t = exporter.Table();
    plat::HGLOBAL block = nullptr;
    uint32_t size = 0;
    WswExportRequest request{};
    request.memoryHandle = &block;
    request.memorySize = &size;
    // The range covers rows 10 and 11 and columns 3 and 4. Cells are passed with their sheet
    // coordinates, so cell 10,4 belongs in the second field of the first line.
    request.firstRow = 10;
    request.firstColumn = 3;
    request.rowCount = 2;
    request.columnCount = 2;
    request.formatCode = 3;
    ASSERT_EQ(t.BeginExport(exporter.Instance(), &request), 1);
    ASSERT_EQ(t.BeginCells(exporter.Instance(), nullptr), 1);
    WswCell cell{};
    cell.row = 10;
    cell.column = 4;
    cell.value = 5;
    EXPECT_EQ(t.NumberCell(exporter.Instance(), &cell), 1);
    // Cleared so that front() below is the report of the first refused cell.
    caller.Errors().Clear();
    // Before the cell just written, and outside the range.
    for (auto [row, column] : {std::pair{10, 3}, std::pair{10, 5}, std::pair{12, 3}, std::pair{11, 2}}) {
        // In turn: a column before the one just written, a column past 4, a row past 11 and a
        // column before 3. Each must be refused with 0 and leave the export usable, which the
        // accepted cell 11,3 then shows.
        cell.row = row;
        cell.column = column;
        EXPECT_EQ(t.NumberCell(exporter.Instance(), &cell), 0) << row << "," << column;
    }
    EXPECT_EQ(caller.Errors().Calls().front().messageId, 18313);
    cell.row = 11;
    cell.column = 3;
    cell.text = "t";
    EXPECT_EQ(t.TextCell(exporter.Instance(), &cell), 1);
    ASSERT_EQ(t.EndExport(exporter.Instance(), nullptr), 1);
    ASSERT_TRUE(block);
    const auto* bytes = static_cast<const char*>(plat::GlobalLock(block));
    // The size is 6, the bytes of the text without the NUL that follows it.
    EXPECT_EQ(std::string(bytes, size), ",5\nt,\n");
    EXPECT_EQ(bytes[size], '\0'); // clipboard readers find the end
    // The bytes must not be read after this, and the block is the caller's to free once the export
    // has handed it over.
    plat::GlobalUnlock(block);
    plat::GlobalFree(block);
}

TEST_F(DatSheet, FilesAreReplacedOnlyWhenTheWholeTextIsWritten) {
    testkit::WswSheet sheet;
    sheet.rows = 1;
    sheet.columns = 1;
    testkit::WswSheetCell one;
    one.kind = testkit::WswSheetCell::Number;
    one.value = 1;
    sheet.cells = {one};
    const auto path = dir.Write("out.csv", "an earlier file\n");
    EXPECT_EQ(exporter.Export(sheet, path.string(), 3), "");
    EXPECT_EQ(testkit::ReadFile(path), "1\n");

    // Stopped before its end, an export leaves the earlier file and no
    // temporary.
    const auto kept = dir.Write("kept.csv", "kept\n");
    WswExportRequest request{};
    // The request holds only a pointer, so kept has to live as long as the export that uses it.
    request.path = kept.c_str();
    request.rowCount = request.columnCount = 1;
    request.formatCode = 3;
    ASSERT_EQ(exporter.Table().BeginExport(exporter.Instance(), &request), 1);
    // Drops the export with neither cells nor an EndExport call.
    exporter.Reopen();
    EXPECT_EQ(testkit::ReadFile(kept), "kept\n");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        files.push_back(entry.path().filename().string());
    // A directory iterator gives no particular order. A temporary file left behind would show up
    // as a third name.
    std::sort(files.begin(), files.end());
    EXPECT_THAT(files, ElementsAre("kept.csv", "out.csv"));
    caller.Errors().Clear();
    EXPECT_EQ(exporter.Export(sheet, (dir / "no_such_folder" / "out.csv").string(), 3), "BeginExport");
    ASSERT_FALSE(caller.Errors().Calls().empty());
    EXPECT_EQ(caller.Errors().Calls().front().messageId, 18305);
}

// ---- both ways ----

// The cells with a value: an empty cell and no cell read alike.
std::vector<Cell> NonEmpty(const std::vector<Cell>& cells) {
    // Needed because the import delivers an Empty record for a blank field, while lists written by
    // hand name only the cells with a value. The order is kept, as the comparisons depend on it.
    std::vector<Cell> kept;
    for (const Cell& c : cells)
        if (c.kind != Cell::Empty)
            kept.push_back(c);
    return kept;
}

TEST_F(DatSheet, WhatTheExportWritesReadsBackCellForCell) {
    // Texts that need quotes, look like other things, or are not ASCII, and
    // numbers whose shortest forms differ in kind.
    const std::vector<Cell> cells = {
        Text(0, 0, "a,b"),       Text(0, 1, "q\"uote"),       Text(0, 2, "line\nbreak"),
        Text(0, 3, "tab\there"), Text(1, 0, " 12"),           Text(1, 1, "0x1A"),
        Text(1, 2, "inf"),       Text(1, 3, "Grüße 北京 😀"),  Number(2, 0, 1e-300),
        Number(2, 1, -0.0),      Number(2, 2, 123456789.125), Number(2, 3, 6.02214076e23),
        Number(3, 0, 0.1 + 0.2), Number(3, 1, -1e308),        Number(3, 3, 42),
        Text(4, 2, "\"\""),
    };
    // Each format, read back with the sub-type the worksheet gives its code.
    const std::pair<int32_t, int32_t> formats[] = {{3, 4}, {13, 3}, {4, 1}, {1, 1}};
    // Formats 3 and 13 are read with a fixed comma or tab, while 4 and 1 go through the guess,
    // which must find the separator the export used. The cells are listed by row and then column,
    // the order in which the import delivers them. Texts such as " 12", "0x1A" and "inf" must not
    // come back as numbers.
    for (auto [code, subType] : formats) {
        const std::string text = Export(cells, 5, 4, code);
        const Imported back = FromMemory(text, subType);
        EXPECT_EQ(back.result, 1);
        EXPECT_EQ(NonEmpty(back.cells), cells) << "format " << code << ":\n" << text;
        // And written again, the text is the same.
        EXPECT_EQ(Export(back.cells, 5, 4, code), text) << code;
    }
}

TEST_F(DatSheet, OneColumnOfTextsStaysOneColumn) {
    const std::vector<Cell> cells = {Text(0, 0, "John Smith"), Text(1, 0, "Jane Doe"), Text(2, 0, "a,b;c"),
                                     Text(3, 0, "tab\there")};
    const std::pair<int32_t, int32_t> formats[] = {{3, 4}, {13, 3}, {4, 1}, {1, 1}, {12, 1}, {14, 1}};
    // Unquoted, "John Smith" and "Jane Doe" would both split into two columns at the blank, and
    // the guess would take blanks as the separator. In quotes each line counts as one column, so
    // the guess falls back to the comma and the names stay whole.
    for (auto [code, subType] : formats) {
        const std::string text = Export(cells, 4, 1, code);
        EXPECT_EQ(NonEmpty(FromMemory(text, subType).cells), cells) << "format " << code << ":\n" << text;
    }
}

TEST_F(DatSheet, ReferenceInputsSurviveARoundTrip) {
    for (const ReferenceCase& c : LoadReference()) {
        const Imported first = FromMemory(c.input, c.subType);
        // The extent comes from all cells, Empty ones included. Rows without cells at the end are
        // not seen and get lost in the export, which the comparison of non-empty cells allows for.
        // An input without cells is exported as an empty 0 by 0 range.
        int32_t rows = 0, columns = 0;
        for (const Cell& cell : first.cells) {
            rows = std::max(rows, cell.row + 1);
            columns = std::max(columns, cell.column + 1);
        }
        // Format 4 writes tabs, which sub-type 3 reads. It quotes more fields than tabs alone
        // require, and the reader takes those quotes off again.
        const int32_t code = c.subType == 4 ? 3 : 4;
        const Imported second = FromMemory(Export(first.cells, rows, columns, code), c.subType);
        EXPECT_EQ(NonEmpty(second.cells), NonEmpty(first.cells)) << c.name;
    }
}

} // namespace
