// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, started as an administrator would start it.
#include "access/FilterList.h"
#include "access/HistoryLog.h"
#include "config/ConfigTable.h"

#include "../ScopedEnv.h"
#include "../config/ConfigTestSupport.h"
#include "../platform/LogReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so run can copy the test process's own environment into the child's.
extern char **environ;

namespace zel {
namespace {

// What one run leaves behind: the exit status (-1 when the process did not exit normally) and the
// full text it wrote to stdout and stderr.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Each test gets a fresh TempDir. run points ZEL_REGISTRY_DIR at its reg folder and TMPDIR at its
// tmp folder.
class ProgramTest : public ::testing::Test {
protected:
    ProgramTest()
    {
        std::filesystem::create_directories(dir.path() + "reg");
        std::filesystem::create_directories(dir.path() + "tmp");
    }

    // The demo names its files relative to a build folder at the top of the repository; this
    // gives the program such a place wherever the build folder really is.
    void useDemoLayout()
    {
        // The binary is copied into dir/build and the source resources are linked at
        // dir/resources, so the program folder plus "../resources" reaches them.
        // DumpsTheDemoConfiguration expects CheckURLFile in exactly that form.
        std::filesystem::create_directories(dir.path() + "build");
        std::filesystem::copy_file(ZEL_PROGRAM, dir.path() + "build/zel");
        std::filesystem::create_directory_symlink(
            std::string(ZEL_SOURCE_DIR) + "/resources", dir.path() + "resources");
        program = dir.path() + "build/zel";
        programFolder = dir.path() + "build/";
    }

    // Starts the program with the given arguments in a child process, waits for it, and returns
    // its status and output.
    ProgramRun run(const std::vector<std::string> &args)
    {
        std::vector<std::string> env;
        // Every inherited variable passes through except these three, which are then set to the
        // test's values. Each name therefore appears once, and the caller's own settings cannot
        // reach the child. Anything else, such as ZEL_JOURNAL_SOCKET set through ScopedEnv, passes
        // through.
        for (char **e = environ; *e; ++e) {
            const std::string_view v(*e);
            if (!v.starts_with("ZEL_REGISTRY_DIR=") && !v.starts_with("ZEL_DEMO_DIR=")
                && !v.starts_with("TMPDIR="))
                env.emplace_back(v);
        }
        env.push_back("ZEL_REGISTRY_DIR=" + dir.path() + "reg");
        env.push_back("ZEL_DEMO_DIR=/srv/demo");
        env.push_back("TMPDIR=" + dir.path() + "tmp");

        // The program path is both argv[0] and the path given to execve.
        std::vector<std::string> argv { program };
        argv.insert(argv.end(), args.begin(), args.end());
        // These pointers point into the strings of argv and env, which must stay unchanged until
        // execve. The trailing nullptr marks each list's end, as execve requires.
        std::vector<char *> cargv, cenv;
        for (auto &a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto &e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);

        // Output goes to files that each run overwrites, so the parent reads it only after the
        // child has ended.
        const std::string outPath = dir.path() + "stdout", errPath = dir.path() + "stderr";
        const pid_t pid = ::fork();
        // In the child, 126 means redirecting the output failed and 127 means execve returned,
        // which it does only on failure. Either way the test sees a status it does not expect.
        if (pid == 0) {
            if (!std::freopen(outPath.c_str(), "w", stdout)
                || !std::freopen(errPath.c_str(), "w", stderr))
                ::_exit(126);
            ::execve(cargv[0], cargv.data(), cenv.data());
            ::_exit(127);
        }
        ProgramRun r;
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal reports -1 rather than a code.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = test::readFile(outPath);
        r.err = test::readFile(errPath);
        return r;
    }

