// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace zel {

class CZELConfiguration;

// The command ids of the custom context menu.
enum ContextMenuCommand : int {
    MenuSeparator = 0,
    MenuBack = 100,
    MenuForward = 101,
    MenuReload = 102,
    MenuCut = 112,
    MenuCopy = 113,
    MenuPaste = 114,
    MenuPrint = 131,
    MenuViewSource = 132,
    MenuSpellingFirst = 200, // 200..204: the dictionary suggestions
    MenuNoSuggestions = 205,
    MenuSaveTarget = 26700,
    MenuSavePicture = 26701,
    MenuSearch = 26800,
};

// What the page reports where the menu was asked for.
struct ContextMenuContext {
    bool misspelled = false; // the page reports a misspelled word
    std::vector<std::string> suggestions; // its dictionary suggestions
    bool canGoBack = false;
    bool canGoForward = false;
    bool canCut = false;
    bool canCopy = false;
    bool canPaste = false;
    bool onLink = false;
    bool onMedia = false; // an image, audio or file
    std::string selectedText;
};

struct ContextMenuItem {
    int command = MenuSeparator;
    std::string label;
    bool enabled = true;
    bool operator==(const ContextMenuItem &) const = default;
};

// The custom context menu of [Security] UseCustomContextMenu, from the [ContextMenu] labels
// (an empty label leaves its item out), in this order: spelling suggestions (up to five) or
// the "no suggestions" item and a separator, Back, Forward, separator 0, Save Target,
// separator 1, Save Picture, separator 2, Cut, Copy, Paste, Search ("<label> "<selection>""
// only with a selection), separator 3, Print, Refresh, separator 5, View Source.
std::vector<ContextMenuItem> customContextMenu(
    const CZELConfiguration &config, const ContextMenuContext &context);

} // namespace zel
