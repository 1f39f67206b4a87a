/*
 * Exercises a sparse spreadsheet grid through its own calls: sizes and visible limits, style
 * precedence, typed entry, row and column edits, and undo with its limits and failures. The tests
 * share a fixture that joins one grid to a fake host and collects the message ids reported to the
 * caller, while tests that need other limits build their own grid. Take and UsedBoth turn a grid
 * into comparable values, which the random scripts check after every edit, undo and redo. Styles
 * live in one shared, counted table, so tests release the ids they add.
 */
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/ToolbaseHost.h>

#include "grid.h"
#include "style.h"
#include "utils.h"
#include "wkserror.h"

#include <platform/base/Kernel.h>

namespace {

// The host side of a grid: answers notification 125 from a script and
// counts progress questions and redraws.
class FakeHost : public WksGridHost {
public:
    // The data pointer is cast only under code 125, since its type depends on the code. The answer
    // travels back through the same struct, so it must be filled in before returning.
    int Notify(int code, void* data) override {
        if (code == 125) {
            auto* q = static_cast<WksUndoSpaceQuestion*>(data);
            ++questions;
            q->answer = undoAnswer;
            q->extra = extra;
        }
        return 0;
    }
    void Redraw(const WksRange&, int) override { ++redraws; }
    // Tests change this before recording: 2 goes on without undo, and 7 is refused with
    // kWksErrAnswer.
    int undoAnswer = 1;
    int extra = 1 << 20;
    int questions = 0;
    int redraws = 0;
};

// Cancels on the n-th question.
class CancelAfter : public WksProgress {
public:
    explicit CancelAfter(int n) : left(n) {}
    // The count drops before the test: with 3 the answers are true, true, false, and with 1 the
    // first question already cancels. Later questions stay false because left keeps falling.
    bool Continue() override { return --left > 0; }
    int left;
};

using Snapshot = std::map<std::tuple<int, int, int>, std::string>;

// The style a cell without a style of its own shows: the latest of its row's,
// its column's and the sheet's.
int Inherited(const WksGrid& g, int row, int column) {
    auto r = g.Rows().find(row);
    auto c = g.Columns().find(column);
    // An entry whose style is 0 counts as sequence 0, just like a missing entry, so it can't win
    // over a style that was really set.
    uint32_t rs = r != g.Rows().end() && r->second.style != 0 ? r->second.styleSequence : 0;
    uint32_t cs = c != g.Columns().end() && c->second.style != 0 ? c->second.styleSequence : 0;
    // The highest sequence wins. With row 5, column 3 and sheet 4 the column loses to the row, and
    // 5 > 4 gives the row's style. A missing entry has sequence 0 and loses its comparison, so its
    // end iterator is not dereferenced.
    if (cs > rs)
        return cs > g.defaultStyleSequence ? c->second.style : g.defaultStyle;
    return rs > g.defaultStyleSequence ? r->second.style : g.defaultStyle;
}

// Everything a user can see of a grid: cells with value and style, the sizes
// and styles of rows and columns, the defaults.
Snapshot Take(const WksGrid& g) {
    // The first part of a key keeps the kinds apart: 0 for cells, 1 for columns, 2 for rows and 3
    // for the sheet's defaults. Unused parts are 0.
    Snapshot s;
    for (const auto& [column, entry] : g.Columns()) {
        // Entries without a width or style sequence of their own are skipped, so an entry that an
        // undone edit leaves behind doesn't make two equal sheets differ.
        if (entry.width != -1 || entry.styleSequence != 0)
            s[{1, column, 0}] = std::to_string(entry.width) + "/" + std::to_string(entry.style);
        for (const WksCellBlock* b = entry.firstBlock; b != nullptr; b = b->next)
            for (int i = 0; i < kWksBlockRows; ++i) {
                const WksCell& c = b->cells[i];
                // A block stores only its number, so the sheet row is the block's first row plus
                // the position inside it.
                int row = b->number * kWksBlockRows + i;
                // A cell's own style shows only where it differs from what
                // the cell would inherit.
                if (c.CellType() == 0 && (c.Style() == 0 || c.Style() == Inherited(g, row, column)))
                    continue;
                // The cell type is part of the value, so a number typed as 1.5E3 and a plain 1500
                // compare as different although both hold 1500.
                std::string v = c.CellType() == WksCell::kText
                                    ? std::string("t:") + c.Text()
                                    : "n" + std::to_string(c.CellType()) + ":" + std::to_string(c.Number());
                // The effective style is stored, not the cell's own, so a cell compares equal
                // whether it holds a style itself or inherits the same one.
                s[{0, row, column}] = v + "/" + std::to_string(g.EffectiveStyle(row, column));
            }
    }
    for (const auto& [row, entry] : g.Rows())
        if (entry.height != -1 || entry.styleSequence != 0)
            s[{2, row, 0}] = std::to_string(entry.height) + "/" + std::to_string(entry.style);
    // This entry is written even for an empty sheet, so a change of the defaults alone still shows
    // as a difference.
    s[{3, 0, 0}] = std::to_string(g.defaultStyle) + "/" + std::to_string(g.defaultColumnWidth) + "/" +
                   std::to_string(g.defaultRowHeight);
    return s;
}

// The used range the grid keeps beside a fresh walk of its cells.
std::string UsedBoth(WksGrid& g) {
    int kept[4], scanned[4];
    // Both calls fill first row, first column, last row, last column in that order. The kept range
    // is updated along with edits, so comparing it with a scan finds an edit that forgot to update
    // it.
    bool a = g.UsedRange(&kept[0], &kept[1], &kept[2], &kept[3]);
    bool b = g.ScanUsedRange(&scanned[0], &scanned[1], &scanned[2], &scanned[3]);
    auto text = [](bool any, const int* r) {
        // A sheet whose one used cell is row 7, column 0 gives "1:7,0:7,0".
        return std::to_string(any) + ":" + std::to_string(r[0]) + "," + std::to_string(r[1]) + ":" +
               std::to_string(r[2]) + "," + std::to_string(r[3]);
    };
    std::string k = text(a, kept), s = text(b, scanned);
    // A fixed word on success lets callers compare with "same", and a failure then prints both
    // ranges by itself.
    return k == s ? "same" : "kept " + k + " scanned " + s;
}

// Adds a style that differs from the default in its kind and decimals. The id comes with one use
// that belongs to the caller, who must give it back with Release; uses by cells and rows are
// counted on top.
int StyleWithDecimals(int decimals) {
    WksCellStyle s = WksCellStyle::Default();
    s.SetKind(1, decimals, 0, 0);
    return WksStyleTable::Instance().Add(s);
}

// Members are built in this order and destroyed in reverse. The grid comes last because it takes
// the host's address, and because a grid can still report an error while it is being destroyed,
// when the caller fixture must be alive.
class GridTest : public testing::Test {
protected:
    GridTest() : grid(101, 4096, 1000, &host) {}
    testkit::CallerInstanceFixture caller;
    FakeHost host;
    WksGrid grid;

