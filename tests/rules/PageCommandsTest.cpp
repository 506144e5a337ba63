// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/PageCommands.h"

#include "config/Configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace zel {
namespace {

// Builds a configuration with external page commands switched on and with both the program folder
// and the INI path under /opt/zel/. Every command name starts empty, as the published-names test
// checks, so each test fills in only the names it needs.
CZELConfiguration commandsOn()
{
    CZELConfiguration config { ConfigEnvironment {} };
    // Without this switch no name matches in either dispatcher and nothing is published, as the
    // end of the first test shows.
    config.Java.EnableExternalJava = true;
    config.AppFolder = "/opt/zel/";
    config.IniPath = "/opt/zel/ZEL.ini";
    return config;
}

TEST(PageCommands, NamesMatchExactlyAndTheFirstKeyWins)
{
    CZELConfiguration config = commandsOn();
    config.Java.JavaExit = "kioskExit";
    config.Java.JavaActivity = "more";
    // The same name for two keys: the dispatcher's order decides.
    config.Java.JavaHideToolbar = "go";
    // JavaHideToolbar and JavaExecute share "go". matchPageCommand resolves it to Execute, while
    // ieDispatchId gives 12005, the tool bar's number, so the two dispatchers look at the keys in
    // different orders.
    config.Java.JavaExecute = "go";
    config.Java.JavaCheckURLFile = "lists";

    struct Case {
        std::string name;
        std::optional<PageCommand> expected;
    };
    // Matching is exact: letter case counts, a trailing blank counts, a prefix does not match, and
    // the empty name matches nothing even though unset keys are empty.
    const std::vector<Case> cases = {
        { "kioskExit", PageCommand::Exit }, { "more", PageCommand::Activity },
        { "go", PageCommand::Execute }, { "lists", PageCommand::CheckURLFile },
        { "KioskExit", std::nullopt }, // letter case counts
        { "kioskExit ", std::nullopt }, { "kiosk", std::nullopt },
        { "", std::nullopt }, // every empty key is "", and matches nothing
        { "JavaExit", std::nullopt }, // the key's name is not its value
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchPageCommand(config, c.name), c.expected) << c.name;
    // The other engine compares the tool bar first.
    EXPECT_EQ(ieDispatchId(config, "go"), 12005);
    // kioskExit gives JavaExit's number 12001, and a name no key holds gives nullopt.
    EXPECT_EQ(ieDispatchId(config, "kioskExit"), 12001);
    EXPECT_EQ(ieDispatchId(config, "nothing"), std::nullopt);

    // Switching external commands off hides every configured name from both dispatchers and from
    // the published list.
    config.Java.EnableExternalJava = false;
    EXPECT_EQ(matchPageCommand(config, "kioskExit"), std::nullopt);
    EXPECT_EQ(ieDispatchId(config, "kioskExit"), std::nullopt);
    EXPECT_TRUE(publishedPageCommandNames(config).empty());
}

// For each table entry, this checks the key text, the dispatch number, the reverse lookup from
// number to command, and that the Name member pointer reaches the member matching that entry.
TEST(PageCommands, TableKeysAndDispatchNumbers)
{
    // Listed in the table's own order; entries are compared index by index, so a reordered table
    // fails here.
    const std::vector<std::pair<std::string_view, int>> expected = { { "JavaExit", 12001 },
        { "JavaActivity", 12002 }, { "JavaSetActivity", 120022 }, { "JavaGetActivity", 120021 },
        { "JavaExecute", 12006 }, { "JavaReadINIFile", 12004 }, { "JavaPrint", 12007 },
        { "JavaLogoff", 12010 }, { "JavaReboot", 12011 }, { "JavaShutdown", 12012 },
        { "JavaHideToolbar", 12005 }, { "JavaHideAddressBar", 12013 }, { "JavaOverrides", 12015 },
        { "JavaClose", 12016 }, { "JavaOpen", 120161 }, { "JavaStartApp", 12017 },
        { "JavaHideNavbar", 12018 }, { "JavaHideShellbar", 12019 }, { "JavaHideRebar", 12020 },
        { "JavaHideKioskBar", 12021 }, { "JavaAddressBarReadOnly", 12022 },
        { "JavaHomePage", 12023 }, { "JavaHistoryFile", 12024 }, { "JavaAccessMessageFile", 12025 },
        { "JavaCheckURLFile", 12026 } };
    const auto table = pageCommandTable();
    ASSERT_EQ(table.size(), expected.size());
    CZELConfiguration config = commandsOn();
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].Key, expected[i].first);
        EXPECT_EQ(table[i].IeId, expected[i].second) << table[i].Key;
        // pageCommandOfIeId inverts IeId for every entry; 12003, a number no entry uses, gives
        // nullopt below.
        EXPECT_EQ(pageCommandOfIeId(table[i].IeId), table[i].Command);
        // Each key reads its own member: a name given to it alone finds it.
        config.Java.*table[i].Name = "only" + std::to_string(i);
        EXPECT_EQ(matchPageCommand(config, "only" + std::to_string(i)), table[i].Command);
    }
    EXPECT_EQ(pageCommandOfIeId(12003), std::nullopt);
}

