// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigCheck.h"

#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace zel {
namespace {

// Both the raw text and the parsed configuration are passed on, so a finding can depend on how a
// line looks as well as on how it reads.
std::vector<ConfigFinding> check(test::ConfigWorld &world, const std::string &ini)
{
    CZELConfiguration c = world.read(ini);
    return checkConfiguration(std::string_view(ini), c);
}

// Comments, keys in any letter case, "+150", an empty value, a HistoryFile that does not exist yet
// and an https address for CheckURLFile all give no finding. PolicyFile does exist, because the
// test writes it first.
TEST(CheckConfiguration, ACleanFileReportsNothing)
{
    test::ConfigWorld world;
    world.dir.write("app/policy.html", "<p>");
    EXPECT_EQ(check(world,
                  "; "
                  "comment\n[Browser]\nIniFileVersion=3.05\nkioskmode=true\nTabWidth=+"
                  "150\nDefaultFontSize=FALSE\n"
                  "WindowHeight=\n[Files]\nPolicyFile=policy.html\nHistoryFile=not-yet.txt\n"
                  "CheckURLFile=https://lists.example/urls.txt\n[MultipleHomeTabs]\nt=https://"
                  "a.example/\n"),
        std::vector<ConfigFinding> {});
}

// Each finding carries the 1-based line it is about. Where a key or section is repeated, the
// finding sits on the later line and names the earlier one as the one that is read.
TEST(CheckConfiguration, ReportsWhatReadsDifferentlyFromHowItLooks)
{
    test::ConfigWorld world;
    const std::string ini = R"([Browser]
KiosMode=TRUE
KioskMode=yes
TabWidth=12abc
WindowHeight=tall
DefaultFontSize=9
TabLabelLength=5000
CheckURLAccess=TRUE
Title=One
title=Two
IniFileVersion=3.5
Zzzzzzzz=1
[Brwoser]
X=1
[Files]
PolicyFile=missing.html
[Browser]
Title=Three
[Security]
ShowAccessDialog=0
WindowWidth=99999999999
)";
    // PolicyFile is looked up relative to the app folder, and the message gives that full path.
    const std::string policy = world.appFolder + "missing.html";
    const std::vector<ConfigFinding> expected = {
        { 2, "unknown key [Browser] KiosMode (did you mean KioskMode?)" },
        { 3, "[Browser] KioskMode=yes reads as FALSE (only TRUE, in any letter case, is true)" },
        { 4, "[Browser] TabWidth=12abc reads as 12" },
        { 5, "[Browser] WindowHeight=tall reads as 0" },
        { 6, "[Browser] DefaultFontSize=9 reads as 4 (limited to 0..4)" },
        { 7, "[Browser] TabLabelLength=5000 reads as 1024 (limited to at most 1024)" },
        { 8, "unknown key [Browser] CheckURLAccess (did you mean [Security] CheckURLAccess?)" },
        { 10, "key [Browser] Title given again; the first, at line 9, is read" },
        { 11,
            "[Browser] IniFileVersion=3.5 fails the version check (this version of ZEL requires "
            "3.05)" },
        { 12, "unknown key [Browser] Zzzzzzzz" },
        { 13, "unknown section [Brwoser] (did you mean [Browser]?)" },
        { 16, "[Files] PolicyFile: file not found: " + policy },
        { 17, "section [Browser] given again; only the first, at line 1, is read" },
        { 20,
            "[Security] ShowAccessDialog=0 reads as FALSE (only TRUE, in any letter case, is "
            "true)" },
        { 21, "unknown key [Security] WindowWidth (did you mean [Browser] WindowWidth?)" },
    };
    EXPECT_EQ(check(world, ini), expected);
}

TEST(CheckConfiguration, OutOfRangeNumbersAndTooManyAddons)
{
    test::ConfigWorld world;
    std::string ini = "[Browser]\nTabWidth=99999999999\nIniFileVersion=3.05\n[Addons]\n";
    for (int i = 1; i <= 21; ++i)
        ini += "a" + std::to_string(i) + "=/opt/a" + std::to_string(i) + ".so\n";
    const std::vector<ConfigFinding> expected = {
        { 2, "[Browser] TabWidth=99999999999 reads as 2147483647" },
        { 25, "[Addons] has 21 lines; only the first 20 are loaded" },
    };
    EXPECT_EQ(check(world, ini), expected);
}

// The finding disappears once a file of the companion program's name exists in the app folder,
// even an empty one.
TEST(CheckConfiguration, JotterWithoutTheCompanionProgram)
{
    test::ConfigWorld world;
    const std::string ini = "[Browser]\nIniFileVersion=3.05\n[jotter]\nJotterButton=Notes\n";
    EXPECT_EQ(check(world, ini),
        (std::vector<ConfigFinding> { { 3,
            "section [jotter] is not read: the companion program zeljotter is "
            "not installed beside the program" } }));
    world.dir.write("app/zeljotter", "");
    EXPECT_EQ(check(world, ini), std::vector<ConfigFinding> {});
}

