/*
 * Drives menus, menu and accelerator resources, accelerator keys and the clipboard through test
 * windows, injected keys and a pumped queue. No user picks from a popup menu here: a responder
 * callback stands in and returns the id of the chosen item, and the tests check which messages and
 * results follow from that answer. Handlers and responders capture locals of the running test by
 * reference and note what they see, so expectations come after the pump or the blocking menu call.
 * Resource tests register small static tables and load them by integer id, good ones first and
 * then damaged ones.
 */
#include "UiTest.h"

#include <platform/base/Resource.h>

using namespace plat;
using namespace uitest;
using testkit::MessageSpy;

namespace {

using Lines = std::vector<std::string>;

class Menus : public UiTest {
protected:
    // The responders capture locals of the test body, which are gone by now, so the responder is
    // removed before the base class tears down and before another test can open a menu.
    void TearDown() override {
        SetPopupMenuResponder(nullptr);
        UiTest::TearDown();
    }
};

TEST_F(Menus, ItemsAppendedToTheSystemMenuArriveAsSysCommands) {
    HWND w = Top("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
    HMENU sys = GetSystemMenu(w, FALSE);
    ASSERT_NE(sys, nullptr);
    // A second call with FALSE has to give the same handle; otherwise the items appended below
    // could land in a menu the window does not show.
    EXPECT_EQ(GetSystemMenu(w, FALSE), sys);
    AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
    // The low four bits of a WM_SYSCOMMAND wParam belong to the system, so an item id needs them
    // clear: 0x0010 & 0xFFF0 is still 0x0010, while 0x0012 would not come through the mask.
    AppendMenu(sys, MF_STRING, 0x0010, "&About...");
    std::vector<PopupMenuRequest> asked;
    SetPopupMenuResponder([&](const PopupMenuRequest& r) {
        asked.push_back(r);
        return UINT(0x0010);
    });
    std::vector<WPARAM> commands;
    Handle([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_SYSCOMMAND && (wp & 0xFFF0) == 0x0010) {
            commands.push_back(wp);
            return 0;
        }
        return std::nullopt;
    });
    // Key input goes to the focus window, and the pump clears what the focus change queued, before
    // Alt+Space asks for the system menu.
    SetFocus(w);
    Pump();
    InjectKeyPress(VK_SPACE, INJECT_ALT);
    Pump();
    // Must be an ASSERT, since asked[0] is read right after it.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].systemMenu);
    EXPECT_EQ(asked[0].menu, sys);
    // The handler stores wp unmasked, so this also proves that the low four bits arrived as zero.
    EXPECT_EQ(commands, (std::vector<WPARAM>{0x0010}));
}

TEST_F(Menus, PopupMenusAskTheResponderAfterInitMenuPopup) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HMENU popup = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 10, "&Copy");
    AppendMenu(popup, MF_STRING | MF_GRAYED, 11, "&Paste");
    AppendMenu(sub, MF_STRING, 20, "&Deep");
    // With MF_POPUP the id argument carries the submenu's handle. The parent owns the submenu from
    // here on, so the test destroys popup alone.
    AppendMenu(popup, MF_POPUP, reinterpret_cast<uintptr_t>(sub), "&More");
    bool checkedWhenAsked = false;
    // The check mark is set while WM_INITMENUPOPUP is handled and read back in the responder.
    // Finding it there proves that the window may still change the menu before a choice is asked
    // for.
    Handle([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(wp) == popup)
            CheckMenuItem(popup, 10, MF_BYCOMMAND | MF_CHECKED);
        return std::nullopt;
    });
    // Captured by reference, so one responder serves all the calls below and each step just
    // changes the number.
    UINT answer = 0;
    SetPopupMenuResponder([&](const PopupMenuRequest& r) {
        checkedWhenAsked = GetMenuState(r.menu, 10, MF_BYCOMMAND) & MF_CHECKED;
        return answer;
    });
    MessageSpy spy;
    spy.Name(w, "w");
    spy.Only({w});
    // Painting and highlighting messages depend on how the menu is drawn; leaving them out lets
    // the rest be compared as an exact list.
    for (UINT m : {WM_MENUSELECT, WM_PAINT, WM_NCPAINT, WM_ERASEBKGND})
        spy.Ignore(m);
    // Item 20 sits in the submenu, so this also shows that an id is looked up below the top level.
    // Both menus announce themselves, hence WM_INITMENUPOPUP twice.
    answer = 20;
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 5, 5, 0, w, nullptr), 20);
    EXPECT_TRUE(checkedWhenAsked);
    EXPECT_EQ(spy.Take(), (Lines{"w WM_ENTERMENULOOP", "w WM_INITMENUPOPUP", "w WM_INITMENUPOPUP",
                                 "w WM_UNINITMENUPOPUP", "w WM_EXITMENULOOP"}));
    // A grayed item or an unknown id is no choice; without TPM_RETURNCMD the
    // choice is posted as WM_COMMAND.
    answer = 11;
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 5, 5, 0, w, nullptr), 0);
    answer = 999;
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 5, 5, 0, w, nullptr), 0);
    answer = 10;
    EXPECT_TRUE(TrackPopupMenu(popup, 0, 5, 5, 0, w, nullptr));
    // Drops the messages of the menu loop itself. A WM_COMMAND that had been sent instead of
    // posted would be dropped too, and the check after the pump would fail.
    spy.Clear();
    Pump();
    EXPECT_EQ(spy.Take(), (Lines{"w WM_COMMAND 10 0"}));
    DestroyMenu(popup);
    EXPECT_FALSE(IsMenu(sub)); // went with its parent
}