    // Gives the ids in the order they were reported. Reading doesn't empty the list, so a test
    // that compares the whole vector also proves that nothing else was reported earlier.
    std::vector<int> Reported() {
        std::vector<int> ids;
        for (const auto& c : caller.Errors().Calls())
            ids.push_back(c.messageId);
        return ids;
    }
};

TEST_F(GridTest, CornerCellMakesOneBlockAndReadingCreatesNothing) {
    EXPECT_EQ(grid.FindCell(5, 5), nullptr);
    EXPECT_EQ(grid.BlockCount(), 0u);
    ASSERT_EQ(grid.ClearCell(7, 7), 1) << "clearing a missing block succeeds";
    EXPECT_EQ(grid.BlockCount(), 0u);
    // One cell in the far corner needs one block and one column entry, however many empty rows and
    // columns lie before it.
    ASSERT_EQ(grid.SetNumber(kWksLast, kWksLast, 4.5), 1);
    EXPECT_EQ(grid.BlockCount(), 1u);
    EXPECT_EQ(grid.Columns().size(), 1u);
    EXPECT_EQ(grid.FindCell(kWksLast, kWksLast)->Number(), 4.5);
    int r1, c1, r2, c2;
    ASSERT_TRUE(grid.UsedRange(&r1, &c1, &r2, &c2));
    EXPECT_EQ(std::vector<int>({r1, c1, r2, c2}), std::vector<int>({kWksLast, kWksLast, kWksLast, kWksLast}));
}

TEST_F(GridTest, DefaultsAndSizes) {
    // Sizes count 256ths of a pixel at 96 pixels per inch, and the factor 1440 turns them into
    // twips. A height of 17 pixels is 4352, and 4352 * 1440 / 24576 = 255 twips, or 12.75 points.
    EXPECT_EQ(plat::MulDiv(grid.defaultColumnWidth, 1440, 96 * 256), 1012) << "8.43 characters of 8 pixels";
    EXPECT_EQ(plat::MulDiv(grid.defaultRowHeight, 1440, 96 * 256), 255) << "12.75 points";
    ASSERT_EQ(grid.SetColumnWidth(3, 0, true), 1);
    // Width 0 is an own width that hides the column, which is not the same as having none.
    EXPECT_FALSE(grid.HasDefaultWidth(3));
    EXPECT_EQ(grid.ColumnWidth(3), 0);
    ASSERT_EQ(grid.SetColumnWidth(kWksLast, 0, true), 1);
    EXPECT_EQ(grid.lastVisibleColumn, kWksLast - 1) << "hiding the last column moves the limit left";
    ASSERT_EQ(grid.SetDefaultWidth(1000, true), 1);
    EXPECT_TRUE(grid.HasDefaultWidth(3)) << "a new default removes every own width";
    EXPECT_EQ(grid.ColumnWidth(3), 1000);
}

// Limits follow single size changes and default changes; steps jump over
// hidden indexes and fail when they would leave the limits.
TEST_F(GridTest, LimitsAndStepsOverHiddenColumnsAndRows) {
    // The last column is hidden first, so the second call must look past a column that is already
    // hidden to find the new limit.
    ASSERT_EQ(grid.SetColumnWidth(kWksLast, 0, true), 1);
    ASSERT_EQ(grid.SetColumnWidth(kWksLast - 1, 0, true), 1);
    EXPECT_EQ(grid.lastVisibleColumn, kWksLast - 2) << "hiding the last visible column steps back over both";
    ASSERT_EQ(grid.SetColumnWidth(kWksLast, 500, true), 1);
    EXPECT_EQ(grid.lastVisibleColumn, kWksLast) << "showing a column beyond the limit moves it out";
    ASSERT_EQ(grid.SetColumnWidth(0, 0, true), 1);
    EXPECT_EQ(grid.firstVisibleColumn, 1);

    // The new default also wipes the width of 500 set above. With no visible column left, both
    // limits fall back to 0.
    ASSERT_EQ(grid.SetDefaultWidth(0, true), 1);
    EXPECT_EQ(std::make_pair(grid.firstVisibleColumn, grid.lastVisibleColumn), std::make_pair(0, 0))
        << "nothing is visible";
    // Under a default of 0 only columns with an own width above 0 are visible. Column 9 is shown
    // before 5, so the first limit has to end on the smaller index although it came later.
    ASSERT_EQ(grid.SetColumnWidth(9, 700, true), 1);
    ASSERT_EQ(grid.SetColumnWidth(5, 700, true), 1);
    EXPECT_EQ(std::make_pair(grid.firstVisibleColumn, grid.lastVisibleColumn), std::make_pair(5, 9));

    // Rows 3 to 5 hidden under the default height.
    for (int row = 3; row <= 5; ++row)
        ASSERT_EQ(grid.SetRowHeight(row, 0, true), 1);
    // ok is the expected result and to the expected index afterwards. In the refused cases to
    // equals from, since a failed step must leave the index alone.
    struct Step {
        bool rows;
        int from, steps;
        bool countCurrent;
        int ok, to;
    };
    // Only columns 5 and 9 are visible here, and rows 3 to 5 are hidden. From row 2 with three
    // steps and the start counted, the steps are 2, 6 and 7, so the result is 7. From hidden row 4
    // the start doesn't count, and one step lands on 6.
    const Step steps[] = {
        {false, 5, 1, false, 1, 9},  // sparse: from entry to entry
        {false, 9, -1, false, 1, 5}, //
        {false, 9, 1, false, 0, 9},  // past the last limit
        {false, 5, 2, false, 0, 5},  //
        {false, 7, 1, false, 1, 9},  // from a hidden index
        {false, 4, 1, false, 0, 4},  // outside the limits
        {true, 2, 1, false, 1, 6},   // over the hidden run
        {true, 6, -1, false, 1, 2},  //
        {true, 2, 3, true, 1, 7},    // the visible start counts as a step
        {true, 4, 1, true, 1, 6},    // a hidden start does not
        {true, kWksLast, 1, false, 0, kWksLast},
        {true, 0, -1, false, 0, 0},
        {true, 8, 0, false, 1, 8},
    };
    for (const Step& st : steps) {
        int index = st.from;
        int ok = st.rows ? grid.StepRow(&index, st.steps, st.countCurrent)
                         : grid.StepColumn(&index, st.steps, st.countCurrent);
        // Result and index are compared as a pair, so the index is checked for refused steps too.
        EXPECT_EQ(std::make_pair(ok, index), std::make_pair(st.ok, st.to))
            << (st.rows ? "row " : "column ") << st.from << " by " << st.steps;
    }
    // Hidden column 6 lies between the visible 5 and 9, and the sign of the second argument picks
    // the side.
    EXPECT_EQ(grid.NearestColumn(6, 1), 9);
    EXPECT_EQ(grid.NearestColumn(6, -1), 5);
    EXPECT_EQ(grid.NearestColumn(0, -1), 5) << "clamped into the limits first";
    EXPECT_EQ(grid.NearestRow(4, 1), 6);
    EXPECT_EQ(grid.NearestRow(4, -1), 2);

    ASSERT_EQ(grid.SetDefaultWidth(1000, true), 1);
    EXPECT_EQ(std::make_pair(grid.firstVisibleColumn, grid.lastVisibleColumn), std::make_pair(0, kWksLast))
        << "a new default removes the hidden widths too";
}

// While updates are held, changes only mark what is pending; the release
// recomputes stale limits and redraws the whole sheet once.
TEST_F(GridTest, HeldUpdatesRedrawOnceAtRelease) {
    // Passing false begins the hold and passing true ends it.
    grid.SetUpdatesHeld(false);
    for (int row = 0; row < 50; ++row)
        ASSERT_EQ(grid.SetNumber(row, 0, row), 1);
    ASSERT_EQ(grid.SetColumnWidth(0, 0, true), 1);
    ASSERT_EQ(grid.SetRowHeight(kWksLast, 0, true), 1);
    EXPECT_EQ(host.redraws, 0);
    EXPECT_EQ(grid.firstVisibleColumn, 0) << "limits wait for the release";
    // Holds don't nest: after this second one, a single release is enough to redraw, and a further
    // release does nothing.
    grid.SetUpdatesHeld(false);
    EXPECT_EQ(host.redraws, 0) << "holding twice changes nothing";
    grid.SetUpdatesHeld(true);
    EXPECT_EQ(host.redraws, 1);
    EXPECT_EQ(grid.firstVisibleColumn, 1);
    EXPECT_EQ(grid.lastVisibleRow, kWksLast - 1);
    grid.SetUpdatesHeld(true);
    EXPECT_EQ(host.redraws, 1);

    grid.SetUpdatesHeld(false);
    grid.SetUpdatesHeld(true);
    EXPECT_EQ(host.redraws, 1) << "nothing arrived meanwhile";
    // With no hold in force a change redraws at once, which takes the count from 1 to 2.
    ASSERT_EQ(grid.SetNumber(60, 0, 1), 1);
    EXPECT_EQ(host.redraws, 2);
}

TEST_F(GridTest, RowStyleAloneIsAUsedRange) {
    int style = StyleWithDecimals(3);
    ASSERT_EQ(grid.SetRowStyle(7, style, true), 1);
    int r1, c1, r2, c2;
    ASSERT_TRUE(grid.UsedRange(&r1, &c1, &r2, &c2));
    // The row has a style but no cells, so its used range shrinks to column 0.
    EXPECT_EQ(std::vector<int>({r1, c1, r2, c2}), std::vector<int>({7, 0, 7, 0}));
    WksStyleTable::Instance().Release(style);
}

TEST_F(GridTest, EffectiveStyleTakesTheLatestOfRowColumnAndSheet) {
    int a = StyleWithDecimals(1), b = StyleWithDecimals(2), c = StyleWithDecimals(4);
    ASSERT_EQ(grid.SetRowStyle(2, a, true), 1);
    EXPECT_EQ(grid.EffectiveStyle(2, 9), a);
    // StyleSource names the winner: 2 stands for the row, and further down 3 stands for the cell
    // itself.
    EXPECT_EQ(grid.StyleSource(2, 9), 2);
    ASSERT_EQ(grid.SetDefaultStyle(b, true), 1);
    EXPECT_EQ(grid.EffectiveStyle(2, 9), b) << "a later sheet default hides the row style";
    // The row already has this style, yet setting it again must give it a new sequence number.
    // Without that the later sheet default would keep hiding it.
    ASSERT_EQ(grid.SetRowStyle(2, a, true), 1);
    EXPECT_EQ(grid.EffectiveStyle(2, 9), a);
    ASSERT_EQ(grid.SetCellStyle(2, 9, c), 1);
    EXPECT_EQ(grid.StyleSource(2, 9), 3);
    // One use belongs to the test and one to the cell. Setting the cell's style to 0 gives the
    // cell's use back, which leaves 1.
    EXPECT_EQ(WksStyleTable::Instance().UseCount(c), 2);
    ASSERT_EQ(grid.SetCellStyle(2, 9, 0), 1);
    EXPECT_EQ(WksStyleTable::Instance().UseCount(c), 1);
    for (int s : {a, b, c})
        WksStyleTable::Instance().Release(s);
}

TEST_F(GridTest, CellTextFormatsWithTheShownStyle) {
    int style = StyleWithDecimals(2);
    grid.SetCellStyle(0, 0, style);
    // Storing a value keeps the style the cell already has, so 2.5 comes out with two decimals.
    grid.SetNumber(0, 0, 2.5);
    char out[16];
    // When the text fits, the result is its length without the terminator, here 4.
    EXPECT_EQ(grid.CellText(0, 0, out, sizeof out), 4);
    EXPECT_STREQ(out, "2.50");
    grid.SetText(1, 0, "a longer text");
    // The text has 13 characters, so the result is 14 and tells the caller that it was cut. A
    // buffer of 5 takes four characters and the terminator.
    EXPECT_EQ(grid.CellText(1, 0, out, 5), 14) << "the full length + 1";
    EXPECT_STREQ(out, "a lo");
    WksStyleTable::Instance().Release(style);
}

// A case with a text checks the stored text and one without checks the number. For kEmpty neither
// is compared, only the type.
struct EnterCase {
    const char* name;
    const char* typed;
    int type;
    const char* text;
    double number;
};

// A leading apostrophe is dropped where the rest is a number, which is then kept as text, but it
// stays in front of other text. Blanks are accepted before a number and not after it, and a number
// too large for a double stays text.
const EnterCase kEnterCases[] = {
    {"ApostropheNumber", "'12", WksCell::kText, "12", 0},
    {"ApostropheText", "'abc", WksCell::kText, "'abc", 0},
    {"Exponent", "1.5E3", WksCell::kTypedNumber, nullptr, 1500},
    {"Plain", "1500", WksCell::kNumber, nullptr, 1500},
    {"LeadingBlank", " 7", WksCell::kNumber, nullptr, 7},
    {"TrailingBlank", "7 ", WksCell::kText, "7 ", 0},
    {"Hex", "0x1A", WksCell::kText, "0x1A", 0},
    {"Infinity", "inf", WksCell::kText, "inf", 0},
    {"Overflow", "1e999", WksCell::kText, "1e999", 0},
    {"Empty", "", WksCell::kEmpty, nullptr, 0},
};

class EnterText : public GridTest, public testing::WithParamInterface<EnterCase> {};

TEST_P(EnterText, Stores) {
    const EnterCase& c = GetParam();
    // The old value makes sure the cell exists, so FindCell finds it in the empty case too, and
    // shows that entry replaces what was there.
    grid.SetNumber(0, 0, 99);
    ASSERT_EQ(WksEnterText(grid, 0, 0, c.typed), 1);
    const WksCell* cell = grid.FindCell(0, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->CellType(), c.type);
    if (c.text != nullptr) {
        EXPECT_STREQ(cell->Text(), c.text);
    } else if (c.type != WksCell::kEmpty) {
        EXPECT_EQ(cell->Number(), c.number);
    }
}

// The name becomes part of the test's name, so names in the table must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EnterText, testing::ValuesIn(kEnterCases),
                         [](const testing::TestParamInfo<EnterCase>& info) { return info.param.name; });

