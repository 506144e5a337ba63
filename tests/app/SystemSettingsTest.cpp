// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SystemSettings.h"

#include "../config/ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace zel::platform {
// Failures show the value, not its bytes.
void PrintTo(const RegValue &value, std::ostream *out)
{
    *out << "type " << static_cast<uint32_t>(value.type) << " text \"" << value.text << "\" number "
         << value.number;
}
} // namespace zel::platform

namespace zel {
namespace {

using platform::Hive;
using platform::RegValue;

// kFeatureControlKey with a trailing backslash, so appending a feature name gives its subkey.
const std::string kFeature = std::string(kFeatureControlKey) + "\\";

// A user hive with something of every kind the session touches, some of it absent.
const char *const kBeforeSession
    = R"([HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Policies\System]
"DisableTaskMgr"="kept as text"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer]
"NoClose"=dword:00000002

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings]
"ProxyServer"="old-proxy:8080"
"ProxyEnable"=dword:00000000

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Zones\3]
"1803"=dword:00000001

[HKEY_CURRENT_USER\Software\Microsoft\Internet Explorer\PageSetup]
"header"="Old header"
"margin_top"="0.5"

[HKEY_CURRENT_USER\Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION]
"zel"=hex(b):01,00,00,00,00,00,00,00

[HKEY_CURRENT_USER\Software\Other]
"Unrelated"="stays"

)";

// Every group that is restored, on; the ones that are not restored, off.
const char *const kLockedDown = R"([Browser]
IEBrowserEmulation=11001
DisableScriptDebugging=FALSE
[WindowsSecurity]
EnableWindowsSecurity=TRUE
DisableTaskManager=TRUE
DisableLockWorkstation=TRUE
DisableShutdown=TRUE
[Security]
EnableFileDownload=TRUE
[Printer]
ShowPrintIDDialog=TRUE
[Proxy]
UseCustom=TRUE
ProxyEnable=TRUE
ProxyServer=proxy.example:3128
ProxyOverride=<local>
[PageSetup]
UseCustom=TRUE
Header=Kiosk
)";

// The fixture's registry reads the hive files the world writes, and every check goes through that
// registry.
class SystemSettingsTest : public ::testing::Test {
protected:
    // The name is added to the running set, and the returned owner's predicate reads that same
    // set. Erasing a name later makes that session look like it ended without restoring.
    SettingsOwner owner(const std::string &name)
    {
        SettingsOwner o;
        o.self = name;
        o.running = [this](const std::string &n) { return running.count(n) > 0; };
        running.insert(name);
        return o;
    }

    // The INI text becomes a configuration through the world and is then applied with the
    // fixture's input and registry.
    SystemSettingsOutcome apply(const std::string &ini, const SettingsOwner &who)
    {
        const CZELConfiguration config = world.read(ini);
        return ApplySystemSettings(config, input, registry, who);
    }

    // The exported text of the user hive is compared whole before and after, so a changed type
    // counts as a difference as much as a changed value.
    std::string userHive() const
    {
        return registry.load(Hive::CurrentUser).exportText(Hive::CurrentUser);
    }
    std::optional<RegValue> value(std::string_view key, std::string_view name) const
    {
        return registry.get(Hive::CurrentUser, key, name);
    }

    test::ConfigWorld world;
    platform::Registry registry { world.registryPaths };
    // "zel" is the value name that the feature-control expectations look up. The 0 is the
    // emulation override, which CommandLineEmulationWins sets to 9000.
    SystemSettingsInput input { "zel", 0 };
    std::set<std::string> running;
};

