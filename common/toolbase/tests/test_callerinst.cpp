/*
 * Checks the single global caller instance that lives between initialising and terminating the
 * toolbase: the values it takes over from the host, its refusal of a second initialisation and its
 * stack of error functions. A CallerInstanceFixture brings the instance up when constructed and
 * down when it goes out of scope, so braces and loop bodies decide when one exists. The fixture
 * records calls to the host's error function and message boxes separately. The bad help type is
 * reported through the former, while a second initialisation and a stack left unpopped show a box.
 */
#include <toolbase/CallerInstance.h>

#include <testkit/ToolbaseHost.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

using testkit::CallerInstanceFixture;
using testkit::CallerOptions;

namespace {

// This and AnswerZeroB behave alike; the tests tell them apart by address, to see which one is on
// top of the stack.
int AnswerZeroA(const _HVERRINFO*) {
    return 0;
}
int AnswerZeroB(const _HVERRINFO*) {
    return 0;
}

// Expected of both internal error boxes. For a box without an owner, MB_TASKMODAL is what keeps
// the thread's other top-level windows from taking input.
constexpr unsigned kInternalErrorStyle = plat::MB_OK | plat::MB_ICONHAND | plat::MB_TASKMODAL;

} // namespace

TEST(CallerInstance, AbsentOutsideInitializeAndTerminate) {
    EXPECT_EQ(HVGetCallerInstancePtr(), nullptr);
    {
        // The inner block ends this fixture's life, so the null check after it runs once the
        // toolbase has been terminated.
        CallerInstanceFixture host;
        EXPECT_NE(host.Instance(), nullptr);
    }
    EXPECT_EQ(HVGetCallerInstancePtr(), nullptr);
    // A new initialisation after termination makes a fresh instance.
    CallerInstanceFixture again;
    EXPECT_NE(again.Instance(), nullptr);
}

TEST(CallerInstance, KeepsTheHostsValues) {
    CallerOptions options;
    options.name = "Host";
    options.helpType = HVCallerInstance::HELPTYPE_HTMLHELP;
    // An invented handle that is only stored and compared, never used as a window.
    options.mainWindow = reinterpret_cast<plat::HWND>(0x2000);
    CallerInstanceFixture host(options);
    HVCallerInstance* ci = host.Instance();
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(ci->GetInstHandle(), options.instance);
    EXPECT_STREQ(ci->GetNamePtr(), "Host");
    EXPECT_EQ(ci->GetProfilePtr(), host.ProfilePath().string());
    EXPECT_EQ(ci->GetErrorFunc(), host.Errors().Function());
    EXPECT_EQ(ci->GetMainWnd(), options.mainWindow);
    EXPECT_EQ(ci->GetHelpType(), HVCallerInstance::HELPTYPE_HTMLHELP);
}

TEST(CallerInstance, NameCopiesStopAt255Bytes) {
    struct Case {
        std::string name;
        size_t stored;
    };
    const std::string e_acute = "\xC3\xA9";
    // The limit counts bytes, not characters. In the last case 254 + 2 makes 256 bytes; a cut at
    // 255 would leave half of the character behind, so the copy ends at 254.
    const Case cases[] = {
        {std::string(255, 'n'), 255},
        {std::string(300, 'n'), 255},
        // A two-byte character straddling the limit is dropped whole.
        {std::string(254, 'n') + e_acute, 254},
    };
    for (const Case& c : cases) {
        CallerOptions options;
        options.name = c.name;
        options.profileName = std::string(200, 'p'); // with the folder, longer than 255
        CallerInstanceFixture host(options);
        std::string name = host.Instance()->GetNamePtr();
        EXPECT_EQ(name.size(), c.stored);
        EXPECT_EQ(name, c.name.substr(0, c.stored));
        std::string profile = host.Instance()->GetProfilePtr();
        EXPECT_EQ(profile, host.ProfilePath().string().substr(0, 255));
    }
}

TEST(CallerInstance, SecondInitializeFailsAndKeepsTheFirst) {
    CallerInstanceFixture host;
    HVCallerInstance* first = host.Instance();
    _HVCALLERINFO other{nullptr, "other", "other.ini", nullptr, nullptr};
    // The refused call must leave no trace in the existing instance: same pointer, and still the
    // fixture's default name instead of "other".
    EXPECT_FALSE(TOOLBASEInitialize(other, HVCallerInstance::HELPTYPE_HTMLHELP));
    EXPECT_EQ(HVGetCallerInstancePtr(), first);
    EXPECT_STREQ(first->GetNamePtr(), "hvtest");
    ASSERT_EQ(host.Boxes().Boxes().size(), 1u);
    const plat::MessageBoxRequest& box = host.Boxes().Boxes()[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.caption, "Internal Error!");
    EXPECT_EQ(box.text, "TOOLBASEInit: Global caller instance object already exists!\r\n"
                        "Contact Halvorn Technical Support.");
    EXPECT_EQ(box.style, kInternalErrorStyle);
}