TEST(ParseNumber, LocaleCharacters) {
    // WksCurrentLocale hands out the shared locale by reference, so a copy is kept and put back.
    // The checks before that are EXPECT and not ASSERT, because an early return would leave the
    // comma in place for later tests.
    WksLocale saved = WksCurrentLocale();
    WksCurrentLocale().decimalSeparator = ',';
    double v = 0;
    EXPECT_TRUE(WksParseNumber("1,5", &v));
    EXPECT_EQ(v, 1.5);
    WksCurrentLocale() = saved;
    // The same text is refused once the comma is no longer the decimal separator.
    EXPECT_FALSE(WksParseNumber("1,5", &v));
}

TEST_F(GridTest, InsertPastTheLastRowIsRefusedUnchanged) {
    grid.SetNumber(999'999'995, 3, 1);
    Snapshot before = Take(grid);
    // Rows 0 to 9 are ten rows, so the cell would land on row 1,000,000,005, past the last row
    // 999,999,999. The refusal has to come before anything moves, which the snapshots check.
    EXPECT_EQ(grid.InsertRows(0, 9, nullptr), 0);
    EXPECT_EQ(grid.TakeError(), kWksErrPastLastRow);
    EXPECT_EQ(Reported(), std::vector<int>({10028}));
    EXPECT_EQ(Take(grid), before);
    grid.ClearCell(999'999'995, 3);
    // 999,999,989 + 10 = 999,999,999, exactly the last row, so this insert fits. The cell just
    // cleared near the edge must not stand in its way.
    grid.SetNumber(999'999'989, 3, 1);
    EXPECT_EQ(grid.InsertRows(0, 9, nullptr), 1);
    EXPECT_EQ(grid.FindCell(kWksLast, 3)->Number(), 1);
}

