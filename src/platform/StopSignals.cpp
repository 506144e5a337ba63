// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StopSignals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zel::platform {

namespace {

// The write end the handler uses; -1 while no pipe exists.
std::atomic<int> g_stopPipe { -1 };

extern "C" void writeStopSignal(int signal)
{
    // Only async-signal-safe calls here; errno belongs to the interrupted code.
    const int savedErrno = errno;
    const int fd = g_stopPipe.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // A full pipe already holds signals enough for the owner to act on.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

StopSignalPipe::StopSignalPipe()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    int expected = -1;
    if (!g_stopPipe.compare_exchange_strong(expected, fds[1])) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    m_read = fds[0];
    m_write = fds[1];
    struct sigaction action { };
    action.sa_handler = writeStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the program's code need not expect EINTR from us.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kStopSignalNumbers.size(); ++i)
        ::sigaction(kStopSignalNumbers[i], &action, &m_previous[i]);
}

StopSignalPipe::~StopSignalPipe()
{
    if (!active())
        return;
    for (size_t i = 0; i < kStopSignalNumbers.size(); ++i)
        ::sigaction(kStopSignalNumbers[i], &m_previous[i], nullptr);
    g_stopPipe.store(-1);
    ::close(m_write);
    ::close(m_read);
}

std::vector<int> StopSignalPipe::takeSignals()
{
    std::vector<int> signals;
    if (!active())
        return signals;
    unsigned char bytes[64];
    while (true) {
        const ssize_t got = ::read(m_read, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        signals.insert(signals.end(), bytes, bytes + got);
    }
    return signals;
}

int StopSignalPipe::waitForSignal(int milliseconds)
{
    if (!active())
        return 0;
    // Other signals may interrupt the wait; it goes on until the deadline.
    const auto deadline
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    pollfd watch { m_read, POLLIN, 0 };
    int timeout = milliseconds;
    while (::poll(&watch, 1, timeout) < 0 && errno == EINTR) {
        if (milliseconds >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
    }
    const std::vector<int> signals = takeSignals();
    return signals.empty() ? 0 : signals.front();
}

} // namespace zel::platform
