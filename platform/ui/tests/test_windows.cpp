/*
 * Exercises the window layer through its public calls: class registration, creation and
 * destruction, focus, capture, handles, window words, stacking, frame geometry and the creation
 * hook. The tests make windows with the fixture's Top and Child helpers and then check return
 * values, GetLastError or the message lines a MessageSpy collected. Where a spy is used, its place
 * matters, because only a spy that exists before a window is made can show that window's creation
 * messages. The hook test alone keeps its state in namespace globals, which it resets for each
 * round, and it puts the former hook back.
 */
#include "UiTest.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace plat;
using namespace uitest;
using testkit::MessageSpy;

namespace {

using Lines = std::vector<std::string>;

class Windows : public UiTest {};

TEST_F(Windows, ClassesRegisterOncePerModuleAndAnswerTheirProcedure) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TestProc;
    wc.hInstance = instance_;
    wc.lpszClassName = "hvtestwindow"; // names ignore case
    // Cleared first, so that the code read below must come from the refused registration and not
    // from an earlier call.
    SetLastError(0);
    EXPECT_EQ(RegisterClassEx(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    HWND w = Top("main");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetClassLongPtr(w, GCLP_WNDPROC), reinterpret_cast<uintptr_t>(&TestProc));
    char name[64];
    // The returned length leaves out the terminating null, which is why it is compared with
    // strlen.
    EXPECT_EQ(GetClassName(w, name, sizeof name), int(std::strlen(kClass)));
    EXPECT_STREQ(name, kClass);

    // A class with windows stays; an unknown class cannot make windows.
    EXPECT_FALSE(UnregisterClass(kClass, instance_));
    // The window w made above is still alive, and that is what holds the class.
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, instance_, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

// The whole life of a window with two children, in the platform's orders:
// creation messages, focus moving between the children, capture and
// destruction (WM_DESTROY top-down, WM_NCDESTROY bottom-up).
TEST_F(Windows, LifeOfAWindowWithTwoChildrenFollowsTheGoldenTrace) {
    // Stands before the first Top so that the trace starts with the creation messages.
    MessageSpy spy;
    spy.Ignore(WM_NCPAINT);
    spy.Ignore(WM_ERASEBKGND);
    spy.Ignore(WM_PAINT);
    // With a frame of 4 and a caption of 19 the client area is 300 - 8 = 292 by 200 - 8 - 19 =
    // 173, and its origin is 104,123. These are the numbers in the WM_SIZE and WM_MOVE lines
    // below.
    HWND main = Top("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    HWND c1 = Child(main, "child1", 101, 10, 10, 100, 50);
    HWND c2 = Child(main, "child2", 102, 10, 70, 100, 50);
    ASSERT_TRUE(main && c1 && c2);
    SetFocus(c1);
    SetFocus(c2);
    // Nobody holds the capture yet, so this call adds no line to the trace; only a window that
    // loses the capture is told.
    SetCapture(c2);
    SetCapture(c1);
    ReleaseCapture();
    // Taken again, also without a line, so that DestroyWindow finds a capture it has to release.
    SetCapture(c2);
    DestroyWindow(main);
    EXPECT_FALSE(IsWindow(main) || IsWindow(c1) || IsWindow(c2));
    const Lines golden = {
        // CreateWindowEx of a visible overlapped window: it is shown and
        // activated, and the activation gives it the focus.
        "main WM_NCCREATE",
        "main WM_NCCALCSIZE",
        "main WM_CREATE",
        "main WM_SIZE 292x173",
        "main WM_MOVE 104,123",
        "main WM_SHOWWINDOW 1",
        "main WM_WINDOWPOSCHANGING",
        "main WM_WINDOWPOSCHANGED",
        "main WM_NCACTIVATE 1",
        "main WM_ACTIVATE WA_ACTIVE 0",
        "main WM_SETFOCUS 0",
        // Two visible children; the parent hears of each after its WM_MOVE.
        "child1 WM_NCCREATE",
        "child1 WM_NCCALCSIZE",
        "child1 WM_CREATE",
        "child1 WM_SIZE 100x50",
        "child1 WM_MOVE 10,10",
        "main WM_PARENTNOTIFY WM_CREATE child1",
        "child1 WM_SHOWWINDOW 1",
        "child1 WM_WINDOWPOSCHANGING",
        "child1 WM_WINDOWPOSCHANGED",
        "child2 WM_NCCREATE",
        "child2 WM_NCCALCSIZE",
        "child2 WM_CREATE",
        "child2 WM_SIZE 100x50",
        "child2 WM_MOVE 10,70",
        "main WM_PARENTNOTIFY WM_CREATE child2",
        "child2 WM_SHOWWINDOW 1",
        "child2 WM_WINDOWPOSCHANGING",
        "child2 WM_WINDOWPOSCHANGED",
        // The window losing the focus names the new one first.
        "main WM_KILLFOCUS child1",
        "child1 WM_SETFOCUS main",
        "child1 WM_KILLFOCUS child2",
        "child2 WM_SETFOCUS child1",
        // Capture taken from child2, then released.
        "child2 WM_CAPTURECHANGED child1",
        "child1 WM_CAPTURECHANGED 0",
        // DestroyWindow: hidden (deactivated, focus gone), capture released,
        // WM_DESTROY top-down, WM_NCDESTROY bottom-up.
        "main WM_WINDOWPOSCHANGING",
        "main WM_NCACTIVATE 0",
        "main WM_ACTIVATE WA_INACTIVE 0",
        "child2 WM_KILLFOCUS 0",
        "main WM_WINDOWPOSCHANGED",
        "child2 WM_CAPTURECHANGED 0",
        "main WM_DESTROY",
        "child1 WM_DESTROY",
        "child2 WM_DESTROY",
        "child1 WM_NCDESTROY",
        "child2 WM_NCDESTROY",
        "main WM_NCDESTROY",
    };
    // The whole vector is compared, so an extra or reordered message fails the test just as a
    // missing one does.
    EXPECT_EQ(spy.Lines(), golden);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

// Creation can be refused at two points. FALSE from WM_NCCREATE leads straight to WM_NCDESTROY,
// while -1 from WM_CREATE comes late enough that WM_DESTROY is sent first.
TEST_F(Windows, RefusedCreationEndsWithNcDestroyAndNull) {
    struct Case {
        UINT refusedAt;
        LRESULT answer;
        Lines trace;
    };
    const Case cases[] = {
        {WM_NCCREATE, FALSE, {"w WM_NCCREATE", "w WM_NCDESTROY"}},
        {WM_CREATE,
         -1,
         {"w WM_NCCREATE", "w WM_NCCALCSIZE", "w WM_CREATE", "w WM_DESTROY", "w WM_NCDESTROY"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(MessageSpy::MessageName(c.refusedAt));
        // Top returns null for a refused window, so the handler's copy is the only way to ask
        // about the handle afterwards.
        HWND seen = nullptr;
        Handle([&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            seen = h;
            if (m == c.refusedAt)
                return c.answer;
            return std::nullopt;
        });
        MessageSpy spy;
        HWND w = Top("w", WS_POPUP);
        EXPECT_EQ(w, nullptr);
        EXPECT_FALSE(IsWindow(seen));
        EXPECT_EQ(spy.Lines(), c.trace);
    }
}

TEST_F(Windows, HandlesAreSmallNumbersAndStaleOnesAreRefused) {
    HWND a = Top("a");
    uintptr_t v = reinterpret_cast<uintptr_t>(a);
    // The bounds keep handles clear of null, of 1 and of 0xFFFF, which Win32 uses as the special
    // values HWND_BOTTOM and HWND_BROADCAST.
    EXPECT_GT(v, 1u);
    EXPECT_LT(v, 0xFFFFu);
    DestroyWindow(a);
    HWND b = Top("b");
    EXPECT_NE(a, b); // not reused before the rest of the space
    SetLastError(0);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_EQ(SendMessage(a, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(SetWindowText(a, "x"));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(uintptr_t(0x12345678))));
}

TEST_F(Windows, WordsTextsAndIds) {
    HWND main = Top("main");
    HWND c = Child(main, "c", 7, 0, 0, 10, 10);
    EXPECT_EQ(GetDlgItem(main, 7), c);
    EXPECT_EQ(GetDlgCtrlID(c), 7);
    EXPECT_EQ(GetDlgItem(main, 8), nullptr);

    // The call returns the former value, here 0 from untouched extra bytes. Eight bytes at offset
    // 8 fill bytes 8 to 15, the last that fit.
    EXPECT_EQ(SetWindowLongPtr(c, 8, 0x1122334455667788), 0);
    EXPECT_EQ(GetWindowLongPtr(c, 8), 0x1122334455667788);
    // 0 is also a legal stored value, so only the error code tells a refused index from an empty
    // slot.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtr(c, 9), 0); // a pointer at 9 would pass the 16 extra bytes
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    SetWindowLongPtr(c, GWLP_USERDATA, 42);
    EXPECT_EQ(GetWindowLongPtr(c, GWLP_USERDATA), 42);
    EXPECT_EQ(GetWindowLongPtr(c, GWLP_HWNDPARENT), intptr_t(reinterpret_cast<uintptr_t>(main)));
    EXPECT_TRUE(GetWindowLong(c, GWL_STYLE) & WS_CHILD);

    // UTF-8 texts are cut at a character boundary.
    SetWindowText(main, "Grüße");
    // The length counts bytes: G, r and e take one each, ü and ß two each, which makes 7.
    EXPECT_EQ(GetWindowTextLength(main), 7);
    // Room for three bytes and the terminator. The third byte would be the first half of ü, so the
    // copy stops after two.
    char small[4];
    EXPECT_EQ(GetWindowText(main, small, sizeof small), 2); // "Gr" and not half of "ü"
    EXPECT_STREQ(small, "Gr");
    EXPECT_EQ(GetWindowTextString(main), "Grüße");
}

TEST_F(Windows, ChildrenStackInCreationOrderAndParentsHearOfThem) {
    HWND main = Top("main");
    MessageSpy spy;
    // The window is older than the spy, so it is given its name by hand.
    spy.Name(main, "main");
    // Leaves the children's own messages out, so that only what the parent hears is compared.
    spy.Only({main});
    HWND a = Child(main, "a", 1, 0, 0, 10, 10);
    HWND b = Child(main, "b", 2, 5, 5, 10, 10);
    // For a child window the menu argument carries the control id, here 3. The extended style
    // keeps the parent from being notified, hence two lines below and not three.
    HWND quiet = CreateWindowEx(WS_EX_NOPARENTNOTIFY, kClass, "quiet", WS_CHILD, 0, 0, 5, 5, main,
                                reinterpret_cast<HMENU>(3), instance_, nullptr);
    EXPECT_EQ(spy.Take(), (Lines{"main WM_PARENTNOTIFY WM_CREATE a", "main WM_PARENTNOTIFY WM_CREATE b"}));
    // GW_CHILD gives the topmost child. A new child goes below its older siblings, so the first
    // one made stays on top.
    EXPECT_EQ(GetWindow(main, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), quiet);
    // The flags make the call ignore the zero position and size, so only the stacking order
    // changes.
    SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetWindow(main, GW_CHILD), b);
    EXPECT_EQ(GetParent(a), main);
    EXPECT_TRUE(IsChild(main, a));
    EXPECT_EQ(GetAncestor(a, GA_ROOT), main);
}

TEST_F(Windows, ClientAreaFollowsTheFrameTable) {
    struct Case {
        const char* name;
        DWORD style;
        DWORD exStyle;
        RECT client; // of a 300 x 200 window
    };
    // The sizes follow from the frame widths. A border takes 1 on each side, the overlapped frame
    // 4 and the dialog frame 3, and a caption 19 more in height: 200 - 6 - 19 = 175. The client
    // edge takes 2 on each side and a scroll bar 17, so 300 - 4 - 17 = 279.
    const Case cases[] = {
        {"popup", WS_POPUP, 0, {0, 0, 300, 200}},
        {"border", WS_POPUP | WS_BORDER, 0, {0, 0, 298, 198}},
        {"overlapped", WS_OVERLAPPEDWINDOW, 0, {0, 0, 292, 173}},
        {"dialog frame", WS_POPUP | WS_CAPTION, WS_EX_DLGMODALFRAME, {0, 0, 294, 175}},
        {"client edge, scroll bars", WS_POPUP | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE, {0, 0, 279, 179}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = CreateWindowEx(c.exStyle, kClass, c.name, c.style, 0, 0, 300, 200, nullptr, nullptr,
                                instance_, nullptr);
        RECT r;
        GetClientRect(w, &r);
        EXPECT_EQ(r.right, c.client.right);
        EXPECT_EQ(r.bottom, c.client.bottom);
        // AdjustWindowRectEx gives back the frame (scroll bars aside).
        RECT f{0, 0, r.right, r.bottom};
        // AdjustWindowRectEx makes no allowance for scroll bars, so their bits are removed here
        // and the round trip is checked only for styles without them.
        AdjustWindowRectEx(&f, c.style & ~(WS_VSCROLL | WS_HSCROLL), FALSE, c.exStyle);
        if (!(c.style & (WS_VSCROLL | WS_HSCROLL))) {
            EXPECT_EQ(f.right - f.left, 300);
            EXPECT_EQ(f.bottom - f.top, 200);
        }
        DestroyWindow(w);
    }
}

TEST_F(Windows, HitCodesFollowTheFrame) {
    // A 300 x 200 overlapped window with both scroll bars at (100, 100):
    // frame 4, caption 19, scroll bars 17.
    HWND w = Top("w", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, 100, 100, 300, 200);
    struct Case {
        int x, y; // window coordinates
        LRESULT hit;
    };
    // The vertical bar covers x from 279 up to 296 and the horizontal one y from 179 up to 196, so
    // 285,185 lies in the corner where they meet. The caption covers y from 4 up to 23.
    const Case cases[] = {
        {150, 100, HTCLIENT},  {150, 10, HTCAPTION},  {5, 10, HTSYSMENU},        {290, 10, HTCLOSE},
        {150, 1, HTTOP},       {1, 1, HTTOPLEFT},     {298, 198, HTBOTTOMRIGHT}, {1, 100, HTLEFT},
        {285, 100, HTVSCROLL}, {150, 185, HTHSCROLL}, {285, 185, HTGROWBOX},     {-5, 10, HTNOWHERE},
    };
    // WM_NCHITTEST takes screen coordinates, so the window's origin of 100,100 is added to each
    // point.
    for (const auto& c : cases)
        EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(100 + c.x, 100 + c.y)), c.hit)
            << c.x << "," << c.y;
}

TEST_F(Windows, PlacementsFromOutsideStayInTheSixteenBitRange) {
    // Position and size are clamped separately: left to 0x7FFF, top to -0x8000, width to 0x7FFF,
    // and the negative height to 0. The right edge, being their sum, may therefore lie beyond 16
    // bits.
    HWND w = Top("w", WS_POPUP, 0x7FFFFFF0, -0x7FFFFFF0, 0x7FFFFFFF, -5);
    ASSERT_NE(w, nullptr);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 0x7FFF);
    EXPECT_EQ(r.top, -0x8000);
    EXPECT_EQ(r.right - r.left, 0x7FFF);
    EXPECT_EQ(r.bottom - r.top, 0);
    // Values out of range are clamped and not refused, so the call still succeeds. With top at 0,
    // the clamped height of 0x7FFF is also the bottom edge.
    EXPECT_TRUE(MoveWindow(w, -0x7FFFFFFF, 0, 10, 0x7FFFFFFF, FALSE));
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, -0x8000);
    EXPECT_EQ(r.bottom, 0x7FFF);
}



// A window procedure is a plain function pointer and cannot capture anything, so what the hook and
// HookedProc learn is kept in globals.
std::vector<plat::UINT> g_hookedMessages;
// Null also means that no window has been subclassed in this round yet.
plat::WNDPROC g_hookedOld = nullptr;
std::string g_hookedClass;

// Records the message before forwarding it, so the front of the list is the first one to arrive
// even if the old procedure causes nested ones. Forwarding lets the creation go on as usual.
plat::LRESULT HookedProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    g_hookedMessages.push_back(message);
    return plat::CallWindowProc(g_hookedOld, hwnd, message, wParam, lParam);
}

// Subclasses the first window it is shown, before that window's first message.
void SubclassFirstWindow(plat::HWND hwnd, const plat::CREATESTRUCT& cs) {
    // Without this check a second window would overwrite the saved procedure that the first one
    // still forwards to.
    if (g_hookedOld)
        return;
    g_hookedClass = cs.lpszClass;
    g_hookedOld = reinterpret_cast<plat::WNDPROC>(
        plat::SetWindowLongPtr(hwnd, plat::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&HookedProc)));
}

