/*
 * Runs two-page property sheets and wizards from opening to closing and checks their
 * notifications, buttons, focus and texts. PropertySheet does not return until the sheet closes,
 * so each test first queues its steps on a scripted responder and then calls Run; the steps act on
 * the sheet while it is up, and the checks follow. Both pages share one dialog procedure, which
 * logs page number and code into the fixture's log through a global pointer and can refuse once to
 * be left.
 */
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>
#include <platform/ui/PropSheet.h>
#include <platform/ui/Responder.h>

#include <gtest/gtest.h>
#include <testkit/Locale.h>

namespace plat {
namespace {

constexpr int kField = 300;

struct PageLog {
    std::vector<std::pair<int, UINT>> notes; // page number, code
    bool refuseLeave = false;
    int applies = 0;
    bool finished = false;
};
// Points at the running fixture's log and is null between tests, when the page procedure declines
// notifications.
PageLog* g_pages = nullptr;

intptr_t SheetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // lParam is the page description, whose own lParam SetUp filled with the page's index;
        // kept here, it lets one procedure tell the two pages apart.
        SetWindowLongPtr(page, DWLP_USER, reinterpret_cast<const PROPSHEETPAGE*>(lParam)->lParam);
        return TRUE;
    }
    const int number = int(GetWindowLongPtr(page, DWLP_USER));
    if (message == WM_COMMAND && LOWORD(wParam) == kField && HIWORD(wParam) == EN_CHANGE) {
        SendMessage(GetParent(page), PSM_CHANGED, WPARAM(page), 0);
        return TRUE;
    }
    if (message != WM_NOTIFY || g_pages == nullptr)
        return FALSE;
    const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
    g_pages->notes.emplace_back(number, code);
    LRESULT answer = 0;
    if (code == PSN_KILLACTIVE && g_pages->refuseLeave) {
        // Refuses a single time: the flag is cleared at once, so the next attempt to leave
        // succeeds.
        answer = TRUE;
        g_pages->refuseLeave = false;
    }
    if (code == PSN_APPLY)
        ++g_pages->applies;
    if (code == PSN_SETACTIVE && (GetWindowLong(GetParent(page), GWL_STYLE) & WS_CAPTION)) {
        // The first page offers Next alone, so its Back stays disabled; the second offers Back and
        // Finish.
        const LPARAM buttons = number == 0 ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_FINISH;
        SendMessage(GetParent(page), PSM_SETWIZBUTTONS, 0, buttons);
    }
    if (code == PSN_WIZFINISH)
        g_pages->finished = true;
    // A dialog procedure's TRUE only says that the message was handled; the real answer goes here.
    // It is written even when it is 0, so that an earlier refusal does not linger.
    SetWindowLongPtr(page, DWLP_MSGRESULT, answer);
    return TRUE;
}

// A page of one label: nothing on it takes the focus.
std::vector<uint8_t> LabelPageTemplate(const char* caption) {
    DialogTemplateModel t;
    t.style = WS_CHILD | DS_SETFONT;
    t.caption = caption;
    t.pointSize = 8;
    t.face = "MS Shell Dlg";
    t.cx = 150;
    t.cy = 60;
    DialogItemModel label;
    label.className = "STATIC";
    label.text.text = "Nothing to set here.";
    label.id = 0xFFFF;
    label.style = WS_CHILD | WS_VISIBLE;
    label.x = 7;
    label.y = 7;
    label.cx = 100;
    label.cy = 8;
    t.items.push_back(label);
    return WriteDialogTemplate(t);
}

// A page of one edit, which is a tab stop; changing its text makes the page procedure report a
// change to the sheet, and that enables Apply.
std::vector<uint8_t> PageTemplate(const char* caption) {
    DialogTemplateModel t;
    t.style = WS_CHILD | DS_SETFONT;
    t.caption = caption;
    t.pointSize = 8;
    t.face = "MS Shell Dlg";
    t.cx = 150;
    t.cy = 60;
    DialogItemModel edit;
    edit.className = "EDIT";
    edit.id = kField;
    edit.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
    edit.x = 7;
    edit.y = 7;
    edit.cx = 100;
    edit.cy = 12;
    t.items.push_back(edit);
    return WriteDialogTemplate(t);
}

