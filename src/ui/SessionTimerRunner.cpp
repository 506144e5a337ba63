// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SessionTimerRunner.h"

#include "chromium/ClientApp.h"
#include "config/Configuration.h"
#include "dialogs/HtmlMessageDialog.h"
#include "platform/MessageBox.h"
#include "platform/SessionEnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

namespace zel {

SessionTimerRunner::SessionTimerRunner(
    const CZELConfiguration &config, ClientApp &app, Actions actions, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_app(app)
    , m_actions(std::move(actions))
    , m_timers(config)
{
    // One tick per second. The QTimer runs only while the core's timers run; follow() keeps the
    // two in step.
    m_second.setInterval(1000);
    connect(&m_second, &QTimer::timeout, this, &SessionTimerRunner::onTick);
    connect(&m_app, &ClientApp::pageLoadEnded, this, [this](bool loadedBefore) {
        // The first load of each view neither starts nor resets the countdowns.
        if (loadedBefore) {
            m_timers.input(TimerInput::PageLoaded);
            follow();
        }
    });
    // The filter is installed only when at least one of the two timers is configured. Otherwise
    // input inside the windows is never counted.
    if (m_config.Inactivity.InactivityTimer || m_config.Activity.ActivityTimer)
        qApp->installEventFilter(this);
    // The engine gets a pointer to m_timers. The destructor takes it back before m_timers is
    // destroyed.
    m_app.setSessionTimers(&m_timers);
}

SessionTimerRunner::~SessionTimerRunner()
{
    m_app.setSessionTimers(nullptr);
    // qApp may already be gone when the runner is destroyed at shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
}

void SessionTimerRunner::open()
{
    m_timers.open();
    follow();
}

void SessionTimerRunner::externalInput(TimerInput event)
{
    m_timers.input(event);
    follow();
}

void SessionTimerRunner::follow()
{
    // Called after every input, tick and step: the core decides whether it runs, and the QTimer
    // only follows.
    if (m_timers.running() && !m_second.isActive())
        m_second.start();
    else if (!m_timers.running() && m_second.isActive())
        m_second.stop();
}

bool SessionTimerRunner::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the program's windows passes here; only widgets count (the same input
    // also reaches their native windows).
    if (!watched->isWidgetType())
        return false;
    switch (event->type()) {
    // Key releases count, not presses, and auto-repeats are skipped, so a key held down counts
    // once.
    case QEvent::KeyRelease:
        if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
            externalInput(TimerInput::KeyReleasedInside);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        externalInput(TimerInput::ButtonPressedInside);
        break;
    case QEvent::Wheel:
        // Only vertical wheel movement counts; a horizontal scroll has a y of 0.
        if (static_cast<QWheelEvent *>(event)->angleDelta().y() != 0)
            externalInput(TimerInput::WheelInside);
        break;
    case QEvent::MouseMove: {
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        // A mouse move is handed over with its global position; mouseMovedInside decides whether
        // it counts as input.
        m_timers.mouseMovedInside(at.x(), at.y());
        break;
    }
    default:
        break;
    }
    // Always false: the filter only watches, and every event still reaches its target.
    return false;
}

void SessionTimerRunner::onTick()
{
    // A tick that arrives during a step's dialog is dropped rather than starting a second dialog.
    if (m_inStep)
        return;
    const std::vector<TimerRequest> steps = m_timers.tick();
    follow();
    QPointer<SessionTimerRunner> alive(this);
    // The requests of one tick run in order, and beginStep() precedes each one after the first.
    // The loop stops at once if a step destroyed the runner.
    for (size_t i = 0; i < steps.size() && alive; ++i) {
        if (i > 0) {
            m_timers.beginStep();
            follow();
        }
        runStep(steps[i]);
    }
}

void SessionTimerRunner::runStep(const TimerRequest &request)
{
    m_inStep = true;
    QPointer<SessionTimerRunner> alive(this);
    // When no dialog is shown, the result passed on is Cancel.
    DialogResult result = DialogResult::Cancel;
    if (request.ShowDialog) {
        QWidget *owner = m_actions.dialogOwner ? m_actions.dialogOwner() : nullptr;
        result = runHtmlMessageDialog(owner, m_config, request.MessageFile, true, std::string(),
            m_config.Dialogs.DisableCloseButton, m_app.dialogSession());
    }
    if (!alive)
        return;
    // An inactivity request is finished with the dialog's answer; an activity request is finished
    // with its step number.
    const TimerOutcome outcome = request.Kind == TimerKind::Inactivity
        ? m_timers.finishInactivity(result)
        : m_timers.finishActivityStep(request.Step);
    follow();
    if (outcome.RunAction)
        perform(outcome, request.Kind);
    // m_inStep is reset only when the runner still exists, because a step may have destroyed it.
    if (alive)
        m_inStep = false;
}

void SessionTimerRunner::perform(const TimerOutcome &outcome, TimerKind kind)
{
    QPointer<SessionTimerRunner> alive(this);
    // A missing endSession callback counts as a refusal, exactly as a false return does.
    auto endSession = [&](unsigned flags) {
        if (!m_actions.endSession || !m_actions.endSession(flags)) {
            // Refused: nothing further happens, the timer stays stopped.
            m_timers.actionFailed();
        }
    };
    switch (outcome.Action) {
    // Exit and Restart both close the browser; outcome.CloseReason tells which one it is.
    case TimerAction::Exit:
    case TimerAction::Restart:
        if (m_actions.closeBrowser)
            m_actions.closeBrowser(outcome.CloseReason);
        break;
    case TimerAction::Logoff:
        endSession(EWX_LOGOFF);
        break;
    case TimerAction::Reboot:
        endSession(EWX_REBOOT);
        break;
    case TimerAction::Shutdown:
        endSession(EWX_SHUTDOWN);
        break;
    case TimerAction::Warn:
        break;
    case TimerAction::Home: {
        // The wait cursor is shown for as long as goHome runs.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        if (m_actions.goHome)
            m_actions.goHome();
        QGuiApplication::restoreOverrideCursor();
    }
        // The core learns that the home action finished only if the runner survived goHome.
        if (alive)
            m_timers.homeActionDone(kind);
        break;
    case TimerAction::Execute:
        if (m_actions.runActivityScript)
            m_actions.runActivityScript();
        break;
    case TimerAction::Unknown:
        // An action the core cannot name shows the timer kind's error text in a message box.
        platform::showMessageBox(timerActionErrorText(kind));
        break;
    }
    // The action may have changed whether the timers run, so the QTimer is brought in step again.
    if (alive)
        follow();
}

} // namespace zel
