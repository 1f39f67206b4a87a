// Math text on a handle: parsing through the parser loaded on first use,
// the run count, the tab step, the error text and its single report, and the
// text state a label leaves behind.
#include "DrawcoreTest.h"

#include <cmath>
#include <functional>

#include <drawcore/GDCTextIF.h>

#include "Internal.h"

using namespace drawcore_test;

namespace {

// FieldCase stores plain function pointers that take a handle and nothing else, so the table they
// read through has to be at file scope. SetUp assigns it from the fixture's Drawcore before each
// test body runs.
IMAFNTAB g_table{};

// Each test gets a fresh window handle on the recording processor. Tests draw or measure through
// dc, then read the processor's log and the recorded error calls, both held by host.
class DrawcoreMathText : public ::testing::Test {
protected:
    // Native processor text, so each drawn run is one line of the log.
    static constexpr const char* kNativeText = "Caps10008=0\nCaps10001=1\n";

    void SetUp() override {
        ASSERT_TRUE(dc.Started());
        g_table = dc.T();
        h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
        ASSERT_NE(h, nullptr);
        // Whatever was recorded while starting up and creating the handle is dropped, so the
        // counts in a test begin at zero.
        host.Caller().Errors().Clear();
    }
    void TearDown() override { dc->DestroyGDC(h); }

    // Reports of the parser (its module id), not drawcore's.
    int ParserReports() {
        int n = 0;
        // Each comparison adds 0 or 1; a call from module 150 with flag 0x4000 set is left out of
        // the count.
        for (const auto& call : host.Caller().Errors().Calls())
            n += call.moduleId == 150 && !(call.flags & 0x4000);
        return n;
    }

    // The runs the processor was given, as their texts.
    std::vector<std::string> DrawnTexts() {
        std::vector<std::string> texts;
        // A drawn run is a log line starting with "54 ", its text standing between the first two
        // quotes. With quotes at 10 and 14 the text starts at 11 and has 14 - 10 - 1 = 3
        // characters. A quote inside a run would cut its text short.
        for (const std::string& line : host.Log())
            if (line.rfind("54 ", 0) == 0) {
                size_t open = line.find('"'), close = line.find('"', open + 1);
                texts.push_back(line.substr(open + 1, close - open - 1));
            }
        return texts;
    }

