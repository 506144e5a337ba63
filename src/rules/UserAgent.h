// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zel {

class CZELConfiguration;

// The host of an address as the URL parser of the Windows framework splits it
// (scheme "://" [user[:password]@] host [":" port] path), lowered. std::nullopt when the text
// has no "://" or no host.
std::optional<std::string> urlHost(std::string_view url);

// The product user agent: "<add> ZEL/<version> Chrome/<engine version>", where the engine
// version is the Chromium version the engine carries (four dotted numbers).
std::string productUserAgent(
    std::string_view userAgentAdd, std::string_view versionText, std::string_view chromiumVersion);

// Looks the host up in the user-agent list; the list line's value when the list allows it.
using UserAgentListLookup = std::function<std::optional<std::string>(const std::string &host)>;

// DecideUserAgent: the User-Agent a request should carry instead of presentAgent, or
// std::nullopt to leave the request alone. Called for every request (any thread the engine
// uses for its interceptor); reads the configuration only.
//  - searchListRule false ([Security] CheckUserAgent TRUE): the user-agent list decides, through
//    lookup, when [Files] UserAgentFilterFile is set.
//  - searchListRule true: the first comma piece of [Browser] UserAgentSearch found in the lowered
//    host (case-sensitive) makes the agent: presentAgent from "Chrome/" on (or whole when absent)
//    replaced by [Browser] UserAgentForce, then every "AppleWebKit/" and "like " removed.
std::optional<std::string> DecideUserAgent(const CZELConfiguration &config, std::string_view url,
    std::string_view presentAgent, bool searchListRule, const UserAgentListLookup &lookup);

} // namespace zel
