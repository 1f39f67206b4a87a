// The math text parse context through a recording text interface: every
// directive, the parse errors with their place markers, tabs, lines, groups,
// line stacking, alignment and the balance of the interface's state stack.
#include <formulet/MTXContext.h>

#include <testkit/RecordingTextIF.h>
#include <testkit/ToolbaseHost.h>
#include <toolbase/Error.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using hvs::CMTXContext;
using hvs::CMTXSubString;
using hvs::CMTXSubStringList;
using hvs::tagGPOINT;
using hvs::tagGRECT;
using testkit::RecordingTextIF;

namespace {

using Lines = std::vector<CMTXSubStringList>;

// %g drops trailing zeros, so 10.0 becomes "10" and -2.5 stays "-2.5". That lets the expected
// layouts below be short literals compared as plain strings. It also rounds to six significant
// digits.
std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// "text@x,y" per run, runs separated by blanks, lines by " | ".
std::string Layout(const Lines& lines) {
    // The separators go in front of the second and later entries, so a line without runs leaves
    // nothing between its bars, while a line holding an empty run shows as "@x,y". Tests rely on
    // that difference to see the placeholder run of an empty line.
    std::string out;
    for (size_t l = 0; l < lines.size(); ++l) {
        if (l > 0)
            out += " | ";
        for (int r = 0; r < lines[l].GetNumItems(); ++r) {
            const CMTXSubString& run = *lines[l].GetItemPtr(r);
            if (r > 0)
                out += " ";
            out += std::string(run.GetTextPtr()) + "@" + Num(run.GetPosition().x) + "," +
                   Num(run.GetPosition().y);
        }
    }
    return out;
}

// The attributes of one run: face, weight, style, colour, height, charset,
// pitch and family.
std::string Attributes(const CMTXSubString& run) {
    // snprintf cuts off what does not fit in 160 bytes. The test with a 255-character face
    // therefore compares GetFacePtr directly instead of going through this helper.
    char text[160];
    // The colour prints as at least six hex digits with red in the lowest byte: \rgbr255 gives
    // #0000ff, and \rgbr1 \rgbg2 \rgbb3 gives #030201.
    std::snprintf(text, sizeof text, "%s w%d s%d #%06lx h%g %d,%d,%d", run.GetFacePtr(), run.GetWeight(),
                  run.GetStyle(), run.GetColor(), run.GetHeight(), run.GetCharset(), run.GetPitch(),
                  run.GetFamily());
    return text;
}

// Whether text has the shape of pattern, where '9' stands for any digit.
bool MatchesShape(const std::string& text, const std::string& pattern) {
    // Equal lengths are checked first because the loop uses one index for both strings. "1:05:59"
    // already fails here against "99:99:99".
    if (text.size() != pattern.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        // At a '9' the character must be a digit; at other places it must equal the pattern's own
        // character. So "12:05:59" fits "99:99:99" and "12-05-59" does not.
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i])
            return false;
    }
    return true;
}

// Needs at least one line, since back() on an empty vector is undefined. Callers first assert that
// a non-empty text parsed with MTX_OK. A last line without runs would ask for item -1, which
// GetItemPtr answers with an internal error.
const CMTXSubString& LastRun(const Lines& lines) {
    const CMTXSubStringList& line = lines.back();
    return *line.GetItemPtr(line.GetNumItems() - 1);
}

// Height 10 throughout: a byte advances 5, a box reaches 8 up and 2 down,
// and a tab step of 4 characters is 20 wide.
class MathText : public ::testing::Test {
protected:
    // Builds a new context for each call but keeps the fixture's textIF, so a test can set
    // alignment or colour in textIF.state beforehand, and the call log grows from one Parse to the
    // next until ClearLog. The default options leave out OPT_REPORT_ERRORS, so a failing parse
    // here reports nothing.
    CMTXContext::RETVAL Parse(const std::string& text, unsigned short options = CMTXContext::OPT_BOXES,
                              double charsPerTab = 4) {
        // Without this, a test that parses in a loop could see the lines of its earlier cases in
        // Layout and LastRun.
        lines.clear();
        CMTXContext context(textIF, charsPerTab, options);
        CMTXContext::RETVAL result = context.Parse(text.c_str(), lines);
        // The context is gone when this function returns, so its box and extent are copied into
        // the fixture for the test to check. This happens for a failed parse too.
        box = context.GetBBox();
        extent = context.GetHorizontalExtent();
        // Whatever happened, the interface's stack is as it was.
        EXPECT_EQ(textIF.Depth(), 0) << text;
        EXPECT_EQ(textIF.Underflows(), 0) << text;
        return result;
    }

    RecordingTextIF textIF;
    Lines lines;
    tagGRECT box{};
    double extent = 0;
};

