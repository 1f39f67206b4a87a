/*
 * Exercises the built-in controls from outside: through messages, injected mouse and keyboard
 * input, and the notifications they send to their parent. The fixture creates a parent window
 * whose procedure records what arrives in a log and answers from settings in the same log; the
 * header and tooltip tests bring their own parent and log. Injected input takes effect when Pump
 * dispatches it, whereas SendMessage acts at once. Tests that depend on timers switch to a manual
 * clock and must switch back to the real one before they end.
 */
#include <platform/ui/Controls.h>
#include <platform/ui/Dialog.h>
#include <platform/ui/Input.h>

#include <platform/base/GlobalMemory.h>
#include <platform/base/Kernel.h>
#include <platform/base/Resource.h>
#include <platform/gdi/Gdi.h>
#include <platform/ui/Clipboard.h>
#include <platform/ui/ScrollBar.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace plat {
namespace {

// Both the record and the remote control of ControlParentProc: a test sets refuseDeltas or
// vkeyAnswer before the input and reads the lists afterwards.
struct ParentLog {
    std::vector<std::pair<int, WORD>> commands;
    std::vector<int> deltas;
    // Counts down, one up-down step refused for each; at 0 steps are allowed.
    int refuseDeltas = 0;
    std::vector<int> scrollPositions;
    std::vector<UINT> drawStates;
    std::vector<WPARAM> vkeys;
    // The answer to WM_VKEYTOITEM: -1 asks the list for its usual reaction to the key, -2 says the
    // parent has dealt with it.
    LRESULT vkeyAnswer = -1;
    std::vector<std::pair<int, int>> compares; // the first item's index (-1: the new one), the second's
};
// Null outside a running test; the procedure then passes everything to DefWindowProc.
ParentLog* g_log = nullptr;

// Records the messages of interest, then answers those whose result matters to the control.
// WM_COMMAND is logged and still goes on to DefWindowProc.
LRESULT ControlParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_log && message == WM_COMMAND)
        g_log->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    if (g_log && message == WM_DRAWITEM) {
        g_log->drawStates.push_back(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->itemState);
        return TRUE;
    }
    if (g_log && message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == UDN_DELTAPOS) {
        g_log->deltas.push_back(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
        // The step is logged before this test, so refused steps appear in deltas too. A nonzero
        // answer to UDN_DELTAPOS cancels the change.
        if (g_log->refuseDeltas > 0) {
            --g_log->refuseDeltas;
            return 1;
        }
        return 0;
    }
    // The position is a signed 16-bit value in the high word; the cast keeps a negative one
    // negative.
    if (g_log && message == WM_VSCROLL && LOWORD(wParam) == SB_THUMBPOSITION)
        g_log->scrollPositions.push_back(int16_t(HIWORD(wParam)));
    if (g_log && message == WM_COMPAREITEM) {
        // The items are numbers kept as their data; ordered by value.
        const auto* c = reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam);
        g_log->compares.emplace_back(int(c->itemID1), int(c->itemID2));
        EXPECT_EQ(c->CtlType, UINT(ODT_LISTBOX));
        // Compared and not subtracted, because the data are unsigned: 10 - 20 would wrap around to
        // a huge value instead of going below zero.
        return c->itemData1 < c->itemData2 ? -1 : c->itemData1 > c->itemData2 ? 1 : 0;
    }
    if (g_log && message == WM_VKEYTOITEM) {
        g_log->vkeys.push_back(wParam);
        return g_log->vkeyAnswer;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetInputState();
        WNDCLASS wc{};
        wc.lpfnWndProc = ControlParentProc;
        wc.hInstance = module_;
        wc.lpszClassName = "ControlTestParent";
        RegisterClass(&wc);
        parent_ = CreateWindowEx(0, "ControlTestParent", "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 400, 300, nullptr, nullptr, module_, nullptr);
        // Set once the parent exists, so the messages of its creation are not logged.
        g_log = &log_;
    }
    void TearDown() override {
        // Takes the child controls down with it. The log is still attached here, so their last
        // notifications have somewhere to go.
        DestroyWindow(parent_);
        g_log = nullptr;
    }
    // Creates a visible child at (10, 10) of the parent. For a child window the menu argument
    // carries the control id, which comes back in the low word of WM_COMMAND.
    HWND Make(const char* cls, const char* text, DWORD style, int id, int w = 120, int h = 24) {
        return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent_,
                              reinterpret_cast<HMENU>(uintptr_t(id)), module_, nullptr);
    }
    // Handles whatever is queued and returns without waiting. TranslateMessage is needed for
    // typing: it turns key presses into the WM_CHAR messages that edits insert.
    void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    int Count(int id, WORD code) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& c : log_.commands)
            n += c.first == id && c.second == code;
        return n;
    }
    // Mouse injection takes screen coordinates, while the tests think in those of the control.
    POINT ScreenOf(HWND hwnd, int x, int y) {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        return p;
    }

    // The same value registers the class, creates the windows and registers the animation
    // resources, so that lookups by module agree.
    HINSTANCE module_ = reinterpret_cast<HINSTANCE>(0x7400);
    HWND parent_ = nullptr;
    ParentLog log_;
};

