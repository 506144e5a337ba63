// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/FilterIndex.h"

#include <algorithm>
#include <cstring>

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

namespace {

// Characters that stand for themselves wherever they are in a pattern (letters of either case).
bool plainChar(unsigned char c)
{
    if (c < 0x20 || c >= 0x7F)
        return false;
    switch (c) {
    case '.':
    case '[':
    case ']':
    case '(':
    case ')':
    case '{':
    case '}':
    case '|':
    case '?':
    case '*':
    case '+':
    case '$':
    case '\\':
    case '!':
    case '^':
        return false;
    default:
        return true;
    }
}

unsigned char lowered(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

} // namespace

bool plainLinePattern(std::string_view pattern)
{
    size_t run = 0, longest = 0;
    for (char ch : pattern) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '.') {
            run = 0;
            continue;
        }
        if (!plainChar(c))
            return false;
        longest = std::max(longest, ++run);
    }
    return longest >= MultiLiteral::kMinLength;
}

bool plainMatches(std::string_view pattern, std::string_view chars)
{
    const size_t length = pattern.size();
    if (chars.size() < length)
        return false;
    // The first character that is no ".": plainLinePattern patterns have one.
    size_t first = 0;
    while (pattern[first] == '.')
        ++first;
    const auto *p = reinterpret_cast<const unsigned char *>(pattern.data());
    const auto *t = reinterpret_cast<const unsigned char *>(chars.data());
    const unsigned char lead = lowered(p[first]);
    const size_t last = chars.size() - length;
    for (size_t q = 0; q <= last; ++q) {
        const void *at = std::memchr(t + q + first, lead, last - q + 1);
        if (!at)
            return false;
        q = static_cast<size_t>(static_cast<const unsigned char *>(at) - t) - first;
        size_t k = first + 1;
        while (k < length && (p[k] == '.' || lowered(p[k]) == t[q + k]))
            ++k;
        if (k == length)
            return true;
    }
    return false;
}

bool FilterIndex::Builder::addDelimitedLine(size_t index, const Pattern &pattern)
{
    return !pattern.usesBacktracking() && fileDelimited(static_cast<uint32_t>(index), pattern);
}

void FilterIndex::Builder::addPlainLine(size_t index, std::string_view pattern)
{
    m_plain.emplace_back(static_cast<uint32_t>(index), pattern);
}

void FilterIndex::Builder::addLine(size_t index, const Pattern &pattern,
    const std::vector<std::string_view> &runs, const std::vector<std::string_view> &choice)
{
    const auto lineNumber = static_cast<uint32_t>(index);
    if (pattern.usesBacktracking()) {
        // The bounded search may run out of steps on any text its literal test lets through,
        // so such a line may only be left out where that literal is missing.
        if (!fileUnder(lineNumber, { pattern.requiredLiteral() }, false))
            m_always.push_back(lineNumber);
        return;
    }
    if (fileDelimited(lineNumber, pattern))
        return;
    size_t longestRun = 0;
    for (std::string_view run : runs)
        longestRun = std::max(longestRun, run.size());
    size_t shortestChoice = choice.empty() ? 0 : SIZE_MAX;
    for (std::string_view literal : choice)
        shortestChoice = std::min(shortestChoice, literal.size());
    // A choice only when its windows are longer than the runs give.
    if (std::min(shortestChoice, MultiLiteral::kMaxLength)
            > std::min(longestRun, MultiLiteral::kMaxLength)
        && fileUnder(lineNumber, choice, true))
        return;
    if (!fileUnder(lineNumber, runs, false))
        m_always.push_back(lineNumber);
}

bool FilterIndex::Builder::fileUnder(
    uint32_t line, const std::vector<std::string_view> &runs, bool eachRun)
{
    if (runs.empty())
        return false;
    size_t window = eachRun ? SIZE_MAX : 0;
    for (std::string_view run : runs)
        window = eachRun ? std::min(window, run.size()) : std::max(window, run.size());
    window = std::min(window, MultiLiteral::kMaxLength);
    if (window < MultiLiteral::kMinLength)
        return false;
    Pending pending { line, static_cast<uint32_t>(m_runs.size()), 0, static_cast<uint32_t>(window),
        eachRun };
    for (std::string_view run : runs) {
        if (run.size() < window)
            continue;
        m_runs.emplace_back(
            static_cast<uint32_t>(m_text.size()), static_cast<uint32_t>(run.size()));
        m_text += run;
    }
    pending.runsEnd = static_cast<uint32_t>(m_runs.size());
    m_lines.push_back(pending);
    return true;
}

bool FilterIndex::Builder::fileDelimited(uint32_t line, const Pattern &pattern)
{
    Pattern::DelimitedLiteral literal;
    if (!pattern.delimitedLiteral(literal))
        return false;
    return addDelimitedLine(
        line, literal.literal, { literal.before, literal.terminators, literal.endTerminates });
}

