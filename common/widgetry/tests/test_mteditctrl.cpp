// The math-text edit control, driven by injected keys and its public
// operations in a parent window that records the notifications.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MathTextTest.h"
#include "WidgetryTest.h"
#include <platform/base/GlobalMemory.h>
#include <platform/gdi/Metafile.h>
#include <platform/mfc/AfxFile.h>
#include <platform/ui/Clipboard.h>
#include <platform/ui/Input.h>
#include <platform/ui/ScrollBar.h>
#include <platform/ui/Window.h>
#include <widgetry/MTEditCtrl.h>

namespace {

using hvc::CMTEditCtrl;
using hvc::CMTXArray;
using plat::INT_PTR;
using widgetry_test::Shape;

// The list is shared by the window procedure, which has no test object to reach, and by the tests.
// It outlives each test, so SetUp and Open clear it.
std::vector<unsigned>& Notifications() {
    static std::vector<unsigned> codes;
    return codes;
}

// Stores the code of each WM_NOTIFY in order of arrival and answers 0. The header is read while
// the message is being handled, so only the code is kept and not the pointer.
plat::LRESULT ParentProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == plat::WM_NOTIFY) {
        Notifications().push_back(reinterpret_cast<const plat::NMHDR*>(lParam)->code);
        return 0;
    }
    return plat::DefWindowProc(hwnd, message, wParam, lParam);
}

constexpr int kId = 1201;

// Holds one edit control in a parent window. A test calls Open once, drives the control with Key,
// Type or direct calls, then reads text_ and Notifications().
class EditTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host_.Started());
        ASSERT_TRUE(host_.Init(""));
        plat::ResetInputState();
        plat::WNDCLASS wc{};
        // A window class stays registered for the life of the process, so only the first test
        // registers it and later ones find it here.
        if (!plat::GetClassInfo(nullptr, "MTEditTestParent", &wc)) {
            wc.lpfnWndProc = ParentProc;
            wc.lpszClassName = "MTEditTestParent";
            plat::RegisterClass(&wc);
        }
        Notifications().clear();
    }
    void TearDown() override {
        // The control has to let go of the child window before the parent is destroyed, because
        // destroying the parent destroys the child too. Both checks allow for a test that failed
        // before its windows existed.
        if (control_.GetSafeHwnd() != nullptr)
            control_.UnsubclassWindow();
        if (parent_ != nullptr)
            plat::DestroyWindow(parent_);
        // The clipboard is shared between tests. Emptying it keeps a copy made here from breaking
        // a test that expects no CF_TEXT.
        plat::OpenClipboard(nullptr);
        plat::EmptyClipboard();
        plat::CloseClipboard();
    }

    // The control over text, with the focus; notifications cleared.
    void Open(const char* markup, int width = 300, int height = 120, double size = 20) {
        font_ = widgetry_test::Face("HV DEFAULT");
        bundle_ = widgetry_test::Bundle(size);
        // A null markup leaves text_ as it was constructed, which is how tests start from an array
        // with no elements.
        if (markup != nullptr)
            text_.Initialize(markup, font_, bundle_, true);
        // The parent is 40 larger than the child in both directions, so the child fits inside it
        // whole.
        parent_ = plat::CreateWindowEx(0, "MTEditTestParent", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0,
                                       width + 40, height + 40, nullptr, nullptr, nullptr, nullptr);
        plat::HWND child =
            plat::CreateWindowEx(0, "HV_MTEditCtrl", "", plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, width,
                                 height, parent_, reinterpret_cast<plat::HMENU>(kId), nullptr, nullptr);
        // ASSERT_NE returns from the enclosing function on failure, so Open has to return void.
        ASSERT_NE(child, nullptr);
        control_.SubclassWindow(child);
        control_.SetPosition({4, 30});
        // The control works on text_ itself and not on a copy, so the tests see each edit by
        // reading text_.
        control_.Initialize(font_, bundle_, text_, "");
        control_.SetFocus();
        Pump();
        // Drops what initialization and the focus change sent, so that a test can compare the
        // whole list with what its own actions cause.
        Notifications().clear();
    }

    // Delivers the queued input as a dialog's loop does: PreTranslateMessage
    // first.
    void Pump() {
        // The guard ends the loop after 10000 messages, so a message that keeps queuing another
        // cannot hang the test. A WM_CHAR that TranslateMessage posts is picked up by a later pass
        // of the same loop.
        plat::MSG msg;
        for (int guard = 0; guard < 10000 && plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE);
             ++guard) {
            // A true result means the control has used up the message. Translating it as well
            // would turn the same key press into a character.
            if (msg.hwnd == control_.GetSafeHwnd() && control_.PreTranslateMessage(&msg))
                continue;
            plat::TranslateMessage(&msg);
            plat::DispatchMessage(&msg);
        }
    }
    void Key(int vk, unsigned modifiers = 0) {
        plat::InjectKeyPress(vk, modifiers);
        Pump();
    }
    void Type(const char* text) {
        plat::InjectText(text);
        Pump();
    }

    widgetry_test::WidgetryHost host_;
    hvc::FONTITEM font_{};
    hvc::FONTBUNDLE bundle_{};
    // Declared before control_, so it is destroyed after it. The control points to this array and
    // must not outlive it.
    CMTXArray text_;
    plat::HWND parent_ = nullptr;
    CMTEditCtrl control_;
};

