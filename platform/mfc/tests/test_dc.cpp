// Device contexts and drawing objects as framework objects: which context a
// call reaches, the wrapper kind of a handle, and painting a window through
// its map.
#include <platform/mfc/AfxWin.h>

#include <platform/base/Menu.h>

#include <gtest/gtest.h>

#include <string>

using namespace plat;

namespace {

// A pair of memory contexts, each over its own bitmap, so output and
// attributes can be told apart.
class DcPairTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(output_.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(attrib_.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(outBits_.CreateBitmap(20, 20, 1, 32, nullptr));
        ASSERT_TRUE(attrBits_.CreateBitmap(20, 20, 1, 32, nullptr));
        // A fresh memory context holds a one-pixel monochrome bitmap, so without these two
        // selections the pixel checks would have no surface to look at. Each context needs its own
        // bitmap, because a bitmap can be selected into one context at a time.
        output_.SelectObject(&outBits_);
        attrib_.SelectObject(&attrBits_);
        // From here dc_ is split: it draws through output_'s handle and measures through
        // attrib_'s. It borrows both handles; output_ and attrib_ go on owning them.
        dc_.SetOutputDC(output_.m_hDC);
        dc_.SetAttribDC(attrib_.m_hDC);
    }
    void TearDown() override {
        // Both borrowed handles must leave dc_ before the members are destroyed, or dc_ would act
        // on contexts that belong to output_ and attrib_.
        dc_.ReleaseOutputDC();
        dc_.ReleaseAttribDC();
        CWnd::DeleteTempMap();
    }
    CDC output_, attrib_, dc_;
    CBitmap outBits_, attrBits_;
};

// Each row sets one attribute through dc_ and then asks the two raw contexts directly, so a setter
// that reached just one of them fails under the row's name. The getter is checked separately at
// the end.
TEST_F(DcPairTest, AttributesGoToBothAndAreReadFromTheAttributeContext) {
    struct Case {
        const char* name;
        // Plain function pointers are enough because the lambdas in the table capture nothing; the
        // context under test comes in as the argument.
        void (*set)(CDC&);
        bool (*sameOnBoth)(HDC, HDC);
    };
    // The values differ from what a new context starts with (black text, OPAQUE, MM_TEXT,
    // R2_COPYPEN, ALTERNATE, BLACKONWHITE), so no row can pass on a default.
    const Case cases[] = {
        {"TextColor", [](CDC& dc) { dc.SetTextColor(RGB(1, 2, 3)); },
         [](HDC a, HDC b) { return GetTextColor(a) == RGB(1, 2, 3) && GetTextColor(b) == RGB(1, 2, 3); }},
        {"BkMode", [](CDC& dc) { dc.SetBkMode(TRANSPARENT); },
         [](HDC a, HDC b) { return GetBkMode(a) == TRANSPARENT && GetBkMode(b) == TRANSPARENT; }},
        {"MapMode", [](CDC& dc) { dc.SetMapMode(MM_TWIPS); },
         [](HDC a, HDC b) { return GetMapMode(a) == MM_TWIPS && GetMapMode(b) == MM_TWIPS; }},
        {"Rop2", [](CDC& dc) { dc.SetROP2(R2_XORPEN); },
         [](HDC a, HDC b) { return GetROP2(a) == R2_XORPEN && GetROP2(b) == R2_XORPEN; }},
        {"PolyFillMode", [](CDC& dc) { dc.SetPolyFillMode(WINDING); },
         [](HDC a, HDC b) { return GetPolyFillMode(a) == WINDING && GetPolyFillMode(b) == WINDING; }},
        {"StretchBltMode", [](CDC& dc) { dc.SetStretchBltMode(HALFTONE); },
         [](HDC a, HDC b) { return GetStretchBltMode(a) == HALFTONE && GetStretchBltMode(b) == HALFTONE; }},
    };
    for (const Case& c : cases) {
        c.set(dc_);
        EXPECT_TRUE(c.sameOnBoth(output_.m_hDC, attrib_.m_hDC)) << c.name;
    }
    // Changing the attribute context behind dc_ makes the two disagree: output_ still has RGB(1,
    // 2, 3) from the table, so RGB(9, 9, 9) can come from attrib_ alone.
    SetTextColor(attrib_.m_hDC, RGB(9, 9, 9));
    EXPECT_EQ(dc_.GetTextColor(), RGB(9, 9, 9)); // read where it measures
}

TEST_F(DcPairTest, OutputReachesOnlyTheOutputContext) {
    RECT r{0, 0, 10, 10};
    dc_.FillSolidRect(&r, RGB(255, 0, 0));
    // The fill covers 0 to 9 both ways. Pixel (5, 5) lies inside it, while (15, 15) lies outside
    // it but still on the 20 by 20 bitmap, so the last check shows where the fill stops.
    EXPECT_EQ(GetPixel(output_.m_hDC, 5, 5), RGB(255, 0, 0));
    EXPECT_NE(GetPixel(attrib_.m_hDC, 5, 5), RGB(255, 0, 0));
    EXPECT_NE(GetPixel(output_.m_hDC, 15, 15), RGB(255, 0, 0));
}

// Drawing that moves the current position moves it where it is read too.
TEST_F(DcPairTest, ThePositionFollowsDrawingOnBothContexts) {
    dc_.MoveTo(1, 1);
    const POINT path[] = {{5, 1}, {5, 7}};
    // The path runs from (1, 1) over (5, 1) to (5, 7), and the last point becomes the current
    // position. The lines go to the output context, so the attribute context has to be moved along
    // as a separate step.
    EXPECT_TRUE(dc_.PolylineTo(path, 2));
    EXPECT_EQ(dc_.GetCurrentPosition(), CPoint(5, 7));
    POINT atOutput{0, 0};
    // The raw call bypasses dc_, whose own getter reads the attribute context.
    GetCurrentPositionEx(output_.m_hDC, &atOutput);
    EXPECT_EQ(CPoint(atOutput), CPoint(5, 7));
    // A negative point count is refused and reported as failure.
    EXPECT_FALSE(dc_.PolylineTo(path, -1));
}

TEST(ImageLists, ImagesAreAddedByTheBitmapsWidthAndDrawn) {
    CImageList list;
    // Images are 4 by 4, with room for two at first and growth by two, so the three images added
    // below also make the list grow.
    ASSERT_TRUE(list.Create(4, 4, ILC_COLOR32, 2, 2));
    EXPECT_FALSE(list.Create(4, 4, ILC_COLOR32, 2, 2)) << "a list holds one handle";
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap strip;
    ASSERT_TRUE(strip.CreateBitmap(12, 4, 1, 32, nullptr));
    CBitmap* old = dc.SelectObject(&strip);
    dc.FillSolidRect(0, 0, 4, 4, RGB(255, 0, 0));
    dc.FillSolidRect(4, 0, 4, 4, RGB(0, 255, 0));
    dc.FillSolidRect(8, 0, 4, 4, RGB(0, 0, 255));
    // The strip has to leave dc before the list reads it, since a bitmap selected into one context
    // can't be selected into another.
    dc.SelectObject(old);
    // The result is the index of the first new image, not a count. The strip is 12 wide and an
    // image is 4, so 12 / 4 = 3 images go in: 0 red, 1 green, 2 blue.
    EXPECT_EQ(list.Add(&strip, static_cast<CBitmap*>(nullptr)), 0);
    EXPECT_EQ(list.GetImageCount(), 3);
    EXPECT_EQ(list.Add(static_cast<CBitmap*>(nullptr), RGB(0, 0, 0)), -1);
    CBitmap target;
    ASSERT_TRUE(target.CreateBitmap(8, 8, 1, 32, nullptr));
    dc.SelectObject(&target);
    // Image 1 is the green one. Drawn at (2, 2), it covers 2 to 5 both ways, so (3, 3) is inside
    // it.
    EXPECT_TRUE(list.Draw(&dc, 1, CPoint(2, 2), ILD_NORMAL));
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(0, 255, 0));
    dc.SelectObject(old);
    // After Detach the local variable is the sole holder of the image list; Attach hands it back,
    // so the list object is responsible for it again.
    HIMAGELIST handle = list.Detach();
    EXPECT_EQ(list.GetSafeHandle(), nullptr);
    EXPECT_TRUE(list.Attach(handle));
    // An index of -1 removes every image and leaves the list itself usable, with a count of 0.
    EXPECT_TRUE(list.Remove(-1));
    EXPECT_EQ(list.GetImageCount(), 0);
}

