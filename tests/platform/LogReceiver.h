// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zel::test {

// A datagram socket bound at a path, standing in for the journal's or syslog's socket.
class DatagramReceiver {
public:
    explicit DatagramReceiver(std::string path)
        : m_path(std::move(path))
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        ::unlink(m_path.c_str());
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            std::abort();
    }
    ~DatagramReceiver()
    {
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    DatagramReceiver(const DatagramReceiver &) = delete;
    DatagramReceiver &operator=(const DatagramReceiver &) = delete;

    // The next datagram, or nullopt when none comes within timeoutMs.
    std::optional<std::string> receive(int timeoutMs = 2000)
    {
        pollfd p { m_fd, POLLIN, 0 };
        if (::poll(&p, 1, timeoutMs) <= 0)
            return std::nullopt;
        std::string buffer(256 * 1024, '\0');
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (n < 0)
            return std::nullopt;
        buffer.resize(size_t(n));
        return buffer;
    }

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
};

// The fields of one datagram of the journal's native protocol, parsed the way the journal does:
// "NAME=value\n", or "NAME\n" followed by a 64-bit little-endian length, the value and "\n".
// nullopt when the datagram does not follow the format.
inline std::optional<std::map<std::string, std::string>> parseJournalEntry(const std::string &data)
{
    std::map<std::string, std::string> fields;
    size_t at = 0;
    while (at < data.size()) {
        const size_t end = data.find('\n', at);
        if (end == std::string::npos)
            return std::nullopt;
        const std::string line = data.substr(at, end - at);
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            fields[line.substr(0, equals)] = line.substr(equals + 1);
            at = end + 1;
            continue;
        }
        if (end + 1 + 8 > data.size())
            return std::nullopt;
        uint64_t length = 0;
        for (int i = 7; i >= 0; --i)
            length = (length << 8) | static_cast<unsigned char>(data[end + 1 + size_t(i)]);
        const size_t valueAt = end + 1 + 8;
        if (valueAt + length + 1 > data.size() || data[valueAt + length] != '\n')
            return std::nullopt;
        fields[line] = data.substr(valueAt, length);
        at = valueAt + length + 1;
    }
    return fields;
}

} // namespace zel::test
