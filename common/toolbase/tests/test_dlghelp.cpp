/*
 * Runs the dialog helpers against real windows: placing a window over its parent, folding a dialog
 * to a marker control and opening it again, and rolling credits. The folding tests share a fixture
 * that builds one dialog from a resource table. The credits tests install a sleep observer, which
 * counts the waits of the roll and can click in the middle of it. Expected positions and sizes are
 * worked out from window rectangles and system metrics.
 */
#include <toolbase/DialogHelp.h>

#include <string>
#include <vector>

#include <platform/base/Kernel.h>
#include <platform/base/Resource.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>
#include <platform/ui/Metrics.h>

#include "WindowTest.h"

using namespace plat;

namespace {

class DialogHelp : public tbwin::WindowTest {};

TEST_F(DialogHelp, PositionChildWindowPlacesAtAFraction) {
    HWND parent = CreateWindowEx(0, "TbFrame", "", WS_POPUP | WS_VISIBLE, 30, 40, 1000, 600, nullptr, nullptr,
                                 instance_, nullptr);
    HWND window =
        CreateWindowEx(0, "TbFrame", "", WS_POPUP, 0, 0, 100, 60, parent, nullptr, instance_, nullptr);
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        int xn, xd, yn, yd;
        int left, top;
    };
    // The fraction applies to the space left over, parent size less window size. Centred, that is
    // (1000 - 100) / 2 = 450 across, and (450 + 4) & ~7 = 448; down, (600 - 60) / 2 = 270 stays
    // unrounded. At the far right 900 becomes 904. The rounding is done on the offset, before the
    // parent's 30 is added, so the final x need not be a multiple of 8.
    const Case cases[] = {
        {1, 2, 1, 2, 30 + 448, 40 + 270}, // centred, 450 rounded to a multiple of 8
        {0, 1, 0, 1, 30, 40},
        {1, 1, 1, 1, 30 + 904, 40 + 540},
        {-1, 1, -1, 1, 0, 0}, // pulled back onto the screen
        {10, 1, 10, 1, screenW - 100, screenH - 60},
    };
    for (const Case& c : cases) {
        PositionChildWindow(parent, window, c.xn, c.xd, c.yn, c.yd);
        RECT r;
        GetWindowRect(window, &r);
        EXPECT_EQ(r.left, c.left) << c.xn << "/" << c.xd;
        EXPECT_EQ(r.top, c.top) << c.yn << "/" << c.yd;
        EXPECT_EQ(r.right - r.left, 100);
        EXPECT_EQ(r.bottom - r.top, 60);
    }
    // No parent: the desktop.
    PositionChildWindow(nullptr, window, 1, 2, 1, 2);
    RECT r;
    GetWindowRect(window, &r);
    // Same rounding as with a parent, with the screen as the area and an origin of 0. The + 1
    // rounds an odd remainder up when it is halved.
    EXPECT_EQ(r.left, ((screenW - 100 + 1) / 2 + 4) & ~7);
    DestroyWindow(window);
    DestroyWindow(parent);
}

// A dialog folded to the marker in its middle: a button above and left of
// the marker, one right of it, an edit below it.
constexpr int kMarker = 10, kLeftButton = 11, kRightButton = 12, kBelowEdit = 13;
// In dialog units the marker ends at 52 across and 27 down. The right button starts at 60 and the
// edit at 40 down, so both lie outside the folded area, while the left button ends at 45 and 19
// and stays inside. Moving a control across those edges changes what the folding tests expect.
const DialogControl kFoldControls[] = {
    {"BUTTON", "Left", kLeftButton, BS_PUSHBUTTON | WS_TABSTOP, 5, 5, 40, 14},
    {"STATIC", "", kMarker, SS_BLACKRECT, 50, 25, 2, 2},
    {"BUTTON", "Right", kRightButton, BS_PUSHBUTTON | WS_TABSTOP, 60, 5, 40, 14},
    {"EDIT", "", kBelowEdit, WS_BORDER | WS_TABSTOP, 5, 40, 40, 12},
};
const DialogResource kFoldDialog = {kDialogResourceSignature,
                                    WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE,
                                    0,
                                    0,
                                    110,
                                    60,
                                    "Fold",
                                    nullptr,
                                    0,
                                    kFoldControls,
                                    std::size(kFoldControls)};
const ResourceEntry kFoldResources[] = {DialogResourceEntry(300, kFoldDialog)};