TEST_F(GridTest, EditsMoveCellsAndEntries) {
    WksGrid empty(102, 4096, 10, nullptr);
    EXPECT_EQ(empty.InsertRows(0, 4, nullptr), 1) << "an empty sheet has nothing to move";

    grid.SetNumber(0, 0, 1);
    grid.SetNumber(5, 0, 2);
    grid.SetText(7, 1, "x");
    grid.SetRowHeight(6, 512, true);
    // The bounds are inclusive, so rows 2 to 3 shift everything below by two: 5 to 7, 7 to 9, and
    // the height of row 6 to row 8.
    ASSERT_EQ(grid.InsertRows(2, 3, nullptr), 1);
    EXPECT_EQ(grid.FindCell(7, 0)->Number(), 2);
    EXPECT_STREQ(grid.FindCell(9, 1)->Text(), "x");
    EXPECT_EQ(grid.RowHeight(8), 512);
    EXPECT_EQ(grid.FindCell(5, 0)->CellType(), 0);

    // Deletes five rows, which takes both moved cells and the own height of row 8 with them. Row 0
    // lies above and stays.
    ASSERT_EQ(grid.DeleteRows(5, 9, nullptr), 1);
    EXPECT_EQ(grid.FindCell(7, 0)->CellType(), 0);
    EXPECT_EQ(grid.FindCell(9, 1)->CellType(), 0);
    EXPECT_TRUE(grid.HasDefaultHeight(8));
    EXPECT_EQ(grid.FindCell(0, 0)->Number(), 1);

    grid.SetColumnWidth(4, 300, true);
    grid.SetColumnWidth(kWksLast - 1, 300, true);
    // Two columns go in, so column 4 moves to 6 and the number from column 0 to 2. The width at
    // kWksLast - 1 would land past the edge and is lost, whereas a cell with a value there would
    // make an insert fail.
    ASSERT_EQ(grid.InsertColumns(0, 1, nullptr), 1) << "a width-only column past the edge is dropped";
    EXPECT_EQ(grid.FindCell(0, 2)->Number(), 1);
    EXPECT_EQ(grid.ColumnWidth(6), 300);
    EXPECT_TRUE(grid.HasDefaultWidth(kWksLast));
    // Columns 0 to 2 hold the number and go, and the width moves from 6 to 3.
    ASSERT_EQ(grid.DeleteColumns(0, 2, nullptr), 1);
    EXPECT_EQ(grid.ColumnWidth(3), 300);
    const WksCell* moved = grid.FindCell(0, 0);
    // The column may have no block left at all, so a missing cell is as good as an empty one.
    EXPECT_TRUE(moved == nullptr || moved->CellType() == 0);
}

