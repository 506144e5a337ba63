// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessIdentity.h"

#include "platform/Files.h"

#include <unistd.h>

#include <charconv>
#include <optional>

namespace zel::platform {

namespace {

// Trailing newlines and blanks are cut so the id can be joined into an identity. An unreadable
// file gives an empty id, and then every identity is empty.
std::string bootId()
{
    std::string id = readWholeFile("/proc/sys/kernel/random/boot_id").value_or(std::string());
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

// Field 22 of /proc/<pid>/stat. The second field (the command name in parentheses) may hold
// blanks and parentheses itself, so the count starts after its last ")".
std::optional<unsigned long long> startTime(pid_t pid)
{
    const std::optional<std::string> stat = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return std::nullopt;
    size_t pos = stat->rfind(')');
    if (pos == std::string::npos)
        return std::nullopt;
    // pos moves from the ")" to the blank after it. Each pass then finds the blank that ends one
    // more field, so after the pass for field 21 pos stands on the blank before field 22. In "1 (a
    // b) S 0 ..." the rfind skips the blank inside the name.
    ++pos;
    // After ")" come field 3 (the state) onwards; the start time is the 20th of them.
    for (int field = 3; field < 22; ++field) {
        pos = stat->find(' ', pos + 1);
        if (pos == std::string::npos)
            return std::nullopt;
    }
    unsigned long long value = 0;
    const char *begin = stat->data() + pos + 1;
    const char *end = stat->data() + stat->size();
    // from_chars stops at the blank after the number. A field with no leading digit gives ptr ==
    // begin and no start time.
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr == begin)
        return std::nullopt;
    return value;
}

} // namespace

std::string processIdentity(pid_t pid)
{
    const std::string boot = bootId();
    const std::optional<unsigned long long> start = startTime(pid);
    if (boot.empty() || !start)
        return {};
    return boot + "/" + std::to_string(pid) + "/" + std::to_string(*start);
}

std::string currentProcessIdentity()
{
    return processIdentity(::getpid());
}

bool isProcessIdentityRunning(std::string_view identity)
{
    const size_t first = identity.find('/');
    if (identity.empty() || first == std::string_view::npos)
        return false;
    const size_t second = identity.find('/', first + 1);
    if (second == std::string_view::npos)
        return false;
    long long pid = 0;
    // The pid is the text between the first two "/". Trailing text such as "12x", or a pid of zero
    // or below, counts as not running.
    const std::string_view pidText = identity.substr(first + 1, second - first - 1);
    const auto [ptr, ec] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    if (ec != std::errc() || ptr != pidText.data() + pidText.size() || pid <= 0)
        return false;
    // The whole identity is rebuilt for that pid and compared, so a reused pid with another start
    // time, or an identity from an earlier boot, does not match.
    return processIdentity(static_cast<pid_t>(pid)) == identity;
}

} // namespace zel::platform
