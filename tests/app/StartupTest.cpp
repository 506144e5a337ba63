// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Startup.h"
#include "../ScopedEnv.h"
#include "app/AppMain.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"

#include "../config/ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace zel {
namespace {

using platform::Hive;
using test::ConfigWorld;

// Collects the message boxes shown while it lives.
class MessageCapture {
public:
    // Swaps in a presenter that records each text and icon and answers Ok. The destructor puts the
    // previous presenter back, so nested captures undo themselves in scope order.
    MessageCapture()
    {
        m_previous = platform::setMessagePresenter(
            [this](const std::string &text, platform::MessageIcon icon, platform::MessageButtons) {
                texts.push_back(text);
                icons.push_back(icon);
                return platform::MessageResult::Ok;
            });
    }
    ~MessageCapture() { platform::setMessagePresenter(m_previous); }
    std::vector<std::string> texts;
    std::vector<platform::MessageIcon> icons;

private:
    platform::MessagePresenter m_previous;
};

using zel::test::ScopedEnv;

// The outcome of one start: whether prepareConfiguration accepted, and the configuration and state
// it filled in.
struct Started {
    bool ok;
    CZELConfiguration config;
    StartupState state;
};

// IniPath is cleared so prepareConfiguration must find the INI itself from the command line, the
// registry or the program's folder. The program path is "zel" inside world.appFolder.
Started start(ConfigWorld &world, const std::vector<std::string> &args)
{
    Started s { false, world.make(), {} };
    s.config.IniPath.clear();
    s.ok = prepareConfiguration(s.config, s.state, world.appFolder + "zel", args);
    return s;
}

TEST(Startup, RecordsTheProgramAndTheCommandLine)
{
    ConfigWorld world;
    world.writeIni("[Browser]\nIniFileVersion=3.05\n");
    Started s = start(world, { "-ini=ZEL.ini", "https://a.example/?q=a b", "-c=3" });
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.config.AppPath, world.appFolder + "zel");
    EXPECT_EQ(s.config.AppFolder, world.appFolder);
    // The arguments are joined with blanks, and only the one that holds a blank is quoted.
    EXPECT_EQ(s.config.RawCommandLine, "-ini=ZEL.ini \"https://a.example/?q=a b\" -c=3");
    // The address argument becomes CommandLineURL, and -c=3 becomes EmulationOverride. The
    // relative -ini=ZEL.ini resolves against the program's folder to world.iniPath.
    EXPECT_EQ(s.config.CommandLineURL, "https://a.example/?q=a b");
    EXPECT_EQ(s.config.IniPath, world.iniPath);
    EXPECT_EQ(s.state.EmulationOverride, 3);
}

TEST(Startup, TheIniIsBesideTheProgramByDefault)
{
    ConfigWorld world;
    world.writeIni("[Browser]\nIniFileVersion=3.05\nTitle=Beside\n");
    // With no -ini and no registry entry, the INI beside the program is read; the title proves
    // that it was read.
    Started s = start(world, {});
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.config.IniPath, world.iniPath);
    EXPECT_EQ(s.config.Browser.Title, "Beside");
}

TEST(Startup, TheRegistryNamesTheIniWhenTheCommandLineDoesNot)
{
    ConfigWorld world;
    const std::string machineIni
        = world.dir.write("machine.ini", "[Browser]\nIniFileVersion=3.05\nTitle=Machine\n");
    const std::string userIni
        = world.dir.write("user.ini", "[Browser]\nIniFileVersion=3.05\nTitle=User\n");
    // Only the machine hive names an INI, so its file is read.
    world.writeHive(Hive::LocalMachine,
        "[HKEY_LOCAL_MACHINE\\Software\\Tarnhelm\\ZEL]\r\n\"INI_Path\"=\"" + machineIni + "\"\r\n");
    Started s = start(world, {});
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.config.Browser.Title, "Machine");

    // A user-hive INI_Path wins over the machine's. start builds a fresh configuration each time,
    // so only the hives carry over between calls.
    world.writeHive(Hive::CurrentUser,
        "[HKEY_CURRENT_USER\\Software\\Tarnhelm\\ZEL]\r\n\"INI_Path\"=\"" + userIni + "\"\r\n");
    s = start(world, {});
    EXPECT_EQ(s.config.Browser.Title, "User");

    const std::string named
        = world.dir.write("named.ini", "[Browser]\nIniFileVersion=3.05\nTitle=Named\n");
    // An -ini on the command line wins over both hives.
    s = start(world, { "-ini=" + named });
    EXPECT_EQ(s.config.Browser.Title, "Named");
}