    // A whole line, or a line of --dump-config before its source column (after a TAB).
    static bool hasLine(const std::string &text, const std::string &line)
    {
        // The leading newline lets the first line match too. Requiring a newline or a TAB after
        // the text makes "KioskMode=TRUE" fail to match a line "KioskMode=TRUEX".
        const std::string all = "\n" + text;
        return all.find("\n" + line + "\n") != std::string::npos
            || all.find("\n" + line + "\t") != std::string::npos;
    }

    // An example configuration of packaging/ placed in a folder of its own as if that were
    // /etc/zel (its log and cache folders inside it too); returns the INI's path.
    std::string placeExample(const std::string &name)
    {
        const std::string packaging = std::string(ZEL_SOURCE_DIR) + "/packaging/";
        // The library catalogue is the INI installed as /etc/zel itself; the others come from
        // packaging/examples/<name>/.
        const std::string source = name == "library-catalogue"
            ? packaging + "etc/zel/"
            : packaging + "examples/" + name + "/";
        const std::string folder = dir.path() + name + "/";
        auto place = [&](const std::string &text) {
            std::string out = text;
            // Each install path is rewritten to the matching folder under the temp dir. The search
            // resumes after the inserted text, so a replacement is never scanned again, even if
            // the temp path happens to contain the pattern.
            for (const auto &[from, to] :
                { std::pair<std::string, std::string> { "/etc/zel/", folder },
                    { "/var/log/zel/", folder + "log/" },
                    { "/var/cache/zel-kiosk", folder + "cache" } })
                for (size_t at = out.find(from); at != std::string::npos;
                     at = out.find(from, at + to.size()))
                    out.replace(at, from.size(), to);
            return out;
        };
        dir.write(name + "/urls.txt", test::readFile(source + "urls.txt"));
        // denied.html always comes from etc/zel, whichever example is placed.
        dir.write(name + "/denied.html", test::readFile(packaging + "etc/zel/denied.html"));
        // The log folder is created up front; TheLibraryExampleLogsARefusedAddress reads
        // log/history.txt inside it.
        std::filesystem::create_directories(folder + "log");
        return dir.write(name + "/ZEL.ini", place(test::readFile(source + "ZEL.ini")));
    }

