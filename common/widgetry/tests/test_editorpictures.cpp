// The pictures of the text and template editors' buttons: the bitmaps and
// icons in the library's resources, and what the buttons show of them.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "EditorPictures.h"
#include "TemplateEditDlg.h"
#include <platform/ui/Controls.h>
#include <platform/ui/Messages.h>
#include <widgetry/MTEditDlg.h>

namespace editor_pictures_test {

using namespace plat;
using widgetry_test::DialogTest;

TEST(EditorPictures, TheBitmapsAndIconsAreInTheResources) {
    struct Images {
        unsigned bitmap;
        int count;
    };
    for (const Images& c : {Images{hvc::kEditorToolBitmap, 18}, Images{hvc::kTemplateToolBitmap, 10}}) {
        // The normal and the disabled list must agree in image count and size, so that one index
        // finds the same button's picture in both.
        for (bool disabled : {false, true}) {
            HIMAGELIST list = hvc::ToolImages(c.bitmap, disabled);
            ASSERT_NE(list, nullptr) << c.bitmap;
            EXPECT_EQ(ImageList_GetImageCount(list), c.count) << c.bitmap;
            int cx = 0, cy = 0;
            ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
            EXPECT_EQ(cx, 32);
            EXPECT_EQ(cy, 32);
        }
    }
    // An id without a tool bitmap gives a null list, not an empty one.
    EXPECT_EQ(hvc::ToolImages(17997, false), nullptr);
    struct Icon {
        unsigned id;
        int cx, cy;
    };
    const Icon icons[] = {{hvc::kIconBelow, 8, 12},      {hvc::kIconAbove, 8, 12},
                          {hvc::kIconOnBaseline, 8, 12}, {hvc::kIconLeftward, 10, 6},
                          {hvc::kIconRightward, 10, 6},  {hvc::kIconNoShift, 10, 6},
                          {hvc::kIconReset, 20, 20}};
    for (const Icon& c : icons) {
        const SIZE size = hvc::ToolIconSize(c.id);
        EXPECT_EQ(size.cx, c.cx) << c.id;
        EXPECT_EQ(size.cy, c.cy) << c.id;
    }
}

// The pixels of a control's client area darker than `limit` in every channel.
struct Ink {
    // meanY is a fraction of the client height, near 0 for ink at the top and near 1 at the
    // bottom, so controls of different heights can be compared. It stays 0 when there is no ink,
    // so check count before relying on it.
    int count = 0;
    int row = 0, column = 0; // of the middle row and column
    double meanY = 0;        // from the top, over the height
};

Ink InkOf(HWND control, int limit) {
    // Pending paint is carried out first; otherwise the pixels read below could show the state
    // before the last action.
    UpdateAllWindows();
    RECT r;
    GetClientRect(control, &r);
    Ink ink;
    double sumY = 0;
    // The frame and its focus rectangle stay out of the count.
    for (int y = 4; y < r.bottom - 4; ++y)
        for (int x = 4; x < r.right - 4; ++x) {
            const COLORREF c = GetWindowPixel(control, x, y);
            // One channel at or above the limit is enough to leave a pixel out, so a strong colour
            // such as pure red does not count as ink.
            if (GetRValue(c) >= limit || GetGValue(c) >= limit || GetBValue(c) >= limit)
                continue;
            ++ink.count;
            sumY += y;
            // The comparison adds 1 only on the middle row, and the next line does the same for
            // the middle column. A horizontal line through the centre thus gives a large row and a
            // small column.
            ink.row += y == r.bottom / 2;
            ink.column += x == r.right / 2;
        }
    // Guards the division when no pixel was dark enough. With ink at y 4 and 8 in a control 24
    // high, the mean is 6 and meanY 0.25.
    if (ink.count > 0)
        ink.meanY = sumY / ink.count / r.bottom;
    return ink;
}

constexpr unsigned kTextEditor = 17996, kTemplateEditor = 17992;

// Writes the dialog where a person can look at it (HV_UI_PICTURES).
void Save(HWND d, const std::string& name) {
    // Without the variable nothing is written and the test is unaffected. With it set, a picture
    // that can't be saved fails the test.
    const char* dir = std::getenv("HV_UI_PICTURES");
    if (dir == nullptr)
        return;
    UpdateAllWindows();
    std::string error;
    EXPECT_TRUE(SaveWindowAsPng(d, std::string(dir) + "/" + name + ".png", error)) << error;
}

class PictureButtons : public DialogTest {};

TEST_F(PictureButtons, TheTextEditorsToolBarShowsItsPicturesFadedWhenDisabled) {
    struct Seen {
        int id;
        bool enabled;
        // The same button measured with limits 60 and 215. The higher limit also takes in the
        // greys of a faded picture, so faded counts at least the pixels that black does.
        Ink black, faded;
    };
    // Bold, copy (disabled without a selection), undo (disabled at the
    // start), left alignment and the reset icon.
    std::vector<Seen> seen;
    COLORREF boldFace = 0, checkedFace = 0;
    hvc::CMTEditDlg dlg;
    dlg.m_FontBundle = hvc::FONTBUNDLE{0, 0, 12.0, 0, 0};
    std::strcpy(dlg.m_FontItem.face, "Arial");
    script->For(
        kTextEditor,
        {respond::Call([&](HWND d) {
             // The order matters: the checks below take seen[1] and seen[2] to be the copy and
             // undo buttons.
             for (int id : {17908, 17906, 17930, 17938, 17924}) {
                 HWND button = GetDlgItem(d, id);
                 seen.push_back({id, IsWindowEnabled(button) != 0, InkOf(button, 60), InkOf(button, 215)});
             }
             // Position (2, 2) lies in the margin that InkOf leaves out, so it gives the button's
             // face and not a part of the picture.
             boldFace = GetWindowPixel(GetDlgItem(d, 17908), 2, 2);
             Save(d, "CMTEditDlg-pictures");
         }),
         respond::Click(17908), respond::Call([&](HWND d) {
             // The click changes the button's state, but the new face can be read only after it
             // has been painted.
             UpdateAllWindows();
             checkedFace = GetWindowPixel(GetDlgItem(d, 17908), 2, 2);
         }),
         respond::Click(IDCANCEL)});
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    // Has to stop the test on a mismatch, since fixed positions of the vector are read further
    // down.
    ASSERT_EQ(seen.size(), 5u);
    for (const Seen& s : seen) {
        if (s.enabled) {
            EXPECT_GT(s.black.count, 20) << s.id << ": a picture in black";
        } else {
            // Checked together with the faded count: no black alone would also be true of a button
            // that shows no picture at all.
            EXPECT_EQ(s.black.count, 0) << s.id << ": nothing black while disabled";
            EXPECT_GT(s.faded.count, 20) << s.id << ": the faded picture";
        }
    }
    EXPECT_FALSE(seen[1].enabled);
    EXPECT_FALSE(seen[2].enabled);
    EXPECT_NE(boldFace, checkedFace) << "a checked button is drawn down";
}

TEST_F(PictureButtons, TheSignIndicatorsPointTheWayOfTheirValue) {
    std::vector<Ink> seen;
    hvc::CMTEditDlg dlg;
    dlg.m_FontBundle = hvc::FONTBUNDLE{0, 0, 12.0, 0, 0};
    std::strcpy(dlg.m_FontItem.face, "Arial");
    std::vector<ResponderAction> actions;
    for (const char* value : {"5", "-5"}) {
        actions.push_back(respond::Text(17904, value));
        actions.push_back(respond::Call([&](HWND d) {
            HWND sign = GetDlgItem(d, 17923);
            // Forces the sign to be drawn again, so that InkOf, which updates the windows first,
            // measures the picture for the value just entered.
            InvalidateRect(sign, nullptr, TRUE);
            seen.push_back(InkOf(sign, 60));
        }));
    }
    actions.push_back(respond::Click(IDCANCEL));
    script->For(kTextEditor, actions);
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(seen.size(), 2u);
    // Both signs must show ink before their heights are compared, because an empty one would
    // report a meanY of 0 and look like ink at the very top.
    EXPECT_GT(seen[0].count, 10);
    EXPECT_GT(seen[1].count, 10);
    // An arrow up: its head at the top, so more ink above the middle.
    EXPECT_LT(seen[0].meanY, seen[1].meanY) << "5 points up, -5 down";
}

TEST_F(PictureButtons, TheLineKindButtonsShowTheirLines) {
    std::vector<Ink> kinds;
    bool rightChecked = false;
    script->For(kTemplateEditor, {respond::Click(1020), respond::Call([&](HWND d) {
                                      // Left, right, top, bottom: the checks after the dialog go
                                      // by these positions, 0 and 1 for horizontal lines, 2 and 3
                                      // for vertical ones.
                                      for (int id : {1012, 1011, 1016, 1019})
                                          kinds.push_back(InkOf(GetDlgItem(d, id), 60));
                                      rightChecked =
                                          SendMessage(GetDlgItem(d, 1011), BM_GETCHECK, 0, 0) == BST_CHECKED;
                                      Save(d, "CTemplateEditDlg-pictures");
                                  }),
                                  respond::Click(IDCANCEL)});
    hvc::CTemplateEditDlg dlg;
    hvc::CMTXElement main;
    main.kind = hvc::MTX_LETTER;
    main.code = 'S';
    main.height = 20;
    std::strcpy(main.fontItem.face, "Symbol");
    // The template gets its one element before DoModal, so the editor opens on a symbol and not on
    // an empty template.
    dlg.m_Template.Add(main);
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(rightChecked);
    ASSERT_EQ(kinds.size(), 4u);
    // Left and right: a horizontal line across the middle row; top and
    // bottom: a vertical one down the middle column.
    for (int k : {0, 1})
        EXPECT_GT(kinds[size_t(k)].row, kinds[size_t(k)].column) << k;
    // A vertical line fills much of the middle column but crosses the middle row only by its own
    // width, if at all.
    for (int k : {2, 3})
        EXPECT_GT(kinds[size_t(k)].column, kinds[size_t(k)].row) << k;
    EXPECT_LT(kinds[2].meanY, kinds[3].meanY) << "the top line above the bottom one";
}

} // namespace editor_pictures_test