TEST_F(EditTest, AnEmptyTextGetsItsLineStart) {
    Open(nullptr);
    // The single element is the line start itself. It takes its height of 20 from the default size
    // of Open and its face from the font passed to the control.
    ASSERT_EQ(text_.GetSize(), 1);
    EXPECT_EQ(text_[0].kind, hvc::MTX_LINE);
    EXPECT_DOUBLE_EQ(text_[0].height, 20);
    EXPECT_STREQ(text_[0].fontItem.face, "HV DEFAULT");
    EXPECT_EQ(control_.GetCaretIndex(), 0);
    EXPECT_EQ(control_.GetMainMTText(), &text_);
}

TEST_F(EditTest, TypingEnterAndDeleting) {
    Open(nullptr);
    Type("ab");
    // Shape writes a line start as "|" and a letter as itself. The caret index is that of the
    // element before the caret, so after "|ab" it is 2, the index of b.
    EXPECT_EQ(Shape(text_), "|ab");
    EXPECT_EQ(control_.GetCaretIndex(), 2);
    // Typing may send other codes too, so code 1 is searched for instead of comparing the whole
    // list.
    EXPECT_NE(std::find(Notifications().begin(), Notifications().end(), 1u), Notifications().end());
    // Enter never reaches WM_CHAR: it inserts a line start.
    Key(plat::VK_RETURN);
    Type("c");
    EXPECT_EQ(Shape(text_), "|ab|c");
    // Characters typed with Ctrl held insert nothing.
    Key('Q', plat::INJECT_CONTROL);
    EXPECT_EQ(Shape(text_), "|ab|c");
    // Delete after the last element removes nothing; backspace removes the
    // letter before the caret.
    Key(plat::VK_DELETE);
    EXPECT_EQ(Shape(text_), "|ab|c");
    Key(plat::VK_BACK);
    EXPECT_EQ(Shape(text_), "|ab|");
    // Ctrl+Home puts the caret after the first line start, index 0. Delete then removes the
    // element after the caret, the a at index 1.
    Key(plat::VK_HOME, plat::INJECT_CONTROL);
    EXPECT_EQ(control_.GetCaretIndex(), 0);
    Key(plat::VK_DELETE);
    EXPECT_EQ(Shape(text_), "|b|");
    // Shift+Right selects from where Shift went down.
    plat::InjectKey(plat::VK_SHIFT, true);
    Pump();
    Key(plat::VK_RIGHT);
    plat::InjectKey(plat::VK_SHIFT, false);
    Pump();
    EXPECT_TRUE(control_.IsTextSelected());
    Type("z");
    EXPECT_EQ(Shape(text_), "|z|");
}