TEST_F(SystemSettingsTest, TheEndOfTheSessionPutsBackExactlyWhatWasThere)
{
    world.writeHive(Hive::CurrentUser, kBeforeSession);
    const std::string before = userHive();
    const SettingsOwner session = owner("session");

    const SystemSettingsOutcome outcome = apply(kLockedDown, session);
    EXPECT_TRUE(outcome.written);
    EXPECT_FALSE(outcome.recovered);
    // During the session: the session's values, in the types the settings have.
    EXPECT_EQ(value(kSystemPoliciesKey, "DisableTaskMgr"), RegValue::dword(1));
    EXPECT_EQ(value(kSystemPoliciesKey, "DisableLockWorkstation"), RegValue::dword(1));
    // NoClose was dword 2 before the session.
    EXPECT_EQ(value(kExplorerPoliciesKey, "NoClose"), RegValue::dword(1));
    EXPECT_EQ(value(kInternetSettingsKey, "ProxyServer"), RegValue::string("proxy.example:3128"));
    EXPECT_EQ(value(kInternetSettingsKey, "ProxyOverride"), RegValue::string("<local>"));
    // AutoConfigURL did not exist before; during the session it is an empty string.
    EXPECT_EQ(value(kInternetSettingsKey, "AutoConfigURL"), RegValue::string(""));
    EXPECT_EQ(value(kInternetSettingsKey, "ProxyEnable"), RegValue::dword(1));
    // Zone 3's 1803 goes from 1 to 0 because EnableFileDownload is on.
    EXPECT_EQ(value(kInternetZone3Key, "1803"), RegValue::dword(0));
    EXPECT_FALSE(value(kInternetZone1Key, "1803")) << "zone 1 is opened, never created";
    EXPECT_EQ(value(kPageSetupKey, "header"), RegValue::string("Kiosk"));
    // headerold keeps the header from before the session. footerold is empty because no footer
    // existed.
    EXPECT_EQ(value(kPageSetupKey, "headerold"), RegValue::string("Old header"));
    EXPECT_EQ(value(kPageSetupKey, "footerold"), RegValue::string(""));
    EXPECT_EQ(value(kPageSetupKey, "margin_top"), RegValue::string("0.75000"));
    // The earlier hex(b) value is replaced by a dword 11001 taken from IEBrowserEmulation.
    EXPECT_EQ(value(kFeature + "FEATURE_BROWSER_EMULATION", "zel"), RegValue::dword(11001));
    // Written although kLockedDown does not name it.
    EXPECT_EQ(value(kFeature + "FEATURE_SCRIPTURL_MITIGATION", "zel"), RegValue::dword(1));
    // A change the session makes later is undone with the rest.
    EXPECT_TRUE(SetSessionValue(registry, kInternetExplorerMainKey, "Later", RegValue::dword(7)));

    // true when this session's restore put the hive back.
    EXPECT_TRUE(RestoreSystemSettings(registry, session));
    EXPECT_EQ(userHive(), before);
}

TEST_F(SystemSettingsTest, ACrashedSessionIsPutBackByTheNextStartBeforeItApplies)
{
    world.writeHive(Hive::CurrentUser, kBeforeSession);
    const std::string before = userHive();
    // The "crashed" owner applies and is then dropped from the running set without restoring.
    ASSERT_TRUE(apply(kLockedDown, owner("crashed")).written);
    running.erase("crashed"); // ended without its restore

    // The next start records the values from before the crashed session, not its values.
    const SettingsOwner next = owner("next");
    // recovered: the crashed session's saved values are put back first, so what "next" saves is
    // the hive from before either session.
    const SystemSettingsOutcome outcome = apply(kLockedDown, next);
    EXPECT_TRUE(outcome.recovered);
    // The lockdown is still applied, because next writes its own values after the recovery.
    EXPECT_EQ(value(kSystemPoliciesKey, "DisableTaskMgr"), RegValue::dword(1));
    EXPECT_TRUE(RestoreSystemSettings(registry, next));
    EXPECT_EQ(userHive(), before);
}

TEST_F(SystemSettingsTest, WhileAnotherSessionRunsTheLastOneToEndRestores)
{
    world.writeHive(Hive::CurrentUser, kBeforeSession);
    const std::string before = userHive();
    const SettingsOwner first = owner("first");
    const SettingsOwner second = owner("second");
    ASSERT_TRUE(apply(kLockedDown, first).written);
    const SystemSettingsOutcome outcome = apply(kLockedDown, second);
    // The first owner is still in the running set, so its saved state is not treated as left over.
    EXPECT_FALSE(outcome.recovered) << "the first session still runs";

    // Another session still runs, so this restore returns false and leaves the lockdown in place.
    EXPECT_FALSE(RestoreSystemSettings(registry, second));
    EXPECT_EQ(value(kSystemPoliciesKey, "DisableTaskMgr"), RegValue::dword(1))
        << "the running session keeps its lockdown";
    // The last session to end restores the values from before the first one.
    EXPECT_TRUE(RestoreSystemSettings(registry, first));
    EXPECT_EQ(userHive(), before);
    // Nothing saved: the end of a session without anything applied changes nothing.
    EXPECT_FALSE(RestoreSystemSettings(registry, first));
    EXPECT_EQ(userHive(), before);
}

