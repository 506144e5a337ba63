// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/UserAgent.h"
#include "config/Configuration.h"

#include <gtest/gtest.h>

namespace {

using zel::DecideUserAgent;

TEST(UrlHost, SplitsLikeTheFrameworkParser)
{
    EXPECT_EQ(zel::urlHost("https://User:pw@WWW.Example.COM:8443/a/b?c#d"), "www.example.com");
    EXPECT_EQ(zel::urlHost("http://[::1]:80/x"), "::1");
    EXPECT_EQ(zel::urlHost("http://host?q=1"), "host");
    // An address with no "//" authority, an empty host or an empty scheme gives nullopt rather
    // than an empty host.
    EXPECT_EQ(zel::urlHost("mailto:someone@example.com"), std::nullopt);
    EXPECT_EQ(zel::urlHost("http:///path"), std::nullopt);
    EXPECT_EQ(zel::urlHost("://x"), std::nullopt);
}

TEST(ProductUserAgent, FormatsAddVersionAndEngineNumbers)
{
    // The product agent is the present agent, then "ZEL/" with the version, then "Chrome/" with
    // the engine number, each joined by a single space.
    EXPECT_EQ(zel::productUserAgent("Mozilla/5.0 (X)", "3.05.16", "102.0.5005.177"),
        "Mozilla/5.0 (X) ZEL/3.05.16 Chrome/102.0.5005.177");
}

// search is the comma-separated UserAgentSearch list, present is the agent the page would send,
// and expected is nullopt when the agent is to stay as it is.
struct SearchCase {
    const char *search;
    const char *url;
    const char *present;
    std::optional<std::string> expected;
};

class SearchListRule : public ::testing::TestWithParam<SearchCase> { };

TEST_P(SearchListRule, Decides)
{
    // Every case shares one forced agent and an empty list lookup, so only the search list can
    // change the result.
    zel::CZELConfiguration config;
    config.Browser.UserAgentSearch = GetParam().search;
    config.Browser.UserAgentForce = "Mozilla/5.0 (Forced; like Mac) AppleWebKit/1 Firefox/999";
    EXPECT_EQ(
        DecideUserAgent(config, GetParam().url, GetParam().present, true, {}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SearchListRule,
    ::testing::Values(
        // "Chrome/" and what follows is replaced, then the two texts are deleted.
        SearchCase { "duckduckgo.com,youtube.com", "https://www.YouTube.com/watch",
            "Moz (X11) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/102 Safari",
            "Moz (X11) 537.36 (KHTML, Gecko) Mozilla/5.0 (Forced; Mac) 1 Firefox/999" },
        // No "Chrome/": the whole agent is replaced.
        SearchCase { "example", "http://example.org/", "Other/1",
            "Mozilla/5.0 (Forced; Mac) 1 Firefox/999" },
        // Pieces are not lowered: an upper-case piece never matches.
        SearchCase { "Example.org", "http://example.org/", "A Chrome/1", std::nullopt },
        // Empty pieces are skipped, not matched everywhere.
        SearchCase { ",,", "http://example.org/", "A Chrome/1", std::nullopt },
        // The port and path are not part of the host.
        SearchCase { "8080,path", "http://h:8080/path", "A Chrome/1", std::nullopt },
        // An address the parser cannot split is left alone.
        SearchCase { "mailto", "mailto:a@b", "A Chrome/1", std::nullopt }));

TEST(UserAgentListRule, UsesTheListValueOnlyWhenAFileIsConfigured)
{
    zel::CZELConfiguration config;
    std::string seenHost;
    // The lookup records the host it was asked for and lists only "allowed.example".
    const zel::UserAgentListLookup lookup = [&](const std::string &host) {
        seenHost = host;
        return host == "allowed.example" ? std::optional<std::string>("Listed/1") : std::nullopt;
    };
    // With no UserAgentFilterFile the lookup is never called, so seenHost stays empty.
    EXPECT_EQ(DecideUserAgent(config, "http://allowed.example/", "A", false, lookup), std::nullopt);
    EXPECT_TRUE(seenHost.empty());

    config.Files.UserAgentFilterFile = "/k/ua.txt";
    // The lookup gets the lowered host without the path, and its value becomes the agent; a host
    // it does not list leaves the agent unchanged.
    EXPECT_EQ(DecideUserAgent(config, "http://ALLOWED.example/x", "A", false, lookup), "Listed/1");
    EXPECT_EQ(seenHost, "allowed.example");
    EXPECT_EQ(DecideUserAgent(config, "http://other.example/", "A", false, lookup), std::nullopt);
}

} // namespace
