// The SYLK filter through its function table, as the worksheet loads it.
#include <testkit/ToolbaseHost.h>
#include <testkit/WsiHost.h>
#include <testkit/WswHost.h>

#include <platform/base/Kernel.h>
#include <platform/ui/Messages.h>
#include <platform/ui/Window.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sheetfilters/WsiFramework.h>

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// The count is in pieces, not bytes: Repeat("ü", 300) gives 600 bytes in UTF-8. A count of zero or
// less gives an empty string.
std::string Repeat(const std::string& piece, int n) {
    std::string out;
    for (int k = 0; k < n; ++k)
        out += piece;
    return out;
}

// Each test gets a fresh fixture, so reports and host settings such as abortAt don't leak between
// tests. Within one test they do persist: a second Import adds its reports to those of the first
// unless they are cleared.
class Sylk : public testing::Test {
protected:
    // Runs after both members are built, so this answer covers reports raised by a test's own
    // calls, not those raised while host is being constructed.
    Sylk() { caller.Errors().DefaultAnswer(1); }

    testkit::WsiRun Import(const std::string& text, const char* options = nullptr) {
        return host.ImportMemory(text, WSI_REQUEST_IMPORT, options);
    }
    // The (message id, flags) of the reports after the version notes.
    std::vector<std::pair<int, int>> Reports() {
        // Two kinds of call are dropped: those with the HVERR_DETAILS bit set, and those whose
        // flags equal 4 exactly. The second is an equality test, so a report that has bit 4
        // together with other bits is kept.
        std::vector<std::pair<int, int>> out;
        for (const auto& call : caller.Errors().Calls())
            if (!(call.flags & HVERR_DETAILS) && call.flags != 4)
                out.emplace_back(call.messageId, call.flags);
        return out;
    }
    // Looks at the last call of either kind, including the ones Reports() leaves out. Gives an
    // empty string when nothing was reported or the last call carried no message, so a matcher
    // fails instead of the test crashing.
    std::string LastMessage() {
        const auto& calls = caller.Errors().Calls();
        return calls.empty() || !calls.back().message ? "" : *calls.back().message;
    }

    // Must stay above host: members are built in order of declaration and destroyed in reverse, so
    // the caller is there before the filter is loaded and outlives it.
    testkit::CallerInstanceFixture caller;
    testkit::WsiFilterHost host{"slksheetimport.so"};
};

TEST_F(Sylk, HandshakeAnswersVersionEightToHostsSevenAndEight) {
    ASSERT_TRUE(host.Ready()) << host.Error();
    EXPECT_EQ(host.Info().pluginVersion, 8);
    EXPECT_EQ(host.Info().moduleId, 118);
    EXPECT_EQ(host.Info().moduleClass, 7);
    EXPECT_EQ(host.Info().tableSize, 16 * sizeof(void*));
    for (int16_t version : {6, 7, 8, 9}) {
        // Zeroed for each version, so the check on pluginVersion below can't pass on a value left
        // by the round before. The filter fills it in for versions 6 and 9 too, although it
        // refuses them.
        HvPluginInfo info{};
        info.hostVersion = version;
        info.requestFlags = 3;
        EXPECT_EQ(host.Table().QueryInfo(&info, nullptr) != 0, version == 7 || version == 8) << version;
        EXPECT_EQ(info.pluginVersion, 8);
        if (version == 8) {
            EXPECT_STREQ(info.name, "Microsoft SYLK Worksheet");
        }
    }
}

TEST_F(Sylk, DialectFollowsTheIdRecord) {
    // The dialect comes out as the version of the Begin record. PWKS gives 6 and PHVIWKS1 gives 7;
    // another program name, or none, gives 5.
    struct Case {
        const char* id;
        int dialect;
    } cases[] = {{"ID;PWKS", 6}, {"ID;PHVIWKS1", 7}, {"ID;PSCALC3", 5}, {"ID", 5}};
    for (const Case& c : cases) {
        const auto run = Import(std::string(c.id) + "\r\nE\r\n");
        EXPECT_EQ(run.result, 1) << c.id;
        EXPECT_THAT(run.lines,
                    ElementsAre("Begin module=118 version=" + std::to_string(c.dialect), "SheetInfo flags=0"))
            << c.id;
    }
}

