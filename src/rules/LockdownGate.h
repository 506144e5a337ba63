// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one gate every new tab, every new window and every file dialog passes, whichever engine
// shows the page that asks and whichever way it asks (a key, a menu, a button, a page's
// request, a page command, another program). The tab host asks before it adds a tab, the frame
// before it opens a window, and both engines' views before they show a file dialog; a tab,
// window or file dialog that did not pass is a bug wherever it appears.
//
// Pure functions of the configuration and a small value type.

#include <string_view>

namespace zel {

class CZELConfiguration;

// Who asks for a new tab or window.
enum class OpenKind {
    NewTabCommand, // New Tab (32772): the button, Ctrl+T, a menu, a page command
    NewIETabCommand, // New Tab (IE) (32860): Ctrl+I, the application menu
    PageTab, // a page's new-window request the pop-up rules made a tab (either engine)
    ProgramTab, // a tab the program opens by itself: the home tabs, the other engine's page
    NewWindowCommand, // New Window (32773) and the page command that opens a window
    PageWindow, // a page's new-window request the pop-up rules made a second window
    ViewerWindow, // the program's own viewer window (preview, downloaded PDF)
};

// The key that refused (None when allowed).
enum class LockdownKey {
    None,
    DisableNewTab, // [Browser] DisableNewTab
    DisableNewWindow, // [Browser] DisableNewWindow
    DisableTabClose, // [Browser] DisableTabClose: a tab that could not be closed again
    MaxTabsPerWindow, // [Browser] MaxTabsPerWindow tabs (or second windows) are open
    NewTabButton, // [Buttons] NewTab is empty
    AppOpenIETab, // [MenuItems] AppOpenIETab is empty
    DisableFileOpen, // [Security] DisableFileOpen
    DisableFileDownload, // [Security] DisableFileDownload
    PrinterList, // [Printer] CheckPrinterAccess with a printer list
};

// The key's name as the administrator writes it ("[Browser] DisableNewTab"); empty for None.
std::string_view lockdownKeyName(LockdownKey key);

struct GateVerdict {
    LockdownKey RefusedBy = LockdownKey::None;
    bool allowed() const { return RefusedBy == LockdownKey::None; }
    bool operator==(const GateVerdict &) const = default;
};

struct OpenRequest {
    OpenKind Kind = OpenKind::NewTabCommand;
    int TabsInWindow = 0; // tabs of the window the tab would join
    int SecondWindows = 0; // second windows of the session open now
};

// A new tab or window, in this order:
//  - tabs: DisableNewTab refuses every tab but the program's own; the commands also need their
//    caption (New Tab: [Buttons] NewTab and not DisableTabClose; New Tab (IE): [MenuItems]
//    AppOpenIETab); a page's tab is refused once the window has MaxTabsPerWindow tabs (0: no
//    limit);
//  - windows: DisableNewWindow refuses the command's and a page's; a page's is refused once
//    MaxTabsPerWindow second windows are open. The viewer window always passes.
GateVerdict decideOpen(const CZELConfiguration &config, const OpenRequest &request);

// What a file dialog is for. Saving a page is no dialog: Save downloads the page on show into
// the download folder, through the download decision (DisableFileDownload), in both engines.
enum class FileDialogKind {
    Upload, // a page's file input (either engine)
    PrintToFile, // the print dialog's choice of printing into a file
};

// A file dialog: an upload needs DisableFileOpen off; printing into a file needs DisableFileOpen
// off and no printer list.
GateVerdict decideFileDialog(const CZELConfiguration &config, FileDialogKind kind);

} // namespace zel
