/*
 * Exercises the component without a window: the version query, the start and end of its context,
 * the function table it fills and the list of file filters. A ContextTest starts the component in
 * its constructor and ends it in its destructor if the handle is still valid, so a test may end
 * and restart it as long as it keeps handle current. Only one context runs at a time, so a test
 * ends the running one before it starts another. Reports land in the caller fixture, which tests
 * clear before the calls they watch.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/ToolbaseHost.h>

#include "context.h"
#include "grid.h"

namespace {

int HostMessage(void*) {
    return 0;
}
int HostNotify(void*, int, void*) {
    return 0;
}

// A record the component accepts; tests spoil one field of a fresh copy to see it refused.
WksInitRecord Init() {
    return WksInitRecord{7, 42, "hvtest", nullptr, HostMessage, HostNotify, 65536};
}

class ContextTest : public testing::Test {
protected:
    // ASSERT macros return from the function and cannot be used in a constructor, so tests check
    // the handle themselves.
    ContextTest() {
        WksInitRecord init = Init();
        handle = wksInitialize(&init, &table);
    }
    ~ContextTest() override {
        if (WksValidContext(handle))
            table.EndContext(handle);
    }
    testkit::CallerInstanceFixture caller;
    WksFunctionTable table{};
    void* handle = nullptr;
};

TEST(WksGetInfo, VersionNegotiation) {
    // info[0] brings the host's version in and info[1] takes the component's out, which is filled
    // in for refused hosts too.
    for (uint16_t host : {5, 6, 7, 8}) {
        uint16_t info[2] = {host, 0};
        EXPECT_EQ(wksGetInfo(info), host == 6 || host == 7) << host;
        EXPECT_EQ(info[1], 1007);
    }
}

TEST_F(ContextTest, StartsOnceReportsItsVersionAndNumbersGrids) {
    ASSERT_NE(handle, nullptr);
    // Started again with a host that asks for the details of every report.
    ASSERT_EQ(table.EndContext(handle), 1);
    // Drops the reports of the fixture's own start. The answer 1 asks for details during the next
    // start only.
    caller.Errors().Clear();
    caller.Errors().DefaultAnswer(1);
    WksInitRecord init = Init();
    handle = wksInitialize(&init, &table);
    caller.Errors().DefaultAnswer(0);
    ASSERT_NE(handle, nullptr);
    const auto& calls = caller.Errors().Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].flags, 0x8004);
    EXPECT_EQ(calls[0].messageId, 0);
    EXPECT_FALSE(calls[0].message.has_value()) << "the text comes with the details";
    ASSERT_TRUE(calls[1].message.has_value());
    EXPECT_EQ(calls[1].message->rfind("Version: 7.01.68\r\n", 0), 0u);
    EXPECT_GT(calls[1].message->size(), std::strlen("Version: 7.01.68\r\n"));

    // A start while a context runs gives null and a report, and the running context goes on.
    WksFunctionTable second;
    EXPECT_EQ(wksInitialize(&init, &second), nullptr);
    EXPECT_EQ(calls.back().messageId, 10000);

    WksGrid* a = WksCreateGrid(WksTheContext(), nullptr);
    WksGrid* b = WksCreateGrid(WksTheContext(), nullptr);
    EXPECT_EQ(a->sequenceNumber, 101);
    EXPECT_EQ(b->sequenceNumber, 102);
    WksDestroyGrid(WksTheContext(), a);
    WksDestroyGrid(WksTheContext(), b);
    ASSERT_EQ(table.EndContext(handle), 1);
    handle = wksInitialize(&init, &table);
    ASSERT_NE(handle, nullptr) << "after the end call the component starts again";
    // The numbering begins anew with the context: 101 again, not 103.
    WksGrid* c = WksCreateGrid(WksTheContext(), nullptr);
    EXPECT_EQ(c->sequenceNumber, 101);
    WksDestroyGrid(WksTheContext(), c);
}

// The host reaches everything through the table: slots 0 to 75 are filled,
// the 20 after them stay null, whatever the host's array held before.
TEST_F(ContextTest, FillsEveryNamedSlotAndLeavesTheReservedOnesNull) {
    ASSERT_EQ(table.EndContext(handle), 1);
    // The non-zero pattern shows up a reserved slot that the start fails to clear.
    std::memset(static_cast<void*>(&table), 0xA5, sizeof table);
    WksInitRecord init = Init();
    handle = wksInitialize(&init, &table);
    ASSERT_NE(handle, nullptr);
    void* slots[kWksTableSlots];
    std::memcpy(slots, &table, sizeof slots);
    for (int i = 0; i < kWksTableSlots; ++i)
        EXPECT_EQ(slots[i] != nullptr, i < 76) << "slot " << i;
    // The named fields sit in their numbered slots.
    void* import = nullptr;
    // A function pointer has no static_cast to void*, so its bytes are copied.
    std::memcpy(&import, &table.ImportFile, sizeof import);
    EXPECT_EQ(slots[57], import);
}

TEST_F(ContextTest, RequiredInitFieldsFailWithoutReport) {
    // The context ends first; otherwise the starts below would be refused because one is running,
    // and with a report.
    table.EndContext(handle);
    caller.Errors().Clear();
    WksInitRecord init = Init();
    init.hostValue = 0;
    EXPECT_EQ(wksInitialize(&init, &table), nullptr);
    init = Init();
    init.undoThreshold = 0;
    EXPECT_EQ(wksInitialize(&init, &table), nullptr);
    init = Init();
    EXPECT_EQ(wksInitialize(&init, nullptr), nullptr);
    EXPECT_TRUE(caller.Errors().Calls().empty());
}

TEST_F(ContextTest, FilterTable) {
    auto list = table.ListFormatCodes;
    // A null array asks for the count alone. Four of the 20 rows are empty and list as 0.
    ASSERT_EQ(list(nullptr), 20);
    std::vector<int> codes(20);
    list(codes.data());
    EXPECT_EQ(codes, std::vector<int>({5, 16, 15, 2, 8, 7, 6, 9, 10, 11, 3, 13, 4, 1, 12, 14, 0, 0, 0, 0}));

    auto row = table.FilterOfCode;
    WksFilterEntry e;
    ASSERT_EQ(row(13, &e), 1);
    EXPECT_STREQ(e.name, "Clipboard Text");
    EXPECT_STREQ(e.extension, "");
    EXPECT_EQ(e.flags, 1);
    EXPECT_STREQ(e.importLibrary, "datsheetimport");
    EXPECT_EQ(row(99, &e), 0);
    EXPECT_EQ(caller.Errors().Calls().back().messageId, 10116);
    ASSERT_EQ(row(0, &e), 1) << "the empty rows hold code 0";
    EXPECT_STREQ(e.name, "");

    auto add = table.AddFilter;
    WksFilterEntry mine{};
    std::strcpy(mine.name, "Mine");
    EXPECT_EQ(add(&mine), 1001);
    EXPECT_EQ(mine.flags, 1) << "an empty extension sets the flag";
    std::strcpy(mine.extension, "min");
    mine.flags = 0;
    EXPECT_EQ(add(&mine), 1002);
    // Filled to its last byte, the field has no NUL; the row is refused and the count stays at 20
    // + 2 = 22.
    std::memset(mine.importLibrary, 'x', sizeof mine.importLibrary);
    EXPECT_EQ(add(&mine), -1) << "a field without its terminator";
    EXPECT_EQ(list(nullptr), 22);

    // The library field is made valid again first. 22 + 280 gives 302 rows, and the last code is
    // 1002 + 280 = 1282.
    for (int i = 0; i < 280; ++i) {
        std::strcpy(mine.importLibrary, "");
        ASSERT_GT(add(&mine), 0);
    }
    EXPECT_EQ(list(nullptr), 302);
    EXPECT_TRUE(WksValidFormatCode(5)) << "a long table keeps every listed code valid";
    EXPECT_TRUE(WksValidFormatCode(1282));
    EXPECT_FALSE(WksValidFormatCode(1283));
    EXPECT_TRUE(WksValidFormatCode(-2));

    table.EndContext(handle);
    WksInitRecord init = Init();
    handle = wksInitialize(&init, &table);
    EXPECT_EQ(list(nullptr), 20) << "a new start cuts the table back";
    EXPECT_TRUE(WksValidFormatCode(5));
}

} // namespace
