// SPDX-License-Identifier: GPL-3.0-or-later
// The indexed check against the one that tries every line in order, on generated lists and
// texts; and the multi-literal scanner against a plain search.
#include "access/FilterIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "access/FilterList.h"
#include "access/MultiLiteral.h"
#include "access/Pattern.h"

namespace zel {
namespace {

// ---- the scanner ---------------------------------------------------------------------------

TEST(MultiLiteral, ReportsEveryOccurrenceOfEveryLiteral)
{
    const std::vector<std::string> literals = { "ab", "abc", "bcd", "abcdefgh", "cdefgh", "zz",
        "ab", "a.b", "\x01\x02", "ghijklmn", "hijk", ".com", "com/" };
    const std::vector<std::string> texts = { "", "a", "ab", "xxabcdefghijklmnop", "abab", "zzzz",
        "a.b.com/x.com", std::string("\x01\x02\x01\x02", 4), "cdefg", "abcdefg", "bcdefgh" };
    MultiLiteral scanner;
    for (size_t i = 0; i < literals.size(); ++i)
        ASSERT_TRUE(scanner.add(literals[i], static_cast<uint32_t>(i)));
    EXPECT_FALSE(scanner.add("a", 99));
    EXPECT_FALSE(scanner.add("abcdefghi", 99));
    scanner.build();
    for (const std::string &text : texts) {
        std::vector<std::pair<size_t, uint32_t>> expected, found;
        for (size_t i = 0; i < literals.size(); ++i) {
            for (size_t at = text.find(literals[i]); at != std::string::npos;
                 at = text.find(literals[i], at + 1))
                expected.emplace_back(at, static_cast<uint32_t>(i));
        }
        // The scanner reports ids, not positions: compare the multisets of ids.
        scanner.scan(text, [&](uint32_t id) { found.emplace_back(0, id); });
        for (auto &e : expected)
            e.first = 0;
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << text;
    }
}

// ---- generated lists and texts -------------------------------------------------------------

class Generator {
public:
    explicit Generator(uint64_t seed)
        : m_rng(seed)
    {
    }

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }
    template <class T, size_t N> const T &pick(const T (&items)[N]) { return items[below(N)]; }

    // Few letters, so that random patterns and texts meet often.
    char letter()
    {
        static const char kLetters[] = "abcABCxy./:-01%?=";
        return kLetters[below(sizeof kLetters - 1)];
    }

    std::string host()
    {
        static const char *const kNames[] = { "ads", "track", "cdn", "doubleclick", "example",
            "metrics", "pixel", "a", "ab", "school", "news", "videos", "mail", "x1" };
        static const char *const kTlds[] = { "com", "net", "org", "io", "de", "co.uk" };
        std::string h;
        const size_t labels = 1 + below(3);
        for (size_t i = 0; i < labels; ++i)
            h += std::string(pick(kNames)) + (chance(0.3) ? std::to_string(below(50)) : "") + ".";
        return h + pick(kTlds);
    }

    std::string element(int depth)
    {
        std::string e;
        switch (below(depth > 2 ? 6 : 11)) {
        case 0:
        case 1:
        case 2: { // a literal run, with escaped dots now and then
            const size_t n = 1 + below(5);
            for (size_t i = 0; i < n; ++i) {
                const char c = letter();
                if ((c == '.' || c == '?' || c == '$') && chance(0.6))
                    e += '\\';
                e += c;
            }
            break;
        }
        case 3:
            e = ".";
            break;
        case 4: {
            static const char *const kSets[] = { "[abc]", "[a-c]", "[^/]", "[A-C0-1]", "[\\t ]",
                "[^a]", "[.:]", "[x-y]", "[]", "[^]" };
            e = pick(kSets);
            break;
        }
        case 5: {
            static const char *const kAbbr[]
                = { "\\d", "\\w", "\\a", "\\c", "\\h", "\\z", "\\b", "\\q", "\\n", "\\/" };
            e = pick(kAbbr);
            break;
        }
        case 6:
        case 7: { // a group of alternatives
            e = "(";
            const size_t alts = 1 + below(3);
            for (size_t i = 0; i < alts; ++i)
                e += (i ? "|" : "") + sequence(depth + 1, 1 + below(3));
            e += ")";
            break;
        }
        case 8:
            e = "{" + sequence(depth + 1, 1 + below(3)) + "}";
            ++m_captures;
            break;
        case 9:
            e = "!" + element(depth + 1);
            return e;
        case 10: // a back-reference, now and then to a group that does not exist
            e = "\\" + std::to_string(m_captures > 0 && chance(0.9) ? below(m_captures) : 3);
            return e;
        }
        if (chance(0.3)) {
            static const char *const kRepeats[] = { "?", "*", "+", "??", "*?", "+?" };
            e += pick(kRepeats);
        }
        return e;
    }

