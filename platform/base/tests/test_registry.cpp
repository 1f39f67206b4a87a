/*
 * Checks the registry calls against a store kept in a temporary folder. Values are written through
 * the setters, then read back by keys opened under each root, so lookup, roots and buffer limits
 * are tested together. SetConfigFolder has to run before the first key is touched, since it
 * decides where the backing file lives.
 */
#include <platform/base/Config.h>
#include <platform/base/Registry.h>

#include <testkit/Fixtures.h>

#include <gtest/gtest.h>

using namespace plat;

TEST(RegistryStandIn, StringValuesUnderKeys) {
    testkit::TempDir dir;
    SetConfigFolder((dir.Path() / "cfg").string());
    EXPECT_EQ(RegOpenKey(RegistryRoot::LocalMachine, "Software\\Maker\\App"), nullptr);
    ASSERT_TRUE(RegSetString(RegistryRoot::LocalMachine, "Software\\Maker\\App", "Path", "/opt/app"));
    ASSERT_TRUE(RegSetString(RegistryRoot::LocalMachine, "Software\\Maker\\App", nullptr, "default"));
    ASSERT_TRUE(RegSetString(RegistryRoot::CurrentUser, "Software\\Maker\\App", "Path", "/home/app"));
    // The key and value names differ in case from the ones written, so lookups must ignore case.
    HKEY key = RegOpenKey(RegistryRoot::LocalMachine, "software\\maker\\APP");
    ASSERT_NE(key, nullptr);
    char out[16];
    ASSERT_TRUE(RegQueryString(key, "path", out, sizeof out));
    EXPECT_STREQ(out, "/opt/app");
    // The value stored under a null name is read back under an empty one.
    ASSERT_TRUE(RegQueryString(key, "", out, sizeof out));
    EXPECT_STREQ(out, "default");
    EXPECT_FALSE(RegQueryString(key, "Missing", out, sizeof out));
    // "/opt/app" needs 9 bytes with its terminator.
    EXPECT_FALSE(RegQueryString(key, "Path", out, 8)); // does not fit
    RegCloseKey(key);
    HKEY user = RegOpenKey(RegistryRoot::CurrentUser, "Software\\Maker\\App");
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(RegQueryString(user, "Path", out, sizeof out));
    EXPECT_STREQ(out, "/home/app");
    RegCloseKey(user);
    EXPECT_EQ(RegistryFilePath(), (dir.Path() / "cfg" / "registry.ini").string());
    SetConfigFolder("");
}
