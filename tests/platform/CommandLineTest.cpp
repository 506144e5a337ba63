// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace zel::platform;

namespace {

using Args = std::vector<std::string>;

struct SplitCase {
    const char *commandLine;
    Args expected;
};

// Backslashes are literal unless a run of them reaches a double quote. Then 2n backslashes give n
// backslashes and the quote toggles quoting, while 2n+1 give n backslashes and a literal quote.
// Tracing a\\\\"b c" d e: the four backslashes give two and open quoting, so the blank before c
// stays inside the argument a\\b c.
TEST(CommandLine, SplitsWithTheWindowsQuoteAndBackslashRules)
{
    // Each row pairs a raw command line with the arguments it must split into, in order; the empty
    // and blank-only lines must give no arguments at all, unlike "" which gives one empty
    // argument.
    const SplitCase cases[] = {
        { "", {} }, { " \t ", {} }, { "a b\tc", { "a", "b", "c" } },
        { "  lead and trail  ", { "lead", "and", "trail" } },
        { R"("abc" d e)", { "abc", "d", "e" } },
        { R"(a\\\b d"e f"g h)", { R"(a\\\b)", "de fg", "h" } },
        { R"(a\\\"b c d)", { R"(a\"b)", "c", "d" } },
        { R"(a\\\\"b c" d e)", { R"(a\\b c)", "d", "e" } },
        { R"(a"b"" c d)", { R"(ab" c d)" } }, // "" inside quotes is a quote
        { R"("")", { "" } }, // an empty argument counts
        { R"("" "")", { "", "" } }, { R"(x""y)", { "xy" } },
        { R"(a\)", { R"(a\)" } }, // trailing backslash is literal
        { R"("a\\")", { R"(a\)" } },
        { R"("a\")", { R"(a")" } }, // unterminated quote runs to the end
        { R"("C:\Program Files\ZEL\" -t)", { R"(C:\Program Files\ZEL" -t)" } },
        { R"(-ini="C:\Kiosk\A.ini" http://x/?a=1&b=2)",
            { R"(-ini=C:\Kiosk\A.ini)", "http://x/?a=1&b=2" } },
        { "a\nb", { "a\nb" } }, // only blanks and tabs separate
    };
    // Streaming the input into the message names the failing row, since the rows carry no label of
    // their own.
    for (const auto &c : cases)
        EXPECT_EQ(splitCommandLine(c.commandLine), c.expected) << c.commandLine;
}

// An argument that needs no quoting is returned unchanged, backslashes included. An empty one, or
// one holding a blank, tab or quote, is wrapped in quotes; each quote is escaped, and the
// backslashes right before a quote or before the closing quote are doubled. For x\"y the one
// backslash becomes two, and a third escapes the quote, giving "x\\\"y".
TEST(CommandLine, QuotesOnlyWhereNeeded)
{
    const std::pair<const char *, const char *> cases[] = {
        { "plain", "plain" },
        { R"(C:\dir\file)", R"(C:\dir\file)" },
        { "", R"("")" },
        { "a b", R"("a b")" },
        { "a\tb", "\"a\tb\"" },
        { R"(say "hi")", R"("say \"hi\"")" },
        { R"(x\"y)", R"("x\\\"y")" },
        { R"(C:\Program Files\)", R"("C:\Program Files\\")" },
    };
    for (const auto &[argument, quoted] : cases)
        EXPECT_EQ(quoteArgument(argument), quoted) << argument;
    // The arguments are separated by single blanks, and the empty one must still be written as ""
    // so that splitting gives three arguments back.
    EXPECT_EQ(
        joinCommandLine({ "-ini=a b.ini", "", "http://x/" }), R"("-ini=a b.ini" "" http://x/)");
}

TEST(CommandLine, JoinThenSplitGivesTheArgumentsBack)
{
    // Hand-picked lists around the hard cases: empty arguments, arguments made only of backslashes
    // or quotes, trailing backslashes that must not escape the closing quote, and a lone tab.
    const std::vector<Args> tables = {
        {},
        { "" },
        { "", "" },
        { "\\" },
        { "\\\\\"" },
        { "\"", "\"\"", "a\"b" },
        { "a b\\", "c\\\\ d", "\t" },
        { "ends with backslash\\", "\\\"quoted\\\"" },
        { "http://x/?q=a b&c=\"d\"", "-t", "--dump-config" },
    };
    for (const Args &args : tables)
        EXPECT_EQ(splitCommandLine(joinCommandLine(args)), args) << joinCommandLine(args);

    // Random arguments over the characters that matter, including NUL and newlines.
    std::mt19937 rng(20240601);
    // The NUL is appended on its own because a C string literal would end at it; the explicit
    // length 7 takes exactly the seven characters of the literal.
    const std::string alphabet = std::string("ab \t\"\\\n", 7) + std::string(1, '\0') + "x\xC3\xA4";
    // uniform_int_distribution includes both bounds, so lists of zero to five arguments of zero to
    // eight characters each come up, empty lists and empty arguments among them.
    std::uniform_int_distribution<size_t> count(0, 5), length(0, 8), pick(0, alphabet.size() - 1);
    // With a fixed seed every run draws the same 20000 lists, so a failing round can be found
    // again by its number.
    for (int round = 0; round < 20000; ++round) {
        Args args(count(rng));
        for (std::string &arg : args) {
            const size_t n = length(rng);
            for (size_t i = 0; i < n; ++i)
                arg += alphabet[pick(rng)];
        }
        const std::string joined = joinCommandLine(args);
        // ASSERT stops at the first failing round, so one quoting fault does not print thousands
        // of failures.
        ASSERT_EQ(splitCommandLine(joined), args) << "round " << round << ": " << joined;
    }
}

} // namespace