    const std::string demoIni = std::string(ZEL_SOURCE_DIR) + "/resources/demo/ZEL.ini";
    test::TempDir dir;
    std::string program = ZEL_PROGRAM;
    // Ends with a slash to match how [Derived] AppFolder is printed. useDemoLayout replaces it
    // with the copied binary's folder.
    std::string programFolder = std::filesystem::path(ZEL_PROGRAM).parent_path().string() + "/";
};

TEST_F(ProgramTest, VersionAndHelp)
{
    ProgramRun r = run({ "--version" });
    EXPECT_EQ(r.status, 0);
    // The program's version, then the toolkit and engine it runs on (the engine's age shows);
    // a core-only build has no engine to name.
#ifdef ZEL_PROGRAM_HAS_ENGINE
    EXPECT_TRUE(std::regex_match(r.out,
        std::regex("ZEL 3\\.05\\.[0-9]+\nQt 6\\.[0-9.]+, Qt WebEngine 6\\.[0-9.]+, "
                   "Chromium [0-9]+\\.[0-9.]+ \\(security patches [0-9.]+\\)\n")))
        << r.out;
#else
    // The core-only build prints just the program's own version line.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("ZEL 3\\.05\\.[0-9]+\n"))) << r.out;
#endif

    r = run({ "--help" });
    EXPECT_EQ(r.status, 0);
    // Only the start of the usage text is checked.
    EXPECT_EQ(r.out.rfind("Usage: zel", 0), 0u);
}

TEST_F(ProgramTest, DumpsTheDemoConfiguration)
{
    useDemoLayout();
    const ProgramRun r = run({ "--dump-config", "-ini=" + demoIni, "https://start.example/" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // One line per entry of keyTable plus five more. A key dropped or printed twice changes the
    // count.
    EXPECT_EQ(size_t(std::count(r.out.begin(), r.out.end(), '\n')), keyTable().size() + 5);
    EXPECT_TRUE(hasLine(r.out, "[Browser] IniFileVersion=3.05"));
    EXPECT_TRUE(hasLine(r.out, "[Browser] HomePage=file:///srv/demo/pages/index.html"));
    EXPECT_TRUE(hasLine(r.out, "[Security] CheckURLAccess=TRUE"));
    // The password's value is never printed, only that one is set.
    EXPECT_TRUE(hasLine(r.out, "[Security] Password=(set)"));
    EXPECT_TRUE(
        hasLine(r.out, "[Files] CheckURLFile=" + programFolder + "../resources/demo/urls.txt"));
    EXPECT_TRUE(hasLine(r.out, "[Derived] AppFolder=" + programFolder));
    EXPECT_TRUE(hasLine(r.out, "[Derived] IniPath=" + demoIni));
    EXPECT_TRUE(hasLine(r.out, "[Derived] CommandLineURL=https://start.example/"));
    // The cache folder follows the TMPDIR that run gives the child.
    EXPECT_TRUE(hasLine(r.out, "[Derived] CachePath=" + dir.path() + "tmp/zel_cache"));
}

TEST_F(ProgramTest, TheDemoConfigurationChecksClean)
{
    useDemoLayout();
    const ProgramRun r = run({ "--check-config", "-ini=" + demoIni });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // A clean check prints nothing and exits 0.
    EXPECT_EQ(r.out, "");
}

// The examples the package installs: each checks clean and leaves no way out open.
TEST_F(ProgramTest, TheExampleConfigurationsCheckCleanAndAuditClean)
{
    // Each example is placed in its own folder, then checked and audited in turn.
    for (const char *name : { "library-catalogue", "exam-terminal", "museum-terminal" }) {
        const std::string ini = placeExample(name);
        ProgramRun r = run({ "--check-config", "-ini=" + ini });
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "") << name;
        r = run({ "--audit", "-ini=" + ini });
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "No escape routes found.\n") << name;
    }
}

// 0 for nothing open (above), 1 with the routes, 2 when there is no usable configuration.
TEST_F(ProgramTest, AuditReportsTheOpenRoutesAndItsExitStatusSaysWhich)
{
    // An INI stating only its version leaves routes open, so the audit exits 1 and names the
    // setting that closes each route.
    const std::string open = dir.write("open.ini", "[Browser]\nIniFileVersion=3.05\n");
    ProgramRun r = run({ "--audit", "-ini=" + open });
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(hasLine(r.out, "  close with: [Security] ClearCacheOnClose=TRUE")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "  close with: [Security] MediaCapture=Deny")) << r.out;

    // A missing INI is "no usable configuration": status 2, with the reason on stderr only.
    r = run({ "--audit", "-ini=" + dir.path() + "missing.ini" });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("was not found"), std::string::npos) << r.err;

    // An older IniFileVersion is also unusable for the audit.
    const std::string old = dir.write("old.ini", "[Browser]\nIniFileVersion=3.04\n");
    r = run({ "--audit", "-ini=" + old });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
}

