// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/FilterList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "RecordingHistorySink.h"
#include "config/Configuration.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// Builds a new store, copied from the current one when there is one, and swaps it in whole instead
// of editing the old store in place. A caller that still holds the previous shared pointer keeps
// seeing its old lists, which ACheckKeepsTheSnapshotItStartedWith relies on.
void setList(CZELConfiguration &config, FilterListKind kind, std::string_view text)
{
    auto store = config.FilterLists ? std::make_shared<FilterListStore>(*config.FilterLists)
                                    : std::make_shared<FilterListStore>();
    // The store's list table is indexed by the kind's numeric value; only the one slot for this
    // kind is replaced, so lists set earlier for other kinds survive.
    store->lists[static_cast<size_t>(kind)] = CompiledFilterList::fromText(kind, text);
    config.FilterLists = store;
}

// Owns a unique directory under the system temporary folder for one test and deletes it
// recursively, with all its files, when the object goes away.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "zel-access-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, so it is given the string's own writable
        // buffer rather than a copy.
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(m_path); }
    std::string file(const std::string &name) const { return (m_path / name).string(); }
    // Keeps a trailing slash, the form the tests give as AppFolder and the form resolveListPath is
    // shown joining to ("/opt/zel/" plus "list.txt").
    std::string folder() const { return m_path.string() + "/"; }

private:
    fs::path m_path;
};

