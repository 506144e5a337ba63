// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

class CompiledFilterList;
class CZELConfiguration;

// What an administrator should know about a list before a terminal uses it.
struct LintFinding {
    size_t line = 0; // 1-based
    uint32_t column = 0; // 1-based, in characters of the raw line; 0 for the whole line
    bool error = false; // a line that does not compile (the check denies there)
    std::string message;
};

// Every line that does not compile, every line that can never match or is never used, and
// lines that are never reached because an earlier line matches every text. In line order.
std::vector<LintFinding> lintFilterList(const CompiledFilterList &list);

// "<file>:<line>[:<column>]: error|warning: <message>" for each finding, one line each.
std::string formatLintFindings(const std::vector<LintFinding> &findings, const std::string &file);

// Every list the configuration names and the browser would load (the enabling key on, the
// file key set and no address), resolved as LoadFilterLists resolves it, read and linted:
// a file that cannot be read or is no 8-bit text (listEncodingProblem) is one error on line 0;
// then lintFilterList's findings. Then, with [Security] CheckURLAccess, the home page checked
// against the URL list: an error when the list denies it. Formatted as formatLintFindings
// (line 0: "<file>: error: ..."). *errors counts the errors and warnings reported.
std::string lintConfiguredLists(const CZELConfiguration &config, size_t *reported);

} // namespace zel
