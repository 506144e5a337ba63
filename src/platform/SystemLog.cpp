// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SystemLog.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zel::platform {

namespace {

// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
std::string_view cutUtf8(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t cut = limit;
    // text[cut] is the first byte left out; while it is a UTF-8 continuation byte (10xxxxxx), the
    // cut moves back so its whole sequence goes. Example: limit 4 on "abcé…", with é as C3 A9 at
    // bytes 3 and 4: text[4] is 0xA9, so cut becomes 3, and "abc" is returned.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

void appendJournalField(std::string &out, std::string_view name, std::string_view value)
{
    out += name;
    // A value with a line feed takes the binary form, since in the text form the line feed would
    // end the field early.
    if (value.find('\n') == std::string_view::npos) {
        out += '=';
        out += value;
    } else {
        out += '\n';
        // The length goes out least significant byte first, always eight bytes: a 5-byte value
        // gives 05 00 00 00 00 00 00 00.
        uint64_t length = value.size();
        for (int i = 0; i < 8; ++i) {
            out += static_cast<char>(length & 0xFF);
            length >>= 8;
        }
        out += value;
    }
    out += '\n';
}

// RFC 5424 header fields are printable US-ASCII without blanks, of a bounded length.
std::string headerField(std::string_view text, size_t limit)
{
    std::string out;
    // The text is cut to limit bytes first; bytes outside 33..126 (blanks, controls and, with a
    // signed char, every byte from 0x80 up) become '_'.
    for (char c : text.substr(0, std::min(text.size(), limit)))
        out += (c > 32 && c < 127) ? c : '_';
    return out.empty() ? std::string("-") : out;
}

void appendOneLine(std::string &out, std::string_view text)
{
    for (char c : text)
        out += (c == '\r' || c == '\n') ? ' ' : c;
}

std::string sdParamName(std::string_view fieldName)
{
    std::string name;
    // The name is cut to 32 bytes, upper case is lowered and bytes that would end the name or
    // element are dropped: "EXIT_CODE" gives "exit_code". An empty result makes the caller skip
    // the field.
    for (char c : fieldName.substr(0, std::min<size_t>(fieldName.size(), 32))) {
        if (c >= 'A' && c <= 'Z')
            name += static_cast<char>(c - 'A' + 'a');
        else if (c > 32 && c < 127 && c != '=' && c != ']' && c != '"')
            name += c;
    }
    return name;
}

bool meansNoReceiver(int error)
{
    // These errors mean nothing listens at the path, so the caller moves on to the next socket;
    // any other error means a receiver is there but could not take the entry.
    return error == ENOENT || error == ECONNREFUSED || error == ENOTSOCK || error == EACCES
        || error == ENOTDIR || error == EPROTOTYPE;
}

} // namespace

bool isJournalFieldName(std::string_view name)
{
    if (name.empty() || name.size() > 64 || name[0] == '_' || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

std::string encodeJournalEntry(
    const LogEntry &entry, std::string_view identifier, std::string_view fieldPrefix)
{
    std::string out;
    // The message and field values are cut to kJournalValueLimit; the identifier is sent as given.
    appendJournalField(out, "MESSAGE", cutUtf8(entry.message, SystemLog::kJournalValueLimit));
    appendJournalField(out, "PRIORITY", std::to_string(static_cast<int>(entry.priority)));
    appendJournalField(out, "SYSLOG_IDENTIFIER", identifier);
    for (const auto &[name, value] : entry.fields) {
        const std::string fullName = std::string(fieldPrefix) + name;
        // The check is on the prefixed name: with prefix "ZEL_", a field "exit" gives "ZEL_exit",
        // which fails on its lower case and is left out.
        if (isJournalFieldName(fullName))
            appendJournalField(out, fullName, cutUtf8(value, SystemLog::kJournalValueLimit));
    }
    return out;
}

std::string encodeSyslogEntry(const LogEntry &entry, std::string_view appName,
    std::string_view hostName, long processId, std::string_view messageId,
    std::string_view structuredDataId, const struct timespec &now)
{
    constexpr int kFacilityUser = 1;
    // PRI is facility times 8 plus severity: user (1) with Warning (4) gives "<12>1 ".
    std::string out
        = "<" + std::to_string(kFacilityUser * 8 + static_cast<int>(entry.priority)) + ">1 ";

    struct tm utc { };
    // The stamp stays "-", the nil value, when the time cannot be converted or formatted.
    char stamp[64] = "-";
    if (::gmtime_r(&now.tv_sec, &utc)) {
        char seconds[24];
        // tv_nsec / 1000 gives microseconds in six digits: 123456789 ns prints as .123456.
        if (std::strftime(seconds, sizeof seconds, "%Y-%m-%dT%H:%M:%S", &utc) > 0)
            std::snprintf(stamp, sizeof stamp, "%s.%06ldZ", seconds, now.tv_nsec / 1000);
    }
    out += stamp;
    out += ' ';
    out += headerField(hostName, 255);
    out += ' ';
    out += headerField(appName, 48);
    out += ' ';
    out += std::to_string(processId);
    out += ' ';
    out += headerField(messageId, 32);
    out += ' ';

    // The element is written even when no field survives, then as "[SD-ID]" alone.
    std::string data = "[" + headerField(structuredDataId, 32);
    for (const auto &[name, value] : entry.fields) {
        const std::string param = sdParamName(name);
        if (param.empty())
            continue;
        data += ' ';
        data += param;
        data += "=\"";
        for (char c : cutUtf8(value, SystemLog::kSyslogValueLimit)) {
            if (c == '"' || c == '\\' || c == ']')
                data += '\\';
            data += (c == '\r' || c == '\n') ? ' ' : c;
        }
        data += '"';
    }
    data += ']';
    out += data;
    if (!entry.message.empty()) {
        out += ' ';
        appendOneLine(out, cutUtf8(entry.message, SystemLog::kSyslogValueLimit));
    }
    return out;
}

SystemLog::SystemLog(Options options)
    : m_options(std::move(options))
{
    char host[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends a truncated name; on
    // failure the host name stays empty and is sent as "-".
    if (::gethostname(host, sizeof host - 1) == 0)
        m_hostName = host;
    // On failure m_socket stays -1 and every sendTo reports EBADF, which counts as a drop.
    m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

SystemLog::~SystemLog()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

bool SystemLog::sendTo(const std::string &path, std::string_view datagram, int *error) const
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // An empty or too long path reports ENOENT, which send treats as no receiver there.
    if (m_socket < 0 || path.empty() || path.size() >= sizeof address.sun_path) {
        *error = m_socket < 0 ? EBADF : ENOENT;
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const ssize_t sent = ::sendto(m_socket, datagram.data(), datagram.size(),
        MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&address),
        socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1));
    if (sent == static_cast<ssize_t>(datagram.size()))
        return true;
    *error = sent < 0 ? errno : EMSGSIZE;
    return false;
}

SystemLog::Route SystemLog::send(const LogEntry &entry)
{
    LogEntry withCount;
    const LogEntry *toSend = &entry;
    // exchange takes the unreported count and resets it in one step, so of concurrent sends only
    // one carries each loss.
    const uint64_t lostBefore = m_droppedUnreported.exchange(0);
    if (lostBefore > 0) {
        withCount = entry;
        withCount.fields.emplace_back("DROPPED", std::to_string(lostBefore));
        toSend = &withCount;
    }

    auto dropped = [&](Route route) {
        m_droppedTotal.fetch_add(1);
        // On failure the taken count goes back, plus this entry: 3 lost before and this one
        // failing leaves 4 for the next entry that gets through.
        m_droppedUnreported.fetch_add(lostBefore + 1);
        return route;
    };

    int error = 0;
    if (sendTo(m_options.journalSocket,
            encodeJournalEntry(*toSend, m_options.identifier, m_options.fieldPrefix), &error))
        return Route::Journal;
    // A journal that is there but failing drops the entry without trying syslog.
    if (!meansNoReceiver(error))
        return dropped(Route::Dropped);

    struct timespec now { };
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::string line = encodeSyslogEntry(*toSend, m_options.identifier, m_hostName,
        static_cast<long>(::getpid()), m_options.messageId, m_options.structuredDataId, now);
    if (sendTo(m_options.syslogSocket, line, &error))
        return Route::Syslog;
    if (!meansNoReceiver(error))
        return dropped(Route::Dropped);

    // exchange lets only the first unreachable send of this SystemLog print the line, even among
    // concurrent sends.
    if (m_options.reportUnreachable && !m_unreachableReported.exchange(true))
        std::fprintf(stderr,
            "zel: neither the journal (%s) nor syslog (%s) can be reached; log entries for them "
            "are dropped\n",
            m_options.journalSocket.c_str(), m_options.syslogSocket.c_str());
    return dropped(Route::Unreachable);
}

SystemLog::Options systemLogOptions(const EnvLookup &env)
{
    SystemLog::Options options;
    // An empty value keeps the default socket.
    if (auto path = env("ZEL_JOURNAL_SOCKET"); path && !path->empty())
        options.journalSocket = *path;
    if (auto path = env("ZEL_SYSLOG_SOCKET"); path && !path->empty())
        options.syslogSocket = *path;
    return options;
}

} // namespace zel::platform
