// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/HistoryJournal.h"

#include "config/Configuration.h"

#include <string>

namespace zel {

HistoryJournal::HistoryJournal(const CZELConfiguration &config, platform::SystemLog &log)
    : m_config(config)
    , m_log(log)
{
}

// Builds the entry from its arguments alone and reads no configuration, so send and any other
// caller get the same entry whatever the journal key says.
platform::LogEntry HistoryJournal::entryFor(std::string_view station, std::string_view tag,
    std::string_view text, const HistoryListLine *listLine)
{
    platform::LogEntry entry;
    // Refusals are what an administrator watching many terminals filters for first.
    if (tag == "<a->" || tag == "<d>")
        entry.priority = platform::LogPriority::Warning;
    else if (tag == "<e>")
        entry.priority = platform::LogPriority::Notice;
    // The message is the tag, one blank, then the text: tag "<a->" with text "example.org" gives
    // "<a-> example.org".
    entry.message = std::string(tag) + ' ' + std::string(text);
    entry.fields.emplace_back("TAG", std::string(tag));
    entry.fields.emplace_back("STATION", std::string(station));
    entry.fields.emplace_back("ADDRESS", std::string(text));
    // The three list fields are added only when a list line decided; with nullptr the entry
    // carries just tag, station and address.
    if (listLine) {
        entry.fields.emplace_back("LIST_FILE", std::string(listLine->file));
        entry.fields.emplace_back("LIST_LINE", std::to_string(listLine->number));
        entry.fields.emplace_back("LIST_ENTRY", std::string(listLine->text));
    }
    return entry;
}

void HistoryJournal::send(std::string_view station, std::string_view tag, std::string_view text,
    const HistoryListLine *listLine) const
{
    // The key is read at every call, so turning HistoryToJournal on or off applies from the next
    // line; when it is off, no entry is built or sent.
    if (!m_config.Security.HistoryToJournal)
        return;
    m_log.send(entryFor(station, tag, text, listLine));
}

} // namespace zel
