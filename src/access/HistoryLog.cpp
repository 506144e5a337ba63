// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/HistoryLog.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "access/HistoryJournal.h"
#include "config/Configuration.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace zel {

namespace {

// A field holding a line break would start a forged line of its own in a file that other
// programs read line by line.
void appendField(std::string &line, std::string_view field)
{
    for (char c : field)
        line += (c == '\r' || c == '\n') ? ' ' : c;
}

} // namespace

HistorySink::~HistorySink() = default;

void HistorySink::WriteListHistoryLine(const std::string &fileName, std::string_view text,
    std::string_view tag, bool force, const HistoryListLine &) const
{
    WriteHistoryLine(fileName, text, tag, force);
}

bool historyLineWanted(const CZELConfiguration &config, bool force)
{
    return force || config.Security.WriteHistoryFile;
}

CHistoryLog::CHistoryLog(
    const CZELConfiguration &config, Clock clock, platform::EnvLookup env, std::string timeLocale)
    : m_config(config)
    , m_clock(clock ? std::move(clock) : Clock([] { return std::time(nullptr); }))
    , m_env(env ? std::move(env) : platform::processEnvironment())
    , m_timeLocale(std::move(timeLocale))
{
}

std::string CHistoryLog::HistoryTimeText(std::time_t t) const
{
    struct tm local { };
    if (!::localtime_r(&t, &local))
        return "??:??";
    locale_t loc = ::newlocale(LC_TIME_MASK, m_timeLocale.c_str(), locale_t(nullptr));
    if (!loc)
        loc = ::newlocale(LC_TIME_MASK, "C", locale_t(nullptr));
    if (!loc)
        return "??:??";
    // Each part in at most 20 characters, as the shared file format has always had them.
    char date[21], time[21];
    const size_t dateLength = ::strftime_l(date, sizeof date, "%x", &local, loc);
    const size_t timeLength = ::strftime_l(time, sizeof time, "%X", &local, loc);
    ::freelocale(loc);
    if (dateLength == 0 || timeLength == 0)
        return "??:??";
    return std::string(date, dateLength) + '\t' + std::string(time, timeLength);
}

std::string CHistoryLog::formatHistoryLine(std::string_view station, std::string_view timeText,
    std::string_view tag, std::string_view text) const
{
    std::string line;
    line.reserve(station.size() + timeText.size() + tag.size() + text.size() + 8);
    appendField(line, station);
    line += '\t';
    line += timeText;
    line += '\t';
    appendField(line, tag);
    line += '\t';
    appendField(line, text);
    line += "\r\n";
    return line;
}

std::string CHistoryLog::stationName() const
{
    return platform::stationName(m_config.Security.StationEnvironmentVariable, m_env);
}

std::string CHistoryLog::historyFileName(
    const std::string &configured, std::string_view station) const
{
    std::string name = configured;
    if (m_config.Security.UseUniqueHistoryFiles) {
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.insert(dot, station);
    }
    if (auto expanded = platform::expandEnvironment(name, m_env))
        name = std::move(*expanded);
    return platform::toNativeSeparators(name);
}

void CHistoryLog::WriteHistoryLine(
    const std::string &fileName, std::string_view text, std::string_view tag, bool force) const
{
    writeLine(fileName, text, tag, force, nullptr);
}

void CHistoryLog::WriteListHistoryLine(const std::string &fileName, std::string_view text,
    std::string_view tag, bool force, const HistoryListLine &listLine) const
{
    writeLine(fileName, text, tag, force, &listLine);
}

void CHistoryLog::writeLine(const std::string &fileName, std::string_view text,
    std::string_view tag, bool force, const HistoryListLine *listLine) const
{
    if (!historyLineWanted(m_config, force))
        return;
    const std::string station = stationName();
    // The journal first: it never blocks, while the file below may wait for other terminals.
    if (m_journal)
        m_journal->send(station, tag, text, listLine);
    const std::string line = formatHistoryLine(station, HistoryTimeText(m_clock()), tag, text);
    const std::string path = historyFileName(fileName, station);
    if (path.empty())
        return;

    int fd = -1;
    for (int attempt = 0; attempt < kHistoryAttempts; ++attempt) {
        if (fd < 0) {
            // A name that cannot be opened is retried at once: nothing will change by waiting.
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd < 0)
                continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            platform::writeAll(
                fd, line); // a failed write (disk full) is as silent as everything else
            ::close(fd); // also releases the lock
            return;
        }
        // Another terminal is writing its line: give it a moment rather than spinning through
        // all attempts within microseconds.
        if (attempt + 1 < kHistoryAttempts)
            ::usleep(kHistoryRetryPauseMicroseconds);
    }
    if (fd >= 0)
        ::close(fd);
}

} // namespace zel