void writeFile(const std::string &path, std::string_view text)
{
    // Binary mode writes CR, LF and NUL bytes exactly as given; the temporary stream flushes and
    // closes at the end of the statement, so the file is complete before the next line of a test
    // reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// ---- the check, rule by rule ---------------------------------------------------------------

struct CheckCase {
    const char *name;
    FilterListKind kind;
    std::string list;
    std::string text;
    // Kept as an int rather than a named result, since a check can also return values outside the
    // named ones (the add-on test expects 77).
    int result;
    // One-based number of the list line that decided; 0 when no pattern line decided and the
    // result came from the list's default or from an early exit.
    size_t line;
    // Copied into Security.FilterIgnoreEmpty; when true an empty text is allowed before any line
    // is read.
    bool ignoreEmpty = true;
};

std::ostream &operator<<(std::ostream &os, const CheckCase &c)
{
    // Prints only the case name, so gtest names a failing parameter by it instead of dumping the
    // struct's bytes.
    return os << c.name;
}

class CheckTest : public ::testing::TestWithParam<CheckCase> { };

TEST_P(CheckTest, DecidesByTheFirstMatchingLine)
{
    const CheckCase &c = GetParam();
    CZELConfiguration config;
    config.Security.FilterIgnoreEmpty = c.ignoreEmpty;
    setList(config, c.kind, c.list);
    const CFileAccess access(config);
    const FilterCheck check = access.CheckFilterListDetailed(c.kind, "list.txt", c.text);
    EXPECT_EQ(check.result, c.result);
    EXPECT_EQ(check.line, c.line);
    EXPECT_EQ(access.CheckFilterList(c.kind, "list.txt", c.text), c.result);
}

// The first character of every line is its prefix: "*x" or a non-ASCII byte denies on a match, and
// "all" without a prefix is the pattern "ll". A blank after the prefix belongs to the pattern,
// while blanks and CR around the line are trimmed. A bad pattern denies at its own line once
// reached and stops the search, yet an empty text only consults "all" lines and never reaches it.
// User-agent lines need a tab; JavaScript lines match only the part before the tab.
INSTANTIATE_TEST_SUITE_P(Rules, CheckTest,
    ::testing::Values(CheckCase { "EmptyListDenies", UrlAccessList, "", "x", FilterDeny, 0 },
        CheckCase { "CommentsOnlyDeny", UrlAccessList, ";a\n;b\n", "x", FilterDeny, 0 },
        CheckCase { "EmptyTextIgnored", UrlAccessList, "-.", "", FilterAllow, 0 },
        CheckCase {
            "EmptyTextOnlyAllLinesDecide", UrlAccessList, "-x\n+all", "", FilterAllow, 0, false },
        CheckCase { "EmptyTextDefaultDeny", UrlAccessList, "-all", "", FilterDeny, 0, false },
        CheckCase { "EmptyTextNeverReachesABadLine", UrlAccessList, "-[z-a]\n+all", "", FilterAllow,
            0, false },
        CheckCase {
            "AllThenGamesDenied", UrlAccessList, "+all\n-games", "http://x/GAMES", FilterDeny, 2 },
        CheckCase {
            "AllThenGamesOther", UrlAccessList, "+all\n-games", "http://x/", FilterAllow, 0 },
        CheckCase {
            "GamesThenAllDenied", UrlAccessList, "-games\n+all", "http://x/Games", FilterDeny, 1 },
        CheckCase {
            "GamesThenAllOther", UrlAccessList, "-games\n+all", "http://x/", FilterAllow, 0 },
        CheckCase { "LaterAllWinsAllow", UrlAccessList, "-all\n+x\n+ALL", "q", FilterAllow, 0 },
        CheckCase { "LaterAllWinsDeny", UrlAccessList, "+all\n-all", "q", FilterDeny, 0 },
        CheckCase {
            "SpaceAfterPrefixBelongsToPattern", UrlAccessList, "+ word", "wordy", FilterDeny, 0 },
        CheckCase {
            "SpaceAfterPrefixMatchesInside", UrlAccessList, "+ word", "a word", FilterAllow, 1 },
        CheckCase { "AllWithoutPrefixIsLl", UrlAccessList, "all\n+all", "hello", FilterDeny, 1 },
        CheckCase { "AllWithoutPrefixOther", UrlAccessList, "all\n+all", "help", FilterAllow, 0 },
        CheckCase {
            "Unanchored", UrlAccessList, "+intranet", "http://x/?q=intranet", FilterAllow, 1 },
        CheckCase { "DollarInTheMiddle", UrlAccessList, "+a$b", "xa$b", FilterAllow, 1 },
        CheckCase { "DollarInTheMiddleIsNoAnchor", UrlAccessList, "+a$b", "xab", FilterDeny, 0 },
        CheckCase { "PrefixPlus", UrlAccessList, "+x", "x", FilterAllow, 1 },
        CheckCase { "PrefixCaret", ExecuteList, "^x", "x", FilterCaret, 1 },
        CheckCase { "PrefixEquals", ExecuteList, "=x", "x", FilterEquals, 1 },
        CheckCase { "PrefixHash", ExecuteList, "#x", "x", FilterHash, 1 },
        CheckCase { "PrefixBang", UrlAccessList, "!x", "x", FilterBang, 1 },
        CheckCase { "PrefixMinus", UrlAccessList, "-x", "x", FilterDeny, 1 },
        CheckCase { "PrefixOther", UrlAccessList, "*x", "x", FilterDeny, 1 },
        CheckCase { "PrefixNonAscii", UrlAccessList, "\xC3\xA9x\n+all", "x", FilterDeny, 1 },
        CheckCase { "BlanksAroundTheLine", UrlAccessList, " \t +x \r", "x", FilterAllow, 1 },
        CheckCase { "FirstMatchWins", UrlAccessList, "-a\n+a", "a", FilterDeny, 1 },
        CheckCase { "CommentIsSkipped", UrlAccessList, ";+x\n+y", "x", FilterDeny, 0 },
        CheckCase {
            "PrefixOnlyLinesAreSkipped", UrlAccessList, "+\n-\n\n+all", "x", FilterAllow, 0 },
        CheckCase {
            "BadLineDeniesWhenReached", UrlAccessList, "-nomatch\n+[z-a]\n+x", "x", FilterDeny, 2 },
        CheckCase {
            "LinesBeforeABadLineAreTried", UrlAccessList, "+x\n-[z-a]", "x", FilterAllow, 1 },
        CheckCase { "LinesAfterABadLineAreNot", UrlAccessList, "+[z-a]\n+all", "x", FilterDeny, 1 },
        CheckCase { "UserAgentLine", UserAgentList, "+google\tMozilla/5.0 X", "https://GOOGLE.com",
            FilterAllow, 1 },
        CheckCase { "UserAgentAllWithoutTabIgnored", UserAgentList, "+all", "x", FilterDeny, 0 },
        CheckCase { "UserAgentAllWithTab", UserAgentList, "+all\tUA", "x", FilterAllow, 0 },
        CheckCase { "UserAgentBadLineWithoutTabUnused", UserAgentList, "+[z-a]\n+all\tUA", "x",
            FilterAllow, 0 },
        CheckCase { "JavaScriptPatternBeforeTab", JavaScriptList, "+x\tgames.js", "games",
            FilterDeny, 0 }));

// The optional out-string receives the last line examined, matched or not. For plain lists that is
// the whole raw line, including a trailing comment and leading blanks. For JavaScript and
// user-agent lists it is the text after the first tab, with later tabs and blanks kept, or the
// whole line when there is no tab.
TEST(CheckFilterList, ValueOfTheLastExaminedLine)
{
    CZELConfiguration config;
    setList(config, UrlAccessList, "-foo\n+bar\n;note");
    setList(config, JavaScriptList, "+a\tscript1.js\n-b\tx\ty\n+c\nnotab");
    setList(config, UserAgentList, "  +ua\t Agent/1 \n-[z-a]\tbad");
    // The bad second line stops the search, so "+y" is never read and the value is that line
    // exactly as written.
    setList(config, PrinterList, "+x\n  -[z-a] \n+y");
    const CFileAccess access(config);
    struct Case {
        FilterListKind kind;
        const char *text;
        const char *value;
    };
    const Case cases[] = {
        { UrlAccessList, "zzz", ";note" },
        { UrlAccessList, "FOO", "-foo" },
        { UrlAccessList, "bar", "+bar" },
        { JavaScriptList, "a", "script1.js" },
        { JavaScriptList, "b", "x\ty" },
        { JavaScriptList, "zzz", "notab" },
        { UserAgentList, "ua", " Agent/1 " },
        { UserAgentList, "q", "bad" },
        { PrinterList, "q", "  -[z-a] " },
    };
    for (const Case &c : cases) {
        // Reset before every call so each case shows what that call alone wrote.
        std::string value = "untouched";
        access.CheckFilterList(c.kind, "list", c.text, &value);
        EXPECT_EQ(value, c.value) << c.kind << " " << c.text;
    }
}

// Each exit here returns before any list line is read, and the sentinel value stays "untouched"
// after every one of them.
TEST(CheckFilterList, EarlyExits)
{
    CZELConfiguration config;
    config.Security.FilterIgnoreEmpty = true;
    setList(config, UrlAccessList, "-.\n-all");
    setList(config, ExecuteList, "-.\n-all");
    const CFileAccess access(config);
    // An empty list name marks a list that is not configured.
    std::string value = "untouched";
    // No list configured: allowed without reading a line.
    EXPECT_EQ(access.CheckFilterList(UrlAccessList, "", "x", &value), FilterAllow);
    // The built-in PDF viewer page, in any letter case, for every list.
    const std::string pdf = "Chrome-Extension://MHJFBMDGCFJBBPAEOJOFOHOEFGIEHJAI/index.html";
    // Passes even for lists ("-.\n-all") that would deny any other text.
    EXPECT_EQ(access.CheckFilterList(UrlAccessList, "l", pdf, &value), FilterAllow);
    EXPECT_EQ(access.CheckFilterList(ExecuteList, "l", pdf, &value), FilterAllow);
    // One extra character makes it an ordinary text, which the list's "-." line then denies; that
    // call writes the out-string, hence the reset below.
    EXPECT_EQ(access.CheckFilterList(UrlAccessList, "l", pdf + "x", &value), FilterDeny);
    value = "untouched";
    // FilterIgnoreEmpty is on, so the empty text is allowed before the "-." line can match it.
    EXPECT_EQ(access.CheckFilterList(UrlAccessList, "l", "", &value), FilterAllow);
    // A kind outside the table denies, unless no list is configured.
    EXPECT_EQ(access.CheckFilterList(static_cast<FilterListKind>(3), "l", "x", &value), FilterDeny);
    EXPECT_EQ(
        access.CheckFilterList(static_cast<FilterListKind>(42), "", "x", &value), FilterAllow);
    // The detailed form says why the check stopped, not only the result.
    EXPECT_EQ(access.CheckFilterListDetailed(static_cast<FilterListKind>(2), "l", "x").decision,
        FilterCheck::Decision::UnknownKind);
    EXPECT_EQ(value, "untouched");
    // A list never loaded is an empty list.
    EXPECT_EQ(access.CheckFilterList(OnTopList, "l", "title", &value), FilterDeny);
    EXPECT_EQ(value, "untouched");
}

// Plain globals, because the add-on is passed as a bare function pointer with no context. They
// keep their values across tests, so every test that installs the add-on sets the answer first.
std::u16string g_addOnSaw;
int g_addOnAnswer = 0;
// Records the text it was given and returns whatever answer the test chose.
int addOnFilter(const char16_t *text)
{
    g_addOnSaw = text;
    return g_addOnAnswer;
}

// The third constructor argument installs the add-on, which is asked before any list or early
// exit: 0 means allow, FilterNoOpinion hands the decision to the lists, and any other value is
// returned as the result.
TEST(CheckFilterList, AddOnFunctionAnswersFirst)
{
    CZELConfiguration config;
    setList(config, UrlAccessList, "-.");
    const CFileAccess access(config, nullptr, &addOnFilter);
    std::string value = "untouched";

    g_addOnAnswer = 0; // allows even lists that are not configured
    // The text mixes a two-byte and a four-byte UTF-8 sequence, so the conversion has to produce a
    // surrogate pair.
    EXPECT_EQ(
        access.CheckFilterList(UrlAccessList, "", "Http://A/\xC3\xA9\xF0\x9F\x98\x80", &value),
        FilterAllow);
    EXPECT_EQ(g_addOnSaw, u"Http://A/\u00E9\U0001F600"); // before lowering, as UTF-16
    EXPECT_EQ(access.CheckFilterList(UrlAccessList, "l", "x", &value), FilterAllow);

    g_addOnAnswer = 77; // any other value passes through unchanged
    // The value is returned as is, even for a kind outside the table.
    EXPECT_EQ(access.CheckFilterList(PrinterList, "l", "x", &value), 77);
    EXPECT_EQ(access.CheckFilterList(static_cast<FilterListKind>(3), "l", "x", &value), 77);
    // An answer from the add-on reads no line, so the out-string is left alone.
    EXPECT_EQ(value, "untouched");

    g_addOnAnswer = FilterNoOpinion; // the lists decide
    EXPECT_EQ(access.CheckFilterList(UrlAccessList, "l", "x", &value), FilterDeny);
    // With no opinion from the add-on, the list's only line matched and its raw text was reported.
    EXPECT_EQ(value, "-.");
}

// The second line's pattern cannot finish its search on 61 'a' followed by 'x' within the
// matcher's budget. That counts as a denial at that line, with decision SearchBudget, and the
// warning on stderr names the line once even though two checks hit it.
TEST(CheckFilterList, ExhaustedSearchDeniesAtThatLineAndSaysSoOnce)
{
    CZELConfiguration config;
    setList(config, UrlAccessList, "+nomatch\n+^{(a|a)*}\\0x\n+a");
    const CFileAccess access(config);
    // 61 copies of 'a' and then 'x', 62 characters in all.
    const std::string text = std::string(61, 'a') + "x";
    ::testing::internal::CaptureStderr();
    const FilterCheck first = access.CheckFilterListDetailed(UrlAccessList, "l", text);
    const FilterCheck second = access.CheckFilterListDetailed(UrlAccessList, "l", text);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.result, FilterDeny);
    EXPECT_EQ(first.line, 2u);
    EXPECT_EQ(first.decision, FilterCheck::Decision::SearchBudget);
    EXPECT_EQ(second.result, FilterDeny);
    EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    EXPECT_EQ(err.find("line 2"), err.rfind("line 2")) << err;
    // A short text on the same list is still allowed, so running out of budget on one text does
    // not leave the list denying everything.
    EXPECT_EQ(access.CheckFilterList(UrlAccessList, "l", "aax"), FilterAllow);
}