TEST_F(ControlTest, ButtonsClickOnReleaseInsideOrSpace) {
    HWND b = Make("BUTTON", "Go", BS_PUSHBUTTON, 1);
    InjectMouseButton(VK_LBUTTON, true, ScreenOf(b, 5, 5));
    // The button is 120 wide, so x = 300 is well outside it and the release must not click.
    InjectMouseMove(ScreenOf(b, 300, 5)); // dragged off before release
    InjectMouseButton(VK_LBUTTON, false, ScreenOf(b, 300, 5));
    Pump();
    EXPECT_EQ(Count(1, BN_CLICKED), 0);
    InjectClientClick(b, 5, 5);
    Pump();
    EXPECT_EQ(Count(1, BN_CLICKED), 1);
    SetFocus(b);
    InjectKey(VK_SPACE, true);
    Pump();
    EXPECT_EQ(Count(1, BN_CLICKED), 1); // not on the press
    // Between press and release the button shows as pushed, although no click has been reported.
    EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    InjectKey(VK_SPACE, false);
    Pump();
    EXPECT_EQ(Count(1, BN_CLICKED), 2);
}

TEST_F(ControlTest, AutomaticChecksAndRadioGroups) {
    HWND check = Make("BUTTON", "Check", BS_AUTOCHECKBOX, 2);
    HWND tri = Make("BUTTON", "Three", BS_AUTO3STATE, 3);
    // WS_GROUP starts a group that runs until the next control with that style: "One" and "Two"
    // belong together, "Other group" begins a new one.
    HWND r1 = Make("BUTTON", "One", BS_AUTORADIOBUTTON | WS_GROUP, 4);
    HWND r2 = Make("BUTTON", "Two", BS_AUTORADIOBUTTON, 5);
    HWND r3 = Make("BUTTON", "Other group", BS_AUTORADIOBUTTON | WS_GROUP, 6);
    SendMessage(check, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
    SendMessage(check, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
    // The three-state box goes from unchecked to checked (1), to indeterminate (2) and back to
    // unchecked (0).
    for (LRESULT expected : {1, 2, 0}) {
        SendMessage(tri, BM_CLICK, 0, 0);
        EXPECT_EQ(SendMessage(tri, BM_GETCHECK, 0, 0), expected);
    }
    // Checked first, so that the two later clicks would clear it if the groups were not kept
    // apart.
    SendMessage(r3, BM_CLICK, 0, 0);
    SendMessage(r1, BM_CLICK, 0, 0);
    SendMessage(r2, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessage(r1, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(SendMessage(r2, BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(SendMessage(r3, BM_GETCHECK, 0, 0), 1); // another group keeps its check
    EXPECT_EQ(Count(2, BN_CLICKED), 2);
}

TEST_F(ControlTest, OwnerDrawnButtonsCarryTheirStates) {
    HWND b = Make("BUTTON", "", BS_OWNERDRAW, 7);
    SetFocus(b);
    SendMessage(b, BM_SETSTATE, TRUE, 0);
    // UpdateWindow paints at once without the message queue, so the draw state is logged before
    // the next line and no Pump is needed.
    UpdateWindow(b);
    ASSERT_FALSE(log_.drawStates.empty());
    EXPECT_EQ(log_.drawStates.back() & (ODS_SELECTED | ODS_FOCUS), ODS_SELECTED | ODS_FOCUS);
    EnableWindow(b, FALSE);
    UpdateWindow(b);
    EXPECT_TRUE(log_.drawStates.back() & ODS_DISABLED);
}

TEST_F(ControlTest, EditPositionsCountBytesOnCharacterBoundaries) {
    HWND e = Make("EDIT", "aéb", ES_AUTOHSCROLL, 8);
    // One byte for a, two for é, one for b.
    EXPECT_EQ(GetWindowTextLength(e), 4);
    SendMessage(e, EM_SETSEL, 2, 2); // inside the two bytes of é
    // Start values that the answer cannot have by chance; if EM_GETSEL wrote nothing, the checks
    // would fail.
    DWORD from = 9, to = 9;
    SendMessage(e, EM_GETSEL, WPARAM(&from), LPARAM(&to));
    EXPECT_EQ(from, 1u);
    EXPECT_EQ(to, 1u);
    // The text has 4 bytes, so this limit leaves room for one more.
    SendMessage(e, EM_LIMITTEXT, 5, 0);
    SendMessage(e, EM_SETSEL, 4, 4);
    SendMessage(e, EM_REPLACESEL, TRUE, LPARAM("ü!")); // 3 bytes into a room of 1
    // A replacement that does not fit is dropped whole: not even a part of it is inserted, and the
    // parent gets EN_MAXTEXT.
    EXPECT_EQ(GetWindowTextString(e), "aéb");
    EXPECT_EQ(Count(8, EN_MAXTEXT), 1);
    SendMessage(e, EM_REPLACESEL, TRUE, LPARAM("!"));
    EXPECT_EQ(GetWindowTextString(e), "aéb!");
    char small[3];
    EXPECT_EQ(GetWindowText(e, small, sizeof small), 1); // "aé" would need 3 + 1 bytes; the cut keeps "a"
    EXPECT_STREQ(small, "a");
    // Takes back the last change that succeeded, the "!"; the refused one left nothing to undo.
    SendMessage(e, EM_UNDO, 0, 0);
    EXPECT_EQ(GetWindowTextString(e), "aéb");
}

TEST_F(ControlTest, EditTypingAndKeys) {
    HWND e = Make("EDIT", "", ES_AUTOHSCROLL, 9);
    SetFocus(e);
    InjectText("hello");
    // Left puts the caret before the "o", Backspace removes the second "l" (helo), Home and Delete
    // remove the "h" (elo).
    InjectKeyPress(VK_LEFT);
    InjectKeyPress(VK_BACK);
    InjectKeyPress(VK_HOME);
    InjectKeyPress(VK_DELETE);
    Pump();
    EXPECT_EQ(GetWindowTextString(e), "elo");
    HWND digits = Make("EDIT", "", ES_NUMBER, 10);
    SetFocus(digits);
    // ES_NUMBER drops the letter and keeps the digits around it.
    InjectText("4a2");
    Pump();
    EXPECT_EQ(GetWindowTextString(digits), "42");
    HWND multi = Make("EDIT", "one\r\ntwo\r\nthree", ES_MULTILINE, 11, 120, 60);
    EXPECT_EQ(SendMessage(multi, EM_GETLINECOUNT, 0, 0), 3);
    // Line breaks count as two bytes: "one" and "two" take 5 each, so the third line starts at 10.
    EXPECT_EQ(SendMessage(multi, EM_LINEINDEX, 2, 0), 10);
    // EM_LINELENGTH takes a character position, not a line number. Position 5 is the start of
    // "two".
    EXPECT_EQ(SendMessage(multi, EM_LINELENGTH, 5, 0), 3);
    char line[16] = {};
    // EM_GETLINE reads the buffer's size from its first 16-bit word. 16 fits the low byte, and the
    // zeroed second byte completes it.
    line[0] = char(sizeof line);
    EXPECT_EQ(SendMessage(multi, EM_GETLINE, 2, LPARAM(line)), 5);
    // EM_GETLINE adds no terminator, so the length is given explicitly.
    EXPECT_EQ(std::string(line, 5), "three");
}

// A selection drag ends with the focus: the edit gives the mouse back even
// though its button is still down (the sheet's Escape moves the focus so).
TEST_F(ControlTest, EditLetsTheMouseGoWhenItLosesTheFocusMidDrag) {
    HWND e = Make("EDIT", "some text", ES_AUTOHSCROLL, 12);
    HWND other = Make("EDIT", "", ES_AUTOHSCROLL, 13);
    // Inside both edits, which Make puts at the same place; the press is expected to reach the
    // first one.
    POINT p{20, 20};
    ClientToScreen(parent_, &p);
    InjectMouseMove(p);
    InjectMouseButton(VK_LBUTTON, true, p);
    Pump();
    ASSERT_EQ(GetCapture(), e);
    SetFocus(other);
    EXPECT_EQ(GetCapture(), nullptr);
    // The late release belongs to a drag that is already over and must not bring the capture back.
    InjectMouseButton(VK_LBUTTON, false, p);
    Pump();
    EXPECT_EQ(GetCapture(), nullptr);
}

// The clipboard's CF_TEXT, "" when it has none.
std::string ClipboardText() {
    std::string text;
    // A text of its own for a clipboard that cannot be opened, so a failed check tells it from an
    // empty one.
    if (!OpenClipboard(nullptr))
        return "(busy)";
    // The block stays the clipboard's property: it is locked, copied and unlocked, but not freed.
    if (HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
        text = static_cast<const char*>(GlobalLock(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

// Puts exactly these bytes on the clipboard and adds no terminator, so a caller who wants a final
// zero has to count it in.
void SetClipboardBytes(const std::string& bytes) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // The clipboard takes memory blocks that were allocated as moveable.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    // From here on the system owns the block, so it must not be freed or written to.
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

TEST_F(ControlTest, EditCutCopyPasteAndUndoGoThroughTheClipboard) {
    struct Case {
        const char* name;
        DWORD style;
        std::function<void(HWND)> act; // with "grid ö" in the field and "ö" selected
        std::string text;              // the field afterwards
        std::string clipboard;         // the clipboard afterwards (it starts with "before")
    } const cases[] = {
        {"copy", 0, [](HWND e) { SendMessage(e, WM_COPY, 0, 0); }, "grid ö", "ö"},
        {"cut", 0, [](HWND e) { SendMessage(e, WM_CUT, 0, 0); }, "grid ", "ö"},
        {"paste", 0, [](HWND e) { SendMessage(e, WM_PASTE, 0, 0); }, "grid before", "before"},
        {"cut, then undo", 0,
         [](HWND e) {
             // Undo restores the field but not the clipboard, which still holds the cut "ö".
             SendMessage(e, WM_CUT, 0, 0);
             SendMessage(e, WM_UNDO, 0, 0);
         },
         "grid ö", "ö"},
        {"Ctrl+C", 0, [](HWND) { InjectKeyPress('C', INJECT_CONTROL); }, "grid ö", "ö"},
        {"Ctrl+X", 0, [](HWND) { InjectKeyPress('X', INJECT_CONTROL); }, "grid ", "ö"},
        {"Ctrl+V", 0, [](HWND) { InjectKeyPress('V', INJECT_CONTROL); }, "grid before", "before"},
        {"Ctrl+Insert", 0, [](HWND) { InjectKeyPress(VK_INSERT, INJECT_CONTROL); }, "grid ö", "ö"},
        {"Shift+Insert", 0, [](HWND) { InjectKeyPress(VK_INSERT, INJECT_SHIFT); }, "grid before", "before"},
        {"Shift+Delete", 0, [](HWND) { InjectKeyPress(VK_DELETE, INJECT_SHIFT); }, "grid ", "ö"},
        {"read-only copies", ES_READONLY, [](HWND e) { SendMessage(e, WM_COPY, 0, 0); }, "grid ö", "ö"},
        {"read-only keeps its text", ES_READONLY,
         [](HWND e) {
             SendMessage(e, WM_CUT, 0, 0);
             SendMessage(e, WM_PASTE, 0, 0);
         },
         "grid ö", "before"},
        {"a password is never copied", ES_PASSWORD,
         [](HWND e) {
             SendMessage(e, WM_COPY, 0, 0);
             SendMessage(e, WM_CUT, 0, 0);
         },
         "grid ö", "before"},
    };
    for (const Case& c : cases) {
        // Seven bytes: the six letters and the literal's terminating zero.
        SetClipboardBytes(std::string("before", 7));
        HWND e = Make("EDIT", "grid ö", ES_AUTOHSCROLL | c.style, 12);
        // The keyboard cases ignore their window argument and reach the edit through the focus.
        SetFocus(e);
        // "grid " takes 5 bytes, and -1 stands for the end of the text, so the two bytes of "ö"
        // are selected.
        SendMessage(e, EM_SETSEL, 5, -1);
        c.act(e);
        Pump();
        EXPECT_EQ(GetWindowTextString(e), c.text) << c.name;
        EXPECT_EQ(ClipboardText(), c.clipboard) << c.name;
        // Each case gets a fresh edit, so neither text nor undo state carries over to the next.
        DestroyWindow(e);
    }
}

TEST_F(ControlTest, EditPastesNoFurtherThanTheClipboardBlock) {
    HWND single = Make("EDIT", "", ES_AUTOHSCROLL, 13);
    // A std::string made from a literal leaves out the zero, so the block holds just the 17
    // visible characters. The paste has to stop at the block's size.
    SetClipboardBytes("no NUL at the end"); // the block ends without one
    SendMessage(single, WM_PASTE, 0, 0);
    EXPECT_EQ(GetWindowTextString(single), "no NUL at the end");
    // 5 + 2 + 6 characters and the final zero make 14.
    SetClipboardBytes(std::string("first\r\nsecond", 14)); // a single-line field takes the first line
    SendMessage(single, WM_SETTEXT, 0, LPARAM(""));
    SendMessage(single, WM_PASTE, 0, 0);
    EXPECT_EQ(GetWindowTextString(single), "first");
    HWND multi = Make("EDIT", "", ES_MULTILINE, 14, 120, 60);
    SendMessage(multi, WM_PASTE, 0, 0);
    EXPECT_EQ(GetWindowTextString(multi), "first\r\nsecond");
    // Emptied and left so: the clipboard opens, but it has no CF_TEXT to offer.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    SendMessage(multi, WM_PASTE, 0, 0); // nothing to paste
    EXPECT_EQ(GetWindowTextString(multi), "first\r\nsecond");
}

TEST_F(ControlTest, SortedListsIgnoreCase) {
    HWND list = Make("LISTBOX", "", LBS_SORT | LBS_NOTIFY, 12, 120, 100);
    for (const char* s : {"beta", "Alpha", "gamma", "ALPHA2", "Beta0"})
        SendMessage(list, LB_ADDSTRING, 0, LPARAM(s));
    std::vector<std::string> order;
    for (int i = 0; i < 5; ++i) {
        char text[16] = {};
        SendMessage(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
        order.push_back(text);
    }
    // Letters are compared without case and a shorter text precedes its extensions: "beta" before
    // "Beta0". The items keep their own spelling.
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "Beta0", "gamma"}));
    // A start of -1 searches from the top. The exact search ignores case as well, but passes over
    // "Beta0"; LB_FINDSTRING below is content with a prefix.
    EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("BETA")), 2);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, WPARAM(-1), LPARAM("gam")), 4);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, WPARAM(-1), LPARAM("zz")), LB_ERR);
    // With five items the last index is 4; an index past it is refused with LB_ERR.
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 7, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 9, 0), LB_ERR);
    SetFocus(list);
    // Nothing is selected yet, but Down lands on item 1 and not 0: the key moves on from the first
    // item.
    InjectKeyPress(VK_DOWN);
    Pump();
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Count(12, LBN_SELCHANGE), 1);
}