TEST(Startup, WhichIniFilesAreUsable)
{
    ConfigWorld world;
    const std::string file = world.dir.write("a.ini", "[Browser]\nIniFileVersion=3.05\n");
    const std::string empty = world.dir.write("empty.ini", "");
    const std::string folder = world.dir.path() + "folder.ini";
    std::filesystem::create_directories(folder);
    const std::string linkToFolder = world.dir.path() + "link.ini";
    std::filesystem::create_directory_symlink(folder, linkToFolder);
    const std::string pipe = world.dir.path() + "pipe.ini";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A file is usable even when empty, and a pipe is usable too. Folders, links to folders,
    // missing paths and the empty path are not.
    const std::pair<std::string, bool> cases[] = {
        { file, true },
        { empty, true },
        { pipe, true }, // opened without waiting for a writer
        { folder, false },
        { linkToFolder, false },
        { world.dir.path() + "missing.ini", false },
        { "", false },
    };
    for (const auto &[path, usable] : cases)
        EXPECT_EQ(isUsableIniFile(path), usable) << path;
}

TEST(Startup, AnIniThatCannotBeReadStopsLikeAMissingOne)
{
    ConfigWorld world;
    world.writeIni("[Browser]\nIniFileVersion=3.05\n");
    // A folder named like an INI, placed beside the program.
    std::filesystem::create_directories(world.appFolder + "folder.ini");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        { { "-ini=" + world.appFolder + "folder.ini" }, world.appFolder + "folder.ini" },
        { { "-ini=folder.ini" }, world.appFolder + "folder.ini" },
        // An empty value names the program's folder.
        { { "-ini=" }, world.appFolder },
        { { "-ini" }, world.appFolder },
    };
    // Each case gets its own capture, so exactly one message is expected per start.
    for (const auto &[args, shown] : cases) {
        MessageCapture messages;
        Started s = start(world, args);
        EXPECT_FALSE(s.ok) << args[0];
        // The message names the path as resolved: the relative folder.ini is shown under
        // appFolder, and both -ini= and a bare -ini show appFolder itself.
        EXPECT_EQ(messages.texts,
            std::vector<std::string> { iniNotFoundMessage(shown, IniFileProblem::Folder) })
            << args[0];
    }

    // INI_Path from the registry goes through the same test.
    world.writeHive(Hive::CurrentUser,
        "[HKEY_CURRENT_USER\\Software\\Tarnhelm\\ZEL]\r\n\"INI_Path\"=\"" + world.appFolder
            + "\"\r\n");
    // An INI_Path naming the program's folder is refused with the same folder message.
    MessageCapture messages;
    EXPECT_FALSE(start(world, {}).ok);
    EXPECT_EQ(messages.texts,
        std::vector<std::string> { iniNotFoundMessage(world.appFolder, IniFileProblem::Folder) });
}

TEST(Startup, AnIniThisUserMayNotReadStopsLikeAMissingOne)
{
    // Root can open a file whose permission bits are all cleared, so the refusal cannot be
    // produced under root.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file; a folder and an empty -ini= check the same refusal";
    ConfigWorld world;
    world.writeIni("[Browser]\nIniFileVersion=3.05\n");
    // Mode 0 clears every permission bit. The file exists but cannot be opened, which counts as
    // Unreadable rather than missing.
    ASSERT_EQ(::chmod(world.iniPath.c_str(), 0), 0);
    EXPECT_FALSE(isUsableIniFile(world.iniPath));
    MessageCapture messages;
    EXPECT_FALSE(start(world, {}).ok);
    EXPECT_EQ(iniFileProblem(world.iniPath), IniFileProblem::Unreadable);
    EXPECT_EQ(messages.texts,
        std::vector<std::string> { iniNotFoundMessage(world.iniPath, IniFileProblem::Unreadable) });
}