TEST(CallerInstance, HelpFileNameFollowsTheHelpType) {
    struct Case {
        HVCallerInstance::HELPTYPE type;
        const char* file;
    };
    for (const Case& c : {Case{HVCallerInstance::HELPTYPE_WINHELP, "subsys.hlp"},
                          Case{HVCallerInstance::HELPTYPE_HTMLHELP, "subsys.chm"}}) {
        CallerOptions options;
        options.helpType = c.type;
        // The help type is fixed at initialisation, so each case needs an instance of its own.
        CallerInstanceFixture host(options);
        EXPECT_STREQ(host.Instance()->GetHelpFileNamePtr(), c.file);
    }
}

TEST(CallerInstance, UnknownHelpTypeRaisesFromToolbase) {
    CallerOptions options;
    // No enumerator is meant here. Initialisation accepts the value, and the error comes only when
    // the help file name is asked for.
    options.helpType = HVCallerInstance::HELPTYPE(7);
    CallerInstanceFixture host(options);
    // Caught by hand rather than with EXPECT_THROW, because the exception's contents are checked
    // too.
    try {
        host.Instance()->GetHelpFileNamePtr();
        FAIL() << "no exception";
    } catch (const HVException& e) {
        EXPECT_EQ(e.GetType(), HVException::INTERNAL_INCONSISTENCY);
        EXPECT_TRUE(e.ErrorFuncCalled());
    }
    // Exactly one call: a report that asked for the help file name in the usual way would meet the
    // same bad type and raise a second time.
    ASSERT_EQ(host.Errors().Calls().size(), 1u);
    const testkit::ErrorCall& call = host.Errors().Calls()[0];
    EXPECT_EQ(call.flags, 0x8000);
    EXPECT_EQ(call.messageId, 24201);
    EXPECT_EQ(call.moduleId, 147);
    EXPECT_EQ(call.eventId, 16);
    EXPECT_EQ(call.module, "TOOLBASE");
    EXPECT_EQ(call.sourceFile, "callerinst.cpp");
    // Only known to be positive, as the exact number moves with each edit of the source named
    // above.
    EXPECT_GT(call.line, 0);
    EXPECT_EQ(call.message, "Internal inconsistency detected!");
    // The instance has no help file to offer, and asking for one must not
    // raise again from inside the report.
    EXPECT_EQ(call.helpFile, std::nullopt);
}

// The stack goes own, A, B and back. The third pop finds nothing pushed, so it returns false,
// leaves the host's function in place and shows no box.
TEST(CallerInstance, PushAndPopNest) {
    CallerInstanceFixture host;
    HVCallerInstance* ci = host.Instance();
    HVErrorFunc own = ci->GetErrorFunc();
    ASSERT_TRUE(ci->PushErrorFunc(AnswerZeroA));
    ASSERT_TRUE(ci->PushErrorFunc(AnswerZeroB));
    EXPECT_EQ(ci->GetErrorFunc(), AnswerZeroB);
    EXPECT_TRUE(ci->PopErrorFunc());
    EXPECT_EQ(ci->GetErrorFunc(), AnswerZeroA);
    EXPECT_TRUE(ci->PopErrorFunc());
    EXPECT_EQ(ci->GetErrorFunc(), own);
    EXPECT_FALSE(ci->PopErrorFunc());
    EXPECT_EQ(ci->GetErrorFunc(), own);
    EXPECT_TRUE(host.Boxes().Boxes().empty());
}

TEST(CallerInstance, PopOnAnotherThreadReleasesNothing) {
    CallerInstanceFixture host;
    HVCallerInstance* ci = host.Instance();
    ASSERT_TRUE(ci->PushErrorFunc(AnswerZeroA));
    // Starts as true, so that the check below passes only if the thread really ran and was
    // refused.
    bool otherPop = true;
    // The pushing thread holds the lock until its own pop. A pop from elsewhere has to fail at
    // once instead of waiting, or this join would never return.
    std::thread([&] { otherPop = ci->PopErrorFunc(); }).join();
    EXPECT_FALSE(otherPop);
    EXPECT_EQ(ci->GetErrorFunc(), AnswerZeroA);
    EXPECT_TRUE(ci->PopErrorFunc());
    // Once popped, the lock is free for another thread's push and pop.
    bool pushed = false, popped = false;
    // Push and pop share one thread because the lock belongs to the thread that pushed. The
    // results are checked after the join, back on the test's thread.
    std::thread([&] {
        pushed = ci->PushErrorFunc(AnswerZeroB);
        popped = ci->PopErrorFunc();
    }).join();
    EXPECT_TRUE(pushed);
    EXPECT_TRUE(popped);
}

TEST(CallerInstance, TerminateWithAPushedFunctionComplainsOnce) {
    CallerInstanceFixture host;
    ASSERT_TRUE(host.Instance()->PushErrorFunc(AnswerZeroA));
    // Called by hand, ahead of the fixture's destructor, so that the box can be examined while the
    // host is still there. The instance is gone afterwards even though a function was left on its
    // stack.
    TOOLBASETerminate();
    EXPECT_EQ(HVGetCallerInstancePtr(), nullptr);
    const auto& boxes = host.Boxes().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Internal Error!");
    EXPECT_EQ(boxes[0].text,
              "HVCallerInstance error function stack not empty!\r\nContact Halvorn Technical Support.");
    EXPECT_EQ(boxes[0].style, kInternalErrorStyle);
}