TEST_F(ControlTest, ListKeysGoThroughTheParentWhenItAsks) {
    HWND list = Make("LISTBOX", "", LBS_WANTKEYBOARDINPUT | LBS_NOTIFY, 13, 120, 100);
    for (const char* s : {"a", "b", "c"})
        SendMessage(list, LB_ADDSTRING, 0, LPARAM(s));
    SendMessage(list, LB_SETCURSEL, 0, 0);
    SetFocus(list);
    log_.vkeyAnswer = -2; // handled by the parent: the list does nothing
    InjectKeyPress(VK_DOWN);
    Pump();
    ASSERT_EQ(log_.vkeys.size(), 1u);
    // The low word carries the key, the high word the index of the list's current item.
    EXPECT_EQ(LOWORD(log_.vkeys[0]), VK_DOWN);
    EXPECT_EQ(HIWORD(log_.vkeys[0]), 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
    // The same key once more, now left to the list, which moves from item 0 to 1.
    log_.vkeyAnswer = -1;
    InjectKeyPress(VK_DOWN);
    Pump();
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
}

TEST_F(ControlTest, OwnerDrawnListItemsCarryTheirStates) {
    HWND list = Make("LISTBOX", "", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 14, 120, 100);
    SendMessage(list, LB_ADDSTRING, 0, LPARAM("one"));
    SendMessage(list, LB_ADDSTRING, 0, LPARAM("two"));
    SendMessage(list, LB_SETCURSEL, 1, 0);
    SetFocus(list);
    // Drops the states logged during the setup, so that the repaint below yields exactly one entry
    // per item.
    log_.drawStates.clear();
    UpdateWindow(list);
    ASSERT_EQ(log_.drawStates.size(), 2u);
    // Both flags are masked out and compared as a pair: the first item has neither, the selected
    // one in the focused list has both.
    EXPECT_EQ(log_.drawStates[0] & (ODS_SELECTED | ODS_FOCUS), 0u);
    EXPECT_EQ(log_.drawStates[1] & (ODS_SELECTED | ODS_FOCUS), ODS_SELECTED | ODS_FOCUS);
}

TEST_F(ControlTest, OwnerDrawnSortedListsWithoutStringsAskTheParentForTheOrder) {
    // Without LBS_HASSTRINGS the list stores the LPARAM itself as the item's data, so the numbers
    // below are never read as text pointers.
    HWND list = Make("LISTBOX", "", LBS_OWNERDRAWFIXED | LBS_SORT, 15, 120, 100);
    for (uintptr_t value : {30, 10, 20, 10, 40})
        SendMessage(list, LB_ADDSTRING, 0, LPARAM(value));
    std::vector<uintptr_t> order;
    for (LRESULT i = 0; i < SendMessage(list, LB_GETCOUNT, 0, 0); ++i)
        order.push_back(uintptr_t(SendMessage(list, LB_GETITEMDATA, WPARAM(i), 0)));
    // Equal values are both kept: 10 appears twice.
    EXPECT_EQ(order, (std::vector<uintptr_t>{10, 10, 20, 30, 40}));
    ASSERT_FALSE(log_.compares.empty());
    for (const auto& c : log_.compares)
        EXPECT_EQ(c.first, -1) << "the new item is item 1";
    // A search is answered by the parent's comparison too, from after the start.
    EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(20)), 2);
    // The search begins after item 0, so it finds the second 10, at index 1.
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, 0, LPARAM(10)), 1);
    // 25 would sort between 20 and 30, but a search needs a comparison that comes out equal.
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, 0, LPARAM(25)), LB_ERR);
    // Unsorted, a list without strings finds an item by its data alone.
    HWND plain = Make("LISTBOX", "", LBS_OWNERDRAWFIXED, 16, 120, 100);
    for (uintptr_t value : {7, 5})
        SendMessage(plain, LB_ADDSTRING, 0, LPARAM(value));
    // Cleared so that the last check sees comparisons made for the plain list alone.
    log_.compares.clear();
    EXPECT_EQ(SendMessage(plain, LB_GETITEMDATA, 0, 0), 7);
    EXPECT_EQ(SendMessage(plain, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(5)), 1);
    EXPECT_TRUE(log_.compares.empty());
}