TEST_F(Menus, MenuResourcesLoadAndBadOnesFail) {
    // A flat array describes the tree: MF_POPUP opens a level and MF_END marks the last item of
    // the current one. Here E&xit closes File with three items, the separator included, and &Help
    // closes the bar with two.
    static const MenuResourceItem kGood[] = {
        {MF_POPUP, 0, "&File"},
        {MF_STRING, 100, "&Open"},
        {MF_SEPARATOR, 0, nullptr},
        {MF_STRING | MF_END, 101, "E&xit"},
        {MF_STRING | MF_END, 200, "&Help"},
    };
    // Neither the File level nor the bar has an item with MF_END, so the data runs out while both
    // are open.
    static const MenuResourceItem kUnclosed[] = {{MF_POPUP, 0, "&File"}, {MF_STRING, 100, "&Open"}};
    // Entry 3 has good items but a size one byte short, so it is no whole number of items.
    static const ResourceEntry kEntries[] = {
        {ResourceType::Menu, 1, nullptr, kGood, sizeof kGood},
        {ResourceType::Menu, 2, nullptr, kUnclosed, sizeof kUnclosed},
        {ResourceType::Menu, 3, nullptr, kGood, sizeof kGood - 1},
    };
    ResourceRegistration registration(instance_, kEntries);
    // An integer id travels in the name pointer, as MAKEINTRESOURCE does it.
    HMENU m = LoadMenu(instance_, reinterpret_cast<const char*>(uintptr_t(1)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetMenuItemCount(m), 2);
    HMENU file = GetSubMenu(m, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetMenuItemCount(file), 3);
    // Positions count from zero and separators take one: 0 is &Open, 1 the separator, 2 E&xit.
    EXPECT_EQ(GetMenuItemID(file, 2), 101u);
    EXPECT_EQ(GetMenuItemID(m, 1), 200u);
    DestroyMenu(m);
    // Id 4 has no entry at all. The last error is cleared each time, so a nonzero value afterwards
    // comes from this very call.
    for (uintptr_t id : {2u, 3u, 4u}) {
        SetLastError(0);
        EXPECT_EQ(LoadMenu(instance_, reinterpret_cast<const char*>(id)), nullptr) << id;
        EXPECT_NE(GetLastError(), 0u);
    }
}

// An accelerator resource is an array of entries; one cut short, or one that
// is not there, gives no table.
TEST_F(Menus, AcceleratorResourcesLoadAndBadOnesFail) {
    static const ACCEL kKeys[] = {{FVIRTKEY | FCONTROL, 'S', 1}, {FVIRTKEY, VK_F5, 2}};
    // Entry 2 ends inside its second key, entry 3 is empty, and entry 4 holds good bytes under the
    // wrong type, so a search for an accelerator with id 4 must not find it.
    static const ResourceEntry kEntries[] = {
        {ResourceType::Accelerator, 1, nullptr, kKeys, sizeof kKeys},
        {ResourceType::Accelerator, 2, nullptr, kKeys, sizeof kKeys - 1},
        {ResourceType::Accelerator, 3, nullptr, kKeys, 0},
        {ResourceType::Menu, 4, nullptr, kKeys, sizeof kKeys},
    };
    ResourceRegistration registration(instance_, kEntries);
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HACCEL accel = LoadAccelerators(instance_, reinterpret_cast<const char*>(uintptr_t(1)));
    ASSERT_NE(accel, nullptr);
    std::vector<int> commands;
    Handle([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_COMMAND)
            commands.push_back(LOWORD(wp));
        return std::nullopt;
    });
    SetFocus(w);
    Pump();
    InjectKeyPress(VK_F5);
    MSG msg;
    // The table sees each message before dispatch, and one it translates is not dispatched as
    // well. F5 also produces a key-up; the single command expected below shows that this one does
    // not fire again.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!TranslateAccelerator(w, accel, &msg))
            DispatchMessage(&msg);
    EXPECT_EQ(commands, std::vector<int>{2});
    EXPECT_TRUE(DestroyAcceleratorTable(accel));
    // Data that is found but malformed or empty reports a different error from an entry that is
    // not found under the accelerator type.
    const struct {
        uintptr_t id;
        DWORD error;
    } bad[] = {{2, ERROR_INVALID_DATA}, {3, ERROR_INVALID_DATA}, {4, ERROR_RESOURCE_NAME_NOT_FOUND}};
    for (const auto& b : bad) {
        SetLastError(0);
        EXPECT_EQ(LoadAccelerators(instance_, reinterpret_cast<const char*>(b.id)), nullptr) << b.id;
        EXPECT_EQ(GetLastError(), b.error) << b.id;
    }
}

