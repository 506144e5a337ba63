// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/FilterIndex.h"

#include <algorithm>
#include <cstring>

#include "access/FilterList.h"

namespace zel {

namespace {

// How often each window occurs over all lines, to file each line under its least shared
// window. Approximate: windows are counted in a table of hashed cells (a window's count may
// include others that share its cell), which is all the choice needs and keeps loading a
// million lines within a few megabytes instead of an exact table of every window.
class WindowCounts {
public:
    explicit WindowCounts(size_t windows)
    {
        size_t size = 1024;
        while (size < windows && size < (size_t(1) << 22))
            size *= 2;
        m_cells.assign(size, 0);
        m_shift = 64 - static_cast<unsigned>(__builtin_ctzll(size));
    }
    void add(std::string_view window)
    {
        uint16_t &cell = m_cells[slot(window)];
        if (cell != UINT16_MAX)
            ++cell;
    }
    uint16_t count(std::string_view window) const { return m_cells[slot(window)]; }

private:
    size_t slot(std::string_view window) const
    {
        uint64_t key = 0;
        std::memcpy(&key, window.data(), window.size());
        return static_cast<size_t>(((key ^ window.size()) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    std::vector<uint16_t> m_cells;
    unsigned m_shift = 54;
};

// Windows of one run that are considered: a long run's first ones are as telling as its
// later ones, and counting them all would make loading cost grow with the length of lines.
constexpr size_t kMaxWindowsPerRun = 24;

} // namespace

void FilterIndex::Builder::addLine(
    size_t index, const FilterLine &line, const std::vector<std::string_view> &runs)
{
    const auto lineNumber = static_cast<uint32_t>(index);
    const Pattern &pattern = line.pattern;
    // The bounded search may run out of steps on any text its literal test lets through, so
    // such a line may only be left out where that literal is missing.
    std::vector<std::string_view> usable;
    if (pattern.usesBacktracking())
        usable.push_back(pattern.requiredLiteral());
    else
        usable.assign(runs.begin(), runs.end());
    size_t longest = 0;
    for (std::string_view run : usable)
        longest = std::max(longest, run.size());
    const size_t window = std::min(longest, MultiLiteral::kMaxLength);
    if (window < MultiLiteral::kMinLength) {
        m_always.push_back(lineNumber);
        return;
    }
    Pending pending { lineNumber, static_cast<uint32_t>(m_runs.size()), 0,
        static_cast<uint32_t>(window) };
    for (std::string_view run : usable) {
        if (run.size() < window)
            continue;
        m_runs.emplace_back(
            static_cast<uint32_t>(m_text.size()), static_cast<uint32_t>(run.size()));
        m_text += run;
    }
    pending.runsEnd = static_cast<uint32_t>(m_runs.size());
    m_lines.push_back(pending);
}

FilterIndex FilterIndex::Builder::build(size_t limit)
{
    FilterIndex index;
    index.m_limit = limit;
    auto windowsOf = [&](const Pending &line, auto &&visit) {
        for (uint32_t r = line.runsBegin; r < line.runsEnd; ++r) {
            const std::string_view run
                = std::string_view(m_text).substr(m_runs[r].first, m_runs[r].second);
            const size_t windows = std::min(run.size() - line.window + 1, kMaxWindowsPerRun);
            for (size_t w = 0; w < windows; ++w)
                visit(run.substr(w, line.window));
        }
    };
    size_t windows = 0;
    for (const Pending &line : m_lines) {
        if (line.line < limit)
            windowsOf(line, [&](std::string_view) { ++windows; });
    }
    WindowCounts counts(windows);
    for (const Pending &line : m_lines) {
        if (line.line < limit)
            windowsOf(line, [&](std::string_view w) { counts.add(w); });
    }
    for (const Pending &line : m_lines) {
        if (line.line >= limit)
            continue;
        std::string_view best;
        uint32_t bestCount = UINT32_MAX;
        windowsOf(line, [&](std::string_view w) {
            const uint32_t count = counts.count(w);
            if (count < bestCount) {
                bestCount = count;
                best = w;
            }
        });
        index.m_literals.add(best, line.line);
    }
    index.m_literals.build();
    for (uint32_t line : m_always) {
        if (line < limit)
            index.m_always.push_back(line);
    }
    index.m_always.shrink_to_fit();
    m_lines.clear();
    m_runs.clear();
    m_text.clear();
    m_always.clear();
    return index;
}

LineDecision FilterIndex::decide(const std::vector<FilterLine> &lines, std::string_view text) const
{
    // Kept per thread: a check allocates nothing once its thread has seen a text like it.
    thread_local std::vector<uint32_t> candidates;
    candidates.clear();
    m_literals.scan(text, [&](uint32_t line) { candidates.push_back(line); });
    if (candidates.size() > 1) {
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
    // Both sequences ascending: try them merged, in file order.
    auto c = candidates.begin();
    auto a = m_always.begin();
    while (c != candidates.end() || a != m_always.end()) {
        uint32_t next;
        if (a == m_always.end() || (c != candidates.end() && *c < *a))
            next = *c++;
        else
            next = *a++;
        const MatchOutcome outcome = lines[next].pattern.match(text);
        if (outcome != MatchOutcome::NoMatch)
            return { next, outcome };
    }
    return { m_limit, MatchOutcome::NoMatch };
}

size_t FilterIndex::memoryBytes() const
{
    return m_literals.memoryBytes() + m_always.capacity() * sizeof(uint32_t);
}

} // namespace zel