TEST(PageCommands, PublishedInTheirOrderWithoutTheSessionEndingOnes)
{
    CZELConfiguration config = commandsOn();
    // With every name empty, nothing is published.
    EXPECT_TRUE(publishedPageCommandNames(config).empty()); // every name empty: nothing

    // A name per key, each naming its key.
    for (const PageCommandInfo &info : pageCommandTable())
        config.Java.*info.Name = std::string(info.Key);
    // The published order is not the table's order. JavaSetActivity and JavaGetActivity come after
    // JavaStartApp, JavaClose and JavaOpen come last, and JavaLogoff, JavaReboot and JavaShutdown
    // are left out, giving 22 of the 25 keys.
    const std::vector<std::string> expected = { "JavaExit", "JavaActivity", "JavaHideToolbar",
        "JavaExecute", "JavaReadINIFile", "JavaPrint", "JavaHideAddressBar", "JavaOverrides",
        "JavaStartApp", "JavaSetActivity", "JavaGetActivity", "JavaHideNavbar", "JavaHideShellbar",
        "JavaHideRebar", "JavaHideKioskBar", "JavaAddressBarReadOnly", "JavaHomePage",
        "JavaHistoryFile", "JavaAccessMessageFile", "JavaCheckURLFile", "JavaClose", "JavaOpen" };
    EXPECT_EQ(publishedPageCommandNames(config), expected);

    // Clearing one name drops just that entry; the count falls by one and JavaPrint no longer
    // appears.
    config.Java.JavaPrint.clear();
    const std::vector<std::string> names = publishedPageCommandNames(config);
    EXPECT_EQ(std::count(names.begin(), names.end(), "JavaPrint"), 0);
    EXPECT_EQ(names.size(), expected.size() - 1);
}

