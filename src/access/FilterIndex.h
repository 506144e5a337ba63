// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "access/DelimitedLiterals.h"
#include "access/MultiLiteral.h"
#include "access/Pattern.h"

namespace zel {

// The line that decides a check of a non-empty, lowered text: the first line (in file order,
// before the first line that does not compile) whose pattern matches (Match) or runs out of
// search steps (BudgetExhausted). When no line does, line is the limit given (the first line
// that does not compile, or the number of lines) and outcome is NoMatch.
struct LineDecision {
    size_t line = 0;
    MatchOutcome outcome = MatchOutcome::NoMatch;
};

// An index over the compiled lines of one list, so that a check tries only the lines that can
// match the text. Every match of a pattern contains the ASCII literal runs the compiler
// derived from it; each line is filed under a window of up to 8 bytes of its most selective
// run, and one scan of the text over all windows yields the candidate lines. A line whose
// runs are too short but whose matches each contain one of a choice of literals
// ("(sex|porn)") is filed under a window of each of them. Host rules are filed under their
// domain whole (Pattern::delimitedLiteral): the text is looked up at each label instead of
// being scanned, and the candidate is verified with the domain at the place it was found.
// Lines without a usable literal are tried for every text. Candidates are tried in ascending
// line order, so the first matching line decides exactly as a check that tries every line
// in order.
//
// Lines that need the bounded search are filed under the literal their own matcher tests
// first, so that a line whose steps would run out is a candidate for every text that the
// full matcher would have searched. Plain literal lines are decided by comparing bytes.
//
// Plain lines (a domain as block lists write it: ASCII characters and "." only, no anchor; see
// plainLinePattern) keep no compiled pattern at all: they are filed under a window of their
// longest run like the others, and the caller verifies a candidate from the line's own text.
//
// Built once when a list is loaded; immutable; decide() may run on several threads at once.
class FilterIndex {
public:
    class Builder {
    public:
        // Lines in ascending order; runs and choice as the compiler gave them for this line's
        // pattern.
        void addLine(size_t index, const Pattern &pattern,
            const std::vector<std::string_view> &runs, const std::vector<std::string_view> &choice);
        // Files a line under its delimited literal when it has one that fits (a host rule):
        // false when it does not; then addLine files it.
        bool addDelimitedLine(size_t index, const Pattern &pattern);
        // The same with the literal and its delimiters given (the pattern may be gone).
        bool addDelimitedLine(size_t index, std::string_view literal,
            const DelimitedLiterals::Delimiters &delimiters);
        // A plain line (plainLinePattern), its pattern as written (letters in either case); the
        // bytes must stay where they are until build() returns. Lines in ascending order with
        // those of addLine.
        void addPlainLine(size_t index, std::string_view pattern);
        // limit: lines from limit on are never tried (the first line that does not compile).
        FilterIndex build(size_t limit);

    private:
        struct Pending {
            uint32_t line;
            uint32_t runsBegin; // into m_runs
            uint32_t runsEnd;
            uint32_t window; // window length for this line (all its kept runs are at least that)
            bool eachRun; // a window of each run (a choice), or one of them all
        };
        struct PendingDelimited {
            uint32_t line;
            uint32_t offset; // of the literal in m_text
            uint32_t length;
            uint32_t kind; // into m_delimiterKinds
        };
        // Files line under a window of its runs (of each, when eachRun): false when they are
        // too short for one.
        bool fileUnder(uint32_t line, const std::vector<std::string_view> &runs, bool eachRun);
        bool fileDelimited(uint32_t line, const Pattern &pattern);
        std::string_view textAt(uint32_t offset, uint32_t length) const
        {
            return std::string_view(m_text).substr(offset, length);
        }

        std::vector<Pending> m_lines;
        std::vector<std::pair<uint32_t, uint32_t>> m_runs; // offset into m_text, length
        std::string m_text;
        std::vector<uint32_t> m_always;
        std::vector<PendingDelimited> m_delimited;
        std::vector<DelimitedLiterals::Delimiters> m_delimiterKinds;
        std::vector<std::pair<uint32_t, std::string_view>> m_plain;
    };

    // The first line that decides text. tryLine(line, place) answers for one candidate line:
    // place is one more than the position where the index found its delimited literal, 0 when
    // the line is to be tried anywhere.
    template <class TryLine> LineDecision decide(std::string_view text, TryLine &&tryLine) const;

    // Bytes the index allocates (beyond the lines themselves).
    size_t memoryBytes() const;
    // Lines tried for every text.
    size_t alwaysTried() const { return m_always.size(); }

private:
    MultiLiteral m_literals;
    DelimitedLiterals m_delimited;
    std::vector<uint32_t> m_always; // ascending
    size_t m_limit = 0;
};

// Whether a line's pattern is plain: ASCII characters that stand for themselves and "." (any
// one character), at least one run of MultiLiteral::kMinLength such characters, no anchor.
// Such a pattern matches a text exactly where it matches charsAsBytes(text) byte by byte with
// "." for any byte (plainMatches).
bool plainLinePattern(std::string_view pattern);
// Whether a plain pattern (as written: letters of either case) matches chars, a lowered text
// as charsAsBytes gives it.
bool plainMatches(std::string_view pattern, std::string_view chars);

template <class TryLine>
LineDecision FilterIndex::decide(std::string_view text, TryLine &&tryLine) const
{
    // Kept per thread: a check allocates nothing once its thread has seen a text like it.
    // Each candidate is its line in the high half, and in the low half one more than the
    // position of the line's delimited literal (0: anywhere in the text).
    thread_local std::vector<uint64_t> candidates;
    candidates.clear();
    m_literals.scan(text, [&](uint32_t line) { candidates.push_back(uint64_t(line) << 32); });
    m_delimited.scan(text, [&](uint32_t line, size_t at) {
        const uint64_t place = at < UINT32_MAX ? at + 1 : 0;
        candidates.push_back((uint64_t(line) << 32) | place);
    });
    if (candidates.size() > 1) {
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
    // Both sequences ascending: try them merged, in file order.
    auto c = candidates.begin();
    auto a = m_always.begin();
    while (c != candidates.end() || a != m_always.end()) {
        if (a == m_always.end() || (c != candidates.end() && (*c >> 32) < *a)) {
            const auto next = static_cast<uint32_t>(*c >> 32);
            MatchOutcome outcome = MatchOutcome::NoMatch;
            for (; c != candidates.end() && (*c >> 32) == next; ++c) {
                if (outcome == MatchOutcome::NoMatch)
                    outcome = tryLine(next, static_cast<uint32_t>(*c));
            }
            if (outcome != MatchOutcome::NoMatch)
                return { next, outcome };
            continue;
        }
        const uint32_t next = *a++;
        const MatchOutcome outcome = tryLine(next, 0u);
        if (outcome != MatchOutcome::NoMatch)
            return { next, outcome };
    }
    return { m_limit, MatchOutcome::NoMatch };
}

} // namespace zel
