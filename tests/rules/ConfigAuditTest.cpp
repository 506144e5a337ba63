// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/ConfigAudit.h"

#include "config/Configuration.h"

#include "../config/ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace zel {
namespace {

using Ini = std::map<std::string, std::map<std::string, std::string>>;

// A terminal with every route closed: a URL list, no file dialogs, a bounded number of pop-ups,
// an inactivity timer, a clean cache, no camera.
Ini lockedTerminal()
{
    return {
        { "Browser", { { "IniFileVersion", "3.05" } } },
        { "Files", { { "CheckURLFile", "urls.txt" } } },
        { "Security",
            { { "CheckURLAccess", "TRUE" }, { "DisableFileOpen", "TRUE" },
                { "ClearCacheOnClose", "TRUE" }, { "MediaCapture", "Deny" } } },
        { "Inactivity", { { "InactivityTimer", "TRUE" } } },
    };
}

// Writes each section as a "[Section]" line followed by one "Key=Value" line per key. std::map
// orders sections and keys alphabetically, so the output order is not the order written in
// lockedTerminal(). An empty value comes out as "Key=", which the FileDialogsWithoutIETabs case
// relies on. Example: { "Files", { { "CheckURLFile", "urls.txt" } } } becomes
// "[Files]\nCheckURLFile=urls.txt\n".
std::string iniText(const Ini &ini)
{
    std::string text;
    for (const auto &[section, keys] : ini) {
        text += "[" + section + "]\n";
        for (const auto &[key, value] : keys)
            text += key + "=" + value + "\n";
    }
    return text;
}

// One parameter set of the audit test. name also becomes the gtest test name through the lambda at
// the end of INSTANTIATE_TEST_SUITE_P, so each name must be unique and usable as a test name.
struct AuditCase {
    const char *name;
    Ini changes; // keys set on top of the locked terminal
    std::vector<EscapeRoute> routes; // what the audit must report, in order
    std::string closingKey; // one closing key of the first route ("" for none)
    // Defaulted so that cases can leave it out. Like closingKey, an empty value skips its check.
    std::string inText = {}; // a part of the first route's text
};

class ConfigAuditTest : public testing::TestWithParam<AuditCase> { };

// Builds a terminal from the locked baseline plus the case's changes, then audits it. The reported
// routes must match the case exactly and in order. The closing key and the text fragment are
// checked only against the first finding.
TEST_P(ConfigAuditTest, ReportsTheOpenRoutesWithTheKeysThatCloseThem)
{
    const AuditCase &c = GetParam();
    test::ConfigWorld world;
    world.dir.write("app/urls.txt", "+^https://catalogue\\.example/\n!\\.exe$\n-all\n");
    world.dir.write("app/urls-plain.txt", "+^https://catalogue\\.example/\n-all\n");
    world.dir.write("app/exec.txt", "^application/pdf\n!application/x-msdownload\n-all\n");
    world.dir.write("app/exec-pdf.txt", "^application/pdf\n-all\n");
    Ini ini = lockedTerminal();
    // The baseline points at the list without a "!" line so that the "Locked" case reports
    // nothing. Only UrlListOpensFiles switches back to urls.txt.
    ini["Files"]["CheckURLFile"] = "urls-plain.txt";
    // Changes can add or overwrite a key but never remove one. To empty a key, a case sets it to
    // "".
    for (const auto &[section, keys] : c.changes)
        for (const auto &[key, value] : keys)
            ini[section][key] = value;
    // Run the lists' loading step before auditing. The cases about urls.txt and exec.txt expect
    // findings that quote the list contents by line number.
    CZELConfiguration config = world.read(iniText(ini));
    config.LoadFilterLists();

    const std::vector<AuditFinding> findings = auditConfiguration(config);
    std::vector<EscapeRoute> routes;
    for (const AuditFinding &f : findings)
        routes.push_back(f.Route);
    // Routes are compared in order. On failure, the whole formatted report is printed to show what
    // the audit saw.
    EXPECT_EQ(routes, c.routes) << formatAudit(findings);
    // When the audit finds nothing, the key and text checks are skipped even if the case sets
    // them. The route comparison above already catches a missing finding.
    if (!c.closingKey.empty() && !findings.empty()) {
        const std::vector<std::string> &keys = findings.front().ClosingKeys;
        EXPECT_NE(std::find(keys.begin(), keys.end(), c.closingKey), keys.end())
            << formatAudit(findings);
    }
    if (!c.inText.empty() && !findings.empty()) {
        EXPECT_NE(findings.front().Text.find(c.inText), std::string::npos) << findings.front().Text;
    }
}

// The lambda at the end names each instantiation after AuditCase::name, so gtest shows cases as
// Routes/ConfigAuditTest.ReportsTheOpenRoutesWithTheKeysThatCloseThem/NoUrlList and so on.
INSTANTIATE_TEST_SUITE_P(Routes, ConfigAuditTest,
    testing::Values(AuditCase { "Locked", {}, {}, "" },
        AuditCase { "NoUrlList", { { "Security", { { "CheckURLAccess", "FALSE" } } } },
            { EscapeRoute::AddressWithoutList },
            "[Security] CheckURLAccess=TRUE with a list in [Files] CheckURLFile" },
        // A read-only box in the main window leaves the second windows' boxes.
        AuditCase { "ReadOnlyBoxButSecondWindows",
            { { "Security", { { "CheckURLAccess", "FALSE" } } },
                { "Browser", { { "AddressBarReadOnly", "TRUE" } } } },
            { EscapeRoute::AddressWithoutList },
            "[SecondWindow] ShowAddressBar=FALSE (for the second windows)", "second windows" },
        AuditCase { "NoBoxAnywhere",
            { { "Security", { { "CheckURLAccess", "FALSE" } } },
                { "Browser", { { "ShowAddressBar", "FALSE" } } },
                { "SecondWindow", { { "ShowAddressBar", "FALSE" } } } },
            {}, "" },
        AuditCase { "FileDialogs", { { "Security", { { "DisableFileOpen", "FALSE" } } } },
            { EscapeRoute::FileDialogs }, "[Security] DisableFileOpen=TRUE", "IE tabs" },
        // Without New Tab (IE) and the open-in-IE list no IE tab is named.
        AuditCase { "FileDialogsWithoutIETabs",
            { { "Security", { { "DisableFileOpen", "FALSE" } } },
                { "MenuItems", { { "AppOpenIETab", "" } } } },
            { EscapeRoute::FileDialogs }, "[Security] DisableFileOpen=TRUE",
            "(a page's file input, printing into a file)" },
        AuditCase { "NoTabLimit", { { "Browser", { { "MaxTabsPerWindow", "0" } } } },
            { EscapeRoute::UnlimitedWindows },
            "[Browser] DisableNewTab=TRUE with [Browser] DisableNewWindow=TRUE" },
        AuditCase { "NoTabLimitWithoutWindows",
            { { "Browser", { { "MaxTabsPerWindow", "0" }, { "DisableNewWindow", "TRUE" } } } },
            { EscapeRoute::UnlimitedWindows }, "[Browser] DisableNewTab=TRUE",
            "a page may open tabs " },
        AuditCase { "NoTabLimitNothingOpens",
            { { "Browser",
                { { "MaxTabsPerWindow", "0" }, { "DisableNewWindow", "TRUE" },
                    { "DisableNewTab", "TRUE" } } } },
            {}, "" },
        AuditCase { "NoInactivityTimer", { { "Inactivity", { { "InactivityTimer", "FALSE" } } } },
            { EscapeRoute::NoInactivityReset },
            "[Inactivity] InactivityTimer=TRUE with [Inactivity] InactivitySeconds above 0 and "
            "an [Inactivity] InactivityAction other than warn" },
        AuditCase { "InactivityOnlyWarns", { { "Inactivity", { { "InactivityAction", "Warn" } } } },
            { EscapeRoute::NoInactivityReset }, "" },
        AuditCase { "InactivityTimerOfNoSeconds",
            { { "Inactivity", { { "InactivitySeconds", "0" } } } },
            { EscapeRoute::NoInactivityReset }, "" },
        AuditCase { "CacheKept", { { "Security", { { "ClearCacheOnClose", "FALSE" } } } },
            { EscapeRoute::CacheKept }, "[Security] ClearCacheOnClose=TRUE" },
        AuditCase { "ExecuteListOpensFiles",
            { { "Security", { { "CheckExecuteAccess", "TRUE" } } },
                { "Files", { { "ExecuteFilterFile", "exec.txt" } } } },
            { EscapeRoute::DownloadsOpenPrograms }, "[Security] CheckExecuteAccess=FALSE",
            "exec.txt (line 2)" },
        // "^" shows PDF files in the program's own viewer: nothing else is started.
        AuditCase { "ExecuteListShowsPdfOnly",
            { { "Security", { { "CheckExecuteAccess", "TRUE" } } },
                { "Files", { { "ExecuteFilterFile", "exec-pdf.txt" } } } },
            {}, "" },
        // An execute list the browser does not consult opens nothing.
        AuditCase { "ExecuteListNotConsulted",
            { { "Files", { { "ExecuteFilterFile", "exec.txt" } } } }, {}, "" },
        AuditCase { "UrlListOpensFiles", { { "Files", { { "CheckURLFile", "urls.txt" } } } },
            { EscapeRoute::DownloadsOpenPrograms }, "no \"!\" line in [Files] CheckURLFile",
            "urls.txt (line 2)" },
        AuditCase { "PageCommands", { { "Java", { { "JavaExit", "leave" } } } },
            { EscapeRoute::PageCommandsForEverySite }, "[Java] EnableExternalJava=FALSE",
            "every page the URL list allows may call the page commands leave" },
        AuditCase { "PageCommandsSwitchedOff",
            { { "Java", { { "JavaExit", "leave" }, { "EnableExternalJava", "FALSE" } } } }, {},
            "" },
        AuditCase { "CameraAsked", { { "Security", { { "MediaCapture", "Ask" } } } },
            { EscapeRoute::MediaCapture }, "[Security] MediaCapture=Deny", "agrees" },
        AuditCase { "CameraAllowed", { { "Security", { { "MediaCapture", "allow" } } } },
            { EscapeRoute::MediaCapture }, "", "without asking" }),
    [](const testing::TestParamInfo<AuditCase> &info) { return std::string(info.param.name); });

// A file holding only the INI version key must report exactly these five routes, in this order.
// The tab limit, the download lists and the page commands stay quiet under the defaults.
TEST(ConfigAudit, TheDefaultsLeaveTheseRoutesOpen)
{
    test::ConfigWorld world;
    CZELConfiguration config = world.read("[Browser]\nIniFileVersion=3.05\n");
    config.LoadFilterLists();
    std::vector<EscapeRoute> routes;
    for (const AuditFinding &f : auditConfiguration(config))
        routes.push_back(f.Route);
    EXPECT_EQ(routes,
        (std::vector<EscapeRoute> { EscapeRoute::AddressWithoutList, EscapeRoute::FileDialogs,
            EscapeRoute::NoInactivityReset, EscapeRoute::CacheKept, EscapeRoute::MediaCapture }));
}

// formatAudit prints a fixed sentence when there are no findings. Otherwise each finding gives an
// "open:" line with its Text, then one indented "close with:" line per closing key, in the given
// order.
TEST(ConfigAudit, TheReportNamesEachRouteAndItsKeys)
{
    EXPECT_EQ(formatAudit({}), "No escape routes found.\n");
    // The finding is built from Route, Text and ClosingKeys, in that order.
    EXPECT_EQ(formatAudit({ { EscapeRoute::CacheKept, "cookies stay",
                  { "[Security] ClearCacheOnClose=TRUE", "another key" } } }),
        "open: cookies stay\n"
        "  close with: [Security] ClearCacheOnClose=TRUE\n"
        "  close with: another key\n");
}

} // namespace
} // namespace zel
