// SPDX-License-Identifier: GPL-3.0-or-later
// CheckFilterList on generated domain lists of 100, 10 000 and 100 000 lines, against the
// straightforward behaviour (every examined line compiled afresh on every check), and a
// hostile 64 KB address against patterns that make backtracking matchers explode.
#include <benchmark/benchmark.h>

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "access/FilterList.h"
#include "access/Pattern.h"
#include "config/Configuration.h"

namespace {

using namespace zel;

// A "-" line denying a host and its sub-domains, in the host part of an address only.
std::string domainLine(int n)
{
    return "-^[a-z]+://([^/]*\\.)?ads" + std::to_string(n) + "\\.example" + std::to_string(n % 97)
        + "\\.com([:/?#].*)?$";
}

std::string domainList(int lines)
{
    std::string text = "; generated block list\n";
    for (int i = 0; i < lines; ++i)
        text += domainLine(i) + "\n";
    text += "+all\n";
    return text;
}

// The addresses checked: one no line matches (every line is examined), one the last line
// matches, one a middle line matches.
std::vector<std::string> addresses(int lines)
{
    return { "https://www.school.example.org/timetable/2024?week=12&class=4b",
        "https://cdn.ads" + std::to_string(lines - 1) + ".example"
            + std::to_string((lines - 1) % 97) + ".com/banner.js",
        "http://ads" + std::to_string(lines / 2) + ".example" + std::to_string((lines / 2) % 97)
            + ".com/" };
}

struct Fixture {
    CZELConfiguration config;
    std::vector<std::string> rawLines;

    explicit Fixture(const std::string &text)
    {
        auto store = std::make_shared<FilterListStore>();
        store->lists[UrlAccessList] = CompiledFilterList::fromText(UrlAccessList, text);
        config.FilterLists = store;
        config.Security.FilterIgnoreEmpty = true;
        rawLines = splitListLines(text);
    }
};

// The behaviour as first described: copy the lines, and for each line in order trim it, split
// off the prefix, lower and compile the pattern, and match.
int referenceCheck(std::vector<std::string> lines, std::string text)
{
    lowerAscii(text);
    int fallback = FilterDeny;
    for (const std::string &raw : lines) {
        size_t b = 0, e = raw.size();
        while (b < e && (raw[b] == ' ' || raw[b] == '\t'))
            ++b;
        while (e > b && (raw[e - 1] == ' ' || raw[e - 1] == '\t' || raw[e - 1] == '\r'))
            --e;
        if (b == e)
            continue;
        const char prefix = raw[b];
        if (prefix == ';')
            continue;
        const std::string pattern = loweredAscii(std::string_view(raw).substr(b + 1, e - b - 1));
        if (pattern == "all") {
            fallback = prefix == '+' ? FilterAllow : FilterDeny;
            continue;
        }
        if (pattern.empty() || text.empty())
            continue;
        Pattern compiled;
        PatternError error;
        if (!Pattern::compile(pattern, compiled, error))
            return FilterDeny;
        if (compiled.match(text) == MatchOutcome::Match)
            return filterResultForPrefix(static_cast<unsigned char>(prefix));
    }
    return fallback;
}

Fixture &fixtureFor(int lines)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto &f = fixtures[lines];
    if (!f)
        f = std::make_unique<Fixture>(domainList(lines));
    return *f;
}

void BM_CheckFilterList(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    Fixture &f = fixtureFor(lines);
    const std::string text = addresses(lines)[static_cast<size_t>(state.range(1))];
    const CFileAccess access(f.config);
    for (auto _ : state)
        benchmark::DoNotOptimize(access.CheckFilterList(UrlAccessList, "bench", text));
    state.SetLabel(state.range(1) == 0 ? "no line matches"
                                       : (state.range(1) == 1 ? "last line" : "middle line"));
}

void BM_Reference(benchmark::State &state)
{
    const int lines = static_cast<int>(state.range(0));
    Fixture &f = fixtureFor(lines);
    const std::string text = addresses(lines)[static_cast<size_t>(state.range(1))];
    for (auto _ : state)
        benchmark::DoNotOptimize(referenceCheck(f.rawLines, text));
    state.SetLabel(state.range(1) == 0 ? "no line matches"
                                       : (state.range(1) == 1 ? "last line" : "middle line"));
}