TEST(Startup, AMissingIniStopsWithTheNotFoundMessage)
{
    ConfigWorld world;
    MessageCapture messages;
    // A path under a folder that does not exist gives one message, in the not-found wording.
    Started s = start(world, { "-ini=/nonexistent/Kiosk.ini" });
    EXPECT_FALSE(s.ok);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0],
        "The INI file /nonexistent/Kiosk.ini was not found.\n\nCheck that it exists, or give the "
        "right file with the command-line option -ini=FILE.");
    // The folder wording differs from the not-found wording and is checked directly.
    EXPECT_EQ(iniNotFoundMessage("/etc/zel", IniFileProblem::Folder),
        "The INI file /etc/zel is a folder, not a file.\n\nName the configuration file itself "
        "with the command-line option -ini=FILE.");
}

// ini is the text placed after a "[Browser]" header; ok is whether start-up accepts it.
struct VersionCase {
    std::string ini;
    bool ok;
};

TEST(Startup, TheIniVersionMustBeExactly305)
{
    // The version is compared as text after the blanks around it are trimmed, so 3.050 and 3.5 are
    // refused although they equal 3.05 as numbers. DisableINIVersionCheck only skips the
    // comparison once some version is stated.
    const VersionCase cases[] = {
        // A file that does not state its version is refused, whatever else it says: the
        // defaults it would run are a browser without restrictions.
        { "", false },
        { "DisableINIVersionCheck=TRUE\n", false },
        { "IniFileVersion=3.05\n", true },
        { "IniFileVersion=3.050\n", false },
        { "IniFileVersion=3.5\n", false },
        { "IniFileVersion= 3.05 \n", true }, // blanks around a value are not part of it
        { "IniFileVersion=FALSE\n", false },
        { "IniFileVersion=3.5\nDisableINIVersionCheck=TRUE\n", true },
    };
    for (const VersionCase &k : cases) {
        ConfigWorld world;
        // A fresh world for each case keeps an earlier case's INI from being read.
        world.writeIni("[Browser]\n" + k.ini);
        MessageCapture messages;
        Started s = start(world, {});
        EXPECT_EQ(s.ok, k.ok) << k.ini;
        // A refused start shows one message, and an accepted one shows none.
        EXPECT_EQ(messages.texts.size(), k.ok ? 0u : 1u) << k.ini;
    }
    EXPECT_EQ(wrongIniVersionMessage("3.5"),
        "The wrong version of INI file was used.\n\nThe INI is returning 3.5 as the version and "
        "this "
        "version of ZEL requires version 3.05 of the INI file.\n\nCheck your INI file and try "
        "again.");
}