    std::string sequence(int depth, size_t n)
    {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += element(depth);
        return s;
    }

    std::string pattern()
    {
        m_captures = 0;
        std::string p = chance(0.25) ? "^" : "";
        p += sequence(0, 1 + below(4));
        if (chance(0.2))
            p += "$";
        if (chance(0.02)) // damage it
            p.insert(below(p.size() + 1), 1, "()[]{}\\"[below(7)]);
        return p;
    }

    std::string line(bool values)
    {
        static const char kPrefixes[] = "+-^=#!;-+x";
        std::string l;
        const size_t what = below(100);
        if (what < 3) {
            l = std::string(1, kPrefixes[below(sizeof kPrefixes - 1)])
                + (chance(0.5) ? "all" : "ALL");
        } else if (what < 5) {
            l = chance(0.5) ? "" : "   ";
        } else if (what < 35) { // a host line as converted block lists have them
            l = "-^[a-z]+://([^/?#]*\\.)?" + escaped(host()) + "![-a-z0-9_.%]";
        } else if (what < 50) { // plain literals with anchors
            l = std::string(1, kPrefixes[below(sizeof kPrefixes - 1)]) + (chance(0.3) ? "^" : "")
                + (chance(0.5) ? host() : std::string(1, letter()) + letter() + letter())
                + (chance(0.3) ? "$" : "");
        } else {
            l = std::string(1, kPrefixes[below(sizeof kPrefixes - 1)]) + pattern();
        }
        if (chance(0.1))
            l = " " + l + "\t ";
        if (values && chance(0.8))
            l += "\tvalue" + std::to_string(below(10));
        return l;
    }

    std::string text(const std::vector<std::string> &hosts)
    {
        std::string t;
        const size_t what = below(1000);
        if (what == 0) { // long and repetitive
            t = "http://x/?" + std::string(500 + below(2500), "ab."[below(3)]) + "!";
        } else if (what < 300) {
            for (size_t n = below(30); n > 0; --n)
                t += letter();
        } else {
            std::string h = hosts.empty() || chance(0.3) ? host() : hosts[below(hosts.size())];
            if (chance(0.3) && !h.empty()) // a near miss
                h[below(h.size())] = letter();
            static const char *const kSchemes[]
                = { "http://", "https://", "ftp://", "", "HTTP://" };
            t = std::string(pick(kSchemes)) + (chance(0.3) ? "www." : "") + h;
            if (chance(0.7)) {
                t += "/";
                for (size_t n = below(20); n > 0; --n)
                    t += letter();
            }
        }
        if (chance(0.3)) { // mixed case
            for (char &c : t) {
                if (c >= 'a' && c <= 'z' && chance(0.3))
                    c = static_cast<char>(c - 'a' + 'A');
            }
        }
        return t;
    }

private:
    static std::string escaped(const std::string &host)
    {
        std::string out;
        for (char c : host) {
            if (c == '.')
                out += '\\';
            out += c;
        }
        return out;
    }

    std::mt19937_64 m_rng;
    size_t m_captures = 0;
};

size_t pairsToCheck()
{
    if (const char *full = std::getenv("ZEL_DIFF_FULL"); full && std::string(full) == "1")
        return 4'000'000;
    if (const char *pairs = std::getenv("ZEL_DIFF_PAIRS"))
        return std::strtoull(pairs, nullptr, 10);
#if defined(__SANITIZE_ADDRESS__)
    return 60'000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 60'000;
#endif
#endif
    return 1'000'000;
}

TEST(FilterIndex, AgreesWithTheCheckInFileOrder)
{
    const size_t pairs = pairsToCheck();
    Generator gen(20241213);
    size_t checked = 0, matched = 0, lists = 0;
    while (checked < pairs) {
        const bool values = gen.chance(0.1);
        const FilterListKind kind = values ? UserAgentList : UrlAccessList;
        const size_t size = gen.chance(0.1) ? 200 + gen.below(300) : 1 + gen.below(40);
        std::string text;
        for (size_t i = 0; i < size; ++i)
            text += gen.line(values) + (gen.chance(0.05) ? "\r\n" : "\n");
        const auto list = CompiledFilterList::fromText(kind, text);
        std::vector<std::string> hosts;
        for (size_t i = 0; i < 8; ++i)
            hosts.push_back(gen.host());
        ++lists;
        for (size_t t = 0; t < 250 && checked < pairs; ++t, ++checked) {
            const std::string subject = loweredAscii(gen.text(hosts));
            if (subject.empty())
                continue;
            const LineDecision indexed = list->decide(subject);
            const LineDecision inOrder = list->decideInOrder(subject);
            matched += inOrder.outcome == MatchOutcome::Match;
            if (indexed.line != inOrder.line || indexed.outcome != inOrder.outcome) {
                ADD_FAILURE() << "list:\n"
                              << text << "text: " << subject << "\nindexed: line " << indexed.line
                              << " outcome " << static_cast<int>(indexed.outcome)
                              << "; in order: line " << inOrder.line << " outcome "
                              << static_cast<int>(inOrder.outcome);
                return;
            }
        }
    }
    // The corpus is only telling when both answers occur often.
    EXPECT_GT(matched, checked / 20);
    EXPECT_LT(matched, checked * 19 / 20);
    RecordProperty("pairs", static_cast<int>(checked));
    RecordProperty("lists", static_cast<int>(lists));
}

// ---- what goes into the index ----------------------------------------------------------------

TEST(FilterIndex, FilesHostLinesAndTriesLinesWithoutALiteralForEveryText)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "-^[a-z]+://([^/?#]*\\.)?host" + std::to_string(i) + "\\.example\\.com![a-z]\n";
    text += "+\\d+\n-.*\n=(ab|cd)\n#a\n";
    const auto list = CompiledFilterList::fromText(UrlAccessList, text);
    EXPECT_EQ(list->linesTriedAlways(), 4u);
    EXPECT_EQ(list->decide("https://www.host417.example.com/").line, 417u);
    EXPECT_EQ(list->decide("https://host417.example.community/").line, 1000u); // "\d+"
    EXPECT_EQ(list->decide("https://host.example.com/").line, 1001u); // ".*"
}

