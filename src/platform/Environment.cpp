// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Environment.h"

#include "platform/Profile.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace zel::platform {

namespace {

std::string hostName()
{
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return buffer;
}

} // namespace

EnvLookup processEnvironment()
{
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv would read a name with "=" or NUL in it as a different variable.
        if (name.empty()
            || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos)
            return std::nullopt;
        const char *value = std::getenv(std::string(name).c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
}

std::optional<std::string> expandEnvironment(
    std::string_view text, const EnvLookup &env, size_t maxLength)
{
    std::string out;
    size_t characters = 0;
    auto append = [&](std::string_view piece) {
        characters += countUtf8Characters(piece);
        if (characters > maxLength)
            return false;
        out.append(piece);
        return true;
    };

    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find('%', pos);
        if (open == std::string_view::npos)
            return append(text.substr(pos)) ? std::optional(out) : std::nullopt;
        if (!append(text.substr(pos, open - pos)))
            return std::nullopt;
        const size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos)
            return append(text.substr(open)) ? std::optional(out) : std::nullopt;
        const std::string_view name = text.substr(open + 1, close - open - 1);
        std::optional<std::string> value;
        if (!name.empty())
            value = env(name);
        if (!append(value ? std::string_view(*value) : text.substr(open, close - open + 1)))
            return std::nullopt;
        pos = close + 1;
    }
    return out;
}

std::optional<std::string> expandEnvironment(std::string_view text, size_t maxLength)
{
    return expandEnvironment(text, processEnvironment(), maxLength);
}

std::string stationName(std::string_view variableName, const EnvLookup &env)
{
    if (variableName.empty())
        return {};
    if (auto value = env(variableName))
        return *value;
    // Windows sets COMPUTERNAME for every process (its names ignore case); here the host name
    // stands for it.
    if (equalsIgnoreCase(variableName, "COMPUTERNAME"))
        return hostName();
    return {};
}

std::string stationName(std::string_view variableName)
{
    return stationName(variableName, processEnvironment());
}

} // namespace zel::platform
