// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigDump.h"
#include "config/ConfigTable.h"

#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace zel {
namespace {

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

bool contains(const std::vector<std::string> &all, const std::string &line)
{
    return std::find(all.begin(), all.end(), line) != all.end();
}

TEST(DumpConfiguration, OneLinePerKeyInReadingOrderThenTheDerivedValues)
{
    test::ConfigWorld world;
    CZELConfiguration c = world.read("[Browser]\nKioskMode=TRUE\nTabWidth=150\nTitle=Branch\n");
    c.CommandLineURL = "https://catalogue.example/";
    c.CachePath = "/tmp/zel_cache";
    const std::vector<std::string> out = lines(dumpConfiguration(c));

    ASSERT_EQ(out.size(), keyTable().size() + 5);
    EXPECT_EQ(out[0], "[Browser] ConfigRegLocation=");
    EXPECT_EQ(out[1], "[Browser] IniFileVersion=3.05");
    EXPECT_EQ(out[2], "[Browser] Title=Branch");
    EXPECT_EQ(out[3], "[Browser] KioskMode=TRUE");
    EXPECT_TRUE(contains(out, "[Browser] TabWidth=150"));
    EXPECT_TRUE(contains(out, "[Browser] WindowHeight=-1"));
    EXPECT_TRUE(contains(out, "[Browser] ShowToolBar=TRUE"));
    EXPECT_TRUE(contains(out, "[SecondWindow] AlwaysOnTop=FALSE"));
    EXPECT_EQ(out[keyTable().size() - 1], "[GoogleAPI] GOOGLE_DEFAULT_CLIENT_SECRET=");
    const size_t d = keyTable().size();
    EXPECT_EQ(out[d + 0], "[Derived] AppPath=" + world.appFolder + "zel");
    EXPECT_EQ(out[d + 1], "[Derived] AppFolder=" + world.appFolder);
    EXPECT_EQ(out[d + 2], "[Derived] IniPath=" + world.iniPath);
    EXPECT_EQ(out[d + 3], "[Derived] CommandLineURL=https://catalogue.example/");
    EXPECT_EQ(out[d + 4], "[Derived] CachePath=/tmp/zel_cache");
}

TEST(DumpConfiguration, SecretsNeverAppear)
{
    test::ConfigWorld world;
    CZELConfiguration c = world.read("[Overrides]\nExitBrowser=open sesame\nLogoff=\n");
    std::string dump = dumpConfiguration(c);
    EXPECT_EQ(dump.find("tulipgate7QX"), std::string::npos);
    EXPECT_EQ(dump.find("open sesame"), std::string::npos);
    const std::vector<std::string> out = lines(dump);
    EXPECT_TRUE(contains(out, "[Security] Password=(set)"));
    EXPECT_TRUE(contains(out, "[Overrides] ExitBrowser=(set)"));
    EXPECT_TRUE(contains(out, "[Overrides] Logoff="));

    c = world.read("[Security]\nPassword=FALSE\n");
    EXPECT_TRUE(contains(lines(dumpConfiguration(c)), "[Security] Password="));
}

TEST(DumpConfiguration, ControlCharactersAreEscaped)
{
    EXPECT_EQ(escapeControlCharacters("a\tb\x01\x7f"
                                      "c\\d \xC3\xA9"),
        "a\\x09b\\x01\\x7Fc\\d \xC3\xA9");
    test::ConfigWorld world;
    CZELConfiguration c = world.read("[MenuItems]\nAppPrint=&Print\tCtrl-P\n");
    EXPECT_TRUE(contains(lines(dumpConfiguration(c)), "[MenuItems] AppPrint=&Print\\x09Ctrl-P"));
    c.Browser.Title = "two\nlines";
    EXPECT_TRUE(contains(lines(dumpConfiguration(c)), "[Browser] Title=two\\x0Alines"));
}

} // namespace
} // namespace zel
