// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/FilterLint.h"

#include "../config/ConfigTestSupport.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// Every list the browser would load is linted where the browser finds it: all errors of every
// list (not only the first), with file, line and column, a list it cannot decode as one error,
// and a home page the URL list denies.
TEST(LintConfiguredLists, EveryListTheBrowserLoads)
{
    test::ConfigWorld world;
    const std::string urls
        = world.dir.write("app/urls.txt", "+^https?://ok\\.example/\n-[z-a]\n-all\n");
    const std::string exec = world.dir.write("app/lists/exec.txt", "+(unclosed\n+all\n");
    const std::string agents
        = world.dir.write("app/agents.txt", "\xFF\xFE" + platform::utf8ToUtf16le("+all\tX\n"));
    world.dir.write("app/ontop.txt", "+[\n"); // CheckAlwaysOnTop is off: not read
    const CZELConfiguration c = world.read("[Browser]\nIniFileVersion=3.05\n"
                                           "HomePage=https://home.example/\n"
                                           "[Security]\nCheckURLAccess=TRUE\n"
                                           "CheckExecuteAccess=TRUE\nCheckUserAgent=TRUE\n"
                                           "[Files]\nCheckURLFile=urls.txt\n"
                                           "ExecuteFilterFile=./lists/exec.txt\n"
                                           "UserAgentFilterFile=agents.txt\n"
                                           "CheckOnTopFile=ontop.txt\n");
    size_t reported = 0;
    const std::string out = lintConfiguredLists(c, &reported);
    EXPECT_EQ(out,
        urls
            + ":2:3: error: range end below its start; the check denies every text that reaches "
              "this line\n"
            + exec
            + ":1:2: error: '(' without ')'; the check denies every text that reaches this "
              "line\n"
            + agents
            + ": error: [Files] UserAgentFilterFile: the file is UTF-16 LE with byte-order "
              "mark; list files are read as UTF-8: save it as UTF-8; the browser denies every "
              "check against this list\n"
            + urls
            + ":2: error: [Browser] HomePage=https://home.example/ is denied by this line\n");
    EXPECT_EQ(reported, 4u);

    // A clean set reports nothing; a home page that only the final "-all" denies names it.
    world.dir.write("app/urls.txt", "+^https?://ok\\.example/\n-all\n");
    world.dir.write("app/lists/exec.txt", "+all\n");
    world.dir.write("app/agents.txt", "+all\tX\n");
    CZELConfiguration clean = world.read("[Browser]\nIniFileVersion=3.05\n"
                                         "HomePage=https://ok.example/\n"
                                         "[Security]\nCheckURLAccess=TRUE\n"
                                         "[Files]\nCheckURLFile=urls.txt\n");
    EXPECT_EQ(lintConfiguredLists(clean, &reported), "");
    EXPECT_EQ(reported, 0u);
    clean.Browser.HomePage = "https://elsewhere.example/";
    EXPECT_EQ(lintConfiguredLists(clean, &reported),
        urls + ":2: error: [Browser] HomePage=https://elsewhere.example/ is denied by this line\n");

    // A missing list is one error.
    clean.Files.CheckURLFile = world.appFolder + "missing.txt";
    EXPECT_EQ(lintConfiguredLists(clean, &reported),
        world.appFolder
            + "missing.txt: error: [Files] CheckURLFile: No such file or directory; the browser "
              "denies every check against this list\n");
}

} // namespace
} // namespace zel