// Checks how decideChromiumPageCommand reads each command's arguments into the action it returns.
TEST(PageCommands, ArgumentsAreReadAsEachCommandReadsThem)
{
    CZELConfiguration config = commandsOn();
    config.Java.JavaActivity = "activity";
    config.Java.JavaSetActivity = "setActivity";
    config.Java.JavaGetActivity = "getActivity";
    config.Java.JavaHideNavbar = "navbar";
    config.Java.JavaHideRebar = "rebar";
    config.Java.JavaStartApp = "start";
    config.Java.JavaExecute = "execute";
    config.Java.JavaLogoff = "logoff";
    config.Java.JavaOpen = "open";
    config.Java.JavaClose = "close";

    using A = PageArgument;
    // Seconds, Show, Text and Arguments are compared only for rows whose outcome is Run; the
    // defaults suit rows that leave them unset.
    struct Case {
        std::string label;
        std::string name;
        std::vector<A> arguments;
        PageCommandOutcome outcome;
        int32_t seconds = 0;
        bool show = false;
        std::string text = {};
        std::string argumentText = {};
    };
    const auto Run = PageCommandOutcome::Run;
    const auto Nothing = PageCommandOutcome::Nothing;
    // Activity reads only a number, while SetActivity reads only text and parses it, so "abc"
    // gives 0. HideNavbar and HideRebar show the bar only for "false" in any letter case shown;
    // any other text, a missing argument or a non-text argument hides it. StartApp needs a
    // non-empty text program and drops a non-text second argument. GetActivity and Logoff give
    // Nothing on this engine.
    const std::vector<Case> cases = {
        { "activity number", "activity", { A::number(300) }, Run, 300 },
        // The dispatcher reads a number at that position: text is not converted.
        { "activity text", "activity", { A::text("300") }, Run, 0 },
        { "activity none", "activity", {}, Run, 0 },
        { "set text", "setActivity", { A::text("300") }, Run, 300 },
        { "set words", "setActivity", { A::text("abc") }, Run, 0 },
        // A number where text is read is an empty text.
        { "set number", "setActivity", { A::number(300) }, Run, 0 },
        { "get", "getActivity", {}, Nothing },
        { "shown FALSE", "navbar", { A::text("FALSE") }, Run, 0, true },
        { "shown false", "navbar", { A::text("false") }, Run, 0, true },
        { "shown False", "rebar", { A::text("False") }, Run, 0, true },
        { "hidden TRUE", "navbar", { A::text("TRUE") }, Run, 0, false },
        { "hidden 0", "navbar", { A::text("0") }, Run, 0, false },
        { "hidden no", "navbar", { A::text("no") }, Run, 0, false },
        { "hidden empty", "navbar", { A::text("") }, Run, 0, false },
        { "hidden missing", "navbar", {}, Run, 0, false },
        { "hidden boolean", "navbar", { A {} }, Run, 0, false },
        { "start with arguments", "start", { A::text("/usr/bin/app"), A::text("-a \"b c\"") }, Run,
            0, false, "/usr/bin/app", "-a \"b c\"" },
        { "start alone", "start", { A::text("/usr/bin/app") }, Run, 0, false, "/usr/bin/app" },
        { "start non-text arguments", "start", { A::text("/usr/bin/app"), A::number(5) }, Run, 0,
            false, "/usr/bin/app" },
        { "start without program", "start", { A::text(""), A::text("x") }, Nothing },
        { "start with a number", "start", { A::number(1) }, Nothing },
        { "execute", "execute", { A::text("report.pdf") }, Run, 0, false, "report.pdf" },
        { "execute without file", "execute", {}, Nothing },
        { "logoff", "logoff", {}, Nothing },
        { "open", "open", { A::text("https://a.example/") }, Run, 0, false, "https://a.example/" },
        { "close", "close", { A::text("ignored") }, Run },
        { "unknown", "other", {}, PageCommandOutcome::NoMatch },
    };
    for (const Case &c : cases) {
        const PageCommandDecision d = decideChromiumPageCommand(config, c.name, c.arguments);
        EXPECT_EQ(d.Outcome, c.outcome) << c.label;
        // Rows that did not run carry no action worth comparing.
        if (d.Outcome != Run)
            continue;
        EXPECT_EQ(d.Action.Seconds, c.seconds) << c.label;
        EXPECT_EQ(d.Action.Show, c.show) << c.label;
        EXPECT_EQ(d.Action.Text, c.text) << c.label;
        EXPECT_EQ(d.Action.Arguments, c.argumentText) << c.label;
    }
}

