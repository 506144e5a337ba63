// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two countdowns that keep a public terminal from staying in one person's hands: the
// inactivity countdown, which input starts over, and the activity countdown, which measures the
// whole session. This is the pure state machine: the one-second tick, input and the results of
// the message dialogs come in as calls, what the window must do goes out as return values. The
// window runs the dialogs and the actions (src/ui SessionTimerRunner).

#include "rules/HtmlDialogRules.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class CZELConfiguration;

// The action words of [Inactivity] InactivityAction and [Activity] ActivityAction.
enum class TimerAction {
    Exit, // close the browser (reason 3 after inactivity, 1 after activity)
    Logoff, // end the desktop session
    Reboot,
    Shutdown,
    Warn, // the dialog was the warning: nothing more
    Restart, // close the browser with reason 2 (it starts again)
    Home, // GoHomeAction: a clean terminal for the next person
    Execute, // activity only: start [Files] ActivityScript
    Unknown, // not an action word: an error box
};

enum class TimerKind { Inactivity, Activity };

// An action word, compared without regard to letter case. "execute" is an activity word only.
TimerAction parseTimerAction(std::string_view word, TimerKind kind);

// The close reason an "exit" or "restart" action closes the browser with.
int timerCloseReason(TimerAction action, TimerKind kind);

// The error box of an unknown action word.
const char *timerActionErrorText(TimerKind kind);

// Input the countdowns react to. "Inside" events come from the program's own windows, the
// others from the desktop-wide input report.
enum class TimerInput {
    KeyReleasedInside,
    ButtonPressedInside, // left, right or middle
    WheelInside, // vertical wheel
    KeyReleased, // desktop-wide; touch and gestures are reported as key releases
    ButtonReleased, // desktop-wide, left or right
    MouseMoved, // desktop-wide, also both wheels
    PageLoaded, // a page load ended in a view that had finished one before
    ActivityNotice, // the activity message any program may send
};

// One step the window must carry out after a tick: show the message dialog with messageFile
// (none when showDialog is false or the file is empty), then report back with
// finishInactivity() or finishActivityStep().
struct TimerRequest {
    TimerKind Kind = TimerKind::Inactivity;
    // Activity only: 0 the action, 1 the first warning, 2 the second warning.
    int Step = 0;
    bool ShowDialog = false;
    std::string MessageFile;
};

// What the window does after a dialog: nothing, the action, or the error box.
struct TimerOutcome {
    bool RunAction = false;
    TimerAction Action = TimerAction::Warn;
    // The action's close reason for Exit and Restart.
    int CloseReason = 0;
};

// One countdown pane of the status bar. Hidden when the countdown is above its full time (while
// an action runs); red on white in the last ten seconds.
struct CountdownPane {
    bool Visible = false;
    bool Red = false;
    std::string Text;
};
CountdownPane countdownPane(int countdown, int fullSeconds);

// The clock pane with [Browser] StatusBarTimeFormat, a C-library time format: the local time
// with one blank before and after it; empty when the text does not fit 128 characters. (An
// empty format means the user's short time format, which the window formats.)
std::string clockPaneText(const std::string &format, const std::tm &localTime);

class SessionTimers {
public:
    explicit SessionTimers(const CZELConfiguration &config);

    int InactivityCountdown = 0;
    int ActivityCountdown = 0;

    // Whether the one-second timer runs; the window starts or stops its timer to match after
    // every call.
    bool running() const { return m_running; }
    // A dialog or an action of the countdowns is under way: no start trigger counts.
    bool busy() const { return m_busy; }

    // Start-up: both countdowns full; the timers run at once when a StartOnOpen key says so.
    void open();
    // StartSessionTimers: starts the timer (and starts the inactivity countdown over) when a
    // timer is enabled and it does not run yet.
    void StartSessionTimers();
    // Input and page loads: start triggers and reset sources.
    void input(TimerInput event);
    // A mouse move inside the program's windows, at screen position x, y: resets only when both
    // coordinates differ from the last move seen.
    void mouseMovedInside(int x, int y);

    // The one-second tick. Returns the steps to carry out in order (none, one, or two warnings
    // of the same second); each begins with the timer stopped.
    std::vector<TimerRequest> tick();
    // Marks the start of a step: the timer stops and the inactivity pane goes blank. tick()
    // calls it for the first step; the window calls it for each further one.
    void beginStep();

    // The inactivity dialog ended (Cancel or NoSource when no dialog was shown).
    TimerOutcome finishInactivity(DialogResult result);
    // An activity dialog ended.
    TimerOutcome finishActivityStep(int step);
    // The window has carried out the "home" action: both countdowns full again, and the timer
    // runs again only when the matching StartOnOpen key says so.
    void homeActionDone(TimerKind kind);
    // A session-ending action did not end the session (the request was refused): the timer
    // stays stopped.
    void actionFailed();
    // Page commands may set the activity countdown.
    void setActivityCountdown(int seconds) { ActivityCountdown = seconds; }

private:
    bool anyTimerEnabled() const;
    void reset();
    void restart();
    void end();

    const CZELConfiguration &m_config;
    bool m_running = false;
    bool m_busy = false;
    bool m_haveMouse = false;
    int m_lastX = 0;
    int m_lastY = 0;
};

} // namespace zel
