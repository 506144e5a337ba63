// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "access/FilterIndex.h"
#include "access/HistoryLog.h"
#include "access/Pattern.h"

namespace zel {

class CZELConfiguration;

// Selects one of the administrator's list files. 2 and 3 are not assigned.
enum FilterListKind : int { // a fixed type: any int value (outside the table too) is well-defined
    UrlAccessList = 1,
    ExecuteList = 4,
    NewWindowInitList = 5,
    OnTopList = 6,
    OpenInIEList = 7,
    UserAgentList = 8,
    ProtocolList = 9,
    JavaScriptList = 10,
    PrinterList = 11,
};

// The answer of a check. The add-on filter function may return any integer; only
// FilterNoOpinion (2) sends the check on to the lists.
enum FilterResult : int {
    FilterAllow = 0,
    FilterDeny = 1,
    FilterNoOpinion = 2,
    FilterEquals = 4,
    FilterBang = 8,
    FilterHash = 16,
    FilterCaret = 32,
};

// The "ZELFilterFunction" export of the add-on filter library: the tested text, before
// lowering, as a zero-terminated UTF-16 string.
using FilterFunctionPtr = int (*)(const char16_t *text);

// The nine kinds in the order LoadFilterLists handles them.
inline constexpr std::array<FilterListKind, 9> kFilterListLoadOrder
    = { UrlAccessList, OnTopList, ExecuteList, UserAgentList, NewWindowInitList, OpenInIEList,
          ProtocolList, JavaScriptList, PrinterList };

bool isFilterListKind(int kind);
// User-agent and JavaScript lines carry a value after their first TAB.
bool filterListHasValues(FilterListKind kind);
// The result a matching line with this prefix character gives.
int filterResultForPrefix(char32_t prefix);
// "<a+>", "<a^>", "<a=>", "<a#>", "<a!>" or "<a->" for a result of a matching line.
const char *accessLogTag(int result);

// One line of a list as the compiler reads it (CompiledFilterList::line makes it again from the
// line's text: the list itself keeps its lines in a compact form).
struct FilterLine {
    enum class Type : uint8_t {
        Skipped, // empty pattern, comment (";"), or a value list's line without TAB
        All, // pattern "all": sets the default
        Pattern, // a compiled pattern
        Invalid, // a pattern that does not compile: the check denies when it gets here
    };
    Type type = Type::Skipped;
    bool comment = false; // prefix ";"
    int result = FilterDeny; // Pattern: the prefix's result; All: the default it sets
    std::string raw; // the line as read
    uint32_t valueOffset = 0; // FilterValue is raw.substr(valueOffset)
    uint32_t patternColumn = 0; // 1-based column (characters) of the pattern in raw
    Pattern pattern; // Type::Pattern
    PatternError error; // Type::Invalid; error.column counts within the pattern

    std::string_view value() const { return std::string_view(raw).substr(valueOffset); }
};

// A list compiled from its lines: immutable once built. The check's answer depends only on
// the lines in file order; the derived facts below are what every check would work out
// itself (and an index can be added beside them without changing the answers).
//
// A list keeps its lines' text in one block and, per line, only what a check needs: the type,
// the result, and a compiled pattern for the lines that need one. Plain lines (domains as block
// lists write them, see plainLinePattern) keep no compiled pattern: the index finds them and
// their text decides.
class CompiledFilterList {
public:
    // lines: as read, line ends removed; compiled for kind (which decides the TAB rule). Big
    // lists are compiled on up to four threads.
    static std::shared_ptr<const CompiledFilterList> compile(
        FilterListKind kind, std::vector<std::string> lines);
    // The whole text of a list file: split into lines (LF or CR LF; a last line without
    // line end counts; a UTF-8 byte order mark is dropped; a line that is not valid UTF-8
    // is read as Windows-1252) and compiled.
    static std::shared_ptr<const CompiledFilterList> fromText(
        FilterListKind kind, std::string_view text);
    // The same for text the list may keep: a file's text becomes the list's own (when it is
    // UTF-8 throughout), so that loading a big list does not hold it twice.
    static std::shared_ptr<const CompiledFilterList> fromOwnText(
        FilterListKind kind, std::string &&text);

    CompiledFilterList() = default;
    CompiledFilterList(const CompiledFilterList &) = delete;
    CompiledFilterList &operator=(const CompiledFilterList &) = delete;
    ~CompiledFilterList();