// What one configuration writes for the session; every case is also put back exactly.
struct GroupCase {
    const char *name;
    std::string ini;
    std::string userHive;
    std::string machineHive;
    int32_t emulationOverride;
    // During the session: key, value name and expected value; kNone means the value must be
    // absent.
    std::vector<std::tuple<std::string, std::string, std::optional<RegValue>>> during;
};

class SystemSettingsGroups : public SystemSettingsTest,
                             public ::testing::WithParamInterface<GroupCase> { };

TEST_P(SystemSettingsGroups, WritesTheSessionValuesAndPutsThemBack)
{
    const GroupCase &c = GetParam();
    world.writeHive(Hive::CurrentUser, c.userHive);
    // The machine hive is written only when the case supplies one.
    if (!c.machineHive.empty())
        world.writeHive(Hive::LocalMachine, c.machineHive);
    input.emulationOverride = c.emulationOverride;
    const std::string before = userHive();
    const SettingsOwner session = owner("session");

    // The case's text goes on in [Browser].
    ASSERT_TRUE(apply("[Browser]\nDisableScriptDebugging=FALSE\n" + c.ini, session).written);
    for (const auto &[key, name, expected] : c.during)
        EXPECT_EQ(value(key, name), expected) << key << " " << name;
    // The return value is not checked here; the hive comparison below covers the restore.
    RestoreSystemSettings(registry, session);
    EXPECT_EQ(userHive(), before);
}

// 1803 is set to dword 1 in both zones, so any change the session makes shows.
const std::string kZones = "[HKEY_CURRENT_USER\\" + std::string(kInternetZone3Key)
    + "]\n\"1803\"=dword:00000001\n\n[HKEY_CURRENT_USER\\" + std::string(kInternetZone1Key)
    + "]\n\"1803\"=dword:00000001\n\n";
// 0x2af9 is 11001, the value both emulation features hold; GPU rendering holds 5.
const std::string kEmulationValues = "[HKEY_CURRENT_USER\\" + kFeature
    + "FEATURE_BROWSER_EMULATION]\n\"zel\"=dword:00002af9\n\n[HKEY_CURRENT_USER\\" + kFeature
    + "FEATURE_DOCUMENT_COMPATIBLE_MODE]\n\"zel\"=dword:00002af9\n\n[HKEY_CURRENT_USER\\" + kFeature
    + "FEATURE_GPU_RENDERING]\n\"zel\"=dword:00000005\n\n";
// The installed version that EmulationZeroIsTheInstalledVersion turns into 11000.
const std::string kIe11 = "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Internet Explorer]\n"
                          "\"Version\"=\"9.11.19041.0\"\n\"svcVersion\"=\"11.0.19041.0\"\n\n";
const auto kNone = std::optional<RegValue>();

