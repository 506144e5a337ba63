// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <csignal>
#include <vector>

namespace zel::platform {

// The signals by which the system asks a program to end: SIGTERM (a service manager's stop, a
// shutdown), SIGINT (Ctrl+C on its terminal) and SIGHUP (its terminal or session went away).
inline constexpr std::array<int, 3> kStopSignalNumbers = { SIGTERM, SIGINT, SIGHUP };

// While it exists, the stop signals no longer end the process: the handler only write()s the
// signal's number (one byte) to a pipe, and the owner watches the pipe's read end (an event
// loop's descriptor watcher, poll) and ends what it runs in its own good time. The pipe is
// non-blocking and close-on-exec at both ends, so programs started meanwhile inherit neither.
// The destructor puts back the dispositions it found and closes the pipe; a signal that
// arrives after that has its old effect again.
//
// One at a time per process (the handler has one pipe to write to); create and destroy it on
// the same thread. Any thread may receive the signals.
class StopSignalPipe {
public:
    StopSignalPipe();
    ~StopSignalPipe();
    StopSignalPipe(const StopSignalPipe &) = delete;
    StopSignalPipe &operator=(const StopSignalPipe &) = delete;

    // False when the pipe could not be made or another StopSignalPipe exists: then nothing
    // was changed and the signals keep their effect.
    bool active() const { return m_read >= 0; }
    // The descriptor to watch for reading (-1 when not active).
    int descriptor() const { return m_read; }
    // The signals received since the last call, in their order, without blocking.
    std::vector<int> takeSignals();
    // Waits up to milliseconds (negative: without limit) for a stop signal; returns the first
    // one received since the last take, or 0 when the time ran out.
    int waitForSignal(int milliseconds);

private:
    int m_read = -1;
    int m_write = -1;
    std::array<struct sigaction, kStopSignalNumbers.size()> m_previous {};
};

} // namespace zel::platform