TEST_F(ControlTest, ComboBoxesSelectAndShowTheirItem) {
    HWND combo = Make("COMBOBOX", "", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, 15, 120, 120);
    for (const char* s : {"Linear", "cubic", "Nearest"})
        SendMessage(combo, CB_ADDSTRING, 0, LPARAM(s));
    RECT r;
    GetWindowRect(combo, &r);
    // The height of 120 given at creation includes the drop-down part; the closed window covers
    // less.
    EXPECT_LT(r.bottom - r.top, 40); // only the field
    // Sorted without case the items are cubic, Linear, Nearest, so 2 is "Nearest" and Up leads to
    // "Linear".
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(GetWindowTextString(combo), "Nearest");
    SetFocus(combo);
    InjectKeyPress(VK_UP);
    Pump();
    EXPECT_EQ(GetWindowTextString(combo), "Linear");
    // One notification, from the key press; selecting through CB_SETCURSEL does not report a
    // change.
    EXPECT_EQ(Count(15, CBN_SELCHANGE), 1);
    HWND editable = Make("COMBOBOX", "", CBS_DROPDOWN, 16, 120, 120);
    SendMessage(editable, CB_ADDSTRING, 0, LPARAM("typed"));
    SendMessage(editable, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(GetWindowTextString(editable), "typed");
    ASSERT_NE(GetDlgItem(editable, kComboEditId), nullptr);
    SetFocus(editable);
    // Getting the focus selects the text in the field, so the typed letter replaces "typed"
    // instead of joining it.
    InjectText("x");
    Pump();
    EXPECT_EQ(GetWindowTextString(editable), "x");
    EXPECT_EQ(Count(16, CBN_EDITCHANGE), 1);
}

TEST_F(ControlTest, UpDownStepsAskTheParentAndFollowTheBuddy) {
    HWND buddy = Make("EDIT", "", WS_BORDER, 20, 60, 22);
    // UDS_AUTOBUDDY picks the window that precedes the control, so the edit has to be created
    // right before it. UDS_SETBUDDYINT makes the control write its position there.
    HWND spin = Make("msctls_updown32", "", UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ALIGNRIGHT, 21, 16, 22);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(spin, UDM_GETBUDDY, 0, 0)), buddy);
    SendMessage(spin, UDM_SETRANGE32, 0, 10);
    SendMessage(spin, UDM_SETPOS32, 0, 5);
    EXPECT_EQ(GetWindowTextString(buddy), "5");
    RECT r;
    GetClientRect(spin, &r);
    // The control is 22 high; its upper half steps up and its lower half down.
    InjectClientClick(spin, 4, 2); // the up arrow
    Pump();
    EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), 6);
    EXPECT_EQ(GetWindowTextString(buddy), "6");
    log_.refuseDeltas = 1;
    InjectClientClick(spin, 4, r.bottom - 2); // down, refused
    Pump();
    EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), 6);
    // The first click reads 9 and goes to 10; the second asks for another step, but the range ends
    // there.
    SetWindowText(buddy, "9"); // typed into the buddy: the next step starts there
    InjectClientClick(spin, 4, 2);
    InjectClientClick(spin, 4, 2);
    Pump();
    EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), 10); // held at the top without UDS_WRAP
    // The parent is asked about each step, also the refused -1 and the last 1 that could not move
    // the position.
    EXPECT_EQ(log_.deltas, (std::vector<int>{1, -1, 1, 1}));
}

