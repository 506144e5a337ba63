// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The numbered commands of the browser windows: every user action that does not happen inside
// a page (menus, buttons, accelerators, the status bar) arrives as one of these. The numbers
// are observable (add-ons and other programs send them) and stay as they are.

namespace zel {

namespace CommandId {
enum : int {
    NewTab = 32772,
    NewIETab = 32860,
    NewWindow = 32773,
    CloseTab = 32777,
    Open = 57601,
    DisableNewWindows = 32842,
    Print = 57607,
    PrintPreview = 57609,
    Save = 57603,
    Properties = 32803,
    Exit = 57665,
    Cut = 57635,
    Copy = 57634,
    Paste = 57637,
    Find = 57636,
    Stop = 41007,
    Refresh = 41005,
    ScrollUp = 2004,
    ScrollDown = 2003,
    Home = 41003,
    Back = 41001,
    Forward = 41002,
    Address = 32820,
    MarkSite = 32812,
    GoToJotter = 32811,
    ZoomNormal = 32791,
    ZoomIn = 32792,
    ZoomOut = 32793,
    StatusBar = 59393,
    About = 57664,
    Policy = 32851,
    Overrides = 32804,
    FocusAddress = 32818,
    AddressEnter = 32819,
    FavoritesMenu = 32821,
    JotterMenu = 32813,
    AppMenu = 32823,
    ZoomMenu = 32865,
    Compatibility = 32837,
    AlternateOverrides = 32848,
    ClearCookies = 32868,
    TheaterMode = 57721,
    SystemPrint = 57501,
    ZoomPane = 3104,
    ShellBarFirst = 2816,
    ShellBarLast = 3071,
    KioskBarFirst = 3072,
    KioskBarLast = 3327,
    FavoriteFirst = 36352,
    FavoriteLast = 38400,
    Undo = 57643,
    // The window menu's Close (Alt+F4 in a page): the window closes under its close rules.
    CloseWindow = 61536,
};
} // namespace CommandId

// Whether a command's menu item or button is enabled, and whether it is checked.
struct CommandState {
    bool Enabled = true;
    bool Checked = false;
};

} // namespace zel
