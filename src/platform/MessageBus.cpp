// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MessageBus.h"

#include "platform/Files.h"
#include "platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace zel::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A request must be complete this long after its connection was accepted: a sender that stalls
// holds the receiving thread no longer than this.
constexpr auto kRequestDeadline = std::chrono::seconds(1);

class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Keeps errno across clean-up calls whose own failures do not matter.
class SavedErrno {
public:
    ~SavedErrno() { errno = m_saved; }

private:
    int m_saved = errno;
};

std::string endpointPath(const std::string &folder, uint64_t handle, const char *suffix)
{
    return folder + std::to_string(handle) + suffix;
}

std::string indexPath(const std::string &folder, std::string_view className)
{
    return folder + "class-" + std::string(className);
}

bool toAddress(const std::string &path, sockaddr_un &address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

const sockaddr *asSockaddr(const sockaddr_un &address)
{
    return reinterpret_cast<const sockaddr *>(&address);
}

// A decimal handle as file names and the index write it: digits only, not 0, no overflow.
std::optional<uint64_t> parseHandle(std::string_view digits)
{
    if (digits.empty() || digits.size() > 20)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto d = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    if (value == 0)
        return std::nullopt;
    return value;
}

std::optional<uint64_t> readIndex(const std::string &path)
{
    const auto text = readWholeFile(path);
    if (!text || text->empty() || text->back() != '\n')
        return std::nullopt;
    return parseHandle(std::string_view(*text).substr(0, text->size() - 1));
}

// A handle's process has ended (or never could exist). A process of another user counts as
// alive: kill() then fails with EPERM.
bool ownerIsGone(uint64_t handle)
{
    const int64_t pid = ownerOfHandle(handle);
    if (pid <= 0 || pid > INT_MAX)
        return true;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Serialises changes to the class index among our processes, so that removing an entry "when it
// still names that window" cannot remove one that was registered in between.
class IndexLock {
public:
    explicit IndexLock(const std::string &folder)
        : m_fd(::open(
            (folder + "index.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        // Without the lock file the changes still happen, only without that guarantee.
        if (m_fd.get() >= 0) {
            while (::flock(m_fd.get(), LOCK_EX) != 0 && errno == EINTR) { }
        }
    }

private:
    Descriptor m_fd;
};

// Under the index lock.
void removeIndexNaming(const std::string &path, uint64_t handle)
{
    if (readIndex(path) == handle)
        ::unlink(path.c_str());
}

void removeEndpoints(const std::string &folder, uint64_t handle)
{
    ::unlink(endpointPath(folder, handle, ".post").c_str());
    ::unlink(endpointPath(folder, handle, ".send").c_str());
}

std::vector<std::string> folderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

bool isIndexName(std::string_view name)
{
    return name.starts_with("class-") && isValidClassName(name.substr(6));
}

// Removes a stale window: its endpoints and every index entry that names it.
void removeStaleWindow(const std::string &folder, uint64_t handle)
{
    const SavedErrno saved;
    removeEndpoints(folder, handle);
    const IndexLock lock(folder);
    for (const std::string &name : folderEntries(folder)) {
        if (isIndexName(name))
            removeIndexNaming(folder + name, handle);
    }
}

// The endpoint files and index entries of processes that have ended.
void sweepEndedProcesses(const std::string &folder)
{
    const SavedErrno saved;
    std::vector<std::pair<std::string, uint64_t>> staleIndex;
    for (const std::string &name : folderEntries(folder)) {
        if (isIndexName(name)) {
            const auto handle = readIndex(folder + name);
            if (handle && ownerIsGone(*handle))
                staleIndex.emplace_back(folder + name, *handle);
            continue;
        }
        if (name.size() <= 5 || !(name.ends_with(".post") || name.ends_with(".send")))
            continue;
        const auto handle = parseHandle(std::string_view(name).substr(0, name.size() - 5));
        if (handle && ownerIsGone(*handle))
            ::unlink((folder + name).c_str());
    }
    if (staleIndex.empty())
        return;
    const IndexLock lock(folder);
    for (const auto &[path, handle] : staleIndex)
        removeIndexNaming(path, handle);
}

enum class Probe { Live, Stale };

// Whether a handle's window receives: its process exists and its send endpoint takes
// connections. The probe connection is closed at once; the window reads its end and drops it.
Probe probe(const std::string &folder, uint64_t handle)
{
    if (ownerIsGone(handle))
        return Probe::Stale;
    sockaddr_un address;
    if (!toAddress(endpointPath(folder, handle, ".send"), address))
        return Probe::Stale;
    const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return Probe::Live; // cannot tell; do not remove anything
    if (::connect(fd.get(), asSockaddr(address), sizeof address) == 0)
        return Probe::Live;
    // EAGAIN: its queue of waiting senders is full, so someone is listening.
    return errno == ENOENT || errno == ECONNREFUSED || errno == ENOTSOCK ? Probe::Stale
                                                                         : Probe::Live;
}

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, INT_MAX));
}

// Waits until fd is ready for events or the deadline passes. false with ETIMEDOUT then.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const int timeout = millisecondsUntil(deadline);
        if (timeout == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        pollfd p { fd, events, 0 };
        const int n = ::poll(&p, 1, timeout);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// Reads exactly size bytes from a non-blocking stream before the deadline. false on end of
// stream (errno EPROTO), an error, or the deadline (ETIMEDOUT).
bool readExactly(int fd, std::byte *out, size_t size, Clock::time_point deadline)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::recv(fd, out + got, size - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0) {
            errno = EPROTO;
            return false;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(fd, POLLIN, deadline))
                return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool writeExactly(int fd, std::span<const std::byte> data, Clock::time_point deadline)
{
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n
            = ::send(fd, data.data() + sent, data.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<size_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool peerIsThisUser(int connection)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && size == sizeof credentials && credentials.uid == ::geteuid();
}

// The credentials the kernel attached to a datagram; descriptors a sender passed along are
// closed (they are no part of a post).
bool datagramIsFromThisUser(msghdr &message)
{
    bool ours = false;
    bool descriptors = false;
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET)
            continue;
        if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len == CMSG_LEN(sizeof(ucred))) {
            ucred credentials {};
            std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            ours = credentials.uid == ::geteuid();
        } else if (c->cmsg_type == SCM_RIGHTS) {
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                ::close(fd);
            }
            descriptors = true;
        }
    }
    return ours && !descriptors;
}

