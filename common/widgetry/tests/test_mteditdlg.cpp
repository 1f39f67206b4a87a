/*
 * Runs the text editor dialog modally under scripted answers and checks what it shows and what it
 * leaves in its public members. DoModal returns only when the dialog closes, so each test queues
 * its script first. Callbacks in the script run while the dialog is open and copy what they see
 * into local variables, which are compared after DoModal returns. The last test reaches the same
 * dialog through the array's Edit instead.
 */
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogFixture.h"
#include <platform/ui/Controls.h>
#include <platform/ui/Messages.h>
#include <widgetry/MTEditDlg.h>

namespace mtedit_dialog_test {

using namespace plat;
using widgetry_test::DialogTest;
using widgetry_test::ItemText;

constexpr unsigned kDialog = 17996;
// These have to match the ids in the dialog's resource, because the scripts and GetDlgItem find
// the controls by them.
constexpr int kFaceList = 17900, kSize = 17901, kPos = 17904, kZoom = 17931, kSubX = 17920, kSubY = 17915,
              kSubXSpin = 17936, kSubYSpin = 17933, kGroup = 1031, kHorz = 17916, kVert = 17917;

class TextEditorDialog : public DialogTest {
protected:
    void SetUp() override {
        // The base class sets up the host and script that the tests use, so it goes first.
        DialogTest::SetUp();
        // The size of 12 is what the tests later see as "12 pts" in the size box and as
        // m_nInitialSize.
        dlg.m_FontBundle = hvc::FONTBUNDLE{0, 0, 12.0, 0, 0};
        std::strcpy(dlg.m_FontItem.face, "Arial");
    }
    hvc::CMTEditDlg dlg;
};

// What leaving a box does: the dialog hears the edit losing the focus.
void LeaveBox(HWND d, int id) {
    // Built as an edit control sends it: the id in the low word, the notification in the high word
    // and the control's handle in lParam.
    SendMessage(d, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), LPARAM(GetDlgItem(d, id)));
}

TEST_F(TextEditorDialog, OkReturnsTheTypedSizeAndTheChosenAlignment) {
    // Sets only the vertical part. Choosing the right-aligned entry adds 2, and the result is 0xC
    // | 2 = 0xE.
    dlg.m_MathText.alignment = 0xC;
    script->For(kDialog,
                {respond::Text(kSize, "10.5"), respond::Select(kHorz, "右齐"), respond::Click(IDOK)});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_DOUBLE_EQ(dlg.m_FontBundle.height, 10.5);
    // The vertical list kept the entry's value: the start clears only the
    // word, not the lists.
    EXPECT_EQ(dlg.m_MathText.alignment, 0xC | 2);
    // Both bits of 0x081 have to be set. The mask leaves the other bits unchecked.
    EXPECT_EQ(dlg.m_nChangedMask & 0x081, 0x081);
    // The initial size stays at the 12 the dialog was opened with, although 10.5 was typed.
    EXPECT_EQ(dlg.m_nInitialSize, 12);
}

TEST_F(TextEditorDialog, ASizeBoxThatIsNotANumberOrTooLargeKeepsTheDialogOpen) {
    for (const char* typed : {"abc", "721"}) {
        host.Caller().Errors().Clear();
        bool stillOpen = false;
        // The callback runs between the two clicks, so it sees whether OK closed the dialog.
        // Cancel is needed afterwards to end DoModal.
        script->For(kDialog,
                    {respond::Text(kSize, typed), respond::Click(IDOK),
                     respond::Call([&](HWND d) { stillOpen = IsWindow(d) != 0; }), respond::Click(IDCANCEL)});
        // Answers the box that the refused size brings up. It is modal too, so the script could
        // not go on without an answer.
        script->Then({respond::Answer(IDOK)});
        // A new dialog for each input, so that nothing from the refused one before it carries
        // over.
        hvc::CMTEditDlg d;
        d.m_FontBundle = dlg.m_FontBundle;
        ASSERT_EQ(d.DoModal(), IDCANCEL) << typed;
        EXPECT_TRUE(stillOpen) << typed;
    }
}

TEST_F(TextEditorDialog, OnlyTheExactOldSymbolFaceNameIsReplaced) {
    const struct {
        const char* given;
        const char* after;
    } cases[] = {
        {"Default Symbols", "HVI Default Symbols"},
        {"", "HVI Default Symbols"},
        {"default symbols", "default symbols"},
        {"Symbol", "Symbol"},
    };
    for (const auto& c : cases) {
        // Cancelling is enough, because the face name is replaced even when the dialog is not
        // accepted.
        script->For(kDialog, {respond::Click(IDCANCEL)});
        hvc::CMTEditDlg d;
        d.m_FontBundle = dlg.m_FontBundle;
        d.m_strSymbolFace = c.given;
        ASSERT_EQ(d.DoModal(), IDCANCEL);
        EXPECT_STREQ(d.m_strSymbolFace.GetString(), c.after) << c.given;
    }
}