// SYLK counts rows and columns from one and the records count from zero, so Y2;X3 arrives as 1,2.
// A field left out keeps its last value: after C;Y2;X3, a bare C;X5 lands on 1,4.
TEST_F(Sylk, CellsAndValues) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> records;
    };
    // In the Latin-1 case the final e is written \x65 because a hex escape takes in every hex
    // digit that follows, and \xdfe would be read as one escape. A B record ahead of the cells
    // empties its whole range, six records for 0 0 2 1; after a cell it adds just the far corner,
    // Empty 2,1, and nothing if the corner lies inside the cells.
    const Case cases[] = {
        {"number at Y X", "C;Y2;X3;K42\n", {"Number 1,2 42"}},
        {"position kept", "C;Y2;X3;K1\nC;X5;K2\n", {"Number 1,2 1", "Number 1,4 2"}},
        {"doubled semicolon", "C;Y1;X1;K\"A;;B\"\n", {"Text 0,0 \"A;B\""}},
        {"fields after K ignored", "C;Y1;X1;K\"x\";EA1+1\n", {"Text 0,0 \"x\""}},
        {"no value", "C;Y4;X2\n", {"Empty 3,1"}},
        {"exponent", "C;Y1;X1;K-1.5E+3\n", {"Number 0,0 -1500"}},
        {"latin-1 bytes", "C;Y1;X1;K\"Gr\xfc\xdf\x65\"\n", {"Text 0,0 \"Grüße\""}},
        {"utf-8 bytes", "C;Y1;X1;K\"北京\"\n", {"Text 0,0 \"北京\""}},
        {"range emptied",
         "B;Y3;X2;D0 0 2 1\n",
         {"Empty 0,0", "Empty 0,1", "Empty 1,0", "Empty 1,1", "Empty 2,0", "Empty 2,1"}},
        {"E ends", "C;Y1;X1;K1\nE\nC;Y1;X1;K2\n", {"Number 0,0 1"}},
        {"logical values are numbers", "C;Y1;X1;KTRUE\nC;X2;KFALSE\n", {"Number 0,0 1", "Number 0,1 0"}},
        {"escaped line break", "C;Y1;X1;K\"multi\x1b :line\"\n", {"Text 0,0 \"multi\\nline\""}},
        // 300 two-byte characters: a line far longer than one read.
        {"long line read whole",
         "C;Y1;X1;K\"" + Repeat("ü", 300) + "\"\n",
         {"Text 0,0 \"" + Repeat("ü", 300) + "\""}},
        // A late range only widens what is in use: the cells stay.
        {"range after the cells", "C;Y1;X1;K1\nB;Y3;X2;D0 0 2 1\n", {"Number 0,0 1", "Empty 2,1"}},
        {"range inside the cells", "C;Y3;X3;K1\nB;Y2;X2;D0 0 1 1\n", {"Number 2,2 1"}},
    };
    for (const Case& c : cases) {
        const auto run = Import("ID;PWXL\n" + c.body);
        EXPECT_EQ(run.result, 1) << c.name;
        // PWXL is read as dialect 5. The frame is the same for each case, so the table lists only
        // what comes between Begin and SheetInfo, and the full comparison also catches extra
        // records.
        std::vector<std::string> expected = {"Begin module=118 version=5"};
        expected.insert(expected.end(), c.records.begin(), c.records.end());
        expected.push_back("SheetInfo flags=0");
        EXPECT_THAT(run.lines, ElementsAreArray(expected)) << c.name;
    }
}

