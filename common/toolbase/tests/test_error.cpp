/*
 * Exercises the path of an error from the raising code to the caller's error function and back. A
 * recorder in the host fixture plays that function: it gives scripted answers and keeps every
 * call, so the tests can check both what was passed and how the answer was used. The later tests
 * cover exceptions, which are reported first and then thrown, and the lock that holds a source
 * position until the raise. Several cases run without a caller instance, or with one that has no
 * error function.
 */
#include <toolbase/Error.h>

#include <testkit/ToolbaseHost.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using testkit::CallerInstanceFixture;
using testkit::CallerOptions;
using testkit::ErrorCall;

namespace {

// Message, module and event ids are three different numbers, so a mix-up between the fields would
// show in the recorded call.
_HVERRINFO FirstCall(uint16_t flags) {
    _HVERRINFO info{};
    info.wFlags = flags;
    info.wMessageID = 301;
    info.wModuleID = 59;
    info.wEventID = 13;
    return info;
}

} // namespace

// Answer 0 leaves the result to flag 0x8000: clear gives true, set gives false. Answer 3 gives
// false in either call. Answer 1 asks for a second call, and there another 1 no longer repeats, so
// there are never more than two.
TEST(ErrorExchange, AnswersDecideCallsAndResult) {
    struct Case {
        uint16_t flags;
        std::vector<int> answers;
        size_t calls;
        bool result;
    };
    const Case cases[] = {
        {0x0001, {0}, 1, true},
        {0x8001, {0}, 1, false},
        {0x0001, {1, 0}, 2, true},
        {0x8001, {1, 0}, 2, false},
        {0x0001, {1, 3}, 2, false},
        {0x0001, {3}, 1, false},
        // Only the answer of the second call counts.
        {0x0001, {1, 1}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", " << c.answers.size() << " answers");
        CallerInstanceFixture host;
        host.Errors().Script(c.answers);
        _HVERRINFO info = FirstCall(c.flags);
        EXPECT_EQ(HVCallErrorFunc(info), c.result);
        const auto& calls = host.Errors().Calls();
        ASSERT_EQ(calls.size(), c.calls);
        EXPECT_EQ(calls[0].flags, c.flags);
        if (c.calls == 2) {
            // The second call is marked by 0x4000 on top of the first flags: 0x8001 is followed by
            // 0xC001.
            EXPECT_EQ(calls[1].flags, c.flags | 0x4000);
        }
        EXPECT_EQ(calls[0].messageId, 301);
        EXPECT_EQ(calls[0].moduleId, 59);
        EXPECT_EQ(calls[0].eventId, 13);
    }
}

// A null help file is replaced by the default for the instance's help type; a name given by the
// caller is passed on as it is, even if its extension belongs to the other type.
TEST(ErrorExchange, FillsAMissingHelpFile) {
    struct Case {
        HVCallerInstance::HELPTYPE type;
        const char* given;
        const char* seen;
    };
    const Case cases[] = {
        {HVCallerInstance::HELPTYPE_WINHELP, nullptr, "subsys.hlp"},
        {HVCallerInstance::HELPTYPE_HTMLHELP, nullptr, "subsys.chm"},
        {HVCallerInstance::HELPTYPE_HTMLHELP, "own.hlp", "own.hlp"},
    };
    for (const Case& c : cases) {
        CallerOptions options;
        options.helpType = c.type;
        CallerInstanceFixture host(options);
        _HVERRINFO info = FirstCall(0x8001);
        info.pszHelpFile = c.given;
        HVCallErrorFunc(info);
        ASSERT_EQ(host.Errors().Calls().size(), 1u);
        EXPECT_EQ(host.Errors().Calls()[0].helpFile, c.seen);
    }
}