TEST_F(ControlTest, UpDownReversedRangesAndHeldArrowsSpeedUp) {
    // With the clock under the test's control, the repeats depend on the advances below and not on
    // the speed of the machine.
    UseManualTickCount(1000);
    HWND spin = Make("msctls_updown32", "", 0, 22, 16, 22);
    SendMessage(spin, UDM_SETRANGE32, 100, 0); // reversed: up goes down
    SendMessage(spin, UDM_SETPOS32, 0, 50);
    RECT r;
    GetClientRect(spin, &r);
    InjectMouseButton(VK_LBUTTON, true, ScreenOf(spin, 4, 2));
    Pump();
    EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), 49);
    // Held: repeats come on the clock, by 1 at first, by 5 after two seconds.
    for (int t = 0; t < 25; ++t) {
        // 25 advances of 100 ms make 2.5 seconds, enough to pass the two-second mark. Pumping
        // after each lets the repeat timer fire.
        AdvanceTickCount(100);
        Pump();
    }
    InjectMouseButton(VK_LBUTTON, false, ScreenOf(spin, 4, 2));
    Pump();
    // Restored before the first ASSERT that follows, since a failed one leaves the test at once.
    UseRealTickCount();
    ASSERT_GE(log_.deltas.size(), 4u);
    EXPECT_EQ(log_.deltas.front(), -1);
    EXPECT_EQ(log_.deltas.back(), -5);
    // The number of repeats is left open; the position just has to equal the start value plus the
    // steps reported to the parent.
    EXPECT_EQ(
        SendMessage(spin, UDM_GETPOS32, 0, 0), 50 + [&] {
            int sum = 0;
            for (int d : log_.deltas)
                sum += d;
            return sum;
        }());
}

