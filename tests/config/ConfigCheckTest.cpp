// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigCheck.h"

#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

std::vector<ConfigFinding> check(test::ConfigWorld &world, const std::string &ini)
{
    CZELConfiguration c = world.read(ini);
    return checkConfiguration(platform::ProfileFile::parse(ini), c);
}

TEST(CheckConfiguration, ACleanFileReportsNothing)
{
    test::ConfigWorld world;
    world.dir.write("app/policy.html", "<p>");
    EXPECT_EQ(check(world, "; comment\n[Browser]\nkioskmode=true\nTabWidth=+150\nDefaultFontSize=FALSE\n"
                           "WindowHeight=\n[Files]\nPolicyFile=policy.html\nHistoryFile=not-yet.txt\n"
                           "CheckURLFile=https://lists.example/urls.txt\n[MultipleHomeTabs]\nt=https://a.example/\n"),
              std::vector<ConfigFinding>{});
}

TEST(CheckConfiguration, ReportsWhatReadsDifferentlyFromHowItLooks)
{
    test::ConfigWorld world;
    const std::string ini = R"([Browser]
KiosMode=TRUE
KioskMode=yes
TabWidth=12abc
WindowHeight=tall
DefaultFontSize=9
TabLabelLength=5000
CheckURLAccess=TRUE
Title=One
title=Two
IniFileVersion=3.5
Zzzzzzzz=1
[Brwoser]
X=1
[Files]
PolicyFile=missing.html
[Browser]
Title=Three
[Security]
ShowAccessDialog=0
WindowWidth=99999999999
)";
    const std::string policy = world.appFolder + "missing.html";
    const std::vector<ConfigFinding> expected = {
            {2, "unknown key [Browser] KiosMode (did you mean KioskMode?)"},
            {3, "[Browser] KioskMode=yes reads as FALSE (only TRUE, in any letter case, is true)"},
            {4, "[Browser] TabWidth=12abc reads as 12"},
            {5, "[Browser] WindowHeight=tall reads as 0"},
            {6, "[Browser] DefaultFontSize=9 reads as 4 (limited to 0..4)"},
            {7, "[Browser] TabLabelLength=5000 reads as 1024 (limited to at most 1024)"},
            {8, "unknown key [Browser] CheckURLAccess (did you mean [Security] CheckURLAccess?)"},
            {10, "key [Browser] Title given again; the first, at line 9, is read"},
            {11, "[Browser] IniFileVersion=3.5 fails the version check (this version of ZEL requires 3.05)"},
            {12, "unknown key [Browser] Zzzzzzzz"},
            {13, "unknown section [Brwoser] (did you mean [Browser]?)"},
            {16, "[Files] PolicyFile: file not found: " + policy},
            {17, "section [Browser] given again; only the first, at line 1, is read"},
            {20, "[Security] ShowAccessDialog=0 reads as FALSE (only TRUE, in any letter case, is true)"},
            {21, "unknown key [Security] WindowWidth (did you mean [Browser] WindowWidth?)"},
    };
    EXPECT_EQ(check(world, ini), expected);
}

TEST(CheckConfiguration, OutOfRangeNumbersAndTooManyAddons)
{
    test::ConfigWorld world;
    std::string ini = "[Browser]\nTabWidth=99999999999\n[Addons]\n";
    for (int i = 1; i <= 21; ++i)
        ini += "a" + std::to_string(i) + "=/opt/a" + std::to_string(i) + ".so\n";
    const std::vector<ConfigFinding> expected = {
            {2, "[Browser] TabWidth=99999999999 reads as 2147483647"},
            {24, "[Addons] has 21 lines; only the first 20 are loaded"},
    };
    EXPECT_EQ(check(world, ini), expected);
}

TEST(CheckConfiguration, JotterWithoutTheCompanionProgram)
{
    test::ConfigWorld world;
    EXPECT_EQ(check(world, "[jotter]\nJotterButton=Notes\n"),
              (std::vector<ConfigFinding>{{1, "section [jotter] is not read: the companion program zeljotter is "
                                              "not installed beside the program"}}));
    world.dir.write("app/zeljotter", "");
    EXPECT_EQ(check(world, "[jotter]\nJotterButton=Notes\n"), std::vector<ConfigFinding>{});
}

TEST(CheckConfiguration, FormatsLikeACompiler)
{
    EXPECT_EQ(formatFindings({{12, "unknown key [Browser] KiosMode"}, {0, "no line"}}, "ZEL.ini"),
              "ZEL.ini:12: unknown key [Browser] KiosMode\nZEL.ini: no line\n");
}

TEST(CheckConfiguration, EditDistanceIgnoresCase)
{
    EXPECT_EQ(editDistance("KiosMode", "KioskMode"), 1u);
    EXPECT_EQ(editDistance("kioskmode", "KioskMode"), 0u);
    EXPECT_EQ(editDistance("", "abc"), 3u);
    EXPECT_EQ(editDistance("Brwoser", "Browser"), 2u);
}

} // namespace
} // namespace zel
