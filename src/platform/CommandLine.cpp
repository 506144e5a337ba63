// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CommandLine.h"

namespace zel::platform {

namespace {

bool isSeparator(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> splitCommandLine(std::string_view commandLine)
{
    std::vector<std::string> arguments;
    const size_t n = commandLine.size();
    size_t pos = 0;
    for (;;) {
        while (pos < n && isSeparator(commandLine[pos]))
            ++pos;
        if (pos >= n)
            break;

        std::string argument;
        bool quoted = false;
        while (pos < n) {
            size_t backslashes = 0;
            while (pos < n && commandLine[pos] == '\\') {
                ++backslashes;
                ++pos;
            }
            if (pos < n && commandLine[pos] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2) {
                    argument += '"'; // an escaped quote
                    ++pos;
                } else if (quoted && pos + 1 < n && commandLine[pos + 1] == '"') {
                    argument += '"'; // "" inside quotes: one quote, still quoted
                    pos += 2;
                } else {
                    quoted = !quoted;
                    ++pos;
                }
                continue;
            }
            argument.append(backslashes, '\\');
            if (pos >= n || (!quoted && isSeparator(commandLine[pos])))
                break;
            argument += commandLine[pos++];
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::string quoteArgument(std::string_view argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos)
        return std::string(argument);

    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are doubled, and the quote itself escaped.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    // Backslashes before the closing quote are doubled so that it stays a closing quote.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string joinCommandLine(const std::vector<std::string> &arguments)
{
    std::string out;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i)
            out += ' ';
        out += quoteArgument(arguments[i]);
    }
    return out;
}

} // namespace zel::platform
