/*
 * Shows HVMessageBox under a scripted user and checks the box's layout, button sets, icons, extra
 * controls, help, hook and modality. The fixture installs a ScriptResponder; Run queues a snapshot
 * of the box, the test's own steps and the closing answer, then makes the blocking call. The box
 * has closed when Run returns, so tests assert on the snapshot kept in the fixture, and whatever
 * needs a live window is checked inside a queued action. Failures the script reports are turned
 * into test failures by a callback. Expected positions are pixels in the box's client area.
 */
#include <toolbase/MsgBox.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <platform/base/Help.h>
#include <platform/base/Menu.h>
#include <platform/base/MessageBox.h>
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Menu.h>
#include <platform/ui/Responder.h>

#include <testkit/Fixtures.h>
#include <testkit/ToolbaseHost.h>

#include "WindowTest.h"

using namespace plat;

namespace {

// A control of the shown box in the box's client coordinates.
struct Placed {
    int id;
    RECT r;
    // Raw GWL_STYLE bits; for a button the low four bits hold its type, hence the 0x0F masks in
    // the tests.
    DWORD style;
};

// Walks the siblings from the first child on and keeps that order, which ButtonSetsAndDefaults
// compares with its expected button order.
std::vector<Placed> Layout(HWND box) {
    std::vector<Placed> out;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        GetWindowRect(child, &r);
        // GetWindowRect answers in screen coordinates, so both corners are converted; width and
        // height survive the conversion.
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ScreenToClient(box, &a);
        ScreenToClient(box, &b);
        out.push_back(
            {GetDlgCtrlID(child), RECT{a.x, a.y, b.x, b.y}, DWORD(GetWindowLong(child, GWL_STYLE))});
    }
    return out;
}

// Returns the first match, or null when the box has no such control. The pointer leads into the
// vector passed in, so one taken from layout_ must not be used after the next Run, which replaces
// layout_.
const Placed* Find(const std::vector<Placed>& layout, int id) {
    for (const Placed& p : layout)
        if (p.id == id)
            return &p;
    return nullptr;
}

class MessageBoxTest : public tbwin::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // With Unscripted::Fail an interaction the script does not foresee counts as a failure;
        // ADD_FAILURE is not fatal, so the test still runs on to its end.
        script_ = std::make_shared<ScriptResponder>(ScriptResponder::Unscripted::Fail);
        script_->OnFailure([](const std::string& report) { ADD_FAILURE() << report; });
        previous_ = SetResponder(script_);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the earlier responder is back in place before the
        // base fixture takes its windows down.
        SetResponder(previous_);
        WindowTest::TearDown();
    }
    // Runs the box, looking at it once it is up, then answering `button`.
    int Run(const char* text, unsigned type, MSGBOXEXTRA* extra, int button,
            std::vector<ResponderAction> more = {}, const char* caption = "Question") {
        // This action runs inside the HVMessageBox call below and comes first, so focus_ and
        // layout_ show the box as it opened, before a later step clicks anything.
        std::vector<ResponderAction> actions{respond::Call([this](HWND box) {
            box_ = box;
            focus_ = GetDlgCtrlID(GetFocus());
            layout_ = Layout(box);
            RECT c;
            GetClientRect(box, &c);
            client_ = c;
        })};
        for (auto& a : more)
            actions.push_back(std::move(a));
        // The answer has to be last, because it closes the box that the actions before it work on.
        actions.push_back(respond::Answer(button));
        script_->Then(std::move(actions));
        // The casts only satisfy the char* parameters. Both caption and extra may be null here,
        // and tests pass null for each.
        return HVMessageBox(frame_, const_cast<char*>(text), const_cast<char*>(caption), type, extra);
    }
    // The text's height as the box measures it.
    static int TextHeight(const char* text) {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
        RECT r{0, 0, 320, 0};
        // DT_CALCRECT draws nothing: 320 is the width at which lines wrap, and bottom, which
        // starts at 0, comes back as the height. DT_NOPREFIX keeps an ampersand as an ordinary
        // character.
        DrawText(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        // The old font must be back before the DC is released. The system font is a stock object
        // and is not deleted.
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        return r.bottom;
    }

    std::shared_ptr<ScriptResponder> script_;
    std::shared_ptr<Responder> previous_;
    // The window is gone once Run returns, so afterwards the handle serves for comparison only.
    HWND box_ = nullptr;
    // Control id that had the focus when the box opened.
    int focus_ = 0;
    std::vector<Placed> layout_;
    RECT client_{};
};

