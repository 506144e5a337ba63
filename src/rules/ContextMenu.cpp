// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/ContextMenu.h"

#include "config/Configuration.h"

namespace zel {

std::vector<ContextMenuItem> customContextMenu(
    const CZELConfiguration &config, const ContextMenuContext &context)
{
    const auto &labels = config.ContextMenu;
    std::vector<ContextMenuItem> menu;
    // add drops any item whose label is empty, so a blank [ContextMenu] label removes that item.
    // Items that cannot act right now are still listed, with enabled false.
    auto add = [&menu](int command, const std::string &label, bool enabled = true) {
        if (!label.empty())
            menu.push_back({ command, label, enabled });
    };
    auto separator = [&menu](bool wanted) {
        if (wanted)
            menu.push_back({ MenuSeparator, {}, true });
    };

    // The spelling part appears only for a misspelled word with a non-empty Spelling label. At
    // most five suggestions are shown, taking ids 200 to 204, and each suggestion is its own
    // label.
    if (context.misspelled && !labels.Spelling.empty()) {
        for (size_t i = 0; i < context.suggestions.size() && i < 5; ++i)
            add(MenuSpellingFirst + static_cast<int>(i), context.suggestions[i]);
        // With no suggestions, a single item carries the Spelling label itself under
        // MenuNoSuggestions.
        if (context.suggestions.empty())
            add(MenuNoSuggestions, labels.Spelling);
        separator(true);
    }
    add(MenuBack, labels.Back, context.canGoBack);
    add(MenuForward, labels.Forward, context.canGoForward);
    separator(labels.Separator0);
    add(MenuSaveTarget, labels.SaveTarget, context.onLink);
    separator(labels.Separator1);
    add(MenuSavePicture, labels.SavePicture, context.onMedia);
    separator(labels.Separator2);
    add(MenuCut, labels.Cut, context.canCut);
    add(MenuCopy, labels.Copy, context.canCopy);
    add(MenuPaste, labels.Paste, context.canPaste);
    // The selection is quoted after the label: label Search and selection cat give: Search "cat".
    if (!context.selectedText.empty() && !labels.Search.empty())
        add(MenuSearch, labels.Search + " \"" + context.selectedText + "\"");
    separator(labels.Separator3);
    add(MenuPrint, labels.Print);
    add(MenuReload, labels.Refresh);
    separator(labels.Separator5);
    add(MenuViewSource, labels.ViewSource);
    return menu;
}

} // namespace zel
