// SPDX-License-Identifier: GPL-3.0-or-later
// The indexed check against the one that tries every line in order, on generated lists and
// texts; and the literal scanners against a plain search.
#include "access/FilterIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "access/DelimitedLiterals.h"
#include "access/FilterList.h"
#include "access/MultiLiteral.h"
#include "access/Pattern.h"

namespace zel {
namespace {

// ---- the scanner ---------------------------------------------------------------------------

TEST(MultiLiteral, ReportsEveryOccurrenceOfEveryLiteral)
{
    // The list repeats "ab" under ids 0 and 6, and it nests literals inside one another, such as
    // "ab", "abc" and "abcdefgh". Each of them must be reported on its own.
    const std::vector<std::string> literals = { "ab", "abc", "bcd", "abcdefgh", "cdefgh", "zz",
        "ab", "a.b", "\x01\x02", "ghijklmn", "hijk", ".com", "com/" };
    // The texts include the empty text, a one-byte text and repeated runs. In "zzzz" the literal
    // "zz" occurs three times, at 0, 1 and 2, so its id must be reported three times.
    const std::vector<std::string> texts = { "", "a", "ab", "xxabcdefghijklmnop", "abab", "zzzz",
        "a.b.com/x.com", std::string("\x01\x02\x01\x02", 4), "cdefg", "abcdefg", "bcdefgh" };
    MultiLiteral scanner;
    for (size_t i = 0; i < literals.size(); ++i)
        ASSERT_TRUE(scanner.add(literals[i], static_cast<uint32_t>(i)));
    // Every literal from two to eight bytes was accepted above. The one-byte literal here and the
    // nine-byte one on the next line are both expected to be refused.
    EXPECT_FALSE(scanner.add("a", 99));
    EXPECT_FALSE(scanner.add("abcdefghi", 99));
    // All adds come before build, and scanning comes only after it.
    scanner.build();
    for (const std::string &text : texts) {
        std::vector<std::pair<size_t, uint32_t>> expected, found;
        for (size_t i = 0; i < literals.size(); ++i) {
            // The search restarts at at + 1, not at + length, so overlapping occurrences are
            // counted. "abab" yields "ab" at 0 and 2, and "zzzz" yields "zz" three times.
            for (size_t at = text.find(literals[i]); at != std::string::npos;
                 at = text.find(literals[i], at + 1))
                expected.emplace_back(at, static_cast<uint32_t>(i));
        }
        // The scanner reports ids, not positions: compare the multisets of ids.
        scanner.scan(text, [&](uint32_t id) { found.emplace_back(0, id); });
        // Zeroing the positions leaves only the ids and their counts to compare.
        for (auto &e : expected)
            e.first = 0;
        // Both sides are sorted because the scanner may report in any order; equality then means
        // equal multisets.
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << text;
    }
}

// The delimiters of host rules ("(/|:|$)" after "/" or "."), of converted block lists
// ("![-a-z0-9_.%]": up to any other byte, or the end) and of a rule ending in "$".
DelimitedLiterals::Delimiters delimiters(std::string_view before, std::string_view terminators,
    bool endTerminates, bool complement = false)
{
    // Each set is four 64-bit words covering bytes 0 to 255: byte c lands in word c >> 6, bit c &
    // 63. For example, '/' (47) is word 0, bit 47, and 'a' (97) is word 1, bit 33.
    DelimitedLiterals::Delimiters d;
    for (char c : before)
        d.before[static_cast<unsigned char>(c) >> 6] |= uint64_t(1) << (c & 63);
    for (char c : terminators)
        d.terminators[static_cast<unsigned char>(c) >> 6] |= uint64_t(1) << (c & 63);
    // Flipping every word makes the terminators all bytes not listed. With blockListChars this
    // means any byte outside [-a-z0-9_.%] ends a literal, including every byte above 127.
    if (complement) {
        for (uint64_t &word : d.terminators)
            word = ~word;
    }
    // When set, reaching the end of the text also counts as a terminator.
    d.endTerminates = endTerminates;
    return d;
}

// These are the bytes that a block list's "![-a-z0-9_.%]" lets run on. The second kind below
// complements them.
std::string blockListChars()
{
    std::string chars = "-_.%";
    for (char c = 'a'; c <= 'z'; ++c)
        chars += c;
    for (char c = '0'; c <= '9'; ++c)
        chars += c;
    return chars;
}

TEST(DelimitedLiterals, ReportsEveryLiteralWhereTheTextDelimitsIt)
{
    // Three kinds are used. The first: after "/" or ".", ending at the bytes '/', ':' or '$', with
    // the text's end not counting. The second: the block-list kind, where the end counts. The
    // third: after "/", with no terminator bytes at all, so the literal must run to the end of the
    // text.
    const DelimitedLiterals::Delimiters kinds[] = {
        delimiters("/.", "/:$", false),
        delimiters("/.", blockListChars(), true, true),
        delimiters("/", "", true),
    };
    struct Entry {
        const char *literal;
        size_t kind;
    };
    // "example.com" appears twice under kind 0 (ids 0 and 2), and both ids must be reported.
    // "example.com" under kind 1 is a separate entry with other delimiters.
    const Entry entries[] = { { "example.com", 0 }, { "com", 0 }, { "example.com", 0 }, { "a", 0 },
        { "example.com", 1 }, { "b.c", 1 }, { "x.y", 2 }, { "y", 2 }, { "a.a", 1 } };
    std::string many = "http://";
    for (int i = 0; i < 40; ++i) // more labels than a scan keeps waiting at once
        many += "a.";
    const std::vector<std::string> texts
        = { "", "/", "http://example.com/", "https://www.example.com:443/x", "http://example.com",
              "http://example.com?x/", "https://a.example.com.example.com/", "http://x.y",
              "http://x.y/", "//a/a/.a:", "http://example.com\xC3\xA9/", "http://b.c",
              "http://b.c.example.com-x/", many + "example.com/", many + "example.com", many };
    // Each entry is added with its index as its id, so expected and found can be compared by id.
    DelimitedLiterals scanner;
    for (size_t i = 0; i < std::size(entries); ++i)
        ASSERT_TRUE(
            scanner.add(entries[i].literal, kinds[entries[i].kind], static_cast<uint32_t>(i)));
    scanner.build();
    for (const std::string &text : texts) {
        std::vector<std::pair<uint32_t, size_t>> expected, found;
        for (size_t i = 0; i < std::size(entries); ++i) {
            const DelimitedLiterals::Delimiters &d = kinds[entries[i].kind];
            // This is the reference search. It starts at q = 1 because a literal needs a preceding
            // byte from the before set, so no literal can start at position 0.
            for (size_t q = 1; q < text.size(); ++q) {
                if (!DelimitedLiterals::has(d.before, static_cast<unsigned char>(text[q - 1])))
                    continue;
                // The run from q stops at the first terminator. The literal must equal the whole
                // run, not just a prefix of it, so "b.c" is not found inside "b.c.example.com-x"
                // under kind 1, where '.' does not terminate.
                size_t end = q;
                while (end < text.size()
                    && !DelimitedLiterals::has(
                        d.terminators, static_cast<unsigned char>(text[end])))
                    ++end;
                // A run that hits the end of the text counts only for kinds whose end terminates.
                if ((end < text.size() || d.endTerminates)
                    && text.compare(q, end - q, entries[i].literal) == 0)
                    expected.emplace_back(static_cast<uint32_t>(i), q);
            }
        }
        // This scanner reports a start position as well as an id, so here the pairs are compared
        // with their positions.
        scanner.scan(text, [&](uint32_t id, size_t at) { found.emplace_back(id, at); });
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << text;
    }
}

// A literal cannot be found when it is empty or holds one of its own terminators, because the run
// would stop inside it. Only kMaxKinds distinct delimiter sets fit.
TEST(DelimitedLiterals, RefusesWhatItCouldNotFind)
{
    DelimitedLiterals scanner;
    const auto hosts = delimiters("/.", "/:$", false);
    EXPECT_FALSE(scanner.add("", hosts, 1));
    EXPECT_FALSE(scanner.add("example.com/", hosts, 2)); // a terminator inside
    // Each k gives a kind that differs only in its terminator letter ('a' + k), so each call adds
    // a new kind.
    auto endingAt = [](size_t k) { return delimiters("/", std::string(1, char('a' + k)), false); };
    for (size_t k = 0; k < DelimitedLiterals::kMaxKinds; ++k)
        EXPECT_TRUE(scanner.add("x", endingAt(k), 3));
    // The kind one past the limit is refused. Reusing an existing kind, on the next line, still
    // succeeds after that.
    EXPECT_FALSE(scanner.add("x", endingAt(DelimitedLiterals::kMaxKinds), 4)); // a kind too many
    EXPECT_TRUE(scanner.add("x", endingAt(0), 5));
}

// ---- generated lists and texts -------------------------------------------------------------

class Generator {
public:
    // A fixed seed makes every run generate the same lists and texts, so a failure repeats.
    explicit Generator(uint64_t seed)
        : m_rng(seed)
    {
    }