// The library catalogue logs its refusals ([Security] LogDeniedAccess): an address no line
// allows meets the list's last "-" line, which writes a "<d>" line; "-all" alone would refuse
// it without one.
TEST_F(ProgramTest, TheLibraryExampleLogsARefusedAddress)
{
    const std::string ini = placeExample("library-catalogue");
    // The configuration is built inside the test process rather than through run. Warnings are
    // dropped, and no registry overlay is given.
    ConfigEnvironment environment; // no registry overlay
    environment.environment = platform::processEnvironment();
    environment.fileExists = [](const std::string &path) { return platform::fileExists(path); };
    environment.warning = [](const std::string &) {};
    CZELConfiguration config(std::move(environment));
    config.AppFolder = dir.path();
    config.IniPath = ini;
    config.ReadINI();
    // The lists must be loaded before CheckFilterList can consult them.
    ASSERT_TRUE(config.LoadFilterLists());
    const CHistoryLog history(config);
    // The history log is passed to the access check so that a refusal can be written to
    // history.txt.
    const CFileAccess access(config, &history);
    EXPECT_EQ(access.CheckFilterList(UrlAccessList, config.Files.CheckURLFile,
                  "https://catalogue.library.example.org/"),
        FilterAllow);
    EXPECT_EQ(access.CheckFilterList(
                  UrlAccessList, config.Files.CheckURLFile, "https://games.example.com/play"),
        FilterDeny);
    const std::string log = test::readFile(dir.path() + "library-catalogue/log/history.txt");
    EXPECT_NE(log.find("\t<d>\thttps://games.example.com/play"), std::string::npos) << log;
    // An allowed address leaves no line in the log.
    EXPECT_EQ(log.find("catalogue.library"), std::string::npos) << log;
}

TEST_F(ProgramTest, CheckReportsABrokenConfiguration)
{
    const std::string ini = dir.write("broken.ini",
        "[Browser]\nKiosMode=TRUE\nShowToolBar=yes\nIniFileVersion=3.05\n[Files]\n"
        "PolicyFile=/nonexistent/policy.html\n");
    const ProgramRun r = run({ "--check-config", "-ini=" + ini });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
        ini + ":2: unknown key [Browser] KiosMode (did you mean KioskMode?)\n" + ini
            + ":3: [Browser] ShowToolBar=yes reads as FALSE (only TRUE, in any letter case, is "
              "true)\n"
            + ini + ":6: [Files] PolicyFile: file not found: /nonexistent/policy.html\n");
    EXPECT_EQ(r.err, ""); // the missing file is reported once, with its line
}

// One run shows everything the browser reads that needs fixing: the INI, the registry overlay
// and every list the INI names (all errors, with file, line and column).
TEST_F(ProgramTest, CheckReportsTheListsAndTheRegistryOverlay)
{
    // In "-(open" the '(' sits in column 2, after the sign character. In "+[" the '[' also sits in
    // column 2, which is where each finding points.
    const std::string urls = dir.write("urls.txt", "+^https?://ok\\.example/\n-(open\n-all\n");
    const std::string exec = dir.write("exec.txt", "+[\n");
    // A registry export in the reg folder with a misspelled value name. It uses CR LF lines like a
    // real export, and check-config reports that the overlay never reads it.
    dir.write("reg/machine.reg",
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Tarnhelm\\Quillon\\Security]\r\n"
        "\"CheckURLAcess\"=\"TRUE\"\r\n");
    const std::string ini = dir.write("lists.ini",
        "[Browser]\nIniFileVersion=3.05\nHomePage=https://ok.example/\n[Security]\n"
        "CheckURLAccess=TRUE\nCheckExecuteAccess=TRUE\n[Files]\nCheckURLFile="
            + urls + "\nExecuteFilterFile=" + exec + "\n");
    const ProgramRun r = run({ "--check-config", "-ini=" + ini });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
        "registry: HKEY_LOCAL_MACHINE\\Software\\Tarnhelm\\Quillon\\Security \"CheckURLAcess\": "
        "unknown key [Security] CheckURLAcess (did you mean CheckURLAccess?): the overlay never "
        "reads it\n"
            + urls
            + ":2:2: error: '(' without ')'; the check denies every text that reaches this line\n"
            + exec
            + ":1:2: error: '[' without ']'; the check denies every text that reaches this "
              "line\n");
}