// Holds the two pages, their log and the responder's script for one test. pages_ points into the
// buffers of bytes_, so replacing a buffer means setting pszTemplate and templateSize again.
// script_ is declared before scope_ because scope_ is built from it.
class SheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetInputState();
        g_pages = &log_;
        script_->OnFailure([this](const std::string& r) { failures_.push_back(r); });
        for (int i = 0; i < 2; ++i) {
            pages_[i].dwSize = sizeof pages_[i];
            // PSP_DLGINDIRECT makes pszTemplate a template in memory instead of a resource name.
            pages_[i].dwFlags = PSP_DLGINDIRECT;
            pages_[i].pszTemplate = reinterpret_cast<const char*>(bytes_[i].data());
            pages_[i].templateSize = bytes_[i].size();
            pages_[i].pfnDlgProc = SheetPageProc;
            pages_[i].lParam = i;
        }
    }
    void TearDown() override {
        g_pages = nullptr;
        EXPECT_TRUE(failures_.empty());
    }
    // Blocks until the sheet is closed, so the script must be queued before. The tests expect 1
    // after OK or Finish and 0 after Esc on a sheet.
    intptr_t Run(DWORD flags) {
        PROPSHEETHEADER h{};
        h.dwSize = sizeof h;
        h.dwFlags = PSH_PROPSHEETPAGE | flags;
        h.pszCaption = "Sheet";
        h.nPages = 2;
        h.ppsp = pages_;
        return PropertySheet(&h);
    }
    int Count(int page, UINT code) const {
        return int(std::count(log_.notes.begin(), log_.notes.end(), std::make_pair(page, code)));
    }
    static bool Enabled(HWND sheet, int id) { return IsWindowEnabled(GetDlgItem(sheet, id)) != 0; }

    std::vector<uint8_t> bytes_[2] = {PageTemplate("First"), PageTemplate("Second")};
    PROPSHEETPAGE pages_[2] = {};
    PageLog log_;
    std::shared_ptr<ScriptResponder> script_ = std::make_shared<ScriptResponder>();
    ScopedResponder scope_{script_};
    std::vector<std::string> failures_;
};

TEST_F(SheetTest, AChangeEnablesApplyAndApplyReachesEveryPage) {
    // Each flag starts at the value the test rejects, so a step that never runs fails it.
    bool applyBefore = true, applyAfterChange = false, applyAfterApply = true, secondMadeLate = false;
    script_->Then(
        {respond::Call([&](HWND s) {
             applyBefore = Enabled(s, ID_APPLY_NOW);
             secondMadeLate = Count(1, PSN_SETACTIVE) == 0;
         }),
         respond::Text(kField, "changed"),
         respond::Call([&](HWND s) { applyAfterChange = Enabled(s, ID_APPLY_NOW); }),
         respond::Call([](HWND s) { SendMessage(s, PSM_SETCURSEL, 1, 0); }), respond::Click(ID_APPLY_NOW),
         respond::Call([&](HWND s) { applyAfterApply = Enabled(s, ID_APPLY_NOW); }), respond::Click(IDOK)});
    EXPECT_EQ(Run(0), 1);
    EXPECT_FALSE(applyBefore);
    EXPECT_TRUE(secondMadeLate); // pages are made when first shown
    EXPECT_TRUE(applyAfterChange);
    EXPECT_FALSE(applyAfterApply);
    EXPECT_EQ(Count(0, PSN_APPLY), 2); // Apply, then OK
    // The second page is counted twice as well, since PSM_SETCURSEL showed it before the first
    // Apply.
    EXPECT_EQ(Count(1, PSN_APPLY), 2);
}

