// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The list rules a Chromium view applies to the page it shows (besides the navigation access
// decision): whether the page's scripts may print, which script of the JavaScript list runs
// once it has loaded, and whether its title keeps the window on top. Each decides only, from
// the configuration, the lists and the address or title; the view carries the result out.
// UI thread.

#include "access/AccessDecision.h"

#include <optional>
#include <string>

namespace zel {

// Whether the scripts of the page at url may print, decided before its document exists:
// [Printer] DisableJavaScriptPrint disables printing for every page; with [Printer]
// CheckPrinterAccess the page's address is logged ("<pa>") and a printer list that does not
// allow the address disables it too. Script is what replaces window.print in every frame of a
// page that may not print: [Printer] DisableJavaScriptCommand, else an empty function.
struct PrintRule {
    bool DisablePrint = false;
    std::string Script;
    bool operator==(const PrintRule &) const = default;
};
PrintRule DecidePrintRule(const AccessContext &context, const std::string &url);

// After a main-frame load with status 200 and [Security] CheckJavaScriptAccess: the script the
// JavaScript list names for the page's lowered address. Nothing when the list does not allow
// the address. Otherwise DebugBox (with [Security] DebugAccessString: the address and
// "Allows: CheckJavaScriptAccess"), and ScriptPath, the line's value as a file path: every
// ".\" replaced by the program folder, else a bare name (no ":" and no "/") taken in the
// program folder; empty when the line has no value (nothing runs).
struct JavaScriptListRule {
    std::optional<DebugMessageBoxEffect> DebugBox;
    std::string ScriptPath;
};
std::optional<JavaScriptListRule> DecideJavaScriptList(
    const AccessContext &context, const std::string &url);

// A navigation inside an HTML message dialog (a link or a frame of the administrator's page
// other than the page itself): the CheckNavigation sequence for a Chromium view that has shown
// a page and has one to go back to. Only the verdict counts: the dialog is itself the
// administrator's message, so a denial shows no further page, redirects nowhere and closes
// nothing; hand-overs to a viewer or the other engine are refused.
NavigationVerdict CheckDialogNavigation(
    const AccessContext &context, const std::string &url, bool isMainFrame);

// [Security] CheckURLAllRequests: whether a request a page makes itself (a script, a style, an
// image, a fetch; navigations are CheckNavigation's) may go out. Off, with [Security]
// CheckURLAccess off or the URL filter suspended, everything goes; otherwise the URL list
// must allow the address (the add-on filter function is not asked: it answers for
// navigations). A refused request writes one "<rq>" line with the address when [Security]
// LogAccess is on, and nothing else.
enum class RequestVerdict { Allow, Block };
RequestVerdict DecideRequest(const AccessContext &context, const std::string &url);

// [Browser] CheckAlwaysOnTop: whether the on-top list allows the page title, which then keeps
// the window above the others.
bool DecideOnTop(const AccessContext &context, const std::string &title);

} // namespace zel