TEST(GdiObjects, TemporariesHaveTheirHandlesKind) {
    struct Case {
        const char* name;
        HGDIOBJ handle;
        CRuntimeClass* kind;
    };
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush brush(RGB(1, 1, 1));
    CRgn rgn;
    ASSERT_TRUE(rgn.CreateRectRgn(0, 0, 4, 4));
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(100, "Arial"));
    const Case cases[] = {
        {"Pen", pen.m_hObject, RUNTIME_CLASS(CPen)},
        {"Brush", brush.m_hObject, RUNTIME_CLASS(CBrush)},
        {"Region", rgn.m_hObject, RUNTIME_CLASS(CRgn)},
        {"Font", font.m_hObject, RUNTIME_CLASS(CFont)},
    };
    for (const Case& c : cases) {
        // Only the untyped handle is passed in, so the class of the object that comes back has to
        // be worked out from the handle; IsKindOf then compares it with the row's runtime class.
        CGdiObject* temp = CGdiObject::FromHandle(c.handle);
        ASSERT_NE(temp, nullptr) << c.name;
        EXPECT_TRUE(temp->IsKindOf(c.kind)) << c.name;
        EXPECT_EQ(temp->m_hObject, c.handle) << c.name;
    }
    CWnd::DeleteTempMap(); // the temporaries leave the handles to their owners
    LOGPEN lp{};
    // A full-size answer shows the pen's handle is still alive after the temporary objects were
    // dropped.
    EXPECT_EQ(pen.GetLogPen(&lp), int(sizeof lp));
    EXPECT_EQ(CGdiObject::FromHandle(nullptr), nullptr);
}