TEST(CheckConfiguration, FormatsLikeACompiler)
{
    // A line of 0 means no line number, so that finding is formatted as "file: text" with no
    // number.
    EXPECT_EQ(
        formatFindings({ { 12, "unknown key [Browser] KiosMode" }, { 0, "no line" } }, "ZEL.ini"),
        "ZEL.ini:12: unknown key [Browser] KiosMode\nZEL.ini: no line\n");
}

TEST(CheckConfiguration, LinesTheReaderSplitsDifferentlyFromAnEditor)
{
    struct Case {
        std::string ini;
        std::vector<ConfigFinding> expected;
    };
    // The endings below complete the messages for one carriage return and for several; noHeader is
    // completed by where the keys below end up.
    const std::string lone
        = " without line feed: the text after it reads as part of this line, not as lines "
          "of its own (line ends must be LF or CR LF)";
    const std::string several
        = " without line feed: the text after them reads as part of this line, not as "
          "lines of its own (line ends must be LF or CR LF)";
    const std::string noHeader
        = "line begins with \"[\" but has no \"]\": it is no section header, and the "
          "keys below it ";
    // A CR on its own does not end a line for the reader, so everything after it joins the current
    // line, which is reported at that line. Only the CR in CR LF ends a line, along with extra CRs
    // before an LF or at the end of the file. The last case is 14 bytes: a byte-order mark and
    // then UTF-16 LE text.
    const Case cases[] = {
        // CR-only line ends: the whole file is one line, a header with text after it.
        { "[Browser]\rKioskMode=TRUE\rTitle=Kiosk\r", { { 1, "2 carriage returns" + several } } },
        { "[Browser]\nTitle=Kiosk\rHomePage=https://a.example/\n",
            { { 2, "1 carriage return" + lone } } },
        // CR LF, CR CR LF and a CR at the very end are line ends.
        { "[Browser]\r\nKioskMode=TRUE\r\r\nTitle=Kiosk\r", {} },
        // A comment hides what follows its CR too.
        { "; settings\r[Browser]\nKioskMode=TRUE\n", { { 1, "1 carriage return" + lone } } },
        // The keys below a broken header join the section before it.
        { "[Browser]\nKioskMode=TRUE\n[Security\nShowAccessDialog=FALSE\n",
            { { 3, noHeader + "belong to [Browser]" },
                { 4,
                    "unknown key [Browser] ShowAccessDialog (did you mean [Security] "
                    "ShowAccessDialog?)" } } },
        { "  [Security  \nShowAccessDialog=FALSE\n[Browser]\n",
            { { 1, noHeader + "belong to no section and are not read" } } },
        // A header with text after its "]" is still a header.
        { "[Browser] ; main\nKioskMode=TRUE\n", {} },
        // UTF-16 files are looked at as the reader decodes them.
        { std::string("\xFF\xFE[\0B\0\r\0x\0=\0\x31\0", 14),
            { { 1, "1 carriage return" + lone },
                { 1, noHeader + "belong to no section and are not read" } } },
    };
    // None of these files states its version.
    const ConfigFinding notStated { 0,
        "the file does not state [Browser] IniFileVersion=3.05: ZEL refuses to start with it (an "
        "empty file, no text, or no [Browser] section would otherwise run without any "
        "restrictions)" };
    for (const Case &k : cases) {
        test::ConfigWorld world;
        std::vector<ConfigFinding> expected = k.expected;
        expected.push_back(notStated);
        EXPECT_EQ(check(world, k.ini), expected) << k.ini;
    }
}

