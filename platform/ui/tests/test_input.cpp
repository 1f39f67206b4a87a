/*
 * Feeds made-up mouse and keyboard input to real windows and checks which messages come out, in
 * what order and with what parameters; hit testing, capture, the caret and the US key layout are
 * checked by direct calls too. A typical test creates windows through the fixture, pumps to get
 * rid of the messages of the setup, injects input at screen coordinates, then pumps or peeks
 * again. Results are compared as retrieved MSG records or as the text lines of a MessageSpy, which
 * is created after the setup so that creation messages stay out of the expected lists. Time stands
 * still unless a test advances it.
 */
#include "UiTest.h"

#include <thread>

using namespace plat;
using namespace uitest;
using testkit::MessageSpy;

namespace {

using Lines = std::vector<std::string>;

class Input : public UiTest {};

// Two presses of the left button, the second `ms` later and (dx, dy) away.
struct SecondClick {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* name;
    UINT ms;
    int dx;
    int dy;
    bool doubleClick;
};

class DoubleClicks : public UiTest, public ::testing::WithParamInterface<SecondClick> {};

// The first click is complete and pumped away; the second is a press alone, so a single message
// decides the case.
TEST_P(DoubleClicks, FormWithinTheTimeAndTheBox) {
    const SecondClick& c = GetParam();
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, kDoubleClickClass);
    Pump();
    InjectClick(VK_LBUTTON, POINT{50, 50});
    Pump();
    AdvanceTickCount(c.ms);
    InjectMouseButton(VK_LBUTTON, true, POINT{50 + c.dx, 50 + c.dy});
    MSG msg;
    // The first message in the mouse range must be the press itself, even in the rows where the
    // pointer has moved since the first click.
    ASSERT_TRUE(PeekMessage(&msg, w, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
    EXPECT_EQ(msg.message, c.doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
}

// The rows sit on both sides of each limit: 499 ms pairs and 501 ms does not, an offset of (2, -2)
// pairs and 3 down does not. Exactly 500 ms is left open.
const SecondClick kSecondClicks[] = {
    {"at499ms", 499, 0, 0, true}, {"at501ms", 501, 0, 0, false},   {"at2px", 100, 2, -2, true},
    {"at5px", 100, 5, 0, false},  {"at3pxDown", 100, 0, 3, false},
};

INSTANTIATE_TEST_SUITE_P(Mouse, DoubleClicks, ::testing::ValuesIn(kSecondClicks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Input, DoubleClicksNeedTheClassStyleAndEndWithTheSecondClick) {
    HWND plain = Top("plain", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND dbl = Top("dbl", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, kDoubleClickClass);
    Pump();
    // Clicks three times at one point with the clock standing still, so time and distance can't
    // keep the clicks apart. Only the presses are kept; the releases are dropped.
    auto downs = [&](POINT p) {
        std::vector<UINT> out;
        for (int i = 0; i < 3; ++i)
            InjectClick(VK_LBUTTON, p);
        for (const MSG& m : Pump())
            if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK)
                out.push_back(m.message);
        return out;
    };
    EXPECT_EQ(downs(POINT{50, 50}), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
    // The third press is a plain one because a double click uses up its pair; it would take a
    // fourth click to make another.
    EXPECT_EQ(downs(POINT{250, 50}), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
    (void)plain;
    (void)dbl;
}

TEST_F(Input, KeyMessagesCarryRepeatCountsAndTransitionBits) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    SetFocus(w);
    Pump();
    InjectKey('A', true);
    // Pressed again without a release, which is why its message says the key was already down. The
    // count of 3 arrives in one message, not in three.
    InjectKey('A', true, 3);
    InjectKey('A', false);
    std::vector<MSG> keys;
    for (const MSG& m : Pump())
        if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_CHAR)
            keys.push_back(m);
    ASSERT_EQ(keys.size(), 5u); // down, char, down x3, char x3, up
    // Cut to 32 bits, since bit 31 is set for a release and a wider LPARAM could carry a sign
    // extension above it.
    auto lp = [](const MSG& m) { return uint32_t(m.lParam); };
    EXPECT_EQ(keys[0].message, WM_KEYDOWN);
    EXPECT_EQ(lp(keys[0]), 0x001E0001u); // repeat 1, scan code 0x1E, was up
    EXPECT_EQ(keys[1].message, WM_CHAR);
    EXPECT_EQ(keys[1].wParam, WPARAM('a'));
    EXPECT_EQ(lp(keys[2]), 0x401E0003u); // repeat 3, was down
    EXPECT_EQ(keys[3].message, WM_CHAR);
    EXPECT_EQ(keys[4].message, WM_KEYUP);
    // 0xC0000000 is bits 31 and 30: the key is going up and was down before. The rest is scan code
    // 0x1E and repeat 1.
    EXPECT_EQ(lp(keys[4]), 0xC01E0001u);

    // Shift makes capitals; an arrow is an extended key; Alt makes system keys.
    InjectKeyPress('B', INJECT_SHIFT);
    InjectKeyPress(VK_LEFT);
    InjectKeyPress('X', INJECT_ALT);
    std::vector<MSG> rest;
    for (const MSG& m : Pump())
        rest.push_back(m);
    // Returns the first match as a pointer into rest, so rest must not change while the pointer is
    // used. The ASSERT before each dereference guards against null.
    auto find = [&](UINT message, WPARAM wParam) -> const MSG* {
        for (const MSG& m : rest)
            if (m.message == message && m.wParam == wParam)
                return &m;
        return nullptr;
    };
    EXPECT_NE(find(WM_CHAR, 'B'), nullptr);
    ASSERT_NE(find(WM_KEYDOWN, VK_LEFT), nullptr);
    // Bit 24 marks an extended key; bit 29, checked below, says that Alt was held.
    EXPECT_TRUE(uint32_t(find(WM_KEYDOWN, VK_LEFT)->lParam) & (1u << 24));
    ASSERT_NE(find(WM_SYSKEYDOWN, 'X'), nullptr);
    EXPECT_TRUE(uint32_t(find(WM_SYSKEYDOWN, 'X')->lParam) & (1u << 29));
    EXPECT_NE(find(WM_SYSCHAR, 'x'), nullptr);
    // The high bit means down, so the injected Shift must have been released again after its key
    // press.
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
}

TEST_F(Input, CursorAndActivationComeBeforeTheButton) {
    HWND other = Top("other", WS_POPUP | WS_VISIBLE, 300, 0, 50, 50);
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND c = Child(w, "c", 1, 10, 10, 50, 50);
    // Makes the other window active, so that the click has an activation to take away.
    SetActiveWindow(other);
    Pump();
    MessageSpy spy;
    spy.Name(w, "w");
    spy.Name(other, "other");
    spy.Name(c, "c");
    spy.Keep(WM_SETCURSOR);
    spy.Ignore(WM_NCPAINT);
    spy.Ignore(WM_ERASEBKGND);
    spy.Ignore(WM_PAINT);
    spy.Ignore(WM_WINDOWPOSCHANGING);
    spy.Ignore(WM_WINDOWPOSCHANGED);
    InjectMouseButton(VK_LBUTTON, true, POINT{20, 20});
    Pump();
    // The question about activation climbs from child to parent first. Then the old window is
    // deactivated before the new one is activated, and the focus follows to w, not to the clicked
    // child. The cursor is set only after that, and the button comes last: screen point (20, 20)
    // less the child's origin (10, 10) gives 10,10.
    const Lines expected = {
        "c WM_MOUSEACTIVATE w 1 WM_LBUTTONDOWN",
        "w WM_MOUSEACTIVATE w 1 WM_LBUTTONDOWN", // the child asks its parent
        "other WM_NCACTIVATE 0",
        "other WM_ACTIVATE WA_INACTIVE w",
        "w WM_NCACTIVATE 1",
        "w WM_ACTIVATE WA_CLICKACTIVE other",
        "other WM_KILLFOCUS w",
        "w WM_SETFOCUS other",
        "c WM_SETCURSOR c 1 WM_LBUTTONDOWN",
        "w WM_SETCURSOR c 1 WM_LBUTTONDOWN",
        "c WM_LBUTTONDOWN 10,10",
    };
    EXPECT_EQ(spy.Take(), expected);
}

TEST_F(Input, HelpAndContextMenusClimbToTheParent) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND c = Child(w, "c", 9, 10, 10, 50, 50);
    SetFocus(c);
    Pump();
    MessageSpy spy;
    spy.Name(w, "w");
    spy.Name(c, "c");
    // The input goes to the child, which has the focus and lies under the click, so a line
    // recorded for w shows that the message was passed up.
    spy.Only({w});
    InjectKeyPress(VK_F10, INJECT_SHIFT);
    InjectKeyPress(VK_F1);
    InjectClick(VK_RBUTTON, POINT{30, 40});
    Pump();
    Lines got;
    for (const auto& l : spy.Lines())
        if (l.find("WM_CONTEXTMENU") != std::string::npos || l.find("WM_HELP") != std::string::npos)
            got.push_back(l);
    // A menu asked for by keyboard carries -1,-1 instead of a position. The mouse one carries the
    // screen point 30,40, not the child's client point 20,30.
    EXPECT_EQ(got, (Lines{"w WM_CONTEXTMENU -1,-1", "w WM_HELP", "w WM_CONTEXTMENU 30,40"}));
}

TEST_F(Input, WindowFromPointSkipsHiddenDisabledAndTransparentWindows) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND hidden = Child(w, "hidden", 1, 0, 0, 20, 20, WS_CHILD);
    HWND disabled = Child(w, "disabled", 2, 30, 0, 20, 20, WS_CHILD | WS_VISIBLE | WS_DISABLED);
    HWND glass = Child(w, "glass", 3, 60, 0, 20, 20);
    HWND under = Child(w, "under", 4, 60, 0, 30, 30);
    // Makes glass transparent to hit tests; the point (65, 5) lies in both glass and under, so the
    // search has to go on to the sibling.
    Handle([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h == glass && m == WM_NCHITTEST)
            return HTTRANSPARENT;
        return std::nullopt;
    });
    EXPECT_EQ(WindowFromPoint(POINT{5, 5}), w);
    EXPECT_EQ(WindowFromPoint(POINT{35, 5}), w);
    EXPECT_EQ(WindowFromPoint(POINT{65, 5}), under);
    EXPECT_EQ(WindowFromPoint(POINT{500, 500}), nullptr);
    // Unlike WindowFromPoint, this call with CWP_ALL does find the disabled child. When the flags
    // rule out the child at the point, as below, the parent itself is the answer.
    EXPECT_EQ(ChildWindowFromPointEx(w, POINT{35, 5}, CWP_ALL), disabled);
    EXPECT_EQ(ChildWindowFromPointEx(w, POINT{5, 5}, CWP_SKIPINVISIBLE), w);
    (void)hidden;
}

TEST_F(Input, DisablingCancelsModesAndReleasesTheCaptureAndFocus) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND c = Child(w, "c", 1, 0, 0, 50, 50);
    SetFocus(c);
    SetCapture(c);
    MessageSpy spy;
    spy.Name(c, "c");
    spy.Name(w, "w");
    EXPECT_FALSE(EnableWindow(c, FALSE));
    // The capture and the focus are both gone before WM_ENABLE arrives; the 0 in their lines means
    // that no window takes them over.
    EXPECT_EQ(spy.Take(),
              (Lines{"c WM_CANCELMODE", "c WM_CAPTURECHANGED 0", "c WM_KILLFOCUS 0", "c WM_ENABLE 0"}));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(EnableWindow(c, TRUE));
    // WM_ENABLE alone: enabling gives back neither the focus nor the capture.
    EXPECT_EQ(spy.Take(), (Lines{"c WM_ENABLE 1"}));
}