// Files that state nothing, as they arrive from a broken copy or a wrong file name: each stops
// start-up with one message that says what is missing, as a wrong version does. A UTF-16 file
// without byte-order mark is read as what it is.
TEST(Startup, AnIniThatDoesNotStateItsVersionStopsStartup)
{
    // 8192 bytes from a fixed multiply-and-shift of the index. The result is the same on every run
    // and holds no usable [Browser] section.
    std::string garbage;
    for (int i = 0; i < 8192; ++i)
        garbage.push_back(char((i * 2654435761u) >> 24));
    // UTF-16 big-endian without a byte-order mark: every ASCII byte is preceded by a zero byte.
    const std::string utf16be = [] {
        std::string out;
        for (char c : std::string("[Browser]\r\nIniFileVersion=3.05\r\nTitle=Wide\r\n")) {
            out.push_back('\0');
            out.push_back(c);
        }
        return out;
    }();
    // Empty text, noise, a version in the wrong section and a version above every section are all
    // refused with the not-stated message. Both UTF-16 encodings are accepted and set the title to
    // "Wide".
    const std::pair<std::string, bool> cases[] = {
        { "", false },
        { garbage, false },
        { "[Kiosk]\nKioskMode=TRUE\n[Settings]\nIniFileVersion=3.05\n", false },
        { "IniFileVersion=3.05\n[Browser]\n", false }, // above every section: read by nobody
        { utf16be, true },
        { platform::utf8ToUtf16le("[Browser]\nIniFileVersion=3.05\nTitle=Wide\n"), true },
    };
    for (const auto &[ini, ok] : cases) {
        ConfigWorld world;
        world.writeIni(ini);
        MessageCapture messages;
        Started s = start(world, { "https://not.loaded.example/" });
        // PrintToString shows the bytes escaped, so a failing noise case stays readable.
        EXPECT_EQ(s.ok, ok) << testing::PrintToString(ini);
        if (ok) {
            EXPECT_TRUE(messages.texts.empty());
            EXPECT_EQ(s.config.Browser.Title, "Wide");
        } else {
            EXPECT_EQ(messages.texts,
                std::vector<std::string> { iniVersionNotStatedMessage(world.iniPath) });
        }
    }
    EXPECT_EQ(iniVersionNotStatedMessage("/etc/zel/ZEL.ini"),
        "The INI file /etc/zel/ZEL.ini does not state its version ([Browser] "
        "IniFileVersion=3.05): it is empty, no text, or holds no [Browser] section.\n\nZEL "
        "does not start without its configuration. Check your INI file and try again.");
}

TEST(Startup, AppCommandLineMovesTheProgramFolderAfterTheRead)
{
    ConfigWorld world;
    // AppCommandLine in the INI replaces AppPath and AppFolder once the file has been read.
    world.writeIni("[Browser]\nIniFileVersion=3.05\nAppCommandLine=/opt/other/"
                   "zel\n[Files]\nHistoryFile=h.txt\n");
    Started s = start(world, {});
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.config.AppPath, "/opt/other/zel");
    EXPECT_EQ(s.config.AppFolder, "/opt/other/");
    // The relative HistoryFile was resolved while the original folder was still in force, so it
    // stays under world.appFolder.
    EXPECT_EQ(s.config.Files.HistoryFile, world.appFolder + "h.txt"); // resolved by the first read
    // A second ReadINI resolves h.txt against the new folder.
    s.config.ReadINI();
    EXPECT_EQ(s.config.Files.HistoryFile, "/opt/other/h.txt");
}

TEST(Startup, TheCacheFolderComesFromTheIniOrTheTemporaryFolder)
{
    ConfigWorld world;
    // The tmp folder is never created here. CachePath is only built from TMPDIR plus "zel_cache",
    // so the folder need not exist.
    ScopedEnv tmp("TMPDIR", world.dir.path() + "tmp");
    world.writeIni("[Browser]\nIniFileVersion=3.05\n");
    EXPECT_EQ(start(world, {}).config.CachePath, world.dir.path() + "tmp/zel_cache");
    // An absolute CacheFolder is used as it stands.
    world.writeIni("[Browser]\nIniFileVersion=3.05\n[Files]\nCacheFolder=/var/cache/zel\n");
    EXPECT_EQ(start(world, {}).config.CachePath, "/var/cache/zel");
}

TEST(Startup, ACommandLineAddressCanBecomeTheHomePage)
{
    ConfigWorld world;
    world.writeIni("[Browser]\nIniFileVersion=3.05\nCommandLineHomePage=TRUE\nHomePage=https://"
                   "home.example/\n");
    // CommandLineHomePage is on and an address is given, so the address replaces the home page.
    Started s = start(world, { "https://other.example/" });
    applyCommandLineHomePage(s.config);
    EXPECT_EQ(s.config.Browser.HomePage, "https://other.example/");

    // With no address on the command line, the configured home page stays.
    s = start(world, {});
    applyCommandLineHomePage(s.config);
    EXPECT_EQ(s.config.Browser.HomePage, "https://home.example/");

    world.writeIni("[Browser]\nIniFileVersion=3.05\nHomePage=https://home.example/\n");
    // With CommandLineHomePage absent, the address is ignored for the home page.
    s = start(world, { "https://other.example/" });
    applyCommandLineHomePage(s.config);
    EXPECT_EQ(s.config.Browser.HomePage, "https://home.example/");
}