TEST_F(ControlTest, ProgressBarsClampAndStep) {
    HWND bar = Make("msctls_progress32", "", 0, 23, 100, 16);
    SendMessage(bar, PBM_SETRANGE32, 0, 50);
    // PBM_SETPOS returns the previous position, here 0, while the new one is cut to the range: 80
    // becomes 50.
    EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 80, 0), 0);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 50);
    SendMessage(bar, PBM_SETPOS, 45, 0);
    SendMessage(bar, PBM_SETSTEP, 10, 0);
    // 45 + 10 = 55 is 5 beyond the end of 50, and these 5 are counted from the start again.
    SendMessage(bar, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 5); // past the end starts again
}

// A clip of three 8 x 8 frames, red, green and blue, and one whose header
// claims more frames than its bytes hold.
struct TestClip {
    AnimationClipHeader header{{'H', 'V', 'A', 'N'}, 8, 8, 3, 50};
    // The clip is registered as the raw bytes of this struct, so the order of its members is the
    // layout the control reads.
    uint32_t pixels[3][64];
};
const TestClip& ThreeFrames() {
    // Built once and kept for the whole run, because the resource entries hold its address.
    static const TestClip clip = [] {
        TestClip c;
        // Red is the high byte here, but the low byte in a COLORREF; that is why the test compares
        // with RGB() values and not with these.
        const uint32_t colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
        for (int f = 0; f < 3; ++f)
            for (uint32_t& p : c.pixels[f])
                p = colours[f];
        return c;
    }();
    return clip;
}