// A cell that names no picture takes the first P record, and F;P counts from zero, so P1 picks the
// second. Serial 37000 is 4/19/01 in the 1900 system, which also counts a 29 February 1900 as day
// 60; with O;V4 serial 0 is 1/1/04. For 1.75 under h:mm the fraction gives 18 hours, and the
// minutes are not padded: 18:0.
TEST_F(Sylk, NumbersUnderDatePicturesBecomeText) {
    struct Case {
        const char* name;
        std::string body;
        const char* cell;
    };
    const Case cases[] = {
        {"1904 system, default picture", "O;V4\nP;Pm/d/yy\nC;Y1;X1;K0\n", "Text 0,0 \"1/1/04\""},
        {"1900 system", "P;Pm/d/yy\nC;Y1;X1;K37000\n", "Text 0,0 \"4/19/01\""},
        {"leap day of 1900", "P;Pm/d/yy\nC;Y1;X1;K60\n", "Text 0,0 \"2/29/00\""},
        {"month name", "P;Pd\\-mmm\\-yy\nC;Y1;X1;K35494\n", "Text 0,0 \"5-Mar-97\""},
        {"picture chosen by F;P", "P;PGeneral\nP;Ph:mm\nF;P1;Y1;X1\nC;Y1;X1;K1.75\n", "Text 0,0 \"18:0\""},
        {"a time alone has no month: a number", "P;Ph:mm\nC;Y1;X1;K0.75\n", "Number 0,0 0.75"},
        {"no pictures: a number", "C;Y1;X1;K37000\n", "Number 0,0 37000"},
        {"negative serial stays a number", "P;Pm/d/yy\nC;Y1;X1;K-5\n", "Number 0,0 -5"},
        {"huge serial stays a number", "P;Pm/d/yy\nC;Y1;X1;K1E300\n", "Number 0,0 1e+300"},
    };
    for (const Case& c : cases) {
        const auto run = Import("ID;PWXL\n" + c.body);
        EXPECT_EQ(run.result, 1) << c.name;
        // Looks for the one cell line only, since these bodies may also yield records that have
        // nothing to do with the date.
        EXPECT_THAT(run.lines, testing::Contains(c.cell)) << c.name;
    }
}

TEST_F(Sylk, FormatRecords) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> formats;
    };
    // Row -1 marks a width that holds for the whole column, and F;W1 3 gives one record for each
    // of columns 0 to 2. Picture and font numbers count from zero: P0 and SM0 take the first entry
    // of their lists.
    const Case cases[] = {
        {"F;W widths",
         "F;W1 3 12\n",
         {"Format -1,0 flags=0x000a width=12", "Format -1,1 flags=0x000a width=12",
          "Format -1,2 flags=0x000a width=12"}},
        {"sheet default", "F;DG0G8\n", {"Format 0,0 flags=0x00ec width=8 kind=3 decimals=0 align=1"}},
        {"cell format", "F;Y2;X3;F$2R\n", {"Format 1,2 flags=0x00e0 kind=5 decimals=2 align=4"}},
        {"commas", "F;Y1;X1;K\n", {"Format 0,0 flags=0x8000"}},
        {"bold italic", "F;Y1;X1;SDI\n", {"Format 0,0 flags=0x0800 font=200,\"Arial\",0x0017,0"}},
        {"font from the list",
         "P;ECourier;M240;SB\nF;Y1;X1;SM0\n",
         {"Format 0,0 flags=0x0800 font=240,\"Courier\",0x0007,0"}},
        {"picture text", "P;P0.00\nF;P0;Y1;X1\n", {"Format 0,0 flags=0x0100 format=\"0.00\""}},
        {"row height", "F;M300;R2\n", {"Format 1,0 flags=0x0011 height=300"}},
    };
    for (const Case& c : cases) {
        const auto run = Import("ID;PWXL\n" + c.body);
        EXPECT_EQ(run.result, 1) << c.name;
        std::vector<std::string> formats;
        for (const auto& line : run.lines)
            if (line.rfind("Format", 0) == 0)
                formats.push_back(line);
        EXPECT_THAT(formats, ElementsAreArray(c.formats)) << c.name;
    }
}