// Answering TRUE to WM_INITDIALOG leaves the initial focus to the dialog manager; 0 for the rest
// asks for default handling.
intptr_t PlainDlgProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// Opens the dialog anew for each test. The base set-up must run first, since it supplies the
// instance and frame used here, and the tear-down goes in reverse: dialog, resources, then the
// base.
class FoldingDialog : public tbwin::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        RegisterResources(instance_, kFoldResources, std::size(kFoldResources));
        dialog_ = CreateDialogParam(instance_, MAKEINTRESOURCE(300), frame_, PlainDlgProc, 0);
        ASSERT_NE(dialog_, nullptr);
        marker_ = GetDlgItem(dialog_, kMarker);
    }
    void TearDown() override {
        DestroyWindow(dialog_);
        UnregisterResources(instance_);
        WindowTest::TearDown();
    }
    // Outer size in pixels, caption and frame included, which is what folding changes.
    SIZE Size() {
        RECT r;
        GetWindowRect(dialog_, &r);
        return SIZE{r.right - r.left, r.bottom - r.top};
    }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(dialog_, id)) != FALSE; }
    HWND dialog_ = nullptr;
    HWND marker_ = nullptr;
};

TEST_F(FoldingDialog, FoldsToTheMarkerAndOpensAgain) {
    const SIZE full = Size();
    // Both rectangles have to be read before folding, because the expected size is measured from
    // the open dialog.
    RECT d, m;
    GetWindowRect(dialog_, &d);
    GetWindowRect(marker_, &m);
    ExpandDialog(dialog_, marker_, 0);
    const SIZE folded = Size();
    // The folded window reaches from its own left edge to the marker's right edge, plus one dialog
    // frame and one pixel. The height follows the same rule.
    EXPECT_EQ(folded.cx, m.right - d.left + GetSystemMetrics(SM_CXDLGFRAME) + 1);
    EXPECT_EQ(folded.cy, m.bottom - d.top + GetSystemMetrics(SM_CYDLGFRAME) + 1);
    EXPECT_FALSE(IsWindowVisible(marker_));
    EXPECT_TRUE(Enabled(kLeftButton));
    EXPECT_FALSE(Enabled(kRightButton));
    EXPECT_FALSE(Enabled(kBelowEdit));
    Save(dialog_, "dialog_folded");

    ExpandDialog(dialog_, marker_, 1);
    EXPECT_EQ(Size().cx, full.cx);
    EXPECT_EQ(Size().cy, full.cy);
    EXPECT_TRUE(Enabled(kRightButton));
    EXPECT_TRUE(Enabled(kBelowEdit));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, kRightButton)); // the next tab stop after the marker
}

