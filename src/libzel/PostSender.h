// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace zel::hooks {

// The message bus's runtime folder: $XDG_RUNTIME_DIR/zel when XDG_RUNTIME_DIR is set and not
// empty, else /tmp/zel-<uid>.
std::string busFolder();

// Whether messages may be sent into folder: it is a directory (not a symlink to one), owned by
// this user, with no group or other permission bits. The library never creates it: the window
// it reports to has made it when it registered.
bool isPrivateFolder(const std::string &folder);

// The 32-byte posted-message datagram: "ZELP", version 1, the message, wParam and lParam, all
// little-endian, reserved fields 0.
std::array<unsigned char, 32> encodePost(uint32_t message, uint64_t wParam, int64_t lParam);

// Posts messages to windows of the bus: one datagram to <folder>/<handle>.post per message, on a
// datagram socket made once. Sending never blocks and its errors are ignored: a window that has
// gone, or whose queue is full, loses the message. Used by one thread at a time.
class PostSender {
public:
    PostSender() = default;
    ~PostSender();
    PostSender(const PostSender &) = delete;
    PostSender &operator=(const PostSender &) = delete;

    // Makes the socket for messages into folder. false with errno set when the socket cannot be
    // made; false with ENAMETOOLONG when the folder leaves no room for an endpoint name.
    bool open(const std::string &folder);
    void close();

    void post(uint64_t window, uint32_t message, uint64_t wParam, int64_t lParam);

private:
    int m_fd = -1;
    std::string m_folder;
    uint64_t m_addressOf = 0; // the window m_address names, 0 for none yet
    sockaddr_un m_address {};
    socklen_t m_addressLength = 0;
};

} // namespace zel::hooks