TEST_F(Input, CaptureTakesTheMouseEverywhere) {
    HWND a = Top("a", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    HWND b = Top("b", WS_POPUP | WS_VISIBLE, 100, 0, 50, 50);
    SetActiveWindow(a);
    Pump();
    SetCapture(a);
    InjectMouseMove(POINT{120, 10});
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, a);
    // The window starts at screen x 0 and is 50 wide, so a captured position may lie outside the
    // client area.
    EXPECT_EQ(GET_X_LPARAM(msg.lParam), 120);
    ReleaseCapture();
    // The same point again: the move must be reported although the pointer stays put, now to b,
    // whose origin at x 100 turns 120 into 20.
    InjectMouseMove(POINT{120, 10});
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, b);
    EXPECT_EQ(GET_X_LPARAM(msg.lParam), 20);
}

// The caret: made hidden, shown and hidden by count, hidden while its window
// paints, taken away only by its own thread, and gone with its window.
TEST_F(Input, TheCaretIsStateItsWindowKeeps) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND other = Top("other", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
    Pump();
    ASSERT_TRUE(CreateCaret(w, nullptr, 2, 14));
    CaretState caret = GetCaretState();
    EXPECT_EQ(caret.hwnd, w);
    EXPECT_EQ(caret.width, 2);
    EXPECT_EQ(caret.height, 14);
    EXPECT_EQ(caret.hideCount, 1) << "a new caret starts hidden";
    EXPECT_FALSE(ShowCaret(other)) << "not that window's caret";
    EXPECT_TRUE(ShowCaret(w));
    EXPECT_FALSE(ShowCaret(w)) << "shown already";
    EXPECT_TRUE(SetCaretPos(7, 9));
    POINT p{};
    EXPECT_TRUE(GetCaretPos(&p));
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 9);
    // Starts at a value no hide count has, so the check also fails if WM_PAINT never arrives.
    int hiddenWhilePainting = -1;
    // The handler answers WM_PAINT itself, so it has to call BeginPaint and EndPaint: without them
    // the area stays invalid and WM_PAINT keeps coming.
    Handle([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h != w || m != WM_PAINT)
            return std::nullopt;
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        hiddenWhilePainting = GetCaretState().hideCount;
        EndPaint(h, &ps);
        return 0;
    });
    InvalidateRect(w, nullptr, FALSE);
    Pump();
    EXPECT_EQ(hiddenWhilePainting, 1);
    EXPECT_EQ(GetCaretState().hideCount, 0) << "shown again after the paint";
    // Another thread cannot take this thread's caret away.
    BOOL destroyedElsewhere = TRUE;
    // Joined at once, so the result is written before it is read. It starts as TRUE, so only a
    // real refusal passes.
    std::thread([&] { destroyedElsewhere = DestroyCaret(); }).join();
    EXPECT_FALSE(destroyedElsewhere);
    EXPECT_EQ(GetCaretState().hwnd, w);
    // A new caret replaces the old one; destroying the window takes it.
    ASSERT_TRUE(CreateCaret(other, nullptr, 0, 0));
    EXPECT_EQ(GetCaretState().hwnd, other);
    EXPECT_GT(GetCaretState().width, 0) << "0 means the border width";
    DestroyWindow(other);
    EXPECT_EQ(GetCaretState().hwnd, nullptr);
    // With the caret gone along with its window, both calls have nothing to act on and fail.
    EXPECT_FALSE(SetCaretPos(1, 1));
    EXPECT_FALSE(DestroyCaret());
    ASSERT_TRUE(CreateCaret(w, nullptr, 1, 1));
    EXPECT_TRUE(DestroyCaret());
    EXPECT_EQ(GetCaretState().hwnd, nullptr);
}

