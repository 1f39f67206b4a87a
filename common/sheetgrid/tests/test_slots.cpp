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

struct SlotHost {
    std::vector<int> codes;
    std::vector<std::string> paths; // old and new path of each 123
    std::vector<int> progressTypes;
    // Answers 125 and 126; 0 by default.
    std::function<int(int code, void* data)> answer;
};

SlotHost& SlotLog() {
    static SlotHost h;
    return h;
}

int SlotNotify(void*, int code, void* data) {
    SlotHost& h = SlotLog();
    h.codes.push_back(code);
    if (code == 123) {
        auto* change = static_cast<const char* const*>(data);
        h.paths.push_back(std::string(change[0]) + " -> " + change[1]);
    }
    if (code == 126)
        h.progressTypes.push_back(static_cast<const _HVPROGRESS*>(data)->wType);
    return h.answer ? h.answer(code, data) : 0;
}

constexpr int kSlotLast = 999'999'999;

class SlotTest : public testing::Test {
public:
    void SetUp() override {
        UseTestFontForAllFaces(true);
        SlotLog() = {};
        Start(1 << 20);
    }
    void TearDown() override {
        Stop();
        UseTestFontForAllFaces(false);
        UseRealTickCount();
    }
    void Start(uint32_t undoBytes) {
        auto message = reinterpret_cast<int (*)(void*)>(caller.Errors().Function());
        WksInitRecord init{7, 42, "hvtest", nullptr, message, SlotNotify, undoBytes};
        handle = wksInitialize(&init, table);
        ASSERT_NE(handle, nullptr);
        frame = MakeFrame();
        ASSERT_NE(frame, nullptr);
        caller.Errors().Clear();
        SlotLog().codes.clear();
    }
    void Stop() {
        for (HWND w : {frame, other})
            if (w != nullptr && IsWindow(w))
                DestroyWindow(w);
        frame = other = nullptr;
        if (WksValidContext(handle))
            Call<int (*)(void*)>(0, handle);
    }
    static HWND MakeFrame() {
        return CreateWindowEx(0, kWksFrameClass, "sheet", WS_OVERLAPPED | WS_VISIBLE | 0x003F, 0, 0, 600, 400,
                              nullptr, nullptr, nullptr, nullptr);
    }
    template <typename F, typename... A> int Call(int slot, A... args) {
        return reinterpret_cast<F>(table[slot])(args...);
    }
    WksView* View() const { return WksView::FromFrame(frame); }
    WksGrid& Grid() const { return *View()->grid; }

    int PutNumber(int row, int column, double v) {
        return Call<int (*)(void*, int, int, const void*, int)>(10, frame, row, column, &v, 1);
    }
    int PutText(int row, int column, const char* t) {
        return Call<int (*)(void*, int, int, const void*, int)>(10, frame, row, column, t, 2);
    }
    std::string Text(int row, int column) {
        char out[256] = "";
        Call<int (*)(void*, int, int, char*, int)>(13, frame, row, column, out, int(sizeof out));
        return out;
    }
    int TakeError(void* w) { return Call<int (*)(void*)>(2, w); }
    std::vector<int> Used() {
        int r1 = 7, c1 = 7, r2 = 7, c2 = 7;
        int ok = Call<int (*)(void*, int*, int*, int*, int*)>(37, frame, &r1, &c1, &r2, &c2);
        return {ok, r1, c1, r2, c2};
    }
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
        for (const auto& c : caller.Errors().Calls())
            if ((c.flags & 0x4000) == 0)
                ids.push_back(c.messageId);
        return ids;
    }
    int Count(int code) const {
        int n = 0;
        for (int c : SlotLog().codes)
            n += c == code;
        return n;
    }

    testkit::CallerInstanceFixture caller;
    WksSlot table[kWksTableSlots] = {};
    void* handle = nullptr;
    HWND frame = nullptr, other = nullptr;
};

// ---------------------------------------------------------------------------
// Checks

struct BadCall {
    const char* name;
    std::function<int(SlotTest&)> call;
    int result;
    int message;
    int error; // left on the frame's grid; 0 when no grid is known
};

// Calls on the fixture's frame; `N` is a window that is no worksheet.
#define ON(expr) [&](SlotTest& t) { return (expr); }