TEST_F(EditTest, BackspaceAtTheStartStillStoresAnUndoCopy) {
    Open("ab");
    EXPECT_FALSE(control_.IsUndoOn());
    // The caret is still at index 0 after Open, so there is no letter before it and the line start
    // stays.
    Key(plat::VK_BACK);
    EXPECT_EQ(Shape(text_), "|ab");
    EXPECT_TRUE(control_.IsUndoOn());
}

TEST_F(EditTest, StyleKeysWithoutASelectionOnlyNotify) {
    Open("ab");
    Key('B', plat::INJECT_CONTROL);
    // Comparing the whole list also proves that the key sends code 2 once and nothing else.
    EXPECT_EQ(Notifications(), std::vector<unsigned>{2});
    EXPECT_TRUE(control_.GetCurFB().flags & 0x10);
    EXPECT_EQ(Shape(text_), "|ab");
    EXPECT_EQ(text_[1].style & 0x10, 0);
    Type("c");
    // The caret is at index 0, so c goes in before a and becomes text_[1]. It carries the 0x10
    // style that the key set only in the current font bundle.
    EXPECT_EQ(Shape(text_), "|cab");
    EXPECT_EQ(text_[1].style & 0x10, 0x10);
}

TEST_F(EditTest, UndoKeepsFiftyCopies) {
    Open(nullptr);
    for (int i = 0; i < 60; ++i)
        Type("x");
    ASSERT_EQ(text_.GetSize(), 61);
    // Sixty letters and the line start make 61 elements. Each undo takes back one letter, and with
    // 50 copies kept, 61 - 50 = 11 elements remain.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(control_.IsUndoOn()) << i;
        control_.DoUndo();
    }
    EXPECT_FALSE(control_.IsUndoOn());
    EXPECT_EQ(text_.GetSize(), 11);
    EXPECT_EQ(control_.GetCaretIndex(), 0);
    // With no copy left, another undo must leave the text as it is.
    control_.DoUndo();
    EXPECT_EQ(text_.GetSize(), 11);
    // Redo keeps the rest of the redo stack; a new edit empties it.
    control_.DoRedo();
    // One redo brings back one letter, 11 + 1 = 12, and leaves the other undone steps available.
    EXPECT_EQ(text_.GetSize(), 12);
    EXPECT_TRUE(control_.IsRedoOn());
    Type("y");
    EXPECT_FALSE(control_.IsRedoOn());
}

TEST_F(EditTest, CutUndoAndCopyWithoutSelection) {
    Open("abc");
    control_.DoCopyText(); // nothing selected: the clipboard stays empty
    EXPECT_FALSE(plat::IsClipboardFormatAvailable(plat::CF_TEXT));
    // The first index is outside the selection and the last one inside: 1 to 3 selects elements 2
    // and 3, b and c, so the cut leaves a.
    text_.SetSelection(1, 3);
    control_.DoCutText();
    EXPECT_EQ(Shape(text_), "|a");
    control_.DoUndo();
    EXPECT_EQ(Shape(text_), "|abc");
}