TEST_F(MessageBoxTest, YesNoCancelStandCentredUnderTheText) {
    EXPECT_EQ(Run("Save the grid?", MB_YESNOCANCEL, nullptr, IDNO), IDNO);
    const Placed* yes = Find(layout_, IDYES);
    const Placed* no = Find(layout_, IDNO);
    const Placed* cancel = Find(layout_, IDCANCEL);
    ASSERT_TRUE(yes && no && cancel);
    // Buttons 58 wide at a pitch of 74 leave a gap of 16, so three of them span 74 + 74 + 58 = 206
    // pixels.
    for (const Placed* b : {yes, no, cancel}) {
        EXPECT_EQ(b->r.right - b->r.left, 58);
        EXPECT_EQ(b->r.bottom - b->r.top, 28);
        EXPECT_EQ(b->r.top, 70); // a short text: 70 pixels of content
    }
    EXPECT_EQ(no->r.left - yes->r.left, 74);
    EXPECT_EQ(cancel->r.left - no->r.left, 74);
    // Centred means equal margins left and right; 2 pixels of slack absorb an odd remainder and
    // rounding.
    EXPECT_NEAR(yes->r.left, client_.right - cancel->r.right, 2);
    EXPECT_EQ(yes->style & 0x0F, BS_DEFPUSHBUTTON);
    EXPECT_EQ(no->style & 0x0F, BS_PUSHBUTTON);
    // The text is a static control with the id 0xFFFF, the 16-bit form of -1.
    const Placed* text = Find(layout_, 0xFFFF);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->r.left, 18);
    EXPECT_EQ(Find(layout_, HVMB_IDICON), nullptr);
}

TEST_F(MessageBoxTest, ContentHeightFollowsTheText) {
    for (const char* text : {"One line", "One\nTwo\nThree\nFour\nFive", "1\n2\n3\n4\n5\n6\n7\n8\n9"}) {
        const int h = TextHeight(text);
        // 36 pixels of margin are added to the text height, with 70 as the least content height.
        // The two branches meet at h = 34, where 34 + 36 = 70; a height of 50 gives 86.
        const int content = h >= 34 ? h + 36 : 70;
        Run(text, MB_OK, nullptr, IDOK);
        const Placed* ok = Find(layout_, IDOK);
        ASSERT_NE(ok, nullptr);
        EXPECT_NEAR(ok->r.top, content, 1) << text;
        // Under the content stand 38 pixels for the button row: 28 for the button itself and 10
        // below it.
        EXPECT_NEAR(client_.bottom, content + 38, 2) << text;
    }
}