TEST_F(SlotTest, EveryFailedCheckReportsItsMessageSetsErrorThreeAndChangesNothing) {
    ASSERT_EQ(PutNumber(3, 2, 1.5), 1);
    ASSERT_EQ(Call<int (*)(void*, int)>(3, frame, 0), 1);
    double number = 0;
    char small[4];
    int r = 0;
    HWND N =
        CreateWindowEx(0, "STATIC", "plain", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    double* numberPtr = &number;
    char* smallPtr = small;
    int* rPtr = &r;
    WksApiStyle wideOptions = StyleOf(1, 2, 4), date = StyleOf(4, 0), aligned = StyleOf(1, 2, 0, 4);
    WksApiStyle* styles[3] = {&wideOptions, &date, &aligned};
    using Read = int (*)(void*, int, int, void*, int);
    using Write = int (*)(void*, int, int, const void*, int);
    using Cell = int (*)(void*, int, int);
    using CellText = int (*)(void*, int, int, char*, int);
    using CellStyle = int (*)(void*, int, int, WksApiStyle*);
    using LineStyle = int (*)(void*, int, WksApiStyle*);
    using Line = int (*)(void*, int);
    using LineSet = int (*)(void*, int, int);
    using Range = int (*)(void*, int, int, int, int, int);
    using Pair = int (*)(void*, int, int);
    using Pointers4 = int (*)(void*, int*, int*, int*, int*);
    using Pointers2 = int (*)(void*, int, int*, int*);
    using Buffer = int (*)(void*, char*, int);
    using Str = int (*)(void*, const char*);
    using Windows = int (*)(void*, HWND*, int);

    const BadCall cases[] = {
        {"ReadOnAPlainWindow", ON(t.Call<Read>(9, N, 0, 0, numberPtr, 8)), 0, 10106, 0},
        {"WriteOnAPlainWindow", ON(t.Call<Write>(10, N, 0, 0, numberPtr, 1)), 0, 10112, 0},
        {"TypeOnAPlainWindow", ON(t.Call<Cell>(11, N, 0, 0)), -1, 10106, 0},
        {"FormatCodeOnAPlainWindow", ON(t.Call<int (*)(void*)>(53, N)), -1, 10106, 0},
        {"SourceOnAPlainWindow", ON(t.Call<Cell>(16, N, 0, 0)), -1, 10106, 0},
        {"ClearSheetOnAPlainWindow", ON(t.Call<int (*)(void*)>(50, N)), 0, 10112, 0},
        {"WindowsOfABadContext", ON(t.Call<Windows>(6, &t, nullptr, 0)), 0, 10105, 0},
        {"TypeRowPastTheSheet", ON(t.Call<Cell>(11, t.frame, kSlotLast + 1, 0)), -1, 10107, 3},
        {"TypeRowBeforeColumn", ON(t.Call<Cell>(11, t.frame, -1, -1)), -1, 10107, 3},
        {"TypeColumn", ON(t.Call<Cell>(11, t.frame, 0, -1)), -1, 10108, 3},
        {"SizeRow", ON(t.Call<Cell>(12, t.frame, -5, 0)), 0, 10107, 3},
        {"ReadNullBuffer", ON(t.Call<Read>(9, t.frame, 3, 2, nullptr, 8)), 0, 10109, 3},
        {"ReadNumberIntoFourBytes", ON(t.Call<Read>(9, t.frame, 3, 2, smallPtr, 4)), 0, 10109, 3},
        {"WriteRowBeforeType", ON(t.Call<Write>(10, t.frame, kSlotLast + 1, 0, nullptr, 9)), 0, 10107, 3},
        {"WriteNumberWithoutValue", ON(t.Call<Write>(10, t.frame, 3, 2, nullptr, 1)), 0, 10109, 3},
        {"WriteTextWithoutValue", ON(t.Call<Write>(10, t.frame, 3, 2, nullptr, 2)), 0, 10109, 3},
        {"WriteUnknownType", ON(t.Call<Write>(10, t.frame, 3, 2, numberPtr, 3)), 0, 10102, 3},
        {"TextColumn", ON(t.Call<CellText>(13, t.frame, 0, kSlotLast + 1, smallPtr, 4)), 0, 10108, 3},
        {"TextNegativeSize", ON(t.Call<CellText>(13, t.frame, 3, 2, smallPtr, -1)), 0, 10109, 3},
        {"CellStyleWithoutRecord", ON(t.Call<CellStyle>(14, t.frame, 0, 0, nullptr)), 0, 10109, 3},
        {"CellStyleWideOptions", ON(t.Call<CellStyle>(15, t.frame, 3, 2, styles[0])), 0, 10113, 3},
        {"CellStyleDateWithoutSupport", ON(t.Call<CellStyle>(15, t.frame, 3, 2, styles[1])), 0, 10113, 3},
        {"CellStyleAlignment", ON(t.Call<CellStyle>(15, t.frame, 3, 2, styles[2])), 0, 10113, 3},
        {"CellStyleNullRecord", ON(t.Call<CellStyle>(15, t.frame, 3, 2, nullptr)), 0, 10113, 3},
        {"CellStyleRowBeforeRecord", ON(t.Call<CellStyle>(15, t.frame, -1, 2, nullptr)), 0, 10107, 3},
        {"RowStyleRow", ON(t.Call<LineStyle>(18, t.frame, kSlotLast + 1, styles[0])), 0, 10107, 3},
        {"ColumnStyleColumn", ON(t.Call<LineStyle>(21, t.frame, -2, styles[0])), 0, 10108, 3},
        {"ColumnStyleRecord", ON(t.Call<LineStyle>(21, t.frame, 2, styles[2])), 0, 10113, 3},
        {"SheetStyleRecord", ON(t.Call<int (*)(void*, WksApiStyle*)>(24, t.frame, styles[0])), 0, 10113, 3},
        {"RowHasStyleRow", ON(t.Call<Line>(19, t.frame, -1)), 0, 10107, 3},
        {"ColumnWidthBelowDefault", ON(t.Call<Line>(25, t.frame, -2)), 0, 10108, 3},
        {"SetWidthOfTheDefault", ON(t.Call<LineSet>(26, t.frame, -1, 100)), 0, 10108, 3},
        {"SetWidthNegative", ON(t.Call<LineSet>(26, t.frame, 2, -1)), 0, 10119, 3},
        {"RowHeightPastTheSheet", ON(t.Call<Line>(28, t.frame, kSlotLast + 1)), 0, 10107, 3},
        {"SetHeightNegative", ON(t.Call<LineSet>(29, t.frame, 3, -20)), 0, 10119, 3},
        {"SetDefaultWidthNegative", ON(t.Call<Line>(32, t.frame, -1)), 0, 10119, 3},
        {"SetDefaultHeightNegative", ON(t.Call<Line>(34, t.frame, -1)), 0, 10119, 3},
        {"UsedRowsColumn", ON(t.Call<Pointers2>(35, t.frame, kSlotLast + 1, rPtr, rPtr)), 0, 10108, 3},
        {"UsedColumnsRow", ON(t.Call<Pointers2>(36, t.frame, -1, rPtr, rPtr)), 0, 10107, 3},
        {"UsedRangeNullPointer", ON(t.Call<Pointers4>(37, t.frame, rPtr, rPtr, nullptr, rPtr)), 0, 10109, 3},
        {"UndoRecordWithoutName", ON(t.Call<Str>(38, t.frame, nullptr)), 0, 10109, 3},
        {"UndoNameWithoutBuffer", ON(t.Call<Buffer>(40, t.frame, nullptr, 10)), 0, 10109, 3},
        {"RedoNameWithoutBuffer", ON(t.Call<Buffer>(41, t.frame, nullptr, 10)), 0, 10109, 3},
        {"InsertCellsRowBeforeMode", ON(t.Call<Range>(44, t.frame, 0, 0, kSlotLast + 1, 0, 9)), 0, 10107, 3},
        {"InsertCellsColumnBound", ON(t.Call<Range>(44, t.frame, 0, -1, 0, 0, 1)), 0, 10108, 3},
        {"InsertCellsOrderBeforeMode", ON(t.Call<Range>(44, t.frame, 5, 0, 4, 0, 9)), 0, 10110, 3},
        {"InsertCellsMode", ON(t.Call<Range>(44, t.frame, 0, 0, 4, 0, 3)), 0, 10115, 3},
        {"ClearCellsMode", ON(t.Call<Range>(45, t.frame, 0, 0, 4, 4, 6)), 0, 10115, 3},
        {"ClearCellsColumnOrder", ON(t.Call<Range>(45, t.frame, 0, 4, 4, 3, 3)), 0, 10110, 3},
        {"InsertColumnsOrder", ON(t.Call<Pair>(46, t.frame, 3, 2)), 0, 10110, 3},
        {"DeleteColumnsBound", ON(t.Call<Pair>(47, t.frame, 0, kSlotLast + 1)), 0, 10108, 3},
        {"InsertRowsBound", ON(t.Call<Pair>(48, t.frame, -1, 2)), 0, 10107, 3},
        {"DeleteRowsOrder", ON(t.Call<Pair>(49, t.frame, 9, 8)), 0, 10110, 3},
        {"PathWithoutBuffer", ON(t.Call<Buffer>(51, t.frame, nullptr, 10)), 0, 10109, 3},
        {"SetPathNull", ON(t.Call<Str>(52, t.frame, nullptr)), 0, 10109, 3},
        {"SetFormatCodeUnknown", ON(t.Call<Line>(54, t.frame, 777)), 0, 10116, 3},
        {"TitleWithoutBuffer", ON(t.Call<Buffer>(73, t.frame, nullptr, 10)), 0, 10109, 3},
        {"SetTitleNull", ON(t.Call<Str>(74, t.frame, nullptr)), 0, 10109, 3},
        {"WindowsNegativeCount", ON(t.Call<Windows>(7, t.frame, reinterpret_cast<HWND*>(rPtr), -1)), 0, 10109,
         3},
    };
    for (const BadCall& c : cases) {
        SCOPED_TRACE(c.name);
        caller.Errors().Clear();
        EXPECT_EQ(c.call(*this), c.result);
        ASSERT_EQ(caller.Errors().Calls().size(), 1u);
        EXPECT_EQ(caller.Errors().Calls()[0].messageId, c.message);
        EXPECT_EQ(caller.Errors().Calls()[0].flags, 0x8003);
        EXPECT_EQ(TakeError(frame), c.error);
        EXPECT_EQ(TakeError(frame), 0) << "slot 2 clears the code";
    }
    EXPECT_EQ(Used(), (std::vector<int>{1, 3, 2, 3, 2}));
    EXPECT_EQ(Text(3, 2), "1.5");
    EXPECT_EQ(Call<int (*)(void*)>(4, frame), 0) << "no failed call marks the sheet modified";
    EXPECT_EQ(Call<int (*)(void*)>(53, frame), -2);
    EXPECT_TRUE(Grid().path.empty());
    DestroyWindow(N);
}

TEST_F(SlotTest, ErrorCodeIsTheFirstSinceItWasTakenAndSevenWithoutAGrid) {
    int r;
    Call<int (*)(void*, int, int*, int*)>(35, frame, -1, &r, &r); // error 3
    double v = 1;
    ASSERT_EQ(PutNumber(kSlotLast - 4, 0, v), 1);
    EXPECT_EQ(Call<int (*)(void*, int, int)>(48, frame, 0, 9), 0); // error 5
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
    View()->mode = kWksModeSelecting;
    using Setter = std::function<int()>;
    const std::pair<const char*, Setter> cases[] = {
        {"write", [&] { return PutNumber(0, 0, 2); }},
        {"style",
         [&] { return Call<int (*)(void*, int, int, const WksApiStyle*)>(15, frame, 0, 0, &style); }},
        {"width", [&] { return Call<int (*)(void*, int, int)>(26, frame, 0, 20); }},
        {"default height", [&] { return Call<int (*)(void*, int)>(34, frame, 20); }},
        {"insert cells",
         [&] { return Call<int (*)(void*, int, int, int, int, int)>(44, frame, 0, 0, 0, 0, 1); }},
        {"delete rows", [&] { return Call<int (*)(void*, int, int)>(49, frame, 0, 0); }},
        {"clear sheet", [&] { return Call<int (*)(void*)>(50, frame); }},
    };
    for (const auto& [name, set] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(set(), 0);
        EXPECT_EQ(TakeError(frame), 19);
    }
    EXPECT_TRUE(Reported().empty()) << "busy is no failed check";
    EXPECT_EQ(Call<int (*)(void*, int, int, int, int, int)>(44, frame, -1, 0, 0, 0, 1), 0);
    EXPECT_EQ(TakeError(frame), 3) << "the row check comes before the busy test";
    View()->mode = kWksModeIdle;
    EXPECT_EQ(Text(0, 0), "1");
    EXPECT_EQ(Count(134), 1) << "only the first write";
}

// ---------------------------------------------------------------------------
// Values and texts

TEST_F(SlotTest, ValuesWrittenAndReadBack) {
    using Read = int (*)(void*, int, int, void*, int);
    using Cell = int (*)(void*, int, int);
    ASSERT_EQ(PutNumber(0, 0, -2.25), 1);
    ASSERT_EQ(PutText(0, 1, "héllo"), 1);
    char buffer[16];
    EXPECT_EQ(Call<Read>(9, frame, 0, 0, buffer, 8), 1);
    double d;
    std::memcpy(&d, buffer, 8);
    EXPECT_EQ(d, -2.25);
    EXPECT_EQ(Call<Read>(9, frame, 0, 1, buffer, 3), 2);
    EXPECT_STREQ(buffer, "h") << "cut to size - 1 bytes without splitting a character";
    EXPECT_EQ(Call<Read>(9, frame, 5, 5, buffer, 8), 0);
    EXPECT_EQ((std::vector<int>{Call<Cell>(11, frame, 0, 0), Call<Cell>(11, frame, 0, 1),
                                Call<Cell>(11, frame, 9, 9)}),
              (std::vector<int>{1, 2, 0}));
    EXPECT_EQ((std::vector<int>{Call<Cell>(12, frame, 0, 0), Call<Cell>(12, frame, 0, 1),
                                Call<Cell>(12, frame, 9, 9)}),
              (std::vector<int>{8, 7, 0}));
    ASSERT_EQ(Call<int (*)(void*, int, int, const void*, int)>(10, frame, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(Call<Cell>(11, frame, 0, 0), 0) << "type 0 clears";
    EXPECT_EQ(Count(134), 3);
    EXPECT_EQ(Call<int (*)(void*)>(4, frame), 1);
    EXPECT_EQ(Call<int (*)(void*, int)>(3, frame, 0), 1);
    EXPECT_EQ(Call<int (*)(void*)>(4, frame), 0);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(SlotTest, TypedTextsReadThroughTheTable) {
    using Read = int (*)(void*, int, int, void*, int);
    ASSERT_EQ(WksEnterText(Grid(), 0, 0, "'12"), 1);
    ASSERT_EQ(WksEnterText(Grid(), 1, 0, "1.5E3"), 1);
    char buffer[16] = "";
    EXPECT_EQ(Call<Read>(9, frame, 0, 0, buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "12") << "the apostrophe only says text";
    EXPECT_EQ(Call<Read>(9, frame, 1, 0, buffer, sizeof buffer), 1);
    double d;
    std::memcpy(&d, buffer, 8);
    EXPECT_EQ(d, 1500);
    EXPECT_EQ(Call<int (*)(void*, int, int)>(11, frame, 1, 0), 1) << "a typed number reads as a number";
}

TEST_F(SlotTest, DisplayTextHasItsWholeLengthWhateverTheBuffer) {
    using CellText = int (*)(void*, int, int, char*, int);
    std::string longText(700, 'x');
    ASSERT_EQ(PutText(0, 0, longText.c_str()), 1);
    EXPECT_EQ(Call<CellText>(13, frame, 0, 0, nullptr, 0), 700) << "longer than any fixed buffer";
    std::vector<char> all(800);
    EXPECT_EQ(Call<CellText>(13, frame, 0, 0, all.data(), int(all.size())), 700);
    EXPECT_EQ(std::string(all.data()), longText);
    char four[4];
    EXPECT_EQ(Call<CellText>(13, frame, 0, 0, four, sizeof four), 3);
    EXPECT_STREQ(four, "xxx");
    ASSERT_EQ(PutNumber(1, 0, 2.5), 1);
    EXPECT_EQ(Call<CellText>(13, frame, 1, 0, nullptr, 0), 3);
    EXPECT_EQ(Call<CellText>(13, frame, 5, 5, four, sizeof four), 0);
    EXPECT_STREQ(four, "");
}

// ---------------------------------------------------------------------------
// Styles

TEST_F(SlotTest, StylesOfCellsRowsColumnsAndTheSheet) {
    using CellStyle = int (*)(void*, int, int, WksApiStyle*);
    using SetCellStyle = int (*)(void*, int, int, const WksApiStyle*);
    using LineStyle = int (*)(void*, int, WksApiStyle*);
    using SetLineStyle = int (*)(void*, int, const WksApiStyle*);
    using Cell = int (*)(void*, int, int);
    ASSERT_EQ(PutNumber(0, 0, 2.5), 1);
    WksApiStyle fixed = StyleOf(1, 2, 1, 3);
    ASSERT_EQ(Call<SetCellStyle>(15, frame, 0, 0, &fixed), 1);
    EXPECT_EQ(Text(0, 0), "2.50");
    WksApiStyle back{};
    ASSERT_EQ(Call<CellStyle>(14, frame, 0, 0, &back), 1);
    EXPECT_EQ(back.formatKind, 1);
    EXPECT_EQ(back.decimals, 2);
    EXPECT_EQ(back.options, 1);
    EXPECT_EQ(back.alignment, 3);
    EXPECT_EQ(back.textColour, 0xFFFFFFFFu);
    ASSERT_NE(back.font, nullptr);
    LOGFONT lf{};
    ASSERT_EQ(GetObject(static_cast<HGDIOBJ>(back.font), sizeof lf, &lf), int(sizeof lf));
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    EXPECT_EQ(Call<Cell>(16, frame, 0, 0), 3);

    // The record read back, font handle included, is the same style.
    ASSERT_EQ(Call<SetCellStyle>(15, frame, 1, 1, &back), 1);
    int shared = Grid().FindCell(0, 0)->Style();
    EXPECT_EQ(Grid().FindCell(1, 1)->Style(), shared);
    EXPECT_EQ(WksStyleTable::Instance().UseCount(shared), 2) << "no use left behind by the slot";

    WksApiStyle exponential = StyleOf(2, 1);
    ASSERT_EQ(Call<SetLineStyle>(18, frame, 4, &exponential), 1);
    ASSERT_EQ(Call<LineStyle>(17, frame, 4, &back), 1);
    EXPECT_EQ(back.formatKind, 2);
    EXPECT_EQ(Call<int (*)(void*, int)>(19, frame, 4), 1);
    EXPECT_EQ(Call<int (*)(void*, int)>(19, frame, 5), 0);
    EXPECT_EQ(Call<Cell>(16, frame, 4, 9), 2);
    ASSERT_EQ(Call<SetLineStyle>(21, frame, 9, &fixed), 1);
    EXPECT_EQ(Call<Cell>(16, frame, 4, 9), 1) << "the later of row and column style wins";
    EXPECT_EQ(Call<int (*)(void*, int)>(22, frame, 9), 1);
    WksApiStyle currency = StyleOf(3, 0);
    ASSERT_EQ(Call<int (*)(void*, const WksApiStyle*)>(24, frame, &currency), 1);
    EXPECT_EQ(Call<Cell>(16, frame, 4, 9), 0);
    ASSERT_EQ(Call<int (*)(void*, WksApiStyle*)>(23, frame, &back), 1);
    EXPECT_EQ(back.formatKind, 3);
    EXPECT_EQ(Count(134), 6);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(SlotTest, ARowStyleAloneIsUsedAsRowSevenColumnZero) {
    WksApiStyle fixed = StyleOf(1, 2);
    ASSERT_EQ(Call<int (*)(void*, int, const WksApiStyle*)>(18, frame, 7, &fixed), 1);
    EXPECT_EQ(Used(), (std::vector<int>{1, 7, 0, 7, 0}));
}

// ---------------------------------------------------------------------------
// Sizes

TEST_F(SlotTest, SizesCrossInTwips) {
    using Line = int (*)(void*, int);
    using LineSet = int (*)(void*, int, int);
    EXPECT_EQ(Call<int (*)(void*)>(31, frame), 1012);
    EXPECT_EQ(Call<int (*)(void*)>(33, frame), 255);
    EXPECT_EQ(Call<Line>(25, frame, -1), 1012) << "-1 is the default column";
    EXPECT_EQ(Call<Line>(28, frame, -1), 255);
    EXPECT_EQ(Call<Line>(25, frame, 6), 1012);
    ASSERT_EQ(Call<LineSet>(26, frame, 6, 0), 1);
    EXPECT_EQ(Call<Line>(25, frame, 6), 0);
    EXPECT_EQ(Call<Line>(27, frame, 6), 1);
    ASSERT_EQ(Call<LineSet>(29, frame, 2, 600), 1);
    EXPECT_EQ(Call<Line>(28, frame, 2), 600);
    EXPECT_EQ(Call<Line>(30, frame, 2), 1);
    EXPECT_EQ(Call<Line>(30, frame, 3), 0);
    ASSERT_EQ(Call<Line>(32, frame, 2000), 1);
    EXPECT_EQ(Call<Line>(27, frame, 6), 0) << "a new default width removes every own width";
    EXPECT_EQ(Call<Line>(25, frame, 6), 2000);
    ASSERT_EQ(Call<Line>(34, frame, 300), 1);
    EXPECT_EQ(Call<Line>(28, frame, 2), 300);
    EXPECT_EQ(Count(134), 4);
}

// ---------------------------------------------------------------------------
// Used ranges

TEST_F(SlotTest, UsedRowsColumnsAndSheet) {
    using Pointers2 = int (*)(void*, int, int*, int*);
    EXPECT_EQ(Used(), (std::vector<int>{0, 0, 0, -1, -1}));
    int first = 9, last = 9;
    EXPECT_EQ(Call<Pointers2>(35, frame, 4, &first, &last), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, -1);
    ASSERT_EQ(PutNumber(10, 4, 1), 1);
    ASSERT_EQ(PutText(2000, 4, "b"), 1);
    ASSERT_EQ(PutText(10, 8, "c"), 1);
    EXPECT_EQ(Call<Pointers2>(35, frame, 4, &first, &last), 1);
    EXPECT_EQ(std::pair(first, last), std::pair(10, 2000));
    EXPECT_EQ(Call<Pointers2>(36, frame, 10, &first, &last), 1);
    EXPECT_EQ(std::pair(first, last), std::pair(4, 8));
    EXPECT_EQ(Call<Pointers2>(36, frame, 10, nullptr, nullptr), 1) << "null out-pointers are allowed";
    EXPECT_EQ(Used(), (std::vector<int>{1, 10, 4, 2000, 8}));
}

TEST_F(SlotTest, StoredCellsAreVisitedWithoutTheEmptyOnesBetween) {
    using Cells = std::vector<std::pair<int, int>>;
    auto keep = [](void* context, int row, int column) {
        static_cast<Cells*>(context)->emplace_back(row, column);
        return 1;
    };
    Cells seen;
    EXPECT_EQ(wksVisitStoredCells(frame, keep, &seen), 0) << "an empty sheet";
    ASSERT_EQ(PutText(0, 0, "near"), 1);
    ASSERT_EQ(PutNumber(kSlotLast, kSlotLast, 2), 1);
    ASSERT_EQ(PutNumber(1500, 0, 3), 1);
    // A cell with only its own style is held; one cleared back to nothing
    // is not.
    WksApiStyle fixed = StyleOf(1, 2);
    ASSERT_EQ(Call<int (*)(void*, int, int, const WksApiStyle*)>(15, frame, 7, 3, &fixed), 1);
    ASSERT_EQ(PutNumber(8, 3, 4), 1);
    ASSERT_EQ(Call<int (*)(void*, int, int, int, int, int)>(45, frame, 8, 3, 8, 3, 2), 1);
    EXPECT_EQ(wksVisitStoredCells(frame, keep, &seen), 4);
    EXPECT_EQ(seen, (Cells{{0, 0}, {1500, 0}, {7, 3}, {kSlotLast, kSlotLast}}))
        << "column by column, down each";

    // The visitor stops the walk by answering 0.
    int calls = 0;
    auto stop = [](void* context, int, int) {
        ++*static_cast<int*>(context);
        return 0;
    };
    EXPECT_EQ(wksVisitStoredCells(frame, stop, &calls), 1);
    EXPECT_EQ(calls, 1);

    HWND plain =
        CreateWindowEx(0, "STATIC", "plain", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(wksVisitStoredCells(plain, keep, &seen), -1);
    EXPECT_EQ(wksVisitStoredCells(frame, nullptr, nullptr), -1);
    EXPECT_EQ(Reported(), (std::vector<int>{10106, 10109}));
    EXPECT_EQ(TakeError(frame), 3);
    DestroyWindow(plain);
}

// ---------------------------------------------------------------------------
// Undo records

TEST_F(SlotTest, UndoRecordsOpenedAndClosedByTheHost) {
    using Str = int (*)(void*, const char*);
    using Buffer = int (*)(void*, char*, int);
    char name[40] = "";
    EXPECT_EQ(Call<Buffer>(40, frame, name, sizeof name), 0) << "nothing to undo";
    ASSERT_EQ(Call<Str>(38, frame, "Typing"), 1);
    ASSERT_EQ(PutNumber(0, 0, 4), 1);
    ASSERT_EQ(Call<int (*)(void*, int)>(39, frame, 1), 1);
    ASSERT_EQ(Call<Buffer>(40, frame, name, sizeof name), 1);
    EXPECT_STREQ(name, "Typing");
    ASSERT_EQ(Call<int (*)(void*)>(42, frame), 1);
    EXPECT_EQ(Text(0, 0), "");
    ASSERT_EQ(Call<Buffer>(41, frame, name, 4), 1);
    EXPECT_STREQ(name, "Typ");

    // A record closed as failed is put back at once; the lists stay.
    ASSERT_EQ(Call<Str>(38, frame, "Broken"), 1);
    ASSERT_EQ(PutText(1, 1, "gone"), 1);
    Call<int (*)(void*, int)>(39, frame, 0);
    EXPECT_EQ(Text(1, 1), "");
    ASSERT_EQ(Call<Buffer>(41, frame, name, sizeof name), 1);
    EXPECT_STREQ(name, "Typing");
    EXPECT_NE(View()->flags & kWksViewRedraw, 0u) << "redraw is back on after closing";
    EXPECT_EQ(Call<int (*)(void*, int)>(39, frame, 1), 0) << "no record open";
    EXPECT_EQ(TakeError(frame), 15);
}

// ---------------------------------------------------------------------------
// Structural edits

TEST_F(SlotTest, EditsThroughTheTable) {
    using Range = int (*)(void*, int, int, int, int, int);
    using Pair = int (*)(void*, int, int);
    ASSERT_EQ(PutNumber(0, 0, 1), 1);
    ASSERT_EQ(PutNumber(1, 0, 2), 1);
    ASSERT_EQ(PutNumber(0, 1, 3), 1);
    ASSERT_EQ(Call<Range>(44, frame, 0, 0, 1, 0, 1), 1);
    EXPECT_EQ(Text(2, 0), "1") << "shifted down by two";
    ASSERT_EQ(Call<Range>(44, frame, 0, 0, 0, 0, 2), 1);
    EXPECT_EQ(Text(0, 2), "3") << "shifted right";
    ASSERT_EQ(Call<Range>(45, frame, 0, 0, 2, 0, 4), 1);
    EXPECT_EQ(Text(0, 0), "2") << "deleted shifting up";
    ASSERT_EQ(Call<Pair>(46, frame, 0, 0), 1);
    EXPECT_EQ(Text(0, 1), "2");
    ASSERT_EQ(Call<Pair>(47, frame, 0, 1), 1);
    EXPECT_EQ(Text(0, 1), "3");
    ASSERT_EQ(Call<Pair>(48, frame, 0, 4), 1);
    EXPECT_EQ(Text(5, 1), "3");
    ASSERT_EQ(Call<Pair>(49, frame, 0, 4), 1);
    EXPECT_EQ(Text(0, 1), "3");
    ASSERT_EQ(Call<Range>(45, frame, 0, 0, 9, 9, 2), 1);
    EXPECT_EQ(Used(), (std::vector<int>{0, 0, 0, -1, -1}));
    EXPECT_EQ(Count(134), 3 + 8);
    ASSERT_EQ(PutNumber(3, 3, 1), 1);
    ASSERT_EQ(Call<int (*)(void*)>(50, frame), 1);
    EXPECT_EQ(Used(), (std::vector<int>{0, 0, 0, -1, -1}));
    EXPECT_TRUE(SlotLog().progressTypes.empty()) << "quick edits show no progress";
}

TEST_F(SlotTest, InsertingRowsThatWouldPushCellsOffTheSheetChangesNothing) {
    ASSERT_EQ(PutNumber(kSlotLast - 4, 3, 8), 1);
    caller.Errors().Clear();
    SlotLog().codes.clear();
    EXPECT_EQ(Call<int (*)(void*, int, int)>(48, frame, 0, 9), 0);
    EXPECT_EQ(Reported(), std::vector<int>{10028});
    EXPECT_EQ(caller.Errors().Calls()[0].flags, 0x8001);
    EXPECT_EQ(TakeError(frame), 5);
    EXPECT_EQ(Text(kSlotLast - 4, 3), "8");
    EXPECT_EQ(Count(134), 0);

    ASSERT_EQ(Call<int (*)(void*, int, int, int, int, int)>(45, frame, kSlotLast - 4, 3, kSlotLast - 4, 3, 3),
              1);
    ASSERT_EQ(PutNumber(kSlotLast - 10, 3, 9), 1);
    EXPECT_EQ(Call<int (*)(void*, int, int)>(48, frame, 0, 9), 1)
        << "the last used row moves to the last row";
    EXPECT_EQ(Text(kSlotLast, 3), "9");
}

TEST_F(SlotTest, ASlowEditReportsProgressAndStopsWhenTheHostCancels) {
    // A small undo record makes the edit ask for space; the host's answer
    // lets time pass, so the edit's next poll reports, and the host cancels.
    Stop();
    UseManualTickCount(5000);
    Start(64);
    for (int column = 1; column <= 4; ++column)
        ASSERT_EQ(PutNumber(0, column, column), 1);
    SlotLog().codes.clear();
    SlotLog().answer = [](int code, void* data) {
        if (code == 125) {
            auto* q = static_cast<WksUndoSpaceQuestion*>(data);
            q->answer = 1;
            q->extra = 1 << 16;
            AdvanceTickCount(1500);
        }
        return code == 126 ? 1 : 0;
    };
    ASSERT_EQ(Call<int (*)(void*, const char*)>(38, frame, "Insert"), 1);
    EXPECT_EQ(Call<int (*)(void*, int, int)>(46, frame, 0, 0), 0);
    EXPECT_EQ(TakeError(frame), 8);
    EXPECT_EQ(SlotLog().progressTypes, std::vector<int>{HVPROG_START}) << "cancelled at the start report";
    EXPECT_EQ(Count(134), 0);
    SlotLog().answer = nullptr;
    Call<int (*)(void*, int)>(39, frame, 0);
    EXPECT_EQ(Text(0, 1), "1") << "the rolled-back record put the columns back";
    EXPECT_EQ(Text(0, 4), "4");
}

TEST_F(SlotTest, ASlowUndoOrRedoReportsItsTitleAndACancelPutsTheGridBack) {
    // As above: the reverse record's growth lets time pass, so the replay's
    // next poll reports under the step's title.
    Stop();
    UseManualTickCount(5000);
    Start(64);
    auto grow = [](int code, void* data) {
        if (code == 125) {
            auto* q = static_cast<WksUndoSpaceQuestion*>(data);
            q->answer = 1;
            q->extra = 1 << 16;
        }
        return 0;
    };
    SlotLog().answer = grow;
    ASSERT_EQ(Call<int (*)(void*, const char*)>(38, frame, "Typing"), 1);
    for (int column = 1; column <= 4; ++column)
        ASSERT_EQ(PutNumber(0, column, column), 1);
    ASSERT_EQ(Call<int (*)(void*, int)>(39, frame, 1), 1);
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
    using Step = int (*)(void*);
    SlotLog().codes.clear();
    answer126 = 1;
    EXPECT_EQ(Call<Step>(42, frame), 0);
    EXPECT_EQ(TakeError(frame), 8);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "正在撤销");
    EXPECT_EQ(Text(0, 1), "1") << "the cancelled undo put the cells back";
    EXPECT_EQ(Text(0, 4), "4");
    EXPECT_EQ(Count(130), 0);

    answer126 = 0;
    titles.clear();
    EXPECT_EQ(Call<Step>(42, frame), 1);
    EXPECT_EQ(Text(0, 1), "");
    EXPECT_EQ(Count(130), 1);
    titles.clear();
    EXPECT_EQ(Call<Step>(43, frame), 1);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "正在重做");
    EXPECT_EQ(Text(0, 4), "4");
    SlotLog().answer = nullptr;
}

TEST(WksProgressReporter, ReportsAfterASecondAndStopsOnAnswerOne) {
    testkit::CallerInstanceFixture caller;
    UseManualTickCount(1000);
    SlotLog() = {};
    WksSlot table[kWksTableSlots] = {};
    WksInitRecord init{7, 1, "hvtest", nullptr, [](void*) { return 0; }, SlotNotify, 1 << 20};
    void* handle = wksInitialize(&init, table);
    ASSERT_NE(handle, nullptr);
    {
        WksProgressReporter progress(nullptr, 3005, 0, false);
        EXPECT_TRUE(progress.Continue());
        AdvanceTickCount(1000);
        EXPECT_TRUE(progress.Continue()) << "a second is not more than a second";
        EXPECT_TRUE(SlotLog().progressTypes.empty());
        AdvanceTickCount(1);
        EXPECT_TRUE(progress.Continue());
        EXPECT_EQ(SlotLog().progressTypes, (std::vector<int>{HVPROG_START, HVPROG_PROGRESS}));
        _HVPROGRESS* record = progress;
        EXPECT_STREQ(record->pszTitle, "正在插入行");
        EXPECT_EQ(record->wModuleID, 100);
        EXPECT_EQ(record->wEventID, 3005);
        SlotLog().answer = [](int code, void*) { return code == 126 ? 1 : 0; };
        AdvanceTickCount(1001);
        EXPECT_FALSE(progress.Continue());
        EXPECT_FALSE(progress.Continue()) << "once stopped it stays stopped";
        SlotLog().answer = nullptr;
    }
    EXPECT_EQ(SlotLog().progressTypes.back(), HVPROG_END);
    reinterpret_cast<int (*)(void*)>(table[0])(handle);
    UseRealTickCount();
}

// ---------------------------------------------------------------------------
// Windows, path, format code, title

TEST_F(SlotTest, GridNumbersAndWindowLists) {
    using Windows = int (*)(void*, HWND*, int);
    other = MakeFrame();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Call<int (*)(void*)>(1, frame), 101);
    EXPECT_EQ(Call<int (*)(void*)>(1, other), 102);
    EXPECT_EQ(Call<int (*)(void*)>(1, nullptr), 0);
    EXPECT_EQ(Call<Windows>(6, handle, nullptr, 0), 2);
    HWND windows[4] = {};
    EXPECT_EQ(Call<Windows>(6, handle, windows, 1), 1);
    EXPECT_EQ(windows[0], frame) << "oldest grid first";
    EXPECT_EQ(Call<Windows>(6, handle, windows, 4), 2);
    EXPECT_EQ(windows[1], other);
    EXPECT_EQ(Call<Windows>(7, other, nullptr, 0), 1);
    EXPECT_EQ(Call<Windows>(7, other, windows, 4), 1);
    EXPECT_EQ(windows[0], other);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(SlotTest, PathFormatCodeAndTitle) {
    using Buffer = int (*)(void*, char*, int);
    using Str = int (*)(void*, const char*);
    ASSERT_EQ(Call<Str>(52, frame, "data/sheet.csv"), 1);
    ASSERT_EQ(Call<Str>(52, frame, "DATA/Sheet.CSV"), 1);
    ASSERT_EQ(Call<Str>(52, frame, "other.csv"), 1);
    EXPECT_EQ(SlotLog().paths,
              (std::vector<std::string>{" -> data/sheet.csv", "DATA/Sheet.CSV -> other.csv"}))
        << "a change of letter case alone is no new path";
    char small[6];
    EXPECT_EQ(Call<Buffer>(51, frame, small, sizeof small), 9) << "the whole length";
    EXPECT_STREQ(small, "other");

    ASSERT_EQ(Call<int (*)(void*, int)>(54, frame, 3), 1);
    ASSERT_EQ(Call<int (*)(void*, int)>(54, frame, 3), 1);
    ASSERT_EQ(Call<int (*)(void*, int)>(54, frame, -1), 1);
    EXPECT_EQ(Count(124), 2);
    EXPECT_EQ(Call<int (*)(void*)>(53, frame), -1);

    ASSERT_EQ(Call<Str>(74, frame, "标题"), 1);
    char title[16];
    EXPECT_EQ(Call<Buffer>(73, frame, title, sizeof title), 6);
    EXPECT_STREQ(title, "标题");
    EXPECT_EQ(Call<Buffer>(73, frame, title, 5), 6);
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
    caller.Errors().Script({1});
    caller.Errors().Clear();
    WKS_REPORT(12345, kWksCheckFailed);
    ASSERT_EQ(caller.Errors().Calls().size(), 2u);
    EXPECT_EQ(caller.Errors().Calls()[1].message.value_or(""), "Unable to load error message 12345");
}

} // namespace
