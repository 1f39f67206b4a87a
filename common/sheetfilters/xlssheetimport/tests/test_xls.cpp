// The Excel filter over workbooks from an independent writer (with what an
// independent reader found in them) and over small BIFF streams built here.
#include <testkit/ToolbaseHost.h>
#include <testkit/WsiHost.h>

#include <platform/storage/Storage.h>
#include <platform/ui/Responder.h>
#include <platform/ui/Ui.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <testkit/Fixtures.h>

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::Not;

// Builds little-endian record bodies by appending. The appenders return the object itself, so a
// body is written as one chain in field order. Nothing checks field widths: a value wider than its
// field loses its high bytes.
struct Body {
    std::string bytes;
    // Keeps just the low byte, which lets u16 pass its value unshifted for the first byte.
    Body& u8(unsigned v) {
        bytes += static_cast<char>(v & 0xFF);
        return *this;
    }
    // Low byte first: 0x1234 is stored as 34 12. The u32 and f64 appenders build on this, so the
    // byte order is decided here.
    Body& u16(unsigned v) { return u8(v).u8(v >> 8); }
    Body& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // Goes through the bit pattern, low half first, so the bytes don't depend on the host's byte
    // order. 1.0 becomes six zero bytes, then F0 3F.
    Body& f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32));
    }
    Body& raw(const std::string& s) {
        bytes += s;
        return *this;
    }
    Body& zeros(size_t n) {
        bytes.append(n, '\0');
        return *this;
    }
    // A BIFF8 string of 8-bit characters with a 16-bit count.
    Body& str8(const std::string& s) { return u16(static_cast<unsigned>(s.size())).u8(0).raw(s); }
};

// Puts the four-byte header (number, then body length) before the body. The length field has 16
// bits, so a body must stay below 65536 bytes. An empty body gives just the header, which is why
// an EOF record, Rec(10, Body()), is four bytes long.
std::string Rec(unsigned number, const Body& body) {
    Body r;
    r.u16(number).u16(static_cast<unsigned>(body.bytes.size()));
    return r.bytes + body.bytes;
}

// The row, column and style index that open a BIFF8 cell record; the caller chains the value
// behind them. Style 15 is valid by default because Book8 writes styles 0 to 20.
Body Cell(unsigned row, unsigned col, unsigned xf = 15) {
    return Body().u16(row).u16(col).u16(xf);
}

// A sheet for Book8. The records are complete, headers included, as Rec returns them, and leave
// out the sheet's own BOF and EOF, which Book8 adds.
struct Sheet {
    std::string name;
    std::vector<std::string> records;
};

// A BIFF8 workbook stream: globals (a font, 21 plain cell styles, `globals`,
// one BOUNDSHEET a sheet), then the sheets.
std::string Book8(const std::vector<Sheet>& sheets, const std::vector<std::string>& globals = {}) {
    // BOF of the globals: BIFF8 is version 0x600, and substream type 5 marks workbook globals.
    std::string out = Rec(0x809, Body().u16(0x600).u16(5).zeros(12));
    out += Rec(0x31, Body().u16(200).u16(0).u16(0x7FFF).u16(400).zeros(4).u8(5).u8(1).u8(0).raw("Arial"));
    // These take style indexes 0 to 20, so the first style a test adds through `globals` has index
    // 21. Changing the count breaks the tests that rely on that index.
    for (int i = 0; i < 21; ++i)
        out += Rec(0xE0, Body().zeros(20));
    // Appended as they are, so one entry may hold several records back to back, such as a string
    // table with its CONTINUE records.
    for (const auto& g : globals)
        out += g;
    std::vector<size_t> offsetAt;
    for (const Sheet& s : sheets) {
        // The sheet's stream offset is the first field of the BOUNDSHEET body, four header bytes
        // into the record. It isn't known yet, so its place is remembered and filled in once the
        // sheet is written.
        offsetAt.push_back(out.size() + 4);
        // The name's length takes one byte here, unlike the 16-bit count of str8, and is followed
        // by the flag byte for 8-bit characters.
        out += Rec(0x85, Body().u32(0).u16(0).u8(static_cast<unsigned>(s.name.size())).u8(0).raw(s.name));
    }
    out += Rec(10, Body());
    for (size_t i = 0; i < sheets.size(); ++i) {
        // The offset counts from the start of the workbook stream and must point at the sheet's
        // BOF, so it is taken just before that record is added. It also holds inside a compound
        // document, where the same stream is stored whole.
        const auto at = static_cast<uint32_t>(out.size());
        for (int k = 0; k < 4; ++k)
            out[offsetAt[i] + static_cast<size_t>(k)] = static_cast<char>(at >> (8 * k));
        // Substream type 16 is a worksheet.
        out += Rec(0x809, Body().u16(0x600).u16(16).zeros(12));
        for (const auto& r : sheets[i].records)
            out += r;
        out += Rec(10, Body());
    }
    return out;
}

// Wraps the streams into a compound document in the order given. The expectations don't stop the
// helper: if a step fails, the calling test is marked failed and still gets whatever bytes came
// out.
std::string Compound(std::vector<std::pair<std::string, std::string>> streams) {
    plat::CompoundWriter w;
    for (const auto& [name, bytes] : streams)
        EXPECT_TRUE(w.AddStream(name, bytes.data(), bytes.size()));
    std::vector<uint8_t> doc;
    plat::StorageError error;
    EXPECT_TRUE(w.Finish(doc, error));
    return std::string(doc.begin(), doc.end());
}

// Binary mode keeps the bytes unchanged. A file that can't be opened gives an empty string, so the
// failure shows up in the import that follows.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Only the cell records of a run.
std::vector<std::string> Cells(const testkit::WsiRun& run) {
    std::vector<std::string> out;
    // The space after "Text" matters: without it the "TextItem" lines that carry sheet titles
    // would count as cells. The order of the run is kept, so comparisons also check the order of
    // delivery.
    for (const auto& l : run.lines)
        if (l.rfind("Number", 0) == 0 || l.rfind("Text ", 0) == 0 || l.rfind("Empty", 0) == 0)
            out.push_back(l);
    return out;
}