// ---------------------------------------------------------------------------
// Directives

TEST_F(MathText, EachDirectiveSetsItsAttribute) {
    struct Case {
        const char* markup;
        const char* attributes; // of the last run
    };
    const Case cases[] = {
        {"x", "Arial w4 s0 #000000 h10 1,2,2"},
        {"\\b x", "Arial w7 s0 #000000 h10 1,2,2"},
        {"\\i x", "Arial w4 s1 #000000 h10 1,2,2"},
        {"\\strike x", "Arial w4 s4 #000000 h10 1,2,2"},
        {"\\ul x", "Arial w4 s2 #000000 h10 1,2,2"},
        {"\\i \\ul \\strike x", "Arial w4 s7 #000000 h10 1,2,2"},
        {"\\b \\i \\plain x", "Arial w4 s0 #000000 h10 1,2,2"},
        {"\\fs50 x", "Arial w4 s0 #000000 h5 1,2,2"},
        {"\\fs250 x", "Arial w4 s0 #000000 h25 1,2,2"},
        {"{\\fs50 {\\fs50 x}}", "Arial w4 s0 #000000 h2.5 1,2,2"},
        {"\\fs 50x", "Arial w4 s0 #000000 h0 1,2,2"}, // the blank ends the word: size 0, "50x" is text
        {"\\rgbr255 x", "Arial w4 s0 #0000ff h10 1,2,2"},
        {"\\rgbr1 \\rgbg2 \\rgbb3 x", "Arial w4 s0 #030201 h10 1,2,2"},
        {"\\rgbb0 x", "Arial w4 s0 #000000 h10 1,2,2"},
        {"\\f\"Times New Roman\" x", "Times New Roman w4 s0 #000000 h10 0,0,0"},
        {"\\black x", "Arial w4 s0 #000000 h10 1,2,2"},
        {"\\blue x", "Arial w4 s0 #ff0000 h10 1,2,2"},
        {"\\green x", "Arial w4 s0 #00ff00 h10 1,2,2"},
        {"\\cyan x", "Arial w4 s0 #ffff00 h10 1,2,2"},
        {"\\red x", "Arial w4 s0 #0000ff h10 1,2,2"},
        {"\\magenta x", "Arial w4 s0 #ff00ff h10 1,2,2"},
        {"\\yellow x", "Arial w4 s0 #00ffff h10 1,2,2"},
        {"\\white x", "Arial w4 s0 #ffffff h10 1,2,2"},
        {"\\gray x", "Arial w4 s0 #7f7f7f h10 1,2,2"},
        {"\\RED x", "Arial w4 s0 #0000ff h10 1,2,2"},       // words are read case-blind
        {"{\\b \\red }x", "Arial w4 s0 #000000 h10 1,2,2"}, // a group's attributes end with it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        // ASSERT rather than EXPECT, because LastRun must not be called on an empty vector. It
        // also means the first markup that fails to parse ends the whole test.
        ASSERT_EQ(Parse(c.markup), CMTXContext::MTX_OK);
        EXPECT_EQ(Attributes(LastRun(lines)), c.attributes);
    }
}

TEST_F(MathText, ColourByteDirectivesClearTheTopByte) {
    // The starting colour has all four bytes set, so each one's fate shows. \rgbg16 puts 0x10 in
    // place of 0x03, keeps 0x02 and 0x04 on either side, and the top 0x01 becomes 0: 0x00021004.
    textIF.state.color = 0x01020304;
    ASSERT_EQ(Parse("\\rgbg16 x"), CMTXContext::MTX_OK);
    EXPECT_EQ(LastRun(lines).GetColor(), 0x00021004ul);
}

TEST_F(MathText, DirectivesThatMoveThePenOrWriteText) {
    struct Case {
        const char* markup;
        const char* layout;
    };
    const Case cases[] = {
        {"a\\up50 b", "a@0,0 b@5,-5"},
        {"a\\dn50 b", "a@0,0 b@5,5"},
        {"{\\fs50 \\up50 b}c", "b@0,-2.5 c@2.5,-2.5"}, // half the half height; the shift outlives the group
        {"ab\\sp1 cd\\rp1 X", "ab@0,0 cd@10,0 X@10,0"},
        {"a\\sp20 bb\\rp20 c", "a@0,0 bb@5,0 c@5,0"},
        {"x\\a65 y", "x@0,0 Ay@5,0"}, // a directive ends the run before it
        {"\\a233 ", "\xC3\xA9@0,0"},  // Latin-1 codes become their UTF-8 characters
        {"a\\a0 b", "a@0,0 b@5,0"},   // code 0 writes nothing
        {"\\{\\}\\\\", "{}\\@0,0"},
        {"a{b}c", "a@0,0 b@5,0 c@10,0"},
        {"\\b \\i ", "@0,0"}, // directives alone leave an empty line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        ASSERT_EQ(Parse(c.markup), CMTXContext::MTX_OK);
        EXPECT_EQ(Layout(lines), c.layout);
    }
}