TEST_F(ProgramTest, StartupErrorsExitWithStatusOne)
{
    // A missing INI stops start-up with status 1, prints nothing on stdout, and writes a two-line
    // explanation to stderr.
    ProgramRun r = run({ "--dump-config", "-ini=/nonexistent/Kiosk.ini" });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Real lines on stderr, no "\n" escapes.
    EXPECT_EQ(r.err,
        "The INI file /nonexistent/Kiosk.ini was not found.\nCheck that it exists, or give the "
        "right file with the command-line option -ini=FILE.\n");

    r = run({ "--check-config", "-ini=/nonexistent/Kiosk.ini" });
    EXPECT_EQ(r.status, 1);

    // An INI of an older version is refused at start-up.
    const std::string old = dir.write("old.ini", "[Browser]\nIniFileVersion=3.04\n");
    r = run({ "--dump-config", "-ini=" + old });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("The INI is returning 3.04 as the version"), std::string::npos) << r.err;
}

// The administrator finds start-up errors in the system's log too, with priority err, and
// missing-file warnings with priority warning.
TEST_F(ProgramTest, StartupErrorsGoToTheSystemLog)
{
    // The socket path reaches the child because run passes this variable through unchanged.
    test::DatagramReceiver journal(dir.path() + "journal.socket");
    const test::ScopedEnv socket("ZEL_JOURNAL_SOCKET", journal.path());
    // An empty INI states no version, so start-up fails. The journal entry has priority 3, and its
    // message equals stderr without the final newline.
    const std::string empty = dir.write("empty.ini", "");
    ProgramRun r = run({ "--dump-config", "-ini=" + empty });
    EXPECT_EQ(r.status, 1);
    std::optional<std::string> datagram = journal.receive();
    ASSERT_TRUE(datagram);
    std::optional<std::map<std::string, std::string>> fields = test::parseJournalEntry(*datagram);
    ASSERT_TRUE(fields);
    EXPECT_EQ((*fields)["PRIORITY"], "3");
    EXPECT_EQ((*fields)["SYSLOG_IDENTIFIER"], "zel");
    EXPECT_EQ((*fields)["MESSAGE"] + "\n", r.err);
    EXPECT_NE(r.err.find("does not state its version"), std::string::npos) << r.err;

    // A missing file named in [Files] is only a warning: status 0, and priority 4 in the journal.
    const std::string warn = dir.write(
        "warn.ini", "[Browser]\nIniFileVersion=3.05\n[Files]\nPolicyFile=/nonexistent/p.html\n");
    r = run({ "--dump-config", "-ini=" + warn });
    EXPECT_EQ(r.status, 0);
    datagram = journal.receive();
    ASSERT_TRUE(datagram);
    fields = test::parseJournalEntry(*datagram);
    ASSERT_TRUE(fields);
    EXPECT_EQ((*fields)["PRIORITY"], "4");
    EXPECT_EQ((*fields)["MESSAGE"], "Warning:\nFile not found: /nonexistent/p.html");
}

TEST_F(ProgramTest, AnIniThatCannotBeReadIsReportedAsNotFound)
{
    const std::string folder = dir.path() + "folder.ini";
    std::filesystem::create_directories(folder);
    const std::pair<std::string, std::string> inis[]
        = { { folder, folder }, { "", programFolder } };
    for (const char *option : { "--dump-config", "--check-config" })
        for (const auto &[value, shown] : inis) {
            const ProgramRun r = run({ option, "-ini=" + value });
            EXPECT_EQ(r.status, 1) << option << " -ini=" << value;
            EXPECT_EQ(r.out, "") << option << " -ini=" << value;
            // The message must start stderr; other text may follow it.
            EXPECT_EQ(r.err.rfind("The INI file " + shown + " is a folder, not a file.\n", 0), 0u)
                << r.err;
        }
}

TEST_F(ProgramTest, CheckReportsLinesAnEditorShowsDifferently)
{
    const std::string ini = dir.write("cr.ini", "[Browser]\rKioskMode=TRUE\r[Security\r");
    const ProgramRun r = run({ "--check-config", "-ini=" + ini });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
        ini
            + ":1: 2 carriage returns without line feed: the text after them reads as part of "
              "this line, not as lines of its own (line ends must be LF or CR LF)\n"
            + ini
            + ": the file does not state [Browser] IniFileVersion=3.05: ZEL refuses to start "
              "with it (an empty file, no text, or no [Browser] section would otherwise run "
              "without any restrictions)\n");
}