// Shared set-up for the tests. Members are destroyed in reverse order of declaration: the filter
// host goes first, then the responder's scope, and the caller instance last, so the host never
// outlives the other two. Keep that order when adding members.
class Xls : public testing::Test {
protected:
    Xls() {
        caller.Errors().DefaultAnswer(1);
        // A dialog without a script gets the default answer, so a test that expects no dialog has
        // to check the responder's record itself.
        responder = std::make_shared<plat::ScriptResponder>(plat::ScriptResponder::Unscripted::Default);
        scope = std::make_unique<plat::ScopedResponder>(responder);
    }
    // Reduces the recorded error calls to pairs of message number and flags, leaving out detail
    // calls and those whose flags are exactly 4. Calls pile up over imports in the same test, so
    // clear them first when a single import is meant.
    std::vector<std::pair<int, int>> Reports() {
        std::vector<std::pair<int, int>> out;
        for (const auto& call : caller.Errors().Calls())
            if (!(call.flags & HVERR_DETAILS) && call.flags != 4)
                out.emplace_back(call.messageId, call.flags);
        return out;
    }
    // Imports from memory without the test request. Null options leave the filter to its own
    // defaults, under which it may ask for a sheet.
    testkit::WsiRun Import(const std::string& bytes, const char* options = nullptr) {
        return host.ImportMemory(bytes, WSI_REQUEST_IMPORT, options);
    }
    std::string Data(const std::string& name) { return testkit::DataPath(name).string(); }

    testkit::CallerInstanceFixture caller;
    std::shared_ptr<plat::ScriptResponder> responder;
    std::unique_ptr<plat::ScopedResponder> scope;
    testkit::WsiFilterHost host{"xlssheetimport.so"};
};

TEST_F(Xls, HandshakeAcceptsHostSevenOnly) {
    ASSERT_TRUE(host.Ready()) << host.Error();
    EXPECT_EQ(host.Info().moduleId, 113);
    // Version 6 must be refused and 7 accepted, yet the plugin's own version is filled in both
    // times, so a refused host can still read it.
    for (int16_t version : {6, 7}) {
        HvPluginInfo info{};
        info.hostVersion = version;
        EXPECT_EQ(host.Table().QueryInfo(&info, nullptr) != 0, version == 7);
        EXPECT_EQ(info.pluginVersion, 8);
    }
}

// The cells xlrd found, as this filter delivers them: numbers under a date
// or text format arrive as text.
std::vector<std::string> ExpectedCells(const std::string& path,
                                       const std::map<std::string, std::string>& texts) {
    // A missing file yields no expected cells, which makes a comparison with a non-empty sheet
    // fail.
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> out;
    while (std::getline(in, line)) {
        // One cell a line, with tabs between row, column, kind and value.
        std::istringstream f(line);
        std::string row, col, kind, value, format;
        std::getline(f, row, '\t');
        std::getline(f, col, '\t');
        std::getline(f, kind, '\t');
        std::getline(f, value, '\t');
        const std::string cell = row + "," + col;
        // The override is looked up before the kind, so a cell the reader calls a number can be
        // expected as text: "0,2" with "4/19/01" gives Text 0,2 "4/19/01".
        if (texts.count(cell))
            out.push_back("Text " + cell + " \"" + texts.at(cell) + "\"");
        else if (kind == "text")
            out.push_back("Text " + cell + " \"" + value + "\"");
        else {
            char text[64];
            // Puts the number into the form the run's lines use, so 2.50 in the file compares
            // equal to 2.5. std::stod throws if the field isn't numeric.
            std::snprintf(text, sizeof text, "%.15g", std::stod(value));
            out.push_back("Number " + cell + " " + text);
        }
    }
    return out;
}

TEST_F(Xls, IndependentWorkbookMatchesItsReader) {
    const auto run = host.ImportFile(Data("book.xls"), WSI_REQUEST_TEST | WSI_REQUEST_IMPORT,
                                     "Sheet=Numbers;PromptForSheet=0");
    // Has to be an assertion that ends the test, since the lines below take the front and back of
    // a list that may be empty after a failed import.
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(run.lines.front(), "Begin module=113 version=16");
    EXPECT_THAT(run.lines, Contains("TextItem flags=3 title=\"Numbers\""));
    const std::map<std::string, std::string> converted = {
        {"0,2", "4/19/01"}, {"0,3", "2/29/00"}, {"1,1", "12"}};
    EXPECT_THAT(Cells(run), ElementsAreArray(ExpectedCells(Data("book.xls.Numbers.txt"), converted)));
    // Look: a bold 12-point face, a red fill, a width and a height.
    EXPECT_THAT(run.lines, Contains("Format 1,2 flags=0x0880 align=0 font=240,\"Times New Roman\",0x0107,0"));
    // Colours have red in the low byte, so 0x0000ff is red. Only the start of the line is
    // compared, leaving what follows the fill open.
    EXPECT_THAT(run.lines, Contains(testing::StartsWith("Format 2,0 flags=0x0c80 align=0 fill=0x0000ff")));
    // A row of -1 addresses the whole column and, in the next check, a column of -1 the whole row.
    // The height is in twentieths of a point: 600 is 30 points.
    EXPECT_THAT(run.lines, Contains("Format -1,0 flags=0x000a width=10"));
    EXPECT_THAT(run.lines, Contains("Format 2,-1 flags=0x0011 height=600"));
    EXPECT_EQ(run.lines.back(), "SheetInfo flags=0");
    // Naming the sheet must keep the dialog from opening.
    EXPECT_TRUE(responder->Record().empty());
    EXPECT_THAT(Reports(), ElementsAre());

    const auto memory =
        host.ImportMemory(ReadAll(Data("book.xls")), WSI_REQUEST_IMPORT, "Sheet=Numbers;PromptForSheet=0");
    // The file run also carried the test request and this one doesn't, so equality shows both that
    // the two sources agree and that the test request adds no lines.
    EXPECT_EQ(memory.lines, run.lines);
}