// The tab control lies under the page; clicks on the page must reach the
// page's controls, and clicks on the tabs the tabs.
TEST_F(SheetTest, ClicksOnThePageReachItsControlsAndTheTabsStillSwitch) {
    bool fieldHit = false;
    LRESULT selected = -1;
    script_->Then(
        {respond::Call([&](HWND s) {
             HWND page = reinterpret_cast<HWND>(SendMessage(s, PSM_GETCURRENTPAGEHWND, 0, 0));
             HWND field = GetDlgItem(page, kField);
             RECT f;
             GetWindowRect(field, &f);
             // The field's centre must belong to the field itself; if the tab control lay on top,
             // it would be found instead.
             fieldHit = WindowFromPoint(POINT{(f.left + f.right) / 2, (f.top + f.bottom) / 2}) == field;
             MSG msg;
             // The second tab sits beside the first, along the top.
             HWND tab = GetDlgItem(s, ID_TABCONTROL);
             RECT r;
             GetClientRect(tab, &r);
             // The tab widths are not known here, so the clicks walk right in steps of 4 until the
             // selection leaves tab 0; r.right ends the walk if it never does.
             for (int x = 0; x < r.right && SendMessage(tab, TCM_GETCURSEL, 0, 0) == 0; x += 4) {
                 InjectClientClick(tab, x, 5);
                 // Injected clicks wait in the queue; without emptying it here the loop would test
                 // the selection before the click had worked.
                 while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                     TranslateMessage(&msg);
                     DispatchMessage(&msg);
                 }
             }
             selected = SendMessage(tab, TCM_GETCURSEL, 0, 0);
         }),
         respond::Key("Esc")});
    Run(0);
    EXPECT_TRUE(fieldHit);
    EXPECT_EQ(selected, 1);
}

TEST_F(SheetTest, ClicksBelowTheTabsReachThePage) {
    HWND field = nullptr, focusAfterClick = nullptr;
    script_->Then({respond::Call([&](HWND s) {
                       HWND page = reinterpret_cast<HWND>(SendMessage(s, PSM_GETCURRENTPAGEHWND, 0, 0));
                       field = GetDlgItem(page, kField);
                       // Moves the focus off the page first, so that finding it on the field later
                       // shows the click put it there.
                       SetFocus(GetDlgItem(s, IDOK));
                       // The click is only queued, so the focus is read in a separate step, after
                       // the sheet has handled it.
                       InjectClientClick(field, 5, 5);
                   }),
                   respond::Call([&](HWND) { focusAfterClick = GetFocus(); }), respond::Click(IDCANCEL)});
    Run(0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(focusAfterClick, field);
}

TEST_F(SheetTest, ARefusedKillActiveKeepsThePage) {
    HWND kept = nullptr;
    script_->Then({respond::Call([&](HWND s) {
                       // The selection by message is refused, which clears the flag; the later
                       // choice of the tab is let through. The first page thus gets PSN_KILLACTIVE
                       // twice and the second PSN_SETACTIVE once.
                       log_.refuseLeave = true;
                       SendMessage(s, PSM_SETCURSEL, 1, 0);
                       kept = reinterpret_cast<HWND>(SendMessage(s, PSM_GETCURRENTPAGEHWND, 0, 0));
                   }),
                   respond::Select(ID_TABCONTROL, "#1"), respond::Key("Esc")});
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(Count(1, PSN_SETACTIVE), 1); // the second try went through
    EXPECT_EQ(Count(0, PSN_RESET) + Count(1, PSN_RESET), 2);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Count(0, PSN_KILLACTIVE), 2);
}

// The focus lands on the shown page's first tab stop, or on the sheet's
// default button when the page has none.
TEST_F(SheetTest, APageWithoutTabStopsGivesTheFocusToTheDefaultButton) {
    struct Case {
        const char* name;
        DWORD flags;
        int labelPage; // the page made of a label only
        int steps;     // Enter presses before looking
        int focusId;   // the control expected to hold the focus (kField: the page's edit)
    } const cases[] = {
        {"sheet, first page", 0, 0, 0, IDOK},
        {"sheet, page with a field", 0, 1, 0, kField},
        {"wizard, first page", PSH_WIZARD, 0, 0, ID_WIZNEXT},
        {"wizard, after Next", PSH_WIZARD, 1, 1, ID_WIZFINISH},
    };
    for (const Case& c : cases) {
        // New templates come in new buffers, so the page descriptions are pointed at them again
        // below.
        bytes_[c.labelPage] = LabelPageTemplate("Label");
        bytes_[1 - c.labelPage] = PageTemplate("Field");
        for (int i = 0; i < 2; ++i) {
            pages_[i].pszTemplate = reinterpret_cast<const char*>(bytes_[i].data());
            pages_[i].templateSize = bytes_[i].size();
        }
        HWND focus = nullptr, expected = nullptr;
        // Enter presses the default button, which is Next on the wizard's first page. In the last
        // case one Enter leaves the field page for the label page, whose default is Finish.
        std::vector<ResponderAction> actions(size_t(c.steps), respond::Key("Enter"));
        actions.push_back(respond::Call([&](HWND s) {
            focus = GetFocus();
            HWND page = reinterpret_cast<HWND>(SendMessage(s, PSM_GETCURRENTPAGEHWND, 0, 0));
            expected = c.focusId == kField ? GetDlgItem(page, kField) : GetDlgItem(s, c.focusId);
        }));
        actions.push_back(respond::Key("Esc"));
        script_->Then(actions);
        Run(c.flags);
        // Without this check two null handles would count as equal and pass.
        EXPECT_NE(expected, nullptr) << c.name;
        EXPECT_EQ(focus, expected) << c.name;
    }
}

