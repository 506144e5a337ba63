// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel::platform {

// Splits a command-line string into arguments with the Windows rules (CommandLineToArgvW /
// the C runtime): blanks and tabs separate arguments; a double quote toggles quoting; 2n
// backslashes before a quote give n backslashes and the quote toggles; 2n+1 give n backslashes
// and a literal quote; backslashes not before a quote are literal; inside quotes "" gives a
// literal quote (and stays in quoting).
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// Quotes one argument so that splitCommandLine gives it back unchanged; arguments without
// blanks, tabs or quotes (and not empty) are left as they are.
std::string quoteArgument(std::string_view argument);
// Joins arguments, each quoted where needed, with single blanks.
std::string joinCommandLine(const std::vector<std::string> &arguments);

} // namespace zel::platform
