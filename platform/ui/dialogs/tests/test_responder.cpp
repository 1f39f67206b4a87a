/*
 * Checks the text form of scripted dialog answers and the object that plays them back. The early
 * tests pass single lines to ParseResponderLine and a whole script to ParseResponderScript, which
 * groups the parsed actions into steps. The later ones build a ScriptResponder in code and hand it
 * Shown records made by Box and DialogOf, so no window is opened. What Respond returns, what
 * reaches the failure callback and what Record keeps are then compared with the script.
 */
#include <platform/ui/Responder.h>

#include <platform/base/MessageBox.h>

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(ResponderScript, ParsesEachActionOfTheTextForm) {
    // A line that names no control or state is still checked for both: "key F1" must leave id 0
    // and state 1.
    struct Case {
        const char* line;
        ActionKind kind;
        int id;
        const char* value;
        int state;
    };
    // The doubled backslashes reach the parser as two-character escapes, which it turns into a
    // newline, one backslash and a tab. An answer keeps both forms, so "answer Yes" gives the id
    // IDYES and the value "Yes".
    const Case cases[] = {
        {"text 1001 hello  world", ActionKind::Text, 1001, "hello  world", 1},
        {"text 1001", ActionKind::Text, 1001, "", 1},
        {"  TEXT 5 a\\nb\\\\c\\t", ActionKind::Text, 5, "a\nb\\c\t", 1},
        {"check 301", ActionKind::Check, 301, "", 1},
        {"check 301 0", ActionKind::Check, 301, "", 0},
        {"select 1136 All files (*.*)", ActionKind::Select, 1136, "All files (*.*)", 1},
        {"select 7 #2", ActionKind::Select, 7, "#2", 1},
        {"click -1", ActionKind::Click, -1, "", 1},
        {"key Shift+Tab", ActionKind::Key, 0, "Shift+Tab", 1},
        {"key F1", ActionKind::Key, 0, "F1", 1},
        {"key ctrl+a", ActionKind::Key, 0, "ctrl+a", 1},
        {"answer Yes", ActionKind::Answer, IDYES, "Yes", 1},
        {"answer 300", ActionKind::Answer, 300, "300", 1},
        {"end", ActionKind::End, 0, "", 1},
    };
    for (const auto& c : cases) {
        ResponderAction a;
        // Starts as the opposite of what is expected, so the check below fails if the parser never
        // writes it.
        bool blank = true;
        std::string error;
        ASSERT_TRUE(ParseResponderLine(c.line, a, blank, &error)) << c.line << ": " << error;
        EXPECT_FALSE(blank);
        EXPECT_EQ(a.kind, c.kind) << c.line;
        EXPECT_EQ(a.id, c.id) << c.line;
        EXPECT_EQ(a.value, c.value) << c.line;
        EXPECT_EQ(a.state, c.state) << c.line;
    }
}

TEST(ResponderScript, RefusesBadLinesWithTheReason) {
    struct Case {
        const char* line;
        const char* reason;
    };
    // Each reason is a fragment looked for inside the message, so the rest of the wording may
    // change. The last id does not fit in 32 bits and must be refused, not wrapped.
    const Case cases[] = {
        {"type 5 x", "unknown action"}, {"text x y", "control id"},
        {"click", "control id"},        {"check 3 4", "0, 1 or 2"},
        {"select 4", "needs a value"},  {"key Hyper+Q", "unknown key"},
        {"key F13", "unknown key"},     {"answer maybe", "unknown button"},
        {"end now", "nothing after"},   {"click 99999999999", "control id"},
    };
    for (const auto& c : cases) {
        ResponderAction a;
        bool blank = false;
        std::string error;
        EXPECT_FALSE(ParseResponderLine(c.line, a, blank, &error)) << c.line;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << ": " << error;
    }
}

