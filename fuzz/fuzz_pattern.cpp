// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern compiler and matcher on arbitrary input: "pattern NUL text" (no NUL: the input
// is both). Besides never crashing, hanging or growing without bound, answers must agree with
// what the compiler worked out about the pattern, a repeated match with what the first one
// said, the host-rule matcher and the plain lines' matcher with the general one. The same bytes
// also go through a list of one line per input line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "access/FilterIndex.h"
#include "access/FilterList.h"
#include "access/Pattern.h"
#include "config/Configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace zel;
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view pattern = input.substr(0, nul);
    const std::string text
        = loweredAscii(nul == std::string_view::npos ? input : input.substr(nul + 1));

    Pattern p;
    PatternError error;
    if (Pattern::compile(pattern, p, error)) {
        const MatchOutcome first = p.match(text);
        const MatchOutcome second = p.match(text);
        if (first != second)
            std::abort();
        if (p.canNeverMatch() && first == MatchOutcome::Match)
            std::abort();
        if (p.matchesEveryText() && !text.empty() && first != MatchOutcome::Match)
            std::abort();
        if (!p.usesBacktracking() && first == MatchOutcome::BudgetExhausted)
            std::abort();
        if (plainLinePattern(pattern)) {
            std::string scratch;
            if (plainMatches(pattern, charsAsBytes(text, scratch))
                != (first == MatchOutcome::Match))
                std::abort();
        }
        // "()" after the anchor changes nothing a pattern matches, but keeps it off the
        // host-rule matcher: both matchers must agree.
        if (!p.usesBacktracking()) {
            const std::string general = !pattern.empty() && pattern[0] == '^'
                ? "^()" + std::string(pattern.substr(1))
                : "()" + std::string(pattern);
            Pattern q;
            PatternError ignored;
            if (Pattern::compile(general, q, ignored) && !q.usesBacktracking()
                && q.match(text) != first)
                std::abort();
        }
    } else if (error.column == 0 || error.reason.empty()) {
        std::abort();
    }

    CZELConfiguration config;
    auto store = std::make_shared<FilterListStore>();
    store->lists[UserAgentList] = CompiledFilterList::fromText(UserAgentList, pattern);
    store->lists[UrlAccessList] = CompiledFilterList::fromText(UrlAccessList, pattern);
    config.FilterLists = store;
    const CFileAccess access(config);
    std::string value;
    const FilterCheck check = access.CheckFilterListDetailed(UrlAccessList, "l", text);
    if (check.line > store->lists[UrlAccessList]->size())
        std::abort();
    // The index must pick the same line as trying every line in order.
    if (!text.empty()) {
        const LineDecision indexed = store->lists[UrlAccessList]->decide(text);
        const LineDecision inOrder = store->lists[UrlAccessList]->decideInOrder(text);
        if (indexed.line != inOrder.line || indexed.outcome != inOrder.outcome)
            std::abort();
    }
    access.CheckFilterList(UserAgentList, "l", std::string(text), &value);
    return 0;
}
