// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "timers/SessionTimers.h"

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

namespace zel {

class ClientApp;
class CZELConfiguration;

// Drives the session timers of the core: the one-second timer, the input inside the program's
// own windows (an application-wide event filter), page loads, the message dialogs of the
// warnings and actions, and the actions themselves through what the session gives it.
//
// UI thread only.
class SessionTimerRunner : public QObject {
    Q_OBJECT
public:
    // What the actions do; each may be empty in tests.
    struct Actions {
        // The window the message dialogs are shown over (the main window), or null.
        std::function<QWidget *()> dialogOwner;
        // CloseBrowser with a close reason.
        std::function<void(int reason)> closeBrowser;
        // Ends the desktop session (SessionEndFlags); false when the request was refused.
        std::function<bool(unsigned flags)> endSession;
        // GoHomeAction: a clean terminal for the next person.
        std::function<void()> goHome;
        // Starts [Files] ActivityScript.
        std::function<void()> runActivityScript;
    };

    SessionTimerRunner(const CZELConfiguration &config, ClientApp &app, Actions actions,
        QObject *parent = nullptr);
    ~SessionTimerRunner() override;

    // Start-up: the countdowns full, the timers running at once when a StartOnOpen key says so.
    void open();

    // Input reported from outside the program's windows (the desktop-wide input report, the
    // activity notice any program may send).
    void externalInput(TimerInput event);

    const SessionTimers &timers() const { return m_timers; }
    SessionTimers &timers() { return m_timers; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onTick();
    void runStep(const TimerRequest &request);
    void perform(const TimerOutcome &outcome, TimerKind kind);
    void follow();

    const CZELConfiguration &m_config;
    ClientApp &m_app;
    Actions m_actions;
    SessionTimers m_timers;
    QTimer m_second;
    // A step (dialog, action, error box) is under way: ticks that arrive meanwhile are skipped.
    bool m_inStep = false;
};

} // namespace zel