TEST_F(MathText, DateAndTimeWriteEightCharacters) {
    ASSERT_EQ(Parse("\\date \\time "), CMTXContext::MTX_OK);
    ASSERT_EQ(lines.size(), 1u);
    // The two directives give two separate runs, as a directive ends the run before it. Item 1
    // could not be fetched if they were joined.
    ASSERT_EQ(lines[0].GetNumItems(), 2);
    // The text depends on the clock, so only its shape is checked: two digits three times, with
    // slashes for the date and colons for the time.
    EXPECT_TRUE(MatchesShape(lines[0].GetItemPtr(0)->GetTextPtr(), "99/99/99"));
    EXPECT_TRUE(MatchesShape(lines[0].GetItemPtr(1)->GetTextPtr(), "99:99:99"));
}

TEST_F(MathText, FaceNamesUpTo255CharactersAreAccepted) {
    // 255 characters is the longest name that passes. One more makes the parser give up looking
    // for the closing quote, so a 256-character name fails as MTX_NOT_QUOTED although its quote is
    // there.
    std::string face(255, 'F');
    ASSERT_EQ(Parse("\\f\"" + face + "\" x"), CMTXContext::MTX_OK);
    EXPECT_EQ(LastRun(lines).GetFacePtr(), face);
    EXPECT_EQ(Parse("\\f\"" + face + "F\" x"), CMTXContext::MTX_NOT_QUOTED);
}

// ---------------------------------------------------------------------------
// Parse errors

TEST(MathTextErrors, EachErrorIsReportedOnceWithItsPlaceMarker) {
    struct Case {
        std::string markup;
        CMTXContext::RETVAL result;
        std::string marker; // what precedes "<---"
    };
    // Fifty bytes are more than the marker shows. With "\q" the text before the cursor is 52
    // bytes, and the marker keeps the last 40, so 12 are dropped: "...", then 38 x and "\q".
    const std::string longText(50, 'x');
    // The marker ends where the parser stopped, which depends on the error. An unknown word is
    // shown whole, a number out of range includes its digits, and a bad terminator is left out:
    // "\b1 x" is marked as "\b". For a missing closing quote the marker runs on to the end of the
    // text.
    const std::vector<Case> cases = {
        {"a}", CMTXContext::MTX_UNBALANCED_BRACES, "a}"},
        {"{a}}b", CMTXContext::MTX_UNBALANCED_BRACES, "{a}}"},
        {"{a\nb}", CMTXContext::MTX_UNBALANCED_BRACES, "{a\nb}"}, // the line feed closed the group
        {"a\\bold b", CMTXContext::MTX_UNKNOWN_DIRECTIVE, "a\\bold"},
        {"\\ x", CMTXContext::MTX_UNKNOWN_DIRECTIVE, "\\"},
        {"\\1", CMTXContext::MTX_UNKNOWN_DIRECTIVE, "\\"},
        {"\\abcdefghijklmnopqrst ", CMTXContext::MTX_UNKNOWN_DIRECTIVE, "\\abcdefghijklmnopqrst"},
        {"a\\b", CMTXContext::MTX_BAD_TERMINATOR, "a\\b"},
        {"\\b1 x", CMTXContext::MTX_BAD_TERMINATOR, "\\b"},
        {"\\fs50", CMTXContext::MTX_BAD_TERMINATOR, "\\fs50"},
        {"\\f\"Arial\"x", CMTXContext::MTX_BAD_TERMINATOR, "\\f\"Arial\""},
        {"\\rgbr256 x", CMTXContext::MTX_NUMBER_RANGE, "\\rgbr256"},
        {"\\rgbg99999999999999 x", CMTXContext::MTX_NUMBER_RANGE, "\\rgbg99999999999999"},
        {"\\a256 ", CMTXContext::MTX_NUMBER_RANGE, "\\a256"},
        {"\\sp0 ", CMTXContext::MTX_NUMBER_RANGE, "\\sp0"},
        {"\\sp21 ", CMTXContext::MTX_NUMBER_RANGE, "\\sp21"},
        {"\\rp21 ", CMTXContext::MTX_NUMBER_RANGE, "\\rp21"},
        {"\\rp ", CMTXContext::MTX_NUMBER_RANGE, "\\rp"},
        {"\\f Arial ", CMTXContext::MTX_NOT_QUOTED, "\\f"},
        {"\\f\"Arial ", CMTXContext::MTX_NOT_QUOTED, "\\f\"Arial "},
        {longText + "\\q ", CMTXContext::MTX_UNKNOWN_DIRECTIVE, "..." + longText.substr(12) + "\\q"},
        {"ok\n{\\b x\\bad}", CMTXContext::MTX_UNKNOWN_DIRECTIVE, "ok\n{\\b x\\bad"},
    };
    // Indexed by result - 1, so the order must follow the values of RETVAL, starting with
    // MTX_UNBALANCED_BRACES at 1. A new error code needs its text at the matching place.
    const char* const texts[] = {
        "数学文本的括号 \"{...}\" 不配对。", "未知的数学文本指令：",       "数学文本指令的终止符非法：",
        "数学文本指令的数字太大或太小：",    "数学指令的参数必须加引号：",
    };
    testkit::CallerInstanceFixture caller;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        // One recorder serves the whole loop, so it is emptied here for the check below that a
        // case makes exactly one report.
        caller.Errors().Clear();
        RecordingTextIF textIF;
        // 7 sets the three lowest option bits, which include 1 for OPT_BOXES and the bit for
        // OPT_REPORT_ERRORS. Without the latter no report would be recorded and the size check
        // below would fail.
        CMTXContext context(textIF, 4, 7);
        Lines lines;
        ASSERT_EQ(context.Parse(c.markup.c_str(), lines), c.result);
        EXPECT_EQ(textIF.Depth(), 0);
        EXPECT_EQ(textIF.Underflows(), 0);
        // Must hold before element 0 is read on the next line. It also catches an error that is
        // reported again while the parser unwinds from nested groups.
        ASSERT_EQ(caller.Errors().Calls().size(), 1u);
        const testkit::ErrorCall& call = caller.Errors().Calls()[0];
        EXPECT_EQ(call.flags, 0x8001);
        // The message ids run in the same order as the results, from 24600 for
        // MTX_UNBALANCED_BRACES to 24604 for MTX_NOT_QUOTED.
        EXPECT_EQ(call.messageId, 24600 + c.result - 1);
        EXPECT_EQ(call.moduleId, 150);
        EXPECT_EQ(call.eventId, 2);
        EXPECT_EQ(call.module, "FORMULET");
        EXPECT_EQ(call.helpFile, "subsys.hlp");
        EXPECT_TRUE(call.sourceFile.has_value() && !call.sourceFile->empty());
        // The brace message takes the marker but does not show it.
        std::string expected = texts[c.result - 1];
        if (c.result != CMTXContext::MTX_UNBALANCED_BRACES)
            expected += "\r\n\r\n" + c.marker + "<---\r\n";
        EXPECT_EQ(call.message, expected);
    }
}