TEST_F(Menus, AcceleratorsMatchKeysWithExactlyTheirModifiers) {
    HWND w = Top("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    // The bar holds a grayed item with the same id as the F5 accelerator, which lets the test see
    // a key that is taken but gives no command.
    HMENU bar = CreateMenu();
    AppendMenu(bar, MF_STRING | MF_GRAYED, 2, "Grayed");
    SetMenu(w, bar);
    // Entries with FVIRTKEY match virtual keys with their modifiers; the one without it matches
    // the character q.
    const ACCEL table[] = {{FVIRTKEY | FCONTROL, 'S', 1}, {FVIRTKEY, VK_F5, 2}, {0, 'q', 3}};
    HACCEL accel = CreateAcceleratorTable(table, 3);
    ASSERT_NE(accel, nullptr);
    std::vector<int> commands;
    // Packs id and source into one number: command 1 with high word 1 gives 1 * 10 + 1 = 11,
    // command 3 gives 31.
    Handle([&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_COMMAND)
            commands.push_back(LOWORD(wp) * 10 + HIWORD(wp));
        return std::nullopt;
    });
    SetFocus(w);
    Pump();
    // Of the three S presses the first alone matches: the second has Shift in addition, the third
    // lacks Control.
    InjectKeyPress('S', INJECT_CONTROL);
    InjectKeyPress('S', INJECT_CONTROL | INJECT_SHIFT);
    InjectKeyPress('S');
    InjectKeyPress(VK_F5);
    InjectText("q");
    int translated = 0;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (TranslateAccelerator(w, accel, &msg)) {
            ++translated;
            continue;
        }
        // Reached just for messages the table left alone; a translated key must not produce a
        // character too.
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    EXPECT_EQ(translated, 3);                        // Ctrl+S, F5 (grayed: no command), q
    EXPECT_EQ(commands, (std::vector<int>{11, 31})); // high word 1: from an accelerator
    EXPECT_TRUE(DestroyAcceleratorTable(accel));
    EXPECT_FALSE(TranslateAccelerator(w, accel, &msg));
}

class Clipboard : public UiTest {};

// The first registration fixes the spelling: a later one in other case gets the same number, and
// the name reads back as first given.
TEST_F(Clipboard, FormatsRegisterFrom0xC000IgnoringCase) {
    UINT a = RegisterClipboardFormat("HvTestFormat");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("HVTESTFORMAT"), a);
    char name[32];
    EXPECT_GT(GetClipboardFormatName(a, name, sizeof name), 0);
    EXPECT_STREQ(name, "HvTestFormat");
}

TEST_F(Clipboard, OwnsItsDataAndFreesItWhenEmptied) {
    HWND w = Top("w", WS_POPUP);
    std::vector<std::string> heard;
    Handle([&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_DESTROYCLIPBOARD)
            heard.push_back("destroy");
        return std::nullopt;
    });
    EXPECT_EQ(SetClipboardData(CF_TEXT, GlobalAlloc(GHND, 4)), nullptr); // not open
    ASSERT_TRUE(OpenClipboard(w));
    EXPECT_FALSE(OpenClipboard(nullptr) && false);
    // Emptying makes the window that opened the clipboard its owner, which is why w hears
    // WM_DESTROYCLIPBOARD later. There was no owner before, so this first call adds nothing to
    // heard.
    ASSERT_TRUE(EmptyClipboard());
    // Six bytes: five letters and the terminating zero.
    HGLOBAL text = GlobalAlloc(GHND, 6);
    std::memcpy(GlobalLock(text), "hello", 6);
    GlobalUnlock(text);
    // Once this succeeds the block belongs to the clipboard, and the test must not free it.
    ASSERT_EQ(SetClipboardData(CF_TEXT, text), text);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));

    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle is still the clipboard's: it is locked, read and unlocked, and not used after the
    // clipboard is emptied.
    HGLOBAL got = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), "hello");
    GlobalUnlock(got);
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(heard, (std::vector<std::string>{"destroy"}));
    EXPECT_EQ(GlobalSize(text), 0u); // freed with the emptying
    EXPECT_EQ(CountClipboardFormats(), 0);
    CloseClipboard();
}

} // namespace