// A workbook as LibreOffice Calc saves it (make_libreoffice.py): its cells
// as xlrd reads them, dates as the filter shows them.
TEST_F(Xls, LibreOfficeWorkbookMatchesItsReader) {
    const auto run = host.ImportFile(Data("libreoffice.xls"), WSI_REQUEST_TEST | WSI_REQUEST_IMPORT,
                                     "Sheet=Wells;PromptForSheet=0");
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(run.lines.front(), "Begin module=113 version=16");
    EXPECT_THAT(run.lines, Contains("TextItem flags=3 title=\"Wells\""));
    std::map<std::string, std::string> dates;
    // Row n holds n April 2001 in column 2, so row 7 is expected as "4/7/01".
    for (int day = 1; day <= 20; ++day)
        dates[std::to_string(day) + ",2"] = "4/" + std::to_string(day) + "/01";
    EXPECT_THAT(Cells(run), ElementsAreArray(ExpectedCells(Data("libreoffice.xls.Wells.txt"), dates)));
    EXPECT_THAT(Reports(), ElementsAre());
    const auto notes = host.ImportFile(Data("libreoffice.xls"), WSI_REQUEST_IMPORT, "Sheet=Notes");
    EXPECT_THAT(Cells(notes), ElementsAreArray(ExpectedCells(Data("libreoffice.xls.Notes.txt"), {})));
}

// Workbooks of number formats, dates and formulas as xlwt, LibreOffice and
// gnumeric write them (make_formats.py; <name>.shown.csv is what LibreOffice
// shows). Formats reach the cell's style whether named by a FORMAT record or
// a built-in index; a four-digit year stays four digits and a date with a
// time keeps its date; a time that rounds to midnight carries; formulas
// arrive as their stored results, or empty with a note where the file has
// none; error values arrive empty and are counted.
TEST_F(Xls, WorkbooksOfOtherProgramsKeepFormatsDatesAndResults) {
    struct Case {
        const char* file;
        std::vector<std::string> lines;   // each among the run's lines
        std::vector<std::string> missing; // none among them
        std::vector<std::pair<int, int>> reports;
    };
    // What the three workbooks have in common whichever program wrote them; each case adds the
    // lines in which the writers differ.
    const std::vector<std::string> formats = {
        "Format 0,1 flags=0x0980 align=0 format=\"#,##0.00\" font=200,\"Arial\",0x0104,0",
        "Number 0,1 512037.25",
        "Text 0,4 \"03/01/1900\"",
        "Text 1,4 \"02/29/2024 13:45:30\"",
        "Text 2,4 \"0:00:00\"",
        "Text 3,4 \"4/19/01\"",
        "Text 4,4 \"18:00\"",
        "Number 6,6 1"};
    // Takes its argument by value, so the shared lines go into a copy and `formats` stays
    // unchanged for the next case.
    auto with = [&formats](std::vector<std::string> more) {
        more.insert(more.begin(), formats.begin(), formats.end());
        return more;
    };
    // The cells 3,6 to 5,6 tell the writers apart. Without stored results all three must be empty,
    // and "Number 3,6 0" must be absent, since a missing result may not pass for zero. That file
    // reports 13920. With stored results the sum arrives as -16.25 and just the error value in 5,6
    // is empty, reported as 13921.
    const Case cases[] = {
        // xlwt stores formulas without results. xlwt (and gnumeric) spell
        // d-mmm-yy without the escapes: the same form with the month name.
        {"formats_xlwt.xls",
         with({"Text 5,4 \"1-Apr-01\"", "Empty 3,6", "Empty 4,6", "Empty 5,6"}),
         {"Number 3,6 0"},
         {{13920, 3}}},
        // LibreOffice keeps the sum it worked out; its error value counts.
        {"formats_libreoffice.xls",
         with({"Text 5,4 \"1-Apr-01\"", "Number 3,6 -16.25", "Empty 5,6"}),
         {},
         {{13921, 3}}},
        // gnumeric, recalculated, stores the text result in a STRING record.
        {"formats_gnumeric.xls",
         with({"Text 5,4 \"1-Apr-01\"", "Number 3,6 -16.25", "Text 4,6 \"abcd\"", "Empty 5,6"}),
         {},
         {{13921, 3}}},
    };
    for (const Case& c : cases) {
        // Reports() would otherwise also return the notes of the cases before.
        caller.Errors().Clear();
        const auto run = host.ImportFile(Data(c.file), WSI_REQUEST_IMPORT);
        ASSERT_EQ(run.result, 1) << c.file;
        for (const auto& line : c.lines)
            EXPECT_THAT(run.lines, Contains(line)) << c.file;
        for (const auto& line : c.missing)
            EXPECT_THAT(run.lines, testing::Not(Contains(line))) << c.file;
        EXPECT_EQ(Reports(), c.reports) << c.file;
    }
    // The count of error values is the note's number.
    caller.Errors().Clear();
    host.ImportFile(Data("formats_gnumeric.xls"), WSI_REQUEST_IMPORT);
    bool counted = false;
    // Looks at the start of the message. The space after the digit keeps counts such as 10 or 12
    // from matching.
    for (const auto& call : caller.Errors().Calls())
        if (call.messageId == 13921 && call.message)
            counted = call.message->rfind("1 ", 0) == 0;
    EXPECT_TRUE(counted);
}

