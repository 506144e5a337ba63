// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/Pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

namespace zel {
namespace {

// One dialect case: a pattern, a text, and whether a search anywhere in the text should report
// Match.
struct MatchCase {
    const char *pattern;
    std::string text; // lowered by the test, as the check does
    bool matches;
};

std::ostream &operator<<(std::ostream &os, const MatchCase &c)
{
    return os << "'" << c.pattern << "' ~ '" << c.text << "'";
}

// Compiles and matches in one call for the cost tests. A refused pattern is recorded as a failure
// that carries the compiler's reason. The text is ASCII-lowered first, as every match in these
// tests is.
MatchOutcome run(std::string_view pattern, std::string_view text)
{
    Pattern p;
    PatternError error;
    EXPECT_TRUE(Pattern::compile(pattern, p, error)) << pattern << ": " << error.reason;
    return p.match(loweredAscii(text));
}

class DialectTest : public ::testing::TestWithParam<MatchCase> { };

TEST_P(DialectTest, MatchesAsTheDialectSays)
{
    const MatchCase &c = GetParam();
    Pattern p;
    PatternError error;
    ASSERT_TRUE(Pattern::compile(c.pattern, p, error)) << error.reason;
    // A dialect case may end only in Match or NoMatch, so BudgetExhausted on these short texts
    // fails it.
    const MatchOutcome expected = c.matches ? MatchOutcome::Match : MatchOutcome::NoMatch;
    EXPECT_EQ(p.match(loweredAscii(c.text)), expected);
    // The second run goes through the DFA states built by the first.
    EXPECT_EQ(p.match(loweredAscii(c.text)), expected);
}

// Each group pairs matches with near misses, so an element that takes too much or too little fails
// somewhere. "^a|b" refuses "cb" but accepts "bc", so "^" binds the whole alternation. "a|b$"
// accepts "ba" through the unanchored "a" and refuses "bx", so "$" belongs to the last alternative
// only. Inside a set "\\t" still matches a tab, but "\\d" is just the letter d.
INSTANTIATE_TEST_SUITE_P(Elements, DialectTest,
    ::testing::Values(
        // plain characters, anywhere in the text, case folded
        MatchCase { "abc", "xxabcxx", true }, MatchCase { "abc", "ab", false },
        MatchCase { "GaMeS", "www.Games.com", true }, MatchCase { "games", "GAMES", true },
        MatchCase { "x^y", "x^y", true }, // "^" after the first character is plain
        // "." is any one character, also a line break and a whole UTF-8 character
        MatchCase { "a.c", "abc", true }, MatchCase { "a.c", "ac", false },
        MatchCase { "a.c", "a\nc", true }, MatchCase { "^.$", "\xC3\xA9", true },
        MatchCase { "^..$", "\xC3\xA9", false },
        // sets
        MatchCase { "[abc]", "xbx", true }, MatchCase { "[abc]", "xyz", false },
        MatchCase { "[a-c]x", "bx", true }, MatchCase { "[a-c]x", "dx", false },
        MatchCase { "[^a-c]", "abc", false }, MatchCase { "[^a-c]", "abcd", true },
        MatchCase { "[\\]]", "]", true }, MatchCase { "[\\t]", "\t", true },
        MatchCase { "[\\t]", "t", false }, MatchCase { "[a\\-z]", "-", true },
        MatchCase { "[a\\-z]", "b", false }, MatchCase { "[-a]", "-", true },
        MatchCase { "[\\d]", "d", true }, MatchCase { "[\\d]", "1", false },
        MatchCase { "[]", "anything", false }, MatchCase { "[^]", "x", true },
        MatchCase { "[A-Z]", "q", true }, MatchCase { "[\xC3\xA0-\xC3\xBC]", "\xC3\xA9", true },
        MatchCase { "[^a]", "\xC3\xA9", true },
        // anchors
        MatchCase { "^http", "http://x", true }, MatchCase { "^http", "xhttp", false },
        MatchCase { "com$", "x.com", true }, MatchCase { "com$", "x.com/", false },
        MatchCase { "a$b", "a$b", true }, MatchCase { "a$b", "ab", false },
        MatchCase { "a\\$", "a$", true }, MatchCase { "a\\$", "a", false },
        MatchCase { "^a|b", "cb", false }, MatchCase { "^a|b", "bc", true },
        MatchCase { "a|b$", "ba", true }, MatchCase { "a|b$", "bx", false },
        MatchCase { "a|b$", "xb", true }, MatchCase { "^$", "", true },
        // repetition, greedy and not
        MatchCase { "ab?c", "ac", true }, MatchCase { "ab?c", "abc", true },
        MatchCase { "ab?c", "abbc", false }, MatchCase { "ab*c", "abbbc", true },
        MatchCase { "ab*c", "ac", true }, MatchCase { "ab+c", "ac", false },
        MatchCase { "ab+c", "abbc", true }, MatchCase { "ab+?c", "abbc", true },
        MatchCase { "ab*?c", "ac", true }, MatchCase { "ab??c", "ac", true },
        // groups and alternatives
        MatchCase { "(ab)+c", "ababc", true }, MatchCase { "(ab)+c", "ac", false },
        MatchCase { "^(ab)+$", "abab", true }, MatchCase { "^(ab)+$", "aba", false },
        MatchCase { "cat|dog", "hotdog", true }, MatchCase { "cat|dog", "bird", false },
        MatchCase { "a(b|c)d", "acd", true }, MatchCase { "a(b|c)d", "aed", false },
        MatchCase { "a()b", "ab", true }, MatchCase { "(a*)*b", "aab", true },
        // numbered groups and back-references
        MatchCase { "{ab}\\0", "abab", true }, MatchCase { "{ab}\\0", "abac", false },
        MatchCase { "{a}{b}\\1\\0", "abba", true }, MatchCase { "{a}{b}\\1\\0", "abab", false },
        MatchCase { "{[a-z]+}-\\0", "foo-foo", true },
        MatchCase { "^{[a-z]+}-\\0$", "foo-bar", false },
        MatchCase { "{x}?y\\0", "y", false }, // a group that did not match matches nothing
        MatchCase { "{a*}*\\0b", "b", true },
        // "!" consumes nothing and succeeds where its element does not match
        MatchCase { "a!b", "ac", true }, MatchCase { "a!b", "ab", false },
        MatchCase { "a!b", "a", true }, MatchCase { "^!(www)", "www.x", false },
        MatchCase { "^!(www)", "ftp.x", true }, MatchCase { "^!www", "xwwq", false },
        MatchCase { "x!!yy", "xy", true }, MatchCase { "x!!yy", "xz", false },
        MatchCase { "!a*", "b", false },
        MatchCase { "^http://!(www\\.)\\w\\.com", "http://www.com", false },
        MatchCase { "^http://!(www\\.)\\w\\.com", "http://games.com", true },
        MatchCase { "a!$", "ab", true }, MatchCase { "a!$", "ba", false },
        // abbreviations
        MatchCase { "\\a", "-", false }, MatchCase { "\\a", "x", true },
        MatchCase { "\\a", "5", true }, MatchCase { "a\\bb", "a b", true },
        MatchCase { "a\\bb", "a\tb", true }, MatchCase { "a\\bb", "ab", false },
        MatchCase { "\\c", "5", false }, MatchCase { "\\c", "q", true },
        MatchCase { "\\d", "x", false }, MatchCase { "\\d", "7", true },
        MatchCase { "\\D", "7", true }, // the pattern is lowered first
        MatchCase { "^\\h+$", "0fA9", true }, MatchCase { "^\\h+$", "0fg", false },
        MatchCase { "a\\nb", "a\nb", true }, MatchCase { "a\\nb", "a\r\nb", true },
        MatchCase { "a\\nb", "a\rb", true }, MatchCase { "a\\nb", "ab", false },
        MatchCase { "=\\q", "=\"x y\"", true }, MatchCase { "=\\q", "='x'", true },
        MatchCase { "=\\q", "=\"x'", false }, MatchCase { "=\\q", "=\"x\"y\"", true },
        MatchCase { "^\\w$", "abc", true }, MatchCase { "^\\w$", "ab1", false },
        MatchCase { "^\\z$", "123", true }, MatchCase { "^\\z$", "12a", false },
        // "\" before anything else is that character
        MatchCase { "a\\.b", "a.b", true }, MatchCase { "a\\.b", "axb", false },
        MatchCase { "\\x", "x", true }, MatchCase { "a\\\\b", "a\\b", true },
        MatchCase { "\\(\\)", "()", true },
        // letter case is folded for ASCII only; stray bytes are Latin-1 characters
        MatchCase { "\xC3\xA9", "\xC3\x89", false }, MatchCase { "\xE9", "\xC3\xA9", true }));

// One byte is placed at each offset from 0 to 16 of 19 'Q's. This checks both that byte and that
// every neighbouring 'Q' was lowered. Only 'A' to 'Z' may change, so bytes 0x80 and above must
// come back unchanged.
TEST(Lowering, AsciiLettersOnlyAtEveryOffset)
{
    // The word-at-a-time lowering against the plain rule, for every byte at every offset.
    for (int byte = 0; byte < 256; ++byte) {
        for (size_t offset = 0; offset < 17; ++offset) {
            std::string text(19, 'Q');
            text[offset] = static_cast<char>(byte);
            std::string expected(19, 'q');
            expected[offset]
                = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
            lowerAscii(text);
            ASSERT_EQ(text, expected) << byte << " at " << offset;
        }
    }
}

// An expected compile failure: the 1-based character column the error names, and a phrase its
// reason must contain.
struct ErrorCase {
    std::string pattern;
    uint32_t column;
    const char *reason;
};

std::ostream &operator<<(std::ostream &os, const ErrorCase &c)
{
    return os << "'" << c.pattern << "'";
}

class CompileErrorTest : public ::testing::TestWithParam<ErrorCase> { };

TEST_P(CompileErrorTest, ReportsColumnAndReason)
{
    const ErrorCase &c = GetParam();
    Pattern p;
    PatternError error;
    EXPECT_FALSE(Pattern::compile(c.pattern, p, error));
    EXPECT_FALSE(p.valid());
    EXPECT_EQ(error.column, c.column);
    // Checked as a substring so the message may carry more context around the fixed phrase.
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.reason;
    // An invalid Pattern answers NoMatch to any text rather than Match.
    EXPECT_EQ(p.match("anything"), MatchOutcome::NoMatch);
}

// The column marks the character to blame. In "a+?+" the lazy "+?" is one quantifier, so the last
// "+" at column 4 has nothing to repeat. In "{a}x\\1" groups count from 0, so "\\1" at column 5
// names a missing group. An unfinished range blames its "-", an unclosed set its "[". The deep
// nesting is refused at column 402, among the opening parentheses.
INSTANTIATE_TEST_SUITE_P(Errors, CompileErrorTest,
    ::testing::Values(ErrorCase { "[z-a]", 2, "range end below its start" },
        ErrorCase { "[a-]", 3, "range ends with ']'" },
        ErrorCase { "[a-", 3, "range without an end" }, ErrorCase { "[abc", 1, "'[' without ']'" },
        ErrorCase { "(ab", 1, "'(' without ')'" }, ErrorCase { "{ab", 1, "'{' without '}'" },
        ErrorCase { "ab)", 3, "unbalanced ')'" }, ErrorCase { "ab]", 3, "unbalanced ']'" },
        ErrorCase { "a}b", 2, "unbalanced '}'" }, ErrorCase { "(a}", 3, "unbalanced '}'" },
        ErrorCase { "\\1", 1, "group 1" }, ErrorCase { "{a}x\\1", 5, "group 1" },
        ErrorCase { "*a", 1, "nothing to repeat" }, ErrorCase { "^*a", 2, "nothing to repeat" },
        ErrorCase { "a**", 3, "nothing to repeat" }, ErrorCase { "a+?+", 4, "nothing to repeat" },
        ErrorCase { "ab\\", 3, "at the end" }, ErrorCase { "[a\\", 3, "at the end" },
        ErrorCase { "a!", 2, "'!' without" }, ErrorCase { "(!)", 2, "'!' without" },
        ErrorCase { "\xC3\xA9[z-a]", 3, "range end below" }, // columns count characters
        ErrorCase {
            std::string(1000, '(') + "a" + std::string(1000, ')'), 402, "nested too deeply" }));

// The literal is lowered, as "GAMES" shows. In "a(bc)+d" the runs "a", "bc" and "d" are separate,
// and "bc" is the longest of them. Alternatives and optional parts give "", since no run is in
// every match. "{foo}\\0" gives only the group's own "foo".
TEST(PatternFacts, RequiredLiteralIsTheLongestRunEveryMatchContains)
{
    const std::pair<const char *, const char *> cases[] = {
        { "^https?://([^/]*\\.)?ads1\\.example1\\.com", "ads1.example1.com" }, { "GAMES", "games" },
        { "a(bc)+d", "bc" }, { "cat|dog", "" }, { "x?y*", "" }, { "{foo}\\0", "foo" },
        { "ab!cdefgh", "defgh" }, // "!" takes one element: "c"
    };
    for (const auto &[pattern, literal] : cases) {
        Pattern p;
        PatternError error;
        ASSERT_TRUE(Pattern::compile(pattern, p, error)) << pattern;
        EXPECT_EQ(p.requiredLiteral(), literal) << pattern;
    }
}

TEST(PatternFacts, LinterFacts)
{
    struct Case {
        const char *pattern;
        bool never, every, backtracking, anchored;
    };
    // In "!a*" the star matches nothing at every position, so "!" never succeeds; "x|[]" stays
    // matchable through "x". "a*" and "a*$" match every text because an empty run fits before the
    // end, while "^a*$" needs a text of only 'a'. A one-character "!a" leaves backtracking off;
    // "!(ab)" and a back-reference turn it on.
    const Case cases[] = {
        { "[]", true, false, false, false },
        { "a[]b", true, false, false, false },
        { "x|[]", false, false, false, false },
        { "!a*", true, false, true, false },
        { "a*", false, true, false, false },
        { "x|", false, true, false, false },
        { "(a|b)?", false, true, false, false },
        { "a*$", false, true, false, false },
        { "^a*$", false, false, false, true },
        { "^a*", false, true, false, true },
        { "a", false, false, false, false },
        { "!a", false, false, false, false },
        { "!(ab)", false, false, true, false },
        { "{a}\\0", false, false, true, false },
    };
    for (const Case &c : cases) {
        Pattern p;
        PatternError error;
        ASSERT_TRUE(Pattern::compile(c.pattern, p, error)) << c.pattern;
        EXPECT_EQ(p.canNeverMatch(), c.never) << c.pattern;
        EXPECT_EQ(p.matchesEveryText(), c.every) << c.pattern;
        EXPECT_EQ(p.usesBacktracking(), c.backtracking) << c.pattern;
        EXPECT_EQ(p.anchoredAtStart(), c.anchored) << c.pattern;
    }
}

// Patterns that take exponential time in a plain backtracking matcher are decided here
// without touching the step budget.
TEST(PatternCost, HostilePatternsAreDecidedWithinTheBudget)
{
    // The text ends in a run of 20000 'a' followed by '!'. Trying every way to split that run
    // would be exponential, and the test demands a decided NoMatch, not BudgetExhausted.
    const std::string as(20000, 'a');
    const std::string text = "http://x/?" + as + "!";
    // No 'a' comes before the run and only '!' follows it. Patterns that need 'b', a digit, 'x' or
    // '/' after the run therefore fail, even where their "!" part could succeed.
    for (const char *pattern : { "(a+)+$", "(a|a)*b", "(a|aa)+$", "^[a-z:/?.]*(a*)*[0-9]",
             "(.*a)+x", "(a|a)+!a/", "(a+)+!a/", "(a|a)+!(ab)/", "(a+)+!(a\\!)/" }) {
        EXPECT_EQ(run(pattern, text), MatchOutcome::NoMatch) << pattern;
    }
    // "\\!" is a literal '!'. After the last 'a' the next character is '!', which is not 'a', so
    // "!a" succeeds and the literal then matches that '!'.
    EXPECT_EQ(run("(a|a)+!a\\!", text), MatchOutcome::Match);
    // Succeeds right after any 'a', since no 'b' follows anywhere.
    EXPECT_EQ(run("(a|a)+!b", text), MatchOutcome::Match);
}

TEST(PatternCost, ExhaustedBudgetIsReportedNotGuessed)
{
    // The back-reference keeps every step dependent on the captures: no memo applies.
    Pattern p;
    PatternError error;
    // With 61 'a' the text can be divided between the repetitions in many ways, and each try must
    // be checked against "\\0", so the default budget runs out. The short "aax" is still decided.
    ASSERT_TRUE(Pattern::compile("^{(a|a)*}\\0x", p, error));
    EXPECT_EQ(p.match(std::string(61, 'a') + "x"), MatchOutcome::BudgetExhausted);
    EXPECT_EQ(p.match("aax"), MatchOutcome::Match);
    ASSERT_TRUE(Pattern::compile("{a}\\0", p, error));
    // The second argument gives this call a budget of 2, too small even for "xaa", which matches
    // under the default.
    EXPECT_EQ(p.match("xaa", 2), MatchOutcome::BudgetExhausted);
    EXPECT_EQ(p.match("xaa"), MatchOutcome::Match);
}

TEST(PatternCost, DfaCacheLimitFallsBackToStateSets)
{
    // (a|b)*a(a|b)^k-style patterns need 2^k DFA states: far beyond the cache.
    std::string pattern = "a";
    for (int i = 0; i < 14; ++i)
        pattern += "[ab]";
    pattern += "x";
    // 200000 random 'a' and 'b' from a fixed seed contain no 'x'. The whole text is scanned
    // through many distinct state sets before NoMatch.
    std::mt19937 rng(7);
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += (rng() & 1) ? 'a' : 'b';
    Pattern p;
    PatternError error;
    ASSERT_TRUE(Pattern::compile(pattern, p, error));
    EXPECT_EQ(p.match(text), MatchOutcome::NoMatch);
    // Overwrites 16 characters mid-text with 'a', fourteen 'b' and 'x', exactly the pattern's
    // 16-character shape.
    text.replace(100000, 16, "abbbbbbbbbbbbbbx");
    EXPECT_EQ(p.match(text), MatchOutcome::Match);
    EXPECT_EQ(p.match(text), MatchOutcome::Match);
}

// ---- differential test against std::regex (ECMAScript) on random patterns ------------------

class RandomPattern {
public:
    explicit RandomPattern(uint32_t seed)
        : m_rng(seed)
    {
    }

