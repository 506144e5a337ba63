// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rules/Commands.h"
#include "rules/KeyTable.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class CZELConfiguration;

// One numbered command: its menu text (with "&" mnemonics and, after a tab, the key it is
// reached by) and the status-bar prompt and tooltip, written as one text separated by "\n".
// Commands that no menu shows have an empty menu text; some have no prompt either.
struct CommandInfo {
    int id = 0;
    std::string_view menuText;
    std::string_view promptAndTooltip;
};

// Every command of CommandId except the ranges (bar folders, favorites), in the order of the
// program's command list.
std::span<const CommandInfo> commandTable();
// The command's entry; null for an id the table does not hold.
const CommandInfo *findCommand(int id);
// The status-bar prompt (before the "\n") and the tooltip (after it); empty when none.
std::string_view commandPrompt(int id);
std::string_view commandTooltip(int id);

// One entry of a menu model: a command item, a separator or a popup with entries of its own.
// The texts are the program's own texts (with their "&" mnemonics), never page text.
struct MenuEntry {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    int id = 0; // the command of a Command entry
    std::string text;
    std::vector<MenuEntry> children; // a Popup's entries

    static MenuEntry command(int id, std::string text);
    static MenuEntry separator();
    static MenuEntry popup(std::string text, std::vector<MenuEntry> children);
    bool operator==(const MenuEntry &) const = default;
};

// The application menu (the Menu button's drop-down) as the program defines it, before any
// pruning: New Tab (IE), Open, Print, Print Preview, the Zoom popup (position 4), separator
// (5), Properties, Clear Cookies, separator (8), Policy.
std::vector<MenuEntry> fullApplicationMenu();

// The application menu after the [MenuItems] keys, in this order, positions counting in the
// unpruned menu: AppSeparator2 FALSE removes position 8, AppSeparator1 FALSE position 5, an
// empty AppZoom the Zoom popup (4); then every command whose key is empty goes, inside the
// Zoom popup too: AppOpen, AppPrint, AppPrintPreview, AppZoomIncrease, AppZoomDecrease,
// AppZoomNormal, AppProperties, AppClearCookies, AppPolicy, AppOpenIETab. The keys decide only
// presence: items keep the menu's own texts. Properties is an item of the other engine's tabs
// only; a frame empties its key when it is created, so it is always removed here. A popup left
// without items stays (an empty sub-menu).
std::vector<MenuEntry> applicationMenu(const CZELConfiguration &config);

// The Zoom button's drop-down: Normal, Zoom In, Zoom Out.
std::vector<MenuEntry> zoomMenu();
// The site-log button's drop-down: Mark Site, Go to my jotter.
std::vector<MenuEntry> siteLogMenu();

// What the enabling of Cut, Copy and Paste looks at.
struct EditCommandContext {
    bool disableDynamicMenus = false; // [Browser] DisableDynamicMenus
    bool focusInEdit = false; // the last left click went into a text field or combo box
    bool addressEditExists = false; // the address box's edit field exists
    bool addressHasSelection = false; // ... and has a non-empty selection
    bool clipboardHasText = false;
    bool viewHasBrowser = false; // the active view's browser exists
};

// Whether Cut, Copy or Paste (menu item or button alike) is enabled: always with
// DisableDynamicMenus; after a click into a text field while the address box exists, Cut and
// Copy follow the address box's selection and Paste whether the clipboard holds text;
// otherwise all three follow whether the view's browser exists. Other ids: enabled.
bool editCommandEnabled(int id, const EditCommandContext &context);

} // namespace zel
