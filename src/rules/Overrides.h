// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The administrator's override keywords: which action a typed keyword stands for, and how a
// Logoff or Shutdown modifier ends the session.

#include "config/Configuration.h"

#include <optional>
#include <string>

namespace zel {

// What a typed override command asks for. None: nothing was typed. About: the About box.
// NotFound: no keyword matched. The others are the [Overrides] keys of the same name.
enum class OverrideAction {
    None,
    About,
    ExitBrowser,
    Logoff,
    Shutdown,
    ResetActvityTime,
    ReReadINIFile,
    OpenSysedit,
    OpenRegedit,
    OpenExplorer,
    DisableFilters,
    ShowAddressBar,
    ClearCookies,
    NotFound,
};

// Whether command is the word "about" in any letter case; it needs no key and is tried first.
bool IsAboutCommand(const std::string &command);

// Which action command stands for. An empty command is None; "about" in any letter case is
// About, whatever the keys hold. Then the keys in this order: ExitBrowser, Logoff, Shutdown,
// ResetActvityTime, ReReadINIFile, OpenSysedit, OpenRegedit, OpenExplorer, DisableFilters,
// ShowAddressBar, ClearCookies; the first whose value is not empty and equals command exactly
// (letter case and spaces count) or equals commandHash without regard to the case of letters
// wins (so a key may hold the keyword or the 64 hex digits of its SHA-256 digest). No match:
// NotFound. [Overrides] OverrideURLKeyword is not one of the keywords.
OverrideAction MatchOverrideCommand(
    const OverridesKeys &overrides, const std::string &command, const std::string &commandHash);

// The session-end flags (SessionEndFlags) a Logoff or Shutdown keyword asks for with its
// modifier, compared without regard to letter case. Logoff: "" log off, "force" log off
// forced. Shutdown: "" power off, "force" power off forced, "restart" reboot, "forcerestart"
// reboot forced. Any other modifier, and any other action: nullopt (nothing is ended).
std::optional<unsigned> OverrideSessionEndFlags(OverrideAction action, const std::string &modifier);

} // namespace zel