TEST_F(GridTest, ClearFormatsHidesRowStyle) {
    int style = StyleWithDecimals(3);
    grid.SetNumber(4, 2, 1.25);
    grid.SetRowStyle(4, style, true);
    grid.SetNumber(4, 0, 7);
    // The third argument selects what goes: 12 clears the formats and 1, used below, the values.
    ASSERT_EQ(grid.ClearCells(WksRange{4, 0, 4, 2}, 12, nullptr), 1);
    // Cell (4, 1) had nothing of its own, yet the style of row 4 is newer than the sheet's. To
    // show the default again the cell must store the default style itself, which makes the cell
    // the source.
    EXPECT_EQ(grid.StyleSource(4, 1), 3);
    EXPECT_EQ(grid.EffectiveStyle(4, 1), grid.defaultStyle);
    // A cell style of 0 means no own style, so the default needs a real id for a cell to be able
    // to store it.
    EXPECT_NE(grid.defaultStyle, 0);
    EXPECT_EQ(grid.FindCell(4, 0)->Number(), 7) << "clearing formats keeps the values";
    ASSERT_EQ(grid.ClearCells(WksRange{0, 0, 10, 10}, 1, nullptr), 1);
    EXPECT_EQ(grid.FindCell(4, 0)->CellType(), 0);
    EXPECT_EQ(grid.FindCell(4, 0)->Style(), grid.defaultStyle) << "clearing values keeps the styles";
    WksStyleTable::Instance().Release(style);
}

// ---------------------------------------------------------------------------
// Undo