TEST_F(Input, UsLayoutCharacters) {
    // One byte per virtual key, with 0x80 meaning down. The keyboard state is passed in, so no
    // input is injected here.
    BYTE none[256] = {}, shift[256] = {}, control[256] = {};
    shift[VK_SHIFT] = 0x80;
    control[VK_CONTROL] = 0x80;
    struct Case {
        UINT vk;
        const BYTE* state;
        int ch; // -1 for none
    };
    // Control keeps the low five bits of the character: 'Q' is 0x51 and gives 0x11, '[' is 0x5B
    // and gives 0x1B. The keypad digit comes out although no Num Lock is set in the state.
    const Case cases[] = {{'Q', none, 'q'},          {'Q', shift, 'Q'},      {'Q', control, 0x11},
                          {'2', shift, '@'},         {VK_OEM_7, shift, '"'}, {VK_RETURN, none, '\r'},
                          {VK_OEM_4, control, 0x1B}, {VK_F5, none, -1},      {VK_NUMPAD0 + 7, none, '7'}};
    for (const auto& c : cases) {
        WORD out = 0;
        int n = ToAscii(c.vk, 0, c.state, &out, 0);
        EXPECT_EQ(n, c.ch < 0 ? 0 : 1) << c.vk;
        if (c.ch >= 0) {
            EXPECT_EQ(out, WORD(c.ch)) << c.vk;
        }
    }
    // The high byte is the shift state, 1 for Shift, and the low byte is the key.
    EXPECT_EQ(VkKeyScan('?'), int16_t(0x100 | VK_OEM_2));
    EXPECT_EQ(MapVirtualKey('A', MAPVK_VK_TO_VSC), 0x1Eu);
}

} // namespace
