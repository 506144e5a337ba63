// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/FilterLint.h"

#include "access/FilterList.h"

namespace zel {

namespace {

bool blankOrComment(const FilterLine &line)
{
    for (char c : line.raw) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f')
            continue;
        return c == ';';
    }
    return true;
}

} // namespace

std::vector<LintFinding> lintFilterList(const CompiledFilterList &list)
{
    std::vector<LintFinding> findings;
    size_t catchAll = 0; // 1-based line of the first pattern that matches every text
    bool hiddenReported = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const FilterLine &line = list.line(i);
        const size_t number = i + 1;
        switch (line.type) {
        case FilterLine::Type::Invalid:
            findings.push_back({ number, line.patternColumn + line.error.column - 1, true,
                line.error.reason
                    + "; the check denies every text that reaches "
                      "this line" });
            break;
        case FilterLine::Type::Skipped:
            if (line.comment || blankOrComment(line))
                break;
            if (filterListHasValues(list.kind()) && line.valueOffset == 0)
                findings.push_back({ number, 0, false, "no TAB: the line is never used" });
            else
                findings.push_back({ number, 0, false, "empty pattern: the line is never used" });
            break;
        case FilterLine::Type::Pattern:
            if (line.pattern.canNeverMatch())
                findings.push_back(
                    { number, line.patternColumn, false, "the pattern can never match" });
            break;
        case FilterLine::Type::All:
            break;
        }
        // Said once, at the first line it hides ("all" lines still set the default that an
        // empty text gets).
        if (catchAll && !hiddenReported
            && (line.type == FilterLine::Type::Pattern || line.type == FilterLine::Type::Invalid)) {
            findings.push_back({ number, 0, false,
                "this and the following lines are never reached: line " + std::to_string(catchAll)
                    + " matches every text" });
            hiddenReported = true;
        }
        if (!catchAll && line.type == FilterLine::Type::Pattern && line.pattern.matchesEveryText())
            catchAll = number;
        if (line.type == FilterLine::Type::Invalid)
            break; // the lines after it are never tried; the error says enough
    }
    return findings;
}

} // namespace zel
