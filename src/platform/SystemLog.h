// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Environment.h"

// Entries for the system's log: the journal through its native protocol, or a syslog daemon
// through the local socket when there is no journal. Nothing here ever blocks: an entry that the
// receiver cannot take at once is dropped and counted.
namespace zel::platform {

// Severities as syslog and the journal number them.
enum class LogPriority : int {
    Error = 3,
    Warning = 4,
    Notice = 5,
    Info = 6,
};

// One entry: the human-readable message and the structured fields beside it. Field names are
// upper case letters, digits and "_" (the journal's rule) without the program's prefix; the
// journal gets them as <prefix><NAME>, syslog as <name> in lower case inside one
// structured-data element.
struct LogEntry {
    LogPriority priority = LogPriority::Info;
    std::string message;
    std::vector<std::pair<std::string, std::string>> fields;
};

// Whether name may be a journal field name: 1..64 characters of A-Z, 0-9 and "_", not starting
// with "_" or a digit.
bool isJournalFieldName(std::string_view name);

// The journal's native datagram: "NAME=value\n" per field, or, for a value holding a line feed,
// "NAME\n", its length as 64-bit little-endian number, the value and "\n". Carries MESSAGE,
// PRIORITY, SYSLOG_IDENTIFIER and each field with fieldPrefix put in front. Fields whose name
// is not a journal field name once prefixed are left out.
std::string encodeJournalEntry(
    const LogEntry &entry, std::string_view identifier, std::string_view fieldPrefix);

// An RFC 5424 message for the local syslog socket: "<PRI>1 TIMESTAMP HOST APP PROCID MSGID
// [SD-ID name="value" ...] MESSAGE", facility user. TIMESTAMP is now in UTC with microseconds;
// an empty host name or message id is the nil value "-". Parameter values escape '"', '\' and
// ']' with a backslash; line breaks in any part become blanks, so an entry stays one line in
// the daemon's files.
std::string encodeSyslogEntry(const LogEntry &entry, std::string_view appName,
    std::string_view hostName, long processId, std::string_view messageId,
    std::string_view structuredDataId, const struct timespec &now);

// Sends entries to the journal, or to syslog when the journal's socket is not there.
//
// One unconnected non-blocking datagram socket, opened by the constructor; every send is one
// sendto() with MSG_DONTWAIT. The journal is tried first; when its socket is missing or refuses
// (ENOENT, ECONNREFUSED, ENOTSOCK, EACCES) the entry goes to the syslog socket. A receiver that
// is there but busy (EAGAIN, ENOBUFS) or an entry too big for it (EMSGSIZE) drops the entry;
// drops are counted, and the next entry that arrives carries the count of those lost before it
// (field DROPPED). The first time neither socket can be reached one line says so on stderr.
//
// Thread-safe: sends may come from any thread at once.
class SystemLog {
public:
    static constexpr const char *kJournalSocket = "/run/systemd/journal/socket";
    static constexpr const char *kSyslogSocket = "/dev/log";
    // Values longer than this are cut (at a UTF-8 character boundary) before sending: a syslog
    // daemon's default message size is 8 KiB, the journal's datagrams are kept well below the
    // socket's buffer.
    static constexpr size_t kJournalValueLimit = 32 * 1024;
    static constexpr size_t kSyslogValueLimit = 2 * 1024;

    struct Options {
        std::string identifier = "zel"; // SYSLOG_IDENTIFIER, the syslog APP-NAME
        std::string fieldPrefix = "ZEL_"; // before each field name in the journal
        std::string messageId = "history"; // the syslog MSGID
        std::string structuredDataId = "zel@32473"; // the syslog SD-ID
        std::string journalSocket = kJournalSocket;
        std::string syslogSocket = kSyslogSocket;
        // Whether the first entry that reaches neither socket says so on stderr. Off where the
        // entry's text goes to stderr anyway.
        bool reportUnreachable = true;
    };

    enum class Route {
        Journal, // the journal took it
        Syslog, // the syslog socket took it
        Dropped, // a receiver is there but could not take it now
        Unreachable, // neither socket is there
    };

    explicit SystemLog(Options options);
    ~SystemLog();
    SystemLog(const SystemLog &) = delete;
    SystemLog &operator=(const SystemLog &) = delete;

    Route send(const LogEntry &entry);

    // Entries dropped or unreachable since the start.
    uint64_t droppedEntries() const { return m_droppedTotal.load(); }

private:
    bool sendTo(const std::string &path, std::string_view datagram, int *error) const;

    Options m_options;
    std::string m_hostName;
    int m_socket = -1;
    std::atomic<uint64_t> m_droppedTotal { 0 };
    std::atomic<uint64_t> m_droppedUnreported { 0 };
    std::atomic<bool> m_unreachableReported { false };
};

// The program's options: the defaults, with the sockets moved by ZEL_JOURNAL_SOCKET and
// ZEL_SYSLOG_SOCKET when set and not empty. The variables exist for tests, which run their own
// receivers; an installation leaves them unset.
SystemLog::Options systemLogOptions(const EnvLookup &env);

} // namespace zel::platform