TEST_F(GridTest, UndoAndRedoOfOneOperation) {
    // Set outside any record, so this text doesn't become a step of its own on the undo list.
    grid.SetText(1, 1, "keep");
    grid.BeginRecord("Clear");
    grid.ClearCells(WksRange{0, 0, 5, 5}, 13, nullptr);
    ASSERT_EQ(grid.EndRecord(true), 1);
    char name[40];
    ASSERT_TRUE(grid.UndoName(name, sizeof name));
    EXPECT_STREQ(name, "Clear");
    ASSERT_EQ(grid.Undo(nullptr), 1);
    EXPECT_STREQ(grid.FindCell(1, 1)->Text(), "keep");
    ASSERT_EQ(grid.Redo(nullptr), 1);
    EXPECT_EQ(grid.FindCell(1, 1)->CellType(), 0);
    EXPECT_EQ(grid.UndoCount(), 1u) << "redo keeps the undo list";
}

TEST_F(GridTest, UndoListRules) {
    // With one level the second record pushes out the first. Undo then goes back from 1 to 0, and
    // the value from before the first record is out of reach.
    grid.SetLevels(1);
    for (int i = 0; i < 2; ++i) {
        grid.BeginRecord("Set");
        grid.SetNumber(0, 0, i);
        grid.EndRecord(true);
    }
    EXPECT_EQ(grid.UndoCount(), 1u);
    ASSERT_EQ(grid.Undo(nullptr), 1);
    EXPECT_EQ(grid.FindCell(0, 0)->Number(), 0);
    EXPECT_EQ(grid.Undo(nullptr), 0);
    EXPECT_EQ(grid.TakeError(), kWksErrNoStep);

    grid.SetLevels(10);
    grid.BeginRecord("First");
    grid.SetNumber(0, 0, 4);
    grid.EndRecord(true);
    grid.BeginRecord("Outer");
    // Records nest. Ending the inner one succeeds but stores nothing yet, so Undo is still
    // refused, and the change ends up in the single step named by the outer record.
    grid.BeginRecord("Inner");
    grid.SetNumber(0, 0, 5);
    EXPECT_EQ(grid.EndRecord(true), 1);
    EXPECT_EQ(grid.Undo(nullptr), 0) << "a record is still open";
    EXPECT_EQ(grid.TakeError(), kWksErrRecordOpen);
    // The list holds just this one id, so the earlier undo without a step set an error but
    // reported nothing to the caller.
    EXPECT_EQ(Reported(), std::vector<int>({10103}));
    grid.EndRecord(true);
    char name[40];
    grid.UndoName(name, sizeof name);
    EXPECT_STREQ(name, "Outer");
    EXPECT_EQ(grid.RedoCount(), 0u) << "a new operation empties the redo list";

    grid.BeginRecord("Nothing");
    ASSERT_EQ(grid.EndRecord(true), 1);
    EXPECT_EQ(grid.Undo(nullptr), 1) << "an empty record is stored and undone";
}

TEST_F(GridTest, DestroyingAGridWithAnOpenRecordReportsAndReleasesIt) {
    int style = StyleWithDecimals(6);
    {
        // The inner scope destroys the grid while its record is open.
        WksGrid g(104, 4096, 10, nullptr);
        g.SetCellStyle(0, 0, style);
        g.BeginRecord("Open");
        // The cell gives up its use, but the open record keeps the old cell for undo and with it a
        // use of the style. Dropping the record must release that use.
        g.SetCellStyle(0, 0, 0);
        EXPECT_EQ(WksStyleTable::Instance().UseCount(style), 2) << "the table's and the saved cell's";
    }
    EXPECT_EQ(Reported(), std::vector<int>({10103}));
    EXPECT_EQ(WksStyleTable::Instance().UseCount(style), 1);
    WksStyleTable::Instance().Release(style);
}

TEST_F(GridTest, FailedOperationRollsBackAtOnce) {
    grid.SetNumber(0, 0, 1);
    grid.BeginRecord("Keep");
    grid.SetNumber(0, 0, 2);
    grid.EndRecord(true);
    grid.BeginRecord("Fail");
    grid.SetNumber(0, 0, 3);
    grid.SetText(1, 0, "gone");
    // Ending with false undoes the changes straight away and returns 0. The value goes back to 2,
    // the state when this record began, and not to 1.
    EXPECT_EQ(grid.EndRecord(false), 0);
    EXPECT_EQ(grid.FindCell(0, 0)->Number(), 2);
    EXPECT_EQ(grid.FindCell(1, 0)->CellType(), 0);
    EXPECT_EQ(grid.UndoCount(), 1u) << "the lists stay as they were";
}

TEST_F(GridTest, UndoSpaceQuestion) {
    // The second argument is the undo space. At 64 it is too small for twenty saved cells, so the
    // host gets asked.
    WksGrid small(103, 64, 10, &host);
    host.undoAnswer = 2;
    small.BeginRecord("Big");
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(small.SetNumber(i, 0, i), 1);
    small.EndRecord(true);
    EXPECT_GT(host.questions, 0);
    EXPECT_EQ(small.UndoCount(), 0u) << "going on without undo forgets the history";
    EXPECT_EQ(small.FindCell(19, 0)->Number(), 19);

    // This is no valid answer, so the SetNumber that raised the question fails and the loop stops
    // there.
    host.undoAnswer = 7;
    small.BeginRecord("Bad");
    for (int i = 0; i < 20 && small.SetNumber(i, 1, i) == 1; ++i) {
    }
    // Although true is passed, the record has already failed, so ending it rolls back the numbers
    // stored before the question.
    small.EndRecord(true);
    EXPECT_EQ(small.TakeError(), kWksErrAnswer);
    EXPECT_EQ(Reported().back(), 10118);
    const WksCell* cell = small.FindCell(0, 1);
    EXPECT_TRUE(cell == nullptr || cell->CellType() == 0) << "the failed operation was rolled back";
}

