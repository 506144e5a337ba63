// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The ways out that a configuration leaves a person at the terminal, or that it leaves the next
// person: what `zel --audit` reports. Each route is worked out from the same decisions the
// browser takes (the lockdown gate, the pop-up limit, the camera rule, the page command names,
// the loaded lists), so the audit cannot disagree with what the session does.
//
// A pure function of the configuration as ReadINI and LoadFilterLists left it.

#include <string>
#include <vector>

namespace zel {

class CZELConfiguration;

enum class EscapeRoute {
    AddressWithoutList, // any address can be typed and nothing checks it
    FileDialogs, // a page's file input (or printing into a file) opens a file dialog
    UnlimitedWindows, // a page may open tabs or second windows without limit
    NoInactivityReset, // nothing ends a session that a person walked away from
    CacheKept, // cookies, log-ins and history stay for the next person
    DownloadsOpenPrograms, // a download is opened with the desktop's handler
    PageCommandsForEverySite, // every page the lists allow may call the page commands
    MediaCapture, // a page may use the camera or the microphone
};

struct AuditFinding {
    EscapeRoute Route;
    // What a person can do, in a sentence, naming what the configuration says.
    std::string Text;
    // The keys that close the route, each as the administrator writes it with the value that
    // closes it ("[Security] DisableFileOpen=TRUE"); any one of them is enough unless the text
    // says otherwise.
    std::vector<std::string> ClosingKeys;
};

// The open routes, in the order of EscapeRoute; empty when none is open.
std::vector<AuditFinding> auditConfiguration(const CZELConfiguration &config);

// The findings as the report of `zel --audit`: per route "open: TEXT" and one "  close with: KEY"
// line per closing key; "No escape routes found.\n" when there are none.
std::string formatAudit(const std::vector<AuditFinding> &findings);

} // namespace zel
