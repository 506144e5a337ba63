// SPDX-License-Identifier: GPL-3.0-or-later
// The inactivity and activity countdowns as a state machine: ticks, triggers, resets, the steps
// the window carries out and what follows each dialog.
#include "timers/SessionTimers.h"
#include "config/Configuration.h"

#include <gtest/gtest.h>

#include "../config/ConfigTestSupport.h"

#include <string>
#include <vector>

namespace {

using namespace zel;

// A readable trace of a run: "I" an inactivity request, "A0".."A2" an activity step.
std::string describe(const std::vector<TimerRequest> &steps)
{
    // Builds one token per request and joins them with commas, so a tick that yields the first and
    // then the second activity warning reads "A1,A2". The conditional binds looser than the +, so
    // "I" is the whole inactivity token and only activity requests carry their Step number.
    std::string text;
    for (const TimerRequest &step : steps) {
        // The comma goes only between tokens, so an empty vector gives an empty string.
        if (!text.empty())
            text += ",";
        text += step.Kind == TimerKind::Inactivity ? "I" : "A" + std::to_string(step.Step);
    }
    return text;
}

// Ticks until the first request; returns the number of ticks it took (or -1 after limit).
int ticksUntilRequest(SessionTimers &timers, std::vector<TimerRequest> &steps, int limit = 5000)
{
    // Counting from 1 makes the returned number equal to the tick() calls made here. steps keeps
    // the result of the last call, so after a hit it holds that tick's requests.
    for (int tick = 1; tick <= limit; ++tick) {
        steps = timers.tick();
        if (!steps.empty())
            return tick;
    }
    return -1;
}

// Matching ignores case ("EXIT", "LogOff") but not surrounding blanks ("exit " is Unknown), and
// "execute" is accepted only for the activity timer. The close reason depends on the timer for
// Exit (3 for inactivity, 1 for activity) but is 2 for Restart from either.
TEST(TimerActions, WordsAndReasons)
{
    // One expected parse: the word as read from the configuration, the timer it belongs to, and
    // the action it must give.
    struct Row {
        const char *word;
        TimerKind kind;
        TimerAction action;
    } rows[] = {
        { "EXIT", TimerKind::Inactivity, TimerAction::Exit },
        { "LogOff", TimerKind::Activity, TimerAction::Logoff },
        { "reboot", TimerKind::Activity, TimerAction::Reboot },
        { "shutdown", TimerKind::Inactivity, TimerAction::Shutdown },
        { "Warn", TimerKind::Inactivity, TimerAction::Warn },
        { "restart", TimerKind::Activity, TimerAction::Restart },
        { "home", TimerKind::Inactivity, TimerAction::Home },
        { "execute", TimerKind::Activity, TimerAction::Execute },
        // An activity word only.
        { "execute", TimerKind::Inactivity, TimerAction::Unknown },
        { "exit ", TimerKind::Inactivity, TimerAction::Unknown },
        { "", TimerKind::Activity, TimerAction::Unknown },
    };
    // Streaming the word names the failing row, since all rows share one assertion.
    for (const Row &row : rows)
        EXPECT_EQ(parseTimerAction(row.word, row.kind), row.action) << row.word;
    EXPECT_EQ(timerCloseReason(TimerAction::Exit, TimerKind::Inactivity), 3);
    EXPECT_EQ(timerCloseReason(TimerAction::Exit, TimerKind::Activity), 1);
    EXPECT_EQ(timerCloseReason(TimerAction::Restart, TimerKind::Inactivity), 2);
    EXPECT_EQ(timerCloseReason(TimerAction::Restart, TimerKind::Activity), 2);
}

// The pane shows while the countdown is at or below the full time and turns red below 10 seconds.
// A countdown above the full time hides it. A negative one is clamped to 00:00. Minutes do not
// wrap, so 125 * 60 + 7 = 7507 seconds, under a full time of 9000, shows as " 125:07 ".
TEST(CountdownPane, TextColourAndBlank)
{
    // countdown is the remaining seconds and full the configured full time; visible, red and text
    // are the expected pane.
    struct Row {
        int countdown;
        int full;
        bool visible;
        bool red;
        const char *text;
    } rows[] = {
        { 59, 60, true, false, " 00:59 " }, { 60, 60, true, false, " 01:00 " },
        { 61, 60, false, false, "" }, // an action is running
        { 10, 60, true, false, " 00:10 " }, { 9, 60, true, true, " 00:09 " },
        { -5, 60, true, true, " 00:00 " },
        { 125 * 60 + 7, 9000, true, false, " 125:07 " }, // no wrap at the hour
        { 0, -1, false, false, "" }, // a full time below zero shows nothing
    };
    for (const Row &row : rows) {
        const CountdownPane pane = countdownPane(row.countdown, row.full);
        EXPECT_EQ(pane.Visible, row.visible) << row.countdown;
        EXPECT_EQ(pane.Red, row.red) << row.countdown;
        EXPECT_EQ(pane.Text, row.text) << row.countdown;
    }
}

// Every key at its default, as an empty INI gives it; each test switches on what it needs.
TEST(ClockPane, FormatsTheLocalTimeWithABlankEachSide)
{
    // tm_mon counts from zero and tm_year from 1900, so %m prints 12 here and %Y prints 1900 +
    // 126.
    std::tm at {};
    at.tm_year = 126;
    at.tm_mon = 11;
    at.tm_mday = 13;
    at.tm_hour = 9;
    at.tm_min = 5;
    at.tm_sec = 7;
    // The formatted time is padded with one blank on each side.
    EXPECT_EQ(clockPaneText("%H:%M", at), " 09:05 ");
    EXPECT_EQ(clockPaneText("%d.%m.%Y %H:%M:%S", at), " 13.12.2026 09:05:07 ");
    // More than 128 characters: nothing.
    EXPECT_EQ(clockPaneText(std::string(129, 'x'), at), "");
    // Exactly 128 characters still pass, so the limit that blanks the pane lies between 128 and
    // 129.
    EXPECT_EQ(clockPaneText(std::string(128, 'x'), at), " " + std::string(128, 'x') + " ");
}

// The configuration is read from an INI that holds only the version key, so every other key starts
// at its default. Each test changes config fields before it builds its SessionTimers. The timers
// read those fields then, so a change made after construction applies only to timers built later.
class SessionTimersTest : public ::testing::Test {
protected:
    SessionTimersTest()
        : config(world.read("[Browser]\nIniFileVersion=3.05\n"))
    {
    }
    // Declared before config because config's initializer reads through it, and members are built
    // in declaration order.
    test::ConfigWorld world;
    CZELConfiguration config;
};

// Full time 60 with the start-on-open switch, so open() alone sets the countdown going.
TEST_F(SessionTimersTest, InactivityRunsOneSecondAfterTheCountdownReachesZero)
{
    config.Inactivity.InactivityTimer = true;
    config.Inactivity.InactivitySeconds = 60;
    config.Inactivity.InactivityStartOnOpen = true;
    config.Inactivity.InactivityMessageFile = "/srv/gone.html";
    SessionTimers timers(config);
    timers.open();
    ASSERT_TRUE(timers.running());
    // The first tick only counts down, from 60 to 59.
    EXPECT_TRUE(timers.tick().empty());
    EXPECT_EQ(countdownPane(timers.InactivityCountdown, 60).Text, " 00:59 ");

    std::vector<TimerRequest> steps;
    // Trace: the countdown is 59 before the helper. Its 59th tick brings it to 0, and its 60th
    // yields the request. That is 61 ticks in all, one more than the full time.
    EXPECT_EQ(ticksUntilRequest(timers, steps), 60); // 61 ticks since the start
    ASSERT_EQ(describe(steps), "I");
    // The request carries the configured message file, and ShowDialog asks the window to show it.
    EXPECT_TRUE(steps[0].ShowDialog);
    EXPECT_EQ(steps[0].MessageFile, "/srv/gone.html");
    // While the action runs the timer is stopped and the pane blank.
    EXPECT_FALSE(timers.running());
    // By the pane rule an invisible pane with a full time of 60 means the countdown now holds more
    // than 60.
    EXPECT_FALSE(countdownPane(timers.InactivityCountdown, 60).Visible);
    // A stopped timer yields nothing on later ticks.
    EXPECT_TRUE(timers.tick().empty());
}

// With a full time of 5, each row reaches the request at tick 6. The row then feeds one dialog
// result to finishInactivity. Each row builds new timers because the action word is read when
// SessionTimers is constructed.
TEST_F(SessionTimersTest, WhatFollowsTheInactivityDialog)
{
    config.Inactivity.InactivityTimer = true;
    config.Inactivity.InactivitySeconds = 5;
    config.Inactivity.InactivityStartOnOpen = true;
    // runs is the expected RunAction. expected and reason are checked only when an action runs.
    // runningAfter tells whether the countdown goes on, and then it must be back at the full 5.
    struct Row {
        const char *action;
        DialogResult result;
        bool runs;
        TimerAction expected;
        int reason;
        bool runningAfter;
    } rows[] = {
        // The person confirmed being there: no action, the countdown starts over.
        { "exit", DialogResult::Ok, false, TimerAction::Warn, 0, true },
        { "exit", DialogResult::Cancel, true, TimerAction::Exit, 3, false },
        // No page configured counts as the countdown running out.
        { "exit", DialogResult::NoSource, true, TimerAction::Exit, 3, false },
        { "restart", DialogResult::Cancel, true, TimerAction::Restart, 2, false },
        { "warn", DialogResult::Cancel, true, TimerAction::Warn, 3, true },
        { "bogus", DialogResult::Cancel, true, TimerAction::Unknown, 3, true },
        { "execute", DialogResult::Cancel, true, TimerAction::Unknown, 3, true },
        { "home", DialogResult::Cancel, true, TimerAction::Home, 3, false },
        { "logoff", DialogResult::Cancel, true, TimerAction::Logoff, 3, false },
    };
    for (const Row &row : rows) {
        config.Inactivity.InactivityAction = row.action;
        SessionTimers timers(config);
        timers.open();
        std::vector<TimerRequest> steps;
        // 6 = full time 5 plus the extra tick after zero.
        ASSERT_EQ(ticksUntilRequest(timers, steps), 6) << row.action;
        const TimerOutcome outcome = timers.finishInactivity(row.result);
        EXPECT_EQ(outcome.RunAction, row.runs) << row.action;
        // With RunAction false, Action and CloseReason carry nothing to check.
        if (row.runs) {
            EXPECT_EQ(outcome.Action, row.expected) << row.action;
            EXPECT_EQ(outcome.CloseReason, row.reason) << row.action;
        }
        EXPECT_EQ(timers.running(), row.runningAfter) << row.action;
        // A timer that keeps running after the dialog has started over from the full time.
        if (row.runningAfter) {
            EXPECT_EQ(timers.InactivityCountdown, 5) << row.action;
        }
    }
}

// Each row runs an exit action with two warning points given as remaining seconds. The expected
// list pairs a tick number with that tick's steps. Trace for the first row: 600 - 60 = 540 for the
// first warning, 600 - 10 = 590 for the second, and 600 + 1 for the action.
TEST_F(SessionTimersTest, ActivityWarningsAndAction)
{
    config.Activity.ActivityTimer = true;
    config.Activity.ActivityStartOnOpen = true;
    config.Activity.ActivityAction = "exit";
    struct Row {
        int seconds;
        int warnAt;
        int secondWarnAt;
        // Ticks since the start and the steps of that tick, in order.
        std::vector<std::pair<int, std::string>> expected;
    } rows[] = {
        { 600, 60, 10, { { 540, "A1" }, { 590, "A2" }, { 601, "A0" } } },
        // Both warnings at the same second, one after the other.
        { 30, 20, 20, { { 10, "A1,A2" }, { 31, "A0" } } },
        // A warning at -1 takes the second of the action, which follows a second later.
        { 5, 0, -1, { { 5, "A1" }, { 6, "A2" }, { 7, "A0" } } },
        // The default time (-1) with the timer on: the action at the first tick.
        { -1, -100, -200, { { 1, "A0" } } },
    };
    for (const Row &row : rows) {
        config.Activity.ActivitySeconds = row.seconds;
        config.Activity.ActivityWarnAt = row.warnAt;
        config.Activity.ActivitySecondWarnAt = row.secondWarnAt;
        SessionTimers timers(config);
        timers.open();
        std::vector<std::pair<int, std::string>> seen;
        // The loop stops once as many ticks with requests have been seen as the row expects. For a
        // full time of -1 the bound is 4 ticks, still enough for the first-tick action.
        for (int tick = 1; tick <= row.seconds + 5 && seen.size() < row.expected.size(); ++tick) {
            const std::vector<TimerRequest> steps = timers.tick();
            if (steps.empty())
                continue;
            seen.emplace_back(tick, describe(steps));
            // The first step of a tick is finished directly. Each further step of the same tick is
            // opened with beginStep() before it is finished.
            for (size_t i = 0; i < steps.size(); ++i) {
                if (i > 0)
                    timers.beginStep();
                timers.finishActivityStep(steps[i].Step);
            }
        }
        // Ticks and step strings must match in order, so an extra, missing or reordered tick fails
        // the row.
        EXPECT_EQ(seen, row.expected) << row.seconds;
    }
}

// A full time of 3 puts the action step "A0" at tick 4. Each row checks what finishActivityStep
// returns and where the countdown is left. Every action here gives close reason 1 except restart,
// which gives 2, as timerCloseReason also states.
TEST_F(SessionTimersTest, WhatFollowsAnActivityStep)
{
    config.Activity.ActivityTimer = true;
    config.Activity.ActivityStartOnOpen = true;
    config.Activity.ActivitySeconds = 3;
    struct Row {
        const char *action;
        TimerAction expected;
        int reason;
        bool runningAfter;
        // -1 marks a countdown left below zero. For "warn" that means it stays due; for "execute"
        // it is reset to the full 3.
        int countdownAfter;
    } rows[] = {
        { "exit", TimerAction::Exit, 1, false, -1 },
        { "restart", TimerAction::Restart, 2, false, -1 },
        // The message comes again a second after it closed.
        { "warn", TimerAction::Warn, 1, true, -1 },
        // The script runs once per session time, not at every tick after it.
        { "execute", TimerAction::Execute, 1, true, 3 },
        // An unknown word: the error box, and the timer stays stopped.
        { "later", TimerAction::Unknown, 1, false, -1 },
        { "home", TimerAction::Home, 1, false, -1 },
    };
    for (const Row &row : rows) {
        config.Activity.ActivityAction = row.action;
        SessionTimers timers(config);
        timers.open();
        std::vector<TimerRequest> steps;
        // 4 = full time 3 plus the extra tick after zero.
        ASSERT_EQ(ticksUntilRequest(timers, steps), 4) << row.action;
        ASSERT_EQ(describe(steps), "A0");
        // Step 0 is the action itself; 1 and 2 are the warnings.
        const TimerOutcome outcome = timers.finishActivityStep(0);
        EXPECT_TRUE(outcome.RunAction);
        EXPECT_EQ(outcome.Action, row.expected) << row.action;
        EXPECT_EQ(outcome.CloseReason, row.reason) << row.action;
        EXPECT_EQ(timers.running(), row.runningAfter) << row.action;
        EXPECT_EQ(timers.ActivityCountdown, row.countdownAfter) << row.action;
    }
}

// Both countdowns have 2 seconds, so both reach zero on the same tick.
TEST_F(SessionTimersTest, InactivityWinsTheSecondBothRunOut)
{
    config.Inactivity.InactivityTimer = true;
    config.Inactivity.InactivitySeconds = 2;
    config.Inactivity.InactivityAction = "warn";
    config.Activity.ActivityTimer = true;
    config.Activity.ActivitySeconds = 2;
    config.Inactivity.InactivityStartOnOpen = true;
    SessionTimers timers(config);
    timers.open();
    std::vector<TimerRequest> steps;
    // Only the inactivity request comes on tick 3, with no "A0" beside it.
    ASSERT_EQ(ticksUntilRequest(timers, steps), 3);
    EXPECT_EQ(describe(steps), "I");
    timers.finishInactivity(DialogResult::Cancel); // "warn": the timer starts again
    // Once the inactivity dialog is done, the activity action follows on the next tick.
    EXPECT_EQ(describe(timers.tick()), "A0");
}

// No start-on-open switch is set, so the timers stand still after open() and only the input event
// can start them. Inactivity, activity and StartTimersOnMouseKeyboard choose the case. starts is
// whether running() turns true.
TEST_F(SessionTimersTest, StartTriggers)
{
    struct Row {
        const char *name;
        bool inactivity;
        bool activity;
        bool onInput; // StartTimersOnMouseKeyboard
        TimerInput event;
        bool starts;
    } rows[] = {
        { "second page load", true, false, false, TimerInput::PageLoaded, true },
        { "page load, timers on input", true, false, true, TimerInput::PageLoaded, false },
        { "page load, no timer", false, false, false, TimerInput::PageLoaded, false },
        { "click inside", false, true, true, TimerInput::ButtonPressedInside, true },
        { "key inside", true, false, true, TimerInput::KeyReleasedInside, true },
        { "key inside, not on input", true, false, false, TimerInput::KeyReleasedInside, false },
        { "desktop key", true, false, true, TimerInput::KeyReleased, true },
        // Desktop input starts them only with the inactivity timer on.
        { "desktop key, activity only", false, true, true, TimerInput::KeyReleased, false },
        { "desktop button", true, true, true, TimerInput::ButtonReleased, true },
        { "desktop move", true, false, true, TimerInput::MouseMoved, false },
        { "notice, on input", false, true, true, TimerInput::ActivityNotice, true },
        { "notice, not on input", true, false, false, TimerInput::ActivityNotice, false },
        { "notice, no timer", false, false, true, TimerInput::ActivityNotice, false },
    };
    // Config is shared by all rows, so each row sets all three switches it depends on.
    for (const Row &row : rows) {
        config.Inactivity.InactivityTimer = row.inactivity;
        config.Activity.ActivityTimer = row.activity;
        config.Browser.StartTimersOnMouseKeyboard = row.onInput;
        SessionTimers timers(config);
        timers.open();
        // The precondition for every row: nothing has started yet.
        ASSERT_FALSE(timers.running()) << row.name;
        timers.input(row.event);
        EXPECT_EQ(timers.running(), row.starts) << row.name;
    }
}

// After 30 ticks the countdown is at 100 - 30 = 70, and a reset brings it back to 100. Each row
// turns on only the switches it needs. An activity notice resets with all four switches off.
TEST_F(SessionTimersTest, ResetSources)
{
    config.Inactivity.InactivityTimer = true;
    config.Inactivity.InactivitySeconds = 100;
    config.Inactivity.InactivityStartOnOpen = true;
    struct Row {
        const char *name;
        TimerInput event;
        bool onMove;
        bool onButton;
        bool onKeyboard;
        bool onNavigation;
        bool resets;
    } rows[] = {
        { "key inside", TimerInput::KeyReleasedInside, false, false, true, false, true },
        { "key inside, keyboard off", TimerInput::KeyReleasedInside, true, true, false, true,
            false },
        { "desktop key", TimerInput::KeyReleased, false, false, true, false, true },
        { "click inside", TimerInput::ButtonPressedInside, false, true, false, false, true },
        { "desktop button", TimerInput::ButtonReleased, false, true, false, false, true },
        // The wheel inside the program counts as a button, outside as a move.
        { "wheel inside", TimerInput::WheelInside, true, false, false, false, false },
        { "wheel inside, buttons", TimerInput::WheelInside, false, true, false, false, true },
        { "desktop move", TimerInput::MouseMoved, true, false, false, false, true },
        { "desktop move, off", TimerInput::MouseMoved, false, true, true, true, false },
        { "page load", TimerInput::PageLoaded, false, false, false, true, true },
        { "page load, off", TimerInput::PageLoaded, true, true, true, false, false },
        { "notice", TimerInput::ActivityNotice, false, false, false, false, true },
    };
    // All four reset switches are set in every row, because the fixture's config carries over from
    // row to row.
    for (const Row &row : rows) {
        config.Inactivity.ResetOnMouseMove = row.onMove;
        config.Inactivity.ResetOnMouseButton = row.onButton;
        config.Inactivity.ResetOnKeyboard = row.onKeyboard;
        config.Inactivity.ResetOnNavigation = row.onNavigation;
        SessionTimers timers(config);
        timers.open();
        // 30 ticks move the countdown from 100 to 70.
        for (int i = 0; i < 30; ++i)
            timers.tick();
        timers.input(row.event);
        EXPECT_EQ(timers.InactivityCountdown, row.resets ? 100 : 70) << row.name;
    }
}

// Trace: (10,10) is recorded, and a tick leaves 99. (10,50) changes only y, so it stays 99.
// (20,60) differs from (10,50) in both coordinates and resets to 100. The desktop-wide report then
// resets with no coordinate check.
TEST_F(SessionTimersTest, AMoveInsideResetsOnlyWhenBothCoordinatesChange)
{
    config.Inactivity.InactivityTimer = true;
    config.Inactivity.InactivitySeconds = 100;
    config.Inactivity.InactivityStartOnOpen = true;
    SessionTimers timers(config);
    timers.open();
    timers.mouseMovedInside(10, 10);
    timers.tick();
    timers.mouseMovedInside(10, 50); // only y changed
    EXPECT_EQ(timers.InactivityCountdown, 99);
    timers.mouseMovedInside(20, 60);
    EXPECT_EQ(timers.InactivityCountdown, 100);
    // The same move from the desktop-wide report does reset.
    timers.tick();
    timers.input(TimerInput::MouseMoved);
    EXPECT_EQ(timers.InactivityCountdown, 100);
}

// Each of the 20 rounds ticks once and then sends inside input and a notice. So inactivity is
// reset back to 50 each round while activity falls to 100 - 20 = 80.
TEST_F(SessionTimersTest, NothingResetsTheActivityCountdownButHome)
{
    config.Inactivity.InactivityTimer = true;
    config.Inactivity.InactivitySeconds = 50;
    config.Inactivity.InactivityAction = "home";
    config.Activity.ActivityTimer = true;
    config.Activity.ActivitySeconds = 100;
    config.Activity.ActivityStartOnOpen = true;
    SessionTimers timers(config);
    timers.open();
    for (int i = 0; i < 20; ++i) {
        timers.tick();
        timers.input(TimerInput::KeyReleasedInside);
        timers.input(TimerInput::ActivityNotice);
    }
    EXPECT_EQ(timers.ActivityCountdown, 80);
    EXPECT_EQ(timers.InactivityCountdown, 50);

    std::vector<TimerRequest> steps;
    // 51 = full inactivity time 50 plus one. Activity has 30 left at that point, so only
    // inactivity fires.
    ASSERT_EQ(ticksUntilRequest(timers, steps), 51);
    const TimerOutcome outcome = timers.finishInactivity(DialogResult::Cancel);
    ASSERT_EQ(outcome.Action, TimerAction::Home);
    // After "home" the panes show the full times and stay still without InactivityStartOnOpen.
    timers.homeActionDone(TimerKind::Inactivity);
    EXPECT_EQ(timers.ActivityCountdown, 100);
    EXPECT_EQ(timers.InactivityCountdown, 50);
    EXPECT_FALSE(timers.running());
    EXPECT_TRUE(timers.tick().empty());
    EXPECT_EQ(timers.ActivityCountdown, 100);
    // The activity timer's StartOnOpen decides only after its own "home".
    timers.homeActionDone(TimerKind::Activity);
    EXPECT_TRUE(timers.running());
}

// Full time 1 puts the request at tick 2, and StartTimersOnMouseKeyboard would let a click start
// the timers.
TEST_F(SessionTimersTest, NoStartWhileADialogOfTheTimersIsUp)
{
    config.Inactivity.InactivityTimer = true;
    config.Inactivity.InactivitySeconds = 1;
    config.Inactivity.InactivityStartOnOpen = true;
    config.Browser.StartTimersOnMouseKeyboard = true;
    SessionTimers timers(config);
    timers.open();
    std::vector<TimerRequest> steps;
    ASSERT_EQ(ticksUntilRequest(timers, steps), 2);
    // A click in the dialog must not start a second countdown under it.
    timers.input(TimerInput::ButtonPressedInside);
    EXPECT_FALSE(timers.running());
    // busy() is what holds back the start while the dialog is up.
    EXPECT_TRUE(timers.busy());
    // Ok counts as the person confirming presence, so the countdown starts over and busy() clears.
    timers.finishInactivity(DialogResult::Ok);
    EXPECT_TRUE(timers.running());
    EXPECT_FALSE(timers.busy());
}

// Without InactivityStartOnOpen the pane stays at the full 30 through any number of ticks. A page
// load starts the countdown, and the next tick takes it to 29.
TEST_F(SessionTimersTest, StillPanesUntilTheSecondPageLoad)
{
    config.Inactivity.InactivityTimer = true;
    config.Inactivity.InactivitySeconds = 30;
    SessionTimers timers(config);
    timers.open();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(timers.tick().empty());
    EXPECT_EQ(timers.InactivityCountdown, 30);
    timers.input(TimerInput::PageLoaded);
    timers.tick();
    EXPECT_EQ(timers.InactivityCountdown, 29);
}

} // namespace
