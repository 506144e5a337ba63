// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

class QSocketNotifier;

namespace zel {

class CMainFrame;
class SessionTimerRunner;

namespace platform {
class MessageWindow;
struct PostedMessage;
} // namespace platform

namespace ui {

// The main window as other processes see it: its endpoint on the per-user message bus, under
// the window class of the main window. Copydata records go to the window's OnCopyData; posted
// messages are the activity notice and the desktop-wide input report, which reach the session
// timers, and Ctrl with the wheel, which zooms.
//
// UI thread only.
class MainWindowMessages : public QObject {
    Q_OBJECT
public:
    MainWindowMessages(CMainFrame *frame, SessionTimerRunner &timers, QObject *parent = nullptr);
    ~MainWindowMessages() override;

    // Opens the endpoint; false (with *error) when the message folder cannot be used.
    bool open(std::string *error = nullptr);
    // The window's handle on the bus; 0 before open() or when it failed.
    uint64_t handle() const;

    // One posted message, as it would arrive from outside.
    void onPost(const platform::PostedMessage &message);

private:
    QPointer<CMainFrame> m_frame;
    SessionTimerRunner &m_timers;
    std::unique_ptr<platform::MessageWindow> m_window;
    QSocketNotifier *m_posts = nullptr;
    QSocketNotifier *m_sends = nullptr;
};

} // namespace ui
} // namespace zel
