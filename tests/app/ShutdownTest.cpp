// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Shutdown.h"

#include "../LaunchChild.h"
#include "../ScopedEnv.h"
#include "../config/ConfigTestSupport.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zel {
namespace {

using test::awaitChildReport;
using test::ChildReport;
using test::kLaunchChild;
using test::readChildReport;
using test::ScopedEnv;

// A configuration whose programs report to files in a private folder: the launch child for
// programs, a fake xdg-open (first on PATH) for everything the desktop would open.
class ShutdownWorld : public testing::Test {
protected:
    // The ScopedEnv members are declared after the report paths they read, so those strings
    // already hold their values when this initializer list runs. PATH is replaced by the private
    // bin folder alone, so the fake xdg-open is the only one any launch can find.
    ShutdownWorld()
        : m_childOut("ZEL_CHILD_OUT", childReport)
        , m_xdgOut("ZEL_XDG_OUT", xdgReport)
        , m_path("PATH", world.dir.path() + "bin")
    {
        // The fake writes one "arg=" line per argument to a side file and then renames it into
        // place, so a reader that finds the report file always sees it whole. It calls /bin/mv by
        // its full path because PATH no longer holds /bin.
        world.dir.write("bin/xdg-open",
            "#!/bin/sh\nprintf 'arg=%s\\n' \"$@\" > \"$ZEL_XDG_OUT.part\"\n"
            "exec /bin/mv \"$ZEL_XDG_OUT.part\" \"$ZEL_XDG_OUT\"\n");
        // owner_all gives the owner read, write and execute, which is what makes the script
        // runnable.
        std::filesystem::permissions(
            world.dir.path() + "bin/xdg-open", std::filesystem::perms::owner_all);
        // The previous presenter is kept so the destructor can put it back. Until then each
        // message box text is recorded and answered with Ok, so no test waits on a dialog.
        m_previousPresenter = platform::setMessagePresenter(
            [this](const std::string &text, platform::MessageIcon, platform::MessageButtons) {
                messages.push_back(text);
                return platform::MessageResult::Ok;
            });
    }
    // The presenter is restored in the destructor body, which runs while the fixture's members
    // still exist; a later test never calls into this fixture's lambda.
    ~ShutdownWorld() override { platform::setMessagePresenter(m_previousPresenter); }

