// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "access/DelimitedLiterals.h"
#include "access/MultiLiteral.h"
#include "access/Pattern.h"

namespace zel {

struct FilterLine;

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
// Built once when a list is loaded; immutable; decide() may run on several threads at once.
class FilterIndex {
public:
    class Builder {
    public:
        // Lines in ascending order; runs and choice as the compiler gave them for this line's
        // pattern.
        void addLine(size_t index, const FilterLine &line,
            const std::vector<std::string_view> &runs, const std::vector<std::string_view> &choice);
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
    };

    // lines: the lines the index was built over.
    LineDecision decide(const std::vector<FilterLine> &lines, std::string_view text) const;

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

} // namespace zel