TEST_F(Sylk, MalformedRecords) {
    struct Case {
        const char* name;
        std::string text;
        int result;
        std::vector<std::pair<int, int>> reports;
        std::vector<std::string> lines;
    };
    // A run that fails ends without SheetInfo, and without even Begin when the ID record is
    // absent. The report flags don't tell whether it went on: 3 comes with result 1 for the
    // unclosed quote and with 13909 for a picture beyond the list. The unclosed quote still leaves
    // Empty 0,0, while the overlong line leaves no record at all.
    const Case cases[] = {
        {"no ID record", "C;Y1;X1;K1\n", 13909, {{13909, 0x8001}}, {}},
        {"unclosed quote warns and goes on",
         "ID\nC;Y1;X1;K\"abc\nC;Y1;X2;K5\n",
         1,
         {{13909, 3}},
         {"Begin module=118 version=5", "Empty 0,0", "Number 0,1 5", "SheetInfo flags=0"}},
        {"missing number", "ID\nC;Y1;Xa;K1\n", 13909, {{13909, 0x8001}}, {"Begin module=118 version=5"}},
        {"picture beyond the list", "ID\nF;P3;Y1;X1\n", 13909, {{13909, 3}}, {"Begin module=118 version=5"}},
        {"font beyond the list", "ID\nF;Y1;X1;SM2\n", 13909, {{13909, 3}}, {"Begin module=118 version=5"}},
        {"face too long",
         "ID\nP;F" + std::string(90, 'x') + "\n",
         13909,
         {{13909, 0x8001}},
         {"Begin module=118 version=5"}},
        // A line past the reader's limit is reported and left out.
        {"line past the limit",
         "ID\nC;Y1;X1;K\"" + std::string(kWsiLineLimit, 'x') + "\"\nC;Y1;X2;K5\n",
         1,
         {{13909, 3}},
         {"Begin module=118 version=5", "Number 0,1 5", "SheetInfo flags=0"}},
    };
    for (const Case& c : cases) {
        // Reports() reads all calls gathered so far, so without this each case would also see the
        // reports of those before it.
        caller.Errors().Clear();
        const auto run = Import(c.text);
        EXPECT_EQ(run.result, c.result) << c.name;
        EXPECT_EQ(Reports(), c.reports) << c.name;
        EXPECT_THAT(run.lines, ElementsAreArray(c.lines)) << c.name;
    }
}

TEST_F(Sylk, FormatErrorsNameTheLine) {
    // The first line is not an ID record, so the run fails there, and lines are counted from one.
    // The message opens with the general text and closes with the line number.
    Import("C;Y1;X1;K1\n");
    EXPECT_THAT(LastMessage(), testing::EndsWith(" Line 1"));
    EXPECT_THAT(LastMessage(), testing::StartsWith("工作表文件格式或类型不正确\r\n"));
}

TEST_F(Sylk, HugeRangesStopAtTheRunLimit) {
    // The range yields over sixteen million records, so only a few lines are kept and the check
    // below goes by recordCount instead.
    host.keepLines = 3;
    // The corners ask for 10^18 cells. The range is cut short with a single report, and the run
    // still goes on to the C record after it.
    const auto run = Import("ID\nB;D0 0 999999999 999999999\nC;Y1;X1;K7\n");
    EXPECT_EQ(run.result, 1);
    // Begin, 2^24 Empty records, the cell, SheetInfo.
    EXPECT_EQ(run.recordCount, (int64_t(1) << 24) + 3);
    EXPECT_EQ(Reports(), (std::vector<std::pair<int, int>>{{13909, 3}}));
}

TEST_F(Sylk, WidthsOutsideTheColumnsAreClipped) {
    // Columns 16383 to 99999999 become 16382 onwards when counted from zero, and the last one
    // delivered is 16383. The excess is dropped without failing the run.
    const auto run = Import("ID\nF;W16383 99999999 5\n");
    EXPECT_THAT(run.lines, ElementsAre("Begin module=118 version=5", "Format -1,16382 flags=0x000a width=5",
                                       "Format -1,16383 flags=0x000a width=5", "SheetInfo flags=0"));
}