TEST(MathTextErrors, WithoutTheReportOptionErrorsAreSilent) {
    testkit::CallerInstanceFixture caller;
    RecordingTextIF textIF;
    CMTXContext context(textIF, 4, CMTXContext::OPT_BOXES);
    Lines lines;
    // The caller still learns of the error from the return value; the option decides just whether
    // a report goes out.
    EXPECT_EQ(context.Parse("\\nope ", lines), CMTXContext::MTX_UNKNOWN_DIRECTIVE);
    EXPECT_TRUE(caller.Errors().Calls().empty());
    // The error-source lock was released: a later report still goes out.
    context.SetOptions(CMTXContext::OPT_REPORT_ERRORS);
    // The same context is used again after a failure. Exactly one recorded call means the first
    // error was dropped rather than held back until reporting was switched on.
    EXPECT_EQ(context.Parse("}", lines), CMTXContext::MTX_UNBALANCED_BRACES);
    EXPECT_EQ(caller.Errors().Calls().size(), 1u);
}

TEST(MathTextErrors, TheMarkerNeverStartsInsideAUtf8Sequence) {
    testkit::CallerInstanceFixture caller;
    RecordingTextIF textIF;
    CMTXContext context(textIF, 4, 7);
    Lines lines;
    // 39 bytes of two-byte characters and one ASCII byte: a cut at 40 bytes
    // before the cursor would fall inside the first "é".
    std::string text = "a";
    // The directive is read before it is refused, so the cursor stands after 1 + 40 + 3 = 44
    // bytes. Going back 40 gives offset 4, the second byte of a two-byte character, and the marker
    // has to begin at a character boundary instead.
    for (int i = 0; i < 20; ++i)
        text += "\xC3\xA9";
    text += "\\zz ";
    ASSERT_EQ(context.Parse(text.c_str(), lines), CMTXContext::MTX_UNKNOWN_DIRECTIVE);
    ASSERT_EQ(caller.Errors().Calls().size(), 1u);
    const std::string& message = *caller.Errors().Calls()[0].message;
    // The ellipsis can be searched for because the text of MTX_UNKNOWN_DIRECTIVE has no dots of
    // its own. The brace message does contain "...", so this search would not work with it.
    std::string shown = message.substr(message.find("..."));
    // Three bytes of dots and two of "é" make five. A marker that began in the middle of a
    // character would show a lone continuation byte after the dots.
    EXPECT_EQ(shown.substr(0, 5), "...\xC3\xA9"); // whole characters after the ellipsis
}