    FilterListKind kind() const { return m_kind; }
    size_t size() const { return m_info.size(); }
    // The line as the compiler reads it, made again from its text (its pattern compiled anew):
    // for the linter, tools and messages, not for checks.
    FilterLine line(size_t index) const;
    // What a check reads of a line: its text as read, its FilterValue, its type and result.
    std::string_view lineText(size_t index) const
    {
        return std::string_view(m_text).substr(
            m_starts[index], m_starts[index + 1] - m_starts[index] - 1);
    }
    std::string_view lineValue(size_t index) const;
    FilterLine::Type lineType(size_t index) const { return m_info[index].type; }
    int lineResult(size_t index) const { return m_info[index].result; }
    // True the first time it is asked for a line: a line's search budget is reported once.
    bool firstBudgetReport(size_t index) const;
    // The default after every "all" line (the last wins): what a check that matches nothing
    // returns.
    int defaultResult() const { return m_defaultResult; }
    // The 1-based line of the "all" line that set the default (the last one), 0 when none did.
    size_t defaultLine() const { return m_defaultLine; }
    // Index of the first line that does not compile, or size().
    size_t firstInvalid() const { return m_firstInvalid; }

    // The line that decides a non-empty lowered text (see LineDecision), found through the
    // index built when the list was compiled. Same answer as decideInOrder(), which tries
    // every line in file order.
    LineDecision decide(std::string_view loweredText) const;
    LineDecision decideInOrder(std::string_view loweredText) const;
    // Bytes the index allocates, and how many lines it tries for every text.
    size_t indexMemoryBytes() const { return m_index.memoryBytes(); }
    size_t linesTriedAlways() const { return m_index.alwaysTried(); }

private:
    struct LineInfo {
        FilterLine::Type type = FilterLine::Type::Skipped;
        uint8_t result = FilterDeny;
        bool plain = false;
        uint8_t patternBegin = 0; // plain: the pattern's offset in the line
        uint32_t pattern = 0; // plain: the pattern's length; else Pattern: into m_patterns
    };
    friend struct ListBuilder;

    std::string_view plainPattern(size_t index) const
    {
        const LineInfo &info = m_info[index];
        return std::string_view(m_text).substr(m_starts[index] + info.patternBegin, info.pattern);
    }
    MatchOutcome tryLine(size_t index, uint32_t place, std::string_view text,
        std::string_view &chars, std::string &scratch) const;
    const Pattern &patternOf(size_t index) const;

    FilterListKind m_kind = UrlAccessList;
    std::string m_text; // every line, each followed by a line end
    std::vector<size_t> m_starts; // of each line in m_text, and the end of the last
    std::vector<LineInfo> m_info;
    // The compiled pattern of each Pattern line that is not plain; a host rule's is made when a
    // check first reaches it.
    std::unique_ptr<std::atomic<const Pattern *>[]> m_patterns;
    size_t m_patternCount = 0;
    int m_defaultResult = FilterDeny;
    size_t m_defaultLine = 0;
    size_t m_firstInvalid = 0;
    FilterIndex m_index;
    mutable std::mutex m_reportedMutex;
    mutable std::vector<size_t> m_budgetReported;
};

// Why the bytes of a list file cannot be read as a list: empty when they can. A list is 8-bit
// text (UTF-8, else Windows-1252 line by line); UTF-16 (as a Windows editor's "Unicode" saves
// it, with or without byte-order mark) and text with NUL bytes (no text at all) would read as
// lines of other characters, so they are refused with the reason and what to do.
std::string listEncodingProblem(std::string_view bytes);
// Whether a downloaded list ([WebFiles] CheckURLFile) may replace the local one: empty when it
// may. listEncodingProblem, then an HTML page (a server's error or log-in page), then the first
// line whose pattern does not compile ("line N, column C: reason").
std::string listDocumentProblem(std::string_view bytes);

// Splits the text of a list file into lines (see CompiledFilterList::fromText).
std::vector<std::string> splitListLines(std::string_view text);
// The enabling key of a kind (NewWindowInitList has none: always on), its file key's current
// value and the key's name ("[Files] CheckURLFile").
bool filterListEnabled(const CZELConfiguration &config, FilterListKind kind);
std::string filterListFileKey(const CZELConfiguration &config, FilterListKind kind);
const char *filterListFileKeyName(FilterListKind kind);
// The list file name made absolute as LoadFilterLists does: a leading ".\" or "./" stands
// for appFolder, a name without separators is taken from appFolder, anything else is used
// as written.
std::string resolveListPath(std::string_view name, std::string_view appFolder);

// The message for a list file LoadFilterLists cannot use: the key, the path and the reason
// (the system's error text, or listEncodingProblem), and that every check against it denies.
std::string listUnusableMessage(
    FilterListKind kind, std::string_view path, std::string_view reason);

// The compiled lists of all nine kinds: one immutable snapshot. LoadFilterLists builds a new
// one and swaps it into CZELConfiguration::FilterLists; a check keeps the snapshot it started
// with.
struct FilterListStore {
    // Indexed by kind value; null (an empty list) until that list is first loaded.
    std::array<std::shared_ptr<const CompiledFilterList>, 12> lists;

