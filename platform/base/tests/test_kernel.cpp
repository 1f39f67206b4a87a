/*
 * Checks a range of small system services: scaled division, the tick count and local time, version
 * numbers, atoms, global memory, menus, help requests, assertions and resources. Several of them
 * hold state that outlives a single call, so a test that pins a clock or installs an observer or
 * handler takes it away again before it ends. The handle-based services are driven through a whole
 * life, from creation to use after release, because a stale handle must be refused and not
 * followed.
 */
#include <platform/base/Assert.h>
#include <platform/base/Atom.h>
#include <platform/base/GlobalMemory.h>
#include <platform/base/Help.h>
#include <platform/base/Kernel.h>
#include <platform/base/Menu.h>
#include <platform/base/Resource.h>

#include <testkit/Fixtures.h>

#include <vector>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace plat;

TEST(MulDivision, RoundsHalfAwayFromZero) {
    struct Case {
        int32_t a, b, c, expected;
    };
    // The product is formed first and a half is rounded away from zero: 10*3/4 is 7.5 and gives 8,
    // -10*1/4 is -2.5 and gives -3. The answer -1 also stands for a zero divisor or a quotient
    // that does not fit, as with INT_MAX*4/2, so a caller cannot tell it from a true -1.
    const Case cases[] = {
        {10, 3, 4, 8},
        {10, 1, 4, 3},
        {-10, 1, 4, -3},
        {10, -1, 4, -3},
        {-10, -1, 4, 3},
        {7, 1, 2, 4},
        {-7, 1, 2, -4},
        {5, 1, 3, 2},
        {1, 1, 0, -1},
        {0, 5, 0, -1},
        // The 64-bit product keeps what a 32-bit one would lose.
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {100000, 100000, 1000, 10000000},
        // A quotient beyond 32 bits is an error.
        {INT_MAX, 4, 2, -1},
        {INT_MIN, 1, 1, INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(TickCount, ManualClockMovesOnlyWhenTold) {
    // Starts 0x10 ticks before the 32-bit limit, so adding 0x20 passes it and leaves 0x10. An
    // unsigned subtraction of the two readings still gives 0x20.
    UseManualTickCount(0xFFFFFFF0u);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    AdvanceTickCount(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u); // wraps like the 32-bit count
    UseRealTickCount();
}

// The context is the address of the vector given to SetSleepObserver, so that vector must outlive
// the registration.
void RecordWake(uint32_t now, void* context) {
    static_cast<std::vector<uint32_t>*>(context)->push_back(now);
}

// Each wake is recorded after the clock has moved: 1000+10 is 1010, Sleep(0) reports 1010 again,
// and 25 more make 1035. The last Sleep(5) comes after the observer is gone, so it shows only in
// the final count of 1040.
TEST(TickCount, SleepAdvancesTheManualClock) {
    UseManualTickCount(1000);
    std::vector<uint32_t> woken;
    SetSleepObserver(RecordWake, &woken);
    Sleep(10);
    Sleep(0);
    Sleep(25);
    SetSleepObserver(nullptr, nullptr);
    Sleep(5);
    EXPECT_EQ(GetTickCount(), 1040u);
    EXPECT_EQ(woken, (std::vector<uint32_t>{1010, 1010, 1035}));
    UseRealTickCount();
}

TEST(LocalTime, PinnedUntilReleased) {
    // The third field is the day of the week counted from Sunday as 0, so 4 is the Thursday that
    // 29 February 2024 was. The structure is eight 16-bit words without padding, which lets memcmp
    // compare it.
    const SYSTEMTIME pinned{2024, 2, 4, 29, 23, 59, 58, 7};
    UseManualLocalTime(pinned);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_EQ(std::memcmp(&now, &pinned, sizeof now), 0);
    UseRealLocalTime();
    GetLocalTime(&now);
    EXPECT_GE(now.wYear, 2020);
    EXPECT_NE(std::memcmp(&now, &pinned, sizeof now), 0);
}

TEST(Version, AnNtClassSystem) {
    OSVersionInfo info;
    ASSERT_TRUE(GetVersionEx(info));
    EXPECT_EQ(info.platformId, VER_PLATFORM_WIN32_NT);
    // One number packs the whole version: major in the lowest byte, minor in the next, build in
    // the upper half. The top bit must stay clear for an NT-class system, which limits the build
    // number to 15 bits.
    uint32_t v = GetVersion();
    EXPECT_EQ(v & 0xFF, info.majorVersion);
    EXPECT_EQ((v >> 8) & 0xFF, info.minorVersion);
    EXPECT_EQ(v >> 16, info.buildNumber);
    EXPECT_EQ(v & 0x80000000u, 0u);
}

TEST(Atoms, CaseInsensitiveAndCounted) {
    ATOM a = GlobalAddAtom("Survey.DAT");
    ASSERT_NE(a, 0);
    // Atoms made from strings start at 0xC000; lower values are integer atoms.
    EXPECT_GE(a, 0xC000);
    // The same name in another case adds a reference to the existing atom, so two deletes are
    // needed before it disappears.
    EXPECT_EQ(GlobalAddAtom("SURVEY.dat"), a);
    EXPECT_EQ(GlobalFindAtom("survey.dat"), a);
    char name[64];
    EXPECT_EQ(GlobalGetAtomName(a, name, sizeof name), 10u);
    EXPECT_STREQ(name, "Survey.DAT"); // as first added
    // Zero means success here; a failed delete returns the atom itself, as the third delete below
    // does.
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom("survey.dat"), a); // one reference left
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalFindAtom("survey.dat"), 0);
    EXPECT_EQ(GlobalDeleteAtom(a), a);
    EXPECT_EQ(GlobalGetAtomName(a, name, sizeof name), 0u);
    // An empty name is refused, and so is one of 256 characters, one past the limit of 255.
    EXPECT_EQ(GlobalAddAtom(""), 0);
    EXPECT_EQ(GlobalAddAtom(std::string(256, 'a').c_str()), 0);
}

TEST(GlobalBlocks, LocksAndSizes) {
    // GHND asks for a movable block filled with zeros. The handle is not the address; GlobalLock
    // supplies that.
    HGLOBAL h = GlobalAlloc(GHND, 10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 10u);
    auto* p = static_cast<char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[9], 0);
    std::strcpy(p, "block");
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalLockCount(h), 2u);
    EXPECT_EQ(GlobalReAlloc(h, 100, GMEM_ZEROINIT), nullptr); // locked: refused
    // The result tells whether locks remain, not whether the call worked: going from two to one
    // gives true, from one to zero false, and a further unlock is false as well.
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    ASSERT_EQ(GlobalReAlloc(h, 100, GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 100u);
    // The address must be fetched again, since growing a block may move it. Byte 99 lies in the
    // added part, which GMEM_ZEROINIT clears.
    p = static_cast<char*>(GlobalLock(h));
    EXPECT_STREQ(p, "block");
    EXPECT_EQ(p[99], 0);
    GlobalUnlock(h);
    // Null means the block was freed; a handle that comes back means it was not.
    EXPECT_EQ(GlobalFree(h), nullptr);
    // A freed handle is known to be bad.
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFree(h), h);
}

