// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigDump.h"
#include "config/ConfigTable.h"

#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace zel {
namespace {

// The lines without their source column (the text after the first TAB).
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    // std::getline drops the newline, and a line with no TAB is kept whole because find returns
    // npos and substr(0, npos) takes the rest of the string.
    for (std::string line; std::getline(in, line);)
        out.push_back(line.substr(0, line.find('\t')));
    return out;
}

// The source column of the key's line ("" when the line has none or is missing).
std::string sourceOf(const std::string &dump, const std::string &key)
{
    std::istringstream in(dump);
    // The key is given with its section, as "[Browser] Title", so the prefix test on key + "="
    // matches only that section's line; the first matching line wins.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) {
            const size_t tab = line.find('\t');
            // The source keeps its leading "; ", which is why every expected source below starts
            // with it.
            return tab == std::string::npos ? std::string() : line.substr(tab + 1);
        }
    return {};
}

bool contains(const std::vector<std::string> &all, const std::string &line)
{
    // Whole-line equality: a line that only begins with the expected text does not count.
    return std::find(all.begin(), all.end(), line) != all.end();
}

TEST(DumpConfiguration, OneLinePerKeyInReadingOrderThenTheDerivedValues)
{
    test::ConfigWorld world;
    CZELConfiguration c = world.read("[Browser]\nKioskMode=TRUE\nTabWidth=150\nTitle=Branch\n");
    c.CommandLineURL = "https://catalogue.example/";
    c.CachePath = "/tmp/zel_cache";
    const std::vector<std::string> out = lines(dumpConfiguration(c));

    // One line per table key plus five [Derived] lines; no section header or blank line is
    // printed.
    ASSERT_EQ(out.size(), keyTable().size() + 5);
    // Lines follow the table, not the file. The INI gives KioskMode, TabWidth, Title, yet Title is
    // printed before KioskMode, and ConfigRegLocation, absent from the INI, comes first with an
    // empty value.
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
    // CommandLineURL and CachePath are set only after reading, so the dump prints the members as
    // they stand when it is called.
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
    // Password is not in the INI yet prints (set): a non-empty value, a default included, is
    // masked.
    EXPECT_TRUE(contains(out, "[Security] Password=(set)"));
    EXPECT_TRUE(contains(out, "[Overrides] ExitBrowser=(set)"));
    // An empty secret prints as empty, so (set) never stands for an empty value.
    EXPECT_TRUE(contains(out, "[Overrides] Logoff="));

    // Password=FALSE reads as an empty string, so there is nothing to mask.
    c = world.read("[Security]\nPassword=FALSE\n");
    EXPECT_TRUE(contains(lines(dumpConfiguration(c)), "[Security] Password="));
}

TEST(DumpConfiguration, ControlCharactersAreEscaped)
{
    // Bytes below 0x20 and 0x7F become \xHH in upper-case hex, while a backslash and bytes from
    // 0x80 up pass unchanged. The literal is split so that \x7f does not take the following c as
    // another hex digit.
    EXPECT_EQ(escapeControlCharacters("a\tb\x01\x7f"
                                      "c\\d \xC3\xA9"),
        "a\\x09b\\x01\\x7Fc\\d \xC3\xA9");
    test::ConfigWorld world;
    // The reader keeps the TAB inside the value; escaping it leaves the line's first TAB free to
    // mark the source column.
    CZELConfiguration c = world.read("[MenuItems]\nAppPrint=&Print\tCtrl-P\n");
    EXPECT_TRUE(contains(lines(dumpConfiguration(c)), "[MenuItems] AppPrint=&Print\\x09Ctrl-P"));
    // Set after reading: an unescaped newline would split the key's line in two.
    c.Browser.Title = "two\nlines";
    EXPECT_TRUE(contains(lines(dumpConfiguration(c)), "[Browser] Title=two\\x0Alines"));
}

TEST(DumpConfiguration, EachValueSaysWhereItCameFrom)
{
    test::ConfigWorld world;
    // The user hive sets KioskMode as a string and ShowToolBar as a DWORD.
    world.writeHive(platform::Hive::CurrentUser,
        "[HKEY_CURRENT_USER\\Software\\Tarnhelm\\Quillon\\Browser]\r\n"
        "\"KioskMode\"=\"TRUE\"\r\n"
        "\"ShowToolBar\"=dword:00000000\r\n");
    // The machine value sits under Software\Kiosk, the location the INI's ConfigRegLocation names.
    world.writeHive(platform::Hive::LocalMachine,
        "[HKEY_LOCAL_MACHINE\\Software\\Kiosk\\Security]\r\n"
        "\"CheckURLAccess\"=\"TRUE\"\r\n");
    CZELConfiguration c = world.read("; terminal\n"
                                     "[Browser]\n"
                                     "ConfigRegLocation=Software\\Kiosk\n"
                                     "KioskMode=FALSE\n"
                                     "Title=A;b\n"
                                     "ShowToolBar=TRUE\n"
                                     "DefaultFontSize=9\n"
                                     "DisableNewTab=TRUE\n"
                                     "[Files]\n"
                                     "HistoryFile=history.txt\n"
                                     "[Inactivity]\n"
                                     "InactivityTimer=TRUE\n"
                                     "InactivityAction=Restart\n");
    const std::vector<ValueSource> sources = valueSources(c, world.iniPath, world.iniPath);
    // With sources given, each table line gets a TAB and its source after the value.
    const std::string dump = dumpConfiguration(c, &sources);
    const std::string user = world.registryPaths.user;
    const std::string machine = world.registryPaths.machine;
    struct Case {
        const char *key;
        std::string source;
    };
    // A changed default names the key that changed it, with the inactivity action in lower case;
    // DefaultFontSize=9 ends at 4, so its source notes the limits.
    const Case cases[] = {
        { "[Browser] ConfigRegLocation", "; ZEL.ini:3" },
        // The overlay wins over the file's line and is named with its hive file.
        { "[Browser] KioskMode",
            "; registry HKCU\\Software\\Tarnhelm\\Quillon\\Browser value KioskMode (" + user
                + ")" },
        { "[Security] CheckURLAccess",
            "; registry HKLM\\Software\\Kiosk\\Security value CheckURLAccess (" + machine + ")" },
        // A value the overlay ignores (a DWORD) leaves the file's line as the source.
        { "[Browser] ShowToolBar", "; ZEL.ini:6" },
        { "[Browser] Title", "; ZEL.ini:5" },
        { "[Browser] TabWidth", "; built-in default" },
        { "[Security] RestartOnClose",
            "; built-in default, then changed by [Inactivity] InactivityAction=restart" },
        { "[Buttons] NewTab", "; built-in default, then changed by [Browser] DisableNewTab=TRUE" },
        { "[Browser] DefaultFontSize", "; ZEL.ini:7, then changed by its limits 0 to 4" },
        // A file name made absolute is the file the INI names.
        { "[Files] HistoryFile", "; ZEL.ini:10" },
        { "[jotter] JotterURL", "; not read: no zeljotter beside the program" },
    };
    for (const Case &k : cases)
        EXPECT_EQ(sourceOf(dump, k.key), k.source) << k.key;
    // The key and value stay the text before the TAB, also for a value with a ";".
    EXPECT_TRUE(contains(lines(dump), "[Browser] Title=A;b"));
    // The file says FALSE, but the user hive's TRUE is the value printed.
    EXPECT_TRUE(contains(lines(dump), "[Browser] KioskMode=TRUE"));
    // The derived values have no source column.
    EXPECT_EQ(sourceOf(dump, "[Derived] IniPath"), "");
}

} // namespace
} // namespace zel
