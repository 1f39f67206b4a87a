// The error, question and progress channel to the host.
#include "Utility.h"

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <cstring>
#include <string>

using grd::CProgress;
using testkit::GrdRecorder;

namespace {

// Checks how errors, questions and progress reach the host: through the installed callback, seen
// here as the messages a GrdRecorder collects, or through a message box when no callback is set.
// Tests of the callback path create the recorder first, make the call under test, then compare the
// recorded sequence and fields. The last error code outlives a single test, so the fixture reads
// it once before each one to clear what an earlier test left.
class UtilityTest : public ::testing::Test {
protected:
    void SetUp() override { grd::GetLastError(); }
};

TEST_F(UtilityTest, LastErrorIsReadOnce) {
    GrdRecorder recorder;
    EXPECT_FALSE(GRD_REPORT_ERROR(25004, "a.grd"));
    EXPECT_EQ(grd::GetLastError(), 25004u);
    // The read above cleared the code, so the second read finds 0.
    EXPECT_EQ(grd::GetLastError(), 0u);
}

TEST_F(UtilityTest, ReportedMessagesCarryIdTextAndLocation) {
    struct Case {
        int id;
        const char* arg;
        unsigned expectedCode;
        const char* expectedText;
    };
    // Id -1 goes out as 25001. Id 0 takes the argument itself as the format, so "literal %d" with
    // 7 becomes "literal 7". An id without a text keeps its own code and gets a fallback text.
    const Case cases[] = {
        {-1, nullptr, 25001, "内部错误"},
        {25004, "a.grd", 25004, "不能打开 a.grd"},
        {0, "literal %d", 0, "literal 7"},
        {25013, nullptr, 25013, "不能载入错误信息 25013 ..........."}, // no text for 25013
        {99999, nullptr, 99999, "不能载入错误信息 99999 ..........."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        GrdRecorder recorder;
        // The expected location is the line of GRD_HERE, so these two statements must stay on
        // adjacent lines.
        int line = __LINE__ + 1;
        GRD_HERE(), c.id == 0 ? grd::ReportError(0, c.arg, 7) : grd::ReportError(c.id, c.arg);
        ASSERT_EQ(recorder.Messages().size(), 1u);
        const auto& m = recorder.Messages()[0];
        EXPECT_EQ(m.message, grd::kGrdError);
        EXPECT_EQ(m.handle, 0u);
        EXPECT_EQ(m.code, c.expectedCode);
        EXPECT_EQ(m.text, c.expectedText);
        EXPECT_EQ(m.sourceFile, "test_utility.cpp");
        EXPECT_EQ(m.line, line);
        EXPECT_EQ(grd::GetLastError(), c.expectedCode);
    }
}

TEST_F(UtilityTest, ThrowErrorReportsThenThrowsTheId) {
    GrdRecorder recorder;
    try {
        GRD_THROW_ERROR(-1);
        FAIL() << "ThrowError returned";
    } catch (int code) {
        // The exception carries the mapped code 25001, not the -1 that was passed in.
        EXPECT_EQ(code, 25001);
    }
    ASSERT_EQ(recorder.Sequence(), std::vector<unsigned>{grd::kGrdError});
    EXPECT_EQ(recorder.Messages()[0].text, "内部错误");
    EXPECT_EQ(grd::GetLastError(), 25001u);
}

TEST_F(UtilityTest, AssertThrowsInternalErrorOnlyWhenFalse) {
    GrdRecorder recorder;
    EXPECT_NO_THROW(GRD_ASSERT(1 + 1 == 2));
    EXPECT_THROW(GRD_ASSERT(1 + 1 == 3), int);
    // One message for two asserts: the true condition sent nothing.
    EXPECT_EQ(recorder.Of(grd::kGrdError).size(), 1u);
}

TEST_F(UtilityTest, QuestionReturnsTheHostAnswerAndSetsLastError) {
    // The host's answer must come back unchanged, including 2, so it is not reduced to yes or no.
    for (unsigned answer : {1u, 0u, 2u}) {
        GrdRecorder recorder;
        recorder.QuestionAnswer(answer);
        EXPECT_EQ(GRD_ASK_QUESTION(25042, "w.dem"), answer);
        ASSERT_EQ(recorder.Sequence(), std::vector<unsigned>{grd::kGrdQuestion});
        EXPECT_EQ(recorder.Messages()[0].code, 25042u);
        EXPECT_EQ(grd::GetLastError(), 25042u);
    }
}

TEST_F(UtilityTest, LongTextsAreCutAtACharacterBoundary) {
    GrdRecorder recorder;
    // With the 13 bytes before it the name makes 613 bytes, so 498 of its 600 letters survive the
    // limit of 511.
    std::string longName(600, 'a');
    GRD_REPORT_ERROR(25004, longName.c_str());
    const std::string& text = recorder.Messages().at(0).text;
    EXPECT_LE(text.size(), 511u);
    // "不能打开 " is 13 bytes; the rest is the name up to the limit.
    EXPECT_EQ(text.size(), 511u);

    // A cut through a three-byte character drops the whole character.
    recorder.Clear();
    std::string wide;
    // 200 characters of three bytes make 600. The limit of 511 holds 170 whole ones, 510 bytes,
    // and the one byte left over must not carry part of the next.
    for (int i = 0; i < 200; ++i)
        wide += "网";
    GRD_REPORT_ERROR(0, "%s", wide.c_str());
    const std::string& cut = recorder.Messages().at(0).text;
    EXPECT_EQ(cut.size(), 510u);
}

TEST_F(UtilityTest, WithoutCallbackAMessageBoxShowsTextAndLocation) {
    ASSERT_EQ(grd::CurrentCallback(), nullptr);
    struct Case {
        bool question;
        int answer;
        unsigned style;
    };
    const Case cases[] = {
        {false, plat::IDOK, plat::MB_TASKMODAL | plat::MB_OK | plat::MB_ICONEXCLAMATION},
        {true, plat::IDOK, plat::MB_TASKMODAL | plat::MB_OKCANCEL | plat::MB_ICONQUESTION},
        {true, plat::IDCANCEL, plat::MB_TASKMODAL | plat::MB_OKCANCEL | plat::MB_ICONQUESTION},
    };
    for (const Case& c : cases) {
        testkit::ScriptedMessageBoxes boxes;
        boxes.Answer(c.answer);
        // The offset of 2 points at the line holding both macros; splitting or moving that
        // statement breaks the expected text.
        int line = __LINE__ + 2;
        // Only a question returns the box's answer. The error branch discards the report's result
        // and yields IDOK, so both kinds fit the same check below.
        unsigned answer =
            c.question ? GRD_ASK_QUESTION(25003, "x.hdr") : (GRD_REPORT_ERROR(25003, "x.hdr"), unsigned(plat::IDOK));
        EXPECT_EQ(answer, static_cast<unsigned>(c.answer));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        const auto& box = boxes.Boxes()[0];
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.style, c.style);
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.text, "找不到 x.hdr\r\n文件 test_utility.cpp, 第 " + std::to_string(line) + "行");
    }
}