TEST(ErrorExchange, WithoutInstanceOrFunction) {
    // No caller instance: nothing is called and the report fails.
    testkit::ErrorRecorder idle;
    // 0x0001 would succeed if the flags decided, so the false here comes from the missing
    // instance.
    _HVERRINFO info = FirstCall(0x0001);
    EXPECT_FALSE(HVCallErrorFunc(info));
    EXPECT_TRUE(idle.Calls().empty());

    // An instance without an error function: the flags decide.
    CallerOptions options;
    options.withErrorFunction = false;
    CallerInstanceFixture host(options);
    _HVERRINFO ok = FirstCall(0x0001), failed = FirstCall(0x8001);
    EXPECT_TRUE(HVCallErrorFunc(ok));
    EXPECT_FALSE(HVCallErrorFunc(failed));
}

// A pushed function replaces the host's one instead of running beside it, and popping it brings
// the host's back.
TEST(ErrorExchange, PushedFunctionTakesTheReports) {
    CallerInstanceFixture host;
    testkit::ErrorRecorder pushed;
    // The pushed recorder answers 3, so the result also tells which of the two functions was
    // asked.
    pushed.DefaultAnswer(3);
    ASSERT_TRUE(host.Instance()->PushErrorFunc(pushed.Function()));
    _HVERRINFO info = FirstCall(0x0001);
    EXPECT_FALSE(HVCallErrorFunc(info));
    EXPECT_TRUE(host.Instance()->PopErrorFunc());
    EXPECT_EQ(pushed.Calls().size(), 1u);
    EXPECT_TRUE(host.Errors().Calls().empty());
    EXPECT_TRUE(HVCallErrorFunc(info));
    EXPECT_EQ(host.Errors().Calls().size(), 1u);
}

// Types outside the known two share one message but still get a help id, the same as for an
// inconsistency.
TEST(HVExceptionType, MessagesAndHelpIds) {
    struct Case {
        int type;
        const char* message;
        int helpId;
    };
    const Case cases[] = {
        {1, "Internal inconsistency detected!", 24201},
        {2, "Out of global memory!", 24200},
        {0, "Unknown HVException type!", 24201},
        {5, "Unknown HVException type!", 24201},
    };
    for (const Case& c : cases) {
        HVException e{HVException::TYPE(c.type)};
        char buffer[256] = "x";
        // A null buffer asks for the length alone, without the terminating zero, so a caller can
        // size its buffer first.
        EXPECT_EQ(e.GetMessage(nullptr), int(std::strlen(c.message)));
        EXPECT_EQ(e.GetMessage(buffer), int(std::strlen(c.message)));
        EXPECT_STREQ(buffer, c.message);
        EXPECT_EQ(e.GetHelpID(), c.helpId);
        EXPECT_FALSE(e.ErrorFuncCalled());
    }
    HVException copy(HVException::OUT_OF_GLOBAL_MEMORY, true);
    HVException assigned;
    // Assignment must carry the reported mark along with the type; otherwise a copy could be
    // reported a second time.
    assigned = copy;
    EXPECT_EQ(assigned.GetType(), HVException::OUT_OF_GLOBAL_MEMORY);
    EXPECT_TRUE(assigned.ErrorFuncCalled());
}

TEST(HVThrow, ReportsThenThrows) {
    for (int answer : {0, 1, 3}) {
        SCOPED_TRACE(answer);
        CallerInstanceFixture host;
        // The trailing 0 serves the second call, which takes place only after answer 1.
        host.Errors().Script({answer, 0});
        try {
            HVThrowException(HVException::OUT_OF_GLOBAL_MEMORY, "x.cpp", 12, "TOOLBASE", 147, 16);
        } catch (const HVException& e) {
            EXPECT_EQ(e.GetType(), HVException::OUT_OF_GLOBAL_MEMORY);
            EXPECT_TRUE(e.ErrorFuncCalled());
        }
        const auto& calls = host.Errors().Calls();
        ASSERT_EQ(calls.size(), answer == 1 ? 2u : 1u);
        const ErrorCall& c = calls.back();
        // Masks out 0x4000, which is set when the last call is the repeat. What is left must be
        // exactly 0x8000.
        EXPECT_EQ(c.flags & 0xBFFF, 0x8000);
        EXPECT_EQ(c.messageId, 24200);
        EXPECT_EQ(c.moduleId, 147);
        EXPECT_EQ(c.eventId, 16);
        EXPECT_EQ(c.instance, host.Instance()->GetInstHandle());
        EXPECT_EQ(c.module, "TOOLBASE");
        EXPECT_EQ(c.sourceFile, "x.cpp");
        EXPECT_EQ(c.line, 12);
        EXPECT_EQ(c.message, "Out of global memory!");
        EXPECT_EQ(c.helpFile, "subsys.hlp");
    }
}