bool FilterIndex::Builder::addDelimitedLine(
    size_t index, std::string_view literal, const DelimitedLiterals::Delimiters &delimiters)
{
    auto kind = std::find(m_delimiterKinds.begin(), m_delimiterKinds.end(), delimiters);
    if (kind == m_delimiterKinds.end()) {
        if (m_delimiterKinds.size() == DelimitedLiterals::kMaxKinds)
            return false;
        m_delimiterKinds.push_back(delimiters);
        kind = m_delimiterKinds.end() - 1;
    }
    m_delimited.push_back({ static_cast<uint32_t>(index), static_cast<uint32_t>(m_text.size()),
        static_cast<uint32_t>(literal.size()),
        static_cast<uint32_t>(kind - m_delimiterKinds.begin()) });
    m_text += literal;
    return true;
}

FilterIndex FilterIndex::Builder::build(size_t limit)
{
    FilterIndex index;
    index.m_limit = limit;
    auto windowsOfRun = [&](const Pending &line, uint32_t r, auto &&visit) {
        const std::string_view run = textAt(m_runs[r].first, m_runs[r].second);
        const size_t windows = std::min(run.size() - line.window + 1, kMaxWindowsPerRun);
        for (size_t w = 0; w < windows; ++w)
            visit(run.substr(w, line.window));
    };
    auto windowsOf = [&](const Pending &line, auto &&visit) {
        for (uint32_t r = line.runsBegin; r < line.runsEnd; ++r)
            windowsOfRun(line, r, visit);
    };
    // A plain line's windows, as fileUnder would give them for its runs: of the length of its
    // longest run (at most MultiLiteral::kMaxLength), from each run that long.
    std::string lowerBuffer;
    auto plainWindowsOf = [&](std::string_view pattern, auto &&visit) {
        std::string_view text = pattern;
        if (std::any_of(
                pattern.begin(), pattern.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
            lowerBuffer.assign(pattern);
            for (char &c : lowerBuffer)
                c = static_cast<char>(lowered(static_cast<unsigned char>(c)));
            text = lowerBuffer;
        }
        size_t longest = 0, run = 0;
        for (char c : text) {
            run = c == '.' ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        const size_t window = std::min(longest, MultiLiteral::kMaxLength);
        for (size_t begin = 0; begin < text.size();) {
            size_t end = text.find('.', begin);
            if (end == std::string_view::npos)
                end = text.size();
            if (end - begin >= window) {
                const size_t count = std::min(end - begin - window + 1, kMaxWindowsPerRun);
                for (size_t w = 0; w < count; ++w)
                    visit(text.substr(begin + w, window));
            }
            begin = end + 1;
        }
    };
    size_t windows = 0;
    for (const Pending &line : m_lines) {
        if (line.line < limit)
            windowsOf(line, [&](std::string_view) { ++windows; });
    }
    for (const auto &[line, pattern] : m_plain)
        windows += line < limit ? pattern.size() : 0; // no fewer than its windows
    WindowCounts counts(windows);
    for (const Pending &line : m_lines) {
        if (line.line < limit)
            windowsOf(line, [&](std::string_view w) { counts.add(w); });
    }
    for (const auto &[line, pattern] : m_plain) {
        if (line < limit)
            plainWindowsOf(pattern, [&](std::string_view w) { counts.add(w); });
    }
    for (const auto &[line, pattern] : m_plain) {
        if (line >= limit)
            continue;
        std::string best;
        uint32_t bestCount = UINT32_MAX;
        plainWindowsOf(pattern, [&](std::string_view w) {
            const uint32_t count = counts.count(w);
            if (count < bestCount) {
                bestCount = count;
                best.assign(w);
            }
        });
        index.m_literals.add(best, line);
    }
    for (const Pending &line : m_lines) {
        if (line.line >= limit)
            continue;
        std::string_view best;
        uint32_t bestCount = UINT32_MAX;
        auto consider = [&](std::string_view w) {
            const uint32_t count = counts.count(w);
            if (count < bestCount) {
                bestCount = count;
                best = w;
            }
        };
        if (line.eachRun) {
            // Every match contains one of the runs: each must be found.
            for (uint32_t r = line.runsBegin; r < line.runsEnd; ++r) {
                bestCount = UINT32_MAX;
                windowsOfRun(line, r, consider);
                index.m_literals.add(best, line.line);
            }
        } else {
            windowsOf(line, consider);
            index.m_literals.add(best, line.line);
        }
    }
    // What the windows were chosen from goes before the tables are built: loading a big list
    // needs its memory for them.
    std::vector<Pending>().swap(m_lines);
    std::vector<std::pair<uint32_t, uint32_t>>().swap(m_runs);
    std::vector<std::pair<uint32_t, std::string_view>>().swap(m_plain);
    index.m_literals.build();
    for (uint32_t line : m_always) {
        if (line < limit)
            index.m_always.push_back(line);
    }
    for (const PendingDelimited &line : m_delimited) {
        if (line.line < limit
            && !index.m_delimited.add(
                textAt(line.offset, line.length), m_delimiterKinds[line.kind], line.line))
            index.m_always.push_back(line.line);
    }
    index.m_delimited.build();
    std::sort(index.m_always.begin(), index.m_always.end());
    index.m_always.shrink_to_fit();
    m_text.clear();
    m_always.clear();
    m_delimited.clear();
    m_delimiterKinds.clear();
    return index;
}

size_t FilterIndex::memoryBytes() const
{
    return m_literals.memoryBytes() + m_delimited.memoryBytes()
        + m_always.capacity() * sizeof(uint32_t);
}

} // namespace zel