TEST(Startup, TheSessionCanRunFromATemporaryCopyOfTheIni)
{
    ConfigWorld world;
    const std::string tmp = world.dir.path() + "tmp";
    std::filesystem::create_directories(tmp);
    ScopedEnv env("TMPDIR", tmp);
    world.writeIni("[Browser]\nIniFileVersion=3.05\nTitle=Copied\n");
    // -t asks for a temporary copy. makeTemporaryIniCopy then points IniPath at that copy.
    Started s = start(world, { "-t" });
    ASSERT_TRUE(s.ok);
    makeTemporaryIniCopy(s.config, s.state);
    ASSERT_TRUE(s.state.CopyIniToTemp);
    const std::string copy = s.state.TempIniPath;
    EXPECT_EQ(s.config.IniPath, copy);
    // rfind(prefix, 0) == 0 tests for a prefix: the copy lies in TMPDIR and its name starts with
    // "ZEL".
    EXPECT_EQ(copy.rfind(tmp + "/ZEL", 0), 0u) << copy;
    // The copy is byte for byte the original.
    EXPECT_EQ(test::readFile(copy), "[Browser]\nIniFileVersion=3.05\nTitle=Copied\n");

    // Removal deletes the file and clears TempIniPath.
    removeTemporaryIniCopy(s.state);
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(s.state.TempIniPath.empty());
}

