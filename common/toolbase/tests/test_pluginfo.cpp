/*
 * Calls HvPluginHandshake with info blocks prepared by the fixture and checks the return value
 * together with the fields that changed. The fixture registers a small string table under a module
 * handle that is just the address of a static int, and the handshake gets the same handle to find
 * its names. Every block starts as 0x5A bytes, so a field the handshake leaves alone can be told
 * from one it writes.
 */
#include <toolbase/PluginInfo.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <platform/base/StringTable.h>

namespace {

int g_pluginAnchor;
plat::ModuleHandle PluginModule() { return &g_pluginAnchor; }


struct Slots82 {
    void* slots[82];
};

class Handshake : public ::testing::Test {
protected:
    void SetUp() override {
        long_.clear();
        // 42 two-byte characters give 84 bytes, more than the 78 that a name may keep.
        for (int i = 0; i < 42; ++i)
            long_ += "\xC3\xBC";
        entries_[0] = {14002, "Enhanced metafile import"};
        entries_[1] = {14003, "EMF"};
        // The pointer from c_str() holds only while long_ is unchanged, so the string is complete
        // before this entry is filled.
        entries_[2] = {13802, long_.c_str()};
        entries_[3] = {13803, "X"};
        plat::RegisterStringTable(PluginModule(), entries_, 4);
        for (int i = 0; i < 82; ++i)
            source_.slots[i] = &g_pluginAnchor + i;
    }
    void TearDown() override { plat::UnregisterStringTable(PluginModule()); }

    static HvPluginInfo Block(int16_t hostVersion, uint16_t flags) {
        HvPluginInfo info;
        // A 16-bit field that stays untouched reads 0x5A5A afterwards.
        std::memset(&info, 0x5A, sizeof info);
        info.hostVersion = hostVersion;
        info.requestFlags = flags;
        return info;
    }

    std::string long_;
    plat::StringEntry entries_[4];
    Slots82 source_;
};

TEST_F(Handshake, ANullBlockIsRefusedWithoutTouchingTheTable) {
    Slots82 table{};
    EXPECT_EQ(HvPluginHandshake(nullptr, &table, &source_, HVPLUGIN_IMPORT_FILTER, {4095, 148}, PluginModule()), 0);
    EXPECT_EQ(table.slots[0], nullptr);
}

TEST_F(Handshake, VersionsEachKindAccepts) {
    struct Case {
        const HvPluginKind* kind;
        int16_t host;
        bool accepted;
        int16_t written;
    };
    // The import filter takes host 5 alone, while the worksheet import takes 8 and also the older
    // 7. The last column is the kind's own version, not the host's: host 7 is accepted and still
    // gets 8 back.
    const Case cases[] = {
        {&HVPLUGIN_IMPORT_FILTER, 5, true, 5},     {&HVPLUGIN_IMPORT_FILTER, 4, false, 5},
        {&HVPLUGIN_IMPORT_FILTER, 6, false, 5},    {&HVPLUGIN_OUTPUT_PROCESSOR, 3, true, 3},
        {&HVPLUGIN_OUTPUT_PROCESSOR, 5, false, 3}, {&HVPLUGIN_WORKSHEET_IMPORT, 8, true, 8},
        {&HVPLUGIN_WORKSHEET_IMPORT, 7, true, 8},  {&HVPLUGIN_WORKSHEET_IMPORT, 6, false, 8},
    };
    for (const Case& c : cases) {
        HvPluginInfo info = Block(c.host, 0);
        EXPECT_EQ(HvPluginHandshake(&info, nullptr, nullptr, *c.kind, {1, 2}, PluginModule()) != 0, c.accepted)
            << "class " << c.kind->moduleClass << " host " << c.host;
        // The version is written on refusal too, so a refused host can read which one the plug-in
        // wanted.
        EXPECT_EQ(info.pluginVersion, c.written);
        if (!c.accepted) {
            EXPECT_EQ(info.moduleId, 0x5A5A) << "a refused handshake fills no identity";
        }
    }
}

TEST_F(Handshake, TheNameIsWhatTheFlagsAskAndTheDescriptionWinsWhenBothAreAsked) {
    struct Case {
        uint16_t flags;
        const char* name; // null: untouched
    };
    const Case cases[] = {
        {0, nullptr},
        {HVPLUGIN_REQUEST_SHORT_NAME, "EMF"},
        {HVPLUGIN_REQUEST_DESCRIPTION, "Enhanced metafile import"},
        {HVPLUGIN_REQUEST_SHORT_NAME | HVPLUGIN_REQUEST_DESCRIPTION, "Enhanced metafile import"},
    };
    for (const Case& c : cases) {
        // Host version 5 suits the import filter, so only the flags differ between the cases.
        HvPluginInfo info = Block(5, c.flags);
        ASSERT_EQ(HvPluginHandshake(&info, nullptr, nullptr, HVPLUGIN_IMPORT_FILTER, {4095, 148}, PluginModule()), 1);
        if (c.name) {
            EXPECT_STREQ(info.name, c.name);
        } else {
            EXPECT_EQ(static_cast<unsigned char>(info.name[0]), 0x5A);
        }
    }
}

TEST_F(Handshake, ALongNameIsCutTo78BytesOnACharacterBoundary) {
    HvPluginInfo info = Block(8, HVPLUGIN_REQUEST_DESCRIPTION);
    ASSERT_EQ(HvPluginHandshake(&info, nullptr, nullptr, HVPLUGIN_WORKSHEET_IMPORT, {0, 1}, PluginModule()), 1);
    // 78 bytes are 39 whole characters; a 79th byte would be the first half of the fortieth.
    EXPECT_EQ(std::strlen(info.name), 78u);
    EXPECT_EQ(std::string(info.name), long_.substr(0, 78));
}

TEST_F(Handshake, AMissingStringRefusesTheHandshake) {
    // Version 3 is right for this kind, so the refusal can only come from the name: no string
    // registered by the fixture belongs to the output processor. The version is still written.
    HvPluginInfo info = Block(3, HVPLUGIN_REQUEST_SHORT_NAME);
    EXPECT_EQ(HvPluginHandshake(&info, nullptr, nullptr, HVPLUGIN_OUTPUT_PROCESSOR, {1, 180}, PluginModule()), 0);
    EXPECT_EQ(info.pluginVersion, 3);
}

TEST_F(Handshake, TheIdentityIsFilledAndTheWholeTableCopied) {
    HvPluginInfo info = Block(3, 0);
    Slots82 table{};
    ASSERT_EQ(HvPluginHandshake(&info, &table, &source_, HVPLUGIN_OUTPUT_PROCESSOR, {0x81, 180}, PluginModule()), 1);
    EXPECT_EQ(info.capabilities, 0x81);
    EXPECT_EQ(info.moduleId, 180);
    EXPECT_EQ(info.moduleClass, HVPLUGIN_CLASS_OUTPUT_PROCESSOR);
    // The size is in bytes, not slots, and the comparison below covers all 82 slots, so a copy
    // that stops early is noticed.
    EXPECT_EQ(info.tableSize, 82 * sizeof(void*));
    EXPECT_EQ(std::memcmp(&table, &source_, sizeof table), 0);
}

} // namespace