TEST_F(Windows, TheCreationHookSeesAWindowBeforeItsFirstMessage) {
    struct Case {
        bool child;
        plat::UINT first;
    };
    // Made before the hook is set, so it is not subclassed and its own messages stay out of the
    // record.
    plat::HWND parent = Top("parent");
    for (const Case c : {Case{false, plat::WM_GETMINMAXINFO}, Case{true, plat::WM_NCCREATE}}) {
        g_hookedMessages.clear();
        // Must be null again, or SubclassFirstWindow would skip this round's window.
        g_hookedOld = nullptr;
        plat::CreationHook old = plat::SetCreationHook(&SubclassFirstWindow);
        plat::HWND made = c.child ? Child(parent, "child", 5, 0, 0, 10, 10) : Top("hooked");
        // Put back before the assertions, since a failing ASSERT leaves the test at once and the
        // hook would stay set for later windows.
        plat::SetCreationHook(old);
        ASSERT_NE(made, nullptr);
        ASSERT_FALSE(g_hookedMessages.empty());
        EXPECT_EQ(g_hookedMessages.front(), c.first);
        EXPECT_NE(std::find(g_hookedMessages.begin(), g_hookedMessages.end(), plat::WM_CREATE),
                  g_hookedMessages.end());
        EXPECT_EQ(g_hookedClass, kClass);
        // The window still runs HookedProc while it is destroyed, so g_hookedOld is left alone
        // until the next round begins.
        plat::DestroyWindow(made);
    }
    // Setting a hook returns the former one, so null here shows that none was left behind.
    EXPECT_EQ(plat::SetCreationHook(nullptr), nullptr) << "the hook was put back";
}

} // namespace