TEST(Menus, InsertFindAndRemove) {
    HMENU m = CreatePopupMenu();
    // The menu grows from 10, 20 to 10, separator, 20; then 15 goes in before the item with
    // command 20. Position 99 is past the end and so appends 30, but an unknown command 77 gives
    // no place to insert and fails.
    ASSERT_TRUE(AppendMenu(m, MF_STRING, 10, "&Open"));
    ASSERT_TRUE(AppendMenu(m, MF_STRING, 20, "E&xit"));
    ASSERT_TRUE(InsertMenu(m, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(InsertMenu(m, 20, MF_BYCOMMAND, 15, "&Save"));
    ASSERT_TRUE(InsertMenu(m, 99, MF_BYPOSITION, 30, "Last"));
    EXPECT_FALSE(InsertMenu(m, 77, MF_BYCOMMAND, 31, "nowhere"));
    ASSERT_EQ(GetMenuItemCount(m), 5);
    // A separator has no command of its own and answers with 0xFFFFFFFF, though it was inserted
    // with 0.
    const unsigned ids[] = {10, 0xFFFFFFFFu, 15, 20, 30};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(GetMenuItemID(m, i), ids[i]) << i;
    EXPECT_TRUE(IsMenuSeparator(m, 1));
    char text[16];
    EXPECT_EQ(GetMenuString(m, 15, text, sizeof text, MF_BYCOMMAND), 5);
    EXPECT_STREQ(text, "&Save");
    EXPECT_EQ(GetMenuString(m, 1, text, sizeof text, MF_BYPOSITION), 0);
    EXPECT_TRUE(DeleteMenu(m, 15, MF_BYCOMMAND));
    EXPECT_FALSE(DeleteMenu(m, 15, MF_BYCOMMAND));
    // Position 0 is the item with command 10, which leaves the separator, 20 and 30.
    EXPECT_TRUE(RemoveMenu(m, 0, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(m), 3);
    EXPECT_TRUE(DestroyMenu(m));
    // A destroyed menu is recognised by its handle: the count becomes -1, which differs from the 0
    // of an empty menu.
    EXPECT_FALSE(IsMenu(m));
    EXPECT_EQ(GetMenuItemCount(m), -1);
    EXPECT_FALSE(AppendMenu(m, MF_STRING, 1, "x"));
}

TEST(HelpRequests, GoToTheHandler) {
    std::vector<HelpRequest> seen;
    // The handler writes to a local vector by reference, so it must not stay installed once this
    // test returns.
    HelpHandler previous = SetHelpHandler([&](const HelpRequest& r) {
        seen.push_back(r);
        return true;
    });
    auto owner = reinterpret_cast<HWND>(0x10);
    EXPECT_TRUE(WinHelp(owner, "/x/subsys.hlp", 1, 1234));
    EXPECT_TRUE(HtmlHelp(nullptr, "/x/subsys.chm", 15, 7));
    // Done before the first ASSERT, which would leave the function early with the handler still in
    // place.
    SetHelpHandler(previous);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].viewer, HelpViewer::WinHelp);
    EXPECT_EQ(seen[0].owner, owner);
    EXPECT_EQ(seen[0].file, "/x/subsys.hlp");
    EXPECT_EQ(seen[0].command, 1u);
    EXPECT_EQ(seen[0].data, 1234u);
    EXPECT_EQ(seen[1].viewer, HelpViewer::HtmlHelp);
    // Without a handler the request is kept and nothing is shown.
    EXPECT_FALSE(WinHelp(nullptr, "f.hlp", 3, 0));
    HelpRequest last;
    ASSERT_TRUE(LastHelpRequest(last));
    EXPECT_EQ(last.file, "f.hlp");
    EXPECT_EQ(last.command, 3u);
}

TEST(Assertions, AskAndGoOnUnlessAborted) {
    testkit::ScriptedMessageBoxes boxes;
    boxes.Answer(IDIGNORE);
    // The check yields the value of its condition, so the caller can act on a failure after the
    // user chose to ignore it. Only a false condition asks, which is why one scripted answer is
    // enough for both lines.
    EXPECT_FALSE(PLAT_CHECK(1 + 1 == 3, "unit"));
    EXPECT_TRUE(PLAT_CHECK(1 + 1 == 2, "unit"));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const MessageBoxRequest& box = boxes.Boxes()[0];
    EXPECT_EQ(box.caption, "Assertion Failure");
    EXPECT_NE(box.text.find("File: unit"), std::string::npos);
    // The box quotes the condition as it is written in the source.
    EXPECT_NE(box.text.find("1 + 1 == 3"), std::string::npos);
    EXPECT_EQ(box.style & MB_TYPEMASK, MB_ABORTRETRYIGNORE);
    EXPECT_EQ(DefaultButtonAnswer(box.style), IDIGNORE);
}

TEST(Resources, FoundByTypeAndIdOrName) {
    static const char kDialog[] = "dialog";
    static const char kMenu[] = "menu";
    static const char kOther[] = "other";
    static const ResourceEntry kEntries[] = {
        {ResourceType::Dialog, 100, nullptr, kDialog, sizeof kDialog},
        {ResourceType::Menu, 100, nullptr, kMenu, sizeof kMenu},
        {ResourceType::Cursor, 0, "HandCursor", kOther, sizeof kOther},
    };
    // Any distinct non-null value will do, as the test uses the module only as a key for the
    // lookup.
    ModuleHandle module = reinterpret_cast<ModuleHandle>(0x5000);
    {
        // The entries can be found only while this object lives. The inner block ends its life,
        // and the checks after it expect the same lookups to come back empty.
        ResourceRegistration registration(module, kEntries);
        // The number 100 is used by a dialog and a menu, so the type has to be part of the key.
        // Names are matched without regard to case.
        const ResourceEntry* d = FindResource(module, ResourceType::Dialog, 100u);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->data, kDialog);
        EXPECT_EQ(FindResource(module, ResourceType::Menu, 100u)->data, kMenu);
        EXPECT_EQ(FindResource(module, ResourceType::Bitmap, 100u), nullptr);
        EXPECT_EQ(FindResource(module, ResourceType::Cursor, "handcursor")->data, kOther);
        EXPECT_EQ(FindResource(nullptr, ResourceType::Dialog, 100u), nullptr);
        const std::vector<ResourceEntry> dialogs = EnumResources(module, ResourceType::Dialog);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].data, kDialog);
        EXPECT_TRUE(EnumResources(module, ResourceType::Bitmap).empty());
    }
    EXPECT_TRUE(EnumResources(module, ResourceType::Dialog).empty());
    EXPECT_EQ(FindResource(module, ResourceType::Dialog, 100u), nullptr);
}