// The reported mark depends on there being a caller instance, not on whether an error function was
// really called.
TEST(HVThrow, WithoutInstanceThrowsUnreported) {
    try {
        HVThrowException(HVException::INTERNAL_INCONSISTENCY, "x.cpp", 1, "SHAPEMATH", 149, 2);
        FAIL();
    } catch (const HVException& e) {
        EXPECT_EQ(e.GetType(), HVException::INTERNAL_INCONSISTENCY);
        EXPECT_FALSE(e.ErrorFuncCalled());
    }
    // With an instance but no error function the exception still counts as
    // reported.
    CallerOptions options;
    options.withErrorFunction = false;
    CallerInstanceFixture host(options);
    try {
        HVThrowException(HVException::INTERNAL_INCONSISTENCY, "x.cpp", 1, "SHAPEMATH", 149, 2);
        FAIL();
    } catch (const HVException& e) {
        EXPECT_TRUE(e.ErrorFuncCalled());
    }
}

TEST(ErrorSourceLock, RaiseCopiesThePositionAndReleasesTheLock) {
    CallerInstanceFixture host;
    // Longer than the raise will copy, to show the cut at 255 characters.
    std::string longName(300, 'f');
    HVLockErrorSourceInfo(longName.c_str(), 77);
    // Compares pointers, not text: the lock keeps the caller's own pointer, so the string must
    // stay alive until the raise or the unlock.
    EXPECT_EQ(HVGetErrorSourceFilePtr(), longName.c_str());
    EXPECT_EQ(HVGetErrorSourceLine(), 77);
    EXPECT_THROW(HVRaiseLockedException(HVException::INTERNAL_INCONSISTENCY, "SHAPEMATH", 149, 2),
                 HVException);
    ASSERT_EQ(host.Errors().Calls().size(), 1u);
    const ErrorCall& c = host.Errors().Calls()[0];
    EXPECT_EQ(c.sourceFile, std::string(255, 'f'));
    EXPECT_EQ(c.line, 77);
    EXPECT_EQ(c.module, "SHAPEMATH");
    EXPECT_EQ(c.moduleId, 149);
    EXPECT_EQ(c.eventId, 2);
    // Another thread can take the lock now: the raise released it.
    std::thread([] {
        HVLockErrorSourceInfo("other.cpp", 5);
        HVUnlockErrorSourceInfo();
    }).join();
}

TEST(ErrorSourceLock, WorksWithoutACallerInstance) {
    // Confirms the starting condition: an instance left over from elsewhere would make this test
    // check nothing new.
    ASSERT_EQ(HVGetCallerInstancePtr(), nullptr);
    HVLockErrorSourceInfo("early.cpp", 3);
    EXPECT_THROW(HVRaiseLockedException(HVException::OUT_OF_GLOBAL_MEMORY, "GEOXFORM", 133, 2), HVException);
    std::thread([] {
        HVLockErrorSourceInfo("other.cpp", 5);
        EXPECT_STREQ(HVGetErrorSourceFilePtr(), "other.cpp");
        HVUnlockErrorSourceInfo();
    }).join();
}
