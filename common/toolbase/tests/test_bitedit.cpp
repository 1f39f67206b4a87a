/*
 * Drives the two pattern editor classes through the same tests: an 8 by 8 grid of cells, one bit a
 * cell, edited with the mouse. A test sends a pattern by message, injects mouse input at screen
 * points, pumps the queue, then compares the pattern read back, painted pixels and the
 * notifications the parent frame logged. The classes differ in the width of a row in memory and in
 * their notification code, so both come in as the test parameter.
 */
#include <toolbase/BitEdit.h>

#include <cstring>
#include <string>

#include "WindowTest.h"

using namespace plat;

namespace {

// Both classes over one table: their names, their notification and the
// size of a row.
struct Flavour {
    const char* name;
    const char* cls;
    unsigned code;
    size_t rowBytes;
};
// Lets the test framework print the class's short name in place of the raw bytes of the structure.
void PrintTo(const Flavour& f, std::ostream* os) {
    *os << f.name;
}

class BitEdit : public tbwin::WindowTest, public ::testing::WithParamInterface<Flavour> {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The base fixture runs first because it sets the module handle and makes the frame that
        // becomes the editor's parent.
        ASSERT_NE(RegisterBitEdit(instance_), 0);
        ASSERT_NE(RegisterBitEdit2(instance_), 0);
        // 8 x 8 cells of 10 pixels, and 5 pixels beyond them.
        editor_ = Make(GetParam().cls, 42, 20, 20, 85, 85);
        ASSERT_NE(editor_, nullptr);
    }
    void TearDown() override {
        // The editor goes before its parent frame, and the classes last, since a class can't be
        // unregistered while a window of it exists.
        DestroyWindow(editor_);
        WindowTest::TearDown();
        UnregisterClass("HV_BitEdit", instance_);
        UnregisterClass("HV_BitEdit2", instance_);
    }
    // The class with four-byte rows needs the bytes widened to ints first; the other takes the
    // array as it is.
    void SetRows(const unsigned char (&rows)[8]) {
        int ints[8];
        for (int i = 0; i < 8; ++i)
            ints[i] = rows[i];
        const void* p = GetParam().rowBytes == 1 ? static_cast<const void*>(rows) : ints;
        SendMessage(editor_, BITEDIT_SETPATTERN, 0, reinterpret_cast<LPARAM>(p));
    }
    std::vector<unsigned> Rows() {
        // 40 bytes are more than either pattern takes, 32 or 8. The filler behind the pattern must
        // survive, which catches a write of the wrong row size.
        unsigned char raw[40];
        std::memset(raw, 0xEE, sizeof raw);
        SendMessage(editor_, BITEDIT_GETPATTERN, 0, reinterpret_cast<LPARAM>(raw));
        const size_t size = GetParam().rowBytes;
        for (size_t i = 8 * size; i < sizeof raw; ++i)
            EXPECT_EQ(raw[i], 0xEE) << "written past the pattern at " << i;
        std::vector<unsigned> rows;
        for (int i = 0; i < 8; ++i) {
            // Cleared first because a one-byte row fills only the lowest byte of the value.
            int value = 0;
            std::memcpy(&value, raw + i * size, size);
            rows.push_back(unsigned(value));
        }
        return rows;
    }
    // A cell's centre on the screen.
    POINT At(int column, int row) { return tbwin::ScreenOf(editor_, column * 10 + 5, row * 10 + 5); }
    // The line FrameProc logs: the notification code, then the control's id 42.
    std::string Changed() const { return "WM_COMMAND " + std::to_string(GetParam().code) + " 42"; }
    HWND editor_ = nullptr;
};

TEST_P(BitEdit, ShowsSetBitsWhite) {
    // The top bit is the leftmost cell: 0xAA is 10101010, so cell 0 is white and cell 1 black, and
    // 0x55 is the reverse.
    SetRows({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55});
    Save(editor_, std::string("bitedit_") + GetParam().name);
    EXPECT_EQ(Pixel(editor_, 5, 5), tbwin::kWhite);
    EXPECT_EQ(Pixel(editor_, 15, 5), tbwin::kBlack);
    EXPECT_EQ(Pixel(editor_, 5, 15), tbwin::kBlack);
    EXPECT_EQ(Pixel(editor_, 10, 5), tbwin::kWhite); // the line between cells
    EXPECT_EQ(Rows(), (std::vector<unsigned>{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}));
}

// A click on a white cell and a drag over two more white cells and a black
// one: each white cell turns black with one notification, the black one
// sends nothing.
TEST_P(BitEdit, DragWritesTheClickedCellsInverse) {
    SetRows({0xE0, 0, 0, 0, 0, 0, 0, 0}); // cells 0..2 of row 0 white
    InjectMouseMove(At(0, 0));
    InjectMouseButton(VK_LBUTTON, true, At(0, 0));
    // The drag ends by going back to column 2, which is black by then, so it must not be flipped
    // or reported again.
    for (int column : {1, 2, 3, 2})
        InjectMouseMove(At(column, 0));
    InjectMouseButton(VK_LBUTTON, false, At(2, 0));
    Pump();
    // One notification for the press on column 0 and one each for columns 1 and 2.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{Changed(), Changed(), Changed()}));
    EXPECT_EQ(Rows()[0], 0u);
    EXPECT_EQ(Pixel(editor_, 25, 5), tbwin::kBlack);
    // After the release moves change nothing.
    InjectMouseMove(At(5, 5));
    Pump();
    EXPECT_TRUE(TakeLog().empty());
}

TEST_P(BitEdit, AClickOnABlackCellMakesItWhite) {
    // (75, 75) lies in column 7 of row 7, the lowest bit of the last row. No pattern was set, so
    // the cell starts black.
    InjectClientClick(editor_, 75, 75);
    Pump();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{Changed()}));
    EXPECT_EQ(Rows()[7], 0x01u);
}

TEST_P(BitEdit, PressesBeyondTheCellsStartNoDrag) {
    // x = 82 is inside the control, 85 wide, but past the 80 pixels of cells. The later move over
    // a cell must not begin a drag either.
    InjectMouseButton(VK_LBUTTON, true, tbwin::ScreenOf(editor_, 82, 30));
    InjectMouseMove(At(3, 3));
    InjectMouseButton(VK_LBUTTON, false, At(3, 3));
    Pump();
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(Rows(), std::vector<unsigned>(8, 0));
}

TEST_P(BitEdit, ControlsBelowEightPixelsIgnoreTheMouse) {
    // At a width of 7 an eighth is less than one pixel, so there is no cell to hit.
    HWND tiny = Make(GetParam().cls, 43, 200, 20, 7, 40);
    InjectClientClick(tiny, 3, 3);
    Pump();
    EXPECT_TRUE(TakeLog().empty());
    DestroyWindow(tiny);
}

// The code is part of the expected log line: 0x300 appears there as 768. The last argument names
// the test instances after the class's short name.
INSTANTIATE_TEST_SUITE_P(Classes, BitEdit,
                         ::testing::Values(Flavour{"ints", "HV_BitEdit", 100, 4},
                                           Flavour{"bytes", "HV_BitEdit2", 0x300, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
