// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Paths.h"

namespace zel::platform {

namespace {

void syncFolder(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::optional<std::string> readWholeFile(const std::string &path)
{
    // O_NOCTTY: a configured name may point at a terminal device.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int saved = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = saved;
        return std::nullopt;
    }
    std::string data;
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        data.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return std::nullopt;
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

AtomicFileWriter::AtomicFileWriter(std::string target, mode_t newFileMode)
    : m_target(std::move(target))
    , m_newFileMode(newFileMode)
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

void AtomicFileWriter::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
}

bool AtomicFileWriter::open()
{
    discard();
    m_error = 0;
    if (m_target.empty() || m_target.back() == '/') {
        errno = EINVAL;
        return false;
    }
    // A hidden name beside the target: a folder listing does not show it as a second copy.
    const std::string folder = folderOf(m_target);
    std::string temp = folder + "." + m_target.substr(folder.size()) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_temp = std::move(temp);
    return true;
}

bool AtomicFileWriter::write(std::string_view data)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (m_error) {
        errno = m_error;
        return false;
    }
    if (!writeAll(m_fd, data)) {
        m_error = errno;
        return false;
    }
    return true;
}

bool AtomicFileWriter::commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    int error = m_error;
    mode_t mode = m_newFileMode;
    struct stat st { };
    if (::stat(m_target.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    if (!error && (::fchmod(m_fd, mode) != 0 || ::fsync(m_fd) != 0))
        error = errno;
    // close() may report a write the file system deferred (NFS, quotas).
    if (::close(m_fd) != 0 && !error)
        error = errno;
    m_fd = -1;
    if (!error && ::rename(m_temp.c_str(), m_target.c_str()) != 0)
        error = errno;
    if (error) {
        discard();
        errno = error;
        return false;
    }
    m_temp.clear();
    // The rename itself is only durable once the folder is flushed.
    const std::string folder = folderOf(m_target);
    syncFolder(folder.empty() ? std::string(".") : folder);
    return true;
}

bool writeFileAtomically(const std::string &path, std::string_view content, mode_t newFileMode)
{
    AtomicFileWriter writer(path, newFileMode);
    return writer.open() && writer.write(content) && writer.commit();
}

} // namespace zel::platform
