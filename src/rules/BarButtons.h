// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window's bars hold, decided from the configuration without any toolkit: the resource
// buttons of the navigation bar, the tool bar and the kiosk bar with their captions, the folder
// buttons read from a folder of shortcut files, and the address box's rules for Enter.

#include <string>
#include <string_view>
#include <vector>

namespace zel {

class CZELConfiguration;

// One item of a bar in order: a command button with its caption, or a separator (Command 0).
struct BarItem {
    int Command = 0;
    std::string Caption;
    bool isSeparator() const { return Command == 0; }
};

// The resource buttons that stay, in resource order, with their captions ([Buttons] or
// [KioskButtons]); an empty caption removes a button. Separators stay where the resource has
// them, also next to removed buttons, so that positions such as KioskBarInsertAt count the
// same items whatever the captions remove.
// emulationOverride: the process was started with an engine-emulation switch of 1 or more,
// which removes the Compatibility button.
std::vector<BarItem> navigationBarItems(const CZELConfiguration &config, bool emulationOverride);
std::vector<BarItem> toolBarItems(const CZELConfiguration &config);
std::vector<BarItem> kioskBarItems(const CZELConfiguration &config);

// The command of a resource button whose caption belongs to its drop-down menu only (the
// application menu, zoom, favorites, site log): clicking it shows the menu.
bool isDropDownCommand(int command);

// --- folder buttons ---------------------------------------------------------------------------

enum class ShortcutKind {
    Url, // an Internet shortcut (".url"): the target is an address for the view
    Desktop, // a desktop entry (".desktop", Type=Application): the target is the file, started
};

struct FolderButton {
    ShortcutKind Kind = ShortcutKind::Url;
    std::string Target; // the address, or the full path of the desktop file
    std::string Label;
    std::string Icon; // Desktop: the entry's Icon value (a theme name or a path); else empty
    bool SeparatorAfter = false; // the file's name began with "~"
};

// The folder of [Files] ShellBarFolder or KioskBarFolder: a name without a separator (and one
// beginning with "./") is taken from programFolder; empty stays empty. Ends in "/".
std::string shortcutFolderPath(const std::string &configured, const std::string &programFolder);

// The folder's shortcut files as buttons, in byte order of their names: "*.url" files (the
// extension exactly in lower case) with the URL value of [InternetShortcut] (empty when
// absent), and "*.desktop" files whose [Desktop Entry] has Type=Application. Hidden files
// (leading "."), folders and anything else are skipped; a missing folder gives none. The label
// is the name without its extension; a leading "~" is dropped from it and asks for a separator
// after the button.
std::vector<FolderButton> readShortcutFolder(const std::string &folder);

// An Internet shortcut's target: [InternetShortcut] URL (empty when absent), at most 2048
// characters.
std::string internetShortcutTarget(std::string_view fileText);

// A desktop entry that starts a program: Exec split into its argument vector by the desktop
// entry quoting rules, field codes ("%f", "%U", ...) removed and "%%" made "%". Empty when the
// entry is not Type=Application, is hidden, or has no Exec.
struct DesktopEntry {
    std::string Name;
    std::string Icon;
    std::vector<std::string> Exec;
};
DesktopEntry parseDesktopEntry(std::string_view fileText);
std::vector<std::string> splitDesktopExec(std::string_view exec);

// Where the kiosk bar's folder buttons go among itemCount items (buttons and separators):
// [ToolBars] KioskBarInsertAt from 0 up, cut to itemCount; negative: before the last item.
int kioskInsertPosition(int insertAt, int itemCount);

// --- address box ------------------------------------------------------------------------------

enum class AddressAction {
    Nothing, // empty text
    Override, // the override keyword: clear the field, run the override command; no navigation
    Navigate, // hand Text to the view's navigation
};

struct AddressEnter {
    AddressAction Action = AddressAction::Nothing;
    std::string Text;
};

// Enter in the address box: the [Overrides] OverrideURLKeyword (exact, case-sensitive) runs the
// override command; with Ctrl held (and [Browser] DisableCtrlEnter off) the text becomes
// "www." + text + ".com".
AddressEnter decideAddressEnter(
    const CZELConfiguration &config, const std::string &text, bool ctrl);

// Whether a navigated text joins the address list: only when no entry begins with it
// (ASCII case-insensitive).
bool addressJoinsList(const std::vector<std::string> &list, std::string_view text);

} // namespace zel