// Files that would start the browser with no restrictions at all if nothing stopped them, and
// a UTF-16 file without byte-order mark that the reader takes but other tools do not.
TEST(CheckConfiguration, FilesThatSayNothingAndUnusualEncodings)
{
    // Only the start of this finding is given, because the cases compare by prefix.
    const std::string notStated
        = "the file does not state [Browser] IniFileVersion=3.05: ZEL refuses to start with it";
    std::string garbage;
    // (i*7919+13)%128 lies in 0..127, so every byte is in 0x80..0xFF. For example, i=0 gives 13,
    // which is the byte 0x8D.
    for (int i = 0; i < 4096; ++i)
        garbage.push_back(char(0x80 + (i * 7919 + 13) % 128)); // no ASCII byte at all
    struct Case {
        std::string ini;
        std::vector<std::string> findings; // the start of each finding's text, in order
    };
    const Case cases[] = {
        { "", { notStated } },
        { garbage, { notStated } },
        { "[Kiosk]\nKioskMode=TRUE\n[Settings]\nHomePage=x\n",
            { "unknown section [Kiosk]", "unknown section [Settings]", notStated } },
        { "[Browser]\nIniFileVersion=3.05\n" + std::string(2, '\0'),
            { "the file holds NUL bytes: it is no text file" } },
        { "[Browser]\nDisableINIVersionCheck=TRUE\n", { notStated } },
        { platform::utf8ToUtf16le("[Browser]\nIniFileVersion=3.05\n"),
            { "the file is UTF-16 LE without byte-order mark: ZEL reads it as such, but most "
              "other tools and editors do not; save it as UTF-8" } },
        { "\xFF\xFE" + platform::utf8ToUtf16le("[Browser]\nIniFileVersion=3.05\n"), {} },
    };
    for (const Case &k : cases) {
        test::ConfigWorld world;
        const std::vector<ConfigFinding> found = check(world, k.ini);
        // The number of findings must match exactly, while each text needs only to start with the
        // expected prefix.
        ASSERT_EQ(found.size(), k.findings.size()) << testing::PrintToString(k.ini);
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_TRUE(found[i].text.starts_with(k.findings[i])) << found[i].text;
    }
}

TEST(CheckConfiguration, EditDistanceIgnoresCase)
{
    // Letters are compared without regard to case. "Brwoser" to "Browser" costs 2, because
    // swapping two letters counts as two substitutions.
    EXPECT_EQ(editDistance("KiosMode", "KioskMode"), 1u);
    EXPECT_EQ(editDistance("kioskmode", "KioskMode"), 0u);
    EXPECT_EQ(editDistance("", "abc"), 3u);
    EXPECT_EQ(editDistance("Brwoser", "Browser"), 2u);
}

// The plain table, for comparison with the bounded one.
size_t fullDistance(std::string_view a, std::string_view b)
{
    // A Levenshtein table with letters folded to lower case. It uses (|a|+1)*(|b|+1) cells, which
    // is fine for the short words of this test.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
            d[i][j] = std::min({ d[i - 1][j] + 1, d[i][j - 1] + 1,
                d[i - 1][j - 1] + (std::tolower(a[i - 1]) == std::tolower(b[j - 1]) ? 0 : 1) });
    return d[a.size()][b.size()];
}

TEST(CheckConfiguration, ABoundedEditDistanceIsExactUpToItsLimit)
{
    const std::vector<std::string> words = { "", "a", "KioskMode", "kiosmode", "Brwoser", "Browser",
        "ShowTaskBar", "TaskBar", "xyzxyzxyz", "ab", "ba", "AlwaysOnTop", "alwaysontopp" };
    for (const std::string &a : words)
        for (const std::string &b : words) {
            // Checks every ordered pair of words, including each word with itself.
            const size_t full = fullDistance(a, b);
            EXPECT_EQ(editDistance(a, b), full) << a << " / " << b;
            // With a limit, the result is exact up to the limit and limit+1 beyond it. For
            // example, "" against "KioskMode" has a full distance of 9, so with a limit of 3 the
            // result is 4.
            for (size_t limit : { 0u, 1u, 2u, 3u, 5u, 20u })
                EXPECT_EQ(editDistance(a, b, limit), std::min(full, limit + 1))
                    << a << " / " << b << " limit " << limit;
        }
}

TEST(CheckConfiguration, TyposAreSuggestedAndHugeNamesAreNot)
{
    struct Case {
        std::string ini;
        std::string finding;
    };
    // KIOSK_MODE matches because case is ignored and only the underscore differs. A name that is
    // closer to a key in another section is suggested together with that section.
    const Case cases[] = {
        { "[Browser]\nIniFileVersion=3.05\nKiosMode=TRUE\n",
            "unknown key [Browser] KiosMode (did you mean KioskMode?)" },
        { "[Browser]\nIniFileVersion=3.05\nKioskMdoe=TRUE\n",
            "unknown key [Browser] KioskMdoe (did you mean KioskMode?)" },
        { "[Browser]\nIniFileVersion=3.05\nKIOSK_MODE=TRUE\n",
            "unknown key [Browser] KIOSK_MODE (did you mean KioskMode?)" },
        { "[Browser]\nIniFileVersion=3.05\nShowPasswordDialg=TRUE\n",
            "unknown key [Browser] ShowPasswordDialg (did you mean [Security] "
            "ShowPasswordDialog?)" },
        { "[Browser]\nIniFileVersion=3.05\n[Brwoser]\n",
            "unknown section [Brwoser] (did you mean [Browser]?)" },
        { "[Browser]\nIniFileVersion=3.05\nZzzzzzzz=1\n", "unknown key [Browser] Zzzzzzzz" },
    };
    for (const Case &k : cases) {
        test::ConfigWorld world;
        const std::vector<ConfigFinding> findings = check(world, k.ini);
        ASSERT_EQ(findings.size(), 1u) << k.ini;
        EXPECT_EQ(findings[0].text, k.finding);
    }

    // A megabyte of name is compared with no known name: their lengths are too far apart for
    // any suggestion, so the bounded distance stops at once.
    const std::string huge(1 << 20, 'K');
    // 1<<20 is 1048576, and a third of that is 349525. The lengths differ by far more than that,
    // so the result is 349526 without the full table being built.
    EXPECT_EQ(editDistance(huge, "KioskMode", huge.size() / 3), huge.size() / 3 + 1);
    test::ConfigWorld world;
    const std::vector<ConfigFinding> findings
        = check(world, "[Browser]\nIniFileVersion=3.05\n" + huge + "=TRUE\n[" + huge + "]\n");
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].text, "unknown key [Browser] " + huge);
    EXPECT_EQ(findings[1].text, "unknown section [" + huge + "]");
}

} // namespace
} // namespace zel

