// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// The pattern dialect of the filter lists, compiled once into a program.
//
// Elements: a character stands for itself; "." any one character; "[...]" a set (ranges
// "a-z", "\" escapes the next character, "\t" is TAB, "^" first negates); "^" as the
// pattern's first character anchors at the start of the text; "$" as its last (unescaped)
// character matches the end of the text, anywhere else it is a plain "$"; "?", "*", "+" after
// an element, each optionally followed by "?" (non-greedy; not observable here); "(...)"
// groups; "{...}" numbered groups (from 0, by opening brace); "|" alternatives; "!" before an
// element succeeds, consuming nothing, where the element does not match (the element includes
// its repetition operator); "\0".."\9" the text a numbered group matched (a group that has
// not matched makes the reference fail); "\a" letter or digit, "\b" space or TAB, "\c" letter,
// "\d" digit, "\h" hex digit, "\n" line break (CR, LF or CR LF), "\q" a quoted string, "\w"
// letters, "\z" digits; "\" before anything else is that character.
//
// Texts are sequences of characters: UTF-8 is decoded, and a byte that is not part of a valid
// UTF-8 sequence is the character of the same number (as Latin-1). Letter case is folded for
// ASCII only: the pattern and the text are lowered, as the lists demand.
//
// Matching answers only whether the pattern matches somewhere. Patterns without
// back-references, and whose "!" elements are single character tests ("!x", "![...]", "!\d"),
// run in time linear in the text: a lazily built DFA (bounded in size; past the bound the
// equivalent state-set simulation goes on). Patterns with back-references or "!" before a
// longer element use a memoised backtracking search (each "!" body itself by a DFA), bounded
// by a step budget; when the budget runs out the answer is BudgetExhausted.
//
// Compiling parses the pattern and keeps what the index and the linter ask about; the
// instructions are generated when the pattern is first matched (a check reaches only the few
// lines its index names), and plain literals never need them. Nor do anchored rules of the
// host-rule shape ("^https?://([^/]*\.)?example\.com(/|:|$)": literals, optional characters,
// choices of literals, one-character tests and "!" tests, runs of a set before the prefix that
// what follows cannot continue ("\d+\.", "\d+(/|:|$)"), at most one optional "(S*c)" prefix
// before a literal, "$" at the end): they are recognised from the text of the pattern and
// matched directly, with the same answers.
//
// A compiled Pattern is immutable as far as answers go and may be used from several threads
// at once; its instructions are generated once, and its DFA cache is shared under a try-lock
// (a thread that finds it busy simulates the state sets instead).

struct PatternError {
    uint32_t column = 0; // 1-based, in characters of the pattern; 0 when there was no error
    std::string reason;
};

enum class MatchOutcome { NoMatch, Match, BudgetExhausted };

// Steps a backtracking search may take per match call before it gives up.
inline constexpr uint64_t kPatternStepBudget = 1'000'000;

struct PatternProgram; // the compiled program (Pattern.cpp)

class Pattern {
public:
    Pattern();
    Pattern(Pattern &&) noexcept;
    Pattern &operator=(Pattern &&) noexcept;
    ~Pattern();

    // Compiles a pattern (lowered here; lowering is idempotent). On failure returns false and
    // fills error. requiredRuns, when given, receives every ASCII literal run (lowered) that
    // each match must contain, in pattern order; an index over many patterns picks from them.
    // requiredChoice, when given, receives two or more ASCII literals (lowered) of which each
    // match contains at least one ("(sex|porn)": "sex", "porn"), or nothing: the alternatives
    // of a group every match passes through. It is only derived for patterns whose matches
    // never run out of steps (not usesBacktracking()).
    static bool compile(std::string_view pattern, Pattern &out, PatternError &error,
        std::vector<std::string> *requiredRuns = nullptr,
        std::vector<std::string> *requiredChoice = nullptr);

    // Whether the pattern matches somewhere in text, which the caller has lowered.
    MatchOutcome match(
        std::string_view loweredText, uint64_t stepBudget = kPatternStepBudget) const;

    // A literal that every match has at a place the text itself marks out, for an index that
    // looks it up whole: each match has literal at some position q, where the byte before q
    // is one of before and the literal ends at the first byte from q on that is one of
    // terminators (or at the end of the text, when endTerminates and no such byte follows);
    // the literal holds no terminator. Bytes are bits of 256-bit sets. Host rules give their
    // domain: "^https?://([^/]*\.)?example\.com(/|:|$)" has "example.com" after "/" or ".",
    // up to "/", ":" or "$".
    struct DelimitedLiteral {
        std::string_view literal; // into the pattern; valid as long as it is
        std::array<uint64_t, 4> before {};
        std::array<uint64_t, 4> terminators {};
        bool endTerminates = false;
    };
    // False when the pattern has no such literal.
    bool delimitedLiteral(DelimitedLiteral &out) const;
    // Whether the pattern matches with its delimited literal at literalAt: the pattern matches
    // a text exactly when this holds for some position. Only for patterns with a delimited
    // literal (others answer as match()).
    MatchOutcome matchAt(std::string_view loweredText, size_t literalAt) const;

    bool valid() const { return m_program != nullptr; }
    bool usesBacktracking() const; // has a back-reference or "!"
    bool anchoredAtStart() const;
    // A literal (ASCII, lowered) that every matching text contains; may be empty; valid as
    // long as the pattern is. match() answers NoMatch at once when the text lacks it (before
    // any search, so before any budget can run out).
    std::string_view requiredLiteral() const;
    // The pattern is nothing but ASCII characters, with at most the start and end anchors:
    // it matches exactly when requiredLiteral() occurs in the text (at its start when
    // anchoredAtStart(), at its end when anchoredAtEnd()).
    bool plainLiteral() const;
    bool anchoredAtEnd() const; // plainLiteral() patterns only
    // For the list linter: no text at all can match (e.g. "[]").
    bool canNeverMatch() const;
    // For the list linter: matches the empty string, hence every text (ignores "!" elements;
    // false when the pattern has one).
    bool matchesEveryText() const;

private:
    std::unique_ptr<PatternProgram> m_program;
};

// The text as "." sees it, one byte per character: a character above ASCII (a UTF-8 sequence,
// or a byte that is not part of one) becomes the one byte 0x80, ASCII stays. A pattern of
// ASCII characters and "." matches a text exactly where it matches these bytes byte by byte.
// Returns text itself when it is all ASCII, else out filled.
std::string_view charsAsBytes(std::string_view text, std::string &out);

// ASCII lowering, in place and as a copy; UTF-8 sequences are left alone.
void lowerAscii(std::string &text);
std::string loweredAscii(std::string_view text);

} // namespace zel