// The look of cells as xlwt and LibreOffice write it (make_looks.py): the
// number formats with sections for negatives reach the style whole, fonts
// bring their colour from the palette and their italics, the wrap flag of a
// cell style comes with its alignment, a row keeps the height the file
// gives, and dates with month names show them as LibreOffice does
// (looks.shown.csv).
TEST_F(Xls, LooksOfCellsReachTheirStyles) {
    // Text colours have red in the low byte: 0x0000ff is red, 0xff0000 blue and 0x008000 green.
    // Fonts and heights are in twentieths of a point, so 200 is 10 points and 765 is 38.25.
    const std::vector<std::string> lines = {
        "Format 6,0 flags=0x0a80 align=0 text=0x0000ff font=200,\"Arial\",0x0104,0",
        "Format 6,1 flags=0x0a80 align=0 text=0xff0000 font=200,\"Arial\",0x0104,0",
        "Format 7,0 flags=0x0880 align=0 font=200,\"Arial\",0x0114,0",
        "Format 7,1 flags=0x0a80 align=0 text=0x008000 font=200,\"Arial\",0x0117,0",
        "Format 8,-1 flags=0x0011 height=765",
        "Format 8,0 flags=0x0880 align=256 font=200,\"Arial\",0x0104,0",
        "Format 8,1 flags=0x0880 align=0 font=200,\"Arial\",0x0104,0",
        "Text 0,3 \"1-Apr-01\"",
        "Text 1,3 \"1-Apr\"",
        "Text 2,3 \"Feb-24\"",
        "Text 3,3 \"31-Dec-24\"",
        "Text 4,3 \"01-Apr-01\"",
    };
    // The two writers spell the same negative section differently, so this line is kept apart from
    // the shared ones. Undoing the probe's escapes, the second reads \$#,##0.00;[RED]"-$"#,##0.00.
    // It is compared as a prefix, because colour and font follow on the same line.
    const struct {
        const char* file;
        const char* negativeFormat;
    } cases[] = {
        {"looks.xls", "Format 0,1 flags=0x0980 align=0 format=\"$#,##0.00;[Red]-$#,##0.00\""},
        // LibreOffice escapes: the probe doubles backslashes and escapes quotes.
        {"looks_libreoffice.xls",
         R"(Format 0,1 flags=0x0980 align=0 format="\\$#,##0.00;[RED]\"-$\"#,##0.00")"},
    };
    for (const auto& c : cases) {
        const auto run = host.ImportFile(Data(c.file), WSI_REQUEST_IMPORT);
        ASSERT_EQ(run.result, 1) << c.file;
        for (const auto& line : lines)
            EXPECT_THAT(run.lines, Contains(line)) << c.file;
        EXPECT_THAT(run.lines, Contains(testing::StartsWith(c.negativeFormat))) << c.file;
    }
}

TEST_F(Xls, SharedStringsAcrossContinueRecords) {
    // Key and sheet name are deliberately in another case than the sheet "Texts", so this also
    // checks that both are matched without regard to case.
    const auto run = host.ImportFile(Data("book.xls"), WSI_REQUEST_IMPORT, "sheet=TEXTS");
    ASSERT_EQ(run.result, 1);
    EXPECT_THAT(Cells(run), ElementsAreArray(ExpectedCells(Data("book.xls.Texts.txt"), {})));
}

TEST_F(Xls, DateSystems) {
    const auto run = host.ImportFile(Data("book1904.xls"));
    ASSERT_EQ(run.result, 1);
    // The stored number is 37000, as the second import shows. The 1904 system starts 1462 days
    // later than the 1900 one, in which 37000 is 4/19/01, so the date here is 4/20/05.
    EXPECT_THAT(Cells(run), ElementsAre("Text 0,0 \"4/20/05\""));
    EXPECT_THAT(run.lines, Contains("TextItem flags=2 title=\"Dates\""));
    // With the conversion off the cell stays a number and keeps its stored value, with no shift
    // between the date systems.
    const auto plain = host.ImportFile(Data("book1904.xls"), WSI_REQUEST_IMPORT, "ConvertDateFormat=0");
    EXPECT_THAT(Cells(plain), ElementsAre("Number 0,0 37000"));
}

// The sheet dialog's system menu item opens the about box.
TEST_F(Xls, SheetDialogOpensTheAboutBox) {
    // The first step opens the about box from inside the sheet dialog. Its own script closes it
    // with button 1 before the second step cancels the sheet dialog with button 2, which is why
    // the import returns 2.
    responder->ForName("XLSINFODLG", {plat::respond::Call([](plat::HWND dialog) {
                                          plat::SendMessage(dialog, plat::WM_SYSCOMMAND, 600, 0);
                                      }),
                                      plat::respond::Click(2)});
    responder->ForName("WSIABOUTDLG", {plat::respond::Click(1)});
    EXPECT_EQ(host.ImportFile(Data("book.xls")).result, 2);
    std::vector<std::string> shown;
    for (const auto& s : responder->Record())
        shown.push_back(s.templateName);
    EXPECT_THAT(shown, ElementsAre("WSIABOUTDLG", "XLSINFODLG")) << "in the order they closed";
}

TEST_F(Xls, SheetChoice) {
    // Two non-empty sheets and no option: the user is asked.
    responder->ForName("XLSINFODLG", {plat::respond::Select(100, "Texts"), plat::respond::Click(1)});
    const auto asked = host.ImportFile(Data("book.xls"));
    ASSERT_EQ(asked.result, 1);
    ASSERT_EQ(responder->Record().size(), 1u);
    std::vector<std::string> items;
    for (const auto& control : responder->Record()[0].controls)
        if (control.id == 100)
            items = control.items;
    // The empty sheet is offered as well, in workbook order, although it isn't picked when the
    // prompt is off.
    EXPECT_THAT(items, ElementsAre("Numbers", "Blank", "Texts"));
    EXPECT_THAT(asked.lines, Contains("TextItem flags=3 title=\"Texts\""));

    responder->ForName("XLSINFODLG", {plat::respond::Click(2)});
    EXPECT_EQ(host.ImportFile(Data("book.xls")).result, 2);

    // Not asked: the prompt switched off takes the first non-empty sheet; a
    // named sheet is taken even when empty.
    const size_t shown = responder->Record().size();
    EXPECT_THAT(host.ImportFile(Data("book.xls"), WSI_REQUEST_IMPORT, "PromptForSheet=0").lines,
                Contains("TextItem flags=3 title=\"Numbers\""));
    const auto blank = host.ImportFile(Data("book.xls"), WSI_REQUEST_IMPORT, "Sheet=blank");
    EXPECT_THAT(Cells(blank), ElementsAre());
    EXPECT_THAT(blank.lines, Contains("TextItem flags=3 title=\"Blank\""));
    EXPECT_EQ(responder->Record().size(), shown);

    // Makes the last recorded call belong to the failing import below.
    caller.Errors().Clear();
    EXPECT_EQ(host.ImportFile(Data("book.xls"), WSI_REQUEST_IMPORT, "Sheet=Nope;PromptForSheet=0").result,
              13913);
    ASSERT_FALSE(caller.Errors().Calls().empty());
    EXPECT_THAT(*caller.Errors().Calls().back().message, testing::StartsWith("找不到需要的表格名称: 'Nope'"));

    // Counting ends before a sheet is chosen: the title is empty and no cell lines appear.
    const auto counted = host.ImportFile(Data("book.xls"), WSI_REQUEST_IMPORT, "CountSheetsAndStop=1");
    EXPECT_THAT(counted.lines, ElementsAre("Begin module=113 version=16", "TextItem flags=3 title=\"\"",
                                           "SheetInfo flags=0"));
}

TEST_F(Xls, StreamsAndContainers) {
    // A single number is enough to show that the right stream was found and read.
    const std::string book = Book8({{"S", {Rec(0x203, Cell(0, 0).f64(2.5))}}});
    const std::vector<std::string> expected = {"Number 0,0 2.5"};
    struct Case {
        const char* name;
        std::string bytes;
        // The test request and the import report a foreign file differently: 5 from the first,
        // 13909 from the second.
        int testResult;
        int importResult;
    };
    // In the case with both streams the junk one is added first, so taking the first stream found
    // would fail. Stream names are matched by case, unlike sheet names in the options. The last
    // two cases change one BOF field each, the substream type and the version, and either alone is
    // enough for refusal.
    const Case cases[] = {
        {"plain stream", book, 1, 1},
        {"Workbook stream", Compound({{"Workbook", book}}), 1, 1},
        {"Book stream", Compound({{"Book", book}}), 1, 1},
        {"Workbook wins over Book", Compound({{"Book", "junk"}, {"Workbook", book}}), 1, 1},
        {"lower-case workbook is not Excel", Compound({{"workbook", book}}), 5, 13909},
        {"text", "ID;PWXL\nC;K1\n", 5, 13909},
        {"a chart BOF", Rec(0x809, Body().u16(0x600).u16(0x20).zeros(12)), 5, 13909},
        {"unknown BIFF version", Rec(0x809, Body().u16(0x700).u16(5).zeros(12)), 5, 13909},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host.ImportMemory(c.bytes, WSI_REQUEST_TEST).result, c.testResult) << c.name;
        const auto run = Import(c.bytes);
        EXPECT_EQ(run.result, c.importResult) << c.name;
        if (c.importResult == 1) {
            EXPECT_THAT(Cells(run), ElementsAreArray(expected)) << c.name;
        }
    }
}