    // The result is uniform over 0 to n - 1. Callers keep n at least 1; h.size() is used only when
    // h is not empty, and p.size() + 1 is never zero.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_rng); }
    // N comes from the array's type, so every entry is equally likely.
    template <class T, size_t N> const T &pick(const T (&items)[N]) { return items[below(N)]; }

    // Few letters, so that random patterns and texts meet often.
    char letter()
    {
        static const char kLetters[] = "abcABCxy./:-01%?=";
        // Subtracting one keeps the terminating NUL out of the choice.
        return kLetters[below(sizeof kLetters - 1)];
    }

    // The result has one to three labels, each sometimes followed by a number from 0 to 49, then a
    // TLD. An example is "ads12.cdn.co.uk".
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
        // At depth above 2 only cases 0 to 5 are drawn, which leaves out groups, negation and
        // back-references. This bounds the recursion of sequence and element.
        switch (below(depth > 2 ? 6 : 11)) {
        case 0:
        case 1:
        case 2: { // a literal run, with escaped dots now and then
            const size_t n = 1 + below(5);
            for (size_t i = 0; i < n; ++i) {
                const char c = letter();
                // Escaping '.', '?' and '$' 60% of the time lets the same character appear both as
                // a literal and as an operator.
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
            // The sets include edge forms such as "[]", "[^]" and the empty-looking "[^a]" beside
            // ordinary ranges.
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
            // Only "{...}" counts toward m_captures, so back-references are numbered among these
            // groups.
            e = "{" + sequence(depth + 1, 1 + below(3)) + "}";
            ++m_captures;
            break;
        case 9:
            // Negation returns early, as the back-reference below does, so neither gets a repeat
            // suffix.
            e = "!" + element(depth + 1);
            return e;
        case 10: // a back-reference, now and then to a group that does not exist
            // A back-reference draws an index below the number of "{...}" groups generated so far.
            // Otherwise (10% of the time, or when there are none) it uses 3.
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

    // m_captures is reset so that back-references count only this pattern's groups.
    std::string pattern()
    {
        m_captures = 0;
        std::string p = chance(0.25) ? "^" : "";
        p += sequence(0, 1 + below(4));
        if (chance(0.2))
            p += "$";
        // In 2% of patterns, one of the seven characters "()[]{}\" is inserted at any position,
        // end included. This yields lines that may not compile.
        if (chance(0.02)) // damage it
            p.insert(below(p.size() + 1), 1, "()[]{}\\"[below(7)]);
        return p;
    }

    // Out of 100 draws: 0-2 give an "all" line, 3-4 an empty or blank line, 5-34 a block-list host
    // line, 35-49 a plain literal and 50-99 a generated pattern. '+' and '-' appear twice in
    // kPrefixes, so they are drawn more often.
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
            // The host is escaped so that its dots stand only for a dot.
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
        // With values, 80% of lines get a tab and a value, as user-agent lists use.
        if (values && chance(0.8))
            l += "\tvalue" + std::to_string(below(10));
        return l;
    }

    // Out of 1000 draws: one gives a long repetitive URL, 299 give up to 29 random letters, and
    // the rest give a URL-like text. Its host comes 70% of the time from the given hosts, when
    // there are any.
    std::string text(const std::vector<std::string> &hosts)
    {
        std::string t;
        const size_t what = below(1000);
        if (what == 0) { // long and repetitive
            // The run is 500 to 2999 copies of a single byte: 'a', 'b' or '.'.
            t = "http://x/?" + std::string(500 + below(2500), "ab."[below(3)]) + "!";
        } else if (what < 300) {
            for (size_t n = below(30); n > 0; --n)
                t += letter();
        } else {
            std::string h = hosts.empty() || chance(0.3) ? host() : hosts[below(hosts.size())];
            // In 30% of texts one byte of the host is replaced, giving texts that nearly match a
            // rule.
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
    // Every '.' gets a backslash, so "a.com" becomes "a\.com".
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
    // This counts the "{...}" groups generated so far in the current pattern. pattern() resets it,
    // and back-references read it.
    size_t m_captures = 0;
};

size_t pairsToCheck()
{
    // ZEL_DIFF_FULL=1 takes precedence. Otherwise ZEL_DIFF_PAIRS is read as a base-10 count.
    // Failing both, the count is lower under AddressSanitizer, which is detected both by the GCC
    // macro and by the Clang feature test.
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

// The check in file order with every line's pattern compiled by the general compiler: what the
// index, and the plain lines' own matcher, must agree with.
class GeneralCheck {
public:
    // Only lines before the first one that does not compile are copied, because no line past it
    // can decide.
    explicit GeneralCheck(const CompiledFilterList &list)
        : m_limit(list.firstInvalid())
    {
        for (size_t i = 0; i < m_limit; ++i)
            m_lines.push_back(list.line(i));
    }
    // This walks the lines in file order and skips every line that is not a Pattern. It returns
    // the first line whose outcome is anything but NoMatch, so BudgetExhausted also decides. When
    // no line decides, it returns m_limit with NoMatch.
    LineDecision decide(std::string_view text) const
    {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].type != FilterLine::Type::Pattern)
                continue;
            const MatchOutcome outcome = m_lines[i].pattern.match(text);
            if (outcome != MatchOutcome::NoMatch)
                return { i, outcome };
        }
        return { m_limit, MatchOutcome::NoMatch };
    }

private:
    size_t m_limit;
    std::vector<FilterLine> m_lines;
};

TEST(FilterIndex, AgreesWithTheCheckInFileOrder)
{
    // Each list is generated and checked against up to 250 texts until the wanted number of pairs
    // is reached.
    const size_t pairs = pairsToCheck();
    Generator gen(20241213);
    size_t checked = 0, matched = 0, lists = 0;
    while (checked < pairs) {
        // One list in ten is a user-agent list with values; the rest are URL lists. One in ten is
        // big (200 to 499 lines); the rest have 1 to 40 lines.
        const bool values = gen.chance(0.1);
        const FilterListKind kind = values ? UserAgentList : UrlAccessList;
        const size_t size = gen.chance(0.1) ? 200 + gen.below(300) : 1 + gen.below(40);
        std::string text;
        for (size_t i = 0; i < size; ++i)
            text += gen.line(values) + (gen.chance(0.05) ? "\r\n" : "\n");
        const auto list = CompiledFilterList::fromText(kind, text);
        const GeneralCheck general(*list);
        std::vector<std::string> hosts;
        for (size_t i = 0; i < 8; ++i)
            hosts.push_back(gen.host());
        ++lists;
        for (size_t t = 0; t < 250 && checked < pairs; ++t, ++checked) {
            // An empty subject is skipped but still counted in checked, because the for-loop
            // increment runs on continue.
            const std::string subject = loweredAscii(gen.text(hosts));
            if (subject.empty())
                continue;
            const LineDecision indexed = list->decide(subject);
            const LineDecision inOrder = general.decide(subject);
            const LineDecision listInOrder = list->decideInOrder(subject);
            // decideInOrder must agree with GeneralCheck before the index is judged. An ASSERT
            // stops the test at the first disagreement.
            ASSERT_EQ(listInOrder.line, inOrder.line) << text << subject;
            ASSERT_EQ(listInOrder.outcome, inOrder.outcome) << text << subject;
            matched += inOrder.outcome == MatchOutcome::Match;
            // The first disagreement dumps the whole list and text and ends the test, so that one
            // case can be reproduced.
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
    // Matches must lie strictly between 5% and 95% of the checked pairs.
    EXPECT_LT(matched, checked * 19 / 20);
    // The pair count stays within int even at the four million of ZEL_DIFF_FULL.
    RecordProperty("pairs", static_cast<int>(checked));
    RecordProperty("lists", static_cast<int>(lists));
}

// ---- what goes into the index ----------------------------------------------------------------

TEST(FilterIndex, FilesHostLinesAndTriesLinesWithoutALiteralForEveryText)
{
    std::string text;
    // The 1000 host lines are numbered 0 to 999. Each is filed by its host, so none adds to
    // linesTriedAlways.
    for (int i = 0; i < 1000; ++i)
        text += "-^[a-z]+://([^/?#]*\\.)?host" + std::to_string(i) + "\\.example\\.com![a-z]\n";
    text += "+\\d+\n-.*\n=(ab|cd)\n#a\n";
    const auto list = CompiledFilterList::fromText(UrlAccessList, text);
    // "(ab|cd)" is filed under both of its alternatives.
    EXPECT_EQ(list->linesTriedAlways(), 3u);
    EXPECT_EQ(list->decide("https://www.host417.example.com/").line, 417u);
    EXPECT_EQ(list->decide("https://host417.example.community/").line, 1000u); // "\d+"
    EXPECT_EQ(list->decide("https://host.example.com/").line, 1001u); // ".*"
}

TEST(FilterIndex, ALineWhoseStepsRunOutDecidesAtItsPosition)
{
    // The second line needs the bounded search and runs out of steps on a long run of "a".
    const auto list = CompiledFilterList::fromText(
        UrlAccessList, "+zzz\n-^[^?]*\\?{(a|a)+}\\0\\!\n+http\n-(a|a)*!(ab)x\n");
    // The subject holds 30000 copies of 'a', far more than the bounded search's steps allow.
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
    // The "-all" line makes the default deny even though it lies far from the start.
    EXPECT_EQ(list->defaultResult(), FilterDeny);
    EXPECT_EQ(list->line(45000).raw, "+site45000.example.org");
    // The pattern of a line with a one-byte prefix is expected at column 2.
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

TEST(FilterIndex, ALineOfAlternativesIsFoundUnderEachOfThem)
{
    // Every line here has a literal to be filed under, including the ones with alternatives, so
    // none is tried for every text.
    const auto list = CompiledFilterList::fromText(UrlAccessList,
        "+^https?://([^/]*\\.)?school\\.example(/|:|$)\n"
        "-(sex|porn|xxx)\n"
        "=[?&](q|query)=[^&]*(casino|poker)\n"
        "-^https?://([^/]*\\.)?casino\\.example(/|:|$)\n"
        "#(ab|cd)x\n"
        "+all\n");
    EXPECT_EQ(list->linesTriedAlways(), 0u);
    struct Case {
        const char *text;
        size_t line; // 6: none
    };
    const Case cases[] = {
        { "http://school.example/sex", 0 },
        { "http://a.test/porn", 1 },
        { "http://xxx.test/", 1 },
        { "http://a.test/?q=poker", 2 },
        { "http://a.test/?query=big-casino", 2 },
        { "http://casino.example/?query=casino", 2 },
        { "http://casino.example/", 3 },
        { "http://a.test/abx", 4 },
        { "http://a.test/cdx", 4 },
        { "http://a.test/cd", 6 },
        { "http://a.test/?x=poker", 6 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(list->decide(c.text).line, c.line) << c.text;
        EXPECT_EQ(list->decideInOrder(c.text).line, c.line) << c.text;
    }
}

TEST(FilterIndex, HostRulesOfManyShapesAgreeWithTheCheckInFileOrder)
{
    // Host rules that end in different ways are kept apart by the index, up to a number of
    // ways; the rest fall back to their runs. Domains repeat under several shapes and
    // prefixes, and other lines come between them.
    static const char *const kEnds[]
        = { "(/|:|$)", "![-a-z0-9_.%]", "$", "/", "(/|$)", "[/:?]", ":\\d+/", "!\\.", "(:|/)" };
    static const char *const kStarts[] = { "^https?://([^/]*\\.)?", "^[a-z]+://([^/?#]*\\.)?",
        "^https?://([^/]+\\.)?", "^http://(.*\\.)?" };
    static const char *const kOthers[] = { "-(porn|xxx)", "+\\.pdf$", "-^ftp://", "=example",
        "-^https?://\\d+\\.\\d+\\.\\d+\\.\\d+(/|:|$)", "#(a|b)\\.c" };
    Generator gen(1213);
    size_t checked = 0, matched = 0;
    // 40 rounds of 60 lines and 200 texts give 8000 pairs, all from a fixed seed.
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> hosts;
        for (int i = 0; i < 12; ++i)
            hosts.push_back(gen.host());
        std::string text;
        for (int i = 0; i < 60; ++i) {
            // 15% of lines are other rules placed between the host rules.
            if (gen.chance(0.15)) {
                text += std::string(gen.pick(kOthers)) + "\n";
                continue;
            }
            std::string host;
            // Dots are escaped as Generator::escaped does, so they match only a dot.
            for (char c : hosts[gen.below(hosts.size())]) {
                if (c == '.')
                    host += '\\';
                host += c;
            }
            text += std::string(gen.chance(0.5) ? "-" : "+") + gen.pick(kStarts) + host
                + gen.pick(kEnds) + "\n";
        }
        const auto list = CompiledFilterList::fromText(UrlAccessList, text);
        for (int t = 0; t < 200; ++t) {
            static const char *const kSchemes[] = { "http://", "https://", "ftp://", "x" };
            static const char *const kSubs[] = { "", "www.", "a.b.", ".", "a/" };
            // The tails probe each end shape: an end of text, '/', ':', a port, '?', '.', a byte
            // above ASCII, '-' and a path.
            static const char *const kTails[]
                = { "", "/", ":", "$", ":8080/", "?x", ".", "/a.pdf", "\xC3\xA9", "-", "/porn" };
            const std::string subject = std::string(gen.pick(kSchemes)) + gen.pick(kSubs)
                + hosts[gen.below(hosts.size())] + gen.pick(kTails);
            const LineDecision indexed = list->decide(subject);
            const LineDecision inOrder = list->decideInOrder(subject);
            ASSERT_EQ(indexed.line, inOrder.line) << text << subject;
            ASSERT_EQ(indexed.outcome, inOrder.outcome) << text << subject;
            matched += inOrder.outcome == MatchOutcome::Match;
            ++checked;
        }
    }
    // The share of matches must lie strictly between 20% and 80%.
    EXPECT_GT(matched, checked / 5);
    EXPECT_LT(matched, checked * 4 / 5);
}

// Plain domain lists as category block lists come ("-host", one a line): the lines keep no
// compiled pattern and are decided from their text, with "." any one character (a letter above
// ASCII too) and the domain anywhere in the text. The answers must be the general matcher's.
TEST(FilterIndex, PlainDomainListsAgreeWithTheGeneralMatcher)
{
    Generator gen(20261214);
    // 5% of the hosts come from this fixed set, some of which contain bytes above ASCII.
    static const char *const kIdn[] = { "b\xC3\xBC"
                                        "cher.de",
        "xn--bcher-kva.de",
        "\xC3\xA9"
        "cole.fr",
        "xn--cole-9oa.fr", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84" };
    size_t checked = 0, matched = 0, plainDecided = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<std::string> hosts;
        for (int i = 0; i < 40; ++i)
            hosts.push_back(gen.chance(0.05) ? std::string(gen.pick(kIdn)) : gen.host());
        // The opening comment line shifts every rule down by one line.
        std::string text = "; category list\n";
        for (size_t i = 0; i < hosts.size(); ++i) {
            std::string host = hosts[i];
            // Capitals in the list while subjects are lowered check that the plain lines match
            // without regard to case.
            if (gen.chance(0.1)) // written in capitals
                for (char &c : host)
                    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            if (gen.chance(0.05)) // an exception before the domain's line
                text += "+www." + host + "\n";
            // Leading blanks and trailing whitespace appear in 3% of lines each.
            text += (gen.chance(0.03) ? "   -" : "-") + host + (gen.chance(0.03) ? " \t" : "")
                + "\n";
            if (gen.chance(0.05)) // and one after it, which never decides
                text += "+" + hosts[i] + "\n";
            if (gen.chance(0.02))
                text += "-" + host + ".\n"; // a trailing dot: any one character more
        }
        // Half the lists end with "+all".
        text += gen.chance(0.5) ? "+all\n" : "";
        const auto list = CompiledFilterList::fromText(UrlAccessList, text);
        // The reference comes from the list's own lines, compiled by the general compiler.
        const GeneralCheck general(*list);
        static const char *const kSchemes[] = { "http://", "https://", "HTTP://", "ftp://", "" };
        static const char *const kBefore[]
            = { "", "", "www.", "a.b.", "user:pw@", "user@www.", "not", "x-", "\xC3\xA9.", "." };
        static const char *const kAfter[] = { "", "/", ".", "./x", ":8080/", ":443", "/index.html",
            "?q=1", "x/", "-x.com/", ".evil.example/", "\xC3\xA9/", "\xFF/" };
        for (int t = 0; t < 400; ++t) {
            std::string host = hosts[gen.below(hosts.size())];
            // Each of cases 0 to 2 is drawn one time in eight. The other five eighths leave the
            // host unchanged.
            switch (gen.below(8)) {
            case 0: // a letter changed
                host[gen.below(host.size())] = gen.letter();
                break;
            case 1: // a "." of the host as another character, even one above ASCII
                if (const size_t dot = host.find('.'); dot != std::string::npos)
                    host.replace(dot, 1, gen.chance(0.5) ? "\xC3\xA9" : "-");
                break;
            case 2: // in capitals
                for (char &c : host)
                    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
                break;
            default:
                break;
            }
            // The subject is lowered as a whole, so the capitals of case 2 reach decide in lower
            // case.
            const std::string subject = loweredAscii(
                std::string(gen.pick(kSchemes)) + gen.pick(kBefore) + host + gen.pick(kAfter));
            const LineDecision indexed = list->decide(subject);
            const LineDecision inOrder = general.decide(subject);
            ASSERT_EQ(indexed.line, inOrder.line) << text << subject;
            ASSERT_EQ(indexed.outcome, inOrder.outcome) << text << subject;
            ASSERT_EQ(list->decideInOrder(subject).line, inOrder.line) << text << subject;
            matched += inOrder.outcome == MatchOutcome::Match;
            // This counts only matches whose deciding line has none of "^", "\", "[" or "(", that
            // is, lines of the plain domain form.
            plainDecided += inOrder.outcome == MatchOutcome::Match
                && list->lineText(inOrder.line).find_first_of("^\\[(") == std::string_view::npos;
            ++checked;
        }
    }
    // Matches must exceed a third and stay under nine tenths of the pairs, and plain lines must
    // decide more than a quarter of them.
    EXPECT_GT(matched, checked / 3);
    EXPECT_LT(matched, checked * 9 / 10);
    EXPECT_GT(plainDecided, checked / 4);
}

TEST(FilterIndex, PlainLinesKeepTheirLineNumbersTextAndValues)
{
    // The first matching line decides, "+" before "-" and after it; a domain's "." is any one
    // character; the reported line and its text are the line's own.
    const auto list = CompiledFilterList::fromText(UrlAccessList,
        "; blocked\n"
        "+www.Games.example\n"
        "-GAMES.example\n"
        "+games.example\n"
        "-ads.com\n"
        "-a.b\n"
        "+all\n");
    struct Case {
        const char *text;
        size_t line; // 0-based; 7: none
    };
    const Case cases[] = {
        { "http://www.games.example/", 1 },
        { "http://user:pw@games.example:8080/", 2 },
        { "http://games.example./", 2 },
        { "http://m.games-example.org/", 2 },
        { "http://games\xC3\xA9"
          "example/",
            2 },
        { "http://loads.community/", 4 },
        { "http://ads.co/", 7 },
        { "http://a/b", 5 },
        { "http://games.exampl/", 7 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(list->decide(c.text).line, c.line) << c.text;
        EXPECT_EQ(list->decideInOrder(c.text).line, c.line) << c.text;
    }
    // lineText keeps the line as written, capitals included. In a URL list, lineValue is expected
    // to return the same text.
    EXPECT_EQ(list->lineText(2), "-GAMES.example");
    EXPECT_EQ(list->lineValue(2), "-GAMES.example");
    // The '+' prefix gives the allow result.
    EXPECT_EQ(list->lineResult(1), FilterAllow);
    const FilterLine line = list->line(2);
    EXPECT_EQ(line.raw, "-GAMES.example");
    EXPECT_EQ(line.patternColumn, 2u);
    // The plain line still reads back as a Pattern line whose pattern is valid.
    EXPECT_EQ(line.type, FilterLine::Type::Pattern);
    EXPECT_TRUE(line.pattern.valid());
}

} // namespace
} // namespace zel