TEST_F(ControlTest, AnimationsPlayTheirClipsFrames) {
    const TestClip& clip = ThreeFrames();
    // "SHORT" leaves off the last 4 bytes, one pixel, while its header still promises three full
    // frames.
    static const ResourceEntry entries[] = {
        {ResourceType::Animation, 0, "THREE", &clip, sizeof clip},
        {ResourceType::Animation, 0, "SHORT", &clip, sizeof clip - 4},
    };
    // Ties the entries to the module for the rest of this scope; the control is destroyed at the
    // end of the test while they are still registered.
    ResourceRegistration registration(module_, entries);
    UseManualTickCount(1000);
    HWND anim = Make(ANIMATE_CLASS, "", 0, 24, 40, 20);
    // The middle of the 40 x 20 control. An 8 x 8 frame centred there covers x 16 to 23 and y 6 to
    // 13.
    const auto frameShown = [&] { return GetWindowPixel(anim, 20, 10); };
    const auto advance = [&] {
        // 50 ms is the last number in the clip's header, and one such advance is expected to show
        // the next frame.
        AdvanceTickCount(50);
        Pump();
        UpdateWindow(anim);
    };
    EXPECT_FALSE(SendMessage(anim, ACM_OPEN, 0, LPARAM("SHORT")));
    EXPECT_FALSE(SendMessage(anim, ACM_OPEN, 0, LPARAM("NONE")));
    EXPECT_FALSE(SendMessage(anim, ACM_PLAY, 1, MAKELPARAM(0, 0xFFFF))); // nothing open
    ASSERT_TRUE(SendMessage(anim, ACM_OPEN, WPARAM(module_), LPARAM("THREE")));
    // wParam is the number of rounds; lParam holds the first frame in its low word and the last in
    // its high word, where 0xFFFF means the clip's last frame.
    ASSERT_TRUE(SendMessage(anim, ACM_PLAY, 2, MAKELPARAM(1, 0xFFFF)));
    UpdateWindow(anim);
    // Twice from frame 1 to the last, then it stays on the last.
    std::vector<COLORREF> shown{frameShown()};
    for (int i = 0; i < 5; ++i) {
        advance();
        shown.push_back(frameShown());
    }
    const COLORREF green = RGB(0, 255, 0), blue = RGB(0, 0, 255);
    EXPECT_EQ(shown, (std::vector<COLORREF>{green, blue, green, blue, blue, blue}));
    // Without end until stopped.
    ASSERT_TRUE(SendMessage(anim, ACM_PLAY, WPARAM(-1), MAKELPARAM(0, 1)));
    for (int i = 0; i < 7; ++i)
        advance();
    EXPECT_EQ(frameShown(), green);
    SendMessage(anim, ACM_STOP, 0, 0);
    // Time passes, but a stopped clip stays on the frame it had.
    advance();
    EXPECT_EQ(frameShown(), green);
    EXPECT_NE(GetWindowPixel(anim, 2, 2), green); // the frame is centred in the control
    UseRealTickCount();
    DestroyWindow(anim);
}

struct HeaderLog {
    std::vector<std::pair<UINT, int>> notes;
    bool refuseTrack = false;
};
HeaderLog* g_header = nullptr;