namespace zel {
namespace {

TEST(CheckRegistryOverlay, ValuesTheOverlayWouldNeverRead)
{
    struct Case {
        const char *key;
        const char *name;
        bool isString;
        std::string location;
        std::string problem;
    };
    // An empty problem means the value is fine or lies outside the overlay's keys. Key paths match
    // in any letter case and with leading or trailing backslashes. A location given as the last
    // field adds a second base key, whose values are checked only when that location is set.
    const Case cases[] = {
        { "Software\\Tarnhelm\\Quillon\\Browser", "KioskMode", true, "", "" },
        { "\\software\\tarnhelm\\quillon\\browser\\", "kioskmode", true, "", "" },
        { "Software\\Tarnhelm\\Quillon\\Browser", "KiosMode", true, "",
            "unknown key [Browser] KiosMode (did you mean KioskMode?): the overlay never reads "
            "it" },
        { "Software\\Tarnhelm\\Quillon\\Brwoser", "KioskMode", true, "",
            "unknown section [Brwoser] (did you mean [Browser]?): the overlay reads no value "
            "below this key" },
        { "Software\\Tarnhelm\\Quillon\\Browser", "KioskMode", false, "",
            "[Browser] KioskMode is no string value (REG_SZ or REG_EXPAND_SZ): the overlay "
            "passes over it" },
        // Other keys are none of the overlay's business.
        { "Software\\Tarnhelm\\ZEL", "INI_Path", true, "", "" },
        { "Software\\Tarnhelm\\Quillon", "Anything", false, "", "" },
        { "Software\\Tarnhelm\\Quillon\\Browser\\Deeper", "X", true, "", "" },
        // [Browser] ConfigRegLocation names a second place.
        { "Software\\Kiosk\\Security", "ShowAccesDialog", true, "Software\\Kiosk\\",
            "unknown key [Security] ShowAccesDialog (did you mean ShowAccessDialog?): the "
            "overlay never reads it" },
        { "Software\\Kiosk\\Security", "ShowAccesDialog", true, "", "" },
    };
    for (const Case &k : cases)
        EXPECT_EQ(overlayValueProblem(k.key, k.name, k.isString, k.location), k.problem)
            << k.key << " " << k.name;
}

TEST(CheckRegistryOverlay, WalksBothHives)
{
    test::ConfigWorld world;
    // Both hives are written in registry-export text with CR LF line ends, one with an unknown
    // value name and one with an unknown section.
    world.writeHive(platform::Hive::LocalMachine,
        "[HKEY_LOCAL_MACHINE\\Software\\Tarnhelm\\Quillon\\Browser]\r\n\"KioskMode\"=\"TRUE\"\r\n"
        "\"Titl\"=\"Kiosk\"\r\n");
    world.writeHive(platform::Hive::CurrentUser,
        "[HKEY_CURRENT_USER\\Software\\Tarnhelm\\Quillon\\Filez]\r\n\"CheckURLFile\"=\"x\"\r\n");
    const CZELConfiguration c = world.read("[Browser]\nIniFileVersion=3.05\n");
    // The LocalMachine finding comes before the CurrentUser one. Each text is prefixed with the
    // hive path and the quoted value name.
    const std::vector<ConfigFinding> found = checkRegistryOverlay(c);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].text,
        "HKEY_LOCAL_MACHINE\\Software\\Tarnhelm\\Quillon\\Browser \"Titl\": unknown key "
        "[Browser] Titl (did you mean Title?): the overlay never reads it");
    EXPECT_TRUE(found[1].text.starts_with(
        "HKEY_CURRENT_USER\\Software\\Tarnhelm\\Quillon\\Filez \"CheckURLFile\": unknown "
        "section [Filez] (did you mean [Files]?)"))
        << found[1].text;
}

} // namespace
} // namespace zel
