// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Process.h"

#include "../LaunchChild.h"
#include "../ScopedEnv.h"
#include "../config/ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace zel {
namespace {

using test::awaitChildReport;
using test::ChildReport;
using test::kLaunchChild;
using test::readChildReport;
using test::ScopedEnv;
using test::TempDir;

// A private folder holding the launch child (also under a name with a blank) and the report
// file the child writes, which ZEL_CHILD_OUT names while the object lives.
class LaunchWorld {
public:
    LaunchWorld()
        : report(dir.path() + "report")
        , m_out("ZEL_CHILD_OUT", report)
    {
        std::filesystem::create_directories(dir.path() + "with blank");
        std::filesystem::create_symlink(kLaunchChild, blankChild);
    }

    TempDir dir;
    const std::string report;
    const std::string blankChild = dir.path() + "with blank/child";

private:
    ScopedEnv m_out;
};

bool reaped(int pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool waitUntilReaped(int pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!reaped(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct ArgvCase {
    const char *name;
    bool blankProgram; // the program path holds a blank
    const char *arguments;
    bool separatePaths;
    std::vector<std::string> argv; // "<program>" stands for the program path
};

class LaunchArgv : public testing::TestWithParam<ArgvCase> { };

TEST_P(LaunchArgv, GivesTheChildItsArgumentVector)
{
    const ArgvCase &c = GetParam();
    LaunchWorld world;
    const std::string program = c.blankProgram ? world.blankChild : kLaunchChild;
    LaunchOptions options;
    options.waitForExit = true;
    options.separatePaths = c.separatePaths;

    ASSERT_TRUE(LaunchProgram(program, c.arguments, options));

    // Waited for: the report is there when the call returns.
    const ChildReport report = readChildReport(world.report);
    ASSERT_TRUE(report.found);
    std::vector<std::string> expected = c.argv;
    for (std::string &argument : expected) {
        if (argument == "<program>")
            argument = program;
    }
    EXPECT_EQ(report.argv, expected);
}

INSTANTIATE_TEST_SUITE_P(Process, LaunchArgv,
    testing::Values(ArgvCase { "Plain", false, "one two", false, { "<program>", "one", "two" } },
        ArgvCase { "NoArguments", false, "", false, { "<program>" } },
        ArgvCase { "QuotesAndBlanks", false, R"("a b"  c\"d "" e\\f)", false,
            { "<program>", "a b", "c\"d", "", "e\\\\f" } },
        ArgvCase { "ProgramPathWithBlank", true, "x", false, { "<program>", "x" } },
        // The arguments alone are the new process's command line: their first word is its
        // argv[0], not an argument.
        ArgvCase { "SeparatePaths", false, "first second", true, { "first", "second" } },
        ArgvCase { "SeparatePathsQuoted", true, R"("my name" "x y")", true, { "my name", "x y" } },
        ArgvCase { "SeparatePathsNoArguments", true, "", true, { "<program>" } }),
    [](const testing::TestParamInfo<ArgvCase> &info) { return std::string(info.param.name); });

TEST(Process, WaitForExitReturnsAfterTheChildEnded)
{
    LaunchWorld world;
    ScopedEnv sleep("ZEL_CHILD_SLEEP_MS", "300");
    LaunchOptions options;
    options.waitForExit = true;

    ASSERT_TRUE(LaunchProgram(kLaunchChild, "", options));

    const ChildReport report = readChildReport(world.report);
    ASSERT_TRUE(report.found);
    EXPECT_TRUE(reaped(report.pid));
}

TEST(Process, WithoutWaitingReturnsAtOnceAndTheChildIsReaped)
{
    LaunchWorld world;
    const std::string go = world.dir.path() + "go";
    ScopedEnv goEnv("ZEL_CHILD_GO", go);

    for (const bool waitForIdle : { false, true }) {
        SCOPED_TRACE(waitForIdle ? "waitForIdle" : "no waiting");
        std::filesystem::remove(go);
        std::filesystem::remove(world.report);
        LaunchOptions options;
        options.waitForIdle = waitForIdle;

        ASSERT_TRUE(LaunchProgram(kLaunchChild, "", options));

        // The child waits for "go" before it reports: a call that waited for its end would
        // only have come back after the child's 10 s wait, with the report written.
        EXPECT_FALSE(readChildReport(world.report).found);
        std::ofstream(go) << "go";
        const ChildReport report = awaitChildReport(world.report);
        ASSERT_TRUE(report.found);
        EXPECT_TRUE(waitUntilReaped(report.pid)) << "the ended child stays a zombie";
    }
}

TEST(Process, TheChildInheritsOnlyTheStandardDescriptors)
{
    LaunchWorld world;
    // Opened without O_CLOEXEC, as a library might; one of them far up.
    const int low = ::open(world.report.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(low, 3);
    const int high = ::dup2(low, 97);
    ASSERT_EQ(high, 97);
    std::filesystem::remove(world.report);

    LaunchOptions options;
    options.waitForExit = true;
    const bool started = LaunchProgram(kLaunchChild, "", options);
    ::close(low);
    ::close(high);

    ASSERT_TRUE(started);
    const ChildReport report = readChildReport(world.report);
    ASSERT_TRUE(report.found);
    for (const int fd : report.descriptors)
        EXPECT_LE(fd, 2) << "descriptor " << fd << " was inherited";
}

TEST(Process, TheChildStartsWithDefaultSignalsAndAnEmptyMask)
{
    LaunchWorld world;
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigset_t previousMask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &previousMask), 0);
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousPipe { };
    ::sigaction(SIGPIPE, &ignore, &previousPipe);

    LaunchOptions options;
    options.waitForExit = true;
    const bool started = LaunchProgram(kLaunchChild, "", options);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);

    ASSERT_TRUE(started);
    const ChildReport report = readChildReport(world.report);
    ASSERT_TRUE(report.found);
    EXPECT_EQ(std::stoull(report.blocked, nullptr, 16), 0u) << report.blocked;
    EXPECT_EQ(std::stoull(report.ignored, nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u)
        << report.ignored;
}

TEST(Process, ReturnsFalseWhenTheProgramCannotBeStarted)
{
    LaunchWorld world;
    const std::string plainFile = world.dir.write("notes.txt", "not a program\n");
    const std::string noShebang = world.dir.write("script", "echo hi\n");
    std::filesystem::permissions(noShebang, std::filesystem::perms::owner_all);
    const std::string missing = world.dir.path() + "missing";
    ScopedEnv path("PATH", world.dir.path() + "with blank");

    struct Case {
        std::string program;
        bool separatePaths;
    };
    const Case cases[] = {
        { missing, false },
        { missing, true },
        { plainFile, false },
        { plainFile, true },
        { world.dir.path(), false }, // a folder
        { noShebang, false }, // executable, but no format the system runs
        { "", false },
        { "", true },
        { "not-on-path", false },
    };
    for (const Case &c : cases) {
        for (const bool wait : { false, true }) {
            LaunchOptions options;
            options.separatePaths = c.separatePaths;
            options.waitForExit = wait;
            EXPECT_FALSE(LaunchProgram(c.program, "x", options))
                << "'" << c.program << "' separatePaths " << c.separatePaths << " wait " << wait;
        }
    }
}

// The shell case: executables are started, everything else goes to xdg-open, found on PATH.
class ShellLaunch : public testing::Test {
protected:
    ShellLaunch()
        : m_path("PATH", world.dir.path() + "bin")
        , m_xdgOut("ZEL_XDG_OUT", xdgReport)
    {
        world.dir.write("bin/xdg-open",
            "#!/bin/sh\nprintf 'arg=%s\\n' \"$@\" > \"$ZEL_XDG_OUT.part\"\n"
            "exec /bin/mv \"$ZEL_XDG_OUT.part\" \"$ZEL_XDG_OUT\"\n");
        std::filesystem::permissions(
            world.dir.path() + "bin/xdg-open", std::filesystem::perms::owner_all);
        std::filesystem::create_symlink(kLaunchChild, world.dir.path() + "bin/zelchild");
    }

    static LaunchOptions shell()
    {
        LaunchOptions options;
        options.useShell = true;
        return options;
    }

    LaunchWorld world;
    const std::string xdgReport = world.dir.path() + "xdg";

private:
    ScopedEnv m_path;
    ScopedEnv m_xdgOut;
};

TEST_F(ShellLaunch, HandsEverythingButAnExecutableToXdgOpen)
{
    const std::string document = world.dir.write("report with blank.pdf", "%PDF-1.4\n");
    const std::string folder = world.dir.path() + "with blank";
    for (const std::string &target :
        { document, folder, std::string("https://example.org/a b?c=\"d\"") }) {
        SCOPED_TRACE(target);
        std::filesystem::remove(xdgReport);

        ASSERT_TRUE(LaunchProgram(target, "ignored arguments", shell()));

        const ChildReport report = awaitChildReport(xdgReport);
        ASSERT_TRUE(report.found);
        EXPECT_EQ(report.argv, std::vector<std::string> { target });
    }
}

TEST_F(ShellLaunch, StartsAnExecutableWithItsArguments)
{
    // By path, and by a bare name found on PATH.
    for (const std::string &program : { kLaunchChild, std::string("zelchild") }) {
        SCOPED_TRACE(program);
        std::filesystem::remove(world.report);

        ASSERT_TRUE(LaunchProgram(program, R"(a "b c")", shell()));

        const ChildReport report = awaitChildReport(world.report);
        ASSERT_TRUE(report.found);
        EXPECT_EQ(report.argv, (std::vector<std::string> { program, "a", "b c" }));
        EXPECT_FALSE(readChildReport(xdgReport).found);
    }
}

TEST_F(ShellLaunch, FailsWithoutXdgOpen)
{
    std::filesystem::remove(world.dir.path() + "bin/xdg-open");
    EXPECT_FALSE(LaunchProgram("https://example.org/", "", shell()));
}

// The outer process of the secure session waits for its child in the foreground: the child's
// end status comes back, and a stop signal sent to us reaches the child instead of ending us.
TEST(Process, RunInForegroundReportsTheEndAndPassesStopSignalsOn)
{
    const ForegroundRun exited = RunInForeground({ "sh", "-c", "exit 3" });
    ASSERT_TRUE(exited.started);
    ASSERT_TRUE(WIFEXITED(exited.status));
    EXPECT_EQ(WEXITSTATUS(exited.status), 3);
    EXPECT_EQ(exited.stopSignal, 0);

    EXPECT_FALSE(RunInForeground({ "/nonexistent/program" }).started);
    EXPECT_FALSE(RunInForeground({}).started);

    TempDir dir;
    const std::string running = dir.path() + "running";
    std::thread stopper([&] {
        if (test::waitForFile(running, std::chrono::seconds(10)))
            ::kill(::getpid(), SIGTERM);
    });
    const ForegroundRun stopped
        = RunInForeground({ "sh", "-c", "touch \"$0\"; exec sleep 20", running });
    stopper.join();
    ASSERT_TRUE(stopped.started);
    EXPECT_EQ(stopped.stopSignal, SIGTERM);
    ASSERT_TRUE(WIFSIGNALED(stopped.status));
    EXPECT_EQ(WTERMSIG(stopped.status), SIGTERM);

    // Our own handling of the signal is back as it was.
    struct sigaction now { };
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A program hosting a session (a compositor and its client): the stop goes to the client that
// runs the named file, and the host ends on its own once the client has ended.
TEST(Process, RunInForegroundStopsTheHostedProgramFirst)
{
    const std::string sleep = "/bin/sleep";
    ASSERT_EQ(::access(sleep.c_str(), X_OK), 0);
    TempDir dir;
    const std::string running = dir.path() + "running";
    const auto stopSoon = [&running] {
        if (test::waitForFile(running, std::chrono::seconds(10))) {
            // The client has replaced the shell's fork by now.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ::kill(::getpid(), SIGTERM);
        }
    };
    const std::vector<std::string> host
        = { "sh", "-c", "\"$1\" 30 & touch \"$0\"; wait; exit 7", running, sleep };

    std::thread stopper(stopSoon);
    const ForegroundRun hosted = RunInForeground(host, sleep);
    stopper.join();
    ASSERT_TRUE(hosted.started);
    EXPECT_EQ(hosted.stopSignal, SIGTERM);
    // The host was not signalled: its client ended and it left by itself.
    ASSERT_TRUE(WIFEXITED(hosted.status));
    EXPECT_EQ(WEXITSTATUS(hosted.status), 7);

    // No child runs that file: the program itself gets the signal.
    std::filesystem::remove(running);
    std::thread again(stopSoon);
    const ForegroundRun direct = RunInForeground(host, "/bin/true");
    again.join();
    ASSERT_TRUE(WIFSIGNALED(direct.status));
    EXPECT_EQ(WTERMSIG(direct.status), SIGTERM);
}

} // namespace
} // namespace zel
