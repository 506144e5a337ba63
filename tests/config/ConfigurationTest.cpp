// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/Configuration.h"
#include "config/ConfigTable.h"

#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zel {
namespace {

using platform::Hive;
using test::ConfigWorld;

// Every member as its default, the way the table states it.
void expectDefault(const KeyInfo &key, const CZELConfiguration &c)
{
    // Each kind is compared through its own table accessor, and the message names section and key
    // so a failing entry can be found in the table.
    switch (key.kind) {
    case KeyKind::String:
        EXPECT_EQ(key.stringIn(c), key.defaultString) << key.section << " " << key.key;
        break;
    case KeyKind::Int:
        EXPECT_EQ(key.intIn(c), key.defaultInt) << key.section << " " << key.key;
        break;
    case KeyKind::Bool:
        EXPECT_EQ(key.boolIn(c), key.defaultBool) << key.section << " " << key.key;
        break;
    }
}

TEST(ReadINI, AFileWithOnlyAHomePageLeavesEveryOtherKeyAtItsDefault)
{
    ConfigWorld world;
    const CZELConfiguration c = world.read("[Browser]\nHomePage=https://library.example/\n");
    EXPECT_EQ(c.Browser.HomePage, "https://library.example/");
    for (const KeyInfo &key : keyTable()) {
        // member() takes a non-const object, hence the const_cast. Jotter keys are skipped because
        // they stay empty unless the companion program is present.
        if (key.member(const_cast<CZELConfiguration &>(c)) == &c.Browser.HomePage
            || std::string_view(key.section) == "jotter")
            continue;
        expectDefault(key, c);
    }
    // Reading the defaults alone raises no missing-file warning.
    EXPECT_TRUE(world.warnings.empty());
}

TEST(ReadINI, AMissingFileGivesEveryKeyItsDefault)
{
    ConfigWorld world;
    CZELConfiguration c = world.make();
    // With IniPath naming a file that does not exist, ReadINI leaves every member at its default.
    c.IniPath = world.appFolder + "absent.ini";
    c.ReadINI();
    for (const KeyInfo &key : keyTable())
        if (std::string_view(key.section) != "jotter")
            expectDefault(key, c);
}

TEST(ReadINI, ValuesOfEachKindFollowTheTrueFalseRules)
{
    ConfigWorld world;
    const CZELConfiguration c = world.read(R"([Browser]
Title=FALSE
HomePage=TRUE
ExitPage=
StatusBarTimeFormat=%H:%M
DefaultZoomLevel=
WindowHeight=TRUE
TabWidth=FALSE
CloseDelayMiliSeconds=12abc
SecureModeDelayStart=abc
KioskMode=1
ShowToolBar=yes
StartMaximized=true
ShowStatusBar=On
[Security]
Password=FALSE
[GoogleAPI]
GOOGLE_API_KEY=FALSE
)");
    // String keys: FALSE gives an empty string, TRUE leaves the default (the home page stays the
    // built-in one), and an empty value stays empty.
    EXPECT_EQ(c.Browser.Title, "");
    EXPECT_EQ(c.Browser.HomePage, "https://start.duckduckgo.com/");
    EXPECT_EQ(c.Browser.ExitPage, "");
    EXPECT_EQ(c.Browser.StatusBarTimeFormat, "%H:%M");
    // Integer keys: an empty value and TRUE give -1 here and FALSE gives 0. Leading digits are
    // taken, so 12abc gives 12, and text with no digits gives 0.
    EXPECT_EQ(c.Browser.DefaultZoomLevel, -1);
    EXPECT_EQ(c.Browser.WindowHeight, -1);
    EXPECT_EQ(c.Browser.TabWidth, 0);
    EXPECT_EQ(c.Browser.CloseDelayMiliSeconds, 12);
    EXPECT_EQ(c.Browser.SecureModeDelayStart, 0);
    // Bool keys: only TRUE, in any letter case, counts as true; 1, yes and On all read as false.
    EXPECT_FALSE(c.Browser.KioskMode);
    EXPECT_FALSE(c.Browser.ShowToolBar); // default TRUE, but "yes" is not TRUE
    EXPECT_TRUE(c.Browser.StartMaximized);
    EXPECT_FALSE(c.Browser.ShowStatusBar);
    // FALSE empties secret keys too.
    EXPECT_EQ(c.Security.Password, "");
    EXPECT_EQ(c.GoogleAPI.GOOGLE_API_KEY, "");
}

TEST(ReadINI, KeysOfTheSameNameInDifferentSectionsAreSeparate)
{
    ConfigWorld world;
    const CZELConfiguration c
        = world.read("[SecondWindow]\nAlwaysOnTop=TRUE\n[Dialogs]\nAlwaysOnTop=TRUE\n");
    // Browser's own AlwaysOnTop keeps its default although two other sections set the same name.
    EXPECT_FALSE(c.Browser.AlwaysOnTop);
    EXPECT_TRUE(c.SecondWindow.AlwaysOnTop);
    EXPECT_TRUE(c.Dialogs.AlwaysOnTop);
}

struct ClampCase {
    std::string ini;
    int32_t fontSize;
    int32_t tabLabelLength;
};

TEST(ReadINI, FontSizeAndTabLabelLengthAreLimited)
{
    // Expected pairs after reading. The defaults are 2 and 1024. DefaultFontSize is held to 0..4,
    // so 9 gives 4 and -3 gives 0. TabLabelLength is capped only from above at 1024, so -5 stays
    // -5. Values on the limits are kept.
    const ClampCase cases[] = {
        { "", 2, 1024 },
        { "DefaultFontSize=9\nTabLabelLength=5000\n", 4, 1024 },
        { "DefaultFontSize=-3\nTabLabelLength=10\n", 0, 10 },
        { "DefaultFontSize=3\nTabLabelLength=-5\n", 3, -5 },
        { "DefaultFontSize=4\nTabLabelLength=1024\n", 4, 1024 },
    };
    for (const ClampCase &k : cases) {
        ConfigWorld world;
        const CZELConfiguration c = world.read("[Browser]\n" + k.ini);
        EXPECT_EQ(c.Browser.DefaultFontSize, k.fontSize) << k.ini;
        EXPECT_EQ(c.Browser.TabLabelLength, k.tabLabelLength) << k.ini;
    }
}

TEST(ReadINI, FontSizeFromTheRegistryIsLimitedToo)
{
    ConfigWorld world;
    world.writeHive(Hive::CurrentUser,
        "[HKEY_CURRENT_USER\\Software\\Tarnhelm\\Quillon\\Browser]\r\n"
        "\"DefaultFontSize\"=\"7\"\r\n");
    // The user hive's 7 also ends at 4, so the limits are applied after the registry has overlaid
    // the file.
    EXPECT_EQ(world.read("").Browser.DefaultFontSize, 4);
}

TEST(ReadINI, DisabledWindowsAndTabsLoseTheirButtons)
{
    ConfigWorld world;
    // Disabling new windows and tabs empties their button texts, even when the file sets them.
    CZELConfiguration c = world.read("[Browser]\nDisableNewWindow=TRUE\nDisableNewTab=TRUE\n"
                                     "[Buttons]\nNew=Open window\nNewTab=Open tab\n");
    EXPECT_EQ(c.Buttons.New, "");
    EXPECT_EQ(c.Buttons.NewTab, "");

    // A fresh read: New keeps the file's text and NewTab, not set here, shows its default.
    c = world.read("[Browser]\nDisableNewWindow=FALSE\n[Buttons]\nNew=Open window\n");
    EXPECT_EQ(c.Buttons.New, "Open window");
    EXPECT_EQ(c.Buttons.NewTab, "New Tab");
}

struct RestartCase {
    std::string ini;
    bool restartOnClose;
};

TEST(ReadINI, ARestartActionTurnsRestartOnCloseOn)
{
    // A Restart action with its timer on forces RestartOnClose on, even over an explicit FALSE.
    // The action is matched whole in any case, so restarts does not count. A timer set to FALSE
    // has no effect, and RestartOnClose=TRUE alone stays on.
    const RestartCase cases[] = {
        { "[Inactivity]\nInactivityTimer=TRUE\nInactivityAction=Restart\n[Security]"
          "\nRestartOnClose=FALSE\n",
            true },
        { "[Inactivity]\nInactivityTimer=FALSE\nInactivityAction=restart\n", false },
        { "[Inactivity]\nInactivityTimer=TRUE\nInactivityAction=exit\n", false },
        { "[Inactivity]\nInactivityTimer=TRUE\nInactivityAction=restarts\n", false },
        { "[Activity]\nActivityTimer=TRUE\nActivityAction=RESTART\n", true },
        { "[Activity]\nActivityTimer=FALSE\nActivityAction=restart\n", false },
        { "[Security]\nRestartOnClose=TRUE\n", true },
    };
    for (const RestartCase &k : cases) {
        ConfigWorld world;
        EXPECT_EQ(world.read(k.ini).Security.RestartOnClose, k.restartOnClose) << k.ini;
    }
}

TEST(ReadINI, NoOpenInIEListSwitchesTheEngineChecksOff)
{
    ConfigWorld world;
    // Without a CheckOpenIEFile both checks are switched off, even though the file asks for them.
    CZELConfiguration c = world.read("[Browser]\nCheckOpenIE=TRUE\nCheckOpenCEF=TRUE\n");
    EXPECT_FALSE(c.Browser.CheckOpenIE);
    EXPECT_FALSE(c.Browser.CheckOpenCEF);

    c = world.read(
        "[Browser]\nCheckOpenIE=TRUE\nCheckOpenCEF=TRUE\n[Files]\nCheckOpenIEFile=ie.txt\n");
    EXPECT_TRUE(c.Browser.CheckOpenIE);
    EXPECT_TRUE(c.Browser.CheckOpenCEF);
    // With the list named, both checks stay on and the name is taken from the program folder.
    EXPECT_EQ(c.Files.CheckOpenIEFile, world.appFolder + "ie.txt");
}

TEST(ReadINI, TheHomePageIsEnvironmentExpanded)
{
    ConfigWorld world;
    // Variables are looked up through the world's env map, not the process environment.
    world.env["DEMO"] = "/srv/demo";
    CZELConfiguration c
        = world.read("[Browser]\nHomePage=file://%DEMO%/index.html\nTitle=%DEMO%\n");
    EXPECT_EQ(c.Browser.HomePage, "file:///srv/demo/index.html");
    EXPECT_EQ(c.Browser.Title, "%DEMO%"); // only the home page is expanded

    // An unset %NAME% is left as written, percent signs included.
    c = world.read("[Browser]\nHomePage=file://%NOT_SET%/index.html\n");
    EXPECT_EQ(c.Browser.HomePage, "file://%NOT_SET%/index.html");
}

TEST(ReadINI, AKeyRemovedBeforeAReReadReturnsToItsDefault)
{
    ConfigWorld world;
    CZELConfiguration c = world.read("[Browser]\nTitle=Branch library\nTabWidth=90\n");
    EXPECT_EQ(c.Browser.Title, "Branch library");
    // Re-reading the same object after the keys are removed gives the defaults back: ReadINI
    // resets the members before applying the file.
    world.writeIni("[Browser]\n");
    c.ReadINI();
    EXPECT_EQ(c.Browser.Title, "ZEL v3");
    EXPECT_EQ(c.Browser.TabWidth, 200);
}

TEST(ReadINI, JotterKeysAreReadOnlyWhenTheCompanionProgramIsThere)
{
    ConfigWorld world;
    const std::string ini = "[jotter]\nJotterButton=Notes\n";
    // Without zeljotter beside the program the jotter keys stay empty, even the URL default, and
    // no program path is set.
    CZELConfiguration absent = world.read(ini);
    EXPECT_EQ(absent.jotter.JotterButton, "");
    EXPECT_EQ(absent.jotter.JotterURL, "");
    EXPECT_EQ(absent.JotterProgramPath, "");

    const std::string program = world.dir.write("app/zeljotter", "#!/bin/sh\n");
    CZELConfiguration present = world.read(ini);
    EXPECT_EQ(present.jotter.JotterButton, "Notes");
    // Once the program exists, set keys are read, unset ones take their defaults and the program's
    // full path is recorded.
    EXPECT_EQ(present.jotter.JotterURL, "https://jotter.example.org/");
    EXPECT_EQ(present.JotterProgramPath, program);

    // Removed later: the members keep what they held.
    std::filesystem::remove(program);
    world.writeIni("[jotter]\nJotterButton=Other\n");
    // The program is gone before this read: the jotter members keep their old values (Notes, not
    // Other) and only the path is cleared.
    present.ReadINI();
    EXPECT_EQ(present.jotter.JotterButton, "Notes");
    EXPECT_EQ(present.JotterProgramPath, "");
}

TEST(ReadINI, TheJotterIsLookedForBesideTheProgramFileNotTheAppCommandLineFolder)
{
    ConfigWorld world;
    world.dir.write("app/zeljotter", "");
    world.writeIni("[jotter]\nJotterButton=Notes\n");
    CZELConfiguration c = world.make();
    // AppFolder is moved away, yet the jotter is still found through the environment's
    // programFolder.
    c.AppFolder = world.dir.path() + "elsewhere/";
    c.ReadINI();
    EXPECT_EQ(c.jotter.JotterButton, "Notes");
}

TEST(ReadINI, WholeSectionsAreKeptAsLinesAndRefilledByEachRead)
{
    ConfigWorld world;
    std::string ini = "[Addons]\n";
    for (int i = 1; i <= 25; ++i)
        ini += "addon" + std::to_string(i) + "=/opt/addons/a" + std::to_string(i) + ".so\n";
    ini += "[MultipleHomeTabs]\nt1=https://a.example/?x=1\nt2=https://b.example/"
           "\n[TabNamesForced]\nCatalogue=catalog\n";
    CZELConfiguration c = world.read(ini);
    // All 25 entries are kept as raw key=value lines in file order, and an = inside a value is
    // left untouched.
    ASSERT_EQ(c.Addons.size(), 25u);
    EXPECT_EQ(c.Addons.front(), "addon1=/opt/addons/a1.so");
    EXPECT_EQ(c.Addons.back(), "addon25=/opt/addons/a25.so");
    EXPECT_EQ(c.MultipleHomeTabs,
        (std::vector<std::string> { "t1=https://a.example/?x=1", "t2=https://b.example/" }));
    EXPECT_EQ(c.TabNamesForced, std::vector<std::string> { "Catalogue=catalog" });

    // A second read replaces the lists instead of appending, so the size stays 25.
    c.ReadINI();
    EXPECT_EQ(c.Addons.size(), 25u);

    std::vector<std::string> scripts { "existing" };
    world.writeIni("[PageScripts]\nscript1=a.txt\nscript2=b.txt\n");
    // ReadSection appends to the vector it is given and returns the new size: one existing line
    // plus two read gives 3.
    EXPECT_EQ(c.ReadSection("PageScripts", scripts), 3u);
    EXPECT_EQ(scripts.back(), "script2=b.txt");
}

// --- file names ------------------------------------------------------------------------

struct ResolveCase {
    std::string value;
    std::string expected;
};

TEST(ResolveFilePath, NamesAreTakenFromTheProgramFolder)
{
    ConfigWorld world;
    CZELConfiguration c = world.make();
    c.AppFolder = "/opt/zel/";
    const ResolveCase cases[] = {
        { "", "" },
        { "history.txt", "/opt/zel/history.txt" },
        { ".\\logs\\h.txt", "/opt/zel/logs/h.txt" },
        { "./logs/h.txt", "/opt/zel/logs/h.txt" },
        { "/var/log/zel/h.txt", "/var/log/zel/h.txt" },
        { "logs\\h.txt", "logs/h.txt" },
        { "/a/../b.txt", "/a/../b.txt" },
        { "/srv/x.\\y.txt", "/srv/x./y.txt" }, // ".\" inside a name is not the program folder
        { "http://lists.example/urls.txt", "http://lists.example/urls.txt" },
        { "https://lists.example/urls.txt", "https://lists.example/urls.txt" },
        { "httpdocs.txt", "httpdocs.txt" }, // begins with "http": left as it is
        { "HTTP://lists.example/urls.txt", "HTTP://lists.example/urls.txt" },
    };
    for (const ResolveCase &k : cases) {
        std::string value = k.value;
        // The second argument asks for a warning when the resolved file is missing.
        c.ResolveFilePath(value, true);
        EXPECT_EQ(value, k.expected) << k.value;
    }
}

TEST(ResolveFilePath, OnlyMissingFilesWarnAndAddressesAreNeverChecked)
{
    ConfigWorld world;
    CZELConfiguration c = world.make();
    world.dir.write("app/present.html", "<p>");
    std::string present = "present.html", missing = "missing.html",
                address = "http://nowhere.invalid/x", quiet = "quiet.html";
    c.ResolveFilePath(present, true);
    c.ResolveFilePath(missing, true);
    c.ResolveFilePath(address, true);
    c.ResolveFilePath(quiet, false);
    // Only one warning: the present file exists, the address is never checked, and quiet was
    // resolved with warnings off.
    ASSERT_EQ(world.warnings.size(), 1u);
    // The warning text is a header, a blank line, then the full resolved path.
    EXPECT_EQ(world.warnings[0], "Warning:\n\nFile not found: " + world.appFolder + "missing.html");
    EXPECT_EQ(missing, world.appFolder + "missing.html"); // kept although missing
}

TEST(ReadINI, EveryResolvedKeyIsResolvedAndNoOtherFileKey)
{
    ConfigWorld world;
    std::string ini;
    std::string section;
    for (const KeyInfo &key : keyTable()) {
        // Every string key outside jotter is written as name_<key>, with a section header each
        // time the table's section changes.
        if (key.kind != KeyKind::String || std::string_view(key.section) == "jotter")
            continue;
        if (section != key.section) {
            section = key.section;
            ini += "[" + section + "]\n";
        }
        ini += std::string(key.key) + "=name_" + key.key + "\n";
    }
    CZELConfiguration c = world.read(ini);
    for (const KeyInfo &key : keyTable()) {
        if (key.kind != KeyKind::String || std::string_view(key.section) == "jotter"
            || key.member(c) == &c.Browser.ConfigRegLocation)
            continue;
        const std::string written = std::string("name_") + key.key;
        // Keys marked kResolve must come back under the program folder and every other string key
        // unchanged, so a wrong flag in the table fails here.
        EXPECT_EQ(key.stringIn(c), key.is(kResolve) ? world.appFolder + written : written)
            << key.section << " " << key.key;
    }
}

TEST(ReadINI, MissingFileWarningsComeInTheFixedOrder)
{
    ConfigWorld world;
    // Written in a shuffled order; every file is missing.
    const std::string ini = R"([Files]
ConfirmCloseMessageFile=confirm.html
PolicyFile=policy.html
NewWindowInitFile=newwin.txt
CheckOnTopFile=ontop.txt
AccessMessageFile=access.html
CheckURLFile=urls.txt
HistoryFile=history.txt
CertificateBadFile=cert.html
CheckOpenIEFile=ie.txt
LoadErrorFile=error.html
FilterDLL=filter.so
SaveAsErrorMessageFile=saveas.html
ExecuteFilterFile=exec.txt
UserAgentFilterFile=ua.txt
AuthenticationMessageFile=auth.html
ProtocolFilterFile=proto.txt
[Activity]
ActivitySecondWarnMessageFile=second.html
ActivityWarnMessageFile=warn.html
ActivityMessageFile=activity.html
[Inactivity]
InactivityMessageFile=inactivity.html
[Printer]
CheckPrinterMessage=printermsg.html
CheckPrinterFile=printers.txt
PrintingMessageFile=printing.html
)";
    // Warnings come in a fixed order that does not follow the file. Only these 13 of the 23
    // missing names warn; the other ten give no warning.
    world.read(ini);
    const std::vector<std::string> expectedOrder = {
        "urls.txt",
        "access.html",
        "ontop.txt",
        "newwin.txt",
        "policy.html",
        "printing.html",
        "printers.txt",
        "printermsg.html",
        "inactivity.html",
        "activity.html",
        "warn.html",
        "second.html",
        "confirm.html",
    };
    std::vector<std::string> expected;
    for (const std::string &name : expectedOrder)
        expected.push_back("Warning:\n\nFile not found: " + world.appFolder + name);
    // Exact equality also shows that no name warns twice.
    EXPECT_EQ(world.warnings, expected);
}

TEST(ReadINI, EveryReadRepeatsTheMissingFileWarnings)
{
    ConfigWorld world;
    CZELConfiguration c = world.read("[Files]\nPolicyFile=policy.html\n");
    // The second read warns again about the same missing file, giving 2: warnings are not
    // remembered between reads.
    c.ReadINI();
    EXPECT_EQ(world.warnings.size(), 2u);
}

} // namespace
} // namespace zel
