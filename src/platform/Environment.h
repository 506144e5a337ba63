// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zel::platform {

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment (getenv).
EnvLookup processEnvironment();

// ExpandEnvironmentStrings: every %NAME% whose variable is set is replaced by its value; an
// unknown name (with both its "%"), "%%" (an empty name), a lone "%" and an unterminated "%NAME"
// stay as written, and scanning goes on after them; values are not expanded again. Names compare
// as the environment does (case-sensitive on Linux). std::nullopt when the result would exceed
// maxLength characters (code points; the caller keeps the text unexpanded).
std::optional<std::string> expandEnvironment(
    std::string_view text, const EnvLookup &env, size_t maxLength = 4096);
std::optional<std::string> expandEnvironment(std::string_view text, size_t maxLength = 4096);

// The station name: the value of the variable named by StationEnvironmentVariable; when that
// name is COMPUTERNAME (in any letter case, as Windows names are) and it is unset, the host
// name. Empty when unset.
std::string stationName(std::string_view variableName, const EnvLookup &env);
std::string stationName(std::string_view variableName);

} // namespace zel::platform
