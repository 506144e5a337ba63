// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small rules of the IE tabs: their user agent, the first view's engine, what the
// control's progress and window-size events become. Pure functions of the configuration.

#include <string>
#include <string_view>
#include <vector>

namespace zel {

class CZELConfiguration;
class CFileAccess;

// The user agent of the IE tabs: baseAgent (the engine's own) with " ZEL:<station>;" appended
// when [Browser] AddStationToUserAgent is on and the agent carries no "ZEL:" yet. Chromium
// tabs never carry the tag.
std::string ieUserAgent(
    const CZELConfiguration &config, std::string_view baseAgent, std::string_view station);

// OpenFirstViewInIE: with [Browser] CheckOpenIE or CheckOpenCEF on, [Browser] HomePage is
// tested against the open-in-IE list ([Files] CheckOpenIEFile); the first view is an IE view
// unless the list denies it.
bool DecideOpenFirstViewInIE(const CZELConfiguration &config, const CFileAccess &files);

// The control's progress event as the frame's progress: -1 when progress is below 0 or
// maximum below 1 (the bar goes), otherwise progress x 100 / maximum (integer division).
int ieProgressPercent(long long progress, long long maximum);

// The size a page's script asks for its window (window.resizeTo), as the page area gets it:
// with [SecondWindow] MaintainZoom the value scaled by the view's zoom, in single precision
// and truncated toward zero.
int ieRequestedWindowSize(const CZELConfiguration &config, int requested, int zoomPercent);

// The frame's zoom commands for an IE view: Zoom Normal 100 percent, Zoom In 10 percent more
// (at most 900), Zoom Out 10 percent less (at least 25). command is a CommandId; any other
// command leaves the percentage as it is.
int ieZoomPercentAfter(int command, int percent);

// The IE view's scroll commands (Scroll Up, Scroll Down) as a script for the page:
// window.scrollBy(0, -pixels) or (0, pixels), with [ToolBars] KioskBarScrollBy.
std::string ieScrollScript(const CZELConfiguration &config, bool up);

// What a right click in an IE page shows.
enum class IeContextMenuKind {
    None, // no menu at all
    Engine, // the engine's own menu
    Custom, // the menu of ieContextMenu
};
// [Security] UseCustomContextMenu gives the custom menu unless DisableContextMenu (no menu);
// without it, DisableContextMenu gives no menu and otherwise the engine's own.
IeContextMenuKind ieContextMenuKind(const CZELConfiguration &config);

// The IE command numbers of the custom context menu's items.
namespace IeMenuCommand {
enum : int {
    Separator = 0,
    EncodingMenu = -1, // the popup of the engine's encodings
    Back = 2282,
    Forward = 2283,
    OpenLink = 2136,
    OpenLinkTab = 2435,
    OpenLinkNew = 2137,
    SaveTarget = 2268,
    PrintTarget = 2273,
    ShowPicture = 2269,
    SavePicture = 2270,
    SetWallPaper = 2264,
    SetDeskTopItem = 2278,
    Cut = 16,
    Copy = 15,
    CopyShortcut = 2262,
    Paste = 26,
    Print = 27,
    Refresh = 2300,
    Properties = 28,
};
} // namespace IeMenuCommand

struct IeContextMenuItem {
    int command = IeMenuCommand::Separator;
    std::string label; // empty for a separator
    bool operator==(const IeContextMenuItem &) const = default;
};

// The custom context menu of IE pages from the [ContextMenu] keys, in this order: Back, Forward,
// Separator0, OpenLink, OpenLinkTab (only when OpenLink is there), OpenLinkNew, SaveTarget,
// PrintTarget, Separator1, ShowPicture, SavePicture, SetWallPaper, SetDeskTopItem, Separator2,
// Cut, Copy, CopyShortcut, Paste, Separator3, Encoding, Separator4, Print, Refresh,
// Separator5, Properties. An item with an empty caption is left out; a separator key adds a
// separator when TRUE. The page's context plays no part: the engine decides what applies.
std::vector<IeContextMenuItem> ieContextMenu(const CZELConfiguration &config);

} // namespace zel