TEST_F(SheetTest, AWizardReachesFinish) {
    bool backOnFirst = true, finishShown = false;
    script_->Then(
        {respond::Call([&](HWND s) { backOnFirst = Enabled(s, ID_WIZBACK); }),
         respond::Key("Enter"), // Next, the default
         respond::Call([&](HWND s) { finishShown = IsWindowVisible(GetDlgItem(s, ID_WIZFINISH)) != 0; }),
         respond::Click(ID_WIZFINISH)});
    EXPECT_EQ(Run(PSH_WIZARD), 1);
    EXPECT_FALSE(backOnFirst);
    EXPECT_TRUE(finishShown);
    EXPECT_TRUE(log_.finished);
    EXPECT_EQ(Count(0, PSN_WIZNEXT), 1);
    ASSERT_EQ(script_->Record().size(), 1u);
    EXPECT_EQ(script_->Record()[0].kind, ShownKind::Wizard);
}

// The sheet's and the wizard's own buttons are the platform's texts: in the
// language of the system's resources, in English when the locale asks for it.
TEST_F(SheetTest, ItsButtonsSpeakTheSystemsLanguageUnlessTheLocaleAsksForEnglish) {
    struct Case {
        const char* lcAll;
        const char* lang;
        DWORD flags;
        std::vector<std::pair<int, std::string>> texts;
    };
    // LC_ALL outranks LANG: en_GB over zh_CN gives English, while C over en_US gives the system's
    // texts. The bare word "english" does not count as an English locale.
    const Case cases[] = {
        {nullptr, "C.UTF-8", 0, {{IDOK, "确定"}, {IDCANCEL, "取消"}, {ID_APPLY_NOW, "应用(&A)"}}},
        {nullptr,
         nullptr,
         PSH_WIZARD,
         {{ID_WIZBACK, "< 上一步(&B)"},
          {ID_WIZNEXT, "下一步(&N) >"},
          {ID_WIZFINISH, "完成"},
          {IDCANCEL, "取消"}}},
        {nullptr, "en_US.UTF-8", 0, {{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {ID_APPLY_NOW, "&Apply"}}},
        {"en_GB.UTF-8", "zh_CN.UTF-8", PSH_WIZARD, {{ID_WIZBACK, "< &Back"}, {ID_WIZNEXT, "&Next >"}}},
        {"C", "en_US.UTF-8", 0, {{IDOK, "确定"}}},
        {nullptr, "english", 0, {{IDOK, "确定"}}},
    };
    // The record keeps growing over the cases, one entry for each Run, so back() is the sheet just
    // shown.
    size_t shown = 0;
    for (const Case& c : cases) {
        const std::string name = std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lang ? c.lang : "-");
        // LC_MESSAGES ranks between the other two, so it is named with no value to keep it from
        // deciding a case. The object must live until Run has built the buttons.
        testkit::ScopedEnvironment locale{{"LC_ALL", c.lcAll}, {"LC_MESSAGES", nullptr}, {"LANG", c.lang}};
        script_->Then({respond::Key("Esc")});
        Run(c.flags);
        ASSERT_EQ(script_->Record().size(), ++shown) << name;
        for (const auto& [id, text] : c.texts) {
            const ShownControl* button = script_->Record().back().Control(id);
            ASSERT_NE(button, nullptr) << name << " " << id;
            EXPECT_EQ(button->text, text) << name;
        }
    }
}

} // namespace
} // namespace plat