// Checks decideIEPageCommand, which reads arguments differently from the Chromium path and also
// reports Succeeded and whether the activity value is returned.
TEST(PageCommands, TheOtherEnginesCallsReadNumberedArgumentsAndAnswer)
{
    CZELConfiguration config = commandsOn();
    config.Java.JavaActivity = "Activity";
    config.Java.JavaSetActivity = "SetActivity";
    config.Java.JavaGetActivity = "GetActivity";
    config.Java.JavaHideAddressBar = "HideAddressBar";
    config.Java.JavaStartApp = "StartApp";
    config.Java.JavaExecute = "Execute";
    config.Java.JavaLogoff = "Logoff";
    config.Java.JavaReboot = "Reboot";
    config.Java.JavaShutdown = "Shutdown";
    config.Java.JavaOpen = "Open";
    config.Java.JavaOverrides = "Overrides";
    config.Java.JavaHomePage = "HomePage";
    config.Java.JavaHistoryFile = "HistoryFile";
    // This history file puts /var/log/zel/ among the accepted folders, so the HistoryFile row
    // inside it runs while /etc/passwd is refused.
    config.Files.HistoryFile = "/var/log/zel/history.txt";

    using A = PageArgument;
    const auto Run = PageCommandOutcome::Run;
    const auto Nothing = PageCommandOutcome::Nothing;
    // succeeded is false where the call answers S_FALSE, and returnsActivity is true only for
    // GetActivity.
    struct Case {
        std::string label;
        std::string name;
        std::vector<A> arguments;
        PageCommandOutcome outcome;
        bool succeeded = true;
        int32_t seconds = 0;
        bool show = false;
        std::string text = {};
        std::string argumentText = {};
        bool returnsActivity = false;
    };
    // Here, text in a number position is parsed ("300" gives 300), and a number in a text position
    // becomes its decimal text ("0", which hides the bar). StartApp and Execute accept only one or
    // two arguments. The session-ending commands run on this engine, Open is recognised but does
    // nothing, and Overrides runs but reports failure.
    const std::vector<Case> cases = {
        { "activity number", "Activity", { A::number(300) }, Run, true, 300 },
        // Unlike the Chromium tabs, text in a number position is taken for its value.
        { "activity text", "Activity", { A::text("300") }, Run, true, 300 },
        { "set number", "SetActivity", { A::number(120) }, Run, true, 120 },
        { "set words", "SetActivity", { A::text("abc") }, Run, true, 0 },
        { "set nothing", "SetActivity", { A {} }, Run, true, 0 },
        { "get", "GetActivity", {}, Nothing, true, 0, false, {}, {}, true },
        { "bar FALSE", "HideAddressBar", { A::text("false") }, Run, true, 0, true },
        // A number in a text position is its decimal text, which hides.
        { "bar number", "HideAddressBar", { A::number(0) }, Run, true, 0, false },
        { "start alone", "StartApp", { A::text("/usr/bin/app") }, Run, true, 0, false,
            "/usr/bin/app" },
        { "start two", "StartApp", { A::text("/usr/bin/app"), A::text("-x") }, Run, true, 0, false,
            "/usr/bin/app", "-x" },
        // Exactly one or two arguments, else S_FALSE.
        { "start none", "StartApp", {}, Nothing, false },
        { "start three", "StartApp", { A::text("/usr/bin/app"), A::text("a"), A::text("b") },
            Nothing, false },
        { "execute three", "Execute", { A::text("a"), A::text("b"), A::text("c") }, Nothing,
            false },
        { "execute", "Execute", { A::text("report.pdf") }, Run, true, 0, false, "report.pdf" },
        // The session-ending commands belong to these pages.
        { "logoff", "Logoff", {}, Run },
        { "reboot", "Reboot", {}, Run },
        { "shutdown", "Shutdown", {}, Run },
        // Open is recognised and does nothing; Overrides runs and answers S_FALSE.
        { "open", "Open", { A::text("https://a.example/") }, Nothing },
        { "overrides", "Overrides", {}, Run, false },
        { "home", "HomePage", { A::text("https://home.example/") }, Run, true, 0, false,
            "https://home.example/" },
        { "history file", "HistoryFile", { A::text("/var/log/zel/other.txt") }, Run, true, 0, false,
            "/var/log/zel/other.txt" },
        { "history file elsewhere", "HistoryFile", { A::text("/etc/passwd") },
            PageCommandOutcome::Refused },
        { "unknown", "Other", {}, PageCommandOutcome::NoMatch, false },
    };
    for (const Case &c : cases) {
        const PageCommandDecision d = decideIEPageCommand(config, c.name, c.arguments);
        EXPECT_EQ(d.Outcome, c.outcome) << c.label;
        EXPECT_EQ(d.ReturnsActivity, c.returnsActivity) << c.label;
        // A refused decision is not checked for Succeeded or for an action.
        if (d.Outcome == PageCommandOutcome::Refused)
            continue;
        EXPECT_EQ(d.Succeeded, c.succeeded) << c.label;
        if (d.Outcome != Run)
            continue;
        EXPECT_EQ(d.Action.Seconds, c.seconds) << c.label;
        EXPECT_EQ(d.Action.Show, c.show) << c.label;
        EXPECT_EQ(d.Action.Text, c.text) << c.label;
        EXPECT_EQ(d.Action.Arguments, c.argumentText) << c.label;
    }

    // What GetActivity returns: the countdown, never below 0.
    EXPECT_EQ(ieActivityValue(42), 42);
    // The countdown returned by GetActivity is clamped at zero: 42 stays 42 and -5 becomes 0.
    EXPECT_EQ(ieActivityValue(-5), 0);

    // The object's names in the other engine's order, the session-ending ones included; a
    // name two keys share is one method.
    config.Java.JavaExit = "Activity";
    // JavaExit now shares "Activity" with JavaActivity. The list still holds that name once, in
    // the place of the first key in this engine's order, and a call to it runs Exit.
    const std::vector<std::string> names = publishedIEPageCommandNames(config);
    const std::vector<std::string> expected
        = { "Activity", "SetActivity", "GetActivity", "Execute", "Logoff", "Reboot", "Shutdown",
              "HideAddressBar", "Overrides", "Open", "StartApp", "HomePage", "HistoryFile" };
    EXPECT_EQ(names, expected);
    // The shared name is the first key's in that order.
    EXPECT_EQ(decideIEPageCommand(config, "Activity", {}).Action.Command, PageCommand::Exit);

    // Switching off empties the published list, and even Logoff no longer matches.
    config.Java.EnableExternalJava = false;
    EXPECT_TRUE(publishedIEPageCommandNames(config).empty());
    EXPECT_EQ(decideIEPageCommand(config, "Logoff", {}).Outcome, PageCommandOutcome::NoMatch);
}

