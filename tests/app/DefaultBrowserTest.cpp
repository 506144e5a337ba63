// SPDX-License-Identifier: GPL-3.0-or-later
// The program as the person's default browser: the mimeapps.list rewrite, the desktop entry and
// where both go.
#include "app/DefaultBrowser.h"

#include <gtest/gtest.h>

#include "../config/ConfigTestSupport.h"

#include <map>

namespace {

using namespace zel;

// The three lines withDefaultBrowser is expected to write, in this order. The "empty" and "other
// section only" cases show that a file without a [Default Applications] section gets a new one at
// its end, preceded by a blank line when other text comes before it.
constexpr const char *kDefaults = "x-scheme-handler/http=zel.desktop\n"
                                  "x-scheme-handler/https=zel.desktop\n"
                                  "text/html=zel.desktop\n";

TEST(DefaultBrowser, MimeAppsKeepsEverythingElse)
{
    // Each case pairs a whole input with the whole expected output. The name is streamed into the
    // failure message so a mismatch shows which case broke.
    const struct {
        const char *name;
        std::string before;
        std::string after;
    } cases[] = {
        { "empty", "", std::string("[Default Applications]\n") + kDefaults },
        { "other section only", "[Added Associations]\ntext/plain=edit.desktop\n",
            std::string("[Added Associations]\ntext/plain=edit.desktop\n\n[Default "
                        "Applications]\n")
                + kDefaults },
        // Another browser's lines are replaced where they stand; the missing ones close the
        // section, before the next one.
        { "replaced in place",
            "[Default Applications]\r\ntext/html=other.desktop\r\nimage/png=view.desktop\r\n"
            "[Added Associations]\r\nx-scheme-handler/http=other.desktop\r\n",
            "[Default Applications]\ntext/html=zel.desktop\nimage/png=view.desktop\n"
            "x-scheme-handler/http=zel.desktop\nx-scheme-handler/https=zel.desktop\n"
            "[Added Associations]\nx-scheme-handler/http=other.desktop\n" },
        { "already set", std::string("[Default Applications]\n") + kDefaults,
            std::string("[Default Applications]\n") + kDefaults },
        { "blanks around the key", "[Default Applications]\n x-scheme-handler/https = a.desktop\n",
            "[Default Applications]\nx-scheme-handler/https=zel.desktop\n"
            "x-scheme-handler/http=zel.desktop\ntext/html=zel.desktop\n" },
    };
    // The "replaced in place" case shows that CR LF input comes back with LF line ends. The same
    // key under another section ([Added Associations]) is left as it stands. In "blanks around the
    // key" the spaced https line is matched after trimming and written back without the blanks,
    // and the two missing keys follow it in kDefaults order.
    for (const auto &c : cases)
        EXPECT_EQ(withDefaultBrowser(c.before, kBrowserDesktopId), c.after) << c.name;
}

TEST(DefaultBrowser, DesktopEntryStartsTheProgramWithTheAddress)
{
    // A space in the path must come out quoted in Exec. %u is the desktop-entry field code through
    // which the launcher passes one URL.
    const std::string entry = browserDesktopEntry("/opt/my zel/zel");
    EXPECT_NE(entry.find("\nExec=\"/opt/my zel/zel\" %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n"),
        std::string::npos)
        << entry;
    // rfind from position 0 serves as a starts-with test.
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    // A double quote and a dollar sign inside the path are each escaped with a backslash within
    // the quoted argument.
    EXPECT_NE(browserDesktopEntry("/a\"b$c").find("Exec=\"/a\\\"b\\$c\" %u"), std::string::npos);
}

TEST(DefaultBrowser, FilesFollowTheXdgFolders)
{
    // The lookup reads from this map, so each step below can add a variable before calling again.
    // A name that is absent yields nullopt.
    std::map<std::string, std::string> vars;
    const platform::EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // With neither HOME nor any XDG variable set there is nowhere to put the file, so the path
    // comes back empty.
    EXPECT_TRUE(defaultBrowserFiles(env).MimeApps.empty());
    vars["HOME"] = "/home/kiosk";
    EXPECT_EQ(defaultBrowserFiles(env).MimeApps, "/home/kiosk/.config/mimeapps.list");
    EXPECT_EQ(
        defaultBrowserFiles(env).DesktopEntry, "/home/kiosk/.local/share/applications/zel.desktop");
    // An absolute XDG_CONFIG_HOME replaces HOME/.config for mimeapps.list, while the data file
    // below keeps the HOME fallback.
    vars["XDG_CONFIG_HOME"] = "/x/config";
    vars["XDG_DATA_HOME"] = "relative"; // not absolute: passed over, as the rules say
    EXPECT_EQ(defaultBrowserFiles(env).MimeApps, "/x/config/mimeapps.list");
    EXPECT_EQ(
        defaultBrowserFiles(env).DesktopEntry, "/home/kiosk/.local/share/applications/zel.desktop");
}

TEST(DefaultBrowser, WritesBothFilesAndKeepsTheUsersOtherDefaults)
{
    test::TempDir dir;
    // An existing default for another type must survive: the expected result keeps the pdf line
    // and adds the three browser lines after it, in the same section.
    dir.write("config/mimeapps.list", "[Default Applications]\napplication/pdf=pdf.desktop\n");
    std::map<std::string, std::string> vars { { "XDG_CONFIG_HOME", dir.path() + "config" },
        { "XDG_DATA_HOME", dir.path() + "data" } };
    const platform::EnvLookup env = [&](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    std::string error;
    // ASSERT stops the test here on failure and prints the error text, since the file reads below
    // would be meaningless without the write.
    ASSERT_TRUE(SetAsDefaultBrowser("/usr/lib/zel/zel", env, error)) << error;
    EXPECT_EQ(test::readFile(dir.path() + "config/mimeapps.list"),
        std::string("[Default Applications]\napplication/pdf=pdf.desktop\n") + kDefaults);
    EXPECT_EQ(test::readFile(dir.path() + "data/applications/zel.desktop"),
        browserDesktopEntry("/usr/lib/zel/zel"));

    // A config folder that is a file: the failure names it.
    vars["XDG_CONFIG_HOME"] = dir.write("plainfile", "x");
    // dir.write returns the path of the plain file just written, so the config "folder" is a file
    // and the write cannot succeed. The error text is expected to name that path.
    EXPECT_FALSE(SetAsDefaultBrowser("/usr/lib/zel/zel", env, error));
    EXPECT_NE(error.find("plainfile"), std::string::npos) << error;
}

} // namespace