TEST_F(Sylk, TestFlagAndInputKinds) {
    testkit::TempDir dir;
    const std::string text = "ID;PWXL\r\nC;Y1;X1;K\"a\"\r\nE\r\n";
    const auto path = dir.Write("a.slk", text);
    const auto fromFile = host.ImportFile(path.string(), WSI_REQUEST_TEST | WSI_REQUEST_IMPORT);
    const auto fromMemory = host.ImportMemory(text, WSI_REQUEST_TEST | WSI_REQUEST_IMPORT);
    EXPECT_EQ(fromFile.result, 1);
    EXPECT_EQ(fromFile.lines, fromMemory.lines);
    // With the test flag alone, text that isn't SYLK answers 5 and delivers nothing. An import of
    // text with no ID record gives 13909 instead.
    EXPECT_EQ(host.ImportMemory("PK\3\4 not sylk\n", WSI_REQUEST_TEST).result, 5);
    EXPECT_EQ(host.ImportMemory("PK\3\4 not sylk\n", WSI_REQUEST_TEST).lines.size(), 0u);
    EXPECT_EQ(host.ImportMemory(text, 0).result, 1);
    EXPECT_EQ(host.ImportFile((dir / "missing.slk").string()).result, 7);
    EXPECT_EQ(host.ImportFile("/" + std::string(300, 'x')).result, 13907);
}

TEST_F(Sylk, HostAbortAndBadHandles) {
    host.abortAt = 1;
    EXPECT_EQ(Import("ID\nC;Y1;X1;K1\nC;Y1;X1;K2\n").result, 4);
    // Turns the abort off again for the calls below. An abort by the host gives result 4, unlike
    // the status dialog's cancel, which gives 3.
    host.abortAt = -1;
    uint16_t notAnInstance[64] = {1234};
    EXPECT_EQ(host.Table().Destroy(notAnInstance), 0);
    const WsiImportRequest request{};
    EXPECT_EQ(host.Table().ImportFile(notAnInstance, &request), 6);
    EXPECT_EQ(host.Table().ImportFile(nullptr, &request), 6);
    // One box for each bad handle: Destroy, ImportFile with the foreign buffer, and ImportFile
    // with null. The aborted run adds none. ASSERT, because the next line indexes the list.
    ASSERT_EQ(caller.Boxes().Boxes().size(), 3u);
    EXPECT_EQ(caller.Boxes().Boxes()[0].text, "非法工作表输入滤波器实例句柄");
    EXPECT_EQ(host.Table().ImportFile(host.Instance(), nullptr), 13911);
}

} // namespace

namespace {

TEST_F(Sylk, WhatTheExportStandInWritesReadsBack) {
    testkit::WswFilterHost exporter("slksheetexport.so");
    ASSERT_TRUE(exporter.Ready()) << exporter.Error();
    testkit::WswSheet sheet;
    sheet.rows = 2;
    sheet.columns = 3;
    testkit::WswSheetCell number, text;
    number.kind = testkit::WswSheetCell::Number;
    number.value = -2.5e-7;
    text.kind = testkit::WswSheetCell::Text;
    text.row = 1;
    text.column = 2;
    // Holds a semicolon, quotes and non-ASCII text, which must all survive the trip through a
    // format that separates its fields with semicolons.
    text.text = "A;B \"q\" 北京";
    // Line breaks stay in the text; a number keeps every digit it needs.
    testkit::WswSheetCell lines = text, pi = number;
    lines.column = 0;
    lines.text = "multi\nline\r\nend";
    pi.column = 1;
    pi.value = 3.141592653589793;
    sheet.cells = {number, pi, lines, text};
    sheet.columnWidths[1] = 14;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(exporter.Export(sheet, "", 5, nullptr, &bytes), "");
    const std::string written(bytes.begin(), bytes.end());
    // Every digit the double needs (the run's lines show fifteen), and the
    // line breaks as the escape other readers take for one.
    EXPECT_THAT(written, testing::HasSubstr(";K3.141592653589793\r\n"));
    EXPECT_THAT(written, testing::HasSubstr(";K\"multi\x1b :line\x1b :end\"\r\n"));
    const auto run = Import(written);
    EXPECT_EQ(run.result, 1);
    // Not an exact round trip: \n and \r\n are written as the same escape, so both come back as
    // \n. Version 7 shows that the exporter's ID record selects that dialect.
    EXPECT_THAT(run.lines, ElementsAre("Begin module=118 version=7", "Format -1,1 flags=0x000a width=14",
                                       "Number 0,0 -2.5e-07", "Number 0,1 3.14159265358979",
                                       "Text 1,0 \"multi\\nline\\nend\"", "Text 1,2 \"A;B \\\"q\\\" 北京\"",
                                       "SheetInfo flags=0"));
}

} // namespace

