// SPDX-License-Identifier: GPL-3.0-or-later
// Host rules ("^https?://([^/]*\.)?example\.com(/|:|$)" and their kin) are matched by a
// matcher of their own. Its answers against the dialect's, at the edges of the shape, and
// against the general matcher on generated rules and addresses: "^()" in front of a pattern
// changes nothing it matches but takes it off the host-rule path.
#include "access/Pattern.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "access/FilterList.h"

namespace zel {
namespace {

// One expectation for the edge table: the pattern must compile, and matching it against the text
// (after the test lowers it) must give exactly `matches`.
struct HostCase {
    const char *pattern;
    const char *text; // lowered by the test, as the check does
    bool matches;
};

// Lets gtest print a failing case as the pattern and the text, not as raw bytes.
std::ostream &operator<<(std::ostream &os, const HostCase &c)
{
    return os << "'" << c.pattern << "' ~ '" << c.text << "'";
}

class HostRuleTest : public ::testing::TestWithParam<HostCase> { };

TEST_P(HostRuleTest, MatchesAsTheDialectSays)
{
    const HostCase &c = GetParam();
    Pattern p;
    PatternError error;
    // A pattern that does not compile fails the case and shows the compiler's reason, so each row
    // also proves that its pattern is accepted.
    ASSERT_TRUE(Pattern::compile(c.pattern, p, error)) << error.reason;
    EXPECT_EQ(
        p.match(loweredAscii(c.text)), c.matches ? MatchOutcome::Match : MatchOutcome::NoMatch);
}

constexpr const char *kRule = "^https?://([^/]*\\.)?example\\.com(/|:|$)";

INSTANTIATE_TEST_SUITE_P(Edges, HostRuleTest,
    ::testing::Values(
        // the domain itself and its sub-domains, at any depth
        HostCase { kRule, "http://example.com/", true },
        HostCase { kRule, "https://www.example.com/x", true },
        HostCase { kRule, "https://a.b.c.example.com/", true },
        HostCase { kRule, "https://.example.com/", true }, // "[^/]*" may be empty
        HostCase { kRule, "https://example.example.com/", true },
        // a label that only ends in the domain, or the domain inside a longer one
        HostCase { kRule, "https://notexample.com/", false },
        HostCase { kRule, "https://www.notexample.com/", false },
        HostCase { kRule, "https://example.com.evil.net/", false },
        HostCase { kRule, "https://example.community/", false },
        HostCase { kRule, "https://example.co/", false },
        // the domain after the host, in the path or the query
        HostCase { kRule, "https://evil.net/example.com/", false },
        HostCase { kRule, "https://evil.net/?u=https://example.com/", false },
        HostCase { kRule, "https://evil.net/x.example.com/", false },
        // ports, and what may follow the domain: "$" before ")" is a plain dollar sign
        HostCase { kRule, "http://example.com:8080/", true },
        HostCase { kRule, "http://www.example.com:443", true },
        HostCase { kRule, "http://example.com$", true },
        HostCase { kRule, "http://example.com", false },
        HostCase { kRule, "http://example.com?x", false },
        HostCase { kRule, "http://user@example.com/", false }, // "@" is not a dot
        HostCase { kRule, "http://user@www.example.com/", true },
        // schemes
        HostCase { kRule, "ftp://example.com/", false },
        HostCase { kRule, "httpss://example.com/", false },
        HostCase { kRule, "http:/example.com/", false },
        HostCase { kRule, " http://example.com/", false }, // anchored
        // letter case, in the text and in the pattern; other characters are kept apart
        HostCase { kRule, "HTTPS://WWW.Example.COM/", true },
        HostCase { "^HTTPS?://([^/]*\\.)?EXAMPLE\\.Com(/|:|$)", "https://www.example.com/", true },
        HostCase { kRule, "https://\xC3\xA9.example.com/", true },
        HostCase { kRule, "https://\xE9x.example.com/", true },
        HostCase { kRule, "https://x\xC3\xA9xample.com/", false },
        // other forms of the shape
        HostCase { "^[a-z]+://([^/?#]*\\.)?example\\.com![-a-z0-9_.%]", "wss://example.com", true },
        HostCase {
            "^[a-z]+://([^/?#]*\\.)?example\\.com![-a-z0-9_.%]", "wss://example.com.x", false },
        HostCase {
            "^[a-z]+://([^/?#]*\\.)?example\\.com![-a-z0-9_.%]", "1s://example.com/", false },
        HostCase {
            "^[a-z]+://([^/?#]*\\.)?example\\.com![-a-z0-9_.%]", "a://x?.example.com/", false },
        HostCase { "^[a-z]+://([^/?#]*\\.)?example\\.com![-a-z0-9_.%]",
            "a://\xC3\xA9.example.com\xC3\xA9", true },
        HostCase { "^https?://([a-z0-9-]+\\.)?example\\.com/", "https://.example.com/", false },
        HostCase { "^https?://([a-z0-9-]+\\.)?example\\.com/", "https://a-1.example.com/", true },
        HostCase { "^https?://([a-z0-9-]+\\.)?example\\.com/", "https://a.b.example.com/", false },
        HostCase { "^(http|https)://(www\\.|m\\.)?example\\.com/", "https://m.example.com/", true },
        HostCase {
            "^(http|https)://(www\\.|m\\.)?example\\.com/", "https://mm.example.com/", false },
        HostCase { "^https??://example\\.com$", "https://example.com", true },
        HostCase { "^https??://example\\.com$", "https://example.com/", false },
        HostCase { "^\\w://\\d\\d\\.example/", "abc://12.example/", true },
        HostCase { "^\\w://\\d\\d\\.example/", "abc://1x.example/", false },
        HostCase { "^https?://(.*\\.)?example\\.com/", "https://a/b.example.com/", true },
        HostCase { "^https?://([^/]*\\.)?example\\.com.", "https://x.example.com", false },
        HostCase { "^https?://([^/]*\\.)?example\\.com.", "https://x.example.com\xC3\xA9", true },
        HostCase { "^https?://([^/]*\\.)?a\\.a(/|$)", "https://a.a.a.a.a/", true },
        HostCase { "^https?://([^/]*\\.)?a\\.a(/|$)", "https://a.a.a.a.ab/", false },
        // runs that end before a test, a "!" test, the end, or nothing at all
        HostCase { "^https?://\\d+\\.\\d+\\.\\d+\\.\\d+(/|:|$)", "http://10.0.0.1/", true },
        HostCase { "^https?://\\d+\\.\\d+\\.\\d+\\.\\d+(/|:|$)", "https://1.2.3.4:8/", true },
        HostCase { "^https?://\\d+\\.\\d+\\.\\d+\\.\\d+(/|:|$)", "http://10.0.0.1", false },
        HostCase { "^https?://\\d+\\.\\d+\\.\\d+\\.\\d+(/|:|$)", "http://10.0.0.1x/", false },
        HostCase { "^https?://\\d+\\.\\d+\\.\\d+\\.\\d+(/|:|$)", "http://1.2.3/", false },
        HostCase { "^https?://x\\d*$", "http://x", true },
        HostCase { "^https?://x\\d*$", "http://x12", true },
        HostCase { "^https?://x\\d*$", "http://x12a", false },
        HostCase { "^ftp://[a-z]+![a-z0-9]", "ftp://abc", true },
        HostCase { "^ftp://[a-z]+![a-z0-9]", "ftp://abc/", true },
        HostCase { "^ftp://[a-z]+![a-z0-9]", "ftp://abc1", false },
        HostCase { "^ftp://[^/]+!\\a", "ftp://ab\xC3\xA9", true },
        HostCase { "^https?://[a-z]+", "http://a", true },
        HostCase { "^https?://[a-z]+", "http://", false },
        HostCase { "^https?://[a-z]+", "http://1", false },
        HostCase { "^https?://[^/]*[/:]", "http://x\xC3\xA9:", true },
        HostCase { "^https?://[^/]*[/:]", "http://x\xC3\xA9", false }));

// Lines of a list with host rules: the first matching line decides by its prefix.
TEST(HostRuleList, FirstMatchingLineDecidesByItsPrefix)
{
    // Each line starts with "+", "-" or "=", and that sign gives the line's result. "Games\.NET"
    // still matches the lowered "x.games.net", so capitals in a rule do not stop it matching.
    // "+all" is a rule too, and "games.network" does not contain "all", so no line matches that
    // address.
    const auto list = CompiledFilterList::fromText(UrlAccessList,
        "+^https?://([^/]*\\.)?school\\.example\\.com(/|:|$)\n"
        "-^https?://([^/]*\\.)?example\\.com(/|:|$)\n"
        "=^https?://([^/]*\\.)?Games\\.NET(/|:|$)\n"
        "+all\n");
    struct Case {
        const char *address;
        // The index of the deciding line. A value equal to the list size, 4 here, means no line
        // matched and the list's default result applies.
        size_t line; // 0-based; 4: no line matched
        int result;
    };
    const Case cases[] = {
        { "https://www.school.example.com/", 0, FilterAllow },
        { "https://school.example.com:8443/", 0, FilterAllow },
        { "https://school.example.com.example.com/", 1, FilterDeny },
        { "https://preschool.example.com/", 1, FilterDeny },
        { "https://example.com/school.example.com/", 1, FilterDeny },
        { "http://x.games.net/", 2, FilterEquals },
        { "http://games.network/", 4, FilterAllow },
    };
    // Both decide() and decideInOrder() are checked, and they must name the same line for each
    // address.
    for (const Case &c : cases) {
        const LineDecision decision = list->decide(loweredAscii(c.address));
        EXPECT_EQ(decision.line, c.line) << c.address;
        // A line index past the end has no line to read, so the list's default result is used. In
        // this list the default is FilterAllow.
        const int result = decision.line < list->size() ? list->line(decision.line).result
                                                        : list->defaultResult();
        EXPECT_EQ(result, c.result) << c.address;
        EXPECT_EQ(list->decideInOrder(loweredAscii(c.address)).line, c.line) << c.address;
    }
}

// ---- against the general matcher -------------------------------------------------------------

class RuleGenerator {
public:
    // A fixed seed gives the same rules and texts on every run, so a failure can be repeated.
    explicit RuleGenerator(uint64_t seed)
        : m_rng(seed)
    {
    }