TEST(FilterIndex, ALineWhoseStepsRunOutDecidesAtItsPosition)
{
    // The second line needs the bounded search and runs out of steps on a long run of "a".
    const auto list = CompiledFilterList::fromText(
        UrlAccessList, "+zzz\n-^[^?]*\\?{(a|a)+}\\0\\!\n+http\n-(a|a)*!(ab)x\n");
    const std::string hostile = "http://x/?" + std::string(30000, 'a') + "!";
    for (const std::string &subject : { hostile, std::string("http://x/?ab") }) {
        const LineDecision indexed = list->decide(subject);
        const LineDecision inOrder = list->decideInOrder(subject);
        EXPECT_EQ(indexed.line, inOrder.line);
        EXPECT_EQ(indexed.outcome, inOrder.outcome);
    }
    EXPECT_EQ(list->decide(hostile).outcome, MatchOutcome::BudgetExhausted);
    EXPECT_EQ(list->decide(hostile).line, 1u);
}

TEST(FilterIndex, StopsAtTheFirstLineThatDoesNotCompile)
{
    const auto list
        = CompiledFilterList::fromText(UrlAccessList, "-games\n-[z-a]\n-example\n+.*\n");
    EXPECT_EQ(list->decide("http://example.com/").line, 1u);
    EXPECT_EQ(list->decide("http://example.com/").outcome, MatchOutcome::NoMatch);
    EXPECT_EQ(list->decide("http://games.com/").line, 0u);
}

TEST(FilterIndex, ABigListCompiledInStretchesKeepsItsOrder)
{
    // Big lists are compiled on several threads: lines, defaults, the first line that does
    // not compile and the index must come out as if compiled one after the other.
    std::string text;
    const int lines = 70000;
    for (int i = 0; i < lines; ++i) {
        if (i == 30000)
            text += "-all\n";
        else if (i == 60000)
            text += "-[z-a]\n";
        else if (i % 3 == 0)
            text += "+site" + std::to_string(i) + ".example.org\n";
        else
            text += "-^[a-z]+://([^/?#]*\\.)?host" + std::to_string(i) + "\\.example\\.com![a-z]\n";
    }
    const auto list = CompiledFilterList::fromText(UrlAccessList, text);
    ASSERT_EQ(list->size(), static_cast<size_t>(lines));
    EXPECT_EQ(list->firstInvalid(), 60000u);
    EXPECT_EQ(list->defaultResult(), FilterDeny);
    EXPECT_EQ(list->line(45000).raw, "+site45000.example.org");
    EXPECT_EQ(list->line(45000).patternColumn, 2u);
    for (const std::string subject : { "https://www.host41417.example.com/",
             "http://site45003.example.org/", "https://host59999.example.com/x",
             "https://host69998.example.com/", "https://nothing.example.net/" }) {
        const LineDecision indexed = list->decide(subject);
        const LineDecision inOrder = list->decideInOrder(subject);
        EXPECT_EQ(indexed.line, inOrder.line) << subject;
        EXPECT_EQ(indexed.outcome, inOrder.outcome) << subject;
    }
    EXPECT_EQ(list->decide("https://www.host41417.example.com/").line, 41417u);
    EXPECT_EQ(list->decide("http://site45003.example.org/").line, 45003u);
    // Past the line that does not compile nothing is reached.
    EXPECT_EQ(list->decide("https://host69998.example.com/").line, 60000u);
    EXPECT_EQ(list->decide("https://host69998.example.com/").outcome, MatchOutcome::NoMatch);
}

} // namespace
} // namespace zel