void BM_LoadList(benchmark::State &state)
{
    const std::string text = domainList(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CompiledFilterList::fromText(UrlAccessList, text));
}

void listArgs(benchmark::internal::Benchmark *b)
{
    for (int lines : { 100, 10000, 100000 })
        for (int text : { 0, 1, 2 })
            b->Args({ lines, text });
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_CheckFilterList)->Apply(listArgs);
BENCHMARK(BM_Reference)->Apply(listArgs);
BENCHMARK(BM_LoadList)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- hostile input -------------------------------------------------------------------------

// Patterns known to take exponential (or high polynomial) time in a backtracking matcher on
// long runs of one letter; none of them matches the hostile address, so every line is tried.
// All run on the automata, or (back-references) are settled at once.
const char *const kHostilePatterns[] = {
    "(a+)+$",
    "(a|a)*b",
    "(a|aa)+$",
    "(a*)*c",
    "^(a+)+$",
    "(.*a)+x",
    "(a+)+!a/",
    "(a|a)+!a/",
    "([a-z]+)+!(\\?[0-9])#",
    "(\\w+\\.?)+$",
    "^([a-z]+:?/*)+[0-9]$",
    "(x+x+)+y",
    "(.*)*#",
    "(.*)(.*)(.*)(.*)(.*)=",
    "(a?a?a?a?a?a?a?a?a?a?a?a?a?a?a?a?a?a?a?a?)aaaaaaaaaaaaaaaaaaaa$",
    "([^/]*)*\\.exe$",
    "^(([a-z])+.)+[a-z]([a-z])+$",
    "{[a-z]+}\\.\\0",
    "^http://{a+}\\0!b",
    "(a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u|v|w|x|y|z)*[0-9]$",
    "^[^?]*\\?(a*a*a*a*a*a*)*&",
};

// Patterns that need the bounded search: "!" before a longer element, and a back-reference
// that makes every search exponential (it runs out of steps; the check denies at that line).
const char *const kSearchPatterns[] = {
    "(a|a)+!(ab)/",
    "^[^?]*\\?{(a|a)+}\\0\\!",
};

std::string hostileAddress()
{
    std::string text = "http://x/?";
    text += std::string(64 * 1024 - text.size() - 1, 'a');
    text += '!';
    return text;
}

void BM_HostileList(benchmark::State &state)
{
    std::string list;
    for (const char *p : kHostilePatterns)
        list += std::string("-") + p + "\n";
    Fixture f(list);
    const std::string text = hostileAddress();
    const CFileAccess access(f.config);
    FilterCheck check;
    for (auto _ : state)
        benchmark::DoNotOptimize(check = access.CheckFilterListDetailed(UrlAccessList, "b", text));
    state.SetLabel("decided by "
        + std::string(
            check.line ? "line " + std::to_string(check.line) : std::string("the default")));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_HostileLine(benchmark::State &state)
{
    const char *pattern = kHostilePatterns[state.range(0)];
    Fixture f(std::string("-") + pattern + "\n");
    const std::string text = hostileAddress();
    const CFileAccess access(f.config);
    for (auto _ : state)
        benchmark::DoNotOptimize(access.CheckFilterList(UrlAccessList, "b", text));
    state.SetLabel(pattern);
}

BENCHMARK(BM_HostileList)->Unit(benchmark::kMicrosecond);

void BM_HostileSearch(benchmark::State &state)
{
    const char *pattern = kSearchPatterns[state.range(0)];
    Fixture f(std::string("-") + pattern + "\n");
    const std::string text = hostileAddress();
    const CFileAccess access(f.config);
    FilterCheck check;
    for (auto _ : state)
        benchmark::DoNotOptimize(check = access.CheckFilterListDetailed(UrlAccessList, "b", text));
    state.SetLabel(std::string(pattern)
        + (check.decision == FilterCheck::Decision::SearchBudget ? " (steps ran out)" : ""));
}

BENCHMARK(BM_HostileSearch)
    ->DenseRange(0, static_cast<int>(std::size(kSearchPatterns)) - 1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostileLine)
    ->DenseRange(0, static_cast<int>(std::size(kHostilePatterns)) - 1)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