TEST(ResponderScript, EndAndAnswerCloseAStep) {
    std::vector<std::vector<ResponderAction>> steps;
    std::string error;
    // "end" closes the first step and is not stored, which leaves two actions there. "answer no"
    // closes the second step by itself, and the end of the text closes the third, although "key
    // Esc" has no newline after it.
    ASSERT_TRUE(ParseResponderScript("# export options\n"
                                     "text 100 42\r\n"
                                     "click 1\n"
                                     "end\n"
                                     "\n"
                                     "answer no\n"
                                     "key Esc",
                                     steps, &error))
        << error;
    ASSERT_EQ(steps.size(), 3u);
    ASSERT_EQ(steps[0].size(), 2u);
    EXPECT_EQ(steps[0][0].value, "42");
    ASSERT_EQ(steps[1].size(), 1u);
    EXPECT_EQ(steps[1][0].id, IDNO);
    ASSERT_EQ(steps[2].size(), 1u);

    steps.clear();
    EXPECT_FALSE(ParseResponderScript("click 1\nend\nbogus\n", steps, &error));
    EXPECT_EQ(error.rfind("line 3:", 0), 0u) << error;
    EXPECT_TRUE(steps.empty()); // nothing of a bad script is taken
}

// With Yes, No and Cancel shown, MB_DEFBUTTON2 makes No the default button; the test of default
// answers expects IDNO for this reason.
Shown Box(const char* text) {
    Shown s;
    s.kind = ShownKind::MessageBox;
    s.text = text;
    s.caption = "Title";
    s.style = MB_YESNOCANCEL | MB_DEFBUTTON2;
    return s;
}

Shown DialogOf(unsigned id) {
    Shown s;
    s.templateId = id;
    return s;
}

TEST(ScriptResponder, KeyedActionsComeBeforeTheStepsInOrder) {
    ScriptResponder script;
    script.For(17996, {respond::Text(17990, "x"), respond::Click(IDOK)})
        .ForText("Save changes?", {respond::Answer(IDNO)})
        .Then({respond::Key("Esc")})
        .Then({respond::Click(IDCANCEL)});
    // Dialog 100 matches no key and takes the first queued step. The keyed answers that follow
    // leave the queue alone, so dialog 101 still finds the second step, IDCANCEL.
    EXPECT_EQ(script.Respond(DialogOf(100))[0].kind, ActionKind::Key);
    EXPECT_EQ(script.Respond(DialogOf(17996)).size(), 2u);
    EXPECT_EQ(script.Respond(Box("Save changes?"))[0].id, IDNO);
    EXPECT_EQ(script.Respond(DialogOf(17996)).size(), 2u); // keyed actions answer every showing
    EXPECT_EQ(script.Respond(DialogOf(101))[0].id, IDCANCEL);
    EXPECT_EQ(script.Unused(), 0u);

    std::vector<std::string> failures;
    // By now the queue is empty, so dialog 102 gets no actions and causes exactly one report.
    script.OnFailure([&](const std::string& report) { failures.push_back(report); });
    EXPECT_TRUE(script.Respond(DialogOf(102)).empty());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("dialog 102"), std::string::npos) << failures[0];
}

TEST(ScriptResponder, TheDefaultAnswerIsTheDefaultButton) {
    ScriptResponder script(ScriptResponder::Unscripted::Default);
    const auto box = script.Respond(Box("Overwrite?"));
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].kind, ActionKind::Answer);
    EXPECT_EQ(box[0].id, IDNO);
    const auto dialog = script.Respond(DialogOf(5));
    ASSERT_EQ(dialog.size(), 1u);
    EXPECT_EQ(dialog[0].value, "Enter");
}

TEST(ScriptResponder, RecordsWhatClosed) {
    auto script = std::make_shared<ScriptResponder>();
    {
        // The inner block ends the scope before the record is read: the responder must no longer
        // be current, while the shared pointer keeps its record alive.
        ScopedResponder scope(script);
        EXPECT_EQ(CurrentResponder(), script);
        Shown s = Box("Done");
        s.result = IDOK;
        CurrentResponder()->Closed(s);
    }
    EXPECT_NE(CurrentResponder(), script);
    ASSERT_EQ(script->Record().size(), 1u);
    EXPECT_EQ(script->Record()[0].result, IDOK);
    EXPECT_EQ(DescribeShown(script->Record()[0]), "message box [Title] Done");
}

} // namespace
} // namespace plat
