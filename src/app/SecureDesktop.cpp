// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SecureDesktop.h"

#include "platform/CommandLine.h"
#include "platform/Process.h"
#include "platform/StopSignals.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace zel {

namespace {

constexpr const char *kZelKey = "Software\\Tarnhelm\\ZEL";
constexpr const char *kExitValue = "App_ExitSecureMode";

void setExitSecureMode(const CZELConfiguration &config, uint32_t value)
{
    if (const auto &registry = config.environment().registry)
        platform::Registry(registry->paths())
            .set(
                platform::Hive::CurrentUser, kZelKey, kExitValue, platform::RegValue::dword(value));
}

// A value that is missing, of another type or unreadable counts as "stop".
bool innerAskedForRestart(const CZELConfiguration &config)
{
    const auto &registry = config.environment().registry;
    if (!registry)
        return false;
    const std::optional<platform::RegValue> value
        = platform::Registry(registry->paths())
              .get(platform::Hive::CurrentUser, kZelKey, kExitValue);
    return value && value->type == platform::ValueType::DWord && value->number == 0;
}

} // namespace

std::vector<std::string> secureSessionCommand(
    const CZELConfiguration &config, const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv = platform::splitCommandLine(config.Browser.SecureModeCompositor);
    argv.push_back(config.AppPath);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.emplace_back("-secured");
    return argv;
}

int runSecureDesktop(const CZELConfiguration &config, const std::vector<std::string> &arguments,
    const SecureSessionRunner &run, const std::function<bool(int)> &waitSeconds)
{
    if (config.Browser.SecureModeDelayStart > 0
        && !waitSeconds(config.Browser.SecureModeDelayStart))
        return 0;
    const std::vector<std::string> argv = secureSessionCommand(config, arguments);
    int sessions = 0;
    while (true) {
        if (config.Security.RestartOnClose)
            setExitSecureMode(config, 1);
        const SecureRunResult result = run(argv);
        if (!result.started)
            break;
        ++sessions;
        if (result.stopRequested || !config.Security.RestartOnClose
            || !innerAskedForRestart(config))
            break;
    }
    return sessions;
}

int runSecureDesktop(const CZELConfiguration &config, const std::vector<std::string> &arguments)
{
    // Under a compositor the inner browser talks to it directly when it can (its X server, if
    // it has one, serves only programs that cannot), unless the administrator chose otherwise.
    if (!config.Browser.SecureModeCompositor.empty())
        ::setenv("QT_QPA_PLATFORM", "wayland;xcb", 0);
    // A stop goes to the browser inside the compositor, which then ends with its last client.
    const auto runner = [&config](const std::vector<std::string> &argv) {
        const ForegroundRun ran = RunInForeground(argv, config.AppPath);
        return SecureRunResult { ran.started, ran.stopSignal != 0 };
    };
    // A stop during the delay ends the program as one during a session does: cleanly, having
    // started nothing.
    const auto waiter = [](int seconds) {
        platform::StopSignalPipe stop;
        if (!stop.active()) {
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            return true;
        }
        return stop.waitForSignal(seconds * 1000) == 0;
    };
    return runSecureDesktop(config, arguments, runner, waiter);
}

void beginSecuredSession(CZELConfiguration &config)
{
    if (config.Browser.SecureMode)
        setExitSecureMode(config, 0);
}

} // namespace zel
