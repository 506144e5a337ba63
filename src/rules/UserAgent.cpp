// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/UserAgent.h"

#include "config/Configuration.h"

namespace zel {

namespace {

// Resumes the search at the erase point, so a match formed across the join with earlier text
// stays: erasing "ab" from "aabb" leaves "ab".
void eraseAll(std::string &text, std::string_view what)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

} // namespace

std::optional<std::string> urlHost(std::string_view url)
{
    const size_t schemeEnd = url.find("://");
    // A "://" at the start means no scheme, e.g. "://x" gives std::nullopt.
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return std::nullopt;
    std::string_view rest = url.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos)
        rest.remove_prefix(at + 1);
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        rest = close == std::string_view::npos ? rest.substr(1) : rest.substr(1, close - 1);
    } else {
        rest = rest.substr(0, rest.find(':'));
    }
    if (rest.empty())
        return std::nullopt;
    std::string host(rest);
    // Only ASCII letters are lowered; other bytes pass unchanged.
    for (char &c : host)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return host;
}

// The pieces are joined as given; an empty userAgentAdd leaves the agent starting with a space.
std::string productUserAgent(
    std::string_view userAgentAdd, std::string_view versionText, std::string_view chromiumVersion)
{
    std::string agent(userAgentAdd);
    agent += " ZEL/";
    agent += versionText;
    agent += " Chrome/";
    agent += chromiumVersion;
    return agent;
}

std::optional<std::string> DecideUserAgent(const CZELConfiguration &config, std::string_view url,
    std::string_view presentAgent, bool searchListRule, const UserAgentListLookup &lookup)
{
    const std::optional<std::string> host = urlHost(url);
    if (!host)
        return std::nullopt;

    if (!searchListRule) {
        // Without a filter file or a lookup the request is left alone.
        if (config.Files.UserAgentFilterFile.empty() || !lookup)
            return std::nullopt;
        return lookup(*host);
    }

    // Walk the comma list in place: this runs for every sub-resource.
    const std::string_view search = config.Browser.UserAgentSearch;
    size_t start = 0;
    while (start <= search.size()) {
        size_t end = search.find(',', start);
        if (end == std::string_view::npos)
            end = search.size();
        const std::string_view piece = search.substr(start, end - start);
        // Empty pieces from ",," or a trailing comma are skipped, since an empty piece would match
        // every host; a piece with capitals never matches the lowered host.
        if (!piece.empty() && host->find(piece) != std::string::npos) {
            std::string agent(presentAgent);
            const size_t chrome = agent.find("Chrome/");
            // With force "F", "A/1 AppleWebKit/2 (like B) Chrome/3" becomes "A/1 AppleWebKit/2
            // (like B) F", then "A/1 2 (B) F" after the two erases, which also apply to the forced
            // text.
            agent.replace(chrome == std::string::npos ? 0 : chrome, std::string::npos,
                config.Browser.UserAgentForce);
            eraseAll(agent, "AppleWebKit/");
            eraseAll(agent, "like ");
            return agent;
        }
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace zel
