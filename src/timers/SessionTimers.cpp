// SPDX-License-Identifier: GPL-3.0-or-later
#include "timers/SessionTimers.h"

#include "config/Configuration.h"
#include "platform/Text.h"

#include <cstdio>

namespace zel {

// The word is matched against the table without regard to case, and an empty or unlisted word
// gives Unknown.
TimerAction parseTimerAction(std::string_view word, TimerKind kind)
{
    struct Word {
        const char *text;
        TimerAction action;
    };
    static constexpr Word kWords[] = {
        { "exit", TimerAction::Exit },
        { "logoff", TimerAction::Logoff },
        { "reboot", TimerAction::Reboot },
        { "shutdown", TimerAction::Shutdown },
        { "warn", TimerAction::Warn },
        { "restart", TimerAction::Restart },
        { "home", TimerAction::Home },
        { "execute", TimerAction::Execute },
    };
    for (const Word &candidate : kWords) {
        if (!platform::equalsIgnoreCase(word, candidate.text))
            continue;
        // Execute belongs only to the activity countdown, so "execute" as an inactivity action
        // parses as Unknown.
        if (candidate.action == TimerAction::Execute && kind == TimerKind::Inactivity)
            return TimerAction::Unknown;
        return candidate.action;
    }
    return TimerAction::Unknown;
}

// Restart gives 2 for either countdown; otherwise Exit after inactivity gives 3 and any action at
// the end of the session time gives 1.
int timerCloseReason(TimerAction action, TimerKind kind)
{
    if (action == TimerAction::Restart)
        return 2;
    // Exit after inactivity may restart (RestartOnClose); the end of the session time may not.
    return kind == TimerKind::Inactivity ? 3 : 1;
}

const char *timerActionErrorText(TimerKind kind)
{
    return kind == TimerKind::Inactivity ? "ERROR: Inactivity action not found."
                                         : "ERROR: Activity action not found.";
}

CountdownPane countdownPane(int countdown, int fullSeconds)
{
    CountdownPane pane;
    // A countdown below zero shows as 00:00, and a value above fullSeconds returns the default
    // pane.
    const int value = countdown < 0 ? 0 : countdown;
    if (value > fullSeconds)
        return pane;
    // Whole minutes without a wrap at the hour: 125 minutes show as 125.
    char text[32];
    std::snprintf(text, sizeof text, " %02d:%02d ", value / 60, value % 60);
    pane.Visible = true;
    // Under ten seconds the pane turns red: 75 shows " 01:15 " in normal colour, and 9 shows "
    // 00:09 " in red.
    pane.Red = value < 10;
    pane.Text = text;
    return pane;
}

std::string clockPaneText(const std::string &format, const std::tm &localTime)
{
    // The buffer holds 128 characters and the terminating null. The result is padded with one
    // space on each side, so "%H:%M" at 9:05 gives " 09:05 ".
    char text[129];
    // A format that yields nothing at all is as empty as one that does not fit.
    const size_t length = std::strftime(text, sizeof text, format.c_str(), &localTime);
    if (length == 0)
        return {};
    return " " + std::string(text, length) + " ";
}

SessionTimers::SessionTimers(const CZELConfiguration &config)
    : m_config(config)
{
    // Both countdowns start full, but nothing counts down until StartSessionTimers sets m_running.
    InactivityCountdown = config.Inactivity.InactivitySeconds;
    ActivityCountdown = config.Activity.ActivitySeconds;
}

bool SessionTimers::anyTimerEnabled() const
{
    return m_config.Inactivity.InactivityTimer || m_config.Activity.ActivityTimer;
}

void SessionTimers::reset()
{
    // Only the inactivity countdown is refilled, so the activity countdown keeps its value across
    // resets and restarts.
    InactivityCountdown = m_config.Inactivity.InactivitySeconds;
}

void SessionTimers::open()
{
    ActivityCountdown = m_config.Activity.ActivitySeconds;
    InactivityCountdown = m_config.Inactivity.InactivitySeconds;
    // Either StartOnOpen key starts both countdowns, since once running, tick counts down every
    // enabled timer.
    if (m_config.Inactivity.InactivityStartOnOpen || m_config.Activity.ActivityStartOnOpen)
        StartSessionTimers();
}

void SessionTimers::StartSessionTimers()
{
    // Starting is refused while already running, while a countdown's step is up (m_busy), and when
    // neither timer is enabled.
    if (m_running || m_busy || !anyTimerEnabled())
        return;
    m_running = true;
    reset();
}

void SessionTimers::input(TimerInput event)
{
    const auto &inactivity = m_config.Inactivity;
    const bool onInput = m_config.Browser.StartTimersOnMouseKeyboard;
    switch (event) {
    case TimerInput::KeyReleasedInside:
    case TimerInput::ButtonPressedInside:
        if (onInput && !m_running)
            StartSessionTimers();
        break;
    case TimerInput::KeyReleased:
    case TimerInput::ButtonReleased:
        // A release outside the window starts the countdowns only when the inactivity timer is on,
        // while a key or button inside starts them with either timer.
        if (onInput && !m_running && inactivity.InactivityTimer)
            StartSessionTimers();
        break;
    case TimerInput::PageLoaded:
        if (!onInput && !m_running)
            StartSessionTimers();
        break;
    case TimerInput::ActivityNotice:
        // A notice while stopped starts the countdowns only with StartTimersOnMouseKeyboard. With
        // no timer enabled it does nothing, not even a reset.
        if (!m_running) {
            if (!anyTimerEnabled())
                return;
            if (onInput) {
                StartSessionTimers();
                return;
            }
        }
        break;
    case TimerInput::WheelInside:
    case TimerInput::MouseMoved:
        break;
    }

    if (!inactivity.InactivityTimer)
        return;
    bool resets = false;
    switch (event) {
    case TimerInput::KeyReleasedInside:
    case TimerInput::KeyReleased:
        resets = inactivity.ResetOnKeyboard;
        break;
    case TimerInput::ButtonPressedInside:
    case TimerInput::ButtonReleased:
    case TimerInput::WheelInside:
        resets = inactivity.ResetOnMouseButton;
        break;
    case TimerInput::MouseMoved:
        resets = inactivity.ResetOnMouseMove;
        break;
    case TimerInput::PageLoaded:
        resets = inactivity.ResetOnNavigation;
        break;
    case TimerInput::ActivityNotice:
        // An activity notice refills the countdown even when every ResetOn key is off.
        resets = true;
        break;
    }
    // While a dialog or an action of the countdowns is up, the blank inactivity pane stays.
    if (resets && !m_busy)
        reset();
}

void SessionTimers::mouseMovedInside(int x, int y)
{
    // The first position always counts as a move. After that, a move counts only when both x and y
    // differ from the last report, so a purely horizontal or vertical move does not reset.
    const bool moved = !m_haveMouse || (x != m_lastX && y != m_lastY);
    m_haveMouse = true;
    m_lastX = x;
    m_lastY = y;
    if (moved && m_config.Inactivity.InactivityTimer && m_config.Inactivity.ResetOnMouseMove
        && !m_busy)
        reset();
}

std::vector<TimerRequest> SessionTimers::tick()
{
    std::vector<TimerRequest> steps;
    if (!m_running)
        return steps;
    const auto &inactivity = m_config.Inactivity;
    const auto &activity = m_config.Activity;
    // Each enabled countdown drops by one per tick before the checks, so a countdown of 60 runs
    // out on the 61st tick, at -1.
    if (inactivity.InactivityTimer)
        --InactivityCountdown;
    if (activity.ActivityTimer)
        --ActivityCountdown;

    // Running out of inactivity takes precedence, and on that tick no activity step is checked.
    if (InactivityCountdown < 0 && inactivity.InactivityTimer) {
        TimerRequest request;
        request.Kind = TimerKind::Inactivity;
        request.ShowDialog = inactivity.InactivityShowDialog;
        request.MessageFile = inactivity.InactivityMessageFile;
        steps.push_back(request);
    } else if (activity.ActivityTimer) {
        auto step = [&](int number, const std::string &file) {
            TimerRequest request;
            request.Kind = TimerKind::Activity;
            request.Step = number;
            request.ShowDialog = true;
            request.MessageFile = file;
            steps.push_back(request);
        };
        // A warning fires on the tick its value is reached exactly, and equal warning values
        // return both steps. Step 0 comes only below zero when no warning matches.
        const bool first = ActivityCountdown == activity.ActivityWarnAt;
        const bool second = ActivityCountdown == activity.ActivitySecondWarnAt;
        if (first)
            step(1, activity.ActivityWarnMessageFile);
        if (second)
            step(2, activity.ActivitySecondWarnMessageFile);
        if (!first && !second && ActivityCountdown < 0)
            step(0, activity.ActivityMessageFile);
    }
    // Any step stops the countdowns, and they stay stopped until m_busy is cleared and
    // StartSessionTimers runs again.
    if (!steps.empty())
        beginStep();
    return steps;
}

void SessionTimers::beginStep()
{
    // The inactivity pane goes blank while the step runs.
    InactivityCountdown = m_config.Inactivity.InactivitySeconds + 1;
    m_running = false;
    m_busy = true;
}

void SessionTimers::restart()
{
    // Busy is cleared first because StartSessionTimers refuses to start while busy.
    m_busy = false;
    StartSessionTimers();
}

void SessionTimers::end()
{
    // Busy is cleared without a start, so the countdowns stay stopped until open, an input or
    // another call starts them.
    m_busy = false;
}

namespace {

// The action a countdown's word names, with its close reason.
TimerOutcome actionOutcome(const std::string &word, TimerKind kind)
{
    TimerOutcome outcome;
    outcome.Action = parseTimerAction(word, kind);
    outcome.CloseReason = timerCloseReason(outcome.Action, kind);
    // RunAction is set for every parsed word, Warn and Unknown included.
    outcome.RunAction = true;
    return outcome;
}

} // namespace

TimerOutcome SessionTimers::finishInactivity(DialogResult result)
{
    TimerOutcome outcome;
    // Ok leaves the outcome as constructed, and the countdowns run on with a full inactivity
    // countdown.
    if (result == DialogResult::Ok) {
        // The person confirmed being there.
        restart();
        return outcome;
    }
    outcome = actionOutcome(m_config.Inactivity.InactivityAction, TimerKind::Inactivity);
    switch (outcome.Action) {
    case TimerAction::Warn:
    // Warn and an unknown word resume the countdowns like a confirmation; any other action leaves
    // them stopped.
    case TimerAction::Unknown:
        restart();
        break;
    default:
        end();
        break;
    }
    return outcome;
}

TimerOutcome SessionTimers::finishActivityStep(int step)
{
    TimerOutcome outcome;
    // Steps 1 and 2 are warnings only, so the countdowns resume without an action.
    if (step != 0) {
        restart();
        return outcome;
    }
    outcome = actionOutcome(m_config.Activity.ActivityAction, TimerKind::Activity);
    switch (outcome.Action) {
    case TimerAction::Warn:
        // The countdown stays below zero: the message comes again a second after it closes.
        restart();
        break;
    case TimerAction::Execute:
        // The script runs once per session time, not again at every tick after it.
        ActivityCountdown = m_config.Activity.ActivitySeconds;
        restart();
        break;
    default:
        end();
        break;
    }
    return outcome;
}

void SessionTimers::homeActionDone(TimerKind kind)
{
    // Both countdowns refill, and they start again only under the StartOnOpen key of the countdown
    // whose action went home.
    ActivityCountdown = m_config.Activity.ActivitySeconds;
    InactivityCountdown = m_config.Inactivity.InactivitySeconds;
    m_busy = false;
    const bool startAgain = kind == TimerKind::Inactivity
        ? m_config.Inactivity.InactivityStartOnOpen
        : m_config.Activity.ActivityStartOnOpen;
    if (startAgain)
        StartSessionTimers();
}

void SessionTimers::actionFailed()
{
    // The countdowns stay stopped; only busy is lifted, so input resets and StartSessionTimers
    // work again.
    m_busy = false;
}

} // namespace zel