TEST_F(Xls, CellRecords) {
    struct Case {
        const char* name;
        // In a formula record the eight bytes after the cell fields are the result. If the last
        // two are 0xFFFF it is no number, and the first byte gives the kind: 0 means text that
        // follows in a STRING record (0x207), 1 a boolean whose value is in the third byte. So 1,
        // 0, 1 there arrives as Number 1.
        std::vector<std::string> records;
        // Records for the globals part; the shared string table must go here rather than among the
        // sheet's records.
        std::vector<std::string> globals;
        std::vector<std::string> cells;
    };
    // In an RK value bit 0 means "divide by 100" and bit 1 "the upper 30 bits are an integer";
    // otherwise they are the top bits of a double. (12345 << 2) | 3 is thus 123.45, and 0x3FF00001
    // is 1.0 / 100. In the MULRK case 6, 10 and 14 are the integers 1, 2 and 3 with bit 1 set,
    // between first column 2 and last column 4.
    const Case cases[] = {
        {"RK forms",
         {Rec(0x27E, Cell(0, 0).u32((12345u << 2) | 3)), Rec(0x27E, Cell(0, 1).u32((7u << 2) | 2)),
          Rec(0x27E, Cell(0, 2).u32(0x3FF00000u)), Rec(0x27E, Cell(0, 3).u32(0x3FF00001u))},
         {},
         {"Number 0,0 123.45", "Number 0,1 7", "Number 0,2 1", "Number 0,3 0.01"}},
        {"MULRK over columns 2-4",
         {Rec(0xBD, Body().u16(1).u16(2).u16(15).u32(6).u16(15).u32(10).u16(15).u32(14).u16(4))},
         {},
         {"Number 1,2 1", "Number 1,3 2", "Number 1,4 3"}},
        {"MULBLANK",
         {Rec(0xBE, Body().u16(0).u16(1).u16(15).u16(15).u16(2))},
         {},
         {"Empty 0,1", "Empty 0,2"}},
        {"shared strings",
         {Rec(0xFD, Cell(0, 0).u32(1)), Rec(0xFD, Cell(0, 1).u32(0))},
         {Rec(0xFC, Body().u32(2).u32(2).str8("first").str8("second"))},
         {"Text 0,0 \"second\"", "Text 0,1 \"first\""}},
        {"label, boolean, error",
         {Rec(0x204, Cell(0, 0).str8("lab")), Rec(0x205, Cell(0, 1).u8(1).u8(0)),
          Rec(0x205, Cell(0, 2).u8(7).u8(1))},
         {},
         {"Text 0,0 \"lab\"", "Number 0,1 1", "Empty 0,2"}},
        {"formula results",
         {Rec(6, Cell(0, 0).f64(9.5).zeros(6)), Rec(6, Cell(0, 1).u8(0).zeros(5).u16(0xFFFF).zeros(6)),
          Rec(0x207, Body().str8("str")), Rec(6, Cell(0, 2).u8(1).u8(0).u8(1).zeros(3).u16(0xFFFF).zeros(6))},
         {},
         {"Number 0,0 9.5", "Text 0,1 \"str\"", "Number 0,2 1"}},
        {"an embedded chart is skipped",
         {Rec(0x203, Cell(0, 0).f64(1)), Rec(0x809, Body().u16(0x600).u16(0x20).zeros(12)),
          Rec(0x203, Cell(5, 5).f64(99)), Rec(10, Body()), Rec(0x203, Cell(0, 1).f64(2))},
         {},
         {"Number 0,0 1", "Number 0,1 2"}},
    };
    // The chart case nests a BOF and EOF inside the sheet. The cell at 0,1 after it shows that the
    // inner EOF ends the chart and not the sheet.
    for (const Case& c : cases) {
        const auto run = Import(Book8({{"S", c.records}}, c.globals));
        EXPECT_EQ(run.result, 1) << c.name;
        EXPECT_THAT(Cells(run), ElementsAreArray(c.cells)) << c.name;
    }
}

TEST_F(Xls, SelectionGoesToSheetInfo) {
    const auto run =
        Import(Book8({{"S",
                       {Rec(0x203, Cell(0, 0).f64(1)),
                        Rec(0x1D, Body().u8(3).u16(2).u16(1).u16(0).u16(1).u16(2).u16(4).u8(1).u8(3))}}}));
    // The record gives active cell 2,1 and one range over rows 2 to 4 and columns 1 to 3. The line
    // shows the range as its first cell and its size, so the last two numbers are 4-2+1 and 3-1+1.
    EXPECT_EQ(run.lines.back(), "SheetInfo flags=3 active=2,1 selection=2,1,3,3");
}

