// The grid side of the function table, reached through the table a host
// receives: every check in its order with its message and error code, the
// busy rule, values, texts, styles, sizes, used ranges, undo records, edits
// with their progress, path, format code and title, and the notifications
// and modified flag that follow changes.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sheetgrid/StoredCells.h>
#include <testkit/ToolbaseHost.h>

#include <platform/base/Kernel.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Ui.h>

#include "context.h"
#include "numformat.h"
#include "style.h"
#include "utils.h"
#include "view.h"
#include "wkserror.h"

namespace {

using namespace plat;

// Records what the component told its host and supplies the host's replies. SlotNotify fills the
// vectors in order of arrival; a test reads them back and may set `answer` to steer the component,
// for example to cancel an edit.
struct SlotHost {
    // Every notification code received, recorded before the reply is worked out. Count tallies
    // them, so a test that wants an exact count clears this first.
    std::vector<int> codes;
    std::vector<std::string> paths; // old and new path of each 123
    std::vector<int> progressTypes;
    // Answers 125 and 126; 0 by default.
    std::function<int(int code, void* data)> answer;
};

// A function-local static, because SlotNotify ignores the context pointer it is given and so has
// no other way to reach per-test state. It outlives each test, so users assign a fresh value
// before they start a context.
SlotHost& SlotLog() {
    static SlotHost h;
    return h;
}

// The meaning of `data` depends on the code: for 123 it is an array of two C strings, old path
// then new path, copied here into owned strings; for 126 it is a progress record. For other codes
// the pointer is left to the `answer` function, which casts it itself.
int SlotNotify(void*, int code, void* data) {
    SlotHost& h = SlotLog();
    h.codes.push_back(code);
    if (code == 123) {
        auto* change = static_cast<const char* const*>(data);
        h.paths.push_back(std::string(change[0]) + " -> " + change[1]);
    }
    if (code == 126)
        h.progressTypes.push_back(static_cast<const _HVPROGRESS*>(data)->wType);
    // Calling an empty std::function throws, so an unset `answer` has to be tested for. Tests
    // assign nullptr to return to the default reply of 0.
    return h.answer ? h.answer(code, data) : 0;
}

// The highest valid row and column index; indexes start at 0. A write at (kSlotLast, kSlotLast)
// succeeds, while kSlotLast + 1 still fits an int and is refused with 10107 for a row or 10108 for
// a column.
constexpr int kSlotLast = 999'999'999;

// Gives each test its own context, function table and one worksheet window. Start and Stop are
// separate from SetUp and TearDown so that a test can restart the component with a smaller undo
// buffer or a manual clock: Stop, set the clock, then Start with the new size.
class SlotTest : public testing::Test {
public:
    // The test font goes in and the log is emptied before Start, since starting the component and
    // creating the window may already depend on the one and write to the other.
    void SetUp() override {
        UseTestFontForAllFaces(true);
        SlotLog() = {};
        Start(1 << 20);
    }
    // Puts the real clock back even for tests that never replaced it. A failed ASSERT leaves the
    // test body early, so tests with a manual clock rely on this rather than on their own last
    // lines.
    void TearDown() override {
        Stop();
        UseTestFontForAllFaces(false);
        UseRealTickCount();
    }
    // Starts the component, which fills `table`, and opens the frame. An ASSERT here returns from
    // Start only: inside SetUp googletest then skips the test body, but a test that calls Start
    // itself would carry on.
    void Start(uint32_t undoBytes) {
        auto message = reinterpret_cast<int (*)(void*)>(caller.Errors().Function());
        WksInitRecord init{7, 42, "hvtest", nullptr, message, SlotNotify, undoBytes};
        handle = wksInitialize(&init, &table);
        ASSERT_NE(handle, nullptr);
        frame = MakeFrame();
        ASSERT_NE(frame, nullptr);
        // Reports and notifications from starting up are dropped, so the exact lists and counts in
        // the tests hold only what the test caused.
        caller.Errors().Clear();
        SlotLog().codes.clear();
    }
    // Windows go before the context that serves them. It can run more than once, as when a test
    // restarts and TearDown follows: the window members become null, IsWindow skips a window
    // already destroyed, and WksValidContext decides whether `handle`, which is not reset, still
    // has to be ended.
    void Stop() {
        for (HWND w : {frame, other})
            if (w != nullptr && IsWindow(w))
                DestroyWindow(w);
        frame = other = nullptr;
        if (WksValidContext(handle))
            table.EndContext(handle);
    }
    static HWND MakeFrame() {
        return CreateWindowEx(0, kWksFrameClass, "sheet", WS_OVERLAPPED | WS_VISIBLE | 0x003F, 0, 0, 600, 400,
                              nullptr, nullptr, nullptr, nullptr);
    }
    // Looked up on each call, so it follows `frame` after a restart. Grid dereferences the result
    // without a test and may be used only while the frame exists.
    WksView* View() const { return WksView::FromFrame(frame); }
    WksGrid& Grid() const { return *View()->grid; }

    // Type 1 makes WriteCell read a double through the pointer; type 2 makes it read a C string.
    int PutNumber(int row, int column, double v) { return table.WriteCell(frame, row, column, &v, 1); }
    int PutText(int row, int column, const char* t) { return table.WriteCell(frame, row, column, t, 2); }
    // The buffer starts as an empty string, so a call that writes nothing yields "". It holds 255
    // bytes and the terminator, which is why the test with a 700-byte text calls CellText
    // directly.
    std::string Text(int row, int column) {
        char out[256] = "";
        table.CellText(frame, row, column, out, int(sizeof out));
        return out;
    }
    int TakeError(void* w) { return table.TakeError(w); }
    // Packs the return value and the four bounds into one comparable vector: result, first row,
    // first column, last row, last column. A single cell at row 3, column 2 gives {1, 3, 2, 3, 2}.
    // The bounds are preset to 7 so that the empty result {0, 0, 0, -1, -1} can only come from the
    // call writing them.
    std::vector<int> Used() {
        int r1 = 7, c1 = 7, r2 = 7, c2 = 7;
        int ok = table.UsedRange(frame, &r1, &c1, &r2, &c2);
        return {ok, r1, c1, r2, c2};
    }
    // Builds a style record with a null font and both colours at 0xFFFFFFFF. Arguments are
    // narrowed to the 8-bit and 16-bit fields, so an out-of-range value meant to be refused must
    // still fit its field.
    WksApiStyle StyleOf(int kind, int decimals, int options = 0, int alignment = 0) {
        WksApiStyle s{};
        s.formatKind = uint8_t(kind);
        s.decimals = uint8_t(decimals);
        s.options = uint16_t(options);
        s.alignment = uint16_t(alignment);
        s.textColour = s.fillColour = 0xFFFFFFFFu;
        return s;
    }
    // Message ids of the first-phase reports so far.
    std::vector<int> Reported() {
        std::vector<int> ids;
        // When the error handler answers 1, the same report calls it again with 0x4000 added to
        // the flags, this time with the text. Skipping those calls counts each report once.
        for (const auto& c : caller.Errors().Calls())
            if ((c.flags & 0x4000) == 0)
                ids.push_back(c.messageId);
        return ids;
    }
    // Adds the comparison itself, 1 for a match and 0 otherwise. Most uses count code 134, which
    // arrives once for each successful change to the sheet.
    int Count(int code) const {
        int n = 0;
        for (int c : SlotLog().codes)
            n += c == code;
        return n;
    }