TEST(MathTextErrors, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    RecordingTextIF textIF;
    CMTXContext context(textIF, 4, CMTXContext::OPT_BOXES);
    Lines lines;
    // Far more groups than the limit allows. The parser has to refuse them by counting, and must
    // still give back the state of the levels it had entered, as the depth check shows.
    std::string text(100000, '{');
    EXPECT_EQ(context.Parse(text.c_str(), lines), CMTXContext::MTX_UNBALANCED_BRACES);
    EXPECT_EQ(textIF.Depth(), 0);
    // MaxDepth keeps the deepest level an interface has seen, so the refused parse above would
    // spoil the count. A new interface starts it from zero.
    RecordingTextIF fresh;
    CMTXContext deepContext(fresh, 4, CMTXContext::OPT_BOXES);
    std::string deep = std::string(200, '{') + "x" + std::string(200, '}');
    EXPECT_EQ(deepContext.Parse(deep.c_str(), lines), CMTXContext::MTX_OK);
    EXPECT_EQ(fresh.MaxDepth(), 201); // the line's level and 200 groups
    // 255 groups inside the line's level are the most there may be.
    std::string limit = std::string(255, '{') + "x";
    // The open groups need no closing braces, since a group left open at the end of the text is
    // accepted. This way the case tests the limit and nothing else.
    EXPECT_EQ(deepContext.Parse(limit.c_str(), lines), CMTXContext::MTX_OK);
    // One more brace makes 256 groups, which is refused with the same result as unmatched braces;
    // there is no separate code for nesting that is too deep.
    EXPECT_EQ(deepContext.Parse(("{" + limit).c_str(), lines), CMTXContext::MTX_UNBALANCED_BRACES);
}

// ---------------------------------------------------------------------------
// Lines, groups and tabs

