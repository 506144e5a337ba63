// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/FilterLint.h"

#include "access/FilterList.h"
#include "config/Configuration.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstring>

namespace zel {

namespace {

// True when the first character that is not ASCII whitespace is ';', or when the line holds only
// whitespace or nothing: "  ; note" and "" give true, " +a" gives false.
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

// Walks the lines in list order, as a check tries them, turning each line's type into at most one
// finding, plus one warning at the first line hidden behind a pattern that matches every text.
// Lines come from list.line, which compiles each pattern again, so Invalid lines carry their error
// reason and position.
std::vector<LintFinding> lintFilterList(const CompiledFilterList &list)
{
    std::vector<LintFinding> findings;
    size_t catchAll = 0; // 1-based line of the first pattern that matches every text
    // Keeps the hidden-lines warning to one, however many lines follow the catch-all.
    bool hiddenReported = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const FilterLine &line = list.line(i);
        const size_t number = i + 1;
        switch (line.type) {
        case FilterLine::Type::Invalid:
            // patternColumn is the 1-based character column where the pattern starts and
            // error.column is 1-based within the pattern, so one is taken off: a pattern at column
            // 2 with its error at its third character gives column 4.
            findings.push_back({ number, line.patternColumn + line.error.column - 1, true,
                line.error.reason
                    + "; the check denies every text that reaches "
                      "this line" });
            break;
        case FilterLine::Type::Skipped:
            // Comment and blank lines are left out; what remains is a line with text that parsing
            // still skipped.
            if (line.comment || blankOrComment(line))
                break;
            // In a value list a line without a TAB keeps valueOffset 0; any other skipped line had
            // a prefix with nothing after it, such as a lone "+".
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
            // Tested before catchAll is set below, so the catch-all line is never reported as
            // hidden by itself.
            findings.push_back({ number, 0, false,
                "this and the following lines are never reached: line " + std::to_string(catchAll)
                    + " matches every text" });
            hiddenReported = true;
        }
        // Only the first such line counts: any later catch-all is already behind it.
        if (!catchAll && line.type == FilterLine::Type::Pattern && line.pattern.matchesEveryText())
            catchAll = number;
        // Placed after the hidden-lines test, so an Invalid line behind a catch-all gets both its
        // error and the hidden warning.
        if (line.type == FilterLine::Type::Invalid)
            break; // the lines after it are never tried; the error says enough
    }
    return findings;
}

std::string formatLintFindings(const std::vector<LintFinding> &findings, const std::string &file)
{
    std::string out;
    for (const LintFinding &f : findings) {
        out += file;
        if (f.line) {
            out += ":" + std::to_string(f.line);
            if (f.column)
                out += ":" + std::to_string(f.column);
        }
        out += std::string(": ") + (f.error ? "error" : "warning") + ": " + f.message + "\n";
    }
    return out;
}

// Compiles each configured list into a store of its own rather than the configuration's loaded
// one, so the home page check sees the files on disk now. A file that cannot be read or has an
// encoding problem gives one error and stays out of the store.
std::string lintConfiguredLists(const CZELConfiguration &config, size_t *reported)
{
    std::string out;
    size_t count = 0;
    auto store = std::make_shared<FilterListStore>();
    std::string urlListPath;
    for (FilterListKind kind : kFilterListLoadOrder) {
        const std::string fileKey = filterListFileKey(config, kind);
        // Lists that are off, unnamed, or named by a value starting with "http" (case-sensitive)
        // are not linted.
        if (!filterListEnabled(config, kind) || fileKey.empty()
            || fileKey.compare(0, 4, "http") == 0)
            continue;
        const std::string path = resolveListPath(fileKey, config.AppFolder);
        const std::optional<std::string> bytes = platform::readWholeFile(path);
        // When the read fails the reason is the errno text; an empty problem means the bytes are
        // usable.
        std::string problem = bytes ? listEncodingProblem(*bytes) : std::strerror(errno);
        if (!problem.empty()) {
            const std::vector<LintFinding> unusable { { 0, 0, true,
                std::string(filterListFileKeyName(kind)) + ": " + problem
                    + "; the browser denies every check against this list" } };
            out += formatLintFindings(unusable, path);
            ++count;
            continue;
        }
        const auto list = CompiledFilterList::fromText(kind, *bytes);
        const std::vector<LintFinding> findings = lintFilterList(*list);
        out += formatLintFindings(findings, path);
        count += findings.size();
        store->lists[static_cast<size_t>(kind)] = list;
        // The home page is checked only when the URL list itself compiled here.
        if (kind == UrlAccessList)
            urlListPath = path;
    }
    const std::string &home = config.Browser.HomePage;
    if (config.Security.CheckURLAccess && !urlListPath.empty() && !home.empty()) {
        // Given the store, this CFileAccess checks against the freshly compiled lists.
        const CFileAccess access(config, store);
        const FilterCheck check
            = access.CheckFilterListDetailed(UrlAccessList, config.Files.CheckURLFile, home);
        if (check.result != FilterAllow) {
            // When no line decided, the "all" line that set the default is named; with neither,
            // the finding covers the whole file.
            const size_t line = check.line ? check.line : check.defaultLine;
            const std::vector<LintFinding> denied { { line, 0, true,
                "[Browser] HomePage=" + home
                    + (line ? " is denied by this line" : " is denied by the list") } };
            out += formatLintFindings(denied, urlListPath);
            ++count;
        }
    }
    // reported may be null when the caller wants only the text.
    if (reported)
        *reported = count;
    return out;
}

} // namespace zel
