// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rules/Commands.h"

#include <string>

class QMenu;

namespace zel {

// What the bars and the status bar ask of the window that carries them (implemented by the
// frame, above this folder). UI thread only.
class BarHost {
public:
    virtual ~BarHost() = default;
    // A button or pane sends its command, the way every command of the window arrives.
    virtual void onBarCommand(int id) = 0;
    // Whether a command's button is enabled and checked now.
    virtual CommandState barCommandState(int id) const = 0;
    // The menu of a drop-down button, built for this use and owned by the caller; null: none.
    virtual QMenu *barDropDownMenu(int menuCommandId) = 0;
    // Text typed into the address box, for the active view's navigation (search rules, then
    // the access decision like any link).
    virtual void navigateTo(const std::string &text) = 0;
    // The address of a shortcut button, loaded as it stands (through the access decision).
    virtual void loadAddress(const std::string &address) = 0;
    // The administrator override command (the address box's override keyword).
    virtual void runOverrideCommand() = 0;
};

} // namespace zel