// The files that say nothing, and one whose encoding other tools do not read: each is
// reported, with a status that fails a deployment script.
TEST_F(ProgramTest, CheckFailsOnFilesThatSayNothing)
{
    std::string wide;
    // A zero byte before each character gives UTF-16 big-endian text with no byte-order mark.
    for (char c : std::string("[Browser]\nIniFileVersion=3.05\n")) {
        wide.push_back('\0');
        wide.push_back(c);
    }
    // The cases are an empty file, bytes that are not text, a file without a [Browser] section,
    // and the wide text above. Each must fail with a finding that contains the paired text.
    const std::pair<std::string, std::string> inis[] = {
        { "", "does not state [Browser] IniFileVersion" },
        { std::string("\x8F\xE3\x01\x7F\x80\xFF\xC0\x20", 8), "does not state" },
        { "[Kiosk]\nKioskMode=TRUE\n", "does not state" },
        { wide, "UTF-16 BE without byte-order mark" },
    };
    // Numbers the files so that each case writes a file of its own.
    int n = 0;
    for (const auto &[text, finding] : inis) {
        const std::string ini = dir.write("unusable" + std::to_string(++n) + ".ini", text);
        const ProgramRun r = run({ "--check-config", "-ini=" + ini });
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(finding), std::string::npos) << r.out;
    }
}

TEST_F(ProgramTest, MissingFileWarningsGoToStderrAndDoNotFail)
{
    const std::string ini = dir.write("warn.ini",
        "[Browser]\nIniFileVersion=3.05\n[Files]\nPolicyFile=/nonexistent/policy.html\n");
    const ProgramRun r = run({ "--dump-config", "-ini=" + ini });
    EXPECT_EQ(r.status, 0);
    // The warning goes to stderr as two lines and does not change the exit status.
    EXPECT_EQ(r.err, "Warning:\nFile not found: /nonexistent/policy.html\n");
    EXPECT_TRUE(hasLine(r.out, "[Files] PolicyFile=/nonexistent/policy.html"));
}

TEST_F(ProgramTest, TheRegistryOverlayAndTheTemporaryCopyApply)
{
    // The user hive sets KioskMode to TRUE over the INI's FALSE. The dump shows the value together
    // with its registry source and the .reg file.
    dir.write("reg/user.reg",
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Tarnhelm\\Quillon\\Browser]\r\n"
        "\"KioskMode\"=\"TRUE\"\r\n");
    const std::string ini
        = dir.write("kiosk.ini", "[Browser]\nIniFileVersion=3.05\nKioskMode=FALSE\n");
    // -t makes the program run from a temporary copy of the INI.
    const ProgramRun r = run({ "--dump-config", "-t", "-ini=" + ini });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(hasLine(r.out,
        "[Browser] KioskMode=TRUE\t; registry HKCU\\Software\\Tarnhelm\\Quillon\\Browser value "
        "KioskMode ("
            + dir.path() + "reg/user.reg)"));
    // The file's lines are named by the file given, not by the temporary copy.
    EXPECT_TRUE(hasLine(r.out, "[Browser] IniFileVersion=3.05\t; kiosk.ini:2"));
    // The session ran from a temporary copy, which is gone when the program ends.
    const std::regex copy("\\[Derived\\] IniPath=(" + dir.path() + "tmp/ZEL[^\n]+)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, copy)) << r.out;
    // The captured path is the temporary copy's. It must no longer exist once the program has
    // ended.
    EXPECT_FALSE(std::filesystem::exists(m[1].str()));
}

} // namespace
} // namespace zel