TEST_F(FoldingDialog, AnySizeComesBack) {
    // The open size must survive the fold with five digits in either direction as well as with
    // four.
    for (SIZE size : {SIZE{12345, 120}, SIZE{200, 10001}, SIZE{9999, 100}}) {
        SetWindowPos(dialog_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        ExpandDialog(dialog_, marker_, 0);
        ExpandDialog(dialog_, marker_, 1);
        EXPECT_EQ(Size().cx, size.cx);
        EXPECT_EQ(Size().cy, size.cy);
    }
    // A marker whose text is no size leaves the dialog as it is.
    const SIZE before = Size();
    // The size to return to is read from the marker's text, so text that holds no size must not
    // resize the dialog.
    SetWindowText(marker_, "wide");
    ExpandDialog(dialog_, marker_, 1);
    EXPECT_EQ(Size().cx, before.cx);
}

// Calls the child callback directly with hand-packed limits. A control that ends before both
// limits is left alone; one that reaches either limit is enabled or disabled by the flag.
TEST_F(FoldingDialog, EnableDlgChildrenComparesScreenEdges) {
    RECT r;
    HWND edit = GetDlgItem(dialog_, kBelowEdit);
    GetWindowRect(edit, &r);
    struct Case {
        int right, bottom;
        bool flag, enabled;
    };
    const Case cases[] = {
        {int(r.right) + 1, int(r.bottom) + 1, false, true}, // inside both edges: untouched
        {int(r.right), int(r.bottom) + 1, false, false},    // at the right edge
        {int(r.right) + 1, int(r.bottom), true, true},      // at the bottom edge, enabling
        {int(r.right) + 1, int(r.bottom), false, false},
    };
    for (const Case& c : cases) {
        // Starts every case enabled, so a disabled result comes from this call and not from the
        // case before.
        EnableWindow(edit, TRUE);
        // Right edge in the low 16 bits, bottom edge in the next 15, flag in the top bit. A right
        // of 300 and a bottom of 200 with the flag set give 0x80C8012C.
        const uint32_t packed =
            uint32_t(c.right & 0xFFFF) | uint32_t(c.bottom & 0x7FFF) << 16 | (c.flag ? 0x80000000u : 0);
        // TRUE lets a window enumeration carry on to the next child.
        EXPECT_TRUE(EnableDlgChildren(edit, LPARAM(packed)));
        EXPECT_EQ(IsWindowEnabled(edit) != FALSE, c.enabled) << c.right << "," << c.bottom;
    }
}

// ---- credits ----

struct RollWatch {
    // What the observer needs to know about the roll and what it records of it. It lives on the
    // test's stack and is reached through the observer's context pointer.
    HWND window = nullptr;
    uint32_t start = 0;
    uint32_t clickAt = 0; // ms after the start; 0: never
    int steps = 0;
    bool clicked = false;
    std::string picture; // saved at the 30th step when set
};

// Runs once per wait of the roll, so the steps count waits and not drawn lines.
void WatchRoll(uint32_t now, void* context) {
    auto* watch = static_cast<RollWatch*>(context);
    ++watch->steps;
    if (watch->steps == 30 && !watch->picture.empty()) {
        std::string error;
        SaveWindowAsPng(watch->window, watch->picture, error);
    }
    // The clicked flag keeps this to a single click, however many waits follow.
    if (watch->clickAt && !watch->clicked && now - watch->start >= watch->clickAt) {
        watch->clicked = true;
        InjectClientClick(watch->window, 5, 5);
    }
}

class Credits : public tbwin::WindowTest {
protected:
    void TearDown() override {
        // The observer holds a pointer to a local of the finished test, so it must be removed
        // before anything else sleeps.
        SetSleepObserver(nullptr, nullptr);
        WindowTest::TearDown();
    }
};

TEST_F(Credits, AClickStopsTheRoll) {
    HWND window = Make("TbFrame", 60, 10, 10, 200, 100);
    RollWatch watch;
    watch.window = window;
    watch.start = GetTickCount();
    watch.clickAt = 100;
    SetSleepObserver(WatchRoll, &watch);
    char text[] = "Gridding and contouring\n\nWritten by the team";
    EXPECT_EQ(ShowCredits(window, text, 10), 1);
    // Ten waits of 10 ms reach the 100 ms at which the click is injected, and the roll ends
    // without an eleventh.
    EXPECT_EQ(watch.steps, 10);
    EXPECT_EQ(GetTickCount() - watch.start, 100u);
    // A stopped roll must give the mouse capture back and leave the focus on the window.
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetFocus(), window);
}

TEST_F(Credits, RollsWhiteOnBlackToTheEnd) {
    HWND window = Make("TbFrame", 61, 10, 10, 200, 60);
    RollWatch watch;
    watch.window = window;
    watch.start = GetTickCount();
    // The picture is saved only when the environment names a folder; otherwise the name stays
    // empty and the observer skips it.
    if (const char* dir = std::getenv("HV_UI_PICTURES"))
        watch.picture = std::string(dir) + "/credits.png";
    SetSleepObserver(WatchRoll, &watch);
    char text[] = "Credits";
    EXPECT_EQ(ShowCredits(window, text, 5), 1);
    // Every step, the window's height and the text's, waited its 5 ms.
    EXPECT_GT(watch.steps, 60);
    EXPECT_EQ(GetTickCount() - watch.start, uint32_t(watch.steps) * 5);
    // Rolled off the top: black, until the window is painted again.
    EXPECT_EQ(GetWindowPixel(window, 100, 30), tbwin::kBlack);
    // Has to come after the raw pixel read above, as this one sees the window's painted
    // background.
    EXPECT_EQ(Pixel(window, 100, 30), GetSysColor(COLOR_WINDOW));
}

TEST_F(Credits, AStepOfZeroNeverWaits) {
    HWND window = Make("TbFrame", 62, 10, 10, 50, 20);
    RollWatch watch;
    watch.window = window;
    watch.start = GetTickCount();
    SetSleepObserver(WatchRoll, &watch);
    char text[] = "";
    EXPECT_EQ(ShowCredits(window, text, 0), 1);
    // Even without a wait the roll completes and reports 1; only the null window gives 0.
    EXPECT_EQ(watch.steps, 0);
    EXPECT_EQ(ShowCredits(nullptr, text, 0), 0);
}

} // namespace
