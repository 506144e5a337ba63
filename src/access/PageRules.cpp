// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/PageRules.h"

#include "access/FilterList.h"
#include "access/HistoryLog.h"
#include "config/Configuration.h"
#include "platform/Paths.h"

namespace zel {

PrintRule DecidePrintRule(const AccessContext &context, const std::string &url)
{
    const CZELConfiguration &config = context.Config;
    PrintRule rule;
    rule.DisablePrint = config.Printer.DisableJavaScriptPrint;
    // When CheckPrinterAccess is on, the "<pa>" line is written before the list is consulted, so
    // every checked address is logged, whether it is allowed or not.
    if (config.Printer.CheckPrinterAccess) {
        if (context.History)
            context.History->WriteHistoryLine(config.Files.HistoryFile, url, "<pa>");
        // Any result other than FilterAllow disables printing. This check can only set
        // DisablePrint, never clear a DisableJavaScriptPrint already taken from the configuration.
        if (context.Files.CheckFilterList(PrinterList, config.Printer.CheckPrinterFile, url)
            != FilterAllow)
            rule.DisablePrint = true;
    }
    // Script stays empty when printing is allowed, so PrintRule compares equal for every allowed
    // page.
    if (rule.DisablePrint)
        rule.Script = config.Printer.DisableJavaScriptCommand.empty()
            ? std::string("window.print=function(){}")
            : config.Printer.DisableJavaScriptCommand;
    return rule;
}

std::optional<JavaScriptListRule> DecideJavaScriptList(
    const AccessContext &context, const std::string &url)
{
    const CZELConfiguration &config = context.Config;
    std::string value;
    // value receives the value written on the matching list line, if there is one.
    if (context.Files.CheckFilterList(
            JavaScriptList, config.Files.JavaScriptFilterFile, url, &value)
        != FilterAllow)
        return std::nullopt;
    JavaScriptListRule rule;
    if (config.Security.DebugAccessString)
        rule.DebugBox = DebugMessageBoxEffect { url, "Allows: CheckJavaScriptAccess" };
    if (value.empty())
        return rule;
    std::string path = value;
    if (path.find(".\\") != std::string::npos) {
        // at moves past the inserted folder, so ".\" characters inside AppFolder are not replaced
        // again. For example, with AppFolder "C:\Z\", ".\js\a.js" becomes "C:\Z\js\a.js".
        for (size_t at = path.find(".\\"); at != std::string::npos; at = path.find(".\\", at)) {
            path.replace(at, 2, config.AppFolder);
            at += config.AppFolder.size();
        }
    } else if (path.find(':') == std::string::npos && path.find('/') == std::string::npos) {
        path = config.AppFolder + path;
    }
    rule.ScriptPath = platform::toNativeSeparators(path);
    return rule;
}

NavigationVerdict CheckDialogNavigation(
    const AccessContext &context, const std::string &url, bool isMainFrame)
{
    // A view that has loaded and can go back, so the check runs as it would for a Chromium view
    // that has already shown a page.
    AccessViewState view;
    view.HasLoadedFlag = true;
    view.CanGoBackFlag = true;
    NavigationRequest request;
    request.Url = url;
    request.IsMainFrame = isMainFrame;
    return CheckNavigation(context, view, request).Verdict;
}

RequestVerdict DecideRequest(const AccessContext &context, const std::string &url)
{
    const CZELConfiguration &config = context.Config;
    if (!config.Security.CheckURLAllRequests || !config.Security.CheckURLAccess
        || context.UrlFilterSuspended)
        return RequestVerdict::Allow;
    // The list's own access-log lines are for navigations; requests have their one tag.
    const CFileAccess quiet(config, context.Files.lists());
    if (quiet.CheckFilterList(UrlAccessList, config.Files.CheckURLFile, url) == FilterAllow)
        return RequestVerdict::Allow;
    // Only refused requests are logged; allowed ones leave no trace.
    if (config.Security.LogAccess && context.History)
        context.History->WriteHistoryLine(config.Files.HistoryFile, url, "<rq>");
    return RequestVerdict::Block;
}

bool DecideOnTop(const AccessContext &context, const std::string &title)
{
    const CZELConfiguration &config = context.Config;
    // The page title is matched against the list here, not the address.
    return context.Files.CheckFilterList(OnTopList, config.Files.CheckOnTopFile, title)
        == FilterAllow;
}

} // namespace zel
