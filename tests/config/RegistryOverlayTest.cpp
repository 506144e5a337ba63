// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/Configuration.h"

#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zel {
namespace {

using platform::Hive;
using test::ConfigWorld;

// .reg text headers for the Browser key in each hive, with CRLF line ends, as writeHive expects.
const char kMachineBrowser[] = "[HKEY_LOCAL_MACHINE\\Software\\Tarnhelm\\Quillon\\Browser]\r\n";
const char kUserBrowser[] = "[HKEY_CURRENT_USER\\Software\\Tarnhelm\\Quillon\\Browser]\r\n";

TEST(RegistryOverlay, AStringValueWinsOverTheIniFile)
{
    ConfigWorld world;
    // A string value in the user hive replaces the INI's FALSE.
    world.writeHive(Hive::CurrentUser, std::string(kUserBrowser) + "\"KioskMode\"=\"TRUE\"\r\n");
    EXPECT_TRUE(world.read("[Browser]\nKioskMode=FALSE\n").Browser.KioskMode);
}

TEST(RegistryOverlay, ValuesOfOtherTypesAreIgnored)
{
    ConfigWorld world;
    // Only string values are applied. The dword and hex(b) values are skipped, so both INI values
    // stand.
    world.writeHive(Hive::CurrentUser,
        std::string(kUserBrowser)
            + "\"KioskMode\"=dword:00000001\r\n"
              "\"TabWidth\"=hex(b):2c,01,00,00,00,00,00,00\r\n");
    const CZELConfiguration c = world.read("[Browser]\nKioskMode=FALSE\nTabWidth=90\n");
    EXPECT_FALSE(c.Browser.KioskMode);
    EXPECT_EQ(c.Browser.TabWidth, 90);
}

TEST(RegistryOverlay, TheUserHiveWinsOverTheMachineHive)
{
    ConfigWorld world;
    // The machine hive is applied first and the user hive after it. Title therefore ends as
    // "User", while the machine TabWidth survives because the user hive has none.
    world.writeHive(Hive::LocalMachine,
        std::string(kMachineBrowser)
            + "\"Title\"=\"Machine\"\r\n"
              "\"TabWidth\"=\"150\"\r\n");
    world.writeHive(Hive::CurrentUser, std::string(kUserBrowser) + "\"Title\"=\"User\"\r\n");
    const CZELConfiguration c = world.read("[Browser]\nTitle=File\nTabWidth=90\n");
    EXPECT_EQ(c.Browser.Title, "User");
    EXPECT_EQ(c.Browser.TabWidth, 150);
}

TEST(RegistryOverlay, RegistryTextIsConvertedByKind)
{
    ConfigWorld world;
    // Each key converts registry text by its kind. For string keys, FALSE gives empty and TRUE
    // gives the key's default. For integers, TRUE gives 0 and "640px" gives 640. For booleans,
    // "yes" is false.
    world.writeHive(Hive::CurrentUser,
        std::string(kUserBrowser)
            + "\"Title\"=\"FALSE\"\r\n"
              "\"ExitPage\"=\"TRUE\"\r\n"
              "\"TabWidth\"=\"TRUE\"\r\n"
              "\"WindowHeight\"=\"640px\"\r\n"
              "\"ShowToolBar\"=\"yes\"\r\n"
              "\"StatusBarTimeFormat\"=hex(2):25,00,58,00,25,00,00,00\r\n");
    // X is set so that any expansion of "%X%" would show up in the result.
    world.env["X"] = "expanded";
    const CZELConfiguration c
        = world.read("[Browser]\nTitle=File\nExitPage=about:blank\nTabWidth=90\n");
    EXPECT_EQ(c.Browser.Title, "");
    EXPECT_EQ(c.Browser.ExitPage, ""); // TRUE: the key's default
    EXPECT_EQ(c.Browser.TabWidth, 0); // no TRUE/FALSE handling for numbers
    EXPECT_EQ(c.Browser.WindowHeight, 640);
    EXPECT_FALSE(c.Browser.ShowToolBar);
    EXPECT_EQ(c.Browser.StatusBarTimeFormat, "%X%"); // REG_EXPAND_SZ text is not expanded
}

TEST(RegistryOverlay, ValuesTooLongForTheReadBufferAreIgnored)
{
    ConfigWorld world;
    // The limit lies between these lengths: 1023 characters are taken, while at 1024 the value is
    // ignored and the INI's ExitPage stays.
    const std::string fits(1023, 'a'), tooLong(1024, 'b');
    world.writeHive(Hive::CurrentUser,
        std::string(kUserBrowser) + "\"Title\"=\"" + fits + "\"\r\n\"ExitPage\"=\"" + tooLong
            + "\"\r\n");
    const CZELConfiguration c = world.read("[Browser]\nExitPage=about:blank\n");
    EXPECT_EQ(c.Browser.Title, fits);
    EXPECT_EQ(c.Browser.ExitPage, "about:blank");
}

struct LocationCase {
    std::string written;
    std::string normalised;
};

TEST(RegistryOverlay, ConfigRegLocationIsNormalised)
{
    // A leading backslash is dropped and exactly one trailing backslash is ensured. An empty
    // location stays empty, with no backslash added.
    const LocationCase cases[] = {
        { "\\Software\\Kiosk", "Software\\Kiosk\\" },
        { "Software\\Kiosk", "Software\\Kiosk\\" },
        { "Software\\Kiosk\\", "Software\\Kiosk\\" },
        { "\\Software\\Kiosk\\", "Software\\Kiosk\\" },
        { "", "" },
    };
    for (const LocationCase &k : cases) {
        ConfigWorld world;
        EXPECT_EQ(world.read("[Browser]\nConfigRegLocation=" + k.written + "\n")
                      .Browser.ConfigRegLocation,
            k.normalised)
            << k.written;
    }
}

TEST(RegistryOverlay, TheExtraLocationIsLookedAtAfterTheFixedOne)
{
    ConfigWorld world;
    // The fixed location is read first, then the ConfigRegLocation subtree of the machine hive.
    // Title from the location wins, ExitPage from the fixed key stays because the location lacks
    // it, and other sections such as Security are read there too.
    world.writeHive(Hive::CurrentUser,
        std::string(kUserBrowser)
            + "\"Title\"=\"Fixed\"\r\n"
              "\"ExitPage\"=\"fixed.html\"\r\n");
    world.writeHive(Hive::LocalMachine,
        "[HKEY_LOCAL_MACHINE\\Software\\Kiosk\\Browser]\r\n"
        "\"Title\"=\"Location\"\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Kiosk\\Security]\r\n"
        "\"CheckURLAccess\"=\"TRUE\"\r\n");
    const CZELConfiguration c = world.read("[Browser]\nConfigRegLocation=\\Software\\Kiosk\n");
    EXPECT_EQ(c.Browser.Title, "Location");
    EXPECT_EQ(c.Browser.ExitPage, "fixed.html");
    EXPECT_TRUE(c.Security.CheckURLAccess);
}

TEST(RegistryOverlay, ConfigRegLocationItselfUsesTheLocationHeldBefore)
{
    ConfigWorld world;
    world.writeHive(Hive::LocalMachine,
        "[HKEY_LOCAL_MACHINE\\Software\\Kiosk\\Browser]\r\n"
        "\"ConfigRegLocation\"=\"Software\\\\Other\"\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Other\\Browser]\r\n"
        "\"Title\"=\"Other\"\r\n");
    CZELConfiguration c = world.read("[Browser]\nConfigRegLocation=Software\\Kiosk\n");
    EXPECT_EQ(
        c.Browser.ConfigRegLocation, "Software\\Kiosk\\"); // nothing held before the first read
    // The registry Title is not applied on the first read, so the built-in default title shows.
    EXPECT_EQ(c.Browser.Title, "ZEL v3");
    // This read finds ConfigRegLocation under the held Kiosk location and then reads Title under
    // the Other location it found.
    c.ReadINI();
    EXPECT_EQ(c.Browser.ConfigRegLocation, "Software\\Other\\");
    EXPECT_EQ(c.Browser.Title, "Other");
}

TEST(RegistryOverlay, HiveFilesAreFoundThroughZelRegistryDir)
{
    ConfigWorld world;
    world.writeHive(Hive::CurrentUser, std::string(kUserBrowser) + "\"KioskMode\"=\"TRUE\"\r\n");
    // The variable is saved and restored right after fromEnvironment reads it, so the rest of the
    // process never sees the test folder.
    const char *old = std::getenv("ZEL_REGISTRY_DIR");
    const std::string saved = old ? old : "";
    ::setenv("ZEL_REGISTRY_DIR", (world.dir.path() + "reg").c_str(), 1);
    ConfigEnvironment environment = world.environment();
    environment.registry = platform::Registry::fromEnvironment();
    if (old)
        ::setenv("ZEL_REGISTRY_DIR", saved.c_str(), 1);
    else
        ::unsetenv("ZEL_REGISTRY_DIR");

    world.writeIni("[Browser]\nKioskMode=FALSE\n");
    // The configuration is built by hand from this environment, so its registry comes from the
    // variable rather than from the world's own paths.
    CZELConfiguration c(environment);
    c.AppFolder = world.appFolder;
    c.IniPath = world.iniPath;
    c.ReadINI();
    EXPECT_TRUE(c.Browser.KioskMode);
}

TEST(RegistryOverlay, ADamagedHiveReadsAsEmpty)
{
    ConfigWorld world;
    // Bytes that are no hive file at all. The read goes on as if the hive were empty and keeps the
    // INI Title.
    std::ofstream(world.registryPaths.user, std::ios::binary) << "\x01\x02 not a registry file";
    EXPECT_EQ(world.read("[Browser]\nTitle=File\n").Browser.Title, "File");
}

} // namespace
} // namespace zel