TEST(GdiObjects, AttachRefusesASecondHandleAndDetachKeepsIt) {
    CBrush brush;
    EXPECT_FALSE(brush.Attach(nullptr));
    ASSERT_TRUE(brush.CreateSolidBrush(RGB(3, 3, 3)));
    HGDIOBJ first = brush.m_hObject;
    // The object already holds a brush, so the second creation fails and the first handle stays in
    // place instead of being overwritten and lost.
    EXPECT_FALSE(brush.CreateSolidBrush(RGB(4, 4, 4)));
    EXPECT_EQ(brush.m_hObject, first);
    // Detach passes ownership to the caller: the brush's destructor no longer deletes the handle,
    // so the test does.
    HGDIOBJ h = brush.Detach();
    EXPECT_EQ(GetObjectType(h), OBJ_BRUSH);
    EXPECT_TRUE(DeleteObject(h));
}

TEST(GdiObjects, FontFromPointsHasTheCharacterHeight) {
    CFont font;
    // The size is given in tenths of a point, so 120 means 12 points.
    ASSERT_TRUE(font.CreatePointFont(120, "Arial"));
    LOGFONT lf{};
    ASSERT_EQ(font.GetLogFont(&lf), int(sizeof lf));
    // An information context is enough here, as the device is asked for its resolution and nothing
    // is drawn.
    HDC screen = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    DeleteDC(screen);
    // A point is 1/72 inch, and 36 is half of 72, so the division rounds to the nearest pixel. At
    // 96 dpi: (1152 + 36) / 72 gives 16, hence -16. The negative sign asks for character height
    // rather than cell height.
    EXPECT_EQ(lf.lfHeight, -(12 * dpi + 36) / 72);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
}

