/*
 * Exercises the message queue: the order in which kinds of message come out, timers, quitting,
 * registered numbers, filters and calls from other threads. Timer tests move a simulated clock
 * with AdvanceTickCount and then pump, so they need no waiting; the test that blocks in GetMessage
 * switches to the real clock first.
 */
#include "UiTest.h"

#include <atomic>
#include <thread>

using namespace plat;
using namespace uitest;
using testkit::MessageSpy;

namespace {

using Lines = std::vector<std::string>;

class Messages : public UiTest {};

TEST_F(Messages, RetrievalOrderIsPostedInputPaintThenTimers) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    SetFocus(w);
    Pump();
    // The four sources are set up in the reverse of the expected order, timer first and posted
    // message last, so order of arrival cannot explain the result.
    SetTimer(w, 5, 100, nullptr);
    AdvanceTickCount(100);
    InvalidateRect(w, nullptr, TRUE);
    InjectKey('A', true);
    PostMessage(w, WM_USER + 1, 0, 0);
    std::vector<UINT> order;
    MSG msg;
    for (int i = 0; i < 4 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        order.push_back(msg.message);
        // Dispatching matters for the paint: until the window is validated, WM_PAINT would keep
        // coming and the timer would not get its turn.
        DispatchMessage(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_KEYDOWN, WM_PAINT, WM_TIMER}));
}

TEST_F(Messages, TimerFiresOncePerDuePeriod) {
    HWND w = Top("w", WS_POPUP);
    int fired = 0;
    Handle([&](HWND, UINT m, WPARAM id, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_TIMER && id == 7)
            ++fired;
        return std::nullopt;
    });
    ASSERT_EQ(SetTimer(w, 7, 100, nullptr), 7u);
    struct Step {
        UINT advance;
        int total;
    };
    // Periods that pass while nobody looks make one message, not several.
    const Step steps[] = {{99, 0}, {1, 1}, {0, 1}, {100, 2}, {350, 3}, {49, 3}, {1, 4}};
    // Due times stay on multiples of 100. The 350 step goes from 200 to 550 and passes 300, 400
    // and 500 but yields one message; the next is due at 600, so 49 more (599) gives nothing and 1
    // more gives the fourth.
    for (const auto& s : steps) {
        AdvanceTickCount(s.advance);
        Pump();
        EXPECT_EQ(fired, s.total) << "after " << s.advance;
    }
    EXPECT_TRUE(KillTimer(w, 7));
    AdvanceTickCount(1000);
    Pump();
    EXPECT_EQ(fired, 4);
    EXPECT_FALSE(KillTimer(w, 7));
}

TEST_F(Messages, ThreadTimersCallTheirProcedure) {
    // Static because a timer procedure is a plain function pointer and its lambda cannot capture;
    // reset so that a repeated run starts from zero.
    static int calls;
    calls = 0;
    uintptr_t id = SetTimer(nullptr, 0, 20, [](HWND, UINT, uintptr_t, DWORD) { ++calls; });
    ASSERT_NE(id, 0u);
    AdvanceTickCount(20);
    Pump();
    EXPECT_EQ(calls, 1);
    KillTimer(nullptr, id);
}

TEST_F(Messages, PostFromAnotherThreadWakesGetMessage) {
    UseRealTickCount();
    HWND w = Top("w", WS_POPUP);
    // The delay gives the main thread time to block in GetMessage before the message is posted.
    std::thread poster([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessage(w, WM_USER + 5, 1, 2);
    });
    MSG msg;
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    poster.join();
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_EQ(msg.message, WM_USER + 5u);
    EXPECT_EQ(msg.lParam, 2);
}

TEST_F(Messages, SendingToAnotherThreadsWindowIsRefused) {
    HWND w = Top("w", WS_POPUP);
    // Starts at -1, so the 0 checked below must have come from SendMessage.
    std::atomic<LRESULT> result{-1};
    std::atomic<DWORD> error{0};
    bool delivered = false;
    Handle([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_USER)
            delivered = true;
        return std::nullopt;
    });
    std::thread sender([&] {
        result = SendMessage(w, WM_USER, 0, 0);
        // The last error is kept per thread, so it has to be read on the sending thread.
        error = GetLastError();
    });
    sender.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(error.load(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(delivered);
}

TEST_F(Messages, QuitEndsGetMessageAfterWhatWasPosted) {
    HWND w = Top("w", WS_POPUP);
    PostMessage(w, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    // A handle that names no window gives -1, which is neither a message nor the FALSE of WM_QUIT.
    EXPECT_EQ(GetMessage(&msg, reinterpret_cast<HWND>(uintptr_t(0x7777)), 0, 0), -1);
}

TEST_F(Messages, RegisteredMessagesShareNumbersAcrossCase) {
    UINT a = RegisterWindowMessage("HvTestMessage");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessage("hvtestmessage"), a);
    EXPECT_NE(RegisterWindowMessage("HvOtherMessage"), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST_F(Messages, FilteredPeekLeavesOtherMessagesWaiting) {
    HWND a = Top("a", WS_POPUP), b = Top("b", WS_POPUP);
    PostMessage(a, WM_USER + 1, 0, 0);
    PostMessage(b, WM_USER + 2, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    // PM_NOREMOVE finds the message for a but leaves it queued, so the next call can still take
    // it.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, a);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
}

} // namespace
