// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/CommandTable.h"

#include "config/Configuration.h"

#include <algorithm>
#include <array>

namespace zel {

namespace {

using namespace CommandId;

// std::array takes its size from the initializer, so adding a CommandInfo needs no count.
// findCommand searches it in order and returns the first entry whose id matches.
constexpr std::array kCommands = {
    CommandInfo { NewTab, "New &Tab\tCtrl+T", "Open new tab\nNew Tab" },
    CommandInfo { NewIETab, "New Tab (IE)\tCtrl+I", "Open new Internet Explorer tab\nNew IE Tab" },
    CommandInfo { NewWindow, "&New Window\tCtrl+N", "Open new window\nNew Window" },
    CommandInfo { CloseTab, "Close Tab\tCtrl+W", "Close the current tab or window\nClose" },
    CommandInfo { Open, "&Open", "Open an URL\nOpen" },
    CommandInfo { DisableNewWindows, "Disable New Windows",
        "Disable new windows and tabs (pop-ups)\nDisable New Windows" },
    CommandInfo { Print, "Print\tCtrl-P", "Print web page\nPrint" },
    CommandInfo {
        PrintPreview, "Print Preview", "Preview web page before printing\nPrint Preview" },
    CommandInfo { Save, "&Save\tCtrl+S", "Save the active document\nSave" },
    CommandInfo { Properties, "Properties", "View properties of web page\nProperties" },
    CommandInfo { Exit, "E&xit", "Exit Quillon\nExit" },
    CommandInfo { Cut, "Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard\nCut" },
    CommandInfo { Copy, "&Copy\tCtrl+C", "Copy the selection and put it on the Clipboard\nCopy" },
    CommandInfo { Paste, "&Paste\tCtrl+V", "Insert Clipboard contents\nPaste" },
    CommandInfo { Find, "&Find\tCtrl+F", "Find the specified text\nFind" },
    CommandInfo { Stop, "Stop", "Stop navigation in current page\nStop" },
    CommandInfo { Refresh, "Refresh", "Refresh current page\nRefresh" },
    CommandInfo { ScrollUp, "Scroll Up", "Scroll Up\nScroll Up" },
    // The prompt's spelling is the program's own text.
    CommandInfo { ScrollDown, "Scroll Down", "Scoll Down\nScoll Down" },
    CommandInfo { Home, "Home", "Go to home page\nHome" },
    CommandInfo { Back, "Back", "Go to previous page\nBack" },
    CommandInfo { Forward, "Forward", "Go to next page\nForward" },
    CommandInfo { Address, "Address", "Navigate to Address\nGo" },
    CommandInfo {
        MarkSite, "&Mark Site\tCtrl-M", "Open jotter window and mark web site\nMark Site" },
    CommandInfo {
        GoToJotter, "Go to my &jotter\tCtrl-E", "Navigate to jotter site\nGo to jotter web site" },
    CommandInfo { ZoomNormal, "Normal\tCtrl+0", "Zoom browser window to normal zoom\nZoom Normal" },
    CommandInfo { ZoomIn, "Zoom In\tCtrl +", "Increment zoom in browser window\nIncrement Zoom" },
    CommandInfo { ZoomOut, "Zoom Out\tCtrl -", "Decrement zoom in browser window\nDecrement Zoom" },
    CommandInfo { StatusBar, "&Status Bar", "Show or hide the status bar\nToggle Status Bar" },
    CommandInfo { About, "&About ZEL...", "\nAbout" },
    CommandInfo { Policy, "Policy...", "Display policy information\nPolicy" },
    CommandInfo { Overrides, "", "" },
    CommandInfo { FocusAddress, "", "" },
    CommandInfo { AddressEnter, "", "Enter Address to Navigate to\nURL Address" },
    CommandInfo { FavoritesMenu, "", "Navigate to Favorite web site\nFavorites" },
    CommandInfo { JotterMenu, "", "Open web site or mark page\njotter" },
    CommandInfo { AppMenu, "", "Application Menu\nMenu" },
    CommandInfo { ZoomMenu, "", "Zoom web page\nZoom" },
    CommandInfo { Compatibility, "", "Open ZEL in IE compatibility mode\nCompatibility" },
    CommandInfo { AlternateOverrides, "", "" },
    CommandInfo { ClearCookies, "Clear Cookies", "Clear the browser cookies\nClear Cookies" },
    CommandInfo { TheaterMode, "", "Toggle theater mode\nTheater Mode" },
    CommandInfo { SystemPrint, "", "" },
    CommandInfo { ZoomPane, "", "" },
    CommandInfo { Undo, "", "Undo the last action\nUndo" },
};

// The three zoom entries of the application menu and the Zoom drop-down; their own texts.
std::vector<MenuEntry> zoomEntries()
{
    // Built fresh on each call, so pruning in applicationMenu never reaches zoomMenu. These texts
    // carry no key after a tab, unlike the table's menuText.
    return {
        MenuEntry::command(ZoomNormal, "Normal"),
        MenuEntry::command(ZoomIn, "Zoom In"),
        MenuEntry::command(ZoomOut, "Zooms Out"),
    };
}

// Removes each Command entry with this id at the current level, then recurses into every remaining
// popup. Popups never match themselves, so a popup emptied this way stays in the menu.
void removeCommand(std::vector<MenuEntry> &entries, int id)
{
    std::erase_if(entries, [id](const MenuEntry &entry) {
        return entry.kind == MenuEntry::Kind::Command && entry.id == id;
    });
    for (MenuEntry &entry : entries)
        if (entry.kind == MenuEntry::Kind::Popup)
            removeCommand(entry.children, id);
}

} // namespace

std::span<const CommandInfo> commandTable()
{
    // A view of the static array, valid for the whole run of the program.
    return kCommands;
}

const CommandInfo *findCommand(int id)
{
    const auto found = std::find_if(kCommands.begin(), kCommands.end(),
        [id](const CommandInfo &command) { return command.id == id; });
    // Null for ids the table lacks, such as the bar-folder or favorites ranges.
    return found == kCommands.end() ? nullptr : &*found;
}

std::string_view commandPrompt(int id)
{
    const CommandInfo *command = findCommand(id);
    if (!command)
        return {};
    // When the text has no "\n", find gives npos and substr(0, npos) returns the whole text as the
    // prompt. An unknown id gives an empty prompt.
    return command->promptAndTooltip.substr(0, command->promptAndTooltip.find('\n'));
}

std::string_view commandTooltip(int id)
{
    const CommandInfo *command = findCommand(id);
    if (!command)
        return {};
    const size_t split = command->promptAndTooltip.find('\n');
    // About's "\nAbout" gives an empty prompt and the tooltip "About". An empty text gives both
    // empty.
    return split == std::string_view::npos ? std::string_view()
                                           : command->promptAndTooltip.substr(split + 1);
}

MenuEntry MenuEntry::command(int id, std::string text)
{
    MenuEntry entry;
    entry.kind = Kind::Command;
    entry.id = id;
    entry.text = std::move(text);
    return entry;
}

MenuEntry MenuEntry::separator()
{
    MenuEntry entry;
    // A separator keeps id 0, an empty text and no children, so operator== treats all separators
    // as equal.
    entry.kind = Kind::Separator;
    return entry;
}

MenuEntry MenuEntry::popup(std::string text, std::vector<MenuEntry> children)
{
    MenuEntry entry;
    entry.kind = Kind::Popup;
    entry.text = std::move(text);
    entry.children = std::move(children);
    return entry;
}

std::vector<MenuEntry> fullApplicationMenu()
{
    // applicationMenu erases positions 4, 5 and 8 by index, so inserting or reordering items here
    // shifts what those erases remove.
    return {
        MenuEntry::command(NewIETab, "New Tab (IE)\tCtrl+I"),
        MenuEntry::command(Open, "Open...\tCtrl-O"),
        MenuEntry::command(Print, "Print...\tCtrl-P"),
        MenuEntry::command(PrintPreview, "Print Preview..."),
        MenuEntry::popup("Zoom", zoomEntries()),
        MenuEntry::separator(),
        MenuEntry::command(Properties, "Properties"),
        MenuEntry::command(ClearCookies, "Clear Cookies"),
        MenuEntry::separator(),
        MenuEntry::command(Policy, "Policy..."),
    };
}

std::vector<MenuEntry> applicationMenu(const CZELConfiguration &config)
{
    const auto &keys = config.MenuItems;
    std::vector<MenuEntry> menu = fullApplicationMenu();
    // By position first, from the highest down, so that the earlier positions stay valid.
    if (!keys.AppSeparator2)
        menu.erase(menu.begin() + 8);
    // Example: if position 5 were erased first, Policy would move from 9 to 8, and erasing 8 would
    // then remove Policy instead of the separator.
    if (!keys.AppSeparator1)
        menu.erase(menu.begin() + 5);
    // Erasing the Zoom popup also removes its three zoom items, whatever their own keys are.
    if (keys.AppZoom.empty())
        menu.erase(menu.begin() + 4);

    // Each pair holds a command id and whether its key is empty. The zoom ids reach the items
    // inside the Zoom popup through removeCommand's recursion.
    const std::pair<int, bool> byKey[] = {
        { Open, keys.AppOpen.empty() },
        { Print, keys.AppPrint.empty() },
        { PrintPreview, keys.AppPrintPreview.empty() },
        { ZoomIn, keys.AppZoomIncrease.empty() },
        { ZoomOut, keys.AppZoomDecrease.empty() },
        { ZoomNormal, keys.AppZoomNormal.empty() },
        // The frame empties this key at creation: page properties belong to the other engine.
        { Properties, true },
        { ClearCookies, keys.AppClearCookies.empty() },
        { Policy, keys.AppPolicy.empty() },
        { NewIETab, keys.AppOpenIETab.empty() },
    };
    // Removing an id the menu no longer holds, such as the zoom items after the popup has gone,
    // changes nothing.
    for (const auto &[id, remove] : byKey)
        if (remove)
            removeCommand(menu, id);
    return menu;
}

std::vector<MenuEntry> zoomMenu()
{
    return zoomEntries();
}

std::vector<MenuEntry> siteLogMenu()
{
    return {
        MenuEntry::command(MarkSite, "&Mark Site\tCtrl-M"),
        MenuEntry::command(GoToJotter, "Go to my &jotter\tCtrl-E"),
    };
}

bool editCommandEnabled(int id, const EditCommandContext &context)
{
    // Only the three edit commands are ruled on here; every other id is enabled.
    if (id != Cut && id != Copy && id != Paste)
        return true;
    if (context.disableDynamicMenus)
        return true;
    // Example: focus in a text field, the address box exists, the clipboard holds text and nothing
    // is selected: Paste is enabled, Cut and Copy are not. With focus in an edit but no address
    // box, the result falls through to viewHasBrowser.
    if (context.focusInEdit && context.addressEditExists)
        return id == Paste ? context.clipboardHasText : context.addressHasSelection;
    return context.viewHasBrowser;
}

} // namespace zel