TEST_F(MathText, LinesGroupsAndTabs) {
    struct Case {
        const char* markup;
        double charsPerTab;
        const char* layout;
    };
    // Lines stack box on box: the first reaches 2 below its baseline and the next 8 above its own,
    // so baselines lie 10 apart. A tab moves to the next multiple of charsPerTab * 5, here 20:
    // from x 5 to 20, from 25 to 40, and from exactly 20 also to 40. A step of zero or less leaves
    // the pen where it is.
    const Case cases[] = {
        {"plain text, no markup: %s \xC3\xA9", 4, "plain text, no markup: %s \xC3\xA9@0,0"},
        {"a\nb", 4, "a@0,0 | b@0,10"},
        {"a\r\nb", 4, "a@0,0 | b@0,10"},
        {"a\n\nb", 4, "a@0,0 | @0,10 | b@0,20"}, // the placeholder keeps the empty line one line high
        {"a\n", 4, "a@0,0 | @0,10"},
        {"{a\nb", 4, "a@0,0 b@5,0"}, // a line feed in a group closes the group, not the line
        {"{never closed", 4, "never closed@0,0"},
        {"\\up50 a\nb", 4, "a@0,-5 | b@0,8"}, // each line starts afresh; line 1 reaches down to 0
        {"x\\sp1 \ny\\rp1 z", 4, "x@0,0 | y@0,10 z@0,10"}, // saved positions end with their line
        {"a\tb", 4, "a@0,0 b@20,0"},
        {"\tb", 4, "b@20,0"},
        {"abcd\tb", 4, "abcd@0,0 b@40,0"}, // on a stop: a full step on
        {"abcde\tb", 4, "abcde@0,0 b@40,0"},
        {"abcdefgh\n\tb", 4, "abcdefgh@0,0 | b@20,10"}, // stops count from the line's start
        {"a\tb", 0, "a@0,0 b@5,0"},                     // no step: the pen stays
        {"a\tb", -2, "a@0,0 b@5,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        ASSERT_EQ(Parse(c.markup, CMTXContext::OPT_BOXES, c.charsPerTab), CMTXContext::MTX_OK);
        EXPECT_EQ(Layout(lines), c.layout);
    }
}

TEST_F(MathText, TextWithoutMarkupIsOneRunMeasuredOnce) {
    ASSERT_EQ(Parse("one run"), CMTXContext::MTX_OK);
    EXPECT_EQ(Layout(lines), "one run@0,0");
    // Text without markup cannot change an attribute, so nothing is saved. As soon as there are
    // groups, each line and each group saves the state once, as
    // EveryLineAndGroupPreservesAndRestoresOnce shows.
    EXPECT_EQ(textIF.Count("PreserveState"), 0);
    EXPECT_EQ(textIF.Count("GetBounds"), 2); // the blank at construction and the run
    EXPECT_EQ(textIF.Count("GetExtent"), 1);
}

TEST_F(MathText, EmptyTextGivesNoLineAndTheEmptyTextsBox) {
    ASSERT_EQ(Parse(""), CMTXContext::MTX_OK);
    // No placeholder run is made here, unlike for an empty line between others, so LastRun must
    // not be used on this result. The box still has the height of one line, 8 up and 2 down, and
    // no width.
    EXPECT_TRUE(lines.empty());
    EXPECT_DOUBLE_EQ(box.top, -8);
    EXPECT_DOUBLE_EQ(box.bottom, 2);
    EXPECT_DOUBLE_EQ(box.right, 0);
    EXPECT_EQ(extent, 0);
}

TEST_F(MathText, EveryLineAndGroupPreservesAndRestoresOnce) {
    // Two lines and three groups make five saves. The deepest point is inside "c": the line, the
    // group of "b" and the group of "c", hence 3.
    ASSERT_EQ(Parse("a{b{c}}\n{d}"), CMTXContext::MTX_OK);
    EXPECT_EQ(textIF.Count("PreserveState"), 5);
    EXPECT_EQ(textIF.Count("RestoreState"), 5);
    EXPECT_EQ(textIF.MaxDepth(), 3);
}

TEST_F(MathText, OptionsDecideWhatIsMeasured) {
    struct Case {
        unsigned short options;
        const char* layout;
        int bounds;  // GetBounds calls, the blank of the constructor included
        int extents; // GetExtent calls
        double extent;
    };
    // Without extents a run does not advance the pen, so "cd" lies on "ab" and the tab goes from 0
    // to 20. With extents the pen stands at 20 after "cd", already on a stop, and the tab goes on
    // to 40. The total is 10 + 10 + 5 = 25, without the gap. OPT_BOXES alone measures extents as
    // well, and adds one GetBounds per run to the constructor's one.
    const Case cases[] = {
        {0, "ab@0,0 cd@0,0 e@20,0", 1, 0, 0},
        {CMTXContext::OPT_EXTENTS, "ab@0,0 cd@10,0 e@40,0", 1, 3, 25},
        {CMTXContext::OPT_BOXES, "ab@0,0 cd@10,0 e@40,0", 4, 3, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // The interface is shared by the cases, so the counts must start from zero. Parse builds
        // its context after this, which is why the constructor's GetBounds is part of each count.
        textIF.ClearLog();
        ASSERT_EQ(Parse("ab\\b cd\te", c.options), CMTXContext::MTX_OK);
        EXPECT_EQ(Layout(lines), c.layout);
        EXPECT_EQ(textIF.Count("GetBounds"), c.bounds);
        EXPECT_EQ(textIF.Count("GetExtent"), c.extents);
        EXPECT_DOUBLE_EQ(extent, c.extent);
        EXPECT_EQ(lines[0].GetItemPtr(1)->GetWeight(), 7); // attributes are always taken
    }
}

// ---------------------------------------------------------------------------
// Stacking, alignment and the baseline start

TEST_F(MathText, LinesStackAndAlign) {
    struct Case {
        unsigned horiz;
        const char* markup;
        const char* layout;
    };
    // Lines are aligned to the widest one. "abcd" is 20 wide and "ab" 10, so centring (2) moves
    // "ab" by 5 and right alignment (3) by 10, whichever line comes first. At \fs200 the height is
    // 20, reaching 16 up and 4 down: below it the next baseline is 4 + 8 = 12, above it 2 + 16 =
    // 18. After \dn100 the box ends at 10 + 2 = 12, so "c" goes to 20.
    const Case cases[] = {
        {1, "abcd\nab", "abcd@0,0 | ab@0,10"},         {2, "abcd\nab", "abcd@0,0 | ab@5,10"},
        {3, "abcd\nab", "abcd@0,0 | ab@10,10"},        {3, "ab\nabcd", "ab@10,0 | abcd@0,10"},
        {1, "\\fs200 A\nb", "A@0,0 | b@0,12"},         // line 1 reaches 4 down, line 2 8 up
        {1, "a\n\\fs200 B", "a@0,0 | B@0,18"},         // line 2 reaches 16 up
        {1, "a\\dn100 b\nc", "a@0,0 b@5,10 | c@0,20"}, // line 1's box grows down with its subscript
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        textIF.state.horiz = c.horiz;
        ASSERT_EQ(Parse(c.markup), CMTXContext::MTX_OK);
        EXPECT_EQ(Layout(lines), c.layout);
    }
}

TEST_F(MathText, BoxAndExtentOfSeveralLines) {
    // The baselines are 0, 10 and 20, so the box runs from -8 to 22. In the last line "ab" ends at
    // 10 and the tab puts "c" at 20 to 25. The extent is the larger sum of advances in a line, and
    // here both text lines give 15.
    ASSERT_EQ(Parse("abc\n\nab\tc"), CMTXContext::MTX_OK);
    EXPECT_DOUBLE_EQ(box.left, 0);
    EXPECT_DOUBLE_EQ(box.top, -8);
    EXPECT_DOUBLE_EQ(box.right, 25); // "c" after the tab
    EXPECT_DOUBLE_EQ(box.bottom, 22);
    EXPECT_DOUBLE_EQ(extent, 15); // the tab's gap is not counted
}

TEST_F(MathText, LeftBaselinePutsTheBoxAtTheAnchor) {
    struct Case {
        unsigned horiz;
        unsigned vert;
        double x;
        double y;
    };
    // "ab\ncd" spans x 0..10 and y -8..12 with y down.
    const Case cases[] = {
        {1, 1, 100, 108}, {1, 2, 100, 100}, {1, 3, 100, 88},
        {1, 4, 100, 98},  {2, 2, 95, 100},  {3, 2, 90, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.horiz << "," << c.vert);
        textIF.state.horiz = c.horiz;
        textIF.state.vert = c.vert;
        // CalcLeftBaseline works from the box of the last parse, so the test needs the context
        // itself; the fixture's Parse throws its context away.
        CMTXContext context(textIF, 4, CMTXContext::OPT_BOXES);
        ASSERT_EQ(context.Parse("ab\ncd", lines), CMTXContext::MTX_OK);
        tagGPOINT start = context.CalcLeftBaseline(tagGPOINT{100, 100});
        EXPECT_DOUBLE_EQ(start.x, c.x);
        EXPECT_DOUBLE_EQ(start.y, c.y);
    }
}

TEST(MathTextYUp, ShiftsStackingAndPlacementFollowTheAxis) {
    RecordingTextIF textIF(RecordingTextIF::YAxis::Up);
    textIF.state.vert = 1;
    CMTXContext context(textIF, 4, CMTXContext::OPT_BOXES);
    Lines lines;
    ASSERT_EQ(context.Parse("a\\up50 b\n\nc", lines), CMTXContext::MTX_OK);
    EXPECT_EQ(Layout(lines), "a@0,0 b@5,5 | @0,-10 | c@0,-20");
    tagGRECT box = context.GetBBox();
    EXPECT_DOUBLE_EQ(box.top, 13);
    EXPECT_DOUBLE_EQ(box.bottom, -22);
    EXPECT_DOUBLE_EQ(context.CalcLeftBaseline(tagGPOINT{0, 0}).y, -13);
    // The placeholder of the empty line reaches one height up from its bottom.
    tagGRECT placeholder = lines[1].GetItemPtr(0)->GetBBox();
    // A run's box is relative to its own position, so these are 8 and -2 although the placeholder
    // itself sits at y -10.
    EXPECT_DOUBLE_EQ(placeholder.top, 8);
    EXPECT_DOUBLE_EQ(placeholder.bottom, -2);
}

// ---------------------------------------------------------------------------
// What the caller's containers receive

TEST_F(MathText, SingleListParseAppendsOnlyOnSuccess) {
    CMTXContext context(textIF, 4, CMTXContext::OPT_BOXES);
    CMTXSubStringList list;
    // The item put in first shows that Parse appends to the list rather than replacing its
    // contents.
    list.AppendItem(CMTXSubString());
    ASSERT_EQ(context.Parse("a\nb{c}", list), CMTXContext::MTX_OK);
    EXPECT_EQ(list.GetNumItems(), 4); // kept, then every run of every line
    EXPECT_STREQ(list.GetItemPtr(3)->GetTextPtr(), "c");
    // "d" and its line were read without error before the brace failed, yet neither "d" nor "e"
    // reaches the list. The single-list form delivers the whole text or nothing.
    EXPECT_EQ(context.Parse("d\ne}", list), CMTXContext::MTX_UNBALANCED_BRACES);
    EXPECT_EQ(list.GetNumItems(), 4);
}

TEST_F(MathText, VectorParseKeepsTheLinesBeforeTheFailingOne) {
    EXPECT_EQ(Parse("one\ntwo\nth}ree"), CMTXContext::MTX_UNBALANCED_BRACES);
    // "two" is still at y 0, not 10: stacking happens after the last line has parsed, so lines
    // left by a failed parse lie on top of each other. A caller must not draw them as a laid-out
    // text.
    EXPECT_EQ(Layout(lines), "one@0,0 | two@0,0");
}

// ---------------------------------------------------------------------------
// Internal errors and exceptions

TEST(MathTextInternal, AnExceptionFromTheInterfaceLeavesItsStackBalanced) {
    const char* const operations[] = {"GetExtent", "GetBounds", "SetWeight",
                                      "GetHeight", "GetFace",   "GetStyle"};
    for (const char* operation : operations) {
        // Failing on the first or the second call makes the exception start at different points of
        // the parse, with different numbers of saved states to give back.
        for (int index : {0, 1}) {
            SCOPED_TRACE(testing::Message() << operation << " #" << index);
            RecordingTextIF textIF;
            // Built before the throw is armed, as the constructor already measures a blank. The
            // exception therefore has to come out of Parse, where the states are saved.
            CMTXContext context(textIF, 4, CMTXContext::OPT_BOXES);
            textIF.ThrowOn(operation, index);
            Lines lines;
            // Nested groups and a second line give several levels that may be open when the
            // exception passes. Each must restore its state on the way out, or Depth would stay
            // above zero.
            EXPECT_THROW(context.Parse("a{\\b b{\\fs50 \\i c}}\n{\\b d}", lines), HVException);
            EXPECT_EQ(textIF.Depth(), 0);
            EXPECT_EQ(textIF.Underflows(), 0);
        }
    }
}

TEST(MathTextInternal, BadAlignmentsAndCopiesRaiseInternalErrors) {
    // Fails both when no exception comes and when it has another type value. Other exception
    // classes are not caught here and go on to the test framework.
    auto expectInternal = [](auto&& action) {
        try {
            action();
            ADD_FAILURE() << "no exception";
        } catch (const HVException& e) {
            EXPECT_EQ(e.GetType(), HVException::INTERNAL_INCONSISTENCY);
        }
    };
    RecordingTextIF textIF;
    Lines lines;
    CMTXContext context(textIF, 4, CMTXContext::OPT_BOXES);
    // Horizontal alignments are 1 to 3. A bad one raises an internal error during Parse, not a
    // RETVAL, and the interface's states are still restored.
    textIF.state.horiz = 4;
    expectInternal([&] { context.Parse("a\nb", lines); });
    EXPECT_EQ(textIF.Depth(), 0);
    textIF.state.horiz = 1;
    ASSERT_EQ(context.Parse("a", lines), CMTXContext::MTX_OK);
    // Vertical alignments are 1 to 4 and come into play in CalcLeftBaseline, so the text is parsed
    // successfully first and the bad value is set afterwards.
    textIF.state.vert = 5;
    expectInternal([&] { context.CalcLeftBaseline(tagGPOINT{0, 0}); });
    // Copying and assigning a context both compile but raise an internal error when run.
    expectInternal([&] { CMTXContext copy(context); });
    CMTXContext other(textIF, 1, 0);
    expectInternal([&] { other = context; });
}

TEST(MathTextInternal, AReportedInternalErrorNamesFormulet) {
    testkit::CallerInstanceFixture caller;
    RecordingTextIF textIF;
    textIF.state.vert = 9;
    CMTXContext context(textIF, 4, 7);
    // With reporting switched on, an internal error is reported once and also thrown. Its flags
    // are 0x8000, where parse errors use 0x8001.
    EXPECT_THROW(context.CalcLeftBaseline(tagGPOINT{0, 0}), HVException);
    ASSERT_EQ(caller.Errors().Calls().size(), 1u);
    EXPECT_EQ(caller.Errors().Calls()[0].module, "FORMULET");
    EXPECT_EQ(caller.Errors().Calls()[0].moduleId, 150);
    EXPECT_EQ(caller.Errors().Calls()[0].flags, 0x8000);
}

TEST(MathTextInternal, OptionsAndTabStepAccessors) {
    RecordingTextIF textIF;
    CMTXContext context(textIF, 4, CMTXContext::OPT_BOXES);
    // SetOptions adds to the options already set instead of replacing them: 1 and 4 give 5.
    // ClearOptions takes away the named bit and leaves 4.
    context.SetOptions(CMTXContext::OPT_REPORT_ERRORS);
    EXPECT_EQ(context.GetOptions(), 5);
    context.ClearOptions(CMTXContext::OPT_BOXES);
    EXPECT_EQ(context.GetOptions(), 4);
    context.SetCharsPerTab(2);
    EXPECT_EQ(context.GetCharsPerTab(), 2);
}

} // namespace
