// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MessageWire.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Window messages between processes of one user. A receiving window has a 64-bit handle and two
// Unix domain socket endpoints in the per-user message folder: "<handle>.post" takes posted
// messages (one datagram each, fire and forget), "<handle>.send" takes send-copydata requests
// (one stream connection each, answered with the handler's result). A class index file
// "class-<CLASS>" names the last window registered under a class name, so senders find windows
// by class. docs/message-bus.md describes the folder, the files and the records.
//
// The receiver checks the sender's user id on every datagram and connection before it reads
// the record; the 0700 folder keeps other users out in the first place.
namespace zel::platform {

// The per-user message folder: $XDG_RUNTIME_DIR/zel when that variable is set and not empty,
// else /tmp/zel-<uid>. Created with mode 0700 when missing. nullopt, with a one-line reason in
// *error, when it cannot be created or is unsafe: not a folder, a symbolic link, owned by
// another user, or with any group or other permission bit. Nothing is bound or sent then.
std::optional<std::string> messageFolder(std::string *error = nullptr);

// Class names are 1..64 characters of A-Z, a-z, 0-9, "_" and "-"; anything else is refused
// everywhere (it would become part of a file name).
bool isValidClassName(std::string_view className);

// The process that owns a handle: handles are (pid << 20) | n with n counting from 1 in each
// process.
constexpr uint64_t kHandleCounterBits = 20;
constexpr int64_t ownerOfHandle(uint64_t handle)
{
    return static_cast<int64_t>(handle >> kHandleCounterBits);
}

// One receiving window. Not thread-safe: one thread creates it, polls its two descriptors (the
// program wraps them in QSocketNotifier), reads and serves, and destroys it.
class MessageWindow {
public:
    // Answer of a send-copydata handler: a result, or nullopt for "not handled" (the sender gets
    // flags 0 and result 0, the default window procedure's answer).
    using CopyDataHandler
        = std::function<std::optional<int64_t>(uint64_t code, std::span<const std::byte> data)>;
    using PostHandler = std::function<void(const PostedMessage &message)>;

    // Takes the next handle of this process, binds both endpoints and points the class index at
    // the new window (the last window registered under a class wins). Sweeps the endpoint and
    // index files of processes that no longer exist first. nullptr with a one-line reason in
    // *error when the class name is invalid, the folder unsafe or a socket cannot be bound.
    static std::unique_ptr<MessageWindow> create(
        std::string_view className, std::string *error = nullptr);
    // Closes and removes both endpoints, and the class index entry when it still names this
    // window (a later window of the class keeps its entry).
    ~MessageWindow();
    MessageWindow(const MessageWindow &) = delete;
    MessageWindow &operator=(const MessageWindow &) = delete;

    uint64_t handle() const { return m_handle; }
    const std::string &className() const { return m_className; }
    // Non-blocking datagram socket, readable while posts wait.
    int postDescriptor() const { return m_postFd; }
    // Non-blocking listening socket, readable while senders wait to connect.
    int sendDescriptor() const { return m_sendFd; }

    // Reads every waiting datagram without blocking and calls onPost, in arrival order, for each
    // valid post that carries the credentials of this user. Others are dropped unread.
    void readPosts(const PostHandler &onPost);

    // Accepts waiting connections until none is left. For each connection of this user it reads
    // one request, calls onCopyData and writes the answer (flags 1 and the handler's result, or
    // flags 0 and 0 when it returns nullopt). A request that declares more than kMaxCopyData
    // bytes is answered with flags 0 and 0 at once; one that is not complete within one second
    // of its acceptance, has a wrong magic or version, or comes from another user is dropped
    // without an answer. The handler may destroy this window: the call then returns once that
    // request is answered.
    void serveCopyData(const CopyDataHandler &onCopyData);

private:
    MessageWindow() = default;
    void serveOne(int connection, const CopyDataHandler &onCopyData);

    std::string m_folder; // ends in "/"
    std::string m_className;
    uint64_t m_handle = 0;
    int m_postFd = -1;
    int m_sendFd = -1;
    // Reset by the destructor; a handler that destroys the window ends the loops that called it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The window the class index names, when it still lives; 0 when there is none or the class
// name is invalid. A stale entry (its process gone, or its endpoint refusing connections) is
// removed with the endpoint files it names.
uint64_t FindWindowByClass(std::string_view className);

// Whether a window with this handle is receiving: its process exists and its send endpoint
// accepts connections. A stale handle's files are removed.
bool WindowExists(uint64_t handle);

// Posts one message without waiting. true when the datagram went to the window's queue. false
// with errno set otherwise: ENOENT no such window (ECONNREFUSED: a stale one, now removed),
// EAGAIN the window's queue is full and the message was not posted, EINVAL handle 0, EACCES
// the message folder is unsafe.
bool PostMessageTo(uint64_t handle, uint32_t message, uint64_t wParam, int64_t lParam);

struct CopyDataAnswer {
    bool delivered = false; // a valid answer came back
    bool handled = false; // a handler took the request
    int64_t result = 0;
};
// Sends one request and waits up to timeoutMs for its answer (connecting included). Not
// delivered, with errno set, when there is no such window (ENOENT, ECONNREFUSED), the data is
// larger than kMaxCopyData (EMSGSIZE), no answer came in time (ETIMEDOUT), the receiver closed
// without answering or answered something else (EPROTO), or the folder is unsafe (EACCES).
// Blocks the calling thread: a window served by that same thread cannot answer and the send
// runs into its timeout.
CopyDataAnswer SendCopyData(
    uint64_t handle, uint64_t code, std::span<const std::byte> data, int timeoutMs = 5000);

} // namespace zel::platform