TEST_F(EditTest, CopyOffersThreeForms) {
    Open("abc");
    text_.SelectAll();
    // Cleared after selecting, so that the list below belongs to the copy alone.
    Notifications().clear();
    control_.DoCopyText();
    EXPECT_EQ(Notifications(), std::vector<unsigned>{2});
    ASSERT_TRUE(plat::OpenClipboard(nullptr));
    plat::HGLOBAL textBlock = plat::HGLOBAL(plat::GetClipboardData(plat::CF_TEXT));
    ASSERT_NE(textBlock, nullptr);
    EXPECT_STREQ(static_cast<const char*>(plat::GlobalLock(textBlock)), "abc");
    // The block belongs to the clipboard, so it is unlocked here but not freed.
    plat::GlobalUnlock(textBlock);
    plat::HGLOBAL pictureBlock = plat::HGLOBAL(plat::GetClipboardData(plat::CF_METAFILEPICT));
    ASSERT_NE(pictureBlock, nullptr);
    plat::METAFILEPICT picture{};
    std::memcpy(&picture, plat::GlobalLock(pictureBlock), sizeof picture);
    plat::GlobalUnlock(pictureBlock);
    EXPECT_EQ(picture.mm, 8);
    EXPECT_GT(picture.xExt, 0);
    // The extents depend on the font's measurements, so only their being multiples of 35 is
    // checked and not exact sizes.
    EXPECT_EQ(picture.xExt % 35, 0);
    EXPECT_EQ(picture.yExt % 35, 0);
    EXPECT_NE(picture.hMF, nullptr);
    plat::HGLOBAL record = plat::HGLOBAL(plat::GetClipboardData(CMTXArray::GetClipboardFormat()));
    ASSERT_NE(record, nullptr);
    // The length comes from the block, since a binary record may contain zero bytes. The bytes are
    // copied out before the unlock, after which the pointer must not be used.
    std::string bytes(static_cast<const char*>(plat::GlobalLock(record)), plat::GlobalSize(record));
    plat::GlobalUnlock(record);
    plat::CloseClipboard();
    // The file reads straight from the buffer of bytes, which therefore has to live longer than
    // the file and the archive.
    plat::CMemFile file(reinterpret_cast<plat::BYTE*>(bytes.data()), plat::UINT(bytes.size()));
    plat::CArchive ar(&file, plat::CArchive::load);
    CMTXArray copied;
    copied.Serialize(ar);
    // There is no "|" in front: SelectAll leaves out the first line start, so it is not copied.
    EXPECT_EQ(Shape(copied), "abc");
    EXPECT_EQ(copied.GetFirstSelected(), -1);

    // Pasting the private form inserts the letters after the caret.
    text_.DeselectAll();
    control_.DoPasteText();
    EXPECT_EQ(Shape(text_), "|abcabc");
}

// Replaces the clipboard's content with one format, so a paste has no other form to choose. The
// block has exactly the given bytes with no zero added, and SetClipboardData hands its ownership
// to the clipboard.
void PutOnClipboard(plat::UINT format, const std::string& bytes) {
    ASSERT_TRUE(plat::OpenClipboard(nullptr));
    plat::EmptyClipboard();
    plat::HGLOBAL block = plat::GlobalAlloc(plat::GMEM_MOVEABLE, bytes.size());
    std::memcpy(plat::GlobalLock(block), bytes.data(), bytes.size());
    plat::GlobalUnlock(block);
    plat::SetClipboardData(format, block);
    plat::CloseClipboard();
}

TEST_F(EditTest, PastingPlainTextAndDamagedRecords) {
    Open("x");
    Key(plat::VK_END);
    // CF_TEXT without a zero is read to its block's end.
    PutOnClipboard(plat::CF_TEXT, "ab");
    control_.DoPasteText();
    EXPECT_EQ(Shape(text_), "|xab");
    // The caret was after x at index 1 and moves past the two pasted letters, 1 + 2 = 3.
    EXPECT_EQ(control_.GetCaretIndex(), 3);
    EXPECT_STREQ(text_[2].fontItem.face, "HV DEFAULT");
    // The explicit length keeps the embedded zero, where a plain literal would end. The paste
    // stops at that zero, so d is not inserted.
    PutOnClipboard(plat::CF_TEXT, std::string("c\0d", 3));
    control_.DoPasteText();
    EXPECT_EQ(Shape(text_), "|xabc");

    // Cleared first, so that the list of ids below comes from this paste only.
    host_.Caller().Errors().Clear();
    PutOnClipboard(CMTXArray::GetClipboardFormat(), std::string(40, '\x7F'));
    control_.DoPasteText();
    EXPECT_EQ(Shape(text_), "|xabc");
    EXPECT_EQ(host_.ReportedIds(), std::vector<uint16_t>{17832});
}

