// Math text on a handle: parsing through the parser loaded on first use,
// the run count, the tab step, the error text and its single report, and the
// text state a label leaves behind.
#include "DrawcoreTest.h"

#include <functional>

#include "Internal.h"

using namespace drawcore_test;

namespace {

class DrawcoreMathText : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dc.Started());
        h = dc->CreateWindowGDC(nullptr, kRecorder, 0);
        ASSERT_NE(h, nullptr);
        host.Caller().Errors().Clear();
    }
    void TearDown() override { dc->DestroyGDC(h); }

    // Reports of the parser (its module id), not drawcore's.
    int ParserReports() {
        int n = 0;
        for (const auto& call : host.Caller().Errors().Calls())
            n += call.moduleId == 150 && !(call.flags & 0x4000);
        return n;
    }

    Host host{StandardProcessors()};
    Drawcore dc{host};
    GDCHANDLE h = nullptr;
};

struct CountCase {
    const char* name;
    const char* text;
    int32_t count;
    int32_t result;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawcoreMathTextCount : public DrawcoreMathText, public ::testing::WithParamInterface<CountCase> {};

TEST_P(DrawcoreMathTextCount, CountsTheRunsOfAllLines) {
    const CountCase& c = GetParam();
    int32_t count = -1;
    EXPECT_EQ(dc->MTXGetSubStringCount(h, c.text, &count), c.result);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(ParserReports(), 0) << "counting never reports";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DrawcoreMathTextCount,
    ::testing::Values(CountCase{"Plain", "Well 1234", 1, 1}, CountCase{"Empty", "", 0, 1},
                      CountCase{"BoldSecondRun", "ab\\b cd", 2, 1}, CountCase{"TwoLines", "ab\ncd", 2, 1},
                      CountCase{"UnknownDirective", "a\\bold b", 0, 0},
                      CountCase{"UnbalancedBrace", "a}", 0, 0}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST_F(DrawcoreMathText, TabStepIsOneStopOrTen) {
    EXPECT_EQ(h->text.charsPerTab, 10.0);
    double stops[2] = {4.0, 7.0};
    EXPECT_EQ(dc->MTXSetTabStops(h, 1, stops), 1);
    EXPECT_EQ(h->text.charsPerTab, 4.0);
    EXPECT_EQ(dc->MTXSetTabStops(h, 2, stops), 1);
    EXPECT_EQ(h->text.charsPerTab, 10.0);
    EXPECT_EQ(dc->MTXSetTabStops(h, 0, nullptr), 1);
    EXPECT_EQ(dc->MTXSetTabStops(h, 1, nullptr), 0);
    EXPECT_TRUE(Contains(host.ReportedIds(), 10803));
}

struct BadCase {
    const char* name;
    std::function<int32_t(const IMAFNTAB&, GDCHANDLE)> call;
};

void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawcoreMathTextBad : public DrawcoreMathText, public ::testing::WithParamInterface<BadCase> {};

TEST_P(DrawcoreMathTextBad, FailsWithAnInternalReport) {
    EXPECT_EQ(GetParam().call(dc.T(), h), 0);
    EXPECT_TRUE(Contains(host.ReportedIds(), 10803));
}

hvs::tagGPOINT g_anchor{0, 0};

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