// Logs the code and item of each WM_NOTIFY. Answering TRUE to HDN_BEGINTRACK forbids the drag; 0
// lets the header go on.
LRESULT HeaderParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && g_header) {
        const auto* n = reinterpret_cast<const NMHEADER*>(lParam);
        g_header->notes.emplace_back(n->hdr.code, n->iItem);
        if (n->hdr.code == HDN_BEGINTRACK && g_header->refuseTrack)
            return TRUE;
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(ControlTest, HeaderDividersDragAndItemsClick) {
    HeaderLog log;
    g_header = &log;
    WNDCLASS wc{};
    wc.lpfnWndProc = HeaderParentProc;
    wc.hInstance = module_;
    wc.lpszClassName = "HeaderTestParent";
    RegisterClass(&wc);
    HWND parent = CreateWindowEx(0, "HeaderTestParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr,
                                 nullptr, module_, nullptr);
    HWND header = CreateWindowEx(0, WC_HEADER, "", WS_CHILD | WS_VISIBLE | HDS_BUTTONS, 0, 0, 300, 24, parent,
                                 reinterpret_cast<HMENU>(uintptr_t(7142)), module_, nullptr);
    for (const char* title : {"Name", "Value"}) {
        HDITEM item{};
        item.mask = HDI_TEXT | HDI_WIDTH;
        item.pszText = const_cast<char*>(title);
        item.cxy = 80;
        // Inserting at the current count appends, so the titles keep their order.
        SendMessage(header, HDM_INSERTITEM, SendMessage(header, HDM_GETITEMCOUNT, 0, 0), LPARAM(&item));
    }
    // The first item is 80 wide, so its right edge is at x = 80. Dragging that to 110 makes the
    // width 110.
    InjectMouseButton(VK_LBUTTON, true, ScreenOf(header, 80, 10)); // the first divider
    InjectMouseMove(ScreenOf(header, 110, 10));
    InjectMouseButton(VK_LBUTTON, false, ScreenOf(header, 110, 10));
    // After the drag "Value" covers 110 to 190.
    InjectClientClick(header, 150, 10); // inside "Value"
    Pump();
    HDITEM got{};
    got.mask = HDI_WIDTH;
    SendMessage(header, HDM_GETITEM, 0, LPARAM(&got));
    EXPECT_EQ(got.cxy, 110);
    // A divider is reported with the item to its left, 0 here. The size change is announced and
    // then confirmed after the tracking ends, and the later click names item 1.
    const std::vector<std::pair<UINT, int>> expected = {{HDN_BEGINTRACK, 0},  {HDN_TRACK, 0},
                                                        {HDN_ENDTRACK, 0},    {HDN_ITEMCHANGING, 0},
                                                        {HDN_ITEMCHANGED, 0}, {HDN_ITEMCLICK, 1}};
    EXPECT_EQ(log.notes, expected);
    log.refuseTrack = true;
    // The divider is at 110 now. The refused drag must leave the width alone, so the move to 60
    // has no effect.
    InjectMouseButton(VK_LBUTTON, true, ScreenOf(header, 110, 10));
    InjectMouseMove(ScreenOf(header, 60, 10));
    InjectMouseButton(VK_LBUTTON, false, ScreenOf(header, 60, 10));
    Pump();
    SendMessage(header, HDM_GETITEM, 0, LPARAM(&got));
    EXPECT_EQ(got.cxy, 110);
    DestroyWindow(parent);
    // Cleared after the window is gone, because the log is a local of this test.
    g_header = nullptr;
}

struct TipLog {
    int needText = 0;
    DWORD askedAt = 0;
};
TipLog* g_tips = nullptr;

LRESULT TipOwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && g_tips && reinterpret_cast<const NMHDR*>(lParam)->code == TTN_NEEDTEXT) {
        ++g_tips->needText;
        g_tips->askedAt = GetTickCount();
        auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
        // The text goes into the buffer inside the notification itself, so no string has to
        // outlive this call.
        std::strcpy(info->szText, "Bold");
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(ControlTest, TooltipsAskForTheirTextAfterTheHoverDelay) {
    TipLog log;
    g_tips = &log;
    UseManualTickCount(5000);
    WNDCLASS wc{};
    wc.lpfnWndProc = TipOwnerProc;
    wc.hInstance = module_;
    wc.lpszClassName = "TipTestOwner";
    RegisterClass(&wc);
    HWND owner = CreateWindowEx(0, "TipTestOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                nullptr, module_, nullptr);
    // The tip is owned by the other window, so destroying the owner at the end removes it too.
    HWND tip = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP, 0, 0, 0, 0, owner, nullptr,
                              module_, nullptr);
    TOOLINFO tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = owner;
    tool.uId = 1;
    tool.rect = {10, 10, 40, 40};
    // Stands for "ask later": the tip requests its text with TTN_NEEDTEXT from the tool's window
    // when it is about to show.
    tool.lpszText = LPSTR_TEXTCALLBACK;
    ASSERT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, LPARAM(&tool)));
    // The tip learns of the mouse just through relayed messages, so one is built by hand. (20, 20)
    // lies inside the tool's rectangle.
    MSG move{owner, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20), GetTickCount(), {20, 20}};
    SendMessage(tip, TTM_RELAYEVENT, 0, LPARAM(&move));
    // The hover delay equals the double-click time. This stops 10 ms short of it, and the next 20
    // ms go 10 ms past.
    AdvanceTickCount(GetDoubleClickTime() - 10);
    Pump();
    EXPECT_EQ(log.needText, 0);
    EXPECT_FALSE(IsWindowVisible(tip));
    AdvanceTickCount(20);
    Pump();
    EXPECT_EQ(log.needText, 1);
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(GetWindowTextString(tip), "Bold");
    // (100, 80) is outside the tool, and the relayed message hides the tip at once, without a
    // Pump.
    MSG away{owner, WM_MOUSEMOVE, 0, MAKELPARAM(100, 80), GetTickCount(), {100, 80}};
    SendMessage(tip, TTM_RELAYEVENT, 0, LPARAM(&away));
    EXPECT_FALSE(IsWindowVisible(tip));
    UseRealTickCount();
    DestroyWindow(owner);
    g_tips = nullptr;
}

TEST(ImageList, AddsAStripAndDrawsWithTransparency) {
    HIMAGELIST list = ImageList_Create(4, 4, ILC_MASK | ILC_COLOR24, 2, 2);
    ASSERT_NE(list, nullptr);
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    // Made compatible with the screen and not with a new memory DC, whose initial bitmap is
    // monochrome and would give a strip without colours.
    HBITMAP strip = CreateCompatibleBitmap(screen, 12, 4); // three images
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, strip);
    RECT all{0, 0, 12, 4};
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, magenta);
    // The second image starts at x = 4, so this is its pixel (1, 1).
    SetPixelV(dc, 5, 1, RGB(10, 20, 30)); // one pixel of the second image
    // The strip has to leave the DC before the image list can work with it, as a bitmap can be
    // selected into one DC at a time.
    SelectObject(dc, old);
    // Returns the index of the first image added; the width of 12 is cut into three images of 4.
    EXPECT_EQ(ImageList_AddMasked(list, strip, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    HBITMAP target = CreateCompatibleBitmap(screen, 8, 8);
    old = SelectObject(dc, target);
    RECT whole{0, 0, 8, 8};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &whole, white);
    // Drawn at (2, 2), image 1 puts its pixel (1, 1) at (3, 3).
    EXPECT_TRUE(ImageList_Draw(list, 1, dc, 2, 2, ILD_NORMAL));
    EXPECT_EQ(GetPixel(dc, 3, 3), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 255)); // the mask colour lets the white through
    // Valid indexes are 0 to 2.
    EXPECT_FALSE(ImageList_Draw(list, 3, dc, 0, 0, ILD_NORMAL));
    // The target must be deselected before it is deleted below.
    SelectObject(dc, old);
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Destroy(list)); // a stale handle is refused
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    // The list copied the strip's pixels, so the bitmap is still the caller's to delete.
    for (HGDIOBJ o : {HGDIOBJ(strip), HGDIOBJ(target), HGDIOBJ(magenta), HGDIOBJ(white)})
        DeleteObject(o);
    DeleteDC(dc);
    DeleteDC(screen);
}

} // namespace
} // namespace plat