TEST(Startup, AFailedTemporaryCopyKeepsTheOriginal)
{
    ConfigWorld world;
    // TMPDIR names a folder that does not exist, so the copy cannot be made. CopyIniToTemp is
    // turned off and IniPath keeps the original.
    ScopedEnv env("TMPDIR", world.dir.path() + "missing-folder");
    world.writeIni("[Browser]\nIniFileVersion=3.05\n");
    Started s = start(world, { "-t" });
    ASSERT_TRUE(s.ok);
    makeTemporaryIniCopy(s.config, s.state);
    EXPECT_FALSE(s.state.CopyIniToTemp);
    EXPECT_EQ(s.config.IniPath, world.iniPath);
    EXPECT_TRUE(s.state.TempIniPath.empty());

    // An unreadable source (a folder) leaves no temporary file behind.
    const std::string tmp = world.dir.path() + "tmp";
    std::filesystem::create_directories(tmp);
    ScopedEnv env2("TMPDIR", tmp);
    // The request is set again by hand while IniPath names a folder. The failed copy leaves tmp
    // empty, with no partial file behind.
    s.state.CopyIniToTemp = true;
    s.config.IniPath = world.appFolder;
    makeTemporaryIniCopy(s.config, s.state);
    EXPECT_FALSE(s.state.CopyIniToTemp);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// Everything start-up does before the user interface, as the session runs it: the command-line
// address as home page and the temporary copy asked for by -t or by a network-style "//" INI
// path (on Linux "//x" names "/x", so the test can give one).
TEST(Startup, TheSessionStartsWithTheCommandLineHomePageAndTheTemporaryCopy)
{
    ConfigWorld world;
    const std::string tmp = world.dir.path() + "tmp";
    std::filesystem::create_directories(tmp);
    ScopedEnv env("TMPDIR", tmp);
    const std::string ini = "[Browser]\nIniFileVersion=3.05\nCommandLineHomePage=TRUE\nHomePage="
                            "https://home.example/\n";
    world.writeIni(ini);
    // The second case gives "-ini=/" followed by an absolute path, so the path begins with "//",
    // which asks for a copy without -t.
    const std::vector<std::string> cases[] = {
        { "-t", "https://other.example/" },
        { "-ini=/" + world.iniPath, "https://other.example/" },
    };
    for (const std::vector<std::string> &args : cases) {
        // Fresh configuration and state for each case, because prepareSession changes both.
        CZELConfiguration config = world.make();
        config.IniPath.clear();
        StartupState state;
        // One call covers what the earlier tests did in steps: the home page comes from the
        // address, and IniPath points at the copy.
        ASSERT_TRUE(prepareSession(config, state, world.appFolder + "zel", args)) << args[0];
        EXPECT_EQ(config.Browser.HomePage, "https://other.example/") << args[0];
        ASSERT_TRUE(state.CopyIniToTemp) << args[0];
        EXPECT_EQ(config.IniPath, state.TempIniPath);
        EXPECT_EQ(config.IniPath.rfind(tmp + "/ZEL", 0), 0u) << config.IniPath;
        EXPECT_EQ(test::readFile(config.IniPath), ini);
        // The copy is removed so the next case, and the empty-folder check, start from an empty
        // tmp.
        removeTemporaryIniCopy(state);
        EXPECT_TRUE(std::filesystem::is_empty(tmp));
    }

    // A refused configuration leaves no copy behind.
    world.writeIni("[Browser]\nIniFileVersion=3.04\n");
    MessageCapture messages;
    CZELConfiguration config = world.make();
    StartupState state;
    // Although -t is given, the refused start leaves no copy in tmp.
    EXPECT_FALSE(prepareSession(config, state, world.appFolder + "zel", { "-t" }));
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST(Startup, TheUserInterfaceTakesOverAfterAllOfStartup)
{
    ConfigWorld world;
    const std::string tmp = world.dir.path() + "tmp";
    std::filesystem::create_directories(tmp);
    ScopedEnv env("TMPDIR", tmp);
    // A folder of its own for the single-instance lock: a browser of the same user running
    // meanwhile (a developer's demo) holds the user's lock and would make this start a second
    // one.
    const std::string run = world.dir.path() + "run";
    std::filesystem::create_directories(run);
    ScopedEnv runtime("XDG_RUNTIME_DIR", run);
    world.writeIni("[Browser]\nIniFileVersion=3.05\nCommandLineHomePage=TRUE\nHomePage=https://"
                   "home.example/\n");

    struct Seen {
        bool called = false;
        std::string homePage, iniPath;
        bool copyExists = false;
    } seen;
    const UiEntry ui = [&](CZELConfiguration &config, StartupState &state) {
        seen.called = true;
        seen.homePage = config.Browser.HomePage;
        seen.iniPath = config.IniPath;
        seen.copyExists = !state.TempIniPath.empty() && std::filesystem::exists(state.TempIniPath);
        return 7; // a session that ends without removing the copy itself
    };
    CZELConfiguration config = world.make();
    // appMain passes the interface's 7 back as its own result.
    EXPECT_EQ(
        appMain({ "-t", "https://other.example/" }, world.appFolder + "zel", config, ui, stdout),
        7);
    ASSERT_TRUE(seen.called);
    EXPECT_EQ(seen.homePage, "https://other.example/");
    EXPECT_EQ(seen.iniPath.rfind(tmp + "/ZEL", 0), 0u) << seen.iniPath;
    EXPECT_TRUE(seen.copyExists);
    // tmp is empty again, so the copy that existed during the interface was removed after it
    // returned.
    EXPECT_TRUE(std::filesystem::is_empty(tmp)); // removed when the session returned

    // An INI that cannot be read never reaches the user interface.
    seen = {};
    MessageCapture messages;
    // A bare -ini= names the program's folder. That gives the folder message and the result 1, and
    // the interface is never reached.
    EXPECT_EQ(appMain({ "-ini=" }, world.appFolder + "zel", config, ui, stdout), 1);
    EXPECT_FALSE(seen.called);
    EXPECT_EQ(messages.texts,
        std::vector<std::string> { iniNotFoundMessage(world.appFolder, IniFileProblem::Folder) });
}

} // namespace
} // namespace zel