    // Fills ours (the list dialect) and theirs (ECMAScript) with one random pattern.
    void make(std::string &ours, std::string &theirs)
    {
        // "^" anchors the whole pattern; "$" belongs to the last alternative.
        const bool anchored = pick(5) == 0;
        std::string o, t;
        alternatives(o, t, 0);
        if (pick(5) == 0) {
            o += '$';
            t += '$';
        }
        // ECMAScript binds "^" to the first alternative only, so their pattern wraps the
        // alternation in "(?:...)" to anchor all of it as the dialect does. "$" needs no wrapping,
        // because in both it belongs to the last alternative.
        ours = (anchored ? "^" : "") + o;
        theirs = anchored ? "^(?:" + t + ")" : t;
    }

    std::string text()
    {
        // Includes '-' and '$' so that the "[-$]" set and the escaped "\\$" get hits. pick(5)
        // indexes only the five characters, never the terminating zero.
        static const char alphabet[] = "abc$-";
        std::string t;
        // Texts are 0 to 11 characters and already lowercase, so they go to match unlowered.
        const int n = static_cast<int>(pick(12));
        for (int i = 0; i < n; ++i)
            t += alphabet[pick(5)];
        return t;
    }

private:
    std::mt19937 m_rng;
    uint32_t pick(uint32_t n) { return static_cast<uint32_t>(m_rng() % n); }