TEST(CheckFilterList, ACheckKeepsTheSnapshotItStartedWith)
{
    CZELConfiguration config;
    setList(config, UrlAccessList, "+old");
    // Takes a snapshot before the replacement; setList builds a new store rather than changing
    // this one.
    const std::shared_ptr<const FilterListStore> before = config.FilterLists;
    setList(config, UrlAccessList, "+new");
    const CFileAccess access(config);
    EXPECT_EQ(access.CheckFilterList(UrlAccessList, "l", "new"), FilterAllow);
    // The old snapshot still holds the old line; line() is indexed from 0.
    EXPECT_EQ(before->list(UrlAccessList)->line(0).raw, "+old");
}

// The second constructor argument is the store the session checks against; it takes the place of
// config.FilterLists, and the configuration is never changed.
TEST(CheckFilterList, ASessionChecksAgainstItsOwnLists)
{
    CZELConfiguration config;
    setList(config, UrlAccessList, "+old");
    const std::shared_ptr<const FilterListStore> started = config.FilterLists;
    CZELConfiguration other;
    setList(other, UrlAccessList, "-old");
    // The session's lists decide, whatever the configuration holds.
    const CFileAccess session(config, other.FilterLists);
    EXPECT_EQ(session.CheckFilterList(UrlAccessList, "l", "old"), FilterDeny);
    // lists() returns the very store given at construction, compared by pointer.
    EXPECT_EQ(session.lists(), other.FilterLists);
    EXPECT_EQ(CFileAccess(config).CheckFilterList(UrlAccessList, "l", "old"), FilterAllow);
    // Neither the session nor the plain check replaced the configuration's store.
    EXPECT_EQ(config.FilterLists, started);
}