// A window painting a red square on white through its map and a CPaintDC.
class CSquareWnd : public CWnd {
public:
    afx_msg void OnPaint() {
        // The constructor begins the paint and the destructor ends it, which validates the update
        // region. Being declared first, dc is destroyed last, after the brush and the pen below.
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, RGB(255, 255, 255));
        CBrush red(RGB(255, 0, 0));
        // A null pen draws no outline, so the square has no black border and the window shows just
        // red and white.
        CPen none(PS_NULL, 0, RGB(0, 0, 0));
        CBrush* oldBrush = dc.SelectObject(&red);
        CPen* oldPen = dc.SelectObject(&none);
        dc.Rectangle(10, 10, 41, 41);
        // The old objects go back before red and none are destroyed at the end of the scope, since
        // a drawing object must not be deleted while a context still has it selected.
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
        ++m_nPaints;
    }
    int m_nPaints = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSquareWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST(WindowDc, PaintHandlerDrawsThroughThePaintDc) {
    CSquareWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "square", WS_POPUP | WS_VISIBLE, CRect(0, 0, 60, 60), nullptr, 0));
    // Invalidate just marks the client area; UpdateWindow has WM_PAINT handled before it returns.
    // That is why the test needs no message loop and can count exactly one paint.
    wnd.Invalidate();
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.m_nPaints, 1);
    // The square starts at 10 and ends before 41, so (20, 20) is red, while (5, 5) and (45, 45)
    // lie on either side of it on the white ground.
    EXPECT_EQ(GetWindowPixel(wnd.m_hWnd, 20, 20), RGB(255, 0, 0));
    EXPECT_EQ(GetWindowPixel(wnd.m_hWnd, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetWindowPixel(wnd.m_hWnd, 45, 45), RGB(255, 255, 255));
    std::string error;
    EXPECT_TRUE(SaveWindowAsPng(wnd.m_hWnd, std::string(HV_BUILD_DIR) + "/mfc_square.png", error)) << error;
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(wnd.m_hWnd, &update, FALSE)); // EndPaint validated
}

TEST(WindowDc, ClientDcIsGivenBackWithTheObject) {
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "client", WS_POPUP | WS_VISIBLE, CRect(0, 0, 30, 30), nullptr, 0));
    {
        CClientDC dc(&wnd);
        ASSERT_NE(dc.m_hDC, nullptr);
        // An ordinary window context uses one handle for both roles, unlike the split pair in
        // DcPairTest.
        EXPECT_EQ(dc.m_hAttribDC, dc.m_hDC);
        EXPECT_EQ(WindowFromDC(dc.m_hDC), wnd.m_hWnd);
        dc.SetPixel(3, 3, RGB(0, 0, 255));
    }
    // Read after the block has ended, so the pixel is shown to outlast the context that drew it.
    EXPECT_EQ(GetWindowPixel(wnd.m_hWnd, 3, 3), RGB(0, 0, 255));
}

} // namespace

namespace {

TEST(Menus, BuildAndReadBack) {
    CMenu menu;
    ASSERT_TRUE(menu.CreateMenu());
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    ASSERT_TRUE(popup.AppendMenu(MF_STRING, 10, "Open"));
    ASSERT_TRUE(popup.AppendMenu(MF_SEPARATOR));
    ASSERT_TRUE(popup.AppendMenu(MF_STRING | MF_GRAYED, 11, "Save"));
    // Without Detach, popup's destructor would destroy a menu that the bar also destroys.
    HMENU hPopup = popup.Detach(); // the menu bar owns it now
    // With MF_POPUP the item's id argument carries the submenu's handle, hence the cast.
    ASSERT_TRUE(menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(hPopup), "File"));

    CMenu* sub = menu.GetSubMenu(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->m_hMenu, hPopup);
    // The separator counts as an item, which makes three and puts "Save" (id 11) at position 2.
    EXPECT_EQ(sub->GetMenuItemCount(), 3);
    EXPECT_EQ(sub->GetMenuItemID(2), 11u);
    CString text;
    // The result is the length of the text copied, 4 for "Open". MF_BYCOMMAND makes the first
    // argument an id instead of a position.
    EXPECT_EQ(sub->GetMenuString(10, text, MF_BYCOMMAND), 4);
    EXPECT_STREQ(text, "Open");
    EXPECT_NE(sub->GetMenuState(11, MF_BYCOMMAND) & MF_GRAYED, 0u);
    sub->CheckMenuItem(10, MF_BYCOMMAND | MF_CHECKED);
    EXPECT_NE(sub->GetMenuState(10, MF_BYCOMMAND) & MF_CHECKED, 0u);
    CWnd::DeleteTempMap(); // the temporary leaves the submenu to the bar
    EXPECT_TRUE(IsMenu(hPopup));
    EXPECT_EQ(CMenu::FromHandle(nullptr), nullptr);
}

} // namespace