TEST_F(MessageBoxTest, ButtonSetsAndDefaults) {
    struct Case {
        unsigned type;
        unsigned flags;
        // Ids in the order the buttons are expected to stand, left to right.
        std::vector<int> buttons;
        // The button that must have both the default style and the first focus.
        int def;
    };
    // The default bits in type count buttons from zero, and a number beyond the set falls back to
    // the first: 0x300 asks for the fourth of Retry and Cancel and gets Retry. Help is chosen as
    // default through the extra flag HVMB_DEFBUTTON4 instead.
    const Case cases[] = {
        {MB_OK, 0, {IDOK}, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, 0, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, 0, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
        {MB_YESNO | MB_DEFBUTTON3, 0, {IDYES, IDNO}, IDYES}, // no third: the first
        {MB_RETRYCANCEL | 0x300, 0, {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_OK, HVMB_HELP, {IDOK, HVMB_IDHELP}, IDOK},
        {MB_YESNOCANCEL, HVMB_HELP | HVMB_DEFBUTTON4, {IDYES, IDNO, IDCANCEL, HVMB_IDHELP}, HVMB_IDHELP},
        {7, 0, {IDOK}, IDOK}, // unknown sets show OK
        {15, HVMB_HELP, {IDOK, HVMB_IDHELP}, IDOK},
    };
    for (const Case& c : cases) {
        MSGBOXEXTRA extra{};
        extra.flags = c.flags;
        Run("Choose", c.type, &extra, c.buttons[0]);
        std::vector<int> buttons;
        int def = 0;
        // Leaving out the text and the icon leaves the buttons. def stays 0 if none has the
        // default style, which matches no case.
        for (const Placed& p : layout_)
            if (p.id != 0xFFFF && p.id != HVMB_IDICON) {
                buttons.push_back(p.id);
                if ((p.style & 0x0F) == BS_DEFPUSHBUTTON)
                    def = p.id;
            }
        EXPECT_EQ(buttons, c.buttons) << c.type << " " << c.flags;
        EXPECT_EQ(def, c.def) << c.type << " " << c.flags;
        EXPECT_EQ(focus_, c.def) << c.type << " " << c.flags;
        // Starts at the second button, so a set of one has no pitch to check. The ids come from
        // layout_ itself, so Find cannot return null here.
        for (size_t i = 1; i < buttons.size(); ++i)
            EXPECT_EQ(Find(layout_, buttons[i])->r.left - Find(layout_, buttons[i - 1])->r.left, 74);
    }
}

// Codes outside the four known ones must give the same layout as no icon at all, with no empty
// space left for it.
TEST_F(MessageBoxTest, IconsTakeRoomOnlyForKnownCodes) {
    struct Case {
        unsigned icon;
        bool shown;
    };
    for (const Case c : {Case{MB_ICONHAND, true}, Case{MB_ICONQUESTION, true}, Case{MB_ICONEXCLAMATION, true},
                         Case{MB_ICONASTERISK, true}, Case{0x50, false}, Case{0xF0, false}}) {
        Run("Look", MB_OK | c.icon, nullptr, IDOK);
        const Placed* icon = Find(layout_, HVMB_IDICON);
        const Placed* text = Find(layout_, 0xFFFF);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(icon != nullptr, c.shown) << c.icon;
        // With an icon the text starts at 68: the margin of 18, the icon's 32 and another 18
        // between them.
        EXPECT_EQ(text->r.left, c.shown ? 32 + 36 : 18) << c.icon;
        if (icon) {
            EXPECT_EQ(icon->r.left, 18);
            // Centring gives (70 - 32) / 2 = 19, and halving and doubling in integers brings that
            // down to 18.
            EXPECT_EQ(icon->r.top, (70 - 32) / 2 / 2 * 2); // through dialog units of 2 pixels
            EXPECT_EQ(icon->r.right - icon->r.left, 32);
        }
    }
}

TEST_F(MessageBoxTest, TheIconIsPainted) {
    // Pixels can be read only while the box is up, so these checks run as a step of the script.
    std::vector<ResponderAction> look{respond::Call([this](HWND box) {
        HWND icon = GetDlgItem(box, HVMB_IDICON);
        // A fatal assertion leaves just this lambda; the script goes on and still answers the box,
        // so the test does not hang.
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(Pixel(icon, 16, 2), RGB(200, 40, 40));          // the disc above the glyph
        EXPECT_EQ(Pixel(icon, 0, 0), GetSysColor(COLOR_BTNFACE)); // outside it, the box shows through
        Save(box, "msgbox_hand");
    })};
    MSGBOXEXTRA extra{};
    // The saved picture thereby shows the check box and the Help button too.
    extra.flags = HVMB_CHECKBOX | HVMB_HELP;
    extra.checkText = "Do not ask again";
    Run("The grid file could not be read.", MB_OKCANCEL | MB_ICONHAND, &extra, IDCANCEL, std::move(look),
        "Gridding");
}

// Only the hand icon together with MB_SYSTEMMODAL and no extra flags leaves the library's own box.
// Either bit alone, another icon, or an added Help button keeps it.
TEST_F(MessageBoxTest, TheSystemModalHandGoesToThePlatformBox) {
    struct Case {
        unsigned type;
        unsigned flags;
        bool ours;
    };
    const Case cases[] = {
        {MB_ICONHAND, 0, true},
        {MB_SYSTEMMODAL, 0, true},
        {MB_ICONHAND | MB_SYSTEMMODAL, 0, false},
        {MB_ICONHAND | MB_SYSTEMMODAL, HVMB_HELP, true},
        {MB_ICONEXCLAMATION | MB_SYSTEMMODAL, 0, true},
    };
    for (const Case& c : cases) {
        MSGBOXEXTRA extra{};
        extra.flags = c.flags;
        EXPECT_EQ(Run("Stop", c.type, &extra, IDOK), IDOK);
        // The last record belongs to the Run just finished. Both routes are recorded as a message
        // box with the same text, so the template name is what tells them apart.
        const Shown& shown = script_->Record().back();
        EXPECT_EQ(shown.templateName == "HVMessageBox", c.ours) << c.type;
        EXPECT_EQ(shown.kind, ShownKind::MessageBox);
        EXPECT_EQ(shown.text, "Stop");
    }
}

TEST_F(MessageBoxTest, CheckBoxAndMenuItemsFlipTheState) {
    MSGBOXEXTRA extra{};
    extra.flags = HVMB_CHECKBOX | HVMB_MENUITEM1 | HVMB_MENUITEM2;
    extra.state = 0x100; // bits the box does not flip stay
    extra.checkText = "Do not show again";
    extra.menuText1 = "Log";
    extra.menuText2 = "Beep";
    std::vector<ResponderAction> more{
        respond::Click(HVMB_IDCHECK), respond::Click(HVMB_IDCHECK), respond::Click(HVMB_IDCHECK),
        respond::Call([](HWND box) {
            // FALSE asks for the box's current system menu with the added items; TRUE would reset
            // it to the standard one.
            HMENU menu = GetSystemMenu(box, FALSE);
            EXPECT_EQ(GetMenuState(menu, HVMB_IDMENU1, MF_BYCOMMAND) & MF_CHECKED, 0u);
            // The items sit in the system menu, so choosing one arrives as WM_SYSCOMMAND.
            // SendMessage returns after the box has handled it, and the check marks can be read at
            // once.
            SendMessage(box, WM_SYSCOMMAND, HVMB_IDMENU1, 0);
            SendMessage(box, WM_SYSCOMMAND, HVMB_IDMENU2, 0);
            SendMessage(box, WM_SYSCOMMAND, HVMB_IDMENU2, 0);
            EXPECT_NE(GetMenuState(menu, HVMB_IDMENU1, MF_BYCOMMAND) & MF_CHECKED, 0u);
            EXPECT_EQ(GetMenuState(menu, HVMB_IDMENU2, MF_BYCOMMAND) & MF_CHECKED, 0u);
            char text[16] = "";
            GetMenuString(menu, HVMB_IDMENU2, text, sizeof text, MF_BYCOMMAND);
            EXPECT_STREQ(text, "Beep");
        })};
    EXPECT_EQ(Run("Carry on?", MB_OK, &extra, IDOK, std::move(more)), IDOK);
    // Each action flips its bit: three clicks leave the check box set, one choice sets the first
    // item, two choices clear the second again, and 0x100 passes through.
    EXPECT_EQ(extra.state, 0x100u | HVMB_STATE_CHECKED | HVMB_STATE_MENUITEM1);
    const Placed* check = Find(layout_, HVMB_IDCHECK);
    const Placed* ok = Find(layout_, IDOK);
    ASSERT_TRUE(check && ok);
    // The check box takes the place at 70 where the buttons would stand, and pushes them down by
    // 42 to 112.
    EXPECT_EQ(check->r.top, 70);
    EXPECT_EQ(ok->r.top, 70 + 42);
}

TEST_F(MessageBoxTest, HelpLeavesTheBoxOpen) {
    MSGBOXEXTRA extra{};
    extra.flags = HVMB_HELP;
    extra.helpContext = 77;
    std::vector<ResponderAction> more{respond::Click(HVMB_IDHELP),
                                      respond::Call([](HWND box) { EXPECT_TRUE(IsWindowVisible(box)); })};
    // Had Help closed the box, the visibility check and the IDOK answer would find no box to act
    // on.
    EXPECT_EQ(Run("Need help?", MB_OK, &extra, IDOK, std::move(more)), IDOK);
    const Placed* ok = Find(layout_, IDOK);
    const Placed* help = Find(layout_, HVMB_IDHELP);
    ASSERT_TRUE(ok && help);
    EXPECT_EQ(help->r.left - ok->r.left, 74);
    EXPECT_EQ(help->r.top, ok->r.top);
}

// Help opens the shared help file at the box's context, through the caller
// instance, each time it is pressed. The help file is found on PATH, which
// belongs to this process alone.
TEST_F(MessageBoxTest, HelpOpensTheHelpFileAtItsContext) {
    testkit::TempDir dir;
    // An empty file will do, since the handler below takes the request and no viewer reads it.
    dir.Write("subsys.hlp", "");
    const char* oldPath = std::getenv("PATH");
    // Copied at once, because the setenv below may invalidate the pointer getenv returned.
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (dir.Path().string() + ":" + savedPath).c_str(), 1);
    std::vector<plat::HelpRequest> requests;
    plat::HelpHandler previous = plat::SetHelpHandler([&](const plat::HelpRequest& r) {
        requests.push_back(r);
        return true;
    });
    {
        // Lives for this block only, so it is gone before the handler and PATH are put back.
        testkit::CallerInstanceFixture host;
        MSGBOXEXTRA extra{};
        extra.flags = HVMB_HELP;
        extra.helpContext = 77;
        std::vector<ResponderAction> more{respond::Click(HVMB_IDHELP), respond::Click(HVMB_IDHELP)};
        EXPECT_EQ(Run("Need help?", MB_OK, &extra, IDOK, std::move(more)), IDOK);
    }
    // The handler refers to the local requests and must not outlive it. Handler and PATH are
    // restored before the assertions, since a failing ASSERT returns from the test early.
    plat::SetHelpHandler(previous);
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(requests.size(), 2u);
    for (const plat::HelpRequest& r : requests) {
        EXPECT_EQ(r.viewer, plat::HelpViewer::WinHelp);
        // By name: the file beside the program, which another test process
        // may put there meanwhile, is found before PATH.
        EXPECT_EQ(std::filesystem::path(r.file).filename(), "subsys.hlp");
        EXPECT_EQ(r.command, 1u); // the context command
        EXPECT_EQ(r.data, 77u);
        EXPECT_EQ(r.owner, box_);
    }
}

// The hook sees the box's messages and may answer them.
std::vector<UINT> g_hooked;
// A nonzero result tells the box that the message is dealt with. Swallowing the command of the OK
// button keeps the box open, while every other message gets 0 and takes its normal course.
int KeepOpenHook(HWND, UINT message, WPARAM wParam, LPARAM) {
    g_hooked.push_back(message);
    return message == WM_COMMAND && LOWORD(wParam) == IDOK;
}

TEST_F(MessageBoxTest, TheHookComesFirst) {
    g_hooked.clear();
    MSGBOXEXTRA extra{};
    extra.hook = KeepOpenHook;
    std::vector<ResponderAction> more{respond::Click(IDOK),
                                      respond::Call([](HWND box) { EXPECT_TRUE(IsWindowVisible(box)); })};
    // The click on OK is swallowed by the hook, so the box ends with Cancel, which the hook lets
    // through.
    EXPECT_EQ(Run("Hooked", MB_OKCANCEL, &extra, IDCANCEL, std::move(more)), IDCANCEL);
    ASSERT_FALSE(g_hooked.empty());
    // WM_INITDIALOG is the first message the hook gets; the task-modal test uses it to destroy the
    // box early.
    EXPECT_EQ(g_hooked.front(), UINT(WM_INITDIALOG));
}

// The box must remember which windows it disabled: one that was disabled beforehand has to stay so
// afterwards. Both are popups without an owner, so disabling just the box's owner frame_ would not
// reach them.
TEST_F(MessageBoxTest, TaskModalDisablesTheThreadsWindows) {
    HWND enabled = CreateWindowEx(0, "TbFrame", "", WS_POPUP | WS_VISIBLE, 500, 0, 50, 50, nullptr, nullptr,
                                  instance_, nullptr);
    HWND disabled = CreateWindowEx(0, "TbFrame", "", WS_POPUP | WS_VISIBLE | WS_DISABLED, 600, 0, 50, 50,
                                   nullptr, nullptr, instance_, nullptr);
    std::vector<ResponderAction> more{respond::Call([&](HWND) {
        EXPECT_FALSE(IsWindowEnabled(enabled));
        EXPECT_FALSE(IsWindowEnabled(disabled));
    })};
    EXPECT_EQ(Run("Wait", MB_OK | MB_TASKMODAL, nullptr, IDOK, std::move(more)), IDOK);
    EXPECT_TRUE(IsWindowEnabled(enabled));
    EXPECT_FALSE(IsWindowEnabled(disabled));
    EXPECT_TRUE(IsWindowEnabled(frame_));
    // A box that cannot be made gives them back as well.
    MSGBOXEXTRA extra{};
    // Destroying the box during WM_INITDIALOG makes the call fail with -1. The lambda captures
    // nothing, so it converts to a plain function pointer.
    extra.hook = [](HWND box, UINT message, WPARAM, LPARAM) {
        if (message == WM_INITDIALOG)
            DestroyWindow(box);
        return 0;
    };
    // Called directly and not through Run, whose queued actions would be left over without a box
    // to take them.
    EXPECT_EQ(HVMessageBox(frame_, const_cast<char*>("Wait"), nullptr, MB_OK | MB_TASKMODAL, &extra), -1);
    EXPECT_TRUE(IsWindowEnabled(enabled));
    EXPECT_FALSE(IsWindowEnabled(disabled));
    DestroyWindow(enabled);
    DestroyWindow(disabled);
}

TEST_F(MessageBoxTest, CaptionLengthChangesNothingElse) {
    std::vector<std::vector<Placed>> layouts;
    std::vector<RECT> clients;
    // Odd and even lengths, an empty caption and a null one. The vector type is spelled out
    // because a bare braced list mixing strings and nullptr has no common type to deduce.
    for (const char* caption : std::vector<const char*>{"Odd", "Even", "", nullptr}) {
        Run("Same box", MB_YESNO | MB_ICONQUESTION, nullptr, IDYES, {}, caption);
        layouts.push_back(layout_);
        clients.push_back(client_);
        // Null is replaced by "Error", whereas an empty caption stays empty.
        EXPECT_EQ(script_->Record().back().caption, caption ? caption : "Error");
    }
    for (size_t i = 1; i < layouts.size(); ++i) {
        // Equal sizes are required first, since the loop below indexes both layouts by the same k.
        ASSERT_EQ(layouts[i].size(), layouts[0].size());
        EXPECT_EQ(clients[i].right, clients[0].right);
        for (size_t k = 0; k < layouts[0].size(); ++k) {
            EXPECT_EQ(layouts[i][k].id, layouts[0][k].id);
            EXPECT_EQ(layouts[i][k].r.left, layouts[0][k].r.left);
            EXPECT_EQ(layouts[i][k].r.top, layouts[0][k].r.top);
        }
    }
}

} // namespace