// ---- access-log lines ----------------------------------------------------------------------

struct LogCase {
    const char *name;
    bool logAccess, logDenied, writeHistory;
    const char *list;
    const char *text;
    std::vector<std::string> expected; // "tag text" of the lines that reach the log
};

std::ostream &operator<<(std::ostream &os, const LogCase &c)
{
    return os << c.name;
}

class AccessLogTest : public ::testing::TestWithParam<LogCase> { };

// A matching line logs "<a" plus its prefix plus ">", a default decision logs "<a*>", and the
// logged text is lower-cased ("Some URL" becomes "some url").
TEST_P(AccessLogTest, WritesTheTableLine)
{
    const LogCase &c = GetParam();
    CZELConfiguration config;
    config.Security.LogAccess = c.logAccess;
    config.Security.LogDeniedAccess = c.logDenied;
    config.Security.WriteHistoryFile = c.writeHistory;
    config.Files.HistoryFile = "history.txt";
    setList(config, UrlAccessList, c.list);
    // The sink records the lines the check writes; tagsAndTexts gives the ones meant for the
    // history file in the "tag text" form used by the cases.
    const test::RecordingHistorySink log(config);
    const CFileAccess access(config, &log);
    access.CheckFilterList(UrlAccessList, "l", c.text);
    EXPECT_EQ(log.tagsAndTexts(config.Files.HistoryFile), c.expected);
}