    // Uniform over [0, n-1], so callers pass n of at least 1. pick() takes N from the array type
    // and returns one element uniformly.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }
    template <class T, size_t N> const T &pick(const T (&items)[N]) { return items[below(N)]; }

    // Builds zero to two labels, each followed by a dot, and then a TLD, so the result is never
    // empty. For example, two draws of "ab" and "x1" followed by "co.uk" give "ab.x1.co.uk".
    std::string host()
    {
        static const char *const kLabels[] = { "a", "ab", "example", "ex-ample", "x1", "com" };
        static const char *const kTlds[] = { "com", "net", "co.uk", "a" };
        std::string h;
        for (size_t n = below(3); n > 0; --n)
            h += std::string(pick(kLabels)) + ".";
        return h + pick(kTlds);
    }

    // Rules of the host shape, with variations inside and outside it.
    std::string rule(const std::string &host)
    {
        static const char *const kSchemes[]
            = { "https?://", "http://", "(http|https)://", "[a-z]+://", "\\w://", "(https?|ftp)://",
                  "https??://", "h[t]tps?://", "[a-z]*://", "http(s)?://", "https?:/+", "." };
        static const char *const kPrefixes[] = { "", "([^/]*\\.)?", "([^/]+\\.)?",
            "([a-z0-9-]*\\.)?", "(.*\\.)?", "([^/?#]*\\.)?", "(www\\.)?", "(www\\.|m\\.)?",
            "([^/]*\\.)", "([^/]*\\.)*", "[^/]*\\.", "([^/]*\\.)??", "([^.]*\\.)?", "(a*a)?" };
        static const char *const kTails[] = { "", "(/|:|$)", "($|/)", "[/:]", "/", "$", "/$",
            "![-a-z0-9_.%]", "(/|:)", ":8080/", "(/|$)", "/x?y", "\\d", "/.*", "!/", "(/|:|$)$",
            "!$", "(/a|/b)", "[^]", "!.", "\\$" };
        // Nine rules in ten are anchored, because below(10) is non-zero nine times in ten.
        std::string pattern = std::string(below(10) ? "^" : "") + pick(kSchemes) + pick(kPrefixes);
        for (char c : host) {
            // Nine dots in ten are escaped. The rest stay as "." and match any character.
            if (c == '.' && below(10))
                pattern += '\\';
            // One character in eight is uppercased, so letter case in the pattern is exercised as
            // well as in the text.
            pattern
                += below(8) ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return pattern + pick(kTails);
    }

    std::string text(const std::string &host)
    {
        static const char *const kSchemes[]
            = { "http://", "https://", "ftp://", "", "http:/", "https:///", "a1://", "x" };
        static const char *const kSubs[] = { "", "www.", "a.b.", "x/", ".", "wwwx", "m.", "-.",
            "\xC3\xA9.", "\xE9.", "a?.", "a..", "ab" };
        static const char *const kTails[] = { "", "/", ":", "$", ":8080/", "/path", "?q",
            "\xC3\xA9", "#", ".evil.com/", "x/", "/a", "/b", "5", "\xE9" };
        // Half of the texts are built only from likely parts, so that matches are common enough
        // for the ratio check in expectTheGeneralMatchersAnswers().
        if (below(2)) { // the likely addresses
            static const char *const kLikelySchemes[] = { "http://", "https://" };
            static const char *const kLikelySubs[] = { "", "www.", "a.b." };
            static const char *const kLikelyTails[] = { "/", ":", "$", "/path", "" };
            return std::string(pick(kLikelySchemes)) + pick(kLikelySubs) + host
                + pick(kLikelyTails);
        }
        std::string h = host;
        // Three draws in eight change the host, and the other five keep it. With "example.com" the
        // three changes give "example.co", "xexample.com" and "example.com.example.com".
        switch (below(8)) {
        case 0:
            // host() always ends in a TLD, so the host is never empty and size() - 1 does not
            // wrap.
            h = host.substr(0, host.size() - 1);
            break;
        case 1:
            h = "x" + host;
            break;
        case 2:
            h = host + "." + host;
            break;
        default:
            break;
        }
        return std::string(pick(kSchemes)) + pick(kSubs) + h + pick(kTails);
    }

    // Rules with runs of a set: before the domain, before its end, at the end.
    std::string runRule(const std::string &host)
    {
        static const char *const kSchemes[]
            = { "^https?://", "^[a-z]+://", "^\\w://", "^(ftp|http)://" };
        static const char *const kRuns[]
            = { "\\d+", "[a-z]*", "[^/]*", "\\z", "\\w", "[0-9a-f]+", "[^.]+", "[^/:]*", "\\d*" };
        static const char *const kAfter[] = { "(/|:|$)", "$", "", "![a-z0-9]", "[/:]", "/", "!.",
            "\\.", "[a-z]", "![^/]", "!\\d", "(/|\\.)" };
        // Dots in the host are always escaped here. A run with a following "\." is added before
        // the domain one time in three, and a run is added after the domain one time in three.
        std::string pattern = pick(kSchemes);
        if (below(3) == 0)
            pattern += std::string(pick(kRuns)) + "\\.";
        for (char c : host)
            pattern += c == '.' ? std::string("\\.") : std::string(1, c);
        if (below(3) == 0)
            pattern += pick(kRuns);
        return pattern + pick(kAfter);
    }

    std::string runText(const std::string &host)
    {
        static const char *const kSchemes[] = { "http://", "https://", "ftp://", "ab://", "a1://" };
        static const char *const kBefore[] = { "", "12.", "ab.", "a1.", "9f.", ".", "a/b." };
        static const char *const kAfter[]
            = { "", "/", ":", "12", "12/", "ab", "ab:", "a1/", ".x", "\xC3\xA9", "z." };
        // The likely parts more often than the rest.
        const std::string scheme = below(2) ? "http://" : pick(kSchemes);
        const std::string before = below(3) ? "" : pick(kBefore);
        const std::string after = below(3) ? pick(kAfter) : "/";
        return scheme + before + host + after;
    }

private:
    // The generator's only state. Each call advances it, so the order of calls fixes the output
    // for a seed, and an extra draw anywhere changes every later rule and text.
    std::mt19937_64 m_rng;
};

// Generated rules compiled as they are and with "^()" in front (the general matcher): what the
// index and the linter are told, and the answers on generated texts, are the same.
template <class MakeRule, class MakeText>
void expectTheGeneralMatchersAnswers(
    RuleGenerator &gen, int rules, MakeRule makeRule, MakeText makeText)
{
    // `compared` counts every text checked and `matched` counts those the general matcher matched.
    // Both feed the ratio check at the end.
    size_t compared = 0, matched = 0;
    for (int r = 0; r < rules; ++r) {
        const std::string host = gen.host();
        const std::string pattern = makeRule(host);
        // Keeps a leading "^" first so anchoring does not change. "^https?://x" becomes
        // "^()https?://x", and "https?://x" becomes "()https?://x".
        const std::string general = pattern[0] == '^' ? "^()" + pattern.substr(1) : "()" + pattern;
        Pattern fast, slow;
        PatternError error, slowError;
        std::vector<std::string> fastRuns, slowRuns;
        // Each compile fills its own vector. The two vectors must be equal, together with the
        // properties checked below.
        const bool compiled = Pattern::compile(pattern, fast, error, &fastRuns);
        ASSERT_TRUE(compiled) << pattern << ": " << error.reason;
        ASSERT_TRUE(Pattern::compile(general, slow, slowError, &slowRuns)) << general;
        ASSERT_EQ(fastRuns, slowRuns) << pattern;
        ASSERT_EQ(fast.requiredLiteral(), slow.requiredLiteral()) << pattern;
        ASSERT_EQ(fast.anchoredAtStart(), slow.anchoredAtStart()) << pattern;
        ASSERT_EQ(fast.usesBacktracking(), slow.usesBacktracking()) << pattern;
        ASSERT_EQ(fast.canNeverMatch(), slow.canNeverMatch()) << pattern;
        ASSERT_EQ(fast.matchesEveryText(), slow.matchesEveryText()) << pattern;
        // Forty texts per rule. Three in four are built on the rule's own host, and the fourth
        // uses a fresh host, which also advances the generator.
        for (int t = 0; t < 40; ++t) {
            const std::string text = loweredAscii(makeText(t % 4 ? host : gen.host()));
            // The general matcher's answer is the expected one, and the host-rule matcher must
            // return the same outcome.
            const MatchOutcome expected = slow.match(text);
            ASSERT_EQ(fast.match(text), expected) << pattern << " ~ " << text;
            matched += expected == MatchOutcome::Match;
            ++compared;
        }
    }
    // Only telling when both answers are common.
    EXPECT_GT(matched, compared / 10);
    EXPECT_LT(matched, compared * 9 / 10);
}

TEST(HostRuleDifferential, AgreesWithTheGeneralMatcher)
{
    RuleGenerator gen(1213);
    expectTheGeneralMatchersAnswers(
        gen, 4000, [&](const std::string &host) { return gen.rule(host); },
        [&](const std::string &host) { return gen.text(host); });
}

TEST(HostRuleDifferential, RunsAgreeWithTheGeneralMatcher)
{
    RuleGenerator gen(2024);
    expectTheGeneralMatchersAnswers(
        gen, 3000, [&](const std::string &host) { return gen.runRule(host); },
        [&](const std::string &host) { return gen.runText(host); });
}

// What the index relies on: a rule with a delimited literal matches only with the literal where
// the text delimits it, and matchAt() there answers as match() does.
TEST(HostRuleDelimitedLiteral, MatchesOnlyWhereTheTextDelimitsTheLiteral)
{
    // Reads a 256-bit byte set stored as four 64-bit words. Byte b sits in word b>>6 at bit b&63.
    // For example, '/' (47) is word 0, bit 47, and \xC3 (195) is word 3, bit 3.
    auto has = [](const std::array<uint64_t, 4> &set, char c) {
        const auto b = static_cast<unsigned char>(c);
        return ((set[b >> 6] >> (b & 63)) & 1) != 0;
    };
    RuleGenerator gen(4242);
    size_t delimited = 0, matched = 0;
    for (int r = 0; r < 3000; ++r) {
        const std::string host = gen.host();
        const std::string pattern = gen.rule(host);
        Pattern p;
        PatternError error;
        ASSERT_TRUE(Pattern::compile(pattern, p, error)) << pattern;
        Pattern::DelimitedLiteral d;
        // Rules without a delimited literal are skipped. The count check at the end makes sure
        // enough of the rules have one.
        if (!p.delimitedLiteral(d))
            continue;
        ++delimited;
        ASSERT_FALSE(d.literal.empty()) << pattern;
        // No byte of the literal may also be a terminator, so the text after the literal decides
        // where it ends.
        for (char c : d.literal)
            ASSERT_FALSE(has(d.terminators, c)) << pattern;
        for (int t = 0; t < 40; ++t) {
            const std::string text = loweredAscii(gen.text(t % 4 ? host : gen.host()));
            bool any = false;
            // q runs up to text.size() inclusive, so a match that starts at the very end is also
            // tried.
            for (size_t q = 0; q <= text.size(); ++q) {
                if (p.matchAt(text, q) != MatchOutcome::Match)
                    continue;
                any = true;
                // A match must start after at least one byte, because the byte before it has to be
                // in d.before. At q = 0, text[q - 1] would read before the string.
                ASSERT_GE(q, 1u) << pattern << " ~ " << text;
                EXPECT_TRUE(has(d.before, text[q - 1])) << pattern << " ~ " << text;
                ASSERT_EQ(text.compare(q, d.literal.size(), d.literal), 0)
                    << pattern << " ~ " << text;
                const size_t end = q + d.literal.size();
                // When the literal reaches the end of the text, the end itself must count as a
                // terminator.
                EXPECT_TRUE(end < text.size() ? has(d.terminators, text[end]) : d.endTerminates)
                    << pattern << " ~ " << text;
            }
            // Some position must match with matchAt() exactly when match() reports a match for the
            // whole text.
            ASSERT_EQ(any, p.match(text) == MatchOutcome::Match) << pattern << " ~ " << text;
            matched += any;
        }
    }
    // At least 300 of the 3000 rules must have a delimited literal and at least 1000 texts must
    // match, so the checks above cannot pass on nothing.
    EXPECT_GT(delimited, 300u);
    EXPECT_GT(matched, 1000u);
}

} // namespace
} // namespace zel