INSTANTIATE_TEST_SUITE_P(Cases, SystemSettingsGroups,
    ::testing::Values(
        GroupCase { "OnlyTheTaskManagerPolicy",
            "[WindowsSecurity]\nEnableWindowsSecurity=TRUE\nDisableTaskManager=TRUE\nDisableLogoff="
            "TRUE\n",
            "", "", 0,
            { { std::string(kSystemPoliciesKey), "DisableTaskMgr", RegValue::dword(1) },
                { std::string(kSystemPoliciesKey), "DisableLockWorkstation", kNone },
                { std::string(kExplorerPoliciesKey), "NoLogoff", kNone } } },
        GroupCase { "PoliciesNeedTheirSwitch", "[WindowsSecurity]\nDisableTaskManager=TRUE\n", "",
            "", 0, { { std::string(kSystemPoliciesKey), "DisableTaskMgr", kNone } } },
        GroupCase { "DownloadsAllowedWinsOverRefused",
            "[Security]\nEnableFileDownload=TRUE\nDisableFileDownload=TRUE\n", kZones, "", 0,
            { { std::string(kInternetZone3Key), "1803", RegValue::dword(0) },
                { std::string(kInternetZone1Key), "1803", RegValue::dword(0) } } },
        GroupCase { "DownloadsRefused", "[Security]\nDisableFileDownload=TRUE\n", kZones, "", 0,
            { { std::string(kInternetZone3Key), "1803", RegValue::dword(3) },
                { std::string(kInternetZone1Key), "1803", RegValue::dword(3) } } },
        GroupCase { "NoZone3NoZone1", "[Security]\nDisableFileDownload=TRUE\n",
            "[HKEY_CURRENT_USER\\" + std::string(kInternetZone1Key)
                + "]\n\"1803\"=dword:00000001\n",
            "", 0, { { std::string(kInternetZone1Key), "1803", RegValue::dword(1) } } },
        GroupCase { "EmulationAbove5999", "IEBrowserEmulation=11001\nDisableGPURendering=FALSE\n",
            "", "", 0,
            { { kFeature + "FEATURE_BROWSER_EMULATION", "zel", RegValue::dword(11001) },
                { kFeature + "FEATURE_DOCUMENT_COMPATIBLE_MODE", "zel", RegValue::dword(11001) },
                { kFeature + "FEATURE_GPU_RENDERING", "zel", RegValue::dword(1) },
                { kFeature + "FEATURE_BLOCK_LMZ_IMG", "zel", RegValue::dword(0) } } },
        GroupCase { "EmulationBelow6000RemovesBoth", "IEBrowserEmulation=7\n", kEmulationValues, "",
            0,
            { { kFeature + "FEATURE_BROWSER_EMULATION", "zel", kNone },
                { kFeature + "FEATURE_DOCUMENT_COMPATIBLE_MODE", "zel", kNone },
                { kFeature + "FEATURE_GPU_RENDERING", "zel", RegValue::dword(5) } } },
        GroupCase { "EmulationZeroIsTheInstalledVersion", "IEBrowserEmulation=0\n", "", kIe11, 0,
            { { kFeature + "FEATURE_BROWSER_EMULATION", "zel", RegValue::dword(11000) },
                { kFeature + "FEATURE_DOCUMENT_COMPATIBLE_MODE", "zel",
                    RegValue::dword(11000) } } },
        GroupCase { "EmulationNegativeLeavesItAlone", "IEBrowserEmulation=-1\n", kEmulationValues,
            "", 0,
            { { kFeature + "FEATURE_BROWSER_EMULATION", "zel", RegValue::dword(11001) },
                { kFeature + "FEATURE_SCRIPTURL_MITIGATION", "zel", RegValue::dword(1) } } },
        GroupCase { "CommandLineEmulationWins", "IEBrowserEmulation=11001\n", "", "", 9000,
            { { kFeature + "FEATURE_BROWSER_EMULATION", "zel", RegValue::dword(9000) } } },
        GroupCase { "FeaturesOff", "EnableIEFeatures=FALSE\n", "", "", 0,
            { { kFeature + "FEATURE_BLOCK_LMZ_SCRIPT", "zel", kNone } } },
        GroupCase { "ProxyOnlyWhereItsKeyExists", "[Proxy]\nUseCustom=TRUE\nProxyServer=p:1\n", "",
            "", 0, { { std::string(kInternetSettingsKey), "ProxyServer", kNone } } },
        GroupCase { "PageSetupWithoutPrintIdentification", "[PageSetup]\nUseCustom=TRUE\n",
            "[HKEY_CURRENT_USER\\" + std::string(kPageSetupKey) + "]\n\"footer\"=\"f\"\n", "", 0,
            { { std::string(kPageSetupKey), "header", RegValue::string("&w&bPage &p of &P") },
                { std::string(kPageSetupKey), "footer", RegValue::string("&u&b&d") },
                { std::string(kPageSetupKey), "headerold", kNone } } }),
    [](const ::testing::TestParamInfo<GroupCase> &info) { return std::string(info.param.name); });