bool writeIndex(const std::string &folder, std::string_view className, uint64_t handle)
{
    std::string temp = folder + ".class-" + std::string(className) + ".XXXXXX";
    const Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    const std::string text = std::to_string(handle) + "\n";
    const IndexLock lock(folder);
    if (!writeAll(fd.get(), text) || ::fchmod(fd.get(), 0600) != 0
        || ::rename(temp.c_str(), indexPath(folder, className).c_str()) != 0) {
        const SavedErrno saved;
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Binds a fresh socket of the given type to path. A file already there can only be left over
// from an ended process that had our pid (the handle holds the pid), so it is replaced.
int bindEndpoint(const std::string &path, int type, std::string *error)
{
    const auto fail = [&](const char *what) {
        if (error)
            *error = std::string("cannot ") + what + " \"" + path + "\": " + std::strerror(errno);
        return -1;
    };
    sockaddr_un address;
    if (!toAddress(path, address))
        return fail("use");
    Descriptor fd(::socket(AF_UNIX, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return fail("create a socket for");
    const int on = 1;
    // Posts carry the sender's credentials only when the receiving socket asks for them before
    // they are sent.
    if (type == SOCK_DGRAM && ::setsockopt(fd.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
        return fail("ask for credentials on");
    ::unlink(path.c_str());
    if (::bind(fd.get(), asSockaddr(address), sizeof address) != 0)
        return fail("bind");
    // The folder already keeps others out; the socket file does too.
    ::chmod(path.c_str(), 0600);
    if (type == SOCK_STREAM && ::listen(fd.get(), SOMAXCONN) != 0) {
        const SavedErrno saved;
        ::unlink(path.c_str());
        return fail("listen on");
    }
    return fd.release();
}

std::atomic<uint64_t> g_windowCounter { 0 };

} // namespace

std::optional<std::string> messageFolder(std::string *error)
{
    const std::string path = runtimeFolder();
    const auto refuse = [&](const std::string &why) -> std::optional<std::string> {
        if (error)
            *error = "message folder \"" + path + "\" " + why;
        return std::nullopt;
    };
    if (::mkdir(path.c_str(), 0700) == 0) {
        // The umask may have taken bits away; it cannot have added any.
        ::chmod(path.c_str(), 0700);
    } else if (errno != EEXIST) {
        return refuse(std::string("cannot be created: ") + std::strerror(errno));
    }
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0)
        return refuse(std::string("cannot be read: ") + std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return refuse("is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return refuse("is not a folder");
    if (st.st_uid != ::geteuid())
        return refuse("belongs to another user");
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return refuse(std::string("is open to other users (mode ") + mode + ", needs 0700)");
    }
    return path;
}

bool isValidClassName(std::string_view className)
{
    if (className.empty() || className.size() > 64)
        return false;
    for (char c : className) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::unique_ptr<MessageWindow> MessageWindow::create(std::string_view className, std::string *error)
{
    if (!isValidClassName(className)) {
        if (error)
            *error = "invalid window class name \"" + std::string(className)
                + "\" (1 to 64 of A-Z, a-z, 0-9, _ and -)";
        return nullptr;
    }
    const auto folder = messageFolder(error);
    if (!folder)
        return nullptr;
    const uint64_t n = ++g_windowCounter;
    if (n >= (uint64_t(1) << kHandleCounterBits)) {
        if (error)
            *error = "too many windows in this process";
        return nullptr;
    }
    std::unique_ptr<MessageWindow> window(new MessageWindow);
    window->m_folder = *folder + "/";
    window->m_className = std::string(className);
    window->m_handle = (static_cast<uint64_t>(::getpid()) << kHandleCounterBits) | n;
    sweepEndedProcesses(window->m_folder);

    const uint64_t handle = window->m_handle;
    window->m_postFd
        = bindEndpoint(endpointPath(window->m_folder, handle, ".post"), SOCK_DGRAM, error);
    if (window->m_postFd < 0)
        return nullptr;
    window->m_sendFd
        = bindEndpoint(endpointPath(window->m_folder, handle, ".send"), SOCK_STREAM, error);
    if (window->m_sendFd < 0)
        return nullptr;
    if (!writeIndex(window->m_folder, className, handle)) {
        if (error)
            *error = "cannot write \"" + indexPath(window->m_folder, className)
                + "\": " + std::strerror(errno);
        return nullptr;
    }
    return window;
}

MessageWindow::~MessageWindow()
{
    *m_alive = false;
    const SavedErrno saved;
    // The index first: a sender that still finds it then meets the endpoints, not a gap.
    if (m_postFd >= 0 && m_sendFd >= 0) {
        const IndexLock lock(m_folder);
        removeIndexNaming(indexPath(m_folder, m_className), m_handle);
    }
    if (m_postFd >= 0) {
        ::close(m_postFd);
        ::unlink(endpointPath(m_folder, m_handle, ".post").c_str());
    }
    if (m_sendFd >= 0) {
        ::close(m_sendFd);
        ::unlink(endpointPath(m_folder, m_handle, ".send").c_str());
    }
}

void MessageWindow::readPosts(const PostHandler &onPost)
{
    const std::shared_ptr<bool> alive = m_alive;
    for (;;) {
        std::array<std::byte, kPostSize> data;
        union {
            cmsghdr align;
            char buffer[CMSG_SPACE(sizeof(ucred))];
        } control;
        iovec io { data.data(), data.size() };
        msghdr message {};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control.buffer;
        message.msg_controllen = sizeof control.buffer;
        const ssize_t n = ::recvmsg(m_postFd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // EAGAIN: nothing more waits
        }
        // The credentials come first; the check also closes any descriptor that came along.
        const bool ours = datagramIsFromThisUser(message);
        if (!ours || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0)
            continue;
        const auto post = decodePost(std::span(data.data(), static_cast<size_t>(n)));
        if (!post)
            continue;
        onPost(*post);
        if (!*alive)
            return;
    }
}

void MessageWindow::serveCopyData(const CopyDataHandler &onCopyData)
{
    const std::shared_ptr<bool> alive = m_alive;
    for (;;) {
        const Descriptor connection(
            ::accept4(m_sendFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (connection.get() < 0) {
            // ECONNABORTED: that sender gave up; the next may still wait.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        serveOne(connection.get(), onCopyData);
        if (!*alive)
            return;
    }
}

void MessageWindow::serveOne(int connection, const CopyDataHandler &onCopyData)
{
    if (!peerIsThisUser(connection))
        return;
    const auto deadline = Clock::now() + kRequestDeadline;
    std::array<std::byte, kCopyDataHeaderSize> headerBytes;
    if (!readExactly(connection, headerBytes.data(), headerBytes.size(), deadline))
        return;
    const auto header = decodeCopyDataHeader(headerBytes);
    if (!header)
        return;
    if (header->length > kMaxCopyData) {
        const auto answer = encodeAnswer(false, 0);
        ::send(connection, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        return;
    }
    std::vector<std::byte> data(header->length);
    if (!readExactly(connection, data.data(), data.size(), deadline))
        return;
    const std::optional<int64_t> result = onCopyData(header->code, data);
    // Sixteen bytes always fit the empty send buffer of a fresh connection.
    const auto answer = encodeAnswer(result.has_value(), result.value_or(0));
    ::send(connection, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

uint64_t FindWindowByClass(std::string_view className)
{
    if (!isValidClassName(className))
        return 0;
    const auto folder = messageFolder();
    if (!folder)
        return 0;
    const std::string prefix = *folder + "/";
    const auto handle = readIndex(indexPath(prefix, className));
    if (!handle)
        return 0;
    if (probe(prefix, *handle) == Probe::Live)
        return *handle;
    removeStaleWindow(prefix, *handle);
    return 0;
}

bool WindowExists(uint64_t handle)
{
    if (handle == 0)
        return false;
    const auto folder = messageFolder();
    if (!folder)
        return false;
    const std::string prefix = *folder + "/";
    if (probe(prefix, handle) == Probe::Live)
        return true;
    removeStaleWindow(prefix, handle);
    return false;
}

bool PostMessageTo(uint64_t handle, uint32_t message, uint64_t wParam, int64_t lParam)
{
    if (handle == 0) {
        errno = EINVAL;
        return false;
    }
    const auto folder = messageFolder();
    if (!folder) {
        errno = EACCES;
        return false;
    }
    const std::string prefix = *folder + "/";
    sockaddr_un address;
    if (!toAddress(endpointPath(prefix, handle, ".post"), address))
        return false;
    const Descriptor fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return false;
    const auto datagram = encodePost({ message, wParam, lParam });
    const ssize_t n = ::sendto(fd.get(), datagram.data(), datagram.size(),
        MSG_DONTWAIT | MSG_NOSIGNAL, asSockaddr(address), sizeof address);
    if (n == static_cast<ssize_t>(datagram.size()))
        return true;
    if (n >= 0) {
        errno = EIO;
        return false;
    }
    if (errno == ECONNREFUSED)
        removeStaleWindow(prefix, handle);
    return false;
}

CopyDataAnswer SendCopyData(
    uint64_t handle, uint64_t code, std::span<const std::byte> data, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    if (data.size() > kMaxCopyData) {
        errno = EMSGSIZE;
        return {};
    }
    if (handle == 0) {
        errno = ENOENT;
        return {};
    }
    const auto folder = messageFolder();
    if (!folder) {
        errno = EACCES;
        return {};
    }
    const std::string prefix = *folder + "/";
    sockaddr_un address;
    if (!toAddress(endpointPath(prefix, handle, ".send"), address))
        return {};
    const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return {};
    // A connect waits while the window's queue of senders is full, at most until the deadline.
    const int wait = std::max(millisecondsUntil(deadline), 1);
    const timeval limit { wait / 1000, (wait % 1000) * 1000 };
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    while (::connect(fd.get(), asSockaddr(address), sizeof address) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == ECONNREFUSED)
            removeStaleWindow(prefix, handle);
        if (errno == EAGAIN || errno == EINPROGRESS)
            errno = ETIMEDOUT;
        return {};
    }
    if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK) != 0)
        return {};
    const std::vector<std::byte> request = encodeCopyDataRequest(code, data);
    // A window that drops the request closes the connection; the write or the read then fails.
    if (!writeExactly(fd.get(), request, deadline)) {
        if (errno == EPIPE || errno == ECONNRESET)
            errno = EPROTO;
        return {};
    }
    std::array<std::byte, kAnswerSize> answerBytes;
    if (!readExactly(fd.get(), answerBytes.data(), answerBytes.size(), deadline)) {
        if (errno == ECONNRESET)
            errno = EPROTO;
        return {};
    }
    const auto answer = decodeAnswer(answerBytes);
    if (!answer) {
        errno = EPROTO;
        return {};
    }
    return { true, answer->first, answer->second };
}

} // namespace zel::platform
