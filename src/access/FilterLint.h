// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

class CompiledFilterList;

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

} // namespace zel
