/*
 * Exercises modal dialogs, message boxes and popup menus with a scripted responder standing in for
 * the person at the keyboard. A test queues actions under a template id, under a box's text or for
 * whatever is shown next, then opens the dialog; the call returns once the actions, or the lack of
 * them, have ended it. Results come back three ways: the return value, what the dialog procedure
 * copied out, and what the responder recorded. The dialog procedure is a plain function, so it
 * reaches the fixture through globals that are set before each test. Failure reports are collected
 * as they arrive and checked at teardown, so a test that expects one has to clear it.
 */
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>
#include <platform/ui/Responder.h>

#include <platform/base/Menu.h>
#include <platform/base/MessageBox.h>
#include <platform/ui/Menu.h>

#include <gtest/gtest.h>
#include <testkit/Locale.h>

#include <functional>

namespace plat {
namespace {

constexpr int kNameEdit = 100;
constexpr int kApply = 101;
constexpr int kNotes = 102;

// The order is also the tab order. The label has no WS_TABSTOP, so Tab goes from the edit to
// Apply, OK and Cancel, and the key tests count on those steps.
const DialogControl kControls[] = {
    {"STATIC", "&Name:", -1, SS_LEFT, 7, 9, 30, 8},
    {"EDIT", "", kNameEdit, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 40, 7, 100, 12},
    {"BUTTON", "Apply", kApply, WS_TABSTOP | BS_PUSHBUTTON, 7, 40, 50, 14},
    {"BUTTON", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 60, 40, 50, 14},
    {"BUTTON", "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 113, 40, 50, 14},
};
const DialogResource kNameDialog = {kDialogResourceSignature,
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                    0,
                                    0,
                                    170,
                                    62,
                                    "Name",
                                    "MS Shell Dlg",
                                    8,
                                    kControls,
                                    sizeof kControls / sizeof kControls[0]};
// The number 200 links three places: this entry, MAKEINTRESOURCE(200) in the calls, and For(200,
// ...) in the scripts.
const ResourceEntry kResources[] = {DialogResourceEntry(200, kNameDialog)};

struct NameResult {
    std::string name;
    // Starts true, the opposite of what the first test expects, so a procedure that never stored
    // anything can't pass for a disabled owner.
    bool ownerEnabledInside = true;
    std::vector<WORD> editNotes;
};

// Null outside a test, and NameProc checks for that before writing.
NameResult* g_result = nullptr;
HWND g_owner = nullptr;

intptr_t NameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // TRUE leaves the initial focus to the dialog manager, which gives it to the first tab stop,
    // the edit.
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        // For a control's WM_COMMAND the high word is the notification code, so this keeps the
        // edit's notifications in the order they arrive.
        if (id == kNameEdit && g_result)
            g_result->editNotes.push_back(HIWORD(wParam));
        // Cancel stores the text as well as OK. The quit test relies on this: had its script typed
        // "never", the word would show up in the result even though the dialog was cancelled.
        if (id == IDOK || id == IDCANCEL) {
            if (g_result) {
                // Read here, while the dialog and its edit still exist and the owner is still in
                // its modal state. After EndDialog has let the loop finish, neither can be
                // observed.
                g_result->name = GetWindowTextString(GetDlgItem(dialog, kNameEdit));
                g_result->ownerEnabledInside = IsWindowEnabled(g_owner) != 0;
            }
            EndDialog(dialog, id);
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Holds what each test shares: an owner window, the registered template, a script in force and the
// collected failures. Member order matters, since scope_ is built from script_ and members are
// initialized in the order they are declared.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears input state first, so that keys or focus from an earlier test don't carry over.
        ResetInputState();
        WNDCLASS wc{};
        wc.lpfnWndProc = OwnerProc;
        wc.hInstance = module_;
        wc.lpszClassName = "DialogTestOwner";
        RegisterClass(&wc);
        owner_ = CreateWindowEx(0, "DialogTestOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400,
                                300, nullptr, nullptr, module_, nullptr);
        g_owner = owner_;
        g_result = &result_;
        // The callback captures this and writes to failures_, so reports are kept until TearDown
        // instead of failing at the point where they occur.
        script_->OnFailure([this](const std::string& report) { failures_.push_back(report); });
    }
    void TearDown() override {
        DestroyWindow(owner_);
        g_result = nullptr;
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // called on an empty vector.
        EXPECT_TRUE(failures_.empty()) << failures_.front();
    }
    // Blocks until the dialog ends, so the script has to be queued before this is called. Returns
    // the id given to EndDialog, or the dialog manager's own result.
    intptr_t Run() { return DialogBoxParam(module_, MAKEINTRESOURCE(200), owner_, NameProc, 0); }

    // A made-up handle with no loaded module behind it. The registration and the calls that look
    // up a template must use the same value.
    HINSTANCE module_ = reinterpret_cast<HINSTANCE>(0x7300);
    ResourceRegistration registration_{module_, kResources};
    std::shared_ptr<ScriptResponder> script_ = std::make_shared<ScriptResponder>();
    ScopedResponder scope_{script_};
    std::vector<std::string> failures_;
    HWND owner_ = nullptr;
    NameResult result_;
};

TEST_F(DialogTest, ScriptTypesIntoTheEditAndPressesOk) {
    script_->For(200, {respond::Text(kNameEdit, "Kriging ö"), respond::Click(IDOK)});
    EXPECT_EQ(Run(), IDOK);
    EXPECT_EQ(result_.name, "Kriging ö");
    EXPECT_FALSE(result_.ownerEnabledInside);
    // The owner is disabled only for the length of the modal loop, so this is the counterpart of
    // the check just above.
    EXPECT_TRUE(IsWindowEnabled(owner_));
    ASSERT_EQ(script_->Record().size(), 1u);
    const Shown& shown = script_->Record()[0];
    EXPECT_EQ(shown.templateId, 200u);
    EXPECT_EQ(shown.caption, "Name");
    EXPECT_EQ(shown.result, IDOK);
    EXPECT_FALSE(shown.leftOpen);
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(shown.Control(IDOK), nullptr);
    EXPECT_EQ(shown.Control(IDOK)->text, "OK");
}

TEST_F(DialogTest, EditSendsUpdateBeforeChange) {
    script_->For(200, {respond::Text(kNameEdit, "ab"), respond::Key("Enter")});
    EXPECT_EQ(Run(), IDOK);
    std::vector<WORD> changes;
    // Drops other edit notifications, such as those for gaining and losing focus, which would
    // upset the pairing below.
    for (WORD n : result_.editNotes)
        if (n == EN_UPDATE || n == EN_CHANGE)
            changes.push_back(n);
    // Selecting all and typing two characters: two changes, each update first.
    ASSERT_GE(changes.size(), 4u);
    // Walks in pairs: with four entries it checks 0 with 1, then 2 with 3. The bound i + 1 keeps
    // the second index inside the vector when the count is odd.
    for (size_t i = 0; i + 1 < changes.size(); i += 2) {
        EXPECT_EQ(changes[i], EN_UPDATE);
        EXPECT_EQ(changes[i + 1], EN_CHANGE);
    }
}

// Focus starts in the edit, so three Tabs pass Apply and OK and land on Cancel, where Space
// presses it. One Shift+Tab from there is back on OK.
TEST_F(DialogTest, KeysWorkAsInAnyDialog) {
    struct Case {
        const char* name;
        std::vector<ResponderAction> actions;
        intptr_t result;
    };
    const Case cases[] = {
        {"enter presses the default button", {respond::Text(kNameEdit, "x"), respond::Key("Enter")}, IDOK},
        {"esc cancels", {respond::Key("Esc")}, IDCANCEL},
        {"tab to cancel then space",
         {respond::Key("Tab"), respond::Key("Tab"), respond::Key("Tab"), respond::Key("Space")},
         IDCANCEL},
        {"shift+tab back to ok",
         {respond::Key("Tab"), respond::Key("Tab"), respond::Key("Tab"), respond::Key("Shift+Tab"),
          respond::Key("Enter")},
         IDOK},
        {"the text form", {}, IDOK},
    };
    for (const auto& c : cases) {
        auto script = std::make_shared<ScriptResponder>();
        // An empty action list marks the case that is scripted as text. The 100 in it is
        // kNameEdit.
        if (c.actions.empty())
            ASSERT_TRUE(script->AddText("text 100 from a file\nkey Enter\n"));
        else
            script->For(200, c.actions);
        // Lives for one iteration, so each case runs under its own script and not the fixture's.
        ScopedResponder scope(script);
        EXPECT_EQ(Run(), c.result) << c.name;
    }
}

TEST_F(DialogTest, TheDefaultButtonFollowsTheFocus) {
    // Each flag starts as the opposite of what is expected at the end, so a callback that never
    // ran fails the test.
    bool applyDefault = false, okDefault = true, okBack = false;
    script_->For(200, {respond::Key("Tab"), respond::Call([&](HWND d) {
                           // The button kind is a value in the low style bits, not a single flag,
                           // so it is masked out and compared as a whole.
                           applyDefault = (GetWindowLong(GetDlgItem(d, kApply), GWL_STYLE) & BS_TYPEMASK) ==
                                          BS_DEFPUSHBUTTON;
                           okDefault = (GetWindowLong(GetDlgItem(d, IDOK), GWL_STYLE) & BS_TYPEMASK) ==
                                       BS_DEFPUSHBUTTON;
                       }),
                       respond::Key("Shift+Tab"), respond::Call([&](HWND d) {
                           // Focus is back in the edit, which is no push button, so the default
                           // returns to the dialog's own choice, OK.
                           okBack = (GetWindowLong(GetDlgItem(d, IDOK), GWL_STYLE) & BS_TYPEMASK) ==
                                    BS_DEFPUSHBUTTON;
                       }),
                       respond::Key("Esc")});
    EXPECT_EQ(Run(), IDCANCEL);
    EXPECT_TRUE(applyDefault);
    EXPECT_FALSE(okDefault);
    EXPECT_TRUE(okBack);
}

// Enter presses whichever push button has the focus, drawn by its owner or
// not; elsewhere it presses the dialog's default button.
TEST_F(DialogTest, EnterPressesTheFocusedPushButton) {
    constexpr int kDrawn = 103;
    // The order matters for the Tab cases: Apply comes right before the owner-drawn button, and
    // that one right before OK.
    const DialogControl controls[] = {
        {"EDIT", "", kNameEdit, WS_TABSTOP | WS_BORDER, 7, 7, 100, 12},
        {"BUTTON", "Apply", kApply, WS_TABSTOP | BS_PUSHBUTTON, 7, 40, 50, 14},
        {"BUTTON", "", kDrawn, WS_TABSTOP | BS_OWNERDRAW, 60, 22, 50, 14},
        {"BUTTON", "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 60, 40, 50, 14},
        {"BUTTON", "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 113, 40, 50, 14},
    };
    const DialogResource dialog = {kDialogResourceSignature,
                                   WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                                   0,
                                   0,
                                   170,
                                   62,
                                   "Buttons",
                                   "MS Shell Dlg",
                                   8,
                                   controls,
                                   sizeof controls / sizeof controls[0]};
    const ResourceEntry resources[] = {DialogResourceEntry(210, dialog)};
    // Adds template 210 under the same module for this test. The arrays it refers to are declared
    // earlier and so outlive it.
    ResourceRegistration registration{module_, resources};
    // Static because the procedure below must convert to a function pointer, which a lambda with
    // captures can't do.
    static int pressed;
    const DLGPROC proc = [](HWND d, UINT message, WPARAM wParam, LPARAM) -> intptr_t {
        if (message == WM_INITDIALOG)
            return TRUE;
        // BN_CLICKED keeps out the edit's notifications, which arrive as WM_COMMAND too and would
        // otherwise end the dialog.
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            pressed = LOWORD(wParam);
            EndDialog(d, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    };
    struct Case {
        int focus; // set directly, or reached by Tab from the control before it
        bool tab;
        int pressed;
    } const cases[] = {{kNameEdit, false, IDOK}, {kApply, false, kApply}, {kDrawn, false, kDrawn},
                       {kDrawn, true, kDrawn},   {IDOK, true, IDOK},      {IDCANCEL, false, IDCANCEL}};
    for (const Case& c : cases) {
        // Reset so that a button pressed in the previous case can't satisfy this one.
        pressed = 0;
        std::vector<ResponderAction> actions;
        if (c.tab) {
            // Covers just the two controls that the table reaches by Tab: Apply precedes kDrawn,
            // and kDrawn precedes IDOK. Another Tab case would need its own predecessor here.
            const int before = c.focus == kDrawn ? kApply : kDrawn;
            // Captured by value, since the action runs inside DialogBoxParam, after this block and
            // its local have ended.
            actions.push_back(respond::Call([before](HWND d) { SetFocus(GetDlgItem(d, before)); }));
            actions.push_back(respond::Key("Tab"));
        } else {
            actions.push_back(respond::Call([&c](HWND d) { SetFocus(GetDlgItem(d, c.focus)); }));
        }
        actions.push_back(respond::Key("Enter"));
        script_->For(210, actions);
        EXPECT_EQ(DialogBoxParam(module_, MAKEINTRESOURCE(210), owner_, proc, 0), c.pressed)
            << c.focus << c.tab;
        EXPECT_EQ(pressed, c.pressed) << c.focus << c.tab;
    }
    // Made the default, the owner-drawn button is still drawn by its owner.
    HWND d = CreateDialogParam(module_, MAKEINTRESOURCE(210), owner_, proc, 0);
    // The button kinds share the same style bits, so marking this button BS_DEFPUSHBUTTON would
    // wipe out BS_OWNERDRAW. The old default, OK, must still drop to BS_PUSHBUTTON.
    SendMessage(d, DM_SETDEFID, kDrawn, 0);
    EXPECT_EQ(GetWindowLong(GetDlgItem(d, kDrawn), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_EQ(GetWindowLong(GetDlgItem(d, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    DestroyWindow(d);
}

// The script types but never closes the dialog. Running out of actions cancels it and sets
// leftOpen, and since failures_ isn't cleared here, TearDown also checks that this isn't reported
// as a failure.
TEST_F(DialogTest, ALoopTheScriptLeavesOpenEndsWithCancel) {
    script_->For(200, {respond::Text(kNameEdit, "half")});
    EXPECT_EQ(Run(), IDCANCEL);
    ASSERT_EQ(script_->Record().size(), 1u);
    EXPECT_TRUE(script_->Record()[0].leftOpen);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

// WM_QUIT ends every modal loop it reaches, innermost first, and stays
// posted for the program's own loop.
TEST_F(DialogTest, QuittingEndsTheModalLoopsAndTheQuitStaysPosted) {
    // The exit code 3 is looked for again below, in the wParam of the WM_QUIT that is left in the
    // queue.
    const auto quit = respond::Call([](HWND) { PostQuitMessage(3); });
    struct Case {
        const char* name;
        std::function<intptr_t()> run;
        intptr_t result;
    } const cases[] = {
        {"a dialog",
         [&] {
             // The actions after the quit must not run. If they did, the result would be IDOK and
             // the stored name "never".
             script_->For(200, {quit, respond::Text(kNameEdit, "never"), respond::Click(IDOK)});
             return Run();
         },
         IDCANCEL},
        {"a message box",
         [&] {
             // The box offers only Yes and No, yet a quit makes it return IDCANCEL, so callers can
             // get an answer that has no button.
             script_->ForText("Go on?", {quit, respond::Answer(IDYES)});
             return intptr_t(MessageBox(owner_, "Go on?", "Name", MB_YESNO));
         },
         IDCANCEL},
        {"a box over a dialog",
         [&] {
             // The box opens from inside one of the dialog's actions, so two modal loops are
             // nested. The one quit has to end both; if it ended just the box, the click on OK
             // would give IDOK.
             script_->For(200, {respond::Call([](HWND d) { MessageBox(d, "Inner?", "Name", MB_OK); }),
                                respond::Click(IDOK)});
             script_->ForText("Inner?", {quit, respond::Answer(IDOK)});
             return Run();
         },
         IDCANCEL},
    };
    for (const Case& c : cases) {
        // A new script gives the case an empty record. The case lambdas reach script_ through the
        // fixture, so they pick up the replacement, but the failure callback belongs to the old
        // object and must be attached again.
        script_ = std::make_shared<ScriptResponder>();
        script_->OnFailure([this](const std::string& report) { failures_.push_back(report); });
        ScopedResponder scope(script_);
        result_ = NameResult{};
        EXPECT_EQ(c.run(), c.result) << c.name;
        EXPECT_NE(result_.name, "never") << c.name;
        // A dialog ended by a quit doesn't count as left open, even though its script had actions
        // remaining.
        for (const Shown& shown : script_->Record())
            EXPECT_FALSE(shown.leftOpen) << c.name;
        EXPECT_TRUE(IsWindowEnabled(owner_)) << c.name;
        MSG msg;
        // PM_REMOVE matters here: a quit still in the queue would end the next case's loop before
        // its script had run.
        ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << c.name;
        EXPECT_EQ(msg.wParam, 3u) << c.name;
        EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << c.name << ": posted once";
    }
}

// With nothing queued, the dialog is cancelled instead of waiting forever, and one report names
// the template. The report is expected, so it is cleared before TearDown checks for leftovers.
TEST_F(DialogTest, AnUnscriptedDialogIsReported) {
    EXPECT_EQ(Run(), IDCANCEL);
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_NE(failures_[0].find("dialog 200"), std::string::npos);
    failures_.clear();
}

// If the owner were still disabled when the dialog is destroyed, it couldn't take the activation,
// which would go to some other window.
TEST_F(DialogTest, TheOwnerIsEnabledBeforeTheDialogGoes) {
    std::vector<std::pair<HWND, UINT>> seen;
    MessageObserver previous = SetMessageObserver([&](const DeliveredMessage& m) {
        if (m.message == WM_ENABLE || m.message == WM_DESTROY)
            seen.emplace_back(m.hwnd, m.message);
    });
    script_->For(200, {respond::Click(IDOK)});
    EXPECT_EQ(Run(), IDOK);
    // Puts the earlier observer back before the results are read. The one in place refers to seen,
    // a local, and must not outlive it.
    SetMessageObserver(std::move(previous));
    // The size of the vector stands for "not found".
    size_t enabled = seen.size(), destroyed = seen.size();
    // Keeps the last WM_ENABLE sent to the owner, because disabling it sends that message too, and
    // the first WM_DESTROY of another window. With disable at 0, enable at 1 and destroy at 2, the
    // test compares 1 with 2.
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].first == owner_ && seen[i].second == WM_ENABLE)
            enabled = i;
        if (seen[i].first != owner_ && seen[i].second == WM_DESTROY && destroyed == seen.size())
            destroyed = i;
    }
    ASSERT_LT(enabled, seen.size());
    EXPECT_LT(enabled, destroyed);
}

TEST_F(DialogTest, AnEndedBoxGivesTheDialogBackItsActivationAndFocus) {
    HWND activeAfter = nullptr, focusAfter = nullptr, apply = nullptr;
    // Focus moves to Apply first, so that getting it back can be told apart from the dialog simply
    // focusing its first control again.
    script_->For(200, {respond::Call([&](HWND d) {
                           apply = GetDlgItem(d, kApply);
                           SetFocus(apply);
                           MessageBox(d, "Applied.", "Name", MB_OK);
                           activeAfter = GetActiveWindow();
                           focusAfter = GetFocus();
                       }),
                       respond::Key("Esc")});
    // Queued before Run, because the box opens while Run is still blocked.
    script_->ForText("Applied.", {respond::Answer(IDOK)});
    EXPECT_EQ(Run(), IDCANCEL) << "Esc reached the dialog";
    EXPECT_NE(activeAfter, nullptr);
    EXPECT_EQ(focusAfter, apply);
    EXPECT_EQ(GetActiveWindow(), owner_) << "and the owner after the dialog";
}

TEST_F(DialogTest, IndirectTemplatesAreReadWithTheirSize) {
    DialogTemplateModel model = ModelFromResource(kNameDialog);
    const std::vector<uint8_t> bytes = WriteDialogTemplate(model);
    // Uses Then, which takes the next dialog shown, because a template passed as bytes isn't
    // looked up by an id.
    script_->Then({respond::Text(kNameEdit, "bytes"), respond::Click(IDOK)});
    EXPECT_EQ(DialogBoxIndirectParam(module_, bytes.data(), bytes.size(), owner_, NameProc, 0), IDOK);
    EXPECT_EQ(result_.name, "bytes");
    // Three bytes short, the template can't be read in full, and the call returns -1, as it does
    // for the unknown id 999 below. Neither shows a dialog, and the owner must not stay disabled.
    EXPECT_EQ(DialogBoxIndirectParam(module_, bytes.data(), bytes.size() - 3, owner_, NameProc, 0), -1);
    EXPECT_EQ(DialogBoxParam(module_, MAKEINTRESOURCE(999), owner_, NameProc, 0), -1);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(DialogTest, TheTemplateFontGoesToEveryControl) {
    HWND dialog = CreateDialogParam(module_, MAKEINTRESOURCE(200), owner_, NameProc, 0);
    ASSERT_NE(dialog, nullptr);
    const LRESULT font = SendMessage(dialog, WM_GETFONT, 0, 0);
    EXPECT_NE(font, 0);
    int controls = 0;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++controls)
        EXPECT_EQ(SendMessage(c, WM_GETFONT, 0, 0), font);
    // Counts the label along with the edit and three buttons, so the loop above can't pass by
    // visiting nothing.
    EXPECT_EQ(controls, 5);
    EXPECT_EQ(GetClassLongPtr(dialog, GCLP_WNDPROC), uintptr_t(&DefDlgProc));
    RECT r{0, 0, 4, 8};
    ASSERT_TRUE(MapDialogRect(dialog, &r));
    EXPECT_GT(r.right, 4); // one base unit each way in pixels of the 8-point face
    EXPECT_GT(r.bottom, 8);
    // These units belong to the system font, not to this dialog's: width 8 in the low word, height
    // 16 in the high word. Converting this dialog's coordinates calls for MapDialogRect.
    EXPECT_EQ(GetDialogBaseUnits(), MAKELPARAM(8, 16));
    DestroyWindow(dialog);
}

TEST_F(DialogTest, TabbingEntersControlParents) {
    HWND dialog = CreateDialogParam(module_, MAKEINTRESOURCE(200), owner_, NameProc, 0);
    // The pane is created last, so it follows Cancel. It has no WS_TABSTOP itself;
    // WS_EX_CONTROLPARENT is what lets the search go into it.
    HWND pane = CreateWindowEx(WS_EX_CONTROLPARENT, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, dialog,
                               nullptr, module_, nullptr);
    HWND inner = CreateWindowEx(0, "BUTTON", "Inner", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 40, 20, pane,
                                reinterpret_cast<HMENU>(uintptr_t(300)), module_, nullptr);
    EXPECT_EQ(GetNextDlgTabItem(dialog, GetDlgItem(dialog, IDCANCEL), FALSE), inner);
    // The inner button is the last stop, so going forward wraps round to the edit, and going back
    // from the edit wraps to the inner button.
    EXPECT_EQ(GetNextDlgTabItem(dialog, inner, FALSE), GetDlgItem(dialog, kNameEdit));
    EXPECT_EQ(GetNextDlgTabItem(dialog, GetDlgItem(dialog, kNameEdit), TRUE), inner);
    DestroyWindow(dialog);
}

std::vector<WPARAM> g_filteredKeys;

// Takes Enter before the dialog manager can press the default button.
BOOL EatEnter(HWND modal, MSG* msg) {
    // Looks at key presses aimed at the dialog's controls and lets everything else through, key
    // releases included, so each key is noted once.
    if (msg->message != WM_KEYDOWN || !IsChild(modal, msg->hwnd))
        return FALSE;
    // Noted before the decision, so keys that are let through, such as Esc, are recorded too.
    g_filteredKeys.push_back(msg->wParam);
    return msg->wParam == VK_RETURN ? TRUE : FALSE;
}

TEST_F(DialogTest, TheModalFilterSeesMessagesBeforeTheDialogManager) {
    g_filteredKeys.clear();
    ModalMessageFilter old = SetModalMessageFilter(&EatEnter);
    script_->For(200, {respond::Key("Enter"), respond::Key("Esc")});
    const intptr_t result = Run();
    // The filter is global, so it is put back before the checks, where a failure can't leave it in
    // place for later tests.
    SetModalMessageFilter(old);
    EXPECT_EQ(result, IDCANCEL) << "Enter never reached the default button";
    EXPECT_EQ(g_filteredKeys, (std::vector<WPARAM>{VK_RETURN, VK_ESCAPE}));
}

TEST_F(DialogTest, MessageBoxesAreDialogsTheScriptAnswers) {
    script_->ForText("Save the grid?", {respond::Answer(IDNO)});
    EXPECT_EQ(MessageBox(owner_, "Save the grid?", "Grid", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(script_->Record().size(), 1u);
    const Shown& box = script_->Record()[0];
    EXPECT_EQ(box.kind, ShownKind::MessageBox);
    EXPECT_EQ(box.caption, "Grid");
    // The style also carries the icon flag, so the button set is masked out before comparing.
    EXPECT_EQ(box.style & MB_TYPEMASK, MB_YESNOCANCEL);
    for (int id : {IDYES, IDNO, IDCANCEL})
        EXPECT_NE(box.Control(id), nullptr) << id;
    // Esc in a box with only OK answers OK; the default button answers Enter.
    script_->Then({respond::Key("Esc")}).Then({respond::Key("Enter")});
    EXPECT_EQ(MessageBox(owner_, "Done.", "Grid", MB_OK), IDOK);
    // MB_DEFBUTTON2 makes the second button, Cancel, the default, so Enter gives IDCANCEL and not
    // IDRETRY.
    EXPECT_EQ(MessageBox(owner_, "Retry?", "Grid", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
}

// A box's buttons are the platform's texts: in the language of the system's
// resources, in English when the locale asks for it.
TEST_F(DialogTest, MessageBoxButtonsSpeakTheSystemsLanguageUnlessTheLocaleAsksForEnglish) {
    struct Case {
        const char* lang;
        std::vector<std::string> texts; // Yes, No, Cancel
    };
    const Case cases[] = {{"C.UTF-8", {"是(&Y)", "否(&N)", "取消"}},
                          {"en_US.UTF-8", {"&Yes", "&No", "Cancel"}}};
    for (const Case& c : cases) {
        // LC_ALL and LC_MESSAGES take precedence over LANG, so they are given as null to let LANG
        // decide.
        testkit::ScopedEnvironment locale{{"LC_ALL", nullptr}, {"LC_MESSAGES", nullptr}, {"LANG", c.lang}};
        // The locale name doubles as the box's text, which ties each script to its own case.
        script_->ForText(c.lang, {respond::Answer(IDNO)});
        EXPECT_EQ(MessageBox(owner_, c.lang, "Grid", MB_YESNOCANCEL), IDNO);
        ASSERT_FALSE(script_->Record().empty());
        // Both cases share one script, so the record grows and the current box is the last entry.
        const Shown& box = script_->Record().back();
        const int ids[] = {IDYES, IDNO, IDCANCEL};
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_NE(box.Control(ids[i]), nullptr) << c.lang;
            EXPECT_EQ(box.Control(ids[i])->text, c.texts[i]) << c.lang;
        }
    }
}

TEST_F(DialogTest, TaskModalBoxesDisableTheThreadsWindows) {
    HWND other = CreateWindowEx(0, "DialogTestOwner", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 100,
                                100, nullptr, nullptr, module_, nullptr);
    bool otherEnabled = true;
    script_->ForText("Stop?", {respond::Call([&](HWND) { otherEnabled = IsWindowEnabled(other) != 0; }),
                               respond::Answer(IDOK)});
    // With no owner to disable, MB_TASKMODAL disables the thread's top-level windows instead, and
    // they must be enabled again afterwards.
    EXPECT_EQ(MessageBoxWindow(nullptr, "Stop?", "Task", MB_OK | MB_TASKMODAL), IDOK);
    EXPECT_FALSE(otherEnabled);
    EXPECT_TRUE(IsWindowEnabled(other));
    EXPECT_TRUE(IsWindowEnabled(owner_));
    DestroyWindow(other);
}

TEST_F(DialogTest, PopupMenusAskTheResponder) {
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, 501, "&Copy\tCtrl+C");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING | MF_GRAYED, 502, "&Paste");
    AppendMenu(menu, MF_STRING, 503, "Select &All");
    // One script for each of the three calls below, used in order. "Copy" finds the first item
    // without its ampersand or the shortcut after the tab.
    script_->Then({respond::Select(0, "Copy")}).Then({respond::Answer(502)}).Then({respond::Key("Esc")});
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, owner_, nullptr), 501);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, owner_, nullptr),
              0); // a grayed item is no choice
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, owner_, nullptr), 0);
    ASSERT_EQ(script_->Record().size(), 3u);
    EXPECT_EQ(script_->Record()[0].kind, ShownKind::PopupMenu);
    // The menu has four entries, but the separator isn't recorded as a control.
    EXPECT_EQ(script_->Record()[0].controls.size(), 3u);
    EXPECT_FALSE(script_->Record()[0].Control(502)->enabled);
    DestroyMenu(menu);
}

} // namespace
} // namespace plat
