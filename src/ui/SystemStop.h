// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/StopSignals.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace zel::ui {

// A stop by the system: a service manager's SIGTERM (systemctl stop, a shutdown), Ctrl+C on the
// terminal (SIGINT), a terminal or session that went away (SIGHUP). The session then ends the
// way a forced close ends it, asking nobody: no confirm page, no question, and neither
// [Browser] DisableExit nor the close rules keep the window, since the system will end the
// process anyway and only a close we carry out ourselves puts the session's settings back and
// clears what it leaves behind.
//
// From its construction on, the signals reach the event loop through a pipe (the signal
// handler only writes to it; see platform::StopSignalPipe). The first one:
// 1. ends the open dialogs and menus (their callers see them cancelled) and waits until the
//    program is back in its outermost event loop, so that no caller of a dialog finds its
//    window gone when the dialog returns;
// 2. then calls closeBrowser (once), which closes the main window as close reason 1. When a
//    nested loop does not end within kUnwindMilliseconds (a viewer the program waits for), it
//    calls closeBrowser from inside that loop.
// Further signals are ignored: the end is under way. UI thread only.
class SystemStop : public QObject {
public:
    static constexpr int kUnwindMilliseconds = 3000;

    explicit SystemStop(std::function<void()> closeBrowser);
    ~SystemStop() override;

    // A stop signal arrived: the end of the session is the system's (no log-off, reboot or
    // restart follows it).
    bool requested() const { return m_signal != 0; }
    // Its number (0: none).
    int signal() const { return m_signal; }

private:
    void onSignals();
    void unwind();

    platform::StopSignalPipe m_pipe;
    QSocketNotifier *m_notifier = nullptr;
    std::function<void()> m_closeBrowser;
    QElapsedTimer m_since;
    int m_signal = 0;
    bool m_closed = false;
};

} // namespace zel::ui