// When only LogDeniedAccess is on, a denial by a list line is written as "<d>" even with
// WriteHistoryFile off. Allows and default denials are not written that way. With LogAccess on,
// that forced line is suppressed, so nothing is written without WriteHistoryFile. A bad line logs
// nothing at all.
INSTANTIATE_TEST_SUITE_P(Tags, AccessLogTest,
    ::testing::Values(LogCase { "Allow", true, false, true, "+x", "X", { "<a+> x" } },
        LogCase { "Caret", true, false, true, "^x", "x", { "<a^> x" } },
        LogCase { "Equals", true, false, true, "=x", "x", { "<a=> x" } },
        LogCase { "Hash", true, false, true, "#x", "x", { "<a#> x" } },
        LogCase { "Bang", true, false, true, "!x", "x", { "<a!> x" } },
        LogCase { "Deny", true, true, true, "-x", "x", { "<a-> x" } },
        LogCase { "NoMatch", true, false, true, "-y\n+all", "Some URL", { "<a*> some url" } },
        LogCase { "NoLoggingAsked", false, false, true, "-x", "x", {} },
        LogCase { "DeniedOnly", false, true, true, "-x", "x", { "<d> x" } },
        LogCase { "DeniedOnlyNotForAllow", false, true, true, "+x", "x", {} },
        LogCase { "DeniedOnlyNotForDefault", false, true, true, "-y", "x", {} },
        LogCase { "DeniedEvenWithoutHistory", false, true, false, "-x", "x", { "<d> x" } },
        LogCase { "LogAccessSuppressesForcedLine", true, true, false, "-x", "x", {} },
        LogCase { "NothingWithoutHistory", true, false, false, "+x", "x", {} },
        LogCase { "BadLineLogsNothing", true, true, true, "-[z-a]", "x", {} }));