// With no DisableScriptDebugging line, the debugger values are written. They and both folders
// remain after the restore.
TEST_F(SystemSettingsTest, FoldersAndScriptDebuggerValuesStayAfterTheSession)
{
    const SettingsOwner session = owner("session");
    ASSERT_TRUE(
        apply("[Directories]\nSaveAsDirectory=/srv/save\nDownloadDirectory=/srv/dl\n", session)
            .written);
    RestoreSystemSettings(registry, session);
    EXPECT_EQ(value(kInternetExplorerMainKey, "Save Directory"), RegValue::string("/srv/save"));
    EXPECT_EQ(value(kInternetExplorerKey, "Download Directory"), RegValue::string("/srv/dl"));
    EXPECT_EQ(value(kInternetExplorerMainKey, "Disable Script Debugger"), RegValue::string("yes"));
    EXPECT_EQ(value(kInternetExplorerMainKey, "Error Dlg Displayed On Every Error"),
        RegValue::string("no"));
}

TEST_F(SystemSettingsTest, StartPageOfTheMachineTheUserAndThePolicyLaterWins)
{
    // With no value in any hive, the start page is empty.
    EXPECT_EQ(SystemStartPage(registry), "");
    ASSERT_TRUE(registry.set(Hive::LocalMachine, kInternetExplorerMainKey, "Start Page",
        RegValue::string("http://machine.example/")));
    EXPECT_EQ(SystemStartPage(registry), "http://machine.example/");
    ASSERT_TRUE(registry.set(Hive::CurrentUser, kInternetExplorerMainKey, "Start Page",
        RegValue::string("http://user.example/")));
    EXPECT_EQ(SystemStartPage(registry), "http://user.example/");
    // A value that is no string is passed over; the policy's string wins over both.
    ASSERT_TRUE(
        registry.set(Hive::CurrentUser, kStartPagePolicyKey, "Start Page", RegValue::dword(1)));
    // A policy value that is no string is skipped, so the user's string still wins.
    EXPECT_EQ(SystemStartPage(registry), "http://user.example/");
    ASSERT_TRUE(registry.set(Hive::CurrentUser, kStartPagePolicyKey, "Start Page",
        RegValue::string("http://policy.example/")));
    EXPECT_EQ(SystemStartPage(registry), "http://policy.example/");
}

TEST(ProxyEngineFlags, FollowTheProxyKeys)
{
    struct Case {
        std::string proxy;
        std::vector<std::string> flags;
    };
    // With UseCustom off there are no flags. Blanks in ProxyOverride are dropped. ProxyEnable off,
    // or no server, gives --no-proxy-server. An AutoConfigURL gives the PAC flag instead.
    const Case cases[] = {
        { "ProxyEnable=TRUE\nProxyServer=p:1\n", {} }, // UseCustom off: the system's settings
        { "UseCustom=TRUE\nProxyEnable=TRUE\nProxyServer=p:1\nProxyOverride=<local>; *.lan\n",
            { "--proxy-server=p:1", "--proxy-bypass-list=<local>;*.lan" } },
        { "UseCustom=TRUE\nProxyEnable=TRUE\nProxyServer=http=p:1;https=q:2\n",
            { "--proxy-server=http=p:1;https=q:2" } },
        { "UseCustom=TRUE\nProxyEnable=FALSE\nProxyServer=p:1\n", { "--no-proxy-server" } },
        { "UseCustom=TRUE\nProxyEnable=TRUE\n", { "--no-proxy-server" } },
        { "UseCustom=TRUE\nProxyEnable=FALSE\nProxyServer=p:1\nAutoConfigURL=http://c/p.pac\n",
            { "--proxy-pac-url=http://c/p.pac" } },
        // A blank cannot start a switch of its own.
        { "UseCustom=TRUE\nProxyEnable=TRUE\nProxyServer=p:1 --remote-debugging-port=9\n",
            { "--proxy-server=p:1--remote-debugging-port=9" } },
    };
    test::ConfigWorld world;
    for (const Case &c : cases)
        EXPECT_EQ(proxyEngineFlags(world.read("[Proxy]\n" + c.proxy)), c.flags) << c.proxy;
}

TEST(IeUserAgent, TheStationTagIsAddedOnce)
{
    // The station is appended as " ZEL:<station>;".
    EXPECT_EQ(ieUserAgentWithStation("Mozilla/4.0 (compatible)", "KIOSK-7"),
        "Mozilla/4.0 (compatible) ZEL:KIOSK-7;");
    // If the tag is already present, no value is returned, so the tag is never doubled.
    EXPECT_EQ(
        ieUserAgentWithStation("Mozilla/4.0 (compatible) ZEL:KIOSK-7;", "KIOSK-7"), std::nullopt);
}

} // namespace
} // namespace zel
