// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/Overrides.h"

#include "platform/SessionEnd.h"
#include "platform/Text.h"

#include <utility>

namespace zel {

bool IsAboutCommand(const std::string &command)
{
    return platform::equalsIgnoreCase(command, "about");
}

OverrideAction MatchOverrideCommand(
    const OverridesKeys &overrides, const std::string &command, const std::string &commandHash)
{
    // An empty command is answered before "about" and the keys are tried, so it can never be taken
    // for a keyword.
    if (command.empty())
        return OverrideAction::None;
    if (IsAboutCommand(command))
        return OverrideAction::About;

    // Pointers into overrides, in the documented order. The loop returns the first match, so when
    // two keys hold the same keyword the earlier one wins, e.g. ExitBrowser over Logoff.
    const std::pair<const std::string *, OverrideAction> table[] = {
        { &overrides.ExitBrowser, OverrideAction::ExitBrowser },
        { &overrides.Logoff, OverrideAction::Logoff },
        { &overrides.Shutdown, OverrideAction::Shutdown },
        { &overrides.ResetActvityTime, OverrideAction::ResetActvityTime },
        { &overrides.ReReadINIFile, OverrideAction::ReReadINIFile },
        { &overrides.OpenSysedit, OverrideAction::OpenSysedit },
        { &overrides.OpenRegedit, OverrideAction::OpenRegedit },
        { &overrides.OpenExplorer, OverrideAction::OpenExplorer },
        { &overrides.DisableFilters, OverrideAction::DisableFilters },
        { &overrides.ShowAddressBar, OverrideAction::ShowAddressBar },
        { &overrides.ClearCookies, OverrideAction::ClearCookies },
    };
    for (const auto &[value, action] : table) {
        // An unset key must not match. Without this check, an empty key would equal an empty
        // commandHash.
        if (value->empty())
            continue;
        // The hash side ignores case so that a digest pasted in capitals still matches; an
        // empty hash (none computed) can never equal a non-empty value.
        if (*value == command || platform::equalsIgnoreCase(*value, commandHash))
            return action;
    }
    return OverrideAction::NotFound;
}

std::optional<unsigned> OverrideSessionEndFlags(OverrideAction action, const std::string &modifier)
{
    // The modifier is compared without regard to letter case, so "Force" and "FORCE" both count as
    // "force".
    const auto is
        = [&modifier](const char *word) { return platform::equalsIgnoreCase(modifier, word); };
    switch (action) {
    case OverrideAction::Logoff:
        if (modifier.empty())
            return EWX_LOGOFF;
        if (is("force"))
            return EWX_LOGOFF | EWX_FORCE;
        // An unknown modifier such as "now" ends nothing; it does not fall back to the flags of
        // the bare keyword.
        return std::nullopt;
    case OverrideAction::Shutdown:
        if (modifier.empty())
            return EWX_POWEROFF;
        if (is("force"))
            return EWX_POWEROFF | EWX_FORCE;
        if (is("restart"))
            return EWX_REBOOT;
        if (is("forcerestart"))
            return EWX_REBOOT | EWX_FORCE;
        return std::nullopt;
    // Every other action, About and NotFound included, has no session-end flags.
    default:
        return std::nullopt;
    }
}

} // namespace zel