// An answer from the add-on bypasses the lists, and with them the logging, even though access
// logging is fully enabled.
TEST(AccessLog, AddOnAnswerLogsNothing)
{
    CZELConfiguration config;
    config.Security.LogAccess = true;
    config.Security.WriteHistoryFile = true;
    config.Files.HistoryFile = "history.txt";
    setList(config, UrlAccessList, "+x");
    // Set here because the global may still hold another test's answer.
    g_addOnAnswer = 0;
    const test::RecordingHistorySink log(config);
    const CFileAccess access(config, &log, &addOnFilter);
    EXPECT_EQ(access.CheckFilterList(UrlAccessList, "l", "x"), FilterAllow);
    EXPECT_TRUE(log.lines().empty());
}

// ---- list files ----------------------------------------------------------------------------

TEST(ListFiles, LinesAsRead)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Lines are split on LF, and one CR before an LF is dropped, but a CR elsewhere stays. A final
    // LF adds no empty line, while "\n\n" gives two empty lines. Bytes that are not valid UTF-8
    // are read as Windows-1252 and stored as UTF-8 (0xE9 becomes C3 A9), and valid UTF-8 is kept.
    const Case cases[] = {
        { "", {} },
        { "+a\n-b\n", { "+a", "-b" } },
        { "+a\r\n\r\n-b", { "+a", "", "-b" } },
        { "\n\n", { "", "" } },
        { "+a\rb\n", { "+a\rb" } },
        { "\xEF\xBB\xBF+a\n", { "+a" } }, // a UTF-8 byte order mark is dropped
        { "+caf\xE9\n+\x80", { "+caf\xC3\xA9", "+\xE2\x82\xAC" } }, // Windows-1252 lines
        { "+\xC3\xA9\n", { "+\xC3\xA9" } },
        { "-a\r", { "-a\r" } }, // a CR without LF at the end stays
        { "\xEF\xBB\xBF-a\r\n-b", { "-a", "-b" } },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(splitListLines(c.text), c.lines) << c.text;
        // A list keeps the same lines, whether it copies the text or takes it over.
        for (const auto &list : { CompiledFilterList::fromText(UrlAccessList, c.text),
                 CompiledFilterList::fromOwnText(UrlAccessList, std::string(c.text)) }) {
            std::vector<std::string> lines;
            for (size_t i = 0; i < list->size(); ++i)
                lines.emplace_back(list->lineText(i));
            EXPECT_EQ(lines, c.lines) << c.text;
        }
    }
}

// Relative names are joined to the folder, with backslashes turned into slashes and a leading "./"
// or ".\" dropped; absolute names are kept.
TEST(ListFiles, PathsLikeTheConfiguration)
{
    EXPECT_EQ(resolveListPath("list.txt", "/opt/zel/"), "/opt/zel/list.txt");
    EXPECT_EQ(resolveListPath(".\\lists\\a.txt", "/opt/zel/"), "/opt/zel/lists/a.txt");
    EXPECT_EQ(resolveListPath("./a.txt", "/opt/zel/"), "/opt/zel/a.txt");
    EXPECT_EQ(resolveListPath("/etc/zel/a.txt", "/opt/zel/"), "/etc/zel/a.txt");
}

// Points AppFolder at a fresh temporary directory so relative list names resolve there. It also
// swaps in a message presenter that records each text and answers Ok, so failures are counted
// instead of shown; TearDown puts back the presenter that was there before.
class LoadTest : public ::testing::Test {
protected:
    TempDir dir;
    CZELConfiguration config;
    std::vector<std::string> boxes;
    platform::MessagePresenter previous;

    void SetUp() override
    {
        config.AppFolder = dir.folder();
        previous = platform::setMessagePresenter(
            [this](const std::string &text, platform::MessageIcon, platform::MessageButtons) {
                boxes.push_back(text);
                return platform::MessageResult::Ok;
            });
    }
    void TearDown() override { platform::setMessagePresenter(previous); }

    std::string firstLine(FilterListKind kind) const
    {
        const CompiledFilterList *list
            = config.FilterLists ? config.FilterLists->list(kind) : nullptr;
        return list && list->size() ? list->line(0).raw : "<none>";
    }
};

