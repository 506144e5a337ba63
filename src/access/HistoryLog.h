// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Environment.h"

namespace zel {

class CZELConfiguration;
class HistoryJournal;

// The list line that decided a check, for sinks that keep it beside the line (the journal).
struct HistoryListLine {
    std::string_view file; // the list file's configured name
    size_t number = 0; // 1-based line number in the file
    std::string_view text; // the line as read
};

// Where decisions send their history and access-log lines. The program's sink is CHistoryLog,
// which appends them to the shared file; tests record them instead. Every sink applies
// historyLineWanted: a line goes nowhere when [Security] WriteHistoryFile is off, unless the
// caller forces it.
class HistorySink {
public:
    virtual ~HistorySink();

    // One line for fileName (callers pass [Files] HistoryFile) with its tag ("<t>", "<a+>", ...).
    // force: kept even with [Security] WriteHistoryFile off (only the "<d>" line uses it).
    // Never reports failure.
    virtual void WriteHistoryLine(const std::string &fileName, std::string_view text,
        std::string_view tag, bool force = false) const = 0;

    // The same line, written because a list line decided a check. The file log has no place
    // for the list line; sinks that do override this. By default it is WriteHistoryLine.
    virtual void WriteListHistoryLine(const std::string &fileName, std::string_view text,
        std::string_view tag, bool force, const HistoryListLine &listLine) const;
};

// The gate of every sink: [Security] WriteHistoryFile is on, or the line is forced.
bool historyLineWanted(const CZELConfiguration &config, bool force);

// The history and access log: one file, one line per event, shared between terminals.
//
// A line is "station TAB date TAB time TAB tag TAB text" and CR LF. Date and time are the
// short date (strftime %x) and time (%X) of the environment's LC_TIME locale, each at most 20
// characters; when either cannot be formatted the two fields are the single text "??:??".
// Line breaks inside a field are written as blanks so that a field can never start a line of
// its own.
//
// The file is opened for appending (never truncated), locked exclusively with an advisory
// lock (flock), written with one write() and closed again, for every line. When the open or
// the lock fails the writer tries again, 21 attempts in all: at once after a failed open,
// after kHistoryRetryPauseMicroseconds while another writer holds the lock. After that the
// line is dropped. No failure is reported.
class CHistoryLog : public HistorySink {
public:
    using Clock = std::function<std::time_t()>;

    static constexpr int kHistoryAttempts = 21;
    static constexpr int kHistoryRetryPauseMicroseconds = 1000;

    // config is read at every call ([Security] WriteHistoryFile, UseUniqueHistoryFiles,
    // StationEnvironmentVariable). clock defaults to the system clock, env to the process
    // environment; timeLocale names the LC_TIME locale ("" = the environment's).
    explicit CHistoryLog(const CZELConfiguration &config, Clock clock = {},
        platform::EnvLookup env = {}, std::string timeLocale = {});

    // Writes one line to fileName (callers pass [Files] HistoryFile) when historyLineWanted.
    void WriteHistoryLine(const std::string &fileName, std::string_view text, std::string_view tag,
        bool force = false) const override;
    void WriteListHistoryLine(const std::string &fileName, std::string_view text,
        std::string_view tag, bool force, const HistoryListLine &listLine) const override;

    // Every line written (whatever becomes of the file) also goes to journal, which decides by
    // [Security] HistoryToJournal whether to send it. nullptr: the file only. The journal must
    // outlive this log.
    void setJournal(const HistoryJournal *journal) { m_journal = journal; }

    // The pieces, for tests and tools.
    // "date TAB time" of t in local time, or "??:??".
    std::string HistoryTimeText(std::time_t t) const;
    // The complete line with its CR LF.
    std::string formatHistoryLine(std::string_view station, std::string_view timeText,
        std::string_view tag, std::string_view text) const;
    // The file the line goes to: the station name inserted before the last "." when
    // UseUniqueHistoryFiles is on (a name without "." is left alone), then %NAME% expanded.
    std::string historyFileName(const std::string &configured, std::string_view station) const;
    std::string stationName() const;

private:
    void writeLine(const std::string &fileName, std::string_view text, std::string_view tag,
        bool force, const HistoryListLine *listLine) const;

    const CZELConfiguration &m_config;
    const HistoryJournal *m_journal = nullptr;
    Clock m_clock;
    platform::EnvLookup m_env;
    std::string m_timeLocale;
};

} // namespace zel