    const CompiledFilterList *list(FilterListKind kind) const;
};

// The outcome of a check with what decided it.
struct FilterCheck {
    enum class Decision {
        AddOn, // the add-on function answered
        NoList, // the list's file key is empty
        PdfViewer, // the built-in PDF viewer page
        EmptyText, // empty text with [Security] FilterIgnoreEmpty
        UnknownKind, // not one of the nine kinds
        Matched, // a line matched
        Default, // no line matched
        Invalid, // a line that does not compile was reached
        SearchBudget, // a line's search ran out of steps
    };
    int result = FilterAllow;
    Decision decision = Decision::Default;
    size_t line = 0; // 1-based line that decided; 0 for the default and early exits
    size_t defaultLine = 0; // Default: the "all" line that set the answer (1-based), 0 if none
    bool valueSet = false; // whether any line was examined
    std::string value; // FilterValue, when valueSet
};

// The one check against the administrator's lists. Holds no state of its own: the lists live
// in the configuration; each view owns one instance.
class CFileAccess {
public:
    // history may be null (no access-log lines); filterFunction may be null. The lists are
    // the configuration's (CZELConfiguration::FilterLists, as start-up loaded them), read at
    // each check.
    explicit CFileAccess(const CZELConfiguration &config, const HistorySink *history = nullptr,
        FilterFunctionPtr filterFunction = nullptr);
    // The same with the lists of a browser session (which may have replaced the configuration's).
    CFileAccess(const CZELConfiguration &config, std::shared_ptr<const FilterListStore> lists,
        const HistorySink *history = nullptr, FilterFunctionPtr filterFunction = nullptr);

    // The snapshot a check now works on.
    std::shared_ptr<const FilterListStore> lists() const;

    // In this order:
    //  1. the add-on function, when set, is called with the text; any answer but 2 is
    //     returned as it is (nothing logged);
    //  2. an empty fileKeyValue (no list configured) allows;
    //  3. Chromium's PDF viewer page allows;
    //  4. the text is lowered; 5. an empty text allows when [Security] FilterIgnoreEmpty;
    //  6. a kind outside the nine denies;
    //  7./8. the kind's lines in file order: comments and empty patterns are passed over,
    //     "all" lines set the default (last wins), an empty text is tested by no pattern, a
    //     line that does not compile (or whose search runs out of steps) denies at once, the
    //     first matching line decides by its prefix and writes its access-log line;
    //  9. otherwise "<a*>" is logged ([Security] LogAccess) and the default returned.
    // filterValue receives the value of the last line examined (the text after the first TAB
    // for user-agent and JavaScript lists, the raw line otherwise); untouched when no line
    // was examined.
    int CheckFilterList(FilterListKind kind, const std::string &fileKeyValue, std::string text,
        std::string *filterValue = nullptr) const;

    // The same check, reporting the deciding line (for tools and benchmarks).
    FilterCheck CheckFilterListDetailed(
        FilterListKind kind, const std::string &fileKeyValue, std::string text) const;

    // The index page of Chromium's built-in PDF viewer, always allowed.
    static constexpr std::string_view kPdfViewerPage
        = "chrome-extension://mhjfbmdgcfjbbpaeojofohoefgiehjai/index.html";

private:
    const CZELConfiguration &m_config;
    const HistorySink *m_history;
    FilterFunctionPtr m_filterFunction;
    bool m_sessionLists = false;
    std::shared_ptr<const FilterListStore> m_lists;
};

} // namespace zel