TEST_F(Xls, MalformedWorkbooks) {
    struct Case {
        const char* name;
        std::vector<std::string> records;
        std::vector<std::string> globals;
        int result;
    };
    // Most cases let a count, length or index claim more than is there: the MULRK names columns 2
    // to 9 but holds one value, style 400 is asked of 21, and a million strings are announced
    // where one follows. The 9000-byte record is well formed in itself but exceeds the BIFF8 limit
    // of 8224 bytes, and has its own result, 13904.
    const Case cases[] = {
        {"encrypted", {}, {Rec(0x2F, Body().u16(0))}, 13910},
        {"MULRK count and columns disagree",
         {Rec(0xBD, Body().u16(1).u16(2).u16(15).u32(6).u16(9))},
         {},
         13909},
        {"shared string index beyond the table", {Rec(0xFD, Cell(0, 0).u32(70000))}, {}, 13909},
        {"table count beyond its body", {}, {Rec(0xFC, Body().u32(5).u32(1000000).str8("a"))}, 13909},
        {"string length beyond its body", {Rec(0x204, Cell(0, 0).u16(500).u8(0).raw("ab"))}, {}, 13909},
        {"cell too short", {Rec(0x203, Body().u16(0).u16(0))}, {}, 13909},
        {"undefined cell style", {Rec(0x203, Cell(0, 0, 400).f64(1))}, {}, 13909},
        {"record longer than BIFF allows", {Rec(0x203, Body().zeros(9000))}, {}, 13904},
        {"selection count beyond its body",
         {Rec(0x1D, Body().u8(3).u16(2).u16(1).u16(0).u16(900).u16(2).u16(4).u8(1).u8(3))},
         {},
         13909},
        {"BIFF2 number in a BIFF8 sheet", {Rec(3, Body().u16(0).u16(0).zeros(3).f64(1))}, {}, 13909},
    };
    for (const Case& c : cases) {
        const auto run = Import(Book8({{"S", c.records}}, c.globals));
        EXPECT_EQ(run.result, c.result) << c.name;
        // The closing line must be missing, so a failed import can't be taken for a finished one.
        EXPECT_THAT(run.lines, Not(Contains("SheetInfo flags=0"))) << c.name;
        // An encrypted workbook must be refused before any sheet is announced, not partway through
        // its cells.
        if (c.result == 13910) {
            EXPECT_THAT(run.lines, ElementsAre("Begin module=113 version=16")) << c.name;
        }
    }
    EXPECT_EQ(Import(Book8({})).result, 13912);
    // A sheet whose offset leads back to the globals: one choice, then the end.
    const size_t asked = responder->Record().size();
    // The BOUNDSHEET comes in through `globals`, so Book8 doesn't fill in its offset and it stays
    // 0, the start of the stream. One dialog appears in spite of PromptForSheet=0, and the default
    // answer lets the import go on to a result of 1.
    const auto back =
        Import(Book8({}, {Rec(0x85, Body().u32(0).u16(0).u8(1).u8(0).raw("S"))}), "PromptForSheet=0");
    EXPECT_EQ(back.result, 1);
    EXPECT_EQ(responder->Record().size(), asked + 1);
}

TEST_F(Xls, OlderVersions) {
    struct Case {
        const char* name;
        std::string stream;
        // The version in the Begin line: 10, 12 and 13 for BIFF2, BIFF4 and BIFF5, where the BIFF8
        // workbooks above give 16.
        int version;
        std::vector<std::string> cells;
    };
    // BIFF2 has no globals; the stream is the sheet itself. Cells carry three attribute bytes
    // instead of a style index, and the second selects a format by its order in the file. The
    // integer 37000 has 1 there, the second format, m/d/yy, and so arrives as "4/19/01".
    const std::string biff2 =
        Rec(9, Body().u16(2).u16(16)) + Rec(0x1E, Body().u8(7).raw("General")) +
        Rec(0x1E, Body().u8(6).raw("m/d/yy")) + Rec(2, Body().u16(0).u16(0).u8(0).u8(1).u8(0).u16(37000)) +
        Rec(3, Body().u16(0).u16(1).u8(0).u8(0).u8(0).f64(1.25)) +
        Rec(4, Body().u16(1).u16(0).u8(0).u8(0).u8(0).u8(3).raw("abc")) + Rec(10, Body());
    // BIFF4 also starts with the sheet, but its cells name a style. The cell uses index 0, the one
    // style record written here.
    const std::string biff4 = Rec(0x409, Body().u16(0).u16(16).u16(0)) +
                              Rec(0x41E, Body().u16(0).u8(7).raw("General")) + Rec(0x443, Body().zeros(12)) +
                              Rec(0x203, Body().u16(2).u16(3).u16(0).f64(-4)) + Rec(10, Body());
    // BIFF5: globals in the code page of the file.
    std::string biff5 = Rec(0x809, Body().u16(0x500).u16(5).u16(0).u16(0)) + Rec(0x42, Body().u16(1252));
    // Sixteen styles make 15, which the label below uses, the last valid index. BIFF5 style
    // records have 16 bytes, against 20 in BIFF8.
    for (int i = 0; i < 16; ++i)
        biff5 += Rec(0xE0, Body().zeros(16));
    // The same later fill-in as in Book8, done by hand because BIFF5 names and strings have no
    // flag byte after their length.
    const size_t offsetAt = biff5.size() + 4;
    // The final "e" is written as \x65 because a hex escape takes in every hex digit that follows,
    // so a plain e would become part of \xdf.
    biff5 += Rec(0x85, Body().u32(0).u16(0).u8(5).raw("Gr\xfc\xdf\x65")) + Rec(10, Body());
    const auto sheetAt = static_cast<uint32_t>(biff5.size());
    for (int k = 0; k < 4; ++k)
        biff5[offsetAt + static_cast<size_t>(k)] = static_cast<char>(sheetAt >> (8 * k));
    biff5 += Rec(0x809, Body().u16(0x500).u16(16).u16(0).u16(0)) +
             Rec(0x204, Body().u16(0).u16(0).u16(15).u16(4).raw("\x80uro")) + Rec(10, Body());
    const Case cases[] = {
        {"BIFF2", biff2, 10, {"Text 0,0 \"4/19/01\"", "Number 0,1 1.25", "Text 1,0 \"abc\""}},
        {"BIFF4", biff4, 12, {"Number 2,3 -4"}},
        {"BIFF5", Compound({{"Book", biff5}}), 13, {"Text 0,0 \"€uro\""}},
    };
    for (const Case& c : cases) {
        const auto run = Import(c.stream);
        EXPECT_EQ(run.result, 1) << c.name;
        EXPECT_EQ(run.lines.front(), "Begin module=113 version=" + std::to_string(c.version)) << c.name;
        EXPECT_THAT(Cells(run), ElementsAreArray(c.cells)) << c.name;
    }
    // Code page 1252 turns FC and DF into "ü" and "ß", as it turns 80 into "€" in the cell, so
    // titles and cells both go through the file's code page.
    EXPECT_THAT(Import(Compound({{"Book", biff5}})).lines, Contains("TextItem flags=2 title=\"Grüße\""));
    // A single-sheet BIFF2 stream has no sheet name to announce.
    EXPECT_THAT(Import(biff2).lines, Not(Contains(testing::StartsWith("TextItem"))));
}