TEST_F(TextEditorDialog, AlignmentOptionsDecideWhichListsShowAndWhatOkWrites) {
    // Bit 1 of the options shows the horizontal list and bit 2 the vertical one, and the group
    // shows with either. The starting alignment 5 is 1 | 4, and OK drops the part whose list is
    // hidden: options 2 leaves 4, options 0 leaves 0.
    const struct {
        BYTE options;
        bool horz, vert, group;
        int alignment;
    } cases[] = {
        {0, false, false, false, 0},
        {1, true, false, true, 1},
        {2, false, true, true, 4},
        {3, true, true, true, 5},
    };
    for (const auto& c : cases) {
        bool shown[3] = {};
        script->For(kDialog, {respond::Call([&](HWND d) {
                                  // Visibility has to be read inside the callback, since the
                                  // windows are gone once DoModal returns.
                                  shown[0] = IsWindowVisible(GetDlgItem(d, kHorz)) != 0;
                                  shown[1] = IsWindowVisible(GetDlgItem(d, kVert)) != 0;
                                  shown[2] = IsWindowVisible(GetDlgItem(d, kGroup)) != 0;
                              }),
                              respond::Click(IDOK)});
        hvc::CMTEditDlg d;
        d.m_FontBundle = dlg.m_FontBundle;
        d.m_nAlignOptions = c.options;
        d.m_MathText.alignment = 5;
        ASSERT_EQ(d.DoModal(), IDOK);
        EXPECT_EQ(shown[0], c.horz) << int(c.options);
        EXPECT_EQ(shown[1], c.vert) << int(c.options);
        EXPECT_EQ(shown[2], c.group) << int(c.options);
        EXPECT_EQ(d.m_MathText.alignment, c.alignment) << int(c.options);
    }
}

// The start state of the boxes, and a position typed beyond the range.
TEST_F(TextEditorDialog, BoxesStartAtTheirDefaultsAndTheCharacterPositionIsClamped) {
    std::string zoom, size, position;
    std::vector<bool> subEnabled;
    script->For(kDialog, {respond::Call([&](HWND d) {
                              zoom = ItemText(d, kZoom);
                              size = ItemText(d, kSize);
                              for (int id : {kSubX, kSubXSpin, kSubY, kSubYSpin})
                                  subEnabled.push_back(IsWindowEnabled(GetDlgItem(d, id)) != 0);
                          }),
                          respond::Text(kPos, "900"), respond::Call([&](HWND d) {
                              // The range is applied when the box loses the focus, so 900 becomes
                              // 500 only after this call.
                              LeaveBox(d, kPos);
                              position = ItemText(d, kPos);
                          }),
                          respond::Click(IDCANCEL)});
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(zoom, "150%");
    EXPECT_EQ(size, "12 pts");
    EXPECT_EQ(subEnabled, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(position, "500");
    // The offset has the opposite sign of the box, since negative offsets move up. It is stored
    // when the box is left, so Cancel does not take it back.
    EXPECT_DOUBLE_EQ(dlg.m_dYOffset, -500);
}

TEST_F(TextEditorDialog, AFaceThatIsNotListedSelectsTheFirstFace) {
    std::string chosen, first;
    script->For(kDialog, {respond::Call([&](HWND d) {
                              chosen = ItemText(d, kFaceList);
                              char text[64] = {};
                              // Entry 0 is the first face of the list. CB_GETLBTEXT is given no
                              // buffer size, so the array must be large enough for the name and
                              // its zero.
                              SendMessage(GetDlgItem(d, kFaceList), CB_GETLBTEXT, 0, LPARAM(text));
                              first = text;
                          }),
                          respond::Click(IDCANCEL)});
    // Set before DoModal, because the dialog picks its list entry from this name as it starts.
    std::strcpy(dlg.m_FontItem.face, "No Such Face");
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    // Without this check, two empty strings would compare equal and the test would pass on an
    // empty list.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(chosen, first);
}

// A tip is the string of the control's id; controls without one get none.
TEST_F(TextEditorDialog, ToolTipsAreTheStringsOfTheControlIds) {
    const struct {
        int id;
        const char* tip;
    } cases[] = {
        {17908, "加粗 (Ctrl+B)"}, {17922, "插入日期/时间"}, {17981, "下标"}, {kSize, ""}, {IDOK, ""}};
    std::vector<std::string> tips;
    script->For(kDialog, {respond::Call([&](HWND d) {
                              for (const auto& c : cases) {
                                  NMTTDISPINFO info{};
                                  info.hdr.hwndFrom = nullptr; // a tip window the framework does not own
                                  // With TTF_IDISHWND the id field holds the control's window
                                  // handle, so the dialog has to get the control's id from the
                                  // handle before it can look up the string.
                                  info.hdr.idFrom = UINT_PTR(GetDlgItem(d, c.id));
                                  info.hdr.code = TTN_NEEDTEXT;
                                  info.uFlags = TTF_IDISHWND;
                                  SendMessage(d, WM_NOTIFY, 0, LPARAM(&info));
                                  // The text is copied at once, because info ends with this pass.
                                  // A null pointer counts as an empty tip.
                                  tips.push_back(info.lpszText != nullptr ? info.lpszText : "");
                              }
                          }),
                          respond::Click(IDCANCEL)});
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    // Stops the test if the counts differ, so the loop below cannot index past the table.
    ASSERT_EQ(tips.size(), std::size(cases));
    for (size_t i = 0; i < tips.size(); ++i)
        EXPECT_EQ(tips[i], cases[i].tip) << cases[i].id;
}

// Editing an array takes the dialog's copy only on OK.
TEST_F(TextEditorDialog, EditingAnArrayKeepsItUnlessOk) {
    for (int button : {IDCANCEL, IDOK}) {
        hvc::CMTXArray text("ab", dlg.m_FontItem, dlg.m_FontBundle, false);
        // Starts from 0 so that the centred entry, value 1, shows whether the dialog's copy was
        // taken.
        text.alignment = 0;
        script->For(kDialog, {respond::Select(kHorz, "居中"), respond::Click(button)});
        // Edit opens the dialog itself and returns true only for OK. After Cancel the alignment is
        // still 0.
        const bool edited = text.Edit(dlg.m_FontItem, dlg.m_FontBundle, "", 1);
        EXPECT_EQ(edited, button == IDOK);
        EXPECT_EQ(text.alignment, button == IDOK ? 1 : 0) << button;
        EXPECT_EQ(text.GetSize(), 3) << button;
    }
}

} // namespace mtedit_dialog_test