// wideTextToLong skips leading white space and takes an optional sign, then decimal digits up to
// the first non-digit. It saturates at the int32 bounds: "2147483648" gives INT32_MAX and
// "-99999999999" gives INT32_MIN. A blank between the sign and the digits, or an "x" after the 0
// of "0x10", stops the reading, giving 0.
TEST(PageCommands, TextToNumberAsTheWideConversion)
{
    const std::vector<std::pair<std::string, int32_t>> cases
        = { { "300", 300 }, { "  42abc", 42 }, { "\t\n12", 12 }, { "-7", -7 }, { "+5", 5 },
              { "abc", 0 }, { "", 0 }, { " - 3", 0 }, { "0x10", 0 }, { "2147483647", INT32_MAX },
              { "2147483648", INT32_MAX }, { "99999999999999999999", INT32_MAX },
              { "-2147483648", INT32_MIN }, { "-99999999999", INT32_MIN }, { "007", 7 } };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(wideTextToLong(text), value) << '"' << text << '"';
}

// Checks that the file-taking page commands accept a path only directly inside a folder of a
// configured file or the program's folder.
TEST(PageCommands, FilesOnlyFromTheFoldersOfTheConfiguredFiles)
{
    CZELConfiguration config = commandsOn();
    config.Java.JavaHistoryFile = "history";
    config.Java.JavaAccessMessageFile = "denied";
    config.Java.JavaCheckURLFile = "urls";
    config.Files.HistoryFile = "/srv/logs/history.txt";
    // A URL has no folder, so it contributes nothing; the three folders come from the history
    // file, the URL list and /opt/zel/.
    config.Files.AccessMessageFile = "http://intranet.example/denied.html"; // no folder
    // The ".." in this configured path is resolved, giving /etc/zel/, while requested paths
    // containing ".." or "." segments are refused below.
    config.Files.CheckURLFile = "/etc/zel/../zel/urls.txt";
    const std::vector<std::string> folders = pageFileFolders(config);
    EXPECT_EQ(folders, (std::vector<std::string> { "/srv/logs/", "/etc/zel/", "/opt/zel/" }));

    struct Case {
        std::string file;
        std::optional<std::string> accepted;
    };
    // Backslashes become slashes and a doubled slash is kept as written. Subfolders, dot segments,
    // other folders, a folder on its own, the root, relative paths with a folder part, URLs and
    // the empty string are all refused.
    const std::vector<Case> cases = {
        { "/srv/logs/other.txt", "/srv/logs/other.txt" },
        { "/etc/zel/urls2.txt", "/etc/zel/urls2.txt" },
        { "\\srv\\logs\\x.txt", "/srv/logs/x.txt" },
        { "/srv//logs/x.txt", "/srv//logs/x.txt" },
        // Bare names and ".\" are the program's folder, here the INI's.
        { "urls3.txt", "/opt/zel/urls3.txt" },
        { ".\\urls4.txt", "/opt/zel/urls4.txt" },
        { "/srv/logs/sub/x.txt", std::nullopt },
        { "/srv/logs/../../etc/passwd", std::nullopt },
        { "/srv/logs/../logs/x.txt", std::nullopt },
        { "/srv/logs/./x.txt", std::nullopt },
        { "/srv/x.txt", std::nullopt },
        { "/tmp/x.txt", std::nullopt },
        { "/srv/logs/", std::nullopt },
        { "/", std::nullopt },
        { "relative/x.txt", std::nullopt },
        { "http://evil.example/list.txt", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case &c : cases)
        EXPECT_EQ(pageFileAccepted(config, c.file, folders), c.accepted) << c.file;

    // An accepted path through the Chromium dispatcher runs with the path as the action's text.
    const PageCommandDecision taken = decideChromiumPageCommand(
        config, "history", std::vector { PageArgument::text("/etc/zel/h2.txt") });
    EXPECT_EQ(taken.Outcome, PageCommandOutcome::Run);
    EXPECT_EQ(taken.Action.Command, PageCommand::HistoryFile);
    EXPECT_EQ(taken.Action.Text, "/etc/zel/h2.txt");
    // All three file commands share the same folder check. A refusal carries the rejected path in
    // its Refusal text.
    for (const std::string name : { "history", "denied", "urls" }) {
        const PageCommandDecision refused = decideChromiumPageCommand(
            config, name, std::vector { PageArgument::text("/home/someone/x.txt") });
        EXPECT_EQ(refused.Outcome, PageCommandOutcome::Refused) << name;
        EXPECT_NE(refused.Refusal.find("/home/someone/x.txt"), std::string::npos);
    }
}

} // namespace
} // namespace zel