TEST_F(GridTest, CancelledUndoPutsEverythingBack) {
    for (int i = 0; i < 50; ++i)
        grid.SetNumber(i, 0, i);
    Snapshot before = Take(grid);
    grid.BeginRecord("Clear");
    grid.ClearCells(WksRange{0, 0, 49, 0}, 1, nullptr);
    for (int i = 0; i < 5; ++i)
        grid.SetText(60 + i, 0, "after");
    grid.EndRecord(true);
    Snapshot after = Take(grid);
    // The third question comes when part of the step has already been undone. That part must be
    // applied again, so the sheet must match after and the step must stay on the list.
    CancelAfter cancel(3);
    EXPECT_EQ(grid.Undo(&cancel), 0);
    EXPECT_EQ(grid.TakeError(), kWksErrCancelled);
    EXPECT_EQ(Take(grid), after);
    EXPECT_EQ(grid.UndoCount(), 1u);
    ASSERT_EQ(grid.Undo(nullptr), 1);
    EXPECT_EQ(Take(grid), before);
}

// Cell moves against a plain model on seeded random sheets whose cells
// span several blocks (moved a run of cells at a time) or a long sparse span
// (moved cell by cell): what leaves the source range arrives shifted, what
// the target range held is overwritten, the rest stays.
TEST_F(GridTest, RandomCellMovesMatchAPlainModel) {
    using Model = std::map<std::pair<int, int>, std::string>; // (column, row) -> value/style
    // Collects the cells exactly as held, with their own style and without what they inherit,
    // because a raw move carries cells and leaves row and column styles out of it.
    auto held = [](const WksGrid& g) {
        Model m;
        g.ForEachHeldCell([&](int row, int column, const WksCell& c) {
            std::string v = c.CellType() == WksCell::kText
                                ? std::string("t:") + c.Text()
                                : "n" + std::to_string(c.CellType()) + ":" + std::to_string(c.Number());
            // The callback gets the row first, but the key puts the column first, so the lookups
            // below read at.first as the column.
            m[{column, row}] = v + "/" + std::to_string(c.Style());
            return true;
        });
        return m;
    };
    // The seed fixes the engine's output, but how distributions use it is left to the standard
    // library, so a failing sheet repeats with the same library and may differ with another.
    std::mt19937 rng(2468);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int styles[2] = {StyleWithDecimals(1), StyleWithDecimals(2)};
    for (int sheet = 0; sheet < 40; ++sheet) {
        WksGrid g(300 + sheet, 1 << 16, 10, &host);
        for (int i = 0; i < 300; ++i) {
            int row = pick(0, 3500), column = pick(0, 7);
            switch (pick(0, 2)) {
            case 0:
                g.SetNumber(row, column, pick(-50, 50) / 2.0);
                break;
            case 1:
                g.SetText(row, column, ("x" + std::to_string(i)).c_str());
                break;
            default:
                g.SetCellStyle(row, column, styles[pick(0, 1)]);
                break;
            }
        }
        // Every other sheet has a few cells far down, so that moves over
        // them cross a long span of missing blocks.
        bool sparse = sheet % 2 == 1;
        for (int i = 0; sparse && i < 5; ++i)
            g.SetNumber(600000 + pick(0, 2000), pick(0, 7), i);
        for (int move = 0; move < 6; ++move) {
            bool vertical = pick(0, 1) == 0;
            int r1 = pick(0, 3000), c1 = pick(0, 6);
            // A reach of 700000 rows from any start covers the far cells between 600000 and
            // 602000, so some moves carry both groups and cross the empty span between them.
            WksRange r{r1, c1, r1 + (sparse && pick(0, 1) ? 700000 : pick(0, 1500)), c1 + pick(0, 3)};
            // The lower bound keeps the target on the sheet: a range starting at row 500 moves up
            // by at most 500.
            int d = vertical ? pick(-r.firstRow, 1200) : pick(-r.firstColumn, 4);
            Model before = held(g), expected;
            auto inside = [](const WksRange& x, int column, int row) { return x.Contains(row, column); };
            WksRange t = r;
            (vertical ? t.firstRow : t.firstColumn) += d;
            (vertical ? t.lastRow : t.lastColumn) += d;
            // Cells outside both source and target stay. For rows 0 to 10 moved down by 3, rows 0
            // to 2 become empty and 11 to 13 lose what they held.
            for (const auto& [at, v] : before)
                if (!inside(r, at.first, at.second) && !inside(t, at.first, at.second))
                    expected[at] = v;
            // Values come from the copy taken before the move, so overlapping ranges can't mix old
            // and moved cells.
            for (const auto& [at, v] : before)
                if (inside(r, at.first, at.second))
                    expected[{at.first + (vertical ? 0 : d), at.second + (vertical ? d : 0)}] = v;
            ASSERT_EQ(UsedBoth(g), "same");
            ASSERT_EQ(g.MoveCellsRaw(r, d, vertical, nullptr), 1);
            ASSERT_EQ(UsedBoth(g), "same");
            ASSERT_EQ(held(g), expected)
                << "sheet " << sheet << " move " << move << (vertical ? " rows " : " columns ") << r.firstRow
                << "," << r.firstColumn << ":" << r.lastRow << "," << r.lastColumn << " by " << d;
        }
    }
    for (int s : styles)
        WksStyleTable::Instance().Release(s);
}