    // A member rather than a local, so it exists before SetUp runs: Start takes the error function
    // from it, and that function has to stay valid until the context has ended.
    testkit::CallerInstanceFixture caller;
    WksFunctionTable table{};
    void* handle = nullptr;
    HWND frame = nullptr, other = nullptr;
};

// ---------------------------------------------------------------------------
// Checks

struct BadCall {
    const char* name;
    std::function<int(SlotTest&)> call;
    // Usually 0. CellType and CellStyleSource fail with -1 instead, because their 0 is a real
    // answer: an empty cell, and the sheet's own style.
    int result;
    int message;
    int error; // left on the frame's grid; 0 when no grid is known
};

// Calls on the fixture's frame; `N` is a window that is no worksheet.
#define ON(expr) [&](SlotTest& t) { return (expr); }

// Many rows of the table break two rules at once, and the expected message shows which check runs
// first. Rows 5 to 4 with mode 9 must give 10110 for the order, not 10115 for the mode; a bad row
// with a null style record must give 10107, not 10113.
TEST_F(SlotTest, EveryFailedCheckReportsItsMessageSetsErrorThreeAndChangesNothing) {
    // One known cell is the reference for the comparisons at the end. The write marks the sheet
    // modified, so the flag is cleared again; otherwise it could not show whether a failed call
    // had set it.
    ASSERT_EQ(PutNumber(3, 2, 1.5), 1);
    ASSERT_EQ(table.SetModified(frame, 0), 1);
    double number = 0;
    // Four bytes, too few for the 8-byte double that ReadCell delivers for a number cell.
    char small[4];
    int r = 0;
    HWND N =
        CreateWindowEx(0, "STATIC", "plain", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    double* numberPtr = &number;
    char* smallPtr = small;
    int* rPtr = &r;
    // Each record breaks the style check through one field and is otherwise acceptable: options 4,
    // format kind 4, and alignment 4, one above the 3 that a later test stores successfully.
    WksApiStyle wideOptions = StyleOf(1, 2, 4), date = StyleOf(4, 0), aligned = StyleOf(1, 2, 0, 4);
    WksApiStyle* styles[3] = {&wideOptions, &date, &aligned};

    // The numbers in a row are the return value, the message id and the error left on the frame's
    // grid. A window without a grid gives 10106 when reading and 10112 when changing. Rows give
    // 10107, columns 10108, null pointers and unusable buffer sizes 10109, reversed bounds 10110,
    // and negative widths or heights 10119.
    const BadCall cases[] = {
        {"ReadOnAPlainWindow", ON(t.table.ReadCell(N, 0, 0, numberPtr, 8)), 0, 10106, 0},
        {"WriteOnAPlainWindow", ON(t.table.WriteCell(N, 0, 0, numberPtr, 1)), 0, 10112, 0},
        {"TypeOnAPlainWindow", ON(t.table.CellType(N, 0, 0)), -1, 10106, 0},
        {"FormatCodeOnAPlainWindow", ON(t.table.FormatCode(N)), -1, 10106, 0},
        {"SourceOnAPlainWindow", ON(t.table.CellStyleSource(N, 0, 0)), -1, 10106, 0},
        {"ClearSheetOnAPlainWindow", ON(t.table.ClearSheet(N)), 0, 10112, 0},
        {"WindowsOfABadContext", ON(t.table.AllWindows(&t, nullptr, 0)), 0, 10105, 0},
        {"TypeRowPastTheSheet", ON(t.table.CellType(t.frame, kSlotLast + 1, 0)), -1, 10107, 3},
        {"TypeRowBeforeColumn", ON(t.table.CellType(t.frame, -1, -1)), -1, 10107, 3},
        {"TypeColumn", ON(t.table.CellType(t.frame, 0, -1)), -1, 10108, 3},
        {"SizeRow", ON(t.table.CellSize(t.frame, -5, 0)), 0, 10107, 3},
        {"ReadNullBuffer", ON(t.table.ReadCell(t.frame, 3, 2, nullptr, 8)), 0, 10109, 3},
        {"ReadNumberIntoFourBytes", ON(t.table.ReadCell(t.frame, 3, 2, smallPtr, 4)), 0, 10109, 3},
        {"WriteRowBeforeType", ON(t.table.WriteCell(t.frame, kSlotLast + 1, 0, nullptr, 9)), 0, 10107, 3},
        {"WriteNumberWithoutValue", ON(t.table.WriteCell(t.frame, 3, 2, nullptr, 1)), 0, 10109, 3},
        {"WriteTextWithoutValue", ON(t.table.WriteCell(t.frame, 3, 2, nullptr, 2)), 0, 10109, 3},
        {"WriteUnknownType", ON(t.table.WriteCell(t.frame, 3, 2, numberPtr, 3)), 0, 10102, 3},
        {"TextColumn", ON(t.table.CellText(t.frame, 0, kSlotLast + 1, smallPtr, 4)), 0, 10108, 3},
        {"TextNegativeSize", ON(t.table.CellText(t.frame, 3, 2, smallPtr, -1)), 0, 10109, 3},
        {"CellStyleWithoutRecord", ON(t.table.CellStyle(t.frame, 0, 0, nullptr)), 0, 10109, 3},
        {"CellStyleWideOptions", ON(t.table.SetCellStyle(t.frame, 3, 2, styles[0])), 0, 10113, 3},
        {"CellStyleDateWithoutSupport", ON(t.table.SetCellStyle(t.frame, 3, 2, styles[1])), 0, 10113, 3},
        {"CellStyleAlignment", ON(t.table.SetCellStyle(t.frame, 3, 2, styles[2])), 0, 10113, 3},
        {"CellStyleNullRecord", ON(t.table.SetCellStyle(t.frame, 3, 2, nullptr)), 0, 10113, 3},
        {"CellStyleRowBeforeRecord", ON(t.table.SetCellStyle(t.frame, -1, 2, nullptr)), 0, 10107, 3},
        {"RowStyleRow", ON(t.table.SetRowStyle(t.frame, kSlotLast + 1, styles[0])), 0, 10107, 3},
        {"ColumnStyleColumn", ON(t.table.SetColumnStyle(t.frame, -2, styles[0])), 0, 10108, 3},
        {"ColumnStyleRecord", ON(t.table.SetColumnStyle(t.frame, 2, styles[2])), 0, 10113, 3},
        {"SheetStyleRecord", ON(t.table.SetSheetStyle(t.frame, styles[0])), 0, 10113, 3},
        {"RowHasStyleRow", ON(t.table.RowHasStyle(t.frame, -1)), 0, 10107, 3},
        {"ColumnWidthBelowDefault", ON(t.table.ColumnWidth(t.frame, -2)), 0, 10108, 3},
        {"SetWidthOfTheDefault", ON(t.table.SetColumnWidth(t.frame, -1, 100)), 0, 10108, 3},
        {"SetWidthNegative", ON(t.table.SetColumnWidth(t.frame, 2, -1)), 0, 10119, 3},
        {"RowHeightPastTheSheet", ON(t.table.RowHeight(t.frame, kSlotLast + 1)), 0, 10107, 3},
        {"SetHeightNegative", ON(t.table.SetRowHeight(t.frame, 3, -20)), 0, 10119, 3},
        {"SetDefaultWidthNegative", ON(t.table.SetDefaultWidth(t.frame, -1)), 0, 10119, 3},
        {"SetDefaultHeightNegative", ON(t.table.SetDefaultHeight(t.frame, -1)), 0, 10119, 3},
        {"UsedRowsColumn", ON(t.table.UsedRows(t.frame, kSlotLast + 1, rPtr, rPtr)), 0, 10108, 3},
        {"UsedColumnsRow", ON(t.table.UsedColumns(t.frame, -1, rPtr, rPtr)), 0, 10107, 3},
        {"UsedRangeNullPointer", ON(t.table.UsedRange(t.frame, rPtr, rPtr, nullptr, rPtr)), 0, 10109, 3},
        {"UndoRecordWithoutName", ON(t.table.BeginUndo(t.frame, nullptr)), 0, 10109, 3},
        {"UndoNameWithoutBuffer", ON(t.table.UndoName(t.frame, nullptr, 10)), 0, 10109, 3},
        {"RedoNameWithoutBuffer", ON(t.table.RedoName(t.frame, nullptr, 10)), 0, 10109, 3},
        {"InsertCellsRowBeforeMode", ON(t.table.InsertCells(t.frame, 0, 0, kSlotLast + 1, 0, 9)), 0, 10107,
         3},
        {"InsertCellsColumnBound", ON(t.table.InsertCells(t.frame, 0, -1, 0, 0, 1)), 0, 10108, 3},
        {"InsertCellsOrderBeforeMode", ON(t.table.InsertCells(t.frame, 5, 0, 4, 0, 9)), 0, 10110, 3},
        {"InsertCellsMode", ON(t.table.InsertCells(t.frame, 0, 0, 4, 0, 3)), 0, 10115, 3},
        {"ClearCellsMode", ON(t.table.ClearCells(t.frame, 0, 0, 4, 4, 6)), 0, 10115, 3},
        {"ClearCellsColumnOrder", ON(t.table.ClearCells(t.frame, 0, 4, 4, 3, 3)), 0, 10110, 3},
        {"InsertColumnsOrder", ON(t.table.InsertColumns(t.frame, 3, 2)), 0, 10110, 3},
        {"DeleteColumnsBound", ON(t.table.DeleteColumns(t.frame, 0, kSlotLast + 1)), 0, 10108, 3},
        {"InsertRowsBound", ON(t.table.InsertRows(t.frame, -1, 2)), 0, 10107, 3},
        {"DeleteRowsOrder", ON(t.table.DeleteRows(t.frame, 9, 8)), 0, 10110, 3},
        {"PathWithoutBuffer", ON(t.table.Path(t.frame, nullptr, 10)), 0, 10109, 3},
        {"SetPathNull", ON(t.table.SetPath(t.frame, nullptr)), 0, 10109, 3},
        {"SetFormatCodeUnknown", ON(t.table.SetFormatCode(t.frame, 777)), 0, 10116, 3},
        {"TitleWithoutBuffer", ON(t.table.Title(t.frame, nullptr, 10)), 0, 10109, 3},
        {"SetTitleNull", ON(t.table.SetTitle(t.frame, nullptr)), 0, 10109, 3},
        {"WindowsNegativeCount", ON(t.table.GridWindows(t.frame, reinterpret_cast<HWND*>(rPtr), -1)), 0,
         10109, 3},
    };
    for (const BadCall& c : cases) {
        SCOPED_TRACE(c.name);
        caller.Errors().Clear();
        EXPECT_EQ(c.call(*this), c.result);
        // Exactly one call, because the unscripted handler does not ask for the text. It also
        // proves that the checks stop at the first failure instead of reporting each broken rule.
        ASSERT_EQ(caller.Errors().Calls().size(), 1u);
        EXPECT_EQ(caller.Errors().Calls()[0].messageId, c.message);
        EXPECT_EQ(caller.Errors().Calls()[0].flags, 0x8003);
        // The frame is asked even when the call went to another window; the expected 0 then shows
        // that the error did not land on an unrelated grid. Taking the code also resets it for the
        // next case.
        EXPECT_EQ(TakeError(frame), c.error);
        EXPECT_EQ(TakeError(frame), 0) << "slot 2 clears the code";
    }
    // Compared once after all the cases. The used range would also grow if a refused row style had
    // been stored, since a row style alone counts as used.
    EXPECT_EQ(Used(), (std::vector<int>{1, 3, 2, 3, 2}));
    EXPECT_EQ(Text(3, 2), "1.5");
    EXPECT_EQ(table.Modified(frame), 0) << "no failed call marks the sheet modified";
    EXPECT_EQ(table.FormatCode(frame), -2);
    EXPECT_TRUE(Grid().path.empty());
    DestroyWindow(N);
}

// The grid keeps two codes. The one TakeError returns and clears is the first since the last take,
// here 3 from the bad column; `lastError` follows the newest, here 5, and is not cleared by
// taking.
TEST_F(SlotTest, ErrorCodeIsTheFirstSinceItWasTakenAndSevenWithoutAGrid) {
    int r;
    table.UsedRows(frame, -1, &r, &r); // error 3
    double v = 1;
    // Five rows from the end, counting its own. Inserting rows 0 to 9 would move it ten down, past
    // the last row, which fails with error 5 instead of the argument error 3.
    ASSERT_EQ(PutNumber(kSlotLast - 4, 0, v), 1);
    EXPECT_EQ(table.InsertRows(frame, 0, 9), 0); // error 5
    EXPECT_EQ(TakeError(frame), 3);
    EXPECT_EQ(Grid().lastError, 5);
    EXPECT_EQ(TakeError(frame), 0);
    caller.Errors().Clear();
    EXPECT_EQ(TakeError(nullptr), 7);
    EXPECT_EQ(Reported(), std::vector<int>{10106});
}

TEST_F(SlotTest, BusyWindowsRefuseChangesWithErrorNineteenAfterTheArgumentChecks) {
    ASSERT_EQ(PutNumber(0, 0, 1), 1);
    WksApiStyle style = StyleOf(1, 2);
    // Setting the mode directly makes the view busy without any mouse input. The calls below have
    // valid arguments, so only the busy rule can refuse them.
    View()->mode = kWksModeSelecting;
    using Setter = std::function<int()>;
    const std::pair<const char*, Setter> cases[] = {
        {"write", [&] { return PutNumber(0, 0, 2); }},
        {"style", [&] { return table.SetCellStyle(frame, 0, 0, &style); }},
        {"width", [&] { return table.SetColumnWidth(frame, 0, 20); }},
        {"default height", [&] { return table.SetDefaultHeight(frame, 20); }},
        {"insert cells", [&] { return table.InsertCells(frame, 0, 0, 0, 0, 1); }},
        {"delete rows", [&] { return table.DeleteRows(frame, 0, 0); }},
        {"clear sheet", [&] { return table.ClearSheet(frame); }},
    };
    // Each refusal is taken before the next call, since the first code would otherwise stay and
    // hide a later one.
    for (const auto& [name, set] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(set(), 0);
        EXPECT_EQ(TakeError(frame), 19);
    }
    EXPECT_TRUE(Reported().empty()) << "busy is no failed check";
    // The view is still busy here and the row is bad as well. Error 3 rather than 19 shows the
    // order of the two tests.
    EXPECT_EQ(table.InsertCells(frame, -1, 0, 0, 0, 1), 0);
    EXPECT_EQ(TakeError(frame), 3) << "the row check comes before the busy test";
    View()->mode = kWksModeIdle;
    EXPECT_EQ(Text(0, 0), "1");
    EXPECT_EQ(Count(134), 1) << "only the first write";
}

// ---------------------------------------------------------------------------
// Values and texts

TEST_F(SlotTest, ValuesWrittenAndReadBack) {
    ASSERT_EQ(PutNumber(0, 0, -2.25), 1);
    // The é takes two bytes in UTF-8, so the text has 6 bytes, and CellSize below answers 7
    // because it includes the terminator. For a number it answers 8, the size of a double.
    ASSERT_EQ(PutText(0, 1, "héllo"), 1);
    char buffer[16];
    EXPECT_EQ(table.ReadCell(frame, 0, 0, buffer, 8), 1);
    double d;
    // Copied out rather than read through a cast pointer, because a char array need not be aligned
    // for a double.
    std::memcpy(&d, buffer, 8);
    EXPECT_EQ(d, -2.25);
    // Three bytes leave room for two of text. The second would be the first half of é, so the cut
    // falls back to "h". The return value is the cell's type, 2, not a length.
    EXPECT_EQ(table.ReadCell(frame, 0, 1, buffer, 3), 2);
    EXPECT_STREQ(buffer, "h") << "cut to size - 1 bytes without splitting a character";
    EXPECT_EQ(table.ReadCell(frame, 5, 5, buffer, 8), 0);
    EXPECT_EQ((std::vector<int>{table.CellType(frame, 0, 0), table.CellType(frame, 0, 1),
                                table.CellType(frame, 9, 9)}),
              (std::vector<int>{1, 2, 0}));
    EXPECT_EQ((std::vector<int>{table.CellSize(frame, 0, 0), table.CellSize(frame, 0, 1),
                                table.CellSize(frame, 9, 9)}),
              (std::vector<int>{8, 7, 0}));
    ASSERT_EQ(table.WriteCell(frame, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(table.CellType(frame, 0, 0), 0) << "type 0 clears";
    // Two writes and the clearing: removing a value is announced like storing one.
    EXPECT_EQ(Count(134), 3);
    EXPECT_EQ(table.Modified(frame), 1);
    EXPECT_EQ(table.SetModified(frame, 0), 1);
    EXPECT_EQ(table.Modified(frame), 0);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(SlotTest, TypedTextsReadThroughTheTable) {
    // WksEnterText takes text as typed and works out the type itself, unlike WriteCell, where the
    // caller names it. The apostrophe keeps 12 from becoming a number, while 1.5E3 is stored as
    // the double 1500.
    ASSERT_EQ(WksEnterText(Grid(), 0, 0, "'12"), 1);
    ASSERT_EQ(WksEnterText(Grid(), 1, 0, "1.5E3"), 1);
    char buffer[16] = "";
    EXPECT_EQ(table.ReadCell(frame, 0, 0, buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "12") << "the apostrophe only says text";
    EXPECT_EQ(table.ReadCell(frame, 1, 0, buffer, sizeof buffer), 1);
    double d;
    std::memcpy(&d, buffer, 8);
    EXPECT_EQ(d, 1500);
    EXPECT_EQ(table.CellType(frame, 1, 0), 1) << "a typed number reads as a number";
}

TEST_F(SlotTest, DisplayTextHasItsWholeLengthWhateverTheBuffer) {
    std::string longText(700, 'x');
    ASSERT_EQ(PutText(0, 0, longText.c_str()), 1);
    // A null buffer of size 0 asks for the length without the terminator, so a caller needs one
    // byte more to hold the text.
    EXPECT_EQ(table.CellText(frame, 0, 0, nullptr, 0), 700) << "longer than any fixed buffer";
    std::vector<char> all(800);
    EXPECT_EQ(table.CellText(frame, 0, 0, all.data(), int(all.size())), 700);
    EXPECT_EQ(std::string(all.data()), longText);
    char four[4];
    // With a buffer too small for the text, the return value is the number of bytes copied, 3
    // here, not the 700 of the whole text. Path and Title differ: they answer the whole length
    // even when they cut.
    EXPECT_EQ(table.CellText(frame, 0, 0, four, sizeof four), 3);
    EXPECT_STREQ(four, "xxx");
    ASSERT_EQ(PutNumber(1, 0, 2.5), 1);
    EXPECT_EQ(table.CellText(frame, 1, 0, nullptr, 0), 3);
    EXPECT_EQ(table.CellText(frame, 5, 5, four, sizeof four), 0);
    EXPECT_STREQ(four, "");
}

// ---------------------------------------------------------------------------
// Styles

TEST_F(SlotTest, StylesOfCellsRowsColumnsAndTheSheet) {
    ASSERT_EQ(PutNumber(0, 0, 2.5), 1);
    WksApiStyle fixed = StyleOf(1, 2, 1, 3);
    ASSERT_EQ(table.SetCellStyle(frame, 0, 0, &fixed), 1);
    EXPECT_EQ(Text(0, 0), "2.50");
    WksApiStyle back{};
    ASSERT_EQ(table.CellStyle(frame, 0, 0, &back), 1);
    EXPECT_EQ(back.formatKind, 1);
    EXPECT_EQ(back.decimals, 2);
    EXPECT_EQ(back.options, 1);
    EXPECT_EQ(back.alignment, 3);
    EXPECT_EQ(back.textColour, 0xFFFFFFFFu);
    ASSERT_NE(back.font, nullptr);
    LOGFONT lf{};
    // GetObject returns the number of bytes it stored, so this checks that the handle is a live
    // font whose LOGFONT was filled completely. The record written had a null font; the one read
    // back carries a real one.
    ASSERT_EQ(GetObject(static_cast<HGDIOBJ>(back.font), sizeof lf, &lf), int(sizeof lf));
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    // The answer names the level the style comes from: 3 the cell itself, 2 its row, 1 its column,
    // 0 the sheet.
    EXPECT_EQ(table.CellStyleSource(frame, 0, 0), 3);

    // The record read back, font handle included, is the same style.
    ASSERT_EQ(table.SetCellStyle(frame, 1, 1, &back), 1);
    // Styles are shared by index: equal records lead to one table entry with a use for each
    // holder. Two cells hold it, so the count must be exactly 2; a use taken during the call and
    // not released would show as 3.
    int shared = Grid().FindCell(0, 0)->Style();
    EXPECT_EQ(Grid().FindCell(1, 1)->Style(), shared);
    EXPECT_EQ(WksStyleTable::Instance().UseCount(shared), 2) << "no use left behind by the slot";

    // From here on cell (4, 9), which has no style of its own, is followed through three changes.
    // The row style makes its source 2, the later column style makes it 1, and setting the sheet
    // style overrides both and makes it 0.
    WksApiStyle exponential = StyleOf(2, 1);
    ASSERT_EQ(table.SetRowStyle(frame, 4, &exponential), 1);
    ASSERT_EQ(table.RowStyle(frame, 4, &back), 1);
    EXPECT_EQ(back.formatKind, 2);
    EXPECT_EQ(table.RowHasStyle(frame, 4), 1);
    EXPECT_EQ(table.RowHasStyle(frame, 5), 0);
    EXPECT_EQ(table.CellStyleSource(frame, 4, 9), 2);
    ASSERT_EQ(table.SetColumnStyle(frame, 9, &fixed), 1);
    EXPECT_EQ(table.CellStyleSource(frame, 4, 9), 1) << "the later of row and column style wins";
    EXPECT_EQ(table.ColumnHasStyle(frame, 9), 1);
    WksApiStyle currency = StyleOf(3, 0);
    ASSERT_EQ(table.SetSheetStyle(frame, &currency), 1);
    EXPECT_EQ(table.CellStyleSource(frame, 4, 9), 0);
    ASSERT_EQ(table.SheetStyle(frame, &back), 1);
    EXPECT_EQ(back.formatKind, 3);
    // One for the number and five for the styles set: two cells, a row, a column and the sheet.
    // Reading styles adds none.
    EXPECT_EQ(Count(134), 6);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(SlotTest, ARowStyleAloneIsUsedAsRowSevenColumnZero) {
    // No cell is stored, yet the row counts as used. The range has to name some column, and the
    // first one stands for the whole row.
    WksApiStyle fixed = StyleOf(1, 2);
    ASSERT_EQ(table.SetRowStyle(frame, 7, &fixed), 1);
    EXPECT_EQ(Used(), (std::vector<int>{1, 7, 0, 7, 0}));
}

// ---------------------------------------------------------------------------
// Sizes

TEST_F(SlotTest, SizesCrossInTwips) {
    // A twip is 1/1440 inch, so the default height of 255 twips is 12.75 points.
    EXPECT_EQ(table.DefaultWidth(frame), 1012);
    EXPECT_EQ(table.DefaultHeight(frame), 255);
    // Index -1 stands for the default only when reading. SetColumnWidth refuses it with 10108, and
    // the default is changed through SetDefaultWidth.
    EXPECT_EQ(table.ColumnWidth(frame, -1), 1012) << "-1 is the default column";
    EXPECT_EQ(table.RowHeight(frame, -1), 255);
    EXPECT_EQ(table.ColumnWidth(frame, 6), 1012);
    // Zero is a valid width and counts as the column's own, so code must not take 0 to mean that
    // no width was set.
    ASSERT_EQ(table.SetColumnWidth(frame, 6, 0), 1);
    EXPECT_EQ(table.ColumnWidth(frame, 6), 0);
    EXPECT_EQ(table.ColumnHasWidth(frame, 6), 1);
    ASSERT_EQ(table.SetRowHeight(frame, 2, 600), 1);
    EXPECT_EQ(table.RowHeight(frame, 2), 600);
    EXPECT_EQ(table.RowHasHeight(frame, 2), 1);
    EXPECT_EQ(table.RowHasHeight(frame, 3), 0);
    ASSERT_EQ(table.SetDefaultWidth(frame, 2000), 1);
    EXPECT_EQ(table.ColumnHasWidth(frame, 6), 0) << "a new default width removes every own width";
    EXPECT_EQ(table.ColumnWidth(frame, 6), 2000);
    ASSERT_EQ(table.SetDefaultHeight(frame, 300), 1);
    EXPECT_EQ(table.RowHeight(frame, 2), 300);
    // Two own sizes and two defaults. Dropping the own sizes when a default changes is part of
    // that one change and is not announced separately.
    EXPECT_EQ(Count(134), 4);
}

// ---------------------------------------------------------------------------
// Used ranges

TEST_F(SlotTest, UsedRowsColumnsAndSheet) {
    // An empty range is first 0 and last -1, so last - first + 1 gives 0 and a loop from first to
    // last does not run.
    EXPECT_EQ(Used(), (std::vector<int>{0, 0, 0, -1, -1}));
    int first = 9, last = 9;
    EXPECT_EQ(table.UsedRows(frame, 4, &first, &last), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, -1);
    // The three cells are chosen so that the sheet's range is wider than any one of them: column 4
    // spans rows 10 to 2000, row 10 spans columns 4 to 8, and the far corner (2000, 8) is itself
    // empty.
    ASSERT_EQ(PutNumber(10, 4, 1), 1);
    ASSERT_EQ(PutText(2000, 4, "b"), 1);
    ASSERT_EQ(PutText(10, 8, "c"), 1);
    EXPECT_EQ(table.UsedRows(frame, 4, &first, &last), 1);
    EXPECT_EQ(std::pair(first, last), std::pair(10, 2000));
    EXPECT_EQ(table.UsedColumns(frame, 10, &first, &last), 1);
    EXPECT_EQ(std::pair(first, last), std::pair(4, 8));
    EXPECT_EQ(table.UsedColumns(frame, 10, nullptr, nullptr), 1) << "null out-pointers are allowed";
    EXPECT_EQ(Used(), (std::vector<int>{1, 10, 4, 2000, 8}));
}

TEST_F(SlotTest, StoredCellsAreVisitedWithoutTheEmptyOnesBetween) {
    using Cells = std::vector<std::pair<int, int>>;
    // Captures nothing, so it can be passed as a plain function pointer; the vector travels
    // through the context argument. Returning 1 continues the walk.
    auto keep = [](void* context, int row, int column) {
        static_cast<Cells*>(context)->emplace_back(row, column);
        return 1;
    };
    Cells seen;
    EXPECT_EQ(wksVisitStoredCells(frame, keep, &seen), 0) << "an empty sheet";
    ASSERT_EQ(PutText(0, 0, "near"), 1);
    // With a cell in the far corner the used range covers 10^18 positions. A walk that tried each
    // one would never finish, so this also guards the way the visitor finds its cells.
    ASSERT_EQ(PutNumber(kSlotLast, kSlotLast, 2), 1);
    ASSERT_EQ(PutNumber(1500, 0, 3), 1);
    // A cell with only its own style is held; one cleared back to nothing
    // is not.
    WksApiStyle fixed = StyleOf(1, 2);
    ASSERT_EQ(table.SetCellStyle(frame, 7, 3, &fixed), 1);
    ASSERT_EQ(PutNumber(8, 3, 4), 1);
    ASSERT_EQ(table.ClearCells(frame, 8, 3, 8, 3, 2), 1);
    // The return value is the number of visits. Cell (7, 3) counts through its style alone, while
    // (8, 3) lost its content and no longer does. Order is by column first, so (1500, 0) comes
    // before (7, 3).
    EXPECT_EQ(wksVisitStoredCells(frame, keep, &seen), 4);
    EXPECT_EQ(seen, (Cells{{0, 0}, {1500, 0}, {7, 3}, {kSlotLast, kSlotLast}}))
        << "column by column, down each";

    // The visitor stops the walk by answering 0.
    int calls = 0;
    auto stop = [](void* context, int, int) {
        ++*static_cast<int*>(context);
        return 0;
    };
    // The visit that stops the walk is counted too, so the answer is 1 rather than 0.
    EXPECT_EQ(wksVisitStoredCells(frame, stop, &calls), 1);
    EXPECT_EQ(calls, 1);

    HWND plain =
        CreateWindowEx(0, "STATIC", "plain", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // A refused call answers -1, which keeps it apart from the 0 of an empty sheet. Of the two
    // refusals here only the null visitor concerns the frame's grid, so that is the one that
    // leaves error 3 there.
    EXPECT_EQ(wksVisitStoredCells(plain, keep, &seen), -1);
    EXPECT_EQ(wksVisitStoredCells(frame, nullptr, nullptr), -1);
    EXPECT_EQ(Reported(), (std::vector<int>{10106, 10109}));
    EXPECT_EQ(TakeError(frame), 3);
    DestroyWindow(plain);
}

// ---------------------------------------------------------------------------
// Undo records

TEST_F(SlotTest, UndoRecordsOpenedAndClosedByTheHost) {
    char name[40] = "";
    EXPECT_EQ(table.UndoName(frame, name, sizeof name), 0) << "nothing to undo";
    // Changes between BeginUndo and EndUndo(…, 1) form one step under this name. Undoing it moves
    // the step to the redo side, where RedoName finds the same name, cut to "Typ" by a 4-byte
    // buffer.
    ASSERT_EQ(table.BeginUndo(frame, "Typing"), 1);
    ASSERT_EQ(PutNumber(0, 0, 4), 1);
    ASSERT_EQ(table.EndUndo(frame, 1), 1);
    ASSERT_EQ(table.UndoName(frame, name, sizeof name), 1);
    EXPECT_STREQ(name, "Typing");
    ASSERT_EQ(table.Undo(frame), 1);
    EXPECT_EQ(Text(0, 0), "");
    ASSERT_EQ(table.RedoName(frame, name, 4), 1);
    EXPECT_STREQ(name, "Typ");

    // A record closed as failed is put back at once; the lists stay.
    ASSERT_EQ(table.BeginUndo(frame, "Broken"), 1);
    ASSERT_EQ(PutText(1, 1, "gone"), 1);
    // Closing with 0 rolls the record back instead of storing it. "Typing" must still be there to
    // redo afterwards, so neither opening a record nor writing inside it may drop the redo list
    // for good.
    table.EndUndo(frame, 0);
    EXPECT_EQ(Text(1, 1), "");
    ASSERT_EQ(table.RedoName(frame, name, sizeof name), 1);
    EXPECT_STREQ(name, "Typing");
    EXPECT_NE(View()->flags & kWksViewRedraw, 0u) << "redraw is back on after closing";
    // An EndUndo without a matching BeginUndo returns 0 with error 15.
    EXPECT_EQ(table.EndUndo(frame, 1), 0) << "no record open";
    EXPECT_EQ(TakeError(frame), 15);
}

// ---------------------------------------------------------------------------
// Structural edits

TEST_F(SlotTest, EditsThroughTheTable) {
    ASSERT_EQ(PutNumber(0, 0, 1), 1);
    ASSERT_EQ(PutNumber(1, 0, 2), 1);
    ASSERT_EQ(PutNumber(0, 1, 3), 1);
    // Arguments are first row, first column, last row, last column, mode. Mode 1 moves the cells
    // below down by the block's height, two rows here, so 1 goes from row 0 to row 2 and 2 from
    // row 1 to row 3. Mode 2 moves the cells to the right instead.
    ASSERT_EQ(table.InsertCells(frame, 0, 0, 1, 0, 1), 1);
    EXPECT_EQ(Text(2, 0), "1") << "shifted down by two";
    ASSERT_EQ(table.InsertCells(frame, 0, 0, 0, 0, 2), 1);
    EXPECT_EQ(Text(0, 2), "3") << "shifted right";
    // Mode 4 removes the block and closes the gap from below. Rows 0 to 2 of column 0 go,
    // including the 1 in row 2, so the 2 moves from row 3 to row 0.
    ASSERT_EQ(table.ClearCells(frame, 0, 0, 2, 0, 4), 1);
    EXPECT_EQ(Text(0, 0), "2") << "deleted shifting up";
    ASSERT_EQ(table.InsertColumns(frame, 0, 0), 1);
    EXPECT_EQ(Text(0, 1), "2");
    // Before this the 2 is in column 1 and the 3 in column 3. Removing columns 0 and 1 deletes the
    // 2 and brings the 3 to column 1.
    ASSERT_EQ(table.DeleteColumns(frame, 0, 1), 1);
    EXPECT_EQ(Text(0, 1), "3");
    ASSERT_EQ(table.InsertRows(frame, 0, 4), 1);
    EXPECT_EQ(Text(5, 1), "3");
    ASSERT_EQ(table.DeleteRows(frame, 0, 4), 1);
    EXPECT_EQ(Text(0, 1), "3");
    ASSERT_EQ(table.ClearCells(frame, 0, 0, 9, 9, 2), 1);
    EXPECT_EQ(Used(), (std::vector<int>{0, 0, 0, -1, -1}));
    // Three writes and eight edits, each announced once however many cells it moved.
    EXPECT_EQ(Count(134), 3 + 8);
    ASSERT_EQ(PutNumber(3, 3, 1), 1);
    ASSERT_EQ(table.ClearSheet(frame), 1);
    EXPECT_EQ(Used(), (std::vector<int>{0, 0, 0, -1, -1}));
    EXPECT_TRUE(SlotLog().progressTypes.empty()) << "quick edits show no progress";
}

TEST_F(SlotTest, InsertingRowsThatWouldPushCellsOffTheSheetChangesNothing) {
    // The insertion of ten rows would need row 1,000,000,004 plus one for this cell, past the last
    // index 999,999,999. The refusal must come before anything has moved.
    ASSERT_EQ(PutNumber(kSlotLast - 4, 3, 8), 1);
    caller.Errors().Clear();
    SlotLog().codes.clear();
    EXPECT_EQ(table.InsertRows(frame, 0, 9), 0);
    EXPECT_EQ(Reported(), std::vector<int>{10028});
    // Flags 0x8001 set this apart from a failed argument check, which reports with 0x8003: the
    // arguments are valid, but the sheet has no room.
    EXPECT_EQ(caller.Errors().Calls()[0].flags, 0x8001);
    EXPECT_EQ(TakeError(frame), 5);
    EXPECT_EQ(Text(kSlotLast - 4, 3), "8");
    EXPECT_EQ(Count(134), 0);

    ASSERT_EQ(table.ClearCells(frame, kSlotLast - 4, 3, kSlotLast - 4, 3, 3), 1);
    // Ten rows further down is exactly kSlotLast, the largest move that still fits.
    ASSERT_EQ(PutNumber(kSlotLast - 10, 3, 9), 1);
    EXPECT_EQ(table.InsertRows(frame, 0, 9), 1) << "the last used row moves to the last row";
    EXPECT_EQ(Text(kSlotLast, 3), "9");
}

TEST_F(SlotTest, ASlowEditReportsProgressAndStopsWhenTheHostCancels) {
    // A small undo record makes the edit ask for space; the host's answer
    // lets time pass, so the edit's next poll reports, and the host cancels.
    Stop();
    // The manual clock stands still unless the host's answer moves it, so the moment of the first
    // progress report does not depend on the speed of the machine.
    UseManualTickCount(5000);
    Start(64);
    for (int column = 1; column <= 4; ++column)
        ASSERT_EQ(PutNumber(0, column, column), 1);
    SlotLog().codes.clear();
    // Code 125 asks for more undo space. The answer grants 65,536 extra bytes and moves the clock
    // by 1500 ms, beyond the one second after which a poll reports; the reply of 1 to code 126
    // then cancels.
    SlotLog().answer = [](int code, void* data) {
        if (code == 125) {
            auto* q = static_cast<WksUndoSpaceQuestion*>(data);
            q->answer = 1;
            q->extra = 1 << 16;
            AdvanceTickCount(1500);
        }
        return code == 126 ? 1 : 0;
    };
    ASSERT_EQ(table.BeginUndo(frame, "Insert"), 1);
    EXPECT_EQ(table.InsertColumns(frame, 0, 0), 0);
    EXPECT_EQ(TakeError(frame), 8);
    EXPECT_EQ(SlotLog().progressTypes, std::vector<int>{HVPROG_START}) << "cancelled at the start report";
    EXPECT_EQ(Count(134), 0);
    SlotLog().answer = nullptr;
    // The edit stopped partway with its record still open, so closing the record as failed is what
    // restores the columns. The cancelling answer is removed first, so it cannot interfere with
    // the rollback.
    table.EndUndo(frame, 0);
    EXPECT_EQ(Text(0, 1), "1") << "the rolled-back record put the columns back";
    EXPECT_EQ(Text(0, 4), "4");
}

TEST_F(SlotTest, ASlowUndoOrRedoReportsItsTitleAndACancelPutsTheGridBack) {
    // As above: the reverse record's growth lets time pass, so the replay's
    // next poll reports under the step's title.
    Stop();
    UseManualTickCount(5000);
    Start(64);
    // Grants space without moving the clock, so the writes that build the step raise no progress
    // report. The later answer reuses it and adds the delay.
    auto grow = [](int code, void* data) {
        if (code == 125) {
            auto* q = static_cast<WksUndoSpaceQuestion*>(data);
            q->answer = 1;
            q->extra = 1 << 16;
        }
        return 0;
    };
    SlotLog().answer = grow;
    ASSERT_EQ(table.BeginUndo(frame, "Typing"), 1);
    for (int column = 1; column <= 4; ++column)
        ASSERT_EQ(PutNumber(0, column, column), 1);
    ASSERT_EQ(table.EndUndo(frame, 1), 1);
    // Static, so the lambda below can use both without capturing them. It reads `answer126` at
    // each call, which lets the test switch from cancelling to continuing without installing a new
    // answer.
    static std::vector<std::string> titles;
    static int answer126;
    titles.clear();
    SlotLog().answer = [grow](int code, void* data) {
        if (code == 125)
            AdvanceTickCount(1500);
        if (code == 126) {
            const char* title = static_cast<const _HVPROGRESS*>(data)->pszTitle;
            titles.push_back(title != nullptr ? title : "");
            return answer126;
        }
        return grow(code, data);
    };
    SlotLog().codes.clear();
    answer126 = 1;
    EXPECT_EQ(table.Undo(frame), 0);
    EXPECT_EQ(TakeError(frame), 8);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "正在撤销");
    EXPECT_EQ(Text(0, 1), "1") << "the cancelled undo put the cells back";
    EXPECT_EQ(Text(0, 4), "4");
    // Code 130 is expected only for an undo that ran to its end. After the cancel the step must
    // also still be on the undo list, since the next call undoes it successfully.
    EXPECT_EQ(Count(130), 0);

    answer126 = 0;
    titles.clear();
    EXPECT_EQ(table.Undo(frame), 1);
    EXPECT_EQ(Text(0, 1), "");
    EXPECT_EQ(Count(130), 1);
    titles.clear();
    EXPECT_EQ(table.Redo(frame), 1);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "正在重做");
    EXPECT_EQ(Text(0, 4), "4");
    SlotLog().answer = nullptr;
}

// Uses no fixture, so it starts its own context for the reporter's notifications and puts the real
// clock back itself.
TEST(WksProgressReporter, ReportsAfterASecondAndStopsOnAnswerOne) {
    testkit::CallerInstanceFixture caller;
    UseManualTickCount(1000);
    SlotLog() = {};
    WksFunctionTable table{};
    WksInitRecord init{7, 1, "hvtest", nullptr, [](void*) { return 0; }, SlotNotify, 1 << 20};
    void* handle = wksInitialize(&init, &table);
    ASSERT_NE(handle, nullptr);
    {
        WksProgressReporter progress(nullptr, 3005, 0, false);
        EXPECT_TRUE(progress.Continue());
        // Exactly 1000 ms have passed, which is not enough; one more millisecond makes the next
        // poll report. That first report sends the start and a progress record together.
        AdvanceTickCount(1000);
        EXPECT_TRUE(progress.Continue()) << "a second is not more than a second";
        EXPECT_TRUE(SlotLog().progressTypes.empty());
        AdvanceTickCount(1);
        EXPECT_TRUE(progress.Continue());
        EXPECT_EQ(SlotLog().progressTypes, (std::vector<int>{HVPROG_START, HVPROG_PROGRESS}));
        // The reporter converts to a pointer to its record. The title was chosen from the event id
        // 3005 given to the constructor.
        _HVPROGRESS* record = progress;
        EXPECT_STREQ(record->pszTitle, "正在插入行");
        EXPECT_EQ(record->wModuleID, 100);
        EXPECT_EQ(record->wEventID, 3005);
        SlotLog().answer = [](int code, void*) { return code == 126 ? 1 : 0; };
        // The interval runs again from the last report, so another 1001 ms are needed before the
        // host is asked and can cancel.
        AdvanceTickCount(1001);
        EXPECT_FALSE(progress.Continue());
        EXPECT_FALSE(progress.Continue()) << "once stopped it stays stopped";
        SlotLog().answer = nullptr;
    }
    // The end report comes from the destructor, even after a cancel. The inner block makes that
    // happen while the context still exists.
    EXPECT_EQ(SlotLog().progressTypes.back(), HVPROG_END);
    table.EndContext(handle);
    UseRealTickCount();
}

// ---------------------------------------------------------------------------
// Windows, path, format code, title

TEST_F(SlotTest, GridNumbersAndWindowLists) {
    // Kept in the fixture's member so that Stop destroys it along with the first frame.
    other = MakeFrame();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(table.GridNumber(frame), 101);
    EXPECT_EQ(table.GridNumber(other), 102);
    EXPECT_EQ(table.GridNumber(nullptr), 0);
    // A null array of size 0 asks how many there are. With an array the answer is the number
    // written, so room for one gives 1 although two windows exist.
    EXPECT_EQ(table.AllWindows(handle, nullptr, 0), 2);
    HWND windows[4] = {};
    EXPECT_EQ(table.AllWindows(handle, windows, 1), 1);
    EXPECT_EQ(windows[0], frame) << "oldest grid first";
    EXPECT_EQ(table.AllWindows(handle, windows, 4), 2);
    EXPECT_EQ(windows[1], other);
    EXPECT_EQ(table.GridWindows(other, nullptr, 0), 1);
    EXPECT_EQ(table.GridWindows(other, windows, 4), 1);
    EXPECT_EQ(windows[0], other);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(SlotTest, PathFormatCodeAndTitle) {
    // The second call changes only letter case: the host is not told, but the new spelling is
    // stored, as the old path in the next notification shows.
    ASSERT_EQ(table.SetPath(frame, "data/sheet.csv"), 1);
    ASSERT_EQ(table.SetPath(frame, "DATA/Sheet.CSV"), 1);
    ASSERT_EQ(table.SetPath(frame, "other.csv"), 1);
    EXPECT_EQ(SlotLog().paths,
              (std::vector<std::string>{" -> data/sheet.csv", "DATA/Sheet.CSV -> other.csv"}))
        << "a change of letter case alone is no new path";
    char small[6];
    EXPECT_EQ(table.Path(frame, small, sizeof small), 9) << "the whole length";
    EXPECT_STREQ(small, "other");

    ASSERT_EQ(table.SetFormatCode(frame, 3), 1);
    // Setting the code it already has is accepted without a notification, so three calls lead to
    // two.
    ASSERT_EQ(table.SetFormatCode(frame, 3), 1);
    ASSERT_EQ(table.SetFormatCode(frame, -1), 1);
    EXPECT_EQ(Count(124), 2);
    EXPECT_EQ(table.FormatCode(frame), -1);

    ASSERT_EQ(table.SetTitle(frame, "标题"), 1);
    char title[16];
    EXPECT_EQ(table.Title(frame, title, sizeof title), 6);
    EXPECT_STREQ(title, "标题");
    // Each of the two characters takes 3 bytes in UTF-8. Size 5 leaves 4 bytes of text, so one
    // character fits and the second is dropped whole, while the answer is still the full 6.
    EXPECT_EQ(table.Title(frame, title, 5), 6);
    EXPECT_STREQ(title, "标") << "never half a character";
    EXPECT_EQ(Count(134), 0) << "attributes do not mark the sheet modified";
}

// The answer that counts is the host's last; message 0 takes its format from
// the first argument; the help file is the component's own or none.
TEST(WksReportError, AnswersFormatsAndHelpFile) {
    testkit::CallerInstanceFixture caller;
    struct Case {
        int flags;
        std::vector<int> answers;
        int result;
    };
    // For a notice a last answer of 0 gives 1 and a last answer of 3 gives 0. A failed check or a
    // user error gives 0 even when answered 0, so callers can return the result directly as their
    // failure value.
    const Case cases[] = {
        {kWksNotice, {0}, 1},    {kWksNotice, {3}, 0},      {kWksNotice, {1, 0}, 1},
        {kWksNotice, {1, 3}, 0}, {kWksCheckFailed, {0}, 0}, {kWksUserError, {1, 0}, 0},
    };
    for (const Case& c : cases) {
        caller.Errors().Script(c.answers);
        EXPECT_EQ(WKS_REPORT(kWksMsgMemory, c.flags), c.result)
            << c.flags << " answered " << c.answers.back();
    }

    caller.Errors().Clear();
    // Each report uses two answers: 1 asks for the text and 0 closes it. Calls 0 and 1 therefore
    // belong to the first report, and 2 and 3 to the second.
    caller.Errors().Script({1, 0, 1, 0});
    WKS_REPORT(0, kWksNotice, "Can't get text metrics");
    WKS_REPORT(0, kWksNotice, "%s has %d rows", "sheet", 12);
    const auto& calls = caller.Errors().Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_FALSE(calls[0].message.has_value()) << "the first call carries no text";
    EXPECT_EQ(calls[1].message.value_or(""), "Can't get text metrics");
    EXPECT_EQ(calls[3].message.value_or(""), "sheet has 12 rows");
    EXPECT_EQ(calls[1].flags, kWksNotice | 0x4000);
    EXPECT_EQ(calls[1].moduleId, 100);
    EXPECT_EQ(calls[1].eventId, 2);
    EXPECT_EQ(calls[1].instance, WksModule());
    EXPECT_FALSE(calls[1].helpFile.has_value()) << "the context has no help file";

    // The context is shared by the whole process, so the name is cleared again right after the
    // report and before the first ASSERT, which could otherwise leave it set for later tests.
    std::snprintf(WksTheContext().helpFile, sizeof WksTheContext().helpFile, "%s", "sheet.hlp");
    caller.Errors().Clear();
    caller.Errors().Script({1, 0});
    WKS_REPORT(kWksMsgMemory, kWksNotice);
    WksTheContext().helpFile[0] = '\0';
    ASSERT_EQ(caller.Errors().Calls().size(), 2u);
    EXPECT_EQ(caller.Errors().Calls()[1].helpFile.value_or(""), "sheet.hlp");
    EXPECT_EQ(caller.Errors().Calls()[1].message.value_or(""), "内存不足");
}

TEST(WksReportError, AnUnknownMessageIdSaysSo) {
    testkit::CallerInstanceFixture caller;
    WKS_REPORT(12345, kWksCheckFailed);
    ASSERT_EQ(caller.Errors().Calls().size(), 1u);
    // Clear drops the recorded calls but keeps the script, so the answer 1 set here still applies
    // and brings the second call with the text.
    caller.Errors().Script({1});
    caller.Errors().Clear();
    WKS_REPORT(12345, kWksCheckFailed);
    ASSERT_EQ(caller.Errors().Calls().size(), 2u);
    EXPECT_EQ(caller.Errors().Calls()[1].message.value_or(""), "Unable to load error message 12345");
}

} // namespace
