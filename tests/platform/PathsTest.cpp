// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Paths.h"
#include "../ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace zel::platform;

namespace {

using zel::test::ScopedEnv;

// Under DotPrefixedAndBareNames, bare names and names starting with ".\" or "./" are joined to the
// folder; ".hidden" counts as bare because its dot has no separator after it. Names starting with
// "..", drive-letter names and absolute names only get their backslashes turned into slashes. An
// empty name stays empty.
TEST(Paths, ResolvesConfiguredNamesAgainstTheProgramFolder)
{
    const std::pair<const char *, const char *> cases[] = {
        { "history.txt", "/opt/zel/history.txt" },
        { ".\\logs\\h.txt", "/opt/zel/logs/h.txt" },
        { "./logs/h.txt", "/opt/zel/logs/h.txt" },
        { ".\\", "/opt/zel/" },
        { "logs\\.\\h.txt", "logs/./h.txt" }, // ".\" inside a name is no prefix
        { "..\\x.txt", "../x.txt" },
        { "/a/../b", "/a/../b" },
        { "/var/log/zel.txt", "/var/log/zel.txt" },
        { "C:\\logs\\h.txt", "C:/logs/h.txt" },
        { "\\\\server\\share\\a.ini", "//server/share/a.ini" },
        { ".hidden", "/opt/zel/.hidden" },
        { "", "" },
    };
    for (const auto &[name, expected] : cases) {
        EXPECT_EQ(
            resolvePath(name, "/opt/zel/", RelativePathRule::DotPrefixedAndBareNames), expected)
            << name;
    }
}

// Under EveryRelativeName, anything not starting with a separator is joined to the folder as
// written, even "..\" and "C:\" names. An empty name gives the folder itself.
TEST(Paths, ResolvesTheCommandLineIniAgainstTheProgramFolder)
{
    // Every relative name is taken from the folder, as written after mapping.
    const std::pair<const char *, const char *> cases[] = {
        { "ZEL.ini", "/opt/zel/ZEL.ini" },
        { "sub\\x.ini", "/opt/zel/sub/x.ini" },
        { ".\\x.ini", "/opt/zel/./x.ini" },
        { "..\\x.ini", "/opt/zel/../x.ini" },
        { "C:\\x.ini", "/opt/zel/C:/x.ini" },
        { "/etc/zel/ZEL.ini", "/etc/zel/ZEL.ini" },
        { "\\\\server\\share\\ZEL.ini", "//server/share/ZEL.ini" },
        { "", "/opt/zel/" },
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(resolvePath(name, "/opt/zel/", RelativePathRule::EveryRelativeName), expected)
            << name;
}

TEST(Paths, SmallRules)
{
    // The folder keeps its trailing slash, and a name without any slash has the empty string as
    // its folder.
    EXPECT_EQ(folderOf("/a/b/c"), "/a/b/");
    EXPECT_EQ(folderOf("/c"), "/");
    EXPECT_EQ(folderOf("c"), "");
    EXPECT_TRUE(isAbsolutePath("/etc"));
    EXPECT_TRUE(isAbsolutePath("\\etc"));
    // Only a leading slash or backslash makes a path absolute; a drive letter does not.
    EXPECT_FALSE(isAbsolutePath("C:\\x"));
    EXPECT_FALSE(isAbsolutePath(""));
    EXPECT_TRUE(hasSeparator("a\\b"));
    EXPECT_TRUE(hasSeparator("a/b"));
    EXPECT_FALSE(hasSeparator("ab.ini"));
    EXPECT_EQ(toNativeSeparators("a\\b/c\\"), "a/b/c/");
}

TEST(Paths, ProgramPathIsTheRunningFile)
{
    const std::string path = appPath();
    ASSERT_TRUE(isAbsolutePath(path));
    // realpath resolves the /proc/self/exe link, so appPath must return the resolved file and not
    // a symlink to it.
    char *real = ::realpath("/proc/self/exe", nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(path, real);
    std::free(real);
    EXPECT_EQ(appFolder(), folderOf(path));
    EXPECT_EQ(appFolder().back(), '/');
}

TEST(Paths, FilesAndFolders)
{
    char dir[] = "/tmp/zel-paths-XXXXXX";
    // mkdtemp replaces the XXXXXX in dir itself, so dir and base both name the created folder.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base = dir;
    EXPECT_TRUE(fileExists(base)); // folders count, as for GetFileAttributes
    EXPECT_FALSE(fileExists(base + "/nope"));
    EXPECT_FALSE(fileExists(""));

    {
        ScopedEnv tmp("TMPDIR", "/var/tmp");
        // A set TMPDIR is returned with a slash added; an unset one falls back to "/tmp/".
        EXPECT_EQ(tempFolder(), "/var/tmp/");
    }
    {
        ScopedEnv tmp("TMPDIR", nullptr);
        EXPECT_EQ(tempFolder(), "/tmp/");
    }
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
        // runtimeFolder adds a "zel" subfolder and no trailing slash; without XDG_RUNTIME_DIR it
        // uses a per-user folder under /tmp named by the uid.
        EXPECT_EQ(runtimeFolder(), "/run/user/1000/zel");
    }
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
        EXPECT_EQ(runtimeFolder(), "/tmp/zel-" + std::to_string(getuid()));
    }
    {
        ScopedEnv home("HOME", "/home/kiosk");
        // user-dirs.dirs is looked up in XDG_CONFIG_HOME, here the temp folder.
        ScopedEnv config("XDG_CONFIG_HOME", base.c_str());
        EXPECT_EQ(documentsFolder(), "/home/kiosk/Documents"); // no user-dirs file
        // The temporary stream closes at the end of the statement, so the file is complete before
        // documentsFolder reads it. "$HOME" is expanded, and in the next case the trailing slash
        // of "/srv/docs/" is dropped.
        std::ofstream(base + "/user-dirs.dirs")
            << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
        EXPECT_EQ(documentsFolder(), "/home/kiosk/Dokumente");
        std::ofstream(base + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n";
        EXPECT_EQ(documentsFolder(), "/srv/docs");
    }
    // The file is removed first because rmdir fails on a folder that is not empty.
    std::remove((base + "/user-dirs.dirs").c_str());
    rmdir(dir);
}

} // namespace
