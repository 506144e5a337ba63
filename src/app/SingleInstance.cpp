// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SingleInstance.h"

#include "config/Configuration.h"
#include "platform/MessageBox.h"
#include "platform/MessageBus.h"
#include "rules/ExternalCommands.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

namespace zel {

namespace {

constexpr const char *kZelKey = "Software\\Tarnhelm\\ZEL";
// Shown both when the registry key is missing and when no running window could be reached.
constexpr const char *kNoHandleMessage = "ERROR: Getting App Handle disabling Second Instance";

// "App_Handle64" as a number: an empty or unreadable value counts as 0.
uint64_t runningWindow(const CZELConfiguration &config)
{
    const auto &registry = config.environment().registry;
    const std::optional<platform::RegValue> value
        = registry->get(platform::Hive::CurrentUser, kZelKey, "App_Handle64");
    if (!value || !value->isString())
        return 0;
    // Only the first 1000 characters are parsed. from_chars stops at the first non-digit, so
    // "123abc" gives 123, while "abc" or a leading sign or blank gives 0.
    const std::string text = value->text.substr(0, 1000);
    uint64_t handle = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), handle);
    if (ec != std::errc() || end == text.data())
        return 0;
    return handle;
}

} // namespace

// The source is left at -1, so only one object ever closes the descriptor.
SingleInstanceLock::SingleInstanceLock(SingleInstanceLock &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

SingleInstanceLock &SingleInstanceLock::operator=(SingleInstanceLock &&other) noexcept
{
    // Without this check, a self-move would release the lock and then keep the closed descriptor.
    if (this != &other) {
        release();
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

SingleInstanceLock::Result SingleInstanceLock::acquire(std::string *error)
{
    // A second acquire on a holding object does nothing.
    if (m_descriptor >= 0)
        return Result::Acquired;
    const std::optional<std::string> folder = platform::messageFolder(error);
    if (!folder)
        return Result::Unavailable;
    const std::string path = *folder + "/KOVZELv3";
    // O_NOFOLLOW refuses a symbolic link at this path. O_CLOEXEC keeps programs started later from
    // inheriting the descriptor and with it the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return Result::Unavailable;
    }
    // errno is saved before close can change it. EWOULDBLOCK means another process holds the lock;
    // any other error is reported as Unavailable.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int cause = errno;
        ::close(fd);
        if (cause == EWOULDBLOCK)
            return Result::HeldElsewhere;
        if (error)
            *error = path + ": " + std::strerror(cause);
        return Result::Unavailable;
    }
    // The open descriptor is the lock; it lasts until release or the end of the process.
    m_descriptor = fd;
    return Result::Acquired;
}

void SingleInstanceLock::release()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

InstanceCheck enforceSingleInstance(
    CZELConfiguration &config, const std::string &commandLineURL, SingleInstanceLock &lock)
{
    // Clears the flag as well as skipping the lock, so later readers of DisableSecondInstance see
    // it off.
    if (config.Browser.SecureMode) {
        config.Security.DisableSecondInstance = false;
        return InstanceCheck::Run;
    }
    if (!config.Security.DisableSecondInstance)
        return InstanceCheck::Run;

    std::string error;
    switch (lock.acquire(&error)) {
    case SingleInstanceLock::Result::Acquired:
        return InstanceCheck::Run;
    case SingleInstanceLock::Result::Unavailable:
        // A lock that cannot be taken never blocks a start; it is only noted on stderr.
        std::fprintf(stderr, "ZEL: no single-instance lock, starting anyway: %s\n", error.c_str());
        return InstanceCheck::Run;
    case SingleInstanceLock::Result::HeldElsewhere:
        break;
    }

    const auto &registry = config.environment().registry;
    if (!registry || !registry->keyExists(platform::Hive::CurrentUser, kZelKey)) {
        platform::showMessageBox(kNoHandleMessage);
        return InstanceCheck::Refused;
    }
    const uint64_t window = runningWindow(config);
    // A value of 0 or a failed delivery falls through to the refusal below.
    if (window != 0) {
        const CopyDataRecord record = secondStartRecord(config, commandLineURL);
        if (platform::SendCopyData(window, record.code, record.data).delivered)
            return InstanceCheck::Forwarded;
    }
    // No window to hand the request to: the holder is still starting, or the value is stale.
    platform::showMessageBox(kNoHandleMessage);
    return InstanceCheck::Refused;
}

void publishInstance(CZELConfiguration &config, uint64_t windowHandle)
{
    auto &registry = config.environment().registry;
    if (!registry)
        return;
    // App_Handle keeps only the low 32 bits of the handle; App_Handle64 keeps the full value as
    // decimal text for runningWindow. Example: 0x100000005 is stored as App_Handle 5.
    registry->set(platform::Hive::CurrentUser, kZelKey, "App_Location",
        platform::RegValue::string(config.AppPath));
    registry->set(platform::Hive::CurrentUser, kZelKey, "INI_Location",
        platform::RegValue::string(config.IniPath));
    registry->set(platform::Hive::CurrentUser, kZelKey, "App_Handle",
        platform::RegValue::dword(static_cast<uint32_t>(windowHandle)));
    registry->set(platform::Hive::CurrentUser, kZelKey, "App_Handle64",
        platform::RegValue::string(std::to_string(windowHandle)));
}

void withdrawInstance(CZELConfiguration &config)
{
    auto &registry = config.environment().registry;
    // Without a registry nothing is withdrawn. Only App_Handle is reset; the other values
    // published above are left as they are.
    if (registry)
        registry->set(
            platform::Hive::CurrentUser, kZelKey, "App_Handle", platform::RegValue::dword(0));
}

} // namespace zel