TEST(Resources, EnumerationListsNamesThenNumbersWhateverTheRegistrationOrder) {
    static const char kData[] = "x";
    static const ResourceEntry kFirst[] = {
        {ResourceType::Dialog, 300, nullptr, kData, sizeof kData},
        {ResourceType::Dialog, 0, "beta", kData, sizeof kData},
    };
    static const ResourceEntry kSecond[] = {
        {ResourceType::Dialog, 20, nullptr, kData, sizeof kData},
        {ResourceType::Dialog, 0, "ALPHA", kData, sizeof kData},
        {ResourceType::Dialog, 0, "Gamma", kData, sizeof kData},
    };
    ModuleHandle module = reinterpret_cast<ModuleHandle>(0x5100);
    // Registered in the reverse of the expected order, so a list in registration order would fail.
    // Names compare without case: by bytes, "Gamma" would come before "beta".
    ResourceRegistration second(module, kSecond);
    ResourceRegistration first(module, kFirst);
    std::vector<std::string> order;
    // An entry is known by its name if it has one and by its number otherwise.
    for (const ResourceEntry& e : EnumResources(module, ResourceType::Dialog))
        order.push_back(e.name ? e.name : std::to_string(e.id));
    EXPECT_EQ(order, (std::vector<std::string>{"ALPHA", "beta", "Gamma", "20", "300"}));
}