// A list is loaded when its enabling key is on and a file is named. The new-window list has no key
// and loads whenever it is named, either of two keys enables the IE list, and an enabled key
// without a file is no failure. Lists are read in a fixed order, and loading stops at the first
// one that fails.
TEST_F(LoadTest, EnabledListsInOrderStoppingAtTheFirstFailure)
{
    writeFile(dir.file("url.txt"), "+url1\n");
    writeFile(dir.file("ontop.txt"), "+ontop1\n");
    writeFile(dir.file("exec.txt"), "+exec1\n");
    writeFile(dir.file("newwin.txt"), "+newwin1\n");
    writeFile(dir.file("ie.txt"), "+ie1\n");
    writeFile(dir.file("printer.txt"), "+printer1\n");
    config.Security.CheckURLAccess = true;
    config.Files.CheckURLFile = "url.txt";
    config.Browser.CheckAlwaysOnTop = true;
    // Given as "./ontop.txt" and exec.txt as an absolute path, so the relative and the absolute
    // forms both resolve.
    config.Files.CheckOnTopFile = "./ontop.txt";
    config.Security.CheckExecuteAccess = true;
    config.Files.ExecuteFilterFile = dir.file("exec.txt");
    config.Files.NewWindowInitFile = "newwin.txt"; // no enabling key
    config.Browser.CheckOpenCEF = true; // either of the two keys
    config.Files.CheckOpenIEFile = "ie.txt";
    config.Printer.CheckPrinterAccess = false; // off: not loaded
    config.Printer.CheckPrinterFile = "printer.txt";
    config.Security.CheckProtocolAccess = true; // on, but no file named
    EXPECT_TRUE(config.LoadFilterLists());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(firstLine(UrlAccessList), "+url1");
    EXPECT_EQ(firstLine(OnTopList), "+ontop1");
    EXPECT_EQ(firstLine(ExecuteList), "+exec1");
    EXPECT_EQ(firstLine(NewWindowInitList), "+newwin1");
    EXPECT_EQ(firstLine(OpenInIEList), "+ie1");
    EXPECT_EQ(firstLine(PrinterList), "<none>");

    // The second list of the order fails: the first is reloaded, the rest keep their lines.
    writeFile(dir.file("url.txt"), "+url2\n");
    writeFile(dir.file("exec.txt"), "+exec2\n");
    fs::remove(dir.file("ontop.txt"));
    const std::shared_ptr<const FilterListStore> before = config.FilterLists;
    // Exactly one message box, naming the list kind, the resolved path and the system's error
    // text.
    EXPECT_FALSE(config.LoadFilterLists());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0], listUnusableMessage(OnTopList, dir.file("ontop.txt"), std::strerror(ENOENT)));
    // Only the URL list, which comes before on-top in the order, was reloaded; exec.txt changed
    // too but keeps "+exec1".
    EXPECT_EQ(firstLine(UrlAccessList), "+url2");
    EXPECT_EQ(firstLine(OnTopList), "+ontop1");
    EXPECT_EQ(firstLine(ExecuteList), "+exec1");
    EXPECT_EQ(firstLine(NewWindowInitList), "+newwin1");
    // A check that took the old snapshot still sees it.
    EXPECT_EQ(before->list(UrlAccessList)->line(0).raw, "+url1");

    // Turning an enabling key off does not empty a loaded list.
    writeFile(dir.file("ontop.txt"), "+ontop3\n");
    // With the key off the URL file is not read again, but its earlier lines stay in the store.
    config.Security.CheckURLAccess = false;
    EXPECT_TRUE(config.LoadFilterLists());
    EXPECT_EQ(firstLine(UrlAccessList), "+url2");
    EXPECT_EQ(firstLine(OnTopList), "+ontop3");
    EXPECT_EQ(firstLine(ExecuteList), "+exec2");
}

// Opening a directory counts as a failed read, reported with the system's EISDIR text.
TEST_F(LoadTest, ADirectoryIsAFailureToo)
{
    fs::create_directory(dir.file("lists"));
    config.Security.CheckURLAccess = true;
    config.Files.CheckURLFile = dir.file("lists");
    EXPECT_FALSE(config.LoadFilterLists());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0], listUnusableMessage(UrlAccessList, dir.file("lists"), std::strerror(EISDIR)));
}

