/*
 * Drives the date and time format dialog through scripted actions and checks what it shows, what
 * it returns and what it writes to the profile. Each test first writes a custom format section,
 * then queues the actions for the dialog's template and runs it modally. Calls placed between the
 * actions copy the dialog's state into locals, because the controls are gone once DoModal returns.
 * The clock is pinned, so the samples are fixed texts. List items 0 to 26 are the built-in
 * formats, and custom format n is item 27 + n.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogFixture.h"
#include <platform/base/Kernel.h>
#include <platform/base/Profile.h>
#include <platform/ui/Controls.h>
#include <widgetry/DateTimeFormatDlg.h>

namespace datetime_dialog_test {

using namespace plat;
using widgetry_test::DialogTest;
using widgetry_test::ItemText;

constexpr unsigned kTemplate = 21036;
constexpr int kList = 22024, kAdd = 22025, kDelete = 22026, kSample = 22027, kEdit = 22028;
constexpr unsigned kInputTemplate = 175;

// What the dialog shows at one moment.
struct State {
    // The -1 matches what the list box reports when nothing is selected, in which case
    // selectedText stays empty.
    int count = 0, selected = -1;
    std::string selectedText, sample;
    bool editEnabled = false, deleteEnabled = false;
};

State Read(HWND d) {
    State s;
    HWND list = GetDlgItem(d, kList);
    s.count = int(SendMessage(list, LB_GETCOUNT, 0, 0));
    s.selected = int(SendMessage(list, LB_GETCURSEL, 0, 0));
    if (s.selected >= 0) {
        // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT also writes. It lands on
        // the terminator std::string keeps after its last character, so the buffer needs no extra
        // room.
        std::string text(size_t(SendMessage(list, LB_GETTEXTLEN, WPARAM(s.selected), 0)), '\0');
        SendMessage(list, LB_GETTEXT, WPARAM(s.selected), LPARAM(text.data()));
        s.selectedText = text;
    }
    s.sample = ItemText(d, kSample);
    s.editEnabled = IsWindowEnabled(GetDlgItem(d, kEdit)) != 0;
    s.deleteEnabled = IsWindowEnabled(GetDlgItem(d, kDelete)) != 0;
    return s;
}

class DateTimeDialog : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        profile = host.Path("hvtest.ini").string();
        // The application gets a pointer into the string, so profile is a fixture member and must
        // not be changed while a test runs.
        app.m_pszProfileName = profile.c_str();
        // Monday 5 January 2026, 19:08:09.
        UseManualLocalTime(SYSTEMTIME{2026, 1, 1, 5, 19, 8, 9, 0});
    }
    void TearDown() override {
        // The pinned clock is shared by the whole process and would otherwise reach the tests that
        // follow.
        UseRealLocalTime();
        DialogTest::TearDown();
    }

    void Customs(const std::string& keys) {
        widgetry_test::WriteFile(profile, "[Custom Date Formats]\n" + keys);
    }
    std::string Key(const char* key) {
        char value[256];
        GetPrivateProfileString("Custom Date Formats", key, "<none>", value, sizeof value, profile.c_str());
        return value;
    }

    // Runs the dialog on a script of actions; its result.
    INT_PTR Run(hvc::CDateTimeFormatDlg& dlg, std::vector<ResponderAction> actions) {
        // The actions must be queued before DoModal, which returns only after they have ended the
        // dialog.
        script->For(kTemplate, std::move(actions));
        return dlg.DoModal();
    }

    std::string profile;
};

TEST_F(DateTimeDialog, ListsTheFormatsAndSamplesNow) {
    // Count promises two formats but only key 0 exists, so the list has 27 + 2 = 29 items and the
    // last one, #28, has no text.
    Customs("Count=2\n0=dddd\n");
    State start, custom, missing;
    hvc::CDateTimeFormatDlg dlg;
    EXPECT_EQ(Run(dlg, {respond::Call([&](HWND d) { start = Read(d); }), respond::Select(kList, "#27"),
                        respond::Call([&](HWND d) { custom = Read(d); }), respond::Select(kList, "#28"),
                        respond::Call([&](HWND d) { missing = Read(d); }), respond::Click(IDCANCEL)}),
              IDCANCEL);
    EXPECT_EQ(start.count, 29);
    EXPECT_EQ(start.selected, 0);
    EXPECT_EQ(start.selectedText, "m/d/yy");
    EXPECT_EQ(start.sample, "Sample: 1/5/26");
    EXPECT_FALSE(start.editEnabled);
    EXPECT_FALSE(start.deleteEnabled);
    EXPECT_EQ(custom.sample, "Sample: Monday");
    EXPECT_TRUE(custom.editEnabled);
    EXPECT_TRUE(custom.deleteEnabled);
    // A custom format whose key is missing: an empty item that samples with
    // the default custom format.
    EXPECT_EQ(missing.selectedText, "");
    EXPECT_EQ(missing.sample, "Sample: 1/5/y");
    const Shown* shown = LastShown(kTemplate);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->caption, "插入日期/时间");
}

TEST_F(DateTimeDialog, InsertGivesTheChosenIndex) {
    struct Case {
        const char* item;
        bool doubleClick;
        int expected;
    };
    const Case cases[] = {{"#23", false, 23}, {"#27", false, 27}, {"#4", true, 4}};
    for (const Case& c : cases) {
        // Written again for each case, so that no case depends on what an earlier dialog left in
        // the profile.
        Customs("Count=1\n0=yyyy\n");
        hvc::CDateTimeFormatDlg dlg;
        std::vector<ResponderAction> actions{respond::Select(kList, c.item)};
        if (c.doubleClick)
            actions.push_back(respond::Call([](HWND d) {
                // Sends the dialog the notification a list box gives its parent on a double click.
                // It must close the dialog with IDOK just as the OK button does.
                SendMessage(d, WM_COMMAND, MAKEWPARAM(kList, LBN_DBLCLK), LPARAM(GetDlgItem(d, kList)));
            }));
        else
            actions.push_back(respond::Click(IDOK));
        EXPECT_EQ(Run(dlg, actions), IDOK) << c.item;
        EXPECT_EQ(dlg.m_nIndex, c.expected) << c.item;
    }
}

TEST_F(DateTimeDialog, AddAndEditWriteTheProfileAtOnce) {
    Customs("Count=1\n0=yyyy\n");
    State added, edited;
    std::string offered;
    // Two scripts for one template are used in turn: the first answers the input box opened by
    // Add, the second the one opened by Edit, which also records the text offered for editing.
    script->For(kInputTemplate, {respond::Text(1102, "50%"), respond::Click(IDOK)});
    script->For(kInputTemplate, {respond::Call([&](HWND d) { offered = ItemText(d, 1102); }),
                                 respond::Text(1102, "mmmm"), respond::Click(IDOK)});
    hvc::CDateTimeFormatDlg dlg;
    EXPECT_EQ(Run(dlg, {respond::Click(kAdd), respond::Call([&](HWND d) { added = Read(d); }),
                        respond::Select(kList, "#27"), respond::Click(kEdit),
                        respond::Call([&](HWND d) { edited = Read(d); }), respond::Click(IDCANCEL)}),
              IDCANCEL);
    // 27 built-in formats, the one from the profile and the new one. The new format goes to the
    // end and becomes the selection, item 28.
    EXPECT_EQ(added.count, 29);
    EXPECT_EQ(added.selected, 28);
    EXPECT_EQ(added.selectedText, "50%");
    // The percent sign is text, not a conversion.
    EXPECT_EQ(added.sample, "Sample: 50%");
    EXPECT_EQ(offered, "yyyy");
    EXPECT_EQ(edited.selected, 27);
    EXPECT_EQ(edited.selectedText, "mmmm");
    EXPECT_EQ(edited.sample, "Sample: January");
    // Cancel keeps what was written.
    EXPECT_EQ(Key("Count"), "2");
    EXPECT_EQ(Key("0"), "mmmm");
    EXPECT_EQ(Key("1"), "50%");
    const Shown* input = LastShown(kInputTemplate);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->caption, "Edit Format");
    ASSERT_NE(input->Control(1347), nullptr);
    EXPECT_EQ(input->Control(1347)->text, "New Format:");
}

TEST_F(DateTimeDialog, DeleteMovesTheLaterFormatsDown) {
    struct Case {
        const char* item;
        int selectedAfter;
        const char* selectedText;
        std::vector<std::string> keys; // 0, 1, 2 afterwards
    };
    const Case cases[] = {
        {"#28", 27, "a", {"a", "c", "<none>"}},
        {"#27", 26, "hh:nn:ss", {"b", "c", "<none>"}},
        {"#29", 28, "b", {"a", "b", "<none>"}},
    };
    for (const Case& c : cases) {
        Customs("Count=3\n0=a\n1=b\n2=c\n");
        State after;
        hvc::CDateTimeFormatDlg dlg;
        // Deleting #28 removes b: c moves from key 1 + 1 to key 1, key 2 disappears, and the
        // selection steps back to item 27, a. Deleting #27 steps back to item 26, the last
        // built-in format, where Delete must be disabled.
        EXPECT_EQ(Run(dlg, {respond::Select(kList, c.item), respond::Click(kDelete),
                            respond::Call([&](HWND d) { after = Read(d); }), respond::Click(IDCANCEL)}),
                  IDCANCEL);
        EXPECT_EQ(after.count, 29) << c.item;
        EXPECT_EQ(after.selected, c.selectedAfter) << c.item;
        EXPECT_EQ(after.selectedText, c.selectedText) << c.item;
        EXPECT_EQ(after.deleteEnabled, c.selectedAfter >= 27) << c.item;
        EXPECT_EQ(Key("Count"), "2") << c.item;
        // The outer parentheses keep the macro from taking the commas inside the braces as
        // separators of its own arguments.
        EXPECT_EQ((std::vector<std::string>{Key("0"), Key("1"), Key("2")}), c.keys) << c.item;
    }
}

} // namespace datetime_dialog_test