    // Declaration order matters: dc is built from host, so host must come first and is destroyed
    // last. The handle is a raw pointer that TearDown gives back while both still exist.
    Host host{StandardProcessors() + kAllEngines, kNativeText};
    Drawcore dc{host};
    GDCHANDLE h = nullptr;
};

struct CountCase {
    const char* name;
    const char* text;
    int32_t count;
    int32_t result;
};

// GoogleTest finds PrintTo by argument lookup and shows the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawcoreMathTextCount : public DrawcoreMathText, public ::testing::WithParamInterface<CountCase> {};

TEST_P(DrawcoreMathTextCount, CountsTheRunsOfAllLines) {
    const CountCase& c = GetParam();
    // Starting at -1 tells a written zero from an untouched output: the failing texts must still
    // set the count to 0.
    int32_t count = -1;
    EXPECT_EQ(dc->MTXGetSubStringCount(h, c.text, &count), c.result);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(ParserReports(), 0) << "counting never reports";
}

// The doubled backslashes put one backslash in the text, while \n is a real line break. Empty text
// succeeds with no runs, whereas a text that cannot be parsed gives result 0. "a\bold b" must fail
// as a whole and not be read as \b followed by "old".
INSTANTIATE_TEST_SUITE_P(
    Texts, DrawcoreMathTextCount,
    ::testing::Values(CountCase{"Plain", "Well 1234", 1, 1}, CountCase{"Empty", "", 0, 1},
                      CountCase{"BoldSecondRun", "ab\\b cd", 2, 1}, CountCase{"TwoLines", "ab\ncd", 2, 1},
                      CountCase{"UnknownDirective", "a\\bold b", 0, 0},
                      CountCase{"UnbalancedBrace", "a}", 0, 0}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST_F(DrawcoreMathText, TabStepIsOneStopOrTen) {
    EXPECT_EQ(h->text.charsPerTab, 10.0);
    // The two stops differ from each other and from 10, so the result shows which was used: a
    // count of one takes 4, a count of two ignores both values and returns to 10.
    double stops[2] = {4.0, 7.0};
    EXPECT_EQ(dc->MTXSetTabStops(h, 1, stops), 1);
    EXPECT_EQ(h->text.charsPerTab, 4.0);
    EXPECT_EQ(dc->MTXSetTabStops(h, 2, stops), 1);
    EXPECT_EQ(h->text.charsPerTab, 10.0);
    // A null array is accepted with a count of zero, but a count of one needs a stop to read, so
    // that call returns 0 and reports 10803.
    EXPECT_EQ(dc->MTXSetTabStops(h, 0, nullptr), 1);
    EXPECT_EQ(dc->MTXSetTabStops(h, 1, nullptr), 0);
    EXPECT_TRUE(Contains(host.ReportedIds(), 10803));
}

// The label's error is reported once; the error text stands in for it.
TEST_F(DrawcoreMathText, UnknownDirectiveIsReportedOnce) {
    hvs::tagGPOINT at{10, 20};
    host.ClearLog();
    // The call still returns 1 although the text does not parse, because the substitute text is
    // drawn as a single run.
    EXPECT_EQ(dc->MTXTextOut(h, &at, "x\\nope y", nullptr), 1);
    EXPECT_EQ(ParserReports(), 1);
    EXPECT_EQ(DrawnTexts(), std::vector<std::string>{"*** Math Text Error ***"});
    hvs::tagGRECT bounds{1, 2, 3, 4};
    // Measuring the same broken text again, by bounds and by extent, must leave the parser's
    // report count at the 1 left by drawing.
    EXPECT_EQ(dc->MTXGetTextBounds(h, "x\\nope y", &bounds, nullptr), 1);
    hvs::tagGPOINT extent{};
    dc->MTXGetTextExtent(h, "x\\nope y", &extent);
    EXPECT_EQ(ParserReports(), 1) << "measuring is silent";
}

// The text settings of a handle gathered as one value, so two moments can be compared with a
// single ==. The face is a std::string so that its characters are compared, not an address, and
// the height has to match exactly.
struct TextState {
    uint32_t colour;
    std::string face;
    int32_t attributes, pitchAndFamily, alignment;
    double height;
    bool operator==(const TextState&) const = default;
};

TextState ReadState(const IMAFNTAB& t, GDCHANDLE h) {
    char face[64] = "";
    t.GetTextFace(h, face);
    // The values fill TextState in its declaration order. Attributes, pitch and family, and
    // alignment share one type, so swapping two of them would still compile.
    return {t.GetTextColor(h),      face,
            t.GetTextAttributes(h), t.GetTextPitchAndFamily(h),
            t.GetTextAlignment(h),  t.GetTextHeight(h)};
}

// Whatever the directives of a label set, the handle's text state is what it
// was before; each run is drawn with its own.
TEST_F(DrawcoreMathText, LabelLeavesTheTextStateAsItWas) {
    dc->SetTextColor(h, 0x123456);
    dc->SetTextFace(h, "Arial");
    dc->SetTextHeight(h, 20);
    dc->SetTextAlignment(h, 0x202);
    // The state is read after the setters and before the label, so it holds values chosen here
    // that the directives then try to change.
    TextState before = ReadState(dc.T(), h);
    hvs::tagGPOINT at{100, 100};
    host.ClearLog();
    EXPECT_EQ(dc->MTXTextOut(h, &at, "a{\\b \\i \\fs200 \\f\"Courier New\" \\blue b}\\ul c", nullptr), 1);
    EXPECT_EQ(DrawnTexts(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ReadState(dc.T(), h), before);
    EXPECT_EQ(ParserReports(), 0);
}

TEST_F(DrawcoreMathText, ExtentOfTwoLinesIsTheWiderLineAndBothHeights) {
    dc->SetTextFace(h, "Arial");
    dc->SetTextHeight(h, 40);
    hvs::tagGPOINT one{}, two{}, wide{};
    ASSERT_EQ(dc->MTXGetTextExtent(h, "abcd", &one), 1);
    ASSERT_EQ(dc->MTXGetTextExtent(h, "ab\nabcd", &two), 1);
    // Plain text measurement of the longer line serves as the reference width for both math text
    // results.
    ASSERT_EQ(dc->GetTextExtent(h, "abcd", &wide), 1);
    EXPECT_DOUBLE_EQ(two.x, wide.x);
    EXPECT_DOUBLE_EQ(one.x, wide.x);
    // The factor 1.5 proves a second line was added to the height without fixing the exact line
    // spacing.
    EXPECT_GT(two.y, 1.5 * one.y);
    hvs::tagGRECT box{};
    ASSERT_EQ(dc->MTXGetTextBounds(h, "ab\nabcd", &box, nullptr), 1);
    // Taking the absolute value keeps the check independent of which of top and bottom is the
    // larger.
    EXPECT_DOUBLE_EQ(two.y, std::fabs(box.bottom - box.top));
}

// A tab moves to the next multiple of the tab step; any count but one makes
// the step ten character widths.
TEST_F(DrawcoreMathText, TabStepInCharacterWidths) {
    dc->SetTextFace(h, "Courier New");
    dc->SetTextHeight(h, 30);
    // Returns the right edge of a tab followed by "x". Both array entries hold the same stop, so a
    // call with count 2 would show it if either entry were used.
    auto right = [&](double stop, int count) {
        double stops[2] = {stop, stop};
        dc->MTXSetTabStops(h, count, stops);
        hvs::tagGRECT box{};
        dc->MTXGetTextBounds(h, "\tx", &box, nullptr);
        return box.right;
    };
    // The metrics are read after face and height are set, since the character width depends on
    // both.
    hvs::HVTextIF::_TXTMETRICS m{};
    CGDCTextIF textIF(h);
    textIF.GetMetrics(m);
    // With a width of zero the difference below would be zero for any tab step and prove nothing.
    ASSERT_GT(m.charWidth, 0);
    // Each right edge is the tab position plus the width of "x", which cancels in the difference:
    // 10 - 3 = 7 character widths remain.
    EXPECT_NEAR(right(10, 1) - right(3, 1), 7 * m.charWidth, 1e-9);
    // Given two stops of 3, the step must equal ten widths, the same as a single stop of 10.
    EXPECT_NEAR(right(3, 2), right(10, 1), 1e-9);
}

TEST_F(DrawcoreMathText, RunBoxesAreListedInOrder) {
    dc->SetTextFace(h, "Arial");
    dc->SetTextHeight(h, 30);
    // The run count is asked for first because MTXGetTextBounds receives a bare pointer for the
    // run boxes and no length. The array must therefore hold one box for each run.
    int32_t n = 0;
    ASSERT_EQ(dc->MTXGetSubStringCount(h, "ab\\b cd", &n), 1);
    ASSERT_EQ(n, 2);
    std::vector<hvs::tagGRECT> runs(2);
    hvs::tagGRECT all{};
    ASSERT_EQ(dc->MTXGetTextBounds(h, "ab\\b cd", &all, runs.data()), 1);
    hvs::tagGRECT ab{};
    dc->GetTextBounds(h, "ab", &ab);
    // The first run has no directive before it, so its box must end where plain "ab" ends.
    EXPECT_DOUBLE_EQ(runs[0].right, ab.right);
    EXPECT_GT(runs[1].right, 0);
}

// The interface's setters change only their own field of the handle's words.
struct FieldCase {
    const char* name;
    std::function<void(CGDCTextIF&)> set;
    std::function<unsigned(CGDCTextIF&)> get;
    unsigned value;
    int32_t (*word)(GDCHANDLE); // the handle word the field lives in
    // The complete word is compared, not just the field, so a setter that disturbs a neighbouring
    // field fails.
    int32_t expected;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawcoreTextInterfaceField : public DrawcoreMathText,
                                   public ::testing::WithParamInterface<FieldCase> {};

TEST_P(DrawcoreTextInterfaceField, PacksIntoTheHandleWord) {
    const FieldCase& c = GetParam();
    // The starting words have other fields set next to the one under test, so bits wrongly cleared
    // are noticed as well as bits wrongly set.
    dc->SetTextAttributes(h, 0xC104);
    dc->SetTextPitchAndFamily(h, 0x22);
    dc->SetTextAlignment(h, 0x101);
    CGDCTextIF textIF(h);
    c.set(textIF);
    EXPECT_EQ(c.get(textIF), c.value);
    EXPECT_EQ(c.word(h), c.expected);
}

int32_t Attributes(GDCHANDLE h) {
    return g_table.GetTextAttributes(h);
}
int32_t PitchAndFamily(GDCHANDLE h) {
    return g_table.GetTextPitchAndFamily(h);
}
int32_t Alignment(GDCHANDLE h) {
    return g_table.GetTextAlignment(h);
}

// Each expected word is the starting word with one field replaced: weight 7 turns 0xC104 into
// 0xC107, style 5 gives 0xC154, and charset 2 gives 0xC204 with the top bits kept. The attribute
// word comes back sign-extended from 16 bits, so 0xC107 is compared as -16121, hence the int16_t
// casts.
INSTANTIATE_TEST_SUITE_P(
    Fields, DrawcoreTextInterfaceField,
    ::testing::Values(FieldCase{"Weight", [](auto& t) { t.SetWeight(7); },
                                [](auto& t) { return t.GetWeight(); }, 7, Attributes,
                                static_cast<int16_t>(0xC107)},
                      FieldCase{"Style", [](auto& t) { t.SetStyle(5); }, [](auto& t) { return t.GetStyle(); },
                                5, Attributes, static_cast<int16_t>(0xC154)},
                      FieldCase{"Charset", [](auto& t) { t.SetCharset(2); },
                                [](auto& t) { return t.GetCharset(); }, 2, Attributes,
                                static_cast<int16_t>(0xC204)},
                      FieldCase{"Pitch", [](auto& t) { t.SetPitch(1); }, [](auto& t) { return t.GetPitch(); },
                                1, PitchAndFamily, 0x21},
                      FieldCase{"Family", [](auto& t) { t.SetFamily(3); },
                                [](auto& t) { return t.GetFamily(); }, 3, PitchAndFamily, 0x32},
                      FieldCase{"HorizontalAlignment", [](auto& t) { t.SetHorizAlignment(3); },
                                [](auto& t) { return t.GetHorizAlignment(); }, 3, Alignment, 0x301},
                      FieldCase{"VerticalAlignment", [](auto& t) { t.SetVertAlignment(4); },
                                [](auto& t) { return t.GetVertAlignment(); }, 4, Alignment, 0x104}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST_F(DrawcoreMathText, SavedStatesNestAndTheHandleOutlivesTheInterface) {
    {
        CGDCTextIF textIF(h);
        dc->SetTextHeight(h, 11);
        // Saved states form a stack: 11 is saved, then 22, and the height becomes 33. The restores
        // return 22, then 11, and a third finds nothing saved and throws.
        textIF.PreserveState();
        dc->SetTextHeight(h, 22);
        textIF.PreserveState();
        dc->SetTextHeight(h, 33);
        textIF.RestoreState();
        EXPECT_EQ(dc->GetTextHeight(h), 22);
        textIF.RestoreState();
        EXPECT_EQ(dc->GetTextHeight(h), 11);
        EXPECT_THROW(textIF.RestoreState(), HVException);
        textIF.PreserveState(); // dropped with the object, not restored
        dc->SetTextHeight(h, 44);
    }
    EXPECT_EQ(dc->GetTextHeight(h), 44);
    // Asking for the type shows that the handle is still usable after the interface object has
    // been destroyed.
    EXPECT_EQ(dc->GetGDCType(h), IMAGDC_WINDOW);
}

struct BadCase {
    const char* name;
    std::function<int32_t(const IMAFNTAB&, GDCHANDLE)> call;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawcoreMathTextBad : public DrawcoreMathText, public ::testing::WithParamInterface<BadCase> {};

// Each bad call has to do both: return 0 to its caller and leave report 10803.
TEST_P(DrawcoreMathTextBad, FailsWithAnInternalReport) {
    EXPECT_EQ(GetParam().call(dc.T(), h), 0);
    EXPECT_TRUE(Contains(host.ReportedIds(), 10803));
}

// At file scope the anchor can be used by the lambdas below without a capture.
hvs::tagGPOINT g_anchor{0, 0};

// Bad handles come in two forms, null and the non-null value 8, which is no handle. The remaining
// cases pass a good handle with a null text, anchor or output.
INSTANTIATE_TEST_SUITE_P(
    Calls, DrawcoreMathTextBad,
    ::testing::Values(
        BadCase{"TextOutNullText",
                [](auto& t, auto h) { return t.MTXTextOut(h, &g_anchor, nullptr, nullptr); }},
        BadCase{"TextOutNullAnchor", [](auto& t, auto h) { return t.MTXTextOut(h, nullptr, "a", nullptr); }},
        BadCase{"TextOutBadHandle",
                [](auto& t, auto) { return t.MTXTextOut(nullptr, &g_anchor, "a", nullptr); }},
        BadCase{"ExtentNullOut", [](auto& t, auto h) { return t.MTXGetTextExtent(h, "a", nullptr); }},
        BadCase{"BoundsNullText",
                [](auto& t, auto h) { return t.MTXGetTextBounds(h, nullptr, nullptr, nullptr); }},
        BadCase{"CountNullOut", [](auto& t, auto h) { return t.MTXGetSubStringCount(h, "a", nullptr); }},
        BadCase{"TabStopsBadHandle",
                [](auto& t, auto) { return t.MTXSetTabStops(reinterpret_cast<GDCHANDLE>(8), 0, nullptr); }}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

} // namespace
