// SPDX-License-Identifier: GPL-3.0-or-later
#include "libzel/PostSender.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zel::hooks {

namespace {

// "/<20 digits>.post": the longest endpoint name a handle makes.
constexpr size_t LongestEndpointName = 1 + 20 + 5;

void putLittleEndian(unsigned char *at, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

std::string busFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/zel";
    return "/tmp/zel-" + std::to_string(::getuid());
}

bool isPrivateFolder(const std::string &folder)
{
    struct stat st { };
    if (::lstat(folder.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::array<unsigned char, 32> encodePost(uint32_t message, uint64_t wParam, int64_t lParam)
{
    std::array<unsigned char, 32> datagram {};
    std::memcpy(datagram.data(), "ZELP", 4);
    putLittleEndian(datagram.data() + 4, 1, 2);
    putLittleEndian(datagram.data() + 8, message, 4);
    putLittleEndian(datagram.data() + 16, wParam, 8);
    putLittleEndian(datagram.data() + 24, static_cast<uint64_t>(lParam), 8);
    return datagram;
}

PostSender::~PostSender()
{
    close();
}

bool PostSender::open(const std::string &folder)
{
    close();
    if (folder.size() + LongestEndpointName >= sizeof m_address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    m_folder = folder;
    return true;
}

void PostSender::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_addressOf = 0;
}

void PostSender::post(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    if (m_fd < 0 || window == 0)
        return;
    // The address is built again only when the window changes, not for every event.
    if (window != m_addressOf) {
        m_address = {};
        m_address.sun_family = AF_UNIX;
        const int n = std::snprintf(m_address.sun_path, sizeof m_address.sun_path, "%s/%llu.post",
            m_folder.c_str(), static_cast<unsigned long long>(window));
        if (n < 0 || static_cast<size_t>(n) >= sizeof m_address.sun_path)
            return;
        m_addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + n + 1);
        m_addressOf = window;
    }
    const auto datagram = encodePost(message, wParam, lParam);
    // Errors are the receiver's state (gone, stale, queue full): the report is lost, as a message
    // posted to a window that no longer exists is.
    (void)::sendto(m_fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
        reinterpret_cast<const sockaddr *>(&m_address), m_addressLength);
}

} // namespace zel::hooks