namespace {

// At namespace scope because NoteDialog is a plain function and can't capture a test's locals. The
// test resets the dialog handle before its run.
plat::HWND g_statusDialog = nullptr;
void* g_statusContext = nullptr;

int32_t NoteDialog(plat::HWND dialog, void* runContext) {
    g_statusDialog = dialog;
    g_statusContext = runContext;
    return 1;
}

TEST_F(Sylk, StatusDialogShowsAfterASecondAndItsCancelEndsTheRun) {
    // From here the clock moves only when the test advances it, so the outcome doesn't depend on
    // the machine's speed. The real clock is restored straight after the import, ahead of the
    // checks.
    plat::UseManualTickCount(0);
    g_statusDialog = nullptr;
    host.Table().DialogCreated = NoteDialog;
    std::string text = "ID\n";
    for (int i = 1; i <= 20; ++i)
        text += "C;Y" + std::to_string(i) + ";X1;K" + std::to_string(i) + "\n";
    testkit::TempDir dir;
    const auto path = dir.Write("status.slk", text);
    // Starts out true so that the test fails if the run never reaches the fifth record.
    bool shownBeforeTheSecond = true;
    int records = 0;
    host.onRecord = [&](const WsiRecord& r) {
        if (r.type == WSI_RECORD_BEGIN) {
            EXPECT_EQ(r.begin.context, g_statusContext);
            // Inside the lambda a failed ASSERT leaves only this callback; the import itself goes
            // on.
            ASSERT_TRUE(g_statusDialog);
            char name[64] = {};
            plat::GetDlgItemText(g_statusDialog, 102, name, sizeof name);
            EXPECT_STREQ(name, "status.slk");
            plat::GetDlgItemText(g_statusDialog, 101, name, sizeof name);
            EXPECT_STREQ(name, "Microsoft SYLK Worksheet");
        }
        // Begin is the first record, so the fifth is the cell in row 4. Visibility is read before
        // the clock jumps past one second. The cancel is posted, not sent, so it waits in the
        // queue until the run next handles messages.
        if (++records == 5) {
            shownBeforeTheSecond = plat::IsWindowVisible(g_statusDialog);
            plat::AdvanceTickCount(1500);
            plat::PostMessage(g_statusDialog, plat::WM_COMMAND, 2, 0);
        }
    };
    const auto run = host.ImportFile(path.string(), WSI_REQUEST_IMPORT | WSI_REQUEST_STATUS_DIALOG);
    plat::UseRealTickCount();
    EXPECT_EQ(run.result, 3);
    EXPECT_FALSE(shownBeforeTheSecond);
    // A full run would deliver 22 records: Begin, twenty cells and SheetInfo.
    EXPECT_EQ(run.recordCount, 6); // the cancel counts at the next delivery
    EXPECT_FALSE(plat::IsWindow(g_statusDialog));
}

} // namespace
