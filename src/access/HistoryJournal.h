// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "access/HistoryLog.h"
#include "platform/SystemLog.h"

namespace zel {

class CZELConfiguration;

// The history and access log's lines as entries of the system's log, for terminals whose lines
// an administrator collects centrally (docs/fleet.md). CHistoryLog hands each line it writes
// here; with [Security] HistoryToJournal on, the line becomes one entry:
//   MESSAGE      "tag text" (the tag, a blank, the line's text)
//   PRIORITY     warning for the denial tags "<a->" and "<d>", notice for "<e>", else info
//   ZEL_TAG      the tag
//   ZEL_STATION  the station name (empty when the variable is not set)
//   ZEL_ADDRESS  the line's text: the tested address for every tag but "<e>" and "<ur>",
//                whose text is a message
//   ZEL_LIST_FILE, ZEL_LIST_LINE, ZEL_LIST_ENTRY  the list file, the 1-based number and the
//                text of the list line that decided, for lines a list line decided
// (syslog gets the same fields in lower case without the prefix, as structured data).
// The file log is not affected either way. Called from any thread that writes history lines.
class HistoryJournal {
public:
    // config is read at every call. log must outlive this object.
    HistoryJournal(const CZELConfiguration &config, platform::SystemLog &log);

    // Sends one line when [Security] HistoryToJournal is on (the caller has already applied the
    // history gate). listLine: the list line that decided, or nullptr.
    void send(std::string_view station, std::string_view tag, std::string_view text,
        const HistoryListLine *listLine) const;

    // The entry for one line, whatever the key says.
    static platform::LogEntry entryFor(std::string_view station, std::string_view tag,
        std::string_view text, const HistoryListLine *listLine);

private:
    const CZELConfiguration &m_config;
    platform::SystemLog &m_log;
};

} // namespace zel