// A workbook far larger than the reader's window: two sheets, shared
// strings split over CONTINUE records, cells in every record form. Each
// input road (plain stream or compound document, file or memory) gives the
// same records at the same positions, the ones the workbook was built with.
std::string Printed(double v) {
    // The same form as in ExpectedCells; the expected cells compare as text, so the two must stay
    // alike.
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

TEST_F(Xls, LargeWorkbooksReadAlikeOnEveryRoad) {
    // The fixed seed and plain remainders give the same workbook on every run, so a failure can be
    // repeated.
    std::mt19937 random(38);
    // Shared strings: an SST record, then CONTINUE records, split between
    // strings.
    std::vector<std::string> strings;
    std::string sstRecords;
    // The string table opens with its total and its unique count, both 3000 here; the strings
    // follow directly.
    Body piece = Body().u32(3000).u32(3000);
    for (int i = 0; i < 3000; ++i) {
        strings.push_back("s" + std::to_string(i) + std::string(random() % 40, 'x'));
        // The 3 is what str8 adds to a string: two count bytes and a flag byte. Starting a new
        // piece above 8000 bytes keeps the records below the BIFF8 limit of 8224 and lets no
        // string straddle two of them.
        if (piece.bytes.size() + 3 + strings.back().size() > 8000) {
            sstRecords += Rec(sstRecords.empty() ? 0xFC : 0x3C, piece);
            piece = Body();
        }
        piece.str8(strings.back());
    }
    // The last piece is always a CONTINUE: 3000 strings of at least five bytes with their overhead
    // need more than one 8000-byte piece, so the SST record itself has been written by now.
    sstRecords += Rec(0x3C, piece);
    std::vector<std::string> records, cells;
    for (unsigned r = 0; r < 2000; ++r) {
        for (unsigned c = 0; c < 6; ++c) {
            // Quarters are exact in binary and need at most seven digits, up to 24999.75, so
            // printing loses nothing.
            const double v = static_cast<double>(random() % 100000) / 4;
            // Six columns over four forms put every form in each row, shifted by one from row to
            // row. Row 0 runs number, shared string, label, blank, number, shared string.
            switch ((r + c) % 4) {
            case 0:
                records.push_back(Rec(0x203, Cell(r, c).f64(v)));
                cells.push_back("Number " + std::to_string(r) + "," + std::to_string(c) + " " + Printed(v));
                break;
            case 1: {
                const uint32_t index = random() % 3000;
                records.push_back(Rec(0xFD, Cell(r, c).u32(index)));
                cells.push_back("Text " + std::to_string(r) + "," + std::to_string(c) + " \"" +
                                strings[index] + "\"");
                break;
            }
            case 2:
                records.push_back(Rec(0x204, Cell(r, c).str8("label" + std::to_string(r))));
                cells.push_back("Text " + std::to_string(r) + "," + std::to_string(c) + " \"label" +
                                std::to_string(r) + "\"");
                break;
            default:
                records.push_back(Rec(0x201, Cell(r, c)));
                cells.push_back("Empty " + std::to_string(r) + "," + std::to_string(c));
            }
        }
    }
    // "Large" comes second, so reading it depends on a sheet offset, and last, so its end can be
    // worked out from the end of the stream.
    const std::string book =
        Book8({{"Small", {Rec(0x203, Cell(0, 0).f64(1))}}, {"Large", records}}, {sstRecords});
    ASSERT_GT(book.size(), 4u * 65536);
    // Each cell record's position is the end of its record.
    std::vector<int32_t> ends;
    // Steps back over the EOF and all the cell records to where the first begins; the second loop
    // then moves forward and notes each end. Positions count within the workbook stream, so the
    // compound document must give the same ones as the plain file.
    size_t end = book.size() - 4; // the sheet's EOF
    for (const auto& r : records)
        end -= r.size();
    for (const auto& r : records)
        ends.push_back(static_cast<int32_t>(end += r.size()));

    testkit::TempDir dir;
    const std::string compound = Compound({{"Workbook", book}});
    const std::string plainPath = dir.Write("plain.xls", book).string();
    const std::string compoundPath = dir.Write("compound.xls", compound).string();
    const char* options = "Sheet=Large;PromptForSheet=0";
    const testkit::WsiRun runs[] = {
        host.ImportFile(plainPath, WSI_REQUEST_IMPORT, options), Import(book, options),
        host.ImportFile(compoundPath, WSI_REQUEST_IMPORT, options), Import(compound, options)};
    for (const auto& run : runs) {
        ASSERT_EQ(run.result, 1);
        EXPECT_THAT(Cells(run), ElementsAreArray(cells));
        std::vector<int32_t> positions;
        // Uses the test of Cells again, as the index is needed to pick the matching position.
        for (size_t i = 0; i < run.lines.size(); ++i)
            if (run.lines[i].rfind("Number", 0) == 0 || run.lines[i].rfind("Text ", 0) == 0 ||
                run.lines[i].rfind("Empty", 0) == 0)
                positions.push_back(run.positions[i]);
        EXPECT_THAT(positions, ElementsAreArray(ends));
    }
}

// Numbers under the date and time formats, built-in and written out,
// against the calendar of the standard library: random days from 1900 to
// 9999 with times of whole 675-second steps (exact in binary, so no
// rounding is in question), the cells' formats changing from cell to cell.
TEST_F(Xls, DateAndTimeTextsMatchTheCalendar) {
    using namespace std::chrono;
    enum Form { Mdy, DMonY, DMon, MonY, HM, HMS, MdyHM, MS, Elapsed, Loose, Text, General };
    // Pairs a number format with the text form expected of it. The order matters: entry n becomes
    // style 21 + n. Formats 164 and 165 aren't built in and are defined by the FORMAT records
    // below.
    const struct {
        int format;
        Form form;
    } kFormats[] = {{14, Mdy},  {15, DMonY},  {16, DMon},   {17, MonY}, {18, HM},      {19, HMS},
                    {20, HM},   {21, HMS},    {22, MdyHM},  {45, MS},   {46, Elapsed}, {47, MS},
                    {49, Text}, {0, General}, {164, Loose}, {165, HMS}};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<std::string> globals = {Rec(0x41E, Body().u16(164).str8("yyyy\\-mm\\-dd")),
                                        Rec(0x41E, Body().u16(165).str8("hh:mm:ss"))};
    // Continues after the 21 styles of Book8. Only the font and format fields are set; 16 zeros
    // fill the record to 20 bytes.
    for (const auto& f : kFormats)
        globals.push_back(Rec(0xE0, Body().u16(0).u16(static_cast<unsigned>(f.format)).zeros(16)));
    std::mt19937 random(1904);
    std::vector<std::string> records, expected;
    char text[96];
    for (unsigned i = 0; i < 4000; ++i) {
        const unsigned which = random() % (sizeof kFormats / sizeof kFormats[0]);
        // The first four rows take days 0, 30, 60 and 90, so the day without a date and the false
        // leap day are certain to occur. The largest random day, 2958465, is 31 December 9999.
        const int64_t day = i < 4 ? int64_t(i) * 30 : int64_t(random() % 2958466);
        const unsigned step = random() % 128;
        const double value = static_cast<double>(day) + step / 128.0;
        records.push_back(Rec(0x203, Cell(i, 0, 21 + which).f64(value)));
        // The day count takes 29 February 1900, a day the calendar lacks.
        unsigned y = 1900, m = 0, d = 0;
        // Day 1 is 1 January 1900 and day 59 is 28 February, so the count starts from 31 December
        // 1899. After the extra day 60 the base moves back by one: day 61 counted from 30 December
        // 1899 is 1 March 1900. Day 0 matches no branch and leaves the month at 0.
        if (day >= 1 && day <= 59) {
            const year_month_day ymd{sys_days{1899y / December / 31} + days{day}};
            m = unsigned(ymd.month()), d = unsigned(ymd.day());
        } else if (day == 60) {
            m = 2, d = 29;
        } else if (day > 60) {
            const year_month_day ymd{sys_days{1899y / December / 30} + days{day}};
            y = static_cast<unsigned>(int(ymd.year())), m = unsigned(ymd.month()), d = unsigned(ymd.day());
        }
        // The largest step, 127, is 85725 seconds or 23:48:45, so a time never rounds over into
        // the next day.
        const unsigned seconds = step * 675, hh = seconds / 3600, mm = seconds / 60 % 60, ss = seconds % 60;
        // Day 0 has no month, and its index would fall before the table.
        const char* month = m ? kMonths[m - 1] : "";
        const Form form = kFormats[which].form;
        const bool needsMonth =
            form == Mdy || form == DMonY || form == DMon || form == MonY || form == MdyHM || form == Loose;
        std::string cell = "Text " + std::to_string(i) + ",0 \"";
        switch (form) {
        case Mdy:
            std::snprintf(text, sizeof text, "%u/%u/%02u", m, d, y % 100);
            break;
        case DMonY:
            std::snprintf(text, sizeof text, "%u-%s-%02u", d, month, y % 100);
            break;
        case DMon:
            std::snprintf(text, sizeof text, "%u-%s", d, month);
            break;
        case MonY:
            std::snprintf(text, sizeof text, "%s-%02u", month, y % 100);
            break;
        case HM:
            // Seconds are cut off, not rounded: step 1 is 0:11:15 and shows as "0:11".
            std::snprintf(text, sizeof text, "%u:%02u", hh, mm);
            break;
        case HMS:
            std::snprintf(text, sizeof text, "%u:%02u:%02u", hh, mm, ss);
            break;
        case MdyHM:
            std::snprintf(text, sizeof text, "%u/%u/%02u %u:%02u", m, d, y % 100, hh, mm);
            break;
        case MS:
            // The hours are dropped, so 12:11:15 shows as "11:15".
            std::snprintf(text, sizeof text, "%02u:%02u", mm, ss);
            break;
        case Elapsed:
            // Hours count within the day, without adding 24 for each whole day: step 64 is
            // "12:00:00" whatever the day. Below one hour they are left out, and step 1 gives
            // "11:15".
            if (hh == 0)
                std::snprintf(text, sizeof text, "%02u:%02u", mm, ss);
            else
                std::snprintf(text, sizeof text, "%u:%02u:%02u", hh, mm, ss);
            break;
        case Loose: // the format spells "yyyy": four digits
            std::snprintf(text, sizeof text, "%02u/%02u/%u", m, d, y);
            break;
        case Text:
            // Under the text format the number itself becomes the text, with twelve significant
            // digits: 2958465.0078125 is expected as 2958465.00781.
            std::snprintf(text, sizeof text, "%.12G", value);
            break;
        case General:
            break;
        }
        // A form that shows a date can't present day 0, so such cells are expected as plain
        // numbers, like those under General. Pure time forms still turn day 0 into text.
        if (form == General || (needsMonth && m == 0))
            expected.push_back("Number " + std::to_string(i) + ",0 " + Printed(value));
        else
            expected.push_back(cell + text + "\"");
    }
    const auto run = Import(Book8({{"S", records}}, globals));
    ASSERT_EQ(run.result, 1);
    EXPECT_THAT(Cells(run), ElementsAreArray(expected));
}

} // namespace