// Random edit scripts undo and redo to equality at every step.
TEST_F(GridTest, RandomScriptsUndoAndRedoToEquality) {
    std::mt19937 rng(12345);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int styles[3] = {StyleWithDecimals(1), StyleWithDecimals(2), StyleWithDecimals(3)};
    for (int script = 0; script < 60; ++script) {
        WksGrid g(200 + script, 1 << 16, 1000, &host);
        // history[0] is the fresh sheet and history[i] the state after the i-th step, which makes
        // ops[i - 1] the operation between history[i - 1] and history[i].
        std::vector<Snapshot> history{Take(g)};
        std::vector<int> ops;
        for (int step = 0; step < 30; ++step) {
            g.BeginRecord("step");
            // The small area makes the operations hit the same cells, rows and columns again and
            // again, which is where undo has the most to restore.
            int r = pick(0, 30), c = pick(0, 6), r2 = r + pick(0, 4), c2 = c + pick(0, 2);
            int op = pick(0, 13);
            ops.push_back(op);
            switch (op) {
            case 0:
                g.SetNumber(r, c, pick(-100, 100) / 4.0);
                break;
            case 1:
                g.SetText(r, c, ("t" + std::to_string(step)).c_str());
                break;
            case 2:
                g.ClearCell(r, c);
                break;
            case 3:
                g.SetCellStyle(r, c, styles[pick(0, 2)]);
                break;
            case 4:
                g.SetRowStyle(r, styles[pick(0, 2)], true);
                break;
            case 5:
                // Gives widths from 0 to 1024, so some steps hide the column.
                g.SetColumnWidth(c, pick(0, 4) * 256, true);
                break;
            case 6:
                g.InsertRows(r, r2, nullptr);
                break;
            case 7:
                g.DeleteRows(r, r2, nullptr);
                break;
            case 8:
                g.InsertColumns(c, c2, nullptr);
                break;
            case 9:
                if (!g.DeleteColumns(c, c2, nullptr))
                    ADD_FAILURE() << "delete columns " << c << " " << c2 << " error " << g.lastError;
                break;
            case 10:
                g.InsertCellsDown(WksRange{r, c, r2, c2}, nullptr);
                break;
            case 11:
                g.DeleteCellsLeft(WksRange{r, c, r2, c2}, nullptr);
                break;
            case 12:
                g.ClearCells(WksRange{r, c, r2, c2}, pick(0, 1) ? 13 : 12, nullptr);
                break;
            default:
                g.DeleteCellsUp(WksRange{r, c, r2, c2}, nullptr);
                break;
            }
            // A step that changed nothing is stored as well, so the undo list and history keep the
            // same length.
            ASSERT_EQ(g.EndRecord(true), 1);
            ASSERT_EQ(UsedBoth(g), "same") << script << " step " << step << " op " << op;
            history.push_back(Take(g));
        }
        for (size_t i = history.size() - 1; i > 0; --i) {
            if (pick(0, 2) == 0) {
                // A cancelled undo leaves the sheet and both lists as they were.
                CancelAfter cancel(pick(1, 3));
                if (g.Undo(&cancel) == 0) {
                    ASSERT_EQ(UsedBoth(g), "same") << script << " cancelled undo " << i;
                    ASSERT_EQ(g.TakeError(), kWksErrCancelled);
                    ASSERT_EQ(Take(g), history[i]) << script << " cancelled undo " << i;
                } else {
                    ASSERT_EQ(Take(g), history[i - 1]) << script << " undo " << i;
                    // The undo went through, so the plain undo below must be skipped or the loop
                    // would fall one step behind the list.
                    continue;
                }
            }
            // Runs after a cancelled attempt as well, which shows that the step is still on the
            // list and can still be undone.
            ASSERT_EQ(g.Undo(nullptr), 1) << script << " undo " << i << " op " << ops[i - 1] << " error "
                                          << g.lastError << " reports " << testing::PrintToString(Reported());
            ASSERT_EQ(UsedBoth(g), "same") << script << " undo " << i;
            // On a mismatch just the differing entries are listed, with their keys, because
            // printing two whole snapshots would bury them.
            if (Take(g) != history[i - 1]) {
                Snapshot now = Take(g);
                std::string diff;
                for (auto& [k, v] : now)
                    if (history[i - 1].count(k) == 0 || history[i - 1].at(k) != v)
                        diff += " now(" + std::to_string(std::get<0>(k)) + "," +
                                std::to_string(std::get<1>(k)) + "," + std::to_string(std::get<2>(k)) +
                                ")=" + v;
                for (auto& [k, v] : history[i - 1])
                    if (now.count(k) == 0 || now.at(k) != v)
                        diff += " was(" + std::to_string(std::get<0>(k)) + "," +
                                std::to_string(std::get<1>(k)) + "," + std::to_string(std::get<2>(k)) +
                                ")=" + v;
                FAIL() << script << " undo " << i << " op " << ops[i - 1] << diff;
            }
        }
        // All steps are undone now, so redo starts from the fresh sheet. A cancelled undo that had
        // changed either list would show here as a wrong state or a missing step.
        for (size_t i = 1; i < history.size(); ++i) {
            ASSERT_EQ(g.Redo(nullptr), 1) << script << " redo " << i;
            ASSERT_EQ(UsedBoth(g), "same") << script << " redo " << i;
            ASSERT_EQ(Take(g), history[i]) << script << " redo " << i << " op " << ops[i - 1];
        }
    }
    // The grids of all scripts are gone by now with their cells and undo lists, so these are the
    // test's own uses.
    for (int s : styles)
        WksStyleTable::Instance().Release(s);
}

} // namespace
