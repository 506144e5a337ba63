// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/LockdownGate.h"

#include "config/Configuration.h"

namespace zel {

// Each name is the section and key as the configuration writes them. None, and any value outside
// the enumeration, give an empty view, so an empty result always means that no key refused.
std::string_view lockdownKeyName(LockdownKey key)
{
    switch (key) {
    case LockdownKey::None:
        return {};
    case LockdownKey::DisableNewTab:
        return "[Browser] DisableNewTab";
    case LockdownKey::DisableNewWindow:
        return "[Browser] DisableNewWindow";
    case LockdownKey::DisableTabClose:
        return "[Browser] DisableTabClose";
    case LockdownKey::MaxTabsPerWindow:
        return "[Browser] MaxTabsPerWindow";
    case LockdownKey::NewTabButton:
        return "[Buttons] NewTab";
    case LockdownKey::AppOpenIETab:
        return "[MenuItems] AppOpenIETab";
    case LockdownKey::DisableFileOpen:
        return "[Security] DisableFileOpen";
    case LockdownKey::DisableFileDownload:
        return "[Security] DisableFileDownload";
    case LockdownKey::PrinterList:
        return "[Printer] CheckPrinterAccess";
    }
    return {};
}

namespace {

// Wraps the key in a verdict; allowed() on the result is false for every key but None.
GateVerdict refusedBy(LockdownKey key)
{
    return GateVerdict { key };
}

// A limit of zero or below means no limit. Otherwise reaching the limit refuses: with
// MaxTabsPerWindow 5, a window holding 4 tabs may get a fifth, but one holding 5 may not.
bool atLimit(const CZELConfiguration &config, int open)
{
    const int limit = config.Browser.MaxTabsPerWindow;
    return limit > 0 && open >= limit;
}

} // namespace

// The checks of each kind run in the order written and the first refusing key wins, so a
// configuration with both DisableNewTab and an empty NewTab button reports DisableNewTab.
GateVerdict decideOpen(const CZELConfiguration &config, const OpenRequest &request)
{
    const auto &browser = config.Browser;
    switch (request.Kind) {
    case OpenKind::NewTabCommand:
        if (browser.DisableNewTab)
            return refusedBy(LockdownKey::DisableNewTab);
        if (browser.DisableTabClose)
            return refusedBy(LockdownKey::DisableTabClose);
        if (config.Buttons.NewTab.empty())
            return refusedBy(LockdownKey::NewTabButton);
        return {};
    case OpenKind::NewIETabCommand:
        if (browser.DisableNewTab)
            return refusedBy(LockdownKey::DisableNewTab);
        if (config.MenuItems.AppOpenIETab.empty())
            return refusedBy(LockdownKey::AppOpenIETab);
        return {};
    case OpenKind::PageTab:
        if (browser.DisableNewTab)
            return refusedBy(LockdownKey::DisableNewTab);
        // A page opening windows in a loop must not exhaust the terminal's memory.
        if (atLimit(config, request.TabsInWindow))
            return refusedBy(LockdownKey::MaxTabsPerWindow);
        return {};
    // The program's own tabs pass every key, DisableNewTab and the tab limit included.
    case OpenKind::ProgramTab:
        return {};
    case OpenKind::NewWindowCommand:
        if (browser.DisableNewWindow)
            return refusedBy(LockdownKey::DisableNewWindow);
        return {};
    case OpenKind::PageWindow:
        if (browser.DisableNewWindow)
            return refusedBy(LockdownKey::DisableNewWindow);
        // Second windows are counted against the same MaxTabsPerWindow value that limits the tabs
        // of a window.
        if (atLimit(config, request.SecondWindows))
            return refusedBy(LockdownKey::MaxTabsPerWindow);
        return {};
    case OpenKind::ViewerWindow:
        return {};
    }
    // A kind outside the enumeration is refused rather than let through, and it is reported as
    // DisableNewTab.
    return refusedBy(LockdownKey::DisableNewTab);
}

GateVerdict decideFileDialog(const CZELConfiguration &config, FileDialogKind kind)
{
    // DisableFileOpen is checked before the kind, so it refuses uploads and printing into a file
    // alike.
    if (config.Security.DisableFileOpen)
        return refusedBy(LockdownKey::DisableFileOpen);
    switch (kind) {
    case FileDialogKind::Upload:
        return {};
    case FileDialogKind::PrintToFile:
        // CheckPrinterAccess alone does not refuse; only together with a non-empty
        // CheckPrinterFile is printing into a file refused.
        if (config.Printer.CheckPrinterAccess && !config.Printer.CheckPrinterFile.empty())
            return refusedBy(LockdownKey::PrinterList);
        return {};
    }
    // As in decideOpen, a kind outside the enumeration is refused, here under DisableFileOpen.
    return refusedBy(LockdownKey::DisableFileOpen);
}

} // namespace zel