    test::ConfigWorld world;
    const std::string childReport = world.dir.path() + "child";
    const std::string xdgReport = world.dir.path() + "xdg";
    const std::string document = world.dir.write("readme.txt", "not a program\n");
    // Never created, so any start of it fails. Cases that must start nothing use it, which turns
    // an unwanted start into a visible failure message.
    const std::string missing = world.dir.path() + "missing";
    std::vector<std::string> messages;

private:
    ScopedEnv m_childOut;
    ScopedEnv m_xdgOut;
    ScopedEnv m_path;
    platform::MessagePresenter m_previousPresenter;
};

// The exact text RestartBrowser shows when the new process cannot be created; the StartFails cases
// match it.
const std::string kFailed = "ERROR: Failed to create new ZEL process.";

enum class App { Child, Missing, Document };

// One row of the table: the close reason and four restart switches go in, and the return value and
// what was launched come out.
struct RestartCase {
    const char *name;
    int closeReason;
    bool secureMode;
    bool restartOnClose;
    bool separatePaths;
    bool shellExecute;
    App app;
    // The value RestartBrowser itself must return, which is checked apart from whether anything
    // started.
    bool result;
    // What was started: the child's argv ("<app>" stands for AppPath), or xdg-open with the
    // document; neither when nothing was started.
    std::vector<std::string> childArgv;
    bool xdgOpen;
    bool failureMessage;
};

class Restart : public ShutdownWorld, public testing::WithParamInterface<RestartCase> { };

TEST_P(Restart, StartsTheBrowserAgainWhenItShould)
{
    const RestartCase &c = GetParam();
    CZELConfiguration config = world.make();
    config.Browser.SecureMode = c.secureMode;
    config.Security.RestartOnClose = c.restartOnClose;
    config.Security.RestartSeparatePaths = c.separatePaths;
    config.Security.RestartShellExecute = c.shellExecute;
    // Waiting for idle stays on in every case and is never varied.
    config.Security.RestartWaitforIdle = true;
    config.AppPath = c.app == App::Child ? kLaunchChild
        : c.app == App::Missing          ? missing
                                         : document;
    // The argument that holds a blank is quoted here. The expected argv shows it arriving as one
    // word with the quotes gone, followed by the address as a second word.
    config.RawCommandLine = R"("-ini=/srv/kiosk one/ZEL.ini" https://example.org/)";

    EXPECT_EQ(RestartBrowser(config, c.closeReason), c.result);

    // "<app>" is swapped for the AppPath chosen above, so one kSameArguments list serves every
    // case that starts the child.
    std::vector<std::string> expected = c.childArgv;
    for (std::string &argument : expected) {
        if (argument == "<app>")
            argument = config.AppPath;
    }
    if (!expected.empty()) {
        // The child runs on its own after RestartBrowser returns, so its report is awaited rather
        // than read once.
        EXPECT_EQ(awaitChildReport(childReport).argv, expected);
    }
    if (c.xdgOpen) {
        EXPECT_EQ(awaitChildReport(xdgReport).argv, std::vector<std::string> { document });
    }
    // Nothing to wait for in the other cases: a start that should not happen is given a
    // missing program, so trying it would have shown the failure message.
    EXPECT_EQ(messages,
        c.failureMessage ? std::vector<std::string> { kFailed } : std::vector<std::string> {});
}

// The program path followed by the raw command line's two words, which is what a plain restart
// passes on.
const std::vector<std::string> kSameArguments
    = { "<app>", "-ini=/srv/kiosk one/ZEL.ini", "https://example.org/" };

// In these rows close reasons 0, 2 and 3 restart when RestartOnClose is on. Reason 1 never
// restarts and returns false. With RestartOnClose off, reason 0 returns true yet starts nothing.
// Secure mode returns false and starts nothing. Each row's name becomes its test's suffix.
INSTANTIATE_TEST_SUITE_P(Shutdown, Restart,
    testing::Values(RestartCase { "UserClose", 0, false, true, false, false, App::Child, true,
                        kSameArguments, false, false },
        RestartCase { "TimerRestart", 2, false, true, false, false, App::Child, true,
            kSameArguments, false, false },
        RestartCase { "InactivityExit", 3, false, true, false, false, App::Child, true,
            kSameArguments, false, false },
        RestartCase { "ForcedCloseNeverRestarts", 1, false, true, false, false, App::Missing, false,
            {}, false, false },
        RestartCase { "SecureModeLeavesItToTheOuterProcess", 0, true, true, false, false,
            App::Missing, false, {}, false, false },
        RestartCase { "RestartOnCloseOff", 0, false, false, false, false, App::Missing, true, {},
            false, false },
        RestartCase { "ForcedCloseWithRestartOff", 1, false, false, false, false, App::Missing,
            false, {}, false, false },
        // The raw command line alone is the new process's command line: its first word
        // takes the place of the program name.
        RestartCase { "SeparatePaths", 0, false, true, true, false, App::Child, true,
            { "-ini=/srv/kiosk one/ZEL.ini", "https://example.org/" }, false, false },
        RestartCase { "ShellExecuteOfAProgram", 0, false, true, false, true, App::Child, true,
            kSameArguments, false, false },
        RestartCase { "ShellExecuteOfADocument", 0, false, true, false, true, App::Document, true,
            {}, true, false },
        RestartCase {
            "StartFails", 0, false, true, false, false, App::Missing, false, {}, false, true },
        RestartCase { "StartFailsWithSeparatePaths", 3, false, true, true, false, App::Missing,
            false, {}, false, true }),
    [](const testing::TestParamInfo<RestartCase> &info) { return std::string(info.param.name); });

TEST_F(ShutdownWorld, RunScriptWaitsForTheScriptWithoutArguments)
{
    // The sleep is handed to the launch child through its environment, which keeps the child
    // running for a while before RunScript can see it end.
    ScopedEnv sleep("ZEL_CHILD_SLEEP_MS", "200");
    const CZELConfiguration config = world.make();

    // A script is started with no arguments, so the child's argv holds its own path and nothing
    // more.
    ASSERT_TRUE(RunScript(config, kLaunchChild));

    // The report is read once, without waiting. Finding it proves RunScript returned only after
    // the child had finished.
    const ChildReport report = readChildReport(childReport);
    ASSERT_TRUE(report.found) << "returned before the script ended";
    EXPECT_EQ(report.argv, std::vector<std::string> { kLaunchChild });
}

TEST_F(ShutdownWorld, RunScriptOfNothingOrOfAMissingFile)
{
    const CZELConfiguration config = world.make();
    // An empty script name counts as success with nothing run, and a missing file counts as
    // failure. Neither shows a message box, unlike a failed restart.
    EXPECT_TRUE(RunScript(config, ""));
    EXPECT_FALSE(RunScript(config, missing));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ShutdownWorld, RunScriptOpensThroughTheDesktopWhenConfigured)
{
    CZELConfiguration config = world.make();
    // Without ShellExecuteScripts a document is refused. With it, the document is handed to
    // xdg-open, whose report names it as its only argument.
    EXPECT_FALSE(RunScript(config, document)) << "a document is no program";

    config.Browser.ShellExecuteScripts = true;
    ASSERT_TRUE(RunScript(config, document));
    EXPECT_EQ(awaitChildReport(xdgReport).argv, std::vector<std::string> { document });
}

} // namespace
} // namespace zel