TEST_F(UtilityTest, ProgressSendsTheProtocolWithItsHandle) {
    GrdRecorder recorder;
    {
        CProgress progress("caption", 2);
        progress.SetText("next");
        progress.Start();
        EXPECT_TRUE(progress.Continue());
        EXPECT_TRUE(progress.SetFraction(0.25));
        EXPECT_TRUE(progress.SetProgress(1, 4));
    }
    using V = std::vector<unsigned>;
    // The inner block ends before this check because the closing message 8 is sent when the
    // progress object is destroyed. The two 7s come from SetFraction and SetProgress.
    EXPECT_EQ(recorder.Sequence(), (V{3, 4, 5, 6, 7, 7, 8}));
    const auto& m = recorder.Messages();
    // The opening message has handle 0, as the host assigns the handle only in its answer; the
    // later messages carry 1.
    EXPECT_EQ(m[0].handle, 0u);
    EXPECT_EQ(m[0].text, "caption");
    EXPECT_EQ(m[0].flags, 2);
    EXPECT_EQ(m[0].hostParam, 300);
    for (size_t i = 1; i < m.size(); ++i)
        EXPECT_EQ(m[i].handle, 1u) << i;
    EXPECT_EQ(m[1].text, "next");
    EXPECT_DOUBLE_EQ(m[4].fraction, 0.25);
    EXPECT_DOUBLE_EQ(m[5].fraction, 0.25);
}

TEST_F(UtilityTest, ProgressFractionOfBadCountsIsZero) {
    struct Case {
        int i, n;
        double fraction;
    };
    // A zero total or a negative index must give 0 instead of a division by zero or a negative
    // fraction; 3 of 4 gives 0.75.
    const Case cases[] = {{5, 0, 0.0}, {-1, 10, 0.0}, {3, 4, 0.75}, {0, 1, 0.0}};
    for (const Case& c : cases) {
        GrdRecorder recorder;
        {
            CProgress progress("p");
            progress.SetProgress(c.i, c.n);
        }
        ASSERT_EQ(recorder.Of(grd::kGrdFraction).size(), 1u);
        EXPECT_DOUBLE_EQ(recorder.Of(grd::kGrdFraction)[0].fraction, c.fraction) << c.i << "/" << c.n;
    }
}

TEST_F(UtilityTest, ProgressCancelIsTheHostsZeroAnswer) {
    GrdRecorder recorder;
    // Sending a fraction also polls the host: the first call goes on, the second is refused, and
    // the Continue after it is still refused.
    recorder.CancelAtPoll(2);
    CProgress progress("p");
    EXPECT_TRUE(progress.SetFraction(0.1));
    EXPECT_FALSE(progress.SetFraction(0.2));
    EXPECT_FALSE(progress.Continue());
}

TEST_F(UtilityTest, ProgressWithoutCallbackDoesNothing) {
    ASSERT_EQ(grd::CurrentCallback(), nullptr);
    testkit::ScriptedMessageBoxes boxes;
    CProgress progress("p");
    EXPECT_EQ(progress.Handle(), 0u);
    EXPECT_EQ(progress.Start(), 0u);
    EXPECT_TRUE(progress.Continue());
    EXPECT_TRUE(progress.SetFraction(0.5));
    EXPECT_TRUE(progress.SetProgress(1, 2));
    // Unlike errors and questions, progress has no message box to fall back on.
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(UtilityTest, SetGrdCallbackReturnsThePreviousOne) {
    auto first = [](unsigned, unsigned, const void*) -> unsigned { return 1; };
    grd::GrdCallback before = grd::SetGrdCallback(first);
    EXPECT_EQ(before, nullptr);
    // Removing the callback returns the lambda just installed and also leaves none set for later
    // tests, some of which assert that.
    EXPECT_EQ(grd::SetGrdCallback(nullptr), static_cast<grd::GrdCallback>(first));
}

} // namespace
