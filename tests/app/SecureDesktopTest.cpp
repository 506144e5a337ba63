// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SecureDesktop.h"

#include "../config/ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace zel {
namespace {

using platform::Hive;
constexpr const char *kKey = "Software\\Tarnhelm\\ZEL";

// What one inner session does to the hand-shake value before it ends.
enum class Inner {
    NotStarted, // the compositor or program cannot be started
    DiesEarly, // ends before its session began (writes nothing)
    ClosesForRestart, // begins (0) and closes normally: 0 stays
    ExitsForGood, // begins (0) and closes with the exit keyword: 1
    WritesText, // leaves a value of another type
    Stopped, // begins, and we are asked to stop while it runs
};

class SecureDesktopTest : public ::testing::Test {
protected:
    SecureDesktopTest()
    {
        config.Browser.SecureMode = true;
        config.Browser.SecureModeDelayStart = 0;
        config.AppPath = "/opt/zel/zel";
    }

    // Runs the loop with inner sessions that behave as `script` says, one entry per start.
    int run(const std::vector<Inner> &script)
    {
        size_t next = 0;
        const auto runner = [&](const std::vector<std::string> &argv) {
            commands.push_back(argv);
            const Inner inner = next < script.size() ? script[next++] : Inner::ExitsForGood;
            CZELConfiguration &c = config;
            const auto set = [&](const platform::RegValue &value) {
                c.environment().registry->set(Hive::CurrentUser, kKey, "App_ExitSecureMode", value);
            };
            switch (inner) {
            case Inner::NotStarted:
                return SecureRunResult { false, false };
            case Inner::DiesEarly:
                break;
            case Inner::ClosesForRestart:
                beginSecuredSession(c);
                break;
            case Inner::ExitsForGood:
                beginSecuredSession(c);
                set(platform::RegValue::dword(1));
                break;
            case Inner::WritesText:
                set(platform::RegValue::string("0"));
                break;
            case Inner::Stopped:
                beginSecuredSession(c);
                return SecureRunResult { true, true };
            }
            return SecureRunResult { true, false };
        };
        return runSecureDesktop(config, { "-ini=/etc/zel/ZEL.ini", "https://start.example/" },
            runner, [this](int seconds) {
                slept.push_back(seconds);
                return !stopDuringDelay;
            });
    }

    test::ConfigWorld world;
    CZELConfiguration config = world.make();
    std::vector<std::vector<std::string>> commands;
    std::vector<int> slept;
    bool stopDuringDelay = false;
};

TEST_F(SecureDesktopTest, TheInnerCommandRunsTheProgramInTheCompositorWithSecured)
{
    config.Browser.SecureModeCompositor = "cage -d --";
    EXPECT_EQ(secureSessionCommand(config, { "-ini=/etc/zel/my ZEL.ini", "-t" }),
        (std::vector<std::string> {
            "cage", "-d", "--", "/opt/zel/zel", "-ini=/etc/zel/my ZEL.ini", "-t", "-secured" }));

    config.Browser.SecureModeCompositor = R"("/opt/my compositor/run" -x)";
    EXPECT_EQ(secureSessionCommand(config, {}),
        (std::vector<std::string> { "/opt/my compositor/run", "-x", "/opt/zel/zel", "-secured" }));

    // Without a compositor the inner process is started directly.
    config.Browser.SecureModeCompositor.clear();
    EXPECT_EQ(secureSessionCommand(config, { "x" }),
        (std::vector<std::string> { "/opt/zel/zel", "x", "-secured" }));
}

TEST_F(SecureDesktopTest, RestartsOnlyWhileTheInnerSessionAsksForIt)
{
    struct Case {
        const char *name;
        bool restartOnClose;
        std::vector<Inner> script;
        int sessions;
    };
    const Case cases[] = {
        { "no restart rule: one session", false, { Inner::ClosesForRestart }, 1 },
        { "closed twice, then the exit keyword", true,
            { Inner::ClosesForRestart, Inner::ClosesForRestart, Inner::ExitsForGood }, 3 },
        { "a compositor that cannot start ends the loop", true, { Inner::NotStarted }, 0 },
        { "restarted, then the compositor is gone", true,
            { Inner::ClosesForRestart, Inner::NotStarted }, 1 },
        // The value left by the previous session must not restart one that never began.
        { "died before its session began", true, { Inner::ClosesForRestart, Inner::DiesEarly }, 2 },
        { "a value of another type counts as stop", true, { Inner::WritesText }, 1 },
        { "a stop request ends the loop", true, { Inner::Stopped }, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        commands.clear();
        config.Security.RestartOnClose = c.restartOnClose;
        EXPECT_EQ(run(c.script), c.sessions);
        // Every start (counted or not) used the same command line.
        for (const auto &command : commands)
            EXPECT_EQ(command,
                secureSessionCommand(
                    config, { "-ini=/etc/zel/ZEL.ini", "https://start.example/" }));
    }
}

TEST_F(SecureDesktopTest, WaitsTheDelayOnceBeforeTheFirstStart)
{
    config.Security.RestartOnClose = true;
    config.Browser.SecureModeDelayStart = 3;
    EXPECT_EQ(run({ Inner::ClosesForRestart, Inner::ExitsForGood }), 2);
    EXPECT_EQ(slept, std::vector<int> { 3 });

    slept.clear();
    config.Browser.SecureModeDelayStart = 0;
    run({ Inner::ExitsForGood });
    EXPECT_TRUE(slept.empty());

    // A stop while it waits: nothing is started.
    commands.clear();
    config.Browser.SecureModeDelayStart = 3;
    stopDuringDelay = true;
    EXPECT_EQ(run({ Inner::ClosesForRestart }), 0);
    EXPECT_TRUE(commands.empty());
}

TEST_F(SecureDesktopTest, OnlyASecureSessionBeginsTheHandShake)
{
    config.Browser.SecureMode = false;
    beginSecuredSession(config);
    EXPECT_FALSE(config.environment().registry->get(Hive::CurrentUser, kKey, "App_ExitSecureMode"));

    config.Browser.SecureMode = true;
    beginSecuredSession(config);
    EXPECT_EQ(config.environment().registry->get(Hive::CurrentUser, kKey, "App_ExitSecureMode"),
        platform::RegValue::dword(0));
}

} // namespace
} // namespace zel