TEST_F(EditTest, SuperscriptSubscriptAndMoves) {
    Open("ab");
    const double h = text_[1].height;
    text_.SetSelection(0, 1);
    control_.SetCharSuperscript2(true);
    // Negative offsets move up. For h = 20 the superscript is 12 high at -6, and the subscript
    // below is 12 high at +5.
    EXPECT_NEAR(text_[1].height, 0.6 * h, 1e-9);
    EXPECT_NEAR(text_[1].yOffset, -0.3 * h, 1e-9);
    EXPECT_TRUE(text_[1].style & hvc::kMTXSuperscript);
    EXPECT_DOUBLE_EQ(text_[2].height, h);
    // Changing a superscript to a subscript starts again from the full height: the result is 0.6 h
    // and not 0.6 * 0.6 h.
    control_.SetCharSubscript2(true);
    EXPECT_NEAR(text_[1].height, 0.6 * h, 1e-9);
    EXPECT_NEAR(text_[1].yOffset, 0.25 * h, 1e-9);
    EXPECT_FALSE(text_[1].style & hvc::kMTXSuperscript);
    // One undo copy for the whole operation.
    control_.DoUndo();
    EXPECT_NEAR(text_[1].yOffset, -0.3 * h, 1e-9);

    // "向上 1" from an offset of 2.7 sets the offset to 1 (2 - 1).
    text_[2].yOffset = 2.7;
    text_.DeselectAll();
    // The caret goes behind text_[2], so that the command starts from the offset just set there.
    Key(plat::VK_END);
    control_.SendMessage(plat::WM_COMMAND, hvc::ID_MT_UP1, 0);
    EXPECT_DOUBLE_EQ(control_.GetCurYOffset(), 1);
}

TEST_F(EditTest, ZoomFitsTheWindow) {
    // A text whose hit rectangle is half the window's in both directions.
    CMTXArray probe("ab", widgetry_test::Face("HV DEFAULT"), widgetry_test::Bundle(20), true);
    const plat::CRect hit = probe.GetHitRect();
    ASSERT_GT(hit.Width(), 0);
    // The window is three times the hit rectangle both ways, so a zoom of 300 would fill it. The
    // expected 255 is 85% of that.
    Open("ab", 3 * hit.Width(), 3 * hit.Height());
    EXPECT_EQ(control_.GetZoom(), 255);
}

TEST_F(EditTest, ZoomIsCappedAndSetZoomChecks) {
    // Small text in a large window would fit at a much higher zoom, so the automatic fit ends at
    // its cap of 500.
    Open("a", 2000, 1500, 4);
    EXPECT_EQ(control_.GetZoom(), 500);
    control_.SetZoom(0, true);
    control_.SetZoom(500, true);
    EXPECT_EQ(control_.GetZoom(), 500);
    // With false as the second argument, a zoom above the cap of the automatic fit is accepted.
    control_.SetZoom(1000, false);
    EXPECT_EQ(control_.GetZoom(), 1000);
}

TEST_F(EditTest, EndScrollChangesNothing) {
    Open("a long line of text that is wider than the window", 120, 60);
    const plat::HWND hwnd = control_.GetSafeHwnd();
    int low = 0, high = 0;
    plat::GetScrollRange(hwnd, plat::SB_HORZ, &low, &high);
    ASSERT_GT(high, 0);
    // Scrolls away from 0 first. At position 0, a wrong reset by SB_ENDSCROLL would look the same
    // as no change.
    control_.SendMessage(plat::WM_HSCROLL, plat::SB_PAGERIGHT, 0);
    const int position = plat::GetScrollPos(hwnd, plat::SB_HORZ);
    EXPECT_GT(position, 0);
    POINT caret{};
    plat::GetCaretPos(&caret);
    control_.SendMessage(plat::WM_HSCROLL, plat::SB_ENDSCROLL, 0);
    EXPECT_EQ(plat::GetScrollPos(hwnd, plat::SB_HORZ), position);
    POINT after{};
    plat::GetCaretPos(&after);
    EXPECT_EQ(after.x, caret.x);
    control_.SendMessage(plat::WM_HSCROLL, plat::SB_RIGHT, 0);
    EXPECT_EQ(plat::GetScrollPos(hwnd, plat::SB_HORZ), high);
    control_.SendMessage(plat::WM_HSCROLL, plat::SB_LEFT, 0);
    EXPECT_EQ(plat::GetScrollPos(hwnd, plat::SB_HORZ), 0);
}

} // namespace