    // Each part reports whether it holds a repetition: a repeated part never holds another,
    // which keeps the backtracking oracle polynomial on these short texts.
    bool alternatives(std::string &o, std::string &t, int depth)
    {
        bool repeats = false;
        const int n = 1 + (pick(4) == 0 ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            if (i) {
                o += '|';
                t += '|';
            }
            repeats |= sequence(o, t, depth);
        }
        return repeats;
    }
    bool sequence(std::string &o, std::string &t, int depth)
    {
        bool repeats = false;
        const int n = 1 + static_cast<int>(pick(3));
        for (int i = 0; i < n; ++i)
            repeats |= element(o, t, depth);
        return repeats;
    }
    bool element(std::string &o, std::string &t, int depth)
    {
        // One element in 8 is negated: "!" in the dialect, a negative lookahead in ECMAScript.
        // Both consume nothing, and the inner part is built one level deeper.
        if (pick(8) == 0) {
            std::string io, it;
            const bool repeats = repeated(io, it, depth + 1);
            o += "!" + io;
            t += "(?!" + it + ")";
            return repeats;
        }
        return repeated(o, t, depth);
    }
    bool repeated(std::string &o, std::string &t, int depth)
    {
        // An atom that already holds a repetition gets no quantifier, keeping the rule that no
        // repeated part holds another.
        if (atom(o, t, depth))
            return true;
        // Four of six choices add a quantifier, the lazy "*?" among them.
        switch (pick(6)) {
        case 0:
            o += '*';
            t += '*';
            return true;
        case 1:
            o += '+';
            t += '+';
            return true;
        case 2:
            o += '?';
            t += '?';
            return true;
        case 3:
            o += "*?";
            t += "*?";
            return true;
        default:
            return false;
        }
    }
    bool atom(std::string &o, std::string &t, int depth)
    {
        // From depth 3 on only choices 0 to 3 are drawn, so no further groups open and the
        // recursion ends.
        switch (depth < 3 ? pick(7) : pick(4)) {
        case 0:
            o += '.';
            // The dialect's "." also matches line breaks and ECMAScript's does not, so theirs is
            // the class of all characters.
            t += "[\\s\\S]";
            return false;
        case 1: {
            static const char *const sets[][2] = { { "[ab]", "[ab]" }, { "[^a]", "[^a]" },
                { "[a-c]", "[a-c]" }, { "[-$]", "[\\-$]" }, { "[^$b]", "[^$b]" } };
            const auto &s = sets[pick(5)];
            o += s[0];
            t += s[1];
            return false;
        }
        case 2:
        case 3: {
            static const char *const chars[] = { "a", "b", "c", "a", "b", "c", "\\$" };
            const char *c = chars[pick(7)];
            o += c;
            t += c;
            return false;
        }
        case 4:
        case 5: {
            std::string io, it;
            const bool repeats = alternatives(io, it, depth + 1);
            o += "(" + io + ")";
            t += "(?:" + it + ")";
            return repeats;
        }
        default: {
            std::string io, it;
            const bool repeats = alternatives(io, it, depth + 1);
            // A numbered "{...}" group maps to a capturing group. No back-references are
            // generated, so group numbers never need to agree.
            o += "{" + io + "}";
            t += "(" + it + ")";
            return repeats;
        }
        }
    }
};

TEST(PatternDifferential, AgreesWithEcmaScriptOnRandomPatterns)
{
    // 3000 patterns with 12 texts each allow at most 36000 comparisons. Patterns std::regex
    // refuses are skipped, and the closing bound of more than 20000 fails the test if too many
    // are.
    RandomPattern gen(20240131);
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string ours, theirs;
        gen.make(ours, theirs);
        std::regex re;
        try {
            re = std::regex(theirs, std::regex::ECMAScript);
        } catch (const std::regex_error &) {
            continue;
        }
        Pattern p;
        PatternError error;
        ASSERT_TRUE(Pattern::compile(ours, p, error)) << ours << ": " << error.reason;
        for (int k = 0; k < 12; ++k) {
            const std::string text = gen.text();
            const bool expected = std::regex_search(text, re);
            // Only Match counts as found, so BudgetExhausted disagrees with any text std::regex
            // matches.
            ASSERT_EQ(p.match(text) == MatchOutcome::Match, expected)
                << "pattern '" << ours << "' (" << theirs << ") text '" << text << "'";
            ++compared;
        }
    }
    EXPECT_GT(compared, 20000);
}

} // namespace
} // namespace zel