// A list that cannot be read, or is no 8-bit text, leaves the list empty, and a configured
// empty list denies: never an unfiltered session. One message names the key, the file and
// what to do.
TEST_F(LoadTest, AListThatCannotBeDecodedDeniesEveryAddress)
{
    // Had any of these files been read as a list, this content would allow every address, so a
    // denial shows that the list was left empty instead.
    const std::string allowAll = "+all\n";
    struct Case {
        const char *name;
        std::string bytes; // empty: no file
        const char *reason;
    };
    const Case cases[] = {
        { "missing", "", "No such file or directory" },
        { "utf-16le-bom", "\xFF\xFE" + platform::utf8ToUtf16le(allowAll),
            "UTF-16 LE with byte-order mark; list files are read as UTF-8: save it as UTF-8" },
        { "utf-16le", platform::utf8ToUtf16le(allowAll),
            "UTF-16 LE without byte-order mark; list files are read as UTF-8" },
        { "binary", std::string("+all\n\0\x01\x02", 8), "NUL bytes" },
    };
    for (const Case &k : cases) {
        // A fresh configuration for each case, since a failed load keeps lines loaded earlier and
        // could otherwise hide an empty list.
        CZELConfiguration fresh;
        fresh.AppFolder = dir.folder();
        const std::string path = dir.file(k.name);
        if (!k.bytes.empty())
            writeFile(path, k.bytes);
        fresh.Security.CheckURLAccess = true;
        fresh.Files.CheckURLFile = path;
        boxes.clear();
        EXPECT_FALSE(fresh.LoadFilterLists()) << k.name;
        ASSERT_EQ(boxes.size(), 1u) << k.name;
        // The message names the configuration key and the resolved path together.
        EXPECT_NE(boxes[0].find("[Files] CheckURLFile, " + path), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(k.reason), std::string::npos) << boxes[0];
        const CFileAccess access(fresh);
        // The list counts as configured but empty, and so denies.
        EXPECT_EQ(access.CheckFilterList(UrlAccessList, path, "http://example.org/"), FilterDeny)
            << k.name;
    }
}

// listDocumentProblem returns an empty string for bytes accepted as a list, otherwise a
// description. An HTML page is recognised after leading blank lines and in any letter case, and an
// invalid pattern is reported with its line and column.
TEST(ListDocument, ADownloadedListMustDecodeAndCompile)
{
    struct Case {
        std::string bytes;
        const char *problem; // empty: accepted
    };
    const Case cases[] = {
        { "+example.org\n-all\n", "" },
        { "\xEF\xBB\xBF; a comment\r\n+all\r\n", "" },
        { "\n  <!DOCTYPE html>\n<html><body>Log in</body></html>\n", "an HTML page" },
        { "<HTML>\n<title>502</title>\n", "an HTML page" },
        { platform::utf8ToUtf16le("+all\n"), "UTF-16 LE" },
        { "+good\n-[z-a]\n", "line 2, column 3: " },
        { std::string("\x7F"
                      "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0",
              16),
            "NUL bytes" },
    };
    for (const Case &k : cases) {
        const std::string problem = listDocumentProblem(k.bytes);
        if (*k.problem == 0)
            EXPECT_EQ(problem, "") << k.bytes;
        else
            EXPECT_NE(problem.find(k.problem), std::string::npos) << problem;
    }
}

TEST_F(LoadTest, LoadedListsAreCheckedAsWritten)
{
    // Five lines once CR LF is split: a comment, "+intranet", an empty line, a bad pattern and
    // "+all".
    writeFile(dir.file("url.txt"), "; school list\r\n+intranet\r\n\r\n-[z-a]\r\n+all\r\n");
    config.Security.CheckURLAccess = true;
    config.Files.CheckURLFile = "url.txt";
    ASSERT_TRUE(config.LoadFilterLists());
    const CompiledFilterList *list = config.FilterLists->list(UrlAccessList);
    // The empty third line is kept in the count, so numbers match the file as written.
    ASSERT_EQ(list->size(), 5u);
    // firstInvalid and line() count from 0, so index 3 is the bad fourth line.
    EXPECT_EQ(list->firstInvalid(), 3u);
    // The default comes from "+all" even though it sits after the bad line.
    EXPECT_EQ(list->defaultResult(), FilterAllow);
    EXPECT_EQ(list->line(3).patternColumn, 2u);
    EXPECT_EQ(list->line(3).error.column, 2u);
    const CFileAccess access(config);
    EXPECT_EQ(access.CheckFilterList(UrlAccessList, "url.txt", "http://INTRANET/"), FilterAllow);
    // The default would allow this text, but the search reaches the bad line first and denies
    // there.
    EXPECT_EQ(access.CheckFilterList(UrlAccessList, "url.txt", "http://other/"), FilterDeny);
}

} // namespace
} // namespace zel
